/*
 * Tests the standalone plugin holder and the settings it keeps between starts. Each test builds a
 * holder over a fake audio driver whose device lists the test can change, then drives the holder.
 * It then reopens the settings file and builds a fresh holder, to check what a later start would
 * read. HolderTest covers a first start, restoring after a restart, a stored interface that is
 * absent, unreadable filter state, muting, channel layout and running with no device.
 * SessionKeeping uses a real settings file with a 200 ms save delay and counts its saves, to check
 * how many writes keepSession causes.
 */
#include "StandaloneDevicePreferences.h"
#include "StandaloneProperties.h"
#include "StandaloneSettingsFile.h"
#include "StandaloneTestSupport.h"

#include <tuple>

using namespace juce::joxtram_standalone;

namespace
{
// Each test gets its own temporary settings file and fake device spec, and every holder made here
// reads and writes that file.
class HolderTest : public JuceTest
{
protected:
    TemporarySettings settings;
    // Shared with each holder the fixture makes, so a test can add or remove device names between
    // holders and the next holder sees them.
    std::shared_ptr<FakeDeviceSpec> deviceSpec = makeFakeSpec();

    std::unique_ptr<ZyrStandalonePluginHolder> makeHolder() { return makeFakeHolder (settings.file.get(), { deviceSpec }); }

    static JoxtramAudioProcessor& joxtram (ZyrStandalonePluginHolder& h)
    {
        // Assumes the holder's processor is a JoxtramAudioProcessor; the tests reach its
        // parameters and meters through this reference.
        return *dynamic_cast<JoxtramAudioProcessor*> (h.getProcessor());
    }
};
}

