// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgrammeEvents.h"

#include "AnalysisMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The interpolator's estimates for an input sample lie between 6 and 5 samples before it: an
// estimate is placed 5 samples back, at the later of the two.
constexpr int interpolatorDelay = TruePeakMeter::numTaps / 2 - 1;
} // namespace

float ProgrammeEvents::clipLevelFor (int integerBits) noexcept
{
    return integerBits > 0 ? (float) (1.0 - std::ldexp (1.0, -(integerBits - 1))) : 1.0f;
}

void ProgrammeEvents::prepare (const Settings& settings)
{
    setup = settings;
    mergeSamples = std::max<std::int64_t> (1, (std::int64_t) std::llround (mergeSeconds * settings.sampleRate));
    truePeak.prepare (settings.sampleRate);
    for (auto& run : runs)
        run = {};
    counts[0] = counts[1] = 0;
    kept.clear();
    kept.reserve (settings.capacity);
    position = 0;
    highest = {};
    finished = false;
}

void ProgrammeEvents::process (const float* left, const float* right, int numSamples, float truePeakAtMost) noexcept
{
    if (numSamples <= 0)
        return;

    const float* channels[] = { left, right };
    // The bound covers the sample peak too (a true peak is never below it), so a block under it
    // holds no clip either; without one, both are measured here.
    float bound = truePeakAtMost;
    if (! (bound < std::numeric_limits<float>::infinity()))
    {
        auto& interpolator = primedInterpolator();
        bound = std::max (tarn::dsp::largestMagnitude (left, numSamples), tarn::dsp::largestMagnitude (right, numSamples));
        for (int c = 0; c < 2; ++c)
            bound = std::max (bound, interpolator.processChannel (c, channels[c], numSamples));
    }
    if (bound >= setup.clipLevel)
        scanSamples (channels, numSamples);
    // Most blocks hold no clip, no over and no new maximum, and cost only the copy of their tail.
    if (bound > setup.overLevel || bound > highest.value)
        scanTruePeaks (channels, numSamples, bound > setup.overLevel);

    keepTail (channels, numSamples);
    position += numSamples;
}

void ProgrammeEvents::finish() noexcept
{
    if (finished)
        return;
    finished = true;

    // The last inputs' estimates come out of the interpolator only as later inputs push them
    // through: silence after the end does.
    const float silence[interpolatorDelay] {};
    const float* channels[] = { silence, silence };
    scanTruePeaks (channels, interpolatorDelay, true);

    for (auto& run : runs)
        if (run.open)
            close (run);
    std::sort (kept.begin(), kept.end(), [] (const Event& a, const Event& b)
               { return a.startSample != b.startSample ? a.startSample < b.startSample : a.kind < b.kind; });
}

TruePeakMeter& ProgrammeEvents::primedInterpolator() noexcept
{
    truePeak.reset();
    for (int c = 0; c < 2; ++c)
        truePeak.processChannel (c, tail[c], tailLength);
    return truePeak;
}

void ProgrammeEvents::keepTail (const float* const* channels, int numSamples) noexcept
{
    const int fresh = std::min (numSamples, tailLength);
    for (int c = 0; c < 2; ++c)
    {
        std::memmove (tail[c], tail[c] + fresh, sizeof (float) * (size_t) (tailLength - fresh));
        std::memcpy (tail[c] + tailLength - fresh, channels[c] + numSamples - fresh, sizeof (float) * (size_t) fresh);
    }
}

void ProgrammeEvents::scanSamples (const float* const* channels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float v = std::abs (tarn::dsp::finiteOrZero (channels[c][i]));
            if (v >= setup.clipLevel)
                mark (Kind::clip, position + i, c, v);
        }
}

void ProgrammeEvents::scanTruePeaks (const float* const* channels, int numSamples, bool findOvers) noexcept
{
    auto& interpolator = primedInterpolator();
    const auto consider = [&] (std::int64_t sample, int channel, float value)
    {
        if (sample < 0 || sample >= position + (finished ? 0 : numSamples))
            return;
        if (value > highest.value)
            highest = { sample, value };
        if (findOvers && value > setup.overLevel)
            mark (Kind::over, sample, channel, value);
    };

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
        {
            consider (position + i - interpolatorDelay, c, interpolator.processChannel (c, channels[c] + i, 1));
            consider (position + i, c, std::abs (tarn::dsp::finiteOrZero (channels[c][i])));
        }
}

void ProgrammeEvents::mark (Kind kind, std::int64_t sample, int channel, float value) noexcept
{
    auto& run = runs[(int) kind];
    if (run.open && sample <= run.lastSample + mergeSamples && sample + mergeSamples >= run.event.startSample)
    {
        run.event.startSample = std::min (run.event.startSample, sample);
        run.lastSample = std::max (run.lastSample, sample);
        run.event.channels |= 1 << channel;
        run.event.peak = std::max (run.event.peak, value);
        return;
    }
    if (run.open)
        close (run);
    run.open = true;
    run.event = { kind, sample, sample + 1, 1 << channel, value };
    run.lastSample = sample;
}

void ProgrammeEvents::close (Run& run) noexcept
{
    run.open = false;
    run.event.endSample = run.lastSample + 1;
    ++counts[(int) run.event.kind];
    if (kept.size() < setup.capacity)
        kept.push_back (run.event);
}
