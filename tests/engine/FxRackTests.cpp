// The rack frame: bus routing and gains, send, limiter, mono, meters, block partition, kind changes and the
// slot frame's fade and bypass.

#include "processor/FxCatalogue.h"
#include "support/FxHeavySlots.h"
#include "support/FxSignals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace fxtest;

namespace
{

vx::FxRackParams plainParams()
{
    vx::FxRackParams p;
    p.limiter = false;
    return p;
}

void setSlot (vx::FxRackParams& p, int slot, int kind, vx::FxSlotValues values, float mix = 1.0f)
{
    p.slotKind[(size_t) slot] = kind;
    p.slotOn[(size_t) slot] = true;
    p.slotMix[(size_t) slot] = mix;
    p.slotParam[(size_t) slot] = values;
}

const vx::FxSlotValues kEcho18 { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f };   // 1/8, no repeats, no ping-pong

// Runs whole signals through the rack in buffers of `block` samples.
Stereo runRack (vx::FxRack& rack, const vx::FxRackParams& p, const Stereo& in, int block = kBlock, double bpm = 120.0)
{
    Stereo out = in;
    juce::AudioBuffer<float> buffer (2, block);
    for (int start = 0; start < (int) in.left.size(); start += block)
    {
        const int n = std::min (block, (int) in.left.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, in.left.data() + start, n);
        buffer.copyFrom (1, 0, in.right.data() + start, n);
        rack.process (buffer, p, bpm);
        std::copy_n (buffer.getReadPointer (0), n, out.left.data() + start);
        std::copy_n (buffer.getReadPointer (1), n, out.right.data() + start);
    }
    return out;
}

// A steady signal. The rack's output filter takes what lies under 22 Hz away, a constant first of all, so the
// tests that read levels from constants leave it out.
Stereo constant (int n, float left, float right)
{
    return { Signal ((size_t) n, left), Signal ((size_t) n, right) };
}

} // namespace

