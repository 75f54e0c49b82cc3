#include "engine/DspMath.h"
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

// The voices of a sub-block are rendered step by step side by side: every sounding voice's layers into its
// filter inputs first, then filter 1 of all of them, each voice's filter 1 mix, filter 2 of all of them, and each
// voice's output in voice order. A step works on one voice at a time except the filter steps, which hand the
// voices to the filters two at a time (the AVX2 kernels run two voices' recursions in one pass). Every voice
// performs exactly the operations it would rendered start to end on its own, and the outputs are added in voice
// order, so the result is the same bit for bit (setVoicesSideBySide (false) renders that way, for the tests).
int Engine::renderVoices (float* left, float* right, int n, const EngineParams& p, const SourceValues& sources) noexcept
{
    n = std::min (n, kSubBlock);
    int count = 0;
    for (int i = 0; i < kVoices; ++i)
        if (voices[(size_t) i].active)
            soundingVoices[(size_t) count++] = i;

    if (! voicesSideBySide)
    {
        for (int k = 0; k < count; ++k)
            renderVoice (voices[(size_t) soundingVoices[(size_t) k]], left, right, n, p, sources);
        return count;
    }

    for (int k = 0; k < count; ++k)
    {
        const auto i = (size_t) soundingVoices[(size_t) k];
        voiceLayers (voices[i], voiceWork[i], n, p, sources);
    }
    runVoiceFilters (count, 0);
    for (int k = 0; k < count; ++k)
        voiceFilter1Mix (voiceWork[(size_t) soundingVoices[(size_t) k]], p);
    if (p.f2_on)
        runVoiceFilters (count, 2);
    for (int k = 0; k < count; ++k)
    {
        const auto i = (size_t) soundingVoices[(size_t) k];
        voiceOutput (voices[i], voiceWork[i], left, right, p);
    }
    return count;
}

void Engine::renderVoice (Voice& v, float* left, float* right, int n, const EngineParams& p,
                          const SourceValues& sources) noexcept
{
    auto& w = voiceWork[(size_t) (&v - voices.data())];
    voiceLayers (v, w, std::min (n, kSubBlock), p, sources);
    VoiceFilter::processPair (v.filters[0], v.filters[1], w.y[0], w.y[1], w.samples);
    voiceFilter1Mix (w, p);
    if (p.f2_on)
        VoiceFilter::processPair (v.filters[2], v.filters[3], w.y[0], w.y[1], w.samples);
    voiceOutput (v, w, left, right, p);
}

void Engine::runVoiceFilters (int count, int firstFilter) noexcept
{
    const auto f = (size_t) firstFilter;
    const auto alone = [this, f] (int i) {
        auto& v = voices[(size_t) i];
        auto& w = voiceWork[(size_t) i];
        VoiceFilter::processPair (v.filters[f], v.filters[f + 1], w.y[0], w.y[1], w.samples);
    };
    // Voices pair in voice order; a voice that ends within the sub-block renders fewer samples than its
    // neighbour, and takes its filters alone.
    int waiting = -1;
    for (int k = 0; k < count; ++k)
    {
        const int i = soundingVoices[(size_t) k];
        if (waiting >= 0 && voiceWork[(size_t) waiting].samples == voiceWork[(size_t) i].samples)
        {
            auto& a = voiceWork[(size_t) waiting];
            auto& b = voiceWork[(size_t) i];
            float* const first[2] = { a.y[0], a.y[1] };
            float* const second[2] = { b.y[0], b.y[1] };
            VoiceFilter::processTwoVoices (voices[(size_t) waiting].filters.data() + f,
                                           voices[(size_t) i].filters.data() + f, first, second, a.samples);
            waiting = -1;
        }
        else
        {
            if (waiting >= 0)
                alone (waiting);
            waiting = i;
        }
    }
    if (waiting >= 0)
        alone (waiting);
}

