// Pop-up menus and dialogs: placement at the mouse, the menu look, and every menu's items and results.
//
// Every menu is built by its own build* function and shown asynchronously through showMenu; its result function
// runs later on the message thread, only while the canvas still exists. Items are enabled unless said otherwise
// and ticked when they name the current value: a parameter's plain value truncated to an integer, or the index
// of a choice parameter. Menus write plain values with host notification and no gesture (setParamPlain).
#include "ui/Menus.h"

#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/DrawingKit.h"
#include "ui/TextNumbers.h"
#include "ui/VelqoraEditor.h"

#include <cmath>

namespace vxui
{

namespace
{
const juce::Identifier kNoticeMessage ("message");

// Grain menu item that opens the file chooser; the ids below it are the built-in sources.
constexpr int kLoadAudioItem = 50;
// Parameter-menu ids of integer parameters: the value plus this offset (choice items are index + 1).
constexpr int kIntegerItemOffset = 1000;
// Knob-menu items: 1 resets the parameter, kRemoveRouteItem + s removes the route from source s.
constexpr int kDefaultValueItem = 1;
// Sources count from 1, so the first id in use is 101 and the result handler tests for strictly
// greater than 100.
constexpr int kRemoveRouteItem = 100;
// Settings menu: themes 1-6, the GPU switch, the version line, sizes kSizeItemBase + percentage.
constexpr int kGpuItem = 20;
constexpr int kVersionItem = 22;
// The result handler takes every id from 100 upwards as a size, so the other ids of the settings
// menu must stay below 100.
constexpr int kSizeItemBase = 100;
constexpr int kMacroNameLength = 14;

// LFO menu: rate modes from id 10, shapes from id 30.
constexpr int kLfoSyncItem = 10, kLfoShapeItem = 30;
// The position in this list is the value stored in the sync parameter, so reordering entries
// changes what each item writes. Ids run from 10 to 17 and must not reach kLfoShapeItem at 30.
const char* const lfoSyncNames[] = { "LIBRE (Hz)", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T" };
const char* const lfoShapeNames[] = { "Seno", "Triángulo", "Sierra", "Cuadrada", "Azar", "Azar suave" };

constexpr float windowScales[] = { 0.6f, 0.75f, 0.9f, 1.0f, 1.25f };

// The theme shown as the default in the settings menu (the processor starts with it).
constexpr int kDefaultTheme = 2;

#ifdef JucePlugin_VersionString
const char* const kVersion = JucePlugin_VersionString;
#else
const char* const kVersion = "1.0.0";
#endif

juce::juce_wchar upperCaseLetter (juce::juce_wchar c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    if (c < 0xe0 || c > 0x17f)
        return c;   // ª, µ and º have no capital of their own here (µ's is Greek)

    // Latin-1: à..þ lie 0x20 above À..Þ, except ÷; ß has no single capital; ÿ's is in Latin Extended-A.
    if (c <= 0xff)
        return c == 0xf7 || c == 0xdf ? c : c == 0xff ? (juce::juce_wchar) 0x178 : c - 0x20;

    // Latin Extended-A holds capital and small side by side: the small letter on the odd code point from U+0100 to
    // U+0137 and from U+014A to U+0177, on the even one from U+0139 to U+0148 and from U+0179 to U+017E. Between
    // them ĸ (U+0138), ŉ (U+0149) and Ÿ (U+0178) stand alone; the dotless ı and the long ſ take I and S.
    if (c == 0x131) return 'I';
    if (c == 0x17f) return 'S';
    if (c <= 0x137 || (c >= 0x14a && c <= 0x177))
        return (c & 1) != 0 ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c & 1) == 0 ? c - 1 : c;
    return c;
}

// Ids are index + 1 because JUCE reports 0 when a menu is dismissed. A current index outside 0 to
// count - 1 simply leaves every item unticked.
juce::PopupMenu buildNamedChoiceMenu (int count, const char* (*name) (int), int current)
{
    juce::PopupMenu menu;
    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, utf8 (name (i)), true, i == current);
    return menu;
}
} // namespace

//======================================================================================================================
juce::PopupMenu::Options menuOptionsAtMouse()
{
    const auto mouse = juce::Desktop::getMousePosition();
    return juce::PopupMenu::Options()
        .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
        .withMinimumWidth (160);
}

juce::String upperCaseName (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 1);
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        result << juce::String::charToString (upperCaseLetter (t.getAndAdvance()));
    return result;
}

