// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodecCheck.h"

#include "Report.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace tarn::analyser
{
juce::String CodecCheck::resultText (double ceilingDbtp) const
{
    if (! measurement.ok)
        return "FAILED: " + juce::String (measurement.error);
    if (measurement.samplesOver > 0)
        return "CLIPS " + juce::String (measurement.samplesOver);
    if (std::isfinite (ceilingDbtp) && measurement.truePeakDbtp > ceilingDbtp)
        return "OVER CEILING";
    return "OK";
}

std::vector<CodecCheck> planCodecChecks (const Result& r, const std::vector<const delivery::Target*>& targets,
                                         const std::vector<codec::Setting>& chosen)
{
    std::vector<CodecCheck> checks;
    const auto checkOf = [&checks] (const codec::Setting& s) -> CodecCheck&
    {
        for (auto& c : checks)
            if (c.setting == s)
                return c;
        checks.push_back ({});
        checks.back().setting = s;
        return checks.back();
    };
    for (const auto* t : targets)
        if (t->codec != nullptr)
        {
            auto& c = checkOf ({ codec::find (t->codec), t->codecKbps, t->codecSampleRate });
            c.targets.push_back (t);
            c.gainsDb.push_back (deliveryOf (r, *t).gainDb);
        }
    for (const auto& s : chosen)
        checkOf (s).chosen = true;
    return checks;
}

namespace
{
void runOne (CodecCheck& c, const Programme& p, bool marks, const std::function<void (double)>& progress)
{
    if (! p.read)
    {
        c.measurement.error = "the file could not be opened again";
        return;
    }
    juce::AudioBuffer<float> block (2, 4096);
    const codec::Reader read = [&] (float* left, float* right, std::int64_t start, int count)
    {
        if (count > block.getNumSamples())
            block.setSize (2, count);
        if (p.read (block, start, count) != count)
            return false;
        std::copy_n (block.getReadPointer (0), count, left);
        std::copy_n (block.getReadPointer (1), count, right);
        return true;
    };
    // A target with no loudness has no gain: its figures after the gain stay unknown.
    std::vector<double> gains;
    for (double g : c.gainsDb)
        gains.push_back (std::isfinite (g) ? g : 0.0);
    c.measurement = codec::roundTrip (c.setting, p.sampleRate, p.lengthInSamples, read, gains, progress, marks ? History::step : 0.0);
}
} // namespace

void runCodecChecks (std::vector<CodecCheck>& checks, const std::function<Programme()>& open, bool parallel, bool marks,
                     const std::function<void (const juce::String&, double)>& progress)
{
    const auto nameOf = [] (const CodecCheck& c) { return juce::String (c.setting.codec->name) + " " + juce::String (c.setting.bitrateKbps) + "k"; };
    if (! parallel || checks.size() < 2)
    {
        for (auto& c : checks)
        {
            const auto label = nameOf (c) + " (" + c.setting.codec->encoderText + ")";
            runOne (c, open(), marks, [&] (double f) { if (progress) progress (label, f); });
        }
        return;
    }
    juce::StringArray names;
    for (const auto& c : checks)
        names.add (nameOf (c));
    const auto label = names.joinIntoString (", ");
    std::mutex mutex;
    std::vector<double> done (checks.size(), 0.0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < checks.size(); ++i)
        threads.emplace_back ([&, i]
        {
            runOne (checks[i], open(), marks, [&] (double f)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done[i] = f;
                if (progress)
                    progress (label, *std::min_element (done.begin(), done.end()));
            });
        });
    for (auto& t : threads)
        t.join();
}

const CodecCheck* codecCheckFor (const Result& r, const delivery::Target& target)
{
    for (const auto& c : r.codecChecks)
        if (std::find (c.targets.begin(), c.targets.end(), &target) != c.targets.end())
            return &c;
    return nullptr;
}
} // namespace tarn::analyser
