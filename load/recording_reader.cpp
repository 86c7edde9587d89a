// Reading a recording. The file is opened once and read once, from start to
// end, so that a pipe or a FIFO gives what the file gives, as it comes: its
// first bytes are kept, libsndfile is handed a virtual file that serves them
// and then the rest of the descriptor, and when libsndfile recognises no header the same
// bytes are read as raw unsigned 8-bit mono, the form zx81save writes, with
// 128 as silence. A file that starts with the mark of a sound format but that
// libsndfile refuses is reported as broken, not heard as raw noise. Samples
// reach the rest of the program as floats from -1 to +1, one channel.
#include "load/recording_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hearing/recording_scan.h"
#include "load/messages.h"
#include "load/mp4_audio.h"

// The open recording, shared by libsndfile's virtual file and the raw reader.
struct recording_source {
    int descriptor = -1;               // the recording, opened once
    bool seekable = false;             // a regular file: any place can be read again
    bool told_length = false;          // libsndfile is told the file's length (Ogg needs it)
    std::uint64_t length = 0;          // the file's length, read or copied
    dev_t device = 0;                  // the file's device and inode, which name it
    ino_t inode = 0;                   // whatever path or link leads to it
    bool character_device = false;     // a terminal or such, not a file
    std::vector<unsigned char> prefix; // the first bytes, kept for libsndfile to read again
    std::uint64_t position = 0;        // where the next read starts
    std::uint64_t descriptor_at = 0;   // where the descriptor's next read starts
    int error = 0;                     // the system's error of a failed read; 0: none
    SNDFILE* file = nullptr;           // libsndfile's handle; null for a raw recording or an MP4 file
    mp4_audio* mp4 = nullptr;          // the decoder of an MP4 file's sound; null for any other
    bool mp4_failed = false;           // the MP4 file broke off
    std::vector<unsigned char> bytes;  // one block of a raw recording
};

namespace {

// The first bytes kept. libsndfile reads every header it knows within them
// and looks at parts of it twice, which a pipe allows only from this copy.
constexpr std::size_t PREFIX_BYTES = 65536;

// The marks at the start of the sound files that libsndfile knows by their
// header. A file that starts with one was written as that format; when
// libsndfile refuses it, the header is broken, and the file is no raw
// recording either.
struct format_mark {
    char mark[5];       // the first four bytes
    const char* format; // the name the user knows
};
constexpr format_mark FORMAT_MARKS[] = {
    {"RIFF", "WAV"},    // RIFF WAVE, little-endian
    {"RIFX", "WAV"},    // RIFF WAVE, big-endian
    {"RF64", "WAV"},    // WAV of more than 4 GiB
    {"riff", "Wave64"}, // Sony Wave64
    {"FORM", "AIFF"},   // AIFF, AIFF-C and 8SVX
    {"fLaC", "FLAC"},   // native FLAC
    {"OggS", "Ogg"},    // Ogg Vorbis, Opus or FLAC
    {".snd", "AU"},     // Sun and NeXT audio, big-endian
    {"dns.", "AU"},     // the same, little-endian
    {"caff", "CAF"},    // Apple Core Audio
};

// The format whose mark the file starts with, or null.
const char* marked_format(const std::vector<unsigned char>& prefix)
{
    for (const format_mark& mark : FORMAT_MARKS)
        if (prefix.size() >= 4 && std::memcmp(prefix.data(), mark.mark, 4) == 0)
            return mark.format;
    return nullptr;
}

// Reads up to count bytes from the descriptor, going on after a signal and
// after the short reads of a pipe; fewer arrive only at the end of the file
// or on an error, which is kept in source.error.
std::size_t read_descriptor(recording_source& source, unsigned char* to, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t step = read(source.descriptor, to + got, count - got);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            source.error = errno;
        if (step <= 0)
            break;
        got += static_cast<std::size_t>(step);
    }
    source.descriptor_at += got;
    return got;
}

