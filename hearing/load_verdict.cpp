// The machine at each volume stops at the first program it meets, loaded or
// failed: that program is its result. What every volume made of one stretch
// of tape is judged together, whatever names they read there: a volume's
// program that arrived whole but whose bytes do not hold together (a bit
// misread early, or a tone run into the name that shifted every bit) is no
// load but a broken one. The machine loads when one volume reads the program
// whole and sound; of the volumes that do, the one whose bits show the
// fewest signs of damage gives the bytes, and of those the one a user
// reaches first (0 dB, then 6 dB up, 2.5 up, 2.8 down). Every other ear that read the same stretch
// is a witness: a byte it read otherwise, as far as it read, is at risk, and
// all of them are when it read another name or length; so is a byte with a
// burst at the edge of its window, or beside a silence that no tape has
// there (a dropout inside a bit, which the machine reads as a shorter bit).
// When no volume loads, the failure is that of the first volume that met
// the program, and a program the detector heard whole and sound is kept as
// heard anyway. What follows a failure without a lead-in is listed as the
// rest of the failed program.
#include "hearing/load_verdict.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

const tape_program* first_program(const machine_volume& volume)
{
    return volume.programs.empty() ? nullptr : &volume.programs.front();
}

bool overlaps(const tape_program& a, const tape_program& b)
{
    return a.start_seconds <= b.end_seconds && b.start_seconds <= a.end_seconds;
}

bool same_program(const tape_program& a, const tape_program& b)
{
    return a.name == b.name && overlaps(a, b);
}

// Whether an ear read every byte of a program: one that failed may have lost
// a bit and read every byte after it shifted, which says nothing of them.
bool read_whole(const tape_program& program)
{
    return program.outcome == program_outcome::loaded || program.outcome == program_outcome::broken;
}

// Adds the offsets where witness read the program otherwise, and at least as
// surely: a witness that read a byte with a burst nearer the edge of its
// window than the program's own, or beside an odd silence, is the one that
// may be wrong. A witness that read another name or length read the whole
// stretch otherwise.
void note_differences(const tape_program& program, const tape_program& witness, std::vector<std::uint32_t>& at_risk)
{
    if (witness.name != program.name || witness.data.size() != program.data.size()) {
        for (std::size_t i = 0; i < program.data.size(); ++i)
            at_risk.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    for (std::size_t i = 0; i < program.data.size(); ++i) {
        const auto offset = static_cast<std::uint32_t>(i);
        if (program.data[i] != witness.data[i] && witness.margins[i] >= program.margins[i] &&
            !std::binary_search(witness.odd_bytes.begin(), witness.odd_bytes.end(), offset))
            at_risk.push_back(offset);
    }
}

// The seconds of the recording that the scan has heard.
double heard_seconds(const recording_scan& scan)
{
    return static_cast<double>(scan.ear.heard) / static_cast<double>(scan.sample_rate);
}

// Whether the decoder may still end a program that began by seconds.
bool still_inside(const tape_decoder& decoder, double seconds)
{
    const bool loading =
        decoder.phase == decoder_phase::data || (decoder.phase == decoder_phase::name && !decoder.program.name.empty());
    return loading && decoder.program.start_seconds <= seconds;
}

// What each volume made of one stretch of tape, judged by the check.
struct stretch_readings {
    tape_program readings[EAR_VOLUMES]; // each volume's program there
    bool heard[EAR_VOLUMES] = {};       // whether the volume met one
};

void take_reading(stretch_readings& stretch, int volume, const tape_program& program, program_check is_sound)
{
    stretch.heard[volume] = true;
    stretch.readings[volume] = program;
    if (program.outcome == program_outcome::loaded && !is_sound(program.data))
        stretch.readings[volume].outcome = program_outcome::broken;
}

// The bytes of program whose bursts lie at a window's edge or beside an odd
// silence, and those its witnesses read otherwise at least as surely.
std::vector<std::uint32_t> bytes_at_risk(const tape_program& program, const std::vector<const tape_program*>& witnesses)
{
    std::vector<std::uint32_t> at_risk(program.odd_bytes.begin(), program.odd_bytes.end());
    for (const tape_program* witness : witnesses)
        note_differences(program, *witness, at_risk);
    std::sort(at_risk.begin(), at_risk.end());
    at_risk.erase(std::unique(at_risk.begin(), at_risk.end()), at_risk.end());
    at_risk.erase(std::lower_bound(at_risk.begin(), at_risk.end(), static_cast<std::uint32_t>(program.data.size())),
                  at_risk.end());
    return at_risk;
}

// The verdict on one stretch: the first volume that reads it whole and
// sound gives the program, and the other volumes that read it whole, with
// what the detector heard of it whole and sound, are its witnesses.
listed_program settle_stretch(const recording_scan& scan, const stretch_readings& stretch, program_check is_sound)
{
    listed_program entry;
    // Of the volumes that load it, the one that heard the fewest odd
    // silences in its bits, and of those the one a user reaches first.
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        if (stretch.heard[v] && stretch.readings[v].outcome == program_outcome::loaded &&
            (entry.volume < 0 ||
             stretch.readings[v].odd_bytes.size() < stretch.readings[entry.volume].odd_bytes.size()))
            entry.volume = v;
    }
    if (entry.volume < 0) {
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            if (stretch.heard[v]) {
                entry.program = entry.failure = stretch.readings[v];
                break;
            }
        }
        for (const tape_program& heard : scan.programs) {
            if (heard.outcome == program_outcome::loaded && overlaps(heard, entry.failure) && is_sound(heard.data)) {
                entry.heard_anyway = true;
                entry.program = heard;
                break;
            }
        }
        return entry;
    }
    entry.loads = true;
    entry.program = stretch.readings[entry.volume];
    std::vector<const tape_program*> witnesses;
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        if (v != entry.volume && stretch.heard[v] && read_whole(stretch.readings[v]))
            witnesses.push_back(&stretch.readings[v]);
    }
    for (const tape_program& heard : scan.programs) {
        if (heard.outcome == program_outcome::loaded && same_program(heard, entry.program))
            witnesses.push_back(&heard);
    }
    entry.at_risk = bytes_at_risk(entry.program, witnesses);
    return entry;
}

