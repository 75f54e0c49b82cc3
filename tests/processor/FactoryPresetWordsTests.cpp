#include "processor/FactoryPresets.h"
#include "processor/FxCatalogue.h"
#include "processor/presets/PresetAudition.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

// What a factory preset's name and description promise, heard: every preset played with its category's phrase
// (the audition's phrases and measures) and judged against the words it is sold with.

namespace
{
using namespace vx::audition;

constexpr double kLeadSeconds = 0.5;    // silence after the load, before the phrase

struct Heard
{
    juce::String name, category, description;
    Phrase phrase;
    Take take;
    size_t start = 0, end = 0;    // the phrase and its tail
    double centroid = 0.0;

    size_t at (double secondsIntoPhrase) const { return start + (size_t) (secondsIntoPhrase * kRate); }
};

bool nameHas (const Heard& h, std::initializer_list<const char*> words)
{
    const auto tokens = juce::StringArray::fromTokens (h.name.toLowerCase(), " ", "");
    for (const auto* w : words)
        if (tokens.contains (juce::String::fromUTF8 (w).toLowerCase()))
            return true;
    return false;
}

bool describedAs (const Heard& h, std::initializer_list<const char*> phrases)
{
    for (const auto* text : phrases)
        if (h.description.toLowerCase().contains (juce::String::fromUTF8 (text).toLowerCase()))
            return true;
    return false;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::vector<float> mid (const Take& take, size_t from, size_t to)
{
    std::vector<float> x;
    for (size_t i = from; i < std::min (to, take.size()); ++i)
        x.push_back (0.5f * (take.left[i] + take.right[i]));
    return x;
}

// Power spectrum of `x` averaged over Hann frames of 4096 samples with half overlap (11.7 Hz bins).
std::vector<double> averagedSpectrum (const std::vector<float>& x)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame ((size_t) size * 2);
    std::vector<double> power ((size_t) size / 2 + 1, 0.0);
    for (size_t from = 0; from + (size_t) size <= x.size(); from += (size_t) size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (size_t i = 0; i < (size_t) size; ++i)
            frame[i] = x[from + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (size - 1)));
        fft.performRealOnlyForwardTransform (frame.data(), true);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += (double) frame[2 * k] * frame[2 * k] + (double) frame[2 * k + 1] * frame[2 * k + 1];
    }
    return power;
}

// How tonal a sound is: the mean distance in dB of its averaged spectrum (100 Hz to 6 kHz) from the same spectrum
// smoothed over a third of an octave. Partials stand far out of their neighbourhood; noise barely does.
double tonality (const Heard& h)
{
    const auto power = averagedSpectrum (mid (h.take, h.start, h.at (h.phrase.length)));
    const double binHz = kRate / 4096.0;
    std::vector<double> db;
    for (const auto p : power)
        db.push_back (10.0 * std::log10 (p + 1e-20));
    double sum = 0.0;
    int count = 0;
    for (size_t k = (size_t) (100.0 / binHz); k < (size_t) (6000.0 / binHz); ++k)
    {
        const auto lo = (size_t) std::floor ((double) k / 1.12), hi = (size_t) std::ceil ((double) k * 1.12);
        double local = 0.0;
        for (size_t j = lo; j <= hi; ++j)
            local += db[j];
        sum += std::abs (db[k] - local / (double) (hi - lo + 1));
        ++count;
    }
    return sum / count;
}

// Share in dB of the energy above 300 Hz over the samples [from, to).
double upperShareDb (const Take& take, size_t from, size_t to)
{
    juce::IIRFilter a, b;
    a.setCoefficients (juce::IIRCoefficients::makeHighPass (kRate, 300.0));
    b.setCoefficients (juce::IIRCoefficients::makeHighPass (kRate, 300.0));
    double upper = 0.0, all = 0.0;
    for (const float x : mid (take, from, to))
    {
        const float y = b.processSingleSampleRaw (a.processSingleSampleRaw (x));
        upper += (double) y * y;
        all += (double) x * x;
    }
    return 10.0 * std::log10 ((upper + 1e-20) / (all + 1e-20));
}

// Level in dB of the 100 ms from `seconds` into the phrase.
float levelAt (const Heard& h, double seconds)
{
    double sum = 0.0;
    const auto from = h.at (seconds), to = h.at (seconds + 0.1);
    for (size_t i = from; i < to; ++i)
        sum += 0.5 * ((double) h.take.left[i] * h.take.left[i] + (double) h.take.right[i] * h.take.right[i]);
    return toDb (std::sqrt (sum / (double) (to - from)));
}

