#pragma once

#include "FileWriting.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace juce::joxtram_standalone
{
// The standalone program's settings file: JUCE's properties file in its XML format, but
// every write goes through FileWriting::replaceFileContent. JUCE's own save does not
// notice a short write on a full disk and would rename a cut file over the player's
// settings. A change is written the options' delay after it, together with every change
// made meanwhile: later changes do not push the write back, so steady changes are written
// once per delay. The file is also written when it goes. A write that fails leaves the
// file as it was and the changes pending, for the next try.
class StandaloneSettingsFile : public PropertiesFile
{
public:
    explicit StandaloneSettingsFile (const Options& fileOptions);
    StandaloneSettingsFile (const File& file, const Options& fileOptions);
    ~StandaloneSettingsFile() override;

    // These hide JUCE's: call them on this class. True when the file now holds every value.
    bool save();
    bool saveIfNeeded();

    // What a save would meet before it writes (FileWriting::checkReplaceable): written when
    // nothing stands in its way. A folder left to root by one start under sudo takes no
    // file, and every change would be lost.
    FileWriting::Outcome saveProspect() const;
    // The file a save writes (the end of its links) and the folder it lies in.
    File getSavedFile() const;
    File getSaveFolder() const;
    // Called after each save with what it came to (on the thread that saves: the message
    // thread, but for the last save of all in the destructor).
    std::function<void (FileWriting::Outcome)> onSaveOutcome;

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
