// What the whole processor leaves under 22 Hz, and what it keeps above 30 Hz: each voice's offset tracker and the
// rack's sub-audio filter, together, on a plain voice.

#include "support/ProcessorFixture.h"
#include "support/SignalMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// One saw oscillator (the analogue table two thirds along) straight to the output: no grains, no body, filter 1
// dry, filter 2 off, no effects, no modulation; envelope 1 opens in 1 ms. Quiet enough for the soft clip to stay
// linear.
const char* const kPlainVoice = "w_on=1,g_on=0,c_on=0,w_tab=1,w_pos=0.6667,w_uni=1,w_det=0,w_fm=0,w_fold=0,w_wide=0,"
                                "w_vol=0.25,f1_mix=0,f2_on=0,e1_a=0.001,e1_s=1,e1_r=0.01,velamp=0";

struct Note
{
    double start, length;
    int key;
};

struct SubAudio : public ProcessorFixture
{
    // The left channel of the plain voice (with `extra` settings) playing `notes`, with the tracker and the filter
    // in or out.
    std::vector<float> play (const std::vector<Note>& notes, double seconds, bool guarded, const char* extra = "")
    {
        SetUp();
        processor->applyFactoryPresetRecord (juce::String ("Plana|LEAD|una onda|") + kPlainVoice + extra + "||");
        processor->engine.setVoiceOffsetTracking (guarded);
        processor->fxRack.setSubAudioFiltering (guarded);

        const int total = (int) (seconds * kRate);
        std::vector<float> take;
        take.reserve ((size_t) total);
        for (int start = 0; start < total; start += kBlock)
        {
            for (const auto& n : notes)
            {
                const int on = (int) std::lround (n.start * kRate);
                const int off = (int) std::lround ((n.start + n.length) * kRate);
                if (on >= start && on < start + kBlock)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) 100), on - start);
                if (off >= start && off < start + kBlock)
                    midi.addEvent (juce::MidiMessage::noteOff (1, n.key), off - start);
            }
            render();
            midi.clear();
            take.insert (take.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        }
        take.resize ((size_t) total);
        return take;
    }
};

// The strongest bin within two of partial h of f0 (the window's main lobe).
double partialPower (const std::vector<double>& psd, double f0, int h, size_t fftSize)
{
    const auto bin = (size_t) std::lround (h * f0 * (double) fftSize / ProcessorFixture::kRate);
    return *std::max_element (psd.begin() + (long) (bin - 2), psd.begin() + (long) (bin + 3));
}

double shareUnder22HzDb (const std::vector<float>& x, size_t fftSize)
{
    const auto psd = vxtest::powerSpectrum (x, fftSize);
    double low = 0.0, all = 0.0;
    for (size_t k = 1; k < psd.size(); ++k)
    {
        all += psd[k];
        if ((double) k * ProcessorFixture::kRate / (double) fftSize < 22.0)
            low += psd[k];
    }
    return 10.0 * std::log10 (low / all + 1e-30);
}
} // namespace

TEST_F (SubAudio, APlainVoiceKeepsEveryPartialAboveThirtyHertz)
{
    // Held at C1 and at C4: the first eight partials within 0.5 dB of the same voice with both left out (at C1
    // the tracker takes 0.19 dB and the filter 0.03 dB from the 32.7 Hz fundamental).
    constexpr size_t fftSize = (size_t) 1 << 16;
    for (const int key : { 24, 60 })
    {
        const double f0 = 440.0 * std::pow (2.0, (key - 69) / 12.0);
        const auto guarded = play ({ { 0.0, 10.0, key } }, 4.0, true);
        const auto plain = play ({ { 0.0, 10.0, key } }, 4.0, false);
        const std::vector<float> a (guarded.begin() + 48000, guarded.end()), b (plain.begin() + 48000, plain.end());
        const auto with = vxtest::powerSpectrum (a, fftSize), without = vxtest::powerSpectrum (b, fftSize);
        const double top = partialPower (without, f0, 1, fftSize);
        for (int h = 1; h <= 8; ++h)
        {
            ASSERT_GT (partialPower (without, f0, h, fftSize), 1e-4 * top) << "key " << key << " partial " << h;
            const double change = partialPower (with, f0, h, fftSize) / partialPower (without, f0, h, fftSize);
            EXPECT_NEAR (10.0 * std::log10 (change), 0.0, 0.5) << "key " << key << " partial " << h;
        }
    }
}

TEST_F (SubAudio, SteepLowNotesLeaveNothingUnderTwentyTwoHertz)
{
    // A bass riff of 1 ms attacks on C1, G1 and C2 (0.4 s notes every 0.5 s), once plain and once with a pulse
    // wave, whose offset the voice takes out before its envelope. Each note's own spectrum spreads under 22 Hz;
    // with the tracker and the filter left out it lies about 20 dB under the sound, with them 30 dB or more.
    std::vector<Note> riff;
    const int keys[] = { 24, 24, 31, 24, 36, 24, 31, 24 };
    for (int i = 0; i < 8; ++i)
        riff.push_back ({ 0.5 * i, 0.4, keys[i] });
    constexpr size_t fftSize = (size_t) 1 << 17;
    for (const char* wave : { "", ",w_tab=4,w_pos=0.2" })
    {
        const double plain = shareUnder22HzDb (play (riff, 4.5, false, wave), fftSize);
        const double guarded = shareUnder22HzDb (play (riff, 4.5, true, wave), fftSize);
        EXPECT_GT (plain, -25.0) << "the riff spills under 22 Hz by itself" << wave;
        EXPECT_LT (guarded, -30.0) << "plain " << plain << wave;
    }
}
