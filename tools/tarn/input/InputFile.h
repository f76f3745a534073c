// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"
#include "WavHeader.h"

#include <cstdint>
#include <string>

namespace tarn::input
{
// An audio file opened for the analysis, read once from its start, and checked as it is read.
// Opening refuses what Tarn does not read: not a regular file (a pipe or a device), no decoder for
// it, not mono or stereo at 1 kHz to 768 kHz, 64-bit floating-point samples, or floating-point
// samples its header sizes otherwise. Reading stops at the first error; once the end is reached,
// finish() says whether the file was whole: no error anywhere in it (else damaged, with the time
// of the first error), and not ending before the length its container declares or, for Ogg,
// before the page that closes its stream (else cut short). A WAV file written to a pipe, whose
// header could not be given its length, is read to its real end. Every message is worded to
// follow the file's name ("is damaged: CRC error at 12.34 s", "has 6 channels; ...").
class InputFile
{
public:
    // False with the reason when the file is refused.
    bool open (const std::string& path, std::string& error);

    const StreamInfo& info() const noexcept { return decoder.info(); }
    // The length the container declares, else the one it estimates (from the bit rate, say), else
    // 0: the real one is known once the file has been read to its end.
    std::int64_t expectedFrames() const noexcept { return expected; }

    // Decodes up to `frames` frames into dest (one pointer per channel of the file); fewer only at
    // the end of the file or at the first error.
    int read (float* const* dest, int frames) { return decoder.read (dest, frames); }
    std::int64_t framesRead() const noexcept { return decoder.framesRead(); }

    // After a read that returned fewer frames than asked: why the file is not whole, empty when it
    // is (reading stopped at its real end).
    std::string finish();

private:
    bool openChecked (const std::string& filePath, std::string& error);
    std::string verdict();

    std::string path;
    Decoder decoder;
    WavHeader wav;
    std::int64_t declared = -1;   // frames the header declares, -1 when it declares none
    std::int64_t expected = 0;
};

// The name of the format of the audio a regular file holds, when it holds one the analyser would
// read; empty otherwise. It only probes the file's first bytes: nothing is decoded.
std::string probeAudioFormat (const std::string& path);
} // namespace tarn::input
