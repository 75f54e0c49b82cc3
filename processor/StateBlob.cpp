#include "processor/VelqoraProcessor.h"

void VelqoraProcessor::getStateInformation (juce::MemoryBlock& destData) { destData.reset(); }
void VelqoraProcessor::setStateInformation (const void*, int) {}

juce::String VelqoraProcessor::encodeFxNames() const { return {}; }
bool VelqoraProcessor::decodeFxNames (const juce::String&) { return false; }
juce::String VelqoraProcessor::encodeSeqPattern() const { return {}; }
bool VelqoraProcessor::decodeSeqPattern (const juce::String&) { return false; }
