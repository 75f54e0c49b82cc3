#pragma once

// Embedded resources (four typefaces, two logos) and the one shared set of them that all open editors use.
//
// The resources are compiled into the shared-code library from assets/ (see the root CMakeLists.txt); nothing
// here reads a file or a system font folder. Assets::shared() hands every editor the same object while any
// editor holds it; when the last editor lets go, the typefaces and images are freed and the next editor loads
// them again.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace vxui
{

struct EmbeddedResource
{
    const char* data = nullptr;
    int size = 0;
};

// The bytes embedded under a name ("JuraLight_ttf", "quazel_png", ...); a null, empty or unknown name gives
// { nullptr, 0 }.
EmbeddedResource getEmbeddedResource (const char* name);

// A typeface made from the embedded font; null when the resource is absent or is not a font.
juce::Typeface::Ptr typefaceFromResource (const char* name);

// The embedded picture decoded by JUCE's image formats; a null image when absent, 4 bytes or shorter, or not
// decodable.
juce::Image imageFromResource (const char* name);

// The only place that constructs fonts: the typeface at the given height, or JUCE's default font at that
// height when the typeface is null. (Stands in for juce::FontOptions, which JUCE 7.0.5 lacks.)
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);

class Assets
{
public:
    Assets();

    // The set shared by every open editor, created when none is alive. Thread-safe.
    static std::shared_ptr<Assets> shared();

    // Fonts by nominal size; each face has its own scale so that the pages can give sizes on one scale.
    juce::Font lightFont (float nominal) const    { return makeFont (lightTypeface, nominal * 1.16f); }
    juce::Font mediumFont (float nominal) const   { return makeFont (mediumTypeface, nominal * 1.16f); }
    juce::Font monoFont (float nominal) const     { return makeFont (monoTypeface, nominal * 1.2f); }
    juce::Font displayFont (float nominal) const  { return makeFont (displayTypeface, nominal * 1.2f); }

    // Declared in load order; destroyed in reverse (images first, then typefaces). A member whose resource is
    // missing is null: fonts then use JUCE's default typeface and images draw nothing.
    juce::Typeface::Ptr lightTypeface;     // Jura Light
    juce::Typeface::Ptr mediumTypeface;    // Jura Medium
    juce::Typeface::Ptr monoTypeface;      // Geist Mono Regular
    juce::Typeface::Ptr displayTypeface;   // Poppins Medium
    juce::Image makerLogo;                 // shown fitted into 160 x 66 next to the product name
    juce::Image companyLogo;               // shown fitted into 144 x 56 at the header's right end
};

} // namespace vxui