// Fundamental in Hz of `x` (YIN: the first dip of the cumulative mean normalised difference under 0.2, searched
// from 60 Hz to 2 kHz; the deepest dip when none is that clear).
double fundamental (const std::vector<float>& x)
{
    const int n = (int) x.size(), shortest = (int) (kRate / 2000.0), longest = (int) (kRate / 60.0);
    std::vector<double> d ((size_t) longest + 1, 0.0);
    for (int lag = 1; lag <= longest; ++lag)
        for (int i = 0; i + lag < n; ++i)
        {
            const double diff = (double) x[(size_t) i] - x[(size_t) (i + lag)];
            d[(size_t) lag] += diff * diff;
        }
    double running = 0.0, best = 1.0e9;
    int bestLag = shortest;
    std::vector<double> normalised ((size_t) longest + 1, 1.0);
    for (int lag = 1; lag <= longest; ++lag)
    {
        running += d[(size_t) lag];
        normalised[(size_t) lag] = running > 0.0 ? d[(size_t) lag] * lag / running : 1.0;
    }
    for (int lag = shortest; lag < longest; ++lag)
    {
        if (normalised[(size_t) lag] < 0.2 && normalised[(size_t) lag] <= normalised[(size_t) lag + 1])
            return kRate / lag;
        if (normalised[(size_t) lag] < best)
        {
            best = normalised[(size_t) lag];
            bestLag = lag;
        }
    }
    return kRate / bestLag;
}

// Pitch in semitones above middle C over one second from `seconds` into the take: the median of 50 ms frames,
// so a frame that locks onto an octave does not decide it.
double pitchFrom (const Take& take, double seconds)
{
    std::vector<double> semitones;
    for (double t = seconds; t < seconds + 1.0; t += 0.05)
    {
        const auto from = (size_t) (t * kRate);
        semitones.push_back (12.0 * std::log2 (fundamental (mid (take, from, from + 2400)) / 261.63));
    }
    return median (semitones);
}

Heard listen (int index)
{
    const auto& entry = vx::getFactoryPresets()[(size_t) index];
    Heard h;
    h.name = entry.name;
    h.category = entry.category;
    h.description = entry.description;
    h.phrase = phraseFor (entry.category);
    render (*freshProcessor (index), h.take, kLeadSeconds + h.phrase.length + h.phrase.tail, &h.phrase, kLeadSeconds);
    h.start = (size_t) (kLeadSeconds * kRate);
    h.end = h.take.size();
    h.centroid = spectralCentroid (h.take, h.start, h.end);
    return h;
}
} // namespace

class FactoryPresetWords : public ::testing::Test
{
protected:
    static std::vector<Heard>* bank;

    static void SetUpTestSuite()
    {
        const int count = (int) vx::getFactoryPresets().size();
        bank = new std::vector<Heard> ((size_t) count);
        std::atomic<int> next { 0 };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < juce::jlimit (1u, 6u, std::thread::hardware_concurrency()); ++t)
            workers.emplace_back ([&]
            {
                for (int i; (i = next.fetch_add (1)) < count;)
                    (*bank)[(size_t) i] = listen (i);
            });
        for (auto& w : workers)
            w.join();
    }

    static void TearDownTestSuite()
    {
        delete bank;
        bank = nullptr;
    }

    static std::vector<const Heard*> category (const juce::String& name)
    {
        std::vector<const Heard*> presets;
        for (const auto& h : *bank)
            if (h.category == name)
                presets.push_back (&h);
        return presets;
    }
};

std::vector<Heard>* FactoryPresetWords::bank = nullptr;

TEST_F (FactoryPresetWords, BrightAndDarkWordsMatchTheSpectrum)
{
    // A bright word puts the preset above its category's median spectral centroid, a dark or closed one below
    // it: the category sets what bright means (a bright bass is still a bass).
    std::map<juce::String, std::vector<double>> centroids;
    for (const auto& h : *bank)
        centroids[h.category].push_back (h.centroid);
    for (const auto& h : *bank)
    {
        SCOPED_TRACE (h.name + ": " + h.description);
        const double middle = median (centroids[h.category]);
        if (nameHas (h, { "brillante" }) || describedAs (h, { "brillante", "filtro abierto" }))
            EXPECT_GT (h.centroid, middle);
        if (nameHas (h, { "oscuro", "oscura" }) || describedAs (h, { "oscuro", "cerrado" }))
            EXPECT_LT (h.centroid, middle);
    }
}

