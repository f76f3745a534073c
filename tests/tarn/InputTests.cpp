// SPDX-License-Identifier: GPL-3.0-or-later
// The analyser's file input (tools/tarn/input/): every format read as the listener's player reads
// it, PCM exactly as before, and every damaged file refused. Encoded files are made by the
// `ffmpeg` tool from generated audio.
#include "AnalyserFixture.h"

#include <cstring>

using namespace analyser_tests;

namespace
{
// A stereo mix with movement, a little louder in its middle third.
float mix (int c, int i, double rate)
{
    const double t = i / rate;
    const double swell = t > 13.0 && t < 26.0 ? 1.6 : 1.0;
    return (float) (swell * (0.25 * std::sin (2 * pi * 220 * t + c) + 0.15 * std::sin (2 * pi * 3150 * t) * std::exp (-std::fmod (t, 0.25) / 0.05)));
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return bytes;
}

juce::File withBytes (const juce::File& file, const void* data, size_t size)
{
    EXPECT_TRUE (file.replaceWithData (data, size));
    return file;
}

// The whole programme as the analyser reads it, checked whole.
juce::AudioBuffer<float> decodedByTarn (const juce::File& file)
{
    tarn::analyser::Programme programme;
    juce::String error;
    EXPECT_TRUE (tarn::analyser::openFile (file, programme, error)) << error;
    juce::AudioBuffer<float> audio (2, 0);
    juce::AudioBuffer<float> block (2, 65536);
    for (int got = block.getNumSamples(); got == block.getNumSamples() && programme.read;)
    {
        got = programme.read (block, audio.getNumSamples(), block.getNumSamples());
        if (got <= 0)
            break;
        const int before = audio.getNumSamples();
        audio.setSize (2, before + got, true);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, before, block, c, 0, got);
    }
    if (programme.checkWhole)
        EXPECT_EQ (programme.checkWhole(), "") << file.getFileName();
    return audio;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < channels; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

class InputFiles : public AnalyserFiles
{
protected:
    // Runs the ffmpeg tool in the test folder; the arguments follow "ffmpeg -y".
    void ffmpeg (const juce::String& arguments)
    {
        const auto command = "cd '" + dir.getFullPathName() + "' && ffmpeg -nostdin -v error -y " + arguments;
        ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    }

    // Integrated loudness as ffmpeg's ebur128 filter measures it, LUFS.
    double ffmpegIntegrated (const juce::File& file)
    {
        const auto log = dir.getChildFile ("ebur128.log");
        const auto command = "ffmpeg -nostdin -v info -i '" + file.getFullPathName() + "' -af ebur128 -f null - 2> '" + log.getFullPathName() + "'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0);
        const auto summary = log.loadFileAsString().fromLastOccurrenceOf ("Integrated loudness:", false, false);
        return summary.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
    }

    tarn::analyser::Result analyseChecked (const juce::File& file)
    {
        tarn::analyser::Programme programme;
        juce::String error;
        EXPECT_TRUE (tarn::analyser::openFile (file, programme, error)) << file.getFileName() << ": " << error;
        return tarn::analyser::analyse (programme, {});
    }

    // Why a file is refused: on opening it, or once it has been read to its end.
    juce::String errorOf (const juce::File& file)
    {
        tarn::analyser::Programme programme;
        juce::String error;
        if (! tarn::analyser::openFile (file, programme, error))
            return error;
        const auto r = tarn::analyser::analyse (programme, {});
        EXPECT_FALSE (r.ok) << file.getFileName();
        return r.error;
    }
};

// The samples handed to the processor are the framework's readers' to the bit: the readings of
// every WAV, AIFF and FLAC file are what they were when those readers read them.
TEST_F (InputFiles, PcmDecodesToTheSameBitsAsTheFrameworkReaders)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    struct Case { juce::AudioFormat* format; const char* extension; int bits; };
    const Case cases[] = { { &wav, ".wav", 8 }, { &wav, ".wav", 16 }, { &wav, ".wav", 24 }, { &wav, ".wav", 32 },   // 32: floating point
                           { &aiff, ".aiff", 8 }, { &aiff, ".aiff", 16 }, { &aiff, ".aiff", 24 },
                           { &flac, ".flac", 16 }, { &flac, ".flac", 24 } };
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
            for (const int channels : { 1, 2 })
            {
                const auto name = juce::String (c.bits) + "-" + juce::String ((int) rate) + "-" + juce::String (channels) + c.extension;
                SCOPED_TRACE (name);
                // Past full scale too: integer formats clip it, floating point keeps it.
                const auto file = writeAudio (name, *c.format, channels, rate, 0.5, [rate] (int ch, int i) { return 2.2f * mix (ch, i, rate); }, c.bits);
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
                ASSERT_NE (reader, nullptr);
                juce::AudioBuffer<float> expected (2, (int) reader->lengthInSamples);
                ASSERT_TRUE (reader->read (&expected, 0, expected.getNumSamples(), 0, true, true));
                EXPECT_TRUE (sameBits (decodedByTarn (file), expected, channels));
            }

