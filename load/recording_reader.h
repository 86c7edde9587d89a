// Reading a recording as one channel of float samples, block by block:
// anything libsndfile recognises by its header, else raw unsigned 8-bit mono.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Samples of one channel handed on per block: memory stays bounded whatever
// the length of the recording.
inline constexpr std::size_t RECORDING_BLOCK_FRAMES = 65536;

// Samples read from the file at once, all channels together: a header may
// claim a thousand channels, and memory stays the same.
inline constexpr std::size_t RECORDING_READ_FLOATS = 65536;

// A recording named so is read from standard input, as sox and most tools
// take it.
inline constexpr char STANDARD_INPUT_NAME[] = "-";

// Samples of one channel handed on per block of a stream, as a fraction of
// a second: what has come is heard within a twentieth of a second, and not
// after a block of RECORDING_BLOCK_FRAMES (three seconds at 22050 Hz) has
// filled.
inline constexpr std::int64_t STREAM_BLOCKS_PER_SECOND = 20;

// The open file and libsndfile's handle; only the reader knows what it holds.
struct recording_source;

// An open recording.
struct recording {
    recording_source* source = nullptr; // the open file; null when closed
    int channels = 1;                   // channels in the file
    std::int64_t sample_rate = 0;       // frames per second
    bool raw = false;                   // read as raw unsigned 8-bit mono
    int channel = 0;                    // the channel used, from 1; 0 mixes them all
    bool inverted = false;              // hand the samples on with their polarity turned over
    bool stream = false;                // read as it comes (a pipe, a FIFO, a terminal), once, and never again
    std::size_t block_frames = RECORDING_BLOCK_FRAMES; // samples of one channel handed on per block at most
    std::vector<float> frames;          // interleaved frames as read, RECORDING_READ_FLOATS at most
};

// Opens the recording at path (standard input for STANDARD_INPUT_NAME), using
// raw_rate when it has no header. A stream is read as it comes, but for the
// kinds that are read only from a whole file (Ogg, whose reader seeks to
// its end, and MP4, whose index may stand at its end): those are copied
// first into a file without a name in TMPDIR (or /tmp). Returns false with
// libsndfile's, the system's or its own reason in error.
bool open_recording(recording& input, const std::string& path, std::int64_t raw_rate, std::string& error);

// Reads the next block into mono (RECORDING_BLOCK_FRAMES floats at least),
// mixing or picking channels, levels from -1 to +1, upside down when the
// recording is inverted. Returns the number of
// samples, 0 at the end; sets failed on a read error.
std::size_t read_recording_block(recording& input, float* mono, bool& failed);

// Goes back to the start of the recording, to hear it once more: a file, or
// a stream that was copied whole, can; a stream read as it comes cannot.
// Returns false with libsndfile's or the system's reason in error.
bool rewind_recording(recording& input, std::string& error);

// Why the last read of the recording failed.
std::string recording_error(const recording& input);

// Whether path, after its links, names the recording's own file, which
// writing to path would destroy (a terminal or another character device
// can be read and written both, and is never such a file).
bool is_recording_file(const recording& input, const std::string& path);

// Closes the recording.
void close_recording(recording& input);
