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
inline constexpr char TZX_UNKNOWN[] = "block %u is of type 0x%02X, whose length cannot be known";
inline constexpr char TZX_BAD_DATA[] = "block %u (0x19): %s";
inline constexpr char TZX_NO_SYMBOLS[] = "its data has %u kinds of symbol, where a ZX81 program has two";
inline constexpr char TZX_HUGE_DATA[] = "its data of %llu symbols is more than the block holds";
inline constexpr char TZX_NOT_BYTES[] = "its data of %llu symbols is no whole number of bytes";

// What a TZX holds besides its programs, as notes.
inline constexpr char NOTE_TEXT[] = "text: %s";
inline constexpr char NOTE_SKIPPED[] = "block %u (0x%02X) skipped: it holds no ZX81 program";
inline constexpr char NOTE_STOP[] = "block %u: the tape stops here";

// Why the pulses of a TZX block are not the ZX81's signal.
inline constexpr char NOT_ZX81_SHAPE[] = "its %u lasts %u polls, outside the machine's window of %u to %u";
inline constexpr char NOT_ZX81_GAP[] = "the silence after its %u lasts %.2f ms, where the machine needs 0.41 to 5.36";