    // 32-bit integer WAV and AIFF, which the framework does not write.
    writeWav ("source.wav", 2, 48000, 0.5, [] (int c, int i) { return mix (c, i, 48000); });
    ffmpeg ("-i source.wav -c:a pcm_s32le int32.wav");
    ffmpeg ("-i source.wav -c:a pcm_s32be int32.aiff");
    for (const char* name : { "int32.wav", "int32.aiff" })
    {
        const auto file = dir.getChildFile (name);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr) << name;
        juce::AudioBuffer<float> expected (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&expected, 0, expected.getNumSamples(), 0, true, true));
        EXPECT_TRUE (sameBits (decodedByTarn (file), expected, 2)) << name;
    }
}

// Lossless formats decode to the source's samples; lossy ones to its length, gapless (the
// encoder's delay and padding trimmed), and to the loudness ffmpeg measures on them.
TEST_F (InputFiles, EveryFormatReadsAsTheListenersPlayerReadsIt)
{
    writeWav ("short.wav", 2, 48000, 4.0, [] (int c, int i) { return mix (c, i, 48000); });
    const auto source = decodedByTarn (dir.getChildFile ("short.wav"));
    ASSERT_EQ (source.getNumSamples(), 4 * 48000);

    struct Lossless { const char* name; const char* encode; };
    for (const auto& c : { Lossless { "flac-in.ogg", "-c:a flac" }, Lossless { "alac.m4a", "-c:a alac" }, Lossless { "alac.caf", "-c:a alac" },
                           Lossless { "pcm.caf", "-c:a pcm_s24be" }, Lossless { "pack.wv", "-c:a wavpack" }, Lossless { "wave.w64", "-c:a pcm_s24le" },
                           Lossless { "rf64.wav", "-c:a pcm_s24le -rf64 always" } })
    {
        SCOPED_TRACE (c.name);
        ffmpeg (juce::String ("-i short.wav ") + c.encode + " " + c.name);
        EXPECT_TRUE (sameBits (decodedByTarn (dir.getChildFile (c.name)), source, 2));
    }

    writeWav ("source.wav", 2, 48000, 40.0, [] (int c, int i) { return mix (c, i, 48000); });
    struct Lossy { const char* name; const char* encode; };
    for (const auto& c : { Lossy { "lame.mp3", "-c:a libmp3lame -b:a 320k" }, Lossy { "aac.m4a", "-c:a aac -b:a 256k" },
                           Lossy { "opus.opus", "-c:a libopus -b:a 160k" }, Lossy { "vorbis.ogg", "-c:a libvorbis -q:a 8" } })
    {
        SCOPED_TRACE (c.name);
        ffmpeg (juce::String ("-i source.wav ") + c.encode + " " + c.name);
        const auto file = dir.getChildFile (c.name);
        const auto r = analyseChecked (file);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.sampleRate, 48000.0);
        EXPECT_NEAR ((double) r.lengthInSamples, 40 * 48000.0, 48.0);   // 40.000 s within 1 ms
        ASSERT_NE (r.reference, nullptr);
        EXPECT_NEAR (r.reference->figures().integratedLufs, ffmpegIntegrated (file), 0.05);
    }
}

