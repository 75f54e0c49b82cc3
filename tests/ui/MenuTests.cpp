// Pop-up menus and dialogs: each menu's items, ticks and enabled states, each result's effect, the rename dialog
// driven through its text field and buttons, and results that arrive after the editor has closed.
#include "UiTestKit.h"
#include "support/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <clocale>

#include "processor/ChoiceLists.h"
#include "ui/DrawingKit.h"
#include "ui/Menus.h"

namespace
{
using uitest::EditorFixture;

// The expected texts carry accents as UTF-8 bytes. The plain juce::String constructor takes char
// data as ASCII, so such literals have to pass through fromUTF8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// One item as seen through MenuItemIterator; subMenu points into the menu it came from.
struct Item
{
    int id;
    juce::String text;
    bool ticked, enabled, separator, header;
    // Null for an item without a sub-menu. The pointer is not owned: tests that follow it keep the
    // built menu in a local variable, while those that read only ids and texts may pass a
    // temporary, since those fields are copies.
    const juce::PopupMenu* subMenu;
};

// The top-level items of a menu, in order.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The iterator does not enter sub-menus unless asked to. Separators and section headers count
    // as items, so they take up places in the indices used by the tests.
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        const auto& i = it.getItem();
        items.push_back ({ i.itemID, i.text, i.isTicked, i.isEnabled, i.isSeparator, i.isSectionHeader, i.subMenu.get() });
    }
    return items;
}

// Expects plain enabled items with these ids and texts, ticked only where `ticked` says.
void expectItems (const std::vector<Item>& items, const std::vector<std::pair<int, juce::String>>& expected, int tickedId,
                  const juce::String& what)
{
    // The loop indexes both lists, so different sizes must stop here. In a helper, ASSERT returns
    // from the helper only; the calling test goes on.
    ASSERT_EQ (items.size(), expected.size()) << what;
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].first) << what << " item " << i;
        EXPECT_EQ (items[i].text, expected[i].second) << what << " item " << i;
        EXPECT_TRUE (items[i].enabled) << what << " item " << i;
        // A tickedId that matches no item, such as -1, means that nothing may be ticked.
        EXPECT_EQ (items[i].ticked, items[i].id == tickedId) << what << " item " << i;
    }
}

// Fixture that replaces the opening of menus by recording. A test shows a menu, looks at its items
// and then calls the stored result function with an item id, as if the user had chosen it; 0
// stands for a dismissed menu. No pop-up window or mouse is needed.
struct MenuTest : public EditorFixture
{
    std::vector<juce::PopupMenu> shownMenus;
    // Filled together with shownMenus, but several tests clear only the menus, so the two lists
    // need not keep matching indices. The tests take the latest function with back().
    std::vector<std::function<void (int)>> menuResults;

    void SetUp() override
    {
        EditorFixture::SetUp();
        captureMenus();
    }

    // Menus the canvas shows are captured with their guarded result functions instead of being opened.
    void captureMenus()
    {
        // The presenter belongs to the content, which goes when the editor closes. An editor
        // opened again within a test would need captureMenus once more.
        content().menuPresenter = [this] (const juce::PopupMenu& m, std::function<void (int)> result)
        {
            shownMenus.push_back (m);
            menuResults.push_back (std::move (result));
        };
    }

    // The value in the parameter's own units, such as 7 for seven steps or 2 for the third choice,
    // and not the normalised 0 to 1.
    float plain (const juce::String& id) { return processor->getParamValue (id); }
    // Looks for one recorded repaint of exactly the whole 1600 by 1000 canvas. Smaller repaints do
    // not count, even if together they cover it.
    bool repaintedAll() const
    {
        return std::find (repaints.begin(), repaints.end(), juce::Rectangle<int> (0, 0, 1600, 1000)) != repaints.end();
    }
};

//======================================================================================================================
TEST_F (MenuTest, MenuLookSetsTheFiveMenuColours)
{
    struct ColourCase { int id; juce::uint32 argb; };
    // Colours are written as ARGB, so the leading ff makes each of them opaque.
    const ColourCase cases[] = {
        { juce::PopupMenu::backgroundColourId, 0xff141319 },
        { juce::PopupMenu::textColourId, 0xffe8e6f0 },
        { juce::PopupMenu::headerTextColourId, 0xffc870f8 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffa028f8 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
    };
    for (const auto& c : cases)
        EXPECT_EQ (content().menuLookAndFeel.findColour (c.id).getARGB(), c.argb) << c.id;
}

TEST_F (MenuTest, MenusOpenAtTheMouseAtLeast160Wide)
{
    const auto options = vxui::menuOptionsAtMouse();
    // Read right after the options were built; both readings must find the pointer at the same
    // place for the next comparison to hold.
    const auto mouse = juce::Desktop::getMousePosition();
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (mouse.x, mouse.y, 1, 1));
    EXPECT_EQ (options.getMinimumWidth(), 160);
}

