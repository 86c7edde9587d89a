// Fuzz target for zx81load, which reads recordings nobody vouches for. The
// first byte of the input chooses how the rest reaches it (its remainder
// by 5), and the kind of the files named:
//   0  the bytes as a file, whatever they hold (WAV, AIFF, FLAC... or raw),
//      heard by zx81load --list; or, as the first byte / 5 says, its first
//      4 KiB read as a tape file named .p, .p81 or .tzx and written to an
//      OUTPUT named .p, .p81 or .tzx as the first byte / 20 says;
//   1  the bytes as a raw recording at a rate taken from the input, written
//      to an OUTPUT named .p, .p81 or .tzx as the first byte / 5 says;
//   2  the bytes as float samples in a WAV file of a rate and a channel
//      count taken from the input, heard through one chosen channel or all;
//   3  the bytes as float samples handed straight to the hearing of a
//      recording, at a rate taken from the input, in blocks of two sizes;
//   4  the bytes cut in two raw takes of one program, at a rate taken from
//      the input, rebuilt by zx81load --recover --force into an OUT named
//      .p, .p81 or .tzx as the first byte / 5 says.
// What must hold for every input: no crash, no undefined behaviour, no leak,
// no hang; a run ends with status 0 or 1; from a recording it prints
// nothing on standard error when it succeeds and at most one line when it
// fails (--list lists a program that fails without a message; into a .p81
// or a TZX, which take every program, a line for each it leaves out), from
// a tape file only lines of zx81load's own (a file that stops making sense after
// its programs is said and its programs still load); a program heard in
// blocks of one size is heard the same in blocks of another; a program that
// loads has exactly the length its E_LINE gives. What a run writes with
// status 0 reads back as what it said it wrote: the OUTPUT read as the kind
// its name asks for holds, in order, exactly the programs named on standard
// output ("NAME: N bytes"; a P-file holds one and no name, and is exactly
// its N bytes), and the check calls each sound; from a tape file each is
// one of the file's own programs, in the file's order (a P-file's under the
// name that zx81load gives it). A rebuild with status 0
// writes one program that the check calls sound, whose length is what its
// E_LINE gives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "basic/basic_check.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/recording_scan.h"
#include "load/load_entry.h"
#include "load/messages.h"
#include "tapefile/tape_file.h"
#include "tests/support/captured_run.h"

namespace {

// Rates from the lowest that zx81load takes to well past any sound card.
constexpr std::uint32_t LOWEST_RATE = 8000;
constexpr std::uint32_t RATE_SPAN = 200000;
constexpr std::uint32_t LARGEST_CHANNELS = 8;
// A tape file's programs are played to the machine as a tape plays them,
// some 3.5 ms a bit: the file is cut to keep a run to a second or so under
// the sanitizers (a program of 15 KiB plays for seven minutes, and a tape
// file of ten takes the hearing of an hour's recording).
constexpr std::size_t LARGEST_TAPE_FILE = 4096;

// The kinds of file a name asks for, by its extension.
constexpr const char* EXTENSIONS[] = {".p", ".p81", ".tzx"};
constexpr tape_kind KINDS[] = {tape_kind::p_file, tape_kind::p81, tape_kind::tzx};
constexpr char OWN_LINE_START[] = "zx81load: "; // how each of zx81load's lines on standard error starts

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

namespace fs = std::filesystem;

// A file under a name of the scratch folder holding bytes, which zx81load
// may read or write: a link to a memory file kept for the process, so that
// the name carries the extension that tells zx81load its kind while the
// bytes stay in memory. Returns its path.
std::string named_file(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    static std::map<std::string, int> files;
    const fs::path path = scratch_folder_path() / name;
    auto found = files.find(name);
    if (found == files.end()) {
        std::string target;
        found = files.emplace(name, memory_file({}, target)).first;
        if (symlink(target.c_str(), path.c_str()) != 0)
            std::abort();
    }
    const int file = found->second;
    if (ftruncate(file, 0) != 0 ||
        (!bytes.empty() && pwrite(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())))
        std::abort();
    return path.string();
}

// The bytes of a file that named_file made.
std::vector<std::uint8_t> named_file_bytes(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        std::abort();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0 || (!bytes.empty() && pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())))
        std::abort();
    close(file);
    return bytes;
}

// A file read back as the kind given, which must read whole, with no fault
// and no byte after any program's E_LINE.
tape_file read_back(const std::string& path, tape_kind kind)
{
    tape_file file;
    std::string error;
    if (!read_tape_file(named_file_bytes(path), kind, file, error) || !file.fault.empty())
        std::abort();
    for (const tape_entry& entry : file.programs)
        if (entry.surplus != 0)
            std::abort();
    return file;
}

