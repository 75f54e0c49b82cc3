// The SECUENCIA page as a person uses it: the grid drawn from the pattern, every row edited by pressing and
// dragging, the top-bar controls and menus, the six pattern buttons, and edits reaching the sequencer while it
// plays. Pixels are probed only where this page draws flat fills; shared widgets and text are not pinned.
#include "UiTestKit.h"
#include "support/MessagePump.h"

#include "engine/SeqTables.h"
#include "ui/RandomPattern.h"
#include "ui/SeqGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <set>

namespace
{
using uitest::EditorFixture;

const juce::Rectangle<int> kKeyboardBand { 16, 846, 1568, 144 };
constexpr juce::uint32 kColour6 = 0xffffc857, kColour5 = 0xfffff3cf, kAccent = 0xffc870f8;   // theme 2

struct SeqPage : public EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        content().setTab (3);
        processor->setParamPlain ("seq_mode", 1);
        processor->setParamPlain ("seq_steps", 16);
        processor->setParamPlain ("seq_root", 0);
        processor->setParamPlain ("seq_scale", 1);   // MENOR
        processor->setSeqPattern (vx::SeqPattern {}, "Limpio");
        host.clear();
    }

    vx::SeqPattern pattern() { return processor->getSeqPattern(); }
    const vx::SeqStep step (int s) { return pattern().steps[(size_t) s]; }
    juce::String patternName() { return content().seqPatternName(); }

    void setPattern (const std::function<void (vx::SeqStep&, int)>& change, const juce::String& name = "Prueba")
    {
        auto p = pattern();
        for (int s = 0; s < 16; ++s)
            change (p.steps[(size_t) s], s);
        processor->setSeqPattern (p, name);
    }

    // A point in column c of a row, at height v (1 at the row's top, 0 at its bottom).
    static juce::Point<float> rowPoint (int row, int c, float v)
    {
        const auto& r = vxui::kSeqRows[(size_t) row];
        return { vxui::seqStepX (c) + 29.0f, r.top + (1.0f - v) * r.height };
    }
    static juce::Point<float> centre (juce::Rectangle<float> r) { return r.getCentre(); }

    // Audio: blocks of 512 samples through the real processor; the first block may carry MIDI.
    void render (int blocks, const juce::MidiBuffer& firstMidi = {})
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 0)
                midi = firstMidi;
            processor->processBlock (buffer, midi);
        }
    }

    // Turns the sequencer on and holds key 60 (the key the pattern is transposed to).
    void startPlaying()
    {
        processor->setParamPlain ("seq_on", 1);
        processor->setParamPlain ("seq_human", 0);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        render (1, midi);
    }

    // Renders until the sequencer's playing step moves on; returns the new step.
    int renderToNextStep()
    {
        const int before = processor->sequencer.getPlayingStep();
        for (int i = 0; i < 200 && processor->sequencer.getPlayingStep() == before; ++i)
            render (1);
        return processor->sequencer.getPlayingStep();
    }

    // The keys the engine holds down after each block of a span of blocks.
    std::set<int> notesDuring (int blocks)
    {
        std::set<int> notes;
        for (int i = 0; i < blocks; ++i)
        {
            render (1);
            for (int k = 0; k < 128; ++k)
                if (processor->engine.keyDown[(size_t) k].load())
                    notes.insert (k);
        }
        return notes;
    }

    // A repaint of the area alone draws what a full paint draws there. JUCE's renderer does not give
    // bit-identical anti-aliasing for one shape under two clip regions (the last pixel column of a clip comes out
    // a level darker per layer, rounded corners differ by a few levels), so small differences are allowed; a
    // shape that a partial paint leaves out or draws elsewhere differs by far more.
    void expectPartialPaintMatchesFullPaint (juce::Rectangle<int> area)
    {
        const auto full = snapshot().getClippedImage (area).createCopy();
        const auto part = snapshot (area);
        int differing = 0;
        for (auto p : uitest::changedPixels (part, full))
            differing += uitest::near (part.getPixelAt (p.x, p.y), full.getPixelAt (p.x, p.y), 24) ? 0 : 1;
        EXPECT_EQ (differing, 0) << area.toString();
    }

    static juce::Rectangle<int> columnRepaint (int s)
    {
        return { (int) std::nearbyint (166.0f + 64.625f * (float) s) - 8, 176, 75, 652 };
    }

    void savePng (const juce::Image& image, const char* path) { uitest::saveSnapshot (image, juce::File (path).getFileName()); }
};

