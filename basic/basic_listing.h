// The listing of a ZX81 BASIC program held in a P-file: each line as the
// machine's LIST shows it, in UTF-8 text. The bytes come in from memory and
// the text goes out, so that zx81list, zx81load and the page list alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The first byte of the program, as a file offset: 0x407D - 0x4009.
inline constexpr std::size_t PROGRAM_OFFSET = 0x74;

// The ROM's LIST and RUN take a line whose number's high byte is this or
// more (line 16384 and up) as the end of the program: they stop at D_FILE
// because its first byte, NEWLINE (0x76), is such a byte.
inline constexpr std::uint8_t PROGRAM_END_HIGH_BYTE = 0x40;

// The offset of D_FILE as the lines' end, cut to the file when D_FILE lies
// outside it or before the program.
std::size_t program_end_offset(const std::vector<std::uint8_t>& file);

// The text of one line body (the bytes after the length, without the closing
// NEWLINE), as LIST shows it after the line number and its space.
std::string basic_body_text(const std::uint8_t* body, std::size_t length);

// A line number as LIST prints it, without the spaces before it: four
// places, the thousands able to count past 9, so that 10000 shows as A000.
std::string line_number_text(unsigned number);

// The listing of the program: one line of text per BASIC line, each ended by
// a newline; it stops where LIST stops, at a line number of 16384 or more,
// and before the first line that does not fit.
std::string basic_listing(const std::vector<std::uint8_t>& file);
