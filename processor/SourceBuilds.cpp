#include "processor/VelqoraProcessor.h"

#include "engine/sources/GrainSourceBuilder.h"
#include "engine/sources/WavetableBuilder.h"
#include "processor/Platform.h"
#include "processor/UserFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

constexpr int kUserAudioChoice = 5;          // "TU AUDIO" in the "g_src" choices
constexpr double kMaxUserAudioSeconds = 12.0;
constexpr int kMinUserAudioSamples = 256;

// What a user file may be. JUCE's WAV and AIFF readers divide by the bytes of a frame and read in blocks of a few
// kilobytes: a header with 0 bits per sample or thousands of channels makes them divide by zero or loop for ever,
// so only the sample widths and channel counts real files have are handed to them. The rate bounds keep the work
// of a decode (at most 12 seconds of frames) bounded too.
constexpr int kMaxUserAudioChannels = 64;
constexpr double kMinUserAudioRate = 1000.0;
constexpr double kMaxUserAudioRate = 768000.0;

// A decode that has not finished after this long is given up: no file of at most 12 seconds takes it, whatever
// its codec, so only a file that makes a decoder spin ever reaches it.
constexpr double kMaxDecodeSeconds = 30.0;

bool isUsableSampleWidth (const juce::AudioFormatReader& reader, bool uncompressed)
{
    const auto bits = reader.bitsPerSample;
    if (! uncompressed)
        return bits >= 1 && bits <= 64;   // the compressed decoders produce their own samples whatever the width
    // The widths JUCE's WAV and AIFF readers convert (float only as 32-bit); anything else they cannot read.
    return reader.usesFloatingPointData ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// A file stream that remembers whether a reader ran into the end of the file. Readers of some formats fill what a
// file lacks with silence and report success, so this is how a file that ends before its header says it should
// is told apart from a complete one.
class WatchedFileStream : public juce::InputStream
{
public:
    explicit WatchedFileStream (const juce::File& file) : stream (file) {}

    bool openedOk() const { return stream.openedOk(); }
    void clearFlags() noexcept { shortRead = pastEnd = false; }

    // A read returned fewer bytes than asked for.
    bool hadShortRead() const noexcept { return shortRead; }

    // The reader wanted more after the end: a read found nothing, or it asked whether the stream was exhausted
    // (the FLAC decoder asks before every read) once it was.
    bool wentPastEnd() const noexcept { return pastEnd; }

    juce::int64 getTotalLength() override { return stream.getTotalLength(); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }

    bool isExhausted() override
    {
        const bool exhausted = stream.isExhausted();
        pastEnd = pastEnd || exhausted;
        return exhausted;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int got = stream.read (destBuffer, maxBytesToRead);
        if (maxBytesToRead > 0 && got < maxBytesToRead)
        {
            shortRead = true;
            pastEnd = pastEnd || got <= 0;
        }
        return got;
    }

private:
    juce::FileInputStream stream;
    bool shortRead = false, pastEnd = false;
};

struct DecodedAudio
{
    vx::GrainBuffer samples;
    double rate = 0.0;
};

// Reads at most the first 12 seconds of an audio file, mixed to mono and normalised. Nothing is returned for a
// file that no registered format reads, that is shorter than 256 samples, or whose data ends early.
std::optional<DecodedAudio> decodeUserAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int f = 0; f < formats.getNumKnownFormats(); ++f)
    {
        auto* format = formats.getKnownFormat (f);
        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<WatchedFileStream> (file);
        if (! stream->openedOk())
            return std::nullopt;

        auto* watched = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr)
            continue;

        // WAV and AIFF data is read byte for byte, so any short read means missing samples. The FLAC decoder
        // reads ahead in large blocks and normally ends on a short read, so only its wanting more after the end
        // tells. MP3 and Ogg readers take their length from the frames actually present.
        const bool uncompressed = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr
                                  || dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr;
        const bool flac = dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr;

        const double rate = reader->sampleRate;
        const auto channelCount = reader->numChannels;
        if (! (std::isfinite (rate) && rate >= kMinUserAudioRate && rate <= kMaxUserAudioRate)
            || channelCount < 1 || channelCount > (unsigned int) kMaxUserAudioChannels
            || ! isUsableSampleWidth (*reader, uncompressed))
            return std::nullopt;
        const int channels = (int) channelCount;

        // Compared in double: a corrupt header's rate can exceed what an int64 holds.
        const double limit = std::floor (kMaxUserAudioSeconds * rate);
        const juce::int64 n = (double) reader->lengthInSamples <= limit ? reader->lengthInSamples : (juce::int64) limit;
        if (n < kMinUserAudioSamples)
            return std::nullopt;

        watched->clearFlags();

        // The MP3 reader estimates its length from the file size and the first frame, so a complete file may end
        // a frame or so before that estimate (its reader then fails). Read frame by frame and accept a failure
        // within the last two frames of the estimate, dropping the silence the reader put in its place; a failure
        // earlier means a damaged or cut file.
        const bool mp3 = dynamic_cast<juce::MP3AudioFormat*> (format) != nullptr;
        constexpr int kMp3Frame = 1152;

        // The buffer grows with what is actually read, so a header that claims an absurd length or rate cannot
        // make us allocate more than the file holds; the chunk shrinks with the channel count for the same reason.
        const int chunk = mp3 ? kMp3Frame : std::clamp ((1 << 18) / channels, 1, 8192);
        juce::AudioBuffer<float> block (channels, chunk);
        std::vector<float> mono;
        mono.reserve ((size_t) std::min<juce::int64> (n, (juce::int64) (kMaxUserAudioSeconds * 192000.0)));

        const double deadline = vx::platform::highResolutionSeconds() + kMaxDecodeSeconds;
        for (juce::int64 start = 0; start < n; start += chunk)
        {
            if (vx::platform::highResolutionSeconds() > deadline)
                return std::nullopt;

            const int count = (int) std::min<juce::int64> (chunk, n - start);
            if (! reader->read (block.getArrayOfWritePointers(), channels, start, count))
            {
                if (mp3 && start >= n - 2 * kMp3Frame && start >= kMinUserAudioSamples)
                    break;
                return std::nullopt;
            }
            if ((uncompressed && watched->hadShortRead()) || (flac && watched->wentPastEnd()))
                return std::nullopt;

            // Summed in double: float samples near the type's limit cannot add up to infinity, so the mean of
            // finite samples is always a finite float.
            for (int i = 0; i < count; ++i)
            {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c)
                {
                    const float x = block.getSample (c, i);
                    sum += std::isfinite (x) ? (double) x : 0.0;
                }
                mono.push_back ((float) (sum / (double) channels));
            }
        }

        // A float file may hold samples far beyond full scale: brought within -1..1 first, so that removing the
        // mean and normalising work on numbers that cannot overflow.
        double peak = 0.0;
        for (const float x : mono)
            peak = std::max (peak, (double) std::abs (x));
        if (peak > 1.0)
            for (auto& x : mono)
                x = (float) ((double) x / peak);

        vx::normaliseGrainSamples (mono);
        return DecodedAudio { std::make_shared<const std::vector<float>> (std::move (mono)), rate };
    }

    return std::nullopt;
}

} // namespace

