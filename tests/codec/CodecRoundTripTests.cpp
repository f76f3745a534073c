// SPDX-License-Identifier: GPL-3.0-or-later
// The codec round trip against the ffmpeg command line (encode, then ebur128's true peak on the
// decode), on a loud limited master and on the same master with 3 dB of headroom.
#include "CodecRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using tarn::codec::Measurement;
using tarn::codec::Setting;

constexpr double rate = 44100;   // the masters' rate, but for the one at 48 kHz

// A dense master: 24 partials with a beat and a falling sweep, driven 10 dB into a look-ahead
// limiter whose ceiling is `ceilingDb` (sample peak), as a loud limited master is.
struct Master
{
    std::vector<float> left, right;
    double sampleRate = rate;
};

Master loudMaster (double seconds, double ceilingDb, double sampleRate = rate)
{
    const auto n = (size_t) (seconds * sampleRate);
    Master m { std::vector<float> (n), std::vector<float> (n), sampleRate };
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / sampleRate;
        double l = 0, r = 0;
        for (int k = 1; k <= 24; ++k)
        {
            const double f = 55.0 * k * (1.0 + 0.013 * k) + 2000.0 * std::exp (-std::fmod (t, 2.0));
            l += std::sin (2 * M_PI * f * t + k) / std::sqrt ((double) k);
            r += std::sin (2 * M_PI * f * 1.003 * t + 2 * k) / std::sqrt ((double) k);
        }
        const double beat = 1.0 + 0.5 * std::pow (std::sin (M_PI * std::fmod (t, 0.5) / 0.5), 8.0);   // a swell twice a second
        m.left[i] = (float) (0.8 * l * beat);
        m.right[i] = (float) (0.8 * r * beat);
    }

    // The gain each sample needs, its minimum over +/- w samples, then that averaged over +/- w:
    // every average of minima that cover a sample is at most the gain that sample needs.
    const double ceiling = std::pow (10.0, ceilingDb / 20.0);
    constexpr size_t w = 48;
    std::vector<double> need (n), lowest (n);
    for (size_t i = 0; i < n; ++i)
        need[i] = std::min (1.0, ceiling / std::max ({ 1e-9, (double) std::abs (m.left[i]), (double) std::abs (m.right[i]) }));
    for (size_t i = 0; i < n; ++i)
        lowest[i] = *std::min_element (need.begin() + (long) (i > w ? i - w : 0), need.begin() + (long) std::min (n, i + w + 1));
    for (size_t i = 0; i < n; ++i)
    {
        const size_t a = i > w ? i - w : 0, b = std::min (n, i + w + 1);
        double sum = 0;
        for (size_t k = a; k < b; ++k)
            sum += lowest[k];
        const auto g = (float) (sum / (double) (b - a));
        m.left[i] *= g;
        m.right[i] *= g;
    }
    return m;
}

tarn::codec::Reader readerOf (const Master& m)
{
    return [&m] (float* l, float* r, std::int64_t start, int count)
    {
        std::copy_n (m.left.begin() + start, count, l);
        std::copy_n (m.right.begin() + start, count, r);
        return true;
    };
}

Setting setting (const char* text)
{
    Setting s;
    std::string error;
    EXPECT_TRUE (tarn::codec::parse (text, s, error)) << error;
    return s;
}

Measurement run (const Master& m, const char* codec, std::vector<double> gains = {})
{
    return tarn::codec::roundTrip (setting (codec), m.sampleRate, (std::int64_t) m.left.size(), readerOf (m), gains);
}

