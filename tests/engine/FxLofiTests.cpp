// LO-FI: bit depth as distinct output levels, sample-rate reduction, drive, noise and its seed.

#include "support/FxSignals.h"

#include <gtest/gtest.h>

#include <set>

using namespace fxtest;

TEST (FxLofi, BitDepthGivesTwoToTheBitsPlusOneLevels)
{
    for (int bits : { 2, 3, 4, 6 })
    {
        // Hold 40 samples: the tone filter has settled on the held value by the end of each hold.
        SlotRig rig;
        rig.set (vx::kFxLofi, { (float) bits, 40.0f, 0.0f, 20000.0f, 0.0f });
        rig.settle();
        const int n = 96000;
        Signal ramp ((size_t) n);
        for (int i = 0; i < n; ++i)
            ramp[(size_t) i] = -1.0f + 2.0f * (float) i / (float) (n - 1);
        const auto out = rig.run (ramp);

        const double steps = std::pow (2.0, bits - 1);
        std::set<long> levels;
        for (int i = 78; i < n; i += 40)
        {
            const double scaled = out.left[(size_t) i] * steps;
            // Allowance: the settled fade leaves about 6e-5 of the dry ramp in the mix.
            EXPECT_NEAR (scaled, std::round (scaled), 0.01) << bits << " bits";
            levels.insert (std::lround (scaled));
        }
        EXPECT_EQ ((int) levels.size(), 2 * (int) steps + 1) << bits << " bits";
    }
}

TEST (FxLofi, HoldPeriodReducesTheSampleRate)
{
    // Holding every 4th sample of a 1 kHz tone mirrors it around 12 kHz; holding every sample does not.
    auto imageToTone = [] (float hold)
    {
        SlotRig rig;
        rig.set (vx::kFxLofi, { 16.0f, hold, 0.0f, 20000.0f, 0.0f });
        rig.settle();
        const auto out = slice (rig.run (sine (96000, 1000.0, 0.5f)).left, 48000, 48000);
        return amplitudeAt (out, 11000.0) / amplitudeAt (out, 1000.0);
    };
    EXPECT_GT (toDb (imageToTone (4.0f)), -30.0);
    EXPECT_LT (toDb (imageToTone (1.0f)), -80.0);
}

TEST (FxLofi, FirstHeldValueComesOnTheHoldthSample)
{
    SlotRig rig;
    rig.set (vx::kFxLofi, { 16.0f, 4.0f, 0.0f, 20000.0f, 0.0f });
    const auto out = rig.run (Signal (8, 0.5f));
    // Samples 0 to 2 hold the reset value; the fade's dry part is all that sounds there.
    const auto dryOnly = [] (int i) { return 0.5 * std::min (1.0, 2.0 * std::exp (-(i + 1) / 960.0)); };
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (out.left[(size_t) i], dryOnly (i), 1e-4) << i;
    EXPECT_GT (out.left[3], dryOnly (3) + 1e-4);
}

TEST (FxLofi, DriveSaturatesBeforeQuantising)
{
    SlotRig rig;
    rig.set (vx::kFxLofi, { 16.0f, 1.0f, 24.0f, 20000.0f, 0.0f });
    rig.settle();
    const auto out = slice (rig.run (sine (96000, 1000.0, 0.5f)).left, 48000, 48000);
    EXPECT_LT (peak (out), 1.05f);
    EXPECT_GT (amplitudeAt (out, 3000.0) / amplitudeAt (out, 1000.0), 0.1);
}

TEST (FxLofi, NoiseIsDeterministicForASeed)
{
    auto render = [] (juce::int64 seed)
    {
        SlotRig rig;
        rig.rack.setRandomSeed (seed);
        rig.set (vx::kFxLofi, { 16.0f, 1.0f, 0.0f, 20000.0f, 1.0f });
        rig.settle();
        return rig.run (silence (4800));
    };
    const auto a = render (1), b = render (1), c = render (2);
    EXPECT_EQ (a.left, b.left);
    EXPECT_NE (a.left, c.left);
    EXPECT_NE (a.left, a.right);
    // Level 0.04 of uniform noise: rms 0.04 / sqrt(3) before the tone filter, which lets nearly all of it pass.
    EXPECT_NEAR (rms (a.left), 0.04 / std::sqrt (3.0), 0.006);
}

TEST (FxLofi, ToneIsATwoPoleLowPassAtItsFrequency)
{
    // 16 bits, every sample held, no drive or noise: what remains is the tone filter, two equal one-pole
    // low-passes (pole c = exp(-2 pi f / rate)). A sine's level after it against that law, at a quarter of the
    // tone, at the tone and at four times it, for tones across the control's range.
    for (const float tone : { 500.0f, 2000.0f, 8000.0f })
        for (const double ratio : { 0.25, 1.0, 4.0 })
        {
            SlotRig rig;
            rig.set (vx::kFxLofi, { 16.0f, 1.0f, 0.0f, tone, 0.0f });
            rig.settle();
            const double freq = tone * ratio;
            const auto in = sine (48000, freq, 0.5f);
            const auto out = rig.run (in);

            const double c = std::exp (-2.0 * juce::MathConstants<double>::pi * tone / kRate);
            const auto onePole = std::abs ((1.0 - c)
                                           / (1.0 - c * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * freq / kRate)));
            double inPower = 0.0, outPower = 0.0;
            for (size_t i = 4800; i < in.size(); ++i)
            {
                inPower += (double) in[i] * in[i];
                outPower += (double) out.left[i] * out.left[i];
            }
            // 2 % of the level: the 16-bit steps and the settled fade's trace of the dry signal lie far below it.
            EXPECT_NEAR (std::sqrt (outPower / inPower), onePole * onePole, 0.02 * onePole * onePole + 1.0e-4)
                << "tone " << tone << " Hz, sine at " << freq << " Hz";
        }
}
