// Every text that zx81load writes, in one place. Each is a printf format whose
// placeholders take the recording's path, a name or a number; a value is
// always passed as an argument, never as the format. Errors are one line that
// starts "zx81load: " and names the file it is about.
#pragma once

// Problems with the recording (exit status 1).
inline constexpr char MESSAGE_UNREADABLE[] = "zx81load: %s: cannot read: %s\n";
inline constexpr char MESSAGE_NO_CHANNEL[] = "zx81load: %s: there is no channel %d: the recording has %d\n";
inline constexpr char MESSAGE_NO_PROGRAM[] = "zx81load: %s: no program found\n";
inline constexpr char MESSAGE_NAME_NOT_FOUND[] = "zx81load: %s: no program named %s on the recording\n";
inline constexpr char MESSAGE_ENDS_INSIDE[] =
    "zx81load: %s: the recording ends inside the program %s at byte %u of %u\n";
inline constexpr char MESSAGE_ENDS_BEFORE_LENGTH[] =
    "zx81load: %s: the recording ends inside the program %s at byte %u, before its length is known\n";
inline constexpr char MESSAGE_TIME_OUT[] =
    "zx81load: %s: time-out inside the data of %s at %.3f seconds, at byte %u of %u\n";
inline constexpr char MESSAGE_TIME_OUT_BEFORE_LENGTH[] =
    "zx81load: %s: time-out inside the data of %s at %.3f seconds, at byte %u, before its length is known\n";
// Follows any of the messages above, in place of its end of line, when a
// program loads from the recording turned upside down.
inline constexpr char MESSAGE_POLARITY_ADVICE[] =
    "; with the polarity inverted %s loads: invert the signal in the player or the recording\n";
inline constexpr char MESSAGE_IMPOSSIBLE_LENGTH[] =
    "zx81load: %s: E_LINE 0x%04X of %s gives an impossible length (a program has at least 13 bytes)\n";

// What follows "cannot read: " for a recording that opens but cannot be heard.
inline constexpr char REASON_BROKEN_HEADER[] = "broken %s header: %s";
inline constexpr char REASON_RATE_TOO_LOW[] =
    "a sample rate of %lld Hz is too low to carry the signal (%lld Hz at the least)";
inline constexpr char REASON_RATE_TOO_HIGH[] =
    "a sample rate of %lld Hz is more than zx81load takes (%lld Hz at the most)";

// Problems with the other files (exit status 1).
inline constexpr char MESSAGE_CANNOT_WRITE[] = "zx81load: %s: cannot write: %s\n";
inline constexpr char STANDARD_OUTPUT_NAME[] = "standard output"; // the file of MESSAGE_CANNOT_WRITE
inline constexpr char MESSAGE_OUTPUT_IS_RECORDING[] = "zx81load: %s: cannot write: it is the recording itself\n";
inline constexpr char MESSAGE_VERIFY_NAMELESS[] =
    "zx81load: %s: does not match %s: the recording holds no name, so the machine took the first %u "
    "bytes of the program as the name %s\n";
inline constexpr char MESSAGE_VERIFY_LENGTH[] = "zx81load: %s: does not match %s: loaded %u bytes, the file holds %u\n";
inline constexpr char MESSAGE_VERIFY_BYTE[] =
    "zx81load: %s: does not match %s: byte %u loaded as 0x%02X, the file holds 0x%02X\n";

// A bad command line (exit status 2).
inline constexpr char MESSAGE_UNKNOWN_OPTION[] = "zx81load: unknown option %s (see zx81load --help)\n";
inline constexpr char MESSAGE_MISSING_VALUE[] = "zx81load: option %s needs a value (see zx81load --help)\n";
inline constexpr char MESSAGE_BAD_NUMBER[] = "zx81load: option %s: bad number %s\n";
inline constexpr char MESSAGE_EMPTY_VALUE[] =
    "zx81load: option %s needs a value, not an empty one (see zx81load --help)\n";
inline constexpr char MESSAGE_EMPTY_PATH[] = "zx81load: the file name given as %s is empty (see zx81load --help)\n";
inline constexpr char MESSAGE_RATE_TOO_LOW[] =
    "zx81load: option --rate: %lld Hz is too low to carry the signal (%lld Hz at the least)\n";
inline constexpr char MESSAGE_RATE_TOO_HIGH[] =
    "zx81load: option --rate: %lld Hz is more than zx81load takes (%lld Hz at the most)\n";
