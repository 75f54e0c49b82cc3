// Header and bottom band: preset arrows, tabs, the settings rows, both wheels and the on-screen keyboard, driven
// through the canvas's real mouse dispatch and checked at the processor, the engine and the pixels.
#include "UiTestKit.h"

#include "processor/FactoryPresets.h"

#include <set>

namespace
{
using uitest::EditorFixture;

// Adds to the editor fixture what these tests share: a way to run one audio block, a short reading
// of parameter values, and a recorder for popup menus. Key and wheel input changes the engine only
// once a block has run, so tests that look at the engine or at engine-driven pixels call
// runBlock() after the mouse action.
struct HeaderBandTest : public EditorFixture
{
    // One block through the real processor: the on-screen notes and wheel requests reach the engine in it.
    void runBlock()
    {
        // A fresh buffer and an empty MIDI list for each call: whatever the engine receives in
        // this block comes from the processor's own on-screen state, not from host events.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Reads in the parameter's own units, the counterpart of setParamPlain: "oct" gives -3 to 3,
    // "voices" gives a count.
    float plain (const juce::String& id) { return processor->getParamValue (id); }

    // Captures the menus the canvas shows instead of opening them.
    std::vector<juce::PopupMenu> shownMenus;
    // Filled in step with shownMenus, so the same index holds a menu and the callback awaiting its
    // result. Calling the callback with an item ID plays the user's choice; 0 plays a dismissed
    // menu.
    std::vector<std::function<void (int)>> menuResults;
    void captureMenus()
    {
        // Must be installed before the click that opens a menu. The menu arrives by reference and
        // is copied, so it can still be inspected after the click has returned.
        content().menuPresenter = [this] (const juce::PopupMenu& m, std::function<void (int)> result)
        {
            shownMenus.push_back (m);
            menuResults.push_back (std::move (result));
        };
    }
};

// Width of one white key: the keyboard runs from x 276 to 1568, 1292 pixels shared by 7 octaves of
// 7 white keys, about 26.37 each. White key k therefore starts at 276 + k * kWhite.
constexpr float kWhite = 1292.0f / 49.0f;

// Tab centres are 100 pixels apart, so tab 3 is at x 1342. The indicator probes further down use
// the same x positions at y 29.
juce::Point<float> tabCentre (int i) { return { 1042.0f + 100.0f * (float) i, 39.0f }; }
// Canvas coordinates inside each control. The four settings rows are 29 pixels apart, from y 875
// to 962; both wheel points lie at y 900, a little above the middle of the wheel travel at 914.
const juce::Point<float> kPresetBoxPoint { 700, 40 }, kPrevArrow { 880, 43 }, kNextArrow { 910, 43 },
    kGear { 966, 40 }, kOctave { 227, 875 }, kGlide { 227, 904 }, kMode { 227, 933 }, kVoices { 227, 962 },
    kPitchWheel { 45, 900 }, kModWheel { 81, 900 };

//======================================================================================================================
struct KeyCase { float x, y; int note; const char* what; };

TEST_F (HeaderBandTest, KeyAtFindsTheKeyUnderAPoint)
{
    // Left and top edges belong to the keyboard, right and bottom edges do not. A black key
    // straddles the line between two white keys and wins over both down to about y 934.5: the
    // first line is at 276 + 26.37 = 302.4, so the key reaches roughly 8.2 pixels to each side,
    // from 294.2 to 310.5.
    const KeyCase cases[] = {
        { 277, 900, 24, "first white key, a C" },
        { 276, 900, 24, "the keyboard's left edge is inside" },
        { 275.9f, 900, -1, "left of the keyboard" },
        { 300, 900, 25, "first black key" },
        { 294.2f, 900, 25, "first black key, left edge" },
        { 294.1f, 900, 24, "just left of the first black key" },
        { 310.5f, 900, 25, "first black key, right edge" },
        { 310.6f, 900, 26, "just right of the first black key" },
        { 300, 950, 24, "below the black keys: the white key under it" },
        { 305, 950, 26, "below the black keys, right of the line" },
        { 300, 934.5f, 25, "black key, bottom row" },
        { 300, 934.6f, 24, "just below the black key" },
        { 354, 900, 28, "E: no black key between E and F" },
        { 356, 900, 29, "F" },
        { 1541, 900, 106, "last black key (A#7)" },
        { 1567, 970, 107, "last white key, a B" },
        { 1560, 900, 107, "no black key after the last B" },
        { 1568, 970, -1, "the right edge is outside" },
        { 815, 866.9f, -1, "above the keys" },
        { 815, 867, 59, "top edge is inside" },
        { 815, 975.9f, 59, "bottom row" },
        { 815, 976, -1, "the bottom edge is outside" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (content().keyAt ({ c.x, c.y }), c.note) << c.what << " at " << c.x << ", " << c.y;
}

TEST_F (HeaderBandTest, KeyboardSpansSevenOctavesWithEveryNoteOnce)
{
    // A multiset keeps duplicates, so a note reported by two different keys shows up in the counts
    // instead of vanishing.
    std::multiset<int> notes;
    // y 960 lies below the black keys, so the middle of each of the 49 columns must give its white
    // key.
    for (int k = 0; k < 49; ++k)
        notes.insert (content().keyAt ({ 276.0f + ((float) k + 0.5f) * kWhite, 960.0f }));
    // Samples the upper part of each of the 48 lines between white keys. Where no black key sits
    // (E-F and B-C) keyAt gives a white note, which the pitch-class filter drops; that happens on
    // 7 + 6 = 13 lines and leaves 35 black keys.
    for (int k = 0; k < 48; ++k)
        if (const int n = content().keyAt ({ 276.0f + (float) (k + 1) * kWhite, 880.0f }); n % 12 == 1 || n % 12 == 3
                                                                                           || n % 12 == 6 || n % 12 == 8
                                                                                           || n % 12 == 10)
            notes.insert (n);

    // 49 white and 35 black keys make 84. With the total fixed, one hit for each note from 24 to
    // 107 also rules out notes outside that range.
    ASSERT_EQ (notes.size(), 84u);
    for (int n = 24; n <= 107; ++n)
        EXPECT_EQ (notes.count (n), 1u) << "note " << n;
}

//======================================================================================================================
struct VelocityCase { float x, y; int note; float velocity; };

TEST_F (HeaderBandTest, PressPlaysTheKeyWithVelocityFromTheHeight)
{
    // Velocity grows linearly from 0.4 at the top edge, y 867, towards 1.0 at the bottom edge, y
    // 976, over 109 pixels. At y 900 that is 0.4 + 33 * 0.6 / 109 = 0.58, for white and black keys
    // alike.
    const VelocityCase cases[] = {
        { 277, 867, 24, 0.4f },
        { 277, 900, 24, 0.4f + 33.0f * 0.6f / 109.0f },   // 0.58
        { 300, 900, 25, 0.4f + 33.0f * 0.6f / 109.0f },
        { 1567, 975.9f, 107, 0.4f + 108.9f * 0.6f / 109.0f },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so the two events expected below are this press and this release
        // alone.
        keys.notes.clear();
        press ({ c.x, c.y });
        EXPECT_EQ (content().heldNote, c.note);
        release ({ c.x, c.y });
        ASSERT_EQ (keys.notes.size(), 2u);
        EXPECT_TRUE (keys.notes[0].on);
        EXPECT_EQ (keys.notes[0].channel, 1);
        EXPECT_EQ (keys.notes[0].note, c.note);
        EXPECT_NEAR (keys.notes[0].velocity, c.velocity, 1.0e-4f) << c.x << ", " << c.y;
        EXPECT_FALSE (keys.notes[1].on);
        EXPECT_EQ (keys.notes[1].note, c.note);
        EXPECT_EQ (content().heldNote, -1);
    }
}

TEST_F (HeaderBandTest, GlissandoReleasesTheOldKeyBeforeTheNewOne)
{
    press ({ 277, 950 });          // 24
    drag ({ 280, 950 });           // still 24: nothing
    drag ({ 305, 950 });           // 26
    // keyAt gives -1 here, yet no note-off is expected: the held key ends when the drag reaches
    // another key or the button is released. That is why the note-off for 26 comes directly before
    // the note-on for 28.
    drag ({ 200, 950 });           // off the keyboard: 26 keeps sounding
    drag ({ 330, 950 });           // 28
    release ({ 330, 950 });

    struct Expected { bool on; int note; float velocity; };
    // Only the first note takes its velocity from the mouse height, 0.4 + 83 * 0.6 / 109 = 0.857
    // at y 950. Keys reached by dragging get a fixed 0.8, although the mouse stays at the same
    // height.
    const Expected expected[] = {
        { true, 24, 0.4f + 83.0f * 0.6f / 109.0f }, { false, 24, 0.0f }, { true, 26, 0.8f },
        { false, 26, 0.0f }, { true, 28, 0.8f }, { false, 28, 0.0f },
    };
    ASSERT_EQ (keys.notes.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (keys.notes[i].on, expected[i].on) << i;
        EXPECT_EQ (keys.notes[i].note, expected[i].note) << i;
        EXPECT_EQ (keys.notes[i].channel, 1) << i;
        EXPECT_NEAR (keys.notes[i].velocity, expected[i].velocity, 1.0e-4f) << i;
    }
}

TEST_F (HeaderBandTest, HeldKeyReachesTheEngineAndIsLit)
{
    // Middle C is white key 21; its lit body runs from the accent at the top towards white.
    const juce::Point<float> c4 { 276.0f + 21.5f * kWhite, 900.0f };
    // Two pixels below the top edge of the keys, where the lit gradient is still close to the
    // accent; further down it fades and the comparison would fail.
    const juce::Point<int> probe { (int) c4.x, 869 };
    const auto accent = vxui::themePalette (processor->theme).colour (7);
    ASSERT_EQ (content().keyAt (c4), 60);

    const auto unlit = snapshot().getPixelAt (probe.x, probe.y);
    EXPECT_FALSE (uitest::near (unlit, accent, 40)) << unlit.toString();

    settle();
    expectChangesInsideRepaints ([&]
                                 {
                                     // The order matters: the press has to come before the block
                                     // that carries the note to the engine, and the tick after it,
                                     // so that the canvas updates with the engine's new key state.
                                     press (c4);
                                     runBlock();
                                     content().tick (0.04);
                                 },
                                 "key press");
    EXPECT_TRUE (processor->engine.keyDown[60].load());
    EXPECT_TRUE (uitest::near (snapshot().getPixelAt (probe.x, probe.y), accent, 24));

    expectChangesInsideRepaints ([&]
                                 {
                                     release (c4);
                                     runBlock();
                                     content().tick (0.04);
                                 },
                                 "key release");
    EXPECT_FALSE (processor->engine.keyDown[60].load());
    // Compared exactly, without a tolerance: the released key must return to the very colour it
    // had before the press.
    EXPECT_EQ (snapshot().getPixelAt (probe.x, probe.y), unlit);
}

TEST_F (HeaderBandTest, KeyLitByTheEngineAloneShowsToo)
{
    // A note from the host's MIDI lights its key although the on-screen keyboard never pressed it.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Channel 2, while the on-screen keyboard plays on channel 1: the lit key must not depend on
    // the channel.
    midi.addEvent (juce::MidiMessage::noteOn (2, 61, 0.9f), 0);
    processor->processBlock (buffer, midi);
    ASSERT_TRUE (processor->engine.keyDown[61].load());

    // C#4 follows white key 21.
    const auto accent = vxui::themePalette (processor->theme).colour (7);
    // The probe sits on the line between white keys 21 and 22, x 856, and at y 925 is still inside
    // the black key, which ends near 934.5.
    const auto image = snapshot();
    EXPECT_TRUE (uitest::near (image.getPixelAt ((int) (276.0f + 22.0f * kWhite), 925), accent, 24));
}

//======================================================================================================================
struct WheelCase { float y; int request; };

TEST_F (HeaderBandTest, WheelsPostRequestsFromTheMouseHeight)
{
    // The travel runs from y 953 (0) to y 875 (16383), and heights beyond either end are clamped.
    // At y 894.5 the mouse is three quarters up: 16383 * 0.75 = 12287.25, expected as 12287. The
    // middle, 8191.5, is expected as 8192, which is also the rest position.
    const WheelCase pitch[] = { { 914, 8192 }, { 875, 16383 }, { 800, 16383 }, { 953, 0 }, { 1000, 0 }, { 894.5f, 12287 } };
    for (const auto& c : pitch)
    {
        press (kPitchWheel);
        drag ({ kPitchWheel.x, c.y });
        EXPECT_EQ (processor->pitchWheelRequest.load(), c.request) << "pitch at y " << c.y;
        release ({ kPitchWheel.x, c.y });
        EXPECT_EQ (processor->pitchWheelRequest.load(), 8192) << "released pitch springs back";
    }

    // The same travel mapped to 0 to 127: the middle gives 63.5, expected as 64.
    const WheelCase modulation[] = { { 800, 127 }, { 914, 64 }, { 953, 0 }, { 875, 127 } };
    for (const auto& c : modulation)
    {
        // Resets the request to -1, the value that stands for no pending request, so a result left
        // by the case before cannot satisfy the checks. No block runs in this test, so nothing
        // else takes the request away.
        processor->modWheelRequest = -1;
        press (kModWheel);
        drag ({ kModWheel.x, c.y });
        EXPECT_EQ (processor->modWheelRequest.load(), c.request) << "modulation at y " << c.y;
        release ({ kModWheel.x, c.y });
        EXPECT_EQ (processor->modWheelRequest.load(), c.request) << "modulation stays";
    }
}

TEST_F (HeaderBandTest, WheelsReachTheEngineInTheNextBlock)
{
    press ({ kPitchWheel.x, 900 });
    EXPECT_EQ (content().pressedId, -1) << "a wheel press is no click";
    drag ({ kPitchWheel.x, 875 });
    runBlock();
    // Bend is the distance from the centre divided by 8192: (16383 - 8192) / 8192, just short of
    // 1. Downwards the full 8192 steps are available.
    EXPECT_NEAR (processor->engine.bend.load(), 8191.0f / 8192.0f, 1.0e-6f);
    EXPECT_EQ (processor->pitchWheelRequest.load(), -1) << "the block took the request";
    release ({ kPitchWheel.x, 875 });
    // The release only posts the centre value 8192; the engine's bend returns to 0 when the next
    // block takes it.
    runBlock();
    EXPECT_EQ (processor->engine.bend.load(), 0.0f);

    press ({ kModWheel.x, 900 });
    drag ({ kModWheel.x, 800 });
    release ({ kModWheel.x, 800 });
    runBlock();
    EXPECT_EQ (processor->engine.modWheel.load(), 1.0f);
    // A second block with no new request must leave the value alone, unlike the pitch wheel, whose
    // release posts a return to the centre.
    runBlock();
    EXPECT_EQ (processor->engine.modWheel.load(), 1.0f) << "the modulation wheel stays where it was left";
}

TEST_F (HeaderBandTest, WheelThumbsFollowTheEngineAndRepaintInsideTheBand)
{
    const auto accent = vxui::themePalette (processor->theme).colour (7);
    // Modulation thumb at the bottom (wheel 0): its top edge is the accent at y 938.
    EXPECT_TRUE (uitest::near (snapshot().getPixelAt (81, 939), accent, 30));

    settle();
    expectChangesInsideRepaints ([&]
                                 {
                                     press (kModWheel);
                                     drag ({ kModWheel.x, 800 });
                                     release ({ kModWheel.x, 800 });
                                     runBlock();
                                     content().tick (0.04);
                                 },
                                 "modulation wheel to the top");
    const auto image = snapshot();
    EXPECT_TRUE (uitest::near (image.getPixelAt (81, 865), accent, 30)) << "thumb at the top";
    EXPECT_FALSE (uitest::near (image.getPixelAt (81, 939), accent, 60));

    expectChangesInsideRepaints ([&]
                                 {
                                     // Not released inside the lambda: the snapshot below needs
                                     // the thumb both pressed, for its white colour, and bent
                                     // down, and a release would undo both.
                                     press (kPitchWheel);
                                     drag ({ kPitchWheel.x, 953 });
                                     runBlock();
                                     content().tick (0.04);
                                 },
                                 "pitch wheel down");
    // Pressed, the pitch thumb is white; bent fully down it sits at the bottom of its slot.
    EXPECT_TRUE (uitest::near (snapshot().getPixelAt (45, 939), juce::Colours::white, 30));
    release ({ kPitchWheel.x, 953 });
}

//======================================================================================================================
TEST_F (HeaderBandTest, TabsSwitchThePageAndStoreIt)
{
    const auto accent = vxui::themePalette (processor->theme).colour (7);
    // Ends on tab 0 because the source selection below starts from there.
    for (int i : { 1, 2, 3, 0 })
    {
        click (tabCentre (i));
        EXPECT_EQ (content().tab, i);
        EXPECT_EQ ((int) processor->uiState.getProperty ("tab"), i);

        // Only the shown tab's indicator is lit.
        const auto header = snapshot ({ 0, 0, 1600, 80 });
        // The region starts at the canvas origin, so canvas coordinates can be used on the image
        // unchanged.
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (uitest::near (header.getPixelAt (1042 + 100 * t, 29), accent, 8), t == i) << "tab " << t;
    }

    // A source selected on TOCAR survives SONIDO but not EFECTOS.
    content().selectedSource = 6;
    click (tabCentre (1));
    // Going from tab 0 to tab 1 keeps the selection; going on to tab 2 resets it to 0.
    EXPECT_EQ (content().selectedSource, 6);
    click (tabCentre (2));
    EXPECT_EQ (content().selectedSource, 0);

    // A press on one tab released on another does nothing.
    press (tabCentre (2));
    release (tabCentre (3));
    EXPECT_EQ (content().tab, 2);
}

TEST_F (HeaderBandTest, ArrowsStepOverAUserPreset)
{
    // The arrows walk one ring: the factory presets first, then the user presets, then back to the
    // start. Starting at the last factory preset puts the saved one a single step away, so both
    // seams are crossed in both directions.
    const int factoryCount = (int) vx::getFactoryPresets().size();
    ASSERT_TRUE (processor->saveUserPreset ("MI SONIDO"));
    processor->loadFactoryPreset (factoryCount - 1);
    // Read after loading, since the name is the only mark by which the last check recognises the
    // return to this preset.
    const auto lastFactory = processor->getPresetNameCopy();

    click (kNextArrow);
    EXPECT_EQ (processor->getPresetNameCopy(), "MI SONIDO");
    EXPECT_EQ (processor->presetCat, "USUARIO");
    click (kNextArrow);
    EXPECT_EQ (processor->presetIndex, 0) << "past the last user preset comes the first factory preset";
    click (kPrevArrow);
    EXPECT_EQ (processor->getPresetNameCopy(), "MI SONIDO");
    click (kPrevArrow);
    EXPECT_EQ (processor->getPresetNameCopy(), lastFactory);

    // A press on the preset box released on an arrow steps nothing (and opens nothing).
    press (kPresetBoxPoint);
    release (kNextArrow);
    EXPECT_EQ (processor->getPresetNameCopy(), lastFactory);
    EXPECT_FALSE (content().browserOpen);
}

TEST_F (HeaderBandTest, LongPresetNameIsCutAtItsBox)
{
    processor->setPresetIdentity ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "USUARIO", 0);
    // The image starts at canvas x 586, y 12, so image x 262 is canvas x 848 and image x 276 is
    // the end of the name's box at 862.
    const auto image = snapshot ({ 586, 12, 350, 54 });
    // The name's box ends at x 862; up to the "‹" arrow at 868 only the box's fill shows.
    EXPECT_GT (uitest::countNear (image, { 262, 20, 14, 26 }, juce::Colours::white, 60), 8) << "the name reaches its edge";
    // All 5 * 26 = 130 pixels must be plain fill; a single pixel of text spilling over fails the
    // test.
    EXPECT_EQ (uitest::countNear (image, { 276, 20, 5, 26 }, juce::Colour (0xff07060a), 2), 5 * 26);
}

TEST_F (HeaderBandTest, GearOpensTheSettingsMenu)
{
    captureMenus();
    click (kGear);
    ASSERT_EQ (shownMenus.size(), 1u);
    juce::PopupMenu::MenuItemIterator it (shownMenus[0]);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Tema de color");
}

//======================================================================================================================
struct OctaveCase { int from; juce::ModifierKeys buttons; int to; };

TEST_F (HeaderBandTest, OctaveStepsUpWrapsAndStepsDownStopping)
{
    // The range is -3 to 3. A plain left click steps up and wraps from 3 to -3; a right click or a
    // left click with shift steps down and stops at -3 instead of wrapping.
    const OctaveCase cases[] = {
        { 0, leftButton(), 1 },
        { 3, leftButton(), -3 },
        { 0, rightButton(), -1 },
        { 0, leftButton (juce::ModifierKeys::shiftModifier), -1 },
        { -3, rightButton(), -3 },
        { -2, rightButton(), -3 },
    };
    for (const auto& c : cases)
    {
        processor->setParamPlain ("oct", (float) c.from);
        // Cleared after the parameter is set up, so only what the click sends to the host is
        // judged.
        host.clear();
        click (kOctave, c.buttons);
        EXPECT_EQ ((int) plain ("oct"), c.to) << "from " << c.from;
        EXPECT_TRUE (host.gestureBegins.empty()) << "a click writes without a gesture";
    }
}

TEST_F (HeaderBandTest, ModeCyclesPoliMonoLegato)
{
    processor->setParamPlain ("mode", 0.0f);
    // The fourth click shows that the cycle carries on normally after wrapping from 2 to 0.
    for (int expected : { 1, 2, 0, 1 })
    {
        click (kMode);
        EXPECT_EQ ((int) plain ("mode"), expected);
    }
}

TEST_F (HeaderBandTest, GlideBoxStartsADragNotAClick)
{
    processor->setParamPlain ("glide", 0.0f);
    host.clear();
    // 60 pixels upwards, since y grows downwards. Only the direction of the change is checked, not
    // its amount per pixel.
    dragFromTo (kGlide, kGlide - juce::Point<float> (0, 60));
    EXPECT_GT (plain ("glide"), 0.0f);
    EXPECT_EQ (content().pressedId, 71);
}

struct VoicesCase { float voices; int ticked; };

TEST_F (HeaderBandTest, VoicesMenuListsCountsAndSetsTheChosenOne)
{
    captureMenus();
    const int counts[] = { 1, 2, 4, 6, 8, 12, 16 };
    // A ticked value of 0 means that no item is ticked, as no item has that ID: 5 voices is a
    // valid setting but not one of the listed counts. The last case leaves the parameter at 1, so
    // choosing 12 below is a real change.
    const VoicesCase cases[] = { { 8, 8 }, { 5, 0 }, { 16, 16 }, { 1, 1 } };
    for (const auto& c : cases)
    {
        processor->setParamPlain ("voices", c.voices);
        // Emptied for each case, so index 0 and back() both refer to the menu this click opened.
        shownMenus.clear();
        menuResults.clear();
        click (kVoices);
        ASSERT_EQ (shownMenus.size(), 1u);

        juce::PopupMenu::MenuItemIterator it (shownMenus[0]);
        for (int n : counts)
        {
            ASSERT_TRUE (it.next());
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, n);
            EXPECT_EQ (item.text, juce::String (n) + " voces");
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, n == c.ticked) << n << " with voices " << c.voices;
        }
        // The seven counts must be the whole menu, with no separator or further item after them.
        EXPECT_FALSE (it.next());
    }

