// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

extern "C"
{
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace tarn::input
{
namespace
{
// A message as plain printable ASCII: a damaged header's chunk names and a library's words about
// a damaged file may hold any bytes, which must not reach a report or a JSON string as they are.
std::string printable (std::string text)
{
    for (auto& c : text)
        if ((unsigned char) c < 0x20 || (unsigned char) c > 0x7e)
            c = '?';
    return text;
}

std::string cutShortText (double seconds)
{
    return "is cut short: the file ends before the " + secondsText (seconds) + " of audio its header declares";
}

// An Ogg stream ends with a page marked end-of-stream. A file cut short ends before it, and its
// last granule position, which FFmpeg takes for the length, is that of the last page still there.
// The last complete page is within the final two page lengths (65307 bytes at most each).
bool oggEndsItsStream (const std::string& path)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in)
        return true;
    const auto size = (std::int64_t) in.tellg();
    const auto tail = std::min<std::int64_t> (size, 2 * 65307);
    std::vector<unsigned char> bytes ((size_t) tail);
    in.seekg (size - tail);
    in.read (reinterpret_cast<char*> (bytes.data()), tail);

    bool sawPage = false, lastIsEnd = false;
    for (size_t i = 0; i + 27 <= bytes.size(); ++i)
    {
        if (std::memcmp (&bytes[i], "OggS", 4) != 0 || bytes[i + 4] != 0)
            continue;
        const size_t segments = bytes[i + 26];
        if (i + 27 + segments > bytes.size())
            break;
        size_t body = 0;
        for (size_t k = 0; k < segments; ++k)
            body += bytes[i + 27 + k];
        if (i + 27 + segments + body > bytes.size())
            continue;   // a page cut short, or "OggS" inside a packet
        sawPage = true;
        lastIsEnd = (bytes[i + 5] & 4) != 0;
        i += 27 + segments + body - 1;
    }
    return ! sawPage || lastIsEnd;
}

// The rules on what the stream is, before any decoding: empty when Tarn reads it.
std::string refusalOf (const StreamInfo& info)
{
    if (info.channels < 1 || info.channels > 2)
        return "has " + std::to_string (info.channels) + " channels; only mono and stereo files can be analysed";
    // A damaged header can claim any rate; beyond these the file is not audio anyone recorded (and
    // the seconds of silence that close a Track Pass would take minutes to feed).
    if (info.sampleRate < 1000.0 || info.sampleRate > 768000.0)
        return "has a sample rate of " + std::to_string (std::llround (info.sampleRate)) + " Hz; only 1 kHz to 768 kHz can be analysed";
    if (info.codec.rfind ("pcm_f64", 0) == 0)
        return "holds 64-bit floating-point samples; Tarn reads 32-bit floating-point and 8- to 32-bit integer PCM";
    // An AIFC file says "fl32" and sizes its samples again: a size other than 32 bits is integer
    // audio mislabelled, which read as floating point is noise far over full scale.
    if (info.codec.rfind ("pcm_f32", 0) == 0 && info.bitsPerCodedSample != 0 && info.bitsPerCodedSample != 32)
        return "is damaged: its header declares 32-bit floating-point samples of " + std::to_string (info.bitsPerCodedSample)
             + " bits (integer samples tagged as floating point?)";
    return {};
}

} // namespace

bool InputFile::open (const std::string& filePath, std::string& error)
{
    const bool opened = openChecked (filePath, error);
    error = printable (error);
    return opened;
}

