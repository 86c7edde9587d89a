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

namespace {

// The block of one program as a TZX holds it, without the file's header.
bytes program_block(const char* name)
{
    const bytes file = write_tape_file({entry(name, 13, 0)}, tape_kind::tzx, "");
    return bytes(file.begin() + 10, file.end());
}

// The names of the programs read, in the order of the tape, each as its
// first letter.
std::string played_names(const tape_file& file)
{
    std::string names;
    for (const tape_entry& e : file.programs)
        names += static_cast<char>((e.name.front() & 0x7F) - 0x26 + 'A');
    return names;
}

TEST(tape_file, flow_blocks_are_followed_as_a_player_follows_them)
{
    const bytes a = program_block("A"), b = program_block("B"), c = program_block("C");
    struct row {
        const char* why;
        std::vector<bytes> blocks;
        const char* played;
    };
    const row rows[] = {
        // A jump of two blocks passes over B.
        {"a jump over a block", {{0x23, 2, 0}, b, a}, "A"},
        {"a loop of three", {{0x24, 3, 0}, a, {0x25}, c}, "AAAC"},
        // Forward to A, back (offset -3) to B, forward again to C.
        {"jumps forward and back", {{0x23, 3, 0}, b, {0x23, 3, 0}, a, {0x23, 0xFD, 0xFF}, c}, "ABC"},
        // A loop of 0 or 1 plays its blocks once.
        {"a loop of one", {{0x24, 1, 0}, a, {0x25}}, "A"},
        // Two calls: the block three on, then the one five on; each returns
        // to the next call, and the last to the block after the sequence,
        // from which the tape plays on (a return outside a call is passed).
        {"a call sequence", {{0x26, 2, 0, 3, 0, 5, 0}, c, {0x20, 0, 0}, a, {0x27}, b, {0x27}}, "ABCAB"},
        // A return outside a call and a loop end outside a loop are ignored.
        {"a stray return and loop end", {{0x27}, {0x25}, a}, "A"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        bytes file = tzx({});
        for (const bytes& block : r.blocks)
            append(file, block);
        tape_file read;
        std::string error;
        ASSERT_TRUE(read_tape_file(file, tape_kind::tzx, read, error)) << error;
        EXPECT_EQ(played_names(read), r.played);
        EXPECT_EQ(read.fault, "");
    }
}

TEST(tape_file, a_tape_that_never_ends_is_followed_for_a_bounded_number_of_blocks)
{
    // A jump to itself, as a broken file may hold: a player would play it
    // for ever; the reading stops after as many blocks as a file holds.
    bytes file = tzx(program_block("A"));
    append(file, {0x23, 0, 0});
    tape_file read;
    std::string error;
    ASSERT_TRUE(read_tape_file(file, tape_kind::tzx, read, error)) << error;
    EXPECT_EQ(played_names(read), "A");
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0], "block 2: the tape is followed no further: more than 16777216 blocks or 64 MiB of "
                             "programs played");
    // A loop of 65535 around a program: the programs held are bounded.
    bytes looped = tzx({0x24, 0xFF, 0xFF});
    const tape_entry big = entry("A", 40000, 1);
    const bytes one = write_tape_file({big}, tape_kind::tzx, "");
    append(looped, bytes(one.begin() + 10, one.end()));
    append(looped, {0x25});
    ASSERT_TRUE(read_tape_file(looped, tape_kind::tzx, read, error)) << error;
    EXPECT_LT(read.programs.size() * big.data.size(), 65u * 1024 * 1024);
    EXPECT_GT(read.programs.size(), 1000u);
}

TEST(tape_file, a_file_of_more_blocks_than_are_indexed_is_read_up_to_them)
{
    // A program, then loop ends past the most blocks indexed, each a byte:
    // the program is read and the rest cut with a note, whose block is the
    // first one not read.
    bytes file = tzx(program_block("A"));
    append(file, bytes((std::size_t{1} << 20) + 5, 0x25));
    tape_file read;
    std::string error;
    ASSERT_TRUE(read_tape_file(file, tape_kind::tzx, read, error)) << error;
    EXPECT_EQ(played_names(read), "A");
    EXPECT_EQ(read.fault, "");
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0], "block 1048577: the file is read no further: more than 1048576 blocks");
}

TEST(tape_file, programs_past_the_most_asked_for_are_counted_not_kept)
{
    std::vector<tape_entry> five;
    for (const char* name : {"A", "B", "C", "D", "E"})
        five.push_back(entry(name, 13, 0));
    five[1].pause_ms = 700;
    five[2].pause_ms = 300;
    for (const tape_kind kind : {tape_kind::p81, tape_kind::tzx}) {
        SCOPED_TRACE(static_cast<int>(kind));
        bytes file = write_tape_file(five, kind, "");
        tape_file read;
        std::string error;
        ASSERT_TRUE(read_tape_file(file, kind, read, error, 2)) << error;
        EXPECT_EQ(played_names(read), "AB");
        EXPECT_EQ(read.left_out, 3u);
        if (kind == tape_kind::tzx) {
            EXPECT_EQ(read.programs[1].pause_ms, 700u); // not C's pause added to it
        }
        // A fault after the programs left out names the program by its
        // place in the file.
        append(file, {kind == tape_kind::tzx ? std::uint8_t{0x19} : std::uint8_t{0xA6}, 1, 2});
        ASSERT_TRUE(read_tape_file(file, kind, read, error, 2)) << error;
        EXPECT_EQ(read.left_out, 3u);
        EXPECT_NE(read.fault, "");
        if (kind == tape_kind::p81) {
            EXPECT_NE(read.fault.find("program 6 ends after 2 bytes"), std::string::npos) << read.fault;
        }
    }
}

