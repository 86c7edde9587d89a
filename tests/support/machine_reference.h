// The ZX81 as a user plays a recording into it, for the tests to hold
// zx81load's verdict against: the first channel of the recording (the tip of
// a mono plug), the player's AC-coupled output (a first-order high-pass at
// 10 Hz), the volume set so that the loudest peak reaches -1 dBFS, and the
// EAR input a fixed threshold with a little hysteresis: the line is on above
// 25% of full scale and off again below 9.4%. When a load fails the user turns
// the volume: 6 dB up, 2.5 dB up or 2.8 dB down. Bits, bytes and names
// are the ROM's LOAD as the hearing's timing model and decoder have them.
#pragma once

#include <cstdint>
#include <vector>

// The volumes a user tries, in dB from the one that puts the peak at -1 dBFS,
// and the EAR input's levels each meets, in steps of 128 to full scale of
// the signal as set: on above the first, off below the second.
struct reference_volume {
    double db;
    double on_steps;
    double off_steps;
};
inline constexpr reference_volume REFERENCE_VOLUMES[] = {
    {0.0, 32.0, 12.0}, {6.0, 16.0, 6.0}, {2.5, 24.0, 9.0}, {-2.8, 44.0, 16.0}};

// What the machine made of the recording at one volume.
struct reference_take {
    double volume_db = 0.0;      // the volume tried
    bool loaded = false;         // LOAD ended without an error
    bool exact = false;          // and got exactly the bytes expected
    std::vector<std::uint8_t> data; // what it loaded (or got to before failing)
};

// The machine on the first channel of a recording (samples of full scale 1)
// at sample_rate, with LOAD "NAME" (wanted holds its codes, bit 7 on the
// last) or LOAD "" (wanted empty), at each of REFERENCE_VOLUMES.
std::vector<reference_take> hear_as_the_machine(const std::vector<float>& first_channel, std::int64_t sample_rate,
                                                const std::vector<std::uint8_t>& wanted,
                                                const std::vector<std::uint8_t>& expected);

// Whether the machine loads exactly expected at one of the volumes.
bool machine_loads(const std::vector<reference_take>& takes);
