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

UserIrChoice scanUserIrChoice (const juce::Array<juce::File>& chosen, int maxCandidates)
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

    juce::Array<juce::File> candidates;
    for (const auto& folder : folders)
    {
        if (candidates.size() >= maxCandidates)
            break;

        if (! isListableFolder (folder))
        {
            if (choice.inaccessibleFolder.isEmpty())
                choice.inaccessibleFolder = folder.getFullPathName();
            continue;
        }

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        {
            if (candidates.size() >= maxCandidates)
                break;

            const auto& file = entry.getFile();
            if (file.getFullPathName().isEmpty() || entry.isDirectory() || entry.isHidden() || file.getFileName().startsWithChar ('.'))
                continue;

            candidates.add (file);
        }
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
    result.counts = loaded.counts;
    result.cancelled = loaded.cancelled;
    result.cancelFlag = request.cancelFlag;
    result.irs = std::move (loaded.irs);

    std::stable_sort (result.irs.begin(), result.irs.end(),
                      [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });

    result.indexToSelect = 1;
    if (request.preferredFile.isNotEmpty() && ! juce::File (request.preferredFile).isDirectory())
    {
        const juce::File preferred (request.preferredFile);
        const auto path = preferred.getFullPathName();
        const auto name = preferred.getFileNameWithoutExtension();

        auto at = std::find_if (result.irs.begin(), result.irs.end(), [&] (const auto& ir) { return ir.path == path; });
        if (at == result.irs.end())
            at = std::find_if (result.irs.begin(), result.irs.end(), [&] (const auto& ir) { return ir.name == name; });
        if (at != result.irs.end())
            result.indexToSelect = 1 + (int) std::distance (result.irs.begin(), at);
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

juce::String userIrResultMessage (const juce::String& processorName, const UserIrLoadResult& result)
{
    if (result.irs.empty())
        return userIrNothingLoadedMessage (processorName, result.sourceFolder, result.inaccessibleFolder);

    if (result.inaccessibleFolder.isNotEmpty())
        return userIrPermissionMessage (processorName, result.inaccessibleFolder);

    const auto skipped = result.counts.skipped();
    if (skipped > 0)
        return juce::String (skipped) + " cabs couldn't be loaded.";

    return {};
}
