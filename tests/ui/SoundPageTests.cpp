// The SONIDO page: layer switches and choice boxes, the hit order of the page, the modulation list's selection,
// the lower-tab strip, the grain source caption, the live views and what each hover and click repaints.
#include "UiTestKit.h"

#include "ui/SoundGeometry.h"
#include "ui/SourceLabels.h"

namespace
{

// The tests below share this fixture, which starts them on the page's own tab. It reaches the page
// as a user would, through clicks and moves, and reads results back from the processor, the host
// record or painted pixels.
struct SoundPage : public uitest::EditorFixture
{
    // The base SetUp has to run first, since the two lines after it already use content(). The
    // observer captures this fixture by pointer and writes into menus, so it must not be called
    // once the fixture is being destroyed.
    void SetUp() override
    {
        EditorFixture::SetUp();
        content().setTab (1);
        content().soundMenuObserver = [this] (const juce::String& id) { menus.add (id); };
    }

    // Asks the processor rather than the page, so an expectation on the result shows that a click
    // got through to the parameter.
    float plain (const char* id) { return processor->getParamValue (id); }

    void saveSnapshot (const juce::String& name) { uitest::saveSnapshot (snapshot(), name); }

    // A rectangle painted alone matches the same crop of a whole paint. The renderer's anti-aliasing of small
    // strokes and of edges the clip cuts varies by up to about 30 levels with the clip, so only pixels further
    // apart count: a picture missing from, or left over in, the partial paint differs by far more.
    void expectPartialPaintCloseToFull (juce::Rectangle<int> area, const juce::String& what)
    {
        // Both pictures are taken from the same state with no tick between them. The partial one
        // has its origin at the top left of the area, so the whole paint is cropped to the same
        // size before pixel p of one is compared with pixel p of the other.
        const auto full = snapshot();
        const auto part = snapshot (area);
        const auto crop = full.getClippedImage (area).createCopy();
        int different = 0;
        // changedPixels only proposes candidates. A candidate counts when it is further apart than
        // 48 levels, which leaves room above the 30 or so that anti-aliasing can cause.
        for (auto p : uitest::changedPixels (part, crop))
            different += uitest::near (part.getPixelAt (p.x, p.y), crop.getPixelAt (p.x, p.y), 48) ? 0 : 1;
        EXPECT_EQ (different, 0) << what << ": pixels of " << area.toString() << " differ from a whole paint";
    }

