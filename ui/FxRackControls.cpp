// The EFECTOS controls: hit order and actions of the rack, the slot menu, the effect chooser and the slot preset
// menu. Whole-slot changes go through the processor's applyFxPreset / swapFxSlots, so the slot parameters, names
// and preset indices always change together; the menus are asynchronous, and each result acts on the slot it
// captured when the menu opened, and on nothing once the editor is gone.
#include "ui/Content.h"
#include "ui/Menus.h"

#include "processor/FxCatalogue.h"
#include "processor/VelqoraProcessor.h"
#include "ui/FxGeometry.h"
#include "ui/TextNumbers.h"

namespace vxui
{

namespace
{
using namespace fxgeo;

// Half-open range test: once it passes, id minus kFxSlotBase is a valid slot index from 0 to
// kSlots - 1, and the callers below use it that way without another check.
bool isSlotTile (ControlId id) { return id >= ids::kFxSlotBase && id < ids::kFxSlotBase + kSlots; }
} // namespace

//======================================================================================================================
ControlId Content::fxControlAt (juce::Point<float> p)
{
    // The first hit wins, so the order of these blocks decides any overlap. Here and further down
    // an id is a base plus a loop index, so ids that belong together must stay consecutive.
    for (int i = 0; i < 2; ++i)
        if (fxButtonRect (i).contains (p))
            return ids::kFxSerial + i;

    for (int s = 0; s < kSlots; ++s)
    {
        // The power dot is tried before its tile, otherwise a tile that covers the dot would take
        // the press. An empty slot has no dot, so there the press goes on to the tile.
        if (processor->getFxSlotKind (s) != 0 && slotPowerDot (s).contains (p))
            return ids::kFxSlotPowerBase + s;
        if (slotTile (s).contains (p))
            return ids::kFxSlotBase + s;
    }

    for (int b = 0; b < kBuses; ++b)
    {
        if (levelBarHit (b).contains (p)) return ids::kFxLevelBarBase + b;
        if (levelBox (b).contains (p))    return ids::kFxLevelBoxBase + b;
        if (mixBox (b).contains (p))      return ids::kFxMixBoxBase + b;
    }

    // The lower area has two exclusive layouts: preset buttons and knobs for a filled slot, or the
    // add button for an empty one. Controls of the layout that does not apply cannot be hit.
    if (processor->getFxSlotKind (fxSel) != 0)
    {
        // Buttons 2 to 5 map onto four consecutive ids, so button 4 gives kFxPresetPrevious + 2.
        for (int i = 2; i <= 5; ++i)
            if (fxButtonRect (i).contains (p))
                return ids::kFxPresetPrevious + i - 2;
        // Rebuilds fxKnobs for the slot selected now. Without this the distances below could be
        // measured against the knobs of an earlier selection.
        fxSlotKnobs();
        // A knob is hit within half its size plus a margin of 6, so a knob of size 104 answers up
        // to 58 units from its centre. The index k returns as the knob number in fxDoubleClick.
        for (size_t k = 0; k < fxKnobs.size(); ++k)
            if (p.getDistanceFrom ({ fxKnobs[k].x, fxKnobs[k].y }) < fxKnobs[k].size * 0.5f + 6.0f)
                return ids::kFxKnobBase + (int) k;
    }
    else if (kAddEffectButton.contains (p))
    {
        return ids::kFxAddEffect;
    }

    for (int j = 0; j < kFaders; ++j)
    {
        const float x = faderX (j);
        auto* prm = processor->findParam (faderIds[(size_t) j]);
        // The cap is found from the parameter's current normalised value, and a missing parameter
        // counts as 0. The three areas tested are the track from 374 to 682, the cap wherever it
        // stands, and the box from 712 to 736.
        const float yc = faderCapTop (prm != nullptr ? prm->getValue() : 0.0f);
        if (juce::Rectangle<float> (x, 374, 70, 308).contains (p) || juce::Rectangle<float> (x, yc, 70, 26).contains (p)
            || juce::Rectangle<float> (x, 712, 70, 24).contains (p))
            return ids::kFxFaderBase + j;
    }

    for (int i = 6; i <= 8; ++i)
        if (fxButtonRect (i).contains (p))
            return ids::kFxLimiter + i - 6;
    return -1;
}

// Takes the presses that begin a drag or open a menu and returns true for them. Toggles, steps and
// left presses on tiles return false here and are handled by fxClick.
bool Content::fxMouseDown (const juce::MouseEvent& e, ControlId id)
{
    // Every drag law measures from the press itself (the pointer may have moved on since the event was sent).
    auto startDrag = [this, &e] (const char* paramId, bool horizontal)
    {
        // The start position is written after beginParamDrag, so the coordinates of this event are
        // the ones that stand.
        beginParamDrag (paramId, horizontal);
        dragStartX = e.position.x;
        dragStartY = e.position.y;
    };

    if (id >= ids::kFxLevelBarBase && id <= ids::kFxLevelBarBase + 2)
    {
        const int b = id - ids::kFxLevelBarBase;
        startDrag (busLevelIds[(size_t) b], true);
        // A press on the bar also moves the level to the pressed point: the middle of the bar
        // gives 0.5. The hit area may reach past the bar itself, so the result is clamped to 0..1.
        if (auto* prm = processor->findParam (busLevelIds[(size_t) b]))
            prm->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (e.position.x - (busX (b) + kBarOffset)) / kBarWidth));
        requestRepaintAll();
        return true;
    }
    if (id >= ids::kFxLevelBoxBase && id <= ids::kFxLevelBoxBase + 2)
    {
        startDrag (busLevelIds[(size_t) (id - ids::kFxLevelBoxBase)], false);
        return true;
    }
    if (id >= ids::kFxMixBoxBase && id <= ids::kFxMixBoxBase + 2)
    {
        startDrag (busMixIds[(size_t) (id - ids::kFxMixBoxBase)], false);
        return true;
    }
    if (id >= ids::kFxFaderBase && id <= ids::kFxFaderBase + 3)
    {
        startDrag (faderIds[(size_t) (id - ids::kFxFaderBase)], false);
        // The four faders raise this flag; the bars and boxes above start their drags without it.
        outputFaderDrag = true;
        return true;
    }
    if (isSlotTile (id) && e.mods.isRightButtonDown())
    {
        const int s = id - ids::kFxSlotBase;
        // A filled slot becomes the selection before its menu opens. For an empty one the
        // selection stays put until an effect is chosen, so dismissing the chooser changes
        // nothing.
        if (processor->getFxSlotKind (s) != 0)
        {
            fxSel = s;
            showFxSlotMenu (s);
        }
        else
        {
            showEffectChooser (s);
        }
        return true;
    }
    return false;
}

