// The line a player gives the machine, pulse by pulse. A TZX's pulses are
// lengths in T-states of a 3.5 MHz clock; a sample is the part of its time
// that the line is high, so that a pulse's edges fall where they fall
// between two samples and no length is rounded to a sample.
#include "tapefile/tape_levels.h"

#include <algorithm>

#include "tapefile/tzx_file.h"

namespace {

constexpr double T_STATES_PER_SECOND = 3500000.0;
constexpr double T_STATES_PER_SAMPLE = T_STATES_PER_SECOND / static_cast<double>(LEVELS_RATE);
constexpr double LEAD_IN_T = T_STATES_PER_SECOND;       // the machine waits in LOAD before the tape starts
constexpr double LEAD_OUT_T = T_STATES_PER_SECOND / 2.0; // and the tape runs on after the pause
constexpr double T_PER_MS = T_STATES_PER_SECOND / 1000.0;
// The machine's verdict on a program is settled by the time-out after its
// last bit (5.36 ms): a longer pause after it is played as a second.
constexpr std::uint32_t LONGEST_PAUSE_PLAYED_MS = 1000;

enum stage_of_play { LEAD_IN, TONE, DATA, PAUSE, END };

// The data symbols of the entry's block.
const std::vector<tape_symbol>& data_symbols(const level_player& player)
{
    return player.entry->pulses.symbols.empty() ? player.own : player.entry->pulses.symbols;
}

// The data's bit at index: the name's bits, then the data's, most
// significant first.
unsigned data_bit(const tape_entry& entry, std::uint64_t index)
{
    const std::uint64_t byte = index / 8;
    const std::uint8_t value = byte < entry.name.size() ? entry.name[byte] : entry.data[byte - entry.name.size()];
    return (value >> (7 - index % 8)) & 1u;
}

// Plays the next pulse of symbol; false when its pulses are over.
bool symbol_pulse(level_player& player, const tape_symbol& symbol)
{
    if (player.pulse >= symbol.pulses.size()) {
        player.pulse = 0;
        return false;
    }
    player.high = player.pulse == 0 ? symbol_start_level(symbol.start, player.high) : !player.high;
    player.left = symbol.pulses[player.pulse++];
    return true;
}

// Moves on to the next pulse (or stretch of one level); false at the end.
bool next_pulse(level_player& player)
{
    const tape_entry& entry = *player.entry;
    for (;;) {
        switch (player.stage) {
        case LEAD_IN:
            player.stage = TONE;
            player.high = entry.pulses.starts_high;
            player.left = LEAD_IN_T;
            return true;
        case TONE: {
            if (player.run >= entry.pulses.pilot_runs.size()) {
                player.stage = DATA;
                break;
            }
            const pilot_run& run = entry.pulses.pilot_runs[player.run];
            if (symbol_pulse(player, entry.pulses.pilot[run.symbol]))
                return true;
            if (++player.repeat >= run.repeat) {
                player.repeat = 0;
                ++player.run;
            }
            break;
        }
        case DATA: {
            const std::vector<tape_symbol>& symbols = data_symbols(player);
            if (player.bit >= 8 * std::uint64_t{entry.name.size() + entry.data.size()} || symbols.size() < 2) {
                player.stage = PAUSE;
                break;
            }
            if (symbol_pulse(player, symbols[data_bit(entry, player.bit)]))
                return true;
            ++player.bit;
            break;
        }
        case PAUSE:
            // A pause leaves the line low.
            player.stage = END;
            player.high = false;
            player.left = std::min(entry.pause_ms, LONGEST_PAUSE_PLAYED_MS) * T_PER_MS + LEAD_OUT_T;
            return true;
        default: return false;
        }
    }
}

} // namespace

level_player start_levels(const tape_entry& entry)
{
    level_player player;
    player.entry = &entry;
    if (entry.pulses.symbols.empty())
        player.own = zx81_symbols();
    return player;
}

std::size_t play_levels(level_player& player, float* samples, std::size_t count)
{
    std::size_t made = 0;
    while (made < count && !player.ended) {
        double need = T_STATES_PER_SAMPLE;
        double high = 0.0;
        while (need > 0.0) {
            if (player.left <= 0.0 && !next_pulse(player)) {
                player.ended = true;
                break;
            }
            const double take = std::min(need, player.left);
            if (player.high)
                high += take;
            player.left -= take;
            need -= take;
        }
        if (need < T_STATES_PER_SAMPLE)
            samples[made++] = static_cast<float>(high / T_STATES_PER_SAMPLE);
    }
    return made;
}
