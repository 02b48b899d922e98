// The preset folder, the factory preset installation and the default preset.
#include "DiskTestSupport.h"
#include "FactoryPresets.h"
#include "StateDocument.h"
#include "StateTestSupport.h"
#include "UiTestSupport.h"

#include "JoxtramAudioProcessorEditor.h"

#include <algorithm>
#include <limits>

namespace
{
class FactoryPresets : public JuceTest
{
protected:
    // Each test gets a fresh fixture and so a fresh `home`. root() resolves under that home, as
    // RootFolderPrefersAnExistingJoxtramFolder checks, so files a test writes stay within that
    // test.
    ScopedTestHome home;

    // Recomputed on every call, not cached. After a test creates the "Joxtram" folder, the next
    // call already returns the new place.
    juce::File root() const { return getPresetsRootFolder(); }

    // Lists only direct children ending in ".zyr", since the search is not recursive. The names
    // are sorted ignoring case, so comparing with sorted() does not depend on the order the file
    // system gives.
    static juce::StringArray presetNamesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.zyr"))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }

    // Matches on the resource's source file name with exact, case-sensitive equality and copies
    // its bytes. With no match the result is an empty block, so tests that rely on a preset assert
    // it is not empty first.
    static juce::MemoryBlock embeddedPreset (const juce::String& fileName)
    {
        for (const auto& entry : listEmbeddedResourcesWithExtension (".zyr"))
            if (entry.sourceFileName == fileName)
                return { entry.data, (size_t) entry.size };
        return {};
    }
};

// Names expected in the "Jox" folder. folderForFactoryPreset maps every one of them to "Jox", and
// the first tick installs exactly this set there.
const juce::StringArray joxPresets {
    "BEEF 1.zyr", "BEEF 2.zyr", "BEEF 3.zyr", "CRUNCHYNUT.zyr", "DISTANT TIDE CLEAN.zyr", "FAST N THRASH.zyr",
    "FAST.zyr", "HC RIFF 2.zyr", "HC RIFF.zyr", "HEAVY 1.zyr", "HEAVY 2.zyr", "HEAVY 3.zyr",
    "HEAVY 4.zyr", "HIGHER PLACE CLEAN.zyr", "LEAD N KICKIN.zyr", "RIFF CITY.zyr", "RIFF MACHINE.zyr", "SOLO MACHINE.zyr",
};

// Names expected in the "Factory" folder. "Default.zyr" is among them, but the first tick writes
// it from the instance's own state rather than from the embedded bytes.
const juce::StringArray factoryPresets {
    "00s Chorus Bass.zyr", "Bass Crunch.zyr", "Big Beautiful Reverb.zyr", "Big Lead.zyr", "Chunky Boi.zyr",
    "Clean Arpeggio.zyr", "Default.zyr", "Marshallesque.zyr", "Metal Machine.zyr", "Mid N Roll.zyr",
    "Midrange Goodness.zyr", "Modern Rhythm Tone.zyr", "Reverby Lead.zyr", "Rhythm Attack.zyr",
    "Rhythm Old Radio FX.zyr", "Solo.zyr", "Washy Reverb.zyr",
};

// Parent folders are created first, so a path such as "Misc/My Own.zyr" can be written under a
// root that does not exist yet. The result is false if either step fails.
bool writeText (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}

// An empty block takes its own branch, which deletes the file and creates it again. The case {
// "HEAVY 1.zyr", {} } therefore leaves a real zero-length file on disk instead of no file.
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;
    if (bytes.isEmpty())
        return file.deleteFile() && file.create().wasOk();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// The load result is ignored. A missing file yields an empty block, so comparing it with expected
// bytes fails the check instead of aborting the test.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A file's bytes to compare: JUCE's own comparison of two empty blocks hands memcmp a null
// pointer.
std::vector<char> contentOf (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    return { data, data + bytes.getSize() };
}

std::vector<char> contentOf (const juce::File& file)
{
    return contentOf (bytesOf (file));
}

// Takes the array by value and returns a copy sorted ignoring case, matching the order
// presetNamesIn produces.
juce::StringArray sorted (juce::StringArray names)
{
    names.sort (true);
    return names;
}
} // namespace

//==============================================================================
TEST_F (FactoryPresets, RootFolderPrefersAnExistingJoxtramFolder)
{
    // With no "Joxtram" folder, the root falls back to "JOXTRAM/Presets" under this base.
    // Computing that path must not create any directory.
    const auto base = home.get().getChildFile (".config/zyrLAB");
    EXPECT_EQ (root(), base.getChildFile ("JOXTRAM/Presets"));
    EXPECT_FALSE (base.exists()) << "looking the folder up creates nothing";

    // As soon as a folder named "Joxtram" exists, it is chosen over the fallback.
    ASSERT_TRUE (base.getChildFile ("Joxtram").createDirectory());
    EXPECT_EQ (root(), base.getChildFile ("Joxtram/Presets"));
}

