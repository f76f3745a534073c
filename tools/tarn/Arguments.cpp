// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include "Markers.h"
#include "OutputFile.h"
#include "Plot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <tuple>

namespace tarn::cli
{
juce::String Arguments::numberedPath (const juce::String& path, int index, int count)
{
    if (count <= 1 || path == "-")
        return path;
    const int slash = path.lastIndexOfChar ('/');
    const int dot = path.lastIndexOfChar ('.');
    const int split = dot > slash + 1 ? dot : path.length();   // a leading dot is not an extension
    return path.substring (0, split) + "-" + juce::String (index + 1) + path.substring (split);
}

namespace
{
// "1200x600" (or with a multiplication sign): each a whole number within the picture's limits.
bool parsePlotSize (const juce::String& v, int& width, int& height)
{
    const auto parts = juce::StringArray::fromTokens (v.replace (juce::CharPointer_UTF8 ("\xc3\x97"), "x").toLowerCase(), "x", "");
    if (parts.size() != 2)
        return false;
    for (const auto& p : parts)
        if (p.isEmpty() || p.length() > 5 || ! p.containsOnly ("0123456789"))
            return false;
    width = parts[0].getIntValue();
    height = parts[1].getIntValue();
    return width >= plot::minWidth && width <= plot::maxWidth && height >= plot::minHeight && height <= plot::maxHeight;
}
// The names of a --files-from list, one a line (or NUL-terminated with -0), after `files`. An
// empty line names no file. '-' is standard input.
bool readFileList (const juce::String& path, bool nulSeparated, juce::StringArray& files, juce::String& error)
{
    std::string text;
    if (path == "-")
        text.assign (std::istreambuf_iterator<char> (std::cin), std::istreambuf_iterator<char>());
    else
    {
        std::ifstream in (path.toStdString(), std::ios::binary);
        if (! in)
        {
            error = "--files-from " + path + ": " + juce::String::fromUTF8 (std::strerror (errno));
            return false;
        }
        text.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        if (in.bad())
        {
            error = "--files-from " + path + ": " + juce::String::fromUTF8 (std::strerror (errno));
            return false;
        }
    }

    const char separator = nulSeparated ? '\0' : '\n';
    for (size_t start = 0; start < text.size();)
    {
        auto end = text.find (separator, start);
        if (end == std::string::npos)
            end = text.size();
        auto name = text.substr (start, end - start);
        if (! nulSeparated && ! name.empty() && name.back() == '\r')
            name.pop_back();   // a list written on Windows
        if (! name.empty())
            files.add (juce::String::fromUTF8 (name.data(), (int) name.size()));
        start = end + 1;
    }
    return true;
}

// A recording, a picture or markers on standard output are one file's: with several files each
// would need a stream of its own.
bool standardOutputTakesOneFile (const Arguments& a, juce::String& error)
{
    for (const auto& [option, path, what] : { std::tuple { "--csv", a.csvPath, "recording is a CSV" }, std::tuple { "--plot", a.plotPath, "picture is a PNG" },
                                              std::tuple { "--markers", a.markersPath, "markers are a file" } })
        if (path == "-" && a.files.size() > 1)
        {
            error = juce::String (option) + " - takes one file: each file's " + what + " of its own";
            return false;
        }
    return true;
}
} // namespace

bool parseAnalyseArguments (const juce::StringArray& args, Arguments& out, juce::String& error)
{
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (optionsEnded || arg == "-" || ! arg.startsWith ("-"))
        {
            out.files.add (arg);
            continue;
        }

        // The option's value: the next argument, whatever it looks like ("-" is standard output).
        juce::String v;
        const auto takeValue = [&]
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };

