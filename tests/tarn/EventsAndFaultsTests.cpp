// SPDX-License-Identifier: GPL-3.0-or-later
// Events, faults and markers through the analyser and the command line: what a file's format
// makes a clip, that healthy programmes carry no fault, and the marker files' layouts.

#include "AnalyserFixture.h"
#include "EventText.h"

#include <regex>

using namespace analyser_tests;

namespace
{
class EventsAndFaults : public AnalyserFiles
{
protected:
    // The fixture's mix with one full-scale stretch in the left channel from 1.5 s for 20 ms:
    // 1.0 written as the largest code of a 16-bit file, 32767, which reads back just below 1.0.
    juce::File writeClipped (const juce::String& name)
    {
        juce::WavAudioFormat wav;
        return writeAudio (name, wav, 2, 48000, 4.0, [] (int c, int i)
        {
            return c == 0 && i >= 72000 && i < 72960 ? 1.0f : music (c, i);
        }, 16);
    }
};
} // namespace

// The demo and generated mixes in every format Tarn reads, kept below full scale: no fault, no
// clip, no over of -1 dBTP, and the quiet at each end measured.
TEST_F (EventsAndFaults, HealthyProgrammesHaveNoFault)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    std::vector<tarn::analyser::Result> results;
    results.push_back (tarn::analyser::analyse (tarn::analyser::demoProgramme(), {}));
    for (const int bits : { 16, 24, 32 })
        results.push_back (analyseFile (writeAudio ("mix" + juce::String (bits) + ".wav", wav, 2, 48000, 12.0, music, bits)));
    results.push_back (analyseFile (writeAudio ("mix.flac", flac, 2, 44100, 12.0, music)));
    results.push_back (analyseFile (writeAudio ("mix.ogg", ogg, 2, 48000, 12.0, music)));
    results.push_back (analyseFile (writeAudio ("mono.wav", wav, 1, 48000, 12.0, music)));

    for (const auto& r : results)
    {
        SCOPED_TRACE (r.name);
        ASSERT_TRUE (r.ok);
        EXPECT_FALSE (r.hasFaults());
        for (const auto& f : tarn::analyser::words::faults (r))
            ADD_FAILURE() << f.kind << ": " << f.detail;
        EXPECT_EQ (r.events.total(), 0);
        EXPECT_GE (r.events.maxTruePeak.sample, 0);
        EXPECT_GE (r.events.maxMomentarySample, 0);
        EXPECT_LT (r.faults.findings.leadingQuiet, (juce::int64) (0.01 * r.sampleRate));
    }
}

// A 16-bit file's largest code is a clip, at the sample where it starts; the same audio in a
// 24-bit file is 16 bits padded, and its positive code is no longer the largest.
TEST_F (EventsAndFaults, AnIntegerFilesLargestCodeIsAClipAndItsUnusedBitsAreAFault)
{
    const auto clipped = analyseFile (writeClipped ("clipped16.wav"));
    ASSERT_EQ (clipped.events.clips, 1);
    const auto clip = std::find_if (clipped.events.list.begin(), clipped.events.list.end(),
                                    [] (const auto& e) { return e.kind == ProgrammeEvents::Kind::clip; });
    ASSERT_NE (clip, clipped.events.list.end());
    EXPECT_EQ (clip->startSample, 72000);
    EXPECT_EQ (clip->endSample, 72960);
    EXPECT_EQ (clip->channels, 1);
    EXPECT_EQ (tarn::analyser::words::eventName (*clip), "clip L at full scale");
    const auto faults = tarn::analyser::words::faults (clipped);
    ASSERT_EQ (faults.size(), 1u);
    EXPECT_EQ (faults[0].kind, "clipping");
    EXPECT_EQ (faults[0].detail, "1 clip, the first at 0:01.500");

    // 16-bit codes in a 24-bit file, written as integers (JUCE's float path would scale them).
    const auto paddedFile = dir.getChildFile ("padded24.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (paddedFile), 48000, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        std::vector<int> codes[2];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4 * 48000; ++i)
                codes[c].push_back ((int) std::lround (music (c, i) * 32767.0f) * 65536);   // left-justified in 32 bits
        const int* channels[] = { codes[0].data(), codes[1].data(), nullptr };
        ASSERT_TRUE (writer->write (channels, 4 * 48000));
    }
    const auto padded = analyseFile (paddedFile);
    EXPECT_EQ (padded.faults.findings.bitsUsed, 16);
    ASSERT_EQ (padded.faults.channel.size(), 1u);
    EXPECT_EQ (padded.faults.channel[0].kind, ChannelFaults::Kind::paddedBitDepth);
    EXPECT_EQ (tarn::analyser::words::bitsUsed (padded.faults), "16 of 24 bits used");
}

