// The vote that rebuilds a program from the lined-up takes: every bit by the
// sure majority of the takes that read it; then the bytes that the bits leave
// open go to the P-file's own structure (structure_settling.h).
#pragma once

#include <cstdint>
#include <vector>

#include "rebuild/take_alignment.h"
#include "rebuild/take_reading.h"

// The most confidence a bit of a run not sure of its place votes with: less
// than a sure bit's.
inline constexpr float UNSURE_PLACE_CONFIDENCE = SURE_BIT / 2.0f;

// How a byte of the rebuilt program was settled.
enum class byte_settling {
    agreed,    // every take read it, and read it alike
    voted,     // the takes differed, or some lost it: the sure majority chose
    structure, // the bits left it open; the file's structure chose
    uncertain, // still open: value holds the likeliest
};

struct recovered_byte {
    std::uint8_t value = 0;                         // the value chosen, or the likeliest
    std::uint8_t open_bits = 0;                     // bits no sure majority chose
    byte_settling settling = byte_settling::agreed; // how
};

// A byte as one take read it.
inline constexpr std::int16_t BYTE_LOST = -1; // the take lacks some of its bits

struct program_recovery {
    bool found = false;                              // some take holds the program
    std::vector<std::uint8_t> name;                  // the name's codes, bit 7 on the last
    std::vector<std::uint8_t> data;                  // the bytes from 0x4009 on: the P-file
    std::vector<recovered_byte> bytes;               // how each byte of data was settled
    std::vector<std::vector<std::int16_t>> readings; // per take, per byte of data: its value, or BYTE_LOST
    std::size_t voted = 0;                           // bytes settled by the vote
    std::size_t by_structure = 0;                    // bytes settled by the structure
    std::size_t uncertain = 0;                       // bytes still open
};

// Rebuilds the program that the takes hold: the vote, then the structure.
program_recovery recover_program(const std::vector<take_reading>& takes, const take_alignment& alignment);

// The bit position (from the name's first bit) of byte offset of the data.
std::uint64_t data_bit_position(const program_recovery& recovery, std::size_t offset);
