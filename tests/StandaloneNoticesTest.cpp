// What the standalone window tells at start on its message card: the stored audio device is
// not there, the settings cannot be saved (and where). Without a display: the window is kept
// off the desktop.
#include "DiskTestSupport.h"
#include "StandaloneDevicePreferences.h"
#include "StandaloneProperties.h"
#include "StandaloneSettingsFile.h"
#include "StandaloneTestSupport.h"
#include "ZyrStandaloneWindow.h"

using namespace juce::joxtram_standalone;

namespace
{
// Each test gets its own settings folder inside a temporary path, a settings file that writes only
// when asked, and one fake device type whose device lists the test may change before calling
// start().
class StartNotices : public JuceTest
{
protected:
    juce::TemporaryFile folderHolder;
    // One level below the temporary path, so a test can put a sibling such as dotfiles beside it
    // under the same parent, and TearDown removes both with the parent.
    juce::File folder = folderHolder.getFile().getChildFile ("JOXTRAM");
    std::unique_ptr<StandaloneSettingsFile> settings;
    // Shared with every holder start() builds, so devices added to its lists take effect at the
    // next start().
    std::shared_ptr<FakeDeviceSpec> deviceSpec = makeFakeSpec();
    std::unique_ptr<ZyrStandaloneWindow> window;

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        openSettings();
    }

    // The window owns the holder, which was given settings.get() as a plain pointer, so the window
    // goes before the settings file it points at.
    void TearDown() override
    {
        window = nullptr;
        settings = nullptr;
        folderHolder.getFile().deleteRecursively();
    }

    void openSettings()
    {
        auto options = standaloneSettingsOptions();
        // A negative delay means JUCE's PropertiesFile never writes on its own, so the file
        // changes only on an explicit save() unless a test sets its own delay.
        options.millisecondsBeforeSaving = -1;
        settings = std::make_unique<StandaloneSettingsFile> (folder.getChildFile ("JOXTRAM.settings"), options);
    }

    // The program's start: the holder, the device policy, the window.
    StandaloneContent& start()
    {
        // The program's order: a holder over the current settings and device type, the stored
        // audio setup restored onto its device manager, then the window that shows the notices.
        auto holder = makeFakeHolder (settings.get(), { deviceSpec });
        restoreStandaloneAudioSetup (holder->getDeviceManager(), holder->getSettings(), 1, 2);
        window = std::make_unique<ZyrStandaloneWindow> ("JOXTRAM", juce::Colours::black, std::move (holder), false);
        return *window->getContent();
    }

    void storeUnpluggedInterface()
    {
        // Neither name is in the fake type's default lists, so the restored setup opens another
        // device and the window has a missing device to report.
        const auto setup = juce::parseXML (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Scarlett Out" audioInputDeviceName="Scarlett In"/>)");
        settings->setValue (StandaloneProperties::audioSetup, setup.get());
    }

    static juce::String card (StandaloneContent& content)
    {
        auto* dialog = content.getMessageDialog();
        // Title and message joined into one string, or "(none)", so each expectation checks both
        // parts of whatever card is up.
        return dialog == nullptr ? juce::String ("(none)") : dialog->getTitle() + ": " + dialog->getMessage();
    }

    static void closeCard (StandaloneContent& content)
    {
        // Assumes a card is showing; pumping afterwards lets the content put up the next waiting
        // notice, if there is one.
        content.getMessageDialog()->getOkButton().triggerClick();
        pumpMessages();
    }
};
} // namespace

TEST_F (StartNotices, AnUnpluggedInterfaceIsNamedWithTheDeviceThatPlaysMeanwhile)
{
    storeUnpluggedInterface();
    auto& content = start();
    EXPECT_EQ (card (content), "Audio device not found: \"Scarlett Out\" can't be found. Playing through \"Fake Out\" for now; "
                               "\"Scarlett Out\" stays your device for the next start unless you pick another in SETTINGS.");
    closeCard (content);
    EXPECT_EQ (card (content), "(none)");

    // Nothing to say when the stored device is there.
    window = nullptr;
    deviceSpec->outputDevices.add ("Scarlett Out");
    deviceSpec->inputDevices.add ("Scarlett In");
    EXPECT_EQ (card (start()), "(none)");

    // An empty second argument gives the wording for when no other device could be opened.
    EXPECT_EQ (ZyrStandaloneWindow::missingDeviceText ("Scarlett Out", {}),
               "\"Scarlett Out\" can't be found, and no other device could be opened. It stays your device for the next "
               "start unless you pick another in SETTINGS.");
}

