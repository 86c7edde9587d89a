// The reasons a tape file cannot be read, and the notes of what was read
// around its programs, for zx81load, zx81list and the page to show after the
// file's name. Each is a printf format whose placeholders take numbers or a
// text; a value is always passed as an argument, never as the format.
#pragma once

// Why a tape file cannot be read.
inline constexpr char TAPE_EMPTY[] = "no program in the file";
inline constexpr char TAPE_BEFORE_LENGTH[] = "program %u ends after %u bytes, before E_LINE tells its length";
inline constexpr char TAPE_IMPOSSIBLE[] = "program %u: E_LINE 0x%04X gives an impossible length";
inline constexpr char TAPE_CUT[] = "program %u: E_LINE gives %u bytes, the file holds %u";
inline constexpr char TAPE_ENDLESS_NAME[] = "program %u: its name has no end within 127 characters";
inline constexpr char TAPE_TOO_LONG[] = "longer than the 49143 bytes a ZX81 can hold";
inline constexpr char TZX_HEADER[] = "not a TZX file: it does not start with ZXTape!";
inline constexpr char TZX_VERSION[] = "TZX version %u.%u, where 1.x is read";
inline constexpr char TZX_PAST_END[] = "block %u (0x%02X) runs past the end of the file";
inline constexpr char TZX_SHORT_BLOCK[] = "block %u (0x%02X) is %llu bytes long, too short for what its head says it holds";
inline constexpr char TZX_BAD_DATA[] = "block %u (0x19): %s";
inline constexpr char TZX_NO_SYMBOLS[] = "its data has %u kinds of symbol, where a ZX81 program has two";
inline constexpr char TZX_HUGE_DATA[] = "its data of %llu symbols is more than the block holds";
inline constexpr char TZX_NOT_BYTES[] = "its data of %llu symbols is no whole number of bytes";
inline constexpr char TZX_LONG_PILOT[] = "its pilot of %llu pulses is longer than any tape plays";
inline constexpr char TZX_JUMP_OUTSIDE[] = "block %u (0x%02X) leads to block %lld, outside the file";
// Where a file stops making sense, after the programs before it, which are kept.
inline constexpr char TAPE_STOPS[] = "the file makes no sense from byte %llu on: %s";

// What a TZX holds besides its programs, as notes.
inline constexpr char NOTE_TEXT[] = "text: %s";
inline constexpr char NOTE_SKIPPED[] = "block %u (0x%02X) skipped: it holds no ZX81 program";
inline constexpr char NOTE_STOP[] = "block %u: the tape stops here";
inline constexpr char NOTE_MORE[] = "block %u: more notes are left out";
// A tape is followed through its jumps, loops and calls for at most as many
// blocks and as many bytes of programs as the largest file played straight.
// A file of more blocks than this is read up to it: each block costs the
// reading a place in its index, and no tape of ZX81 programs comes near.
inline constexpr char NOTE_BLOCKS[] = "block %u: the file is read no further: more than 1048576 blocks";
inline constexpr char NOTE_BOUND[] = "block %u: the tape is followed no further: more than 16777216 blocks or 64 MiB of programs played";

// Why the pulses of a TZX block are not the ZX81's signal.
inline constexpr char NOT_ZX81_SHAPE[] = "its %u lasts %u polls, outside the machine's window of %u to %u";
inline constexpr char NOT_ZX81_GAP[] = "the silence after its %u lasts %.2f ms, where the machine needs 0.41 to 5.36";
