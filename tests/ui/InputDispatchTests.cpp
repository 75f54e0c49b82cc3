// Hit testing and the dispatch of mouse events: the knob and parameter drag laws with their host gestures,
// route-amount drags, double-click defaults, the wheel, clicks on release, the wheels' release and file drops.
#include "UiTestKit.h"
#include "support/MessagePump.h"

#include "processor/ChoiceLists.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using uitest::EditorFixture;

// Centre of the cutoff knob in canvas units; most tests here press, drag or scroll from it. The
// hit circle around it has a radius of 112, so any drag end beyond that lies outside the knob, and
// the drag must still go on.
constexpr juce::Point<float> kCutoff { 800.0f, 576.0f };   // TOCAR "f1_cut", id 104, diameter 212

struct Dispatch : public EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        content().setTab (0);
        processor->findParam ("f1_cut")->setValueNotifyingHost (0.5f);
        // Has to stay last: setting the cutoff notifies the host, and that change would otherwise
        // show up in tests that expect no changes.
        host.clear();
    }

    // Counts how often the parameter's index occurs in a list of recorded gestures. The list is an
    // argument so that the same count serves begins and ends, which the tests compare separately.
    int gesturesOn (const char* id, const std::vector<int>& list)
    {
        return (int) std::count (list.begin(), list.end(), paramIndex (id));
    }
};

