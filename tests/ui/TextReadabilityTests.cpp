// Every text of the canvas readable in every theme and whole, measured as a person sees it: each page and the open
// browser painted at scale 1.0 in each of the six themes, and every text the paint draws measured in the picture.
//
// A text's contrast is the WCAG 2 ratio (relative luminance L, (L1 + 0.05) / (L2 + 0.05)) of its strongest pixel
// (the one that stands out most) against the median pixel of the box its glyphs cover. The default theme ORO NEGRO
// is the reference: in every other theme a text reaches at least the smaller of 3 : 1 and its own ratio in ORO
// NEGRO.
#include "UiTestKit.h"

#include "processor/FxCatalogue.h"
#include "ui/Browser.h"
#include "ui/Drawing.h"
#include "ui/FxGeometry.h"
#include "ui/KnobTables.h"
#include "ui/PlayGeometry.h"
#include "ui/SeqGeometry.h"
#include "ui/SoundGeometry.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

double channelLuminance (juce::uint8 c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

double luminance (juce::Colour c)
{
    return 0.2126 * channelLuminance (c.getRed()) + 0.7152 * channelLuminance (c.getGreen())
           + 0.0722 * channelLuminance (c.getBlue());
}

double ratio (double a, double b) { return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05); }

// The contrast of the text whose glyphs cover `box` in the picture.
double textContrast (const juce::Image& image, juce::Rectangle<int> box)
{
    box = box.getIntersection (image.getBounds());
    std::vector<double> values;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            values.push_back (luminance (image.getPixelAt (x, y)));
    if (values.empty())
        return 0.0;
    auto sorted = values;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    double best = 1.0;
    for (double v : values)
        best = std::max (best, ratio (v, median));
    return best;
}

struct DrawnText
{
    juce::String key;    // the text and where it sits: one text of one view
    juce::String text;
    juce::Rectangle<int> box;        // the glyphs' cells, whole pixels: the box its contrast is measured in
    juce::Rectangle<float> bounds;   // the glyphs' ink, in canvas units
    bool whole = true;               // no glyph was left out
    juce::Colour colour;
    double contrast = 0.0;
};

struct TextReadability : uitest::EditorFixture
{
    // The views measured: the four pages (SONIDO with each lower tab) and the browser over TOCAR.
    struct View { const char* name; int tab; int lowerTab; bool browser; int category; };
    static constexpr View kViews[] = {
        { "TOCAR", 0, 1, false, -1 },        { "SONIDO ENVOLVENTES", 1, 0, false, -1 }, { "SONIDO LFO", 1, 1, false, -1 },
        { "SONIDO FUNCIONES", 1, 2, false, -1 }, { "SONIDO AZAR", 1, 3, false, -1 },    { "SONIDO COMBINAR", 1, 4, false, -1 },
        { "SONIDO TECLADO", 1, 5, false, -1 }, { "EFECTOS", 2, 1, false, -1 },          { "SECUENCIA", 3, 1, false, -1 },
        { "NAVEGADOR", 0, 1, true, -1 }, { "NAVEGADOR USUARIO", 0, 1, true, vxui::browser::userCategory },
    };

    // Every text one view draws in one theme, with its contrast in the painted picture.
    std::vector<DrawnText> measure (const View& view, int theme)
    {
        processor->theme = theme;
        if (content().browserOpen)
            content().closeBrowser();
        content().setTab (view.tab);
        content().setLowerTab (view.lowerTab);
        if (view.browser)
            content().openBrowser();
        if (view.category >= 0)
        {
            content().browserCategory = view.category;   // the user's presets: none in a fresh home
            content().rebuildPresetList();
        }
        std::vector<DrawnText> texts;
        const auto image = paintTexts (texts);

        // Over the open browser only its own texts are meant to be read: the page lies under its veil.
        if (view.browser)
        {
            const auto panel = content().browserHiddenArea();
            texts.erase (std::remove_if (texts.begin(), texts.end(), [&] (const DrawnText& t) { return ! panel.contains (t.box); }),
                         texts.end());
        }

        uitest::saveSnapshot (image, juce::String ("contrast-") + view.name + "-" + juce::String (theme));
        for (auto& t : texts)
            t.contrast = textContrast (image, t.box);
        return texts;
    }

