// Sound in an MP4 file (.m4a and its kin, AAC inside), decoded to float
// frames through a reader of the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the decoder reads the file's bytes: the same way a file or a stream's
// copy is read elsewhere.
struct byte_reader {
    void* data = nullptr;                                                    // the reader's own state
    std::size_t (*read)(void* data, unsigned char* to, std::size_t count) = nullptr; // 0 at the end
    std::int64_t (*seek)(void* data, std::int64_t offset, int whence) = nullptr;   // the new place, or -1
    std::int64_t (*length)(void* data) = nullptr;                                  // the file's length, or -1
};

// The decoder of one file's sound; only mp4_audio.cpp knows what it holds.
struct mp4_audio;

// Whether the first bytes of a file are those of an MP4 file.
bool is_mp4_file(const std::vector<unsigned char>& prefix);

// Opens the first sound of an MP4 file; null with the reason in error.
mp4_audio* open_mp4_audio(const byte_reader& reader, int& channels, std::int64_t& sample_rate, std::string& error);

// Decodes up to count frames, interleaved, into frames (room for count times
// the channels); returns how many, 0 at the end. Sets failed when the file
// breaks off.
std::size_t read_mp4_frames(mp4_audio& audio, float* frames, std::size_t count, bool& failed);

void close_mp4_audio(mp4_audio* audio);
