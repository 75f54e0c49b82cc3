// The SONIDO lower editors: ADSR handle drags, function-curve editing, the curve reset, the velocity curve, and
// the audio thread rendering on while a curve is dragged.
#include "UiTestKit.h"

#include "ui/SoundLayout.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{

struct LowerEditors : public uitest::EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        content().setTab (1);
    }

    float plain (const juce::String& id) { return processor->getParamValue (id); }

    juce::Array<vx::CurvePoint> curve (int n)
    {
        const juce::ScopedLock text (processor->textLock);
        return processor->curvePoints[(size_t) n];
    }

    // Canvas position of curve position (x, y) in editor n.
    static juce::Point<float> onCurve (int n, float x, float y)
    {
        return { vxui::sound::editorLeft (n) + 6.0f + 352.0f * x, 764.0f - 158.0f * y };
    }

    void expectCurve (int n, std::initializer_list<vx::CurvePoint> expected, const char* what)
    {
        const auto points = curve (n);
        ASSERT_EQ (points.size(), (int) expected.size()) << what;
        int i = 0;
        for (const auto& e : expected)
        {
            EXPECT_NEAR (points[i].x, e.x, 1e-5f) << what << ", point " << i;
            EXPECT_NEAR (points[i].y, e.y, 1e-5f) << what << ", point " << i;
            ++i;
        }
    }
};

//======================================================================================================================
TEST_F (LowerEditors, EnvelopeHandlesSetTheirTimesAndSustainInOneGesture)
{
    content().setLowerTab (0);

    // Each case drags handle k of envelope n by (dx, dy) from where it is drawn; dx is relative to the
    // segment's start (J + 4 for the attack, P0 for the decay, P2 for the release).
    struct Case
    {
        int n, k;
        float toX, toY;                  // absolute target, relative to the segment start in x
        std::vector<std::pair<const char*, float>> expected;
    };
    const Case cases[] = {
        { 0, 0, -40.0f, 606.0f, { { "e1_a", 0.001f } } },                           // left edge: the minimum
        { 0, 0, 101.92f * 0.5f, 606.0f, { { "e1_a", 2.5f } } },                     // square law: half way, 2.5 s
        { 0, 0, 400.0f, 500.0f, { { "e1_a", 10.0f } } },                            // clamped to 10 s
        { 1, 1, 101.92f * 0.3f, 606.0f + 138.0f * 0.25f, { { "e2_d", 0.9f }, { "e2_s", 0.75f } } },
        { 1, 1, -20.0f, 800.0f, { { "e2_d", 0.001f }, { "e2_s", 0.0f } } },        // below y 744: sustain 0
        { 1, 1, 10.0f, 560.0f, { { "e2_d", 10.0f * 0.0981161f * 0.0981161f }, { "e2_s", 1.0f } } },
        { 2, 3, 101.92f * 0.2f, 746.0f, { { "e3_r", 0.4f } } },
        { 2, 3, 200.0f, 746.0f, { { "e3_r", 10.0f } } },
    };

    for (const auto& c : cases)
    {
        const auto P = content().lowerEditorLayout (c.n);
        const float start = c.k == 0 ? vxui::sound::editorLeft (c.n) + 4.0f : c.k == 1 ? P[0].x : P[2].x;
        const auto from = P[(size_t) c.k];
        const int id = 500 + 10 * c.n + c.k;
        ASSERT_EQ (content().controlAt (from), id);

        host.clear();
        dragFromTo (from, { start + c.toX, c.toY });
        EXPECT_EQ (content().envelopeHandleDrag, -1);

        std::vector<int> written;
        for (const auto& [param, value] : c.expected)
        {
            EXPECT_NEAR (plain (param), value, 1e-3f * juce::jmax (1.0f, value)) << param << " by handle " << id;
            const int index = paramIndex (param);
            written.push_back (index);
            EXPECT_GE (host.countChangesOf (index), 1) << param;
            EXPECT_EQ (std::count (host.gestureBegins.begin(), host.gestureBegins.end(), index), 1) << param;
            EXPECT_EQ (std::count (host.gestureEnds.begin(), host.gestureEnds.end(), index), 1) << param;
        }
        for (const auto& change : host.changes)
            EXPECT_NE (std::find (written.begin(), written.end(), change.index), written.end())
                << "handle " << id << " wrote parameter " << change.index;
        EXPECT_EQ (host.gestureBegins.size(), c.expected.size());
    }

    // At the minimum time the attack handle stays 2 units right of the segment start.
    processor->setParamPlain ("e1_a", 0.001f);
    EXPECT_FLOAT_EQ (content().lowerEditorLayout (0)[0].x, vxui::sound::editorLeft (0) + 6.0f);
}

