// The editor's preset provider on a real processor, headless, in a temporary HOME: the
// files it writes, what loading does to the processor, and the controller on top of it.
#include "FactoryPresets.h"
#include "PresetController.h"
#include "PresetFolder.h"
#include "PresetImpl.h"
#include "StateDocument.h"
#include "StateTestSupport.h"

#include <atomic>
#include <set>
#include <thread>

namespace presets = zyrLAB::presets;
using PresetImpl = JoxtramAudioProcessorEditor::PresetImpl;

namespace
{
// A real processor with a PresetImpl bound to it. The impl is declared after the processor, so it
// is built from a constructed processor and destroyed before it.
class PresetImplTest : public JuceTest
{
protected:
    ScopedTestHome home;
    JoxtramAudioProcessor p;
    PresetImpl impl { p };

    juce::File root() const { return getPresetsRootFolder(); }
    juce::File userFile (const juce::String& name) const { return root().getChildFile ("User").getChildFile (name + ".zyr"); }

    // Refreshes the processor's modified state and delivers its pending messages without running a
    // whole message loop.
    void flush()
    {
        flushProcessor (p);
        p.dispatchPendingMessages();
    }

    // Gives the value in plain units. -12345 marks an unknown id, so a mistyped id fails the
    // comparisons instead of dereferencing null.
    float plain (const juce::String& id)
    {
        auto* parameter = p.apvts.getParameter (id);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -12345.0f;
    }

    // A preset file with the given document.
    juce::File writePresetDocument (const juce::String& id, const juce::XmlElement& xml)
    {
        // The document is written straight to the resolved file rather than through savePreset.
        // Tests can thus load documents, including under Factory, that savePreset would never
        // produce.
        const auto file = impl.getFileForId (id);
        file.getParentDirectory().createDirectory();
        const auto block = encodeState (xml);
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }

    // The processor's stored document with changes made to it.
    std::unique_ptr<juce::XmlElement> currentDocument()
    {
        // The current state round-tripped through its encoding, with session-only parts removed,
        // gives a preset-shaped document that tests can edit.
        auto xml = decodeState (saveState (p));
        StateDocument::removeSessionParts (*xml);
        return xml;
    }

    // Sets the value attribute of every direct child whose id matches. An id the document lacks
    // changes nothing.
    static void setParamInDocument (juce::XmlElement& xml, const juce::String& id, const juce::String& value)
    {
        for (auto* child : xml.getChildIterator())
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", value);
    }

    static void removeParamFromDocument (juce::XmlElement& xml, const juce::String& id)
    {
        // Walks backwards, so removing a child does not shift the indices still to be visited.
        for (int i = xml.getNumChildElements(); --i >= 0;)
            if (xml.getChildElement (i)->getStringAttribute ("id") == id)
                xml.removeChildElement (xml.getChildElement (i), true);
    }

    // A bank of the given files, as the cab selector would hand it over.
    void setBank (const juce::StringArray& paths)
    {
        // Only the bank's irs are handed to the processor.
        auto bank = buildUserIRBank (paths);
        p.setUserIRBank (std::move (bank.irs));
    }
};

// Temporary files as JUCE names them and as the program's own writes do.
int countTemporaryFiles (const juce::File& folder)
{
    // Searches subfolders too, with two wildcard patterns separated by ";".
    return folder.findChildFiles (juce::File::findFiles, true, "*_temp*;*.tmp").size();
}
} // namespace

TEST_F (PresetImplTest, RootAndIdsFollowTheSharedFolder)
{
    EXPECT_EQ (impl.getRootFolder(), getPresetsRootFolder());
    EXPECT_TRUE (impl.getRootFolder().isAChildOf (home.get()));
    // The bare name and the User form name one file, but only the User form is writable, so
    // deleting or overwriting needs it.
    EXPECT_EQ (impl.getFileForId ("My Preset"), impl.getFileForId ("User/My Preset"));
    EXPECT_TRUE (impl.isFactoryPreset ("My Preset")) << "the short form cannot delete";
    EXPECT_FALSE (impl.isFactoryPreset ("User/My Preset"));
    // A path from the home folder resolves to nothing.
    EXPECT_EQ (impl.getFileForId ("~/x"), juce::File());
    EXPECT_TRUE (impl.isInUserPresetFolder (userFile ("a")));
}

