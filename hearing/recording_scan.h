// Hearing a recording from start to end as the machine does: blocks of
// samples at a known rate, through the signal detector and the timing model,
// to the decoder. It knows nothing of files: whoever reads the recording, a
// file or a microphone, hands it the samples.
#pragma once

#include <cstdint>
#include <vector>

#include "hearing/machine_bits.h"
#include "hearing/machine_ear.h"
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

// The machine at one volume: its loop and LOAD on its ear, upright and
// upside down.
struct machine_volume {
    machine_hearing upright;                   // the loop on the line as the machine sees it
    machine_hearing inverted;                  // and on the recording upside down
    tape_decoder decoder;                      // LOAD upright
    tape_decoder inverted_decoder;             // and upside down
    std::vector<tape_program> programs;        // programs that have ended upright, to be taken by the caller
    std::vector<inverted_load> inverted_loads; // programs that loaded upside down
};

// The state of hearing one recording. Two kinds of ear hear it: the
// detector, which follows the recording's level as a careful listener would
// and serves the figures and the rebuild; and, once a first hearing has
// found the loudest peak, the machine's own input at each volume a user
// tries, which gives the machine's verdict.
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
    program_check is_sound = nullptr;          // the check a program must pass to load upside down; null: none
    float peak = 0.0f;                         // the loudest coupled level; 0: the machine's ears are off
    machine_ear ear;                           // the machine's input at every volume
    machine_volume volumes[EAR_VOLUMES];       // the machine at each volume, as EAR_VOLUME_DB orders them
    // A volume whose line has changed exactly where the first volume's has,
    // from the start, hears exactly what the first hears: its machine and
    // LOAD are not run but take the first's state after each call (a clean
    // signal with sharp edges crosses every level on the same sample). At
    // the first piece where its line changes elsewhere, it takes the first's
    // state once more and goes on alone.
    bool follows_first[EAR_VOLUMES] = {};
};

// The first hearing of a recording, which only finds the loudest level of
// the line as the machine's input couples it.
struct peak_scan {
    sample_interpolation interpolation; // a low rate made what a sound card plays
    std::vector<float> interpolated;    // one piece of it
    ear_peak meter;                     // the loudest coupled level so far
};

// Starts the first hearing of a recording of sample_rate samples per second.
peak_scan make_peak_scan(std::int64_t sample_rate);

// Takes the next count samples into the first hearing.
void measure_samples(peak_scan& scan, const float* samples, std::size_t count);

// The loudest coupled level of the whole recording, once every sample has
// been taken.
float measured_peak(peak_scan& scan);

// Starts hearing a recording of sample_rate samples per second with LOAD
// "NAME" (wanted holds its codes) or LOAD "" (wanted empty). With the peak
// from a first hearing the machine's ears hear it too; with 0 (a recording
// heard as it is made, whose peak is not known yet) only the detector does.
recording_scan make_recording_scan(std::int64_t sample_rate, const std::vector<std::uint8_t>& wanted,
                                   float peak = 0.0f);

// The most samples of the recording heard as one piece: after a call of
// hear_samples with no more than this, the machine's events of all of them
// are in upright.events and inverted.events.
std::size_t piece_samples(const recording_scan& scan);

// Hears the next count samples of the recording (one channel, full scale 1),
// a piece at a time. Every program that ends in them, loaded or failed, is
// appended to scan.programs, and to the programs of each volume that the
// machine hears it at.
void hear_samples(recording_scan& scan, const float* samples, std::size_t count);

// Hears the end of the recording: a program that was still loading fails
// and is appended to scan.programs (or a volume's programs).
void hear_end(recording_scan& scan);

// Turns the machine's ears on in a scan that the detector alone has heard
// so far (made with peak 0: a recording heard as it comes), as a user sets
// the volume once, by what was heard so far, and then leaves it: from here
// on the ears hear at the volume that peak sets. They start with the last
// count samples handed to hear_samples (kept by the caller, at the
// recording's rate), which they hear at once; the detector has heard them
// already, and what came before them only the detector hears.
void start_machine_ears(recording_scan& scan, float peak, const float* kept, std::size_t count);

// Whether the inverted hearing (the machine's at any volume, once the peak
// is known; else the detector's) is still inside a program that began by
// last seconds, which may yet load.
bool inverted_load_pending(const recording_scan& scan, double last);

// Every program that loads upside down, once each, in the order they start:
// the machine's at any volume, once the peak is known; else the detector's.
std::vector<inverted_load> inverted_loads_of(const recording_scan& scan);

// The inverted load that overlaps seconds first to last, or null: the
// machine's at any volume, once the peak is known; else the detector's.
const inverted_load* inverted_load_within(const recording_scan& scan, double first, double last);
