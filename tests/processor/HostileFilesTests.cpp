// What comes from outside, as an attacker or an unlucky user would hand it over: host state blobs, user preset
// files and user audio files, each loaded through the real processor, then notes played through every layer.
// Each either loads or is refused as a whole (a refused one changes nothing), the output stays finite, and the
// call returns. The large inputs are generated here; the mutation runs are seeded, never from the clock.
#include "support/ProcessorFixture.h"

#include "processor/UserFiles.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

// Far above what any of these loads takes, even under the sanitizers: only a hang or a runaway decode reaches it.
constexpr double kGenerousSeconds = 60.0;

// The bytes of a text as they stand (they need not be UTF-8).
juce::MemoryBlock blobFromXml (const std::string& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (0);
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    out.flush();
    static_cast<juce::uint32*> (block.getData())[1] = (juce::uint32) block.getSize() - 9;
    return block;
}

juce::String nested (const char* tag, int depth)
{
    juce::String open, close;
    open.preallocateBytes ((size_t) depth * (std::strlen (tag) + 2));
    close.preallocateBytes ((size_t) depth * (std::strlen (tag) + 3));
    for (int i = 0; i < depth; ++i)
    {
        open << "<" << tag << ">";
        close << "</" << tag << ">";
    }
    return open + close;
}

std::string velqora (const juce::String& inner, const char* rootAttributes = "")
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELQORA" + juce::String (rootAttributes) + ">" + inner
            + "</VELQORA>").toStdString();
}

// Little-endian and big-endian byte writers for the hand-made audio headers.
struct Bytes
{
    juce::MemoryBlock block;
    void raw (const char* text) { block.append (text, std::strlen (text)); }
    void le16 (int v) { const juce::uint8 b[] = { (juce::uint8) v, (juce::uint8) (v >> 8) }; block.append (b, 2); }
    void le32 (juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            byte (v >> (8 * i));
    }
    void be16 (int v) { const juce::uint8 b[] = { (juce::uint8) (v >> 8), (juce::uint8) v }; block.append (b, 2); }
    void be32 (juce::uint32 v)
    {
        for (int i = 3; i >= 0; --i)
            byte (v >> (8 * i));
    }
    void byte (juce::uint32 v) { const auto b = (juce::uint8) v; block.append (&b, 1); }
    void f32 (float v) { block.append (&v, 4); }
    void zeros (size_t n) { std::vector<char> z (n, 0); block.append (z.data(), n); }
};

// A PCM or float WAV with the given header fields; the data chunk claims `claimedData` bytes and holds `frames`
// frames of the given samples (repeated across channels).
juce::MemoryBlock wav (int format, int channels, juce::uint32 rate, int bits, juce::uint32 claimedData,
                       const std::function<void (Bytes&)>& data)
{
    Bytes b;
    b.raw ("RIFF");
    b.le32 (0);
    b.raw ("WAVEfmt ");
    b.le32 (16);
    b.le16 (format);
    b.le16 (channels);
    b.le32 (rate);
    b.le32 (rate * (juce::uint32) (channels * bits / 8));
    b.le16 (channels * bits / 8);
    b.le16 (bits);
    b.raw ("data");
    b.le32 (claimedData);
    data (b);
    static_cast<juce::uint32*> (b.block.getData())[1] = (juce::uint32) b.block.getSize() - 8;
    return b.block;
}

// An AIFF whose second COMM chunk, after the sound data, says 0 bits per sample and more frames than there are.
juce::MemoryBlock aiffWithSecondComm()
{
    const auto comm = [] (Bytes& b, int bits, juce::uint32 frames)
    {
        b.raw ("COMM");
        b.be32 (18);
        b.be16 (1);
        b.be32 (frames);
        b.be16 (bits);
        const juce::uint8 rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        b.block.append (rate44100, sizeof (rate44100));
    };
    Bytes b;
    b.raw ("FORM");
    b.be32 (0);
    b.raw ("AIFF");
    comm (b, 16, 90);
    b.raw ("SSND");
    b.be32 (8 + 180);
    b.be32 (0);
    b.be32 (0);
    b.zeros (180);
    comm (b, 0, 100000);
    const auto size = (juce::uint32) b.block.getSize() - 8;
    auto* p = static_cast<juce::uint8*> (b.block.getData());
    for (int i = 0; i < 4; ++i)
        p[4 + i] = (juce::uint8) (size >> (24 - 8 * i));
    return b.block;
}

struct HostileFiles : public ProcessorFixture
{
    juce::File folder;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("hostile");
        ASSERT_TRUE (folder.createDirectory());

