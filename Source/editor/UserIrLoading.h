#pragma once

#include "UserIRBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CabSelector;

// The IR files of what the player chose that a load leaves unread: past the files it looks
// at, or past the number of IRs or the samples one load takes.
struct UserIrUnread
{
    int files = 0;
    bool atLeast = false;        // the folders were not counted to their end: there are more
    bool severalFolders = false; // more than one folder was chosen
    // IR files whose names are not valid UTF-8: JUCE reads such a name as another one,
    // so the file cannot be opened by it (FolderEntries.h).
    int unnameable = 0;
    // The first chosen item that is not there (gone, a dangling link or a loop, a path
    // too long), or empty.
    juce::String missing;
};

// What the player chose in the user-IR file chooser, turned into the files to load:
// every accepted file of the chosen folders and of the chosen files' folders. Runs on
// the message thread; it lists folders but opens no file.
struct UserIrChoice
{
    juce::StringArray files;        // full paths, the chosen files first, then listing order, each once
    juce::String preferredFile;     // the one file chosen on its own, or empty
    juce::String sourceFolder;      // the folder the messages name
    juce::String inaccessibleFolder; // the first chosen folder the program may not list, or empty
    UserIrUnread unread;            // the accepted files beyond those looked at, unnameable or missing
    bool hasFolders = false;        // false: no folder to load from (cancelled, or only missing items)
};

// Folder entries counted (not looked at) beyond the candidates, for the message saying
// how many files were not read; a folder with more than that is said to hold at least so
// many.
constexpr int maxUserIRFilesCounted = 100000;

// At most maxCandidates entries are looked at, counted before the extension filter: the
// chosen files first, so that the limit never leaves out what the player picked, then
// each folder's entries in listing order. Entries past that are only counted (at most
// maxCounted), those with an accepted extension into `unread`. IR files whose names cannot
// be named are counted as such wherever they lie. A chosen item that is not there at all
// is missing; one that is there but not a file counts as a folder (so a folder the program
// may not read is reported as inaccessible).
UserIrChoice scanUserIrChoice (const juce::Array<juce::File>& chosen, int maxCandidates = maxUserIRCandidates,
                               int maxCounted = maxUserIRFilesCounted);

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
    UserIrUnread unread; // what the scan left unread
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
    juce::String preferredFile;
    // The file chosen on its own did not load: the bank and the slots stay as they are.
    bool preferredMissing = false;
    juce::String inaccessibleFolder, sourceFolder;
    UserIRLoadCounts counts;
    UserIrUnread unread; // what the scan left unread, and the files over the load's limits
    bool cancelled = false;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
};

// The loader's work, on whatever thread calls it: reads the files within the limits,
// sorts them by name (code-point order) and finds the IR to select: the preferred file
// itself, never another one in its place.
UserIrLoadResult runUserIrLoad (UserIrLoadRequest& request);

// The messages of the "User IRs" dialog. processorName is the plug-in's name.
juce::String userIrPermissionMessage (const juce::String& processorName, const juce::String& folder);
juce::String userIrNothingLoadedMessage (const juce::String& processorName, const juce::String& sourceFolder,
                                         const juce::String& inaccessibleFolder);
// Says what was not read: a chosen item that is not there, the IR files whose names
// cannot be read, and when the chosen folders hold more IR files than are read, how many
// were not; empty when every one was read.
juce::String userIrUnreadMessage (const juce::String& processorName, const juce::String& sourceFolder, const UserIrUnread& unread);
// A message followed by the unread one, when there is one.
juce::String withUserIrUnreadMessage (const juce::String& processorName, const juce::String& message,
                                      const juce::String& sourceFolder, const UserIrUnread& unread);
// Before any load, when the choice gave no file to read: empty when there is nothing to
// say (the chooser was cancelled).
juce::String userIrChoiceMessage (const juce::String& processorName, const UserIrChoice& choice);
// After a load: empty when there is nothing to say.
juce::String userIrResultMessage (const juce::String& processorName, const UserIrLoadResult& result);
