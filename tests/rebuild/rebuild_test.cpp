// Tests of rebuilding a program from several takes: how sure a bit is by its
// polls, lining up runs after bits went missing, which takes vote, the vote
// on each bit, the file's structure settling what the vote leaves open, and
// what the report says of the takes and the bytes.
// The takes are made by hand from examples/hello.p: each bit of the name and
// the file with a start time, 2.5 ms for a 0 and 4.0 ms for a 1.
#include "rebuild/bit_vote.h"
#include "rebuild/recovery_report.h"
#include "rebuild/take_alignment.h"
#include "rebuild/take_grouping.h"
#include "rebuild/take_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// "HELLO" in the ZX81's codes, bit 7 on the last.
const std::vector<std::uint8_t> NAME = {0x2D, 0x2A, 0x31, 0x31, 0x34 | 0x80};
constexpr std::size_t NAME_BITS = 5 * 8;
constexpr double ZERO_SECONDS = 0.0025;
constexpr double ONE_SECONDS = 0.0040;

// Offsets in hello.p: line 10 (PRINT "HELLO, WORLD") and line 20 (GOTO 10).
constexpr std::size_t LINE_10 = 0x74;
constexpr std::size_t LINE_10_H = 0x7A;       // the H of the string
constexpr std::size_t LINE_10_NEWLINE = 0x87; // the line's closing NEWLINE
constexpr std::size_t LINE_20_LENGTH = 0x8A;  // the low byte of line 20's length
constexpr std::size_t LINE_20_NEWLINE = 0x95; // line 20's closing NEWLINE
constexpr std::size_t DISPLAY_FILE = 0x96;    // the first byte of the display file
constexpr std::size_t END_MARKER = 0xAF;      // the variables' end marker

std::vector<std::uint8_t> hello_file()
{
    std::ifstream in(SOURCE_DIR "/examples/hello.p", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bit position of bit (0 the highest) of the byte at offset of the file.
std::size_t bit_at(std::size_t offset, std::size_t bit = 0)
{
    return NAME_BITS + offset * 8 + bit;
}

// A whole take of the file, every bit sure, its times scaled by slowness.
take_reading make_take(const std::vector<std::uint8_t>& file, double slowness = 1.0)
{
    take_reading take;
    take.found = true;
    take.program.name = NAME;
    take.program.data = file;
    take.zero_seconds = ZERO_SECONDS * slowness;
    take.one_seconds = ONE_SECONDS * slowness;
    std::vector<std::uint8_t> bytes = NAME;
    bytes.insert(bytes.end(), file.begin(), file.end());
    double t = 0.1;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t value = static_cast<std::uint8_t>(byte >> bit & 1);
            take.bits.push_back({value, 1.0f, t});
            t += value ? take.one_seconds : take.zero_seconds;
        }
    }
    take.runs.push_back({0, take.bits.size()});
    return take;
}

// Takes out count bits from bit position first (inside one run): the run
// is cut in two there, as silence cuts it.
void lose_bits(take_reading& take, std::size_t first, std::size_t count)
{
    take.bits.erase(take.bits.begin() + static_cast<std::ptrdiff_t>(first),
                    take.bits.begin() + static_cast<std::ptrdiff_t>(first + count));
    std::vector<take_run> runs;
    for (const take_run& run : take.runs) {
        if (run.first >= first + count) {
            runs.push_back({run.first - count, run.count});
        } else if (run.first < first && first < run.first + run.count) {
            runs.push_back({run.first, first - run.first, run.after_silence});
            runs.push_back({first, run.count - count - (first - run.first), true});
        } else {
            runs.push_back(run);
        }
    }
    take.runs = runs;
}

// Moves every bit of the take from index first on by seconds.
void delay_bits(take_reading& take, std::size_t first, double seconds)
{
    for (std::size_t i = first; i < take.bits.size(); ++i)
        take.bits[i].start_seconds += seconds;
}

program_recovery recover(const std::vector<take_reading>& takes)
{
    return recover_program(takes, align_takes(takes));
}

// hello.p with one more byte of variables: E_LINE one higher, another 0x80.
std::vector<std::uint8_t> longer_file()
{
    std::vector<std::uint8_t> file = hello_file();
    file.push_back(0x80);
    ++file[11];
    return file;
}

// hello.p with the 12 letters of its string changed, 4 bits each.
std::vector<std::uint8_t> other_text_file()
{
    std::vector<std::uint8_t> file = hello_file();
    for (std::size_t offset = LINE_10_H; offset < LINE_10_H + 12; ++offset)
        file[offset] ^= 0x0F;
    return file;
}

