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
#include "load/messages.h"
#include "load/program_file.h"
#include "load/recording_reader.h"
#include "rebuild/messages.h"
#include "rebuild/take_grouping.h"
#include "rebuild/take_reading.h"
#include "rebuild/takes_rebuild.h"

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

} // namespace

int run_recovery(const load_request& request)
{
    const char* out = request.recover_path.c_str();
    std::vector<std::uint8_t> wanted = request.name_codes;
    heard_takes heard;
    if (!hear_takes(request, heard, wanted))
        return EXIT_FAILED;
    const takes_rebuild rebuild = rebuild_takes(heard, request.take_paths, wanted);
    const program_recovery& recovery = rebuild.recovery;

    // Into standard output only the P-file goes.
    const bool quiet = is_standard_output(request.recover_path);
    if (!quiet)
        say("%s", rebuild.report.c_str());
    flush_standard_output();
    const std::string end = rebuild_end_text(rebuild, out, request.force);
    if (rebuild.outcome == rebuild_outcome::no_take || rebuild.outcome == rebuild_outcome::tied) {
        report("%s", end.c_str());
        return EXIT_FAILED;
    }
    if (rebuild.outcome == rebuild_outcome::rebuilt || request.force) {
        std::string error;
        // In the kind of file OUT names: a P-file, or a .p81 or TZX with the name.
        const tape_entry rebuilt{recovery.name, recovery.data, 0, 0, {}, {}};
        if (!write_programs_file(request.recover_path, {rebuilt}, RECOVER_DESCRIPTION, error)) {
            report(MESSAGE_CANNOT_WRITE, out, error.c_str());
            return EXIT_FAILED;
        }
    }
    if (rebuild.outcome == rebuild_outcome::uncertain) {
        report("%s", end.c_str());
        return EXIT_FAILED;
    }
    if (!quiet && request.basic)
        say("%s", basic_listing(recovery.data).c_str());
    return EXIT_LOADED;
}