TEST (FactoryPresetHelpers, FolderRuleAndPathNormalisation)
{
    // Every listed Jox name maps to "Jox". The next lines show that the match ignores case ("heavy
    // 1.ZYR"), and that a near-miss such as "HEAVY 5.zyr" falls to "Factory".
    for (const auto& name : joxPresets)
        EXPECT_EQ (folderForFactoryPreset (name), "Jox") << name;
    EXPECT_EQ (folderForFactoryPreset ("heavy 1.ZYR"), "Jox");
    EXPECT_EQ (folderForFactoryPreset ("Default.zyr"), "Factory");
    EXPECT_EQ (folderForFactoryPreset ("HEAVY 5.zyr"), "Factory");

    const struct
    {
        const char* text;
        const char* expected;
    } cases[] {
        { " Factory\\Extra\\ ", "Factory" },
        { "Jox/Sub/", "Jox" },
        { "/Factory", "Factory" },
        { " // User / ", "User" },
        { "", "" },
        { "///", "" },
        { "Plain", "Plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (normalisePresetRelativePath (c.text), c.expected) << c.text;
}

TEST (FactoryPresetHelpers, PresetDataCheck)
{
    // Accepts a binary-encoded state or XML text whose root tag equals the expected tag ignoring
    // case. It rejects a null pointer, a zero size, another root tag, and text carrying a document
    // type declaration.
    juce::XmlElement good ("JoxtramParameters");
    good.createNewChildElement ("PARAM")->setAttribute ("id", "outputGain");
    const auto binary = encodeState (good);
    const auto text = good.toString();

    EXPECT_TRUE (isValidPresetData (binary.getData(), (int) binary.getSize(), "JoxtramParameters"));
    EXPECT_TRUE (isValidPresetData (binary.getData(), (int) binary.getSize(), "joxtramparameters"));
    EXPECT_TRUE (isValidPresetData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), "JoxtramParameters"));
    EXPECT_FALSE (isValidPresetData (binary.getData(), (int) binary.getSize(), "Other"));
    EXPECT_FALSE (isValidPresetData (nullptr, 10, "JoxtramParameters"));
    EXPECT_FALSE (isValidPresetData (binary.getData(), 0, "JoxtramParameters"));

    const juce::String dtd ("<!DOCTYPE x [<!ENTITY a \"b\">]><JoxtramParameters/>");
    EXPECT_FALSE (isValidPresetData (dtd.toRawUTF8(), (int) dtd.getNumBytesAsUTF8(), "JoxtramParameters"));
}

TEST (FactoryPresetHelpers, CatalogueFromInjectedResources)
{
    juce::XmlElement doc ("JoxtramParameters");
    const auto valid = encodeState (doc);
    const juce::String invalid ("not a preset");

    // Each entry points its data at `valid` or at `invalid`, both of which live until the end of
    // the test. The size of `invalid` uses length(), which equals its byte count because the text
    // is plain ASCII.
    auto entry = [&] (const char* name, bool ok)
    {
        EmbeddedResourceEntry e;
        e.resourceName = name;
        e.sourceFileName = name;
        e.data = ok ? valid.getData() : (const void*) invalid.toRawUTF8();
        e.size = ok ? (int) valid.getSize() : invalid.length();
        return e;
    };

    // Eight entries give four results. "Broken.zyr" fails the data check and "Trailing/" has no
    // file name, so both are dropped. "heavy 1.zyr" duplicates "HEAVY 1.zyr" ignoring case, and
    // "Factory/solo.zyr" duplicates "Solo.zyr" once Solo's folder resolves to Factory. That leaves
    // Factory/Lead, Factory/Solo, Jox/HEAVY 1 and Jox/Sub.
    const auto catalogue = FactoryPresetCatalogue ({ entry ("Solo.zyr", true),
                                                     entry ("HEAVY 1.zyr", true),
                                                     entry ("Broken.zyr", false),
                                                     entry ("Jox\\Extra\\Sub.zyr", true),
                                                     entry (" /Lead.zyr ", true),
                                                     entry ("heavy 1.zyr", true),
                                                     entry ("Factory/solo.zyr", true),
                                                     entry ("Trailing/", true) },
                                                   "JoxtramParameters");

    ASSERT_EQ (catalogue.size(), 4u);
    // The results are ordered by folder and then by name. "Sub.zyr" lands in Jox because its path
    // names that folder, even though it is not a listed Jox preset. Its source path keeps the
    // normalised forward slashes.
    EXPECT_EQ (catalogue[0].folder, "Factory");
    EXPECT_EQ (catalogue[0].fileName, "Lead.zyr");
    EXPECT_EQ (catalogue[1].folder, "Factory");
    EXPECT_TRUE (catalogue[1].fileName.equalsIgnoreCase ("Solo.zyr")) << "one of two names equal ignoring case stays";
    EXPECT_EQ (catalogue[2].folder, "Jox");
    EXPECT_TRUE (catalogue[2].fileName.equalsIgnoreCase ("HEAVY 1.zyr"));
    EXPECT_EQ (catalogue[3].folder, "Jox");
    EXPECT_EQ (catalogue[3].fileName, "Sub.zyr");
    EXPECT_EQ (catalogue[3].sourcePath, "Jox/Extra/Sub.zyr");
}

