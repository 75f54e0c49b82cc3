/*
 * Exercises how the processor stores user presets, favourites and the theme as files on disk, by
 * calling its public methods and then reading the folders and bytes left behind. Preset tests
 * share a fixture that starts with a fresh presets folder, while the favourites and theme tests
 * work in the user data folder and build their own processors, because a processor reads those
 * files when it is constructed. Failure is covered twice: by a replacement file writer that stops
 * after a set number of bytes, and by a small tmpfs that really fills up. Tests that write to the
 * user data folder mostly delete their files at the end, since a later processor would read them.
 */
#include "support/ProcessorFixture.h"

#include "processor/Platform.h"
#include "processor/UserFiles.h"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

namespace
{

// Gives each test a processor and an emptied presets folder, so file counts and list positions
// depend only on what the test itself saves.
struct UserPresets : public ProcessorFixture
{
    juce::File folder;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // Asked twice on purpose: the first answer says what to delete, and the second call runs
        // with the old folder gone, so leftovers from an earlier run cannot shift the counts.
        folder = processor->getPresetsFolder();
        folder.deleteRecursively();
        folder = processor->getPresetsFolder();
    }

    void TearDown() override { folder.deleteRecursively(); }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }
};

} // namespace

TEST_F (UserPresets, NamesBecomeFilesInsideThePresetsFolderAndLoadBack)
{
    // `name` is what the user types; the other two are the expected file on disk and the name the
    // processor should then show.
    struct Case { const char* name; const char* fileName; const char* loadedName; };
    // Characters that cannot stay in a file name are dropped, not replaced: "Pad: 1/2" loses the
    // colon and the slash and becomes "Pad 12". "../../fuera" keeps its four dots but no slash, so
    // it cannot climb out of the folder. A name with nothing left falls back to "Preset". Inner
    // dots survive, so only the last extension may be stripped on loading.
    const Case cases[] = {
        { "Pad: 1/2", "Pad 12.velqora", "Pad 12" },
        { "~Mi preset", "~Mi preset.velqora", "~Mi preset" },
        { "../../fuera", "....fuera.velqora", "....fuera" },
        { "Mi.sonido.final", "Mi.sonido.final.velqora", "Mi.sonido.final" },
        { "Canción Ñandú", "Canción Ñandú.velqora", "Canción Ñandú" },
        { ":/\\|?*", "Preset.velqora", "Preset" },
    };

    for (const auto& c : cases)
    {
        // The table holds UTF-8 bytes, and juce::String's plain char constructor expects ASCII, so
        // accented names must go through fromUTF8.
        const auto name = juce::String::fromUTF8 (c.name);
        processor->setParamPlain ("vol", 0.42f);
        ASSERT_TRUE (processor->saveUserPreset (name)) << c.name;
        // Saving already switches to the cleaned name, before anything is loaded.
        EXPECT_EQ (processor->presetName, juce::String::fromUTF8 (c.loadedName));
        EXPECT_EQ (processor->presetCat, "USUARIO");

        // Built from the full path: getChildFile would read a leading "~" as the home folder.
        const juce::File file (folder.getFullPathName() + "/" + juce::String::fromUTF8 (c.fileName));
        ASSERT_TRUE (file.existsAsFile()) << c.fileName;

        // Moves the volume away from the saved 0.42, so the check after loading can pass only if
        // the file really restored it.
        processor->setParamPlain ("vol", 0.9f);
        ASSERT_TRUE (processor->loadUserPreset (file));
        EXPECT_NEAR (processor->getParamValue ("vol"), 0.42f, 1e-5f);
        EXPECT_EQ (processor->presetName, juce::String::fromUTF8 (c.loadedName));
        EXPECT_EQ (processor->presetCat, "USUARIO");
    }

    // Nothing was written outside the folder, and every file saved is in the list that stepping uses.
    EXPECT_EQ (processor->getUserPresetFiles().size(), (int) std::size (cases));
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Mi preset.velqora").exists());
}

