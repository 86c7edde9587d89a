// The takes are heard one after another, each file opened, read once and
// closed; only each take's bits are kept. A file given twice (by its path or
// a link) is heard once. Nothing is written before every take has been
// heard, nothing when takes of different programs tie, and nothing at all,
// without --force, while a byte is uncertain.
#include "load/recover_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "basic/basic_listing.h"
#include "common/report.h"
#include "load/messages.h"
#include "load/program_file.h"
#include "load/recording_reader.h"
#include "load/tape_input.h"
#include "rebuild/take_grouping.h"
#include "rebuild/take_reading.h"
#include "rebuild/takes_rebuild.h"
#include "tapefile/tape_file.h"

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
        input.inverted = request.invert;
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

// A tape file larger than this is no tape file: more than any tape holds.
constexpr std::size_t LARGEST_TAKE_FILE = 16 * 1024 * 1024;

// Reads the tape file at path (.p, .81, .p81, TZX) as a take: the program
// named wanted (the first of the file when empty) is a take read whole and
// sure, since the file holds its bytes and not a signal to hear. A P-file
// holds no name: its program goes by wanted. Returns false after reporting
// why the file cannot be read.
bool read_tape_take(const std::string& path, const std::vector<std::uint8_t>& wanted, take_reading& take)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!read_file_up_to(path, LARGEST_TAKE_FILE + 1, bytes, error)) {
        report(MESSAGE_UNREADABLE, path.c_str(), error.c_str());
        return false;
    }
    tape_file file;
    if (bytes.size() > LARGEST_TAKE_FILE)
        error = REASON_TAPE_FILE_TOO_LARGE;
    if (bytes.size() > LARGEST_TAKE_FILE || !read_tape_file(bytes, tape_kind_of(path, bytes), file, error)) {
        report(MESSAGE_UNREADABLE, path.c_str(), error.c_str());
        return false;
    }
    for (tape_entry& entry : file.programs) {
        if (file.kind == tape_kind::p_file)
            entry.name = wanted;
        if (entry.not_zx81.empty() && (wanted.empty() || entry.name == wanted)) {
            take = take_of_tape_file(entry.name, entry.data);
            return true;
        }
    }
    take = take_reading{};
    return true;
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
    const int found = path == STANDARD_INPUT_NAME ? fstat(STDIN_FILENO, &status) : stat(path.c_str(), &status);
    if (found == 0 && !S_ISCHR(status.st_mode)) {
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
// its name, which wanted gets. A P-file holds no name, so its program goes
// by that name, and P-files are read after the other takes have told it.
// Returns false after reporting a take that cannot be read.
bool hear_takes(const load_request& request, heard_takes& heard, std::vector<std::uint8_t>& wanted)
{
    std::vector<file_identity> identities;
    std::vector<std::size_t> p_files;
    const file_identity out =
        request.recover_path == STANDARD_OUTPUT_PATH ? file_identity{} : identify(request.recover_path);
    for (const std::string& path : request.take_paths) {
        const file_identity identity = identify(path);
        heard.same_file.push_back(earlier_take(identities, identity));
        identities.push_back(identity);
        heard.searched.push_back(wanted);
        heard.takes.emplace_back();
        if (heard.same_file.back() != NO_TAKE)
            continue;
        const bool tape_file = is_tape_file(path);
        if (tape_file && earlier_take({out}, identity) != NO_TAKE) {
            report(MESSAGE_OUTPUT_IS_RECORDING, request.recover_path.c_str());
            return false;
        }
        if (tape_file && wanted.empty() && tape_kind_of(path, {}) == tape_kind::p_file) {
            p_files.push_back(heard.takes.size() - 1);
            continue;
        }
        take_reading& take = heard.takes.back();
        if (!(tape_file ? read_tape_take(path, wanted, take) : hear_take(request, path, wanted, take)))
            return false;
        if (wanted.empty() && take.found)
            wanted = take.program.name;
    }
    for (const std::size_t t : p_files) {
        heard.searched[t] = wanted;
        if (!read_tape_take(request.take_paths[t], wanted, heard.takes[t]))
            return false;
    }
    return true;
}

} // namespace

int run_recovery(const load_request& request)
{
    const char* out = request.recover_path.c_str();
    std::vector<std::uint8_t> wanted = request.name_codes;
    heard_takes heard;
    heard.name_asked = request.name_given;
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
    if (rebuild.outcome != rebuild_outcome::rebuilt) {
        report("%s", end.c_str());
        return EXIT_FAILED;
    }
    if (!quiet && request.basic)
        say("%s", basic_listing(recovery.data).c_str());
    return EXIT_LOADED;
}