TEST (FxRack, EmptySlotsFollowTheBusGainLaw)
{
    struct Case { int route; float gainA, gainB, sendAmount, sendGain, factor; };
    const Case cases[] = {
        { 0, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f },
        { 0, 0.5f, 0.25f, 0.0f, 1.0f, 0.125f },                 // serial: A then B
        { 1, 0.5f, 0.25f, 0.0f, 1.0f, 0.375f },                 // parallel: (A + B) / 2
        { 0, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f * (1.0f + 0.25f) },   // send return adds level x amount x B
        { 1, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        vx::FxRack rack;
        rack.setSubAudioFiltering (false);
        auto p = plainParams();
        p.busRoute = c.route;
        p.busAGain = c.gainA;
        p.busBGain = c.gainB;
        p.sendAmount = c.sendAmount;
        p.sendGain = c.sendGain;
        const auto out = runRack (rack, p, constant (1024, 0.4f, -0.2f));
        EXPECT_NEAR (out.left[1000], 0.4f * c.factor, 1e-6f) << "route " << c.route;
        EXPECT_NEAR (out.right[1000], -0.2f * c.factor, 1e-6f) << "route " << c.route;
    }
}

TEST (FxRack, SerialFeedsBusBFromBusAParallelFromTheInput)
{
    // An echo on each bus: in series the second echo repeats the first (a second repeat at 2 x 250 ms); in
    // parallel both echo the input and the buses are averaged.
    const int n = 30000;
    Stereo in { silence (n), silence (n) };
    in.left[100] = in.right[100] = 0.1f;

    for (int route : { 0, 1 })
    {
        vx::FxRack rack;
        auto p = plainParams();
        p.busRoute = route;
        setSlot (p, 0, vx::kFxEco, { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        setSlot (p, 3, vx::kFxEco, { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        const auto out = runRack (rack, p, in);

        const float first = out.left[100 + 12000];
        const float second = out.left[100 + 24000];
        if (route == 0)
        {
            EXPECT_GT (std::abs (first), 0.05f);
            EXPECT_NEAR (second, std::tanh (first), 0.002f);
        }
        else
        {
            EXPECT_GT (std::abs (first), 0.05f);
            EXPECT_LT (std::abs (second), 1e-6f);
        }
    }
}

TEST (FxRack, LimiterHoldsTheCeilingAndReleasesIn80ms)
{
    vx::FxRack rack;
    rack.setSubAudioFiltering (false);
    auto p = plainParams();
    p.limiter = true;

    // At the ceiling the gain stays 1.
    auto out = runRack (rack, p, constant (512, 0.95f, -0.95f));
    EXPECT_FLOAT_EQ (out.left[511], 0.95f);
    EXPECT_FLOAT_EQ (rack.getLimiterGain(), 1.0f);

    // A 1.9 peak halves the gain at once; then it recovers with an 80 ms time constant.
    Stereo burst = constant (48000, 0.1f, 0.1f);
    burst.left[0] = 1.9f;
    out = runRack (rack, p, burst);
    EXPECT_FLOAT_EQ (out.left[0], 0.95f);
    const float afterOneTau = out.left[3840] / 0.1f;
    EXPECT_NEAR (afterOneTau, 1.0f - 0.5f * std::exp (-1.0f), 0.005f);
    EXPECT_GT (rack.getLimiterGain(), 0.999f);

    // Loud noise stays at the ceiling, with the output filter before the limiter as it plays. A sample whose
    // gain is still recovering may pass it by one release step of the remaining reduction (at most 3 x 0.00026
    // here), hence the 0.1 % allowance.
    const Stereo loud { noise (48000, 3.0f, 1), noise (48000, 3.0f, 2) };
    for (const bool filtering : { false, true })
    {
        rack.setSubAudioFiltering (filtering);
        out = runRack (rack, p, loud);
        EXPECT_LE (peak (out.left), 0.951f) << filtering;
        EXPECT_LE (peak (out.right), 0.951f) << filtering;
        EXPECT_GT (peak (out.left), 0.94f) << filtering;
    }
}

TEST (FxRack, WithoutLimiterTheOutputIsHardClamped)
{
    vx::FxRack rack;
    rack.setSubAudioFiltering (false);
    auto p = plainParams();
    p.volume = 4.0f;
    const auto out = runRack (rack, p, constant (512, 0.5f, -0.1f));
    EXPECT_FLOAT_EQ (out.left[100], 1.0f);
    EXPECT_FLOAT_EQ (out.right[100], -0.4f);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterOutput), 1.0f);
}

TEST (FxRack, TheOutputLosesWhatLiesUnder22HzAndKeepsThePartialsAbove30Hz)
{
    // Steady sines through an empty rack, another frequency on each side: the eighth-order Butterworth response
    // at 24 Hz within 0.05 dB on both channels, at two rates (the coefficients follow the rate). 30 Hz loses
    // 0.12 dB, C1's 32.7 Hz 0.03 dB, 18 Hz 20 dB.
    const double tones[] = { 10.0, 18.0, 22.0, 30.0, 32.7, 65.4, 1000.0 };
    const size_t count = std::size (tones);
    for (const double rate : { 48000.0, 96000.0 })
        for (size_t t = 0; t < count; ++t)
        {
            const double hz[2] = { tones[t], tones[count - 1 - t] };
            vx::FxRack rack;
            rack.prepare (rate, kBlock);
            const int settle = (int) rate, n = settle + (int) (2.0 * rate);
            const auto out = runRack (rack, plainParams(), { sine (n, hz[0], 0.5f, rate), sine (n, hz[1], 0.5f, rate) });
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& y = ch == 0 ? out.left : out.right;
                const double f = hz[ch];
                const size_t length = (size_t) std::lround (std::floor (2.0 * f) * rate / f);   // whole cycles
                double power = 0.0;
                for (size_t i = 0; i < length; ++i)
                    power += (double) y[(size_t) settle + i] * y[(size_t) settle + i];
                const double gainDb = 10.0 * std::log10 (power / (double) length / 0.125);
                const double expected = -10.0 * std::log10 (1.0 + std::pow (24.0 / f, 16.0));
                EXPECT_NEAR (gainDb, expected, 0.05) << f << " Hz at " << rate << " on channel " << ch;
            }
        }
}

TEST (FxRack, TheLimiterHoldsTheCeilingOverWhatTheOutputFilterRaises)
{
    // A 30 Hz square at 0.9 stays under the ceiling as it enters, but the high-pass tilts its flat tops and every
    // edge then overshoots (to about 1.3): the limiter must judge the filtered samples.
    vx::FxRack rack;
    auto p = plainParams();
    p.limiter = true;
    Signal square ((size_t) 48000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 800) % 2 == 0 ? 0.9f : -0.9f;
    const auto out = runRack (rack, p, { square, square });
    EXPECT_LE (peak (out.left), 0.951f);
    EXPECT_GT (peak (out.left), 0.94f);
    EXPECT_LT (rack.getLimiterGain(), 0.95f) << "the filtered square passes the ceiling";
}

TEST (FxRack, TheOutputFilterEndsInExactSilence)
{
    // Once the sound stops, the filter rings out under -140 dBFS and then ends: the rack's silence is exact
    // again within a second (a host's silence detection and the tail tests rely on it), on both channels and
    // alike however the host cuts its blocks (a one-sample block near a zero crossing of the ring must not end
    // it early).
    Stereo in { sine (48000, 30.0, 0.5f), noise (48000, 0.5f, 8) };
    in.left.resize ((size_t) 3 * 48000, 0.0f);
    in.right.resize ((size_t) 3 * 48000, 0.0f);
    Stereo reference;
    for (const int block : { 512, 16, 1 })
    {
        vx::FxRack rack;
        const auto out = runRack (rack, plainParams(), in, block);
        EXPECT_GT (std::abs (out.left[48000 + 100]), 1e-4f) << "it rings out first";
        for (size_t i = (size_t) 2 * 48000; i < out.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], 0.0f) << i << " in blocks of " << block;
            ASSERT_EQ (out.right[i], 0.0f) << i << " in blocks of " << block;
        }
        if (block == 512)
            reference = out;
        float worst = 0.0f;
        for (size_t i = 48000; i < out.left.size(); ++i)
            worst = std::max ({ worst, std::abs (out.left[i] - reference.left[i]),
                                std::abs (out.right[i] - reference.right[i]) });
        EXPECT_LT (worst, 1e-7f) << "the tail in blocks of " << block;
    }
}

