// The listing of a program as the ZX81's LIST prints it. A program line is
// its number (two bytes, high first), its length (two bytes, low first,
// counting the closing NEWLINE), its body and NEWLINE. In a body a token is
// spelled out with the ROM's spacing: a word keyword gets a space before it
// unless a space was just printed, and one after it; a number's digits are
// shown as typed and the marker 0x7E with the five bytes of its value are
// skipped, as LIST skips them. Where the text needs marks the screen does
// not have: a run of inverse characters stands between [ and ], and a code
// with no character (machine code in a REM) shows as {XX} in hex.
#include "basic/basic_listing.h"

#include <cstdio>

#include "common/zx81_characters.h"

namespace {

// The file offsets of the system variables the listing reads.
constexpr std::size_t D_FILE_OFFSET = 3;
constexpr std::size_t NUMBER_VALUE_BYTES = 5; // after the marker 0x7E
constexpr std::size_t LINE_HEADER_BYTES = 4;  // number and length

// The text being built and the ROM's state while it prints.
struct listing_text {
    std::string text;
    bool after_space = true;     // the last thing printed was a space (the ROM's flag)
    bool inverse = false;        // inside [ ] of an inverse run
    bool pending_space = false;  // a keyword's space after, not yet printed
};

void end_inverse(listing_text& out)
{
    if (out.inverse)
        out.text += ']';
    out.inverse = false;
}

void put_pending_space(listing_text& out)
{
    if (out.pending_space)
        out.text += ' ';
    out.pending_space = false;
}

void put(listing_text& out, const char* text, bool inverse)
{
    if (!inverse)
        end_inverse(out);
    put_pending_space(out);
    if (inverse && !out.inverse)
        out.text += '[';
    out.inverse = inverse;
    out.text += text;
    out.after_space = text[0] == ' ' && text[1] == '\0';
}

void put_keyword(listing_text& out, std::uint8_t code, const char* text)
{
    end_inverse(out);
    put_pending_space(out);
    if (keyword_space_before(code) && !out.after_space)
        out.text += ' ';
    out.text += text;
    out.after_space = false;
    if (keyword_space_after(code)) {
        out.pending_space = true;
        out.after_space = true;
    }
}

} // namespace

std::size_t program_end_offset(const std::vector<std::uint8_t>& file)
{
    if (file.size() < D_FILE_OFFSET + 2)
        return file.size();
    const std::size_t address = file[D_FILE_OFFSET] | file[D_FILE_OFFSET + 1] << 8;
    const std::size_t offset = address >= 0x4009 ? address - 0x4009 : 0;
    return offset < PROGRAM_OFFSET || offset > file.size() ? file.size() : offset;
}

std::string basic_body_text(const std::uint8_t* body, std::size_t length)
{
    listing_text out;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t code = body[i];
        if (code == CODE_NUMBER_MARK) {
            i += NUMBER_VALUE_BYTES;
            continue;
        }
        const code_text shown = zx81_code_text(code);
        switch (shown.kind) {
        case code_kind::character: put(out, shown.text, false); break;
        case code_kind::inverse: put(out, shown.text, true); break;
        case code_kind::keyword: put_keyword(out, code, shown.text); break;
        case code_kind::none: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "{%02X}", code);
            put(out, hex, false);
            break;
        }
        }
    }
    // A keyword's space at the end of a line is not seen on the screen.
    end_inverse(out);
    return out.text;
}

// The ROM's LIST prints each line number with a routine of its own, of four
// places, which print as follows: for 1000, then 100, then 10, it adds the
// place's negative to the number while the addition carries (ADD HL,BC with
// BC = -1000, -100, -10), counts the additions that carried, and prints the
// count as the code 0x1C + count, 0x1C being "0"; the units print the same
// way. No place is there for 10000, and nothing keeps the count of
// thousands below 10: a line number from 10000 to 16383 (the last that LIST
// reaches: see PROGRAM_END_HIGH_BYTE) counts 10 to 16 thousands, which print
// as the codes 0x26 to 0x2C, the letters A to G. So line 10000 lists as
// A000, 12345 as C345 and 16383 as G383. A zero before the first digit that
// is not zero prints as a space, which the listing leaves out; a zero after
// it prints as 0.
std::string line_number_text(unsigned number)
{
    constexpr unsigned PLACES = 1000; // the highest place of the ROM's routine
    constexpr std::uint8_t ZERO = 0x1C;
    constexpr unsigned LAST_LISTED = 16383;
    if (number < 10 * PLACES || number > LAST_LISTED)
        return std::to_string(number); // the count of thousands is a digit, or LIST never gets there
    char rest[4];
    std::snprintf(rest, sizeof rest, "%03u", number % PLACES);
    return zx81_code_text(static_cast<std::uint8_t>(ZERO + number / PLACES)).text + std::string(rest);
}

std::string basic_listing(const std::vector<std::uint8_t>& file)
{
    std::string text;
    const std::size_t end = program_end_offset(file);
    std::size_t at = PROGRAM_OFFSET;
    while (at + LINE_HEADER_BYTES <= end && file[at] < PROGRAM_END_HIGH_BYTE) {
        const unsigned number = file[at] << 8 | file[at + 1];
        const std::size_t length = file[at + 2] | file[at + 3] << 8;
        const std::size_t body = at + LINE_HEADER_BYTES;
        if (length == 0 || body + length > end)
            break;
        text += line_number_text(number) + ' ' + basic_body_text(&file[body], length - 1) + '\n';
        at = body + length;
    }
    return text;
}