// Reads up to count bytes at source.position: from the kept prefix, then
// from the descriptor.
std::size_t read_source(recording_source& source, unsigned char* to, std::size_t count)
{
    std::size_t got = 0;
    if (source.position < source.prefix.size()) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(count, source.prefix.size() - source.position));
        std::memcpy(to, source.prefix.data() + source.position, got);
        source.position += got;
    }
    if (got == count || source.error != 0)
        return got;
    // Only a regular file is ever read away from where the descriptor
    // stands (move_source allows nothing else).
    if (source.position != source.descriptor_at) {
        if (lseek(source.descriptor, static_cast<off_t>(source.position), SEEK_SET) < 0) {
            source.error = errno;
            return got;
        }
        source.descriptor_at = source.position;
    }
    const std::size_t more = read_descriptor(source, to + got, count - got);
    source.position += more;
    return got + more;
}

// Moves the place of the next read. A regular file goes anywhere; a stream
// only back into its prefix while nothing after the prefix has been read.
bool move_source(recording_source& source, std::uint64_t place)
{
    const bool within_prefix = place <= source.prefix.size() && source.descriptor_at == source.prefix.size();
    if (!source.seekable && !within_prefix && place != source.position)
        return false;
    source.position = place;
    return true;
}

// libsndfile's virtual file, over the source. Its length is not told but to
// Ogg's reader, which seeks to the end to find the last page: libsndfile
// then takes every other file as it takes a pipe of its own, the data ends
// where the bytes end, and a FLAC file cut short is a short recording, not
// an error.
sf_count_t virtual_length(void* data)
{
    const recording_source& source = *static_cast<recording_source*>(data);
    return source.told_length ? static_cast<sf_count_t>(source.length) : SF_COUNT_MAX;
}

sf_count_t virtual_seek(sf_count_t offset, int whence, void* data)
{
    recording_source& source = *static_cast<recording_source*>(data);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<sf_count_t>(source.position);
    else if (whence != SEEK_SET)
        return -1;
    sf_count_t place = 0;
    if (__builtin_add_overflow(base, offset, &place) || place < 0 ||
        !move_source(source, static_cast<std::uint64_t>(place)))
        return -1;
    return place;
}

sf_count_t virtual_read(void* to, sf_count_t count, void* data)
{
    recording_source& source = *static_cast<recording_source*>(data);
    return static_cast<sf_count_t>(
        read_source(source, static_cast<unsigned char*>(to), static_cast<std::size_t>(std::max<sf_count_t>(count, 0))));
}

sf_count_t virtual_write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t virtual_tell(void* data)
{
    return static_cast<sf_count_t>(static_cast<recording_source*>(data)->position);
}

SF_VIRTUAL_IO virtual_file = {virtual_length, virtual_seek, virtual_read, virtual_write, virtual_tell};

// The folder of the copy of a stream: TMPDIR, else /tmp.
std::string temporary_folder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// A new file without a name in the temporary folder, for reading and
// writing; -1 with errno set when none can be made.
int nameless_file()
{
    const std::string folder = temporary_folder();
    int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT))
        return descriptor;
    std::string name = folder + "/.zx81load-XXXXXX";
    descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0)
        unlink(name.c_str());
    return descriptor;
}

