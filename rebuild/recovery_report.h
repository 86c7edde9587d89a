// What zx81load --recover says: for each take whether it loads alone and
// where it is damaged, then each byte that needed the vote or the file's
// structure, or stays uncertain, by offset and BASIC line, then the check of
// the rebuilt program. The text is made here and written by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rebuild/bit_vote.h"
#include "rebuild/take_alignment.h"
#include "rebuild/take_reading.h"

// Byte lines shown at the most; the rest are counted.
inline constexpr std::size_t LARGEST_BYTE_LINES = 200;
// Damage lines shown per take at the most.
inline constexpr std::size_t LARGEST_DAMAGE_LINES = 20;
// Unclear or lost bits this close together are one damaged place.
inline constexpr std::uint64_t DAMAGE_JOIN_BITS = 16;

// A count with its noun: one (such as "1 take") or many (a format such as
// "%u takes").
std::string count_text(std::size_t count, const char* one, const char* many);

// Where the byte at offset of the rebuilt file lies: "offset N (0xADDR)",
// and the BASIC line or the part of the file that holds it.
std::string byte_place_text(const std::vector<std::uint8_t>& file, std::size_t offset);

// The lines about take number (from 1) read from path, the t-th take of
// the alignment: its verdict and its damaged places.
std::string take_report_text(unsigned number, const char* path, const std::vector<std::uint8_t>& name,
                             const take_reading& take, const take_alignment& alignment, std::size_t t,
                             const program_recovery& recovery);

// The lines about every byte that needed the vote or the structure, or
// stays uncertain, and the check of the rebuilt program.
std::string bytes_report_text(const program_recovery& recovery);
