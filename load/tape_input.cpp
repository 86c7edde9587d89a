// A tape file holds its programs' bytes and describes the pulses of a tape;
// what the machine makes of it follows from the pulses: each program is
// played as a player plays it and heard (a P-file's and a .p81's with the
// ZX81's own symbols), and it loads when the machine loads from them the
// bytes the file holds. LOAD "" takes the first program, LOAD "NAME" the
// first of that name. A P-file has no name: --name gives it one, else the
// file's own name as zx81save takes it, for the files that hold names.
#include "load/tape_input.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "basic/tape_play.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/messages.h"
#include "hearing/program_report.h"
#include "load/messages.h"
#include "load/program_file.h"
#include "load/recording_reader.h"
#include "tapefile/tape_file.h"

namespace {

// A tape file is read whole, up to this: far beyond any tape of ZX81
// programs, and small enough to hold in memory.
constexpr std::size_t LARGEST_TAPE_FILE = 16 * 1024 * 1024;

// The program as LOAD would read it from the file: its name, its bytes.
tape_program as_loaded(const tape_entry& entry)
{
    tape_program program;
    program.name = entry.name;
    program.data = entry.data;
    program.length = static_cast<std::uint32_t>(entry.data.size());
    program.outcome = program_outcome::loaded;
    return program;
}

int list_tape(const load_request& request, const tape_file& file)
{
    bool all_load = true;
    for (std::size_t i = 0; i < file.programs.size(); ++i) {
        const tape_entry& entry = file.programs[i];
        const std::string heard = machine_verdict(entry);
        // What the machine loads whole is a load only when it is a program.
        const std::string why = heard.empty() && !program_is_sound(entry.data) ? PROBLEM_BROKEN : heard;
        std::string text = message_text(LIST_PROGRAM, static_cast<unsigned>(i + 1), name_text(entry.name).c_str());
        text += message_text(LIST_LENGTH, static_cast<unsigned>(entry.data.size()), why.empty() ? LIST_LOADS : LIST_FAILS);
        text += message_text(LIST_PROBLEMS, why.empty() ? LIST_NO_PROBLEM : why.c_str());
        if (entry.surplus > 0)
            text += message_text(LIST_SURPLUS, static_cast<unsigned>(entry.surplus));
        if (heard.empty())
            text += message_text(LIST_CHECK, check_summary(entry.data).c_str());
        // Each program as it is heard: a file of thousands takes a while.
        say("%s", text.c_str());
        flush_standard_output();
        all_load = all_load && why.empty();
    }
    for (const std::string& note : file.notes)
        say(LIST_NOTE, note.c_str());
    flush_standard_output();
    if (!file.fault.empty()) {
        report(MESSAGE_FILE_STOPS, request.recording_path.c_str(), file.fault.c_str());
        all_load = false;
    }
    return all_load ? EXIT_LOADED : EXIT_FAILED;
}

// The programs of the tape that the machine loads from their pulses and
// that the check calls sound, for a .p81 or a TZX; the first of them is the
// chosen one, already heard and checked.
std::vector<tape_entry> playable(const tape_file& file, const tape_entry* chosen)
{
    std::vector<tape_entry> programs;
    for (const tape_entry& entry : file.programs) {
        if (&entry == chosen || (machine_verdict(entry).empty() && program_is_sound(entry.data)))
            programs.push_back(entry);
    }
    return programs;
}

// The name a P-file goes on tape with: --name's, else its file's name
// without the folders and the extension, as zx81save takes it, if the ZX81
// can hold it (letters and digits). Returns false after saying why not.
bool name_p_file(const load_request& request, tape_entry& entry)
{
    if (request.name_given) {
        entry.name = request.name_codes;
        return true;
    }
    const std::string& path = request.recording_path;
    const std::size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.resize(dot);
    const bool plain = !base.empty() && std::all_of(base.begin(), base.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    std::string bad;
    if (!plain || !encode_name(base, entry.name, bad) || entry.name.empty()) {
        report(MESSAGE_NO_NAME, path.c_str(), base.c_str());
        return false;
    }
    return true;
}

int load_from_tape(const load_request& request, tape_file& file)
{
    const char* path = request.recording_path.c_str();
    tape_entry* chosen = nullptr;
    for (tape_entry& entry : file.programs) {
        if (request.name_codes.empty() || entry.name == request.name_codes) {
            chosen = &entry;
            break;
        }
    }
    if (!file.fault.empty())
        report(MESSAGE_FILE_STOPS, path, file.fault.c_str());
    if (chosen == nullptr) {
        report(MESSAGE_NAME_NOT_FOUND, path, name_text(request.name_codes).c_str());
        return EXIT_FAILED;
    }
    const std::string why = machine_verdict(*chosen);
    if (!why.empty()) {
        report(MESSAGE_NOT_PLAYABLE, path, name_text(chosen->name).c_str(), why.c_str());
        return EXIT_FAILED;
    }
    // The machine loads it whole; a load it is only when it is a program.
    const bool sound = program_is_sound(chosen->data);
    if (!sound) {
        report(MESSAGE_TAPE_UNSOUND, path, name_text(chosen->name).c_str());
        if (!request.force || !request.verify_path.empty())
            return EXIT_FAILED;
    }
    if (!request.verify_path.empty()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!read_program_file(request.verify_path, bytes, error)) {
            report(MESSAGE_UNREADABLE, request.verify_path.c_str(), error.c_str());
            return EXIT_FAILED;
        }
        std::string text;
        const verify_verdict verdict =
            verify_against(path, request.verify_path.c_str(), as_loaded(*chosen), bytes, text);
        if (verdict == verify_verdict::same)
            say("%s", text.c_str());
        else
            report("%s", text.c_str());
        return verdict == verify_verdict::same ? EXIT_LOADED : EXIT_FAILED;
    }
    const bool quiet = !request.output_path.empty() && is_standard_output(request.output_path);
    std::vector<tape_entry> programs{*chosen};
    if (!request.output_path.empty()) {
        // A .p81 or a TZX takes every program that loads, each under its
        // name; a P-file the one.
        const tape_kind kind = output_kind(request.output_path);
        if (kind != tape_kind::p_file && chosen->name.empty() && !name_p_file(request, *chosen))
            return EXIT_FAILED;
        if (kind != tape_kind::p_file)
            programs = playable(file, chosen);
        std::string error;
        if (!write_programs_file(request.output_path, programs, tzx_description(path), error)) {
            report(MESSAGE_CANNOT_WRITE, request.output_path.c_str(), error.c_str());
            return EXIT_FAILED;
        }
    }
    for (const tape_entry& program : programs) {
        if (!quiet)
            say(MESSAGE_LOADED, name_text(program.name).c_str(), static_cast<unsigned>(program.data.size()));
    }
    if (!quiet && request.basic)
        say("%s", basic_listing(chosen->data).c_str());
    return sound ? EXIT_LOADED : EXIT_FAILED;
}

} // namespace

