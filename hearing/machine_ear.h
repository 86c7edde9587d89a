// The ZX81's EAR input as a user plays a recording into it: the player's
// output is AC-coupled (a first-order high-pass at 10 Hz), the volume is set
// so that the loudest peak reaches -1 dBFS, and the machine sees signal above
// a fixed threshold with a little hysteresis: on a scale where full scale
// is 128 above the middle, the line goes on above 32 and off again below 12.
// A user whose load fails turns the volume: 6 dB up first, then back to
// 2.5 dB up, then 2.8 dB below where it started. Each volume is an ear of
// its own, and each hears the recording upright and upside down.
#pragma once

#include <cstddef>
#include <cstdint>

// The volumes a user tries, in dB from the one that puts the peak at -1 dBFS,
// in the order they are tried.
inline constexpr int EAR_VOLUMES = 4;
inline constexpr double EAR_VOLUME_DB[EAR_VOLUMES] = {0.0, 6.0, 2.5, -2.8};
// The machine's levels at each volume, in steps of 128 to full scale of the
// signal as set (the loudest peak at -1 dBFS): the line goes on above the
// first and off below the second. The EAR input's own levels are 32 and 12
// (25% and 9.4% of full scale); the volume turned 6 dB up meets them at 16
// and 6 of the signal as set, 2.5 dB up at 24 and 9, 2.8 dB down at 44 and
// 16, each taken in whole steps.
inline constexpr double EAR_ON_STEPS[EAR_VOLUMES] = {32.0, 16.0, 24.0, 44.0};
inline constexpr double EAR_OFF_STEPS[EAR_VOLUMES] = {12.0, 6.0, 9.0, 16.0};
// Upside down the machine hears at the first of them only: that is enough to
// tell a user to invert the polarity, and what it costs is the inverted
// hearing's alone.
inline constexpr int EAR_INVERTED_VOLUMES = 1;

// The player's coupling capacitor.
struct ear_coupling {
    float keep = 0.0f;      // share of the filtered level kept from one sample to the next
    float last_x = 0.0f;    // the sample before
    float y = 0.0f;         // the filtered level
    bool started = false;   // the first sample has been taken
};

// The first hearing: the loudest level of the coupled line, either sign.
struct ear_peak {
    ear_coupling coupling;
    float peak = 0.0f;
};

// The machine's input at every volume. Each hears the recording upright;
// the first EAR_INVERTED_VOLUMES hear it upside down too.
struct machine_ear {
    ear_coupling coupling;
    float on[EAR_VOLUMES] = {};        // the coupled level above which the line goes on, per volume
    float off[EAR_VOLUMES] = {};       // and below which it goes off again
    bool upright[EAR_VOLUMES] = {};    // the line as the machine sees it now
    bool inverted[EAR_VOLUMES] = {};   // and with the recording upside down (the first EAR_INVERTED_VOLUMES)
    float lowest_on = 0.0f;            // the lowest of the on levels
    std::uint64_t heard = 0;           // samples heard so far
};

// Where the line changes, per volume and polarity, in one block of samples;
// each array has room for the block's count of samples.
struct ear_changes {
    std::uint64_t* upright[EAR_VOLUMES] = {};
    std::size_t upright_count[EAR_VOLUMES] = {};
    std::uint64_t* inverted[EAR_VOLUMES] = {};
    std::size_t inverted_count[EAR_VOLUMES] = {};
};

// The peak meter for a recording of sample_rate samples per second.
ear_peak make_ear_peak(std::int64_t sample_rate);

// Takes count more samples into the peak.
void measure_peak(ear_peak& meter, const float* samples, std::size_t count);

// The machine's input for a recording of sample_rate samples per second
// whose coupled line peaks at peak (from measure_peak); 0 hears nothing.
machine_ear make_machine_ear(std::int64_t sample_rate, float peak);

// Hears count more samples; writes where the line changes at each volume.
void hear_ear(machine_ear& ear, const float* samples, std::size_t count, ear_changes& changes);
