#include "processor/UserFiles.h"

#include "processor/Platform.h"

namespace vx
{

juce::File getUserDataFolder()
{
    auto folder = platform::documentsFolder().getChildFile ("QUAZEL").getChildFile ("VELQORA");
    folder.createDirectory();
    return folder;
}

static int leadingIntegerOrZero (const juce::String& text)
{
    auto t = text.getCharPointer();
    while (t.isWhitespace())
        ++t;
    bool negative = false;
    if (*t == '-' || *t == '+')
    {
        negative = (*t == '-');
        ++t;
    }
    if (! juce::CharacterFunctions::isDigit (*t))
        return 0;

    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*t))
    {
        value = juce::jmin<juce::int64> (value * 10 + (*t - '0'), (juce::int64) 1 << 40);
        ++t;
    }
    return (int) juce::jlimit<juce::int64> (INT_MIN, INT_MAX, negative ? -value : value);
}

int readThemeFile (int current)
{
    auto file = getUserDataFolder().getChildFile ("tema.txt");
    if (! file.existsAsFile())
        return current;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return 0;

    return juce::jlimit (0, 5, leadingIntegerOrZero (in.readEntireStreamAsString()));
}

} // namespace vx
