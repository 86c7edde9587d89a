// The takes are heard one after another, each file opened, read once and
// closed; only each take's bits are kept. Nothing is written before every
// take has been heard, and nothing at all, without --force, while a byte is
// uncertain.
#include "rebuild/recover_command.h"

#include <string>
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

} // namespace

int run_recovery(const load_request& request)
{
    const char* out = request.recover_path.c_str();
    // The program is the one asked for, or the first one of the first take
    // that holds any; the other takes are searched for it by its name.
    std::vector<std::uint8_t> wanted = request.name_codes;
    std::vector<take_reading> takes;
    for (const std::string& path : request.take_paths) {
        take_reading take;
        if (!hear_take(request, path, wanted, take))
            return EXIT_FAILED;
        if (wanted.empty() && take.found)
            wanted = take.program.name;
        takes.push_back(std::move(take));
    }
    const take_alignment alignment = align_takes(takes);
    const program_recovery recovery = recover_program(takes, alignment);

    // Into standard output only the P-file goes.
    const bool quiet = is_standard_output(request.recover_path);
    std::string text;
    for (std::size_t t = 0; t < takes.size(); ++t)
        text += take_report_text(static_cast<unsigned>(t + 1), request.take_paths[t].c_str(), wanted, takes[t],
                                 alignment, t, recovery);
    if (!recovery.found) {
        if (!quiet)
            say("%s", text.c_str());
        flush_standard_output();
        const std::string name = wanted.empty() ? std::string(ANY_PROGRAM) : name_text(wanted);
        report(MESSAGE_NOTHING_TO_REBUILD, out, name.c_str());
        return EXIT_FAILED;
    }
    text += bytes_report_text(recovery);
    const std::string name = name_text(recovery.name);
    if (recovery.uncertain == 0)
        text += message_text(RECOVER_REBUILT, name.c_str(), static_cast<unsigned>(recovery.data.size()),
                             count_text(takes.size(), COUNT_ONE_TAKE, COUNT_TAKES).c_str(),
                             static_cast<unsigned>(recovery.voted), static_cast<unsigned>(recovery.by_structure));
    if (!quiet)
        say("%s", text.c_str());
    flush_standard_output();
    if (recovery.uncertain == 0 || request.force) {
        std::string error;
        if (!write_program_file(request.recover_path, recovery.data, error)) {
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
