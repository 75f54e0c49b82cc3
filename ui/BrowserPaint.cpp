// Painting of the preset browser overlay: the dimmed backdrop, the panel with its title and counters, the
// category column, the two-column card list clipped to its area, the scroll bar and the detail panel of the
// hovered (or current) preset with a summary read from its factory record.
//
// Paint reads only: the browser members, hoverId, the processor's preset name and favourites, the factory bank
// and, for the counters, one listing of the presets folder per paint.
#include "ui/Browser.h"

#include "processor/ChoiceLists.h"
#include "processor/FactoryPresets.h"
#include "processor/FxCatalogue.h"
#include "processor/TextNumbers.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/Drawing.h"
#include "ui/DrawingKit.h"
#include "ui/TextNumbers.h"

namespace vxui
{

namespace
{
// These three shorten the justification arguments of the text calls below.
constexpr auto kCentredLeft = juce::Justification::centredLeft;
constexpr auto kCentredRight = juce::Justification::centredRight;
constexpr auto kCentred = juce::Justification::centred;

// Each of these is fully opaque (alpha 0xff). The two panel colours have to stay so, because the
// panel's inside and the detail panel are cached as opaque pictures filled from them.
const juce::Colour kWhite (0xffffffff), kPanelTop (0xff1b1a22), kPanelBottom (0xff0f0e14), kMutedText (0xff7f7a94),
    kCategoryText (0xffbdb7d2), kCategoryCount (0xff5d5870), kCategoryHover (0xff1f1e27), kSeparator (0xff262431),
    kFavouriteStarOff (0xff8d88a3), kCardTopHovered (0xff272530), kCardTop (0xff1d1c25), kCardBottom (0xff131219),
    kCardOutline (0xff08070b), kCardName (0xfff1eefa), kTrack (0xff1a1922), kDetailFill (0xff0b0a0f),
    kDetailOutline (0xff1f1d29), kDetailText (0xffbdb7d2), kRowCaption (0xff7f7a94), kRowValue (0xffe8e6f0),
    kHint (0xff6f6a84);

// The accent moved a sixth of the way to white: each channel c becomes trunc (255 - (255 - c) * 5 / 6), alpha kept.
juce::Colour lightenedAccent (juce::Colour accent)
{
    // For example 0 becomes 42, 120 becomes 142 and 255 stays 255. Results lie in 42..255, so the
    // cast back to a byte cannot wrap.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 5.0f / 6.0f); };
    return juce::Colour (lighten (accent.getRed()), lighten (accent.getGreen()), lighten (accent.getBlue()),
                         accent.getAlpha());
}

// A text fitted into the integer rectangle, top-left, at most two lines, never squeezed.
void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, const juce::Font& font,
                 juce::Colour colour)
{
    // With a minimum scale of 1, text too long for two lines is cut short with an ellipsis instead
    // of being narrowed.
    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (text, r, juce::Justification::topLeft, 2, 1.0f);
    // This call repeats the text, font, rectangle, justification, line limit and colour of the
    // draw above, so the two must be changed together.
    noteFittedText (text, font, r, juce::Justification::topLeft, 2, colour);
}

// Truncation toward zero of a record value, clamped to lo..hi (clamped first, so no value overflows an int).
int recordChoice (float value, int lo, int hi) { return (int) juce::jlimit ((float) lo, (float) hi, value); }

// An engine whose switch the record does not name counts as on, hence the default of 1. A record
// that only says "g_on=0" therefore lists ONDA and CUERPO. With all three off the result is empty,
// though the row keeps its caption.
juce::String enginesSummary (const juce::StringArray& fields)
{
    juce::StringArray parts;
    // The wavetable index is clamped to the known kinds before the name lookup, so a record with a
    // negative or too large w_tab still names the first or last one.
    if (factoryRecordValue (fields, "w_on", 1.0f) > 0.5f)
        parts.add (utf8 ("ONDA · ")
                   + utf8 (vx::wavetableName (recordChoice (factoryRecordValue (fields, "w_tab", 0.0f), 0,
                                                            vx::kNumWavetableKinds - 1))));
    if (factoryRecordValue (fields, "g_on", 1.0f) > 0.5f)
        parts.add ("GRANO");
    if (factoryRecordValue (fields, "c_on", 1.0f) > 0.5f)
        parts.add ("CUERPO");
    return parts.joinIntoString (" + ");
}

// The clamp to 0..2 keeps the index inside the table of names: 1.9 gives MONO, 7 gives LEGATO, and
// a missing mode gives POLI.
juce::String modeSummary (const juce::StringArray& fields)
{
    static const char* const modes[] = { "POLI", "MONO", "LEGATO" };
    juce::String text = modes[recordChoice (factoryRecordValue (fields, "mode", 0.0f), 0, 2)];
    // Glide is mentioned above a small threshold, so zero or a tiny rounding remainder leaves the
    // mode name alone.
    if (factoryRecordValue (fields, "glide", 0.0f) > 0.001f)
        text << " con glide";
    return text;
}

// The effect kinds of the record's slot list (field 6, "slot:kind:preset[:mix]" pieces), each named once.
juce::String effectsSummary (const juce::StringArray& fields)
{
    juce::StringArray names;
    // Index 5 is the sixth field. A shorter record yields an empty list and so ends as "Sin
    // efectos".
    const auto slots = fields.size() > 5 ? fields[5] : juce::String();
    for (const auto& piece : juce::StringArray::fromTokens (slots, ";", ""))
    {
        const auto parts = juce::StringArray::fromTokens (piece, ":", "");
        // Kind 0 marks a piece that adds no name, and a piece without a colon is treated the same
        // way. "0:3:1;1:3:2;2:0:0" therefore names kind 3 once and nothing else.
        const int kind = parts.size() > 1 ? vx::parseCInteger (parts[1]) : 0;
        if (kind > 0)
            names.addIfNotAlreadyThere (utf8 (vx::getFxKind (kind).name));
    }
    return names.isEmpty() ? juce::String ("Sin efectos") : names.joinIntoString (utf8 (" · "));
}

// A record that turns the sequencer on without naming seq_mode reads as 1, "Secuenciador".
juce::String sequenceSummary (const juce::StringArray& fields)
{
    static const char* const modes[] = { "Arpegiador", "Secuenciador", "Generativo" };
    return juce::String (modes[recordChoice (factoryRecordValue (fields, "seq_mode", 1.0f), 0, 2)])
           + utf8 (" · toca y mantén");
}
} // namespace