TEST_F (PresetImplTest, SavedFileLayout)
{
    // Editor settings on the state tree plus a changed gain: the settings must stay out of the
    // file, and the gain must go in.
    p.apvts.state.setProperty ("uiLastTab", 3, nullptr);
    p.apvts.state.setProperty ("uiShortcutsEnabled", false, nullptr);
    setParameter (p, "outputGain", 4.5f);

    ASSERT_TRUE (impl.savePreset ("User/My Preset", false));
    EXPECT_EQ (p.getCurrentPresetPath(), "User/My Preset");
    flush();
    // After a save the preset is current and, once the modified check has run, clean.
    EXPECT_FALSE (p.isPresetModified());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (userFile ("My Preset").loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 9u);
    const auto* raw = static_cast<const char*> (bytes.getData());
    // The layout checked here is a four-character tag, a little-endian length at offset 4 equal to
    // the size minus 9, the XML text from offset 8, and a final zero byte. For example, a 509-byte
    // file stores 500 and holds its text in bytes 8 to 507.
    EXPECT_EQ (juce::String (raw, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (raw + 4), bytes.getSize() - 9);
    EXPECT_EQ (raw[bytes.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (raw + 8, (int) bytes.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <JoxtramParameters"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // No editor setting and no session-only or debug entry may appear in the file.
    for (const auto* absent : { "uiLastTab", "uiShortcutsEnabled", "reverbRackDevLite", "reverbRackDevAudibleLengthDebug",
                                "zyrJOXTRAMPresetDocument", "tunerFastModeSession" })
        EXPECT_FALSE (text.containsIgnoreCase (absent)) << absent;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Exactly one IR-state child, and it must be the last child. Its attributes start with
    // schemaVersion, and the seventh is cab2UserPath, which fixes their order in the file.
    int irStates = 0;
    for (auto* child : xml->getChildIterator())
        irStates += child->hasTagName (StateDocument::userIRStateTag) ? 1 : 0;
    EXPECT_EQ (irStates, 1);
    ASSERT_NE (xml->getChildElement (xml->getNumChildElements() - 1), nullptr);
    const auto& irState = *xml->getChildElement (xml->getNumChildElements() - 1);
    EXPECT_EQ (irState.getTagName(), StateDocument::userIRStateTag);
    EXPECT_EQ (irState.getIntAttribute ("schemaVersion"), 1);
    EXPECT_EQ (irState.getAttributeName (0), "schemaVersion");
    EXPECT_EQ (irState.getAttributeName (6), "cab2UserPath");
}

TEST_F (PresetImplTest, SavingRefusesOtherFoldersAndOverwritesOnlyWhenAsked)
{
    // Every category other than User, an escaping path, a home-folder path and the empty id are
    // refused even with overwrite on, and no Factory folder appears.
    for (const auto* id : { "Factory/Mine", "Jox/Mine", "Amps/Mine", "User/../Factory/Mine", "~/Mine", "" })
        EXPECT_FALSE (impl.savePreset (id, true)) << id;
    EXPECT_FALSE (root().getChildFile ("Factory").exists());
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");

    ASSERT_TRUE (impl.savePreset ("User/Lead", false));
    juce::MemoryBlock before;
    userFile ("Lead").loadFileAsData (before);

    setParameter (p, "outputGain", -7.0f);
    // Without overwrite, an existing file is left byte for byte as it was.
    EXPECT_FALSE (impl.savePreset ("User/Lead", false));
    juce::MemoryBlock unchanged;
    userFile ("Lead").loadFileAsData (unchanged);
    EXPECT_EQ (unchanged, before) << "byte-identical";

    ASSERT_TRUE (impl.savePreset ("User/Lead", true));
    juce::MemoryBlock after;
    userFile ("Lead").loadFileAsData (after);
    EXPECT_NE (after, before);
    // The overwrite leaves no temporary file anywhere under the root.
    EXPECT_EQ (countTemporaryFiles (root()), 0);

    EXPECT_TRUE (impl.savePreset ("Short", false)) << "an id without a category is a user file";
    EXPECT_TRUE (userFile ("Short").existsAsFile());

    // A name the file system cannot take fails cleanly.
    EXPECT_FALSE (impl.savePreset ("User/" + juce::String::repeatedString ("n", 300), false));
    EXPECT_EQ (countTemporaryFiles (root()), 0);
    // After the failed save, the current path still names the last good save.
    EXPECT_EQ (p.getCurrentPresetPath(), "Short");
}

TEST_F (PresetImplTest, NamesThatDifferOnlyInCaseAreTwoPresets)
{
    setParameter (p, "outputGain", 1.0f);
    ASSERT_TRUE (impl.savePreset ("User/Lead", false));
    setParameter (p, "outputGain", 2.0f);
    ASSERT_TRUE (impl.savePreset ("User/lead", false));

    // Names differing only in case are separate files, so each load brings back its own gain.
    ASSERT_TRUE (impl.loadPreset ("User/Lead"));
    EXPECT_FLOAT_EQ (plain ("outputGain"), 1.0f);
    ASSERT_TRUE (impl.loadPreset ("User/lead"));
    EXPECT_FLOAT_EQ (plain ("outputGain"), 2.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "User/lead");
}

TEST_F (PresetImplTest, LoadingBringsTheSoundBackAndKeepsTheEditorSettings)
{
    setParameter (p, "outputGain", 4.5f);
    setParameter (p, "amp7170Gain", 7.0f);
    ASSERT_TRUE (impl.savePreset ("User/Tone", false));

    setParameter (p, "outputGain", -3.0f);
    setParameter (p, "amp7170Gain", 2.0f);
    p.apvts.state.setProperty ("uiLastTab", 4, nullptr);
    p.apvts.state.removeProperty ("uiShortcutsEnabled", nullptr);
    p.setCurrentPresetPath ("Factory/Default");

    int applied = 0;
    juce::String pathWhenApplied;
    // The callback records the current path at the moment it runs, to show that it fires before
    // the loaded preset becomes current.
    impl.onStateApplied = [&] { ++applied; pathWhenApplied = p.getCurrentPresetPath(); };
    // The flag is cleared, so its value after the load shows that loading a preset sets it again.
    ProcessorTestAccess (p).cabEqDirty().store (false);

    ASSERT_TRUE (impl.loadPreset ("User/Tone"));
    EXPECT_FLOAT_EQ (plain ("outputGain"), 4.5f);
    // Unlike outputGain, this value is compared within a tolerance of 1e-4.
    EXPECT_NEAR (plain ("amp7170Gain"), 7.0f, 1.0e-4f);
    // Editor settings changed after the save are untouched by the load: the tab stays 4 and the
    // removed property stays absent.
    EXPECT_EQ ((int) p.apvts.state.getProperty ("uiLastTab"), 4);
    EXPECT_FALSE (p.apvts.state.hasProperty ("uiShortcutsEnabled"));
    EXPECT_EQ (applied, 1);
    EXPECT_NE (pathWhenApplied, "User/Tone") << "the views refresh before the preset becomes current";
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Tone");
    EXPECT_TRUE (ProcessorTestAccess (p).cabEqDirty().load());
    flush();
    EXPECT_FALSE (p.isPresetModified());

    // Editor settings stored in a file (older builds wrote them) do not win either.
    auto xml = currentDocument();
    // The file is given tab 1 and shortcuts off. After the load the processor must still have tab
    // 4 and shortcuts on.
    xml->setAttribute ("uiLastTab", 1);
    xml->setAttribute ("uiShortcutsEnabled", 0);
    writePresetDocument ("User/Old", *xml);
    p.apvts.state.setProperty ("uiShortcutsEnabled", true, nullptr);
    ASSERT_TRUE (impl.loadPreset ("User/Old"));
    EXPECT_EQ ((int) p.apvts.state.getProperty ("uiLastTab"), 4);
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("uiShortcutsEnabled"));
}

TEST_F (PresetImplTest, OlderFilesWithoutTheBypassEntrySwitchAChangedCabEqOn)
{
    const struct
    {
        const char* what;
        const char* id;
        const char* value;
        bool withBypassEntry;
        bool switchesOn;
    } cases[] {
        { "a band moved in the 0..1 range", "eq60", "0.25", false, true },
        { "a band moved by 5 dB", "eq2k", "5", false, true },
        { "the low-pass moved", "cabEqLPF", "5000", false, true },
        { "every control at its default", "eq60", "0", false, false },
        { "the high-pass at its default", "cabEqHPF", "80", false, false },
        { "a value outside the range", "eq60", "100", false, false },
        { "not a number", "eq60", "loud", false, false },
        { "a file with the bypass entry", "eq60", "0.25", true, false },
    };

    // Every case starts from the current defaults with one control changed and, except in the last
    // case, the bypass entry removed, as in files without it.
    const auto defaults = currentDocument();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Bypass is set on before each load. A case switches the EQ on when the loaded bypass
        // value ends below 0.5.
        setParameter (p, "cabEqBypass", 1.0f);

        auto xml = std::make_unique<juce::XmlElement> (*defaults);
        setParamInDocument (*xml, c.id, c.value);
        if (! c.withBypassEntry)
            removeParamFromDocument (*xml, "cabEqBypass");
        writePresetDocument ("User/Eq", *xml);

        ASSERT_TRUE (impl.loadPreset ("User/Eq"));
        EXPECT_EQ (plain ("cabEqBypass") < 0.5f, c.switchesOn);
    }
}

TEST_F (PresetImplTest, UserImpulseResponsesLoadOnceAndMissingOnesFallBack)
{
    const auto irA = home.get().getChildFile ("IRs/A.wav");
    const auto irB = home.get().getChildFile ("IRs/B.wav");
    irA.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeTestIR (irA));
    ASSERT_TRUE (writeTestIR (irB, 44100.0, 128, -1.0f));

    // The bank holds A, then B. Cab 1 takes user IR 2, which is B because indices count from 1 and
    // 0 means none, while cab 2 plays factory cab 3.
    setBank ({ irA.getFullPathName(), irB.getFullPathName() });
    p.setCabUserIR (1, 2);
    setParameter (p, "cab1Index", 5.0f);
    setParameter (p, "cab2Index", 3.0f);
    ASSERT_TRUE (impl.savePreset ("User/Cabs", false));

    std::vector<juce::String> selections;
    // Records every selection handed to the cab view as "cab user|factory index", with " reset"
    // appended when asked.
    impl.cabView.applyCabSelection = [&] (int cab, bool user, int index, bool reset)
    { selections.push_back (juce::String (cab) + (user ? " user " : " factory ") + juce::String (index) + (reset ? " reset" : "")); };

    // Everything there: the bank comes back in order and cab 1 plays B.
    setBank ({});
    // The bank and cab 1's choice are cleared, so the values after the load can only come from the
    // file.
    p.clearCabUserIR (1);
    ASSERT_TRUE (impl.loadPreset ("User/Cabs"));
    EXPECT_EQ (p.getUserIRPaths(), (juce::StringArray { irA.getFullPathName(), irB.getFullPathName() }));
    EXPECT_EQ (p.getCabUserIRIndex (1), 2);
    EXPECT_EQ (p.getCabUserIRIndex (2), 0);
    // One selection per cab, cab 1 first.
    EXPECT_EQ (selections, (std::vector<juce::String> { "1 user 2", "2 factory 3" }));

    // B is gone: cab 1 falls back to factory cab 1, cab 2 keeps its factory cab.
    ASSERT_TRUE (irB.deleteFile());
    selections.clear();
    ASSERT_TRUE (impl.loadPreset ("User/Cabs"));
    // Only A stays in the bank. Cab 1's lost choice falls back to factory cab 1 with the reset
    // flag, and its index parameter becomes 1.
    EXPECT_EQ (p.getUserIRPaths(), juce::StringArray { irA.getFullPathName() });
    EXPECT_EQ (p.getCabUserIRIndex (1), 0);
    EXPECT_FLOAT_EQ (plain ("cab1Index"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("cab2Index"), 3.0f);
    EXPECT_EQ (selections, (std::vector<juce::String> { "1 factory 1 reset", "2 factory 3" }));
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Cabs");
    flush();
    EXPECT_FALSE (p.isPresetModified()) << "what loaded is the preset's clean state";
}

TEST_F (PresetImplTest, AStoredUserChoiceWithoutPathOrIndexTakesTheFirst)
{
    const auto ir = home.get().getChildFile ("One.wav");
    ASSERT_TRUE (writeTestIR (ir));

    auto xml = currentDocument();
    // An IR state with one path. Cab 1 is then marked as using a user IR, but with index 0 and an
    // empty path, and the loader is expected to take the first entry, index 1.
    StateDocument::writeUserIRState (*xml, StateDocument::userIRStateTag, { ir.getFullPathName() }, false, 0, false, 0);
    auto* state = xml->getChildByName (StateDocument::userIRStateTag);
    state->setAttribute ("cab1UseUser", 1);
    state->setAttribute ("cab1UserIndex", 0);
    state->setAttribute ("cab1UserPath", "");
    writePresetDocument ("User/First", *xml);

    ASSERT_TRUE (impl.loadPreset ("User/First"));
    EXPECT_EQ (p.getCabUserIRIndex (1), 1);
}

TEST_F (PresetImplTest, SilentOrForeignImpulseResponsesLeaveAnEmptyList)
{
    const auto silent = home.get().getChildFile ("Silent.wav");
    {
        std::unique_ptr<juce::OutputStream> stream (silent.createOutputStream());
        // A 48 kHz mono 24-bit WAV of 64 zero samples. On success the writer owns the stream, so
        // the unique_ptr lets it go, and the writer closes the file when the block ends.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> zeros (1, 64);
        zeros.clear();
        writer->writeFromAudioSampleBuffer (zeros, 0, 64);
    }

    auto xml = currentDocument();
    // Four paths, none of which loads: the silent file, a Windows path, a relative path and a
    // device. Cab 1 points at index 1, and the test expects an empty bank with no user IR on cab
    // 1.
    StateDocument::writeUserIRState (*xml, StateDocument::userIRStateTag,
                                     { silent.getFullPathName(), "C:\\IRs\\a.wav", "relative.wav", "/dev/zero" }, true, 1, false, 0);
    writePresetDocument ("User/Silent", *xml);

    ASSERT_TRUE (impl.loadPreset ("User/Silent"));
    EXPECT_TRUE (p.getUserIRPaths().isEmpty());
    EXPECT_EQ (p.getCabUserIRIndex (1), 0);
}

TEST_F (PresetImplTest, APresetWithoutUserImpulseResponsesEmptiesTheBank)
{
    const auto ir = home.get().getChildFile ("One.wav");
    ASSERT_TRUE (writeTestIR (ir));
    setBank ({ ir.getFullPathName() });
    p.setCabUserIR (2, 1);

    auto xml = currentDocument();
    // The IR state is removed entirely. The document is written under Factory, where loading works
    // even though saving does not.
    StateDocument::removeChildrenWithTag (*xml, StateDocument::userIRStateTag);
    setParamInDocument (*xml, "cab2Index", "4");
    writePresetDocument ("Factory/Plain", *xml);

    int calls = 0;
    // Expects only factory selections, none with reset, with indices from 1, one call per cab.
    impl.cabView.applyCabSelection = [&] (int, bool user, int index, bool reset)
    {
        ++calls;
        EXPECT_FALSE (user);
        EXPECT_FALSE (reset);
        EXPECT_GE (index, 1);
    };

    ASSERT_TRUE (impl.loadPreset ("Factory/Plain"));
    EXPECT_TRUE (p.getUserIRPaths().isEmpty());
    EXPECT_EQ (p.getCabUserIRIndex (2), 0);
    EXPECT_FLOAT_EQ (plain ("cab2Index"), 4.0f);
    EXPECT_EQ (calls, 2);
}

TEST_F (PresetImplTest, DamagedFilesAreRefusedAndChangeNothing)
{
    setParameter (p, "outputGain", 3.0f);
    ASSERT_TRUE (impl.savePreset ("User/Good", false));
    juce::MemoryBlock good;
    ASSERT_TRUE (userFile ("Good").loadFileAsData (good));

    const auto text = decodeState (good)->toString (juce::XmlElement::TextFormat().singleLine());
    // The single-line text keeps its body but gets a DOCTYPE declaring an entity in place of its
    // XML declaration. The load must refuse a document that carries a document type.
    const auto dtd = "<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]>" + text.fromFirstOccurrenceOf ("?>", false, false);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] {
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "cut inside the header", juce::MemoryBlock (good.getData(), 6) },
        { "not binary XML", juce::MemoryBlock ("hello world, not a preset", 25) },
        { "XML text without the wrapper", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "a document type", textBlob (dtd) },
        { "another root", textBlob ("<Other/>") },
        { "a negative length", blobWithHeader (0x21324356, 0x80000000u, text) },
    };

    // The gain changes after User/Good becomes current. Every refused load must leave -8, the
    // unsaved value, in place and keep User/Good current.
    setParameter (p, "outputGain", -9.0f);
    p.setCurrentPresetPath ("User/Good");
    setParameter (p, "outputGain", -8.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case is written over the same User/Bad file, and a fresh callback counts whether
        // any state was applied.
        userFile ("Bad").replaceWithData (c.bytes.getData(), c.bytes.getSize());
        int applied = 0;
        impl.onStateApplied = [&] { ++applied; };

        EXPECT_FALSE (impl.loadPreset ("User/Bad"));
        EXPECT_FLOAT_EQ (plain ("outputGain"), -8.0f);
        EXPECT_EQ (p.getCurrentPresetPath(), "User/Good");
        EXPECT_EQ (applied, 0);
    }

    // Too big to be a preset: refused before it is read.
    {
        // The good bytes come first, then one byte past the cap, so the file is larger than
        // maxPresetFileBytes while it still starts like a preset.
        juce::FileOutputStream out (userFile ("Huge"));
        out.write (good.getData(), good.getSize());
        out.setPosition (presets::maxPresetFileBytes + 16);
        out.writeByte (0);
    }
    EXPECT_FALSE (impl.loadPreset ("User/Huge"));
    EXPECT_FALSE (impl.loadPreset ("User/Missing"));
    // A path leaving the folder is refused the same way. None of the three refusals touches the
    // gain.
    EXPECT_FALSE (impl.loadPreset ("../Good"));
    EXPECT_FLOAT_EQ (plain ("outputGain"), -8.0f);
}

