#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vx
{

// One ADSR envelope of a voice, advanced once per sample.
//
// The attack is a linear ramp (at least 5e-4 s long) bent by `curve`; decay and release are one-pole approaches
// whose coefficient exp(-4.6 / (time * rate)) makes them fall by about 40 dB over the set time. Outside the
// attack `ramp` follows `level`, so a new attack continues from where the envelope is; `retrigger` maps the level
// back through the inverse curve so that a re-attack with a bent curve does not jump.
struct Envelope
{
    enum Stage : int32_t { off = 0, attackStage = 1, decayStage = 2, sustainStage = 3, releaseStage = 4,
                           fadeStage = 5 };

    static constexpr float kMinAttack = 5.0e-4f;     // seconds
    static constexpr float kMinDecayRelease = 0.001f; // seconds
    static constexpr float kEndLevel = 1.0e-5f;
    static constexpr float kSustainSettle = 1.0e-4f;

    int32_t stage = off;
    float level = 0.0f;
    float attack = 0.01f;
    float decay = 0.3f;
    float sustain = 0.7f;
    float release = 0.4f;
    float curve = 0.0f;
    double sampleRate = 48000.0;
    float attackStep = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float ramp = 0.0f;
    float fadeStep = 0.0f;   // per sample, during a fade-out

    // Times in seconds, sustain 0..1, curve -1..1; recomputes the per-sample coefficients.
    void setParameters (float a, float d, float s, float r, float c) noexcept
    {
        attack = a;
        decay = d;
        sustain = s;
        release = r;
        curve = c;
        attackStep = (float) (1.0 / (std::max ((double) attack, (double) kMinAttack) * sampleRate));
        decayCoef = (float) std::exp (-4.6 / (std::max ((double) decay, (double) kMinDecayRelease) * sampleRate));
        releaseCoef = (float) std::exp (-4.6 / (std::max ((double) release, (double) kMinDecayRelease) * sampleRate));
    }

    // Copies the coefficients of an envelope computed for the same parameters and sample rate.
    void copyParameters (const Envelope& e) noexcept
    {
        attack = e.attack;
        decay = e.decay;
        sustain = e.sustain;
        release = e.release;
        curve = e.curve;
        attackStep = e.attackStep;
        decayCoef = e.decayCoef;
        releaseCoef = e.releaseCoef;
    }

    static float shape (float r, float c) noexcept
    {
        if (c == 0.0f)
            return r;
        if (c >= 0.0f)
            return std::pow (r, 3.0f * c + 1.0f);
        return 1.0f - std::pow (1.0f - r, 1.0f - 3.0f * c);
    }

    static float inverseShape (float l, float c) noexcept
    {
        l = std::clamp (l, 0.0f, 1.0f);
        if (c == 0.0f)
            return l;
        if (c >= 0.0f)
            return std::pow (l, 1.0f / (3.0f * c + 1.0f));
        return 1.0f - std::pow (1.0f - l, 1.0f / (1.0f - 3.0f * c));
    }

    // Starts an attack from silence.
    void start() noexcept
    {
        stage = attackStage;
        level = 0.0f;
        ramp = 0.0f;
    }

    // Starts an attack from the present level without a jump, whatever the curve.
    void retrigger() noexcept
    {
        if (stage != attackStage)
            ramp = inverseShape (level, curve);
        stage = attackStage;
    }

    void noteOff() noexcept
    {
        if (stage != off && stage != fadeStage)
            stage = releaseStage;
    }

    // A straight fade from the present level to silence over `samples` samples (at least one), whatever the
    // release time: used to end a voice quickly without a click. A new attack may still take over from it.
    void fadeOut (float samples) noexcept
    {
        if (stage == off)
            return;
        stage = fadeStage;
        fadeStep = level / std::max (samples, 1.0f);
    }

    [[gnu::always_inline]] void advance() noexcept
    {
        switch (stage)
        {
            case attackStage:
                ramp += attackStep;
                if (ramp >= 1.0f)
                {
                    ramp = 1.0f;
                    stage = decayStage;
                }
                level = shape (ramp, curve);
                break;
            case decayStage:
                level = sustain + (level - sustain) * decayCoef;
                ramp = level;
                if (std::abs (level - sustain) < kSustainSettle)
                    stage = sustainStage;
                break;
            case sustainStage:
                level = ramp = sustain;
                break;
            case releaseStage:
                level *= releaseCoef;
                ramp = level;
                if (level < kEndLevel)
                {
                    stage = off;
                    level = ramp = 0.0f;
                }
                break;
            case fadeStage:
                level -= fadeStep;
                ramp = level;
                if (level <= 0.0f)
                {
                    stage = off;
                    level = ramp = 0.0f;
                }
                break;
            default:
                level = 0.0f;
                break;
        }
    }

    // The same as up to n calls of advance(), writing each sample's level into out. Stops after the sample on
    // which the envelope reaches (or already is at) the off stage and returns the number of samples advanced.
    // Each stage runs as its own short loop instead of dispatching on the stage every sample.
    int run (float* out, int n) noexcept
    {
        // On a copy in registers: stepped in place, every level would be stored and loaded back through memory
        // (out might alias the envelope), adding the store-to-load delay to each step of the recursion.
        Envelope e = *this;
        const int advanced = e.runInPlace (out, n);
        *this = e;
        return advanced;
    }

    // The three envelopes of a voice over one sub-block: the same as first.run (firstOut, n) returning m, then
    // second and third advanced m samples each (their levels are not written out). One loop steps all three
    // side by side: each one's decay or release is a chain of dependent multiply-adds, and three independent
    // chains overlap where three loops one after another would each wait on their own.
    static int runTogether (Envelope& first, Envelope& second, Envelope& third, float* firstOut, int n) noexcept
    {
        // A held note spends most sub-blocks with all three at a level no sample changes (only a note-off,
        // between sub-blocks, ends it): every sample of the sub-block has that level.
        float heldFirst = 0.0f, heldSecond = 0.0f, heldThird = 0.0f;
        if (n > 0 && first.heldLevel (heldFirst) && second.heldLevel (heldSecond) && third.heldLevel (heldThird))
        {
            for (int j = 0; j < n; ++j)
                firstOut[j] = heldFirst;
            first.level = first.ramp = heldFirst;
            second.level = second.ramp = heldSecond;
            third.level = third.ramp = heldThird;
            return n;
        }

        // On copies in registers, as run() does.
        Envelope a = first, b = second, c = third;
        int j = 0;
        while (j < n)
        {
            a.advance();
            b.advance();
            c.advance();
            firstOut[j++] = a.level;
            if (a.stage == off)
                break;
        }
        first = a;
        second = b;
        third = c;
        return j;
    }

private:
    // Whether the next sample leaves this envelope where it is, and at which level: at its sustain, or in a
    // decay so close to the sustain that the step no longer moves the level in float (a long decay can stop
    // there short of the settle threshold, and then stays in its decay stage).
    bool heldLevel (float& held) const noexcept
    {
        if (stage == sustainStage)
        {
            held = sustain;
            return true;
        }
        if (stage != decayStage)
            return false;
        const float next = sustain + (level - sustain) * decayCoef;
        if (next != level || std::abs (next - sustain) < kSustainSettle)
            return false;
        held = next;
        return true;
    }

    [[gnu::always_inline]] int runInPlace (float* out, int n) noexcept
    {
        int j = 0;
        while (j < n)
        {
            switch (stage)
            {
                case attackStage:
                    while (j < n)
                    {
                        ramp += attackStep;
                        if (ramp >= 1.0f)
                        {
                            ramp = 1.0f;
                            stage = decayStage;
                            level = shape (ramp, curve);
                            out[j++] = level;
                            break;
                        }
                        level = shape (ramp, curve);
                        out[j++] = level;
                    }
                    break;
                case decayStage:
                    while (j < n)
                    {
                        level = sustain + (level - sustain) * decayCoef;
                        ramp = level;
                        out[j++] = level;
                        if (std::abs (level - sustain) < kSustainSettle)
                        {
                            stage = sustainStage;
                            break;
                        }
                    }
                    break;
                case sustainStage:
                    level = ramp = sustain;
                    for (; j < n; ++j)
                        out[j] = level;
                    break;
                case releaseStage:
                    while (j < n)
                    {
                        level *= releaseCoef;
                        ramp = level;
                        if (level < kEndLevel)
                        {
                            stage = off;
                            level = ramp = 0.0f;
                            out[j++] = 0.0f;
                            return j;
                        }
                        out[j++] = level;
                    }
                    break;
                case fadeStage:
                    while (j < n)
                    {
                        level -= fadeStep;
                        ramp = level;
                        if (level <= 0.0f)
                        {
                            stage = off;
                            level = ramp = 0.0f;
                            out[j++] = 0.0f;
                            return j;
                        }
                        out[j++] = level;
                    }
                    break;
                default:
                    level = 0.0f;
                    out[j++] = 0.0f;
                    return j;
            }
        }
        return j;
    }
};

} // namespace vx
