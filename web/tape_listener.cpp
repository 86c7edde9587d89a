// The page's way into zx81load: plain C functions over one process-wide
// listening session, for the WebAssembly module that the page and its tests
// call. The page writes blocks of float samples into the module's memory and
// hears them; every program that ends is kept, and read back as a line of
// JSON (name, length, verdict, place, the figures of its bits against the
// machine's windows, the problems, the lines zx81load would print) and its
// bytes. One session at a time: starting a new one forgets the last. The
// Save part has a tape file (.p, .81, .p81, TZX) read here by the tape
// files' library, and its programs read back the same way.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "basic/tape_play.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/load_verdict.h"
#include "hearing/machine_bits.h"
#include "hearing/program_listing.h"
#include "hearing/program_report.h"
#include "hearing/recording_scan.h"
#include "hearing/signal_detector.h"
#include "tapefile/tape_file.h"
#include "web/page_json.h"

namespace {

// The listening session. A recording chosen as a file is heard twice, as
// zx81load hears it: first for its loudest peak, which the machine's volume
// is set by, then by the detector and the machine at each volume. What the
// microphone brings is heard once, as it comes, by the detector alone.
struct listening_session {
    std::int64_t rate = 0;                // samples per second of the recording
    std::vector<std::uint8_t> wanted;     // the name asked for; empty: any
    peak_scan first_hearing;              // the first hearing of a file
    recording_scan scan;                  // zx81load's hearing of the recording
    std::vector<float> samples;           // the block the page writes its samples into
    std::vector<listed_program> programs; // every program that has ended, in order
    std::vector<inverted_load> inverted;  // the programs that load upside down, as last looked up
    std::string text;                     // the last JSON handed out; valid until the next call
};

listening_session session;

// The tape file that the Save part chose last, read: its programs' bytes
// stay here until the page has copied them out.
tape_file chosen_tape;
std::string chosen_text; // the last JSON or text about it handed out

// The tape file of the programs heard, made last by listener_tape_out.
std::vector<std::uint8_t> heard_tape;

// What a TZX made of the programs heard says about itself.
constexpr char HEARD_DESCRIPTION[] = "ZX81 programs heard by the zx81tape page in %s";

// What listener_start says.
enum start_result {
    STARTED = 0,
    RATE_OUT_OF_RANGE = 1, // below 8000 or above 1000000 samples per second
    NAME_NOT_ZX81 = 2,     // the name holds a character the ZX81 has not
};

// Moves the programs that ended into the session's list: as they end when
// the detector hears alone, at the end with the machine's verdict.
unsigned take_programs()
{
    if (session.scan.peak <= 0.0f) {
        for (const tape_program& program : session.scan.programs)
            add_listed(session.programs, detected_program(program, program_is_sound));
        session.scan.programs.clear();
    } else if (session.scan.ended) {
        session.programs = list_verdicts(session.scan, program_is_sound);
    }
    return static_cast<unsigned>(session.programs.size());
}

// The figures of the bits of one value, with the window they must fall in.
std::string json_bits(const bit_figures& bits, std::uint64_t low, std::uint64_t high)
{
    return "{\"count\":" + json_number(bits.count) + ",\"mean_ms\":" + json_number(mean_bit_ms(bits)) +
           ",\"least\":" + json_number(bits.least_polls) + ",\"most\":" + json_number(bits.most_polls) +
           ",\"near_edge\":" + json_number(bits.near_edge) + ",\"low\":" + json_number(low) +
           ",\"high\":" + json_number(high) + "}";
}

const char* outcome_word(program_outcome outcome)
{
    switch (outcome) {
    case program_outcome::loaded: return "loaded";
    case program_outcome::time_out: return "time_out";
    case program_outcome::recording_ended: return "recording_ended";
    case program_outcome::impossible_length: return "impossible_length";
    case program_outcome::broken: return "broken";
    }
    return "";
}

// Whether a program loaded upright between first and last seconds.
bool loads_upright(double first, double last)
{
    for (const listed_program& listed : session.programs) {
        if (listed.loads && listed.program.start_seconds <= last && listed.program.end_seconds >= first)
            return true;
    }
    return false;
}

// The inverted loads that zx81load --list names on lines of their own: those
// where no program loads upright.
std::vector<const inverted_load*> inverted_only()
{
    std::vector<const inverted_load*> loads;
    session.inverted = inverted_loads_of(session.scan);
    for (const inverted_load& load : session.inverted) {
        if (!loads_upright(load.start_seconds, load.end_seconds))
            loads.push_back(&load);
    }
    return loads;
}

// What the machine read of a failed program after its failure, as JSON: the
// place and the name it took each piece for.
std::string json_rest(const std::vector<tape_program>& rest)
{
    std::string text = "[";
    for (const tape_program& piece : rest) {
        if (text.size() > 1)
            text += ',';
        text += "{\"name\":" + json_string(name_text(piece.name)) + ",\"start\":" + json_number(piece.start_seconds) +
                ",\"end\":" + json_number(piece.end_seconds) + "}";
    }
    return text + "]";
}

} // namespace

