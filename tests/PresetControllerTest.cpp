// The preset controller against a provider that works on a temporary folder and
// records what it is asked to do, with dialogs that are answered by the test.
#include "DiskTestSupport.h"
#include "PresetController.h"
#include "PresetFolder.h"
#include "PresetTestSupport.h"

using presets::Controller;

namespace
{
// The single character the controller puts between category and name when a display name must show
// both; the tests build expected display names with it.
const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x2022);

// One shown dialog, kept with its callbacks so that a test can answer it later, twice or never.
// Fields are filled in declaration order: kind, title, message, defaultText, onText, onConfirm,
// onCancel.
struct Dialog
{
    juce::String kind, title, message, defaultText;
    std::function<void (juce::String)> onText;
    // For a message dialog onConfirm holds the close callback, so tests answer confirms and
    // messages the same way.
    std::function<void()> onConfirm, onCancel;
};

// Records each request and calls nothing back, so no answer happens until the test calls a stored
// callback.
struct FakeDialogs : presets::PresetDialogs
{
    // Refers to the fixture's vector, which outlives every controller the tests make, so dialogs
    // can still be answered after a controller is destroyed.
    std::vector<Dialog>& shown;
    explicit FakeDialogs (std::vector<Dialog>& s) : shown (s) {}

    void showNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText,
                         std::function<void (juce::String)> onConfirm, std::function<void()> onCancel) override
    {
        // Only prompts fill onText; a prompt's onConfirm stays empty.
        shown.push_back ({ "prompt", title, message, defaultText, std::move (onConfirm), {}, std::move (onCancel) });
    }

    void showConfirm (const juce::String& title, const juce::String& message,
                      std::function<void()> onConfirm, std::function<void()> onCancel) override
    {
        shown.push_back ({ "confirm", title, message, {}, {}, std::move (onConfirm), std::move (onCancel) });
    }

    void showMessage (const juce::String& title, const juce::String& message, std::function<void()> onClose) override
    {
        // The close callback goes into the onConfirm slot, and onCancel stays empty.
        shown.push_back ({ "message", title, message, {}, {}, std::move (onClose), {} });
    }
};

// Keeps the last name and tooltip the controller showed and counts the flashes, so tests can read
// what the player would see.
struct FakeDisplay : presets::PresetDisplay
{
    juce::String text, tooltip;
    int flashes = 0;
    void showPresetName (const juce::String& t, const juce::String& tip) override { text = t; tooltip = tip; }
    void flashPresetName() override { ++flashes; }
};

// Members are destroyed in reverse order, so the temporary home, and with it the preset folder,
// goes last. Each test's controller is a local and goes before any of them.
class PresetController : public ::testing::Test
{
protected:
    ScopedTestHome home;
    FakeProvider provider;
    std::vector<Dialog> dialogs;
    FakeDisplay display;

    // The Presets folder is only named here, not created; with no folder the controller lists only
    // its fallback entry (see ScanningTheFolder).
    PresetController() { provider.root = home.get().getChildFile ("Presets"); }

    // Each id is "Category/Name"; tests later look for the file as Category/Name.zyr below the
    // root.
    void addPresets (std::initializer_list<const char*> ids) { addPresetFiles (provider.root, ids); }

    std::unique_ptr<Controller> makeController()
    {
        // Default style and options; ScanningTheFolder builds one with an override to show what
        // Options change.
        auto c = std::make_unique<Controller> (provider, Controller::Style {}, Controller::Options {});
        c->setDisplay (&display);
        c->setDialogs (std::make_unique<FakeDialogs> (dialogs));
        return c;
    }

    // Keys in catalogue order, so comparing against a list checks the order as well as the
    // members.
    static juce::StringArray keysOf (const Controller& c)
    {
        juce::StringArray keys;
        for (const auto& e : c.getCatalogue())
            keys.add (e.key);
        return keys;
    }

    // Undefined on an empty vector; tests assert a dialog count first wherever one might not have
    // been shown.
    const Dialog& lastDialog() const { return dialogs.back(); }
};
} // namespace