// What each volume read over the stretch that anchor covers: the first of
// its programs there; every program there is claimed by the stretch.
stretch_readings readings_over(const recording_scan& scan, const tape_program& anchor, program_check is_sound,
                               std::vector<const tape_program*>& claimed)
{
    stretch_readings stretch;
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        for (const tape_program& heard : scan.volumes[v].programs) {
            if (!overlaps(heard, anchor))
                continue;
            if (!stretch.heard[v])
                take_reading(stretch, v, heard, is_sound);
            claimed.push_back(&heard);
        }
    }
    return stretch;
}

} // namespace

bool load_settled(const recording_scan& scan)
{
    if (scan.ended)
        return true;
    double latest = -1.0;
    int waiting = 0;
    for (const machine_volume& volume : scan.volumes) {
        if (const tape_program* program = first_program(volume))
            latest = std::max(latest, program->end_seconds);
        else if (still_inside(volume.decoder, HUGE_VAL))
            return false; // a volume that is reading its first program
        else
            ++waiting;
    }
    if (latest < 0.0)
        return false;
    const double heard = heard_seconds(scan);
    // The detector decides a little behind the machine's ears.
    const double decided = static_cast<double>(decided_samples(scan.detector)) / static_cast<double>(scan.sample_rate);
    if (decided <= latest || still_inside(scan.decoder, latest))
        return false;
    // A witness at another volume may still be reading the same program.
    for (const machine_volume& volume : scan.volumes) {
        if (!volume.programs.empty() && still_inside(volume.decoder, latest))
            return false;
    }
    return waiting == 0 || heard > latest + SETTLE_SECONDS;
}

listed_program detected_program(const tape_program& program, program_check is_sound)
{
    listed_program listed;
    listed.program = program;
    if (program.outcome == program_outcome::loaded && !is_sound(program.data))
        listed.program.outcome = program_outcome::broken;
    listed.loads = listed.program.outcome == program_outcome::loaded;
    listed.failure = listed.program;
    return listed;
}

void add_listed(std::vector<listed_program>& listed, listed_program entry)
{
    if (!listed.empty() && !listed.back().loads) {
        listed_program& failed = listed.back();
        if (entry.program.start_seconds >= failed.program.start_seconds &&
            entry.program.silence_before < LEAD_IN_SECONDS) {
            failed.rest.push_back(std::move(entry.program));
            return;
        }
    }
    listed.push_back(std::move(entry));
}

namespace {

// Every stretch of the scan with the machine's verdict, in the order they
// start, before add_listed joins them; what only the detector heard is
// marked, noise or not.
std::vector<listed_program> list_stretches(const recording_scan& scan, program_check is_sound)
{
    std::vector<listed_program> listed;
    std::vector<const tape_program*> claimed; // the machine's programs that a listed stretch stands for
    for (const tape_program& detected : scan.programs) {
        const stretch_readings stretch = readings_over(scan, detected, is_sound, claimed);
        const bool heard_by_machine = std::find(std::begin(stretch.heard), std::end(stretch.heard), true) !=
                                      std::end(stretch.heard);
        if (heard_by_machine) {
            listed.push_back(settle_stretch(scan, stretch, is_sound));
            continue;
        }
        listed_program entry;
        entry.program = entry.failure = detected;
        entry.heard_anyway = detected.outcome == program_outcome::loaded && is_sound(detected.data);
        entry.detector_only = true;
        listed.push_back(std::move(entry));
    }
    // What only the machine heard: each stretch once, from the first volume
    // that met it.
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        for (const tape_program& heard : scan.volumes[v].programs) {
            if (std::find(claimed.begin(), claimed.end(), &heard) != claimed.end())
                continue;
            const stretch_readings stretch = readings_over(scan, heard, is_sound, claimed);
            listed_program entry = settle_stretch(scan, stretch, is_sound);
            // A failure that only the machine's ears met is noise to them as
            // to the detector.
            if (entry.loads)
                listed.push_back(std::move(entry));
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const listed_program& a, const listed_program& b) {
        return a.program.start_seconds < b.program.start_seconds;
    });
    return listed;
}

