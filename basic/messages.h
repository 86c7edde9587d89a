// Every text that zx81list writes, and the check's findings that zx81load
// and the page show too, in one place. Each is a printf format whose
// placeholders take a path, an offset or a number; a value is always passed
// as an argument, never as the format. Errors are one line that starts
// "zx81list: " and names the file it is about.
#pragma once

// The findings of the check, each about the byte at a file offset.
inline constexpr char CHECK_TOO_SHORT[] = "the file is %u bytes, too short for the system variables (116 bytes)";
inline constexpr char CHECK_VERSN[] = "VERSN is 0x%02X, not 0";
inline constexpr char CHECK_E_LINE[] = "E_LINE is 0x%04X, not 0x%04X where the file ends";
inline constexpr char CHECK_OUTSIDE[] = "%s is 0x%04X, outside the file (0x407D to 0x%04X)";
inline constexpr char CHECK_ORDER[] = "D_FILE 0x%04X, VARS 0x%04X and E_LINE 0x%04X are out of order";
inline constexpr char CHECK_HEADER_PAST[] = "a line starts %u bytes before D_FILE, too few for its number and length";
inline constexpr char CHECK_LENGTH_PAST[] = "line %u: its length %u runs past D_FILE (0x%04X)";
inline constexpr char CHECK_NO_NEWLINE[] = "line %u does not end with NEWLINE (0x76)";
inline constexpr char CHECK_DISPLAY_SIZE[] = "the display file is %u bytes, neither 25 (collapsed) nor 793 (full)";
inline constexpr char CHECK_COLLAPSED[] = "the collapsed display file holds 0x%02X where only NEWLINEs (0x76) belong";
inline constexpr char CHECK_DISPLAY_START[] = "the display file starts with 0x%02X, not NEWLINE (0x76)";
inline constexpr char CHECK_DISPLAY_LINE[] = "display line %u does not hold 32 characters and a NEWLINE (0x76)";
inline constexpr char CHECK_VARIABLES_END[] = "the variables end with 0x%02X, not 0x80, at E_LINE - 1";
// A line number of 16384 or more (its high byte 0x40 or more) is where LIST
// and RUN stop, as at D_FILE, whose NEWLINE (0x76) is such a byte.
inline constexpr char CHECK_PROGRAM_END[] =
    "line number %u (16384 or more) ends the program for LIST and RUN, %u bytes before D_FILE";
// NXTLIN is where the machine goes on running after LOAD: a line's start,
// or D_FILE, where nothing runs.
inline constexpr char CHECK_NXTLIN[] =
    "NXTLIN is 0x%04X, where LOAD would go on running: it should be a line's start or D_FILE (0x%04X)";
inline constexpr char CHECK_NXTLIN_INSIDE[] = "NXTLIN is 0x%04X, inside line %u, where LOAD would go on running: it "
                                              "should be a line's start (0x%04X for that line) or D_FILE (0x%04X)";
// A note: the ROM prints a line number in four places, so that the
// thousands of 10000 and more come out as a letter.
inline constexpr char CHECK_LINE_NUMBER[] = "line %u lists as %s: the ROM prints a line number in four places";
// A note, not a fault: the machine runs the five bytes, whatever the digits say.
inline constexpr char CHECK_NUMBER[] = "line %u: the number %s is held as %.10g";
inline constexpr char CHECK_FITS_1K[] = "needs %u bytes of RAM (%u up to E_LINE, %u to work in): fits a 1K ZX81";
inline constexpr char CHECK_NEEDS_MORE[] =
    "needs %u bytes of RAM (%u up to E_LINE, %u to work in): more than a 1K ZX81 has";
inline constexpr char CHECK_ABOVE_RAMTOP[] =
    "needs %u bytes of RAM (%u up to E_LINE, %u to work in): more than a 16K ZX81 loads; with more RAM, "
    "POKE 16389,%u and NEW before LOAD";

// The check summed up on one line, as zx81load's listing and the page show
// it: "sound" or the findings joined with "; ", then the RAM.
inline constexpr char CHECK_SOUND[] = "sound";
inline constexpr char CHECK_FAULT_AT[] = "offset %u (0x%04X): %s";
inline constexpr char CHECK_NOTE_AT[] = "offset %u (0x%04X): note: %s";

