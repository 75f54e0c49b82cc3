// The effects rack's mixing loops for AVX2 (this unit alone is compiled with -mavx2 -mfma; it runs only when
// vx::simd found both at start-up): the same text as the SSE2 copy in engine/fx/FxRack.cpp, given eight lanes.
// Contraction stays off, so the two copies give the same samples bit for bit.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#include "engine/fx/FxKernels.h"

#define VX_RACK_KERNEL_NS avx2
#include "engine/fx/FxRackKernel.inl"
