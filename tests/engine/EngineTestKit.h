#pragma once

// Helpers shared by the engine tests and benchmarks: a parameter snapshot with the destination ranges of the
// parameter layout, small wavetables and grain sources built from a few partials, a block renderer and a plain
// FFT for spectra. Free of GoogleTest so that the benchmarks can use it too.

#include "engine/Engine.h"
#include "engine/EngineParams.h"
#include "engine/VoiceRender.h"
#include "engine/Wavetable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace vxtest
{

// Ranges of the thirty destinations: start, end and the plain value at normalised 0.5 (0 for a linear range).
struct DestRange
{
    int index;
    float start, end, centre;
};

inline const std::vector<DestRange>& destinationRanges()
{
    using namespace vx::dest;
    static const std::vector<DestRange> ranges {
        { wPos, 0, 1, 0 }, { wFm, 0, 1, 0 }, { wFold, 0, 1, 0 }, { wDet, 0, 1, 0 }, { wTune, -24, 24, 0 },
        { wVol, 0, 1, 0 }, { gStart, 0, 1, 0 }, { gSize, 10, 500, 100 }, { gDens, 1, 100, 20 },
        { gSpray, 0, 1, 0 }, { gPitch, -24, 24, 0 }, { gVol, 0, 1, 0 }, { cShape, 0, 1, 0 }, { cNoise, 0, 1, 0 },
        { cVol, 0, 1, 0 }, { fx, 0, 1, 0 }, { fy, 0, 1, 0 }, { f1Cut, 20, 20000, 1000 }, { f1Res, 0, 1, 0 },
        { f1Drive, 0, 1, 0 }, { f2Cut, 20, 20000, 1000 }, { f2Res, 0, 1, 0 }, { amp, 0, 1, 0 }, { pan, -1, 1, 0 },
        { wMorph, -1, 1, 0 }, { cSub, 0, 1, 0 }, { gShape, 0, 1, 0 }, { route, 0, 1, 0 }, { wWide, 0, 1, 0 },
        { gWide, 0, 1, 0 },
    };
    return ranges;
}

// Sets a destination's base to the normalised value of a plain value.
inline void setDest (vx::EngineParams& p, int d, float plain)
{
    p.destBase[(size_t) d] = p.destRange[(size_t) d].convertTo0to1 (plain);
}

// A neutral patch: every destination at a plain value that leaves the sound plain (filters dry, no FM, fold,
// detune or warp, full level, centred), one unison oscillator, short envelopes with full sustain.
inline vx::EngineParams makeParams()
{
    vx::EngineParams p;
    for (const auto& r : destinationRanges())
    {
        juce::NormalisableRange<float> range (r.start, r.end);
        if (r.centre != 0.0f)
            range.setSkewForCentre (r.centre);
        p.destRange[(size_t) r.index] = range;
    }
    using namespace vx::dest;
    for (const auto& r : destinationRanges())
        setDest (p, r.index, r.start < 0 ? 0.0f : r.start);
    setDest (p, wVol, 1.0f);
    setDest (p, gVol, 1.0f);
    setDest (p, cVol, 1.0f);
    setDest (p, gSize, 80.0f);
    setDest (p, gDens, 24.0f);
    setDest (p, f1Cut, 2400.0f);
    setDest (p, f2Cut, 2400.0f);
    setDest (p, amp, 1.0f);
    setDest (p, fx, 0.0f);
    setDest (p, fy, 1.0f);   // wave layer only
    p.w_uni = 1;
    p.f1_mix = 0.0f;
    p.f2_mix = 0.0f;
    p.velamp = 0.0f;
    for (auto& e : p.env)
        e = { 0.001f, 0.3f, 1.0f, 0.05f, 0.0f };
    return p;
}

// A wavetable whose every frame holds the same harmonic amplitudes (sine phase), band-limited per level and
// normalised to a 0.9 peak at level 0, as the real builder lays them out.
inline vx::WavetablePtr makeWavetable (const std::function<float (int harmonic)>& amplitude)
{
    auto table = std::make_shared<vx::Wavetable>();
    table->data.assign ((size_t) vx::Wavetable::kTotal, 0.0f);
    std::vector<std::vector<double>> levels (vx::Wavetable::kLevels, std::vector<double> (vx::Wavetable::kSize, 0.0));
    for (int l = 0; l < vx::Wavetable::kLevels; ++l)
        for (int h = 1; h <= (512 >> l); ++h)
            if (const auto a = (double) amplitude (h); a != 0.0)
                for (int n = 0; n < vx::Wavetable::kSize; ++n)
                    levels[(size_t) l][(size_t) n] += a * std::sin (2.0 * juce::MathConstants<double>::pi * h * n / vx::Wavetable::kSize);
    double peak = 1.0e-6;
    for (auto x : levels[0])
        peak = std::max (peak, std::abs (x));
    for (int f = 0; f < vx::Wavetable::kFrames; ++f)
        for (int l = 0; l < vx::Wavetable::kLevels; ++l)
        {
            auto* row = table->data.data() + (size_t) f * vx::Wavetable::kFrameStride + (size_t) l * vx::Wavetable::kLevelStride;
            for (int n = 0; n < vx::Wavetable::kSize; ++n)
                row[n] = (float) (levels[(size_t) l][(size_t) n] * 0.9 / peak);
            row[vx::Wavetable::kSize] = row[0];
        }
    return table;
}

inline vx::WavetablePtr makeSineTable() { return makeWavetable ([] (int h) { return h == 1 ? 1.0f : 0.0f; }); }
inline vx::WavetablePtr makeSawTable() { return makeWavetable ([] (int h) { return 1.0f / (float) h; }); }

// Three seconds of a sine at `frequency`, at 48000 Hz.
inline vx::GrainBuffer makeSineGrains (double frequency = 220.0)
{
    auto v = std::make_shared<std::vector<float>> (144000);
    for (size_t i = 0; i < v->size(); ++i)
        (*v)[i] = 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / 48000.0);
    return v;
}

