/*
 * Keeps the preset catalogue and the current preset, and moves presets between the disk (through
 * the Provider), the display and the dialogs. rescan walks the root folder into categories and a
 * stepping order, and the constructor runs it through refresh, so every other call finds ordered
 * filled with at least one entry. Loading always goes through attemptLoad, which alone sets the
 * current id after a load, clears the modified mark, updates the display, flashes it and runs the
 * hooks. Save, overwrite and delete ask through PresetDialogs with callbacks that share one answer
 * and reach the Controller through a weak reference, so a late answer does nothing once the
 * Controller is gone.
 */
#include "PresetController.h"

#include "FileWriting.h"
#include "FolderEntries.h"
#include "PresetBar.h"
#include "PresetFolder.h"
#include "PresetNames.h"
#include "ZyrLookAndFeels.h"

#include <algorithm>

namespace zyrLAB::presets
{
namespace
{
const juce::String quote = "\"";

// A dialog's callbacks share one flag: whichever answer comes first runs, and nothing
// after it (a Return and a click, or a repeated key, before the dialog has closed).
struct OneAnswer
{
    // All functions wrapped by one OneAnswer share this flag through the shared_ptr, so a Save
    // answer and a Cancel answer use up the same single turn.
    std::shared_ptr<bool> given = std::make_shared<bool> (false);

    std::function<void()> operator() (std::function<void()> f) const
    {
        return [given = given, f = std::move (f)]
        {
            // std::exchange sets the flag and returns its old value, so only the first call gets
            // past this line. An empty function, such as a cancel given as {}, still uses up the
            // answer.
            if (std::exchange (*given, true))
                return;
            if (f)
                f();
        };
    }

