// A program of a tape file as the level of the line that a player gives the
// machine: high (signal) or low (silence) over time, as samples to be heard.
// A TZX block's pulses are played from the level before it, each symbol's
// first pulse starting as its flag says and every further pulse turning the
// level over; a P-file's and a .p81's are played with the ZX81's own
// symbols. It makes samples and hears nothing: the commands hear them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tapefile/tape_file.h"

// The rate of the samples: a player's usual one, at which a pulse of the
// ZX81 (530 T-states of 3.5 MHz) is nearly seven samples long.
inline constexpr std::int64_t LEVELS_RATE = 44100;

// Where a player is in one program's block.
struct level_player {
    const tape_entry* entry = nullptr;  // the program played
    std::vector<tape_symbol> own;       // the ZX81's symbols, for an entry without its own
    int stage = 0;                      // lead-in, tone, name and data, pause, end
    std::size_t run = 0;                // the tone's run under way
    std::uint32_t repeat = 0;           // its repeats played
    std::uint64_t bit = 0;              // the data's bit under way, the name's first
    std::size_t pulse = 0;              // the symbol's pulse under way
    bool high = false;                  // the level of the pulse under way
    double left = 0.0;                  // T-states left of that pulse
    bool ended = false;                 // no pulse is left
};

// Starts playing the entry: a second of silence at the level before the
// block, its tone and its data, then its pause (a second at the most) and
// half a second more.
level_player start_levels(const tape_entry& entry);

// The next count samples of the line at LEVELS_RATE, each the part of its
// time the line is high (0 to 1). Returns how many were made: fewer than
// count only at the end.
std::size_t play_levels(level_player& player, float* samples, std::size_t count);
