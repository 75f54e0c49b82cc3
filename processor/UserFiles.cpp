#include "processor/UserFiles.h"

#include "processor/Platform.h"
#include "processor/TextNumbers.h"

namespace vx
{

juce::File getUserDataFolder()
{
    auto folder = platform::documentsFolder().getChildFile ("QUAZEL").getChildFile ("VELQORA");
    folder.createDirectory();
    return folder;
}

int readThemeFile (int current)
{
    auto file = getUserDataFolder().getChildFile ("tema.txt");
    if (! file.existsAsFile())
        return current;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return 0;

    return juce::jlimit (0, 5, parseCInteger (in.readEntireStreamAsString()));
}

} // namespace vx
