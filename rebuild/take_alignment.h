// Lining up the takes of one program bit by bit. Every take starts with the
// first bit of the name, so its first run lies at bit 0. A later run comes
// after bits that went missing, as many as fit in the time between it and
// the run before, each 0 or 1 as long as this take's own bits of that value
// (the other takes tell which value); that guess is then moved by a few bits
// to where the run's bits agree best with what the other takes read there.
// A long silence is no measure of bits: the player may have been paused,
// losing none. A run after one goes where its bits agree clearly with the
// other takes, or, as a take's last run, where it ends the program.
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
// A gap longer than this (about 30 bits, or 19 of the machine's time-outs)
// may be a pause of the player as much as lost bits: its bits are counted
// by the bits of the run after it, not by its time. A dropout shorter than
// this is counted by time to within a few bits.
inline constexpr double LONG_GAP_SECONDS = 0.1;
// A run after a long gap is placed by its bits only where the sure bits that
// agree there outnumber those that disagree by this many, and by this many
// more than at any other place it could go.
inline constexpr long LONG_GAP_AGREEMENT = 16;
// The bits of such a run compared with the other takes at each place.
inline constexpr std::size_t LONG_GAP_COMPARED_BITS = 4096;

// Places the runs of every take. Once the takes tell the program's length
// (the name up to its last code, and E_LINE), runs that would start beyond
// it are left out, with every run after them in the same take; so is a run
// after a long gap that neither its bits nor the program's end can place.
take_alignment align_takes(const std::vector<take_reading>& takes);
