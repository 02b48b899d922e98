#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace juce::joxtram_standalone
{
// The standalone program's settings file: JUCE's properties file in its XML format and
// timing (written the options' delay after a change, and when it goes), but every write
// goes through FileWriting::replaceFileContent. JUCE's own save does not notice a short
// write on a full disk and would rename a cut file over the player's settings. A write
// that fails leaves the file as it was and the changes pending, for the next try.
class StandaloneSettingsFile : public PropertiesFile
{
public:
    explicit StandaloneSettingsFile (const Options& fileOptions);
    StandaloneSettingsFile (const File& file, const Options& fileOptions);
    ~StandaloneSettingsFile() override;

    // These hide JUCE's: call them on this class. True when the file now holds every value.
    bool save();
    bool saveIfNeeded();

    // Whether a save can make its file: the folder it goes to takes new files. A folder
    // left to root by one start under sudo does not, and every change would be lost.
    bool canBeSaved() const;
    // The folder the file is written in (the folder at the end of its links).
    File getSaveFolder() const;
    // Called when a save fails (on the thread that saves: the message thread, but for the
    // last save of all in the destructor).
    std::function<void()> onSaveFailed;

protected:
    void propertyChanged() override;

private:
    struct SaveTimer : ::juce::Timer
    {
        explicit SaveTimer (StandaloneSettingsFile& o) : owner (o) {}
        void timerCallback() override { owner.saveIfNeeded(); }
        StandaloneSettingsFile& owner;
    };

    const Options settingsOptions;
    SaveTimer saveTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettingsFile)
};
}
