// Makes the signal that a ZX81's own SAVE puts out, as a 16-bit mono WAV, for
// the tests of recordings that zx81save did not make:
//   machine_signal IN.p NAME RATE OUT.wav [down] [lead-in seconds]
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
void add_byte(std::vector<double>& edges, double& t, std::uint8_t byte)
{
    const double on = PULSE_ON_CYCLES / CLOCK_HZ;
    const double off = PULSE_OFF_CYCLES / CLOCK_HZ;
    for (int bit = 7; bit >= 0; --bit) {
        const int pulses = (byte >> bit) & 1 ? ONE_PULSES : ZERO_PULSES;
        for (int p = 0; p < pulses; ++p) {
            edges.push_back(t);
            edges.push_back(t + on);
            t += on + (p + 1 < pulses ? off : 0.0);
        }
        t += QUIET_AFTER_BIT_SECONDS;
    }
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fputs("usage: machine_signal IN.p NAME RATE OUT.wav [up|down] [lead-in seconds]\n", stderr);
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
    const bool down = argc > 5 && std::strcmp(argv[5], "down") == 0;
    const double lead_in = argc > 6 ? std::strtod(argv[6], nullptr) : LEAD_IN_SECONDS;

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
    for (const std::uint8_t byte : bytes)
        add_byte(edges, t, byte);
    t += LEAD_OUT_SECONDS;

    const std::size_t count = static_cast<std::size_t>(std::ceil(t * rate));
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

    // The share of each sample's span during which the line is on.
    std::size_t next_edge = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double from = static_cast<double>(i) / rate;
        const double to = static_cast<double>(i + 1) / rate;
        while (next_edge + 1 < edges.size() && edges[next_edge + 1] <= from)
            next_edge += 2;
        double on = 0.0;
        for (std::size_t e = next_edge; e + 1 < edges.size() && edges[e] < to; e += 2)
            on += std::fmax(0.0, std::fmin(to, edges[e + 1]) - std::fmax(from, edges[e]));
        const double level = std::round(ON_LEVEL * on * rate) * (down ? -1.0 : 1.0);
        put_le(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(level)), 2);
    }
    std::FILE* file = std::fopen(argv[4], "wb");
    if (file == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
