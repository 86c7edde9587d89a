// Fuzz target for zx81load, which reads recordings nobody vouches for. The
// first byte of the input chooses how the rest reaches it:
//   0  the bytes as a file, whatever they hold (WAV, AIFF, FLAC... or raw),
//      heard by zx81load --list;
//   1  the bytes as a raw recording at a rate taken from the input;
//   2  the bytes as float samples in a WAV file of a rate and a channel
//      count taken from the input, heard through one chosen channel or all;
//   3  the bytes as float samples handed straight to the hearing of a
//      recording, at a rate taken from the input, in blocks of two sizes;
//   4  the bytes cut in two raw takes of one program, at a rate taken from
//      the input, rebuilt by zx81load --recover (written to /dev/null).
// What must hold for every input: no crash, no undefined behaviour, no leak,
// no hang; a run ends with status 0 or 1, prints nothing on standard error
// when it succeeds and at most one line when it fails (--list lists a
// program that fails without a message); a program heard in blocks of
// one size is heard the same in blocks of another; a program that loads has
// exactly the length its E_LINE gives.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hearing/recording_scan.h"
#include "load/load_entry.h"
#include "tests/support/captured_run.h"

namespace {

// Rates from the lowest that zx81load takes to well past any sound card.
constexpr std::uint32_t LOWEST_RATE = 8000;
constexpr std::uint32_t RATE_SPAN = 200000;
constexpr std::uint32_t LARGEST_CHANNELS = 8;

struct reader {
    const std::uint8_t* data;
    std::size_t size;
};

std::uint32_t take_u32(reader& in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && in.size > 0; ++i, ++in.data, --in.size)
        value = value << 8 | *in.data;
    return value;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A WAV file of 32-bit float samples around the given bytes.
std::vector<std::uint8_t> float_wav(std::uint32_t rate, std::uint32_t channels, const reader& in)
{
    const std::uint32_t frame = 4 * channels;
    const std::uint32_t size = static_cast<std::uint32_t>(in.size) / frame * frame;
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
    put_le(wav, 36 + size, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(wav, 16, 4);           // size of the format chunk
    put_le(wav, 3, 2);            // IEEE float
    put_le(wav, channels, 2);     // channels
    put_le(wav, rate, 4);         // frames per second
    put_le(wav, rate * frame, 4); // bytes per second
    put_le(wav, frame, 2);        // bytes per frame
    put_le(wav, 32, 2);           // bits per sample
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put_le(wav, size, 4);
    wav.insert(wav.end(), in.data, in.data + size);
    return wav;
}

using run_result = captured_run;

// Runs zx81load on each of files as a file (a memory file, so that nothing
// is left on disk), with the options given before the paths.
run_result run_on_files(const std::vector<std::vector<std::uint8_t>>& files, std::vector<std::string> options)
{
    std::vector<int> descriptors;
    for (const std::vector<std::uint8_t>& bytes : files) {
        std::string path;
        descriptors.push_back(memory_file(bytes, path));
        options.push_back(path);
    }
    options.insert(options.begin(), "zx81load");
    const run_result result = run_captured(run_load_command, options);
    for (const int file : descriptors)
        close(file);
    return result;
}

run_result run_on_file(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& options)
{
    return run_on_files({bytes}, options);
}

void check_run(const run_result& result)
{
    const long lines = std::count(result.errors.begin(), result.errors.end(), '\n');
    if (result.status != 0 && result.status != 1)
        std::abort();
    if (result.status == 0 && !result.errors.empty())
        std::abort();
    if (!result.errors.empty() && (lines != 1 || result.errors.back() != '\n'))
        std::abort();
}

// Two takes of one program: the bytes cut where the input says.
void recover_from_two_takes(reader in)
{
    const std::uint32_t rate = LOWEST_RATE + take_u32(in) % RATE_SPAN;
    const std::size_t cut = in.size > 0 ? take_u32(in) % (in.size + 1) : 0;
    const std::vector<std::uint8_t> first(in.data, in.data + std::min(cut, in.size));
    const std::vector<std::uint8_t> second(in.data + std::min(cut, in.size), in.data + in.size);
    check_run(run_on_files({first, second}, {"--recover", "/dev/null", "--force", "--rate", std::to_string(rate)}));
}

// Hears the samples in blocks of block samples; returns the programs.
std::vector<tape_program> hear_in_blocks(std::int64_t rate, const std::vector<float>& samples, std::size_t block)
{
    recording_scan scan = make_recording_scan(rate, {});
    std::vector<tape_program> programs;
    for (std::size_t i = 0; i < samples.size(); i += block) {
        hear_samples(scan, samples.data() + i, std::min(block, samples.size() - i));
        programs.insert(programs.end(), scan.programs.begin(), scan.programs.end());
        scan.programs.clear();
    }
    hear_end(scan);
    programs.insert(programs.end(), scan.programs.begin(), scan.programs.end());
    return programs;
}

void hear_directly(reader in)
{
    const std::int64_t rate = LOWEST_RATE + take_u32(in) % RATE_SPAN;
    const std::size_t block = 1 + take_u32(in) % 5000;
    std::vector<float> samples(in.size / 4);
    if (!samples.empty())
        std::memcpy(samples.data(), in.data, samples.size() * 4);
    const std::vector<tape_program> whole = hear_in_blocks(rate, samples, samples.size() + 1);
    const std::vector<tape_program> pieces = hear_in_blocks(rate, samples, block);
    if (whole.size() != pieces.size())
        std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].data != pieces[i].data || whole[i].name != pieces[i].name || whole[i].outcome != pieces[i].outcome)
            std::abort();
        if (whole[i].outcome == program_outcome::loaded && whole[i].data.size() != whole[i].length)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    reader in = {data + 1, size - 1};
    switch (data[0] % 5) {
    case 0: check_run(run_on_file({in.data, in.data + in.size}, {"--list"})); break;
    case 1: {
        const std::uint32_t rate = LOWEST_RATE + take_u32(in) % RATE_SPAN;
        check_run(run_on_file({in.data, in.data + in.size}, {"--rate", std::to_string(rate)}));
        break;
    }
    case 2: {
        const std::uint32_t rate = LOWEST_RATE + take_u32(in) % RATE_SPAN;
        const std::uint32_t channels = 1 + take_u32(in) % LARGEST_CHANNELS;
        const std::uint32_t channel = take_u32(in) % (channels + 1);
        std::vector<std::string> options = {"--list"};
        if (channel > 0)
            options.insert(options.end(), {"--channel", std::to_string(channel)});
        check_run(run_on_file(float_wav(rate, channels, in), options));
        break;
    }
    case 3: hear_directly(in); break;
    default: recover_from_two_takes(in); break;
    }
    return 0;
}
