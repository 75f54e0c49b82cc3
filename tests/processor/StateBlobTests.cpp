/*
 * Drives the processor's save and restore calls with intact, edited and damaged state, and checks
 * what survives. Tests mostly start from the state of a live processor, parse it to XML, change
 * one piece, pack it again and restore it. A refused piece has to leave the previous value, or for
 * a parameter the default. Direct calls to the name and pattern decoders check the text formats in
 * finer detail. The last test goes on to audio: it renders one block after a restore and compares
 * it with blocks whose sources were set by hand.
 */
#include "support/ProcessorFixture.h"

#include <cmath>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace
{

// Packs XML text the way JUCE's getXmlFromBinary expects it: a four-byte marker, a four-byte text
// length, the text and a closing zero byte. The length is only known at the end, so a zero holds
// its place until then.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (0);
    out << xmlText;
    out.writeByte (0);
    // The stream grows the block in larger steps than it writes; flush trims it to the bytes
    // written. Without it, getSize below would count spare bytes and the length would be too
    // large.
    out.flush();
    // Index 1 of the 32-bit view is byte offset 4, the length field. The 9 is eight header bytes
    // plus the closing zero: 100 bytes of text make a 109-byte block and a stored length of 100.
    static_cast<juce::uint32*> (block.getData())[1] = (juce::uint32) block.getSize() - 9;
    return block;
}

juce::MemoryBlock stateOf (VelqoraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Gives null when the header does not match or the text does not parse, so a test that doubts the
// block must check the result before using it.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A saved state with one root attribute replaced (or added).
juce::MemoryBlock withAttribute (VelqoraProcessor& p, const char* name, const juce::String& value)
{
    // Starting from the processor's current state means the rest of the restore puts back what is
    // already there, so a change seen afterwards comes from the one attribute.
    auto xml = xmlOf (stateOf (p));
    xml->setAttribute (name, value);
    return blobFromXml (xml->toString (juce::XmlElement::TextFormat().singleLine()));
}

void restore (VelqoraProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Checks normalised values, hence 0 to 1 whatever the parameter's own range. A failed ASSERT
// leaves only this helper; the calling test carries on.
void expectEveryParameterInRange (VelqoraProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        ASSERT_TRUE (std::isfinite (v)) << param->getName (64);
        ASSERT_GE (v, 0.0f) << param->getName (64);
        ASSERT_LE (v, 1.0f) << param->getName (64);
    }
}

using StateBlob = ProcessorFixture;

} // namespace