//======================================================================================================================
TEST_F (SeqPage, HitTestFollowsThePageOrder)
{
    struct Case { juce::Point<float> p; int mode; int id; };
    const Case cases[] = {
        { { 32.0f, 100.0f }, 1, 900 },  { { 288.9f, 131.9f }, 1, 901 }, { { 289.0f, 110.0f }, 1, -1 },
        { { 300.0f, 110.0f }, 1, 902 }, { { 530.0f, 110.0f }, 1, 903 },  { { 660.0f, 110.0f }, 1, 904 },
        { { 800.0f, 110.0f }, 1, 905 }, { { 1010.0f, 110.0f }, 1, 906 }, { { 1300.0f, 110.0f }, 1, 907 },
        { { 1500.0f, 110.0f }, 1, 908 },
        { { 1250.0f, 110.0f }, 2, 909 }, { { 1250.0f, 110.0f }, 0, 909 },
        { { 1250.0f, 110.0f }, 1, -1 },                                   // no box in mode 1
        { { 166.0f, 184.0f }, 1, 920 }, { { 166.0f + 64.625f * 15.0f + 58.6f, 205.9f }, 1, 935 },
        { { 226.0f, 190.0f }, 1, -1 },                                    // the gap between two numbers
        { { 300.0f, 211.9f }, 1, -1 }, { { 300.0f, 212.0f }, 1, 940 }, { { 300.0f, 433.9f }, 1, 940 },
        { { 300.0f, 434.0f }, 1, -1 }, { { 160.0f, 454.0f }, 1, 941 }, { { 1199.9f, 557.9f }, 1, 941 },
        { { 1200.0f, 500.0f }, 1, -1 }, { { 159.9f, 500.0f }, 1, -1 },
        { { 300.0f, 578.0f }, 1, 942 }, { { 300.0f, 650.0f }, 1, 943 }, { { 300.0f, 716.0f }, 1, 944 },
        { { 300.0f, 780.0f }, 1, 945 }, { { 300.0f, 815.9f }, 1, 945 }, { { 300.0f, 816.0f }, 1, -1 },
        { { 1270.0f, 634.0f }, 1, 960 }, { { 1555.9f, 673.9f }, 1, 960 }, { { 1400.0f, 690.0f }, 1, 961 },
        { { 1400.0f, 740.0f }, 1, 962 }, { { 1280.0f, 800.0f }, 1, 963 }, { { 1364.0f, 800.0f }, 1, -1 },
        { { 1368.0f, 800.0f }, 1, 964 }, { { 1555.9f, 815.9f }, 1, 965 },
        { { 1338.0f, 300.0f }, 1, 3000 }, { { 1338.0f + 60.9f, 300.0f }, 1, 3000 },
        { { 1338.0f + 61.0f, 300.0f }, 1, -1 }, { { 1492.0f, 480.0f }, 1, 3003 },
    };
    for (const auto& c : cases)
    {
        processor->setParamPlain ("seq_mode", (float) c.mode);
        EXPECT_EQ (content().controlAt (c.p), c.id) << c.p.toString() << " in mode " << c.mode;
    }
}

TEST_F (SeqPage, HoverRepaintsTheTopBarAButtonOrNothingOverTheRows)
{
    move ({ 1400.0f, 650.0f });
    EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { { 1264, 628, 298, 52 } }));
    repaints.clear();
    move ({ 1380.0f, 800.0f });   // PEGAR: the old button, then the new one
    EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { { 1264, 628, 298, 52 }, { 1362, 778, 102, 44 } }));
    repaints.clear();
    move ({ 300.0f, 300.0f });    // the note row has no hover area
    EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { { 1362, 778, 102, 44 } }));
    repaints.clear();
    move ({ 800.0f, 110.0f });
    EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { { 16, 84, 1568, 64 } }));
}

//======================================================================================================================
TEST_F (SeqPage, NoteRowPressSetsTheDegreeFromTheHeight)
{
    struct Case { int mode; float y; bool right; bool on; int degree; };
    const Case cases[] = {
        { 1, 218.0f, false, true, 14 },   // round (17) - 2 = 15, clamped
        { 1, 428.0f, false, true, 0 },
        { 1, 212.0f, false, true, 14 },   // above the row's top: v is clamped to 1
        { 1, 323.0f, false, true, 6 },    // v = 0.5: 8.5 rounds to the even 8
        { 2, 268.0f, false, true, 11 },   // v = 0.762: 12.95 -> 13
        { 0, 218.0f, false, true, 3 },    // the arpeggiator keeps the degree, only switches the step on
        { 1, 300.0f, true, false, 3 },    // the right button switches the step off and keeps the degree
    };
    for (const auto& c : cases)
    {
        processor->setParamPlain ("seq_mode", (float) c.mode);
        setPattern ([] (vx::SeqStep& s, int) { s.on = false; s.degree = 3; });
        const int version = processor->patternVersion.load();
        click ({ vxui::seqStepX (5) + 20.0f, c.y }, c.right ? rightButton() : leftButton());
        EXPECT_EQ (step (5).on, c.on) << c.y;
        EXPECT_EQ (step (5).degree, c.degree) << c.y << " in mode " << c.mode;
        EXPECT_FALSE (step (4).on);
        EXPECT_EQ (patternName(), "Personalizado");
        EXPECT_EQ (processor->patternVersion.load(), version + 1) << "one store for the press, none for the release";
    }
}

TEST_F (SeqPage, DragsPaintEveryStepTheyCross)
{
    struct Case { int row; float v; bool right; std::function<bool (const vx::SeqStep&)> edited; };
    const Case cases[] = {
        { 0, 10.0f / 17.0f, false, [] (const vx::SeqStep& s) { return s.on && s.degree == 8; } },
        { 0, 0.5f, true, [] (const vx::SeqStep& s) { return ! s.on; } },
        { 1, 0.25f, false, [] (const vx::SeqStep& s) { return std::abs (s.velocity - 0.25f) < 1e-5f; } },
        { 1, -0.05f, false, [] (const vx::SeqStep& s) { return std::abs (s.velocity - 0.05f) < 1e-5f; } },
        { 4, 0.62f, false, [] (const vx::SeqStep& s) { return std::abs (s.probability - 0.6f) < 1e-5f; } },
        { 4, 1.1f, false, [] (const vx::SeqStep& s) { return s.probability == 1.0f; } },
    };
    for (const auto& c : cases)
    {
        setPattern ([] (vx::SeqStep& s, int) { s.probability = 0.3f; });
        // From column 2 to column 6 with one drag event per column.
        dragFromTo (rowPoint (c.row, 2, c.v), rowPoint (c.row, 6, c.v), 4, c.right ? rightButton() : leftButton());
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ (c.edited (step (s)), s >= 2 && s <= 6) << "row " << c.row << " step " << s;
        EXPECT_EQ (content().editedRow, -1);
    }

    // A drag follows the mouse on every event: up and down over one column ends at the last height.
    press (rowPoint (1, 3, 0.9f));
    drag (rowPoint (1, 3, 0.2f));
    drag (rowPoint (1, 3, 0.6f));
    release (rowPoint (1, 3, 0.6f));
    EXPECT_NEAR (step (3).velocity, 0.6f, 1e-5f);
}