    // Paints the canvas with every cached picture drawn afresh, so that each text of it is drawn and told.
    juce::Image paintTexts (std::vector<DrawnText>& texts)
    {
        content().clearPictureCaches();
        vxui::drawnTextObserver = [&] (const juce::String& text, juce::Rectangle<float> cells, juce::Rectangle<float> ink,
                                       juce::Colour colour, bool whole)
        {
            const auto box = cells.getSmallestIntegerContainer();
            texts.push_back ({ text + " @" + juce::String (box.getX()) + "," + juce::String (box.getY()), text, box, ink, whole,
                               colour });
        };
        auto image = snapshot();
        vxui::drawnTextObserver = nullptr;
        return image;
    }

    void TearDown() override
    {
        vxui::drawnTextObserver = nullptr;
        EditorFixture::TearDown();
    }
};

TEST_F (TextReadability, EveryTextInEveryThemeIsAtLeastAsReadableAsInOroNegroOrReachesThreeToOne)
{
    constexpr double kGoal = 3.0;
    constexpr double kSlack = 0.97;   // antialiasing differs a little between pictures of one text
    int measured = 0;
    for (const auto& view : kViews)
    {
        SCOPED_TRACE (view.name);
        std::map<juce::String, double> reference;
        for (const auto& t : measure (view, vxui::defaultTheme))
            reference[t.key] = t.contrast;

        for (int theme = 0; theme < vxui::numThemes; ++theme)
        {
            if (theme == vxui::defaultTheme)
                continue;
            for (const auto& t : measure (view, theme))
            {
                const auto found = reference.find (t.key);
                if (found == reference.end())
                    continue;   // drawn only in this theme (none are, but a text that moves is not compared)
                ++measured;
                const double goal = std::min (kGoal, found->second);
                EXPECT_GE (t.contrast, goal * kSlack)
                    << "\"" << t.text << "\" at " << t.box.toString() << " in " << vxui::themeNames[(size_t) theme]
                    << ": " << t.contrast << " : 1, " << found->second << " : 1 in ORO NEGRO";
            }
        }
    }
    EXPECT_GT (measured, 0);
}

// The texts the readability goal was set by, each measured where it is drawn: a regression that dims one of them
// in one theme fails here by name even when the text moved.
TEST_F (TextReadability, NamedTextsReachTheGoalInTitanioAndHielo)
{
    struct Case { const char* view; const char* text; };
    const Case cases[] = {
        { "SONIDO LFO", "BRILLO" }, { "SONIDO LFO", "MOVIMIENTO" }, { "SONIDO LFO", "ESPACIO" },
        { "SONIDO LFO", "SUCIEDAD" }, { "SECUENCIA", "IDEAS NUEVAS" }, { "SECUENCIA", "tono de cada paso" },
        { "SECUENCIA", "velocity" }, { "NAVEGADOR", "resultados" }, { "NAVEGADOR USUARIO", "No hay presets" },
    };
    for (int theme : { 0, 5 })
    {
        std::map<juce::String, std::vector<DrawnText>> byView;
        for (const auto& view : kViews)
            byView[view.name] = measure (view, theme);
        std::map<juce::String, std::vector<DrawnText>> reference;
        for (const auto& view : kViews)
            reference[view.name] = measure (view, vxui::defaultTheme);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.view) + " / " + c.text + " / " + vxui::themeNames[(size_t) theme]);
            const auto find = [&] (const std::vector<DrawnText>& texts) -> const DrawnText*
            {
                for (const auto& t : texts)
                    if (t.text.contains (utf8 (c.text)))
                        return &t;
                return nullptr;
            };
            const auto* t = find (byView[c.view]);
            const auto* r = find (reference[c.view]);
            ASSERT_NE (t, nullptr);
            ASSERT_NE (r, nullptr);
            EXPECT_GE (t->contrast, 0.97 * std::min (3.0, r->contrast)) << t->contrast << " against " << r->contrast;
        }
    }
}

