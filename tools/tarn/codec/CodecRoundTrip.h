// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a listener hears after a lossy codec: a stereo programme resampled to the codec's rate,
// encoded with one of FFmpeg's encoders at a bit rate, decoded back in floating point (nothing
// clipped) and measured as it comes out, block by block: nothing is held whole, so memory does
// not grow with the programme's length. Plain C++ on FFmpeg's libraries (no JUCE).
namespace tarn::codec
{
struct Codec
{
    const char* key;        // the command line's name: "aac"
    const char* name;       // the report's: "AAC"
    const char* encoder;    // FFmpeg's encoder: "aac", "libopus", "libvorbis", "libmp3lame"
    const char* decoder;    // FFmpeg's floating-point decoder
    const char* encoderText;   // the report's: "libavcodec aac"
    int onlySampleRate;     // the one rate the codec runs at (Opus: 48 kHz), or 0
};

const std::vector<Codec>& codecs();
const Codec* find (const std::string& key);   // case-insensitive, nullptr when unknown
std::string knownKeys();                      // "aac, opus, vorbis, mp3"

// A codec at a bit rate and the rate it runs at (0: the source's, or the codec's only one).
struct Setting
{
    const Codec* codec = nullptr;
    int bitrateKbps = 0;
    int sampleRate = 0;

    bool operator== (const Setting& o) const { return codec == o.codec && bitrateKbps == o.bitrateKbps && sampleRate == o.sampleRate; }
    // The rate the codec runs at for a source at sourceRate: the setting's, else the source's,
    // moved to one the encoder takes (Opus: 48 kHz; MP3: at most 48 kHz).
    int rateFor (double sourceRate) const;
};

// "aac:256k" (the k may be left out): a known codec at a bit rate its encoder takes. Otherwise
// false and why, listing what is known.
bool parse (const std::string& text, Setting& setting, std::string& error);

// Whether the encoder opens at this bit rate (at the codec's usual rate); otherwise its reason.
bool encoderTakes (const Setting& setting, std::string& error);

// Fills left and right with `count` samples of the programme from `start`; false when it fails.
using Reader = std::function<bool (float* left, float* right, std::int64_t start, int count)>;

struct Measurement
{
    bool ok = false;
    std::string error;                // why the round trip failed (the encoder's or decoder's reason)
    int sampleRate = 0;               // the rate the codec ran at
    std::int64_t decodedFrames = 0;   // measured, aligned to the source and cut to its length
    double truePeakDbtp = -HUGE_VAL;  // Tarn's 4x-oversampled true peak (never below the sample peak)
    double samplePeakDbfs = -HUGE_VAL;
    std::int64_t samplesOver = 0;     // decoded samples (either channel) beyond full scale
    double worstSampleSeconds = -1;   // when the largest decoded sample came, in the source's time
    std::vector<std::int64_t> samplesOverAfterGain;   // one per gain asked for, in its order
    // With a step asked for: the samples over full scale in each step of the source's time (a
    // picture's marks); four bytes a step, ten steps a second at 0.1 s.
    std::vector<std::uint32_t> oversPerStep;
};

// Runs the round trip over a programme of `length` samples at `sourceRate`, counting the samples
// over full scale as decoded and after each of `gainsDb`, and with `stepSeconds` in each step.
// `progress` gets the fraction read.
Measurement roundTrip (const Setting& setting, double sourceRate, std::int64_t length, const Reader& read,
                       const std::vector<double>& gainsDb = {}, const std::function<void (double)>& progress = {},
                       double stepSeconds = 0);
} // namespace tarn::codec
