/*
 * Exercises restoreStandaloneAudioSetup and its helpers against fake device types. It covers which
 * driver type is chosen, buffer-size rules, the output pair, one remembered input per driver and
 * device, fallback of device names, runs with no settings or devices, a bound on reruns, and the
 * returned open error. The fixture keeps one temporary settings file and one AudioDeviceManager. A
 * typical test registers a fake type with addType, calls open, then alternates apply (change the
 * live setup) with restore (run the policy), and reads the result back through setup(). Types must
 * be added before open, because initialise only sees types registered by then.
 */
#include "StandaloneDevicePreferences.h"
#include "StandaloneProperties.h"
#include "StandaloneTestSupport.h"

using namespace juce::joxtram_standalone;

namespace
{
class DevicePolicyTest : public JuceTest
{
protected:
    TemporarySettings settings;
    juce::AudioDeviceManager dm;

    // Returns the spec that the fake type also holds, so a test can keep editing what the driver
    // lists or refuses after registration, and restore sees the edits.
    std::shared_ptr<FakeDeviceSpec> addType (const juce::String& name)
    {
        auto deviceSpec = makeFakeSpec (name);
        dm.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (deviceSpec));
        return deviceSpec;
    }

    // Opens with one input and two outputs, a preferred 128-sample buffer and only input channel
    // 0. A non-empty storedType becomes a DEVICESETUP element whose deviceType attribute steers
    // initialise toward that type.
    void open (const juce::String& storedType = {})
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.bufferSize = 128;
        setup.inputChannels.setBit (0);
        setup.useDefaultInputChannels = false;

        std::unique_ptr<juce::XmlElement> state;
        if (storedType.isNotEmpty())
        {
            state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
            state->setAttribute ("deviceType", storedType);
        }

        dm.initialise (1, 2, state.get(), true, {}, &setup);
        // Stores an empty setup under audioSetup so restore always finds a saved entry, which lets
        // DriverChoice check whether the policy removes it.
        settings.file->setValue (StandaloneProperties::audioSetup, "<DEVICESETUP/>");
    }

    juce::String restore (bool* changed = nullptr)
    {
        return restoreStandaloneAudioSetup (dm, settings.file.get(), 1, 2, changed);
    }

    juce::AudioDeviceManager::AudioDeviceSetup setup() const { return dm.getAudioDeviceSetup(); }

    // Copies the live setup, lets the caller edit it, and applies it as a chosen device. The
    // assertion stops the test if the manager reports any error.
    void apply (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
    {
        auto s = setup();
        change (s);
        ASSERT_EQ (dm.setAudioDeviceSetup (s, true), "");
    }

    static juce::BigInteger bits (std::initializer_list<int> set)
    {
        juce::BigInteger b;
        for (auto i : set)
            b.setBit (i);
        return b;
    }
};
}

TEST_F (DevicePolicyTest, DriverChoice)
{
    // setupDropped expects the stored audioSetup key to be removed. In these cases that happens
    // exactly when restore switches away from the first registered type that initialise opened:
    // Windows Audio to ASIO is dropped, while staying on ALSA is not.
    struct Case { const char* name; juce::StringArray types; juce::String preferred; juce::String expected; bool setupDropped; };
    const Case cases[] {
        { "ASIO is taken when nothing is preferred", { "Windows Audio", "ASIO" }, {}, "ASIO", true },
        { "an installed preference is kept", { "Windows Audio", "ASIO" }, "Windows Audio", "Windows Audio", false },
        { "a missing preference falls back to ASIO", { "Windows Audio", "ASIO" }, "Gone", "ASIO", true },
        { "ALSA and JACK leave the current type", { "ALSA", "JACK" }, {}, "ALSA", false },
        { "JACK when the user picked it", { "ALSA", "JACK" }, "JACK", "JACK", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh manager per case keeps device types from piling up. The shared settings file is
        // reset a few lines below instead.
        juce::AudioDeviceManager local;
        for (const auto& t : c.types)
            local.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (makeFakeSpec (t)));

        local.initialise (1, 2, nullptr, true);
        settings.file->setValue (StandaloneProperties::audioSetup, "<DEVICESETUP/>");
        if (c.preferred.isNotEmpty())
            setPreferredDriverType (settings.file.get(), c.preferred);
        else
            clearPreferredDriverType (settings.file.get());

        EXPECT_EQ (restoreStandaloneAudioSetup (local, settings.file.get(), 1, 2), "");
        EXPECT_EQ (local.getCurrentAudioDeviceType(), c.expected);
        EXPECT_EQ (! settings.file->containsKey (StandaloneProperties::audioSetup), c.setupDropped);
        EXPECT_NE (local.getCurrentAudioDevice(), nullptr);
        // Even the preference "Gone", whose driver is not installed, must come back unchanged, so
        // restore never rewrites the preference.
        EXPECT_EQ (getPreferredDriverType (settings.file.get()), c.preferred) << "a missing driver's preference stays stored";
    }
}

