// The plain read of a recording, the floor under zx81load's hearing: opens
// the file with libsndfile, the reader zx81load uses, reads it in blocks of
// 65536 frames as floats, and compares each sample of the first channel with
// one fixed threshold. Prints the number of samples above it, so that the
// compare is not left out.
//
// Usage: plain_read_baseline RECORDING
#include <sndfile.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: plain_read_baseline RECORDING\n", stderr);
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "plain_read_baseline: %s\n", sf_strerror(nullptr));
        return 1;
    }
    constexpr sf_count_t BLOCK_FRAMES = 65536;
    const int channels = info.channels;
    std::vector<float> frames(static_cast<std::size_t>(BLOCK_FRAMES * channels));
    unsigned long long above = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), BLOCK_FRAMES);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i)
            above += frames[static_cast<std::size_t>(i * channels)] > 0.25f;
    }
    sf_close(file);
    std::printf("%llu\n", above);
    return 0;
}
