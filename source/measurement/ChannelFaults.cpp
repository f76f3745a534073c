// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelFaults.h"

#include "AnalysisMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void ChannelFaults::prepare (double sampleRate, int channels, int integerBits)
{
    rate = sampleRate;
    numChannels = channels;
    bits = integerBits;
    position = 0;
    peaks[0] = peaks[1] = 0;
    sums[0] = sums[1] = 0;
    heard = false;
    leadingQuiet = lastLoudEnd = 0;
    largestDifference = 0;
    // One step of the format (of a 24-bit one for floating point): "the same" allows for it.
    sameTolerance = (float) std::ldexp (1.0, -((integerBits > 0 ? integerBits : 24) - 1));
    codeBits = 0;
    codeScale = integerBits > 16 ? (float) std::ldexp (1.0, integerBits - 1) : 0.0f;
    windowLength = std::max (1, (int) std::lround (correlationWindowSeconds * sampleRate));
    windowFilled = 0;
    windowLR = windowLL = windowRR = 0;
    runStart = longestStart = -1;
    runLength = longestLength = 0;
}

void ChannelFaults::process (const float* left, const float* right, int numSamples) noexcept
{
    using namespace tarn::dsp;
    if (numSamples <= 0)
        return;

    // The sums and peaks, four lanes at a time, in pieces that end on the correlation windows.
    // A piece is summed as it is; only if its sums come out non-finite (an infinity or NaN in
    // the audio) is it summed again with such samples taken as silence.
    Float4 peakL {}, peakR {};
    for (int done = 0; done < numSamples;)
    {
        const int piece = std::min (numSamples - done, windowLength - windowFilled);
        Float4 sumL {}, sumR {}, ll {}, rr {}, lr {}, difference {}, pieceL {}, pieceR {};
        Int4 codes {};
        const Float4 scale = Float4 {} + codeScale;
        const auto sumPiece = [&] (bool sanitise)
        {
            sumL = sumR = ll = rr = lr = difference = pieceL = pieceR = Float4 {};
            codes = Int4 {};
            const auto add = [&] (Float4 l, Float4 r)
            {
                if (sanitise)
                {
                    l = finiteOrZero (l);
                    r = finiteOrZero (r);
                }
                sumL += l;
                sumR += r;
                ll += l * l;
                rr += r * r;
                lr += l * r;
                pieceL = largerLanes (pieceL, magnitude (l));
                pieceR = largerLanes (pieceR, magnitude (r));
                difference = largerLanes (difference, magnitude (l - r));
                if (codeScale > 0)
                {
                    // Integer codes: exact for 24 bits; the largest positive code of 32 bits
                    // rounds up to 2^31 in floating point and is held just below it.
                    const auto code = [] (Float4 v) { return __builtin_convertvector (v < 2147483520.0f ? v : Float4 {} + 2147483520.0f, Int4); };
                    codes |= code (l * scale) | code (r * scale);
                }
            };
            int i = done;
            for (; i + 4 <= done + piece; i += 4)
            {
                Float4 l, r;
                std::memcpy (&l, left + i, sizeof (l));
                std::memcpy (&r, right + i, sizeof (r));
                add (l, r);
            }
            for (; i < done + piece; ++i)
                add (Float4 { left[i], 0, 0, 0 }, Float4 { right[i], 0, 0, 0 });
        };
        sumPiece (false);
        const Float4 check = (sumL + sumR) + (ll + rr) + (pieceL + pieceR);
        if (! std::isfinite (check[0] + check[1] + check[2] + check[3]))
            sumPiece (true);
        peakL = largerLanes (peakL, pieceL);
        peakR = largerLanes (peakR, pieceR);

        for (int lane = 0; lane < 4; ++lane)
        {
            sums[0] += sumL[lane];
            sums[1] += sumR[lane];
            windowLL += ll[lane];
            windowRR += rr[lane];
            windowLR += lr[lane];
            codeBits |= (std::uint32_t) codes[lane];
        }
        largestDifference = std::max (largestDifference, largestLane (difference));

        done += piece;
        windowFilled += piece;
        if (windowFilled == windowLength)
            closeWindow (position + done);
    }

    // Where the block rises above the quiet level: the head's quiet ends at its first such sample,
    // the tail's starts after its last.
    const float blockPeak[] = { largestLane (peakL), largestLane (peakR) };
    if (std::max (blockPeak[0], blockPeak[1]) >= quietLevel)
    {
        const auto loud = [&] (int i) { return std::abs (finiteOrZero (left[i])) >= quietLevel || std::abs (finiteOrZero (right[i])) >= quietLevel; };
        if (! heard)
        {
            int first = 0;
            while (! loud (first))
                ++first;
            leadingQuiet = position + first;
            heard = true;
        }
        int last = numSamples - 1;
        while (! loud (last))
            --last;
        lastLoudEnd = position + last + 1;
    }
    for (int c = 0; c < 2; ++c)
        peaks[c] = std::max (peaks[c], blockPeak[c]);
    position += numSamples;
}