    host.clear();
    // Item IDs equal the voice counts, so the result 12 is the new value itself. The host must see
    // exactly one change, and no gesture around it.
    menuResults.back() (12);
    EXPECT_EQ ((int) plain ("voices"), 12);
    EXPECT_EQ (host.countChangesOf (paramIndex ("voices")), 1);
    EXPECT_TRUE (host.gestureBegins.empty());

    // JUCE reports 0 when a menu is closed without a choice. The callback must ignore it rather
    // than write it as a voice count.
    menuResults.back() (0);
    EXPECT_EQ ((int) plain ("voices"), 12) << "a dismissed menu changes nothing";
}

//======================================================================================================================
TEST_F (HeaderBandTest, HoverOverHeaderAndBandControlsRepaintsWhatChanges)
{
    // Each move shows a hover or ends the one before (tabs show theirs through the shared raised panel), except
    // the last, from one empty point to another.
    struct HoverCase { juce::Point<float> p; Change change; };
    // The order is part of the test, as the mouse stays where the case before left it. The point
    // on the keys, { 700, 920 }, expects a change because leaving the modulation wheel ends that
    // wheel's hover.
    const HoverCase cases[] = {
        { kPresetBoxPoint, Change::some }, { kPrevArrow, Change::some }, { kNextArrow, Change::some },
        { kGear, Change::some }, { tabCentre (0), Change::some }, { tabCentre (3), Change::some },
        { kOctave, Change::some }, { kVoices, Change::some }, { kPitchWheel, Change::some },
        { kModWheel, Change::some }, { { 700, 920 }, Change::some }, { { 700, 300 }, Change::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("hover at " + c.p.toString());
        expectChangesInsideRepaints ([&] { move (c.p); }, "hover", c.change);
    }
}

TEST_F (HeaderBandTest, PartialPaintsOfTheBandMatchAFullPaint)
{
    // The band skips keys outside the clip. JUCE's rasteriser rounds gradients, anti-aliased corners and the
    // clip's last column a few levels differently with the origin of a partial paint, so the comparison allows
    // 16 levels; a missing or misplaced key or thumb differs by far more.
    processor->keyboardState.noteOn (1, 61, 0.8f);
    // Taken after the note-on, so the full paint and the partial paints all show the same keyboard
    // state.
    const auto full = snapshot();
    // The whole band; the wheels; a narrow strip whose left edge cuts through the first black key
    // (294.2 to 310.5); a patch around C#4 that covers parts of both white neighbours; and the
    // header.
    for (auto r : { juce::Rectangle<int> (16, 846, 1568, 144), juce::Rectangle<int> (16, 848, 100, 140),
                    juce::Rectangle<int> (300, 850, 37, 140), juce::Rectangle<int> (845, 860, 30, 60),
                    juce::Rectangle<int> (0, 0, 1600, 80) })
    {
        const auto part = snapshot (r);
        int off = 0;
        // Image coordinates of the partial paint start at its own corner, so the region's origin
        // is added to find the same pixel in the full paint.
        for (int y = 0; y < r.getHeight(); ++y)
            for (int x = 0; x < r.getWidth(); ++x)
                off += uitest::near (part.getPixelAt (x, y), full.getPixelAt (r.getX() + x, r.getY() + y), 16) ? 0 : 1;
        EXPECT_EQ (off, 0) << r.toString();
    }
}

//======================================================================================================================
struct SnapshotProbe { int x, y; juce::Colour colour; int tolerance; const char* what; };

void saveSnapshot (const juce::Image& image, const juce::String& name) { uitest::saveSnapshot (image, "header-" + name); }

TEST_F (HeaderBandTest, HeaderAndBandShowEveryElementAtItsPlace)
{
    // Two themes, because only the accent may follow the theme here: the fixed colours among the
    // probes must come out the same in both.
    for (int theme : { 2, 5 })
    {
        processor->setTheme (theme);
        content().setTab (0);
        processor->setParamPlain ("voices", 8.0f);
        const auto accent = vxui::themePalette (theme).colour (7);
        const auto image = snapshot();
        saveSnapshot (image, "theme" + juce::String (theme));
        // The band and header crops are enlarged to twice their size; the probes below read the
        // unscaled image, so their coordinates remain canvas coordinates.
        saveSnapshot (image.getClippedImage ({ 0, 840, 800, 160 }).rescaled (1600, 320), "band-left" + juce::String (theme));
        saveSnapshot (image.getClippedImage ({ 500, 0, 800, 80 }).rescaled (1600, 160), "header-mid" + juce::String (theme));

        // Flat fills get tight tolerances, while the key bodies and the pitch thumb get wider
        // ones. The probes depend on tab 0 being shown, so that the tab at x 1142 is an unlit one,
        // and on the pitch wheel resting at its centre, so that y 870 shows the empty slot.
        const SnapshotProbe probes[] = {
            { 920, 62, juce::Colour (0xff07060a), 2, "preset box fill" },
            { 1042, 29, accent, 8, "shown tab indicator" },
            { 1142, 29, juce::Colour (0xff2a2836), 8, "other tab indicator" },
            { 966, 47, juce::Colour (0xff8d88a3), 8, "gear disc" },
            { 966, 40, juce::Colour (0xff121118), 8, "gear hub" },
            { 45, 870, juce::Colour (0xff060509), 4, "pitch wheel slot" },
            { 45, 903, juce::Colour (0xff8d88a3), 20, "pitch thumb at the centre" },
            { 195, 870, juce::Colour (0xff0e0d13), 4, "OCTAVA value box" },
            { 195, 957, juce::Colour (0xff0e0d13), 4, "VOCES value box" },
            { 289, 940, juce::Colour (0xfff5f3fa), 14, "first white key body" },
            { 302, 920, juce::Colour (0xff141319), 24, "first black key body" },
        };
        for (const auto& p : probes)
            EXPECT_TRUE (uitest::near (image.getPixelAt (p.x, p.y), p.colour, p.tolerance))
                << p.what << " at theme " << theme << ": " << image.getPixelAt (p.x, p.y).toString();

        EXPECT_GT (uitest::countNear (image, { 30, 22, 40, 30 }, accent, 30), 20) << "product mark";
        // The expected colour is built from the image: the band's background at y 858 covered by
        // the accent at alpha 153 of 255, which is 60 percent. The strip is then probed at y 864,
        // just above the keys, which begin at 867.
        const auto strip = image.getPixelAt (800, 858).overlaidWith (accent.withAlpha ((juce::uint8) 153));
        EXPECT_TRUE (uitest::near (image.getPixelAt (800, 864), strip, 3)) << "accent strip over the keys";
    }
}

} // namespace
