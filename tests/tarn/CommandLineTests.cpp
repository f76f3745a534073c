// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as scripts use it: what goes to which stream, what is written where, and the
// exit status.

#include "AnalyserFixture.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace analyser_tests;

namespace
{
// /dev/stdout must still be the link to the descriptor, and /dev/full the device. A tool that
// replaced one (possible as root) would have left a regular file there: the test puts back what
// was there and fails.
void expectDevicesIntact()
{
    struct stat st {};
    if (lstat ("/dev/stdout", &st) != 0 || ! S_ISLNK (st.st_mode))
    {
        ADD_FAILURE() << "/dev/stdout was replaced";
        unlink ("/dev/stdout");
        EXPECT_EQ (symlink ("/proc/self/fd/1", "/dev/stdout"), 0);
    }
    if (lstat ("/dev/full", &st) != 0 || ! S_ISCHR (st.st_mode))
    {
        ADD_FAILURE() << "/dev/full was replaced";
        unlink ("/dev/full");
        EXPECT_EQ (mknod ("/dev/full", S_IFCHR | 0666, makedev (1, 7)), 0);
    }
}

class CommandLine : public AnalyserFiles
{
protected:
    void SetUp() override
    {
        AnalyserFiles::SetUp();
        writeWav ("mix.wav", 2, 48000, 4.0, music);
    }
};
} // namespace

TEST_F (CommandLine, MachineOutputsOnStandardOutputCarryNothingElse)
{
    const auto json = runTool ("analyse --json - mix.wav");
    EXPECT_EQ (json.status, 0) << json.err;
    EXPECT_TRUE (json.out.startsWith ("{"));
    EXPECT_EQ (juce::JSON::parse (json.out)["files"][0]["file"].toString(), "mix.wav") << json.out;
    EXPECT_TRUE (json.err.contains ("OVERALL TRACK HEALTH")) << json.err;   // the report went to standard error

    const auto csv = runTool ("analyse --csv - mix.wav");
    EXPECT_EQ (csv.status, 0) << csv.err;
    const auto lines = juce::StringArray::fromLines (csv.out.trimEnd());
    EXPECT_EQ (lines.size(), 1 + 4 * 20);
    EXPECT_TRUE (lines[0].startsWith ("t_sec,"));
    EXPECT_TRUE (csv.err.contains ("OVERALL TRACK HEALTH"));

    const auto quiet = runTool ("analyse -q --json - mix.wav");
    EXPECT_EQ (quiet.status, 0);
    EXPECT_TRUE (juce::JSON::parse (quiet.out)["files"].isArray());
    EXPECT_EQ (quiet.err, "");
}

TEST_F (CommandLine, UsageErrorsExitWithStatus2AndOneReason)
{
    struct Case { const char* arguments; const char* message; };
    const Case cases[] = {
        { "analyse --json - --csv - mix.wav", "tarn: only one of --json, --json-lines, --csv, --plot and --markers can take standard output" },
        { "analyse --json-lines - --plot - mix.wav", "tarn: only one of --json, --json-lines, --csv, --plot and --markers can take standard output" },
        { "analyse -0 mix.wav", "tarn: -0 goes with --files-from LIST" },
        { "analyse --csv - mix.wav mix.wav", "tarn: --csv - takes one file" },
        { "analyse --block 0", "tarn: --block takes a whole number" },
        { "analyse -j 0 mix.wav", "tarn: -j takes a whole number from 1 to 1024" },
        { "analyse --json", "tarn: --json needs a value" },
        { "analyse -x mix.wav", "tarn: unknown option -x" },
        { "analyse --deliver spotify,napster mix.wav", "tarn: unknown delivery target 'napster'; the known ones: ebu-r128, atsc-a85, spotify," },
        { "analyse --fail-on deliver mix.wav", "tarn: --fail-on deliver needs --deliver NAME" },
        { "analyse --fail-on pushed,loud mix.wav", "tarn: --fail-on takes watch, pushed, deliver, codec or faults" },
        { "analyse --codec flac:256k mix.wav", "tarn: --codec: unknown codec 'flac'; the known ones: aac, opus, vorbis, mp3" },
        { "analyse --codec aac mix.wav", "tarn: --codec: codec 'aac' needs a bit rate in kbit/s" },
        { "analyse --codec vorbis:2000k mix.wav", "tarn: --codec: libvorbis refuses 2000 kbit/s" },
        { "analyse --codec-check mix.wav", "tarn: --codec-check needs --deliver NAME" },
        { "analyse --fail-on codec --deliver spotify mix.wav", "tarn: --fail-on codec needs --codec-check or --codec" },
        { "analyse --deliver ebu-r128 --no-reference mix.wav", "tarn: --deliver needs the standard loudness" },
        { "analyse --plot p.png --no-reference mix.wav", "tarn: --plot needs the standard loudness" },
        { "analyse --plot p.png --plot-size 320x200 mix.wav", "tarn: --plot-size takes WIDTHxHEIGHT" },
        { "analyse --plot - mix.wav mix.wav", "tarn: --plot - takes one file" },
        { "analyse --markers - --json - mix.wav", "tarn: only one of --json, --json-lines, --csv, --plot and --markers can take standard output" },
        { "analyse --plot no/such/folder/p.png mix.wav", "tarn: --plot no/such/folder/p.png: cannot be written" },
        { "frobnicate", "tarn: unknown command 'frobnicate'" },
        { "", "Usage:" },   // bare `tarn`: the usage, on standard error
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.status, 2) << c.arguments;
        EXPECT_EQ (run.out, "") << c.arguments;
        EXPECT_TRUE (run.err.contains (c.message)) << c.arguments << ": " << run.err;
    }
}

