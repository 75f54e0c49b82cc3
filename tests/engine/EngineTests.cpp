// The engine frame: sub-block timing of MIDI, note allocation and stealing, mono and legato, MIDI handling,
// the global modulators, the soft clip and the values published for the editor.
#include "EngineTestKit.h"
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace vxtest;

namespace
{
struct EngineFixture : ::testing::Test
{
    vx::Engine engine;
    vx::EngineParams params = makeParams();

    void SetUp() override
    {
        engine.setVoiceSeed (1);
        engine.prepare (48000.0);
        engine.wavetable.store (makeSineTable());
    }

    int voiceWithKey (int key) const
    {
        for (int i = 0; i < vx::Engine::kVoices; ++i)
            if (engine.getVoice (i).active && engine.getVoice (i).note == key)
                return i;
        return -1;
    }
};

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}
} // namespace

TEST_F (EngineFixture, NoteSoundsFromTheStartOfItsSubBlock)
{
    // Sub-blocks of a 100-sample block are 0-31, 32-63, 64-95 and 96-99; an event at 40 is applied before 32.
    struct Case
    {
        int eventSample, firstSound;
    };
    for (const auto c : { Case { 40, 32 }, Case { 0, 0 }, Case { 31, 0 }, Case { 32, 32 }, Case { 97, 96 } })
    {
        engine.prepare (48000.0);
        const auto r = render (engine, params, 100, { noteOn (c.eventSample, 69) }, 100);
        EXPECT_EQ (firstNonZero (r.left), c.firstSound) << "event at " << c.eventSample;
    }
}

TEST_F (EngineFixture, EventsAtOrAfterTheBlockEndAreNotDispatched)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 64);
    engine.renderBlock (buffer, midi, params, 120.0, 0.0, false);
    EXPECT_FALSE (engine.keyDown[60].load());
    EXPECT_EQ (engine.activeVoices.load(), 0);
}

TEST (Envelope, AttackAndReleaseTimes)
{
    struct Case
    {
        float attack, release;
        double rate;
    };
    for (const auto c : { Case { 0.01f, 0.4f, 48000.0 }, Case { 0.25f, 0.05f, 44100.0 }, Case { 1.0e-5f, 1.0f, 96000.0 } })
    {
        vx::Envelope e;
        e.sampleRate = c.rate;
        e.setParameters (c.attack, 0.3f, 1.0f, c.release, 0.0f);
        e.start();
        const double attackSamples = std::max ((double) c.attack, 5.0e-4) * c.rate;
        int n = 0;
        while (e.stage == vx::Envelope::attackStage && n < 1000000)
        {
            e.advance();
            ++n;
        }
        // Float accumulation of the step may need one sample more or less than the exact count.
        EXPECT_NEAR (n, attackSamples, 1.0) << c.attack;
        EXPECT_EQ (e.level, 1.0f);

        e.noteOff();
        n = 0;
        while (e.stage != vx::Envelope::off && n < 10000000)
        {
            e.advance();
            ++n;
        }
        // From 1 down to 1e-5 at exp(-4.6) per release time: ln(1e5) / 4.6 = 2.503 release times.
        EXPECT_NEAR (n / (c.release * c.rate), 2.503, 0.002) << c.release;
        EXPECT_EQ (e.level, 0.0f);
    }
}

TEST (Envelope, DecayReachesSustainAndCurvesBendTheAttack)
{
    vx::Envelope e;
    e.setParameters (0.01f, 0.1f, 0.5f, 0.1f, 0.0f);
    e.start();
    for (int i = 0; i < 48000; ++i)
        e.advance();
    EXPECT_EQ (e.stage, vx::Envelope::sustainStage);
    EXPECT_EQ (e.level, 0.5f);

    // Half way through the attack: linear 0.5, curve 1 gives 0.5^4, curve -1 gives 1 - 0.5^4.
    for (const auto& [curve, expected] : { std::pair { 0.0f, 0.5f }, { 1.0f, 0.0625f }, { -1.0f, 0.9375f } })
    {
        vx::Envelope a;
        a.setParameters (0.01f, 0.1f, 0.5f, 0.1f, curve);
        a.start();
        for (int i = 0; i < 240; ++i)
            a.advance();
        EXPECT_NEAR (a.level, expected, 2.0e-3) << curve;
    }
}

