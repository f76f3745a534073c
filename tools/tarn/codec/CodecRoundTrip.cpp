// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodecRoundTrip.h"

#include "TruePeakMeter.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>

namespace tarn::codec
{
const std::vector<Codec>& codecs()
{
    // Decoders in floating point, so the decoded waveform keeps what goes over full scale.
    static const std::vector<Codec> list {
        { "aac",    "AAC",        "aac",        "aac",      "libavcodec aac", 0 },
        { "opus",   "OPUS",       "libopus",    "opus",     "libopus",        48000 },
        { "vorbis", "OGG VORBIS", "libvorbis",  "vorbis",   "libvorbis",      0 },
        { "mp3",    "MP3",        "libmp3lame", "mp3float", "libmp3lame",     0 },
    };
    return list;
}

const Codec* find (const std::string& key)
{
    std::string lower (key);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    for (const auto& c : codecs())
        if (lower == c.key)
            return &c;
    return nullptr;
}

std::string knownKeys()
{
    std::string keys;
    for (const auto& c : codecs())
        keys += (keys.empty() ? "" : ", ") + std::string (c.key);
    return keys;
}

int Setting::rateFor (double sourceRate) const
{
    if (codec != nullptr && codec->onlySampleRate > 0)
        return codec->onlySampleRate;
    const int wanted = sampleRate > 0 ? sampleRate : (int) sourceRate;
    // An encoder with a list of rates (MP3: up to 48 kHz) runs at the highest listed rate not
    // above the one wanted, or the lowest listed when all are above it.
    const AVCodec* encoder = codec != nullptr ? avcodec_find_encoder_by_name (codec->encoder) : nullptr;
    if (encoder == nullptr || encoder->supported_samplerates == nullptr)
        return wanted;
    int below = 0, above = 0;
    for (const int* r = encoder->supported_samplerates; *r != 0; ++r)
    {
        if (*r == wanted)
            return wanted;
        if (*r < wanted)
            below = std::max (below, *r);
        else if (above == 0 || *r < above)
            above = *r;
    }
    return below > 0 ? below : above;
}

namespace
{
std::string errorText (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] {};
    av_strerror (code, text, sizeof (text));
    return text;
}

struct CodecContextDeleter { void operator() (AVCodecContext* c) const { avcodec_free_context (&c); } };
struct FrameDeleter { void operator() (AVFrame* f) const { av_frame_free (&f); } };
struct PacketDeleter { void operator() (AVPacket* p) const { av_packet_free (&p); } };
struct ResamplerDeleter { void operator() (SwrContext* s) const { swr_free (&s); } };
struct FifoDeleter { void operator() (AVAudioFifo* f) const { av_audio_fifo_free (f); } };
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// The encoder's floating-point input format: planar or interleaved, as it takes.
AVSampleFormat floatFormatOf (const AVCodec* encoder)
{
    for (auto* f = encoder->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT)
            return *f;
    return AV_SAMPLE_FMT_NONE;
}

// The encoders' statistics and the decoders' timestamp notes are not the report's business;
// errors still reach standard error.
void quietLibraryLog()
{
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_level (AV_LOG_ERROR); });
}

// The encoder opened with the same defaults as `ffmpeg -c:a ENCODER -b:a RATE`, on one thread.
CodecContext openEncoder (const Setting& s, int rate, std::string& error)
{
    quietLibraryLog();
    const AVCodec* encoder = avcodec_find_encoder_by_name (s.codec->encoder);
    const AVSampleFormat format = encoder != nullptr ? floatFormatOf (encoder) : AV_SAMPLE_FMT_NONE;
    if (format == AV_SAMPLE_FMT_NONE)
    {
        error = std::string ("FFmpeg has no encoder ") + s.codec->encoder + " taking floating point";
        return {};
    }
    CodecContext c (avcodec_alloc_context3 (encoder));
    c->sample_rate = rate;
    c->sample_fmt = format;
    c->bit_rate = (int64_t) s.bitrateKbps * 1000;
    c->time_base = { 1, rate };
    c->thread_count = 1;
    av_channel_layout_default (&c->ch_layout, 2);
    if (const int e = avcodec_open2 (c.get(), encoder, nullptr); e < 0)
    {
        error = std::string (s.codec->encoder) + " refuses " + std::to_string (s.bitrateKbps) + " kbit/s at " + std::to_string (rate)
                + " Hz: " + errorText (e);
        return {};
    }
    return c;
}