bool Content::fxClick (ControlId id, const juce::MouseEvent&)
{
    // The difference of the two ids is the parameter value: 0 for serial, 1 for parallel. This
    // holds as long as kFxParallel directly follows kFxSerial.
    if (id == ids::kFxSerial || id == ids::kFxParallel)
        processor->setParamPlain ("fx_route", (float) (id - ids::kFxSerial));
    else if (isSlotTile (id))
    {
        // The selection changes first because the two lines after it read fxSel to decide whether
        // the clicked slot is empty and needs the chooser.
        setFxSel (id - ids::kFxSlotBase);
        if (processor->getFxSlotKind (fxSel) == 0)
            showEffectChooser (fxSel);
    }
    else if (id >= ids::kFxSlotPowerBase && id < ids::kFxSlotPowerBase + kSlots)
        toggleFxSlot (id - ids::kFxSlotPowerBase);
    else if (id == ids::kFxPresetPrevious || id == ids::kFxPresetNext)
        stepFxPreset (id == ids::kFxPresetPrevious ? -1 : 1);
    else if (id == ids::kFxPresetName)
        showFxPresetMenu();
    else if (id == ids::kFxSlotSwitch)
        toggleFxSlot (fxSel);
    else if (id == ids::kFxAddEffect)
        showEffectChooser (fxSel);
    else if (id == ids::kFxLimiter)
        processor->setParamPlain ("fx_lim", param ("fx_lim") > 0.5f ? 0.0f : 1.0f);
    else if (id == ids::kFxStereo || id == ids::kFxMono)
        processor->setParamPlain ("fx_mono", id == ids::kFxMono ? 1.0f : 0.0f);
    else
        return false;

    // Reached from each branch that handled the id; an unknown id has already returned false
    // without a repaint.
    requestRepaintAll();
    return true;
}