TEST_F (UserPresets, FileCarriesPatternSlotNamesAndParametersOnly)
{
    // Slot name and slot preset number travel together in one attribute, joined by a tilde: "Sala"
    // with 2 is looked for as "Sala~2".
    processor->fxSlotNames[4] = "Sala";
    processor->fxSlotPresets[4] = 2;
    ASSERT_TRUE (processor->saveUserPreset ("Completo"));

    auto xml = juce::parseXML (folder.getChildFile ("Completo.velqora"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VELQORA");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Completo");
    EXPECT_TRUE (xml->getStringAttribute ("fxNames").contains ("Sala~2"));
    EXPECT_TRUE (xml->hasAttribute ("seqPattern"));
    EXPECT_TRUE (xml->hasAttribute ("seqName"));
    EXPECT_FALSE (xml->hasAttribute ("macroNames"));
    EXPECT_EQ (xml->getChildByName ("UI"), nullptr);
    // One child element for each parameter and no others, so an extra element of any kind breaks
    // the count.
    EXPECT_EQ (xml->getNumChildElements(), processor->getParameters().size());
    EXPECT_TRUE (folder.getChildFile ("Completo.velqora").loadFileAsString().contains ("\r\n"));
}

TEST_F (UserPresets, BadFilesChangeNothing)
{
    ASSERT_TRUE (processor->saveUserPreset ("Bueno"));
    // The damaged variants are cut from a real save, so each differs from a loadable file in just
    // one respect.
    const auto good = folder.getChildFile ("Bueno.velqora").loadFileAsString();

    struct Case { const char* name; juce::String content; };
    // "raiz" changes only the letter case of the root tag, which shows that the tag is compared
    // case-sensitively; "otra" is well-formed XML with a different root.
    const Case cases[] = {
        { "vacio", "" },
        { "texto", "no es xml" },
        { "truncado", good.substring (0, good.length() / 2) },
        { "raiz", good.replace ("<VELQORA", "<velqora").replace ("</VELQORA>", "</velqora>") },
        { "otra", "<?xml version=\"1.0\"?><OTRO/>" },
    };

    processor->setParamPlain ("vol", 0.25f);
    // Still the name set by the good save above. Name and volume are compared after each refusal
    // to show that a load does not apply part of a file before giving up.
    const auto name = processor->presetName;
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name) + ".velqora");
        ASSERT_TRUE (file.replaceWithText (c.content));
        EXPECT_FALSE (processor->loadUserPreset (file)) << c.name;
        EXPECT_NEAR (processor->getParamValue ("vol"), 0.25f, 1e-6f);
        EXPECT_EQ (processor->presetName, name);
    }

    // Invalid UTF-8 is refused before it is decoded.
    const auto binary = folder.getChildFile ("binario.velqora");
    // Starts with "<" like real XML, but 0xff can never occur in UTF-8. The zero byte inside is
    // why the length comes from sizeof and not from a string function.
    const unsigned char junk[] = { 0x3c, 0xff, 0xfe, 0xc3, 0x28, 0x00, 0x80 };
    binary.replaceWithData (junk, sizeof (junk));
    EXPECT_FALSE (processor->loadUserPreset (binary));

    EXPECT_FALSE (processor->loadUserPreset (folder.getChildFile ("no-existe.velqora")));
    // A path that exists but is a folder is refused like a missing file.
    EXPECT_FALSE (processor->loadUserPreset (folder));
}

// An attribute absent from the file keeps the current value, while a parameter that is present
// with an unusable value goes to its default.
TEST_F (UserPresets, MissingAttributesLeaveTheirItemsAlone)
{
    processor->fxSlotNames[0] = "Antes";
    // The encoded text stands for the whole pattern, so one comparison covers every part that the
    // encoding holds.
    const auto pattern = processor->encodeSeqPattern();
    const auto seqName = processor->seqName;
    const auto file = folder.getChildFile ("Solo.velqora");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                       "<VELQORA><PARAM id=\"vol\" value=\"nan\"/></VELQORA>"));
    // Set first so that the result can be told apart from a load that ignored the "nan" and kept
    // the old volume.
    processor->setParamPlain ("vol", 0.6f);
    ASSERT_TRUE (processor->loadUserPreset (file));
    EXPECT_EQ (processor->fxSlotNames[0], "Antes");
    EXPECT_EQ (processor->encodeSeqPattern(), pattern);
    EXPECT_EQ (processor->seqName, seqName);
    const auto* vol = processor->findParam ("vol");
    // getDefaultValue is normalised to 0..1 while getParamValue is in plain units, hence the
    // conversion before comparing.
    EXPECT_NEAR (processor->getParamValue ("vol"), vol->convertFrom0to1 (vol->getDefaultValue()), 1e-6f);
}

