// Fuzz target for zx81list's check and listing, which read P-files nobody
// vouches for (zx81load and the page run them too, on what a tape gave).
// The first byte of the input chooses what the rest becomes:
//   0  the P-file itself, whatever it holds;
//   1  a program made from the bytes that is well formed by construction:
//      system variables, lines whose numbers (below 16384), lengths and
//      bodies come from the input, a display file collapsed or full,
//      variables and their end marker, and NXTLIN at one of the lines or
//      at D_FILE; the check must call it sound;
//   2  such a program with bytes changed where the input says, or one of
//      its pointers, line numbers or line lengths moved by a little, to
//      find the edges that off-by-one faults hide at.
// What must hold for every file: no crash, no undefined behaviour, no leak,
// no hang; the check gives the same findings twice; it is sound exactly
// when no finding is a fault, and its summary starts "sound" exactly then;
// every finding is about a byte of the file and is one line of UTF-8; the
// listing is UTF-8 without a control byte but the newline that ends each
// line, and each line starts with a line number as the ROM prints it. The
// check calls a file sound exactly when the rules of the machine, written
// out once more below, say it is; and a sound file lists every line the
// machine would, with its number, up to D_FILE. zx81list itself, on the
// file as a memory file, leaves out the bytes after E_LINE with a note,
// ends with status 0 exactly when the check of the rest says sound, prints
// its listing (or with --check the RAM line) and one line on standard
// error for each finding, with no control byte.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "basic/list_entry.h"
#include "tapefile/tape_file.h"
#include "tests/support/captured_run.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr unsigned FILE_START = 0x4009;
constexpr std::size_t SYSTEM_VARIABLES = 116;
constexpr std::size_t D_FILE_AT = 3, DF_CC_AT = 5, VARS_AT = 7, E_LINE_AT = 11, NXTLIN_AT = 0x20;
constexpr std::uint8_t NEWLINE = 0x76;
constexpr std::uint8_t VARIABLES_END = 0x80;
constexpr std::size_t LARGEST_PROGRAM = 0xFFFF - FILE_START; // E_LINE is at most 0xFFFF
constexpr std::size_t MOST_LINES = 64;
constexpr std::size_t MOST_POKES = 8;

struct reader {
    const std::uint8_t* data;
    std::size_t size;
};

std::uint8_t take(reader& in)
{
    if (in.size == 0)
        return 0;
    --in.size;
    return *in.data++;
}

unsigned take_word(reader& in)
{
    const unsigned high = take(in);
    return high << 8 | take(in);
}

unsigned word(const bytes& file, std::size_t at)
{
    return file[at] | file[at + 1] << 8;
}