// Pins the saved bytes themselves, not just what can be read back, so a change of format shows up
// even if saving and loading still agree with each other.
TEST_F (StateBlob, FreshBlobLayout)
{
    const auto block = stateOf (*processor);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the eight header bytes; taking 9 off the size also drops the closing
    // zero.
    const juce::String text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELQORA "));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    // Attributes are compared by position, so adding, removing or reordering one in the saved
    // state fails here.
    const char* order[] = { "presetName", "presetCat", "presetIndex", "userGrain", "macroNames", "fxNames",
                            "seqPattern", "seqName", "func0", "func1", "func2" };
    ASSERT_EQ (xml->getNumAttributes(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    // One child for each parameter, then the UI element, which has to come last.
    EXPECT_EQ (xml->getNumChildElements(), processor->getParameters().size() + 1);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "UI");
    EXPECT_EQ (xml->getStringAttribute ("func0"), "0.0000,1.0000;0.3500,0.2500;1.0000,0.0000;");
    EXPECT_EQ (xml->getStringAttribute ("macroNames"), "BRILLO|MOVIMIENTO|ESPACIO|SUCIEDAD");
}

TEST_F (StateBlob, EditedInstanceRoundTripsIntoAFreshOne)
{
    auto& p = *processor;
    // One normalised value for all parameters. Stepped ones may settle on a nearby step, which is
    // why the comparison below uses converted values and not 0.37 itself.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (0.37f);
    p.setPresetIdentity (juce::String::fromUTF8 ("Órbita"), "PAD", 42);
    p.macroNames = { "A", "", "C", juce::String::fromUTF8 ("DÍA") };
    // The name contains the tilde that also separates name from preset index, so it survives only
    // if decoding splits at the last tilde.
    p.fxSlotNames[2] = "ECO~largo";
    p.fxSlotPresets[2] = -1;
    vx::SeqPattern pattern;
    pattern.steps[5].degree = 9;
    pattern.steps[5].velocity = 0.25f;
    pattern.steps[15].on = false;
    p.setSeqPattern (pattern, "Mi secuencia");
    // The x values run backwards on purpose: a restore that sorted the points would put 0.1 first
    // and fail the check on x below.
    p.curvePoints[1] = { vx::CurvePoint { 0.5f, 0.2f }, vx::CurvePoint { 0.1f, 0.9f } };
    p.uiState.setProperty ("tab", 2, nullptr);
    p.uiState.setProperty ("scale", 1.25, nullptr);

    const auto first = stateOf (p);

    VelqoraProcessor fresh;
    restore (fresh, first);
    // Equal blobs alone would not reveal a field that is never saved, since both sides would lack
    // it. The checks on single fields below cover that.
    EXPECT_EQ (stateOf (fresh), first);

    EXPECT_EQ (fresh.presetName, juce::String::fromUTF8 ("Órbita"));
    EXPECT_EQ (fresh.presetCat, "PAD");
    EXPECT_EQ (fresh.presetIndex, 42);
    EXPECT_EQ (fresh.macroNames, p.macroNames);
    EXPECT_EQ (fresh.fxSlotNames[2], "ECO~largo");
    EXPECT_EQ (fresh.fxSlotPresets[2], -1);
    EXPECT_EQ (fresh.getSeqPattern().steps[5].degree, 9);
    EXPECT_FALSE (fresh.getSeqPattern().steps[15].on);
    EXPECT_EQ (fresh.seqName, "Mi secuencia");
    ASSERT_EQ (fresh.curvePoints[1].size(), 2);
    EXPECT_FLOAT_EQ (fresh.curvePoints[1][0].x, 0.5f);
    EXPECT_EQ ((int) fresh.uiState["tab"], 2);
    for (auto* param : fresh.getParameters())
    {
        auto* original = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[param->getParameterIndex()]);
        auto* restored = dynamic_cast<juce::RangedAudioParameter*> (param);
        // The tolerance grows with the end of the range, as rounding in the saved text does: an
        // end of 1 allows 0.0002, an end of 100 about 0.01.
        EXPECT_NEAR (restored->convertFrom0to1 (restored->getValue()), original->convertFrom0to1 (original->getValue()),
                     1e-4f * (1.0f + std::abs (original->getNormalisableRange().end)))
            << param->getName (64);
    }
}

TEST_F (StateBlob, RootTagMatchesWithoutRegardToCase)
{
    auto text = xmlOf (stateOf (*processor))->toString (juce::XmlElement::TextFormat().singleLine());
    const float savedVol = processor->getParamValue ("vol");
    processor->setParamPlain ("vol", 0.1f);
    // The added x marks the preset name, so the check shows that the lower-case root was really
    // read and not ignored with the old values still in place.
    const auto lower = text.replace ("VELQORA", "velqora").replace ("presetName=\"", "presetName=\"x");
    restore (*processor, blobFromXml (lower));
    EXPECT_TRUE (processor->presetName.startsWith ("x"));
    EXPECT_NEAR (processor->getParamValue ("vol"), savedVol, 1e-6f);
    EXPECT_EQ (xmlOf (stateOf (*processor))->getTagName(), "VELQORA");

    // A foreign root tag must be refused as a whole: not one saved byte may differ afterwards.
    const auto before = stateOf (*processor);
    restore (*processor, blobFromXml (text.replace ("VELQORA", "OTRO")));
    EXPECT_EQ (stateOf (*processor), before);
}