// Gives four or five rows. The detail panel stacks them from y 342 in steps of 64, so a fifth row
// takes 598 to 662, clear of the hint at 750. Two more rows would run into the hint and the save
// button.
std::vector<DetailRow> factorySummaryRows (const juce::StringArray& fields)
{
    std::vector<DetailRow> rows { { "MOTORES", enginesSummary (fields) },
                                  { "MODO", modeSummary (fields) },
                                  { "EFECTOS", effectsSummary (fields) } };
    // Unlike the engine switches, a missing seq_on counts as off, so the row appears only when the
    // record asks for it.
    if (factoryRecordValue (fields, "seq_on", 0.0f) > 0.5f)
        rows.push_back ({ "SECUENCIA", sequenceSummary (fields) });
    rows.push_back ({ "MACROS", utf8 ("Brillo · Movimiento · Espacio · Suciedad") });
    return rows;
}

//======================================================================================================================
juce::Rectangle<int> Content::browserHiddenArea() const
{
    // The panel less its rounded corners and its outline, shrunk to whole units.
    return browser::panel.reduced (14.0f).getSmallestIntegerContainer().reduced (1);
}

// Paints back to front: backdrop and halo, panel, titles, categories, cards, scroll bar, detail
// panel. The later parts lie on the panel, so they must follow its opaque fill.
void Content::paintBrowser (juce::Graphics& g)
{
    const auto& palette = themeColours();
    const auto accent = palette.colour (7);
    const int n = (int) presetList.size();

    juce::String current;
    juce::StringArray favourites;
    {
        // The name and the favourites are copied under the lock and the copies used from here on,
        // so the lock is held just for two copies and not for the whole paint.
        const juce::ScopedLock text (processor->textLock);
        current = processor->presetName;
        favourites = processor->favourites;
    }
    // The total, the category counts and the favourites count all come from this one listing, so
    // the numbers agree within a paint.
    const auto userPresetFiles = processor->getUserPresetFiles();
    const int userFiles = userPresetFiles.size();

    // Backdrop, halo and panel.
    {
        // Both lie under the opaque panel but for its rim.
        juce::Graphics::ScopedSaveState rim (g);
        // Leaving this area out is valid only while the panel picture drawn below covers exactly
        // the same rectangle with opaque pixels. Otherwise stale pixels would show there.
        g.excludeClipRegion (browserHiddenArea());
        g.setColour (juce::Colours::black.withAlpha (0.72f));
        g.fillRect (0, 0, kWidth, kHeight);
        g.setColour (accent.withAlpha (0.18f));
        // The halo is the panel grown by 8 units on each side, and the panel then covers all but
        // that border.
        g.fillRoundedRectangle (52.0f, 56.0f, 1496.0f, 888.0f, 16.0f);
    }

    // The panel's gradient: its inside (which covers every pixel under it) is one cached opaque picture, copied
    // rather than blended; only the rim around it is filled afresh.
    const auto& panel = browser::panel;
    // The rim and the cached inside share this gradient, which runs over the full panel height (64
    // to 936), so no seam shows where they meet.
    const juce::ColourGradient panelGradient (kPanelTop, 0.0f, panel.getY(), kPanelBottom, 0.0f, panel.getBottom(), false);
    // Works out to x 75, y 79, 1450 by 842: 15 units in from each edge, beyond the corner radius
    // of 12.
    const auto inside = browserHiddenArea();
    {
        juce::Graphics::ScopedSaveState rim (g);
        g.excludeClipRegion (inside);
        g.setGradientFill (panelGradient);
        g.fillRoundedRectangle (panel, 12.0f);
    }
    // The leading 40 tells this picture from the cards (41) and the detail panel (42). Its theme
    // entry is the constant -1 because the fill uses fixed colours; a fill taken from the palette
    // would need the theme in the key, as the other two have. The callback refers to locals and is
    // valid only during this call.
    browserImages.draw (g, { 40, (float) inside.getWidth(), (float) inside.getHeight(), -1, 0, {}, true }, inside.toFloat(),
                       [&panelGradient, &panel] (juce::Graphics& ig)
                       {
                           ig.setGradientFill (panelGradient);
                           ig.fillRoundedRectangle (panel, 12.0f);
                       });
    // The outline takes the accent colour, so it is drawn live and kept out of the
    // theme-independent picture.
    g.setColour (accent.withAlpha (0.55f));
    g.drawRoundedRectangle (panel, 12.0f, 1.2f);
    g.setColour (accent);
    // The accent strip lies along the panel's top edge and stops 40 units short of each side,
    // clear of the rounded corners.
    g.fillRoundedRectangle (100.0f, 64.0f, 1400.0f, 2.0f, 1.0f);

    // Title and counters.
    drawTrackedText (g, "PRESETS", { 84.0f, 92.0f, 240.0f, 26.0f }, assets->mediumFont (20.0f), kWhite, kCentredLeft, 8.0f);
    // This total ignores the category and the search, while the next counter shows the length of
    // the list on display.
    drawTrackedText (g, juce::String ((int) vx::getFactoryPresets().size() + userFiles) + " SONIDOS",
                     { 84.0f, 120.0f, 240.0f, 16.0f }, assets->mediumFont (9.5f), kMutedText, kCentredLeft, 4.0f);
    drawTrackedText (g, juce::String (n) + (n == 1 ? " resultado" : " resultados"), { 884.0f, 96.0f, 200.0f, 44.0f },
                     assets->mediumFont (11.0f), darkSecondaryText, kCentredLeft, 2.0f);
    paintButton (g, browser::closeButton, "CERRAR", false, hoverId == browser::closeId);

    paintBrowserCategories (g, browserCategories(), userFiles, countFavouriteCards (favourites, userPresetFiles));
    paintBrowserCards (g, current, favourites);

    // Scroll bar.
    const float s = browser::maxScroll (n);
    // A list that fits gives s = 0 and no bar, which also keeps the division by s below from
    // dividing by zero.
    if (s > 0.0f)
    {
        const auto& track = browser::scrollTrack;
        g.setColour (kTrack);
        g.fillRoundedRectangle (track, 2.0f);
        // With 40 cards the content is 1400 units high and s is 666, so the thumb is about 385
        // high. At scroll 333 its top is near 341, and at 666 its bottom meets the track's end at
        // 900. This relies on browserScroll staying within 0..s.
        const float thumb = browser::thumbHeight (s);
        g.setColour (accent.withAlpha (0.8f));
        g.fillRoundedRectangle (track.getX(), track.getY() + (track.getHeight() - thumb) * browserScroll / s,
                                track.getWidth(), thumb, 2.0f);
    }

    paintBrowserDetail (g, current);
}

