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

namespace
{
    juce::uint32 bigEndian32 (const unsigned char* p)
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
    }

    // Whether the bytes are an sfnt font (TrueType or OpenType) whose table directory lies within them.
    // JUCE's Linux typeface dereferences a face that FreeType failed to open, so bytes that are not a font
    // must never reach createSystemTypefaceFor.
    bool looksLikeFont (const EmbeddedResource& resource)
    {
        if (resource.data == nullptr || resource.size < 12)
            return false;

        const auto* bytes = reinterpret_cast<const unsigned char*> (resource.data);
        const auto size = (juce::uint32) resource.size;
        const auto version = bigEndian32 (bytes);

        if (version != 0x00010000u && version != 0x4f54544fu /* OTTO */ && version != 0x74727565u /* true */)
            return false;

        const juce::uint32 numTables = ((juce::uint32) bytes[4] << 8) | bytes[5];
        if (numTables == 0 || 12u + 16u * numTables > size)
            return false;

        for (juce::uint32 i = 0; i < numTables; ++i)
        {
            const auto* record = bytes + 12 + 16 * i;
            const auto offset = bigEndian32 (record + 8), length = bigEndian32 (record + 12);
            if (offset > size || length > size - offset)
                return false;
        }

        return true;
    }
}

juce::Typeface::Ptr typefaceFromResource (const char* name)
{
    const auto resource = getEmbeddedResource (name);
    if (! looksLikeFont (resource))
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);

    // A face FreeType could not read after all has no name.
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