TEST_F (HolderTest, FirstStartOpensInputZeroAt128SamplesMuted)
{
    // The settings file is empty here, so this is the holder's own default device choice.
    auto holder = makeHolder();
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();

    ASSERT_NE (device, nullptr);
    // Exactly one input is active, and the next line checks that it is input 0.
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_TRUE (device->getActiveInputChannels()[0]);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    // Mute starts on in both places: the Value the UI binds to and the atomic flag read on the
    // audio side.
    EXPECT_TRUE ((bool) holder->getMuteValue().getValue());
    EXPECT_TRUE (holder->muteInput.load());
    // With no stored filter state, no state restore is run on the processor.
    EXPECT_FALSE (ProcessorTestAccess (joxtram (*holder)).stateRestored()) << "the processor stays as constructed";
    EXPECT_EQ (holder->getProcessor()->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
}

TEST_F (HolderTest, StateAudioSetupAndMuteSurviveARestart)
{
    {
        auto holder = makeHolder();
        // Three parts of the session are changed before saving: a parameter, the mute and the
        // device setup.
        setParameter (joxtram (*holder), "inputGain", 7.0f);
        holder->getMuteValue() = false;

        auto setup = holder->getDeviceManager().getAudioDeviceSetup();
        setup.bufferSize = 256;
        setup.inputChannels.clear();
        // Bit 1 is the second input, so the restored device must report input index 1 as active.
        setup.inputChannels.setBit (1);
        // An empty string from setAudioDeviceSetup means the change was accepted.
        ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");

        holder->savePluginState(); // the window's close button
    }

    // All three keys must be in the file; the checks after the restart then show that each one was
    // read back.
    for (auto* key : { StandaloneProperties::filterState, StandaloneProperties::audioSetup, StandaloneProperties::shouldMuteInput })
        EXPECT_TRUE (settings.file->containsKey (key)) << key;

    // Reopening rereads the file from disk, so the new holder sees only what was actually written.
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

TEST_F (HolderTest, AnUnpluggedInterfaceStaysTheStoredChoiceForTheNextStart)
{
    // The player's interface at 256 samples, listening on its second input.
    const auto stored = juce::parseXML (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Scarlett Out" )"
                                        R"(audioInputDeviceName="Scarlett In" audioDeviceRate="48000.0" )"
                                        R"(audioDeviceBufferSize="256" audioDeviceInChans="10" audioDeviceOutChans="11"/>)");
    // This is written before any holder exists, so the holder starts with a stored setup naming
    // devices the fake driver does not list. audioDeviceInChans holds the channel mask as a binary
    // string, so "10" is the second input.
    settings.file->setValue (StandaloneProperties::audioSetup, stored.get());

    // A start with it unplugged, run as the program runs it (the device policy after the
    // holder), then a quit.
    {
        auto holder = makeHolder();
        // The fake driver does not list the stored devices, so the manager falls back to a listed
        // device and the holder records the missing output's name.
        restoreStandaloneAudioSetup (holder->getDeviceManager(), holder->getSettings(), 1, 2);

        auto* device = holder->getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "Fake Out") << "another device plays meanwhile";
        EXPECT_EQ (holder->getMissingSavedDevice(), "Scarlett Out");

        // What does not pick a device keeps the stored choice: a buffer size on the stand-in.
        auto setup = holder->getDeviceManager().getAudioDeviceSetup();
        // Changing only the buffer size on the fallback device must not overwrite the stored
        // setup, as the file check after reopening shows.
        setup.bufferSize = 512;
        ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");
    }
    settings.reopen();
    const auto kept = settings.file->getXmlValue (StandaloneProperties::audioSetup);
    ASSERT_NE (kept, nullptr);
    // Passing false makes attribute order count, so the stored element must come back unchanged.
    EXPECT_TRUE (kept->isEquivalentTo (stored.get(), false)) << kept->toString();

    // Plugged in again: the next start opens it as it was.
    deviceSpec->outputDevices.add ("Scarlett Out");
    deviceSpec->inputDevices.add ("Scarlett In");
    auto holder = makeHolder();
    restoreStandaloneAudioSetup (holder->getDeviceManager(), holder->getSettings(), 1, 2);
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Scarlett Out");
    EXPECT_EQ (holder->getDeviceManager().getAudioDeviceSetup().inputDeviceName, "Scarlett In");
    // 256 samples and the second input come from the stored XML; the fallback's 512 was never
    // kept.
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    // Mask value 2 is bit 1 alone, the second input.
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 2) << "the second input";
    EXPECT_TRUE (holder->getMissingSavedDevice().isEmpty());

    // A device the player picks (here the stand-in) is stored from then on.
    holder = nullptr;
    deviceSpec->outputDevices.removeString ("Scarlett Out");
    deviceSpec->inputDevices.removeString ("Scarlett In");
    settings.reopen();
    holder = makeHolder();
    restoreStandaloneAudioSetup (holder->getDeviceManager(), holder->getSettings(), 1, 2);
    EXPECT_EQ (holder->getMissingSavedDevice(), "Scarlett Out");
    // Marks the fallback as the player's own choice, which clears the missing name; the setup
    // stored afterwards names Fake Out.
    holder->playerChoseDevice();
    EXPECT_TRUE (holder->getMissingSavedDevice().isEmpty());
    holder = nullptr;
    settings.reopen();
    EXPECT_EQ (settings.file->getXmlValue (StandaloneProperties::audioSetup)->getStringAttribute ("audioOutputDeviceName"), "Fake Out");
}