TEST_F (FactoryPresetWords, StruckKeysDieAwayWhileHeldAndTheOrganSustains)
{
    // The keys' phrase holds a chord for six seconds. A struck key (piano, electric piano, hammer, mallet) has
    // lost at least 20 dB by the end of it, as a struck string or tine does; the organ holds within 3 dB.
    for (const auto* h : category ("KEYS"))
    {
        SCOPED_TRACE (h->name);
        float loudest = kSilentDb;
        for (double t = 0.0; t < 1.0; t += 0.01)
            loudest = std::max (loudest, levelAt (*h, t));
        const float last = levelAt (*h, h->phrase.length - 0.1);
        if (describedAs (*h, { "Órgano" }))
            EXPECT_GT (last, loudest - 3.0f);
        else
            EXPECT_LT (last, loudest - 20.0f);
    }
}

TEST_F (FactoryPresetWords, SequencedBassesSitUnderSequencedPlucks)
{
    // On the same held chord, every sequence sold as a bass is darker than every one sold as a pluck.
    double brightestBass = 0.0, darkestPluck = 1.0e9;
    int basses = 0, plucks = 0;
    for (const auto* h : category ("SECUENCIA"))
    {
        if (h->description.startsWith ("Bajo"))
        {
            brightestBass = std::max (brightestBass, h->centroid);
            ++basses;
        }
        else if (h->description.startsWith ("Pluck"))
        {
            darkestPluck = std::min (darkestPluck, h->centroid);
            ++plucks;
        }
    }
    ASSERT_GT (basses, 0);
    ASSERT_GT (plucks, 0);
    EXPECT_LT (brightestBass, darkestPluck);
}

TEST_F (FactoryPresetWords, BassesKeepTheirLowEndInTheMiddle)
{
    // Under 200 Hz a bass or sub is mono on any system: the side signal there stays 17 dB under the mid (a
    // chorus on the upper partials may leak a little into the band's edge).
    for (const auto* name : { "BAJO", "SUB" })
        for (const auto* h : category (name))
        {
            SCOPED_TRACE (h->name);
            EXPECT_LT (lowBandSideToMid (h->take, h->start, h->end, 200.0), 0.02);
        }
}

TEST_F (FactoryPresetWords, FilterEnvelopeBassesOpenOnEveryNote)
{
    // A bass described by its filter envelope is brighter at each attack than a quarter second into the note:
    // the share of its energy above 300 Hz falls by at least 8 dB (the median over the riff's notes).
    int checked = 0;
    for (const auto* h : category ("BAJO"))
    {
        if (! describedAs (*h, { "envolvente de filtro" }))
            continue;
        SCOPED_TRACE (h->name);
        ++checked;
        std::vector<double> falls;
        for (const auto& n : h->phrase.notes)
            falls.push_back (upperShareDb (h->take, h->at (n.start + 0.005), h->at (n.start + 0.045))
                             - upperShareDb (h->take, h->at (n.start + 0.25), h->at (n.start + 0.37)));
        EXPECT_GT (median (falls), 8.0);
    }
    EXPECT_GT (checked, 0);
}

TEST_F (FactoryPresetWords, WhiteNoiseTexturesSoundLessTonalThanPads)
{
    // A texture sold on its white noise lets the noise be heard: its spectrum stands less tonal than the
    // median pad's.
    std::vector<double> pads;
    for (const auto* h : category ("PAD"))
        pads.push_back (tonality (*h));
    const double padMedian = median (pads);
    int checked = 0;
    for (const auto* h : category ("TEXTURA"))
        if (describedAs (*h, { "ruido blanco" }))
        {
            SCOPED_TRACE (h->name);
            ++checked;
            EXPECT_LT (tonality (*h), padMedian);
        }
    EXPECT_GT (checked, 0);
}

TEST_F (FactoryPresetWords, PitchRisesRise)
{
    // An effect sold as a pitch rise plays its held note higher at the end than at the start, by at least a
    // fifth. The voice is heard without its effects: the long reverbs and echoes hold every pitch the rise has
    // passed, which no pitch measure untangles.
    int checked = 0;
    for (const auto* h : category ("FX"))
    {
        if (! describedAs (*h, { "subida de tono" }))
            continue;
        SCOPED_TRACE (h->name);
        ++checked;
        const int index = (int) (h - bank->data());
        auto processor = freshProcessor (index);
        for (int slot = 0; slot < 9; ++slot)
            processor->setParamPlain (vx::fxParamId (slot, "type"), 0.0f);
        processor->setParamPlain ("send_amt", 0.0f);
        Take dry;
        render (*processor, dry, h->phrase.length, &h->phrase);
        EXPECT_GT (pitchFrom (dry, h->phrase.length - 1.2) - pitchFrom (dry, 0.3), 7.0);
    }
    EXPECT_GT (checked, 0);
}
