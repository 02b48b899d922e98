// The stored state document: saving, restoring, hostile blobs and the user-IR part.
#include "FactoryPresets.h"
#include "StateDocument.h"
#include "StateTestSupport.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace
{
class StateTest : public JuceTest
{
protected:
    ScopedTestHome home;

    juce::File irFolder() const
    {
        auto folder = home.get().getChildFile ("irs");
        folder.createDirectory();
        return folder;
    }

    // Puts real files into the processor's bank, as the cab selector does.
    static void loadBank (JoxtramAudioProcessor& p, const juce::StringArray& paths)
    {
        std::vector<AmpCore::UserIRBank::IR> irs;
        for (const auto& path : paths)
        {
            AmpCore::UserIRBank::IR ir;
            ir.buffer.setSize (1, 8);
            ir.buffer.clear();
            ir.buffer.setSample (0, 0, 1.0f);
            ir.sampleRate = 48000.0;
            ir.name = juce::File (path).getFileNameWithoutExtension();
            ir.path = path;
            irs.push_back (std::move (ir));
        }
        p.setUserIRBank (std::move (irs));
    }

    static int countChildren (const juce::XmlElement& xml, const juce::String& tag)
    {
        int n = 0;
        for (auto* child : xml.getChildIterator())
            n += child->hasTagName (tag) ? 1 : 0;
        return n;
    }
};

// Settings that differ from the defaults in every kind of parameter.
void makeSound (JoxtramAudioProcessor& p)
{
    setParameter (p, "outputGain", 3.5f);
    setParameter (p, "inputGain", -2.25f);
    setParameter (p, "cab2Index", 5.0f);
    setParameter (p, "safeMode", 1.0f);
    setParameter (p, "monoStereoMode", 1.0f);
    setParameter (p, "unmudThresh", -13.7f);
}
} // namespace

//==============================================================================
TEST_F (StateTest, SaveRestoreSaveGivesTheSameDocumentAndRecord)
{
    juce::MemoryBlock first;
    std::map<juce::String, float> savedValues;
    {
        JoxtramAudioProcessor p;
        makeSound (p);
        p.setTunerFastMode (false);
        p.setCurrentPresetPath ("  User/My Sound ");
        setParameter (p, "outputGain", -4.0f); // modified after the clean point
        flushProcessor (p);
        ASSERT_TRUE (p.isPresetModified());

        first = saveState (p);
        savedValues = parameterValues (p);
    }

    JoxtramAudioProcessor restored;
    ProcessorTestAccess access (restored);
    restoreState (restored, first);
    flushProcessor (restored);

    EXPECT_TRUE (access.stateRestored());
    EXPECT_EQ (parameterValues (restored), savedValues);
    EXPECT_EQ (restored.getCurrentPresetPath(), "User/My Sound");
    EXPECT_TRUE (restored.isPresetModified()) << "a project saved modified reopens modified";
    EXPECT_FALSE (access.tunerFastModeSession());

    const auto second = saveState (restored);
    EXPECT_EQ (second, first) << "the second save writes the same bytes";

    auto xml = decodeState (second);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (countChildren (*xml, StateDocument::userIRStateTag), 1);
    EXPECT_EQ (countChildren (*xml, StateDocument::presetDocumentTag), 1);
    EXPECT_EQ (xml->getStringAttribute (StateDocument::tunerFastModeAttribute), "0");

    // Moving the changed knob back to its clean value clears the mark.
    setParameter (restored, "outputGain", 3.5f);
    flushProcessor (restored);
    EXPECT_FALSE (restored.isPresetModified());
}

TEST_F (StateTest, CleanProjectReopensCleanAfterAPresetLoad)
{
    // The clean reference taken after loading a preset file (which carries no preset
    // record or tuner mode) must match the restored tree exactly.
    JoxtramAudioProcessor source;
    makeSound (source);
    auto preset = decodeState (saveState (source));
    ASSERT_NE (preset, nullptr);
    StateDocument::removeChildrenWithTag (*preset, StateDocument::presetDocumentTag);
    preset->removeAttribute (StateDocument::tunerFastModeAttribute);
    const auto presetBlob = encodeState (*preset);

    JoxtramAudioProcessor p;
    restoreState (p, presetBlob);
    p.setCurrentPresetPath ("Factory/Some Preset");
    flushProcessor (p);
    ASSERT_FALSE (p.isPresetModified());

    auto project = saveState (p);
    for (int round = 0; round < 2; ++round)
    {
        JoxtramAudioProcessor reopened;
        restoreState (reopened, project);
        flushProcessor (reopened);
        EXPECT_FALSE (reopened.isPresetModified()) << "round " << round;
        EXPECT_EQ (reopened.getCurrentPresetPath(), "Factory/Some Preset");
        EXPECT_EQ (ProcessorTestAccess (reopened).cleanSnapshot().isEmpty(), false);
        project = saveState (reopened);
    }

    // Restoring into the same processor again changes nothing either.
    restoreState (p, project);
    flushProcessor (p);
    EXPECT_FALSE (p.isPresetModified());
}

