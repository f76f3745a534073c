// SPDX-License-Identifier: GPL-3.0-or-later
// tarn: the Tarn meter as a command-line analyser.

#include "AnalyseCommand.h"
#include "Delivery.h"
#include "OutputFile.h"
#include "SnapshotCommand.h"

#include <csignal>
#include <iostream>

namespace
{
const char* const usage = R"(tarn )" TARN_VERSION R"( - the Tarn mastering meter, offline

Usage: tarn analyse [options] [--] [FILE...]
  or:  tarn snapshot [--view live|track-pass|guide] [--out FILE.png] [--force] [--] [FILE]
  or:  tarn --list-targets
  or:  tarn --help | --version

analyse plays each FILE (mono or stereo; see Files below for the formats) through the
Tarn processor in blocks and prints its TRACK PASS report: every row of the TRACK PASS
view and the overall verdict PASS, WATCH or PUSHED. After the file's last block it
feeds digital silence until the pass freezes. Mono files are analysed as dual mono.
With no FILE it analyses a built-in 30-second demo programme. With several files
a closing album table lists them all with the album's integrated loudness.

Every audible block of a file lands in a pass. A pass freezes after 3 s of quiet; when
audio follows, a new pass starts, and the report lists each pass (start, end, verdict).
The file's verdict, its row in the album table and --fail-on take the worst pass.
A file with no audible block at all (silent, empty, all NaN) reads NO SIGNAL. The
verdicts need at least 10 s of signal before they judge: a pass that ends sooner
judged nothing and reads TOO SHORT (its peaks and loudness are still reported).

Options:
  --target off|stream|club   destination target for push damage (default: stream)
  --block N                  block length in samples, 1 to 1048576 (default: 512)
  --json FILE                write the final readings, the Track Pass summary and every
                             pass of every file as JSON ('-' for standard output)
  --json-lines FILE          write one JSON object a line: each file's (as in --json's
                             "files") as it is done, in the order given, then with
                             several files {"album": ...}; to '-' or a FIFO each line
                             goes out as its file is done (a map step for batch tools)
  --files-from LIST          analyse the files named in LIST, one a line ('-' for
                             standard input), after any FILE given; empty lines name no
                             file; a list that cannot be read is a usage error
  -0, --null                 the names in the --files-from list end in NUL bytes
                             (find -print0), not line feeds
  --csv FILE                 write the Track Pass CSV recording, one row per 50 ms of
                             audio (per block, where a block is longer), stamped with
                             the time its audio ends, each with the highest true peak
                             since the row before ('-' for standard output, one file only; with
                             several files, FILE gets -1, -2, ... before its extension)
  --fail-on watch|pushed|deliver|codec|faults
                             exit with status 3 when a file's verdict is at or above
                             this level (NO SIGNAL and TOO SHORT fail at either level:
                             nothing was judged), or with deliver when a target of
                             --deliver fails: a broadcast target that does not pass, a
                             streaming target whose peaks after its gain are over its
                             ceiling, and every target for a file with no integrated
                             loudness; with codec when a codec of --codec-check or
                             --codec CLIPS; with faults when the CHECK section lists a
                             fault (a clip among them); several conditions separated by
                             commas all apply.
                             It needs a FILE: a gate over no file is a usage error
  --deliver NAME[,NAME...]   what each delivery target does with each file: the gain it
                             applies, the true peak after it, whether it turns the file
                             up at all and, for broadcast targets, PASS or FAIL. The
                             report closes with one line per target, and the album
                             table gives the album's gain. tarn --list-targets lists
                             the targets and their figures
  --codec-check              with --deliver: run each streaming target's documented codec
                             on each file as its listeners get it (resampled where the
                             service does, encoded at its bit rate with FFmpeg's encoder,
                             decoded in floating point) and give the decoded true peak
                             and sample peak, the samples over full scale (what a
                             fixed-point player clips) and the worst one's time, before
                             and after the target's gain; the result, at full volume:
                             OK, OVER CEILING (true peak above the target's ceiling) or
                             CLIPS n. A target with no documented codec says so. Each
                             codec runs once per file; under -j a file's codecs run at
                             once. A service's own encoder (Apple's AAC) may differ
  --codec NAME:RATEk[,...]   run codecs of your choice the same way, with no gain: aac,
                             opus (48 kHz), vorbis, mp3 (48 kHz at most), at the
                             file's rate (aac:256k,opus:160k,...)
  --plot FILE.png            draw each file's loudness history: momentary, short-term,
                             Tarn's LUFS-S, the integrated loudness and the target
                             (the first --deliver, else -14 LUFS), the true peak per
                             100 ms against the over ceiling with each clip and over
                             marked, the faults in its header, and each pass shaded
                             with its verdict ('-' for standard output, one file only;
                             with several files, FILE gets -1, -2, ... as with --csv;
                             with --codec-check, the first target's codec clips too)
  --markers FILE             write each file's clips, true-peak overs (regions) and the
                             moments of its maximum true peak, momentary and short-term
                             loudness (points) as markers: Audacity labels (.txt),
                             REAPER regions and markers (.csv) or a CUE sheet (.cue, at
                             1/75 s); '-' writes Audacity labels to standard output (one
                             file only); several files are numbered as with --csv
  --over-ceiling DB          the true-peak level above which a peak is an over (default:
                             the first --deliver target's ceiling, else -1 dBTP)
  --plot-size WxH            the picture's size in pixels (default 1200x600; from
                             640x360 to 8000x4000)
  --no-reference             skip the standard loudness section (ITU-R BS.1770 / EBU R 128:
                             integrated loudness with the relative gate, loudness range,
                             maximum momentary and short-term loudness, PLR), measured
                             in the same pass. Its true peak is Tarn's own 4x-oversampled
                             estimate (above Tarn's +12 dB ceiling, the sample peak).
                             Below 8 kHz the K-weighting is not defined and its loudness
                             figures read --.
  -j, --jobs N               analyse N files at once (default: one per core); the
                             outputs are the same as with -j 1, in the order given
  -q, --quiet                no report: only errors on standard error and the exit status
                             (--json and --csv are still written)
  -f, --force                let an output replace a file that holds audio (never one
                             of the files analysed)
  --                         the end of the options: what follows are files (with
                             nothing after it, there is no file: a usage error)
  -h, --help                 show this help

Every report closes with EVENTS (clips: runs of samples at full scale or an integer
format's largest code; overs of the ceiling; runs under 10 ms apart are one; the first
20 with their times, m:ss.mmm) and CHECK: the channel and format faults (clipping,
identical channels, a dead channel, an inverted polarity, DC offset, more than 2 s
below -60 dBFS at the head or tail, low bits never used) and the quiet at each end.

Outputs: with --json -, --json-lines -, --csv -, --plot - or --markers -, standard
output carries only the JSON, the CSV, the picture or the markers and the report goes
to standard error (two of them to - at once is a
usage error). A FILE that
exists as a regular file is replaced in one step, so it holds the old text or the new,
never a part; a FIFO or a device (/dev/stdout) is written in place. Refused before
anything is analysed (status 2): a directory; a missing folder; a name too long for
the file system; a file you may not write; one of the files analysed (the same file
by any name: ./mix.wav, a symbolic or hard link); a file that holds audio, unless
--force; two outputs naming the same file (after the -1, -2 numbering). Every refusal
and every failure to write is one line on standard error naming the file and the
reason; the other files are still analysed and what was already written stays.

With no FILE, analyse takes the built-in demo programme, unless --fail-on, -- or
--files-from is given: then no file is a usage error ("no input files"), so an empty
list in a script never passes. Reports, the JSON ("file") and the album table name each file by the
path given, so files of one name in different folders are told apart.

Files: read through FFmpeg's libraries: WAV (RF64, W64, BWF), AIFF and AIFC, FLAC
(native and in Ogg), ALAC, WavPack, CAF, MP3, AAC and ALAC in MP4/M4A, Opus and Ogg
Vorbis, at their own rate and bit depth (no resampling), decoded in floating point
with nothing clipped. Gapless: an MP3's encoder delay and padding (its LAME header),
an M4A's edit list and an Opus pre-skip are trimmed, so a file reads as long as its
source. Integrity: any decoder or demuxer error (a CRC mismatch, lost sync, a corrupt
packet, an Ogg page missing, a jump in the stream's timestamps) makes the file
damaged, and a file ending before the length its container declares (or, for Ogg,
before the page that closes its stream) is cut short: either is one line naming
the file, the fault and the time of the first error, status 1, and no figures.
A WAV written to a pipe, whose header holds a placeholder length (ffmpeg's
0xFFFFFFFF, sox's whole frames below 0x7FFFF000, or 0), is read to its real end.
Refused with the reason: more than two channels, rates outside 1 kHz to 768 kHz,
64-bit floating-point samples, floating-point tags on integer samples, and a FILE
that is not a regular file (a pipe or a device).

snapshot plays FILE (or the demo programme) through the processor with the plug-in
window open on it, then writes the window as a PNG: the LIVE view (740 x 786, the
default), the TRACK PASS view after the pass has frozen (740 x 694) or the GUIDE
(740 x 640). --out names the picture (default: tarn-<view>.png), with the same rules
(--force included).

Exit status:
  0  every file analysed, none reached --fail-on, every output written
  1  a file could not be analysed (the others still are), a codec failed (its
     encoder's reason is given; the other codecs still run), or an output (a file,
     or the report on standard output) could not be written
  2  bad usage, or an output named that cannot be written (checked before any work)
  3  a verdict reached --fail-on (NO SIGNAL and TOO SHORT reach every level), with
     --fail-on deliver a delivery target failed, with --fail-on codec a codec
     result was CLIPS, or with --fail-on faults a fault was found
  When a verdict reaches --fail-on and an output also fails, 1 wins: the run is not
  complete, so its QC result is not given.
)";

int usageError (const juce::String& message)
{
    std::cerr << "tarn: " << message << "\nTry 'tarn --help'.\n";
    return 2;
}

// Help and version text go to standard output; a failure to write them is an error too.
int printOut (const juce::String& text)
{
    if (tarn::output::StandardOutput::write (text))
        return 0;
    std::cerr << "tarn: " << tarn::output::StandardOutput::failure() << "\n";
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // A closed pipe is a write error to report, not a signal that ends the tool without a word.
    std::signal (SIGPIPE, SIG_IGN);
    tarn::output::StandardOutput::guardDescriptors();

    juce::ScopedJuceInitialiser_GUI juce;   // message manager for JUCE's file and format classes

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
        return printOut (usage);
    if (args[0] == "--version")
        return printOut (juce::String ("tarn ") + TARN_VERSION + "\n");
    if (args[0] == "--list-targets")
        return printOut (tarn::delivery::listText());

    const auto command = args[0];
    args.remove (0);

    if (command == "analyse" || command == "analyze")
    {
        tarn::cli::Arguments arguments;
        juce::String error;
        if (! tarn::cli::parseAnalyseArguments (args, arguments, error))
            return usageError (error);
        if (arguments.help)
            return printOut (usage);
        // A list or an output refused is one line naming it: the command itself was well formed.
        if (! tarn::cli::loadInputs (arguments, error) || ! tarn::cli::checkOutputs (arguments, error))
        {
            std::cerr << "tarn: " << error << "\n";
            return 2;
        }
        return tarn::cli::analyseCommand (arguments);
    }

    if (command == "snapshot")
        return tarn::snapshot::command (args);

    return usageError ("unknown command '" + command + "'");
}
