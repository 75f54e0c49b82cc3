// The drawing kit: where a knob's pointer, value arc and modulation arc land on the canvas, the value texts of
// every style, the live modulated value, the destination table and the flat colours of the widgets per theme.
#include "UiTestKit.h"

#include "processor/ChoiceLists.h"
#include "ui/DrawingKit.h"

#include <cmath>

namespace
{
using uitest::EditorFixture;

constexpr float kPi = juce::MathConstants<float>::pi;

// One knob of the canvas, painted alone through its repaint box; probes take canvas coordinates.
struct KnobPicture
{
    juce::Image image;
    juce::Rectangle<int> box;

    juce::Colour at (int x, int y) const { return image.getPixelAt (x - box.getX(), y - box.getY()); }

    // True when a pixel within one unit of the point at `radius` and `degrees` from (cx, cy) is near colour c.
    bool nearOnCircle (float cx, float cy, float radius, float degrees, juce::Colour c, int tolerance) const
    {
        const float rad = degrees * kPi / 180.0f;
        const int px = (int) std::floor (cx + radius * std::cos (rad));
        const int py = (int) std::floor (cy + radius * std::sin (rad));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (uitest::near (at (px + dx, py + dy), c, tolerance))
                    return true;
        return false;
    }
};

struct DrawingKitFixture : public EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        clearRoutes();
    }

    void clearRoutes()
    {
        for (int n = 0; n < 16; ++n)
            for (const char* field : { "_src", "_dst", "_amt" })
                processor->setParamPlain ("mod" + juce::String (n) + field, 0.0f);
    }

    void setNormalised (const juce::String& id, float v) { processor->findParam (id)->setValueNotifyingHost (v); }

    KnobPicture paintKnob (int id)
    {
        const auto box = content().knobBox (content().knobSpec (id));
        return { snapshot (box), box };
    }

    // A repaint of `area` alone, painted as the window paints it (the canvas's own origin, the clip reduced to the
    // area), gives the pixels of a full paint there. (A snapshot of the area alone moves the origin, and JUCE's
    // float rasteriser then shifts anti-aliased edges everywhere by a few levels.) Where a shape crosses the clip's
    // last column JUCE's coverage there can be one level lower, hence the tolerance of 2.
    void expectRepaintMatchesFullPaint (juce::Rectangle<int> area, const std::string& what)
    {
        SCOPED_TRACE (what);
        expectPartialPaintMatchesFull (area);
    }

    // Whole degrees of the knob sweep (-225..45) at which `isOn` holds.
    template <typename Probe>
    static std::vector<int> anglesWhere (Probe&& isOn)
    {
        std::vector<int> angles;
        for (int a = -225; a <= 45; ++a)
            if (isOn ((float) a))
                angles.push_back (a);
        return angles;
    }
};

// Every angle of [from, to] (with `margin` degrees left out at each end) is in `on`, and no angle outside
// [from - margin, to + margin] is.
void expectArcSpans (const std::vector<int>& on, float from, float to, float margin, const std::string& what)
{
    for (int a = -225; a <= 45; ++a)
    {
        const bool isOn = std::find (on.begin(), on.end(), a) != on.end();
        if ((float) a > from + margin && (float) a < to - margin)
        {
            EXPECT_TRUE (isOn) << what << ": nothing drawn at " << a << " degrees";
        }
        else if ((float) a < from - margin || (float) a > to + margin)
        {
            EXPECT_FALSE (isOn) << what << ": drawn at " << a << " degrees";
        }
    }
}

