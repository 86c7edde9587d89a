// Band-limited interpolation by a whole factor: each output sample is the
// sum of the 64 input samples around it, weighted by a sinc cut off at the
// input's Nyquist frequency and tapered by a Blackman window, as a sound
// card's reconstruction filter would shape the line. So many are needed for
// the filter to pass nine tenths of the band flat: zx81save's pulses at
// 3.4 kHz lie at 0.85 of it in a recording at 8000 Hz. The weights of each of
// the factor positions between two input samples are worked out once.
#include "hearing/sample_interpolation.h"

#include <algorithm>
#include <cmath>

#include "hearing/signal_detector.h"

namespace {

constexpr int TAPS = 2 * INTERPOLATION_REACH;
constexpr double PI = 3.14159265358979323846;

// The weight of an input sample at distance t (in input samples) from the
// output sample.
double weight(double t)
{
    if (std::fabs(t) >= INTERPOLATION_REACH)
        return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin(PI * t) / (PI * t);
    const double x = (t + INTERPOLATION_REACH) / (2.0 * INTERPOLATION_REACH);
    const double blackman = 0.42 - 0.5 * std::cos(2.0 * PI * x) + 0.08 * std::cos(4.0 * PI * x);
    return sinc * blackman;
}

// Takes one input sample and appends the factor output samples that sit
// INTERPOLATION_REACH - 1 input samples back, from there towards the next.
void take_sample(sample_interpolation& interpolation, float x, std::vector<float>& out)
{
    float* history = interpolation.history.data();
    // Before the recording the line stood where its first sample is.
    if (interpolation.taken == 0)
        std::fill(history, history + TAPS, x);
    for (int i = 0; i + 1 < TAPS; ++i)
        history[i] = history[i + 1];
    history[TAPS - 1] = x;
    // The output of the first INTERPOLATION_REACH - 1 samples would lie
    // before the start of the recording.
    if (++interpolation.taken < INTERPOLATION_REACH)
        return;
    for (int phase = 0; phase < interpolation.factor; ++phase) {
        const float* w = interpolation.weights.data() + phase * TAPS;
        float sum = 0.0f;
        for (int i = 0; i < TAPS; ++i)
            sum += w[i] * history[i];
        out.push_back(sum);
    }
}

} // namespace

sample_interpolation make_sample_interpolation(std::int64_t sample_rate)
{
    sample_interpolation interpolation;
    while (sample_rate * interpolation.factor < INTERPOLATED_RATE)
        ++interpolation.factor;
    interpolation.history.assign(TAPS, 0.0f);
    // history[TAPS - 1] is the newest input sample; the output sample of
    // phase p lies INTERPOLATION_REACH - 1 - p / factor input samples
    // before it.
    for (int phase = 0; phase < interpolation.factor; ++phase) {
        const double at = TAPS - 1 - (INTERPOLATION_REACH - 1) + static_cast<double>(phase) / interpolation.factor;
        for (int i = 0; i < TAPS; ++i)
            interpolation.weights.push_back(static_cast<float>(weight(static_cast<double>(i) - at)));
    }
    return interpolation;
}

void interpolate_samples(sample_interpolation& interpolation, const float* samples, std::size_t count,
                         std::vector<float>& out)
{
    out.clear();
    out.reserve(count * static_cast<std::size_t>(interpolation.factor));
    for (std::size_t i = 0; i < count; ++i)
        take_sample(interpolation, playable_sample(samples[i]), out);
}

void finish_interpolation(sample_interpolation& interpolation, std::vector<float>& out)
{
    out.clear();
    const float last = interpolation.history[TAPS - 1];
    for (int i = 0; i < INTERPOLATION_REACH - 1; ++i)
        take_sample(interpolation, last, out);
}
