// TZX, version 1.20, all numbers little-endian, every length in T-states of
// a 3.5 MHz clock. The file starts "ZXTape!", 0x1A, the major and minor
// version; then blocks, each an ID byte and its body. A ZX81 program is a
// generalised data block (0x19): DWORD length of the rest, WORD pause after
// it in ms, DWORD TOTP and BYTEs NPP and ASP of the pilot (none for the
// ZX81), DWORD TOTD (data symbols), BYTE NPD (the most pulses of a symbol),
// BYTE ASD (symbols in the alphabet), then the pilot's table and stream when
// TOTP > 0, then ASD definitions of a flags BYTE and NPD WORD pulse lengths
// (a symbol of fewer pulses ends with a 0), then the data stream, a bit per
// symbol when ASD is 2, most significant first. Its data is what the
// machine's SAVE sends after its silence: the name, then the P-file. Pauses
// (0x20), groups (0x21, 0x22), texts (0x30), archive information (0x32) and
// the hardware (0x33) come around it; every other block is skipped by its
// length, and one whose length cannot be known ends the reading.
#include "tapefile/tzx_file.h"

#include <algorithm>
#include <cmath>

#include "common/report.h"
#include "tapefile/messages.h"

namespace {

constexpr std::uint8_t HEADER[] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A};
constexpr std::uint8_t MAJOR = 1;
constexpr std::uint8_t MINOR = 20;
constexpr std::uint8_t GENERALISED_DATA = 0x19;
constexpr std::uint8_t PAUSE = 0x20;
constexpr std::uint8_t TEXT = 0x30;
constexpr std::uint8_t ARCHIVE_INFO = 0x32;
constexpr std::size_t GENERALISED_HEAD = 14; // pause to ASD
constexpr std::uint8_t NAME_END = 0x80;
constexpr std::size_t LONGEST_NAME = 127;
constexpr std::uint16_t PAUSE_AFTER_LAST_MS = 1000;

// The ZX81's pulses, in T-states of 3.5 MHz.
constexpr std::uint16_t HIGH_T = 530;
constexpr std::uint16_t LOW_T = 520;
constexpr std::uint16_t AFTER_T = 4689;
constexpr std::uint8_t MOST_PULSES = 18; // a 1: nine high, eight low between, one after

// The machine's timing: a T-state of 3.5 MHz is 3.25 / 3.5 of the ZX81's;
// in a bit it polls every 50.5 cycles and ends the bit after 26 silent
// polls; between bits it gives up after 256 polls of 68 cycles.
constexpr double MACHINE_PER_T = 3.25 / 3.5;
constexpr double CYCLES_PER_POLL = 50.5;
constexpr double SILENT_POLLS = 26.0;
constexpr double TIME_OUT_CYCLES = 256.0 * 68.0;
constexpr double CLOCK_KHZ = 3250.0;
constexpr unsigned WINDOWS[2][2] = {{63, 148}, {149, 276}};