TEST_F (HolderTest, AStoredDeviceIsMissingOnlyWhenItsDriverDoesNotListIt)
{
    auto holder = makeHolder();
    auto& dm = holder->getDeviceManager();
    // Wraps the static check so each case passes only the stored XML; the current manager supplies
    // the device types and names to check against.
    const auto missing = [&] (const char* xml) { return ZyrStandalonePluginHolder::deviceMissingFrom (dm, *juce::parseXML (xml)); };

    // The Fake driver lists both names, so nothing is missing.
    EXPECT_EQ (missing (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake Out" audioInputDeviceName="Fake In"/>)"), "");
    EXPECT_EQ (missing (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="" audioInputDeviceName=""/>)"), "") << "names none";
    // Only the input is absent, so the input's name is returned.
    EXPECT_EQ (missing (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake Out" audioInputDeviceName="USB In"/>)"), "USB In");
    EXPECT_EQ (missing (R"(<DEVICESETUP deviceType="Fake" audioDeviceName="Old Card"/>)"), "Old Card") << "the older one-name form";
    // The name exists under the Fake driver, but the stored type is not available, so the device
    // still counts as missing.
    EXPECT_EQ (missing (R"(<DEVICESETUP deviceType="ASIO" audioOutputDeviceName="Fake Out"/>)"), "Fake Out") << "a driver not installed";
}

TEST_F (HolderTest, UnreadableFilterStateIsIgnored)
{
    // Three malformed stored values, each read by a fresh holder: text that is not base64, an
    // empty string, and a short string of another shape.
    for (auto* text : { "%%% not base64 %%%", "", "12.AAAAAAAAAAAAAAA" })
    {
        SCOPED_TRACE (text);
        // Stored before the holder is made, so the holder's start reads it.
        settings.file->setValue (StandaloneProperties::filterState, text);
        auto holder = makeHolder();
        // getDefaultValue is normalised to 0..1, so it is converted to the parameter's range
        // before comparing with the raw value.
        EXPECT_NEAR (joxtram (*holder).apvts.getRawParameterValue ("inputGain")->load(),
                     joxtram (*holder).apvts.getParameter ("inputGain")->convertFrom0to1 (
                         joxtram (*holder).apvts.getParameter ("inputGain")->getDefaultValue()), 1.0e-4f);
    }
}

TEST_F (HolderTest, MuteFeedsTheProcessorSilence)
{
    auto holder = makeHolder();
    // The fake device is driven by hand: each pump sends one block through the audio callback and
    // returns the output.
    auto* device = currentFakeDevice (holder->getDeviceManager());
    ASSERT_NE (device, nullptr);

    // A 0.8 amplitude sine, so any input leaking past the mute would far exceed the 1e-3 limit.
    const auto loud = [] (int, juce::int64 n) { return 0.8f * std::sin ((float) n * 0.05f); };

    // Let the processor settle, then compare muted and live output.
    for (int i = 0; i < 40; ++i)
        device->pump (128, loud);
    // Mute has been on since the first start, so this block is taken with the input muted.
    const auto muted = device->pump (128, loud);

    // A driver that delivers a longer block than it announced does not make the muted path
    // read past its silence.
    const auto longBlock = device->pump (4096, loud);

    holder->getMuteValue() = false;
    // The atomic flag follows the Value only after message-thread work, so messages are pumped
    // until it clears instead of reading it straight away.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! holder->muteInput.load(); }));
    for (int i = 0; i < 40; ++i)
        device->pump (128, loud);
    const auto live = device->pump (128, loud);

    // The long block is checked over all 4096 samples, not only the announced 128.
    EXPECT_LT (muted.getMagnitude (0, 128), 1.0e-3f);
    EXPECT_LT (longBlock.getMagnitude (0, 4096), 1.0e-3f);
    EXPECT_GT (live.getMagnitude (0, 128), 1.0e-2f);
}

// A sound card set to two inputs and one output: JUCE's player runs the processor stereo
// in, mono out, and the output plays the first input exactly as a card with that input
// alone does; the second input reaches neither the sound nor the meters.
TEST_F (HolderTest, TwoInputsAndOneOutputPlayTheFirstInputAsOneInputDoes)
{
    // A second settings file keeps the two holders from sharing stored state, while they still
    // share the device spec.
    TemporarySettings otherSettings;
    auto twoIn = makeHolder();
    auto oneIn = makeFakeHolder (otherSettings.file.get(), { deviceSpec });

    for (auto* holder : { twoIn.get(), oneIn.get() })
    {
        auto setup = holder->getDeviceManager().getAudioDeviceSetup();
        // Default channel choices are turned off so the explicit masks below are used as given.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        // twoIn gets inputs 0 and 1 and oneIn gets input 0 only; both get output 0 alone.
        setup.inputChannels.setRange (0, holder == twoIn.get() ? 2 : 1, true);
        setup.outputChannels.clear();
        setup.outputChannels.setBit (0);
        ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");
        holder->getMuteValue() = false;
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! twoIn->muteInput.load() && ! oneIn->muteInput.load(); }));
    pumpMessagesFor (100); // both processors past their first timer tick

    auto& stereoIn = joxtram (*twoIn);
    auto& monoIn = joxtram (*oneIn);
    // These confirm the processor layout the device setup produced: stereo in and mono out for
    // twoIn, one input for oneIn.
    ASSERT_EQ (stereoIn.getTotalNumInputChannels(), 2);
    ASSERT_EQ (stereoIn.getTotalNumOutputChannels(), 1);
    ASSERT_EQ (monoIn.getTotalNumInputChannels(), 1);

    // Channel 1 carries a loud 3 kHz tone. Channel 0 carries a 110 Hz tone of amplitude 0.3 whose
    // decay restarts every 0.25 s through the fmod. Any trace of channel 1 in the output or meters
    // makes the two holders differ.
    const auto input = [] (int channel, juce::int64 n)
    {
        const auto t = (double) n / 44100.0;
        if (channel == 1)
            return 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t);
        return (float) (0.3 * std::exp (-8.0 * std::fmod (t, 0.25)) * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t));
    };

    auto* twoDevice = currentFakeDevice (twoIn->getDeviceManager());
    auto* oneDevice = currentFakeDevice (oneIn->getDeviceManager());
    ASSERT_TRUE (twoDevice != nullptr && oneDevice != nullptr);
    for (int b = 0; b < 60; ++b)
    {
        const auto heard = twoDevice->pump (128, input);
        const auto expected = oneDevice->pump (128, input);
        ASSERT_EQ (heard.getNumChannels(), 1);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (heard.getSample (0, i), expected.getSample (0, i)) << "block " << b << ", sample " << i;
        ASSERT_EQ (stereoIn.getInputMeterLevel(), monoIn.getInputMeterLevel()) << "block " << b;
        ASSERT_EQ (stereoIn.getOutputMeterLevel(), monoIn.getOutputMeterLevel()) << "block " << b;
    }
    // Rules out the two outputs matching only because both are silent.
    EXPECT_GT (stereoIn.getOutputMeterLevel(), 0.2f);
}

