// The preset browser: categories, search, the list of cards, opening and closing, the hit test and the presses
// that load, star, delete and save presets and show the presets folder.
//
// The list holds the 260 factory presets and the user's preset files (those directly inside the presets folder,
// in the processor's own order, so a user card's position is the index stepping uses). Nothing here ever
// deletes a file: a user preset goes to the desktop's trash through the platform layer, and a save over an
// existing preset file happens only after the user confirmed it.
#include "ui/Browser.h"

#include "processor/FactoryPresets.h"
#include "processor/Platform.h"
#include "processor/TextNumbers.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/Menus.h"
#include "ui/TextNumbers.h"

namespace vxui
{

namespace
{
// These colours stay the same under every theme; openBrowser takes the focus outline, highlight
// and caret from the theme's palette instead.
const juce::Colour kSearchBackground (0xff0b0a0f), kSearchText (0xfff1eefa), kSearchOutline (0xff2a2836),
    kSearchHint (0xff6f6a84);
// Out of 255, so the selection is painted at 40 % opacity (102 / 255 = 0.4).
constexpr juce::uint8 kSearchHighlightAlpha = 102;

// The delete menu's only item.
constexpr int kDeleteItem = 1;

// A user preset's name: its path after the last separator, up to its last "." when that "." leaves a name of at
// least one character (so ".velqora" alone keeps its whole file name, and "x.y.velqora" gives "x.y").
juce::String userPresetName (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const int separator = path.lastIndexOfChar (juce::File::getSeparatorChar());
    const int dot = path.lastIndexOfChar ('.');
    // The + 2 demands one character between the separator and the dot: in "/a/x.velqora" the
    // separator is at 2 and the dot at 4, giving "x"; in "/a/.velqora" the dot is at 3, so the
    // file name is kept whole. A dot in a folder's name lies before the separator and fails the
    // same test.
    return dot >= separator + 2 ? path.substring (separator + 1, dot) : path.substring (separator + 1);
}

int countFactoryPresetsIn (const juce::String& category)
{
    int n = 0;
    for (const auto& preset : vx::getFactoryPresets())
        n += preset.category == category ? 1 : 0;
    return n;
}
} // namespace

//======================================================================================================================
juce::StringArray browserCategories()
{
    // Positions matter: a category is passed around as its index in the returned list, and the
    // first three entries must stay in step with allCategory, favouritesCategory and userCategory.
    // Factory names must equal the bank's category texts exactly, accent included, because they
    // are compared without normalising.
    static const juce::StringArray factory {
        "LEAD", "BAJO", "SUB", "PAD", "PLUCK", "KEYS", "CAMPANAS", utf8 ("ATMÓSFERA"), "TEXTURA", "ARPEGIO",
        "SECUENCIA", "FX"
    };
    juce::StringArray categories { "TODOS", "FAVORITOS", browser::userPresetCategory };
    categories.addArray (factory);
    return categories;
}

// Folds case and Spanish accents so that "atmosfera" finds "ATMÓSFERA". It works only when both
// the query and the searched text pass through it, as in rebuildPresetList. Letters outside the
// table, such as "ü", keep their mark.
juce::String normaliseSearchText (const juce::String& text)
{
    // Paired by index with the plain letters below, so both arrays need the same length and order.
    // The accented capitals are listed too, so the result does not depend on toLowerCase
    // converting them.
    static const char* const accented[] = { "á", "é", "í", "ó", "ú", "ñ", "Á", "É", "Í", "Ó", "Ú", "Ñ" };
    static const char* const plain[] = { "a", "e", "i", "o", "u", "n", "a", "e", "i", "o", "u", "n" };

    auto result = text.toLowerCase();
    for (size_t i = 0; i < std::size (accented); ++i)
        result = result.replace (utf8 (accented[i]), plain[i]);
    return result;
}

// Looks up one key in the fourth field, a comma-separated list of key=value tokens. With
// "a=0.5,b", "a" gives 0.5, "b" gives 0 because it has no value, and "c" gives defaultValue. The
// first match wins, and tokens are not trimmed, so a space after a comma becomes part of the key.
float factoryRecordValue (const juce::StringArray& fields, const juce::String& key, float defaultValue)
{
    if (fields.size() < 4)
        return defaultValue;

    for (const auto& token : juce::StringArray::fromTokens (fields[3], ",", ""))
    {
        const int equals = token.indexOfChar ('=');
        if ((equals < 0 ? token : token.substring (0, equals)) == key)
            return equals < 0 ? 0.0f : vx::parseFloatOrZero (token.substring (equals + 1));
    }
    return defaultValue;
}

//======================================================================================================================
int Content::countPresetsInCategory (int c) const
{
    switch (c)
    {
        case browser::allCategory:
            return (int) vx::getFactoryPresets().size() + processor->getUserPresetFiles().size();
        case browser::favouritesCategory:
        {
            juce::StringArray favourites;
            {
                const juce::ScopedLock text (processor->textLock);
                favourites = processor->favourites;
            }
            return countFavouriteCards (favourites, processor->getUserPresetFiles());
        }
        case browser::userCategory:
            return processor->getUserPresetFiles().size();
        default:
            return countFactoryPresetsIn (browserCategories()[c]);
    }
}

// The cards FAVORITOS lists: the factory presets and user files whose names are favourites. A favourite whose preset
// is gone (a deleted user file) stays in the list and the file but has no card, so it is not counted.
int Content::countFavouriteCards (const juce::StringArray& favourites, const juce::Array<juce::File>& userFiles)
{
    int n = 0;
    for (const auto& preset : vx::getFactoryPresets())
        n += favourites.contains (preset.name) ? 1 : 0;
    for (const auto& file : userFiles)
        n += favourites.contains (userPresetName (file)) ? 1 : 0;
    return n;
}

void Content::rebuildPresetList()
{
    // Rebuilds the cards from browserCategory and searchText, so it has to run after either
    // changes. Factory presets come first in bank order, then user files in the processor's order.
    // Card indices taken before this call no longer apply afterwards.
    presetList.clear();

    const auto query = normaliseSearchText (searchText.trim());
    const auto found = [&query] (const juce::String& text) { return normaliseSearchText (text).contains (query); };
    const int c = browserCategory;
    const auto category = browserCategories()[c];   // empty past the end

    // Copied so that textLock is held only for the copy and not during the text matching below.
    juce::StringArray favourites;
    {
        const juce::ScopedLock text (processor->textLock);
        favourites = processor->favourites;
    }

    const auto& bank = vx::getFactoryPresets();
    for (size_t j = 0; j < bank.size(); ++j)
    {
        const auto& preset = bank[j];
        const bool inCategory = c == browser::allCategory
                                || (c == browser::favouritesCategory && favourites.contains (preset.name))
                                || (c >= browser::firstFactoryCategory && preset.category == category);
        // An empty query lets the whole category through. The bank index j is kept in the entry
        // because the card's position shifts with filtering, while loadFactoryPreset needs the
        // place in the bank.
        if (inCategory
            && (query.isEmpty() || found (preset.name) || found (preset.category) || found (preset.description)))
            presetList.push_back ({ preset.name, preset.category, preset.description, (int) j, {} });
    }

    const auto userCategoryText = normaliseSearchText (browser::userPresetCategory);
    for (const auto& file : processor->getUserPresetFiles())
    {
        const auto name = userPresetName (file);
        const bool inCategory = c == browser::allCategory || c == browser::userCategory
                                || (c == browser::favouritesCategory && favourites.contains (name));
        // User cards are searched by name and by the category text they share, not by description;
        // a query found in that text therefore keeps all user presets of the chosen category. The
        // -1 stored below marks a user card, which is loaded through its file.
        if (inCategory && (query.isEmpty() || found (name) || userCategoryText.contains (query)))
            presetList.push_back ({ name, browser::userPresetCategory, browser::userPresetDescription, -1, file });
    }

    // A shorter list has a smaller scroll range, so the old position is pulled back into it;
    // otherwise the view could stay past the last card.
    browserScroll = juce::jlimit (0.0f, browser::maxScroll ((int) presetList.size()), browserScroll);
}

//======================================================================================================================
void Content::openBrowser()
{
    browserOpen = true;
    // The old hover index referred to a card of an earlier list.
    hoveredCard = -1;

    // Created on the first opening and reused after that, so the typed text survives closing and
    // searchText goes on filtering at the next opening. The callbacks may capture this because the
    // canvas owns the editor.
    if (searchEditor == nullptr)
    {
        searchEditor = std::make_unique<juce::TextEditor> (juce::String());
        searchEditor->setFont (assets->mediumFont (15.0f));
        searchEditor->setJustification (juce::Justification::centredLeft);
        searchEditor->setTextToShowWhenEmpty ("Buscar: nombre, tipo o sonido...", kSearchHint);
        searchEditor->onTextChange = [this] { onSearchTextChanged(); };
        searchEditor->onEscapeKey = [this] { onSearchEscape(); };
        addAndMakeVisible (*searchEditor);
    }

    // Applied on each opening, not just at creation, so the field follows a theme chosen while the
    // browser was closed.
    const auto& palette = themeColours();
    searchEditor->setColour (juce::TextEditor::backgroundColourId, kSearchBackground);
    searchEditor->setColour (juce::TextEditor::textColourId, kSearchText);
    searchEditor->setColour (juce::TextEditor::outlineColourId, kSearchOutline);
    searchEditor->setColour (juce::TextEditor::focusedOutlineColourId, palette.colour (7));
    searchEditor->setColour (juce::TextEditor::highlightColourId, palette.colour (7).withAlpha (kSearchHighlightAlpha));
    searchEditor->setColour (juce::CaretComponent::caretColourId, palette.colour (6));
    searchEditor->setBounds (browser::searchField);
    searchEditor->setIndents (16, 0);
    searchEditor->setVisible (true);

    juce::String current, currentCategory;
    {
        // Name and category are read under one lock so that they belong to the same moment.
        const juce::ScopedLock text (processor->textLock);
        current = processor->presetName;
        currentCategory = processor->presetCat;
    }
    browserCategory = currentCategory == "USUARIO" ? browser::userCategory
                                                   : juce::jmax (0, browserCategories().indexOf (currentCategory));
    rebuildPresetList();

    // Scrolls to the first card bearing the loaded preset's name. If the search or category hides
    // it, the scroll stays where rebuildPresetList left it.
    for (size_t i = 0; i < presetList.size(); ++i)
        if (presetList[i].name == current)
        {
            // Cards stand two to a row, so i / 2 is the row: card 7 is in row 3 and gives 3 *
            // cardRowPitch - 200, leaving 200 units of the list above it. Early rows come out
            // negative and are clamped to 0.
            const float scroll = (float) ((int) i / 2) * browser::cardRowPitch - 200.0f;
            browserScroll = juce::jlimit (0.0f, browser::maxScroll ((int) presetList.size()), scroll);
            break;
        }

    // Must follow setVisible, since a hidden component cannot take the keyboard focus.
    searchEditor->grabKeyboardFocus();
    requestRepaintAll();
}

void Content::closeBrowser()
{
    // The search field is hidden, not destroyed: this also runs from the field's own escape
    // callback, which would otherwise return into a deleted object.
    browserOpen = false;
    if (searchEditor != nullptr)
        searchEditor->setVisible (false);
    requestRepaintAll();
}

void Content::onSearchEscape() { closeBrowser(); }

void Content::noteSearchFocus()
{
    searchFocusToRestore = searchFocusToRestore || (searchEditor != nullptr && searchEditor->hasKeyboardFocus (false));
}

void Content::restoreSearchFocus()
{
    // A dialog that opens another (the replace question) keeps the note until the last one has closed.
    if (! searchFocusToRestore || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;
    searchFocusToRestore = false;
    if (browserOpen && searchEditor != nullptr && searchEditor->isShowing())
        searchEditor->grabKeyboardFocus();
}

void Content::onSearchTextChanged()
{
    if (searchEditor == nullptr)
        return;
    searchText = searchEditor->getText();
    // Reset before the rebuild so that new results show from their first row.
    browserScroll = 0.0f;
    rebuildPresetList();
    requestRepaintAll();
}

//======================================================================================================================
ControlId Content::browserControlAt (juce::Point<float> p)
{
    // Half-open rectangles, as everywhere on the canvas.
    const auto inside = [p] (juce::Rectangle<float> r)
    { return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom(); };

    // The first match wins, so buttons, category rows and cards are tested before the panel around
    // them. panelId therefore means a spot of the panel with none of these, and outsideId a press
    // that closes the browser.
    if (inside (browser::closeButton))  return browser::closeId;
    if (inside (browser::saveButton))   return browser::saveId;
    if (inside (browser::folderButton)) return browser::folderId;

    for (int i = 0; i < browser::numCategories; ++i)
        if (inside (browser::categoryRow (i)))
            return browser::firstCategoryId + i;

    // Cards are pressable where they are scrolled under the list's edges too, as long as y lies in the list.
    if (p.y >= browser::listTop && p.y <= browser::listBottom)
        for (int i = 0; i < (int) presetList.size(); ++i)
            if (inside (browser::cardRect (i, browserScroll)))
                return browser::firstCardId + i;

    return inside (browser::panel) ? browser::panelId : browser::outsideId;
}

void Content::browserMouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const ControlId id = browserControlAt (p);

    if (id == browser::outsideId || id == browser::closeId)
    {
        closeBrowser();
        return;
    }
    if (id == browser::saveId)
    {
        showSavePresetDialog();
        return;
    }
    if (id == browser::folderId)
    {
        revealPresetsFolder();
        return;
    }
    if (id >= browser::firstCategoryId && id <= browser::lastCategoryId)
    {
        browserCategory = id - browser::firstCategoryId;
        browserScroll = 0.0f;
        rebuildPresetList();
        requestRepaintAll();
        return;
    }
    if (id == browser::panelId)
    {
        scrollFromBar (p);
        return;
    }

    const int index = id - browser::firstCardId;
    if (index < 0 || index >= (int) presetList.size())
        return;

    const auto entry = presetList[(size_t) index];
    const auto card = browser::cardRect (index, browserScroll);
    const bool userCard = entry.factoryIndex < 0;

    if (p.getDistanceFrom ({ card.getX() + browser::starDx, card.getY() + browser::starDy }) < browser::starHitRadius)
    {
        if (! processor->toggleFavourite (entry.name))
            showNotice ("Favoritos", utf8 ("La estrella se ha cambiado, pero no se pudo guardar la lista en "
                                           "favoritos.txt: las próximas ventanas no la verán."));
        if (browserCategory == browser::favouritesCategory)
            rebuildPresetList();
        requestRepaintAll();
        return;
    }

    if (userCard && e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem (kDeleteItem, "Borrar \"" + entry.name + "\" (va a la papelera)");
        noteSearchFocus();
        showMenu (menu, [file = entry.file] (Content& c, int r)
                  {
                      c.onDeletePresetResult (r, file);
                      c.restoreSearchFocus();
                  });
        return;
    }

    if (! userCard)
    {
        processor->loadFactoryPreset (entry.factoryIndex);
    }
    else if (processor->loadUserPreset (entry.file))
    {
        // The same list and order stepping uses; a file no longer listed keeps the index as it was.
        const int position = processor->getUserPresetFiles().indexOf (entry.file);
        if (position >= 0)
        {
            const juce::ScopedLock text (processor->textLock);
            processor->presetIndex = (int) vx::getFactoryPresets().size() + position;
        }
    }

    // A double press closes the browser once JUCE has delivered the rest of the double click (the release and
    // mouseDoubleClick), so those reach a canvas whose browser is still open and do nothing, instead of landing
    // on whatever control of the page lies under the card.
    if (e.getNumberOfClicks() > 1)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Content> (this)]
                                         {
                                             if (auto* content = safe.getComponent(); content != nullptr && content->browserOpen)
                                                 content->closeBrowser();
                                         });
    requestRepaintAll();
}

