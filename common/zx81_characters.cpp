// The ZX81's characters and keywords as text, for listings and for names.
// Codes 0x00 to 0x3F are the machine's characters and 0x80 to 0xBF the same
// in inverse video; 0x40 to 0x42 and 0xC0 to 0xFF are tokens that stand for
// a whole word. Of the
// characters, 0x00 to 0x0A (and inverted, 0x80 to 0x8A) are the space and
// the block graphics, each a 2 x 2 grid of squares or a grey shade, which
// Unicode's block elements draw; an inverted graphic is another graphic, so
// only 0x8B to 0xBF are inverse characters.
#include "common/zx81_characters.h"

#include <cstdio>
#include <cstring>

namespace {

// The characters 0x00 to 0x3F: the space, the ten graphics (0x08 grey all
// over, 0x09 grey in the bottom half, 0x0A grey in the top half), the signs,
// the digits and the letters.
constexpr const char* CHARACTERS[64] = {
    " ", "▘", "▝", "▀", "▖", "▌", "▞", "▛", "▒", "\U0001FB8F", "\U0001FB8E",
    "\"", "£", "$", ":", "?", "(", ")", ">", "<", "=", "+", "-", "*", "/", ";", ",", ".",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
};

// The graphics 0x80 to 0x8A: 0x00 to 0x0A with ink and paper swapped, so
// 0x80 is a full square and 0x89, 0x8A are half full, half grey.
constexpr const char* INVERSE_GRAPHICS[11] = {
    "█", "▟", "▙", "▄", "▜", "▐", "▚", "▗", "▒", "\U0001FB91", "\U0001FB92",
};

// The tokens 0x40 to 0x42: functions with no argument.
constexpr const char* LOW_TOKENS[3] = {"RND", "INKEY$", "PI"};

// The tokens 0xC0 to 0xFF, in the order of the ROM's table: 0xC0 is the
// image of a quote inside a string, 0xC3 is unused and shows as "?", then
// the functions, the operators and the commands.
constexpr const char* HIGH_TOKENS[64] = {
    "\"\"", "AT", "TAB", "?", "CODE", "VAL", "LEN", "SIN", "COS", "TAN", "ASN", "ACS", "ATN", "LN", "EXP",
    "INT", "SQR", "SGN", "ABS", "PEEK", "USR", "STR$", "CHR$", "NOT", "**", "OR", "AND", "<=", ">=", "<>",
    "THEN", "TO", "STEP", "LPRINT", "LLIST", "STOP", "SLOW", "FAST", "NEW", "SCROLL", "CONT", "DIM", "REM",
    "FOR", "GOTO", "GOSUB", "INPUT", "LOAD", "LIST", "LET", "PAUSE", "NEXT", "POKE", "PRINT", "PLOT", "RUN",
    "SAVE", "RAND", "IF", "CLS", "UNPLOT", "CLEAR", "RETURN", "COPY",
};

// The first token, counted from 0xC0, that the ROM may put a space before:
// the functions before it (AT to NOT) never get one.
constexpr std::uint8_t FIRST_SPACED_TOKEN = 0xD8;

// The last of the block graphics: a name shows them by their codes, and
// nobody types them.
constexpr std::uint8_t LAST_GRAPHIC = 0x0A;

// Whether a name shows code as its character: the space and 0x0B to 0x3F.
bool is_name_character(std::uint8_t code)
{
    return code == 0 || (code > LAST_GRAPHIC && code < 0x40);
}

bool is_alphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

} // namespace

code_text zx81_code_text(std::uint8_t code)
{
    if (code < 0x40)
        return {code_kind::character, CHARACTERS[code]};
    if (code < 0x43)
        return {code_kind::keyword, LOW_TOKENS[code - 0x40]};
    if (code >= 0x80 && code <= 0x8A)
        return {code_kind::character, INVERSE_GRAPHICS[code - 0x80]};
    if (code >= 0x8B && code < 0xC0)
        return {code_kind::inverse, CHARACTERS[code - 0x80]};
    if (code >= 0xC0)
        return {code_kind::keyword, HIGH_TOKENS[code - 0xC0]};
    return {};
}

// The ROM spaces a word, not a sign: OR, AND and the commands get a space
// before them, ** and the comparisons do not.
bool keyword_space_before(std::uint8_t code)
{
    return code >= FIRST_SPACED_TOKEN && is_alphanumeric(HIGH_TOKENS[code - 0xC0][0]);
}

// After a token of 0xC0 and above that ends in a letter, a digit or $ the
// ROM prints a space; RND, INKEY$ and PI run on into what follows.
bool keyword_space_after(std::uint8_t code)
{
    if (code < 0xC0)
        return false;
    const std::string text = HIGH_TOKENS[code - 0xC0];
    const char last = text.back();
    return is_alphanumeric(last) || last == '$';
}

std::string name_text(const std::vector<std::uint8_t>& codes)
{
    std::string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::uint8_t code = codes[i];
        if (i + 1 == codes.size())
            code = static_cast<std::uint8_t>(code & ~NAME_END_FLAG);
        if (is_name_character(code)) {
            text += CHARACTERS[code];
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "[%02X]", code);
            text += hex;
        }
    }
    return text;
}

bool encode_name(const std::string& text, std::vector<std::uint8_t>& codes, std::string& bad_character)
{
    std::string typed = text;
    for (char& c : typed) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    codes.clear();
    for (std::size_t i = 0; i < typed.size();) {
        std::uint8_t code = 0;
        std::size_t length = 0;
        for (; code < 0x40; ++code) {
            length = std::strlen(CHARACTERS[code]);
            if (is_name_character(code) && typed.compare(i, length, CHARACTERS[code]) == 0)
                break;
        }
        if (code == 0x40) {
            bad_character.assign(1, text[i]);
            return false;
        }
        codes.push_back(code);
        i += length;
    }
    if (!codes.empty())
        codes.back() = static_cast<std::uint8_t>(codes.back() | NAME_END_FLAG);
    return true;
}
