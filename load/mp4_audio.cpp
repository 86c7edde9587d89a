// Sound in an MP4 file (.m4a, .mp4, .3gp: what a phone's voice recorder and
// most music apps write, AAC inside), which libsndfile does not read. The
// container is taken apart and the sound decoded by FFmpeg's libraries,
// reading the bytes through the caller's reader (so a pipe's copy serves as
// well as a file), and handed on as interleaved float frames from -1 to +1.
// Only the MP4 family of containers is accepted: any other bytes are left
// to libsndfile and to the raw reader, as before.
#include "load/mp4_audio.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "load/messages.h"

struct mp4_audio {
    byte_reader reader;                  // where the bytes come from
    AVIOContext* io = nullptr;           // FFmpeg's view of the reader
    AVFormatContext* format = nullptr;   // the container
    AVCodecContext* codec = nullptr;     // the decoder of the sound
    AVPacket* packet = nullptr;          // one packet of the container
    AVFrame* frame = nullptr;            // one decoded frame
    int stream = -1;                     // the sound's stream in the container
    int channels = 0;                    // channels of the sound
    std::vector<float> pending;          // decoded samples not yet handed on, interleaved
    std::size_t pending_at = 0;          // the first of them still to hand on
    bool ended = false;                  // the decoder has given its last frame
    bool failed = false;                 // the container or the sound is broken
};

namespace {

// The bytes FFmpeg reads at once from the reader.
constexpr int IO_BUFFER_BYTES = 65536;

int read_packet(void* opaque, std::uint8_t* to, int count)
{
    const byte_reader& reader = static_cast<mp4_audio*>(opaque)->reader;
    const std::size_t got = reader.read(reader.data, to, static_cast<std::size_t>(std::max(count, 0)));
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

std::int64_t seek_packet(void* opaque, std::int64_t offset, int whence)
{
    const byte_reader& reader = static_cast<mp4_audio*>(opaque)->reader;
    // AVSEEK_SIZE asks for the length, which the reader may not know.
    if (whence & AVSEEK_SIZE)
        return reader.length(reader.data);
    return reader.seek(reader.data, offset, whence & ~AVSEEK_FORCE);
}

// One sample of a frame as a float from -1 to +1, whatever its format.
float sample_at(const AVFrame& frame, AVSampleFormat format, int channel, int index, int channels)
{
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const std::uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return static_cast<float>(plane[at] - 128) / 128.0f;
    case AV_SAMPLE_FMT_S16: return static_cast<float>(reinterpret_cast<const std::int16_t*>(plane)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return static_cast<float>(static_cast<double>(reinterpret_cast<const std::int32_t*>(plane)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(plane)[at]);
    default: return 0.0f;
    }
}

// Appends the frame's samples, interleaved, to the pending ones.
void keep_frame(mp4_audio& audio)
{
    const AVFrame& frame = *audio.frame;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = std::min(frame.ch_layout.nb_channels, audio.channels);
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int c = 0; c < audio.channels; ++c)
            audio.pending.push_back(c < channels ? sample_at(frame, format, c, i, frame.ch_layout.nb_channels) : 0.0f);
    }
}

// Decodes until some samples are pending, the sound ends or it breaks.
void decode_more(mp4_audio& audio)
{
    audio.pending.clear();
    audio.pending_at = 0;
    while (audio.pending.empty() && !audio.ended && !audio.failed) {
        const int received = avcodec_receive_frame(audio.codec, audio.frame);
        if (received == 0) {
            keep_frame(audio);
            continue;
        }
        if (received == AVERROR_EOF) {
            audio.ended = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            audio.failed = true;
            break;
        }
        const int read = av_read_frame(audio.format, audio.packet);
        if (read == AVERROR_EOF) {
            avcodec_send_packet(audio.codec, nullptr); // drains the decoder
            continue;
        }
        if (read < 0) {
            audio.failed = true;
            break;
        }
        // A packet the decoder cannot take (a broken one) is dropped, as a
        // player drops it: the sound goes on with the next.
        if (audio.packet->stream_index == audio.stream)
            avcodec_send_packet(audio.codec, audio.packet);
        av_packet_unref(audio.packet);
    }
}

// Opens the container and the decoder of its first sound. Returns false
// with the reason in error.
bool open_streams(mp4_audio& audio, std::string& error)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_BYTES));
    audio.io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, &audio, read_packet, nullptr, seek_packet);
    audio.format = avformat_alloc_context();
    if (buffer == nullptr || audio.io == nullptr || audio.format == nullptr) {
        if (audio.io == nullptr)
            av_free(buffer);
        error = std::strerror(ENOMEM);
        return false;
    }
    audio.format->pb = audio.io;
    audio.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* mp4 = av_find_input_format("mp4");
    if (avformat_open_input(&audio.format, nullptr, mp4, nullptr) < 0) {
        error = REASON_BROKEN_MP4;
        return false;
    }
    const AVCodec* decoder = nullptr;
    if (avformat_find_stream_info(audio.format, nullptr) < 0 ||
        (audio.stream = av_find_best_stream(audio.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)) < 0) {
        error = REASON_MP4_WITHOUT_SOUND;
        return false;
    }
    audio.codec = avcodec_alloc_context3(decoder);
    audio.packet = av_packet_alloc();
    audio.frame = av_frame_alloc();
    if (audio.codec == nullptr || audio.packet == nullptr || audio.frame == nullptr) {
        error = std::strerror(ENOMEM);
        return false;
    }
    if (avcodec_parameters_to_context(audio.codec, audio.format->streams[audio.stream]->codecpar) < 0 ||
        avcodec_open2(audio.codec, decoder, nullptr) < 0 || audio.codec->ch_layout.nb_channels < 1 ||
        audio.codec->sample_rate < 1) {
        error = REASON_MP4_WITHOUT_SOUND;
        return false;
    }
    audio.channels = audio.codec->ch_layout.nb_channels;
    return true;
}

} // namespace

