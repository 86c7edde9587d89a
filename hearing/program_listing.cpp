// The listing of one program for --list. The figures are the ones a user
// needs to judge a recording: the mean length of each kind of bit (from the
// start of one bit to the start of the next, so gaps count), the fewest and
// most polls against the machine's windows, the pulse frequency inside the
// bursts, and the problems: a failed load, bursts the machine ignored,
// bursts so long that the machine's count wrapped, bits near a window's edge.
// The texts are made here and printed by the caller, so that the page shows
// the same lines.
#include "hearing/program_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/messages.h"

namespace {

using ull = unsigned long long;

std::string bits_text(int value, const bit_figures& bits, std::uint64_t low, std::uint64_t high)
{
    if (bits.count == 0)
        return message_text(LIST_NO_BITS, value);
    return message_text(LIST_BITS, value, static_cast<ull>(bits.count), mean_bit_ms(bits),
                        static_cast<ull>(bits.least_polls), static_cast<ull>(bits.most_polls), static_cast<ull>(low),
                        static_cast<ull>(high));
}

void add_problem(std::string& problems, const char* text)
{
    if (!problems.empty())
        problems += "; ";
    problems += text;
}

} // namespace

double mean_bit_ms(const bit_figures& bits)
{
    return bits.timed > 0 ? 1000.0 * bits.seconds / static_cast<double>(bits.timed) : 0.0;
}

std::string program_problems(const tape_program& program)
{
    std::string problems;
    char text[160];
    const unsigned at = static_cast<unsigned>(program.data.size());
    switch (program.outcome) {
    case program_outcome::loaded: break;
    case program_outcome::time_out:
        std::snprintf(text, sizeof text, PROBLEM_TIME_OUT, program.end_seconds, at);
        add_problem(problems, text);
        break;
    case program_outcome::recording_ended:
        std::snprintf(text, sizeof text, PROBLEM_ENDED, at);
        add_problem(problems, text);
        break;
    case program_outcome::impossible_length:
        std::snprintf(text, sizeof text, PROBLEM_IMPOSSIBLE, program.e_line);
        add_problem(problems, text);
        break;
    case program_outcome::broken: add_problem(problems, PROBLEM_BROKEN); break;
    }
    const program_figures& figures = program.figures;
    if (figures.short_bursts > 0) {
        std::snprintf(text, sizeof text, PROBLEM_SHORT_BURSTS, static_cast<ull>(figures.short_bursts));
        add_problem(problems, text);
    }
    if (figures.wrapped_bits > 0) {
        std::snprintf(text, sizeof text, PROBLEM_WRAPPED, static_cast<ull>(figures.wrapped_bits));
        add_problem(problems, text);
    }
    const std::uint64_t near_edge = figures.zero.near_edge + figures.one.near_edge;
    if (near_edge > 0) {
        std::snprintf(text, sizeof text, PROBLEM_NEAR_EDGE, static_cast<ull>(near_edge), static_cast<ull>(EDGE_MARGIN));
        add_problem(problems, text);
    }
    return problems.empty() ? std::string(LIST_NO_PROBLEM) : problems;
}

namespace {

// The places named on a line at the most; the rest are counted.
constexpr std::size_t PLACES_SHOWN = 8;

} // namespace

std::string risk_places(const std::vector<std::uint32_t>& at_risk)
{
    std::string places;
    for (std::size_t i = 0; i < at_risk.size() && i < PLACES_SHOWN; ++i) {
        if (!places.empty())
            places += ", ";
        places += message_text(RISK_PLACE, at_risk[i], PROGRAM_START + at_risk[i]);
    }
    if (at_risk.size() > PLACES_SHOWN)
        places += ", " + message_text(RISK_MORE, static_cast<unsigned>(at_risk.size() - PLACES_SHOWN));
    return places;
}

std::string risk_count(const std::vector<std::uint32_t>& at_risk)
{
    const unsigned count = static_cast<unsigned>(at_risk.size());
    return count == 1 ? std::string(RISK_ONE_BYTE) : message_text(RISK_BYTES, count);
}

