// The machine's verdict on a program of a tape file, from the pulses the
// file describes: they are played as a player plays them and heard as the
// ZX81's LOAD hears a recording, and the program loads when the machine
// loads from them the very name and bytes that the file holds.
#pragma once

#include <string>

#include "tapefile/tape_file.h"

// Why the machine does not load the entry as the file holds it; empty when
// it does.
std::string machine_verdict(const tape_entry& entry);
