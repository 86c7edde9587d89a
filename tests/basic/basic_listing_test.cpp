// The listing of program lines: every character, graphic and keyword as
// LIST shows it, with the ROM's spaces around keywords, inverse runs, codes
// with no character and the hidden value of numbers.
#include "basic/basic_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

std::string body_text(const bytes& body)
{
    return basic_body_text(body.data(), body.size());
}

struct listing_case {
    const char* why;
    bytes body;
    const char* text;
};

// Each keyword between the letters A (0x26) and B (0x27), which shows the
// spaces the ROM puts around it.
const listing_case KEYWORD_CASES[] = {
    {"no-argument functions run on", {0x26, 0x40, 0x27}, "ARNDB"},
    {"", {0x26, 0x41, 0x27}, "AINKEY$B"},
    {"", {0x26, 0x42, 0x27}, "APIB"},
    {"the quote image has no space", {0x26, 0xC0, 0x27}, "A\"\"B"},
    {"functions: a space after, none before", {0x26, 0xC1, 0x27}, "AAT B"},
    {"", {0x26, 0xC2, 0x27}, "ATAB B"},
    {"the unused token 0xC3", {0x26, 0xC3, 0x27}, "A?B"},
    {"", {0x26, 0xC4, 0x27}, "ACODE B"},
    {"", {0x26, 0xC5, 0x27}, "AVAL B"},
    {"", {0x26, 0xC6, 0x27}, "ALEN B"},
    {"", {0x26, 0xC7, 0x27}, "ASIN B"},
    {"", {0x26, 0xC8, 0x27}, "ACOS B"},
    {"", {0x26, 0xC9, 0x27}, "ATAN B"},
    {"", {0x26, 0xCA, 0x27}, "AASN B"},
    {"", {0x26, 0xCB, 0x27}, "AACS B"},
    {"", {0x26, 0xCC, 0x27}, "AATN B"},
    {"", {0x26, 0xCD, 0x27}, "ALN B"},
    {"", {0x26, 0xCE, 0x27}, "AEXP B"},
    {"", {0x26, 0xCF, 0x27}, "AINT B"},
    {"", {0x26, 0xD0, 0x27}, "ASQR B"},
    {"", {0x26, 0xD1, 0x27}, "ASGN B"},
    {"", {0x26, 0xD2, 0x27}, "AABS B"},
    {"", {0x26, 0xD3, 0x27}, "APEEK B"},
    {"", {0x26, 0xD4, 0x27}, "AUSR B"},
    {"a token ending in $ is spaced after", {0x26, 0xD5, 0x27}, "ASTR$ B"},
    {"", {0x26, 0xD6, 0x27}, "ACHR$ B"},
    {"the last function", {0x26, 0xD7, 0x27}, "ANOT B"},
    {"signs are not spaced", {0x26, 0xD8, 0x27}, "A**B"},
    {"word operators are spaced both sides", {0x26, 0xD9, 0x27}, "A OR B"},
    {"", {0x26, 0xDA, 0x27}, "A AND B"},
    {"", {0x26, 0xDB, 0x27}, "A<=B"},
    {"", {0x26, 0xDC, 0x27}, "A>=B"},
    {"", {0x26, 0xDD, 0x27}, "A<>B"},
    {"", {0x26, 0xDE, 0x27}, "A THEN B"},
    {"", {0x26, 0xDF, 0x27}, "A TO B"},
    {"", {0x26, 0xE0, 0x27}, "A STEP B"},
    {"", {0x26, 0xE1, 0x27}, "A LPRINT B"},
    {"", {0x26, 0xE2, 0x27}, "A LLIST B"},
    {"", {0x26, 0xE3, 0x27}, "A STOP B"},
    {"", {0x26, 0xE4, 0x27}, "A SLOW B"},
    {"", {0x26, 0xE5, 0x27}, "A FAST B"},
    {"", {0x26, 0xE6, 0x27}, "A NEW B"},
    {"", {0x26, 0xE7, 0x27}, "A SCROLL B"},
    {"", {0x26, 0xE8, 0x27}, "A CONT B"},
    {"", {0x26, 0xE9, 0x27}, "A DIM B"},
    {"", {0x26, 0xEA, 0x27}, "A REM B"},
    {"", {0x26, 0xEB, 0x27}, "A FOR B"},
    {"", {0x26, 0xEC, 0x27}, "A GOTO B"},
    {"", {0x26, 0xED, 0x27}, "A GOSUB B"},
    {"", {0x26, 0xEE, 0x27}, "A INPUT B"},
    {"", {0x26, 0xEF, 0x27}, "A LOAD B"},
    {"", {0x26, 0xF0, 0x27}, "A LIST B"},
    {"", {0x26, 0xF1, 0x27}, "A LET B"},
    {"", {0x26, 0xF2, 0x27}, "A PAUSE B"},
    {"", {0x26, 0xF3, 0x27}, "A NEXT B"},
    {"", {0x26, 0xF4, 0x27}, "A POKE B"},
    {"", {0x26, 0xF5, 0x27}, "A PRINT B"},
    {"", {0x26, 0xF6, 0x27}, "A PLOT B"},
    {"", {0x26, 0xF7, 0x27}, "A RUN B"},
    {"", {0x26, 0xF8, 0x27}, "A SAVE B"},
    {"", {0x26, 0xF9, 0x27}, "A RAND B"},
    {"", {0x26, 0xFA, 0x27}, "A IF B"},
    {"", {0x26, 0xFB, 0x27}, "A CLS B"},
    {"", {0x26, 0xFC, 0x27}, "A UNPLOT B"},
    {"", {0x26, 0xFD, 0x27}, "A CLEAR B"},
    {"", {0x26, 0xFE, 0x27}, "A RETURN B"},
    {"the last token", {0x26, 0xFF, 0x27}, "A COPY B"},
};

