#include "engine/fx/FxRack.h"

#include "engine/fx/FxDelay.h"
#include "engine/fx/FxDynamics.h"
#include "engine/fx/FxEq.h"
#include "engine/fx/FxFilter.h"
#include "engine/fx/FxKernels.h"
#include "engine/fx/FxLofi.h"
#include "engine/fx/FxModulation.h"
#include "engine/fx/FxReverb.h"
#include "engine/fx/FxSaturation.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
    constexpr float kLimiterCeiling = 0.95f;
    constexpr float kMeterDecay = 0.85f;
    constexpr float kFadeFloor = 0.0001f;   // below this a slot that is off stops processing

    inline float absMax (float a, float b) noexcept { return std::max (std::abs (a), std::abs (b)); }

    // Replaces every non-finite sample with silence.
    inline void silenceNonFinite (float* x, int n) noexcept
    {
        if (simd::kernels().allFinite (x, n))
            return;
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }
}

FxRack::FxRack()
{
    for (auto& m : meters)
        m.store (0.0f);
    setRandomSeed (FxUnit::kDefaultSeed);
    prepare (48000.0, 512);
}

void FxRack::setRandomSeed (juce::int64 seed) noexcept
{
    randomSeed = seed;
    for (int s = 0; s < kSlots; ++s)
        units[static_cast<size_t> (s)].setRandomSeed (seed + s);
}

void FxRack::prepare (double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    blockSize = newMaxBlock <= kMinBlock ? kMinBlock : newMaxBlock;

    for (auto& unit : units)
        unit.prepare (sampleRate, blockSize);

    for (auto* buffer : { &busAL, &busAR, &busBL, &busBR, &sendL, &sendR, &dryL, &dryR })
        buffer->assign (static_cast<size_t> (blockSize), 0.0f);

    subAudio.prepare (sampleRate);
    limiterGain = 1.0f;
    limiterRelease = 1.0f - std::exp (-1.0f / (0.08f * static_cast<float> (sampleRate)));
}

void FxRack::runKind (FxUnit& unit, int kind, float* left, float* right, int n, const FxSlotValues& values,
                      double bpm) noexcept
{
    switch (kind)
    {
        case kFxSatura:    processSaturation (unit, left, right, n, values); break;
        case kFxEspacio:   processReverb (unit, left, right, n, values); break;
        case kFxEco:       processEcho (unit, left, right, n, values, bpm); break;
        case kFxChorus:    processChorus (unit, left, right, n, values); break;
        case kFxFlanger:   processFlanger (unit, left, right, n, values); break;
        case kFxPhaser:    processPhaser (unit, left, right, n, values); break;
        case kFxEq:        processEq (unit, left, right, n, values); break;
        case kFxCompresor: processCompressor (unit, left, right, n, values); break;
        case kFxLofi:      processLofi (unit, left, right, n, values); break;
        case kFxFiltro:    processFilter (unit, left, right, n, values, bpm); break;
        default: break;
    }
}

void FxRack::restartOscillators (int slot) noexcept
{
    auto& unit = units[static_cast<size_t> (slot)];
    unit.modPhase = 0.0;
    unit.modPhase2 = 0.0;
    unit.lofiCounter = 0.0f;
    unit.setRandomSeed (randomSeed + slot);
}

void FxRack::runBusSlots (int firstSlot, float* left, float* right, int n, const FxRackParams& params, double bpm) noexcept
{
    for (int s = firstSlot; s < firstSlot + kSlotsPerBus; ++s)
        processSlot (s, left, right, n, params, bpm);
}

