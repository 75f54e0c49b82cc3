/*
 * Exercises the sixteen modulation slots and the three function curves of the processor. Routes
 * enter through setModRoute and are read back from the src, dst and amt parameters of the slots.
 * Curves enter through setFunctionCurve, or by writing curvePoints and then calling
 * rebuildCurveTables, and are read from the table the engine publishes behind an atomically loaded
 * shared pointer. Writing curvePoints without the rebuild would leave the sampled table as it was.
 */
#include "support/ProcessorFixture.h"

#include <vector>

namespace
{
// The defaults describe an empty slot, which is why clearMatrix can pass {}.
struct Slot
{
    int source = 0, destination = 0;
    float amount = 0.0f;
};

struct Route
{
    int source, destination;
    float amount;
};

// Ids count from zero, so slotId (0, "src") is "mod0_src".
juce::String slotId (int n, const char* suffix) { return "mod" + juce::String (n) + "_" + suffix; }

struct ModSlots : public ProcessorFixture
{
    void clearMatrix()
    {
        for (int n = 0; n < 16; ++n)
            setSlot (n, {});
    }

    // Writes the three parameters directly and skips the search in setModRoute, which lets tests
    // build half-empty slots and duplicate pairs.
    void setSlot (int n, Slot s)
    {
        processor->setParamPlain (slotId (n, "src"), (float) s.source);
        processor->setParamPlain (slotId (n, "dst"), (float) s.destination);
        processor->setParamPlain (slotId (n, "amt"), s.amount);
    }

    Slot slot (int n) const
    {
        return { (int) processor->getParamValue (slotId (n, "src")), (int) processor->getParamValue (slotId (n, "dst")),
                 processor->getParamValue (slotId (n, "amt")) };
    }
};

// Entry j stands for t = j / 255. The local shared pointer keeps the table alive during the read,
// even if another one is published meanwhile.
float sample (const VelqoraProcessor& p, int curve, int j)
{
    const auto table = std::atomic_load (&p.engine.curveTable);
    return table->at (curve, j);
}
} // namespace

//======================================================================================================================
TEST_F (ModSlots, RoutesAreCreatedChangedAndRemovedByPair)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, Slot>> before;   // slots set up first; all others are empty
        std::vector<Route> calls;
        std::vector<std::pair<int, Slot>> after;    // expected slots; all others must be empty
    };

    std::vector<std::pair<int, Slot>> full;
    // Slot n holds source n + 1 and destination n + 1: sixteen different pairs, none of them (9,
    // 18). Slot 4 holds (5, 5), the pair the last case updates.
    for (int n = 0; n < 16; ++n)
        full.push_back ({ n, { 1 + n % 24, 1 + n, 0.1f } });
    auto fullUpdated = full;
    fullUpdated[4].second.amount = -0.3f;

    // Together the rows fix the search order: a slot already holding the pair wins, otherwise the
    // lowest slot with source or destination 0 is taken, and with neither the call is dropped.
    // Amounts are limited to -1..1, and one as small as 0.00005 empties the slot. A pair with
    // destination 0, such as (5, 0), can be found again for an update although its slot still
    // counts as free.
    const Case cases[] = {
        { "new route into slot 0", {}, { { 9, 18, 0.5f } }, { { 0, { 9, 18, 0.5f } } } },
        { "amount clamped", {}, { { 9, 18, 0.5f }, { 9, 18, -2.0f } }, { { 0, { 9, 18, -1.0f } } } },
        { "tiny amount frees the slot", {}, { { 9, 18, 0.5f }, { 9, 18, 0.00005f } }, {} },
        { "removing a missing route does nothing", {}, { { 9, 18, 0.0f } }, {} },
        { "half-empty slot is free", { { 0, { 3, 0, 0.7f } } }, { { 9, 18, 0.5f } }, { { 0, { 9, 18, 0.5f } } } },
        { "lowest free slot", { { 0, { 1, 2, 0.2f } }, { 2, { 4, 5, 0.3f } } }, { { 9, 18, 0.5f } },
          { { 0, { 1, 2, 0.2f } }, { 1, { 9, 18, 0.5f } }, { 2, { 4, 5, 0.3f } } } },
        { "destination 0 stored and updated", {}, { { 5, 0, 0.4f }, { 5, 0, 0.6f } }, { { 0, { 5, 0, 0.6f } } } },
        { "destination 0 slot taken over", {}, { { 5, 0, 0.4f }, { 9, 18, 0.5f } }, { { 0, { 9, 18, 0.5f } } } },
        { "full matrix: new pair dropped", full, { { 9, 18, 0.5f } }, full },
        { "full matrix: existing pair updated", full, { { 5, 5, -0.3f } }, fullUpdated },
    };

    for (const auto& c : cases)
    {
        clearMatrix();
        for (const auto& [n, s] : c.before)
            setSlot (n, s);

        for (const auto& r : c.calls)
            processor->setModRoute (r.source, r.destination, r.amount);

        // Zero-initialised, so a slot the case does not list must have source, destination and
        // amount all at 0; a freed slot may not keep its old amount.
        std::array<Slot, 16> expected {};
        for (const auto& [n, s] : c.after)
            expected[(size_t) n] = s;

        for (int n = 0; n < 16; ++n)
        {
            const auto actual = slot (n);
            EXPECT_EQ (actual.source, expected[(size_t) n].source) << c.what << ", slot " << n;
            EXPECT_EQ (actual.destination, expected[(size_t) n].destination) << c.what << ", slot " << n;
            EXPECT_NEAR (actual.amount, expected[(size_t) n].amount, 1e-6f) << c.what << ", slot " << n;
        }
    }
}

