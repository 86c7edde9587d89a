// The command line of zx81load: zx81load [options] RECORDING [OUTPUT.p], or
// zx81load --recover OUT.p [options] RECORDING... to rebuild a program from
// several recordings of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// zx81load's exit statuses.
inline constexpr int EXIT_LOADED = 0;           // the program loads (and was written), or every listed one does
inline constexpr int EXIT_FAILED = 1;           // it does not load, or a file could not be read or written
inline constexpr int EXIT_BAD_COMMAND_LINE = 2; // the command line makes no sense

// What the command line asks for.
struct load_request {
    std::string recording_path;           // the recording to hear
    std::string output_path;              // the P-file to write; empty: write none
    std::string verify_path;              // the P-file to compare with; empty: none
    bool name_given = false;              // --name was given
    std::string name;                     // --name as typed
    std::vector<std::uint8_t> name_codes; // --name as ZX81 codes, bit 7 on the last
    bool list = false;                    // --list
    bool basic = false;                   // --basic: list the BASIC program that loaded
    bool help = false;                    // --help: print the usage and stop
    bool version = false;                 // --version: print the version and stop
    std::int64_t raw_rate = 22050;        // --rate: samples per second of a raw recording
    int channel = 1;                      // --channel: 1 onward; the first, as a mono plug takes it
    std::string recover_path;             // --recover: the P-file to rebuild; empty: no recovery
    std::vector<std::string> take_paths;  // with --recover: every recording given, in order
    bool force = false;                   // --force: write a rebuilt program with bytes uncertain
    bool invert = false;                  // --invert: hear the recording with its polarity turned over
};

// Reads the arguments after the program's name into request. Returns false
// after reporting the first problem; that is a bad command line.
bool parse_command_line(int argc, const char* const* argv, load_request& request);
