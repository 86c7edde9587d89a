// The ZX81's character set, the one table of the project: each of the
// machine's codes as the text it shows (a character, an inverse character or
// a keyword token), the codes a listing must know, and a program's name on
// tape as text and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Codes of the machine that a listing and its check must know.
inline constexpr std::uint8_t CODE_NEWLINE = 0x76;     // ends a line of the program or the display
inline constexpr std::uint8_t CODE_NUMBER_MARK = 0x7E; // five bytes of a number's value follow
inline constexpr std::uint8_t CODE_VARIABLES_END = 0x80; // the last byte of the variables

// Bit 7 of a name code: set on the last code of a name, where the name ends.
inline constexpr std::uint8_t NAME_END_FLAG = 0x80;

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

// A name as text: each code as its character, the block graphics and codes
// without a character as [XX] in hex; bit 7 of the last code is the end
// mark, not part of the character.
std::string name_text(const std::vector<std::uint8_t>& codes);

// Turns typed text into name codes with bit 7 set on the last one, as LOAD
// "NAME" compares them. Letters are taken in either case. Returns false, with
// the offending character in bad_character, when the ZX81 has no such
// character (a block graphic cannot be typed either).
bool encode_name(const std::string& text, std::vector<std::uint8_t>& codes, std::string& bad_character);