TEST_F (PresetController, ScanningTheFolder)
{
    {
        auto c = makeController();
        // With no folder, one fallback entry is listed; it counts as factory and is current.
        EXPECT_EQ (keysOf (*c), juce::StringArray { "Factory/Default" }) << "no folder: one fallback entry";
        EXPECT_TRUE (c->getCatalogue().front().isFactory);
        EXPECT_EQ (c->getCurrentPresetId(), "Factory/Default");
    }

    // Empty folders give no category; loose files and other extensions are not presets.
    provider.root.getChildFile ("Empty").createDirectory();
    // A preset file directly in the root belongs to no category, so it is not listed.
    provider.root.getChildFile ("Loose.zyr").replaceWithText ("x");
    addPresets ({ "Factory/Default", "Factory/Lead", "User/Mine", "Amps/Deep" });
    provider.root.getChildFile ("User/notes.txt").replaceWithText ("x");
    // The extension is matched in any case and dropped from the key, which keeps the name's own
    // spelling: "UPPER".
    provider.root.getChildFile ("User/UPPER.ZYR").replaceWithText ("x");

    auto c = makeController();
    // Factory comes first; the other categories follow by name (Amps before User), and names
    // within a category are sorted, so "Mine" comes before "UPPER".
    EXPECT_EQ (keysOf (*c), (juce::StringArray { "Factory/Default", "Factory/Lead", "Amps/Deep", "User/Mine", "User/UPPER" }));
    EXPECT_EQ (c->getCategories().categories.count ("Empty"), 0u);

    // Without an override, exactly the keys under Factory/ are read-only.
    for (const auto& e : c->getCatalogue())
        EXPECT_EQ (e.isFactory, e.key.startsWith ("Factory/")) << e.key;

    // An override decides what is read-only.
    Controller::Options options;
    // The override replaces the default rule, so Factory presets become deletable and Amps presets
    // read-only.
    options.isFactoryOverride = [] (const juce::String& id) { return id.startsWith ("Amps/"); };
    // Built without a display or dialogs; only the catalogue is read.
    Controller overridden (provider, {}, options);
    for (const auto& e : overridden.getCatalogue())
        EXPECT_EQ (e.isFactory, e.key.startsWith ("Amps/")) << e.key;
}

TEST_F (PresetController, FoldersThatDifferOnlyInCaseAreOneCategory)
{
    // Three categories, each written in two letter cases.
    addPresets ({ "Factory/Default", "factory/Extra", "User/a", "user/b", "Amps/x", "AMPS/y" });
    auto c = makeController();

    // Each key keeps its spelling, but folders equal apart from case are grouped together: Factory
    // with factory, Amps with AMPS, User with user.
    EXPECT_EQ (keysOf (*c), (juce::StringArray { "Factory/Default", "factory/Extra", "Amps/x", "AMPS/y", "User/a", "user/b" }));

    juce::StringArray headers;
    for (const auto& row : c->buildPresetListRows())
        if (row.kind == presets::PresetListRow::categoryHeader)
            headers.add (row.label);
    // One upper-cased header per group, in catalogue order, so six folders give three headers.
    EXPECT_EQ (headers, (juce::StringArray { "FACTORY", "AMPS", "USER" }));
}

TEST_F (PresetController, DisplayNamesAndTheModifiedMark)
{
    // "Lead" is in two categories, while "Solo" is only in User.
    addPresets ({ "Factory/Default", "Factory/Lead", "User/Lead", "User/Solo" });
    auto c = makeController();

    // A name that occurs in more than one category is shown with its category.
    EXPECT_EQ (c->getPresetDisplayName ("Factory/Lead"), "Factory " + dot + " Lead");
    // The lookup ignores case to find that the name is shared, but the display keeps the spelling
    // it was given.
    EXPECT_EQ (c->getPresetDisplayName ("User/lead"), "User " + dot + " lead");
    EXPECT_EQ (c->getPresetDisplayName ("User/Solo"), "Solo");
    // An id without a category is read as a User preset.
    EXPECT_EQ (c->getPresetDisplayName ("Lead"), "User " + dot + " Lead");

    // The id is trimmed before it is stored; true marks the preset modified, which adds " *", and
    // the tooltip carries the full id.
    c->setCurrentPreset (" User/Solo ", true);
    EXPECT_EQ (c->getCurrentPresetId(), "User/Solo");
    EXPECT_EQ (display.text, "Solo *");
    EXPECT_EQ (display.tooltip, "User/Solo");

    c->setCurrentPreset ("User/Solo", false);
    EXPECT_EQ (display.text, "Solo");

    // The refresh finds "User/Lead" listed, keeps it current and drops the modified mark.
    c->setCurrentPreset ("User/Lead", true);
    c->refresh();
    EXPECT_EQ (display.text, "User " + dot + " Lead") << "a refresh keeps a listed preset and clears the mark";
}

