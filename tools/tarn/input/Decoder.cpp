// SPDX-License-Identifier: GPL-3.0-or-later
#include "Decoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tarn::input
{
namespace
{
std::string errorText (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, text, sizeof (text));
    return text;
}

} // namespace

std::string secondsText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", seconds);
    return text;
}

struct Decoder::State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* convert = nullptr;
    int convertFrom = AV_SAMPLE_FMT_NONE;   // the sample format `convert` takes
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    StreamInfo info;

    std::vector<std::vector<float>> pending;   // decoded frames not yet handed out, per channel
    int pendingOffset = 0, pendingCount = 0;

    std::int64_t framesOut = 0;           // frames handed out so far
    std::int64_t nextTimestamp = AV_NOPTS_VALUE;   // where the next frame should start, in frames
    bool flushing = false, ended = false;
    bool trimDecided = false, trimAtDeclaredEnd = false;

    bool ranOut = false;            // the first error was the file ending too soon
    bool decoding = false;          // opened: errors from here on stop the decoding
    std::string openingError;       // the first error met while opening
    std::string firstError;
    double firstErrorSeconds = 0;

    ~State()
    {
        swr_free (&convert);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    double secondsOut() const { return info.sampleRate > 0 ? (double) framesOut / info.sampleRate : 0.0; }

    void fail (const std::string& what)
    {
        if (! decoding)
        {
            // Opening reads ahead (the length of an Ogg stream is read from its end): an error
            // met there is kept until the decoding meets it where it is, or ends without.
            if (openingError.empty())
                openingError = what;
            return;
        }
        if (firstError.empty())
        {
            firstError = what;
            firstErrorSeconds = secondsOut();
        }
    }

    bool open (const char* url);
    bool takeFrame();
    bool decodeMore (std::int64_t atLeast = 0);
    void decideTrim();

    // An error code from a library call: the end of the file met where more was due is a file
    // cut short.
    void failWith (int code)
    {
        if (! decoding || firstError.empty())
            ranOut = code == AVERROR_EOF || code == AVERROR (EIO);
        fail (errorText (code));
    }

    // After open(): from here on errors stop the decoding. A failed opening keeps its first error.
    bool opened (bool ok)
    {
        decoding = true;
        if (! ok)
            fail (openingError.empty() ? "an error" : openingError);
        return ok;
    }
};

// The libraries report many errors only in their log. Each decoder marks itself as the one at
// work on its thread for as long as it is inside a library call, so a message is counted against
// the file it came from and no other (every decoder works on its own thread, with no threads of
// its own: the codec runs single-threaded).
namespace
{
thread_local Decoder::State* working = nullptr;

struct AtWork
{
    explicit AtWork (Decoder::State& s) : previous (working) { working = &s; }
    ~AtWork() { working = previous; }
    Decoder::State* previous;
};

void logged (void* context, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR || working == nullptr)
        return;   // warnings and chatter, or a message from no decoder of ours
    char line[512];
    int printPrefix = 0;
    av_log_format_line2 (context, level, format, args, line, sizeof (line), &printPrefix);
    std::string text (line);
    while (! text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.' || text.back() == '!'))
        text.pop_back();
    working->fail (text.empty() ? "an error" : text);
}

// Once per process: the log goes to the decoders, and no single allocation may exceed 256 MB. A
// damaged header can declare a chunk of gigabytes that a demuxer then allocates whole before it
// reads it; no audio file Tarn reads needs a block that large (an MP4 index of 24 hours is about
// 100 MB).
void setUpLibraries()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        av_log_set_callback (logged);
        av_max_alloc ((size_t) 256 << 20);
    });
}

} // namespace