void Engine::voiceLayers (Voice& v, VoiceWork& w, int n, const EngineParams& p,
                          const SourceValues& blockSources) noexcept
{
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

    // Matrix: contributions add in the normalised domain, then each destination maps through its range (a sum that
    // is no number maps to the range's start, so every destination value is a finite value inside its range).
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
        mp[i] = amount[i] == 0.0f
                    ? basePlain[i]
                    : p.destRange[i].convertFrom0to1 (dsp::clampSetting (p.destBase[i] + amount[i], 0.0f, 1.0f));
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
    const int m = Envelope::runTogether (v.env[0], v.env[1], v.env[2], w.env1, n);
    w.samples = m;
    w.ended = v.env[0].stage == Envelope::off;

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
        g.octave = soundingOctave (v.note, p.oct);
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
        b.keyFrequency = v.targetFreq;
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

    // Filters (one design per sub-block, shared by the left and right filter), set up here for the filter steps.
    auto& fl = v.filters;
    const auto& design1 = v.filterDesign[0].get (p.f1_type, mp[dest::f1Cut], mp[dest::f1Res], mp[dest::f1Drive],
                                                 v.note, p.f1_key, sampleRate);
    fl[0].setup (design1);
    fl[1].setup (design1);
    if (p.f2_on)
    {
        const auto& design2 = v.filterDesign[1].get (p.f2_type, mp[dest::f2Cut], mp[dest::f2Res], p.f2_drive,
                                                     v.note, p.f2_key, sampleRate);
        fl[2].setup (design2);
        fl[3].setup (design2);
    }
    w.routeMix = mp[dest::route];

    const float outGain = (v.velocity * p.velamp + 1.0f - p.velamp) * mp[dest::amp] * 0.3f;
    const float pan = juce::jlimit (-1.0f, 1.0f, mp[dest::pan] + p.vpan);
    if (pan != v.outputPan)
    {
        v.outputPan = pan;
        v.outputPanGains = panGains (pan);
    }
    w.outputGain[0] = outGain * v.outputPanGains.first;
    w.outputGain[1] = outGain * v.outputPanGains.second;

    // Both channels side by side: the layers into the two filter inputs (filter 1 runs on y in place). The right
    // channel is computed even for a mono output.
    auto& in1 = w.in1;
    auto& in2 = w.in2;
    auto& y = w.y;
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
}

void Engine::voiceFilter1Mix (VoiceWork& w, const EngineParams& p) noexcept
{
    const int m = w.samples;
    auto& in1 = w.in1;
    auto& in2 = w.in2;
    auto& y = w.y;
    const auto [f1L, f1R] = filterPan[0];
    const float level1[2] = { p.f1_vol * f1L, p.f1_vol * f1R };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float mix1 = p.f1_mix * level1[ch];
        const float dry1 = (1.0f - p.f1_mix) * level1[ch];
        for (int j = 0; j < m; ++j)
            in1[ch][j] = in1[ch][j] * dry1 + y[ch][j] * mix1;   // filter 1's output o1
    }
    if (p.f2_on)
    {
        const float routeMix = w.routeMix;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < m; ++j)
                y[ch][j] = in2[ch][j] = in1[ch][j] * (1.0f - routeMix) + in2[ch][j];   // x2, filter 2's input
    }
}

namespace
{
// Sum of x[0..m), in eight partial sums (which vectorise).
inline float sumOf (const float* x, int m) noexcept
{
    float partial[8] {};
    int j = 0;
    for (; j + 8 <= m; j += 8)
        for (int k = 0; k < 8; ++k)
            partial[k] += x[j + k];
    for (int k = 0; j < m; ++j, ++k)
        partial[k] += x[j];
    return ((partial[0] + partial[4]) + (partial[1] + partial[5])) + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
}
} // namespace