bool is_tape_file(const std::string& path)
{
    // Standard input is read once, by the recording's reader, which names a
    // TZX that comes through it.
    if (path == STANDARD_INPUT_NAME)
        return false;
    if (is_tape_file_name(path))
        return true;
    // A TZX by its first bytes, whatever its name: only a regular file is
    // looked at, so that a stream is read once, by the recording's reader.
    // A FIFO is never opened here: opening and closing its reading end
    // would end the writer's stream before the reader proper opens it, and
    // that open would then wait for a writer for ever.
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return false;
    }
    std::vector<std::uint8_t> start(8);
    const ssize_t got = read(file, start.data(), start.size());
    close(file);
    start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return tape_kind_of("", start) == tape_kind::tzx;
}

namespace {

// Whether the two paths name one file, after their links.
bool same_file(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && !S_ISCHR(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

int run_on_tape_file(const load_request& request)
{
    const char* path = request.recording_path.c_str();
    if (!request.output_path.empty() && same_file(request.recording_path, request.output_path)) {
        report(MESSAGE_OUTPUT_IS_RECORDING, request.output_path.c_str());
        return EXIT_FAILED;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!read_file_up_to(request.recording_path, LARGEST_TAPE_FILE + 1, bytes, error)) {
        report(MESSAGE_UNREADABLE, path, error.c_str());
        return EXIT_FAILED;
    }
    if (bytes.size() > LARGEST_TAPE_FILE) {
        report(MESSAGE_UNREADABLE, path, REASON_TAPE_FILE_TOO_LARGE);
        return EXIT_FAILED;
    }
    tape_file file;
    if (!read_tape_file(bytes, tape_kind_of(request.recording_path, bytes), file, error)) {
        report(MESSAGE_UNREADABLE, path, error.c_str());
        return EXIT_FAILED;
    }
    if (file.kind == tape_kind::p_file && request.name_given)
        file.programs.front().name = request.name_codes;
    return request.list ? list_tape(request, file) : load_from_tape(request, file);
}
