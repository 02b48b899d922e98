#pragma once

#include "UserIRBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CabSelector;

// What the player chose in the user-IR file chooser, turned into the files to load:
// every accepted file of the chosen folders and of the chosen files' folders. Runs on
// the message thread; it lists folders but opens no file.
struct UserIrChoice
{
    juce::StringArray files;        // full paths, in listing order, each once
    juce::String preferredFile;     // the one file chosen on its own, or empty
    juce::String sourceFolder;      // the folder the messages name
    juce::String inaccessibleFolder; // the first chosen folder that could not be listed, or empty
    bool hasFolders = false;        // false: nothing usable was chosen (cancelled)
};

// At most maxCandidates entries are looked at, counted before the extension filter.
// A chosen item that is not an existing file counts as a folder (so a folder that went
// away, or one the program may not read, is reported as inaccessible).
UserIrChoice scanUserIrChoice (const juce::Array<juce::File>& chosen, int maxCandidates = maxUserIRCandidates);

// Whether a file's extension is one the cab selector loads (.wav, .aif, .aiff, any case).
bool hasUserIrExtension (const juce::File& file);

// The name of a file or folder as the messages show it: its last part, or the whole
// path when that is empty (the root folder).
juce::String irDisplayName (const juce::String& path);

// One load of user IRs, built on the message thread and owned by the loader thread.
struct UserIrLoadRequest
{
    juce::Component::SafePointer<CabSelector> selector;
    juce::StringArray files;
    juce::String preferredFile, sourceFolder, inaccessibleFolder;
    UserIRLoadLimits limits;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    // Runs on the loader thread before each file (tests hold the loader here).
    std::function<void (int)> beforeFile;
};

// What a load produced, posted back to the message thread.
struct UserIrLoadResult
{
    juce::Component::SafePointer<CabSelector> selector;
    std::vector<AmpCore::UserIRBank::IR> irs; // sorted by name
    int indexToSelect = 1;                     // 1-based, in the sorted list
    juce::String inaccessibleFolder, sourceFolder;
    UserIRLoadCounts counts;
    bool cancelled = false;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
};

// The loader's work, on whatever thread calls it: reads the files within the limits,
// sorts them by name (code-point order) and finds the IR to select.
UserIrLoadResult runUserIrLoad (UserIrLoadRequest& request);

// The messages of the "User IRs" dialog. processorName is the plug-in's name.
juce::String userIrPermissionMessage (const juce::String& processorName, const juce::String& folder);
juce::String userIrNothingLoadedMessage (const juce::String& processorName, const juce::String& sourceFolder,
                                         const juce::String& inaccessibleFolder);
// After a load: empty when there is nothing to say.
juce::String userIrResultMessage (const juce::String& processorName, const UserIrLoadResult& result);
