// User presets (XML files in Documents/QUAZEL/VELQORA/Presets), stepping over the factory and user lists,
// favourites and the colour theme file. Message thread only; the files are shared by every instance of both
// deliverables without locking, and every write replaces its file whole.
#include "processor/VelqoraProcessor.h"

#include "processor/FactoryPresets.h"
#include "processor/UserFiles.h"

namespace
{

const char* const kPresetExtension = ".velqora";

// Shown in the browser when a name has no character a file name may keep.
const char* const kFallbackPresetName = "Preset";

// The file a preset name is saved to. It is built from the folder's full path, never through getChildFile, so a
// leading "~" or ".." in the name cannot place it anywhere but directly inside the folder.
juce::File presetFileFor (const juce::File& folder, const juce::String& name)
{
    // Characters such as "/" and "?" are dropped, so "Bass?" and "Bass" share one file and the
    // later save replaces the earlier.
    auto cleaned = juce::File::createLegalFileName (name);
    if (cleaned.trim().isEmpty() || cleaned.containsOnly ("."))
        cleaned = kFallbackPresetName;

    const juce::File target (folder.getFullPathName() + juce::File::getSeparatorString() + cleaned + kPresetExtension);
    // An empty File means no direct child of the folder could be formed; saveUserPreset tests for
    // it before writing.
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

bool VelqoraProcessor::saveUserPreset (const juce::String& name)
{
    // A detached copy, so the extra properties below do not land on the live parameter tree.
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
        return false;

    const auto folder = getPresetsFolder();
    const auto target = presetFileFor (folder, name);
    if (! folder.isDirectory() || target == juce::File() || ! xml->writeTo (target))
        return false;

    // Reached only once the file is written, so a failed save keeps the current name and category.
    const juce::ScopedLock text (textLock);
    presetName = name;
    presetCat = "USUARIO";
    return true;
}

// Reading, parsing and the root type are checked before anything changes, so a file rejected there
// leaves the current sound intact. The text fields are decoded next, and the parameters are
// replaced after them.
bool VelqoraProcessor::loadUserPreset (const juce::File& file)
{
    juce::String content;
    if (! vx::readTextFile (file, content))
        return false;

    const auto xml = juce::parseXML (content);
    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return false;

    // A missing list fails the decoder's piece count and keeps the current slot names.
    decodeFxNames (tree["fxNames"].toString());

    if (tree.hasProperty ("seqPattern"))
    {
        if (tree.hasProperty ("seqName"))
        {
            // Set first, because decodeSeqPattern reads seqName back and passes it on with the new
            // pattern.
            const juce::ScopedLock text (textLock);
            seqName = tree["seqName"].toString();
        }
        decodeSeqPattern (tree["seqPattern"].toString());
    }

    // Must come before replaceState, which would otherwise hand non-finite values to the
    // parameters.
    keepFiniteParamValues (tree);
    parameters.replaceState (tree);

    {
        const juce::ScopedLock text (textLock);
        // The file name wins over the "presetName" stored inside, so a renamed file shows its new
        // name.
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
    juce::String content;
    // A missing or unreadable file leaves content empty, which gives an empty favourites list.
    vx::readTextFile (vx::getUserDataFolder().getChildFile ("favoritos.txt"), content);

    juce::StringArray lines;
    lines.addLines (content);
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove (i);

    const juce::ScopedLock text (textLock);
    favourites = lines;
}

void VelqoraProcessor::toggleFavourite (const juce::String& name)
{
    juce::String content;
    {
        // The list is changed and joined under the lock but written after its release, so disk
        // access does not hold up other users of textLock.
        const juce::ScopedLock text (textLock);
        if (favourites.contains (name))
            favourites.removeString (name);
        else
            favourites.add (name);
        content = favourites.joinIntoString ("\n");
    }
    vx::writeTextFile (vx::getUserDataFolder().getChildFile ("favoritos.txt"), content);
}

void VelqoraProcessor::setTheme (int newTheme)
{
    // The same range readThemeFile clamps to, so 7 is stored as 5 and reads back as 5.
    theme = juce::jlimit (0, 5, newTheme);
    vx::writeTextFile (vx::getUserDataFolder().getChildFile ("tema.txt"), juce::String (theme));
}
