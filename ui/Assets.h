#pragma once
// Placeholder until the embedded assets land.
#include <juce_graphics/juce_graphics.h>
#include <memory>
namespace vxui
{
struct EmbeddedResource { const char* data = nullptr; int size = 0; };
EmbeddedResource getEmbeddedResource (const char* name);
juce::Typeface::Ptr typefaceFromResource (const char* name);
juce::Image imageFromResource (const char* name);
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);
class Assets
{
public:
    Assets();
    static std::shared_ptr<Assets> shared();
    juce::Font lightFont (float h) const { return makeFont (lightTypeface, h * 1.16f); }
    juce::Font mediumFont (float h) const { return makeFont (mediumTypeface, h * 1.16f); }
    juce::Font monoFont (float h) const { return makeFont (monoTypeface, h * 1.2f); }
    juce::Font displayFont (float h) const { return makeFont (displayTypeface, h * 1.2f); }
    juce::Typeface::Ptr lightTypeface, mediumTypeface, monoTypeface, displayTypeface;
    juce::Image makerLogo, companyLogo;
};
}
