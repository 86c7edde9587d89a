// Tests of the machine's verdict: the EAR input at the volumes a user tries
// (its threshold and hysteresis against the loudest peak), and the verdict
// of a load from what each volume and the detector heard: the volume a user
// reaches first gives the bytes, a sure witness that read a byte otherwise
// or a burst at the edge of a window puts it at risk, and a program the
// machine fails on that the detector heard whole is heard anyway.
#include "hearing/load_verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// Room for count changes of every volume and polarity.
struct change_room {
    std::vector<std::uint64_t> upright[EAR_VOLUMES];
    std::vector<std::uint64_t> inverted[EAR_VOLUMES];
    ear_changes changes;

    explicit change_room(std::size_t count)
    {
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            upright[v].resize(count);
            inverted[v].resize(count);
            changes.upright[v] = upright[v].data();
            changes.inverted[v] = inverted[v].data();
        }
    }
};

// The ear's line at one volume for a pulse of the given height, after a
// pulse at the peak has set the volume: on or not.
TEST(machine_ear, the_threshold_follows_the_volume_a_user_sets)
{
    // A level as a share of the peak: the machine's line goes on above 25%
    // of full scale with the peak at -1 dBFS, so at 0.281 of the peak; 6 dB
    // up at 0.140 (16 of 128), 2.5 up at 0.210 (24), 2.8 down at 0.386 (44).
    struct row {
        float share;
        bool on[EAR_VOLUMES];
    };
    const row rows[] = {
        {0.30f, {true, true, true, false}},   // above the level as set, below 2.8 dB down
        {0.25f, {false, true, true, false}},  // only the louder volumes hear it
        {0.15f, {false, true, false, false}}, // only 6 dB up
        {0.10f, {false, false, false, false}}, // nothing
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.share);
        machine_ear ear = make_machine_ear(22050, 1.0f);
        // A step is held by the coupling for a few samples, as a pulse is.
        const float samples[] = {0.0f, r.share, r.share};
        change_room room(3);
        hear_ear(ear, samples, 3, room.changes);
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            SCOPED_TRACE(EAR_VOLUME_DB[v]);
            EXPECT_EQ(ear.upright[v], r.on[v]);
            EXPECT_FALSE(ear.inverted[v]);
        }
    }
}

// Once on, the line stays on down to 12/128 of full scale (0.105 of the peak
// as set), and goes off below it.
TEST(machine_ear, the_line_holds_between_its_two_levels)
{
    machine_ear ear = make_machine_ear(1000000, 1.0f);
    const float samples[] = {0.0f, 0.3f, 0.15f, 0.11f, 0.09f, 0.3f};
    change_room room(6);
    hear_ear(ear, samples, 6, room.changes);
    ASSERT_EQ(room.changes.upright_count[0], 3u);
    EXPECT_EQ(room.upright[0][0], 1u); // on at 0.3
    EXPECT_EQ(room.upright[0][1], 4u); // held at 0.15 and 0.11, off at 0.09
    EXPECT_EQ(room.upright[0][2], 5u); // on again
}

// Every line, upright and upside down, against the rule itself applied to
// every sample: noise that wanders across all the levels at once, in blocks
// that cut it anywhere. hear_ear decides most samples by one band for all
// lines together; that must be exactly the rule.
TEST(machine_ear, every_line_changes_where_its_rule_says)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> step(-0.08f, 0.08f);
    std::vector<float> samples(20000);
    float x = 0.0f;
    for (float& sample : samples) {
        x = std::clamp(x + step(random), -0.6f, 0.6f);
        sample = x;
    }
    machine_ear ear = make_machine_ear(22050, 0.7f);
    std::vector<std::uint64_t> want_upright[EAR_VOLUMES];
    std::vector<std::uint64_t> want_inverted[EAR_VOLUMES];
    bool upright[EAR_VOLUMES] = {};
    bool inverted[EAR_VOLUMES] = {};
    float y = 0.0f;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        y = ear.coupling.keep * (y + samples[i] - (i == 0 ? samples[0] : samples[i - 1]));
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            if ((upright[v] ? y >= ear.off[v] : y > ear.on[v]) != upright[v]) {
                upright[v] = !upright[v];
                want_upright[v].push_back(i);
            }
            if (v < EAR_INVERTED_VOLUMES && (inverted[v] ? -y >= ear.off[v] : -y > ear.on[v]) != inverted[v]) {
                inverted[v] = !inverted[v];
                want_inverted[v].push_back(i);
            }
        }
    }
    std::vector<std::uint64_t> got_upright[EAR_VOLUMES];
    std::vector<std::uint64_t> got_inverted[EAR_VOLUMES];
    change_room room(1000);
    for (std::size_t first = 0; first < samples.size(); first += 1000) {
        hear_ear(ear, samples.data() + first, 1000, room.changes);
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            got_upright[v].insert(got_upright[v].end(), room.upright[v].begin(),
                                  room.upright[v].begin() + static_cast<std::ptrdiff_t>(room.changes.upright_count[v]));
            got_inverted[v].insert(got_inverted[v].end(), room.inverted[v].begin(),
                                   room.inverted[v].begin() +
                                       static_cast<std::ptrdiff_t>(room.changes.inverted_count[v]));
        }
    }
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        SCOPED_TRACE(EAR_VOLUME_DB[v]);
        // The noise crosses every level many times, upside down too.
        EXPECT_GT(want_upright[v].size(), 20u);
        EXPECT_EQ(got_upright[v], want_upright[v]);
        EXPECT_EQ(got_inverted[v], want_inverted[v]);
    }
    EXPECT_GT(want_inverted[0].size(), 20u);
}

