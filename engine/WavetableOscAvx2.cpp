// The wavetable layer's render kernel for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs
// only when vx::simd found both at start-up): the same text as the SSE2 kernel, so its loops vectorise eight
// floats or four doubles wide and contract multiply-adds. The results differ from the SSE2 kernel by float
// rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#define VX_WAVETABLE_KERNEL_NS avx2
#include "engine/WavetableOscKernel.inl"
