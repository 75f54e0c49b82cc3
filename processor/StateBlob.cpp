// The saved state: JUCE's binary XML of the parameter tree ("VC2!", length, single-line XML, 0 byte) with the
// processor's own properties on the root and the editor's "UI" tree as the last child.
//
// Restoring is deliberately forgiving but never partial within an item: each text field is decoded all-or-nothing
// (a malformed field keeps the value in force), and a blob that is not ours changes nothing at all, nor one larger
// or more deeply nested than any state of ours (refused before it is parsed). Parameters take values only from
// PARAM children, finite and inside their ranges; numbers that are not finite never reach the curves or the pattern.
#include "processor/VelqoraProcessor.h"

#include "processor/TextNumbers.h"
#include "processor/UserFiles.h"

#include <unordered_set>

namespace
{

const juce::Identifier kPresetName ("presetName");
const juce::Identifier kPresetCat ("presetCat");
const juce::Identifier kPresetIndex ("presetIndex");
const juce::Identifier kUserGrain ("userGrain");
const juce::Identifier kMacroNames ("macroNames");
const juce::Identifier kFxNames ("fxNames");
const juce::Identifier kSeqPattern ("seqPattern");
const juce::Identifier kSeqName ("seqName");
const juce::Identifier kUi ("UI");

// The largest slot preset index a restore takes: far above any kind's list (the editor falls back to a preset the
// kind has), far below where stepping from it could overflow.
constexpr int kMaxRestoredFxPreset = 9999;

juce::Identifier curveKey (int c) { return juce::Identifier ("func" + juce::String (c)); }

juce::StringArray splitKeepingEmpty (const juce::String& text, const char* separator)
{
    juce::StringArray pieces;
    pieces.addTokens (text, separator, "");
    return pieces;
}

juce::String encodeCurve (const juce::Array<vx::CurvePoint>& points)
{
    juce::String text;
    for (const auto& p : points)
        text << juce::String (p.x, 4) << "," << juce::String (p.y, 4) << ";";
    return text;
}

// The XML text of a blob: magic, a signed length of at least 1, then min (length, size - 8) bytes of UTF-8, parsed
// only when it is no larger and no deeper than any state of ours can be (parseBoundedXml).
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    if (sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length < 1)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const int textBytes = juce::jmin (length, sizeInBytes - 8);
    return vx::parseBoundedXml (text, (size_t) textBytes);
}

} // namespace

//======================================================================================================================
juce::String VelqoraProcessor::encodeFxNames() const
{
    const juce::ScopedLock text (textLock);
    juce::StringArray pieces;
    for (size_t i = 0; i < fxSlotNames.size(); ++i)
        pieces.add (fxSlotNames[i] + "~" + juce::String (fxSlotPresets[i]));
    return pieces.joinIntoString ("|");
}

bool VelqoraProcessor::decodeFxNames (const juce::String& encoded)
{
    const auto pieces = splitKeepingEmpty (encoded, "|");
    if (pieces.size() != (int) fxSlotNames.size())
        return false;

    const juce::ScopedLock text (textLock);
    for (int i = 0; i < pieces.size(); ++i)
    {
        const auto& piece = pieces[i];
        const int tilde = piece.lastIndexOfChar ('~');
        fxSlotNames[(size_t) i] = tilde >= 0 ? piece.substring (0, tilde) : piece;
        // -1 marks an edited slot.
        fxSlotPresets[(size_t) i] = juce::jlimit (-1, kMaxRestoredFxPreset,
                                                  vx::parseCInteger (tilde >= 0 ? piece.substring (tilde + 1) : piece));
    }
    return true;
}

juce::String VelqoraProcessor::encodeSeqPattern() const
{
    const auto pattern = getSeqPattern();
    juce::String text;
    for (const auto& s : pattern.steps)
        text << (s.on ? "1" : "0") << "," << s.degree << "," << juce::String (s.velocity, 3) << ","
             << juce::String (s.gate, 3) << "," << (s.slide ? "1" : "0") << "," << juce::String (s.probability, 3)
             << "," << s.octave << ";";
    return text;
}

bool VelqoraProcessor::decodeSeqPattern (const juce::String& encoded)
{
    juce::StringArray pieces = splitKeepingEmpty (encoded, ";");
    for (int i = pieces.size(); --i >= 0;)
        if (pieces[i].trim().isEmpty())
            pieces.remove (i);

    vx::SeqPattern pattern;
    if (pieces.size() != (int) pattern.steps.size())
        return false;

    for (int i = 0; i < pieces.size(); ++i)
    {
        const auto f = splitKeepingEmpty (pieces[i], ",");
        if (f.size() != 7)
            return false;

        auto& s = pattern.steps[(size_t) i];
        s.on = vx::parseCInteger (f[0]) != 0;
        s.degree = juce::jlimit (0, 14, vx::parseCInteger (f[1]));
        s.velocity = vx::parseFloatOrZero (f[2]);
        s.gate = vx::parseFloatOrZero (f[3]);
        s.slide = vx::parseCInteger (f[4]) != 0;
        s.probability = vx::parseFloatOrZero (f[5]);
        s.octave = juce::jlimit (-1, 1, vx::parseCInteger (f[6]));
    }

    juce::String name;
    {
        const juce::ScopedLock text (textLock);
        name = seqName;
    }
    setSeqPattern (pattern, name);
    return true;
}