TEST (Envelope, BlockRunEqualsPerSampleAdvance)
{
    // The voice advances its envelopes a sub-block at a time; every sample must match the per-sample law.
    for (const float curve : { 0.0f, 0.7f, -0.5f })
    {
        vx::Envelope a, b;
        a.setParameters (0.003f, 0.02f, 0.4f, 0.01f, curve);
        b = a;
        a.start();
        b.start();
        int total = 0;
        for (int block = 0; block < 200 && b.stage != vx::Envelope::off; ++block)
        {
            if (block == 100)
            {
                a.noteOff();
                b.noteOff();
            }
            float levels[32];
            const int m = b.run (levels, 32);
            for (int j = 0; j < m; ++j)
            {
                a.advance();
                ASSERT_EQ (levels[j], a.level) << curve << " sample " << total + j;
            }
            ASSERT_EQ (a.stage, b.stage);
            EXPECT_TRUE (m == 32 || b.stage == vx::Envelope::off);
            total += m;
        }
        EXPECT_EQ (b.stage, vx::Envelope::off);
    }
}

// The voice's three envelopes stepped together equal each one run alone, whatever stage each is in, including the
// first ending inside the sub-block (the other two then stop with it) and all three holding still: two at their
// sustain, the first in a long decay that comes to rest in float just short of its settle threshold.
TEST (Envelope, RunTogetherEqualsSeparateRuns)
{
    struct Case { float attack, decay, sustain, release; int noteOffBlock; bool allHold; };
    const Case cases[] = { { 0.003f, 0.02f, 0.4f, 0.01f, 40, false },    // the first ends early: the others stop with it
                           { 0.05f, 0.3f, 0.7f, 0.4f, 100, false },
                           { 0.0005f, 0.001f, 0.0f, 0.001f, 3, false },
                           { 0.01f, 0.6f, 0.78f, 0.2f, 2500, true } };
    for (const auto& first : cases)
    {
        vx::Envelope together[3], alone[3];
        together[0].setParameters (first.attack, first.decay, first.sustain, first.release, 0.5f);
        if (first.allHold)
        {
            together[1].setParameters (0.02f, 0.005f, 0.0f, 0.5f, -0.4f);
            together[2].setParameters (0.005f, 0.02f, 1.0f, 2.0f, 0.0f);
        }
        else
        {
            together[1].setParameters (0.01f, 0.2f, 0.3f, 0.5f, -0.4f);
            together[2].setParameters (0.2f, 1.0f, 0.9f, 2.0f, 0.0f);
        }
        for (int e = 0; e < 3; ++e)
        {
            together[e].start();
            alone[e] = together[e];
        }
        bool allHeld = false;   // all three still, the first resting in its decay
        float lastLevels[3] {};
        for (int block = 0; block < 4000 && alone[0].stage != vx::Envelope::off; ++block)
        {
            if (block == first.noteOffBlock)
                for (int e = 0; e < 3; ++e)
                {
                    together[e].noteOff();
                    alone[e].noteOff();
                }
            float levels[32], expected[32], scratch[32];
            bool still = block < first.noteOffBlock && together[0].stage == vx::Envelope::decayStage;
            for (int e = 0; e < 3; ++e)
            {
                still = still && together[e].level == lastLevels[e]
                        && (together[e].stage == vx::Envelope::sustainStage
                            || together[e].stage == vx::Envelope::decayStage);
                lastLevels[e] = together[e].level;
            }
            allHeld = allHeld || still;
            const int m = vx::Envelope::runTogether (together[0], together[1], together[2], levels, 32);
            ASSERT_EQ (m, alone[0].run (expected, 32)) << "block " << block;
            alone[1].run (scratch, m);
            alone[2].run (scratch, m);
            for (int j = 0; j < m; ++j)
                ASSERT_EQ (levels[j], expected[j]) << "block " << block << " sample " << j;
            for (int e = 0; e < 3; ++e)
            {
                ASSERT_EQ (together[e].stage, alone[e].stage) << "envelope " << e << " block " << block;
                ASSERT_EQ (together[e].level, alone[e].level) << "envelope " << e << " block " << block;
                ASSERT_EQ (together[e].ramp, alone[e].ramp) << "envelope " << e << " block " << block;
            }
        }
        EXPECT_EQ (together[0].stage, vx::Envelope::off);
        EXPECT_EQ (allHeld, first.allHold);
    }
}