extern "C" {

// Starts hearing a recording of rate samples per second, as LOAD "NAME" when
// wanted is a name and as LOAD "" when it is empty. Returns a start_result.
int listener_start(double rate, const char* wanted)
{
    const auto whole_rate = static_cast<std::int64_t>(rate + 0.5);
    if (!(rate >= static_cast<double>(LOWEST_SAMPLE_RATE)) || whole_rate > HIGHEST_SAMPLE_RATE)
        return RATE_OUT_OF_RANGE;
    std::vector<std::uint8_t> codes;
    std::string bad_character;
    if (wanted[0] != '\0' && !encode_name(wanted, codes, bad_character))
        return NAME_NOT_ZX81;
    session.rate = whole_rate;
    session.wanted = codes;
    session.first_hearing = make_peak_scan(whole_rate);
    session.scan = make_recording_scan(whole_rate, codes);
    session.scan.is_sound = program_is_sound;
    session.programs.clear();
    return STARTED;
}

// Takes the first count samples of the block into the first hearing of a
// recording chosen as a file.
void listener_measure(unsigned count)
{
    measure_samples(session.first_hearing, session.samples.data(), count);
}

// Ends the first hearing: from here on the machine hears too, at the volume
// set by the peak found, from the start of the recording again.
void listener_begin()
{
    session.scan = make_recording_scan(session.rate, session.wanted, measured_peak(session.first_hearing));
    session.scan.is_sound = program_is_sound;
}

// Room for count samples in the module's memory, where the page writes the
// next block before it calls listener_hear.
float* listener_samples(unsigned count)
{
    if (session.samples.size() < count)
        session.samples.resize(count);
    return session.samples.data();
}

// Hears the first count samples of the block. Returns the number of
// programs that have ended since the start.
unsigned listener_hear(unsigned count)
{
    hear_samples(session.scan, session.samples.data(), count);
    return take_programs();
}

// Hears the end of the recording: a program still loading fails. Returns the
// number of programs that have ended since the start.
unsigned listener_end()
{
    hear_end(session.scan);
    return take_programs();
}

// The seconds of the recording heard so far.
double listener_heard_seconds()
{
    return static_cast<double>(session.scan.upright.position) / static_cast<double>(session.scan.sample_rate);
}

// The program with the given number (from 0) as JSON, with its failure line
// for the recording called path as zx81load would print it. Whether it is
// noise, which the machine gives up on and listens on after, depends on the
// programs that load after it too: it is final once the end is heard.
const char* listener_program(unsigned index, const char* path)
{
    if (index >= session.programs.size())
        return "null";
    const listed_program& listed = session.programs[index];
    const tape_program& program = listed.program;
    const bool loaded = listed.loads;
    const bool whole = loaded || listed.failure.outcome == program_outcome::broken;
    const std::string check = whole ? check_summary(program.data) : std::string();
    const inverted_load* inverted =
        loaded ? nullptr : inverted_load_within(session.scan, program.start_seconds, program.end_seconds);
    // The inverted hearing may still be inside the program when the upright
    // one fails early: the advice can come later.
    const bool advice_pending = !loaded && inverted == nullptr && !session.scan.ended &&
                                inverted_load_pending(session.scan, program.end_seconds);
    const program_figures& figures = program.figures;
    const double pulses_hz = figures.pulse_seconds > 0.0
                                 ? static_cast<double>(figures.pulse_intervals) / figures.pulse_seconds
                                 : 0.0;
    session.text = "{\"name\":" + json_string(name_text(program.name)) +
                   ",\"length\":" + json_number(std::uint64_t{program.length}) +
                   ",\"bytes\":" + json_number(std::uint64_t{program.data.size()}) +
                   ",\"e_line\":" + json_number(std::uint64_t{program.e_line}) +
                   ",\"loads\":" + (loaded ? "true" : "false") +
                   ",\"outcome\":" + json_string(outcome_word(loaded ? program.outcome : listed.failure.outcome)) +
                   ",\"start\":" + json_number(program.start_seconds) +
                   ",\"end\":" + json_number(program.end_seconds) +
                   ",\"zero\":" + json_bits(figures.zero, ZERO_POLLS_LOW, ZERO_POLLS_HIGH) +
                   ",\"one\":" + json_bits(figures.one, ONE_POLLS_LOW, ONE_POLLS_HIGH) +
                   ",\"pulses_hz\":" + json_number(pulses_hz) +
                   ",\"short_bursts\":" + json_number(figures.short_bursts) +
                   ",\"wrapped_bits\":" + json_number(figures.wrapped_bits) +
                   ",\"problems\":" + json_string(program_problems(program)) +
                   ",\"inverted\":" + (inverted ? json_string(name_text(inverted->name)) : "null") +
                   ",\"advice_pending\":" + (advice_pending ? "true" : "false") +
                   ",\"at_risk\":" + json_number(std::uint64_t{listed.at_risk.size()}) +
                   ",\"heard_anyway\":" + (listed.heard_anyway ? "true" : "false") +
                   ",\"noise\":" + (is_noise(listed, session.programs) ? "true" : "false") +
                   ",\"rest\":" + json_rest(listed.rest) +
                   ",\"message\":" + json_string(listed_message(path, listed, inverted)) +
                   ",\"listing\":" + json_string(program_listing_text(index + 1, listed, check)) +
                   ",\"basic\":" + json_string(loaded ? basic_listing(program.data) : std::string()) + "}";
    return session.text.c_str();
}

// The bytes of the program with the given number, from 0x4009 on; as many
// as its "bytes".
const std::uint8_t* listener_data(unsigned index)
{
    return index < session.programs.size() ? session.programs[index].program.data.data() : nullptr;
}

// The number of programs that load only with the polarity inverted, where no
// program loads upright.
unsigned listener_inverted_count()
{
    return static_cast<unsigned>(inverted_only().size());
}

// One of them as JSON, with the line zx81load --list prints for it.
const char* listener_inverted(unsigned index)
{
    const std::vector<const inverted_load*> loads = inverted_only();
    if (index >= loads.size())
        return "null";
    const inverted_load& load = *loads[index];
    session.text = "{\"name\":" + json_string(name_text(load.name)) +
                   ",\"length\":" + json_number(std::uint64_t{load.length}) +
                   ",\"start\":" + json_number(load.start_seconds) + ",\"end\":" + json_number(load.end_seconds) +
                   ",\"line\":" + json_string(inverted_load_text(load)) + "}";
    return session.text.c_str();
}

// Compares the program with the given number with size bytes of a P-file,
// as zx81load --verify FILE_PATH PATH does; JSON of the verdict ("same",
// "differs" or "fails") and the line zx81load prints.
const char* listener_verify(unsigned index, const std::uint8_t* file, unsigned size, const char* path,
                            const char* file_path)
{
    if (index >= session.programs.size())
        return "null";
    const tape_program& program = session.programs[index].program;
    const std::vector<std::uint8_t> bytes(file, file + size);
    std::string text;
    const verify_verdict verdict = verify_against(path, file_path, program, bytes, text);
    if (verdict == verify_verdict::fails)
        text = with_polarity_advice(
            text, inverted_load_within(session.scan, program.start_seconds, program.end_seconds));
    const char* word = verdict == verify_verdict::same ? "same" : verdict == verify_verdict::differs ? "differs" : "fails";
    session.text = "{\"verdict\":" + json_string(word) + ",\"text\":" + json_string(text) + "}";
    return session.text.c_str();
}

// The check of a P-file of size bytes, as zx81list --check makes it, before
// the page puts it on tape: JSON of whether it is sound, the RAM line, each
// finding (its file offset, its address, its text, whether it is a fault or
// a note) and the program's BASIC listing. The page never hands over more
// than a ZX81 holds, so a file too long to load is never listed here.
const char* listener_check(const std::uint8_t* file, unsigned size)
{
    const std::vector<std::uint8_t> bytes(file, file + size);
    const check_result result = check_basic_program(bytes);
    std::string findings;
    for (const check_finding& finding : result.findings) {
        if (!findings.empty())
            findings += ',';
        findings += "{\"offset\":" + json_number(std::uint64_t{finding.offset}) +
                    ",\"address\":" + json_number(std::uint64_t{PROGRAM_START + finding.offset}) +
                    ",\"text\":" + json_string(finding.text) + ",\"fault\":" + (finding.fault ? "true" : "false") +
                    "}";
    }
    session.text = std::string("{\"sound\":") + (result.sound ? "true" : "false") +
                   ",\"ram\":" + json_string(result.ram) + ",\"findings\":[" + findings + "]" +
                   ",\"basic\":" + json_string(basic_listing(bytes)) + "}";
    return session.text.c_str();
}

// Reads size bytes of a tape file called path (a .p or .81, a .p81 or a
// TZX: a TZX by its first bytes "ZXTape!", else the kind by the name) as
// zx81load and zx81list read it, for the Save part to put its programs on
// tape, keeping at most most programs. JSON of its kind ("p", "p81" or
// "tzx"), the programs it holds in all ("count", those past most counted
// only), the programs kept in the order of the tape (each name as text, its
// length up to E_LINE, the surplus cut after it and the pause after it on a
// TZX) and the notes of what was read around them; or of its kind and the
// reason it cannot be read ("error"). The bytes of each program are read
// back with listener_tape_data, and whether the machine would load a TZX
// block as its pulses play with listener_tape_verdict.
const char* listener_tape(const std::uint8_t* file, unsigned size, const char* path, unsigned most)
{
    const std::vector<std::uint8_t> bytes(file, file + size);
    const tape_kind kind = tape_kind_of(path, bytes);
    const char* word = kind == tape_kind::tzx ? "tzx" : kind == tape_kind::p81 ? "p81" : "p";
    std::string error;
    if (!read_tape_file(bytes, kind, chosen_tape, error, most)) {
        chosen_tape = tape_file{};
        chosen_text = "{\"kind\":" + json_string(word) + ",\"error\":" + json_string(error) + "}";
        return chosen_text.c_str();
    }
    std::string programs;
    for (const tape_entry& entry : chosen_tape.programs) {
        if (!programs.empty())
            programs += ',';
        programs += "{\"name\":" + json_string(name_text(entry.name)) +
                    ",\"length\":" + json_number(std::uint64_t{entry.data.size()}) +
                    ",\"surplus\":" + json_number(std::uint64_t{entry.surplus}) +
                    ",\"pause_ms\":" + json_number(std::uint64_t{entry.pause_ms}) + "}";
    }
    std::string notes;
    for (const std::string& note : chosen_tape.notes) {
        if (!notes.empty())
            notes += ',';
        notes += json_string(note);
    }
    chosen_text = "{\"kind\":" + json_string(word) +
                  ",\"count\":" + json_number(std::uint64_t{chosen_tape.programs.size() + chosen_tape.left_out}) +
                  ",\"programs\":[" + programs + "],\"notes\":[" + notes + "]}";
    return chosen_text.c_str();
}

// Why the machine would not load the program with the given number (from 0)
// of the tape file read last as its pulses play, as zx81load hears a TZX
// block; empty when it would, and for a .p81 or P-file, whose programs
// have no pulses of their own. It plays the program's pulses, so the page
// asks only of a tape it is going to make.
const char* listener_tape_verdict(unsigned index)
{
    chosen_text.clear();
    if (index < chosen_tape.programs.size()) {
        const tape_entry& entry = chosen_tape.programs[index];
        chosen_text = chosen_tape.kind == tape_kind::tzx ? machine_verdict(entry) : entry.not_zx81;
    }
    return chosen_text.c_str();
}

// The bytes of the program with the given number (from 0) of the tape file
// read last, from 0x4009 to E_LINE - 1; as many as its "length".
const std::uint8_t* listener_tape_data(unsigned index)
{
    return index < chosen_tape.programs.size() ? chosen_tape.programs[index].data.data() : nullptr;
}

// Makes a .p81 (kind 1) or a TZX (kind 2) of every program of the session
// that loads with no byte at risk, in the order of the recording, as
// zx81load writes OUTPUT.p81 or OUTPUT.tzx: in a TZX each program's pause
// is the silence heard before the next, and a text names the recording
// called path. Returns its length in bytes, read with
// listener_tape_out_data; 0 when no program loads.
unsigned listener_tape_out(int kind, const char* path)
{
    std::vector<tape_entry> programs;
    double end_seconds = 0.0;
    for (const listed_program& listed : session.programs) {
        if (!listed.loads || !listed.at_risk.empty())
            continue;
        const tape_program& program = listed.program;
        if (!programs.empty())
            programs.back().pause_ms = static_cast<std::uint32_t>(
                std::lround(1000.0 * std::max(0.0, program.start_seconds - end_seconds)));
        programs.push_back({program.name, program.data, 0, 0, {}, {}});
        end_seconds = program.end_seconds;
    }
    heard_tape.clear();
    if (programs.empty())
        return 0;
    heard_tape = write_tape_file(programs, kind == 2 ? tape_kind::tzx : tape_kind::p81,
                                 message_text(HEARD_DESCRIPTION, path));
    return static_cast<unsigned>(heard_tape.size());
}

const std::uint8_t* listener_tape_out_data()
{
    return heard_tape.data();
}

// The quietest input level (full scale 1) the hearing decides by its own
// pulses, for the level meter's words.
float listener_quietest_signal()
{
    return quietest_clear_signal();
}

// Whether a file called path, whose first size bytes are given, is a tape
// file rather than a recording: a TZX by its first bytes, or a .p, .81,
// .p81 or .tzx by its name. Returns 1 when it is, 0 when not.
int listener_is_tape_file(const std::uint8_t* bytes, unsigned size, const char* path)
{
    const std::vector<std::uint8_t> first(bytes, bytes + size);
    return is_tape_file_name(path) || tape_kind_of("", first) == tape_kind::tzx ? 1 : 0;
}

} // extern "C"
