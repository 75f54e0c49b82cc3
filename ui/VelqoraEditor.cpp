#include "ui/VelqoraEditor.h"

#include "processor/UserFiles.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace
{
using vxui::roundHalfEven;

const juce::Identifier kScale ("scale");

juce::File sizeFile() { return vx::getUserDataFolder().getChildFile ("size.txt"); }
juce::File gpuFile() { return vx::getUserDataFolder().getChildFile ("gpu2.txt"); }

// A stored scale below this counts as none.
constexpr float kAbsentScale = 0.3f;

// Returns 0 when the file can't be read or doesn't start with a number, which the caller treats as
// no stored scale.
float readSizeFile()
{
    juce::String text;
    if (! vx::readTextFile (sizeFile(), text))
        return 0.0f;
    return (float) text.getDoubleValue();
}
} // namespace

VelqoraEditor::VelqoraEditor (VelqoraProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (&owner)
{
    content = std::make_unique<vxui::Content> (owner);
    content->scaleCallback = [this] (float s) { applyScale (s); };
    addAndMakeVisible (*content);

    float s;
    {
        const juce::ScopedLock text (processor->textLock);
        s = (float) (double) processor->uiState.getProperty (kScale, 0.0);
    }
    if (! (s >= kAbsentScale))
        s = readSizeFile();
    if (! (s >= kAbsentScale))
        s = kFallbackScale;
    s = juce::jlimit (kMinScale, kMaxScale, s);

    setResizable (true, true);
    setResizeLimits (960, 600, 2400, 1500);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (1.6);

    scale = s;
    setSize (roundHalfEven ((float) vxui::Content::kWidth * s), roundHalfEven ((float) vxui::Content::kHeight * s));

    initialised = true;
    resized();
    // Opening stores the size it opens at; a failure there loses nothing the user chose, so only the sizes the user
    // picks later are said to be lost.
    sizeWriteFailed = false;

    lastTickTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    syncOpenGL();
    startTimerHz (25);
}

VelqoraEditor::~VelqoraEditor()
{
    stopTimer();
    if (openGLContext.getTargetComponent() != nullptr)
        openGLContext.detach();
}

void VelqoraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0c0b11));
}

void VelqoraEditor::resized()
{
    const int width = getWidth();
    scale = (float) width / (float) vxui::Content::kWidth;
    if (content != nullptr)
    {
        content->setTransform (juce::AffineTransform::scale (scale));
        content->setBounds (0, 0, vxui::Content::kWidth, vxui::Content::kHeight);
    }

    if (! initialised || width <= 0)
        return;

    {
        const juce::ScopedLock text (processor->textLock);
        processor->uiState.setProperty (kScale, (double) scale, nullptr);
    }
    // The instance keeps its scale in its state whatever happens; only later windows miss a size that could not be
    // stored, which the frame tick says once per editor, after the drag that resizes the window has ended (a modal
    // notice in the middle of it would cut it short).
    if (! vx::writeTextFile (sizeFile(), juce::String ((double) scale, 3)))
        sizeWriteFailed = true;
}

void VelqoraEditor::applyScale (float newScale)
{
    scale = juce::jlimit (kMinScale, kMaxScale, newScale);
    setBounds (getX(), getY(), roundHalfEven ((float) vxui::Content::kWidth * scale),
               roundHalfEven ((float) vxui::Content::kHeight * scale));
}

bool VelqoraEditor::readGpuFlag()
{
    juce::String text;
    // A missing file or any text other than "1" means off.
    return vx::isRegularFile (gpuFile()) && vx::readTextFile (gpuFile(), text) && text.trim() == "1";
}

bool VelqoraEditor::writeGpuFlag (bool on)
{
    return vx::writeTextFile (gpuFile(), on ? "1" : "0");
}

// JUCE 7 reports a context as attached only once its native context exists, which a window not yet on screen
// lacks; the target component says whether the context is meant to draw this editor.
bool VelqoraEditor::isOpenGLAttached() const
{
    return openGLContext.getTargetComponent() != nullptr;
}

void VelqoraEditor::syncOpenGL()
{
    // Rereads the file on each call, so call this after writeGpuFlag() for a change to take
    // effect; repeated calls do nothing more.
    const bool wanted = readGpuFlag();
    if (wanted && ! isOpenGLAttached())
    {
        openGLContext.setComponentPaintingEnabled (true);
        openGLContext.attachTo (*this);
    }
    else if (! wanted && isOpenGLAttached())
    {
        openGLContext.detach();
    }
}

void VelqoraEditor::timerCallback()
{
    if (sizeWriteFailed && ! sizeWriteFailureShown && juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
    {
        sizeWriteFailureShown = true;
        content->showNotice (juce::String::fromUTF8 ("Tamaño"),
                             juce::String::fromUTF8 ("No se pudo guardar el tamaño de la ventana en size.txt: las "
                                                     "próximas ventanas no lo recordarán."));
    }

    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const double dt = juce::jlimit (0.0, 0.1, now - lastTickTime);
    content->tick (dt);
    lastTickTime = now;
}