        // Every layer sounds and the grains play, so a bad pitch, position or source reaches its kernel.
        for (const auto* id : { "w_on", "g_on", "c_on" })
            processor->setParamPlain (id, 1.0f);
        processor->setParamPlain ("g_vol", 1.0f);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // Plays a chord through the engine for a few blocks; every sample must be finite.
    void playAndExpectFiniteOutput()
    {
        midi.clear();
        for (int note : { 36, 60, 84, 108 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        for (int block = 0; block < 12; ++block)
        {
            render();
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block << " sample " << i;
        }
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        render();
        midi.clear();
    }

    void expectEveryParameterInRange()
    {
        for (auto* param : processor->getParameters())
        {
            const float v = param->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << param->getName (64);
        }
        for (auto* param : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            {
                const float plain = processor->getParamValue (ranged->paramID);
                const auto& range = ranged->getNormalisableRange();
                ASSERT_TRUE (std::isfinite (plain) && plain >= range.start && plain <= range.end) << ranged->paramID;
            }
    }
};

double secondsOf (const std::function<void()>& f)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    f();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

} // namespace

//======================================================================================================================
// The same hostile XML as a host's state and as a preset file in the Presets folder (loaded directly and by stepping
// onto it with the header's arrows).
TEST_F (HostileFiles, StatesAndPresetFiles)
{
    struct Case { const char* what; std::string xml; bool loads; };
    const Case cases[] = {
        { "NaN through a child that is not a PARAM", velqora ("<UI/><X id='fx0_mix' value='nan'/>"), true },
        { "NaN grain pitch through another tag", velqora ("<Y id='g_pitch' value='nan'/><Y id='g_src' value='2'/>"), true },
        { "NaN grain pitch", velqora ("<PARAM id='g_pitch' value='nan'/>"), true },
        { "huge grain pitch", velqora ("<PARAM id='g_pitch' value='1e308'/><PARAM id='oct' value='-1e308'/>"), true },
        { "infinite wavetable position", velqora ("<PARAM id='w_pos' value='inf'/><PARAM id='w_uni' value='1e9'/>"), true },
        { "NaN everywhere a number goes", velqora ("<PARAM id='g_start' value='nan'/><PARAM id='g_size' value='-inf'/>"
                                                   "<PARAM id='g_dens' value='nan'/><PARAM id='voices' value='nan'/>"
                                                   "<PARAM id='fx0_type' value='nan'/><PARAM id='mod0_dst' value='1e30'/>"),
          true },
        { "slot preset index near 2^31",
          velqora ("", " fxNames='a~2147483647|b~-2147483648|c~0|d~0|e~0|f~0|g~0|h~0|i~0'"), true },
        { "30 000 nested elements", velqora (nested ("a", 30000)), false },
        { "nesting just past the limit", velqora (nested ("b", vx::kMaxXmlDepth)), false },
        { "nesting well inside the limit", velqora (nested ("c", 8)), true },
        { "nested inside a tag with a quoted '>'",
          velqora ("<PARAM id='vol' note='>' value='0.5'>" + nested ("d", 200) + "</PARAM>"), false },
        { "larger than any state",
          velqora ("<UI big='" + juce::String::repeatedString ("x", (int) vx::kMaxXmlBytes) + "'/>"), false },
        { "not UTF-8", "<VELQORA><PARAM id=\"vol\" value=\"0.2\" n=\"\xff\xfe\"/></VELQORA>", false },
        { "not XML", "VELQORA", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // As a host's state.
        processor->setParamPlain ("vol", 0.61f);
        const auto before = state();
        const auto blob = blobFromXml (c.xml);
        const auto restore = [&] { processor->setStateInformation (blob.getData(), (int) blob.getSize()); };
        EXPECT_LT (secondsOf (restore), kGenerousSeconds);
        if (! c.loads)
            EXPECT_EQ (state(), before);
        expectEveryParameterInRange();
        for (int s = 0; s < 9; ++s)
            EXPECT_TRUE (processor->fxSlotPresets[(size_t) s] >= -1 && processor->fxSlotPresets[(size_t) s] <= 9999);
        playAndExpectFiniteOutput();

        // As a preset file, loaded from the browser and stepped onto.
        const auto file = processor->getPresetsFolder().getChildFile ("Hostil.velqora");
        ASSERT_TRUE (file.replaceWithData (c.xml.data(), c.xml.size()));
        processor->setParamPlain ("vol", 0.61f);
        const auto beforeFile = state();
        bool loaded = false;
        EXPECT_LT (secondsOf ([&] { loaded = processor->loadUserPreset (file); }), kGenerousSeconds);
        if (! c.loads)
        {
            EXPECT_FALSE (loaded);
            EXPECT_EQ (state(), beforeFile);
        }
        expectEveryParameterInRange();
        playAndExpectFiniteOutput();

        processor->setPresetIdentity ("x", "LEAD", 259);   // the last factory preset: +1 steps onto the file
        EXPECT_LT (secondsOf ([&] { processor->stepPreset (1); }), kGenerousSeconds);
        expectEveryParameterInRange();
        playAndExpectFiniteOutput();
        file.deleteFile();
    }
}

// A well-formed state with children that are no PARAM of ours: a child of another tag naming a parameter sets
// nothing (the parameter ends as if the child were absent), and no such child comes back in the next save.
TEST_F (HostileFiles, OnlyParamChildrenSetParameters)
{
    const auto restoreXml = [this] (const juce::String& inner)
    {
        processor->setParamPlain ("fx0_mix", 0.25f);
        const auto blob = blobFromXml (velqora (inner));
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
    };
    restoreXml ("<PARAM id=\"vol\" value=\"0.5\"/>");
    const float withoutChild = processor->getParamValue ("fx0_mix");

    restoreXml ("<X id=\"fx0_mix\" value=\"0.9\"/><PARAM id=\"vol\" value=\"0.5\"/>"
                "<PARAM id=\"vol\" value=\"0.4\"/><PARAM id=\"nada\" value=\"1\"/>");
    EXPECT_NEAR (processor->getParamValue ("fx0_mix"), withoutChild, 1e-6f);
    EXPECT_NEAR (processor->getParamValue ("vol"), 0.4f, 1e-6f);   // the last of two, as JUCE binds them

    const auto saved = state();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    int params = 0;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM") || child->hasTagName ("UI")) << child->getTagName();
        params += child->hasTagName ("PARAM") ? 1 : 0;
    }
    EXPECT_EQ (params, processor->getParameters().size());
}

TEST_F (HostileFiles, DepthScanCountsOnlyRealNesting)
{
    struct Case { const char* text; int depth; };
    const Case cases[] = {
        { "<a><b/><c><d/></c></a>", 2 },
        { "<a x=\"<b><c><d>\" y='/>'><e/></a>", 1 },
        { "<a><!-- <b><c><d> --><![CDATA[<e><f>]]><?pi <g><h>?></a>", 1 },
        { "<a></a></a></a><b><c>", 2 },
        { "<a><b", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vx::xmlNestingDepth (c.text, std::strlen (c.text), 100), c.depth) << c.text;
}

//======================================================================================================================
TEST_F (HostileFiles, UserAudio)
{
    const auto good = folder.getChildFile ("good.wav");
    ASSERT_TRUE (good.replaceWithData (wav (1, 1, 44100, 16, 2 * 4410, [] (Bytes& b)
                                            {
                                                for (int i = 0; i < 4410; ++i)
                                                    b.le16 ((int) (12000.0 * std::sin (0.05 * i)));
                                            }).getData(), 2 * 4410 + 44));

    const auto pcm = [] (int channels, juce::uint32 rate, int bits, juce::uint32 claimed, size_t bytes)
    {
        return wav (1, channels, rate, bits, claimed, [bytes] (Bytes& b) { b.zeros (bytes); });
    };
    const auto hugeFloats = wav (3, 2, 48000, 32, 8 * 2000, [] (Bytes& b)
    {
        for (int i = 0; i < 2000; ++i)
        {
            b.f32 (i % 2 == 0 ? 3.0e38f : -3.0e38f);
            b.f32 (i % 3 == 0 ? 3.4e38f : 1.0e-3f);
        }
    });

    struct Case { const char* what; juce::MemoryBlock bytes; const char* extension; bool loads; };
    const Case cases[] = {
        { "AIFF whose second COMM says 0 bits", aiffWithSecondComm(), "aiff", false },
        { "16-bit WAV with 3000 channels", pcm (3000, 44100, 16, 0x7ffffff0u, 2048), "wav", false },
        { "WAV with 65 channels", pcm (65, 44100, 16, 65 * 2 * 1000, 65 * 2 * 1000), "wav", false },
        { "WAV with 0 channels", pcm (0, 44100, 16, 4000, 4000), "wav", false },
        { "WAV at 0 Hz", pcm (1, 0, 16, 4000, 4000), "wav", false },
        { "WAV at 4 GHz", pcm (1, 4000000000u, 16, 4000, 4000), "wav", false },
        { "12-bit WAV", pcm (1, 44100, 12, 4000, 4000), "wav", false },
        { "WAV claiming 4 GB", pcm (1, 44100, 16, 0xfffffff0u, 4000), "wav", false },
        { "64-channel WAV", pcm (64, 44100, 16, 64 * 2 * 1000, 64 * 2 * 1000), "wav", true },
        { "float WAV near the float limit", hugeFloats, "wav", true },
    };

    const auto grainSamples = [this] { return std::atomic_load (&processor->grainBuffer); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (processor->loadUserAudio (good.getFullPathName()));
        const auto before = grainSamples();

        const auto file = folder.getChildFile (juce::String ("hostile.") + c.extension);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        bool loaded = true;
        EXPECT_LT (secondsOf ([&] { loaded = processor->loadUserAudio (file.getFullPathName()); }), kGenerousSeconds);
        EXPECT_EQ (loaded, c.loads);
        if (! c.loads)
        {
            EXPECT_EQ (grainSamples(), before);
            EXPECT_EQ (processor->userGrain, good.getFullPathName());
        }
        for (const float x : *grainSamples())
            ASSERT_TRUE (std::isfinite (x) && x >= -1.0f && x <= 1.0f) << x;
        playAndExpectFiniteOutput();
    }
}

//======================================================================================================================
// Seeded mutations of a real state and a real preset file: truncations, byte flips, hostile tokens spliced into
// values, nesting and duplicated elements. Whatever each makes of the input, the processor stays usable.
TEST_F (HostileFiles, MutatedStatesAndPresetFiles)
{
    processor->loadFactoryPreset (37);
    processor->setParamPlain ("g_src", 2.0f);
    const auto good = state();
    ASSERT_TRUE (processor->saveUserPreset ("Semilla"));
    const auto presetFile = processor->getUserPresetFile ("Semilla");
    juce::MemoryBlock goodPreset;
    ASSERT_TRUE (presetFile.loadFileAsData (goodPreset));

    const char* const tokens[] = { "nan", "-inf", "1e308", "-1e308", "1e39", "99999999999", "-2147483648", "\"",
                                   "<a>", "</VELQORA>", "<PARAM id='g_pitch' value='nan'/>", "<X id='w_pos' value='inf'/>",
                                   "&#0;", "\xff\xfe", "~", "|", ";", "," };
    juce::Random rng (41041);

    const auto mutate = [&rng, &tokens] (const juce::MemoryBlock& original, size_t headerBytes)
    {
        juce::MemoryBlock m (original);
        auto* bytes = static_cast<char*> (m.getData());
        const auto size = (int) m.getSize();
        const auto anywhere = [&rng, size, headerBytes]
        {
            return (int) headerBytes + rng.nextInt (juce::jmax (1, size - (int) headerBytes));
        };
        switch (rng.nextInt (5))
        {
            case 0: m.setSize ((size_t) rng.nextInt (size)); break;
            case 1:
                for (int flips = 1 + rng.nextInt (6); --flips >= 0;)
                    bytes[rng.nextInt (size)] ^= (char) (1 << rng.nextInt (8));
                break;
            case 2:
            case 3:
            {
                // A token in place of a value: just after a quote.
                const auto* token = tokens[rng.nextInt ((int) std::size (tokens))];
                int at = anywhere();
                while (at < size && bytes[at] != '"')
                    ++at;
                m.insert (token, std::strlen (token), (size_t) juce::jmin (size, at + 1));
                break;
            }
            default:
            {
                const auto deep = nested ("z", 1 + rng.nextInt (2 * vx::kMaxXmlDepth));
                int at = anywhere();
                while (at < size && bytes[at] != '>')
                    ++at;
                m.insert (deep.toRawUTF8(), deep.getNumBytesAsUTF8(), (size_t) juce::jmin (size, at + 1));
                break;
            }
        }
        return m;
    };

    const auto fixLength = [] (juce::MemoryBlock& blob)
    {
        if (blob.getSize() >= 9)
            static_cast<juce::uint32*> (blob.getData())[1] = (juce::uint32) blob.getSize() - 9;
    };

    constexpr int kStates = 2000, kPresets = 600, kPlayEvery = 40;
    for (int i = 0; i < kStates; ++i)
    {
        auto blob = mutate (good, 8);
        if (rng.nextBool())
            fixLength (blob);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        if (i % kPlayEvery == 0)
        {
            expectEveryParameterInRange();
            playAndExpectFiniteOutput();
        }
    }

    for (int i = 0; i < kPresets; ++i)
    {
        const auto bytes = mutate (goodPreset, 0);
        ASSERT_TRUE (presetFile.replaceWithData (bytes.getData(), bytes.getSize()));
        processor->loadUserPreset (presetFile);
        if (i % kPlayEvery == 0)
        {
            expectEveryParameterInRange();
            playAndExpectFiniteOutput();
        }
    }

    expectEveryParameterInRange();
    playAndExpectFiniteOutput();
}
