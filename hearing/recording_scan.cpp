// The loop that hears a recording: decide signal or not per sample, let the
// machine poll the runs of equal decision, and hand what it makes of them to
// the decoder, for the detector and for the machine's ear at each volume.
// Every ear hears the recording twice over, as it is and upside down: the
// second hearing only tells whether a program that fails would load with
// the polarity inverted, which is the one thing a user can change in the
// player. Memory is one piece of HEARD_PIECE samples of each kind, whatever
// the blocks the caller hands in. The volumes whose lines have changed on
// the same samples as the first volume's share its machine and LOAD until
// they part (see recording_scan::follows_first): a signal with sharp edges,
// zx81save's stream as it is, is heard by two machines rather than five.
#include "hearing/recording_scan.h"

#include <algorithm>

namespace {

// Keeps a program that loads upside down, and whose bytes, when is_sound is
// given, hold together as a program: only such a one is worth the advice.
void keep_inverted_load(tape_decoder& decoder, std::vector<inverted_load>& loads, program_check is_sound)
{
    const tape_program& program = decoder.program;
    if (program.outcome == program_outcome::loaded && loads.size() < LARGEST_PROGRAMS_REMEMBERED &&
        (is_sound == nullptr || is_sound(program.data)))
        loads.push_back({program.name, program.length, program.start_seconds, program.end_seconds});
    begin_next_program(decoder);
}

void keep_program(tape_decoder& decoder, std::vector<tape_program>& programs)
{
    programs.push_back(decoder.program);
    begin_next_program(decoder);
}

// LOAD on one polarity: the decoder and where the programs it ends go (the
// programs heard upright, or the loads upside down).
struct load_routine {
    tape_decoder* decoder = nullptr;
    std::vector<tape_program>* programs = nullptr;      // upright
    std::vector<inverted_load>* inverted_loads = nullptr; // upside down
    program_check is_sound = nullptr;                   // for the loads upside down
};

// Decodes each event as the machine makes it, since what LOAD does with a
// byte sets when the machine polls for the next bit.
std::uint64_t tell_load(void* load, machine_state& machine, const machine_event& event)
{
    load_routine& routine = *static_cast<load_routine*>(load);
    tape_decoder& decoder = *routine.decoder;
    const decoder_phase phase = decoder.phase;
    const bool ended = decode_event(decoder, event);
    const std::uint64_t cycles = event.ends_byte ? byte_cycles(phase, decoder, ended) : 0;
    if (ended) {
        // LOAD is over; the next starts with a byte of its own.
        machine.byte_bits = 0;
        if (routine.programs != nullptr)
            keep_program(decoder, *routine.programs);
        else
            keep_inverted_load(decoder, *routine.inverted_loads, routine.is_sound);
    }
    return cycles;
}

// Lets the machine hear the decisions of one polarity up to sample decided,
// with LOAD decoding what it makes of them.
void hear_changes(machine_hearing& hearing, std::size_t change_count, std::uint64_t decided, load_routine routine)
{
    hearing.events.clear();
    hearing.machine.tell_load = tell_load;
    hearing.machine.load = &routine;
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
    hearing.machine.tell_load = nullptr;
    hearing.machine.load = nullptr;
}

load_routine upright_load(tape_decoder& decoder, std::vector<tape_program>& programs)
{
    load_routine routine;
    routine.decoder = &decoder;
    routine.programs = &programs;
    return routine;
}

load_routine inverted_load_routine(tape_decoder& decoder, std::vector<inverted_load>& loads, program_check is_sound)
{
    load_routine routine;
    routine.decoder = &decoder;
    routine.inverted_loads = &loads;
    routine.is_sound = is_sound;
    return routine;
}

// At the end of the recording: a program still loading has failed.
void finish_hearing(tape_decoder& decoder, std::vector<tape_program>& programs, tape_decoder& inverted_decoder,
                    std::vector<inverted_load>& inverted_loads, bool hear_inverted, double end_seconds,
                    program_check is_sound)
{
    if (finish_decoding(decoder, end_seconds))
        keep_program(decoder, programs);
    if (hear_inverted && finish_decoding(inverted_decoder, end_seconds))
        keep_inverted_load(inverted_decoder, inverted_loads, is_sound);
}

} // namespace

recording_scan make_recording_scan(std::int64_t sample_rate, const std::vector<std::uint8_t>& wanted, float peak)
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
    scan.peak = peak;
    scan.ear = make_machine_ear(sample_rate, peak);
    for (machine_volume& volume : scan.volumes) {
        volume.upright.machine = scan.upright.machine;
        volume.inverted.machine = scan.upright.machine;
        volume.decoder = scan.decoder;
        volume.inverted_decoder = scan.decoder;
    }
    // The volumes that hear upside down too have more to hear than the
    // first's upright hearing, and never follow it.
    for (int v = EAR_INVERTED_VOLUMES; v < EAR_VOLUMES; ++v)
        scan.follows_first[v] = true;
    return scan;
}