// Writes count bytes to the descriptor; false with the system's error in
// source.error.
bool write_copy(recording_source& source, int copy, const unsigned char* bytes, std::size_t count)
{
    for (std::size_t written = 0; written < count;) {
        const ssize_t step = write(copy, bytes + written, count - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0) {
            source.error = errno;
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// Copies a stream (a pipe, a FIFO, a terminal) whole, its kept first bytes
// and the rest, into a file without a name, and reads on from that as from
// a file: for the kinds whose reader seeks to the end of the file. The
// stream itself is read once, from start to end. Returns false with the
// system's reason in error.
bool copy_stream(recording_source& source, std::string& error)
{
    const int copy = nameless_file();
    if (copy < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::size_t kept = source.prefix.size();
    std::uint64_t length = kept;
    // A stream shorter than the bytes kept has ended already.
    bool more = kept == PREFIX_BYTES;
    bool written = write_copy(source, copy, source.prefix.data(), kept);
    std::vector<unsigned char> block(PREFIX_BYTES);
    while (written && more) {
        const std::size_t got = read_descriptor(source, block.data(), block.size());
        length += got;
        written = source.error == 0 && write_copy(source, copy, block.data(), got);
        more = got == block.size();
    }
    if (source.error == 0 && lseek(copy, static_cast<off_t>(kept), SEEK_SET) < 0)
        source.error = errno;
    if (source.error != 0) {
        error = std::strerror(source.error);
        close(copy);
        return false;
    }
    close(source.descriptor);
    source.descriptor = copy;
    source.length = length;
    source.descriptor_at = kept;
    source.seekable = true;
    return true;
}

// Opens the descriptor (standard input's own for STANDARD_INPUT_NAME) and
// reads the prefix. Returns false with the system's reason.
bool open_source(recording_source& source, const std::string& path, std::string& error)
{
    source.descriptor = path == STANDARD_INPUT_NAME ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                                    : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (source.descriptor < 0 || fstat(source.descriptor, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    source.device = status.st_dev;
    source.inode = status.st_ino;
    source.character_device = S_ISCHR(status.st_mode);
    source.seekable = S_ISREG(status.st_mode);
    source.length = source.seekable ? static_cast<std::uint64_t>(status.st_size) : 0;
    // Standard input may stand anywhere in a file it was given as.
    if (source.seekable && lseek(source.descriptor, 0, SEEK_SET) != 0) {
        error = std::strerror(errno);
        return false;
    }
    source.prefix.resize(PREFIX_BYTES);
    source.prefix.resize(read_descriptor(source, source.prefix.data(), PREFIX_BYTES));
    source.position = 0;
    if (source.error != 0) {
        error = std::strerror(source.error);
        return false;
    }
    return true;
}

// The mark at the start of a TZX file.
constexpr char TZX_MARK[] = "ZXTape!\x1A";

// Whether the source is a stream to be heard as it comes; a stream of a
// kind that is read only from a whole file is copied into one first, and a
// TZX, which only a name makes a tape file, is refused. Returns false with
// the reason in error.
bool take_stream(recording& input, std::string& error)
{
    recording_source& source = *input.source;
    if (source.prefix.size() >= sizeof TZX_MARK - 1 &&
        std::memcmp(source.prefix.data(), TZX_MARK, sizeof TZX_MARK - 1) == 0) {
        error = REASON_TAPE_FILE_STREAM;
        return false;
    }
    if (source.seekable)
        return true;
    const char* format = marked_format(source.prefix);
    if (is_mp4_file(source.prefix) || (format != nullptr && std::strcmp(format, "Ogg") == 0))
        return copy_stream(source, error);
    input.stream = true;
    return true;
}

// Sets what a recording's reading needs once its rate and channels are
// known: one read of frames, and the block of a stream, a twentieth of a
// second.
void finish_opening(recording& input)
{
    input.frames.assign(RECORDING_READ_FLOATS, 0.0f);
    if (input.stream)
        input.block_frames = static_cast<std::size_t>(std::clamp<std::int64_t>(
            input.sample_rate / STREAM_BLOCKS_PER_SECOND, 1, static_cast<std::int64_t>(RECORDING_BLOCK_FRAMES)));
}

std::string format_reason(const char* format, long long value, long long limit)
{
    char text[200];
    std::snprintf(text, sizeof text, format, value, limit);
    return text;
}

// Checks what libsndfile found in the header against what can be heard.
bool check_header(const SF_INFO& info, std::string& error)
{
    if (info.samplerate < LOWEST_SAMPLE_RATE)
        error = format_reason(REASON_RATE_TOO_LOW, info.samplerate, LOWEST_SAMPLE_RATE);
    else if (info.samplerate > HIGHEST_SAMPLE_RATE)
        error = format_reason(REASON_RATE_TOO_HIGH, info.samplerate, HIGHEST_SAMPLE_RATE);
    return error.empty();
}

// Checks the rate of a recording opened otherwise than by libsndfile.
bool check_header_of(const recording& input, std::string& error)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::min<std::int64_t>(input.sample_rate, HIGHEST_SAMPLE_RATE + 1));
    info.channels = input.channels;
    return check_header(info, error);
}

// Opens the source as raw unsigned 8-bit mono from its first byte.
bool open_raw(recording& input, std::int64_t raw_rate, std::string& error)
{
    recording_source& source = *input.source;
    if (source.error != 0 || !move_source(source, 0)) {
        error = std::strerror(source.error != 0 ? source.error : ESPIPE);
        return false;
    }
    input.raw = true;
    input.channels = 1;
    input.sample_rate = raw_rate;
    source.bytes.assign(RECORDING_READ_FLOATS, 0);
    return true;
}

// The reader of an MP4 file's decoder, over the source.
std::size_t reader_read(void* data, unsigned char* to, std::size_t count)
{
    return read_source(*static_cast<recording_source*>(data), to, count);
}

std::int64_t reader_seek(void* data, std::int64_t offset, int whence)
{
    recording_source& source = *static_cast<recording_source*>(data);
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<std::int64_t>(source.position);
    else if (whence == SEEK_END)
        base = static_cast<std::int64_t>(source.length);
    else if (whence != SEEK_SET)
        return -1;
    std::int64_t place = 0;
    if (__builtin_add_overflow(base, offset, &place) || place < 0 ||
        !move_source(source, static_cast<std::uint64_t>(place)))
        return -1;
    return place;
}

std::int64_t reader_length(void* data)
{
    const recording_source& source = *static_cast<recording_source*>(data);
    return source.seekable ? static_cast<std::int64_t>(source.length) : -1;
}

// Opens the source's MP4 sound from its first byte.
bool open_mp4(recording& input, std::string& error)
{
    recording_source& source = *input.source;
    source.position = 0;
    const byte_reader reader{&source, reader_read, reader_seek, reader_length};
    source.mp4 = open_mp4_audio(reader, input.channels, input.sample_rate, error);
    return source.mp4 != nullptr;
}

// libsndfile's MP3 decoder (libmpg123) prints its complaints about bytes
// that only look like MPEG frames, and a raw recording may hold such bytes,
// straight to standard error. zx81load's errors are one line of its own, so
// while libsndfile works on the recording its standard error goes nowhere.
struct quiet_library {
    std::FILE* saved = nullptr; // standard error as it was
};

quiet_library quieten_library()
{
    static std::FILE* const nowhere = std::fopen("/dev/null", "w");
    quiet_library quiet;
    quiet.saved = stderr;
    if (nowhere != nullptr)
        stderr = nowhere;
    return quiet;
}

void let_library_speak(const quiet_library& quiet)
{
    stderr = quiet.saved;
}

// Reads up to count frames through libsndfile or the MP4 decoder.
std::size_t read_interleaved(recording& input, std::size_t count)
{
    recording_source& source = *input.source;
    if (source.mp4 != nullptr)
        return read_mp4_frames(*source.mp4, input.frames.data(), count, source.mp4_failed);
    const quiet_library quiet = quieten_library();
    const sf_count_t got = sf_readf_float(source.file, input.frames.data(), static_cast<sf_count_t>(count));
    let_library_speak(quiet);
    return got <= 0 ? 0 : static_cast<std::size_t>(got);
}

// Reads up to count frames and makes them one channel.
std::size_t read_frames(recording& input, float* mono, std::size_t count)
{
    const std::size_t frames = read_interleaved(input, count);
    if (frames == 0)
        return 0;
    const std::size_t channels = static_cast<std::size_t>(input.channels);
    const float* frame = input.frames.data();
    if (channels == 1) {
        std::memcpy(mono, frame, frames * sizeof(float));
    } else if (input.channel > 0) {
        const std::size_t pick = static_cast<std::size_t>(input.channel - 1);
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] = frame[i * channels + pick];
    } else {
        const float share = 1.0f / static_cast<float>(channels);
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c)
                sum += frame[i * channels + c];
            mono[i] = sum * share;
        }
    }
    return frames;
}

// Reads up to count raw samples: 128 is silence, and the scale is
// libsndfile's for unsigned 8-bit, so that both ways give the same levels.
std::size_t read_raw(recording& input, float* mono, std::size_t count)
{
    recording_source& source = *input.source;
    const std::size_t got = read_source(source, source.bytes.data(), count);
    for (std::size_t i = 0; i < got; ++i)
        mono[i] = static_cast<float>(static_cast<int>(source.bytes[i]) - 128) / 128.0f;
    return got;
}

} // namespace

