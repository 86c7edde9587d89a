// The ZX81's character set and keyword tokens as text: the machine's own
// codes, as its ROM prints them, turned into UTF-8 for a listing.
#pragma once

#include <cstdint>
#include <string>

// Codes of the machine that a listing and its check must know.
inline constexpr std::uint8_t CODE_NEWLINE = 0x76;     // ends a line of the program or the display
inline constexpr std::uint8_t CODE_NUMBER_MARK = 0x7E; // five bytes of a number's value follow
inline constexpr std::uint8_t CODE_VARIABLES_END = 0x80; // the last byte of the variables

// How a code prints.
enum class code_kind {
    character, // a character of 0x00 to 0x3F (a graphic too), or its inverse
    inverse,   // an inverse-video character, 0x8B to 0xBF: text is the plain one
    keyword,   // a token that LIST spells out
    none,      // no character: a code only machine code or a number's value holds
};

// The text of a code and what kind it is.
struct code_text {
    code_kind kind = code_kind::none;
    const char* text = ""; // UTF-8; the plain character of an inverse one
};

// What code prints as.
code_text zx81_code_text(std::uint8_t code);

// Whether LIST puts a space before the keyword code (unless one was just
// printed) and after it.
bool keyword_space_before(std::uint8_t code);
bool keyword_space_after(std::uint8_t code);