peak_scan make_peak_scan(std::int64_t sample_rate)
{
    peak_scan scan;
    scan.interpolation = make_sample_interpolation(sample_rate);
    scan.meter = make_ear_peak(sample_rate * scan.interpolation.factor);
    return scan;
}

void measure_samples(peak_scan& scan, const float* samples, std::size_t count)
{
    if (scan.interpolation.factor == 1) {
        measure_peak(scan.meter, samples, count);
        return;
    }
    const std::size_t piece = HEARD_PIECE / static_cast<std::size_t>(scan.interpolation.factor);
    for (std::size_t first = 0; first < count; first += piece) {
        interpolate_samples(scan.interpolation, samples + first, std::min(piece, count - first), scan.interpolated);
        measure_peak(scan.meter, scan.interpolated.data(), scan.interpolated.size());
    }
}

float measured_peak(peak_scan& scan)
{
    if (scan.interpolation.factor > 1) {
        finish_interpolation(scan.interpolation, scan.interpolated);
        measure_peak(scan.meter, scan.interpolated.data(), scan.interpolated.size());
        scan.interpolated.clear();
    }
    return scan.meter.peak;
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

// Gives a volume that follows the first the first's upright hearing as it
// stands: its machine, LOAD and the programs LOAD has ended. Its own
// changes, the room hear_ear writes to, stay its own.
void take_first_hearing(recording_scan& scan, int v)
{
    const machine_volume& first = scan.volumes[0];
    machine_volume& volume = scan.volumes[v];
    volume.upright.machine = first.upright.machine;
    volume.upright.events = first.upright.events;
    volume.upright.position = first.upright.position;
    volume.upright.level = first.upright.level;
    volume.decoder = first.decoder;
    volume.programs = first.programs;
}

// Brings every volume that follows the first up to it, for whoever reads
// the volumes between two calls.
void bring_followers_up(recording_scan& scan)
{
    for (int v = EAR_INVERTED_VOLUMES; v < EAR_VOLUMES; ++v) {
        if (scan.follows_first[v])
            take_first_hearing(scan, v);
    }
}

// Whether a volume's line changed in this piece exactly where the first's did.
bool changes_as_first(const ear_changes& changes, int v)
{
    const std::size_t count = changes.upright_count[v];
    return count == changes.upright_count[0] && std::equal(changes.upright[v], changes.upright[v] + count,
                                                           changes.upright[0]);
}

// The machine's ears on samples at the rate the machine hears them.
void hear_with_the_machine(recording_scan& scan, const float* samples, std::size_t count)
{
    ear_changes changes;
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        machine_volume& volume = scan.volumes[v];
        if (volume.upright.changes.size() < count) {
            volume.upright.changes.resize(count);
            if (v < EAR_INVERTED_VOLUMES)
                volume.inverted.changes.resize(count);
        }
        changes.upright[v] = volume.upright.changes.data();
        changes.inverted[v] = volume.inverted.changes.data();
    }
    hear_ear(scan.ear, samples, count, changes);
    // A follower whose line parts from the first's takes the first's
    // hearing as it stood before this piece, and hears from here on alone.
    for (int v = EAR_INVERTED_VOLUMES; v < EAR_VOLUMES; ++v) {
        if (scan.follows_first[v] && !changes_as_first(changes, v)) {
            take_first_hearing(scan, v);
            scan.follows_first[v] = false;
        }
    }
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        machine_volume& volume = scan.volumes[v];
        if (scan.follows_first[v])
            continue;
        hear_changes(volume.upright, changes.upright_count[v], scan.ear.heard,
                     upright_load(volume.decoder, volume.programs));
        if (scan.hear_inverted && v < EAR_INVERTED_VOLUMES)
            hear_changes(volume.inverted, changes.inverted_count[v], scan.ear.heard,
                         inverted_load_routine(volume.inverted_decoder, volume.inverted_loads, scan.is_sound));
    }
}

