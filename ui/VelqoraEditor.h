#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

class VelqoraProcessor;

namespace vxui
{
class Content;
}

// The plug-in's editor: one child, the canvas, scaled uniformly from its 1600 x 1000 design units to the window.
// The editor remembers the scale (in the instance's "UI" tree and, for instances that have none, in "size.txt"),
// keeps the window at the canvas's 1.6 aspect ratio, switches GPU drawing by "gpu2.txt" and drives the canvas's
// 25 Hz frame tick. Message thread only.
class VelqoraEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    static constexpr float kMinScale = 0.6f, kMaxScale = 1.5f, kFallbackScale = 0.75f;

    explicit VelqoraEditor (VelqoraProcessor& processor);
    ~VelqoraEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void applyScale (float newScale);
    static bool readGpuFlag();
    static bool writeGpuFlag (bool on);   // false when gpu2.txt could not be written
    void syncOpenGL();
    bool isOpenGLAttached() const;

    vxui::Content& getContent() const noexcept { return *content; }
    float getScale() const noexcept { return scale; }

private:
    void timerCallback() override;

    VelqoraProcessor* processor;
    std::unique_ptr<vxui::Content> content;
    float scale = 0.8f;
    double lastTickTime = 0.0;
    bool initialised = false;
    bool sizeWriteFailed = false;        // a size the user chose could not be stored in size.txt
    bool sizeWriteFailureShown = false;
    juce::OpenGLContext openGLContext;

    friend struct EditorProbe;   // tests: drive the frame tick with a chosen clock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelqoraEditor)
};