TEST_F (StateTest, SnapshotComparisonIgnoresLineEndsAndOuterBlanks)
{
    JoxtramAudioProcessor p;
    p.setCurrentPresetPath ("User/A");
    auto xml = decodeState (saveState (p));
    ASSERT_NE (xml, nullptr);

    // A host or tool that rewrote the stored snapshot with LF line ends and padding.
    auto* record = xml->getChildByName (StateDocument::presetDocumentTag);
    ASSERT_NE (record, nullptr);
    auto* snapshot = record->getChildByName (StateDocument::cleanSnapshotTag);
    ASSERT_NE (snapshot, nullptr);
    const auto text = "\n  " + p.createComparableStateText().replace ("\r\n", "\n") + "  \n";
    snapshot->deleteAllChildElements();
    snapshot->addTextElement (text);

    JoxtramAudioProcessor reopened;
    restoreState (reopened, encodeState (*xml));
    flushProcessor (reopened);
    EXPECT_FALSE (reopened.isPresetModified());
    EXPECT_EQ (reopened.getCurrentPresetPath(), "User/A");
}

TEST_F (StateTest, InvalidStoredSnapshotTakesTheRestoredSoundAsClean)
{
    JoxtramAudioProcessor source;
    makeSound (source);
    source.setCurrentPresetPath ("Jox/BEEF 1");
    auto xml = decodeState (saveState (source));
    auto* record = xml->getChildByName (StateDocument::presetDocumentTag);
    ASSERT_NE (record, nullptr);
    record->setAttribute ("cleanSnapshotValid", "0");

    JoxtramAudioProcessor p;
    restoreState (p, encodeState (*xml));
    flushProcessor (p);
    EXPECT_EQ (p.getCurrentPresetPath(), "Jox/BEEF 1");
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 3.5f);
}

TEST_F (StateTest, SessionOnlyPartsNeverReachTheParameterTree)
{
    JoxtramAudioProcessor source;
    source.apvts.state.setProperty ("uiLastTab", 2, nullptr);
    source.apvts.state.setProperty ("uiShortcutsEnabled", true, nullptr);
    source.setCurrentPresetPath ("User/X");
    const auto blob = saveState (source);

    auto xml = decodeState (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("uiLastTab"));
    EXPECT_FALSE (xml->hasAttribute ("uiShortcutsEnabled"));

    JoxtramAudioProcessor p;
    p.apvts.state.setProperty ("uiLastTab", 3, nullptr);
    restoreState (p, blob);

    const auto& state = p.apvts.state;
    EXPECT_FALSE (state.hasProperty (StateDocument::tunerFastModeAttribute));
    EXPECT_FALSE (state.hasProperty ("uiLastTab"));
    EXPECT_FALSE (state.getChildWithName (StateDocument::presetDocumentTag).isValid());
    EXPECT_FALSE (state.getChildWithName (StateDocument::userIRStateTag).isValid());
    EXPECT_EQ (state.getType().toString(), "JoxtramParameters");
}

TEST_F (StateTest, RootTagInAnotherCaseIsAccepted)
{
    JoxtramAudioProcessor source;
    makeSound (source);
    auto xml = decodeState (saveState (source));
    xml->setTagName ("joxtramPARAMETERS");

    JoxtramAudioProcessor p;
    restoreState (p, encodeState (*xml));
    EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 3.5f);
    EXPECT_EQ (p.apvts.state.getType().toString(), "JoxtramParameters");
    EXPECT_EQ (decodeState (saveState (p))->getTagName(), "JoxtramParameters");
}

