#include "processor/VelqoraProcessor.h"

void VelqoraProcessor::rebuildWavetable (int kind) { loadedWavetableKind = kind; }
void VelqoraProcessor::rebuildGrainSource (int source) { loadedGrainSource = source; }
bool VelqoraProcessor::loadUserAudio (const juce::String&) { return false; }
