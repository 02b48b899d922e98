// The audio settings window on sound cards that exist only in memory: what its controls
// show, what each control does to the device, the device policy after the user's changes
// and its loop guard, RESET AUDIO, and the overlay's keys and clicks.
#include "StandaloneDevicePreferences.h"
#include "StandaloneProperties.h"
#include "StandaloneSettings.h"
#include "StandaloneTestSupport.h"
#include "UiTestSupport.h"

using namespace juce::joxtram_standalone;

namespace
{
// Two fake driver types, Fake and Other, unless a test passes its own; open() builds the holder,
// restores the stored setup onto its device manager and builds the settings panel over both.
class SettingsWindow : public JuceTest
{
protected:
    TemporarySettings settings;
    std::shared_ptr<FakeDeviceSpec> fake = makeFakeSpec ("Fake"), other = makeFakeSpec ("Other");
    std::unique_ptr<ZyrStandalonePluginHolder> holder;
    std::unique_ptr<StandaloneSettingsComponent> panel;

    void open (std::vector<std::shared_ptr<FakeDeviceSpec>> types = {})
    {
        if (types.empty())
            types = { fake, other };
        holder = makeFakeHolder (settings.file.get(), types);
        restoreStandaloneAudioSetup (holder->getDeviceManager(), settings.file.get(), 1, 2);
        panel = std::make_unique<StandaloneSettingsComponent> (*holder, holder->getDeviceManager(), 1, 2);
    }

    // The panel refers to the holder and its device manager, so it is destroyed first.
    void TearDown() override
    {
        panel = nullptr;
        holder = nullptr;
    }

    juce::AudioDeviceManager& dm() { return holder->getDeviceManager(); }
    StyledAudioDeviceSelector& selector() { return panel->getSelector(); }
    juce::AudioDeviceManager::AudioDeviceSetup setup() { return dm().getAudioDeviceSetup(); }

    // Each item as "text=id", so one comparison checks both the labels and the ids the code
    // selects by.
    static juce::StringArray items (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return texts;
    }

    // What a choice in the list does: the selection with its change message delivered.
    static void choose (juce::ComboBox& box, const juce::String& text)
    {
        // A text not in the list selects nothing; sendNotificationSync runs the box's change
        // handling before choose returns, so any device reopen has happened by then.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
    }
};
} // namespace

TEST_F (SettingsWindow, ControlsShowTheOpenDevice)
{
    fake->outputDevices = { "Fake Out", "Second Out" };
    fake->sampleRates = { 44100.0, 48000.0, 96000.0 };
    // 100 and 4096 are offered by the driver but must not be listed.
    fake->bufferSizes = { 32, 64, 100, 128, 256, 4096 };
    open();

    auto& s = selector();
    EXPECT_EQ (items (s.getDriverBox()), juce::StringArray ({ "Fake=1", "Other=2" }));
    EXPECT_EQ (s.getDriverBox().getText(), "Fake");
    EXPECT_EQ (items (s.getSampleRateBox()), juce::StringArray ({ "44100 Hz=44100", "48000 Hz=48000", "96000 Hz=96000" }));
    // With no stored setup, the first listed rate and 128 samples are open.
    EXPECT_EQ (s.getSampleRateBox().getSelectedId(), 44100);
    EXPECT_EQ (items (s.getBufferSizeBox()), juce::StringArray ({ "32 samples=32", "64 samples=64", "128 samples=128", "256 samples=256" }))
        << "only the standard sizes";
    EXPECT_EQ (s.getBufferSizeBox().getSelectedId(), 128);
    EXPECT_EQ (items (s.getOutputDeviceBox()), juce::StringArray ({ "Fake Out=1", "Second Out=2" }));
    EXPECT_EQ (s.getOutputDeviceBox().getSelectedId(), 1);
    EXPECT_EQ (s.getInputDeviceBox().getText(), "Fake In");

    EXPECT_EQ (s.getOutputGrid().getNumChannels(), 2);
    EXPECT_TRUE (s.getOutputGrid().getButton (0).getToggleState());
    EXPECT_TRUE (s.getOutputGrid().getButton (1).getToggleState());
    EXPECT_EQ (s.getOutputGrid().getButton (1).getButtonText(), "Out 2");
    EXPECT_TRUE (s.getInputGrid().getButton (0).getToggleState());
    EXPECT_FALSE (s.getInputGrid().getButton (1).getToggleState());

    for (auto* c : { (juce::Component*) &s.getSampleRateBox(), (juce::Component*) &s.getBufferSizeBox(),
                     (juce::Component*) &s.getTestButton(), (juce::Component*) &s.getDriverBox() })
        EXPECT_TRUE (c->isEnabled());
}

