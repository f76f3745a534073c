// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"
#include "FuzzTargets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string scratchPath()
{
    const std::string folder = ::access ("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/tarn-fuzz-input-" + std::to_string (::getpid());
}

void writeFile (const std::string& path, const std::uint8_t* data, std::size_t size)
{
    auto* out = std::fopen (path.c_str(), "wb");
    if (out == nullptr || std::fwrite (data, 1, size, out) != size || std::fclose (out) != 0)
        std::abort();
}
} // namespace

void tarn::fuzz::input (const std::uint8_t* data, std::size_t size)
{
    static const auto path = scratchPath();
    writeFile (path, data, size);

    // The whole check: open, decode to the end, the error accounting and the length rules.
    tarn::input::InputFile file;
    std::string error;
    if (file.open (path, error))
    {
        // What opens is what the analysis is promised: mono or stereo at a rate it takes.
        const auto& info = file.info();
        if (info.channels < 1 || info.channels > 2 || info.sampleRate < 1000 || info.sampleRate > 768000 || ! error.empty())
            std::abort();
        std::vector<float> scratch (2 * 4096);
        float* const dest[] = { scratch.data(), scratch.data() + 4096 };
        while (file.read (dest, 4096) == 4096)
        {
        }
        (void) file.finish();
    }
    else if (error.empty())
        std::abort();   // every refusal says why
    (void) tarn::input::probeAudioFormat (path);
    std::remove (path.c_str());
}

#if TARN_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    tarn::fuzz::input (data, size);
    return 0;
}
#endif
