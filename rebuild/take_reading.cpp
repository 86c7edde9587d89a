// Reading a take past the machine's failures. The machine's hearing is the
// same as for a plain load; what differs is what is kept: every event, so
// that after a time-out or a burst of noise the bits go on at the next
// burst, where the machine itself would have reset.
#include "rebuild/take_reading.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// What lies between a bit and the one before it.
enum class break_kind {
    none,    // nothing: the bit follows on
    silence, // a time-out, or a gap too long: pulses may have been lost
    noise,   // a burst no bit can be, or a bit too soon: pulses may have been added
};

// Events kept before the program is found: older ones are dropped back to
// the last time-out, before which no program that is still loading began.
constexpr std::size_t EVENTS_BEFORE_TRIM = std::size_t{1} << 20;
// Events kept at the most: over three hours of bits.
constexpr std::size_t LARGEST_EVENT_COUNT = std::size_t{1} << 22;

void keep_events(take_listener& listener)
{
    for (const machine_event& event : listener.scan.upright.events) {
        if (listener.events.size() >= LARGEST_EVENT_COUNT)
            break;
        heard_event heard;
        heard.kind = event.kind;
        heard.value = static_cast<std::uint8_t>(event.value > 0 ? 1 : 0);
        heard.polls = static_cast<std::uint32_t>(std::min<std::uint64_t>(event.polls, UINT32_MAX));
        heard.pulses = event.pulses;
        heard.start_seconds = event.start_seconds;
        listener.events.push_back(heard);
    }
    for (tape_program& program : listener.scan.programs) {
        if (listener.programs.size() < LARGEST_PROGRAMS_HEARD)
            listener.programs.push_back(std::move(program));
    }
    listener.scan.programs.clear();
    if (listener.programs.empty() && listener.events.size() > EVENTS_BEFORE_TRIM) {
        auto last_time_out = std::find_if(listener.events.rbegin(), listener.events.rend(),
                                          [](const heard_event& e) { return e.kind == machine_event_kind::time_out; });
        const std::size_t keep = static_cast<std::size_t>(last_time_out - listener.events.rbegin());
        listener.events.erase(listener.events.begin(), listener.events.end() - static_cast<std::ptrdiff_t>(keep));
    }
}

// A fingerprint of the samples that two different takes of a tape never
// share, since no two playings give the same samples: FNV-1a over 64 bits,
// taking each sample's 32 bits at once rather than byte by byte, which is
// four times quicker and as good at telling two recordings apart.
constexpr std::uint64_t FINGERPRINT_START = 14695981039346656037u;
constexpr std::uint64_t FINGERPRINT_PRIME = 1099511628211u;

static_assert(sizeof(float) == sizeof(std::uint32_t), "a sample is fingerprinted by its 32 bits");

void add_to_fingerprint(std::uint64_t& fingerprint, std::uint32_t word)
{
    fingerprint = (fingerprint ^ word) * FINGERPRINT_PRIME;
}

// The ZX81's own lengths of a 0 and a 1, start to next start: four or nine
// pulses of 300 us, then 1.5 ms of quiet.
constexpr double MACHINE_ZERO_SECONDS = 0.0027;
constexpr double MACHINE_ONE_SECONDS = 0.0042;

// The middle value of some lengths, or fallback when there are none.
double median_or(std::vector<double>& lengths, double fallback)
{
    if (lengths.empty())
        return fallback;
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    return *middle;
}

// The bits of the program and where a run must end: before a bit that
// follows a time-out or a burst no bit can be; and which bits follow a
// time-out with no burst at all since the bit before.
void collect_bits(const std::vector<heard_event>& events, std::size_t start, take_reading& reading,
                  std::vector<break_kind>& breaks_before, std::vector<bool>& quiet_before)
{
    break_kind broken = break_kind::none;
    bool short_burst = false;
    for (std::size_t i = start; i < events.size(); ++i) {
        const heard_event& event = events[i];
        if (event.kind == machine_event_kind::time_out) {
            if (broken == break_kind::none)
                broken = break_kind::silence;
            continue;
        }
        if (event.kind == machine_event_kind::short_burst) {
            // Something went on between two bits: neither is quite sure.
            if (!reading.bits.empty())
                reading.bits.back().confidence *= 0.5f;
            short_burst = true;
            continue;
        }
        if (event.polls > ONE_POLLS_HIGH) {
            broken = break_kind::noise;
            continue;
        }
        take_bit bit;
        bit.value = event.value;
        bit.confidence = bit_confidence(event.polls) * (short_burst ? 0.5f : 1.0f);
        bit.start_seconds = event.start_seconds;
        breaks_before.push_back(broken);
        quiet_before.push_back(broken == break_kind::silence && !short_burst);
        reading.bits.push_back(bit);
        broken = break_kind::none;
        short_burst = false;
    }
}