//======================================================================================================================
TEST_F (DrawingKitFixture, PointerDotFollowsTheSweep)
{
    const auto& k = content().knobSpec (100);   // "w_pos", the largest TOCAR knob with a pointer
    ASSERT_STREQ (k.paramId, "w_pos");
    const float r = k.size * 0.5f;

    for (float v : { 0.0f, 0.5f, 1.0f })
    {
        setNormalised (k.paramId, v);
        const auto picture = paintKnob (100);

        // White pixels on the rim (outside the value arc and its glow, inside the body's edge).
        double sx = 0.0, sy = 0.0;
        int count = 0;
        for (int y = picture.box.getY(); y < picture.box.getBottom(); ++y)
            for (int x = picture.box.getX(); x < picture.box.getRight(); ++x)
            {
                const float dist = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ k.x, k.y });
                if (dist > 0.87f * r && dist < r && uitest::near (picture.at (x, y), juce::Colours::white, 25))
                {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++count;
                }
            }
        ASSERT_GT (count, 15) << "no pointer dot at value " << v;

        const float expected = v * 270.0f - 225.0f;
        const juce::Point<float> centroid ((float) (sx / count) - k.x, (float) (sy / count) - k.y);
        float angle = std::atan2 (centroid.y, centroid.x) * 180.0f / kPi;
        if (angle - expected > 180.0f)
            angle -= 360.0f;
        EXPECT_NEAR (angle, expected, 2.0f) << "value " << v;
        EXPECT_NEAR (centroid.getDistanceFromOrigin(), 0.93f * r, 1.5f) << "value " << v;
    }
}

TEST_F (DrawingKitFixture, ValueArcRunsFromTheSweepStartOrFromTheTopWhenBipolar)
{
    struct Case { int id; float v; float from, to; };   // from > to: no arc at all
    const Case cases[] = {
        { 105, 0.0f, 1.0f, 0.0f },          // "f1_res": nothing at value 0
        { 105, 0.5f, -225.0f, -90.0f },
        { 105, 1.0f, -225.0f, 45.0f },      // ends where the track ends
        { 107, 0.75f, -90.0f, -22.5f },     // "f1_key", bipolar: from the top centre
        { 107, 0.25f, -157.5f, -90.0f },
        { 107, 1.0f, -90.0f, 45.0f },
        { 107, 0.5f, 1.0f, 0.0f },          // at the centre: no arc
        { 107, 0.502f, 1.0f, 0.0f },        // within a degree of the top: still none
    };
    const auto& palette = content().themeColours();
    for (const auto& c : cases)
    {
        const auto& k = content().knobSpec (c.id);
        const float radius = 0.8f * k.size * 0.5f;
        setNormalised (k.paramId, c.v);
        const auto picture = paintKnob (c.id);
        const std::string what = std::string (k.paramId) + " at " + std::to_string (c.v);

        if (k.bipolar)
        {
            const auto on = anglesWhere ([&] (float a) { return picture.nearOnCircle (k.x, k.y, radius, a, palette.colour (4), 30); });
            if (c.from > c.to)
                EXPECT_TRUE (on.empty()) << what << ": " << on.size() << " degrees of arc";
            else
                expectArcSpans (on, c.from, c.to, 8.0f, what);   // the glow's round caps reach past the ends
        }
        else
        {
            // The gradient arc is told from the bare track, which lies under it everywhere else.
            const auto bare = anglesWhere ([&] (float a) { return picture.nearOnCircle (k.x, k.y, radius, a, juce::Colour (0xff24222c), 6); });
            std::vector<int> on;
            for (int a = -225; a <= 45; ++a)
                if (std::find (bare.begin(), bare.end(), a) == bare.end())
                    on.push_back (a);
            if (c.from > c.to)
                EXPECT_LT ((int) on.size(), 20) << what << ": " << on.size() << " degrees of arc";
            else
                expectArcSpans (on, c.from, c.to, 20.0f, what);   // the glow reaches past the arc's ends
        }
    }
}