// Decoding is in floating point with nothing clipped: an encode of a file at full scale that
// overshoots reads above 0 dBFS.
TEST_F (InputFiles, EncodesThatOvershootFullScaleReadAboveIt)
{
    writeWav ("square.wav", 2, 48000, 12.0, [] (int, int i) { return (i / 60) % 2 == 0 ? 1.0f : -1.0f; });
    for (const char* name : { "square.mp3", "square.m4a" })
    {
        ffmpeg (juce::String ("-i square.wav -b:a 256k ") + name);
        const auto r = analyseChecked (dir.getChildFile (name));
        ASSERT_TRUE (r.ok) << name;
        EXPECT_GT (r.reference->figures().maxSamplePeakDbfs, 0.1) << name;
    }
}

// Damage anywhere refuses the whole file, one line naming the fault and the time of the first
// error, status 1, nothing measured: FLAC and Ogg files with bytes zeroed over their middle
// (FFmpeg's FLAC reader skips to the next frame it finds, its Ogg reader drops pages whose CRC
// fails, both without an error) or one byte flipped.
TEST_F (InputFiles, DamagedFilesAreRefusedWithTheTimeOfTheirFirstError)
{
    writeWav ("source.wav", 2, 48000, 30.0, [] (int c, int i) { return mix (c, i, 48000); });
    ffmpeg ("-i source.wav -c:a flac whole.flac");
    ffmpeg ("-i source.wav -c:a libvorbis whole.ogg");
    ffmpeg ("-i source.wav -c:a libopus whole.opus");

    for (const char* name : { "whole.flac", "whole.ogg", "whole.opus" })
    {
        const auto bytes = bytesOf (dir.getChildFile (name));
        const auto size = bytes.getSize();
        auto zeroed = bytes, flipped = bytes;
        std::memset (static_cast<char*> (zeroed.getData()) + size / 3, 0, size / 3);
        static_cast<char*> (flipped.getData())[size / 2] ^= 0x10;
        for (const auto& [damage, damaged] : { std::pair { "zeroed-", zeroed }, std::pair { "flipped-", flipped } })
        {
            const auto file = withBytes (dir.getChildFile (juce::String (damage) + name), damaged.getData(), damaged.getSize());
            SCOPED_TRACE (file.getFileName());
            const auto run = runTool ("analyse " + file.getFileName());
            EXPECT_EQ (run.status, 1);
            EXPECT_TRUE (run.out.isEmpty()) << run.out;
            EXPECT_TRUE (run.err.startsWith ("tarn: " + file.getFileName() + ": is damaged: ")) << run.err;
            EXPECT_EQ (run.err.indexOfChar ('\n'), run.err.length() - 1) << run.err;
            // The first error lies where the damage starts (within the page or frame before it).
            const double at = run.err.fromLastOccurrenceOf (" at ", false, false).upToFirstOccurrenceOf (" s", false, false).getDoubleValue();
            const double expected = damaged == zeroed ? 10.0 : 15.0;
            EXPECT_NEAR (at, expected, 1.5) << run.err;
        }
    }
}

// Files cut short are refused as such wherever the cut falls: a FLAC file inside its metadata
// (cover art, padding) or its audio, a truncated MP4 whose index was to come at its end.
TEST_F (InputFiles, FilesCutShortAreRefusedWhereverTheCutFalls)
{
    writeWav ("source.wav", 2, 48000, 8.0, [] (int c, int i) { return mix (c, i, 48000); });
    ffmpeg ("-f lavfi -i testsrc=s=320x240:d=1 -frames:v 1 cover.png");
    ffmpeg ("-i source.wav -i cover.png -map 0 -map 1 -c:a flac -c:v copy -disposition:v attached_pic art.flac");
    ffmpeg ("-i source.wav -c:a aac whole.m4a");
    const auto flac = bytesOf (dir.getChildFile ("art.flac"));
    const auto m4a = bytesOf (dir.getChildFile ("whole.m4a"));

    struct Case { const juce::MemoryBlock& bytes; size_t kept; const char* name; const char* error; };
    const Case cases[] = {
        { flac, 20, "in-streaminfo.flac", "is cut short: the file ends inside its header" },
        { flac, 2000, "in-picture.flac", "is cut short: the file ends inside its header" },
        { flac, flac.getSize() / 2, "in-audio.flac", "is cut short: the file ends before the 8.00 s of audio its header declares" },
        { m4a, m4a.getSize() / 2, "no-index.m4a", "is damaged: moov atom not found (met on opening it)" },
    };
    for (const auto& c : cases)
    {
        const auto file = withBytes (dir.getChildFile (c.name), c.bytes.getData(), c.kept);
        EXPECT_EQ (errorOf (file), c.error) << c.name;
    }
    const auto run = runTool ("analyse in-picture.flac");
    EXPECT_EQ (run.status, 1);
    EXPECT_EQ (run.err, "tarn: in-picture.flac: is cut short: the file ends inside its header\n");
}

