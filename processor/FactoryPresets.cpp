#include "processor/VelqoraProcessor.h"

void VelqoraProcessor::loadFactoryPreset (int) {}
void VelqoraProcessor::applyFactoryPresetRecord (const juce::String&) {}