juce::String cleanMacroName (const juce::String& typed)
{
    // Characters are removed before trimming because a removed "|" can expose more white space: "|
    // bass |" becomes " bass " and then "BASS".
    const auto kept = typed.removeCharacters ("|\r\n");
    // The cut comes after the trim, so leading spaces don't use up the 14 places, and it counts
    // characters, not bytes. Input made only of separators and spaces gives an empty string, which
    // onRenameMacroResult ignores.
    return upperCaseName (kept.trim()).substring (0, kMacroNameLength);
}

//======================================================================================================================
Content::MenuLnF::MenuLnF()
{
    // These colours are fixed ARGB values, so menus keep the same look whichever theme is
    // selected.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff141319));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe8e6f0));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffc870f8));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffa028f8));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
}

void Content::showMenu (juce::PopupMenu menu, std::function<void (Content&, int)> onResult)
{
    // The menu can outlive the canvas. The SafePointer turns null when the canvas is deleted, and
    // the result is then dropped. onResult receives the canvas as an argument, so callers need not
    // capture this.
    std::function<void (int)> guarded = [safe = juce::Component::SafePointer<Content> (this),
                                         onResult = std::move (onResult)] (int result)
    {
        if (auto* content = safe.getComponent())
            onResult (*content, result);
    };

    // When a presenter is set it receives the menu and the guarded callback instead of a pop-up
    // being opened. Calling the callback with a result id is then up to the presenter.
    if (menuPresenter)
    {
        menuPresenter (menu, std::move (guarded));
        return;
    }

    // The menu only refers to the look and does not own it. The deletion check below dismisses the
    // menu when this canvas goes away, so the two don't part while it is open.
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.showMenuAsync (menuOptionsAtMouse().withDeletionCheck (*this), std::move (guarded));
}

//======================================================================================================================
// Choice and integer parameters

juce::PopupMenu Content::buildChoiceMenu (const juce::String& paramId)
{
    // An unknown id or a parameter of another kind fails the cast and yields an empty menu.
    juce::PopupMenu menu;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->findParam (paramId)))
        for (int i = 0; i < choice->choices.size(); ++i)
            menu.addItem (i + 1, choice->choices[i], true, i == choice->getIndex());
    return menu;
}

void Content::showChoiceMenu (const juce::String& paramId)
{
    // Tests the kind first so that an empty menu is not presented.
    if (dynamic_cast<juce::AudioParameterChoice*> (processor->findParam (paramId)) == nullptr)
        return;
    showMenu (buildChoiceMenu (paramId), [paramId] (Content& c, int r) { c.onChoiceMenuResult (paramId, r); });
}

void Content::onChoiceMenuResult (const juce::String& paramId, int result)
{
    // 0 means the menu was dismissed without a choice, and the parameter must then stay as it is.
    if (result <= 0)
        return;
    // Undoes the index + 1 of buildChoiceMenu: the third item has id 3 and stores index 2.
    processor->setParamPlain (paramId, (float) (result - 1));
    requestRepaintAll();
}

juce::PopupMenu Content::buildParamMenu (const juce::String& paramId)
{
    auto* prm = processor->findParam (paramId);
    if (dynamic_cast<juce::AudioParameterChoice*> (prm) != nullptr)
        return buildChoiceMenu (paramId);

    juce::PopupMenu menu;
    if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (prm))
    {
        // Both ends belong to the range, hence the <= in the loop. The offset keeps ids positive
        // for values above -1000: a range of -24 to 24 gets ids 976 to 1024, and value 0 does not
        // collide with the dismissal result 0.
        const auto range = integer->getRange();
        for (int i = range.getStart(); i <= range.getEnd(); ++i)
            menu.addItem (i + kIntegerItemOffset, juce::String (i), true, i == integer->get());
    }
    return menu;
}

void Content::showParamMenu (const juce::String& paramId)
{
    showMenu (buildParamMenu (paramId), [paramId] (Content& c, int r) { c.onParamMenuResult (paramId, r); });
}

void Content::onParamMenuResult (const juce::String& paramId, int result)
{
    if (result <= 0)
        return;
    // Decoded by the parameter's kind, so an integer range that starts below zero cannot read as a choice.
    auto* prm = processor->findParam (paramId);
    // The kind decides how an id is read: 988 stands for -12 on an integer parameter but would be
    // index 987 on a choice. This must mirror the branches of buildParamMenu.
    if (dynamic_cast<juce::AudioParameterChoice*> (prm) != nullptr)
        processor->setParamPlain (paramId, (float) (result - 1));
    else if (dynamic_cast<juce::AudioParameterInt*> (prm) != nullptr)
        processor->setParamPlain (paramId, (float) (result - kIntegerItemOffset));
    else
        return;
    requestRepaintAll();
}

