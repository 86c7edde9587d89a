// One recording of a program (a take) read past the point where the machine
// gives up: every bit from the first bit of the name on, with how sure it
// is, cut into runs where no bit went missing. A time-out, a burst too long
// to be a bit or a bit that comes too early or too late ends a run; the
// next run starts at the next burst. The takes are lined up and voted on
// elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "hearing/machine_bits.h"
#include "hearing/recording_scan.h"
#include "hearing/tape_decoder.h"

// What the machine made of the recording, kept small: a bit, a short burst
// or a time-out, with the bit's polls and where it started.
struct heard_event {
    machine_event_kind kind = machine_event_kind::bit;
    std::uint8_t value = 0;     // the bit's value
    std::uint32_t polls = 0;    // the bit's polls, up to the largest 32-bit count
    std::uint32_t pulses = 0;   // stretches of signal in the burst
    double start_seconds = 0.0; // the poll that saw it start
};

// Hearing one take: the machine's hearing and every event it made.
struct take_listener {
    recording_scan scan;               // the machine and LOAD "" on the take
    std::vector<heard_event> events;   // every event of the upright hearing, in order
    std::vector<tape_program> programs; // every program LOAD "" met, loaded or not, up to LARGEST_PROGRAMS_HEARD
    std::vector<std::uint8_t> wanted;  // the name searched for; empty: the first program
    std::uint64_t fingerprint = 0;     // of the rate and every sample heard
};

// Programs of one take kept to choose from, at the most.
inline constexpr std::size_t LARGEST_PROGRAMS_HEARD = 64;
// A name heard this many bits or fewer from the one searched for, as long,
// is that name misheard: the takes vote on its bits as on the others', and
// grouping by length and bits still sets another program aside.
inline constexpr std::uint64_t NEAR_NAME_BITS = 3;
// The silence before a name: SAVE sends five seconds of it, a tape at least
// this much. Where a dropout broke the name, the bits after this silence are
// the name's first, which the machine's LOAD lost when it timed out.
inline constexpr double LEAD_SILENCE_SECONDS = 0.5;
// Bits of a broken name compared with the name searched for, at the least.
inline constexpr std::uint64_t LEAST_NAME_BITS = 8;

// One bit of a take.
struct take_bit {
    std::uint8_t value = 0;     // 0 or 1
    float confidence = 0.0f;    // 0 (no trust) to 1: how far its polls lie from the edges of its window
    double start_seconds = 0.0; // where it started in the take
};

// A run of bits with none missing between them: bits[first] to bits[first + count - 1].
struct take_run {
    std::size_t first = 0;
    std::size_t count = 0;
    bool after_silence = false; // nothing but silence since the run before: a dropout, or the player paused
};

// A take's bits from the first bit of the program's name.
struct take_reading {
    bool found = false;            // the program is on the take
    tape_program program;          // the program as LOAD read it, loaded or failed
    std::vector<take_bit> bits;    // every bit heard from the name on
    std::vector<take_run> runs;    // the runs, in order
    double zero_seconds = 0.0;     // a 0 bit's usual length, start to next start
    double one_seconds = 0.0;      // and a 1 bit's
    std::uint64_t fingerprint = 0; // of the rate and every sample: the same for two copies of one recording
};

// The polls a bit needs from the edge of its window to count as fully sure.
inline constexpr double SURE_POLLS = 20.0;
// A bit this sure counts as read; runs with no such bit are dropped.
inline constexpr float SURE_BIT = 0.3f;
// Runs shorter than this are dropped too: a few bits between two breaks are
// as likely a burst of noise or clicks that passed for bits, and would set
// the time from which the run after them is placed.
inline constexpr std::size_t SHORTEST_RUN = 8;
// A bit that starts this much sooner or later than its value's usual length
// after the bit before it ends a run: a bit went missing or appeared.
inline constexpr double LATE_SHARE = 1.35;
inline constexpr double EARLY_SHARE = 0.65;

// Starts hearing a take of sample_rate samples per second, looking for the
// program named by wanted (its codes), or for the first program when empty.
// The take is heard as LOAD "" hears it, every program kept, since the name
// itself may be misheard.
take_listener make_take_listener(std::int64_t sample_rate, const std::vector<std::uint8_t>& wanted);

// Hears the next count samples of the take.
void hear_take_samples(take_listener& listener, const float* samples, std::size_t count);

// Hears the end of the take.
void hear_take_end(take_listener& listener);

// How sure a bit of this many polls is of its value: 0 at the edge of its
// window (or outside both), rising to 1 at SURE_POLLS from it.
float bit_confidence(std::uint64_t polls);

// The bits of the program searched for, from its name on, cut into runs:
// the first whose name is the one searched for, else the first whose name is
// near it (NEAR_NAME_BITS), or whose name was broken by a dropout but whose
// first bits after the lead-in silence are near it; without a name, the
// first program.
take_reading read_take(const take_listener& listener);

// A take of a program that a tape file holds (.p, .81, .p81, TZX): every bit
// sure, one run, each bit as long as the ZX81's own. Its fingerprint is of
// the bytes, so that the same file given twice votes once.
take_reading take_of_tape_file(const std::vector<std::uint8_t>& name, const std::vector<std::uint8_t>& data);