void set_word(bytes& file, std::size_t at, std::size_t value)
{
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A program well formed by construction, from the input's bytes; starts
// gets the offset of each line.
bytes made_program(reader& in, std::vector<std::size_t>& starts)
{
    bytes file(SYSTEM_VARIABLES);
    for (std::uint8_t& byte : file)
        byte = take(in);
    file[0] = 0; // VERSN
    const unsigned shape = take(in);
    const std::size_t line_count = take(in) % (MOST_LINES + 1);
    starts.clear();
    for (std::size_t i = 0; i < line_count && in.size > 0; ++i) {
        const unsigned number = take_word(in) % 16384;
        const std::size_t body = take(in);
        starts.push_back(file.size());
        file.push_back(static_cast<std::uint8_t>(number >> 8));
        file.push_back(static_cast<std::uint8_t>(number));
        file.push_back(static_cast<std::uint8_t>(body + 1));
        file.push_back(static_cast<std::uint8_t>((body + 1) >> 8));
        for (std::size_t b = 0; b < body; ++b)
            file.push_back(take(in));
        file.push_back(NEWLINE);
    }
    const std::size_t d_file = file.size();
    file.push_back(NEWLINE);
    if ((shape & 1) != 0) { // full: 24 lines of 32 characters and NEWLINE
        for (int line = 0; line < 24; ++line) {
            for (int c = 0; c < 32; ++c) {
                const std::uint8_t code = take(in);
                file.push_back(code == NEWLINE ? 0 : code);
            }
            file.push_back(NEWLINE);
        }
    } else {
        file.insert(file.end(), 24, NEWLINE);
    }
    const std::size_t vars = file.size();
    const std::size_t variables = (shape >> 1) % 32;
    for (std::size_t i = 0; i < variables; ++i)
        file.push_back(take(in));
    file.push_back(VARIABLES_END);
    set_word(file, D_FILE_AT, FILE_START + d_file);
    set_word(file, DF_CC_AT, FILE_START + d_file + 1);
    set_word(file, VARS_AT, FILE_START + vars);
    set_word(file, E_LINE_AT, FILE_START + file.size());
    const std::size_t next = take(in) % (starts.size() + 1);
    set_word(file, NXTLIN_AT, FILE_START + (next < starts.size() ? starts[next] : d_file));
    return file;
}

// The lines the machine's LIST shows and RUN runs, by the ROM's rules: from
// 0x407D, each line by its length, until a line number of 16384 or more.
struct machine_program {
    bool sound = false;
    std::vector<std::size_t> starts;
};

// Whether a file is sound by the machine's rules, written out once more,
// apart from the check: the pointers in place, every line whole with its
// NEWLINE, the program ending at D_FILE and nowhere before, NXTLIN at a
// line or at D_FILE, the display file whole and the variables' end marker.
machine_program machine_view(const bytes& file)
{
    machine_program program;
    if (file.size() < SYSTEM_VARIABLES || file[0] != 0)
        return program;
    const std::size_t end = FILE_START + file.size();
    const std::size_t d_file = word(file, D_FILE_AT), vars = word(file, VARS_AT);
    if (word(file, E_LINE_AT) != end || d_file < FILE_START + SYSTEM_VARIABLES || !(d_file <= vars && vars < end))
        return program;
    std::size_t at = SYSTEM_VARIABLES;
    while (at < d_file - FILE_START) {
        if (file[at] >= 0x40 || at + 4 > d_file - FILE_START)
            return program;
        const std::size_t length = word(file, at + 2);
        if (length == 0 || at + 4 + length > d_file - FILE_START || file[at + 3 + length] != NEWLINE)
            return program;
        program.starts.push_back(at);
        at += 4 + length;
    }
    const std::size_t next = word(file, NXTLIN_AT);
    if (next != d_file && std::none_of(program.starts.begin(), program.starts.end(),
                                       [&](std::size_t start) { return next == FILE_START + start; }))
        return program;
    const std::size_t display = d_file - FILE_START, size = vars - d_file;
    if (size == 25) {
        if (std::any_of(file.begin() + display, file.begin() + display + 25,
                        [](std::uint8_t b) { return b != NEWLINE; }))
            return program;
    } else if (size == 793) {
        for (std::size_t i = 0; i < 793; ++i) {
            if ((file[display + i] == NEWLINE) != (i % 33 == 0))
                return program;
        }
    } else {
        return program;
    }
    program.sound = file.back() == VARIABLES_END;
    return program;
}

// The lines that LIST shows of any file, sound or not: from 0x407D to
// D_FILE (or the file's end, where D_FILE lies outside), each by its
// length, until a line number of 16384 or more or a line that does not fit.
std::vector<std::size_t> listed_lines(const bytes& file)
{
    std::vector<std::size_t> starts;
    const std::size_t end = program_end_offset(file);
    for (std::size_t at = SYSTEM_VARIABLES; at + 4 <= end && file[at] < 0x40;) {
        const std::size_t length = word(file, at + 2);
        if (length == 0 || at + 4 + length > end)
            break;
        starts.push_back(at);
        at += 4 + length;
    }
    return starts;
}

// Whether text is UTF-8, each character in its shortest form.
bool is_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t count = lead < 0x80                   ? 1
                                  : lead >= 0xC2 && lead < 0xE0 ? 2
                                  : lead >= 0xE0 && lead < 0xF0 ? 3
                                  : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                : 0;
        if (count == 0 || i + count > text.size())
            return false;
        unsigned code = count == 1 ? lead : lead & (0x7F >> count);
        for (std::size_t k = 1; k < count; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[count] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        i += count;
    }
    return true;
}

bool has_control_byte(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    });
}

// A line number as the ROM prints it, worked out apart from the listing:
// four places, whose thousands from 10 to 16 are the letters A to G.
std::string rom_line_number(unsigned number)
{
    if (number < 10000)
        return std::to_string(number);
    char text[8];
    std::snprintf(text, sizeof text, "%c%03u", 'A' + (number / 1000 - 10), number % 1000);
    return text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from != text.size())
        std::abort(); // a listing's last line ends with a newline too
    return lines;
}

using run_result = captured_run;

// The bytes after E_LINE, as the tape file reader counts them; none when
// the file is too short to say where E_LINE is.
std::size_t surplus_of(const bytes& file)
{
    tape_file one;
    std::string error;
    if (!read_tape_file(file, tape_kind::p_file, one, error))
        return 0;
    return one.programs.front().surplus;
}

run_result run_zx81list_on(const bytes& file, bool check, std::string& path)
{
    const int descriptor = memory_file(file, path);
    std::vector<std::string> arguments = {"zx81list"};
    if (check)
        arguments.push_back("--check");
    arguments.push_back(path);
    const run_result result = run_captured(run_list_command, arguments);
    close(descriptor);
    return result;
}