//======================================================================================================================
// Wavetable, filter type and grain source

juce::PopupMenu Content::buildWavetableMenu()
{
    return buildNamedChoiceMenu (vx::kNumWavetableKinds, vx::wavetableName, (int) param ("w_tab"));
}

void Content::showWavetableMenu()
{
    showMenu (buildWavetableMenu(), [] (Content& c, int r) { c.onWavetableMenuResult (r); });
}

void Content::onWavetableMenuResult (int result)
{
    if (result > 0)
        processor->setParamPlain ("w_tab", (float) (result - 1));
}

juce::PopupMenu Content::buildFilterTypeMenu()
{
    return buildNamedChoiceMenu (vx::kNumFilterTypes, vx::filterTypeName, (int) param ("f1_type"));
}

void Content::showFilterTypeMenu()
{
    showMenu (buildFilterTypeMenu(), [] (Content& c, int r) { c.onFilterTypeMenuResult (r); });
}

void Content::onFilterTypeMenuResult (int result)
{
    if (result > 0)
        processor->setParamPlain ("f1_type", (float) (result - 1));
}

juce::PopupMenu Content::buildGrainSourceMenu()
{
    // While the user's audio plays (index kNumGrainSources) no built-in item is ticked.
    auto menu = buildNamedChoiceMenu (vx::kNumGrainSources, vx::grainSourceName, (int) param ("g_src"));
    menu.addSeparator();
    // Id 50 must stay above vx::kNumGrainSources, since the built-in items use ids 1 up to that
    // count and are tested first in the result handler.
    menu.addItem (kLoadAudioItem, "Cargar tu audio (WAV / MP3 / AIFF)...");
    return menu;
}

void Content::showGrainSourceMenu()
{
    showMenu (buildGrainSourceMenu(), [] (Content& c, int r) { c.onGrainSourceMenuResult (r); });
}

void Content::onGrainSourceMenuResult (int result)
{
    if (result >= 1 && result <= vx::kNumGrainSources)
    {
        processor->setParamPlain ("g_src", (float) (result - 1));
        return;
    }
    if (result != kLoadAudioItem)
        return;

    // launchAsync returns at once and the chooser has to live until its callback, so it is kept in
    // grainFileChooser rather than in a local. Opening it again replaces the previous chooser.
    grainFileChooser = std::make_unique<juce::FileChooser> ("Elige un audio para GRANO", juce::File(),
                                                            "*.wav;*.aif;*.aiff;*.mp3;*.flac", true);
    grainFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [safe = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& fc)
                                   {
                                       if (auto* content = safe.getComponent())
                                           content->onGrainFileChosen (fc.getResult());
                                   });
}

void Content::onGrainFileChosen (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    loadUserAudioOrSayWhy (file);
    requestRepaintAll();
}

void Content::loadUserAudioOrSayWhy (const juce::File& file)
{
    if (! processor->loadUserAudio (file.getFullPathName()))
        showNotice (utf8 ("Audio no válido"),
                    utf8 ("No se pudo usar \"") + file.getFileName()
                        + utf8 ("\" para GRANO: no es un audio que se pueda leer (WAV, AIFF, FLAC o MP3 de 8 a 32 bits "
                                "y de 1 a 64 canales, de al menos 256 muestras). El sonido de GRANO no ha cambiado."));
}

//======================================================================================================================
// LFO menu of the source strip

juce::PopupMenu Content::buildLfoMenu (int source)
{
    juce::PopupMenu menu;
    if (source < 9 || source > 11)
        return menu;

    // Sources 9, 10 and 11 are the three LFOs, so source 10 gives the prefix "l2_".
    const juce::String prefix = "l" + juce::String (source - 8) + "_";
    const int sync = (int) param (prefix + "sync");
    const int shape = (int) param (prefix + "shape");

    // Both submenus report to the same callback, which is why rates and shapes need separate id
    // ranges.
    juce::PopupMenu rates, shapes;
    for (int i = 0; i < (int) std::size (lfoSyncNames); ++i)
        rates.addItem (kLfoSyncItem + i, utf8 (lfoSyncNames[i]), true, i == sync);
    for (int i = 0; i < (int) std::size (lfoShapeNames); ++i)
        shapes.addItem (kLfoShapeItem + i, utf8 (lfoShapeNames[i]), true, i == shape);

    menu.addSubMenu ("Al tempo", rates);
    menu.addSubMenu ("Forma", shapes);
    return menu;
}

