// The texts of zx81load's command: its files, its command line and its
// standard output. The lines about a program heard are the hearing's own
// (hearing/messages.h), those of a rebuild the rebuild's (rebuild/messages.h).
// Each is a printf format whose placeholders take the recording's path, a
// name or a number; a value is always passed as an argument, never as the
// format. Errors are one line that starts "zx81load: " and names the file it
// is about.
#pragma once

// Problems with the recording (exit status 1).
inline constexpr char MESSAGE_UNREADABLE[] = "zx81load: %s: cannot read: %s\n";
inline constexpr char MESSAGE_NO_CHANNEL[] = "zx81load: %s: there is no channel %d: the recording has %d\n";
inline constexpr char MESSAGE_NO_PROGRAM[] = "zx81load: %s: no program found\n";
inline constexpr char MESSAGE_NAME_NOT_FOUND[] = "zx81load: %s: no program named %s on the recording\n";
// Nothing loads on the channel heard, but the load asked for succeeds on
// another channel of the recording (exit status 1 all the same).
inline constexpr char MESSAGE_PROGRAM_ON_CHANNEL[] =
    "zx81load: %s: no program found on channel %d; the signal is on channel %d: --channel %d loads it\n";
inline constexpr char MESSAGE_NAME_ON_CHANNEL[] =
    "zx81load: %s: no program named %s on channel %d; the signal is on channel %d: --channel %d loads it\n";
// Follows the failure of a program, in place of its end of line.
inline constexpr char MESSAGE_CHANNEL_ADVICE[] = "; on channel %d %s loads: --channel %d loads it\n";
inline constexpr char MESSAGE_NO_SOUND[] = "zx81load: %s: the file holds no sound\n";
inline constexpr char MESSAGE_ONLY_SILENCE[] = "zx81load: %s: the recording holds only silence: every sample is the same\n";

// What follows "cannot read: " for a recording that opens but cannot be heard.
inline constexpr char REASON_BROKEN_HEADER[] = "broken %s header: %s";
inline constexpr char REASON_RATE_TOO_LOW[] =
    "a sample rate of %lld Hz is too low to carry the signal (%lld Hz at the least)";
inline constexpr char REASON_RATE_TOO_HIGH[] =
    "a sample rate of %lld Hz is more than zx81load takes (%lld Hz at the most)";
inline constexpr char REASON_BROKEN_MP4[] = "broken MP4 file";
inline constexpr char REASON_MP4_WITHOUT_SOUND[] = "an MP4 file without sound that can be decoded";
// A TZX is known as a tape file by its name: through a pipe or from
// standard input it would be heard as raw samples.
inline constexpr char REASON_TAPE_FILE_STREAM[] =
    "a TZX tape file is read by its name, not from a pipe or standard input";

// A tape file (.p, .81, .p81, TZX) given as the recording (exit status 1).
inline constexpr char MESSAGE_NOT_PLAYABLE[] = "zx81load: %s: %s cannot be played to a ZX81: %s\n";
// The machine loads it whole, but its bytes are no sound program (exit
// status 1; --force writes it).
inline constexpr char MESSAGE_TAPE_UNSOUND[] =
    "zx81load: %s: %s loads whole, but its bytes do not hold together as a program (zx81list --check names the "
    "faults); --force writes it\n";
inline constexpr char REASON_TAPE_FILE_TOO_LARGE[] = "larger than 16 MiB, more than any tape holds";
// A P-file holds no name; one for a .p81 or a TZX comes from --name or from
// the P-file's own name, as zx81save takes it.
inline constexpr char MESSAGE_NO_NAME[] =
    "zx81load: %s: a P-file holds no name, and its name %s is none the ZX81 can hold: give one with --name\n";
// A .p81 or a TZX that stops making sense after programs, which are kept.
inline constexpr char MESSAGE_FILE_STOPS[] = "zx81load: %s: %s\n";
// A pause longer than a TZX block holds.
inline constexpr char MESSAGE_PAUSE_CUT[] =
    "zx81load: %s: note: the pause after %s, %u ms, is written as 65535 ms, the longest a TZX block holds\n";