//==============================================================================
TEST_F (FactoryPresets, FirstTickFillsAnEmptyHome)
{
    // A single tick on an empty home creates exactly two folders, Jox and Factory, each holding
    // its listed presets. Every Jox file must be byte-identical to the embedded resource.
    JoxtramAudioProcessor p;
    ASSERT_FALSE (root().exists());

    ProcessorTestAccess (p).timerCallback();

    EXPECT_EQ (presetNamesIn (root().getChildFile ("Jox")), sorted (joxPresets));
    EXPECT_EQ (presetNamesIn (root().getChildFile ("Factory")), sorted (factoryPresets));
    EXPECT_EQ (root().findChildFiles (juce::File::findDirectories, false).size(), 2);

    for (const auto& name : joxPresets)
    {
        const auto file = root().getChildFile ("Jox").getChildFile (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes, embeddedPreset (name)) << name;
    }

    // The default preset on disk is this instance's state, and loading it left the sound clean.
    flushProcessor (p);
    // The path is stored without the ".zyr" extension. Default.zyr must decode to the current
    // tree, and because the second argument of isEquivalentTo is false, the attribute order has to
    // match as well.
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    juce::MemoryBlock defaultBytes;
    ASSERT_TRUE (root().getChildFile ("Factory/Default.zyr").loadFileAsData (defaultBytes));
    auto xml = decodeState (defaultBytes);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (p.apvts.copyState().createXml().get(), false));
}

TEST_F (FactoryPresets, InstallRewritesFactoryFilesAndRelocatesStrayCopies)
{
    // All three embedded presets must exist, or the byte comparisons below would pass against
    // empty blocks.
    const auto heavy = embeddedPreset ("HEAVY 1.zyr");
    const auto beef = embeddedPreset ("BEEF 2.zyr");
    const auto solo = embeddedPreset ("Solo.zyr");
    ASSERT_FALSE (heavy.isEmpty() || beef.isEmpty() || solo.isEmpty());

    // An edited factory file, exact copies of factory presets elsewhere, and the user's own copy.
    ASSERT_TRUE (writeText (root().getChildFile ("Jox/HEAVY 1.zyr"), "edited"));
    ASSERT_TRUE (writeBytes (root().getChildFile ("Misc/HEAVY 1.zyr"), heavy));
    ASSERT_TRUE (writeBytes (root().getChildFile ("Misc/BEEF 2.zyr"), beef));
    ASSERT_TRUE (writeBytes (root().getChildFile ("Solo.zyr"), solo));
    ASSERT_TRUE (writeText (root().getChildFile ("User/HEAVY 1.zyr"), "mine"));
    ASSERT_TRUE (writeText (root().getChildFile ("Misc/My Own.zyr"), "mine too"));
    ASSERT_TRUE (writeText (root().getChildFile ("Jox/Extra.zyr"), "extra"));

    // The expected outcome of the install is as follows. A file in a catalogued place is
    // overwritten even when edited. Exact copies found elsewhere are deleted, because their place
    // is now filled. Files that differ from any factory preset stay, whether in User, Misc or Jox.
    JoxtramAudioProcessor p;
    p.installFactoryPresets();

    EXPECT_EQ (bytesOf (root().getChildFile ("Jox/HEAVY 1.zyr")), heavy) << "edited factory file overwritten";
    EXPECT_EQ (bytesOf (root().getChildFile ("Jox/BEEF 2.zyr")), beef);
    EXPECT_EQ (bytesOf (root().getChildFile ("Factory/Solo.zyr")), solo);
    EXPECT_FALSE (root().getChildFile ("Misc/HEAVY 1.zyr").exists()) << "deleted: its place was taken";
    EXPECT_FALSE (root().getChildFile ("Misc/BEEF 2.zyr").exists());
    EXPECT_FALSE (root().getChildFile ("Solo.zyr").exists());
    EXPECT_EQ (root().getChildFile ("User/HEAVY 1.zyr").loadFileAsString(), "mine");
    EXPECT_EQ (root().getChildFile ("Misc/My Own.zyr").loadFileAsString(), "mine too");
    EXPECT_EQ (root().getChildFile ("Jox/Extra.zyr").loadFileAsString(), "extra");
}

TEST_F (FactoryPresets, StrayCopyMovesIntoAnEmptyPlace)
{
    const auto heavy = embeddedPreset ("HEAVY 1.zyr");
    const auto riffCity = embeddedPreset ("RIFF CITY.zyr");
    ASSERT_TRUE (writeBytes (root().getChildFile ("Misc/HEAVY 1.zyr"), heavy));
    ASSERT_TRUE (writeBytes (root().getChildFile ("RIFF CITY.zyr"), riffCity));

    // This calls the relocation directly, without an install. Because Jox/HEAVY 1.zyr and Jox/RIFF
    // CITY.zyr do not exist yet, the exact stray copies are moved into those places rather than
    // deleted.
    const auto catalogue = FactoryPresetCatalogue ("JoxtramParameters");
    relocateFactoryPresetFiles (root(), catalogue);

    EXPECT_FALSE (root().getChildFile ("Misc/HEAVY 1.zyr").exists());
    EXPECT_FALSE (root().getChildFile ("RIFF CITY.zyr").exists());
    EXPECT_EQ (bytesOf (root().getChildFile ("Jox/HEAVY 1.zyr")), heavy);
    EXPECT_EQ (bytesOf (root().getChildFile ("Jox/RIFF CITY.zyr")), riffCity);
}