// A successful load runs the will-load hook, loads, updates the display, then runs the loaded
// hook, clears the modified mark and flashes the name once.
TEST_F (PresetController, LoadingMakesThePresetCurrentAndFlashes)
{
    addPresets ({ "Factory/Default", "User/Solo" });
    auto c = makeController();

    juce::StringArray calls;
    c->hooks.onPresetWillLoad = [&] (const juce::String& id) { calls.add ("will " + id); };
    // The loaded hook records the display text, which shows that the display is already updated
    // when the hook runs.
    c->hooks.onPresetLoaded = [&] (const juce::String& id) { calls.add ("loaded " + id + " " + display.text); };

    c->setCurrentPreset ("Factory/Default", true);
    EXPECT_TRUE (c->tryLoadPreset ("User/Solo"));
    EXPECT_EQ (calls, (juce::StringArray { "will User/Solo", "loaded User/Solo Solo" }));
    EXPECT_FALSE (c->isModified());
    EXPECT_EQ (display.flashes, 1);

    calls.clear();
    // A missing file or an empty id returns false and runs neither hook.
    EXPECT_FALSE (c->tryLoadPreset ("User/Gone"));
    EXPECT_FALSE (c->tryLoadPreset (""));
    EXPECT_TRUE (calls.isEmpty()) << "no hook runs for a missing file";
}

TEST_F (PresetController, SteppingWrapsAround)
{
    // The current preset starts as the first entry, Factory/Default.
    addPresets ({ "Factory/Default", "Factory/B", "User/C" });
    auto c = makeController();
    ASSERT_EQ (keysOf (*c), (juce::StringArray { "Factory/Default", "Factory/B", "User/C" }));

    // Stepping wraps: index 0 minus one gives index 2, and index 2 plus one gives index 0.
    c->selectPreviousPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/C") << "previous from the first is the last";
    c->selectNextPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "Factory/Default") << "next from the last is the first";
    c->selectNextPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "Factory/B");

    // An id that is not listed steps as if it were the first.
    c->setCurrentPreset ("User/Elsewhere", false);
    c->selectNextPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "Factory/B");
    c->setCurrentPreset ("User/Elsewhere", false);
    c->selectPreviousPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/C");

    // A current id in other letter case is found.
    c->setCurrentPreset ("factory/b", false);
    c->selectNextPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/C");
    // Stepping never asks the player anything here.
    EXPECT_TRUE (dialogs.empty());
}

// With "User/Lead" and "User/lead" both listed, three steps reach three different presets only if
// an exact match of the current id wins over a match that ignores case; otherwise stepping would
// bounce between the two spellings.
TEST_F (PresetController, SteppingVisitsPresetsThatDifferOnlyInCase)
{
    addPresets ({ "User/Lead", "User/lead", "User/Solo" });
    auto c = makeController();

    std::set<juce::String> seen;
    for (int i = 0; i < 3; ++i)
    {
        c->selectNextPreset();
        seen.insert (c->getCurrentPresetId());
    }
    EXPECT_EQ (seen.size(), 3u);
}

// The provider refuses to load any id in the refused set, which stands for a damaged file.
TEST_F (PresetController, DamagedPresetsAreSteppedOverAndReportedWhenChosen)
{
    addPresets ({ "Factory/Default", "User/A", "User/Broken", "User/C" });
    provider.refused.insert ("User/Broken");
    auto c = makeController();

    // Stepping passes over the refused preset in both directions without telling the player.
    c->selectPreset ("User/A");
    c->selectNextPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/C");
    c->selectPreviousPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/A");
    EXPECT_TRUE (dialogs.empty()) << "stepping shows no dialog";

    provider.loads.clear();
    // Current is User/A and marked modified before the direct choice.
    c->setCurrentPreset ("User/A", true);
    // Choosing a damaged preset directly reports it, loads nothing at all (not even a fallback),
    // and leaves the current id and the modified mark as they were.
    c->selectPreset ("User/Broken");
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (lastDialog().kind, "message");
    EXPECT_EQ (lastDialog().title, "Load Failed");
    EXPECT_EQ (lastDialog().message, "Could not load the preset file.\n\nThe file is damaged or is not a preset.");
    EXPECT_TRUE (provider.loads.isEmpty()) << "no fallback replaces the player's sound";
    EXPECT_EQ (c->getCurrentPresetId(), "User/A");
    EXPECT_TRUE (c->isModified());

    // Nothing loads at all: stepping reports once.
    provider.refused = { "Factory/Default", "User/A", "User/Broken", "User/C" };
    c->selectNextPreset();
    EXPECT_EQ (dialogs.size(), 2u);
}