// Problems with the other files (exit status 1).
inline constexpr char MESSAGE_CANNOT_WRITE[] = "zx81load: %s: cannot write: %s\n";
inline constexpr char STANDARD_OUTPUT_NAME[] = "standard output"; // the file of MESSAGE_CANNOT_WRITE
// What follows "cannot write: " for a tape file that is not what it should be.
inline constexpr char REASON_WOULD_NOT_READ_BACK[] = "its bytes would not read back as the programs";
inline constexpr char REASON_READ_BACK_DIFFERS[] = "what was written reads back otherwise";
inline constexpr char MESSAGE_OUTPUT_IS_RECORDING[] = "zx81load: %s: cannot write: it is the recording itself\n";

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
inline constexpr char MESSAGE_FORCE_ALONE[] = "zx81load: --force takes no --list or --verify\n";
inline constexpr char MESSAGE_STANDARD_INPUT_TWICE[] =
    "zx81load: standard input (-) is read once: give RECORDING or --verify's FILE.p as a file\n";
inline constexpr char MESSAGE_RECOVER_LIKE_OPTION[] =
    "zx81load: option --recover: OUT.p %s looks like an option (write ./%s, or -- before it)\n";

// Standard output.
inline constexpr char MESSAGE_LOADED[] = "%s: %u bytes\n";
// The listing of a tape file, after the lines of each program.
inline constexpr char LIST_SURPLUS[] = "  surplus   %u bytes after E_LINE, which the machine never loads\n";
inline constexpr char LIST_NOTE[] = "note: %s\n";
// What names the recording inside a TZX written from it.
inline constexpr char TZX_DESCRIPTION[] = "ZX81 programs heard by zx81load in %s";
// What names a program rebuilt by --recover inside a TZX written by it.
inline constexpr char RECOVER_DESCRIPTION[] = "a ZX81 program rebuilt by zx81load from several takes";
inline constexpr char MESSAGE_VERSION[] = "zx81load %s\n";
inline constexpr char MESSAGE_USAGE[] =
    "Usage: zx81load [options] RECORDING [OUTPUT.p]\n"
    "       zx81load --recover OUT.p [options] RECORDING...\n"
    "Hear a ZX81 tape recording the way the ZX81's LOAD does and write the program\n"
    "it would load. Without OUTPUT.p it only checks that the program loads.\n"
    "\n"
    "  --name NAME      load the program called NAME (like LOAD \"NAME\"),\n"
    "                   not the first one (like LOAD \"\")\n"
    "  --list           list every program on the recording with its figures,\n"
    "                   problems and check\n"
    "  --basic          print the BASIC listing of the program that loaded (or\n"
    "                   arrived whole), not when OUTPUT.p is standard output\n"
    "  --verify FILE.p  load and compare with FILE.p instead of writing\n"
    "  --recover OUT.p  rebuild one program from several recordings of it (all the\n"
    "                   RECORDINGs given) and write it to OUT.p when every byte is\n"
    "                   settled\n"
    "  --force          write OUTPUT.p even when the program loads with bytes at\n"
    "                   risk, arrives whole but is no sound program, or only the\n"
    "                   detector heard it whole; with --recover, write OUT.p even\n"
    "                   when bytes stay uncertain or the takes give no sound\n"
    "                   program; the status stays 1\n"
    "  --rate HZ        sample rate of a raw recording, 8000 to 1000000\n"
    "                   (default 22050)\n"
    "  --channel N      hear channel N (from 1) instead of the first, which the ZX81\n"
    "                   hears through a mono plug\n"
    "  --invert         hear the recording with its polarity inverted, as a player\n"
    "                   set to invert it plays it\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "RECORDING is a sound file that libsndfile reads by its header (WAV, AIFF,\n"
    "FLAC, Ogg, MP3, ...), an MP4 file (.m4a, .mp4, .3gp: a phone's voice memo)\n"
    "or a tape file (.p, .81, .p81, .tzx); anything else is read as raw unsigned\n"
    "8-bit mono samples. An OUTPUT.p named .p81 or .tzx gets every program that\n"
    "loads, in that kind of tape file; any other name gets the one P-file.\n"
    "Exit status: 0 loaded, 1 the recording does not load (or a file failed),\n"
    "2 bad command line.\n";
