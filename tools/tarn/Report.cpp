// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include "CodecCheck.h"
#include "EventText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarn::analyser
{
namespace
{
juce::String channelWord (int channels) { return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels"; }
} // namespace

juce::String formatReport (const Result& r)
{
    const double seconds = r.sampleRate > 0 ? (double) r.lengthInSamples / r.sampleRate : 0.0;
    const auto line = [] (const juce::String& caption, const juce::String& value) { return caption.paddedRight (' ', 22) + value + "\n"; };
    juce::String out;
    out << r.displayName() << "  (" << text::formatCapturedTime ((float) seconds) << ", " << juce::String (r.sampleRate, 0)
        << " Hz, " << channelWord (r.numChannels) << ")\n";

    // Pauses of 3 s or more split the file into passes: each is listed, and the rows below are
    // those of the worst, whose verdict is the file's.
    const auto passCount = (int) r.passes.size();
    if (passCount > 1)
    {
        out << line ("PASSES", juce::String (passCount) + " (a pass ends after 3 s of quiet)");
        for (int i = 0; i < passCount; ++i)
        {
            const auto& pass = r.passes[(size_t) i];
            out << line ("  PASS " + juce::String (i + 1),
                         text::formatCapturedTime ((float) pass.startSeconds) + " - " + text::formatCapturedTime ((float) pass.endSeconds)
                             + "   " + pass.verdictText());
        }
    }

    out << text::trackPassLabelText (r.trackPassState);
    if (passCount > 1)
        out << "  (PASS " << (r.worstPass() + 1) << " OF " << passCount << ", THE WORST)";
    out << "\n";

    auto rows = text::trackPassRows (r.snapshot);
    rows[0].text = r.verdictText();   // NO SIGNAL when no block was audible, TOO SHORT when nothing was judged
    for (const auto& row : rows)
    {
        out << line (row.caption, row.text);
        if (&row == &rows[0] && r.hasSignal() && ! r.passes[(size_t) r.worstPass()].verdictsReady)
            out << line ("", "(" + text::tooShortReasonText() + ")");
    }

    return out;
}

namespace
{
juce::var finiteOrNull (double v) { return std::isfinite (v) ? juce::var (v) : juce::var(); }

// Tarn's true-peak estimate, which never reads below the sample peak, stops at its +12 dB
// ceiling; above that, the sample peak is the most that is known, and at least what the true
// peak is.
double truePeakOf (float tarnTruePeakDb, double samplePeakDb)
{
    if (! (tarnTruePeakDb > -100.0f))
        return -HUGE_VAL;
    return tarnTruePeakDb >= 12.0f ? std::max ((double) tarnTruePeakDb, samplePeakDb) : (double) tarnTruePeakDb;
}

// Tarn's own integrated loudness as the report gives it: none where the report reads NO SIGNAL
// (a programme too quiet to start a pass still moves the live reading).
double tarnIntegratedLufs (const Result& r)
{
    return r.hasSignal() && r.finalReadings.lufsIntegrated > -100.0f ? (double) r.finalReadings.lufsIntegrated : -HUGE_VAL;
}
} // namespace

ReferenceFigures::ReferenceFigures (const Result& r)
    : measured (r.reference->figures()),
      loudnessRangeLu (std::isfinite (measured.integratedLufs) ? measured.loudnessRangeLu : HUGE_VAL),
      maxTruePeakDbtp (truePeakOf (r.maxTruePeakDb, measured.maxSamplePeakDbfs)),
      plrLu (maxTruePeakDbtp - measured.integratedLufs),
      tarnMinusReferenceLu (tarnIntegratedLufs (r) - measured.integratedLufs),
      streamingGainDb (-14.0 - measured.integratedLufs)
{
}

juce::String formatReferenceSection (const Result& r)
{
    if (! r.ok || r.reference == nullptr)
        return {};

    const ReferenceFigures f (r);
    const auto line = [] (const char* caption, const juce::String& value) { return juce::String (caption).paddedRight (' ', 22) + value + "\n"; };
    juce::String out ("REFERENCE LOUDNESS (ITU-R BS.1770 / EBU R 128)\n");
    if (! r.reference->measuresLoudness())
        out << "(no loudness below " << juce::String (StandardLoudnessMeter::minimumLoudnessRate / 1000.0, 0)
            << " kHz: the K-weighting is not defined at " << juce::String (r.sampleRate, 0) << " Hz)\n";
    out << line ("INTEGRATED", text::figureText (f.measured.integratedLufs, " LUFS"))
        << line ("LOUDNESS RANGE", text::figureText (f.loudnessRangeLu, " LU"))
        << line ("MAX MOMENTARY", text::figureText (f.measured.maxMomentaryLufs, " LUFS"))
        << line ("MAX SHORT-TERM", text::figureText (f.measured.maxShortTermLufs, " LUFS"))
        << line ("MAX TRUE PEAK", text::figureText (f.maxTruePeakDbtp, " dBTP"))
        << line ("MAX SAMPLE PEAK", text::figureText (f.measured.maxSamplePeakDbfs, " dBFS"))
        << line ("PLR", text::figureText (f.plrLu, " LU"))
        << line ("TARN LUFS-I - REF", text::figureText (f.tarnMinusReferenceLu, " LU", true))
        << line ("AT -14 LUFS STREAMING", text::figureText (f.streamingGainDb, " dB gain", true));
    return out;
}

namespace
{
juce::String sectionLine (const juce::String& caption, const juce::String& value) { return caption.paddedRight (' ', 22) + value + "\n"; }

double secondsOf (const Result& r, juce::int64 sample) { return r.sampleRate > 0 ? (double) sample / r.sampleRate : 0.0; }
} // namespace

juce::String formatEventsSection (const Result& r, int listed)
{
    if (! r.ok)
        return {};
    const auto& e = r.events;
    const auto plural = [] (juce::int64 n, const char* one, const char* many) { return juce::String (n) + " " + (n == 1 ? one : many); };
    juce::String out ("EVENTS\n");
    out << sectionLine ("CLIPS AND OVERS", plural (e.clips, "clip", "clips") + ", " + plural (e.overs, "true-peak over", "true-peak overs") + " of "
                                                   + juce::String (e.overCeilingDbtp, 1) + " dBTP");
    const int shown = std::min (listed, (int) e.list.size());
    for (int i = 0; i < shown; ++i)
    {
        const auto& event = e.list[(size_t) i];
        out << "  " << words::clockTime (secondsOf (r, event.startSample)) << "  " << words::eventName (event).paddedRight (' ', 26)
            << juce::String (secondsOf (r, event.endSample - event.startSample) * 1000.0, 1) << " ms\n";
    }
    if (e.total() > shown)
        out << "  (" << juce::String (e.total() - shown) << " more: the JSON lists "
            << (e.total() > (juce::int64) e.list.size() ? "the first " + juce::String ((int) e.list.size()) : juce::String ("all")) << ")\n";
    if (e.maxTruePeak.sample >= 0)
        out << sectionLine ("MAX TRUE PEAK AT", words::clockTime (secondsOf (r, e.maxTruePeak.sample)) + "  " + words::truePeakMaxName (e.maxTruePeak.value));
    if (e.maxMomentarySample >= 0)
        out << sectionLine ("MAX MOMENTARY AT", words::clockTime (secondsOf (r, e.maxMomentarySample)) + "  " + words::momentaryMaxName (e.maxMomentaryLufs));
    if (e.maxShortTermSample >= 0)
        out << sectionLine ("MAX SHORT-TERM AT", words::clockTime (secondsOf (r, e.maxShortTermSample)) + "  " + words::shortTermMaxName (e.maxShortTermLufs));
    return out;
}

juce::String formatCheckSection (const Result& r)
{
    if (! r.ok)
        return {};
    const auto faults = words::faults (r);
    juce::String out ("CHECK\n");
    if (faults.empty())
        out << sectionLine ("FAULTS", "none");
    for (const auto& f : faults)
        out << sectionLine (f.kind.toUpperCase(), f.detail);
    const auto& found = r.faults.findings;
    out << sectionLine ("QUIET HEAD / TAIL", juce::String (secondsOf (r, found.leadingQuiet), 3) + " s / " + juce::String (secondsOf (r, found.trailingQuiet), 3)
                                                     + " s (below " + words::quietLevel() + ")");
    if (const auto bits = words::bitsUsed (r.faults); bits.isNotEmpty())
        out << sectionLine ("BIT DEPTH", bits);
    return out;
}

delivery::Outcome deliveryOf (const Result& r, const delivery::Target& target)
{
    if (! r.ok || r.reference == nullptr)
        return delivery::deliver (target, std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL);
    const ReferenceFigures f (r);
    return delivery::deliver (target, f.measured.integratedLufs, f.maxTruePeakDbtp);
}

namespace
{
// The gain index of a target within its codec check, or -1 (a codec chosen with --codec).
int gainIndexOf (const CodecCheck& c, const delivery::Target* t)
{
    const auto it = std::find (c.targets.begin(), c.targets.end(), t);
    return it == c.targets.end() || ! std::isfinite (c.gainsDb[(size_t) (it - c.targets.begin())]) ? -1 : (int) (it - c.targets.begin());
}

double ceilingOf (const delivery::Target* t) { return t != nullptr ? t->truePeakDbtp : std::numeric_limits<double>::quiet_NaN(); }

juce::String codecNameText (const CodecCheck& c)
{
    const auto& m = c.measurement;
    return juce::String (c.setting.codec->name) + " " + juce::String (c.setting.bitrateKbps) + " kbit/s, "
           + juce::String (m.sampleRate / 1000.0, m.sampleRate % 1000 == 0 ? 0 : 1) + " kHz (" + c.setting.codec->encoderText + ")";
}

// "OGG VORBIS 320 kbit/s, 44.1 kHz (libvorbis): 1.9 dBTP, 0.2 dBFS, CLIPS 648 (worst at 0:00.9); after the gain -0.2 dBTP, 0 over"
juce::String codecText (const CodecCheck& c, const delivery::Target* t)
{
    const auto& m = c.measurement;
    juce::String out = codecNameText (c) + ": ";
    if (! m.ok)
        return out + c.resultText (ceilingOf (t));
    out << text::figureText (m.truePeakDbtp, " dBTP", true) << ", " << text::figureText (m.samplePeakDbfs, " dBFS", true) << ", "
        << c.resultText (ceilingOf (t));
    const int g = gainIndexOf (c, t);
    const bool anyOver = m.samplesOver > 0 || (g >= 0 && m.samplesOverAfterGain[(size_t) g] > 0);
    if (anyOver)
        out << " (worst at " << juce::String (m.worstSampleSeconds, 2) << " s)";
    if (g >= 0)
        out << "; after the gain " << text::figureText (m.truePeakDbtp + c.gainsDb[(size_t) g], " dBTP", true) << ", "
            << juce::String (m.samplesOverAfterGain[(size_t) g]) << " over";
    return out;
}

const char* const encoderNote = "(FFmpeg's encoders at the service's bit rate: a service's own encoder, Apple's AAC among them, may differ)\n";
} // namespace

juce::String formatDeliverySection (const Result& r, const Targets& targets)
{
    if (targets.empty())
        return {};
    juce::String out ("DELIVERY\n");
    for (const auto* t : targets)
    {
        out << delivery::summaryLine (*t, deliveryOf (r, *t)) << "\n";
        if (r.deliveryCodecsChecked)
        {
            const auto* c = codecCheckFor (r, *t);
            out << "  CODEC       " << (c != nullptr ? codecText (*c, t) : juce::String ("no codec documented")) << "\n";
        }
    }
    if (r.deliveryCodecsChecked)
        out << encoderNote;
    return out;
}

juce::String formatCodecSection (const Result& r)
{
    juce::String out ("CODECS (as decoded, no gain applied)\n");
    for (const auto& c : r.codecChecks)
        if (c.chosen)
            out << codecText (c, nullptr) << "\n";
    return out;
}

namespace
{
// The album as one programme: every gated block of its files together, and its highest peak.
struct AlbumFigures
{
    double integratedLufs = -HUGE_VAL, maxTruePeakDbtp = -HUGE_VAL;
    bool any = false;

    explicit AlbumFigures (const std::vector<Result>& results)
    {
        std::vector<const StandardLoudnessMeter*> measured;
        for (const auto& r : results)
            if (r.ok && r.reference != nullptr)
            {
                measured.push_back (r.reference.get());
                maxTruePeakDbtp = std::max (maxTruePeakDbtp, ReferenceFigures (r).maxTruePeakDbtp);
            }
        any = ! measured.empty();
        if (any)
            integratedLufs = StandardLoudnessMeter::integratedOf (measured);
    }

    delivery::Outcome deliver (const delivery::Target& target) const { return delivery::deliver (target, integratedLufs, maxTruePeakDbtp); }
};

juce::var codecJson (const CodecCheck& c, const delivery::Target* t)
{
    const auto& m = c.measurement;
    const int g = gainIndexOf (c, t);
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", c.setting.codec->key);
    o->setProperty ("bitrateKbps", c.setting.bitrateKbps);
    o->setProperty ("sampleRate", m.sampleRate);
    o->setProperty ("encoder", c.setting.codec->encoderText);
    o->setProperty ("truePeakDbtp", m.ok ? finiteOrNull (m.truePeakDbtp) : juce::var());
    o->setProperty ("truePeakAfterGainDbtp", m.ok && g >= 0 ? finiteOrNull (m.truePeakDbtp + c.gainsDb[(size_t) g]) : juce::var());
    o->setProperty ("samplePeakDbfs", m.ok ? finiteOrNull (m.samplePeakDbfs) : juce::var());
    o->setProperty ("samplesOverFullScale", m.ok ? juce::var ((juce::int64) m.samplesOver) : juce::var());
    o->setProperty ("samplesOverFullScaleAfterGain", m.ok && g >= 0 ? juce::var ((juce::int64) m.samplesOverAfterGain[(size_t) g]) : juce::var());
    const bool anyOver = m.ok && (m.samplesOver > 0 || (g >= 0 && m.samplesOverAfterGain[(size_t) g] > 0));
    o->setProperty ("worstOverSeconds", anyOver ? juce::var (m.worstSampleSeconds) : juce::var());
    o->setProperty ("result", c.resultText (ceilingOf (t)));
    return o;
}

juce::var outcomeJson (const delivery::Target& t, const delivery::Outcome& o)
{
    auto* d = new juce::DynamicObject();
    d->setProperty ("target", t.key);
    d->setProperty ("name", t.name);
    d->setProperty ("targetLufs", t.integratedLufs);
    d->setProperty ("gainDb", finiteOrNull (o.gainDb));
    d->setProperty ("truePeakAfterDbtp", finiteOrNull (o.truePeakAfterDbtp));
    d->setProperty ("turnedUp", o.measured ? juce::var (o.turnedUp) : juce::var());
    d->setProperty ("passed", o.judged ? juce::var (o.passed) : juce::var());
    d->setProperty ("result", o.word);
    return d;
}

// The JSON's "delivery" list: one record per target, in the order given.
template <typename OutcomeOf>
juce::var deliveryJson (const Targets& targets, OutcomeOf outcomeOf)
{
    juce::Array<juce::var> list;
    for (const auto* t : targets)
        list.add (outcomeJson (*t, outcomeOf (*t)));
    return list;
}
} // namespace

namespace
{
// The album table's names: each file's own name, or where files share one (d1/01.wav,
// d2/01.wav), as many of the folders above it as tell them apart.
std::vector<juce::String> distinctNames (const std::vector<Result>& results)
{
    std::vector<juce::StringArray> parts;
    std::vector<int> depth (results.size(), 1);
    for (const auto& r : results)
        parts.push_back (juce::StringArray::fromTokens (r.displayName(), "/", ""));
    const auto nameAt = [&] (size_t i)
    {
        const int first = std::max (0, parts[i].size() - depth[i]);
        return parts[i].joinIntoString ("/", first, parts[i].size() - first);
    };

    for (bool deeper = true; deeper;)
    {
        deeper = false;
        for (size_t i = 0; i < results.size(); ++i)
            for (size_t j = i + 1; j < results.size(); ++j)
                if (nameAt (i) == nameAt (j))
                    for (const auto k : { i, j })
                        if (depth[k] < parts[k].size())
                        {
                            ++depth[k];
                            deeper = true;
                        }
    }

    std::vector<juce::String> names;
    for (size_t i = 0; i < results.size(); ++i)
        names.push_back (nameAt (i));
    return names;
}
} // namespace

namespace
{
// The album table's word for a file's codecs: the worst of its results, FAILED, CLIPS (the most
// samples), OVER CEILING, then OK, with the codec's name where it is not OK.
juce::String worstCodecText (const Result& r)
{
    if (r.codecChecks.empty())
        return "--";
    juce::String worst ("OK");
    std::pair<int, juce::int64> rank { 1, 0 };
    for (const auto& c : r.codecChecks)
    {
        std::vector<const delivery::Target*> judgedBy (c.targets.begin(), c.targets.end());
        if (c.chosen)
            judgedBy.push_back (nullptr);
        for (const auto* t : judgedBy)
        {
            const auto text = c.resultText (ceilingOf (t));
            const std::pair<int, juce::int64> thisRank { ! c.measurement.ok ? 4 : c.clips() ? 3 : text == "OVER CEILING" ? 2 : 1, c.measurement.samplesOver };
            if (thisRank > rank)
            {
                rank = thisRank;
                worst = (rank.first == 4 ? juce::String ("FAILED") : text) + " (" + c.setting.codec->key + " " + juce::String (c.setting.bitrateKbps) + "k)";
            }
        }
    }
    return worst;
}
} // namespace

juce::String formatAlbumTable (const std::vector<Result>& results, const Targets& targets)
{
    const auto cell = [] (const juce::String& text, int width) { return text.substring (0, width - 1).paddedRight (' ', width); };
    const auto number = [] (double v) { return text::figureText (v, ""); };
    // A name with its folders keeps its end, where the files differ.
    const auto nameCell = [&cell] (const juce::String& name, int width)
    {
        return name.length() < width || ! name.containsChar ('/') ? cell (name, width) : cell ("..." + name.getLastCharacters (width - 4), width);
    };
    const auto names = distinctNames (results);

    const bool codecs = std::any_of (results.begin(), results.end(), [] (const Result& r) { return ! r.codecChecks.empty(); });
    juce::String out ("ALBUM\n");
    out << cell ("FILE", 28) << cell ("LENGTH", 9) << cell ("VERDICT", 10) << cell ("TARN LUFS-I", 13)
        << cell ("LUFS-I", 9) << cell ("LRA", 7) << cell ("MAX TP", 8) << (codecs ? cell ("PLR", 7) + "CODECS" : juce::String ("PLR")) << "\n";

    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& r = results[i];
        out << nameCell (names[i], 28);
        if (! r.ok)
        {
            out << "unreadable\n";
            continue;
        }

        out << cell (text::formatCapturedTime ((float) ((double) r.lengthInSamples / r.sampleRate)), 9)
            << cell (r.verdictText(), 10)
            << cell (number (tarnIntegratedLufs (r)), 13);

        if (r.reference != nullptr)
        {
            const ReferenceFigures f (r);
            out << cell (number (f.measured.integratedLufs), 9) << cell (number (f.loudnessRangeLu), 7)
                << cell (number (f.maxTruePeakDbtp), 8) << (codecs ? cell (number (f.plrLu), 7) : number (f.plrLu));
        }
        if (codecs)
            out << worstCodecText (r);
        out << "\n";
    }

    const AlbumFigures album (results);
    if (album.any)
    {
        out << "ALBUM INTEGRATED LOUDNESS  " << text::figureText (album.integratedLufs, " LUFS") << "\n";
        if (! targets.empty())
            out << "ALBUM GAIN\n";
        for (const auto* t : targets)
            out << delivery::summaryLine (*t, album.deliver (*t)) << "\n";
    }
    return out;
}

juce::var albumJson (const std::vector<Result>& results, const Targets& targets)
{
    const AlbumFigures album (results);
    auto* o = new juce::DynamicObject();
    o->setProperty ("integratedLufs", finiteOrNull (album.integratedLufs));
    o->setProperty ("maxTruePeakDbtp", finiteOrNull (album.maxTruePeakDbtp));
    if (! targets.empty())
        o->setProperty ("delivery", deliveryJson (targets, [&album] (const delivery::Target& t) { return album.deliver (t); }));
    return o;
}

namespace
{
juce::var summaryJson (const TrackPassSnapshot::Summary& s)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("valid", s.valid);
    o->setProperty ("avg", s.avg);
    o->setProperty ("min", s.min);
    o->setProperty ("max", s.max);
    return o;
}

template <typename Counts>
juce::var countsJson (const Counts& counts)
{
    juce::Array<juce::var> list;
    for (auto c : counts)
        list.add ((juce::int64) c);
    return list;
}

juce::var snapshotJson (const TrackPassSnapshot& s)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("capturedSeconds", s.capturedSeconds);
    o->setProperty ("blockCount", (juce::int64) s.blockCount);
    o->setProperty ("hasPeak", s.hasPeak);
    o->setProperty ("peakMaxDb", s.peakMaxDb);
    o->setProperty ("hasTruePeak", s.hasTruePeak);
    o->setProperty ("truePeakMaxDb", s.truePeakMaxDb);
    o->setProperty ("hasRms", s.hasRms);
    o->setProperty ("rmsAvgDb", s.rmsAvgDb);
    o->setProperty ("crestSummary", summaryJson (s.crestSummary));
    o->setProperty ("lufsShortSummary", summaryJson (s.lufsShortSummary));
    o->setProperty ("hasLufsIntegrated", s.hasLufsIntegrated);
    o->setProperty ("lufsIntegratedFinal", s.lufsIntegratedFinal);
    o->setProperty ("punchSummary", summaryJson (s.punchSummary));
    o->setProperty ("silkSummary", summaryJson (s.silkSummary));
    o->setProperty ("centreWeightSummary", summaryJson (s.centreWeightSummary));
    o->setProperty ("sideAirSummary", summaryJson (s.sideAirSummary));
    o->setProperty ("forwardMidSummary", summaryJson (s.forwardMidSummary));
    o->setProperty ("pushDamageCounts", countsJson (s.pushDamageCounts));
    o->setProperty ("worstPushDamage", s.worstPushDamage);
    o->setProperty ("widthRiskCounts", countsJson (s.widthRiskCounts));
    o->setProperty ("worstWidthRisk", s.worstWidthRisk);
    o->setProperty ("translationCounts", countsJson (s.translationCounts));
    o->setProperty ("lastTranslationBand", s.lastTranslationBand);
    return o;
}