CodecContext openDecoder (const Setting& s, const AVCodecContext& encoder, std::string& error)
{
    const AVCodec* decoder = avcodec_find_decoder_by_name (s.codec->decoder);
    if (decoder == nullptr)
    {
        error = std::string ("FFmpeg has no decoder ") + s.codec->decoder;
        return {};
    }
    CodecContext c (avcodec_alloc_context3 (decoder));
    c->sample_rate = encoder.sample_rate;
    c->thread_count = 1;
    av_channel_layout_copy (&c->ch_layout, &encoder.ch_layout);
    if (encoder.extradata_size > 0)   // AAC's AudioSpecificConfig, Vorbis's and Opus's headers
    {
        c->extradata = (uint8_t*) av_mallocz ((size_t) encoder.extradata_size + AV_INPUT_BUFFER_PADDING_SIZE);
        std::copy (encoder.extradata, encoder.extradata + encoder.extradata_size, c->extradata);
        c->extradata_size = encoder.extradata_size;
    }
    if (const int e = avcodec_open2 (c.get(), decoder, nullptr); e < 0)
    {
        error = std::string (s.codec->decoder) + " decoder: " + errorText (e);
        return {};
    }
    return c;
}

// Libswresample between the source (planar float at its rate) and the encoder's format and rate.
// Where the rates differ, its own engine with a filter twice its default length.
std::unique_ptr<SwrContext, ResamplerDeleter> openResampler (double sourceRate, const AVCodecContext& encoder, std::string& error)
{
    AVChannelLayout stereo;
    av_channel_layout_default (&stereo, 2);
    SwrContext* swr = nullptr;
    int e = swr_alloc_set_opts2 (&swr, &stereo, encoder.sample_fmt, encoder.sample_rate, &stereo, AV_SAMPLE_FMT_FLTP, (int) sourceRate, 0, nullptr);
    std::unique_ptr<SwrContext, ResamplerDeleter> owned (swr);
    if (e >= 0)
    {
        av_opt_set_int (swr, "filter_size", 64, 0);
        av_opt_set_int (swr, "dither_method", SWR_DITHER_NONE, 0);
        e = swr_init (swr);
    }
    if (e < 0)
    {
        error = "resampler: " + errorText (e);
        return {};
    }
    return owned;
}

// The decoded audio, measured as it comes: aligned to the source (the encoder's delay dropped)
// and cut to the source's length at the codec's rate.
class DecodedMeter
{
public:
    DecodedMeter (int rate, std::int64_t frames, std::int64_t delay, const std::vector<double>& gainsDb, double stepSeconds)
        : sampleRate (rate), wanted (frames), toSkip (delay), stepFrames (stepSeconds * rate)
    {
        if (stepFrames > 0)
            oversPerStep.assign ((size_t) std::ceil ((double) frames / stepFrames), 0);
        truePeak.prepare (rate);
        for (double g : gainsDb)
            thresholds.push_back ((float) std::pow (10.0, -g / 20.0));
        oversAfterGain.assign (gainsDb.size(), 0);
    }

    // The encoder marked the samples to drop in its packets (LAME's delay), and the decoder drops them.
    void decoderDropsTheDelay()
    {
        if (measured == 0)
            toSkip = 0;
    }