TEST_F (StateTest, TunerModeFollowsTheStoredAttributeOnlyWhenPresent)
{
    JoxtramAudioProcessor source;
    auto xml = decodeState (saveState (source));
    ASSERT_EQ (xml->getStringAttribute (StateDocument::tunerFastModeAttribute), "1");

    JoxtramAudioProcessor p;
    ProcessorTestAccess access (p);
    xml->setAttribute (StateDocument::tunerFastModeAttribute, "0");
    restoreState (p, encodeState (*xml));
    EXPECT_FALSE (access.tunerFastModeSession());

    xml->removeAttribute (StateDocument::tunerFastModeAttribute);
    restoreState (p, encodeState (*xml));
    EXPECT_FALSE (access.tunerFastModeSession()) << "a missing attribute leaves the mode alone";

    xml->setAttribute (StateDocument::tunerFastModeAttribute, "2");
    restoreState (p, encodeState (*xml));
    EXPECT_TRUE (access.tunerFastModeSession());

    // A prepared processor passes the mode on to its engine.
    prepareProcessor (p, 2, 2, 48000.0, 256);
    xml->setAttribute (StateDocument::tunerFastModeAttribute, "0");
    restoreState (p, encodeState (*xml));
    ASSERT_NE (access.tunerEngine(), nullptr);
    EXPECT_EQ (access.tunerEngine()->fastMode.load(), 0);
}

TEST_F (StateTest, RestoreRaisesEveryRefreshFlagAndTheCountdown)
{
    JoxtramAudioProcessor source;
    const auto blob = saveState (source);

    for (const auto& bytes : { blob, juce::MemoryBlock ("junk", 4) })
    {
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        for (auto* flag : { &a.generalDirty(), &a.toneStackDirty(), &a.powerAmpDirty(), &a.cabDirty(), &a.rackDirty() })
            flag->store (false);
        ProcessorTestAccess (p).cabEqDirty().store (false);
        a.modifiedCheckRequested().store (false);

        restoreState (p, bytes);
        EXPECT_TRUE (a.generalDirty() && a.toneStackDirty() && a.powerAmpDirty() && a.cabDirty() && a.rackDirty());
        EXPECT_TRUE (ProcessorTestAccess (p).cabEqDirty().load());
        EXPECT_FALSE (ProcessorTestAccess (p).ampDevDirty().load());
        EXPECT_EQ (a.resetCountdown(), 16);
        EXPECT_TRUE (a.modifiedCheckRequested().load());
    }
}

//==============================================================================
TEST_F (StateTest, DeveloperParametersAreNeitherStoredNorRestored)
{
    JoxtramAudioProcessor source;
    auto* wet = source.apvts.getParameter ("reverbRackDevLiteWet");
    ASSERT_NE (wet, nullptr);
    const auto defaultWet = wet->convertFrom0to1 (wet->getDefaultValue());

    wet->setValueNotifyingHost (0.9f);
    const auto blob = saveState (source);
    auto xml = decodeState (blob);
    for (auto* child : xml->getChildIterator())
        EXPECT_FALSE (isDevOnlyParameterId (child->getStringAttribute ("id"))) << child->getStringAttribute ("id");

    // Absent from the blob: back to the default, not kept at the current value.
    JoxtramAudioProcessor p;
    p.apvts.getParameter ("reverbRackDevLiteWet")->setValueNotifyingHost (0.9f);
    restoreState (p, blob);
    EXPECT_FLOAT_EQ (rawValue (p, "reverbRackDevLiteWet"), defaultWet);

    // Present in a blob written elsewhere: ignored.
    auto* stray = xml->createNewChildElement ("PARAM");
    stray->setAttribute ("id", "reverbRackDevLiteWet");
    stray->setAttribute ("value", wet->convertFrom0to1 (0.9f));
    restoreState (p, encodeState (*xml));
    EXPECT_FLOAT_EQ (rawValue (p, "reverbRackDevLiteWet"), defaultWet);

    // Changing one never marks the sound modified.
    p.setCurrentPresetPath ("User/A");
    p.apvts.getParameter ("reverbRackDevLiteWet")->setValueNotifyingHost (0.1f);
    flushProcessor (p);
    EXPECT_FALSE (p.isPresetModified());
}

//==============================================================================
namespace
{
juce::String entityBomb()
{
    juce::String text ("<?xml version=\"1.0\"?><!DOCTYPE JoxtramParameters [<!ENTITY a0 \"xxxxxxxxxx\">");
    for (int i = 1; i < 12; ++i)
    {
        text << "<!ENTITY a" << i << " \"";
        for (int k = 0; k < 10; ++k)
            text << "&a" << (i - 1) << ";";
        text << "\">";
    }
    return text + "]><JoxtramParameters><PARAM id=\"outputGain\" value=\"&a11;\"/></JoxtramParameters>";
}

juce::String deepNesting (int levels)
{
    juce::String text;
    text.preallocateBytes ((size_t) levels * 8 + 64);
    text << "<JoxtramParameters>";
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    return text + "</JoxtramParameters>";
}
} // namespace

