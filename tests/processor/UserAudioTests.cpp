/*
 * Writes small audio files to disk, has the processor load them, and compares the resulting grain
 * source with a signal computed from the same formula. A load or rebuild publishes its result
 * twice, to the processor's own buffer and to the engine, so the checks read both and compare
 * pointers where they must share one object. The cases cover good files, unusable files, the
 * fallback when the stored file is gone, and generated sources and wavetables. The last part
 * follows a replaced source until it is freed, which needs the message queue to run.
 */
#include "support/ProcessorFixture.h"

#include "engine/sources/GrainSourceBuilder.h"
#include "engine/sources/WavetableBuilder.h"
#include "support/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{

enum class Format { wav, aiff, flac };

// Channel c of sample i of a fixture: a different tone per channel, so that the expected mono mix is known.
float fixtureSample (int channel, int i, double rate)
{
    // The tones differ in level as well as pitch, so dropping a channel or summing without
    // averaging changes the mix. A mono fixture carries the 440 Hz tone alone, which peaks at
    // about 0.5 and is therefore raised by about 1.8 to reach 0.9.
    const double hz = channel == 0 ? 440.0 : 660.0;
    return (float) ((channel == 0 ? 0.5 : 0.3) * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
}

// Returns false if the stream, the writer or any block write fails, so callers that need the file
// assert on the result. Samples are computed chunk by chunk from their index in the whole file,
// which keeps the tones continuous across chunk borders.
bool writeFixture (const juce::File& file, Format format, double rate, int channels, int length, int bits = 16)
{
    std::unique_ptr<juce::AudioFormat> writerFormat;
    switch (format)
    {
        case Format::wav:  writerFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: writerFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac: writerFormat = std::make_unique<juce::FlacAudioFormat>(); break;
    }

    // A JUCE output stream on an existing file starts at its end, so an old fixture of the same
    // name has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        writerFormat->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and deletes it. Releasing earlier would leak the stream when
    // no writer could be made, because ownership passes only on success.
    stream.release();

    constexpr int chunk = 4096;
    juce::AudioBuffer<float> block (channels, chunk);
    for (int start = 0; start < length; start += chunk)
    {
        // The last pass is usually shorter: 30000 samples make seven chunks of 4096 and a final
        // one of 1328.
        const int count = std::min (chunk, length - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                block.setSample (c, i, fixtureSample (c, start + i, rate));
        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }
    // Leaving the function destroys the writer, which completes the header and closes the file, so
    // the fixture can be read as soon as this returns.
    return true;
}

// The mono signal loadUserAudio should make of a fixture: the channel average, normalised to a 0.9 peak.
std::vector<float> expectedMono (int channels, int length, double rate)
{
    std::vector<float> mono ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += fixtureSample (c, i, rate);
        mono[(size_t) i] = sum / (float) channels;
    }
    // The gain comes from the engine's own normaliser, applied after the averaging. The comparison
    // therefore tests decoding, length and channel mix without restating the gain rule here.
    vx::normaliseGrainSamples (mono);
    return mono;
}

} // namespace

// Adds a folder for fixtures and three readers of the published state. The readers return shared
// pointers or a copy, so a test can keep an old value and compare it after the next load.
struct UserAudio : public ProcessorFixture
{
    juce::File folder;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("audio fixtures");
        ASSERT_TRUE (folder.createDirectory());
    }

    // The pointer is loaded atomically and counted, so the array stays alive while the caller
    // holds the result, even if another source is published meanwhile.
    vx::GrainBuffer buffer() const { return std::atomic_load (&processor->grainBuffer); }
    vx::GrainSourcePtr engineSource() const { return processor->engine.grainSource.load(); }
    juce::String userPath() const
    {
        // The string is copied into the return value before the lock is released.
        const juce::ScopedLock text (processor->textLock);
        return processor->userGrain;
    }
};