TEST(bit_confidence, is_zero_outside_the_windows_small_at_their_edges_and_full_well_inside)
{
    struct {
        std::uint64_t polls;
        float low;
        float high;
    } const cases[] = {
        {0, 0.0f, 0.0f},        {62, 0.0f, 0.0f},       // too short to be a bit
        {277, 0.0f, 0.0f},      {600, 0.0f, 0.0f},      // too long: the count wraps
        {63, 0.01f, 0.1f},      {148, 0.01f, 0.1f},     // the edges of the 0 window
        {149, 0.01f, 0.1f},     {276, 0.01f, 0.1f},     // and of the 1 window
        {63 + 10, 0.4f, 0.7f},  {276 - 10, 0.4f, 0.7f}, // half way to sure
        {63 + 19, 1.0f, 1.0f},  {148 - 19, 1.0f, 1.0f}, // sure from 20 polls inside
        {149 + 19, 1.0f, 1.0f}, {276 - 19, 1.0f, 1.0f}, // and inside the 1 window
        {105, 1.0f, 1.0f},      {212, 1.0f, 1.0f},      // the middles
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.polls);
        const float confidence = bit_confidence(c.polls);
        EXPECT_GE(confidence, c.low);
        EXPECT_LE(confidence, c.high);
    }
    // A bit at an edge is not sure enough to count in the vote.
    EXPECT_LT(bit_confidence(ZERO_POLLS_LOW), SURE_BIT);
    EXPECT_LT(bit_confidence(ONE_POLLS_LOW), SURE_BIT);
}

