// The SONIDO lower editors: ADSR handle drags, function-curve editing, the curve reset, the velocity curve, the
// pictures of the random modulators and LFO shapes against what the modulators play, the LFO dots, and the audio
// thread rendering on while a curve is dragged.
#include "UiTestKit.h"

#include "engine/Modulators.h"
#include "ui/Drawing.h"
#include "ui/SoundGeometry.h"

#include <cmath>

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

namespace
{
// The height of the white curve in column x of a picture: the middle of its near-white pixels between y0 and y1,
// or NaN where the column has none.
float curveHeightAt (const juce::Image& image, int x, int y0, int y1)
{
    float sum = 0.0f;
    int n = 0;
    for (int y = y0; y < y1; ++y)
    {
        const auto c = image.getPixelAt (x, y);
        if (juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 170)
        {
            sum += (float) y + 0.5f;
            ++n;
        }
    }
    return n > 0 ? sum / (float) n : std::numeric_limits<float>::quiet_NaN();
}

// What is left of a jump of the random modulator t seconds after it: its own rendered output at 48 kHz in 32-sample
// sub-blocks, measured on the first jump of a fresh modulator at 120 BPM (a cycle of half a beat, 0.25 s).
std::vector<float> renderedJumpRemainders (float smooth, int subBlocks)
{
    vx::LfoState state;
    float smoothed = 0.0f;
    const double rate = 48000.0, beatsPerSample = 2.0 / rate;
    std::vector<float> out;
    float target = 0.0f, start = 0.0f;
    bool jumped = false;
    while ((int) out.size() < subBlocks)
    {
        const float before = smoothed;
        const float value = vx::runRandomModulator (state, smoothed, 0, smooth, beatsPerSample, rate, 32);
        if (! jumped && state.value != 0.0f)
        {
            jumped = true;
            target = state.value;
            start = before;
        }
        if (jumped)
            out.push_back ((value - target) / (start - target));
    }
    return out;
}
} // namespace

// The AZAR picture draws the curve the random modulator follows: at SUAVE 0 a staircase, above it the approach of
// its own smoothing, set against the cycle's length at the tempo. The levels are read off the staircase; the curve
// at 0.5 and 1 must then follow the modulator's rendered remainders from one level to the next.
TEST_F (LowerEditors, RandomPictureFollowsTheModulatorsRenderedOutput)
{
    content().setLowerTab (3);
    const float J = vxui::sound::editorLeft (0);
    constexpr int kLevels = 11;                        // one level per cycle across the well's 356 units
    constexpr float kCycle = 356.0f / (float) kLevels;
    const double cycleSeconds = 0.25;                  // "LIBRE" runs at half a beat: 120 BPM by default
    processor->setParamPlain ("rnd1_sync", 0.0f);

    const auto paint = [&] (float smooth)
    {
        processor->setParamPlain ("rnd1_smooth", smooth);
        for (const auto& r : tick())   // the frame's repaint of the live area draws the curve as a full paint does
            expectPartialPaintMatchesFull (r);
        return snapshot();
    };

    // The staircase: flat inside every cycle.
    const auto stairs = paint (0.0f);
    std::array<float, kLevels> level {};
    for (int i = 0; i < kLevels; ++i)
    {
        const float x0 = J + 4.0f + kCycle * (float) i;
        level[(size_t) i] = curveHeightAt (stairs, (int) (x0 + 0.5f * kCycle), 600, 750);
        for (float x = x0 + 4.0f; x < x0 + kCycle - 4.0f && x < J + 340.0f; x += 1.0f)
            EXPECT_NEAR (curveHeightAt (stairs, (int) x, 600, 750), level[(size_t) i], 1.5f) << "SUAVE 0, cycle " << i << ", x " << x;
    }

    for (float smooth : { 0.5f, 1.0f })
    {
        SCOPED_TRACE (smooth);
        const auto image = paint (smooth);
        const int perCycle = (int) std::lround (cycleSeconds * 48000.0 / 32.0);
        const auto remainders = renderedJumpRemainders (smooth, perCycle + 1);
        // The remainder t seconds after a jump, between the rendered sub-blocks.
        const auto remainderAt = [&] (double t)
        {
            const double at = juce::jlimit (0.0, (double) perCycle, t * 48000.0 / 32.0);
            const int k = juce::jmin ((int) at, perCycle - 1);
            return juce::jmap ((float) (at - k), remainders[(size_t) k], remainders[(size_t) k + 1]);
        };
        float start = level[0];
        for (int i = 1; i < kLevels; ++i)
        {
            const float x0 = J + 4.0f + kCycle * (float) i;
            const auto expected = [&] (float x) { return level[(size_t) i] + (start - level[(size_t) i]) * remainderAt ((x - x0) / kCycle * cycleSeconds); };
            for (int column = (int) x0 + 2; column < (int) (x0 + kCycle) && column < (int) J + 340; column += 3)
                EXPECT_NEAR (curveHeightAt (image, column, 600, 750), expected ((float) column + 0.5f), 2.0f)
                    << "cycle " << i << ", column " << column;
            start = expected (x0 + kCycle);
        }
    }
}

