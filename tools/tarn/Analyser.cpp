// SPDX-License-Identifier: GPL-3.0-or-later
#include "Analyser.h"

#include "DemoProgramme.h"
#include "AnalysisMath.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::analyser
{
namespace
{
// Rows of the CSV recording, as the editor would write them if it ticked every 50 ms of audio:
// after each block that reaches the next 50 ms mark, one row.
class CsvRecorder
{
public:
    explicit CsvRecorder (double rate) : sampleRate (rate) { text << text::csvHeader(); }

    // Each row takes truePeakMaxSinceRead out, as the editor's export does, so a row carries the
    // highest true peak of every block since the previous row. A row stands for the readings
    // after a block and is stamped with the time the block ends, so a block that reaches several
    // marks (a block longer than 50 ms, or a low rate) gives one row, not copies with one time.
    void afterBlock (TarnAudioProcessor& processor, juce::int64 samplesSoFar)
    {
        // Whole numbers of samples and hertz are exact in double: the k-th mark is reached when
        // samples * 20 >= k * rate.
        const auto marksReached = (juce::int64) std::floor ((double) samplesSoFar * 20.0 / sampleRate);
        if (marksReached <= marksWritten)
            return;
        marksWritten = marksReached;
        text << text::csvRowNow (processor, (double) samplesSoFar / sampleRate, words);
    }

    juce::String csv() const { return text.toUTF8(); }

private:
    double sampleRate;
    juce::int64 marksWritten = 0;
    text::BandWords words;
    juce::MemoryOutputStream text;   // appends in constant time however long the recording grows
};

// Keeps every pass of the programme. The plug-in freezes a pass after 3 s of quiet and adds
// nothing after that until the pass is reset; over a file, the analyser resets it as soon as it
// freezes, so the audio after a pause starts a pass of its own and every audible block lands in one.
class PassTracker
{
public:
    // After each block (the programme's and the closing silence's); `end` is the time after it.
    void afterBlock (TarnAudioProcessor& processor, double blockStart, double end)
    {
        const int state = processor.trackPassState.load();
        if (state == 1)
        {
            if (! capturing)
            {
                capturing = true;
                current = {};
                current.startSeconds = blockStart;
            }
            if (processor.signalState.load() == 2)
                current.verdictsReady = true;
            // A block the pass took in moves its end; a quiet one inside it does not.
            const auto snapshot = processor.getTrackPassSnapshot();
            if (snapshot.blockCount != current.snapshot.blockCount)
            {
                current.snapshot = snapshot;
                current.endSeconds = end;
            }
        }
        else if (state == 2 && capturing)
        {
            capturing = false;
            current.snapshot = processor.getTrackPassSnapshot();
            passes.push_back (current);
            processor.trackPassResetRequested.store (true);   // taken at the top of the next block
        }
    }

    std::vector<Pass> passes;

private:
    bool capturing = false;
    Pass current;
};

// Feeds the standard meter in pieces that end on the 100 ms marks of the programme, so each
// history point is taken exactly at its mark, and keeps a true-peak estimate of its own (the same
// 4x oversampling as the processor's, with the sample peak as its floor) per 100 ms.
class HistoryRecorder
{
public:
    explicit HistoryRecorder (double rate) : sampleRate (rate) { truePeakMeter.prepare (rate); }

    void add (const float* left, const float* right, int n, StandardLoudnessMeter& meter, float tarnShortTerm)
    {
        for (int done = 0; done < n;)
        {
            const juce::int64 mark = markSample ((juce::int64) history.size() + 1);
            const int piece = (int) std::min ((juce::int64) (n - done), mark - position);
            meter.process (left + done, right + done, piece);
            const float* channels[] = { left + done, right + done };
            for (int c = 0; c < 2; ++c)
                peak = std::max ({ peak, truePeakMeter.processChannel (c, channels[c], piece), tarn::dsp::largestMagnitude (channels[c], piece) });
            done += piece;
            position += piece;
            if (position == mark)
                takePoint (meter, tarnShortTerm);
        }
    }

    // The last, shorter stretch of the programme, if any.
    History finish (const StandardLoudnessMeter& meter, float tarnShortTerm)
    {
        if (position > markSample ((juce::int64) history.size()))
            takePoint (meter, tarnShortTerm);
        return std::move (history);
    }

private:
    // Whole numbers of samples and hertz: the k-th mark is the first sample at or after k / 10 s.
    juce::int64 markSample (juce::int64 k) const { return (juce::int64) std::ceil ((double) k * sampleRate / 10.0); }

    void takePoint (const StandardLoudnessMeter& meter, float tarnShortTerm)
    {
        history.momentary.push_back ((float) meter.momentaryLufs());
        history.shortTerm.push_back ((float) meter.shortTermLufs());
        history.tarnShortTerm.push_back (tarnShortTerm);
        history.truePeak.push_back (peak > 0 ? 20.0f * std::log10 (peak) : -HUGE_VALF);
        peak = 0;
    }

    double sampleRate;
    TruePeakMeter truePeakMeter;
    juce::int64 position = 0;
    float peak = 0;
    History history;
};
// A linear bound at or above a block's true peak from the processor's reading of it in dB: its
// levels are within a few millionths of a dB, and it stops at +12 dB.
float truePeakBound (float truePeakDb)
{
    return truePeakDb >= 12.0f ? HUGE_VALF : std::pow (10.0f, truePeakDb / 20.0f) * 1.001f;
}

Events eventsOf (const ProgrammeEvents& measured, const Options& options, const Programme& programme, const StandardLoudnessMeter* reference)
{
    Events e;
    e.overCeilingDbtp = options.overCeilingDbtp;
    e.integerBits = programme.integerBits;
    e.list = measured.events();
    e.clips = measured.clipCount();
    e.overs = measured.overCount();
    e.maxTruePeak = measured.maxTruePeak();
    if (reference != nullptr && reference->measuresLoudness())
    {
        const auto figures = reference->figures();
        if (std::isfinite (figures.maxMomentaryLufs) && figures.maxMomentaryEndSample > 0)
        {
            e.maxMomentarySample = std::min ((juce::int64) figures.maxMomentaryEndSample, programme.lengthInSamples) - 1;
            e.maxMomentaryLufs = figures.maxMomentaryLufs;
        }
        if (std::isfinite (figures.maxShortTermLufs) && figures.maxShortTermEndSample > 0)
        {
            e.maxShortTermSample = std::min ((juce::int64) figures.maxShortTermEndSample, programme.lengthInSamples) - 1;
            e.maxShortTermLufs = figures.maxShortTermLufs;
        }
    }
    return e;
}
} // namespace

int Pass::severity() const
{
    if (! verdictsReady)
        return 3;
    switch (verdict())
    {
        case text::OverallVerdict::pass:    return 1;
        case text::OverallVerdict::watch:   return 2;
        case text::OverallVerdict::pushed:  return 4;
        case text::OverallVerdict::waiting: break;
    }
    return 0;
}

int Result::worstPass() const
{
    int worst = -1;
    for (size_t i = 0; i < passes.size(); ++i)
        if (worst < 0 || passes[i].severity() > passes[(size_t) worst].severity())
            worst = (int) i;
    return worst;
}

bool Result::judged() const
{
    return hasSignal() && std::all_of (passes.begin(), passes.end(), [] (const Pass& p) { return p.verdictsReady; });
}

juce::String Result::verdictText() const
{
    const int worst = worstPass();
    return worst >= 0 ? passes[(size_t) worst].verdictText() : text::programmeVerdictText (text::OverallVerdict::waiting);
}

bool Result::failsAt (text::OverallVerdict level) const
{
    const int worst = worstPass();
    return worst < 0 || ! passes[(size_t) worst].verdictsReady || passes[(size_t) worst].verdict() >= level;
}

Programme programmeOf (const juce::String& name, double sampleRate, juce::AudioBuffer<float> audio)
{
    auto held = std::make_shared<const juce::AudioBuffer<float>> (std::move (audio));
    Programme programme;
    programme.name = name;
    programme.sampleRate = sampleRate;
    programme.numChannels = 2;
    programme.lengthInSamples = held->getNumSamples();
    programme.read = [held] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        for (int c = 0; c < 2; ++c)
            dest.copyFrom (c, 0, *held, c, (int) start, numSamples);
        return numSamples;
    };
    return programme;
}