void FxRack::process (juce::AudioBuffer<float>& buffer, const FxRackParams& params, double bpm) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (restartRequested.exchange (false))
        for (int s = 0; s < kSlots; ++s)
        {
            restartOscillators (s);
            units[static_cast<size_t> (s)].restartOnChange = true;
            units[static_cast<size_t> (s)].samplesSinceRestart = 0;
        }

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float peakA = 0.0f, peakB = 0.0f, peakSend = 0.0f, peakOut = 0.0f;

    if (numChannels > 0 && numSamples > 0 && ! busAL.empty())
    {
        float* outLeft = buffer.getWritePointer (0);
        float* outRight = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
        const float* inRight = outRight != nullptr ? outRight : outLeft;

        const bool parallel = params.busRoute == 1;
        const float mixA = params.busAMix, gainA = params.busAGain;
        const float mixB = params.busBMix, gainB = params.busBGain;
        const float sendAmount = params.sendAmount, sendLevel = params.sendGain;
        const float volume = params.volume;

        const auto& kernels = simd::kernels();
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);

            // Whatever reaches the rack, no slot state is ever fed a non-finite sample.
            silenceNonFinite (outLeft + start, n);
            if (outRight != nullptr)
                silenceNonFinite (outRight + start, n);

            std::copy_n (outLeft + start, n, dryL.data());
            std::copy_n (inRight + start, n, dryR.data());
            std::copy_n (dryL.data(), n, busAL.data());
            std::copy_n (dryR.data(), n, busAR.data());

            runBusSlots (0, busAL.data(), busAR.data(), n, params, bpm);
            peakA = std::max (peakA, kernels.mixBus (dryL.data(), dryR.data(), busAL.data(), busAR.data(), n, mixA, gainA));

            const float* srcL = parallel ? dryL.data() : busAL.data();
            const float* srcR = parallel ? dryR.data() : busAR.data();
            std::copy_n (srcL, n, busBL.data());
            std::copy_n (srcR, n, busBR.data());

            runBusSlots (3, busBL.data(), busBR.data(), n, params, bpm);
            peakB = std::max (peakB, kernels.mixBus (srcL, srcR, busBL.data(), busBR.data(), n, mixB, gainB));

            for (int i = 0; i < n; ++i)
            {
                const auto k = (size_t) i;
                if (parallel)
                {
                    busBL[k] = (busBL[k] + busAL[k]) * 0.5f;
                    busBR[k] = (busBR[k] + busAR[k]) * 0.5f;
                }
                sendL[k] = busBL[k] * sendAmount;
                sendR[k] = busBR[k] * sendAmount;
            }

            runBusSlots (6, sendL.data(), sendR.data(), n, params, bpm);

            // The output, limited and clamped, is built in bus B's buffers.
            float* const oL = busBL.data();
            float* const oR = busBR.data();
            const auto mixed = kernels.mixOutput (oL, oR, sendL.data(), sendR.data(), n, sendLevel, volume, params.mono);
            peakSend = std::max (peakSend, mixed.send);
            const float outPeak = subAudioFiltering ? subAudio.process (oL, oR, n) : mixed.out;

            if (params.limiter)
            {
                // The gain in a register: kept in the member, each sample's store to the output could alias it.
                float gain = limiterGain;
                if (outPeak <= kLimiterCeiling && gain + (1.0f - gain) * limiterRelease == gain)
                {
                    // No sample passes the ceiling and the release no longer moves the gain (at 1, or within
                    // rounding of it): the gain holds for the whole block.
                    for (int i = 0; i < n; ++i)
                    {
                        oL[i] *= gain;
                        oR[i] *= gain;
                    }
                }
                else
                    for (int i = 0; i < n; ++i)
                    {
                        const float peak = absMax (oL[i], oR[i]);
                        const float target = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0f;
                        if (gain > target)
                            gain = target;
                        else
                            gain += (1.0f - gain) * limiterRelease;
                        oL[i] *= gain;
                        oR[i] *= gain;
                    }
                limiterGain = gain;
            }

            peakOut = std::max (peakOut, kernels.clampOutput (oL, oR, n));
            std::copy_n (oL, n, outLeft + start);
            if (outRight != nullptr)
                std::copy_n (oR, n, outRight + start);
        }
    }

    const float peaks[kMeterCount] = { peakA, peakB, peakSend, peakOut };
    for (size_t m = 0; m < (size_t) kMeterCount; ++m)
    {
        const float previous = meters[m].load (std::memory_order_relaxed);
        meters[m].exchange (std::max (peaks[m], previous * kMeterDecay), std::memory_order_relaxed);
    }
    publishedLimiterGain.exchange (limiterGain, std::memory_order_relaxed);
}