// AZAR holds random levels and jumps, AZAR SUAVE glides between them; neighbouring levels differ as the LFO's own
// draws do, and both pictures differ in the LFO editor, the SONIDO source list and the TOCAR strip.
TEST_F (LowerEditors, RandomLfoShapesAreDrawnAsStepsAndAsASmoothLine)
{
    constexpr int kSteps = 4;
    float meanJump = 0.0f;
    for (int k = 1; k < 8; ++k)
    {
        const float before = vxui::lfoPictureValue (4, ((float) k - 0.5f) / kSteps, kSteps);
        const float after = vxui::lfoPictureValue (4, ((float) k + 0.5f) / kSteps, kSteps);
        EXPECT_EQ (vxui::lfoPictureValue (4, ((float) k + 0.1f) / kSteps, kSteps), after) << "AZAR holds its level";
        meanJump += std::abs (after - before) / 7.0f;
        // AZAR SUAVE starts each step at the level before and ends it at the level of the step.
        EXPECT_NEAR (vxui::lfoPictureValue (5, (float) k / kSteps + 1e-4f, kSteps), before, 1e-3f);
        EXPECT_NEAR (vxui::lfoPictureValue (5, (float) (k + 1) / kSteps - 1e-4f, kSteps), after, 1e-3f);
    }
    // Uniform draws in -1..1 differ by 2/3 on average; the picture's eight levels by at least a third.
    EXPECT_GT (meanJump, 0.33f);

    struct View { int tab; int lowerTab; juce::Rectangle<int> area; const char* what; };
    const View views[] = {
        { 1, 1, { 26, 600, 364, 150 }, "LFO editor" },
        { 1, 0, vxui::sound::kSourceListLiveArea.rect().toNearestInt(), "SONIDO source list" },
        { 0, 1, { 16, 786, 1370, 54 }, "TOCAR strip" },
    };
    for (const auto& v : views)
    {
        content().setTab (v.tab);
        content().setLowerTab (v.lowerTab);
        processor->setParamPlain ("l1_shape", 4.0f);
        const auto steps = snapshot (v.area);
        processor->setParamPlain ("l1_shape", 5.0f);
        const auto smooth = snapshot (v.area);
        EXPECT_GT ((int) uitest::changedPixels (steps, smooth).size(), 40) << v.what << ": AZAR and AZAR SUAVE look alike";
    }
}

// LFO 1's live dot sits left of its panel (x 12 to 22): it is drawn whole, and a frame that moves it repaints all it
// changes.
TEST_F (LowerEditors, LfoDotsAreDrawnWholeAndRepaintedByTheFrameTick)
{
    content().setLowerTab (1);
    auto& engine = processor->engine;
    engine.lfoValues[0].store (0.0f);
    settle();
    const auto dot = vxui::themePalette (processor->theme).colour (6);
    const auto image = snapshot();
    EXPECT_GT (uitest::countNear (image, { 12, 665, 4, 10 }, dot, 40), 6) << "the dot's left part is drawn";
    EXPECT_GT (uitest::countNear (image, { 16, 665, 6, 10 }, dot, 40), 10);

    expectChangesInsideRepaints ([&] { engine.lfoValues[0].store (0.8f); tick(); }, "LFO 1's dot moves");
    for (const auto& r : repaints)
        expectPartialPaintMatchesFull (r);
}

// The combiner's readout of a value that rounds to zero shows no minus sign.
TEST_F (LowerEditors, CombinerReadoutShowsNoNegativeZero)
{
    content().setLowerTab (4);
    processor->engine.combValues[0].store (-0.001f);
    juce::StringArray texts;
    vxui::drawnTextObserver = [&] (const juce::String& text, juce::Rectangle<float>, juce::Rectangle<float>, juce::Colour, bool)
    { texts.add (text); };
    snapshot();
    vxui::drawnTextObserver = nullptr;
    EXPECT_TRUE (texts.contains ("0.00"));
    EXPECT_FALSE (texts.contains ("-0.00"));
}
