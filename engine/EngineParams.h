#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vx
{

// The voice engine's view of the parameters for one audio block, filled by the processor before the sequencer and
// the engine run, and read through a const reference for the whole block.
//
// The thirty modulation destinations arrive as normalised base values (destBase, 0..1, including each parameter's
// skew) plus a copy of each destination's range (destRange), so the engine adds modulation in the normalised
// domain and maps the sum through the range. Every other field is a plain value: integers are the integer part
// of the plain value (choices deliver their index), switches are true above 0.5.
struct EngineParams
{
    static constexpr int kDestSlots = 40;
    static constexpr int kModSlots = 16;

    struct Envelope
    {
        float attack = 0.0f;   // seconds
        float decay = 0.0f;    // seconds
        float sustain = 0.0f;  // 0..1
        float release = 0.0f;  // seconds
        float curve = 0.0f;
    };

    std::array<float, kDestSlots> destBase {};

    int w_tab = 0;
    int g_src = 0;
    int f1_type = 0;
    int f2_type = 0;
    int mode = 0;
    int voices = 8;
    int w_uni = 3;
    int c_suboct = 1;   // octaves down: choice index + 1
    int c_ntype = 0;
    int c_subshape = 0;
    int w_froute = 0;
    int g_froute = 0;
    int c_froute = 0;

    bool w_on = true;
    bool g_on = true;
    bool c_on = true;
    bool f2_on = false;

    float f1_mix = 1.0f;
    float f2_mix = 1.0f;
    float f1_key = 0.0f;
    float f2_key = 0.0f;
    float f2_drive = 0.0f;
    float f1_pan = 0.0f;
    float f2_pan = 0.0f;
    float f1_vol = 1.0f;
    float f2_vol = 1.0f;
    float w_phase = 0.0f;
    float w_fine = 0.0f;
    float w_pan = 0.0f;
    float g_rev = 0.0f;
    float g_tune = 0.0f;
    float g_fine = 0.0f;
    float g_pan = 0.0f;
    float g_scan = 0.0f;
    float c_tune = 0.0f;
    float c_ntone = 0.0f;
    float c_hp = 20.0f;
    float c_lp = 20000.0f;
    float glide = 0.0f;
    float velamp = 0.75f;
    float vpan = 0.0f;
    float vel_curve = 0.0f;
    float pb_range = 2.0f;

    int oct = 0;

    std::array<Envelope, 3> env {};

    std::array<float, 3> lfoRate {};
    std::array<int, 3> lfoSync {};    // 0 = free-running, else the sync choice index
    std::array<int, 3> lfoShape {};

    std::array<int, 3> funcSync {};   // choice index + 1
    std::array<int, 3> rndSync {};
    std::array<float, 3> rndSmooth {};

    std::array<int, 3> combA {};
    std::array<int, 3> combB {};
    std::array<int, 3> combOp {};

    std::array<float, 4> macro {};

    std::array<int, kModSlots> modSrc {};
    std::array<int, kModSlots> modDst {};
    std::array<float, kModSlots> modAmt {};

    // Set once at processor construction (copying a range may allocate); constant afterwards.
    std::array<juce::NormalisableRange<float>, kDestSlots> destRange {};
};

} // namespace vx