//======================================================================================================================
TEST_F (MenuTest, ChoiceMenuListsTheChoicesAndTicksTheCurrentOne)
{
    for (const char* id : { "seq_rate", "w_tab", "l1_shape", "f1_type" })
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->findParam (id));
        ASSERT_NE (choice, nullptr) << id;
        // Index 2, the third choice. Item ids are index + 1, because 0 is what a dismissed menu
        // returns, so the tick is expected on id 3.
        processor->setParamPlain (id, 2.0f);

        std::vector<std::pair<int, juce::String>> expected;
        for (int i = 0; i < choice->choices.size(); ++i)
            expected.push_back ({ i + 1, choice->choices[i] });
        // The expected texts come from the parameter's own choice list, so the menu must follow
        // that list in content and order.
        expectItems (itemsOf (content().buildChoiceMenu (id)), expected, 3, id);

        content().showChoiceMenu (id);
        ASSERT_FALSE (menuResults.empty());
        repaints.clear();
        // Id 2 selects index 1. The repaints were cleared after showing the menu, so the one found
        // below comes from the result.
        menuResults.back() (2);
        EXPECT_EQ (choice->getIndex(), 1) << id;
        EXPECT_TRUE (repaintedAll());

        repaints.clear();
        // A dismissed menu must keep index 1 and repaint nothing. Without special care 0 would
        // turn into index -1.
        menuResults.back() (0);
        EXPECT_EQ (choice->getIndex(), 1) << id << ": dismissed";
        EXPECT_TRUE (repaints.empty());
    }

    // No menu for a parameter that is no choice, nor for an unknown id.
    shownMenus.clear();
    for (const char* id : { "glide", "seq_steps", "no_such_param" })
    {
        // The builder returns an empty menu for these, and showing one must not reach the
        // presenter, as the check after the loop confirms.
        EXPECT_TRUE (itemsOf (content().buildChoiceMenu (id)).empty()) << id;
        content().showChoiceMenu (id);
    }
    EXPECT_TRUE (shownMenus.empty());
}

TEST_F (MenuTest, ParamMenuListsChoicesOrTheIntegerRange)
{
    // Integer parameters use 1000 + value as the item id: 7 steps are ticked as 1007, and the
    // range 1 to 16 gives 1001 to 1016. Choice parameters keep index + 1, so the result function
    // can tell the two kinds apart.
    processor->setParamPlain ("seq_steps", 7.0f);
    std::vector<std::pair<int, juce::String>> steps;
    for (int i = 1; i <= 16; ++i)
        steps.push_back ({ 1000 + i, juce::String (i) });
    expectItems (itemsOf (content().buildParamMenu ("seq_steps")), steps, 1007, "seq_steps");

    processor->setParamPlain ("arp_oct", 3.0f);
    expectItems (itemsOf (content().buildParamMenu ("arp_oct")), { { 1001, "1" }, { 1002, "2" }, { 1003, "3" }, { 1004, "4" } },
                 1003, "arp_oct");

    auto* arpMode = dynamic_cast<juce::AudioParameterChoice*> (processor->findParam ("arp_mode"));
    ASSERT_NE (arpMode, nullptr);
    std::vector<std::pair<int, juce::String>> modes;
    for (int i = 0; i < arpMode->choices.size(); ++i)
        modes.push_back ({ i + 1, arpMode->choices[i] });
    // The mode is not set here, so the tick is expected wherever the parameter stands at the
    // moment.
    expectItems (itemsOf (content().buildParamMenu ("arp_mode")), modes, arpMode->getIndex() + 1, "arp_mode");

    // glide has neither choices nor an integer range, so it gets no items, just like an id that
    // does not exist.
    EXPECT_TRUE (itemsOf (content().buildParamMenu ("glide")).empty());
    EXPECT_TRUE (itemsOf (content().buildParamMenu ("no_such_param")).empty());

    struct ResultCase { const char* id; int result; float expected; bool repaints; };
    // 1004 sets the value 4, while 2 on a choice sets index 1. The order matters: the last row
    // dismisses the menu and expects the 16 that the second row stored.
    const ResultCase cases[] = {
        { "seq_steps", 1004, 4.0f, true },
        { "seq_steps", 1016, 16.0f, true },
        { "arp_oct", 1001, 1.0f, true },
        { "arp_mode", 2, 1.0f, true },
        { "seq_rate", 1, 0.0f, true },
        { "seq_steps", 0, 16.0f, false },
    };
    for (const auto& c : cases)
    {
        content().showParamMenu (c.id);
        // Cleared between showing and choosing, so that the repaint judged below belongs to the
        // result.
        repaints.clear();
        menuResults.back() (c.result);
        EXPECT_EQ (plain (c.id), c.expected) << c.id << " <- " << c.result;
        EXPECT_EQ (repaintedAll(), c.repaints) << c.id << " <- " << c.result;
    }
}

//======================================================================================================================
struct SourceMenuCase
{
    const char* param;
    // Pointers to member functions let one loop build and show three different menus. They are
    // called on the current content, as in (content().*c.build)().
    juce::PopupMenu (vxui::Content::*build)();
    void (vxui::Content::*show)();
    // In the order of the parameter's values: the name at position 0 belongs to value 0 and item
    // id 1.
    std::vector<const char*> names;
};