bool open_recording(recording& input, const std::string& path, std::int64_t raw_rate, std::string& error)
{
    input.source = new recording_source;
    recording_source& source = *input.source;
    error.clear();
    if (!open_source(source, path, error) || !take_stream(input, error)) {
        close_recording(input);
        return false;
    }
    if (is_mp4_file(source.prefix)) {
        if (!open_mp4(input, error) || !check_header_of(input, error)) {
            close_recording(input);
            return false;
        }
        finish_opening(input);
        return true;
    }
    const char* format = marked_format(source.prefix);
    source.told_length = format != nullptr && std::strcmp(format, "Ogg") == 0;
    SF_INFO info{};
    const quiet_library quiet = quieten_library();
    source.file = sf_open_virtual(&virtual_file, SFM_READ, &info, &source);
    let_library_speak(quiet);
    bool opened = false;
    if (source.file != nullptr) {
        input.raw = false;
        input.channels = info.channels;
        input.sample_rate = info.samplerate;
        opened = check_header(info, error);
    } else if (format != nullptr) {
        char text[300];
        std::snprintf(text, sizeof text, REASON_BROKEN_HEADER, format, sf_strerror(nullptr));
        error = text;
    } else {
        opened = open_raw(input, raw_rate, error);
    }
    if (!opened) {
        close_recording(input);
        return false;
    }
    finish_opening(input);
    return true;
}

