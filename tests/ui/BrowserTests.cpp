// Preset browser: opening and closing, categories, search, favourites, loading by press and double press, the
// save dialog and its replace question, deletion into the sandbox's trash, scrolling by wheel and by the bar,
// the detail panel, and what hover and presses repaint. Everything goes through the canvas's own dispatch.
#include "UiTestKit.h"
#include "support/MessagePump.h"

#include "processor/FactoryPresets.h"
#include "processor/Platform.h"
#include "ui/Browser.h"
#include "ui/Theme.h"

#include <sys/mount.h>
#include <unistd.h>

namespace
{
using uitest::EditorFixture;
namespace browser = vxui::browser;

// JUCE's String constructor from a char pointer expects plain ASCII, so literals with accents such
// as "Altar Neón" must go through fromUTF8 or they would not compare equal to the names the
// browser lists.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Fixed points on the canvas, used with click, move and controlAt. They are absolute, so a change
// of layout must be followed here. For example kTrackPoint has x = 1168 because the scroll track
// is 4 wide and starts at 1166, and kOutside has x = 30, left of the panel.
const juce::Point<float> kPresetBox { 600.0f, 30.0f };
const juce::Point<float> kCloseButton { 1440.0f, 118.0f };
const juce::Point<float> kOutside { 30.0f, 500.0f };
const juce::Point<float> kInsidePanel { 1000.0f, 120.0f };   // the results counter: no control
const juce::Point<float> kSaveButton { 1340.0f, 800.0f };
const juce::Point<float> kFolderButton { 1340.0f, 850.0f };
const juce::Point<float> kTrackPoint { 1168.0f, 500.0f };

// Size of the factory bank. It is also the index at which user presets start when they are stepped
// through: the second user card gets 260 + 1 = 261.
constexpr int kFactoryCount = 260;
// Positions in vxui::browserCategories(), whose order the first test below pins. Three special
// lists come first, then the twelve factory categories from LEAD at 3, so PAD is 6 and SECUENCIA
// is 13.
constexpr int kCategoryTodos = 0, kCategoryFavourites = 1, kCategoryUser = 2, kCategoryPad = 6,
              kCategoryCampanas = 9, kCategoryAtmosfera = 10, kCategorySecuencia = 13;

// Category rows start at y = 166 and lie 44 apart; 19 more lands inside the row. PAD, row 6, gives
// 166 + 264 + 19 = 449.
juce::Point<float> categoryPoint (int i) { return { 200.0f, 166.0f + 44.0f * (float) i + 19.0f }; }

using uitest::openDialog;
using uitest::buttonOf;

// The prefix keeps these pictures apart from those saved under the same short name by other users
// of uitest::saveSnapshot.
void saveSnapshot (const juce::Image& image, const juce::String& name) { uitest::saveSnapshot (image, "browser-" + name); }

// Replaces the canvas's two outward hooks, the popup menu and the folder opener, by recorders. No
// real menu appears in a test: it is stored in shownMenus, and the test plays the user's choice by
// calling the entry of menuResults with the same index.
struct BrowserTest : public EditorFixture
{
    std::vector<juce::PopupMenu> shownMenus;
    std::vector<std::function<void (int)>> menuResults;
    std::vector<juce::File> revealed;

    void SetUp() override
    {
        // The base set-up has to run first, because the hooks are set on the canvas that content()
        // returns. They belong to that one canvas: a test that closes and reopens the editor must
        // install them again.
        EditorFixture::SetUp();
        content().menuPresenter = [this] (const juce::PopupMenu& m, std::function<void (int)> result)
        {
            // Both vectors grow together, so shownMenus[i] and menuResults[i] belong to the same
            // right press. The menu is copied, which keeps it readable after the presenter has
            // returned.
            shownMenus.push_back (m);
            menuResults.push_back (std::move (result));
        };
        content().folderRevealer = [this] (const juce::File& folder) { revealed.push_back (folder); };
    }

    void TearDown() override
    {
        // A dialog a test left open must not outlive its editor's test.
        closeEditor();
        // Gives messages still queued by the closed editor or its dialog 100 ms to be delivered
        // while the processor and the sandboxed home still exist; the base tear-down comes after
        // that.
        pumpMessages (100);
        EditorFixture::TearDown();
    }

    juce::File presetsFolder() { return processor->getPresetsFolder(); }

    // A minimal user preset file: the parameter tree's root type with nothing in it.
    juce::File writeUserPreset (const juce::String& fileName, const juce::String& extra = {})
    {
        // The name is used as given, extension included, so a test can also write a file the
        // browser should skip, such as "nota.txt".
        auto file = presetsFolder().getChildFile (fileName);
        // The extra text goes straight after the element name and so must begin with a blank: "
        // presetName=\"otro\"" yields <VELQORA presetName="otro"/>.
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VELQORA" + extra + "/>\n");
        return file;
    }

    // Opens the browser as a user does, through the preset box. A failed ASSERT in this and the
    // other void helpers leaves just the helper; the calling test carries on.
    void openByPresetBox()
    {
        click (kPresetBox);
        ASSERT_TRUE (content().browserOpen);
    }

    // The click rebuilds the card list and puts the scroll back to 0, so card positions worked out
    // before it no longer hold.
    void chooseCategory (int i) { click (categoryPoint (i)); }

    // Replaces the whole search text, then runs the message loop: JUCE's TextEditor reports a
    // change through a posted message, so without the pump the list would still show the old
    // search.
    void typeSearch (const juce::String& text)
    {
        ASSERT_NE (content().searchEditor, nullptr);
        content().searchEditor->setText (text);
        pumpMessages (60);
    }

    // A reference to the canvas's live list, not a copy. Clicks and searches rebuild that list, so
    // a test that needs an entry's name afterwards copies the name first.
    const std::vector<vxui::PresetListEntry>& cards() { return content().presetList; }

    // Names in display order, copied, so that a whole list can be compared in one expectation.
    juce::StringArray cardNames()
    {
        juce::StringArray names;
        for (const auto& e : cards())
            names.add (e.name);
        return names;
    }

    // The rectangle follows the current scroll, so it has to be asked for again after scrolling.
    // Cards fill two columns, at x = 352 and x = 760, in rows 70 high from y = 166: unscrolled,
    // card 2 is the left one of the second row, at (352, 236).
    juce::Rectangle<float> card (int i) { return browser::cardRect (i, content().browserScroll); }
    // A point on the card away from its star.
    juce::Point<float> cardPoint (int i) { return card (i).getTopLeft() + juce::Point<float> (100.0f, 29.0f); }
    // Centre of the 20 by 20 star box that starts at (356, 19) within the card: 356 + 10 and 19 +
    // 10.
    juce::Point<float> starPoint (int i) { return card (i).getTopLeft() + juce::Point<float> (366.0f, 29.0f); }

    // Gives -1 when no card has the name, and the first position when a factory and a user card
    // share it. The comparison respects case and accents.
    int cardIndexOf (const juce::String& name) { return cardNames().indexOf (name); }

    // On a factory card this loads the preset like a left press; on a user card it asks for the
    // delete menu instead, which ends up in shownMenus.
    void rightClick (juce::Point<float> p) { click (p, rightButton()); }

    // A double press as JUCE sends it, then the messages that follow it.
    void doublePress (juce::Point<float> p)
    {
        doubleClick (p);
        pumpMessages (60);
    }

    juce::String favouritesFileText()
    {
        const auto file = home->userFile ("favoritos.txt");
        return file.existsAsFile() ? file.loadFileAsString() : juce::String ("<none>");
    }

    // Runs the whole save path: GUARDAR, a name in the dialog's text field "n", then a button.
    // triggerClick works through a posted message, hence the pump before returning. When the name
    // maps to an existing file, the replace question is open on return and the caller has to
    // answer it with answerDialog.
    void saveThroughDialog (const juce::String& typed, const char* button = "Guardar")
    {
        click (kSaveButton);
        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getTextEditor ("n"), nullptr);
        window->getTextEditor ("n")->setText (typed);
        auto* b = buttonOf (*window, button);
        ASSERT_NE (b, nullptr);
        b->triggerClick();
        pumpMessages (150);
    }

