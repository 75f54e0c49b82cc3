#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/SeqPattern.h"
#include "ui/Assets.h"
#include "ui/DrawingKit.h"
#include "ui/KnobTables.h"
#include "ui/Theme.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VelqoraProcessor;

namespace vx
{
struct FxParamSpec;
}

namespace vxui
{

// The integer naming each pressable control of the canvas; -1 names nothing. Its numbers are written only here
// and, for SONIDO (300-455, 500-699, 720-723 and 1000 + i knobs), in ui/SoundGeometry.h; a range's base plus an
// index names that control of a row. 4000-4999 and 5000 + i are the preset browser's (ui/Browser.cpp).
using ControlId = int;

namespace ids
{
// Header: the preset name (it opens the browser), the preset arrows, the settings gear; the four page tabs.
inline constexpr ControlId kPresetName = 10, kPresetPrevious = 11, kPresetNext = 12, kSettings = 13;
inline constexpr ControlId kTabBase = 20;                  // + page, 0 TOCAR to 3 SECUENCIA

// TOCAR: the three choice boxes, the two layer switches, the XY pad's handle and the rest of its area, the
// source strip.
inline constexpr ControlId kWavetableBox = 30, kGrainSourceBox = 31, kFilterTypeBox = 32;
inline constexpr ControlId kWavePower = 33, kGrainPower = 34;
inline constexpr ControlId kPadHandle = 40, kPadArea = 41;
inline constexpr ControlId kStripBase = 60;                // + cell, 0 to play::stripCells - 1

// Bottom band: the settings rows (octave, GLIDE, mode, voices), the two wheels, the keyboard.
inline constexpr ControlId kOctaveRow = 70, kGlideRow = 71, kModeRow = 72, kVoicesRow = 73;
inline constexpr ControlId kBandRowBase = kOctaveRow;      // + row 0-3
inline constexpr ControlId kPitchWheel = 74, kModWheel = 75, kKeyboard = 80;

// Knobs, by index into their tables: TOCAR's playKnobs, the selected slot's fxKnobs (0-5), seqKnobs (0-3).
inline constexpr ControlId kPlayKnobBase = 100, kFxKnobBase = 2000, kSeqKnobBase = 3000;

// EFECTOS, 800-899: the route buttons, each slot's tile and power dot, each bus's level bar, level box and mix
// box, the selected slot's preset arrows, name and switch (or the add button of an empty slot), the four faders,
// the limiter, stereo and mono buttons.
inline constexpr ControlId kFxFirst = 800, kFxLast = 899;
inline constexpr ControlId kFxSerial = 800, kFxParallel = 801;
inline constexpr ControlId kFxSlotBase = 810, kFxSlotPowerBase = 820;                          // + slot 0-8
inline constexpr ControlId kFxLevelBarBase = 830, kFxLevelBoxBase = 833, kFxMixBoxBase = 836;  // + bus 0-2
inline constexpr ControlId kFxPresetPrevious = 840, kFxPresetName = 841, kFxPresetNext = 842, kFxSlotSwitch = 843;
inline constexpr ControlId kFxAddEffect = 844;
inline constexpr ControlId kFxFaderBase = 850;                                                 // + fader 0-3
inline constexpr ControlId kFxLimiter = 854, kFxStereo = 855, kFxMono = 856;

// SECUENCIA, 900-999: the top row (three modes, rate, steps, root and scale, pattern or arpeggio mode, on,
// latch, then the side box), the step counts 1-16, the six step rows and the six pattern buttons.
inline constexpr ControlId kSeqFirst = 900, kSeqLast = 999;
inline constexpr ControlId kSeqTopRowBase = 900;                                               // + box 0-9
inline constexpr ControlId kSeqModeBase = kSeqTopRowBase;                                      // + mode 0-2
inline constexpr ControlId kSeqRate = 903, kSeqSteps = 904, kSeqRootScale = 905, kSeqPattern = 906, kSeqOn = 907,
                           kSeqLatch = 908, kSeqSideBox = 909;
inline constexpr ControlId kSeqStepCountBase = 920;                                            // + count - 1
inline constexpr ControlId kSeqRowBase = 940;                                                  // + row 0-5
inline constexpr ControlId kSeqRandomPattern = 960, kSeqMutate = 961, kSeqMirror = 962, kSeqCopy = 963,
                           kSeqPaste = 964, kSeqClear = 965;
inline constexpr ControlId kSeqButtonBase = kSeqRandomPattern;                                 // + button 0-5
} // namespace ids

// One card of the preset browser.
struct PresetListEntry
{
    juce::String name;
    juce::String category;
    juce::String description;
    int factoryIndex = -1;   // -1 for a user preset
    juce::File file;         // user presets only
};

// The whole user interface: one component that draws the 1600 x 1000 design canvas (the editor scales it) and
// takes every mouse event and file drop. It has no child controls (but the browser's search field), no
// attachments and no listeners: paint reads the processor, input writes it, and the 25 Hz frame tick decides
// what must be repainted.
//
// The methods are spread over files named for the area they draw or handle:
//   Content.cpp          construction, paint dispatch, frame tick, state signature
//   ContentInput.cpp     hit test, hover, the press / drag / release / double-click / wheel dispatch, file drop
//   KnobDrags.cpp        knob, GLIDE and parameter drags, double-click defaults, wheel, drag bubble
//   DrawingKit.cpp       knob painter, value texts, panels, wells, buttons, value boxes, power icons
//   HeaderBand.cpp       header and bottom band (wheels, settings rows, keyboard)
//   Menus.cpp            pop-up menus and dialogs
//   PlayPage.cpp, ModSourceStrip.cpp                  TOCAR
//   SoundPage.cpp, SoundLowerEditors.cpp              SONIDO
//   FxPage.cpp, FxRackControls.cpp, FxSlotDetail.cpp  EFECTOS
//   SeqPage.cpp, SeqControls.cpp                      SECUENCIA
//   Browser.cpp, BrowserPaint.cpp                     preset browser
//
// Message thread only (with GPU drawing JUCE paints on its render thread under the message-manager lock).
class Content : public juce::Component,
                public juce::FileDragAndDropTarget
{
public:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1000;

    explicit Content (VelqoraProcessor& processor);
    ~Content() override;

    //==================================================================================================================
    // Core (Content.cpp)
    void paint (juce::Graphics& g) override;
    void tick (double dt);
    juce::String buildStateSignature() const;
    const ThemePalette& themeColours() const;
    juce::Colour primaryTextColour() const;
    juce::Colour secondaryTextColour() const;
    juce::Colour captionTextColour() const;

    // Every repaint request of the canvas goes through here; repaintObserver (tests) sees each rectangle.
    void requestRepaint (juce::Rectangle<int> area);
    void requestRepaintAll();
    std::function<void (juce::Rectangle<int>)> repaintObserver;

    // Reads a parameter's plain value (0 for an id that names no parameter).
    float param (const juce::String& id) const;
    void setTab (int newTab);
    void setLowerTab (int newLowerTab);
    void setFxSel (int slot);

    void paintStaticLayer (juce::Graphics& g);            // background, panels and wells of the page
    void paintStaticPictures (juce::Graphics& g);         // what the layer holds over the background
    struct StaticLayer
    {
        juce::Image image;                                // opaque, at the device's resolution
        int tab = -1, theme = -1;
        float scale = 0.0f;
        juce::int64 lastUse = 0;
        juce::int64 generation = 0;                       // names this rendering in the pictures composed over it
    };
    std::array<StaticLayer, 2> staticLayers;              // the page shown and the one before
    juce::int64 staticLayerUses = 0;
    juce::int64 staticLayerRenders = 0;
    // The layer of the page shown at this device scale, when it has been rendered (nullptr otherwise).
    const StaticLayer* findStaticLayer (float scale) const;
    void clearPictureCaches();                            // every cached picture drawn afresh at the next paint
    void paintCanvas (juce::Graphics& g);                 // the paint dispatch proper

    //==================================================================================================================
    // Hit testing and input dispatch (ContentInput.cpp)
    ControlId controlAt (juce::Point<float> p);
    juce::Rectangle<int> controlBounds (ControlId id);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    juce::Point<float> lastPressPosition;   // where the current press started (parameter drags start there)

    //==================================================================================================================
    // Knob and parameter drags (KnobDrags.cpp)
    void knobDragStart (ControlId id, const juce::MouseEvent& e);
    void knobDrag (const juce::MouseEvent& e);
    bool knobDragEnd();            // true when a knob or GLIDE drag was active
    void glideDragStart (const juce::MouseEvent& e);
    void knobDoubleClick (ControlId id);
    void knobWheel (ControlId id, float delta);
    void beginParamDrag (const juce::String& paramId, bool horizontal);
    bool dragParam (const juce::MouseEvent& e);
    bool endParamDrag();           // true when a parameter drag was active
    void resetParamToDefault (const juce::String& paramId);
    juce::Rectangle<int> dragBubbleBounds();
    juce::Rectangle<int> knobBox (const KnobSpec& k) const;   // everything a knob draws

    //==================================================================================================================
    // Drawing kit (DrawingKit.cpp)
    bool isKnob (ControlId id);
    const KnobSpec& knobSpec (ControlId id);
    std::vector<const KnobSpec*> visibleKnobs() const;
    void paintKnob (juce::Graphics& g, const KnobSpec& k, ControlId id);
    float modulatedValue (const juce::String& paramId) const;
    void paintSectionPanel (juce::Graphics& g, juce::Rectangle<float> r);
    void paintPanelTitle (juce::Graphics& g, juce::Point<float> origin, const juce::String& title,
                          const juce::String& subtitle, bool highlighted);
    void paintPowerIcon (juce::Graphics& g, juce::Rectangle<float> r, bool on);
    void paintButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool active, bool hovered);
    void paintValueBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered);

    void paintKnobBody (juce::Graphics& g, float x, float y, float d);   // shadow, body, inner disc, track
    void paintKnobCap (juce::Graphics& g, float x, float y, float d);
    // Pictures that do not move (knob bodies and caps, panels, keys, logos, curves): at most 48 MB. Pictures keyed by
    // something that moves (knob value arcs by their angle, the waterfalls by their highlighted trace) have a cache
    // of their own, so a knob under automation or a modulated waterfall that fills it never flushes the rest: at
    // most 16 MB.
    WidgetImageCache widgetImages { 48u << 20 };
    WidgetImageCache movingImages { 16u << 20 };

    //==================================================================================================================
    // Header and bottom band (HeaderBand.cpp)
    void paintHeader (juce::Graphics& g);
    void paintBottomBand (juce::Graphics& g);
    void paintWheel (juce::Graphics& g, float x, float fraction, juce::Colour thumb, const juce::String& label,
                     bool highlighted);
    int keyAt (juce::Point<float> p) const;
    void setWheelFromMouse (float y);
    bool headerBandClick (ControlId id, const juce::MouseEvent& e);   // 10-13, 20-23, 70, 72, 73
    void showVoicesMenu();
    void onVoicesMenuResult (int result);
    juce::PopupMenu buildVoicesMenu();

    void paintLogo (juce::Graphics& g, int kind, const juce::Image& logo, juce::Rectangle<float> area);   // cached

    //==================================================================================================================
    // Menus and dialogs (Menus.cpp)
    struct MenuLnF : public juce::LookAndFeel_V4
    {
        MenuLnF();
    };

    // Shows a dialog of the canvas modally and asynchronously, deleted when dismissed; its text field "n", if any,
    // takes the keyboard focus with its text selected as soon as the dialog's window has the focus.
    void enterDialog (juce::AlertWindow& window, juce::ModalComponentManager::Callback* callback);

    // Shows a menu at the mouse with menuLookAndFeel, asynchronously; onResult runs later on the message thread
    // with the chosen id (0 when dismissed), and not at all once this canvas is gone.
    void showMenu (juce::PopupMenu menu, std::function<void (Content&, int)> onResult);
    // Tests: when set, showMenu hands the menu and its guarded result function here instead of showing it.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> menuPresenter;

    void showChoiceMenu (const juce::String& paramId);
    void showParamMenu (const juce::String& paramId);
    void showLfoMenu (int source);
    void showWavetableMenu();
    void showFilterTypeMenu();
    void showGrainSourceMenu();
    void showSettingsMenu();
    void showKnobMenu (ControlId id);
    void showMacroRenameDialog (int macro);

    // Each menu as built, before it is shown.
    juce::PopupMenu buildChoiceMenu (const juce::String& paramId);
    juce::PopupMenu buildParamMenu (const juce::String& paramId);
    juce::PopupMenu buildLfoMenu (int source);
    juce::PopupMenu buildWavetableMenu();
    juce::PopupMenu buildFilterTypeMenu();
    juce::PopupMenu buildGrainSourceMenu();
    juce::PopupMenu buildSettingsMenu();
    juce::PopupMenu buildKnobMenu (ControlId id);

    void onChoiceMenuResult (const juce::String& paramId, int result);
    void onParamMenuResult (const juce::String& paramId, int result);
    void onLfoMenuResult (const juce::String& prefix, int result);     // prefix "l1_" to "l3_"
    void onWavetableMenuResult (int result);
    void onFilterTypeMenuResult (int result);
    void onGrainSourceMenuResult (int result);
    void onGrainFileChosen (const juce::File& file);                   // juce::File() when cancelled
    void loadUserAudioOrSayWhy (const juce::File& file);               // the drop and the chooser
    void onSettingsMenuResult (int result);
    void onKnobMenuResult (ControlId id, int destination, int result);
    void onRenameMacroResult (int result, int macro, const juce::String& typed);

    // The open rename dialog, if any; dismissed (its result then does nothing) when the canvas goes.
    struct OpenDialog
    {
        juce::Component::SafePointer<juce::AlertWindow> window;
        ~OpenDialog()
        {
            if (window != nullptr)
                window->exitModalState (0);
        }
    };
    OpenDialog renameDialog;

    // Tells the user that something they asked for did not happen (a preset not saved, an audio file that could
    // not be used, a setting that could not be stored): a message with one "Aceptar" button, dismissed with the
    // canvas. A newer notice replaces one still open.
    void showNotice (const juce::String& title, const juce::String& message);
    OpenDialog noticeDialog;

    //==================================================================================================================
    // TOCAR page (PlayPage.cpp) and its source strip (ModSourceStrip.cpp)
    void paintPlayPage (juce::Graphics& g);
    void setXYFromMouse (juce::Point<float> p);
    bool playClick (ControlId id, const juce::MouseEvent& e);    // 30-34
    void paintModSourceStrip (juce::Graphics& g);
    bool stripClick (ControlId id, const juce::MouseEvent& e);   // 60-68
    ControlId playControlAt (juce::Point<float> p);              // 30-34, 40, 41 (knobs are tested by the dispatch)
    ControlId stripControlAt (juce::Point<float> p);             // 60-68
    void paintWavetableView (juce::Graphics& g, juce::Rectangle<float> r);
    void paintEngineMixView (juce::Graphics& g);
    void paintGrainView (juce::Graphics& g, juce::Rectangle<float> r);
    void paintMixVertex (juce::Graphics& g, juce::Point<float> corner, const juce::String& name, float share,
                         float dx, float dy, bool on);

    // Pictures of the current sources, rebuilt only when the source object changes (the processor publishes a new
    // object for every rebuild). The weak references keep no source alive and tell a new object from the old one
    // even when the old one is gone.
    struct WaterfallCache
    {
        std::weak_ptr<const void> source;
        juce::Rectangle<float> area;
        std::array<juce::Path, 26> traces;
        juce::int64 generation = 0;   // counts rebuilds: names the traces in the picture cache
    };
    struct GrainPeakCache
    {
        std::weak_ptr<const void> source;
        float width = 0.0f;
        std::vector<float> peaks;   // one per 4-unit column
    };
    WaterfallCache waterfallCache;
    GrainPeakCache grainPeakCache;

    //==================================================================================================================
    // SONIDO page (SoundPage.cpp) and its lower editors (SoundLowerEditors.cpp)
    void paintSoundPage (juce::Graphics& g);
    void paintLowerEditors (juce::Graphics& g);
    ControlId soundControlAt (juce::Point<float> p);             // the whole SONIDO region, knobs included
    bool soundMouseDown (const juce::MouseEvent& e, ControlId id);  // envelope handles, curve areas
    bool soundMouseDrag (const juce::MouseEvent& e);             // an active handle or point drag
    bool soundMouseUp (const juce::MouseEvent& e);               // ends an active handle or point drag
    bool endSoundDrag();
    bool soundClick (ControlId id, const juce::MouseEvent& e);

    // The panel, its header and title; the power switch (if any) is drawn by the page over it.
    void paintLayerPanel (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title, bool hasSwitch);
    void paintChoiceBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered);
    void paintGrainWaveform (juce::Graphics& g, juce::Rectangle<float> r);
    void paintWavetableWaterfall (juce::Graphics& g);
    void paintFilterCurve (juce::Graphics& g, juce::Rectangle<float> r, int type, float cutoff, float resonance,
                           bool enabled);
    void paintModulationList (juce::Graphics& g);
    void paintMacroNames (juce::Graphics& g);
    float modSourceValue (int source) const;                     // live value of source 1..24 for the meters

    // Lower editors: handle points of envelope n (P0 attack end, P1 decay end, P2 sustain end, P3 release end),
    // and a canvas point as a curve position (x, y in 0..1) of curve editor n.
    std::array<juce::Point<float>, 4> lowerEditorLayout (int n) const;
    juce::Point<float> lowerEditorPoint (int n, juce::Point<float> p) const;
    void paintLowerValueBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label,
                             const juce::String& value, bool hovered);
    void paintEnvelopeEditor (juce::Graphics& g, int n);
    void paintLfoEditor (juce::Graphics& g, int n);
    void paintCurveEditor (juce::Graphics& g, int n);
    void paintRandomEditor (juce::Graphics& g, int n);
    void paintCombinerEditor (juce::Graphics& g, int n);
    void paintKeyboardEditor (juce::Graphics& g);
    ControlId lowerEditorControlAt (juce::Point<float> p);      // 500-699 of the current lower tab
    bool lowerEditorClick (ControlId id);
    void pressCurve (int n, juce::Point<float> p, bool rightButton);
    void dragEnvelopeHandle (juce::Point<float> p);
    void dragCurvePoint (juce::Point<float> p);
    juce::StringArray envelopeHandleParams (int handle) const;  // what handle 10n + k writes

    // Tests: told the parameter ("w_tab", "g_src", "l1_sync" ...) of every menu a SONIDO click opens.
    std::function<void (const juce::String&)> soundMenuObserver;

    // The waterfall's table, named by a generation in the picture cache (a new table object is a new generation).
    struct SoundWaterfallCache
    {
        std::weak_ptr<const void> source;
        juce::int64 generation = 0;
    };
    SoundWaterfallCache soundWaterfall;

    // What the static layer holds of the page: the layer panels, the view wells, the lower and the macro panels.
    void paintSoundStaticPictures (juce::Graphics& g);
    // Areas the page covers with opaque pictures (the static layer is not copied there first).
    juce::RectangleList<int> soundOpaqueAreas() const;
    // The LFO tab: everything of panel n but its moving dot as one opaque picture (the static layer's pixels, the
    // title, the editor box, the curve, both boxes), and the dot drawn over it.
    void paintLfoPanel (juce::Graphics& g, int n);
    void paintLfoDot (juce::Graphics& g, int n);
    juce::String lfoSyncName (int n) const;                     // "LIBRE", "1/4" ... of "l1_sync" ...
    juce::String lfoShapeText (int n) const;                    // the value text of "l1_shape" ...
    void paintLowerTitle (juce::Graphics& g, int n);            // the title of panel n of the current tab

    //==================================================================================================================
    // EFECTOS page (FxPage.cpp, FxRackControls.cpp, FxSlotDetail.cpp)
    void paintFxPage (juce::Graphics& g);
    void fxSlotKnobs();
    ControlId fxControlAt (juce::Point<float> p);                // the whole EFECTOS region, slot knobs included
    bool fxMouseDown (const juce::MouseEvent& e, ControlId id);
    bool fxClick (ControlId id, const juce::MouseEvent& e);
    bool fxDoubleClick (ControlId id);
    void showEffectChooser (int slot);
    juce::String fxKnobValueText (const KnobSpec& k, bool withUnit) const;

    // Rack view pieces (FxPage.cpp).
    void paintFxSlot (juce::Graphics& g, int slot);
    void paintFxBusRow (juce::Graphics& g, int bus);
    void paintFxSelectedPanel (juce::Graphics& g);
    void paintFxOutput (juce::Graphics& g);

    // Slot detail (FxSlotDetail.cpp): the live picture of kind 1..10 inside r, and its shared steps.
    void paintFxSlotDetail (juce::Graphics& g, juce::Rectangle<float> r, int kind, bool on);
    void drawDetailLabel (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, float dx, float dy,
                          juce::Colour colour = juce::Colour (0xff7f7a94),
                          juce::Justification justification = juce::Justification::centredLeft);
    void fillDetailCurve (juce::Graphics& g, juce::Rectangle<float> r, const juce::Path& path, bool on);
    bool fxKnobDoubleClick (int knob);   // 2000 + knob: back to the slot preset's value

    // Rack actions and menus (FxRackControls.cpp). The menus are built apart from showing them, and each result
    // function captures what it needs, so the items and the results can be checked without a pop-up.
    void toggleFxSlot (int slot);
    void stepFxPreset (int delta);
    juce::PopupMenu buildFxSlotMenu (int slot);
    juce::PopupMenu buildEffectChooser (int slot);
    juce::PopupMenu buildFxPresetMenu();
    std::function<void (int)> onFxSlotMenuResult (int slot);
    std::function<void (int)> onEffectChooserResult (int slot);
    std::function<void (int)> onFxPresetMenuResult (int slot, int kind);
    void showFxSlotMenu (int slot);
    void showFxPresetMenu();
    void showFxMenu (juce::PopupMenu menu, std::function<void (int)> result);

    //==================================================================================================================
    // SECUENCIA page (SeqPage.cpp, SeqControls.cpp)
    void paintSeqPage (juce::Graphics& g);
    ControlId seqControlAt (juce::Point<float> p);               // the whole SECUENCIA region, knobs included
    bool seqMouseDown (const juce::MouseEvent& e, ControlId id);
    bool seqMouseDrag (const juce::MouseEvent& e);               // an active row drag
    bool seqMouseUp (const juce::MouseEvent& e);                 // ends an active row drag (no repaint)
    bool seqClick (ControlId id, const juce::MouseEvent& e);
    void editStepFromMouse (int row, juce::Point<float> p, bool first, bool right);
    juce::Rectangle<int> seqButtonBounds (ControlId id) const;   // 960-965, grown by 6
    void paintSeqTopLabel (juce::Graphics& g, const juce::String& text, float x, float width);
    void paintSeqStepColumn (juce::Graphics& g, const vx::SeqPattern& pattern, int s, int mode, int steps,
                             bool playing);
    juce::String stepNoteName (int degree, int octave) const;    // the step's note name with an octave arrow
    juce::String seqPatternName() const;
    juce::PopupMenu seqPatternMenu();                             // the built-in patterns, 1-8
    juce::PopupMenu seqRootScaleMenu();                           // "Nota" 100-111, "Escala" 200-208
    static void onPatternMenuResult (juce::Component::SafePointer<Content> content, int result);
    static void onRootScaleMenuResult (juce::Component::SafePointer<Content> content, int result);
    juce::int64 patternButtonSeed = -1;   // 0 or more: the pattern buttons seed with it, not the clock (tests)

    //==================================================================================================================
    // Preset browser (Browser.cpp, BrowserPaint.cpp)
    void paintBrowser (juce::Graphics& g);
    void openBrowser();
    void closeBrowser();
    void rebuildPresetList();
    int countPresetsInCategory (int c) const;
    ControlId browserControlAt (juce::Point<float> p);
    void browserMouseDown (const juce::MouseEvent& e);

    // The search field's callbacks (onTextChange, onEscapeKey).
    void onSearchTextChanged();
    void onSearchEscape();
    // A dialog or menu of the browser takes the keyboard focus from the search field while it is open. The field's
    // focus is noted as one opens and handed back once the last of them has closed (their results call
    // restoreSearchFocus; the frame tick calls it too, for a dialog whose result does not).
    void noteSearchFocus();
    void restoreSearchFocus();
    bool searchFocusToRestore = false;

    void showSavePresetDialog();
    // The save dialog's result: 1 saves under the typed name, trimmed (nothing when empty). A name whose preset
    // file exists already is saved only after the replace dialog is confirmed.
    void onSavePresetResult (int result, const juce::String& typed);
    void onReplacePresetResult (int result, const juce::String& name);
    void savePresetOrSayWhy (const juce::String& name);   // a failure shows a notice and changes nothing else
    // The delete menu's result: 1 moves the file into the desktop's trash, only when it lies directly inside the
    // presets folder; a failed move leaves the file and the list as they were.
    void onDeletePresetResult (int result, const juce::File& file);
    void revealPresetsFolder();
    // A press on the scroll bar's track puts the thumb's centre under the mouse; false outside the track.
    bool scrollFromBar (juce::Point<float> p);

    void paintBrowserCategories (juce::Graphics& g, const juce::StringArray& categories, int userFiles,
                                 int favouriteCount);
    static int countFavouriteCards (const juce::StringArray& favourites, const juce::Array<juce::File>& userFiles);
    void paintBrowserCards (juce::Graphics& g, const juce::String& current, const juce::StringArray& favourites);
    void paintBrowserDetail (juce::Graphics& g, const juce::String& current);
    // One summary row of the detail panel at row top y; returns the next row's top.
    float paintDetailRow (juce::Graphics& g, float y, const juce::String& caption, const juce::String& value);

    // The open save and replace dialogs, dismissed (their results then do nothing) when the canvas goes.
    OpenDialog saveDialog, replaceDialog;
    // Tests: when set, called with the presets folder instead of showing it in the system's file browser.
    std::function<void (const juce::File&)> folderRevealer;

    juce::Rectangle<int> browserHiddenArea() const;   // inside the opaque panel: the page under it is not painted
    void paintBrowserCard (juce::Graphics& g, const PresetListEntry& entry, juce::Rectangle<float> card, bool isCurrent,
                           bool hovered, bool favourite);
    // The panel's inside and the cards, each card one picture keyed by its texts and flags. A scroll to a new
    // sub-pixel offset draws new cards, so they have a cache of their own (at most 24 MB: the panel takes 3.7 MB at
    // scale 1.0 and 8.3 MB at 1.5, the cards a quarter of a megabyte each at 1.5) that never flushes the pictures
    // of the pages.
    WidgetImageCache browserImages { 24u << 20 };

    //==================================================================================================================
    // Members, in declaration order.
    std::function<void (float)> scaleCallback;
    int tab = 0;                       // 0 TOCAR, 1 SONIDO, 2 EFECTOS, 3 SECUENCIA
    bool repaintAllPending = false;    // a value drag repainted only part of the canvas
    int idleFrames = 0;
    juce::int64 keyboardHash = 0;
    int wheelDrag = 0;                 // 74 pitch, 75 modulation, 0 none

    struct ModCache
    {
        std::array<int, 16> sources {};
        std::array<int, 16> destinations {};
        std::array<float, 16> amounts {};
    };
    ModCache modCache;

    bool browserOpen = false;
    int browserCategory = 0;
    int hoveredCard = -1;
    float browserScroll = 0.0f;
    juce::String searchText;
    std::unique_ptr<juce::TextEditor> searchEditor;
    std::vector<PresetListEntry> presetList;

    vx::SeqPattern patternClipboard;
    bool clipboardValid = false;
    int editedRow = -1;
    bool slidePaintValue = false;
    int lastPlayingStep = -2;
    int lastPatternVersion = -1;

    int fxSel = 1;
    juce::String paramDragId;
    bool paramDragHorizontal = false;
    float dragStartX = 0.0f;
    bool outputFaderDrag = false;
    std::vector<KnobSpec> fxKnobs;

    int lowerTab = 1;
    int envelopeHandleDrag = -1;
    int curvePointDrag = -1;

    MenuLnF menuLookAndFeel;
    VelqoraProcessor* processor;
    std::shared_ptr<Assets> assets;
    std::unique_ptr<juce::FileChooser> grainFileChooser;
    int frameCount = 0;

    int hoverId = -1;
    int pressedId = -1;
    int selectedSource = 0;            // modulation source 1-24, 0 none
    int draggedKnob = -1;              // -2 GLIDE
    int heldNote = -1;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    bool xyDragActive = false;
    bool fileDragHover = false;
    double clock = 0.0;
    juce::String lastSignature;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

} // namespace vxui
