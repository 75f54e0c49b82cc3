// The editor as a person uses it: the harness program shows the real editor in a real X window, and this test
// moves the real pointer with xdotool at scaled design coordinates, reads the screen with ImageMagick's import,
// and reads back what the processor holds from the harness's report file. Runs under Xvfb with a window manager.
//
// Set VELQORA_SCREENSHOT_DIR to keep the screenshots of every page at every scale.
#include "processor/UserFiles.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
juce::String run (const juce::String& command)
{
    juce::ChildProcess p;
    if (! p.start (juce::StringArray::fromTokens (command, " ", "\"")))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (10000);
    return out;
}

// Runs a program with these arguments as they are (no splitting, no quoting).
void runArgs (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (p.start (args))
        p.waitForProcessToFinish (10000);
}

// Types text into the window that has the X server's keyboard focus. xdotool types letters outside ASCII through a
// spare key code, so a capital such as "Í" arrives as the small letter: the tests type small letters only.
void typeText (const juce::String& text) { runArgs ({ "xdotool", "type", "--delay", "60", text }); }
void pressKeys (const juce::String& keys) { run ("xdotool key --delay 60 " + keys); }

bool haveTool (const char* name)
{
    return std::system ((juce::String ("command -v ") + name + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

struct Harness
{
    explicit Harness (double scale, const juce::String& extraArgs = {})
    {
        report = juce::File::createTempFile (".report");
        juce::StringArray args { VELQORA_EDITOR_HARNESS, report.getFullPathName(), "--scale", juce::String (scale, 3) };
        args.addTokens (extraArgs, true);
        args.removeEmptyStrings();
        started = process.start (args, 0);
        this->scale = scale;
        waitFor ([this] { return values().count ("frames") > 0 && values()["frames"].getIntValue() > 3; });
        origin = { values()["x"].getIntValue(), values()["y"].getIntValue() };
    }

    ~Harness()
    {
        process.kill();
        report.deleteFile();
    }

    std::map<juce::String, juce::String> values() const
    {
        std::map<juce::String, juce::String> v;
        juce::StringArray lines;
        lines.addLines (report.loadFileAsString());
        for (const auto& line : lines)
            if (line.contains ("="))
                v[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
        return v;
    }

    juce::String value (const char* key) const { auto v = values(); return v[key]; }

    template <typename Condition>
    bool waitFor (Condition&& condition, int milliseconds = 8000) const
    {
        for (int waited = 0; waited < milliseconds; waited += 20)
        {
            if (condition())
                return true;
            juce::Thread::sleep (20);
        }
        return condition();
    }

    // Screen pixel of a canvas point.
    juce::Point<int> screen (float x, float y) const
    {
        return { origin.x + juce::roundToInt (x * scale), origin.y + juce::roundToInt (y * scale) };
    }

    void moveTo (float x, float y) const
    {
        const auto p = screen (x, y);
        run ("xdotool mousemove " + juce::String (p.x) + " " + juce::String (p.y));
    }
    void click (float x, float y, int button = 1) const
    {
        moveTo (x, y);
        run ("xdotool click " + juce::String (button));
        juce::Thread::sleep (150);
    }
    void dragVertical (float x, float y, float dy) const
    {
        moveTo (x, y);
        run ("xdotool mousedown 1");
        for (int i = 1; i <= 5; ++i)
        {
            juce::Thread::sleep (30);
            moveTo (x, y + dy * (float) i / 5.0f);
        }
        juce::Thread::sleep (60);
        run ("xdotool mouseup 1");
        juce::Thread::sleep (150);
    }

    // Clicks until the condition holds (at most three times): a slow build (the sanitizers) may still be painting
    // the previous page when the first click arrives.
    template <typename Condition>
    bool clickUntil (float x, float y, Condition&& condition) const
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            click (x, y);
            if (waitFor (condition, 4000))
                return true;
        }
        return false;
    }

    // The editor's area of the screen, as the X server shows it.
    juce::Image screenshot (const juce::String& name = {}) const
    {
        // A few frame ticks of the harness after now: whatever was asked to repaint before is on the screen.
        const int frames = value ("frames").getIntValue();
        waitFor ([&] { return value ("frames").getIntValue() >= frames + 4; });
        juce::Thread::sleep (100);
        const auto file = juce::File::createTempFile (".png");
        run ("import -window root " + file.getFullPathName());
        auto image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();
        if (image.isNull())
            return image;
        const juce::Rectangle<int> area (origin.x, origin.y, value ("width").getIntValue(), value ("height").getIntValue());
        image = image.getClippedImage (area.getIntersection (image.getBounds())).createCopy();
        if (const char* dir = std::getenv ("VELQORA_SCREENSHOT_DIR"); dir != nullptr && name.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile (name + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        return image;
    }

    juce::Colour canvasPixel (const juce::Image& shot, float x, float y) const
    {
        return shot.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
    }

    juce::ChildProcess process;
    juce::File report;
    bool started = false;
    double scale = 1.0;
    juce::Point<int> origin;
};

int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 8)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int n = 0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            n += (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                  || std::abs (p.getBlue() - q.getBlue()) > tolerance) ? 1 : 0;
        }
    return n;
}

class EndToEnd : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE (haveTool ("xdotool")) << "xdotool is missing";
        ASSERT_TRUE (haveTool ("import")) << "ImageMagick's import is missing";
    }
};

