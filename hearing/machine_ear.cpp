// The machine's EAR input. The coupling capacitor is the first-order
// high-pass y[n] = k (y[n-1] + x[n] - x[n-1]), k = RC / (RC + 1/rate), with
// RC = 1 / (2 pi 10 Hz): it takes the DC level off a one-sided signal and
// the slow drift off any, as the player's output does. The volume scales the
// coupled line by 0.891 / peak (the peak at -1 dBFS) and then by the user's
// turn of the knob; the levels of the machine's threshold are turned the
// other way instead, so that every volume compares the same coupled level.
// Clipping at full scale would change nothing: it only ever touches levels
// far above the threshold.
#include "hearing/machine_ear.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "hearing/signal_detector.h"

namespace {

constexpr double HIGH_PASS_HZ = 10.0;
constexpr double PEAK_LEVEL = 0.891; // -1 dBFS
// Full scale in the steps of the EAR levels below: 128 above the middle.
constexpr double FULL_SCALE_STEPS = 128.0;
constexpr double PI = 3.14159265358979323846;

ear_coupling make_coupling(std::int64_t sample_rate)
{
    const double rc = 1.0 / (2.0 * PI * HIGH_PASS_HZ);
    ear_coupling coupling;
    coupling.keep = static_cast<float>(rc / (rc + 1.0 / static_cast<double>(sample_rate)));
    return coupling;
}

// The coupled level of the next sample, as the player puts it out.
inline float couple(ear_coupling& coupling, float sample)
{
    const float x = playable_sample(sample);
    if (!coupling.started) {
        coupling.last_x = x;
        coupling.started = true;
    }
    coupling.y = coupling.keep * (coupling.y + x - coupling.last_x);
    coupling.last_x = x;
    return coupling.y;
}

} // namespace

ear_peak make_ear_peak(std::int64_t sample_rate)
{
    ear_peak meter;
    meter.coupling = make_coupling(sample_rate);
    return meter;
}

void measure_peak(ear_peak& meter, const float* samples, std::size_t count)
{
    float peak = meter.peak;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(couple(meter.coupling, samples[i])));
    meter.peak = peak;
}

machine_ear make_machine_ear(std::int64_t sample_rate, float peak)
{
    machine_ear ear;
    ear.coupling = make_coupling(sample_rate);
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        // The coupled level that the volume brings to the machine's levels.
        const double unit = static_cast<double>(peak) / (PEAK_LEVEL * FULL_SCALE_STEPS);
        ear.on[v] = peak > 0.0f ? static_cast<float>(EAR_ON_STEPS[v] * unit) : HUGE_VALF;
        ear.off[v] = peak > 0.0f ? static_cast<float>(EAR_OFF_STEPS[v] * unit) : HUGE_VALF;
    }
    ear.lowest_on = *std::min_element(std::begin(ear.on), std::end(ear.on));
    return ear;
}

void hear_ear(machine_ear& ear, const float* samples, std::size_t count, ear_changes& changes)
{
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        changes.upright_count[v] = 0;
        changes.inverted_count[v] = 0;
    }
    // Lines that are on, upright or upside down: while none is, a level
    // below every on level changes nothing, which is most of a recording.
    int on = 0;
    for (int v = 0; v < EAR_VOLUMES; ++v)
        on += ear.upright[v] + ear.inverted[v];
    for (std::size_t i = 0; i < count; ++i, ++ear.heard) {
        const float y = couple(ear.coupling, samples[i]);
        if (on == 0 && std::fabs(y) <= ear.lowest_on)
            continue;
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            const bool upright = ear.upright[v] ? y >= ear.off[v] : y > ear.on[v];
            if (upright != ear.upright[v]) {
                changes.upright[v][changes.upright_count[v]++] = ear.heard;
                ear.upright[v] = upright;
                on += upright ? 1 : -1;
            }
        }
        for (int v = 0; v < EAR_INVERTED_VOLUMES; ++v) {
            const bool inverted = ear.inverted[v] ? -y >= ear.off[v] : -y > ear.on[v];
            if (inverted != ear.inverted[v]) {
                changes.inverted[v][changes.inverted_count[v]++] = ear.heard;
                ear.inverted[v] = inverted;
                on += inverted ? 1 : -1;
            }
        }
    }
}
