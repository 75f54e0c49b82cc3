#include <benchmark/benchmark.h>

#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"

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

// One 40 ms frame while an 8-note chord plays: two audio blocks, the frame tick, and the paint of the rectangles
// it asked for.
void BM_PaintPlayingFrame (benchmark::State& state)
{
    auto& c = canvas();
    setPage ((int) state.range (0));
    c.playChord();
    for (auto _ : state)
    {
        state.PauseTiming();
        c.renderBlock();
        c.renderBlock();
        c.dirty.clear();
        state.ResumeTiming();
        c.content->tick (0.04);
        juce::RectangleList<int> area;
        for (auto r : c.dirty)
            area.add (r);
        if (! area.isEmpty())
        {
            juce::Graphics g (c.image);
            g.reduceClipRegion (area);
            c.content->paintEntireComponent (g, false);
        }
    }
    state.SetLabel (juce::StringArray { "TOCAR", "SONIDO", "EFECTOS", "SECUENCIA" }[(int) state.range (0)].toStdString());
    for (int k = 0; k < 128; ++k)
        c.midi.addEvent (juce::MidiMessage::noteOff (1, k), 0);
    c.renderBlock();
}
BENCHMARK (BM_PaintPlayingFrame)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

// A silent canvas, once it has gone idle: the quarter-rate animations of the tick (percentage of one core).
void BM_PaintIdleFrame (benchmark::State& state)
{
    auto& c = canvas();
    setPage ((int) state.range (0));
    for (int i = 0; i < 50; ++i)
        c.content->tick (0.04);
    for (auto _ : state)
    {
        c.dirty.clear();
        c.content->tick (0.04);
        juce::RectangleList<int> area;
        for (auto r : c.dirty)
            area.add (r);
        if (! area.isEmpty())
        {
            juce::Graphics g (c.image);
            g.reduceClipRegion (area);
            c.content->paintEntireComponent (g, false);
        }
    }
    // Seconds per frame over the 0.04 s a frame lasts, in percent.
    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() / 2500.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_PaintIdleFrame)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
} // namespace
