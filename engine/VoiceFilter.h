#pragma once

#include <array>
#include <vector>

namespace vx
{

// VoiceFilter: the multimode filter of one voice channel.
//
// Algorithm. Every type starts with an optional drive stage, tanh (k x) / tanh (k) x (0.5 drive + 1) with
// k = 6 drive + 1, skipped at drive 0.001 or below. Types 0-4 are built from a topology-preserving (trapezoidal)
// state-variable stage: g = tan (pi fc / fs), damping k = 2 - 1.96 resonance, a1 = 1 / (1 + g (g + k)),
// a2 = g a1, a3 = g a2; per sample t = v - m2, band = a1 m1 + a2 t, low = m2 + a2 m1 + a3 t, m1 = 2 band - m1,
// m2 = 2 low - m2.
//   0 low-pass 24 dB: two stages in series, the first with the milder damping 2 - 1.2 resonance, so most of the
//     resonant peak comes from the second stage (at resonance 1 the cascade peaks at 1 / (0.8 * 0.04), +30 dB).
//   1 low-pass 12 dB: low.   2 high-pass: x - k band - low.   3 band-pass: band (0.5 k + 0.5).   4 notch: x - k band.
//   5 comb: a feedback comb tuned to fc (delay fs / fc samples, linearly interpolated), a one-pole low-pass
//     (coefficient 0.6) inside the loop and feedback 0.2 .. 0.98; output 0.6 y.
//   6 formant (also any other type value): two band-pass stages at the vowel formants interpolated from the cutoff
//     (A at 20 Hz, E, I, O at 20480 Hz), damping 0.25 - 0.2 resonance; output (0.7 band2 + band1) 2 kf.
//
// Why this shape. The trapezoidal SVF keeps its response exact at the cutoff (prewarped by tan) and stays stable
// for every g > 0 and k > 0, including cutoff and resonance jumps between sub-blocks, so the coefficients are
// computed once per sub-block (`setup`) and the per-sample path is a handful of multiply-adds. The drive uses a
// rational tanh (vx::dsp::fastTanh, error below 1e-5) instead of a library call per sample, as a vector pass
// ahead of the recursion. A voice runs its left and right filters together (processPair): the two channels sit in
// two SSE2 lanes, and the 24 dB cascade puts its second stage, one sample behind, in the other two lanes, so one
// four-lane step advances four recursions; the comb pair locates its read once for both channels. Each lane
// performs the scalar operations in the scalar order, so the pair path equals process() bit for bit. On AVX2 the
// voice render hands its voices over two at a time (processTwoVoices): eight lanes hold two voices' 24 dB
// cascades in the pair's layout, four lanes the other types' four channels, so one step advances both voices'
// recursions (the combs' four channels likewise run in four lanes); each lane still performs the pair's
// operations, so each voice's result equals its own pair call.
//
// The per-sample loops are kernels chosen at start-up (vx::simd, engine/VoiceFilterKernel.inl): SSE2, or the
// same text for AVX2 with FMA, where each multiply-add of the recursions is one fused operation (a shorter
// dependency chain; the results differ from SSE2 by float rounding). process() and processPair() always take
// the same table, so they stay equal bit for bit on either path; processSample() is the SSE2 kernel over one
// sample, the reference whatever the path.
//
// Invariants a change must keep.
//   - The cutoff is clamped to [20, 0.45 fs] before any coefficient: tan stays finite and g positive.
//   - The comb delay stays within [2, length - 2] samples and nothing above 4 in magnitude enters the line; the
//     interpolated read index is always inside the line (the read position may round up to the line length when it
//     wraps, and is then folded back to 0).
//   - `state` slots: 0-1 first SVF stage (also formant band 1), 2-3 second stage of the 24 dB low-pass, 4-5
//     formant band 2. Switching types keeps the memories; a fresh note clears them with reset().
//   - No allocation after prepare(): only prepare() sizes the comb line.
struct VoiceFilterChannel;

struct VoiceFilter
{
    // Everything the per-sample path needs, computed once per sub-block by design(). The same coefficients serve
    // the left and the right filter of a voice, so the voice may compute them once and pass them to both.
    struct Coefficients
    {
        int type = 1;                   // 0..6 after folding out-of-range values to the formant type
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;    // main SVF stage
        float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;              // first stage of the 24 dB low-pass (milder damping)
        float f1a1 = 0.0f, f1a2 = 0.0f, f1a3 = 0.0f;        // formant band 1
        float f2a1 = 0.0f, f2a2 = 0.0f, f2a3 = 0.0f;        // formant band 2
        float formantGain = 0.0f;                           // 2 kf
        float combDelay = 2.0f;         // samples, before clamping to the line (setup clamps to the line length)
        float combFeedback = 0.2f;
        bool driven = false;
        float driveK = 1.0f;
        float driveGain = 1.0f;         // (0.5 drive + 1) / tanh (k)
    };

