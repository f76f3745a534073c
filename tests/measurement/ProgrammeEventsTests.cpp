// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgrammeEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
constexpr double rate = 48000;

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n) : left (n, 0.0f), right (n, 0.0f) {}
};

// Feeds the programme in blocks of `block`; with `bounded`, each block comes with its true peak
// as a separate meter measured it (as the analyser passes the processor's).
ProgrammeEvents run (const Stereo& s, int block, ProgrammeEvents::Settings settings = {}, bool bounded = false)
{
    settings.sampleRate = rate;
    ProgrammeEvents events;
    events.prepare (settings);
    TruePeakMeter other;
    other.prepare (rate);
    const int n = (int) s.left.size();
    for (int start = 0; start < n; start += block)
    {
        const int count = std::min (block, n - start);
        float bound = std::numeric_limits<float>::infinity();
        if (bounded)
        {
            bound = std::max (other.processChannel (0, s.left.data() + start, count), other.processChannel (1, s.right.data() + start, count));
            for (int i = start; i < start + count; ++i)
                bound = std::max ({ bound, std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i]) });
        }
        events.process (s.left.data() + start, s.right.data() + start, count, bound);
    }
    events.finish();
    return events;
}

// A quiet sine (-20 dBFS) on both channels with full-scale samples written into it.
Stereo quietSine (size_t n)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = 0.1f * (float) std::sin (2.0 * M_PI * 997.0 * (double) i / rate);
    return s;
}
} // namespace

// Clips are runs at full scale; runs less than 10 ms (480 samples) apart are one event, whose
// channels are the union; the block length changes nothing.
TEST (ProgrammeEvents, ClipRunsMergeWithinTenMillisecondsWhateverTheBlockLength)
{
    auto s = quietSine (48000);
    for (int i = 1000; i < 1003; ++i) s.left[(size_t) i] = 1.0f;
    for (int i = 1400; i < 1402; ++i) s.right[(size_t) i] = -1.25f;     // 397 samples after: merged
    s.left[20000] = 1.0f;                                                 // far after: an event of its own
    s.left[20480] = 1.0f;                                                 // 479 samples of gap: merged
    s.right[30000] = 0.99999f;                                            // below full scale in floating point

    for (const int block : { 1, 7, 480, 512, 48000 })
    {
        SCOPED_TRACE (block);
        const auto events = run (s, block);
        ASSERT_EQ (events.clipCount(), 2);
        std::vector<ProgrammeEvents::Event> e;
        std::copy_if (events.events().begin(), events.events().end(), std::back_inserter (e),
                      [] (const auto& event) { return event.kind == ProgrammeEvents::Kind::clip; });
        ASSERT_EQ (e.size(), 2u);
        EXPECT_EQ (e[0].startSample, 1000);
        EXPECT_EQ (e[0].endSample, 1402);
        EXPECT_EQ (e[0].channels, 3);
        EXPECT_FLOAT_EQ (e[0].peak, 1.25f);
        EXPECT_EQ (e[1].startSample, 20000);
        EXPECT_EQ (e[1].endSample, 20481);
        EXPECT_EQ (e[1].channels, 1);
        EXPECT_EQ (events.overCount(), 3);   // every clip is also above the -1 dBTP ceiling
    }

    // At 16 bits the largest code is a clip: 32767 / 32768 reads just below 1.0.
    ProgrammeEvents::Settings sixteen;
    sixteen.clipLevel = ProgrammeEvents::clipLevelFor (16);
    EXPECT_FLOAT_EQ (sixteen.clipLevel, 32767.0f / 32768.0f);
    auto codes = quietSine (4800);
    codes.left[100] = 32767.0f / 32768.0f;
    codes.right[200] = -1.0f;
    const auto events = run (codes, 512, sixteen);
    ASSERT_EQ (events.clipCount(), 1);
    EXPECT_EQ (events.events()[0].startSample, 100);
    EXPECT_EQ (events.events()[0].endSample, 201);
}