        if (arg == "--")
            optionsEnded = out.endOfOptions = true;
        else if (arg == "-h" || arg == "--help")
            out.help = true;
        else if (arg == "-q" || arg == "--quiet")
            out.quiet = true;
        else if (arg == "-f" || arg == "--force")
            out.force = true;
        else if (arg == "--no-reference")
            out.options.reference = false;
        else if (arg == "--target")
        {
            if (! takeValue())
                return false;
            if (v == "off") out.options.destinationMode = 0;
            else if (v == "stream") out.options.destinationMode = 1;
            else if (v == "club") out.options.destinationMode = 2;
            else { error = "--target takes off, stream or club"; return false; }
        }
        else if (arg == "--block")
        {
            if (! takeValue())
                return false;
            if (! v.containsOnly ("0123456789") || v.isEmpty() || v.length() > 7 || v.getIntValue() < 1 || v.getIntValue() > 1048576)
            {
                error = "--block takes a whole number from 1 to 1048576";
                return false;
            }
            out.options.blockSize = v.getIntValue();
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            if (! takeValue())
                return false;
            if (! v.containsOnly ("0123456789") || v.isEmpty() || v.length() > 4 || v.getIntValue() < 1 || v.getIntValue() > 1024)
            {
                error = arg + " takes a whole number from 1 to 1024";
                return false;
            }
            out.jobs = v.getIntValue();
        }
        else if (arg == "-0" || arg == "--null")
            out.filesFromNul = true;
        else if (arg == "--files-from")
        {
            if (! takeValue())
                return false;
            if (v.isEmpty())
            {
                error = "--files-from needs a file name, or - for standard input";
                return false;
            }
            out.filesFrom = v;
        }
        else if (arg == "--markers")
        {
            if (! takeValue())
                return false;
            if (! markers::formatFor (v).has_value())
            {
                error = "--markers takes a file name ending in .txt, .csv or .cue: " + markers::knownFormats() + ", or - for Audacity labels on standard output";
                return false;
            }
            out.markersPath = v;
        }
        else if (arg == "--over-ceiling")
        {
            if (! takeValue())
                return false;
            // A number as strtod reads it, and nothing after it.
            const auto text = v.trim().toStdString();
            char* end = nullptr;
            const double db = std::strtod (text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || ! (db >= -60.0 && db <= 12.0))
            {
                error = "--over-ceiling takes a true-peak level in dBTP from -60 to +12";
                return false;
            }
            out.options.overCeilingDbtp = (float) db;
            out.overCeilingGiven = true;
        }
        else if (arg == "--json" || arg == "--csv" || arg == "--plot" || arg == "--json-lines")
        {
            if (! takeValue())
                return false;
            if (v.isEmpty())
            {
                error = arg + " needs a file name, or - for standard output";
                return false;
            }
            (arg == "--json" ? out.jsonPath : arg == "--csv" ? out.csvPath : arg == "--plot" ? out.plotPath : out.jsonLinesPath) = v;
            out.options.recordCsv = out.csvPath.isNotEmpty();
            out.options.recordHistory = out.plotPath.isNotEmpty();
        }
        else if (arg == "--plot-size")
        {
            if (! takeValue())
                return false;
            if (! parsePlotSize (v, out.plotWidth, out.plotHeight))
            {
                error = "--plot-size takes WIDTHxHEIGHT in pixels, from " + juce::String (plot::minWidth) + "x" + juce::String (plot::minHeight)
                        + " to " + juce::String (plot::maxWidth) + "x" + juce::String (plot::maxHeight);
                return false;
            }
        }
        else if (arg == "--deliver")
        {
            if (! takeValue())
                return false;
            if (v.trim().isEmpty())
            {
                error = "--deliver needs a target name; the known ones: " + delivery::knownKeys();
                return false;
            }
            for (const auto& name : juce::StringArray::fromTokens (v, ",", ""))
            {
                const auto* target = delivery::find (name.trim());
                if (target == nullptr)
                {
                    error = "unknown delivery target '" + name.trim() + "'; the known ones: " + delivery::knownKeys();
                    return false;
                }
                if (std::find (out.deliver.begin(), out.deliver.end(), target) == out.deliver.end())
                    out.deliver.push_back (target);
            }
        }
        else if (arg == "--codec-check")
            out.codecCheck = true;
        else if (arg == "--codec")
        {
            if (! takeValue())
                return false;
            const auto names = juce::StringArray::fromTokens (v, ",", "");
            if (v.trim().isEmpty())
            {
                error = "--codec needs NAME:RATEk; the known codecs: " + juce::String (codec::knownKeys());
                return false;
            }
            for (const auto& name : names)
            {
                codec::Setting setting;
                std::string why;
                if (! codec::parse (name.trim().toStdString(), setting, why))
                {
                    error = "--codec: " + juce::String (why);
                    return false;
                }
                if (std::find (out.codecs.begin(), out.codecs.end(), setting) == out.codecs.end())
                    out.codecs.push_back (setting);
            }
        }
        else if (arg == "--fail-on")
        {
            if (! takeValue())
                return false;
            // Several conditions, comma-separated or in several options, all apply: the lowest
            // verdict level named is the one that fails.
            const auto failAt = [&out] (text::OverallVerdict level)
            {
                out.failOnLevel = out.failOnLevel == 0 ? (int) level : std::min (out.failOnLevel, (int) level);
            };
            const auto conditions = juce::StringArray::fromTokens (v, ",", "");
            bool known = ! conditions.isEmpty();
            for (const auto& condition : conditions)
            {
                if (condition == "watch") failAt (text::OverallVerdict::watch);
                else if (condition == "pushed") failAt (text::OverallVerdict::pushed);
                else if (condition == "deliver") out.failOnDeliver = true;   // any target: see Outcome::fails
                else if (condition == "codec") out.failOnCodec = true;       // any codec result CLIPS
                else if (condition == "faults") out.failOnFaults = true;
                else known = false;
            }
            if (! known)
            {
                error = "--fail-on takes watch, pushed, deliver, codec or faults (several separated by commas)";
                return false;
            }
        }
        else
        {
            error = "unknown option " + arg + " (a file whose name starts with '-' goes after --)";
            return false;
        }
    }

    if (out.filesFromNul && out.filesFrom.isEmpty())
    {
        error = "-0 goes with --files-from LIST";
        return false;
    }

    if ((out.jsonPath == "-") + (out.csvPath == "-") + (out.plotPath == "-") + (out.jsonLinesPath == "-") + (out.markersPath == "-") > 1)
    {
        error = "only one of --json, --json-lines, --csv, --plot and --markers can take standard output";
        return false;
    }
    if (! standardOutputTakesOneFile (out, error))
        return false;
    // Overs are counted against the first delivery target's ceiling unless --over-ceiling says.
    if (! out.overCeilingGiven)
        for (const auto* target : out.deliver)
            if (std::isfinite (target->truePeakDbtp))
            {
                out.options.overCeilingDbtp = (float) target->truePeakDbtp;
                break;
            }
    // Delivery and the picture are worked out from the standard loudness.
    if (! out.options.reference && (! out.deliver.empty() || out.plotPath.isNotEmpty()))
    {
        error = juce::String (out.plotPath.isNotEmpty() ? "--plot" : "--deliver") + " needs the standard loudness, which --no-reference skips";
        return false;
    }
    if (out.failOnDeliver && out.deliver.empty())
    {
        error = "--fail-on deliver needs --deliver NAME";
        return false;
    }
    if (out.codecCheck && out.deliver.empty())
    {
        error = "--codec-check needs --deliver NAME: it runs each target's codec";
        return false;
    }
    if (out.failOnCodec && ! out.codecCheck && out.codecs.empty())
    {
        error = "--fail-on codec needs --codec-check or --codec NAME:RATEk";
        return false;
    }
    return true;
}

