#include <benchmark/benchmark.h>

#include "engine/sources/GrainSourceBuilder.h"
#include "engine/sources/WavetableBuilder.h"

// Build time of each source on the message thread (milliseconds per build; the target is under 50 ms each, so a
// change of "w_tab" or "g_src" never stalls the editor for more than a few frames).
static void BM_WavetableBuild (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (vx::buildWavetable (kind));
}
BENCHMARK (BM_WavetableBuild)->DenseRange (0, vx::kWavetableKinds - 1)->Unit (benchmark::kMillisecond);

static void BM_GrainSourceBuild (benchmark::State& state)
{
    const int source = (int) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (vx::buildGrainSource (source));

    // Seconds of source sound synthesised per second of build time.
    state.counters["realtime_factor"] = benchmark::Counter ((double) vx::kGeneratedGrainLength / vx::kGeneratedGrainRate,
                                                            benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_GrainSourceBuild)->DenseRange (0, vx::kGrainSourceKinds - 1)->Unit (benchmark::kMillisecond);
