// Knob, GLIDE and parameter drags, double-click defaults and the wheel.
//
// Laws: a knob moves 1/250 of its range per canvas unit dragged upwards (1/1000 with Shift, read on every event,
// so the law can change in mid-drag from the same start point); the wheel moves 0.06 per unit of JUCE's wheel
// delta. With a modulation source selected, a knob drag edits that source's route amount to the knob's
// destination (-1..1) and writes no parameter and no gesture; a knob whose parameter is no modulation destination
// then changes nothing at all (a slot with destination 0 would modulate nothing, use up one of the sixteen slots
// and be out of reach of the knob menu). Every drag that writes a parameter does so inside one host change
// gesture, from the press to the release, so hosts record it as one automation pass (the GLIDE box's drag too).
//
// While a value is dragged only the drag bubble is repainted on each move (the knob's box joined with the page's
// views of dragged values); the release repaints the whole canvas once.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"
#include "ui/DrawingKit.h"

namespace vxui
{

juce::Rectangle<int> Content::knobBox (const KnobSpec& k) const
{
    // Wide enough for the source ring (d + 22) and the modulation arc (d + 14) of the largest knobs.
    const int width = juce::jmax (184, (int) k.size + 26);
    return { (int) k.x - width / 2, (int) (k.y - k.size / 2.0f) - 16, width, (int) k.size + 58 };
}

juce::Rectangle<int> Content::dragBubbleBounds()
{
    juce::Rectangle<int> area;
    if (draggedKnob >= 0 && isKnob (draggedKnob))
        area = knobBox (knobSpec (draggedKnob));

    auto join = [&area] (juce::Rectangle<int> r) { area = area.isEmpty() ? r : area.getUnion (r); };
    switch (tab)
    {
        case 0:  join ({ 16, 84, 1568, 290 }); break;
        case 1:  join ({ 100, 122, 284, 150 }); join ({ 1158, 84, 300, 386 }); join ({ 16, 476, 1176, 364 }); break;
        case 2:  join ({ 46, 368, 1090, 190 }); join ({ 16, 84, 1568, 212 }); join ({ 1178, 308, 406, 528 }); break;
        default: join ({ 16, 84, 1568, 64 }); break;
    }
    return area;
}

//======================================================================================================================
void Content::knobDragStart (ControlId id, const juce::MouseEvent& e)
{
    draggedKnob = id;
    dragStartY = e.position.y;

    const auto& k = knobSpec (id);
    if (selectedSource > 0)
    {
        dragStartValue = processor->getModAmount (selectedSource, destinationIndex (k.paramId));
        return;
    }
    if (auto* prm = processor->findParam (k.paramId))
    {
        prm->beginChangeGesture();
        dragStartValue = prm->getValue();
    }
}

void Content::knobDrag (const juce::MouseEvent& e)
{
    if (draggedKnob == -2)
    {
        if (auto* prm = processor->findParam ("glide"))
            prm->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + (dragStartY - e.position.y) / 250.0f));
        requestRepaintAll();
        return;
    }
    if (draggedKnob < 0 || ! isKnob (draggedKnob))
        return;

    const auto& k = knobSpec (draggedKnob);
    const float divisor = e.mods.isShiftDown() ? 1000.0f : 250.0f;
    const float delta = (dragStartY - e.position.y) / divisor;
    const int destination = destinationIndex (k.paramId);

    if (selectedSource > 0)
    {
        if (destination == 0)
            return;
        processor->setModRoute (selectedSource, destination, juce::jlimit (-1.0f, 1.0f, dragStartValue + delta));
    }
    else if (auto* prm = processor->findParam (k.paramId))
    {
        prm->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + delta));
    }

    if (tab == 2 && draggedKnob >= ids::kFxKnobBase && draggedKnob <= ids::kFxKnobBase + 4)
    {
        const auto slot = (size_t) fxSel;
        if (processor->fxSlotPresets[slot] >= 0)
        {
            processor->fxSlotPresets[slot] = -1;
            const juce::ScopedLock text (processor->textLock);
            processor->fxSlotNames[slot] = "Personalizado";
        }
    }

    requestRepaint (dragBubbleBounds());
    repaintAllPending = true;
}

bool Content::knobDragEnd()
{
    if (draggedKnob == -2)
    {
        if (auto* prm = processor->findParam ("glide"))
            prm->endChangeGesture();
        draggedKnob = -1;
        return true;
    }
    if (draggedKnob < 0)
        return false;

    if (selectedSource == 0 && isKnob (draggedKnob))
        if (auto* prm = processor->findParam (knobSpec (draggedKnob).paramId))
            prm->endChangeGesture();
    draggedKnob = -1;
    requestRepaintAll();
    return true;
}

void Content::glideDragStart (const juce::MouseEvent& e)
{
    draggedKnob = -2;
    dragStartY = e.position.y;
    if (auto* prm = processor->findParam ("glide"))
    {
        prm->beginChangeGesture();
        dragStartValue = prm->getValue();
    }
}

void Content::knobDoubleClick (ControlId id)
{
    const auto& k = knobSpec (id);
    auto* prm = processor->findParam (k.paramId);
    if (prm == nullptr)
        return;

    if (selectedSource > 0)
    {
        if (destinationIndex (k.paramId) == 0)
            return;
        processor->setModRoute (selectedSource, destinationIndex (k.paramId), 0.0f);
    }
    else
    {
        prm->beginChangeGesture();
        prm->setValueNotifyingHost (prm->getDefaultValue());
        prm->endChangeGesture();
    }
    requestRepaintAll();
}

void Content::knobWheel (ControlId id, float delta)
{
    if (auto* prm = processor->findParam (knobSpec (id).paramId))
    {
        prm->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, prm->getValue() + delta * 0.06f));
        requestRepaintAll();
    }
}

//======================================================================================================================
void Content::beginParamDrag (const juce::String& paramId, bool horizontal)
{
    paramDragId = paramId;
    paramDragHorizontal = horizontal;
    dragStartX = lastPressPosition.x;
    dragStartY = lastPressPosition.y;
    if (auto* prm = processor->findParam (paramId))
    {
        prm->beginChangeGesture();
        dragStartValue = prm->getValue();
    }
}

bool Content::dragParam (const juce::MouseEvent& e)
{
    if (paramDragId.isEmpty())
        return false;

    if (auto* prm = processor->findParam (paramDragId))
    {
        float value;
        if (paramDragHorizontal)
        {
            const int bar = paramDragId == "busA_lvl" ? 0 : paramDragId == "busB_lvl" ? 1 : 2;
            value = (e.position.x - (100.0f + 512.0f * (float) bar)) / 200.0f;
        }
        else
        {
            const float divisor = outputFaderDrag ? 274.0f : e.mods.isShiftDown() ? 800.0f : 200.0f;
            value = dragStartValue + (dragStartY - e.position.y) / divisor;
        }
        prm->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    }

    requestRepaint (dragBubbleBounds());
    repaintAllPending = true;
    return true;
}

bool Content::endParamDrag()
{
    if (paramDragId.isEmpty())
        return false;
    if (auto* prm = processor->findParam (paramDragId))
        prm->endChangeGesture();
    paramDragId.clear();
    outputFaderDrag = false;
    requestRepaintAll();
    return true;
}

void Content::resetParamToDefault (const juce::String& paramId)
{
    if (auto* prm = processor->findParam (paramId))
        prm->setValueNotifyingHost (prm->getDefaultValue());
    requestRepaintAll();
}

} // namespace vxui