    // Presses a button of the dialog that is already open and waits for its result to be handled.
    // The button texts are the visible Spanish ones, so a changed label makes the lookup fail
    // here.
    void answerDialog (const char* button)
    {
        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        auto* b = buttonOf (*window, button);
        ASSERT_NE (b, nullptr);
        b->triggerClick();
        pumpMessages (150);
    }

    // The freedesktop.org trash in its default place below the home folder. Moved files go to
    // files/ and their records to info/. It is taken from the fixture's own home, so the real
    // user's trash stays out of the tests.
    juce::File trashFolder() { return juce::File (home->path).getChildFile (".local/share/Trash"); }
};

//======================================================================================================================
TEST (BrowserText, CategoriesAndSearchNormalisation)
{
    // The complete list in order. The category constants above and the click positions both depend
    // on it: inserting a name would shift each index after it.
    const juce::StringArray expected { "TODOS", "FAVORITOS", "MIS PRESETS", "LEAD", "BAJO", "SUB", "PAD", "PLUCK",
                                       "KEYS", "CAMPANAS", utf8 ("ATMÓSFERA"), "TEXTURA", "ARPEGIO", "SECUENCIA", "FX" };
    EXPECT_EQ (vxui::browserCategories(), expected);
    // The twelve names after the special ones must equal the factory categories entry by entry,
    // since presets are matched to a browser category by name.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (vxui::browserCategories()[browser::firstFactoryCategory + i], vx::getPresetCategories()[i]);

    // Normalising lowers the case and strips accents, with ñ becoming n, while blanks stay. "Señal
    // Cristalina" becomes "senal cristalina". Accented capitals are covered separately, because
    // lowering and stripping both have to work on them.
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "Atmosfera", "atmosfera" },
        { "ATMÓSFERA", "atmosfera" },
        { "Señal Cristalina", "senal cristalina" },
        { "ÁÉÍÓÚÑ áéíóúñ", "aeioun aeioun" },
        { "CAMPANAS", "campanas" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vxui::normaliseSearchText (utf8 (c.in)), utf8 (c.out)) << c.in;
}

TEST (BrowserText, FactoryRecordValueReadsTheParameterField)
{
    // A factory record is a line of fields split at "|". Field 3, counting from 0, holds the
    // comma-separated parameters. The empty quote argument keeps fromTokens from treating
    // quotation marks as special.
    const auto fields = juce::StringArray::fromTokens ("N|C|D|mode=2,glide= 0.05,w_on,w_tab=x,mode=1|r|f|", "|", "");
    // The fallback of 7 differs from each expected reading, so a value that was really read as 0
    // cannot be confused with a parameter that was not found. "mode" occurs twice, as 2 and as 1,
    // and must give 2.
    struct Case { const char* key; float fallback; float expected; };
    const Case cases[] = {
        { "mode", 7.0f, 2.0f },      // the first matching piece wins
        { "glide", 7.0f, 0.05f },    // leading blanks skipped
        { "w_on", 7.0f, 0.0f },      // a piece without "=" reads 0
        { "w_tab", 7.0f, 0.0f },     // unreadable reads 0
        { "g_on", 7.0f, 7.0f },      // no piece: the default
        { "mod", 3.0f, 3.0f },       // ids are compared whole
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (vxui::factoryRecordValue (fields, c.key, c.fallback), c.expected) << c.key;

    // With just two fields there is no parameter field at all; the lookup must return the
    // fallback, 4, instead of reading past the end.
    EXPECT_FLOAT_EQ (vxui::factoryRecordValue (juce::StringArray ({ "N", "C" }), "mode", 4.0f), 4.0f);
}

TEST (BrowserText, FactorySummaryRows)
{
    // Each record goes with the exact rows expected, in order. SECUENCIA appears just when seq_on
    // is 1, so a summary has four or five rows. MACROS is last and has the same text in all four
    // cases.
    struct Case { const char* record; std::vector<std::pair<const char*, const char*>> rows; };
    // The first record has two effect entries with 3 as their second number and one with 2, and
    // gives "DELAY · REVERB": each name once. Glide 0.05 adds "con glide" to LEGATO while 0.001
    // does not. Out-of-range values still give a label: mode 9 reads LEGATO, mode -3 reads POLI
    // and w_tab 99 reads ÓRGANO. The last record names no engine switch and shows all three
    // engines, so an absent switch counts as on.
    const Case cases[] = {
        { "N|C|D|w_on=0,g_on=1,c_on=1,mode=2,glide=0.05|r|0:3:0:1;1:3:1;3:2:0:0.5|",
          { { "MOTORES", "GRANO + CUERPO" }, { "MODO", "LEGATO con glide" }, { "EFECTOS", "DELAY · REVERB" },
            { "MACROS", "Brillo · Movimiento · Espacio · Suciedad" } } },
        { "N|C|D|w_tab=1,g_on=0,c_on=0,seq_on=1,seq_mode=0|r||",
          { { "MOTORES", "ONDA · ANALÓGICA" }, { "MODO", "POLI" }, { "EFECTOS", "Sin efectos" },
            { "SECUENCIA", "Arpegiador · toca y mantén" }, { "MACROS", "Brillo · Movimiento · Espacio · Suciedad" } } },
        { "N|C|D|w_on=0,g_on=0,c_on=0,mode=9,glide=0.001,seq_on=1,w_tab=99|r|0:0:0;;x",
          { { "MOTORES", "" }, { "MODO", "LEGATO" }, { "EFECTOS", "Sin efectos" },
            { "SECUENCIA", "Secuenciador · toca y mantén" }, { "MACROS", "Brillo · Movimiento · Espacio · Suciedad" } } },
        { "N|C|D|w_tab=99,mode=-3",   // fewer than six fields: no effect list
          { { "MOTORES", "ONDA · ÓRGANO + GRANO + CUERPO" }, { "MODO", "POLI" }, { "EFECTOS", "Sin efectos" },
            { "MACROS", "Brillo · Movimiento · Espacio · Suciedad" } } },
    };
    for (const auto& c : cases)
    {
        const auto rows = vxui::factorySummaryRows (juce::StringArray::fromTokens (utf8 (c.record), "|", ""));
        // The sizes have to agree before the loop indexes both lists with the same i; ASSERT stops
        // the test here when they differ.
        ASSERT_EQ (rows.size(), c.rows.size()) << c.record;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (rows[i].caption, c.rows[i].first) << c.record;
            EXPECT_EQ (rows[i].value, utf8 (c.rows[i].second)) << c.record;
        }
    }
}

