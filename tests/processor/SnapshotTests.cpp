/*
 * Checks how rendering turns parameter values into the plain structures read by the sound code:
 * engineParams for the engine and fxParams for the effects rack. The fixture tests set parameters,
 * call render() and only then look at the structures, since that call takes the snapshot. Along
 * the way values change form: decibels become gains, some choice indices are shifted, destination
 * bases are normalised, and the macros m3 and m4 add offsets that must not reach the parameters
 * themselves.
 */
#include "support/ProcessorFixture.h"

#include <cmath>
#include <functional>

using Snapshot = ProcessorFixture;

namespace
{
// These index destBase, destRange and destinationParams alike. kAmp and kPan have no parameter
// behind them, so their pointers are null and their bases and ranges are fixed values.
constexpr int kAmp = 23;
constexpr int kPan = 24;
constexpr int kF1Cut = 18;

// Sets a slot control to the position of a plain value on a linear descriptor range.
void setSlotControl (VelqoraProcessor& p, int slot, int control, float plain, float min, float max)
{
    // A slot control holds a 0..1 position, not a plain value: 20 on a range of 0..24 is stored as
    // 20 / 24 = 0.8333. The two limits must differ, and a skewed control would need another
    // formula.
    p.setParamPlain ("fx" + juce::String (slot) + "_p" + juce::String (control), (plain - min) / (max - min));
}

// Switches the slot on as well, so a test that wants it off has to clear the "_on" parameter after
// this call.
void setSlot (VelqoraProcessor& p, int slot, int kind, float mix)
{
    p.setParamPlain ("fx" + juce::String (slot) + "_type", (float) kind);
    p.setParamPlain ("fx" + juce::String (slot) + "_on", 1.0f);
    p.setParamPlain ("fx" + juce::String (slot) + "_mix", mix);
}
} // namespace