TEST_F (UserPresets, SavingFailsCleanlyWhenThereIsNoFolder)
{
    // A plain file where the presets folder should be: the folder cannot be created, so nothing can be saved.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("no soy una carpeta"));
    const auto name = processor->presetName;
    EXPECT_FALSE (processor->saveUserPreset ("Nada"));
    EXPECT_EQ (processor->presetName, name);
    EXPECT_EQ (folder.loadFileAsString(), "no soy una carpeta");
    // The save must not fall back to the parent directory when its own folder is unusable.
    EXPECT_EQ (folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.velqora"), 0);
    folder.deleteFile();
}

// User presets follow the factory ones in a single index range. The 260 factory presets take 0 to
// 259, and the user files follow in case-insensitive order: "A" is 260, "b" 261 and "c" 262.
TEST_F (UserPresets, SteppingWrapsOverFactoryAndUserPresets)
{
    for (const char* name : { "b", "A", "c" })
        ASSERT_TRUE (processor->saveUserPreset (name));

    processor->presetIndex = 0;
    // 0 - 1 wraps to the last entry, 262.
    processor->stepPreset (-1);
    EXPECT_EQ (processor->presetIndex, 262);
    EXPECT_EQ (processor->presetName, "c");

    processor->stepPreset (-1);
    EXPECT_EQ (processor->presetIndex, 261);
    EXPECT_EQ (processor->presetName, "b");

    // Past the last user file comes factory preset 0, and back again.
    processor->presetIndex = 262;
    // 262 + 1 is one past the end of the 263 entries, so it wraps to 0.
    processor->stepPreset (+1);
    EXPECT_EQ (processor->presetIndex, 0);
    EXPECT_EQ (processor->presetName, juce::String::fromUTF8 ("Neón de Medianoche"));
    processor->stepPreset (+1);
    EXPECT_EQ (processor->presetIndex, 1);

    // A user file deleted meanwhile: stepping uses the current list, so 261 - 1 now lands on "b", not on "A".
    ASSERT_TRUE (folder.getChildFile ("A.velqora").deleteFile());
    // Set by hand as a stale index: with "A" gone, "b" has moved to 260 and "c" to 261.
    processor->presetIndex = 261;
    processor->stepPreset (-1);
    EXPECT_EQ (processor->presetIndex, 260);
    EXPECT_EQ (processor->presetName, "b");

    // A failed user load keeps the index.
    folder.getChildFile ("c.velqora").replaceWithText ("roto");
    // The step aims at 261, the broken "c". Index and name must stay together on "b", or the next
    // step would start from a preset that was never loaded.
    processor->stepPreset (+1);
    EXPECT_EQ (processor->presetIndex, 260);
    EXPECT_EQ (processor->presetName, "b");
}

TEST (Favourites, FileLinesToggleAndExactBytes)
{
    const auto file = vx::getUserDataFolder().getChildFile ("favoritos.txt");
    // Written before the processor is constructed, because that is when the list is read. Blank
    // and whitespace-only lines are skipped, but duplicates are kept.
    ASSERT_TRUE (file.replaceWithText ("Sub Suave\r\n\r\n   \nSub Suave"));

    VelqoraProcessor p;
    EXPECT_EQ (p.favourites, juce::StringArray ({ "Sub Suave", "Sub Suave" }));

    // One toggle removes both copies; removing just one would leave the preset a favourite.
    p.toggleFavourite ("Sub Suave");
    EXPECT_TRUE (p.favourites.isEmpty());

    p.toggleFavourite ("sub suave");
    p.toggleFavourite (juce::String::fromUTF8 ("Campana Ártica"));
    const auto expected = juce::String::fromUTF8 ("sub suave\r\nCampana Ártica");
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), expected.toRawUTF8());
    // The size pins down what a string comparison could miss: 9 bytes, 2 for CRLF and 15 for the
    // second name, whose "Á" takes two, make 26. That leaves no room for a byte order mark, a
    // final line break or a terminating zero.
    EXPECT_EQ (bytes.getSize(), expected.getNumBytesAsUTF8());
    file.deleteFile();
}