TEST_F (HolderTest, WithoutAnyDeviceTheHolderStillRuns)
{
    // Empty lists leave the fake driver with no device to open.
    deviceSpec->outputDevices = {};
    deviceSpec->inputDevices = {};
    auto holder = makeHolder();
    EXPECT_EQ (holder->getDeviceManager().getCurrentAudioDevice(), nullptr);

    holder->getMuteValue() = false;
    // Unmuting works without a device; starting a recording returns this message instead.
    EXPECT_EQ (holder->startRecording (settings.folder.getFile()), "No active audio device is available.");
}

namespace
{
// The program's own settings file, written a moment after a change as the program writes
// it some seconds after one; each save it makes is counted.
class SessionKeeping : public JuceTest
{
protected:
    // The temporary file's name is used as a folder path; SetUp creates the directory and TearDown
    // removes it with its contents.
    juce::TemporaryFile folderHolder;
    // A fresh StandaloneSettingsFile over this path reads what a new start would read.
    juce::File file = folderHolder.getFile().getChildFile ("JOXTRAM.settings");
    std::unique_ptr<StandaloneSettingsFile> settings;
    std::shared_ptr<FakeDeviceSpec> deviceSpec = makeFakeSpec();
    std::unique_ptr<ZyrStandalonePluginHolder> holder;
    // Holds one entry per save the settings file reports, in order.
    std::vector<FileWriting::Outcome> saves;

    void SetUp() override
    {
        ASSERT_TRUE (folderHolder.getFile().createDirectory().wasOk());
        auto options = standaloneSettingsOptions();
        // A shortened save delay, so a change is written within the tests' waits.
        options.millisecondsBeforeSaving = 200;
        settings = std::make_unique<StandaloneSettingsFile> (file, options);
        holder = makeFakeHolder (settings.get(), { deviceSpec });
        // Set after the holder exists, so only saves from here on are counted.
        settings->onSaveOutcome = [this] (FileWriting::Outcome o) { saves.push_back (o); };
    }

    void TearDown() override
    {
        // The holder goes first because it was given settings.get() and must not outlive it.
        holder = nullptr;
        settings = nullptr;
        folderHolder.getFile().deleteRecursively();
    }

    // What the next start would read.
    juce::String onDisk (const char* key) const
    {
        // A separate reader over the same path, so changes still pending in settings do not show.
        return StandaloneSettingsFile (file, standaloneSettingsOptions()).getValue (key);
    }

    // True once the pending save has run, false if ms milliseconds pass first.
    bool writtenWithin (int ms) { return pumpMessagesUntil ([this] { return ! settings->needsToBeSaved(); }, ms); }

    JoxtramAudioProcessor& joxtram() { return *dynamic_cast<JoxtramAudioProcessor*> (holder->getProcessor()); }
};
} // namespace

