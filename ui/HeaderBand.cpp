// Header (mark, preset box, gear, tabs) and bottom band (wheels, settings rows, keyboard).
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintHeader (juce::Graphics&) {}
void Content::paintBottomBand (juce::Graphics&) {}
void Content::paintWheel (juce::Graphics&, float, float, juce::Colour, const juce::String&, bool) {}
int Content::keyAt (juce::Point<float>) const { return -1; }
void Content::setWheelFromMouse (float) {}
bool Content::headerBandClick (ControlId id, const juce::MouseEvent&)
{
    if (id >= 20 && id <= 23)
    {
        setTab (id - 20);
        return true;
    }
    return false;
}
void Content::showVoicesMenu() {}
void Content::onVoicesMenuResult (int) {}

} // namespace vxui
