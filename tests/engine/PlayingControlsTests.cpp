// What a player's controls do to the sound: pitch bend times its range, channel pressure, poly pressure and
// expression (CC 11) as modulation sources, the voice pan and the wave layer's start phase.
#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxtest;

namespace
{
constexpr double kRate = 48000.0;

struct PlayingControls : ::testing::Test
{
    vx::Engine engine;
    vx::EngineParams params = makeParams();

    void SetUp() override
    {
        engine.setVoiceSeed (1);
        engine.prepare (kRate);
        engine.wavetable.store (makeSineTable());
    }
};

// Frequency from the rising zero crossings over [from, to), interpolated to a fraction of a sample.
double frequency (const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? crossings * kRate / (last - first) : 0.0;
}

Event pitchWheel (int sample, int value) { return { sample, { 0xe0, (juce::uint8) (value & 0x7f), (juce::uint8) (value >> 7) } }; }
} // namespace

TEST_F (PlayingControls, PitchBendTimesItsRangeReachesThePitch)
{
    // A4 on a sine; the bend arrives before the note. 14-bit values: 8192 is centre, 16383 is 8191/8192 up.
    struct Case { float range; int wheel; double semitones; };
    const Case cases[] = {
        { 2.0f, 16383, 2.0 * 8191.0 / 8192.0 }, { 2.0f, 0, -2.0 }, { 12.0f, 0, -12.0 },
        { 7.0f, 12288, 3.5 }, { 24.0f, 16383, 24.0 * 8191.0 / 8192.0 }, { 12.0f, 8192, 0.0 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        params.pb_range = c.range;
        const auto r = render (engine, params, 24000, { pitchWheel (0, c.wheel), noteOn (1, 69) });
        const double expected = 440.0 * std::pow (2.0, c.semitones / 12.0);
        // 0.1 % (under 2 cents): the crossings over 0.4 s locate the period far more finely than that.
        EXPECT_NEAR (frequency (r.left, 4800, 24000), expected, expected * 0.001)
            << "range " << c.range << ", wheel " << c.wheel;
    }
}

TEST_F (PlayingControls, PressureAndExpressionModulateAsSources)
{
    // Each source routed at full amount to the voice level, whose own base is 0: the level follows the source.
    using namespace vx::dest;
    struct Case { const char* what; int source; std::vector<juce::uint8> (*message) (int value); };
    const Case cases[] = {
        { "channel pressure", vx::SourceValues::pressure, [] (int v) { return std::vector<juce::uint8> { 0xd0, (juce::uint8) v }; } },
        { "poly pressure", vx::SourceValues::pressure, [] (int v) { return std::vector<juce::uint8> { 0xa0, 69, (juce::uint8) v }; } },
        { "expression (CC 11)", vx::SourceValues::expression, [] (int v) { return std::vector<juce::uint8> { 0xb0, 11, (juce::uint8) v }; } },
    };
    for (const auto& c : cases)
    {
        double previous = -1.0;
        for (const int value : { 0, 32, 64, 127 })
        {
            SetUp();
            setDest (params, amp, 0.0f);
            params.modSrc[0] = c.source;
            params.modDst[0] = amp;
            params.modAmt[0] = 1.0f;
            const auto r = render (engine, params, 9600, { noteOn (0, 69), { 10, c.message (value) } });
            const double level = rms (r.left, 4800);
            if (value == 0)
                EXPECT_LT (level, 1.0e-4) << c.what << " at 0 leaves the level at its base";
            else
                EXPECT_GT (level, previous * 1.2 + 1.0e-3) << c.what << " at " << value << " raises the level";
            previous = level;
        }
    }
}

TEST_F (PlayingControls, VoicePanPlacesTheVoice)
{
    // "vpan" moves the voice from hard left (-1) to hard right (+1); the pan destination adds to it, within -1..1.
    struct Case { float vpan, panDest; int side; };   // side: -1 left only, 0 centred, +1 right only, 2 right louder
    const Case cases[] = { { -1.0f, 0.0f, -1 }, { 1.0f, 0.0f, 1 }, { 0.0f, 0.0f, 0 }, { 0.5f, 0.0f, 2 },
                           { 1.0f, -1.0f, 0 }, { 0.8f, 0.8f, 1 } };
    for (const auto& c : cases)
    {
        SetUp();
        params.vpan = c.vpan;
        setDest (params, vx::dest::pan, c.panDest);
        const auto r = render (engine, params, 9600, { noteOn (0, 69) });
        const double l = rms (r.left, 4800), rr = rms (r.right, 4800);
        const auto what = ::testing::Message() << "vpan " << c.vpan << ", pan " << c.panDest;
        ASSERT_GT (l + rr, 0.01) << what;
        if (c.side == -1)
            EXPECT_LT (rr, 1.0e-6) << what;
        else if (c.side == 1)
            EXPECT_LT (l, 1.0e-6) << what;
        else if (c.side == 0)
            EXPECT_NEAR (l, rr, 1.0e-3 * l) << what;
        else
            EXPECT_GT (rr, 1.5 * l) << what;
    }
}

TEST_F (PlayingControls, WavePhaseSetsTheStartPhaseOfTheNote)
{
    // The same note at start phases 0 and φ: the steady sines differ in phase by 2πφ (measured by projection
    // onto 440 Hz referred to the note's first sample).
    const auto phaseOf = [] (const std::vector<float>& x)
    {
        double s = 0.0, co = 0.0;
        for (size_t i = 4800; i < x.size(); ++i)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / kRate;
            s += x[i] * std::sin (w);
            co += x[i] * std::cos (w);
        }
        return std::atan2 (co, s);
    };
    params.w_phase = 0.0f;
    const double reference = phaseOf (render (engine, params, 14400, { noteOn (0, 69) }).left);
    for (const float phase : { 0.25f, 0.5f, 0.8f })
    {
        SetUp();
        params.w_phase = phase;
        const double measured = phaseOf (render (engine, params, 14400, { noteOn (0, 69) }).left);
        double difference = std::remainder (measured - reference - 2.0 * juce::MathConstants<double>::pi * phase,
                                            2.0 * juce::MathConstants<double>::pi);
        EXPECT_NEAR (difference, 0.0, 0.02) << "phase " << phase;
    }
}
