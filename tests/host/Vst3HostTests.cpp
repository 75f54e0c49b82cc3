// Loads the built VELQORA.vst3 through JUCE's VST3 hosting, the way a host does, and checks what a host sees.
#include "host/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/SignalMeasure.h"

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{

struct HostedPlugin : public ::testing::Test
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        // A VST3 bundle is a directory. Checking it before loading makes a missing build fail with
        // its path instead of as a null instance.
        ASSERT_TRUE (juce::File (VELQORA_VST3_BUNDLE).isDirectory()) << VELQORA_VST3_BUNDLE;
        instance = loadVelqora (kRate, kBlock, &description);
        ASSERT_NE (instance, nullptr);
    }

    // Renders `blocks` blocks on a prepared instance; perBlock may add MIDI and move parameters before each block.
    static std::vector<float> render (juce::AudioPluginInstance& plugin, int blocks,
                                      const std::function<void (int, juce::MidiBuffer&)>& perBlock)
    {
        plugin.setPlayConfigDetails (0, 2, kRate, kBlock);
        plugin.prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            perBlock (b, midi);
            plugin.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        }
        plugin.releaseResources();
        return left;
    }

    static float rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return (float) std::sqrt (sum / (double) (to - from));
    }

    // Prepares the instance, renders the given number of blocks without MIDI and returns the
    // largest absolute sample of both channels. A non-finite sample ends the render at once and
    // comes back as INFINITY, so callers check the result with std::isfinite.
    float renderAndPeak (int blocks)
    {
        instance->setPlayConfigDetails (0, 2, kRate, kBlock);
        instance->prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    // Tested before the maximum is taken, since std::max would keep the old peak
                    // when given a NaN.
                    if (! std::isfinite (s))
                        return INFINITY;
                    peak = std::max (peak, std::abs (s));
                }
        }
        instance->releaseResources();
        return peak;
    }
};

// The plug-in's own parameters as the host lists them, without the wrapper's bypass and MIDI-controller ones.
std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    // The host's order is kept, so a position in the result is the index the tests below use. A
    // parameter dropped or let through by mistake would shift every later index.
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter() && ! p->getName (100).startsWith ("MIDI CC "))
            result.push_back (p);
    return result;
}

TEST_F (HostedPlugin, DescribesItselfAsAStereoInstrument)
{
    EXPECT_EQ (description.name, "VELQORA");
    EXPECT_EQ (description.manufacturerName, "KOVIX");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_TRUE (description.category.contains ("Synth"));
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (instance->getBusCount (true), 0);
    // Fatal, because the next lines dereference output bus 0.
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 2.0);
}

TEST_F (HostedPlugin, ProgramIsNamedAfterTheCurrentPreset)
{
    // JUCE's VST3 wrapper publishes a program list only for more than one program; a single program reaches the
    // host, when it does, under the current preset's name.
    EXPECT_LE (instance->getNumPrograms(), 1);
    // The accented name is decoded with fromUTF8, as juce::String's plain constructor expects
    // ASCII.
    if (instance->getNumPrograms() == 1)
        EXPECT_EQ (instance->getProgramName (0), juce::String::fromUTF8 ("Neón de Medianoche"));
}

TEST_F (HostedPlugin, IsSilentWithoutInput)
{
    EXPECT_EQ (renderAndPeak (20), 0.0f);
}

TEST_F (HostedPlugin, ANoteThroughTheWrapperSoundsAtItsPitch)
{
    // A4 held for the whole take; its strongest partial, past the attack, is a harmonic of 440 Hz.
    const auto take = render (*instance, 48, [] (int b, juce::MidiBuffer& midi)
    {
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    });
    ASSERT_GT (rms (take, take.size() / 2, take.size()), 0.003f) << "the note is silent (below -50 dBFS)";

    constexpr size_t kFft = 8192;   // 5.9 Hz bins
    const std::vector<float> tail (take.end() - (std::ptrdiff_t) kFft * 2, take.end());
    const auto psd = vxtest::powerSpectrum (tail, kFft);
    size_t strongest = 1;
    for (size_t k = 1; k < psd.size(); ++k)
        if (psd[k] > psd[strongest])
            strongest = k;
    const double hz = (double) strongest * kRate / (double) kFft;
    const double harmonic = std::round (hz / 440.0);
    ASSERT_GE (harmonic, 1.0) << hz << " Hz";
    EXPECT_NEAR (hz / harmonic, 440.0, 6.0) << "strongest partial " << hz << " Hz";
}