TEST (Envelope, ReattackWithABentCurveContinuesFromTheLevel)
{
    for (const float curve : { -1.0f, -0.4f, 0.0f, 0.5f, 1.0f })
    {
        vx::Envelope e;
        e.setParameters (0.05f, 0.1f, 0.6f, 0.2f, curve);
        e.start();
        for (int i = 0; i < 20000; ++i)
            e.advance();
        e.noteOff();
        for (int i = 0; i < 3000; ++i)
            e.advance();
        const float before = e.level;
        e.retrigger();
        e.advance();
        // One sample of the steepest attack (curve -1 near level 0.6 has slope about 4 per ramp unit).
        EXPECT_NEAR (e.level, before, 5.0f * e.attackStep) << curve;
        EXPECT_GE (e.level, before) << curve;
    }
}

TEST (Engine, VelocityCurve)
{
    struct Case
    {
        float velocity, curve, expected;
    };
    for (const auto c : { Case { 0.5f, 0.0f, 0.5f }, Case { 0.5f, 0.005f, 0.5f }, Case { 0.5f, 1.0f, 0.793700526f },
                          Case { 0.5f, -1.0f, 0.125f }, Case { 0.5f, 0.02f, 0.5f * 1.0f + 0.0f },
                          Case { 1.5f, 0.5f, 1.0f }, Case { 0.0f, -1.0f, 0.0f } })
    {
        const auto v = vx::Engine::velocityCurve (c.velocity, c.curve);
        if (c.curve == 0.02f)
            EXPECT_GT (v, 0.5f + 1.0e-3f);   // 0.02 already bends the curve
        else
            EXPECT_NEAR (v, c.expected, 1.0e-6f) << c.velocity << " " << c.curve;
    }
}

TEST_F (EngineFixture, PolyStealingOrder)
{
    struct Case
    {
        const char* name;
        int voices;
        std::vector<int> held;      // keys pressed in order (key 60 + i on voice i)
        std::vector<int> released;  // keys then released
        int expectedVoice;          // voice the next note takes
    };
    const std::vector<Case> cases {
        { "free voice first", 4, { 60, 61 }, {}, 2 },
        { "oldest held", 4, { 60, 61, 62, 63 }, {}, 0 },
        { "released before held, even the newest", 4, { 60, 61, 62, 63 }, { 63 }, 3 },
        { "oldest released", 4, { 60, 61, 62, 63 }, { 62, 61 }, 1 },
        { "one voice always steals voice 0", 1, { 60 }, {}, 0 },
        { "only the first N voices", 2, { 60, 61 }, { 61 }, 1 },
    };
    for (const auto& c : cases)
    {
        engine.prepare (48000.0);
        params.voices = c.voices;
        params.env[0].release = 10.0f;   // released voices keep sounding
        std::vector<Event> events;
        int t = 0;
        for (int k : c.held)
            events.push_back (noteOn (t += 64, k));
        for (int k : c.released)
            events.push_back (noteOff (t += 64, k));
        events.push_back (noteOn (t += 64, 90));
        render (engine, params, t + 64, events, 32);
        EXPECT_EQ (voiceWithKey (90), c.expectedVoice) << c.name;
    }
}

TEST_F (EngineFixture, LoweringTheVoiceCountLetsHigherVoicesRingOut)
{
    params.voices = 8;
    std::vector<Event> events;
    for (int i = 0; i < 8; ++i)
        events.push_back (noteOn (i * 32, 60 + i));
    render (engine, params, 512, events, 32);
    params.voices = 2;
    render (engine, params, 64, { noteOn (0, 90) }, 32);
    EXPECT_EQ (voiceWithKey (90), 0);
    for (int i = 2; i < 8; ++i)
        EXPECT_TRUE (engine.getVoice (i).active) << i;
}

