/*
 * Checks the standalone window's pure placement rule and its settings defaults, then drives real
 * windows on a display. BoundsRule feeds placeStandaloneWindow sizes, stored positions and a
 * two-display layout. The settings test pins where the settings file lives, how long it waits
 * before saving, and the preferred audio setup. The fixture tests are skipped when no display is
 * present. They build a ZyrStandaloneWindow over a fake holder and temporary settings, then check
 * centring, the position stored on destruction, the recordings-folder dialog and its stored keys,
 * the top bar following mute and recording, and the settings overlay's popup list and device error
 * box.
 */
#include "StandaloneProperties.h"
#include "StandaloneSettings.h"
#include "StandaloneTestSupport.h"
#include "ZyrStandaloneApplication.h"
#include "ZyrStandaloneWindow.h"

#include "WindowManagerAtoms.h"

using namespace juce::joxtram_standalone;

TEST (StandaloneWindowPlacement, BoundsRule)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1040), second (1920, 0, 1280, 1000);
    // Any x from 1920 on picks the second display's area; any other x picks the primary one.
    const auto areaFor = [&] (juce::Rectangle<int> r) { return r.getX() >= 1920 ? second : screen; };

    struct Case { const char* name; int w, h, x, y; bool display; juce::Rectangle<int> expected; };
    // Worked cases: centring gives 960 − 992/2 = 464 and 520 − 769/2 = 136 with integer halves,
    // and (1500, 900) is pulled to 1920 − 992 = 928 and 1040 − 769 = 271. On the second display, x
    // stops at 1920 + 1280 − 992 = 2208. Here −100 in either coordinate counts as no stored
    // position, while (−400, −50) is clamped to (0, 0).
    const Case cases[] {
        { "no display", 992, 769, 50, 60, false, { 0, 0, 992, 769 } },
        { "no stored position: centred", 992, 769, -100, -100, true, { 464, 136, 992, 769 } },
        { "one coordinate missing: centred", 992, 769, 300, -100, true, { 464, 136, 992, 769 } },
        { "a position on screen stays", 992, 769, 100, 200, true, { 100, 200, 992, 769 } },
        { "partly off the right and bottom edges", 992, 769, 1500, 900, true, { 928, 271, 992, 769 } },
        { "off the top left", 992, 769, -400, -50, true, { 0, 0, 992, 769 } },
        { "on the second display", 992, 769, 2500, 100, true, { 2208, 100, 992, 769 } },
        { "wider than the area: its left edge", 2000, 769, 300, 100, true, { 0, 100, 2000, 769 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (placeStandaloneWindow (c.w, c.h, c.x, c.y, c.display, areaFor, screen), c.expected);
    }
}

TEST (StandaloneSettingsFile, LivesInTheUsersConfigFolder)
{
    const auto options = standaloneSettingsOptions();
    // The file sits under .config/JOXTRAM in the home folder, is written 3000 ms after a change,
    // and keeps the case of key names.
    EXPECT_EQ (options.getDefaultFile(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/JOXTRAM/JOXTRAM.settings"));
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);

    const auto setup = standalonePreferredSetup();
    EXPECT_EQ (setup.bufferSize, 128);
    // An input channel mask of 1 selects only the first input; the outputs use the default
    // channels.
    EXPECT_EQ (setup.inputChannels.toInteger(), 1);
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_TRUE (setup.useDefaultOutputChannels);
}

namespace
{
class StandaloneWindowTest : public JuceTest
{
protected:
    TemporarySettings settings;

    void SetUp() override
    {
        // The window-manager atoms are defined before the display check, so they are defined even
        // for tests that then skip.
        defineWindowManagerAtoms();
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }

    std::unique_ptr<ZyrStandaloneWindow> makeWindow()
    {
        // Each window gets the temporary settings file, so stored values are read from it and
        // written to it.
        return std::make_unique<ZyrStandaloneWindow> ("JOXTRAM", juce::Colours::black,
                                                      makeFakeHolder (settings.file.get(), { makeFakeSpec() }));
    }
};
}

TEST_F (StandaloneWindowTest, OpensCentredWithTheEditorBelowTheBarAndRemembersWhereItWas)
{
    auto window = makeWindow();
    auto* content = window->getContent();
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getEditor(), nullptr);

    const auto editorSize = content->getEditor()->getBounds();
    // The content is the editor's height plus the bar, with the editor placed directly under the
    // bar.
    EXPECT_EQ (content->getHeight(), editorSize.getHeight() + StandaloneContent::barHeight);
    EXPECT_EQ (editorSize.getY(), StandaloneContent::barHeight);
    EXPECT_EQ (content->getBanner().getBounds(), juce::Rectangle<int> (0, 0, content->getWidth(), 49));

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The window is centred in the primary display's user area, with the window's half size taken
    // by integer division.
    EXPECT_EQ (window->getX(), area.getCentreX() - window->getWidth() / 2);
    EXPECT_EQ (window->getY(), area.getCentreY() - window->getHeight() / 2);

    // Releasing the window stores its last position, 40 and 30, in the settings.
    window->setTopLeftPosition (40, 30);
    window = nullptr;
    EXPECT_EQ (settings.file->getIntValue (StandaloneProperties::windowX), 40);
    EXPECT_EQ (settings.file->getIntValue (StandaloneProperties::windowY), 30);
}

TEST_F (StandaloneWindowTest, RecordingsFolderDialog)
{
    auto window = makeWindow();
    juce::File offered, answer;
    // The chooser records the folder it was offered and answers at once with answer, which stays
    // default-constructed until the third call.
    window->setFolderChooser ([&] (const juce::File& initial, std::function<void (const juce::File&)> onResult)
    {
        offered = initial;
        onResult (answer);
    });

    juce::Array<int> results;
    const auto onDone = [&] (bool ok) { results.add (ok ? 1 : 0); };

    // First start: the default folder is offered (and made); cancelling is remembered.
    window->chooseRecordingsFolder (onDone, true);
    EXPECT_EQ (offered, ZyrStandaloneWindow::defaultRecordingsFolder());
    EXPECT_TRUE (offered.isDirectory());
    EXPECT_TRUE (settings.file->getBoolValue (StandaloneProperties::recordingsFolderPrompted));
    EXPECT_FALSE (settings.file->containsKey (StandaloneProperties::recordingsFolderPath));
    // With true, a cancel does not call onDone at all; the next call, with false, reports the same
    // cancel as 0.
    EXPECT_TRUE (results.isEmpty()) << "quiet on cancel";

    window->chooseRecordingsFolder (onDone, false);
    EXPECT_EQ (results, (juce::Array<int> { 0 }));

    // A new folder is made and stored.
    answer = settings.folder.getFile().getChildFile ("takes");
    window->chooseRecordingsFolder (onDone, false);
    EXPECT_EQ (results, (juce::Array<int> { 0, 1 }));
    EXPECT_TRUE (answer.isDirectory());
    // The chosen folder is created and returned by getRecordingsFolder; hasValidRecordingsFolder
    // checks the disk each time, so deleting the folder turns the answer false.
    EXPECT_EQ (window->getRecordingsFolder(), answer);
    EXPECT_TRUE (window->hasValidRecordingsFolder());

    answer.deleteRecursively();
    EXPECT_FALSE (window->hasValidRecordingsFolder()) << "a folder deleted since";
}

TEST_F (StandaloneWindowTest, TopBarFollowsMuteAndRecording)
{
    auto window = makeWindow();
    auto& holder = window->getPluginHolder();
    auto& bar = window->getContent()->getBanner();

    // A new window starts muted, with REC disabled and the mute hint shown.
    EXPECT_EQ (bar.muteButton.getButtonText(), "MUTED");
    EXPECT_FALSE (bar.recordButton.isEnabled());
    EXPECT_TRUE (bar.statusLabel.isVisible());

    bar.muteButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar.muteButton.getButtonText() == "LIVE"; }));
    EXPECT_TRUE (bar.recordButton.isEnabled());
    EXPECT_FALSE (bar.statusLabel.isVisible());

    // REC with a folder records at once; muting stops the recording and shows the notice.
    const auto folder = settings.folder.getFile().getChildFile ("rec");
    folder.createDirectory();
    settings.file->setValue (StandaloneProperties::recordingsFolderPath, folder.getFullPathName());
    // The folder is stored before the click, so REC starts recording without asking for a folder.
    bar.recordButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar.recordButton.getButtonText() == "STOP"; }));
    EXPECT_TRUE (holder.isRecordingRunning());
    EXPECT_FALSE (bar.settingsButton.isEnabled());

    bar.muteButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar.statusLabel.getText().startsWith ("Rec 1 DI + Amp saved"); }));
    EXPECT_FALSE (holder.isRecordingRunning());
    EXPECT_EQ (bar.muteButton.getButtonText(), "MUTED");
    // The take 1 file is in the folder once muting has stopped the recording.
    EXPECT_TRUE (ZyrStandalonePluginHolder::recordingFile (folder, 1, true).existsAsFile());
}