//======================================================================================================================
TEST_F (BrowserTest, OpensFromThePresetBoxAndClosesByButtonOutsideAndEscape)
{
    openByPresetBox();
    ASSERT_NE (content().searchEditor, nullptr);
    // The plain pointer is kept to check, after each way of closing, that the canvas hides this
    // same field and does not destroy or replace it.
    auto* field = content().searchEditor.get();
    EXPECT_TRUE (field->isVisible());
    EXPECT_EQ (field->getParentComponent(), &content());
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (352, 96, 520, 44));
    EXPECT_EQ (field->getTextToShowWhenEmpty(), "Buscar: nombre, tipo o sonido...");
    EXPECT_EQ (content().browserCategory, 3) << "the current factory preset's category, LEAD";

    // While open the browser takes every point; inside the panel off any control nothing happens.
    EXPECT_EQ (content().controlAt (kPresetBox), browser::outsideId);
    EXPECT_EQ (content().controlAt (kInsidePanel), browser::panelId);
    click (kInsidePanel);
    EXPECT_TRUE (content().browserOpen);

    // The closing actions are stored as functions so that all three share one set of checks.
    // Escape is handed to the search field itself, and its effect needs the message loop to run.
    struct Case { const char* what; std::function<void()> close; };
    const Case cases[] = {
        { "CERRAR", [&] { click (kCloseButton); } },
        { "outside the panel", [&] { click (kOutside); } },
        { "Escape in the search field",
          [&] { content().searchEditor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); pumpMessages (60); } },
    };
    for (const auto& c : cases)
    {
        // Each case closes the browser, so the next one has to open it again; the first finds it
        // still open.
        if (! content().browserOpen)
            openByPresetBox();
        // Opening repaints as well. Clearing the record here makes sure that the full-canvas
        // repaint found below comes from the closing.
        repaints.clear();
        c.close();
        EXPECT_FALSE (content().browserOpen) << c.what;
        EXPECT_FALSE (field->isVisible()) << c.what;
        EXPECT_NE (std::find (repaints.begin(), repaints.end(), content().getLocalBounds()), repaints.end()) << c.what;
        EXPECT_EQ (content().searchEditor.get(), field) << "the field lives as long as the canvas";
    }
}

TEST_F (BrowserTest, OpeningSelectsTheCurrentPresetsCategoryAndScrollsToIt)
{
    writeUserPreset ("Mio.velqora");
    struct Case { const char* name; const char* category; int expected; };
    const Case cases[] = {
        { "Mio", "USUARIO", kCategoryUser },
        { "Altar Neón", "PAD", kCategoryPad },
        { "Algo", "OTRA", kCategoryTodos },
        { "Astro Perdido", "CAMPANAS", kCategoryCampanas },
    };
    for (const auto& c : cases)
    {
        // Sets name, category and index without loading a preset. The browser is then opened
        // directly, since this test is about what opening selects and not about the click.
        processor->setPresetIdentity (utf8 (c.name), utf8 (c.category), 0);
        content().openBrowser();
        EXPECT_EQ (content().browserCategory, c.expected) << c.name;
        content().closeBrowser();
    }

    // The current preset's row is brought to 200 units under the list's top, within the scroll's range; a
    // preset that is not listed leaves the scroll as the list left it.
    struct ScrollCase { const char* name; float scroll; };
    // With two cards a row, bank 52 is row 26: 26 * 70 - 200 = 1620. Mio.velqora makes 261 cards,
    // or 131 rows, so the largest scroll is 131 * 70 - 734 = 8436. Bank 259, row 129, would want
    // 8830 and is held at 8436. "Nada" is not listed and keeps the scroll of the case before it,
    // so the last two cases must stay in this order.
    const ScrollCase scrolls[] = {
        { "Abismo Afilado", 26.0f * 70.0f - 200.0f },                 // bank 52, row 26
        { "Voltio Tranquilo", 14.0f * 70.0f - 200.0f },               // bank 28, row 14
        { "Chispa Afilada", 0.0f },                                    // bank 4, row 2: 140 - 200 is below 0
        { "Viento Torcido", browser::maxScroll (kFactoryCount + 1) },  // bank 259, past the largest scroll
        { "Nada", browser::maxScroll (kFactoryCount + 1) },
    };
    for (const auto& c : scrolls)
    {
        processor->setPresetIdentity (utf8 (c.name), "OTRA", 0);
        content().openBrowser();
        EXPECT_EQ (content().browserCategory, kCategoryTodos);
        EXPECT_FLOAT_EQ (content().browserScroll, c.scroll) << c.name;
        content().closeBrowser();
    }
}

TEST_F (BrowserTest, CategoryClicksListTheirCards)
{
    writeUserPreset ("b.velqora");
    writeUserPreset ("A.velqora");
    writeUserPreset ("Mi.sonido.final.velqora");
    writeUserPreset ("nota.txt");
    presetsFolder().getChildFile ("sub").createDirectory();
    presetsFolder().getChildFile ("sub/Oculto.velqora").replaceWithText ("<VELQORA/>");
    processor->toggleFavourite ("Sub Suave");
    processor->toggleFavourite ("b");
    processor->toggleFavourite (utf8 ("Altar Neón"));
    processor->toggleFavourite ("No existe");

    openByPresetBox();
    struct Case { int category; int count; const char* first; const char* last; };
    const Case cases[] = {
        { kCategoryTodos, kFactoryCount + 3, "Neón de Medianoche", "Mi.sonido.final" },
        { kCategoryFavourites, 3, "Sub Suave", "b" },   // factory cards in bank order, then user cards
        { kCategoryUser, 3, "A", "Mi.sonido.final" },
        { kCategoryPad, 31, "Altar Neón", "Voz del Más Allá" },
        { kCategoryAtmosfera, 21, "Abismo Helado", "Vacío Púrpura" },
        { 14, 20, "Agujero Oscuro", "Viento Torcido" },
    };
    for (const auto& c : cases)
    {
        chooseCategory (c.category);
        EXPECT_EQ (content().browserCategory, c.category);
        ASSERT_EQ ((int) cards().size(), c.count) << c.category;
        EXPECT_EQ (cards().front().name, utf8 (c.first)) << c.category;
        EXPECT_EQ (cards().back().name, utf8 (c.last)) << c.category;
        EXPECT_FLOAT_EQ (content().browserScroll, 0.0f);
    }

    chooseCategory (kCategoryFavourites);
    juce::StringArray favourites;
    favourites.addArray ({ juce::String ("Sub Suave"), utf8 ("Altar Neón"), juce::String ("b") });
    EXPECT_EQ (cardNames(), favourites);
    EXPECT_EQ (content().countPresetsInCategory (kCategoryFavourites), 3) << "the count is of the cards listed";
    EXPECT_TRUE (processor->favourites.contains ("No existe")) << "a name with no preset stays a favourite";

    chooseCategory (kCategoryUser);
    EXPECT_EQ (cardNames(), juce::StringArray ({ "A", "b", "Mi.sonido.final" })) << "sorted by path ignoring case";
    EXPECT_EQ (cards()[0].category, "MIS PRESETS");
    EXPECT_EQ (cards()[0].description, "Preset guardado por ti");
    EXPECT_EQ (cards()[0].factoryIndex, -1);
    EXPECT_EQ (cards()[0].file, presetsFolder().getChildFile ("A.velqora"));

    EXPECT_EQ (content().countPresetsInCategory (kCategoryTodos), kFactoryCount + 3);
    EXPECT_EQ (content().countPresetsInCategory (kCategoryUser), 3);
    EXPECT_EQ (content().countPresetsInCategory (kCategoryCampanas), 19);
    EXPECT_EQ (content().countPresetsInCategory (15), 0);
}

