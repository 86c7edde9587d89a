// Tape files: the forms in which archives and emulators keep ZX81 programs,
// read into programs and written back. A P-file (.p, .81) is the memory
// from 0x4009 to E_LINE - 1; a .p81 is the name (bit 7 set on its last
// character) and then the P-file, program after program, which is what the
// machine's SAVE puts on tape after its silence; a TZX keeps a whole tape:
// each program as a block of pulses, the pauses between them, and texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class tape_kind {
    p_file, // .p or .81: one program, no name
    p81,    // .p81: names and programs, one after the other
    tzx,    // TZX: the pulses of a whole tape
};

// How a TZX block makes one symbol of its data: the level of its first pulse
// and the length of every pulse, in T-states of a 3.5 MHz clock.
struct tape_symbol {
    std::uint8_t start = 3;              // 0 toggle the level, 1 keep it, 2 force low, 3 force high
    std::vector<std::uint16_t> pulses;   // the pulses' lengths, the first at that level, then alternating
};

// A run of a TZX block's pilot: one symbol played again and again.
struct pilot_run {
    std::uint8_t symbol = 0;  // which of the pilot's symbols
    std::uint16_t repeat = 0; // how many times
};

// How a TZX block plays its program: the tone before the data, the data's
// two symbols, and the level of the line before its first pulse.
struct tape_pulses {
    std::vector<tape_symbol> symbols;  // the data's symbols (a 0 and a 1); empty: the ZX81's own
    std::vector<tape_symbol> pilot;    // the tone's symbols
    std::vector<pilot_run> pilot_runs; // the tone, run by run; empty: none
    bool starts_high = false;          // the level of the line before the block's first pulse
};

// One program of a tape file.
struct tape_entry {
    std::vector<std::uint8_t> name; // its name's codes, bit 7 on the last; empty in a P-file
    std::vector<std::uint8_t> data; // the P-file: the bytes from 0x4009 to E_LINE - 1
    std::size_t surplus = 0;        // bytes after E_LINE, which the machine never loads
    std::uint32_t pause_ms = 0;     // the silence after it on the tape (pauses add up to 2^32 - 1 at the most)
    tape_pulses pulses;             // how a TZX block plays it; empty: as the ZX81's SAVE does
    std::string not_zx81;           // why a TZX block cannot be played as the ZX81's signal; empty: it can
};

// A tape file, read.
struct tape_file {
    tape_kind kind = tape_kind::p_file;
    std::vector<tape_entry> programs;  // in the order of the tape
    std::vector<std::string> notes;    // what was read around the programs (TZX texts, skipped blocks)
    std::string fault;                 // where and why the file stops making sense after its programs; empty: it does not
    std::uint64_t left_out = 0;        // programs past the most asked for: read and counted, not kept
};

// The most bytes a P-file can hold: the ZX81's memory from 0x4009 to 0xFFFF.
inline constexpr std::size_t LARGEST_P_FILE = 0x10000 - 0x4009;

// The kind of a tape file by its first bytes (a TZX starts "ZXTape!") and
// else by its name's extension (.p81; anything else is a P-file).
tape_kind tape_kind_of(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether a path names a tape file by its extension (.p, .81, .p81, .tzx,
// in either case), rather than a recording.
bool is_tape_file_name(const std::string& path);

// Reads a tape file of the kind given. Returns false with the reason in
// error (one of messages.h's reasons, filled in) when it holds no program
// before the first fault; a fault after programs is kept in file.fault.
// Programs past the first most are read as far as telling where they end,
// and counted in file.left_out, not kept: a file of a million tiny programs
// costs no more memory than its first few.
bool read_tape_file(const std::vector<std::uint8_t>& bytes, tape_kind kind, tape_file& file, std::string& error,
                    std::size_t most = SIZE_MAX);

// The line a player gives the machine: high (signal) or low (silence), from
// the level before a symbol and the symbol's start (0 an edge, 1 no edge,
// 2 low, 3 high).
bool symbol_start_level(std::uint8_t start, bool before);

// The bytes of a tape file of the kind given holding the programs; a P-file
// holds the first only. description goes into a TZX as a text block.
std::vector<std::uint8_t> write_tape_file(const std::vector<tape_entry>& programs, tape_kind kind,
                                          const std::string& description);

// The P-file that starts at bytes[0] of the available ones: its length is
// E_LINE - 0x4009, E_LINE being the word at offset 11. Returns false with
// the reason in error; number names the program in it.
bool read_p_file_at(const std::uint8_t* bytes, std::size_t available, unsigned number, std::vector<std::uint8_t>& data,
                    std::string& error);
