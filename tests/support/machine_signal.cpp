// Makes the signal that a ZX81's own SAVE puts out, as a 16-bit mono WAV, for
// the tests of recordings that zx81save did not make:
//   machine_signal IN.p NAME RATE OUT.wav [up|down] [lead-in seconds] [TAPE...]
// SAVE keeps the line off for about five seconds, then sends the name (the
// last character with bit 7 set) and the bytes from 0x4009 on, every byte
// most significant bit first. A bit is a train of rectangular pulses, 492
// clock cycles on and 483 off (151 and 149 us at 3.25 MHz), nine for a 1 and
// four for a 0, then about 1.5 ms of quiet from the end of its last pulse to
// the first pulse of the next bit. The line is one-sided: on or off, never
// below the off level, so it carries a DC level. The pulses go up from 0 to
// half of full scale, or down with "down", as a sound card that inverts would
// record them. Each sample is the mean of the line over its own span, as a
// sound card's filter would average it.
//
// TAPE is what a worn tape and deck do to the signal, any of:
//   speed=S               the whole take played S times as fast
//   wobble=DEPTH:PERIOD   the speed goes up and down as
//                         1 + DEPTH * sin(2 pi t / PERIOD), t in seconds
//   dropout=BYTE:SECONDS  silence (level 0) for SECONDS from the start of
//                         the data byte BYTE (its offset in the P-file)
//   noise=BYTE:SECONDS    loud white noise, 90% of full scale at its peaks,
//                         added for SECONDS from data byte BYTE
//   clicks=BYTE:SECONDS   a click of one sample at the on level every 0.3 ms
//                         for SECONDS from data byte BYTE
//   jitter=SECONDS:SEED   each pulse moved by up to SECONDS (at most 50 us)
//                         either way, drawn from SEED: the small timing
//                         noise by which two playings of one tape differ
//   pause=BYTE:SECONDS    the player paused: SECONDS of silence put in before
//                         data byte BYTE, every bit still there, the rest of
//                         the signal that much later
// The speed maps each sample's span of the take onto a span of the signal,
// and the sample is the share of that span during which the line is on. The
// damages start where the byte starts on the take; for each, the program
// prints "DAMAGE bytes A to B", the offsets of the first and last data
// bytes whose pulses it covers in part. A pause covers none; it prints
// "PAUSE before byte A".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double CLOCK_HZ = 3250000.0;
constexpr double PULSE_ON_CYCLES = 492.0;
constexpr double PULSE_OFF_CYCLES = 483.0;
constexpr double QUIET_AFTER_BIT_SECONDS = 0.0015;
constexpr double LEAD_IN_SECONDS = 5.0;
constexpr double LEAD_OUT_SECONDS = 0.5;
constexpr int ONE_PULSES = 9;
constexpr int ZERO_PULSES = 4;
constexpr double ON_LEVEL = 16384.0; // half of full scale
constexpr double FULL_SCALE = 32767.0;
constexpr double NOISE_PEAK = 0.9 * FULL_SCALE;
constexpr double CLICK_SECONDS = 0.0003; // from one click to the next
constexpr double PI = 3.14159265358979323846;

// How the take's time (seconds from its start) runs against the signal's:
// the speed is speed * (1 + depth * sin(2 pi t / period)) at take time t.
struct tape_speed {
    double speed = 1.0;
    double depth = 0.0;
    double period = 1.0;
    double jitter = 0.0;      // the most a pulse moves, in seconds
    std::uint32_t seed = 0;   // of the jitter's draws
};

// The most a pulse may move: well inside the 149 us between two pulses.
constexpr double LARGEST_JITTER = 0.00005;

enum class damage_kind { dropout, noise, clicks, pause };

struct damage {
    damage_kind kind;
    std::size_t byte;
    double seconds;
};

// Where a byte's pulses lie in the signal: from the start of its first
// pulse to the end of its last.
struct byte_span {
    double from;
    double to;
};

// The signal time reached at take time t: the integral of the speed.
double signal_time(const tape_speed& tape, double t)
{
    const double wobble = tape.depth * tape.period / (2.0 * PI) * (1.0 - std::cos(2.0 * PI * t / tape.period));
    return tape.speed * (t + wobble);
}

