// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Analyser.h"

// How the analyser words events and faults, the same in the report, the JSON, the markers and
// the picture.
namespace tarn::analyser::words
{
// m:ss.mmm (h:mm:ss.mmm from an hour), to the millisecond.
juce::String clockTime (double seconds);

// "L", "R" or "L+R" from a channel mask (bit 0 left, bit 1 right).
juce::String channels (int mask);

// "clip L+R 0.3 dB over" (a floating-point sample above full scale) or "clip L at full scale";
// "TP over R -0.4 dBTP" for a true-peak over, with its peak.
juce::String eventName (const ProgrammeEvents::Event& event);

// "TP max +1.5 dBTP", "M max -6.2 LUFS", "S max -8.0 LUFS".
juce::String truePeakMaxName (float linear);
juce::String momentaryMaxName (double lufs);
juce::String shortTermMaxName (double lufs);

// A fault's kind as the JSON names it, and what the report says of it.
struct FaultText
{
    juce::String kind, detail;
    juce::int64 startSample = 0;
};

// Every fault of a result in the order the report lists them: clipping first, then the channel
// and format faults.
std::vector<FaultText> faults (const Result& result);

// "16 of 24 bits used" for an integer file of more than 16 bits, empty otherwise.
juce::String bitsUsed (const Faults& faults);

// The level below which audio counts as quiet: "-60 dBFS".
juce::String quietLevel();

// One dB figure with its sign: "+1.5", "-0.4".
juce::String signedDb (double db);
} // namespace tarn::analyser::words