bool Content::fxDoubleClick (ControlId id)
{
    // Knobs return to the value of the slot's preset, through fxKnobDoubleClick, while the boxes
    // and faders below return to their parameter's default.
    if (id >= ids::kFxKnobBase && id <= ids::kFxKnobBase + 5)
        return isKnob (id) && fxKnobDoubleClick (id - ids::kFxKnobBase);
    if (id >= ids::kFxLevelBoxBase && id <= ids::kFxLevelBoxBase + 2)
        resetParamToDefault (busLevelIds[(size_t) (id - ids::kFxLevelBoxBase)]);
    else if (id >= ids::kFxMixBoxBase && id <= ids::kFxMixBoxBase + 2)
        resetParamToDefault (busMixIds[(size_t) (id - ids::kFxMixBoxBase)]);
    else if (id >= ids::kFxFaderBase && id <= ids::kFxFaderBase + 3)
        resetParamToDefault (faderIds[(size_t) (id - ids::kFxFaderBase)]);
    else
        return false;
    return true;
}

//======================================================================================================================
void Content::toggleFxSlot (int slot)
{
    const auto& id = vx::fxSlotParamId (slot, vx::fxFieldOn);
    processor->setParamPlain (id, param (id) > 0.5f ? 0.0f : 1.0f);
}

void Content::stepFxPreset (int delta)
{
    const int kind = processor->getFxSlotKind (fxSel);
    // At least 1, so the remainders below never divide by zero when a kind has no presets.
    const int n = juce::jmax (1, (int) vx::getFxPresets (kind).size());
    const int current = processor->fxSlotPresets[(size_t) fxSel];
    // An edited slot (-1) steps as if from preset 0: next gives preset 1, previous the last one. Reduced first, so
    // no index can overflow the sum.
    const int base = current > 0 ? current % n : 0;
    // The remainder in C++ keeps the sign of the dividend, hence the added n. With 8 presets,
    // stepping back from 0 gives (-1 + 8) % 8 = 7, and stepping on from 7 gives 0.
    processor->applyFxPreset (fxSel, kind, ((base + delta) % n + n) % n);
}

juce::PopupMenu Content::buildFxSlotMenu (int slot)
{
    // Item ids are a contract with onFxSlotMenuResult: 1 to 4 are the actions, 100 + k changes the
    // effect to kind k. The loop starts at 1 because kind 0 means an empty slot.
    const int kind = processor->getFxSlotKind (slot);
    juce::PopupMenu kinds;
    for (int k = 1; k < vx::kNumFxKinds; ++k)
        kinds.addItem (100 + k, utf8 (vx::getFxKind (k).label), true, k == kind);

    juce::PopupMenu menu;
    menu.addSubMenu ("Cambiar efecto", kinds);
    menu.addItem (1, param (vx::fxSlotParamId (slot, vx::fxFieldOn)) > 0.5f ? "Apagar" : "Encender");
    // Each bus holds three slots in a row, so slot % 3 is the place within the bus. Slot 3 is the
    // first of its bus and cannot go left; slot 5 is the last and cannot go right.
    menu.addItem (2, "Mover a la izquierda", slot % 3 > 0);
    menu.addItem (3, "Mover a la derecha", slot % 3 != 2);
    menu.addSeparator();
    menu.addItem (4, "Quitar efecto");
    return menu;
}

std::function<void (int)> Content::onFxSlotMenuResult (int slot)
{
    return [safe = juce::Component::SafePointer<Content> (this), slot] (int result)
    {
        // The safe pointer turns null when the component is deleted, so it is read before anything
        // else is touched. A result of 0 is a menu closed without a choice.
        auto* self = safe.getComponent();
        if (self == nullptr || result <= 0)
            return;
        auto& proc = *self->processor;

        if (result > 100)
        {
            proc.applyFxPreset (slot, result - 100, 0);
            self->fxSel = slot;
        }
        else if (result == 1)
        {
            self->toggleFxSlot (slot);
        }
        else if (result == 2 || result == 3)
        {
            // Slots move only within their bus.
            const int other = result == 2 ? slot - 1 : slot + 1;
            // Slot 2 moving right gives 3, and 3 / 3 differs from 2 / 3, so it is refused. Slot 0
            // moving left gives -1, and -1 / 3 truncates to 0, the same bus, so the test for a
            // negative index is needed as well.
            if (other / 3 == slot / 3 && other >= 0)
            {
                proc.swapFxSlots (slot, other);
                // The selection follows the effect that was moved.
                self->fxSel = other;
            }
        }
        else if (result == 4)
        {
            // The controls and the preset index stay, so the next effect applied replaces both.
            proc.setParamPlain (vx::fxSlotParamId (slot, vx::fxFieldType), 0.0f);
            // The lock covers the write to the name. It is taken after the type parameter is set,
            // so that call does not run with textLock held, and it is released before setFxSel
            // below.
            const juce::ScopedLock text (proc.textLock);
            proc.fxSlotNames[(size_t) slot] = {};
        }

        // The branches above assign fxSel directly. This one call then passes the final selection
        // through setFxSel, also after a removal, where the index stays the same but the slot's
        // content does not.
        self->setFxSel (self->fxSel);
        self->requestRepaintAll();
    };
}

