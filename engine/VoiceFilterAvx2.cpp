// The voice filter's per-sample kernels for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it
// runs only when vx::simd found both at start-up): the same text as the SSE2 kernels, with each spelled-out
// multiply-add of the recursions fused. The results differ from the SSE2 kernels by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#define VX_FILTER_KERNEL_NS avx2
#include "engine/VoiceFilterKernel.inl"
