// The cached pictures of the canvas (the static layer of each page, the widget pictures, the browser's panel and
// cards) never show a stale picture: after any change of what they depend on, a paint from the caches gives the
// same pixels as a paint with every cache emptied first.
#include "UiTestKit.h"

#include "ui/Browser.h"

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
