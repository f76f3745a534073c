// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Analyser.h"

#include <functional>

// The codec round trips of an analysed programme: which codecs run (each distinct one once,
// however many targets share it) and running them, on threads of their own when asked.
namespace tarn::analyser
{
// The codecs of the targets that document one (with `targets` checked) and those chosen by the
// user, each distinct setting once, with every target's gain (from the result's loudness).
std::vector<CodecCheck> planCodecChecks (const Result& result, const std::vector<const delivery::Target*>& targets,
                                         const std::vector<codec::Setting>& chosen);

// Runs every check over the programme. `open` gives a programme of its own for each check (a
// reader is not shared between threads); with `parallel` the checks run at once. `progress` gets
// the codecs running ("OPUS 160k (libopus)", or "AAC 256k, OPUS 160k" at once) and the fraction
// done (of the slowest), one call at a time. With `marks` each check also counts its overs in
// every step of a picture's history.
void runCodecChecks (std::vector<CodecCheck>& checks, const std::function<Programme()>& open, bool parallel, bool marks,
                     const std::function<void (const juce::String&, double)>& progress = {});

// The check of a target's codec, or nullptr (none documented, or not checked).
const CodecCheck* codecCheckFor (const Result& result, const delivery::Target& target);
} // namespace tarn::analyser
