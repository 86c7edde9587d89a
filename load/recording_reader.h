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
    std::vector<float> frames;          // interleaved frames as read, RECORDING_READ_FLOATS at most
};

// Opens the recording at path, using raw_rate when it has no header.
// Returns false with libsndfile's, the system's or its own reason in error.
bool open_recording(recording& input, const std::string& path, std::int64_t raw_rate, std::string& error);

// Reads the next block into mono (RECORDING_BLOCK_FRAMES floats at least),
// mixing or picking channels, levels from -1 to +1, upside down when the
// recording is inverted. Returns the number of
// samples, 0 at the end; sets failed on a read error.
std::size_t read_recording_block(recording& input, float* mono, bool& failed);

// Goes back to the start of the recording, to hear it once more; a stream
// was copied to a file when it was opened, so every recording can. Returns
// false with libsndfile's reason in error.
bool rewind_recording(recording& input, std::string& error);

// Why the last read of the recording failed.
std::string recording_error(const recording& input);

// Whether path, after its links, names the recording's own file, which
// writing to path would destroy (a terminal or another character device
// can be read and written both, and is never such a file).
bool is_recording_file(const recording& input, const std::string& path);

// Closes the recording.
void close_recording(recording& input);
