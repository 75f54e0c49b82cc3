// The knob painter, value texts and the small widgets every page draws with.
#include "ui/DrawingKit.h"

#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/Drawing.h"

namespace vxui
{

int destinationIndex (const juce::String& paramId) { return vx::modDestinationIndex (paramId); }

juce::String knobShortValue (const KnobSpec&, float plain) { return juce::String (plain, 2); }

void paintRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, bool)
{
    g.setColour (juce::Colour (0xff1a1920));
    g.fillRoundedRectangle (r, 6.0f);
}

void paintWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colour (0xff0b0a0f));
    g.fillRoundedRectangle (r, 6.0f);
}

void paintStar (juce::Graphics&, juce::Point<float>, float, bool, juce::Colour) {}

//======================================================================================================================
bool Content::isKnob (ControlId id)
{
    if (tab == 3 && id >= 3000 && id <= 3003)
        return true;
    if (tab == 2 && id >= 2000 && id <= 2005)
    {
        fxSlotKnobs();
        return id - 2000 < (int) fxKnobs.size();
    }
    if (id >= 100 && id < 100 + (int) playKnobs().size())
        return true;
    return id >= 1000 && id < 1000 + (int) visibleKnobs().size();
}

const KnobSpec& Content::knobSpec (ControlId id)
{
    if (id >= 100 && id < 100 + (int) playKnobs().size())
        return playKnobs()[(size_t) (id - 100)];
    if (tab == 3 && id >= 3000 && id <= 3003)
        return seqKnobs()[(size_t) (id - 3000)];
    if (tab == 2 && id >= 2000 && id <= 2005)
    {
        fxSlotKnobs();
        if (id - 2000 < (int) fxKnobs.size())
            return fxKnobs[(size_t) (id - 2000)];
    }
    if (id >= 1000)
    {
        const auto knobs = visibleKnobs();
        if (id - 1000 < (int) knobs.size())
            return *knobs[(size_t) (id - 1000)];
    }
    return playKnobs().front();
}

std::vector<const KnobSpec*> Content::visibleKnobs() const
{
    std::vector<const KnobSpec*> knobs;
    const auto& lower = lowerTabKnobs (lowerTab);
    knobs.reserve (mainKnobs().size() + lower.size());
    for (const auto& k : mainKnobs())
        knobs.push_back (&k);
    for (const auto& k : lower)
        knobs.push_back (&k);
    return knobs;
}

void Content::paintKnob (juce::Graphics& g, const KnobSpec& k, ControlId)
{
    const float r = k.size * 0.5f;
    g.setColour (juce::Colour (0xff16151b));
    g.fillEllipse (k.x - r, k.y - r, k.size, k.size);
}

float Content::modulatedValue (const juce::String& paramId) const
{
    if (auto* prm = processor->findParam (paramId))
        return prm->getValue();
    return 0.0f;
}

void Content::paintSectionPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (themeColours().colour (1));
    g.fillRoundedRectangle (r, 10.0f);
}

void Content::paintPanelTitle (juce::Graphics& g, juce::Point<float> origin, const juce::String& title,
                               const juce::String&, bool)
{
    drawTrackedText (g, title, { origin.x, origin.y, 300.0f, 20.0f }, assets->mediumFont (11.0f),
                     primaryTextColour(), juce::Justification::centredLeft, 3.0f);
}

void Content::paintPowerIcon (juce::Graphics& g, juce::Rectangle<float> r, bool on)
{
    g.setColour (on ? themeColours().colour (6) : juce::Colour (0xff3a3846));
    g.drawEllipse (r.reduced (2.0f), 1.6f);
}

void Content::paintButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool active, bool)
{
    g.setColour (active ? themeColours().colour (6) : juce::Colour (0xff1a1920));
    g.fillRoundedRectangle (r, 4.0f);
    drawTrackedText (g, text, r, assets->mediumFont (10.0f), primaryTextColour(), juce::Justification::centred, 2.0f);
}

void Content::paintValueBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool)
{
    paintWell (g, r);
    drawTrackedText (g, text, r, assets->monoFont (11.0f), primaryTextColour(), juce::Justification::centred, 0.0f);
}

} // namespace vxui