TEST (Theme, SetThemeClampsAndWritesTheFile)
{
    VelqoraProcessor p;
    const auto file = vx::getUserDataFolder().getChildFile ("tema.txt");
    struct Case { int requested, stored; };
    // Themes run from 0 to 5, and a request outside that range goes to the nearest end: 9 gives 5
    // and -2 gives 0. The file gets the clamped number.
    for (const auto c : { Case { 4, 4 }, Case { 9, 5 }, Case { -2, 0 } })
    {
        p.setTheme (c.requested);
        EXPECT_EQ (p.theme, c.stored);
        EXPECT_EQ (file.loadFileAsString(), juce::String (c.stored));
    }

    file.deleteFile();
    // A folder in place of the file makes it unreadable, and a new processor then starts with
    // theme 2.
    file.createDirectory();
    EXPECT_EQ (VelqoraProcessor().theme, 2);
    file.deleteRecursively();
}

TEST (TextFiles, WriterUsesCrlfAndAHiddenTemporary)
{
    const auto folder = vx::getUserDataFolder();
    const auto file = folder.getChildFile ("prueba.txt");
    ASSERT_TRUE (vx::writeTextFile (file, "a\nb\r\nc"));
    // A lone LF gains a CR, while an existing CRLF is left as it is and not doubled.
    EXPECT_EQ (file.loadFileAsString(), "a\r\nb\r\nc");
    // The temporary sibling (hidden, named after the target) is gone once it replaced the target.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*prueba*"), 1);
    file.deleteFile();
}