// A player's own file that only shares its name with a factory preset is never moved or
// deleted, wherever it lies outside "User", whether the factory file exists yet or not.
TEST_F (FactoryPresets, PlayersFilesNamedLikeFactoryPresetsStayAsTheyAre)
{
    const auto solo = embeddedPreset ("Solo.zyr");
    const auto heavy = embeddedPreset ("HEAVY 1.zyr");
    ASSERT_FALSE (solo.isEmpty() || heavy.isEmpty());

    // Each helper makes a copy that differs from the factory bytes by one byte. The first flips
    // the lowest bit of the middle byte, the second appends a newline and the third drops the last
    // byte. Together they show that only exact copies are treated as factory files.
    auto oneByteChanged = [] (juce::MemoryBlock bytes)
    {
        bytes[bytes.getSize() / 2] = (char) (bytes[bytes.getSize() / 2] ^ 1);
        return bytes;
    };
    auto oneByteLonger = [] (juce::MemoryBlock bytes)
    {
        bytes.append ("\n", 1);
        return bytes;
    };
    auto oneByteShorter = [] (juce::MemoryBlock bytes)
    {
        bytes.setSize (bytes.getSize() - 1);
        return bytes;
    };

    // The cases cover another sound saved under a factory name, and near-copies in the root, in
    // Jox, in Misc and in Factory. "Jox/Solo.zyr" is not Solo's place, which is Factory. There is
    // also non-preset text and an empty file.
    const struct
    {
        const char* path;
        juce::MemoryBlock bytes;
    } cases[] {
        { "Leads/Solo.zyr", heavy },                  // a sound the player saved under that name
        { "Backup/Default.zyr", oneByteChanged (embeddedPreset ("Default.zyr")) },
        { "Solo.zyr", oneByteChanged (solo) },
        { "Jox/Solo.zyr", oneByteLonger (solo) },
        { "Misc/HEAVY 1.zyr", oneByteShorter (heavy) },
        { "Factory/HEAVY 1.zyr", textBlob ("not even a preset") },
        { "HEAVY 1.zyr", {} },
    };

    // The test runs twice. The first run starts with no factory files, so stray copies could have
    // been moved into empty places. The second runs after a full install, so every place is
    // already taken.
    for (const auto firstInstall : { true, false })
    {
        SCOPED_TRACE (firstInstall ? "no factory files yet" : "factory files in place");
        // Wipes the root so that the second run starts from a known state.
        root().deleteRecursively();
        if (! firstInstall)
        {
            JoxtramAudioProcessor p;
            p.installFactoryPresets();
        }

        for (const auto& c : cases)
            ASSERT_TRUE (writeBytes (root().getChildFile (c.path), c.bytes)) << c.path;

        JoxtramAudioProcessor p;
        ProcessorTestAccess (p).timerCallback();

        for (const auto& c : cases)
        {
            const auto file = root().getChildFile (c.path);
            EXPECT_TRUE (file.existsAsFile()) << c.path;
            // The byte comparison goes through contentOf because one case is an empty file.
            EXPECT_EQ (contentOf (file), contentOf (c.bytes)) << c.path;
        }

        // The player's files stay untouched, and the real factory files are still installed in
        // their own places.
        EXPECT_EQ (bytesOf (root().getChildFile ("Factory/Solo.zyr")), solo);
        EXPECT_EQ (bytesOf (root().getChildFile ("Jox/HEAVY 1.zyr")), heavy);
    }
}