TEST_F (StartNotices, ASettingsFolderThatTakesNoFileIsToldOnceAndWhere)
{
    settings->setValue (StandaloneProperties::windowX, 40);
    ASSERT_TRUE (settings->save());
    openSettings();

    // One start under sudo left the folder to root.
    const ScopedFolderMode rootsFolder (folder, 0555);
    storeUnpluggedInterface();
    auto& content = start();

    // Both are told, one after the other.
    EXPECT_TRUE (card (content).startsWith ("Audio device not found: "));
    closeCard (content);
    // The text names the folder, not the settings file, because the folder is what refuses the
    // write.
    EXPECT_EQ (card (content), "Settings can't be saved: JOXTRAM can't write to " + folder.getFullPathName()
                                   + ". Changes made now are lost when it quits.");
    closeCard (content);
    EXPECT_EQ (card (content), "(none)");

    // The saves that fail from then on are not told again.
    settings->setValue (StandaloneProperties::windowX, 80);
    EXPECT_FALSE (settings->save());
    pumpMessages();
    EXPECT_EQ (card (content), "(none)");
}

TEST_F (StartNotices, ASaveThatFailsLaterIsToldOnce)
{
    auto& content = start();
    EXPECT_EQ (card (content), "(none)") << "a folder that takes files: nothing to say";
    const auto fullDisk = "Settings can't be saved: The disk holding " + folder.getFullPathName()
                          + " is full. Changes made now are lost unless you free some space on it before JOXTRAM quits.";

    {
        // Within this block writes are limited to zero bytes, which the settings file reports as a
        // full disk; the 5000-character value makes sure the write needs room.
        const ScopedFileSizeLimit full (0);
        settings->setValue (StandaloneProperties::filterState, juce::String::repeatedString ("x", 5000));
        EXPECT_FALSE (settings->save());
    }
    EXPECT_EQ (card (content), fullDisk);
    closeCard (content);

    for (int retry = 0; retry < 3; ++retry)
    {
        const ScopedFileSizeLimit full (0);
        EXPECT_FALSE (settings->save());
    }
    EXPECT_EQ (card (content), "(none)") << "told once, not at every retry";

    // Room again, then full again: a new failure, told anew.
    EXPECT_TRUE (settings->save());
    {
        const ScopedFileSizeLimit full (0);
        settings->setValue (StandaloneProperties::windowX, 12);
        EXPECT_FALSE (settings->save());
    }
    EXPECT_EQ (card (content), fullDisk);
}