TEST_F (PresetImplTest, AHostStateRestoredDuringAPresetLoadGoesInAfterIt)
{
    p.installFactoryPresets();
    setParameter (p, "outputGain", -7.0f);
    p.setCurrentPresetPath ("User/Host");
    // The host's state carries gain -7 and path User/Host. The gain is then reset, so the final
    // values show whose state came in last.
    const auto hostState = saveState (p);
    setParameter (p, "outputGain", 0.0f);

    // The host restores its project on its own thread while the preset is half applied.
    std::atomic<bool> hostDone { false };
    bool doneDuringLoad = true;
    std::thread host;
    // When the load reaches cab 1's selection, a thread restores the host state while this
    // callback sleeps 100 ms and then notes whether the restore has finished. The test expects it
    // has not, so the restore waits until the load is done.
    impl.cabView.applyCabSelection = [&] (int cab, bool, int, bool)
    {
        if (cab != 1)
            return;
        host = std::thread ([&] { restoreState (p, hostState); hostDone = true; });
        juce::Thread::sleep (100);
        doneDuringLoad = hostDone.load();
    };

    ASSERT_TRUE (impl.loadPreset ("Factory/Default"));
    host.join();
    EXPECT_FALSE (doneDuringLoad) << "the host waits for the preset's last step";
    // After the load, the host's whole state replaces the preset's: both its path and its gain.
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Host") << "then its state goes in whole";
    EXPECT_FLOAT_EQ (plain ("outputGain"), -7.0f);
}

