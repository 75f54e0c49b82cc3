#include "ui/Assets.h"

#include "VelqoraBinaryData.h"

#include <algorithm>
#include <cstring>

namespace vxui
{

EmbeddedResource getEmbeddedResource (const char* name)
{
    if (name == nullptr || *name == 0)
        return {};

    // The generated lookup selects the entry by the name's hash alone (h = 31 h + byte over 32 bits), so a
    // different name with the same hash would get that entry's bytes; only names of the table are accepted.
    const bool listed = std::any_of (VelqoraBinaryData::namedResourceList,
                                     VelqoraBinaryData::namedResourceList + VelqoraBinaryData::namedResourceListSize,
                                     [name] (const char* listedName) { return std::strcmp (listedName, name) == 0; });
    if (! listed)
        return {};

    int size = 0;
    if (const char* data = VelqoraBinaryData::getNamedResource (name, size); data != nullptr && size > 0)
        return { data, size };

    return {};
}

juce::Typeface::Ptr typefaceFromResource (const char* name)
{
    const auto resource = getEmbeddedResource (name);
    if (resource.data == nullptr)
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);

    // Bytes that are not a font still give a typeface object, but one without a face: it has no name.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;

    return typeface;
}

juce::Image imageFromResource (const char* name)
{
    const auto resource = getEmbeddedResource (name);
    if (resource.data == nullptr || resource.size <= 4)
        return {};

    return juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font().withHeight (height);

    return juce::Font (typeface).withHeight (height);
}

Assets::Assets()
    : lightTypeface (typefaceFromResource ("JuraLight_ttf")),
      mediumTypeface (typefaceFromResource ("JuraMedium_ttf")),
      monoTypeface (typefaceFromResource ("GeistMonoRegular_ttf")),
      displayTypeface (typefaceFromResource ("PoppinsMedium_ttf")),
      makerLogo (imageFromResource ("quazel_png")),
      companyLogo (imageFromResource ("kovix_png"))
{
}

std::shared_ptr<Assets> Assets::shared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Assets> current;

    const juce::SpinLock::ScopedLockType hold (lock);

    if (auto alive = current.lock())
        return alive;

    auto created = std::make_shared<Assets>();
    current = created;
    return created;
}

} // namespace vxui