TEST_F (FactoryPresets, FileOperations)
{
    const auto folder = home.get().getChildFile ("ops");
    // ensureFolderExists returns true both when it creates a nested folder and when the folder
    // already exists. It returns false for a path that is a file and for a default-constructed
    // File.
    EXPECT_TRUE (ensureFolderExists (folder.getChildFile ("a/b")));
    EXPECT_TRUE (ensureFolderExists (folder.getChildFile ("a/b")));
    ASSERT_TRUE (folder.getChildFile ("file").replaceWithText ("x"));
    EXPECT_FALSE (ensureFolderExists (folder.getChildFile ("file")));
    EXPECT_FALSE (ensureFolderExists (juce::File()));

    const auto target = folder.getChildFile ("t.zyr");
    // Without overwrite, writing over an existing file still returns true but keeps the old text.
    // Null data or a zero size returns false and leaves no file behind.
    EXPECT_TRUE (writeDataToFile (target, "abc", 3, false));
    EXPECT_TRUE (writeDataToFile (target, "xyz", 3, false));
    EXPECT_EQ (target.loadFileAsString(), "abc") << "kept without overwrite";
    EXPECT_TRUE (writeDataToFile (target, "xyz", 3, true));
    EXPECT_EQ (target.loadFileAsString(), "xyz");
    EXPECT_FALSE (writeDataToFile (folder.getChildFile ("n.zyr"), nullptr, 3, true));
    EXPECT_FALSE (writeDataToFile (folder.getChildFile ("n.zyr"), "abc", 0, true));
    EXPECT_FALSE (folder.getChildFile ("n.zyr").exists());

    // Moving a missing source counts as success. Moving to a target whose parent folders do not
    // exist creates them.
    EXPECT_TRUE (moveFileReplacing (folder.getChildFile ("missing"), target));
    const auto source = folder.getChildFile ("s.zyr");
    ASSERT_TRUE (source.replaceWithText ("s"));
    EXPECT_TRUE (moveFileReplacing (source, folder.getChildFile ("new/dir/s.zyr")));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (folder.getChildFile ("new/dir/s.zyr").loadFileAsString(), "s");
    ASSERT_TRUE (source.replaceWithText ("s2"));
    // When the target exists, the move still succeeds: the source disappears and the target keeps
    // its own text, "xyz".
    EXPECT_TRUE (moveFileReplacing (source, target));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (target.loadFileAsString(), "xyz") << "the existing target stays";
}

TEST_F (FactoryPresets, RootThatIsAFileWritesNothing)
{
    // Puts a plain file where the preset root folder should be.
    ASSERT_TRUE (root().getParentDirectory().createDirectory());
    ASSERT_TRUE (root().replaceWithText ("in the way"));

    JoxtramAudioProcessor p;
    setParameter (p, "outputGain", 2.0f);
    // The tick must neither replace that file nor load a default preset. The outputGain value of
    // 2.0 set beforehand is the evidence that nothing was loaded.
    ProcessorTestAccess (p).timerCallback();

    EXPECT_EQ (root().loadFileAsString(), "in the way");
    EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 2.0f) << "no default preset to load";
}

//==============================================================================
TEST_F (FactoryPresets, StateRestoredBeforeTheFirstTickStays)
{
    JoxtramAudioProcessor source;
    setParameter (source, "outputGain", -3.0f);
    setParameter (source, "cab1Index", 8.0f);
    source.setCurrentPresetPath ("User/Project Sound");
    // The blob carries two parameter values and a preset path. After restoring it, the first tick
    // must keep all three and report the preset as unmodified.
    const auto blob = saveState (source);

    JoxtramAudioProcessor p;
    restoreState (p, blob);
    ProcessorTestAccess (p).timerCallback();
    flushProcessor (p);

    EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), -3.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "cab1Index"), 8.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Project Sound");
    EXPECT_FALSE (p.isPresetModified());

    // The default preset on disk now holds that state, without any session part.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (root().getChildFile ("Factory/Default.zyr").loadFileAsData (bytes));
    auto xml = decodeState (bytes);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "outputGain")->getDoubleAttribute ("value"), -3.0);
    EXPECT_EQ (xml->getChildByName (StateDocument::presetDocumentTag), nullptr);
    EXPECT_EQ (xml->getChildByName (StateDocument::userIRStateTag), nullptr);
    EXPECT_FALSE (xml->hasAttribute (StateDocument::tunerFastModeAttribute));

    // Later ticks do nothing more.
    setParameter (p, "outputGain", 4.0f);
    ProcessorTestAccess (p).timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 4.0f);
}

