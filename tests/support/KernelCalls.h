#pragma once

// Counts the calls of the vectorised kernels that a path may skip (the effects' kernels and the voice filters'
// two-voice pass: null in the SSE2 table, or taken only under conditions), and the samples the counted ones report
// done, while a ScopedKernelCalls is alive. It installs a copy of the AVX2 table (engine/SimdDispatch.h's test
// hook) with those kernels wrapped by counting functions, and puts back the table it found when it ends. A test
// that compares the two paths then sees from the counts whether the AVX2 loop ran, rather than from the rounding
// of its samples (which a bit-exact kernel would not show).
#include "engine/fx/FxKernels.h"
#include "engine/fx/FxReverbKernel.h"
#include "engine/SimdDispatch.h"

namespace fxtest
{

struct KernelCounts
{
    long calls = 0;     // calls of the kernel
    long samples = 0;   // samples it did (for a kernel that returns no count: every sample it was given)
};

struct KernelCalls
{
    static inline vx::simd::Kernels real {};
    static inline KernelCounts saturate, echo, chorus, flanger, phaser, eq, compress, reverbWarm;
    static inline KernelCounts twoVoices;   // the voice filters' two-voice pass

    static int countSaturate (vx::simd::SaturationBlock& b) noexcept { return counted (saturate, real.saturate (b)); }
    static int countEcho (vx::simd::EchoBlock& b) noexcept { return counted (echo, real.echo (b)); }
    static int countChorus (vx::simd::ChorusBlock& b) noexcept { return counted (chorus, real.chorus (b)); }
    static int countFlanger (vx::simd::FlangerBlock& b) noexcept { return counted (flanger, real.flanger (b)); }
    static int countCompress (vx::simd::CompressorBlock& b) noexcept { return counted (compress, real.compress (b)); }
    static void countPhaser (vx::simd::PhaserBlock& b) noexcept { real.phaser (b); counted (phaser, b.n); }
    static void countEq (vx::simd::EqBlock& b) noexcept { real.eq (b); counted (eq, b.n); }
    static void countReverbWarm (vx::ReverbWarmBlock& b) noexcept { real.reverbWarm (b); counted (reverbWarm, b.n); }
    static void countTwoVoices (const vx::VoiceFilterChannel* channels, float* const* samples, int n) noexcept
    {
        real.filterTwoVoices (channels, samples, n);
        counted (twoVoices, n);
    }

    static long totalSamples() noexcept
    {
        return saturate.samples + echo.samples + chorus.samples + flanger.samples + phaser.samples + eq.samples
             + compress.samples + reverbWarm.samples;
    }

    static int counted (KernelCounts& c, int samples) noexcept
    {
        ++c.calls;
        c.samples += samples;
        return samples;
    }
};

class ScopedKernelCalls
{
public:
    ScopedKernelCalls()
        : previous (&vx::simd::kernels())
    {
        KernelCalls::real = vx::simd::tableOf (vx::simd::Path::avx2);
        for (auto* c : { &KernelCalls::saturate, &KernelCalls::echo, &KernelCalls::chorus, &KernelCalls::flanger,
                         &KernelCalls::phaser, &KernelCalls::eq, &KernelCalls::compress, &KernelCalls::reverbWarm,
                         &KernelCalls::twoVoices })
            *c = {};

        table = KernelCalls::real;
        const auto& r = KernelCalls::real;
        table.saturate = r.saturate != nullptr ? &KernelCalls::countSaturate : nullptr;
        table.echo = r.echo != nullptr ? &KernelCalls::countEcho : nullptr;
        table.chorus = r.chorus != nullptr ? &KernelCalls::countChorus : nullptr;
        table.flanger = r.flanger != nullptr ? &KernelCalls::countFlanger : nullptr;
        table.phaser = r.phaser != nullptr ? &KernelCalls::countPhaser : nullptr;
        table.eq = r.eq != nullptr ? &KernelCalls::countEq : nullptr;
        table.compress = r.compress != nullptr ? &KernelCalls::countCompress : nullptr;
        table.reverbWarm = r.reverbWarm != nullptr ? &KernelCalls::countReverbWarm : nullptr;
        table.filterTwoVoices = r.filterTwoVoices != nullptr ? &KernelCalls::countTwoVoices : nullptr;
        vx::simd::useTable (&table);
    }

    ~ScopedKernelCalls() { vx::simd::useTable (previous); }

    ScopedKernelCalls (const ScopedKernelCalls&) = delete;
    ScopedKernelCalls& operator= (const ScopedKernelCalls&) = delete;

private:
    const vx::simd::Kernels* previous;
    vx::simd::Kernels table {};
};

} // namespace fxtest
