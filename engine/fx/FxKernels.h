#pragma once

#include <cstdint>

// Blocks of the effect units as their vectorised kernels take them: plain pointers into a unit's lines and
// buffers and the block's constants, so a kernel compiled for AVX2 calls no library code. The effect fills a
// block, the kernel runs it and leaves the states (filter memories, write indices, oscillator) in it for the
// effect to store back. A kernel that returns a count may stop short of the block's end (the count is how many
// samples it did); the effect's own loop finishes the rest from the states the kernel left.
//
// A delay line here is the data of an FxDelayLine (engine/fx/FxElements.h) with its write index and its count of
// samples written since the last clear (`fresh`): a tap older than that count reads as 0, exactly as the line's
// own read does, so the kernels run on lines that are not yet warm too.

namespace vx::simd
{

// SATURA (engine/fx/FxSaturation.cpp).
struct SaturationBlock
{
    float* left = nullptr;
    float* right = nullptr;
    int n = 0;
    int law = 0;                // 0 tube, 1 tape, 2 hard, 3 fold
    float drive = 1.0f, bias = 0.0f, offset = 0.0f;
    float dcPole = 0.997f, c = 0.0f, highGain = 1.0f, lowGain = 1.0f;
    float state[6] {};          // per channel: low-pass, previous shaped value, previous DC-blocked value
};

// A block of the effects that run on a unit's two long lines: the samples and the lines, which share length,
// write index and count (FxUnit::longLinesInStep, loadLongLines and storeLongLines).
struct LongLinesBlock
{
    float* left = nullptr;
    float* right = nullptr;
    int n = 0;
    float* lineL = nullptr;
    float* lineR = nullptr;
    uint32_t mask = 0, write = 0, fresh = 0;
};

// The two feedback DC blockers of a unit (FxUnit::feedbackDc, vx::DcBlocker): last input and last output per
// channel, left then right (FxUnit::loadFeedbackDc and storeFeedbackDc).
struct FeedbackDcBlock
{
    float in[2] {}, out[2] {};
};

// ECO settled on its target: both lines read at one tap (engine/fx/FxDelay.cpp).
struct EchoBlock : LongLinesBlock
{
    uint32_t whole = 1;
    float frac = 0.0f;
    float c = 0.0f, g = 0.0f, pp = 0.0f, w = 1.0f, dcPole = 0.0f;
    bool highPass = false;
    float lowL = 0.0f, lowR = 0.0f;
    FeedbackDcBlock feedbackDc;
};

// The oscillator of an effect whose kernel steps it by rotation: the phase and its increment, the rotor's sine
// and cosine, the rotation of one sample and that of one kernel step of several samples.
struct OscillatorBlock
{
    double phase = 0.0, increment = 0.0;
    double sin = 0.0, cos = 1.0, stepSin = 0.0, stepCos = 1.0, chunkSin = 0.0, chunkCos = 1.0;
};

// CHORUS: one to four voices on the two lines, the oscillator by rotation, eight samples a kernel step
// (engine/fx/FxModulation.cpp).
struct ChorusBlock : LongLinesBlock, OscillatorBlock
{
    static constexpr int kMaxVoices = 4;
    int voices = 1;
    float baseDelay = 1.0f, depth = 0.0f, scale = 1.0f;
    double offsetSin[kMaxVoices] {}, offsetCos[kMaxVoices] {};
    float panL[kMaxVoices] {}, panR[kMaxVoices] {};
};

// FLANGER: the two lines read at swept taps with tanh-bounded feedback, four samples a kernel step
// (engine/fx/FxModulation.cpp).
struct FlangerBlock : LongLinesBlock, OscillatorBlock
{
    float range = 0.0f, depth = 0.0f, minOffset = 0.0f, g = 0.0f, dcPole = 0.0f;
    double offsetSin = 0.0, offsetCos = 1.0;    // the right sweep's lead
    FeedbackDcBlock feedbackDc;
};

// PHASER: both channels' all-pass chains side by side, one sample at a time (engine/fx/FxModulation.cpp). The
// effect computes the sweep's coefficients at the end of every run of `kSweepStep` samples; the kernel
// interpolates between them exactly as the effect's own loop does.
struct PhaserBlock
{
    static constexpr int kMaxStages = 12;
    static constexpr int kSweepStep = 8;
    static constexpr int kMaxRuns = 64;     // samples per call: kMaxRuns * kSweepStep at most

    float* left = nullptr;
    float* right = nullptr;
    int n = 0;
    int stages = 4;
    float g = 0.0f, dcPole = 0.0f;
    float aStart[2] {};
    float aEnd[kMaxRuns][2] {};
    float state[2][kMaxStages] {};
    float feedback[2] {};
    FeedbackDcBlock feedbackDc;
};

// EQ: the active sections in order, each with its normalised coefficients and per-channel states
// (engine/fx/FxEq.cpp, vx::Biquad).
struct EqBlock
{
    static constexpr int kMaxSections = 4;

    float* left = nullptr;
    float* right = nullptr;
    int n = 0;
    int sections = 0;
    double b0[kMaxSections] {}, b1[kMaxSections] {}, b2[kMaxSections] {}, a1[kMaxSections] {}, a2[kMaxSections] {};
    float s1[2][kMaxSections] {}, s2[2][kMaxSections] {};
};

// COMPRESOR: detector, gain computer, smoothing and gain (engine/fx/FxDynamics.cpp); the smoothed gain in dB and
// the deepest value it reached are carried in and out.
struct CompressorBlock
{
    float* left = nullptr;
    float* right = nullptr;
    int n = 0;
    float attack = 0.0f, release = 0.0f, ratio = 1.0f, threshold = 0.0f, makeUp = 0.0f;
    float kneeHalfDb = 3.0f, detectorFloor = 1e-9f;
    float gainDb = 0.0f, deepest = 0.0f;
};

// The rack's output peaks of one block: of the scaled send and of the output before the limiter.
struct RackPeaks
{
    float send = 0.0f, out = 0.0f;
};

// The rack's mixing loops (engine/fx/FxRackKernel.inl), one copy per instruction set.
namespace sse2
{
float mixBus (const float* dryL, const float* dryR, float* left, float* right, int n, float mix, float gain) noexcept;
RackPeaks mixOutput (float* busL, float* busR, const float* sendL, const float* sendR, int n, float sendLevel,
                     float volume, bool mono) noexcept;
float clampOutput (float* left, float* right, int n) noexcept;
bool allFinite (const float* x, int n) noexcept;
void mixDryWet (const float* dryL, const float* dryR, float* left, float* right, int n, float dry, float wet) noexcept;
}

namespace avx2
{
float mixBus (const float* dryL, const float* dryR, float* left, float* right, int n, float mix, float gain) noexcept;
RackPeaks mixOutput (float* busL, float* busR, const float* sendL, const float* sendR, int n, float sendLevel,
                     float volume, bool mono) noexcept;
float clampOutput (float* left, float* right, int n) noexcept;
bool allFinite (const float* x, int n) noexcept;
void mixDryWet (const float* dryL, const float* dryR, float* left, float* right, int n, float dry, float wet) noexcept;

int saturate (SaturationBlock& block) noexcept;
int echo (EchoBlock& block) noexcept;
int chorus (ChorusBlock& block) noexcept;
int flanger (FlangerBlock& block) noexcept;
void phaser (PhaserBlock& block) noexcept;
void eq (EqBlock& block) noexcept;
int compress (CompressorBlock& block) noexcept;
}

} // namespace vx::simd