TEST (FxRack, MonoSumsTheChannels)
{
    vx::FxRack rack;
    rack.setSubAudioFiltering (false);
    auto p = plainParams();
    p.mono = true;
    auto out = runRack (rack, p, constant (512, 0.5f, 0.1f));
    EXPECT_FLOAT_EQ (out.left[10], 0.3f);
    EXPECT_FLOAT_EQ (out.right[10], 0.3f);

    const auto s = sine (4800, 440.0);
    Signal inverted = s;
    for (auto& x : inverted)
        x = -x;
    out = runRack (rack, p, { s, inverted });
    EXPECT_LT (peak (out.left), 1e-7f);
    EXPECT_LT (peak (out.right), 1e-7f);
}

TEST (FxRack, MonoBufferIsProcessedAsBothSides)
{
    vx::FxRack rack;
    rack.setSubAudioFiltering (false);
    auto p = plainParams();
    p.busAGain = 0.5f;
    juce::AudioBuffer<float> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.4f);
    rack.process (buffer, p, 120.0);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 255), 0.2f);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterBusA), 0.2f);
}

TEST (FxRack, MetersTakeBlockPeaksAndDecayPerBlock)
{
    vx::FxRack rack;
    rack.setSubAudioFiltering (false);
    auto p = plainParams();
    p.busAGain = 0.5f;
    p.busBGain = 0.5f;
    p.sendAmount = 1.0f;
    p.sendGain = 0.5f;
    runRack (rack, p, constant (512, 0.8f, -0.4f));
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterBusA), 0.4f);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterBusB), 0.2f);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterSend), 0.1f);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterOutput), 0.3f);

    // A zero-length block still decays every meter by one step.
    juce::AudioBuffer<float> empty (2, 0);
    rack.process (empty, p, 120.0);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterBusA), 0.4f * 0.85f);
    EXPECT_FLOAT_EQ (rack.getMeter (vx::FxRack::kMeterOutput), 0.3f * 0.85f);
    EXPECT_FLOAT_EQ (rack.getLimiterGain(), 1.0f);
}