TEST_F (SettingsWindow, PanelLayoutWithTheSelectorLaidOutAfterEveryRefill)
{
    open();
    EXPECT_EQ (panel->getBounds().getWidth(), 644);
    EXPECT_EQ (panel->getHeight(), 608);
    // 612 wide at x 16 leaves 16 pixels on both sides of the 644-wide panel.
    EXPECT_EQ (selector().getBounds(), juce::Rectangle<int> (16, 48, 612, 496));

    // The selector shrinks itself when it refills; the panel puts it back.
    selector().refresh();
    EXPECT_EQ (selector().getBounds(), juce::Rectangle<int> (16, 48, 612, 496));

    auto& s = selector();
    // Rows are 40 apart (32 high plus 8); the right-hand controls end at 596, 16 inside the
    // 612-wide selector.
    EXPECT_EQ (s.getSampleRateBox().getBounds(), juce::Rectangle<int> (160, 16, 260, 32));
    EXPECT_EQ (s.getDriverBox().getBounds(), juce::Rectangle<int> (428, 16, 168, 32));
    EXPECT_EQ (s.getBufferSizeBox().getBounds(), juce::Rectangle<int> (160, 56, 436, 32));
    EXPECT_EQ (s.getOutputDeviceBox().getBounds(), juce::Rectangle<int> (160, 96, 330, 32));
    EXPECT_EQ (s.getTestButton().getBounds(), juce::Rectangle<int> (518, 96, 78, 32));
    // Each channel frame is 144 high with its viewport 8 pixels inside: 136 + 8 = 144, 436 − 16 =
    // 420. The input row starts 8 below the output frame, at 136 + 144 + 8 = 288.
    EXPECT_EQ (s.getOutputFrame(), juce::Rectangle<int> (160, 136, 436, 144));
    EXPECT_EQ (s.getOutputViewport().getBounds(), juce::Rectangle<int> (168, 144, 420, 128));
    EXPECT_EQ (s.getInputDeviceBox().getBounds(), juce::Rectangle<int> (160, 288, 298, 32));
    EXPECT_EQ (s.getLevelMeter().getBounds(), juce::Rectangle<int> (486, 292, 110, 24));
    EXPECT_EQ (s.getInputFrame(), juce::Rectangle<int> (160, 328, 436, 144));
    EXPECT_EQ (s.getInputViewport().getBounds(), juce::Rectangle<int> (168, 336, 420, 128));

    // The bottom row sits at 552, 8 below the selector's bottom edge 48 + 496; RESET is centred,
    // (644 − 132) / 2 = 256, and CLOSE ends at 628, 16 from the right.
    EXPECT_EQ (panel->getMuteButton().getBounds(), juce::Rectangle<int> (16, 552, 110, 32));
    EXPECT_EQ (panel->getResetButton().getBounds(), juce::Rectangle<int> (256, 552, 132, 32));
    EXPECT_EQ (panel->getCloseButton().getBounds(), juce::Rectangle<int> (518, 552, 110, 32));
    EXPECT_EQ (panel->getBrandLabel().getX(), 16);
    EXPECT_EQ (panel->getTitleLabel().getX(), panel->getBrandLabel().getRight());
    EXPECT_GT (panel->getBrandLabel().getWidth(), 40);
}

TEST_F (SettingsWindow, ChannelGridsTwoColumnsRowsThirtyApart)
{
    fake->inputChannels.clear();
    for (int i = 1; i <= 8; ++i)
        fake->inputChannels.add ("In " + juce::String (i));
    fake->outputChannels = { "L" };
    open();

    auto& grid = selector().getInputGrid();
    ASSERT_EQ (grid.getNumChannels(), 8);
    EXPECT_EQ (grid.getBounds().getWidth(), 396);
    // Eight channels in two columns make four rows 30 apart with 24-high buttons: 4 × 30 − 6 =
    // 114.
    EXPECT_EQ (grid.getHeight(), 4 * 30 - 6);
    EXPECT_EQ (grid.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 144, 24));
    // The second column starts at x 201; button 6 is in the fourth row, at y 3 × 30 = 90.
    EXPECT_EQ (grid.getButton (1).getBounds(), juce::Rectangle<int> (201, 0, 144, 24));
    EXPECT_EQ (grid.getButton (6).getBounds(), juce::Rectangle<int> (0, 90, 144, 24));
    EXPECT_EQ ((int) grid.getButton (5).getProperties()["channelIndex"], 5);
    EXPECT_EQ (selector().getOutputGrid().getHeight(), 24);

    // Fewer channels later: the surplus buttons go.
    grid.setChannelNames ({ "A", "B", "C" });
    EXPECT_EQ (grid.getNumChannels(), 3);
    // Three channels take two rows, 2 × 30 − 6 = 54; no channels give a height of 0.
    EXPECT_EQ (grid.getHeight(), 54);
    grid.setChannelNames ({});
    EXPECT_EQ (grid.getHeight(), 0);
}