TEST_P (EndToEnd, PagesKnobKeyboardAndBrowser)
{
    const double scale = GetParam();
    Harness h (scale);
    ASSERT_TRUE (h.started);
    EXPECT_EQ (h.value ("width").getIntValue(), juce::roundToInt (1600 * scale));
    EXPECT_EQ (h.value ("height").getIntValue(), juce::roundToInt (1000 * scale));

    const juce::String suffix = "-" + juce::String (scale, 1);
    static const char* pages[] = { "tocar", "sonido", "efectos", "secuencia" };
    juce::Image shots[4];
    for (int page = 3; page >= 0; --page)
    {
        EXPECT_TRUE (h.clickUntil (1042.0f + 100.0f * (float) page, 39.0f,
                                   [&] { return h.value ("tab").getIntValue() == page; })) << "tab " << page;
        shots[page] = h.screenshot (pages[page] + suffix);
        ASSERT_FALSE (shots[page].isNull());
        // The active tab carries the accent bar (theme 2: 0xffc870f8), the others do not; the margin beside
        // the pages shows the dark background.
        for (int tab = 0; tab < 4; ++tab)
        {
            const auto bar = h.canvasPixel (shots[page], 1042.0f + 100.0f * (float) tab, 28.5f);
            const bool accent = std::abs (bar.getRed() - 200) < 30 && std::abs (bar.getGreen() - 112) < 30
                                && std::abs (bar.getBlue() - 248) < 30;
            EXPECT_EQ (accent, tab == page) << "tab " << tab << " on page " << page << ": " << bar.toString();
        }
        EXPECT_LT (h.canvasPixel (shots[page], 8.0f, 500.0f).getBrightness(), 0.15f);
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT (differingPixels (shots[a], shots[b]), 2000) << pages[a] << " and " << pages[b] << " look alike";

    // TOCAR: drag the cutoff knob up by 50 design units (1/250 of its range per unit).
    const float before = h.value ("f1_cut").getFloatValue();
    h.dragVertical (800.0f, 576.0f, -50.0f);
    EXPECT_TRUE (h.waitFor ([&] { return std::abs (h.value ("f1_cut").getFloatValue() - juce::jmin (1.0f, before + 0.2f)) < 0.02f; }))
        << before << " -> " << h.value ("f1_cut");

    // A key of the on-screen keyboard sounds while it is held.
    h.moveTo (300.0f, 960.0f);
    run ("xdotool mousedown 1");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("peak").getFloatValue() > 0.01f; })) << h.value ("peak");
    run ("xdotool mouseup 1");

    // The preset box opens the browser.
    EXPECT_TRUE (h.clickUntil (700.0f, 39.0f, [&] { return h.value ("browser") == "1"; }));
    h.screenshot ("browser" + suffix);

    // A double press on the second card of the list loads that preset and closes the browser.
    const auto current = h.value ("preset");
    h.moveTo (957.0f, 193.0f);
    run ("xdotool click --repeat 2 --delay 80 1");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("browser") == "0" && h.value ("preset") != current; }))
        << h.value ("preset") << ", browser " << h.value ("browser");
}

INSTANTIATE_TEST_SUITE_P (Scales, EndToEnd, ::testing::Values (0.6, 1.0, 1.5));

//======================================================================================================================
// A fresh HOME for the harness (it inherits this process's environment): the dialogs below write preset files.
struct ScopedHomeFolder
{
    ScopedHomeFolder()
    {
        previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        folder = juce::File::createTempFile ("home");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHomeFolder()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    juce::String previous;
    juce::File folder;
};

// Typing reaches the name dialogs as a person types, with the editor in a window of its own and inside a host's
// window: the dialog's field has the keyboard focus with its text selected the moment the dialog shows (so typing
// replaces the old name, Space types a blank, Return keeps what was typed), and once a dialog or the browser's
// delete menu has closed, the browser's search field takes typing again.
class EndToEndTyping : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE (haveTool ("xdotool")) << "xdotool is missing";
        home = std::make_unique<ScopedHomeFolder>();
    }
    void TearDown() override { home.reset(); }

    std::unique_ptr<ScopedHomeFolder> home;
};