TEST_F (CommandLine, SeveralJobsWriteWhatOneJobWrites)
{
    // Files of different lengths, one unreadable, one silent: the slower first file must not let
    // a later one jump the queue in any output.
    writeWav ("long.wav", 2, 48000, 9.0, music);
    writeWav ("short.wav", 1, 44100, 2.0, [] (int, int i) { return (float) (0.5 * std::sin (i * 0.05)); });
    writeWav ("silent.wav", 2, 48000, 1.0, [] (int, int) { return 0.0f; });
    const juce::String files = " long.wav missing.wav short.wav silent.wav mix.wav";

    const auto one = runTool ("analyse -j 1 --json one.json --csv one.csv" + files);
    const auto three = runTool ("analyse --jobs 3 --json three.json --csv three.csv" + files);
    EXPECT_EQ (one.status, 1);   // missing.wav
    EXPECT_EQ (three.status, one.status);
    EXPECT_EQ (three.out, one.out);
    EXPECT_EQ (three.err, one.err);
    EXPECT_TRUE (one.out.contains ("ALBUM")) << one.out;
    EXPECT_EQ (dir.getChildFile ("three.json").loadFileAsString(), dir.getChildFile ("one.json").loadFileAsString());
    for (const auto* n : { "-1", "-3", "-4", "-5" })
        EXPECT_EQ (dir.getChildFile (juce::String ("three") + n + ".csv").loadFileAsString(),
                   dir.getChildFile (juce::String ("one") + n + ".csv").loadFileAsString()) << n;
}

TEST_F (CommandLine, ConventionsScriptsExpect)
{
    const auto version = runTool ("--version");
    EXPECT_EQ (version.status, 0);
    EXPECT_TRUE (version.out.startsWith ("tarn 0.")) << version.out;

    const auto help = runTool ("analyse --help");
    EXPECT_EQ (help.status, 0);
    for (const auto* rule : { "NO SIGNAL", "--quiet", "1 wins", "standard error", "cut short", "TOO SHORT", "--force",
                              "one of the files analysed", "no input files", "two outputs naming the same file" })
        EXPECT_TRUE (help.out.contains (rule)) << rule;

    // --quiet: nothing but the exit status, and errors.
    const auto quiet = runTool ("analyse -q mix.wav missing.wav");
    EXPECT_EQ (quiet.status, 1);
    EXPECT_EQ (quiet.out, "");
    EXPECT_EQ (quiet.err, "tarn: missing.wav: no such file\n");

    // `--` ends the options: a file may start with a dash.
    ASSERT_TRUE (dir.getChildFile ("mix.wav").copyFileTo (dir.getChildFile ("-dash.wav")));
    const auto dashed = runTool ("analyse -- -dash.wav");
    EXPECT_EQ (dashed.status, 0) << dashed.err;
    EXPECT_TRUE (dashed.out.startsWith ("-dash.wav  (0:04, 48000 Hz, stereo)")) << dashed.out;
}

