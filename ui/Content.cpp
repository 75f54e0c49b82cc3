// Construction, paint dispatch, frame tick and state signature of the canvas.
//
// The canvas never listens to anything: every 40 ms the tick looks at what the audio thread published (voices,
// meters, keys, the playing step, the pattern version) and at a text signature of everything else the pages show,
// and repaints the smallest areas that can have changed. Input handlers repaint what they change themselves.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"
#include "ui/PlayGeometry.h"
#include "ui/SeqGeometry.h"
#include "ui/SoundGeometry.h"
#include "ui/FxGeometry.h"
#include "ui/TextNumbers.h"
#include "ui/TightClipContext.h"

#include <algorithm>
#include <cmath>

namespace vxui
{

namespace
{
const juce::Identifier kTab ("tab"), kLowerTab ("lowerTab"), kFxSel ("fxSel");
} // namespace

Content::Content (VelqoraProcessor& owner)
    : processor (&owner),
      assets (Assets::shared())
{
    setOpaque (true);

    const juce::ScopedLock text (processor->textLock);
    tab = juce::jlimit (0, 3, (int) processor->uiState.getProperty (kTab, 0));
    lowerTab = juce::jlimit (0, 5, (int) processor->uiState.getProperty (kLowerTab, 1));
    fxSel = juce::jlimit (0, 8, (int) processor->uiState.getProperty (kFxSel, 1));
}

Content::~Content()
{
    // The menus draw with menuLookAndFeel and call back into this component: none may outlive it.
    juce::PopupMenu::dismissAllActiveMenus();

    // A press cut short by the editor closing still ends what it started: no host is left inside a gesture and no
    // on-screen key keeps sounding.
    knobDragEnd();
    endParamDrag();
    endSoundDrag();
    if (xyDragActive)
        for (const char* pid : { "fx", "fy" })
            if (auto* prm = processor->findParam (pid))
                prm->endChangeGesture();
    if (heldNote >= 0)
        processor->keyboardState.noteOff (1, heldNote, 0.0f);
}

//======================================================================================================================
const ThemePalette& Content::themeColours() const { return themePalette (processor->theme); }
juce::Colour Content::primaryTextColour() const { return vxui::primaryTextColour (themeColours()); }
juce::Colour Content::secondaryTextColour() const { return vxui::secondaryTextColour (themeColours()); }
juce::Colour Content::captionTextColour() const { return vxui::captionTextColour (themeColours()); }

float Content::param (const juce::String& id) const { return processor->getParamValue (id); }

void Content::requestRepaint (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    if (repaintObserver)
        repaintObserver (area);
    repaint (area);
}

void Content::requestRepaintAll() { requestRepaint (getLocalBounds()); }

void Content::setTab (int newTab)
{
    tab = juce::jlimit (0, 3, newTab);
    const juce::ScopedLock text (processor->textLock);
    processor->uiState.setProperty (kTab, tab, nullptr);
}

void Content::setLowerTab (int newLowerTab)
{
    lowerTab = juce::jlimit (0, 5, newLowerTab);
    const juce::ScopedLock text (processor->textLock);
    processor->uiState.setProperty (kLowerTab, lowerTab, nullptr);
}

void Content::setFxSel (int slot)
{
    fxSel = juce::jlimit (0, 8, slot);
    const juce::ScopedLock text (processor->textLock);
    processor->uiState.setProperty (kFxSel, fxSel, nullptr);
}

//======================================================================================================================
// The static layer: the background (a radial gradient under faint scan lines) and, over it, the panels and wells of
// the page that look the same whatever the state, rendered once per page, theme and pixel scale into one opaque
// image at the device's own resolution and blitted as a plain copy. Everything else of the page draws over it, as
// it drew over these pictures before. A page's painter leaves out what its layer holds.
void Content::paintStaticLayer (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int theme = juce::jlimit (0, 5, processor->theme);
    auto found = std::find_if (staticLayers.begin(), staticLayers.end(), [&] (const StaticLayer& l)
                               { return l.tab == tab && l.theme == theme && l.scale == s && l.image.isValid(); });
    if (found == staticLayers.end())
    {
        // The least recently used of the layers kept gives way.
        found = std::min_element (staticLayers.begin(), staticLayers.end(),
                                  [] (const StaticLayer& a, const StaticLayer& b) { return a.lastUse < b.lastUse; });
        found->tab = tab;
        found->theme = theme;
        found->scale = s;
        found->generation = ++staticLayerRenders;
        found->image = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) kWidth * s)),
                                    juce::jmax (1, juce::roundToInt ((float) kHeight * s)), false);
        juce::Graphics lg (found->image);
        lg.addTransform (juce::AffineTransform::scale (s));
        lg.setGradientFill (juce::ColourGradient (juce::Colour (0xff17151f), 800.0f, 0.0f,
                                                  juce::Colour (0xff0c0b11), 1800.0f, 0.0f, true));
        lg.fillRect (0, 0, kWidth, kHeight);
        lg.setColour (juce::Colours::white.withAlpha (0.014f));
        for (int y = 0; y < kHeight; y += 3)
            lg.fillRect (0, y, kWidth, 1);
        paintStaticPictures (lg);
    }
    found->lastUse = ++staticLayerUses;
    const auto& image = found->image;

    // The browser's opaque panel hides most of the canvas: the layer is not copied there.
    const juce::Graphics::ScopedSaveState keep (g);
    if (browserOpen)
        g.excludeClipRegion (browserHiddenArea());
    // Where the page draws opaque pictures (each holding the layer's own pixels of its area), copying the layer
    // first would only be covered again.
    if (tab == 1)
        for (const auto& r : soundOpaqueAreas())
            g.excludeClipRegion (r);

    // Blitted in bands of whole device rows, only those the clip reaches: JUCE clips an image through an edge
    // table as tall as the image, so one blit of the whole canvas would cost its full height for every small
    // repaint. The bands are plain copies (whole-pixel translations); a row shared by two bands is copied twice.
    constexpr int kBand = 40;
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (int y = 0; y < kHeight; y += kBand)
    {
        if (! g.clipRegionIntersects ({ 0, y, kWidth, kBand }))
            continue;
        const auto rows = juce::Rectangle<int>::leftTopRightBottom (0, (int) std::floor ((float) y * s), image.getWidth(),
                                                                    (int) std::ceil ((float) (y + kBand) * s))
                              .getIntersection (image.getBounds());
        g.drawImageTransformed (image.getClippedImage (rows),
                                juce::AffineTransform::translation (0.0f, (float) rows.getY()).scaled (1.0f / s));
    }
}