TEST_F (BrowserTest, SearchIgnoresAccentsAndCase)
{
    writeUserPreset ("Campo Abierto.velqora");
    writeUserPreset ("Otro.velqora");
    openByPresetBox();
    chooseCategory (kCategoryTodos);

    // Every card the search keeps matches it, and every preset that matches is kept.
    const auto matches = [] (const juce::String& query, const juce::String& text)
    { return vxui::normaliseSearchText (text).contains (vxui::normaliseSearchText (query)); };
    struct Case { const char* typed; int ofCategory; const char* category; };
    // Upper case, missing accents and surrounding blanks all have to find the same cards. The
    // number is how many cards of that category exist, so the search has to keep the whole
    // category.
    const Case cases[] = {
        { "camp", 19, "CAMPANAS" },
        { "CAMP", 19, "CAMPANAS" },
        { "Atmosfera", 21, "ATMÓSFERA" },
        { "  atmÓsfera ", 21, "ATMÓSFERA" },
    };
    for (const auto& c : cases)
    {
        typeSearch (utf8 (c.typed));
        const auto query = utf8 (c.typed).trim();
        int expected = 0, ofCategory = 0;
        // Works out the expected count straight from the factory bank: a preset matches when the
        // text is part of its name, category or description. Together with the check of each card
        // below, an equal count shows that no match is missing and nothing else is kept.
        for (const auto& p : vx::getFactoryPresets())
            expected += matches (query, p.name) || matches (query, p.category) || matches (query, p.description) ? 1 : 0;
        // The user presets are added by hand: "Campo Abierto" can match by name, while "Otro"
        // contains none of the queries in the table.
        expected += matches (query, "Campo Abierto") ? 1 : 0;
        EXPECT_EQ ((int) cards().size(), expected) << c.typed;
        for (const auto& e : cards())
        {
            EXPECT_TRUE (matches (query, e.name) || matches (query, e.category) || matches (query, e.description))
                << c.typed << ": " << e.name;
            ofCategory += e.category == utf8 (c.category) ? 1 : 0;
        }
        EXPECT_EQ (ofCategory, c.ofCategory) << c.typed;
    }

    typeSearch ("camp");
    EXPECT_GE (cardIndexOf ("Campo Abierto"), 0) << "user presets are found by name";

    // "mis" is part of "MIS PRESETS", the category text of user cards. Factory cards may match it
    // too, so just the user ones are counted.
    typeSearch ("mis");
    int users = 0;
    for (const auto& e : cards())
        users += e.factoryIndex < 0 ? 1 : 0;
    EXPECT_EQ (users, 2) << "\"mis\" finds every user preset by its category";

    // User cards all carry the description "Preset guardado por ti", which contains this word.
    // They would flood the result if their description were searched like that of the factory
    // cards.
    typeSearch ("guardado");
    for (const auto& e : cards())
        EXPECT_GE (e.factoryIndex, 0) << "a user preset's description is not searched";

    // The search combines with the category and stays for the next opening.
    typeSearch ("camp");
    // Both filters apply at once: "camp" alone also finds factory cards, but under MIS PRESETS
    // just the one user file is left.
    chooseCategory (kCategoryUser);
    EXPECT_EQ (cardNames(), juce::StringArray ({ "Campo Abierto" }));
    click (kCloseButton);
    openByPresetBox();
    EXPECT_EQ (content().searchEditor->getText(), "camp");
    EXPECT_EQ (content().searchText, "camp");

    typeSearch ("zzzz");
    EXPECT_TRUE (cards().empty());
}

//======================================================================================================================
TEST_F (BrowserTest, StarTogglesTheFavouriteWithoutLoading)
{
    openByPresetBox();
    chooseCategory (kCategoryTodos);
    // Copies of the name and of the current preset, taken before the click, since the star may
    // change the list but must leave the loaded preset alone.
    const auto name = cards()[1].name;
    const auto before = processor->getPresetNameCopy();

    click (starPoint (1));
    EXPECT_EQ (processor->favourites, juce::StringArray ({ name }));
    EXPECT_EQ (favouritesFileText(), name);
    EXPECT_EQ (processor->getPresetNameCopy(), before) << "the star loads nothing";
    EXPECT_TRUE (content().browserOpen);

    const auto third = cards()[3].name;
    click (starPoint (3));
    // The file holds one name per line, joined by CR LF without a final line break, in the order
    // of starring. Removing the first leaves the second alone, with no stray separator.
    EXPECT_EQ (favouritesFileText(), name + "\r\n" + third);
    click (starPoint (1));
    EXPECT_EQ (favouritesFileText(), third);

    // Under FAVORITOS, un-starring removes the card at once.
    chooseCategory (kCategoryFavourites);
    ASSERT_EQ (cardNames(), juce::StringArray ({ third }));
    click (starPoint (0));
    EXPECT_TRUE (cards().empty());
    EXPECT_EQ (favouritesFileText(), "");
    EXPECT_EQ (processor->getPresetNameCopy(), before);
}

TEST_F (BrowserTest, AStarThatCannotBeStoredIsSaidSo)
{
    ASSERT_TRUE (home->userFile ("favoritos.txt").createDirectory());
    openByPresetBox();
    chooseCategory (kCategoryTodos);
    const auto name = cards()[1].name;
    click (starPoint (1));
    EXPECT_EQ (processor->favourites, juce::StringArray ({ name })) << "the star is set for this window";
    auto* notice = openDialog();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), "Favoritos");
    answerDialog ("Aceptar");
    EXPECT_TRUE (home->userFile ("favoritos.txt").isDirectory());
}

TEST_F (BrowserTest, PressLoadsAndDoublePressLoadsAndCloses)
{
    openByPresetBox();
    chooseCategory (kCategoryTodos);

    click (cardPoint (2));
    EXPECT_EQ (processor->getPresetNameCopy(), vx::getFactoryPresets()[2].name);
    EXPECT_EQ (processor->presetIndex, 2);
    EXPECT_TRUE (content().browserOpen) << "a single press loads and keeps the browser open";

    rightClick (cardPoint (4));
    EXPECT_EQ (processor->presetIndex, 4) << "a right press on a factory card loads it too";
    EXPECT_TRUE (shownMenus.empty());

    // A card lying over a TOCAR knob: the double click that closes the browser must not reach the knob.
    int target = -1;
    juce::Point<float> at;
    // Searches the first 20 cards for one that covers a knob of the page underneath. The card is
    // shrunk by 4 to stay off its edge, and the point must be more than 20 from the star, or the
    // press would toggle a favourite instead of loading.
    for (int i = 0; i < 20 && target < 0; ++i)
        for (const auto& k : vxui::playKnobs())
            if (card (i).reduced (4.0f).contains (k.x, k.y) && juce::Point<float> (k.x, k.y).getDistanceFrom (starPoint (i)) > 20.0f)
            {
                target = i;
                at = { k.x, k.y };
                break;
            }
    ASSERT_GE (target, 0);
    // Card ids start at 5000 and add the card's index. With the browser open the point must belong
    // to the card, not to the knob below it.
    EXPECT_GE (content().controlAt (at), 5000);
    // Forgets the parameter gestures recorded so far, so that the check for gestures below
    // concerns the double press alone.
    host.clear();
    doublePress (at);
    EXPECT_FALSE (content().browserOpen);
    EXPECT_FALSE (content().searchEditor->isVisible());
    EXPECT_EQ (processor->presetIndex, target);
    EXPECT_EQ (processor->getPresetNameCopy(), vx::getFactoryPresets()[(size_t) target].name);
    EXPECT_TRUE (host.gestureBegins.empty()) << "no knob under the card was reset";
    // Shows that the check above meant something: once the browser is closed, the very same point
    // does hit a knob.
    EXPECT_TRUE (content().isKnob (content().controlAt (at))) << "a knob lies under the card";
}

TEST_F (BrowserTest, UserCardLoadsWithItsSteppingIndex)
{
    // The stored name "otro" differs from the file name on purpose: the loaded preset must be
    // called "b".
    writeUserPreset ("b.velqora", " presetName=\"otro\"");
    writeUserPreset ("A.velqora");
    writeUserPreset ("c.d.velqora");
    // Valid XML with a foreign root element. It is listed like other presets, because the list
    // goes by file name, and is refused just when it is loaded.
    writeUserPreset ("Raro.velqora").replaceWithText ("<OTRO/>");

    openByPresetBox();
    chooseCategory (kCategoryUser);
    ASSERT_EQ (cardNames(), juce::StringArray ({ "A", "b", "c.d", "Raro" }));

    click (cardPoint (1));
    EXPECT_EQ (processor->getPresetNameCopy(), "b") << "named after the file";
    EXPECT_EQ (processor->presetCat, "USUARIO");
    // User presets continue the numbering after the bank in list order: A is 260 and b is 261. The
    // failed load further down must leave this index as it is.
    EXPECT_EQ (processor->presetIndex, kFactoryCount + 1);

    doublePress (cardPoint (3));
    EXPECT_EQ (processor->getPresetNameCopy(), "b") << "a foreign file loads nothing";
    EXPECT_EQ (processor->presetIndex, kFactoryCount + 1);
    EXPECT_FALSE (content().browserOpen) << "a failed load by double press closes too";
}

