#include "processor/VelqoraProcessor.h"

#include "processor/UserFiles.h"

juce::File VelqoraProcessor::getPresetsFolder() const
{
    auto folder = vx::getUserDataFolder().getChildFile ("Presets");
    folder.createDirectory();
    return folder;
}

bool VelqoraProcessor::saveUserPreset (const juce::String&) { return false; }
bool VelqoraProcessor::loadUserPreset (const juce::File&) { return false; }
void VelqoraProcessor::stepPreset (int) {}
void VelqoraProcessor::loadFavourites() {}
void VelqoraProcessor::toggleFavourite (const juce::String&) {}
void VelqoraProcessor::setTheme (int newTheme) { theme = juce::jlimit (0, 5, newTheme); }
