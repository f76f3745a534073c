// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavHeader.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace tarn::input
{
namespace
{
std::uint32_t little32 (std::istream& in)
{
    unsigned char b[4] = {};
    in.read (reinterpret_cast<char*> (b), 4);
    return (std::uint32_t) b[0] | (std::uint32_t) b[1] << 8 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[3] << 24;
}

int little16 (std::istream& in)
{
    unsigned char b[2] = {};
    in.read (reinterpret_cast<char*> (b), 2);
    return b[0] | b[1] << 8;
}

// Whether four printable characters, a chunk's name, stand at this position.
bool chunkNameAt (std::istream& in, std::int64_t position)
{
    in.clear();
    in.seekg (position);
    char name[4] = {};
    if (! in.read (name, 4))
        return false;
    return std::all_of (name, name + 4, [] (char c) { return std::isprint ((unsigned char) c) != 0; });
}

constexpr std::uint32_t tag (const char (&id)[5])
{
    return (std::uint32_t) (unsigned char) id[0] | (std::uint32_t) (unsigned char) id[1] << 8
         | (std::uint32_t) (unsigned char) id[2] << 16 | (std::uint32_t) (unsigned char) id[3] << 24;
}
} // namespace

WavHeader readWavHeader (const std::string& path)
{
    WavHeader h;
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return h;
    const auto fileSize = (std::int64_t) in.tellg();
    in.seekg (0);

    const auto riff = little32 (in);
    h.isRf64 = riff == tag ("RF64");
    h.riffSize = little32 (in);
    if ((riff != tag ("RIFF") && ! h.isRf64) || little32 (in) != tag ("WAVE") || ! in)
        return h;
    h.isWav = true;

    while (in && ! (h.hasData && h.hasFormat))
    {
        const auto type = little32 (in);
        const auto size = little32 (in);
        if (! in)
            break;
        const auto start = (std::int64_t) in.tellg();
        if (type == tag ("fmt "))
            h.formatSize = size;
        if (type != tag ("data") && start + size > fileSize && h.oversizedChunk.empty())
        {
            h.oversizedChunk = std::string (reinterpret_cast<const char*> (&type), 4);
            h.oversizedBytes = size;
        }
        if (type == tag ("fmt ") && size >= 16)
        {
            h.hasFormat = true;
            h.formatTag = little16 (in);
            h.channels = little16 (in);
            in.ignore (8);   // sample rate, byte rate
            h.blockAlign = little16 (in);
            h.bitsPerSample = little16 (in);
            if (h.formatTag == 0xfffe && size >= 40)
            {
                in.ignore (8);   // extension size, valid bits, channel mask
                h.formatTag = little16 (in);   // the sub-format GUID starts with the tag
            }
        }
        else if (type == tag ("data"))
        {
            h.hasData = true;
            h.dataStart = start;
            h.dataSize = size;
        }
        // A chunk of odd size is followed by a pad byte; a writer that left it out put the next
        // chunk's name one byte early.
        if ((size & 1) != 0 && ! chunkNameAt (in, start + size + 1) && chunkNameAt (in, start + size))
            h.unpaddedChunk = std::string (reinterpret_cast<const char*> (&type), 4);
        in.clear();
        in.seekg (start + size + (size & 1));
    }
    return h;
}

std::string wavRefusal (const WavHeader& wav)
{
    if (! wav.isWav)
        return {};
    if (! wav.unpaddedChunk.empty())
        return "is a damaged WAV file: its chunk '" + wav.unpaddedChunk + "' has an odd size and no pad byte after it";
    if (! wav.oversizedChunk.empty())
        return "is a damaged WAV file: its chunk '" + wav.oversizedChunk + "' declares " + std::to_string (wav.oversizedBytes)
             + " bytes, more than the file holds";
    if (! wav.hasFormat && wav.formatSize > 0)
        return "is a damaged WAV file: its format chunk holds " + std::to_string (wav.formatSize) + " bytes, too few to describe its samples";
    if (! wav.hasFormat || ! wav.hasData)
        return std::string ("is a damaged WAV file: it has no ") + (wav.hasFormat ? "data" : "format") + " chunk";
    if (wav.channels < 1 || wav.channels > 2)
        return "has " + std::to_string (wav.channels) + " channels; only mono and stereo files can be analysed";
    if (wav.formatTag == 3 && wav.bitsPerSample != 32)
        return "is a " + std::to_string (wav.bitsPerSample) + "-bit floating-point WAV file"
             + (wav.bitsPerSample == 64 ? "" : " (no such encoding: integer samples tagged as floating point?)")
             + "; Tarn reads 32-bit floating-point and 8- to 32-bit integer WAV";
    if (wav.formatTag == 1 && (wav.bitsPerSample < 1 || wav.bitsPerSample > 32))
        return "is a " + std::to_string (wav.bitsPerSample) + "-bit integer WAV file; Tarn reads 8- to 32-bit integer and 32-bit floating-point WAV";
    return {};
}
} // namespace tarn::input