//======================================================================================================================
TEST_F (BrowserTest, SaveDialogSavesANewNameAndSkipsAnEmptyOne)
{
    openByPresetBox();
    click (kSaveButton);
    auto* window = openDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Guardar preset");
    // The dialog's field "n" starts with the current preset's name, so confirming at once would
    // save under that name.
    EXPECT_EQ (window->getTextEditor ("n")->getText(), processor->getPresetNameCopy());
    EXPECT_TRUE (content().browserOpen) << "the browser stays open behind the dialog";
    answerDialog ("Cancelar");
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_TRUE (presetsFolder().findChildFiles (juce::File::findFiles, false).isEmpty());

    // Remembers the list's length before saving. The save changes the current name and repaints
    // the canvas, but the new card appears when the list is next rebuilt, here by choosing a
    // category.
    const int listed = (int) cards().size();
    repaints.clear();
    // The blanks around the name are trimmed: both the file and the current preset are called "Mi
    // Pad".
    saveThroughDialog ("  Mi Pad  ");
    EXPECT_EQ (openDialog(), nullptr) << "a new name asks nothing";
    EXPECT_TRUE (presetsFolder().getChildFile ("Mi Pad.velqora").existsAsFile());
    EXPECT_EQ (processor->getPresetNameCopy(), "Mi Pad");
    EXPECT_EQ (processor->presetCat, "USUARIO");
    EXPECT_EQ ((int) cards().size(), listed) << "the list is rebuilt only later";
    EXPECT_NE (std::find (repaints.begin(), repaints.end(), content().getLocalBounds()), repaints.end());

    saveThroughDialog ("   ");
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 1) << "a blank name saves nothing";
    EXPECT_EQ (processor->getPresetNameCopy(), "Mi Pad");

    // A name with nothing a file name may keep is saved under the fallback file name.
    saveThroughDialog ("::");
    EXPECT_EQ (openDialog(), nullptr);
    // Both colons are dropped from the file name, which would leave nothing, so "Preset" is used.
    EXPECT_TRUE (presetsFolder().getChildFile ("Preset.velqora").existsAsFile());
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 2);

    chooseCategory (kCategoryUser);
    EXPECT_EQ (cardNames(), juce::StringArray ({ "Mi Pad", "Preset" }));
}

TEST_F (BrowserTest, SavingOverAnExistingFileAsksFirst)
{
    const auto existing = presetsFolder().getChildFile ("Pad 12.velqora");
    existing.replaceWithText ("<VELQORA presetName=\"Pad 12\"/>");
    const auto original = existing.loadFileAsString();
    openByPresetBox();
    const auto current = processor->getPresetNameCopy();

    struct Case { const char* typed; const char* answer; bool replaced; };
    const Case cases[] = {
        { "Pad 12", "Cancelar", false },
        { "Pad: 1/2", "Cancelar", false },   // cleans to the same file name
        { "Pad: 1/2", "Aceptar", true },
    };
    for (const auto& c : cases)
    {
        saveThroughDialog (c.typed);
        auto* question = openDialog();
        ASSERT_NE (question, nullptr) << c.typed;
        EXPECT_EQ (question->getName(), "Reemplazar preset");
        EXPECT_TRUE (question->getTextEditor ("n") == nullptr);
        EXPECT_EQ (existing.loadFileAsString(), original) << "nothing is written while asking";
        answerDialog (c.answer);
        EXPECT_EQ (openDialog(), nullptr);
        EXPECT_EQ (existing.loadFileAsString() != original, c.replaced) << c.typed;
        EXPECT_EQ (processor->getPresetNameCopy(), c.replaced ? juce::String ("Pad 12") : current) << c.typed;
    }
    EXPECT_TRUE (existing.loadFileAsString().contains ("PARAM"));
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 1);
}

// The presets folder refuses every write for the object's lifetime: a read-only tmpfs over it when the test runs as
// root (whom permissions do not stop), else the folder's own permissions.
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        if (::geteuid() == 0)
            mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        else
            folder.setReadOnly (true);
    }
    ~ReadOnlyFolder()
    {
        if (mounted)
            ::umount (folder.getFullPathName().toRawUTF8());
        else
            folder.setReadOnly (false);
    }
    bool refusesWrites() const { return ! vx::platform::canCreateFilesIn (folder); }

    juce::File folder;
    bool mounted = false;
};

TEST_F (BrowserTest, AFailedSaveSaysSoAndChangesNothing)
{
    openByPresetBox();
    const auto name = processor->getPresetNameCopy();
    const auto index = processor->presetIndex;
    const ReadOnlyFolder readOnly (presetsFolder());
    if (! readOnly.refusesWrites())
        GTEST_SKIP() << "the presets folder cannot be made read-only here";

    saveThroughDialog ("Nuevo");
    auto* notice = openDialog();
    ASSERT_NE (notice, nullptr) << "the failure is shown";
    EXPECT_EQ (notice->getName(), "Preset no guardado");
    const auto message = notice->getProperties()["message"].toString();
    EXPECT_TRUE (message.contains ("\"Nuevo\"")) << message;
    EXPECT_TRUE (message.contains ("no admite escritura")) << message;
    EXPECT_EQ (processor->getPresetNameCopy(), name);
    EXPECT_EQ (processor->presetIndex, index);
    EXPECT_TRUE (presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty())
        << "nothing is written, not even a temporary file";
    answerDialog ("Aceptar");
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_TRUE (content().browserOpen);
}

TEST_F (BrowserTest, LongNamesSaveThroughTheDialog)
{
    openByPresetBox();
    for (const auto& typed : { juce::String::repeatedString (utf8 ("Ñ"), 130),
                               juce::String::repeatedString (utf8 ("\xf0\x9f\x8e\xb9"), 70) })
    {
        saveThroughDialog (typed);
        EXPECT_EQ (openDialog(), nullptr) << "no failure to show";
        const auto files = processor->getUserPresetFiles();
        ASSERT_EQ (files.size(), 1);
        EXPECT_TRUE (typed.startsWith (files[0].getFileNameWithoutExtension()));
        EXPECT_EQ (processor->getPresetNameCopy(), files[0].getFileNameWithoutExtension());
        files[0].deleteFile();
    }
}

// After a save the stored file is the current preset for every part of the editor: the name, the card's halo and
// the detail panel, the arrows' place in the list, and all of it again after the host reloads the state.
TEST_F (BrowserTest, TheSavedFileIsTheCurrentPresetEverywhere)
{
    writeUserPreset ("A.velqora");
    writeUserPreset ("Z.velqora");
    openByPresetBox();
    chooseCategory (kCategoryUser);
    saveThroughDialog (utf8 ("Mi Pad: 1/2 ñandú"));
    const auto stored = utf8 ("Mi Pad 12 ñandú");

    const auto glow = vxui::themePalette (processor->theme).colour (6);
    const auto halo = juce::Colour (0xff1a1921).overlaidWith (glow.withAlpha (0.3f));
    const auto expectCurrentEverywhere = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (processor->getPresetNameCopy(), stored);
        EXPECT_EQ (processor->presetIndex, kFactoryCount + 1);
        juce::StringArray expected;
        expected.addArray ({ juce::String ("A"), stored, juce::String ("Z") });
        ASSERT_EQ (cardNames(), expected);
        move ({ 1000.0f, 120.0f });
        const auto image = snapshot();
        for (int i = 0; i < 3; ++i)
        {
            const auto r = card (i).toNearestInt();
            const int pixels = uitest::countNear (image, { r.getX() - 3, r.getY() + 10, 3, 40 }, halo, 16);
            if (i == 1)
                EXPECT_GT (pixels, 60) << "the saved card is highlighted";
            else
                EXPECT_EQ (pixels, 0) << i;
        }
        EXPECT_GT (uitest::countNear (image, { 1202, 208, 290, 64 }, juce::Colours::white, 40), 0)
            << "the detail panel shows the saved preset";
    };
    expectCurrentEverywhere ("after the save");

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    closeEditor();
    processor->setPresetIdentity ("x", "LEAD", 3);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    openEditor();
    openByPresetBox();
    expectCurrentEverywhere ("after a reload");

    // The header's arrows step from it to its neighbours.
    processor->stepPreset (1);
    EXPECT_EQ (processor->getPresetNameCopy(), "Z");
}