TEST_F (MenuTest, WavetableFilterAndGrainMenusNameTheSources)
{
    const SourceMenuCase cases[] = {
        { "w_tab", &vxui::Content::buildWavetableMenu, &vxui::Content::showWavetableMenu,
          { "CRISTAL", "ANALÓGICA", "VOCAL", "METAL", "PULSO", "DIGITAL", "SUAVE", "ÓRGANO" } },
        { "f1_type", &vxui::Content::buildFilterTypeMenu, &vxui::Content::showFilterTypeMenu,
          { "PASA BAJOS 24", "PASA BAJOS 12", "PASA ALTOS", "PASA BANDA", "MUESCA", "PEINE", "FORMANTE" } },
        { "g_src", &vxui::Content::buildGrainSourceMenu, &vxui::Content::showGrainSourceMenu,
          { "VOZ ETEREA", "CAMPANAS", "CUERDA", "AIRE", "CORO DIGITAL" } },
    };
    for (const auto& c : cases)
    {
        const bool grain = juce::String (c.param) == "g_src";
        // Two positions for the tick, the first item and a later one; 3 is a valid index in all
        // three lists.
        for (int current : { 0, 3 })
        {
            processor->setParamPlain (c.param, (float) current);
            auto items = itemsOf ((content().*c.build)());
            std::vector<std::pair<int, juce::String>> expected;
            for (size_t i = 0; i < c.names.size(); ++i)
                expected.push_back ({ (int) i + 1, utf8 (c.names[i]) });
            if (grain)
            {
                // The grain menu holds five sources, a separator and the load item. The size is
                // asserted before items 5 and 6 are read.
                ASSERT_EQ (items.size(), 7u);
                EXPECT_TRUE (items[5].separator);
                EXPECT_EQ (items[6].id, 50);
                EXPECT_EQ (items[6].text, "Cargar tu audio (WAV / MP3 / AIFF)...");
                EXPECT_FALSE (items[6].ticked);
                // Drops the separator and the load item, so that the five sources can go through
                // the same comparison as the other menus.
                items.resize (5);
            }
            expectItems (items, expected, current + 1, c.param);
        }

        (content().*c.show)();
        // Cleared once, before both results: neither the choice nor the dismissal may ask for a
        // repaint.
        repaints.clear();
        menuResults.back() (3);
        EXPECT_EQ ((int) plain (c.param), 2) << c.param;
        menuResults.back() (0);
        EXPECT_EQ ((int) plain (c.param), 2) << c.param << ": dismissed";
        EXPECT_TRUE (repaints.empty()) << c.param << ": these menus leave the repaint to the frame tick";
    }

    // While the user's audio plays no source is ticked.
    processor->setParamPlain ("g_src", 5.0f);
    // The sources have the values 0 to 4; 5 stands for the user's own audio and has no item, so no
    // tick may remain.
    for (const auto& item : itemsOf (content().buildGrainSourceMenu()))
        EXPECT_FALSE (item.ticked) << item.text;
}

TEST_F (MenuTest, GrainMenuOpensAFileChooserAndLoadsTheChosenFile)
{
    content().onGrainSourceMenuResult (50);
    ASSERT_NE (content().grainFileChooser, nullptr);
    // Kept for its address only. The object is gone after the second call, so the pointer is
    // compared and must not be followed.
    const auto* first = content().grainFileChooser.get();
    content().onGrainSourceMenuResult (50);
    EXPECT_NE (content().grainFileChooser.get(), first) << "a new chooser replaces the old one";
    content().grainFileChooser.reset();
    // Lets messages left over from the closed choosers run before the next part begins.
    pumpMessages (50);

    // A short sine as the user's audio, in the sandbox HOME.
    const auto folder = juce::File (juce::String (home->path)).getChildFile ("audio");
    ASSERT_TRUE (folder.createDirectory());
    // The space and the accented letter check that such a path comes through unchanged as the
    // stored userGrain.
    const auto wav = folder.getChildFile (utf8 ("voz ñ.wav"));
    {
        juce::AudioBuffer<float> sine (1, 24000);
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        std::unique_ptr<juce::OutputStream> out (wav.createOutputStream().release());
        ASSERT_NE (out, nullptr);
        juce::WavAudioFormat format;
        // The writer lives only until the end of this block. Its destructor completes the WAV
        // header and closes the file, which must happen before the file is loaded below.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer now owns the stream. Without this release both pointers would delete it.
        out.release();
        // 24000 samples at 48000 Hz, half a second of sound.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()));
    }

    // Nothing chosen, a missing file and a folder are ignored.
    for (const auto& file : { juce::File(), folder.getChildFile ("missing.wav"), folder })
    {
        repaints.clear();
        // An empty juce::File is what a cancelled chooser yields. None of the three may set the
        // path or cause a repaint.
        content().onGrainFileChosen (file);
        EXPECT_TRUE (processor->userGrain.isEmpty()) << file.getFullPathName();
        EXPECT_TRUE (repaints.empty());
    }

    repaints.clear();
    content().onGrainFileChosen (wav);
    EXPECT_EQ (processor->userGrain, wav.getFullPathName());
    // Loading also moves the source parameter to 5, the value for the user's audio.
    EXPECT_EQ ((int) plain ("g_src"), 5);
    EXPECT_TRUE (repaintedAll());
}

