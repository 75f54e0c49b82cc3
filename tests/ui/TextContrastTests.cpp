// Every text of the canvas readable in every theme, measured as a person sees it: each page and the open browser
// painted at scale 1.0 in each of the six themes, and every text the paint draws measured in the picture.
//
// A text's contrast is the WCAG 2 ratio (relative luminance L, (L1 + 0.05) / (L2 + 0.05)) of its strongest pixel
// (the one that stands out most) against the median pixel of the box its glyphs cover. The default theme ORO NEGRO
// is the reference: in every other theme a text reaches at least the smaller of 3 : 1 and its own ratio in ORO
// NEGRO.
#include "UiTestKit.h"

#include "ui/Browser.h"
#include "ui/Drawing.h"
#include "ui/SoundLayout.h"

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
    juce::Rectangle<int> box;
    double contrast = 0.0;
};

struct TextContrast : uitest::EditorFixture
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
        content().clearPictureCaches();   // cached pictures draw their texts afresh

        std::vector<DrawnText> texts;
        vxui::drawnTextObserver = [&] (const juce::String& text, juce::Rectangle<float> bounds, juce::Colour)
        {
            const auto box = bounds.getSmallestIntegerContainer();
            texts.push_back ({ text + " @" + juce::String (box.getX()) + "," + juce::String (box.getY()), text, box });
        };
        const auto image = snapshot();
        vxui::drawnTextObserver = nullptr;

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

    void TearDown() override
    {
        vxui::drawnTextObserver = nullptr;
        EditorFixture::TearDown();
    }
};

TEST_F (TextContrast, EveryTextInEveryThemeIsAtLeastAsReadableAsInOroNegroOrReachesThreeToOne)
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
TEST_F (TextContrast, NamedTextsReachTheGoalInTitanioAndHielo)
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

} // namespace