TEST_F (EngineFixture, LegatoRetunesAndMonoReattacks)
{
    for (const int mode : { 1, 2 })
    {
        engine.prepare (48000.0);
        params.mode = mode;
        params.env[0].sustain = 0.5f;
        params.env[0].decay = 0.05f;
        render (engine, params, 9600, { noteOn (0, 60) }, 256);
        const auto& v = engine.getVoice (0);
        ASSERT_EQ (v.env[0].stage, vx::Envelope::sustainStage);
        const auto stamp = v.startStamp;

        render (engine, params, 64, { noteOn (0, 67) }, 64);
        EXPECT_EQ (v.note, 67);
        EXPECT_NEAR (v.targetFreq, vx::Engine::noteFrequency (67, 0), 1.0e-9);
        if (mode == 2)
        {
            EXPECT_EQ (v.startStamp, stamp) << "legato";
            EXPECT_EQ (v.env[0].stage, vx::Envelope::sustainStage) << "legato";
        }
        else
        {
            EXPECT_GT (v.startStamp, stamp) << "mono";
            EXPECT_NE (v.env[0].stage, vx::Envelope::sustainStage) << "mono";
            EXPECT_GT (v.env[0].level, 0.8f) << "mono attacks again from its level";
        }

        // Releasing the newer key returns to the held one without a new attack, the pitch jumping (no glide).
        render (engine, params, 9600, {}, 256);
        const auto stampBefore = v.startStamp;
        render (engine, params, 64, { noteOff (0, 67) }, 64);
        EXPECT_EQ (v.note, 60);
        EXPECT_EQ (v.currentFreq, vx::Engine::noteFrequency (60, 0));
        EXPECT_EQ (v.startStamp, stampBefore);
        EXPECT_FALSE (v.released);
        render (engine, params, 64, { noteOff (0, 60) }, 64);
        EXPECT_TRUE (v.released);
    }
}

TEST_F (EngineFixture, MonoFadesOtherVoicesAndReleasesKeysHeldFromPoly)
{
    // Three keys held in poly, then the mode switches to mono: their note-offs must still end voices 1 and 2.
    render (engine, params, 256, { noteOn (0, 60), noteOn (32, 64), noteOn (64, 67) }, 32);
    ASSERT_EQ (engine.activeVoices.load(), 3);
    params.mode = 1;
    render (engine, params, 64, { noteOff (0, 60), noteOff (0, 64), noteOff (0, 67) }, 32);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (engine.getVoice (i).released) << i;
    render (engine, params, 9600, {}, 512);
    EXPECT_EQ (engine.activeVoices.load(), 0);

    // A mono note stops every other voice within the 3 ms of a fade (144 samples), not at once.
    params.mode = 0;
    render (engine, params, 256, { noteOn (0, 60), noteOn (32, 64) }, 32);
    params.mode = 1;
    render (engine, params, 64, { noteOn (0, 70) }, 32);
    EXPECT_EQ (engine.activeVoices.load(), 2);
    EXPECT_TRUE (engine.getVoice (1).released);
    EXPECT_EQ (engine.getVoice (1).env[0].stage, vx::Envelope::fadeStage);
    render (engine, params, 128, {}, 32);
    EXPECT_EQ (engine.activeVoices.load(), 1);
    EXPECT_EQ (engine.getVoice (0).note, 70);
}