//======================================================================================================================
TEST_F (MenuTest, LfoMenuOffersRateModeAndShapeOfItsLfo)
{
    // Ids are 10 + the sync value, with 10 for the free rate. The shapes below use 30 + the shape
    // value, so one result function can serve both sub-menus.
    const std::vector<std::pair<int, juce::String>> rates {
        { 10, "LIBRE (Hz)" }, { 11, "1/1" }, { 12, "1/2" }, { 13, "1/4" }, { 14, "1/8" }, { 15, "1/16" },
        { 16, "1/4T" }, { 17, "1/8T" },
    };
    const std::vector<std::pair<int, juce::String>> shapes {
        { 30, "Seno" }, { 31, utf8 ("Triángulo") }, { 32, "Sierra" }, { 33, "Cuadrada" }, { 34, "Azar" },
        { 35, "Azar suave" },
    };

    // Sources 9, 10 and 11 are the three LFOs; source - 8 gives the number in the parameter ids,
    // so 9 edits l1_sync and l1_shape.
    for (int source : { 9, 10, 11 })
    {
        const juce::String prefix = "l" + juce::String (source - 8) + "_";
        // Value 4 must tick id 14, "1/8"; shape 1 must tick id 31.
        processor->setParamPlain (prefix + "sync", 4.0f);
        processor->setParamPlain (prefix + "shape", 1.0f);

        const auto menu = content().buildLfoMenu (source);   // owns the sub-menus the items point to
        const auto items = itemsOf (menu);
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0].text, "Al tempo");
        EXPECT_EQ (items[1].text, "Forma");
        ASSERT_NE (items[0].subMenu, nullptr);
        ASSERT_NE (items[1].subMenu, nullptr);
        expectItems (itemsOf (*items[0].subMenu), rates, 14, prefix + "sync");
        expectItems (itemsOf (*items[1].subMenu), shapes, 31, prefix + "shape");

        content().showLfoMenu (source);
        // A copy, so the same menu can be answered several times.
        const auto result = menuResults.back();
        // 16 - 10 = 6 goes to the sync parameter. The next result, 35 - 30 = 5, goes to the shape
        // and must leave the sync at 6.
        result (16);
        EXPECT_EQ ((int) plain (prefix + "sync"), 6);
        result (35);
        EXPECT_EQ ((int) plain (prefix + "shape"), 5);
        EXPECT_EQ ((int) plain (prefix + "sync"), 6);
        repaints.clear();
        result (0);
        EXPECT_TRUE (repaintedAll()) << "a dismissed LFO menu repaints too";
    }

    // ENV VOL, FUNC 1, AZAR 1, FUERZA and no source open nothing.
    shownMenus.clear();
    for (int source : { 0, 1, 6, 8, 12, 15, 24 })
    {
        // As with the choice menus, the builder gives an empty menu and the presenter is never
        // called.
        EXPECT_TRUE (itemsOf (content().buildLfoMenu (source)).empty()) << source;
        content().showLfoMenu (source);
    }
    EXPECT_TRUE (shownMenus.empty());
}

//======================================================================================================================
TEST_F (MenuTest, KnobMenuListsTheRoutesOfItsParameter)
{
    const vxui::ControlId knob = 100;   // "w_pos" on TOCAR
    const auto paramId = content().knobSpec (knob).paramId;
    const int dest = vxui::destinationIndex (paramId);
    // The routes below need a real destination; 0 would mean none.
    ASSERT_GT (dest, 0);

    // Empties the 16 slots, so routes that came with the preset cannot appear in the menu.
    for (int n = 0; n < 16; ++n)
        for (const char* field : { "_src", "_dst", "_amt" })
            processor->setParamPlain ("mod" + juce::String (n) + field, 0.0f);

    auto items = itemsOf (content().buildKnobMenu (knob));
    ASSERT_EQ (items.size(), 1u) << "no routes: only the default";
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Valor por defecto");

    processor->setModRoute (1, dest, 0.5f);       // FUERZA
    processor->setModRoute (10, dest, -0.125f);   // LFO 2, -12.5 % rounds to the even -12
    processor->setModRoute (3, dest + 1, 0.7f);   // another destination
    // A route too small to count, written straight into a slot.
    processor->setParamPlain ("mod9_src", 15.0f);
    processor->setParamPlain ("mod9_dst", (float) dest);
    processor->setParamPlain ("mod9_amt", 0.00005f);

    const auto menu = content().buildKnobMenu (knob);   // owns the sub-menu the items point to
    items = itemsOf (menu);
    // The default, a separator, the header and the sub-menu with the routes.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_TRUE (items[1].separator);
    EXPECT_TRUE (items[2].header);
    EXPECT_EQ (items[2].text, "MODULACIONES");
    EXPECT_EQ (items[3].text, "Quitar...");
    ASSERT_NE (items[3].subMenu, nullptr);
    // A route's id is 100 + its source: 101 for source 1 and 110 for source 10. Neither the route
    // to the next destination nor the tiny one in slot 9 may be listed. Nothing is ticked, hence
    // the -1.
    expectItems (itemsOf (*items[3].subMenu), { { 101, "Quitar FUERZA  (50 %)" }, { 110, "Quitar LFO 2  (-12 %)" } }, -1,
                 "routes");

    // Right button on the knob opens this menu and starts no drag.
    shownMenus.clear();
    host.clear();
    const auto& k = content().knobSpec (knob);
    // The knob's x and y are its centre, so the press is sure to hit it.
    press ({ k.x, k.y }, rightButton());
    release ({ k.x, k.y }, rightButton());
    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_EQ (itemsOf (shownMenus[0]).size(), 4u);
    EXPECT_TRUE (host.gestureBegins.empty());
    EXPECT_EQ (content().draggedKnob, -1);

    // "Quitar" removes that route and leaves the parameter; the default leaves the routes.
    processor->setParamPlain (paramId, 0.9f);
    // The function captured by the right press just made, not one from a menu shown by the test
    // itself.
    const auto result = menuResults.back();
    // 110 - 100 = 10 names the source to remove. The route from source 1 and the parameter's own
    // value have to stay.
    result (110);
    EXPECT_EQ (processor->getModAmount (10, dest), 0.0f);
    EXPECT_NEAR (processor->getModAmount (1, dest), 0.5f, 1.0e-6f);
    EXPECT_NEAR (plain (paramId), 0.9f, 1.0e-6f);

    // Now the other way round: the parameter returns to its default and the routes stay.
    result (1);
    auto* prm = processor->findParam (paramId);
    EXPECT_EQ (prm->getValue(), prm->getDefaultValue());
    EXPECT_NEAR (processor->getModAmount (1, dest), 0.5f, 1.0e-6f);
    EXPECT_NEAR (processor->getModAmount (3, dest + 1), 0.7f, 1.0e-6f);
    // Covers the right press and both results, since the record was cleared before them: the menu
    // changes the parameter without a host gesture.
    EXPECT_TRUE (host.gestureBegins.empty());

    repaints.clear();
    result (0);
    EXPECT_TRUE (repaintedAll()) << "a dismissed knob menu repaints too";
}

