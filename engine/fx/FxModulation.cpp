#include "engine/fx/FxModulation.h"

#include "engine/fx/FxKernels.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vx
{

namespace
{
    constexpr int kMaxChorusVoices = 4;
    constexpr int kPhaserStages[] = { 4, 6, 8, 12 };
    constexpr float kPhaserOctaves = 2.5f;
    constexpr float kPhaserMinHz = 30.0f;
    constexpr int kPhaserSweepStep = 8;
    using dsp::kTwoPi;

    inline double advance (double phase, double increment) noexcept
    {
        phase += increment;
        return phase >= 1.0 ? phase - 1.0 : phase;
    }

    // The oscillator into a kernel's block (samplesPerStep: the kernel's step) and back out of it.
    void loadOscillator (simd::OscillatorBlock& block, double phase, double increment, const FxRotor& rotor,
                         int samplesPerStep) noexcept
    {
        block.phase = phase;
        block.increment = increment;
        block.sin = rotor.s;
        block.cos = rotor.c;
        block.stepSin = rotor.ds;
        block.stepCos = rotor.dc;
        block.chunkSin = std::sin (kTwoPi * (double) samplesPerStep * increment);
        block.chunkCos = std::cos (kTwoPi * (double) samplesPerStep * increment);
    }

    void storeOscillator (const simd::OscillatorBlock& block, double& phase, FxRotor& rotor) noexcept
    {
        phase = block.phase;
        rotor.s = block.sin;
        rotor.c = block.cos;
    }
}

void processChorus (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const double rate = unit.sampleRate;
    const int voices = std::clamp (static_cast<int> (p[2]) + 1, 1, kMaxChorusVoices);
    const float baseDelay = p[3] * 0.001f * static_cast<float> (rate);
    const float depth = 0.45f * p[1];
    const double increment = p[0] / rate;
    const float scale = 1.6f / std::sqrt (static_cast<float> (voices));

    // Voice v's sine is sin(2 pi (phase + v / N)), expanded by the angle-sum rule so that one sine and one cosine
    // per sample serve every voice.
    double offsetSin[kMaxChorusVoices], offsetCos[kMaxChorusVoices];
    float panL[kMaxChorusVoices], panR[kMaxChorusVoices];
    for (int v = 0; v < voices; ++v)
    {
        offsetSin[v] = std::sin (kTwoPi * v / voices);
        offsetCos[v] = std::cos (kTwoPi * v / voices);
        const float q = voices == 1 ? 0.0f : (2.0f * static_cast<float> (v) / static_cast<float> (voices - 1) - 1.0f) * p[4];
        panL[v] = (1.0f - q) * 0.5f;
        panR[v] = (1.0f + q) * 0.5f;
    }

    double phase = unit.modPhase;
    FxRotor rotor (phase, increment);

    // With the two lines in step, the vectorised kernel takes the block up to the last few samples of a block
    // that is not a multiple of its step; the loop below finishes from where it stopped.
    int done = 0;
    const bool inStep = unit.longLinesInStep();
    if (const auto kernel = simd::kernels().chorus; kernel != nullptr && inStep)
    {
        simd::ChorusBlock block;
        unit.loadLongLines (block, left, right, n);
        block.voices = voices;
        block.baseDelay = baseDelay;
        block.depth = depth;
        block.scale = scale;
        for (int v = 0; v < voices; ++v)
        {
            block.offsetSin[v] = offsetSin[v];
            block.offsetCos[v] = offsetCos[v];
            block.panL[v] = panL[v];
            block.panR[v] = panR[v];
        }
        loadOscillator (block, phase, increment, rotor, 8);
        done = kernel (block);
        unit.storeLongLines (block);
        storeOscillator (block, phase, rotor);
    }

    // Warm lines skip the freshness test for the whole block (FxElements.h).
    auto run = [&] (auto warmTag)
    {
        constexpr bool kWarm = decltype (warmTag)::value;
        for (int i = done; i < n; ++i)
        {
            unit.longL.write (left[i]);
            unit.longR.write (right[i]);
            phase = advance (phase, increment);
            rotor.step();
            const double s = rotor.s, c = rotor.c;

            float sumL = 0.0f, sumR = 0.0f;
            for (int v = 0; v < voices; ++v)
            {
                const auto lfo = static_cast<float> (s * offsetCos[v] + c * offsetSin[v]);
                const float delay = baseDelay * (1.0f + depth * lfo);
                const float x = (v & 1) == 0 ? unit.longL.readAs<kWarm> (delay) : unit.longR.readAs<kWarm> (delay);
                sumL += panL[v] * x;
                sumR += panR[v] * x;
            }
            left[i] = sumL * scale;
            right[i] = sumR * scale;
        }
    };
    if (unit.longL.isWarm() && unit.longR.isWarm())
        run (std::true_type {});
    else
        run (std::false_type {});

    unit.modPhase = phase;
}

void processFlanger (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const double rate = unit.sampleRate;
    const float range = p[3] * 0.001f * static_cast<float> (rate);
    const float depth = 0.95f * p[1];
    const auto minOffset = static_cast<float> (rate * 5e-5);
    const double increment = p[0] / rate;
    const double offset = 0.25 * p[4];
    const float g = p[2];

    // The right sweep, sin(2 pi (phase + offset)), by the angle-sum rule from the same rotor.
    const double offsetSin = std::sin (kTwoPi * offset), offsetCos = std::cos (kTwoPi * offset);
    double phase = unit.modPhase;
    FxRotor rotor (phase, increment);

    const float dcPole = DcBlocker::poleFor (rate);

    // With the two lines in step, the vectorised kernel takes the block while its taps are long enough (up to
    // the last few samples of a block that is not a multiple of its step); the loop below finishes the rest.
    int done = 0;
    const bool inStep = unit.longLinesInStep();
    if (const auto kernel = simd::kernels().flanger; kernel != nullptr && inStep)
    {
        simd::FlangerBlock block;
        unit.loadLongLines (block, left, right, n);
        unit.loadFeedbackDc (block.feedbackDc);
        block.range = range;
        block.depth = depth;
        block.minOffset = minOffset;
        block.g = g;
        block.dcPole = dcPole;
        block.offsetSin = offsetSin;
        block.offsetCos = offsetCos;
        loadOscillator (block, phase, increment, rotor, 4);
        done = kernel (block);
        unit.storeLongLines (block);
        unit.storeFeedbackDc (block.feedbackDc);
        storeOscillator (block, phase, rotor);
    }

    // The saturation makes an offset of an asymmetric signal, which the feedback would build up: what the tanh
    // takes off or adds (tanh u - u) is written without its offset. Small signals pass as they are.
    auto dcL = unit.feedbackDc[0], dcR = unit.feedbackDc[1];

    // Warm lines skip the freshness test for the whole block (FxElements.h).
    auto run = [&] (auto warmTag)
    {
        constexpr bool kWarm = decltype (warmTag)::value;
        for (int i = done; i < n; ++i)
        {
            phase = advance (phase, increment);
            rotor.step();
            const auto lfoL = static_cast<float> (0.5 + 0.5 * rotor.s);
            const auto lfoR = static_cast<float> (0.5 + 0.5 * (rotor.s * offsetCos + rotor.c * offsetSin));
            const float rL = unit.longL.readAs<kWarm> ((1.0f - depth * lfoL) * range + minOffset);
            const float rR = unit.longR.readAs<kWarm> ((1.0f - depth * lfoR) * range + minOffset);
            const float uL = left[i] + g * rL, uR = right[i] + g * rR;
            unit.longL.write (uL + dcL.process (dsp::preciseTanh (uL) - uL, dcPole));
            unit.longR.write (uR + dcR.process (dsp::preciseTanh (uR) - uR, dcPole));
            left[i] = rL;
            right[i] = rR;
        }
    };
    if (unit.longL.isWarm() && unit.longR.isWarm())
        run (std::true_type {});
    else
        run (std::false_type {});

    unit.modPhase = phase;
    unit.feedbackDc[0] = dcL;
    unit.feedbackDc[1] = dcR;
}

void processPhaser (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const double rate = unit.sampleRate;
    const auto rateF = static_cast<float> (rate);
    const int stages = kPhaserStages[std::clamp (static_cast<int> (p[3]), 0, 3)];
    const double increment = p[0] / rate;
    const float octaves = kPhaserOctaves * p[1];
    const float g = p[2];
    const float centre = p[4];
    const float maxHz = dsp::highestCutoff (rateF);
    const float piOverRate = dsp::kPiF / rateF;
    const float dcPole = DcBlocker::poleFor (rate);

    // The all-pass coefficient of a sweep value: sin(2 pi (phase + 0.25 c)), the sine for the left channel and
    // the cosine for the right.
    const auto coefficient = [&] (double lfo)
    {
        float f = centre * std::exp2 (static_cast<float> (lfo) * octaves);
        f = f < kPhaserMinHz ? kPhaserMinHz : std::min (maxHz, f);
        const float t = std::tan (piOverRate * f);
        return (t - 1.0f) / (t + 1.0f);
    };

    // The coefficients are exact at the end of every run of kPhaserSweepStep samples and linear in between, so
    // exp2 and tan run once per run instead of once per sample. The sweep is slow against that step: the straight
    // segments stay within 2e-8 of the exact coefficient at 0.4 Hz around 800 Hz, 6e-6 at the fastest rate
    // (8 Hz) around 800 Hz, and 3e-4 at 8 Hz around 5 kHz, where the sweep bends into the top clamp.
    float* channels[2] = { left, right };
    double phase = unit.modPhase;
    FxRotor rotor (phase, increment);
    float aStart[2] = { coefficient (rotor.s), coefficient (rotor.c) };

    // The vectorised kernel runs the samples from the same coefficients, computed here for up to
    // PhaserBlock::kMaxRuns runs at a time.
    if (const auto kernel = simd::kernels().phaser; kernel != nullptr)
    {
        static_assert (simd::PhaserBlock::kSweepStep == kPhaserSweepStep);
        constexpr int kChunk = simd::PhaserBlock::kMaxRuns * kPhaserSweepStep;
        simd::PhaserBlock block;
        block.stages = stages;
        block.g = g;
        block.dcPole = dcPole;
        unit.loadFeedbackDc (block.feedbackDc);
        for (int c = 0; c < 2; ++c)
        {
            std::copy_n (unit.phaserState[c], stages, block.state[c]);
            block.feedback[c] = unit.phaserFeedback[c];
        }
        for (int chunk = 0; chunk < n; chunk += kChunk)
        {
            block.left = left + chunk;
            block.right = right + chunk;
            block.n = std::min (kChunk, n - chunk);
            block.aStart[0] = aStart[0];
            block.aStart[1] = aStart[1];
            for (int start = 0, run = 0; start < block.n; start += kPhaserSweepStep, ++run)
            {
                const int m = std::min (kPhaserSweepStep, block.n - start);
                for (int j = 0; j < m; ++j)
                {
                    phase = advance (phase, increment);
                    rotor.step();
                }
                block.aEnd[run][0] = aStart[0] = coefficient (rotor.s);
                block.aEnd[run][1] = aStart[1] = coefficient (rotor.c);
            }
            kernel (block);
        }
        unit.storeFeedbackDc (block.feedbackDc);
        for (int c = 0; c < 2; ++c)
        {
            std::copy_n (block.state[c], stages, unit.phaserState[c]);
            unit.phaserFeedback[c] = block.feedback[c];
        }
        unit.modPhase = phase;
        return;
    }

    for (int start = 0; start < n; start += kPhaserSweepStep)
    {
        const int m = std::min (kPhaserSweepStep, n - start);
        for (int j = 0; j < m; ++j)
        {
            phase = advance (phase, increment);
            rotor.step();
        }
        const float aEnd[2] = { coefficient (rotor.s), coefficient (rotor.c) };
        const float slope[2] = { (aEnd[0] - aStart[0]) / static_cast<float> (m), (aEnd[1] - aStart[1]) / static_cast<float> (m) };

        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            const auto steps = static_cast<float> (j + 1);
            float a[2], x[2];
            for (int c = 0; c < 2; ++c)
            {
                a[c] = j + 1 == m ? aEnd[c] : aStart[c] + slope[c] * steps;
                x[c] = channels[c][i] + g * unit.phaserFeedback[c];
            }

            // The two channels' chains are independent; running them side by side halves the dependency chain.
            for (int k = 0; k < stages; ++k)
                for (int c = 0; c < 2; ++c)
                {
                    const float y = a[c] * x[c] + unit.phaserState[c][k];
                    unit.phaserState[c][k] = x[c] - a[c] * y;
                    x[c] = y;
                }

            for (int c = 0; c < 2; ++c)
            {
                // Without its offset: the all-passes pass DC unchanged, so the loop would build it up.
                unit.phaserFeedback[c] = unit.feedbackDc[(size_t) c].process (dsp::preciseTanh (x[c]), dcPole);
                channels[c][i] = x[c];
            }
        }
        aStart[0] = aEnd[0];
        aStart[1] = aEnd[1];
    }
    unit.modPhase = phase;
}

} // namespace vx