TEST_F (CommandLine, OutputsNeverDestroyWhatIsThere)
{
    // A directory is refused before any work, and left as it was.
    const auto folder = dir.getChildFile ("results");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("kept.txt").replaceWithText ("kept"));
    for (const auto* arguments : { "analyse --json results mix.wav", "analyse --csv results mix.wav", "snapshot --out results mix.wav" })
    {
        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, 2) << arguments;
        EXPECT_TRUE (run.err.contains ("results: is a directory")) << run.err;
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
        EXPECT_EQ (folder.getChildFile ("kept.txt").loadFileAsString(), "kept");
    }

    // A FIFO is written in place: it is still a FIFO afterwards, and the reader got the JSON.
    const auto fifo = dir.getChildFile ("pipe");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto read = runTool ("analyse -q --json pipe mix.wav & timeout 60 cat pipe > from-pipe.json; wait");
    struct stat st {};
    ASSERT_EQ (stat (fifo.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
    EXPECT_EQ (juce::JSON::parse (dir.getChildFile ("from-pipe.json"))["files"][0]["file"].toString(), "mix.wav") << read.err;

    // /dev/stdout leading to a file: the JSON follows the report, which is kept.
    const auto device = runTool ("analyse --json /dev/stdout mix.wav > both.txt");
    expectDevicesIntact();
    EXPECT_EQ (device.status, 0) << device.err;
    const auto both = dir.getChildFile ("both.txt").loadFileAsString();
    EXPECT_TRUE (both.startsWith ("mix.wav  (0:04")) << both;
    EXPECT_TRUE (both.fromFirstOccurrenceOf ("\n{", true, false).trim().endsWith ("}"));

    // The same for a picture: the PNG reaches standard output whole.
    const auto picture = runTool ("snapshot --out /dev/stdout mix.wav > picture.png");
    expectDevicesIntact();
    EXPECT_EQ (picture.status, 0) << picture.err;
    juce::MemoryBlock png;
    ASSERT_TRUE (dir.getChildFile ("picture.png").loadFileAsData (png));
    ASSERT_GT (png.getSize(), 10000u);
    const auto* bytes = static_cast<const char*> (png.getData());
    EXPECT_EQ (std::memcmp (bytes, "\x89PNG", 4), 0);
    EXPECT_EQ (std::memcmp (bytes + png.getSize() - 8, "IEND\xae\x42\x60\x82", 8), 0) << "the whole picture, to its last chunk";

    // A regular file is replaced whole, keeping its permissions; no temporary is left behind.
    const auto existing = dir.getChildFile ("out.json");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    ASSERT_EQ (chmod (existing.getFullPathName().toRawUTF8(), 0640), 0);
    EXPECT_EQ (runTool ("analyse -q --json out.json mix.wav").status, 0);
    EXPECT_TRUE (juce::JSON::parse (existing)["files"].isArray());
    ASSERT_EQ (stat (existing.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0640u);
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, ".out.json.*").size(), 0);
}

TEST_F (CommandLine, FailedWritesNameTheFileAndTheReasonAndWinOverAVerdict)
{
    // A report that cannot be written: a full device or a closed standard output.
    struct Case { const char* redirect; const char* reason; };
    for (const auto& c : { Case { "> /dev/full", "No space left on device" }, Case { ">&-", "Bad file descriptor" } })
    {
        const auto run = runTool (juce::String ("analyse mix.wav ") + c.redirect);
        EXPECT_EQ (run.status, 1) << c.redirect;
        EXPECT_EQ (run.err, juce::String ("tarn: cannot write to standard output: ") + c.reason + "\n") << c.redirect;
    }

    // A JSON that cannot be written; a failing verdict does not hide it (1 wins over 3), and the
    // CSV written before it stays.
    const auto silent = writeWav ("silent.wav", 2, 48000, 1.0, [] (int, int) { return 0.0f; });
    const auto run = runTool ("analyse -q --fail-on watch --csv rows.csv --json /dev/full silent.wav");
    expectDevicesIntact();
    EXPECT_EQ (run.status, 1);
    EXPECT_EQ (run.err, "tarn: cannot write /dev/full: No space left on device\n");
    EXPECT_TRUE (dir.getChildFile ("rows.csv").loadFileAsString().startsWith ("t_sec,"));
    EXPECT_EQ (runTool ("analyse -q --fail-on watch --csv rows.csv silent.wav").status, 3);

    // A folder that does not exist is found before the work starts.
    const auto missing = runTool ("analyse --json no/such/folder/out.json mix.wav");
    EXPECT_EQ (missing.status, 2);
    EXPECT_TRUE (missing.err.startsWith ("tarn: --json no/such/folder/out.json: cannot be written: no/such/folder: No such file or directory")) << missing.err;
}