TEST_F (LowerEditors, SustainEndIsDrawnButNotDraggable)
{
    content().setLowerTab (0);
    const auto P = content().lowerEditorLayout (0);
    const int id = content().controlAt (P[2]);
    EXPECT_TRUE (id < 500 || id > 529) << id;

    // Elsewhere on the tab the handles do not exist.
    content().setLowerTab (2);
    EXPECT_EQ (content().controlAt (P[0]), 650);
}

TEST_F (LowerEditors, HandleDragsRepaintWhatTheyChange)
{
    content().setLowerTab (0);
    settle();
    const auto P = content().lowerEditorLayout (1);
    expectChangesInsideRepaints ([&] { press (P[1]); }, "handle press");
    expectChangesInsideRepaints ([&] { drag (P[1] + juce::Point<float> (20, 30)); }, "handle drag");
    expectChangesInsideRepaints ([&] { drag (P[1] + juce::Point<float> (40, 50)); }, "handle drag further");
    expectChangesInsideRepaints ([&] { release (P[1] + juce::Point<float> (40, 50)); }, "handle release");

    content().setLowerTab (2);
    expectChangesInsideRepaints ([&] { press (onCurve (0, 0.35f, 0.25f)); }, "curve press");
    expectChangesInsideRepaints ([&] { drag (onCurve (0, 0.5f, 0.7f)); }, "curve drag");
    expectChangesInsideRepaints ([&] { release (onCurve (0, 0.5f, 0.7f)); }, "curve release");
}

//======================================================================================================================
TEST_F (LowerEditors, CurvePointsAreAddedDraggedBetweenNeighboursAndRemoved)
{
    content().setLowerTab (2);
    expectCurve (0, { { 0, 1 }, { 0.35f, 0.25f }, { 1, 0 } }, "default curve 1");

    // A press on empty ground adds a point and picks it up at once.
    press (onCurve (0, 0.7f, 0.5f));
    EXPECT_EQ (content().curvePointDrag, 2);
    expectCurve (0, { { 0, 1 }, { 0.35f, 0.25f }, { 0.7f, 0.5f }, { 1, 0 } }, "added");

    // Dragged past its left neighbour it stops just after it; the engine's table follows the drag.
    drag (onCurve (0, 0.1f, 0.8f));
    expectCurve (0, { { 0, 1 }, { 0.35f, 0.25f }, { 0.351f, 0.8f }, { 1, 0 } }, "past the left neighbour");
    const auto table = processor->engine.curveTable.load();
    const float t = 90.0f / 255.0f;
    EXPECT_NEAR (table->at (0, 90), 0.8f - 0.8f * (t - 0.351f) / (1.0f - 0.351f), 1e-4f);

    // Past the right neighbour (and the editor's edge) it stops 0.001 before it.
    drag (onCurve (0, 1.3f, 0.2f));
    expectCurve (0, { { 0, 1 }, { 0.35f, 0.25f }, { 0.999f, 0.2f }, { 1, 0 } }, "past the right neighbour");
    release (onCurve (0, 1.3f, 0.2f));
    EXPECT_EQ (content().curvePointDrag, -1);

    // The first point only moves vertically, the last stays at x 1.
    dragFromTo (onCurve (0, 0, 1), onCurve (0, 0.3f, 0.4f));
    dragFromTo (onCurve (0, 1, 0), onCurve (0, 0.8f, 0.6f));
    expectCurve (0, { { 0, 0.4f }, { 0.35f, 0.25f }, { 0.999f, 0.2f }, { 1, 0.6f } }, "ends moved");

    // The right button removes an inner point, never an end, and adds nothing on empty ground.
    for (auto p : { onCurve (0, 0, 0.4f), onCurve (0, 1, 0.6f), onCurve (0, 0.6f, 0.9f) })
        click (p, EditorFixture::rightButton());
    expectCurve (0, { { 0, 0.4f }, { 0.35f, 0.25f }, { 0.999f, 0.2f }, { 1, 0.6f } }, "right clicks on the ends");
    EXPECT_EQ (content().curvePointDrag, -1);
    click (onCurve (0, 0.35f, 0.25f), EditorFixture::rightButton());
    expectCurve (0, { { 0, 0.4f }, { 0.999f, 0.2f }, { 1, 0.6f } }, "inner point removed");

    // Curves 2 and 3 are edited in their own panels.
    click (onCurve (2, 0.1f, 0.5f));
    EXPECT_EQ (curve (2).size(), 9);
    EXPECT_EQ (curve (1).size(), 5);
}