TEST_F (StateTest, HostileBlobsChangeNothingButThePresetRecord)
{
    JoxtramAudioProcessor source;
    makeSound (source);
    const auto good = saveState (source);
    const auto goodText = decodeState (good)->toString (juce::XmlElement::TextFormat().singleLine());

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock hugeLength (good);
    static_cast<juce::uint8*> (hugeLength.getData())[7] = 0x7f; // declares ~2 GB
    juce::MemoryBlock negativeLength (good);
    static_cast<juce::uint8*> (negativeLength.getData())[7] = 0x80;

    struct Case
    {
        juce::String what;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases {
        { "empty", {} },
        { "5 bytes", juce::MemoryBlock ("VC2!x", 5) },
        { "header only", blobWithHeader (0x21324356, 0, {}, false) },
        { "wrong magic", blobWithHeader (0x21324357, (juce::uint32) goodText.getNumBytesAsUTF8(), goodText) },
        { "zero length", blobWithHeader (0x21324356, 0, goodText) },
        { "negative length", negativeLength },
        { "wrong root", textBlob ("<Other><PARAM id=\"outputGain\" value=\"9.0\"/></Other>") },
        { "truncated", truncated },
        { "huge declared length, text cut short", [&]
          {
              auto b = hugeLength;
              b.setSize (b.getSize() - 40);
              return b;
          }() },
        { "not XML", textBlob ("\x01\x02 this is not xml at all <<<>>>") },
        { "document type", textBlob ("<!DOCTYPE JoxtramParameters><JoxtramParameters><PARAM id=\"outputGain\" value=\"9.0\"/></JoxtramParameters>") },
        { "entity, lower case", textBlob ("<!entity x \"9.0\"><JoxtramParameters><PARAM id=\"outputGain\" value=\"9.0\"/></JoxtramParameters>") },
        { "entity expansion bomb", textBlob (entityBomb()) },
        { "200000 nested elements", textBlob (deepNesting (200000)) },
        // Text that is not UTF-8: a lead byte whose sequence runs over the terminator, and
        // a stray continuation byte inside an otherwise good document.
        { "invalid UTF-8, 15 bytes", juce::MemoryBlock ("\x56\x43\x32\x21\x07\x00\x00\x00\x3c\x61\x2f\x3e\xf0\x3e\x00", 15) },
        { "invalid UTF-8 in a good document", [&]
          {
              auto text = goodText.replace ("outputGain", "output\x01Gain");
              auto b = textBlob (text);
              auto* raw = static_cast<char*> (b.getData());
              for (size_t i = 8; i < b.getSize(); ++i)
                  if (raw[i] == '\x01')
                      raw[i] = (char) 0xbf;
              return b;
          }() },
    };

    // The framework's parser returns a partial document for a text cut inside a closing tag.
    const auto* bytes = static_cast<const char*> (good.getData());
    for (size_t i = 8; i + 1 < good.getSize(); ++i)
        if (bytes[i] == '<' && bytes[i + 1] == '/')
            cases.push_back ({ "cut inside the closing tag at " + juce::String ((int) i), juce::MemoryBlock (bytes, i + 4) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JoxtramAudioProcessor p;
        setParameter (p, "outputGain", -7.0f);
        setParameter (p, "cab1Index", 4.0f);
        p.setCurrentPresetPath ("User/Keep");
        const auto before = parameterValues (p);

        const auto start = std::chrono::steady_clock::now();
        restoreState (p, c.bytes);
        EXPECT_LT (std::chrono::steady_clock::now() - start, 2s);

        flushProcessor (p);
        EXPECT_EQ (parameterValues (p), before);
        EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
        EXPECT_FALSE (p.isPresetModified());
        EXPECT_TRUE (ProcessorTestAccess (p).stateRestored());
    }

    // A null pointer with a size is refused as well.
    JoxtramAudioProcessor p;
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
}

TEST_F (StateTest, DecoderAcceptsWhatTheWriterWritesAndTheFrameworkReads)
{
    JoxtramAudioProcessor p;
    makeSound (p);
    const auto blob = saveState (p);

    auto ours = StateDocument::decodeStateBlob (blob.getData(), (int) blob.getSize());
    auto theirs = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));

    // A length field larger than the data reads what is there.
    auto longer = blob;
    static_cast<juce::uint8*> (longer.getData())[6] = 0x40;
    EXPECT_NE (StateDocument::decodeStateBlob (longer.getData(), (int) longer.getSize()), nullptr);

    // Comments, processing instructions, CDATA and quoted '>' do not count as nesting.
    juce::String text ("<?xml version=\"1.0\"?><JoxtramParameters a=\"<b><c>\">");
    for (int i = 0; i < 100; ++i)
        text << "<!-- <x><y> --><?pi <z>?><![CDATA[<q><r>]]><PARAM id=\"p" << i << "\" value=\"1.0\"/>";
    text << "</JoxtramParameters>";
    EXPECT_NE (StateDocument::parseStateText (text), nullptr);
    EXPECT_EQ (StateDocument::parseStateText (deepNesting (StateDocument::maxElementDepth + 1)), nullptr);
}

