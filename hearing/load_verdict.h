// The verdict of LOAD "" or LOAD "NAME" on a recording: what the machine
// loads at the volumes a user tries, held against what the detector and the
// other volumes heard of the same program. The ZX81's tape has no checksum:
// a byte that two ears read differently, or whose bits lie at the edge of a
// window, may be loaded wrongly without a word, so such bytes are named as
// at risk and the load is never called clean.
#pragma once

#include <cstdint>
#include <vector>

#include "hearing/recording_scan.h"
#include "hearing/tape_decoder.h"

// Seconds of recording past the first program of the volumes that have one
// after which a volume still waiting is taken to hear nothing there.
inline constexpr double SETTLE_SECONDS = 10.0;

struct load_verdict {
    bool found = false;                  // the machine met the program at some volume
    tape_program program;                // as the machine loads it, or as it fails at the first volume that met it
    int volume = -1;                     // the volume (of EAR_VOLUME_DB) that loads it first; -1: none does
    std::vector<std::uint32_t> at_risk;  // data offsets, in order, of the bytes at risk
    bool heard_anyway = false;           // the machine fails, but the detector heard the whole program
    tape_program heard;                  // the detector's program, when heard_anyway
};

// Whether the scan has heard enough of the recording for the verdict: the
// end, or every volume's first program and what the detector heard of it.
bool load_settled(const recording_scan& scan);

// The verdict on the programs the scan has heard: the program loads when one
// volume reads it whole and sound by is_sound.
load_verdict decide_load(const recording_scan& scan, program_check is_sound);

// After a failure inside a program the machine waits for a name again, and
// reads the failed program's next bytes as one: a name, then a length from
// whatever stands where E_LINE would be. A program that starts on tape
// comes after a lead-in of silence: five seconds from the ZX81's SAVE, one
// second from zx81save's defaults. A program whose name follows a failure
// with less silence than this before it is the rest of the failed program,
// even when bytes that made no program came between them.
inline constexpr double LEAD_IN_SECONDS = 0.5;

// A program of the listing of a whole recording, with the machine's verdict.
struct listed_program {
    tape_program program;               // as the machine loads it, else as the detector heard it
    bool loads = false;                 // the machine loads it (the detector's verdict when the machine did not hear)
    int volume = -1;                    // the volume that loads it first; -1: none, or the machine did not hear
    std::vector<std::uint32_t> at_risk; // data offsets, in order, of the bytes at risk
    bool heard_anyway = false;          // the machine fails, but the detector heard it whole
    tape_program failure;               // when it does not load: where and why the machine fails on it
    std::vector<tape_program> rest;     // when it does not load: what the machine read of it after the failure, as programs
    bool detector_only = false;         // no volume met it: the detector alone heard it
};

// The programs of the whole recording, in the order they start: each program
// the detector heard, with what the machine made of it at each volume, and
// each that only the machine loads. What only the detector heard, and failed
// on, is noise the machine does not hear, and is left out once the machine
// has heard any program. Without the machine's ears (a scan without the
// peak), the detector's programs as they are.
std::vector<listed_program> list_verdicts(const recording_scan& scan, program_check is_sound);

// The stretches of a recording heard as it comes whose verdict is settled,
// taken out of the scan: every ear has heard past them, and no program that
// an ear is still reading, or may yet begin, reaches back into them. Once
// the end has been heard, all that is left.
struct settled_stretches {
    std::vector<listed_program> entries; // as list_verdicts gives them, before add_listed joins them; noise that
                                         // only the detector heard is kept, marked detector_only
    bool machine_heard = false;          // the machine met a program among them
};

// Takes the settled stretches out of a scan whose machine's ears are on, so
// that what the scan keeps stays bounded by the programs still being heard.
// Taken in turn until the end, and filtered and joined as list_verdicts
// does, they give the listing list_verdicts gives.
settled_stretches take_settled_stretches(recording_scan& scan, program_check is_sound);

// A program as the detector alone heard it, for a scan without the peak.
listed_program detected_program(const tape_program& program, program_check is_sound);

// Adds entry to the listing, or, when the last entry failed and entry came
// after less than LEAD_IN_SECONDS of silence, to that entry's rest.
void add_listed(std::vector<listed_program>& listed, listed_program entry);
