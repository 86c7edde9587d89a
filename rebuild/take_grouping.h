// Which takes vote in a rebuild. The ZX81's tape has no checksum, so a vote
// is only as good as the independence of its takes and their being takes of
// one program: a recording given twice, or a copy of one playing turned up,
// trimmed or resampled, would vote twice, and a program saved under the same
// name but changed since would outvote or patch the one asked for. So a take
// that repeats an earlier one is left out, the copies of one playing vote
// once (by the best heard of them), and the takes are grouped by the program they hold: takes of one program have the
// same length by their E_LINE and the same bits wherever both read them
// cleanly, since damage explains a wrong bit only where it left a mark.
// The program that more takes hold than any other is rebuilt; when two or
// more are held by as many takes, none is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rebuild/take_reading.h"

// Bits read cleanly on both sides that may still differ between two takes of
// one program: a short dropout inside a 1 can leave a sure 0, with no other
// mark. More than this, and the takes hold different programs.
inline constexpr std::uint64_t DIFFERENT_PROGRAM_BITS = 16;
// A bit is read cleanly when it is sure and no bit within this many of it
// was lost, unsure or at the edge of a run.
inline constexpr std::uint64_t CLEAN_MARGIN = 16;

// How two takes of one name compare where both read their bits cleanly.
struct take_comparison {
    std::uint32_t length = 0;         // bytes of the first take's program by its E_LINE; 0: not read cleanly
    std::uint32_t other_length = 0;   // and of the second's
    std::uint64_t compared_bits = 0;  // bits both takes read cleanly
    std::uint64_t differing_bits = 0; // of them, those that differ
    std::uint64_t timed_bits = 0;     // bits whose lengths both takes measured
    double timing_likeness = 0.0;     // how alike the takes' small timing errors run: 1 alike, 0 unrelated
};

// Whether two takes so compared hold the same program.
bool same_program(const take_comparison& comparison);

// Two playings of one tape differ in the small errors of their timing: each
// bit comes a few microseconds early or late by the tape's flutter, the
// head's noise and where the sound card's samples fall, independently in
// each playing. A copy of one playing (turned up, trimmed, resampled or
// re-encoded) keeps those errors bit for bit. So the takes' bit lengths,
// each take's own speed and drift taken out, are compared: copies run alike
// (a likeness near 1), separate playings do not (near 0). Bits compared
// at the least, and the likeness from which two takes are one playing.
inline constexpr std::uint64_t SAME_PLAYBACK_BITS = 256;
inline constexpr double SAME_PLAYBACK_LIKENESS = 0.5;
// A take whose bit lengths vary by less than this share of their length
// has no errors to compare: one read from a tape file, or made by hand.
inline constexpr double LEAST_TIMING_ERROR = 1e-5;
// The bits on either side over which a take's drift in speed is measured.
inline constexpr std::uint64_t DRIFT_BITS = 16;

// Whether two takes so compared are one playing of the tape.
bool same_playback(const take_comparison& comparison);

// Lines up two takes of one name and compares them.
take_comparison compare_takes(const take_reading& first, const take_reading& second);

// What becomes of a take in a rebuild.
enum class take_role {
    votes,         // it holds the program rebuilt, and votes on every bit
    no_program,    // it holds no program of the name: left out
    duplicate,     // the same recording as an earlier take: left out
    same_playback, // a copy of the playing of another take, which votes for both
    other_program, // it holds a program other than the one rebuilt: set aside
};

struct take_standing {
    take_role role = take_role::votes;
    std::size_t like = 0;       // duplicate, same_playback: the take it repeats; other_program: a take it differs from
    take_comparison difference; // other_program: how it differs from that take
};

// The takes' standings, and whether two programs or more tie.
struct take_groups {
    std::vector<take_standing> takes; // per take, in order
    bool tied = false;                // as many takes hold another program as the most: none votes
    std::size_t voters = 0;           // takes that vote
};

// A take given more than once: no earlier take is the same file.
inline constexpr std::size_t NO_TAKE = static_cast<std::size_t>(-1);

// Decides which takes vote. same_file gives, per take, the earlier take
// whose file it is (by device and inode, after links), or NO_TAKE; a take
// with the same fingerprint as an earlier one is a duplicate as well. When
// the largest groups tie, nothing votes: the takes of the first of them
// keep the role votes, and the others are marked other_program against it.
take_groups group_takes(const std::vector<take_reading>& takes, const std::vector<std::size_t>& same_file);