TEST_F (DrawingKitFixture, ModulationArcSpansTheRouteAmountsFromTheValue)
{
    struct Route { int source; float amount; };
    struct Case { float v; std::vector<Route> routes; int selected; float from, to; };
    const Case cases[] = {
        { 0.25f, { { 9, 0.2f } }, 0, -157.5f, -103.5f },
        { 0.25f, { { 9, -0.2f } }, 0, -211.5f, -157.5f },
        { 0.5f, { { 9, 0.1f }, { 21, 0.1f } }, 0, -90.0f, -36.0f },       // routes of one destination add up
        { 0.75f, { { 9, 0.5f } }, 0, -22.5f, 45.0f },                      // stops at the end of the sweep
        { 0.25f, { { 9, -0.5f } }, 0, -225.0f, -157.5f },                  // and at its start
        { 0.5f, { { 9, 0.3f }, { 21, 0.1f } }, 21, -90.0f, -63.0f },       // a selected source counts alone
        { 0.5f, { { 9, 0.004f } }, 0, 1.0f, 0.0f },                        // too small to show
        { 0.5f, { { 9, 0.3f } }, 21, 1.0f, 0.0f },                         // no route of the selected source
    };
    const auto& k = content().knobSpec (104);   // "f1_cut"
    const int destination = vx::modDestinationIndex (k.paramId);
    const float radius = k.size * 0.5f + 7.0f;
    for (const auto& c : cases)
    {
        clearRoutes();
        setNormalised (k.paramId, c.v);
        for (const auto& route : c.routes)
            processor->setModRoute (route.source, destination, route.amount);
        content().selectedSource = c.selected;

        const auto picture = paintKnob (104);
        const auto colour = c.selected > 0 ? content().themeColours().colour (7) : juce::Colours::white;
        const auto on = anglesWhere ([&] (float a) { return picture.nearOnCircle (k.x, k.y, radius, a, colour, 40); });
        const std::string what = "value " + std::to_string (c.v) + ", first amount " + std::to_string (c.routes[0].amount);
        if (c.from > c.to)
            EXPECT_TRUE (on.empty()) << what << ": " << on.size() << " degrees of arc";
        else
            expectArcSpans (on, c.from, c.to, 2.0f, what);
    }
}

// An arc shorter than a pixel would show only its round caps, a lone dot: a knob at its minimum shows no value arc
// (CORTE at 20 Hz), and a route of a tiny amount, or one that the end of the sweep cuts to nothing, shows no
// modulation arc.
TEST_F (DrawingKitFixture, ArcsShorterThanAPixelDrawNothing)
{
    // A TOCAR knob whose parameter takes any value (CORTE snaps to whole hertz, and at 0 no arc is stroked at all).
    int id = 100;
    while (content().knobSpec (id).bipolar || processor->findParam (content().knobSpec (id).paramId)->getNormalisableRange().interval > 0.0f)
        ++id;
    const auto& knob = content().knobSpec (id);
    setNormalised (knob.paramId, 0.001f);   // a quarter of a degree: 0.4 units of arc
    ASSERT_NEAR (normalised (knob.paramId), 0.001f, 1e-5f) << knob.paramId;
    const auto start = paintKnob (id);
    const auto& palette = content().themeColours();
    for (int n : { 3, 6 })
        for (float a = -235.0f; a <= -215.0f; a += 1.0f)
            EXPECT_FALSE (start.nearOnCircle (knob.x, knob.y, 0.8f * knob.size * 0.5f, a, palette.colour (n), 60))
                << knob.paramId << ": colour " << n << " at " << a << " degrees";

    const auto& cut = content().knobSpec (104);   // "f1_cut", TOCAR's CORTE
    setNormalised (cut.paramId, 0.999f);   // the sweep's end leaves a quarter of a degree of the route
    processor->setModRoute (9, vx::modDestinationIndex (cut.paramId), 0.3f);
    const auto end = paintKnob (104);
    for (float a = 35.0f; a <= 55.0f; a += 1.0f)
        EXPECT_FALSE (end.nearOnCircle (cut.x, cut.y, cut.size * 0.5f + 7.0f, a, juce::Colours::white, 40)) << a << " degrees past the end";

    clearRoutes();
    content().setTab (1);
    const auto knobs = content().visibleKnobs();
    const auto found = std::find_if (knobs.begin(), knobs.end(), [] (const vxui::KnobSpec* k) { return juce::String (k->paramId) == "w_tune"; });
    ASSERT_NE (found, knobs.end());
    const auto& tune = **found;   // SONIDO's AFINAR, 36 units: 0.0055 of its sweep is 0.65 units at the route's radius
    processor->setModRoute (9, vx::modDestinationIndex (tune.paramId), 0.0055f);
    const auto tiny = paintKnob (1000 + (int) (found - knobs.begin()));
    for (float a = -100.0f; a <= -80.0f; a += 1.0f)
        EXPECT_FALSE (tiny.nearOnCircle (tune.x, tune.y, tune.size * 0.5f + 7.0f, a, juce::Colours::white, 40)) << a << " degrees";
}