TEST (Trash, MovedFilesGetATrashInfoRecord)
{
    const auto folder = vx::getUserDataFolder();
    const auto file = folder.getChildFile ("borrar.velqora");
    ASSERT_TRUE (file.replaceWithText ("x"));

    ASSERT_TRUE (vx::platform::moveToTrash (file));
    EXPECT_FALSE (file.exists());

    // The freedesktop.org trash layout: the file itself goes under files and its record, with the
    // same name plus ".trashinfo", under info.
    const auto trash = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/borrar.velqora").existsAsFile());
    const auto info = trash.getChildFile ("info/borrar.velqora.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + file.getFullPathName()));
    EXPECT_TRUE (info.contains ("DeletionDate="));

    // The file is already gone, so a second move has to report failure.
    EXPECT_FALSE (vx::platform::moveToTrash (file));
}

//======================================================================================================================
// What a full disk does to a write: the bytes up to the limit land, then a write fails. Every user-file write goes
// through the writer that vx::setFileWriter installs, so this stands in for a disk with `bytesLeft` bytes free.
namespace
{
// A limit for each write, not a running total: the writer below does not subtract what it has
// written, so tests set it again when they want another limit.
size_t bytesLeft = 0;

bool writeUntilTheDiskIsFull (const juce::File& file, const void* data, size_t size)
{
    juce::FileOutputStream out (file);
    // FileOutputStream opens an existing file positioned at its end, so it has to rewind first;
    // truncate then cuts at that position and drops the old content.
    if (! out.openedOk() || ! out.setPosition (0))
        return false;
    out.truncate();
    // With 100 bytes to write and 1 left, one byte really lands in the file and the result is
    // false, so callers must cope with a partial file and not just an untouched one.
    const auto fits = std::min (size, bytesLeft);
    out.write (data, fits);
    out.flush();
    return fits == size;
}

// Swaps the limited writer in for one scope. The constructor keeps the writer that was installed
// before, and the destructor puts it back even when an ASSERT leaves the test early.
struct FullDisk
{
    explicit FullDisk (size_t left) : previous (vx::setFileWriter (&writeUntilTheDiskIsFull)) { bytesLeft = left; }
    ~FullDisk() { vx::setFileWriter (previous); }
    vx::FileWriter previous;
};

juce::MemoryBlock bytesOfFile (const juce::File& f)
{
    // A file that does not exist gives an empty block, so a lost file shows up as a difference
    // from the non-empty bytes saved earlier.
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// Everything in a folder, hidden temporaries included.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    // Directory listings come in no promised order, so both sides are sorted before they are
    // compared.
    names.sort (false);
    return names;
}
} // namespace

TEST_F (UserPresets, AWriteThatRunsOutOfDiskLeavesTheOldFileAndFails)
{
    ASSERT_TRUE (processor->saveUserPreset ("Keep"));
    const auto file = folder.getChildFile ("Keep.velqora");
    const auto old = bytesOfFile (file);
    // An identity unlike that of "Keep", so a failed save that still switched name or index would
    // be noticed.
    processor->setPresetIdentity ("Otro", "PAD", 7);

    const auto userFolder = vx::getUserDataFolder();
    // Both files must exist with known content before the snapshots, so that the failed writes
    // below have something to damage.
    ASSERT_TRUE (processor->toggleFavourite ("Uno"));
    ASSERT_TRUE (processor->setTheme (3));
    const auto favourites = bytesOfFile (userFolder.getChildFile ("favoritos.txt"));
    const auto theme = bytesOfFile (userFolder.getChildFile ("tema.txt"));
    const auto presetsBefore = namesIn (folder);
    const auto userBefore = namesIn (userFolder);

    // Covers nothing written, a single byte, half the file and all but the last byte.
    for (const size_t left : { (size_t) 0, (size_t) 1, old.getSize() / 2, old.getSize() - 1 })
    {
        SCOPED_TRACE ((int) left);
        // Lives for one pass of the loop, so the normal writer is back before the next pass and
        // before the final save.
        const FullDisk disk (left);
        juce::String why;
        processor->setParamPlain ("vol", 0.123f);
        EXPECT_FALSE (processor->saveUserPreset ("Keep", &why));
        EXPECT_TRUE (why.isNotEmpty());
        EXPECT_EQ (bytesOfFile (file), old);
        EXPECT_EQ (processor->getPresetNameCopy(), "Otro") << "a failed save changes nothing else";
        EXPECT_EQ (processor->presetIndex, 7);

        // The new list needs 8 bytes, so a limit of 4 or less always cuts it short.
        bytesLeft = std::min (left, (size_t) 4);   // "Uno\r\nDos" does not fit
        EXPECT_FALSE (processor->toggleFavourite ("Dos"));
        bytesLeft = 0;                               // nor the one byte of the theme
        EXPECT_FALSE (processor->setTheme (4));
        EXPECT_EQ (bytesOfFile (userFolder.getChildFile ("favoritos.txt")), favourites);
        EXPECT_EQ (bytesOfFile (userFolder.getChildFile ("tema.txt")), theme);
        // Without this second toggle the next pass would start with "Dos" in the list and take it
        // out instead of adding it.
        processor->toggleFavourite ("Dos");   // back to the list on disk (this write fails too)

        EXPECT_EQ (namesIn (folder), presetsBefore) << "no temporary file is left behind";
        EXPECT_EQ (namesIn (userFolder), userBefore);
    }

    // With room again the same save goes through.
    EXPECT_TRUE (processor->saveUserPreset ("Keep"));
    // The volume was changed to 0.123 inside the loop, so a save that goes through must give
    // different bytes.
    EXPECT_NE (bytesOfFile (file), old);
}

// The same on a real file system that fills up, where one may be mounted (the test then runs as root).
TEST_F (UserPresets, AFullTmpfsKeepsTheOldPreset)
{
    ASSERT_TRUE (processor->saveUserPreset ("Keep"));
    // A trial save only to learn the size; the file is deleted again before the mount covers the
    // folder.
    const auto size = folder.getChildFile ("Keep.velqora").getSize();
    folder.getChildFile ("Keep.velqora").deleteFile();

    // Room for the preset and half of it again: a second save needs a whole new copy beside the old one.
    const auto pages = (size + size / 2) / 4096 + 1;
    const auto options = "size=" + juce::String (pages * 4096);
    if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here; the injected writer above covers the full disk";

    // Declared only once the mount has succeeded, so a skipped test unmounts nothing. It runs when
    // the test body ends, before TearDown deletes the folder, which could not be removed while it
    // is a mount point.
    struct Unmount { juce::File at; ~Unmount() { ::umount (at.getFullPathName().toRawUTF8()); } } unmount { folder };
    ASSERT_TRUE (processor->saveUserPreset ("Keep"));
    const auto file = folder.getChildFile ("Keep.velqora");
    const auto old = bytesOfFile (file);
    {
        // Fill what is left but for less than the file: the next copy cannot fit.
        juce::MemoryBlock filler ((size_t) juce::jmax<juce::int64> (0, pages * 4096 - 2 * size + size / 2), true);
        folder.getChildFile ("relleno").replaceWithData (filler.getData(), filler.getSize());
    }
    processor->setParamPlain ("vol", 0.321f);
    EXPECT_FALSE (processor->saveUserPreset ("Keep"));
    EXPECT_EQ (bytesOfFile (file), old);
    // The exact list also shows that the failed copy left no temporary behind.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "Keep.velqora", "relleno" }));
}

TEST_F (UserPresets, LongNamesAreCutToFitTheFileAndItsTemporary)
{
    struct Case { const char* what; juce::String name; };
    // The limit is in bytes, not characters: 130 "Ñ" are 260 bytes, 70 emoji are 280, and the
    // mixed group of 1 + 2 + 3 + 4 bytes repeated 40 times is 400. The 200 plain letters make 208
    // bytes with the extension and fit as they are.
    const Case cases[] = {
        { "130 x N tilde", juce::String::repeatedString (juce::String::fromUTF8 ("Ñ"), 130) },
        { "70 emoji", juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 70) },
        { "200 x a", juce::String::repeatedString ("a", 200) },
        { "mixed", juce::String::repeatedString (juce::String::fromUTF8 ("añ\xe2\x82\xac\xf0\x9f\x8e\xb9"), 40) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (processor->saveUserPreset (c.name));
        const auto files = processor->getUserPresetFiles();
        ASSERT_EQ (files.size(), 1);
        const auto fileName = files[0].getFileName();
        // The file and the "<name>_temp<8 hex>.velqora" sibling, hidden or not, fit a 255-byte file name.
        EXPECT_LE ((int) fileName.getNumBytesAsUTF8() + 1 + 5 + 8, 255);
        EXPECT_TRUE (c.name.startsWith (files[0].getFileNameWithoutExtension())) << "cut on a character boundary";
        EXPECT_EQ (processor->getPresetNameCopy(), files[0].getFileNameWithoutExtension());
        ASSERT_TRUE (processor->loadUserPreset (files[0]));
        // Keeps the count at exactly one file for the next case.
        files[0].deleteFile();
    }
}

TEST_F (UserPresets, AfterASaveTheStoredFileIsTheCurrentPreset)
{
    // One neighbour on each side of the preset saved next, so its place in the sorted list differs
    // from both the first and the last.
    for (const char* other : { "A", "Z" })
        ASSERT_TRUE (processor->saveUserPreset (other));

    const auto typed = juce::String::fromUTF8 ("Mi Pad: 1/2 ñandú");
    const auto stored = juce::String::fromUTF8 ("Mi Pad 12 ñandú");
    ASSERT_TRUE (processor->saveUserPreset (typed));
    EXPECT_EQ (processor->getPresetNameCopy(), stored);
    EXPECT_EQ (processor->presetCat, "USUARIO");
    const auto files = processor->getUserPresetFiles();
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[1].getFileNameWithoutExtension(), stored);
    // 260 factory presets come first and the stored file is second in the user list, so 261.
    EXPECT_EQ (processor->presetIndex, 260 + 1);

    // The arrows step from the stored file to its neighbours and back onto it.
    processor->stepPreset (1);
    EXPECT_EQ (processor->getPresetNameCopy(), "Z");
    processor->stepPreset (-1);
    EXPECT_EQ (processor->getPresetNameCopy(), stored);
    EXPECT_EQ (processor->presetIndex, 261);

    // The host's state carries the same identity through a reload.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // A separate processor, so name and index can only have come from the state block and not from
    // memory.
    VelqoraProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reloaded.getPresetNameCopy(), stored);
    EXPECT_EQ (reloaded.presetIndex, 261);
}

