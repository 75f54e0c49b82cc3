// The editor window: scale restore and persistence, host resizes, size limits, GPU switch, frame clock.
#include "UiTestKit.h"

#include <juce_opengl/juce_opengl.h>

struct EditorProbe
{
    static void tickAfterStall (VelqoraEditor& e, double stallSeconds)
    {
        e.lastTickTime = juce::Time::getMillisecondCounterHiRes() * 0.001 - stallSeconds;
        e.timerCallback();
    }
    static void tick (VelqoraEditor& e) { e.timerCallback(); }
};

namespace
{
using uitest::EditorFixture;

// The marker tells a missing file from an empty one when a comparison fails.
juce::String fileText (const juce::File& f) { return f.existsAsFile() ? f.loadFileAsString() : juce::String ("<none>"); }

struct ScaleCase
{
    const char* uiScale;     // "scale" in the UI tree, nullptr for none
    const char* sizeFile;    // "size.txt", nullptr for none
    // The expected size is 1600 x 1000 times the effective scale, so 0.9 gives 1440 x 900.
    int width, height;
    const char* sizeAfter;
};

class ScaleRestore : public ::testing::TestWithParam<ScaleCase> {};

TEST_P (ScaleRestore, OpensAtTheStoredScaleAndPersistsIt)
{
    const auto& c = GetParam();
    uitest::ScopedHome home;
    // Declared after the home and before the editor: destruction runs in reverse, so the editor
    // goes first, then its processor, then the home they worked in.
    VelqoraProcessor processor;
    if (c.uiScale != nullptr)
        processor.uiState.setProperty ("scale", juce::String (c.uiScale).getDoubleValue(), nullptr);
    if (c.sizeFile != nullptr)
        ASSERT_TRUE (vx::writeTextFile (home.userFile ("size.txt"), c.sizeFile));

    // Both stored scales must be in place by now, because the size is checked straight after
    // creation with no later resize.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_EQ (editor->getWidth(), c.width);
    EXPECT_EQ (editor->getHeight(), c.height);
    EXPECT_EQ (fileText (home.userFile ("size.txt")), juce::String (c.sizeAfter));
    // The tree ends up with the scale in effect, not the one seeded: the "0.5" case opens 960 wide
    // and must hold 960 / 1600 = 0.6.
    EXPECT_NEAR ((double) processor.uiState.getProperty ("scale"), (double) c.width / 1600.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Table, ScaleRestore, ::testing::Values (
    ScaleCase { nullptr, nullptr, 1200, 750, "0.750" },    // nothing stored: the fallback
    ScaleCase { nullptr, "2.0", 2400, 1500, "1.500" },     // clamped to 1.5, rewritten
    ScaleCase { "0.2", "0.9", 1440, 900, "0.900" },        // a tree value below 0.3 counts as none
    ScaleCase { "1.25", "0.9", 2000, 1250, "1.250" },      // the instance's own scale wins
    ScaleCase { nullptr, "abc", 1200, 750, "0.750" },      // no number
    ScaleCase { "0.5", nullptr, 960, 600, "0.600" }));     // below the range: clamped

TEST_F (EditorFixture, HostResizeScalesByWidthAndShowsTheBackgroundBelow)
{
    // Width alone sets the scale: 1000 / 1600 = 0.625. The canvas is then 625 high, and the
    // remaining 275 rows show the background.
    editor->setSize (1000, 900);
    EXPECT_FLOAT_EQ (velqoraEditor().getScale(), 0.625f);
    EXPECT_FLOAT_EQ (content().getTransform().mat00, 0.625f);
    EXPECT_FLOAT_EQ (content().getTransform().mat11, 0.625f);
    // The content keeps its unscaled canvas size; the scaling lives in its transform.
    EXPECT_EQ (content().getBounds(), juce::Rectangle<int> (0, 0, 1600, 1000));
    EXPECT_DOUBLE_EQ ((double) processor->uiState.getProperty ("scale"), 0.625);
    EXPECT_EQ (fileText (home->userFile ("size.txt")), "0.625");

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (500, 800).getARGB(), 0xff0c0b11u);   // below the canvas (625 high)
}

TEST_F (EditorFixture, ResizedStoresWhatTheHostImposesAndTheNextEditorClamps)
{
    // setSize does not pass through the constrainer, so 800 / 1600 = 0.5 is stored although it
    // lies below the 0.6 minimum. The clamp comes at the next opening, which gives 960 x 600.
    editor->setSize (800, 500);
    EXPECT_EQ (fileText (home->userFile ("size.txt")), "0.500");
    closeEditor();
    openEditor();
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 600);
}

TEST_F (EditorFixture, ApplyScaleKeepsThePositionAndPersists)
{
    editor->setTopLeftPosition (30, 40);
    content().scaleCallback (1.25f);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 2000, 1250));
    EXPECT_EQ (fileText (home->userFile ("size.txt")), "1.250");
    // 3.0 is cut to the 1.5 maximum, and 1600 * 1.5 = 2400.
    content().scaleCallback (3.0f);
    EXPECT_EQ (editor->getWidth(), 2400);
}

