// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an audio file for analysis through the file input (input/): it decodes the file once,
// in order, as the processor asks for it, and checks it as it goes.

#include "Analyser.h"

#include "InputFile.h"

namespace tarn::analyser
{
namespace
{
// The file's audio from its start, in order (the analysis never asks for another position).
class FileReader
{
public:
    bool open (const std::string& path, std::string& error) { return file.open (path, error); }
    const input::InputFile& input() const noexcept { return file; }

    int read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)
    {
        if (start != file.framesRead())
            return -1;
        float* const channels[] = { dest.getWritePointer (0), dest.getWritePointer (1) };
        const int got = file.read (channels, numSamples);
        if (file.info().channels == 1)
            dest.copyFrom (1, 0, dest, 0, 0, got);
        return got;
    }

    juce::String checkWhole()
    {
        if (! checked)
        {
            verdict = juce::String::fromUTF8 (file.finish().c_str());
            checked = true;
        }
        return verdict;
    }

private:
    input::InputFile file;
    bool checked = false;
    juce::String verdict;
};
} // namespace

bool openFile (const juce::File& file, Programme& programme, juce::String& error)
{
    auto reader = std::make_shared<FileReader>();
    std::string refusal;
    if (! reader->open (file.getFullPathName().toStdString(), refusal))
    {
        error = juce::String::fromUTF8 (refusal.c_str());
        return false;
    }

    const auto& info = reader->input().info();
    programme.name = file.getFileName();
    programme.sampleRate = info.sampleRate;
    programme.numChannels = info.channels;
    programme.integerBits = info.integerBits;
    programme.lengthInSamples = reader->input().expectedFrames();
    programme.readToEnd = true;
    programme.read = [reader] (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) { return reader->read (dest, start, numSamples); };
    programme.describeReadFailure = [] { return juce::String ("could not be read in order"); };
    programme.checkWhole = [reader] { return reader->checkWhole(); };
    return true;
}
} // namespace tarn::analyser