TEST (Favourites, ALineThatIsNotUtf8IsReadAsLatin1AndNoLineIsLost)
{
    const auto file = vx::getUserDataFolder().getChildFile ("favoritos.txt");
    // "Campana Ártica" in UTF-8, "Niño" in Latin-1 (0xf1), a stray continuation byte, CRLF and lone CR and LF.
    const char bytes[] = "Campana \xc3\x81rtica\r\nNi\xf1o\rX\x80Y\nBorrado\r\n\r\n";
    // The - 1 leaves out the terminating zero of the literal.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    VelqoraProcessor p;
    // Each line is decoded on its own: the valid UTF-8 name stays intact although other lines are
    // not UTF-8. The stray 0x80 becomes U+0080, which is c2 80 in UTF-8.
    const juce::StringArray expected { juce::String::fromUTF8 ("Campana Ártica"), juce::String::fromUTF8 ("Niño"),
                                       juce::String::fromUTF8 ("X\xc2\x80Y"), "Borrado" };
    EXPECT_EQ (p.favourites, expected);

    // A toggle writes back every line read (a favourite whose preset is gone included) plus the change.
    ASSERT_TRUE (p.toggleFavourite ("Sub Suave"));
    EXPECT_EQ (file.loadFileAsString(), expected.joinIntoString ("\r\n") + "\r\nSub Suave");
    // The four lines read plus the one added, read back from disk by a new processor.
    EXPECT_EQ (VelqoraProcessor().favourites.size(), 5);
    file.deleteFile();
}

