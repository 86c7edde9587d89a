// The texts of a program heard, which zx81load prints and the page shows:
// why the machine would not load it, how it compares with a P-file, and its
// lines in the listing of --list. Each is a printf format whose placeholders
// take the recording's path, a name or a number; a value is always passed as
// an argument, never as the format. Errors are one line that starts
// "zx81load: " and names the file it is about.
#pragma once

// Why a program does not load (exit status 1).
// Each says where the load fails, then what to do next.
inline constexpr char MESSAGE_ENDS_INSIDE[] =
    "zx81load: %s: the recording ends inside the program %s at byte %u of %u: it stops before the program "
    "ends; record the whole program\n";
inline constexpr char MESSAGE_ENDS_BEFORE_LENGTH[] =
    "zx81load: %s: the recording ends inside the program %s at byte %u, before its length is known: it stops "
    "before the program ends; record the whole program\n";
inline constexpr char MESSAGE_TIME_OUT[] =
    "zx81load: %s: time-out inside the data of %s at %.3f seconds, at byte %u of %u: the signal breaks off "
    "inside the program there and the machine gives up; record it again (at another volume, with a cleaned "
    "tape head) and rebuild it from the takes with --recover\n";
inline constexpr char MESSAGE_TIME_OUT_BEFORE_LENGTH[] =
    "zx81load: %s: time-out inside the data of %s at %.3f seconds, at byte %u, before its length is known: the "
    "signal breaks off inside the program there and the machine gives up; record it again (at another volume, "
    "with a cleaned tape head) and rebuild it from the takes with --recover\n";
// Follows any of the messages above, in place of its end of line, when a
// program loads from the recording turned upside down; with --invert, when
// it loads from the recording the right way up.
inline constexpr char MESSAGE_POLARITY_ADVICE[] = "; with the polarity inverted %s loads: --invert loads it\n";
inline constexpr char MESSAGE_POLARITY_AS_RECORDED[] =
    "; with the polarity as recorded %s loads: leave out --invert\n";
// Every byte arrived, but they are not a program: the machine's LOAD ends
// as if all went well, and the program it then holds is broken.
inline constexpr char MESSAGE_BROKEN[] =
    "zx81load: %s: %s arrives whole, but its bytes do not hold together as a program: the machine would load "
    "it wrongly (zx81list --check names the faults)\n";
inline constexpr char MESSAGE_IMPOSSIBLE_LENGTH[] =
    "zx81load: %s: E_LINE 0x%04X of %s gives an impossible length (a program has at least 13 bytes)\n";
// Follows any of the messages above, in place of its end of line, when the
// detector heard the whole program that the machine fails on.
inline constexpr char MESSAGE_HEARD_ANYWAY[] =
    "; %s was heard whole anyway: --force writes it, and zx81save makes a clean tape of it\n";
// A program that the machine loads but may load wrongly (exit status 1): the
// bytes that the ears read differently, or whose bursts lie at the edge of a
// window, as a count and their places.
inline constexpr char MESSAGE_AT_RISK[] =
    "zx81load: %s: %s loads, but the machine may read %s wrongly (%s); --force writes it\n";
inline constexpr char RISK_ONE_BYTE[] = "1 byte";
inline constexpr char RISK_BYTES[] = "%u bytes";
inline constexpr char RISK_PLACE[] = "offset %u (0x%04X)";
inline constexpr char RISK_MORE[] = "%u more";

// The program against a P-file (--verify): differences are errors (exit
// status 1), the same bytes a line on standard output.
inline constexpr char MESSAGE_VERIFY_NAMELESS[] =
    "zx81load: %s: does not match %s: the recording holds no name, so the machine took the first %u "
    "bytes of the program as the name %s\n";
inline constexpr char MESSAGE_VERIFY_LENGTH[] = "zx81load: %s: does not match %s: loaded %u bytes, the file holds %u\n";
inline constexpr char MESSAGE_VERIFY_BYTE[] =
    "zx81load: %s: does not match %s: byte %u loaded as 0x%02X, the file holds 0x%02X\n";
inline constexpr char MESSAGE_VERIFIED[] = "%s: %u bytes, the same as %s\n";

// The listing of --list, per program.
inline constexpr char LIST_PROGRAM[] = "program %u: %s\n";
inline constexpr char LIST_LENGTH[] = "  length    %u bytes, %s\n";
inline constexpr char LIST_LENGTH_UNKNOWN[] = "  length    not known, %s\n";
inline constexpr char LIST_SECONDS[] = "  seconds   %.3f to %.3f\n";
inline constexpr char LIST_BITS[] = "  %d bits    %llu, %.3f ms mean, %llu to %llu polls (window %llu to %llu)\n";
inline constexpr char LIST_NO_BITS[] = "  %d bits    none\n";
inline constexpr char LIST_PULSES[] = "  pulses    %.0f Hz\n";
inline constexpr char LIST_PROBLEMS[] = "  problems  %s\n";
// The check of a program that loaded, as the BASIC check sums it up.
inline constexpr char LIST_CHECK[] = "  check     %s\n";
// What the machine reads after a failure, before any lead-in: the rest of
// the failed program, which LOAD "" takes for a program of that name.
inline constexpr char LIST_REST[] =
    "  rest      %.3f to %.3f seconds: the rest of %s after the failure at byte %u, which LOAD \"\" reads as a "
    "program named \"%s\"\n";
inline constexpr char LIST_INVERTED[] =
    "with the polarity inverted: %s, %u bytes, %.3f to %.3f seconds, loads; --invert loads it\n";
inline constexpr char LIST_AS_RECORDED[] =
    "with the polarity as recorded: %s, %u bytes, %.3f to %.3f seconds, loads; leave out --invert\n";
// Noise that the machine starts to read as a name and gives up on, after
// the programs.
inline constexpr char LIST_NOISE[] = "noise at %.3f to %.3f seconds: the machine starts to read it and gives up\n";
inline constexpr char LIST_LOADS[] = "loads";
inline constexpr char LIST_LOADS_AT_RISK[] = "loads, but may load wrongly";
inline constexpr char LIST_FAILS[] = "does not load";
inline constexpr char LIST_NO_PROBLEM[] = "none";
// Problems, joined with "; " on the problems line.
inline constexpr char PROBLEM_TIME_OUT[] = "time-out inside the data at %.3f seconds, at byte %u";
inline constexpr char PROBLEM_ENDED[] = "the recording ends inside the data at byte %u";
inline constexpr char PROBLEM_BROKEN[] = "its bytes do not hold together as a program";
inline constexpr char PROBLEM_IMPOSSIBLE[] = "E_LINE 0x%04X gives an impossible length";
inline constexpr char PROBLEM_SHORT_BURSTS[] = "%llu short bursts ignored";
inline constexpr char PROBLEM_WRAPPED[] = "%llu bursts longer than 276 polls";
inline constexpr char PROBLEM_NEAR_EDGE[] = "%llu bits within %llu polls of the edge of their window";
inline constexpr char PROBLEM_AT_RISK[] = "%s at risk: %s";
inline constexpr char PROBLEM_HEARD_ANYWAY[] = "the machine fails on it at every volume; heard whole anyway";