TEST_F (PresetImplTest, DeletingOnlyInTheUserFolder)
{
    ASSERT_TRUE (impl.savePreset ("User/Gone", false));
    p.installFactoryPresets();
    ASSERT_TRUE (root().getChildFile ("Factory/Default.zyr").existsAsFile());

    EXPECT_FALSE (impl.deletePreset ("Factory/Default"));
    // The bare name resolves to the same user file but counts as read-only, so it cannot delete
    // it.
    EXPECT_FALSE (impl.deletePreset ("Gone")) << "the short form is read-only";
    EXPECT_FALSE (impl.deletePreset ("User/../Factory/Default"));
    EXPECT_FALSE (impl.deletePreset ("User/Nothing"));
    // A folder with a preset's name is refused as well.
    root().getChildFile ("User/Folder.zyr").createDirectory();
    EXPECT_FALSE (impl.deletePreset ("User/Folder")) << "a folder";

    EXPECT_TRUE (impl.deletePreset ("User/Gone"));
    EXPECT_FALSE (userFile ("Gone").exists());
    // The factory file survives all the refused attempts.
    EXPECT_TRUE (root().getChildFile ("Factory/Default.zyr").existsAsFile());
}

TEST_F (PresetImplTest, SavingTakesTheCabSelectorsWhenThereAreAny)
{
    const auto ir = home.get().getChildFile ("One.wav");
    ASSERT_TRUE (writeTestIR (ir));
    setBank ({ ir.getFullPathName() });

    // Reads the saved IR state back from a user file through the state document's reader.
    auto irStateOf = [this] (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        userFile (name).loadFileAsData (bytes);
        return StateDocument::readUserIRState (*decodeState (bytes), { StateDocument::userIRStateTag });
    };

    // Without a cab view the processor's own selection is saved.
    p.setCabUserIR (2, 1);
    // Saved with no cab view, so the processor's own choice goes in: cab 2 on user IR 1, with its
    // path and the bank.
    ASSERT_TRUE (impl.savePreset ("User/NoView", false));
    auto state = irStateOf ("NoView");
    EXPECT_FALSE (state.cab1UseUser);
    EXPECT_TRUE (state.cab2UseUser);
    EXPECT_EQ (state.cab2UserIndex, 1);
    EXPECT_EQ (state.cab2UserPath, ir.getFullPathName());
    EXPECT_EQ (state.paths, juce::StringArray { ir.getFullPathName() });

    // With a cab view that shows the user list for cab 1 only and has row 0 selected, the view's
    // choice wins. Cab 1 is saved as user index 1 with its path, and cab 2 as factory, although
    // the processor still has cab 2 on a user IR.
    impl.cabView.showsUserList = [] (int cab) { return cab == 1; };
    impl.cabView.getSelectedIrIndex = [] (int) { return 0; };
    ASSERT_TRUE (impl.savePreset ("User/View", false));
    state = irStateOf ("View");
    EXPECT_TRUE (state.cab1UseUser);
    EXPECT_EQ (state.cab1UserIndex, 1);
    EXPECT_EQ (state.cab1UserPath, ir.getFullPathName());
    EXPECT_FALSE (state.cab2UseUser);
    EXPECT_EQ (state.cab2UserIndex, 0);
}