TEST (Favourites, ALinkStaysALinkAndAFolderIsLeftAlone)
{
    const auto userFolder = vx::getUserDataFolder();
    const auto file = userFolder.getChildFile ("favoritos.txt");
    const auto elsewhere = userFolder.getParentDirectory().getChildFile ("compartido");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto real = elsewhere.getChildFile ("favs.txt");
    ASSERT_TRUE (real.replaceWithText ("Uno"));
    // A relative target is resolved from the folder that holds the link, so this leads to the
    // sibling folder created above.
    ASSERT_EQ (::symlink ("../compartido/favs.txt", file.getFullPathName().toRawUTF8()), 0);

    VelqoraProcessor p;
    EXPECT_EQ (p.favourites, juce::StringArray ({ "Uno" }));
    ASSERT_TRUE (p.toggleFavourite ("Dos"));
    // Replacing the file at the link's own path would turn the link into a plain file and leave
    // the shared one out of date, so the write has to land on the target.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "Uno\r\nDos");
    EXPECT_EQ (namesIn (elsewhere), juce::StringArray ({ "favs.txt" }));
    // Removes the link itself, which frees the path for the folders created below.
    file.deleteFile();
    elsewhere.deleteRecursively();

    // A folder in its place, empty or not, stays as it is and the toggle reports the failure.
    for (const bool empty : { true, false })
    {
        ASSERT_TRUE (file.createDirectory());
        if (! empty)
            ASSERT_TRUE (file.getChildFile ("dentro.txt").replaceWithText ("x"));
        EXPECT_FALSE (p.toggleFavourite ("Tres"));
        EXPECT_TRUE (file.isDirectory());
        EXPECT_EQ (file.getChildFile ("dentro.txt").existsAsFile(), ! empty);
        file.deleteRecursively();
    }
}