// The save dialog as a person uses it, with the editor in a window of its own (only then can the search field
// hold the keyboard focus): the dialog's field takes the typing with the current name selected, Return saves the
// typed name, and once the dialog (and the replace question after it) has closed the search field types again.
TEST_F (BrowserTest, SaveDialogTakesTheTypingAndHandsItBackToTheSearchField)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    uitest::waitForWindowFocus (*editor);
    openByPresetBox();
    auto& search = *content().searchEditor;
    ASSERT_TRUE (search.hasKeyboardFocus (false));
    uitest::typeInto (*editor, "so");
    pumpMessages (60);
    EXPECT_EQ (content().searchText, "so");

    const auto saveTyping = [&] (const juce::String& typed)
    {
        click (kSaveButton);
        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        uitest::waitForWindowFocus (*window);
        auto* field = window->getTextEditor ("n");
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()));
        uitest::typeInto (*window, typed);
        uitest::pressKey (*window, juce::KeyPress::returnKey);
        pumpMessages (150);
    };

    saveTyping ("mi sonido");
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_TRUE (presetsFolder().getChildFile ("mi sonido.velqora").existsAsFile());
    EXPECT_EQ (processor->getPresetNameCopy(), "mi sonido");
    EXPECT_TRUE (search.hasKeyboardFocus (false));
    uitest::typeInto (*editor, "n");
    pumpMessages (60);
    EXPECT_EQ (content().searchText, "son");

    // The same name again: the replace question, declined with Escape, and then the search field.
    saveTyping ("mi sonido");
    auto* question = openDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Reemplazar preset");
    EXPECT_FALSE (search.hasKeyboardFocus (false));
    uitest::waitForWindowFocus (*question);
    uitest::pressKey (*question, juce::KeyPress::escapeKey);
    pumpMessages (150);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_TRUE (search.hasKeyboardFocus (false));
    uitest::typeInto (*editor, "i");
    pumpMessages (60);
    EXPECT_EQ (content().searchText, "soni");
}

TEST_F (BrowserTest, DialogResultsAfterTheEditorClosedDoNothing)
{
    // Exists so that saving as "Viejo" in the second half brings up the replace question.
    presetsFolder().getChildFile ("Viejo.velqora").replaceWithText ("<VELQORA/>");
    openByPresetBox();
    click (kSaveButton);
    ASSERT_NE (openDialog(), nullptr);
    openDialog()->getTextEditor ("n")->setText ("Nuevo");
    openDialog()->exitModalState (1);   // confirmed, its result still on the way
    // The editor goes away before the message loop runs, so the dialog's result arrives when its
    // canvas no longer exists. It must then be dropped, with no file written.
    closeEditor();
    pumpMessages (150);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_FALSE (presetsFolder().getChildFile ("Nuevo.velqora").exists());

    // The replace question, and the delete menu's result.
    openEditor();
    // The reopened editor has a new canvas without the hooks from SetUp. Without this recorder the
    // right press below would not reach menuResults.
    content().menuPresenter = [this] (const juce::PopupMenu& m, std::function<void (int)> result)
    {
        shownMenus.push_back (m);
        menuResults.push_back (std::move (result));
    };
    openByPresetBox();
    saveThroughDialog ("Viejo");
    ASSERT_NE (openDialog(), nullptr);
    chooseCategory (kCategoryUser);
    rightClick (cardPoint (0));
    ASSERT_EQ (menuResults.size(), 1u);
    // Confirms the replacement and closes the editor before the result is handled; the delete
    // menu's answer is still open too. Both late results have to leave Viejo.velqora as it was.
    openDialog()->exitModalState (1);
    closeEditor();
    pumpMessages (150);
    // Answers the menu with "delete" after its canvas is gone. The callback must notice that by
    // itself, since the test still holds a copy of it and can call it at any time.
    menuResults[0] (1);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (presetsFolder().getChildFile ("Viejo.velqora").loadFileAsString(), "<VELQORA/>");
}

//======================================================================================================================
TEST_F (BrowserTest, DeleteMovesTheUserPresetIntoTheTrash)
{
    // The text is kept to show later that the file in the trash is the same one, moved with its
    // content.
    const auto file = writeUserPreset ("Viejo.velqora");
    const auto original = file.loadFileAsString();
    writeUserPreset ("Queda.velqora");
    openByPresetBox();
    chooseCategory (kCategoryUser);
    ASSERT_EQ (cardNames(), juce::StringArray ({ "Queda", "Viejo" }));
    const auto before = processor->getPresetNameCopy();

    rightClick (cardPoint (1));
    ASSERT_EQ (shownMenus.size(), 1u);
    // Walks through the recorded menu: exactly one item, with id 1. That id is what the result
    // callback receives when the item is chosen.
    juce::PopupMenu::MenuItemIterator it (shownMenus[0]);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, 1);
    EXPECT_EQ (it.getItem().text, "Borrar \"Viejo\" (va a la papelera)");
    EXPECT_FALSE (it.next());
    EXPECT_EQ (processor->getPresetNameCopy(), before) << "the right press on a user card loads nothing";
    EXPECT_TRUE (content().browserOpen);

    // JUCE reports a menu closed without a choice as 0, so the callback must act on 1 and ignore
    // 0.
    menuResults[0] (0);
    EXPECT_TRUE (file.existsAsFile()) << "a dismissed menu deletes nothing";

    menuResults[0] (1);
    EXPECT_FALSE (file.exists());
    const auto trashed = trashFolder().getChildFile ("files/Viejo.velqora");
    EXPECT_TRUE (trashed.existsAsFile()) << "moved into the desktop's trash, not deleted";
    EXPECT_EQ (trashed.loadFileAsString(), original);
    EXPECT_TRUE (trashFolder().getChildFile ("info/Viejo.velqora.trashinfo").existsAsFile());
    EXPECT_EQ (cardNames(), juce::StringArray ({ "Queda" })) << "the list is rebuilt";

    // A result for a file that is gone meanwhile only rebuilds.
    menuResults[0] (1);
    EXPECT_EQ (cardNames(), juce::StringArray ({ "Queda" }));
}

TEST_F (BrowserTest, DeleteTouchesNothingOutsideThePresetsFolderAndAFailedMoveKeepsAll)
{
    const auto file = writeUserPreset ("Viejo.velqora");
    const auto original = file.loadFileAsString();
    openByPresetBox();
    chooseCategory (kCategoryUser);

    // Only files directly inside the presets folder.
    const auto elsewhere = juce::File (home->path).getChildFile ("Otro.velqora");
    elsewhere.replaceWithText ("x");
    presetsFolder().getChildFile ("sub").createDirectory();
    const auto nested = presetsFolder().getChildFile ("sub/Dentro.velqora");
    nested.replaceWithText ("y");
    // The result handler is called directly because no card stands for these two files: the list
    // leaves out subfolders and other places. The check on the folder therefore has to be in the
    // handler itself.
    content().onDeletePresetResult (1, elsewhere);
    content().onDeletePresetResult (1, nested);
    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());

    // A trash that cannot be made (a plain file in its place): the file and the list stay as they were.
    trashFolder().getParentDirectory().createDirectory();
    // A plain file where the Trash folder should be makes it impossible to create the folders
    // below it, so the move fails. The preset must then stay in place, not be deleted outright.
    trashFolder().replaceWithText ("no es una carpeta");
    const auto listed = cardNames();
    rightClick (cardPoint (0));
    ASSERT_EQ (menuResults.size(), 1u);
    menuResults[0] (1);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), original);
    EXPECT_EQ (cardNames(), listed);
    EXPECT_TRUE (trashFolder().existsAsFile());
}