// What a run with status 0 wrote to out reads back as the programs it named
// on standard output; returns them.
std::vector<tape_entry> check_written(const run_result& result, const std::string& out, tape_kind kind)
{
    const tape_file file = read_back(out, kind);
    if (kind == tape_kind::p_file) {
        // The name went to tape, not into the file: the line ends the same.
        const std::string tail = message_text(MESSAGE_LOADED, "", static_cast<unsigned>(file.programs[0].data.size()));
        if (std::count(result.output.begin(), result.output.end(), '\n') != 1 || result.output.size() <= tail.size() ||
            result.output.compare(result.output.size() - tail.size(), tail.size(), tail) != 0)
            std::abort();
        return file.programs;
    }
    std::string said;
    for (const tape_entry& entry : file.programs)
        said += message_text(MESSAGE_LOADED, name_text(entry.name).c_str(), static_cast<unsigned>(entry.data.size()));
    if (said != result.output)
        std::abort();
    return file.programs;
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

// A run on a tape file, or one that writes every program of a recording
// into a .p81 or a TZX: its lines on standard error are zx81load's own, each
// whole, whatever its status (one for each program it does not write).
void check_tape_run(const run_result& result)
{
    if (result.status != 0 && result.status != 1)
        std::abort();
    if (!result.errors.empty() && result.errors.back() != '\n')
        std::abort();
    for (std::size_t at = 0; at < result.errors.size(); at = result.errors.find('\n', at) + 1)
        if (result.errors.compare(at, sizeof OWN_LINE_START - 1, OWN_LINE_START) != 0)
            std::abort();
}

// A raw recording at a rate, written to an output of the kind given.
void load_into_file(reader in, tape_kind kind, const char* extension)
{
    const std::uint32_t rate = LOWEST_RATE + take_u32(in) % RATE_SPAN;
    const std::string recording = named_file("recording", {in.data, in.data + in.size});
    const std::string out = named_file(std::string("out") + extension, {});
    const run_result result =
        run_captured(run_load_command, {"zx81load", "--rate", std::to_string(rate), recording, out});
    if (kind == tape_kind::p_file)
        check_run(result);
    else
        check_tape_run(result);
    if (result.status != 0)
        return;
    for (const tape_entry& entry : check_written(result, out, kind))
        if (!program_is_sound(entry.data))
            std::abort();
}

// Whether every program of written is one of the tape's programs, in the
// tape's order; a P-file's program by its bytes alone.
bool taken_from(const std::vector<tape_entry>& written, const tape_file& tape)
{
    std::size_t at = 0;
    for (const tape_entry& entry : written) {
        while (at < tape.programs.size() &&
               (tape.programs[at].data != entry.data || (tape.kind != tape_kind::p_file && tape.programs[at].name != entry.name)))
            ++at;
        if (at == tape.programs.size())
            return false;
        ++at;
    }
    return true;
}

// The bytes as a tape file of a kind, written to an output of another.
void load_tape_file(reader in, std::size_t from, std::size_t to)
{
    const std::vector<std::uint8_t> bytes(in.data, in.data + std::min(in.size, LARGEST_TAPE_FILE));
    const std::string tape_path = named_file(std::string("tape") + EXTENSIONS[from], bytes);
    const std::string out = named_file(std::string("out") + EXTENSIONS[to], {});
    const run_result result = run_captured(run_load_command, {"zx81load", tape_path, out});
    check_tape_run(result);
    if (result.status != 0)
        return;
    tape_file tape;
    std::string error;
    const std::vector<tape_entry> written = check_written(result, out, KINDS[to]);
    if (!read_tape_file(bytes, tape_kind_of(tape_path, bytes), tape, error) || !taken_from(written, tape))
        std::abort();
    for (const tape_entry& entry : written)
        if (!program_is_sound(entry.data))
            std::abort();
}

// Two takes of one program: the bytes cut where the input says, rebuilt
// into an OUT of the kind given.
void recover_from_two_takes(reader in, tape_kind kind, const char* extension)
{
    const std::uint32_t rate = LOWEST_RATE + take_u32(in) % RATE_SPAN;
    const std::size_t cut = in.size > 0 ? take_u32(in) % (in.size + 1) : 0;
    const std::vector<std::uint8_t> first(in.data, in.data + std::min(cut, in.size));
    const std::vector<std::uint8_t> second(in.data + std::min(cut, in.size), in.data + in.size);
    const std::string out = named_file(std::string("rebuilt") + extension, {});
    const run_result result = run_on_files({first, second}, {"--recover", out, "--force", "--rate", std::to_string(rate)});
    check_run(result);
    if (result.status != 0)
        return;
    // read_back holds the program to the length its E_LINE gives.
    const tape_file file = read_back(out, kind);
    if (file.programs.size() != 1 || !program_is_sound(file.programs[0].data))
        std::abort();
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
    const std::size_t kind = data[0] / 5u % 3u;
    switch (data[0] % 5) {
    case 0:
        if (data[0] / 5u % 4u == 0)
            check_run(run_on_file({in.data, in.data + in.size}, {"--list"}));
        else
            load_tape_file(in, data[0] / 5u % 4u - 1u, data[0] / 20u % 3u);
        break;
    case 1: load_into_file(in, KINDS[kind], EXTENSIONS[kind]); break;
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
    default: recover_from_two_takes(in, KINDS[kind], EXTENSIONS[kind]); break;
    }
    return 0;
}