// Why the machine does not load a program of a tape file, heard from the
// pulses the file describes (zx81list and zx81load show them).
inline constexpr char PLAY_NOTHING[] = "the machine hears no program in its pulses";
inline constexpr char PLAY_TIME_OUT[] = "the machine times out in its data at byte %u of %u";
inline constexpr char PLAY_TIME_OUT_EARLY[] = "the machine times out in its data at byte %u, before E_LINE gives its length";
inline constexpr char PLAY_ENDED[] = "its pulses end inside its data at byte %u of %u";
inline constexpr char PLAY_IMPOSSIBLE[] = "the machine reads E_LINE 0x%04X, an impossible length";
inline constexpr char PLAY_OTHER_NAME[] = "the machine hears the name %s, where the file holds %s";
inline constexpr char PLAY_OTHER_BYTES[] = "the machine loads other bytes than the file holds, the first at offset %u";
inline constexpr char PLAY_AT_RISK[] = "the machine may read %u bytes wrongly, the first at offset %u";

// Problems with the file (exit status 1); notes do not change the status.
inline constexpr char MESSAGE_UNREADABLE[] = "zx81list: %s: cannot read: %s\n";
inline constexpr char MESSAGE_TOO_LONG[] = "zx81list: %s: cannot read: longer than the %u bytes a ZX81 can hold\n";
inline constexpr char MESSAGE_TAPE_TOO_LONG[] = "zx81list: %s: cannot read: larger than 16 MiB, more than any tape holds\n";
// A .p81 or a TZX that stops making sense after programs, which are listed.
inline constexpr char MESSAGE_FILE_STOPS[] = "zx81list: %s: %s\n";
inline constexpr char MESSAGE_CANNOT_WRITE[] = "zx81list: %s: cannot write: %s\n";
inline constexpr char STANDARD_OUTPUT_NAME[] = "standard output"; // the file of MESSAGE_CANNOT_WRITE
inline constexpr char MESSAGE_FAULT[] = "zx81list: %s: offset %u (0x%04X): %s\n";
inline constexpr char MESSAGE_NOTE[] = "zx81list: %s: offset %u (0x%04X): note: %s\n";
inline constexpr char MESSAGE_SURPLUS[] =
    "zx81list: %s: note: %u bytes after E_LINE, which the machine never loads, are left out\n";
// A file of several programs (.p81, TZX): each finding names its program.
inline constexpr char MESSAGE_PROGRAM_FAULT[] = "zx81list: %s: program %u: offset %u (0x%04X): %s\n";
inline constexpr char MESSAGE_PROGRAM_NOTE[] = "zx81list: %s: program %u: offset %u (0x%04X): note: %s\n";
inline constexpr char MESSAGE_NOT_PLAYABLE[] = "zx81list: %s: program %u: cannot be played to a ZX81: %s\n";

// A bad command line (exit status 2).
inline constexpr char MESSAGE_UNKNOWN_OPTION[] = "zx81list: unknown option %s (see zx81list --help)\n";
inline constexpr char MESSAGE_NO_FILE[] = "zx81list: no FILE.p given (see zx81list --help)\n";
inline constexpr char MESSAGE_TOO_MANY_ARGUMENTS[] = "zx81list: too many arguments: %s (see zx81list --help)\n";

// Standard output.
inline constexpr char MESSAGE_RAM[] = "%s: %s\n";
inline constexpr char MESSAGE_PROGRAM_RAM[] = "%s: program %u (%s): %s\n";
inline constexpr char MESSAGE_PROGRAM_HEADING[] = "program %u: %s\n";
inline constexpr char MESSAGE_VERSION[] = "zx81list %s\n";
inline constexpr char MESSAGE_USAGE[] =
    "Usage: zx81list [--check] FILE.p\n"
    "List the BASIC program of a ZX81 P-file as the ZX81's LIST shows it, and\n"
    "check the file's layout; each problem goes to standard error with its offset.\n"
    "FILE may also be a .81, or a .p81 or .tzx of several programs, each listed.\n"
    "\n"
    "  --check    check the file only: no listing, and the RAM the program needs\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Inverse characters stand between [ and ]; a code with no character shows as\n"
    "{XX} in hex; the block graphics are Unicode block elements.\n"
    "Exit status: 0 the file is sound, 1 it is not (or cannot be read),\n"
    "2 bad command line.\n";