Programme demoProgramme() { return programmeOf ("demo programme", demo::sampleRate, demo::render()); }

Result analyse (const Programme& programme, const Options& options, const Progress& progress)
{
    Result result;
    result.name = programme.name;
    result.sampleRate = programme.sampleRate;
    result.numChannels = programme.numChannels;
    result.lengthInSamples = programme.lengthInSamples;
    result.blockSize = options.blockSize;
    result.destinationMode = options.destinationMode;

    const int blockSize = juce::jmax (1, options.blockSize);
    auto processor = std::make_unique<TarnAudioProcessor>();
    processor->destinationMode.store (options.destinationMode);
    processor->setRateAndBufferSizeDetails (programme.sampleRate, blockSize);
    processor->prepareToPlay (programme.sampleRate, blockSize);

    // The programme is read in long stretches (far fewer, larger reads from the file) and handed
    // to the processor a block at a time, as a host would.
    const int blocksPerRead = juce::jmax (1, 16384 / blockSize);
    juce::AudioBuffer<float> stretch (2, blockSize * blocksPerRead);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::unique_ptr<CsvRecorder> csv;
    if (options.recordCsv)
        csv = std::make_unique<CsvRecorder> (programme.sampleRate);

    std::shared_ptr<StandardLoudnessMeter> reference;
    if (options.reference)
    {
        reference = std::make_shared<StandardLoudnessMeter>();
        reference->prepare (programme.sampleRate);
    }

    std::unique_ptr<HistoryRecorder> history;
    if (options.recordHistory && reference != nullptr)
        history = std::make_unique<HistoryRecorder> (programme.sampleRate);

    ProgrammeEvents events;
    ProgrammeEvents::Settings eventSettings;
    eventSettings.sampleRate = programme.sampleRate;
    eventSettings.clipLevel = ProgrammeEvents::clipLevelFor (programme.integerBits);
    eventSettings.overLevel = std::pow (10.0f, options.overCeilingDbtp / 20.0f);
    eventSettings.capacity = options.eventCapacity;
    events.prepare (eventSettings);
    ChannelFaults faults;
    faults.prepare (programme.sampleRate, programme.numChannels, programme.integerBits);

    PassTracker passes;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::int64 position = 0;

    for (int asked; (asked = programme.framesToAsk (position, stretch.getNumSamples())) > 0;)
    {
        const int stretchLength = programme.read (stretch, position, asked);
        if (stretchLength < 0)
        {
            if (programme.describeReadFailure)
                result.error = programme.describeReadFailure();
            if (result.error.isEmpty())
                result.error = "could not be decoded after " + juce::String ((double) position / programme.sampleRate, 2) + " s";
            return result;
        }

        for (int offset = 0; offset < stretchLength; offset += blockSize)
        {
            const int n = juce::jmin (blockSize, stretchLength - offset);
            float* channels[] = { stretch.getWritePointer (0, offset), stretch.getWritePointer (1, offset) };
            buffer.setDataToReferTo (channels, 2, n);

            // The processor raises truePeakMaxSinceRead to each block's true peak, and the CSV takes
            // it out row by row. Taken out around the block, it gives the block's own, and what
            // the CSV has not taken yet is put back.
            const float notYetTaken = processor->truePeakMaxSinceRead.exchange (-200.0f);
            processor->processBlock (buffer, midi);
            position += n;
            const float blockTruePeakDb = processor->truePeakMaxSinceRead.load();
            processor->truePeakMaxSinceRead.store (juce::jmax (notYetTaken, blockTruePeakDb));
            result.maxTruePeakDb = juce::jmax (result.maxTruePeakDb, blockTruePeakDb);

            // The processor measured the block's true peak with the same interpolator: the events
            // look again only at blocks that may hold an over or a new maximum.
            events.process (channels[0], channels[1], n, truePeakBound (blockTruePeakDb));
            faults.process (channels[0], channels[1], n);
            passes.afterBlock (*processor, (double) (position - n) / programme.sampleRate, (double) position / programme.sampleRate);

            if (csv != nullptr)
                csv->afterBlock (*processor, position);
            if (history != nullptr)
                history->add (channels[0], channels[1], n, *reference, processor->lufsShort.load());
            else if (reference != nullptr)
                reference->process (channels[0], channels[1], n);
        }

        if (progress)
            progress (juce::jmin (1.0, (double) position / (double) juce::jmax ((juce::int64) 1, programme.lengthInSamples)));
        if (stretchLength < asked)
            break;   // the end of a source read to its end
    }
    result.lengthInSamples = position;
    if (programme.checkWhole)
    {
        result.error = programme.checkWhole();
        if (result.error.isNotEmpty())
            return result;
    }

    result.finalReadings = processor->loadReadings();
    result.reference = reference;
    events.finish();
    result.events = eventsOf (events, options, programme, reference.get());
    result.faults = { faults.findings(), faults.faults(), programme.integerBits };
    if (history != nullptr)
        result.history = history->finish (*reference, result.finalReadings.lufsShort);

    // Files rarely end in 3 s of silence: feed digital silence until a started pass freezes.
    // Quiet blocks add nothing to a pass.
    juce::AudioBuffer<float> silence (2, blockSize);
    const auto maxQuietBlocks = (juce::int64) std::ceil (4.0 * programme.sampleRate / blockSize) + 1;
    for (juce::int64 i = 0; i < maxQuietBlocks && processor->trackPassState.load() == 1; ++i)
    {
        silence.clear();
        processor->processBlock (silence, midi);
        position += blockSize;
        passes.afterBlock (*processor, (double) (position - blockSize) / programme.sampleRate, (double) position / programme.sampleRate);
    }

    result.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    result.passes = std::move (passes.passes);
    const int worst = result.worstPass();
    result.snapshot = worst >= 0 ? result.passes[(size_t) worst].snapshot : processor->getTrackPassSnapshot();
    result.trackPassState = result.hasSignal() ? 2 : processor->trackPassState.load();
    if (csv != nullptr)
        result.csv = csv->csv();
    result.ok = true;
    return result;
}
} // namespace tarn::analyser
