// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn::input
{
// A time in a message about a file: "12.34 s".
std::string secondsText (double seconds);

// What a file's audio stream is, as its container and codec declare it.
struct StreamInfo
{
    std::string container;       // FFmpeg's name for the container ("wav", "flac", "mov,mp4,m4a,3gp,3g2,mj2", ...)
    std::string codec;           // and for the codec ("pcm_s24le", "mp3", ...)
    double sampleRate = 0;       // Hz
    int channels = 0;
    int bitsPerCodedSample = 0;  // the header's sample size, where it has one (0 otherwise)
    bool floatingPoint = false;  // uncompressed floating-point samples
    int integerBits = 0;         // a lossless integer format's word (its largest code is full scale); 0 otherwise
    std::int64_t declaredFrames = -1;   // the length the container declares, -1 when it declares none
    std::int64_t estimatedFrames = -1;  // the container's estimate of it (from the bit rate, say), -1 when none
    // How far short of the declared length a whole stream may decode: a lossy codec's declared
    // length may count its encoder delay and padding, which the decoder trims (0 when lossless).
    std::int64_t lengthSlack = 0;
};

// One audio file decoded in order, from its start, into floating point at its own rate and
// channel count: no resampling, no clipping, no dither. FFmpeg's error concealment is off and its
// checks (CRCs, bitstream, buffers) on; every error the libraries return or only log while this
// decoder works counts, and so does a jump in the stream's timestamps (a stretch of audio lost).
// The first one is kept, with the time it happened, and ends the decoding.
//
// Gapless trimming is FFmpeg's (the encoder delay and padding an MP3's LAME header, an MP4's edit
// list or an Opus header declares), and the output ends at the length the container declares
// when it declares one and the codec's last frame runs past it.
class Decoder
{
public:
    Decoder();
    ~Decoder();
    Decoder (const Decoder&) = delete;
    Decoder& operator= (const Decoder&) = delete;

    // Opens a file; false with error() saying why (the libraries' own words).
    bool open (const std::string& path);

    const StreamInfo& info() const noexcept;

    // Decodes up to `frames` frames into dest (one pointer per channel of the file). Returns the
    // frames written: fewer only at the end of the stream or at the first error (then damaged()).
    int read (float* const* dest, int frames);

    std::int64_t framesRead() const noexcept;
    bool damaged() const noexcept;
    // The first error, worded for a report ("CRC error at 12.34 s"); empty while there is none.
    const std::string& error() const noexcept;
    // Where the first error happened, in seconds of audio from the start.
    double errorSeconds() const noexcept;
    // An error met while opening, when the libraries read ahead of the audio (the end of an Ogg
    // stream, say); the decoding goes on and meets it where it is, or not at all.
    const std::string& openingError() const noexcept;
    // The error that stopped the opening or the decoding was the file ending where more was due.
    bool ranOut() const noexcept;
    // After an error: the stream holds nothing more past it (it was in the file's last frame).
    // Reads on to find out; call it once, when the decoding is over.
    bool nothingAfterError();

    struct State;   // FFmpeg's contexts and the error accounting, in Decoder.cpp

private:
    std::unique_ptr<State> state;
};
} // namespace tarn::input