// The usual lengths of 0 and 1 bits, from bits followed by another in the
// same stretch.
void measure_bit_lengths(take_reading& reading, const std::vector<break_kind>& breaks_before)
{
    std::vector<double> lengths[2];
    for (std::size_t i = 0; i + 1 < reading.bits.size(); ++i) {
        if (breaks_before[i + 1] == break_kind::none)
            lengths[reading.bits[i].value].push_back(reading.bits[i + 1].start_seconds - reading.bits[i].start_seconds);
    }
    reading.zero_seconds = median_or(lengths[0], MACHINE_ZERO_SECONDS);
    reading.one_seconds = median_or(lengths[1], reading.zero_seconds * 1.55);
}

// A bit at the edge of a run may have lost pulses to the silence beside it,
// which can make a 1 look like a 0 but never a 0 like a 1: a 1 keeps its
// confidence. Beside noise or a burst too long, either value may be wrong.
void cut_short(take_bit& bit, bool beside_noise)
{
    if (beside_noise || bit.value == 0)
        bit.confidence = 0.0f;
}

// Cuts the bits into runs, also where a bit comes too soon or too late after
// the one before; the bits at the cut edges may be cut short themselves.
void cut_runs(take_reading& reading, const std::vector<break_kind>& breaks_before,
              const std::vector<bool>& quiet_before)
{
    for (std::size_t i = 0; i < reading.bits.size(); ++i) {
        break_kind cut = i == 0 ? break_kind::silence : breaks_before[i];
        if (cut == break_kind::none) {
            const take_bit& before = reading.bits[i - 1];
            const double usual = before.value ? reading.one_seconds : reading.zero_seconds;
            const double length = reading.bits[i].start_seconds - before.start_seconds;
            if (length > usual * LATE_SHARE)
                cut = break_kind::silence;
            else if (length < usual * EARLY_SHARE)
                cut = break_kind::noise;
        }
        if (cut != break_kind::none) {
            if (i > 0) {
                cut_short(reading.bits[i - 1], cut == break_kind::noise);
                cut_short(reading.bits[i], cut == break_kind::noise);
            }
            reading.runs.push_back({i, 0, i > 0 && quiet_before[i]});
        }
        ++reading.runs.back().count;
    }
}

// A run with no sure bit at all, or only a few bits, such as those heard
// inside a burst of noise, says nothing, and its timing would only mislead
// the alignment of the run after it; that run no longer follows silence
// alone. The first run, which starts with the name, stays however short.
void drop_unsure_runs(take_reading& reading)
{
    std::vector<take_run> kept;
    bool dropped = false;
    for (take_run run : reading.runs) {
        bool sure = false;
        for (std::size_t i = run.first; i < run.first + run.count && !sure; ++i)
            sure = reading.bits[i].confidence >= SURE_BIT;
        if (!sure || (run.count < SHORTEST_RUN && !kept.empty())) {
            dropped = true;
            continue;
        }
        run.after_silence = run.after_silence && !dropped;
        dropped = false;
        kept.push_back(run);
    }
    reading.runs = kept;
}

// How many bits two names differ by, over the whole of both: a name of
// another length differs by every bit of the longer one's extra codes.
std::uint64_t name_distance(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::uint64_t distance = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const unsigned x = i < a.size() ? a[i] : 0u;
        const unsigned y = i < b.size() ? b[i] : 0u;
        distance += i < a.size() && i < b.size() ? static_cast<std::uint64_t>(std::popcount(x ^ y)) : 8u;
    }
    return distance;
}

// Where the bits of a name start that LOAD lost to a dropout: the first bit
// after the last lead-in silence before the program LOAD met at seconds;
// and whether the bits from there up to the first break agree with wanted
// (at least LEAST_NAME_BITS of them, NEAR_NAME_BITS wrong at the most).
bool broken_name_start(const std::vector<heard_event>& events, double seconds,
                       const std::vector<std::uint8_t>& wanted, double& start)
{
    double last_bit = -1.0;
    bool found = false;
    for (const heard_event& event : events) {
        if (event.kind != machine_event_kind::bit || event.start_seconds >= seconds)
            continue;
        if (last_bit < 0.0 || event.start_seconds - last_bit >= LEAD_SILENCE_SECONDS) {
            start = event.start_seconds;
            found = true;
        }
        last_bit = event.start_seconds;
    }
    if (!found)
        return false;
    std::uint64_t compared = 0;
    std::uint64_t wrong = 0;
    for (const heard_event& event : events) {
        if (event.start_seconds < start)
            continue;
        if (event.kind == machine_event_kind::time_out || compared == wanted.size() * 8 ||
            (event.kind == machine_event_kind::bit && event.polls > ONE_POLLS_HIGH))
            break;
        if (event.kind != machine_event_kind::bit)
            continue;
        wrong += (wanted[compared / 8] >> (7 - compared % 8) & 1u) != event.value ? 1 : 0;
        ++compared;
    }
    return compared >= LEAST_NAME_BITS && wrong <= NEAR_NAME_BITS;
}