    void add (const AVFrame& frame)
    {
        const bool planar = frame.format == AV_SAMPLE_FMT_FLTP;
        int first = (int) std::min<std::int64_t> (toSkip, frame.nb_samples);
        toSkip -= first;
        const int count = (int) std::min<std::int64_t> (frame.nb_samples - first, wanted - measured);
        if (count <= 0)
            return;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x;
            if (planar)
                x = reinterpret_cast<const float*> (frame.extended_data[ch]) + first;
            else
            {
                scratch.resize ((size_t) count);
                const auto* interleaved = reinterpret_cast<const float*> (frame.extended_data[0]);
                for (int i = 0; i < count; ++i)
                    scratch[(size_t) i] = interleaved[(size_t) (2 * (first + i) + ch)];
                x = scratch.data();
            }
            peakTrue = std::max (peakTrue, truePeak.processChannel (ch, x, count));
            for (int i = 0; i < count; ++i)
            {
                const float m = std::abs (x[i]);
                if (m > peakSample)
                {
                    peakSample = m;
                    peakAt = measured + i;
                }
                if (m > 1.0f)
                {
                    ++over;
                    if (! oversPerStep.empty())
                        ++oversPerStep[std::min (oversPerStep.size() - 1, (size_t) ((double) (measured + i) / stepFrames))];
                }
                for (size_t g = 0; g < thresholds.size(); ++g)
                    oversAfterGain[g] += m > thresholds[g];
            }
        }
        measured += count;
    }

    void fill (Measurement& m) const
    {
        const auto db = [] (float v) { return v > 0 ? 20.0 * std::log10 ((double) v) : -HUGE_VAL; };
        m.sampleRate = sampleRate;
        m.decodedFrames = measured;
        m.samplePeakDbfs = db (peakSample);
        m.truePeakDbtp = db (std::max (peakTrue, peakSample));
        m.samplesOver = over;
        m.samplesOverAfterGain = oversAfterGain;
        m.oversPerStep = oversPerStep;
        m.worstSampleSeconds = peakSample > 0 ? (double) peakAt / sampleRate : -1;
    }

private:
    int sampleRate;
    std::int64_t wanted, toSkip, measured = 0;
    TruePeakMeter truePeak;
    float peakTrue = 0, peakSample = 0;
    std::int64_t peakAt = 0, over = 0;
    std::vector<float> thresholds;
    std::vector<std::int64_t> oversAfterGain;
    double stepFrames;
    std::vector<std::uint32_t> oversPerStep;
    std::vector<float> scratch;
};
} // namespace

bool parse (const std::string& text, Setting& setting, std::string& error)
{
    const auto colon = text.find (':');
    const Codec* codec = find (text.substr (0, colon));
    if (codec == nullptr)
    {
        error = "unknown codec '" + text.substr (0, colon) + "'; the known ones: " + knownKeys() + " (as NAME:RATEk, e.g. aac:256k)";
        return false;
    }
    std::string rate = colon == std::string::npos ? "" : text.substr (colon + 1);
    if (! rate.empty() && (rate.back() == 'k' || rate.back() == 'K'))
        rate.pop_back();
    if (rate.empty() || rate.size() > 4 || ! std::all_of (rate.begin(), rate.end(), [] (unsigned char c) { return std::isdigit (c); })
        || std::stoi (rate) < 8)
    {
        error = "codec '" + text + "' needs a bit rate in kbit/s, as NAME:RATEk (e.g. " + codec->key + ":256k); the known codecs: " + knownKeys();
        return false;
    }
    setting = { codec, std::stoi (rate), 0 };
    return encoderTakes (setting, error);
}

bool encoderTakes (const Setting& s, std::string& error)
{
    std::string reason;
    if (openEncoder (s, s.rateFor (44100), reason) != nullptr)
        return true;
    error = reason + "; the known codecs: " + knownKeys();
    return false;
}

