#include "support/ProcessorFixture.h"

#include "processor/Platform.h"
#include "processor/UserFiles.h"

namespace
{

struct UserPresets : public ProcessorFixture
{
    juce::File folder;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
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
    struct Case { const char* name; const char* fileName; const char* loadedName; };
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
        const auto name = juce::String::fromUTF8 (c.name);
        processor->setParamPlain ("vol", 0.42f);
        ASSERT_TRUE (processor->saveUserPreset (name)) << c.name;
        EXPECT_EQ (processor->presetName, juce::String::fromUTF8 (c.loadedName));
        EXPECT_EQ (processor->presetCat, "USUARIO");

        // Built from the full path: getChildFile would read a leading "~" as the home folder.
        const juce::File file (folder.getFullPathName() + "/" + juce::String::fromUTF8 (c.fileName));
        ASSERT_TRUE (file.existsAsFile()) << c.fileName;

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
    EXPECT_EQ (xml->getNumChildElements(), processor->getParameters().size());
    EXPECT_TRUE (folder.getChildFile ("Completo.velqora").loadFileAsString().contains ("\r\n"));
}

TEST_F (UserPresets, BadFilesChangeNothing)
{
    ASSERT_TRUE (processor->saveUserPreset ("Bueno"));
    const auto good = folder.getChildFile ("Bueno.velqora").loadFileAsString();

    struct Case { const char* name; juce::String content; };
    const Case cases[] = {
        { "vacio", "" },
        { "texto", "no es xml" },
        { "truncado", good.substring (0, good.length() / 2) },
        { "raiz", good.replace ("<VELQORA", "<velqora").replace ("</VELQORA>", "</velqora>") },
        { "otra", "<?xml version=\"1.0\"?><OTRO/>" },
    };

    processor->setParamPlain ("vol", 0.25f);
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
    const unsigned char junk[] = { 0x3c, 0xff, 0xfe, 0xc3, 0x28, 0x00, 0x80 };
    binary.replaceWithData (junk, sizeof (junk));
    EXPECT_FALSE (processor->loadUserPreset (binary));

    EXPECT_FALSE (processor->loadUserPreset (folder.getChildFile ("no-existe.velqora")));
    EXPECT_FALSE (processor->loadUserPreset (folder));
}

TEST_F (UserPresets, MissingAttributesLeaveTheirItemsAlone)
{
    processor->fxSlotNames[0] = "Antes";
    const auto pattern = processor->encodeSeqPattern();
    const auto seqName = processor->seqName;
    const auto file = folder.getChildFile ("Solo.velqora");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                       "<VELQORA><PARAM id=\"vol\" value=\"nan\"/></VELQORA>"));
    processor->setParamPlain ("vol", 0.6f);
    ASSERT_TRUE (processor->loadUserPreset (file));
    EXPECT_EQ (processor->fxSlotNames[0], "Antes");
    EXPECT_EQ (processor->encodeSeqPattern(), pattern);
    EXPECT_EQ (processor->seqName, seqName);
    const auto* vol = processor->findParam ("vol");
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
    EXPECT_EQ (folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.velqora"), 0);
    folder.deleteFile();
}

TEST_F (UserPresets, SteppingWrapsOverFactoryAndUserPresets)
{
    for (const char* name : { "b", "A", "c" })
        ASSERT_TRUE (processor->saveUserPreset (name));

    processor->presetIndex = 0;
    processor->stepPreset (-1);
    EXPECT_EQ (processor->presetIndex, 262);
    EXPECT_EQ (processor->presetName, "c");

    processor->stepPreset (-1);
    EXPECT_EQ (processor->presetIndex, 261);
    EXPECT_EQ (processor->presetName, "b");

    // Past the last user file comes factory preset 0, and back again.
    processor->presetIndex = 262;
    processor->stepPreset (+1);
    EXPECT_EQ (processor->presetIndex, 0);
    EXPECT_EQ (processor->presetName, juce::String::fromUTF8 ("Neón de Medianoche"));
    processor->stepPreset (+1);
    EXPECT_EQ (processor->presetIndex, 1);

    // A user file deleted meanwhile: stepping uses the current list, so 261 - 1 now lands on "b", not on "A".
    ASSERT_TRUE (folder.getChildFile ("A.velqora").deleteFile());
    processor->presetIndex = 261;
    processor->stepPreset (-1);
    EXPECT_EQ (processor->presetIndex, 260);
    EXPECT_EQ (processor->presetName, "b");

    // A failed user load keeps the index.
    folder.getChildFile ("c.velqora").replaceWithText ("roto");
    processor->stepPreset (+1);
    EXPECT_EQ (processor->presetIndex, 260);
    EXPECT_EQ (processor->presetName, "b");
}

TEST (Favourites, FileLinesToggleAndExactBytes)
{
    const auto file = vx::getUserDataFolder().getChildFile ("favoritos.txt");
    ASSERT_TRUE (file.replaceWithText ("Sub Suave\r\n\r\n   \nSub Suave"));

    VelqoraProcessor p;
    EXPECT_EQ (p.favourites, juce::StringArray ({ "Sub Suave", "Sub Suave" }));

    p.toggleFavourite ("Sub Suave");
    EXPECT_TRUE (p.favourites.isEmpty());

    p.toggleFavourite ("sub suave");
    p.toggleFavourite (juce::String::fromUTF8 ("Campana Ártica"));
    const auto expected = juce::String::fromUTF8 ("sub suave\r\nCampana Ártica");
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), expected.toRawUTF8());
    EXPECT_EQ (bytes.getSize(), expected.getNumBytesAsUTF8());
    file.deleteFile();
}

TEST (Theme, SetThemeClampsAndWritesTheFile)
{
    VelqoraProcessor p;
    const auto file = vx::getUserDataFolder().getChildFile ("tema.txt");
    struct Case { int requested, stored; };
    for (const auto c : { Case { 4, 4 }, Case { 9, 5 }, Case { -2, 0 } })
    {
        p.setTheme (c.requested);
        EXPECT_EQ (p.theme, c.stored);
        EXPECT_EQ (file.loadFileAsString(), juce::String (c.stored));
    }

    file.deleteFile();
    file.createDirectory();
    EXPECT_EQ (VelqoraProcessor().theme, 2);
    file.deleteRecursively();
}

TEST (TextFiles, WriterUsesCrlfAndAHiddenTemporary)
{
    const auto folder = vx::getUserDataFolder();
    const auto file = folder.getChildFile ("prueba.txt");
    ASSERT_TRUE (vx::writeTextFile (file, "a\nb\r\nc"));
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

    const auto trash = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/borrar.velqora").existsAsFile());
    const auto info = trash.getChildFile ("info/borrar.velqora.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + file.getFullPathName()));
    EXPECT_TRUE (info.contains ("DeletionDate="));

    EXPECT_FALSE (vx::platform::moveToTrash (file));
}