TEST_F (SeqPage, LengthComesFromTheHorizontalPositionInEighths)
{
    struct Case { int column; float dx; float gate; };
    const Case cases[] = {
        { 0, 0.0f, 0.1f },              // the column's left edge: 0, raised to the minimum
        { 0, 58.6f, 1.0f },             // its right edge
        { 3, 18.3203125f, 0.375f },     // 2.5 eighths round away from zero
        { 7, 29.3125f, 0.5f },
        { 15, 64.0f, 1.0f },            // in the gap after the last column
        { 0, -5.0f, 0.1f },             // left of the first column
    };
    for (const auto& c : cases)
    {
        click ({ vxui::seqStepX (c.column) + c.dx, 600.0f });
        EXPECT_FLOAT_EQ (step (c.column).gate, c.gate) << "column " << c.column << " + " << c.dx;
    }

    // Dragging across columns sets each one from where the mouse crosses it.
    dragFromTo ({ vxui::seqStepX (4) + 14.65625f, 600.0f }, { vxui::seqStepX (8) + 14.65625f, 600.0f }, 4);
    for (int s = 4; s <= 8; ++s)
        EXPECT_FLOAT_EQ (step (s).gate, 0.25f) << s;
}

TEST_F (SeqPage, SlideDragPaintsTheValueChosenOnThePress)
{
    setPattern ([] (vx::SeqStep& s, int i) { s.slide = i % 2 == 0; });

    // A press on a set step clears it and then every step the drag crosses.
    press (rowPoint (3, 2, 0.5f));
    EXPECT_FALSE (step (2).slide);
    for (int c = 3; c <= 7; ++c)
    {
        repaints.clear();
        drag (rowPoint (3, c, 0.5f));
        // Only a step that changes is stored and repainted.
        EXPECT_EQ (repaints.empty(), c % 2 == 1) << c;
        if (! repaints.empty())
            EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { { 160, 650, 1040, 46 } }));
    }
    release (rowPoint (3, 7, 0.5f));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (step (s).slide, (s < 2 || s > 7) && s % 2 == 0) << s;

    // A press on a clear step sets it and the rest of the drag, also far above the row.
    press (rowPoint (3, 9, 0.5f));
    drag ({ vxui::seqStepX (10) + 5.0f, 300.0f });
    drag ({ vxui::seqStepX (11) + 5.0f, 900.0f });
    release ({ vxui::seqStepX (11) + 5.0f, 900.0f });
    EXPECT_TRUE (step (9).slide && step (10).slide && step (11).slide);
    EXPECT_EQ (patternName(), "Personalizado");
}

TEST_F (SeqPage, OctaveRowCyclesOnPressOnly)
{
    struct Case { int from; bool right; int to; };
    const Case cases[] = {
        { -1, false, 0 }, { 0, false, 1 }, { 1, false, -1 },
        { 1, true, 0 }, { 0, true, -1 }, { -1, true, 1 },
    };
    for (const auto& c : cases)
    {
        setPattern ([&] (vx::SeqStep& s, int) { s.octave = c.from; });
        click (rowPoint (5, 6, 0.5f), c.right ? rightButton() : leftButton());
        EXPECT_EQ (step (6).octave, c.to) << c.from << (c.right ? " right" : " left");
    }

    // Dragging along the row after the press changes nothing more.
    setPattern ([] (vx::SeqStep& s, int) { s.octave = 0; });
    dragFromTo (rowPoint (5, 2, 0.5f), rowPoint (5, 8, 0.5f), 6);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (step (s).octave, s == 2 ? 1 : 0) << s;
}

TEST_F (SeqPage, RowReleaseEndsTheDragWithoutARepaintOrAClick)
{
    press (rowPoint (1, 4, 0.5f));
    EXPECT_EQ (content().editedRow, 1);
    drag ({ 1300.0f, 110.0f });   // over the on button
    repaints.clear();
    release ({ 1300.0f, 110.0f });
    EXPECT_EQ (content().editedRow, -1);
    EXPECT_TRUE (repaints.empty());
    EXPECT_LT (processor->getParamValue ("seq_on"), 0.5f) << "the release over ACTIVAR is no click";
}

