#include "processor/VelqoraProcessor.h"

void VelqoraProcessor::prepareParameterAccess() {}

void VelqoraProcessor::snapshotEngineParams() {}
void VelqoraProcessor::snapshotFxParams() {}

void VelqoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}