TEST(tape_file, programs_before_a_fault_are_kept_and_the_fault_placed)
{
    struct row {
        const char* why;
        bytes file;
        tape_kind kind;
        std::size_t programs;
        const char* fault;
    };
    bytes stray = write_tape_file({entry("A", 13, 0), entry("B", 13, 0)}, tape_kind::p81, "");
    stray.push_back(0x26); // one byte after the last program
    bytes unknown = tzx(program_block("A"));
    append(unknown, {0x4B, 0xFF, 0, 0, 0, 1}); // a block the table lacks: its length runs past the end
    bytes skipped = tzx({0x4B, 2, 0, 0, 0, 9, 9}); // the same, whole: skipped by its length
    append(skipped, program_block("A"));
    const row rows[] = {
        {"a stray byte after the last program of a .p81", stray, tape_kind::p81, 2,
         "the file makes no sense from byte 28 on: program 3 ends after 0 bytes, before E_LINE tells its length"},
        {"a block the table lacks, cut short", unknown, tape_kind::tzx, 1,
         "the file makes no sense from byte 117 on: block 2 (0x4B) runs past the end of the file"},
        {"a block the table lacks, whole", skipped, tape_kind::tzx, 1, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        tape_file read;
        std::string error;
        ASSERT_TRUE(read_tape_file(r.file, r.kind, read, error)) << error;
        EXPECT_EQ(read.programs.size(), r.programs);
        EXPECT_EQ(read.fault, r.fault);
    }
}

TEST(tape_file, a_text_shows_its_control_characters_as_hex)
{
    // A newline would forge a line of --list; CSI (0x9B raw, or C2 9B in
    // UTF-8) and ESC would work the terminal. Other UTF-8 passes.
    const bytes text = {'a', '\n', 'b', 0x9B, 'c', 0xC2, 0x9B, 'd', 0x1B, 0xC3, 0xA9, 0xE2, 0x96, 0x88, 0xFF};
    bytes file = tzx({0x30, static_cast<std::uint8_t>(text.size())});
    append(file, text);
    append(file, program_block("A"));
    tape_file read;
    std::string error;
    ASSERT_TRUE(read_tape_file(file, tape_kind::tzx, read, error)) << error;
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0], "text: a\\x0Ab\\x9Bc\\xC2\\x9Bd\\x1B\xC3\xA9\xE2\x96\x88\\xFF");
}

TEST(tape_file, pauses_add_up_without_wrapping_and_are_written_at_most_as_the_longest)
{
    // 65537 pauses of 65535 ms after one program: more than 32 bits of ms.
    bytes file = tzx(program_block("A"));
    for (int i = 0; i < 65537; ++i)
        append(file, {0x20, 0xFF, 0xFF});
    tape_file read;
    std::string error;
    ASSERT_TRUE(read_tape_file(file, tape_kind::tzx, read, error)) << error;
    ASSERT_EQ(read.programs.size(), 1u);
    EXPECT_EQ(read.programs[0].pause_ms, 0xFFFFFFFFu);
    const bytes written = write_tape_file(read.programs, tape_kind::tzx, "");
    tape_file again;
    ASSERT_TRUE(read_tape_file(written, tape_kind::tzx, again, error)) << error;
    EXPECT_EQ(again.programs[0].pause_ms, 65535u);
}

TEST(tape_file, errors_name_the_program_by_its_place_on_the_tape_and_a_block_by_its_own)
{
    struct row {
        const char* why;
        bytes file;
        const char* error;
    };
    // A text, then the only program, whose E_LINE is impossible: program 1,
    // in block 2.
    bytes after_text = tzx({0x30, 1, 'x'});
    bytes bad = program_block("A");
    bad[bad.size() - 13 + 11] = 0;
    bad[bad.size() - 13 + 12] = 0;
    append(after_text, bad);
    const row rows[] = {
        {"the only program after a text", after_text, "program 1: E_LINE 0x0000 gives an impossible length"},
        // A generalised block whose length is 0: it holds no head.
        {"a block of length 0", tzx({0x19, 0, 0, 0, 0}), "block 1 (0x19) is 0 bytes long, too short for what its head says it holds"},
        {"a jump outside the file", tzx({0x23, 5, 0}), "block 1 (0x23) leads to block 6, outside the file"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        tape_file read;
        std::string error;
        EXPECT_FALSE(read_tape_file(r.file, tape_kind::tzx, read, error));
        EXPECT_EQ(error, r.error);
    }
}

} // namespace
