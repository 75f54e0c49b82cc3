/*
 * Finds, reads and replaces the user's files. Readers first reject anything that is not a regular
 * file or is too large, then load the bytes, skip a UTF-8 byte-order mark and decode; XML also has
 * to pass a nesting scan before the recursive parser sees it. Writers end in replaceFileContent,
 * which writes a temporary file through the function held in currentWriter and renames it over the
 * target. Failures come back as false, an empty pointer or a default value.
 */
#include "processor/UserFiles.h"

#include "processor/Platform.h"
#include "processor/TextNumbers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vx
{

juce::File getUserDataFolder()
{
    auto folder = platform::documentsFolder().getChildFile ("QUAZEL").getChildFile ("VELQORA");
    // The result is not checked: the folder is returned even if it could not be created, and
    // callers notice when their own read or write fails.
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

    // "3abc" gives 3, "9" gives 5 and "-2" gives 0.
    return juce::jlimit (0, 5, parseCInteger (text));
}

bool isRegularFile (const juce::File& file)
{
    // stat follows symbolic links, so a link to a regular file passes while a dangling link fails.
    struct stat info {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int xmlNestingDepth (const char* text, size_t bytes, int limit)
{
    // The length is compared before the bytes, because the text is a counted buffer and a token
    // could otherwise be read past its end.
    const auto startsWith = [text, bytes] (size_t at, const char* token)
    {
        const auto n = std::strlen (token);
        return at + n <= bytes && std::memcmp (text + at, token, n) == 0;
    };
    // The position just past the next `token` from `at`, or the end of the text.
    const auto skipPast = [text, bytes] (size_t at, const char* token)
    {
        const auto n = std::strlen (token);
        for (; at + n <= bytes; ++at)
            if (std::memcmp (text + at, token, n) == 0)
                return at + n;
        return bytes;
    };

    // `depth` is the number of elements open at `i`, `deepest` its highest value so far. Each tag
    // adds at most one level, so a scan that stops early returns limit + 1.
    int depth = 0, deepest = 0;
    size_t i = 0;
    while (i < bytes && deepest <= limit)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        // Comments, CDATA and processing instructions are tested before the start-tag case, which
        // would otherwise count them as open elements. An unterminated one moves `i` to the end
        // and finishes the scan.
        if (startsWith (i, "<!--"))
            i = skipPast (i + 4, "-->");
        else if (startsWith (i, "<![CDATA["))
            i = skipPast (i + 9, "]]>");
        else if (startsWith (i, "<?"))
            i = skipPast (i + 2, "?>");
        else if (startsWith (i, "</"))
        {
            // The floor at zero keeps stray end tags from hiding later nesting: "</a></a><b><c>"
            // still gives 2, where a negative depth would give 0.
            depth = std::max (0, depth - 1);
            i = skipPast (i + 2, ">");
        }
        else
        {
            // A start tag (or a declaration, counted like one): to its closing '>' outside quotes.
            char quote = 0;
            // Tracking quotes keeps the '>' in <a b="x>y"> from ending the tag early.
            size_t j = i + 1;
            for (; j < bytes; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            // A self-closing tag adds no level, so "<a><b/></a>" gives 1. A tag cut off by the end
            // of the text counts as opened.
            if (j >= bytes || text[j - 1] != '/')
                deepest = std::max (deepest, ++depth);
            i = j + 1;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const char* text, size_t bytes)
{
    // The size limit comes first, so the casts to int below cannot overflow.
    if (text == nullptr || bytes == 0 || bytes > kMaxXmlBytes)
        return {};

    // juce::String's UTF-8 decoder assumes valid input, so anything else is refused here.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) bytes)
        || xmlNestingDepth (text, bytes, kMaxXmlDepth) > kMaxXmlDepth)
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) bytes));
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    // The extra 3 bytes are room for a byte-order mark. A file without one that is up to 3 bytes
    // too large gets loaded, then refused by parseBoundedXml.
    if (! isRegularFile (file) || file.getSize() > (juce::int64) kMaxXmlBytes + 3)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};

    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    // The casts matter where char is signed: there the byte 0xef would compare as a negative
    // number and never match.
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    return parseBoundedXml (data, size);
}

