// FILTRO: responses of the three types, resonance, the LFO's tempo-synced sweep and its off state.

#include "support/FxSignals.h"

#include "engine/fx/FxFilter.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{

Signal filterImpulseResponse (vx::FxSlotValues values)
{
    return slotImpulseResponse (vx::kFxFiltro, values, 16384).left;
}

} // namespace

TEST (FxFilter, TypesHaveTheirResponses)
{
    struct Case { float type; double freq, expectedDb, tolerance; };
    const Case cases[] = {
        // At no resonance the filter's Q is 0.5: -6 dB at the cutoff for low- and high-pass. The far values are
        // the analog prototype's at the bilinear-warped frequency (10 kHz maps to 11.71 x the cutoff).
        { 0.0f, 100.0, 0.0, 0.2 }, { 0.0f, 1000.0, -6.02, 0.2 }, { 0.0f, 10000.0, -42.8, 0.3 },
        { 1.0f, 10000.0, 0.0, 0.2 }, { 1.0f, 1000.0, -6.02, 0.2 }, { 1.0f, 100.0, -40.1, 0.3 },
        { 2.0f, 1000.0, 0.0, 0.1 }, { 2.0f, 100.0, -14.0, 0.3 }, { 2.0f, 10000.0, -15.41, 0.3 },
    };
    for (const auto& c : cases)
    {
        const auto ir = filterImpulseResponse ({ c.type, 1000.0f, 0.0f, 0.0f, 0.5f });
        EXPECT_NEAR (toDb (responseAt (ir, c.freq)), c.expectedDb, c.tolerance) << "type " << c.type << " at " << c.freq;
    }
}

TEST (FxFilter, ResonanceRaisesTheCutoffPeak)
{
    const auto ir = filterImpulseResponse ({ 0.0f, 1000.0f, 1.0f, 0.0f, 0.0f });
    EXPECT_NEAR (toDb (responseAt (ir, 1000.0)), toDb (1.0 / 0.06), 0.5);   // Q = 1 / k at full resonance
}

TEST (FxFilter, LfoOffHoldsTheCutoff)
{
    SlotRig rig;
    rig.set (vx::kFxFiltro, { 0.0f, 10.0f, 0.0f, 0.0f, 1.0f });   // 10 Hz asks below the 20 Hz floor
    rig.settle();
    EXPECT_EQ (rig.rack.getUnit (0).modPhase, 0.0);
    const auto floorIr = filterImpulseResponse ({ 0.0f, 10.0f, 0.0f, 0.0f, 1.0f });
    const auto at20 = filterImpulseResponse ({ 0.0f, 20.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (floorIr, at20);
}

TEST (FxFilter, LfoSweepsAtTheNoteValueOfTheTempo)
{
    struct Case { float lfo; double bpm, expectedHz; };
    const Case cases[] = {
        { 3.0f, 120.0, 2.0 },    // 1/4 at 120 bpm: one cycle per 0.5 s
        { 4.0f, 90.0, 3.0 },     // 1/8 at 90 bpm
        { 1.0f, 150.0, 0.625 },  // 1/1
    };
    for (const auto& c : cases)
    {
        SlotRig rig;
        rig.bpm = c.bpm;
        rig.set (vx::kFxFiltro, { 0.0f, 1000.0f, 0.0f, c.lfo, 1.0f });
        rig.settle();
        const auto out = rig.run (sine (8 * 48000, 1000.0, 0.3f)).left;
        const auto env = envelope (out, 240);
        std::vector<double> times;
        for (size_t i = 0; i < env.size(); ++i)
            times.push_back (240.0 * (double) i + 120.0);
        EXPECT_NEAR (crossingRate (times, env), c.expectedHz, 0.03 * c.expectedHz) << "lfo " << c.lfo;
        // Three octaves either way: the 1 kHz tone swings from nearly unfiltered to deep in the stop band.
        const auto [lo, hi] = std::minmax_element (env.begin() + 40, env.end());
        EXPECT_GT (toDb (*hi / *lo), 25.0);
    }
}

// The response the editor draws (vx::filterResponse) is the one the filter runs: measured from its impulse
// response at each type, resonance and a cutoff above the ceiling, within 0.05 dB (the analysis window's spread),
// 0.3 dB deep in a stop band (below -40 dB, where the float states' rounding shows).
TEST (FxFilter, DrawnResponseIsTheRunningOne)
{
    struct Case { float type, cutoff, resonance; };
    const Case cases[] = { { 0.0f, 1000.0f, 0.0f }, { 0.0f, 2500.0f, 0.8f }, { 1.0f, 600.0f, 0.5f },
                           { 2.0f, 4000.0f, 0.3f }, { 0.0f, 30000.0f, 0.2f } };
    for (const auto& c : cases)
    {
        const auto ir = filterImpulseResponse ({ c.type, c.cutoff, c.resonance, 0.0f, 0.0f });
        const auto coefficients = vx::filterCoefficients (c.cutoff, c.resonance, kRate);
        for (const double f : { 200.0, 900.0, 3000.0, 12000.0 })
        {
            const double drawn = toDb (std::abs (vx::filterResponse ((int) c.type, coefficients, f, kRate)));
            EXPECT_NEAR (toDb (responseAt (ir, f)), drawn, drawn > -40.0 ? 0.05 : 0.3) << "type " << c.type << " at " << c.cutoff << ", " << f << " Hz";
        }
    }
}
