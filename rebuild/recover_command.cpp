// The takes are heard one after another, each file opened, read once and
// closed; only each take's bits are kept. A file given twice (by its path or
// a link) is heard once. Nothing is written before every take has been
// heard, nothing when takes of different programs tie, and nothing at all,
// without --force, while a byte is uncertain.
#include "rebuild/recover_command.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "basic/basic_listing.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "load/messages.h"
#include "load/program_file.h"
#include "load/recording_reader.h"
#include "rebuild/bit_vote.h"
#include "rebuild/messages.h"
#include "rebuild/recovery_report.h"
#include "rebuild/take_alignment.h"
#include "rebuild/take_grouping.h"
#include "rebuild/take_reading.h"

namespace {

// Hears the take at path, looking for the program named wanted (any when
// empty). Returns false after reporting why the take cannot be used.
bool hear_take(const load_request& request, const std::string& path, const std::vector<std::uint8_t>& wanted,
               take_reading& take)
{
    recording input;
    std::string error;
    if (!open_recording(input, path, request.raw_rate, error)) {
        report(MESSAGE_UNREADABLE, path.c_str(), error.c_str());
        return false;
    }
    bool ok = true;
    if (is_recording_file(input, request.recover_path)) {
        report(MESSAGE_OUTPUT_IS_RECORDING, request.recover_path.c_str());
        ok = false;
    } else if (request.channel > input.channels) {
        report(MESSAGE_NO_CHANNEL, path.c_str(), request.channel, input.channels);
        ok = false;
    }
    if (ok) {
        input.channel = request.channel;
        take_listener listener = make_take_listener(input.sample_rate, wanted);
        std::vector<float> block(RECORDING_BLOCK_FRAMES);
        bool failed = false;
        for (;;) {
            const std::size_t count = read_recording_block(input, block.data(), failed);
            if (count == 0 || failed)
                break;
            hear_take_samples(listener, block.data(), count);
        }
        hear_take_end(listener);
        if (failed) {
            report(MESSAGE_UNREADABLE, path.c_str(), recording_error(input).c_str());
            ok = false;
        } else {
            take = read_take(listener);
        }
    }
    close_recording(input);
    return ok;
}

// The file a path names after its links: its device and inode.
struct file_identity {
    bool known = false; // a file that stat names, and not a terminal or such
    dev_t device = 0;
    ino_t inode = 0;
};

file_identity identify(const std::string& path)
{
    file_identity identity;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISCHR(status.st_mode)) {
        identity.known = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
    }
    return identity;
}

// The earlier take whose file identity names, or NO_TAKE.
std::size_t earlier_take(const std::vector<file_identity>& identities, const file_identity& identity)
{
    for (std::size_t t = 0; t < identities.size(); ++t) {
        if (identity.known && identities[t].known && identities[t].device == identity.device &&
            identities[t].inode == identity.inode)
            return t;
    }
    return NO_TAKE;
}

// Every take heard, in order: its reading, the name it was searched for and
// the earlier take whose file it is (then it is not heard again).
struct heard_takes {
    std::vector<take_reading> takes;
    std::vector<std::vector<std::uint8_t>> searched;
    std::vector<std::size_t> same_file;
};

// Hears every take. The program is the one asked for, or the first one of
// the first take that holds any; the other takes are searched for it by
// its name, which wanted gets. Returns false after reporting a take that
// cannot be read.
bool hear_takes(const load_request& request, heard_takes& heard, std::vector<std::uint8_t>& wanted)
{
    std::vector<file_identity> identities;
    for (const std::string& path : request.take_paths) {
        heard.searched.push_back(wanted);
        const file_identity identity = identify(path);
        heard.same_file.push_back(earlier_take(identities, identity));
        identities.push_back(identity);
        take_reading take;
        if (heard.same_file.back() == NO_TAKE && !hear_take(request, path, wanted, take))
            return false;
        if (wanted.empty() && take.found)
            wanted = take.program.name;
        heard.takes.push_back(std::move(take));
    }
    return true;
}

// The lines about every take: a voter's verdict and damage, or why a take
// does not vote.
std::string takes_text(const load_request& request, const heard_takes& heard, const take_groups& groups,
                       const std::vector<take_reading>& voters, const take_alignment& alignment,
                       const program_recovery& recovery)
{
    std::string text;
    for (std::size_t t = 0, voter = 0; t < heard.takes.size(); ++t) {
        const unsigned number = static_cast<unsigned>(t + 1);
        const char* path = request.take_paths[t].c_str();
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

int run_recovery(const load_request& request)
{
    const char* out = request.recover_path.c_str();
    std::vector<std::uint8_t> wanted = request.name_codes;
    heard_takes heard;
    if (!hear_takes(request, heard, wanted))
        return EXIT_FAILED;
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
    const program_recovery recovery = recover_program(voters, alignment);

    // Into standard output only the P-file goes.
    const bool quiet = is_standard_output(request.recover_path);
    std::string text = takes_text(request, heard, groups, voters, alignment, recovery);
    const std::string name = wanted.empty() ? std::string(ANY_PROGRAM) : name_text(wanted);
    if (groups.tied || !recovery.found) {
        if (!quiet)
            say("%s", text.c_str());
        flush_standard_output();
        report(groups.tied ? MESSAGE_PROGRAMS_TIED : MESSAGE_NOTHING_TO_REBUILD, out, name.c_str());
        return EXIT_FAILED;
    }
    text += bytes_report_text(recovery, numbers);
    if (recovery.uncertain == 0)
        text += message_text(RECOVER_REBUILT, name.c_str(), static_cast<unsigned>(recovery.data.size()),
                             count_text(voters.size(), COUNT_ONE_TAKE, COUNT_TAKES).c_str(),
                             static_cast<unsigned>(recovery.voted), static_cast<unsigned>(recovery.by_structure));
    if (!quiet)
        say("%s", text.c_str());
    flush_standard_output();
    if (recovery.uncertain == 0 || request.force) {
        std::string error;
        // In the kind of file OUT names: a P-file, or a .p81 or TZX with the name.
        const tape_entry rebuilt{recovery.name, recovery.data, 0, 0, {}, {}};
        if (!write_programs_file(request.recover_path, {rebuilt}, RECOVER_DESCRIPTION, error)) {
            report(MESSAGE_CANNOT_WRITE, out, error.c_str());
            return EXIT_FAILED;
        }
    }
    if (recovery.uncertain > 0) {
        const std::string count = count_text(recovery.uncertain, COUNT_ONE_BYTE, COUNT_BYTES);
        report(request.force ? MESSAGE_UNCERTAIN_WRITTEN : MESSAGE_UNCERTAIN, out, count.c_str(), name.c_str());
        return EXIT_FAILED;
    }
    if (!quiet && request.basic)
        say("%s", basic_listing(recovery.data).c_str());
    return EXIT_LOADED;
}