TEST_F (UserAudio, EveryWritableFormatLoadsMonoAtItsOwnRate)
{
    struct Case { const char* name; Format format; double rate; int channels; int length; int bits; };
    // The rows vary container, rate, channel count and bit depth, and add a length that is not
    // round (30001), a very short FLAC, the .aif spelling and an upper-case extension.
    const Case cases[] = {
        { "stereo.wav", Format::wav, 44100.0, 2, 30000, 16 },
        { "mono.wav", Format::wav, 8000.0, 1, 4000, 24 },
        { "float.wav", Format::wav, 96000.0, 2, 50000, 32 },
        { "stereo.aiff", Format::aiff, 48000.0, 2, 20000, 16 },
        { "mono.aif", Format::aiff, 22050.0, 1, 10000, 24 },
        { "stereo.flac", Format::flac, 44100.0, 2, 30001, 16 },
        { "mono.flac", Format::flac, 192000.0, 1, 4096, 24 },
        { "short.flac", Format::flac, 48000.0, 2, 256, 16 },
        { "UPPER.WAV", Format::wav, 32000.0, 2, 1000, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (writeFixture (file, c.format, c.rate, c.channels, c.length, c.bits));

        // Moves to a generated source before each file. Otherwise the 5 left by the previous row
        // would satisfy the source-number checks below even if this load had not set it.
        processor->setParamPlain ("g_src", 1.0f);
        processor->rebuildGrainSource (1);
        ASSERT_TRUE (processor->loadUserAudio (file.getFullPathName()));

        const auto samples = buffer();
        const auto source = engineSource();
        ASSERT_NE (samples, nullptr);
        ASSERT_NE (source, nullptr);
        EXPECT_EQ (source->samples, samples);   // one array for the engine and the editor
        EXPECT_EQ (source->rate, c.rate);
        // Fatal on mismatch, because the loop below indexes the loaded samples by the expected
        // length.
        ASSERT_EQ (samples->size(), (size_t) c.length);

        // 16-bit quantisation of the fixture, magnified by the normalisation gain (at most 0.9 / 0.4), stays
        // below 1e-4; 5e-4 leaves room for it without accepting a wrong channel mix.
        const auto expected = expectedMono (c.channels, c.length, c.rate);
        float worst = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max (worst, std::abs ((*samples)[i] - expected[i]));
        EXPECT_LT (worst, 5.0e-4f);

        EXPECT_EQ (userPath(), file.getFullPathName());
        EXPECT_EQ (processor->loadedGrainSource, 5);
        EXPECT_EQ ((int) processor->getParamValue ("g_src"), 5);
    }
}

// A long file keeps its first 12 seconds at the file's own rate, so key 60 still plays it at its recorded pitch.
TEST_F (UserAudio, LongFilesKeepTheirFirstTwelveSeconds)
{
    const auto file = folder.getChildFile ("long.wav");
    ASSERT_TRUE (writeFixture (file, Format::wav, 44100.0, 2, 30 * 44100));
    ASSERT_TRUE (processor->loadUserAudio (file.getFullPathName()));

    const auto samples = buffer();
    // The file holds 1,323,000 frames and 529,200 of them remain.
    ASSERT_EQ (samples->size(), (size_t) (12 * 44100));
    EXPECT_EQ (engineSource()->rate, 44100.0);

    const auto expected = expectedMono (2, 12 * 44100, 44100.0);
    // At 0 and 44100 both tones have completed whole cycles, so about zero is expected. The last
    // kept sample lies one step before a whole second, where the average is about -0.03 before
    // normalisation.
    for (size_t i : { (size_t) 0, (size_t) 44100, (size_t) (12 * 44100 - 1) })
        EXPECT_NEAR ((*samples)[i], expected[i], 5.0e-4f) << i;
}

// Whatever is wrong with a file, the current source, the path, "g_src" and the loaded-source number stay exactly
// as they were (the same objects, not copies), and the call returns false without blocking.
TEST_F (UserAudio, BadFilesChangeNothing)
{
    const auto good = folder.getChildFile ("good.wav");
    ASSERT_TRUE (writeFixture (good, Format::wav, 48000.0, 1, 48000));
    ASSERT_TRUE (processor->loadUserAudio (good.getFullPathName()));

    const auto withBytes = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
    // Writes a complete file under a "full-" name, then stores the first part of its bytes under
    // the wanted name. The audio is 192,000 bytes, so keeping 0.0002 leaves about 38 bytes, while
    // 0.9999 loses only about 20, some five stereo frames.
    const auto truncated = [this, &withBytes] (const char* name, Format format, double keep)
    {
        const auto scratch = folder.getChildFile (juce::String ("full-") + name);
        writeFixture (scratch, format, 48000.0, 2, 48000);
        juce::MemoryBlock bytes;
        scratch.loadFileAsData (bytes);
        bytes.setSize ((size_t) ((double) bytes.getSize() * keep));
        return withBytes (name, bytes);
    };
    // A WAV whose header field after `tag` (+ offset) is overwritten with a huge value: a data size or a rate
    // that the file's bytes do not back.
    const auto patched = [this, &withBytes] (const char* name, const char* tag, int offset)
    {
        const auto scratch = folder.getChildFile (juce::String ("full-") + name);
        writeFixture (scratch, Format::wav, 48000.0, 1, 48000);
        juce::MemoryBlock bytes;
        scratch.loadFileAsData (bytes);
        auto* data = static_cast<char*> (bytes.getData());
        for (size_t i = 0; i + 8 < bytes.getSize(); ++i)
        {
            if (std::memcmp (data + i, tag, 4) == 0)
            {
                const juce::uint32 huge = 0xfffffff0u;
                // The four tag bytes are skipped first. Offset 0 then hits the chunk's size field;
                // offset 8 also passes the size, the format code and the channel count, and lands
                // on the sample rate.
                std::memcpy (data + i + 4 + (size_t) offset, &huge, 4);
                // Only the first match is patched, so audio bytes that happen to equal the tag
                // stay untouched.
                break;
            }
        }
        return withBytes (name, bytes);
    };
    // The contents are a valid file of the given format; what is unusual is the name's extension
    // or the length.
    const auto renamed = [this] (Format format, const char* name, int length)
    {
        const auto file = folder.getChildFile (name);
        writeFixture (file, format, 48000.0, 1, length);
        return file;
    };
    const auto text = [&withBytes] (const char* name)
    {
        const juce::String words ("not audio at all, just some words that happen to sit in a file\n");
        juce::MemoryBlock bytes;
        for (int i = 0; i < 200; ++i)
            bytes.append (words.toRawUTF8(), words.getNumBytesAsUTF8());
        return withBytes (name, bytes);
    };

    const auto fifo = folder.getChildFile ("pipe.wav");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto hundredSamples = renamed (Format::wav, "hundred.wav", 100);
    const auto wavAsMp3 = renamed (Format::wav, "wave.mp3", 48000);
    const auto oddExtension = renamed (Format::wav, "sound.xyz", 48000);

    struct Case { const char* what; juce::String path; };
    // Building this table also writes most of the files, since the helpers run inside the
    // initialisers. Only paths are stored, so the folder "dir.wav" may be created afterwards,
    // provided it exists before the loop.
    const Case cases[] = {
        { "missing file", folder.getChildFile ("missing.wav").getFullPathName() },
        { "empty path", {} },
        { "relative path", "good.wav" },
        { "folder", folder.getFullPathName() },
        { "folder named like audio", folder.getChildFile ("dir.wav").getFullPathName() },
        { "FIFO", fifo.getFullPathName() },
        { "device", "/dev/zero" },
        { "empty file", withBytes ("empty.wav", {}).getFullPathName() },
        { "text as .wav", text ("words.wav").getFullPathName() },
        { "text as .flac", text ("words.flac").getFullPathName() },
        { "text as .mp3", text ("words.mp3").getFullPathName() },
        { "WAV named .mp3", wavAsMp3.getFullPathName() },
        { "unknown extension", oddExtension.getFullPathName() },
        { "100 samples", hundredSamples.getFullPathName() },
        { "WAV cut in its header", truncated ("header.wav", Format::wav, 0.0002).getFullPathName() },
        { "WAV cut in its data", truncated ("cut.wav", Format::wav, 0.6).getFullPathName() },
        { "WAV missing its last bytes", truncated ("tail.wav", Format::wav, 0.9999).getFullPathName() },
        { "AIFF cut in its data", truncated ("cut.aiff", Format::aiff, 0.5).getFullPathName() },
        { "FLAC cut in its data", truncated ("cut.flac", Format::flac, 0.5).getFullPathName() },
        { "WAV claiming 4 GB of data", patched ("claims.wav", "data", 0).getFullPathName() },
        { "WAV claiming a 4 GHz rate", patched ("rate.wav", "fmt ", 8).getFullPathName() },
    };
    ASSERT_TRUE (folder.getChildFile ("dir.wav").createDirectory());

    // Holding these references also keeps the old objects alive, so a new object cannot reuse
    // their address and pass the pointer comparisons by chance.
    const auto samplesBefore = buffer();
    const auto sourceBefore = engineSource();
    processor->setParamPlain ("g_src", 5.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (processor->loadUserAudio (c.path));
        EXPECT_EQ (buffer(), samplesBefore);
        EXPECT_EQ (engineSource(), sourceBefore);
        EXPECT_EQ (userPath(), good.getFullPathName());
        EXPECT_EQ (processor->loadedGrainSource, 5);
        EXPECT_EQ ((int) processor->getParamValue ("g_src"), 5);
    }

    // A failed load on a generated source leaves "g_src" where it was, too.
    processor->setParamPlain ("g_src", 3.0f);
    // In the loop above, 5 is both the old number and the one a successful load sets. Starting
    // from 3 tells the two apart.
    processor->rebuildGrainSource (3);
    EXPECT_FALSE (processor->loadUserAudio (hundredSamples.getFullPathName()));
    EXPECT_EQ ((int) processor->getParamValue ("g_src"), 3);
    EXPECT_EQ (processor->loadedGrainSource, 3);
}

// The 1e-6 peak floor keeps a silent file silent instead of dividing by zero.
TEST_F (UserAudio, SilentFileGivesSilentSource)
{
    const auto file = folder.getChildFile ("silence.wav");
    {
        // The inner scope ends the writer's life before the load below, so the header is complete
        // and the data flushed by then.
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> zeros (2, 1000);
        // A new AudioBuffer has undefined contents, so the silence has to be written explicitly.
        zeros.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (zeros, 0, 1000));
    }
    ASSERT_TRUE (processor->loadUserAudio (file.getFullPathName()));
    const auto samples = buffer();
    ASSERT_EQ (samples->size(), (size_t) 1000);
    // Exact comparison is right here: zero times any finite gain is zero, and a NaN from dividing
    // zero by zero would fail it.
    EXPECT_TRUE (std::all_of (samples->begin(), samples->end(), [] (float s) { return s == 0.0f; }));
}