//======================================================================================================================
TEST_F (BrowserTest, WheelAndBarScrollWithinTheList)
{
    openByPresetBox();
    const juce::Point<float> overCards { 600.0f, 400.0f };

    chooseCategory (kCategoryAtmosfera);   // 21 cards: 11 rows, 770 units for 734 shown
    ASSERT_EQ ((int) cards().size(), 21);
    wheel (overCards, -1.0f);
    // One full notch down asks for more than there is: 770 - 734 = 36 is the largest scroll.
    EXPECT_FLOAT_EQ (content().browserScroll, 36.0f);
    wheel (overCards, 0.05f);
    // A wheel step of 1.0 moves 420 units, so 0.05 moves 21: 36 - 21 = 15.
    EXPECT_FLOAT_EQ (content().browserScroll, 15.0f);
    wheel (overCards, 1.0f);
    EXPECT_FLOAT_EQ (content().browserScroll, 0.0f);

    chooseCategory (kCategorySecuencia);   // 18 cards fit
    wheel (overCards, -1.0f);
    // 18 cards are 9 rows, or 630 units, less than the 734 shown. The largest scroll is then 0,
    // not a negative number.
    EXPECT_FLOAT_EQ (content().browserScroll, 0.0f);
    EXPECT_FALSE (content().scrollFromBar (kTrackPoint)) << "no bar without anything to scroll";

    // The bar: a press on its track puts the thumb's centre under the mouse.
    chooseCategory (kCategoryTodos);
    const float s = browser::maxScroll (kFactoryCount);
    // 260 cards make 130 rows: 9100 - 734 = 8366 units to scroll. Each expected value below is a
    // share of this.
    ASSERT_FLOAT_EQ (s, 130.0f * 70.0f - 734.0f);
    const float thumb = browser::thumbHeight (s);
    struct Case { float y; float expected; };
    // The track runs from 166 to 900 and the thumb's centre can travel 734 minus its height.
    // Points within half a thumb of either end, 170 and 899, are held at 0 and s. The middle gives
    // one half, and a quarter of the travel gives one quarter.
    const Case cases[] = {
        { 170.0f, 0.0f },
        { 899.0f, s },
        { 166.0f + 734.0f * 0.5f, 0.5f * s },
        { 166.0f + thumb * 0.5f + (734.0f - thumb) * 0.25f, 0.25f * s },
    };
    for (const auto& c : cases)
    {
        repaints.clear();
        click ({ 1168.0f, c.y });
        EXPECT_NEAR (content().browserScroll, c.expected, 0.01f) << c.y;
        // Exactly one repaint, of the list and the detail panel together: scrolling also changes
        // which card lies under the mouse, and so what the panel shows.
        EXPECT_EQ (repaints, std::vector<juce::Rectangle<int>> { browser::listAndDetailArea });
    }

    // Cards follow the scroll: what lies under a point is the card scrolled there.
    content().browserScroll = 700.0f;
    // Row 10 now starts at 166. Its left card is number 20, hence id 5020. One unit above the
    // list's top, the scrolled-out row 9 must not take the press.
    EXPECT_EQ (content().controlAt ({ 400.0f, 170.0f }), 5000 + 2 * 10);    // row 10 starts at 866 - 700
    EXPECT_EQ (content().controlAt ({ 400.0f, 165.0f }), browser::panelId) << "above the list nothing is a card";
}

TEST_F (BrowserTest, DetailPanelShowsTheHoveredOrCurrentPreset)
{
    writeUserPreset ("Mio.velqora");
    openByPresetBox();
    chooseCategory (kCategoryTodos);

    // Pixels of the row captions (0xff7f7a94) and values (0xffe8e6f0) in the summary area.
    const auto rowPixels = [this] (int top)
    {
        // Takes a fresh picture on each call, so the count reflects the current hover. Summary
        // rows are 64 apart from y = 342, which puts the fourth at 534 and the fifth at 598. A
        // count of 0 means that neither caption nor value is drawn there.
        const auto image = snapshot();
        return uitest::countNear (image, { 1202, top, 120, 18 }, juce::Colour (0xff7f7a94), 30)
             + uitest::countNear (image, { 1202, top + 20, 290, 34 }, juce::Colour (0xffe8e6f0), 30);
    };
    const auto hover = [this] (int i)
    {
        move (cardPoint (i));
        // Makes sure the card is really hovered before pixels are counted; otherwise the panel
        // would show the current preset and the counts would say nothing about card i.
        ASSERT_EQ (content().hoveredCard, i);
    };

    // No hover: the current preset (bank 0, a LEAD without sequencer): four rows, none at the fifth place.
    move ({ 1000.0f, 120.0f });
    EXPECT_EQ (content().hoveredCard, -1);
    EXPECT_GT (rowPixels (342), 0);
    EXPECT_GT (rowPixels (534), 0) << "MACROS";
    EXPECT_EQ (rowPixels (598), 0);

    // An ARPEGIO preset shows the SECUENCIA row, so MACROS moves one row down.
    const int arp = 202;
    // Card 202 is in row 101; this puts the row 300 units under the list's top. The scroll is set
    // before hovering because cardPoint depends on it.
    content().browserScroll = 101.0f * 70.0f - 300.0f;
    hover (arp);
    EXPECT_GT (rowPixels (598), 0);

    // A user preset: no summary rows at all.
    const int user = (int) cards().size() - 1;
    // The user card is the last of 261, so the list has to be at its end for the card to be
    // visible and to take the hover.
    content().browserScroll = browser::maxScroll ((int) cards().size());
    hover (user);
    EXPECT_EQ (cards()[(size_t) user].name, "Mio");
    EXPECT_EQ (rowPixels (342), 0);
    EXPECT_EQ (rowPixels (534), 0);

    // With the current preset not listed and nothing hovered, the panel shows no preset.
    chooseCategory (kCategoryUser);
    move ({ 1000.0f, 120.0f });
    const auto image = snapshot();
    // The preset's name would be drawn in white in this area; no such pixel may be left.
    EXPECT_EQ (uitest::countNear (image, { 1202, 208, 290, 64 }, juce::Colours::white, 40), 0);
    EXPECT_EQ (rowPixels (342), 0);
}

//======================================================================================================================
TEST_F (BrowserTest, HoverWheelAndPressesRepaintEverythingTheyChange)
{
    writeUserPreset ("Mio.velqora");
    openByPresetBox();
    chooseCategory (kCategoryTodos);
    move ({ 1000.0f, 120.0f });

    expectChangesInsideRepaints ([&] { move (cardPoint (3)); }, "onto a card");
    expectChangesInsideRepaints ([&] { move (cardPoint (4)); }, "to the next card");
    expectChangesInsideRepaints ([&] { move (cardPoint (4) + juce::Point<float> (5.0f, 0.0f)); }, "within the card",
                                 Change::none);
    expectChangesInsideRepaints ([&] { move ({ 1000.0f, 120.0f }); }, "off the cards");
    expectChangesInsideRepaints ([&] { move (categoryPoint (7)); }, "onto a category");
    expectChangesInsideRepaints ([&] { move (kCloseButton); }, "onto CERRAR");
    expectChangesInsideRepaints ([&] { move (kSaveButton); }, "onto GUARDAR");
    expectChangesInsideRepaints ([&] { move (cardPoint (5)); wheel (cardPoint (5), -0.3f); }, "wheel");
    // The star before the bar: the bar's page jump scrolls card 7 out of the list, and a click there would close
    // the browser instead.
    expectChangesInsideRepaints ([&] { click (starPoint (7)); }, "star");
    expectChangesInsideRepaints ([&] { click (kTrackPoint); }, "bar");
    expectChangesInsideRepaints ([&] { click (categoryPoint (8)); }, "category");
    ASSERT_TRUE (content().browserOpen);
    expectChangesInsideRepaints ([&] { click (cardPoint (1)); }, "load");

    // A hover repaint of the list and detail area alone paints what a full paint does there.
    move (cardPoint (2));
    expectPartialPaintMatchesFull (browser::listAndDetailArea);
    expectPartialPaintMatchesFull ({ 600, 300, 200, 120 });
}

