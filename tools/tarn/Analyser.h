// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CodecRoundTrip.h"
#include "Delivery.h"
#include "PluginProcessor.h"
#include "ReadingText.h"
#include "ChannelFaults.h"
#include "ProgrammeEvents.h"
#include "StandardLoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

// The plug-in's processor driven offline over a programme: a file or the built-in demo.
namespace tarn::analyser
{
struct Options
{
    int blockSize = 512;
    int destinationMode = 1;     // 0 Off, 1 Streaming, 2 Club / DJ
    bool recordCsv = false;
    bool reference = true;       // measure the standard loudness figures beside Tarn's own
    bool recordHistory = false;  // keep the loudness history a picture draws (needs `reference`)
    float overCeilingDbtp = -1.0f;   // a true peak above it is an over
    std::size_t eventCapacity = 10000;   // events kept per programme (the counts are exact)
};

// Something to analyse: its format and a way to read stereo blocks of it. A mono programme is
// read as dual mono.
struct Programme
{
    juce::String name;
    double sampleRate = 0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    int integerBits = 0;   // the bit depth of an integer format; 0 for floating point or unknown

    // A file's length is the one its header declares or estimates; the file is read on to its
    // real end, where the read hands over fewer frames than asked.
    bool readToEnd = false;

    // Fills both channels of dest from `start` with up to `numSamples` frames and returns how many:
    // all of them but at the end of a source read to its end; -1 when the source fails.
    std::function<int (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)> read;

    // After a failed read, a more precise reason than "could not be decoded", when the source has
    // one (empty otherwise). Optional.
    std::function<juce::String()> describeReadFailure;

    // Once the source is read to its end: why what was read cannot be trusted (a file damaged or
    // cut short), empty when it can. Optional.
    std::function<juce::String()> checkWhole;

    // How many frames to ask for next, at most `most`: 0 once the programme is over.
    int framesToAsk (juce::int64 position, int most) const
    {
        return readToEnd ? most : (int) juce::jlimit ((juce::int64) 0, (juce::int64) most, lengthInSamples - position);
    }
};

// One pass of a programme: the audio from an audible block until the pass froze (3 s of quiet).
// A programme with pauses of 3 s or more has several.
struct Pass
{
    double startSeconds = 0;   // start of the pass's first audible block
    double endSeconds = 0;     // end of its last audible block
    TrackPassSnapshot snapshot;
    bool verdictsReady = false;   // the verdicts became ready during the pass: it was judged

    text::OverallVerdict verdict() const { return text::overallVerdict (snapshot); }

    // PASS, WATCH or PUSHED; TOO SHORT when the pass ended before its verdicts were ready, since
    // then its counts hold nothing judged and its PASS would mean nothing.
    juce::String verdictText() const { return verdictsReady ? text::overallVerdictText (verdict()) : text::tooShortText(); }
    text::Tone tone() const { return verdictsReady ? text::overallVerdictTone (verdict()) : text::Tone::info; }   // unjudged as no signal

    // How far the pass is from a clean QC result: a pass nobody judged fails every level, as a
    // PUSHED one does, but PUSHED says more and ranks above it.
    int severity() const;
};

// The loudness history of a programme, one point every 100 ms of it (the last point may cover
// less). Kept only when asked for: ten points a second, some 600 kB an hour.
struct History
{
    static constexpr double step = 0.1;   // s
    std::vector<float> momentary, shortTerm;   // the standard meter's at each point, LUFS (-inf in silence)
    std::vector<float> tarnShortTerm;          // Tarn's LUFS-S after the block that reached the point
    std::vector<float> truePeak;               // dBTP: the highest 4x-oversampled estimate of the 100 ms up to the point

    size_t size() const { return momentary.size(); }
};

// One codec run on a programme: once for every delivery target that shares it and for --codec.
struct CodecCheck
{
    codec::Setting setting;
    std::vector<const delivery::Target*> targets;   // the targets whose codec this is
    std::vector<double> gainsDb;                    // each one's gain (NaN: none, no loudness)
    bool chosen = false;                            // named with --codec
    codec::Measurement measurement;