// "TU AUDIO" reloads the stored file; without a usable one it plays "CORO DIGITAL" and is not retried.
TEST_F (UserAudio, UserChoiceFallsBackToTheChoir)
{
    const auto file = folder.getChildFile ("mine.flac");
    ASSERT_TRUE (writeFixture (file, Format::flac, 44100.0, 2, 44100));
    ASSERT_TRUE (processor->loadUserAudio (file.getFullPathName()));

    // Replaces the loaded audio first, so the 44100 samples checked below must come from reading
    // the file again.
    processor->rebuildGrainSource (0);
    processor->rebuildGrainSource (5);
    EXPECT_EQ (buffer()->size(), (size_t) 44100);
    EXPECT_EQ (engineSource()->rate, 44100.0);

    ASSERT_TRUE (file.deleteFile());
    processor->rebuildGrainSource (5);
    // Compares contents, not pointers, because the expected choir is built afresh here.
    EXPECT_EQ (*buffer(), *vx::buildGrainSource (4));
    EXPECT_EQ (engineSource()->rate, 48000.0);
    // The number records the request, 5, and not the source 4 that actually plays; the stored path
    // survives the missing file as well.
    EXPECT_EQ (processor->loadedGrainSource, 5);
    EXPECT_EQ (userPath(), file.getFullPathName());
}