TEST_F (DevicePolicyTest, BufferSizeRules)
{
    // fixed is the size the fake reports it runs at, noCurrent makes it report no current size,
    // stored is the preferred size handed to initialise, and expectedRequest is the size restore
    // must ask the driver for.
    struct Case { const char* name; juce::Array<int> available; int fixed; bool noCurrent; int stored; int expectedRequest; };
    const Case cases[] {
        { "a non-standard size the driver runs at stays", { 64, 96, 128 }, 96, false, 128, 96 },
        { "a driver without a current size gets 128", { 64, 128, 256 }, 0, true, 0, 128 },
        { "a driver listing only 48 and 96 keeps its size", { 48, 96 }, 48, false, 128, 48 },
        { "a standard stored size is kept", { 64, 128, 256, 512 }, 0, false, 256, 256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioDeviceManager local;
        auto deviceSpec = makeFakeSpec();
        deviceSpec->bufferSizes = c.available;
        deviceSpec->fixedBufferSize = c.fixed;
        deviceSpec->reportsNoCurrentSize = c.noCurrent;
        local.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (deviceSpec));

        juce::AudioDeviceManager::AudioDeviceSetup preferred;
        preferred.bufferSize = c.stored;
        local.initialise (1, 2, nullptr, true, {}, &preferred);

        EXPECT_EQ (restoreStandaloneAudioSetup (local, settings.file.get(), 1, 2), "");
        // A driver running at 96 keeps 96 even though 128 was stored. A driver listing only 48 and
        // 96 keeps its 48, because neither value is a standard size, as the last test shows.
        EXPECT_EQ (deviceSpec->lastRequestedSize, c.expectedRequest);
        // The running size is only checked where the fake reports one.
        if (! c.noCurrent)
        {
            EXPECT_EQ (local.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.expectedRequest);
        }
    }
}

TEST_F (DevicePolicyTest, PlaysThroughTheWantedOutputs)
{
    auto deviceSpec = addType ("Fake");
    deviceSpec->outputChannels = { "Out 1", "Out 2", "Out 3", "Out 4" };
    open();

    apply ([] (auto& s) { s.outputChannels = bits ({ 0, 1, 2, 3 }); s.useDefaultOutputChannels = false; });
    EXPECT_EQ (restore(), "");
    // With four outputs open, the policy keeps only bits 0 and 1.
    EXPECT_EQ (setup().outputChannels, bits ({ 0, 1 })) << "four outputs become the lowest two";

    apply ([] (auto& s) { s.outputChannels = bits ({ 1, 3 }); s.useDefaultOutputChannels = false; });
    EXPECT_EQ (restore(), "");
    EXPECT_EQ (setup().outputChannels, bits ({ 1, 3 })) << "a chosen pair stays";

    apply ([] (auto& s) { s.outputChannels.clear(); s.useDefaultOutputChannels = false; });
    EXPECT_EQ (restore(), "");
    // An empty output mask is not left to the default flag: bits 0 and 1 are set explicitly and
    // useDefaultOutputChannels stays false.
    EXPECT_EQ (setup().outputChannels, bits ({ 0, 1 })) << "no output at all: the first two are switched on";
    EXPECT_FALSE (setup().useDefaultOutputChannels);
}

