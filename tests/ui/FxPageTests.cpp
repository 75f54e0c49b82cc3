// The EFECTOS page: the rack view's pixels, the hit order and actions of the rack controls, the three menus and
// their results, the slot knobs' preset marking and double click, the detail value texts and the EQ curve's
// agreement with the EQ that runs.
#include "UiTestKit.h"
#include "support/FxSignals.h"
#include "support/MessagePump.h"

#include "engine/fx/FxEq.h"
#include "processor/FxCatalogue.h"
#include "ui/Drawing.h"
#include "ui/FxDetailMath.h"
#include "ui/FxGeometry.h"

#include <cmath>

namespace
{
using uitest::EditorFixture;

// The expected texts hold accented letters and symbols as UTF-8 bytes, and juce::String's plain
// char constructor takes ASCII, so such literals have to be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Fixture for the tests that work on the open page. The tests act through simulated mouse input or
// call the page's menu builders and result handlers directly, then read the outcome from the
// processor's parameters, from the gestures and changes logged in host, or from snapshot pixels.
struct FxPage : public EditorFixture
{
    // The base set-up has to run first, because content() belongs to the editor it opens.
    // Switching the tab causes repaints of its own, so the page settles before both logs are
    // emptied and a test counts just what it triggers itself.
    void SetUp() override
    {
        EditorFixture::SetUp();
        content().setTab (2);
        settle();
        repaints.clear();
        host.clear();
    }

    // Looked up on each call instead of being stored, so it follows the theme in force at that
    // moment.
    juce::Colour accent() { return content().themeColours().colour (6); }
    int kindOf (int slot) { return processor->getFxSlotKind (slot); }
    // The names are shared state guarded by textLock. The returned String is built before the lock
    // is released, so the caller's copy needs no lock.
    juce::String nameOf (int slot)
    {
        const juce::ScopedLock text (processor->textLock);
        return processor->fxSlotNames[(size_t) slot];
    }
    // Gives the normalised 0 to 1 value, not the plain one. Expected drag distances are therefore
    // fractions of the whole range.
    float slotParam (int slot, int field) { return normalised (vx::fxSlotParamId (slot, field)); }
    juce::Point<float> tileCentre (int s) { return vxui::fxgeo::slotTile (s).getCentre(); }
    // Asks the page to lay out the knobs of the selected slot before reading fxKnobs, so a change
    // of selection is taken into account. Index 5 is the mix knob. With an empty slot selected
    // there are no knobs, and at() throws instead of reading past the end.
    juce::Point<float> knobCentre (int k)
    {
        content().fxSlotKnobs();
        const auto& control = content().fxKnobs.at ((size_t) k);
        return { control.x, control.y };
    }
    int changesOf (const juce::String& id) { return host.countChangesOf (paramIndex (id)); }
    // Counts the gestures opened for one parameter. Paired with endsOf, it shows that a drag
    // reached the host as one bracketed edit, however many value changes lay in between.
    int beginsOf (const juce::String& id)
    {
        return (int) std::count (host.gestureBegins.begin(), host.gestureBegins.end(), paramIndex (id));
    }
    int endsOf (const juce::String& id)
    {
        return (int) std::count (host.gestureEnds.begin(), host.gestureEnds.end(), paramIndex (id));
    }

    void savePng (const juce::Image& image, const juce::String& name) { uitest::saveSnapshot (image, "fx-" + name); }

    // A flat copy of what the tests check in a menu entry, so that they can index entries without
    // keeping an iterator alive.
    struct Item { int id; juce::String text; bool enabled, ticked, header, separator, hasSubMenu; };
    // Lists the top level only: the iterator does not descend into submenus, which show up as
    // hasSubMenu on their parent. Separators and headers take a place in the list too, so an index
    // is a position in the menu and not an item id.
    static std::vector<Item> items (const juce::PopupMenu& menu)
    {
        std::vector<Item> list;
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
        {
            const auto& i = it.getItem();
            list.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr });
        }
        return list;
    }
};

//======================================================================================================================
// Geometry and hit order.

TEST (FxGeometry, ButtonRectanglesAndIcons)
{
    // Button indices and control ids count differently: rectangle 3 lies under the point that the
    // hit test reports as 841, and rectangle 8 under the one it reports as 856.
    EXPECT_EQ (vxui::fxButtonRect (0), juce::Rectangle<float> (1134, 92, 86, 30));
    EXPECT_EQ (vxui::fxButtonRect (3), juce::Rectangle<float> (756, 320, 210, 32));
    EXPECT_EQ (vxui::fxButtonRect (8), juce::Rectangle<float> (1452, 766, 90, 32));
    // The valid indices are 0 to 8. One step outside on either side gives an empty rectangle,
    // which contains no point and so can never be hit.
    EXPECT_TRUE (vxui::fxButtonRect (-1).isEmpty());
    EXPECT_TRUE (vxui::fxButtonRect (9).isEmpty());

    // The sides are at 100 and 136, top and bottom at 50 and 70. The bounds checked below are
    // these numbers with 0.01 of slack for float path coordinates.
    const juce::Rectangle<float> r (100, 50, 36, 20);
    for (int kind = 1; kind <= 10; ++kind)
    {
        const auto icon = vxui::fxKindIcon (kind, r);
        ASSERT_FALSE (icon.isEmpty()) << kind;
        // Every icon spans its rectangle's width and stays inside it.
        const auto b = icon.getBounds();
        EXPECT_NEAR (b.getX(), 100.0f, 0.01f) << kind;
        EXPECT_LE (b.getRight(), 136.01f) << kind;
        EXPECT_GE (b.getY(), 49.99f) << kind;
        EXPECT_LE (b.getBottom(), 70.01f) << kind;
    }
    // Kinds run from 1 to 10. Kind 0 is an empty slot and has no icon, and neither has a number
    // past the end.
    EXPECT_TRUE (vxui::fxKindIcon (0, r).isEmpty());
    EXPECT_TRUE (vxui::fxKindIcon (11, r).isEmpty());
}

