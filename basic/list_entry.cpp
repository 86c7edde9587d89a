// The entry of zx81list. It reads the command line and the P-file, prints
// the listing on standard output (with --check, the RAM the program needs
// instead), and each finding of the check on standard error.
#include "basic/list_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "basic/messages.h"
#include "basic/tape_play.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "tapefile/tape_file.h"

#ifndef ZX81TAPE_VERSION
#define ZX81TAPE_VERSION "0"
#endif

namespace {

// What the command line asks for.
struct list_request {
    std::string path;     // the P-file
    bool check = false;   // --check: no listing
    bool help = false;    // --help
    bool version = false; // --version
};

bool parse_arguments(int argc, const char* const* argv, list_request& request)
{
    bool have_path = false;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!options_end && argument == "--") {
            options_end = true;
        } else if (!options_end && argument == "--check") {
            request.check = true;
        } else if (!options_end && argument == "--help") {
            request.help = true;
        } else if (!options_end && argument == "--version") {
            request.version = true;
        } else if (!options_end && argument.size() > 1 && argument[0] == '-') {
            report(MESSAGE_UNKNOWN_OPTION, argv[i]);
            return false;
        } else if (have_path) {
            report(MESSAGE_TOO_MANY_ARGUMENTS, argv[i]);
            return false;
        } else {
            request.path = argument;
            have_path = true;
        }
    }
    if (!have_path && !request.help && !request.version) {
        report("%s", MESSAGE_NO_FILE);
        return false;
    }
    return true;
}

// The most a ZX81 can load: its memory from 0x4009 (VERSN) to 0xFFFF; a
// .p81 or a TZX of several programs may hold more, up to the size of any
// tape.
constexpr std::size_t LONGEST_FILE = LARGEST_P_FILE;
constexpr std::size_t LONGEST_TAPE_FILE = 16 * 1024 * 1024;

enum class read_outcome { read, unreadable, too_long };

// Reads the file, one byte more than longest at the most, so that /dev/zero
// or a file of a gigabyte costs no more than a program; returns unreadable
// with the system's reason in error, or too_long.
read_outcome read_file(const std::string& path, std::size_t longest, std::vector<std::uint8_t>& bytes,
                       std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return read_outcome::unreadable;
    }
    bytes.resize(longest + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    const bool failed = std::ferror(file) != 0;
    if (failed)
        error = std::strerror(errno != 0 ? errno : EIO);
    std::fclose(file);
    if (failed)
        return read_outcome::unreadable;
    return bytes.size() > longest ? read_outcome::too_long : read_outcome::read;
}

// Lists and checks one program. number is 0 for the one program of a
// P-file, whose messages name no program; name is the program's on tape.
bool list_program(const list_request& request, unsigned number, const std::string& name,
                  const std::vector<std::uint8_t>& file)
{
    const char* path = request.path.c_str();
    if (!request.check)
        say("%s", basic_listing(file).c_str());
    const check_result result = check_basic_program(file);
    if (request.check && !result.ram.empty()) {
        if (number == 0)
            say(MESSAGE_RAM, path, result.ram.c_str());
        else
            say(MESSAGE_PROGRAM_RAM, path, number, name.c_str(), result.ram.c_str());
    }
    flush_standard_output();
    for (const check_finding& finding : result.findings) {
        const unsigned offset = static_cast<unsigned>(finding.offset);
        if (number == 0)
            report(finding.fault ? MESSAGE_FAULT : MESSAGE_NOTE, path, offset, 0x4009 + offset, finding.text.c_str());
        else
            report(finding.fault ? MESSAGE_PROGRAM_FAULT : MESSAGE_PROGRAM_NOTE, path, number, offset,
                   0x4009 + offset, finding.text.c_str());
    }
    return result.sound;
}