//==============================================================================
namespace
{
// Dialogs that answer the name prompt at once and record the titles of confirmations and messages.
// A confirmation's OK handler is kept, so the test decides when to accept it.
struct RecordingDialogs : presets::PresetDialogs
{
    // These refer to the fixture's members, which are declared before the controller that owns
    // this object and so outlive it.
    juce::StringArray& titles;
    std::function<void()>& lastConfirm;
    juce::String nameToType;

    RecordingDialogs (juce::StringArray& t, std::function<void()>& c) : titles (t), lastConfirm (c) {}

    // Answered at once with nameToType.
    void showNamePrompt (const juce::String&, const juce::String&, const juce::String&,
                         std::function<void (juce::String)> onConfirm, std::function<void()>) override
    {
        // The cancel callback is never called here.
        onConfirm (nameToType);
    }

    void showConfirm (const juce::String& title, const juce::String&, std::function<void()> onConfirm, std::function<void()>) override
    {
        titles.add (title);
        // Each new confirmation replaces the kept handler, so confirm() always answers the latest
        // one.
        lastConfirm = onConfirm;
    }

    // Messages are recorded by title only, and their callback is dropped.
    void showMessage (const juce::String& title, const juce::String&, std::function<void()>) override { titles.add (title); }
};

class PresetsOnTheProcessor : public PresetImplTest
{
protected:
    juce::StringArray titles;
    std::function<void()> confirm;
    RecordingDialogs* dialogs = nullptr;
    std::unique_ptr<presets::Controller> controller;

