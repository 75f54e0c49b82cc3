// The body layer's kernel for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when
// vx::simd found both at start-up): the text of the SSE2 kernel, whose oscillator loops vectorise four doubles
// wide here, with the noise drawn eight lanes wide and the one-pole filters run as eight-sample scans (see the
// AVX2 section of engine/BodyLayerKernel.inl). The draws are the SSE2 kernel's, draw for draw; the sound differs
// from it by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#define VX_SIMD_KERNEL_UNIT 1
#define VX_BODY_KERNEL_NS avx2
#include "engine/BodyLayerKernel.inl"
