#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The value of VELQORA_SIMD and the processor's support decide the path; only "sse2" (any case) forces SSE2.
TEST (SimdDispatch, PathFromEnvironmentValue)
{
    struct Case { const char* value; bool avx2; vx::simd::Path expected; };
    const Case cases[] = {
        { nullptr, true, vx::simd::Path::avx2 },
        { nullptr, false, vx::simd::Path::sse2 },
        { "sse2", true, vx::simd::Path::sse2 },
        { "SSE2", true, vx::simd::Path::sse2 },
        { "avx2", true, vx::simd::Path::avx2 },
        { "avx2", false, vx::simd::Path::sse2 },
        { "", true, vx::simd::Path::avx2 },
        { "sse", true, vx::simd::Path::avx2 },
        { "sse2x", true, vx::simd::Path::avx2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vx::simd::pathFor (c.value, c.avx2), c.expected) << (c.value != nullptr ? c.value : "(none)") << " " << c.avx2;
}

// The hook switches the table the kernels come from; AVX2 is never handed out where the processor lacks it, and
// the start-up choice follows the environment.
TEST (SimdDispatch, HookSwitchesTablesOnlyToSupportedPaths)
{
    EXPECT_EQ (vx::simd::usePath (vx::simd::Path::sse2), vx::simd::Path::sse2);
    EXPECT_EQ (vx::simd::kernels().path, vx::simd::Path::sse2);

    const auto avx2 = vx::simd::usePath (vx::simd::Path::avx2);
    EXPECT_EQ (avx2, vx::simd::avx2Supported() ? vx::simd::Path::avx2 : vx::simd::Path::sse2);
    EXPECT_EQ (vx::simd::kernels().path, avx2);
    EXPECT_NE (vx::simd::kernels().mixGrainStretch, nullptr);
    EXPECT_NE (vx::simd::kernels().mixGrainBatch, nullptr);

    EXPECT_EQ (vx::simd::startupPath(), vx::simd::pathFor (std::getenv ("VELQORA_SIMD"), vx::simd::avx2Supported()));
    vx::simd::usePath (vx::simd::startupPath());
}

// The tests' table hook: a path's table is handed out only where supported, a table of the caller's own is the
// one in use until replaced, and nullptr puts the start-up path back.
TEST (SimdDispatch, TableHookInstallsAndRestores)
{
    EXPECT_EQ (vx::simd::tableOf (vx::simd::Path::sse2).path, vx::simd::Path::sse2);
    EXPECT_EQ (vx::simd::tableOf (vx::simd::Path::avx2).path,
               vx::simd::avx2Supported() ? vx::simd::Path::avx2 : vx::simd::Path::sse2);

    vx::simd::Kernels own = vx::simd::tableOf (vx::simd::Path::sse2);
    vx::simd::useTable (&own);
    EXPECT_EQ (&vx::simd::kernels(), &own);
    vx::simd::useTable (nullptr);
    EXPECT_EQ (&vx::simd::kernels(), &vx::simd::tableOf (vx::simd::startupPath()));
}
