// The --list report of one program: its name, length, place on the
// recording and the figures of its signal against the machine's windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "load/recording_scan.h"
#include "load/tape_decoder.h"

// The mean length of the bits of one value in milliseconds, from the start
// of one to the start of the next; 0 when none was followed by another.
double mean_bit_ms(const bit_figures& bits);

// The problems of a program, joined with "; ", or "none".
std::string program_problems(const tape_program& program);

// The check of a program, as the BASIC listing's check finds it: "sound" or
// its findings by offset, and the RAM it needs, joined with "; ".
std::string check_summary(const std::vector<std::uint8_t>& data);

// The lines of the listing of the number-th program.
std::string program_listing_text(unsigned number, const tape_program& program);

// The line of a program that loads only with the polarity inverted.
std::string inverted_load_text(const inverted_load& load);

// Prints the listing of the number-th program on standard output.
void print_program_listing(unsigned number, const tape_program& program);

// Prints a program that loads only with the polarity inverted.
void print_inverted_load(const inverted_load& load);