TEST (FxRack, OutputDoesNotDependOnHowTheHostCutsBlocks)
{
    // Long host blocks are processed in prepared-size chunks; the state runs on across every seam. On the SSE2
    // kernels the output is the same bit for bit however the blocks are cut. The AVX2 kernels work a few samples
    // at a time and leave a block's last odd samples to the effects' own loops, so where the cuts fall moves
    // float rounding only (well within 1e-5 of the peak); a seam that lost state would differ by far more.
    for (const auto path : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        if (vx::simd::usePath (path) != path)
            continue;
        auto p = plainParams();
        p.limiter = true;
        p.sendAmount = 0.5f;
        setSlot (p, 0, vx::kFxChorus, { 0.8f, 0.6f, 3.0f, 12.0f, 0.8f }, 0.5f);
        setSlot (p, 3, vx::kFxEco, { 1.0f, 0.6f, 0.7f, -0.2f, 0.8f }, 0.4f);
        setSlot (p, 6, vx::kFxEspacio, { 0.7f, 2.0f, 20.0f, 0.5f, 0.8f });
        const Stereo in { noise (24000, 0.5f, 3), noise (24000, 0.5f, 4) };

        vx::FxRack longBlocks, shortBlocks;
        shortBlocks.prepare (48000.0, 32);
        EXPECT_EQ (shortBlocks.getMaxBlock(), 64);
        const auto a = runRack (longBlocks, p, in, 1000);
        const auto b = runRack (shortBlocks, p, in, 37);
        if (path == vx::simd::Path::sse2)
        {
            EXPECT_EQ (a.left, b.left);
            EXPECT_EQ (a.right, b.right);
        }
        else
        {
            float worst = 0.0f, top = 0.0f;
            for (size_t i = 0; i < a.left.size(); ++i)
            {
                top = std::max ({ top, std::abs (a.left[i]), std::abs (a.right[i]) });
                worst = std::max ({ worst, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
            }
            EXPECT_LT (worst, 1e-5f * top);
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

TEST (FxRack, WorksBeforeThePlayerPreparesIt)
{
    vx::FxRack rack;
    EXPECT_DOUBLE_EQ (rack.getSampleRate(), 48000.0);
    EXPECT_EQ (rack.getMaxBlock(), 512);
    auto p = plainParams();
    for (int s = 0; s < 9; ++s)
        setSlot (p, s, 1 + s, { 0.5f, 0.5f, 1.0f, 0.5f, 0.5f }, 0.5f);
    const auto out = runRack (rack, p, { noise (4096, 0.5f, 5), noise (4096, 0.5f, 6) }, 4096);
    EXPECT_TRUE (allFinite (out.left));
    EXPECT_TRUE (allFinite (out.right));
}

TEST (FxRackSlot, KindChangeStartsFromClearedStateLikeAFreshUnit)
{
    // The unit's lines are cleared logically on a change of kind; its output afterwards must equal that of a
    // unit that never held anything. (The kind that sounds goes out over 20 ms first: two calls of silence.)
    struct Case { int kind; vx::FxSlotValues values; };
    const Case cases[] = {
        { vx::kFxEco, { 5.0f, 0.8f, 0.5f, -0.3f, 0.7f } },
        { vx::kFxEspacio, { 0.9f, 6.0f, 30.0f, 0.4f, 1.0f } },
        { vx::kFxChorus, { 1.0f, 0.9f, 3.0f, 25.0f, 1.0f } },
        { vx::kFxFlanger, { 0.5f, 0.9f, 0.9f, 6.0f, 0.5f } },
    };
    const auto loud = noise (96000, 0.9f, 7);
    const auto probe = noise (96000, 0.3f, 8);

    for (const auto& c : cases)
    {
        SlotRig used, fresh;
        used.set (c.kind, c.values);
        used.run (loud);                                        // fills the lines
        used.set (vx::kFxSatura, { 12.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        used.run (slice (loud, 0, 4800));
        used.set (c.kind, c.values);                            // back: reset
        used.run (silence (2 * kBlock));

        fresh.set (vx::kFxEmpty, {});                           // an empty slot given the kind, as used is
        fresh.run (silence (kBlock));
        fresh.set (c.kind, c.values);
        const auto a = used.run (probe);
        const auto b = fresh.run (probe);
        EXPECT_EQ (a.left, b.left) << "kind " << c.kind;
        EXPECT_EQ (a.right, b.right) << "kind " << c.kind;
    }
}

TEST (FxRackSlot, FadesInFromDryWithA20msTimeConstant)
{
    SlotRig rig;
    rig.set (vx::kFxEco, kEcho18, 1.0f, false);
    rig.run (sine (4800, 200.0));
    rig.set (vx::kFxEco, kEcho18);   // on: the echo line starts silent, so only the fading dry part sounds
    const auto out = rig.run (Signal (6000, 0.1f));
    for (int t : { 479, 959, 2879 })    // 10, 20 and 60 ms
    {
        const double fade = 1.0 - std::exp (-(t + 1) / 960.0);
        const double dryGain = std::min (1.0, 2.0 * (1.0 - fade));
        EXPECT_NEAR (out.left[(size_t) t], 0.1 * dryGain, 0.001 * dryGain) << t;
    }
}

TEST (FxRackSlot, AKindChangeCrossesOverWithoutAJumpOrALift)
{
    // A change of kind under a sounding note, as a preset load makes it: the kind that sounds goes out to dry
    // over 20 ms, then the new one comes in from dry over 20 ms, the two shares summing to one. No step across
    // the change is larger than twice the note's own steps before and after it (cutting a full-wet echo or
    // reverb to dry at once steps far further), and no 5 ms window is louder than the louder of the slot's
    // dry and wet sounds (fading a full-wet EQ or saturation in while the dry part stays at full level doubles
    // the level half-way).
    struct Case { const char* name; int from; vx::FxSlotValues fromValues; float fromMix; int to; vx::FxSlotValues toValues; float toMix; };
    const Case cases[] = {
        { "echo to EQ", vx::kFxEco, { 2.0f, 0.7f, 0.0f, 0.0f, 0.0f }, 1.0f, vx::kFxEq, { 9.0f, 0.0f, 6.0f, 0.0f, 0.0f }, 1.0f },
        { "reverb to saturation", vx::kFxEspacio, { 0.8f, 4.0f, 10.0f, 0.3f, 1.0f }, 1.0f, vx::kFxSatura, { 12.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
        { "empty to EQ", vx::kFxEmpty, {}, 1.0f, vx::kFxEq, { 9.0f, 0.0f, 6.0f, 0.0f, 0.0f }, 1.0f },
        { "chorus to empty", vx::kFxChorus, { 1.0f, 0.9f, 3.0f, 25.0f, 1.0f }, 0.5f, vx::kFxEmpty, {}, 1.0f },
    };
    const int change = 24000, length = 48000, window = 240;
    const auto note = sine (length, 110.0, 0.4f);
    auto largestStep = [] (const Signal& x, int from, int to)
    {
        float step = 0.0f;
        for (int i = std::max (from, 1); i < to; ++i)
            step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
        return step;
    };
    auto windowRms = [&] (const Signal& x, int from)
    {
        double sum = 0.0;
        for (int i = from; i < from + window; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return std::sqrt (sum / window);
    };
    for (const auto& c : cases)
    {
        // The two steady sounds: the old kind alone and the new one alone, each over the same note.
        auto steadyTake = [&] (int kind, vx::FxSlotValues values, float mix)
        {
            SlotRig rig;
            rig.set (kind, values, mix);
            return rig.run (note, note).left;
        };
        const auto before = steadyTake (c.from, c.fromValues, c.fromMix);
        const auto after = steadyTake (c.to, c.toValues, c.toMix);

        SlotRig rig;
        rig.set (c.from, c.fromValues, c.fromMix);
        auto out = rig.run (slice (note, 0, change), slice (note, 0, change)).left;
        rig.set (c.to, c.toValues, c.toMix);
        const auto rest = rig.run (slice (note, change, length - change), slice (note, change, length - change)).left;
        out.insert (out.end(), rest.begin(), rest.end());

        const float steady = std::max (largestStep (out, change - 4800, change), largestStep (after, change + 4800, length));
        EXPECT_LE (largestStep (out, change - 32, change + 4800), 2.0f * steady) << c.name;
        for (int w = change; w + window <= change + 4800; w += window)
        {
            const double louder = std::max ({ windowRms (note, w), windowRms (before, w), windowRms (after, w),
                                              windowRms (after, w + 9600) });
            EXPECT_LE (windowRms (out, w), 1.06 * louder) << c.name << " at " << w - change;
        }
    }
}

TEST (FxRackSlot, OffOrMixZeroFadesTheTailOutThenPassesInputUnchanged)
{
    for (bool useMixZero : { false, true })
    {
        SlotRig rig;
        rig.set (vx::kFxEspacio, { 0.8f, 8.0f, 10.0f, 0.3f, 1.0f });
        rig.run (noise (48000, 0.5f, 9));
        if (useMixZero)
            rig.set (vx::kFxEspacio, { 0.8f, 8.0f, 10.0f, 0.3f, 1.0f }, 0.0f, true);
        else
            rig.set (vx::kFxEspacio, { 0.8f, 8.0f, 10.0f, 0.3f, 1.0f }, 1.0f, false);

        const auto quiet = silence (2400);
        const auto tail = rig.run (quiet);
        EXPECT_GT (peak (slice (tail.left, 0, 480)), 1e-3f);    // the tail still sounds while fading

        rig.run (silence (12000));
        const auto probe = noise (4800, 0.5f, 10);
        const auto out = rig.run (probe);
        EXPECT_EQ (out.left, probe);
        EXPECT_EQ (out.right, probe);
    }
}

TEST (FxRackSlot, EveryKindStaysFiniteAndBoundedUnderExtremeSettingsFor60s)
{
    struct Case { int kind; vx::FxSlotValues values; };
    const Case cases[] = {
        { vx::kFxSatura, { 24.0f, 1.0f, 0.0f, 1.0f, 6.0f } },
        { vx::kFxSatura, { 24.0f, -1.0f, 3.0f, 1.0f, 6.0f } },
        { vx::kFxEspacio, { 1.0f, 12.0f, 200.0f, 0.0f, 1.0f } },
        { vx::kFxEspacio, { 0.0f, 12.0f, 0.0f, 1.0f, 0.0f } },
        { vx::kFxEco, { 0.0f, 0.95f, 1.0f, 1.0f, 1.0f } },
        { vx::kFxEco, { 8.0f, 0.95f, 0.0f, -1.0f, 1.0f } },
        { vx::kFxChorus, { 5.0f, 1.0f, 3.0f, 30.0f, 1.0f } },
        { vx::kFxFlanger, { 5.0f, 1.0f, 0.95f, 8.0f, 1.0f } },
        { vx::kFxFlanger, { 0.02f, 1.0f, -0.95f, 0.5f, 1.0f } },
        { vx::kFxPhaser, { 8.0f, 1.0f, 0.9f, 3.0f, 4000.0f } },
        { vx::kFxPhaser, { 0.02f, 1.0f, 0.9f, 3.0f, 200.0f } },
        { vx::kFxEq, { 15.0f, 15.0f, 6000.0f, 15.0f, 600.0f } },
        { vx::kFxEq, { -15.0f, 15.0f, 200.0f, -15.0f, 20.0f } },
        { vx::kFxCompresor, { -40.0f, 20.0f, 0.1f, 10.0f, 24.0f } },
        { vx::kFxCompresor, { 0.0f, 1.0f, 100.0f, 1000.0f, 24.0f } },
        { vx::kFxLofi, { 2.0f, 40.0f, 24.0f, 500.0f, 1.0f } },
        { vx::kFxLofi, { 16.0f, 1.0f, 24.0f, 20000.0f, 1.0f } },
        { vx::kFxFiltro, { 0.0f, 18000.0f, 1.0f, 5.0f, 1.0f } },
        { vx::kFxFiltro, { 2.0f, 40.0f, 1.0f, 1.0f, 1.0f } },
        { vx::kFxFiltro, { 1.0f, 2000.0f, 1.0f, 5.0f, 1.0f } },
    };
    const int seconds = 60;
    const auto input = noise (48000 * seconds, 1.0f, 11);
    for (const auto& c : cases)
    {
        SlotRig rig;
        rig.set (c.kind, c.values);
        const auto out = rig.run (input);
        EXPECT_TRUE (allFinite (out.left)) << "kind " << c.kind;
        EXPECT_TRUE (allFinite (out.right)) << "kind " << c.kind;
        // Loose bound: no unit may run away; the resonant filter and the boosted EQ legitimately exceed 1.
        EXPECT_LT (peak (out.left), 64.0f) << "kind " << c.kind;
        EXPECT_LT (peak (out.right), 64.0f) << "kind " << c.kind;
        EXPECT_GT (rms (out.left, 47 * 48000, 48000), 1e-3) << "kind " << c.kind;   // still sounding
    }
}

TEST (FxRack, EveryKindProcessesSoundInEverySlot)
{
    // Settings under which each kind audibly changes a noise input.
    const vx::FxSlotValues settings[vx::kFxKindCount] = {
        {},
        { 18.0f, 0.3f, 0.0f, 0.5f, -6.0f },     // SATURA
        { 0.7f, 2.0f, 10.0f, 0.5f, 1.0f },      // ESPACIO
        { 0.0f, 0.5f, 0.5f, 0.0f, 1.0f },       // ECO
        { 1.0f, 0.8f, 3.0f, 12.0f, 1.0f },      // CHORUS
        { 0.5f, 0.8f, 0.5f, 3.0f, 0.5f },       // FLANGER
        { 0.5f, 0.8f, 0.5f, 1.0f, 800.0f },     // PHASER
        { 6.0f, -6.0f, 1000.0f, 6.0f, 200.0f }, // EQ
        { -30.0f, 8.0f, 1.0f, 50.0f, 0.0f },    // COMPRESOR
        { 4.0f, 6.0f, 0.0f, 6000.0f, 0.2f },    // LO-FI
        { 0.0f, 800.0f, 0.5f, 3.0f, 0.5f },     // FILTRO
    };
    const Stereo in { noise (9600, 0.3f, 21), noise (9600, 0.3f, 22) };

    auto render = [&] (int slot, int kind)
    {
        vx::FxRack rack;
        auto p = plainParams();
        p.sendAmount = 1.0f;
        p.sendGain = 1.0f;
        if (kind != vx::kFxEmpty)
            setSlot (p, slot, kind, settings[kind]);
        return runRack (rack, p, in);
    };

    for (int slot = 0; slot < vx::FxRack::kSlots; ++slot)
    {
        const auto reference = render (slot, vx::kFxEmpty);
        for (int kind = 1; kind < vx::kFxKindCount; ++kind)
        {
            const auto out = render (slot, kind);
            double difference = 0.0;
            for (int i = 4800; i < 9600; ++i)
                difference += std::pow (out.left[(size_t) i] - reference.left[(size_t) i], 2.0f);
            EXPECT_GT (std::sqrt (difference / 4800.0), 0.01 * rms (reference.left, 4800, 4800))
                << "slot " << slot << " kind " << kind;
            EXPECT_TRUE (allFinite (out.left)) << "slot " << slot << " kind " << kind;
        }
    }
}

// Every kind with its catalogue extremes at the rates a host may run, from 8000 Hz (where the EQ's fixed 8 kHz
// shelf and a 6 kHz mid band lie above Nyquist) to 192000 Hz. The unit itself must stay finite: the rack's
// non-finite guard (counted by nonFiniteResets) must not be what saves it.
TEST (FxRackSlot, EveryKindStaysFiniteAtEveryRateWithItsCatalogueExtremes)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 192000.0 })
    {
        const int length = (int) rate;
        auto input = noise (length, 0.7f, 3);
        const auto tone = sine (length, 0.2 * rate, 0.3f, rate);
        for (int i = 0; i < length; ++i)
            input[(size_t) i] += tone[(size_t) i];

        for (int kind = 1; kind < vx::kFxKindCount; ++kind)
        {
            const auto& kindInfo = vx::getFxKind (kind);
            // All low, all high, and the two alternations of the five controls.
            for (int pattern = 0; pattern < 4; ++pattern)
            {
                vx::FxSlotValues values {};
                for (int c = 0; c < vx::kNumFxControls; ++c)
                {
                    const bool high = pattern == 1 || (pattern == 2 && c % 2 == 0) || (pattern == 3 && c % 2 == 1);
                    const auto& p = kindInfo.params[(size_t) c];
                    values[(size_t) c] = high ? p.max : p.min;
                }
                SlotRig rig;
                rig.rack.prepare (rate, kBlock);
                rig.set (kind, values);
                const auto out = rig.run (input);
                const auto& unit = rig.rack.getUnit (0);
                SCOPED_TRACE (juce::String (kindInfo.label) + " at " + juce::String (rate) + " Hz, pattern "
                              + juce::String (pattern));
                EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
                EXPECT_EQ (unit.nonFiniteResets, 0);
                EXPECT_LT (std::max (peak (out.left), peak (out.right)), 64.0f);   // as loose as the 60 s test above
            }
        }
    }
}

TEST (FxRack, NonFiniteStatesAreResetAndNeverReachTheOutput)
{
    // A slot fed a NaN directly (the rack itself never does this) ends up with a NaN state: the call that finds
    // its output non-finite resets the unit, and the next call processes cleanly again.
    SlotRig rig;
    rig.set (vx::kFxEq, { 6.0f, 3.0f, 1000.0f, 6.0f, 100.0f });
    const auto probe = sine (kBlock, 440.0, 0.5f);
    rig.run (sine (20 * kBlock, 440.0, 0.5f));
    Signal poisoned = probe;
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    rig.run (poisoned);
    EXPECT_EQ (rig.rack.getUnit (0).nonFiniteResets, 1);
    const auto after = rig.run (probe);
    EXPECT_TRUE (allFinite (after.left) && allFinite (after.right));
    EXPECT_GT (rms (after.left), 0.1);
    EXPECT_EQ (rig.rack.getUnit (0).nonFiniteResets, 1);

    // Through the whole rack, non-finite input (a fault upstream) is silenced before any slot sees it.
    vx::FxRack rack;
    rack.prepare (kRate, kBlock);
    auto p = plainParams();
    setSlot (p, 0, vx::kFxEspacio, { 0.5f, 2.0f, 10.0f, 0.5f, 1.0f });
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int b = 0; b < 20; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy (probe.begin(), probe.end(), buffer.getWritePointer (ch));
        if (b == 5)
        {
            buffer.setSample (0, 10, std::numeric_limits<float>::infinity());
            buffer.setSample (1, 20, std::numeric_limits<float>::quiet_NaN());
        }
        rack.process (buffer, p, 120.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << b << " " << i;
    }
    EXPECT_EQ (rack.getUnit (0).nonFiniteResets, 0);
}

// The rack's mixing loops exist once per instruction set from one text, without fused multiply-adds: with empty
// slots the two paths give the same samples and meters bit for bit. Cases: serial and parallel, mono, the
// limiter at rest, the limiter working on a signal over its ceiling, non-finite input samples (silenced), blocks
// of 512 and of 509.
TEST (FxRack, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    struct Case { int route; bool mono, limiter; float level; int block; bool poisoned; };
    const Case cases[] = { { 0, false, true, 0.5f, 512, false }, { 1, false, true, 0.5f, 509, false },
                           { 0, true, false, 0.5f, 509, false }, { 0, false, true, 2.0f, 512, false },
                           { 1, true, true, 3.0f, 509, false }, { 0, false, true, 0.5f, 509, true } };
    for (const auto& c : cases)
    {
        auto p = plainParams();
        p.busRoute = c.route;
        p.mono = c.mono;
        p.limiter = c.limiter;
        p.busAMix = 0.7f;
        p.busAGain = 1.3f;
        p.busBMix = 0.4f;
        p.busBGain = 0.8f;
        p.sendAmount = 0.6f;
        p.sendGain = 0.9f;
        p.volume = 1.1f;
        Stereo in { noise (9000, c.level, 5), noise (9000, c.level, 6) };
        if (c.poisoned)
        {
            in.left[1000] = std::numeric_limits<float>::quiet_NaN();
            in.right[3001] = std::numeric_limits<float>::infinity();
        }
        Stereo out[2];
        float meters[2][vx::FxRack::kMeterCount] {};
        for (int path = 0; path < 2; ++path)
        {
            vx::simd::usePath (path == 0 ? vx::simd::Path::sse2 : vx::simd::Path::avx2);
            vx::FxRack rack;
            out[path] = runRack (rack, p, in, c.block);
            for (int m = 0; m < vx::FxRack::kMeterCount; ++m)
                meters[path][m] = rack.getMeter ((vx::FxRack::Meter) m);
        }
        vx::simd::usePath (vx::simd::startupPath());
        const auto what = ::testing::Message() << "route " << c.route << " mono " << c.mono << " level " << c.level;
        EXPECT_EQ (out[0].left, out[1].left) << what;
        EXPECT_EQ (out[0].right, out[1].right) << what;
        EXPECT_TRUE (allFinite (out[0].left) && allFinite (out[0].right)) << what;
        for (int m = 0; m < vx::FxRack::kMeterCount; ++m)
            EXPECT_EQ (meters[0][m], meters[1][m]) << what << " meter " << m;
    }
}

// Each kind on its heaviest settings, on the AVX2 kernels where the processor has them: the same input through
// two fresh slots gives the same samples bit for bit (nothing in the kernels depends on memory layout, timing
// or earlier calls).
TEST (FxRackSlot, KernelsRepeatExactly)
{
    vx::simd::usePath (vx::simd::Path::avx2);
    const auto left = noise (96000, 0.5f, 81), right = noise (96000, 0.5f, 82);
    for (int kind = 1; kind < vx::kFxKindCount; ++kind)
    {
        Stereo out[2];
        for (auto& o : out)
        {
            SlotRig rig;
            rig.set (kind, kHeavySlotValues[kind]);
            o = rig.run (left, right, 509);
        }
        EXPECT_EQ (out[0].left, out[1].left) << "kind " << kind;
        EXPECT_EQ (out[0].right, out[1].right) << "kind " << kind;
    }
    vx::simd::usePath (vx::simd::startupPath());
}
