// Hit testing and the dispatch of every mouse event and file drop.
//
// Every control is named by an integer id (see ControlId). The hit test tries the regions in a fixed order (the
// browser, the header, the current page, the TOCAR source strip, the bottom band, the keyboard); the first hit
// wins. A control acts on the release, and only when the release happens over the control that took the press;
// drags start on the press and go on wherever the mouse moves until the release. The pages own their hit
// geometry and actions and plug into the steps below.
#include "ui/Content.h"
#include "ui/SoundGeometry.h"
#include "ui/TextNumbers.h"

#include "processor/VelqoraProcessor.h"

#include <cmath>

namespace vxui
{

namespace
{
// The left and top edges count as inside, the right and bottom edges do not, so two boxes that
// touch never both claim a point.
bool inRect (juce::Point<float> p, float x, float y, float w, float h)
{
    return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h;
}
} // namespace

//======================================================================================================================
ControlId Content::controlAt (juce::Point<float> p)
{
    // While the browser is open it answers for every point, so nothing beneath it can be hovered
    // or clicked.
    if (browserOpen)
        return browserControlAt (p);

    if (inRect (p, 586, 12, 270, 54)) return ids::kPresetName;
    if (inRect (p, 866, 26, 28, 34))  return ids::kPresetPrevious;
    if (inRect (p, 896, 26, 28, 34))  return ids::kPresetNext;
    if (inRect (p, 946, 20, 40, 40))  return ids::kSettings;
    // Tabs are 92 wide on a pitch of 100. Tab 1 spans x from 1096 up to 1188, and the 8 units
    // between two tabs belong to neither.
    for (int i = 0; i < 4; ++i)
        if (inRect (p, 996.0f + 100.0f * (float) i, 14, 92, 50))
            return ids::kTabBase + i;

    ControlId id = -1;
    switch (tab)
    {
        case 0:
            id = playControlAt (p);
            if (id < 0)
            {
                // A knob is hit within a circle 6 units larger than its own radius: size 40
                // reaches to just under 26 from the centre. If two circles overlap, the earlier
                // knob in the list wins.
                const auto& knobs = playKnobs();
                for (size_t i = 0; i < knobs.size(); ++i)
                    if (p.getDistanceFrom ({ knobs[i].x, knobs[i].y }) < knobs[i].size * 0.5f + 6.0f)
                        return ids::kPlayKnobBase + (int) i;
            }
            break;
        case 1:  id = soundControlAt (p); break;
        case 2:  id = fxControlAt (p); break;
        default: id = seqControlAt (p); break;
    }
    if (id >= 0)
        return id;

    if (tab == 0)
        if (const auto strip = stripControlAt (p); strip >= 0)
            return strip;

    // Rows are 20 high on a pitch of 29, so row 1 covers y from 894 up to 914. A point in the gap
    // between rows falls through to the wheels and the keyboard.
    for (int i = 0; i < 4; ++i)
        if (inRect (p, 190, 865.0f + 29.0f * (float) i, 74, 20))
            return ids::kBandRowBase + i;
    if (inRect (p, 28, 856, 34, 126)) return ids::kPitchWheel;
    if (inRect (p, 64, 856, 34, 126)) return ids::kModWheel;

    // The whole keyboard is one control, so moving from key to key does not change the hovered id.
    // Code that needs the note asks keyAt again.
    return keyAt (p) >= 0 ? ids::kKeyboard : -1;
}

// Gives the area to repaint when the hover enters or leaves a control, which is often larger than
// the area that reacts to the mouse. An empty box stands for no control.
juce::Rectangle<int> Content::controlBounds (ControlId id)
{
    if (id < 0)
        return {};
    if (isKnob (id))
        return knobBox (knobSpec (id));
    // Source 2 gives 16 + 131 = 147, less the margin of 2, so its box starts at x 145.
    if (id >= sound::kSourceBase && id <= sound::kSourceBase + sound::kNumSources - 1)
        return { roundHalfEven (16.0f + 65.5f * (float) (id - sound::kSourceBase)) - 2, 476, 66, 62 };

    if (tab == 3)
    {
        if (id >= ids::kSeqTopRowBase && id <= ids::kSeqSideBox) return { 16, 84, 1568, 64 };
        if (id >= ids::kSeqButtonBase && id <= ids::kSeqButtonBase + 5) return seqButtonBounds (id);
        if (id >= ids::kSeqRowBase && id <= ids::kSeqRowBase + 5) return {};
    }
    if (tab == 2)
    {
        if ((id >= ids::kFxSlotBase && id <= ids::kFxSlotBase + 8)
            || (id >= ids::kFxSlotPowerBase && id <= ids::kFxSlotPowerBase + 8))
        {
            // A slot and its power button share one box. With three slots to each 512-wide column,
            // slot 4 is column 1, place 1: 36 + 512 + 162 - 6 = 704.
            const int s = id >= ids::kFxSlotPowerBase ? id - ids::kFxSlotPowerBase : id - ids::kFxSlotBase;
            return { roundHalfEven (36.0f + 512.0f * (float) (s / 3) + 162.0f * (float) (s % 3)) - 6, 152, 162, 70 };
        }
        // The remainder picks the column, which relies on the ids in this range running in groups
        // of three, one id per column.
        if (id >= ids::kFxLevelBarBase && id <= ids::kFxMixBoxBase + 2)
            return { 512 * ((id - ids::kFxLevelBarBase) % 3) + 30, 228, 486, 54 };
        if (id >= ids::kFxFaderBase && id <= ids::kFxFaderBase + 3)
            return { roundHalfEven (1214.0f + 90.0f * (float) (id - ids::kFxFaderBase)) - 6, 308, 82, 440 };
    }
    // Controls without a box of their own repaint everything, which costs more but leaves no stale
    // highlight behind.
    return getLocalBounds();
}

//======================================================================================================================
void Content::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (browserOpen)
    {
        const int card = browserControlAt (p);
        // Ids from 5000 up are preset cards, so 5003 is card 3. Other browser controls count as no
        // hovered card.
        const int hovered = card >= 5000 ? card - 5000 : -1;
        if (hovered != hoveredCard)
        {
            hoveredCard = hovered;
            requestRepaint ({ 340, 150, 1190, 770 });
        }
    }

