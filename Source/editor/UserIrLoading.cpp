/*
 * Turns what the player picked in the user-IR chooser into a bounded list of IR files, runs one
 * load of them, and words the dialog's messages. scanUserIrChoice lists the chosen folders but
 * opens no file, and records what it left unread in a UserIrChoice. runUserIrLoad takes a request
 * carrying those fields, loads the files, sorts the IRs by name and picks the 1-based index to
 * select. The message builders read either the choice (before a load) or the result (after one):
 * each puts a lead message first and then the unread note.
 */
#include "UserIrLoading.h"

#include "FolderEntries.h"

#include <algorithm>

namespace
{
bool hasUserIrExtension (const juce::String& fileName)
{
    // The extension runs from the last dot, so "Cab.WAV" gives ".wav" and is accepted,
    // "Cab.wav.zip" gives ".zip" and a name with no dot gives an empty one; both of those are
    // rejected.
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto extension = dot >= 0 ? fileName.substring (dot).toLowerCase() : juce::String();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff";
}
} // namespace

bool hasUserIrExtension (const juce::File& file)
{
    return hasUserIrExtension (file.getFileName());
}

juce::String irDisplayName (const juce::String& path)
{
    const auto name = juce::File (path).getFileName();
    // The root folder's file name is empty, so its whole path is shown instead.
    return name.isNotEmpty() ? name : path;
}