// User/B is still in the catalogue after its file is deleted, because no rescan runs.
TEST_F (PresetController, SteppingPassesOverFilesGoneSinceTheScan)
{
    addPresets ({ "Factory/Default", "User/A", "User/B", "User/C" });
    auto c = makeController();
    c->selectPreset ("User/A");

    provider.root.getChildFile ("User/B.zyr").deleteFile();
    provider.loads.clear();
    // Next from A moves on to C rather than falling back to the default; previous from C comes
    // back to A.
    c->selectNextPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/C") << "not the default preset, which would start the round again";
    c->selectPreviousPreset();
    EXPECT_EQ (c->getCurrentPresetId(), "User/A");
    EXPECT_EQ (provider.loads, (juce::StringArray { "User/C", "User/A" }));
    EXPECT_TRUE (dialogs.empty());
}

// A missing preset falls back in order: Factory/Default, then the User folder's Default (loaded
// under the bare id "Default"), then the first catalogue entry that loads.
TEST_F (PresetController, MissingPresetsFallBack)
{
    addPresets ({ "Factory/Default", "User/Default", "User/Z" });
    auto c = makeController();

    provider.loads.clear();
    c->selectPreset ("User/Vanished");
    EXPECT_EQ (provider.loads, juce::StringArray { "Factory/Default" });

    provider.root.getChildFile ("Factory/Default.zyr").deleteFile();
    provider.loads.clear();
    c->selectPreset ("User/Vanished");
    // The user default is loaded by its id without a category, which the controller reads as a
    // User preset.
    EXPECT_EQ (provider.loads, juce::StringArray { "Default" }) << "then the user folder's Default";
    EXPECT_EQ (c->getCurrentPresetId(), "Default");

    provider.root.getChildFile ("User/Default.zyr").deleteFile();
    provider.loads.clear();
    c->selectPreset ("User/Vanished");
    // Factory/Default and User/Default both fail now, so the first catalogue entry that loads is
    // User/Z.
    EXPECT_EQ (provider.loads, juce::StringArray { "User/Z" }) << "then the first catalogue entry that loads";

    provider.root.getChildFile ("User/Z.zyr").deleteFile();
    provider.loads.clear();
    // Every fallback fails: nothing loads, the current id stays User/Z, and no dialog is shown.
    c->selectPreset ("User/Vanished");
    EXPECT_TRUE (provider.loads.isEmpty());
    EXPECT_EQ (c->getCurrentPresetId(), "User/Z") << "nothing changes when nothing loads";
    EXPECT_TRUE (dialogs.empty());

    // A blank id, once trimmed, is not even tried.
    c->selectPreset ("   ");
    EXPECT_TRUE (provider.loads.isEmpty());
}

// An unlisted, modified current preset is replaced on refresh by the first catalogue entry, and
// the mark is cleared.
TEST_F (PresetController, AnUnlistedCurrentPresetBecomesTheFirstOnRefresh)
{
    addPresets ({ "Factory/Default", "Factory/Ace", "User/x" });
    auto c = makeController();
    c->setCurrentPreset ("User/Deleted Outside", true);
    c->refresh();
    EXPECT_EQ (c->getCurrentPresetId(), "Factory/Default");
    EXPECT_FALSE (c->isModified());
}