juce::var readingsJson (const TarnReadings& r)
{
    auto* o = new juce::DynamicObject();
#define TARN_READING_JSON(type, name, resetValue) o->setProperty (#name, r.name);
    TARN_PUBLISHED_READINGS (TARN_READING_JSON)
#undef TARN_READING_JSON
    return o;
}
} // namespace

namespace
{
// A moment: its time in seconds, its sample index and its value under `valueName`.
juce::var momentJson (const Result& r, juce::int64 sample, const char* valueName, double value)
{
    if (sample < 0)
        return {};
    auto* o = new juce::DynamicObject();
    o->setProperty ("seconds", secondsOf (r, sample));
    o->setProperty ("sample", sample);
    o->setProperty (valueName, finiteOrNull (value));
    return o;
}

juce::var eventsJson (const Result& r)
{
    const auto& e = r.events;
    auto* o = new juce::DynamicObject();
    o->setProperty ("overCeilingDbtp", e.overCeilingDbtp);
    o->setProperty ("clips", e.clips);
    o->setProperty ("overs", e.overs);
    o->setProperty ("complete", e.total() == (juce::int64) e.list.size());   // false: the list holds the first events only
    juce::Array<juce::var> list;
    for (const auto& event : e.list)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("kind", event.kind == ProgrammeEvents::Kind::clip ? "clip" : "over");
        item->setProperty ("name", words::eventName (event));
        item->setProperty ("startSeconds", secondsOf (r, event.startSample));
        item->setProperty ("startSample", (juce::int64) event.startSample);
        item->setProperty ("endSeconds", secondsOf (r, event.endSample));
        item->setProperty ("endSample", (juce::int64) event.endSample);
        item->setProperty ("durationSeconds", secondsOf (r, event.endSample - event.startSample));
        item->setProperty ("channels", words::channels (event.channels));
        item->setProperty (event.kind == ProgrammeEvents::Kind::clip ? "peakDbfs" : "peakDbtp", 20.0 * std::log10 ((double) event.peak));
        list.add (item);
    }
    o->setProperty ("list", list);
    o->setProperty ("maxTruePeak", momentJson (r, e.maxTruePeak.sample, "dbtp", e.maxTruePeak.value > 0 ? 20.0 * std::log10 ((double) e.maxTruePeak.value) : -HUGE_VAL));
    o->setProperty ("maxMomentary", momentJson (r, e.maxMomentarySample, "lufs", e.maxMomentaryLufs));
    o->setProperty ("maxShortTerm", momentJson (r, e.maxShortTermSample, "lufs", e.maxShortTermLufs));
    return o;
}

