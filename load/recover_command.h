// zx81load --recover: hears every take, lines them up, rebuilds the program
// and writes it when every byte is settled (or with --force), with the report.
#pragma once

#include "load/command_line.h"

// Runs the recovery that request asks for; returns the exit status.
int run_recovery(const load_request& request);
