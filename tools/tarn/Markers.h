// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Analyser.h"

#include <optional>

// A programme's events as markers another editor imports: each clip and over a region (start and
// end), each maximum (true peak, momentary, short-term loudness) a point.
namespace tarn::markers
{
enum class Format
{
    audacity,   // .txt: Audacity's label track, start<TAB>end<TAB>name
    reaper,     // .csv: REAPER's region/marker list
    cue         // .cue: a CUE sheet, one track per marker, at 1/75 s
};

// The format a path's extension names (case-insensitive); standard output ("-") takes Audacity
// labels. None for any other extension.
std::optional<Format> formatFor (const juce::String& path);

// "Audacity labels (.txt), REAPER regions and markers (.csv) or a CUE sheet (.cue)"
juce::String knownFormats();

struct Marker
{
    juce::String name;
    juce::int64 startSample = 0, endSample = 0;   // equal for a point
    bool region = false;
};

// The markers of a result in time order: the events it kept, then the maxima among them.
std::vector<Marker> markersOf (const analyser::Result& result);

// The marker file's text.
juce::String write (Format format, const analyser::Result& result);

// A CUE sheet holds at most 99 tracks.
constexpr int cueTracks = 99;
} // namespace tarn::markers
