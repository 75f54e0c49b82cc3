// What a host may do to the plug-in, done through the real VST3 bundle: every common sample rate and block size,
// notes, pitch bend, controllers and pressure, and random automation of every parameter between blocks.
#include "host/HostedPlugin.h"

#include <cfloat>
#include <cmath>

namespace
{

struct RenderStats
{
    bool finite = true;
    bool subnormal = false;
    float peak = 0.0f;
    float notePeak = 0.0f;      // over the opening note on the default sound, before any automation
};

constexpr double kNoteSeconds = 0.1;

// Adds three random events on channel 1, each at a position from 0 to numSamples - 1, so
// numSamples must be positive. Note-offs are drawn without looking at what sounds, so notes may
// overlap, restart or stay held.
void addPerformance (juce::MidiBuffer& midi, juce::Random& rng, int numSamples, std::array<bool, 128>& held)
{
    for (int i = 0; i < 3; ++i)
    {
        const int pos = rng.nextInt (numSamples);
        // Two of the six draws are note-ons and one is a note-off, so held notes tend to pile up.
        switch (rng.nextInt (6))
        {
            case 0:
            case 1:
            {
                const int note = 24 + rng.nextInt (84);
                // Velocity runs from 1 to 127, because MIDI reads a note-on with velocity 0 as a
                // note-off.
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + rng.nextInt (127))), pos);
                held[(size_t) note] = true;
                break;
            }
            case 2:
            {
                const int note = 24 + rng.nextInt (84);
                midi.addEvent (juce::MidiMessage::noteOff (1, note), pos);
                held[(size_t) note] = false;
                break;
            }
            case 3: midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), pos); break;
            case 4: midi.addEvent (juce::MidiMessage::controllerEvent (1, rng.nextBool() ? 1 : 11, rng.nextInt (128)), pos); break;
            default: midi.addEvent (juce::MidiMessage::channelPressureChange (1, rng.nextInt (128)), pos); break;
        }
    }
}

RenderStats renderWithAutomation (juce::AudioPluginInstance& plugin, double rate, int block, double seconds,
                                  juce::int64 seed)
{
    plugin.setPlayConfigDetails (0, 2, rate, block);
    plugin.prepareToPlay (rate, block);

    juce::Random rng (seed);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::array<bool, 128> held {};
    RenderStats stats;

    // First one note on the default sound (the automation of the run before undone); then the random
    // performance and automation.
    const auto& params = plugin.getParameters();
    for (auto* parameter : params)
        parameter->setValue (parameter->getDefaultValue());
    const int noteBlocks = juce::jmax (2, (int) (kNoteSeconds * rate / block));
    const int totalBlocks = noteBlocks + juce::jmax (1, (int) (seconds * rate / block));
    int sinceAutomation = 0;

    for (int b = 0; b < totalBlocks; ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        else if (b >= noteBlocks && rng.nextInt (juce::jmax (1, (int) (0.05 * rate / block))) == 0)
            addPerformance (midi, rng, block, held);

        sinceAutomation += block;
        if (b >= noteBlocks && sinceAutomation >= 32 && ! params.isEmpty())
        {
            sinceAutomation = 0;
            for (int k = 0; k < 4; ++k)
                params[rng.nextInt (params.size())]->setValue (rng.nextFloat());
        }

        buffer.clear();
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float s = buffer.getSample (ch, i);
                if (! std::isfinite (s))
                    stats.finite = false;
                else if (s != 0.0f && std::abs (s) < FLT_MIN)
                    stats.subnormal = true;
                else
                    stats.peak = std::max (stats.peak, std::abs (s));
                if (b < noteBlocks && std::isfinite (s))
                    stats.notePeak = std::max (stats.notePeak, std::abs (s));
            }
        if (! stats.finite)
            break;
    }

    plugin.releaseResources();
    return stats;
}

} // namespace

TEST (HostConformance, EveryRateAndBlockSizeSoundsAndStaysFinite)
{
    constexpr float kSounds = 0.01f;    // -40 dBFS: the default sound's note is some 20 dB above this by 0.1 s

    auto plugin = loadVelqora (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    juce::int64 seed = 1;
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int block : { 1, 17, 32, 64, 333, 512, 1024, 4096 })
        {
            const auto stats = renderWithAutomation (*plugin, rate, block, block == 1 ? 0.05 : 0.3, seed++);
            EXPECT_TRUE (stats.finite) << rate << " Hz, " << block << " samples";
            EXPECT_FALSE (stats.subnormal) << rate << " Hz, " << block << " samples";
            EXPECT_GT (stats.notePeak, kSounds) << rate << " Hz, " << block << " samples: the note is silent";
            // The rack's output clamp is FxRackTests' (under random automation the level before it has no
            // bound): the default sound must not reach it, as a clamped sample sits at exactly 1.
            EXPECT_LT (stats.notePeak, 1.0f) << rate << " Hz, " << block << " samples: the note clips";
        }
}

TEST (HostConformance, PrepareAgainAtANewRateWithoutRelease)
{
    auto plugin = loadVelqora (44100.0, 256);
    ASSERT_NE (plugin, nullptr);

    plugin->setPlayConfigDetails (0, 2, 44100.0, 256);
    plugin->prepareToPlay (44100.0, 256);
    // A new rate without releaseResources in between. (Blocks larger than announced break VST3's contract and
    // JUCE's wrapper has no room for them; the processor's own handling of them is tested directly.)
    plugin->setPlayConfigDetails (0, 2, 96000.0, 128);
    plugin->prepareToPlay (96000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    // Sent in the first block only, as the buffer is cleared after each render. The note stays
    // held for all 2560 samples, about 27 ms.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}
