#include "processor/VelqoraProcessor.h"

int VelqoraProcessor::getFxSlotKind (int) const { return 0; }
float VelqoraProcessor::getFxParamValue (int, int) const { return 0.0f; }
void VelqoraProcessor::applyFxPreset (int, int, int) {}
void VelqoraProcessor::swapFxSlots (int, int) {}
