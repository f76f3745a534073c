// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace tarn::input
{
// What a WAV header says, read chunk by chunk without decoding anything.
struct WavHeader
{
    bool isWav = false, isRf64 = false, hasFormat = false, hasData = false;
    int formatTag = 0;   // 1 integer PCM, 3 floating point, 0xfffe extensible (then its sub-format's tag)
    int channels = 0, bitsPerSample = 0, blockAlign = 0;
    std::uint32_t formatSize = 0;   // bytes in the format chunk
    std::string unpaddedChunk;      // a chunk of odd size not padded to an even one, when there is one
    std::string oversizedChunk;     // a chunk before the data declaring more bytes than the file holds
    std::int64_t oversizedBytes = 0;
    std::uint32_t riffSize = 0;   // the length the RIFF header declares (RF64: a placeholder)
    std::int64_t dataStart = 0;   // bytes
    std::uint32_t dataSize = 0;   // bytes

    // A header written to a pipe cannot be gone back to once the length is known, so the writer
    // leaves a size that stands for "unknown": 0xFFFFFFFF, or the largest whole number of frames
    // below 0x7FFFF000. Such a file holds audio up to its real end. A header of a file that was
    // cut short declares the size the file had.
    bool dataSizeIsPlaceholder() const noexcept
    {
        return ! isRf64 && hasData
            && (dataSize == 0xffffffffu || (blockAlign > 0 && dataSize == 0x7ffff000u / (std::uint32_t) blockAlign * (std::uint32_t) blockAlign));
    }
};

WavHeader readWavHeader (const std::string& path);

// Why a WAV file the decoder would not open, or that its header describes wrongly, cannot be
// read: empty when the header gives no reason.
std::string wavRefusal (const WavHeader& header);
} // namespace tarn::input