    const ControlId id = controlAt (p);
    // Most moves stay on the same control, and leaving here spares them a repaint.
    if (id == hoverId)
        return;

    // Both areas are needed: the old one to remove the highlight, the new one to draw it.
    const auto oldBounds = controlBounds (hoverId);
    const auto newBounds = controlBounds (id);
    hoverId = id;

    if (id < 0)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else if (isKnob (id))
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

    requestRepaint (oldBounds);
    requestRepaint (newBounds);
}

void Content::mouseExit (const juce::MouseEvent&)
{
    if (hoverId == -1)
        return;
    const auto bounds = controlBounds (hoverId);
    hoverId = -1;
    requestRepaint (bounds);
}

void Content::mouseDown (const juce::MouseEvent& e)
{
    if (browserOpen)
    {
        // If this press closes the browser, the release runs through the normal path. With the
        // press cleared it cannot match a control that now lies under the mouse.
        pressedId = -1;
        browserMouseDown (e);
        return;
    }

    const auto p = e.position;
    lastPressPosition = p;
    const ControlId id = controlAt (p);

    if (id == ids::kPitchWheel || id == ids::kModWheel)
    {
        // Holds the id of the dragged wheel, with 0 meaning none. The wheels bypass pressedId
        // because their release is dealt with first in mouseUp.
        wheelDrag = id;
        setWheelFromMouse (p.y);
        return;
    }

    pressedId = id;

    if (id == ids::kKeyboard)
    {
        const int note = keyAt (p);
        if (note >= 0)
        {
            heldNote = note;
            // Pressing lower on a key plays louder: y 867 gives 0.4, y 921.5 gives 0.7 and y 976
            // gives 1.0.
            const float velocity = juce::jlimit (0.3f, 1.0f, (p.y - 867.0f) * 0.6f / 109.0f + 0.4f);
            processor->keyboardState.noteOn (1, note, velocity);
        }
        return;
    }

    // The page gets the press before the shared knob code, so it can treat its own controls
    // differently. True means it has used up the event.
    if (tab == 1 && soundMouseDown (e, id)) return;
    if (tab == 2 && fxMouseDown (e, id)) return;
    if (tab == 3 && seqMouseDown (e, id)) return;

    if (isKnob (id))
    {
        if (e.mods.isRightButtonDown())
            showKnobMenu (id);
        else
            knobDragStart (id, e);
        return;
    }

    if (id == ids::kPadHandle || id == ids::kPadArea)
    {
        xyDragActive = true;
        // Both gestures open before the first value is set, so the jump to the press point belongs
        // to them. Each must be closed again in mouseUp.
        for (const char* pid : { "fx", "fy" })
            if (auto* prm = processor->findParam (pid))
                prm->beginChangeGesture();
        setXYFromMouse (p);
        return;
    }

    if (id == ids::kGlideRow)
        glideDragStart (e);
}

void Content::mouseDrag (const juce::MouseEvent& e)
{
    if (browserOpen)
        return;

    const auto p = e.position;

    // The wheel keeps following the mouse even after it has left the wheel, since no hit test is
    // made here.
    if (wheelDrag > 0)
    {
        setWheelFromMouse (p.y);
        return;
    }

    if (tab == 1 && soundMouseDrag (e)) return;
    if (tab == 2 && dragParam (e)) return;
    if (tab == 3 && (seqMouseDrag (e) || dragParam (e))) return;

    if (heldNote >= 0)
    {
        const int note = keyAt (p);
        // Sliding onto another key ends the old note before starting the new one, so one note is
        // held at a time. Off the keys, the last note keeps sounding.
        if (note >= 0 && note != heldNote)
        {
            processor->keyboardState.noteOff (1, heldNote, 0.0f);
            heldNote = note;
            processor->keyboardState.noteOn (1, note, 0.8f);
        }
        return;
    }

    if (xyDragActive)
    {
        setXYFromMouse (p);
        return;
    }

    // Any drag not claimed above ends up here, including one that began on a plain button.
    knobDrag (e);
}

