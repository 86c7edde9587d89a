// A recording at a low sample rate as a sound card plays it: between its
// samples the line is the band-limited wave through them, not a staircase.
// The ZX81 polls its input every 15 to 21 us, far more often than a sample
// of 8000 or 11025 Hz changes, so what it hears of zx81save's 3.4 kHz pulses
// at such a rate is the smooth wave that the card's reconstruction filter
// makes, whose peaks fall between the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Recordings below this rate are interpolated to at least this rate.
inline constexpr std::int64_t INTERPOLATED_RATE = 22050;

// Input samples on either side of an output sample that shape it.
inline constexpr int INTERPOLATION_REACH = 32;

struct sample_interpolation {
    int factor = 1;             // output samples per input sample
    std::vector<float> weights; // factor phases of 2 * INTERPOLATION_REACH weights each
    std::vector<float> history; // the last 2 * INTERPOLATION_REACH input samples, oldest first
    std::uint64_t taken = 0;    // input samples taken so far
};

// The interpolation for a recording of sample_rate samples per second: a
// factor of 1 (nothing to do) at INTERPOLATED_RATE and above.
sample_interpolation make_sample_interpolation(std::int64_t sample_rate);

// Interpolates count input samples into out (count * factor samples at
// most, resized to what is written). The output runs INTERPOLATION_REACH - 1
// input samples behind the input, and starts at the input's first sample.
void interpolate_samples(sample_interpolation& interpolation, const float* samples, std::size_t count,
                         std::vector<float>& out);

// At the end of the recording: the output of the last INTERPOLATION_REACH - 1
// input samples, as if the last sample went on.
void finish_interpolation(sample_interpolation& interpolation, std::vector<float>& out);