//======================================================================================================================
TEST_F (SeqPage, TopBarClicksSetTheirParameters)
{
    struct Case { juce::Point<float> at; juce::ModifierKeys buttons; const char* param; float expected; };
    const Case cases[] = {
        { centre (vxui::seqTopRect (2)), leftButton(), "seq_mode", 2.0f },
        { centre (vxui::seqTopRect (0)), leftButton(), "seq_mode", 0.0f },
        { centre (vxui::seqTopRect (1)), leftButton(), "seq_mode", 1.0f },
        { centre (vxui::seqTopRect (7)), leftButton(), "seq_on", 1.0f },
        { centre (vxui::seqTopRect (7)), rightButton(), "seq_on", 0.0f },   // the button does not matter
        { centre (vxui::seqTopRect (8)), leftButton(), "seq_latch", 1.0f },
        { centre (vxui::seqTopRect (8)), leftButton(), "seq_latch", 0.0f },
        { { vxui::seqStepX (4) + 20.0f, 195.0f }, leftButton(), "seq_steps", 5.0f },
        { { vxui::seqStepX (0) + 20.0f, 195.0f }, rightButton(), "seq_steps", 1.0f },
        { { vxui::seqStepX (15) + 20.0f, 195.0f }, leftButton(), "seq_steps", 16.0f },
    };
    for (const auto& c : cases)
    {
        repaints.clear();
        click (c.at, c.buttons);
        EXPECT_FLOAT_EQ (processor->getParamValue (c.param), c.expected) << c.param << " at " << c.at.toString();
        EXPECT_FALSE (repaints.empty() || repaints.back() != content().getLocalBounds()) << "a click repaints everything";
    }
    EXPECT_TRUE (host.gestureBegins.empty()) << "switches write without a gesture";
    EXPECT_FALSE (host.changes.empty());

    // A press that ends over another control of the page does nothing.
    press (centre (vxui::seqTopRect (0)));
    release (centre (vxui::seqTopRect (2)));
    EXPECT_FLOAT_EQ (processor->getParamValue ("seq_mode"), 1.0f);
}

TEST_F (SeqPage, EvolveBoxDragsOnlyInTheGenerativeMode)
{
    processor->setParamPlain ("seq_mode", 2);
    processor->findParam ("seq_evolve")->setValueNotifyingHost (0.3f);
    host.clear();
    const juce::Point<float> box { 1250.0f, 115.0f };

    dragFromTo (box, box - juce::Point<float> (0.0f, 50.0f), 5);
    EXPECT_NEAR (normalised ("seq_evolve"), 0.55f, 1e-5f);   // 1/200 per unit upwards
    EXPECT_EQ (host.gestureBegins, std::vector<int> { paramIndex ("seq_evolve") });
    EXPECT_EQ (host.gestureEnds, std::vector<int> { paramIndex ("seq_evolve") });
    EXPECT_TRUE (content().paramDragId.isEmpty());

    // Shift makes the drag four times finer.
    dragFromTo (box, box + juce::Point<float> (0.0f, 80.0f), 2, leftButton (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (normalised ("seq_evolve"), 0.45f, 1e-5f);

    // The arpeggiator's octave box is a menu, no drag.
    processor->setParamPlain ("seq_mode", 0);
    host.clear();
    dragFromTo (box, box - juce::Point<float> (0.0f, 50.0f), 5);
    EXPECT_NEAR (normalised ("seq_evolve"), 0.45f, 1e-5f);
    EXPECT_TRUE (host.gestureBegins.empty());
}

TEST_F (SeqPage, RootScaleMenuListsNotesAndScalesAndSetsThem)
{
    processor->setParamPlain ("seq_root", 4);
    processor->setParamPlain ("seq_scale", 7);
    auto menu = content().seqRootScaleMenu();

    std::vector<std::pair<int, juce::String>> ticked;
    std::vector<juce::String> subMenus;
    int notes = 0, scales = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            subMenus.push_back (item.text);
        notes += item.itemID >= 100 && item.itemID <= 111 ? 1 : 0;
        scales += item.itemID >= 200 && item.itemID <= 208 ? 1 : 0;
        if (item.isTicked)
            ticked.push_back ({ item.itemID, item.text });
    }
    EXPECT_EQ (subMenus, (std::vector<juce::String> { "Nota", "Escala" }));
    EXPECT_EQ (notes, 12);
    EXPECT_EQ (scales, 9);
    EXPECT_EQ (ticked, (std::vector<std::pair<int, juce::String>> { { 104, "E" }, { 207, "BLUES" } }));

    struct Case { int result; float root; float scale; };
    const Case cases[] = { { 107, 7, 7 }, { 200, 7, 0 }, { 208, 7, 8 }, { 100, 0, 8 }, { 0, 0, 8 }, { -1, 0, 8 } };
    for (const auto& c : cases)
    {
        vxui::Content::onRootScaleMenuResult (&content(), c.result);
        EXPECT_FLOAT_EQ (processor->getParamValue ("seq_root"), c.root) << c.result;
        EXPECT_FLOAT_EQ (processor->getParamValue ("seq_scale"), c.scale) << c.result;
    }

    // A result that arrives after the editor closed does nothing.
    juce::Component::SafePointer<vxui::Content> gone (&content());
    closeEditor();
    vxui::Content::onRootScaleMenuResult (gone, 103);
    EXPECT_FLOAT_EQ (processor->getParamValue ("seq_root"), 0.0f);
}

TEST_F (SeqPage, PatternMenuListsTheBuiltInPatternsAndLoadsOne)
{
    processor->setSeqPattern (vx::factoryPatterns()[5].pattern, vx::factoryPatterns()[5].name);
    auto menu = content().seqPatternMenu();
    std::vector<juce::String> names;
    int tickedId = -1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        EXPECT_EQ (it.getItem().itemID, (int) names.size() + 1);
        names.push_back (it.getItem().text);
        if (it.getItem().isTicked)
            tickedId = it.getItem().itemID;
    }
    ASSERT_EQ (names.size(), 8u);
    EXPECT_EQ (names.front(), "Trap Bounce 03");
    EXPECT_EQ (names.back(), "Synthwave 80s");
    EXPECT_EQ (tickedId, 6);

    vxui::Content::onPatternMenuResult (&content(), 3);
    EXPECT_EQ (pattern(), vx::factoryPatterns()[2].pattern);
    EXPECT_EQ (patternName(), "Arpegio Cristal");

    const int version = processor->patternVersion.load();
    vxui::Content::onPatternMenuResult (&content(), 0);
    EXPECT_EQ (processor->patternVersion.load(), version);
}

