/*
 * Wraps a few operating-system services in stateless free functions. Trashing pairs each moved
 * file with an info record and undoes the record if the move fails. The file functions report
 * failure through their bool result, while the file-browser launch reports nothing. The writing
 * and renaming functions call POSIX directly, so that flush and close errors reach the caller.
 */
#include "processor/Platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vx::platform
{

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool moveToTrash (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

   #if JUCE_LINUX
    // XDG trash: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash) with files/ and info/. The .trashinfo record
    // is written first so that a crash never leaves an unexplained file in files/.
    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An empty or relative XDG_DATA_HOME falls back to the home folder's default.
    auto base = dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome)
                    ? juce::File (dataHome)
                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    auto trash = base.getChildFile ("Trash");
    auto filesDir = trash.getChildFile ("files");
    auto infoDir = trash.getChildFile ("info");
    if (! filesDir.createDirectory() || ! infoDir.createDirectory())
        return false;

    // A name already taken in files/ gets a number, so report.txt becomes report2.txt, and the
    // record must follow that final name.
    auto target = filesDir.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension(), false);
    auto info = infoDir.getChildFile (target.getFileName() + ".trashinfo");

    // Slashes are escaped and then restored: "/a b" becomes "%2Fa%20b", then "/a%20b". A literal
    // "%2F" in a name turns into "%252F", which the replacement leaves alone.
    auto encodedPath = juce::URL::addEscapeChars (file.getFullPathName(), false).replace ("%2F", "/");
    auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
    juce::String text;
    text << "[Trash Info]\nPath=" << encodedPath << "\nDeletionDate=" << stamp << "\n";
    if (! info.replaceWithText (text, false, false, "\n"))
        return false;

    if (! file.moveFileTo (target))
    {
        // Without its file the record would describe nothing.
        info.deleteFile();
        return false;
    }
    return true;
   #else
    return file.moveToTrash();
   #endif
}

// xdg-open gets the path as its own argument: no shell reads it, so no character of a folder's name can change
// what runs. Without xdg-open nothing happens.
void revealInFileBrowser (const juce::File& folder)
{
    juce::ChildProcess opener;
    opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}

bool writeWholeFile (const juce::File& file, const void* data, size_t size)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    bool ok = true;
    while (ok && written < size)
    {
        // An interrupted call leaves `written` unchanged and repeats the same bytes; a result of 0
        // ends the loop instead of spinning.
        const auto n = ::write (fd, bytes + written, size - written);
        if (n > 0)
            written += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }

    ok = ok && ::fsync (fd) == 0;
    // close comes first in the condition so the descriptor is released even after a failed write.
    return ::close (fd) == 0 && ok;
}

bool canCreateFilesIn (const juce::File& folder)
{
    // Adding an entry to a folder needs both write and search permission.
    return folder.isDirectory() && ::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
}

bool renameOver (const juce::File& from, const juce::File& to)
{
    return from.getFullPathName().isNotEmpty() && to.getFullPathName().isNotEmpty()
           && ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

double highResolutionSeconds()
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks());
}

} // namespace vx::platform