TEST_F (BrowserTest, OpenFolderShowsThePresetsFolder)
{
    openByPresetBox();
    // Removes the folder so that the click has to create it again before it is handed to the
    // revealer.
    presetsFolder().deleteRecursively();
    repaints.clear();
    click (kFolderButton);
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_TRUE (revealed[0].isDirectory()) << "the folder is made when missing";
    EXPECT_EQ (revealed[0], presetsFolder());
    EXPECT_TRUE (repaints.empty());
    EXPECT_TRUE (content().browserOpen);

    // Through the platform layer with no opener installed on the path: nothing happens.
    content().folderRevealer = nullptr;
    // The path is saved and then pointed at the test's home folder, where no opener program is
    // found. It is put back before the last expectation, since the environment is shared by the
    // whole test process.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", home->path.c_str(), 1);
    click (kFolderButton);
    ::setenv ("PATH", path.toRawUTF8(), 1);
    EXPECT_TRUE (content().browserOpen);
}

TEST_F (BrowserTest, ACurrentNameHighlightsItsFactoryAndItsUserCard)
{
    writeUserPreset ("Faro Oscuro.velqora");
    processor->toggleFavourite ("Faro Oscuro");
    processor->toggleFavourite ("Chispa Solar");
    // The identity is that of the user preset, with index 260. Cards are highlighted by name
    // alone, so the factory preset of the same name gets its halo as well.
    processor->setPresetIdentity ("Faro Oscuro", "USUARIO", kFactoryCount);
    openByPresetBox();
    chooseCategory (kCategoryFavourites);
    // One starred name lists both cards, because favourites are stored as names. The factory card
    // comes first, and factoryIndex tells the two apart.
    ASSERT_EQ (cardNames(), juce::StringArray ({ "Chispa Solar", "Faro Oscuro", "Faro Oscuro" }));
    EXPECT_GE (cards()[1].factoryIndex, 0);
    EXPECT_LT (cards()[2].factoryIndex, 0);

    const auto glow = vxui::themePalette (processor->theme).colour (6);
    // The colour expected just outside a highlighted card: the dark panel colour with 30 % of the
    // theme's glow colour laid over it.
    const auto halo = juce::Colour (0xff1a1921).overlaidWith (glow.withAlpha (0.3f));
    const auto image = snapshot();
    const auto haloPixels = [&] (int i)
    {
        const auto r = card (i).toNearestInt();
        // A strip 3 wide and 40 high touching the card's left edge, 120 pixels in all. Requiring
        // more than 60 leaves room for soft edges.
        return uitest::countNear (image, { r.getX() - 3, r.getY() + 10, 3, 40 }, halo, 16);
    };
    EXPECT_EQ (haloPixels (0), 0);
    EXPECT_GT (haloPixels (1), 60);
    EXPECT_GT (haloPixels (2), 60);
}

//======================================================================================================================
TEST_F (BrowserTest, PicturesOfTheBrowser)
{
    writeUserPreset ("Mi Bajo Gordo.velqora");
    writeUserPreset ("Pad de Noche.velqora");
    processor->toggleFavourite ("Antorcha Celeste");
    processor->toggleFavourite ("Mi Bajo Gordo");

    const auto accent = vxui::themePalette (processor->theme).colour (7);
    const auto glow = vxui::themePalette (processor->theme).colour (6);

    openByPresetBox();
    chooseCategory (kCategoryTodos);
    // Parks the mouse on empty panel space, so that no hover colour gets into the probes below.
    move ({ 1000.0f, 120.0f });
    auto image = snapshot();
    saveSnapshot (image, "all");

    struct Probe { int x, y; juce::Colour colour; int tolerance; const char* what; };
    // Single pixels of flat areas. The separator is 4 above the LEAD row: 166 + 3 * 44 = 298, less
    // 4 gives 294. The backdrop has a wider tolerance because the page shines through its dimming.
    const Probe probes[] = {
        { 30, 500, juce::Colour (0xff000000), 20, "dimmed backdrop" },
        { 1450, 700, juce::Colour (0xff0b0a0f), 3, "detail panel" },
        { 1168, 700, juce::Colour (0xff1a1922), 3, "scroll track" },
        { 200, 166 - 4 + 3 * 44, juce::Colour (0xff262431), 3, "separator before LEAD" },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (uitest::near (uitest::pixel (image, p.x, p.y), p.colour, p.tolerance))
            << p.what << " at " << p.x << "," << p.y << ": " << uitest::pixel (image, p.x, p.y).toDisplayString (true);

    // The thumb at the top of the track, the selected category's bar in the glow colour.
    const auto thumb = juce::Colour (0xff1a1922).overlaidWith (accent.withAlpha (0.8f));
    // The area is 4 by 50, or 200 pixels, so more than 150 means the thumb fills most of it. Its
    // colour is the accent at 80 % over the track. The stretch from 300 to 800 must show bare
    // track.
    EXPECT_GT (uitest::countNear (image, { 1166, 170, 4, 50 }, thumb, 12), 150);
    EXPECT_EQ (uitest::countNear (image, { 1166, 300, 4, 500 }, thumb, 12), 0);
    EXPECT_GT (uitest::countNear (image, { 84, 174, 3, 22 }, glow, 20), 30);
    // The current preset's halo left of card 0, and the filled star of the starred card 1 against the outlined
    // star of card 2.
    const auto halo = juce::Colour (0xff1a1921).overlaidWith (glow.withAlpha (0.3f));
    EXPECT_GT (uitest::countNear (image, { 349, 175, 3, 40 }, halo, 16), 60);
    EXPECT_EQ (uitest::countNear (image, { 757, 175, 3, 40 }, halo, 16), 0) << "no halo around card 1";
    // The star boxes are those around starPoint: card 1 at (760, 166) is starred and filled with
    // the glow colour, card 2 at (352, 236) has just a grey outline.
    EXPECT_GT (uitest::countNear (image, { 760 + 356, 166 + 19, 20, 20 }, glow, 30), 40);
    EXPECT_EQ (uitest::countNear (image, { 352 + 356, 236 + 19, 20, 20 }, glow, 30), 0);
    EXPECT_GT (uitest::countNear (image, { 352 + 356, 236 + 19, 20, 20 }, juce::Colour (0xff4a4658), 30), 10);

    chooseCategory (kCategoryPad);
    saveSnapshot (snapshot(), "pad");
    chooseCategory (kCategoryTodos);
    typeSearch ("camp");
    saveSnapshot (snapshot(), "search-camp");

    // The search outlasts a change of category, so "camp" has to be cleared or it would hide both
    // user presets.
    typeSearch ("");
    chooseCategory (kCategoryUser);
    // Loads one user card and hovers the other, so that one picture shows the current and the
    // hovered state side by side.
    click (cardPoint (0));
    move (cardPoint (1));
    saveSnapshot (snapshot(), "user");

    typeSearch ("zzzz");
    image = snapshot();
    saveSnapshot (image, "empty");
    // Looks over the full height of the track for the accent colour, with a wide tolerance so that
    // a blended thumb would count as well.
    EXPECT_EQ (uitest::countNear (image, { 1166, 166, 4, 734 }, accent, 60), 0) << "no bar without cards";
}

} // namespace