void ChannelFaults::closeWindow (std::int64_t end) noexcept
{
    // A window counts only where both channels play (mean square above the quiet level's).
    const double quietEnergy = (double) quietLevel * quietLevel * windowLength;
    const bool antiPhase = windowLL >= quietEnergy && windowRR >= quietEnergy
                           && windowLR / std::sqrt (windowLL * windowRR) < antiPhaseCorrelation;
    if (antiPhase)
    {
        if (runStart < 0)
            runStart = end - windowLength;
        runLength += windowLength;
        if (runLength > longestLength)
        {
            longestLength = runLength;
            longestStart = runStart;
        }
    }
    else
    {
        runStart = -1;
        runLength = 0;
    }
    windowFilled = 0;
    windowLR = windowLL = windowRR = 0;
}

ChannelFaults::Findings ChannelFaults::findings() const noexcept
{
    Findings f;
    f.samples = position;
    for (int c = 0; c < 2; ++c)
    {
        f.peak[c] = peaks[c];
        f.mean[c] = position > 0 ? sums[c] / (double) position : 0.0;
    }
    f.leadingQuiet = heard ? leadingQuiet : position;
    f.trailingQuiet = heard ? position - lastLoudEnd : position;
    f.identical = largestDifference <= sameTolerance;
    f.antiPhaseStart = longestStart;
    f.antiPhaseLength = longestLength;
    f.bitsUsed = codeBits != 0 ? bits - __builtin_ctz (codeBits) : 0;
    return f;
}

std::vector<ChannelFaults::Fault> ChannelFaults::faults() const
{
    const auto f = findings();
    std::vector<Fault> out;
    const bool stereo = numChannels >= 2;
    const bool plays = std::max (f.peak[0], f.peak[1]) >= quietLevel;

    if (stereo && plays && f.identical)
        out.push_back ({ Kind::dualMono, 0, -1, 0 });
    for (int c = 0; stereo && c < 2; ++c)
        if (f.peak[c] < quietLevel && f.peak[1 - c] >= quietLevel)
            out.push_back ({ Kind::deadChannel, 0, c, (double) f.peak[c] });
    if (stereo && (double) f.antiPhaseLength >= antiPhaseSeconds * rate)
        out.push_back ({ Kind::polarity, f.antiPhaseStart, -1, (double) f.antiPhaseLength });
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
        if (std::abs (f.mean[c]) > dcLevel)
            out.push_back ({ Kind::dcOffset, 0, stereo ? c : -1, f.mean[c] });

    const double longestQuiet = longestEdgeQuietSeconds * rate;
    if ((double) f.leadingQuiet > longestQuiet)
        out.push_back ({ Kind::leadingSilence, 0, -1, (double) f.leadingQuiet });
    if (plays && (double) f.trailingQuiet > longestQuiet)
        out.push_back ({ Kind::trailingSilence, f.samples - f.trailingQuiet, -1, (double) f.trailingQuiet });
    if (f.bitsUsed > 0 && f.bitsUsed < bits)
        out.push_back ({ Kind::paddedBitDepth, 0, -1, (double) f.bitsUsed });
    return out;
}