// Every text fits its box (no glyph left out) and no two texts touch, on every page and in the states that show
// the longest texts: each LFO shape and rate in the strip, a selected source's hint, each effect kind in the rack
// and the selected slot's picture, the top note of the sequence.
TEST_F (TextReadability, TextsFitTheirBoxesAndTouchNoOtherText)
{
    struct Scene { const char* name; std::function<void()> set; };
    const auto page = [this] (int tab, int lowerTab) { return [this, tab, lowerTab] { content().setTab (tab); content().setLowerTab (lowerTab); }; };
    std::vector<Scene> scenes;
    for (const auto& view : kViews)
        if (! view.browser)
            scenes.push_back ({ view.name, page (view.tab, view.lowerTab) });
    for (int shape = 0; shape < 6; ++shape)
        scenes.push_back ({ "TOCAR strip", [this, shape]
        {
            content().setTab (0);
            for (int lfo = 1; lfo <= 3; ++lfo)
            {
                processor->setParamPlain ("l" + juce::String (lfo) + "_shape", (float) shape);
                processor->setParamPlain ("l" + juce::String (lfo) + "_sync", 0.0f);
                processor->setParamPlain ("l" + juce::String (lfo) + "_rate", lfo == 1 ? 0.4f : lfo == 2 ? 12.5f : 19.0f);
            }
        } });
    scenes.push_back ({ "TOCAR hint", [this] { content().setTab (0); content().selectedSource = 16; } });
    for (int kind = 1; kind <= 10; ++kind)
        scenes.push_back ({ "EFECTOS", [this, kind]
        {
            content().setTab (2);
            processor->applyFxPreset (1, kind, 0);
            content().setFxSel (1);
        } });

    // Units between the ink of two texts: beside each other on one line more than a letter's spacing (they read as
    // one word at scale 0.6 otherwise), one above the other a clear line. A lone sign ("+" before "AGREGAR") belongs
    // to the word beside it.
    constexpr float kGapBeside = 6.0f, kGapAbove = 2.0f;
    const auto apart = [&] (const DrawnText& a, const DrawnText& b)
    {
        const bool beside = a.bounds.getY() < b.bounds.getBottom() && b.bounds.getY() < a.bounds.getBottom();
        const float gap = beside && a.text.length() > 1 && b.text.length() > 1 ? kGapBeside : kGapAbove;
        return ! a.bounds.expanded (beside ? gap : kGapAbove, beside ? 0.0f : kGapAbove).intersects (b.bounds);
    };
    for (const auto& scene : scenes)
    {
        scene.set();
        std::vector<DrawnText> texts;
        paintTexts (texts);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            const auto& a = texts[i];
            EXPECT_TRUE (a.whole) << scene.name << ": \"" << a.text << "\" at " << a.box.toString() << " is cut";
            for (size_t j = i + 1; j < texts.size(); ++j)
            {
                const auto& b = texts[j];
                EXPECT_TRUE (apart (a, b)) << scene.name << ": \"" << a.text << "\" at "
                    << a.bounds.toString() << " touches \"" << b.text << "\" at " << b.bounds.toString();
            }
        }
    }
}

