#include "processor/VelqoraProcessor.h"

// Placeholder layout with a handful of parameters until the full catalogue lands.
juce::AudioProcessorValueTreeState::ParameterLayout VelqoraProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "vol", 1 }, "Volumen",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.8f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "w_tab", 1 }, "Tabla",
                                                              juce::StringArray { "A", "B", "C", "D", "E", "F", "G", "H" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "g_src", 1 }, "Fuente",
                                                              juce::StringArray { "A", "B", "C", "D", "E", "F" }, 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "voices", 1 }, "Voces",
                                                             juce::NormalisableRange<float> (1.0f, 16.0f, 1.0f), 8.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "f1_cut", 1 }, "Corte",
                                                             juce::NormalisableRange<float> (20.0f, 20000.0f), 1000.0f));
    return layout;
}