TEST_F (SettingsWindow, ANonStandardDriverBufferIsShownNotSelected)
{
    fake->bufferSizes = { 48, 96, 128, 256 };
    fake->fixedBufferSize = 96;
    open();

    auto& box = selector().getBufferSizeBox();
    EXPECT_EQ (dm().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 96);
    // 96 is not a standard size, so nothing is selected and the open size appears as the empty
    // box's text; of the driver's sizes only 128 and 256 are listed.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Current driver buffer: 96 samples");
    EXPECT_EQ (items (box), juce::StringArray ({ "128 samples=128", "256 samples=256" }));
}

TEST_F (SettingsWindow, RateAndBufferChoicesReopenTheDevice)
{
    open();
    choose (selector().getSampleRateBox(), "48000 Hz");
    EXPECT_EQ (dm().getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (selector().getSampleRateBox().getSelectedId(), 48000);

    choose (selector().getBufferSizeBox(), "256 samples");
    EXPECT_EQ (dm().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (selector().getBufferSizeBox().getSelectedId(), 256);
    EXPECT_EQ (setup().inputChannels.countNumberOfSetBits(), 1) << "the policy still holds";
}

TEST_F (SettingsWindow, ADriverChoiceIsRememberedAndTheSetupStartsOver)
{
    other->inputChannels = { "A", "B", "C" };
    open();
    // A value the driver change is expected to remove.
    settings.file->setValue (StandaloneProperties::audioSetup, "<DEVICESETUP/>");

    choose (selector().getDriverBox(), "Other");
    EXPECT_EQ (dm().getCurrentAudioDeviceType(), "Other");
    EXPECT_EQ (getPreferredDriverType (settings.file.get()), "Other");
    // The old driver's stored setup is gone, so the new driver starts from the policy instead.
    EXPECT_FALSE (settings.file->containsKey (StandaloneProperties::audioSetup));

    // The policy ran on the new driver: one input, two outputs, a standard buffer.
    auto* device = dm().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (standardBufferSizesOffered (device->getAvailableBufferSizes()).contains (device->getCurrentBufferSizeSamples()));
    EXPECT_EQ (selector().getInputGrid().getNumChannels(), 3);
    EXPECT_EQ (selector().getDriverBox().getText(), "Other");
}

TEST_F (SettingsWindow, DeviceChoicesFollowTheDriversKindOfDeviceList)
{
    fake->inputDevices = { "Fake In", "Second In" };
    open();
    choose (selector().getInputDeviceBox(), "Second In");
    EXPECT_EQ (setup().inputDeviceName, "Second In");
    EXPECT_EQ (setup().outputDeviceName, "Fake Out");
    EXPECT_EQ (setup().inputChannels.countNumberOfSetBits(), 1);

    // A driver with one list for both directions opens the same device both ways.
    auto combined = makeFakeSpec ("Duplex");
    // One device list for both directions, so a choice in the input box opens the same card for
    // output.
    combined->separateInputsAndOutputs = false;
    combined->outputDevices = { "Card A", "Card B" };
    // open() replaces the holder while panel still refers to it, so the panel is removed first.
    panel = nullptr;
    open ({ combined });
    choose (selector().getInputDeviceBox(), "Card B");
    EXPECT_EQ (setup().outputDeviceName, "Card B");
    EXPECT_EQ (setup().inputDeviceName, "Card B");
    EXPECT_EQ (selector().getOutputDeviceBox().getText(), "Card B");
}

TEST_F (SettingsWindow, TheLastOutputStaysAndExactlyOneInputListens)
{
    fake->outputChannels = { "Out 1", "Out 2", "Out 3" };
    fake->inputChannels = { "In 1", "In 2", "In 3" };
    open();
    auto& outputs = selector().getOutputGrid();
    auto& inputs = selector().getInputGrid();
    // The policy opens the first two of three outputs.
    EXPECT_EQ (setup().outputChannels.toInteger(), 0b011);

    outputs.getButton (2).triggerClick();
    pumpMessages();
    // From 0b011 a third output is refused; switching 0 off leaves 0b010; the last output, 1,
    // cannot go; then 2 joins it for 0b110.
    EXPECT_EQ (setup().outputChannels.toInteger(), 0b011) << "two outputs at most";

    outputs.getButton (0).triggerClick();
    pumpMessages();
    EXPECT_EQ (setup().outputChannels.toInteger(), 0b010);
    EXPECT_FALSE (outputs.getButton (0).getToggleState());

    outputs.getButton (1).triggerClick();
    pumpMessages();
    EXPECT_EQ (setup().outputChannels.toInteger(), 0b010) << "the last output cannot be switched off";
    EXPECT_TRUE (outputs.getButton (1).getToggleState());

    outputs.getButton (2).triggerClick();
    pumpMessages();
    EXPECT_EQ (setup().outputChannels.toInteger(), 0b110);

    inputs.getButton (2).triggerClick();
    pumpMessages();
    // Inputs are exclusive: clicking 2 leaves only bit 2 set and stores In 3 as the remembered
    // input for this device.
    EXPECT_EQ (setup().inputChannels.toInteger(), 0b100);
    EXPECT_EQ (getRememberedInput (dm(), settings.file.get()), "In 3");

    inputs.getButton (2).triggerClick();
    pumpMessages();
    EXPECT_EQ (setup().inputChannels.toInteger(), 0b100) << "clicking the listening input keeps it";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (inputs.getButton (i).getToggleState(), i == 2);
}

TEST_F (SettingsWindow, ResetForgetsThePreferencesAndPrefersAsio)
{
    auto asio = makeFakeSpec ("ASIO Fake");
    // The player picked the other driver (a driver switch takes the framework 1.5 s, so
    // the test starts there) and another input.
    setPreferredDriverType (settings.file.get(), "Fake");
    open ({ fake, asio });
    ASSERT_EQ (dm().getCurrentAudioDeviceType(), "Fake");
    rememberLastInput (dm(), settings.file.get(), "In 2");
    const auto fakeInputKey = lastInputPropertyKey (dm(), settings.file.get());
    settings.file->setValue (StandaloneProperties::audioSetup, "<DEVICESETUP/>");

    panel->getResetButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (dm().getCurrentAudioDeviceType(), "ASIO Fake");
    EXPECT_EQ (getPreferredDriverType (settings.file.get()), "");
    // Forgotten; the session, kept as it goes, may already hold the set-up now in use (the
    // switch takes the framework longer than the holder waits between two looks).
    EXPECT_NE (settings.file->getValue (StandaloneProperties::audioSetup), "<DEVICESETUP/>");
    // Writing the session now stores the set-up in use, which names the ASIO driver.
    holder->keepSession();
    EXPECT_EQ (settings.file->getXmlValue (StandaloneProperties::audioSetup)->getStringAttribute ("deviceType"), "ASIO Fake");
    EXPECT_FALSE (settings.file->containsKey (fakeInputKey)) << "remembered inputs are forgotten";
    EXPECT_EQ (selector().getDriverBox().getText(), "ASIO Fake");
}

TEST_F (SettingsWindow, ADriverThatIgnoresThePolicyCannotKeepTheDeviceReopening)
{
    // The fake opens a different set of inputs than the policy asks for, so each reopen could seem
    // to call for another.
    fake->refuseSingleInput = true;
    open();

    // Time-limited pumps: a policy that kept reopening would never let the queue run dry.
    selector().getInputGrid().getButton (1).triggerClick();
    pumpMessagesFor (200);
    const auto opensAfterTheClick = fake->opens;

    // Every reopen sent a change message; none of them may start the policy again.
    pumpMessagesFor (300);
    EXPECT_EQ (fake->opens, opensAfterTheClick);
    EXPECT_TRUE (selector().getLastDeviceError().isEmpty());
}

TEST_F (SettingsWindow, AnOpenErrorIsReportedAndTheControlsShowNoDevice)
{
    auto broken = makeFakeSpec ("Broken");
    // Every open of this driver type fails with this text.
    broken->openError = "The device is busy.";
    open ({ fake, broken });

    choose (selector().getDriverBox(), "Broken");
    EXPECT_EQ (selector().getLastDeviceError(), "The device is busy.");
    EXPECT_EQ (dm().getCurrentAudioDevice(), nullptr);
    // With no device, the rate, buffer and channel controls are emptied, disabled or hidden.
    EXPECT_EQ (selector().getSampleRateBox().getNumItems(), 0);
    EXPECT_EQ (selector().getSampleRateBox().getTextWhenNothingSelected(), "No sample rates");
    EXPECT_EQ (selector().getBufferSizeBox().getTextWhenNothingSelected(), "No buffer sizes");
    EXPECT_FALSE (selector().getSampleRateBox().isEnabled());
    EXPECT_FALSE (selector().getTestButton().isEnabled());
    EXPECT_FALSE (selector().getInputViewport().isVisible());
    EXPECT_FALSE (selector().getOutputChannelsLabel().isVisible());
    EXPECT_TRUE (selector().getInputFrame().isEmpty());
    EXPECT_TRUE (selector().getDriverBox().isEnabled()) << "another driver can still be picked";
}

TEST_F (SettingsWindow, MuteToggleShowsAndFlipsTheHoldersSwitch)
{
    open();
    auto& mute = panel->getMuteButton();
    EXPECT_EQ (mute.getButtonText(), "MUTED");
    EXPECT_TRUE (mute.getToggleState());
    EXPECT_TRUE ((bool) mute.getProperties()["dangerWhenOn"]);

    mute.triggerClick();
    pumpMessages();
    EXPECT_FALSE ((bool) holder->getMuteValue().getValue());
    EXPECT_EQ (mute.getButtonText(), "LIVE");

    holder->getMuteValue() = true;
    pumpMessages();
    EXPECT_EQ (mute.getButtonText(), "MUTED");
}

TEST_F (SettingsWindow, OverlayClosesOnEscapeAndOnTheDimmedAreaOnly)
{
    open();
    int closes = 0;
    auto host = createSettingsHost (std::move (panel));
    host->onClose = [&] { ++closes; };
    host->setSize (992, 769);
    // The panel is centred in the host: (992 − 644) / 2 = 174 and (769 − 608) / 2 = 80 after
    // rounding down.
    EXPECT_EQ (host->getPanel().getBounds(), juce::Rectangle<int> (174, 80, 644, 608));

    // Only Escape is consumed; other keys return false and pass on.
    EXPECT_FALSE (host->keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);

    OffscreenWindow window (*host);
    window.click ({ 500.0f, 300.0f });   // inside the panel
    EXPECT_EQ (closes, 1);
    window.pause();
    window.click ({ 40.0f, 40.0f });     // the dimmed area
    EXPECT_EQ (closes, 2);

    host->getPanel().getCloseButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (closes, 3) << "CLOSE asks the host";

    // Starts fully transparent, so the pixel read back is exactly what the host painted over the
    // dimmed area, half-transparent black.
    juce::Image image (juce::Image::ARGB, 992, 769, true);
    {
        juce::Graphics g (image);
        host->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0x80000000u);
}

TEST_F (SettingsWindow, OnlyPickingADeviceReplacesAStoredOneThatIsNotThere)
{
    fake->outputDevices = { "Fake Out", "Second Out" };
    const auto stored = juce::parseXML (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Scarlett Out" audioInputDeviceName="Fake In"/>)");
    settings.file->setValue (StandaloneProperties::audioSetup, stored.get());
    open();
    ASSERT_EQ (holder->getMissingSavedDevice(), "Scarlett Out");

    // A rate, a size or a channel on the stand-in is no choice of a device.
    choose (selector().getBufferSizeBox(), "256 samples");
    selector().channelToggled (1, true);
    EXPECT_EQ (holder->getMissingSavedDevice(), "Scarlett Out");

    choose (selector().getOutputDeviceBox(), "Second Out");
    EXPECT_TRUE (holder->getMissingSavedDevice().isEmpty());
    // Once a device is picked, the saved setup stores it in place of the missing one.
    holder->saveAudioDeviceState();
    EXPECT_EQ (settings.file->getXmlValue (StandaloneProperties::audioSetup)->getStringAttribute ("audioOutputDeviceName"), "Second Out");

    // A driver choice and RESET AUDIO are choices too.
    for (const auto& pick : std::vector<std::function<void()>> { [&] { choose (selector().getDriverBox(), "Other"); },
                                                                 [&] { selector().resetAudio(); } })
    {
        // Each pass starts again from the stored missing device with no preferred driver, so the
        // pick is the only change.
        panel = nullptr;
        holder = nullptr;
        settings.file->setValue (StandaloneProperties::audioSetup, stored.get());
        clearPreferredDriverType (settings.file.get());
        open();
        ASSERT_EQ (holder->getMissingSavedDevice(), "Scarlett Out");
        pick();
        EXPECT_TRUE (holder->getMissingSavedDevice().isEmpty());
    }
}
