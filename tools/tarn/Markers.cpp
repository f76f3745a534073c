// SPDX-License-Identifier: GPL-3.0-or-later
#include "Markers.h"

#include "EventText.h"

#include <algorithm>
#include <cmath>

namespace tarn::markers
{
std::optional<Format> formatFor (const juce::String& path)
{
    if (path == "-")
        return Format::audacity;
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    if (extension == ".txt") return Format::audacity;
    if (extension == ".csv") return Format::reaper;
    if (extension == ".cue") return Format::cue;
    return std::nullopt;
}

juce::String knownFormats() { return "Audacity labels (.txt), REAPER regions and markers (.csv) or a CUE sheet (.cue)"; }

std::vector<Marker> markersOf (const analyser::Result& r)
{
    namespace words = analyser::words;
    std::vector<Marker> out;
    for (const auto& e : r.events.list)
        out.push_back ({ words::eventName (e), e.startSample, e.endSample, true });
    const auto& e = r.events;
    if (e.maxTruePeak.sample >= 0)
        out.push_back ({ words::truePeakMaxName (e.maxTruePeak.value), e.maxTruePeak.sample, e.maxTruePeak.sample, false });
    if (e.maxMomentarySample >= 0)
        out.push_back ({ words::momentaryMaxName (e.maxMomentaryLufs), e.maxMomentarySample, e.maxMomentarySample, false });
    if (e.maxShortTermSample >= 0)
        out.push_back ({ words::shortTermMaxName (e.maxShortTermLufs), e.maxShortTermSample, e.maxShortTermSample, false });
    std::stable_sort (out.begin(), out.end(), [] (const Marker& a, const Marker& b) { return a.startSample < b.startSample; });
    return out;
}

namespace
{
// Seconds with six decimals, as Audacity writes its labels.
juce::String seconds (juce::int64 sample, double rate) { return juce::String ((double) sample / rate, 6); }

// h:mm:ss.sss, a form REAPER reads as time whatever its ruler shows.
juce::String clock (juce::int64 sample, double rate)
{
    const auto ms = (juce::int64) std::llround ((double) sample / rate * 1000.0);
    const auto digits = [] (juce::int64 v, int n) { return juce::String (v).paddedLeft ('0', n); };
    return juce::String (ms / 3600000) + ":" + digits ((ms / 60000) % 60, 2) + ":" + digits ((ms / 1000) % 60, 2) + "." + digits (ms % 1000, 3);
}

// mm:ss:ff in CD frames of 1/75 s, rounded down (minutes may pass 99).
juce::String cueTime (juce::int64 sample, double rate)
{
    const auto frames = (juce::int64) std::floor ((double) sample * 75.0 / rate);
    const auto digits = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return digits (frames / 4500) + ":" + digits ((frames / 75) % 60) + ":" + digits (frames % 75);
}

juce::String csvField (const juce::String& s)
{
    return s.containsAnyOf (",\"\n") ? "\"" + s.replace ("\"", "\"\"") + "\"" : s;
}

juce::String cueString (const juce::String& s) { return "\"" + s.replace ("\"", "'") + "\""; }

juce::String cueFileType (const juce::String& name)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (name).getFileExtension().toLowerCase();
    return extension == ".mp3" ? "MP3" : (extension == ".aif" || extension == ".aiff") ? "AIFF" : "WAVE";
}
} // namespace

juce::String write (Format format, const analyser::Result& r)
{
    const auto list = markersOf (r);
    const double rate = r.sampleRate > 0 ? r.sampleRate : 1.0;
    juce::String out;

    switch (format)
    {
        case Format::audacity:
            for (const auto& m : list)
                out << seconds (m.startSample, rate) << "\t" << seconds (m.endSample, rate) << "\t" << m.name << "\n";
            break;

        case Format::reaper:
        {
            out << "#,Name,Start,End,Length\n";
            int regions = 0, points = 0;
            for (const auto& m : list)
            {
                if (m.region)
                    out << "R" << ++regions << "," << csvField (m.name) << "," << clock (m.startSample, rate) << "," << clock (m.endSample, rate) << ","
                        << clock (m.endSample - m.startSample, rate) << "\n";
                else
                    out << "M" << ++points << "," << csvField (m.name) << "," << clock (m.startSample, rate) << ",,\n";
            }
            break;
        }

        case Format::cue:
        {
            out << "REM COMMENT \"Tarn markers: INDEX times are CD frames of 1/75 s (13.3 ms), rounded down\"\n";
            out << "FILE " << cueString (r.name) << " " << cueFileType (r.name) << "\n";
            const int tracks = std::min ((int) list.size(), cueTracks);
            for (int i = 0; i < tracks; ++i)
            {
                const auto& m = list[(size_t) i];
                out << "  TRACK " << juce::String (i + 1).paddedLeft ('0', 2) << " AUDIO\n"
                    << "    TITLE " << cueString (m.name) << "\n";
                if (m.region)
                    out << "    REM END " << cueTime (m.endSample, rate) << "\n";
                out << "    INDEX 01 " << cueTime (m.startSample, rate) << "\n";
            }
            if ((int) list.size() > tracks)
                out << "REM COMMENT \"" << (int) list.size() - tracks << " more markers: a CUE sheet holds at most " << cueTracks << " tracks\"\n";
            break;
        }
    }
    return out;
}
} // namespace tarn::markers