bool InputFile::openChecked (const std::string& filePath, std::string& error)
{
    path = filePath;
    struct stat st {};
    if (::stat (path.c_str(), &st) != 0)
        error = "no such file";
    else if (S_ISDIR (st.st_mode))
        error = "is not a file";
    else if (! S_ISREG (st.st_mode))
        error = "is not a regular file (a pipe or a device); Tarn reads files, whose headers and ends it can go back to";
    if (! error.empty())
        return false;

    wav = readWavHeader (path);
    if (! wav.oversizedChunk.empty() || ! wav.unpaddedChunk.empty())
    {
        error = wavRefusal (wav);   // before the demuxer allocates what the chunk declares
        return false;
    }
    if (! decoder.open (path))
    {
        error = wavRefusal (wav);
        if (error.empty() && decoder.ranOut())
            error = "is cut short: the file ends inside its header";
        if (error.empty())
            error = probeAudioFormat (path).empty() ? "is not a readable audio file (" + decoder.error() + ")"
                                                    : "is damaged: " + decoder.error() + " (met on opening it)";
        return false;
    }
    error = refusalOf (info());
    if (! error.empty())
        return false;

    // FFmpeg takes a PCM WAV file's length from the file's size; its header declares its own.
    declared = info().declaredFrames;
    if (wav.hasData && ! wav.isRf64 && wav.dataSize > 0 && ! wav.dataSizeIsPlaceholder() && wav.blockAlign > 0
        && info().codec.rfind ("pcm_", 0) == 0)
        declared = wav.dataSize / (std::uint32_t) wav.blockAlign;
    if (wav.dataSizeIsPlaceholder())
        declared = -1;
    expected = declared >= 0 ? declared : std::max<std::int64_t> (0, info().estimatedFrames);
    return true;
}

std::string InputFile::finish() { return printable (verdict()); }

std::string InputFile::verdict()
{
    const auto frames = decoder.framesRead();
    const double rate = info().sampleRate;
    // An error in the last frame of a file that declares more, with nothing after it, is a file
    // cut short inside that frame.
    if (decoder.damaged() && (decoder.ranOut() || (declared > frames && decoder.nothingAfterError())))
        return declared > 0 ? cutShortText ((double) declared / rate)
                            : "is cut short: the file ends inside a frame at " + secondsText (decoder.errorSeconds());
    if (decoder.damaged())
        return "is damaged: " + decoder.error() + " at " + secondsText (decoder.errorSeconds());
    if (! decoder.openingError().empty())
        return "is damaged: " + decoder.openingError() + " (met on opening it)";
    if (declared >= 0 && frames < declared - info().lengthSlack)
        return cutShortText ((double) declared / rate);
    if (info().container == "ogg" && ! oggEndsItsStream (path))
        return "is cut short: the file ends inside its Ogg stream, before the page that closes it";
    return {};
}

std::string probeAudioFormat (const std::string& path)
{
    struct stat st {};
    if (::stat (path.c_str(), &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size == 0)
        return {};
    std::ifstream in (path, std::ios::binary);
    std::vector<unsigned char> bytes (4096 + AVPROBE_PADDING_SIZE, 0);
    in.read (reinterpret_cast<char*> (bytes.data()), 4096);
    AVProbeData probe {};
    probe.filename = path.c_str();
    probe.buf = bytes.data();
    probe.buf_size = (int) in.gcount();
    int score = 0;
    const auto* format = av_probe_input_format3 (&probe, 1, &score);
    // Text, pictures and the like probe as formats too; only a confident guess of a format that
    // carries audio counts.
    if (format == nullptr || score < AVPROBE_SCORE_EXTENSION)
        return {};
    struct Known { const char* name; const char* shown; };
    static const Known audioFormats[] = { { "wav", "WAV" }, { "w64", "Wave64" }, { "aiff", "AIFF" }, { "flac", "FLAC" }, { "ogg", "Ogg" },
                                          { "mp3", "MP3" }, { "mov,mp4,m4a,3gp,3g2,mj2", "MP4" }, { "aac", "AAC" }, { "caf", "CAF" },
                                          { "wv", "WavPack" }, { "ape", "Monkey's Audio" }, { "tta", "TTA" }, { "dsf", "DSF" },
                                          { "matroska,webm", "Matroska" }, { "asf", "ASF" }, { "au", "AU" }, { "ac3", "AC-3" },
                                          { "eac3", "E-AC-3" }, { "mpc", "Musepack" }, { "mpc8", "Musepack" } };
    for (const auto& known : audioFormats)
        if (std::strcmp (format->name, known.name) == 0)
            return std::string (known.shown) + " file";
    return {};
}
} // namespace tarn::input