TEST_F (SessionKeeping, TheSoundDeviceAndMuteAreWrittenSecondsAfterAChange)
{
    // The first keepSession and wait write the starting session, so each change below is compared
    // with a file already in step; the counted saves are then cleared.
    holder->keepSession();
    ASSERT_TRUE (writtenWithin (2000));
    saves.clear();

    // Each part of the session on its own, then the three at once, as the program's own
    // check finds them (driven here by hand).
    const std::function<void()> changes[] {
        [&] { setParameter (joxtram(), "inputGain", 7.0f); },
        [&] { holder->getMuteValue() = false; },
        [&]
        {
            auto setup = holder->getDeviceManager().getAudioDeviceSetup();
            setup.bufferSize = 256;
            ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");
        },
        [&]
        {
            // The fourth change moves all three parts at once, so each differs from what the
            // earlier changes left.
            setParameter (joxtram(), "inputGain", -3.0f);
            holder->getMuteValue() = true;
            auto setup = holder->getDeviceManager().getAudioDeviceSetup();
            setup.bufferSize = 128;
            ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");
        },
    };

    for (const auto& change : changes)
    {
        // Snapshot of the three keys on disk before the change; after the write, the tuple as a
        // whole must differ.
        const auto before = std::make_tuple (onDisk (StandaloneProperties::filterState), onDisk (StandaloneProperties::shouldMuteInput),
                                             onDisk (StandaloneProperties::audioSetup));
        change();
        holder->keepSession();
        EXPECT_TRUE (writtenWithin (2000));
        EXPECT_NE (std::make_tuple (onDisk (StandaloneProperties::filterState), onDisk (StandaloneProperties::shouldMuteInput),
                                    onDisk (StandaloneProperties::audioSetup)),
                   before);
    }
    // Four changes, four saves, each reported as written.
    EXPECT_EQ (saves, std::vector<FileWriting::Outcome> (4, FileWriting::Outcome::written)) << "one write per change";

    // What was written is what the next start plays.
    holder = nullptr;
    settings = nullptr;
    // A new file object with the normal save delay, so the new holder reads only what is on disk.
    settings = std::make_unique<StandaloneSettingsFile> (file, standaloneSettingsOptions());
    holder = makeFakeHolder (settings.get(), { deviceSpec });
    // -3 and mute on are the values from the last change.
    EXPECT_NEAR (joxtram().apvts.getRawParameterValue ("inputGain")->load(), -3.0f, 1.0e-4f);
    EXPECT_TRUE ((bool) holder->getMuteValue().getValue());
}

TEST_F (SessionKeeping, AKnobTurnIsOneWriteAndAnUnchangedSessionNone)
{
    holder->keepSession();
    ASSERT_TRUE (writtenWithin (2000));
    saves.clear();

    // Fifty steps of a knob, each found by the check: the file is written once, after the
    // delay of the first, with the last step in it.
    for (int step = 0; step < 50; ++step)
    {
        // Steps 0 to 49 at 0.2 each end at 9.8, and each step is found by its own keepSession
        // call.
        setParameter (joxtram(), "inputGain", (float) step * 0.2f);
        holder->keepSession();
    }
    EXPECT_TRUE (writtenWithin (2000));
    // The delay starts with the first step and the later steps join the same pending save, giving
    // one write.
    EXPECT_EQ (saves.size(), 1u);
    // The file matches the in-memory value, so the last step is included.
    EXPECT_EQ (onDisk (StandaloneProperties::filterState), settings->getValue (StandaloneProperties::filterState));

    // Nothing changed: checking again writes nothing.
    for (int check = 0; check < 5; ++check)
        holder->keepSession();
    // keepSession on an unchanged session marks nothing for saving.
    EXPECT_FALSE (settings->needsToBeSaved());
    // 300 ms is longer than the 200 ms delay, so any save would have happened by now.
    pumpMessagesFor (300);
    EXPECT_EQ (saves.size(), 1u);
}

TEST_F (SessionKeeping, TheProgramChecksTheSessionByItself)
{
    // Brings the file in step first, so the mute is the only change left.
    holder->keepSession();
    ASSERT_TRUE (writtenWithin (2000));

    holder->getMuteValue() = false;
    // No keepSession is called here, so the holder's own timer must find the change; the wait
    // allows one check interval plus slack, and "0" is how a false mute is stored.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return onDisk (StandaloneProperties::shouldMuteInput) == "0"; },
                                    ZyrStandalonePluginHolder::sessionCheckMs + 2000))
        << "the check runs on the message thread every " << ZyrStandalonePluginHolder::sessionCheckMs << " ms";
}
