// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Analyser.h"
#include "Delivery.h"

#include <vector>

// The options of `tarn analyse`, read from the command line.
namespace tarn::cli
{
struct Arguments
{
    analyser::Options options;
    juce::StringArray files;
    juce::String jsonPath, csvPath, plotPath, markersPath;
    juce::String jsonLinesPath;   // one JSON object per file as each finishes, then the album's
    juce::String filesFrom;       // a list of files, one a line ('-': standard input)
    bool filesFromNul = false;    // -0: the list's names end in NUL bytes, not line feeds
    int plotWidth = 1200, plotHeight = 600;
    std::vector<const delivery::Target*> deliver;   // in the order given, each once
    int failOnLevel = 0;   // 0 none, 2 WATCH, 3 PUSHED (OverallVerdict order)
    bool failOnDeliver = false;   // a failed delivery target (a broadcast one) exits with 3
    bool codecCheck = false;      // run each --deliver target's documented codec on each file
    std::vector<codec::Setting> codecs;   // --codec: codecs of the user's choice, each once
    bool failOnCodec = false;     // a codec result CLIPS exits with 3
    bool failOnFaults = false;    // a channel or format fault, or a clip, exits with 3
    bool overCeilingGiven = false;   // --over-ceiling was given (else the first target's ceiling, or -1 dBTP)
    bool quiet = false;    // no report: only errors and the exit status
    bool force = false;    // an output may replace a file that holds audio (never an input)
    bool endOfOptions = false;   // `--` was given: what follows, even nothing, is the list of files
    int jobs = 0;          // files analysed at once; 0: one per core
    bool help = false;

    // The human report goes to standard error when standard output carries the JSON, the CSV or
    // the picture.
    bool reportToStandardError() const { return jsonPath == "-" || csvPath == "-" || plotPath == "-" || jsonLinesPath == "-" || markersPath == "-"; }

    // The CSV file or the picture of the index-th of `count` files: with several, FILE gets -1,
    // -2, ... before its extension.
    juce::String csvPathFor (int index, int count) const { return numberedPath (csvPath, index, count); }
    juce::String plotPathFor (int index, int count) const { return numberedPath (plotPath, index, count); }
    juce::String markersPathFor (int index, int count) const { return numberedPath (markersPath, index, count); }
    static juce::String numberedPath (const juce::String& path, int index, int count);
};

// Reads the arguments after `analyse`. `--` ends the options: every argument after it is a file.
// On a usage error returns false and says why.
bool parseAnalyseArguments (const juce::StringArray& args, Arguments& out, juce::String& error);

// Adds the files of --files-from after those of the command line, and refuses no file at all
// where the demo would stand in for a list that came out empty (a gate, `--`, --files-from).
// Otherwise false and why (a list that cannot be read, "no input files").
bool loadInputs (Arguments& arguments, juce::String& error);

// Every output the arguments name can be written and destroys nothing it should not: none is a
// directory, a file the user may not write, one of the inputs, a file holding audio (unless
// --force) or the same file as another output; every folder exists and takes the name. Otherwise
// false and why, naming the option and the path.
bool checkOutputs (const Arguments& arguments, juce::String& error);
} // namespace tarn::cli