// The program a take is read for, and where its bits start.
struct program_start {
    const tape_program* program = nullptr; // none: the take does not hold it
    double seconds = 0.0;                  // its name's first bit
    bool name_broken = false;              // LOAD lost the name to a dropout: it goes by the name searched for
};

program_start find_program(const take_listener& listener)
{
    const std::vector<tape_program>& programs = listener.programs;
    if (programs.empty())
        return {};
    if (listener.wanted.empty())
        return {&programs.front(), programs.front().start_seconds, false};
    for (const tape_program& program : programs) {
        if (program.name == listener.wanted)
            return {&program, program.start_seconds, false};
    }
    for (const tape_program& program : programs) {
        if (program.name.size() == listener.wanted.size() &&
            name_distance(program.name, listener.wanted) <= NEAR_NAME_BITS)
            return {&program, program.start_seconds, false};
        double start = 0.0;
        if (broken_name_start(listener.events, program.start_seconds, listener.wanted, start))
            return {&program, start, true};
    }
    return {};
}

} // namespace

take_listener make_take_listener(std::int64_t sample_rate, const std::vector<std::uint8_t>& wanted)
{
    take_listener listener;
    listener.scan = make_recording_scan(sample_rate, {});
    listener.wanted = wanted;
    listener.fingerprint = FINGERPRINT_START;
    add_to_fingerprint(listener.fingerprint, static_cast<std::uint32_t>(sample_rate));
    // A rebuild gives no advice on polarity: the upright hearing is enough.
    listener.scan.hear_inverted = false;
    return listener;
}

void hear_take_samples(take_listener& listener, const float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, &samples[i], sizeof word);
        add_to_fingerprint(listener.fingerprint, word);
    }
    // The scan keeps the events of its last piece only.
    const std::size_t piece = piece_samples(listener.scan);
    for (std::size_t first = 0; first < count; first += piece) {
        hear_samples(listener.scan, samples + first, std::min(piece, count - first));
        keep_events(listener);
    }
}

void hear_take_end(take_listener& listener)
{
    hear_end(listener.scan);
    keep_events(listener);
}

float bit_confidence(std::uint64_t polls)
{
    const int value = bit_value(polls);
    if (value < 0 || polls > ONE_POLLS_HIGH)
        return 0.0f;
    const double low = static_cast<double>(value ? ONE_POLLS_LOW : ZERO_POLLS_LOW);
    const double high = static_cast<double>(value ? ONE_POLLS_HIGH : ZERO_POLLS_HIGH);
    const double count = static_cast<double>(polls);
    const double distance = std::min(count - low, high - count) + 1.0;
    return static_cast<float>(std::clamp(distance / SURE_POLLS, 0.0, 1.0));
}

take_reading read_take(const take_listener& listener)
{
    take_reading reading;
    reading.fingerprint = listener.fingerprint;
    const program_start start = find_program(listener);
    if (start.program == nullptr)
        return reading;
    reading.found = true;
    reading.program = *start.program;
    if (start.name_broken)
        reading.program.name = listener.wanted;
    const auto first = std::find_if(listener.events.begin(), listener.events.end(), [&](const heard_event& event) {
        return event.kind == machine_event_kind::bit && event.start_seconds >= start.seconds;
    });
    std::vector<break_kind> breaks_before;
    std::vector<bool> quiet_before;
    collect_bits(listener.events, static_cast<std::size_t>(first - listener.events.begin()), reading, breaks_before,
                 quiet_before);
    measure_bit_lengths(reading, breaks_before);
    cut_runs(reading, breaks_before, quiet_before);
    drop_unsure_runs(reading);
    return reading;
}

take_reading take_of_tape_file(const std::vector<std::uint8_t>& name, const std::vector<std::uint8_t>& data)
{
    take_reading reading;
    reading.found = true;
    reading.program.name = name;
    reading.program.data = data;
    reading.program.length = static_cast<std::uint32_t>(data.size());
    reading.program.outcome = program_outcome::loaded;
    reading.zero_seconds = MACHINE_ZERO_SECONDS;
    reading.one_seconds = MACHINE_ONE_SECONDS;
    // Not a sample rate: no recording's fingerprint starts so.
    reading.fingerprint = FINGERPRINT_START;
    add_to_fingerprint(reading.fingerprint, 0);
    double seconds = 0.0;
    for (const std::vector<std::uint8_t>* part : {&name, &data}) {
        for (const std::uint8_t byte : *part) {
            add_to_fingerprint(reading.fingerprint, byte);
            for (int bit = 7; bit >= 0; --bit) {
                const std::uint8_t value = static_cast<std::uint8_t>(byte >> bit & 1);
                reading.bits.push_back({value, 1.0f, seconds});
                seconds += value ? MACHINE_ONE_SECONDS : MACHINE_ZERO_SECONDS;
            }
        }
    }
    reading.program.end_seconds = seconds;
    if (reading.bits.empty())
        return take_reading{};
    reading.runs.push_back({0, reading.bits.size(), false});
    return reading;
}