//==============================================================================
TEST_F (StateTest, UserImpulseResponsesComeBackWhenTheirFilesExist)
{
    const auto a = irFolder().getChildFile ("Cab A.wav");
    const auto b = irFolder().getChildFile ("Cab B.wav");
    ASSERT_TRUE (writeTestIR (a));
    ASSERT_TRUE (writeTestIR (b, 44100.0, 300, -1.0f));

    JoxtramAudioProcessor source;
    loadBank (source, { a.getFullPathName(), b.getFullPathName() });
    source.setCabUserIR (1, 2);
    source.setCabUserIR (2, 1);
    source.setCurrentPresetPath ("User/With IRs");
    const auto blob = saveState (source);

    auto xml = decodeState (blob);
    auto* element = xml->getChildByName (StateDocument::userIRStateTag);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("schemaVersion"), "1");
    EXPECT_EQ (element->getStringAttribute ("cab1UserPath"), b.getFullPathName());
    EXPECT_EQ (element->getIntAttribute ("cab2UserIndex"), 1);
    EXPECT_EQ (element->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 2), element) << "before the preset record";

    JoxtramAudioProcessor p;
    restoreState (p, blob);
    flushProcessor (p);
    EXPECT_EQ (p.getUserIRPaths(), juce::StringArray (a.getFullPathName(), b.getFullPathName()));
    EXPECT_EQ (p.getUserIRNames(), juce::StringArray ("Cab A", "Cab B"));
    EXPECT_EQ (p.getCabUserIRIndex (1), 2);
    EXPECT_EQ (p.getCabUserIRIndex (2), 1);
    EXPECT_EQ (ProcessorTestAccess (p).chainB().getCabUserIndex (1), 2) << "both chains";
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_EQ (saveState (p), blob);

    // The user IR part of the sound is tracked: clearing cab 2 modifies, selecting it again cleans.
    p.clearCabUserIR (2);
    flushProcessor (p);
    EXPECT_TRUE (p.isPresetModified());
    p.setCabUserIR (2, 1);
    flushProcessor (p);
    EXPECT_FALSE (p.isPresetModified());
}

TEST_F (StateTest, MissingUserImpulseResponseFallsBackToTheFirstFactoryCab)
{
    const auto a = irFolder().getChildFile ("A.wav");
    const auto b = irFolder().getChildFile ("B.wav");
    ASSERT_TRUE (writeTestIR (a));
    ASSERT_TRUE (writeTestIR (b));

    JoxtramAudioProcessor source;
    setParameter (source, "cab1Index", 6.0f);
    setParameter (source, "cab2Index", 7.0f);
    loadBank (source, { a.getFullPathName(), b.getFullPathName() });
    source.setCabUserIR (1, 1);
    source.setCabUserIR (2, 2);
    const auto blob = saveState (source);
    ASSERT_TRUE (b.deleteFile());

    JoxtramAudioProcessor p;
    setParameter (p, "cab2Index", 3.0f);
    restoreState (p, blob);
    EXPECT_EQ (p.getUserIRPaths(), juce::StringArray (a.getFullPathName()));
    EXPECT_EQ (p.getCabUserIRIndex (1), 1);
    EXPECT_EQ (p.getCabUserIRIndex (2), 0);
    EXPECT_FLOAT_EQ (rawValue (p, "cab1Index"), 6.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "cab2Index"), 1.0f) << "the cab whose file is gone plays factory cab 1";
}