const Content::StaticLayer* Content::findStaticLayer (float scale) const
{
    const int theme = juce::jlimit (0, 5, processor->theme);
    for (const auto& l : staticLayers)
        if (l.tab == tab && l.theme == theme && l.scale == scale && l.image.isValid())
            return &l;
    return nullptr;
}

void Content::clearPictureCaches()
{
    for (auto& layer : staticLayers)
        layer = {};
    widgetImages.clear();
    movingImages.clear();
    browserImages.clear();
}

// What the static layer holds over the background: only pictures that follow nothing but the page, the theme and
// the scale, and that nothing of the page drew under before (so drawing them first changes no pixel).
void Content::paintStaticPictures (juce::Graphics& g)
{
    switch (tab)
    {
        case 0:
            for (const auto& well : { play::waveView, play::mixView, play::grainView })
                paintWell (g, well);
            for (const auto& panel : play::knobPanels)
                paintSectionPanel (g, panel);
            break;
        case 1:
            paintSoundStaticPictures (g);
            break;
        case 2:
            paintWell (g, fxgeo::kRackWell);
            paintSectionPanel (g, fxgeo::kSelectedPanel);
            paintWell (g, fxgeo::kDetailWell);
            paintSectionPanel (g, fxgeo::kOutputPanel);
            break;
        default:
            paintWell (g, kSeqTopBar);
            paintSectionPanel (g, kSeqGridPanel);
            paintSectionPanel (g, kSeqSidePanel);
            break;
    }
    // The bottom band's well, after the page as the band is painted: it covers the shadows of the panels above.
    paintWell (g, { 16, 848, 1568, 140 });
}

void Content::paint (juce::Graphics& g)
{
    // Every path is filled inside a clip of its own size (see TightClipContext); the state is restored on the
    // target itself, so nothing set while painting leaks into the caller's graphics.
    auto& target = g.getInternalContext();
    target.saveState();
    {
        TightClipContext tight (target);
        juce::Graphics tightGraphics (tight);
        paintCanvas (tightGraphics);
    }
    target.restoreState();
}

void Content::paintCanvas (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();

    paintStaticLayer (g);

    for (int i = 0; i < 16; ++i)
    {
        const juce::String slot = "mod" + juce::String (i);
        modCache.sources[(size_t) i] = (int) param (slot + "_src");
        modCache.destinations[(size_t) i] = (int) param (slot + "_dst");
        modCache.amounts[(size_t) i] = param (slot + "_amt");
    }

    {
        // The browser's panel is opaque: nothing under its inside needs painting.
        juce::Graphics::ScopedSaveState underBrowser (g);
        if (browserOpen)
            g.excludeClipRegion (browserHiddenArea());

        if (clip.intersects (juce::Rectangle<int> (0, 0, kWidth, 80)))
            paintHeader (g);

        switch (tab)
        {
            case 0:  paintPlayPage (g); paintModSourceStrip (g); break;
            case 1:  paintSoundPage (g); break;
            case 2:  paintFxPage (g); break;
            default: paintSeqPage (g); break;
        }

        if (clip.intersects (juce::Rectangle<int> (0, 840, kWidth, 160)))
            paintBottomBand (g);
    }

    if (browserOpen)
        paintBrowser (g);
}

