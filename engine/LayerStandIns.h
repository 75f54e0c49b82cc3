/*
 * Passes audio through unfiltered, loops a grain source as a plain sampler and generates a sine
 * tone. In the two sound layers, prepare stores the output rate, setup turns pitch settings into
 * an increment per sample, and process advances a running phase or read position by it. Setup
 * divides by the stored rate, so prepare has to come first. Reset rewinds the phase or position
 * but keeps the increment.
 */
#pragma once

#include "engine/GrainSource.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx
{

// Minimal per-voice layer and filter objects with the shape the voice loop calls: a pass-through filter, a
// looping sample reader for the granular layer and a plain sine for the body layer. They keep the voice engine
// testable until the full layers are wired in.
struct StandInFilter
{
    struct Coefficients
    {
        int type = 1;
    };

    static Coefficients design (int type, float, float, float, int, float, double) noexcept { return { type }; }
    // At 48000 Hz this gives 2400 + 4 = 2404 zeroed samples. The assign may allocate, while reset
    // only overwrites the existing samples.
    void prepare (double sampleRate) { delay.assign ((size_t) std::floor (sampleRate / 20.0) + 4, 0.0f); }
    void reset() noexcept { std::fill (delay.begin(), delay.end(), 0.0f); }
    void setup (const Coefficients&) noexcept {}
    void process (float*, int) noexcept {}

    std::vector<float> delay;
};

struct StandInGrainLayer
{
    struct Settings
    {
        float start = 0.55f, sizeMs = 80.0f, density = 24.0f, spray = 0.4f, pitch = 0.0f, shape = 0.3f,
              width = 0.6f, reverse = 0.0f, tune = 0.0f, fineCents = 0.0f, pan = 0.0f, scan = 0.0f;
        int note = 60, octave = 0;
        double bend = 1.0;
    };

    void prepare (double rate) noexcept { sampleRate = rate; }
    void reset() noexcept { position = 0.0; }
    void startNote (bool) noexcept {}

    float setup (const Settings& s, const GrainSource* source, int) noexcept
    {
        const double sourceRate = source != nullptr ? source->rate : sampleRate;
        // Note 60 with neutral settings plays at the recorded pitch. Note 72 with a 48000 Hz
        // source and 96000 Hz output gives 2 * 0.5 = 1 source sample per output sample.
        increment = std::exp2 ((s.note + 12 * s.octave - 60 + s.pitch + s.tune + s.fineCents / 100.0) / 12.0) * s.bend
                    * sourceRate / sampleRate;
        return 0.0f;
    }

    void process (const GrainSource* source, float* left, float* right, int n, juce::Random&) noexcept
    {
        // Without samples the outputs are still overwritten with silence, and the modulo below
        // never sees a zero length.
        if (source == nullptr || source->samples == nullptr || source->samples->empty())
        {
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
            return;
        }
        const auto& s = *source->samples;
        for (int j = 0; j < n; ++j)
        {
            // The position advances before the read and is folded even if the source has become
            // shorter. With 100 samples, 99.5 + 1 wraps to 0.5 and reads index 0, without
            // interpolation.
            position = std::fmod (position + increment, (double) s.size());
            left[j] = right[j] = 0.9f * s[(size_t) position];
        }
    }

    double sampleRate = 48000.0, position = 0.0, increment = 1.0;
};

struct StandInBodyLayer
{
    struct Settings
    {
        double frequency = 440.0;
        float tune = 0.0f;
        int subOctave = 1, subShape = 0;
        float shape = 0.4f, noise = 0.05f, sub = 0.4f;
        int noiseType = 2;
        float noiseTone = 0.0f, highPassHz = 20.0f, lowPassHz = 20000.0f;
    };

    void prepare (double rate) noexcept { sampleRate = rate; }
    void reset() noexcept { sawPhase = 0.0; }
    void clearToneFilters() noexcept {}
    void setup (const Settings& s) noexcept { increment = s.frequency * std::exp2 (s.tune / 12.0) / sampleRate; }

    void process (float* out, int n, juce::Random&) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            sawPhase += increment;
            // Dropping whole cycles keeps the phase in one period, so precision does not fade over
            // long notes.
            sawPhase -= std::floor (sawPhase);
            out[j] = 0.45f * (float) std::sin (6.283185307179586 * sawPhase);
        }
    }

    double sampleRate = 48000.0, sawPhase = 0.0, increment = 0.0;
};

} // namespace vx
