// The page's way into zx81load --recover: plain C functions over one
// rebuild at a time, in the same module as the listener. The page hears each
// take in turn (a recording chosen as a file, or the take of a Listen), as
// the command hears each file given, and then asks for the rebuild: the
// report, word for word as the command prints it for the same takes under
// the same names, and the program's bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/recording_scan.h"
#include "rebuild/take_reading.h"
#include "rebuild/takes_rebuild.h"
#include "web/page_json.h"

namespace {

// The takes heard so far and the one being heard.
struct rebuild_session {
    std::vector<std::uint8_t> wanted;  // the program's name: the one asked for, or the first take's
    heard_takes heard;                 // every take heard, in order
    std::vector<std::string> paths;    // the name each take goes by in the report
    take_listener listener;            // the take being heard
    std::vector<float> samples;        // the block the page writes its samples into
    std::vector<std::uint8_t> program; // the last rebuild's bytes
    std::string text;                  // the last JSON handed out; valid until the next call
};

rebuild_session rebuild;

const char* outcome_word(rebuild_outcome outcome)
{
    switch (outcome) {
    case rebuild_outcome::rebuilt: return "rebuilt";
    case rebuild_outcome::uncertain: return "uncertain";
    case rebuild_outcome::unsound: return "unsound";
    case rebuild_outcome::no_take: return "no_take";
    case rebuild_outcome::tied: return "tied";
    }
    return "";
}

} // namespace

extern "C" {

// Starts a rebuild of the program called wanted (any when empty: the first
// one of the first take that holds one). Returns 0, or 2 when the name holds
// a character the ZX81 has not.
int rebuild_start(const char* wanted)
{
    std::vector<std::uint8_t> codes;
    std::string bad_character;
    if (wanted[0] != '\0' && !encode_name(wanted, codes, bad_character))
        return 2;
    rebuild = rebuild_session{};
    rebuild.wanted = codes;
    rebuild.heard.name_asked = !codes.empty();
    return 0;
}

// Starts hearing the next take, of rate samples per second, called path in
// the report. Returns 0, or 1 when the rate cannot carry the signal.
int rebuild_take_start(double rate, const char* path)
{
    const auto whole_rate = static_cast<std::int64_t>(rate + 0.5);
    if (!(rate >= static_cast<double>(LOWEST_SAMPLE_RATE)) || whole_rate > HIGHEST_SAMPLE_RATE)
        return 1;
    rebuild.paths.emplace_back(path);
    rebuild.heard.searched.push_back(rebuild.wanted);
    // The page has no file to know again by its inode: a copy is known by
    // its samples.
    rebuild.heard.same_file.push_back(NO_TAKE);
    rebuild.listener = make_take_listener(whole_rate, rebuild.wanted);
    return 0;
}

// Room for count samples, where the page writes the next block of the take.
float* rebuild_samples(unsigned count)
{
    if (rebuild.samples.size() < count)
        rebuild.samples.resize(count);
    return rebuild.samples.data();
}

// Hears the first count samples of the block.
void rebuild_take_hear(unsigned count)
{
    hear_take_samples(rebuild.listener, rebuild.samples.data(), count);
}

// Hears the end of the take. Returns the number of takes heard; the takes
// after the first that holds a program are searched for its name.
unsigned rebuild_take_end()
{
    hear_take_end(rebuild.listener);
    take_reading take = read_take(rebuild.listener);
    rebuild.listener = take_listener{};
    if (rebuild.wanted.empty() && take.found)
        rebuild.wanted = take.program.name;
    rebuild.heard.takes.push_back(std::move(take));
    return static_cast<unsigned>(rebuild.heard.takes.size());
}

// Rebuilds the program from the takes heard, as zx81load --recover OUT does
// (with --force when force is not 0): JSON of the outcome ("rebuilt",
// "uncertain", "unsound", "no_take" or "tied"), the program's name, the report, the
// line that ends it, and the counts of bytes. The takes are used up.
const char* rebuild_run(const char* out, int force)
{
    const takes_rebuild result = rebuild_takes(rebuild.heard, rebuild.paths, rebuild.wanted);
    const program_recovery& recovery = result.recovery;
    const bool written = result.outcome == rebuild_outcome::rebuilt ||
                         (force != 0 && (result.outcome == rebuild_outcome::uncertain || result.outcome == rebuild_outcome::unsound));
    rebuild.program = written ? recovery.data : std::vector<std::uint8_t>();
    rebuild.heard = heard_takes{};
    rebuild.paths.clear();
    rebuild.text = "{\"outcome\":" + json_string(outcome_word(result.outcome)) +
                   ",\"name\":" + json_string(result.name) +
                   ",\"report\":" + json_string(shown_text(result.report)) +
                   ",\"end\":" + json_string(shown_text(rebuild_end_text(result, out, force != 0))) +
                   ",\"bytes\":" + json_number(std::uint64_t{rebuild.program.size()}) +
                   ",\"voted\":" + json_number(std::uint64_t{recovery.voted}) +
                   ",\"by_structure\":" + json_number(std::uint64_t{recovery.by_structure}) +
                   ",\"uncertain\":" + json_number(std::uint64_t{recovery.uncertain}) + "}";
    return rebuild.text.c_str();
}

// The bytes of the last rebuild, from 0x4009 on; as many as its "bytes".
const std::uint8_t* rebuild_data()
{
    return rebuild.program.data();
}

} // extern "C"