UserIrChoice scanUserIrChoice (const juce::Array<juce::File>& chosen, int maxCandidates, int maxCounted)
{
    UserIrChoice choice;

    juce::Array<juce::File> folders, unnameableChosen;
    for (const auto& item : chosen)
    {
        // An item with an empty path is neither a folder nor a missing item; it is dropped.
        if (item.getFullPathName().isEmpty())
            continue;

        // The chooser hands back files and folders, named as JUCE reads them: an item whose
        // name is not valid UTF-8 cannot be handled by it. What is there but not a file is
        // taken for the folder it was (one the program may not read among them); what is
        // not there at all is missing.
        if (! FolderEntries::isNameable (item))
            unnameableChosen.add (item);
        else if (item.existsAsFile())
            folders.addIfNotAlreadyThere (item.getParentDirectory());
        else if (! FolderEntries::isMissing (item))
            folders.addIfNotAlreadyThere (item);
        else if (choice.unread.missing.isEmpty())
            choice.unread.missing = item.getFullPathName();
    }

    // Counted with their folders when those are listed.
    for (const auto& item : unnameableChosen)
        if (! folders.contains (item.getParentDirectory()))
            ++choice.unread.unnameable;

    // Only a single chosen item that is a nameable file becomes the preferred file; choosing two
    // files, or a folder, leaves it empty.
    if (chosen.size() == 1 && chosen.getReference (0).existsAsFile() && unnameableChosen.isEmpty())
        choice.preferredFile = chosen.getReference (0).getFullPathName();

    if (folders.isEmpty())
        return choice;

    choice.hasFolders = true;
    // Messages name the preferred file's folder, otherwise the first folder gathered in the loop
    // above.
    choice.sourceFolder = choice.preferredFile.isNotEmpty() ? juce::File (choice.preferredFile).getParentDirectory().getFullPathName()
                                                            : folders.getReference (0).getFullPathName();
    choice.unread.severalFolders = folders.size() > 1;

    // The chosen files before their folders' other files: a folder with more files than
    // are looked at never leaves out the one the player picked.
    juce::Array<juce::File> candidates;
    // Holds each chosen file's path once, so a file picked twice is a candidate once and the
    // folder listing below skips it rather than taking it again.
    juce::StringArray chosenFiles;
    for (const auto& item : chosen)
        if (candidates.size() < maxCandidates && ! unnameableChosen.contains (item) && item.existsAsFile()
            && chosenFiles.addIfNotAlreadyThere (item.getFullPathName()))
            candidates.add (item);

    // Entries whose names cannot be named take their turn among those looked at, so a
    // folder of them is bounded like any other.
    int unnameableLookedAt = 0;
    // Unnameable entries use up the budget as well. With maxCandidates 3 and one chosen file, a
    // folder listing A (nameable), B (unnameable), C and D makes A a candidate and B a looked-at
    // entry; C and D are only counted.
    const auto lookingAtMore = [&] { return candidates.size() + unnameableLookedAt < maxCandidates; };

    int counted = 0;
    for (const auto& folder : folders)
    {
        // Taken before listing, so an unlistable folder is reported as inaccessible only while the
        // scan still had room to look into it.
        const auto lookingAt = lookingAtMore();

        const auto listing = FolderEntries::forEach (folder, [&] (const FolderEntries::Entry& entry)
        {
            // Returning true goes on to the next entry: subfolders, dot-names and files already
            // taken as chosen are passed over without using the budget or the count.
            if (entry.isFolder || entry.name.startsWithChar ('.')
                || (entry.nameable && chosenFiles.contains (entry.file.getFullPathName())))
                return true;

            if (lookingAtMore())
            {
                if (entry.nameable)
                {
                    candidates.add (entry.file);
                }
                else
                {
                    ++unnameableLookedAt;
                    if (hasUserIrExtension (entry.name))
                        ++choice.unread.unnameable;
                }
                return true;
            }

            // Past the files looked at: counted for the message, never opened.
            if (++counted > maxCounted)
            {
                // Every entry past the budget counts toward maxCounted, whatever its extension;
                // the first one beyond it marks the total as a lower bound, and returning false
                // ends this listing.
                choice.unread.atLeast = true;
                return false;
            }

            // Only entries with an IR extension add to the totals, split by whether their names
            // can be named.
            if (hasUserIrExtension (entry.name))
                ++(entry.nameable ? choice.unread.files : choice.unread.unnameable);
            return true;
        });

        if (listing == FolderEntries::Listing::notPermitted)
        {
            if (lookingAt && choice.inaccessibleFolder.isEmpty())
                choice.inaccessibleFolder = folder.getFullPathName();
        }
        else if (listing == FolderEntries::Listing::notFound)
        {
            // Gone between the choice and now.
            if (choice.unread.missing.isEmpty())
                choice.unread.missing = folder.getFullPathName();
        }

        // Once the count has run out, later folders are not listed at all.
        if (choice.unread.atLeast)
            break;
    }

    // The extension filter applies only here, so files without an IR extension still used up
    // candidate places.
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
    // Files the load refused for its limits join the scan's unread files in a single total.
    result.unread.files += loaded.counts.overLimit;
    result.cancelled = loaded.cancelled;
    result.cancelFlag = request.cancelFlag;
    result.irs = std::move (loaded.irs);

    // Stable, so IRs of equal name keep the order the load produced.
    std::stable_sort (result.irs.begin(), result.irs.end(),
                      [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });

    // 1-based; with no preferred file the first IR in name order is selected.
    result.indexToSelect = 1;
    if (request.preferredFile.isNotEmpty() && ! juce::File (request.preferredFile).isDirectory())
    {
        // The file itself: another of the same name (Cab.aif for Cab.wav) is not what was
        // chosen.
        const auto path = juce::File (request.preferredFile).getFullPathName();
        // Compared by full path: a file of the same name in another folder, or with another
        // extension, does not count as a match.
        const auto at = std::find_if (result.irs.begin(), result.irs.end(), [&] (const auto& ir) { return ir.path == path; });

        // A match at sorted position 2 (0-based) gives indexToSelect 3; no match marks the
        // preferred file as missing.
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
    // An unlistable folder outranks "no valid cabs".
    if (inaccessibleFolder.isNotEmpty())
        return userIrPermissionMessage (processorName, inaccessibleFolder);
    return "No valid cabs could be loaded from " + irDisplayName (sourceFolder) + ".";
}

juce::String userIrUnreadMessage (const juce::String& processorName, const juce::String& sourceFolder, const UserIrUnread& unread)
{
    juce::StringArray notes;

    if (unread.missing.isNotEmpty())
        notes.add (irDisplayName (unread.missing) + " can't be found.");

    // One unnameable file takes the singular wording; two or more take the plural with the count.
    if (unread.unnameable == 1)
        notes.add ("1 IR file has a name " + processorName + " can't read; rename it to load it.");
    else if (unread.unnameable > 1)
        notes.add (juce::String (unread.unnameable) + " IR files have names " + processorName + " can't read; rename them to load them.");

    if (unread.files > 0 || unread.atLeast)
    {
        // With unread.files 12 and one folder "Cabs" this reads "Cabs holds more IR files than one
        // load reads: 12 were not read."; when atLeast is set it says "12 or more".
        const auto holder = unread.severalFolders ? juce::String ("The chosen folders hold") : irDisplayName (sourceFolder) + " holds";
        notes.add (holder + " more IR files than one load reads: " + juce::String (unread.files) + (unread.atLeast ? " or more" : "")
                   + " were not read.");
    }

    // Notes are joined by single spaces; with none the result is empty.
    return notes.joinIntoString (" ");
}

juce::String withUserIrUnreadMessage (const juce::String& processorName, const juce::String& message,
                                      const juce::String& sourceFolder, const UserIrUnread& unread)
{
    const auto note = userIrUnreadMessage (processorName, sourceFolder, unread);
    if (note.isEmpty())
        return message;
    // An empty lead message is not given a leading space.
    return message.isEmpty() ? note : message + " " + note;
}

juce::String userIrChoiceMessage (const juce::String& processorName, const UserIrChoice& choice)
{
    // A folder whose only IR files cannot be named gets no "no valid cabs": the note says why.
    const auto nothingValid = choice.hasFolders && (choice.inaccessibleFolder.isNotEmpty() || choice.unread.unnameable == 0);
    const auto message = nothingValid ? userIrNothingLoadedMessage (processorName, choice.sourceFolder, choice.inaccessibleFolder)
                                      : juce::String();
    return withUserIrUnreadMessage (processorName, message, choice.sourceFolder, choice.unread);
}

juce::String userIrResultMessage (const juce::String& processorName, const UserIrLoadResult& result)
{
    // Returns early: the unread notes are not added after this message.
    if (result.preferredMissing)
        return irDisplayName (result.preferredFile) + " couldn't be loaded.";

    const auto message = [&]() -> juce::String
    {
        if (result.irs.empty())
            return userIrNothingLoadedMessage (processorName, result.sourceFolder, result.inaccessibleFolder);

        // Some IRs loaded, but one chosen folder could not be listed.
        if (result.inaccessibleFolder.isNotEmpty())
            return userIrPermissionMessage (processorName, result.inaccessibleFolder);

        const auto skipped = result.counts.skipped();
        // Counts the files the load skipped, per UserIRLoadCounts.
        if (skipped > 0)
            return juce::String (skipped) + " cabs couldn't be loaded.";

        return {};
    }();

    return withUserIrUnreadMessage (processorName, message, result.sourceFolder, result.unread);
}