TEST_F (EditorFixture, WindowIsResizableWithinLimitsAtTheCanvasAspect)
{
    EXPECT_TRUE (editor->isResizable());
    // The limits are the canvas at scales 0.6 and 1.5, and the ratio is 1600 / 1000. They must
    // move together with the clamping range tested above.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1500);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6);
}

// A null text without the folder flag means that nothing exists at the path; the flag puts a
// directory there instead of a file.
struct GpuCase { const char* text; bool folder; bool on; };

TEST (EditorGpuFlag, ReadsOnOnlyFromAFileHoldingOne)
{
    // Whitespace around the 1 is tolerated, while "true" is not accepted as on.
    const GpuCase cases[] = {
        { nullptr, false, false }, { " 1\n", false, true }, { "1", false, true }, { "true", false, false },
        { "0", false, false }, { "", true, false },
    };
    for (const auto& c : cases)
    {
        // A new home for each case keeps the file of one from being read by the next.
        uitest::ScopedHome home;
        const auto f = home.userFile ("gpu2.txt");
        if (c.folder)
            f.createDirectory();
        else if (c.text != nullptr)
            vx::writeTextFile (f, c.text);
        EXPECT_EQ (VelqoraEditor::readGpuFlag(), c.on) << (c.text != nullptr ? c.text : "(none)");
    }

    uitest::ScopedHome home;
    VelqoraEditor::writeGpuFlag (true);
    EXPECT_EQ (fileText (home.userFile ("gpu2.txt")), "1");
    VelqoraEditor::writeGpuFlag (false);
    EXPECT_EQ (fileText (home.userFile ("gpu2.txt")), "0");
}

TEST_F (EditorFixture, OpenGlFollowsTheGpuFile)
{
    EXPECT_FALSE (velqoraEditor().isOpenGLAttached());
    VelqoraEditor::writeGpuFlag (true);
    // Writing the file does not attach anything by itself; the editor follows it when syncOpenGL
    // runs.
    velqoraEditor().syncOpenGL();
    EXPECT_TRUE (velqoraEditor().isOpenGLAttached());
    velqoraEditor().syncOpenGL();   // already attached: nothing changes
    EXPECT_TRUE (velqoraEditor().isOpenGLAttached());
    VelqoraEditor::writeGpuFlag (false);
    velqoraEditor().syncOpenGL();
    EXPECT_FALSE (velqoraEditor().isOpenGLAttached());

    // An editor opened with the flag on attaches at once, and closes cleanly while attached.
    VelqoraEditor::writeGpuFlag (true);
    closeEditor();
    openEditor();
    EXPECT_TRUE (velqoraEditor().isOpenGLAttached());
}

// A size that cannot be stored (a folder where size.txt goes) is said once, and never in the user's way: opening the
// editor stores the size it opens at and loses nothing the user chose, so it says nothing; a drag on the window's
// resize corner runs to its end, and the notice appears at the first frame after the button is up.
TEST (EditorSizeFile, SizeThatCannotBeStoredIsSaidOnceTheResizeDragEnds)
{
    uitest::ScopedHome home;
    ASSERT_TRUE (home.userFile ("size.txt").createDirectory());
    VelqoraProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& velqora = *static_cast<VelqoraEditor*> (editor.get());
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    pumpMessages (50);
    EditorProbe::tick (velqora);
    EXPECT_EQ (uitest::openDialog(), nullptr) << "opening the editor asked for nothing";

    // The resize corner, dragged through the window's peer as the X server's pointer events arrive.
    const auto time = [] { return (juce::int64) juce::Time::getMillisecondCounter(); };
    const auto send = [&] (juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time());
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto corner = editor->getLocalBounds().getBottomRight().toFloat() - juce::Point<float> (3.0f, 3.0f);
    const int widthBefore = editor->getWidth();
    send (corner, {});
    send (corner, left);
    for (int step = 1; step <= 10; ++step)
    {
        send (corner + juce::Point<float> (16.0f * (float) step, 10.0f * (float) step), left);
        EditorProbe::tick (velqora);
        EXPECT_EQ (uitest::openDialog(), nullptr) << "no notice while the button is held, step " << step;
    }
    EXPECT_GE (editor->getWidth(), widthBefore + 150) << "the drag ran to its end";
    send (corner + juce::Point<float> (160.0f, 100.0f), {});

    EditorProbe::tick (velqora);
    auto* notice = uitest::openDialog();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), juce::String::fromUTF8 ("Tamaño"));
    uitest::buttonOf (*notice, "Aceptar")->triggerClick();
    pumpMessages (50);

    // Said once per editor.
    velqora.applyScale (0.9f);
    EditorProbe::tick (velqora);
    EXPECT_EQ (uitest::openDialog(), nullptr);
    EXPECT_TRUE (home.userFile ("size.txt").isDirectory()) << "the folder in its place is left alone";
    editor.reset();
}

TEST_F (EditorFixture, FrameTickAfterAStallAdvancesTheClockByATenthOfASecond)
{
    const double before = content().clock;
    EditorProbe::tickAfterStall (velqoraEditor(), 2.0);
    // The gap of two seconds is capped at 0.1, so animations do not leap after a stall. The
    // tolerance can be this tight because the cap hides the time the call itself takes.
    EXPECT_NEAR (content().clock - before, 0.1, 1e-9);
    EXPECT_EQ (content().frameCount, 1);
}
} // namespace
