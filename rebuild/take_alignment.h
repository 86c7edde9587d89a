// Lining up the takes of one program bit by bit. Every take starts with the
// first bit of the name, so its first run lies at bit 0. A later run comes
// after bits that went missing, as many as fit in the time between it and
// the run before, each 0 or 1 as long as this take's own bits of that value
// (the other takes tell which value); that guess is then moved by a few bits
// to where the run's bits agree best with what the other takes read there.
// A long gap is no sure measure of bits: the player may have been paused,
// losing none, or noise hid bits of unknown value. A run after one goes
// where its bits agree clearly with the other takes, or, as a take's last
// run, where it ends the program.
#pragma once

#include <cstdint>
#include <vector>

#include "rebuild/take_reading.h"

// A run not placed: it lies beyond the program.
inline constexpr std::int64_t RUN_LEFT_OUT = -1;

// Where each run of each take lies: the program's bit position of the run's
// first bit, or RUN_LEFT_OUT; and whether it surely lies there. A run is
// sure of its place when it starts the take, ends the program, or agrees
// clearly with runs of other takes that are sure of theirs; one placed by
// its time alone may be a bit or two off (the bits lost before it were of
// unknown value), and its bits then read as unsure.
struct take_alignment {
    std::vector<std::vector<std::int64_t>> run_positions; // per take, per run
    std::vector<std::vector<bool>> run_sure;              // per take, per run
};

// Bits a run may move from where its timing puts it, at the least, and the
// bits of it compared with the other takes to choose where.
inline constexpr std::int64_t LEAST_SHIFT = 3;
inline constexpr std::size_t COMPARED_BITS = 96;
// Bits further still that a run may move to where its bits agree clearly
// with the other takes, when the runs before it were lined up wrong.
inline constexpr std::uint64_t WIDE_SHIFT = 64;
// Bits the runs after a take's last gap may move to end with the program, at
// the least; more when the gap held more bits of unknown length.
inline constexpr std::int64_t END_SHIFT = 4;
// A gap longer than this (about 30 bits, or 19 of the machine's time-outs)
// is no sure count of the bits lost in it. In silence, the player may have
// paused, losing none; under noise, the bits it hid are of unknown value,
// and a 1 takes half as long again as a 0. The run after it goes where its
// bits agree clearly with the other takes, or, as a take's last run, where
// it ends the program. A gap shorter than this is counted by its time to
// within a few bits.
inline constexpr double LONG_GAP_SECONDS = 0.1;
// Places searched for a run after a long gap, at the most: a gap of some
// four minutes. Beyond them, only the program's end places it.
inline constexpr std::uint64_t LONGEST_GAP_SEARCH = std::uint64_t{1} << 16;
// A run's bits agree clearly at a place when the sure ones that agree there
// outnumber those that disagree by this many, and by this many more than at
// any other place it could go.
inline constexpr long CLEAR_AGREEMENT = 16;
// The bits of a run compared with the other takes to find that place.
inline constexpr std::size_t CLEAR_COMPARED_BITS = 512;
// The bits of a run compared with the runs already sure of their place to
// settle its own: its first, or else its last.
inline constexpr std::size_t SETTLING_BITS = 1024;
// At a clear place, no more than one sure bit in this many disagrees.
inline constexpr long CLEAR_SHARE = 16;

// Places the runs of every take. Once the takes tell the program's length
// (the name up to its last code, and E_LINE), runs that would start beyond
// it are left out, with every run after them in the same take; so is a run
// after a long gap that neither its bits nor the program's end place.
take_alignment align_takes(const std::vector<take_reading>& takes);
