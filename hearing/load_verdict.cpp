// The machine at each volume stops at the first program it meets, loaded or
// failed: that program is its result. The machine loads when one volume's
// result loads; the volume a user reaches first (0 dB, then 3 dB down, 3 up,
// 6 up) gives the bytes. Every other ear that heard the same program (the
// same name, at the same time on the tape) is a witness: a byte it read
// otherwise, as far as it read, is at risk, and so is a byte with a burst
// at the edge of its window in the program given. When no volume loads,
// the failure is that of the first volume that met the program, and a
// program the detector heard whole is kept as heard anyway. What follows a
// failure without a lead-in is listed as the rest of the failed program.
#include "hearing/load_verdict.h"

#include <algorithm>
#include <cmath>

namespace {

const tape_program* first_program(const machine_volume& volume)
{
    return volume.programs.empty() ? nullptr : &volume.programs.front();
}

bool same_program(const tape_program& a, const tape_program& b)
{
    return a.name == b.name && a.start_seconds <= b.end_seconds && b.start_seconds <= a.end_seconds;
}

// A witness read the whole program: one that failed may have lost a bit and
// read every byte after it shifted, which says nothing of those bytes.
bool witness_of(const tape_program& witness, const tape_program& program)
{
    return witness.outcome == program_outcome::loaded && same_program(witness, program);
}

// Adds the offsets where witness read the program otherwise, and at least as
// surely: a witness that read a byte with a burst nearer the edge of its
// window than the program's own, or beside an odd silence, is the one that
// may be wrong.
void note_differences(const tape_program& program, const tape_program& witness, std::vector<std::uint32_t>& at_risk)
{
    const std::size_t count = std::min(program.data.size(), witness.data.size());
    for (std::size_t i = 0; i < count; ++i) {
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

namespace {

// The offsets of the bytes of program whose bursts lie at a window's edge,
// and those its witnesses read otherwise at least as surely.
std::vector<std::uint32_t> bytes_at_risk(const tape_program& program, const std::vector<const tape_program*>& witnesses)
{
    std::vector<std::uint32_t> at_risk;
    for (std::size_t i = 0; i < program.margins.size(); ++i) {
        if (program.margins[i] < COIN_TOSS_POLLS)
            at_risk.push_back(static_cast<std::uint32_t>(i));
    }
    for (const tape_program* witness : witnesses)
        note_differences(program, *witness, at_risk);
    std::sort(at_risk.begin(), at_risk.end());
    at_risk.erase(std::unique(at_risk.begin(), at_risk.end()), at_risk.end());
    return at_risk;
}

// The witnesses of program: what the other volumes and the detector loaded of
// it whole.
std::vector<const tape_program*> witnesses_of(const recording_scan& scan, const tape_program& program, int volume)
{
    std::vector<const tape_program*> witnesses;
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        for (const tape_program& witness : scan.volumes[v].programs) {
            if (v != volume && witness_of(witness, program))
                witnesses.push_back(&witness);
        }
    }
    for (const tape_program& witness : scan.programs) {
        if (witness_of(witness, program))
            witnesses.push_back(&witness);
    }
    return witnesses;
}

bool overlaps(const tape_program& a, const tape_program& b)
{
    return a.start_seconds <= b.end_seconds && b.start_seconds <= a.end_seconds;
}

} // namespace

listed_program detected_program(const tape_program& program)
{
    listed_program listed;
    listed.program = program;
    listed.loads = program.outcome == program_outcome::loaded;
    listed.failure = program;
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

std::vector<listed_program> list_verdicts(const recording_scan& scan)
{
    std::vector<listed_program> listed;
    if (scan.peak <= 0.0f) {
        for (const tape_program& program : scan.programs)
            add_listed(listed, detected_program(program));
        return listed;
    }
    bool machine_heard = false;
    for (const machine_volume& volume : scan.volumes)
        machine_heard = machine_heard || !volume.programs.empty();
    std::vector<const tape_program*> claimed; // the machine's programs that a listed one stands for
    const auto loaded_at = [&](const tape_program& program, int& volume) -> const tape_program* {
        for (int v = 0; v < EAR_VOLUMES; ++v) {
            for (const tape_program& heard : scan.volumes[v].programs) {
                if (heard.outcome == program_outcome::loaded && same_program(heard, program)) {
                    volume = v;
                    return &heard;
                }
            }
        }
        return nullptr;
    };
    for (const tape_program& detected : scan.programs) {
        listed_program entry;
        const tape_program* loaded = loaded_at(detected, entry.volume);
        bool heard_by_machine = loaded != nullptr;
        for (const machine_volume& volume : scan.volumes) {
            for (const tape_program& heard : volume.programs) {
                if (overlaps(heard, detected)) {
                    heard_by_machine = true;
                    if (same_program(heard, detected))
                        claimed.push_back(&heard);
                }
            }
        }
        if (!heard_by_machine && machine_heard && detected.outcome != program_outcome::loaded)
            continue;
        if (loaded != nullptr) {
            entry.program = *loaded;
            entry.loads = true;
            entry.at_risk = bytes_at_risk(*loaded, witnesses_of(scan, *loaded, entry.volume));
        } else {
            entry.program = detected;
            entry.heard_anyway = detected.outcome == program_outcome::loaded;
            entry.failure = detected;
            for (int v = EAR_VOLUMES - 1; v >= 0; --v) {
                for (const tape_program& heard : scan.volumes[v].programs) {
                    if (same_program(heard, detected)) {
                        entry.failure = heard;
                        break;
                    }
                }
            }
        }
        listed.push_back(std::move(entry));
    }
    // What only the machine loads: the first volume that loads each.
    for (int v = 0; v < EAR_VOLUMES; ++v) {
        for (const tape_program& heard : scan.volumes[v].programs) {
            if (heard.outcome != program_outcome::loaded ||
                std::find(claimed.begin(), claimed.end(), &heard) != claimed.end())
                continue;
            const bool listed_already = std::any_of(listed.begin(), listed.end(), [&](const listed_program& entry) {
                return same_program(entry.program, heard);
            });
            if (listed_already)
                continue;
            listed_program entry;
            entry.program = heard;
            entry.loads = true;
            entry.volume = v;
            entry.at_risk = bytes_at_risk(heard, witnesses_of(scan, heard, v));
            listed.push_back(std::move(entry));
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const listed_program& a, const listed_program& b) {
        return a.program.start_seconds < b.program.start_seconds;
    });
    std::vector<listed_program> programs;
    for (listed_program& entry : listed)
        add_listed(programs, std::move(entry));
    return programs;
}

load_verdict decide_load(const recording_scan& scan)
{
    load_verdict verdict;
    const tape_program* results[EAR_VOLUMES] = {};
    for (int v = 0; v < EAR_VOLUMES; ++v)
        results[v] = first_program(scan.volumes[v]);
    for (int v = 0; v < EAR_VOLUMES && verdict.volume < 0; ++v) {
        if (results[v] != nullptr && results[v]->outcome == program_outcome::loaded)
            verdict.volume = v;
    }
    for (int v = 0; v < EAR_VOLUMES && !verdict.found; ++v) {
        if (results[v] != nullptr && (verdict.volume < 0 || v == verdict.volume)) {
            verdict.found = true;
            verdict.program = *results[v];
        }
    }
    const tape_program& program = verdict.program;
    // What the detector heard of the same program; with nothing met by the
    // machine, the first program it heard whole.
    const tape_program* detected = nullptr;
    for (const tape_program& heard : scan.programs) {
        if (verdict.found ? same_program(heard, program)
                          : heard.outcome == program_outcome::loaded) {
            detected = &heard;
            break;
        }
    }
    if (verdict.volume < 0) {
        if (detected != nullptr && detected->outcome == program_outcome::loaded) {
            verdict.heard_anyway = true;
            verdict.heard = *detected;
        }
        return verdict;
    }
    verdict.at_risk = bytes_at_risk(program, witnesses_of(scan, program, verdict.volume));
    return verdict;
}
