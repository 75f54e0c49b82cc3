/*
 * Locates the user's data folder and moves small text files in and out of it. Reads pass a
 * regular-file check, a byte-order-mark strip and UTF-8 validation, and the caller's string is
 * assigned only at the end. Writes convert line endings, then swap a temporary file in.
 */
#include "processor/UserFiles.h"

#include "processor/Platform.h"
#include "processor/TextNumbers.h"

#include <sys/stat.h>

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

    juce::String text;
    if (! readTextFile (file, text))
        return 0;

    return juce::jlimit (0, 5, parseCInteger (text));
}

bool isRegularFile (const juce::File& file)
{
    // stat follows symbolic links, so a link to a regular file passes and a dangling one fails.
    struct stat info {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool readTextFile (const juce::File& file, juce::String& text)
{
    if (! isRegularFile (file))
        return false;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = (int) bytes.getSize();
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    // juce::String's UTF-8 decoder assumes valid input, so anything else is refused here.
    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (data, size))
        return false;

    text = size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
    return true;
}

bool writeTextFile (const juce::File& target, const juce::String& text)
{
    juce::String crlf;
    crlf.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    juce::juce_wchar previous = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        // Looking at the previous character leaves existing CRLF pairs alone: only an LF without a
        // CR before it gains one.
        if (c == '\n' && previous != '\r')
            crlf << '\r';
        crlf << juce::String::charToString (c);
        previous = c;
    }

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the swap, since some platforms refuse to move
        // an open file. An early return leaves the target as it was.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        out.write (crlf.toRawUTF8(), crlf.getNumBytesAsUTF8());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace vx