    std::function<void (juce::String)> withText (std::function<void (juce::String)> f) const
    {
        return [given = given, f = std::move (f)] (juce::String text)
        {
            if (std::exchange (*given, true))
                return;
            if (f)
                f (std::move (text));
        };
    }
};
} // namespace

Controller::Controller (Provider& p, Style s, Options o)
    : provider (p), style (std::move (s)), options (std::move (o))
{
    // The catalogue, the stepping order and the display text are ready as soon as the Controller
    // is built.
    refresh();
}

void Controller::setDisplay (PresetDisplay* newDisplay)
{
    // The display may be null, and a new one is sent the current name at once.
    display = newDisplay;
    updateDisplay();
}

void Controller::setDialogs (std::unique_ptr<PresetDialogs> newDialogs)
{
    dialogs = std::move (newDialogs);
}

bool Controller::isFactory (const juce::String& id)
{
    // A factory test in the options, when set, takes the place of the provider's.
    return options.isFactoryOverride ? options.isFactoryOverride (id) : provider.isFactoryPreset (id);
}

//==============================================================================
namespace
{
struct Listed
{
    juce::Array<juce::File> files;
    // The number of wanted entries whose names were not valid UTF-8, which are kept out of files.
    int unnameable = 0;
};

// The entries of folder that `wanted` takes. Names that are not valid UTF-8 are only
// counted: JUCE's text operations read them wrongly (FolderEntries.h), so the id of such
// a preset would name another file, and the list can say why they are missing.
Listed listEntries (const juce::File& folder, const std::function<bool (const FolderEntries::Entry&)>& wanted)
{
    Listed listed;
    FolderEntries::forEach (folder, [&] (const FolderEntries::Entry& entry)
    {
        if (wanted (entry))
        {
            if (entry.nameable)
                listed.files.add (entry.file);
            else
                ++listed.unnameable;
        }
        return true;
    });
    return listed;
}
} // namespace

// Rebuilds the catalogue, the stepping order and the lists of folder problems from disk. It does
// not reset modified, and it leaves currentId alone unless the stepping order no longer lists it.
void Controller::rescan()
{
    catalogue = {};
    ordered.clear();
    unreadableFolders.clear();
    unnameableEntries.clear();

    const auto root = provider.getRootFolder();
    if (root.isDirectory())
    {
        // An unreadable root is recorded for reporting, and the listing still goes on.
        if (! FileWriting::canListFolder (root))
            unreadableFolders.add (root);

        auto [folders, unnameableFolders] = listEntries (root, [] (const FolderEntries::Entry& entry) { return entry.isFolder; });
        if (unnameableFolders > 0)
            unnameableEntries.add ({ root, unnameableFolders });

        // Folders whose names differ only in case are one category (on file systems that
        // tell them apart); the key is the first spelling in plain text order.
        std::sort (folders.begin(), folders.end(), [] (const auto& a, const auto& b)
                   { return a.getFileName().trim().compare (b.getFileName().trim()) < 0; });

        for (const auto& folder : folders)
        {
            const auto folderName = folder.getFileName().trim();
            // A folder whose name is all blanks trims to empty and can give no category.
            if (folderName.isEmpty())
                continue;

            if (! FileWriting::canListFolder (folder))
            {
                unreadableFolders.add (folder);
                continue;
            }

            const auto [files, unnameablePresets] = listEntries (folder, [this] (const FolderEntries::Entry& entry)
            {
                // Only files, not folders, whose names end with the preset extension are taken, in
                // any letter case.
                return ! entry.isFolder && entry.name.endsWithIgnoreCase (options.fileExtension);
            });
            if (unnameablePresets > 0)
                unnameableEntries.add ({ folder, unnameablePresets });

            for (const auto& file : files)
            {
                // Only a file its id names again is listed. The id rules refuse some names
                // (with "..", ":" or "\\") and read others as another file (blanks around
                // the name or the folder's): choosing such an entry would load another
                // preset, or fall back to the default one, and drop the player's sound.
                const auto id = folderName + "/" + file.getFileNameWithoutExtension();
                if (provider.getFileForId (id) != file)
                    continue;

                const auto factory = isFactory (id);

                juce::String category, name;
                // A key that does not split into a category and a name is listed uncategorised,
                // with its id used as its name.
                if (splitPresetKey (id, options.categorySeparator, category, name))
                {
                    const auto existing = findCategoryKey (catalogue, category);
                    // An empty key from findCategoryKey means there is no such category yet, so
                    // this spelling becomes its key.
                    catalogue.categories[existing.isNotEmpty() ? existing : category].push_back ({ id, name, factory });
                }
                else
                {
                    catalogue.uncategorised.push_back ({ id, id, factory });
                }
            }
        }

        // A category ends up empty when each of its files was skipped, and it is removed so the
        // list shows no empty heading.
        for (auto it = catalogue.categories.begin(); it != catalogue.categories.end();)
            it = it->second.empty() ? catalogue.categories.erase (it) : std::next (it);
    }
    else
    {
        // Without a root folder, only the default preset is listed, marked as factory.
        catalogue.uncategorised.push_back ({ defaultPresetId, "Default", true });
    }

    ordered = buildSteppingOrder (catalogue);

    // An empty order, such as a root with no presets in it, is replaced by one Default entry, and
    // the catalogue is reset to match it so the list and the stepping agree.
    if (ordered.empty())
    {
        const Entry fallback { defaultPresetId, "Default", true };
        ordered.push_back (fallback);
        catalogue = {};
        catalogue.uncategorised.push_back (fallback);
    }

    if (findPresetIndex (ordered, currentId) < 0)
        currentId = ordered.front().key;
}

// Shows at most one dialog per call, unreadable folders before unreadable names, and returns true
// when it showed one; each folder is told of only once while its problem lasts.
bool Controller::reportUnreadableFolder()
{
    // What is readable again (or named again) may be told of again when it turns back.
    for (auto i = reportedUnreadableFolders.size(); --i >= 0;)
        if (! unreadableFolders.contains (reportedUnreadableFolders[i]))
            reportedUnreadableFolders.remove (i);

    for (auto i = reportedUnnameableFolders.size(); --i >= 0;)
        if (std::none_of (unnameableEntries.begin(), unnameableEntries.end(),
                          [&] (const auto& e) { return e.folder == reportedUnnameableFolders[i]; }))
            reportedUnnameableFolders.remove (i);

    // Pruning happens even without dialogs, so a folder that has been fixed can be told of again
    // later.
    if (dialogs == nullptr)
        return false;

    for (const auto& folder : unreadableFolders)
    {
        if (reportedUnreadableFolders.contains (folder))
            continue;

        reportedUnreadableFolders.add (folder);
        dialogs->showMessage ("Folder Unreadable",
                              "Could not read the preset folder:\n" + folder.getFullPathName() + "\n\nIts presets cannot be listed.", {});
        return true;
    }

    for (const auto& entry : unnameableEntries)
    {
        if (reportedUnnameableFolders.contains (entry.folder))
            continue;

        reportedUnnameableFolders.add (entry.folder);
        dialogs->showMessage ("Names Unreadable", unnameableNamesMessage (entry, provider.getRootFolder()), {});
        return true;
    }

    return false;
}

// For example, three bad names in a category folder read "Could not read the names of 3 presets
// in:" followed by the path, then "Rename them to list them."
juce::String Controller::unnameableNamesMessage (const UnnameableEntries& entries, const juce::File& root)
{
    // In the root they are category folders, in a category presets.
    const auto folders = entries.folder == root;
    const auto one = entries.count == 1;
    const juce::String noun = folders ? (one ? "folder" : "folders") : (one ? "preset" : "presets");

    return juce::String ("Could not read the ") + (one ? "name" : "names") + " of " + juce::String (entries.count) + " " + noun
           + " in:\n" + entries.folder.getFullPathName() + "\n\n"
           + (folders ? (one ? "Rename it to list its presets." : "Rename them to list their presets.")
                      : (one ? "Rename it to list it." : "Rename them to list them."));
}

void Controller::refresh()
{
    rescan();
    // A rescan means the preset on disk is now the reference, so the modified mark is cleared.
    modified = false;
    updateDisplay();
}

void Controller::setCurrentPreset (const juce::String& id, bool isModified)
{
    // The id is trimmed but not checked against the list.
    currentId = id.trim();
    modified = isModified;
    updateDisplay();
}

void Controller::updateDisplay()
{
    // The id goes along as the tooltip, and " *" marks changes that have not been saved.
    displayText = getPresetDisplayName (currentId) + (modified ? " *" : "");

    if (display != nullptr)
        display->showPresetName (displayText, currentId);
}

// The bare name is shown unless two listed presets share it in any letter case, and the current
// preset counts as one of them. For example, with "Bass/Warm" and "Lead/warm" both listed,
// "Bass/Warm" shows its name with its category as a prefix; the count stops at 2.
juce::String Controller::getPresetDisplayName (const juce::String& id) const
{
    const auto& separator = options.categorySeparator;

    auto nameOf = [&separator] (const juce::String& key)
    {
        juce::String category, name;
        return splitPresetKey (key, separator, category, name) ? name : key;
    };

    const auto name = nameOf (id);
    const auto lowered = name.toLowerCase();

    int count = 0;
    for (const auto& entry : ordered)
        if (nameOf (entry.key).toLowerCase() == lowered && ++count >= 2)
            break;

    return count < 2 ? name : withCategoryPrefix (getPresetCategory (id, separator), name);
}

void Controller::flash()
{
    // The onFlash hook takes the place of the display's flash only while a bar is set.
    if (hooks.onFlash && bar != nullptr)
    {
        hooks.onFlash (*bar);
        return;
    }

    if (display != nullptr)
        display->flashPresetName();
}

//==============================================================================
Controller::LoadOutcome Controller::attemptLoad (const juce::String& id)
{
    // A missing file returns missing before any hook runs. onPresetWillLoad runs even when the
    // provider then refuses the file.
    if (id.isEmpty() || ! provider.getFileForId (id).existsAsFile())
        return LoadOutcome::missing;

    if (hooks.onPresetWillLoad)
        hooks.onPresetWillLoad (id);

    // The provider leaves everything as it was when it refuses the file.
    if (! provider.loadPreset (id))
        return LoadOutcome::refused;

    currentId = id;
    modified = false;
    updateDisplay();
    flash();

    if (hooks.onPresetLoaded)
        hooks.onPresetLoaded (id);

    return LoadOutcome::loaded;
}

bool Controller::tryLoadPreset (const juce::String& id)
{
    return attemptLoad (id) == LoadOutcome::loaded;
}

void Controller::selectPreset (const juce::String& id)
{
    // A blank id does nothing.
    const auto t = id.trim();
    if (t.isEmpty())
        return;

    switch (attemptLoad (t))
    {
        case LoadOutcome::loaded:
            return;

        // A file that is there but is no preset is reported, and the sound the player
        // has stays: falling back to another preset would throw it away.
        case LoadOutcome::refused:
            reportLoadFailure();
            return;

        case LoadOutcome::missing:
            selectFallback (t);
            return;
    }
}

// Tries defaultPresetId, then "Default", skipping the one that just failed in any letter case, and
// then each listed entry in stepping order over a copy of ordered. If none loads, nothing is
// reported.
void Controller::selectFallback (const juce::String& failedId)
{
    if (! failedId.equalsIgnoreCase (defaultPresetId) && tryLoadPreset (defaultPresetId))
        return;

    if (! failedId.equalsIgnoreCase ("Default") && tryLoadPreset ("Default"))
        return;

    const auto entries = ordered;
    for (const auto& entry : entries)
        if (tryLoadPreset (entry.key))
            return;
}

void Controller::step (int direction)
{
    if (ordered.empty())
        return;

    const auto n = (int) ordered.size();
    // A current id that is not listed counts as index 0. The wrapping index stays in range for
    // negative steps: with n = 5, i = 0 and a direction of -1, ((0 - 1) % 5 + 5) % 5 = 4, the last
    // entry. The last attempt, k = n, is the current preset itself.
    const auto i = juce::jmax (0, findPresetIndex (ordered, currentId));
    const auto entries = ordered;

    // Damaged files, and files gone since the scan, are stepped over, so none of them
    // blocks the way (falling back to the default preset would start the round again);
    // a player stepping through sounds gets no dialog for them.
    for (int k = 1; k <= n; ++k)
    {
        const auto& id = entries[(size_t) (((i + direction * k) % n + n) % n)].key;

        if (attemptLoad (id) == LoadOutcome::loaded)
            return;
    }

    // One dialog is shown only after every entry, the current one included, has failed to load.
    reportLoadFailure();
}

void Controller::selectPreviousPreset() { step (-1); }
void Controller::selectNextPreset() { step (1); }

void Controller::reportLoadFailure()
{
    if (dialogs != nullptr)
        dialogs->showMessage ("Load Failed", "Could not load the preset file.\n\nThe file is damaged or is not a preset.", {});
}

//==============================================================================
void Controller::savePresetAs()
{
    if (dialogs == nullptr)
        return;

    juce::String defaultText ("My Preset");

    juce::String category, name;
    // Resaving a non-factory preset of the "User" category offers its own name, which leads to the
    // overwrite question.
    if (! isFactory (currentId) && splitPresetKey (currentId, options.categorySeparator, category, name)
        && category.equalsIgnoreCase ("User"))
        defaultText = name;

    const juce::WeakReference<Controller> self (this);
    const OneAnswer answer;
    dialogs->showNamePrompt ("Save Preset", "Enter a name for the new preset", defaultText,
                             answer.withText ([self] (juce::String text)
                                              {
                                                  if (auto* c = self.get())
                                                      c->savePresetWithName (text);
                                              }),
                             answer ({}));
}

// The name is sanitised. A new file is written without asking, and an existing one is written only
// after the player confirms the overwrite.
void Controller::savePresetWithName (const juce::String& text)
{
    // A name the folder rules cannot store (say one with "..") is as bad a name as an
    // empty one, not a failed write.
    const auto name = sanitisePresetName (text);
    const auto id = "User/" + name;
    // A default juce::File has an empty path, so an empty name and an id the provider cannot map
    // both end in Invalid Name.
    const auto file = name.isEmpty() ? juce::File() : provider.getFileForId (id);

    if (file.getFullPathName().isEmpty())
    {
        if (dialogs != nullptr)
            dialogs->showMessage ("Invalid Name", "Enter a preset name to continue.", {});
        return;
    }

    if (! file.existsAsFile())
    {
        writePreset (id, file, false);
        return;
    }

    if (dialogs == nullptr)
        return;

    const juce::WeakReference<Controller> self (this);
    const OneAnswer answer;
    dialogs->showConfirm ("Overwrite Preset?", "A preset called " + quote + name + quote + " already exists. Overwrite it?",
                          answer ([self, id, file]
                                  {
                                      if (auto* c = self.get())
                                          c->writePreset (id, file, true);
                                  }),
                          answer ({}));
}

// Builds the text of the Save Failed message from the reason the write gave. The size limit is
// shown in whole MiB, using integer division.
juce::String Controller::saveFailedMessage (FileWriting::Outcome reason, const juce::File& file)
{
    using FileWriting::Outcome;
    const juce::String couldNot ("Could not write the preset file.\n\n");

    // Where the bytes go: the file at the end of a link, in the folder it lies in.
    const auto replaced = FileWriting::fileReplacedBy (file);
    // When fileReplacedBy gives an empty File, there is no link and the file itself is named.
    const auto written = replaced != juce::File() ? replaced : file;

    switch (reason)
    {
        case Outcome::folderNotWritable:
            return couldNot + "The preset folder cannot be written:\n" + written.getParentDirectory().getFullPathName();
        case Outcome::noRoom:
            return couldNot + "The disk is full. Free some space on it and save again.";
        case Outcome::fileReadOnly:
            return couldNot + "The file is read-only:\n" + written.getFullPathName();
        case Outcome::tooLarge:
            return couldNot + "The preset would be larger than " + juce::String (maxPresetFileBytes / (1024 * 1024))
                   + " MiB and could not be loaded again.";
        case Outcome::written:
        case Outcome::notAFile:
        case Outcome::writeFailed:
            break;
    }

    // Something else stands under that name, or the write failed for no reason told.
    return couldNot + "Please try a different name.";
}

void Controller::writePreset (const juce::String& id, const juce::File& file, bool overwrite)
{
    const auto saved = provider.savePreset (id, overwrite);
    // A save counts only if the provider reports success and a non-empty file is on disk. The
    // rescan then lists the new file, and selectPreset loads it.
    if (saved && file.existsAsFile() && file.getSize() > 0)
    {
        refresh();
        selectPreset (id);
        return;
    }

    if (dialogs != nullptr)
        dialogs->showMessage ("Save Failed", saveFailedMessage (saved.outcome, file), {});
}

void Controller::deleteCurrentPreset()
{
    const auto id = currentId;
    if (id.isEmpty() || dialogs == nullptr)
        return;

    // For a factory preset the dialog only informs, with no callbacks.
    if (isFactory (id))
    {
        dialogs->showConfirm ("Delete Preset", "Factory presets cannot be deleted.", {}, {});
        return;
    }

    const juce::WeakReference<Controller> self (this);
    const OneAnswer answer;
    dialogs->showConfirm ("Delete Preset?",
                          "Are you sure you want to permanently delete\n" + quote + getPresetDisplayName (id) + quote + "?",
                          answer ([self, id]
                                  {
                                      if (auto* c = self.get())
                                          c->deletePresetConfirmed (id);
                                  }),
                          answer ({}));
}

void Controller::deletePresetConfirmed (const juce::String& id)
{
    // After a delete the list is rescanned and the default preset is chosen; selectPreset falls
    // back further if the default cannot load.
    if (provider.deletePreset (id))
    {
        refresh();
        selectPreset (defaultPresetId);
        return;
    }

    if (dialogs != nullptr)
        dialogs->showMessage ("Delete Failed", "Could not delete the preset file.\n\nPlease check file permissions.", {});
}

//==============================================================================
std::vector<PresetListRow> Controller::buildPresetListRows()
{
    // The folder is rescanned each time the list is built, so the rows match the disk when the
    // list opens; the two flags tell whether the IR actions have hooks.
    rescan();
    return presets::buildPresetListRows (catalogue, countPresetNameParts (ordered, options.categorySeparator), currentId,
                                         options.categorySeparator, hooks.onSelectUserIRs != nullptr,
                                         hooks.onReloadDefaultIRs != nullptr);
}

bool Controller::canDeleteCurrentPreset()
{
    return ! isFactory (currentId);
}

bool Controller::isCategoryExpanded (const juce::String& category) const
{
    const auto found = categoryExpansion.find (category);
    // A category never toggled counts as expanded.
    return found == categoryExpansion.end() || found->second;
}

void Controller::setCategoryExpanded (const juce::String& category, bool expanded)
{
    categoryExpansion[category] = expanded;
}
} // namespace zyrLAB::presets
