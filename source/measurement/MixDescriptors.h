// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AnalysisCoefficients.h"
#include "AnalysisMath.h"

// Side air, silk, centre weight, forward mid and the low-width risk level, from the mid/side
// signals of channels 0 and 1 and the energy in fixed bands. Each is a per-block target from band
// levels in dB, smoothed over seconds.
class MixDescriptors
{
public:
    // Sums of squares over a short run of samples (see BlockSums::add), in the filters' lanes.
    struct RunSums
    {
        tarn::dsp::Float8 bands {};   // BlockSums::bands14, then BlockSums::upper
        tarn::dsp::Float4 lowEnd {}, highs {};
        float mid = 0;
    };

    // Sums of squares of one block (double, from single-precision squares), in the filters' lanes.
    struct BlockSums
    {
        // The per-sample loop sums a few samples in single precision and adds each run here: the
        // run's rounding stays near 1e-6 of its sum, while the block's total keeps double
        // precision however long the block.
        void add (const RunSums& run) noexcept
        {
            bands14 += __builtin_convertvector (tarn::dsp::lowHalf (run.bands), tarn::dsp::Double4);
            upper += __builtin_convertvector (tarn::dsp::highHalf (run.bands), tarn::dsp::Double4);
            lowEnd += __builtin_convertvector (run.lowEnd, tarn::dsp::Double4);
            highs += __builtin_convertvector (run.highs, tarn::dsp::Double4);
            mid += run.mid;
        }

        // Member by member: as one assignment it compiles to a string store, whose start-up
        // costs more than these five stores.
        void clear() noexcept
        {
            bands14 = upper = lowEnd = highs = tarn::dsp::Double4 {};
            mid = 0;
        }

        tarn::dsp::Double4 bands14 {};   // bands 400-700, 900-1200, 1500-3000, 3500-5000 Hz
        tarn::dsp::Double4 upper {};     // band 7000-10000 Hz, sub 30-120 Hz, -, -
        tarn::dsp::Double4 lowEnd {};    // -, -, low side, low mid
        tarn::dsp::Double4 highs {};     // side and mid above 12 kHz, side and mid above 10 kHz
        double mid = 0;

        double band (int k) const noexcept { return k < 4 ? bands14[k] : upper[0]; }
        double sub() const noexcept { return upper[1]; }
        double lowSide() const noexcept { return lowEnd[2]; }
        double lowMid() const noexcept { return lowEnd[3]; }
        double sideHf12() const noexcept { return highs[0]; }
        double midHf12() const noexcept { return highs[1]; }
        double sideHf10() const noexcept { return highs[2]; }
        double midHf10() const noexcept { return highs[3]; }
    };

    // Coefficients of the per-sample filters, one per lane.
    struct FilterCoefficients
    {
        tarn::dsp::Float8 bandLows, bandHighs;
        tarn::dsp::Float4 lowStages, highStages;

        explicit FilterCoefficients (const AnalysisCoefficients& c) noexcept;
    };

    // The 27 one-pole filters, run per sample in lanes of four and eight; held by value in the
    // stereo loop. Every low-pass is y += a (x - y); every high-pass stage is x minus such a
    // low-pass of x. Lanes keep to one signal path from stage to stage, so no value has to cross
    // lanes.
    struct Filters
    {
        // Low-passes of the mid, each band the difference of a pair: 400-700, 900-1200,
        // 1500-3000, 3500-5000 and 7000-10000 Hz, and the sub 30-120 Hz. Lanes 6 and 7 are spare.
        tarn::dsp::Float8 bandLows {};    // at 400, 900, 1500, 3500, 7000 and 30 Hz
        tarn::dsp::Float8 bandHighs {};   // at 700, 1200, 3000, 5000, 10000 and 120 Hz
        tarn::dsp::Float4 stage1 {};      // 12 kHz high-pass of side and mid, 120 Hz low-pass of side and mid
        tarn::dsp::Float4 stage2 {};      // the next stage of each of those four paths
        tarn::dsp::Float4 stage3 {};      // 12 kHz side and mid, third stage; 10 kHz side and mid, first
        tarn::dsp::Float4 stage4 {};      // 12 kHz side and mid, fourth stage; 10 kHz side and mid, second

        template <typename Vector>
        static void lowPass (Vector& state, Vector x, Vector a) noexcept { state += a * (x - state); }

        void process (float m, float s, const FilterCoefficients& c, BlockSums& sums) noexcept
        {
            RunSums run;
            process (tarn::dsp::Float4 { s, m, s, m }, c, run);
            sums.add (run);
        }

