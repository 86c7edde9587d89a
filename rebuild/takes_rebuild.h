// From the takes as heard to the rebuilt program and the report, the steps
// that zx81load --recover and the page share: which takes vote, the takes
// lined up, every bit voted, and the lines about each take and each byte.
// The takes are heard by the caller (from files, or from the page's
// samples), and the program is written by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rebuild/bit_vote.h"
#include "rebuild/take_grouping.h"
#include "rebuild/take_reading.h"

// Every take heard, in order: its reading, the name it was searched for and
// the earlier take whose file it is (NO_TAKE: none; such a take is not
// heard again, and its reading stays empty).
struct heard_takes {
    std::vector<take_reading> takes;
    std::vector<std::vector<std::uint8_t>> searched;
    std::vector<std::size_t> same_file;
    bool name_asked = false; // the name searched for was asked for: it is the program's, whatever the takes read
};

// How a rebuild ends.
enum class rebuild_outcome {
    rebuilt,   // every byte settled, and the check calls the program sound
    uncertain, // bytes stay open: the report lists them
    unsound,   // every byte settled, but the check finds faults (or no program at all)
    no_take,   // no take holds the program
    tied,      // as many takes hold one program as another: nothing votes
};

struct takes_rebuild {
    rebuild_outcome outcome = rebuild_outcome::no_take;
    program_recovery recovery; // the program, with its likeliest values where uncertain
    std::string name;          // the program's name as text, or "a program"
    std::string report;        // the lines for standard output: the takes, the bytes, the result
};

// Rebuilds the program of the takes, read from paths; wanted is the name
// the takes were searched for (empty: none was found). The takes' readings
// are moved out of heard.
takes_rebuild rebuild_takes(heard_takes& heard, const std::vector<std::string>& paths,
                            const std::vector<std::uint8_t>& wanted);

// The line that ends a rebuild that writes nothing, or writes with bytes
// uncertain (force), for the program file out; empty when it is rebuilt.
std::string rebuild_end_text(const takes_rebuild& rebuild, const char* out, bool force);