std::size_t read_recording_block(recording& input, float* mono, bool& failed)
{
    // However many channels the header gives, one read holds at most
    // RECORDING_READ_FLOATS samples; reads go on until the block is full.
    const std::size_t per_read =
        std::max<std::size_t>(1, RECORDING_READ_FLOATS / static_cast<std::size_t>(input.channels));
    std::size_t count = 0;
    while (count < input.block_frames) {
        const std::size_t wanted = std::min(per_read, input.block_frames - count);
        const std::size_t got =
            input.raw ? read_raw(input, mono + count, wanted) : read_frames(input, mono + count, wanted);
        count += got;
        if (got < wanted)
            break;
    }
    const recording_source& source = *input.source;
    failed = source.error != 0 || source.mp4_failed ||
             (source.file != nullptr && sf_error(source.file) != SF_ERR_NO_ERROR);
    if (input.inverted) {
        for (std::size_t i = 0; i < count; ++i)
            mono[i] = -mono[i];
    }
    return failed ? 0 : count;
}

bool rewind_recording(recording& input, std::string& error)
{
    recording_source& source = *input.source;
    if (input.stream) {
        error = std::strerror(ESPIPE);
        return false;
    }
    source.position = 0;
    if (input.raw)
        return true;
    if (source.mp4 != nullptr) {
        close_mp4_audio(source.mp4);
        source.mp4 = nullptr;
        return open_mp4(input, error);
    }
    sf_close(source.file);
    SF_INFO info{};
    const quiet_library quiet = quieten_library();
    source.file = sf_open_virtual(&virtual_file, SFM_READ, &info, &source);
    let_library_speak(quiet);
    if (source.file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    return true;
}

std::string recording_error(const recording& input)
{
    const recording_source& source = *input.source;
    if (source.error != 0)
        return std::strerror(source.error);
    if (source.mp4_failed)
        return REASON_BROKEN_MP4;
    return source.file != nullptr ? sf_strerror(source.file) : std::strerror(EIO);
}

bool is_recording_file(const recording& input, const std::string& path)
{
    const recording_source& source = *input.source;
    struct stat status {};
    return !source.character_device && stat(path.c_str(), &status) == 0 && status.st_dev == source.device &&
           status.st_ino == source.inode;
}

void close_recording(recording& input)
{
    if (input.source == nullptr)
        return;
    if (input.source->file != nullptr)
        sf_close(input.source->file);
    close_mp4_audio(input.source->mp4);
    if (input.source->descriptor >= 0)
        close(input.source->descriptor);
    delete input.source;
    input.source = nullptr;
}
