// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TruePeakMeter.h"

#include <cstdint>
#include <limits>
#include <vector>

// Where a programme goes over: every clip (a run of samples at or above the clip level: full
// scale, or the largest code of an integer format) and every true-peak over (4x-oversampled
// estimate above a ceiling), with the moment of the highest true peak. Runs less than 10 ms apart
// are one event. Fed channels 0 and 1 block by block; any block length.
//
// Memory does not grow with the programme: the first `capacity` events are kept, and the counts
// are exact however many there are. Nothing is allocated after prepare.
class ProgrammeEvents
{
public:
    enum class Kind { clip, over };

    struct Event
    {
        Kind kind = Kind::clip;
        std::int64_t startSample = 0, endSample = 0;   // the first sample and the one after the last
        int channels = 0;                                // bit 0 channel 0 (left), bit 1 channel 1 (right)
        float peak = 0;                                  // linear: the largest sample (clip) or estimate (over)
    };

    // The highest true peak (linear, the sample peak as its floor) and the sample it lies at.
    struct Moment
    {
        std::int64_t sample = -1;   // -1 for digital silence
        float value = 0;
    };

    struct Settings
    {
        double sampleRate = 48000;
        float clipLevel = 1.0f;       // linear magnitude from which a sample is a clip
        float overLevel = 0.891251f;  // linear true peak above which an estimate is an over (-1 dBTP)
        std::size_t capacity = 10000; // events kept
    };

    static constexpr double mergeSeconds = 0.010;   // runs closer than this are one event

    // The clip level of a format: 1.0 in floating point, the largest positive code of an integer
    // format of `integerBits` (0 for floating point).
    static float clipLevelFor (int integerBits) noexcept;

    void prepare (const Settings& settings);

    // `truePeakAtMost`: when another meter has measured the block's true peak already, a bound
    // at or above it and at or above its sample peak (linear); a block that can hold no clip, no
    // over and no new maximum is then not looked at again here. Infinity (the default) measures
    // every block here.
    void process (const float* left, const float* right, int numSamples,
                  float truePeakAtMost = std::numeric_limits<float>::infinity()) noexcept;

    // Closes the open runs after the last block and takes in the interpolator's last estimates.
    void finish() noexcept;

    const std::vector<Event>& events() const noexcept { return kept; }   // by start, the first `capacity`
    std::int64_t clipCount() const noexcept { return counts[0]; }
    std::int64_t overCount() const noexcept { return counts[1]; }
    Moment maxTruePeak() const noexcept { return highest; }
    const Settings& settings() const noexcept { return setup; }

private:
    // A run of one kind being gathered, and its closing into the list.
    struct Run
    {
        bool open = false;
        Event event;
        std::int64_t lastSample = 0;
    };

    void mark (Kind kind, std::int64_t sample, int channel, float value) noexcept;
    void close (Run& run) noexcept;
    void scanSamples (const float* const* channels, int numSamples) noexcept;
    // The interpolator primed with the inputs before the block.
    TruePeakMeter& primedInterpolator() noexcept;
    void scanTruePeaks (const float* const* channels, int numSamples, bool findOvers) noexcept;
    void keepTail (const float* const* channels, int numSamples) noexcept;

    Settings setup;
    std::int64_t mergeSamples = 0;
    TruePeakMeter truePeak;
    static constexpr int tailLength = TruePeakMeter::numTaps - 1;
    float tail[2][tailLength] {};   // the last inputs of each channel, the oldest first
    Run runs[2];
    std::int64_t counts[2] {};
    std::vector<Event> kept;
    std::int64_t position = 0;   // samples taken in
    Moment highest;
    bool finished = false;
};