// --fail-on faults, the report's sections and the JSON's lists.
TEST_F (EventsAndFaults, FaultsFailTheGateAndAreListedInTheReportAndTheJson)
{
    writeClipped ("clipped.wav");
    writeWav ("mix.wav", 2, 48000, 4.0, music);

    auto run = runTool ("analyse --fail-on faults mix.wav");
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("CHECK\nFAULTS                none\n")) << run.out;

    run = runTool ("analyse --fail-on faults --json - clipped.wav");
    EXPECT_EQ (run.status, 3) << run.err;
    EXPECT_TRUE (run.err.contains ("  0:01.500  clip L at full scale")) << run.err;
    EXPECT_TRUE (run.err.contains ("CLIPPING              1 clip, the first at 0:01.500")) << run.err;
    const auto json = juce::JSON::parse (run.out)["files"][0];
    const auto fault = json["faults"][0];
    EXPECT_EQ (fault["kind"].toString(), "clipping");
    EXPECT_DOUBLE_EQ ((double) fault["startSeconds"], 1.5);
    EXPECT_EQ ((int) json["events"]["clips"], 1);
    bool listed = false;
    for (const auto& e : *json["events"]["list"].getArray())
        listed = listed || (e["kind"] == "clip" && (juce::int64) e["startSample"] == 72000 && e["channels"] == "L");
    EXPECT_TRUE (listed) << juce::JSON::toString (json["events"]);
}

// Each marker format against its published layout: Audacity's start<TAB>end<TAB>label in
// seconds with six decimals; REAPER's #,Name,Start,End,Length with R rows for regions and M rows
// for points; a CUE sheet's FILE, TRACK nn AUDIO and INDEX 01 mm:ss:ff at 75 frames a second.
TEST_F (EventsAndFaults, MarkerFilesFollowTheirFormats)
{
    writeClipped ("clipped.wav");
    auto run = runTool ("analyse --markers m.txt clipped.wav");
    ASSERT_EQ (run.status, 0) << run.err;
    const auto labels = juce::StringArray::fromLines (dir.getChildFile ("m.txt").loadFileAsString().trimEnd());
    const std::regex label (R"((\d+\.\d{6})\t(\d+\.\d{6})\t[^\t]+)");
    for (const auto& line : labels)
        EXPECT_TRUE (std::regex_match (line.toStdString(), label)) << line;
    EXPECT_TRUE (labels.contains ("1.500000\t1.520000\tclip L at full scale")) << labels.joinIntoString ("\n");
    const auto points = std::count_if (labels.begin(), labels.end(), [] (const juce::String& l) { return l.contains ("max"); });
    EXPECT_EQ (points, 3);   // TP, M and S maxima

    run = runTool ("analyse --markers m.csv clipped.wav");
    ASSERT_EQ (run.status, 0) << run.err;
    const auto rows = juce::StringArray::fromLines (dir.getChildFile ("m.csv").loadFileAsString().trimEnd());
    EXPECT_EQ (rows[0], "#,Name,Start,End,Length");
    const std::regex region (R"(R\d+,[^,]+,\d+:\d\d:\d\d\.\d{3},\d+:\d\d:\d\d\.\d{3},\d+:\d\d:\d\d\.\d{3})"), marker (R"(M\d+,[^,]+,\d+:\d\d:\d\d\.\d{3},,)");
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_TRUE (std::regex_match (rows[i].toStdString(), region) || std::regex_match (rows[i].toStdString(), marker)) << rows[i];
    EXPECT_TRUE (rows.joinIntoString ("\n").contains (",clip L at full scale,0:00:01.500,0:00:01.520,0:00:00.020")) << rows.joinIntoString ("\n");

    run = runTool ("analyse --markers m.cue clipped.wav");
    ASSERT_EQ (run.status, 0) << run.err;
    const auto cue = dir.getChildFile ("m.cue").loadFileAsString();
    EXPECT_TRUE (cue.contains ("FILE \"clipped.wav\" WAVE\n")) << cue;
    EXPECT_TRUE (cue.contains ("  TRACK 01 AUDIO\n")) << cue;
    EXPECT_TRUE (cue.contains ("    TITLE \"clip L at full scale\"\n    REM END 00:01:39\n    INDEX 01 00:01:37\n")) << cue;   // 1.5 s = frame 112
    const std::regex index (R"(    INDEX 01 \d\d+:[0-5]\d:([0-6]\d|7[0-4]))");
    for (const auto& line : juce::StringArray::fromLines (cue))
        if (line.contains ("INDEX 01"))
            EXPECT_TRUE (std::regex_match (line.toStdString(), index)) << line;
}