bool loadInputs (Arguments& a, juce::String& error)
{
    if (a.filesFrom.isNotEmpty() && ! readFileList (a.filesFrom, a.filesFromNul, a.files, error))
        return false;
    // The demo is for trying the tool: a QC gate, an explicit end of options or a list of files
    // with no file is a script whose list came out empty, and passing it would pass nothing.
    if (a.files.isEmpty() && (a.failOnLevel > 0 || a.failOnDeliver || a.failOnCodec || a.failOnFaults || a.endOfOptions || a.filesFrom.isNotEmpty()))
    {
        error = "no input files";
        return false;
    }
    // The same rule as on the command line, for the files a list brought.
    return standardOutputTakesOneFile (a, error);
}

bool checkOutputs (const Arguments& a, juce::String& error)
{
    struct Output
    {
        juce::String option, path;
    };
    std::vector<Output> outputs;
    const int count = juce::jmax (1, a.files.size());
    if (a.jsonPath.isNotEmpty())
        outputs.push_back ({ "--json", a.jsonPath });
    if (a.jsonLinesPath.isNotEmpty())
        outputs.push_back ({ "--json-lines", a.jsonLinesPath });
    for (int i = 0; a.csvPath.isNotEmpty() && i < count; ++i)
        outputs.push_back ({ "--csv", a.csvPathFor (i, count) });
    for (int i = 0; a.plotPath.isNotEmpty() && i < count; ++i)
        outputs.push_back ({ "--plot", a.plotPathFor (i, count) });
    for (int i = 0; a.markersPath.isNotEmpty() && i < count; ++i)
        outputs.push_back ({ "--markers", a.markersPathFor (i, count) });

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& o = outputs[i];
        if (const auto refusal = output::refusalFor (o.path, a.files, a.force); refusal.isNotEmpty())
        {
            error = o.option + " " + o.path + ": " + refusal;
            return false;
        }
        for (size_t j = 0; j < i; ++j)
            if (output::sameDestination (outputs[j].path, o.path))
            {
                error = o.option + " " + o.path + ": is the same file as " + outputs[j].option + " " + outputs[j].path
                        + "; each output needs a file of its own";
                return false;
            }
    }
    return true;
}
} // namespace tarn::cli