TEST_F (DevicePolicyTest, ListensToExactlyOneRememberedInputPerDriverAndDevice)
{
    auto deviceSpec = addType ("Fake");
    deviceSpec->inputDevices = { "Interface A", "Interface B" };
    deviceSpec->inputChannels = { "In 1", "In 2", "In 3", "In 4" };
    open();

    apply ([] (auto& s) { s.inputChannels = bits ({ 0, 2 }); });
    EXPECT_EQ (restore(), "");
    // With nothing remembered and channels 0 and 2 open, only the lowest open channel is kept.
    EXPECT_EQ (setup().inputChannels, bits ({ 0 })) << "two inputs with nothing remembered: channel 0";

    // The user picks input 3 on interface A.
    apply ([] (auto& s) { s.inputChannels = bits ({ 2 }); });
    EXPECT_EQ (restore(), "");
    // A single open input is remembered by its channel name, not its index.
    EXPECT_EQ (getRememberedInput (dm, settings.file.get()), "In 3");
    const auto keyA = lastInputPropertyKey (dm, settings.file.get());

    // Interface B has its own memory.
    apply ([] (auto& s) { s.inputDeviceName = "Interface B"; s.inputChannels = bits ({ 1, 3 }); });
    EXPECT_EQ (restore(), "");
    EXPECT_EQ (setup().inputChannels, bits ({ 0 }));
    EXPECT_NE (lastInputPropertyKey (dm, settings.file.get()), keyA);
    EXPECT_EQ (getRememberedInput (dm, settings.file.get()), "In 1");

    // Back on A with two inputs open, the remembered input 3 wins.
    apply ([] (auto& s) { s.inputDeviceName = "Interface A"; s.inputChannels = bits ({ 0, 1 }); });
    EXPECT_EQ (restore(), "");
    // Channels 0 and 1 are replaced by bit 2, because A's stored name "In 3" outranks whatever is
    // currently open.
    EXPECT_EQ (setup().inputChannels, bits ({ 2 }));

    // The key: type and input device, hashed, in lower-case hexadecimal.
    const juce::String text = "Fake|Interface A";
    // The key is the prefix followed by the hex of the 64-bit hash of "type|input device name".
    EXPECT_EQ (keyA, "joxtramStandaloneLastInput_" + juce::String::toHexString ((juce::int64) text.hashCode64()));
    // 27 is the length of the prefix "joxtramStandaloneLastInput_", so only the hash digits
    // remain.
    EXPECT_TRUE (keyA.substring (27).containsOnly ("0123456789abcdef"));

    clearRememberedInputs (settings.file.get());
    EXPECT_EQ (getRememberedInput (dm, settings.file.get()), "");
    // Clearing removes every key containing "LastInput", not just the current device's entry.
    EXPECT_EQ (settings.file->getAllProperties().getAllKeys().joinIntoString (",").contains ("LastInput"), false);
}