    // OK, OVER CEILING (true peak above the ceiling, no sample over full scale), CLIPS n, or
    // FAILED: reason; judged on the decoded audio at full volume.
    juce::String resultText (double ceilingDbtp) const;
    bool clips() const { return measurement.ok && measurement.samplesOver > 0; }
};

// Where the programme went over, and its loudest moments.
struct Events
{
    float overCeilingDbtp = -1.0f;
    int integerBits = 0;                        // the clip level's format (0: floating point)
    std::vector<ProgrammeEvents::Event> list;   // clips and overs by start, the first Options::eventCapacity
    juce::int64 clips = 0, overs = 0;           // exact counts
    ProgrammeEvents::Moment maxTruePeak;        // linear, at its sample
    // The loudest 400 ms and 3 s windows: the last sample of each (where the meter reads it; -1
    // when not measured or silent) and the loudness.
    juce::int64 maxMomentarySample = -1, maxShortTermSample = -1;
    double maxMomentaryLufs = 0, maxShortTermLufs = 0;

    juce::int64 total() const { return clips + overs; }
};

// The channel and format faults of a programme; clipping is one when Events counts a clip.
struct Faults
{
    ChannelFaults::Findings findings;
    std::vector<ChannelFaults::Fault> channel;   // the channel and format faults found
    int integerBits = 0;
};

struct Result
{
    juce::String name;            // the file's name, or the demo's
    juce::String path;            // the file as given on the command line (empty for the demo)
    double sampleRate = 0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    int blockSize = 0;
    int destinationMode = 1;

    bool ok = false;
    juce::String error;           // why the programme could not be analysed

    TarnReadings finalReadings;   // after the programme's last block
    std::vector<Pass> passes;     // every pass in order; none when no block was audible
    TrackPassSnapshot snapshot;   // the worst pass's summary (the first of the worst), or an empty one
    int trackPassState = 0;       // 2 once the last pass froze; 0 when there was no pass
    juce::String csv;             // header and rows, when recorded
    float maxTruePeakDb = -100;   // Tarn's oversampled true-peak estimate, highest block of the programme
    std::shared_ptr<StandardLoudnessMeter> reference;   // the standard figures, when measured
    History history;              // when recorded
    std::vector<CodecCheck> codecChecks;   // with --codec-check or --codec, each distinct codec once
    bool deliveryCodecsChecked = false;    // --codec-check: every delivery target says what its codec did
    Events events;
    Faults faults;
    double processingSeconds = 0; // wall-clock time spent processing (reported, never asserted)

    bool hasSignal() const { return ! passes.empty(); }
    int worstPass() const;   // index into passes (the highest severity, the first of those), -1 when there are none
    // The worst verdict of the passes: a file is as good as its worst part. `waiting` when no
    // block was audible (worded NO SIGNAL).
    text::OverallVerdict verdict() const
    {
        const int worst = worstPass();
        return worst >= 0 ? passes[(size_t) worst].verdict() : text::OverallVerdict::waiting;
    }
    // Every pass was judged (false with no pass at all).
    bool judged() const;
    // The file's word: NO SIGNAL, TOO SHORT, PASS, WATCH or PUSHED (the worst pass's).
    juce::String verdictText() const;
    // Whether the file fails a QC gate at this level (OverallVerdict order: WATCH or PUSHED): a
    // file with nothing judged, no signal or a pass too short to judge, fails every level.
    bool failsAt (text::OverallVerdict level) const;

    // A channel or format fault, or a clip: what --fail-on faults fails.
    bool hasFaults() const { return ! faults.channel.empty() || events.clips > 0; }

    // The name the reports give the file: the path as given, or the demo's name.
    juce::String displayName() const { return path.isNotEmpty() ? path : name; }
};

// Opens an audio file (AudioFile.cpp) through the file input (input/InputFile.h). On failure
// returns false and says why: a format Tarn does not read, a header damaged or cut short. A file
// damaged or cut short further on fails its analysis with the reason (checkWhole).
bool openFile (const juce::File& file, Programme& programme, juce::String& error);

// A stereo programme held in memory (the demo, generated test signals).
Programme programmeOf (const juce::String& name, double sampleRate, juce::AudioBuffer<float> audio);

Programme demoProgramme();

using Progress = std::function<void (double fraction)>;
Result analyse (const Programme& programme, const Options& options, const Progress& progress = {});

} // namespace tarn::analyser