// Lines as they are typed, where the spaces of keywords meet each other,
// spaces, numbers, strings and inverse characters.
const listing_case LINE_CASES[] = {
    {"a keyword's space is not doubled by the next one's",
     {0xFA, 0x26, 0x14, 0x1D, 0x7E, 0x81, 0x00, 0, 0, 0, 0xDE, 0xEC, 0x1E, 0x1C, 0x7E, 0x85, 0x20, 0, 0, 0},
     "IF A=1 THEN GOTO 20"},
    {"a typed space suppresses the keyword's space before",
     {0x26, 0x00, 0xDA, 0x27}, "A AND B"},
    {"a number's value is not shown, its digits and point are",
     {0xF5, 0x1C, 0x1B, 0x21, 0x7E, 0x80, 0x00, 0x00, 0x00, 0x00}, "PRINT 0.5"},
    {"a value cut by the end of the line is skipped",
     {0xF5, 0x1D, 0x7E, 0x81}, "PRINT 1"},
    {"the keyword's space at the end of a line is not kept",
     {0xFB}, "CLS"},
    {"a string with a quote image inside",
     {0xF5, 0x0B, 0x26, 0xC0, 0x27, 0x0B}, "PRINT \"A\"\"B\""},
    {"an inverse run stands between brackets, keywords close it",
     {0xEA, 0xA6, 0xA7, 0x00, 0xA8, 0xF5, 0xA9}, "REM [AB] [C] PRINT [D]"},
    {"codes with no character show in hex, inside a REM too",
     {0xEA, 0x43, 0x75, 0x76, 0x7D, 0x7F}, "REM {43}{75}{76}{7D}{7F}"},
    {"every character from 0x00 to 0x3F",
     {0xEA, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
      0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
      0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
     "REM  ▘▝▀▖▌▞▛▒\U0001FB8F\U0001FB8E\"£$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"the inverted graphics are graphics, not an inverse run",
     {0xEA, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A},
     "REM █▟▙▄▜▐▚▗▒\U0001FB91\U0001FB92"},
    {"every inverse character from 0x8B to 0xBF",
     {0xEA, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
      0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
      0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC,
      0xBD, 0xBE, 0xBF},
     "REM [\"£$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ]"},
};

void expect_cases(const listing_case* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].why);
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(body_text(cases[i].body), cases[i].text);
    }
}

bytes hello_file()
{
    std::ifstream in(SOURCE_DIR "/examples/hello.p", std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// listing-1: the spaces around every keyword.
TEST(basic_listing, every_keyword_with_its_spaces)
{
    expect_cases(KEYWORD_CASES, std::size(KEYWORD_CASES));
}

// listing-2: whole lines, characters, graphics, inverse and numbers.
TEST(basic_listing, lines_characters_inverse_and_numbers)
{
    expect_cases(LINE_CASES, std::size(LINE_CASES));
}

// listing-3: a file's lines with their own numbers, and a file whose last
// line runs past D_FILE listed up to that line.
TEST(basic_listing, lines_of_a_file_up_to_the_first_that_does_not_fit)
{
    bytes file = hello_file();
    ASSERT_EQ(file.size(), 176u);
    EXPECT_EQ(basic_listing(file), "10 PRINT \"HELLO, WORLD\"\n20 GOTO 10\n");
    file[138] = 11; // line 20 one byte longer than the room before D_FILE
    EXPECT_EQ(basic_listing(file), "10 PRINT \"HELLO, WORLD\"\n");
    file.resize(10); // too short to hold D_FILE's place
    EXPECT_EQ(basic_listing(file), "");
}

// listing-4: line numbers as the ROM prints them, in four places whose
// thousands count on past 9 as the characters after 9: A for 10.
TEST(basic_listing, line_numbers_past_9999_list_with_a_letter)
{
    EXPECT_EQ(line_number_text(0), "0");
    EXPECT_EQ(line_number_text(10), "10");
    EXPECT_EQ(line_number_text(9999), "9999");
    EXPECT_EQ(line_number_text(10000), "A000");
    EXPECT_EQ(line_number_text(10009), "A009");
    EXPECT_EQ(line_number_text(11111), "B111");
    EXPECT_EQ(line_number_text(12345), "C345");
    EXPECT_EQ(line_number_text(15999), "F999");
    EXPECT_EQ(line_number_text(16000), "G000");
    EXPECT_EQ(line_number_text(16383), "G383");
    bytes file = hello_file();
    file[136] = 0x27; // line 20 numbered 10000
    file[137] = 0x10;
    EXPECT_EQ(basic_listing(file), "10 PRINT \"HELLO, WORLD\"\nA000 GOTO 10\n");
}

// listing-5: LIST stops at a line number of 16384 or more, as at D_FILE,
// whatever follows.
TEST(basic_listing, a_line_number_of_16384_or_more_ends_the_listing)
{
    bytes file = hello_file();
    for (const std::uint8_t high : {0x40, 0x76, 0xFF}) {
        file[136] = high;
        EXPECT_EQ(basic_listing(file), "10 PRINT \"HELLO, WORLD\"\n");
    }
    file[116] = 0x40; // the first line too: nothing lists
    EXPECT_EQ(basic_listing(file), "");
    file = hello_file();
    file[136] = 0x3F; // 16148: still listed
    EXPECT_EQ(basic_listing(file), "10 PRINT \"HELLO, WORLD\"\nG148 GOTO 10\n");
}
