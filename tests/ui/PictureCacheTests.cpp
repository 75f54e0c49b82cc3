// The cached pictures of the canvas (the static layer of each page, the widget pictures, the browser's panel and
// cards) never show a stale picture: after any change of what they depend on, a paint from the caches gives the
// same pixels as a paint with every cache emptied first.
#include "UiTestKit.h"

#include "ui/Browser.h"
#include "ui/SoundGeometry.h"

namespace
{
using uitest::EditorFixture;

// Channel steps of at most 1 come from JUCE's rounding where a picture is drawn afresh; a stale picture differs by
// far more (another colour, a star filled or empty, another text).
constexpr int kTolerance = 1;

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += uitest::near (a.getPixelAt (x, y), b.getPixelAt (x, y), kTolerance) ? 0 : 1;
    return n;
}

struct PictureCacheTest : EditorFixture
{
    // The canvas at `scale` as the caches give it, compared with the same paint from empty caches.
    void expectCachedPaintIsFresh (const char* what, float scale = 1.0f)
    {
        const auto area = content().getLocalBounds();
        const auto cached = content().createComponentSnapshot (area, true, scale);
        content().clearPictureCaches();
        const auto fresh = content().createComponentSnapshot (area, true, scale);
        EXPECT_EQ (differingPixels (cached, fresh), 0) << what;
    }

    // Paints once, so that every picture the canvas shows now is in the caches.
    void fillCaches (float scale = 1.0f) { content().createComponentSnapshot (content().getLocalBounds(), true, scale); }
};

TEST_F (PictureCacheTest, EveryPageFollowsTheThemeAndTheScale)
{
    for (int tab = 0; tab < 4; ++tab)
    {
        content().setTab (tab);
        processor->theme = 2;
        fillCaches();
        processor->theme = 0;   // a light theme: other panels, other accent
        expectCachedPaintIsFresh ("theme change");

        fillCaches (1.0f);
        expectCachedPaintIsFresh ("scale 1.5 after 1.0", 1.5f);
        fillCaches (0.6f);
        expectCachedPaintIsFresh ("scale 1.0 after 0.6", 1.0f);
    }
}

TEST_F (PictureCacheTest, PagesSwitchedBackAndForthShowTheirOwnLayer)
{
    // Two layers are kept: going through all four pages and back reuses or rebuilds them, never mixes them.
    for (int tab : { 0, 1, 2, 3, 1, 0, 3 })
    {
        content().setTab (tab);
        fillCaches();
        expectCachedPaintIsFresh ("page switch");
    }
}

TEST_F (PictureCacheTest, SourceCellsFollowTheirStatesAndTheValuesTheirGlyphsShow)
{
    // The SONIDO modulation list and the TOCAR source strip draw each cell as a cached picture.
    struct Case
    {
        int tab;
        const char* what;
        std::function<void()> change;
    };
    const auto set = [this] (const char* id, float plain) { processor->setParamPlain (id, plain); };
    const Case cases[] = {
        { 1, "source selected", [&] { content().selectedSource = 9; } },
        { 1, "source deselected", [&] { content().selectedSource = 0; } },
        { 1, "cell hovered", [&] { move ({ 300.0f, 500.0f }); } },
        { 1, "LFO shape", [&] { set ("l1_shape", 3.0f); } },
        { 1, "envelope attack and sustain", [&] { set ("e2_a", 0.9f); set ("e2_s", 0.1f); } },
        { 1, "macro bar", [&] { set ("m2", 0.8f); } },
        { 1, "routed source", [&] { set ("mod0_src", 10.0f); set ("mod0_dst", 3.0f); } },
        { 1, "function curve", [&]
          {
              const juce::ScopedLock text (processor->textLock);
              auto& points = processor->curvePoints[0];
              points.clearQuick();
              for (auto p : { vx::CurvePoint { 0.0f, 0.0f }, vx::CurvePoint { 0.3f, 0.9f }, vx::CurvePoint { 1.0f, 0.2f } })
                  points.add (p);
          } },
        { 0, "strip source selected", [&] { content().selectedSource = 9; } },
        { 0, "strip LFO shape", [&] { set ("l1_shape", 1.0f); set ("l2_shape", 4.0f); } },
        { 0, "strip cell hovered", [&] { move ({ 100.0f, 812.0f }); } },
        { 0, "theme", [&] { processor->theme = 5; } },
    };
    for (const auto& c : cases)
    {
        content().setTab (c.tab);
        fillCaches();
        c.change();
        expectCachedPaintIsFresh (c.what);
    }
}