TEST_F (StartNotices, EachReasonASaveFailsForIsToldAsItIs)
{
    const auto file = folder.getChildFile ("JOXTRAM.settings");
    using FileWriting::Outcome;
    // folderNotWritable and noRoom name the folder, fileReadOnly names the file, and notAFile and
    // writeFailed share one text that names the file.
    const struct { Outcome reason; juce::String text; } reasons[] {
        { Outcome::folderNotWritable, "JOXTRAM can't write to " + folder.getFullPathName() + ". Changes made now are lost when it quits." },
        { Outcome::noRoom, "The disk holding " + folder.getFullPathName()
                               + " is full. Changes made now are lost unless you free some space on it before JOXTRAM quits." },
        { Outcome::fileReadOnly, file.getFullPathName() + " is read-only. Changes made now are lost when JOXTRAM quits." },
        { Outcome::notAFile, "JOXTRAM can't write " + file.getFullPathName() + ". Changes made now are lost when it quits." },
        { Outcome::writeFailed, "JOXTRAM can't write " + file.getFullPathName() + ". Changes made now are lost when it quits." },
    };
    for (const auto& r : reasons)
        EXPECT_EQ (ZyrStandaloneWindow::settingsNotSavedText (r.reason, file), r.text);

    // A settings file the player made read-only is told at start, as such.
    settings->setValue (StandaloneProperties::windowX, 40);
    ASSERT_TRUE (settings->save());
    openSettings();
    // Only the file loses its write bits while the folder stays writable, so the start reports
    // fileReadOnly, the text in reasons[2].
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_EQ (card (start()), juce::String ("Settings can't be saved: ") + reasons[2].text);
    window = nullptr;
    chmod (file.getFullPathName().toRawUTF8(), 0644);

    // And one linked to a pipe: nothing there is a file to write.
    settings = nullptr;
    ASSERT_TRUE (file.deleteFile());
    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (symlink ("pipe", file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (FileWriting::checkReplaceable (file), Outcome::notAFile);
    // fileReplacedBy follows the link, so the text names the pipe that a write would reach rather
    // than the link itself.
    EXPECT_EQ (ZyrStandaloneWindow::settingsNotSavedText (Outcome::notAFile, FileWriting::fileReplacedBy (file)),
               "JOXTRAM can't write " + pipe.getFullPathName() + ". Changes made now are lost when it quits.");
}

TEST_F (StartNotices, ASessionKeptAsItGoesTellsAFullDiskWhileThePlayerCanAct)
{
    auto options = standaloneSettingsOptions();
    options.millisecondsBeforeSaving = 20;
    settings = std::make_unique<StandaloneSettingsFile> (folder.getChildFile ("JOXTRAM.settings"), options);
    auto& content = start();
    auto& holder = window->getPluginHolder();
    holder.keepSession();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! settings->needsToBeSaved(); }));

    // The disk fills up while the player plays: the next change's write fails, and says so
    // at once; the changes after it fail too, quietly.
    {
        const ScopedFileSizeLimit full (0);
        // Each round changes a parameter, asks the holder to keep the session and pumps 60 ms,
        // longer than the 20 ms delay, so every timed write runs while the zero-byte limit holds.
        for (int change = 0; change < 3; ++change)
        {
            holder.getMuteValue() = false;
            setParameter (*dynamic_cast<JoxtramAudioProcessor*> (holder.getProcessor()), "inputGain", 1.0f + (float) change);
            holder.keepSession();
            pumpMessagesFor (60);
        }
    }
    EXPECT_TRUE (card (content).startsWith ("Settings can't be saved: The disk holding ")) << card (content);
    closeCard (content);
    EXPECT_EQ (card (content), "(none)");
    EXPECT_TRUE (settings->needsToBeSaved()) << "kept for the next write";
}

TEST_F (StartNotices, ASettingsFileKeptAsALinkIsCheckedWhereItIsWritten)
{
    // The real file in a folder of the player's, linked into a folder root now owns.
    const auto dotfiles = folderHolder.getFile().getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    ASSERT_EQ (chmod (dotfiles.getFullPathName().toRawUTF8(), 0777), 0) << "the player's, whoever runs the tests";
    settings = nullptr;
    ASSERT_TRUE (folder.getChildFile ("JOXTRAM.settings").deleteFile() || ! folder.getChildFile ("JOXTRAM.settings").exists());
    ASSERT_EQ (symlink (dotfiles.getChildFile ("JOXTRAM.settings").getFullPathName().toRawUTF8(),
                        folder.getChildFile ("JOXTRAM.settings").getFullPathName().toRawUTF8()), 0);
    openSettings();
    // The save folder is where the link points, not the folder that holds the link.
    EXPECT_EQ (settings->getSaveFolder().getFileName(), "dotfiles");

    const ScopedFolderMode rootsFolder (folder, 0555);
    // The locked folder holds only the link; the check looks at dotfiles, where the file is
    // actually written.
    EXPECT_EQ (settings->saveProspect(), FileWriting::Outcome::written) << "the file goes to dotfiles, which takes files";
    EXPECT_EQ (card (start()), "(none)");
}
