// The check of a P-file: examples/hello.p is sound, and each fixture below
// is hello.p with one fault put in, to show that the check finds it at its
// offset, with its text, and says whether the file is still sound.
#include "basic/basic_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Offsets in hello.p: D_FILE 0x409F is offset 150, VARS 0x40B8 is 175
// (the end marker 0x80), E_LINE 0x40B9 is 176, the file's length. Line 10
// starts at 116, line 20 at 136 with its length at 138 and the marker of
// the number 10 at 143.
bytes hello_file()
{
    std::ifstream in(SOURCE_DIR "/examples/hello.p", std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void set_word(bytes& file, std::size_t offset, unsigned value)
{
    file[offset] = static_cast<std::uint8_t>(value);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// hello.p with its display file full: 24 lines of 32 spaces.
bytes with_full_display()
{
    bytes file = hello_file();
    bytes display(1, 0x76);
    for (int line = 0; line < 24; ++line) {
        display.insert(display.end(), 32, 0x00);
        display.push_back(0x76);
    }
    file.erase(file.begin() + 150, file.begin() + 175);
    file.insert(file.begin() + 150, display.begin(), display.end());
    set_word(file, 7, 0x4009 + 150 + 793);
    set_word(file, 11, 0x4009 + static_cast<unsigned>(file.size()));
    return file;
}

struct check_case {
    const char* why;
    std::function<void(bytes&)> fault;
    std::vector<check_finding> findings;
    bool sound;
};

const check_case CASES[] = {
    {"the file as shipped", [](bytes&) {}, {}, true},
    {"a file of another machine", [](bytes& f) { f[0] = 0xFF; }, {{0, "VERSN is 0xFF, not 0", true}}, false},
    {"D_FILE beyond the file: the lines are not walked",
     [](bytes& f) { set_word(f, 3, 0x5000); },
     {{3, "D_FILE is 0x5000, outside the file (0x407D to 0x40B9)", true}}, false},
    {"VARS inside the system variables",
     [](bytes& f) { set_word(f, 7, 0x4010); },
     {{7, "VARS is 0x4010, outside the file (0x407D to 0x40B9)", true}}, false},
    {"E_LINE not where the file ends",
     [](bytes& f) { set_word(f, 11, 0x40BA); },
     {{11, "E_LINE is 0x40BA, not 0x40B9 where the file ends", true}}, false},
    {"VARS before D_FILE: the lines are walked, the areas are not",
     [](bytes& f) { set_word(f, 7, 0x4090); },
     {{3, "D_FILE 0x409F, VARS 0x4090 and E_LINE 0x40B9 are out of order", true}}, false},
    {"a line length that runs past D_FILE",
     [](bytes& f) { f[138] = 11; },
     {{138, "line 20: its length 11 runs past D_FILE (0x409F)", true}}, false},
    {"a line that does not end with NEWLINE",
     [](bytes& f) { f[135] = 0x00; },
     {{135, "line 10 does not end with NEWLINE (0x76)", true}}, false},
    {"lines that stop short of D_FILE, and a display one byte short",
     [](bytes& f) { set_word(f, 3, 0x40A0); },
     {{150, "a line starts 1 bytes before D_FILE, too few for its number and length", true},
      {151, "the display file is 24 bytes, neither 25 (collapsed) nor 793 (full)", true}},
     false},
    {"a character in the collapsed display file",
     [](bytes& f) { f[160] = 0x26; },
     {{160, "the collapsed display file holds 0x26 where only NEWLINEs (0x76) belong", true}}, false},
    {"a full display file is sound", [](bytes& f) { f = with_full_display(); }, {}, true},
    {"a full display file whose third line ends early",
     [](bytes& f) {
         f = with_full_display();
         f[150 + 1 + 2 * 33 + 5] = 0x76;
     },
     {{150 + 1 + 2 * 33 + 5, "display line 3 does not hold 32 characters and a NEWLINE (0x76)", true}}, false},
    {"a full display file that does not start with NEWLINE",
     [](bytes& f) {
         f = with_full_display();
         f[150] = 0x00;
     },
     {{150, "the display file starts with 0x00, not NEWLINE (0x76)", true}}, false},
    {"variables without their end marker",
     [](bytes& f) { f[175] = 0x00; },
     {{175, "the variables end with 0x00, not 0x80, at E_LINE - 1", true}}, false},
    {"a number's digits say 10, its value 11: a note, the file stays sound",
     [](bytes& f) { f[145] = 0x30; },
     {{143, "line 20: the number 10 is held as 11", false}}, true},
    {"a file too short for the system variables",
     [](bytes& f) { f.resize(100); },
     {{0, "the file is 100 bytes, too short for the system variables (116 bytes)", true}}, false},
};

} // namespace

// check-1: one fixture per fault, each found at its offset.
TEST(basic_check, each_fault_at_its_offset)
{
    for (const check_case& c : CASES) {
        SCOPED_TRACE(c.why);
        bytes file = hello_file();
        ASSERT_EQ(file.size(), 176u);
        c.fault(file);
        const check_result result = check_basic_program(file);
        ASSERT_EQ(result.findings.size(), c.findings.size());
        for (std::size_t i = 0; i < c.findings.size(); ++i) {
            EXPECT_EQ(result.findings[i].offset, c.findings[i].offset);
            EXPECT_EQ(result.findings[i].text, c.findings[i].text);
            EXPECT_EQ(result.findings[i].fault, c.findings[i].fault);
        }
        EXPECT_EQ(result.sound, c.sound);
    }
}

// check-2: the RAM a program needs, against the 1K machine's 1024 bytes.
TEST(basic_check, ram_needed_against_a_1k_machine)
{
    EXPECT_EQ(check_basic_program(hello_file()).ram,
              "needs 249 bytes of RAM (185 up to E_LINE, 64 to work in): fits a 1K ZX81");
    EXPECT_EQ(check_basic_program(with_full_display()).ram,
              "needs 1017 bytes of RAM (953 up to E_LINE, 64 to work in): fits a 1K ZX81");
    bytes large = with_full_display();
    large.insert(large.begin() + 150 + 793, 8, 0x00); // eight bytes of variables
    set_word(large, 11, 0x4009 + static_cast<unsigned>(large.size()));
    EXPECT_EQ(check_basic_program(large).ram,
              "needs 1025 bytes of RAM (961 up to E_LINE, 64 to work in): more than a 1K ZX81 has");
}