TEST_F (StateTest, StoredUserIndexResolution)
{
    const auto a = irFolder().getChildFile ("A.wav");
    const auto b = irFolder().getChildFile ("B.wav");
    ASSERT_TRUE (writeTestIR (a));
    ASSERT_TRUE (writeTestIR (b));
    const auto missing = irFolder().getChildFile ("gone.wav").getFullPathName();

    JoxtramAudioProcessor source;
    setParameter (source, "cab1Index", 9.0f);
    const auto baseXml = decodeState (saveState (source));

    const struct
    {
        const char* what;
        const char* tag;
        juce::StringArray paths;
        int index;
        juce::String path;
        int expectedUser;
        float expectedFactory;
    } cases[] {
        { "index without path", StateDocument::userIRStateTag, { a.getFullPathName(), b.getFullPathName() }, 2, {}, 2, 9.0f },
        { "path wins over index", StateDocument::userIRStateTag, { a.getFullPathName(), b.getFullPathName() }, 2, a.getFullPathName(), 1, 9.0f },
        { "path of a missing file", StateDocument::userIRStateTag, { a.getFullPathName(), missing }, 1, missing, 0, 1.0f },
        { "index beyond the loaded files", StateDocument::userIRStateTag, { a.getFullPathName(), missing }, 2, {}, 0, 1.0f },
        { "relative path", StateDocument::userIRStateTag, { "irs/A.wav" }, 1, "irs/A.wav", 0, 1.0f },
        { "Windows path", StateDocument::userIRStateTag, { "C:\\IRs\\A.wav" }, 1, "C:\\IRs\\A.wav", 0, 1.0f },
        { "older element name", StateDocument::legacyUserIRStateTag, { b.getFullPathName() }, 1, b.getFullPathName(), 1, 9.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement xml (*baseXml);
        StateDocument::removeChildrenWithTag (xml, StateDocument::userIRStateTag);
        StateDocument::writeUserIRState (xml, c.tag, c.paths, true, c.index, false, 0);
        xml.getChildByName (c.tag)->setAttribute ("cab1UserPath", c.path);

        JoxtramAudioProcessor p;
        restoreState (p, encodeState (xml));
        EXPECT_EQ (p.getCabUserIRIndex (1), c.expectedUser);
        EXPECT_EQ (p.getCabUserIRIndex (2), 0);
        EXPECT_FLOAT_EQ (rawValue (p, "cab1Index"), c.expectedFactory);
    }
}

TEST_F (StateTest, DocumentWithoutUserImpulseResponsesEmptiesTheBank)
{
    const auto a = irFolder().getChildFile ("A.wav");
    ASSERT_TRUE (writeTestIR (a));

    JoxtramAudioProcessor source;
    auto xml = decodeState (saveState (source));
    StateDocument::removeChildrenWithTag (*xml, StateDocument::userIRStateTag);

    JoxtramAudioProcessor p;
    loadBank (p, { a.getFullPathName() });
    p.setCabUserIR (2, 1);
    restoreState (p, encodeState (*xml));
    EXPECT_TRUE (p.getUserIRPaths().isEmpty());
    EXPECT_EQ (p.getCabUserIRIndex (2), 0);
}

//==============================================================================
TEST (StateDocumentHelpers, UserIRPathLookups)
{
    const juce::StringArray bank { "/irs/One.wav", "/irs/Two.wav" };

    EXPECT_EQ (StateDocument::userIRPathAt (bank, true, 2), "/irs/Two.wav");
    EXPECT_EQ (StateDocument::userIRPathAt (bank, false, 2), "");
    EXPECT_EQ (StateDocument::userIRPathAt (bank, true, 0), "");
    EXPECT_EQ (StateDocument::userIRPathAt (bank, true, 3), "");

    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "/irs/two.WAV"), 2);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "  /irs/One.wav "), 1);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "/irs//Two.wav"), 2) << "separators unified";
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "   "), 0);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "Two.wav"), 0);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "/irs/Three.wav"), 0);
}

TEST (StateDocumentHelpers, ReadUserIRStateTakesTheFirstMatchingElementOnly)
{
    auto xml = juce::parseXML ("<JoxtramParameters>"
                               "<zyrqivuserirstate cab1UseUser='yes' cab1UserIndex=' -3' cab2UserIndex='x'>"
                               "<IR path=' /a.wav '/><ir path='  '/><ir/><ir path='/b.wav'/></zyrqivuserirstate>"
                               "<zyrJOXTRAMUserIRState cab1UseUser='0'><ir path='/c.wav'/></zyrJOXTRAMUserIRState>"
                               "</JoxtramParameters>");
    ASSERT_NE (xml, nullptr);
    const auto state = StateDocument::readUserIRState (*xml, { StateDocument::userIRStateTag, StateDocument::legacyUserIRStateTag });
    EXPECT_TRUE (state.found);
    EXPECT_TRUE (state.cab1UseUser);
    EXPECT_FALSE (state.cab2UseUser);
    EXPECT_EQ (state.cab1UserIndex, -3);
    EXPECT_EQ (state.cab2UserIndex, 0);
    EXPECT_EQ (state.paths, juce::StringArray ("/a.wav", "/b.wav"));

    const auto none = StateDocument::readUserIRState (*xml, { "other" });
    EXPECT_FALSE (none.found);
    EXPECT_TRUE (none.paths.isEmpty());
}