TEST (FxGeometry, LevelTextsAndMeterHeights)
{
    // From -39.9 dB down the text is minus infinity, while -39.8 is still a number. The sign is
    // settled after rounding to one decimal: 0.06 becomes +0.1, but 0.04 and -0.04 both become a
    // plain 0.0 with neither plus nor minus.
    struct Case { double db; bool unit; const char* text; };
    const Case cases[] = { { -40.0, true, "-\xe2\x88\x9e" }, { -39.9, false, "-\xe2\x88\x9e" }, { -39.8, true, "-39.8 dB" },
                           { 0.04, true, "0.0 dB" }, { 0.06, true, "+0.1 dB" }, { -0.04, false, "0.0" },
                           { 6.0, false, "+6.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (vxui::fxLevelText (c.db, c.unit), utf8 (c.text)) << c.db;

    // Zero and negative levels have no finite logarithm, so they need an answer of their own: an
    // empty meter.
    EXPECT_FLOAT_EQ (vxui::fxMeterHeight (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (vxui::fxMeterHeight (-0.5f), 0.0f);
    // Full scale fills the 300 units and anything louder stays there. A tenth of full scale is -20
    // dB and loses 100 units, which is 5 units per dB between those two points.
    EXPECT_NEAR (vxui::fxMeterHeight (1.0f), 300.0f, 0.01f);
    EXPECT_NEAR (vxui::fxMeterHeight (3.0f), 300.0f, 0.01f);
    EXPECT_NEAR (vxui::fxMeterHeight (0.1f), 200.0f, 0.01f);   // -20 dB
}

TEST_F (FxPage, HitOrderFollowsTheRack)
{
    // Defaults: slot 1 ESPACIO selected, slot 2 empty.
    struct Case { float x, y; int id; };
    // Ids count upwards within a group: 810 plus the slot for tiles, 820 plus the slot for power
    // dots, 830, 833 and 836 plus the bus for level bar, level box and mix box, 2000 plus the
    // index for knobs. Tiles lie 162 apart and buses 512. A dot lies on its tile and has to win
    // there. Right edges are exclusive: 1329 hits button 801 and 1330 hits nothing, as with 69 and
    // 70 in the last fader column.
    const Case cases[] = {
        { 1140, 100, 800 }, { 1329, 100, 801 }, { 1330, 100, -1 },
        { 36 + 8 + 13, 187, 820 },            // slot 0's power dot (it holds SATURA)
        { 36 + 100, 187, 810 },
        { 36 + 2 * 162 + 13, 187, 812 },      // slot 2 is empty: no dot, the tile
        { 36 + 512 + 58, 250, 831 },        // bus B's level bar
        { 36 + 274, 250, 833 }, { 36 + 1024 + 412, 250, 838 },
        { 720, 330, 840 }, { 800, 330, 841 }, { 980, 330, 842 }, { 1100, 330, 843 },
        { 166, 696, 2000 }, { 1046, 696, 2005 },
        { 500, 560, -1 },                     // the add button exists only for an empty slot
        { 1214, 400, 850 }, { 1214 + 270 + 69, 720, 853 }, { 1214 + 270 + 70, 720, -1 },
        { 1225, 770, 854 }, { 1350, 770, 855 }, { 1460, 770, 856 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (content().controlAt ({ c.x, c.y }), c.id) << c.x << ", " << c.y;

    // With an empty slot selected the same points change meaning: the add button appears where
    // nothing was, and the preset name and knobs stop being hit. The knob list has to be emptied
    // as well, or knobs of the earlier slot could still be grabbed.
    content().setFxSel (2);
    EXPECT_EQ (content().controlAt ({ 500, 560 }), 844);
    EXPECT_EQ (content().controlAt ({ 800, 330 }), -1);
    EXPECT_EQ (content().controlAt ({ 166, 696 }), -1);
    EXPECT_FALSE (content().isKnob (2000));
    EXPECT_TRUE (content().fxKnobs.empty());
}

//======================================================================================================================
// Bus rows and faders.

TEST_F (FxPage, LevelBarJumpsToThePressAndFollowsInOneGesture)
{
    // dx is measured from the left edge of the bus. The bar starts at 64 and is 200 long, so the
    // value is (dx - 64) / 200, held between 0 and 1: 164 gives 0.5, while 60 and 269 lie beyond
    // the ends and give 0 and 1.
    struct Case { int bus; float dx; float expected; };
    const Case cases[] = { { 0, 64, 0.0f }, { 0, 164, 0.5f }, { 1, 264, 1.0f }, { 2, 269, 1.0f }, { 2, 60, 0.0f } };
    for (const auto& c : cases)
    {
        // Emptied for each case, since the gesture counts below are per press and bus 2 occurs
        // twice.
        host.clear();
        const juce::String id = vxui::fxgeo::busLevelIds[(size_t) c.bus];
        const float x0 = vxui::fxgeo::busX (c.bus);
        press ({ x0 + c.dx, 255 });
        EXPECT_NEAR (normalised (id), c.expected, 1e-4f) << id << " at " << c.dx;
        // (114 - 64) / 200 = 0.25 whatever value the press left behind, so the bar is absolute and
        // not relative. The y also moves from 255 to 240 and must have no influence.
        drag ({ x0 + 114, 240 });
        EXPECT_NEAR (normalised (id), 0.25f, 1e-4f) << "the drag follows the mouse x";
        release ({ x0 + 114, 240 });
        EXPECT_EQ (beginsOf (id), 1);
        EXPECT_EQ (endsOf (id), 1);
        EXPECT_GE (changesOf (id), 1);
        // The release has to clear the id of the dragged parameter, or later mouse moves could go
        // on changing it.
        EXPECT_TRUE (content().paramDragId.isEmpty());
    }
}

TEST_F (FxPage, BoxesAndFadersDragVertically)
{
    // up is the upward travel of the mouse, negative for downward, and delta is the expected
    // change of the normalised value: 50 / 200 = 0.25, 80 / 800 = 0.1 and -137 / 274 = -0.5.
    struct Case { juce::Point<float> at; const char* id; float up; bool shift; float delta; };
    const Case cases[] = {
        { { 36 + 300, 255 }, "busA_lvl", 50, false, 0.25f },    // level box: 1/200 per unit
        { { 36 + 512 + 440, 255 }, "busB_mix", 80, true, 0.1f }, // mix box with Shift: 1/800
        { { 1214 + 90 * 3 + 30, 724 }, "vol", -137, true, -0.5f }, // output fader: 1/274 whatever Shift
    };
    for (const auto& c : cases)
    {
        host.clear();
        auto* prm = processor->findParam (c.id);
        // Starting in the middle leaves room both ways: the three cases end at 0.75, 0.6 and
        // exactly 0, so no clamping hides a wrong step size.
        prm->setValueNotifyingHost (0.5f);
        // Setting the start value notifies the host as well. Without emptying the log here, the
        // check for zero changes after the press would count it.
        host.clear();
        const auto mods = leftButton (c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        press (c.at, mods);
        EXPECT_EQ (changesOf (c.id), 0) << "a box press changes nothing until the mouse moves";
        // The travel is split into two moves. Together they must give the same total as a single
        // one, and they must stay within one gesture.
        drag (c.at - juce::Point<float> (0, c.up * 0.5f), mods);
        drag (c.at - juce::Point<float> (0, c.up), mods);
        release (c.at - juce::Point<float> (0, c.up), mods);
        EXPECT_NEAR (prm->getValue(), 0.5f + c.delta, 1e-4f) << c.id;
        EXPECT_EQ (beginsOf (c.id), 1) << c.id;
        EXPECT_EQ (endsOf (c.id), 1) << c.id;
        EXPECT_FALSE (content().outputFaderDrag);
    }
}

TEST_F (FxPage, DoubleClickResetsBoxesAndFadersButNotBars)
{
    auto* level = processor->findParam ("send_lvl");
    auto* vol = processor->findParam ("vol");
    level->setValueNotifyingHost (0.2f);
    vol->setValueNotifyingHost (0.1f);

    doubleClick ({ 36 + 1024 + 300, 255 });   // level box 835
    EXPECT_FLOAT_EQ (level->getValue(), level->getDefaultValue());
    doubleClick ({ 1214 + 270 + 30, 724 });   // SALIDA value box
    EXPECT_FLOAT_EQ (vol->getValue(), vol->getDefaultValue());

    // The bar has no double click: it jumps to the mouse on each press.
    doubleClick ({ 36 + 1024 + 64 + 30, 255 });
    // The second press lands 30 units into the bar, and 30 / 200 = 0.15. A reset would have given
    // the parameter's default instead.
    EXPECT_NEAR (level->getValue(), 0.15f, 1e-4f);
}

//======================================================================================================================
// Route, switches and arrows.

TEST_F (FxPage, RouteButtonsSwitchTheArrowBetweenBusAAndB)
{
    // Row 188 is the middle of the gap between the buses. A single arrow runs along it, while the
    // parallel route draws strokes 6 pixels above and below and leaves the middle free.
    auto image = snapshot();
    EXPECT_TRUE (uitest::near (image.getPixelAt (528, 188), accent(), 60)) << "series: one arrow";
    EXPECT_FALSE (uitest::near (image.getPixelAt (528, 182), accent(), 60));

    click ({ 1250, 100 });
    EXPECT_EQ ((int) processor->getParamValue ("fx_route"), 1);
    EXPECT_TRUE (host.gestureBegins.empty()) << "the route click writes without a gesture";
    // A snapshot is a picture of one moment, so it has to be taken again after the click.
    image = snapshot();
    EXPECT_TRUE (uitest::near (image.getPixelAt (528, 182), accent(), 60)) << "parallel: two strokes";
    EXPECT_TRUE (uitest::near (image.getPixelAt (528, 194), accent(), 60));
    EXPECT_FALSE (uitest::near (image.getPixelAt (528, 188), accent(), 60));
    // Bus B to the send bus never changes.
    EXPECT_TRUE (uitest::near (image.getPixelAt (1040, 188), juce::Colour (0xff4a4658), 30));

    click ({ 1150, 100 });
    EXPECT_EQ ((int) processor->getParamValue ("fx_route"), 0);
}

TEST_F (FxPage, SwitchesActOnALeftReleaseOverTheSameControl)
{
    // The state is read instead of assumed, so the test holds whichever way the limiter starts:
    // the right click must keep it and the left click must invert it.
    const bool lim = processor->getParamValue ("fx_lim") > 0.5f;
    click ({ 1225, 770 }, rightButton());
    EXPECT_EQ (processor->getParamValue ("fx_lim") > 0.5f, lim) << "a right release is no click";
    click ({ 1225, 770 });
    EXPECT_NE (processor->getParamValue ("fx_lim") > 0.5f, lim);

    // Mono is chosen with two buttons, not one toggle: the right one of the pair turns it on and
    // the left one turns it off.
    click ({ 1460, 770 });
    EXPECT_GT (processor->getParamValue ("fx_mono"), 0.5f);
    click ({ 1350, 770 });
    EXPECT_LT (processor->getParamValue ("fx_mono"), 0.5f);

    // A press on slot 0's power dot released on its tile does nothing; released on the dot it switches.
    const auto dot = vxui::fxgeo::slotPowerDot (0).getCentre();
    // The press takes the dot and the release lands on the tile, which has a different id, so no
    // click is formed. This is how a user backs out of a press.
    press (dot);
    release (tileCentre (0) + juce::Point<float> (40, 0));
    EXPECT_GT (processor->getParamValue ("fx0_on"), 0.5f);
    click (dot);
    EXPECT_LT (processor->getParamValue ("fx0_on"), 0.5f);
    // This button acts on whichever slot is selected, which is slot 1 by default, and not on slot
    // 0 that was just switched.
    click ({ 1100, 330 });   // the selected slot 1's ENCENDIDO button
    EXPECT_LT (processor->getParamValue ("fx1_on"), 0.5f);
}

//======================================================================================================================
// Slot menu, chooser and presets.

TEST_F (FxPage, SlotMenuItemsAndTheirEnabledStates)
{
    // The arguments are slot, kind and preset. Slot 2 starts empty, and filling it gives a bus
    // whose first, middle and last slots all have a menu to compare.
    processor->applyFxPreset (2, 9, 0);   // bus A full: 0 SATURA, 1 ESPACIO, 2 LO-FI
    for (int s : { 0, 1, 2 })
    {
        const auto list = items (content().buildFxSlotMenu (s));
        ASSERT_EQ (list.size(), 6u);
        EXPECT_EQ (list[0].text, "Cambiar efecto");
        EXPECT_TRUE (list[0].hasSubMenu);
        EXPECT_EQ (list[1].id, 1);
        EXPECT_EQ (list[1].text, "Apagar");
        EXPECT_EQ (list[2].id, 2);
        EXPECT_EQ (list[2].text, "Mover a la izquierda");
        // Moves stay within a bus. Slot 0 has no left neighbour, and slot 2 is the last of bus A,
        // so its move to the right is disabled even though slot 3 exists.
        EXPECT_EQ (list[2].enabled, s != 0) << s;
        EXPECT_EQ (list[3].id, 3);
        EXPECT_EQ (list[3].text, "Mover a la derecha");
        EXPECT_EQ (list[3].enabled, s != 2) << s;
        EXPECT_TRUE (list[4].separator);
        EXPECT_EQ (list[5].id, 4);
        EXPECT_EQ (list[5].text, "Quitar efecto");
        EXPECT_TRUE (list[5].enabled);
    }

    // Kept in a variable because the iterator refers to the menu's own items. Iterating over a
    // temporary would leave it pointing at destroyed ones.
    juce::PopupMenu menu = content().buildFxSlotMenu (1);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto kinds = items (*it.getItem().subMenu);
    const char* labels[] = { "SATURA", "ESPACIO", "ECO", "CHORUS", "FLANGER", "PHASER", "EQ", "COMPRESOR", "LO-FI", "FILTRO" };
    ASSERT_EQ (kinds.size(), 10u);
    for (int k = 0; k < 10; ++k)
    {
        // The submenu reports through the same handler as the main menu. An id of 100 plus the
        // kind keeps the effects, 101 to 110, apart from the commands 1 to 4.
        EXPECT_EQ (kinds[(size_t) k].id, 101 + k);
        EXPECT_EQ (kinds[(size_t) k].text, labels[k]);
        EXPECT_EQ (kinds[(size_t) k].ticked, k + 1 == 2) << "slot 1 holds ESPACIO";
    }

    // The entry names what it will do, not the present state, so a slot that is off offers to be
    // switched on.
    processor->setParamPlain ("fx1_on", 0.0f);
    EXPECT_EQ (items (content().buildFxSlotMenu (1))[1].text, "Encender");
}

TEST_F (FxPage, SlotMenuResultsMoveChangeSwitchAndRemove)
{
    // Two neighbours with different kinds, names and preset indices, so that a swap which forgot
    // one of the three would show.
    processor->applyFxPreset (3, 3, 2);   // "Eco de cinta"
    processor->applyFxPreset (4, 4, 1);   // "Ensemble ancho"
    host.clear();

    // The first call names the slot and returns the handler, the second passes the chosen item id.
    // That runs a menu result without any menu on screen. Kind, name and preset index travel with
    // the effect, and the selection follows it to slot 4 and is stored in the view state.
    content().onFxSlotMenuResult (3) (3);   // move right
    EXPECT_EQ (kindOf (3), 4);
    EXPECT_EQ (kindOf (4), 3);
    EXPECT_EQ (nameOf (4), "Eco de cinta");
    EXPECT_EQ (processor->fxSlotPresets[4], 2);
    EXPECT_EQ (content().fxSel, 4);
    EXPECT_EQ ((int) processor->uiState.getProperty ("fxSel"), 4);
    EXPECT_TRUE (host.gestureBegins.empty());

    content().onFxSlotMenuResult (4) (2);   // and back left
    EXPECT_EQ (kindOf (3), 3);
    EXPECT_EQ (content().fxSel, 3);

    // 108 is 100 plus kind 8. A newly chosen effect begins with its first preset, so the name
    // changes along with the kind.
    content().onFxSlotMenuResult (3) (108);   // change to COMPRESOR: its first preset
    EXPECT_EQ (kindOf (3), 8);
    EXPECT_EQ (nameOf (3), "Pegamento");

    content().onFxSlotMenuResult (3) (1);
    EXPECT_LT (processor->getParamValue ("fx3_on"), 0.5f);
    content().onFxSlotMenuResult (3) (1);
    EXPECT_GT (processor->getParamValue ("fx3_on"), 0.5f);

    // Written directly so that the check after the removal has a known value to find: removing
    // clears the kind and the name but leaves the index and the control values as they were.
    processor->fxSlotPresets[3] = 2;
    const float p0 = slotParam (3, vx::fxFieldP0);
    content().onFxSlotMenuResult (3) (4);   // "Quitar efecto"
    EXPECT_EQ (kindOf (3), 0);
    EXPECT_EQ (nameOf (3), "");
    EXPECT_EQ (processor->fxSlotPresets[3], 2) << "the preset index stays";
    EXPECT_FLOAT_EQ (slotParam (3, vx::fxFieldP0), p0) << "the controls stay";

    // Dismissed, or arriving after the editor closed: nothing.
    const auto late = content().onFxSlotMenuResult (4);
    content().onFxSlotMenuResult (4) (0);
    EXPECT_EQ (kindOf (4), 4);
    closeEditor();
    late (4);
    EXPECT_EQ (kindOf (4), 4);
    openEditor();
}

TEST_F (FxPage, EffectChooserItemsAndResult)
{
    const auto list = items (content().buildEffectChooser (2));
    const char* texts[] = { "SATURA   (Saturaci\xc3\xb3n)", "ESPACIO   (Reverb)", "ECO   (Delay)", "CHORUS   (Chorus)",
                            "FLANGER   (Flanger)", "PHASER   (Phaser)", "EQ   (Ecualizador)", "COMPRESOR   (Compresor)",
                            "LO-FI   (Destrozo)", "FILTRO   (Filtro)" };
    // Ten effects and the header. With the header at index 0, the list index of an effect equals
    // both its item id and its kind, which the loop relies on.
    ASSERT_EQ (list.size(), 11u);
    EXPECT_TRUE (list[0].header);
    EXPECT_EQ (list[0].text, "ELEGIR EFECTO");
    for (int k = 1; k <= 10; ++k)
    {
        EXPECT_EQ (list[(size_t) k].id, k);
        EXPECT_EQ (list[(size_t) k].text, utf8 (texts[k - 1]));
        EXPECT_TRUE (list[(size_t) k].enabled);
        EXPECT_FALSE (list[(size_t) k].ticked) << "an empty slot ticks nothing";
    }
    // The tick marks the kind the slot already holds: CHORUS is kind 4 and so sits at index 4.
    EXPECT_TRUE (items (content().buildEffectChooser (4))[4].ticked) << "slot 4 holds CHORUS";

    // A right press on the empty slot opens the chooser and keeps the selection.
    press (tileCentre (2), rightButton());
    release (tileCentre (2), rightButton());
    // dismissAllActiveMenus returns true only if a menu was open, so this line both proves that
    // the chooser appeared and removes it before the next step.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (content().fxSel, 1);

    // A left click selects it, keeps the selection in the view state and opens the chooser too.
    click (tileCentre (7));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (content().fxSel, 7);
    EXPECT_EQ ((int) processor->uiState.getProperty ("fxSel"), 7);

    // Choosing an effect fills slot 2 and also selects it, although slot 7 was selected until
    // then. The slot comes from the handler, not from the selection.
    content().onEffectChooserResult (2) (4);
    EXPECT_EQ (kindOf (2), 4);
    EXPECT_EQ (nameOf (2), "3 voces");
    EXPECT_EQ (content().fxSel, 2);
    // The result 0 means the chooser was dismissed, so slot 7 stays empty.
    content().onEffectChooserResult (7) (0);
    EXPECT_EQ (kindOf (7), 0);
}

TEST_F (FxPage, RightPressOnASlotWithAnEffectSelectsItAndOpensItsMenu)
{
    press (tileCentre (4), rightButton());
    release (tileCentre (4), rightButton());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (content().fxSel, 4);
    // The second argument is the value returned when the property was never written, so the check
    // passes both for an absent property and for one that still holds 1.
    EXPECT_EQ ((int) processor->uiState.getProperty ("fxSel", 1), 1) << "the right press does not persist the selection";
}

TEST_F (FxPage, PresetArrowsWrapAndStartFromAnEditedSlot)
{
    // Taken from the preset table instead of written as a number, since this is the index that
    // stepping back from the first preset must reach.
    const int last = (int) vx::getFxPresets (2).size() - 1;   // ESPACIO in slot 1, the selected one
    processor->applyFxPreset (1, 2, 0);
    click ({ 730, 336 });   // "‹"
    EXPECT_EQ (processor->fxSlotPresets[1], last);
    EXPECT_EQ (nameOf (1), "Oscura y larga");
    click ({ 985, 336 });   // "›" wraps
    EXPECT_EQ (processor->fxSlotPresets[1], 0);

    // An edited slot has index -1 and steps as if it stood on preset 0: forward leads to 1, not 0,
    // and backward wraps to the last one.
    struct Case { juce::Point<float> at; int expected; };
    for (const auto& c : { Case { { 985, 336 }, 1 }, Case { { 730, 336 }, last } })
    {
        processor->fxSlotPresets[1] = -1;
        click (c.at);
        EXPECT_EQ (processor->fxSlotPresets[1], c.expected);
    }

    // The preset menu: the kind's presets, the current one ticked, the result applied to the captured slot.
    processor->applyFxPreset (1, 2, 3);
    // The tick follows the stored index, here 3. Once the index is -1, no entry may be ticked,
    // because the slot no longer matches any preset.
    const auto list = items (content().buildFxPresetMenu());
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[2].text, "Catedral");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (list[(size_t) i].ticked, i == 3);
    processor->fxSlotPresets[1] = -1;
    for (const auto& item : items (content().buildFxPresetMenu()))
        EXPECT_FALSE (item.ticked);

    // The handler is bound to slot 1 and kind 2, and the selection moves to slot 4 before the
    // result arrives. Item ids start at 1, so result 3 applies preset index 2, "Catedral", to slot
    // 1, and slot 4 keeps its CHORUS.
    const auto result = content().onFxPresetMenuResult (1, 2);
    content().setFxSel (4);
    result (3);
    EXPECT_EQ (nameOf (1), "Catedral");
    EXPECT_EQ (processor->fxSlotPresets[1], 2);
    EXPECT_EQ (kindOf (4), 4);
}

//======================================================================================================================
// Slot knobs.

TEST_F (FxPage, HandEditsMarkTheSlotCustomButNotTheExemptKnobs)
{
    processor->applyFxPreset (1, 2, 0);
    // Two edits that must leave the preset name alone: a drag on the mix knob, and a turn of the
    // wheel on an ordinary knob. The ordinary knob marks the slot when it is dragged, as the next
    // part shows.
    const auto mix = knobCentre (5);
    dragFromTo (mix, mix - juce::Point<float> (0, 40));
    wheel (knobCentre (1), 1.0f);
    EXPECT_EQ (nameOf (1), "Sala grande") << "the mix knob and the wheel never mark the slot";
    EXPECT_EQ (processor->fxSlotPresets[1], 0);

    host.clear();
    const auto first = knobCentre (0);
    const float before = slotParam (1, vx::fxFieldP0);
    // 25 units of travel give 0.1, so a slot knob covers its range in 250 units. The drag marks
    // the slot in both places, the name and the index -1, within one gesture.
    dragFromTo (first, first - juce::Point<float> (0, 25));
    EXPECT_EQ (nameOf (1), "Personalizado");
    EXPECT_EQ (processor->fxSlotPresets[1], -1);
    EXPECT_NEAR (slotParam (1, vx::fxFieldP0), before + 0.1f, 1e-4f);
    EXPECT_EQ (beginsOf ("fx1_p0"), 1);
    EXPECT_EQ (endsOf ("fx1_p0"), 1);

    // With a modulation source selected the drag would edit a route, but no slot parameter is a modulation
    // destination: it writes nothing and leaves the slot's preset and name.
    processor->applyFxPreset (1, 2, 0);
    const float p0 = slotParam (1, vx::fxFieldP0);
    content().selectedSource = 1;
    // Applying the preset changes parameters and fills the log, so it is emptied just before the
    // drag. The final check wants no change of any parameter at all, not merely none of this one.
    host.clear();
    dragFromTo (first, first - juce::Point<float> (0, 25));
    // Deselected before the checks, so the selected source does not stay in effect for what
    // follows.
    content().selectedSource = 0;
    EXPECT_EQ (nameOf (1), "Sala grande");
    EXPECT_EQ (processor->fxSlotPresets[1], 0);
    EXPECT_FLOAT_EQ (slotParam (1, vx::fxFieldP0), p0);
    EXPECT_TRUE (host.changes.empty());
}

TEST_F (FxPage, KnobDoubleClickRestoresThePresetValue)
{
    // The spec converts the plain preset values, 3.2 and 9.0, to the normalised scale on which the
    // parameter is read.
    const auto& control = vx::getFxKind (2).params[1];   // ESPACIO "DECAY"
    struct Case { int presetIndex; float expectedPlain; };
    // An edited slot (-1) and a plain index 0 both go back to preset 0; index 2 is "Catedral".
    for (const auto& c : { Case { -1, 3.2f }, Case { 2, 9.0f } })
    {
        // Each round loads preset 2 and moves the knob away before the index is overwritten. With
        // -1 the double click must then give 3.2 from preset 0, although 9.0 was loaded last,
        // which shows that the index decides and not the last preset applied.
        processor->applyFxPreset (1, 2, 2);
        processor->findParam ("fx1_p1")->setValueNotifyingHost (0.05f);
        processor->fxSlotPresets[1] = c.presetIndex;
        doubleClick (knobCentre (1));
        EXPECT_NEAR (normalised ("fx1_p1"), control.toNormalised (c.expectedPlain), 1e-5f) << c.presetIndex;
        EXPECT_EQ (processor->fxSlotPresets[1], c.presetIndex) << "the double click keeps the preset index";
    }
    // Compared over all rounds: every gesture a double click opens has to be closed again.
    EXPECT_EQ (host.gestureBegins.size(), host.gestureEnds.size());

    // The mix of a send-bus slot goes back to 1 whatever the preset's mix.
    content().setFxSel (6);
    // Slot 6 is on the send bus, where the mix belongs at 1. Starting from 0.3 makes the reset
    // visible.
    processor->setParamPlain ("fx6_mix", 0.3f);
    doubleClick (knobCentre (5));
    EXPECT_FLOAT_EQ (processor->getParamValue ("fx6_mix"), 1.0f);
    content().setFxSel (1);
    // The loop above left slot 1 with index 2, so on this bus the mix goes back to the value of
    // that preset.
    processor->setParamPlain ("fx1_mix", 0.9f);
    doubleClick (knobCentre (5));
    EXPECT_NEAR (processor->getParamValue ("fx1_mix"), 0.35f, 1e-5f);   // "Catedral"'s mix
}

TEST_F (FxPage, SlotKnobsFollowTheSelectedSlot)
{
    content().fxSlotKnobs();
    // The knobs at 0 and 3 are tied to p0 and p3 of the slot, and the mix comes last at index 5.
    // The ids are C strings, so they are compared by content and not by address.
    ASSERT_EQ (content().fxKnobs.size(), 6u);
    EXPECT_STREQ (content().fxKnobs[0].paramId, "fx1_p0");
    EXPECT_STREQ (content().fxKnobs[0].label, "TAMA\xc3\x91O");
    EXPECT_STREQ (content().fxKnobs[5].paramId, "fx1_mix");
    EXPECT_EQ (content().fxKnobs[0].size, 150.0f);

    processor->applyFxPreset (3, 3, 0);   // ECO "Ping-pong 1/8": its TONO is bipolar
    // fxKnobs keeps its earlier content until the layout runs again, so a change of selection is
    // followed by fxSlotKnobs() before the knobs are read.
    content().setFxSel (3);
    content().fxSlotKnobs();
    EXPECT_STREQ (content().fxKnobs[3].paramId, "fx3_p3");
    EXPECT_TRUE (content().fxKnobs[3].bipolar);
    EXPECT_FALSE (content().fxKnobs[2].bipolar);
    // The flag asks for the unit. A choice shows its label, and the mix reads "20 %" with the unit
    // and "20" without it.
    EXPECT_EQ (content().fxKnobValueText (content().fxKnobs[0], true), "1/8");
    EXPECT_EQ (content().fxKnobValueText (content().fxKnobs[5], true), "20 %");
    EXPECT_EQ (content().fxKnobValueText (content().fxKnobs[5], false), "20");

    // EQ "Plano": its 1000 Hz band comes back from the parameter as 999.99994, and reads in kHz all the same.
    processor->applyFxPreset (5, 7, 0);
    content().setFxSel (5);
    content().fxSlotKnobs();
    EXPECT_EQ (content().fxKnobValueText (content().fxKnobs[2], true), "1.0kHz");
}

// PHASER's picture names its swept centre with three significant digits, whatever the sweep's phase.
TEST_F (FxPage, PhaserCentreShowsThreeSignificantDigits)
{
    // The sweep runs from about 800 / 3.36 = 238 Hz to 800 * 3.36 = 2691 Hz, so the frames can
    // meet both the Hz and the kHz way of writing the number.
    processor->applyFxPreset (1, 6, 0);   // "Clásico": 800 Hz swept 1.75 octaves each way
    content().setFxSel (1);
    // Counts the labels met. Without it the test would also pass if the text were never drawn.
    int seen = 0;
    // The observer is called for texts while they are drawn. It captures the local counter by
    // reference, so it has to be removed before the test returns.
    vxui::drawnTextObserver = [&] (const juce::String& text, juce::Rectangle<float>, juce::Rectangle<float>, juce::Colour, bool)
    {
        if (! text.contains ("CENTRO"))
            return;
        ++seen;
        // Keeps what stands between "CENTRO " and "Hz" and drops the "k" and the point, so "1.25k"
        // leaves 125, three digits. Leading zeros are not significant and are trimmed before
        // counting.
        const auto number = text.fromLastOccurrenceOf ("CENTRO ", false, false).upToFirstOccurrenceOf ("Hz", false, false)
                                .trim().removeCharacters ("k.");
        EXPECT_LE (number.trimCharactersAtStart ("0").length(), 3) << text;
    };
    // Steps of 0.37 spread the twelve pictures over different phases of the sweep. Only the detail
    // well is rendered, as the text is drawn there.
    for (int frame = 0; frame < 12; ++frame)
    {
        tick (0.37);
        snapshot (vxui::fxgeo::kDetailWell.toNearestInt());
    }
    vxui::drawnTextObserver = nullptr;
    EXPECT_GE (seen, 12);
}

TEST (FxValueText, FormatCodes)
{
    // Builds a spec in which just the format code matters. Its range is 0 to 1, yet values such as
    // 24 or 999 are printed as they are, so the formatter does not clamp to the range.
    auto control = [] (int format) { vx::FxParamSpec s { "X", 0, 1, 0, 0, format, {} }; return s; };
    // The range goes to 8 but there are three labels, so an index outside the list has to be held
    // to its ends: 7 shows the last label and -1 the first.
    vx::FxParamSpec choice { "TIEMPO", 0, 8, 2, 0, vx::fxFormatChoice, { "1/16", "1/8T", "1/8" } };
    struct Case { vx::FxParamSpec control; float x; bool unit; const char* text; };
    // Rounding decides several cases. 999.99994 already reads as 1.0kHz while 999.4 stays in Hz,
    // and 9.96 ms becomes 10.0 with its decimal kept. Halves go to the even number: 7.5 bits gives
    // 8 and 6.5 gives 6. Format 3 keeps its "s" even without the unit. The literal for the
    // division sign is split because a 4 directly after the escape would be read as another hex
    // digit.
    const Case cases[] = {
        { control (1), 6.0f, true, "+6.0 dB" }, { control (1), 0.04f, true, "0.0 dB" }, { control (1), -0.04f, false, "0.0" },
        { control (3), -0.04f, true, "0.0s" }, { control (2), -0.04f, true, "0.0 ms" },
        { control (2), 24.0f, true, "24 ms" }, { control (2), 9.96f, true, "10.0 ms" }, { control (2), 12.5f, false, "12.5" },
        { control (3), 3.2f, true, "3.2s" }, { control (3), 3.2f, false, "3.2s" },
        { control (4), 0.6f, true, "0.60 Hz" }, { control (4), 9.5f, true, "9.50 Hz" }, { control (4), 999.0f, true, "999 Hz" },
        { control (4), 1000.0f, true, "1.0kHz" }, { control (4), 2000.0f, false, "2.0k" },
        { control (4), 999.99994f, true, "1.0kHz" }, { control (4), 999.4f, true, "999.4 Hz" },
        { control (5), 7.5f, true, "8 bits" }, { control (5), 6.5f, false, "6" },
        { choice, 2.0f, true, "1/8" }, { choice, -1.0f, true, "1/16" }, { choice, 7.0f, true, "1/8" },
        { control (7), 4.0f, true, "4.0:1" }, { control (7), 12.0f, true, "12:1" },
        { control (9), 4.0f, true, "\xc3\xb7" "4" },
        { control (0), 0.55f, true, "55 %" }, { control (8), -0.3f, false, "-30" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vxui::fxValueText (c.control, c.x, c.unit), utf8 (c.text)) << c.control.format << " " << c.x;
}

//======================================================================================================================
// The EQ picture against the EQ that runs.

TEST (FxEqPicture, BiquadMagnitudeMatchesTheRenderedEq)
{
    // GRAVES +6, MEDIOS -5 at 1500 Hz, AGUDOS +4, CORTE BAJOS 80 Hz.
    const vx::FxSlotValues values { 6.0f, -5.0f, 1500.0f, 4.0f, 80.0f };
    // Runs the real effect, kind 7, with these values. Settling first keeps the transition to the
    // new settings out of the measurement.
    fxtest::SlotRig rig;
    rig.set (7, values);
    rig.settle();

    // The same four sections as the picture uses. The fixed corners of 120 and 8000 Hz and the
    // widths 0.9 and 0.707 have to agree with the running EQ; a change on one side alone shows up
    // as a difference below.
    vx::Biquad low, mid, high, cut;
    vx::lowShelfCoeffs (low, fxtest::kRate, 120.0, values[0]);
    vx::peakCoeffs (mid, fxtest::kRate, values[2], 0.9, values[1]);
    vx::highShelfCoeffs (high, fxtest::kRate, 8000.0, values[3]);
    vx::highPassCoeffs (cut, fxtest::kRate, values[4], 0.707);
    // The sections run in series, so their magnitudes multiply, and the product is turned into dB
    // once at the end.
    auto pictured = [&] (double f)
    {
        double m = 1.0;
        for (const auto* b : { &low, &mid, &high, &cut })
            m *= vxui::biquadMagnitude (b->b0, b->b1, b->b2, b->a1, b->a2, f, fxtest::kRate);
        return 20.0 * std::log10 (m);
    };

    // Whole numbers of periods in one second, after half a second for the filters to settle. The float state of
    // the running sections leaves differences far below the 0.05 dB allowed.
    for (double f : { 40.0, 120.0, 500.0, 1500.0, 4000.0, 12000.0 })
    {
        const auto out = rig.run (fxtest::sine (72000, f, 0.25f));
        // Dividing by the input amplitude of 0.25 turns the measured level into a gain, which is
        // what pictured() returns.
        const double measured = fxtest::toDb (fxtest::amplitudeAt (fxtest::slice (out.left, 24000, 48000), f) / 0.25);
        EXPECT_NEAR (measured, pictured (f), 0.05) << f << " Hz";
    }

    // An infinite coefficient must come out as NaN, which a caller can test for, and not as a
    // plausible number. With b0 = 1 and the rest 0 the section passes its input unchanged, so the
    // gain is 1 at any frequency.
    EXPECT_TRUE (std::isnan (vxui::biquadMagnitude (std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 100, 48000)));
    EXPECT_NEAR (vxui::biquadMagnitude (1, 0, 0, 0, 0, 1234, 48000), 1.0, 1e-12);
}

//======================================================================================================================
// Meters, repaints and pictures.

TEST_F (FxPage, OutputMetersMoveWithSound)
{
    // The lower part of the SALIDA and bus A meter columns, below their fader caps at the default values.
    const juce::Rectangle<int> outMeter (1214 + 270 + 40, 480, 6, 198), busMeter (1214 + 40, 480, 6, 198);
    // Counts the bright pixels of one area. The snapshot holds just that area, so its coordinates
    // start at 0 and not at the area's position on the page.
    auto lit = [this] (juce::Rectangle<int> r)
    {
        const auto image = snapshot (r);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getPerceivedBrightness() > 0.35f ? 1 : 0;
        return n;
    };
    EXPECT_EQ (lit (outMeter), 0) << "silence draws no meter";

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The event goes into the first block only, because the buffer is emptied after each one.
    // Otherwise the note would start again with every block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    for (int i = 0; i < 20; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
    }
    // The strip has 6 * 198 = 1188 pixels, so more than 300 means that over a quarter of it is
    // lit.
    const int sounding = lit (outMeter);
    EXPECT_GT (sounding, 300) << "meter " << processor->fxRack.getMeter (vx::FxRack::kMeterOutput);
    EXPECT_GT (lit (busMeter), 300);

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // 200 blocks of 512 samples are 102400 samples, time for the release and the effect tails to
    // fade. The meter only has to be lower than before, not empty.
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
    }
    EXPECT_LT (lit (outMeter), sounding) << "the meter falls once the note is over";
}

TEST_F (FxPage, LimiterReadoutShowsOnlyWhileTheLimiterWorks)
{
    const juce::Rectangle<int> readout (1208, 806, 346, 16);
    const auto colour = content().themeColours().colour (7);
    // Without any sound the limiter has nothing to reduce, so its readout colour must not appear
    // in this strip.
    EXPECT_EQ (uitest::countNear (snapshot(), readout, colour, 40), 0);

    // A loud chord through +6 dB buses at full volume drives the output past the limiter's ceiling.
    for (const char* id : { "busA_lvl", "busB_lvl" })
        processor->setParamPlain (id, 6.0f);
    processor->setParamPlain ("vol", 1.0f);
    processor->setParamPlain ("fx_lim", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 64, 67, 72 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
    for (int i = 0; i < 20; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
    }
    // A precondition for the picture check: if the chord did not really push the limiter, a
    // missing readout would say nothing about the page.
    ASSERT_LT (processor->fxRack.getLimiterGain(), 0.98f);
    EXPECT_GT (uitest::countNear (snapshot(), readout, colour, 40), 10);

    // No block is processed after the switch, so the page cannot wait for the gain to recover. It
    // has to look at the parameter itself.
    processor->setParamPlain ("fx_lim", 0.0f);
    EXPECT_EQ (uitest::countNear (snapshot(), readout, colour, 40), 0) << "never with the limiter off";
}

TEST_F (FxPage, HoverAndDragsRepaintWhatTheyChange)
{
    // Each move starts from the hover the previous one left, so the control being left has to be
    // repainted as well as the one being entered.
    expectChangesInsideRepaints ([&] { move (tileCentre (3)); }, "slot hover");
    expectChangesInsideRepaints ([&] { move (tileCentre (2)); }, "empty slot hover");
    expectChangesInsideRepaints ([&] { move (vxui::fxgeo::slotPowerDot (0).getCentre()); }, "power dot hover");
    expectChangesInsideRepaints ([&] { move ({ 36 + 150, 255 }); }, "level bar hover");
    // Moves the mouse off the controls, so that no leftover hover highlight mixes with the changes
    // of the drags below.
    move ({ 10, 500 });

    // The press stays outside the checked step, so the check covers what the drag changes and not
    // what the press does.
    press ({ 36 + 100, 255 });
    expectChangesInsideRepaints ([&] { drag ({ 36 + 220, 250 }); }, "bus row drag");
    release ({ 36 + 220, 250 });

    // The bar drag above left bus A at (220 - 64) / 200 = 0.78, so the position of the cap is
    // computed from the present value. The 13 units reach from its top edge into the cap.
    const auto cap = juce::Point<float> (1214 + 30, vxui::fxgeo::faderCapTop (normalised ("busA_lvl")) + 13);
    press (cap);
    expectChangesInsideRepaints ([&] { drag (cap - juce::Point<float> (0, 60)); }, "fader drag");
    release (cap - juce::Point<float> (0, 60));
}

TEST_F (FxPage, SelectedSlotsDrawTheirPanels)
{
    // The ten rows cover each kind once. There are fewer slots than kinds, so some slots occur
    // twice and are simply given another effect.
    struct Case { int slot; int kind; int preset; const char* name; };
    const Case cases[] = {
        { 0, 1, 0, "satura" }, { 1, 2, 0, "espacio" }, { 3, 3, 0, "eco" }, { 4, 4, 0, "chorus" }, { 5, 7, 3, "eq" },
        { 7, 5, 0, "flanger" }, { 8, 6, 1, "phaser" }, { 3, 8, 1, "compresor" }, { 4, 9, 2, "lofi" }, { 0, 10, 3, "filtro" },
    };
    // Every picture in one sheet, to look at side by side.
    juce::Image sheet (juce::Image::ARGB, 1090, 200 * 10, true);
    int row = 0;
    for (const auto& c : cases)
    {
        processor->applyFxPreset (c.slot, c.kind, c.preset);
        content().setFxSel (c.slot);
        const auto image = snapshot();
        savePng (image, c.name);
        {
            // The Graphics object lives in its own block, so it is finished with the sheet before
            // the sheet is used again.
            juce::Graphics g (sheet);
            // Each picture is 190 high in a row of 200, which leaves a gap of 10 between
            // neighbours.
            g.drawImageAt (image.getClippedImage ({ 46, 368, 1090, 190 }), 0, 200 * row++);
        }
        // The selected tile's glow above it (accent at 0.35 over the well); the detail well holds a picture, not only
        // the grid.
        const float x = vxui::fxgeo::slotX (c.slot);
        // The colour expected where the accent is laid over the well at 0.35. It is computed from
        // the theme's accent, with a tolerance of 6 for rounding.
        const auto glow = juce::Colour (0xff0b0a0f).interpolatedWith (accent(), 0.35f);
        EXPECT_TRUE (uitest::near (image.getPixelAt ((int) x + 75, 155), glow, 6)) << c.name;
        // The next slot must not glow. The modulo takes slot 8 on to slot 0, since there are nine.
        EXPECT_FALSE (uitest::near (image.getPixelAt ((int) vxui::fxgeo::slotX ((c.slot + 1) % 9) + 75, 155), glow, 6)) << c.name;
        EXPECT_GT (uitest::countNear (image, { 66, 380, 1050, 170 }, content().themeColours().colour (5), 60), 40) << c.name;
    }

    savePng (sheet, "details");

    // An empty selected slot: dashed accent outline, the add button and no knobs.
    content().setFxSel (2);
    const auto image = snapshot();
    savePng (image, "empty");
    const float x = vxui::fxgeo::slotX (2);
    // The strip covers the top edge of the tile, 150 pixels wide. A solid line would fill about
    // 150 pixels or more, so a count between 40 and 140 means an outline with gaps.
    EXPECT_GT (uitest::countNear (image, { (int) x, 157, 150, 3 }, accent(), 40), 40);
    EXPECT_LT (uitest::countNear (image, { (int) x, 157, 150, 3 }, accent(), 40), 140) << "dashed, not solid";
    EXPECT_TRUE (content().fxKnobs.empty());
}

// An empty selected slot has no picture, so no picture well either: where the well lies the panel shows through
// (its gradient is vertical, so a pixel of the well's area matches the panel's pixel beside the well), from
// "Quitar efecto" as from a selection, and the removal repaints all it changes.
TEST_F (FxPage, EmptySelectedSlotShowsNoPictureWell)
{
    processor->applyFxPreset (4, 4, 0);
    content().setFxSel (4);
    // Lets the repaints of the preset and the selection finish first, so that they cannot cover
    // for a region the removal forgets.
    settle();
    const auto well = vxui::fxgeo::kDetailWell.toNearestInt();
    // The first 4 is the slot, the second the id of the removal entry.
    expectChangesInsideRepaints ([&] { content().onFxSlotMenuResult (4) (4); }, "Quitar efecto");
    for (const auto& r : repaints)
        expectPartialPaintMatchesFull (r);
    // Four units beyond the well take in its border, where a leftover line would be easiest to
    // miss.
    expectPartialPaintMatchesFull (well.expanded (4));

    for (int theme : { 2, 0, 5 })
    {
        processor->theme = theme;
        const auto image = snapshot();
        // Column 26 lies left of the well and serves as the reference for each row. Because the
        // gradient is vertical, equal rows must have equal colours, and the rows near the top,
        // middle and bottom would reveal a well of any height.
        for (int y : { well.getY() + 2, well.getCentreY(), well.getBottom() - 2 })
            for (int x : { well.getX() + 2, 300, well.getRight() - 3 })   // beside the add button
                EXPECT_TRUE (uitest::near (image.getPixelAt (x, y), image.getPixelAt (26, y), 3))
                    << "theme " << theme << ": " << x << ", " << y << " shows " << image.getPixelAt (x, y).toDisplayString (false)
                    << ", the panel beside it " << image.getPixelAt (26, y).toDisplayString (false);
        // Looks just below the well for the dark shade of its lower edge, which the sampled points
        // inside would not catch.
        EXPECT_EQ (uitest::countNear (image, { well.getX(), well.getBottom(), well.getWidth(), 2 }, juce::Colour (0xff07060a), 4), 0);
    }
}

} // namespace