//==============================================================================
TEST_F (PresetController, SavingAsksForANameAndWritesIntoUser)
{
    addPresets ({ "Factory/Default" });
    auto c = makeController();

    // With a factory preset current, the prompt proposes "My Preset".
    c->savePresetAs();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (lastDialog().kind, "prompt");
    EXPECT_EQ (lastDialog().title, "Save Preset");
    EXPECT_EQ (lastDialog().message, "Enter a name for the new preset");
    EXPECT_EQ (lastDialog().defaultText, "My Preset") << "with a factory preset current";

    // A copy of the callback, so it can be called twice.
    const auto answer = lastDialog().onText;
    // The answer is trimmed and characters that cannot go in a file name are cleaned out: "
    // Clean:Lead*  " becomes "Clean Lead", which is saved under User.
    answer ("  Clean:Lead*  ");
    answer ("Second Answer");
    // The second answer to the same dialog is ignored.
    EXPECT_EQ (provider.saves, juce::StringArray { "User/Clean Lead" }) << "one answer per dialog";
    EXPECT_TRUE (provider.root.getChildFile ("User/Clean Lead.zyr").existsAsFile());
    EXPECT_EQ (c->getCurrentPresetId(), "User/Clean Lead");
    // After the save, the controller rescans, loads the new preset and makes it current, and shows
    // no further dialog.
    EXPECT_EQ (provider.loads.strings.getLast(), "User/Clean Lead") << "the new preset is loaded and current";
    EXPECT_TRUE (keysOf (*c).contains ("User/Clean Lead"));
    EXPECT_EQ (dialogs.size(), 1u);

    c->savePresetAs();
    // With a user preset current, the prompt proposes that preset's name.
    EXPECT_EQ (lastDialog().defaultText, "Clean Lead") << "a user preset proposes its own name";
}

TEST_F (PresetController, OverwritingIsConfirmed)
{
    addPresets ({ "Factory/Default", "User/Lead" });
    const auto file = provider.root.getChildFile ("User/Lead.zyr");
    auto c = makeController();

    // "Lead" already exists as User/Lead, so a confirmation is asked for before anything is
    // written.
    c->savePresetWithName ("Lead");
    ASSERT_EQ (lastDialog().kind, "confirm");
    EXPECT_EQ (lastDialog().title, "Overwrite Preset?");
    EXPECT_EQ (lastDialog().message, "A preset called \"Lead\" already exists. Overwrite it?");

    // Cancel answers the dialog; the confirm that follows is a second answer and is ignored.
    lastDialog().onCancel();
    lastDialog().onConfirm();
    EXPECT_TRUE (provider.saves.isEmpty()) << "CANCEL writes nothing, and nothing after it runs";
    // The file still holds what the preset files were written with.
    EXPECT_EQ (file.loadFileAsString(), "preset");

    c->savePresetWithName ("Lead");
    // A copy of the confirm callback, called twice: only the first call overwrites.
    auto confirm = lastDialog().onConfirm;
    confirm();
    confirm();
    // The fake provider records an overwrite with this suffix and writes "saved" into the file.
    EXPECT_EQ (provider.saves, juce::StringArray { "User/Lead (overwrite)" });
    EXPECT_EQ (file.loadFileAsString(), "saved");
    EXPECT_EQ (c->getCurrentPresetId(), "User/Lead");
}

TEST_F (PresetController, BadNamesAndFailedSavesAreReported)
{
    addPresets ({ "Factory/Default" });
    auto c = makeController();

    // "Wait..what" passes the name rules but no file may be named by it.
    for (const auto* text : { "", "...", ".zyr", "com1", "Lpt9.backup", "  ", "Wait..what", "a .. b" })
    {
        dialogs.clear();
        c->savePresetWithName (text);
        ASSERT_EQ (dialogs.size(), 1u) << text;
        EXPECT_EQ (lastDialog().title, "Invalid Name");
        EXPECT_EQ (lastDialog().message, "Enter a preset name to continue.");
    }
    EXPECT_TRUE (provider.saves.isEmpty());

    // With the provider failing saves, the player gets the default failure text, no file is left,
    // and the current preset is unchanged.
    provider.failSaves = true;
    c->savePresetWithName ("Fine");
    EXPECT_EQ (lastDialog().title, "Save Failed");
    EXPECT_EQ (lastDialog().message, "Could not write the preset file.\n\nPlease try a different name.");
    EXPECT_FALSE (provider.root.getChildFile ("User/Fine.zyr").exists());
    EXPECT_EQ (c->getCurrentPresetId(), "Factory/Default");
}

