// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one editor refresh tick plus the repaint it causes, headless, LIVE view (740 x 786): the
// readings move every tick so words, numbers and needles change. `editorRefreshAndDirtyRepaint`
// paints only what the tick marked for repainting, as a host's window does; the full repaint of
// the whole window is the upper bound (a window shown again, a host that repaints everything).
// Run: <build>/benchmarks/tarn_ui_benchmarks --benchmark_filter=editor

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
// The window's place in a host: collects the areas its children ask to have repainted.
struct RepaintRecorder final : public juce::CachedComponentImage
{
    juce::RectangleList<int> dirty;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { dirty.add ({ 0, 0, 1 << 16, 1 << 16 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { dirty.add (area); return false; }
    void releaseResources() override {}
};

struct MovingProgramme
{
    float level = -30.0f;   // dBFS, swept so every reading keeps changing

    void next (TarnAudioProcessor& processor)
    {
        level = level > -3.0f ? -30.0f : level + 0.7f;
        processor.peakDb = level;
        processor.rmsDb = level - 9.0f;
        processor.vuLeftDb = level + 10.0f;
        processor.vuRightDb = level + 8.0f;
        processor.sideAir = 60.0f + level;
        processor.translation = 100.0f + 2.0f * level;
        processor.headroomState = level > -6.0f ? 1 : 0;
    }
};
} // namespace

static void editorRefreshAndLiveRepaint (benchmark::State& state)
{
    TarnAudioProcessor processor;
    TarnAudioProcessorEditor editor (processor);
    juce::Image canvas (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);   // as an opaque window's
    processor.signalState = 2;
    MovingProgramme programme;

    for (auto _ : state)
    {
        programme.next (processor);
        editor.refresh();
        juce::Graphics g (canvas);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (370, 400));
    }
}
BENCHMARK (editorRefreshAndLiveRepaint)->Unit (benchmark::kMicrosecond);

static void editorRefreshAndDirtyRepaint (benchmark::State& state)
{
    TarnAudioProcessor processor;
    TarnAudioProcessorEditor editor (processor);
    juce::Component host;
    host.setSize (editor.getWidth(), editor.getHeight());
    host.addAndMakeVisible (editor);
    host.setVisible (true);
    auto* recorder = new RepaintRecorder();
    host.setCachedComponentImage (recorder);

    juce::Image canvas (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);   // as an opaque window's
    processor.signalState = 2;
    MovingProgramme programme;
    double area = 0.0;

    for (auto _ : state)
    {
        programme.next (processor);
        recorder->dirty.clear();
        editor.refresh();

        recorder->dirty.consolidate();
        area += recorder->dirty.getBounds().getWidth() * (double) recorder->dirty.getBounds().getHeight();
        juce::Graphics g (canvas);
        g.reduceClipRegion (recorder->dirty);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (370, 400));
    }
    state.counters["dirty_px"] = area / (double) state.iterations();
}
BENCHMARK (editorRefreshAndDirtyRepaint)->Unit (benchmark::kMicrosecond);