// What a delivery script may get wrong must never cost it a file: an output that is one of the
// inputs (however spelt), or that holds audio, or that another output also names, is refused
// before any work, in one line, and everything on disk stays as it was.
TEST_F (CommandLine, OutputsNeverReplaceAnInputAudioOrEachOther)
{
    writeWav ("other.wav", 2, 48000, 1.0, music);
    writeWav ("master.wav", 2, 48000, 1.0, music);
    ASSERT_TRUE (dir.getChildFile ("mix.wav").createSymbolicLink (dir.getChildFile ("link.wav"), true));
    ASSERT_EQ (link (dir.getChildFile ("mix.wav").getFullPathName().toRawUTF8(), dir.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (dir.getChildFile ("same.out").replaceWithText ("kept"));
    juce::MemoryBlock mix, master;
    ASSERT_TRUE (dir.getChildFile ("mix.wav").loadFileAsData (mix));
    ASSERT_TRUE (dir.getChildFile ("master.wav").loadFileAsData (master));

    struct Case { const char* arguments; const char* message; };
    const Case cases[] = {
        { "analyse -q --csv mix.wav mix.wav", "tarn: --csv mix.wav: is one of the input files (mix.wav)" },
        { "analyse -q --json ./mix.wav mix.wav", "tarn: --json ./mix.wav: is one of the input files (mix.wav)" },
        { "analyse -q --json link.wav mix.wav", "tarn: --json link.wav: is one of the input files (mix.wav)" },
        { "analyse -q --plot hard.wav mix.wav", "tarn: --plot hard.wav: is one of the input files (mix.wav)" },
        { "analyse -q --force --csv mix.wav mix.wav", "tarn: --csv mix.wav: is one of the input files (mix.wav)" },
        { "analyse -q --json master.wav", "tarn: --json master.wav: holds audio (WAV file); name another file, or give --force to replace it" },
        { "analyse -q --json master.wav mix.wav", "tarn: --json master.wav: holds audio (WAV file)" },
        { "snapshot --out master.wav mix.wav", "tarn: --out master.wav: holds audio (WAV file)" },
        { "snapshot --out mix.wav mix.wav", "tarn: --out mix.wav: is one of the input files (mix.wav)" },
        { "analyse -q --json same.out --csv same.out mix.wav", "tarn: --csv same.out: is the same file as --json same.out" },
        { "analyse -q --json ./new.out --plot new.out mix.wav", "tarn: --plot new.out: is the same file as --json ./new.out" },
        { "analyse -q --csv rows.csv --plot rows.csv mix.wav other.wav", "tarn: --plot rows-1.csv: is the same file as --csv rows-1.csv" },
        { "analyse -q --json rows-2.csv --csv rows.csv mix.wav other.wav", "tarn: --csv rows-2.csv: is the same file as --json rows-2.csv" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.status, 2) << c.arguments;
        EXPECT_TRUE (run.err.startsWith (c.message)) << c.arguments << ": " << run.err;
        EXPECT_EQ (run.err.indexOfChar ('\n'), run.err.length() - 1) << "one line: " << run.err;
    }
    const auto bytesOf = [this] (const char* name)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (dir.getChildFile (name).loadFileAsData (bytes)) << name;
        return bytes;
    };
    for (const auto* name : { "mix.wav", "link.wav", "hard.wav" })
        EXPECT_TRUE (bytesOf (name) == mix) << name;
    EXPECT_TRUE (bytesOf ("master.wav") == master);
    EXPECT_EQ (dir.getChildFile ("same.out").loadFileAsString(), "kept");
    EXPECT_FALSE (dir.getChildFile ("new.out").exists());
    EXPECT_FALSE (dir.getChildFile ("rows-1.csv").exists());

    // Said explicitly, a file of audio may be replaced.
    const auto forced = runTool ("analyse -q --force --json master.wav mix.wav");
    EXPECT_EQ (forced.status, 0) << forced.err;
    EXPECT_TRUE (juce::JSON::parse (dir.getChildFile ("master.wav"))["files"].isArray());
}

// A file the user may not write is not replaced through a folder anyone may write to, as a
// shell's '>' would not replace it; a name the file system cannot hold is refused before the work.
TEST_F (CommandLine, OutputsTheFileSystemWouldRefuseAreRefusedBeforeTheWork)
{
    const auto shared = dir.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    const auto protectedFile = shared.getChildFile ("qc.json");
    ASSERT_TRUE (protectedFile.replaceWithText ("root's"));
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (chmod (protectedFile.getFullPathName().toRawUTF8(), 0444), 0);
    // As root every file is writable: the check runs as an unprivileged user then.
    const juce::String asUser = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups" : "";
    const auto run = runTool ("analyse -q --json shared/qc.json mix.wav", asUser);
    EXPECT_EQ (run.status, 2);
    EXPECT_EQ (run.err, "tarn: --json shared/qc.json: cannot be written: Permission denied\n");
    EXPECT_EQ (protectedFile.loadFileAsString(), "root's");
    EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto longName = juce::String::repeatedString ("a", 252) + ".csv";
    const auto tooLong = runTool ("analyse --csv " + longName + " mix.wav");
    EXPECT_EQ (tooLong.status, 2);
    EXPECT_EQ (tooLong.out, "");   // refused before the report
    EXPECT_EQ (tooLong.err, "tarn: --csv " + longName + ": cannot be written: File name too long\n");
    // The longest name allowed is written, its temporary beside it included.
    const auto longest = juce::String::repeatedString ("b", 251) + ".csv";
    EXPECT_EQ (runTool ("analyse -q --csv " + longest + " mix.wav").status, 0);
    EXPECT_TRUE (dir.getChildFile (longest).loadFileAsString().startsWith ("t_sec,"));
}

// The demo is for trying the tool; a QC gate, or an end of options, over an empty list of files
// analyses nothing and says so.
TEST_F (CommandLine, NoFileIsNotTheDemo)
{
    for (const auto* arguments : { "analyse --fail-on pushed", "analyse --fail-on watch --", "analyse --", "analyse -q --json - --",
                                   "analyse --deliver ebu-r128 --fail-on deliver" })
    {
        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, 2) << arguments;
        EXPECT_EQ (run.out, "") << arguments;
        EXPECT_TRUE (run.err.startsWith ("tarn: no input files\n")) << arguments << ": " << run.err;
    }
    const auto demo = runTool ("analyse -q --json -");
    EXPECT_EQ (demo.status, 0) << demo.err;
    EXPECT_EQ (juce::JSON::parse (demo.out)["files"][0]["file"].toString(), "demo programme");
}