TEST_F (StateBlob, MacroNamesNeedExactlyFourPieces)
{
    struct Case { const char* text; bool taken; };
    // Empty pieces count: "A||B|C" has four, the second empty, and is taken. The empty text and
    // the lists of three and five leave the names set before each case.
    const Case cases[] = { { "A|B|C", false }, { "A|B|C|D|E", false }, { "A||B|C", true }, { "", false } };
    for (const auto& c : cases)
    {
        processor->macroNames = { "W", "X", "Y", "Z" };
        restore (*processor, withAttribute (*processor, "macroNames", c.text));
        if (c.taken)
            EXPECT_EQ (processor->macroNames.joinIntoString ("|"), c.text);
        else
            EXPECT_EQ (processor->macroNames.joinIntoString ("|"), "W|X|Y|Z") << c.text;
    }
}

TEST_F (StateBlob, FxNamesDecoding)
{
    struct Case { const char* piece; const char* name; int index; };
    // The last tilde separates name and index, so "A~B~7" gives "A~B" and 7. No tilde means index
    // 0, " 12z" reads as 12, and results are held between -1 and 9999, even for numbers too large
    // for an int.
    const Case cases[] = { { "ECO~3", "ECO", 3 }, { "ECO", "ECO", 0 }, { "A~B~7", "A~B", 7 },
                           { "X~-1", "X", -1 }, { "Y~ 12z", "Y", 12 }, { "Z~99999999999", "Z", 9999 },
                           { "W~-2147483648", "W", -1 } };
    for (const auto& c : cases)
    {
        // Fills the text up to nine pieces, the count the decoder demands; the piece under test is
        // the first.
        const juce::String text = juce::String (c.piece) + "|||||||~0|";
        ASSERT_TRUE (processor->decodeFxNames (text)) << c.piece;
        EXPECT_EQ (processor->fxSlotNames[0], c.name);
        EXPECT_EQ (processor->fxSlotPresets[0], c.index);
    }

    processor->fxSlotNames[0] = "KEEP";
    // Eight pieces, then ten: both are refused before a slot is touched, so the first name stays.
    EXPECT_FALSE (processor->decodeFxNames ("a|b|c|d|e|f|g|h"));
    EXPECT_FALSE (processor->decodeFxNames ("a|b|c|d|e|f|g|h|i|j"));
    EXPECT_EQ (processor->fxSlotNames[0], "KEEP");
}

TEST_F (StateBlob, SeqPatternDecoding)
{
    // The fields are on, degree, velocity, gate, slide, probability and octave. In the edited step
    // below, degree 20 becomes 14 and octave -3 becomes -1.
    const juce::String step = "1,0,0.800,0.500,0,1.000,0;";
    juce::String sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << step;
    // A new processor holds built-in pattern 0; the default step is what this text encodes.
    processor->setSeqPattern (vx::SeqPattern {}, "Default");
    EXPECT_EQ (processor->encodeSeqPattern(), sixteen);

    // Clamping of degree and octave, velocity unclamped, non-finite numbers read as 0.
    const juce::String edited = "1,20,1.7,nan,1,inf,-3;" + sixteen.substring (step.length());
    int version = processor->patternVersion.load();
    ASSERT_TRUE (processor->decodeSeqPattern (edited));
    // An accepted text raises the version by exactly one. The audio side compares versions before
    // writing an evolved pattern back, so a refused text must leave the number alone.
    EXPECT_EQ (processor->patternVersion.load(), version + 1);
    const auto s = processor->getSeqPattern().steps[0];
    EXPECT_EQ (s.degree, 14);
    EXPECT_EQ (s.octave, -1);
    EXPECT_FLOAT_EQ (s.velocity, 1.7f);
    EXPECT_FLOAT_EQ (s.gate, 0.0f);
    EXPECT_FLOAT_EQ (s.probability, 0.0f);
    EXPECT_TRUE (s.slide);

    // A 16th step with six fields, or fifteen steps, change nothing.
    version = processor->patternVersion.load();
    const auto before = processor->encodeSeqPattern();
    // Cutting the last three characters, ",0;", and adding ";" leaves the final step without its
    // octave. The next line drops the whole first step instead.
    EXPECT_FALSE (processor->decodeSeqPattern (sixteen.substring (0, sixteen.length() - 3) + ";"));
    EXPECT_FALSE (processor->decodeSeqPattern (sixteen.substring (step.length())));
    EXPECT_EQ (processor->patternVersion.load(), version);
    EXPECT_EQ (processor->encodeSeqPattern(), before);

    // Blank pieces between steps are ignored.
    EXPECT_TRUE (processor->decodeSeqPattern (sixteen + " ; ;"));
}

