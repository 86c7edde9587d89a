// TZX files: the header, the blocks a ZX81 tape needs, and the skipping of
// the rest by their lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tapefile/tape_file.h"

// The ZX81's two symbols as its ROM saves them: a 0 is four pulses of 530
// T-states with lows of 520 between them, a 1 nine such; both end with a low
// of 4689 T-states, and start high.
std::vector<tape_symbol> zx81_symbols();

// A first look at whether symbols can be played to a ZX81, from the level
// of the line before them: the polls the machine would count for each (its
// window) and the silence after it (the time-out). Empty when they can. The
// page shows it; the commands' verdict is that of hearing the pulses.
std::string zx81_unplayable(const std::vector<tape_symbol>& symbols, bool before = false);

// The longest pause a TZX block holds, in ms; a longer one is written as it.
inline constexpr std::uint32_t LONGEST_TZX_PAUSE_MS = 0xFFFF;

// Reads the programs of a TZX file as a player plays its blocks. Returns
// false with the reason in error, and the offset of the block it is about
// in fault_at, at a block that cannot be read.
// Programs past the first most are counted in file.left_out, not kept.
bool read_tzx(const std::vector<std::uint8_t>& bytes, tape_file& file, std::string& error, std::uint64_t& fault_at,
              std::size_t most);

// A TZX file of the programs, each a generalised data block of the ZX81's
// symbols with the pause after it, after a text block of description.
std::vector<std::uint8_t> write_tzx(const std::vector<tape_entry>& programs, const std::string& description);
