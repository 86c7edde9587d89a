// Lining up the takes of one program bit by bit. Every take starts with the
// first bit of the name, so its first run lies at bit 0. A later run comes
// after bits that went missing, as many as fit in the time between it and
// the run before, each 0 or 1 as long as this take's own bits of that value
// (the other takes tell which value); that guess is then moved by a few bits
// to where the run's bits agree best with what the other takes read there.
#pragma once

#include <cstdint>
#include <vector>

#include "rebuild/take_reading.h"

// A run not placed: it lies beyond the program.
inline constexpr std::int64_t RUN_LEFT_OUT = -1;

// Where each run of each take lies: the program's bit position of the run's
// first bit, or RUN_LEFT_OUT.
struct take_alignment {
    std::vector<std::vector<std::int64_t>> run_positions; // per take, per run
};

// Bits a run may move from where its timing puts it, at the least, and the
// bits of it compared with the other takes to choose where.
inline constexpr std::int64_t LEAST_SHIFT = 3;
inline constexpr std::size_t COMPARED_BITS = 96;
// Bits the runs after a take's last gap may move to end with the program.
inline constexpr std::int64_t END_SHIFT = 4;

// Places the runs of every take. Once the takes tell the program's length
// (the name up to its last code, and E_LINE), runs that would start beyond
// it are left out, with every run after them in the same take.
take_alignment align_takes(const std::vector<take_reading>& takes);
