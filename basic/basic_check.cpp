// The check of a P-file. The file is the ZX81's memory from 0x4009 (VERSN)
// to E_LINE - 1: the system variables, the program from 0x407D to D_FILE - 1,
// the display file from D_FILE to VARS - 1 and the variables from VARS to
// their end marker 0x80 at E_LINE - 1. The display file is collapsed (a
// NEWLINE and 24 empty lines, 25 bytes, as a 1K machine keeps it) or full
// (a NEWLINE and 24 lines of 32 characters each ended by NEWLINE, 793
// bytes). A number in a line is its digits, the marker 0x7E and five bytes:
// an exponent with a bias of 128 (0 for zero) and four bytes of mantissa,
// high first, whose top bit is the sign in place of the leading 1.
#include "basic/basic_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "basic/basic_listing.h" // PROGRAM_OFFSET
#include "basic/messages.h"
#include "common/report.h"
#include "common/zx81_characters.h"

namespace {

constexpr unsigned FILE_START = 0x4009; // the address of VERSN, the file's first byte
constexpr unsigned RAM_START = 0x4000;  // the first byte of RAM
constexpr unsigned RAM_1K = 1024;       // the RAM of the machine as sold
constexpr unsigned RAMTOP_AT_POWER_ON = 0x8000; // RAMTOP with 16K or more
constexpr unsigned HIGHEST_RAMTOP_BYTE = 0xFF;  // RAMTOP's high byte can go no higher
// File offsets of the system variables the check reads.
constexpr std::size_t D_FILE_OFFSET = 3;
constexpr std::size_t VARS_OFFSET = 7;
constexpr std::size_t E_LINE_OFFSET = 11;
constexpr std::size_t NXTLIN_OFFSET = 0x20; // 0x4029
// The first line number that LIST shows with a letter: see line_number_text.
constexpr unsigned LETTER_LINE_NUMBERS = 10000;
constexpr std::size_t COLLAPSED_DISPLAY_BYTES = 25;
constexpr std::size_t FULL_DISPLAY_BYTES = 793;
constexpr std::size_t DISPLAY_LINE_BYTES = 33; // 32 characters and NEWLINE
// Two numbers whose digits and value differ by less than this part are the
// same: the ROM's conversion of decimals is not exact in the last bits.
constexpr double NUMBER_TOLERANCE = 1e-8;

struct check_run {
    const std::vector<std::uint8_t>& file;
    check_result result;
};

unsigned word_at(const std::vector<std::uint8_t>& file, std::size_t offset)
{
    return file[offset] | file[offset + 1] << 8;
}

void add(check_run& run, std::size_t offset, std::string text, bool fault = true)
{
    run.result.findings.push_back({offset, std::move(text), fault});
    if (fault)
        run.result.sound = false;
}

// The value of the five bytes of a number.
double number_value(const std::uint8_t* five)
{
    if (five[0] == 0)
        return 0.0;
    const std::uint32_t mantissa = static_cast<std::uint32_t>(five[1]) << 24 | five[2] << 16 | five[3] << 8 | five[4];
    const double value = std::ldexp(static_cast<double>(mantissa | 0x80000000u), five[0] - 128 - 32);
    return (mantissa & 0x80000000u) != 0 ? -value : value;
}

// The digits of the number whose marker is at body[mark], as typed: digits,
// a point and an exponent (E, a sign, digits); empty when there are none.
std::string number_digits(const std::uint8_t* body, std::size_t mark)
{
    std::string digits;
    std::size_t at = mark;
    while (at > 0) {
        const code_text shown = zx81_code_text(body[at - 1]);
        const char c = shown.kind == code_kind::character ? shown.text[0] : 0;
        const bool exponent_sign = (c == '+' || c == '-') && at >= 2 && body[at - 2] == 0x2A;
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || exponent_sign))
            break;
        digits.insert(digits.begin(), c);
        --at;
    }
    return digits;
}

void check_numbers(check_run& run, unsigned number, std::size_t body, std::size_t length)
{
    const std::uint8_t* bytes = &run.file[body];
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] != CODE_NUMBER_MARK)
            continue;
        if (i + 5 < length) {
            const std::string digits = number_digits(bytes, i);
            const double held = number_value(&bytes[i + 1]);
            const double typed = std::strtod(digits.c_str(), nullptr);
            // Digits too large for a double (1E999, 400 nines) are far
            // beyond the 1.7E38 that five bytes can hold: they always differ.
            if (!digits.empty() &&
                (!std::isfinite(typed) || std::fabs(typed - held) > NUMBER_TOLERANCE * std::fabs(typed)))
                add(run, body + i, message_text(CHECK_NUMBER, number, digits.c_str(), held), false);
        }
        i += 5;
    }
}