float Engine::trackVoiceOffset (VoiceOffsetTracker& tracker, int ch, float mean, const DcTrackerStep& step) noexcept
{
    // One step of the state-variable filter on the sub-block's mean; its band and low outputs are the offset.
    float& band = tracker.state[2 * (size_t) ch];
    float& low = tracker.state[2 * (size_t) ch + 1];
    const float t = mean - low;
    const float b = step.a1 * band + step.a2 * t;
    const float l = low + step.a2 * band + step.a3 * t;
    band = 2.0f * b - band;
    low = 2.0f * l - low;
    // The tracker's output stands for the middle of the sub-block; carried on by half a sub-block along its last
    // step it stands for the end, where the ramp goes.
    const float tracked = 1.41421356f * b + l;
    const float to = tracked + 0.5f * (tracked - tracker.last[(size_t) ch]);
    tracker.last[(size_t) ch] = tracked;
    return to;
}

void Engine::voiceOutput (Voice& v, const VoiceWork& w, float* left, float* right, const EngineParams& p) noexcept
{
    const int m = w.samples;
    const auto& in1 = w.in1;
    const auto& in2 = w.in2;
    const auto& y = w.y;
    const auto& env1 = w.env1;
    const auto& outputGain = w.outputGain;
    float* out[2] = { left, right };
    const int channels = right != nullptr ? 2 : 1;

    // The voice's offset before envelope 1, per channel: the sub-block's mean (the signal is a sum of the work
    // arrays, so its mean is the same sum of theirs) moves the tracker, and the estimate goes out ramped from
    // where the last sub-block left it, so it never steps.
    const bool track = voiceOffsetTracking && m > 0;
    auto& tracker = offsetTrackers[(size_t) (&v - voices.data())];
    auto dcStep = voiceDcStep[(size_t) std::clamp (m, 0, kSubBlock)];
    if (track && tracker.corner > (float) kVoiceDcHz)
    {
        dcStep = dcTrackerStep (tracker.corner, m, sampleRate);
        tracker.corner *= voiceDcSlowdown;
    }
    const float perSample = m > 0 ? 1.0f / (float) m : 0.0f;
    float from[2] {}, ramp[2] {};
    auto offsetOf = [&] (int ch, float sum)
    {
        if (! track)
            return;
        const auto c = (size_t) ch;
        from[c] = tracker.estimate[c];
        const float to = trackVoiceOffset (tracker, ch, sum * perSample, dcStep);
        ramp[c] = (to - from[c]) * perSample;
        tracker.estimate[c] = to;
    };

    if (p.f2_on)
    {
        const float routeMix = w.routeMix;
        const auto [f2L, f2R] = filterPan[1];
        const float level2[2] = { p.f2_vol * f2L, p.f2_vol * f2R };
        for (int ch = 0; ch < channels; ++ch)
        {
            const float mix2 = p.f2_mix * level2[ch];
            const float dry2 = (1.0f - p.f2_mix) * level2[ch];
            if (track)
                offsetOf (ch, sumOf (in2[ch], m) * dry2 + sumOf (y[ch], m) * mix2 + sumOf (in1[ch], m) * routeMix);
            const float gain = outputGain[ch];
            const float start = from[ch], step = ramp[ch];
            float* o = out[ch];
            for (int j = 0; j < m; ++j)
                o[j] += (in2[ch][j] * dry2 + y[ch][j] * mix2 + in1[ch][j] * routeMix - (start + step * (float) (j + 1)))
                        * gain * env1[j];
        }
    }
    else
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            if (track)
                offsetOf (ch, sumOf (in1[ch], m) + sumOf (in2[ch], m));
            const float gain = outputGain[ch];
            const float start = from[ch], step = ramp[ch];
            float* o = out[ch];
            for (int j = 0; j < m; ++j)
                o[j] += (in1[ch][j] + in2[ch][j] - (start + step * (float) (j + 1))) * gain * env1[j];
        }
    }

    if (w.ended)
        v.active = false;
}

} // namespace vx