std::uint32_t word_at(const std::uint8_t* p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t triple_at(const std::uint8_t* p)
{
    return word_at(p) | static_cast<std::uint32_t>(p[2]) << 16;
}

std::uint32_t dword_at(const std::uint8_t* p)
{
    return triple_at(p) | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_dword(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    put_word(bytes, value & 0xFFFF);
    put_word(bytes, value >> 16);
}

// The length of the body of a block whose body starts at p, with available
// bytes of it in the file; false when its type's length cannot be known.
// Blocks of a fixed length, or one that stands in the block.
bool body_length(std::uint8_t id, const std::uint8_t* p, std::size_t available, std::uint64_t& length)
{
    const auto need = [&](std::size_t count) { return available >= count; };
    switch (id) {
    case 0x10: length = need(4) ? 4 + word_at(p + 2) : 4; return true;            // standard speed data
    case 0x11: length = need(18) ? 18 + std::uint64_t{triple_at(p + 15)} : 18; return true; // turbo speed data
    case 0x12: length = 4; return true;                                            // pure tone
    case 0x13: length = need(1) ? 1 + 2 * std::uint64_t{p[0]} : 1; return true;   // pulse sequence
    case 0x14: length = need(10) ? 10 + std::uint64_t{triple_at(p + 7)} : 10; return true; // pure data
    case 0x15: length = need(8) ? 8 + std::uint64_t{triple_at(p + 5)} : 8; return true;   // direct recording
    case 0x18:                                                                     // CSW recording
    case 0x19:                                                                     // generalised data
    case 0x2A:                                                                     // stop the tape if in 48K mode
    case 0x2B: length = need(4) ? 4 + std::uint64_t{dword_at(p)} : 4; return true; // set signal level
    case 0x20:                                                                     // pause
    case 0x23:                                                                     // jump
    case 0x24: length = 2; return true;                                            // loop start
    case 0x21:                                                                     // group start
    case 0x30: length = need(1) ? 1 + std::uint64_t{p[0]} : 1; return true;       // text description
    case 0x22:                                                                     // group end
    case 0x25:                                                                     // loop end
    case 0x27: length = 0; return true;                                            // return from a sequence
    case 0x26: length = need(2) ? 2 + 2 * std::uint64_t{word_at(p)} : 2; return true; // call sequence
    case 0x28:                                                                     // select block
    case 0x32: length = need(2) ? 2 + std::uint64_t{word_at(p)} : 2; return true; // archive info
    case 0x31: length = need(2) ? 2 + std::uint64_t{p[1]} : 2; return true;       // message
    case 0x33: length = need(1) ? 1 + 3 * std::uint64_t{p[0]} : 1; return true;   // hardware type
    case 0x35: length = need(20) ? 20 + std::uint64_t{dword_at(p + 16)} : 20; return true; // custom information
    case 0x5A: length = 9; return true;                                            // glue of joined files
    default: return false;
    }
}

// The symbols of a generalised data block, read at p; false when they do
// not fit in end.
bool read_symbols(const std::uint8_t*& p, const std::uint8_t* end, unsigned count, unsigned most,
                  std::vector<tape_symbol>& symbols)
{
    for (unsigned s = 0; s < count; ++s) {
        if (static_cast<std::size_t>(end - p) < 1 + 2 * std::size_t{most})
            return false;
        tape_symbol symbol;
        symbol.start = static_cast<std::uint8_t>(p[0] & 3);
        for (unsigned i = 0; i < most; ++i) {
            const std::uint16_t pulse = static_cast<std::uint16_t>(word_at(p + 1 + 2 * i));
            if (pulse == 0)
                break;
            symbol.pulses.push_back(pulse);
        }
        p += 1 + 2 * std::size_t{most};
        symbols.push_back(std::move(symbol));
    }
    return true;
}

// A generalised data block's program, from its body (after the length).
// Returns false with why the block cannot be read in error.
bool read_generalised(const std::uint8_t* p, const std::uint8_t* end, unsigned number, tape_entry& entry,
                      std::string& error)
{
    if (end - p < static_cast<std::ptrdiff_t>(GENERALISED_HEAD)) {
        error = message_text(TZX_PAST_END, number, GENERALISED_DATA);
        return false;
    }
    entry.pause_ms = word_at(p);
    const std::uint32_t pilot_symbols = dword_at(p + 2);
    const unsigned pilot_most = p[6];
    const unsigned pilot_kinds = p[7] == 0 ? 256 : p[7];
    const std::uint64_t data_symbols = dword_at(p + 8);
    const unsigned data_most = p[12];
    const unsigned data_kinds = p[13] == 0 ? 256 : p[13];
    p += GENERALISED_HEAD;
    if (pilot_symbols > 0) {
        std::vector<tape_symbol> pilot;
        const std::uint64_t stream = 3 * std::uint64_t{pilot_symbols};
        if (!read_symbols(p, end, pilot_kinds, pilot_most, pilot) || static_cast<std::uint64_t>(end - p) < stream) {
            error = message_text(TZX_PAST_END, number, GENERALISED_DATA);
            return false;
        }
        p += stream;
    }
    if (data_kinds != 2) {
        error = message_text(TZX_BAD_DATA, number, message_text(TZX_NO_SYMBOLS, data_kinds).c_str());
        return false;
    }
    if (!read_symbols(p, end, data_kinds, data_most, entry.symbols)) {
        error = message_text(TZX_PAST_END, number, GENERALISED_DATA);
        return false;
    }
    using ull = unsigned long long;
    if (data_symbols > static_cast<std::uint64_t>(end - p) * 8) {
        error = message_text(TZX_BAD_DATA, number, message_text(TZX_HUGE_DATA, static_cast<ull>(data_symbols)).c_str());
        return false;
    }
    if (data_symbols % 8 != 0) {
        error = message_text(TZX_BAD_DATA, number, message_text(TZX_NOT_BYTES, static_cast<ull>(data_symbols)).c_str());
        return false;
    }
    const std::uint8_t* data = p;
    const std::size_t count = static_cast<std::size_t>(data_symbols / 8);
    std::size_t at = 0;
    while (at < count && entry.name.size() < LONGEST_NAME) {
        entry.name.push_back(data[at++]);
        if (entry.name.back() & NAME_END)
            break;
    }
    if (entry.name.empty() || !(entry.name.back() & NAME_END)) {
        error = message_text(TAPE_ENDLESS_NAME, number);
        return false;
    }
    if (!read_p_file_at(data + at, count - at, number, entry.data, error))
        return false;
    entry.surplus = count - at - entry.data.size();
    if (entry.symbols.size() == 2 && entry.symbols[0].pulses == zx81_symbols()[0].pulses &&
        entry.symbols[1].pulses == zx81_symbols()[1].pulses && entry.symbols[0].start == 3 &&
        entry.symbols[1].start == 3)
        entry.symbols.clear(); // the ZX81's own
    else
        entry.not_zx81 = zx81_unplayable(entry.symbols);
    return true;
}

// The text of a text block's body.
std::string text_of(const std::uint8_t* p, std::size_t length)
{
    return std::string(reinterpret_cast<const char*>(p), length);
}

} // namespace

std::vector<tape_symbol> zx81_symbols()
{
    std::vector<tape_symbol> symbols(2);
    for (int value = 0; value < 2; ++value) {
        const int highs = value ? 9 : 4;
        for (int i = 0; i < highs; ++i) {
            symbols[static_cast<std::size_t>(value)].pulses.push_back(HIGH_T);
            symbols[static_cast<std::size_t>(value)].pulses.push_back(i + 1 < highs ? LOW_T : AFTER_T);
        }
    }
    return symbols;
}

std::string zx81_unplayable(const std::vector<tape_symbol>& symbols)
{
    for (unsigned value = 0; value < 2 && value < symbols.size(); ++value) {
        const tape_symbol& symbol = symbols[value];
        // The first pulse is high unless the symbol says low; the line is
        // high on even pulses from there. The burst runs to the end of the
        // last high pulse, and the silence after it to the symbol's end.
        const bool first_high = symbol.start != 2;
        double burst = 0.0;
        double after = 0.0;
        double elapsed = 0.0;
        for (std::size_t i = 0; i < symbol.pulses.size(); ++i) {
            elapsed += symbol.pulses[i];
            const bool high = (i % 2 == 0) == first_high;
            if (high) {
                burst = elapsed;
                after = 0.0;
            } else {
                after += symbol.pulses[i];
            }
        }
        const double polls = burst * MACHINE_PER_T / CYCLES_PER_POLL + SILENT_POLLS;
        if (polls < WINDOWS[value][0] || polls > WINDOWS[value][1])
            return message_text(NOT_ZX81_SHAPE, value, static_cast<unsigned>(std::lround(polls)), WINDOWS[value][0],
                                WINDOWS[value][1]);
        const double after_cycles = after * MACHINE_PER_T;
        if (after_cycles < SILENT_POLLS * CYCLES_PER_POLL || after_cycles > SILENT_POLLS * CYCLES_PER_POLL + TIME_OUT_CYCLES)
            return message_text(NOT_ZX81_GAP, value, after_cycles / CLOCK_KHZ);
    }
    return std::string();
}

bool read_tzx(const std::vector<std::uint8_t>& bytes, tape_file& file, std::string& error)
{
    if (bytes.size() < sizeof HEADER + 2 || !std::equal(HEADER, HEADER + sizeof HEADER, bytes.begin())) {
        error = TZX_HEADER;
        return false;
    }
    if (bytes[sizeof HEADER] != MAJOR) {
        error = message_text(TZX_VERSION, bytes[sizeof HEADER], bytes[sizeof HEADER + 1]);
        return false;
    }
    const std::uint8_t* const end = bytes.data() + bytes.size();
    const std::uint8_t* p = bytes.data() + sizeof HEADER + 2;
    for (unsigned number = 1; p < end; ++number) {
        const std::uint8_t id = *p++;
        std::uint64_t length = 0;
        if (!body_length(id, p, static_cast<std::size_t>(end - p), length)) {
            error = message_text(TZX_UNKNOWN, number, id);
            return false;
        }
        if (length > static_cast<std::uint64_t>(end - p)) {
            error = message_text(TZX_PAST_END, number, id);
            return false;
        }
        const std::uint8_t* body = p;
        p += length;
        if (id == GENERALISED_DATA) {
            tape_entry entry;
            if (!read_generalised(body + 4, p, number, entry, error))
                return false;
            file.programs.push_back(std::move(entry));
        } else if (id == PAUSE) {
            const std::uint32_t pause = word_at(body);
            if (pause == 0)
                file.notes.push_back(message_text(NOTE_STOP, number));
            else if (!file.programs.empty())
                file.programs.back().pause_ms += pause;
        } else if (id == TEXT) {
            file.notes.push_back(message_text(NOTE_TEXT, text_of(body + 1, body[0]).c_str()));
        } else if (id != 0x21 && id != 0x22 && id != ARCHIVE_INFO && id != 0x33) {
            file.notes.push_back(message_text(NOTE_SKIPPED, number, id));
        }
    }
    return true;
}

std::vector<std::uint8_t> write_tzx(const std::vector<tape_entry>& programs, const std::string& description)
{
    std::vector<std::uint8_t> bytes(HEADER, HEADER + sizeof HEADER);
    bytes.push_back(MAJOR);
    bytes.push_back(MINOR);
    if (!description.empty()) {
        const std::size_t length = std::min<std::size_t>(description.size(), 255);
        bytes.push_back(TEXT);
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), description.begin(), description.begin() + static_cast<std::ptrdiff_t>(length));
    }
    const std::vector<tape_symbol> symbols = zx81_symbols();
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const tape_entry& entry = programs[i];
        std::vector<std::uint8_t> data = entry.name;
        data.insert(data.end(), entry.data.begin(), entry.data.end());
        bytes.push_back(GENERALISED_DATA);
        put_dword(bytes, static_cast<std::uint32_t>(GENERALISED_HEAD + 2 * (1 + 2 * MOST_PULSES) + data.size()));
        const std::uint32_t pause = i + 1 < programs.size() || entry.pause_ms > 0 ? entry.pause_ms : PAUSE_AFTER_LAST_MS;
        put_word(bytes, std::min<std::uint32_t>(pause, 0xFFFF));
        put_dword(bytes, 0);  // TOTP: no pilot
        bytes.push_back(0);   // NPP
        bytes.push_back(0);   // ASP
        put_dword(bytes, static_cast<std::uint32_t>(8 * data.size())); // TOTD: a symbol per bit
        bytes.push_back(MOST_PULSES);
        bytes.push_back(2);   // ASD: a 0 and a 1
        for (const tape_symbol& symbol : symbols) {
            bytes.push_back(3); // start high
            for (std::size_t k = 0; k < MOST_PULSES; ++k)
                put_word(bytes, k < symbol.pulses.size() ? symbol.pulses[k] : 0);
        }
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    return bytes;
}