// Every program of a .p81 or a TZX, each after a line with its number and
// name.
bool list_programs(const list_request& request, const std::vector<std::uint8_t>& bytes, tape_kind kind)
{
    const char* path = request.path.c_str();
    tape_file tape;
    std::string error;
    if (!read_tape_file(bytes, kind, tape, error)) {
        report(MESSAGE_UNREADABLE, path, error.c_str());
        return false;
    }
    bool sound = true;
    for (std::size_t i = 0; i < tape.programs.size(); ++i) {
        const unsigned number = static_cast<unsigned>(i + 1);
        const tape_entry& entry = tape.programs[i];
        const std::string name = name_text(entry.name);
        if (!request.check)
            say(MESSAGE_PROGRAM_HEADING, number, name.c_str());
        sound = list_program(request, number, name, entry.data) && sound;
        // Sound only when the machine loads it from the pulses the file
        // describes.
        const std::string why = machine_verdict(entry);
        if (!why.empty()) {
            report(MESSAGE_NOT_PLAYABLE, path, number, why.c_str());
            sound = false;
        }
    }
    if (!tape.fault.empty()) {
        report(MESSAGE_FILE_STOPS, path, tape.fault.c_str());
        sound = false;
    }
    return sound;
}

int list_file(const list_request& request)
{
    const char* path = request.path.c_str();
    std::vector<std::uint8_t> file;
    std::string error;
    // A P-file is read up to the most a ZX81 holds; a .p81 or a TZX, by its
    // name or its first bytes, up to the most any tape holds.
    const bool tape_by_name = is_tape_file_name(request.path) && tape_kind_of(request.path, {}) != tape_kind::p_file;
    read_outcome outcome = read_file(request.path, tape_by_name ? LONGEST_TAPE_FILE : LONGEST_FILE, file, error);
    if (outcome == read_outcome::too_long && tape_kind_of(request.path, file) == tape_kind::tzx && !tape_by_name)
        outcome = read_file(request.path, LONGEST_TAPE_FILE, file, error);
    const tape_kind kind = tape_kind_of(request.path, file);
    switch (outcome) {
    case read_outcome::read: break;
    case read_outcome::unreadable: report(MESSAGE_UNREADABLE, path, error.c_str()); return EXIT_UNSOUND;
    case read_outcome::too_long:
        if (kind == tape_kind::p_file)
            report(MESSAGE_TOO_LONG, path, static_cast<unsigned>(LONGEST_FILE));
        else
            report(MESSAGE_TAPE_TOO_LONG, path);
        return EXIT_UNSOUND;
    }
    if (kind != tape_kind::p_file)
        return list_programs(request, file, kind) ? EXIT_SOUND : EXIT_UNSOUND;
    // A P-file (.p, .81) ends at E_LINE; what follows it is surplus, which
    // the machine never loads. A file cut short before E_LINE is checked
    // whole, and the check says where it ends.
    tape_file one;
    if (read_tape_file(file, tape_kind::p_file, one, error) && one.programs.front().surplus > 0) {
        const std::size_t surplus = one.programs.front().surplus;
        file.resize(file.size() - surplus);
        report(MESSAGE_SURPLUS, path, static_cast<unsigned>(surplus));
    }
    return list_program(request, 0, std::string(), file) ? EXIT_SOUND : EXIT_UNSOUND;
}

} // namespace

int run_list_command(int argc, const char* const* argv)
{
    list_request request;
    if (!parse_arguments(argc, argv, request))
        return EXIT_BAD_COMMAND_LINE;
    if (request.help) {
        say("%s", MESSAGE_USAGE);
        return EXIT_SOUND;
    }
    if (request.version) {
        say(MESSAGE_VERSION, ZX81TAPE_VERSION);
        return EXIT_SOUND;
    }
    return list_file(request);
}

int run_zx81list(int argc, const char* const* argv)
{
    const int status = run_list_command(argc, argv);
    // A listing lost on a full disk or a closed standard output fails the run.
    if (!close_standard_output()) {
        report(MESSAGE_CANNOT_WRITE, STANDARD_OUTPUT_NAME, std::strerror(errno));
        return EXIT_UNSOUND;
    }
    return status;
}