// An editor opened before the first tick puts its settings (the page shown, the shortcut
// switch) on the tree's root. The presets the tick writes are sounds and hold none of
// them, and the editor keeps its settings.
TEST_F (FactoryPresets, EditorOpenedBeforeTheFirstTickKeepsItsSettingsOutOfThePresets)
{
    JoxtramAudioProcessor p;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor (dynamic_cast<JoxtramAudioProcessorEditor*> (p.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->showTab (3);
    editor->setUiShortcutsEnabled (false);
    // Opening the editor and changing its page and shortcut switch has put every editor setting id
    // on the tree before the tick.
    for (const auto* id : StateDocument::editorSettingIds)
        ASSERT_TRUE (p.apvts.state.hasProperty (id)) << id;

    ProcessorTestAccess (p).timerCallback();

    const auto files = root().findChildFiles (juce::File::findFiles, true, "*.zyr");
    // The search is recursive, so it counts both folders: 18 Jox names plus 17 Factory names gives
    // 35 files, with Default.zyr among the Factory ones.
    EXPECT_EQ (files.size(), joxPresets.size() + factoryPresets.size());
    for (const auto& file : files)
    {
        const auto xml = decodeState (bytesOf (file));
        ASSERT_NE (xml, nullptr) << file.getFullPathName();
        for (const auto* id : StateDocument::editorSettingIds)
            EXPECT_FALSE (xml->hasAttribute (id)) << file.getFileName() << " holds " << id;
    }

    // The tick leaves the editor's own settings on the tree and in the editor unchanged.
    EXPECT_EQ ((int) p.apvts.state.getProperty ("uiLastTab"), 3);
    EXPECT_FALSE (editor->getUiShortcutsEnabled());

    // The editor is destroyed explicitly, and queued messages are then pumped, so any asynchronous
    // callbacks run while the processor still exists.
    editor.reset();
    pumpMessages();
}

// A default preset that holds editor settings (as one written while an editor was open
// could) changes the sound, never the editor's page or shortcut switch.
TEST_F (FactoryPresets, DefaultPresetLoadLeavesTheEditorSettingsAsTheyAre)
{
    JoxtramAudioProcessor donor;
    setParameter (donor, "outputGain", 9.0f);
    // The donor state carries editor settings (tab 0, shortcuts on) that differ from both cases
    // below. A load that copied them would fail one of the checks.
    auto donorState = donor.apvts.copyState();
    donorState.setProperty ("uiLastTab", 0, nullptr);
    donorState.setProperty ("uiShortcutsEnabled", true, nullptr);
    const auto donorBytes = encodeState (*donorState.createXml());
    const auto file = root().getChildFile ("Factory/Default.zyr");

    const struct
    {
        const char* what;
        juce::var lastTab, shortcuts;   // void: the tree does not hold it
    } cases[] {
        { "an editor's settings", 3, false },
        { "no editor yet", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JoxtramAudioProcessor p;
        // Void means the property is absent. The second case checks that loading adds no editor
        // property to a tree that had none.
        if (! c.lastTab.isVoid())
            p.apvts.state.setProperty ("uiLastTab", c.lastTab, nullptr);
        if (! c.shortcuts.isVoid())
            p.apvts.state.setProperty ("uiShortcutsEnabled", c.shortcuts, nullptr);

        // The file is rewritten on each pass, so both cases load the same bytes.
        ASSERT_TRUE (writeBytes (file, donorBytes));
        ASSERT_TRUE (p.loadDefaultPreset());

        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 9.0f);
        EXPECT_EQ (p.apvts.state.getProperty ("uiLastTab"), c.lastTab);
        EXPECT_EQ (p.apvts.state.getProperty ("uiShortcutsEnabled"), c.shortcuts);
    }
}

TEST_F (FactoryPresets, DefaultPresetLoadRefusesAnythingButABinaryStateDocument)
{
    const auto file = root().getChildFile ("Factory/Default.zyr");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    JoxtramAudioProcessor donor;
    setParameter (donor, "outputGain", 9.0f);
    auto donorXml = donor.apvts.copyState().createXml();
    juce::XmlElement otherRoot (*donorXml);
    otherRoot.setTagName ("Other");

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] {
        { "XML text", juce::MemoryBlock (donorXml->toString().toRawUTF8(), donorXml->toString().getNumBytesAsUTF8()) },
        { "empty file", {} },
        { "wrong root", encodeState (otherRoot) },
        { "document type", textBlob ("<!DOCTYPE a><JoxtramParameters><PARAM id=\"outputGain\" value=\"9.0\"/></JoxtramParameters>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        JoxtramAudioProcessor p;
        EXPECT_FALSE (p.loadDefaultPreset());
        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 0.0f);
    }

    file.deleteFile();
    JoxtramAudioProcessor p;
    // With no file at all, the load also returns false.
    EXPECT_FALSE (p.loadDefaultPreset()) << "no file";

    const auto good = encodeState (*donorXml);
    ASSERT_TRUE (file.replaceWithData (good.getData(), good.getSize()));
    ProcessorTestAccess a (p);
    // The result of this first call is discarded. After a successful load the next call must
    // return 16, and the three dirty flags must all be set.
    a.resetCountdown();
    EXPECT_TRUE (p.loadDefaultPreset());
    EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 9.0f);
    EXPECT_EQ (a.resetCountdown(), 16);
    EXPECT_TRUE (a.generalDirty().load() && a.rackDirty().load() && a.cabEqDirty().load());
}

//==============================================================================
// A host restores its project on its own thread while the first tick runs on the
// message thread. Whatever the interleaving, the restored state stays.
TEST_F (FactoryPresets, HostStateRestoredBetweenTheTicksCheckAndItsApplyStays)
{
    JoxtramAudioProcessor source;
    setParameter (source, "inputGain", -3.0f);
    const auto blob = saveState (source);

    JoxtramAudioProcessor p;
    ProcessorTestAccess access (p);
    bool hookRan = false;
    // The hook runs after the tick has decided to apply the default preset and before it applies
    // it. Joining the host thread inside the hook guarantees that the restore finishes in exactly
    // that gap.
    access.beforeDefaultPresetApplies ([&]
    {
        hookRan = true;
        std::thread host ([&] { restoreState (p, blob); });
        host.join();
    });

    access.timerCallback();

    EXPECT_TRUE (hookRan) << "the tick read the default preset, so the state was restored after its check";
    EXPECT_FLOAT_EQ (rawValue (p, "inputGain"), -3.0f);
    // Once a host state has been restored, an explicit default-preset load also returns false and
    // changes nothing.
    EXPECT_FALSE (p.loadDefaultPreset()) << "once a host state is in, the default preset never replaces it";
    EXPECT_FLOAT_EQ (rawValue (p, "inputGain"), -3.0f);
}

TEST_F (FactoryPresets, FreshInstancesRestoredAcrossTheirFirstTickKeepTheRestoredState)
{
    JoxtramAudioProcessor source;
    setParameter (source, "inputGain", -3.0f);
    const auto blob = saveState (source);

    // How long one first tick takes here: the restores land before, during and after it.
    auto tickMicroseconds = 0;
    {
        JoxtramAudioProcessor p;
        const auto start = juce::Time::getHighResolutionTicks();
        ProcessorTestAccess (p).timerCallback();
        tickMicroseconds = juce::jmax (100, (int) (1.0e6 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start)));
    }

    // The fixed seed makes the sequence of delays the same on every run.
    juce::Random random (14);
    for (int instance = 0; instance < 24; ++instance)
    {
        SCOPED_TRACE (instance);
        JoxtramAudioProcessor p;
        std::atomic<bool> go { false };
        const auto hostDelay = std::chrono::microseconds (random.nextInt (tickMicroseconds * 5 / 4));

        std::thread host ([&]
        {
            // The host thread spins until the tick is about to start, so its delay is measured
            // from that point and not from the thread's own start-up.
            while (! go.load()) {}
            std::this_thread::sleep_for (hostDelay);
            restoreState (p, blob);
        });

        go.store (true);
        ProcessorTestAccess (p).timerCallback();
        host.join();

        EXPECT_FLOAT_EQ (rawValue (p, "inputGain"), -3.0f);
    }
}

