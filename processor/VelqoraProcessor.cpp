/*
 * Builds the processor, prepares it for playback and gives access to its parameters, pattern and
 * preset identity. A timer compares the source parameters with what is loaded and rebuilds the
 * wavetable or grain source when they differ. Three locks divide the shared state: sourceLock
 * covers the sound sources, patternLock the pattern and its version, and textLock the names.
 * Getters return copies, so callers hold no lock afterwards.
 */
#include "processor/VelqoraProcessor.h"

#include "processor/UserFiles.h"
#include "ui/VelqoraEditor.h"

VelqoraProcessor::VelqoraProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VELQORA", createParameterLayout()),
      presetName (juce::String::fromUTF8 ("Neón de Medianoche")),
      presetCat ("LEAD"),
      uiPattern (vx::factoryPatterns()[0].pattern),
      seqName ("Trap Bounce 03"),
      macroNames ({ "BRILLO", "MOVIMIENTO", "ESPACIO", "SUCIEDAD" }),
      uiState ("UI"),
      audioPattern (vx::SeqPattern {})
{
    prepareParameterAccess();

    // Passing the member's own default keeps it when there is no theme file.
    theme = vx::readThemeFile (theme);

    using P = vx::CurvePoint;
    curvePoints[0] = { P { 0.0f, 1.0f }, P { 0.35f, 0.25f }, P { 1.0f, 0.0f } };
    curvePoints[1] = { P { 0.0f, 0.0f }, P { 0.25f, 1.0f }, P { 0.5f, 0.3f }, P { 0.75f, 0.8f }, P { 1.0f, 0.0f } };
    // Points 0.001 apart make near-vertical steps: the level holds 0.2 up to 0.249 and is 0.9 at
    // 0.25.
    curvePoints[2] = { P { 0.0f, 0.2f }, P { 0.249f, 0.2f }, P { 0.25f, 0.9f }, P { 0.499f, 0.9f },
                       P { 0.5f, 0.5f }, P { 0.749f, 0.5f }, P { 0.75f, 1.0f }, P { 1.0f, 1.0f } };
    rebuildCurveTables();

    loadFavourites();
    loadFactoryPreset (0);

    // Runs after the factory preset has loaded, so the sources are built from the parameter values
    // current at that point and not left to the first timer tick.
    rebuildWavetable ((int) getParamValue ("w_tab"));
    rebuildGrainSource ((int) getParamValue ("g_src"));

    // Started last, so the callback finds everything above in place. It ticks every 125 ms, eight
    // times a second.
    startTimer (125);
}

VelqoraProcessor::~VelqoraProcessor()
{
    // The callback uses members, so the timer has to stop before they are destroyed.
    stopTimer();
}

//======================================================================================================================
void VelqoraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    engine.prepare (sampleRate);
    fxRack.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    sequencer.prepare (sampleRate);
    // Reserving here lets events be added up to this size without allocating during playback.
    blockMidi.ensureSize (vx::Sequencer::reservedMidiBytes);
    // Refreshes the audio side's own copy of the pattern, read under patternLock.
    audioPattern = getSeqPattern();
    keyboardState.reset();
}

const juce::String VelqoraProcessor::getProgramName (int)
{
    // The index is ignored; whatever program is asked for, the answer is the current preset's
    // name.
    return getPresetNameCopy();
}

bool VelqoraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* VelqoraProcessor::createEditor() { return new VelqoraEditor (*this); }
bool VelqoraProcessor::hasEditor() const { return true; }

void VelqoraProcessor::timerCallback()
{
    // rebuildChangedSources takes the same lock again, so it must be re-entrant. Holding it here
    // keeps releasing and rebuilding one uninterrupted step.
    const SourceLock sources (sourceLock);
    releaseRetiredSources();
    rebuildChangedSources();
}

void VelqoraProcessor::rebuildChangedSources()
{
    const SourceLock sources (sourceLock);
    const int kind = (int) getParamValue ("w_tab");
    if (kind != loadedWavetableKind)
        rebuildWavetable (kind);

    const int source = (int) getParamValue ("g_src");
    if (source != loadedGrainSource)
        rebuildGrainSource (source);
}

//======================================================================================================================
float VelqoraProcessor::getParamValue (const juce::String& id) const
{
    // getValue is normalised to 0..1 and is converted to the parameter's own range. An unknown id
    // gives 0, which callers cannot tell from a real 0.
    if (auto* p = findParam (id))
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

juce::RangedAudioParameter* VelqoraProcessor::findParam (const juce::String& id) const
{
    return parameters.getParameter (id);
}

void VelqoraProcessor::setParamPlain (const juce::String& id, float plainValue)
{
    auto* p = findParam (id);
    if (p == nullptr)
        return;

    const auto& range = p->getNormalisableRange();
    // Snapping comes first because convertTo0to1 expects a value inside the range. With a linear
    // range of 0..10 in steps of 1, 3.4 snaps to 3 and is sent as 0.3.
    p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

//======================================================================================================================
vx::SeqPattern VelqoraProcessor::getSeqPattern() const
{
    const juce::SpinLock::ScopedLockType lock (patternLock);
    // The copy is made before the lock is released.
    return uiPattern;
}

void VelqoraProcessor::setSeqPattern (const vx::SeqPattern& pattern, const juce::String& name)
{
    {
        const juce::SpinLock::ScopedLockType lock (patternLock);
        uiPattern = pattern;
        // The audio thread compares the version it read with the lock held against this counter before it
        // writes an evolved pattern back, so the increment happens inside the lock.
        patternVersion.fetch_add (1);
    }
    // Taken after patternLock has been released, so the two are not nested here and the spin lock
    // is not held during a string assignment.
    const juce::ScopedLock text (textLock);
    seqName = name;
}

//======================================================================================================================
void VelqoraProcessor::setPresetIdentity (const juce::String& name, const juce::String& category, int index)
{
    // One lock spans all three assignments, so a reader holding it cannot see half of the change.
    const juce::ScopedLock text (textLock);
    presetName = name;
    presetCat = category;
    presetIndex = index;
}

juce::String VelqoraProcessor::getPresetNameCopy() const
{
    const juce::ScopedLock text (textLock);
    return presetName;
}

//======================================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelqoraProcessor();
}