TEST_F (EngineFixture, MidiMessagesReachTheirTargets)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 16383), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 1, 127), 1);
    const juce::uint8 badNote[] { 0x95, 0xc8, 0x64 };   // data byte above 127: masked to key 72
    midi.addEvent (badNote, 3, 2);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90), 2);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0), 3);   // velocity 0 acts as note-off
    engine.renderBlock (buffer, midi, params, 120.0, 0.0, false);
    EXPECT_NEAR (engine.bend.load(), 8191.0f / 8192.0f, 1.0e-6f);
    EXPECT_EQ (engine.modWheel.load(), 1.0f);
    EXPECT_TRUE (engine.keyDown[72].load());
    EXPECT_EQ (voiceWithKey (72), 0);
    EXPECT_FALSE (engine.keyDown[61].load());
    EXPECT_TRUE (engine.getVoice (1).released);
    EXPECT_EQ (engine.getVoice (1).note, 61);
    EXPECT_FALSE (engine.getVoice (0).released);
}

TEST_F (EngineFixture, AllNotesOffReleasesEverything)
{
    for (const int cc : { 123, 120 })
    {
        engine.prepare (48000.0);
        render (engine, params, 256, { noteOn (0, 60), noteOn (0, 62), noteOn (0, 64), noteOn (0, 65) }, 64);
        ASSERT_EQ (engine.activeVoices.load(), 4);
        render (engine, params, 64, { controller (0, cc, 0, 15) }, 64);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (engine.getVoice (i).released) << cc;
        for (int k = 0; k < 128; ++k)
            EXPECT_FALSE (engine.keyDown[(size_t) k].load());
        render (engine, params, 9600, {}, 512);
        EXPECT_EQ (engine.activeVoices.load(), 0) << cc;
    }
}

TEST_F (EngineFixture, ResetRequestIsHonouredBeforeTheNextBlocksMidi)
{
    render (engine, params, 256, { noteOn (0, 60), noteOn (0, 64) }, 64);
    engine.requestReset();
    // The note-on of the next block survives: the reset comes first. The two sounding voices fade out over
    // 3 ms instead of being cut, released so that they would be the first to be stolen.
    render (engine, params, 64, { noteOn (10, 67) }, 64);
    EXPECT_FALSE (engine.keyDown[60].load());
    EXPECT_TRUE (engine.keyDown[67].load());
    EXPECT_TRUE (engine.getVoice (0).released && engine.getVoice (1).released);
    EXPECT_LT (engine.getVoice (0).env[0].level, 1.0f);
    render (engine, params, 128, {}, 32);   // 4 ms after the reset, and a whole sub-block after the fade
    EXPECT_EQ (engine.activeVoices.load(), 1);
    EXPECT_GE (voiceWithKey (67), 0);
    EXPECT_FALSE (engine.getVoice (0).active || engine.getVoice (1).active);
}

TEST_F (EngineFixture, HeldNoteStackStaysWithinItsReservation)
{
    params.mode = 1;
    std::vector<Event> events;
    for (int i = 0; i < 600; ++i)
        events.push_back (noteOn (i, 60 + i % 5));
    render (engine, params, 640, events, 64);
    EXPECT_EQ (engine.heldNoteCount(), vx::Engine::kHeldNoteCapacity);
    render (engine, params, 64, { noteOff (0, 60), noteOff (0, 61), noteOff (0, 62), noteOff (0, 63), noteOff (0, 64) }, 64);
    EXPECT_EQ (engine.heldNoteCount(), 0);
    EXPECT_TRUE (engine.getVoice (0).released);
}

TEST_F (EngineFixture, SoftClipBoundsSixteenLoudVoices)
{
    params.voices = 16;
    setDest (params, vx::dest::fy, 0.0f);   // body layer
    setDest (params, vx::dest::fx, 0.5f);
    std::vector<Event> events;
    for (int i = 0; i < 16; ++i)
        events.push_back (noteOn (0, 45));   // sixteen voices in phase on one key: the worst case for the sum
    const auto r = render (engine, params, 9600, events);
    float peak = 0.0f;
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (r.left[i]) && std::isfinite (r.right[i]));
        peak = std::max ({ peak, std::abs (r.left[i]), std::abs (r.right[i]) });
    }
    // The clipper's ceiling is 0.95 / 0.9 = 1.0556. The DC blocker after it tilts the flat tops of the clipped
    // 110 Hz wave (a 5 Hz high-pass falls by about 13% over its half period), which lifts the peak to about
    // 1.14; on the first cycle, while each voice's offset tracker starts (fast, from zero), the sixteen voices
    // in phase are cut a little off centre and the first negative top reaches about 1.18. Anything beyond 15%
    // over the ceiling would be a gain fault.
    EXPECT_LT (peak, 1.15f * 0.95f / 0.9f);
    EXPECT_GT (peak, 1.0f);
    EXPECT_NEAR (vx::Engine::softClip (100.0f), 0.95f / 0.9f, 1.0e-5f);
    for (const float x : { -3.0f, -0.5f, 0.0f, 0.1f, 0.8f, 2.0f })
        EXPECT_NEAR (vx::Engine::softClip (x), std::tanh (0.9f * x) / 0.9f * 0.95f, 1.0e-5f) << x;
}