TEST_F (StateBlob, CurvesKeepOrderAndNeedTwoPoints)
{
    // "junk" and the three-number piece are skipped, and the two valid points stay in the order of
    // the text.
    restore (*processor, withAttribute (*processor, "func1", "0.5,0.2;0.1,0.9;junk;1,2,3;"));
    ASSERT_EQ (processor->curvePoints[1].size(), 2);
    EXPECT_FLOAT_EQ (processor->curvePoints[1][0].x, 0.5f);
    EXPECT_FLOAT_EQ (processor->curvePoints[1][1].x, 0.1f);

    // A single point is too few, so the two-point curve from the restore above remains.
    restore (*processor, withAttribute (*processor, "func1", "0.3,0.3;"));
    EXPECT_EQ (processor->curvePoints[1].size(), 2);

    // "nan" reads as 0, and so does 1e39, which is beyond the range of a float. The points
    // themselves are kept.
    restore (*processor, withAttribute (*processor, "func2", "nan,0.5;0.2,1e39;"));
    ASSERT_EQ (processor->curvePoints[2].size(), 2);
    EXPECT_FLOAT_EQ (processor->curvePoints[2][0].x, 0.0f);
    EXPECT_FLOAT_EQ (processor->curvePoints[2][1].y, 0.0f);
}

TEST_F (StateBlob, ParameterValuesThatAreNoNumberInRangeGiveTheDefault)
{
    const auto* vol = processor->findParam ("vol");
    const float volDefault = vol->convertFrom0to1 (vol->getDefaultValue());
    // The list mixes text that is no number, values too large for a float and finite values just
    // outside the range. 1.5 and -0.01 must give the default too, not the nearest end of the
    // range.
    for (const char* bad : { "nan", "inf", "-inf", "1e39", "abc", "1.5", "-0.01", "1e308" })
    {
        processor->setParamPlain ("vol", 0.3f);
        auto xml = xmlOf (stateOf (*processor));
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == "vol")
                child->setAttribute ("value", bad);
        restore (*processor, blobFromXml (xml->toString (juce::XmlElement::TextFormat().singleLine())));
        EXPECT_NEAR (processor->getParamValue ("vol"), volDefault, 1e-6f) << bad;
    }
}

TEST_F (StateBlob, UserAudioPathMustNameARegularFile)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velqora-state-test");
    dir.createDirectory();
    // A pipe exists and is no directory, so a test for those two things alone would let it
    // through. Opening one for reading normally blocks until a writer appears, which would hang
    // the restore.
    const auto fifo = dir.getChildFile ("pipe");
    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);

    for (const auto& path : { dir.getChildFile ("deleted.wav").getFullPathName(), dir.getFullPathName(),
                              fifo.getFullPathName() })
    {
        restore (*processor, withAttribute (*processor, "userGrain", path));
        EXPECT_TRUE (processor->userGrain.isEmpty()) << path;
    }

    // A regular file is taken over (loading it waits until "g_src" selects user audio).
    const auto real = dir.getChildFile ("real.wav");
    // The content is no audio: only the kind of file decides whether the path is accepted.
    ASSERT_TRUE (real.replaceWithText ("x"));
    restore (*processor, withAttribute (*processor, "userGrain", real.getFullPathName()));
    EXPECT_EQ (processor->userGrain, real.getFullPathName());
    dir.deleteRecursively();
}

