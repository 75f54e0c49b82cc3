#include "engine/SimdDispatch.h"

#include "engine/FxReverbKernel.h"

#include <atomic>
#include <cstdlib>

namespace vx::simd
{

namespace
{
constexpr Kernels sse2Kernels { Path::sse2, &sse2::mixGrainStretch, &sse2::mixGrainBatch, &sse2::mixSteadyGrains, &sse2::renderWavetable, &sse2::processBody,
                                  &sse2::filterBlock, &sse2::filterPair, nullptr };
constexpr Kernels avx2Kernels { Path::avx2, &avx2::mixGrainStretch, &avx2::mixGrainBatch, &avx2::mixSteadyGrains, &avx2::renderWavetable, &avx2::processBody,
                                  &avx2::filterBlock, &avx2::filterPair, &avx2::reverbWarm };

bool detectAvx2() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Also run from static initialisation, possibly before the runtime's own feature probe.
    __builtin_cpu_init();
    // libgcc reports avx2 only when the operating system saves the 256-bit registers too.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

const bool hasAvx2 = detectAvx2();

const Kernels* tableFor (Path path) noexcept
{
    return path == Path::avx2 && hasAvx2 ? &avx2Kernels : &sse2Kernels;
}

std::atomic<const Kernels*> current { tableFor (pathFor (std::getenv ("VELQORA_SIMD"), hasAvx2)) };
} // namespace

const Kernels& kernels() noexcept
{
    return *current.load (std::memory_order_relaxed);
}

bool avx2Supported() noexcept
{
    return hasAvx2;
}

Path startupPath() noexcept
{
    return tableFor (pathFor (std::getenv ("VELQORA_SIMD"), hasAvx2))->path;
}

Path pathFor (const char* environmentValue, bool avx2Available) noexcept
{
    if (environmentValue != nullptr)
    {
        const char* forced = "sse2";
        int i = 0;
        while (forced[i] != 0 && (environmentValue[i] | 0x20) == forced[i])
            ++i;
        if (forced[i] == 0 && environmentValue[i] == 0)
            return Path::sse2;
    }
    return avx2Available ? Path::avx2 : Path::sse2;
}

Path usePath (Path wanted) noexcept
{
    const Kernels* table = tableFor (wanted);
    current.store (table, std::memory_order_relaxed);
    return table->path;
}

const char* pathName (Path path) noexcept
{
    return path == Path::avx2 ? "avx2" : "sse2";
}

} // namespace vx::simd