void Content::showLfoMenu (int source)
{
    // stripClick calls this for a right click on any cell, so this test is what keeps the other
    // sources without a menu.
    if (source < 9 || source > 11)
        return;
    const juce::String prefix = "l" + juce::String (source - 8) + "_";
    // The prefix is captured when the menu opens, so the result goes to the LFO that was clicked
    // even if the selection changes meanwhile.
    showMenu (buildLfoMenu (source), [prefix] (Content& c, int r) { c.onLfoMenuResult (prefix, r); });
}

void Content::onLfoMenuResult (const juce::String& prefix, int result)
{
    // Each range is closed by its table's length: 13 stores sync 3, "1/4", and 32 stores shape 2,
    // "Sierra". A dismissal matches neither range and writes nothing.
    if (result >= kLfoSyncItem && result < kLfoSyncItem + (int) std::size (lfoSyncNames))
        processor->setParamPlain (prefix + "sync", (float) (result - kLfoSyncItem));
    else if (result >= kLfoShapeItem && result < kLfoShapeItem + (int) std::size (lfoShapeNames))
        processor->setParamPlain (prefix + "shape", (float) (result - kLfoShapeItem));
    requestRepaintAll();
}

//======================================================================================================================
// Knob menu

juce::PopupMenu Content::buildKnobMenu (ControlId id)
{
    juce::PopupMenu menu;
    menu.addItem (kDefaultValueItem, "Valor por defecto");
    if (! isKnob (id))
        return menu;

    // Only a positive index counts as a modulation destination; otherwise the menu holds just the
    // default item.
    const int dest = destinationIndex (knobSpec (id).paramId);
    juce::PopupMenu routes;
    if (dest > 0)
        for (int s = 1; s < vx::kNumModSources; ++s)
        {
            // Amounts within 0.0001 of zero count as no route. Others are shown as rounded
            // percentages, so 0.35 reads 35 %, -0.5 reads -50 %, and a tiny 0.002 is still listed,
            // as 0 %.
            const float a = processor->getModAmount (s, dest);
            if (std::abs (a) > 0.0001f)
                routes.addItem (kRemoveRouteItem + s, "Quitar " + utf8 (vx::modSourceName (s)) + "  ("
                                                          + juce::String (roundHalfEven (a * 100.0f)) + " %)");
        }

    if (routes.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSectionHeader ("MODULACIONES");
        menu.addSubMenu ("Quitar...", routes);
    }
    return menu;
}

void Content::showKnobMenu (ControlId id)
{
    // The destination is resolved on opening and carried to the result, so a route is removed from
    // the parameter whose routes were listed, whatever the id names by then.
    const int dest = isKnob (id) ? destinationIndex (knobSpec (id).paramId) : 0;
    showMenu (buildKnobMenu (id), [id, dest] (Content& c, int r) { c.onKnobMenuResult (id, dest, r); });
}

void Content::onKnobMenuResult (ControlId id, int destination, int result)
{
    if (result == kDefaultValueItem && isKnob (id))
    {
        // The knob's layout is looked up again: the page may have changed what the id names meanwhile.
        if (auto* prm = processor->findParam (knobSpec (id).paramId))
            prm->setValueNotifyingHost (prm->getDefaultValue());
    }
    else if (result > kRemoveRouteItem && destination > 0)
    {
        // Writing an amount of zero removes the route; id 103 clears the one from source 3.
        processor->setModRoute (result - kRemoveRouteItem, destination, 0.0f);
    }
    requestRepaintAll();
}

//======================================================================================================================
// Settings menu of the gear