TEST_F (StateBlob, AnyBytesLeaveAWorkingProcessor)
{
    const auto good = stateOf (*processor);
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    juce::Random rng (20261221);

    auto tryBytes = [this] (const void* data, int size)
    {
        processor->setStateInformation (data, size);
    };

    tryBytes (nullptr, 0);
    tryBytes (good.getData(), 0);
    tryBytes (good.getData(), 8);

    // The three kinds of damage take turns, 1000 rounds each. The processor is not reset in
    // between, so effects of accepted blocks carry over into later rounds.
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block (good);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        switch (round % 3)
        {
            // nextInt stays below its argument, so at least one byte is always cut off.
            case 0:  block.setSize ((size_t) rng.nextInt ((int) good.getSize())); break;
            case 1:
                for (int flips = 1 + rng.nextInt (8); --flips >= 0;)
                    bytes[rng.nextInt ((int) block.getSize())] ^= (juce::uint8) (1 << rng.nextInt (8));
                break;
            default:
                block.setSize ((size_t) rng.nextInt (200));
                for (size_t i = 0; i < block.getSize(); ++i)
                    static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) rng.nextInt (256);
                // Random bytes would hardly ever start with the right marker. Copying it in for
                // about half of these blocks gets them past that first check to the length and the
                // text.
                if (block.getSize() >= 4 && rng.nextBool())
                    juce::ByteOrder::littleEndianInt (block.getData()), std::memcpy (block.getData(), good.getData(), 4);
                break;
        }
        tryBytes (block.getData(), (int) block.getSize());
    }

    // Surviving the calls is not enough: the parameters must be in range and a rendered block must
    // hold finite samples.
    expectEveryParameterInRange (*processor);
    render();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

// A host's offline bounce right after loading a project: the first block after the restore already plays the
// restored wavetable and grain source, with no timer tick in between.
TEST (StateRestore, FirstBlockAfterARestorePlaysTheRestoredSources)
{
    // The old kinds are what a new processor loads, which the donor confirms below. Both new kinds
    // differ from them, so a source that was not rebuilt can be told apart.
    constexpr int kOldTable = 1, kOldGrain = 0, kNewTable = 5, kNewGrain = 3;

    juce::MemoryBlock state;
    {
        VelqoraProcessor donor;
        ASSERT_EQ (donor.loadedWavetableKind, kOldTable);
        ASSERT_EQ (donor.loadedGrainSource, kOldGrain);
        donor.setParamPlain ("w_tab", (float) kNewTable);
        donor.setParamPlain ("g_src", (float) kNewGrain);
        donor.getStateInformation (state);
    }

    // Each instance is built and prepared alike, restores the state, optionally gets sources forced on it, and
    // plays a chord for one block.
    auto firstBlock = [&] (std::optional<std::pair<int, int>> forcedSources)
    {
        VelqoraProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        // The restore comes after prepareToPlay, when the old sources are already loaded, and
        // processBlock follows with nothing in between that could run a timer.
        p.setStateInformation (state.getData(), (int) state.getSize());
        // Runs after the restore, so the forced kinds replace whatever the restore loaded while
        // the parameters stay the same.
        if (forcedSources.has_value())
        {
            p.rebuildWavetable (forcedSources->first);
            p.rebuildGrainSource (forcedSources->second);
        }
        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        for (int note : { 48, 60, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        p.processBlock (out, midi);
        return out;
    };

    // The largest gap between two samples at the same place; 0 means the buffers match exactly.
    auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float d = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                d = std::max (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return d;
    };

    const auto restored = firstBlock (std::nullopt);
    const auto expected = firstBlock (std::pair { kNewTable, kNewGrain });
    // Two silent buffers would also be equal, so the chord must be heard before the comparison
    // means anything.
    ASSERT_GT (restored.getMagnitude (0, 512), 0.01f);

    // Identical to an instance given the new sources by hand (renders are repeatable sample for sample) ...
    EXPECT_EQ (largestDifference (restored, expected), 0.0f);

    // ... and audibly unlike one where either source is still the previous one, so both are heard in this block.
    EXPECT_GT (largestDifference (restored, firstBlock (std::pair { kOldTable, kNewGrain })), 1.0e-3f);
    // The counterpart of the line above: here the wavetable is new and the grain source old, so
    // each source is shown to matter by itself.
    EXPECT_GT (largestDifference (restored, firstBlock (std::pair { kNewTable, kOldGrain })), 1.0e-3f);
}
