// Tests of hearing a recording from blocks of samples: the programs that
// come out do not depend on how the samples are cut into blocks (a file is
// read in large blocks, a microphone gives small ones), samples that are no
// numbers are silence, a one-sided signal upside down is told apart, a
// burst of loud noise does not leave the machine deaf, and the volumes that
// share one hearing while their lines change alike hear what each hears
// alone. A recording heard as it comes: the machine's ears turned on part
// way hear what they would have heard from the start, and the stretches
// taken out as they settle list as the whole recording lists, while the
// scan keeps only what is still open.
#include "hearing/recording_scan.h"

#include "hearing/load_verdict.h"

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

// The loudest coupled level of the samples, as a first hearing finds it.
float peak_of(const std::vector<float>& samples, std::int64_t rate)
{
    peak_scan meter = make_peak_scan(rate);
    measure_samples(meter, samples.data(), samples.size());
    return measured_peak(meter);
}

// Every other sample: the signal at half the rate, which the hearing
// interpolates.
std::vector<float> halved(const std::vector<float>& samples)
{
    std::vector<float> half;
    for (std::size_t i = 0; i < samples.size(); i += 2)
        half.push_back(samples[i]);
    return half;
}

TEST(recording_scan, ears_turned_on_part_way_hear_as_from_the_start)
{
    // Two seconds of silence before the program; the ears start 2.3 s in,
    // with the last 1.5 s kept, as a stream's volume is set.
    std::vector<float> at_rate(static_cast<std::size_t>(2 * RATE), 0.0f);
    const std::vector<float> signal = machine_signal(small_program(40), 0.5f);
    at_rate.insert(at_rate.end(), signal.begin(), signal.end());
    struct row {
        const char* why;
        std::int64_t rate;
        std::vector<float> samples;
    };
    const row rows[] = {
        {"heard at the recording's rate", RATE, at_rate},
        // Interpolated: the kept samples must end where the detector's do.
        {"interpolated from half the rate", RATE / 2, halved(at_rate)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const float peak = peak_of(r.samples, r.rate);
        recording_scan whole = make_recording_scan(r.rate, {}, peak);
        hear_samples(whole, r.samples.data(), r.samples.size());
        hear_end(whole);

        recording_scan late = make_recording_scan(r.rate, {});
        const auto start = static_cast<std::size_t>(r.rate * 23 / 10);
        const auto kept = static_cast<std::size_t>(r.rate * 15 / 10);
        for (std::size_t i = 0; i < start; i += 1000)
            hear_samples(late, r.samples.data() + i, std::min<std::size_t>(1000, start - i));
        start_machine_ears(late, peak, r.samples.data() + start - kept, kept);
        hear_samples(late, r.samples.data() + start, r.samples.size() - start);
        hear_end(late);

        for (int v = 0; v < EAR_VOLUMES; ++v) {
            SCOPED_TRACE(EAR_VOLUME_DB[v]);
            const std::vector<tape_program>& from_start = whole.volumes[v].programs;
            const std::vector<tape_program>& part_way = late.volumes[v].programs;
            ASSERT_EQ(part_way.size(), from_start.size());
            for (std::size_t p = 0; p < from_start.size(); ++p) {
                EXPECT_EQ(part_way[p].data, from_start[p].data);
                // The machine's polls through the silence before fall
                // otherwise: a poll or two apart.
                EXPECT_NEAR(part_way[p].start_seconds, from_start[p].start_seconds, 1e-4);
                EXPECT_NEAR(part_way[p].end_seconds, from_start[p].end_seconds, 1e-4);
            }
        }
        ASSERT_EQ(whole.volumes[0].programs.size(), 1u);
        EXPECT_EQ(whole.volumes[0].programs[0].outcome, program_outcome::loaded);
    }
}

bool any_program(const std::vector<std::uint8_t>&)
{
    return true;
}

// A program that the machine reads as name AB and data 0x76... of length
// bytes, the byte at 5 set to mark.
std::vector<std::uint8_t> marked_program(std::uint32_t length, std::uint8_t mark)
{
    std::vector<std::uint8_t> data = small_program(length);
    data[5] = mark;
    return data;
}

TEST(take_settled_stretches, taken_as_heard_they_list_as_the_whole_and_little_is_kept)
{
    // Eight programs a second apart; the third breaks off inside its data
    // (20 ms of silence), and what follows it at once is its rest.
    std::vector<float> samples;
    for (int p = 0; p < 8; ++p) {
        std::vector<float> program = machine_signal(marked_program(30 + 4 * static_cast<std::uint32_t>(p),
                                                                   static_cast<std::uint8_t>(p)),
                                                    0.5f);
        if (p == 2)
            std::fill(program.begin() + static_cast<std::ptrdiff_t>(program.size() / 2),
                      program.begin() + static_cast<std::ptrdiff_t>(program.size() / 2 + RATE / 50), 0.0f);
        samples.insert(samples.end(), program.begin(), program.end());
        samples.insert(samples.end(), static_cast<std::size_t>(RATE), 0.0f);
    }
    const float peak = peak_of(samples, RATE);
    recording_scan whole = make_recording_scan(RATE, {}, peak);
    hear_samples(whole, samples.data(), samples.size());
    hear_end(whole);
    const std::vector<listed_program> listing = list_verdicts(whole, any_program);

    recording_scan scan = make_recording_scan(RATE, {}, peak);
    std::vector<listed_program> entries;
    bool machine_heard = false;
    std::size_t most_kept = 0;
    auto take = [&] {
        settled_stretches settled = take_settled_stretches(scan, any_program);
        machine_heard = machine_heard || settled.machine_heard;
        for (listed_program& entry : settled.entries)
            entries.push_back(std::move(entry));
        most_kept = std::max(most_kept, scan.programs.size());
        for (const machine_volume& volume : scan.volumes)
            most_kept = std::max(most_kept, volume.programs.size());
    };
    for (std::size_t i = 0; i < samples.size(); i += 1102) {
        hear_samples(scan, samples.data() + i, std::min<std::size_t>(1102, samples.size() - i));
        take();
    }
    hear_end(scan);
    take();
    std::vector<listed_program> taken;
    for (listed_program& entry : entries) {
        if (!(machine_heard && entry.detector_only && entry.program.outcome != program_outcome::loaded))
            add_listed(taken, std::move(entry));
    }

    // Each program is dropped as soon as it is settled: a failed one and
    // its rest, or a witness still to end, at the most.
    EXPECT_LE(most_kept, 2u);
    // The rest of the third is no program of its own.
    ASSERT_EQ(listing.size(), 8u);
    EXPECT_FALSE(listing[2].loads);
    EXPECT_FALSE(listing[2].rest.empty());
    ASSERT_EQ(taken.size(), listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].program.data, listing[i].program.data);
        EXPECT_EQ(taken[i].program.start_seconds, listing[i].program.start_seconds);
        EXPECT_EQ(taken[i].loads, listing[i].loads);
        EXPECT_EQ(taken[i].volume, listing[i].volume);
        EXPECT_EQ(taken[i].at_risk, listing[i].at_risk);
        EXPECT_EQ(taken[i].rest.size(), listing[i].rest.size());
    }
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