TEST_F (PictureCacheTest, LfoPanelsFollowTheirShapeTextsHoverThemeAndScale)
{
    // Each LFO panel of the SONIDO lower editors is one opaque picture over the static layer's pixels.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        float scale;
    };
    const auto set = [this] (const char* id, float plain) { processor->setParamPlain (id, plain); };
    const Case cases[] = {
        { "shape", [&] { set ("l1_shape", 3.0f); }, 1.0f },
        { "rate mode text", [&] { set ("l2_sync", 4.0f); }, 1.0f },
        { "shape of the third", [&] { set ("l3_shape", 5.0f); }, 1.0f },
        { "rate box hovered", [&] { move (vxui::sound::lfoSyncBox (1).rect().getCentre()); }, 1.0f },
        { "shape box hovered", [&] { move (vxui::sound::lfoShapeBox (2).rect().getCentre()); }, 1.0f },
        { "hover left", [&] { move ({ 800.0f, 20.0f }); }, 1.0f },
        { "theme", [&] { processor->theme = 3; }, 1.0f },
        { "scale 1.5", [] {}, 1.5f },
        { "scale 0.6", [] {}, 0.6f },
        { "another tab's layer between", [&] { content().setTab (0); fillCaches(); content().setTab (2); fillCaches();
                                                content().setTab (1); }, 1.0f },
    };
    content().setTab (1);
    content().setLowerTab (vxui::sound::kLfoTab);
    for (const auto& c : cases)
    {
        fillCaches();
        c.change();
        expectCachedPaintIsFresh (c.what, c.scale);
    }
}

TEST_F (PictureCacheTest, IdleSonidoFrameOverTheLastFrameGivesTheFullPicture)
{
    // A window repaints the tick's rectangles over what it showed: where the static layer is left out under an
    // opaque picture, the picture must cover it, and the moving dots must leave nothing behind.
    content().setTab (1);
    content().setLowerTab (vxui::sound::kLfoTab);
    settle();
    for (int i = 0; i < 40; ++i)
        tick();

    auto& lfo = processor->engine.lfoValues;
    for (float scale : { 0.6f, 1.0f, 1.5f })
    {
        for (auto& v : lfo)
            v = 0.8f;
        auto frame = content().createComponentSnapshot (content().getLocalBounds(), true, scale);
        lfo[0] = -0.9f;
        lfo[1] = 0.1f;
        lfo[2] = -0.4f;

        std::vector<juce::Rectangle<int>> rects;
        for (int i = 0; i < 4 && rects.empty(); ++i)
            rects = tick();
        ASSERT_FALSE (rects.empty());
        {
            juce::Graphics g (frame);
            g.addTransform (juce::AffineTransform::scale (scale));
            juce::RectangleList<int> area;
            for (auto r : rects)
            {
                g.setColour (juce::Colours::magenta);   // what the window's buffer may hold there
                g.fillRect (r);
                area.add (r);
            }
            g.reduceClipRegion (area);
            content().paintEntireComponent (g, true);
        }
        const auto fresh = content().createComponentSnapshot (content().getLocalBounds(), true, scale);
        EXPECT_EQ (differingPixels (frame, fresh), 0) << "scale " << scale;
    }
}

TEST_F (PictureCacheTest, BrowserCardsFollowTheirTextsFlagsAndTheme)
{
    content().openBrowser();
    content().browserOpen = true;
    ASSERT_GE (content().presetList.size(), 4u);
    const auto firstName = content().presetList[0].name;

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "favourite added", [&] { processor->toggleFavourite (firstName); } },
        { "favourite removed", [&] { processor->toggleFavourite (firstName); } },
        { "name changed", [&] { content().presetList[0].name = firstName + " 2"; } },
        { "description changed", [&] { content().presetList[1].description = "Otra descripci\xc3\xb3n"; } },
        { "category changed", [&] { content().presetList[1].category = "PAD"; } },
        { "current preset changed", [&]
          {
              const juce::ScopedLock text (processor->textLock);
              processor->presetName = content().presetList[2].name;
          } },
        { "hover moved", [&] { content().hoveredCard = 3; } },
        { "scrolled by a fraction of a unit", [&] { content().browserScroll = 17.25f; } },
        { "theme changed", [&] { processor->theme = 4; } },
    };
    for (const auto& c : cases)
    {
        fillCaches();
        c.change();
        expectCachedPaintIsFresh (c.what);
    }
}

TEST_F (PictureCacheTest, BrowserCardShowsTheFavouriteStarAsItChanges)
{
    // The star of the first card, filled with the glow colour when the preset is a favourite.
    content().openBrowser();
    content().browserOpen = true;
    const auto card = vxui::browser::cardRect (0, content().browserScroll);
    const juce::Rectangle<int> star ((int) (card.getX() + vxui::browser::starDx) - 5,
                                     (int) (card.getY() + vxui::browser::starDy) - 5, 10, 10);
    const auto glow = vxui::themePalette (processor->theme).colour (6);

    const int before = uitest::countNear (snapshot (star), star.withZeroOrigin(), glow, 40);
    processor->toggleFavourite (content().presetList[0].name);
    const int after = uitest::countNear (snapshot (star), star.withZeroOrigin(), glow, 40);
    EXPECT_GT (after, before + 30) << before << " -> " << after;
}
} // namespace
