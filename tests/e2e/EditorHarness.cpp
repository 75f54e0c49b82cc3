// A small program for the end-to-end tests: the real processor and its real editor in an undecorated window at
// the screen's top-left corner, with a thread that renders audio blocks in real time as a device would, and a
// report file rewritten every 50 ms with what the tests read back (page, browser, preset, a few parameters, the
// output level, the editor's size and GPU state, the open dialog, the macro names and the search text). Arguments:
// the report file, then optionally "--scale S" (stored in the instance's view state before the editor opens),
// "--chord" (hold an 8-note chord on the keyboard state), "--no-editor" (render only: the baseline of the
// drawing-cost measurement in README) and "--hosted" (the editor inside another window, as a plug-in host's window
// holds it: a native child window of a top-level window of its own).
// It runs until it is killed.
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/VelqoraEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;   // 10 ms

// Renders blocks at the pace of the audio clock and keeps the output's recent peak.
class RenderThread : public juce::Thread
{
public:
    explicit RenderThread (VelqoraProcessor& p) : juce::Thread ("render"), processor (p) {}

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        auto next = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);
            const float blockPeak = juce::jmax (buffer.getMagnitude (0, 0, kBlock), buffer.getMagnitude (1, 0, kBlock));
            peak.store (juce::jmax (blockPeak, peak.load() * 0.9f));
            next += 1000.0 * kBlock / kRate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

    std::atomic<float> peak { 0.0f };

private:
    VelqoraProcessor& processor;
};

class Harness : private juce::Timer
{
public:
    explicit Harness (const juce::StringArray& args)
    {
        report = juce::File (args[0]);
        if (const int i = args.indexOf ("--scale"); i >= 0)
            processor.uiState.setProperty ("scale", args[i + 1].getDoubleValue(), nullptr);

        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        render.startThread();

        if (args.contains ("--chord"))
            for (int note : { 48, 55, 60, 64, 67, 71, 74, 79 })
                processor.keyboardState.noteOn (1, note, 0.8f);
        if (args.contains ("--no-editor"))
            return;

        editor.reset (processor.createEditor());
        editor->setTopLeftPosition (0, 0);
        if (args.contains ("--hosted"))
        {
            host = std::make_unique<juce::Component>();
            host->setBounds (0, 0, editor->getWidth(), editor->getHeight());
            host->addToDesktop (0);
            host->setVisible (true);
            editor->addToDesktop (0, host->getPeer()->getNativeHandle());
        }
        else
        {
            editor->addToDesktop (0);
        }
        editor->setVisible (true);
        startTimer (50);
    }

    ~Harness() override
    {
        stopTimer();
        editor.reset();
        host.reset();
        render.stopThread (2000);
    }

private:
    void timerCallback() override
    {
        auto* velqoraEditor = static_cast<VelqoraEditor*> (editor.get());
        const auto& content = velqoraEditor->getContent();
        const auto screen = editor->getScreenPosition();
        // The front dialog, and whether its window has the keyboard focus of the X server.
        juce::String dialog;
        bool dialogFocused = false;
        auto& modal = *juce::ModalComponentManager::getInstance();
        if (auto* window = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)))
        {
            dialog = window->getName();
            dialogFocused = window->getPeer() != nullptr && window->getPeer()->isFocused();
        }
        juce::String macros;
        {
            const juce::ScopedLock lock (processor.textLock);
            macros = processor.macroNames.joinIntoString ("|");
        }
        juce::String text;
        text << "tab=" << content.tab << "\n"
             << "browser=" << (content.browserOpen ? 1 : 0) << "\n"
             << "preset=" << processor.getPresetNameCopy() << "\n"
             << "f1_cut=" << juce::String (processor.findParam ("f1_cut")->getValue(), 6) << "\n"
             << "peak=" << juce::String (render.peak.load(), 6) << "\n"
             << "width=" << editor->getWidth() << "\nheight=" << editor->getHeight() << "\n"
             << "x=" << screen.x << "\ny=" << screen.y << "\n"
             << "gpu=" << (velqoraEditor->isOpenGLAttached() ? 1 : 0) << "\n"
             << "frames=" << content.frameCount << "\n"
             << "modal=" << modal.getNumModalComponents() << "\n"
             << "dialog=" << dialog << "\n"
             << "dialogFocused=" << (dialogFocused ? 1 : 0) << "\n"
             << "macros=" << macros << "\n"
             << "search=" << content.searchText << "\n";
        const auto temp = report.getSiblingFile (report.getFileName() + ".tmp");
        // rename() replaces the report in one step (JUCE's move deletes the target first), so a reader never
        // finds it missing.
        if (temp.replaceWithText (text))
            ::rename (temp.getFullPathName().toRawUTF8(), report.getFullPathName().toRawUTF8());
    }

    VelqoraProcessor processor;
    RenderThread render { processor };
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::File report;
};
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (args.isEmpty())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    Harness harness (args);
    juce::MessageManager::getInstance()->runDispatchLoop();   // until the test ends the process
    return 0;
}
