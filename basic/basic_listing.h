// The listing of a ZX81 BASIC program held in a P-file: each line as the
// machine's LIST shows it, in UTF-8 text. The bytes come in from memory and
// the text goes out, so that zx81list, zx81load and the page list alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The first byte of the program, as a file offset: 0x407D - 0x4009.
inline constexpr std::size_t PROGRAM_OFFSET = 0x74;

// The offset of D_FILE as the lines' end, cut to the file when D_FILE lies
// outside it or before the program.
std::size_t program_end_offset(const std::vector<std::uint8_t>& file);

// The text of one line body (the bytes after the length, without the closing
// NEWLINE), as LIST shows it after the line number and its space.
std::string basic_body_text(const std::uint8_t* body, std::size_t length);

// The listing of the program: one line of text per BASIC line, each ended by
// a newline; it stops before the first line that does not fit.
std::string basic_listing(const std::vector<std::uint8_t>& file);