TEST_F (Dispatch, HitTestEdgesAreHalfOpenAndKnobsRound)
{
    struct Case { juce::Point<float> p; int id; };
    // Expected ids, with -1 for no control. Tab 20 covers x from 996 up to but not including 1088;
    // the gap then runs to 1096, where tab 21 starts. The last rows lie on the controls in the
    // bottom left corner.
    const Case cases[] = {
        { { 996.0f, 14.0f }, 20 },               // a tab's top-left corner is inside
        { { 1087.9f, 63.9f }, 20 },
        { { 1088.0f, 30.0f }, -1 },              // its right edge is outside (the gap before the next tab)
        { { 1096.0f, 30.0f }, 21 },
        { { 586.0f, 12.0f }, 10 },
        { kCutoff, 104 },
        { kCutoff + juce::Point<float> (111.9f, 0.0f), 104 },
        { kCutoff + juce::Point<float> (112.0f, 0.0f), -1 },   // exactly size / 2 + 6 from the centre: outside
        { { 40.0f, 900.0f }, 74 },
        { { 80.0f, 900.0f }, 75 },
        { { 200.0f, 870.0f }, 70 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (content().controlAt (c.p), c.id) << c.p.toString();

    // The flag is set directly, without a click. The same points are tried again, including those
    // that gave -1 before, and each must now give an id of 4000 or more.
    content().browserOpen = true;
    for (const auto& c : cases)
        EXPECT_GE (content().controlAt (c.p), 4000) << "the browser takes every point";
    content().browserOpen = false;
}

TEST_F (Dispatch, KnobDragFollowsTheLawInOneGesture)
{
    struct Case { float dy; juce::ModifierKeys mods; float expected; };
    // The value is start - dy / 250, as y grows downwards: -50 gives 0.5 + 0.2 = 0.7. With Shift
    // it is 50 / 1000 = 0.05, so 0.55. The last row would reach 0.5 + 1.6 = 2.1 and stops at 1.
    const Case cases[] = {
        { -50.0f, {}, 0.7f },                                        // 1/250 per unit upwards
        { 50.0f, {}, 0.3f },
        { -50.0f, juce::ModifierKeys::shiftModifier, 0.55f },        // Shift: 1/1000
        { -400.0f, {}, 1.0f },                                       // clamped
    };
    for (const auto& c : cases)
    {
        // Each case needs its own reset, because the case before left the knob at its result.
        // Clearing the record afterwards keeps this change and earlier gestures out of the counts.
        processor->findParam ("f1_cut")->setValueNotifyingHost (0.5f);
        host.clear();
        // The 13 units sideways must add nothing: the expected values come from dy alone.
        dragFromTo (kCutoff, kCutoff + juce::Point<float> (13.0f, c.dy), 5, leftButton (c.mods));
        EXPECT_NEAR (normalised ("f1_cut"), c.expected, 1e-4f) << c.dy;
        EXPECT_EQ (gesturesOn ("f1_cut", host.gestureBegins), 1);
        EXPECT_EQ (gesturesOn ("f1_cut", host.gestureEnds), 1);
        // The count above looks at the cutoff only; this one covers the whole list, so a gesture
        // on another parameter would fail here.
        EXPECT_EQ (host.gestureBegins.size(), 1u);
        EXPECT_EQ (content().draggedKnob, -1);
    }
}

TEST_F (Dispatch, ShiftDuringADragSwitchesTheLawFromTheSameStart)
{
    press (kCutoff);
    drag (kCutoff + juce::Point<float> (0.0f, -100.0f));
    EXPECT_NEAR (normalised ("f1_cut"), 0.9f, 1e-4f);
    // The mouse stays where it was and only Shift changes. The value goes from 0.5 + 100 / 250 =
    // 0.9 to 0.5 + 100 / 1000 = 0.6, which holds only if it is worked out from the value at the
    // press and not added to the last result.
    drag (kCutoff + juce::Point<float> (0.0f, -100.0f), leftButton (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (normalised ("f1_cut"), 0.6f, 1e-4f);
    release (kCutoff);
}

TEST_F (Dispatch, WithASourceSelectedADragSetsTheRouteOnly)
{
    content().selectedSource = 1;
    const int destination = vx::modDestinationIndex ("f1_cut");
    // Index 0 stands for no destination. Without this check the amounts read below would not
    // belong to the cutoff.
    ASSERT_GT (destination, 0);

    const float before = processor->getModAmount (1, destination);   // the preset may route it already
    dragFromTo (kCutoff, kCutoff + juce::Point<float> (0.0f, -50.0f));
    // 50 units upwards add 50 / 250 = 0.2 to the amount found before, limited to 1: from 0 it
    // becomes 0.2, from 0.9 it becomes 1.
    EXPECT_NEAR (processor->getModAmount (1, destination), juce::jmin (1.0f, before + 0.2f), 1e-4f);
    EXPECT_FLOAT_EQ (normalised ("f1_cut"), 0.5f);
    EXPECT_TRUE (host.gestureBegins.empty());
    EXPECT_EQ (host.countChangesOf (paramIndex ("f1_cut")), 0);

    // 500 units down are worth 500 / 250 = 2, the whole width of the range. Even from an amount of
    // 1 the result is -1, so the check holds whatever the first drag left.
    dragFromTo (kCutoff, kCutoff + juce::Point<float> (0.0f, 500.0f));
    EXPECT_FLOAT_EQ (processor->getModAmount (1, destination), -1.0f);   // amounts are clamped to -1..1

    doubleClick (kCutoff);   // removes the route
    EXPECT_FLOAT_EQ (processor->getModAmount (1, destination), 0.0f);
    EXPECT_FLOAT_EQ (normalised ("f1_cut"), 0.5f);
}

// VOCES, SEGUIM. and MEZCLA edit parameters that are no modulation destination: with a source selected a drag or a
// double click on them writes no slot, no parameter and no gesture. A slot a saved state holds with destination 0
// (what such a drag once wrote) keeps its values, loaded and dragged over alike.
TEST_F (Dispatch, WithASourceSelectedAKnobThatTakesNoModulationChangesNothing)
{
    processor->setParamPlain ("mod15_src", 9.0f);
    processor->setParamPlain ("mod15_dst", 0.0f);
    processor->setParamPlain ("mod15_amt", 0.4f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The live amount is set to 0 between saving and loading, so the 0.4 expected next can only
    // come from the state.
    processor->setParamPlain ("mod15_amt", 0.0f);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_FLOAT_EQ (processor->getParamValue ("mod15_amt"), 0.4f) << "the slot loads as it was saved";

    // Snapshot of the 48 slot fields, 16 slots with three fields each, taken after the load and
    // before any drag. The loop compares against it after each knob.
    std::vector<float> slots;
    for (int n = 0; n < 16; ++n)
        for (const char* field : { "_src", "_dst", "_amt" })
            slots.push_back (processor->getParamValue ("mod" + juce::String (n) + field));

    // The same source as in slot 15. A drag that wrongly wrote a route with destination 0 would
    // have this very slot as its match, so its 0.4 would be at stake.
    content().selectedSource = 9;
    for (int id : { 101, 107, 108 })
    {
        const auto& k = content().knobSpec (id);
        // Guards the premise: if one of these parameters became a destination, a drag would
        // rightly write a route and the checks below would no longer apply.
        ASSERT_EQ (vx::modDestinationIndex (k.paramId), 0) << k.paramId;
        const float value = normalised (k.paramId);
        const juce::Point<float> centre (k.x, k.y);
        host.clear();
        dragFromTo (centre, centre + juce::Point<float> (0.0f, -60.0f));
        doubleClick (centre);

        EXPECT_FLOAT_EQ (normalised (k.paramId), value) << k.paramId;
        EXPECT_TRUE (host.changes.empty()) << k.paramId << ": " << host.changes.size() << " parameter changes";
        EXPECT_TRUE (host.gestureBegins.empty()) << k.paramId;
        // The fields are read again and compared exactly, without a tolerance, since untouched
        // values must be identical. Doing it inside the loop lets a failure name the knob that
        // caused it.
        std::vector<float> now;
        for (int n = 0; n < 16; ++n)
            for (const char* field : { "_src", "_dst", "_amt" })
                now.push_back (processor->getParamValue ("mod" + juce::String (n) + field));
        EXPECT_EQ (now, slots) << k.paramId;
    }
}

TEST_F (Dispatch, DoubleClickRestoresTheDefaultInsideOneGesture)
{
    auto* cutoff = processor->findParam ("f1_cut");
    // Moves the cutoff to 0.5 + 20 / 250 = 0.58 first. The record is cleared afterwards, so this
    // drag's gesture does not count below.
    dragFromTo (kCutoff, kCutoff + juce::Point<float> (0.0f, -20.0f));
    host.clear();

    doubleClick (kCutoff);
    EXPECT_FLOAT_EQ (cutoff->getValue(), cutoff->getDefaultValue());
    // The two presses around the double click begin and end gestures of their own, so every change sits between
    // a begin and an end.
    EXPECT_EQ (host.gestureBegins.size(), host.gestureEnds.size());
    // Equal counts would also hold with no gesture at all; this asks for at least one on the
    // cutoff.
    EXPECT_GE (gesturesOn ("f1_cut", host.gestureBegins), 1);
}

TEST_F (Dispatch, WheelMovesSixHundredthsPerUnitWithoutGesture)
{
    // A wheel step adds delta * 0.06. Here 0.5 * 0.06 = 0.03 gives 0.53, then -0.195 * 0.06 =
    // -0.0117 gives 0.5183, and the full unit at the end gives 0.5783.
    wheel (kCutoff, 0.5f);
    EXPECT_NEAR (normalised ("f1_cut"), 0.53f, 1e-5f);
    wheel (kCutoff, -0.195f);   // about one notch on X11
    EXPECT_NEAR (normalised ("f1_cut"), 0.53f - 0.0117f, 1e-5f);
    EXPECT_TRUE (host.gestureBegins.empty());

    content().selectedSource = 2;   // the wheel edits the parameter even with a source selected
    wheel (kCutoff, 1.0f);
    EXPECT_NEAR (normalised ("f1_cut"), 0.5783f, 1e-4f);
}

TEST_F (Dispatch, GlideDragsInOneGesture)
{
    auto* glide = processor->findParam ("glide");
    glide->setValueNotifyingHost (0.2f);
    host.clear();
    const juce::Point<float> box { 220.0f, 900.0f };   // GLIDE, id 71
    // Makes sure that the point still lies on the box, so a moved layout fails here and not in the
    // drag law.
    ASSERT_EQ (content().controlAt (box), 71);
    dragFromTo (box, box + juce::Point<float> (0.0f, -25.0f), 3, leftButton (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (glide->getValue(), 0.3f, 1e-4f);   // 1/250, Shift or not
    // Comparing the whole list asks for exactly one begin, on this parameter, and none on any
    // other.
    EXPECT_EQ (host.gestureBegins, std::vector<int> { paramIndex ("glide") });
    EXPECT_EQ (host.gestureEnds, std::vector<int> { paramIndex ("glide") });
}

TEST_F (Dispatch, ParameterDragsFollowTheirBarsAndDivisors)
{
    struct Case { const char* id; bool horizontal; bool fader; juce::ModifierKeys mods; juce::Point<float> from, to; float start, expected; };
    // Horizontal bars take the value from the mouse position: (250 - 100) / 200 = 0.75, whatever
    // the start of 0.1. Vertical drags add to the start: 40 / 200 = 0.2 gives 0.7, and Shift cuts
    // that to a quarter, 0.05. The fader moves 137 / 274 = 0.5, from 0.25 to 0.75.
    const Case cases[] = {
        { "busA_lvl", true, false, {}, { 150.0f, 250.0f }, { 250.0f, 250.0f }, 0.1f, 0.75f },   // (x - 100) / 200
        { "busB_lvl", true, false, {}, { 700.0f, 250.0f }, { 662.0f, 250.0f }, 0.1f, 0.25f },   // (x - 612) / 200
        { "send_lvl", true, false, {}, { 1100.0f, 250.0f }, { 1200.0f, 250.0f }, 0.1f, 0.38f },  // (x - 1124) / 200
        { "busA_mix", false, false, {}, { 0.0f, 300.0f }, { 0.0f, 260.0f }, 0.5f, 0.7f },       // 1/200
        { "busA_mix", false, false, juce::ModifierKeys::shiftModifier, { 0.0f, 300.0f }, { 0.0f, 260.0f }, 0.5f, 0.55f },
        { "vol", false, true, {}, { 0.0f, 500.0f }, { 0.0f, 363.0f }, 0.25f, 0.75f },            // faders 1/274
    };
    for (const auto& c : cases)
    {
        auto* prm = processor->findParam (c.id);
        ASSERT_NE (prm, nullptr) << c.id;
        prm->setValueNotifyingHost (c.start);
        host.clear();
        content().tab = 2;
        // This test calls the drag functions itself and sends no press, so the state that goes
        // with a press is filled in by hand: the position here and the fader flag after the begin.
        content().lastPressPosition = c.from;
        content().beginParamDrag (c.id, c.horizontal);
        content().outputFaderDrag = c.fader;
        EXPECT_TRUE (content().dragParam (mouseEvent (c.to, leftButton (c.mods), 1, c.from, true)));
        EXPECT_NEAR (prm->getValue(), juce::jmax (0.0f, c.expected), 1e-4f) << c.id;
        EXPECT_TRUE (content().endParamDrag());
        EXPECT_FALSE (content().outputFaderDrag);
        EXPECT_EQ (gesturesOn (c.id, host.gestureBegins), 1) << c.id;
        EXPECT_EQ (gesturesOn (c.id, host.gestureEnds), 1) << c.id;
    }
    // With the last drag ended there is nothing to move, and dragParam says so by returning false.
    EXPECT_FALSE (content().dragParam (mouseEvent ({ 0.0f, 0.0f })));
}

TEST_F (Dispatch, DragBubbleJoinsTheKnobWithThePageViews)
{
    // Id 104 is the knob at index 4 of the list used below. Setting the field is enough for the
    // bounds; no press is needed.
    content().draggedKnob = 104;
    const auto knob = content().knobBox (vxui::playKnobs()[4]);
    EXPECT_GE (knob.getWidth(), 212 + 22);    // the source ring is 2r + 22 wide
    EXPECT_EQ (knob.getCentreX(), 800);
    EXPECT_EQ (content().dragBubbleBounds(), knob.getUnion ({ 16, 84, 1568, 290 }));
    // Back to no dragged knob, so the bounds expected on tab 1 are that page's rectangle alone.
    content().draggedKnob = -1;

    content().tab = 1;
    EXPECT_EQ (content().dragBubbleBounds(), juce::Rectangle<int> (16, 84, 1442, 756));
}

TEST_F (Dispatch, AClickActsOnlyWhenReleasedOverThePressedControl)
{
    press ({ 1100.0f, 30.0f });    // tab SONIDO
    release ({ 1200.0f, 30.0f });  // released on EFECTOS
    EXPECT_EQ (content().tab, 0);
    // The release lands on a tab, yet neither the box pressed nor the tab under the release may
    // act.
    press ({ 600.0f, 30.0f });     // the preset box
    release ({ 1100.0f, 30.0f });
    EXPECT_FALSE (content().browserOpen);
    EXPECT_EQ (content().tab, 0);

    click ({ 1100.0f, 30.0f });
    EXPECT_EQ (content().tab, 1);
    // The chosen tab is also written to the processor's uiState, which outlives the editor.
    EXPECT_EQ ((int) processor->uiState.getProperty ("tab"), 1);
}

TEST_F (Dispatch, RightPressOnAKnobStartsNoDrag)
{
    press (kCutoff, rightButton());
    EXPECT_EQ (content().draggedKnob, -1);
    // The same movement with the left button would take the cutoff to 0.7.
    drag (kCutoff + juce::Point<float> (0.0f, -50.0f), rightButton());
    release (kCutoff, rightButton());
    EXPECT_FLOAT_EQ (normalised ("f1_cut"), 0.5f);
    EXPECT_TRUE (host.gestureBegins.empty());
}

TEST_F (Dispatch, PitchWheelPressKeepsThePressedIdAndReleaseCentres)
{
    click ({ 1100.0f, 30.0f });
    // The click on the tab leaves a pressed id behind. It is kept here to show that pressing the
    // pitch wheel sets wheelDrag and does not touch pressedId.
    const int pressed = content().pressedId;
    press ({ 45.0f, 880.0f });
    EXPECT_EQ (content().wheelDrag, 74);
    EXPECT_EQ (content().pressedId, pressed);
    release ({ 45.0f, 950.0f });
    EXPECT_EQ (content().wheelDrag, 0);
    // 8192 is the centre of MIDI's 14-bit pitch bend range, 0 to 16383. The release point is away
    // from the press, so the centre does not depend on where the mouse is let go.
    EXPECT_EQ (processor->pitchWheelRequest.load(), 8192);
}

TEST_F (Dispatch, CursorFollowsWhatLiesUnderTheMouse)
{
    move (kCutoff);
    EXPECT_EQ (content().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    move ({ 1100.0f, 30.0f });
    EXPECT_EQ (content().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    move ({ 5.0f, 500.0f });
    EXPECT_EQ (content().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    content().browserOpen = true;
    // Right beside the point that just gave the normal cursor: the open browser covers it, so it
    // now counts as something to click.
    move ({ 6.0f, 500.0f });
    EXPECT_EQ (content().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    content().browserOpen = false;
}

TEST_F (Dispatch, HoverAndDragOfTheLargestKnobLeaveNoStalePixels)
{
    // Takes the mouse off the knob before the first check, so that the move inside it really
    // starts a hover.
    move ({ 5.0f, 500.0f });
    expectChangesInsideRepaints ([&] { move (kCutoff); }, "hover");
    content().selectedSource = 3;   // the source ring and the route arc
    expectChangesInsideRepaints ([&] { move ({ 5.0f, 500.0f }); }, "hover off with a source");
    expectChangesInsideRepaints ([&] { move (kCutoff); }, "hover with a source");
    expectChangesInsideRepaints ([&] {
        press (kCutoff);
        drag (kCutoff + juce::Point<float> (0.0f, -60.0f));
    }, "drag");
    release (kCutoff);
    // Without a source the same drag edits the parameter and no longer a route amount, so other
    // parts of the knob change. The release before it ends the route drag first.
    content().selectedSource = 0;
    expectChangesInsideRepaints ([&] {
        press (kCutoff);
        drag (kCutoff + juce::Point<float> (0.0f, -60.0f));
    }, "parameter drag");
    release (kCutoff);
}

juce::File writeWav (const juce::File& f)
{
    // JUCE opens an output stream at the end of an existing file, so an old file would be appended
    // to.
    f.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (f.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    // Once created, the writer owns the stream and deletes it. Releasing it only after the null
    // check keeps it owned here if no writer could be made.
    stream.release();
    juce::AudioBuffer<float> buffer (1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
    // 4800 samples at 48000 Hz make 0.1 s of sound. The writer is destroyed on return, which
    // completes the WAV header, so the caller gets a finished file.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return f;
}

TEST_F (Dispatch, DroppedFilesReachTheGrainLayer)
{
    const auto dir = juce::File (home->path);
    const auto wav = writeWav (dir.getChildFile ("voz.WAV"));
    const auto text = dir.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");

    // One audio file among the paths is enough, and the upper-case extension of voz.WAV is
    // recognised too.
    EXPECT_TRUE (content().isInterestedInFileDrag ({ text.getFullPathName(), wav.getFullPathName() }));
    EXPECT_FALSE (content().isInterestedInFileDrag ({ text.getFullPathName() }));

    content().fileDragEnter ({ wav.getFullPathName() }, 10, 10);
    EXPECT_TRUE (content().fileDragHover);

    // The first path goes to the loader whatever its extension; a file that is no audio changes nothing, and the
    // editor says that it could not be used.
    content().filesDropped ({ text.getFullPathName(), wav.getFullPathName() }, 10, 10);
    EXPECT_FALSE (content().fileDragHover);
    EXPECT_TRUE (processor->userGrain.isEmpty());
    auto* notice = uitest::openDialog();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), juce::String::fromUTF8 ("Audio no válido"));
    const auto message = notice->getProperties()["message"].toString();
    EXPECT_TRUE (message.contains ("\"notes.txt\"")) << message;
    auto* ok = uitest::buttonOf (*notice, "Aceptar");
    ASSERT_NE (ok, nullptr);
    // triggerClick only posts the click, so the messages must be pumped before the dialog can be
    // gone.
    ok->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (uitest::openDialog(), nullptr);

    content().filesDropped ({ wav.getFullPathName() }, 10, 10);
    EXPECT_EQ (processor->userGrain, wav.getFullPathName());
    EXPECT_EQ (uitest::openDialog(), nullptr) << "a file that loads shows nothing";
}
} // namespace

namespace
{
// Closing the editor in the middle of a press ends what the press started.
TEST_F (Dispatch, ClosingTheEditorMidDragEndsGesturesAndNotes)
{
    press (kCutoff);
    drag (kCutoff + juce::Point<float> (0.0f, -30.0f));
    closeEditor();
    EXPECT_EQ (host.gestureBegins.size(), 1u);
    // Comparing the lists checks the parameter index as well as the count: the gesture ended is
    // the one that began.
    EXPECT_EQ (host.gestureEnds, host.gestureBegins);

    openEditor();
    press ({ 300.0f, 950.0f });   // a white key
    // Copied before the editor closes, because the content holding it goes with the editor; the
    // processor's keyboard state can still be asked afterwards.
    const int note = content().heldNote;
    ASSERT_GE (note, 0);
    closeEditor();
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, note));
}
} // namespace
