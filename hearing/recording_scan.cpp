// The loop that hears a recording: decide signal or not per sample, let the
// machine poll the runs of equal decision, and hand what it makes of them to
// the decoder. The machine hears the recording twice over, as it is and
// upside down: the second hearing only tells whether a program that fails
// would load with the polarity inverted, which is the one thing a user can
// change in the player. Memory is one piece of HEARD_PIECE samples of each
// kind, whatever the blocks the caller hands in.
#include "hearing/recording_scan.h"

#include <algorithm>

namespace {

// Lets the machine hear the decisions of one polarity up to sample decided.
void hear_changes(machine_hearing& hearing, std::size_t change_count, std::uint64_t decided)
{
    hearing.events.clear();
    for (std::size_t i = 0; i < change_count; ++i) {
        const std::uint64_t change = hearing.changes[i];
        if (change > hearing.position)
            hear_run(hearing.machine, hearing.level, hearing.position, change, hearing.events);
        hearing.position = change;
        hearing.level = !hearing.level;
    }
    if (decided > hearing.position)
        hear_run(hearing.machine, hearing.level, hearing.position, decided, hearing.events);
    hearing.position = decided;
}

void keep_inverted_load(recording_scan& scan)
{
    const tape_program& program = scan.inverted_decoder.program;
    if (program.outcome == program_outcome::loaded && scan.inverted_loads.size() < LARGEST_PROGRAMS_REMEMBERED)
        scan.inverted_loads.push_back({program.name, program.length, program.start_seconds, program.end_seconds});
    begin_next_program(scan.inverted_decoder);
}

// Decodes the events of the last block, of both polarities.
void decode_events(recording_scan& scan)
{
    for (const machine_event& event : scan.upright.events) {
        if (decode_event(scan.decoder, event)) {
            scan.programs.push_back(scan.decoder.program);
            begin_next_program(scan.decoder);
        }
    }
    for (const machine_event& event : scan.inverted.events) {
        if (decode_event(scan.inverted_decoder, event))
            keep_inverted_load(scan);
    }
}

} // namespace

recording_scan make_recording_scan(std::int64_t sample_rate, const std::vector<std::uint8_t>& wanted)
{
    recording_scan scan;
    scan.interpolation = make_sample_interpolation(sample_rate);
    sample_rate *= scan.interpolation.factor;
    scan.sample_rate = sample_rate;
    scan.detector = make_signal_detector(sample_rate);
    scan.upright.machine = make_machine(static_cast<std::uint64_t>(sample_rate));
    scan.inverted.machine = scan.upright.machine;
    scan.decoder = make_tape_decoder(wanted);
    scan.inverted_decoder = scan.decoder;
    return scan;
}

namespace {

// Room for count changes of each polarity.
signal_changes room_for_changes(recording_scan& scan, std::size_t count)
{
    if (scan.upright.changes.size() < count) {
        scan.upright.changes.resize(count);
        scan.inverted.changes.resize(count);
    }
    signal_changes changes;
    changes.upright = scan.upright.changes.data();
    changes.inverted = scan.inverted.changes.data();
    return changes;
}

// Hears samples at the rate the machine hears them.
void hear_heard_samples(recording_scan& scan, const float* samples, std::size_t count)
{
    if (count == 0)
        return;
    signal_changes changes = room_for_changes(scan, count);
    detect_signal(scan.detector, samples, count, changes);
    const std::uint64_t decided = decided_samples(scan.detector);
    hear_changes(scan.upright, changes.upright_count, decided);
    if (scan.hear_inverted)
        hear_changes(scan.inverted, changes.inverted_count, decided);
    decode_events(scan);
}

} // namespace

std::size_t piece_samples(const recording_scan& scan)
{
    return HEARD_PIECE / static_cast<std::size_t>(scan.interpolation.factor);
}

void hear_samples(recording_scan& scan, const float* samples, std::size_t count)
{
    if (scan.ended)
        return;
    const std::size_t piece = piece_samples(scan);
    for (std::size_t first = 0; first < count; first += piece) {
        const std::size_t taken = std::min(piece, count - first);
        if (scan.interpolation.factor == 1) {
            hear_heard_samples(scan, samples + first, taken);
        } else {
            interpolate_samples(scan.interpolation, samples + first, taken, scan.interpolated);
            hear_heard_samples(scan, scan.interpolated.data(), scan.interpolated.size());
        }
    }
}

void hear_end(recording_scan& scan)
{
    if (scan.ended)
        return;
    if (scan.interpolation.factor > 1) {
        finish_interpolation(scan.interpolation, scan.interpolated);
        hear_heard_samples(scan, scan.interpolated.data(), scan.interpolated.size());
    }
    scan.ended = true;
    signal_changes changes = room_for_changes(scan, static_cast<std::size_t>(scan.detector.lookahead) + 1);
    finish_signal(scan.detector, changes);
    const std::uint64_t end = scan.detector.heard;
    hear_changes(scan.upright, changes.upright_count, end);
    if (scan.hear_inverted)
        hear_changes(scan.inverted, changes.inverted_count, end);
    decode_events(scan);
    const double end_seconds = static_cast<double>(end) / static_cast<double>(scan.sample_rate);
    if (finish_decoding(scan.decoder, end_seconds))
        scan.programs.push_back(scan.decoder.program);
    if (scan.hear_inverted && finish_decoding(scan.inverted_decoder, end_seconds))
        keep_inverted_load(scan);
}

bool inverted_load_pending(const recording_scan& scan, double last)
{
    const tape_decoder& decoder = scan.inverted_decoder;
    const bool loading =
        decoder.phase == decoder_phase::data || (decoder.phase == decoder_phase::name && !decoder.program.name.empty());
    return loading && decoder.program.start_seconds <= last;
}

const inverted_load* inverted_load_within(const recording_scan& scan, double first, double last)
{
    for (const inverted_load& load : scan.inverted_loads) {
        if (load.start_seconds <= last && load.end_seconds >= first)
            return &load;
    }
    return nullptr;
}