TEST_F (SeqPage, RootScaleAndPatternBoxesOpenTheirMenusOnRelease)
{
    juce::PopupMenu::dismissAllActiveMenus();
    press (centre (vxui::seqTopRect (5)));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "nothing opens on the press";
    release (centre (vxui::seqTopRect (5)));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "root and scale";

    for (int mode : { 1, 2 })
    {
        processor->setParamPlain ("seq_mode", (float) mode);
        click (centre (vxui::seqTopRect (6)), rightButton());
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "patterns in mode " << mode;
    }

    // Dismissed menus change nothing, also once their results arrive.
    pumpMessages (50);
    EXPECT_EQ (patternName(), "Limpio");
    EXPECT_FLOAT_EQ (processor->getParamValue ("seq_root"), 0.0f);
}

TEST_F (SeqPage, GrooveKnobsAreOrdinaryKnobs)
{
    processor->findParam ("seq_swing")->setValueNotifyingHost (0.2f);
    host.clear();
    const juce::Point<float> swing { 1338.0f, 300.0f };
    dragFromTo (swing, swing - juce::Point<float> (0.0f, 50.0f));
    EXPECT_NEAR (normalised ("seq_swing"), 0.4f, 1e-5f);
    EXPECT_EQ (host.gestureBegins, std::vector<int> { paramIndex ("seq_swing") });
    EXPECT_EQ (host.gestureEnds, std::vector<int> { paramIndex ("seq_swing") });
    wheel ({ 1492.0f, 480.0f }, 1.0f);
    EXPECT_NEAR (normalised ("seq_accent"), 0.56f, 1e-5f);
}

//======================================================================================================================
TEST_F (SeqPage, RandomPatternDrawsInItsFixedOrder)
{
    vx::SeqPattern p;
    juce::Random random (2026);
    vxui::randomPattern (p, random);

    // The whole pattern of this seed, recorded: a change in the order of draws changes it.
    // on, degree, velocity, gate, slide, probability, octave per step
    const char* recorded =
        "1,5,0.874,1,0,1,0;"
        "0,4,0.779,0.5,0,1,0;"
        "0,5,0.796,0.5,0,0.75,-1;"
        "1,1,0.738,1,0,0.75,0;"
        "1,1,0.899,0.25,0,1,0;"
        "1,1,0.688,1,1,0.75,0;"
        "0,0,0.695,0.5,0,1,0;"
        "1,4,0.569,0.5,0,1,0;"
        "1,3,0.958,0.5,1,1,0;"
        "1,7,0.550,0.25,0,1,0;"
        "1,0,0.717,0.5,0,1,0;"
        "1,6,0.530,0.25,0,1,0;"
        "1,0,0.973,0.25,0,1,0;"
        "1,0,0.610,1,0,1,0;"
        "1,4,0.570,0.75,0,0.5,0;"
        "1,2,0.454,0.5,0,1,0;";
    juce::String text;
    for (const auto& s : p.steps)
        text << (s.on ? 1 : 0) << "," << s.degree << "," << juce::String (s.velocity, 3) << "," << s.gate << ","
             << (s.slide ? 1 : 0) << "," << s.probability << "," << s.octave << ";";
    EXPECT_EQ (text, recorded);

    // The button draws that pattern, then the number of its name, from one generator on its seed.
    content().patternButtonSeed = 2026;
    click (centre (vxui::seqButtonRect (0)));
    EXPECT_EQ (pattern(), p);
    EXPECT_EQ (patternName(), "Al azar 14");   // recorded too: drawn after the pattern, from the same generator
}

TEST_F (SeqPage, RandomPatternsStayInRange)
{
    // Over many seeds: every value in range, downbeats certain and loud, and likelier to play than other steps.
    int downbeatsOn = 0, othersOn = 0;
    for (int seed = 0; seed < 200; ++seed)
    {
        vx::SeqPattern p;
        juce::Random random (seed);
        vxui::randomPattern (p, random);
        for (int s = 0; s < 16; ++s)
        {
            const auto& st = p.steps[(size_t) s];
            ASSERT_TRUE (st.degree >= 0 && st.degree <= 14 && st.octave >= -1 && st.octave <= 1) << seed;
            ASSERT_TRUE (s % 4 != 0 || (st.probability == 1.0f && st.velocity >= 0.85f)) << seed << " " << s;
            ASSERT_TRUE (st.probability == 1.0f || st.probability == 0.5f || st.probability == 0.75f);
            ASSERT_TRUE (st.velocity > 0.0f && st.velocity <= 1.0f) << seed << " " << s;
            ASSERT_TRUE (st.gate == 0.25f || st.gate == 0.5f || st.gate == 0.75f || st.gate == 1.0f) << seed << " " << s;
            (s % 4 == 0 ? downbeatsOn : othersOn) += st.on ? 1 : 0;
        }
    }
    EXPECT_GT ((double) downbeatsOn / 800.0, (double) othersOn / 2400.0 + 0.1);
    content().patternButtonSeed = 7;
    for (int i = 0; i < 3; ++i)
    {
        click (centre (vxui::seqButtonRect (0)));
        const auto name = patternName();
        EXPECT_TRUE (name.startsWith ("Al azar ") && name.length() == 10) << name;
    }
}

