/*
 * Pins down the step sequencer's data and arithmetic: scale tables, turning a scale degree into
 * semitones, building a pattern from separate per-field arrays, the built-in patterns and random
 * mutation. Most tests are tables of cases in which a row's position is the index under test, so
 * reordering scales, modes or factory patterns breaks them. The factory patterns are shared
 * constants, so the tests copy one before changing it. Mutation draws from a generator passed in
 * by the caller, so a fixed seed repeats a run exactly, and one test compares its result with
 * recorded text.
 */
#include "engine/SeqPattern.h"
#include "engine/SeqTables.h"
#include "processor/VelqoraProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Looks a scale up by name so that the degree cases don't depend on table order. The match is
// exact, accents and capitals included, and indexOf gives -1 for a name that is not in the list.
int scaleIndexOf (const char* utf8Name)
{
    // The accented names are UTF-8 bytes, which juce::String must be told; its plain char pointer
    // constructor expects ASCII.
    return vx::scaleNames().indexOf (juce::String::fromUTF8 (utf8Name));
}
} // namespace

//======================================================================================================================
TEST (Scales, NamesAndIntervalsOfAllNine)
{
    struct Case { const char* name; std::vector<int> intervals; };
    // Row i describes scale index i. Intervals are semitones above the root, begin at 0 and stay
    // below 12; the octave is left to the degree arithmetic.
    const Case cases[] = {
        { "MAYOR", { 0, 2, 4, 5, 7, 9, 11 } },
        { "MENOR", { 0, 2, 3, 5, 7, 8, 10 } },
        { "MENOR ARMÓNICA", { 0, 2, 3, 5, 7, 8, 11 } },
        { "DÓRICA", { 0, 2, 3, 5, 7, 9, 10 } },
        { "FRIGIA", { 0, 1, 3, 5, 7, 8, 10 } },
        { "PENTATÓNICA MENOR", { 0, 3, 5, 7, 10 } },
        { "PENTATÓNICA MAYOR", { 0, 2, 4, 7, 9 } },
        { "BLUES", { 0, 3, 5, 6, 7, 10 } },
        { "CROMÁTICA", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    };

    ASSERT_EQ (vx::scaleNames().size(), vx::numScales);
    for (int i = 0; i < vx::numScales; ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (vx::scaleNames()[i], juce::String::fromUTF8 (c.name));
        EXPECT_EQ (vx::scaleName (i), juce::String::fromUTF8 (c.name));
        const auto intervals = vx::scaleIntervals (i);
        // Copying into a vector compares length as well as content, which matters because scales
        // hold 5, 6, 7 or 12 notes.
        EXPECT_EQ (std::vector<int> (intervals.begin(), intervals.end()), c.intervals) << c.name;
    }
}

TEST (Scales, OutOfRangeIndicesClampToTheNearestScale)
{
    // Comparing data() pointers proves that a clamped index yields the very same table, not merely
    // equal numbers: -3 gives table 0 and 20 gives table 8, the last of nine.
    EXPECT_EQ (vx::scaleIntervals (-3).data(), vx::scaleIntervals (0).data());
    EXPECT_EQ (vx::scaleIntervals (20).data(), vx::scaleIntervals (8).data());
    EXPECT_EQ (vx::scaleName (-1), "MAYOR");
    EXPECT_EQ (vx::scaleName (9), juce::String::fromUTF8 ("CROMÁTICA"));
}

TEST (Scales, ArpeggioModeNames)
{
    const char* names[] = { "ARRIBA", "ABAJO", "ARRIBA-ABAJO", "AL AZAR", "COMO TOCAS" };
    ASSERT_EQ (vx::arpModeNames().size(), vx::numArpModes);
    for (int i = 0; i < vx::numArpModes; ++i)
        EXPECT_EQ (vx::arpModeName (i), names[i]);
    // Modes clamp the same way as scales: -4 becomes 0, and 5 becomes 4, the last of the five.
    EXPECT_EQ (vx::arpModeName (-4), "ARRIBA");
    EXPECT_EQ (vx::arpModeName (5), "COMO TOCAS");
}

TEST (Scales, DegreeToNoteExamples)
{
    struct Case { int degree, root; const char* scale; int note; };
    // The octave is the degree divided by the scale length, rounded down, and the remainder picks
    // the interval. For -8 in the seven-note MAYOR that is octave -2 and remainder 6, so 11 - 24 =
    // -13. Rounding toward zero would give octave -1 and a negative remainder, which is why
    // degrees below zero have several rows.
    const Case cases[] = {
        { 7, 0, "MAYOR", 12 },
        { -1, 0, "MAYOR", -1 },                // interval 11, one octave down
        { -7, 0, "MAYOR", -12 },
        { -8, 0, "MAYOR", -13 },
        { 14, 0, "PENTATÓNICA MAYOR", 33 },    // 9 + 24
        { 2, 0, "MENOR", 3 },
        { 3, 5, "BLUES", 11 },
        { -1, 7, "PENTATÓNICA MENOR", 5 },     // 10 - 12 + 7
        { -13, 2, "CROMÁTICA", -11 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vx::degreeToNote (c.degree, c.root, scaleIndexOf (c.scale)), c.note)
            << c.degree << " in " << c.scale << " on " << c.root;
}

TEST (Scales, DegreeToNoteWrapsEveryScaleByOctavesAboveAndBelowTheRoot)
{
    for (int scale = 0; scale < vx::numScales; ++scale)
    {
        const auto intervals = vx::scaleIntervals (scale);
        const int n = (int) intervals.size();

        for (int root = 0; root < 12; ++root)
        {
            // The first octave anchors the results to the table; the octave rule below then
            // carries them to the other degrees.
            for (int d = 0; d < n; ++d)
                EXPECT_EQ (vx::degreeToNote (d, root, scale), root + intervals[(size_t) d]);

            // Starting three octaves below the root takes the loop across zero and through exact
            // negative multiples of n, where rounding mistakes would show.
            for (int d = -3 * n; d <= 3 * n; ++d)
            {
                EXPECT_EQ (vx::degreeToNote (d + n, root, scale), vx::degreeToNote (d, root, scale) + 12)
                    << "scale " << scale << " degree " << d;
                // Strictly rising also across the octave seam: in MAYOR on root 0, degree 6 is 11
                // and degree 7 is 12.
                EXPECT_LT (vx::degreeToNote (d, root, scale), vx::degreeToNote (d + 1, root, scale));
            }
        }
    }
}

//======================================================================================================================
TEST (SeqPattern, DefaultStepAndPattern)
{
    const vx::SeqStep step;
    EXPECT_TRUE (step.on);
    EXPECT_EQ (step.degree, 0);
    EXPECT_FLOAT_EQ (step.velocity, 0.8f);
    EXPECT_FLOAT_EQ (step.gate, 0.5f);
    EXPECT_FALSE (step.slide);
    EXPECT_FLOAT_EQ (step.probability, 1.0f);
    EXPECT_EQ (step.octave, 0);

    const vx::SeqPattern pattern;
    ASSERT_EQ (pattern.steps.size(), 16u);
    for (const auto& s : pattern.steps)
        EXPECT_EQ (s, step);
}

TEST (SeqPattern, MakePatternReadsRestAsTheInverseOfOn)
{
    vx::PatternInts degree {}, rest {}, slide {}, octave {};
    vx::PatternFloats velocity {}, gate {}, probability {};
    for (int i = 0; i < 16; ++i)
    {
        degree[(size_t) i] = i % 15;
        // Cycles through 1, 0 and 2, so the test fails if only the value 1 is taken as a rest: any
        // nonzero value silences the step. Slide uses 5 for the same reason.
        rest[(size_t) i] = i % 3 == 0 ? 1 : (i % 3 == 1 ? 0 : 2);
        slide[(size_t) i] = i % 4 == 0 ? 5 : 0;
        octave[(size_t) i] = i % 3 - 1;
        // Velocity rises while gate falls, so swapping these two arguments of the same type would
        // be noticed.
        velocity[(size_t) i] = 0.05f * (float) i;
        gate[(size_t) i] = 1.0f - 0.05f * (float) i;
        probability[(size_t) i] = 0.5f;
    }

    vx::SeqPattern pattern;
    // rest[4] is 0, so makePattern has to switch this step back on. It must overwrite what the
    // pattern held before, not just clear steps that rest.
    pattern.steps[4].on = false;
    vx::makePattern (pattern, degree, rest, velocity, gate, slide, probability, octave);

    for (size_t i = 0; i < 16; ++i)
    {
        const auto& s = pattern.steps[i];
        EXPECT_EQ (s.on, rest[i] == 0) << i;
        EXPECT_EQ (s.degree, degree[i]);
        EXPECT_EQ (s.slide, slide[i] != 0);
        EXPECT_EQ (s.octave, octave[i]);
        EXPECT_FLOAT_EQ (s.velocity, velocity[i]);
        EXPECT_FLOAT_EQ (s.gate, gate[i]);
        EXPECT_FLOAT_EQ (s.probability, probability[i]);
    }
}

//======================================================================================================================
TEST (FactoryPatterns, NamesAndPlayingSteps)
{
    struct Case { const char* name; const char* onRow; };
    // One character per step, '1' for a step that plays and '0' for a silent one.
    const Case cases[] = {
        { "Trap Bounce 03", "1111111011111011" },
        { "Dembow Pluck", "1001001010010010" },
        { "Arpegio Cristal", "1111111111111111" },
        { "Bajo Acid", "1110111111101111" },
        { "Pulso Pad", "1111111111111111" },
        { "Afro Groove", "1011101110101011" },
        { "Drill Slide", "1011011010110101" },
        { "Synthwave 80s", "1111111111111111" },
    };

    const auto& patterns = vx::factoryPatterns();
    ASSERT_EQ ((int) patterns.size(), vx::numFactoryPatterns);
    EXPECT_EQ (&patterns, &vx::factoryPatterns());   // built once

    for (int p = 0; p < vx::numFactoryPatterns; ++p)
    {
        EXPECT_EQ (patterns[(size_t) p].name, cases[p].name);
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ (patterns[(size_t) p].pattern.steps[(size_t) s].on, cases[p].onRow[s] == '1')
                << cases[p].name << " step " << s;
    }
}

TEST (FactoryPatterns, SelectedStepsCarryTheirValues)
{
    struct Case { int pattern, step, degree; float velocity, gate; bool slide; float probability; int octave; };
    // Silent steps keep their values too: step 13 of pattern 0 is off in the row above, yet has
    // velocity 0.45 and probability 0.3.
    const Case cases[] = {
        { 0, 0, 0, 0.95f, 0.5f, false, 1.0f, 0 },
        { 0, 3, 0, 0.45f, 0.25f, false, 0.75f, 1 },
        { 0, 4, 4, 0.9f, 1.0f, true, 1.0f, 0 },
        { 0, 11, 2, 0.5f, 0.5f, false, 0.5f, -1 },
        { 0, 13, 0, 0.45f, 0.25f, false, 0.3f, 0 },
        { 1, 14, 3, 0.9f, 0.4f, false, 1.0f, 0 },
        { 2, 10, 9, 0.9f, 0.6f, false, 1.0f, 0 },
        { 3, 7, 6, 0.8f, 0.9f, true, 1.0f, 0 },
        { 3, 15, 0, 0.9f, 0.5f, false, 1.0f, -1 },
        { 4, 12, 3, 0.9f, 0.8f, false, 1.0f, 0 },
        { 5, 14, 4, 0.7f, 0.5f, false, 0.6f, 0 },
        { 6, 0, 0, 1.0f, 0.5f, false, 1.0f, -1 },
        { 6, 13, 4, 0.9f, 1.0f, true, 1.0f, 0 },
        { 7, 15, 11, 0.9f, 0.5f, false, 1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        const auto& s = vx::factoryPatterns()[(size_t) c.pattern].pattern.steps[(size_t) c.step];
        SCOPED_TRACE (testing::Message() << "pattern " << c.pattern << " step " << c.step);
        EXPECT_EQ (s.degree, c.degree);
        EXPECT_FLOAT_EQ (s.velocity, c.velocity);
        EXPECT_FLOAT_EQ (s.gate, c.gate);
        EXPECT_EQ (s.slide, c.slide);
        EXPECT_FLOAT_EQ (s.probability, c.probability);
        EXPECT_EQ (s.octave, c.octave);
    }
}

TEST (FactoryPatterns, EveryValueIsInRange)
{
    for (const auto& fp : vx::factoryPatterns())
        for (const auto& s : fp.pattern.steps)
        {
            // Silent steps are checked as well. Velocity and gate must be above zero, while
            // probability may be exactly 0.
            EXPECT_GE (s.degree, 0);
            EXPECT_LE (s.degree, 14);
            EXPECT_GE (s.octave, -1);
            EXPECT_LE (s.octave, 1);
            EXPECT_GT (s.velocity, 0.0f);
            EXPECT_LE (s.velocity, 1.0f);
            EXPECT_GT (s.gate, 0.0f);
            EXPECT_LE (s.gate, 1.0f);
            EXPECT_GE (s.probability, 0.0f);
            EXPECT_LE (s.probability, 1.0f);
        }
}

TEST (FactoryPatterns, ANewProcessorStartsOnTheFirstPattern)
{
    VelqoraProcessor processor;
    EXPECT_EQ (processor.getSeqPattern(), vx::factoryPatterns()[0].pattern);
    EXPECT_EQ (processor.seqName, "Trap Bounce 03");
    // After construction audioPattern still equals a default pattern, although getSeqPattern
    // already returns the first factory pattern.
    EXPECT_EQ (processor.audioPattern, vx::SeqPattern {});
}

//======================================================================================================================
// One mutation at a time from a pattern of extremes: each changes at most one field of one step, by the law of its
// kind, within range, and the four kinds come in their shares; the draw order is pinned by a recorded result.
TEST (MutatePattern, EachMutationChangesOneFieldByItsLawAndStaysInRange)
{
    // Extremes that each kind must clamp: top degree, low velocity, both octave signs, silent steps.
    vx::SeqPattern pattern;
    for (int i = 0; i < 16; ++i)
    {
        auto& s = pattern.steps[(size_t) i];
        s.degree = i % 2 == 0 ? 14 : 0;
        s.velocity = i % 3 == 0 ? 0.25f : 0.98f;
        s.octave = i % 3 - 1;
        s.on = i % 4 != 0;
        s.gate = 0.1f * (float) i;
        s.slide = i % 5 == 0;
        s.probability = 0.06f * (float) i;
    }
    const auto original = pattern;

    juce::Random random (4242);
    // The first four are kinds of mutation, unchanged is an outcome, and kinds is just the array
    // size.
    enum Kind { degree, toggle, velocity, octave, unchanged, kinds };
    int counts[kinds] {};
    bool degreeAtTop = false, velocityAtFloor = false;
    constexpr int kMutations = 4000;

    for (int m = 0; m < kMutations; ++m)
    {
        // The pattern is not reset between rounds, so changes pile up and steps wander to their
        // limits; only this snapshot isolates a single mutation.
        const auto before = pattern;
        vx::mutatePattern (pattern, random, 1, 16);

        int changedSteps = 0;
        for (size_t i = 0; i < 16; ++i)
        {
            const auto& a = before.steps[i];
            const auto& b = pattern.steps[i];
            if (a == b)
                continue;
            ++changedSteps;
            // Each comparison adds 0 or 1. A step that differs only in gate, slide or probability
            // gives 0 and fails here too.
            const int fields = (a.degree != b.degree) + (a.on != b.on) + (a.velocity != b.velocity) + (a.octave != b.octave);
            ASSERT_EQ (fields, 1) << "mutation " << m << " changed " << fields << " fields of step " << i;
            if (a.degree != b.degree)
            {
                ++counts[degree];
                // A step at 14 that draws an upward move stays put and is counted as unchanged,
                // while 13 to 14 is still a change.
                ASSERT_TRUE (b.degree >= 0 && b.degree <= 14 && std::abs (b.degree - a.degree) <= 2) << m;
                degreeAtTop |= b.degree == 14 && a.degree == 13;
            }
            else if (a.on != b.on)
                ++counts[toggle];
            else if (a.velocity != b.velocity)
            {
                ++counts[velocity];
                // The small allowance covers float rounding in the subtraction. The floor is
                // compared exactly below because a clamp returns the limit itself: 0.25 less
                // anything over 0.05 ends at 0.2.
                ASSERT_TRUE (b.velocity >= 0.2f && b.velocity <= 1.0f && std::abs (b.velocity - a.velocity) <= 0.2f + 1e-6f) << m;
                velocityAtFloor |= b.velocity == 0.2f;
            }
            else
            {
                ++counts[octave];
                // Octave moves go from 0 to either side, or from either side back to 0, never
                // straight from -1 to 1. Such a move always changes the step.
                ASSERT_TRUE (a.octave == 0 ? (b.octave == 1 || b.octave == -1) : b.octave == 0) << m;
            }
            ASSERT_EQ (b.gate, a.gate);
            ASSERT_EQ (b.slide, a.slide);
            ASSERT_EQ (b.probability, a.probability);
        }
        ASSERT_LE (changedSteps, 1) << "mutation " << m;
        if (changedSteps == 0)
            ++counts[unchanged];   // a degree or velocity step clamped at its end
    }

    // Shares of 55 / 15 / 15 / 15 %, with a clamped move counted as no change: within 3 points over 4000 draws
    // (about four standard deviations).
    const auto share = [&] (int k) { return (double) counts[k] / kMutations; };
    // Velocity moves clamped at 0.2 or 1.0 also land in unchanged, which raises this sum and
    // lowers the velocity share; the wider band leaves room for them.
    EXPECT_NEAR (share (degree) + share (unchanged), 0.55, 0.05);
    EXPECT_NEAR (share (toggle), 0.15, 0.03);
    EXPECT_NEAR (share (velocity), 0.15, 0.03);
    EXPECT_NEAR (share (octave), 0.15, 0.03);
    // Without these two flags the range checks could pass in a run that never came near a limit.
    EXPECT_TRUE (degreeAtTop);
    EXPECT_TRUE (velocityAtFloor);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (pattern.steps[i].gate, original.steps[i].gate);

    // The first 40 mutations of this seed, recorded (degree, on, velocity, octave per step): a change in the order
    // or the use of the draws changes it.
    vx::SeqPattern recorded = original;
    // The generator and pattern used above have moved on, so the recording needs a fresh generator
    // and the original steps. In the ninth entry, step 8 began silent at velocity 0.98 and ends as
    // on at 0.909, so at least two of the 40 mutations hit it.
    juce::Random again (4242);
    vx::mutatePattern (recorded, again, 40, 16);
    juce::String text;
    for (const auto& s : recorded.steps)
        text << s.degree << "," << (s.on ? 1 : 0) << "," << juce::String (s.velocity, 3) << "," << s.octave << ";";
    EXPECT_EQ (text, juce::String (
        "13,0,0.250,-1;"
        "0,1,0.980,0;"
        "14,1,0.980,1;"
        "2,0,0.250,0;"
        "12,0,1.000,0;"
        "0,1,0.980,1;"
        "12,1,0.384,0;"
        "2,1,0.980,0;"
        "14,1,0.909,1;"
        "0,0,0.250,-1;"
        "12,1,0.980,0;"
        "0,1,0.980,1;"
        "12,1,0.250,-1;"
        "0,0,0.980,0;"
        "13,1,0.980,0;"
        "2,1,0.250,-1;"));
}

TEST (MutatePattern, OnlyActiveStepsChange)
{
    struct Case { int activeSteps; int reachable; };
    // The active count is clamped to 1..16: 0 and -5 still leave the first step open to change,
    // and 40 acts as 16.
    const Case cases[] = { { 1, 1 }, { 0, 1 }, { -5, 1 }, { 2, 2 }, { 5, 5 }, { 16, 16 }, { 40, 16 } };

    for (const auto& c : cases)
    {
        juce::Random random (c.activeSteps + 100);
        const vx::SeqPattern start;
        bool changed[16] {};

        for (int round = 0; round < 400; ++round)
        {
            // Each round starts from the default pattern, because a later mutation could undo an
            // earlier one, such as a second toggle. The generator runs on, so rounds differ; 400
            // rounds of 3 give 1200 mutations, about 75 per step if 16 are picked evenly.
            vx::SeqPattern pattern = start;
            vx::mutatePattern (pattern, random, 3, c.activeSteps);
            for (size_t i = 0; i < 16; ++i)
                changed[i] |= ! (pattern.steps[i] == start.steps[i]);
        }

        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (changed[i], i < c.reachable) << "active " << c.activeSteps << " step " << i;
    }
}

TEST (MutatePattern, SameSeedSameResult)
{
    vx::SeqPattern a = vx::factoryPatterns()[3].pattern, b = a;
    juce::Random ra (99), rb (99);
    vx::mutatePattern (a, ra, 50, 16);
    vx::mutatePattern (b, rb, 50, 16);
    EXPECT_EQ (a, b);
    // Guards against a mutation that does nothing, which would also leave a and b equal.
    EXPECT_FALSE (a == vx::factoryPatterns()[3].pattern);
}
