// The TOCAR page and its modulation source strip: the FUSIÓN pad and its gestures, the layer views, the layer
// switches, the knob drags with and without a selected source, and the strip's selection.
#include "UiTestKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "ui/DrawingKit.h"
#include "ui/PlayGeometry.h"

#include <cmath>

namespace
{
using uitest::EditorFixture;
namespace play = vxui::play;

// Snapshots are read by whole pixel, so page positions are rounded to the nearest one; a cast
// would cut 131.9 down to 131 and read the neighbouring pixel.
juce::Point<int> rounded (juce::Point<float> p) { return { juce::roundToInt (p.x), juce::roundToInt (p.y) }; }

// Shared base of the tests below. Positions passed to press, drag and controlAt are in page units,
// which are also the pixels of a snapshot taken at scale 1.
struct PlayPage : public EditorFixture
{
    void SetUp() override
    {
        // This override hides the base set-up, so it has to be called by hand, and before setTab,
        // which acts on the content that the fixture provides.
        EditorFixture::SetUp();
        content().setTab (0);
    }

    // Looked up in the theme in use when called, so the expected colours follow the page's theme
    // and are not fixed in the tests.
    juce::Colour paletteColour (int n) { return content().themeColours().colour (n); }

    void setPlain (const char* id, float value) { processor->setParamPlain (id, value); }

    // `list` is one of the host's records of gesture begins or ends, which hold parameter indices;
    // the id is turned into its index before counting.
    int gestureCount (const std::vector<int>& list, const char* id)
    {
        return (int) std::count (list.begin(), list.end(), paramIndex (id));
    }

    juce::Point<float> cellCentre (int k) { return play::stripCell (k).getCentre(); }

    // Mean x of the near-white pixels of the waterfall (the highlighted trace is the only white stroke there).
    float whiteCentroidX()
    {
        // The image starts at 0, 0 while the view does not, so the view's left edge is added to
        // the mean at the end. White pixels at image x 10 and 14 give 12 plus that edge. With no
        // white pixel the result is -1, which a caller has to rule out before comparing positions.
        const auto area = play::waveView.toNearestInt();
        const auto image = snapshot (area);
        double sum = 0.0;
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (uitest::near (image.getPixelAt (x, y), juce::Colours::white, 30))
                {
                    sum += x;
                    ++n;
                }
        return n > 0 ? (float) (sum / n) + (float) area.getX() : -1.0f;
    }

    // Writes a mono 48 kHz file of a full-scale sine into the test's home and makes it the grain source.
    void loadSine (int samples)
    {
        const auto file = juce::File (home->path).getChildFile ("sine.wav");
        {
            // The inner block destroys the writer before the file is loaded. The writer owns the
            // output stream, and its destruction completes the WAV header and closes the file;
            // loading earlier could find an unfinished file.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
            // A failed ASSERT returns from loadSine alone; the test that called it goes on.
            ASSERT_NE (writer, nullptr);
            juce::AudioBuffer<float> buffer (1, samples);
            // A step of 0.05 radians per sample is about 382 Hz at 48 kHz, a period of roughly 126
            // samples. The factor 0.999 keeps the peaks just under full scale.
            for (int i = 0; i < samples; ++i)
                buffer.setSample (0, i, 0.999f * std::sin (0.05f * (float) i));
            writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        }
        ASSERT_TRUE (processor->loadUserAudio (file.getFullPathName()));
        // The sample count must survive loading, because the grain window's width on screen is
        // worked out from the length of the source.
        ASSERT_EQ ((int) processor->getGrainBuffer()->size(), samples);
    }

    void renderWithNote (int blocks)
    {
        // The note is left held when this returns, so the caller has to send the matching noteOff.
        processor->keyboardState.noteOn (1, 60, 0.9f);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            // Both buffers are reused from block to block; clearing them keeps the audio and MIDI
            // events of one block from entering the next as input.
            buffer.clear();
            midi.clear();
            processor->processBlock (buffer, midi);
        }
    }
};

//======================================================================================================================
// The pad