// Requests outside the range are clamped when building, but the loaded number keeps the raw
// request: wavetable 9 builds kind 7 and is recorded as 9, and -4 builds 0. Grain source 5 builds
// 4, as no user file is loaded in this test.
TEST_F (UserAudio, GeneratedSourcesAndWavetablesArePublishedToBothReaders)
{
    struct Case { int requested, built; };
    const Case grainCases[] = { { 0, 0 }, { 2, 2 }, { 4, 4 }, { -1, 0 }, { 5, 4 } };
    for (const auto& c : grainCases)
    {
        processor->rebuildGrainSource (c.requested);
        EXPECT_EQ (processor->loadedGrainSource, c.requested);
        EXPECT_EQ (*buffer(), *vx::buildGrainSource (c.built)) << c.requested;
        EXPECT_EQ (engineSource()->samples, buffer());
        EXPECT_EQ (engineSource()->rate, vx::kGeneratedGrainRate);
    }

    const Case tableCases[] = { { 3, 3 }, { 0, 0 }, { 9, 7 }, { -4, 0 } };
    for (const auto& c : tableCases)
    {
        processor->rebuildWavetable (c.requested);
        const auto table = std::atomic_load (&processor->wavetable);
        EXPECT_EQ (processor->loadedWavetableKind, c.requested);
        EXPECT_EQ (table->kind, c.built);
        EXPECT_EQ (processor->engine.wavetable.load(), table);
        EXPECT_EQ (table->data, vx::buildWavetable (c.built)->data);
    }
}

