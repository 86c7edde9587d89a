// The machine's EAR input on a recording, as a user would play it into the
// ZX81. The high-pass filter is the coupling capacitor of the player's
// output: y[n] = a (y[n-1] + x[n] - x[n-1]) with a = RC / (RC + 1/rate).
// The peak that the volume is set by is the largest level of the filtered
// line, of either sign, over the whole recording. The hysteresis keeps the
// line on from the moment it rises above the on level until it falls below
// the off level; clipping at full scale changes nothing of that.
#include "tests/support/machine_reference.h"

#include <algorithm>
#include <cmath>

#include "hearing/machine_bits.h"
#include "hearing/tape_decoder.h"

namespace {

constexpr double HIGH_PASS_HZ = 10.0;
constexpr double PEAK_LEVEL = 0.891; // -1 dBFS
constexpr double FULL_SCALE_STEPS = 128.0;
constexpr double PI = 3.14159265358979323846;

std::vector<float> high_pass(const std::vector<float>& x, std::int64_t sample_rate)
{
    const double rc = 1.0 / (2.0 * PI * HIGH_PASS_HZ);
    const double a = rc / (rc + 1.0 / static_cast<double>(sample_rate));
    std::vector<float> y(x.size());
    double last_x = x.empty() ? 0.0 : x[0];
    double last_y = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double sample = std::isnan(x[i]) ? 0.0 : std::clamp<double>(x[i], -1.0, 1.0);
        last_y = a * (last_y + sample - last_x);
        last_x = sample;
        y[i] = static_cast<float>(last_y);
    }
    return y;
}

// LOAD, told of each event as the machine makes it: the first program it
// ends is the take's.
struct reference_load {
    tape_decoder decoder;
    bool ended = false;
};

std::uint64_t tell_reference_load(void* load, machine_state&, const machine_event& event)
{
    reference_load& routine = *static_cast<reference_load*>(load);
    if (routine.ended)
        return 0;
    const decoder_phase phase = routine.decoder.phase;
    routine.ended = decode_event(routine.decoder, event);
    return event.ends_byte ? byte_cycles(phase, routine.decoder, routine.ended) : 0;
}

reference_take hear_at(const std::vector<float>& line, std::int64_t sample_rate, double scale, double on_level,
                       double off_level, const std::vector<std::uint8_t>& wanted,
                       const std::vector<std::uint8_t>& expected)
{
    reference_take take;
    machine_state machine = make_machine(static_cast<std::uint64_t>(sample_rate));
    reference_load routine;
    routine.decoder = make_tape_decoder(wanted);
    machine.tell_load = tell_reference_load;
    machine.load = &routine;
    const tape_decoder& decoder = routine.decoder;
    const bool& ended = routine.ended;
    std::vector<machine_event> events;
    bool on = false;
    std::uint64_t run_start = 0;
    for (std::uint64_t i = 0; i < line.size() && !ended; ++i) {
        const double level = scale * line[i];
        const bool next = on ? level >= off_level : level > on_level;
        if (next != on) {
            hear_run(machine, on, run_start, i, events);
            events.clear();
            run_start = i;
            on = next;
        }
    }
    if (!ended)
        hear_run(machine, on, run_start, line.size(), events);
    if (!ended)
        routine.ended = finish_decoding(routine.decoder, static_cast<double>(line.size()) / static_cast<double>(sample_rate));
    take.loaded = ended && decoder.program.outcome == program_outcome::loaded;
    take.data = decoder.program.data;
    take.exact = take.loaded && take.data == expected;
    return take;
}

} // namespace

std::vector<reference_take> hear_as_the_machine(const std::vector<float>& first_channel, std::int64_t sample_rate,
                                                const std::vector<std::uint8_t>& wanted,
                                                const std::vector<std::uint8_t>& expected)
{
    const std::vector<float> line = high_pass(first_channel, sample_rate);
    float peak = 0.0f;
    for (const float y : line)
        peak = std::max(peak, std::fabs(y));
    std::vector<reference_take> takes;
    // The signal as set, the peak at -1 dBFS; each volume meets the input's
    // levels at its own steps of it.
    const double scale = peak > 0.0f ? PEAK_LEVEL / peak : 0.0;
    for (const reference_volume& volume : REFERENCE_VOLUMES) {
        reference_take take = hear_at(line, sample_rate, scale, volume.on_steps / FULL_SCALE_STEPS,
                                      volume.off_steps / FULL_SCALE_STEPS, wanted, expected);
        take.volume_db = volume.db;
        takes.push_back(std::move(take));
    }
    return takes;
}

bool machine_loads(const std::vector<reference_take>& takes)
{
    return std::any_of(takes.begin(), takes.end(), [](const reference_take& take) { return take.exact; });
}