// The check as the tests have it: a program holding 0xEE is broken.
bool sound_without_ee(const std::vector<std::uint8_t>& data)
{
    return std::find(data.begin(), data.end(), 0xEE) == data.end();
}

// A program as a hearing ended it: name AB, the data, its place and the
// margins of its bytes.
tape_program program(std::vector<std::uint8_t> data, program_outcome outcome = program_outcome::loaded,
                     std::uint8_t margin = SURE_MARGIN)
{
    tape_program p;
    p.name = {0x26, 0xA7};
    p.data = std::move(data);
    p.length = static_cast<std::uint32_t>(p.data.size());
    p.start_seconds = 1.0;
    p.end_seconds = 2.0;
    p.outcome = outcome;
    p.margins.assign(p.data.size(), margin);
    return p;
}

// A finished scan with the machine's ears on, holding what each volume and
// the detector heard.
recording_scan heard(const std::vector<std::vector<tape_program>>& volumes, std::vector<tape_program> detected)
{
    recording_scan scan = make_recording_scan(22050, {}, 1.0f);
    for (int v = 0; v < EAR_VOLUMES; ++v)
        scan.volumes[v].programs = volumes[static_cast<std::size_t>(v)];
    scan.programs = std::move(detected);
    scan.ended = true;
    return scan;
}

TEST(load_verdict, the_first_volume_that_loads_gives_the_bytes_and_witnesses_put_bytes_at_risk)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    tape_program failed = program({1, 2}, program_outcome::time_out);
    tape_program other = program({1, 9, 3, 8});
    other.margins = {SURE_MARGIN, SURE_MARGIN, SURE_MARGIN, 2};
    tape_program edge = program(bytes);
    edge.margins[2] = COIN_TOSS_POLLS - 1;
    tape_program dropout = program(bytes);
    dropout.odd_bytes = {2, 3};
    // A tone ran into the name at this volume: every bit shifted.
    tape_program shifted = program({0xEE, 4, 6, 8, 2});
    shifted.name = {0xA6};

    struct row {
        const char* why;
        std::vector<std::vector<tape_program>> volumes;
        std::vector<tape_program> detected;
        int volume;
        std::vector<std::uint32_t> at_risk;
    };
    const row rows[] = {
        {"every ear reads it alike", {{program(bytes)}, {program(bytes)}, {}, {}}, {program(bytes)}, 0, {}},
        // 0 dB fails: 6 dB up is what the user reaches next.
        {"the second volume loads", {{failed}, {program(bytes)}, {}, {}}, {}, 1, {}},
        // Bytes that do not hold together are no load, and the volume that
        // read them another way puts every byte in doubt.
        {"another volume reads a broken program", {{shifted}, {}, {}, {program(bytes)}}, {}, 3, {0, 1, 2, 3}},
        // A silence inside the data that no tape has there: a dropout that
        // the machine reads as a shorter bit, and every volume alike.
        {"a dropout beside two bytes", {{dropout}, {dropout}, {dropout}, {dropout}}, {}, 0, {2, 3}},
        // A sure witness at byte 1; the one at byte 3 is less sure than the
        // byte it disagrees with, and says nothing.
        {"a witness reads otherwise", {{program(bytes)}, {}, {other}, {}}, {}, 0, {1}},
        {"the detector reads otherwise", {{program(bytes)}, {}, {}, {}}, {other}, 0, {1}},
        // A witness that failed may have lost a bit and read the rest shifted.
        {"a failed witness says nothing", {{program(bytes)}, {program({1, 9}, program_outcome::time_out)}, {}, {}},
         {}, 0, {}},
        // A burst near the edge of its window that every volume reads alike
        // is read alike by the machine: only ears that differ put it at risk.
        {"a burst at the edge of its window", {{edge}, {edge}, {edge}, {edge}}, {}, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const load_verdict verdict = decide_load(heard(r.volumes, r.detected), sound_without_ee);
        EXPECT_TRUE(verdict.found);
        EXPECT_EQ(verdict.volume, r.volume);
        EXPECT_EQ(verdict.program.data, bytes);
        EXPECT_EQ(verdict.at_risk, r.at_risk);
        EXPECT_FALSE(verdict.heard_anyway);
    }
}

