// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandardLoudnessMeter.h"

#include "AllocationCounter.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <memory>
#include <numeric>
#include <optional>
#include <string>

using namespace testing_signals;

// libebur128 is the oracle: the meter must give its figures within 0.01 LU (integrated, maximum
// momentary and short-term) and 0.1 LU (loudness range) on the EBU cases and on programmes.
namespace
{
struct Stereo
{
    double rate = 48000;
    std::vector<float> left, right;

    void append (double seconds, const Generator& l, const Generator& r)
    {
        const auto start = (std::int64_t) left.size();
        const auto n = (std::int64_t) std::llround (seconds * rate);
        for (std::int64_t i = 0; i < n; ++i)
        {
            left.push_back (l (0, start + i));
            right.push_back (r (1, start + i));
        }
    }
};

// A 1 kHz tone at each segment's peak level on both channels, as the EBU cases are; nullopt is silence.
struct Segment { double seconds; std::optional<double> levelDb; };

Stereo tones (const std::vector<Segment>& segments, double rate = 48000)
{
    Stereo s;
    s.rate = rate;
    for (const auto& segment : segments)
    {
        const auto tone = segment.levelDb ? sine (1000, rate, dbToGain (*segment.levelDb)) : silence();
        s.append (segment.seconds, tone, tone);
    }
    return s;
}

std::vector<Segment> repeated (const std::vector<Segment>& pattern, int times)
{
    std::vector<Segment> all;
    for (int i = 0; i < times; ++i)
        all.insert (all.end(), pattern.begin(), pattern.end());
    return all;
}

// Something like music: noise through a gentle low-pass with a slow swell over 24 dB, a bass line
// on one side, a pause, and a loud stretch; left and right differ.
Stereo programme (double rate)
{
    Stereo s;
    s.rate = rate;
    auto noise = std::make_shared<std::mt19937> (7);
    auto state = std::make_shared<std::array<double, 2>>();
    const auto swelling = [=] (double depthDb, double hz, double channelShift)
    {
        return [=] (int channel, std::int64_t i)
        {
            const double white = std::uniform_real_distribution<double> (-1.0, 1.0) (*noise);
            auto& y = (*state)[(size_t) channel];
            y += 0.2 * (white - y);
            const double t = (double) i / rate;
            const double db = -18.0 - depthDb * 0.5 * (1.0 + std::sin (2.0 * pi * hz * t + channelShift));
            return (float) (y * std::pow (10.0, db / 20.0) + 0.1 * std::sin (2.0 * pi * 55.0 * t) * (channel == 0));
        };
    };
    s.append (12.0, swelling (24.0, 0.13, 0.0), swelling (24.0, 0.13, 1.0));
    s.append (3.5, silence(), silence());
    s.append (6.0, swelling (6.0, 0.7, 0.0), swelling (6.0, 0.7, 2.0));
    s.append (2.0, sine (440, rate, 0.9), sine (660, rate, 0.7));
    return s;
}

struct Figures
{
    double integrated, range, maxMomentary, maxShortTerm;
};

// The loudness range by EBU Tech 3342 from short-term values in LUFS: those above -70 LUFS and
// above their energy mean less 20 LU, sorted; the 95th percentile less the 10th.
double loudnessRange (const std::vector<double>& shortTerm)
{
    const auto energy = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };
    std::vector<double> values;
    for (double v : shortTerm)
        if (v >= -70.0)
            values.push_back (energy (v));
    if (values.empty())
        return 0;
    const double gate = 0.01 * std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
    std::vector<double> gated;
    std::copy_if (values.begin(), values.end(), std::back_inserter (gated), [gate] (double v) { return v >= gate; });
    std::sort (gated.begin(), gated.end());
    const auto at = [&] (double fraction) { return 10.0 * std::log10 (gated[(size_t) ((double) (gated.size() - 1) * fraction + 0.5)]); };
    return at (0.95) - at (0.10);
}