    // Coefficients for one sub-block. type: the filter-type choice index (values outside 0..5 select the
    // formant type). cutoffHz: the modulated cutoff before key tracking. resonance, drive: 0..1. Key tracking
    // scales the cutoff by 2^((note - 60) keyTrack / 12) (note: MIDI key of the voice, keyTrack -1..1), so the
    // caller passes the untracked cutoff. The tracked cutoff is clamped to [20, 0.45 sampleRate].
    static Coefficients design (int type, float cutoffHz, float resonance, float drive,
                                int note, float keyTrack, double sampleRate) noexcept;

    // design() for a voice that calls it every sub-block: the inputs of the last design and its result, reused
    // while the inputs stay the same (an unmodulated filter costs its tan and tanh once, not per sub-block).
    struct DesignCache
    {
        int type = 0, note = 0;
        float cutoffHz = -1.0f, resonance = 0.0f, drive = 0.0f, keyTrack = 0.0f;
        double sampleRate = 0.0;
        Coefficients coefficients;

        const Coefficients& get (int newType, float newCutoff, float newResonance, float newDrive, int newNote,
                                 float newKeyTrack, double newRate) noexcept
        {
            if (newType != type || newCutoff != cutoffHz || newResonance != resonance || newDrive != drive
                || newNote != note || newKeyTrack != keyTrack || newRate != sampleRate)
            {
                type = newType;
                cutoffHz = newCutoff;
                resonance = newResonance;
                drive = newDrive;
                note = newNote;
                keyTrack = newKeyTrack;
                sampleRate = newRate;
                coefficients = design (newType, newCutoff, newResonance, newDrive, newNote, newKeyTrack, newRate);
            }
            return coefficients;
        }
    };

    // Sizes the comb line for the rate (floor (rate / 20) + 4 samples) and clears everything. Allocates.
    void prepare (double newSampleRate);

    // The fresh-note clear: memories and comb damping zero, comb line zero; the comb write position stays.
    void reset() noexcept;

    // Once per sub-block, before the samples. The first form designs at the prepared rate.
    void setup (int type, float cutoffHz, float resonance, float drive, int note = 60, float keyTrack = 0.0f) noexcept;
    void setup (const Coefficients& newCoefficients) noexcept;

    // Filters one sample with the coefficients of the last setup() and returns the filtered (wet) value. Always
    // the SSE2 kernel: the reference the dispatched paths are compared with.
    float processSample (float x) noexcept;

    // In place over n samples with the kernels chosen at start-up; on the SSE2 path the same result as n calls of
    // processSample, several times faster (the memories stay in registers and the type is chosen once).
    void process (float* samples, int numSamples) noexcept;

    // The left and right filters of a voice, in place over n samples each: the same result as left.process (l, n)
    // and right.process (r, n), faster because the two recursions run interleaved. Filters of different types,
    // and combs that do not read at one position, take the two calls.
    static void processPair (VoiceFilter& left, VoiceFilter& right, float* l, float* r, int n) noexcept;

    // The left and right filters of two voices, in place over n samples each (first[0], first[1] on firstLR[0],
    // firstLR[1]; second likewise): the same result as processPair for each voice, bit for bit. Where the kernels
    // have a two-voice pass (AVX2) the two voices' recursions run side by side in one loop; filters of different
    // types, combs whose pair reads at two positions, and the SSE2 path take processPair per voice.
    static void processTwoVoices (VoiceFilter* first, VoiceFilter* second, float* const* firstLR,
                                  float* const* secondLR, int n) noexcept;

    int getCombLength() const noexcept { return (int) delay.size(); }
    const Coefficients& getCoefficients() const noexcept { return coeffs; }

    std::array<float, 6> state {};
    std::vector<float> delay;       // comb line; empty until prepare()
    int writeIndex = 0;
    float damping = 0.0f;           // comb loop low-pass memory

    Coefficients coeffs;
    double sampleRate = 48000.0;

private:
    VoiceFilterChannel channel() noexcept;
};

// What the per-sample kernels (engine/VoiceFilterKernel.inl, one copy per instruction set) work on: one filter's
// coefficients and memories as plain pointers, so a kernel compiled for AVX2 calls no library code.
struct VoiceFilterChannel
{
    const VoiceFilter::Coefficients* coefficients;
    float* state;           // the six memories
    float* line;            // the comb line (null when unprepared)
    int lineLength;
    int* writeIndex;
    float* damping;
};

namespace simd::avx2
{
// The two-voice pass: channels and samples 0-1 the first voice's left and right, 2-3 the second's.
void filterTwoVoices (const VoiceFilterChannel* channels, float* const* samples, int n) noexcept;
}

} // namespace vx