//======================================================================================================================
void VelqoraProcessor::rebuildWavetable (int kind)
{
    const SourceLock sources (sourceLock);
    vx::WavetablePtr table = vx::buildWavetable (kind);
    retireSource (std::atomic_exchange (&wavetable, table));
    retireSource (engine.wavetable.exchange (table));
    loadedWavetableKind = kind;
}

void VelqoraProcessor::rebuildGrainSource (int source)
{
    const SourceLock sources (sourceLock);
    loadedGrainSource = source;

    if (source >= kUserAudioChoice)
    {
        juce::String path;
        {
            const juce::ScopedLock text (textLock);
            path = userGrain;
        }
        if (path.isNotEmpty() && loadUserAudio (path))
            return;
    }

    publishGrainSource (vx::buildGrainSource (source), vx::kGeneratedGrainRate);
}

bool VelqoraProcessor::loadUserAudio (const juce::String& path)
{
    // Only regular files are opened: a FIFO or a device would block the message thread on open or read.
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    if (! vx::isRegularFile (file))
        return false;

    // Held from the decode on: "g_src" is set to the user choice below, and the timer must not see that value
    // before loadedGrainSource says the file is what plays.
    const SourceLock sources (sourceLock);
    auto decoded = decodeUserAudio (file);
    if (! decoded.has_value())
        return false;

    {
        const juce::ScopedLock text (textLock);
        userGrain = path;
    }
    publishGrainSource (std::move (decoded->samples), decoded->rate);
    loadedGrainSource = kUserAudioChoice;

    if ((int) getParamValue ("g_src") != kUserAudioChoice)
        if (auto* p = findParam ("g_src"))
            p->setValueNotifyingHost (p->convertTo0to1 ((float) kUserAudioChoice));

    return true;
}

//======================================================================================================================
void VelqoraProcessor::publishGrainSource (vx::GrainBuffer samples, double rate)
{
    const SourceLock sources (sourceLock);
    retireSource (std::atomic_exchange (&grainBuffer, samples));

    // The engine wraps the samples and their rate into one new object; the one it replaces is retired too.
    retireSource (engine.setGrainSource (std::move (samples), rate));
}

void VelqoraProcessor::retireSource (std::shared_ptr<const void> source)
{
    const SourceLock sources (sourceLock);
    releaseRetiredSources();
    if (source == nullptr)
        return;

    // Read after the swap: once the engine's render count has moved on from here, no render can still use it.
    const auto epoch = engine.currentRenderEpoch();

    // The processor and the engine usually held the same wavetable: keep one entry per object, or its count
    // would never come down to one.
    for (auto& held : retiredSources)
    {
        if (! held.source.owner_before (source) && ! source.owner_before (held.source))
        {
            held.renderEpoch = epoch;
            return;
        }
    }
    retiredSources.push_back ({ std::move (source), epoch });
}

void VelqoraProcessor::releaseRetiredSources()
{
    const SourceLock sources (sourceLock);
    // A count of one is our own reference: the source is no longer published, so no reader can pick it up again.
    std::erase_if (retiredSources, [this] (const RetiredSource& r)
    {
        return r.source.use_count() == 1 && engine.rendersFinishedSince (r.renderEpoch);
    });
}
