// The --list report of one program: its name, length, place on the
// recording and the figures of its signal against the machine's windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hearing/load_verdict.h"
#include "hearing/recording_scan.h"
#include "hearing/tape_decoder.h"

// The mean length of the bits of one value in milliseconds, from the start
// of one to the start of the next; 0 when none was followed by another.
double mean_bit_ms(const bit_figures& bits);

// The problems of a program, joined with "; ", or "none".
std::string program_problems(const tape_program& program);

// The places of the bytes at risk, as the messages name them.
std::string risk_places(const std::vector<std::uint32_t>& at_risk);

// The count of the bytes at risk, as the messages name it.
std::string risk_count(const std::vector<std::uint32_t>& at_risk);

// The lines of the listing of the number-th program; a program that loads,
// or that arrived whole but is no program, ends with the line of check, the
// caller's summary of its check as a BASIC program (none when check is empty).
std::string program_listing_text(unsigned number, const listed_program& listed, const std::string& check);

// Whether a program of the listing that does not load is noise, which the
// machine starts to read as a name, gives up on at once and listens on
// after: the machine timed out on it before its length was known (a
// recording that ends inside a program is never noise), another program of
// the listing loads, and its signal is no tape's: its name holds a code no
// typed name holds (before the last, whose bit 7 may be a keyword's), or its
// pulses lie further than NOISE_PULSE_SPREAD from those of every program
// that loads. A real program, cut early, keeps its typed name and the pulses
// of the deck that played the rest, and is listed as the failure it is.
bool is_noise(const listed_program& listed, const std::vector<listed_program>& listing);

// How far, as a share, the pulses of noise lie from those of the programs
// that load: a deck's speed holds a recording's programs far closer.
inline constexpr double NOISE_PULSE_SPREAD = 0.10;

// The line of such noise, after the programs of the listing.
std::string noise_text(const listed_program& listed);

// The line of a program that loads only with the polarity inverted; turned
// tells that the recording was heard turned over already (--invert).
std::string inverted_load_text(const inverted_load& load, bool turned = false);
