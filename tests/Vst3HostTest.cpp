#include <juce_audio_processors/juce_audio_processors.h>

#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
class Vst3Host : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription& description)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, JOXTRAM_VST3_PATH);
        if (found.isEmpty())
            return nullptr;

        description = *found[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 256, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
};
} // namespace

TEST_F (Vst3Host, LoadsWithItsIdentityAndProcessesAudio)
{
    ASSERT_TRUE (juce::File (JOXTRAM_VST3_PATH).isDirectory()) << JOXTRAM_VST3_PATH;

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, juce::String ("JOXTRAM"));
    EXPECT_EQ (description.manufacturerName, juce::String ("zyrLAB"));
    EXPECT_EQ (description.category, juce::String ("Fx|Distortion"));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (block * 256 + i)));
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f) << "the plug-in passes audio";
    plugin->releaseResources();
}

// A VST3 host sees the 169 parameters in host order, then the wrapper's own "Bypass".
TEST_F (Vst3Host, SeesTheParametersPlusTheWrappersBypass)
{
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 170);
    EXPECT_EQ (parameters[0]->getName (100), juce::String ("Input"));
    EXPECT_EQ (parameters[2]->getName (100), juce::String ("Gate"));
    EXPECT_EQ (parameters[7]->getName (100), juce::String ("Amp Selected"));
    EXPECT_EQ (parameters[168]->getName (100), juce::String ("MO/ST"));
    EXPECT_EQ (parameters[169]->getName (100), juce::String ("Bypass"));
    EXPECT_EQ (plugin->getBypassParameter(), parameters[169]);

    // Texts and defaults arrive through the host interface.
    EXPECT_EQ (parameters[7]->getText (parameters[7]->getDefaultValue(), 100), juce::String ("7170"));
    EXPECT_EQ (parameters[8]->getText (parameters[8]->getDefaultValue(), 100), juce::String ("50 %"));
    EXPECT_FALSE (parameters[100]->isAutomatable()) << parameters[100]->getName (100);
    EXPECT_TRUE (parameters[0]->isAutomatable());
}

// A project saved by the host and opened again in a fresh instance brings every
// parameter back and renders the same audio.
TEST_F (Vst3Host, HostSaveAndReloadRestoresTheSoundExactly)
{
    auto render = [] (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> all (2, 256 * 100);
        juce::MidiBuffer midi;
        for (int start = 0; start < all.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, start, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (start + i) / 48000.0));
            plugin.processBlock (block, midi);
        }
        plugin.releaseResources();
        return all;
    };

    juce::PluginDescription description;
    juce::MemoryBlock project;
    juce::AudioBuffer<float> heard;
    {
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);

        // Every automatable parameter moved somewhere of its own, on one of its steps.
        auto& parameters = plugin->getParameters();
        for (int i = 0; i < 169; ++i)
        {
            auto* parameter = parameters[i];
            if (! parameter->isAutomatable())
                continue;

            auto value = (float) ((i * 37) % 101) / 100.0f;
            const auto steps = parameter->getNumSteps();
            if (steps > 1 && steps < 1000)
                value = std::round (value * (float) (steps - 1)) / (float) (steps - 1);
            parameter->setValueNotifyingHost (value);
        }

        heard = render (*plugin);
        plugin->getStateInformation (project);
    }
    ASSERT_GT (project.getSize(), 0u);
    ASSERT_GT (heard.getMagnitude (0, 0, heard.getNumSamples()), 1.0e-3f) << "something to compare";

    auto reopened = load (description);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (project.getData(), (int) project.getSize());

    // The state holds the values the plug-in itself kept (stepped parameters snap, so the
    // host's own copies of what it sent are no measure): saving again gives the same bytes.
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, project) << "the reopened project saves the same state";

    const auto replayed = render (*reopened);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < heard.getNumSamples(); ++i)
            ASSERT_EQ (replayed.getSample (ch, i), heard.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// A project rendered by an instance that had played and then come to rest on silence,
// saved, and opened again in a fresh instance (prepared first, then given the project, as
// hosts reopen sessions) renders the same samples from the first one on.
TEST_F (Vst3Host, AReopenedProjectRendersLikeTheInstanceThatSavedIt)
{
    constexpr int block = 512;
    auto play = [] (juce::AudioPluginInstance& plugin, int numBlocks, int start, bool silent)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const auto t = (double) (start + b * block + i) / 48000.0;
                    const auto v = 0.3 * std::exp (-4.0 * std::fmod (t, 0.4))
                                   * std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 82.41 : 110.0) * t);
                    buffer.setSample (ch, i, silent ? 0.0f : (float) v);
                }
            plugin.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, i));
        }
        return out;
    };

    juce::PluginDescription description;
    juce::MemoryBlock project;
    std::vector<float> heard;
    {
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : plugin->getParameters())
        {
            const auto name = parameter->getName (100);
            if (name == "7170 Amp Gain")
                parameter->setValueNotifyingHost (0.8f);
            else if (name == "Output")
                parameter->setValueNotifyingHost (0.4f);
        }

        plugin->prepareToPlay (48000.0, block);
        play (*plugin, 200, 1000000, false);
        play (*plugin, 400, 0, true);
        plugin->getStateInformation (project);
        heard = play (*plugin, 150, 0, false);
        plugin->releaseResources();
    }

    auto reopened = load (description);
    ASSERT_NE (reopened, nullptr);
    reopened->prepareToPlay (48000.0, block);
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    const auto replayed = play (*reopened, 150, 0, false);
    reopened->releaseResources();

    ASSERT_EQ (replayed.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ (replayed[i], heard[i]) << "sample " << i / 2 << ", channel " << i % 2;
}

