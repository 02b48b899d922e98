#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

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
