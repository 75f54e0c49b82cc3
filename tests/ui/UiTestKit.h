#pragma once

// Shared kit of the editor tests: a real processor with its real editor, snapshots of the canvas in design units,
// pixel probes, synthetic mouse events in the order JUCE 7 sends them, and recorders of what a host and the audio
// thread receive (parameter changes and gestures, keyboard notes, repaint requests).
//
// Mouse events go straight to the canvas's handlers (no window, no real pointer), with positions in canvas units;
// the order of a double click is JUCE's own: down, up, down (2 clicks), up, then mouseDoubleClick.

#include "processor/UserFiles.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/VelqoraEditor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace uitest
{

//======================================================================================================================
// A fresh HOME for one test, removed afterwards (the editor writes "size.txt" on every opening).
struct ScopedHome
{
    ScopedHome()
    {
        previous = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        std::string pattern = (std::filesystem::temp_directory_path() / "velqora-ui-XXXXXX").string();
        path = ::mkdtemp (pattern.data());
        ::setenv ("HOME", path.c_str(), 1);
    }
    ~ScopedHome()
    {
        ::setenv ("HOME", previous.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
    juce::File userFile (const juce::String& name) const { return vx::getUserDataFolder().getChildFile (name); }

    std::string previous, path;
};

//======================================================================================================================
// What a host sees of the processor's parameters.
struct HostRecorder : public juce::AudioProcessorListener
{
    struct Change { int index; float value; };
    std::vector<Change> changes;
    std::vector<int> gestureBegins, gestureEnds;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestureBegins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestureEnds.push_back (index); }

    void clear() { changes.clear(); gestureBegins.clear(); gestureEnds.clear(); }
    int countChangesOf (int index) const
    {
        int n = 0;
        for (const auto& c : changes)
            n += c.index == index ? 1 : 0;
        return n;
    }
};

// Notes that reach the processor's keyboard state (the on-screen keyboard's road to the audio thread).
struct KeyboardRecorder : public juce::MidiKeyboardState::Listener
{
    struct Note { bool on; int channel; int note; float velocity; };
    std::vector<Note> notes;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        notes.push_back ({ true, channel, note, velocity });
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        notes.push_back ({ false, channel, note, velocity });
    }
};

//======================================================================================================================
inline juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// How many pixels inside r lie within `tolerance` of colour c (for strokes and text, whose exact pixels are not
// pinned).
inline int countNear (const juce::Image& image, juce::Rectangle<int> r, juce::Colour c, int tolerance = 24)
{
    r = r.getIntersection (image.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += near (image.getPixelAt (x, y), c, tolerance) ? 1 : 0;
    return n;
}

// Pixels that differ between two images of one size (exact ARGB comparison).
inline std::vector<juce::Point<int>> changedPixels (const juce::Image& a, const juce::Image& b)
{
    std::vector<juce::Point<int>> changed;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                changed.push_back ({ x, y });
    return changed;
}

// Saves a picture as <name>.png in the folder VELQORA_SNAPSHOT_DIR names, for looking at a page (never for checks);
// nothing without that variable.
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELQORA_SNAPSHOT_DIR", {});
    if (folder.isEmpty() || image.isNull())
        return;
    const auto file = juce::File (folder).getChildFile (name.endsWith (".png") ? name : name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// The alert window the canvas opened (modal, asynchronous), and one of its buttons by its text.
inline juce::AlertWindow* openDialog()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return w;
    return nullptr;
}

inline juce::Button* buttonOf (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// Waits until the X server has given a window on the desktop the keyboard focus: a window manager focuses a new
// window only once it has mapped it. Should none do so within a few seconds, JUCE is told as the server's focus
// event would tell it, so the check that follows is about where JUCE puts the focus, not about the window manager.
inline void waitForWindowFocus (juce::Component& window)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    for (int waited = 0; waited < 3000 && ! peer->isFocused(); waited += 10)
        pumpMessages (10);
    if (! peer->isFocused())
        peer->handleFocusGain();
    pumpMessages (20);
}

// Keys typed into a window, delivered through its peer as the X server's key events are: to the component with the
// keyboard focus (or the modal one in front of it) and, when none takes a key, up through its parents.
inline void typeInto (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
}

inline void pressKey (juce::Component& window, int keyCode, juce::ModifierKeys mods = {})
{
    window.getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, 0));
}

//======================================================================================================================
// A real processor and the editor it creates, with the canvas and recorders at hand.
struct EditorFixture : public ::testing::Test
{
    std::unique_ptr<ScopedHome> home;
    std::unique_ptr<VelqoraProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostRecorder host;
    KeyboardRecorder keys;
    std::vector<juce::Rectangle<int>> repaints;

    void SetUp() override
    {
        home = std::make_unique<ScopedHome>();
        processor = std::make_unique<VelqoraProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
        home.reset();
    }

    void openEditor()
    {
        editor.reset (processor->createEditor());
        processor->addListener (&host);
        processor->keyboardState.addListener (&keys);
        content().repaintObserver = [this] (juce::Rectangle<int> r) { repaints.push_back (r); };
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        editor.reset();   // first: what the canvas ends as it goes reaches the recorders
        processor->removeListener (&host);
        processor->keyboardState.removeListener (&keys);
    }

    VelqoraEditor& velqoraEditor() { return *static_cast<VelqoraEditor*> (editor.get()); }
    vxui::Content& content() { return velqoraEditor().getContent(); }

