// The entry of zx81list: the whole run from the command line to the exit
// status.
#pragma once

// Exit statuses.
inline constexpr int EXIT_SOUND = 0;            // listed or checked, and the file is sound
inline constexpr int EXIT_UNSOUND = 1;          // the file has a fault or cannot be read
inline constexpr int EXIT_BAD_COMMAND_LINE = 2; // the command line is wrong

// Runs zx81list with its arguments and returns the exit status.
int run_zx81list(int argc, const char* const* argv);

// The same run, but standard output is left open and unchecked, so that a
// test can catch what it prints; run_zx81list closes it.
int run_list_command(int argc, const char* const* argv);