Measurement roundTrip (const Setting& s, double sourceRate, std::int64_t length, const Reader& read, const std::vector<double>& gainsDb,
                       const std::function<void (double)>& progress, double stepSeconds)
{
    Measurement m;
    const int rate = s.rateFor (sourceRate);
    m.sampleRate = rate;
    auto encoder = openEncoder (s, rate, m.error);
    auto decoder = encoder != nullptr ? openDecoder (s, *encoder, m.error) : nullptr;
    auto resampler = decoder != nullptr ? openResampler (sourceRate, *encoder, m.error) : nullptr;
    if (resampler == nullptr)
        return m;

    // Encoders that take any frame length get 1024 samples at a time.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo (av_audio_fifo_alloc (encoder->sample_fmt, 2, frameSize * 4));
    std::unique_ptr<AVFrame, FrameDeleter> in (av_frame_alloc()), decoded (av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet (av_packet_alloc());

    // The encoder's delay is dropped from the decoded audio, unless the decoder drops it: Opus's
    // decoder its pre-skip (then its delay says so), or any decoder the samples the encoder marks.
    const auto frames = (std::int64_t) std::ceil ((double) length * rate / sourceRate);
    DecodedMeter meter (rate, frames, std::max (0, encoder->initial_padding - decoder->delay), gainsDb, stepSeconds);

    const auto fail = [&m] (const char* stage, int e)
    {
        m.error = std::string (stage) + ": " + errorText (e);
        return false;
    };
    // Takes what a codec has ready until it wants more input or has ended, handing each on.
    const auto drain = [&fail] (const char* stage, auto receive, auto handOn)
    {
        for (;;)
        {
            const int e = receive();
            if (e == AVERROR (EAGAIN) || e == AVERROR_EOF)
                return true;
            if (e < 0)
                return fail (stage, e);
            if (! handOn())
                return false;
        }
    };
    const auto drainDecoder = [&]
    {
        return drain ("decoder", [&] { return avcodec_receive_frame (decoder.get(), decoded.get()); }, [&]
        {
            meter.add (*decoded);
            av_frame_unref (decoded.get());
            return true;
        });
    };
    const auto drainEncoder = [&]
    {
        return drain ("encoder", [&] { return avcodec_receive_packet (encoder.get(), packet.get()); }, [&]
        {
            if (av_packet_get_side_data (packet.get(), AV_PKT_DATA_SKIP_SAMPLES, nullptr) != nullptr)
                meter.decoderDropsTheDelay();
            const int d = avcodec_send_packet (decoder.get(), packet.get());
            av_packet_unref (packet.get());
            return d < 0 ? fail ("decoder", d) : drainDecoder();
        });
    };
    std::int64_t sent = 0;
    // Sends whole frames from the FIFO (and with `all`, the short last one too).
    const auto encodeQueued = [&] (bool all)
    {
        while (av_audio_fifo_size (fifo.get()) >= (all ? 1 : frameSize))
        {
            in->nb_samples = std::min (frameSize, av_audio_fifo_size (fifo.get()));
            in->format = encoder->sample_fmt;
            in->sample_rate = rate;
            av_channel_layout_copy (&in->ch_layout, &encoder->ch_layout);
            if (const int e = av_frame_get_buffer (in.get(), 0); e < 0)
                return fail ("encoder", e);
            av_audio_fifo_read (fifo.get(), (void**) in->data, in->nb_samples);
            in->pts = sent;
            sent += in->nb_samples;
            const int e = avcodec_send_frame (encoder.get(), in.get());
            av_frame_unref (in.get());
            if (e < 0)
                return fail ("encoder", e);
            if (! drainEncoder())
                return false;
        }
        return true;
    };

    constexpr int blockSize = 4096;
    std::array<std::vector<float>, 2> source { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    const int outCapacity = swr_get_out_samples (resampler.get(), blockSize) + 64;
    std::vector<uint8_t> converted ((size_t) outCapacity * 2 * sizeof (float));
    uint8_t* outPlanes[2] = { converted.data(), converted.data() + (size_t) outCapacity * sizeof (float) };   // planar: one each; interleaved: the first

    const auto convert = [&] (const uint8_t** inPlanes, int count)
    {
        const int produced = swr_convert (resampler.get(), outPlanes, outCapacity, inPlanes, count);
        if (produced < 0)
            return fail ("resampler", produced);
        if (produced > 0 && av_audio_fifo_write (fifo.get(), (void**) outPlanes, produced) < produced)
            return fail ("resampler", AVERROR (ENOMEM));
        return true;
    };

    bool ok = true;
    for (std::int64_t start = 0; ok && start < length; start += blockSize)
    {
        const int count = (int) std::min<std::int64_t> (blockSize, length - start);
        if (! read (source[0].data(), source[1].data(), start, count))
        {
            m.error = "the source could not be read";
            return m;
        }
        const uint8_t* inPlanes[2] = { (const uint8_t*) source[0].data(), (const uint8_t*) source[1].data() };
        ok = convert (inPlanes, count) && encodeQueued (false);
        if (progress)
            progress ((double) (start + count) / (double) length);
    }
    // The resampler's tail, the last short frame, then the encoder's and the decoder's.
    ok = ok && convert (nullptr, 0) && encodeQueued (true);
    if (ok)
    {
        const int e = avcodec_send_frame (encoder.get(), nullptr);
        ok = e < 0 ? fail ("encoder", e) : drainEncoder();
    }
    if (ok)
    {
        const int e = avcodec_send_packet (decoder.get(), nullptr);
        ok = e < 0 ? fail ("decoder", e) : drainDecoder();
    }
    if (! ok)
        return m;

    meter.fill (m);
    m.ok = true;
    return m;
}
} // namespace tarn::codec
