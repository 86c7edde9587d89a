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

// Why symbols cannot be played to a ZX81 as its own signal: the polls the
// machine would count for each (its window) and the silence after it (the
// time-out). Empty when they can.
std::string zx81_unplayable(const std::vector<tape_symbol>& symbols);

// Reads the programs of a TZX file. Returns false with the reason in error.
bool read_tzx(const std::vector<std::uint8_t>& bytes, tape_file& file, std::string& error);

// A TZX file of the programs, each a generalised data block of the ZX81's
// symbols with the pause after it, after a text block of description.
std::vector<std::uint8_t> write_tzx(const std::vector<tape_entry>& programs, const std::string& description);
