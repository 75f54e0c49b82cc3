// User presets (XML files in Documents/QUAZEL/VELQORA/Presets), stepping over the factory and user lists,
// favourites and the colour theme file. Message thread only; the files are shared by every instance of both
// deliverables without locking, and every write replaces its file whole.
#include "processor/VelqoraProcessor.h"

#include "processor/FactoryPresets.h"
#include "processor/Platform.h"
#include "processor/UserFiles.h"

namespace
{

const char* const kPresetExtension = ".velqora";

// Shown in the browser when a name has no character a file name may keep.
const char* const kFallbackPresetName = "Preset";

// A file name holds at most 255 bytes, and a save writes the sibling "<name>_temp<up to 8 hex digits>.velqora"
// first (with a leading "." when hidden): the cleaned name keeps at most what leaves room for both.
constexpr int kMaxFileNameBytes = 255;
constexpr int kMaxPresetNameBytes = kMaxFileNameBytes - 1 - 5 - 8 - 8;

// The longest start of the text that fits in `maxBytes` of UTF-8, cut between characters.
juce::String cutToUtf8Bytes (const juce::String& text, int maxBytes)
{
    int bytes = 0;
    auto end = text.getCharPointer();
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (t.getAndAdvance());
        if (bytes > maxBytes)
            break;
        end = t;
    }
    return juce::String (text.getCharPointer(), end);
}

// The file a preset name is saved to. It is built from the folder's full path, never through getChildFile, so a
// leading "~" or ".." in the name cannot place it anywhere but directly inside the folder.
juce::File presetFileFor (const juce::File& folder, const juce::String& name)
{
    auto cleaned = cutToUtf8Bytes (juce::File::createLegalFileName (name), kMaxPresetNameBytes);
    if (cleaned.trim().isEmpty() || cleaned.containsOnly ("."))
        cleaned = kFallbackPresetName;

    const juce::File target (folder.getFullPathName() + juce::File::getSeparatorString() + cleaned + kPresetExtension);
    return target.getParentDirectory() == folder ? target : juce::File();
}

} // namespace

juce::File VelqoraProcessor::getPresetsFolder() const
{
    auto folder = vx::getUserDataFolder().getChildFile ("Presets");
    folder.createDirectory();
    return folder;
}

juce::Array<juce::File> VelqoraProcessor::getUserPresetFiles() const
{
    auto files = getPresetsFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + kPresetExtension);

    struct ByPathIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } order;
    // stepPreset turns positions in this array into preset indices, so adding or removing a file
    // shifts those sorted after it.
    files.sort (order);
    return files;
}

juce::File VelqoraProcessor::getUserPresetFile (const juce::String& name) const
{
    return presetFileFor (getPresetsFolder(), name);
}

bool VelqoraProcessor::saveUserPreset (const juce::String& name, juce::String* whyNot)
{
    const auto fail = [whyNot] (const char* reason)
    {
        if (whyNot != nullptr)
            *whyNot = juce::String::fromUTF8 (reason);
        return false;
    };

    auto state = parameters.copyState();
    state.setProperty ("presetName", name, nullptr);
    state.setProperty ("fxNames", encodeFxNames(), nullptr);
    state.setProperty ("seqPattern", encodeSeqPattern(), nullptr);
    {
        const juce::ScopedLock text (textLock);
        state.setProperty ("seqName", seqName, nullptr);
    }

    const auto xml = state.createXml();
    if (xml == nullptr)
        return fail ("No se pudo preparar el preset.");

    const auto folder = getPresetsFolder();
    const auto target = presetFileFor (folder, name);
    if (! folder.isDirectory() || target == juce::File())
        return fail ("No se encuentra la carpeta de presets y no se pudo crear.");
    if (target.isDirectory())
        return fail ("En la carpeta de presets hay una carpeta con ese nombre.");

    juce::MemoryOutputStream text;
    xml->writeTo (text);
    if (! vx::replaceFileContent (target, text.getData(), text.getDataSize(), false))
        return fail (vx::platform::canCreateFilesIn (folder)
                         ? "No se pudo escribir el archivo entero (puede que el disco est\xc3\xa9 lleno)."
                         : "La carpeta de presets no admite escritura.");

    // From here on the current preset is the stored file, just as if it had been loaded from the browser: its name
    // as the file gives it, and its place in the list the header's arrows step through.
    const int position = getUserPresetFiles().indexOf (target);
    const juce::ScopedLock lock (textLock);
    presetName = target.getFileNameWithoutExtension();
    presetCat = "USUARIO";
    if (position >= 0)
        presetIndex = (int) vx::getFactoryPresets().size() + position;
    return true;
}

bool VelqoraProcessor::loadUserPreset (const juce::File& file)
{
    const auto xml = vx::readXmlFile (file);
    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return false;

    decodeFxNames (tree["fxNames"].toString());

    if (tree.hasProperty ("seqPattern"))
    {
        if (tree.hasProperty ("seqName"))
        {
            const juce::ScopedLock text (textLock);
            seqName = tree["seqName"].toString();
        }
        decodeSeqPattern (tree["seqPattern"].toString());
    }

    keepOnlyValidParamValues (tree);
    parameters.replaceState (tree);

    {
        const juce::ScopedLock text (textLock);
        presetName = file.getFileNameWithoutExtension();
        presetCat = "USUARIO";
    }

    requestSoundRestart();
    return true;
}

void VelqoraProcessor::stepPreset (int step)
{
    const auto files = getUserPresetFiles();
    const auto factoryCount = (juce::int64) vx::getFactoryPresets().size();
    const juce::int64 total = factoryCount + files.size();
    // Factory presets and user files form one circular list. C++ remainders keep the sign, so
    // total is added before the second one: with 10 presets, index 0 and step -1 give (10 - 1) %
    // 10 = 9. The sum is 64-bit so an extreme stored index cannot overflow it.
    const juce::int64 index = (total + ((juce::int64) presetIndex + step) % total) % total;

    if (index < factoryCount)
    {
        loadFactoryPreset ((int) index);
        return;
    }

    // With 8 factory presets, index 9 is user file 1. presetIndex moves only after a successful
    // load.
    if (loadUserPreset (files[(int) (index - factoryCount)]))
    {
        const juce::ScopedLock text (textLock);
        presetIndex = (int) index;
    }
}

//======================================================================================================================
void VelqoraProcessor::loadFavourites()
{
    juce::StringArray lines;
    vx::readTextLines (vx::getUserDataFolder().getChildFile ("favoritos.txt"), lines);

    const juce::ScopedLock text (textLock);
    favourites = lines;
}

bool VelqoraProcessor::toggleFavourite (const juce::String& name)
{
    juce::String content;
    {
        const juce::ScopedLock text (textLock);
        if (favourites.contains (name))
            favourites.removeString (name);
        else
            favourites.add (name);
        content = favourites.joinIntoString ("\n");
    }
    return vx::writeTextFile (vx::getUserDataFolder().getChildFile ("favoritos.txt"), content);
}

bool VelqoraProcessor::setTheme (int newTheme)
{
    theme = juce::jlimit (0, 5, newTheme);
    return vx::writeTextFile (vx::getUserDataFolder().getChildFile ("tema.txt"), juce::String (theme));
}