TEST (StateDocumentHelpers, WriteUserIRStateReplacesEveryOldElement)
{
    juce::XmlElement root ("JoxtramParameters");
    root.createNewChildElement ("zyrjoxtramuseririrstate");
    root.createNewChildElement ("ZYRJOXTRAMUSERIRSTATE");
    root.createNewChildElement ("PARAM");

    StateDocument::writeUserIRState (root, StateDocument::userIRStateTag, { "/a.wav" }, true, 0, true, 5);
    ASSERT_EQ (root.getNumChildElements(), 3);
    auto* element = root.getChildElement (2);
    EXPECT_EQ (element->getTagName(), StateDocument::userIRStateTag);
    EXPECT_EQ (element->getIntAttribute ("cab1UserIndex"), 1) << "a used cab's index is at least 1";
    EXPECT_EQ (element->getStringAttribute ("cab1UserPath"), "/a.wav");
    EXPECT_EQ (element->getIntAttribute ("cab2UserIndex"), 5);
    EXPECT_EQ (element->getStringAttribute ("cab2UserPath"), "") << "beyond the bank";
}

TEST (StateDocumentHelpers, StripSessionOnlyStateKeepsChildrenWithoutId)
{
    juce::ValueTree state ("JoxtramParameters");
    state.setProperty ("uiLastTab", 1, nullptr);
    state.setProperty ("uiShortcutsEnabled", 1, nullptr);
    state.setProperty ("other", 1, nullptr);
    for (auto id : { "outputGain", "reverbRackDevLiteWet", "REVERBRACKDEVLITEDRY", "reverbRackDevAudibleLengthDebug", "reverbRackMix" })
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id } }), nullptr);
    state.appendChild (juce::ValueTree ("Something"), nullptr);

    StateDocument::stripSessionOnlyState (state);
    EXPECT_FALSE (state.hasProperty ("uiLastTab"));
    EXPECT_FALSE (state.hasProperty ("uiShortcutsEnabled"));
    EXPECT_TRUE (state.hasProperty ("other"));
    ASSERT_EQ (state.getNumChildren(), 3);
    EXPECT_EQ (state.getChild (0)["id"].toString(), "outputGain");
    EXPECT_EQ (state.getChild (1)["id"].toString(), "reverbRackMix");
    EXPECT_TRUE (state.getChild (2).hasType ("Something"));
}

//==============================================================================
TEST_F (StateTest, EveryParameterAtAnyPositionRestoresExactly)
{
    // Knobs moved by a host or a slider land anywhere on their range, not only on
    // round numbers; the restored value must be the same float, bit for bit.
    juce::Random random (20240611);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        JoxtramAudioProcessor source;
        for (auto* parameter : source.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! isDevOnlyParameterId (ranged->getParameterID()))
                    ranged->setValueNotifyingHost (random.nextFloat());
        source.setCurrentPresetPath ("User/Random");
        const auto blob = saveState (source);

        JoxtramAudioProcessor restored;
        restoreState (restored, blob);
        flushProcessor (restored);

        for (auto* parameter : source.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || isDevOnlyParameterId (ranged->getParameterID()))
                continue;
            const auto& id = ranged->getParameterID();
            EXPECT_EQ (rawValue (restored, id), rawValue (source, id)) << id;
        }
        EXPECT_FALSE (restored.isPresetModified());
        EXPECT_EQ (saveState (restored), blob);
    }
}

//==============================================================================
TEST_F (StateTest, SavingAndRestoringWhileAudioRunsAndTheHostRePrepares)
{
    // Hosts save on their main thread while blocks are processed, and some release and
    // re-prepare from their audio thread (the end of an offline render). Every save must
    // still be a whole document and every restore must land.
    JoxtramAudioProcessor source;
    makeSound (source);
    source.setTunerFastMode (false);
    const auto sound = saveState (source);
    const auto expected = parameterValues (source);

    JoxtramAudioProcessor p;
    prepareProcessor (p, 2, 2, 48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop.load(); ++block)
        {
            fillSine (buffer, 110.0, 48000.0, 0.3f, block * 256);
            p.processBlock (buffer, midi);
            if (block % 50 == 49)
            {
                p.releaseResources();
                p.prepareToPlay (block % 100 == 99 ? 44100.0 : 48000.0, 256);
            }
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        const auto saved = saveState (p);
        auto xml = decodeState (saved);
        ASSERT_NE (xml, nullptr) << "save " << i;
        EXPECT_EQ (countChildren (*xml, StateDocument::userIRStateTag), 1);
        EXPECT_EQ (countChildren (*xml, StateDocument::presetDocumentTag), 1);

        restoreState (p, i % 2 == 0 ? sound : saved);
        flushProcessor (p);
    }

    stop.store (true);
    audio.join();

    restoreState (p, sound);
    EXPECT_EQ (parameterValues (p), expected);
    EXPECT_FALSE (ProcessorTestAccess (p).tunerFastModeSession());
    ASSERT_NE (ProcessorTestAccess (p).tunerEngine(), nullptr);
    EXPECT_EQ (ProcessorTestAccess (p).tunerEngine()->fastMode.load(), 0);
}