// Odd layouts are read where ffmpeg and libsndfile read them, refused with the reason otherwise.
TEST_F (InputFiles, OddHeadersAreReadOrRefusedWithTheirReason)
{
    // A 16-bit WAV file of a tone whose low four bits are zero: 12-bit samples.
    juce::MemoryOutputStream wav;
    const int frames = 48000;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * 4);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort (2);
    wav.writeInt (48000);
    wav.writeInt (48000 * 4);
    wav.writeShort (4);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (frames * 4);
    for (int i = 0; i < frames * 2; ++i)
        wav.writeShort ((short) (16 * std::lround (2000 * std::sin (0.01 * i))));
    const auto bytes = wav.getMemoryBlock();
    const auto* b = static_cast<const char*> (bytes.getData());
    const size_t formatEnd = 12 + 8 + 16;
    const auto expected = decodedByTarn (withBytes (dir.getChildFile ("pcm16.wav"), bytes.getData(), bytes.getSize()));
    ASSERT_EQ (expected.getNumSamples(), frames);

    // Bits per sample 12 in 16-bit words.
    auto twelve = bytes;
    static_cast<char*> (twelve.getData())[12 + 8 + 14] = 12;
    EXPECT_TRUE (sameBits (decodedByTarn (withBytes (dir.getChildFile ("twelve.wav"), twelve.getData(), twelve.getSize())), expected, 2));

    // The data chunk before the format chunk.
    juce::MemoryOutputStream dataFirst;
    dataFirst.write (b, 12);
    dataFirst.write (b + formatEnd, bytes.getSize() - formatEnd);
    dataFirst.write (b + 12, formatEnd - 12);
    EXPECT_TRUE (sameBits (decodedByTarn (withBytes (dir.getChildFile ("data-first.wav"), dataFirst.getData(), dataFirst.getDataSize())), expected, 2));

    // A chunk of odd size with no pad byte after it, and a format chunk of 8 bytes.
    juce::MemoryOutputStream unpadded;
    unpadded.write (b, formatEnd);
    unpadded.write ("LIST", 4);
    unpadded.writeInt (3);
    unpadded.write ("abc", 3);
    unpadded.write (b + formatEnd, bytes.getSize() - formatEnd);
    juce::MemoryOutputStream shortFormat;
    shortFormat.write (b, 16);
    shortFormat.writeInt (8);
    shortFormat.write (b + 20, 8);
    shortFormat.write (b + formatEnd, bytes.getSize() - formatEnd);
    EXPECT_EQ (errorOf (withBytes (dir.getChildFile ("unpadded.wav"), unpadded.getData(), unpadded.getDataSize())),
               "is a damaged WAV file: its chunk 'LIST' has an odd size and no pad byte after it");
    EXPECT_EQ (errorOf (withBytes (dir.getChildFile ("short-format.wav"), shortFormat.getData(), shortFormat.getDataSize())),
               "is a damaged WAV file: its format chunk holds 8 bytes, too few to describe its samples");

    // A chunk declaring more than the file holds, which the demuxer would allocate whole (1.6 GB
    // for a file of 363 bytes, found by fuzzing); its name, not text, is shown printable.
    juce::MemoryOutputStream oversized;
    oversized.write (b, formatEnd);
    oversized.write ("\xff\xfe>\x01", 4);
    oversized.writeInt (0x7fffffff);
    oversized.write (b + formatEnd, bytes.getSize() - formatEnd);
    EXPECT_EQ (errorOf (withBytes (dir.getChildFile ("oversized.wav"), oversized.getData(), oversized.getDataSize())),
               "is a damaged WAV file: its chunk '?" "?>?' declares 2147483647 bytes, more than the file holds");

    // An AIFC file tagged "fl32" whose samples are 16-bit integers.
    juce::MemoryOutputStream aifc;
    const int aifcFrames = 4800;
    const auto big32 = [&aifc] (juce::uint32 v) { aifc.writeIntBigEndian ((int) v); };
    aifc.write ("FORM", 4);
    big32 (4 + 12 + 8 + 24 + 16 + (juce::uint32) aifcFrames * 4);
    aifc.write ("AIFCFVER", 8);
    big32 (4);
    big32 (0xA2805140);
    aifc.write ("COMM", 4);
    big32 (24);
    aifc.writeShortBigEndian (2);
    big32 ((juce::uint32) aifcFrames);
    aifc.writeShortBigEndian (16);
    const unsigned char rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };   // 48000 as an 80-bit float
    aifc.write (rate48k, 10);
    aifc.write ("fl32", 4);
    aifc.writeShort (0);   // an empty name
    aifc.write ("SSND", 4);
    big32 (8 + (juce::uint32) aifcFrames * 4);
    big32 (0);
    big32 (0);
    for (int i = 0; i < aifcFrames * 2; ++i)
        aifc.writeShortBigEndian ((short) (12000 * std::sin (0.01 * i)));
    EXPECT_EQ (errorOf (withBytes (dir.getChildFile ("fl32-16.aiff"), aifc.getData(), aifc.getDataSize())),
               "is damaged: its header declares 32-bit floating-point samples of 16 bits (integer samples tagged as floating point?)");
}