// A source replaced while a render still holds it must not be freed when that render lets go (which would happen
// on the audio thread): it stays alive until the message thread's timer finds nobody else holding it.
TEST_F (UserAudio, ReplacedSourcesAreReleasedByTheTimer)
{
    auto heldTable = processor->engine.wavetable.load();
    auto heldGrain = processor->engine.grainSource.load();
    ASSERT_NE (heldTable, nullptr);
    ASSERT_NE (heldGrain, nullptr);
    // Weak pointers observe the objects without keeping them alive. The sample array gets its own,
    // because it is shared beyond the source that contains it and could outlive it.
    const std::weak_ptr<const vx::Wavetable> table = heldTable;
    const std::weak_ptr<const vx::GrainSource> grain = heldGrain;
    const std::weak_ptr<const std::vector<float>> samples = heldGrain->samples;

    // Picks a number other than the loaded one, so that a different source really takes its place.
    processor->rebuildWavetable (processor->loadedWavetableKind == 3 ? 4 : 3);
    processor->rebuildGrainSource (processor->loadedGrainSource == 2 ? 1 : 2);

    // The "render" ends and drops its references: the old sources must survive that.
    heldTable.reset();
    // The test must give up its own references before the queue runs, or the timer would still
    // find another holder.
    heldGrain.reset();
    EXPECT_FALSE (table.expired());
    EXPECT_FALSE (grain.expired());
    EXPECT_FALSE (samples.expired());

    // Until here no messages have been dispatched since the replacement, so the timer had no
    // chance to release anything before the checks above.
    pumpMessages (400);
    EXPECT_TRUE (table.expired());
    EXPECT_TRUE (grain.expired());
    EXPECT_TRUE (samples.expired());
}
