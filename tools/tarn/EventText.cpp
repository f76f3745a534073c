// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventText.h"

#include <cmath>

namespace tarn::analyser::words
{
juce::String clockTime (double seconds)
{
    const auto ms = (juce::int64) std::llround (std::max (0.0, seconds) * 1000.0);
    const auto h = ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60, rest = ms % 1000;
    const auto digits = [] (juce::int64 v, int n) { return juce::String (v).paddedLeft ('0', n); };
    const auto tail = digits (s, 2) + "." + digits (rest, 3);
    return h > 0 ? juce::String (h) + ":" + digits (m, 2) + ":" + tail : juce::String (m) + ":" + tail;
}

juce::String channels (int mask) { return mask == 3 ? "L+R" : mask == 2 ? "R" : "L"; }

juce::String signedDb (double db)
{
    const auto text = juce::String (db, 1);
    return (db >= 0 && ! text.startsWith ("-")) ? "+" + text : text == "-0.0" ? "+0.0" : text;
}

namespace
{
double dbOf (float linear) { return linear > 0 ? 20.0 * std::log10 ((double) linear) : -HUGE_VAL; }

// The thresholds as the details quote them: "-60 dBFS", "2 s", "170 degrees".
juce::String levelText (float linear) { return juce::String (dbOf (linear), 0) + " dBFS"; }
juce::String edgeText() { return juce::String (ChannelFaults::longestEdgeQuietSeconds, 0) + " s"; }
} // namespace

juce::String quietLevel() { return levelText (ChannelFaults::quietLevel); }

juce::String eventName (const ProgrammeEvents::Event& e)
{
    if (e.kind == ProgrammeEvents::Kind::over)
        return "TP over " + channels (e.channels) + " " + signedDb (dbOf (e.peak)) + " dBTP";
    return "clip " + channels (e.channels) + (e.peak > 1.0f ? " " + juce::String (dbOf (e.peak), 1) + " dB over" : juce::String (" at full scale"));
}

juce::String truePeakMaxName (float linear) { return "TP max " + signedDb (dbOf (linear)) + " dBTP"; }
juce::String momentaryMaxName (double lufs) { return "M max " + juce::String (lufs, 1) + " LUFS"; }
juce::String shortTermMaxName (double lufs) { return "S max " + juce::String (lufs, 1) + " LUFS"; }

juce::String bitsUsed (const Faults& f)
{
    if (f.integerBits <= 16)
        return {};
    return juce::String (f.findings.bitsUsed) + " of " + juce::String (f.integerBits) + " bits used";
}

std::vector<FaultText> faults (const Result& r)
{
    std::vector<FaultText> out;
    const double rate = r.sampleRate > 0 ? r.sampleRate : 1.0;
    const auto at = [rate] (juce::int64 sample) { return clockTime ((double) sample / rate); };
    const auto side = [] (int channel) { return juce::String (channel == 1 ? "right" : "left"); };
    const auto seconds = [rate] (double samples) { return juce::String (samples / rate, 1) + " s"; };

    if (r.events.clips > 0)
    {
        const auto first = std::find_if (r.events.list.begin(), r.events.list.end(),
                                         [] (const auto& e) { return e.kind == ProgrammeEvents::Kind::clip; });
        const auto start = first != r.events.list.end() ? first->startSample : 0;
        out.push_back ({ "clipping", juce::String (r.events.clips) + (r.events.clips == 1 ? " clip" : " clips") + ", the first at " + at (start), start });
    }

    using Kind = ChannelFaults::Kind;
    for (const auto& f : r.faults.channel)
    {
        switch (f.kind)
        {
            case Kind::dualMono:
                out.push_back ({ "dual-mono", "both channels are the same throughout (within the last bit)", f.startSample });
                break;
            case Kind::deadChannel:
                out.push_back ({ "dead-channel", "the " + side (f.channel) + " channel stays below " + quietLevel() + " while the other plays", f.startSample });
                break;
            case Kind::polarity:
                out.push_back ({ "polarity", "the channels are in anti-phase (beyond " + juce::String (std::acos (ChannelFaults::antiPhaseCorrelation) * 180.0 / M_PI, 0) + " degrees) for " + seconds (f.value) + " from " + at (f.startSample)
                                                 + ": one channel's polarity is inverted", f.startSample });
                break;
            case Kind::dcOffset:
                out.push_back ({ "dc-offset", (f.channel < 0 ? juce::String ("the") : "the " + side (f.channel)) + " channel's mean is "
                                                  + juce::String (20.0 * std::log10 (std::abs (f.value)), 1) + " dBFS (beyond " + levelText (ChannelFaults::dcLevel) + ")", f.startSample });
                break;
            case Kind::leadingSilence:
                out.push_back ({ "leading-silence", seconds (f.value) + " below " + quietLevel() + " at the head (more than " + edgeText() + ")", f.startSample });
                break;
            case Kind::trailingSilence:
                out.push_back ({ "trailing-silence", seconds (f.value) + " below " + quietLevel() + " at the tail (more than " + edgeText() + ")", f.startSample });
                break;
            case Kind::paddedBitDepth:
                out.push_back ({ "padded-bit-depth", bitsUsed (r.faults) + ": the low bits are always zero", f.startSample });
                break;
        }
    }
    return out;
}
} // namespace tarn::analyser::words