// A pipe or a device is refused at once, never waited on for ever; a file given as standard
// input is a file like any other.
TEST_F (InputFiles, PipesAreRefusedAtOnce)
{
    writeWav ("mix.wav", 2, 48000, 1.0, music);
    ASSERT_EQ (std::system (("mkfifo '" + dir.getChildFile ("fifo").getFullPathName() + "'").toRawUTF8()), 0);
    const juce::String reason = ": is not a regular file (a pipe or a device); Tarn reads files, whose headers and ends it can go back to\n";
    for (const auto& [arguments, name] : { std::pair { "analyse fifo", "fifo" }, std::pair { "analyse /dev/zero", "/dev/zero" } })
    {
        const auto run = runTool (arguments, "timeout 20");
        EXPECT_EQ (run.status, 1) << arguments;
        EXPECT_EQ (run.err, juce::String ("tarn: ") + name + reason) << arguments;
    }
    const auto fromPipe = runTool ("analyse -q /dev/stdin", "cat mix.wav | timeout 20");
    EXPECT_EQ (fromPipe.status, 1);
    EXPECT_EQ (fromPipe.err, "tarn: /dev/stdin" + reason);
    const auto redirected = runTool ("analyse -q /dev/stdin < mix.wav", "timeout 20");
    EXPECT_EQ (redirected.status, 0) << redirected.err;
}

// An output never replaces audio the analyser reads, in any format (the file is only probed).
TEST_F (InputFiles, OutputsNeverReplaceEncodedAudio)
{
    writeWav ("mix.wav", 2, 48000, 1.0, music);
    ffmpeg ("-i mix.wav -c:a libmp3lame reference.mp3");
    ffmpeg ("-i mix.wav -c:a aac approval.m4a");
    for (const auto& [name, format] : { std::pair { "reference.mp3", "MP3 file" }, std::pair { "approval.m4a", "MP4 file" } })
    {
        const auto run = runTool (juce::String ("analyse -q --json ") + name + " mix.wav");
        EXPECT_EQ (run.status, 2) << name;
        EXPECT_TRUE (run.err.startsWith (juce::String ("tarn: --json ") + name + ": holds audio (" + format + ")")) << run.err;
    }
}
