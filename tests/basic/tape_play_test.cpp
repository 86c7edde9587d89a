// Tests of playing a tape file's program to the machine: the verdict comes
// from hearing the pulses the block describes, so a block whose bytes are
// a sound program fails when its pulses are not what the machine reads:
// symbols that start on the wrong level, a tone that runs into the name,
// symbols the machine cannot tell apart or reads the other way round.
#include "basic/tape_play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tapefile/tzx_file.h"

namespace {

// A program of 300 bytes named GAME, its E_LINE saying so.
tape_entry game()
{
    tape_entry entry;
    entry.name = {0x2C, 0x26, 0x32, 0x2A | 0x80};
    entry.data.assign(300, 0x00);
    entry.data[11] = static_cast<std::uint8_t>((0x4009 + 300) & 0xFF);
    entry.data[12] = static_cast<std::uint8_t>((0x4009 + 300) >> 8);
    for (std::size_t i = 13; i < entry.data.size(); ++i)
        entry.data[i] = static_cast<std::uint8_t>(i * 37);
    return entry;
}

// The ZX81's symbols, each starting as start says.
std::vector<tape_symbol> symbols_starting(std::uint8_t start)
{
    std::vector<tape_symbol> symbols = zx81_symbols();
    for (tape_symbol& symbol : symbols)
        symbol.start = start;
    return symbols;
}

// Whether text starts with start.
bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

TEST(tape_play, the_verdict_follows_from_the_pulses)
{
    struct row {
        const char* why;
        std::vector<tape_symbol> symbols;
        std::vector<tape_symbol> pilot;
        std::vector<pilot_run> runs;
        const char* verdict; // the start of why it fails; empty: it loads
    };
    const std::vector<tape_symbol> own = zx81_symbols();
    std::vector<tape_symbol> swapped = {own[1], own[0]};
    std::vector<tape_symbol> stretched = own;
    for (tape_symbol& symbol : stretched)
        for (std::uint16_t& pulse : symbol.pulses)
            pulse = static_cast<std::uint16_t>(pulse * 3);
    // A tone of the ZX81's pulses (530 high, 520 low) with no silence
    // between it and the name: the machine takes the tone and the name's
    // first burst as one.
    const tape_symbol tone{0, {530, 520}};
    // The same tone, then silence before the name: a symbol of one pulse
    // with no edge (1) goes on low, 100 times 65535 T-states, 1.9 seconds.
    const tape_symbol gap{1, {65535}};
    const row rows[] = {
        {"the ZX81's own symbols, as its SAVE makes them", {}, {}, {}, ""},
        {"forced high (3)", symbols_starting(3), {}, {}, ""},
        {"an edge (0): from the low line before, high", symbols_starting(0), {}, {}, ""},
        {"no edge (1): the first pulse goes on low, and every burst is shifted", symbols_starting(1), {}, {}, "the machine"},
        {"forced low (2): the bursts are the silences", symbols_starting(2), {}, {}, "the machine"},
        {"a 0 and a 1 the other way round", swapped, {}, {}, "the machine"},
        {"pulses three times too long", stretched, {}, {}, "the machine"},
        {"a tone that runs into the name", {}, {tone}, {{0, 2000}}, "the machine"},
        {"a tone, then silence before the name", {}, {tone, gap}, {{0, 2000}, {1, 100}}, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        tape_entry entry = game();
        entry.pulses.symbols = r.symbols;
        entry.pulses.pilot = r.pilot;
        entry.pulses.pilot_runs = r.runs;
        const std::string verdict = machine_verdict(entry);
        if (*r.verdict == '\0')
            EXPECT_EQ(verdict, "");
        else
            EXPECT_TRUE(starts_with(verdict, r.verdict)) << verdict;
    }
}

TEST(tape_play, a_nameless_p_file_is_played_under_a_name_and_loads)
{
    tape_entry entry = game();
    entry.name.clear();
    EXPECT_EQ(machine_verdict(entry), "");
}

} // namespace
