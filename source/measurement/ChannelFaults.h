// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

// The channel and format faults a QC desk rejects a stereo file for, measured over the whole
// programme block by block: identical channels, a dead channel, an inverted polarity, a DC
// offset, long quiet at the head or tail, and an integer file whose low bits are never used.
// Clips are ProgrammeEvents'. Nothing is allocated after prepare; memory does not grow.
class ChannelFaults
{
public:
    // The thresholds, each the one a peer uses (the analyser's documentation gives the sources).
    static constexpr float quietLevel = 0.001f;          // -60 dBFS: below it is quiet (silence detection's noise level)
    static constexpr double longestEdgeQuietSeconds = 2.0; // quiet at the head or tail longer than this is a fault
    static constexpr float dcLevel = 0.01f;              // -40 dBFS: a mean beyond it is a DC offset (our choice: no peer publishes one)
    static constexpr double antiPhaseCorrelation = -0.98480775301220802; // cos 170 degrees
    static constexpr double antiPhaseSeconds = 2.0;      // sustained this long, one channel's polarity is inverted
    static constexpr double correlationWindowSeconds = 0.1;

    enum class Kind { dualMono, deadChannel, polarity, dcOffset, leadingSilence, trailingSilence, paddedBitDepth };

    struct Fault
    {
        Kind kind;
        std::int64_t startSample = 0;
        int channel = -1;    // the channel it concerns (0 left, 1 right), -1 both
        double value = 0;    // DC: the mean (linear); silence: its length in samples; bit depth: the bits used
    };

    // What was measured, fault or not.
    struct Findings
    {
        std::int64_t samples = 0;
        float peak[2] {};                    // linear
        double mean[2] {};                   // linear: the DC offset
        std::int64_t leadingQuiet = 0, trailingQuiet = 0;   // samples below quietLevel at the head and the tail
        bool identical = true;               // the channels never differ by more than the last bit
        std::int64_t antiPhaseStart = -1, antiPhaseLength = 0;   // the longest sustained anti-phase stretch, samples
        int bitsUsed = 0;                    // of an integer format of more than 16 bits: the bits that ever vary; 0 otherwise
    };

    // `channels`: 1 for a mono programme fed as dual mono (no channel fault applies to it).
    // `integerBits`: the file's integer bit depth, 0 for floating point or unknown.
    void prepare (double sampleRate, int channels, int integerBits);
    void process (const float* left, const float* right, int numSamples) noexcept;

    Findings findings() const noexcept;
    std::vector<Fault> faults() const;   // in order of kind

    int integerBits() const noexcept { return bits; }

private:
    void closeWindow (std::int64_t end) noexcept;   // `end`: the sample after the window

    double rate = 48000;
    int numChannels = 2, bits = 0;
    std::int64_t position = 0;
    float peaks[2] {};
    double sums[2] {};
    bool heard = false;
    std::int64_t leadingQuiet = 0, lastLoudEnd = 0;
    float largestDifference = 0, sameTolerance = 0;
    std::uint32_t codeBits = 0;
    float codeScale = 0;

    // Correlation over 100 ms windows; a run of anti-phase windows.
    int windowLength = 4800, windowFilled = 0;
    double windowLR = 0, windowLL = 0, windowRR = 0;
    std::int64_t runStart = -1, runLength = 0, longestStart = -1, longestLength = 0;
};