juce::PopupMenu Content::buildSettingsMenu()
{
    juce::PopupMenu themes;
    for (int i = 0; i < (int) themeNames.size(); ++i)
    {
        auto name = utf8 (themeNames[(size_t) i]);
        if (i == kDefaultTheme)
            name << "  (por defecto)";
        themes.addItem (i + 1, name, true, i == processor->theme);
    }

    // The size the window has now is ticked: a scale within half a pixel of the window's width of an item's. A
    // window dragged to any other size ticks none.
    const auto* editor = findParentComponentOfClass<VelqoraEditor>();
    const float current = editor != nullptr ? editor->getScale() : 0.0f;
    juce::PopupMenu sizes;
    for (float s : windowScales)
    {
        const int percent = roundHalfEven (s * 100.0f);
        const bool ticked = std::abs (current - s) * (float) kWidth < 0.5f;
        sizes.addItem (kSizeItemBase + percent, juce::String (percent) + " %", true, ticked);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Tema de color", themes);
    menu.addSubMenu (utf8 ("Tamaño de la ventana"), sizes);
    menu.addItem (kGpuItem, utf8 ("Aceleración gráfica (GPU)"), true, VelqoraEditor::readGpuFlag());
    menu.addSeparator();
    menu.addItem (kVersionItem, "VELQORA " + juce::String (kVersion) + utf8 (" · Quazel"), false);
    return menu;
}

void Content::showSettingsMenu()
{
    showMenu (buildSettingsMenu(), [] (Content& c, int r) { c.onSettingsMenuResult (r); });
}

void Content::onSettingsMenuResult (int result)
{
    if (result >= 1 && result <= (int) themeNames.size())
    {
        if (! processor->setTheme (result - 1))
            showNotice ("Tema", utf8 ("El tema se usa ahora, pero no se pudo guardar en tema.txt: las próximas "
                                      "ventanas no lo recordarán."));
    }
    else if (result >= kSizeItemBase)
    {
        if (scaleCallback)
            scaleCallback ((float) (result - kSizeItemBase) / 100.0f);
    }
    else if (result == kGpuItem)
    {
        if (! VelqoraEditor::writeGpuFlag (! VelqoraEditor::readGpuFlag()))
            showNotice ("GPU", utf8 ("No se pudo guardar el ajuste de GPU en gpu2.txt: no ha cambiado."));
        if (auto* editor = findParentComponentOfClass<VelqoraEditor>())
            editor->syncOpenGL();
    }
    requestRepaintAll();
}

//======================================================================================================================
// Dialogs

void Content::enterDialog (juce::AlertWindow& window, juce::ModalComponentManager::Callback* callback)
{
    // A window that gets the keyboard focus hands it to the first component of its focus order. The dialog's buttons
    // carry the explicit order 1, so a field with none of its own would come last and the first button would take
    // the typing. With the same order the field comes first: it lies above the buttons.
    auto* field = window.getTextEditor ("n");
    if (field != nullptr)
        field->setExplicitFocusOrder (1);

    window.enterModalState (true, callback, true);

    // Where the window has the focus at once, the field takes it now; on X11 a window manager focuses the window
    // only once it has mapped it, and the window then hands the focus to the field. Either way the field selects
    // its whole text as it gains the focus, so typing replaces the name.
    if (field != nullptr)
        field->grabKeyboardFocus();
}

//======================================================================================================================
// Notices

void Content::showNotice (const juce::String& title, const juce::String& message)
{
    if (noticeDialog.window != nullptr)
        noticeDialog.window->exitModalState (0);

    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, this);
    window->getProperties().set (kNoticeMessage, message);   // JUCE's alert window has no getter for its text
    window->addButton ("Aceptar", 1, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));
    noticeDialog.window = window;
    noteSearchFocus();
    enterDialog (*window, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<Content> (this)] (int)
                                                               {
                                                                   if (auto* content = safe.getComponent())
                                                                       content->restoreSearchFocus();
                                                               }));
}

//======================================================================================================================
// Macro rename dialog

void Content::showMacroRenameDialog (int macro)
{
    if (macro < 0 || macro > 3)
        return;

    juce::String current;
    {
        const juce::ScopedLock text (processor->textLock);
        current = processor->macroNames[macro];   // empty past the end of the list
    }

    auto* window = new juce::AlertWindow ("Nombre de la macro", {}, juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("n", current, {});
    window->addButton ("Listo", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancelar", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    renameDialog.window = window;

    enterDialog (*window, juce::ModalCallbackFunction::create (
                              [safe = juce::Component::SafePointer<Content> (this), window, macro] (int result)
                              {
                                  // Runs before JUCE deletes the dismissed window.
                                  if (auto* content = safe.getComponent())
                                      content->onRenameMacroResult (result, macro, window->getTextEditorContents ("n"));
                              }));
}

void Content::onRenameMacroResult (int result, int macro, const juce::String& typed)
{
    // Only "Listo" or Return gives 1; "Cancelar" and Escape give 0 and keep the old name.
    if (result != 1 || macro < 0 || macro > 3)
        return;

    const auto name = cleanMacroName (typed);
    // A name that is empty after cleaning is discarded, so the macro keeps its previous name.
    if (name.isNotEmpty())
    {
        const juce::ScopedLock text (processor->textLock);
        // A short list is padded, so the name lands on the macro that was renamed.
        while (processor->macroNames.size() < macro)
            processor->macroNames.add ({});
        // After padding, the list has at least macro entries. With one name and macro 3, two empty
        // names are added and the new one is appended at index 3; a list that already reaches the
        // index is overwritten in place.
        if (macro < processor->macroNames.size())
            processor->macroNames.set (macro, name);
        else
            processor->macroNames.add (name);
    }
    requestRepaintAll();
}

} // namespace vxui