// A pass shorter than the verdicts need judged nothing: it is not a PASS, and fails every level.
TEST_F (CommandLine, APassTooShortToJudgeIsNotAPass)
{
    writeWav ("hot.wav", 2, 48000, 2.0, [] (int c, int i) { return (float) (8.0 * std::sin (i * 0.06 + c)); });    // +18 dBFS, clipped
    writeWav ("clipped.wav", 2, 48000, 2.0, [] (int, int i) { return i % 2 == 0 ? 1.0f : -1.0f; });
    for (const auto* name : { "hot.wav", "clipped.wav", "mix.wav" })
    {
        for (const auto* level : { "watch", "pushed" })
        {
            const auto run = runTool (juce::String ("analyse --fail-on ") + level + " " + name);
            EXPECT_EQ (run.status, 3) << name << " " << level;
            EXPECT_TRUE (run.out.contains ("OVERALL TRACK HEALTH  TOO SHORT\n")) << run.out;
            EXPECT_TRUE (run.out.contains ("the verdicts need at least 10 s of signal")) << run.out;
        }
        const auto json = juce::JSON::parse (runTool (juce::String ("analyse -q --json - ") + name).out)["files"][0];
        EXPECT_EQ (json["overallVerdict"].toString(), "TOO SHORT") << name;
        EXPECT_EQ (json["judged"], juce::var (false)) << name;
        EXPECT_EQ (json["passes"][0]["judged"], juce::var (false)) << name;
        EXPECT_EQ (json["passes"][0]["overallVerdict"].toString(), "TOO SHORT") << name;
        if (juce::String (name) != "mix.wav")   // the peaks are still reported
            EXPECT_GE ((double) json["reference"]["maxTruePeakDbtp"], 0.0) << name;
    }

    // Long enough to judge, the same kind of file is judged.
    writeWav ("long.wav", 2, 48000, 15.0, music);
    const auto judged = juce::JSON::parse (runTool ("analyse -q --json - long.wav").out)["files"][0];
    EXPECT_EQ (judged["judged"], juce::var (true));
    EXPECT_NE (judged["overallVerdict"].toString(), "TOO SHORT");

    // An album: the short file's row says so.
    const auto album = runTool ("analyse long.wav hot.wav");
    EXPECT_TRUE (album.out.contains ("hot.wav                     0:02     TOO SHORT ")) << album.out;
}

// Files of one name in different folders are told apart in the JSON and the album table.
TEST_F (CommandLine, FilesWithTheSameNameAreToldApart)
{
    for (const auto* folder : { "d1", "d2" })
    {
        ASSERT_TRUE (dir.getChildFile (folder).createDirectory());
        ASSERT_TRUE (dir.getChildFile ("mix.wav").copyFileTo (dir.getChildFile (folder).getChildFile ("01.wav")));
    }
    const auto run = runTool ("analyse --json - d1/01.wav d2/01.wav mix.wav");
    ASSERT_EQ (run.status, 0) << run.err;
    const auto files = juce::JSON::parse (run.out)["files"];
    EXPECT_EQ (files[0]["file"].toString(), "d1/01.wav");
    EXPECT_EQ (files[1]["file"].toString(), "d2/01.wav");
    EXPECT_EQ (files[1]["name"].toString(), "01.wav");
    EXPECT_EQ (files[2]["file"].toString(), "mix.wav");
    EXPECT_TRUE (run.err.startsWith ("d1/01.wav  (0:04")) << run.err;
    EXPECT_TRUE (run.err.contains ("\nd1/01.wav   ")) << run.err;   // the album table
    EXPECT_TRUE (run.err.contains ("\nd2/01.wav   ")) << run.err;
    EXPECT_TRUE (run.err.contains ("\nmix.wav     ")) << run.err;
}

