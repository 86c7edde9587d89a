// Tests of hearing a recording from blocks of samples: the programs that
// come out do not depend on how the samples are cut into blocks (a file is
// read in large blocks, a microphone gives small ones), samples that are no
// numbers are silence, a one-sided signal upside down is told apart, a
// burst of loud noise does not leave the machine deaf, and the volumes that
// share one hearing while their lines change alike hear what each hears
// alone.
#include "hearing/recording_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t RATE = 22050;

// A program of length bytes whose E_LINE says so.
std::vector<std::uint8_t> small_program(std::uint32_t length = 20)
{
    std::vector<std::uint8_t> data(length, 0x76);
    const std::uint32_t e_line = PROGRAM_START + length;
    data[E_LINE_LOW_OFFSET] = static_cast<std::uint8_t>(e_line);
    data[E_LINE_HIGH_OFFSET] = static_cast<std::uint8_t>(e_line >> 8);
    data[0] = 0x00;
    data[5] = 0xA5;
    return data;
}

// The machine's own signal, one-sided: a tenth of a second of silence, then
// the name AB and the bytes as pulses of 151 us on and 149 us off (nine for
// a 1, four for a 0) with 1.5 ms of quiet after each bit, at level.
std::vector<float> machine_signal(const std::vector<std::uint8_t>& data, float level)
{
    std::vector<std::uint8_t> bytes = {0x26, 0x27 | 0x80};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::vector<float> samples(static_cast<std::size_t>(RATE / 10), 0.0f);
    double t = 0.0;
    auto hold = [&](double seconds, float value) {
        t += seconds;
        while (static_cast<double>(samples.size()) < t * RATE + RATE / 10.0)
            samples.push_back(value);
    };
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const int pulses = (byte >> bit) & 1 ? 9 : 4;
            for (int p = 0; p < pulses; ++p) {
                hold(151e-6, level);
                if (p + 1 < pulses)
                    hold(149e-6, 0.0f);
            }
            hold(1.5e-3, 0.0f);
        }
    }
    hold(0.1, 0.0f);
    return samples;
}

struct heard {
    std::vector<tape_program> programs;
    std::vector<inverted_load> inverted;
};

// Hears the samples in blocks of block samples.
heard hear(const std::vector<float>& samples, std::size_t block)
{
    recording_scan scan = make_recording_scan(RATE, {});
    heard result;
    for (std::size_t i = 0; i < samples.size(); i += block) {
        hear_samples(scan, samples.data() + i, std::min(block, samples.size() - i));
        result.programs.insert(result.programs.end(), scan.programs.begin(), scan.programs.end());
        scan.programs.clear();
    }
    hear_end(scan);
    result.programs.insert(result.programs.end(), scan.programs.begin(), scan.programs.end());
    result.inverted = scan.inverted_loads;
    return result;
}

TEST(recording_scan, the_programs_do_not_depend_on_the_blocks)
{
    const std::vector<std::uint8_t> data = small_program();
    const std::vector<float> samples = machine_signal(data, 0.5f);
    const heard whole = hear(samples, samples.size());
    ASSERT_EQ(whole.programs.size(), 1u);
    EXPECT_EQ(whole.programs[0].outcome, program_outcome::loaded);
    EXPECT_EQ(whole.programs[0].data, data);
    // A sample at a time, a prime, a microphone's block, past the look-ahead.
    for (const std::size_t block : {1u, 7u, 128u, 4096u}) {
        SCOPED_TRACE(block);
        const heard pieces = hear(samples, block);
        ASSERT_EQ(pieces.programs.size(), 1u);
        EXPECT_EQ(pieces.programs[0].data, data);
        EXPECT_EQ(pieces.programs[0].start_seconds, whole.programs[0].start_seconds);
        EXPECT_EQ(pieces.programs[0].end_seconds, whole.programs[0].end_seconds);
        // A stretch of signal cut by the end of a block is one pulse.
        EXPECT_EQ(pieces.programs[0].figures.pulse_intervals, whole.programs[0].figures.pulse_intervals);
        EXPECT_EQ(pieces.programs[0].figures.pulse_seconds, whole.programs[0].figures.pulse_seconds);
    }
}

TEST(recording_scan, samples_that_are_no_numbers_are_silence)
{
    const std::vector<std::uint8_t> data = small_program();
    std::vector<float> samples = machine_signal(data, 0.5f);
    samples[100] = std::numeric_limits<float>::quiet_NaN();
    samples[200] = std::numeric_limits<float>::infinity();
    samples[300] = -std::numeric_limits<float>::infinity();
    samples[400] = 1e30f;
    const heard result = hear(samples, 1000);
    ASSERT_EQ(result.programs.size(), 1u);
    EXPECT_EQ(result.programs[0].data, data);
}

TEST(recording_scan, a_one_sided_signal_upside_down_loads_only_inverted)
{
    const std::vector<std::uint8_t> data = small_program();
    const heard upright = hear(machine_signal(data, 0.5f), 4096);
    ASSERT_EQ(upright.programs.size(), 1u);
    EXPECT_EQ(upright.programs[0].outcome, program_outcome::loaded);

    const heard upside_down = hear(machine_signal(data, -0.5f), 4096);
    EXPECT_TRUE(upside_down.programs.empty());
    ASSERT_EQ(upside_down.inverted.size(), 1u);
    EXPECT_EQ(upside_down.inverted[0].length, data.size());
    EXPECT_EQ(upside_down.inverted[0].name, (std::vector<std::uint8_t>{0x26, 0xA7}));
}

