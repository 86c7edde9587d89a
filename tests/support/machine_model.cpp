// The machine's verdict on a recording, for the shell tests and the sweep of
// recording chains: how the ZX81 loads it at each volume a user tries.
//   machine_model RECORDING EXPECTED.p [NAME]
// RECORDING is any file libsndfile reads (its first channel is played), or
// zx81save's raw stream (unsigned 8-bit mono at 22050 Hz) when its name ends
// in .raw. Prints one line per volume, "VOLUME dB: exact", "wrong bytes",
// "fails", then "machine: loads" or "machine: fails". Exit status 0 when the
// machine loads EXPECTED.p exactly at one of the volumes, 1 when it does
// not, 2 on a bad command line or an unreadable file.
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/zx81_characters.h"
#include "tests/support/machine_reference.h"

namespace {

bool read_bytes(const char* path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    return true;
}

// The first channel of the recording at path, and its rate.
bool read_first_channel(const std::string& path, std::vector<float>& samples, std::int64_t& rate)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".raw") == 0) {
        std::vector<std::uint8_t> bytes;
        if (!read_bytes(path.c_str(), bytes))
            return false;
        for (const std::uint8_t b : bytes)
            samples.push_back((static_cast<float>(b) - 128.0f) / 128.0f);
        rate = 22050;
        return true;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return false;
    std::vector<float> frames(static_cast<std::size_t>(info.channels) * 4096);
    for (sf_count_t count; (count = sf_readf_float(file, frames.data(), 4096)) > 0;) {
        for (sf_count_t f = 0; f < count; ++f)
            samples.push_back(frames[static_cast<std::size_t>(f * info.channels)]);
    }
    rate = info.samplerate;
    sf_close(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fputs("usage: machine_model RECORDING EXPECTED.p [NAME]\n", stderr);
        return 2;
    }
    std::vector<float> samples;
    std::int64_t rate = 0;
    std::vector<std::uint8_t> expected;
    if (!read_first_channel(argv[1], samples, rate) || !read_bytes(argv[2], expected)) {
        std::fprintf(stderr, "machine_model: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    std::vector<std::uint8_t> wanted;
    std::string bad;
    if (argc == 4 && !encode_name(argv[3], wanted, bad)) {
        std::fprintf(stderr, "machine_model: no ZX81 character %s\n", bad.c_str());
        return 2;
    }
    const std::vector<reference_take> takes = hear_as_the_machine(samples, rate, wanted, expected);
    for (const reference_take& take : takes)
        std::printf("%+.0f dB: %s\n", take.volume_db, take.exact ? "exact" : take.loaded ? "wrong bytes" : "fails");
    const bool loads = machine_loads(takes);
    std::printf("machine: %s\n", loads ? "loads" : "fails");
    return loads ? 0 : 1;
}
