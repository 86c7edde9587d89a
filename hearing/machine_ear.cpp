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

// The coupled level of the next sample, as the player puts it out, from the
// coupling's state held in the caller's locals: the samples are floats too,
// and the compiler must otherwise assume that every store to the state may
// change them, and keep the state in memory.
inline float couple(float keep, float& y, float& last_x, float sample)
{
    const float x = playable_sample(sample);
    y = keep * (y + x - last_x);
    last_x = x;
    return y;
}

// The coupling before its first sample takes the line as it starts.
void start_coupling(ear_coupling& coupling, float first)
{
    if (!coupling.started) {
        coupling.last_x = playable_sample(first);
        coupling.started = true;
    }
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
    if (count == 0)
        return;
    start_coupling(meter.coupling, samples[0]);
    const float keep = meter.coupling.keep;
    float last_x = meter.coupling.last_x;
    float y = meter.coupling.y;
    float peak = meter.peak;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(couple(keep, y, last_x, samples[i])));
    meter.coupling.last_x = last_x;
    meter.coupling.y = y;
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

namespace {

// The coupled levels, lowest to highest, within which no line changes, the
// lines being as they are: a line that is on stays on down to its off level
// (upside down, up to minus it), one that is off stays off up to its on
// level (upside down, down to minus it). Most samples fall inside it, and
// two comparisons decide every line of every volume for them.
struct steady_band {
    float lowest = -HUGE_VALF;
    float highest = HUGE_VALF;
};

// The band of the lines as they are.
inline steady_band band_of(const machine_ear& ear)
{
    steady_band band;
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        if (ear.upright[v])
            band.lowest = std::max(band.lowest, ear.off[v]);
        else
            band.highest = std::min(band.highest, ear.on[v]);
    }
    // Upside down a line is on while -y >= off, that is y <= -off, and
    // stays off while -y <= on, that is y >= -on.
    for (int v = 0; v < EAR_INVERTED_VOLUMES; ++v) {
        if (ear.inverted[v])
            band.highest = std::min(band.highest, -ear.off[v]);
        else
            band.lowest = std::max(band.lowest, -ear.on[v]);
    }
    return band;
}

// Decides every line on coupled level y, the sample at position, writes
// where they change, and gives the band of the lines as they are then.
inline steady_band decide_lines(machine_ear& ear, float y, std::uint64_t position, ear_changes& changes)
{
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        const bool upright = ear.upright[v] ? y >= ear.off[v] : y > ear.on[v];
        if (upright != ear.upright[v]) {
            changes.upright[v][changes.upright_count[v]++] = position;
            ear.upright[v] = upright;
        }
    }
    for (int v = 0; v < EAR_INVERTED_VOLUMES; ++v) {
        const bool inverted = ear.inverted[v] ? -y >= ear.off[v] : -y > ear.on[v];
        if (inverted != ear.inverted[v]) {
            changes.inverted[v][changes.inverted_count[v]++] = position;
            ear.inverted[v] = inverted;
        }
    }
    return band_of(ear);
}

} // namespace

void hear_ear(machine_ear& ear, const float* samples, std::size_t count, ear_changes& changes)
{
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        changes.upright_count[v] = 0;
        changes.inverted_count[v] = 0;
    }
    if (count == 0)
        return;
    start_coupling(ear.coupling, samples[0]);
    const float keep = ear.coupling.keep;
    float last_x = ear.coupling.last_x;
    float y = ear.coupling.y;
    steady_band band = band_of(ear);
    for (std::size_t i = 0; i < count; ++i) {
        couple(keep, y, last_x, samples[i]);
        if (y >= band.lowest && y <= band.highest)
            continue;
        band = decide_lines(ear, y, ear.heard + i, changes);
    }
    ear.heard += count;
    ear.coupling.last_x = last_x;
    ear.coupling.y = y;
}
