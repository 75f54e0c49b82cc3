/*
 * Picks one of two constant tables of kernel function pointers and hands it to callers through a
 * single atomic pointer. Static initialisation probes the processor, combines the result with the
 * environment value and stores the matching table's address; kernels() then only loads that
 * address. Built-in tables are reached through tableFor, which falls back to SSE2 when AVX2 is
 * unavailable, while useTable can also install a caller's table unchecked.
 */
#include "engine/SimdDispatch.h"

#include "engine/fx/FxReverbKernel.h"
#include "engine/fx/FxKernels.h"
#include "engine/VoiceFilter.h"

#include <atomic>
#include <cstdlib>

namespace vx::simd
{

namespace
{
// One field per line, in the order of the struct.
constexpr Kernels sse2Kernels {
    .path = Path::sse2,
    .mixGrainStretch = &sse2::mixGrainStretch,
    .mixGrainBatch = &sse2::mixGrainBatch,
    .mixSteadyGrains = &sse2::mixSteadyGrains,
    .renderWavetable = &sse2::renderWavetable,
    .processBody = &sse2::processBody,
    .filterBlock = &sse2::filterBlock,
    .filterPair = &sse2::filterPair,
    .reverbWarm = nullptr,
    // The effects' block kernels.
    .saturate = nullptr,
    .echo = nullptr,
    .chorus = nullptr,
    .flanger = nullptr,
    .phaser = nullptr,
    .eq = nullptr,
    .compress = nullptr,
    .mixBus = &sse2::mixBus,
    .mixOutput = &sse2::mixOutput,
    .clampOutput = &sse2::clampOutput,
    .allFinite = &sse2::allFinite,
    .mixDryWet = &sse2::mixDryWet,
    // The voice filters' two-voice pass.
    .filterTwoVoices = nullptr,
};
// Holding these addresses is harmless on a processor without AVX2; only a call through them would
// execute the unsupported instructions.
constexpr Kernels avx2Kernels {
    .path = Path::avx2,
    .mixGrainStretch = &avx2::mixGrainStretch,
    .mixGrainBatch = &avx2::mixGrainBatch,
    .mixSteadyGrains = &avx2::mixSteadyGrains,
    .renderWavetable = &avx2::renderWavetable,
    .processBody = &avx2::processBody,
    .filterBlock = &avx2::filterBlock,
    .filterPair = &avx2::filterPair,
    .reverbWarm = &avx2::reverbWarm,
    // The effects' block kernels.
    .saturate = &avx2::saturate,
    .echo = &avx2::echo,
    .chorus = &avx2::chorus,
    .flanger = &avx2::flanger,
    .phaser = &avx2::phaser,
    .eq = &avx2::eq,
    .compress = &avx2::compress,
    .mixBus = &avx2::mixBus,
    .mixOutput = &avx2::mixOutput,
    .clampOutput = &avx2::clampOutput,
    .allFinite = &avx2::allFinite,
    .mixDryWet = &avx2::mixDryWet,
    // The voice filters' two-voice pass.
    .filterTwoVoices = &avx2::filterTwoVoices,
};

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

// Must stay defined above current: initialisers in one file run in order, and tableFor would
// otherwise read a zero-initialised false and select SSE2.
const bool hasAvx2 = detectAvx2();

const Kernels* tableFor (Path path) noexcept
{
    return path == Path::avx2 && hasAvx2 ? &avx2Kernels : &sse2Kernels;
}

// Only the address is stored, so a table must outlive its installation. Relaxed order suffices for
// the two built-in tables, which are compile-time constants.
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
    // Reads the environment afresh and ignores current, so usePath and useTable do not alter the
    // answer.
    return tableFor (pathFor (std::getenv ("VELQORA_SIMD"), hasAvx2))->path;
}

Path pathFor (const char* environmentValue, bool avx2Available) noexcept
{
    if (environmentValue != nullptr)
    {
        const char* forced = "sse2";
        int i = 0;
        // OR with 0x20 lowers ASCII capitals and leaves '2' (0x32) unchanged, so "SSE2" matches. A
        // shorter value stops the loop at its terminator, since 0 becomes 0x20.
        while (forced[i] != 0 && (environmentValue[i] | 0x20) == forced[i])
            ++i;
        // Both strings must end together: "sse2x" leaves i at 4 with 'x' remaining, so it forces
        // nothing.
        if (forced[i] == 0 && environmentValue[i] == 0)
            return Path::sse2;
    }
    return avx2Available ? Path::avx2 : Path::sse2;
}

Path usePath (Path wanted) noexcept
{
    const Kernels* table = tableFor (wanted);
    current.store (table, std::memory_order_relaxed);
    // Reports the table actually installed: asking for avx2 without support returns sse2.
    return table->path;
}

const Kernels& tableOf (Path path) noexcept
{
    return *tableFor (path);
}

void useTable (const Kernels* table) noexcept
{
    current.store (table != nullptr ? table : tableFor (startupPath()), std::memory_order_relaxed);
}

const char* pathName (Path path) noexcept
{
    return path == Path::avx2 ? "avx2" : "sse2";
}

} // namespace vx::simd
