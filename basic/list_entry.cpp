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
#include "common/report.h"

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

// The most a ZX81 can load: its memory from 0x4009 (VERSN) to 0xFFFF.
constexpr std::size_t LONGEST_FILE = 0x10000 - 0x4009;

enum class read_outcome { read, unreadable, too_long };

// Reads the file, one byte more than LONGEST_FILE at the most, so that
// /dev/zero or a file of a gigabyte costs no more than a program; returns
// unreadable with the system's reason in error, or too_long.
read_outcome read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return read_outcome::unreadable;
    }
    bytes.resize(LONGEST_FILE + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    const bool failed = std::ferror(file) != 0;
    if (failed)
        error = std::strerror(errno != 0 ? errno : EIO);
    std::fclose(file);
    if (failed)
        return read_outcome::unreadable;
    return bytes.size() > LONGEST_FILE ? read_outcome::too_long : read_outcome::read;
}

int list_file(const list_request& request)
{
    const char* path = request.path.c_str();
    std::vector<std::uint8_t> file;
    std::string error;
    switch (read_file(request.path, file, error)) {
    case read_outcome::read: break;
    case read_outcome::unreadable: report(MESSAGE_UNREADABLE, path, error.c_str()); return EXIT_UNSOUND;
    case read_outcome::too_long:
        report(MESSAGE_TOO_LONG, path, static_cast<unsigned>(LONGEST_FILE));
        return EXIT_UNSOUND;
    }
    if (!request.check)
        say("%s", basic_listing(file).c_str());
    const check_result result = check_basic_program(file);
    if (request.check && !result.ram.empty())
        say(MESSAGE_RAM, path, result.ram.c_str());
    flush_standard_output();
    for (const check_finding& finding : result.findings) {
        const unsigned offset = static_cast<unsigned>(finding.offset);
        report(finding.fault ? MESSAGE_FAULT : MESSAGE_NOTE, path, offset, 0x4009 + offset, finding.text.c_str());
    }
    return result.sound ? EXIT_SOUND : EXIT_UNSOUND;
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