TEST_F (HostedPlugin, AnAutomationCurveThroughTheWrapperReachesTheSound)
{
    // "Volumen" (the plug-in's first parameter) ramps from its value to 0 over blocks 16..31 under a held
    // chord; the automated take falls against the same chord on an untouched instance block by block, and ends
    // silent.
    const auto params = pluginParameters (*instance);
    ASSERT_FALSE (params.empty());
    auto* volume = params[0];
    ASSERT_EQ (volume->getName (100), "Volumen");
    const float start = volume->getValue();   // the current preset's, not the parameter's default

    const auto chord = [] (int b, juce::MidiBuffer& midi)
    {
        if (b == 0)
            for (const int key : { 57, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    };
    auto untouched = loadVelqora (kRate, kBlock);
    ASSERT_NE (untouched, nullptr);
    const auto steady = render (*untouched, 48, chord);
    const auto automated = render (*instance, 48, [&] (int b, juce::MidiBuffer& midi)
    {
        chord (b, midi);
        const float t = juce::jlimit (0.0f, 1.0f, (float) (b - 16) / 15.0f);
        volume->setValue (start * (1.0f - t));
    });
    volume->setValue (start);

    std::vector<float> ratio;
    for (int b = 8; b < 48; ++b)
    {
        const auto from = (size_t) (b * kBlock), to = from + (size_t) kBlock;
        ratio.push_back (rms (automated, from, to) / std::max (rms (steady, from, to), 1.0e-9f));
    }
    EXPECT_NEAR (ratio.front(), 1.0f, 0.01f) << "before the ramp both takes are the same sound";
    // At 0 what is left is the output's sub-audio filter ringing out, about 59 dB down and gone within 0.2 s (a
    // tail near 20 Hz, whose block levels wobble as it decays): under -54 dB the level only has to stay there.
    constexpr float kGone = 0.002f;
    for (size_t i = 1; i < ratio.size(); ++i)
        EXPECT_LE (ratio[i], std::max (ratio[i - 1] * 1.02f, kGone)) << "block " << i + 8 << ": the level rises while the curve falls";
    EXPECT_LT (ratio[18], 0.7f) << "half way down the ramp";
    EXPECT_LT (ratio.back(), 0.001f) << "at 0 the sound is gone";
}

TEST_F (HostedPlugin, AStateRestoresIntoAFreshInstance)
{
    // A sound far from the defaults: moved parameters, stored as a host stores a project.
    const auto params = pluginParameters (*instance);
    ASSERT_EQ (params.size(), 262u);
    struct Move { int index; float value; };
    const Move moves[] = { { 0, 0.5f }, { 2, 0.2f }, { 49, 0.9f }, { 52, 0.3f }, { 59, 1.0f }, { 89, 0.0f },
                           { 119, 0.1f }, { 215, 18.0f / 30.0f }, { 216, 0.9f } };
    for (const auto& m : moves)
        params[(size_t) m.index]->setValue (m.value);

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    auto fresh = loadVelqora (kRate, kBlock);
    ASSERT_NE (fresh, nullptr);
    const auto freshParams = pluginParameters (*fresh);
    ASSERT_EQ (freshParams.size(), params.size());
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);

    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_NEAR (freshParams[i]->getValue(), params[i]->getValue(), 1.0e-6f) << params[i]->getName (100);
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    EXPECT_EQ (state, again);

    // And it sounds the same: one phrase through both instances, sample for sample.
    const auto phrase = [] (int b, juce::MidiBuffer& midi)
    {
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90), 0);
        if (b == 4)
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 110), 100);
        if (b == 12)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48), 7);
    };
    const auto original = render (*instance, 24, phrase);
    const auto restored = render (*fresh, 24, phrase);
    EXPECT_GT (rms (original, 0, original.size()), 0.003f);
    float worst = 0.0f;
    for (size_t i = 0; i < original.size(); ++i)
        worst = std::max (worst, std::abs (original[i] - restored[i]));
    EXPECT_LE (worst, 1.0e-6f);
}

