#include <benchmark/benchmark.h>

#include "engine/Engine.h"

// Placeholder case until the voice engine renders; keeps the benchmark target building.
static void BM_EnginePrepare (benchmark::State& state)
{
    vx::Engine engine;
    for (auto _ : state)
        engine.prepare (48000.0);
}
BENCHMARK (BM_EnginePrepare);