TEST_F (SeqPage, MutateMatchesTheEnginesMutation)
{
    processor->setParamPlain ("seq_steps", 6);
    processor->setSeqPattern (vx::factoryPatterns()[2].pattern, "Arpegio Cristal");
    content().patternButtonSeed = 99;

    auto expected = pattern();
    juce::Random random (99);
    vx::mutatePattern (expected, random, 3, 6);

    click (centre (vxui::seqButtonRect (1)));
    EXPECT_EQ (pattern(), expected);
    EXPECT_EQ (patternName(), "Mutado");
    for (int s = 6; s < 16; ++s)
        EXPECT_EQ (pattern().steps[(size_t) s], vx::factoryPatterns()[2].pattern.steps[(size_t) s]) << s;

    click (centre (vxui::seqButtonRect (1)));
    EXPECT_EQ (patternName(), "Mutado");
    processor->setSeqPattern (pattern(), "Mutado de noche");
    click (centre (vxui::seqButtonRect (1)), rightButton());
    EXPECT_EQ (patternName(), "Mutado de noche");
}

TEST_F (SeqPage, MirrorReversesTheActiveSteps)
{
    const auto original = vx::factoryPatterns()[7].pattern;
    for (int steps : { 16, 5, 1 })
    {
        processor->setSeqPattern (original, "Synthwave 80s");
        processor->setParamPlain ("seq_steps", (float) steps);
        click (centre (vxui::seqButtonRect (2)));
        auto expected = original;
        std::reverse (expected.steps.begin(), expected.steps.begin() + steps);
        EXPECT_EQ (pattern(), expected) << steps;
        EXPECT_EQ (patternName(), "Espejo");
    }
}

TEST_F (SeqPage, CopyPasteAndClear)
{
    // PEGAR before any COPIAR does nothing at all.
    processor->setSeqPattern (vx::factoryPatterns()[3].pattern, "Bajo Acid");
    int version = processor->patternVersion.load();
    click (centre (vxui::seqButtonRect (4)));
    EXPECT_EQ (processor->patternVersion.load(), version);
    EXPECT_EQ (patternName(), "Bajo Acid");
    EXPECT_EQ (pattern(), vx::factoryPatterns()[3].pattern);

    // COPIAR leaves the pattern alone.
    click (centre (vxui::seqButtonRect (3)));
    EXPECT_EQ (processor->patternVersion.load(), version);
    EXPECT_EQ (patternName(), "Bajo Acid");

    // LIMPIAR: every step the default step.
    click (centre (vxui::seqButtonRect (5)));
    EXPECT_EQ (pattern(), vx::SeqPattern {});
    EXPECT_EQ (patternName(), "Limpio");

    click (centre (vxui::seqButtonRect (4)));
    EXPECT_EQ (pattern(), vx::factoryPatterns()[3].pattern);
    EXPECT_EQ (patternName(), "Pegado");

    // The clipboard holds the copy from the moment of COPIAR, not later edits.
    click (rowPoint (0, 0, 1.0f), rightButton());
    click (centre (vxui::seqButtonRect (4)));
    EXPECT_TRUE (pattern().steps[0].on);
}

//======================================================================================================================
TEST_F (SeqPage, EditDuringPlaybackReachesTheNextBlock)
{
    startPlaying();
    EXPECT_EQ (notesDuring (200), std::set<int> { 60 }) << "the cleared pattern plays the held key";

    // Step 8 to the top of the note row: degree 14 over key 60 in MENOR is 84.
    click (rowPoint (0, 8, 1.0f));
    render (1);
    EXPECT_EQ (processor->audioPattern, processor->getSeqPattern()) << "the next block plays the edited steps";
    EXPECT_EQ (processor->audioPattern.steps[8].degree, 14);
    EXPECT_EQ (notesDuring (200), (std::set<int> { 60, 84 }));

    // Switching the step off and raising step 3 an octave: heard within the next bar.
    click (rowPoint (0, 8, 0.5f), rightButton());
    click (rowPoint (5, 3, 0.5f));
    render (1);
    EXPECT_EQ (notesDuring (200), (std::set<int> { 60, 72 }));
}

TEST_F (SeqPage, AnEditWhileThePatternEvolvesIsKept)
{
    processor->setParamPlain ("seq_mode", 2);
    processor->findParam ("seq_evolve")->setValueNotifyingHost (1.0f);
    startPlaying();
    render (200);
    const int evolvedVersion = processor->patternVersion.load();

    // Probability is never mutated, so the edit must survive every later evolution.
    click (rowPoint (4, 5, 0.35f));
    ASSERT_FLOAT_EQ (step (5).probability, 0.35f);
    for (int bar = 0; bar < 3; ++bar)
    {
        render (200);
        EXPECT_FLOAT_EQ (step (5).probability, 0.35f);
        EXPECT_FLOAT_EQ (processor->audioPattern.steps[5].probability, 0.35f);
    }
    EXPECT_GT (processor->patternVersion.load(), evolvedVersion + 1) << "the pattern went on evolving";
}

TEST_F (SeqPage, FrameTickRepaintsTheTwoColumnsThePlayingStepLeavesAndEnters)
{
    startPlaying();
    settle();
    for (int i = 0; i < 5; ++i)
    {
        const int from = content().lastPlayingStep;
        const int to = renderToNextStep();
        ASSERT_NE (from, to);
        auto rects = tick();
        rects.erase (std::remove (rects.begin(), rects.end(), kKeyboardBand), rects.end());
        EXPECT_EQ (rects, (std::vector<juce::Rectangle<int>> { columnRepaint (from), columnRepaint (to) }))
            << from << " -> " << to;
    }

    // Nothing moved, nothing repainted.
    auto rects = tick();
    rects.erase (std::remove (rects.begin(), rects.end(), kKeyboardBand), rects.end());
    EXPECT_TRUE (rects.empty());
}