TEST_P (EndToEndTyping, NameDialogsAndTheSearchFieldTakeTheTyping)
{
    Harness h (1.0, GetParam());
    ASSERT_TRUE (h.started);
    const auto dialogShows = [&] (const char* title)
    { return h.waitFor ([&] { return h.value ("dialog") == title && h.value ("dialogFocused") == "1"; }); };

    // SONIDO, then a double click on the name under the macro knob M 1.
    ASSERT_TRUE (h.clickUntil (1142.0f, 39.0f, [&] { return h.value ("tab") == "1"; }));
    h.moveTo (1300.0f, 688.0f);
    run ("xdotool click --repeat 2 --delay 80 1");
    ASSERT_TRUE (dialogShows ("Nombre de la macro")) << h.value ("dialog");
    // Plain letters: xdotool types a letter outside the keymap by remapping a spare key for a moment, and a
    // client that reads the keymap after the remap is undone sees nothing (MenuTests types accents in-process).
    typeText ("luz fria");
    pressKeys ("Return");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("dialog").isEmpty(); }));
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("macros").startsWith ("LUZ FRIA|"); }))
        << h.value ("macros");

    // The browser's search field has the typing from the opening on.
    ASSERT_TRUE (h.clickUntil (700.0f, 39.0f, [&] { return h.value ("browser") == "1"; }));
    typeText ("so");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("search") == "so"; })) << h.value ("search");

    // GUARDAR MI PRESET: the typed name is saved, and the search field takes the next letters.
    h.click (1347.0f, 801.0f);
    ASSERT_TRUE (dialogShows ("Guardar preset")) << h.value ("dialog");
    typeText ("mi sonido");
    pressKeys ("Return");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("preset") == "mi sonido" && h.value ("modal") == "0"; }))
        << h.value ("preset") << ", dialog " << h.value ("dialog");
    EXPECT_TRUE (vx::getUserDataFolder().getChildFile ("Presets/mi sonido.velqora").existsAsFile());
    typeText ("n");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("search") == "son"; })) << h.value ("search");

    // MIS PRESETS lists the new preset; its delete menu, dismissed by Escape, hands the typing back too.
    h.click (200.0f, 273.0f);
    h.click (452.0f, 195.0f, 3);
    ASSERT_TRUE (h.waitFor ([&] { return h.value ("modal") == "1"; })) << "the delete menu did not open";
    pressKeys ("Escape");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("modal") == "0"; }));
    EXPECT_EQ (h.value ("browser"), "1");
    typeText ("i");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("search") == "soni"; })) << h.value ("search");
}

INSTANTIATE_TEST_SUITE_P (Windows, EndToEndTyping, ::testing::Values ("", "--hosted"));

// "gpu2.txt" holding 1 attaches OpenGL when the editor shows (Mesa draws in software under Xvfb); the settings
// menu's GPU item detaches it again, and both paths draw the same picture.
TEST_F (EndToEnd, GpuDrawingSwitchesFromTheSettingsMenu)
{
    const auto flag = vx::getUserDataFolder().getChildFile ("gpu2.txt");
    ASSERT_TRUE (vx::writeTextFile (flag, "1"));
    Harness h (0.6);
    ASSERT_TRUE (h.started);
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("gpu") == "1"; }));
    const auto onGpu = h.screenshot ("gpu-on");

    // The gear, then the third item of its menu ("Aceleración gráfica (GPU)") by the keyboard.
    h.click (966.0f, 40.0f);
    juce::Thread::sleep (300);
    run ("xdotool key Down Down Down Return");
    EXPECT_TRUE (h.waitFor ([&] { return h.value ("gpu") == "0"; })) << "gpu=" << h.value ("gpu");
    EXPECT_EQ (flag.loadFileAsString(), "0");
    h.moveTo (5.0f, 500.0f);
    const auto onCpu = h.screenshot ("gpu-off");

    ASSERT_FALSE (onGpu.isNull());
    ASSERT_FALSE (onCpu.isNull());
    // Anti-aliasing and gradients differ a little between the renderers; the picture does not.
    const int differ = differingPixels (onGpu, onCpu, 40);
    EXPECT_LT (differ, onGpu.getWidth() * onGpu.getHeight() / 4 / 50) << differ << " sampled pixels differ";
    flag.deleteFile();
}
} // namespace