    void SetUp() override
    {
        // Factory presets are installed before the controller is made, so its first catalogue
        // already lists them.
        p.installFactoryPresets();
        controller = std::make_unique<presets::Controller> (impl, presets::Controller::Style {}, presets::Controller::Options {});
        auto d = std::make_unique<RecordingDialogs> (titles, confirm);
        // The raw pointer stays valid because the controller owns the dialogs from here on.
        dialogs = d.get();
        controller->setDialogs (std::move (d));
    }

    // What the editor's timer does: pass the processor's preset record on.
    void sync()
    {
        flush();
        // Mirrors the editor's timer: the modified state is refreshed first, then the path and the
        // mark are handed to the controller.
        controller->setCurrentPreset (p.getCurrentPresetPath(), p.isPresetModified());
    }

    void saveAs (const juce::String& name)
    {
        // Sets the name the prompt will answer with before Save As is started.
        dialogs->nameToType = name;
        controller->savePresetAs();
    }
};
} // namespace

TEST_F (PresetsOnTheProcessor, SaveRescanLoadStepAndDelete)
{
    const auto& catalogue = controller->getCatalogue();
    ASSERT_GT (catalogue.size(), 30u);
    EXPECT_EQ (catalogue.front().key, "Factory/Default");

    setParameter (p, "outputGain", 5.0f);
    saveAs ("My Tone");
    // A new name brings up no dialog.
    EXPECT_TRUE (titles.isEmpty()) << titles.joinIntoString (", ");
    EXPECT_EQ (controller->getCurrentPresetId(), "User/My Tone");
    EXPECT_EQ (controller->getDisplayText(), "My Tone");
    // The new user preset is listed last.
    EXPECT_EQ (controller->getCatalogue().back().key, "User/My Tone");

    // Stepping away and back.
    controller->selectNextPreset();
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Default") << "wraps to the first";
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    controller->selectPreviousPreset();
    EXPECT_EQ (p.getCurrentPresetPath(), "User/My Tone");
    EXPECT_FLOAT_EQ (plain ("outputGain"), 5.0f);

    // One more step back from My Tone lands on a Jox preset, so in this catalogue the user entries
    // come right after the Jox ones.
    controller->selectPreviousPreset();
    const auto before = p.getCurrentPresetPath();
    EXPECT_NE (before, "User/My Tone");
    EXPECT_TRUE (before.startsWith ("Jox/")) << before;

    // Saving again under the same name asks first.
    controller->selectPreset ("User/My Tone");
    setParameter (p, "outputGain", 6.0f);
    saveAs ("My Tone");
    ASSERT_EQ (titles, juce::StringArray { "Overwrite Preset?" });
    // confirm() runs the kept OK handler of the overwrite question.
    confirm();
    EXPECT_EQ (controller->getCurrentPresetId(), "User/My Tone");
    EXPECT_FLOAT_EQ (plain ("outputGain"), 6.0f);

    // Deleting it leaves the default preset loaded and current.
    titles.clear();
    // The file is deleted only once confirm() accepts the question.
    controller->deleteCurrentPreset();
    ASSERT_EQ (titles, juce::StringArray { "Delete Preset?" });
    confirm();
    EXPECT_FALSE (userFile ("My Tone").exists());
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Default");
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    for (const auto& e : controller->getCatalogue())
        EXPECT_NE (e.key, "User/My Tone");
}