//==============================================================================
// The first tick writes this instance's state as the default preset and then loads the
// default preset. A parameter change made after the state was taken (by the host, the
// player or automation on the audio thread) is never taken back by that load.
TEST_F (FactoryPresets, AParameterChangedAfterTheFirstTickTookTheStateStays)
{
    JoxtramAudioProcessor donor;
    setParameter (donor, "outputGain", 9.0f);
    const auto donorBytes = encodeState (*donor.apvts.copyState().createXml());
    // The donor's outputGain of 9.0 marks whether the default preset was applied. A load that was
    // refused leaves it at 0.0.
    const auto file = root().getChildFile ("Factory/Default.zyr");

    auto changeOnAnotherThread = [] (JoxtramAudioProcessor& p)
    {
        std::thread host ([&p] { setParameter (p, "inputGain", -3.0f); });
        host.join();
    };

    {
        SCOPED_TRACE ("the file is the instance's own state");
        JoxtramAudioProcessor p;
        p.installFactoryPresets();
        // Even when Default.zyr holds the instance's own state, a parameter change made after the
        // install makes the load return false. The changed value stays.
        changeOnAnotherThread (p);
        EXPECT_FALSE (p.loadDefaultPreset());
        EXPECT_FLOAT_EQ (rawValue (p, "inputGain"), -3.0f);
    }

    {
        SCOPED_TRACE ("another file, with a change since the install");
        JoxtramAudioProcessor p;
        p.installFactoryPresets();
        ASSERT_TRUE (file.replaceWithData (donorBytes.getData(), donorBytes.getSize()));
        changeOnAnotherThread (p);
        EXPECT_FALSE (p.loadDefaultPreset());
        EXPECT_FLOAT_EQ (rawValue (p, "inputGain"), -3.0f);
        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 0.0f);
    }

    {
        SCOPED_TRACE ("another file, the change landing just before the apply");
        JoxtramAudioProcessor p;
        p.installFactoryPresets();
        ASSERT_TRUE (file.replaceWithData (donorBytes.getData(), donorBytes.getSize()));
        // The hook places the change between the load's check and its apply. The load must still
        // notice it and refuse.
        ProcessorTestAccess (p).beforeDefaultPresetApplies ([&p, &changeOnAnotherThread] { changeOnAnotherThread (p); });
        EXPECT_FALSE (p.loadDefaultPreset());
        EXPECT_FLOAT_EQ (rawValue (p, "inputGain"), -3.0f);
        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 0.0f);
    }

    {
        SCOPED_TRACE ("another file and no change: it is the default preset");
        JoxtramAudioProcessor p;
        p.installFactoryPresets();
        ASSERT_TRUE (file.replaceWithData (donorBytes.getData(), donorBytes.getSize()));
        // With no change since the install, another file in place is loaded and returns true.
        EXPECT_TRUE (p.loadDefaultPreset());
        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 9.0f);
    }
}