TEST_F (PresetController, AFailedSaveSaysWhyItFailed)
{
    addPresets ({ "Factory/Default" });
    const auto file = provider.root.getChildFile ("User/Fine.zyr");
    auto c = makeController();

    using FileWriting::Outcome;
    const juce::String couldNot ("Could not write the preset file.\n\n");
    // Each failure reason and the message it must give; the folder and file reasons name full
    // paths, and notAFile and writeFailed share the default text.
    const struct { Outcome reason; juce::String message; } reasons[] {
        { Outcome::folderNotWritable, couldNot + "The preset folder cannot be written:\n" + file.getParentDirectory().getFullPathName() },
        { Outcome::noRoom, couldNot + "The disk is full. Free some space on it and save again." },
        { Outcome::fileReadOnly, couldNot + "The file is read-only:\n" + file.getFullPathName() },
        { Outcome::tooLarge, couldNot + "The preset would be larger than 4 MiB and could not be loaded again." },
        { Outcome::notAFile, couldNot + "Please try a different name." },
        { Outcome::writeFailed, couldNot + "Please try a different name." },
    };

    provider.failSaves = true;
    for (const auto& r : reasons)
    {
        SCOPED_TRACE (r.message);
        // The fake provider reports this outcome for its failed save.
        provider.saveFailure = r.reason;
        dialogs.clear();
        c->savePresetWithName ("Fine");
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (lastDialog().title, "Save Failed");
        EXPECT_EQ (lastDialog().message, r.message);
        EXPECT_FALSE (file.exists());
    }

    // A preset linked into another folder: the folder and file named are the link's end.
    const auto synced = provider.root.getSiblingFile ("Synced");
    ASSERT_TRUE (synced.createDirectory().wasOk());
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (symlink (synced.getChildFile ("Fine.zyr").getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    // The static message builder follows the link, so the folder and the file it names are those
    // of the link's target, not the path below User.
    EXPECT_EQ (presets::Controller::saveFailedMessage (Outcome::folderNotWritable, file),
               couldNot + "The preset folder cannot be written:\n" + synced.getFullPathName());
    EXPECT_EQ (presets::Controller::saveFailedMessage (Outcome::fileReadOnly, file),
               couldNot + "The file is read-only:\n" + synced.getChildFile ("Fine.zyr").getFullPathName());
}

TEST_F (PresetController, AFolderThatTakesNoFileIsNamedInsteadOfTheName)
{
    addPresets ({ "Factory/Default", "User/Mine" });
    const auto user = provider.root.getChildFile ("User");
    auto c = makeController();

    // 0555 leaves the User folder without write permission, and 0 leaves it without any
    // permission.
    for (const mode_t mode : { (mode_t) 0555, (mode_t) 0 })
    {
        SCOPED_TRACE ((int) mode);
        dialogs.clear();
        {
            // The save runs only inside this block, in which the folder has the changed mode.
            const ScopedFolderMode locked (user, mode);
            c->savePresetWithName ("New");
        }
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (lastDialog().title, "Save Failed");
        // A folder that takes no file is named in the message instead of asking for a different
        // name, and the existing preset is left alone.
        EXPECT_EQ (lastDialog().message, "Could not write the preset file.\n\nThe preset folder cannot be written:\n" + user.getFullPathName());
        EXPECT_EQ (filesBelow (user), juce::StringArray { "Mine.zyr" });
    }

    // The preset root is a file: no User folder can be made below it.
    provider.root.deleteRecursively();
    ASSERT_TRUE (provider.root.replaceWithText ("in the way"));
    dialogs.clear();
    c->savePresetWithName ("New");
    ASSERT_EQ (dialogs.size(), 1u);
    // The message names the User folder path even though it cannot exist, and the file in the way
    // is not touched.
    EXPECT_EQ (lastDialog().message, "Could not write the preset file.\n\nThe preset folder cannot be written:\n" + user.getFullPathName());
    EXPECT_EQ (provider.root.loadFileAsString(), "in the way");
}

TEST_F (PresetController, AnUnreadableFolderIsToldOfOnceWhileItStaysSo)
{
    addPresets ({ "Factory/Default", "Factory/Lead", "User/Mine" });
    // The User folder first, then the whole root; with the root unreadable, only the root is
    // listed as unreadable.
    const juce::File folders[] { provider.root.getChildFile ("User"), provider.root };
    auto c = makeController();

    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.getFileName());
        // Two rounds show that the report comes back after the folder has been readable in
        // between.
        for (int round = 0; round < 2; ++round)
        {
            dialogs.clear();
            {
                const ScopedFolderMode unreadable (folder, 0);
                // A rescan of an unreadable folder drops its presets and lists the folder.
                c->rescan();
                EXPECT_FALSE (keysOf (*c).contains ("User/Mine"));
                ASSERT_EQ (c->getUnreadableFolders().size(), 1);
                EXPECT_EQ (c->getUnreadableFolders()[0], folder);

                // Returns true when it shows a dialog.
                EXPECT_TRUE (c->reportUnreadableFolder());
                ASSERT_EQ (dialogs.size(), 1u);
                EXPECT_EQ (lastDialog().title, "Folder Unreadable");
                EXPECT_EQ (lastDialog().message,
                           "Could not read the preset folder:\n" + folder.getFullPathName() + "\n\nIts presets cannot be listed.");

                // The folder is still unreadable after this rescan, but it has been reported
                // already, so nothing more is shown.
                c->rescan();
                EXPECT_FALSE (c->reportUnreadableFolder()) << "told once";
                EXPECT_EQ (dialogs.size(), 1u);
            }

            // Readable again: nothing to tell; unreadable once more is told again.
            c->rescan();
            EXPECT_TRUE (c->getUnreadableFolders().isEmpty());
            EXPECT_TRUE (keysOf (*c).contains ("User/Mine"));
            EXPECT_FALSE (c->reportUnreadableFolder());
        }
    }
}

