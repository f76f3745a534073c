// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000;
using Kind = ChannelFaults::Kind;

struct Stereo
{
    std::vector<float> left, right;
};

// Ten seconds of a healthy stereo mix around -12 dBFS: a bass and a melody shared with different
// weights, and noise of its own in each channel.
Stereo healthyMix (double seconds = 10)
{
    const auto n = (size_t) (seconds * rate);
    Stereo s { std::vector<float> (n), std::vector<float> (n) };
    unsigned seed = 7;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / 16777216.0f - 0.5f;
    };
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const float bass = 0.2f * (float) std::sin (2 * M_PI * 55 * t);
        const float melody = 0.1f * (float) std::sin (2 * M_PI * (440 + 40 * std::sin (t)) * t);
        s.left[i] = bass + 0.7f * melody + 0.05f * noise();
        s.right[i] = bass + 0.3f * melody + 0.05f * noise();
    }
    return s;
}

ChannelFaults measure (const Stereo& s, int integerBits = 0, int channels = 2)
{
    ChannelFaults faults;
    faults.prepare (rate, channels, integerBits);
    const int n = (int) s.left.size();
    for (int start = 0; start < n; start += 1000)   // blocks that do not divide the 100 ms windows
        faults.process (s.left.data() + start, s.right.data() + start, std::min (1000, n - start));
    return faults;
}

float quantised (float x, int bits) { return std::round (x * (float) (1 << (bits - 1))) / (float) (1 << (bits - 1)); }
} // namespace

// Each fault on a mix that is otherwise healthy, and the healthy mix with none. The faults are
// each found alone: no fault drags another in.
TEST (ChannelFaults, EachFaultIsFoundAloneAndTheHealthyMixHasNone)
{
    struct Case
    {
        const char* name;
        std::function<void (Stereo&)> spoil;
        std::vector<Kind> expected;
        int integerBits = 0;
    };
    const std::vector<Case> cases {
        { "healthy", [] (Stereo&) {}, {} },
        { "healthy at 24 bits", [] (Stereo& s) { for (auto* c : { &s.left, &s.right }) for (auto& x : *c) x = quantised (x, 24); }, {}, 24 },
        { "NaN and infinity taken as silence", [] (Stereo& s) { s.left[1000] = NAN; s.right[2000] = INFINITY; s.left[3000] = -INFINITY; }, {} },
        { "identical", [] (Stereo& s) { s.right = s.left; }, { Kind::dualMono } },
        { "identical within the last bit", [] (Stereo& s) { for (size_t i = 0; i < s.left.size(); ++i) { s.left[i] = quantised (s.left[i], 24); s.right[i] = s.left[i] + (i % 2 ? 1.0f / 8388608 : 0.0f); } }, { Kind::dualMono } },
        { "dead right channel", [] (Stereo& s) { for (auto& x : s.right) x *= 0.0005f; }, { Kind::deadChannel } },
        { "right inverted", [] (Stereo& s) { for (size_t i = 0; i < s.left.size(); ++i) s.right[i] = -s.left[i] * 0.9f; }, { Kind::polarity } },
        { "inverted for 2.5 s", [] (Stereo& s) { for (size_t i = 96000; i < 216000; ++i) s.right[i] = -s.left[i]; }, { Kind::polarity } },
        { "inverted for 1.5 s only", [] (Stereo& s) { for (size_t i = 96000; i < 168000; ++i) s.right[i] = -s.left[i]; }, {} },
        { "DC on the left", [] (Stereo& s) { for (auto& x : s.left) x += 0.02f; }, { Kind::dcOffset } },
        { "DC below the limit", [] (Stereo& s) { for (auto& x : s.left) x += 0.005f; }, {} },
        { "3 s of silence at the head", [] (Stereo& s) { std::fill_n (s.left.begin(), 144000, 0.0f); std::fill_n (s.right.begin(), 144000, 0.0f); }, { Kind::leadingSilence } },
        { "1.5 s of silence at the head", [] (Stereo& s) { std::fill_n (s.left.begin(), 72000, 0.0f); std::fill_n (s.right.begin(), 72000, 0.0f); }, {} },
        { "3 s at -70 dBFS at the tail", [] (Stereo& s) { for (size_t i = s.left.size() - 144000; i < s.left.size(); ++i) { s.left[i] *= 0.001f; s.right[i] *= 0.001f; } }, { Kind::trailingSilence } },
        { "16 bits in 24", [] (Stereo& s) { for (auto* c : { &s.left, &s.right }) for (auto& x : *c) x = quantised (x, 16); }, { Kind::paddedBitDepth }, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = healthyMix();
        c.spoil (s);
        std::vector<Kind> found;
        for (const auto& f : measure (s, c.integerBits).faults())
            found.push_back (f.kind);
        EXPECT_EQ (found, c.expected);
    }
}

// Where and how much: the values the report gives.
TEST (ChannelFaults, GivesTheFaultsPlaceAndSize)
{
    auto s = healthyMix();
    std::fill_n (s.left.begin(), 120000, 0.0f);
    std::fill_n (s.right.begin(), 120000, 0.0f);
    for (size_t i = 240000; i < 384000; ++i)
        s.right[i] = -s.left[i];
    for (auto* c : { &s.left, &s.right })
        for (auto& x : *c)
            x = quantised (x, 16);
    const auto faults = measure (s, 24);
    const auto f = faults.findings();
    EXPECT_EQ (f.leadingQuiet, 120000);
    EXPECT_LT (f.trailingQuiet, 48);
    EXPECT_EQ (f.bitsUsed, 16);
    EXPECT_NEAR ((double) f.antiPhaseStart, 240000, 4800);
    EXPECT_NEAR ((double) f.antiPhaseLength, 144000, 9600);
    const auto list = faults.faults();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].kind, Kind::polarity);
    EXPECT_EQ (list[1].kind, Kind::leadingSilence);
    EXPECT_EQ (list[1].value, 120000);
    EXPECT_EQ (list[2].kind, Kind::paddedBitDepth);
    EXPECT_EQ (list[2].value, 16);
}

// A mono file is read as dual mono: no channel fault applies to it.
TEST (ChannelFaults, AMonoProgrammeHasNoChannelFaults)
{
    auto s = healthyMix (3);
    s.right = s.left;
    EXPECT_TRUE (measure (s, 0, 1).faults().empty());
}