// The index i ties together a row's position, its name, its control id and its count, so the name
// list must keep the order of the category constants. The user and favourite counts are passed in
// to avoid listing the folder again.
void Content::paintBrowserCategories (juce::Graphics& g, const juce::StringArray& categories, int userFiles,
                                      int favouriteCount)
{
    const auto glow = themeColours().colour (6);
    const int factoryCount = (int) vx::getFactoryPresets().size();

    for (int i = 0; i < browser::numCategories; ++i)
    {
        const auto row = browser::categoryRow (i);
        const float t = row.getY();
        const bool selected = browserCategory == i;
        const bool hovered = hoverId == browser::firstCategoryId + i;

        // Rows are 38 high at a pitch of 44, which leaves a gap of 6. The line sits in the gap
        // between the user category (ending at 292) and the first factory one (starting at 298).
        if (i == browser::firstFactoryCategory)
        {
            g.setColour (kSeparator);
            g.fillRect (row.getX(), t - 4.0f, row.getWidth(), 1.0f);
        }

        // Selection wins over hover, so the selected row looks the same under the mouse.
        if (selected)
        {
            g.setColour (glow.withAlpha (0.14f));
            g.fillRoundedRectangle (row, 6.0f);
            g.setColour (glow);
            g.fillRoundedRectangle (row.getX(), t + 8.0f, 3.0f, 22.0f, 1.5f);
        }
        else if (hovered)
        {
            g.setColour (kCategoryHover);
            g.fillRoundedRectangle (row, 6.0f);
        }

        if (i == browser::favouritesCategory)
            paintStar (g, { 104.0f, t + 19.0f }, 7.0f, true, selected ? glow : kFavouriteStarOff);

        // The favourites name starts 20 units further right to make room for the star.
        const float nameLeft = i == browser::favouritesCategory ? 120.0f : 100.0f;
        drawTrackedText (g, categories[i], { nameLeft, t, 170.0f, 38.0f }, assets->mediumFont (11.5f),
                         selected || hovered ? kWhite : kCategoryText, kCentredLeft, 3.0f);

        // The counts of countPresetsInCategory, from the one folder listing of this paint.
        const int count = i == browser::allCategory          ? factoryCount + userFiles
                          : i == browser::favouritesCategory ? favouriteCount
                          : i == browser::userCategory       ? userFiles
                                                             : countPresetsInCategory (i);
        // The count is right-aligned 14 units short of the row's right edge.
        drawTrackedText (g, juce::String (count), { row.getX(), t, 230.0f, 38.0f }, assets->monoFont (11.0f),
                         selected ? glow : kCategoryCount, kCentredRight, 0.0f);
    }
}