bool readTextFile (const juce::File& file, juce::String& text)
{
    if (! isRegularFile (file) || file.getSize() > (juce::int64) kMaxTextFileBytes)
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

    // An empty file, or one holding just a byte-order mark, succeeds with empty text. `text` is
    // left untouched on every false return.
    text = size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
    return true;
}

namespace
{

// Links followed before a target counts as unresolvable (a loop of links ends here).
constexpr int kMaxLinksFollowed = 16;

// Never null, since setFileWriter puts the default in place of a null pointer.
FileWriter currentWriter = &platform::writeWholeFile;

// One line of a text file: UTF-8 when it is valid UTF-8, else Latin-1 (each byte the code point of its value).
juce::String decodeLine (const char* bytes, int length)
{
    if (juce::CharPointer_UTF8::isValidString (bytes, length))
        return juce::String::fromUTF8 (bytes, length);

    // The additional element is a terminating zero. Bytes go through uint8 first, so 0xE9 becomes
    // code point 0xE9 and not a sign-extended value.
    std::vector<juce::juce_wchar> chars ((size_t) length + 1, 0);
    for (int i = 0; i < length; ++i)
        chars[(size_t) i] = (juce::juce_wchar) (juce::uint8) bytes[i];
    return juce::String (juce::CharPointer_UTF32 (chars.data()), (size_t) length);
}

} // namespace

FileWriter setFileWriter (FileWriter writer)
{
    // Handing the returned pointer back to this function restores the earlier writer.
    return std::exchange (currentWriter, writer != nullptr ? writer : &platform::writeWholeFile);
}

bool replaceFileContent (const juce::File& target, const void* data, size_t size, bool hiddenTemporary)
{
    auto real = target;
    for (int i = 0; i < kMaxLinksFollowed && real.isSymbolicLink(); ++i)
        real = real.getLinkedTarget();

    // A target that does not exist yet is fine, as the rename creates it. A path that is still a
    // link after the loop above is refused below.
    const bool replaceable = ! real.exists() || isRegularFile (real);
    if (real.getFullPathName().isEmpty() || real.isSymbolicLink() || real.isDirectory() || ! replaceable
        || ! real.getParentDirectory().isDirectory())
        return false;

    // Made from the resolved file, not the link, so the temporary file lies in the folder of the
    // file it replaces and the rename stays within one volume. On the failing returns below, its
    // destructor deletes whatever was written.
    const juce::TemporaryFile temp (real, hiddenTemporary ? juce::TemporaryFile::useHiddenFile : 0);
    // The size comparison catches a writer that reports success after a short write.
    if (! currentWriter (temp.getFile(), data, size) || temp.getFile().getSize() != (juce::int64) size)
        return false;

    // On success the temporary file is gone (renamed), so the TemporaryFile's clean-up finds nothing to delete.
    return platform::renameOver (temp.getFile(), real);
}

bool writeTextFile (const juce::File& target, const juce::String& text)
{
    juce::String crlf;
    crlf.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    juce::juce_wchar previous = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        // "a\nb" becomes "a\r\nb", while "a\r\nb" passes through unchanged because `previous` is
        // then '\r'.
        if (c == '\n' && previous != '\r')
            crlf << '\r';
        crlf << juce::String::charToString (c);
        previous = c;
    }

    return replaceFileContent (target, crlf.toRawUTF8(), crlf.getNumBytesAsUTF8(), true);
}

bool readTextLines (const juce::File& file, juce::StringArray& lines)
{
    // Cleared before the first check, so no failure leaves the caller with old lines.
    lines.clear();
    if (! isRegularFile (file) || file.getSize() > (juce::int64) kMaxTextFileBytes)
        return false;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    size_t start = 0;
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
        start = 3;

    while (start < size)
    {
        size_t end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;

        const auto* line = data + start;
        const auto length = (int) (end - start);
        auto text = decodeLine (line, length);
        // CRLF needs no special case: the line ends at CR, and the empty line between CR and LF is
        // dropped here. Trimming is just for this test; a kept line retains its outer spaces.
        if (text.trim().isNotEmpty())
            lines.add (std::move (text));

        start = end + 1;
    }
    return true;
}

} // namespace vx