TEST_F (ModSlots, LowestSlotHoldingThePairAnswers)
{
    // The duplicate is written with setSlot, since setModRoute would have updated slot 2 instead
    // of filling slot 5.
    clearMatrix();
    setSlot (2, { 7, 21, 0.25f });
    setSlot (5, { 7, 21, -0.5f });

    EXPECT_EQ (processor->findModSlot (7, 21), 2);
    EXPECT_FLOAT_EQ (processor->getModAmount (7, 21), 0.25f);
    // A missing pair gives slot -1 and amount 0, so the amount alone cannot tell it from a stored
    // route with amount 0.
    EXPECT_EQ (processor->findModSlot (7, 22), -1);
    EXPECT_EQ (processor->getModAmount (7, 22), 0.0f);

    // An update goes to the lowest slot too; the duplicate keeps its own amount.
    processor->setModRoute (7, 21, 0.9f);
    EXPECT_FLOAT_EQ (slot (2).amount, 0.9f);
    EXPECT_FLOAT_EQ (slot (5).amount, -0.5f);
}

//======================================================================================================================
TEST_F (ModSlots, DefaultCurvesArePublishedAtConstruction)
{
    // Fatal on failure, because sample() dereferences the table without checking it.
    ASSERT_NE (std::atomic_load (&processor->engine.curveTable), nullptr);

    struct Case { int curve, j; float expected; };
    const Case cases[] = {
        { 2, 63, 0.2f },    // t = 0.247: first held step
        { 2, 64, 0.9f },    // t = 0.251: second step
        { 2, 255, 1.0f },
        { 2, 0, 0.2f },
        { 0, 0, 1.0f },     // falling curve
        { 0, 255, 0.0f },
        { 1, 0, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (sample (*processor, c.curve, c.j), c.expected, 1e-6f) << "curve " << c.curve << ", j " << c.j;

    // Curve 1 between its points: (0, 1) to (0.35, 0.25) at t = 51/255 = 0.2.
    EXPECT_NEAR (sample (*processor, 0, 51), 1.0f - 0.75f * (0.2f / 0.35f), 1e-5f);
}

TEST_F (ModSlots, SetFunctionCurveSortsClampsAndRebuilds)
{
    using P = vx::CurvePoint;
    // Points are given out of order and with y outside 0..1: sorting by x puts 0.1 first, and 1.2
    // and -0.5 become 1 and 0.
    processor->setFunctionCurve (1, { P { 0.8f, 1.2f }, P { 0.1f, -0.5f }, P { 0.5f, 0.5f } });

    const auto& stored = processor->curvePoints[1];
    ASSERT_EQ (stored.size(), 3);
    const P expected[] = { { 0.1f, 0.0f }, { 0.5f, 0.5f }, { 0.8f, 1.0f } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (stored[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ (stored[i].y, expected[i].y) << i;
    }

    // Outside the points the nearest end value is held, here 0 up to x = 0.1 and 1 from x = 0.8;
    // between them the curve must have left 0.
    for (int j = 0; j < 256; ++j)
    {
        const float t = (float) j / 255.0f;
        const float v = sample (*processor, 1, j);
        if (t <= 0.1f)
            EXPECT_EQ (v, 0.0f) << j;
        else if (t >= 0.8f)
            EXPECT_EQ (v, 1.0f) << j;
        else
            EXPECT_GT (v, 0.0f) << j;
    }
    // A quarter of the way from (0.1, 0) to (0.5, 0.5), so 0.125.
    EXPECT_NEAR (sample (*processor, 1, 51), 0.5f * (0.2f - 0.1f) / 0.4f, 1e-5f);   // t = 0.2
}

TEST_F (ModSlots, DegenerateCurvesAndBadIndices)
{
    using P = vx::CurvePoint;

    // Fewer than two points: the flat line.
    processor->setFunctionCurve (0, { P { 0.3f, 0.6f } });
    // The single point is replaced by two at height 0, so its 0.6 is lost. A lone point stored
    // directly behaves differently: it samples as a constant.
    ASSERT_EQ (processor->curvePoints[0].size(), 2);
    EXPECT_EQ (processor->curvePoints[0][0].x, 0.0f);
    EXPECT_EQ (processor->curvePoints[0][1].x, 1.0f);
    for (int j : { 0, 100, 255 })
        EXPECT_EQ (sample (*processor, 0, j), 0.0f);

    // Outside 0..2: no change, no new table.
    const auto before = std::atomic_load (&processor->engine.curveTable);
    const auto curve3 = processor->curvePoints[2];
    processor->setFunctionCurve (3, { P { 0.0f, 1.0f }, P { 1.0f, 1.0f } });
    processor->setFunctionCurve (-1, { P { 0.0f, 1.0f }, P { 1.0f, 1.0f } });
    // Compares pointers, not contents, so even a rebuild giving identical values would fail.
    // Holding the old table also prevents its address from being reused.
    EXPECT_EQ (std::atomic_load (&processor->engine.curveTable), before);
    EXPECT_EQ (processor->curvePoints[2].size(), curve3.size());
}

TEST_F (ModSlots, SamplerFollowsStoredPoints)
{
    using P = vx::CurvePoint;
    const float step = 51.0f / 255.0f;   // exactly the t of j = 51

    struct Case { const char* what; juce::Array<P> points; std::vector<std::pair<int, float>> samples; };
    // At a vertical step the sample exactly on it (j = 51) keeps the left value and the next (j =
    // 52, t = 0.204) has the right one. In the last row j = 102 meets the first point at 0.4, and
    // j = 154, t = 0.604, is already past the last.
    const Case cases[] = {
        { "vertical step takes the left value", { P { 0, 0 }, P { step, 0 }, P { step, 1 }, P { 1, 1 } },
          { { 50, 0.0f }, { 51, 0.0f }, { 52, 1.0f }, { 255, 1.0f } } },
        { "step at the first point", { P { step, 0.3f }, P { step, 0.8f } },
          { { 0, 0.3f }, { 51, 0.3f }, { 52, 0.8f }, { 255, 0.8f } } },
        { "no points", {}, { { 0, 0.0f }, { 128, 0.0f }, { 255, 0.0f } } },
        { "one point is a constant", { P { 0.6f, 0.4f } }, { { 0, 0.4f }, { 200, 0.4f }, { 255, 0.4f } } },
        { "before the first and after the last", { P { 0.4f, 0.7f }, P { 0.6f, 0.1f } },
          { { 0, 0.7f }, { 102, 0.7f }, { 154, 0.1f }, { 255, 0.1f } } },
    };

    for (const auto& c : cases)
    {
        // The state reader stores points as it finds them and then rebuilds.
        processor->curvePoints[2] = c.points;
        processor->rebuildCurveTables();

        for (const auto& [j, expected] : c.samples)
            EXPECT_NEAR (sample (*processor, 2, j), expected, 1e-6f) << c.what << ", j " << j;
    }
}

TEST_F (ModSlots, ReaderKeepsItsTableAcrossARebuild)
{
    // Plays the part of a reader in the middle of its work: the shared pointer keeps the old table
    // alive after a new one is published.
    const auto held = std::atomic_load (&processor->engine.curveTable);
    const float before = held->at (0, 0);

    using P = vx::CurvePoint;
    // Curve 0 starts at 1 by default, so a flat 0.25 makes the old and new tables differ at entry
    // 0.
    processor->setFunctionCurve (0, { P { 0.0f, 0.25f }, P { 1.0f, 0.25f } });

    EXPECT_EQ (held->at (0, 0), before);   // immutable once published
    EXPECT_NE (std::atomic_load (&processor->engine.curveTable), held);
    EXPECT_EQ (sample (*processor, 0, 0), 0.25f);
}
