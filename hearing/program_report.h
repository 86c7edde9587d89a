// What zx81load says about one program that ended: why the machine would
// not load it, and how it compares with a P-file. The texts are made here
// and written by the caller, so that the command line and the page say the
// same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hearing/load_verdict.h"
#include "hearing/recording_scan.h"
#include "hearing/tape_decoder.h"

// The error line of a program that did not load, for the recording at path,
// ending in a newline; empty for a program that loaded.
std::string failure_text(const char* path, const tape_program& program);

// The error line with the advice on polarity in place of its newline, when
// inverted (a program that loads upside down) is not null; turned tells that
// the recording was heard turned over already (--invert), so that the
// program loads without it.
std::string with_polarity_advice(std::string text, const inverted_load* inverted, bool turned = false);

// The error line with the news that the detector heard the program whole
// in place of its newline, when heard is not null.
std::string with_heard_anyway(std::string text, const tape_program* heard);

// The error line of a program that loads with the bytes at data offsets
// at_risk (not empty) open to doubt.
std::string at_risk_text(const char* path, const tape_program& program, const std::vector<std::uint32_t>& at_risk);

// The error line of a program of a listing, as a plain load of it would
// print it: empty for one that loads cleanly.
std::string listed_message(const char* path, const listed_program& listed, const inverted_load* inverted,
                           bool turned = false);

// How a program compares with a P-file.
enum class verify_verdict {
    same,    // loaded, and the same bytes as the file: text is the line for standard output
    differs, // loaded, or taken as nameless, and not the same: text is the error line
    fails,   // did not load: text is its failure_text
};

// Compares the program heard in the recording at path with the bytes of
// the P-file at file_path, as --verify does; the line to show is put in text.
verify_verdict verify_against(const char* path, const char* file_path, const tape_program& program,
                              const std::vector<std::uint8_t>& file, std::string& text);