//======================================================================================================================
TEST_F (MenuTest, SettingsMenuListsThemesSizesGpuAndVersion)
{
    // The theme is stored from 0 while its ids start at 1, so theme 4 must tick id 5.
    processor->theme = 4;
    VelqoraEditor::writeGpuFlag (true);

    const auto menu = content().buildSettingsMenu();   // owns the sub-menus the items point to
    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].text, "Tema de color");
    EXPECT_EQ (items[1].text, utf8 ("Tamaño de la ventana"));
    ASSERT_NE (items[0].subMenu, nullptr);
    ASSERT_NE (items[1].subMenu, nullptr);
    expectItems (itemsOf (*items[0].subMenu),
                 { { 1, "HIELO" }, { 2, "ATARDECER" }, { 3, "ORO NEGRO  (por defecto)" }, { 4, "AURORA" },
                   { 5, utf8 ("RUBÍ") }, { 6, "TITANIO" } },
                 5, "themes");
    // Ids are 100 + the percentage, which keeps them clear of the theme ids 1 to 6 and of 20 and
    // 22.
    const std::vector<std::pair<int, juce::String>> sizes { { 160, "60 %" }, { 175, "75 %" }, { 190, "90 %" },
                                                            { 200, "100 %" }, { 225, "125 %" } };
    expectItems (itemsOf (*items[1].subMenu), sizes, 175, "sizes at the first opening's 0.75");
    EXPECT_EQ (items[2].id, 20);
    EXPECT_EQ (items[2].text, utf8 ("Aceleración gráfica (GPU)"));
    EXPECT_TRUE (items[2].ticked);
    EXPECT_TRUE (items[3].separator);
    EXPECT_EQ (items[4].id, 22);
    EXPECT_EQ (items[4].text, utf8 ("VELQORA 1.0.0 · Quazel"));
    // The version line is information only and cannot be chosen.
    EXPECT_FALSE (items[4].enabled);

    VelqoraEditor::writeGpuFlag (false);
    // The menu is built again after the flag was written: it reads the stored flag each time, so
    // the tick follows the file.
    EXPECT_FALSE (itemsOf (content().buildSettingsMenu())[2].ticked);

    // The tick follows the window: a size chosen from the menu, or none for a window dragged to another size.
    struct SizeCase { std::function<void()> resize; int ticked; const char* what; };
    // Scales are relative to a canvas 1600 wide: 1000 / 1600 = 0.625 matches no item, and neither
    // does 1441 / 1600 = 0.900625, though it is close to 90 %. Only 1440 / 1600 = 0.9 ticks id
    // 190.
    const SizeCase cases[] = {
        { [&] { velqoraEditor().applyScale (1.25f); }, 225, "1.25" },
        { [&] { velqoraEditor().setSize (1000, 625); }, -1, "dragged to 0.625" },
        { [&] { velqoraEditor().setSize (1441, 901); }, -1, "dragged one pixel past 0.9" },
        { [&] { velqoraEditor().setSize (1440, 900); }, 190, "dragged to 0.9 exactly" },
        { [&] { velqoraEditor().applyScale (0.6f); }, 160, "0.6" },
    };
    for (const auto& c : cases)
    {
        c.resize();
        // Kept in a local variable because the sub-menu read next belongs to it.
        const auto settings = content().buildSettingsMenu();
        expectItems (itemsOf (*itemsOf (settings)[1].subMenu), sizes, c.ticked, c.what);
    }
}

