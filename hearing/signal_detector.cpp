// The signal detector. The ZX81's EAR input is a fixed threshold on the
// level of the line, behind a coupling capacitor: the machine sees signal
// only while the line rises above it, on the upward side. A recording may be
// quiet or loud, clipped, carry a DC offset, hiss, clicks, or the one-sided
// pulses of the machine's own SAVE after a cassette deck, so the threshold
// here follows the recording as the user's volume control would set it:
//  - a running mean over about 10 ms is the DC offset and is taken off, as
//    the coupling capacitor does;
//  - the envelope is the peak of the remaining level on either side, falling
//    slowly (over seconds), so that the threshold stays put through the
//    gaps between bits and across the pauses between programs, as a volume
//    setting does, and hiss 20 dB down that starts in such a pause stays
//    below it long enough to be learnt as noise. It rises within about
//    100 us, not at once: a pulse of the signal (150 us) lifts it, a click
//    of one sample does not deafen it;
//  - the threshold is a share of the envelope that the upward pulses of a
//    signal clear, upright or after the ringing of a deck's filters, while
//    the little that the downward pulses of an inverted one-sided signal
//    leave above the line stays below it, as on the machine;
//  - the noise level is the mean level of the quiet stretches (nothing loud
//    for a millisecond before and the look-ahead after); the threshold stays
//    well above it, so that hiss and the dither of an 8-bit recording never
//    read as signal. It is unknown at first (full scale): the first quiet
//    samples teach it at once, so a recording that starts 10 ms before its
//    first pulse is heard from that pulse on;
//  - the envelope looks 20 ms ahead of the decision, so that the first
//    pulse of a burst sets the threshold before anything in front of it can
//    read as signal: the faint ringing that a resampling filter puts before
//    a burst, and the hiss or dither of the last stretch of silence before
//    the name, where the machine needs its time-out;
//  - hiss that starts after clean silence would read as signal and so never
//    be quiet; but the machine's signal always has silent gaps (before each
//    bit, 250 us at the least) and hiss has none, so a stretch of 20 ms
//    without such a gap also counts as quiet and teaches the noise level.
//    A gap is a stretch where the level barely moves from sample to sample,
//    not one near the mean: the gaps of a one-sided signal lie well below
//    its mean, and after a deck's filter they drift back to it slowly.
//    Such a stretch may also be a loud burst of noise on a worn tape, so
//    what it teaches lifts the threshold no higher than the envelope does.
// The same threshold also decides the recording turned upside down, so that
// a recording whose pulses go the wrong way can be told apart from one that
// holds nothing.
#include "hearing/signal_detector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double DC_SECONDS = 0.010;         // time constant of the running mean
constexpr double ATTACK_SECONDS = 0.0001;    // time constant of the envelope's rise
constexpr double ENVELOPE_SECONDS = 5.0;     // time constant of the envelope's fall
constexpr double NOISE_SECONDS = 0.010;      // time constant of the noise level
constexpr double QUIET_HOLD_SECONDS = 0.001; // longer than the rests inside a burst (about 150 us)
constexpr double LOOKAHEAD_SECONDS = 0.020;  // longer than the machine's time-out (5.36 ms)
constexpr double GAP_SECONDS = 0.00025;      // the shortest silent gap between two bits
constexpr double NO_GAP_SECONDS = 0.020;     // longer than any burst: what has no gap is noise
// In a gap the level moves by less than this share of the envelope a sample.
constexpr float GAP_SHARE = 0.1f;

// Signal is above this share of the envelope. The pulses of zx81save's
// stream reach at least 0.57 of the peak even at 11025 Hz, and the machine's
// one-sided pulses after a deck's high-pass filter at least 0.5 of it; the
// downward pulses of an inverted one-sided signal after a first-order
// high-pass leave at most 0.45 of the peak above the line, and only late in
// a long burst.
constexpr float ON_SHARE = 0.22f;
// Signal needs this many times the noise's mean level: white noise peaks at
// twice its mean (uniform) or rarely more than five times it (Gaussian), and
// the dither of an 8-bit recording (a step up or down on one sample in four
// or so) at four times it.
constexpr float NOISE_MARGIN = 5.0f;
// The smallest level that can be signal (full scale is 1): silence of a
// quantised recording stays below it, a signal 30 dB down stays well above.
constexpr float LEVEL_FLOOR = 0.002f;
// The envelope and the noise level never fall below this (far under
// LEVEL_FLOOR), and the running mean carries this bias: a long stretch of
// exact silence would otherwise decay them into subnormal numbers, which
// are slow on most processors.
constexpr float SMALLEST_LEVEL = 1e-6f;
constexpr float DC_BIAS = 1e-20f;

float per_sample_share(double seconds, std::int64_t sample_rate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * static_cast<double>(sample_rate))));
}

std::uint64_t samples_in(double seconds, std::int64_t sample_rate)
{
    return static_cast<std::uint64_t>(std::ceil(seconds * static_cast<double>(sample_rate)));
}

} // namespace

float quietest_clear_signal()
{
    return LEVEL_FLOOR / ON_SHARE;
}

signal_detector make_signal_detector(std::int64_t sample_rate)
{
    signal_detector detector;
    detector.dc_step = per_sample_share(DC_SECONDS, sample_rate);
    detector.attack_step = per_sample_share(ATTACK_SECONDS, sample_rate);
    detector.envelope_keep = 1.0f - per_sample_share(ENVELOPE_SECONDS, sample_rate);
    detector.noise_step = per_sample_share(NOISE_SECONDS, sample_rate);
    detector.quiet_hold = samples_in(QUIET_HOLD_SECONDS, sample_rate);
    detector.lookahead = samples_in(LOOKAHEAD_SECONDS, sample_rate);
    detector.gap_samples =
        std::max<std::uint64_t>(2, static_cast<std::uint64_t>(GAP_SECONDS * static_cast<double>(sample_rate)));
    detector.no_gap_samples = samples_in(NO_GAP_SECONDS, sample_rate);
    std::size_t ring = 1;
    while (ring <= detector.lookahead)
        ring *= 2;
    detector.pending.assign(ring, 0.0f);
    return detector;
}