TEST_F (PlayPage, PadPressesLimitThePointToTheTriangle)
{
    // fx and fy are the expected normalised values. fy runs from 0 at the apex to 1 at the base,
    // and at height fy the triangle spans fx from 0.5 - fy / 2 to 0.5 + fy / 2. At fy 0.954 the
    // right edge is therefore fx 0.977, and at fy 0.5025 the left edge is 0.24875.
    struct Case { const char* what; juce::Point<float> at; float fx, fy; };
    const Case cases[] = {
        { "above the apex", { 800.0f, 120.0f }, 0.5f, 0.0f },
        { "on the apex", play::padApex, 0.5f, 0.0f },
        { "base left corner", play::padBaseLeft, 0.0f, 1.0f },
        { "base right corner", play::padBaseRight, 1.0f, 1.0f },
        { "right of the right edge", { 1000.0f, 300.0f }, 0.5f + 0.954f * 0.5f, 0.954f },
        { "left of the left edge", { 560.0f, 220.0f }, 0.5f - 0.5025f * 0.5f, 0.5025f },
        { "below the base", { 1060.0f, 350.0f }, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // The point goes back to a place that no case expects, so a press that writes nothing
        // cannot pass on the values left by the case before.
        setPlain ("fx", 0.42f);
        setPlain ("fy", 0.7f);
        const int id = content().controlAt (c.at);
        // 40 is the handle's circle and 41 the rest of the pad's area. Which one is hit depends on
        // how near the handle is, and a press has to work the same through both.
        EXPECT_TRUE (id == 40 || id == 41) << c.what << ": id " << id;

        // Starts the record afresh, so the counts below belong to this press and release.
        host.clear();
        press (c.at);
        EXPECT_TRUE (content().xyDragActive) << c.what;
        release (c.at);
        EXPECT_FALSE (content().xyDragActive) << c.what;

        EXPECT_NEAR (normalised ("fx"), c.fx, 0.002f) << c.what;
        EXPECT_NEAR (normalised ("fy"), c.fy, 0.002f) << c.what;
        for (const char* pid : { "fx", "fy" })
        {
            EXPECT_EQ (gestureCount (host.gestureBegins, pid), 1) << c.what << " " << pid;
            EXPECT_EQ (gestureCount (host.gestureEnds, pid), 1) << c.what << " " << pid;
        }
        // fx and fy account for one begin and one end apiece, so a total of two means no other
        // parameter was put into a gesture.
        EXPECT_EQ (host.gestureBegins.size(), 2u) << c.what;
        EXPECT_EQ (host.gestureEnds.size(), 2u) << c.what;
    }
}

TEST_F (PlayPage, PadDragIsOneGesturePairAndFollowsBeyondThePad)
{
    // The path crosses the pad, leaves it at the lower right and ends above it. The drag must stay
    // alive outside, since it belongs to the press and not to what lies under the pointer.
    press ({ 700.0f, 250.0f });
    for (auto p : { juce::Point<float> { 760.0f, 200.0f }, { 900.0f, 150.0f }, { 1300.0f, 600.0f }, { 1200.0f, 40.0f } })
        drag (p);
    EXPECT_TRUE (content().xyDragActive);
    // Dragged past the top: the apex, whatever the x.
    EXPECT_NEAR (normalised ("fy"), 0.0f, 1e-6f);
    // The triangle has no width at its apex, so fx has a single possible value there, 0.5,
    // although the pointer is 400 units to the right.
    EXPECT_NEAR (normalised ("fx"), 0.5f, 1e-6f);
    release ({ 1200.0f, 40.0f });

    for (const char* pid : { "fx", "fy" })
    {
        EXPECT_EQ (gestureCount (host.gestureBegins, pid), 1) << pid;
        EXPECT_EQ (gestureCount (host.gestureEnds, pid), 1) << pid;
        // A lower bound: it proves that values are sent during the drag and not just at its end,
        // without fixing how many steps lead to a write.
        EXPECT_GE (host.countChangesOf (paramIndex (pid)), 3) << pid;
    }
    EXPECT_EQ (host.gestureBegins.size(), 2u);
    EXPECT_FALSE (content().xyDragActive);
}

TEST_F (PlayPage, HandleHitCircleFollowsTheStoredPoint)
{
    // These values put the handle's centre at the apex, 800, 131.0229. The three probes bracket
    // the hit radius: 31 units above still hits and 33 above misses everything. 33 to the right
    // also misses the circle but lies on the pad, hence 41.
    setPlain ("fx", 0.5f);
    setPlain ("fy", 0.0f);
    // The handle at the apex reaches above the pad's rectangle.
    EXPECT_EQ (content().controlAt ({ 800.0f, 131.0229f - 31.0f }), 40);
    EXPECT_EQ (content().controlAt ({ 800.0f, 131.0229f - 33.0f }), -1);
    EXPECT_EQ (content().controlAt ({ 800.0f + 33.0f, 131.0229f }), 41);
}

TEST_F (PlayPage, HandleIsDrawnAtThePointAndLightsWhileDragged)
{
    // The defaults give the shares 30 / 43 / 27 shown at the corners.
    const auto shares = play::layerShares (0.42f, 0.7f);
    EXPECT_NEAR (shares.body, 0.30f, 1e-4f);
    EXPECT_NEAR (shares.wave, 0.43f, 1e-4f);
    EXPECT_NEAR (shares.grain, 0.27f, 1e-4f);

    setPlain ("fx", 0.42f);
    setPlain ("fy", 0.7f);
    const auto handle = play::padPoint (0.42f, 0.7f);
    const auto dot = rounded (handle);
    // A box 4 wide and 3 high, 25 units right of the centre, where the handle's outline crosses
    // its horizontal axis. The outline has palette colour 6 at rest and turns white during a drag,
    // so this one box tells both states apart.
    const juce::Rectangle<int> ring (juce::roundToInt (handle.x + 25.0f), dot.y - 1, 4, 3);

    auto image = snapshot();
    EXPECT_TRUE (uitest::near (image.getPixelAt (dot.x, dot.y), juce::Colours::white, 8));
    EXPECT_GT (uitest::countNear (image, ring, paletteColour (6), 40), 0);
    EXPECT_EQ (uitest::countNear (image, ring, juce::Colours::white, 40), 0);

    // Pressing exactly on the handle leaves the point where it is, so `ring` still lies on the
    // outline and the change of colour comes from the drag state.
    press (handle);
    image = snapshot();
    EXPECT_GT (uitest::countNear (image, ring, juce::Colours::white, 40), 0) << "outline while dragging";

    const auto target = play::padPoint (0.6f, 0.5f);
    drag (target);
    image = snapshot();
    const auto moved = rounded (target);
    EXPECT_TRUE (uitest::near (image.getPixelAt (moved.x, moved.y), juce::Colours::white, 8));
    // The wide tolerance makes this negative check stricter: even a greyish remnant within 60 of
    // white would fail.
    EXPECT_FALSE (uitest::near (image.getPixelAt (dot.x, dot.y), juce::Colours::white, 60)) << "old place left";
    release (target);
}

//======================================================================================================================
// Views

TEST_F (PlayPage, HighlightedWaterfallTraceFollowsThePosition)
{
    // Trace j starts 5.2 units right of trace j - 1 (back to front); 0.5 x 25 = 12.5 rounds away from zero to trace 13.
    const auto centroidAt = [this] (float position)
    {
        // The position selects trace round (25 x position), from 0 at the back to 25 at the front,
        // and that trace is the one drawn in white.
        setPlain ("w_pos", position);
        return whiteCentroidX();
    };
    const float back = centroidAt (0.0f), front = centroidAt (1.0f);
    const float trace12 = centroidAt (12.0f / 25.0f), trace13 = centroidAt (13.0f / 25.0f);
    const float half = centroidAt (0.5f);

    // The frames differ in shape, so far-apart traces are compared only by their order.
    ASSERT_GT (back, 0.0f);
    // 25 steps of 5.2 units shift the start by 130. The limit is lower because the centroid also
    // depends on the shape of each frame.
    EXPECT_GT (front - back, 90.0f);
    EXPECT_NEAR (trace13 - trace12, 5.2f, 2.0f);
    // Both positions select trace 13, so the pictures should match and the tolerance can be almost
    // nothing, unlike the 2 units allowed between neighbouring traces.
    EXPECT_NEAR (half, trace13, 0.01f);
}

TEST_F (PlayPage, WaterfallRedrawsAfterAWavetableChange)
{
    // The area is both the snapshot's region and the rectangle that a repaint has to cover further
    // down.
    const auto area = play::waveView.toNearestInt();
    const auto before = snapshot (area);
    const auto oldTable = processor->getWavetable();

    setPlain ("w_tab", 3.0f);
    // Rebuilding is called directly, so the new table is in place for the comparison below without
    // waiting for anything in the background.
    processor->rebuildWavetable (3);
    ASSERT_NE (processor->getWavetable(), oldTable);

    // The idle tick still refreshes the views every fourth frame, so the new table shows without any input.
    settle();
    // Four ticks in a row include a refresh wherever the count of frames stands. One repainted
    // rectangle has to contain the whole view; several partial ones would not count.
    bool viewRepainted = false;
    for (int i = 0; i < 4; ++i)
        for (const auto& r : tick())
            viewRepainted = viewRepainted || r.contains (area);
    EXPECT_TRUE (viewRepainted);

    const auto after = snapshot (area);
    EXPECT_GT (uitest::changedPixels (before, after).size(), 500u);

    // Painting the same table again gives the same picture (the cached traces are the table's).
    EXPECT_TRUE (uitest::changedPixels (after, snapshot (area)).empty());
}

TEST_F (PlayPage, GrainWindowWidthAndSwayingPlayLine)
{
    // 96000 samples are 2 s at 48 kHz, spread over a view 458 units wide. A grain of 100 ms is 5 %
    // of that, or 22.9 units.
    loadSine (96000);
    setPlain ("g_size", 100.0f);
    // The window centre between two bars (1330 + 2..4), so the play line covers no bar.
    setPlain ("g_start", (1333.0f - 1102.0f) / 458.0f);
    // The play line sways with sin (7 clock), so a clock of 0 holds it at the window's centre.
    content().clock = 0.0;

    const float mid = 84.0f + 24.0f + 109.80153f;
    // Counts the bars in the highlight colour. Bars start every 4 units from 1102, 115 in all, and
    // are probed in one pixel row 20 above the view's middle, which the bars of a full-scale sine
    // reach.
    const auto litBars = [&]
    {
        const auto image = snapshot();
        int n = 0;
        for (int x = 0; x < 458; x += 4)
            n += uitest::near (image.getPixelAt (1102 + x, juce::roundToInt (mid) - 20), paletteColour (6), 24) ? 1 : 0;
        return n;
    };
    const auto lineAt = [&] (float x)
    {
        const auto image = snapshot();
        // Looks for white in a box 3 wide and 4 high near the top of the view, one pixel to either
        // side of the rounded x, so the line's antialiasing does not matter.
        return uitest::countNear (image, { juce::roundToInt (x) - 1, 114, 3, 4 }, juce::Colours::white, 60) > 0;
    };

    setPlain ("g_spray", 0.0f);
    // The window runs from 1321.55 to 1344.45 and takes in the bars starting at 1322, 1326, 1330,
    // 1334, 1338 and 1342.
    EXPECT_EQ (litBars(), 6) << "22.9 units wide";
    EXPECT_TRUE (lineAt (1333.0f));

    setPlain ("g_spray", 1.0f);
    // Full spray makes the window 11 times as wide, from 1207.05 to 1458.95. The bars starting at
    // 1210 to 1458 fall inside: 248 / 4 + 1 = 63.
    EXPECT_EQ (litBars(), 63) << "251.9 units wide";
    EXPECT_TRUE (lineAt (1333.0f));
    content().clock = juce::MathConstants<double>::pi / 14.0;   // sin (7 clock) = 1: the farthest sway
    // The sway of 75.57 is 0.3 of the 251.9 unit window. The check after it, at the centre, shows
    // that the line moved away and was not drawn twice.
    EXPECT_TRUE (lineAt (1333.0f + 75.57f));
    EXPECT_FALSE (lineAt (1333.0f));
}

TEST_F (PlayPage, DropHintCoversOnlyTheGrainView)
{
    const auto before = snapshot();
    content().fileDragEnter ({ "/tmp/a.wav" }, 10, 10);
    const auto during = snapshot();
    content().fileDragExit ({ "/tmp/a.wav" });

    const auto changed = uitest::changedPixels (before, during);
    EXPECT_GT (changed.size(), 100000u);   // the whole view is tinted
    // ASSERT stops at the first stray pixel; EXPECT could report many thousands.
    for (auto p : changed)
        ASSERT_TRUE (play::grainView.toNearestInt().contains (p)) << p.toString();
    // Leaving without a drop must bring back the very same picture, with no tint left over.
    EXPECT_TRUE (uitest::changedPixels (before, snapshot()).empty());
}

//======================================================================================================================
// Switches and knobs

TEST_F (PlayPage, PowerSwitchesToggleWithoutGestures)
{
    struct Case { juce::Rectangle<float> hit; const char* id; };
    for (const auto& c : { Case { play::wavePower, "w_on" }, Case { play::grainPower, "g_on" } })
    {
        host.clear();
        // Both layers have to start switched on, since the clicks are expected to take the value
        // to 0 and back to 1.
        EXPECT_EQ (content().param (c.id), 1.0f) << c.id;
        click (c.hit.getCentre());
        EXPECT_EQ (content().param (c.id), 0.0f) << c.id;
        click (c.hit.getCentre());
        EXPECT_EQ (content().param (c.id), 1.0f) << c.id;
        // Two clicks make two value changes. They reach the host as plain changes, without a
        // gesture around them.
        EXPECT_EQ (host.countChangesOf (paramIndex (c.id)), 2) << c.id;
        EXPECT_TRUE (host.gestureBegins.empty()) << c.id;
    }
}

TEST_F (PlayPage, KnobDragWritesTheParameterOrTheSelectedRoute)
{
    const juce::Point<float> cutoff { 800.0f, 576.0f };   // knob 104, "f1_cut"
    // If the layout moves the knob, the test stops here and does not go on to drag something else.
    ASSERT_EQ (content().controlAt (cutoff), 104);
    const int index = paramIndex ("f1_cut");
    const int destination = vxui::destinationIndex ("f1_cut");

    // No source: the parameter moves 1/250 per unit, inside one gesture.
    const float start = normalised ("f1_cut");
    // y grows downwards, so subtracting 50 drags up and raises the value by 50 / 250 = 0.2.
    dragFromTo (cutoff, cutoff - juce::Point<float> (0.0f, 50.0f));
    EXPECT_NEAR (normalised ("f1_cut"), start + 0.2f, 1e-4f);
    EXPECT_EQ (host.gestureBegins, std::vector<int> { index });
    EXPECT_EQ (host.gestureEnds, std::vector<int> { index });

    // LFO 1 selected on the strip: the same drag writes its route and leaves the parameter alone.
    click (cellCentre (3));
    // Cell 3 stands for source 9, the number under which the route is read back below.
    ASSERT_EQ (content().selectedSource, 9);
    host.clear();
    const float cut = normalised ("f1_cut");
    dragFromTo (cutoff, cutoff - juce::Point<float> (0.0f, 50.0f));
    EXPECT_NEAR (processor->getModAmount (9, destination), 0.2f, 1e-4f);
    // Compared exactly, because with a source selected the drag may not write the parameter at
    // all, not even the same value rounded.
    EXPECT_EQ (normalised ("f1_cut"), cut);
    EXPECT_EQ (host.countChangesOf (index), 0);
    EXPECT_TRUE (host.gestureBegins.empty());
    EXPECT_TRUE (host.gestureEnds.empty());
}

TEST_F (PlayPage, HoverAndDragsRepaintWhatTheyChange)
{
    const juce::Point<float> cutoff { 800.0f, 576.0f };
    // Starting off every control makes the next move a real change of hover. The steps that follow
    // build on one another: each begins with the pointer and drag state that the one before left.
    move ({ 1590.0f, 375.0f });   // on no control
    expectChangesInsideRepaints ([&] { move (cutoff); }, "hover onto the cutoff knob");
    expectChangesInsideRepaints ([&] { move ({ 1590.0f, 375.0f }); }, "hover off the cutoff knob");

    press (cutoff);
    expectChangesInsideRepaints ([&] { drag (cutoff - juce::Point<float> (0.0f, 30.0f)); }, "cutoff drag");
    // Measured from the press, the pointer is now 80 units up and not 110, as both drags are given
    // relative to `cutoff`.
    expectChangesInsideRepaints ([&] { drag (cutoff - juce::Point<float> (0.0f, 80.0f)); }, "cutoff drag on");
    release (cutoff - juce::Point<float> (0.0f, 80.0f));

    expectChangesInsideRepaints ([&] { press ({ 700.0f, 250.0f }); }, "pad press");
    expectChangesInsideRepaints ([&] { drag ({ 900.0f, 200.0f }); }, "pad drag");
    expectChangesInsideRepaints ([&] { release ({ 900.0f, 200.0f }); }, "pad release");
}

TEST_F (PlayPage, PartialPaintsMatchTheFullPage)
{
    // The frame tick's two areas, a knob box below the views and a box straddling a view's edge: the views that
    // the clip misses are skipped, the others drawn whole and clipped.
    for (const auto area : { juce::Rectangle<int> { 16, 84, 1568, 290 }, juce::Rectangle<int> { 16, 786, 1370, 54 },
                             content().knobBox (vxui::playKnobs()[4]), juce::Rectangle<int> { 480, 300, 120, 120 } })
        expectPartialPaintMatchesFull (area);
}

//======================================================================================================================
// The source strip

TEST_F (PlayPage, StripClicksToggleTheSelectionAndTheHint)
{
    const auto band = juce::Rectangle<int> (0, 760, 1600, 86);
    const auto idle = snapshot (band);
    // The snapshot starts at page y 760, so the hint's rectangle is moved up by as much to match
    // the image's coordinates.
    const auto hint = play::stripHint.toNearestInt().translated (0, -760);
    // A probe 4 units in from the cell's lower left corner, for the tint that marks a selected
    // cell.
    const auto inside = rounded (play::stripCell (1).getBottomLeft() + juce::Point<float> (4.0f, -4.0f));

    click (cellCentre (1));   // ENV 2
    EXPECT_EQ (content().selectedSource, 7);
    auto image = snapshot (band);
    int hintPixels = 0;
    for (auto p : uitest::changedPixels (idle, image))
        hintPixels += hint.contains (p) ? 1 : 0;
    EXPECT_GT (hintPixels, 50);
    EXPECT_NE (image.getPixelAt (inside.x, inside.y - 760), idle.getPixelAt (inside.x, inside.y - 760)) << "cell tint";

    click (cellCentre (1));
    EXPECT_EQ (content().selectedSource, 0);
    // The second click must undo everything the first one drew, hint and tint alike, down to the
    // last pixel.
    EXPECT_TRUE (uitest::changedPixels (idle, snapshot (band)).empty());

    // A selection from the SONIDO list (RUEDA has no cell) shows the hint and tints no cell.
    content().selectedSource = 3;
    image = snapshot (band);
    for (auto p : uitest::changedPixels (idle, image))
        ASSERT_TRUE (hint.contains (p)) << p.toString();
}

TEST_F (PlayPage, RightClickOnACellAlsoToggles)
{
    // The pairs are written out because source numbers do not follow the cells by a fixed step:
    // cell 5 is source 11, but cell 7 is source 15.
    struct Case { int cell, source; };
    for (const auto& c : { Case { 7, 15 }, Case { 5, 11 } })   // AZAR 1 (no menu), LFO 3 (its menu)
    {
        click (cellCentre (c.cell), EditorFixture::rightButton());
        EXPECT_EQ (content().selectedSource, c.source) << "cell " << c.cell;
        // A menu opened by the right click has to be gone before the next click, or it could take
        // that click or outlive the test.
        juce::PopupMenu::dismissAllActiveMenus();
        click (cellCentre (c.cell), EditorFixture::rightButton());
        EXPECT_EQ (content().selectedSource, 0) << "cell " << c.cell;
        juce::PopupMenu::dismissAllActiveMenus();
    }
    // Released over another cell: no click.
    press (cellCentre (2));
    // Cells 2 and 3 both react to a click, so a selection of either would show up as a value other
    // than 0.
    release (cellCentre (3));
    EXPECT_EQ (content().selectedSource, 0);
}

TEST_F (PlayPage, StripCellsAreHalfOpen)
{
    // The left and top edges belong to a cell, the right and bottom ones do not. A point on an
    // edge shared by two cells therefore has one owner, whatever the order in which they are
    // tested.
    for (int k = 0; k < play::stripCells; ++k)
    {
        const auto cell = play::stripCell (k);
        EXPECT_EQ (content().controlAt (cell.getTopLeft()), 60 + k);
        EXPECT_NE (content().controlAt ({ cell.getRight(), cell.getCentreY() }), 60 + k);
        EXPECT_NE (content().controlAt ({ cell.getCentreX(), cell.getBottom() }), 60 + k);
    }
    content().setTab (1);
    // The strip's ids start at 60. On another page the same place may hold another control or
    // none, and both give a smaller id.
    EXPECT_LT (content().controlAt (cellCentre (0)), 60);
}

TEST_F (PlayPage, LfoDotFollowsThePublishedValue)
{
    const float gx = play::stripCell (3).getX() + 83.11111f;   // LFO 1
    // The dot swings 10.08 units about y 814, upwards for positive values: 1 gives 803.92, read at
    // row 804, and -1 gives 824.08, read at row 824.
    const auto dotAt = [&] (float value) { return juce::Point<float> (gx + 57.5f, 814.0f - 10.08f * value); };

    for (float value : { 1.0f, -1.0f })
    {
        // The value is stored straight into the engine's published slot, so no audio has to run.
        // The opposite place is checked too, which shows that the dot moves with the sign.
        processor->engine.lfoValues[0].store (value);
        const auto image = snapshot();
        const auto here = rounded (dotAt (value)), there = rounded (dotAt (-value));
        EXPECT_TRUE (uitest::near (image.getPixelAt (here.x, here.y), paletteColour (6), 30)) << value;
        EXPECT_FALSE (uitest::near (image.getPixelAt (there.x, there.y), paletteColour (6), 30)) << value;
    }
}

TEST_F (PlayPage, EnvelopeGlyphPeakFollowsTheAttack)
{
    // ENV VOL: the peak sits at gx + 52 a, with a = attack / 3 + 0.05 limited to 0.4 (10 s gives gx + 20.8).
    const float gx = play::stripCell (0).getX() + 83.11111f;
    // An attack of 10 gives 10 / 3 + 0.05 = 3.38, limited to 0.4, and 52 x 0.4 = 20.8. The box is
    // 3 pixels square around that x, in rows 803 to 805.
    const juce::Rectangle<int> peak (juce::roundToInt (gx + 20.8f) - 1, 803, 3, 3);
    const juce::Colour stroke (0xff8f8aa6);

    // With the default attack the stroke must not pass through the box; otherwise the check after
    // the change would prove nothing.
    EXPECT_EQ (uitest::countNear (snapshot(), peak, stroke, 30), 0);
    setPlain ("e1_a", 10.0f);
    setPlain ("e1_d", 10.0f);
    EXPECT_GT (uitest::countNear (snapshot(), peak, stroke, 30), 0);
}

//======================================================================================================================
// Pictures of the page, for a person to look at: idle, and with a note held long enough for the LFOs to move.

TEST_F (PlayPage, PageWhilePlayingMovesTheLfoDots)
{
    const auto strip = juce::Rectangle<int> (16, 786, 1370, 54);
    const auto idle = snapshot();
    // 40 blocks of 512 are 20480 samples, and the note is still held when the second picture is
    // taken.
    renderWithNote (40);
    const auto playing = snapshot();

    int changedInStrip = 0;
    // Other parts of the page may change as well while a note sounds, so the changes inside the
    // strip are counted apart.
    for (auto p : uitest::changedPixels (idle, playing))
        changedInStrip += strip.contains (p) ? 1 : 0;
    EXPECT_GT (changedInStrip, 0);

    uitest::saveSnapshot (idle, "tocar-idle");
    uitest::saveSnapshot (playing, "tocar-playing");
    // The two details are rendered at scale 2, so the strip's 1400 x 86 units become 2800 x 172
    // pixels.
    uitest::saveSnapshot (content().createComponentSnapshot ({ 0, 760, 1400, 86 }, true, 2.0f), "tocar-strip");
    uitest::saveSnapshot (content().createComponentSnapshot (play::mixView.toNearestInt(), true, 2.0f), "tocar-pad");
    // Releases the note that renderWithNote left held, on the same channel and key.
    processor->keyboardState.noteOff (1, 60, 0.0f);
}

} // namespace