TEST_F (DrawingKitFixture, RoutesWithoutASourceDrawNoModulationArc)
{
    const auto& k = content().knobSpec (104);
    setNormalised (k.paramId, 0.5f);
    processor->setParamPlain ("mod3_dst", (float) vx::modDestinationIndex (k.paramId));
    processor->setParamPlain ("mod3_amt", 0.4f);   // "mod3_src" stays "-"

    const auto picture = paintKnob (104);
    const auto on = anglesWhere ([&] (float a) { return picture.nearOnCircle (k.x, k.y, k.size * 0.5f + 7.0f, a, juce::Colours::white, 40); });
    EXPECT_TRUE (on.empty()) << on.size() << " degrees of arc";
}

TEST_F (DrawingKitFixture, SelectedSourceRingsTheHoveredKnobInsideItsRepaintBox)
{
    const auto& k = content().knobSpec (104);
    processor->setModRoute (9, vx::modDestinationIndex (k.paramId), 0.3f);
    content().selectedSource = 9;
    settle();

    expectChangesInsideRepaints ([&] { move ({ k.x + 10.0f, k.y }); }, "hover of f1_cut with a source selected");
    ASSERT_EQ (content().hoverId, 104);

    const auto picture = paintKnob (104);
    const float ring = k.size * 0.5f + 11.0f;
    const auto accent = content().themeColours().colour (7);
    int ringed = 0;
    for (int a = 0; a < 360; a += 10)
        ringed += picture.nearOnCircle (k.x, k.y, ring, (float) a, juce::Colours::black.interpolatedWith (accent, 0.5f), 40) ? 1 : 0;
    EXPECT_GE (ringed, 30) << "the outer ring shows at " << ringed << " of 36 angles";
}

// The ring says a drag edits the route, so a knob that takes no modulation (VOCES, SEGUIM., MEZCLA) is hovered
// with a source selected exactly as with none, within the ring's reach (the strip's hint line below the small knobs
// does change).
TEST_F (DrawingKitFixture, KnobsThatTakeNoModulationShowNoSourceRing)
{
    for (int id : { 104, 101, 107, 108 })
    {
        const auto& k = content().knobSpec (id);
        const bool destination = vx::modDestinationIndex (k.paramId) > 0;
        content().hoverId = id;
        content().selectedSource = 0;
        const auto plain = paintKnob (id);
        content().selectedSource = 9;
        const auto selected = paintKnob (id);
        int changed = 0;
        for (auto p : uitest::changedPixels (plain.image, selected.image))
            changed += (p + plain.box.getPosition()).toFloat().getDistanceFrom ({ k.x, k.y }) < k.size * 0.5f + 14.0f ? 1 : 0;
        EXPECT_EQ (changed > 0, destination) << k.paramId << ": " << changed << " pixels differ";
    }
    content().selectedSource = 0;
    content().hoverId = -1;
}

// A large knob with a centre glyph shows its value in the caption while hovered or dragged; one without keeps
// its label there (its value is in the cap).
TEST_F (DrawingKitFixture, HoverTurnsTheCaptionOfGlyphKnobsIntoTheirValue)
{
    struct Case { int id; bool captionChanges; };
    for (const auto& c : { Case { 100, true }, Case { 104, true }, Case { 109, true }, Case { 105, false }, Case { 101, false } })
    {
        const auto& k = content().knobSpec (c.id);
        const juce::Rectangle<int> caption ((int) k.x - 90, (int) (k.y + k.size * 0.5f) + 12, 180, 16);
        content().hoverId = -1;
        const auto plain = snapshot (caption);
        for (bool hovered : { true, false })
        {
            content().hoverId = hovered ? c.id : -1;
            content().draggedKnob = hovered ? -1 : c.id;
            const auto changed = uitest::changedPixels (plain, snapshot (caption)).size();
            EXPECT_EQ (changed > 0, c.captionChanges) << k.paramId << (hovered ? " hovered" : " dragged");
        }
        content().draggedKnob = -1;
    }
}