//======================================================================================================================
void VelqoraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    const auto oldUi = state.getChildWithName (kUi);
    if (oldUi.isValid())
        state.removeChild (oldUi, nullptr);

    {
        const juce::ScopedLock text (textLock);
        state.appendChild (uiState.createCopy(), nullptr);
        state.setProperty (kPresetName, presetName, nullptr);
        state.setProperty (kPresetCat, presetCat, nullptr);
        state.setProperty (kPresetIndex, presetIndex, nullptr);
        state.setProperty (kUserGrain, userGrain, nullptr);
        state.setProperty (kMacroNames, macroNames.joinIntoString ("|"), nullptr);
    }
    state.setProperty (kFxNames, encodeFxNames(), nullptr);
    state.setProperty (kSeqPattern, encodeSeqPattern(), nullptr);
    {
        const juce::ScopedLock text (textLock);
        state.setProperty (kSeqName, seqName, nullptr);
        for (int c = 0; c < 3; ++c)
            state.setProperty (curveKey (c), encodeCurve (curvePoints[(size_t) c]), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelqoraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return;

    const auto xml = parseStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // A host may restore on its own thread while the timer runs on the message thread. Holding the source lock
    // across the whole restore keeps the timer from building sources for parameters that are half restored, and
    // the restore from retiring what the timer is releasing.
    const SourceLock sources (sourceLock);

    // The tree keeps the canonical type whatever case the blob used, so later saves write "VELQORA".
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    if (auto ui = restored.getChildWithName (kUi); ui.isValid())
    {
        const juce::ScopedLock text (textLock);
        uiState = ui.createCopy();
        restored.removeChild (ui, nullptr);
    }

    {
        const juce::ScopedLock text (textLock);
        if (restored.hasProperty (kPresetName))
            presetName = restored[kPresetName].toString();
        if (restored.hasProperty (kPresetCat))
            presetCat = restored[kPresetCat].toString();
        presetIndex = vx::parseCInteger (restored[kPresetIndex].toString());

        const auto macros = splitKeepingEmpty (restored[kMacroNames].toString(), "|");
        if (macros.size() == 4)
            macroNames = macros;
    }

    const auto grainPath = restored[kUserGrain].toString();

    decodeFxNames (restored[kFxNames].toString());

    if (restored.hasProperty (kSeqName))
    {
        const juce::ScopedLock text (textLock);
        seqName = restored[kSeqName].toString();
    }

    decodeSeqPattern (restored[kSeqPattern].toString());

    for (int c = 0; c < 3; ++c)
    {
        const auto encoded = restored[curveKey (c)].toString();
        if (encoded.isEmpty())
            continue;

        juce::Array<vx::CurvePoint> points;
        for (const auto& piece : splitKeepingEmpty (encoded, ";"))
        {
            const auto fields = splitKeepingEmpty (piece, ",");
            if (fields.size() == 2)
                points.add ({ vx::parseFloatOrZero (fields[0]), vx::parseFloatOrZero (fields[1]) });
        }

        if (points.size() >= 2)
        {
            const juce::ScopedLock text (textLock);
            curvePoints[(size_t) c] = points;
        }
    }
    rebuildCurveTables();

    keepOnlyValidParamValues (restored);
    parameters.replaceState (restored);

    // The path is taken over only when it names a regular file (never a folder, FIFO or device, which could
    // block the message thread when opened).
    if (juce::File::isAbsolutePath (grainPath) && vx::isRegularFile (juce::File (grainPath)))
    {
        {
            const juce::ScopedLock text (textLock);
            userGrain = grainPath;
        }
        if ((int) getParamValue ("g_src") >= 5)
            loadUserAudio (grainPath);
    }

    // The restored sound is built before returning, so the first block after a restore (a host's offline
    // bounce right after loading a project) already plays it rather than waiting for the timer.
    rebuildChangedSources();
}

//======================================================================================================================
void VelqoraProcessor::keepOnlyValidParamValues (juce::ValueTree& tree) const
{
    // JUCE's value-tree state binds every child whose "id" names a parameter, whatever its type, and hands its
    // "value" to the parameter as it stands. So only PARAM children naming a parameter stay, the last one of each id
    // (the one JUCE would have taken), and a value that is no finite number inside the parameter's range becomes
    // the parameter's default, as a PARAM without a value would.
    std::unordered_set<juce::String> seen;
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto id = child["id"].toString();
        auto* param = child.hasType ("PARAM") ? findParam (id) : nullptr;
        if (param == nullptr || ! seen.insert (id).second)
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        if (! child.hasProperty ("value"))
            continue;

        // The value is written back as the number read, so JUCE cannot read the text any other way.
        const auto& range = param->getNormalisableRange();
        float v = 0.0f;
        if (! vx::parseFiniteFloat (child["value"].toString(), v) || v < range.start || v > range.end)
            v = param->convertFrom0to1 (param->getDefaultValue());
        child.setProperty ("value", v, nullptr);
    }
}