// Opens the container of the file at `url`, its audio stream and a decoder for it.
bool Decoder::State::open (const char* url)
{
    const AtWork atWork (*this);
    // Checks on: CRCs, bitstream conformance, buffer overruns, and errors ending the decoding
    // rather than being concealed.
    AVDictionary* formatOptions = nullptr;
    av_dict_set (&formatOptions, "err_detect", "crccheck+bitstream+buffer+explode", 0);
    int code = avformat_open_input (&format, url, nullptr, &formatOptions);
    av_dict_free (&formatOptions);
    if (code < 0)
    {
        failWith (code);   // its words kept only when the log gave none
        return false;
    }
    if ((code = avformat_find_stream_info (format, nullptr)) < 0)
    {
        failWith (code);
        return false;
    }
    // The WAV and W64 readers hand PCM over in packets of 4 kB by default; packets of 64 kB (8192
    // frames of stereo float) spare most of the per-packet work (allocations, conversion calls).
    // Asked for only once the streams are found: FFmpeg searches a 16-bit WAV's first 32 packets
    // for a compressed stream hidden in the PCM (DTS or AC-3 from a CD), 128 kB in its own packets
    // but 2 MB in ours, some 90 ms a file. Readers without the option leave it unset.
    av_opt_set_int (format, "max_size", 65536, AV_OPT_SEARCH_CHILDREN);

    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr)
    {
        fail (streamIndex == AVERROR_DECODER_NOT_FOUND ? "no decoder for its audio" : "no audio stream");
        return false;
    }
    const AVStream* stream = format->streams[streamIndex];
    const auto* parameters = stream->codecpar;

    codec = avcodec_alloc_context3 (decoder);
    if (codec == nullptr || avcodec_parameters_to_context (codec, parameters) < 0)
    {
        fail ("out of memory");
        return false;
    }
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = 1;
    codec->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
    codec->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
    if ((code = avcodec_open2 (codec, decoder, nullptr)) < 0)
    {
        failWith (code);
        return false;
    }

    info.container = format->iformat->name;
    info.codec = decoder->name;
    info.sampleRate = parameters->sample_rate;
    info.channels = parameters->ch_layout.nb_channels;
    info.bitsPerCodedSample = parameters->bits_per_coded_sample;
    info.floatingPoint = codec->sample_fmt == AV_SAMPLE_FMT_FLT || codec->sample_fmt == AV_SAMPLE_FMT_FLTP
                      || codec->sample_fmt == AV_SAMPLE_FMT_DBL || codec->sample_fmt == AV_SAMPLE_FMT_DBLP;
    // The sample word of integer PCM, and the coded depth of the lossless integer codecs.
    if (! info.floatingPoint)
    {
        if (info.codec.rfind ("pcm_", 0) == 0)
            info.integerBits = av_get_bits_per_sample (parameters->codec_id);
        else if (info.codec == "flac" || info.codec == "alac" || info.codec == "wavpack")
            info.integerBits = parameters->bits_per_raw_sample;
    }
    // A length estimated from the bit rate is a guess; only one the stream states is declared.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && parameters->sample_rate > 0
        && format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM)
        info.declaredFrames = av_rescale_q (stream->duration, stream->time_base, AVRational { 1, parameters->sample_rate });
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 && parameters->sample_rate > 0)
        info.estimatedFrames = av_rescale (format->duration, parameters->sample_rate, AV_TIME_BASE);

    // PCM, FLAC and WavPack headers count every sample; an ALAC file's container may count its
    // last frame whole; a lossy codec's may count its encoder delay and padding as well.
    const auto* descriptor = avcodec_descriptor_get (parameters->codec_id);
    const bool lossless = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0 && (descriptor->props & AV_CODEC_PROP_LOSSY) == 0;
    const bool exactLength = info.codec.rfind ("pcm_", 0) == 0 || info.codec == "flac" || info.codec == "wavpack";
    if (! exactLength)
        info.lengthSlack = std::max (codec->frame_size, 4096)
                         + (lossless ? 0 : parameters->initial_padding + parameters->trailing_padding + codec->delay + std::max (codec->frame_size, 2048));

    if (info.channels < 1 || info.sampleRate <= 0)
        return true;   // the caller refuses it with the figures in hand

    AVChannelLayout layout;
    av_channel_layout_default (&layout, info.channels);
    code = swr_alloc_set_opts2 (&convert, &layout, AV_SAMPLE_FMT_FLTP, parameters->sample_rate,
                                &layout, codec->sample_fmt, parameters->sample_rate, 0, nullptr);
    convertFrom = codec->sample_fmt;
    if (code < 0 || (code = swr_init (convert)) < 0)
    {
        failWith (code);
        return false;
    }
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    pending.resize ((size_t) info.channels);
    return packet != nullptr && frame != nullptr;
}

// Converts the decoded frame into `pending`, checking that it follows the one before.
bool Decoder::State::takeFrame()
{
    if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0)
    {
        fail ("a corrupt frame");
        return false;
    }
    if (frame->ch_layout.nb_channels != info.channels || frame->sample_rate != (int) info.sampleRate || frame->format != convertFrom)
    {
        fail ("the stream changes its channels, sample rate or sample format");
        return false;
    }

    if (frame->pts != AV_NOPTS_VALUE)
    {
        const auto start = av_rescale_q (frame->pts, format->streams[streamIndex]->time_base, AVRational { 1, (int) info.sampleRate });
        // A jump forward is audio lost (a demuxer skipping a damaged stretch to the next frame it
        // recognises). The Ogg demuxer's estimate of where a Vorbis packet starts can be a short
        // block off, so only a jump of more than 50 ms counts.
        if (nextTimestamp != AV_NOPTS_VALUE && start - nextTimestamp > (std::int64_t) (info.sampleRate * 0.05))
        {
            fail (secondsText ((double) (start - nextTimestamp) / info.sampleRate) + " of audio missing");
            return false;
        }
        nextTimestamp = start + frame->nb_samples;
    }
    else if (nextTimestamp != AV_NOPTS_VALUE)
        nextTimestamp += frame->nb_samples;

    // Appended after the frames still pending (moved to the front first).
    const auto kept = (size_t) pendingCount;
    for (auto& channel : pending)
    {
        if (pendingOffset > 0)
            std::copy_n (channel.begin() + pendingOffset, kept, channel.begin());
        if (channel.size() < kept + (size_t) frame->nb_samples)
            channel.resize (kept + (size_t) frame->nb_samples);
    }
    pendingOffset = 0;
    std::uint8_t* out[AV_NUM_DATA_POINTERS] = {};
    for (size_t c = 0; c < pending.size() && c < AV_NUM_DATA_POINTERS; ++c)
        out[c] = reinterpret_cast<std::uint8_t*> (pending[c].data() + kept);
    const int converted = swr_convert (convert, out, frame->nb_samples, (const std::uint8_t**) frame->extended_data, frame->nb_samples);
    av_frame_unref (frame);
    if (converted < 0)
    {
        failWith (converted);
        return false;
    }
    pendingCount += converted;
    return true;
}

