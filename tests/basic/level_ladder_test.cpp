// The level ladder's programs: every step a sound P-file that starts itself,
// named and ordered quietest first, whose listing prints every word of its
// texts in rows that fit the screen.
#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "basic/level_ladder.h"
#include "basic/program_image.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr std::size_t NXTLIN_OFFSET = 0x20;
constexpr unsigned FIRST_LINE = 0x407D;

// The texts of the PRINT lines of a listing, one per row, in order.
std::vector<std::string> printed_rows(const std::string& listing)
{
    std::vector<std::string> rows;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t print = line.find(" PRINT");
        if (print == std::string::npos)
            continue;
        const std::size_t open = line.find('"', print);
        rows.push_back(open == std::string::npos ? "" : line.substr(open + 1, line.rfind('"') - open - 1));
    }
    return rows;
}

TEST(LevelLadder, StepsRunFromTheQuietestToFullScaleThreeDbApart)
{
    ASSERT_EQ(LADDER_STEPS, 9);
    for (int step = 0; step < LADDER_STEPS; ++step) {
        EXPECT_EQ(ladder_step_db(step), 24 - 3 * step);
        EXPECT_EQ(ladder_step_name(step), "VOL" + std::to_string(24 - 3 * step));
    }
    for (int step : {-1, LADDER_STEPS}) {
        EXPECT_EQ(ladder_step_db(step), -1);
        EXPECT_EQ(ladder_step_name(step), "");
        EXPECT_TRUE(ladder_step_program(step).empty());
    }
}

TEST(LevelLadder, EachStepIsASoundProgramThatStartsItselfAndPrintsItsStep)
{
    for (int step = 0; step < LADDER_STEPS; ++step) {
        SCOPED_TRACE(ladder_step_name(step));
        const std::vector<std::uint8_t> file = ladder_step_program(step);
        const check_result check = check_basic_program(file);
        EXPECT_TRUE(check.sound);
        EXPECT_TRUE(check.findings.empty()) << check.findings.front().text;
        EXPECT_EQ(file[NXTLIN_OFFSET] | file[NXTLIN_OFFSET + 1] << 8, FIRST_LINE);

        const std::string listing = basic_listing(file);
        EXPECT_EQ(listing.rfind("10 CLS\n", 0), 0u) << listing;
        // Every word of the texts is printed, in order, with an empty row
        // between texts and no row wider than the screen can print.
        std::string words;
        for (const std::string& row : printed_rows(listing)) {
            EXPECT_LE(row.size(), 31u) << row;
            words += (row.empty() ? "|" : row + " ");
        }
        std::string expected;
        for (const std::string& text : ladder_step_texts(step))
            expected += (expected.empty() ? "" : "|") + text + " ";
        EXPECT_EQ(words, expected);

        const int db = ladder_step_db(step);
        const std::string first = ladder_step_texts(step).front();
        EXPECT_NE(first.find(db == 0 ? "FULL SCALE" : std::to_string(db) + " DB BELOW FULL SCALE"), std::string::npos)
            << first;
    }
}

TEST(LevelLadder, TheAdviceFollowsTheStep)
{
    const struct {
        int db;
        const char* advice;
    } cases[] = {
        {24, "KEEP THIS VOLUME, OR TURN IT DOWN"}, {12, "KEEP THIS VOLUME."},
        {3, "TURN THE VOLUME UP A LITTLE"},         {0, "TURN THE VOLUME UP"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> texts = ladder_step_texts((24 - c.db) / 3);
        EXPECT_NE(texts.back().find(c.advice), std::string::npos) << c.db << ": " << texts.back();
    }
}

TEST(ProgramImage, TextWithoutAZx81CharacterIsRefused)
{
    for (const char* text : {"HELLO!", "SAY \"HI\"", "50%"}) {
        std::vector<std::uint8_t> codes;
        std::string bad;
        EXPECT_FALSE(quoted_text(text, codes, bad)) << text;
        EXPECT_EQ(bad.size(), 1u);
    }
    std::vector<std::uint8_t> codes;
    std::string bad;
    ASSERT_TRUE(quoted_text("Go, 1:", codes, bad));
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x0B, 0x2C, 0x34, 0x1A, 0x00, 0x1D, 0x0E, 0x0B}));
}

TEST(ProgramImage, WithoutStartingItselfTheMachineStopsAfterLoad)
{
    const std::vector<std::uint8_t> file = program_image({{10, {CODE_CLS}}}, false);
    EXPECT_TRUE(program_is_sound(file));
    const unsigned d_file = file[3] | file[4] << 8;
    EXPECT_EQ(file[NXTLIN_OFFSET] | file[NXTLIN_OFFSET + 1] << 8, d_file);
    EXPECT_EQ(basic_listing(file), "10 CLS\n");
}

} // namespace