TEST_F (SeqPage, PlaybackLeavesNoStalePixels)
{
    startPlaying();
    settle();
    for (int i = 0; i < 3; ++i)
        expectChangesInsideRepaints ([&] { renderToNextStep(); tick(); }, "a step change");

    // An edit shows on the next tick with the whole grid; the step after that clears the column seen then.
    click (rowPoint (0, 9, 0.8f));
    renderToNextStep();
    tick();
    expectChangesInsideRepaints ([&] { renderToNextStep(); tick(); }, "the step after an edit");
}

TEST_F (SeqPage, RowDragsAndHoverChangeOnlyWhatTheyRepaint)
{
    setPattern ([] (vx::SeqStep& s, int i) { s.slide = i < 8; s.octave = i % 3 - 1; });
    settle();
    expectChangesInsideRepaints ([&] { dragFromTo (rowPoint (0, 1, 0.9f), rowPoint (0, 7, 0.3f), 6); }, "note drag");
    expectChangesInsideRepaints ([&] { dragFromTo (rowPoint (1, 0, 0.9f), rowPoint (1, 15, 0.1f), 15); }, "velocity drag");
    expectChangesInsideRepaints ([&] { dragFromTo (rowPoint (3, 2, 0.5f), rowPoint (3, 12, 0.5f), 10); }, "slide drag");
    expectChangesInsideRepaints ([&] { click (rowPoint (5, 4, 0.5f)); }, "octave press");
    expectChangesInsideRepaints ([&] { move ({ 1300.0f, 700.0f }); }, "button hover");
    expectChangesInsideRepaints ([&] { move ({ 1300.0f, 800.0f }); }, "next button hover");
    expectChangesInsideRepaints ([&] { move ({ 600.0f, 500.0f }); }, "hover off");
    expectChangesInsideRepaints ([&] { move ({ 1320.0f, 110.0f }); }, "on button hover");
    expectPartialPaintMatchesFullPaint (columnRepaint (6));
    expectPartialPaintMatchesFullPaint ({ 160, 650, 1040, 46 });
    expectPartialPaintMatchesFullPaint ({ 16, 84, 1568, 64 });
}

//======================================================================================================================
TEST_F (SeqPage, GridDrawsEachRowFromThePattern)
{
    setPattern ([] (vx::SeqStep& s, int i)
    {
        s.degree = i == 1 ? 14 : 0;
        s.on = i != 2;
        s.gate = i == 3 ? 0.1f : i == 4 ? 1.0f : 0.5f;
        s.slide = i == 5;
        s.probability = i == 6 ? 0.0f : 1.0f;
    });
    const auto image = snapshot();
    const auto at = [&] (int s, float dx, float y) { return uitest::pixel (image, (int) (vxui::seqStepX (s) + dx), (int) y); };
    const juce::Colour well (0xff0f0e15), wellDim (0xff0b0a0f);

    // Note bars: degree 0 is 24.7 units tall (top 403.3), degree 14 197.6 (top 230.4); an off step has none.
    EXPECT_FALSE (uitest::near (at (0, 6, 410), well, 6));
    EXPECT_TRUE (uitest::near (at (0, 6, 401), well, 2));
    EXPECT_FALSE (uitest::near (at (1, 6, 235), wellDim, 6));
    EXPECT_TRUE (uitest::near (at (1, 6, 228), wellDim, 2));
    EXPECT_TRUE (uitest::near (at (2, 6, 410), wellDim, 2));
    EXPECT_TRUE (uitest::near (at (0, 29, 406), juce::Colour (kColour6), 40)) << "the bar's top is colour 6";

    // Velocity dot at 552 - 92 * 0.8 in colour 5; the off step's in grey.
    EXPECT_TRUE (uitest::near (at (0, 29.3f, 478.4f), juce::Colour (kColour5), 8));
    EXPECT_TRUE (uitest::near (at (2, 29.3f, 478.4f), juce::Colour (0xff2a2836), 4));

    // Length: 0.1 gives the 8-unit minimum, 1 the whole 52.625, 0.5 half of it.
    const auto gateWell = at (3, 40, 604);
    EXPECT_FALSE (uitest::near (at (3, 7, 604), gateWell, 20));
    EXPECT_TRUE (uitest::near (at (3, 14, 604), gateWell, 3));
    EXPECT_TRUE (uitest::near (at (4, 52, 604), at (4, 7, 604), 3));
    EXPECT_TRUE (uitest::near (at (0, 40, 604), gateWell, 3));
    EXPECT_FALSE (uitest::near (at (0, 20, 604), gateWell, 20));

    // Slide: the accent cell; a clear one is dark.
    EXPECT_TRUE (uitest::near (at (5, 29.3f, 673), juce::Colour (kAccent), 6));
    EXPECT_TRUE (uitest::near (at (4, 29.3f, 673), juce::Colour (0xff121118), 3));

    // Probability 0 leaves the cell dark; 1 fills it with the accent at alpha 0.75.
    EXPECT_TRUE (uitest::near (at (6, 8, 752), juce::Colour (0xff121118), 3));
    EXPECT_TRUE (uitest::near (at (7, 8, 752), juce::Colour (0xff121118).interpolatedWith (juce::Colour (kAccent), 0.75f), 6));
}

TEST_F (SeqPage, StepsBeyondTheStepCountAreDimmed)
{
    processor->setParamPlain ("seq_steps", 8);
    const auto image = snapshot();
    const auto dot = [&] (int s) { return uitest::pixel (image, (int) (vxui::seqStepX (s) + 29.3f), 478); };
    EXPECT_TRUE (uitest::near (dot (7), juce::Colour (kColour5), 8));
    const auto dim = dot (8);
    EXPECT_LT (dim.getBrightness(), 0.6f) << "a quarter of the dot's alpha over the dark well";
    EXPECT_GT (dim.getBrightness(), 0.15f);
    EXPECT_EQ (dot (8), dot (15));
}