// A catalogue: the files from a list (lines, NUL-separated, standard input), one JSON object a
// line in the order given, and the same lines from GNU parallel's jobs merged as from one run.
TEST_F (CommandLine, ListsOfFilesAndJsonLinesMakeAMapStep)
{
    writeWav ("b.wav", 2, 44100, 2.0, [] (int c, int i) { return (float) (0.4 * std::sin (i * 0.03 + c)); });
    writeWav ("c.wav", 1, 48000, 3.0, [] (int, int i) { return (float) (0.2 * std::sin (i * 0.01)); });
    ASSERT_TRUE (dir.getChildFile ("list.txt").replaceWithText ("mix.wav\n\nb.wav\r\nmissing.wav\nc.wav\n"));

    const auto lines = runTool ("analyse -q --files-from list.txt --json-lines -");
    EXPECT_EQ (lines.status, 1);   // missing.wav is that file's error, as on the command line
    EXPECT_EQ (lines.err, "tarn: missing.wav: no such file\n");
    const auto objects = juce::StringArray::fromLines (lines.out.trimEnd());
    ASSERT_EQ (objects.size(), 5);
    const char* const files[] = { "mix.wav", "b.wav", "missing.wav", "c.wav" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (juce::JSON::parse (objects[i])["file"].toString(), files[i]) << objects[i];
    EXPECT_TRUE (juce::JSON::parse (objects[4])["album"]["integratedLufs"].isDouble()) << objects[4];

    // Each line is the object --json gives the file.
    const auto json = juce::JSON::parse (runTool ("analyse -q --json - mix.wav b.wav missing.wav c.wav").out);
    EXPECT_EQ (juce::JSON::toString (json["files"][3], true), juce::JSON::toString (juce::JSON::parse (objects[3]), true));

    // NUL-separated from standard input, after the files of the command line.
    const auto nul = runTool ("analyse -q -0 --files-from - --json-lines - c.wav", "printf 'b.wav\\0mix.wav\\0' |");
    ASSERT_EQ (nul.status, 0) << nul.err;
    const auto nulObjects = juce::StringArray::fromLines (nul.out.trimEnd());
    ASSERT_EQ (nulObjects.size(), 4);
    EXPECT_EQ (juce::JSON::parse (nulObjects[0])["file"].toString(), "c.wav");
    EXPECT_EQ (juce::JSON::parse (nulObjects[2])["file"].toString(), "mix.wav");

    // A list that cannot be read, or that names nothing, is one line and status 2.
    ASSERT_TRUE (dir.getChildFile ("empty.txt").replaceWithText (""));
    for (const auto& [arguments, message] : { std::pair { "analyse --files-from nope.txt", "tarn: --files-from nope.txt: No such file or directory\n" },
                                              std::pair { "analyse --files-from empty.txt --json -", "tarn: no input files\n" } })
    {
        const auto run = runTool (arguments);
        EXPECT_EQ (run.status, 2) << arguments;
        EXPECT_EQ (run.err, message) << arguments;
        EXPECT_EQ (run.out, "") << arguments;
    }

    // The recipe for many machines, run here with local jobs: GNU parallel maps batches of the
    // list over tarn; the merged file lines equal one run's (each batch closes with its album).
    const juce::String tool (TARN_CLI_PATH), albumLines ("grep -v '^{\"album\"'");
    static const char list0[] = "mix.wav\0b.wav\0c.wav\0mix.wav\0";
    ASSERT_TRUE (dir.getChildFile ("list0").replaceWithData (list0, sizeof (list0) - 1));
    const auto merged = runTool ("analyse -q -0 --files-from list0 --json-lines - -j 3 | " + albumLines + " > one.jsonl && "
                                 "parallel --will-cite -0 -k -j 3 -N 2 -a list0 '" + tool + "' analyse -q --json-lines - -- | "
                                 + albumLines + " > merged.jsonl", "");
    EXPECT_EQ (merged.status, 0) << merged.err;
    const auto one = dir.getChildFile ("one.jsonl").loadFileAsString();
    EXPECT_EQ (juce::StringArray::fromLines (one.trimEnd()).size(), 4);
    EXPECT_TRUE (dir.getChildFile ("merged.jsonl").loadFileAsString() == one) << "GNU parallel's merged lines differ from one run's";
}

// Delivery targets: the report's closing lines, the JSON, the album's gain and the QC gate.
TEST_F (CommandLine, DeliveryTargetsCloseTheReportAndGateBroadcastDelivery)
{
    const auto loud = runTool ("analyse --json - --deliver ebu-r128,spotify mix.wav");
    ASSERT_EQ (loud.status, 0) << loud.err;
    const auto file = juce::JSON::parse (loud.out)["files"][0];
    const double integrated = file["reference"]["integratedLufs"];
    ASSERT_GT (integrated, -22.0);   // the mix is louder than broadcast allows
    EXPECT_EQ (file["delivery"][0]["target"].toString(), "ebu-r128");
    EXPECT_EQ (file["delivery"][0]["passed"], juce::var (false));
    EXPECT_NEAR ((double) file["delivery"][0]["gainDb"], -23.0 - integrated, 1e-9);
    EXPECT_EQ (file["delivery"][1]["passed"], juce::var());   // streaming is not pass or fail
    const auto lines = juce::StringArray::fromLines (loud.err.trimEnd());
    EXPECT_EQ (lines[lines.size() - 3], "DELIVERY");
    EXPECT_TRUE (lines[lines.size() - 2].startsWith ("EBU R 128")) << loud.err;
    EXPECT_TRUE (lines[lines.size() - 2].contains ("FAIL: LOUDNESS")) << loud.err;
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("SPOTIFY")) << loud.err;

    EXPECT_EQ (runTool ("analyse -q --deliver ebu-r128 --fail-on deliver mix.wav").status, 3);
    EXPECT_EQ (runTool ("analyse -q --deliver spotify --fail-on deliver mix.wav").status, 0);   // turned down, peaks well under

    // The same mix turned down to -23 LUFS passes.
    const double gain = std::pow (10.0, (-23.0 - integrated) / 20.0);
    writeWav ("broadcast.wav", 2, 48000, 4.0, [gain] (int c, int i) { return (float) (gain * music (c, i)); });
    const auto passed = runTool ("analyse --deliver ebu-r128 --fail-on deliver broadcast.wav");
    EXPECT_EQ (passed.status, 0) << passed.out;
    EXPECT_TRUE (passed.out.trimEnd().endsWith ("PASS")) << passed.out;

    // No integrated loudness: "--" everywhere, and every broadcast target fails.
    writeWav ("silent.wav", 2, 48000, 1.0, [] (int, int) { return 0.0f; });
    const auto silent = runTool ("analyse --deliver spotify,atsc-a85 --fail-on deliver silent.wav");
    EXPECT_EQ (silent.status, 3);
    EXPECT_TRUE (silent.out.contains ("SPOTIFY             --  (peaks -- after)  NO INTEGRATED LOUDNESS")) << silent.out;
    EXPECT_TRUE (silent.out.contains ("FAIL: NO INTEGRATED LOUDNESS")) << silent.out;
    // A streaming target fails on nothing to work from, and on peaks over its ceiling after its
    // gain: a quiet programme with full-scale clicks that Amazon Music leaves as it is.
    EXPECT_EQ (runTool ("analyse -q --deliver spotify --fail-on deliver silent.wav").status, 3);
    writeWav ("clicks.wav", 2, 48000, 4.0, [] (int, int i) { return i % 24000 == 0 ? 0.95f : (float) (0.01 * std::sin (i * 0.05)); });
    EXPECT_EQ (runTool ("analyse -q --deliver amazon-music --fail-on deliver clicks.wav").status, 3);
    EXPECT_EQ (runTool ("analyse -q --deliver tidal --fail-on deliver clicks.wav").status, 0);   // no ceiling documented

    // With several files the album gets its gain at every target.
    const auto album = runTool ("analyse --json album.json --deliver spotify,tidal mix.wav broadcast.wav");
    EXPECT_EQ (album.status, 0);
    EXPECT_TRUE (album.out.contains ("ALBUM GAIN\nSPOTIFY")) << album.out;
    const auto albumJson = juce::JSON::parse (dir.getChildFile ("album.json"))["album"];
    EXPECT_EQ (albumJson["delivery"][1]["target"].toString(), "tidal");
    EXPECT_TRUE (std::isfinite ((double) albumJson["delivery"][1]["gainDb"]));

    const auto list = runTool ("--list-targets");
    EXPECT_EQ (list.status, 0);
    for (const auto* name : { "ebu-r128", "atsc-a85", "spotify", "apple-music", "youtube", "amazon-music", "tidal", "deezer" })
        EXPECT_TRUE (list.out.contains (name)) << name;
}