bool is_mp4_file(const std::vector<unsigned char>& prefix)
{
    // Every file of the family starts with a box of type ftyp.
    return prefix.size() >= 8 && std::memcmp(prefix.data() + 4, "ftyp", 4) == 0;
}

mp4_audio* open_mp4_audio(const byte_reader& reader, int& channels, std::int64_t& sample_rate, std::string& error)
{
    // FFmpeg's own complaints about a broken file would reach standard
    // error; zx81load says what is wrong in one line of its own.
    av_log_set_level(AV_LOG_QUIET);
    auto* audio = new mp4_audio;
    audio->reader = reader;
    if (!open_streams(*audio, error)) {
        close_mp4_audio(audio);
        return nullptr;
    }
    channels = audio->channels;
    sample_rate = audio->codec->sample_rate;
    return audio;
}

std::size_t read_mp4_frames(mp4_audio& audio, float* frames, std::size_t count, bool& failed)
{
    const std::size_t channels = static_cast<std::size_t>(audio.channels);
    std::size_t got = 0;
    while (got < count) {
        if (audio.pending_at == audio.pending.size())
            decode_more(audio);
        if (audio.pending_at == audio.pending.size())
            break;
        const std::size_t frames_left = (audio.pending.size() - audio.pending_at) / channels;
        const std::size_t take = std::min(frames_left, count - got);
        std::memcpy(frames + got * channels, audio.pending.data() + audio.pending_at, take * channels * sizeof(float));
        audio.pending_at += take * channels;
        got += take;
    }
    failed = audio.failed;
    return got;
}

void close_mp4_audio(mp4_audio* audio)
{
    if (audio == nullptr)
        return;
    av_frame_free(&audio->frame);
    av_packet_free(&audio->packet);
    avcodec_free_context(&audio->codec);
    avformat_close_input(&audio->format);
    if (audio->io != nullptr) {
        av_freep(&audio->io->buffer);
        avio_context_free(&audio->io);
    }
    delete audio;
}