// A host that hands over more samples than it prepared the plug-in for (hosts should not;
// some do) has the whole block processed, nothing outside the buffers touched, and the same
// samples back as blocks of the prepared size would give; a block of no samples changes
// nothing. Run under AddressSanitizer, a write past any buffer stops the test.
TEST_F (Vst3Host, HostBlocksLongerThanPreparedPlayAsPreparedBlocks)
{
    juce::PluginDescription description;
    auto whole = load (description);
    auto inPieces = load (description);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (inPieces, nullptr);

    juce::MidiBuffer midi;
    int64_t position = 0;
    auto loudest = 0.0f;
    auto fill = [&position] (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / 48000.0;
            const auto pluck = std::exp (-5.0 * std::fmod (t, 0.3));
            buffer.setSample (0, i, (float) (0.4 * pluck * std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * t)));
            buffer.setSample (1, i, (float) (0.3 * pluck * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)));
        }
        position += buffer.getNumSamples();
    };

    for (const auto prepared : { 32, 64, 128, 256, 512, 1024, 2048 })
    {
        whole->prepareToPlay (48000.0, prepared);
        inPieces->prepareToPlay (48000.0, prepared);

        for (const auto length : { 2 * prepared, 3 * prepared, 4 * prepared, 8 * prepared, 16 * prepared, 32 * prepared,
                                   prepared + 1, 0 })
        {
            SCOPED_TRACE ("prepared for " + std::to_string (prepared) + ", given " + std::to_string (length));

            juce::AudioBuffer<float> heard (2, length);
            fill (heard);
            juce::AudioBuffer<float> expected;
            expected.makeCopyOf (heard);

            whole->processBlock (heard, midi);
            for (int start = 0; start < length; start += prepared)
            {
                juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 2, start, juce::jmin (prepared, length - start));
                inPieces->processBlock (piece, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (std::isfinite (heard.getSample (ch, i))) << "channel " << ch << ", sample " << i;
                    ASSERT_EQ (heard.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
                }
            if (length > 0)
                loudest = juce::jmax (loudest, heard.getMagnitude (0, length));
        }
    }
    EXPECT_GT (loudest, 1.0e-3f) << "something to compare";
    whole->releaseResources();
    inPieces->releaseResources();
}

// The tail a host reads through the VST3 interface follows the settings; a delay whose
// echoes never die away reads as an infinite tail.
TEST_F (Vst3Host, HostReadsTheTailIncludingAnEndlessOne)
{
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    auto find = [&] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        ADD_FAILURE() << name;
        return nullptr;
    };

    auto* delayOn = find ("TIME Delay Power");
    auto* feedback = find ("TIME Delay Feedback");
    ASSERT_TRUE (delayOn != nullptr && feedback != nullptr);

    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    delayOn->setValueNotifyingHost (1.0f);
    feedback->setValueNotifyingHost ((0.9f - 0.01f) / (1.5f - 0.01f)); // its range is 0.01 to 1.5
    const auto finite = plugin->getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (finite));
    EXPECT_GT (finite, 5.0) << "feedback 0.9 at 250 ms rings for many seconds";

    feedback->setValueNotifyingHost (1.0f);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    plugin->releaseResources();
}

// The host opens the plug-in's window: the editor at 992 x 720. Needs a display.
TEST_F (Vst3Host, OpensItsEditorAt992By720)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + 300;
        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
        EXPECT_EQ (editor->getWidth(), 992);
        EXPECT_EQ (editor->getHeight(), 720);
        // The host window closes with its editor, which first takes the plug-in's view out.
        editor.reset();
    }
    plugin->releaseResources();
}