TEST_F (DrawingKitFixture, PartialPaintsOfKnobBoxesMatchAFullPaint)
{
    const auto& cut = content().knobSpec (104);
    processor->setModRoute (9, vx::modDestinationIndex (cut.paramId), 0.3f);
    content().selectedSource = 9;
    content().hoverId = 104;

    // The whole box, and slivers at its edges where only the outer ring, the modulation arc or a caption's end lie.
    const auto slivers = [] (juce::Rectangle<int> box) {
        return std::vector<juce::Rectangle<int>> { box, box.withWidth (12), box.withTrimmedLeft (box.getWidth() - 12),
                                                   box.withHeight (10), box.withTrimmedTop (box.getHeight() - 10) };
    };
    for (int id : { 100, 104, 107, 109 })
        for (auto area : slivers (content().knobBox (content().knobSpec (id))))
            expectRepaintMatchesFullPaint (area, "TOCAR knob " + std::to_string (id));

    content().setTab (1);
    content().hoverId = 1004;
    for (int id : { 1004, 1012, 1050, 1054 })
        for (auto area : slivers (content().knobBox (content().knobSpec (id))))
            expectRepaintMatchesFullPaint (area, "SONIDO knob " + std::to_string (id));
}

//======================================================================================================================
TEST (DrawingKitTexts, ValueTextsOfEveryStyle)
{
    struct Case { int style; float plain; const char* expected; };   // expected is UTF-8
    const Case cases[] = {
        { vxui::percent, 0.0f, "0 %" }, { vxui::percent, 0.125f, "12 %" }, { vxui::percent, 0.375f, "38 %" },
        { vxui::percent, 1.0f, "100 %" },
        { vxui::integer, 2.5f, "2" }, { vxui::integer, 3.5f, "4" }, { vxui::integer, 8.0f, "8" },
        { vxui::semitones, 0.4f, "0 st" }, { vxui::semitones, 0.5f, "0 st" }, { vxui::semitones, 0.6f, "+1 st" },
        { vxui::semitones, 2.5f, "+2 st" }, { vxui::semitones, -1.5f, "-2 st" }, { vxui::semitones, -24.0f, "-24 st" },
        { vxui::milliseconds, 12.5f, "12 ms" }, { vxui::milliseconds, 80.0f, "80 ms" },
        { vxui::frequency, 5.0f, "5.00 Hz" }, { vxui::frequency, 9.999f, "10.00 Hz" }, { vxui::frequency, 10.0f, "10 Hz" },
        { vxui::frequency, 123.5f, "123.5 Hz" }, { vxui::frequency, 440.0f, "440 Hz" },
        { vxui::frequency, 1000.0f, "1.0 kHz" }, { vxui::frequency, 2600.0f, "2.6 kHz" },
        { vxui::frequency, 20000.0f, "20.0 kHz" },
        { vxui::frequency, 999.99994f, "1.0 kHz" },   // the form follows the number shown, not the raw value
        { vxui::decibels, 0.9999f, "0.0 dB" },        // no "-0.0": a value that shows as zero has no sign
        { vxui::amount, 0.5f, "50 %" }, { vxui::amount, -0.125f, "-12 %" }, { vxui::amount, -1.0f, "-100 %" },
        { vxui::cents, 12.5f, "12 ct" }, { vxui::cents, -100.0f, "-100 ct" }, { vxui::cents, 0.0f, "0 ct" },
        { vxui::decibels, 1.0f, "0.0 dB" }, { vxui::decibels, 0.5f, "-6.0 dB" }, { vxui::decibels, 0.001f, "-60.0 dB" },
        { vxui::decibels, 0.0009f, "-\xe2\x88\x9e" }, { vxui::decibels, 0.0f, "-\xe2\x88\x9e" },
        { vxui::pan, 0.004f, "C" }, { vxui::pan, 0.005f, "C" }, { vxui::pan, -0.005f, "C" }, { vxui::pan, 0.125f, "R12" },
        { vxui::pan, -0.25f, "L25" }, { vxui::pan, 1.0f, "R100" }, { vxui::pan, -1.0f, "L100" },
        { vxui::degrees, 0.0f, "0\xc2\xb0" }, { vxui::degrees, 0.25f, "90\xc2\xb0" }, { vxui::degrees, 1.0f, "360\xc2\xb0" },
        { vxui::time, 0.0125f, "12 ms" }, { vxui::time, 0.5f, "500 ms" }, { vxui::time, 1.0f, "1.00 s" },
        { vxui::time, 2.5f, "2.50 s" },
        { 12, 0.5f, "50 %" }, { -1, 0.25f, "25 %" },   // no table uses these: they read as percent
    };
    for (const auto& c : cases)
        EXPECT_EQ (vxui::valueStyleText (c.style, c.plain), juce::String::fromUTF8 (c.expected))
            << "style " << c.style << " at " << c.plain;

    EXPECT_EQ (vxui::valueStyleText (vxui::choice, 3.0f, "SERIE"), "SERIE");
}

