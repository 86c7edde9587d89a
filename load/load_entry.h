// zx81load's entry: the command line, then one of checking, writing,
// verifying or listing, and the exit status (0, 1 or 2).
#pragma once

// Runs one command line of zx81load and returns its exit status, without
// the steps that concern the whole process: standard output stays open and
// the signals as they are. For running zx81load inside another program.
int run_load_command(int argc, const char* const* argv);

// Runs zx81load with the process's arguments; returns the exit status.
int run_zx81load(int argc, const char* const* argv);
