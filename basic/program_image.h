// A BASIC program laid out as the ZX81 keeps it in memory and saves it, so
// that a program made here (the level ladder's) is a P-file like any other:
// the system variables from 0x4009, the lines, the display file collapsed as
// a 1K machine keeps it after CLS (25 NEWLINEs), and no variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line of the program: its number (1 to 9999) and its body, keywords as
// their one-byte codes, without the NEWLINE that ends it.
struct basic_line {
    unsigned number = 0;
    std::vector<std::uint8_t> body;
};

// Keyword codes the programs made here use.
inline constexpr std::uint8_t CODE_QUOTE = 0x0B;
inline constexpr std::uint8_t CODE_PRINT = 0xF5;
inline constexpr std::uint8_t CODE_CLS = 0xFB;

// The P-file of lines. With starts_itself, NXTLIN points at the first line:
// the machine carries on from NXTLIN after LOAD, because it is loaded with
// everything else, so the program runs as soon as it has loaded, as one that
// saved itself from a line of its own does. Without it, NXTLIN points at
// D_FILE and the machine stops after LOAD.
std::vector<std::uint8_t> program_image(const std::vector<basic_line>& lines, bool starts_itself);

// Text as the codes of a string in a program line, in quotes: letters (either
// case), digits, space and the signs the ZX81 has. Returns false, with the
// offending character in bad_character, when the machine has no such
// character; a quote cannot stand inside a string either.
bool quoted_text(const std::string& text, std::vector<std::uint8_t>& codes, std::string& bad_character);
