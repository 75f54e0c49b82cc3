// Shared entry point of every test binary.
//
// Each run gets a fresh, empty HOME so that the user data folder (Documents/QUAZEL/VELQORA), JUCE's settings
// files and anything else written below the home folder never touch the real user's files, and every run starts
// from the same empty state. JUCE's message manager is initialised on the main thread, which is therefore the
// message thread for the tests.
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main (int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velqora-home-XXXXXX").string();
    const char* home = ::mkdtemp (pattern.data());
    if (home == nullptr)
        return 2;

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