// A 32-bit float WAV for the command line.
void writeWav (const std::string& path, const Master& m)
{
    std::ofstream out (path, std::ios::binary);
    const auto u32 = [&out] (uint32_t v) { out.write ((const char*) &v, 4); };
    const auto u16 = [&out] (uint16_t v) { out.write ((const char*) &v, 2); };
    const auto bytes = (uint32_t) (m.left.size() * 8);
    out << "RIFF";
    u32 (36 + bytes);
    out << "WAVEfmt ";
    u32 (16); u16 (3); u16 (2); u32 ((uint32_t) m.sampleRate); u32 ((uint32_t) m.sampleRate * 8); u16 (8); u16 (32);
    out << "data";
    u32 (bytes);
    for (size_t i = 0; i < m.left.size(); ++i)
    {
        out.write ((const char*) &m.left[i], 4);
        out.write ((const char*) &m.right[i], 4);
    }
}

std::string runCommand (const std::string& command)
{
    std::string text;
    if (FILE* p = popen (command.c_str(), "r"))
    {
        char buffer[4096];
        while (size_t n = fread (buffer, 1, sizeof (buffer), p))
            text.append (buffer, n);
        pclose (p);
    }
    return text;
}

// The ffmpeg command line's true peak of the decoded encode (dBFS, from ebur128's summary).
double ffmpegTruePeak (const std::string& wav, const char* encoder, const char* bitrate, const char* extension)
{
    const std::string encoded = wav + extension;
    runCommand ("ffmpeg -nostdin -v error -y -i " + wav + " -c:a " + encoder + " -b:a " + bitrate + " " + encoded + " 2>&1");
    const auto log = runCommand ("ffmpeg -nostdin -hide_banner -nostats -i " + encoded + " -af ebur128=peak=true -f null - 2>&1");
    std::remove (encoded.c_str());
    std::smatch match;
    const std::regex peak (R"(True peak:\s*\n\s*Peak:\s*(-?[0-9.]+) dBFS)");
    EXPECT_TRUE (std::regex_search (log, match, peak)) << log;
    return match.empty() ? NAN : std::stod (match[1]);
}

struct CodecOnMasters : ::testing::Test
{
    static void SetUpTestSuite()
    {
        loud = new Master (loudMaster (12.0, -0.1));
        headroom = new Master (loudMaster (12.0, -3.0));
        at48k = new Master (loudMaster (8.0, -1.0, 48000));
    }
    static void TearDownTestSuite()
    {
        delete loud;
        delete headroom;
        delete at48k;
    }
    static Master* loud;
    static Master* headroom;
    static Master* at48k;   // a -1 dBFS master at 48 kHz: Opus runs at its rate, the others too
};
Master* CodecOnMasters::loud = nullptr;
Master* CodecOnMasters::headroom = nullptr;
Master* CodecOnMasters::at48k = nullptr;

struct Case
{
    const char* setting;
    const char* encoder;
    const char* bitrate;
    const char* extension;
    bool clipsLoudMaster;   // MP3 320k rises above 0 dBTP between the samples, not on them
};
const Case cases[] {
    { "aac:256k", "aac", "256k", ".m4a", true },
    { "vorbis:320k", "libvorbis", "320k", ".ogg", true },
    { "opus:160k", "libopus", "160k", ".opus", true },
    { "mp3:320k", "libmp3lame", "320k", ".mp3", false },
};

TEST_F (CodecOnMasters, DecodedTruePeakAgreesWithTheFfmpegCommandLine)
{
    for (const Master* master : { loud, at48k })
    {
        const std::string wav = ::testing::TempDir() + "tarn-codec-" + std::to_string (getpid()) + ".wav";
        writeWav (wav, *master);
        for (const auto& c : cases)
        {
            const auto m = run (*master, c.setting);
            ASSERT_TRUE (m.ok) << c.setting << ": " << m.error;
            EXPECT_NEAR (m.truePeakDbtp, ffmpegTruePeak (wav, c.encoder, c.bitrate, c.extension), 0.5) << c.setting << " at " << master->sampleRate;
            // The whole programme comes back, at the codec's rate.
            EXPECT_EQ (m.decodedFrames, (std::int64_t) std::ceil ((double) master->left.size() * m.sampleRate / master->sampleRate)) << c.setting;
        }
        std::remove (wav.c_str());
    }
}