TEST_F (PresetsOnTheProcessor, TheModifiedMarkFollowsEveryKindOfChange)
{
    controller->selectPreset ("Factory/Default");
    sync();
    EXPECT_EQ (controller->getDisplayText(), "Default");

    setParameter (p, "amp7170Bass", 8.0f);
    sync();
    EXPECT_EQ (controller->getDisplayText(), "Default *");

    // Reloading the same preset clears the mark.
    controller->selectPreset ("Factory/Default");
    sync();
    EXPECT_EQ (controller->getDisplayText(), "Default");

    // Away and back by hand.
    const auto original = plain ("outputGain");
    setParameter (p, "outputGain", original + 3.0f);
    sync();
    EXPECT_TRUE (controller->isModified());
    // Setting the value back clears the mark, because the mark compares against the stored sound
    // rather than counting changes.
    setParameter (p, "outputGain", original);
    sync();
    EXPECT_FALSE (controller->isModified());

    // The user impulse responses are part of the sound.
    const auto ir = home.get().getChildFile ("Cab.wav");
    ASSERT_TRUE (writeTestIR (ir));
    // A user IR bank marks the preset modified, and emptying the bank clears the mark again.
    setBank ({ ir.getFullPathName() });
    sync();
    EXPECT_TRUE (controller->isModified());
    setBank ({});
    sync();
    EXPECT_FALSE (controller->isModified());

    // Editor settings are not.
    p.apvts.state.setProperty ("uiLastTab", 3, nullptr);
    sync();
    EXPECT_FALSE (controller->isModified());

    // Saving clears the mark; the saved preset is the new clean point.
    setParameter (p, "outputGain", original - 2.0f);
    sync();
    ASSERT_TRUE (controller->isModified());
    // After the save, the earlier value counts as a change against the new preset.
    saveAs ("Quieter");
    sync();
    EXPECT_EQ (controller->getDisplayText(), "Quieter");
    setParameter (p, "outputGain", original);
    sync();
    EXPECT_EQ (controller->getDisplayText(), "Quieter *");
}

TEST_F (PresetsOnTheProcessor, ADamagedPresetIsReportedAndTheSoundStays)
{
    const auto bad = userFile ("Broken");
    bad.getParentDirectory().createDirectory();
    // A 21-byte file with a header followed by a document that stops short. refresh() makes the
    // catalogue list it.
    ASSERT_TRUE (bad.replaceWithData ("VC2!\x10\x00\x00\x00<JoxtramParam", 21));
    controller->refresh();

    setParameter (p, "outputGain", 2.5f);
    controller->selectPreset ("User/Broken");
    // A single "Load Failed" message, with the gain and the current path unchanged.
    EXPECT_EQ (titles, juce::StringArray { "Load Failed" });
    EXPECT_FLOAT_EQ (plain ("outputGain"), 2.5f);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");

    // Stepping passes over it without a word.
    titles.clear();
    controller->selectPreset ("Factory/Default");
    // Stepping back from Default would otherwise reach the damaged entry; it is passed over
    // without any message.
    controller->selectPreviousPreset();
    EXPECT_TRUE (titles.isEmpty());
    EXPECT_NE (controller->getCurrentPresetId(), "User/Broken");
}