TEST_F (MenuTest, SettingsResultsSetThemeSizeAndGpu)
{
    content().showSettingsMenu();
    const auto result = menuResults.back();

    repaints.clear();
    result (5);
    // Id 5 gives theme 4, and the file holds the same number counted from 0.
    EXPECT_EQ (processor->theme, 4);
    juce::String text;
    ASSERT_TRUE (vx::readTextFile (home->userFile ("tema.txt"), text));
    EXPECT_EQ (text, "4");
    EXPECT_TRUE (repaintedAll());

    // Sizes go through the scale callback: first a recorder, then the editor's own.
    const auto editorScale = content().scaleCallback;
    std::vector<float> scales;
    // The recorder holds a reference to a local list, so the editor's own callback has to be put
    // back before this test ends.
    content().scaleCallback = [&] (float s) { scales.push_back (s); };
    // Each id becomes (id - 100) / 100: 160 gives 0.6 and 225 gives 1.25.
    for (int r : { 160, 175, 190, 200, 225 })
        result (r);
    const std::vector<float> expected { 0.6f, 0.75f, 0.9f, 1.0f, 1.25f };
    ASSERT_EQ (scales.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (scales[i], expected[i]);
    content().scaleCallback = editorScale;
    result (175);
    // 1600 * 0.75 = 1200: with the editor's callback back in place the window really changes size.
    EXPECT_EQ (velqoraEditor().getWidth(), 1200);
    EXPECT_FLOAT_EQ (velqoraEditor().getScale(), 0.75f);

    // The GPU item toggles the file and the editor follows it; twice returns the file to its first text.
    ASSERT_FALSE (VelqoraEditor::readGpuFlag());
    // The flag was off, so this writes "1" and attaches OpenGL at once; the second choice undoes
    // both.
    result (20);
    ASSERT_TRUE (vx::readTextFile (home->userFile ("gpu2.txt"), text));
    EXPECT_EQ (text, "1");
    EXPECT_TRUE (velqoraEditor().isOpenGLAttached());
    result (20);
    ASSERT_TRUE (vx::readTextFile (home->userFile ("gpu2.txt"), text));
    EXPECT_EQ (text, "0");
    EXPECT_FALSE (velqoraEditor().isOpenGLAttached());

    // The version line and a dismissed menu change nothing but repaint.
    repaints.clear();
    result (0);
    result (22);
    EXPECT_EQ (processor->theme, 4);
    EXPECT_TRUE (repaintedAll());
}

// A setting that could not be stored is still used, and the editor says it was not stored.
TEST_F (MenuTest, SettingsThatCannotBeStoredAreSaidSo)
{
    // A folder that bears the file's name makes writing the file fail. The same is done for the
    // GPU flag.
    ASSERT_TRUE (home->userFile ("tema.txt").createDirectory());
    ASSERT_TRUE (home->userFile ("gpu2.txt").createDirectory());
    content().showSettingsMenu();
    const auto result = menuResults.back();

    struct Case { int item; const char* title; };
    // Item 4 chooses theme 3, item 20 toggles the GPU flag. Each must bring its own notice, told
    // apart by the title.
    for (const auto& c : { Case { 4, "Tema" }, Case { 20, "GPU" } })
    {
        result (c.item);
        auto* notice = uitest::openDialog();
        ASSERT_NE (notice, nullptr) << c.title;
        EXPECT_EQ (notice->getName(), c.title);
        auto* ok = uitest::buttonOf (*notice, "Aceptar");
        ASSERT_NE (ok, nullptr);
        ok->triggerClick();
        pumpMessages (100);
        // The first notice has to be gone before the next result, or openDialog could find the old
        // one.
        EXPECT_EQ (uitest::openDialog(), nullptr);
    }
    EXPECT_EQ (processor->theme, 3) << "the theme is used all the same";
    EXPECT_TRUE (home->userFile ("tema.txt").isDirectory()) << "the folder in its place is left alone";
    // With a folder in the file's place nothing can be read, and the flag counts as off.
    EXPECT_FALSE (VelqoraEditor::readGpuFlag());

    // The chooser's file that is no audio is said so too, and changes nothing.
    const auto words = juce::File (juce::String (home->path)).getChildFile ("palabras.wav");
    // Text under a .wav name: the extension alone does not make it audio, the content decides.
    ASSERT_TRUE (words.replaceWithText ("no es audio"));
    content().onGrainFileChosen (words);
    auto* notice = uitest::openDialog();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), utf8 ("Audio no válido"));
    EXPECT_TRUE (processor->userGrain.isEmpty());
    // The notice is still open here; no button is pressed, so only the closing editor can take it
    // away.
    closeEditor();
    pumpMessages (100);
    EXPECT_EQ (uitest::openDialog(), nullptr) << "the notice goes with the editor";
}