bool Content::scrollFromBar (juce::Point<float> p)
{
    const float s = browser::maxScroll ((int) presetList.size());
    // A range of 0 means that all cards fit and there is nothing to scroll.
    if (s <= 0.0f || ! browser::scrollTrackHit.contains (p))
        return false;

    const float thumb = browser::thumbHeight (s);
    // Puts the thumb's centre at the press. With a list height of 400, a thumb of 100 and s = 600,
    // a press 200 below listTop gives (200 - 50) / 300 = 0.5 and a scroll of 300. Presses within
    // half a thumb of either end fall outside 0 to 1 and are clamped below.
    const float fraction = (p.y - browser::listTop - 0.5f * thumb) / (browser::listHeight - thumb);
    browserScroll = juce::jlimit (0.0f, s, fraction * s);
    requestRepaint (browser::listAndDetailArea);
    return true;
}

void Content::revealPresetsFolder()
{
    const auto folder = processor->getPresetsFolder();
    // A folder that does not exist is not created here; the press then does nothing.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // When set, folderRevealer replaces the platform call, so no file browser is opened.
    if (folderRevealer)
        folderRevealer (folder);
    else
        vx::platform::revealInFileBrowser (folder);
}

//======================================================================================================================
void Content::showSavePresetDialog()
{
    auto* window = new juce::AlertWindow ("Guardar preset", "Nombre del preset:", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("n", processor->getPresetNameCopy(), {});
    window->addButton ("Guardar", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancelar", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    saveDialog.window = window;
    noteSearchFocus();

    enterDialog (*window, juce::ModalCallbackFunction::create (
                              [safe = juce::Component::SafePointer<Content> (this), window] (int result)
                              {
                                  // Runs before JUCE deletes the dismissed window.
                                  if (auto* content = safe.getComponent())
                                  {
                                      content->onSavePresetResult (result, window->getTextEditorContents ("n"));
                                      content->restoreSearchFocus();
                                  }
                              }));
}

void Content::onSavePresetResult (int result, const juce::String& typed)
{
    if (result != 1)
        return;

    const auto name = typed.trim();
    if (name.isNotEmpty())
    {
        // Two names can clean to one file name ("Pad: 1/2" and "Pad 12"): what counts is the file.
        if (processor->getUserPresetFile (name).exists())
        {
            const auto existing = processor->getUserPresetFile (name).getFileNameWithoutExtension();
            auto* window = new juce::AlertWindow ("Reemplazar preset",
                                                  utf8 ("Ya hay un preset guardado como \"") + existing
                                                      + utf8 ("\". ¿Quieres reemplazarlo?"),
                                                  juce::MessageBoxIconType::NoIcon, this);
            window->addButton ("Aceptar", 1, juce::KeyPress (juce::KeyPress::returnKey));
            window->addButton ("Cancelar", 0, juce::KeyPress (juce::KeyPress::escapeKey));
            replaceDialog.window = window;
            window->enterModalState (true,
                                     juce::ModalCallbackFunction::create (
                                         [safe = juce::Component::SafePointer<Content> (this), name] (int r)
                                         {
                                             if (auto* content = safe.getComponent())
                                             {
                                                 content->onReplacePresetResult (r, name);
                                                 content->restoreSearchFocus();
                                             }
                                         }),
                                     true);
            return;
        }
        savePresetOrSayWhy (name);
    }
    requestRepaintAll();
}

void Content::onReplacePresetResult (int result, const juce::String& name)
{
    if (result != 1 || name.isEmpty())
        return;
    savePresetOrSayWhy (name);
    requestRepaintAll();
}

void Content::savePresetOrSayWhy (const juce::String& name)
{
    juce::String why;
    if (processor->saveUserPreset (name, &why))
    {
        // The stored file is now the current preset: its card is listed and highlighted at once.
        rebuildPresetList();
        return;
    }
    showNotice ("Preset no guardado", utf8 ("No se ha guardado el preset \"") + name + "\". " + why);
}

void Content::onDeletePresetResult (int result, const juce::File& file)
{
    if (result != kDeleteItem || file == juce::File())
        return;

    // A file that has already disappeared skips the move, and the rebuild below just drops its
    // card.
    if (file.exists())
    {
        // Only a preset file of the folder itself, never anything a card could name elsewhere; the file is moved,
        // never deleted, and stays where it is when the move fails.
        if (file.getParentDirectory() != processor->getPresetsFolder() || ! vx::platform::moveToTrash (file))
            return;
    }
    rebuildPresetList();
    requestRepaintAll();
}

} // namespace vxui
