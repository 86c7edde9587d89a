// Tests of the tape files: P-files with surplus, .p81 and TZX written and
// read back byte for byte, the notes of a TZX's other blocks, symbols that
// are not the ZX81's, and hostile files, each with its reason.
#include "tapefile/tape_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tapefile/tzx_file.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Adds more at the end of file.
void append(bytes& file, const bytes& more)
{
    for (const std::uint8_t b : more)
        file.push_back(b);
}

// A P-file of length bytes whose E_LINE says so, filled with fill.
bytes p_file(std::size_t length, std::uint8_t fill)
{
    bytes data(length, fill);
    const std::size_t e_line = 0x4009 + length;
    data[11] = static_cast<std::uint8_t>(e_line);
    data[12] = static_cast<std::uint8_t>(e_line >> 8);
    return data;
}

tape_entry entry(const char* name, std::size_t length, std::uint8_t fill)
{
    tape_entry e;
    for (const char* c = name; *c != '\0'; ++c)
        e.name.push_back(static_cast<std::uint8_t>(*c - 'A' + 0x26));
    e.name.back() |= 0x80;
    e.data = p_file(length, fill);
    return e;
}

TEST(tape_file, p81_and_tzx_hold_several_programs_byte_for_byte)
{
    const std::vector<tape_entry> programs = {entry("ONE", 13, 1), entry("TWO", 300, 2), entry("THREE", 20, 3)};
    for (const tape_kind kind : {tape_kind::p81, tape_kind::tzx}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const bytes file = write_tape_file(programs, kind, "from test.wav");
        tape_file read;
        std::string error;
        ASSERT_TRUE(read_tape_file(file, kind, read, error)) << error;
        ASSERT_EQ(read.programs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read.programs[i].name, programs[i].name);
            EXPECT_EQ(read.programs[i].data, programs[i].data);
            EXPECT_TRUE(read.programs[i].pulses.symbols.empty()); // the ZX81's own
            EXPECT_EQ(read.programs[i].not_zx81, "");
        }
        EXPECT_EQ(tape_kind_of("any.name", file), kind == tape_kind::tzx ? tape_kind::tzx : tape_kind::p_file);
        if (kind == tape_kind::tzx) {
            ASSERT_EQ(read.notes.size(), 1u);
            EXPECT_EQ(read.notes[0], "text: from test.wav");
        }
    }
}

TEST(tape_file, a_p_file_ends_at_e_line_and_the_rest_is_surplus)
{
    bytes file = p_file(40, 7);
    append(file, {0xAA, 0xBB, 0xCC});
    tape_file read;
    std::string error;
    ASSERT_TRUE(read_tape_file(file, tape_kind_of("game.81", file), read, error)) << error;
    ASSERT_EQ(read.programs.size(), 1u);
    EXPECT_EQ(read.programs[0].data, p_file(40, 7));
    EXPECT_EQ(read.programs[0].surplus, 3u);
    EXPECT_TRUE(read.programs[0].name.empty());
}

// The header, then one block.
bytes tzx(const bytes& block)
{
    bytes file = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
    append(file, block);
    return file;
}

TEST(tape_file, blocks_around_the_programs_are_notes_or_skipped_by_their_length)
{
    bytes file = write_tape_file({entry("A", 13, 0)}, tape_kind::tzx, "");
    // A pure tone (0x12, four bytes), a pause of 0 (the tape stops), and a
    // standard speed block of a Spectrum (0x10: pause, length, the bytes).
    append(file, {0x12, 1, 2, 3, 4, 0x20, 0, 0, 0x10, 0xE8, 0x03, 2, 0, 0xFF, 0x00});
    tape_file read;
    std::string error;
    ASSERT_TRUE(read_tape_file(file, tape_kind::tzx, read, error)) << error;
    EXPECT_EQ(read.programs.size(), 1u);
    const std::vector<std::string> notes = {"block 2 (0x12) skipped: it holds no ZX81 program",
                                            "block 3: the tape stops here",
                                            "block 4 (0x10) skipped: it holds no ZX81 program"};
    EXPECT_EQ(read.notes, notes);
}

TEST(tape_file, symbols_that_the_machine_cannot_read_are_named)
{
    std::vector<tape_symbol> symbols = zx81_symbols();
    EXPECT_EQ(zx81_unplayable(symbols), "");
    // Pulses three times as long: a 0 lasts as long as a 1 should.
    for (tape_symbol& symbol : symbols)
        for (std::uint16_t& pulse : symbol.pulses)
            pulse = static_cast<std::uint16_t>(pulse * 3);
    EXPECT_EQ(zx81_unplayable(symbols), "its 0 lasts 229 polls, outside the machine's window of 63 to 148");
    // The silence after a bit far beyond the time-out.
    symbols = zx81_symbols();
    symbols[0].pulses.back() = 30000;
    EXPECT_EQ(zx81_unplayable(symbols), "the silence after its 0 lasts 8.57 ms, where the machine needs 0.41 to 5.36");
}

TEST(tape_file, hostile_files_are_refused_with_their_reason)
{
    struct row {
        const char* why;
        bytes file;
        tape_kind kind;
        const char* error;
    };
    bytes endless(200, 0x26); // 200 name characters, none with bit 7
    bytes cut = write_tape_file({entry("A", 300, 0)}, tape_kind::p81, "");
    cut.resize(100);
    bytes huge = write_tape_file({entry("A", 13, 0)}, tape_kind::tzx, "");
    huge[10 + 1 + 4 + 2 + 4 + 1 + 1 + 3] = 0xFF; // TOTD's top byte: four thousand million symbols
    const row rows[] = {
        {"an endless name", endless, tape_kind::p81, "program 1: its name has no end within 127 characters"},
        {"a program cut short", cut, tape_kind::p81, "program 1: E_LINE gives 300 bytes, the file holds 99"},
        {"an impossible E_LINE", bytes(20, 0), tape_kind::p_file, "program 1: E_LINE 0x0000 gives an impossible length"},
        {"no header", bytes(20, 0), tape_kind::tzx, "not a TZX file: it does not start with ZXTape!"},
        {"a block the table lacks, too short for its length", tzx({0x16, 1, 2, 3}), tape_kind::tzx,
         "block 1 (0x16) runs past the end of the file"},
        {"a block past the end", tzx({0x19, 0xFF, 0xFF, 0xFF, 0x7F, 0}), tape_kind::tzx,
         "block 1 (0x19) runs past the end of the file"},
        {"a huge TOTD", huge, tape_kind::tzx, "block 1 (0x19): its data of 4278190192 symbols is more than the block holds"},
        {"nothing but other blocks", tzx({0x12, 1, 2, 3, 4}), tape_kind::tzx, "no program in the file"},
        {"an empty file", bytes(), tape_kind::p81, "no program in the file"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        tape_file read;
        std::string error;
        EXPECT_FALSE(read_tape_file(r.file, r.kind, read, error));
        EXPECT_EQ(error, r.error);
    }
}

} // namespace
