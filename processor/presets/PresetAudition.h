#pragma once

// The factory bank's audition: every preset played with its category's phrase through a real VelqoraProcessor,
// and the measures its sound is judged by. The audition program (velqora_audition) and the bank's sound tests
// share this one copy of the phrases and the measures.
//
// A take is a stereo render at 48 kHz in 256-sample blocks. The measures work on spans of a take given in samples
// [from, to), so one render holds the silence before the phrase (the noise floor) and the phrase with its tail.
//
// Loudness follows ITU-R BS.1770: K-weighting (the standard's 48 kHz coefficients, so takes are rendered at
// 48 kHz), mean square per channel over 400 ms blocks stepped by 100 ms, blocks under -70 LUFS dropped, then
// blocks more than 10 LU under the mean of the rest dropped. The low-band level of the sub-basses uses the same
// blocks and gates on a fourth-order 120 Hz low-pass instead of the K-weighting, since that weighting removes
// most of what a sub plays.

#include "processor/VelqoraProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace vx::audition
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kWindow = 480;            // 10 ms level windows
constexpr float kSilentDb = -120.0f;

float toDb (double rms);

//======================================================================================================================
// One rendered stereo take.
struct Take
{
    std::vector<float> left, right;
    bool finite = true;
    float peakSample = 0.0f;

    void append (const juce::AudioBuffer<float>& block);
    size_t size() const { return left.size(); }

    // Level in dB of each 10 ms window (both channels).
    std::vector<float> windows() const;
};

//======================================================================================================================
// A phrase: note events in seconds from its start, all at one velocity.
struct PhraseNote
{
    double start, length;
    int note;
};

struct Phrase
{
    std::vector<PhraseNote> notes;
    double length = 6.0;    // the notes lie in [0, length)
    double tail = 3.0;      // rendered after the phrase
    int velocity = 100;
};

// The phrase a category is auditioned with: held chords for pads, keys, atmospheres and textures; a low riff on
// the keys C1 to C3 for basses and subs; a mono line for leads; short notes for plucks; strikes for bells; a held
// chord for arpeggios and sequences; one held note for effects.
Phrase phraseFor (const juce::String& category);

// Renders `seconds` on a prepared processor; notes of `phrase` (when given) start `offset` seconds into the render.
// `beforeBlock` (when given) runs before each block with the block's first sample index.
void render (VelqoraProcessor& processor, Take& take, double seconds, const Phrase* phrase = nullptr,
             double offset = 0.0, const std::function<void (int)>& beforeBlock = {});

// A processor at 48 kHz with `index` loaded and prepared, the way a host starts it.
std::unique_ptr<VelqoraProcessor> freshProcessor (int index);

//======================================================================================================================
// Measures over the samples [from, to) of a take.

// Integrated loudness in LUFS (kSilentDb when every block is gated away).
float integratedLoudness (const Take& take, size_t from, size_t to);
// The same blocks and gates over a fourth-order low-pass at `hz` instead of the K-weighting.
float lowBandLoudness (const Take& take, size_t from, size_t to, double hz);
// RMS in dBFS of both channels, unfiltered and under a fourth-order low-pass at `hz`.
float rmsDb (const Take& take, size_t from, size_t to);
float lowBandRmsDb (const Take& take, size_t from, size_t to, double hz);
// RMS in dB of both channels under 22 Hz (an eighth-order Butterworth low-pass run forward and back, so C1's
// 32.7 Hz lies 55 dB down) against their unfiltered RMS: the offset that rises and decays with the notes.
float subAudioDb (const Take& take, size_t from, size_t to);
// Mean of each channel against the RMS of both: the larger of the two shares.
double dcShare (const Take& take, size_t from, size_t to);
// Spectral centroid in Hz of the mid signal's averaged power spectrum.
double spectralCentroid (const Take& take, size_t from, size_t to);
// Side-to-mid energy ratio under `hz` (0 for a mono low end).
double lowBandSideToMid (const Take& take, size_t from, size_t to, double hz);
// Lowest strong partial in Hz of the mid signal over [from, to): the lowest spectral peak above 8 Hz within 10 dB of
// the strongest one (0 for silence).
double lowestPartial (const Take& take, size_t from, size_t to);

// Note starts in the 10 ms window levels `levels` between two times: a window at least 4 dB above the quietest of
// the three before it (a rise within 30 ms) and within 30 dB of `peakDb`, counted once per 50 ms so one attack is
// one onset. Releases and echoes overlap the notes, so no drop to silence is needed between them.
int onsets (const std::vector<float>& levels, float peakDb, double fromSeconds, double toSeconds);

// Log-magnitude spectrogram of the mid signal (50 ms frames, 40 bands from 30 Hz to 16 kHz, floored 60 dB under
// its loudest band), and
// the Pearson correlation of two of them (1 for the same sound).
std::vector<float> spectrogram (const Take& take, size_t from, size_t to);
double correlation (const std::vector<float>& a, const std::vector<float>& b);

//======================================================================================================================
// A preset's audition: its figures and what they rest on.
struct Figures
{
    int index = 0;
    juce::String name, category, description;

    bool finite = true;
    float peak = 0.0f;             // largest sample, linear
    float loudness = kSilentDb;    // LUFS over the phrase and its tail
    float lowRms = kSilentDb;      // dBFS under 120 Hz over the phrase
    float level = kSilentDb;       // the level the bank is matched on: loudness, or the 120 Hz band's for SUB
    float floorDb = kSilentDb;     // dBFS with no notes, before the phrase
    float playingDb = kSilentDb;   // dBFS over the phrase
    double dc = 0.0;               // share of the RMS
    float subAudio = kSilentDb;    // dB of the energy under 22 Hz against the level, over the phrase
    double centroid = 0.0;         // Hz
    int onsets = 0;
    double lowest = 0.0;           // Hz, lowest strong partial of the low notes (BAJO and SUB only)
    double lowSide = 0.0;          // side/mid energy under 200 Hz
    float historyOther = 0.0f;     // loudness after another preset played, minus fresh (dB)
    float historyReload = 0.0f;    // loudness re-loaded after playing, minus fresh (dB)
    int onsetsOther = 0, onsetsReload = 0;
    double corrOther = 1.0, corrReload = 1.0;  // spectrogram correlation with the fresh take
    std::vector<float> spectrum;               // the fresh take's spectrogram
};

struct Options
{
    bool history = true;    // also render the two history takes
};

// The preset another one is auditioned after: a sequence (its pattern, its position and its evolved steps), or
// for a sequence an arpeggio; both are played before the load.
int historyPredecessor (int index);

Figures auditionPreset (int index, const Options& options = {});

// The bank-wide goals. Each failure is one short text; an empty list passes.
struct BankReport
{
    std::vector<std::vector<juce::String>> failures;    // per figure, in the order given
    float bankMedian = kSilentDb;
    std::vector<std::pair<juce::String, float>> categoryMedians;
    std::vector<juce::String> bankFailures;              // categories off the bank's median
    std::vector<std::pair<int, int>> nearDuplicates;     // positions into the figures
};

// Judges the figures. Level goals are judged among the figures given (a subset judges itself).
BankReport judge (const std::vector<Figures>& figures);

// True when a preset's description promises noise (vinyl, tape, radio).
bool promisesNoise (const juce::String& description);

// One table line of a preset's figures, and the header above them.
juce::String tableHeader();
juce::String tableLine (const Figures& f);

} // namespace vx::audition