TEST (DrawingKitTexts, ShortValuesCarryNoUnitAndNoSign)
{
    struct Case { int style; float plain; const char* expected; };
    const Case cases[] = {
        { vxui::percent, 0.5f, "50" }, { vxui::percent, 0.125f, "12" }, { vxui::integer, 2.5f, "2" },
        { vxui::semitones, 0.6f, "1" }, { vxui::semitones, -3.0f, "-3" }, { vxui::milliseconds, 80.5f, "80" },
        { vxui::frequency, 440.0f, "440" }, { vxui::frequency, 999.5f, "1.0k" }, { vxui::frequency, 1200.0f, "1.2k" },
        { vxui::frequency, 20000.0f, "20.0k" }, { vxui::amount, -0.5f, "-50" }, { vxui::pan, 1.0f, "100" },
        { vxui::time, 0.25f, "25" },
    };
    for (const auto& c : cases)
    {
        vxui::KnobSpec k { "x", 0.0f, 0.0f, 100.0f, 0, "", c.style, false, false };
        EXPECT_EQ (vxui::knobShortValue (k, c.plain), c.expected) << "style " << c.style << " at " << c.plain;
    }
}

TEST_F (DrawingKitFixture, KnobValueTextsReadTheParameterSnapped)
{
    const auto& knobs = vxui::mainKnobs();
    const auto knobOf = [&] (const char* id) -> const vxui::KnobSpec& {
        return *std::find_if (knobs.begin(), knobs.end(), [id] (const auto& k) { return juce::String (k.paramId) == id; });
    };

    processor->setParamPlain ("w_tune", 12.0f);
    EXPECT_EQ (vxui::knobValueText (knobOf ("w_tune"), *processor->findParam ("w_tune")), "+12 st");
    processor->setParamPlain ("w_vol", 0.0f);
    EXPECT_EQ (vxui::knobValueText (knobOf ("w_vol"), *processor->findParam ("w_vol")), juce::String::fromUTF8 ("-\xe2\x88\x9e"));
    processor->setParamPlain ("w_pan", -0.5f);
    EXPECT_EQ (vxui::knobValueText (knobOf ("w_pan"), *processor->findParam ("w_pan")), "L50");

    auto* route = processor->findParam ("w_froute");
    for (float v : { 0.0f, 1.0f })
    {
        route->setValueNotifyingHost (v);
        EXPECT_EQ (vxui::knobValueText (knobOf ("w_froute"), *route), route->getCurrentValueAsText());
    }
}

TEST (DrawingKitTables, DestinationIndexMatchesTheModulationTable)
{
    const auto& destinations = vx::getModDestinations();
    for (size_t i = 0; i < destinations.size(); ++i)
    {
        EXPECT_EQ (vxui::destinationIndex (destinations[i].id), vx::modDestinationIndex (destinations[i].id)) << destinations[i].id;
        EXPECT_EQ (vxui::destinationIndex (destinations[i].id), (int) i) << destinations[i].id;
    }
    for (const char* id : { "", "W_POS", "w_pos ", " w_pos", "w_po", "mod0_amt", "vol", "w_phase", "ampx" })
        EXPECT_EQ (vxui::destinationIndex (id), vx::modDestinationIndex (id)) << "\"" << id << "\"";
}

