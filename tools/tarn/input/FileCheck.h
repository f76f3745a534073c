// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"

#include <cstdint>
#include <string>

namespace tarn::input
{
// A file opened and decoded to its end, once, before anything is measured: either it is whole
// and Tarn reads its kind of audio, or `error` says why not, worded to follow the file's name
// ("is damaged: CRC error at 12.34 s", "is cut short: ...", "has 6 channels; ...").
struct CheckedFile
{
    bool ok = false;
    std::string error;
    StreamInfo info;
    std::int64_t frames = 0;   // the audio's whole length, as decoded
};

// A file is refused when it is not a regular file (a pipe or a device: it would have to be read
// twice), when no decoder reads it, when it is not mono or stereo at 1 kHz to 768 kHz, holds
// 64-bit floating-point samples or floating-point samples its header sizes otherwise, when any
// error is met in decoding it (damaged), and when it ends before the length its container
// declares or, for Ogg, before the page that closes its stream (cut short). A WAV file written to
// a pipe, whose header could not be given its length, is read to its real end.
CheckedFile checkFile (const std::string& path);

// The name of the format of the audio a regular file holds, when it holds one the analyser would
// read; empty otherwise. It only probes the file's first bytes: nothing is decoded.
std::string probeAudioFormat (const std::string& path);
} // namespace tarn::input
