#include "engine/Engine.h"
#include "engine/VoiceRender.h"
#include "engine/WavetableOsc.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr float kGlideThreshold = 5.0e-4f;
constexpr float kLayerGate = 1.0e-4f;   // a layer at or below this gain is not generated
} // namespace

void Engine::renderVoice (Voice& v, float* left, float* right, int n, const EngineParams& p,
                          const SourceValues& blockSources) noexcept
{
    n = std::min (n, kSubBlock);

    // Sources of this voice and the three combiners (a combiner may read the ones before it).
    SourceValues src = blockSources;
    src[SourceValues::velocity] = v.velocity;
    src[SourceValues::key] = (float) (v.note - 36) / 60.0f;
    for (int k = 0; k < Voice::kEnvelopes; ++k)
        src[SourceValues::env1 + k] = v.env[(size_t) k].level;
    for (int k = 0; k < kModulators; ++k)
    {
        const auto i = (size_t) k;
        const auto a = src[juce::jlimit (0, SourceValues::count - 1, p.combA[i])];
        const auto b = src[juce::jlimit (0, SourceValues::count - 1, p.combB[i])];
        const auto value = combineMod (a, b, p.combOp[i]);
        src[SourceValues::comb1 + k] = value;
        combValues[i].store (value, std::memory_order_relaxed);
    }

    // Matrix: contributions add in the normalised domain, then each destination maps through its range.
    std::array<float, dest::count> amount {};
    for (int i = 0; i < EngineParams::kModSlots; ++i)
    {
        const auto s = p.modSrc[(size_t) i];
        const auto d = p.modDst[(size_t) i];
        if (s >= 1 && s < SourceValues::count && d >= 1 && d < dest::count)
            amount[(size_t) d] += p.modAmt[(size_t) i] * src[s];
    }
    std::array<float, dest::count> mp {};
    for (int d = 1; d < dest::count; ++d)
    {
        const auto i = (size_t) d;
        mp[i] = amount[i] == 0.0f ? basePlain[i]
                                  : p.destRange[i].convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.destBase[i] + amount[i]));
    }

    // Pitch.
    if (p.glide > kGlideThreshold)
        v.currentFreq = v.targetFreq + (v.currentFreq - v.targetFreq) * std::exp (-(double) n / ((double) p.glide * sampleRate));
    else
        v.currentFreq = v.targetFreq;
    const double bendFactor = blockBendFactor;
    const double pitch = v.currentFreq * bendFactor;

    // Layer gains from the fusion pad and the routing into the two filters.
    const auto weights = fusionWeights (mp[dest::fx], mp[dest::fy]);
    const float waveGain = p.w_on ? mp[dest::wVol] * weights.wave : 0.0f;
    const float grainGain = p.g_on ? mp[dest::gVol] * weights.grain : 0.0f;
    const float bodyGain = p.c_on ? mp[dest::cVol] * weights.body : 0.0f;
    const auto [w1, w2] = filterRouteGains (p.w_froute);
    const auto [g1, g2] = filterRouteGains (p.g_froute);
    const auto [c1, c2] = filterRouteGains (p.c_froute);

    // Envelopes first: envelope 1 decides how many samples the voice still sounds in this sub-block.
    alignas (16) float env1[kSubBlock];
    const int m = Envelope::runTogether (v.env[0], v.env[1], v.env[2], env1, n);
    const bool ended = v.env[0].stage == Envelope::off;

    alignas (16) float waveL[kSubBlock];
    alignas (16) float waveR[kSubBlock];
    alignas (16) float grainL[kSubBlock];
    alignas (16) float grainR[kSubBlock];
    alignas (16) float body[kSubBlock];
    for (int j = 0; j < m; ++j)
        waveL[j] = waveR[j] = grainL[j] = grainR[j] = body[j] = 0.0f;

    if (waveGain > kLayerGate && blockWavetable != nullptr)
    {
        WavetableOsc::Settings s;
        s.unison = juce::jlimit (1, WavetableOsc::kMaxUnison, p.w_uni);
        const double tuneSemitones = (double) p.w_fine / 100.0 + (double) mp[dest::wTune];
        if (tuneSemitones != v.waveTuneSemitones)
        {
            v.waveTuneSemitones = tuneSemitones;
            v.waveTuneFactor = std::exp2 (tuneSemitones / 12.0);
        }
        s.frequency = pitch * v.waveTuneFactor;
        s.sampleRate = sampleRate;
        s.position = mp[dest::wPos];
        s.fmDepth = mp[dest::wFm];
        s.fold = mp[dest::wFold];
        s.detune = mp[dest::wDet];
        s.morph = mp[dest::wMorph];
        s.width = mp[dest::wWide];
        s.pan = p.w_pan;
        s.gain = waveGain;
        v.wave.setup (*blockWavetable, s);
        v.wave.render (v.unisonPhase.data(), v.fmPhase, m, waveL, waveR);
    }

    {
        GrainLayer::Settings g;
        g.start = mp[dest::gStart];
        g.sizeMs = mp[dest::gSize];
        g.density = mp[dest::gDens];
        g.spray = mp[dest::gSpray];
        g.pitch = mp[dest::gPitch];
        g.shape = mp[dest::gShape];
        g.width = mp[dest::gWide];
        g.reverse = p.g_rev;
        g.tune = p.g_tune;
        g.fineCents = p.g_fine;
        g.pan = p.g_pan;
        g.scan = p.g_scan;
        g.note = v.note;
        g.octave = p.oct;
        g.bend = bendFactor;
        grainPosition.store (v.grain.setup (g, blockGrainSource, n), std::memory_order_relaxed);
        if (grainGain > kLayerGate)
        {
            v.grain.process (blockGrainSource, grainL, grainR, m, v.random);
            for (int j = 0; j < m; ++j)
            {
                grainL[j] *= grainGain;
                grainR[j] *= grainGain;
            }
        }
    }

    if (bodyGain > kLayerGate)
    {
        BodyLayer::Settings b;
        b.frequency = pitch;
        b.tune = p.c_tune;
        b.subOctave = p.c_suboct;
        b.subShape = p.c_subshape;
        b.shape = mp[dest::cShape];
        b.noise = mp[dest::cNoise];
        b.sub = mp[dest::cSub];
        b.noiseType = p.c_ntype;
        b.noiseTone = p.c_ntone;
        b.highPassHz = p.c_hp;
        b.lowPassHz = p.c_lp;
        v.body.setup (b);
        v.body.process (body, m, v.random);
        for (int j = 0; j < m; ++j)
            body[j] *= bodyGain;
    }

    // Filters (one design per sub-block, shared by the left and right filter), routing and the output stage.
    const auto& design1 = v.filterDesign[0].get (p.f1_type, mp[dest::f1Cut], mp[dest::f1Res], mp[dest::f1Drive],
                                                 v.note, p.f1_key, sampleRate);
    const auto [f1L, f1R] = filterPan[0];
    const bool filter2 = p.f2_on;
    const float routeMix = mp[dest::route];
    static constexpr VoiceFilter::Coefficients unused {};   // constant-initialised: no guard on the audio thread
    const auto& design2 = filter2 ? v.filterDesign[1].get (p.f2_type, mp[dest::f2Cut], mp[dest::f2Res], p.f2_drive,
                                                           v.note, p.f2_key, sampleRate)
                                  : unused;
    const auto [f2L, f2R] = filterPan[1];

    const float outGain = (v.velocity * p.velamp + 1.0f - p.velamp) * mp[dest::amp] * 0.3f;
    const float pan = juce::jlimit (-1.0f, 1.0f, mp[dest::pan] + p.vpan);
    if (pan != v.outputPan)
    {
        v.outputPan = pan;
        v.outputPanGains = panGains (pan);
    }
    const auto [panL, panR] = v.outputPanGains;

    // Both channels side by side: the layers into the two filter inputs, filter 1 left and right in one pass,
    // its mix, then filter 2 the same way. The right channel is computed even for a mono output.
    alignas (16) float in1[2][kSubBlock];
    alignas (16) float in2[2][kSubBlock];
    alignas (16) float y[2][kSubBlock];
    const float* wave[2] = { waveL, waveR };
    const float* grain[2] = { grainL, grainR };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* wv = wave[ch];
        const float* gr = grain[ch];
        for (int j = 0; j < m; ++j)
        {
            const float a = wv[j] * w1 + gr[j] * g1 + body[j] * c1;
            in1[ch][j] = a;
            in2[ch][j] = wv[j] * w2 + gr[j] * g2 + body[j] * c2;
            y[ch][j] = a;
        }
    }

    auto& fl = v.filters;
    fl[0].setup (design1);
    fl[1].setup (design1);
    VoiceFilter::processPair (fl[0], fl[1], y[0], y[1], m);
    const float level1[2] = { p.f1_vol * f1L, p.f1_vol * f1R };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float mix1 = p.f1_mix * level1[ch];
        const float dry1 = (1.0f - p.f1_mix) * level1[ch];
        for (int j = 0; j < m; ++j)
            in1[ch][j] = in1[ch][j] * dry1 + y[ch][j] * mix1;   // filter 1's output o1
    }

    float* out[2] = { left, right };
    const float outputGain[2] = { outGain * panL, outGain * panR };
    const int channels = right != nullptr ? 2 : 1;
    if (filter2)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < m; ++j)
                y[ch][j] = in2[ch][j] = in1[ch][j] * (1.0f - routeMix) + in2[ch][j];   // x2
        fl[2].setup (design2);
        fl[3].setup (design2);
        VoiceFilter::processPair (fl[2], fl[3], y[0], y[1], m);
        const float level2[2] = { p.f2_vol * f2L, p.f2_vol * f2R };
        for (int ch = 0; ch < channels; ++ch)
        {
            const float mix2 = p.f2_mix * level2[ch];
            const float dry2 = (1.0f - p.f2_mix) * level2[ch];
            const float gain = outputGain[ch];
            float* o = out[ch];
            for (int j = 0; j < m; ++j)
                o[j] += (in2[ch][j] * dry2 + y[ch][j] * mix2 + in1[ch][j] * routeMix) * gain * env1[j];
        }
    }
    else
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float gain = outputGain[ch];
            float* o = out[ch];
            for (int j = 0; j < m; ++j)
                o[j] += (in1[ch][j] + in2[ch][j]) * gain * env1[j];
        }
    }

    if (ended)
        v.active = false;
}

} // namespace vx
