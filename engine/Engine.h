#pragma once

#include "engine/FunctionCurves.h"
#include "engine/GrainSource.h"
#include "engine/Wavetable.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vx
{

// Placeholder: the voice engine. The shared sources are held as shared pointers that are stored and loaded only
// with the atomic shared-pointer operations.
class Engine
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    void setGrainSource (GrainBuffer samples, double rate)
    {
        auto source = std::make_shared<GrainSource>();
        source->samples = std::move (samples);
        source->rate = rate;
        std::atomic_store (&grainSource, GrainSourcePtr (std::move (source)));
    }

    void requestReset() noexcept { resetRequested.store (true); }

    WavetablePtr wavetable;
    GrainSourcePtr grainSource;
    FunctionCurveTablePtr curveTable;
    std::atomic<bool> resetRequested { false };

private:
    double sampleRate = 48000.0;
};

} // namespace vx
