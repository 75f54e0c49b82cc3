// The body layer's kernel for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when
// vx::simd found both at start-up): the same text as the SSE2 kernel, so its oscillator loops vectorise four
// doubles wide and the one-pole recursions contract into multiply-adds. The results differ from the SSE2 kernel by
// float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#define VX_SIMD_KERNEL_UNIT 1
#define VX_BODY_KERNEL_NS avx2
#include "engine/BodyLayerKernel.inl"
