#pragma once

#include "engine/GrainStretch.h"

#include <cstdint>

namespace vx
{
struct WavetableOsc;
struct BodyLayer;
struct VoiceFilterChannel;
struct ReverbWarmBlock;
}

namespace vx::simd
{

// Run-time choice of the vectorised kernels. The table holds the voice layers' loops (grain mixing, wavetable,
// body, the voice filter's block, pair and two-voice passes), the effects' (the reverb's warm loop and the block
// kernels of seven effect kinds, engine/fx/FxKernels.h) and the effects rack's mixing loops.
//
// The library is built for plain x86-64 (SSE2), so it runs on any such processor; the hottest loops also exist
// compiled for AVX2 with FMA, in translation units of their own (engine/*Avx2.cpp and engine/fx/*Avx2.cpp, built
// with -mavx2 -mfma and nothing else). A table of function pointers, one per kernel, is chosen once at start-up
// from the processor's features; the SSE2 table is the fallback and the reference the AVX2 kernels are tested
// against. Where the SSE2 entry is null, the caller's own loop is the SSE2 path.
//
// Setting the environment variable VELQORA_SIMD to "sse2" before start-up keeps the SSE2 table on a processor
// that has AVX2; usePath() does the same from a test or benchmark. Both tables give the same sound within the
// float rounding of fused multiply-adds and of a different summation width.
//
// The AVX2 units include nothing but intrinsics and the plain argument structs, and keep all their helpers in
// an anonymous namespace: an inline function of a shared header compiled there with AVX2 could otherwise be the
// copy the linker keeps for every other unit, and fault on a processor without AVX2.
namespace sse2
{
void renderWavetable (const WavetableOsc&, double* phases, double& fmPhase, int n, float* outLeft, float* outRight) noexcept;
void processBody (BodyLayer&, float* out, int numSamples, int64_t& seed) noexcept;
void filterBlock (const VoiceFilterChannel&, float* samples, int n) noexcept;
void filterPair (const VoiceFilterChannel& left, const VoiceFilterChannel& right, float* l, float* r, int n) noexcept;
}
namespace avx2
{
void renderWavetable (const WavetableOsc&, double* phases, double& fmPhase, int n, float* outLeft, float* outRight) noexcept;
void processBody (BodyLayer&, float* out, int numSamples, int64_t& seed) noexcept;
void filterBlock (const VoiceFilterChannel&, float* samples, int n) noexcept;
void filterPair (const VoiceFilterChannel& left, const VoiceFilterChannel& right, float* l, float* r, int n) noexcept;
}

enum class Path
{
    sse2,
    avx2
};

struct Kernels
{
    Path path;
    void (*mixGrainStretch) (const GrainStretch& stretch) noexcept;
    void (*mixGrainBatch) (const GrainStretch* stretches, int count, float* left, float* right) noexcept;
    void (*mixSteadyGrains) (SteadyGrains& batch, float* left, float* right) noexcept;
    void (*renderWavetable) (const WavetableOsc& osc, double* phases, double& fmPhase, int n, float* outLeft,
                             float* outRight) noexcept;
    void (*processBody) (BodyLayer& body, float* out, int numSamples, int64_t& seed) noexcept;
    // The voice filter's block and pair loops: one table, so the two stay equal bit for bit on either path.
    void (*filterBlock) (const VoiceFilterChannel& channel, float* samples, int n) noexcept;
    void (*filterPair) (const VoiceFilterChannel& left, const VoiceFilterChannel& right, float* l, float* r,
                        int n) noexcept;
    // The reverb's warm loop (engine/fx/FxReverbKernel.h); null in the SSE2 table, whose loop is processReverb's own.
    void (*reverbWarm) (ReverbWarmBlock& block) noexcept;
    // The effects' block kernels (engine/fx/FxKernels.h); null in the SSE2 table, whose loops are the effects' own.
    int (*saturate) (struct SaturationBlock& block) noexcept;
    int (*echo) (struct EchoBlock& block) noexcept;
    int (*chorus) (struct ChorusBlock& block) noexcept;
    int (*flanger) (struct FlangerBlock& block) noexcept;
    void (*phaser) (struct PhaserBlock& block) noexcept;
    void (*eq) (struct EqBlock& block) noexcept;
    int (*compress) (struct CompressorBlock& block) noexcept;
    // The effects rack's mixing loops (engine/fx/FxRackKernel.inl), in both tables.
    float (*mixBus) (const float* dryL, const float* dryR, float* left, float* right, int n, float mix,
                     float gain) noexcept;
    struct RackPeaks (*mixOutput) (float* busL, float* busR, const float* sendL, const float* sendR, int n,
                                   float sendLevel, float volume, bool mono) noexcept;
    float (*clampOutput) (float* left, float* right, int n) noexcept;
    bool (*allFinite) (const float* x, int n) noexcept;
    void (*mixDryWet) (const float* dryL, const float* dryR, float* left, float* right, int n, float dry,
                       float wet) noexcept;
    // The voice filters of two voices in one pass (engine/VoiceFilterKernel.inl); null in the SSE2 table.
    void (*filterTwoVoices) (const VoiceFilterChannel* channels, float* const* samples, int n) noexcept;
};

// The table in use; one relaxed atomic load, safe on the audio thread.
const Kernels& kernels() noexcept;

// Whether the processor (and the operating system) supports AVX2 and FMA.
bool avx2Supported() noexcept;

// The path chosen at start-up: AVX2 when supported, unless VELQORA_SIMD says "sse2".
Path startupPath() noexcept;

// The path an environment value asks for on a processor with (or without) AVX2: "sse2" (any case) forces SSE2;
// anything else, or no value, takes the best supported path.
Path pathFor (const char* environmentValue, bool avx2Available) noexcept;

// Test and benchmark hook: switches to the given path (AVX2 only when supported) and returns the path now in
// use. Call it while no audio renders.
Path usePath (Path wanted) noexcept;

const char* pathName (Path path) noexcept;

// Test hooks, for while no audio renders. tableOf gives a path's table (the AVX2 one only when supported);
// useTable installs a table of the caller's own in its place, such as a copy with some kernels wrapped to count
// the calls each path takes, until usePath or useTable (nullptr: the start-up path) replaces it. The audio path
// reads whichever table is installed with the same one load, so the hook costs the plug-in nothing.
const Kernels& tableOf (Path path) noexcept;
void useTable (const Kernels* table) noexcept;

} // namespace vx::simd
