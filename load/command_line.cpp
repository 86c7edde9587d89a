// Parsing of zx81load's command line in the usual Unix style: options and the
// one or two paths in any order, "--opt VALUE" or "--opt=VALUE", and "--" to
// end the options. Every problem is reported once and makes it a bad command
// line.
#include "load/command_line.h"

#include <cstring>

#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/recording_scan.h"
#include "load/messages.h"

namespace {

// The highest number accepted for --rate and --channel.
constexpr std::int64_t LARGEST_NUMBER = 100000000;

// Reads a whole positive decimal number from 1 to LARGEST_NUMBER.
bool read_number(const char* option, const std::string& text, std::int64_t& number)
{
    number = 0;
    bool ok = !text.empty();
    for (const char c : text) {
        if (c < '0' || c > '9' || number > LARGEST_NUMBER) {
            ok = false;
            break;
        }
        number = number * 10 + (c - '0');
    }
    if (!ok || number < 1 || number > LARGEST_NUMBER) {
        report(MESSAGE_BAD_NUMBER, option, text.c_str());
        return false;
    }
    return true;
}

// The options that take a value.
enum class valued_option { none, name, verify, recover, rate, channel };

valued_option option_with_value(const std::string& key)
{
    if (key == "--name")
        return valued_option::name;
    if (key == "--verify")
        return valued_option::verify;
    if (key == "--recover")
        return valued_option::recover;
    if (key == "--rate")
        return valued_option::rate;
    if (key == "--channel")
        return valued_option::channel;
    return valued_option::none;
}

// Reads --rate: a number, and a rate that can carry the signal.
bool read_rate(const char* option, const std::string& text, std::int64_t& rate)
{
    if (!read_number(option, text, rate))
        return false;
    if (rate < LOWEST_SAMPLE_RATE) {
        report(MESSAGE_RATE_TOO_LOW, static_cast<long long>(rate), static_cast<long long>(LOWEST_SAMPLE_RATE));
        return false;
    }
    if (rate > HIGHEST_SAMPLE_RATE) {
        report(MESSAGE_RATE_TOO_HIGH, static_cast<long long>(rate), static_cast<long long>(HIGHEST_SAMPLE_RATE));
        return false;
    }
    return true;
}

// An empty value names no file and no program (LOAD "" is asked for by
// leaving --name out), so a script that passes an empty variable stops
// here instead of checking or writing the wrong thing.
bool apply_value(valued_option option, const char* key, const std::string& value, load_request& request)
{
    if (value.empty()) {
        report(MESSAGE_EMPTY_VALUE, key);
        return false;
    }
    std::int64_t number = 0;
    switch (option) {
    case valued_option::name: {
        std::string bad;
        request.name_given = true;
        request.name = value;
        if (!encode_name(value, request.name_codes, bad)) {
            report(MESSAGE_BAD_NAME, bad.c_str());
            return false;
        }
        return true;
    }
    case valued_option::verify: request.verify_path = value; return true;
    case valued_option::recover:
        // "--recover --force t1.wav t2.wav" would write a file named --force.
        if (value.size() > 1 && value[0] == '-') {
            report(MESSAGE_RECOVER_LIKE_OPTION, value.c_str(), value.c_str());
            return false;
        }
        request.recover_path = value;
        return true;
    case valued_option::rate:
        if (!read_rate(key, value, number))
            return false;
        request.raw_rate = number;
        return true;
    case valued_option::channel:
        if (!read_number(key, value, number))
            return false;
        request.channel = static_cast<int>(number);
        return true;
    case valued_option::none: break;
    }
    return false;
}

// Applies one argument that starts with '-'; i moves past a separate value.
bool apply_option(int argc, const char* const* argv, int& i, load_request& request)
{
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
        request.help = true;
        return true;
    }
    if (argument == "--version" || argument == "-V") {
        request.version = true;
        return true;
    }
    if (argument == "--list") {
        request.list = true;
        return true;
    }
    if (argument == "--basic") {
        request.basic = true;
        return true;
    }
    if (argument == "--force") {
        request.force = true;
        return true;
    }
    if (argument == "--invert") {
        request.invert = true;
        return true;
    }
    const std::size_t equals = argument.find('=');
    const std::string key = argument.substr(0, equals);
    const valued_option option = option_with_value(key);
    if (option == valued_option::none) {
        report(MESSAGE_UNKNOWN_OPTION, argument.c_str());
        return false;
    }
    if (equals != std::string::npos)
        return apply_value(option, key.c_str(), argument.substr(equals + 1), request);
    if (i + 1 >= argc) {
        report(MESSAGE_MISSING_VALUE, key.c_str());
        return false;
    }
    ++i;
    return apply_value(option, key.c_str(), argv[i], request);
}

// Checks that the options and paths make one clear job.
bool check_request(const load_request& request, const std::vector<std::string>& paths)
{
    if (request.help || request.version)
        return true;
    if (paths.empty()) {
        report(MESSAGE_NO_RECORDING);
        return false;
    }
    if (request.force && request.recover_path.empty() && (request.list || !request.verify_path.empty())) {
        report(MESSAGE_FORCE_ALONE);
        return false;
    }
    if (!request.recover_path.empty()) {
        if (request.list || !request.verify_path.empty()) {
            report(MESSAGE_RECOVER_CONFLICT);
            return false;
        }
        for (const std::string& path : paths) {
            if (path.empty()) {
                report(MESSAGE_EMPTY_PATH, "RECORDING");
                return false;
            }
        }
        return true;
    }
    if (paths.size() > 2) {
        report(MESSAGE_TOO_MANY_ARGUMENTS, paths[2].c_str());
        return false;
    }
    const char* const path_roles[] = {"RECORDING", "OUTPUT.p"};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) {
            report(MESSAGE_EMPTY_PATH, path_roles[i]);
            return false;
        }
    }
    if (request.list && (paths.size() > 1 || !request.verify_path.empty() || request.name_given)) {
        report(MESSAGE_LIST_CONFLICT);
        return false;
    }
    if (!request.verify_path.empty() && paths.size() > 1) {
        report(MESSAGE_VERIFY_CONFLICT);
        return false;
    }
    if (request.verify_path == "-" && paths[0] == "-") {
        report(MESSAGE_STANDARD_INPUT_TWICE);
        return false;
    }
    return true;
}

} // namespace

bool parse_command_line(int argc, const char* const* argv, load_request& request)
{
    std::vector<std::string> paths;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && std::strcmp(argument, "--") == 0) {
            options_ended = true;
        } else if (!options_ended && std::strcmp(argument, "--recover") == 0 && i + 2 < argc &&
                   std::strcmp(argv[i + 1], "--") == 0) {
            // "--recover -- OUT.p": after "--" a name is a name, whatever it
            // looks like, and the options end there as they always do.
            i += 2;
            options_ended = true;
            if (argv[i][0] == '\0') {
                report(MESSAGE_EMPTY_VALUE, argument);
                return false;
            }
            request.recover_path = argv[i];
        } else if (!options_ended && argument[0] == '-' && argument[1] != '\0') {
            if (!apply_option(argc, argv, i, request))
                return false;
        } else {
            paths.emplace_back(argument);
        }
    }
    if (!check_request(request, paths))
        return false;
    if (!request.recover_path.empty()) {
        request.take_paths = paths;
        return true;
    }
    if (!paths.empty())
        request.recording_path = paths[0];
    if (paths.size() > 1)
        request.output_path = paths[1];
    return true;
}