// Entries whose names cannot be read are counted apart from unreadable folders and are reported
// the same way: once while they stay so.
TEST_F (PresetController, PresetsWhoseNamesCannotBeReadAreToldOfOnceWhileTheyStaySo)
{
    addPresets ({ "Factory/Default", "User/Mine" });
    const auto user = provider.root.getChildFile ("User");
    juce::MemoryBlock preset;
    ASSERT_TRUE (user.getChildFile ("Mine.zyr").loadFileAsData (preset));
    auto c = makeController();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        dialogs.clear();
        {
            // Names from an old disk: two presets, a text file, and a whole category.
            const ScopedRawNamedFile cafe (user, "Caf\xe9.zyr", preset), other (user, "\xff Lead.ZYR", preset),
                                     notes (user, "Caf\xe9.txt", preset), category (provider.root, "Vieux \xe9t\xe9", {}, true);
            // The test cannot go on if the file system refused to make these names.
            ASSERT_TRUE (cafe.wasMade() && category.wasMade());

            c->rescan();
            auto keys = keysOf (*c);
            // Sorted so that the check does not depend on catalogue order.
            keys.sort (false);
            // None of the entries with unreadable names is listed, and the text file would not be
            // a preset in any case.
            EXPECT_EQ (keys, (juce::StringArray { "Factory/Default", "User/Mine" })) << "nothing that opens no file";
            EXPECT_TRUE (c->getUnreadableFolders().isEmpty()) << "the folders are readable: their names are not";

            // Each call shows one pending report: first the folder below the root, then the two
            // preset files in User.
            EXPECT_TRUE (c->reportUnreadableFolder());
            EXPECT_TRUE (c->reportUnreadableFolder());
            ASSERT_EQ (dialogs.size(), 2u);
            EXPECT_EQ (dialogs[0].title, "Names Unreadable");
            // One folder in the root takes the singular wording; the two presets take the plural.
            EXPECT_EQ (dialogs[0].message, "Could not read the name of 1 folder in:\n" + provider.root.getFullPathName()
                                               + "\n\nRename it to list its presets.");
            EXPECT_EQ (dialogs[1].message, "Could not read the names of 2 presets in:\n" + user.getFullPathName()
                                               + "\n\nRename them to list them.");

            // The same names are found again after this rescan, so nothing new is told.
            c->rescan();
            EXPECT_FALSE (c->reportUnreadableFolder()) << "told once";
            EXPECT_EQ (dialogs.size(), 2u);
        }

        // Renamed (here: gone): nothing to tell; back again, told again.
        c->rescan();
        EXPECT_TRUE (c->getUnnameableEntries().isEmpty());
        EXPECT_FALSE (c->reportUnreadableFolder());
    }
}