// The library's own figures: the momentary and short-term loudness every 10 ms as the means of
// the last 40 and 300 of its 10 ms energies (the library's own momentary and short-term calls
// give the same, at a cost that made this test slow). Its loudness range takes one short-term value a second, where Tech 3342 asks for at
// least ten: the range here is taken from the library's short-term loudness every 100 ms.
Figures oracle (const Stereo& s)
{
    auto* state = ebur128_init (2, (unsigned long) s.rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    const size_t tenMs = (size_t) s.rate / 100, hundredMs = ((size_t) s.rate + 5) / 10;
    std::vector<float> interleaved;
    std::vector<double> shortTerm, recent (300, 0.0);
    size_t newest = 0;
    Figures f { 0, 0, -HUGE_VAL, -HUGE_VAL };
    for (size_t start = 0; start < s.left.size();)
    {
        // Up to the next 10 ms or 100 ms mark, whichever comes first.
        const size_t end = std::min ({ s.left.size(), (start / tenMs + 1) * tenMs, (start / hundredMs + 1) * hundredMs });
        interleaved.clear();
        for (size_t i = start; i < end; ++i)
            interleaved.insert (interleaved.end(), { s.left[i], s.right[i] });
        ebur128_add_frames_float (state, interleaved.data(), end - start);
        start = end;
        if (end % tenMs == 0)
        {
            double last;
            ebur128_loudness_window (state, 10, &last);
            recent[newest++ % recent.size()] = std::pow (10.0, (last + 0.691) / 10.0);
            const auto lufsOfLast = [&] (size_t count)
            {
                double sum = 0;
                for (size_t k = 1; k <= count; ++k)
                    sum += recent[(newest - k + recent.size()) % recent.size()];
                return sum > 0 ? -0.691 + 10.0 * std::log10 (sum / (double) count) : -HUGE_VAL;
            };
            f.maxMomentary = std::max (f.maxMomentary, lufsOfLast (40));
            f.maxShortTerm = std::max (f.maxShortTerm, lufsOfLast (300));
        }
        if (end % hundredMs == 0 && end >= 30 * hundredMs)
        {
            double st;
            ebur128_loudness_shortterm (state, &st);
            shortTerm.push_back (st);
        }
    }
    ebur128_loudness_global (state, &f.integrated);
    f.range = loudnessRange (shortTerm);
    ebur128_destroy (&state);
    return f;
}

StandardLoudnessMeter::Figures measure (const Stereo& s, int blockSize = 512)
{
    StandardLoudnessMeter meter;
    meter.prepare (s.rate);
    for (size_t start = 0; start < s.left.size(); start += (size_t) blockSize)
        meter.process (s.left.data() + start, s.right.data() + start, (int) std::min ((size_t) blockSize, s.left.size() - start));
    return meter.figures();
}

void expectOracleFigures (const Stereo& s, const std::string& name, const std::vector<int>& blockSizes = { 512 })
{
    const auto expected = oracle (s);
    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE (name + ", " + std::to_string (s.rate) + " Hz, blocks of " + std::to_string (blockSize));
        const auto f = measure (s, blockSize);
        EXPECT_NEAR (f.integratedLufs, expected.integrated, 0.01);
        EXPECT_NEAR (f.maxMomentaryLufs, expected.maxMomentary, 0.01);
        EXPECT_NEAR (f.maxShortTermLufs, expected.maxShortTerm, 0.01);
        EXPECT_NEAR (f.loudnessRangeLu, expected.range, 0.1);
    }
}

Stereo fromMono (const std::vector<float>& x, double rate)
{
    Stereo s;
    s.rate = rate;
    s.left = s.right = x;
    return s;
}

const std::optional<double> silent;
} // namespace

TEST (StandardLoudnessMeter, KWeightingAt48kHzIsThePublishedFilter)
{
    const auto shelf = StandardLoudnessMeter::designShelf (48000);
    const auto highPass = StandardLoudnessMeter::designHighPass (48000);
    const double published[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585,
                                 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    const double designed[] = { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2,
                                highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2 };
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (designed[i], published[i], 1e-8) << "coefficient " << i;

    // At another rate the response keeps its shape: +4 dB far above the shelf, and the high-pass
    // about 3 dB down near its corner (checked through the meter: a tone's loudness).
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto steady = [rate] (double hz) { return measure (fromMono (taperedSine (rate, hz, 0.1, 0), rate)).maxMomentaryLufs; };
        EXPECT_NEAR (steady (10000) - steady (1000), 3.3, 0.4) << rate;
    }
}