TEST_F (LowerEditors, PointsBeyondTheDragEncodingAreNotPickedUp)
{
    content().setLowerTab (2);
    juce::Array<vx::CurvePoint> many;
    for (int i = 0; i < 120; ++i)
        many.add ({ (float) i / 119.0f, 0.5f });
    processor->setFunctionCurve (1, many);

    const auto before = curve (1);
    dragFromTo (onCurve (1, before[110].x, 0.5f), onCurve (1, before[110].x, 0.9f));
    EXPECT_EQ (curve (1).size(), 120);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ (curve (1)[i].y, 0.5f) << i;
}

TEST_F (LowerEditors, LimpiarResetsTheCurveAndTheModulatorOutputsZero)
{
    content().setLowerTab (2);
    const auto clear = vxui::sound::curveClearBox (1).rect().getCentre();
    EXPECT_EQ (content().controlAt (clear), 671);
    click (clear);
    expectCurve (1, { { 0, 0 }, { 1, 0 } }, "after LIMPIAR");
    expectCurve (0, { { 0, 1 }, { 0.35f, 0.25f }, { 1, 0 } }, "other curve untouched");

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
        processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->engine.funcValues[1].load(), 0.0f);
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ (processor->engine.curveTable.load()->at (1, j), 0.0f) << j;
}

//======================================================================================================================
TEST_F (LowerEditors, VelocityCurveFollowsItsParameter)
{
    content().setLowerTab (5);
    // At half the velocity the curve sits at 800 - 190 * 0.5^(3^-c): 649.2 for c = 1, 776.25 for c = -1.
    const juce::Rectangle<int> high (961, 645, 8, 8), low (961, 772, 8, 8);

    processor->setParamPlain ("vel_curve", 1.0f);
    auto image = snapshot();
    EXPECT_GT (uitest::countNear (image, high, juce::Colours::white, 40), 3);
    EXPECT_EQ (uitest::countNear (image, low, juce::Colours::white, 40), 0);

    processor->setParamPlain ("vel_curve", -1.0f);
    image = snapshot();
    EXPECT_EQ (uitest::countNear (image, high, juce::Colours::white, 40), 0);
    EXPECT_GT (uitest::countNear (image, low, juce::Colours::white, 40), 3);

    // Near 0 the straight line is drawn: at half the velocity, y 705.
    processor->setParamPlain ("vel_curve", 0.005f);
    image = snapshot();
    EXPECT_GT (uitest::countNear (image, { 961, 701, 8, 8 }, juce::Colours::white, 40), 3);
}

//======================================================================================================================
TEST_F (LowerEditors, AudioRendersOnWhileACurveIsDragged)
{
    content().setLowerTab (2);
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        while (! stop.load())
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++blocks;
        }
    });

    const auto waitForBlocks = [&] (int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (blocks.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return blocks.load() >= count;
    };

    // While the message thread holds the lock that guards the curve points (as a drag does while it writes),
    // the audio thread still renders: it never takes that lock.
    bool renderedUnderLock = false;
    {
        const juce::ScopedLock text (processor->textLock);
        renderedUnderLock = waitForBlocks (blocks.load() + 10);
    }
    EXPECT_TRUE (renderedUnderLock);

    // A drag that goes on, each move rebuilding and swapping the table, until the audio thread has rendered 50
    // more blocks: both sides make progress at once.
    const int atPress = blocks.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int moves = 0;
    press (onCurve (0, 0.6f, 0.5f));
    ASSERT_GE (content().curvePointDrag, 0);
    while (blocks.load() < atPress + 50 && std::chrono::steady_clock::now() < deadline)
    {
        drag (onCurve (0, 0.4f + 0.4f * std::sin ((float) moves * 0.1f), 0.5f + 0.4f * std::cos ((float) moves * 0.13f)));
        ++moves;
    }
    release (onCurve (0, 0.5f, 0.5f));
    EXPECT_GE (blocks.load(), atPress + 50);
    EXPECT_GT (moves, 50);

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}

} // namespace
