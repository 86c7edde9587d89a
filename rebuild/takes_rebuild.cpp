// The takes that vote are taken apart with their numbers from 1, so that the
// report names each take by its place among all given; the takes that do
// not vote say why in its place. Nothing votes when programs tie.
#include "rebuild/takes_rebuild.h"

#include <utility>

#include "basic/basic_check.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "rebuild/messages.h"
#include "rebuild/recovery_report.h"
#include "rebuild/take_alignment.h"

namespace {

// The lines about every take: a voter's verdict and damage, or why a take
// does not vote.
std::string takes_text(const std::vector<std::string>& paths, const heard_takes& heard, const take_groups& groups,
                       const std::vector<take_reading>& voters, const take_alignment& alignment,
                       const program_recovery& recovery)
{
    std::string text;
    for (std::size_t t = 0, voter = 0; t < heard.takes.size(); ++t) {
        const unsigned number = static_cast<unsigned>(t + 1);
        const char* path = paths[t].c_str();
        if (groups.takes[t].role != take_role::votes) {
            text += take_left_out_text(number, path, heard.searched[t], heard.takes[t], groups.takes[t], groups.tied);
        } else if (groups.tied) {
            text += take_verdict_text(number, path, heard.takes[t]);
        } else {
            text += take_report_text(number, path, voters[voter], alignment, recovery, voter);
            ++voter;
        }
    }
    return text;
}

} // namespace

takes_rebuild rebuild_takes(heard_takes& heard, const std::vector<std::string>& paths,
                            const std::vector<std::uint8_t>& wanted)
{
    takes_rebuild rebuild;
    const take_groups groups = group_takes(heard.takes, heard.same_file);

    // The takes that vote, apart, with their numbers.
    std::vector<take_reading> voters;
    std::vector<unsigned> numbers;
    for (std::size_t t = 0; t < heard.takes.size() && !groups.tied; ++t) {
        if (groups.takes[t].role == take_role::votes) {
            voters.push_back(std::move(heard.takes[t]));
            numbers.push_back(static_cast<unsigned>(t + 1));
        }
    }
    const take_alignment alignment = align_takes(voters);
    rebuild.recovery = recover_program(voters, alignment);
    const program_recovery& recovery = rebuild.recovery;
    if (recovery.found && heard.name_asked)
        rebuild.recovery.name = wanted;
    rebuild.name = recovery.found ? name_text(recovery.name)
                   : wanted.empty() ? std::string(ANY_PROGRAM)
                                    : name_text(wanted);
    rebuild.report = takes_text(paths, heard, groups, voters, alignment, recovery);
    if (groups.tied || !recovery.found) {
        rebuild.outcome = groups.tied ? rebuild_outcome::tied : rebuild_outcome::no_take;
        return rebuild;
    }
    rebuild.report += bytes_report_text(recovery, numbers);
    if (recovery.uncertain > 0) {
        rebuild.outcome = rebuild_outcome::uncertain;
        return rebuild;
    }
    // The tape has no checksum: only the check of the file itself tells a
    // program the machine can run from bytes that merely came in whole, such
    // as the few bytes of a name with no program after it, or noise that
    // passed for one.
    if (!check_basic_program(recovery.data).sound) {
        rebuild.outcome = rebuild_outcome::unsound;
        return rebuild;
    }
    rebuild.outcome = rebuild_outcome::rebuilt;
    rebuild.report += message_text(RECOVER_REBUILT, rebuild.name.c_str(), static_cast<unsigned>(recovery.data.size()),
                                   count_text(voters.size(), COUNT_ONE_TAKE, COUNT_TAKES).c_str(),
                                   static_cast<unsigned>(recovery.voted),
                                   static_cast<unsigned>(recovery.by_structure));
    return rebuild;
}

std::string rebuild_end_text(const takes_rebuild& rebuild, const char* out, bool force)
{
    switch (rebuild.outcome) {
    case rebuild_outcome::rebuilt: return std::string();
    case rebuild_outcome::uncertain: {
        const std::string count = count_text(rebuild.recovery.uncertain, COUNT_ONE_BYTE, COUNT_BYTES);
        return message_text(force ? MESSAGE_UNCERTAIN_WRITTEN : MESSAGE_UNCERTAIN, out, count.c_str(),
                            rebuild.name.c_str());
    }
    case rebuild_outcome::unsound:
        return message_text(force ? MESSAGE_UNSOUND_WRITTEN : MESSAGE_UNSOUND, out, rebuild.name.c_str());
    case rebuild_outcome::no_take: return message_text(MESSAGE_NOTHING_TO_REBUILD, out, rebuild.name.c_str());
    case rebuild_outcome::tied: return message_text(MESSAGE_PROGRAMS_TIED, out, rebuild.name.c_str());
    }
    return std::string();
}