TEST_F (EngineFixture, IdenticalInputAndSeedGiveIdenticalOutput)
{
    setDest (params, vx::dest::fy, 0.5f);
    setDest (params, vx::dest::fx, 0.5f);
    engine.grainSource.store (vx::GrainSourcePtr (std::make_shared<vx::GrainSource> (vx::GrainSource { makeSineGrains(), 48000.0 })));
    const std::vector<Event> events { noteOn (0, 60), noteOn (100, 67), noteOff (3000, 60) };
    const auto a = render (engine, params, 6000, events);
    engine.setVoiceSeed (1);
    engine.prepare (48000.0);
    const auto b = render (engine, params, 6000, events);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

// The voices of a sub-block rendered step by step side by side (their filters two voices at a time on the AVX2
// path) against each voice rendered start to end before the next: bit for bit the same on either path, for every
// filter type with and without filter 2, in stereo and mono. The chord plays all three layers through both
// filters with drive, key tracking, a modulated cutoff and pan; six voices for eight notes steal, staggered
// releases end voices inside a sub-block (fewer samples than their neighbours), and 100-sample blocks give
// sub-blocks shorter than 32.
TEST (Engine, VoicesSideBySideEqualVoicesOneByOne)
{
    using namespace vx::dest;
    auto p = makeParams();
    setDest (p, fx, 0.5f);
    setDest (p, fy, 0.5f);
    setDest (p, f1Cut, 900.0f);
    setDest (p, f1Res, 0.6f);
    setDest (p, f1Drive, 0.4f);
    setDest (p, f2Cut, 3000.0f);
    setDest (p, f2Res, 0.3f);
    setDest (p, route, 0.3f);
    p.f1_key = 0.5f;
    p.f2_key = -0.25f;
    p.f2_drive = 0.2f;
    p.f1_mix = 0.8f;
    p.f2_mix = 0.7f;
    p.f1_pan = -0.3f;
    p.w_froute = 2;
    p.g_froute = 1;
    p.c_froute = 3;
    p.voices = 6;
    p.velamp = 0.5f;
    p.lfoRate[0] = 3.0f;
    p.modSrc[0] = vx::SourceValues::lfo1;
    p.modDst[0] = f1Cut;
    p.modAmt[0] = 0.3f;
    p.modSrc[1] = vx::SourceValues::key;
    p.modDst[1] = pan;
    p.modAmt[1] = 0.5f;
    for (auto& e : p.env)
        e = { 0.002f, 0.1f, 0.6f, 0.02f, 0.3f };

    std::vector<Event> events;
    const int keys[] = { 48, 52, 55, 59, 60, 64, 67, 71 };
    for (int i = 0; i < 8; ++i)
    {
        events.push_back (noteOn (37 * i, keys[i], 60 + 8 * i));
        events.push_back (noteOff (2000 + 331 * i, keys[i]));
    }
    events.push_back (noteOn (5000, 50));
    events.push_back (noteOn (5003, 62));

    const auto play = [&] (bool sideBySide, int channels) {
        vx::Engine engine;
        engine.setVoiceSeed (7);
        engine.prepare (48000.0);
        engine.wavetable.store (makeSawTable());
        engine.setGrainSource (makeSineGrains (330.0), 48000.0);
        engine.setVoicesSideBySide (sideBySide);
        constexpr int kBlock = 100;
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (channels, kBlock);
        juce::MidiBuffer midi;
        for (int s = 0; s < 9600; s += kBlock)
        {
            midi.clear();
            for (const auto& e : events)
                if (e.sample >= s && e.sample < s + kBlock)
                    midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample - s);
            engine.renderBlock (buffer, midi, p, 120.0, 0.0, false);
            for (int ch = 0; ch < channels; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlock);
        }
        return out;
    };

    struct Case { int f1Type, f2Type, channels; };   // f2Type -1: filter 2 off
    std::vector<Case> cases;
    for (int type = 0; type <= 6; ++type)
        for (const int second : { -1, (type + 3) % 7, type })
            cases.push_back ({ type, second, 2 });
    cases.push_back ({ 0, 2, 1 });
    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        if (vx::simd::usePath (wanted) != wanted)
            continue;
        for (const auto& c : cases)
        {
            p.f1_type = c.f1Type;
            p.f2_type = std::max (0, c.f2Type);
            p.f2_on = c.f2Type >= 0;
            const auto together = play (true, c.channels);
            ASSERT_GT (rms (together), 1.0e-3) << "the chord must sound";
            EXPECT_EQ (together, play (false, c.channels))
                << vx::simd::pathName (wanted) << " filter 1 type " << c.f1Type << ", filter 2 type " << c.f2Type
                << ", " << c.channels << " channels";
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

TEST_F (EngineFixture, PublishesVoiceZeroEnvelopesAndVoiceCount)
{
    render (engine, params, 4800, { noteOn (0, 60), noteOn (0, 64) });
    EXPECT_EQ (engine.activeVoices.load(), 2);
    EXPECT_EQ (engine.envLevels[0].load(), 1.0f);
    EXPECT_TRUE (engine.keyDown[60].load() && engine.keyDown[64].load());
}

TEST_F (EngineFixture, DensePatchStaysFiniteAndEndsInExactSilence)
{
    using namespace vx::dest;
    engine.setGrainSource (makeSineGrains(), 48000.0);
    engine.wavetable.store (makeSawTable());
    params.w_uni = 8;
    for (const auto& [d, v] : { std::pair { wFm, 0.8f }, { wFold, 0.6f }, { wMorph, -0.7f }, { wDet, 1.0f },
                                { fx, 0.5f }, { fy, 0.5f }, { gDens, 100.0f }, { cNoise, 0.5f }, { f1Res, 1.0f },
                                { f2Res, 1.0f }, { f1Drive, 1.0f }, { route, 0.3f } })
        setDest (params, d, v);
    params.f1_mix = params.f2_mix = 1.0f;
    params.f2_on = true;
    params.f2_type = 5;   // comb
    std::vector<Event> events;
    for (int i = 0; i < 16; ++i)
    {
        events.push_back (noteOn (i * 37, 30 + 6 * i));
        events.push_back (noteOff (24000 + i * 11, 30 + 6 * i));
    }
    const auto r = render (engine, params, 72000, events);
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (r.left[i]) && std::isfinite (r.right[i])) << i;
        // The clipper's ceiling times the DC blocker's largest gain (its impulse response sums to 2 in magnitude):
        // the tilt it gives clipped waves down to 46 Hz lifts this patch to about 1.39.
        ASSERT_LE (std::abs (r.left[i]), 2.0f * 0.95f / 0.9f);
    }
    // Release 0.05 s: every voice has ended by 0.6 s. The DC blocker's tail (time constant 32 ms) then falls
    // below -120 dBFS and stops, so the last 0.25 s are exactly zero.
    EXPECT_EQ (engine.activeVoices.load(), 0);
    EXPECT_EQ (rms (r.left, 60000), 0.0);
    EXPECT_EQ (rms (r.right, 60000), 0.0);
}

