#include "UserIrLoading.h"

#include <algorithm>

bool hasUserIrExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff";
}

juce::String irDisplayName (const juce::String& path)
{
    const auto name = juce::File (path).getFileName();
    return name.isNotEmpty() ? name : path;
}

namespace
{
bool isListableFolder (const juce::File& folder)
{
    return folder.isDirectory() && folder.hasReadAccess();
}
} // namespace

UserIrChoice scanUserIrChoice (const juce::Array<juce::File>& chosen, int maxCandidates, int maxCounted)
{
    UserIrChoice choice;

    juce::Array<juce::File> folders;
    for (const auto& item : chosen)
    {
        if (item.getFullPathName().isEmpty())
            continue;

        // The chooser hands back files and folders; whatever is not a file now is taken
        // for the folder it was.
        if (item.existsAsFile())
            folders.addIfNotAlreadyThere (item.getParentDirectory());
        else
            folders.addIfNotAlreadyThere (item);
    }

    if (chosen.size() == 1 && chosen.getReference (0).existsAsFile())
        choice.preferredFile = chosen.getReference (0).getFullPathName();

    if (folders.isEmpty())
        return choice;

    choice.hasFolders = true;
    choice.sourceFolder = choice.preferredFile.isNotEmpty() ? juce::File (choice.preferredFile).getParentDirectory().getFullPathName()
                                                            : folders.getReference (0).getFullPathName();
    choice.unread.severalFolders = folders.size() > 1;

    // The chosen files before their folders' other files: a folder with more files than
    // are looked at never leaves out the one the player picked.
    juce::Array<juce::File> candidates;
    juce::StringArray chosenFiles;
    for (const auto& item : chosen)
        if (candidates.size() < maxCandidates && item.existsAsFile() && chosenFiles.addIfNotAlreadyThere (item.getFullPathName()))
            candidates.add (item);

    int counted = 0;
    for (const auto& folder : folders)
    {
        const auto lookingAt = candidates.size() < maxCandidates;

        if (! isListableFolder (folder))
        {
            if (lookingAt && choice.inaccessibleFolder.isEmpty())
                choice.inaccessibleFolder = folder.getFullPathName();
            continue;
        }

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        {
            const auto& file = entry.getFile();
            if (file.getFullPathName().isEmpty() || entry.isDirectory() || entry.isHidden() || file.getFileName().startsWithChar ('.')
                || chosenFiles.contains (file.getFullPathName()))
                continue;

            if (candidates.size() < maxCandidates)
            {
                candidates.add (file);
                continue;
            }

            // Past the files looked at: counted for the message, never opened.
            if (++counted > maxCounted)
            {
                choice.unread.atLeast = true;
                break;
            }

            if (hasUserIrExtension (file))
                ++choice.unread.files;
        }

        if (choice.unread.atLeast)
            break;
    }

    for (const auto& file : candidates)
        if (hasUserIrExtension (file))
            choice.files.addIfNotAlreadyThere (file.getFullPathName());

    return choice;
}

//==============================================================================
UserIrLoadResult runUserIrLoad (UserIrLoadRequest& request)
{
    auto loaded = loadUserIRFiles (request.files, request.limits, request.cancelFlag.get(), request.beforeFile);

    UserIrLoadResult result;
    result.selector = request.selector;
    result.inaccessibleFolder = request.inaccessibleFolder;
    result.sourceFolder = request.sourceFolder;
    result.preferredFile = request.preferredFile;
    result.counts = loaded.counts;
    result.unread = request.unread;
    result.unread.files += loaded.counts.overLimit;
    result.cancelled = loaded.cancelled;
    result.cancelFlag = request.cancelFlag;
    result.irs = std::move (loaded.irs);

    std::stable_sort (result.irs.begin(), result.irs.end(),
                      [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });

    result.indexToSelect = 1;
    if (request.preferredFile.isNotEmpty() && ! juce::File (request.preferredFile).isDirectory())
    {
        // The file itself: another of the same name (Cab.aif for Cab.wav) is not what was
        // chosen.
        const auto path = juce::File (request.preferredFile).getFullPathName();
        const auto at = std::find_if (result.irs.begin(), result.irs.end(), [&] (const auto& ir) { return ir.path == path; });

        if (at != result.irs.end())
            result.indexToSelect = 1 + (int) std::distance (result.irs.begin(), at);
        else
            result.preferredMissing = true;
    }

    return result;
}

//==============================================================================
juce::String userIrPermissionMessage (const juce::String& processorName, const juce::String& folder)
{
    return processorName + " doesn't have permission to access " + irDisplayName (folder) + ".";
}

juce::String userIrNothingLoadedMessage (const juce::String& processorName, const juce::String& sourceFolder,
                                         const juce::String& inaccessibleFolder)
{
    if (inaccessibleFolder.isNotEmpty())
        return userIrPermissionMessage (processorName, inaccessibleFolder);
    return "No valid cabs could be loaded from " + irDisplayName (sourceFolder) + ".";
}

juce::String userIrUnreadMessage (const juce::String& sourceFolder, const UserIrUnread& unread)
{
    if (unread.files <= 0 && ! unread.atLeast)
        return {};

    const auto holder = unread.severalFolders ? juce::String ("The chosen folders hold") : irDisplayName (sourceFolder) + " holds";
    return holder + " more IR files than one load reads: " + juce::String (unread.files) + (unread.atLeast ? " or more" : "")
           + " were not read.";
}

juce::String withUserIrUnreadMessage (const juce::String& message, const juce::String& sourceFolder, const UserIrUnread& unread)
{
    const auto note = userIrUnreadMessage (sourceFolder, unread);
    if (note.isEmpty())
        return message;
    return message.isEmpty() ? note : message + " " + note;
}

juce::String userIrResultMessage (const juce::String& processorName, const UserIrLoadResult& result)
{
    if (result.preferredMissing)
        return irDisplayName (result.preferredFile) + " couldn't be loaded.";

    const auto message = [&]() -> juce::String
    {
        if (result.irs.empty())
            return userIrNothingLoadedMessage (processorName, result.sourceFolder, result.inaccessibleFolder);

        if (result.inaccessibleFolder.isNotEmpty())
            return userIrPermissionMessage (processorName, result.inaccessibleFolder);

        const auto skipped = result.counts.skipped();
        if (skipped > 0)
            return juce::String (skipped) + " cabs couldn't be loaded.";

        return {};
    }();

    return withUserIrUnreadMessage (message, result.sourceFolder, result.unread);
}