TEST_F (CodecOnMasters, ALoudLimitedMasterClipsAfterEveryCodecAndOneWithHeadroomDoesNot)
{
    for (const auto& c : cases)
    {
        const auto clipped = run (*loud, c.setting, { 0.0, -6.0 });
        ASSERT_TRUE (clipped.ok) << clipped.error;
        EXPECT_GT (clipped.truePeakDbtp, 0.0) << c.setting;
        EXPECT_EQ (clipped.samplesOver > 0, c.clipsLoudMaster) << c.setting;
        ASSERT_EQ (clipped.samplesOverAfterGain.size(), 2u);
        EXPECT_EQ (clipped.samplesOverAfterGain[0], clipped.samplesOver) << c.setting;   // a gain of 0 dB changes nothing
        EXPECT_EQ (clipped.samplesOverAfterGain[1], 0) << c.setting;   // turned down 6 dB, nothing is over
        EXPECT_GE (clipped.truePeakDbtp, clipped.samplePeakDbfs);

        const auto clean = run (*headroom, c.setting, { 4.0 });
        ASSERT_TRUE (clean.ok) << clean.error;
        EXPECT_LT (clean.truePeakDbtp, 0.0) << c.setting;
        EXPECT_EQ (clean.samplesOver, 0) << c.setting;
        EXPECT_GT (clean.samplesOverAfterGain[0], 0) << c.setting;   // turned up 4 dB, past its headroom, it clips
    }
}

// A single loud click in a quiet programme comes back where it was: the encoder's delay is
// removed, and at Opus's 48 kHz the time is still the source's.
TEST (CodecRoundTrip, TheDecodedAudioIsAlignedToTheSource)
{
    Master m { std::vector<float> ((size_t) (3 * rate), 0.0f), std::vector<float> ((size_t) (3 * rate), 0.0f) };
    const auto click = (size_t) (1.5 * rate);
    for (size_t i = 0; i < 1000; ++i)   // a 1 kHz burst whose highest cycle is at its middle
    {
        const double t = ((double) i - 500.0) / rate;
        m.left[click - 500 + i] = m.right[click - 500 + i] = (float) (0.9 * std::exp (-t * t / (2 * 0.002 * 0.002)) * std::cos (2 * M_PI * 1000 * t));
    }
    for (const auto& c : cases)
    {
        const auto r = run (m, c.setting);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_NEAR (r.worstSampleSeconds, 1.5, 0.002) << c.setting;
    }
}

TEST (CodecRoundTrip, UnknownCodecsAndRefusedRatesAreRefusedNamingTheKnownOnes)
{
    for (const char* bad : { "flac:256k", "aac", "aac:k", "mp3:x", "vorbis:2000k" })
    {
        Setting s;
        std::string error;
        EXPECT_FALSE (tarn::codec::parse (bad, s, error)) << bad;
        EXPECT_NE (error.find ("aac"), std::string::npos) << error;
    }
    const auto s = setting ("OPUS:160");
    EXPECT_EQ (s.bitrateKbps, 160);
    EXPECT_EQ (s.rateFor (44100), 48000);
    EXPECT_EQ (setting ("mp3:320k").rateFor (96000), 48000);   // LAME's highest
    EXPECT_EQ (setting ("mp3:320k").rateFor (44100), 44100);
    EXPECT_EQ (setting ("aac:256k").rateFor (96000), 96000);
}

TEST (CodecRoundTrip, AFailedReadFailsTheCodecWithItsReason)
{
    const auto r = tarn::codec::roundTrip (setting ("aac:256k"), rate, 100000, [] (float*, float*, std::int64_t start, int) { return start < 50000; });
    EXPECT_FALSE (r.ok);
    EXPECT_FALSE (r.error.empty());
}
} // namespace
