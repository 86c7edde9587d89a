// The entry of zx81load. It parses the command line, opens the recording and
// hears it: with --list every program is listed; otherwise the first program
// (or the one named with --name) is loaded as LOAD would, then written to
// OUTPUT.p, compared with --verify's file, or only reported.
#include "load/load_entry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/load_verdict.h"
#include "hearing/program_listing.h"
#include "hearing/program_report.h"
#include "hearing/recording_scan.h"
#include "load/command_line.h"
#include "load/messages.h"
#include "load/program_file.h"
#include "load/recording_reader.h"
#include "load/recover_command.h"
#include "load/tape_input.h"

#ifndef ZX81TAPE_VERSION
#define ZX81TAPE_VERSION "0"
#endif

namespace {

// A stream is heard once, as it comes, and its loudest peak is not known
// until it ends. So its volume is set as a user sets it: by the first
// program heard, once the detector has heard this long of it (or the whole
// of a shorter one), from the loudest level heard so far; then left alone.
constexpr double VOLUME_SETTING_SECONDS = 1.0;
// Until then the last samples are kept, and the machine's ears hear them
// first: they reach back before the program's first bit, with room for the
// lead-in of silence before the name, and for a short recording they are
// all of it, heard as its file is.
constexpr double KEPT_SECONDS = 30.0;
// At most this many samples are kept (8 MiB), whatever the rate: 95 seconds
// at 22050 Hz, 2 at a million.
constexpr std::size_t MOST_KEPT_SAMPLES = std::size_t{1} << 21;
// The detector may not read a program of a noisy tape whole for a second.
// Once the kept samples reach back their whole stretch, its bits set the
// volume when they have gone on this long, a pause longer than
// BIT_PAUSE_SECONDS starting the count again (inside a program the bits
// follow each other within a few milliseconds).
constexpr double BIT_PAUSE_SECONDS = 0.5;

// The volume of a stream, until it is set, and what the stream holds.
struct volume_setting {
    peak_scan meter;          // the loudest coupled level so far
    std::vector<float> kept;  // the last samples heard, about KEPT_SECONDS of them
    std::size_t most_kept = 0; // how many samples that is
    bool any = false;         // a sample has come
    bool varies = false;      // and one that differs from the first
    float first = 0.0f;       // the first
    double bits_from = -1.0;  // where the detector's bits since their last pause began; -1: none yet
    double last_bit = 0.0;    // where the last of them ended
};

// The recording being heard: the file, one block of its samples and the
// machine's hearing of them.
struct hearing_run {
    recording* input = nullptr; // the open recording
    std::vector<float> block;   // one block of samples, one channel
    recording_scan scan;        // what the machine makes of them
    volume_setting setting;     // of a stream: its volume, until the machine's ears are on
    bool failed = false;        // a read failed
};

// Starts hearing a recording: a file at the volume its loudest peak sets,
// found by a first hearing; a stream with the detector alone, until its
// volume is set.
void start_run(hearing_run& run, recording& input, const load_request& request, float peak)
{
    run.input = &input;
    run.block.assign(input.block_frames, 0.0f);
    run.scan = make_recording_scan(input.sample_rate, request.name_codes, peak);
    run.scan.is_sound = program_is_sound;
    if (input.stream) {
        run.setting.meter = make_peak_scan(input.sample_rate);
        run.setting.most_kept = std::min(
            MOST_KEPT_SAMPLES, static_cast<std::size_t>(KEPT_SECONDS * static_cast<double>(input.sample_rate)));
    }
}

// Whether the detector has heard enough of the tape's signal to set the
// volume by: VOLUME_SETTING_SECONDS of a program it is reading, or one
// whose length arrived; or, once the kept samples are full, as long of
// bits without a pause.
bool signal_heard(volume_setting& setting, const recording_scan& scan)
{
    const tape_decoder& decoder = scan.decoder;
    const bool reading =
        decoder.phase == decoder_phase::data || (decoder.phase == decoder_phase::name && !decoder.program.name.empty());
    const double decided = static_cast<double>(decided_samples(scan.detector)) / static_cast<double>(scan.sample_rate);
    if (reading && decided - decoder.program.start_seconds >= VOLUME_SETTING_SECONDS)
        return true;
    if (std::any_of(scan.programs.begin(), scan.programs.end(),
                    [](const tape_program& program) { return program.length > 0; }))
        return true;
    const double last = decoder.last_sound;
    if (last > setting.last_bit) {
        if (setting.bits_from < 0.0 || last - setting.last_bit > BIT_PAUSE_SECONDS)
            setting.bits_from = last;
        setting.last_bit = last;
    }
    return setting.kept.size() >= setting.most_kept && setting.bits_from >= 0.0 &&
           setting.last_bit - setting.bits_from >= VOLUME_SETTING_SECONDS;
}

// Sets the volume of a stream from the loudest level heard so far, and lets
// the machine's ears hear the kept samples.
void set_volume(hearing_run& run)
{
    volume_setting& setting = run.setting;
    start_machine_ears(run.scan, measured_peak(setting.meter), setting.kept.data(), setting.kept.size());
    setting.kept = std::vector<float>();
}

// Takes a block of a stream into the setting of its volume, and notes
// whether the stream holds sound.
void note_stream_block(volume_setting& setting, const float* samples, std::size_t count, bool keep)
{
    if (!setting.any && count > 0)
        setting.first = samples[0];
    setting.any = setting.any || count > 0;
    for (std::size_t i = 0; i < count && !setting.varies; ++i)
        setting.varies = !(samples[i] == setting.first);
    if (!keep)
        return;
    measure_samples(setting.meter, samples, count);
    setting.kept.insert(setting.kept.end(), samples, samples + count);
    // Cut back now and then, not at every block: the kept samples move
    // once per quarter of their stretch.
    if (setting.kept.size() > setting.most_kept + setting.most_kept / 4)
        setting.kept.erase(setting.kept.begin(),
                           setting.kept.begin() + static_cast<std::ptrdiff_t>(setting.kept.size() - setting.most_kept));
}

// Hears one more block of the recording, or its end. Returns false once
// the whole recording has been heard.
bool hear_block(hearing_run& run)
{
    if (run.scan.ended)
        return false;
    const bool stream = run.input->stream;
    const std::size_t count = read_recording_block(*run.input, run.block.data(), run.failed);
    if (count == 0 || run.failed) {
        // A stream that ended before its volume was set: set it now.
        if (stream && run.scan.peak <= 0.0f)
            set_volume(run);
        hear_end(run.scan);
        return true;
    }
    if (stream)
        note_stream_block(run.setting, run.block.data(), count, run.scan.peak <= 0.0f);
    hear_samples(run.scan, run.block.data(), count);
    if (stream && run.scan.peak <= 0.0f && signal_heard(run.setting, run.scan))
        set_volume(run);
    return true;
}

// Of a stream in which nothing was found: reports that it held no sound,
// or only silence, when so. Returns whether it did.
bool reported_no_sound(const load_request& request, const hearing_run& run)
{
    const volume_setting& setting = run.setting;
    if (!run.input->stream || run.failed || (setting.any && (setting.varies || run.input->channels > 1)))
        return false;
    report(!setting.any ? MESSAGE_NO_SOUND : MESSAGE_ONLY_SILENCE, request.recording_path.c_str());
    return true;
}

// Hears on until the machine's verdict is settled.
void hear_until_settled(hearing_run& run)
{
    while (!load_settled(run.scan) && hear_block(run)) {
    }
}

// What the first hearing found besides the peak.
enum class recording_sound {
    some,    // samples that differ
    none,    // no sample at all
    silence, // samples, every one the same
};

// The first hearing: the loudest coupled level of the whole recording, which
// the machine's volume is set by, and whether it holds any sound; then back
// to the start. Returns false after reporting a read that failed.
bool measure_recording(const load_request& request, recording& input, float& peak,
                       recording_sound* sound = nullptr)
{
    const char* path = request.recording_path.c_str();
    peak_scan scan = make_peak_scan(input.sample_rate);
    std::vector<float> block(RECORDING_BLOCK_FRAMES);
    bool failed = false;
    bool any = false;
    bool varies = false;
    float first = 0.0f;
    for (std::size_t count; (count = read_recording_block(input, block.data(), failed)) > 0;) {
        measure_samples(scan, block.data(), count);
        if (!any)
            first = block[0];
        any = true;
        for (std::size_t i = 0; i < count && !varies; ++i)
            varies = !(block[i] == first);
    }
    if (sound != nullptr)
        *sound = !any ? recording_sound::none : varies ? recording_sound::some : recording_sound::silence;
    if (failed) {
        report(MESSAGE_UNREADABLE, path, recording_error(input).c_str());
        return false;
    }
    peak = measured_peak(scan);
    std::string error;
    if (!rewind_recording(input, error)) {
        report(MESSAGE_UNREADABLE, path, error.c_str());
        return false;
    }
    return true;
}

// Writes the program that --force asks for, though it does not load cleanly.
// Returns false after reporting a failed write.
bool write_forced(const load_request& request, const std::vector<std::uint8_t>& data)
{
    if (!request.force || request.output_path.empty())
        return true;
    std::string error;
    if (write_program_file(request.output_path, data, error))
        return true;
    report(MESSAGE_CANNOT_WRITE, request.output_path.c_str(), error.c_str());
    return false;
}

// Hears on until a program loads with the polarity inverted between first
// and last seconds (anywhere for last < 0) and returns it; returns null
// once the recording has passed last with no such program under way.
const inverted_load* hear_inverted_load(hearing_run& run, double first, double last)
{
    const double until = last < 0.0 ? HUGE_VAL : last;
    for (;;) {
        if (const inverted_load* load = inverted_load_within(run.scan, first, until))
            return load;
        const double heard = static_cast<double>(run.scan.upright.position) / static_cast<double>(run.scan.sample_rate);
        if (heard > until && !inverted_load_pending(run.scan, until))
            return nullptr;
        // The programs heard upright meanwhile are not wanted.
        run.scan.programs.clear();
        if (!hear_block(run))
            return nullptr;
    }
}

// The most channels a recording may have for the others to be heard when
// the one asked for loads nothing: stereo, or the few of a surround file.
constexpr int CHANNELS_SEARCHED = 8;

// A program that loads on another channel than the one heard.
struct channel_load {
    int channel = 0;                // the channel, from 1; 0: none loads
    std::vector<std::uint8_t> name; // the program's name
};

// Whether the load asked for succeeds on channel of the recording, heard
// from its start as the machine would hear that channel through its plug.
bool loads_on_channel(const load_request& request, recording& input, int channel, channel_load& found)
{
    std::string error;
    bool failed = false;
    input.channel = channel;
    if (!rewind_recording(input, error))
        return false;
    peak_scan measure = make_peak_scan(input.sample_rate);
    std::vector<float> block(RECORDING_BLOCK_FRAMES);
    for (std::size_t count; (count = read_recording_block(input, block.data(), failed)) > 0;)
        measure_samples(measure, block.data(), count);
    const float peak = measured_peak(measure);
    if (failed || peak <= 0.0f || !rewind_recording(input, error))
        return false;
    hearing_run run;
    start_run(run, input, request, peak);
    run.scan.hear_inverted = false;
    hear_until_settled(run);
    if (run.failed)
        return false;
    const load_verdict verdict = decide_load(run.scan, program_is_sound);
    if (!verdict.found || verdict.program.outcome != program_outcome::loaded)
        return false;
    found.channel = channel;
    found.name = verdict.program.name;
    return true;
}

// After the channel asked for loaded nothing: the first other channel that
// loads, of a recording of a few channels. The recording is heard again
// from its start, so this comes after the hearing of the run.
channel_load load_on_other_channel(const load_request& request, hearing_run& run)
{
    channel_load found;
    recording& input = *run.input;
    if (run.failed || input.channels < 2 || input.channels > CHANNELS_SEARCHED)
        return found;
    for (int channel = 1; channel <= input.channels; ++channel) {
        if (channel != request.channel && loads_on_channel(request, input, channel, found))
            break;
    }
    return found;
}

// The error line with the news of the channel the program loads on in
// place of its newline.
std::string with_channel_advice(std::string text, const channel_load& found)
{
    if (found.channel == 0)
        return text;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text + message_text(MESSAGE_CHANNEL_ADVICE, found.channel, name_text(found.name).c_str(), found.channel);
}

// Reports why a program that ended did not load, whether it would load
// with the polarity inverted or on another channel, and whether the
// detector heard it anyway.
void report_failure(const load_request& request, hearing_run& run, const tape_program& program,
                    const inverted_load* inverted, const tape_program* heard = nullptr)
{
    const char* path = request.recording_path.c_str();
    if (program.outcome == program_outcome::loaded)
        return;
    std::string text = with_polarity_advice(failure_text(path, program), inverted, request.invert);
    text = with_channel_advice(with_heard_anyway(text, heard), load_on_other_channel(request, run));
    report("%s", text.c_str());
}

// Reports that no program was found, or that it was found on another
// channel, with the advice on polarity when one loads upside down, and the
// program the detector heard anyway.
void report_nothing_found(const load_request& request, hearing_run& run, const inverted_load* inverted,
                          const tape_program* heard = nullptr)
{
    const char* path = request.recording_path.c_str();
    const channel_load other = load_on_other_channel(request, run);
    std::string text;
    if (other.channel != 0 && !request.name_codes.empty())
        text = message_text(MESSAGE_NAME_ON_CHANNEL, path, name_text(request.name_codes).c_str(), request.channel,
                            other.channel, other.channel);
    else if (other.channel != 0)
        text = message_text(MESSAGE_PROGRAM_ON_CHANNEL, path, request.channel, other.channel, other.channel);
    else if (!request.name_codes.empty())
        text = message_text(MESSAGE_NAME_NOT_FOUND, path, name_text(request.name_codes).c_str());
    else
        text = message_text(MESSAGE_NO_PROGRAM, path);
    report("%s", with_heard_anyway(with_polarity_advice(text, inverted, request.invert), heard).c_str());
}

// What --list has printed so far.
struct listing_state {
    unsigned count = 0;                                  // programs listed
    bool all_loaded = true;                              // every one loads with no byte at risk
    std::vector<std::pair<double, double>> loaded_spans; // where those that load start and end
    std::string noise;                                   // the lines of noise, said after the programs
};

// Lists one program of the listing, at once.
void print_listed(listing_state& state, const listed_program& listed)
{
    const tape_program& program = listed.program;
    // A program that arrived whole is checked, and one that is no program
    // says by its check why.
    const bool whole = listed.loads || listed.failure.outcome == program_outcome::broken;
    const std::string check = whole ? check_summary(program.data) : std::string();
    say("%s", program_listing_text(++state.count, listed, check).c_str());
    flush_standard_output();
    state.all_loaded = state.all_loaded && listed.loads && listed.at_risk.empty();
    if (listed.loads)
        state.loaded_spans.emplace_back(program.start_seconds, program.end_seconds);
}

// Ends the listing: the noise, the programs that load only upside down, and
// the status.
int end_listing(const load_request& request, hearing_run& run, const listing_state& state)
{
    say("%s", state.noise.c_str());
    // Programs that load only upside down, after the listing of the rest.
    const std::vector<inverted_load> inverted = inverted_loads_of(run.scan);
    const inverted_load* first_inverted = nullptr;
    for (const inverted_load& load : inverted) {
        const bool loads_upright = std::any_of(state.loaded_spans.begin(), state.loaded_spans.end(), [&](const auto& span) {
            return load.start_seconds <= span.second && load.end_seconds >= span.first;
        });
        if (loads_upright)
            continue;
        say("%s", inverted_load_text(load, request.invert).c_str());
        if (first_inverted == nullptr)
            first_inverted = &load;
    }
    flush_standard_output();
    if (run.failed) {
        report(MESSAGE_UNREADABLE, request.recording_path.c_str(), recording_error(*run.input).c_str());
        return EXIT_FAILED;
    }
    if (state.count == 0) {
        if (!reported_no_sound(request, run))
            report_nothing_found(request, run, first_inverted);
        return EXIT_FAILED;
    }
    return state.all_loaded ? EXIT_LOADED : EXIT_FAILED;
}

int list_programs(const load_request& request, hearing_run& run)
{
    while (hear_block(run)) {
    }
    listing_state state;
    const std::vector<listed_program> listing = list_verdicts(run.scan, program_is_sound);
    for (const listed_program& listed : listing) {
        // Noise does not stop a load: it is named after the programs.
        if (is_noise(listed, listing))
            state.noise += noise_text(listed);
        else
            print_listed(state, listed);
    }
    return end_listing(request, run, state);
}

// The listing of a stream, made as it is heard: each program is listed once
// the machine's verdict on it is settled, and its bytes are dropped.
struct live_listing {
    listing_state printed;                // what has been listed
    bool machine_heard = false;           // the machine has met a program
    std::vector<listed_program> waiting;  // until it has: what only the detector heard may be noise
    std::vector<listed_program> held;     // joined as list_verdicts joins them, not listed yet
    std::vector<listed_program> loaders;  // the programs that load, without their bytes: noise is judged by them
};

// Whether a program of the listing may be noise, by what it is alone: a
// time-out before its length was known (is_noise then asks the others).
bool may_be_noise(const listed_program& listed)
{
    return !listed.loads && !listed.heard_anyway && listed.failure.outcome == program_outcome::time_out &&
           listed.failure.length == 0;
}

// A program without its bytes, as what follows a failure and the programs
// noise is judged by are kept.
tape_program without_bytes(tape_program program)
{
    program.data = std::vector<std::uint8_t>();
    program.margins = std::vector<std::uint8_t>();
    program.odd_bytes = std::vector<std::uint32_t>();
    return program;
}

// Lists what is settled: a program that does not load waits for what
// follows it, which may be its rest; one that may be noise waits for a
// program that loads, which it is judged by (at the end, by them all).
void list_held(live_listing& live, bool at_end)
{
    std::size_t listed = 0;
    for (; listed < live.held.size(); ++listed) {
        const listed_program& entry = live.held[listed];
        if (!at_end && listed + 1 == live.held.size() && !entry.loads)
            break;
        if (may_be_noise(entry)) {
            if (!at_end && live.loaders.empty())
                break;
            if (is_noise(entry, live.loaders)) {
                live.printed.noise += noise_text(entry);
                continue;
            }
        }
        print_listed(live.printed, entry);
    }
    live.held.erase(live.held.begin(), live.held.begin() + static_cast<std::ptrdiff_t>(listed));
}

// Takes the stretches the scan has settled into the listing, filtered and
// joined as list_verdicts does.
void take_settled(live_listing& live, recording_scan& scan)
{
    settled_stretches settled = take_settled_stretches(scan, program_is_sound);
    live.machine_heard = live.machine_heard || settled.machine_heard;
    for (listed_program& entry : settled.entries)
        live.waiting.push_back(std::move(entry));
    if (!live.machine_heard && !scan.ended)
        return;
    for (listed_program& entry : live.waiting) {
        // Noise that only the detector heard, once the machine heard anything.
        if (live.machine_heard && entry.detector_only && entry.program.outcome != program_outcome::loaded)
            continue;
        const std::size_t before = live.held.size();
        add_listed(live.held, std::move(entry));
        listed_program& last = live.held.back();
        if (live.held.size() == before)
            last.rest.back() = without_bytes(std::move(last.rest.back()));
        else if (last.loads) {
            listed_program loader;
            loader.program = without_bytes(last.program);
            loader.loads = true;
            live.loaders.push_back(std::move(loader));
        }
    }
    live.waiting.clear();
    list_held(live, scan.ended);
}

// Lists a stream as it is heard.
int list_as_heard(const load_request& request, hearing_run& run)
{
    live_listing live;
    while (hear_block(run))
        take_settled(live, run.scan);
    return end_listing(request, run, live.printed);
}

// The advice for a program that failed between first and last seconds:
// the program that loads there with the polarity inverted, if one does.
const inverted_load* advice_for(hearing_run& run, const tape_program& program)
{
    return hear_inverted_load(run, program.start_seconds, program.end_seconds);
}

// Compares the program with the P-file of --verify and says how they differ.
int verify_program(const load_request& request, hearing_run& run, const tape_program& program)
{
    const char* path = request.recording_path.c_str();
    const char* file_path = request.verify_path.c_str();
    std::vector<std::uint8_t> file;
    std::string error;
    if (!read_program_file(request.verify_path, file, error)) {
        report(MESSAGE_UNREADABLE, file_path, error.c_str());
        return EXIT_FAILED;
    }
    std::string text;
    switch (verify_against(path, file_path, program, file, text)) {
    case verify_verdict::same: say("%s", text.c_str()); return EXIT_LOADED;
    case verify_verdict::differs: report("%s", text.c_str()); return EXIT_FAILED;
    case verify_verdict::fails: report_failure(request, run, program, advice_for(run, program)); return EXIT_FAILED;
    }
    return EXIT_FAILED;
}

// Hears the whole recording and writes every program that loads into the
// .p81 or TZX that OUTPUT.p names, with the pauses between them as heard;
// a program that does not load says why, as a load of it would.
int write_heard_programs(const load_request& request, hearing_run& run)
{
    const char* path = request.recording_path.c_str();
    while (hear_block(run)) {
    }
    if (run.failed) {
        report(MESSAGE_UNREADABLE, path, recording_error(*run.input).c_str());
        return EXIT_FAILED;
    }
    const std::vector<listed_program> listed = list_verdicts(run.scan, program_is_sound);
    std::vector<tape_entry> programs;
    std::vector<double> ends;
    bool all_load = !listed.empty();
    for (const listed_program& entry : listed) {
        // Noise the machine gave up on is no program, and no failure.
        if (is_noise(entry, listed))
            continue;
        const bool clean = entry.loads && entry.at_risk.empty();
        all_load = all_load && clean;
        if (!clean) {
            report("%s", listed_message(path, entry,
                                        inverted_load_within(run.scan, entry.program.start_seconds,
                                                             entry.program.end_seconds),
                                        request.invert)
                             .c_str());
            if (!(request.force && (entry.loads || entry.program.outcome == program_outcome::broken)))
                continue;
        }
        if (!programs.empty())
            programs.back().pause_ms =
                static_cast<std::uint32_t>(std::lround(1000.0 * (entry.program.start_seconds - ends.back())));
        programs.push_back({entry.program.name, entry.program.data, 0, 0, {}, {}});
        ends.push_back(entry.program.end_seconds);
    }
    if (listed.empty() && reported_no_sound(request, run))
        return EXIT_FAILED;
    if (listed.empty()) {
        report_nothing_found(request, run, hear_inverted_load(run, 0.0, -1.0));
        return EXIT_FAILED;
    }
    if (!programs.empty()) {
        std::string error;
        if (!write_programs_file(request.output_path, programs, tzx_description(path), error)) {
            report(MESSAGE_CANNOT_WRITE, request.output_path.c_str(), error.c_str());
            return EXIT_FAILED;
        }
    }
    if (!is_standard_output(request.output_path)) {
        for (const tape_entry& program : programs)
            say(MESSAGE_LOADED, name_text(program.name).c_str(), static_cast<unsigned>(program.data.size()));
    }
    return all_load ? EXIT_LOADED : EXIT_FAILED;
}

int load_program(const load_request& request, hearing_run& run)
{
    const char* path = request.recording_path.c_str();
    hear_until_settled(run);
    if (run.failed) {
        report(MESSAGE_UNREADABLE, path, recording_error(*run.input).c_str());
        return EXIT_FAILED;
    }
    const load_verdict verdict = decide_load(run.scan, program_is_sound);
    const tape_program* heard = verdict.heard_anyway ? &verdict.heard : nullptr;
    if (!verdict.found && heard == nullptr && reported_no_sound(request, run))
        return EXIT_FAILED;
    if (!verdict.found) {
        report_nothing_found(request, run, hear_inverted_load(run, 0.0, -1.0), heard);
        if (heard != nullptr)
            write_forced(request, heard->data);
        return EXIT_FAILED;
    }
    const tape_program& program = verdict.program;
    if (!request.verify_path.empty())
        return verify_program(request, run, program);
    if (program.outcome != program_outcome::loaded) {
        report_failure(request, run, program, advice_for(run, program), heard);
        // Bytes that all arrived but make no program are written as read,
        // and listed, so that what arrived can be seen.
        if (heard != nullptr || program.outcome == program_outcome::broken)
            write_forced(request, heard != nullptr ? heard->data : program.data);
        if (heard == nullptr && program.outcome == program_outcome::broken && request.basic &&
            !is_standard_output(request.output_path))
            say("%s", basic_listing(program.data).c_str());
        return EXIT_FAILED;
    }
    if (!verdict.at_risk.empty()) {
        report("%s", at_risk_text(path, program, verdict.at_risk).c_str());
        write_forced(request, program.data);
        return EXIT_FAILED;
    }
    std::string error;
    // Into standard output (/dev/stdout) only the P-file goes.
    const bool quiet = !request.output_path.empty() && is_standard_output(request.output_path);
    if (!request.output_path.empty() && !write_program_file(request.output_path, program.data, error)) {
        report(MESSAGE_CANNOT_WRITE, request.output_path.c_str(), error.c_str());
        return EXIT_FAILED;
    }
    if (!quiet)
        say(MESSAGE_LOADED, name_text(program.name).c_str(), static_cast<unsigned>(program.data.size()));
    if (!quiet && request.basic)
        say("%s", basic_listing(program.data).c_str());
    return EXIT_LOADED;
}

} // namespace

