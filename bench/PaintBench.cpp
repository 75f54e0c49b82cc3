#include <benchmark/benchmark.h>

#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"

#include <chrono>
#include <memory>

// What the editor's drawing costs on one core with JUCE's software renderer, at scale 1.0 (one pixel per canvas
// unit): a full-canvas paint of each page and of the preset browser (what host automation costs per frame), and a
// playing frame (the frame tick's repaint rectangles only, with notes sounding and meters moving).
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Canvas
{
    Canvas()
    {
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        content = std::make_unique<vxui::Content> (processor);
        content->setBounds (0, 0, vxui::Content::kWidth, vxui::Content::kHeight);
        content->repaintObserver = [this] (juce::Rectangle<int> r) { dirty.push_back (r); };
    }

    void playChord()
    {
        for (int k : { 48, 55, 60, 64, 67, 71, 74, 79 })
            midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);
        for (int b = 0; b < 40; ++b)
            renderBlock();
    }

    void renderBlock()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    // The audio of one 40 ms frame tick (1920 samples: 3.75 blocks, kept exact over frames).
    void renderFrame()
    {
        for (pendingSamples += kRate * 0.04; pendingSamples >= (double) kBlock; pendingSamples -= (double) kBlock)
            renderBlock();
    }

    void releaseAll()
    {
        for (int k = 0; k < 128; ++k)
            midi.addEvent (juce::MidiMessage::noteOff (1, k), 0);
        renderBlock();
    }

    // Renders until nothing sounds any more, as the frame tick judges it: no active voice and the output meter
    // at or below 0.0005 (release and effect tails included; at most two minutes of audio).
    void renderUntilSilent()
    {
        for (int b = 0; b < (int) (120.0 * kRate) / kBlock && isSounding(); ++b)
            renderBlock();
    }

    bool isSounding() const
    {
        return processor.engine.activeVoices.load() > 0 || processor.fxRack.getMeter (vx::FxRack::kMeterOutput) > 0.0005f;
    }

    // One frame tick and the paint of the rectangles it asked for, as the window would repaint them.
    void tickAndPaint()
    {
        content->tick (0.04);
        juce::RectangleList<int> area;
        for (auto r : dirty)
            area.add (r);
        if (area.isEmpty())
            return;
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        content->paintEntireComponent (g, false);
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        content->paintEntireComponent (g, false);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VelqoraProcessor processor;
    std::unique_ptr<vxui::Content> content;
    juce::Image image { juce::Image::ARGB, vxui::Content::kWidth, vxui::Content::kHeight, true };
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    double pendingSamples = 0.0;
    std::vector<juce::Rectangle<int>> dirty;
};

Canvas& canvas()
{
    static Canvas c;
    return c;
}

void setPage (int page)
{
    auto& c = *canvas().content;
    c.browserOpen = page == 4;
    if (page == 4)
        c.openBrowser();
    else
        c.setTab (page);
}

void BM_PaintFullCanvas (benchmark::State& state)
{
    auto& c = canvas();
    setPage ((int) state.range (0));
    for (auto _ : state)
        c.paint (c.content->getLocalBounds());
    state.SetLabel (juce::StringArray { "TOCAR", "SONIDO", "EFECTOS", "SECUENCIA", "browser" }[(int) state.range (0)].toStdString());
    c.content->closeBrowser();
}
BENCHMARK (BM_PaintFullCanvas)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// One 40 ms frame while an 8-note chord plays: the frame's audio, the frame tick, and the paint of the rectangles
// it asked for. On SECUENCIA the sequencer runs, so its playing column moves.
void BM_PaintPlayingFrame (benchmark::State& state)
{
    auto& c = canvas();
    const int page = (int) state.range (0);
    setPage (page);
    if (page == 3)
        c.processor.setParamPlain ("seq_on", 1.0f);
    c.playChord();
    for (auto _ : state)
    {
        state.PauseTiming();
        c.renderFrame();
        c.dirty.clear();
        state.ResumeTiming();
        c.tickAndPaint();
    }
    state.SetLabel (juce::StringArray { "TOCAR", "SONIDO", "EFECTOS", "SECUENCIA" }[page].toStdString());
    c.releaseAll();
    if (page == 3)
    {
        c.processor.setParamPlain ("seq_on", 0.0f);
        c.releaseAll();
    }
}
BENCHMARK (BM_PaintPlayingFrame)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

// A silent canvas, once it has gone idle: the quarter-rate animations of the tick (percentage of one core). The
// engine is first rendered to silence, so voices still releasing from an earlier benchmark keep nothing animating.
void BM_PaintIdleFrame (benchmark::State& state)
{
    auto& c = canvas();
    setPage ((int) state.range (0));
    c.releaseAll();
    c.renderUntilSilent();
    if (c.isSounding())
        state.SkipWithError ("the engine never fell silent");
    for (int i = 0; i < 50; ++i)
        c.content->tick (0.04);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        c.dirty.clear();
        c.tickAndPaint();
    }
    // Seconds per frame over the 0.04 s a frame lasts, in percent.
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    state.counters["core_percent"] = 100.0 * seconds.count() / ((double) state.iterations() * 0.04);
}
BENCHMARK (BM_PaintIdleFrame)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
} // namespace