void Content::paintBrowserCards (juce::Graphics& g, const juce::String& current, const juce::StringArray& favourites)
{
    const int n = (int) presetList.size();

    // Restores the clip on every way out, including the early return for an empty list.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (browser::cardClip);
    // Read after the reduction, so it is the bounding box of what is both inside the list and due
    // for repaint. A small repaint then skips the cards it does not touch.
    const auto clip = g.getClipBounds().toFloat();

    if (n == 0)
    {
        drawTrackedText (g, utf8 ("No hay presets aquí todavía"), { 352.0f, 226.0f, 804.0f, 30.0f },
                         assets->mediumFont (13.0f), darkSecondaryText, kCentred, 2.0f);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto card = browser::cardRect (i, browserScroll);
        const float y0 = card.getY();
        // Skips cards well outside the list's 166 to 900, with 10 units to spare for the halo. At
        // scroll 100, card 0 ends at 124 and is skipped, while card 2 spans 136 to 194 and is
        // drawn, cut by the clip.
        if (y0 + browser::cardHeight < 156.0f || y0 > 910.0f)
            continue;
        // The halo reaches 3 units past the card.
        if (! clip.intersects (card.expanded (4.0f)))
            continue;

        const auto& entry = presetList[(size_t) i];
        // Current and favourite are decided by name, whereas hover goes by index into the list.
        paintBrowserCard (g, entry, card, entry.name == current, hoveredCard == i, favourites.contains (entry.name));
    }
}

