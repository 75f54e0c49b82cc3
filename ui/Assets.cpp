#include "ui/Assets.h"
namespace vxui
{
EmbeddedResource getEmbeddedResource (const char*) { return {}; }
juce::Typeface::Ptr typefaceFromResource (const char*) { return {}; }
juce::Image imageFromResource (const char*) { return {}; }
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}
Assets::Assets() {}
std::shared_ptr<Assets> Assets::shared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Assets> current;
    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto alive = current.lock()) return alive;
    auto made = std::make_shared<Assets>();
    current = made;
    return made;
}
}
