#include "processor/VelqoraProcessor.h"

int VelqoraProcessor::findModSlot (int, int) const { return -1; }
float VelqoraProcessor::getModAmount (int, int) const { return 0.0f; }
void VelqoraProcessor::setModRoute (int, int, float) {}
void VelqoraProcessor::setFunctionCurve (int, juce::Array<vx::CurvePoint>) {}
void VelqoraProcessor::rebuildCurveTables() {}
