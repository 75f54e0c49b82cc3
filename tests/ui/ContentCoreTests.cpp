// The canvas core: view-state restore, background, the frame tick's repaint policy and the state signature.
#include "UiTestKit.h"
#include "support/MessagePump.h"

namespace
{
using uitest::EditorFixture;

// Matches a rectangle exactly, so an area that was merged into a larger one or only overlaps it
// counts as absent.
bool contains (const std::vector<juce::Rectangle<int>>& rects, juce::Rectangle<int> r)
{
    return std::find (rects.begin(), rects.end(), r) != rects.end();
}

// A void `stored` stands for a property that is missing from the saved state, so `expected` is
// then the default.
struct ViewCase { const char* property; juce::var stored; int expected; };

TEST_F (EditorFixture, ViewStateIsRestoredClamped)
{
    // Out-of-range values go to the nearest end (tab 7 gives 3, lowerTab -2 gives 0) and fractions
    // are cut off, not rounded: tab 2.9 gives 2.
    const ViewCase cases[] = {
        { "tab", 7, 3 }, { "tab", -1, 0 }, { "tab", 2.9, 2 }, { "tab", {}, 0 },
        { "lowerTab", -2, 0 }, { "lowerTab", 9, 5 }, { "lowerTab", {}, 1 },
        { "fxSel", {}, 1 }, { "fxSel", 12, 8 }, { "fxSel", 4, 4 },
    };
    for (const auto& c : cases)
    {
        // The state is swapped while no editor is open, and the fresh tree keeps one case's
        // property out of the next.
        closeEditor();
        processor->uiState = juce::ValueTree ("UI");
        if (! c.stored.isVoid())
            processor->uiState.setProperty (c.property, c.stored, nullptr);
        openEditor();
        const juce::String name (c.property);
        // Any name other than the two tabs reads `fxSel`, so a case for a new property needs its
        // own branch here.
        const int actual = name == "tab" ? content().tab : name == "lowerTab" ? content().lowerTab : content().fxSel;
        EXPECT_EQ (actual, c.expected) << c.property << " = " << c.stored.toString();
    }
}

TEST_F (EditorFixture, CanvasIsOpaqueAndPaintsTheBackgroundGradient)
{
    EXPECT_TRUE (content().isOpaque());
    // The strip starts at the canvas origin, so image pixels and canvas coordinates agree.
    const auto image = snapshot ({ 0, 0, 16, 1000 });
    // (5, 500): 939 units from the gradient's centre (800, 0) over a radius of 1000, and off the scan lines.
    const auto expected = juce::Colour (0xff17151f).interpolatedWith (juce::Colour (0xff0c0b11), 0.9393f);
    EXPECT_TRUE (uitest::near (image.getPixelAt (5, 500), expected, 2)) << image.getPixelAt (5, 500).toString();
}

TEST_F (EditorFixture, IdleCanvasRepaintsOnlyItsQuarterRateAnimations)
{
    for (int tab : { 0, 1, 2, 3 })
    {
        content().setTab (tab);
        // Each tab starts from the same idle count, and the 40 ticks below let the canvas go idle
        // before anything is checked.
        content().idleFrames = 0;
        settle();
        for (int i = 0; i < 40; ++i)
            tick();

        for (int i = 0; i < 8; ++i)
        {
            const auto rects = tick();
            // Read after the tick, so it is the count that tick left behind. The two animated
            // pages may repaint more than the listed areas on these frames; every other frame must
            // repaint nothing.
            const bool quarter = content().frameCount % 4 == 0;
            if (tab == 0 && quarter)
                EXPECT_TRUE (contains (rects, { 16, 84, 1568, 290 }) && contains (rects, { 16, 786, 1370, 54 }));
            else if (tab == 1 && quarter)
                EXPECT_TRUE (contains (rects, { 560, 122, 284, 150 }) && contains (rects, { 16, 476, 1568, 62 }));
            else
                EXPECT_TRUE (rects.empty()) << "tab " << tab << " frame " << content().frameCount;
        }
    }
}

TEST_F (EditorFixture, KeyboardBandRepaintsWhenKeysChange)
{
    settle();
    processor->keyboardState.noteOn (1, 60, 0.8f);
    EXPECT_TRUE (contains (tick(), { 16, 846, 1568, 144 }));
    EXPECT_FALSE (contains (tick(), { 16, 846, 1568, 144 }));
    // The held note 60 contributes 61 * 31 = 1891; after the release only the 600 * 977 term
    // remains.
    EXPECT_EQ (content().keyboardHash, 61 * 31 + 600 * 977);
    processor->keyboardState.noteOff (1, 60, 0.0f);
    EXPECT_TRUE (contains (tick(), { 16, 846, 1568, 144 }));
    EXPECT_EQ (content().keyboardHash, 600 * 977);
}

TEST_F (EditorFixture, AutomationRepaintsEverythingButADragOnlyItsBubble)
{
    content().setTab (3);   // no animation of its own
    settle();
    processor->findParam ("f1_cut")->setValueNotifyingHost (0.3f);
    // Comparing the whole list demands a single rectangle covering the canvas, not just one among
    // others.
    EXPECT_EQ (tick(), std::vector<juce::Rectangle<int>> { content().getLocalBounds() });
    EXPECT_TRUE (tick().empty());

    content().setTab (0);
    settle();
    content().draggedKnob = 104;
    processor->findParam ("f1_cut")->setValueNotifyingHost (0.6f);
    const auto rects = tick();
    // An assertion that stops the test, because `back()` on an empty list is undefined.
    ASSERT_EQ (rects.size(), 3u);   // the TOCAR animations, then the bubble
    EXPECT_EQ (rects.back(), content().dragBubbleBounds());
    // The full repaint is held back during the drag, not dropped.
    EXPECT_TRUE (content().repaintAllPending);
    content().draggedKnob = -1;
}

TEST_F (EditorFixture, SignatureFollowsEverythingThePagesShow)
{
    const auto base = content().buildStateSignature();
    // Each undo must restore the fixture's starting value exactly; a leftover change would also
    // upset the comparisons with `base` that follow.
    auto changes = [&] (auto&& change, auto&& undo, const char* what)
    {
        change();
        EXPECT_NE (content().buildStateSignature(), base) << what;
        undo();
        EXPECT_EQ (content().buildStateSignature(), base) << what;
    };
    changes ([&] { processor->theme = 4; }, [&] { processor->theme = 2; }, "theme");
    changes ([&] { content().tab = 2; }, [&] { content().tab = 0; }, "tab");
    changes ([&] { content().selectedSource = 3; }, [&] { content().selectedSource = 0; }, "source");
    changes ([&] { content().fxSel = 5; }, [&] { content().fxSel = 1; }, "slot");
    const auto name = processor->fxSlotNames[4];
    changes ([&] { processor->fxSlotNames[4] = "X"; }, [&] { processor->fxSlotNames[4] = name; }, "slot name");
    auto* last = processor->getParameters().getLast();
    const float v = last->getValue();
    // Jumps to the far end of the range, so the value moves by at least 0.5: 0.4 goes to 1, 0.8 to
    // 0.
    changes ([&] { last->setValueNotifyingHost (v > 0.5f ? 0.0f : 1.0f); }, [&] { last->setValueNotifyingHost (v); },
             "last parameter");
}

TEST_F (EditorFixture, ClosingTheEditorDismissesOpenMenus)
{
    juce::PopupMenu menu;
    menu.addItem (1, "x");
    // Starts at -1 to tell a callback that never ran from the 0 that JUCE passes on dismissal.
    int result = -1;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 10, 10, 1, 1 }),
                        [&result] (int chosen) { result = chosen; });
    pumpMessages (50);
    closeEditor();
    // The callback arrives through the message loop and writes to the local `result`, so it has to
    // run before the test returns.
    pumpMessages (50);
    EXPECT_EQ (result, 0);   // dismissed, nothing chosen
}
} // namespace
