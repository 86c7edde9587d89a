// Settling by the structure of the file the bytes of a rebuilt program that
// the vote leaves open, when only one of their possible values suits the
// structure best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rebuild/bit_vote.h"

// Bytes the structure is asked about at the most, each with up to 256 values.
inline constexpr std::size_t LARGEST_STRUCTURE_SEARCH = 64;

// How far a file is from sound: the faults its check finds. A number whose
// digits differ from its value is no fault: the machine runs such lines.
unsigned structure_faults(const std::vector<std::uint8_t>& file);

// Settles each open byte of recovery whose open bits allow one value that
// leaves the file fewer faults than every other; a byte so settled is marked
// byte_settling::structure. With more than LARGEST_STRUCTURE_SEARCH open
// bytes, none is tried; when every open byte is settled but the file still
// has faults, none is kept.
void settle_open_bytes(program_recovery& recovery);