//======================================================================================================================
void Content::tick (double dt)
{
    clock += dt;
    ++frameCount;

    if (searchFocusToRestore)
        restoreSearchFocus();

    if (tab == 3)
    {
        const int version = processor->patternVersion.load();
        const int step = processor->sequencer.getPlayingStep();
        if (version != lastPatternVersion)
        {
            // The whole grid repaint also draws the current playing column, so that step is the one seen: the
            // next step change must clear this column, not the one seen before.
            lastPatternVersion = version;
            lastPlayingStep = step;
            requestRepaint ({ 16, 84, 1214, 760 });
        }
        else if (step != lastPlayingStep)
        {
            for (int s : { lastPlayingStep, step })
                if (s >= 0)
                    requestRepaint ({ roundHalfEven (166.0f + 64.625f * (float) s) - 8, 176, 75, 652 });
            lastPlayingStep = step;
        }
    }

    const bool sounding = processor->engine.activeVoices.load() > 0
                          || processor->fxRack.getMeter (vx::FxRack::kMeterOutput) > 0.0005f;
    bool animate = true;
    if (sounding)
        idleFrames = 0;
    else if (++idleFrames >= 40 && frameCount % 4 != 0)
        animate = false;

    if (animate)
    {
        switch (tab)
        {
            case 0:
                requestRepaint ({ 16, 84, 1568, 290 });
                requestRepaint ({ 16, 786, 1370, 54 });
                break;
            case 1:
                // The waterfall's highlighted slice follows the modulated position, so it moves with sound too.
                requestRepaint (sound::kWavetableView.rect().toNearestInt());
                requestRepaint (sound::kGrainView.rect().toNearestInt());
                requestRepaint (sound::kSourceListLiveArea.rect().toNearestInt());
                if (lowerTab != sound::kTecladoTab)
                    requestRepaint (sound::kLowerEditorsLiveArea.rect().toNearestInt());
                break;
            case 2:
                if (idleFrames < 40)
                {
                    requestRepaint ({ 46, 368, 1090, 190 });
                    // Reaches the output fader's meter at x 1524..1530 too.
                    requestRepaint ({ 1250, 374, 284, 310 });
                    requestRepaint ({ 1208, 802, 346, 24 });
                }
                break;
            default:
                break;
        }
    }

    juce::int64 h = 0;
    for (int i = 0; i < 128; ++i)
        if (processor->engine.keyDown[(size_t) i].load (std::memory_order_relaxed)
            || processor->keyboardState.isNoteOnForChannels (0xffff, i))
            h = (juce::int64) ((juce::uint64) h * 131u + (juce::uint64) (i + 1));
    const auto x = (juce::int64) roundHalfEven (processor->engine.bend.load() * 500.0f + 600.0f);
    const auto y = (juce::int64) roundHalfEven (processor->engine.modWheel.load() * 500.0f);
    const auto hash = (juce::int64) ((juce::uint64) x * 977u + (juce::uint64) h * 31u + (juce::uint64) y);
    if (hash != keyboardHash)
    {
        keyboardHash = hash;
        requestRepaint ({ 16, 846, 1568, 144 });
    }

    auto signature = buildStateSignature();
    if (signature != lastSignature)
    {
        lastSignature = std::move (signature);
        if ((draggedKnob >= 0 && selectedSource <= 0) || paramDragId.isNotEmpty())
        {
            requestRepaint (dragBubbleBounds());
            repaintAllPending = true;
        }
        else
        {
            requestRepaintAll();
        }
    }
}

juce::String Content::buildStateSignature() const
{
    juce::String s;
    s << processor->theme << tab << selectedSource << processor->getPresetNameCopy() << fxSel;
    {
        const juce::ScopedLock text (processor->textLock);
        for (const auto& name : processor->fxSlotNames)
            s << name;
    }
    s << "|";

    double sum = 0.0;
    int i = 1;
    for (auto* p : processor->getParameters())
        sum += (double) p->getValue() * ((double) i++ * 0.618034 + 1.0);
    s << juce::String (sum, 5);
    return s;
}

} // namespace vxui