TEST_F (HostedPlugin, ListsTheParametersWithNamesStepsAndDefaults)
{
    const auto params = pluginParameters (*instance);
    // Fatal, because the tables and loops below index up to 261 without a bounds check.
    ASSERT_EQ (params.size(), 262u);

    // Host-side step counts: choices and switches are discrete; floats and ints reach a VST3 host as
    // continuous, which JUCE's host reports with the default step count.
    const int continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    // Exponent that puts 980/19980 of the range at the normalised middle: 0.693 / 3.015 is about
    // 0.23. The cutoff default, 2380/19980 or 0.119 of the range, then becomes 0.119 to the power
    // 0.23, about 0.613.
    const double cutSkew = std::log (0.5) / std::log (980.0 / 19980.0);

    // Defaults are normalised to 0..1. Item k of a choice with n steps sits at k / (n - 1): item 5
    // of the 7 filter types is 5/6, and item 1 of the 11 effects is 0.1.
    struct Case { int index; const char* name; int steps; double defaultValue; };
    const Case cases[] = {
        { 0, "Volumen", continuous, 0.75 },
        { 1, "Modo", 3, 0.0 },
        { 2, "Voces", continuous, 7.0 / 15.0 },
        { 6, "Onda tabla", 8, 0.0 },
        { 21, "Grano muestra", 6, 0.0 },
        { 39, "Cuerpo sub octava", 2, 0.0 },
        { 41, "Cuerpo tipo de ruido", 3, 1.0 },
        { 49, "Fusión X", continuous, 0.42 },
        { 52, "Filtro 1 corte", continuous, std::pow (2380.0 / 19980.0, cutSkew) },
        { 59, "Filtro 2 encendido", 2, 0.0 },
        { 60, "Filtro 2 tipo", 7, 5.0 / 6.0 },
        { 89, "LFO 1 al tempo", 10, 3.0 / 9.0 },
        { 97, "Función 1 largo", 9, 0.0 },
        { 115, "FX 1 efecto", 11, 0.1 },
        { 116, "FX 1 encendido", 2, 1.0 },
        { 119, "FX 1 control 2", continuous, 0.55 },
        { 122, "FX 1 control 5", continuous, 0.625 },
        { 123, "FX 2 efecto", 11, 0.2 },
        { 125, "FX 2 mezcla", continuous, 0.22 },
        { 155, "FX 6 efecto", 11, 0.7 },
        { 156, "FX 6 encendido", 2, 0.0 },
        { 199, "Secuencia pasos", continuous, 1.0 },
        { 201, "Escala tipo", 9, 1.0 / 8.0 },
        { 208, "Arpegio octavas", continuous, 0.0 },
        { 214, "Mod 1 fuente", 25, 0.0 },
        { 215, "Mod 1 destino", 31, 0.0 },
        { 261, "Mod 16 cantidad", continuous, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto* p = params[(size_t) c.index];
        EXPECT_EQ (p->getName (100), juce::String::fromUTF8 (c.name)) << c.index;
        EXPECT_EQ (p->getNumSteps(), c.steps) << c.name;
        EXPECT_NEAR (p->getDefaultValue(), c.defaultValue, 1.0e-6) << c.name;
        EXPECT_TRUE (p->isAutomatable()) << c.name;
    }

    // The numbered families, position by position.
    for (int s = 0; s < 9; ++s)
    {
        // Slot s owns eight consecutive parameters from 115 + 8 * s: three named by words, then
        // control 1 to control 5. Index 122 is s = 0, f = 7, so "FX 1 control 5"; the ninth slot
        // ends at 186.
        const juce::String slot ("FX " + juce::String (s + 1) + " ");
        const char* words[] = { "efecto", "encendido", "mezcla" };
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ (params[(size_t) (115 + 8 * s + f)]->getName (100),
                       slot + (f < 3 ? juce::String (words[f]) : "control " + juce::String (f - 2)));
    }
    // Each slot owns three consecutive parameters from 214, so the sixteenth ends at 216 + 45 =
    // 261, the last index of the list.
    for (int i = 0; i < 16; ++i)
    {
        const juce::String slot ("Mod " + juce::String (i + 1) + " ");
        EXPECT_EQ (params[(size_t) (214 + 3 * i)]->getName (100), slot + "fuente");
        EXPECT_EQ (params[(size_t) (215 + 3 * i)]->getName (100), slot + "destino");
        EXPECT_EQ (params[(size_t) (216 + 3 * i)]->getName (100), slot + "cantidad");
    }

    // 17 switches and 79 choices; their step counts add up to the switches' and every choice list's labels.
    int discrete = 0, steps = 0;
    std::set<juce::String> names;
    for (auto* p : params)
    {
        EXPECT_TRUE (names.insert (p->getName (100)).second) << "duplicate name " << p->getName (100);
        // A discrete parameter is recognised only by a step count other than JUCE's default.
        if (p->getNumSteps() != continuous)
        {
            ++discrete;
            steps += p->getNumSteps();
        }
    }
    EXPECT_EQ (discrete, 96);
    // Seventeen switches of two steps give 34, which leaves 1350 labels for the choices. A label
    // added to one choice changes this sum while the count of 96 stays the same.
    EXPECT_EQ (steps, 1384);
}

TEST_F (HostedPlugin, ChoiceTextsArriveAsUtf8)
{
    const auto params = pluginParameters (*instance);
    ASSERT_EQ (params.size(), 262u);

    // The value is normalised, so it picks a label by its place in the list: 0.25 of the nine
    // scales is item 2, and 18/30 of the 31 destinations is item 18.
    struct Case { int index; float value; const char* text; };
    const Case cases[] = {
        { 42, 0.5f, "TRIÁNGULO" },      // "c_subshape"
        { 102, 0.0f, "A × B" },         // "comb1_op"
        { 102, 1.0f, "A − B" },
        { 201, 0.25f, "MENOR ARMÓNICA" }, // "seq_scale"
        { 11, 1.0f, "F1 + F2" },        // "w_froute"
        { 215, 18.0f / 30.0f, "Filtro 1 · Corte" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (params[(size_t) c.index]->getText (c.value, 100), juce::String::fromUTF8 (c.text)) << c.index;
}

} // namespace

namespace
{
// The host opens the plug-in's own editor, at the scale restored for a new instance (0.75 of 1600 x 1000), and
// closes it again.
TEST_F (HostedPlugin, OpensAndClosesItsOwnEditor)
{
    ASSERT_TRUE (instance->hasEditor());
    // createEditorIfNeeded hands the editor to the caller, so the unique_ptr owns it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 750);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Runs the message loop with the window open, so that work the editor has queued can happen
    // before it closes.
    pumpMessages (200);
    // JUCE needs an editor deleted before its processor; the instance is a fixture member and
    // outlives this body.
    editor.reset();
}
} // namespace