// As a host does: parameters set at once after the instance is made and prepared, from
// the host's own thread, while the first tick runs on the message thread.
TEST_F (FactoryPresets, FreshInstancesWhoseHostSetsParametersAcrossTheFirstTickKeepThem)
{
    // The timing bound is measured as in the restore test. Here the host sets two parameters after
    // preparing the instance at 48 kHz with 128-sample blocks, with 48 seeded instances.
    auto tickMicroseconds = 0;
    {
        JoxtramAudioProcessor p;
        const auto start = juce::Time::getHighResolutionTicks();
        ProcessorTestAccess (p).timerCallback();
        tickMicroseconds = juce::jmax (100, (int) (1.0e6 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start)));
    }

    juce::Random random (29);
    for (int instance = 0; instance < 48; ++instance)
    {
        SCOPED_TRACE (instance);
        JoxtramAudioProcessor p;
        prepareProcessor (p, 2, 2, 48000.0, 128);
        std::atomic<bool> go { false };
        const auto hostDelay = std::chrono::microseconds (random.nextInt (tickMicroseconds * 5 / 4));

        std::thread host ([&]
        {
            while (! go.load()) {}
            std::this_thread::sleep_for (hostDelay);
            setParameter (p, "tabBypassAmp", 1.0f);
            setParameter (p, "outputGain", -12.0f);
        });

        go.store (true);
        ProcessorTestAccess (p).timerCallback();
        host.join();

        EXPECT_FLOAT_EQ (rawValue (p, "tabBypassAmp"), 1.0f);
        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), -12.0f);
    }
}

//==============================================================================
TEST_F (FactoryPresets, AFullDiskLeavesEveryPresetWholeOrUnwritten)
{
    // A fresh home with room for the smaller presets only (a file size limit halfway from
    // the smallest to the largest): those are written whole, the others not at all; nothing
    // is cut and no temporary file stays.
    size_t smallest = std::numeric_limits<size_t>::max(), largest = 0;
    for (const auto& entry : listEmbeddedResourcesWithExtension (".zyr"))
    {
        if (entry.sourceFileName == "Default.zyr")
            continue;
        smallest = std::min (smallest, (size_t) entry.size);
        largest = std::max (largest, (size_t) entry.size);
    }
    // This assertion ensures the midpoint splits the presets, so both the whole and the unwritten
    // groups below are non-empty.
    ASSERT_LT (smallest, largest) << "presets of more than one size";
    const auto room = (rlim_t) ((smallest + largest) / 2);
    {
        JoxtramAudioProcessor p;
        const ScopedFileSizeLimit full (room);
        p.installFactoryPresets();
    }

    int whole = 0, unwritten = 0;
    for (const auto& [folder, names] : { std::pair { "Jox", joxPresets }, std::pair { "Factory", factoryPresets } })
    {
        for (const auto& name : names)
        {
            if (name == "Default.zyr")
                continue;
            SCOPED_TRACE (name);
            const auto expected = embeddedPreset (name);
            const auto file = root().getChildFile (folder).getChildFile (name);
            juce::MemoryBlock bytes;
            if (expected.getSize() <= room)
            {
                ++whole;
                ASSERT_TRUE (file.loadFileAsData (bytes));
                EXPECT_EQ (bytes, expected);
            }
            else
            {
                ++unwritten;
                EXPECT_FALSE (file.exists());
            }
        }
    }
    EXPECT_GT (whole, 0);
    EXPECT_GT (unwritten, 0);

    juce::MemoryBlock defaultBytes;
    // Default.zyr may or may not fit under the limit. If it exists, it must decode.
    if (root().getChildFile ("Factory/Default.zyr").loadFileAsData (defaultBytes))
    {
        EXPECT_NE (decodeState (defaultBytes), nullptr) << "the default preset is whole when it is there";
    }
    // Every file left under the root ends in ".zyr", so no temporary file from a failed write
    // remains.
    for (const auto& name : filesBelow (root()))
        EXPECT_TRUE (name.endsWith (".zyr")) << name;

    // Installed with room; a later install on a full disk changes nothing, not even the
    // default preset, which this instance's other state would have replaced.
    {
        JoxtramAudioProcessor first;
        first.installFactoryPresets();
    }
    // Snapshot of a complete install, taken for comparison after the full-disk runs.
    const auto installed = folderContent (root());
    // With limits of 0 and 1000 bytes, an install whose outputGain of 3.0 would have produced a
    // different Default.zyr leaves the folder exactly as installed.
    for (const rlim_t limit : { (rlim_t) 0, (rlim_t) 1000 })
    {
        SCOPED_TRACE ((int) limit);
        JoxtramAudioProcessor p;
        setParameter (p, "outputGain", 3.0f);
        {
            const ScopedFileSizeLimit full (limit);
            p.installFactoryPresets();
        }
        EXPECT_EQ (folderContent (root()), installed);
    }

    // The same with read-only category folders, and an edited factory file in one.
    ASSERT_TRUE (root().getChildFile ("Jox/HEAVY 1.zyr").replaceWithText ("edited"));
    const auto edited = folderContent (root());
    {
        JoxtramAudioProcessor p;
        setParameter (p, "outputGain", 3.0f);
        const ScopedFolderMode factoryLocked (root().getChildFile ("Factory"), 0555);
        const ScopedFolderMode joxLocked (root().getChildFile ("Jox"), 0555);
        p.installFactoryPresets();
    }
    EXPECT_EQ (folderContent (root()), edited);
}