int run_load_command(int argc, const char* const* argv)
{
    load_request request;
    if (!parse_command_line(argc, argv, request))
        return EXIT_BAD_COMMAND_LINE;
    if (request.help) {
        say("%s", MESSAGE_USAGE);
        return EXIT_LOADED;
    }
    if (request.version) {
        say(MESSAGE_VERSION, ZX81TAPE_VERSION);
        return EXIT_LOADED;
    }
    if (!request.recover_path.empty())
        return run_recovery(request);
    if (is_tape_file(request.recording_path))
        return run_on_tape_file(request);
    const char* path = request.recording_path.c_str();
    recording input;
    std::string error;
    if (!open_recording(input, request.recording_path, request.raw_rate, error)) {
        report(MESSAGE_UNREADABLE, path, error.c_str());
        return EXIT_FAILED;
    }
    // Checked before the recording is heard, and long before anything is
    // written: the rename would put the program in the recording's place.
    if (!request.output_path.empty() && is_recording_file(input, request.output_path)) {
        report(MESSAGE_OUTPUT_IS_RECORDING, request.output_path.c_str());
        close_recording(input);
        return EXIT_FAILED;
    }
    if (request.channel > input.channels) {
        report(MESSAGE_NO_CHANNEL, path, request.channel, input.channels);
        close_recording(input);
        return EXIT_FAILED;
    }
    input.channel = request.channel;
    input.inverted = request.invert;
    // A file is heard twice, first for its loudest peak; a stream once, as
    // it comes, its volume set by the first program heard.
    float peak = 0.0f;
    recording_sound sound = recording_sound::some;
    if (!input.stream && !measure_recording(request, input, peak, &sound)) {
        close_recording(input);
        return EXIT_FAILED;
    }
    // Of a recording of one channel that holds no sound, that is all there
    // is to say; of several, the others may hold it.
    if (sound == recording_sound::none || (sound == recording_sound::silence && input.channels == 1)) {
        report(sound == recording_sound::none ? MESSAGE_NO_SOUND : MESSAGE_ONLY_SILENCE, path);
        close_recording(input);
        return EXIT_FAILED;
    }
    hearing_run run;
    start_run(run, input, request, peak);
    const bool several = !request.output_path.empty() && request.verify_path.empty() &&
                         output_kind(request.output_path) != tape_kind::p_file;
    const int status = request.list && input.stream ? list_as_heard(request, run)
                       : request.list               ? list_programs(request, run)
                       : several                    ? write_heard_programs(request, run)
                                                    : load_program(request, run);
    close_recording(input);
    return status;
}

int run_zx81load(int argc, const char* const* argv)
{
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG, and
    // the run reports it and removes its temporary file, instead of being
    // killed without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const int status = run_load_command(argc, argv);
    // What was printed counts as output: a listing or a result lost on a
    // full disk or a closed standard output fails the run.
    if (!close_standard_output()) {
        report(MESSAGE_CANNOT_WRITE, STANDARD_OUTPUT_NAME, std::strerror(errno));
        return status == EXIT_LOADED ? EXIT_FAILED : status;
    }
    return status;
}