TEST_F (PresetController, DeletingTheCurrentPreset)
{
    addPresets ({ "Factory/Default", "User/Lead", "User/Solo" });
    auto c = makeController();

    // Factory/Default is current, so deleting only shows a message.
    c->deleteCurrentPreset();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (lastDialog().title, "Delete Preset");
    EXPECT_EQ (lastDialog().message, "Factory presets cannot be deleted.");
    EXPECT_FALSE (c->canDeleteCurrentPreset());
    // The message's close callback, if any, is in onConfirm; calling it deletes nothing.
    if (lastDialog().onConfirm)
        lastDialog().onConfirm();
    EXPECT_TRUE (provider.deletes.isEmpty()) << "a factory preset never reaches the provider";

    c->selectPreset ("User/Lead");
    EXPECT_TRUE (c->canDeleteCurrentPreset());
    c->deleteCurrentPreset();
    EXPECT_EQ (lastDialog().title, "Delete Preset?");
    // The confirmation names the preset by its display name.
    EXPECT_EQ (lastDialog().message, "Are you sure you want to permanently delete\n\"Lead\"?");

    lastDialog().onCancel();
    EXPECT_TRUE (provider.root.getChildFile ("User/Lead.zyr").existsAsFile());

    // A fresh confirmation is shown; the cancelled one above cannot be answered again.
    c->deleteCurrentPreset();
    auto ok = lastDialog().onConfirm;
    const auto shownBefore = dialogs.size();
    // Answered twice: one delete, and the second call shows no failure message.
    ok();
    ok();
    EXPECT_EQ (provider.deletes, juce::StringArray { "User/Lead" });
    EXPECT_EQ (dialogs.size(), shownBefore) << "a second OK does not report a failed delete";
    EXPECT_FALSE (provider.root.getChildFile ("User/Lead.zyr").exists());
    // After the delete, the preset is gone from the catalogue and the first entry becomes current.
    EXPECT_EQ (c->getCurrentPresetId(), "Factory/Default");
    EXPECT_FALSE (keysOf (*c).contains ("User/Lead"));

    c->selectPreset ("User/Solo");
    provider.failDeletes = true;
    c->deleteCurrentPreset();
    // A failed delete is reported and the preset stays current.
    lastDialog().onConfirm();
    EXPECT_EQ (lastDialog().title, "Delete Failed");
    EXPECT_EQ (lastDialog().message, "Could not delete the preset file.\n\nPlease check file permissions.");
    EXPECT_EQ (c->getCurrentPresetId(), "User/Solo");
}

TEST_F (PresetController, AnswersAfterTheControllerIsGoneDoNothing)
{
    addPresets ({ "Factory/Default", "User/Lead" });
    auto c = makeController();
    c->selectPreset ("User/Lead");
    c->deleteCurrentPreset();
    c->savePresetAs();
    // The dialogs vector outlives the controller, so their callbacks can still be called.
    c.reset();

    for (auto& d : dialogs)
    {
        if (d.onText)
            d.onText ("Late");
        if (d.onConfirm)
            d.onConfirm();
    }
    // Callbacks that run after the controller is destroyed reach the provider not at all.
    EXPECT_TRUE (provider.deletes.isEmpty());
    EXPECT_TRUE (provider.saves.isEmpty());
}

TEST_F (PresetController, ListRowsAndCollapsedCategories)
{
    addPresets ({ "Factory/Default", "User/Lead" });
    auto c = makeController();
    c->selectPreset ("User/Lead");

    // Written after the controller scanned; building the rows rescans, so "User/New" shows up.
    addPresets ({ "User/New" });
    const auto rows = c->buildPresetListRows();
    juce::StringArray labels;
    for (const auto& row : rows)
        labels.add (row.label + (row.isCurrent ? "<" : ""));
    // Headers are upper-cased and the current preset's row is marked; the list ends with three
    // rows with empty labels.
    EXPECT_EQ (labels, (juce::StringArray { "FACTORY", "Default", "USER", "Lead<", "New", "", "", "" })) << "rescanned first";

    c->hooks.onReloadDefaultIRs = [] {};
    // With a reload hook set, the last row is the reload action.
    EXPECT_EQ (c->buildPresetListRows().back().kind, presets::PresetListRow::reloadDefaultIRsAction);

    // A category is expanded until it is collapsed.
    EXPECT_TRUE (c->isCategoryExpanded ("User"));
    c->setCategoryExpanded ("User", false);
    EXPECT_FALSE (c->isCategoryExpanded ("User"));
    // The expanded state is kept by the exact category name, so "user" is still expanded after
    // "User" is collapsed.
    EXPECT_TRUE (c->isCategoryExpanded ("user")) << "kept by exact name";
}