bool machine_met_any(const recording_scan& scan)
{
    for (const machine_volume& volume : scan.volumes) {
        if (!volume.programs.empty())
            return true;
    }
    return false;
}

// Where one ear may still add to what is heard: the start of the program
// it is reading, else of the bit it is inside, else where it has heard to.
double ear_open_from(const tape_decoder& decoder, const machine_hearing& hearing, std::int64_t sample_rate)
{
    if (still_inside(decoder, HUGE_VAL))
        return decoder.program.start_seconds;
    if (hearing.machine.in_bit)
        return cycles_to_seconds(hearing.machine.bit_start);
    return static_cast<double>(hearing.position) / static_cast<double>(sample_rate);
}

// The time before which every stretch is settled: no ear may add to what
// lies before it, and no program heard so far crosses it.
double settled_until(const recording_scan& scan)
{
    if (scan.ended)
        return HUGE_VAL;
    double until = ear_open_from(scan.decoder, scan.upright, scan.sample_rate);
    for (const machine_volume& volume : scan.volumes)
        until = std::min(until, ear_open_from(volume.decoder, volume.upright, scan.sample_rate));
    for (bool moved = true; moved;) {
        moved = false;
        const auto split = [&](const std::vector<tape_program>& programs) {
            for (const tape_program& program : programs) {
                if (program.start_seconds < until && program.end_seconds >= until) {
                    until = program.start_seconds;
                    moved = true;
                }
            }
        };
        split(scan.programs);
        for (const machine_volume& volume : scan.volumes)
            split(volume.programs);
    }
    return until;
}

// Moves the programs that end before until from one list to another.
void move_before(std::vector<tape_program>& from, std::vector<tape_program>& to, double until)
{
    const auto later = std::stable_partition(from.begin(), from.end(),
                                             [until](const tape_program& program) { return program.end_seconds < until; });
    to.assign(std::make_move_iterator(from.begin()), std::make_move_iterator(later));
    from.erase(from.begin(), later);
}

} // namespace

settled_stretches take_settled_stretches(recording_scan& scan, program_check is_sound)
{
    settled_stretches settled;
    if (scan.peak <= 0.0f && !scan.ended)
        return settled;
    const double until = settled_until(scan);
    recording_scan heard;
    heard.peak = scan.peak;
    move_before(scan.programs, heard.programs, until);
    for (int v = 0; v < EAR_VOLUMES; ++v)
        move_before(scan.volumes[v].programs, heard.volumes[v].programs, until);
    settled.machine_heard = machine_met_any(heard);
    if (scan.peak <= 0.0f) {
        for (const tape_program& program : heard.programs) {
            settled.entries.push_back(detected_program(program, is_sound));
            settled.entries.back().detector_only = true;
        }
        return settled;
    }
    settled.entries = list_stretches(heard, is_sound);
    return settled;
}

std::vector<listed_program> list_verdicts(const recording_scan& scan, program_check is_sound)
{
    std::vector<listed_program> listed;
    if (scan.peak <= 0.0f) {
        for (const tape_program& program : scan.programs)
            add_listed(listed, detected_program(program, is_sound));
        return listed;
    }
    // Noise that only the detector heard is left out once the machine heard
    // anything.
    const bool machine_heard = machine_met_any(scan);
    for (listed_program& entry : list_stretches(scan, is_sound)) {
        if (!(machine_heard && entry.detector_only && entry.program.outcome != program_outcome::loaded))
            add_listed(listed, std::move(entry));
    }
    return listed;
}

load_verdict decide_load(const recording_scan& scan, program_check is_sound)
{
    stretch_readings stretch;
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        if (const tape_program* program = first_program(scan.volumes[v]))
            take_reading(stretch, v, *program, is_sound);
    }
    load_verdict verdict;
    const listed_program entry = settle_stretch(scan, stretch, is_sound);
    verdict.found = std::find(std::begin(stretch.heard), std::end(stretch.heard), true) != std::end(stretch.heard);
    verdict.volume = entry.volume;
    verdict.at_risk = entry.at_risk;
    if (entry.loads) {
        verdict.program = entry.program;
        return verdict;
    }
    verdict.program = entry.failure;
    // With nothing met by the machine, the first program the detector heard
    // whole and sound.
    if (!verdict.found) {
        for (const tape_program& heard : scan.programs) {
            if (heard.outcome == program_outcome::loaded) {
                if (is_sound(heard.data)) {
                    verdict.heard_anyway = true;
                    verdict.heard = heard;
                }
                break;
            }
        }
    } else if (entry.heard_anyway) {
        verdict.heard_anyway = true;
        verdict.heard = entry.program;
    }
    return verdict;
}
