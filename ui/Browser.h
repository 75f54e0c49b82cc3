#pragma once

// The preset browser's geometry, control ids and text helpers, shared by its hit test (Browser.cpp), its painter
// (BrowserPaint.cpp) and the tests. Canvas units; rectangles are (x, y, width, height), hit rectangles half-open.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vxui
{

// "TODOS", "FAVORITOS", "MIS PRESETS", then the twelve factory categories in bank order.
juce::StringArray browserCategories();

// The text the search compares: lower case, Spanish accents and ñ made plain ("Atmósfera" gives "atmosfera").
juce::String normaliseSearchText (const juce::String& text);

// A parameter value of a factory record already split at "|": the first "id=value" piece of field 4 whose id is
// `key` gives its value (0 when unreadable or without "="); `defaultValue` when no piece names the key.
float factoryRecordValue (const juce::StringArray& fields, const juce::String& key, float defaultValue);

// One summary row of the detail panel.
struct DetailRow
{
    juce::String caption, value;
};

// The summary of a factory record split at "|": "MOTORES", "MODO", "EFECTOS", "SECUENCIA" (only with the
// sequencer on) and "MACROS", in that order.
std::vector<DetailRow> factorySummaryRows (const juce::StringArray& fields);

namespace browser
{

// Control ids.
inline constexpr int closeId = 4000;
inline constexpr int panelId = 4001;          // inside the panel, on no control
inline constexpr int saveId = 4002;
inline constexpr int folderId = 4003;
inline constexpr int firstCategoryId = 4010;  // + category index
inline constexpr int lastCategoryId = 4099;
inline constexpr int outsideId = 4999;
inline constexpr int firstCardId = 5000;      // + card index

// Categories of the column.
inline constexpr int numCategories = 15;
inline constexpr int allCategory = 0, favouritesCategory = 1, userCategory = 2, firstFactoryCategory = 3;
inline const char* const userPresetCategory = "MIS PRESETS";
inline const char* const userPresetDescription = "Preset guardado por ti";

inline const juce::Rectangle<float> panel { 60.0f, 64.0f, 1480.0f, 872.0f };
inline const juce::Rectangle<float> closeButton { 1366.0f, 96.0f, 150.0f, 44.0f };
inline const juce::Rectangle<float> saveButton { 1198.0f, 780.0f, 298.0f, 44.0f };
inline const juce::Rectangle<float> folderButton { 1198.0f, 834.0f, 298.0f, 44.0f };
inline const juce::Rectangle<int> searchField { 352, 96, 520, 44 };

// Category i's row.
inline constexpr float categoryLeft = 84.0f, categoryTop = 166.0f, categoryPitch = 44.0f;
inline constexpr float categoryWidth = 244.0f, categoryHeight = 38.0f;
inline juce::Rectangle<float> categoryRow (int i)
{
    return { categoryLeft, categoryTop + categoryPitch * (float) i, categoryWidth, categoryHeight };
}

// Cards: two columns, card i at column i % 2 and row i / 2, moved up by the scroll. The list shows listHeight
// units from listTop; cards are pressable where 166 <= y <= 900.
inline constexpr float cardLeft = 352.0f, cardColumnPitch = 408.0f, cardRowPitch = 70.0f;
inline constexpr float cardWidth = 396.0f, cardHeight = 58.0f;
inline constexpr float listTop = 166.0f, listHeight = 734.0f, listBottom = listTop + listHeight;
inline const juce::Rectangle<int> cardClip { 346, 160, 816, 746 };
inline constexpr float starDx = 366.0f, starDy = 29.0f, starRadius = 9.0f, starHitRadius = 16.0f;

inline juce::Rectangle<float> cardRect (int i, float scroll)
{
    return { cardLeft + cardColumnPitch * (float) (i % 2), listTop + cardRowPitch * (float) (i / 2) - scroll,
             cardWidth, cardHeight };
}

// The largest scroll for n cards: ceil (n / 2) rows of 70 units less the visible 734, at least 0.
inline float maxScroll (int n)
{
    return juce::jmax (0.0f, (float) ((n + 1) / 2) * cardRowPitch - listHeight);
}

// Scroll bar: the track, and the thumb of height listHeight² / content height for the largest scroll s > 0.
inline const juce::Rectangle<float> scrollTrack { 1166.0f, 166.0f, 4.0f, 734.0f };
inline const juce::Rectangle<float> scrollTrackHit { 1160.0f, 166.0f, 16.0f, 734.0f };   // wider than drawn
inline float thumbHeight (float s) { return listHeight * listHeight / (s + listHeight); }

// Hover and wheel changes repaint this (the card list and the detail panel).
inline const juce::Rectangle<int> listAndDetailArea { 340, 150, 1190, 770 };

inline const juce::Rectangle<float> detailPanel { 1178.0f, 166.0f, 338.0f, 734.0f };
inline constexpr float firstDetailRowTop = 342.0f, detailRowPitch = 64.0f;

} // namespace browser
} // namespace vxui