TEST_F (PresetsOnTheProcessor, EveryListedPresetLoadsItsOwnFileAndSteppingVisitsEachOnce)
{
    // Each file holds its own output gain, so the sound tells which file was loaded.
    const auto user = root().getChildFile ("User");
    // An ASSERT inside the lambda only returns from the lambda.
    auto writeWithGain = [this] (const juce::File& file, float gain)
    {
        auto xml = currentDocument();
        setParamInDocument (*xml, "outputGain", juce::String (gain));
        const auto block = encodeState (*xml);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize())) << file.getFullPathName();
    };

    const struct
    {
        const char* fileName;
        float gain;
        const char* listedAs; // empty: not listed, since its id names no file or another one
    } files[] {
        { "Good.zyr", 1.0f, "User/Good" },
        { "Upper.ZYR", 2.0f, "User/Upper" },
        { " Padded.zyr", 3.0f, "User/ Padded" },
        { " Padded .zyr", 4.0f, "" },   // its id loses the blank and names " Padded.zyr"
        { "AC:DC.zyr", 5.0f, "" },      // ":" is refused
        { "Wait..what.zyr", 6.0f, "" }, // ".." is refused
        { "AC\\DC.zyr", 7.0f, "" },     // its id names AC/DC.zyr
        { "AC/DC.zyr", 8.0f, "" },      // a folder below User: not a category
    };
    for (const auto& f : files)
        writeWithGain (user.getChildFile (f.fileName), f.gain);
    // The rescan after writing decides which of the files get listed.
    controller->refresh();

    juce::StringArray listedUser;
    for (const auto& e : controller->getCatalogue())
        if (e.key.startsWith ("User/"))
            listedUser.add (e.key);
    listedUser.sort (false);
    // Only three files are listed. The rest are dropped because their ids would name no file, or
    // another file.
    EXPECT_EQ (listedUser, (juce::StringArray { "User/ Padded", "User/Good", "User/Upper" }));

    for (const auto& f : files)
    {
        if (juce::String (f.listedAs).isEmpty())
            continue;
        SCOPED_TRACE (f.fileName);
        // The gain is reset before each load, so the expected gain proves which file was loaded.
        setParameter (p, "outputGain", -20.0f);
        controller->selectPreset (f.listedAs);
        EXPECT_EQ (p.getCurrentPresetPath(), f.listedAs);
        EXPECT_FLOAT_EQ (plain ("outputGain"), f.gain);
    }
    EXPECT_TRUE (titles.isEmpty()) << titles.joinIntoString (", ");

    // ">" from the first entry visits every entry once and comes back; "<" the same.
    const auto catalogue = controller->getCatalogue();
    for (const auto direction : { 1, -1 })
    {
        SCOPED_TRACE (direction);
        controller->selectPreset (catalogue.front().key);
        std::set<juce::String> seen;
        // catalogue.size() steps from the first entry must each load a different preset, and the
        // last step must land back on the first. With 40 entries, for example, 40 steps visit 40
        // distinct paths.
        for (size_t i = 0; i < catalogue.size(); ++i)
        {
            if (direction > 0)
                controller->selectNextPreset();
            else
                controller->selectPreviousPreset();
            seen.insert (p.getCurrentPresetPath());
        }
        EXPECT_EQ (seen.size(), catalogue.size());
        EXPECT_EQ (p.getCurrentPresetPath(), catalogue.front().key);
    }
}

TEST_F (PresetImplTest, AStateTooLargeToLoadAgainIsNotSavedAsAPreset)
{
    // A first save gives a small good file that must survive the refused save below.
    ASSERT_TRUE (impl.savePreset ("User/Big", false));
    const auto kept = userFile ("Big").loadFileAsString();

    // A long list of user IRs the state names but that are not there now: each stays named,
    // so the document grows past what a preset may hold.
    auto xml = currentDocument();
    // 300 entries, each with a 16000-character name, make about 4.8 million characters of paths.
    // The assert below checks that this is more than a preset may hold.
    auto* irs = xml->createNewChildElement (StateDocument::userIRStateTag);
    irs->setAttribute ("schemaVersion", 1);
    const auto longName = juce::String::repeatedString ("n", 16000);
    for (int i = 0; i < 300; ++i)
        irs->createNewChildElement ("ir")->setAttribute ("path", "/away/" + juce::String (i) + longName + ".wav");
    // Restored into the processor. The files do not exist, but the state keeps every name.
    restoreState (p, encodeState (*xml));
    flush();
    ASSERT_GT ((juce::int64) saveState (p).getSize(), presets::maxPresetFileBytes) << "the state keeps every name";
    // The current path points elsewhere, so the test can show that a refused save does not make
    // User/Big current.
    p.setCurrentPresetPath ("User/Other");

    // Refused as tooLarge: the old file keeps its text and the current path is unchanged.
    EXPECT_EQ (impl.savePreset ("User/Big", true).outcome, FileWriting::Outcome::tooLarge);
    EXPECT_EQ (userFile ("Big").loadFileAsString(), kept) << "the old preset stays";
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Other");
    // A new name is refused too and creates no file.
    EXPECT_FALSE (impl.savePreset ("User/New", false));
    EXPECT_FALSE (userFile ("New").exists());
}
