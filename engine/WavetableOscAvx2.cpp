// The wavetable layer's render kernel for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs
// only when vx::simd found both at start-up): the AVX2 section of engine/WavetableOscKernel.inl, which steps the
// phases in 32-bit fixed point eight samples to a register and reads the table with 16-byte loads. The phases it
// hands back are the SSE2 kernel's; the sound differs from it by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#define VX_WAVETABLE_KERNEL_NS avx2
#include "engine/WavetableOscKernel.inl"