//======================================================================================================================
TEST (MenuNames, UpperCaseMapsEveryLatinLetterWithoutTheLocale)
{
    // Whatever locale a host sets, the names read the same: "C" maps no letter outside ASCII.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // The locale applies to the whole process, so the old one is restored at the end. Its name was
    // copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::setlocale (LC_ALL, "C");

    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "brillo", "BRILLO" },
        { "ácido éter íntimo", "ÁCIDO ÉTER ÍNTIMO" },
        { "órbita único pingüino año", "ÓRBITA ÚNICO PINGÜINO AÑO" },
        { "façade àö", "FAÇADE ÀÖ" },
        { "łódź żółć œuvre ğüşı", "ŁÓDŹ ŻÓŁĆ ŒUVRE ĞÜŞI" },
        { "Mix 2 · ß ÿ ſ ŉ ĸ µ ÷", "MIX 2 · ß Ÿ S ŉ ĸ µ ÷" },   // no single capital, or no letter: kept
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vxui::upperCaseName (utf8 (c.in)), utf8 (c.out)) << c.in;

    // Every character up to the end of Latin Extended-A, and a few beyond it: the 120 small letters that have a
    // single capital there (as Unicode maps them) take it, every other character stays.
    const auto small = utf8 ("abcdefghijklmnopqrstuvwxyzàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿāăąćĉċčďđēĕėęěĝğġģĥħĩīĭįıĳĵķĺļľŀ"
                             "łńņňŋōŏőœŕŗřśŝşšţťŧũūŭůűųŵŷźżžſ");
    // Matches the small letters position by position: the character at index i here is the capital
    // of the one at index i above.
    const auto capital = utf8 ("ABCDEFGHIJKLMNOPQRSTUVWXYZÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞŸĀĂĄĆĈĊČĎĐĒĔĖĘĚĜĞĠĢĤĦĨĪĬĮIĲĴĶĹĻĽĿ"
                               "ŁŃŅŇŊŌŎŐŒŔŖŘŚŜŞŠŢŤŦŨŪŬŮŰŲŴŶŹŻŽS");
    // Lengths count characters, not bytes. A letter missing from one string would shift every pair
    // after it, so both sizes are checked first.
    ASSERT_EQ (small.length(), 120);
    ASSERT_EQ (capital.length(), 120);
    std::vector<juce::juce_wchar> others { 0x3b1, 0x434, 0x1f600 };   // α, д, an emoji
    // Starts at 1 because 0 ends a string, and stops after U+017F, the last character of Latin
    // Extended-A.
    for (juce::juce_wchar c = 1; c < 0x180; ++c)
        others.push_back (c);
    for (auto c : others)
    {
        const int i = small.indexOfChar (c);
        // A character not found among the small letters gives -1 and must come back unchanged.
        // That covers capitals, digits and signs as well as the three characters outside the
        // range.
        const auto expected = i >= 0 ? capital[i] : c;
        EXPECT_EQ ((int) vxui::upperCaseName (juce::String::charToString (c))[0], (int) expected) << "U+" << juce::String::toHexString ((int) c);
    }
    std::setlocale (LC_ALL, previous.c_str());
}

TEST (MenuNames, MacroNamesLoseSeparatorsAndLineBreaks)
{
    struct Case { const char* in; const char* out; };
    // The name is trimmed, loses bars and line breaks, is cut to 14 characters and set in
    // capitals. The 20 letters from a to t end at N, the fourteenth; a name of blanks and a bar
    // alone becomes empty.
    const Case cases[] = {
        { "  aire  ", "AIRE" },
        { "a|b", "AB" },
        { "uno\ndos\r\n", "UNODOS" },
        { " | ", "" },
        { "abcdefghijklmnopqrst", "ABCDEFGHIJKLMN" },
        { "ñañañañañañañañ", "ÑAÑAÑAÑAÑAÑAÑA" },   // cut at 14 characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ (vxui::cleanMacroName (utf8 (c.in)), utf8 (c.out)) << c.in;
}

//======================================================================================================================
struct RenameCase { const char* typed; bool confirm; const char* stored; };

using uitest::openDialog;
using uitest::buttonOf;

TEST_F (MenuTest, RenameDialogStoresACleanUpperCaseName)
{
    // What is typed goes through the same cleaning: the 20 characters of "un nombre de veinte!"
    // are cut after the fourteenth, the v. If nothing is left the old name stays, as it does when
    // the dialog is cancelled.
    const RenameCase cases[] = {
        { "  luz de fondo  ", true, "LUZ DE FONDO" },
        { "eco|sala", true, "ECOSALA" },
        { "ácida ñu\nfin", true, "ÁCIDA ÑUFIN" },
        { "un nombre de veinte!", true, "UN NOMBRE DE V" },
        { "", true, "SUCIEDAD" },
        { "   ", true, "SUCIEDAD" },
        { "otra", false, "SUCIEDAD" },
    };
    for (const auto& c : cases)
    {
        // Set again for each case, because a confirmed case changes the name at index 3 that the
        // next dialog starts from.
        processor->macroNames = juce::StringArray ({ "BRILLO", "MOVIMIENTO", "ESPACIO", "SUCIEDAD" });
        content().showMacroRenameDialog (3);
        auto* window = openDialog();
        ASSERT_NE (window, nullptr) << c.typed;
        EXPECT_EQ (window->getName(), "Nombre de la macro");
        auto* field = window->getTextEditor ("n");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "SUCIEDAD") << "the dialog starts from the current name";

        field->setText (utf8 (c.typed));
        auto* button = buttonOf (*window, c.confirm ? "Listo" : "Cancelar");
        ASSERT_NE (button, nullptr);
        repaints.clear();
        button->triggerClick();
        // The click is posted, so the button's action and the closing of the dialog happen while
        // messages are pumped.
        pumpMessages (150);

        EXPECT_EQ (openDialog(), nullptr) << "the dialog is gone";
        EXPECT_EQ (processor->macroNames[3], utf8 (c.stored)) << c.typed;
        // Only index 3 may change; the list keeps its four names.
        EXPECT_EQ (processor->macroNames.size(), 4);
        EXPECT_EQ (processor->macroNames[0], "BRILLO");
        // Confirming repaints the canvas even where the old name was kept; cancelling repaints
        // nothing.
        EXPECT_EQ (repaintedAll(), c.confirm) << c.typed;
    }

    // The stored list survives a state round trip with four readable names.
    juce::MemoryBlock state;
    processor->macroNames.set (2, "ECOSALA");
    processor->getStateInformation (state);
    // Emptied before loading, so the names checked next can only come from the state.
    processor->macroNames.clear();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor->macroNames.size(), 4);
    EXPECT_EQ (processor->macroNames[2], "ECOSALA");
}