    // Parameter ids in the order their menus were asked for. A test that compares the whole array
    // must clear it first.
    juce::StringArray menus;
};

// The middle of a box keeps clicks clear of its edges, where the half-open hit test would decide
// the result.
juce::Point<float> centre (const vxui::sound::Box& b) { return b.rect().getCentre(); }

//======================================================================================================================
TEST_F (SoundPage, PowerSwitchesToggleTheirLayersWithoutAGesture)
{
    // The ids run from 306, and w_on and f2_on are tried in both directions, so a switch that
    // could only turn its layer off or only turn it on would fail.
    struct Case { int id; const char* param; float before; float after; };
    const Case cases[] = {
        { 306, "w_on", 1.0f, 0.0f }, { 306, "w_on", 0.0f, 1.0f },
        { 307, "g_on", 1.0f, 0.0f }, { 308, "c_on", 1.0f, 0.0f },
        { 309, "f2_on", 0.0f, 1.0f }, { 309, "f2_on", 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Setting the starting value may itself reach the host, so the record is cleared
        // afterwards and holds just what the click causes.
        processor->setParamPlain (c.param, c.before);
        host.clear();
        // The table is indexed by id minus 306: id 308 takes entry 2. Reordering the switches
        // therefore means changing their ids too.
        const auto where = centre (vxui::sound::kPowerSwitches[(size_t) (c.id - 306)].box);
        // Stops the test if another control covers the switch, since the click would then change
        // something else and the later failures would mislead.
        ASSERT_EQ (content().controlAt (where), c.id);

        click (where);
        EXPECT_EQ (plain (c.param), c.after) << c.param << " from " << c.before;
        // At least one notification is required, not exactly one. The next line requires that no
        // gesture was begun or ended around it.
        EXPECT_GE (host.countChangesOf (paramIndex (c.param)), 1) << c.param;
        EXPECT_TRUE (host.gestureBegins.empty() && host.gestureEnds.empty()) << c.param;
    }
}

TEST_F (SoundPage, ChoiceBoxesAndLowerEditorBoxesOpenTheMenuOfTheirParameter)
{
    // lowerTab decides only what lies in the lower editors. The rows with y up to 304 sit above
    // them and simply use tab 1. g_src appears twice because the boxes with ids 301 and 310 open
    // the same menu.
    struct Case { int lowerTab; juce::Point<float> where; int id; const char* param; };
    const Case cases[] = {
        { 1, { 365, 102 }, 300, "w_tab" },     { 1, { 825, 102 }, 301, "g_src" },
        { 1, { 700, 200 }, 310, "g_src" },     { 1, { 1076, 206 }, 302, "c_subshape" },
        { 1, { 1076, 304 }, 303, "c_ntype" },  { 1, { 1370, 102 }, 304, "f1_type" },
        { 1, { 1370, 298 }, 305, "f2_type" },
        { 1, { 190, 795 }, 600, "l1_sync" },   { 1, { 718, 795 }, 603, "l2_shape" },
        { 2, { 116, 797 }, 660, "func1_sync" }, { 2, { 898, 797 }, 662, "func3_sync" },
        { 3, { 990, 795 }, 682, "rnd3_sync" },
        { 4, { 477, 620 }, 693, "comb2_a" },   { 4, { 598, 620 }, 694, "comb2_op" },
        { 4, { 721, 620 }, 695, "comb2_b" },
    };
    for (const auto& c : cases)
    {
        // The tab has to be set before the hit test, as the lower area holds different boxes on
        // different tabs.
        content().setLowerTab (c.lowerTab);
        menus.clear();
        EXPECT_EQ (content().controlAt (c.where), c.id) << c.param;
        click (c.where);
        // Comparing with a one-element array also fails if a click opens its menu twice or opens a
        // second one.
        EXPECT_EQ (menus, juce::StringArray (c.param)) << "id " << c.id;
    }

    // A press that slides off the box before the release opens nothing.
    content().setLowerTab (1);
    // The loop leaves the last row's id, comb2_b, in the array, which would hide the result of
    // this press.
    menus.clear();
    press ({ 365, 102 });
    release ({ 365, 140 });
    EXPECT_TRUE (menus.isEmpty());
}

TEST_F (SoundPage, HitTestFollowsThePageOrderAndHalfOpenRectangles)
{
    // An expected value of -1 means that no control lies at the point.
    struct Case { juce::Point<float> where; int expected; };
    // The points sit on or just inside edges: left and top belong to a box, right and bottom do
    // not, so 1369.9 still hits 720 and 1370 misses. Source cells start 65.5 apart from x 16,
    // which puts the probe for cell 23 at 16 + 1506.5 + 60 = 1582.5. Nothing here chooses a lower
    // tab, so the last row relies on the one the editor opens with.
    const Case cases[] = {
        { { 270, 92 }, 300 },          { { 460, 100 }, -1 },          // right edge is outside
        { { 26, 92 }, 306 },           { { 44, 100 }, -1 },
        { { 1168, 288 }, 309 },
        { { 560, 122 }, 310 },         { { 843.9f, 271.9f }, 310 },
        { { 17, 479 }, 400 },          { { 79, 500 }, -1 },           // the gap between two cells
        { { 16 + 65.5f * 23 + 60, 535 }, 423 },
        { { 95, 560 }, 455 },          { { 253, 560 }, 450 },         // strip position 0 holds TECLADO
        { { 900, 560 }, 454 },          { { 1110, 560 }, -1 },          // the strip ends at x 964
        { { 60 + 22.9f, 170 }, 1000 }, { { 60 + 23.0f, 170 }, -1 },   // small knobs: radius + 5
        { { 1525, 150 }, 1050 },
        { { 1231, 681 }, 720 },        { { 1369.9f, 695.9f }, 720 },  { { 1370, 690 }, -1 },
        { { 1490, 690 }, 721 },        { { 1300, 810 }, 722 },        { { 1490, 805 }, 723 },
        { { 66, 796 }, 1058 },                                        // "l1_rate", LFO tab
    };
    for (const auto& c : cases)
        EXPECT_EQ (content().controlAt (c.where), c.expected) << c.where.toString();
}

TEST_F (SoundPage, SourceCellsSelectAndDeselectTheirSource)
{
    // Cell k stands for source k + 1, which leaves 0 free to mean that nothing is selected.
    // Clicking the selected cell again clears it, while clicking another cell moves the selection
    // straight there: cell 4 gives 5, then cell 5 gives 6.
    const auto cell = [] (int k) { return centre (vxui::sound::sourceCell (k)); };
    click (cell (4));
    EXPECT_EQ (content().selectedSource, 5);
    click (cell (4));
    EXPECT_EQ (content().selectedSource, 0);
    click (cell (4));
    click (cell (5));
    EXPECT_EQ (content().selectedSource, 6);

    // The right button clicks like the left one.
    click (cell (23), EditorFixture::rightButton());
    EXPECT_EQ (content().selectedSource, 24);
}

TEST_F (SoundPage, LowerTabStripSelectsTabsAndStoresThem)
{
    for (int position = 0; position < 6; ++position)
    {
        const int expected = vxui::sound::kLowerTabAtPosition[(size_t) position];
        click (centre (vxui::sound::lowerTabCell (position)));
        EXPECT_EQ (content().lowerTab, expected) << "position " << position;
        EXPECT_EQ ((int) processor->uiState.getProperty ("lowerTab", -1), expected);
    }

    // The strip draws the current tab's cell raised and marked with the accent bar along its top, every other cell
    // sunk and unmarked: measured over each whole cell (its label's text aside) for each tab chosen.
    const juce::Colour raised (0xff1c1b24), sunk (0xff0f0e14);
    for (int chosen = 0; chosen < 6; ++chosen)
    {
        click (centre (vxui::sound::lowerTabCell (chosen)));
        const auto image = snapshot();
        const auto accent = content().themeColours().colour (7);
        for (int position = 0; position < 6; ++position)
        {
            const auto cell = vxui::sound::lowerTabCell (position).rect().toNearestInt();
            const auto body = cell.withTrimmedTop (2);
            const auto bar = cell.withHeight (2);
            const bool current = position == chosen;
            const auto what = "tab " + juce::String (chosen) + " chosen, cell " + juce::String (position);
            // Over half the body in its fill (the label covers the rest) and next to none in the other one (a few
            // of the label's edge pixels land near it), and the bar's whole width in the accent.
            const int area = body.getWidth() * body.getHeight();
            EXPECT_GT (uitest::countNear (image, body, current ? raised : sunk, 2), area / 2) << what;
            EXPECT_LT (uitest::countNear (image, body, current ? sunk : raised, 2), area / 100) << what;
            EXPECT_EQ (uitest::countNear (image, bar, accent, 2), current ? bar.getWidth() * bar.getHeight() : 0)
                << what;
        }
    }
}

TEST_F (SoundPage, GrainSourceLabelNamesTheUserFileOnlyWhenItIsUsable)
{
    // An absolute path to an existing file is the one form the rows below accept. The label is
    // then the file name without its extension, so Voz.wav reads Voz.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("audio");
    folder.createDirectory();
    const auto voice = folder.getChildFile ("Voz.wav");
    voice.replaceWithText ("not read here");

    struct Case { float source; juce::String path; const char* expected; };
    // Source 5 is tried with a good path, none, a folder, a relative name and a missing file; the
    // last four fall back to the built-in name. The final row keeps the good path but picks source
    // 2, which must ignore it.
    const Case cases[] = {
        { 5, voice.getFullPathName(), "Voz" },
        { 5, {}, "CORO DIGITAL" },
        { 5, folder.getFullPathName(), "CORO DIGITAL" },
        { 5, "Voz.wav", "CORO DIGITAL" },                      // not an absolute path
        { 5, folder.getChildFile ("gone.wav").getFullPathName(), "CORO DIGITAL" },
        { 2, voice.getFullPathName(), "CUERDA" },
    };
    for (const auto& c : cases)
    {
        processor->setParamPlain ("g_src", c.source);
        {
            // userGrain is written under textLock, and the inner block releases the lock before
            // the label is built.
            const juce::ScopedLock text (processor->textLock);
            processor->userGrain = c.path;
        }
        EXPECT_EQ (vxui::grainSourceLabel (*processor), juce::String (c.expected)) << c.path;
    }
}

//======================================================================================================================
TEST_F (SoundPage, FilterTwoSketchIsDimWhileSwitchedOff)
{
    const juce::Rectangle<int> sketch (1174, 318, 152, 62);
    processor->setParamPlain ("f2_on", 0.0f);
    auto image = snapshot();
    // Both counts are needed: no white alone would also pass if the sketch were missing, so the
    // grey line must be found as well.
    EXPECT_EQ (uitest::countNear (image, sketch, juce::Colours::white, 30), 0);
    EXPECT_GT (uitest::countNear (image, sketch, juce::Colour (0xff4a4658), 12), 60);

    processor->setParamPlain ("f2_on", 1.0f);
    image = snapshot();
    EXPECT_GT (uitest::countNear (image, sketch, juce::Colours::white, 30), 60);
}

TEST_F (SoundPage, WaterfallHighlightsTheSliceOfThePosition)
{
    // Without a wavetable there would be no slices to count, so the test stops here.
    ASSERT_NE (processor->getWavetable(), nullptr);
    // Slice 0 lies at the front (x from 114, baseline 242), slice 17 at the back (x from 182, baseline 165.5);
    // only the highlighted slice is white.
    const juce::Rectangle<int> front (114, 222, 60, 42), back (300, 140, 60, 48);

    processor->setParamPlain ("w_pos", 0.0f);
    auto image = snapshot();
    EXPECT_GT (uitest::countNear (image, front, juce::Colours::white, 40), 20);
    EXPECT_EQ (uitest::countNear (image, back, juce::Colours::white, 40), 0);

    // Moving the position to the other end must also take the white away from the front slice, so
    // both counts swap.
    processor->setParamPlain ("w_pos", 1.0f);
    image = snapshot();
    EXPECT_EQ (uitest::countNear (image, front, juce::Colours::white, 40), 0);
    EXPECT_GT (uitest::countNear (image, back, juce::Colours::white, 40), 20);
}

TEST_F (SoundPage, GrainViewDrawsTheSourceAndItsPlayPosition)
{
    ASSERT_NE (processor->getGrainBuffer(), nullptr);
    // The position is published before the snapshot, since the view reads it while painting.
    processor->engine.grainPosition.store (0.5f);
    const auto image = snapshot (vxui::sound::kGrainView.rect().toNearestInt());
    // The play line at x 570 + 0.5 * 264 = 702 (view coordinates 142), white from y 8 to 142.
    EXPECT_TRUE (uitest::near (uitest::pixel (image, 142, 75), juce::Colours::white, 10));
    // Counts the source picture in theme colour 6, so a view showing only the play line would
    // fail.
    EXPECT_GT (uitest::countNear (image, image.getBounds(), content().themeColours().colour (6), 10), 20);
}

TEST_F (SoundPage, SourceMetersFollowTheirLiveValues)
{
    // LFO 1 (cell 8): its white dot sits at 525.5 - 26 v for v = lfo * 0.5 + 0.5.
    const auto cellX = (int) (16 + 65.5f * 8 + 50.5f);
    for (float lfo : { -1.0f, 1.0f })
    {
        processor->engine.lfoValues[0].store (lfo);
        // Source 9 belongs to cell 8. The LFO's range of -1 to 1 is folded to 0 to 1, so -1 gives
        // 0 and 1 gives 1.
        EXPECT_NEAR (content().modSourceValue (9), lfo * 0.5f + 0.5f, 1e-6f);
        const auto image = snapshot();
        // For -1 the row is 525 + 2 = 527, and for 1 it is 499 + 2 = 501. The two extra pixels,
        // also added to x, move the probe from the dot's corner into its body.
        const int y = (int) (525.5f - 26.0f * (lfo * 0.5f + 0.5f)) + 2;
        EXPECT_TRUE (uitest::near (uitest::pixel (image, cellX + 2, y), juce::Colours::white, 30)) << lfo;
    }
    // m3 is passed on without scaling, and 0.25 is exact in binary, so plain equality works.
    processor->setParamPlain ("m3", 0.25f);
    EXPECT_EQ (content().modSourceValue (23), 0.25f);
    EXPECT_EQ (content().modSourceValue (1), 0.0f);
}

//======================================================================================================================
TEST_F (SoundPage, HoverAndClicksRepaintEverythingTheyChange)
{
    settle();
    move ({ 300, 300 });   // nothing
    expectChangesInsideRepaints ([this] { move ({ 16 + 65.5f * 3 + 30, 500 }); }, "hover onto a source cell");
    expectChangesInsideRepaints ([this] { move ({ 16 + 65.5f * 4 + 30, 500 }); }, "hover to the next cell");
    expectChangesInsideRepaints ([this] { move ({ 60, 170 }); }, "hover onto a knob");
    expectChangesInsideRepaints ([this] { move ({ 365, 102 }); }, "hover onto a choice box");
    // Each click changes at least the control it lands on.
    expectChangesInsideRepaints ([this] { click (centre (vxui::sound::lowerTabCell (3))); }, "lower tab click",
                                 Change::some, vxui::sound::lowerTabCell (3).rect().toNearestInt());
    expectChangesInsideRepaints ([this] { click (centre (vxui::sound::sourceCell (10))); }, "source click",
                                 Change::some, vxui::sound::sourceCell (10).rect().toNearestInt());
    expectChangesInsideRepaints ([this] { click (centre (vxui::sound::kPowerSwitches[1].box)); }, "power click",
                                 Change::some, vxui::sound::kPowerSwitches[1].box.rect().toNearestInt());
}

TEST_F (SoundPage, LiveAreasPaintAloneLikeTheWholePage)
{
    content().selectedSource = 12;   // the hint line under the list
    // Values at the ends of their ranges, or halfway for the phase, so that the live pictures have
    // something to show in both paints.
    processor->engine.envLevels[2].store (1.0f);
    processor->engine.lfoValues[0].store (1.0f);
    processor->engine.randomValues[0].store (1.0f);
    processor->engine.combValues[1].store (-1.0f);
    processor->engine.funcPhases[2].store (0.5f);
    for (int t = 0; t < 6; ++t)
    {
        content().setLowerTab (t);
        const auto what = "lower tab " + juce::String (t);
        expectPartialPaintCloseToFull (vxui::sound::kGrainView.rect().toNearestInt(), what);
        expectPartialPaintCloseToFull (vxui::sound::kSourceListLiveArea.rect().toNearestInt(), what);
        expectPartialPaintCloseToFull (vxui::sound::kLowerEditorsLiveArea.rect().toNearestInt(), what);
    }
}

TEST_F (SoundPage, MovingPicturesStayInsideTheFrameTickAreas)
{
    // Two frames that differ only in the published values change pixels only where the tick repaints.
    const auto setLive = [this] (float v)
    {
        // One v drives both kinds of value: those from -1 to 1 take it directly, those from 0 to 1
        // take 0.5 + 0.5 v. So -1 is the bottom of each range and 1 the top.
        auto& e = processor->engine;
        for (int n = 0; n < 3; ++n)
        {
            e.envLevels[(size_t) n].store (0.5f + 0.5f * v);
            e.lfoValues[(size_t) n].store (v);
            e.funcValues[(size_t) n].store (0.5f + 0.5f * v);
            e.funcPhases[(size_t) n].store (0.5f + 0.5f * v);
            e.randomValues[(size_t) n].store (v);
            e.combValues[(size_t) n].store (v);
        }
        e.grainPosition.store (0.5f + 0.5f * v);
    };
    for (int t = 0; t < 6; ++t)
    {
        content().setLowerTab (t);
        // The starting frame is settled before recording, so repaints from the tab change are not
        // credited to the tick.
        setLive (-1.0f);
        settle();
        // The idle count is restarted so that frames spent settling do not affect this tick. The
        // temporary string for the label lives until the call returns, which keeps its raw pointer
        // valid.
        expectChangesInsideRepaints ([&] { setLive (1.0f); content().idleFrames = 0; tick(); },
                                     ("lower tab " + juce::String (t)).toRawUTF8());
    }
}

TEST_F (SoundPage, SnapshotsOfEveryLowerTab)
{
    // A selected source makes the pictures include the selection's own drawing.
    content().selectedSource = 9;
    for (int t = 0; t < 6; ++t)
    {
        content().setLowerTab (t);
        saveSnapshot ("sonido-tab" + juce::String (t));
        // The lower panel is drawn on every tab.
        EXPECT_EQ (uitest::pixel (snapshot(), 600, 830), juce::Colour (0xff121118)) << "tab " << t;
    }
}

} // namespace