TEST (StandardLoudnessMeter, EbuCasesMatchTheOracle)
{
    // EBU Tech 3341 cases that a stereo file can hold (1 to 5, 9, 10, 12, 13, the true-peak
    // signals 15 to 23) and Tech 3342 cases 1 to 4, each followed by silence as a file-based
    // measurement wants; the standard's expected values as well as the oracle's.
    struct Case { std::string name; std::vector<Segment> signal; double integrated, range; };
    std::vector<Segment> case10, case13;
    for (int i = 0; i < 20; ++i)
    {
        case10.insert (case10.end(), { { i * 0.15, silent }, { 3.0, -23.0 }, { 1.0, silent } });
        case13.insert (case13.end(), { { i * 0.02, silent }, { 0.4, -23.0 }, { 1.0, silent } });
    }
    const Case cases[] = {
        { "3341/1", { { 20, -23.0 } }, -23.0, NAN },
        { "3341/2", { { 20, -33.0 } }, -33.0, NAN },
        { "3341/3", { { 10, -36.0 }, { 60, -23.0 }, { 10, -36.0 } }, -23.0, NAN },
        { "3341/4", { { 10, -72.0 }, { 10, -36.0 }, { 60, -23.0 }, { 10, -36.0 }, { 10, -72.0 } }, -23.0, NAN },
        { "3341/5", { { 20, -26.0 }, { 20.1, -20.0 }, { 20, -26.0 } }, -23.0, NAN },
        { "3341/9", repeated ({ { 1.34, -20.0 }, { 1.66, -30.0 } }, 5), NAN, NAN },
        { "3341/10", case10, NAN, NAN },
        { "3341/12", repeated ({ { 0.18, -20.0 }, { 0.22, -30.0 } }, 25), NAN, NAN },
        { "3341/13", case13, NAN, NAN },
        { "3342/1", { { 20, -20.0 }, { 20, -30.0 }, { 2, silent } }, NAN, 10 },
        { "3342/2", { { 20, -20.0 }, { 20, -15.0 }, { 2, silent } }, NAN, 5 },
        { "3342/3", { { 20, -40.0 }, { 20, -20.0 }, { 2, silent } }, NAN, 20 },
        { "3342/4", { { 20, -50.0 }, { 20, -35.0 }, { 20, -20.0 }, { 20, -35.0 }, { 20, -50.0 }, { 2, silent } }, NAN, 15 },
    };
    for (const auto& c : cases)
    {
        const auto s = tones (c.signal);
        expectOracleFigures (s, c.name);
        const auto f = measure (s);
        if (! std::isnan (c.integrated))
        {
            EXPECT_NEAR (f.integratedLufs, c.integrated, 0.1) << c.name;
        }
        if (! std::isnan (c.range))
        {
            EXPECT_NEAR (f.loudnessRangeLu, c.range, 1.0) << c.name;
        }
    }
    // Cases 9 and 12: every 3 s and every 400 ms window holds -23 LUFS.
    EXPECT_NEAR (measure (tones (repeated ({ { 1.34, -20.0 }, { 1.66, -30.0 } }, 5))).maxShortTermLufs, -23.0, 0.1);
    EXPECT_NEAR (measure (tones (repeated ({ { 0.18, -20.0 }, { 0.22, -30.0 } }, 25))).maxMomentaryLufs, -23.0, 0.1);

    for (const auto& c : truePeakCases())
        expectOracleFigures (fromMono (c.signal, 48000), std::string ("3341/") + c.name);
}

TEST (StandardLoudnessMeter, ProgrammesMatchTheOracleAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        expectOracleFigures (programme (rate), "programme", { 1, 64, 512, 8192 });

    // A rate that is no whole number of 10 ms sub-blocks per 100 ms segment.
    expectOracleFigures (programme (22050), "programme", { 100 });
}

TEST (StandardLoudnessMeter, AlbumLoudnessGatesAllProgrammesAsOne)
{
    const auto quiet = tones ({ { 15, -33.0 } }), loud = programme (48000);
    StandardLoudnessMeter meters[2];
    ebur128_state* states[2];
    const Stereo* parts[] = { &quiet, &loud };
    for (int i = 0; i < 2; ++i)
    {
        meters[i].prepare (48000);
        meters[i].process (parts[i]->left.data(), parts[i]->right.data(), (int) parts[i]->left.size());
        states[i] = ebur128_init (2, 48000, EBUR128_MODE_I);
        std::vector<float> interleaved;
        for (size_t k = 0; k < parts[i]->left.size(); ++k)
            interleaved.insert (interleaved.end(), { parts[i]->left[k], parts[i]->right[k] });
        ebur128_add_frames_float (states[i], interleaved.data(), parts[i]->left.size());
    }
    double expected = 0;
    ebur128_loudness_global_multiple (states, 2, &expected);
    EXPECT_NEAR (StandardLoudnessMeter::integratedOf ({ &meters[0], &meters[1] }), expected, 0.01);
    EXPECT_EQ (StandardLoudnessMeter::integratedOf ({}), -HUGE_VAL);
    for (auto*& state : states)
        ebur128_destroy (&state);
}

TEST (StandardLoudnessMeter, SilenceNonFiniteSamplesAndResetAllocateNothing)
{
    auto s = programme (48000);
    s.left[1000] = NAN;
    s.right[2000] = INFINITY;
    const auto clean = [&]
    {
        auto copy = s;
        copy.left[1000] = copy.right[2000] = 0.0f;
        return measure (copy, 333);
    }();

    StandardLoudnessMeter meter;
    meter.prepare (48000);
    for (int pass = 0; pass < 2; ++pass)   // the second pass after a reset must read the same
    {
        {
            ScopedAllocationCount allocations;
            meter.reset();
            for (size_t start = 0; start < s.left.size(); start += 333)
                meter.process (s.left.data() + start, s.right.data() + start, (int) std::min<size_t> (333, s.left.size() - start));
            EXPECT_EQ (allocations.count(), 0u);
        }
        const auto f = meter.figures();
        EXPECT_EQ (f.integratedLufs, clean.integratedLufs);
        EXPECT_EQ (f.loudnessRangeLu, clean.loudnessRangeLu);
        EXPECT_EQ (f.maxSamplePeakDbfs, clean.maxSamplePeakDbfs);
    }

    // Digital silence: no gated block, no range, no peak.
    const auto quiet = measure (tones ({ { 5, silent } }));
    EXPECT_EQ (quiet.integratedLufs, -HUGE_VAL);
    EXPECT_EQ (quiet.loudnessRangeLu, 0.0);
    EXPECT_EQ (quiet.maxSamplePeakDbfs, -HUGE_VAL);
}