TEST(load_verdict, bytes_that_do_not_hold_together_are_no_load_at_any_volume)
{
    const tape_program broken = program({1, 0xEE, 3, 4});
    load_verdict verdict = decide_load(heard({{broken}, {broken}, {}, {}}, {broken}), sound_without_ee);
    EXPECT_TRUE(verdict.found);
    EXPECT_EQ(verdict.volume, -1);
    EXPECT_EQ(verdict.program.outcome, program_outcome::broken);
    // The detector's broken bytes are not heard whole either.
    EXPECT_FALSE(verdict.heard_anyway);

    // The listing says the same of the stretch, and lists it once, whatever
    // name each volume read there.
    tape_program other_name = program({1, 0xEE, 3, 4});
    other_name.name = {0xA6};
    const std::vector<listed_program> listed =
        list_verdicts(heard({{broken}, {other_name}, {}, {}}, {broken}), sound_without_ee);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0].loads);
    EXPECT_EQ(listed[0].failure.outcome, program_outcome::broken);
}

TEST(load_verdict, a_program_the_machine_fails_on_is_heard_anyway_when_the_detector_heard_it_whole)
{
    const tape_program failed = program({1, 2}, program_outcome::time_out);
    load_verdict verdict =
        decide_load(heard({{failed}, {failed}, {}, {}}, {program({1, 2, 3, 4})}), sound_without_ee);
    EXPECT_TRUE(verdict.found);
    EXPECT_EQ(verdict.volume, -1);
    EXPECT_EQ(verdict.program.outcome, program_outcome::time_out);
    EXPECT_TRUE(verdict.heard_anyway);
    EXPECT_EQ(verdict.heard.data, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // The machine met nothing at any volume.
    verdict = decide_load(heard({{}, {}, {}, {}}, {program({1, 2, 3, 4})}), sound_without_ee);
    EXPECT_FALSE(verdict.found);
    EXPECT_TRUE(verdict.heard_anyway);

    // And the detector heard nothing whole either.
    verdict = decide_load(heard({{}, {}, {}, {}}, {failed}), sound_without_ee);
    EXPECT_FALSE(verdict.found);
    EXPECT_FALSE(verdict.heard_anyway);
}

// A program as the listing sees it: its outcome, its place and the silence
// before its name.
tape_program placed(program_outcome outcome, double start, double end, double silence)
{
    tape_program p = program({1, 2, 3, 4}, outcome);
    p.start_seconds = start;
    p.end_seconds = end;
    p.silence_before = silence;
    return p;
}

TEST(list_verdicts, what_follows_a_failure_without_a_lead_in_is_the_rest_of_the_failed_program)
{
    const program_outcome loaded = program_outcome::loaded;
    const program_outcome time_out = program_outcome::time_out;
    struct row {
        const char* why;
        std::vector<tape_program> detected; // in the order they start
        std::vector<std::size_t> rests;     // per listed program, the pieces of its rest
    };
    const row rows[] = {
        // The next burst after the time-out is read as a name.
        {"right after the failure", {placed(time_out, 1.0, 2.5, 1.0), placed(time_out, 2.52, 3.2, 0.02)}, {1}},
        // Each piece fails in turn, and the one after it is more of the rest.
        {"a chain of pieces",
         {placed(time_out, 1.0, 2.5, 1.0), placed(time_out, 2.52, 3.2, 0.02), placed(loaded, 3.3, 3.4, 0.1)},
         {2}},
        // Bytes dropped until the next time-out, a dropout further on, came
        // between: still no lead-in.
        {"after bytes that made no program",
         {placed(time_out, 1.0, 2.5, 1.0), placed(time_out, 2.52, 3.2, 0.02), placed(time_out, 4.7, 5.2, 0.03)},
         {2}},
        // A lead-in of silence: a program of its own, even after a failure.
        {"after a lead-in", {placed(time_out, 1.0, 2.5, 1.0), placed(loaded, 3.0, 5.0, 0.5)}, {0, 0}},
        // Only a failure leaves bytes to be read as a name.
        {"after a program that loads", {placed(loaded, 1.0, 2.5, 1.0), placed(loaded, 2.52, 3.2, 0.02)}, {0, 0}},
        // The listing goes on past the rest: the next program stands alone.
        {"a program after the rest",
         {placed(time_out, 1.0, 2.5, 1.0), placed(time_out, 2.52, 3.2, 0.02), placed(loaded, 5.0, 6.0, 1.8)},
         {1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // The machine is not listening: the detector's programs as they are.
        recording_scan scan = make_recording_scan(22050, {});
        scan.programs = r.detected;
        const std::vector<listed_program> listed = list_verdicts(scan, sound_without_ee);
        ASSERT_EQ(listed.size(), r.rests.size());
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(listed[i].rest.size(), r.rests[i]);
        EXPECT_EQ(listed[0].program.start_seconds, 1.0);
    }
}

} // namespace