// The bits the machine hears from start_seconds on, the samples heard in
// blocks as from a file.
std::size_t bits_heard_after(const std::vector<float>& samples, double start_seconds)
{
    recording_scan scan = make_recording_scan(RATE, {});
    std::size_t bits = 0;
    auto count = [&] {
        for (const machine_event& event : scan.upright.events)
            bits += event.kind == machine_event_kind::bit && event.start_seconds >= start_seconds;
    };
    for (std::size_t i = 0; i < samples.size(); i += 4096) {
        hear_samples(scan, samples.data() + i, std::min<std::size_t>(4096, samples.size() - i));
        count();
    }
    hear_end(scan);
    count();
    return bits;
}

TEST(recording_scan, the_machine_hears_the_bits_after_a_burst_of_loud_noise)
{
    // About 0.6 s of bits with 20 ms of white noise at 0.9 peak over their
    // middle, heard as the ZX81's own signal at 0.5.
    const std::vector<float> clean = machine_signal(small_program(60), 0.5f);
    std::vector<float> noisy = clean;
    const std::size_t burst = noisy.size() / 2;
    const std::size_t burst_end = burst + RATE / 50;
    std::mt19937 random(81);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    for (std::size_t i = burst; i < burst_end; ++i)
        noisy[i] = noise(random);
    // The bits from 10 ms after the burst: a bit or two may yet be lost to
    // the threshold settling, not the hundred that follow.
    const double after = static_cast<double>(burst_end) / RATE + 0.010;
    const std::size_t sent = bits_heard_after(clean, after);
    ASSERT_GT(sent, 100u);
    const std::size_t heard = bits_heard_after(noisy, after);
    EXPECT_GE(heard + 3, sent);
    EXPECT_LE(heard, sent);
}

// The machine's hearing at every volume, the samples heard in blocks of
// 65536 as from a file (several pieces each) after a first piece alone,
// with the peak measured first; alone: every volume runs its own machine
// from the start.
struct volume_hearing {
    std::vector<tape_program> programs[EAR_VOLUMES];
    tape_decoder decoders[EAR_VOLUMES];
    bool followed[EAR_VOLUMES] = {}; // still shared after the first piece
    bool follows[EAR_VOLUMES] = {};  // and at the end
};

constexpr std::size_t BLOCK = 65536;

volume_hearing hear_volumes(const std::vector<float>& samples, bool alone)
{
    peak_scan first = make_peak_scan(RATE);
    measure_samples(first, samples.data(), samples.size());
    recording_scan scan = make_recording_scan(RATE, {}, measured_peak(first));
    if (alone)
        std::fill(std::begin(scan.follows_first), std::end(scan.follows_first), false);
    volume_hearing result;
    hear_samples(scan, samples.data(), HEARD_PIECE);
    std::copy(std::begin(scan.follows_first), std::end(scan.follows_first), result.followed);
    for (std::size_t i = HEARD_PIECE; i < samples.size(); i += BLOCK)
        hear_samples(scan, samples.data() + i, std::min(BLOCK, samples.size() - i));
    hear_end(scan);
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        result.programs[v] = scan.volumes[v].programs;
        result.decoders[v] = scan.volumes[v].decoder;
        result.follows[v] = scan.follows_first[v];
    }
    return result;
}

TEST(recording_scan, volumes_that_share_a_hearing_hear_what_each_hears_alone)
{
    // Two programs: the first with sharp edges, which cross every volume's
    // levels on the same sample; the second through a low-pass filter, whose
    // slow edges cross them on different samples, so that the volumes part
    // from the first there, inside a block whose pieces before brought the
    // first program to its end.
    std::vector<float> samples = machine_signal(small_program(40), 0.5f);
    ASSERT_GT(samples.size(), 2 * HEARD_PIECE);
    ASSERT_LT(samples.size(), BLOCK);
    std::vector<float> smooth = machine_signal(small_program(30), 0.5f);
    float low = 0.0f;
    for (float& x : smooth) {
        low += 0.3f * (x - low);
        x = low;
    }
    samples.insert(samples.end(), smooth.begin(), smooth.end());

    const volume_hearing shared = hear_volumes(samples, false);
    const volume_hearing alone = hear_volumes(samples, true);
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        SCOPED_TRACE(EAR_VOLUME_DB[v]);
        // The volumes the test is about: sharing through the sharp program,
        // and parted at the end.
        if (v >= EAR_INVERTED_VOLUMES) {
            EXPECT_TRUE(shared.followed[v]);
            EXPECT_FALSE(shared.follows[v]);
        }
        ASSERT_EQ(alone.programs[v].size(), 2u);
        ASSERT_EQ(shared.programs[v].size(), alone.programs[v].size());
        for (std::size_t p = 0; p < alone.programs[v].size(); ++p) {
            const tape_program& a = shared.programs[v][p];
            const tape_program& b = alone.programs[v][p];
            EXPECT_EQ(a.outcome, b.outcome);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.data, b.data);
            EXPECT_EQ(a.margins, b.margins);
            EXPECT_EQ(a.odd_bytes, b.odd_bytes);
            EXPECT_EQ(a.start_seconds, b.start_seconds);
            EXPECT_EQ(a.end_seconds, b.end_seconds);
            EXPECT_EQ(a.figures.pulse_seconds, b.figures.pulse_seconds);
            EXPECT_EQ(a.figures.zero.seconds, b.figures.zero.seconds);
            EXPECT_EQ(a.figures.one.seconds, b.figures.one.seconds);
        }
        EXPECT_EQ(shared.decoders[v].phase, alone.decoders[v].phase);
        EXPECT_EQ(shared.decoders[v].last_sound, alone.decoders[v].last_sound);
    }
}

} // namespace