        // sideMid: {side, mid, side, mid}.
        void process (tarn::dsp::Float4 sideMid, const FilterCoefficients& c, RunSums& sums) noexcept
        {
            processLater (processFirst (sideMid, c, sums), c, sums);
        }

        // A sample goes through in two halves: the band low-passes and stages 1 and 2 first,
        // stages 3 and 4 on what the first half returns. The stereo loop runs the second half one
        // sample behind the first, so the two halves of neighbouring samples overlap rather than
        // waiting on each other; each filter still sees its inputs in order, so nothing changes.
        // (Lanes are picked by fixed shuffles: one short instruction, where a select by mask is
        // three on some processors.)
        tarn::dsp::Float4 processFirst (tarn::dsp::Float4 sideMid, const FilterCoefficients& c, RunSums& sums) noexcept
        {
            using tarn::dsp::Float4;
            const float m = sideMid[1];
            const tarn::dsp::Float8 mid = { m, m, m, m, m, m, m, m };

            lowPass (bandLows, mid, c.bandLows);
            lowPass (bandHighs, mid, c.bandHighs);

            // Stages 1 and 2: the first two 12 kHz high-pass stages in lanes 0 and 1, the two
            // 120 Hz low-pass stages of side and mid in lanes 2 and 3.
            lowPass (stage1, sideMid, c.lowStages);
            const Float4 out1 = __builtin_shufflevector (sideMid - stage1, stage1, 0, 1, 6, 7);
            lowPass (stage2, out1, c.lowStages);
            const Float4 out2 = __builtin_shufflevector (out1 - stage2, stage2, 0, 1, 6, 7);

            const tarn::dsp::Float8 bands = bandHighs - bandLows;
            sums.bands += bands * bands;
            sums.lowEnd += out2 * out2;
            sums.mid += m * m;

            // Stages 3 and 4 take the 12 kHz paths on in lanes 0 and 1; the 10 kHz side and mid
            // high-passes start afresh in lanes 2 and 3.
            return __builtin_shufflevector (out2, sideMid, 0, 1, 6, 7);
        }

        void processLater (tarn::dsp::Float4 in3, const FilterCoefficients& c, RunSums& sums) noexcept
        {
            using tarn::dsp::Float4;
            lowPass (stage3, in3, c.highStages);
            const Float4 out3 = in3 - stage3;
            lowPass (stage4, out3, c.highStages);
            const Float4 out4 = out3 - stage4;
            sums.highs += out4 * out4;
        }
    };

    // Band levels of one block in dB (floor -120).
    struct Levels
    {
        float sideHf10 = -120, midHf10 = -120, sideHf12 = -120, midHf12 = -120, hf12 = -120;
        float sub = -120, lowMid = -120, lowSide = -120, mid = -120;
        float b1 = -120, b2 = -120, b3 = -120, b4 = -120, b5 = -120;

        static Levels fromSums (const BlockSums& sums, int numSamples, const AnalysisCoefficients& c);
    };

    // Unsmoothed per-block targets.
    struct Targets
    {
        float sideAir = 0, centreWeight = 0, forwardMid = 0, silk = 0, lowWidth = 0;

        static Targets fromLevels (const Levels& levels);
    };

    // A published index: 0.3 * fast + 0.7 * slow of two smoothers of its target.
    struct TwoSpeed
    {
        TwoSpeed (float fastTauSeconds, float slowTauSeconds) noexcept
            : fast (fastTauSeconds, fastTauSeconds), slow (slowTauSeconds, slowTauSeconds) {}

        void update (float target, float dt) noexcept
        {
            fast.update (target, dt);
            slow.update (target, dt);
        }
        float value() const noexcept { return 0.3f * fast + 0.7f * slow; }

        tarn::dsp::Smoothed fast, slow;
    };

    void reset() noexcept;

    Filters filters;       // carried from block to block
    BlockSums sums;        // this block's sums, cleared by endBlock

    // Closes the block: levels, targets, smoothing and the low-width level.
    void endBlock (int numSamples, float dt, const AnalysisCoefficients& c);

    const Levels& levels() const noexcept { return blockLevels; }
    const Targets& targets() const noexcept { return blockTargets; }

    TwoSpeed sideAir { 1.25f, 3.5f }, centreWeight { 1.5f, 4.0f }, forwardMid { 1.5f, 4.0f }, silk { 1.5f, 4.0f };
    tarn::dsp::Smoothed lowWidthScore { 4.5f, 1.5f };
    int lowWidthLevel = 0;    // 0 LOW, 1 MED, 2 HIGH

private:
    Levels blockLevels;
    Targets blockTargets;
};