inline constexpr char MESSAGE_BAD_NAME[] = "zx81load: option --name: the ZX81 has no character %s for a name\n";
inline constexpr char MESSAGE_NO_RECORDING[] = "zx81load: no RECORDING given (see zx81load --help)\n";
inline constexpr char MESSAGE_TOO_MANY_ARGUMENTS[] = "zx81load: too many arguments: %s (see zx81load --help)\n";
inline constexpr char MESSAGE_LIST_CONFLICT[] = "zx81load: --list takes no OUTPUT.p, --verify or --name\n";
inline constexpr char MESSAGE_VERIFY_CONFLICT[] = "zx81load: --verify takes no OUTPUT.p\n";
inline constexpr char MESSAGE_RECOVER_CONFLICT[] = "zx81load: --recover takes no --list or --verify\n";
inline constexpr char MESSAGE_FORCE_ALONE[] = "zx81load: --force goes with --recover only\n";

// The end of --recover when the program cannot be rebuilt whole (exit
// status 1): the path is OUTPUT.p, the name the program's.
inline constexpr char MESSAGE_NOTHING_TO_REBUILD[] = "zx81load: %s: not written: no take holds %s\n";
inline constexpr char MESSAGE_UNCERTAIN[] = "zx81load: %s: %s of %s left uncertain; nothing written\n";
inline constexpr char MESSAGE_UNCERTAIN_WRITTEN[] =
    "zx81load: %s: %s of %s left uncertain; written with the likeliest values\n";

// Standard output.
inline constexpr char MESSAGE_LOADED[] = "%s: %u bytes\n";
inline constexpr char MESSAGE_VERIFIED[] = "%s: %u bytes, the same as %s\n";
inline constexpr char MESSAGE_VERSION[] = "zx81load %s\n";
inline constexpr char MESSAGE_USAGE[] =
    "Usage: zx81load [options] RECORDING [OUTPUT.p]\n"
    "       zx81load --recover OUT.p [options] RECORDING...\n"
    "Hear a ZX81 tape recording the way the ZX81's LOAD does and write the program\n"
    "it would load. Without OUTPUT.p it only checks that the program loads.\n"
    "\n"
    "  --name NAME      load the program called NAME (like LOAD \"NAME\"),\n"
    "                   not the first one (like LOAD \"\")\n"
    "  --list           list every program on the recording with its signal figures\n"
    "  --basic          print the BASIC listing of the program that loaded\n"
    "  --verify FILE.p  load and compare with FILE.p instead of writing\n"
    "  --recover OUT.p  rebuild one program from several recordings of it (all the\n"
    "                   RECORDINGs given) and write it to OUT.p when every byte is\n"
    "                   settled\n"
    "  --force          with --recover: write OUT.p even with bytes uncertain\n"
    "  --rate HZ        sample rate of a raw recording, 8000 to 1000000 (default 22050)\n"
    "  --channel N      use channel N (from 1) instead of mixing all channels\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "RECORDING is any file libsndfile reads by its header (WAV, AIFF, FLAC, ...);\n"
    "anything else is read as raw unsigned 8-bit mono samples.\n"
    "Exit status: 0 loaded, 1 the recording does not load (or a file failed),\n"
    "2 bad command line.\n";

// The listing of --list, per program.
inline constexpr char LIST_PROGRAM[] = "program %u: %s\n";
inline constexpr char LIST_LENGTH[] = "  length    %u bytes, %s\n";
inline constexpr char LIST_LENGTH_UNKNOWN[] = "  length    not known, %s\n";
inline constexpr char LIST_SECONDS[] = "  seconds   %.3f to %.3f\n";
inline constexpr char LIST_BITS[] = "  %d bits    %llu, %.3f ms mean, %llu to %llu polls (window %llu to %llu)\n";
inline constexpr char LIST_NO_BITS[] = "  %d bits    none\n";
inline constexpr char LIST_PULSES[] = "  pulses    %.0f Hz\n";
inline constexpr char LIST_PROBLEMS[] = "  problems  %s\n";
// The check of a program that loaded, its findings joined with "; ", then
// the RAM it needs.
inline constexpr char LIST_CHECK[] = "  check     %s\n";
inline constexpr char CHECK_SOUND[] = "sound";
inline constexpr char CHECK_FAULT_AT[] = "offset %u (0x%04X): %s";
inline constexpr char CHECK_NOTE_AT[] = "offset %u (0x%04X): note: %s";
inline constexpr char LIST_INVERTED[] =
    "with the polarity inverted: %s, %u bytes, %.3f to %.3f seconds, loads; invert the signal in the player or "
    "the recording\n";
