// The standalone program's settings file: JUCE's format and timing, written so that a
// full disk or a locked folder never costs the player the settings already there.
#include "DiskTestSupport.h"
#include "StandaloneProperties.h"
#include "StandaloneSettingsFile.h"
#include "StandaloneTestSupport.h"
#include "ZyrStandaloneApplication.h"

using namespace juce::joxtram_standalone;

namespace
{
// Each test works in a folder made from a temporary path; the settings file sits directly inside
// it, and TearDown removes the folder with everything in it.
class SettingsFile : public JuceTest
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    juce::File file = folder.getChildFile ("JOXTRAM.settings");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Defaults to -1, where JUCE's PropertiesFile writes only on an explicit save; a positive
    // value makes changes write themselves after that many milliseconds.
    static juce::PropertiesFile::Options options (int millisecondsBeforeSaving = -1)
    {
        auto o = standaloneSettingsOptions();
        o.millisecondsBeforeSaving = millisecondsBeforeSaving;
        return o;
    }

    // What the program keeps there: an XML value, text, numbers, a switch, and a plug-in
    // state of a realistic size.
    static void fill (juce::PropertySet& settings, const juce::String& stateText)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        // Angle brackets, ampersand and quotes must be escaped in XML, so the byte comparison also
        // covers escaping.
        setup.setAttribute ("audioOutputDeviceName", "Out <1> & \"2\"");
        settings.setValue (StandaloneProperties::audioSetup, &setup);
        settings.setValue (StandaloneProperties::shouldMuteInput, false);
        settings.setValue (StandaloneProperties::windowX, 120);
        settings.setValue (StandaloneProperties::recordingsFolderPath, "/home/player/Takes & Tones");
        settings.setValue (StandaloneProperties::filterState, stateText);
    }

    static juce::String stateOfSize (int size, char c) { return juce::String::repeatedString (juce::String::charToString (c), size); }

    juce::MemoryBlock bytesOf (const juce::File& f) const
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
};
} // namespace

TEST_F (SettingsFile, WritesWhatJuceWritesAndReadsItBack)
{
    {
        StandaloneSettingsFile settings (file, options());
        fill (settings, stateOfSize (6000, 'a'));
        ASSERT_TRUE (settings.save());
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    const auto juceFile = folder.getChildFile ("juce.settings");
    {
        juce::PropertiesFile juceSettings (juceFile, options());
        fill (juceSettings, stateOfSize (6000, 'a'));
        ASSERT_TRUE (juceSettings.save());
    }
    // The same values written through JUCE's own PropertiesFile must give identical bytes.
    EXPECT_EQ (bytesOf (file), bytesOf (juceFile)) << "the same format, byte for byte";

    StandaloneSettingsFile reread (file, options());
    EXPECT_EQ (reread.getAllProperties(), juce::PropertiesFile (juceFile, options()).getAllProperties());
    EXPECT_EQ (reread.getValue (StandaloneProperties::recordingsFolderPath), "/home/player/Takes & Tones");
    EXPECT_FALSE (reread.getBoolValue (StandaloneProperties::shouldMuteInput, true));
    EXPECT_EQ (filesBelow (folder), (juce::StringArray { "JOXTRAM.settings", "juce.settings" })) << "no temporary file";
}

TEST_F (SettingsFile, AFullDiskKeepsTheOldSettingsAndTheChangesPending)
{
    {
        StandaloneSettingsFile settings (file, options());
        fill (settings, stateOfSize (3000, 'o'));
        ASSERT_TRUE (settings.save());
    }
    const auto kept = folderContent (folder);

    // Each way a write happens: asked for, the delay after a change, and the file going
    // away at shutdown.
    {
        // The old file holds a 3000-character state; within this block files may not grow past
        // 4096 bytes, less than the 6000-character state needs.
        const ScopedFileSizeLimit full (4096);
        StandaloneSettingsFile settings (file, options (20));

        settings.setValue (StandaloneProperties::filterState, stateOfSize (6000, 'n'));
        EXPECT_FALSE (settings.saveIfNeeded());
        EXPECT_TRUE (settings.needsToBeSaved());
        // The failed write leaves the old file untouched and adds no partial or extra file.
        EXPECT_EQ (folderContent (folder), kept);

        settings.setValue (StandaloneProperties::windowX, 300);
        pumpMessagesFor (150);
        EXPECT_EQ (folderContent (folder), kept);
        EXPECT_TRUE (settings.needsToBeSaved());
    }
    // settings is declared after full, so it is destroyed first and its write on the way out also
    // runs under the limit.
    EXPECT_EQ (folderContent (folder), kept) << "nor at shutdown";

    // With room again the next write takes every change.
    {
        // A fresh object reads the old file, so only filterState differs, and its timed write now
        // succeeds.
        StandaloneSettingsFile settings (file, options (20));
        settings.setValue (StandaloneProperties::filterState, stateOfSize (6000, 'n'));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! settings.needsToBeSaved(); }));
    }
    EXPECT_EQ (StandaloneSettingsFile (file, options()).getValue (StandaloneProperties::filterState), stateOfSize (6000, 'n'));
}

TEST_F (SettingsFile, AFolderThatTakesNoFileKeepsTheOldSettings)
{
    {
        StandaloneSettingsFile settings (file, options());
        fill (settings, "before");
        ASSERT_TRUE (settings.save());
    }
    const auto kept = folderContent (folder);

    {
        // Read and execute only: reading still works, but the write fails and the old file stays.
        const ScopedFolderMode readOnly (folder, 0555);
        StandaloneSettingsFile settings (file, options());
        EXPECT_EQ (settings.getValue (StandaloneProperties::filterState), "before");
        settings.setValue (StandaloneProperties::filterState, "after");
        EXPECT_FALSE (settings.save());
    }
    EXPECT_EQ (folderContent (folder), kept);

    // No folder can be made below a file.
    StandaloneSettingsFile blocked (file.getChildFile ("JOXTRAM.settings"), options());
    blocked.setValue (StandaloneProperties::filterState, "after");
    EXPECT_FALSE (blocked.save());
    EXPECT_EQ (folderContent (folder), kept);
}

TEST_F (SettingsFile, ASettingsFileKeptAsALinkStaysOne)
{
    // The player keeps the real file among their dotfiles and links it in.
    const auto dotfiles = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    const auto real = dotfiles.getChildFile ("JOXTRAM.settings");
    {
        StandaloneSettingsFile settings (real, options());
        fill (settings, "before");
        ASSERT_TRUE (settings.save());
    }
    // A relative target, resolved from the folder the link is in.
    ASSERT_EQ (symlink ("dotfiles/JOXTRAM.settings", file.getFullPathName().toRawUTF8()), 0);

    {
        StandaloneSettingsFile settings (file, options());
        EXPECT_EQ (settings.getValue (StandaloneProperties::filterState), "before");
        settings.setValue (StandaloneProperties::filterState, "after");
        ASSERT_TRUE (settings.save());
    }

    // Saving through the link wrote into the real file and left the link in place rather than
    // replacing it with a regular file.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (StandaloneSettingsFile (real, options()).getValue (StandaloneProperties::filterState), "after");
    EXPECT_EQ (filesBelow (dotfiles), juce::StringArray { "JOXTRAM.settings" }) << "no temporary file";
}