std::string program_listing_text(unsigned number, const listed_program& listed, const std::string& check)
{
    const tape_program& program = listed.program;
    const char* verdict = !listed.loads ? LIST_FAILS : listed.at_risk.empty() ? LIST_LOADS : LIST_LOADS_AT_RISK;
    std::string text = message_text(LIST_PROGRAM, number, name_text(program.name).c_str());
    if (program.length > 0)
        text += message_text(LIST_LENGTH, program.length, verdict);
    else
        text += message_text(LIST_LENGTH_UNKNOWN, verdict);
    text += message_text(LIST_SECONDS, program.start_seconds, program.end_seconds);
    text += bits_text(0, program.figures.zero, ZERO_POLLS_LOW, ZERO_POLLS_HIGH);
    text += bits_text(1, program.figures.one, ONE_POLLS_LOW, ONE_POLLS_HIGH);
    const program_figures& figures = program.figures;
    if (figures.pulse_seconds > 0.0)
        text += message_text(LIST_PULSES, static_cast<double>(figures.pulse_intervals) / figures.pulse_seconds);
    std::string problems = program_problems(program);
    const auto add = [&problems](const std::string& problem) {
        problems = problems == LIST_NO_PROBLEM ? problem : problems + "; " + problem;
    };
    if (listed.loads && !listed.at_risk.empty())
        add(message_text(PROBLEM_AT_RISK, risk_count(listed.at_risk).c_str(), risk_places(listed.at_risk).c_str()));
    if (listed.heard_anyway)
        add(PROBLEM_HEARD_ANYWAY);
    text += message_text(LIST_PROBLEMS, problems.c_str());
    for (const tape_program& rest : listed.rest)
        text += message_text(LIST_REST, rest.start_seconds, rest.end_seconds, name_text(program.name).c_str(),
                             static_cast<unsigned>(program.data.size()), name_text(rest.name).c_str());
    if (!check.empty())
        text += message_text(LIST_CHECK, check.c_str());
    return text;
}

namespace {

// The pulse frequency inside a program's bursts; 0 when none was timed.
double pulse_hertz(const tape_program& program)
{
    const program_figures& figures = program.figures;
    return figures.pulse_seconds > 0.0 ? static_cast<double>(figures.pulse_intervals) / figures.pulse_seconds : 0.0;
}

// Whether a name holds a code that no name typed into SAVE holds: one of the
// codes without a character or a function (0x43 to 0x7F), before the last.
bool has_untyped_code(const std::vector<std::uint8_t>& name)
{
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] >= 0x43 && name[i] <= 0x7F)
            return true;
    }
    return false;
}

} // namespace

bool is_noise(const listed_program& listed, const std::vector<listed_program>& listing)
{
    const tape_program& failure = listed.failure;
    if (listed.loads || listed.heard_anyway || failure.outcome != program_outcome::time_out || failure.length > 0)
        return false;
    const double hertz = pulse_hertz(failure);
    bool any_loads = false;
    bool near_a_tape = false;
    for (const listed_program& other : listing) {
        if (!other.loads)
            continue;
        any_loads = true;
        const double tape = pulse_hertz(other.program);
        near_a_tape = near_a_tape || hertz <= 0.0 || tape <= 0.0 || std::fabs(hertz - tape) <= NOISE_PULSE_SPREAD * tape;
    }
    return any_loads && (has_untyped_code(failure.name) || !near_a_tape);
}

std::string noise_text(const listed_program& listed)
{
    double end = listed.failure.end_seconds;
    for (const tape_program& rest : listed.rest)
        end = std::max(end, rest.end_seconds);
    return message_text(LIST_NOISE, listed.failure.start_seconds, end);
}

std::string inverted_load_text(const inverted_load& load, bool turned)
{
    return message_text(turned ? LIST_AS_RECORDED : LIST_INVERTED, name_text(load.name).c_str(), load.length,
                        load.start_seconds, load.end_seconds);
}
