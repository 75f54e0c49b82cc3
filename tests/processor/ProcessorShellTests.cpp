/*
 * Drives the processor the way a host and an editor would and reads the outcome back from its
 * public members. The fixture tests share one pattern: change something through a setter,
 * prepareToPlay or a parameter, then compare the stored state, after pumping messages where the
 * timer does the work. The theme test stands apart and builds its own processors, because the
 * theme is taken from a file at construction and that file must be in place first.
 */
#include "support/ProcessorFixture.h"

#include "processor/UserFiles.h"
#include "support/MessagePump.h"

using Shell = ProcessorFixture;

TEST_F (Shell, HostFacingFacts)
{
    EXPECT_EQ (processor->getName(), "VELQORA");
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Index 5 lies outside the single program, yet it yields the same name as index 0, which is
    // the current preset's name.
    EXPECT_EQ (processor->getProgramName (5), processor->getProgramName (0));
    EXPECT_EQ (processor->getProgramName (0), processor->presetName);
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
}

TEST_F (Shell, BusLayoutsAcceptOnlyStereoOutput)
{
    struct Case { juce::AudioChannelSet input, output; bool accepted; };
    // The output set alone decides: disabled, mono and 5.1 inputs pass beside a stereo output,
    // while a disabled input does not rescue the other outputs.
    const Case cases[] = {
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << c.output.getDescription();
    }
}

TEST_F (Shell, SetParamPlainSnapsClampsAndIgnoresUnknownIds)
{
    // 7.6 lands on the nearest whole voice, 8, rather than being cut down to 7.
    processor->setParamPlain ("voices", 7.6f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("voices"), 8.0f);

    processor->setParamPlain ("f1_cut", 50000.0f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("f1_cut"),
                     processor->findParam ("f1_cut")->getNormalisableRange().end);

    // An unknown id finds no parameter, so setting it has no effect and reading it falls back to
    // 0.
    EXPECT_EQ (processor->findParam ("no_such_id"), nullptr);
    processor->setParamPlain ("no_such_id", 3.0f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("no_such_id"), 0.0f);
}

TEST_F (Shell, PatternHandOffStoresStepsNameAndVersion)
{
    vx::SeqPattern pattern = processor->getSeqPattern();
    // Flipping the flag makes the step differ from whatever pattern the processor started with.
    pattern.steps[3].on = ! pattern.steps[3].on;
    pattern.steps[3].degree = 5;

    const int before = processor->patternVersion.load();
    processor->setSeqPattern (pattern, juce::String::fromUTF8 ("Mi patrón"));

    const auto back = processor->getSeqPattern();
    EXPECT_EQ (back.steps[3].on, pattern.steps[3].on);
    EXPECT_EQ (back.steps[3].degree, 5);
    EXPECT_EQ (processor->seqName, juce::String::fromUTF8 ("Mi patrón"));
    EXPECT_EQ (processor->patternVersion.load(), before + 1);
}

TEST_F (Shell, RepeatedPrepareLeavesTheLastRate)
{
    // Both rate and block size change between the calls, so a component that kept 96000 or 32 from
    // the first one shows up.
    processor->prepareToPlay (96000.0, 32);
    processor->prepareToPlay (44100.0, 1024);
    EXPECT_DOUBLE_EQ (processor->currentSampleRate, 44100.0);
    EXPECT_DOUBLE_EQ (processor->engine.getSampleRate(), 44100.0);
    EXPECT_DOUBLE_EQ (processor->sequencer.getSampleRate(), 44100.0);
    EXPECT_DOUBLE_EQ (processor->fxRack.getSampleRate(), 44100.0);
    EXPECT_EQ (processor->fxRack.getMaxBlock(), 1024);
    // A new processor starts its audio copy from the default pattern; preparing hands it the message-thread one.
    EXPECT_TRUE (processor->audioPattern == processor->getSeqPattern());
}

TEST_F (Shell, TimerRebuildsAChangedWavetableKind)
{
    processor->setParamPlain ("w_tab", 3.0f);
    // Setting the parameter does not have to rebuild the table by itself; the message loop must
    // run for the timer to notice the new kind.
    pumpMessages (400);
    EXPECT_EQ (processor->loadedWavetableKind, 3);
}

TEST (ThemeFile, ConstructedThemeFollowsTheFile)
{
    struct Case { const char* text; int expected; };
    // The text is read as a leading integer and held within 0..5: "9" becomes 5, "-3" becomes 0,
    // and text without a number counts as 0.
    const Case cases[] = { { "4", 4 }, { "9", 5 }, { "-3", 0 }, { "abc", 0 }, { "", 0 }, { "3\r\n", 3 } };

    auto file = vx::getUserDataFolder().getChildFile ("tema.txt");
    file.deleteFile();
    // A missing file gives the default theme 2, unlike an empty file, which gives 0.
    EXPECT_EQ (VelqoraProcessor().theme, 2);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (VelqoraProcessor().theme, c.expected) << "tema.txt holding '" << c.text << "'";
    }
    file.deleteFile();
}