// One card (with the halo of the current preset) as a cached picture: it follows its three texts, its three flags
// and the theme; the position's sub-pixel offset is part of the cache's own key.
void Content::paintBrowserCard (juce::Graphics& g, const PresetListEntry& entry, juce::Rectangle<float> card,
                                bool isCurrent, bool hovered, bool favourite)
{
    const int theme = juce::jlimit (0, 5, processor->theme);
    // The separator character keeps different splits apart: "AB" with "C" and "A" with "BC" would
    // otherwise give the same key.
    const auto texts = entry.name + juce::String::charToString (0x1f) + entry.category
                       + juce::String::charToString (0x1f) + entry.description;
    // One bit per flag, so a current favourite that is not hovered gives 5. Any new state that
    // changes the card's look needs its own bit, or a picture of the wrong state could be reused.
    const int flags = (isCurrent ? 1 : 0) | (hovered ? 2 : 0) | (favourite ? 4 : 0);
    // The picture's area is 4 units larger than the card on each side, so the 3-unit halo and the
    // outline are not cut off.
    browserImages.draw (g, { 41, card.getWidth(), card.getHeight(), theme, flags, texts }, card.expanded (4.0f),
                        [&] (juce::Graphics& ig)
    {
        const auto glow = themeColours().colour (6);
        const auto categoryColour = lightenedAccent (themeColours().colour (7));
        const float x0 = card.getX(), y0 = card.getY();
        if (isCurrent)
        {
            // Filled before the card, which then covers the middle and leaves a ring 3 units wide.
            ig.setColour (glow.withAlpha (0.3f));
            ig.fillRoundedRectangle (x0 - 3.0f, y0 - 3.0f, 402.0f, 64.0f, 10.0f);
        }

        ig.setGradientFill (juce::ColourGradient (hovered ? kCardTopHovered : kCardTop, 0.0f, y0, kCardBottom, 0.0f,
                                                  y0 + browser::cardHeight, false));
        ig.fillRoundedRectangle (card, 8.0f);
        ig.setColour (isCurrent ? glow : kCardOutline);
        ig.drawRoundedRectangle (card, 8.0f, isCurrent ? 1.3f : 1.0f);

        // The name ends at x0 + 334, short of the star's hit circle, which begins at x0 + 350.
        drawTrackedText (ig, entry.name, { x0 + 18.0f, y0 + 8.0f, 316.0f, 22.0f }, assets->displayFont (15.0f),
                         isCurrent ? glow : kCardName, kCentredLeft, 0.0f);
        drawTrackedText (ig, entry.category, { x0 + 18.0f, y0 + 32.0f, 160.0f, 16.0f }, assets->mediumFont (9.0f),
                         categoryColour, kCentredLeft, 3.0f);
        drawTrackedText (ig, entry.description, { x0 + 130.0f, y0 + 32.0f, 206.0f, 16.0f }, assets->mediumFont (9.5f),
                         kMutedText, kCentredLeft, 1.0f);
        paintStar (ig, { x0 + browser::starDx, y0 + browser::starDy }, browser::starRadius, favourite, glow);
    });
}