inline constexpr char LIST_LOADS[] = "loads";
inline constexpr char LIST_FAILS[] = "does not load";
inline constexpr char LIST_NO_PROBLEM[] = "none";
// Problems, joined with "; " on the problems line.
inline constexpr char PROBLEM_TIME_OUT[] = "time-out inside the data at %.3f seconds, at byte %u";
inline constexpr char PROBLEM_ENDED[] = "the recording ends inside the data at byte %u";
inline constexpr char PROBLEM_IMPOSSIBLE[] = "E_LINE 0x%04X gives an impossible length";
inline constexpr char PROBLEM_SHORT_BURSTS[] = "%llu short bursts ignored";
inline constexpr char PROBLEM_WRAPPED[] = "%llu bursts longer than 276 polls";
inline constexpr char PROBLEM_NEAR_EDGE[] = "%llu bits within %llu polls of the edge of their window";

// The report of --recover: each take, where it is damaged, each byte that
// needed the vote or the structure, and the result.
inline constexpr char RECOVER_TAKE_LOADS[] = "take %u: %s: %s, loads alone\n";
inline constexpr char RECOVER_TAKE_FAILS[] = "take %u: %s: %s, does not load alone\n";
inline constexpr char RECOVER_TAKE_MISSING[] = "take %u: %s: no program %s, left out\n";
inline constexpr char RECOVER_DAMAGE[] = "  damaged   %.3f to %.3f seconds: %s, %s\n";
inline constexpr char DAMAGE_LOST[] = "bits lost";
inline constexpr char DAMAGE_UNCLEAR[] = "bits unclear";
// Where a byte lies: in the name, or at a file offset and the part of the
// file that holds it.
inline constexpr char WHERE_NAME[] = "name byte %u";
inline constexpr char WHERE_OFFSET[] = "offset %u (0x%04X)";
inline constexpr char WHERE_OFFSETS[] = "offsets %u to %u (0x%04X)";
inline constexpr char WHERE_LINE[] = ", line %u";
inline constexpr char WHERE_SYSTEM_VARIABLES[] = ", system variables";
inline constexpr char WHERE_DISPLAY[] = ", display file";
inline constexpr char WHERE_VARIABLES[] = ", variables";
// One byte: where, the value, the takes that read it so, the others.
inline constexpr char RECOVER_VOTED[] = "%s: 0x%02X from %s; %s\n";
inline constexpr char RECOVER_BY_STRUCTURE[] = "%s: 0x%02X by the structure of the file; %s\n";
inline constexpr char RECOVER_UNCERTAIN[] = "%s: uncertain: %s; %s\n";
inline constexpr char RECOVER_MORE[] = "%s more, not shown\n";
inline constexpr char TAKE_READ[] = "take %u read 0x%02X";
inline constexpr char TAKE_LOST[] = "take %u lost it";
inline constexpr char TAKES_ONE[] = "take %u";
inline constexpr char TAKES_MANY[] = "takes %s";
inline constexpr char TAKES_READ_SO[] = "%s read it so";
inline constexpr char NO_TAKE_READ_IT[] = "no take read it";
inline constexpr char NO_TAKE_WHOLE[] = "the bits of several takes";
inline constexpr char CANDIDATES_MANY[] = "one of %u values, likeliest 0x%02X";
inline constexpr char LIST_AND[] = " and "; // between the last two of a list
inline constexpr char LIST_COMMA[] = ", ";  // between the others
inline constexpr char LIST_OR[] = " or ";
inline constexpr char RECOVER_CHECK[] = "check     %s\n";
inline constexpr char RECOVER_REBUILT[] = "rebuilt %s: %u bytes from %s; %u settled by the vote, %u by the structure\n";
// Counts in the texts above and below.
inline constexpr char COUNT_ONE_TAKE[] = "1 take";
inline constexpr char COUNT_TAKES[] = "%u takes";
inline constexpr char COUNT_ONE_BYTE[] = "1 byte";
inline constexpr char COUNT_BYTES[] = "%u bytes";
inline constexpr char COUNT_ONE_PLACE[] = "1 place";
inline constexpr char COUNT_PLACES[] = "%u places";
inline constexpr char ANY_PROGRAM[] = "a program";