void detect_signal(signal_detector& detector, const float* samples, std::size_t count, signal_changes& changes)
{
    changes.upright_count = 0;
    changes.inverted_count = 0;
    if (count > 0 && !detector.started) {
        detector.dc = playable_sample(samples[0]);
        detector.started = true;
    }
    // Local copies keep the state in registers through the loop.
    float dc = detector.dc;
    float envelope = detector.envelope;
    float noise = detector.noise;
    std::uint64_t quiet_seen = detector.quiet_seen;
    std::uint64_t last_loud = detector.last_loud;
    bool upright = detector.upright;
    bool inverted = detector.inverted;
    const float dc_step = detector.dc_step;
    const float attack_step = detector.attack_step;
    const float envelope_keep = detector.envelope_keep;
    const float noise_step = detector.noise_step;
    // The noise level is the plain mean of the first quiet samples, then a
    // running mean over NOISE_SECONDS.
    const std::uint64_t noise_samples = static_cast<std::uint64_t>(1.0f / noise_step);
    const std::uint64_t quiet_hold = detector.quiet_hold;
    const std::uint64_t lookahead = detector.lookahead;
    float* pending = detector.pending.data();
    const std::uint64_t mask = detector.pending.size() - 1;
    std::uint64_t heard = detector.heard;
    std::uint64_t dim_run = detector.dim_run;
    float last_x = detector.last_x;
    std::uint64_t last_gap = detector.last_gap;
    const std::uint64_t gap_samples = detector.gap_samples;
    const std::uint64_t no_gap_samples = detector.no_gap_samples;

    for (std::size_t i = 0; i < count; ++i, ++heard) {
        const float x = playable_sample(samples[i]);
        dc += dc_step * (x - dc) + DC_BIAS;
        const float ahead = x - dc;
        const float level = std::fabs(ahead);
        pending[heard & mask] = ahead;
        envelope = level > envelope ? envelope + attack_step * (level - envelope)
                                    : std::max(envelope * envelope_keep, SMALLEST_LEVEL);
        float on = std::max(std::max(ON_SHARE * envelope, NOISE_MARGIN * noise), LEVEL_FLOOR);
        if (level > on)
            last_loud = heard;
        dim_run = std::fabs(x - last_x) < GAP_SHARE * envelope ? dim_run + 1 : 0;
        last_x = x;
        if (dim_run >= gap_samples)
            last_gap = heard;
        if (heard < lookahead)
            continue;
        const std::uint64_t decided = heard - lookahead;
        const float v = pending[decided & mask];
        // Quiet: nothing loud, of either polarity, from quiet_hold samples
        // before this one to the newest sample.
        const bool nothing_loud = heard - last_loud > lookahead + quiet_hold;
        if (nothing_loud || heard - last_gap > no_gap_samples) {
            const float step = quiet_seen < noise_samples ? 1.0f / static_cast<float>(++quiet_seen) : noise_step;
            noise = std::max(noise + step * (std::fabs(v) - noise), SMALLEST_LEVEL);
            // What has no gap but is loud may be a burst of noise on the
            // tape as well as hiss: it may lift the threshold no higher than
            // the envelope does, or the signal after it would be learnt as
            // noise in turn, and the machine, whose threshold stays put,
            // hears that signal.
            if (!nothing_loud)
                noise = std::min(noise, ON_SHARE * envelope / NOISE_MARGIN);
            on = std::max(std::max(ON_SHARE * envelope, NOISE_MARGIN * noise), LEVEL_FLOOR);
        }
        if ((v > on) != upright) {
            changes.upright[changes.upright_count++] = decided;
            upright = !upright;
        }
        if ((-v > on) != inverted) {
            changes.inverted[changes.inverted_count++] = decided;
            inverted = !inverted;
        }
    }
    detector.dc = dc;
    detector.envelope = envelope;
    detector.noise = noise;
    detector.quiet_seen = quiet_seen;
    detector.last_loud = last_loud;
    detector.upright = upright;
    detector.inverted = inverted;
    detector.heard = heard;
    detector.dim_run = dim_run;
    detector.last_x = last_x;
    detector.last_gap = last_gap;
}

void finish_signal(signal_detector& detector, signal_changes& changes)
{
    changes.upright_count = 0;
    changes.inverted_count = 0;
    const float on = std::max(std::max(ON_SHARE * detector.envelope, NOISE_MARGIN * detector.noise), LEVEL_FLOOR);
    const std::uint64_t mask = detector.pending.size() - 1;
    for (std::uint64_t decided = decided_samples(detector); decided < detector.heard; ++decided) {
        const float v = detector.pending[decided & mask];
        if ((v > on) != detector.upright) {
            changes.upright[changes.upright_count++] = decided;
            detector.upright = !detector.upright;
        }
        if ((-v > on) != detector.inverted) {
            changes.inverted[changes.inverted_count++] = decided;
            detector.inverted = !detector.inverted;
        }
    }
    detector.lookahead = 0;
}

std::uint64_t decided_samples(const signal_detector& detector)
{
    return detector.heard > detector.lookahead ? detector.heard - detector.lookahead : 0;
}
