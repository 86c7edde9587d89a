// Makes the files of the round-trip tests:
//   test_files program SIZE SEED OUT.p   a P-file of SIZE bytes whose E_LINE
//                                        is 0x4009 + SIZE: from 148 bytes on a
//                                        sound program, line 10 a REM of
//                                        random bytes; below, the system
//                                        variables and random bytes, which
//                                        the check finds broken
//   test_files basic SIZE SEED OUT.p     a sound BASIC program of about SIZE
//                                        bytes, lines 10, 20, 30, ... of
//                                        PRINT, LET and GOTO; prints "line L
//                                        at offset O" for each line
//   test_files noise SECONDS SEED OUT    raw unsigned 8-bit white noise at
//                                        22050 Hz, 20 dB below zx81save's pulses
//   test_files wav IN.raw R:C:B:N OUT    IN.raw under a plain PCM WAV header
//                                        that says rate R, C channels of B
//                                        bits; with B 8 and N from 1 to C the
//                                        samples go to channel N and the
//                                        others are silent, else the bytes
//                                        follow as they are (for headers
//                                        that no one could play)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The ZX81's system variables from 0x4009 to 0x407C as a small program
// leaves them; E_LINE (offsets 11 and 12) is set for each file. From VERSN
// on: E_PPC 10, D_FILE 0x407D, DF_CC 0x407E, VARS 0x4096 (the first byte
// with bit 7 set is VARS's low byte, offset 7).
constexpr std::uint8_t system_variables[116] = {
    0x00, 0x0A, 0x00, 0x7D, 0x40, 0x7E, 0x40, 0x96, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x5D, 0x40, 0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x37, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x21, 0x18, 0x40,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

constexpr std::uint32_t PROGRAM_START = 0x4009;

// The program's layout: the lines from offset 116 (0x407D), then the display
// file collapsed to 25 NEWLINEs at D_FILE, then the variables at VARS, here
// only their end marker, the last byte of the file (E_LINE - 1).
constexpr std::size_t D_FILE_OFFSET = 3;
constexpr std::size_t DF_CC_OFFSET = 5;
constexpr std::size_t NXTLIN_OFFSET = 32; // the line LOAD goes on with; D_FILE: none
constexpr std::size_t VARS_OFFSET = 7;
constexpr std::size_t E_LINE_OFFSET = 11;
constexpr std::size_t COLLAPSED_DISPLAY_BYTES = 25;
constexpr std::size_t LONGEST_LINE = 40; // header, body and NEWLINE
// The system variables, a line of REM alone, the display file and the end
// of the variables.
constexpr std::size_t SMALLEST_REM_PROGRAM = 116 + 4 + 2 + 25 + 1;
// The ZX81's codes.
constexpr std::uint8_t NEWLINE = 0x76;
constexpr std::uint8_t NUMBER_MARK = 0x7E; // the five bytes of the value follow
constexpr std::uint8_t VARIABLES_END = 0x80;
constexpr std::uint8_t QUOTE = 0x0B;
constexpr std::uint8_t EQUALS = 0x14;
constexpr std::uint8_t FIRST_DIGIT = 0x1C;
constexpr std::uint8_t FIRST_LETTER = 0x26;
constexpr std::uint8_t LET = 0xF1;
constexpr std::uint8_t GOTO = 0xEC;
constexpr std::uint8_t REM = 0xEA;
constexpr std::uint8_t PRINT = 0xF5;
constexpr double RAW_RATE = 22050.0;
constexpr int NOISE_SPAN = 10; // +-10 around 128: a tenth of the pulses' 102

// A small linear congruential generator: the same bytes on every platform.
std::uint32_t next_random(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

void put_le(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<std::uint8_t>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// A RIFF WAVE file: the 'fmt ' chunk of 16 bytes (format 1 is PCM) and the
// 'data' chunk, with the header's fields taken as given, however odd.
std::vector<std::uint8_t> make_wav(const std::vector<std::uint8_t>& raw, const char* header)
{
    unsigned long rate = 0, channels = 0, bits = 0, channel = 0;
    std::sscanf(header, "%lu:%lu:%lu:%lu", &rate, &channels, &bits, &channel);
    std::vector<std::uint8_t> data;
    if (bits == 8 && channel >= 1 && channel <= channels) {
        for (const std::uint8_t sample : raw)
            for (unsigned long c = 1; c <= channels; ++c)
                data.push_back(c == channel ? sample : 0x80);
    } else {
        data = raw;
    }
    const std::uint32_t block = static_cast<std::uint32_t>(channels * bits / 8);
    std::vector<std::uint8_t> bytes;
    put_text(bytes, "RIFF");
    put_le(bytes, static_cast<std::uint32_t>(36 + data.size()), 4);
    put_text(bytes, "WAVEfmt ");
    put_le(bytes, 16, 4);
    put_le(bytes, 1, 2);
    put_le(bytes, static_cast<std::uint32_t>(channels), 2);
    put_le(bytes, static_cast<std::uint32_t>(rate), 4);
    put_le(bytes, static_cast<std::uint32_t>(rate) * block, 4);
    put_le(bytes, block, 2);
    put_le(bytes, static_cast<std::uint32_t>(bits), 2);
    put_text(bytes, "data");
    put_le(bytes, static_cast<std::uint32_t>(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void put_word(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t address)
{
    bytes[offset] = static_cast<std::uint8_t>(address);
    bytes[offset + 1] = static_cast<std::uint8_t>(address >> 8);
}

// A whole number as a line holds it: its digits as typed, the marker, and
// its value in five bytes: the exponent e + 128 of value = 0.1mmm... x 2^e,
// then the mantissa, high byte first, its leading 1 replaced by the sign
// (0, positive). Zero is five zero bytes.
void put_number(std::vector<std::uint8_t>& body, std::uint32_t value)
{
    char digits[12];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    for (const char* d = digits; *d != 0; ++d)
        body.push_back(static_cast<std::uint8_t>(FIRST_DIGIT + (*d - '0')));
    body.push_back(NUMBER_MARK);
    if (value == 0) {
        body.insert(body.end(), 5, 0);
        return;
    }
    int exponent = 0;
    while ((value >> exponent) != 0)
        ++exponent;
    const std::uint32_t mantissa = value << (32 - exponent);
    body.push_back(static_cast<std::uint8_t>(128 + exponent));
    body.push_back(static_cast<std::uint8_t>((mantissa >> 24) & 0x7F));
    body.push_back(static_cast<std::uint8_t>(mantissa >> 16));
    body.push_back(static_cast<std::uint8_t>(mantissa >> 8));
    body.push_back(static_cast<std::uint8_t>(mantissa));
}

// One line's body, picked by the generator: PRINT "TEXT", LET X=N or GOTO L
// (L one of the lines before).
std::vector<std::uint8_t> make_line_body(std::uint32_t& state, unsigned number)
{
    std::vector<std::uint8_t> body;
    switch (next_random(state) % 4) {
    case 0:
        body = {LET, static_cast<std::uint8_t>(FIRST_LETTER + next_random(state) % 26), EQUALS};
        put_number(body, next_random(state) << 8 | next_random(state));
        break;
    case 1:
        body = {GOTO};
        put_number(body, 10 * (1 + next_random(state) % (number / 10)));
        break;
    default: { // a space, ten digits and 26 letters: 37 codes from 0
        body = {PRINT, QUOTE};
        const std::uint32_t length = 1 + next_random(state) % 24;
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t pick = next_random(state) % 37;
            body.push_back(static_cast<std::uint8_t>(pick == 0 ? 0 : FIRST_DIGIT + pick - 1));
        }
        body.push_back(QUOTE);
    }
    }
    return body;
}

// The system variables, the lines up to about SIZE bytes in all, the display
// file and the end of the variables, with D_FILE, DF_CC, VARS and E_LINE set
// to match.
// Ends a program whose lines are in bytes: the display file collapsed, no
// variables but their end marker, and the system variables that point there.
void end_program(std::vector<std::uint8_t>& bytes)
{
    const std::size_t d_file = PROGRAM_START + bytes.size();
    bytes.insert(bytes.end(), COLLAPSED_DISPLAY_BYTES, NEWLINE);
    bytes.push_back(VARIABLES_END);
    put_word(bytes, D_FILE_OFFSET, d_file);
    put_word(bytes, DF_CC_OFFSET, d_file + 1);
    put_word(bytes, NXTLIN_OFFSET, d_file);
    put_word(bytes, VARS_OFFSET, d_file + COLLAPSED_DISPLAY_BYTES);
    put_word(bytes, E_LINE_OFFSET, PROGRAM_START + bytes.size());
}

std::vector<std::uint8_t> make_basic(std::size_t size, std::uint32_t state)
{
    std::vector<std::uint8_t> bytes(system_variables, system_variables + sizeof system_variables);
    for (unsigned number = 10; bytes.size() + LONGEST_LINE + COLLAPSED_DISPLAY_BYTES + 1 <= size || number == 10;
         number += 10) {
        std::printf("line %u at offset %zu\n", number, bytes.size());
        const std::vector<std::uint8_t> body = make_line_body(state, number);
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
        bytes.push_back(static_cast<std::uint8_t>(number));
        put_le(bytes, static_cast<std::uint32_t>(body.size() + 1), 2);
        bytes.insert(bytes.end(), body.begin(), body.end());
        bytes.push_back(NEWLINE);
    }
    end_program(bytes);
    return bytes;
}

// A sound program of exactly size bytes (148 at least): one line, 10 REM,
// whose random bytes fill what the system variables, the line's header and
// NEWLINE, the collapsed display file and the end of the variables leave.
std::vector<std::uint8_t> make_rem(std::size_t size, std::uint32_t state)
{
    std::vector<std::uint8_t> bytes(system_variables, system_variables + sizeof system_variables);
    const std::size_t body = size - bytes.size() - 4 - 1 - COLLAPSED_DISPLAY_BYTES - 1;
    bytes.push_back(0);
    bytes.push_back(10);
    put_le(bytes, static_cast<std::uint32_t>(body + 1), 2);
    bytes.push_back(REM);
    for (std::size_t i = 1; i < body; ++i)
        bytes.push_back(static_cast<std::uint8_t>(next_random(state)));
    bytes.push_back(NEWLINE);
    end_program(bytes);
    return bytes;
}

bool read_file(const char* path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<std::uint8_t>(c));
    return std::fclose(file) == 0;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: test_files program SIZE SEED OUT | basic SIZE SEED OUT | noise SECONDS SEED OUT | wav "
                   "IN.raw R:C:B:N OUT\n",
                   stderr);
        return 2;
    }
    std::uint32_t state = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::vector<std::uint8_t> bytes;
    if (std::strcmp(argv[1], "wav") == 0) {
        std::vector<std::uint8_t> raw;
        if (!read_file(argv[2], raw))
            return 1;
        bytes = make_wav(raw, argv[3]);
    } else if (std::strcmp(argv[1], "program") == 0) {
        const std::uint32_t size = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        if (size >= SMALLEST_REM_PROGRAM)
            bytes = make_rem(size, state);
        for (std::uint32_t i = bytes.size(); i < size; ++i)
            bytes.push_back(i < sizeof system_variables ? system_variables[i]
                                                        : static_cast<std::uint8_t>(next_random(state)));
        const std::uint32_t e_line = PROGRAM_START + size;
        if (size > 12 && size < SMALLEST_REM_PROGRAM) {
            bytes[11] = static_cast<std::uint8_t>(e_line);
            bytes[12] = static_cast<std::uint8_t>(e_line >> 8);
        }
    } else if (std::strcmp(argv[1], "basic") == 0) {
        bytes = make_basic(std::strtoul(argv[2], nullptr, 10), state);
    } else {
        const double seconds = std::strtod(argv[2], nullptr);
        const auto count = static_cast<std::size_t>(seconds * RAW_RATE);
        for (std::size_t i = 0; i < count; ++i)
            bytes.push_back(static_cast<std::uint8_t>(128 - NOISE_SPAN +
                                                      static_cast<int>(next_random(state) % (2 * NOISE_SPAN + 1))));
    }
    return write_file(argv[4], bytes) ? 0 : 1;
}