struct Event
{
    int sample;   // absolute sample position
    std::vector<juce::uint8> bytes;
};

inline Event noteOn (int sample, int key, int velocity = 127) { return { sample, { 0x90, (juce::uint8) key, (juce::uint8) velocity } }; }
inline Event noteOff (int sample, int key) { return { sample, { 0x80, (juce::uint8) key, 0 } }; }
inline Event controller (int sample, int cc, int value, int channel = 0)
{
    return { sample, { (juce::uint8) (0xb0 | channel), (juce::uint8) cc, (juce::uint8) value } };
}

// Renders `total` samples in blocks of `blockSize`, placing each event into the block that holds it.
struct Render
{
    std::vector<float> left, right;
};

inline Render render (vx::Engine& engine, const vx::EngineParams& p, int total, const std::vector<Event>& events = {},
                      int blockSize = 512, double bpm = 120.0, bool playing = false, double startPpq = 0.0)
{
    Render r;
    r.left.reserve ((size_t) total);
    r.right.reserve ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int s = 0; s < total; s += blockSize)
    {
        const int n = std::min (blockSize, total - s);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        for (const auto& e : events)
            if (e.sample >= s && e.sample < s + n)
                midi.addEvent (e.bytes.data(), (int) e.bytes.size(), e.sample - s);
        const double ppq = startPpq + (double) s * bpm / 60.0 / engine.getSampleRate();
        engine.renderBlock (buffer, midi, p, bpm, ppq, playing);
        r.left.insert (r.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        r.right.insert (r.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return r;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// Magnitude spectrum (Hann window) of a power-of-two length stretch of x starting at `from`.
inline std::vector<double> spectrum (const std::vector<float>& x, size_t from, size_t length)
{
    std::vector<std::complex<double>> a (length);
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) length);
        a[i] = x[from + i] * w;
    }
    for (size_t i = 1, j = 0; i < length; ++i)
    {
        size_t bit = length >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= length; len <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / (double) len);
        for (size_t i = 0; i < length; i += len)
        {
            std::complex<double> u (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto t = a[i + k + len / 2] * u;
                a[i + k + len / 2] = a[i + k] - t;
                a[i + k] += t;
                u *= w;
            }
        }
    }
    std::vector<double> mag (length / 2);
    for (size_t k = 0; k < mag.size(); ++k)
        mag[k] = std::abs (a[k]);
    return mag;
}

} // namespace vxtest