TEST(take_alignment, takes_each_missing_a_different_stretch_rebuild_the_file)
{
    const std::vector<std::uint8_t> file = hello_file();
    ASSERT_EQ(file.size(), 176u);
    // Stretches of 10 to 12 bits, in the system variables, in line 10's
    // string and in the display file; the third case has a take 3% slow.
    struct lost_stretch {
        std::size_t first;
        std::size_t count;
    };
    struct {
        const char* what;
        std::vector<lost_stretch> lost;
        std::vector<double> slowness;
    } const cases[] = {
        {"two takes", {{bit_at(0x30, 3), 11}, {bit_at(0x7C, 5), 12}}, {1.0, 1.0}},
        {"three takes",
         {{bit_at(0x20, 1), 10}, {bit_at(LINE_10_H, 6), 12}, {bit_at(DISPLAY_FILE + 4, 2), 11}},
         {1.0, 1.0, 1.0}},
        {"one take 3% slow", {{bit_at(0x40, 4), 12}, {bit_at(0x90, 1), 10}}, {1.03, 1.0}},
        {"the other 3% slow", {{bit_at(0x40, 4), 12}, {bit_at(0x90, 1), 10}}, {1.0, 1.03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<take_reading> takes;
        for (std::size_t t = 0; t < c.lost.size(); ++t) {
            takes.push_back(make_take(file, c.slowness[t]));
            lose_bits(takes.back(), c.lost[t].first, c.lost[t].count);
        }
        const take_alignment alignment = align_takes(takes);
        for (std::size_t t = 0; t < takes.size(); ++t) {
            SCOPED_TRACE(t);
            ASSERT_EQ(alignment.run_positions[t].size(), 2u);
            EXPECT_EQ(alignment.run_positions[t][0], 0);
            EXPECT_EQ(alignment.run_positions[t][1], static_cast<std::int64_t>(c.lost[t].first + c.lost[t].count));
        }
        const program_recovery recovery = recover_program(takes, alignment);
        ASSERT_TRUE(recovery.found);
        EXPECT_EQ(recovery.name, NAME);
        EXPECT_EQ(recovery.data, file);
        EXPECT_EQ(recovery.uncertain, 0u);
        EXPECT_EQ(recovery.by_structure, 0u);
        std::size_t lost_bytes = 0;
        for (std::size_t t = 0; t < takes.size(); ++t) {
            const std::size_t from = (c.lost[t].first - NAME_BITS) / 8;
            const std::size_t to = (c.lost[t].first + c.lost[t].count - 1 - NAME_BITS) / 8;
            for (std::size_t offset = 0; offset < file.size(); ++offset) {
                SCOPED_TRACE(offset);
                if (offset >= from && offset <= to) {
                    EXPECT_EQ(recovery.readings[t][offset], BYTE_LOST);
                    EXPECT_EQ(recovery.bytes[offset].settling, byte_settling::voted);
                } else {
                    EXPECT_EQ(recovery.readings[t][offset], file[offset]);
                }
            }
            lost_bytes += to - from + 1;
        }
        EXPECT_EQ(recovery.voted, lost_bytes);
    }
}

// How one take reads the lowest bit of the H in line 10's string (a 1):
// its value and confidence.
struct bit_reading {
    std::uint8_t value;
    float confidence;
};

TEST(bit_vote, each_bit_goes_to_the_sure_majority)
{
    const std::vector<std::uint8_t> file = hello_file();
    const std::uint8_t h = file[LINE_10_H];
    ASSERT_EQ(h, 0x2D);
    const std::uint8_t other = 0x2C; // a G: any letter suits the string
    struct {
        const char* what;
        std::vector<bit_reading> readings;
        byte_settling settling;
        std::uint8_t open_bits;
    } const cases[] = {
        {"all alike", {{1, 1.0f}, {1, 1.0f}, {1, 1.0f}}, byte_settling::agreed, 0},
        {"one of three wrong", {{1, 1.0f}, {0, 1.0f}, {1, 1.0f}}, byte_settling::voted, 0},
        {"two of three wrong, but unsure", {{1, 1.0f}, {0, 0.2f}, {0, 0.2f}}, byte_settling::voted, 0},
        {"a tie, one twice as sure", {{0, 0.35f}, {1, 0.9f}}, byte_settling::voted, 0},
        {"a tie, both sure", {{1, 1.0f}, {0, 1.0f}}, byte_settling::uncertain, 0x01},
        {"a tie, nearly as sure", {{1, 1.0f}, {0, 0.6f}}, byte_settling::uncertain, 0x01},
        {"read by none surely", {{1, 0.2f}, {1, 0.2f}, {1, 0.1f}}, byte_settling::uncertain, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<take_reading> takes;
        for (const bit_reading& reading : c.readings) {
            takes.push_back(make_take(file));
            take_bit& bit = takes.back().bits[bit_at(LINE_10_H, 7)];
            bit.value = reading.value;
            bit.confidence = reading.confidence;
        }
        const program_recovery recovery = recover(takes);
        ASSERT_EQ(recovery.bytes.size(), file.size());
        const recovered_byte& byte = recovery.bytes[LINE_10_H];
        EXPECT_EQ(byte.settling, c.settling);
        EXPECT_EQ(byte.open_bits, c.open_bits);
        // Settled bytes are the file's; an open one holds the likeliest.
        if (c.settling != byte_settling::uncertain)
            EXPECT_EQ(byte.value, h);
        else
            EXPECT_TRUE(byte.value == h || byte.value == other) << int{byte.value};
        for (std::size_t t = 0; t < takes.size(); ++t)
            EXPECT_EQ(recovery.readings[t][LINE_10_H], c.readings[t].value ? h : other);
        // Every other byte is the file's, agreed.
        std::vector<std::uint8_t> expected = file;
        expected[LINE_10_H] = byte.value;
        EXPECT_EQ(recovery.data, expected);
        EXPECT_EQ(recovery.voted + recovery.uncertain + recovery.by_structure,
                  c.settling == byte_settling::agreed ? 0u : 1u);
    }
}

TEST(structure_settling, a_byte_lost_by_the_only_take_is_settled_by_the_structure_where_it_can_be)
{
    const std::vector<std::uint8_t> file = hello_file();
    ASSERT_EQ(file[LINE_10_NEWLINE], 0x76);
    ASSERT_EQ(file[LINE_20_LENGTH], 0x0A);
    struct {
        const char* what;
        std::size_t offset;
        byte_settling settling;
    } const cases[] = {
        {"the NEWLINE that ends line 10", LINE_10_NEWLINE, byte_settling::structure},
        {"the length of line 20", LINE_20_LENGTH, byte_settling::structure},
        {"a letter of a string", LINE_10_H, byte_settling::uncertain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<take_reading> takes = {make_take(file)};
        lose_bits(takes[0], bit_at(c.offset), 8);
        const program_recovery recovery = recover(takes);
        ASSERT_EQ(recovery.bytes.size(), file.size());
        const recovered_byte& byte = recovery.bytes[c.offset];
        EXPECT_EQ(byte.settling, c.settling);
        EXPECT_EQ(recovery.readings[0][c.offset], BYTE_LOST);
        if (c.settling == byte_settling::structure) {
            EXPECT_EQ(byte.open_bits, 0);
            EXPECT_EQ(recovery.data, file);
            EXPECT_EQ(recovery.by_structure, 1u);
            EXPECT_EQ(recovery.uncertain, 0u);
        } else {
            EXPECT_EQ(byte.open_bits, 0xFF);
            EXPECT_EQ(recovery.uncertain, 1u);
            std::vector<std::uint8_t> expected = file;
            expected[c.offset] = byte.value;
            EXPECT_EQ(recovery.data, expected);
        }
    }
}

// The structure vouches for a byte only when the file it completes holds
// together: in a file still at fault elsewhere (line 20 without its
// NEWLINE), line 10's lost NEWLINE stays open.
TEST(structure_settling, a_file_still_at_fault_settles_nothing)
{
    std::vector<std::uint8_t> file = hello_file();
    ASSERT_EQ(file[LINE_20_NEWLINE], 0x76);
    file[LINE_20_NEWLINE] = 0x00;
    std::vector<take_reading> takes = {make_take(file)};
    lose_bits(takes[0], bit_at(LINE_10_NEWLINE), 8);
    const program_recovery recovery = recover(takes);
    ASSERT_EQ(recovery.bytes.size(), file.size());
    EXPECT_EQ(recovery.bytes[LINE_10_NEWLINE].settling, byte_settling::uncertain);
    EXPECT_EQ(recovery.by_structure, 0u);
    EXPECT_EQ(recovery.uncertain, 1u);
}

TEST(take_alignment, runs_after_a_gap_counted_wrong_end_with_the_program)
{
    const std::vector<std::uint8_t> file = hello_file();
    // Both takes lose the same 10 bits, five 0s and five 1s, from the H of
    // line 10's string into the E after it: their time is that of 10 bits
    // of unknown value, but the time of the gap is made to say one more, or
    // one fewer.
    const std::size_t first = bit_at(LINE_10_H, 2);
    const std::size_t count = 10;
    const double bit_seconds = (ZERO_SECONDS + ONE_SECONDS) / 2.0;
    for (const double off_by : {1.0, -1.0}) {
        SCOPED_TRACE(off_by);
        std::vector<take_reading> takes = {make_take(file), make_take(file)};
        for (take_reading& take : takes) {
            lose_bits(take, first, count);
            delay_bits(take, first, off_by * bit_seconds);
        }
        const take_alignment alignment = align_takes(takes);
        for (std::size_t t = 0; t < takes.size(); ++t) {
            ASSERT_EQ(alignment.run_positions[t].size(), 2u);
            EXPECT_EQ(alignment.run_positions[t][1], static_cast<std::int64_t>(first + count));
        }
        const program_recovery recovery = recover_program(takes, alignment);
        ASSERT_EQ(recovery.data.size(), file.size());
        for (std::size_t offset = 0; offset < file.size(); ++offset) {
            SCOPED_TRACE(offset);
            if (offset == LINE_10_H || offset == LINE_10_H + 1) {
                EXPECT_EQ(recovery.bytes[offset].settling, byte_settling::uncertain);
            } else {
                EXPECT_EQ(recovery.data[offset], file[offset]);
                EXPECT_EQ(recovery.bytes[offset].settling, byte_settling::agreed);
            }
        }
        EXPECT_EQ(recovery.uncertain, 2u);
    }
}

// A long silence inside a take: the player paused (no bit lost) or a long
// dropout (bits lost). Its time tells nothing sure of the bits in it.
TEST(take_alignment, a_run_after_a_long_silence_goes_where_its_bits_or_the_program_end_put_it)
{
    const std::vector<std::uint8_t> file = hello_file();
    constexpr std::size_t NO_BITS = 0;
    struct {
        const char* what;
        std::size_t first;       // where the silence starts
        std::size_t lost;        // bits lost in it
        std::size_t whole_takes; // takes beside it that hold every bit
    } const cases[] = {
        // Alone, the run after the pause ends the program: E_LINE tells where.
        {"a pause in line 10, alone", bit_at(LINE_10_H, 3), NO_BITS, 0},
        // Its time says a hundred bits or more were lost; they were not.
        {"a pause in line 10, with a whole take", bit_at(LINE_10_H, 3), NO_BITS, 1},
        {"a pause in line 10, with two whole takes", bit_at(LINE_10_H, 3), NO_BITS, 2},
        // Before E_LINE, the run's own E_LINE must agree with where it ends.
        {"a pause in the system variables, alone", bit_at(5, 2), NO_BITS, 0},
        // A long dropout, bits lost: the end of the program places the run.
        {"a long dropout in line 10, alone", bit_at(LINE_10_H, 3), 20, 0},
        {"a long dropout in line 10, with a whole take", bit_at(LINE_10_H, 3), 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<take_reading> takes = {make_take(file)};
        lose_bits(takes[0], c.first, c.lost);
        delay_bits(takes[0], c.first, 1.0);
        for (std::size_t t = 0; t < c.whole_takes; ++t)
            takes.push_back(make_take(file, 1.0 + 0.01 * static_cast<double>(t + 1)));
        const take_alignment alignment = align_takes(takes);
        ASSERT_EQ(alignment.run_positions[0].size(), 2u);
        EXPECT_EQ(alignment.run_positions[0][1], static_cast<std::int64_t>(c.first + c.lost));
        const program_recovery recovery = recover_program(takes, alignment);
        ASSERT_EQ(recovery.data.size(), file.size());
        if (c.lost == 0 || c.whole_takes > 0) {
            EXPECT_EQ(recovery.data, file);
            EXPECT_EQ(recovery.uncertain, 0u);
        }
        // More takes only confirm it: no byte needed the vote.
        EXPECT_EQ(recovery.voted, c.lost > 0 && c.whole_takes > 0 ? 3u : 0u);
    }
}

// A run after a long silence that is not the take's last, with no other take
// to agree with: where it lies is unknown, and its bits are not voted.
TEST(take_alignment, a_run_after_a_long_silence_that_nothing_places_is_left_out)
{
    const std::vector<std::uint8_t> file = hello_file();
    std::vector<take_reading> takes = {make_take(file)};
    const std::size_t pause = bit_at(LINE_10_H, 3);
    lose_bits(takes[0], pause, 0);
    delay_bits(takes[0], pause, 1.0);
    const std::size_t dropout = bit_at(DISPLAY_FILE + 2, 1);
    lose_bits(takes[0], dropout, 12);
    const take_alignment alignment = align_takes(takes);
    ASSERT_EQ(alignment.run_positions[0].size(), 3u);
    EXPECT_EQ(alignment.run_positions[0][1], RUN_LEFT_OUT);
    EXPECT_EQ(alignment.run_positions[0][2], RUN_LEFT_OUT);
    const program_recovery recovery = recover_program(takes, alignment);
    ASSERT_EQ(recovery.bytes.size(), file.size());
    // No take holds those bytes: the structure settles the few it can.
    for (std::size_t offset = LINE_10_H + 1; offset < file.size(); ++offset) {
        SCOPED_TRACE(offset);
        const byte_settling settling = recovery.bytes[offset].settling;
        EXPECT_TRUE(settling == byte_settling::uncertain || settling == byte_settling::structure);
    }
    EXPECT_GT(recovery.uncertain, 40u);
}

// A run between two dropouts: its place comes from the time of the bits lost
// before it, of values no take gave, and may be a bit or two off. Here the
// first dropout's time is also made longer by the length of bits lost.
TEST(take_alignment, a_run_placed_by_its_time_alone_votes_as_unsure)
{
    const std::vector<std::uint8_t> file = hello_file();
    const std::size_t first_gap = bit_at(LINE_10_H, 3);
    const std::size_t second_gap = bit_at(DISPLAY_FILE + 4, 2);
    struct {
        const char* what;
        double time_off;         // seconds added to the first dropout
        std::size_t whole_takes; // takes beside it that hold every bit
    } const cases[] = {
        // Alone, only time places it, rightly or not: its bytes stay open.
        {"alone, its time right", 0.0, 0},
        {"alone, its time 3 bits long", 3 * ONE_SECONDS, 0},
        // A whole take confirms its place, or moves it there.
        {"with a whole take, its time right", 0.0, 1},
        {"with a whole take, its time 3 bits long", 3 * ONE_SECONDS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<take_reading> takes = {make_take(file)};
        lose_bits(takes[0], first_gap, 10);
        lose_bits(takes[0], second_gap - 10, 12);
        delay_bits(takes[0], first_gap, c.time_off);
        for (std::size_t t = 0; t < c.whole_takes; ++t)
            takes.push_back(make_take(file, 1.02));
        const take_alignment alignment = align_takes(takes);
        ASSERT_EQ(alignment.run_sure[0].size(), 3u);
        const program_recovery recovery = recover_program(takes, alignment);
        ASSERT_EQ(recovery.data.size(), file.size());
        if (c.whole_takes == 0) {
            EXPECT_FALSE(alignment.run_sure[0][1]);
            EXPECT_TRUE(alignment.run_sure[0][2]); // it ends the program
            EXPECT_GT(recovery.uncertain, 20u);
            // No byte is settled wrong.
            for (std::size_t offset = 0; offset < file.size(); ++offset) {
                SCOPED_TRACE(offset);
                if (recovery.bytes[offset].settling != byte_settling::uncertain) {
                    EXPECT_EQ(recovery.data[offset], file[offset]);
                }
            }
        } else {
            EXPECT_EQ(alignment.run_positions[0][1], static_cast<std::int64_t>(first_gap + 10));
            EXPECT_TRUE(alignment.run_sure[0][1]);
            EXPECT_EQ(recovery.data, file);
            EXPECT_EQ(recovery.uncertain, 0u);
        }
    }
}

// A take whose last bits were lost ends early: put at the end of the
// program, its last run would lie too late. Here both takes paused, so the
// runs after the pauses are placed last, the take that lost its end first;
// the other take, which holds the end, tells where its run lies.
TEST(take_alignment, a_take_that_lost_its_end_is_placed_by_a_take_that_holds_it)
{
    const std::vector<std::uint8_t> file = hello_file();
    std::vector<take_reading> takes = {make_take(file), make_take(file, 1.02)};
    const std::size_t first_pause = bit_at(DISPLAY_FILE - 8);
    lose_bits(takes[0], first_pause, 0);
    delay_bits(takes[0], first_pause, 1.0);
    takes[0].bits.resize(takes[0].bits.size() - 16);
    takes[0].runs.back().count -= 16;
    const std::size_t second_pause = bit_at(0x40);
    lose_bits(takes[1], second_pause, 0);
    delay_bits(takes[1], second_pause, 1.0);
    const take_alignment alignment = align_takes(takes);
    ASSERT_EQ(alignment.run_positions[0].size(), 2u);
    EXPECT_EQ(alignment.run_positions[0][1], static_cast<std::int64_t>(first_pause));
    EXPECT_TRUE(alignment.run_sure[0][1]);
    const program_recovery recovery = recover_program(takes, alignment);
    EXPECT_EQ(recovery.data, file);
    EXPECT_EQ(recovery.uncertain, 0u);
}

// The takes of hello.p, each its own recording (a fingerprint of its own),
// or of the files given.
std::vector<take_reading> takes_of(const std::vector<std::vector<std::uint8_t>>& files)
{
    std::vector<take_reading> takes;
    for (const std::vector<std::uint8_t>& file : files) {
        takes.push_back(make_take(file, 1.0 + 0.01 * static_cast<double>(takes.size())));
        takes.back().fingerprint = takes.size();
    }
    return takes;
}

// The name is voted as the other bits: a take that heard one bit of it
// otherwise, even the first, is outvoted; a code keeps its end mark where
// the first take has it, so the name keeps its length.
TEST(bit_vote, the_name_goes_to_the_sure_majority)
{
    const std::vector<std::uint8_t> file = hello_file();
    std::vector<take_reading> takes = takes_of({file, file, file});
    takes[0].bits[2 * 8 + 7].value ^= 1; // the first L read as an M
    takes[0].program.name[2] ^= 1;
    const program_recovery recovery = recover(takes);
    EXPECT_EQ(recovery.name, NAME);
    EXPECT_EQ(recovery.data, file);
}

TEST(take_grouping, a_take_given_again_and_a_take_with_no_program_do_not_vote)
{
    const std::vector<std::uint8_t> file = hello_file();
    // Takes 1 and 2 are recordings of their own, take 3 a copy of take 1,
    // take 4 take 2's own file by a link (so never heard), take 5 holds no
    // program and take 6 is a copy of it.
    std::vector<take_reading> takes = takes_of({file, file, file});
    takes[2].fingerprint = takes[0].fingerprint;
    takes.push_back(take_reading{});
    takes.push_back(take_reading{});
    takes.back().fingerprint = 50;
    takes.push_back(takes.back());
    const std::vector<std::size_t> same_file = {NO_TAKE, NO_TAKE, NO_TAKE, 1, NO_TAKE, NO_TAKE};
    const take_groups groups = group_takes(takes, same_file);
    struct {
        take_role role;
        std::size_t like;
    } const expected[] = {
        {take_role::votes, 0},     {take_role::votes, 0},      {take_role::duplicate, 0},
        {take_role::duplicate, 1}, {take_role::no_program, 0}, {take_role::duplicate, 4},
    };
    ASSERT_EQ(groups.takes.size(), 6u);
    for (std::size_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(groups.takes[t].role, expected[t].role);
        if (expected[t].role == take_role::duplicate) {
            EXPECT_EQ(groups.takes[t].like, expected[t].like);
        }
    }
    EXPECT_EQ(groups.voters, 2u);
    EXPECT_FALSE(groups.tied);
}

// Moves each bit of the take by up to seconds either way, drawn from seed:
// the timing noise of one playing (flutter, hiss on the edges, where the
// samples fall), or the little a copy adds when it is resampled.
take_reading with_timing_noise(take_reading take, double seconds, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> move(-seconds, seconds);
    for (take_bit& bit : take.bits)
        bit.start_seconds += move(generator);
    take.fingerprint = seed * 1000u + 7u;
    return take;
}

// A copy of a take as its recording: trimmed (every time sooner), played
// faster or resampled (every time scaled), its own fingerprint.
take_reading copy_of(take_reading take, double scale, double sooner, unsigned fingerprint)
{
    for (take_bit& bit : take.bits)
        bit.start_seconds = bit.start_seconds * scale - sooner;
    take.zero_seconds *= scale;
    take.one_seconds *= scale;
    take.fingerprint = fingerprint;
    return take;
}

TEST(take_grouping, a_copy_of_a_playing_votes_once_and_other_playings_vote_apart)
{
    const std::vector<std::uint8_t> file = hello_file();
    const take_reading playing = with_timing_noise(make_take(file), 40e-6, 1);
    take_reading heard_worse = copy_of(playing, 1.0, 0.0, 90);
    for (std::size_t i = bit_at(LINE_10_H); i < bit_at(LINE_10_H + 4); ++i)
        heard_worse.bits[i].confidence = 0.2f;
    constexpr take_role VOTES = take_role::votes;
    constexpr take_role COPY = take_role::same_playback;
    struct {
        const char* what;
        std::vector<take_reading> takes;
        std::vector<take_role> roles;
        std::size_t like; // the take that votes for the copies
    } const cases[] = {
        // Turned up: the same times, other samples.
        {"louder", {playing, copy_of(playing, 1.0, 0.0, 91)}, {VOTES, COPY}, 0},
        // Trimmed and resampled: every time sooner and scaled, with a little
        // noise of its own where the new samples fall.
        {"trimmed and resampled",
         {playing, with_timing_noise(copy_of(playing, 1.0001, 45e-6, 0), 10e-6, 92)},
         {VOTES, COPY},
         0},
        // Of a playing and its copies the best heard votes, wherever it stands.
        {"the best heard votes", {heard_worse, playing, copy_of(heard_worse, 1.0, 0.0, 93)}, {COPY, VOTES, COPY}, 1},
        // Another playing of the same tape at the same speed: other noise.
        {"another playing", {playing, with_timing_noise(make_take(file), 40e-6, 2)}, {VOTES, VOTES}, 0},
        // Takes with no timing noise (tape files, or as regular as made by
        // hand) tell nothing: they are never taken for copies.
        {"no timing noise", {make_take(file), copy_of(make_take(file), 1.01, 0.0, 94), take_of_tape_file(NAME, file)},
         {VOTES, VOTES, VOTES}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const take_groups groups = group_takes(c.takes, std::vector<std::size_t>(c.takes.size(), NO_TAKE));
        ASSERT_EQ(groups.takes.size(), c.roles.size());
        for (std::size_t t = 0; t < c.takes.size(); ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(groups.takes[t].role, c.roles[t]);
            if (c.roles[t] == COPY) {
                EXPECT_EQ(groups.takes[t].like, c.like);
            }
        }
        EXPECT_EQ(groups.voters, static_cast<std::size_t>(std::count(c.roles.begin(), c.roles.end(), VOTES)));
    }
}

TEST(take_grouping, takes_of_another_program_are_set_aside_and_a_tie_votes_none)
{
    const std::vector<std::uint8_t> hello = hello_file();
    std::vector<std::uint8_t> one_bit = hello;
    one_bit[LINE_10_H] &= 0xFE; // a 1 read as a 0, as a short dropout inside it can
    const std::vector<std::uint8_t> longer = longer_file();
    const std::vector<std::uint8_t> other_text = other_text_file();
    constexpr take_role VOTES = take_role::votes;
    constexpr take_role OTHER = take_role::other_program;
    struct {
        const char* what;
        std::vector<std::vector<std::uint8_t>> files;
        std::vector<take_role> roles;
        bool tied;
        std::uint64_t least_differing; // of the take set aside from take 1
    } const cases[] = {
        // One bit apart is within what damage explains: the vote decides.
        {"one bit apart", {hello, one_bit}, {VOTES, VOTES}, false, 0},
        // E_LINE gives the longer program another length.
        {"another length, one against two", {longer, hello, longer}, {VOTES, OTHER, VOTES}, false, 0},
        // The same length, but a string of other letters: 48 bits apart.
        {"other letters, one against two", {hello, other_text, hello}, {VOTES, OTHER, VOTES}, false, 48},
        // One take of each: no program has more takes, none is rebuilt.
        {"one of each", {hello, longer}, {VOTES, OTHER}, true, 0},
        {"two of each", {hello, longer, longer, hello}, {VOTES, OTHER, OTHER, VOTES}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<take_reading> takes = takes_of(c.files);
        const take_groups groups = group_takes(takes, std::vector<std::size_t>(takes.size(), NO_TAKE));
        ASSERT_EQ(groups.takes.size(), c.roles.size());
        std::size_t voters = 0;
        for (std::size_t t = 0; t < takes.size(); ++t) {
            SCOPED_TRACE(t);
            const take_standing& standing = groups.takes[t];
            EXPECT_EQ(standing.role, c.roles[t]);
            voters += standing.role == VOTES ? 1 : 0;
            if (standing.role != OTHER)
                continue;
            EXPECT_EQ(standing.like, 0u);
            const take_comparison& difference = standing.difference;
            if (c.least_differing > 0) {
                EXPECT_GE(difference.differing_bits, c.least_differing);
            } else {
                EXPECT_EQ(difference.length, c.files[t].size());
                EXPECT_EQ(difference.other_length, c.files[0].size());
            }
        }
        EXPECT_EQ(groups.tied, c.tied);
        EXPECT_EQ(groups.voters, c.tied ? 0u : voters);
    }
}

TEST(recovery_report, a_take_that_does_not_vote_says_why)
{
    const std::vector<std::uint8_t> name = NAME;
    const std::vector<std::uint8_t> none;
    take_comparison longer;
    longer.length = 177;
    longer.other_length = 176;
    take_comparison other_bits;
    other_bits.length = 176;
    other_bits.other_length = 176;
    other_bits.differing_bits = 48;
    struct {
        take_standing standing;
        const std::vector<std::uint8_t>& name; // the name it was searched for
        bool tied;
        const char* text;
    } const cases[] = {
        // Searched for the name asked for, or the first take's.
        {{take_role::no_program, 0, {}}, name, false, "take 2: b.wav: no program HELLO, left out\n"},
        // Searched for any program: there is no name to give.
        {{take_role::no_program, 0, {}}, none, false, "take 2: b.wav: no program, left out\n"},
        // A path, a link or a copy of take 1.
        {{take_role::duplicate, 0, {}}, name, false, "take 2: b.wav: the same recording as take 1, left out\n"},
        // A copy of take 1's playing, known by its timing.
        {{take_role::same_playback, 0, {}},
         name,
         false,
         "take 2: b.wav: the same playback as take 1, voting once with it\n"},
        // Set aside for its length, which tells most.
        {{take_role::other_program, 0, longer},
         name,
         false,
         "take 2: b.wav: HELLO, not the program of take 1 (its E_LINE makes it 177 bytes long, not 176), set aside\n"},
        // Set aside for its bits; in a tie nothing votes, and it is only named.
        {{take_role::other_program, 0, other_bits},
         name,
         true,
         "take 2: b.wav: HELLO, not the program of take 1 (48 bits differ where neither take is damaged)\n"},
    };
    const take_reading take = make_take(hello_file());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(take_left_out_text(2, "b.wav", c.name, take, c.standing, c.tied), c.text);
    }
}

TEST(recovery_report, a_take_that_loads_alone_but_is_outvoted_says_so)
{
    const std::vector<std::uint8_t> file = hello_file();
    // Takes 1, 3 and 4 vote (take 2 was left out); take 1 loaded its H as a G.
    std::vector<take_reading> takes = takes_of({file, file, file});
    takes[0].bits[bit_at(LINE_10_H, 7)].value = 0;
    const take_alignment alignment = align_takes(takes);
    const program_recovery recovery = recover_program(takes, alignment);
    ASSERT_EQ(recovery.data, file);
    EXPECT_EQ(take_report_text(1, "a.wav", takes[0], alignment, recovery, 0),
              "take 1: a.wav: HELLO, loads alone, but the other takes outvote it at 1 byte\n"
              "  damaged   2.855 to 2.855 seconds: bits unclear, offset 122 (0x4083), line 10\n");
    EXPECT_EQ(take_report_text(3, "c.wav", takes[1], alignment, recovery, 1), "take 3: c.wav: HELLO, loads alone\n");
    const std::string bytes = bytes_report_text(recovery, {1, 3, 4});
    EXPECT_NE(bytes.find("offset 122 (0x4083), line 10: 0x2D from takes 3 and 4; take 1 read 0x2C\n"),
              std::string::npos)
        << bytes;
}

// A dropout that loses many bits is one damaged stretch, from the last bit
// heard before it to the first after it, with the offsets it covers; bits
// lost at the end of a take are one stretch to the end of the program.
TEST(recovery_report, bits_lost_in_one_dropout_are_one_stretch)
{
    const std::vector<std::uint8_t> file = hello_file();
    std::vector<take_reading> takes = takes_of({file, file});
    lose_bits(takes[0], bit_at(LINE_10_H), 100);
    takes[1].bits.resize(bit_at(END_MARKER));
    takes[1].runs.back().count = takes[1].bits.size();
    const take_alignment alignment = align_takes(takes);
    const program_recovery recovery = recover_program(takes, alignment);
    ASSERT_EQ(recovery.data, file);
    EXPECT_EQ(take_report_text(1, "a.wav", takes[0], alignment, recovery, 0),
              "take 1: a.wav: HELLO, loads alone\n"
              "  damaged   2.829 to 3.139 seconds: bits lost, offsets 122 to 134 (0x4083), line 10\n");
    EXPECT_EQ(take_report_text(2, "b.wav", takes[1], alignment, recovery, 1),
              "take 2: b.wav: HELLO, loads alone\n"
              "  damaged   4.232 to 4.232 seconds: bits lost, offset 175 (0x40B8), variables\n");
}

TEST(recovery_report, a_byte_place_names_the_part_of_the_file_that_holds_it)
{
    const std::vector<std::uint8_t> file = hello_file();
    struct {
        std::size_t offset;
        const char* text;
    } const cases[] = {
        {0, "offset 0 (0x4009), system variables"},        {LINE_10 - 1, "offset 115 (0x407C), system variables"},
        {LINE_10, "offset 116 (0x407D), line 10"},         {LINE_10_H, "offset 122 (0x4083), line 10"},
        {LINE_10_NEWLINE, "offset 135 (0x4090), line 10"}, {LINE_10_NEWLINE + 1, "offset 136 (0x4091), line 20"},
        {LINE_20_LENGTH, "offset 138 (0x4093), line 20"},  {DISPLAY_FILE, "offset 150 (0x409F), display file"},
        {0xA0, "offset 160 (0x40A9), display file"},       {END_MARKER, "offset 175 (0x40B8), variables"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(byte_place_text(file, c.offset), c.text);
}

} // namespace