//==============================================================================
// A stored value the tree cannot hold: every float parameter, each spelling of a
// non-finite number, and values beyond either end of the range.
TEST_F (StateTest, NonFiniteAndOutOfRangeStoredValuesNeverReachTheTree)
{
    JoxtramAudioProcessor fresh;
    std::vector<juce::AudioParameterFloat*> floats;
    for (auto* parameter : fresh.getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter); f != nullptr && ! isDevOnlyParameterId (f->getParameterID()))
            floats.push_back (f);
    ASSERT_GT (floats.size(), 50u);

    const auto document = decodeState (saveState (fresh));
    ASSERT_NE (document, nullptr);

    // Each row writes one stored text into every float parameter; expected gives the
    // value the parameter must hold afterwards.
    struct Row
    {
        const char* what;
        std::function<juce::String (juce::AudioParameterFloat&)> stored;
        std::function<float (juce::AudioParameterFloat&)> expected;
    };
    const auto toDefault = [] (juce::AudioParameterFloat& f) { return f.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (f).getDefaultValue()); };
    const auto text = [] (const char* t) { return [t] (juce::AudioParameterFloat&) { return juce::String (t); }; };
    const std::vector<Row> rows {
        { "nan", text ("nan"), toDefault },
        { "NaN", text ("NaN"), toDefault },
        { "-nan", text ("-nan"), toDefault },
        { "inf", text ("inf"), toDefault },
        { "-INF", text ("-INF"), toDefault },
        { "Infinity", text ("Infinity"), toDefault },
        { "1e999", text ("1e999"), toDefault },
        { "above the range", [] (auto& f) { return juce::String (f.range.end + 1000.0f); }, [] (auto& f) { return f.range.end; } },
        { "below the range", [] (auto& f) { return juce::String (f.range.start - 1000.0f); }, [] (auto& f) { return f.range.start; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::XmlElement xml (*document);
        for (auto* f : floats)
            if (auto* param = xml.getChildByAttribute ("id", f->getParameterID()))
                param->setAttribute ("value", row.stored (*f));

        JoxtramAudioProcessor p;
        restoreState (p, encodeState (xml));

        for (auto* f : floats)
        {
            const auto id = f->getParameterID();
            const auto expected = row.expected (*f);
            const auto inTree = p.apvts.state.getChildWithProperty ("id", id).getProperty ("value");
            EXPECT_TRUE (std::isfinite ((double) inTree)) << id;
            EXPECT_FLOAT_EQ ((float) (double) inTree, expected) << id;
            EXPECT_FLOAT_EQ (rawValue (p, id), expected) << id;
            EXPECT_TRUE (std::isfinite (p.apvts.getParameter (id)->getValue())) << id;
        }

        // The next save writes numbers only.
        const auto saved = decodeState (saveState (p));
        ASSERT_NE (saved, nullptr);
        for (auto* param : saved->getChildWithTagNameIterator ("PARAM"))
            EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))
                         && ! param->getStringAttribute ("value").containsIgnoreCase ("nan")
                         && ! param->getStringAttribute ("value").containsIgnoreCase ("inf"))
                << param->getStringAttribute ("id") << " = " << param->getStringAttribute ("value");
    }

    // The default preset of the first tick is held to the same rule.
    {
        juce::XmlElement xml (*document);
        xml.getChildByAttribute ("id", "delayRackTime")->setAttribute ("value", "NAN");
        xml.getChildByAttribute ("id", "outputGain")->setAttribute ("value", "-inf");
        const auto file = getPresetsRootFolder().getChildFile ("Factory/Default.zyr");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto bytes = encodeState (xml);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        JoxtramAudioProcessor p;
        setParameter (p, "delayRackTime", 900.0f);
        setParameter (p, "outputGain", 5.0f);
        ASSERT_TRUE (p.loadDefaultPreset());
        EXPECT_FLOAT_EQ (rawValue (p, "delayRackTime"), 250.0f);
        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), 0.0f);
    }
}