TEST_F (SeqPage, ArpeggiatorBarsShareOneHeight)
{
    processor->setParamPlain ("seq_mode", 0);
    setPattern ([] (vx::SeqStep& s, int i) { s.degree = i; });
    const auto image = snapshot();
    for (int s : { 0, 7, 14 })
    {
        const int x = (int) vxui::seqStepX (s) + 6;
        EXPECT_FALSE (uitest::near (uitest::pixel (image, x, 320), juce::Colour (0xff0b0a0f), 6)) << s;
        EXPECT_TRUE (uitest::near (uitest::pixel (image, x, 309), juce::Colour (s % 4 == 0 ? 0xff0f0e15 : 0xff0b0a0f), 2)) << s;
    }
}

TEST_F (SeqPage, PlayingColumnAndHintFollowTheOnSwitch)
{
    const juce::Rectangle<int> hint { 16, 814, 1214, 16 };
    const auto hintPixels = [&] (const juce::Image& image)
    { return uitest::countNear (image, hint, content().secondaryTextColour(), 30); };
    EXPECT_GT (hintPixels (snapshot()), 20) << "the hint shows while the sequencer is off";

    startPlaying();
    const int n = renderToNextStep();
    ASSERT_GE (n, 0);
    const auto playing = snapshot();
    EXPECT_EQ (hintPixels (playing), 0);
    const int other = (n + 5) % 16;
    // The playing bar starts in colour 5; the column between the rows is tinted.
    EXPECT_TRUE (uitest::near (uitest::pixel (playing, (int) vxui::seqStepX (n) + 29, 405), juce::Colour (kColour5), 40));
    EXPECT_TRUE (uitest::near (uitest::pixel (playing, (int) vxui::seqStepX (other) + 29, 405), juce::Colour (kColour6), 40));
    EXPECT_NE (uitest::pixel (playing, (int) vxui::seqStepX (n) + 29, 444), uitest::pixel (playing, (int) vxui::seqStepX (other) + 29, 444));
    savePng (playing, "/tmp/seq-playing.png");

    // Switched off (the playing step not yet cleared by a block): no highlight.
    processor->setParamPlain ("seq_on", 0);
    const auto off = snapshot();
    EXPECT_EQ (uitest::pixel (off, (int) vxui::seqStepX (n) + 29, 444), uitest::pixel (off, (int) vxui::seqStepX (other) + 29, 444));
    EXPECT_GT (hintPixels (off), 20);
}

TEST_F (SeqPage, StepNoteNamesFollowRootAndScale)
{
    struct Case { int degree, octave, root, scale; const char* name; };
    const Case cases[] = {
        { 2, 1, 0, 1, "D#\xe2\x86\x91" }, { 0, 0, 0, 1, "C" }, { 7, -1, 0, 0, "C\xe2\x86\x93" },
        { 4, 0, 9, 0, "E" },              // A major: A B C# D E
        { 14, 0, 11, 6, "G#" },           // B major pentatonic: two octaves and a sixth above B
    };
    for (const auto& c : cases)
    {
        processor->setParamPlain ("seq_root", (float) c.root);
        processor->setParamPlain ("seq_scale", (float) c.scale);
        EXPECT_EQ (content().stepNoteName (c.degree, c.octave), juce::String::fromUTF8 (c.name)) << c.degree;
    }
}

TEST_F (SeqPage, IdlePageAndEachModeDrawWhatTheyShow)
{
    processor->setSeqPattern (vx::factoryPatterns()[0].pattern, vx::factoryPatterns()[0].name);
    processor->setParamPlain ("seq_steps", 12);
    move ({ 1400.0f, 700.0f });
    const auto idle = snapshot();
    savePng (idle, "/tmp/seq-idle.png");

    // Idle: no column carries the playing bar's colour 5 where a playing column starts it.
    for (int s = 0; s < 16; ++s)
        EXPECT_FALSE (uitest::near (uitest::pixel (idle, (int) vxui::seqStepX (s) + 29, 405), juce::Colour (kColour5), 40))
            << "step " << s << " drawn as playing while idle";

    // Each mode lights its own button and redraws the steps: the pictures differ in both buttons involved and in
    // the step rows.
    const auto changedIn = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (const auto p : uitest::changedPixels (a, b))
            n += area.contains (p) ? 1 : 0;
        return n;
    };
    const juce::Rectangle<int> steps { (int) vxui::seqStepX (0), 218, (int) (vxui::seqStepX (15) - vxui::seqStepX (0)) + 50, 210 };
    processor->setParamPlain ("seq_mode", 0);
    const auto arp = snapshot();
    savePng (arp, "/tmp/seq-arp.png");
    EXPECT_GT (changedIn (idle, arp, vxui::seqTopRect (0).toNearestInt()), 0) << "ARPEGIO's button";
    EXPECT_GT (changedIn (idle, arp, vxui::seqTopRect (1).toNearestInt()), 0) << "the step mode's button";
    EXPECT_GT (changedIn (idle, arp, steps), 0) << "the arpeggio's even bars";
    processor->setParamPlain ("seq_mode", 2);
    const auto generative = snapshot();
    savePng (generative, "/tmp/seq-generative.png");
    EXPECT_GT (changedIn (arp, generative, vxui::seqTopRect (2).toNearestInt()), 0) << "the generative mode's button";
    EXPECT_GT (changedIn (arp, generative, steps), 0) << "the degrees' bars again";
}

} // namespace
