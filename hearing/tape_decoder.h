// From the machine's bits to programs: bytes, the name, and the data up to
// the length that the data's own E_LINE gives, with LOAD's rules for names.
#pragma once

#include <cstdint>
#include <vector>

#include "hearing/machine_bits.h"

// Where the data goes in the ZX81's memory, and the smallest load: the load
// ends when the next address reaches E_LINE, which comes with the data at
// offsets 11 and 12, so no load ends before 13 bytes.
inline constexpr std::uint32_t PROGRAM_START = 0x4009;
inline constexpr std::uint32_t E_LINE_LOW_OFFSET = 11;
inline constexpr std::uint32_t E_LINE_HIGH_OFFSET = 12;
inline constexpr std::uint32_t SMALLEST_PROGRAM = 13;

// How reading one program ended.
enum class program_outcome {
    loaded,            // all E_LINE - 0x4009 bytes arrived
    time_out,          // a time-out inside the data: the machine fails the load
    recording_ended,   // the recording ends inside the data
    impossible_length, // E_LINE lies below 0x4009 + 13
    broken,            // every byte arrived, but they do not hold together as a program: LOAD
                       // ends as if all went well, and what the machine then holds is not the program
};

// Figures of the bits of one value.
struct bit_figures {
    std::uint64_t count = 0;       // bits of this value
    std::uint64_t timed = 0;       // of them, those followed by another bit
    double seconds = 0.0;          // their lengths from start to next start, added up
    std::uint64_t least_polls = 0; // fewest polls of one bit (when count > 0)
    std::uint64_t most_polls = 0;  // most polls of one bit
    std::uint64_t near_edge = 0;   // bits within EDGE_MARGIN polls of a window's edge
};

// What the signal of one program looked like.
struct program_figures {
    bit_figures zero;                  // the 0 bits
    bit_figures one;                   // the 1 bits
    std::uint64_t short_bursts = 0;    // bursts the machine ignored
    std::uint64_t wrapped_bits = 0;    // bursts longer than 276 polls (the count wrapped)
    std::uint64_t pulse_intervals = 0; // pulse to next pulse inside bits, counted
    double pulse_seconds = 0.0;        // and their time added up
};

// Bits this close to the edge of their window are at risk on a real machine.
inline constexpr std::uint64_t EDGE_MARGIN = 10;
// A burst within this many polls of a window's edge is a coin toss: a poll or
// two more or less, as another machine or another volume may give, reads it
// otherwise.
inline constexpr std::uint8_t COIN_TOSS_POLLS = 3;
// Margins are counted up to this many polls; a burst this far from every
// edge is sure.
inline constexpr std::uint8_t SURE_MARGIN = 20;

// One program as the machine read it.
struct tape_program {
    std::vector<std::uint8_t> name;                    // the name's codes, bit 7 set on the last
    std::vector<std::uint8_t> data;                    // the bytes from 0x4009 on
    std::uint32_t length = 0;                          // E_LINE - 0x4009, once 13 bytes have arrived; else 0
    std::uint32_t e_line = 0;                          // E_LINE as loaded
    double start_seconds = 0.0;                        // the first bit of the name
    double end_seconds = 0.0;                          // the last bit, or where the load failed
    double silence_before = 0.0;                       // from the last bit before the name (or the start) to its first
    program_outcome outcome = program_outcome::loaded; // how it ended
    program_figures figures;                           // the signal's figures
    std::vector<std::uint8_t> margins;                 // per data byte: its bursts' least distance from a window's edge
    std::vector<std::uint32_t> odd_bytes;              // data offsets, in order, of bytes beside an odd silence
};

// Whether the bytes of a program hold together as the machine keeps one (its
// system variables, lines, display file and variables where they belong).
// The tape has no checksum: a bit misread early, or a tone that ran into the
// name and shifted every bit, gives bytes that LOAD takes without a word but
// that are no program. The hearing knows no BASIC; its users hand the check in.
using program_check = bool (*)(const std::vector<std::uint8_t>& data);

// Where the decoder is in LOAD.
enum class decoder_phase {
    before_time_out, // dropping bytes until a time-out (also after a wrong name)
    name,            // reading the name
    data,            // reading the data
};

struct tape_decoder {
    std::vector<std::uint8_t> wanted;                     // the name asked for (bit 7 on its last code); empty: any
    decoder_phase phase = decoder_phase::before_time_out; // where LOAD is
    std::uint8_t byte = 0;                                // the bits of the byte so far
    int bits = 0;                                         // how many
    bool has_last_bit = false;                            // a bit came before this one, since the last time-out
    int last_value = 0;                                   // its value
    double last_start = 0.0;                              // its start
    double last_end = 0.0;                                // and its last poll
    double last_sound = 0.0;                              // the last poll of the last bit heard, in any phase
    double gap_seconds[2] = {};                           // silences before the 0s and before the 1s, added up
    std::uint64_t gaps[2] = {};                           // how many
    std::uint8_t margin = SURE_MARGIN;                    // the least margin of the byte so far
    tape_program program;                                 // the program being read
};

// A decoder for LOAD "NAME" (wanted holds its codes) or LOAD "" (empty).
tape_decoder make_tape_decoder(const std::vector<std::uint8_t>& wanted);

// Hands one event of the machine to the decoder. Returns true when a program
// has ended (loaded or failed): it is in decoder.program until the decoder
// is told to go on with begin_next_program.
bool decode_event(tape_decoder& decoder, const machine_event& event);

// At the end of the recording: returns true when a program was being loaded,
// which has now failed.
bool finish_decoding(tape_decoder& decoder, double end_seconds);

// The cycles LOAD spends on a byte past a bit's usual ones (BYTE_DROPPED_CYCLES
// and the others), told by the phase the decoder was in before the byte's
// last bit, the decoder after it, and whether that bit ended the program.
std::uint64_t byte_cycles(decoder_phase before, const tape_decoder& after, bool ended);

// Goes on after a program has ended, looking for the next one as LOAD would
// look for one after a reset.
void begin_next_program(tape_decoder& decoder);