TEST_F (StandaloneWindowTest, SettingsListsOpenInsideTheWindowAndDeviceErrorsShowInABox)
{
    auto broken = makeFakeSpec ("Broken");
    // The second device type fails to open with this error; selecting id 2 in the driver box picks
    // it.
    broken->openError = "The device is busy.";
    auto window = std::make_unique<ZyrStandaloneWindow> ("JOXTRAM", juce::Colours::black,
                                                         makeFakeHolder (settings.file.get(), { makeFakeSpec(), broken }));
    // The window is shown so that the popup list and the modal box can open.
    window->setVisible (true);
    auto* content = window->getContent();
    content->showAudioSettings();
    auto& selector = content->getSettingsHost()->getPanel().getSelector();

    // The list is a child of the window's content, not a window of its own.
    selector.getDriverBox().showPopup();
    // 50 ms of message loop lets the popup appear, after which the list is the current modal
    // component.
    pumpMessagesFor (50);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), content);
    EXPECT_FALSE (menu->isOpaque()) << "its rounded corners show what lies below";
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessagesFor (50);

    // The notification is synchronous, so the failed open and its error box happen within this
    // call.
    selector.getDriverBox().setSelectedId (2, juce::sendNotificationSync);
    auto* box = selector.getErrorBox();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isCurrentlyModal());
    EXPECT_EQ (box->getName(), StyledAudioDeviceSelector::deviceErrorTitle);
    EXPECT_EQ (selector.getLastDeviceError(), "The device is busy.");

    // The box belongs to the settings window and goes with it.
    juce::Component::SafePointer<juce::Component> safeBox (box);
    // Closing the settings deletes the box with them, so the safe pointer goes null and nothing is
    // left modal.
    content->closeAudioSettings();
    EXPECT_EQ (safeBox, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