// The dialog as a person uses it: once the window system has focused the dialog's window, the field has the
// keyboard focus with the old name selected, so the first letter typed replaces it; Space types a blank, Tab moves
// to the buttons and back, and Return keeps what was typed.
TEST_F (MenuTest, RenameDialogFieldTakesTheTypingAtOnce)
{
    processor->macroNames = juce::StringArray ({ "BRILLO", "MOVIMIENTO", "ESPACIO", "SUCIEDAD" });
    content().showMacroRenameDialog (1);
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    auto* field = window->getTextEditor ("n");
    ASSERT_NE (field, nullptr);
    // The window system grants the focus some time after the window opens, so the focus checks
    // have to wait for it.
    uitest::waitForWindowFocus (*window);

    EXPECT_TRUE (field->hasKeyboardFocus (false)) << "the focus is on "
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                ? juce::Component::getCurrentlyFocusedComponent()->getName() : juce::String ("nothing"));
    // MOVIMIENTO has 10 letters, so the range 0 to 10 is the whole name.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 10)) << "MOVIMIENTO is selected";

    // Typed without clearing the field first: the selected name is replaced. The blank also shows
    // that Space reaches the field and presses no button.
    uitest::typeInto (*window, utf8 ("luz fría"));
    EXPECT_EQ (field->getText(), utf8 ("luz fría"));

    uitest::pressKey (*window, juce::KeyPress::tabKey);
    EXPECT_FALSE (field->hasKeyboardFocus (false));
    EXPECT_TRUE (window->isParentOf (juce::Component::getCurrentlyFocusedComponent())) << "Tab stays in the dialog";
    uitest::pressKey (*window, juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (field->hasKeyboardFocus (false)) << "Shift+Tab comes back to the field";
    // Puts the caret after the text and drops any selection, so that the next characters are added
    // and do not replace the name.
    uitest::pressKey (*window, juce::KeyPress::endKey);
    uitest::typeInto (*window, " 2");

    uitest::pressKey (*window, juce::KeyPress::returnKey);
    pumpMessages (150);
    EXPECT_EQ (openDialog(), nullptr);
    // Return acts like the confirming button, with the same cleaning. The 10 characters are within
    // the limit of 14.
    EXPECT_EQ (processor->macroNames[1], utf8 ("LUZ FRÍA 2"));
}

TEST_F (MenuTest, RenameDialogClosesWithTheEditorAndChangesNothing)
{
    const auto before = processor->macroNames;
    content().showMacroRenameDialog (0);
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    // The new name is in the field but never confirmed, so closing the editor must count as a
    // cancel.
    window->getTextEditor ("n")->setText ("NUEVO");

    closeEditor();
    // Gives a late result of the dialog the chance to arrive before the names are compared.
    pumpMessages (150);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (processor->macroNames, before);
}

//======================================================================================================================
TEST_F (MenuTest, ResultsAfterTheEditorClosedDoNothing)
{
    processor->setParamPlain ("voices", 8.0f);
    processor->setParamPlain ("w_tab", 0.0f);
    content().showVoicesMenu();
    content().showSettingsMenu();
    content().showWavetableMenu();
    content().showMacroRenameDialog (1);
    // One function for each of the three menus, in the order shown: voices, settings, wavetables.
    // The rename dialog does not go through the presenter.
    ASSERT_EQ (menuResults.size(), 3u);
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);

    closeEditor();
    pumpMessages (150);
    // The functions live in the fixture and so outlast the editor. Their guard must notice that
    // the content is gone; with an open editor these results would set 12 voices, theme 0 and
    // wavetable 3.
    menuResults[0] (12);
    menuResults[1] (1);
    menuResults[2] (4);
    EXPECT_EQ ((int) plain ("voices"), 8);
    EXPECT_EQ (processor->theme, 2);
    EXPECT_EQ ((int) plain ("w_tab"), 0);
    // The theme was not only left unchanged, nothing was stored either.
    EXPECT_FALSE (home->userFile ("tema.txt").exists());
}

TEST_F (MenuTest, OpenMenuIsDismissedWhenTheEditorCloses)
{
    // Without a presenter the content opens a real pop-up menu, which is what this test needs.
    content().menuPresenter = nullptr;
    processor->setParamPlain ("voices", 8.0f);
    // Without a focused window of its own JUCE closes the menu on its own after a few milliseconds, so the
    // editor is closed at once.
    content().showVoicesMenu();
    // JUCE runs an open menu as a modal component, so this count shows that it opened and, further
    // down, that it is gone.
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    closeEditor();
    pumpMessages (200);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The dismissal arrives as a result too and must not alter the number of voices.
    EXPECT_EQ ((int) plain ("voices"), 8);
}

} // namespace