//======================================================================================================================
TEST_F (DrawingKitFixture, ModulatedValueAddsEachRouteTimesItsPublishedSource)
{
    auto& c = content();
    auto& engine = processor->engine;
    const int wPos = vx::modDestinationIndex ("w_pos");
    setNormalised ("w_pos", 0.3f);
    EXPECT_FLOAT_EQ (c.modulatedValue ("w_pos"), 0.3f);

    processor->setParamPlain ("m1", 0.4f);
    processor->setModRoute (21, wPos, 0.5f);                // M 1: the macro's plain value
    EXPECT_NEAR (c.modulatedValue ("w_pos"), 0.5f, 1e-4f);

    engine.lfoValues[1].store (0.5f);
    processor->setModRoute (10, wPos, -0.2f);               // LFO 2
    EXPECT_NEAR (c.modulatedValue ("w_pos"), 0.4f, 1e-4f);

    engine.envLevels[2].store (1.0f);
    processor->setModRoute (8, wPos, 0.1f);                 // ENV 3 of voice 0
    EXPECT_NEAR (c.modulatedValue ("w_pos"), 0.5f, 1e-4f);

    engine.funcValues[0].store (1.0f);
    processor->setModRoute (12, wPos, 0.3f);                // FUNC 1 counts as 0
    EXPECT_NEAR (c.modulatedValue ("w_pos"), 0.5f, 1e-4f);

    processor->setModRoute (22, wPos, 1.0f);                // M 2 at 1: clamped to the range
    processor->setParamPlain ("m2", 1.0f);
    EXPECT_FLOAT_EQ (c.modulatedValue ("w_pos"), 1.0f);

    // Routes to another destination, and half-made slots with no destination, leave a parameter alone.
    setNormalised ("w_phase", 0.25f);
    processor->setParamPlain ("mod15_src", 21.0f);
    processor->setParamPlain ("mod15_amt", 1.0f);
    EXPECT_FLOAT_EQ (c.modulatedValue ("w_phase"), 0.25f);
    EXPECT_FLOAT_EQ (c.modulatedValue ("no_such_param"), 0.0f);
}

//======================================================================================================================
// The widgets drawn into an image over black, probed where the fill or stroke is flat.
TEST_F (DrawingKitFixture, WidgetsUseTheirColoursOnEveryTheme)
{
    auto& c = content();
    const juce::Colour black (0xff000000);
    for (int theme = 0; theme < 6; ++theme)
    {
        processor->theme = theme;
        const auto& palette = c.themeColours();
        const auto accent = palette.colour (7), glow = palette.colour (6);
        const std::string what = "theme " + std::to_string (theme);

        juce::Image image (juce::Image::ARGB, 400, 460, true);
        {
            juce::Graphics g (image);
            g.fillAll (black);
            vxui::paintWell (g, { 10, 10, 60, 30 });
            c.paintValueBox (g, { 80.5f, 10.5f, 60, 30 }, {}, false);   // outlines on whole pixel rows
            c.paintValueBox (g, { 150.5f, 10.5f, 60, 30 }, {}, true);
            c.paintButton (g, { 10, 60, 80, 30 }, {}, true, false);
            c.paintButton (g, { 100, 60, 80, 30 }, {}, false, false);
            c.paintButton (g, { 190, 60, 80, 30 }, {}, false, true);
            vxui::paintRaisedPanel (g, { 280, 60, 80, 30 }, false);
            c.paintPowerIcon (g, { 40.5f, 140, 20, 20 }, true);
            c.paintPowerIcon (g, { 80.5f, 140, 20, 20 }, false);
            vxui::paintStar (g, { 150, 150 }, 10.0f, true, glow);
            vxui::paintStar (g, { 200, 150 }, 10.0f, false, glow);
            c.paintSectionPanel (g, { 200, 150, 180, 300 });
        }
        const auto px = [&] (int x, int y) { return image.getPixelAt (x, y); };

        EXPECT_TRUE (uitest::near (px (40, 25), juce::Colour (0xff07060a), 1)) << what << " well";
        EXPECT_TRUE (uitest::near (px (110, 25), juce::Colour (0xff0e0d13), 1)) << what << " value box";
        EXPECT_TRUE (uitest::near (px (110, 10), juce::Colour (0xff262431), 2)) << what << " value box outline";
        EXPECT_TRUE (uitest::near (px (180, 10), accent, 2)) << what << " hovered outline " << px (180, 10).toString();
        EXPECT_TRUE (uitest::near (px (180, 40), accent, 2)) << what << " hovered outline";

        // Active button: a gradient from the glow colour moved a fifth to white down to the glow colour, in a halo.
        const auto lighten = [] (juce::uint8 v) { return (juce::uint8) ((255 + 4 * (int) v) / 5); };
        const juce::Colour lightened (lighten (glow.getRed()), lighten (glow.getGreen()), lighten (glow.getBlue()));
        EXPECT_TRUE (uitest::near (px (50, 60), lightened, 4)) << what << " active button top " << px (50, 60).toString();
        EXPECT_TRUE (uitest::near (px (50, 89), glow, 4)) << what << " active button bottom " << px (50, 89).toString();
        EXPECT_TRUE (uitest::near (px (50, 58), black.interpolatedWith (glow, 89.0f / 255.0f), 3)) << what << " halo";
        EXPECT_TRUE (uitest::near (px (140, 61), juce::Colour (0xff1d1c25), 3)) << what << " button";
        EXPECT_TRUE (uitest::near (px (230, 61), juce::Colour (0xff26242f), 3)) << what << " hovered button";
        EXPECT_TRUE (uitest::near (px (320, 62), juce::Colour (0xff1d1c25), 3)) << what << " raised panel";

        EXPECT_TRUE (uitest::near (px (50, 156), accent, 3)) << what << " power on " << px (50, 156).toString();
        EXPECT_TRUE (uitest::near (px (90, 156), juce::Colour (0xff4a4658), 3)) << what << " power off";
        EXPECT_TRUE (uitest::near (px (50, 150), black, 0)) << what << " power icon centre";

        EXPECT_TRUE (uitest::near (px (150, 150), glow, 1)) << what << " filled star";
        EXPECT_TRUE (uitest::near (px (150, 162), black.interpolatedWith (glow, 89.0f / 255.0f), 3)) << what << " star halo";
        EXPECT_TRUE (uitest::near (px (200, 150), black, 0)) << what << " outlined star is hollow";
        EXPECT_GT (uitest::countNear (image, { 189, 139, 22, 22 }, juce::Colour (0xff4a4658), 6), 10) << what << " star outline";

        // Section panel (200, 150, 180, 300): below the top sheen (260 units) the gradient runs from colour 1 at
        // 0.45 to colour 2 at the bottom.
        const float t = 280.5f / 300.0f;
        const auto expected = palette.colour (1).interpolatedWith (palette.colour (2), (t - 0.45f) / 0.55f);
        EXPECT_TRUE (uitest::near (px (290, 430), expected, 3)) << what << " section panel " << px (290, 430).toString();

        // Corner dots: brighter than the panel on dark themes, darker on the light one.
        const auto dot = px (213, 163), beside = px (216, 166);
        EXPECT_EQ (dot.getBrightness() < beside.getBrightness(), palette.light) << what << " corner dot";
    }
}