// A quarter-rate sine sampled 45 degrees off its peaks: every sample at 0.707 (-3 dBFS), the
// waveform between them at full scale (0 dBTP). Only the true peak sees the over; it starts and
// ends with the burst (the interpolator's ringing spreads it by a few samples) and the highest
// true peak lies inside it.
TEST (ProgrammeEvents, OversAreFoundBetweenTheSamplesWithTheirPlaceAndPeak)
{
    Stereo s (48000);
    for (size_t i = 9600; i < 14400; ++i)
        s.left[i] = s.right[i] = (float) std::sin (M_PI / 2 * (double) i + M_PI / 4);

    for (const bool bounded : { false, true })
        for (const int block : { 64, 1000 })
        {
            SCOPED_TRACE (testing::Message() << "block " << block << (bounded ? " bounded" : ""));
            const auto events = run (s, block, {}, bounded);
            EXPECT_EQ (events.clipCount(), 0);
            ASSERT_EQ (events.overCount(), 1);
            const auto& over = events.events()[0];
            EXPECT_EQ (over.kind, ProgrammeEvents::Kind::over);
            EXPECT_NEAR ((double) over.startSample, 9600, 6);
            EXPECT_NEAR ((double) over.endSample, 14400, 6);
            EXPECT_EQ (over.channels, 3);
            EXPECT_NEAR (over.peak, 1.0f, 0.02f);
            EXPECT_GE (events.maxTruePeak().sample, 9600);
            EXPECT_LT (events.maxTruePeak().sample, 14400);
            EXPECT_FLOAT_EQ (events.maxTruePeak().value, over.peak);
        }
}

// The same programme measured with and without a bound from another meter gives the same
// events and maxima: the bound only skips blocks that cannot matter.
TEST (ProgrammeEvents, ABoundFromAnotherMeterChangesNothing)
{
    Stereo s (96000);
    unsigned seed = 1;
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
        // Bursts of 6.25 ms every 25 ms, rising through the ceiling and full scale.
        const float swell = (float) ((0.2 + 3.8 * (double) i / (double) s.left.size()) * ((i / 300) % 4 == 0 ? 1.0 : 0.05));
        s.left[i] = swell * 0.5f * noise;
        s.right[i] = swell * 0.4f * (float) std::sin (0.05 * (double) i);
    }
    const auto plain = run (s, 333), bounded = run (s, 333, {}, true);
    EXPECT_GT (plain.overCount(), 10);
    EXPECT_GT (plain.clipCount(), 0);
    EXPECT_EQ (plain.overCount(), bounded.overCount());
    EXPECT_EQ (plain.clipCount(), bounded.clipCount());
    EXPECT_EQ (plain.maxTruePeak().sample, bounded.maxTruePeak().sample);
    EXPECT_EQ (plain.maxTruePeak().value, bounded.maxTruePeak().value);
    ASSERT_EQ (plain.events().size(), bounded.events().size());
    for (size_t i = 0; i < plain.events().size(); ++i)
    {
        EXPECT_EQ (plain.events()[i].startSample, bounded.events()[i].startSample);
        EXPECT_EQ (plain.events()[i].endSample, bounded.events()[i].endSample);
    }
}

// Memory is capped: the first events are kept, the count stays exact.
TEST (ProgrammeEvents, KeepsTheFirstEventsAndCountsThemAll)
{
    auto s = quietSine (48000 * 4);
    for (size_t i = 0; i < s.left.size(); i += 1000)
        s.left[i] = 1.0f;
    ProgrammeEvents::Settings capped;
    capped.capacity = 10;
    const auto events = run (s, 512, capped);
    EXPECT_EQ (events.clipCount(), 192);
    EXPECT_EQ (events.overCount(), 192);
    ASSERT_EQ (events.events().size(), 10u);
    EXPECT_EQ (events.events().front().startSample, 0);
    EXPECT_EQ (events.events().back().startSample, 4000);   // clips and overs alike, in order: 5 of each
}