// Shows the hovered card, else the current preset if it is in the list, else an empty box. As the
// current preset is looked up in the filtered list, a search that hides it also empties the panel.
void Content::paintBrowserDetail (juce::Graphics& g, const juce::String& current)
{
    const auto& box = browser::detailPanel;
    const int n = (int) presetList.size();
    const PresetListEntry* entry = nullptr;
    // The range check matters because the index may be -1 or lie beyond the present list; both
    // fall back to the current preset.
    if (hoveredCard >= 0 && hoveredCard < n)
        entry = &presetList[(size_t) hoveredCard];
    else
        for (const auto& e : presetList)
            if (e.name == current)
            {
                entry = &e;
                break;
            }

    // The panel and its texts as one opaque picture (with the browser panel's gradient around its corners), keyed
    // by the entry's texts and factory record; the buttons over it follow the hover and are drawn live.
    const auto& bank = vx::getFactoryPresets();
    // User presets carry a negative index. They get an empty record here, and so no summary rows
    // below.
    const bool factory = entry != nullptr && entry->factoryIndex >= 0 && entry->factoryIndex < (int) bank.size();
    const auto record = factory ? bank[(size_t) entry->factoryIndex].record : juce::String();
    juce::String texts;
    if (entry != nullptr)
        texts << entry->category << juce::String::charToString (0x1f) << entry->name << juce::String::charToString (0x1f)
              << entry->description << juce::String::charToString (0x1f) << (entry->factoryIndex < 0 ? "u" : "f")
              << juce::String::charToString (0x1f) << record;
    const int theme = juce::jlimit (0, 5, processor->theme);
    // The area is one unit larger than the box because the outline is centred on its edge and
    // reaches half a unit outside.
    browserImages.draw (g, { 42, box.getWidth(), box.getHeight(), theme, entry != nullptr ? 1 : 0, texts, true },
                        box.expanded (1.0f), [&] (juce::Graphics& dg)
    {
        const auto& panel = browser::panel;
        // Must match the gradient in paintBrowser, since this opaque picture replaces the panel's
        // pixels around the rounded corners. Filling the whole panel shape covers every pixel of
        // the picture.
        dg.setGradientFill (juce::ColourGradient (kPanelTop, 0.0f, panel.getY(), kPanelBottom, 0.0f, panel.getBottom(), false));
        dg.fillRoundedRectangle (panel, 12.0f);

        dg.setColour (kDetailFill);
        dg.fillRoundedRectangle (box, 10.0f);
        dg.setColour (kDetailOutline);
        dg.drawRoundedRectangle (box, 10.0f, 1.0f);
        // Leaves the callback only; the two buttons below are drawn even without an entry.
        if (entry == nullptr)
            return;

        drawTrackedText (dg, entry->category, { 1202.0f, 188.0f, 290.0f, 16.0f }, assets->mediumFont (10.0f),
                         lightenedAccent (themeColours().colour (7)), kCentredLeft, 4.0f);
        drawFitted (dg, entry->name, { 1202, 208, 290, 64 }, assets->displayFont (24.0f), kWhite);
        drawFitted (dg, entry->description, { 1202, 278, 290, 40 }, assets->mediumFont (12.0f), kDetailText);

        if (record.isNotEmpty())
        {
            // Each row returns the top of the next one, so the optional sequencer row leaves no
            // gap when it is absent.
            float y = browser::firstDetailRowTop;
            for (const auto& row : factorySummaryRows (juce::StringArray::fromTokens (record, "|", "")))
                y = paintDetailRow (dg, y, row.caption, row.value);
        }

        drawTrackedText (dg, utf8 (entry->factoryIndex < 0 ? "Clic para cargar · clic derecho para borrar"
                                                           : "Clic para cargar · estrella = favorito"),
                         { 1198.0f, 750.0f, 298.0f, 16.0f }, assets->mediumFont (9.5f), kHint, kCentred, 1.5f);
    });

    // Both buttons lie inside the detail box, so they must come after its picture. Hover is not
    // part of that picture's key, which lets it be reused while the mouse moves over them.
    paintButton (g, browser::saveButton, "GUARDAR MI PRESET", true, hoverId == browser::saveId);
    paintButton (g, browser::folderButton, "ABRIR CARPETA", false, hoverId == browser::folderId);
}

// Draws one row and returns where the next begins. For y = 342 the caption takes 342 to 360, the
// value 362 to 396, and the result is 406, which leaves 10 units between rows.
float Content::paintDetailRow (juce::Graphics& g, float y, const juce::String& caption, const juce::String& value)
{
    drawTrackedText (g, caption, { 1202.0f, y, 120.0f, 18.0f }, assets->mediumFont (9.5f), kRowCaption, kCentredLeft, 3.0f);
    drawFitted (g, value, { 1202, juce::roundToInt (y) + 20, 290, 34 }, assets->mediumFont (12.0f), kRowValue);
    return y + browser::detailRowPitch;
}

} // namespace vxui