// Texts keep clear of the shapes drawn beside them: each effect tile's label of its icon, the labels of the slot
// pictures of their curves and markers, the TOCAR hint of the knob panels above it and the strip below it, the
// SONIDO lower tabs' value texts of the panel's bottom border, the top notes of the sequence of the row's edge.
TEST_F (TextReadability, TextsKeepClearOfTheShapesBesideThem)
{
    const auto& palette = [this]() -> const vxui::ThemePalette& { return content().themeColours(); };

    content().setTab (2);
    for (int kind = 1; kind <= 10; ++kind)
    {
        processor->applyFxPreset (1, kind, 0);
        content().setFxSel (1);
        std::vector<DrawnText> texts;
        const auto image = paintTexts (texts);
        const auto label = utf8 (vx::getFxKind (kind).label);
        const auto tile = vxui::fxgeo::slotTile (1);
        const auto icon = vxui::fxKindIcon (kind, { tile.getX() + 106.0f, 168.0f, 36.0f, 20.0f }).getBounds();
        int found = 0;
        for (const auto& t : texts)
        {
            const bool shortened = t.text.endsWithChar ('.') && label.startsWith (t.text.dropLastCharacters (1));
            if ((t.text == label || shortened) && tile.contains (t.bounds))
            {
                ++found;
                EXPECT_LE (t.bounds.getRight() + 4.0f, icon.getX()) << t.text << "'s tile label reaches its icon";
            }
            // The picture's labels: no pixel of its curve (palette colour 5) or its marker (7) under their ink.
            if (! vxui::fxgeo::kDetailWell.contains (t.bounds))
                continue;
            for (int n : { 5, 7 })
            {
                if (uitest::near (t.colour, palette().colour (n), 60))   // a text of that colour itself
                    continue;
                EXPECT_EQ (uitest::countNear (image, t.bounds.expanded (1.0f).getSmallestIntegerContainer(), palette().colour (n), 40), 0)
                    << label << ": \"" << t.text << "\" at " << t.bounds.toString() << " is crossed by colour " << n;
            }
        }
        EXPECT_EQ (found, 1) << label;
    }

    // The strip's captions end before their cell's glyph (83 units into the cell), for every LFO shape.
    content().setTab (0);
    for (int shape = 0; shape < 6; ++shape)
    {
        for (int lfo = 1; lfo <= 3; ++lfo)
        {
            processor->setParamPlain ("l" + juce::String (lfo) + "_shape", (float) shape);
            processor->setParamPlain ("l" + juce::String (lfo) + "_sync", 0.0f);
            processor->setParamPlain ("l" + juce::String (lfo) + "_rate", 12.5f);
        }
        std::vector<DrawnText> texts;
        paintTexts (texts);
        for (int k = 0; k < vxui::play::stripCells; ++k)
        {
            const auto cell = vxui::play::stripCell (k);
            for (const auto& t : texts)
                if (cell.contains (t.bounds))
                    EXPECT_LE (t.bounds.getRight(), cell.getX() + 83.1f - 2.0f) << "\"" << t.text << "\" reaches its cell's glyph";
        }
    }

    content().selectedSource = 16;
    {
        // The frame's repaint of the strip reaches into the hint's line: painted alone it gives a full paint's pixels.
        for (const auto& r : tick())
            expectPartialPaintMatchesFull (r);
        std::vector<DrawnText> texts;
        paintTexts (texts);
        const float panelsBottom = vxui::play::knobPanels[0].getBottom() + 0.5f, stripTop = vxui::play::stripTop - 0.5f;
        int found = 0;
        for (const auto& t : texts)
            if (t.text.startsWith ("ARRASTRA UNA PERILLA"))
            {
                ++found;
                EXPECT_GE (t.bounds.getY(), panelsBottom + 1.0f) << "the hint reaches the knob panels";
                EXPECT_LE (t.bounds.getBottom(), stripTop - 1.0f) << "the hint reaches the strip: " << t.bounds.toString();
            }
        EXPECT_EQ (found, 1);
    }
    content().selectedSource = 0;

    content().setTab (1);
    for (int lowerTab = 0; lowerTab < 6; ++lowerTab)
    {
        content().setLowerTab (lowerTab);
        std::vector<DrawnText> texts;
        paintTexts (texts);
        const float border = vxui::sound::kLowerPanel.rect().getBottom();
        for (const auto& t : texts)
            if (t.bounds.getX() < vxui::sound::kLowerPanel.rect().getRight() && t.bounds.getY() > 760.0f && t.bounds.getY() < border)
                EXPECT_LE (t.bounds.getBottom(), border - 2.0f) << "lower tab " << lowerTab << ": \"" << t.text << "\" reaches the panel's border";
    }

    content().setTab (3);
    auto pattern = processor->getSeqPattern();
    for (auto& step : pattern.steps)
    {
        step.on = true;
        step.degree = 14;   // the top degree: the tallest bar
    }
    pattern.steps[1].octave = 1;
    processor->setSeqPattern (pattern, "top");
    {
        std::vector<DrawnText> texts;
        paintTexts (texts);
        // Degree 14's bar rises to 428 - 16 × 210 / 17; its label lies wholly inside the cell (from the row's top)
        // and clear of the bar's top edge.
        const auto& row = vxui::kSeqRows[(size_t) vxui::kSeqNoteRow];
        const float barTop = row.top + row.height - 16.0f * 210.0f / 17.0f;
        int found = 0;
        for (const auto& t : texts)
            if (t.bounds.getY() > row.top - 20.0f && t.bounds.getBottom() < barTop + 30.0f && t.text.startsWith ("C"))
            {
                ++found;
                const auto where = "\"" + t.text + "\" at " + t.bounds.toString();
                EXPECT_GE (t.bounds.getY(), row.top + 1.0f) << where << " sits on the note row's top edge";
                EXPECT_TRUE (t.bounds.getBottom() <= barTop - 1.0f || t.bounds.getY() >= barTop + 1.0f) << where << " sits on its bar's edge";
            }
        EXPECT_EQ (found, 16);
    }
}

} // namespace
