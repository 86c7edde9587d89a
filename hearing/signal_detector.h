// Signal or no signal, sample by sample: the one bit that the ZX81's EAR
// input gives, decided with a threshold that follows the recording's level,
// for the recording as it is (upright) and turned upside down (inverted).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The detector's settings (derived from the sample rate) and running state.
struct signal_detector {
    float dc_step = 0.0f;             // share of each sample in the running mean (DC)
    float attack_step = 0.0f;         // share of a louder sample taken into the envelope
    float envelope_keep = 0.0f;       // share of the envelope kept per sample when it falls
    float noise_step = 0.0f;          // share of each quiet sample in the noise level
    std::uint64_t quiet_hold = 0;     // samples with nothing loud before a sample counts as quiet
    std::uint64_t lookahead = 0;      // samples that the envelope sees ahead of the decision
    std::uint64_t gap_samples = 0;    // samples of a silent gap between bits, at the least
    std::uint64_t no_gap_samples = 0; // samples without a gap after which it is noise
    std::vector<float> pending;       // the last samples (DC removed), a ring of a power of two
    std::uint64_t heard = 0;          // samples seen so far
    bool started = false;             // the first sample has been seen
    float dc = 0.0f;                  // the running mean: the DC offset
    float envelope = 0.0f;            // the peak level of either polarity, falling slowly
    float noise = 1.0f;               // the mean level of the quiet stretches (full scale until learnt)
    std::uint64_t quiet_seen = 0;     // quiet samples learnt from, while fewer than a noise time constant
    std::uint64_t last_loud = 0;      // the newest sample above the threshold, of either polarity
    std::uint64_t dim_run = 0;        // samples in a row that barely move
    float last_x = 0.0f;              // the sample before, as heard
    std::uint64_t last_gap = 0;       // the newest sample that ends a silent gap
    bool upright = false;             // the decision for the last sample, as recorded
    bool inverted = false;            // and for the recording turned upside down
};

// Where the decisions change in one block of samples.
struct signal_changes {
    std::uint64_t* upright = nullptr;  // positions where the upright decision changes
    std::size_t upright_count = 0;     // how many
    std::uint64_t* inverted = nullptr; // the same for the inverted decision
    std::size_t inverted_count = 0;
};

// A sample as the machine's input would take it: what is not a number is
// silence, and nothing goes beyond full scale, as on a sound card's output.
inline float playable_sample(float x)
{
    if (std::isnan(x))
        return 0.0f;
    return std::clamp(x, -1.0f, 1.0f);
}

// A detector for a recording of sample_rate samples per second, at no signal.
// The quietest peak (full scale 1) whose pulses the detector decides by
// their own level: below it the floor under which nothing counts as signal
// sets the threshold instead, and the pulses' edges are lost first. The
// page's level meter calls a quieter input too quiet.
float quietest_clear_signal();

signal_detector make_signal_detector(std::int64_t sample_rate);

// Takes the next count samples of the recording and decides each sample up
// to detector.lookahead samples before the last one taken: every sample
// decided so far is final. Writes to changes the position in the recording
// of every sample whose decision differs from the one before it, for each
// polarity; both arrays have room for count entries. Samples that are not
// numbers count as silence and levels beyond full scale as full scale.
void detect_signal(signal_detector& detector, const float* samples, std::size_t count, signal_changes& changes);

// At the end of the recording: decides the samples still undecided, with
// the threshold as it stands, and writes where the decisions change (room
// for detector.lookahead entries in each array). Nothing more can be taken.
void finish_signal(signal_detector& detector, signal_changes& changes);

// The number of samples of the recording decided so far.
std::uint64_t decided_samples(const signal_detector& detector);