// The codec round trip through the command line: a loud master saturated to -0.1 dBFS clips
// after the codecs, a quiet mix does not; the same figures from any number of jobs and any block.
TEST_F (CommandLine, CodecChecksReportWhatTheListenerHearsAndGateOnClips)
{
    writeWav ("loud.wav", 2, 48000, 6.0, [] (int c, int i)
    {
        double x = 0;
        for (int k = 1; k <= 12; ++k)
            x += std::sin (2 * juce::MathConstants<double>::pi * 110.0 * k * std::pow (1.01, k) * i / 48000.0 + c * k) / std::sqrt ((double) k);
        return (float) (0.989 * std::tanh (3.0 * x));
    });
    const auto loud = runTool ("analyse --json - -j 1 --deliver spotify,youtube --codec-check --codec opus:160k --fail-on codec loud.wav");
    EXPECT_EQ (loud.status, 3) << loud.err;
    const auto file = juce::JSON::parse (loud.out)["files"][0];
    const auto vorbis = file["delivery"][0]["codec"];
    EXPECT_EQ (vorbis["name"].toString(), "vorbis");
    EXPECT_EQ ((int) vorbis["bitrateKbps"], 320);
    EXPECT_EQ ((int) vorbis["sampleRate"], 44100);   // resampled as the service does
    EXPECT_EQ (vorbis["encoder"].toString(), "libvorbis");
    EXPECT_GT ((double) vorbis["truePeakDbtp"], 0.0);
    EXPECT_NEAR ((double) vorbis["truePeakAfterGainDbtp"], (double) vorbis["truePeakDbtp"] + (double) file["delivery"][0]["gainDb"], 1e-9);
    EXPECT_TRUE (file["delivery"][1]["codec"].isVoid());   // YouTube documents no codec
    const auto opus = file["codecs"][0];
    EXPECT_EQ ((int) opus["sampleRate"], 48000);
    EXPECT_TRUE (opus["result"].toString().startsWith ("CLIPS ")) << loud.out;
    EXPECT_EQ (opus["result"].toString(), "CLIPS " + opus["samplesOverFullScale"].toString());
    EXPECT_TRUE (opus["truePeakAfterGainDbtp"].isVoid());   // no gain without a target
    EXPECT_TRUE (loud.err.contains ("YOUTUBE")) << loud.err;
    EXPECT_TRUE (loud.err.contains ("  CODEC       no codec documented")) << loud.err;
    EXPECT_TRUE (loud.err.contains ("a service's own encoder, Apple's AAC among them, may differ")) << loud.err;
    EXPECT_TRUE (loud.err.contains ("CODECS (as decoded, no gain applied)\nOPUS 160 kbit/s, 48 kHz (libopus): ")) << loud.err;

    // Several jobs, the codecs on threads, another block length: the same codec figures.
    const auto again = runTool ("analyse --json - -j 4 --block 100 --deliver spotify,youtube --codec-check --codec opus:160k loud.wav");
    const auto otherFile = juce::JSON::parse (again.out)["files"][0];
    EXPECT_EQ (juce::JSON::toString (otherFile["delivery"][0]["codec"]), juce::JSON::toString (vorbis));
    EXPECT_EQ (juce::JSON::toString (otherFile["codecs"]), juce::JSON::toString (file["codecs"]));

    // The quiet mix passes the gate; the album table names the worst codec of each file.
    const auto both = runTool ("analyse --deliver apple-music --codec-check --fail-on codec mix.wav");
    EXPECT_EQ (both.status, 0) << both.out;
    EXPECT_TRUE (both.out.contains ("  CODEC       AAC 256 kbit/s, 44.1 kHz (libavcodec aac): ")) << both.out;
    EXPECT_TRUE (both.out.contains (", OK; after the gain ")) << both.out;
    const auto album = runTool ("analyse --codec opus:160k mix.wav loud.wav");
    EXPECT_TRUE (album.out.contains ("CODECS\n")) << album.out;
    EXPECT_TRUE (album.out.contains ("CLIPS " + opus["samplesOverFullScale"].toString() + " (opus 160k)\n")) << album.out;
}

