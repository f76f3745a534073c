// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an audio file for analysis: the file is decoded once to its end and checked (input/),
// then decoded again, block by block, as the processor asks for it.

#include "Analyser.h"

#include "FileCheck.h"

namespace tarn::analyser
{
namespace
{
// The file's audio from the start, in order. A read from another position than the next (which
// the analysis never asks for) starts the decoding again and skips to it.
class FileReader
{
public:
    explicit FileReader (std::string filePath) : path (std::move (filePath)) {}

    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        if (decoder == nullptr || start < decoder->framesRead())
            restart();
        while (decoder->framesRead() < start)
        {
            const auto skip = (int) juce::jmin ((juce::int64) dest.getNumSamples(), start - decoder->framesRead());
            if (readInto (dest, skip) < skip)
                return false;
        }
        if (readInto (dest, numSamples) < numSamples)
            return false;
        if (channels == 1)
            dest.copyFrom (1, 0, dest, 0, 0, numSamples);
        return true;
    }

    juce::String failure() const
    {
        if (decoder != nullptr && decoder->damaged())
            return "is damaged: " + juce::String (decoder->error()) + " at " + juce::String (decoder->errorSeconds(), 2) + " s";
        return "is cut short: it ended while it was read";   // changed since it was checked
    }

private:
    void restart()
    {
        decoder = std::make_unique<input::Decoder>();
        decoder->open (path);
        channels = decoder->info().channels;
    }

    int readInto (juce::AudioBuffer<float>& dest, int numSamples)
    {
        if (channels < 1 || channels > 2)
            return 0;
        float* const channelPointers[] = { dest.getWritePointer (0), dest.getWritePointer (1) };
        return decoder->read (channelPointers, numSamples);
    }

    std::string path;
    std::unique_ptr<input::Decoder> decoder;
    int channels = 0;
};
} // namespace

bool openFile (const juce::File& file, Programme& programme, juce::String& error)
{
    const auto path = file.getFullPathName().toStdString();
    const auto checked = input::checkFile (path);
    if (! checked.ok)
    {
        error = juce::String::fromUTF8 (checked.error.c_str());
        return false;
    }

    programme.name = file.getFileName();
    programme.sampleRate = checked.info.sampleRate;
    programme.numChannels = checked.info.channels;
    programme.lengthInSamples = checked.frames;
    auto reader = std::make_shared<FileReader> (path);
    programme.read = [reader] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) { return reader->read (dest, start, numSamples); };
    programme.describeReadFailure = [reader] { return reader->failure(); };
    return true;
}
} // namespace tarn::analyser