// Hears samples at the rate the machine hears them.
void hear_heard_samples(recording_scan& scan, const float* samples, std::size_t count)
{
    if (count == 0)
        return;
    signal_changes changes = room_for_changes(scan, count);
    detect_signal(scan.detector, samples, count, changes);
    const std::uint64_t decided = decided_samples(scan.detector);
    hear_changes(scan.upright, changes.upright_count, decided, upright_load(scan.decoder, scan.programs));
    if (scan.hear_inverted && scan.peak <= 0.0f)
        hear_changes(scan.inverted, changes.inverted_count, decided,
                     inverted_load_routine(scan.inverted_decoder, scan.inverted_loads, scan.is_sound));
    if (scan.peak > 0.0f)
        hear_with_the_machine(scan, samples, count);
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
    bring_followers_up(scan);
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
    hear_changes(scan.upright, changes.upright_count, end, upright_load(scan.decoder, scan.programs));
    if (scan.hear_inverted && scan.peak <= 0.0f)
        hear_changes(scan.inverted, changes.inverted_count, end,
                     inverted_load_routine(scan.inverted_decoder, scan.inverted_loads, scan.is_sound));
    const double end_seconds = static_cast<double>(end) / static_cast<double>(scan.sample_rate);
    finish_hearing(scan.decoder, scan.programs, scan.inverted_decoder, scan.inverted_loads, scan.hear_inverted,
                   end_seconds, scan.is_sound);
    if (scan.peak > 0.0f) {
        bring_followers_up(scan);
        for (machine_volume& volume : scan.volumes)
            finish_hearing(volume.decoder, volume.programs, volume.inverted_decoder, volume.inverted_loads,
                           scan.hear_inverted, end_seconds, scan.is_sound);
    }
}

void start_machine_ears(recording_scan& scan, float peak, const float* kept, std::size_t count)
{
    if (scan.ended || scan.peak > 0.0f || peak <= 0.0f)
        return;
    // The kept samples at the rate the machine hears: an interpolation of
    // its own runs as far behind its input as the scan's, so that they end
    // where the detector's samples end.
    std::vector<float> heard;
    if (scan.interpolation.factor == 1) {
        heard.assign(kept, kept + count);
    } else {
        sample_interpolation interpolation = make_sample_interpolation(scan.sample_rate / scan.interpolation.factor);
        interpolate_samples(interpolation, kept, count, heard);
    }
    const std::uint64_t first = scan.detector.heard - std::min<std::uint64_t>(heard.size(), scan.detector.heard);
    scan.peak = peak;
    scan.ear = make_machine_ear(scan.sample_rate, peak);
    scan.ear.heard = first;
    // The machine waits for a bit from the first kept sample on, as it does
    // from the start of a recording.
    const auto rate = static_cast<std::uint64_t>(scan.sample_rate);
    for (machine_volume& volume : scan.volumes) {
        for (machine_hearing* hearing : {&volume.upright, &volume.inverted}) {
            hearing->machine = make_machine(rate);
            hearing->machine.next_poll = (first * CLOCK_HZ + rate - 1) / rate;
            hearing->position = first;
        }
    }
    const std::size_t skipped = heard.size() - static_cast<std::size_t>(scan.detector.heard - first);
    for (std::size_t at = skipped; at < heard.size(); at += HEARD_PIECE)
        hear_with_the_machine(scan, heard.data() + at, std::min(HEARD_PIECE, heard.size() - at));
}

namespace {

bool decoder_inside(const tape_decoder& decoder, double last)
{
    const bool loading =
        decoder.phase == decoder_phase::data || (decoder.phase == decoder_phase::name && !decoder.program.name.empty());
    return loading && decoder.program.start_seconds <= last;
}

const inverted_load* load_within(const std::vector<inverted_load>& loads, double first, double last)
{
    for (const inverted_load& load : loads) {
        if (load.start_seconds <= last && load.end_seconds >= first)
            return &load;
    }
    return nullptr;
}

} // namespace

bool inverted_load_pending(const recording_scan& scan, double last)
{
    if (scan.peak <= 0.0f)
        return decoder_inside(scan.inverted_decoder, last);
    for (const machine_volume& volume : scan.volumes) {
        if (decoder_inside(volume.inverted_decoder, last))
            return true;
    }
    return false;
}

const inverted_load* inverted_load_within(const recording_scan& scan, double first, double last)
{
    if (scan.peak <= 0.0f)
        return load_within(scan.inverted_loads, first, last);
    for (const machine_volume& volume : scan.volumes) {
        if (const inverted_load* load = load_within(volume.inverted_loads, first, last))
            return load;
    }
    return nullptr;
}

std::vector<inverted_load> inverted_loads_of(const recording_scan& scan)
{
    if (scan.peak <= 0.0f)
        return scan.inverted_loads;
    std::vector<inverted_load> loads;
    for (const machine_volume& volume : scan.volumes) {
        for (const inverted_load& load : volume.inverted_loads) {
            if (load_within(loads, load.start_seconds, load.end_seconds) == nullptr)
                loads.push_back(load);
        }
    }
    std::stable_sort(loads.begin(), loads.end(),
                     [](const inverted_load& a, const inverted_load& b) { return a.start_seconds < b.start_seconds; });
    return loads;
}