//======================================================================================================================
TEST (BusDbToGain, BottomOfTheFaderIsSilence)
{
    struct Case { float db; float gain; float tolerance; };
    // -39.9 dB is still exact silence although the formula would give about 0.0101, so the fader
    // cuts off just above its lowest position. A tolerance of 0 demands the exact value.
    const Case cases[] = {
        { -40.0f, 0.0f, 0.0f },
        { -39.9f, 0.0f, 0.0f },
        { -39.8f, 0.010233f, 1e-5f },   // 10^(-39.8/20)
        { 0.0f, 1.0f, 0.0f },
        { 6.0f, 1.995262f, 1e-5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (vx::busDbToGain (c.db), c.gain, c.tolerance) << c.db << " dB";
}

TEST_F (Snapshot, BusLevelsReachTheRackAsGains)
{
    // The three levels cover the bottom of the fader, a boost above unity and unity itself,
    // expected as gains of 0, 1.995 and 1.
    processor->setParamPlain ("busA_lvl", -40.0f);
    processor->setParamPlain ("busB_lvl", 6.0f);
    processor->setParamPlain ("send_lvl", 0.0f);
    processor->setParamPlain ("busA_mix", 0.3f);
    processor->setParamPlain ("send_amt", 0.4f);
    processor->setParamPlain ("fx_route", 1.0f);
    processor->setParamPlain ("vol", 0.6f);
    processor->setParamPlain ("fx_lim", 0.0f);
    processor->setParamPlain ("fx_mono", 1.0f);
    render();

    const auto& fp = processor->fxParams;
    // Compared exactly, because a bus at the bottom must be silent and not merely very quiet.
    EXPECT_EQ (fp.busAGain, 0.0f);
    EXPECT_NEAR (fp.busBGain, 1.995262f, 1e-5f);
    EXPECT_EQ (fp.sendGain, 1.0f);
    EXPECT_FLOAT_EQ (fp.busAMix, 0.3f);
    EXPECT_FLOAT_EQ (fp.sendAmount, 0.4f);   // m3 at 0 adds nothing
    EXPECT_EQ (fp.busRoute, 1);
    EXPECT_FLOAT_EQ (fp.volume, 0.6f);
    // The two switches are set to opposite states, so mixing them up would fail here.
    EXPECT_FALSE (fp.limiter);
    EXPECT_TRUE (fp.mono);
}

//======================================================================================================================
TEST_F (Snapshot, DestinationBasesAreNormalisedAndRangesCached)
{
    processor->setParamPlain ("f1_cut", 1000.0f);
    processor->setParamPlain ("w_pos", 0.25f);
    render();

    const auto& ep = processor->engineParams;
    EXPECT_NEAR (ep.destBase[kF1Cut], 0.5f, 1e-4f);   // its range is skewed to put 1000 Hz at the centre
    EXPECT_NEAR (ep.destBase[1], 0.25f, 1e-6f);
    // With no parameter to read, amplitude rests at full level and pan at the middle: 0.5 on the
    // range -1..1 is -1 + 0.5 * 2 = 0.
    EXPECT_EQ (ep.destBase[kAmp], 1.0f);
    EXPECT_EQ (ep.destBase[kPan], 0.5f);
    EXPECT_EQ (ep.destBase[0], 0.0f);
    // Destinations end at index 30; the spare slots behind them have to read 0.
    for (int i = 31; i < vx::EngineParams::kDestSlots; ++i)
        EXPECT_EQ (ep.destBase[(size_t) i], 0.0f) << i;

    const auto& amp = ep.destRange[kAmp];
    const auto& pan = ep.destRange[kPan];
    EXPECT_EQ (amp.start, 0.0f);
    EXPECT_EQ (amp.end, 1.0f);
    EXPECT_EQ (pan.start, -1.0f);
    EXPECT_EQ (pan.end, 1.0f);
    // Interval 0 and skew 1 mean a continuous, linear range, so a normalised offset moves these
    // two evenly over their whole span.
    for (const auto* r : { &amp, &pan })
    {
        EXPECT_EQ (r->interval, 0.0f);
        EXPECT_EQ (r->skew, 1.0f);
        EXPECT_FALSE (r->symmetricSkew);
    }
    // Indices 0 to 30 make 31 entries. Index 0 has no parameter either, which is why the loop
    // below starts at 1.
    EXPECT_EQ (processor->destinationParams.size(), 31);
    EXPECT_EQ (processor->destinationParams[kAmp], nullptr);
    EXPECT_EQ (processor->destinationParams[kPan], nullptr);
    EXPECT_EQ (processor->destinationParams[0], nullptr);

    // Every other destination is a parameter, its range copied whole and its base its normalised value.
    for (int i = 1; i <= 30; ++i)
    {
        if (i == kAmp || i == kPan)
            continue;

        auto* p = processor->destinationParams[i];
        // Has to stop the test on null, since the lines below read through the pointer.
        ASSERT_NE (p, nullptr) << "destination " << i;
        const auto& expected = p->getNormalisableRange();
        const auto& cached = ep.destRange[(size_t) i];
        EXPECT_EQ (cached.start, expected.start) << p->paramID;
        EXPECT_EQ (cached.end, expected.end) << p->paramID;
        EXPECT_EQ (cached.interval, expected.interval) << p->paramID;
        EXPECT_EQ (cached.skew, expected.skew) << p->paramID;
        // A NormalisableRange can carry its own conversion functions, which the four fields above
        // do not reveal. Converting one position through both ranges catches a copy that lost
        // them.
        EXPECT_FLOAT_EQ (cached.convertFrom0to1 (0.37f), expected.convertFrom0to1 (0.37f)) << p->paramID;
        EXPECT_EQ (ep.destBase[(size_t) i], p->getValue()) << p->paramID;
    }
}

TEST_F (Snapshot, EngineFieldsFollowTheirParameters)
{
    using EP = vx::EngineParams;
    // The field is fetched by a function that widens integers and switches to float, so one table
    // can hold settings of different types.
    struct Case { const char* id; float plain; std::function<float (const EP&)> field; float expected; };
    // Choice indices mostly pass through unchanged, but the func syncs arrive one higher (0
    // becomes 1, 8 becomes 9) while the LFO and rnd syncs do not. Numbers in ids such as "e2_d" or
    // "l3_rate" count from 1 and the arrays from 0, so e2 is env[1]; the "mod" ids already count
    // from 0, so mod7 is modDst[7].
    const Case cases[] = {
        { "c_suboct", 1.0f, [] (const EP& e) { return (float) e.c_suboct; }, 2.0f },   // "-2": two octaves down
        { "func2_sync", 0.0f, [] (const EP& e) { return (float) e.funcSync[1]; }, 1.0f },
        { "func3_sync", 8.0f, [] (const EP& e) { return (float) e.funcSync[2]; }, 9.0f },
        { "voices", 7.0f, [] (const EP& e) { return (float) e.voices; }, 7.0f },
        { "oct", -2.0f, [] (const EP& e) { return (float) e.oct; }, -2.0f },
        { "w_tab", 6.0f, [] (const EP& e) { return (float) e.w_tab; }, 6.0f },
        { "f2_type", 4.0f, [] (const EP& e) { return (float) e.f2_type; }, 4.0f },
        { "w_on", 0.0f, [] (const EP& e) { return e.w_on ? 1.0f : 0.0f; }, 0.0f },
        { "f2_on", 1.0f, [] (const EP& e) { return e.f2_on ? 1.0f : 0.0f; }, 1.0f },
        { "c_hp", 440.0f, [] (const EP& e) { return e.c_hp; }, 440.0f },
        { "pb_range", 12.0f, [] (const EP& e) { return e.pb_range; }, 12.0f },
        { "e2_d", 1.5f, [] (const EP& e) { return e.env[1].decay; }, 1.5f },
        { "e3_s", 0.2f, [] (const EP& e) { return e.env[2].sustain; }, 0.2f },
        { "e1_c", -0.5f, [] (const EP& e) { return e.env[0].curve; }, -0.5f },
        { "l3_rate", 7.0f, [] (const EP& e) { return e.lfoRate[2]; }, 7.0f },
        { "l2_sync", 9.0f, [] (const EP& e) { return (float) e.lfoSync[1]; }, 9.0f },
        { "l1_shape", 5.0f, [] (const EP& e) { return (float) e.lfoShape[0]; }, 5.0f },
        { "rnd2_sync", 6.0f, [] (const EP& e) { return (float) e.rndSync[1]; }, 6.0f },
        { "rnd3_smooth", 0.8f, [] (const EP& e) { return e.rndSmooth[2]; }, 0.8f },
        { "comb1_b", 24.0f, [] (const EP& e) { return (float) e.combB[0]; }, 24.0f },
        { "comb3_op", 4.0f, [] (const EP& e) { return (float) e.combOp[2]; }, 4.0f },
        { "m4", 0.9f, [] (const EP& e) { return e.macro[3]; }, 0.9f },
        { "mod15_src", 24.0f, [] (const EP& e) { return (float) e.modSrc[15]; }, 24.0f },
        { "mod7_dst", 30.0f, [] (const EP& e) { return (float) e.modDst[7]; }, 30.0f },
        { "mod0_amt", -0.75f, [] (const EP& e) { return e.modAmt[0]; }, -0.75f },
    };

    // Everything is set before the single render, so the settings must hold side by side in one
    // snapshot.
    for (const auto& c : cases)
        processor->setParamPlain (c.id, c.plain);
    render();

    for (const auto& c : cases)
    {
        // setParamPlain ignores unknown ids, so a misspelt one is reported here instead of passing
        // for a wrongly wired field.
        ASSERT_NE (processor->findParam (c.id), nullptr) << c.id;
        // Skewed ranges store a plain value through its normalised position: allow a relative 1e-6.
        EXPECT_NEAR (c.field (processor->engineParams), c.expected, 1e-6f * std::max (1.0f, std::abs (c.expected))) << c.id;
    }
}

//======================================================================================================================
TEST_F (Snapshot, MacroOffsetsPushOnlyTheRackSettings)
{
    // Slot 0 reverb, slot 1 SATURA at 20 dB, slot 2 SATURA at 6 dB, slot 3 LO-FI at 0 dB, slot 4 delay,
    // slot 7 reverb on the send bus. EMPUJE of SATURA (control 0) and of LO-FI (control 2) both span 0..24 dB.
    setSlot (*processor, 0, 2, 0.8f);
    setSlot (*processor, 1, 1, 1.0f);
    setSlotControl (*processor, 1, 0, 20.0f, 0.0f, 24.0f);
    setSlot (*processor, 2, 1, 1.0f);
    setSlotControl (*processor, 2, 0, 6.0f, 0.0f, 24.0f);
    setSlot (*processor, 3, 9, 1.0f);
    setSlotControl (*processor, 3, 2, 0.0f, 0.0f, 24.0f);
    // Starting from 0.1 leaves room to see the full mix offset of m3, which slot 0 at 0.8 cannot
    // show.
    setSlot (*processor, 4, 3, 0.1f);
    setSlot (*processor, 7, 2, 0.5f);
    processor->setParamPlain ("send_amt", 0.7f);

    struct Case { float m3, m4; float mix0, mix4, mix7, drive1, drive2, lofi3, send; };
    // m3 at 1 adds 0.3 to a mix: the delay goes from 0.1 to 0.4, and the reverb would reach 1.1
    // but is held at 1. m4 at 0.5 adds 7 dB to SATURA, so 6 becomes 13 and 20 would become 27 but
    // stops at 24, and it adds 5 dB to LO-FI.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.8f, 0.1f, 0.5f, 20.0f, 6.0f, 0.0f, 0.7f },           // the parameters as they are
        { 1.0f, 0.0f, 1.0f, 0.4f, 0.5f, 20.0f, 6.0f, 0.0f, 1.0f },           // capped; send-bus reverb untouched
        { 0.0f, 0.5f, 0.8f, 0.1f, 0.5f, 24.0f, 13.0f, 5.0f, 0.7f },          // drive capped at 24 dB
        { 0.0005f, 0.0f, 0.8f, 0.1f, 0.5f, 20.0f, 6.0f, 0.0f, 0.700225f },   // below the slot threshold
    };

    for (const auto& c : cases)
    {
        // Both macros are written on each pass because the processor keeps them between passes.
        // The third row expects the mixes back at 0.8 and 0.1, so offsets must start from the
        // parameters at each render and not pile up.
        processor->setParamPlain ("m3", c.m3);
        processor->setParamPlain ("m4", c.m4);
        render();

        const auto& fp = processor->fxParams;
        const auto what = "m3 " + std::to_string (c.m3) + ", m4 " + std::to_string (c.m4);
        EXPECT_NEAR (fp.slotMix[0], c.mix0, 1e-5f) << what;
        EXPECT_NEAR (fp.slotMix[4], c.mix4, 1e-5f) << what;
        EXPECT_NEAR (fp.slotMix[7], c.mix7, 1e-5f) << what;
        EXPECT_NEAR (fp.slotParam[1][0], c.drive1, 1e-4f) << what;
        EXPECT_NEAR (fp.slotParam[2][0], c.drive2, 1e-4f) << what;
        EXPECT_NEAR (fp.slotParam[3][2], c.lofi3, 1e-4f) << what;
        // The send still follows m3 at 0.0005, by 0.45 * 0.0005 = 0.000225, where the slot mixes
        // stay put. At m3 = 1 the same factor would give 1.15, which is capped at 1.
        EXPECT_NEAR (fp.sendAmount, c.send, 1e-6f) << what;

        // The parameters themselves keep their values.
        EXPECT_NEAR (processor->getParamValue ("fx0_mix"), 0.8f, 1e-6f) << what;
        EXPECT_NEAR (processor->getParamValue ("send_amt"), 0.7f, 1e-6f) << what;
        // getFxParamValue converts the stored position back to plain units, so this reads 20 dB
        // and not 0.8333.
        EXPECT_NEAR (processor->getFxParamValue (1, 0), 20.0f, 1e-4f) << what;
    }
}

TEST_F (Snapshot, SlotSettingsMatchTheSlotParameters)
{
    setSlot (*processor, 5, 7, 0.45f);              // EQ
    processor->setParamPlain ("fx5_on", 0.0f);
    processor->setParamPlain ("fx5_p2", 0.3f);      // FREC. MEDIOS, skewed
    setSlot (*processor, 8, 10, 1.0f);              // FILTRO
    processor->setParamPlain ("fx8_p3", 0.7f);      // LFO choice
    render();

    const auto& fp = processor->fxParams;
    // A slot that is switched off still passes its kind and mix to the rack; only its on flag
    // changes.
    EXPECT_EQ (fp.slotKind[5], 7);
    EXPECT_FALSE (fp.slotOn[5]);
    EXPECT_FLOAT_EQ (fp.slotMix[5], 0.45f);
    EXPECT_EQ (fp.slotKind[8], 10);
    EXPECT_TRUE (fp.slotOn[8]);

    // Covers the untouched slots too. The expected numbers come from the processor's own
    // conversion, so this shows that the snapshot agrees with getFxParamValue. It relies on m3 and
    // m4 being left alone, as a drive offset from m4 would make the two differ.
    for (int s = 0; s < vx::FxRackParams::kSlots; ++s)
        for (int j = 0; j < vx::FxRackParams::kSlotParams; ++j)
            EXPECT_FLOAT_EQ (fp.slotParam[(size_t) s][(size_t) j], processor->getFxParamValue (s, j))
                << "slot " << s << " control " << j;
}