juce::PopupMenu Content::buildEffectChooser (int slot)
{
    // An empty slot reads as kind 0, which matches no item, so the chooser opens without a tick.
    const int kind = (int) param (vx::fxSlotParamId (slot, vx::fxFieldType));
    juce::PopupMenu menu;
    menu.addSectionHeader ("ELEGIR EFECTO");
    for (int k = 1; k < vx::kNumFxKinds; ++k)
    {
        const auto& fx = vx::getFxKind (k);
        const auto name = utf8 (fx.name);
        // Keeps the first letter and lowers the rest. One accented capital is replaced by hand, so
        // it does not depend on toLowerCase converting it.
        const auto shown = name.substring (0, 1)
                         + name.substring (1).toLowerCase().replace (utf8 ("\xc3\x93"), utf8 ("\xc3\xb3"));
        menu.addItem (k, utf8 (fx.label) + "   (" + shown + ")", true, k == kind);
    }
    return menu;
}

std::function<void (int)> Content::onEffectChooserResult (int slot)
{
    return [safe = juce::Component::SafePointer<Content> (this), slot] (int result)
    {
        auto* self = safe.getComponent();
        if (self == nullptr || result <= 0)
            return;
        // The item id is the kind itself, and the new effect starts from its preset 0.
        self->processor->applyFxPreset (slot, result, 0);
        self->fxSel = slot;
        self->requestRepaintAll();
    };
}

juce::PopupMenu Content::buildFxPresetMenu()
{
    const int kind = processor->getFxSlotKind (fxSel);
    const int current = processor->fxSlotPresets[(size_t) fxSel];
    const auto& presets = vx::getFxPresets (kind);
    juce::PopupMenu menu;
    // Ids are the preset index plus 1, because 0 is the result of a dismissed menu. An edited slot
    // has index -1 and so ticks nothing.
    for (int i = 0; i < (int) presets.size(); ++i)
        menu.addItem (i + 1, utf8 (presets[(size_t) i].name), true, i == current);
    return menu;
}

std::function<void (int)> Content::onFxPresetMenuResult (int slot, int kind)
{
    // Slot and kind are both fixed when the menu opens. The chosen number is therefore looked up
    // in the list the user saw, even if the selection changed meanwhile.
    return [safe = juce::Component::SafePointer<Content> (this), slot, kind] (int result)
    {
        auto* self = safe.getComponent();
        if (self == nullptr || result <= 0)
            return;
        self->processor->applyFxPreset (slot, kind, result - 1);
        self->requestRepaintAll();
    };
}

void Content::showFxMenu (juce::PopupMenu menu, std::function<void (int)> result)
{
    menu.setLookAndFeel (&menuLookAndFeel);
    // Returns at once; the callback runs later, which is why the result functions capture what
    // they need by value.
    menu.showMenuAsync (menuOptionsAtMouse(), std::move (result));
}

void Content::showFxSlotMenu (int slot) { showFxMenu (buildFxSlotMenu (slot), onFxSlotMenuResult (slot)); }

void Content::showEffectChooser (int slot) { showFxMenu (buildEffectChooser (slot), onEffectChooserResult (slot)); }

void Content::showFxPresetMenu()
{
    showFxMenu (buildFxPresetMenu(), onFxPresetMenuResult (fxSel, processor->getFxSlotKind (fxSel)));
}

} // namespace vxui
