// SECUENCIA input: row editing, top-bar clicks and menus, pattern operations.
//
// The page never writes the audio thread's pattern. Every edit takes a copy of the message-thread pattern
// (getSeqPattern), changes it and stores the whole copy back (setSeqPattern), which bumps the pattern version;
// the audio thread picks the new steps up at the start of its next block. An evolution step of the generative
// mode that raced with an edit is the one dropped (the processor writes an evolved pattern back only over the
// version it read), so an edit is never lost.
#include "ui/Content.h"
#include "ui/Menus.h"

#include "engine/SeqTables.h"
#include "processor/VelqoraProcessor.h"
#include "ui/RandomPattern.h"
#include "ui/SeqGeometry.h"
#include "ui/TextNumbers.h"

#include <algorithm>
#include <cmath>

namespace vxui
{

namespace
{
// Half-open, so a point on an edge shared by two rectangles belongs to only one of them, and a box
// of zero width, such as the empty tenth top-bar slot, can't be hit.
bool inRect (juce::Point<float> p, float x, float y, float w, float h)
{
    return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h;
}

bool inRect (juce::Point<float> p, juce::Rectangle<float> r)
{
    return inRect (p, r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

// std::round sends halves away from zero, so 2.5 becomes 3.
int roundHalfAway (float v) { return (int) std::round (v); }

// Stored as the pattern's name with each edit of a grid cell. The pattern menu sets its tick by
// name, so an edited factory pattern loses its tick.
const juce::String kEditedName ("Personalizado");

} // namespace

//======================================================================================================================
void randomPattern (vx::SeqPattern& pattern, juce::Random& random)
{
    // Repeated entries are weights: degrees 0 and 4 each come up in two picks out of ten, the
    // others in one.
    static constexpr int degreePicks[10] = { 0, 0, 2, 4, 4, 7, 6, 3, 1, 5 };
    static constexpr float gates[5] = { 0.25f, 0.5f, 0.5f, 0.75f, 1.0f };

    // The walk starts from the root, so on step 0 it can reach only degrees 0 to 2, the negative
    // moves being clamped to 0.
    int previous = 0;
    for (int s = 0; s < vx::SeqPattern::numSteps; ++s)
    {
        auto& step = pattern.steps[(size_t) s];
        const bool downbeat = s % 4 == 0;

        // One statement per draw: the order of the draws is what makes a seed reproducible.
        step.on = random.nextFloat() < (downbeat ? 0.95f : 0.62f);

        // Drawn even when the walk below is taken and the pick goes unused. Moving it into the
        // else branch would change which pattern a seed gives.
        const int pick = random.nextInt (10);
        if (random.nextFloat() < 0.4f)
            step.degree = juce::jlimit (0, 14, previous + random.nextInt (5) - 2);
        else
            step.degree = degreePicks[pick];
        // Recorded after either branch, so a walk can also continue from a degree that came from
        // the table.
        previous = step.degree;

        // Downbeats land from 0.85 to 1.0, other steps from 0.45 to 0.80, so the two ranges don't
        // overlap.
        step.velocity = downbeat ? 0.85f + 0.15f * random.nextFloat() : 0.45f + 0.35f * random.nextFloat();
        step.gate = gates[random.nextInt (5)];
        step.slide = random.nextFloat() < 0.12f;

        // A downbeat takes no draw here. For the other steps 70% are certain, and the rest split
        // evenly between 0.5 and 0.75.
        if (downbeat)
            step.probability = 1.0f;
        else if (random.nextFloat() < 0.7f)
            step.probability = 1.0f;
        else
            step.probability = random.nextBool() ? 0.5f : 0.75f;

        // One draw decides among three outcomes: below 0.08 an octave down, above 0.9 an octave
        // up, otherwise none. For example, 0.95 gives +1.
        const float r = random.nextFloat();
        step.octave = r < 0.08f ? -1 : r > 0.9f ? 1 : 0;
    }
}

//======================================================================================================================
ControlId Content::seqControlAt (juce::Point<float> p)
{
    for (int i = 0; i < 10; ++i)
        if (inRect (p, seqTopRect (i)))
            return ids::kSeqTopRowBase + i;

    // The box isn't there in mode 1, so it must not take clicks then.
    if ((int) param ("seq_mode") != 1 && inRect (p, kSeqSideBox))
        return ids::kSeqSideBox;

    // The 6-unit gaps between columns don't hit a step number, unlike the rows below, where
    // seqColumnAt gives a gap to the column on its left.
    for (int j = 0; j < kSeqColumns; ++j)
        if (inRect (p, seqStepX (j), kSeqNumberTop, kSeqStepWidth, kSeqNumberHeight))
            return ids::kSeqStepCountBase + j;

    // Only the row is found here; the column is worked out from x when the edit is made. With
    // their margins the bands still don't touch: the first ends at 434 and the second starts at
    // 454.
    if (p.x >= kSeqRowLeft && p.x < kSeqRowRight)
        for (int r = 0; r < (int) kSeqRows.size(); ++r)
        {
            const auto& row = kSeqRows[(size_t) r];
            if (p.y >= row.top - kSeqRowMargin && p.y < row.top + row.height + kSeqRowMargin)
                return ids::kSeqRowBase + r;
        }

    for (int i = 0; i < 6; ++i)
        if (inRect (p, seqButtonRect (i)))
            return ids::kSeqButtonBase + i;

    // Knobs are hit as circles reaching 6 units beyond their radius.
    const auto& knobs = seqKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        if (p.getDistanceFrom ({ knobs[i].x, knobs[i].y }) < knobs[i].size * 0.5f + 6.0f)
            return ids::kSeqKnobBase + (int) i;
    return -1;
}

//======================================================================================================================
bool Content::seqMouseDown (const juce::MouseEvent& e, ControlId id)
{
    if (id >= ids::kSeqRowBase && id <= ids::kSeqRowBase + 5)
    {
        // editedRow marks a grid drag in progress. seqMouseDrag and seqMouseUp act only while it
        // is 0 or more, and the release sets it back to -1.
        editedRow = id - ids::kSeqRowBase;
        editStepFromMouse (editedRow, e.position, true, e.mods.isRightButtonDown());
        return true;
    }

    if (id == ids::kSeqSideBox && (int) param ("seq_mode") == 2)
    {
        // A vertical parameter drag; dragParam and endParamDrag carry it on and end it.
        paramDragId = "seq_evolve";
        paramDragHorizontal = false;
        dragStartY = e.position.y;
        if (auto* prm = processor->findParam (paramDragId))
        {
            // The parameter's normalised value, from 0 to 1, not its plain one.
            dragStartValue = prm->getValue();
            prm->beginChangeGesture();
        }
        return true;
    }
    // Reached by the side box in mode 0 too, which seqClick handles by opening a menu.
    return false;
}

bool Content::seqMouseDrag (const juce::MouseEvent& e)
{
    // Not a grid drag, so the event is left to the caller.
    if (editedRow < 0)
        return false;

    if (editedRow == kSeqSlideRow)
    {
        // Paints the value chosen on the press into every column the drag crosses.
        auto pattern = processor->getSeqPattern();
        // Only x counts: the drag may wander off the row vertically, and past either end it stays
        // on the first or last column. x = 300 gives (300 - 166) / 64.625 = 2.07, so column 2.
        auto& step = pattern.steps[(size_t) seqColumnAt (e.position.x)];
        // Staying within a painted column stores nothing, which avoids a new pattern version for
        // each mouse move.
        if (step.slide != slidePaintValue)
        {
            step.slide = slidePaintValue;
            processor->setSeqPattern (pattern, kEditedName);
            requestRepaint (kSeqSlideRowArea);
        }
    }
    else if (editedRow != kSeqOctaveRow)
    {
        // The octave row is left out because its edit steps from the current value, but the drag
        // is still claimed below.
        editStepFromMouse (editedRow, e.position, false, e.mods.isRightButtonDown());
    }
    return true;
}

bool Content::seqMouseUp (const juce::MouseEvent&)
{
    if (editedRow < 0)
        return false;
    // Nothing to store here: the press and each move have already stored their own edits.
    editedRow = -1;
    return true;
}

void Content::editStepFromMouse (int row, juce::Point<float> p, bool first, bool right)
{
    // An octave edit is relative, so repeating it on each drag event would spin the value; it
    // counts only on the press.
    if (row < 0 || row >= (int) kSeqRows.size() || (row == kSeqOctaveRow && ! first))
        return;

    auto pattern = processor->getSeqPattern();
    const int c = seqColumnAt (p.x);
    auto& step = pattern.steps[(size_t) c];
    const auto& geometry = kSeqRows[(size_t) row];
    // 1 at the top of the row, 0 at the bottom, clamped in the margins. In the velocity row (top
    // 460, height 92), y = 483 gives 0.75.
    const float v = juce::jlimit (0.0f, 1.0f, 1.0f - (p.y - geometry.top) / geometry.height);

    switch (row)
    {
        case kSeqNoteRow:
            if (right)
            {
                step.on = false;
            }
            else
            {
                step.on = true;
                // In mode 0 a click only switches the step on and leaves its degree alone.
                // Otherwise the height maps to 0 to 14, with slack at both ends so the extremes
                // are easy to reach: v = 0.6 gives 10.2, rounded to 10, so degree 8.
                if ((int) param ("seq_mode") != 0)
                    step.degree = juce::jlimit (0, 14, roundHalfEven (17.0f * v) - 2);
            }
            break;

        case kSeqVelocityRow:
            // The floor keeps a step from reaching zero velocity; silencing one is done with its
            // on flag in the note row.
            step.velocity = juce::jlimit (0.05f, 1.0f, v);
            break;

        // In column 2, which starts at 295.25, x = 320 gives 3.38 eighths, rounded to 3, so 0.375.
        // The left edge gives the minimum of 0.1, and the gap after the column clamps to 1.
        case kSeqLengthRow:
            // Eighths of a step from the position across the column.
            step.gate = juce::jlimit (0.1f, 1.0f,
                                      (float) roundHalfAway (8.0f * (p.x - seqStepX (c)) / kSeqStepWidth) * 0.125f);
            break;

        case kSeqSlideRow:
            // The press flips the step it lands on, and the result becomes the value that
            // seqMouseDrag paints.
            if (first)
                slidePaintValue = ! step.slide;
            step.slide = slidePaintValue;
            break;

        case kSeqProbabilityRow:
            // Snaps to steps of 5%: v = 0.63 gives 12.6, rounded to 13, so 0.65. Unlike velocity,
            // 0 is allowed.
            step.probability = juce::jlimit (0.0f, 1.0f, (float) roundHalfAway (20.0f * v) / 20.0f);
            break;

        default:
            // Octave: the left button steps up through -1, 0, +1 and wraps to -1; the right button steps down.
            if (right)
                step.octave = step.octave <= -1 ? 1 : step.octave - 1;
            else
                step.octave = step.octave >= 1 ? -1 : step.octave + 1;
            break;
    }

    processor->setSeqPattern (pattern, kEditedName);
    requestRepaint (kSeqPatternArea);
}

//======================================================================================================================
bool Content::seqClick (ControlId id, const juce::MouseEvent&)
{
    const bool patternButton = id >= ids::kSeqButtonBase && id <= ids::kSeqButtonBase + 5;
    const bool stepCount = id >= ids::kSeqStepCountBase && id <= ids::kSeqStepCountBase + 15;
    if (! ((id >= ids::kSeqTopRowBase && id <= ids::kSeqSideBox) || stepCount || patternButton))
        return false;

    auto pattern = processor->getSeqPattern();
    // The clamp keeps the range that the mirror reverses inside the 16-step array.
    const int steps = juce::jlimit (1, vx::SeqPattern::numSteps, (int) param ("seq_steps"));
    const int mode = (int) param ("seq_mode");
    auto toggle = [this] (const char* paramId) { processor->setParamPlain (paramId, param (paramId) > 0.5f ? 0.0f : 1.0f); };

    // The three mode ids run in the same order as the values of seq_mode. The pattern box depends
    // on the mode: factory patterns in modes 1 and 2, the arpeggio order in mode 0.
    if (id >= ids::kSeqModeBase && id <= ids::kSeqModeBase + 2)
        processor->setParamPlain ("seq_mode", (float) (id - ids::kSeqModeBase));
    else if (id == ids::kSeqRate)
        showParamMenu ("seq_rate");
    else if (id == ids::kSeqSteps)
        showParamMenu ("seq_steps");
    else if (id == ids::kSeqRootScale)
        seqRootScaleMenu().showMenuAsync (menuOptionsAtMouse(), [safe = juce::Component::SafePointer<Content> (this)] (int r)
                                          { onRootScaleMenuResult (safe, r); });
    else if (id == ids::kSeqPattern && mode != 0)
        seqPatternMenu().showMenuAsync (menuOptionsAtMouse(), [safe = juce::Component::SafePointer<Content> (this)] (int r)
                                        { onPatternMenuResult (safe, r); });
    else if (id == ids::kSeqPattern)
        showParamMenu ("arp_mode");
    else if (id == ids::kSeqOn)
        toggle ("seq_on");
    else if (id == ids::kSeqLatch)
        toggle ("seq_latch");
    else if (id == ids::kSeqSideBox && mode == 0)
        showParamMenu ("arp_oct");
    else if (stepCount)
        processor->setParamPlain ("seq_steps", (float) (id - ids::kSeqStepCountBase + 1));
    else if (patternButton)
    {
        juce::Random random;
        // A seed of 0 or more makes each press repeatable; a negative one keeps the random seed
        // that juce::Random starts with.
        if (patternButtonSeed >= 0)
            random.setSeed (patternButtonSeed);

        switch (id)
        {
            case ids::kSeqRandomPattern:
            {
                randomPattern (pattern, random);
                // Drawn after the pattern, so the number in the name doesn't shift the pattern's
                // own draws. It runs from 01 to 99.
                const int n = random.nextInt (99) + 1;
                processor->setSeqPattern (pattern, "Al azar " + juce::String (n).paddedLeft ('0', 2));
                break;
            }
            case ids::kSeqMutate:
            {
                vx::mutatePattern (pattern, random, 3, steps);
                const auto name = seqPatternName();
                // A name that already starts with "Mutado" is kept as it is.
                processor->setSeqPattern (pattern, name.startsWith ("Mutado") ? name : juce::String ("Mutado"));
                break;
            }
            case ids::kSeqMirror:
                // Reverses only the steps in use. With seq_steps at 8, step 0 swaps with step 7,
                // while steps 8 to 15 stay put.
                std::reverse (pattern.steps.begin(), pattern.steps.begin() + steps);
                processor->setSeqPattern (pattern, "Espejo");
                break;
            case ids::kSeqCopy:
                // Takes all 16 steps whatever seq_steps says, and leaves the current pattern and
                // its name untouched.
                patternClipboard = pattern;
                clipboardValid = true;
                break;
            case ids::kSeqPaste:
                // Before the first copy, pasting does nothing.
                if (clipboardValid)
                    processor->setSeqPattern (patternClipboard, "Pegado");
                break;
            default:
                processor->setSeqPattern (vx::SeqPattern {}, "Limpio");
                break;
        }
    }

    requestRepaintAll();
    return true;
}

//======================================================================================================================
juce::PopupMenu Content::seqPatternMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    const auto current = seqPatternName();
    const auto& patterns = vx::factoryPatterns();
    // Ids start at 1 because JUCE reports 0 for a menu closed without a choice.
    // onPatternMenuResult subtracts the 1 again.
    for (size_t i = 0; i < patterns.size(); ++i)
        menu.addItem ((int) i + 1, patterns[i].name, true, patterns[i].name == current);
    return menu;
}

juce::PopupMenu Content::seqRootScaleMenu()
{
    // Both submenus report through one result, so their ids use separate ranges: notes 100 to 111,
    // scales from 200. onRootScaleMenuResult relies on these bases.
    juce::PopupMenu notes, scales;
    const int root = (int) param ("seq_root");
    const int scale = (int) param ("seq_scale");
    for (int i = 0; i < (int) kNoteNames.size(); ++i)
        notes.addItem (100 + i, kNoteNames[(size_t) i], true, i == root);
    for (int i = 0; i < vx::numScales; ++i)
        scales.addItem (200 + i, vx::scaleName (i), true, i == scale);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addSubMenu ("Nota", notes);
    menu.addSubMenu ("Escala", scales);
    return menu;
}

void Content::onPatternMenuResult (juce::Component::SafePointer<Content> content, int result)
{
    // The menu is asynchronous, so the page may be gone by the time it answers; the SafePointer is
    // then null.
    if (content == nullptr || result < 1)
        return;
    const auto& patterns = vx::factoryPatterns();
    if (result > (int) patterns.size())
        return;
    const auto& chosen = patterns[(size_t) (result - 1)];
    content->processor->setSeqPattern (chosen.pattern, chosen.name);
    content->requestRepaintAll();
}

void Content::onRootScaleMenuResult (juce::Component::SafePointer<Content> content, int result)
{
    if (content == nullptr || result < 1)
        return;
    // The scale range has to be tested first, as its ids are above 100 too. 205 sets scale 5, and
    // 103 sets root 3, D#.
    if (result >= 200)
        content->processor->setParamPlain ("seq_scale", (float) (result - 200));
    else
        content->processor->setParamPlain ("seq_root", (float) (result - 100));
    content->requestRepaintAll();
}

} // namespace vxui
