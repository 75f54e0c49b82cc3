/*
 * Scans the plug-in bundle for its description and creates an instance from it, giving the caller
 * ownership, or a null pointer if either step fails.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <memory>

// Loads the built VELQORA.vst3 through JUCE's VST3 hosting, as a host would.
inline std::unique_ptr<juce::AudioPluginInstance> loadVelqora (double sampleRate, int blockSize,
                                                              juce::PluginDescription* descriptionOut = nullptr)
{
    static juce::VST3PluginFormat format;
    const juce::String bundle (VELQORA_VST3_BUNDLE);

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    // Zero or several types found both end here, leaving descriptionOut untouched.
    if (found.size() != 1)
        return {};
    // Copied before creation, so the caller has the description even if the instance comes back
    // null.
    if (descriptionOut != nullptr)
        *descriptionOut = *found[0];

    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}
