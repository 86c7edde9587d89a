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
    // The whole file is read as raw bytes. If it cannot be opened, the result is empty, and the
    // size check in each_fault_at_its_offset then fails before any fixture offset is used.
    std::ifstream in(SOURCE_DIR "/examples/hello.p", std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void set_word(bytes& file, std::size_t offset, unsigned value)
{
    // The value is stored little-endian, low byte first, and only its low 16 bits are kept. For
    // example, 0x409F puts 0x9F at offset and 0x40 at offset + 1.
    file[offset] = static_cast<std::uint8_t>(value);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// hello.p with its display file full: 24 lines of 32 spaces.
bytes with_full_display()
{
    // The collapsed display of 25 NEWLINEs at 150..174 is replaced by 1 NEWLINE plus 24 lines of
    // 33 bytes, 793 in all. The file grows from 176 to 944 bytes, while D_FILE at offset 3 is
    // still right.
    bytes file = hello_file();
    bytes display(1, 0x76);
    for (int line = 0; line < 24; ++line) {
        display.insert(display.end(), 32, 0x00);
        display.push_back(0x76);
    }
    file.erase(file.begin() + 150, file.begin() + 175);
    file.insert(file.begin() + 150, display.begin(), display.end());
    // An address here is 0x4009 plus the file offset (0x4009 + 150 is D_FILE, 0x409F). VARS
    // therefore moves to just after the new display, at offset 943, where the 0x80 marker now is.
    set_word(file, 7, 0x4009 + 150 + 793);
    // E_LINE must equal the address just past the file's last byte, or the check reports it.
    set_word(file, 11, 0x4009 + static_cast<unsigned>(file.size()));
    return file;
}

// hello.p with line 20 made of body (without its NEWLINE), the pointers
// after it moved to match; NXTLIN stays D_FILE.
bytes with_line_20(const bytes& body)
{
    bytes file = hello_file();
    const std::size_t length = body.size() + 1;
    bytes line = {0x00, 0x14, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    line.insert(line.end(), body.begin(), body.end());
    line.push_back(0x76);
    file.erase(file.begin() + 136, file.begin() + 150);
    file.insert(file.begin() + 136, line.begin(), line.end());
    const unsigned d_file = 0x4009 + 136 + static_cast<unsigned>(line.size());
    // D_FILE (offset 3) and NXTLIN (offset 0x20) both go to the address just past the new line, as
    // in hello.p, where both are 0x409F.
    for (const std::size_t offset : {std::size_t{3}, std::size_t{0x20}})
        set_word(file, offset, d_file);
    // The word at 5 is kept one past D_FILE, and VARS is kept 25 bytes on, past the collapsed
    // display, as in hello.p.
    set_word(file, 5, d_file + 1);
    set_word(file, 7, d_file + 25);
    set_word(file, 11, 0x4009 + static_cast<unsigned>(file.size()));
    return file;
}

// The codes of typed text: digits, E, a point, + and -.
bytes typed(const std::string& text)
{
    // Any character other than E, a point, + or - is taken as a digit and coded 0x1C plus its
    // value, so '0' is 0x1C and '9' is 0x25.
    bytes codes;
    for (const char c : text)
        codes.push_back(c == 'E' ? 0x2A : c == '.' ? 0x1B : c == '+' ? 0x15 : c == '-' ? 0x16 : 0x1C + (c - '0'));
    return codes;
}

// PRINT, the digits of text and the number's five bytes.
bytes print_number(const std::string& text, const bytes& five)
{
    bytes body = {0xF5};
    const bytes digits = typed(text);
    body.insert(body.end(), digits.begin(), digits.end());
    body.push_back(0x7E);
    body.insert(body.end(), five.begin(), five.end());
    return body;
}

// Each case holds a name used for tracing, a change made to a fresh hello.p, the findings expected
// in the order given, and the expected soundness.
struct check_case {
    const char* why;
    std::function<void(bytes&)> fault;
    std::vector<check_finding> findings;
    bool sound;
};

// The changes follow the offsets given above hello_file. Line numbers are read high byte first, so
// putting 0x40 at 136 makes 0x4014, which is 16404, and 0xFF makes 0xFF14, which is 65300.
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
    {"lines that stop short of D_FILE, and a display one byte short: the display's NEWLINE ends the program",
     [](bytes& f) { set_word(f, 3, 0x40A0); },
     {{150, "line number 30326 (16384 or more) ends the program for LIST and RUN, 1 bytes before D_FILE", true},
      {151, "the display file is 24 bytes, neither 25 (collapsed) nor 793 (full)", true}},
     false},
    {"a line's last bytes before D_FILE, too few for a line",
     [](bytes& f) {
         // In the case before, byte 150 is still the display's NEWLINE 0x76 and pairs with the
         // next one as line number 0x7676, which is 30326.
         set_word(f, 3, 0x40A0); // D_FILE one byte further, as above
         f[150] = 0x00;          // and that byte no end of the program
     },
     {{150, "a line starts 1 bytes before D_FILE, too few for its number and length", true},
      {151, "the display file is 24 bytes, neither 25 (collapsed) nor 793 (full)", true},
      {0x20, "NXTLIN is 0x409F, where LOAD would go on running: it should be a line's start or D_FILE (0x40A0)",
       true}},
     false},
    {"line 20 numbered 16404: LIST and RUN stop before it, the bytes up to D_FILE are lost",
     [](bytes& f) { f[136] = 0x40; },
     {{136, "line number 16404 (16384 or more) ends the program for LIST and RUN, 14 bytes before D_FILE", true}},
     false},
    {"a high byte of 0xFF ends the program too",
     [](bytes& f) { f[136] = 0xFF; },
     {{136, "line number 65300 (16384 or more) ends the program for LIST and RUN, 14 bytes before D_FILE", true}},
     false},
    {"line 20 numbered 10000: a note of how it lists, the file stays sound",
     [](bytes& f) { f[136] = 0x27, f[137] = 0x10; },
     {{136, "line 10000 lists as A000: the ROM prints a line number in four places", false}}, true},
    {"line 20 numbered 16383, the last LIST shows",
     [](bytes& f) { f[136] = 0x3F, f[137] = 0xFF; },
     {{136, "line 16383 lists as G383: the ROM prints a line number in four places", false}}, true},
    {"line 20 numbered 9999: no note",
     [](bytes& f) { f[136] = 0x27, f[137] = 0x0F; }, {}, true},
    {"NXTLIN at line 10: the program starts itself after LOAD",
     [](bytes& f) { set_word(f, 0x20, 0x407D); }, {}, true},
    {"NXTLIN at line 20, as after a SAVE in line 10",
     [](bytes& f) { set_word(f, 0x20, 0x4091); }, {}, true},
    {"NXTLIN 0xFFFF",
     [](bytes& f) { set_word(f, 0x20, 0xFFFF); },
     {{0x20, "NXTLIN is 0xFFFF, where LOAD would go on running: it should be a line's start or D_FILE (0x409F)",
       true}},
     false},
    {"NXTLIN 0",
     [](bytes& f) { set_word(f, 0x20, 0x0000); },
     {{0x20, "NXTLIN is 0x0000, where LOAD would go on running: it should be a line's start or D_FILE (0x409F)",
       true}},
     false},
    {"NXTLIN inside the display file",
     [](bytes& f) { set_word(f, 0x20, 0x40A0); },
     {{0x20, "NXTLIN is 0x40A0, where LOAD would go on running: it should be a line's start or D_FILE (0x409F)",
       true}},
     false},
    {"NXTLIN in the middle of line 10",
     [](bytes& f) { set_word(f, 0x20, 0x4080); },
     {{0x20,
       "NXTLIN is 0x4080, inside line 10, where LOAD would go on running: it should be a line's start (0x407D "
       "for that line) or D_FILE (0x409F)",
       true}},
     false},
    {"NXTLIN at the NEWLINE that ends line 20",
     [](bytes& f) { set_word(f, 0x20, 0x409E); },
     {{0x20,
       "NXTLIN is 0x409E, inside line 20, where LOAD would go on running: it should be a line's start (0x4091 "
       "for that line) or D_FILE (0x409F)",
       true}},
     false},
    {"NXTLIN at line 20 whose number ends the program: nothing runs, but the line is lost",
     [](bytes& f) {
         f[136] = 0x40;
         set_word(f, 0x20, 0x4091);
     },
     {{136, "line number 16404 (16384 or more) ends the program for LIST and RUN, 14 bytes before D_FILE", true}},
     false},
    {"NXTLIN past a line whose length runs past D_FILE: where lines start there is not known",
     [](bytes& f) {
         f[118] = 40;
         set_word(f, 0x20, 0x4091);
     },
     {{118, "line 10: its length 40 runs past D_FILE (0x409F)", true},
      {0x20, "NXTLIN is 0x4091, where LOAD would go on running: it should be a line's start or D_FILE (0x409F)",
       true}},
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
         // This is the display's first byte, the NEWLINE that begins it.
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
        // Each case starts from an unchanged hello.p. The size check makes sure the fixed offsets
        // in CASES still match the example file.
        bytes file = hello_file();
        ASSERT_EQ(file.size(), 176u);
        c.fault(file);
        const check_result result = check_basic_program(file);
        // The findings must match in count and order, each one by offset, text and whether it is a
        // fault. Notes carry fault false and leave the file sound.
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
    // Here 185 is E_LINE 0x40B9 minus 0x4000, and 64 bytes are added for working space.
    EXPECT_EQ(check_basic_program(hello_file()).ram,
              "needs 249 bytes of RAM (185 up to E_LINE, 64 to work in): fits a 1K ZX81");
    // The full display puts E_LINE at 0x4009 + 944, so the figure is 9 + 944 = 953 bytes, then 953
    // + 64 = 1017.
    EXPECT_EQ(check_basic_program(with_full_display()).ram,
              "needs 1017 bytes of RAM (953 up to E_LINE, 64 to work in): fits a 1K ZX81");
    bytes large = with_full_display();
    // The eight bytes go in at offset 943, VARS, in front of the 0x80 marker, so VARS stays
    // correct and only E_LINE moves. That makes 961 + 64 = 1025 bytes, one more than the 1024
    // bytes of a 1K machine.
    large.insert(large.begin() + 150 + 793, 8, 0x00); // eight bytes of variables
    set_word(large, 11, 0x4009 + static_cast<unsigned>(large.size()));
    EXPECT_EQ(check_basic_program(large).ram,
              "needs 1025 bytes of RAM (961 up to E_LINE, 64 to work in): more than a 1K ZX81 has");
}

// check-3: a number whose digits a double cannot hold is still compared
// with its five bytes, which hold at most about 1.7E38: it always differs.
TEST(basic_check, numbers_whose_digits_overflow_are_noted)
{
    // These five-byte values are the ones whose values the expected notes print, 1 and
    // 1.701411834e+38.
    const bytes one = {0x81, 0x00, 0x00, 0x00, 0x00};
    const bytes largest = {0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
    // Four hundred nines are far beyond what a double holds, so the digits overflow.
    const std::string nines(400, '9');
    struct number_case {
        std::string digits;
        bytes five;
        std::string note; // empty: none
    };
    const number_case cases[] = {
        {"1", one, ""},
        {"1E0", one, ""},
        {"1E999", one, "line 20: the number 1E999 is held as 1"},
        {"1E+999", largest, "line 20: the number 1E+999 is held as 1.701411834e+38"},
        {nines, one, "line 20: the number " + nines + " is held as 1"},
        {nines, largest, "line 20: the number " + nines + " is held as 1.701411834e+38"},
        {"1E39", largest, "line 20: the number 1E39 is held as 1.701411834e+38"},
        {"1E-999", {0x00, 0x00, 0x00, 0x00, 0x00}, ""},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.digits.substr(0, 20));
        const bytes file = with_line_20(print_number(c.digits, c.five));
        const check_result result = check_basic_program(file);
        // A mismatch between digits and bytes is only a note, so every case is expected to stay
        // sound.
        EXPECT_TRUE(result.sound);
        if (c.note.empty()) {
            EXPECT_TRUE(result.findings.empty());
            continue;
        }
        ASSERT_EQ(result.findings.size(), 1u);
        // The body starts at 140 (136 plus the four bytes of number and length). The note is
        // expected at the 0x7E marker after the PRINT and the digits, just as hello.p's is at 143.
        EXPECT_EQ(result.findings[0].offset, 140u + typed(c.digits).size() + 1);
        EXPECT_EQ(result.findings[0].text, c.note);
        EXPECT_FALSE(result.findings[0].fault);
    }
}