void check_file(const bytes& file, bool made)
{
    const check_result result = check_basic_program(file);
    const check_result again = check_basic_program(file);
    if (again.sound != result.sound || again.ram != result.ram || again.findings.size() != result.findings.size())
        std::abort();
    bool fault = false;
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
        const check_finding& finding = result.findings[i];
        if (finding.offset != again.findings[i].offset || finding.text != again.findings[i].text ||
            finding.fault != again.findings[i].fault)
            std::abort();
        if (finding.offset >= std::max<std::size_t>(file.size(), 1))
            std::abort();
        if (finding.text.empty() || has_control_byte(finding.text) || finding.text.find('\n') != std::string::npos ||
            !is_utf8(finding.text))
            std::abort();
        fault = fault || finding.fault;
    }
    if (result.sound == fault)
        std::abort();
    const std::string summary = check_summary(file);
    if ((summary.rfind("sound", 0) == 0) != result.sound || !is_utf8(summary) || has_control_byte(summary))
        std::abort();

    // The machine's rules and the check agree, both ways.
    const machine_program machine = machine_view(file);
    if (machine.sound != result.sound)
        std::abort();
    if (made && file.size() <= LARGEST_PROGRAM && !result.sound)
        std::abort();

    const std::string listing = basic_listing(file);
    if (!is_utf8(listing) || has_control_byte(listing))
        std::abort();
    const std::vector<std::string> lines = lines_of(listing);
    for (const std::string& line : lines) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos || space == 0)
            std::abort();
        const std::string number = line.substr(0, space);
        const bool letter = number[0] >= 'A' && number[0] <= 'G' && number.size() == 4;
        if (!std::all_of(number.begin() + (letter ? 1 : 0), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            std::abort();
    }
    // Every file lists the lines LIST shows, each with its number as the
    // ROM prints it; a sound file lists every line up to D_FILE.
    const std::vector<std::size_t> starts = listed_lines(file);
    if (lines.size() != starts.size() || (result.sound && starts != machine.starts))
        std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const unsigned number = file[starts[i]] << 8 | file[starts[i] + 1];
        if (lines[i].rfind(rom_line_number(number) + ' ', 0) != 0)
            std::abort();
    }

    // zx81list itself: its status, its output and one line per finding.
    if (file.size() > LARGEST_PROGRAM + 1)
        return; // refused unread, as its end-to-end test shows
    // zx81list leaves out the bytes after E_LINE, which the machine never
    // loads, says so in one note, and checks and lists what is left.
    const std::size_t surplus = surplus_of(file);
    const bytes loaded(file.begin(), file.end() - static_cast<std::ptrdiff_t>(surplus));
    const check_result cut = surplus > 0 ? check_basic_program(loaded) : result;
    std::string path;
    const run_result listed = run_zx81list_on(file, false, path);
    if (listed.status != (cut.sound ? 0 : 1) || listed.output != basic_listing(loaded))
        std::abort();
    if (static_cast<std::size_t>(std::count(listed.errors.begin(), listed.errors.end(), '\n')) !=
            cut.findings.size() + (surplus > 0 ? 1 : 0) ||
        has_control_byte(listed.errors))
        std::abort();
    const run_result checked = run_zx81list_on(file, true, path);
    if (checked.status != listed.status || checked.errors.size() != listed.errors.size())
        std::abort();
    if (checked.output != (cut.ram.empty() ? std::string() : path + ": " + cut.ram + "\n"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    reader in = {data + 1, size - 1};
    std::vector<std::size_t> starts;
    switch (data[0] % 3) {
    case 0: check_file(bytes(in.data, in.data + in.size), false); break;
    case 1: check_file(made_program(in, starts), true); break;
    default: {
        bytes file = made_program(in, starts);
        const std::size_t pokes = take(in) % (MOST_POKES + 1);
        for (std::size_t i = 0; i < pokes; ++i) {
            const unsigned kind = take(in);
            if (kind % 2 == 0) { // a byte anywhere
                const std::size_t at = take_word(in) % file.size();
                file[at] = take(in);
                continue;
            }
            // A word moved by -3 to +3: D_FILE, VARS, E_LINE, NXTLIN, or a
            // line's number (high byte first) or length.
            const int delta = static_cast<int>(take(in) % 7) - 3;
            const unsigned field = (kind >> 1) % 6;
            if (field < 4) {
                const std::size_t at = std::array<std::size_t, 4>{D_FILE_AT, VARS_AT, E_LINE_AT, NXTLIN_AT}[field];
                set_word(file, at, word(file, at) + delta);
            } else if (!starts.empty()) {
                const std::size_t at = starts[take(in) % starts.size()];
                if (field == 4) {
                    const unsigned number = (file[at] << 8 | file[at + 1]) + delta;
                    file[at] = static_cast<std::uint8_t>(number >> 8);
                    file[at + 1] = static_cast<std::uint8_t>(number);
                } else {
                    set_word(file, at + 2, word(file, at + 2) + delta);
                }
            }
        }
        check_file(file, false);
        break;
    }
    }
    return 0;
}