//======================================================================================================================
// The two knob pages with routes, a selected source and a hovered knob: each hovered knob's box shows the hover
// and the selection against the same page without them. The pictures are also saved for a person to look at
// (uitest::saveSnapshot, only with VELQORA_SNAPSHOT_DIR set).
TEST_F (DrawingKitFixture, KnobPagesShowTheHoverAndTheSelectedSource)
{
    processor->setModRoute (9, vx::modDestinationIndex ("f1_cut"), 0.3f);
    processor->setModRoute (21, vx::modDestinationIndex ("w_pos"), -0.2f);
    const juce::Rectangle<int> canvas (0, 0, vxui::Content::kWidth, vxui::Content::kHeight);
    const auto picture = [this, canvas] { return content().createComponentSnapshot (canvas, true, 1.0f); };
    const auto changedInKnob = [this] (const juce::Image& a, const juce::Image& b, int id)
    {
        const auto& k = content().knobSpec (id);
        const auto box = juce::Rectangle<float> (k.size + 20.0f, k.size + 20.0f).withCentre ({ k.x, k.y }).toNearestInt();
        int n = 0;
        for (const auto p : uitest::changedPixels (a, b))
            n += box.contains (p) ? 1 : 0;
        return n;
    };

    struct Case { int tab, hover, source; const char* file; };
    const Case cases[] = { { 0, 104, 9, "drawkit-tocar.png" }, { 1, 1004, 0, "drawkit-sonido.png" } };
    for (const auto& c : cases)
    {
        content().setTab (c.tab);
        content().hoverId = -1;
        content().selectedSource = 0;
        const auto plain = picture();
        content().hoverId = c.hover;
        content().selectedSource = c.source;
        const auto shown = picture();
        uitest::saveSnapshot (shown, c.file);
        EXPECT_GT (changedInKnob (plain, shown, c.hover), 20) << c.file << ": the hovered knob looks as before";
    }
    content().hoverId = -1;
    content().selectedSource = 0;
}

} // namespace
