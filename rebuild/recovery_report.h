// What zx81load --recover says: for each take whether it loads alone and
// where it is damaged, or why it does not vote, then each byte that needed
// the vote or the file's structure, or stays uncertain, by offset and BASIC
// line, then the check of the rebuilt program. The text is made here and
// written by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rebuild/bit_vote.h"
#include "rebuild/take_alignment.h"
#include "rebuild/take_grouping.h"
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

// The line about take number (from 1) read from path when it does not
// vote: it holds no program of the name it was searched for (empty: none
// at all), it repeats another take, or it holds another program (tied:
// when nothing votes).
std::string take_left_out_text(unsigned number, const char* path, const std::vector<std::uint8_t>& name,
                               const take_reading& take, const take_standing& standing, bool tied);

// The line of a take whether it loads alone, with no more said of it.
std::string take_verdict_text(unsigned number, const char* path, const take_reading& take);

// The lines about take number that voted as the voter-th take of the
// alignment and of recovery: whether it loads alone (and whether the others
// outvoted it), and its damaged places.
std::string take_report_text(unsigned number, const char* path, const take_reading& take,
                             const take_alignment& alignment, const program_recovery& recovery, std::size_t voter);

// The lines about every byte that needed the vote or the structure, or
// stays uncertain, and the check of the rebuilt program; numbers gives the
// take number of each take of recovery.
std::string bytes_report_text(const program_recovery& recovery, const std::vector<unsigned>& numbers);