// Where the program's lines start, as the walk by their lengths found them,
// and where the walk stopped: D_FILE, or a line number of 16384 or more.
struct program_lines {
    std::vector<std::size_t> starts; // file offsets
    std::size_t end = 0;             // the offset where LIST and RUN stop
    bool whole = false;              // the walk reached D_FILE or such a number without a fault
};

program_lines check_lines(check_run& run, std::size_t d_file)
{
    const std::vector<std::uint8_t>& file = run.file;
    program_lines lines;
    std::size_t at = PROGRAM_OFFSET;
    while (at < d_file) {
        // The ROM reads the number's high byte first, and stops there.
        if (file[at] >= PROGRAM_END_HIGH_BYTE) {
            const unsigned low = at + 1 < file.size() ? file[at + 1] : 0;
            const unsigned number = static_cast<unsigned>(file[at]) << 8 | low;
            add(run, at, message_text(CHECK_PROGRAM_END, number, static_cast<unsigned>(d_file - at)));
            lines.end = at;
            lines.whole = true;
            return lines;
        }
        if (at + 4 > d_file) {
            add(run, at, message_text(CHECK_HEADER_PAST, static_cast<unsigned>(d_file - at)));
            lines.end = at;
            return lines;
        }
        const unsigned number = file[at] << 8 | file[at + 1];
        const unsigned length = word_at(file, at + 2);
        if (at + 4 + length > d_file) {
            add(run, at + 2, message_text(CHECK_LENGTH_PAST, number, length, static_cast<unsigned>(FILE_START + d_file)));
            lines.end = at;
            return lines;
        }
        lines.starts.push_back(at);
        if (number >= LETTER_LINE_NUMBERS)
            add(run, at, message_text(CHECK_LINE_NUMBER, number, line_number_text(number).c_str()), false);
        if (length == 0 || file[at + 3 + length] != CODE_NEWLINE)
            add(run, at + 3 + length, message_text(CHECK_NO_NEWLINE, number));
        if (length > 0)
            check_numbers(run, number, at + 4, length - 1);
        at += 4 + length;
    }
    lines.end = d_file;
    lines.whole = true;
    return lines;
}

// NXTLIN, where the machine goes on after LOAD, must be a line's start, or
// where LIST and RUN stop (D_FILE, whose NEWLINE is no line number): from
// anywhere else it would run what it finds there as a program line. Lines
// past a fault of the walk are not known, so an address there is a fault
// too.
void check_next_line(check_run& run, const program_lines& lines, std::size_t d_file)
{
    const unsigned next = word_at(run.file, NXTLIN_OFFSET);
    const unsigned d_file_address = FILE_START + static_cast<unsigned>(d_file);
    if (next == d_file_address || (lines.whole && next == FILE_START + lines.end))
        return;
    for (const std::size_t start : lines.starts) {
        if (next == FILE_START + start)
            return;
    }
    for (const std::size_t start : lines.starts) {
        const std::size_t length = word_at(run.file, start + 2);
        if (next > FILE_START + start && next < FILE_START + start + 4 + length) {
            const unsigned number = run.file[start] << 8 | run.file[start + 1];
            add(run, NXTLIN_OFFSET,
                message_text(CHECK_NXTLIN_INSIDE, next, number, FILE_START + static_cast<unsigned>(start),
                             d_file_address));
            return;
        }
    }
    add(run, NXTLIN_OFFSET, message_text(CHECK_NXTLIN, next, d_file_address));
}

void check_display(check_run& run, std::size_t d_file, std::size_t vars)
{
    const std::vector<std::uint8_t>& file = run.file;
    const std::size_t size = vars - d_file;
    if (size == COLLAPSED_DISPLAY_BYTES) {
        for (std::size_t at = d_file; at < vars; ++at) {
            if (file[at] != CODE_NEWLINE) {
                add(run, at, message_text(CHECK_COLLAPSED, file[at]));
                return;
            }
        }
    } else if (size == FULL_DISPLAY_BYTES) {
        if (file[d_file] != CODE_NEWLINE)
            add(run, d_file, message_text(CHECK_DISPLAY_START, file[d_file]));
        for (unsigned line = 0; line < 24; ++line) {
            const std::size_t start = d_file + 1 + line * DISPLAY_LINE_BYTES;
            for (std::size_t i = 0; i < DISPLAY_LINE_BYTES; ++i) {
                const bool newline = file[start + i] == CODE_NEWLINE;
                if (newline != (i + 1 == DISPLAY_LINE_BYTES)) {
                    add(run, start + i, message_text(CHECK_DISPLAY_LINE, line + 1));
                    break;
                }
            }
        }
    } else {
        add(run, d_file, message_text(CHECK_DISPLAY_SIZE, static_cast<unsigned>(size)));
    }
}