void Content::mouseUp (const juce::MouseEvent& e)
{
    if (browserOpen)
        return;

    if (wheelDrag > 0)
    {
        // The pitch wheel springs back to 8192, the centre of the 14-bit range 0 to 16383. The
        // modulation wheel stays where it was left.
        if (wheelDrag == ids::kPitchWheel)
            processor->pitchWheelRequest.store (8192);
        wheelDrag = 0;
        requestRepaint ({ 16, 848, 100, 140 });
        return;
    }

    if (repaintAllPending)
    {
        // A full repaint put off during the drag is made up here, ahead of the branches below that
        // return early.
        repaintAllPending = false;
        requestRepaintAll();
    }

    if (heldNote >= 0)
    {
        processor->keyboardState.noteOff (1, heldNote, 0.0f);
        heldNote = -1;
        return;
    }

    if (xyDragActive)
    {
        xyDragActive = false;
        for (const char* pid : { "fx", "fy" })
            if (auto* prm = processor->findParam (pid))
                prm->endChangeGesture();
        return;
    }

    // A release that ends a knob drag stops here, so it is not also taken as a click.
    if (knobDragEnd())
        return;

    const auto p = e.position;

    if (tab == 1)
    {
        if (soundMouseUp (e))
            return;
        if (controlAt (p) == pressedId && soundClick (pressedId, e))
            return;
    }
    else if (tab == 2)
    {
        // Ending a parameter drag uses up the release. The click test comes after it, or a drag
        // ending on its own control would also click it.
        if (endParamDrag())
            return;
        if (controlAt (p) == pressedId && ! e.mods.isRightButtonDown())
        {
            if (fxClick (pressedId, e))
                return;
        }
        else if (pressedId >= ids::kFxFirst && pressedId <= ids::kFxLast)
        {
            // Reached when an effects control was pressed and the release was elsewhere or with
            // the right button; the shared click steps are then skipped.
            return;
        }
    }
    else if (tab == 3)
    {
        if (endParamDrag() || seqMouseUp (e))
            return;
        if (controlAt (p) == pressedId)
        {
            if (seqClick (pressedId, e))
                return;
        }
        else if (pressedId >= ids::kSeqFirst && pressedId <= ids::kSeqLast)
        {
            return;
        }
    }

    const ControlId id = controlAt (p);
    if (id != pressedId)
        return;

    // The header and bottom band work on every page, so they are tried first. The play page and
    // its source strip follow only on tab 0, each if the one before declined.
    if (! headerBandClick (id, e) && tab == 0)
        if (! playClick (id, e))
            stripClick (id, e);
    requestRepaintAll();
}

void Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (browserOpen)
        return;

    const ControlId id = controlAt (e.position);

    if (tab == 1 && id >= sound::kMacroNameBase && id <= sound::kMacroNameBase + 3)
    {
        showMacroRenameDialog (id - sound::kMacroNameBase);
        return;
    }
    if (tab == 2 && fxDoubleClick (id))
        return;
    if (isKnob (id))
        knobDoubleClick (id);
}

void Content::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;

    if (browserOpen)
    {
        const int n = (int) presetList.size();
        // Cards lie two to a row, rows are 70 high and 734 is visible. With 25 presets there are
        // 13 rows, so the limit is 910 - 734 = 176; with 20 everything fits and the limit is 0.
        const float limit = juce::jmax (0.0f, std::ceil ((float) n / 2.0f) * 70.0f - 734.0f);
        browserScroll = juce::jlimit (0.0f, limit, browserScroll - d * 420.0f);

        // Scrolling moves the cards under a still mouse, so the hovered card is worked out again
        // from the new scroll position.
        const int card = browserControlAt (e.position);
        const int hovered = card >= 5000 ? card - 5000 : -1;
        if (hovered != hoveredCard)
        {
            hoveredCard = hovered;
            requestRepaint ({ 340, 150, 1190, 770 });
        }
        requestRepaint ({ 340, 150, 1190, 770 });
        return;
    }

    const ControlId id = controlAt (e.position);
    if (isKnob (id))
        knobWheel (id, d);
}

//======================================================================================================================
bool Content::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file with a known extension is enough to accept the drag, and upper or lower case makes
    // no difference.
    for (const auto& f : files)
        for (const char* ext : { ".wav", ".aif", ".aiff", ".mp3", ".flac" })
            if (f.endsWithIgnoreCase (ext))
                return true;
    return false;
}

void Content::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    requestRepaintAll();
}

void Content::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    requestRepaintAll();
}

void Content::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHover = false;
    if (! files.isEmpty())
        loadUserAudioOrSayWhy (juce::File (files[0]));
    requestRepaintAll();
}

} // namespace vxui