juce::var faultsJson (const Result& r)
{
    juce::Array<juce::var> list;
    for (const auto& f : words::faults (r))
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("kind", f.kind);
        item->setProperty ("detail", f.detail);
        item->setProperty ("startSeconds", secondsOf (r, f.startSample));
        item->setProperty ("startSample", f.startSample);
        list.add (item);
    }
    return list;
}

juce::var checkJson (const Result& r)
{
    const auto& found = r.faults.findings;
    auto* o = new juce::DynamicObject();
    o->setProperty ("leadingQuietSeconds", secondsOf (r, found.leadingQuiet));
    o->setProperty ("trailingQuietSeconds", secondsOf (r, found.trailingQuiet));
    juce::Array<juce::var> dc;
    for (int c = 0; c < std::min (2, std::max (1, r.numChannels)); ++c)
        dc.add (finiteOrNull (20.0 * std::log10 (std::abs (found.mean[c]))));
    o->setProperty ("dcOffsetDbfs", dc);
    o->setProperty ("integerBits", r.faults.integerBits > 0 ? juce::var (r.faults.integerBits) : juce::var());
    o->setProperty ("bitsUsed", r.faults.integerBits > 16 ? juce::var (found.bitsUsed) : juce::var());
    return o;
}
} // namespace

juce::var toJson (const Result& r, const Targets& targets)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("file", r.displayName());   // the path as given: two files may share a name
    o->setProperty ("name", r.name);

    if (! r.ok)
    {
        o->setProperty ("error", r.error);
        return o;
    }

    o->setProperty ("sampleRate", r.sampleRate);
    o->setProperty ("channels", r.numChannels);
    o->setProperty ("lengthInSamples", r.lengthInSamples);
    o->setProperty ("blockSize", r.blockSize);
    o->setProperty ("destinationMode", r.destinationMode);
    o->setProperty ("overallVerdict", r.verdictText());
    o->setProperty ("judged", r.judged());   // false: no signal, or a pass too short for the verdicts
    o->setProperty ("trackPassState", r.trackPassState);
    o->setProperty ("readings", readingsJson (r.finalReadings));
    o->setProperty ("trackPass", snapshotJson (r.snapshot));   // the worst pass, as in the report

    juce::Array<juce::var> passes;
    for (const auto& pass : r.passes)
    {
        auto* p = new juce::DynamicObject();
        p->setProperty ("startSeconds", pass.startSeconds);
        p->setProperty ("endSeconds", pass.endSeconds);
        p->setProperty ("overallVerdict", pass.verdictText());
        p->setProperty ("judged", pass.verdictsReady);
        p->setProperty ("trackPass", snapshotJson (pass.snapshot));
        passes.add (p);
    }
    o->setProperty ("passes", passes);

    if (r.reference != nullptr)
    {
        const ReferenceFigures f (r);
        auto* ref = new juce::DynamicObject();
        ref->setProperty ("integratedLufs", finiteOrNull (f.measured.integratedLufs));
        ref->setProperty ("loudnessRangeLu", finiteOrNull (f.loudnessRangeLu));
        ref->setProperty ("maxMomentaryLufs", finiteOrNull (f.measured.maxMomentaryLufs));
        ref->setProperty ("maxShortTermLufs", finiteOrNull (f.measured.maxShortTermLufs));
        ref->setProperty ("maxTruePeakDbtp", finiteOrNull (f.maxTruePeakDbtp));
        ref->setProperty ("maxSamplePeakDbfs", finiteOrNull (f.measured.maxSamplePeakDbfs));
        ref->setProperty ("plrLu", finiteOrNull (f.plrLu));
        ref->setProperty ("tarnMinusReferenceLu", finiteOrNull (f.tarnMinusReferenceLu));
        ref->setProperty ("streamingGainDb", finiteOrNull (f.streamingGainDb));
        o->setProperty ("reference", ref);
    }
    if (! targets.empty())
    {
        o->setProperty ("delivery", deliveryJson (targets, [&r] (const delivery::Target& t) { return deliveryOf (r, t); }));
        if (r.deliveryCodecsChecked)
            for (auto& entry : *o->getProperty ("delivery").getArray())
            {
                const auto* t = delivery::find (entry["target"].toString());
                const auto* c = t != nullptr ? codecCheckFor (r, *t) : nullptr;
                entry.getDynamicObject()->setProperty ("codec", c != nullptr ? codecJson (*c, t) : juce::var());
            }
    }
    juce::Array<juce::var> chosen;
    for (const auto& c : r.codecChecks)
        if (c.chosen)
            chosen.add (codecJson (c, nullptr));
    if (! chosen.isEmpty())
        o->setProperty ("codecs", chosen);
    o->setProperty ("events", eventsJson (r));
    o->setProperty ("faults", faultsJson (r));
    o->setProperty ("check", checkJson (r));
    return o;
}
} // namespace tarn::analyser
