#include "StandaloneProperties.h"
#include "StandaloneTestSupport.h"

using namespace juce::joxtram_standalone;

namespace
{
class HolderTest : public JuceTest
{
protected:
    TemporarySettings settings;
    std::shared_ptr<FakeDeviceSpec> deviceSpec = makeFakeSpec();

    std::unique_ptr<ZyrStandalonePluginHolder> makeHolder() { return makeFakeHolder (settings.file.get(), { deviceSpec }); }

    static JoxtramAudioProcessor& joxtram (ZyrStandalonePluginHolder& h)
    {
        return *dynamic_cast<JoxtramAudioProcessor*> (h.getProcessor());
    }
};
}

TEST_F (HolderTest, FirstStartOpensInputZeroAt128SamplesMuted)
{
    auto holder = makeHolder();
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();

    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_TRUE (device->getActiveInputChannels()[0]);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    EXPECT_TRUE ((bool) holder->getMuteValue().getValue());
    EXPECT_TRUE (holder->muteInput.load());
    EXPECT_FALSE (ProcessorTestAccess (joxtram (*holder)).stateRestored()) << "the processor stays as constructed";
    EXPECT_EQ (holder->getProcessor()->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
}

TEST_F (HolderTest, StateAudioSetupAndMuteSurviveARestart)
{
    {
        auto holder = makeHolder();
        setParameter (joxtram (*holder), "inputGain", 7.0f);
        holder->getMuteValue() = false;

        auto setup = holder->getDeviceManager().getAudioDeviceSetup();
        setup.bufferSize = 256;
        setup.inputChannels.clear();
        setup.inputChannels.setBit (1);
        ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");

        holder->savePluginState(); // the window's close button
    }

    for (auto* key : { StandaloneProperties::filterState, StandaloneProperties::audioSetup, StandaloneProperties::shouldMuteInput })
        EXPECT_TRUE (settings.file->containsKey (key)) << key;

    settings.reopen();
    auto holder = makeHolder();
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();

    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_TRUE (device->getActiveInputChannels()[1]);
    EXPECT_FALSE ((bool) holder->getMuteValue().getValue());
    EXPECT_FALSE (holder->muteInput.load());
    EXPECT_NEAR (joxtram (*holder).apvts.getRawParameterValue ("inputGain")->load(), 7.0f, 1.0e-4f);
}

TEST_F (HolderTest, UnreadableFilterStateIsIgnored)
{
    for (auto* text : { "%%% not base64 %%%", "", "12.AAAAAAAAAAAAAAA" })
    {
        SCOPED_TRACE (text);
        settings.file->setValue (StandaloneProperties::filterState, text);
        auto holder = makeHolder();
        EXPECT_NEAR (joxtram (*holder).apvts.getRawParameterValue ("inputGain")->load(),
                     joxtram (*holder).apvts.getParameter ("inputGain")->convertFrom0to1 (
                         joxtram (*holder).apvts.getParameter ("inputGain")->getDefaultValue()), 1.0e-4f);
    }
}

TEST_F (HolderTest, MuteFeedsTheProcessorSilence)
{
    auto holder = makeHolder();
    auto* device = currentFakeDevice (holder->getDeviceManager());
    ASSERT_NE (device, nullptr);

    const auto loud = [] (int, juce::int64 n) { return 0.8f * std::sin ((float) n * 0.05f); };

    // Let the processor settle, then compare muted and live output.
    for (int i = 0; i < 40; ++i)
        device->pump (128, loud);
    const auto muted = device->pump (128, loud);

    // A driver that delivers a longer block than it announced does not make the muted path
    // read past its silence.
    const auto longBlock = device->pump (4096, loud);

    holder->getMuteValue() = false;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! holder->muteInput.load(); }));
    for (int i = 0; i < 40; ++i)
        device->pump (128, loud);
    const auto live = device->pump (128, loud);

    EXPECT_LT (muted.getMagnitude (0, 128), 1.0e-3f);
    EXPECT_LT (longBlock.getMagnitude (0, 4096), 1.0e-3f);
    EXPECT_GT (live.getMagnitude (0, 128), 1.0e-2f);
}

TEST_F (HolderTest, WithoutAnyDeviceTheHolderStillRuns)
{
    deviceSpec->outputDevices = {};
    deviceSpec->inputDevices = {};
    auto holder = makeHolder();
    EXPECT_EQ (holder->getDeviceManager().getCurrentAudioDevice(), nullptr);

    holder->getMuteValue() = false;
    EXPECT_EQ (holder->startRecording (settings.folder.getFile()), "No active audio device is available.");
}