// --markers takes the output rules of the other options: a usage error for an unknown format,
// standard output for one file with the report on standard error, numbered files for several,
// never an input.
TEST_F (EventsAndFaults, MarkersFollowTheOutputRules)
{
    writeClipped ("a.wav");
    writeWav ("b.wav", 2, 48000, 4.0, music);

    auto run = runTool ("analyse --markers m.wav a.wav");
    EXPECT_EQ (run.status, 2);
    EXPECT_TRUE (run.err.contains ("Audacity labels (.txt), REAPER regions and markers (.csv) or a CUE sheet (.cue)")) << run.err;

    run = runTool ("analyse --markers - a.wav");
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (run.out.startsWith ("1.500000\t1.520000\tclip L at full scale\n") || run.out.contains ("\n1.500000\t1.520000\tclip L")) << run.out;
    EXPECT_FALSE (run.out.contains ("EVENTS"));
    EXPECT_TRUE (run.err.contains ("EVENTS"));

    run = runTool ("analyse --markers - a.wav b.wav");
    EXPECT_EQ (run.status, 2);

    run = runTool ("analyse --markers m.cue a.wav b.wav");
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (dir.getChildFile ("m-1.cue").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("m-2.cue").existsAsFile());

    dir.getChildFile ("a.txt").replaceWithText ("keep");
    run = runTool ("analyse --markers a.txt --json a.txt a.wav");
    EXPECT_EQ (run.status, 2);
    EXPECT_TRUE (run.err.contains ("same file")) << run.err;
    EXPECT_EQ (dir.getChildFile ("a.txt").loadFileAsString(), "keep");
}

// The ceiling of overs: -1 dBTP, the first delivery target's, or --over-ceiling.
TEST_F (EventsAndFaults, OversAreCountedAgainstTheChosenCeiling)
{
    writeWav ("loud.wav", 2, 48000, 4.0, [] (int c, int i) { return 0.95f / 0.55f * music (c, i); });   // about -0.7 dBFS
    const auto overs = [this] (const juce::String& options)
    {
        const auto run = runTool ("analyse --json - " + options + " loud.wav");
        const auto events = juce::JSON::parse (run.out)["files"][0]["events"];
        return std::make_pair ((double) events["overCeilingDbtp"], (int) events["overs"]);
    };
    const auto byDefault = overs ("");
    EXPECT_EQ (byDefault.first, -1.0);
    EXPECT_GT (byDefault.second, 0);
    EXPECT_EQ (overs ("--over-ceiling 0").second, 0);
    EXPECT_EQ (overs ("--deliver atsc-a85,ebu-r128").first, -2.0);
    for (const auto* bad : { "loud", "1-2", "-61", "" })
        EXPECT_EQ (runTool ("analyse --over-ceiling '" + juce::String (bad) + "' loud.wav").status, 2) << bad;
    EXPECT_EQ (overs ("--over-ceiling -0.5").first, -0.5);
}