TEST_F (DevicePolicyTest, DeviceNamesFollowWhatTheDriverLists)
{
    auto deviceSpec = addType ("Fake");
    deviceSpec->outputDevices = { "Out A", "Out B" };
    deviceSpec->inputDevices = { "In A", "In B" };
    deviceSpec->defaultOutput = 1;
    deviceSpec->defaultInput = 7; // beyond the list: the first name
    open();

    EXPECT_EQ (restore(), "");
    // defaultOutput 1 selects the second listed name.
    EXPECT_EQ (setup().outputDeviceName, "Out B") << "the driver's default output";
    EXPECT_EQ (setup().inputDeviceName, "In A");

    // Editing the shared spec after open changes what the driver lists, so restore must replace
    // names that vanished.
    deviceSpec->outputDevices = { "Out C", "Out D" };
    deviceSpec->inputDevices = { "In C" };
    EXPECT_EQ (restore(), "");
    EXPECT_EQ (setup().outputDeviceName, "Out D") << "a device that is gone gives way to the default";
    EXPECT_EQ (setup().inputDeviceName, "In C");

    // A driver without separate inputs uses one name for both.
    juce::AudioDeviceManager shared;
    auto single = makeFakeSpec ("Single");
    // With no separate input list, the input device name is the output name, and exactly one input
    // channel is opened on it.
    single->separateInputsAndOutputs = false;
    single->outputDevices = { "Card" };
    shared.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (single));
    shared.initialise (1, 2, nullptr, true);
    // A null settings file is accepted, so nothing is read or remembered.
    EXPECT_EQ (restoreStandaloneAudioSetup (shared, nullptr, 1, 2), "");
    EXPECT_EQ (shared.getAudioDeviceSetup().inputDeviceName, "Card");
    EXPECT_EQ (shared.getAudioDeviceSetup().inputChannels.countNumberOfSetBits(), 1);
}

TEST_F (DevicePolicyTest, RunsWithoutSettingsDevicesOrChannels)
{
    auto deviceSpec = addType ("Fake");
    deviceSpec->inputChannels = {};
    open();
    EXPECT_EQ (restoreStandaloneAudioSetup (dm, nullptr, 1, 2), "");
    // With no input channels listed, the policy does not invent an input bit.
    EXPECT_TRUE (setup().inputChannels.isZero()) << "a device without inputs keeps none";
    // Both lookups return an empty string rather than failing when settings are null.
    EXPECT_EQ (lastInputPropertyKey (dm, nullptr), "");
    EXPECT_EQ (getPreferredDriverType (nullptr), "");

    juce::AudioDeviceManager empty;
    auto none = makeFakeSpec ("Empty");
    none->outputDevices = {};
    none->inputDevices = {};
    empty.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (none));
    empty.initialise (1, 2, nullptr, true);
    EXPECT_EQ (restoreStandaloneAudioSetup (empty, settings.file.get(), 1, 2), "");
    // A type listing no devices yields no error and leaves no device open.
    EXPECT_EQ (empty.getCurrentAudioDevice(), nullptr);
}

TEST_F (DevicePolicyTest, ADriverThatRefusesOneInputCannotMakeThePolicyLoop)
{
    auto deviceSpec = addType ("Fake");
    deviceSpec->refuseSingleInput = true;
    open();

    // A caller that reruns the policy until it changes nothing, as on change messages.
    const auto opensBefore = deviceSpec->opens;
    int runs = 0;
    // The loop stops when restore reports no change, or after ten runs as a guard. The assertions
    // below require it to settle within two runs and four opens.
    for (bool changed = true; changed && runs < 10; ++runs)
        EXPECT_EQ (restore (&changed), "");

    EXPECT_LE (runs, 2);
    EXPECT_LE (deviceSpec->opens - opensBefore, 4);
    EXPECT_NE (dm.getCurrentAudioDevice(), nullptr);
}

TEST_F (DevicePolicyTest, OpenErrorsAreReturned)
{
    auto deviceSpec = addType ("Fake");
    deviceSpec->outputDevices = { "Out A", "Out B" };
    open();

    // Shrinking the output list to Out B pushes restore into a reopen, which the fake fails with
    // this message.
    deviceSpec->openError = "The device is busy.";
    deviceSpec->outputDevices = { "Out B" };
    // The driver's error text is returned verbatim.
    EXPECT_EQ (restore(), "The device is busy.");
}

TEST (StandardBufferSizes, OfferedInAscendingOrderOnce)
{
    // Only standard sizes are kept, sorted and without duplicates. 128 appears once, while 96, 48
    // and 4096 are dropped in this example.
    EXPECT_EQ (standardBufferSizesOffered ({ 2048, 96, 128, 16, 128, 4096, 48 }), (juce::Array<int> { 16, 128, 2048 }));
    EXPECT_TRUE (standardBufferSizesOffered ({ 48, 96 }).isEmpty());
}