// Whatever a parameter holds reaches the voices as a value inside its range: a NaN or huge pitch, position or size
// must neither crash a kernel (a NaN turned into an integer or index) nor poison the output.
TEST_F (EngineFixture, SettingsThatAreNoNumbersStayFiniteAndSafe)
{
    using namespace vx::dest;
    engine.setGrainSource (makeSineGrains(), 48000.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; float value; };
    for (const Case c : { Case { "NaN", nan }, Case { "+inf", inf }, Case { "-inf", -inf }, Case { "1e30", 1.0e30f } })
    {
        SCOPED_TRACE (c.what);
        auto p = params;
        for (const int d : { wPos, gStart, gSize, gDens, gSpray, gPitch, wTune, gShape, wDet })
            p.destBase[(size_t) d] = c.value;
        p.g_tune = p.g_fine = p.w_fine = p.c_tune = c.value;
        p.oct = c.value != c.value ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        setDest (p, gVol, 1.0f);
        setDest (p, fx, 0.5f);
        setDest (p, fy, 0.5f);
        const auto r = render (engine, p, 4800, { noteOn (0, 60), noteOn (100, 96) });
        for (size_t i = 0; i < r.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (r.left[i]) && std::isfinite (r.right[i])) << i;
    }
}

namespace
{
// Largest sample-to-sample step of the left channel over [from, to).
float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to && i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

TEST_F (EngineFixture, StealsResetsAndModeSwitchesAreFreeOfClicks)
{
    // Eight detuned unison sines on one voice (smooth, so that a step in the wave stands out). A steal (poly
    // with one voice) attacks again from the sounding level and keeps the oscillator phases; a reset fades the
    // voice out over 3 ms; a switch from POLI to MONO or LEGATO under a sounding chord fades the voices the mono
    // voice does not take over the same 3 ms. Either way the largest step stays within twice the largest step
    // of the steady sound; restarting the phases, or cutting a voice, steps many times further.
    engine.wavetable.store (makeSineTable());
    params.voices = 1;
    params.w_uni = 8;
    setDest (params, vx::dest::wDet, 0.5f);
    setDest (params, vx::dest::wVol, 0.5f);
    const int change = 9600;
    enum What { steal, reset, toMono, toLegato };
    struct Case { const char* name; int secondKey; What what; };
    for (const auto c : { Case { "steal, same key", 48, steal }, Case { "steal, new key", 52, steal },
                          Case { "reset", 0, reset }, Case { "poly to mono", 52, toMono },
                          Case { "poly to legato", 52, toLegato } })
    {
        engine.prepare (48000.0);
        auto p = params;
        const bool chord = c.what == toMono || c.what == toLegato;
        std::vector<Event> events { noteOn (0, 48) };
        if (chord)
        {
            p.voices = 3;
            events.push_back (noteOn (0, 55));
            events.push_back (noteOn (0, 60));
        }
        else if (c.what == steal)
        {
            events.push_back (noteOn (change, c.secondKey));
        }
        vxtest::Render r;
        if (c.what == reset || chord)
        {
            r = render (engine, p, change, events, 64);
            std::vector<Event> after;
            if (c.what == reset)
                engine.requestReset();
            else
            {
                p.mode = c.what == toMono ? 1 : 2;
                after.push_back (noteOn (0, c.secondKey));
            }
            const auto tail = render (engine, p, 4800, after, 64);
            r.left.insert (r.left.end(), tail.left.begin(), tail.left.end());
        }
        else
        {
            r = render (engine, p, change + 4800, events, 64);
        }
        const float steady = std::max (largestStep (r.left, 4800, (size_t) change),
                                       c.what == reset ? 0.0f : largestStep (r.left, (size_t) change + 2400, (size_t) change + 4800));
        const float across = largestStep (r.left, (size_t) change - 32, (size_t) change + 480);
        ASSERT_GT (steady, 0.0f) << c.name;
        EXPECT_LE (across, 2.0f * steady) << c.name;
        if (c.what == reset)
            EXPECT_EQ (engine.activeVoices.load(), 0) << "the faded voice has ended";
        if (chord)
        {
            EXPECT_EQ (engine.activeVoices.load(), 1) << c.name << ": the faded voices have ended";
            EXPECT_TRUE (engine.getVoice (0).holdsKey (c.secondKey)) << c.name;
        }
    }
}