    int paramIndex (const juce::String& id)
    {
        auto* p = processor->findParam (id);
        return p != nullptr ? p->getParameterIndex() : -1;
    }
    float normalised (const juce::String& id)
    {
        auto* p = processor->findParam (id);
        return p != nullptr ? p->getValue() : -1.0f;
    }

    // The whole canvas, or a part of it, painted at one pixel per design unit.
    juce::Image snapshot (juce::Rectangle<int> area = { 0, 0, vxui::Content::kWidth, vxui::Content::kHeight })
    {
        return content().createComponentSnapshot (area, true, 1.0f);
    }

    // Runs one frame tick and returns the rectangles it asked to repaint.
    std::vector<juce::Rectangle<int>> tick (double dt = 0.04)
    {
        repaints.clear();
        content().tick (dt);
        return repaints;
    }

    // Settles the tick's signature and the key hash, so the next tick reports only what changed after this.
    void settle() { tick(); tick(); repaints.clear(); }

    //==================================================================================================================
    // Synthetic mouse events, positions in canvas units.
    juce::MouseEvent mouseEvent (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1,
                                 juce::Point<float> down = { -1.0f, -1.0f }, bool dragged = false)
    {
        if (down.x < 0.0f)
            down = p;
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &content(), &content(), now, down, now, clicks,
                                 dragged);
    }

    static juce::ModifierKeys leftButton (juce::ModifierKeys extra = {})
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
    }
    static juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    void move (juce::Point<float> p) { content().mouseMove (mouseEvent (p)); }
    void press (juce::Point<float> p, juce::ModifierKeys buttons = leftButton()) { lastDown = p; content().mouseDown (mouseEvent (p, buttons, 1, p)); }
    void drag (juce::Point<float> p, juce::ModifierKeys buttons = leftButton()) { content().mouseDrag (mouseEvent (p, buttons, 1, lastDown, true)); }
    // mouseUp carries the buttons held before the release, as JUCE's does.
    void release (juce::Point<float> p, juce::ModifierKeys buttons = leftButton()) { content().mouseUp (mouseEvent (p, buttons, 1, lastDown)); }

    void click (juce::Point<float> p, juce::ModifierKeys buttons = leftButton())
    {
        press (p, buttons);
        release (p, buttons);
    }

    void doubleClick (juce::Point<float> p)
    {
        click (p);
        content().mouseDown (mouseEvent (p, leftButton(), 2, p));
        content().mouseUp (mouseEvent (p, leftButton(), 2, p));
        content().mouseDoubleClick (mouseEvent (p, leftButton(), 2, p));
    }

    void dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps = 4, juce::ModifierKeys mods = leftButton())
    {
        press (from, mods);
        for (int i = 1; i <= steps; ++i)
            drag (from + (to - from) * ((float) i / (float) steps), mods);
        release (to, mods);
    }

    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        content().mouseWheelMove (mouseEvent (p), details);
    }

    //==================================================================================================================
    // The two general checks of any event.
    //
    // 1. Painting a requested rectangle alone gives the same pixels as the same crop of a full paint. The partial
    //    paint works as a window's repaint does: the whole canvas at its own origin with the clip reduced to the
    //    rectangle. Where a shape or glyph crosses the clip's last column, JUCE's coverage there can differ a little
    //    from the unclipped paint: that column is compared loosely.
    juce::Image paintClipped (juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::ARGB, vxui::Content::kWidth, vxui::Content::kHeight, true);
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        content().paintEntireComponent (g, true);
        return image;
    }

    void expectPartialPaintMatchesFull (juce::Rectangle<int> area, int tolerance = 2)
    {
        const auto full = snapshot();
        const auto part = paintClipped (area);
        int differ = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differ += near (full.getPixelAt (x, y), part.getPixelAt (x, y), x == area.getRight() - 1 ? 24 : tolerance) ? 0 : 1;
        EXPECT_EQ (differ, 0) << differ << " pixels of " << area.toString() << " differ from a full paint";
    }

    // 2. Every pixel that an action changes lies inside the rectangles it asked to repaint (no stale pixels), and
    //    the action changes what it should: some pixel (Change::some, the default; inside `where` when that is not
    //    empty), or none at all (Change::none, for an action that must leave the picture as it was).
    enum class Change { some, none };

    template <typename Action>
    void expectChangesInsideRepaints (Action&& action, const char* what = "", Change expected = Change::some,
                                      juce::Rectangle<int> where = {})
    {
        const auto before = snapshot();
        repaints.clear();
        action();
        const auto requested = repaints;
        const auto after = snapshot();
        int outside = 0, changed = 0, changedWhere = 0;
        juce::Point<int> first;
        for (auto p : changedPixels (before, after))
        {
            ++changed;
            if (where.contains (p))
                ++changedWhere;
            bool inside = false;
            for (const auto& r : requested)
                inside = inside || r.contains (p);
            if (! inside && outside++ == 0)
                first = p;
        }
        EXPECT_EQ (outside, 0) << what << ": " << outside << " changed pixels lie outside the repainted rectangles, first at "
                               << first.toString();
        if (expected == Change::none)
            EXPECT_EQ (changed, 0) << what << ": the picture should not change";
        else if (where.isEmpty())
            EXPECT_GT (changed, 0) << what << ": no pixel changed";
        else
            EXPECT_GT (changedWhere, 0) << what << ": no pixel of " << where.toString() << " changed";
    }

    juce::Point<float> lastDown;
};

} // namespace uitest