// Decodes until more than `atLeast` frames are pending, the stream ends or an error stops it.
bool Decoder::State::decodeMore (std::int64_t atLeast)
{
    const AtWork atWork (*this);
    while (pendingCount <= atLeast && ! ended && firstError.empty())
    {
        int code = avcodec_receive_frame (codec, frame);
        if (code == 0)
        {
            if (! firstError.empty() || ! takeFrame())
                return false;
            continue;
        }
        if (code == AVERROR_EOF)
        {
            ended = true;
            break;
        }
        if (code != AVERROR (EAGAIN))
        {
            failWith (code);
            return false;
        }
        if (flushing)
        {
            ended = true;
            break;
        }

        code = av_read_frame (format, packet);
        if (code == AVERROR_EOF)
        {
            flushing = true;
            code = avcodec_send_packet (codec, nullptr);
        }
        else if (code < 0)
        {
            failWith (code);
            return false;
        }
        else
        {
            if (packet->stream_index == streamIndex)
                code = avcodec_send_packet (codec, packet);
            av_packet_unref (packet);
        }
        if (code < 0 && code != AVERROR_EOF)
        {
            failWith (code);
            return false;
        }
    }
    return firstError.empty();
}

// The stream runs past the length its container declares. A lossy codec's last frame does (AAC
// ends on a whole frame of 1024): that padding, at most the codec's slack, is trimmed. Anything
// longer is audio the header does not know of (a file joined to another, a header left stale):
// it is all read, for a gate must hear what a player would play.
void Decoder::State::decideTrim()
{
    if (trimDecided)
        return;
    trimDecided = true;
    const auto beyond = info.declaredFrames - framesOut + info.lengthSlack;   // pending frames the trim may drop after
    if (info.lengthSlack <= 0 || ! decodeMore (beyond) || pendingCount > beyond)
        return;
    trimAtDeclaredEnd = true;
}

Decoder::Decoder() : state (std::make_unique<State>()) { setUpLibraries(); }
Decoder::~Decoder() = default;

bool Decoder::open (const std::string& path) { return state->opened (state->open (path.c_str())); }

const StreamInfo& Decoder::info() const noexcept { return state->info; }

int Decoder::read (float* const* dest, int frames)
{
    auto& s = *state;
    int written = 0;
    while (written < frames)
    {
        if (s.pendingCount == 0 && ! s.decodeMore())
            break;
        if (s.pendingCount == 0)
            break;   // the end of the stream
        if (s.info.declaredFrames >= 0 && s.framesOut + s.pendingCount > s.info.declaredFrames)
            s.decideTrim();
        int n = std::min (frames - written, s.pendingCount);
        if (s.trimAtDeclaredEnd)
            n = (int) std::min<std::int64_t> (n, s.info.declaredFrames - s.framesOut);
        if (n <= 0)
            break;   // the container's declared end: the rest is the codec's padding
        for (int c = 0; c < s.info.channels; ++c)
            std::copy_n (s.pending[(size_t) c].data() + s.pendingOffset, n, dest[c] + written);
        s.pendingOffset += n;
        s.pendingCount -= n;
        s.framesOut += n;
        written += n;
    }
    return written;
}

std::int64_t Decoder::framesRead() const noexcept { return state->framesOut; }
bool Decoder::damaged() const noexcept { return ! state->firstError.empty(); }
const std::string& Decoder::error() const noexcept { return state->firstError; }
double Decoder::errorSeconds() const noexcept { return state->firstErrorSeconds; }
const std::string& Decoder::openingError() const noexcept { return state->openingError; }
bool Decoder::ranOut() const noexcept { return state->ranOut; }

bool Decoder::nothingAfterError()
{
    auto& s = *state;
    if (s.packet == nullptr)
        return false;
    const AtWork atWork (s);
    for (;;)
    {
        const int code = av_read_frame (s.format, s.packet);
        if (code < 0)
            return code == AVERROR_EOF;
        const bool ours = s.packet->stream_index == s.streamIndex;
        av_packet_unref (s.packet);
        if (ours)
            return false;
    }
}
} // namespace tarn::input