// One picture per file, numbered as the CSV files are, the same bytes from any number of jobs.
TEST_F (CommandLine, PicturesAreOnePerFileAndTheSameFromAnyNumberOfJobs)
{
    writeWav ("other.wav", 2, 44100, 3.0, [] (int c, int i) { return (float) (0.4 * std::sin (i * 0.03 + c)); });
    const auto one = runTool ("analyse -q -j 1 --plot one.png --plot-size 700x400 mix.wav other.wav");
    const auto two = runTool ("analyse -q -j 2 --plot two.png --plot-size 700x400 mix.wav other.wav");
    ASSERT_EQ (one.status, 0) << one.err;
    ASSERT_EQ (two.status, 0) << two.err;
    for (const auto* n : { "-1", "-2" })
    {
        const auto first = dir.getChildFile (juce::String ("one") + n + ".png"), second = dir.getChildFile (juce::String ("two") + n + ".png");
        juce::MemoryBlock a, b;
        ASSERT_TRUE (first.loadFileAsData (a)) << n;
        ASSERT_TRUE (second.loadFileAsData (b)) << n;
        EXPECT_TRUE (a == b) << n;
        const auto image = juce::ImageFileFormat::loadFrom (first);
        EXPECT_EQ (image.getWidth(), 700) << n;
        EXPECT_EQ (image.getHeight(), 400) << n;
    }
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (dir.getChildFile ("one-1.png")).getWidth(), 700);

    const auto single = runTool ("analyse -q --plot single.png mix.wav");
    EXPECT_EQ (single.status, 0);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (dir.getChildFile ("single.png")).getBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
}