void FxRack::processSlot (int slot, float* left, float* right, int n, const FxRackParams& params, double bpm) noexcept
{
    auto& unit = units[static_cast<size_t> (slot)];
    const int requested = std::clamp (params.slotKind[(size_t) slot], 0, kFxKindCount - 1);

    float target = params.slotMix[(size_t) slot];
    if (! params.slotOn[(size_t) slot] || requested == kFxEmpty)
        target = 0.0f;

    // A change of kind: while the kind that sounds is audible it goes out to dry first, on its own last
    // settings and its mix held; a silent one gives way at once. The new kind starts from cleared state at its
    // mix, and comes in from dry (FxUnit::kKindChangeSeconds each way).
    const bool outgoing = requested != unit.currentKind && unit.currentKind > kFxEmpty && unit.fade >= kFadeFloor
                          && unit.changePosition > 0;
    if (requested != unit.currentKind && ! outgoing)
    {
        // A unit's first kind (nothing sounded before it) fades in from dry at the mix's own 20 ms rate.
        const bool first = unit.currentKind < 0;
        unit.reset();
        unit.currentKind = requested;
        unit.fade = first ? 0.0f : target;
        unit.changePosition = first ? unit.changeLength : 0;
    }
    // A preset load's restart is owed to a new kind that starts within a few changes' time of it.
    if (unit.restartOnChange)
    {
        unit.samplesSinceRestart += n;
        if (unit.samplesSinceRestart > 4 * unit.changeLength)
            unit.restartOnChange = false;
    }
    const int kind = unit.currentKind;
    const float requestedTarget = target;
    if (outgoing)
        target = unit.fade;

    if (target <= 0.0f && unit.fade < kFadeFloor)
    {
        unit.fade = 0.0f;
        unit.changePosition = unit.changeLength;
        if (kind == kFxCompresor)
            unit.publishMeter (0.0f);
        return;
    }

    n = std::min (n, static_cast<int> (unit.dryL.size()));
    std::copy_n (left, n, unit.dryL.data());
    std::copy_n (right, n, unit.dryR.data());

    if (! outgoing)
        unit.lastValues = params.slotParam[(size_t) slot];
    runKind (unit, kind, left, right, n, unit.lastValues, bpm);

    // A state that went non-finite would stay so: the unit starts again from silence and this call passes the
    // dry input, so the host never receives the fault and the slot recovers by the next call.
    const auto& kernels = simd::kernels();
    if (! kernels.allFinite (left, n) || ! kernels.allFinite (right, n))
    {
        unit.reset();
        ++unit.nonFiniteResets;
        std::copy_n (unit.dryL.data(), n, left);
        std::copy_n (unit.dryR.data(), n, right);
    }

    float fade = unit.fade;
    const float coeff = unit.fadeCoeff;
    const float* dL = unit.dryL.data();
    const float* dR = unit.dryR.data();

    // A fade that one more step leaves unchanged has settled (on its target or within rounding of it) and stays
    // put for the whole block: constant gains, no serial recurrence.
    if (fade + (target - fade) * coeff == fade)
    {
        kernels.mixDryWet (dL, dR, left, right, n, std::min (2.0f * (1.0f - fade), 1.0f), std::min (2.0f * fade, 1.0f));
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            fade += (target - fade) * coeff;
            const float wet = std::min (2.0f * fade, 1.0f);
            const float dry = std::min (2.0f * (1.0f - fade), 1.0f);
            left[i] = dL[i] * dry + left[i] * wet;
            right[i] = dR[i] * dry + right[i] * wet;
        }
        unit.fade = fade;
    }

    if (! outgoing && unit.changePosition >= unit.changeLength)
        return;

    // Within a change: the slot's output against its input, the shares summing to one, so the level never
    // rises above the louder of the two.
    int position = unit.changePosition;
    const int length = unit.changeLength;
    const int step = outgoing ? -1 : 1;
    const float perSample = 1.0f / (float) length;
    for (int i = 0; i < n; ++i)
    {
        position = std::clamp (position + step, 0, length);
        const float share = (float) position * perSample;
        left[i] = dL[i] + (left[i] - dL[i]) * share;
        right[i] = dR[i] + (right[i] - dR[i]) * share;
    }
    unit.changePosition = position;
    if (outgoing && position == 0)
    {
        // Gone out: the new kind starts, cleared, with the next call (and with its oscillators restarted when a
        // preset load asked for that while the old kind went out).
        unit.reset();
        unit.currentKind = requested;
        unit.fade = requestedTarget;
        if (unit.restartOnChange)
        {
            // The new kind runs on silence for as long as the old one took to go out, so its oscillators and
            // counts stand where they would had it started with the load: a preset sounds the same whatever
            // played before it. The dry copies are free again and serve as the silence.
            restartOscillators (slot);
            float* scratchL = unit.dryL.data();
            float* scratchR = unit.dryR.data();
            const int chunk = (int) unit.dryL.size();
            for (int done = 0; done < unit.samplesSinceRestart; done += chunk)
            {
                const int k = std::min (chunk, unit.samplesSinceRestart - done);
                std::fill_n (scratchL, k, 0.0f);
                std::fill_n (scratchR, k, 0.0f);
                runKind (unit, requested, scratchL, scratchR, k, params.slotParam[(size_t) slot], bpm);
            }
        }
        unit.restartOnChange = false;
    }
}

} // namespace vx

#define VX_RACK_KERNEL_NS sse2
#include "engine/fx/FxRackKernel.inl"