// Checks that a pointer lies inside the file; returns false after saying so.
bool check_inside(check_run& run, const char* name, std::size_t offset, unsigned address, unsigned end)
{
    if (address >= FILE_START + PROGRAM_OFFSET && address <= end)
        return true;
    add(run, offset, message_text(CHECK_OUTSIDE, name, address, end));
    return false;
}

// E_LINE is where the file ends; above it the machine works. LOAD writes
// up to E_LINE without looking at RAMTOP, the top of the memory the system
// uses (at 16388), which the ROM sets at power-on to the top of the RAM it
// finds, 0x8000 at the most: a program that reaches above 0x8000 loads over
// the machine stack on a machine with more RAM, unless the user raises
// RAMTOP first (its high byte at 16389) and types NEW.
void check_ram(check_run& run, unsigned e_line)
{
    const unsigned up_to_e_line = e_line - RAM_START;
    const unsigned needed = up_to_e_line + WORK_SPACE_BYTES;
    const unsigned top = RAM_START + needed;
    if (top > RAMTOP_AT_POWER_ON) {
        const unsigned high = std::min(HIGHEST_RAMTOP_BYTE, (top + 0xFF) >> 8);
        run.result.ram = message_text(CHECK_ABOVE_RAMTOP, needed, up_to_e_line, WORK_SPACE_BYTES, high);
        return;
    }
    run.result.ram =
        message_text(needed <= RAM_1K ? CHECK_FITS_1K : CHECK_NEEDS_MORE, needed, up_to_e_line, WORK_SPACE_BYTES);
}

} // namespace

check_result check_basic_program(const std::vector<std::uint8_t>& file)
{
    check_run run{file, {}};
    if (file.size() < PROGRAM_OFFSET) {
        add(run, 0, message_text(CHECK_TOO_SHORT, static_cast<unsigned>(file.size())));
        return run.result;
    }
    if (file[0] != 0)
        add(run, 0, message_text(CHECK_VERSN, file[0]));
    const unsigned end = FILE_START + static_cast<unsigned>(file.size());
    const unsigned d_file = word_at(file, D_FILE_OFFSET);
    const unsigned vars = word_at(file, VARS_OFFSET);
    const unsigned e_line = word_at(file, E_LINE_OFFSET);
    const bool lines_end = check_inside(run, "D_FILE", D_FILE_OFFSET, d_file, end);
    bool placed = check_inside(run, "VARS", VARS_OFFSET, vars, end) && lines_end;
    if (e_line != end) {
        add(run, E_LINE_OFFSET, message_text(CHECK_E_LINE, e_line, end));
        placed = false;
    }
    if (placed && !(d_file <= vars && vars < e_line)) {
        add(run, D_FILE_OFFSET, message_text(CHECK_ORDER, d_file, vars, e_line));
        placed = false;
    }
    // The lines are walked up to D_FILE whenever it lies in the file.
    program_lines lines;
    if (lines_end)
        lines = check_lines(run, d_file - FILE_START);
    if (placed) {
        check_display(run, d_file - FILE_START, vars - FILE_START);
        if (file.back() != CODE_VARIABLES_END)
            add(run, file.size() - 1, message_text(CHECK_VARIABLES_END, file.back()));
    }
    // Last, as it is about what happens after LOAD rather than the layout.
    if (lines_end)
        check_next_line(run, lines, d_file - FILE_START);
    check_ram(run, end);
    return run.result;
}

bool program_is_sound(const std::vector<std::uint8_t>& file)
{
    return check_basic_program(file).sound;
}

std::string check_summary(const std::vector<std::uint8_t>& file)
{
    const check_result result = check_basic_program(file);
    std::string text = result.sound ? CHECK_SOUND : "";
    const auto add = [&text](const std::string& part) {
        if (!text.empty())
            text += "; ";
        text += part;
    };
    for (const check_finding& finding : result.findings) {
        const unsigned offset = static_cast<unsigned>(finding.offset);
        add(message_text(finding.fault ? CHECK_FAULT_AT : CHECK_NOTE_AT, offset, FILE_START + offset,
                         finding.text.c_str()));
    }
    if (!result.ram.empty())
        add(result.ram);
    return text;
}
