// Playing a program of a tape file to the machine: the levels the file
// describes (tapefile's player) go through the hearing twice, as a recording
// does: once for the loudest level, which sets the machine's volume, and
// once to hear LOAD "" at the volumes a user tries.
#include "basic/tape_play.h"

#include <vector>

#include "basic/messages.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/load_verdict.h"
#include "hearing/recording_scan.h"
#include "tapefile/tape_levels.h"

namespace {

// Samples played and heard at once.
constexpr std::size_t PLAYED_BLOCK = 8192;
// The name a nameless program is played under: A, the end of the name.
constexpr std::uint8_t NAMELESS = 0x80 | 0x26;

// The loudest level of the entry's line, as the machine's input couples it.
float peak_of(const tape_entry& entry, std::vector<float>& block)
{
    peak_scan scan = make_peak_scan(LEVELS_RATE);
    level_player player = start_levels(entry);
    for (std::size_t count; (count = play_levels(player, block.data(), block.size())) > 0;)
        measure_samples(scan, block.data(), count);
    return measured_peak(scan);
}

// The first offset at which two byte strings differ.
unsigned first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return static_cast<unsigned>(i);
}

} // namespace

std::string machine_verdict(const tape_entry& file_entry)
{
    // A P-file holds no name, and LOAD "" takes any: it is played under
    // one of one letter.
    tape_entry named;
    if (file_entry.name.empty()) {
        named = file_entry;
        named.name = {NAMELESS};
    }
    const tape_entry& entry = file_entry.name.empty() ? named : file_entry;
    std::vector<float> block(PLAYED_BLOCK);
    recording_scan scan = make_recording_scan(LEVELS_RATE, {}, peak_of(entry, block));
    scan.hear_inverted = false; // no advice on polarity is given for a file
    level_player player = start_levels(entry);
    while (!load_settled(scan)) {
        const std::size_t count = play_levels(player, block.data(), block.size());
        if (count == 0)
            hear_end(scan);
        else
            hear_samples(scan, block.data(), count);
    }
    // What the machine reads is held against the file's own bytes below;
    // whether those make a sound program is the check's to say, apart.
    const load_verdict verdict = decide_load(scan, [](const std::vector<std::uint8_t>&) { return true; });
    const tape_program& program = verdict.program;
    if (!verdict.found)
        return PLAY_NOTHING;
    switch (program.outcome) {
    case program_outcome::loaded: break;
    case program_outcome::time_out:
        if (program.length == 0)
            return message_text(PLAY_TIME_OUT_EARLY, static_cast<unsigned>(program.data.size()));
        return message_text(PLAY_TIME_OUT, static_cast<unsigned>(program.data.size()), program.length);
    case program_outcome::recording_ended:
        return message_text(PLAY_ENDED, static_cast<unsigned>(program.data.size()), program.length);
    case program_outcome::impossible_length: return message_text(PLAY_IMPOSSIBLE, program.e_line);
    case program_outcome::broken: break; // never, with every program taken as sound
    }
    if (program.name != entry.name && !file_entry.name.empty())
        return message_text(PLAY_OTHER_NAME, name_text(program.name).c_str(), name_text(entry.name).c_str());
    if (program.data != entry.data)
        return message_text(PLAY_OTHER_BYTES, first_difference(program.data, entry.data));
    if (!verdict.at_risk.empty())
        return message_text(PLAY_AT_RISK, static_cast<unsigned>(verdict.at_risk.size()), verdict.at_risk.front());
    return std::string();
}
