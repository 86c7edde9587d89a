// The texts of a rebuild from several takes (zx81load --recover): each take,
// where it is damaged, each byte that needed the vote or the structure, and
// the result. Each is a printf format whose placeholders take a path, a name
// or a number; a value is always passed as an argument, never as the format.
#pragma once

// The end of --recover when the program cannot be rebuilt whole (exit
// status 1): the path is OUT.p, the name the program's.
inline constexpr char MESSAGE_NOTHING_TO_REBUILD[] = "zx81load: %s: not written: no take holds %s\n";
inline constexpr char MESSAGE_UNCERTAIN[] = "zx81load: %s: %s of %s left uncertain; nothing written\n";
inline constexpr char MESSAGE_UNCERTAIN_WRITTEN[] =
    "zx81load: %s: %s of %s left uncertain; written with the likeliest values\n";
// Every byte settled, but the check of the file finds it unsound (its
// findings are on the report's check line): nothing the machine could run.
inline constexpr char MESSAGE_UNSOUND[] = "zx81load: %s: not written: %s as the takes give it is no sound program\n";
inline constexpr char MESSAGE_UNSOUND_WRITTEN[] =
    "zx81load: %s: %s as the takes give it is no sound program; written all the same\n";
inline constexpr char MESSAGE_PROGRAMS_TIED[] =
    "zx81load: %s: not written: the takes hold different programs called %s, as many takes each\n";

// Each take, and the places where it is damaged. A take that loads alone
// may still be outvoted: the machine would have loaded a wrong bit.
inline constexpr char RECOVER_TAKE_LOADS[] = "take %u: %s: %s, loads alone\n";
inline constexpr char RECOVER_TAKE_OUTVOTED[] = "take %u: %s: %s, loads alone, but the other takes outvote it at %s\n";
inline constexpr char RECOVER_TAKE_FAILS[] = "take %u: %s: %s, does not load alone\n";
// The takes that do not vote: one without the program (of the name asked
// for, or any), one given twice, one that holds another program (set aside,
// or, when as many takes hold each, only named).
inline constexpr char RECOVER_TAKE_MISSING[] = "take %u: %s: no program %s, left out\n";
inline constexpr char RECOVER_TAKE_NO_PROGRAM[] = "take %u: %s: no program, left out\n";
inline constexpr char RECOVER_TAKE_DUPLICATE[] = "take %u: %s: the same recording as take %u, left out\n";
// A copy of the playing of another take (turned up, trimmed, resampled or
// re-encoded), known by its timing: the better heard of the two votes once.
inline constexpr char RECOVER_TAKE_SAME_PLAYBACK[] =
    "take %u: %s: the same playback as take %u, voting once with it\n";
inline constexpr char RECOVER_TAKE_OTHER[] = "take %u: %s: %s, not the program of take %u (%s), set aside\n";
inline constexpr char RECOVER_TAKE_TIED[] = "take %u: %s: %s, not the program of take %u (%s)\n";
inline constexpr char OTHER_LENGTH[] = "its E_LINE makes it %u bytes long, not %u";
inline constexpr char OTHER_BITS[] = "%s differ where neither take is damaged";
inline constexpr char RECOVER_DAMAGE[] = "  damaged   %.3f to %.3f seconds: %s, %s\n";
inline constexpr char DAMAGE_LOST[] = "bits lost";
inline constexpr char DAMAGE_UNCLEAR[] = "bits unclear";
inline constexpr char DAMAGE_UNPLACED[] = "bits of unsure place";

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
inline constexpr char COUNT_ONE_BIT[] = "1 bit";
inline constexpr char COUNT_BITS[] = "%u bits";
inline constexpr char COUNT_ONE_BYTE[] = "1 byte";
inline constexpr char COUNT_BYTES[] = "%u bytes";
inline constexpr char COUNT_ONE_PLACE[] = "1 place";
inline constexpr char COUNT_PLACES[] = "%u places";
inline constexpr char ANY_PROGRAM[] = "a program";
