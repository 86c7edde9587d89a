// Hearing a recording from start to end as the machine does: blocks of
// samples at a known rate, through the signal detector and the timing model,
// to the decoder. It knows nothing of files: whoever reads the recording, a
// file or a microphone, hands it the samples.
#pragma once

#include <cstdint>
#include <vector>

#include "hearing/machine_bits.h"
#include "hearing/sample_interpolation.h"
#include "hearing/signal_detector.h"
#include "hearing/tape_decoder.h"

// The sample rates that the hearing takes. The pulses are about 3.4 kHz and a
// recording holds frequencies up to half its rate, so below 8000 Hz there are
// no pulses left to hear (and the machine's timing, which runs on cycles of
// a few microseconds, would be cut into steps of hundreds of them). Above a
// million samples per second, far beyond any sound card, a recording only
// costs time: one sample is already finer than a fifteenth of a poll.
inline constexpr std::int64_t LOWEST_SAMPLE_RATE = 8000;
inline constexpr std::int64_t HIGHEST_SAMPLE_RATE = 1000000;

// Samples heard at once, at the rate the machine hears: a block handed in is
// heard piece by piece, so that what is kept per sample (the interpolated
// samples, where the decisions change) stays this small.
inline constexpr std::size_t HEARD_PIECE = 8192;

// The machine's loop on the decisions of one polarity.
struct machine_hearing {
    machine_state machine;              // the ZX81's loop
    std::vector<std::uint64_t> changes; // where the decision changes in the block
    std::vector<machine_event> events;  // what the machine made of the last piece heard
    std::uint64_t position = 0;         // samples the machine has heard so far
    bool level = false;                 // the decision at position
};

// A program that loads only with the polarity inverted: where and what.
struct inverted_load {
    std::vector<std::uint8_t> name; // the name's codes
    std::uint32_t length = 0;       // bytes of the program
    double start_seconds = 0.0;     // its first bit
    double end_seconds = 0.0;       // its last
};

// At most this many programs are remembered for the advice on polarity,
// upright or inverted: one recording rarely holds more than a few dozen.
inline constexpr std::size_t LARGEST_PROGRAMS_REMEMBERED = 1000;

// The state of hearing one recording.
struct recording_scan {
    std::int64_t sample_rate = 0;              // samples per second heard: the recording's, or more when interpolated
    sample_interpolation interpolation;        // a low rate made what a sound card plays
    std::vector<float> interpolated;           // one block of it
    signal_detector detector;                  // signal or not, per sample
    machine_hearing upright;                   // the machine on the recording as it is
    machine_hearing inverted;                  // and on the recording upside down
    tape_decoder decoder;                      // LOAD on the upright signal
    tape_decoder inverted_decoder;             // and on the inverted one
    std::vector<tape_program> programs;        // programs that have ended, to be taken by the caller
    std::vector<inverted_load> inverted_loads; // programs that loaded from the inverted signal
    bool ended = false;                        // the end of the recording has been heard
    bool hear_inverted = true;                 // hear the recording upside down too, for the advice on polarity
};

// Starts hearing a recording of sample_rate samples per second with LOAD
// "NAME" (wanted holds its codes) or LOAD "" (wanted empty).
recording_scan make_recording_scan(std::int64_t sample_rate, const std::vector<std::uint8_t>& wanted);

// The most samples of the recording heard as one piece: after a call of
// hear_samples with no more than this, the machine's events of all of them
// are in upright.events and inverted.events.
std::size_t piece_samples(const recording_scan& scan);

// Hears the next count samples of the recording (one channel, full scale 1),
// a piece at a time. Every program that ends in them, loaded or failed, is
// appended to scan.programs.
void hear_samples(recording_scan& scan, const float* samples, std::size_t count);

// Hears the end of the recording: a program that was still loading fails
// and is appended to scan.programs.
void hear_end(recording_scan& scan);

// Whether the inverted hearing is still inside a program that began by
// last seconds, which may yet load.
bool inverted_load_pending(const recording_scan& scan, double last);

// The inverted load that overlaps seconds first to last, or null.
const inverted_load* inverted_load_within(const recording_scan& scan, double first, double last);