// The take time at which the signal reaches time s, by bisection: the
// signal time grows with the take time while depth < 1.
double take_time(const tape_speed& tape, double s)
{
    double low = 0.0;
    double high = s / (tape.speed * (1.0 - std::fabs(tape.depth))) + 1.0;
    for (int i = 0; i < 100; ++i) {
        const double middle = (low + high) / 2.0;
        (signal_time(tape, middle) < s ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

// A small linear congruential generator: the same noise on every platform,
// from -1 to 1.
double next_noise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
}

// The ZX81's codes of the characters a name can hold.
int name_code(char c)
{
    if (c >= '0' && c <= '9')
        return 0x1C + (c - '0');
    if (c >= 'A' && c <= 'Z')
        return 0x26 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 0x26 + (c - 'a');
    return -1;
}

// The times (in seconds) at which the line goes on and off, in turn.
byte_span add_byte(std::vector<double>& edges, double& t, std::uint8_t byte)
{
    const double from = t;
    const double on = PULSE_ON_CYCLES / CLOCK_HZ;
    const double off = PULSE_OFF_CYCLES / CLOCK_HZ;
    for (int bit = 7; bit >= 0; --bit) {
        const int pulses = (byte >> bit) & 1 ? ONE_PULSES : ZERO_PULSES;
        for (int p = 0; p < pulses; ++p) {
            edges.push_back(t);
            edges.push_back(t + on);
            t += on + (p + 1 < pulses ? off : 0.0);
        }
        if (bit > 0)
            t += QUIET_AFTER_BIT_SECONDS;
    }
    const byte_span span{from, t};
    t += QUIET_AFTER_BIT_SECONDS;
    return span;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads one TAPE argument into tape or damages; false when it means nothing.
bool read_tape_argument(const char* argument, tape_speed& tape, std::vector<damage>& damages)
{
    const char* value = std::strchr(argument, '=');
    if (value == nullptr)
        return false;
    const std::string key(argument, value);
    double first = 0.0, second = 0.0;
    const int count = std::sscanf(value + 1, "%lf:%lf", &first, &second);
    if (key == "speed" && count == 1 && first > 0.0) {
        tape.speed = first;
    } else if (key == "wobble" && count == 2 && std::fabs(first) < 1.0 && second > 0.0) {
        tape.depth = first;
        tape.period = second;
    } else if (key == "jitter" && count == 2 && first >= 0.0 && first <= LARGEST_JITTER && second >= 0.0) {
        tape.jitter = first;
        tape.seed = static_cast<std::uint32_t>(second);
    } else if (count == 2 && first >= 0.0 && second > 0.0 &&
               (key == "dropout" || key == "noise" || key == "clicks" || key == "pause")) {
        const damage_kind kind = key == "dropout" ? damage_kind::dropout
                                 : key == "noise" ? damage_kind::noise
                                 : key == "pause" ? damage_kind::pause
                                                  : damage_kind::clicks;
        damages.push_back({kind, static_cast<std::size_t>(first), second});
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs("usage: machine_signal IN.p NAME RATE OUT.wav [up|down] [lead-in seconds] [speed=S] "
                   "[wobble=DEPTH:PERIOD] [jitter=SECONDS:SEED] [dropout|noise|clicks|pause=BYTE:SECONDS]...\n",
                   stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    for (int c; (c = std::fgetc(in)) != EOF;)
        bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(in);
    const std::string name = argv[2];
    const double rate = std::strtod(argv[3], nullptr);
    bool down = false;
    double lead_in = LEAD_IN_SECONDS;
    tape_speed tape;
    std::vector<damage> damages;
    for (int a = 5; a < argc; ++a) {
        if (std::strcmp(argv[a], "up") == 0 || std::strcmp(argv[a], "down") == 0) {
            down = std::strcmp(argv[a], "down") == 0;
        } else if (std::strchr(argv[a], '=') == nullptr) {
            lead_in = std::strtod(argv[a], nullptr);
        } else if (!read_tape_argument(argv[a], tape, damages)) {
            std::fprintf(stderr, "machine_signal: bad argument %s\n", argv[a]);
            return 2;
        }
    }

    std::vector<double> edges;
    double t = lead_in;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const int code = name_code(name[i]);
        if (code < 0) {
            std::fprintf(stderr, "machine_signal: no ZX81 code for %c\n", name[i]);
            return 2;
        }
        add_byte(edges, t, static_cast<std::uint8_t>(code | (i + 1 == name.size() ? 0x80 : 0)));
    }
    // A pause moves the signal from its byte on later, as the player stood
    // still while the signal did not.
    for (const damage& d : damages) {
        if (d.kind == damage_kind::pause && d.byte >= bytes.size()) {
            std::fprintf(stderr, "machine_signal: there is no data byte %zu\n", d.byte);
            return 2;
        }
    }
    std::vector<byte_span> spans;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (const damage& d : damages) {
            if (d.kind == damage_kind::pause && d.byte == i) {
                t += d.seconds;
                std::printf("PAUSE before byte %zu\n", i);
            }
        }
        const byte_span span = add_byte(edges, t, bytes[i]);
        spans.push_back({take_time(tape, span.from), take_time(tape, span.to)});
    }
    t += LEAD_OUT_SECONDS;
    std::uint32_t jitter_state = tape.seed * 2654435761u + 1u;
    for (std::size_t e = 0; tape.jitter > 0.0 && e + 1 < edges.size(); e += 2) {
        const double move = tape.jitter * next_noise(jitter_state);
        edges[e] += move;
        edges[e + 1] += move;
    }

    const std::size_t count = static_cast<std::size_t>(std::ceil(take_time(tape, t) * rate));
    // The share of the signal's span under each sample during which the
    // line is on.
    std::vector<double> levels(count);
    std::size_t next_edge = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double from = signal_time(tape, static_cast<double>(i) / rate);
        const double to = signal_time(tape, static_cast<double>(i + 1) / rate);
        while (next_edge + 1 < edges.size() && edges[next_edge + 1] <= from)
            next_edge += 2;
        double on = 0.0;
        for (std::size_t e = next_edge; e + 1 < edges.size() && edges[e] < to; e += 2)
            on += std::fmax(0.0, std::fmin(to, edges[e + 1]) - std::fmax(from, edges[e]));
        levels[i] = std::round(ON_LEVEL * on / (to - from)) * (down ? -1.0 : 1.0);
    }

    std::uint32_t noise_state = 1;
    const auto click_every = static_cast<std::size_t>(std::fmax(2.0, std::round(CLICK_SECONDS * rate)));
    for (const damage& d : damages) {
        if (d.kind == damage_kind::pause)
            continue;
        if (d.byte >= spans.size()) {
            std::fprintf(stderr, "machine_signal: there is no data byte %zu\n", d.byte);
            return 2;
        }
        const double from = spans[d.byte].from;
        const double to = from + d.seconds;
        std::size_t last = d.byte;
        while (last + 1 < spans.size() && spans[last + 1].from < to)
            ++last;
        std::printf("DAMAGE bytes %zu to %zu\n", d.byte, last);
        const auto first_sample = static_cast<std::size_t>(std::floor(from * rate));
        const std::size_t end_sample = std::min(count, static_cast<std::size_t>(std::ceil(to * rate)));
        for (std::size_t i = first_sample; i < end_sample; ++i) {
            switch (d.kind) {
            case damage_kind::dropout: levels[i] = 0.0; break;
            case damage_kind::noise: levels[i] += std::round(NOISE_PEAK * next_noise(noise_state)); break;
            case damage_kind::clicks:
                if ((i - first_sample) % click_every == 0)
                    levels[i] = ON_LEVEL * (down ? -1.0 : 1.0);
                break;
            case damage_kind::pause: break;
            }
        }
    }

    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_le(out, static_cast<std::uint32_t>(36 + 2 * count), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);                                   // size of the format chunk
    put_le(out, 1, 2);                                    // PCM
    put_le(out, 1, 2);                                    // one channel
    put_le(out, static_cast<std::uint32_t>(rate), 4);     // samples per second
    put_le(out, static_cast<std::uint32_t>(2 * rate), 4); // bytes per second
    put_le(out, 2, 2);                                    // bytes per frame
    put_le(out, 16, 2);                                   // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, static_cast<std::uint32_t>(2 * count), 4);
    for (const double level : levels) {
        const double clamped = std::fmax(-FULL_SCALE - 1.0, std::fmin(FULL_SCALE, level));
        put_le(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped)), 2);
    }
    std::FILE* file = std::fopen(argv[4], "wb");
    if (file == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
