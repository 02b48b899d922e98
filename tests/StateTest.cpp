// The stored state document: saving, restoring, hostile blobs and the user-IR part.
#include "FactoryPresets.h"
#include "PresetImpl.h"
#include "StateDocument.h"
#include "StateTestSupport.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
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

// Writes the bytes as the player's preset of that id and loads it as the preset bar does.
void loadAsUserPreset (JoxtramAudioProcessor& p, const juce::MemoryBlock& bytes, const juce::String& id)
{
    JoxtramAudioProcessorEditor::PresetImpl impl (p);
    const auto file = impl.getFileForId (id);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (impl.loadPreset (id));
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
        // The framework's parser ends an element at an unquoted value without an error
        // and reads the rest as text; a quote there used to hide the nesting from the
        // depth check.
        { "an unquoted value hiding 200000 nested elements",
          textBlob ("<JoxtramParameters><a x=b\"/>" + juce::String::repeatedString ("<a>", 200000) + "</JoxtramParameters>") },
        // The parser steps back over the instruction to read the text and never moves on.
        { "text after a processing instruction",
          textBlob ("<JoxtramParameters><?pi?>x<PARAM id=\"outputGain\" value=\"9.0\"/></JoxtramParameters>") },
        // The parser reads an unknown entity back as its name, and a name starting with
        // '<' as markup.
        { "an unknown entity carrying an entry",
          textBlob ("<JoxtramParameters>&<PARAM id=\"outputGain\" value=\"9.0\"/>;</JoxtramParameters>") },
        { "a reference to a character no string holds",
          textBlob ("<JoxtramParameters><PARAM id=\"outputGain\" value=\"9.0&#x110000;\"/></JoxtramParameters>") },
        { "a character reference cut off by the end of the text",
          textBlob ("<JoxtramParameters><PARAM id=\"outputGain\" value=\"9.0&#x") },
        { "a root with too many attributes", [&]
          {
              juce::String text ("<JoxtramParameters");
              for (int i = 0; i <= StateDocument::maxAttributesPerElement; ++i)
                  text << " a" << i << "=\"1\"";
              return textBlob (text + "><PARAM id=\"outputGain\" value=\"9.0\"/></JoxtramParameters>");
          }() },
        // The value tree decodes a "base64:" attribute into a block of the size written
        // before its dot: a negative one wrote through a null block, a huge one took
        // gigabytes.
        { "a binary attribute of negative size",
          textBlob ("<JoxtramParameters><PARAM id=\"outputGain\" value=\"9.0\" base64:x=\"-1.AAAA\"/></JoxtramParameters>") },
        { "a binary attribute far larger than its text",
          textBlob ("<JoxtramParameters base64:x=\"2000000000.AAAA\"><PARAM id=\"outputGain\" value=\"9.0\"/></JoxtramParameters>") },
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

// What the framework's writer writes and what people write by hand reads exactly as the
// framework reads it; where the framework's reading goes astray the text is refused.
TEST_F (StateTest, ParserReadsAsTheFrameworkOrRefuses)
{
    JoxtramAudioProcessor p;
    makeSound (p);
    const auto written = decodeState (saveState (p));
    ASSERT_NE (written, nullptr);
    written->setAttribute ("path", juce::CharPointer_UTF8 ("/irs/Z\xc3\xbcrich & <Co> \"1\"\r\n\ttab"));

    const juce::String accepted[] {
        written->toString(),
        written->toString (juce::XmlElement::TextFormat().singleLine()),
        "<?xml version=\"1.0\"?>\n<!-- a comment --><?pi one?>\r\n"
        "<JoxtramParameters a='1' b = \"x&amp;y&LT;&#65;&#x42;&#0000000066;\" <!-- here too --> c=\"<>\">"
        "<?pi two?><PARAM id=\"outputGain\" value=\"1.0\"/>  <!-- c --> text &quot; more <![CDATA[<x>&nbsp;]]>"
        "<Empty></Empty>< spaced\tx = 'y' /><Mismatched></Other>\n</JoxtramParameters>  ",
        juce::CharPointer_UTF8 ("<JoxtramParameters p=\"Z&#252;rich Z\xc3\xbcrich &#x1F3B8;\"/>"),
    };

    for (const auto& text : accepted)
    {
        SCOPED_TRACE (text.substring (0, 200));
        const auto ours = StateDocument::parseStateText (text);
        const auto theirs = juce::parseXML (text);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (theirs, nullptr);
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
    }

    const char* const refused[] {
        "<JoxtramParameters>&nbsp;</JoxtramParameters>",
        "<JoxtramParameters a=\"&nbsp;\"/>",
        "<JoxtramParameters a=\"&amp\"/>",
        "<JoxtramParameters a=\"&#;\"/>",
        "<JoxtramParameters a=\"&#x;\"/>",
        "<JoxtramParameters a=\"&#0;\"/>",
        "<JoxtramParameters a=\"&#12a;\"/>",
        "<JoxtramParameters a=\"&#xD800;\"/>",
        "<JoxtramParameters a=\"&#1114112;\"/>",
        "<JoxtramParameters a=\"&#x000000041;\"/>",
        "<JoxtramParameters a=b/>",
        "<JoxtramParameters a/>",
        "<JoxtramParameters><!x/></JoxtramParameters>",
        "<JoxtramParameters><a><?pi?>text</a></JoxtramParameters>",
        "<JoxtramParameters><a></a",
        "<JoxtramParameters><!-- open",
        "<JoxtramParameters><![CDATA[ open",
        "<JoxtramParameters a=\"open/>",
    };

    for (const auto* text : refused)
        EXPECT_EQ (StateDocument::parseStateText (text), nullptr) << text;
}

// The parser creates at most the bounded number of elements and attributes: the text is
// cut before the first element past a bound, and the elements open there are closed.
TEST (StateDocumentHelpers, ParserStopsAtTheBounds)
{
    // How many children the inner element kept, and whether the element after it is there.
    const auto read = [] (const juce::String& padding)
    {
        auto xml = StateDocument::parseStateText ("<JoxtramParameters><Inner>" + padding + "</Inner><After/></JoxtramParameters>");
        EXPECT_NE (xml, nullptr);
        if (xml == nullptr)
            return std::pair { -1, false };
        return std::pair { xml->getChildByName ("Inner")->getNumChildElements(), xml->getChildByName ("After") != nullptr };
    };

    // The root and the inner element count as two.
    const auto elements = StateDocument::maxStoredElements;
    EXPECT_EQ (read (juce::String::repeatedString ("<a/>", elements - 3)), std::pair (elements - 3, true));
    EXPECT_EQ (read (juce::String::repeatedString ("<a/>", elements - 2)), std::pair (elements - 2, false));
    EXPECT_EQ (read (juce::String::repeatedString ("<a/>", elements)), std::pair (elements - 2, false));
    EXPECT_EQ (read (juce::String::repeatedString ("<a/>x", elements / 2)), std::pair (elements - 2, false));

    const auto withFour = StateDocument::maxStoredAttributes / 4;
    EXPECT_EQ (read (juce::String::repeatedString ("<a b='' c='' d='' e=''/>", withFour)), std::pair (withFour, true));
    EXPECT_EQ (read (juce::String::repeatedString ("<a b='' c='' d='' e=''/>", withFour + 1)), std::pair (withFour, false));

    juce::String wide ("<a");
    for (int i = 0; i < StateDocument::maxAttributesPerElement; ++i)
        wide << " a" << i << "=''";
    EXPECT_EQ (read (wide + "/>"), std::pair (1, true));
    EXPECT_EQ (read ("<b/>" + wide + " more=''/>"), std::pair (1, false));

    // A text cut short is still refused, however long it is.
    EXPECT_EQ (StateDocument::parseStateText ("<JoxtramParameters>" + juce::String::repeatedString ("<a/>", elements + 10)
                                              + "</JoxtramParam"),
               nullptr);
}

//==============================================================================
namespace
{
// The document as one line of text with padding put in before the root's end.
juce::MemoryBlock paddedBlob (const juce::XmlElement& document, const juce::String& padding)
{
    const auto text = document.toString (juce::XmlElement::TextFormat().singleLine());
    const auto end = text.lastIndexOf ("</");
    return textBlob (text.substring (0, end) + padding + text.substring (end));
}

// How often each id occurs among the PARAM children, and how many other children there
// are besides the user-IR element and the preset record.
std::map<juce::String, int> entryCounts (const juce::XmlElement& document)
{
    std::map<juce::String, int> counts;
    for (auto* child : document.getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
            ++counts[child->getStringAttribute ("id")];
        else if (! child->hasTagName (StateDocument::userIRStateTag) && ! child->hasTagName (StateDocument::presetDocumentTag))
            ++counts["(other child) " + child->getTagName()];
    }
    return counts;
}
} // namespace

// Entries that repeat a parameter, that name none, or that are no entry at all: a host
// state, a preset and the default preset all apply one entry per parameter (the last one
// of each id, as the parameter tree always has), drop the rest before the tree is built,
// and a session saved afterwards holds one entry per parameter.
TEST_F (StateTest, PaddedDocumentsApplyOneEntryPerParameter)
{
    JoxtramAudioProcessor source;
    makeSound (source);
    source.setCurrentPresetPath ("User/Padded");
    const auto document = decodeState (saveState (source));
    ASSERT_NE (document, nullptr);
    const auto storedEntries = entryCounts (*document);
    auto expected = parameterValues (source);
    expected["outputGain"] = 6.0f;

    juce::MemoryOutputStream padding;
    for (int i = 0; i < 6000; ++i)
        padding << "<PARAM id=\"outputGain\" value=\"-1.0\"/>";
    padding << "<PARAM id=\"outputGain\" value=\"6.0\"/>";
    for (int i = 0; i < 2500; ++i)
        padding << "<PARAM id=\"noSuchParameter" << (i % 3) << "\" value=\"1.0\"/><Junk a=\"1\">text</Junk>";
    padding << "<PARAM id=\"INPUTGAIN\" value=\"-20.0\"/><PARAM id=\"outputGain\" value=\"2.0\"><PARAM id=\"inputGain\" value=\"1.0\"/></PARAM>"
            << "<Other id=\"outputGain\" value=\"6.0\"/>";

    auto preset = std::make_unique<juce::XmlElement> (*document);
    StateDocument::removeSessionParts (*preset);
    const auto stateBlob = paddedBlob (*document, padding.toString());
    const auto presetBlob = paddedBlob (*preset, padding.toString());

    const struct
    {
        const char* what;
        std::function<void (JoxtramAudioProcessor&)> apply;
    } paths[] {
        { "host state", [&] (JoxtramAudioProcessor& p) { restoreState (p, stateBlob); } },
        { "preset", [&] (JoxtramAudioProcessor& p) { loadAsUserPreset (p, presetBlob, "User/Padded"); } },
        { "default preset", [&] (JoxtramAudioProcessor& p)
          {
              const auto file = getPresetsRootFolder().getChildFile ("Factory/Default.zyr");
              ASSERT_TRUE (file.getParentDirectory().createDirectory());
              ASSERT_TRUE (file.replaceWithData (presetBlob.getData(), presetBlob.getSize()));
              ASSERT_TRUE (p.loadDefaultPreset());
          } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        JoxtramAudioProcessor p;
        setParameter (p, "outputGain", -7.0f);

        const auto start = std::chrono::steady_clock::now();
        path.apply (p);
        flushProcessor (p);
        const auto saved = decodeState (saveState (p));
        EXPECT_LT (std::chrono::steady_clock::now() - start, 3s);

        EXPECT_EQ (parameterValues (p), expected);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (entryCounts (*saved), storedEntries);
        for (auto* entry : saved->getChildWithTagNameIterator ("PARAM"))
            EXPECT_EQ (entry->getNumChildElements(), 0);
    }
}

namespace
{
// How stored values were made fit for the tree before they were read as numbers of their
// own: a value that the framework reads as no finite number went to the default, a number
// outside the range was clamped, and any other text went to the tree as it stood, for the
// tree to read with the framework's number reader.
void sanitiseValuesAsBefore (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
{
    for (auto child : state)
    {
        if (! child.hasProperty ("id") || ! child.hasProperty ("value"))
            continue;

        auto* parameter = tree.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto stored = child.getProperty ("value");
        auto value = (double) stored;
        const auto text = stored.toString().trim();
        if (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf") || ! std::isfinite (value))
            value = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        else if (value >= (double) range.start && value <= (double) range.end)
            continue;

        child.setProperty ("value", juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
    }
}
} // namespace

// Stored sessions and presets sound as they always did: the parameter tree, given a
// document's children as they stand, applies every entry in order, so for each parameter
// the last entry with its id decides, and reads each value as it always read them. A host
// state, a user preset and every factory preset apply the same values that way, entries
// written by hand and values of every size included.
TEST_F (StateTest, DocumentsApplyTheValuesTheTreeAppliesToTheWholeDocument)
{
    // The whole document into the tree, session parts aside, as applying a state did before
    // entries were sorted out and values read as numbers of their own.
    const auto applyWhole = [] (JoxtramAudioProcessor& p, const juce::MemoryBlock& blob)
    {
        auto xml = StateDocument::decodeStateBlob (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        StateDocument::removeSessionParts (*xml);
        auto state = StateDocument::toStateTree (*xml, juce::Identifier (StateDocument::rootTag));
        StateDocument::stripSessionOnlyState (state);
        sanitiseValuesAsBefore (p.apvts, state);
        p.apvts.replaceState (state);
    };

    JoxtramAudioProcessor source;
    makeSound (source);
    setParameter (source, "cabBlend", 0.4f);
    const auto saved = saveState (source);
    const auto document = decodeState (saved);
    ASSERT_NE (document, nullptr);

    // Repeats, another tag, an entry without a value (its parameter's default), a nested
    // entry, ids in another case, an id attribute twice, and binary ids: the value tree
    // reads the first property of a name, and "base64:id" as a binary id.
    const juce::String byHand ("<PARAM id=\"outputGain\" value=\"-3.0\"/><PARAM id=\"outputGain\" value=\"-9.0\"/>"
                               "<Other id=\"outputGain\" value=\"4.5\"/>"
                               "<PARAM id=\"inputGain\" value=\"2.0\"/><PARAM id=\"inputGain\"/>"
                               "<PARAM id=\"cab2Index\" value=\"3\"><PARAM id=\"cab1Index\" value=\"7\"/></PARAM>"
                               "<PARAM id=\"UNMUDTHRESH\" value=\"-30.0\"/>"
                               "<PARAM id=\"cab1Vol\" id=\"cab2Vol\" value=\"-6.0\"/>"
                               "<PARAM base64:id=\"1.AA\" id=\"cabBlend\" value=\"0.9\"/>"
                               "<PARAM id=\"reverbRackMix\" base64:id=\"1.AA\" value=\"0.7\"/>"
                               "<PARAM base64:id=\"no dot\" id=\"cab1Delay\" value=\"1.5\"/>");

    struct Case
    {
        juce::String what;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases { { "saved state", saved }, { "saved state with entries written by hand", paddedBlob (*document, byHand) } };

    // Every stored parameter moved by a host to a place of its own, and values of every
    // size as the writer writes them ("1.5e-7", "0.00001500000000000000", "1234.5", ...).
    {
        JoxtramAudioProcessor moved;
        int i = 0;
        for (auto* parameter : moved.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ! isDevOnlyParameterId (ranged->getParameterID()))
                ranged->setValueNotifyingHost ((float) ((i++ * 37) % 101) / 100.0f);
        cases.push_back ({ "every parameter moved", saveState (moved) });

        juce::XmlElement sizes (*document);
        const double offsets[] { 1.5e-7, 1.234567e-5, 2.5e-4, 0.0123, 0.37, 7.25, 12.5, 1234.5678, 1.0e6, 3.0e7 };
        int k = 0;
        for (auto* entry : sizes.getChildWithTagNameIterator ("PARAM"))
        {
            if (auto* parameter = source.apvts.getParameter (entry->getStringAttribute ("id")))
            {
                const auto& range = parameter->getNormalisableRange();
                const auto value = (double) (float) (range.start + offsets[(size_t) k++ % std::size (offsets)]);
                if (value <= range.end)
                    entry->setAttribute ("value", value);
            }
        }
        cases.push_back ({ "values of every size", encodeState (sizes) });
    }

    for (const auto& entry : listEmbeddedResourcesWithExtension (".zyr"))
        cases.push_back ({ entry.sourceFileName, juce::MemoryBlock (entry.data, (size_t) entry.size) });
    ASSERT_GT (cases.size(), 30u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Every value ever written reads as a number of its own.
        const auto xml = decodeState (c.blob);
        ASSERT_NE (xml, nullptr);
        for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
        {
            if (entry->hasAttribute ("value"))
            {
                EXPECT_TRUE (StateDocument::readStoredNumber (entry->getStringAttribute ("value")).has_value())
                    << entry->getStringAttribute ("id") << " = " << entry->getStringAttribute ("value");
            }
        }

        JoxtramAudioProcessor whole, host, preset;
        applyWhole (whole, c.blob);
        restoreState (host, c.blob);

        ASSERT_NO_FATAL_FAILURE (loadAsUserPreset (preset, c.blob, "User/Compared"));

        const auto expected = parameterValues (whole);
        EXPECT_EQ (parameterValues (host), expected);
        EXPECT_EQ (parameterValues (preset), expected);
    }

    // The entries written by hand did change what they reach.
    JoxtramAudioProcessor edited;
    restoreState (edited, cases[1].blob);
    EXPECT_FLOAT_EQ (rawValue (edited, "outputGain"), 4.5f);
    EXPECT_FLOAT_EQ (rawValue (edited, "inputGain"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (edited, "cab1Vol"), -6.0f);
    EXPECT_FLOAT_EQ (rawValue (edited, "cabBlend"), 0.4f);
    EXPECT_FLOAT_EQ (rawValue (edited, "reverbRackMix"), 0.7f);
    EXPECT_FLOAT_EQ (rawValue (edited, "cab1Delay"), 1.5f);
}

// A document is read up to its bounds: an entry past one does not apply, everything before
// it does, and the rest of the state (here its preset record) still comes back.
TEST_F (StateTest, ReadingStopsAtTheBoundsOfTheDocument)
{
    JoxtramAudioProcessor source;
    makeSound (source);
    source.setCurrentPresetPath ("User/Bounded");
    const auto document = decodeState (saveState (source));
    ASSERT_NE (document, nullptr);

    const juce::String late ("<PARAM id=\"outputGain\" value=\"6.0\"/>");
    juce::String attributes;
    for (int i = 0; i < 200; ++i)
        attributes << " a" << i << "=\"1\"";
    juce::String tooManyAttributes;
    for (int i = 0; i <= StateDocument::maxAttributesPerElement; ++i)
        tooManyAttributes << " a" << i << "=\"1\"";

    const struct
    {
        const char* what;
        juce::String padding;
        float outputGain;
    } cases[] {
        { "within every bound", juce::String::repeatedString ("<Junk/>", 1000) + late, 6.0f },
        { "past the element bound", juce::String::repeatedString ("<Junk/>", StateDocument::maxStoredElements) + late, 3.5f },
        { "text counting as elements", juce::String::repeatedString ("<Junk/>text", StateDocument::maxStoredElements / 2) + late, 3.5f },
        { "past the attribute bound",
          juce::String::repeatedString ("<Junk" + attributes + "/>", StateDocument::maxStoredAttributes / 200 + 1) + late, 3.5f },
        { "an element with too many attributes", "<Junk" + tooManyAttributes + "/>" + late, 3.5f },
        { "an entry with too many attributes", "<PARAM id=\"outputGain\" value=\"6.0\"" + tooManyAttributes + "/>", 3.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JoxtramAudioProcessor p;
        setParameter (p, "outputGain", -7.0f);

        const auto start = std::chrono::steady_clock::now();
        restoreState (p, paddedBlob (*document, c.padding));
        EXPECT_LT (std::chrono::steady_clock::now() - start, 3s);

        EXPECT_FLOAT_EQ (rawValue (p, "outputGain"), c.outputGain);
        EXPECT_FLOAT_EQ (rawValue (p, "unmudThresh"), -13.7f);
        EXPECT_EQ (p.getCurrentPresetPath(), "User/Bounded");
    }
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

    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "/irs//Two.wav"), 2) << "separators unified";
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "   "), 0);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "Two.wav"), 0);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "/irs/Three.wav"), 0);

    // File names are case-sensitive and may begin or end with blanks: each of these names
    // its own file, or none of the bank's.
    const juce::StringArray alike { "/x/Cab.wav", "/x/cab.wav", "/x/cab.wav ", "/x/ cab.wav", "/x/CAB.WAV" };
    const struct
    {
        const char* path;
        int index;
    } cases[] {
        { "/x/Cab.wav", 1 }, { "/x/cab.wav", 2 }, { "/x/cab.wav ", 3 }, { "/x/ cab.wav", 4 }, { "/x/CAB.WAV", 5 },
        { "/x/cAB.wav", 0 }, { "/x/cab.wav  ", 0 }, { " /x/cab.wav", 0 }, { "/x/cab.wav\t", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StateDocument::indexOfUserIRPath (alike, c.path), c.index) << "\"" << c.path << "\"";
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "/irs/two.WAV"), 0);
    EXPECT_EQ (StateDocument::indexOfUserIRPath (bank, "  /irs/One.wav "), 0);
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
    EXPECT_EQ (state.paths, juce::StringArray (" /a.wav ", "  ", "/b.wav")) << "paths as stored; only empty ones left out";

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

// Carriage returns, alone or before a line feed, become line feeds; the stored record is
// text from outside, so many of them take one pass.
TEST (StateDocumentHelpers, SnapshotLineEndsAreUnifiedInOnePass)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] {
        { "a\r\nb", "a\nb" },
        { "a\rb", "a\nb" },
        { "a\r\r\nb\r", "a\n\nb" },
        { "a\n\rb", "a\n\nb" },
        { " \r\n a \r\n\t", "a" },
        { "\xc3\xbc\r\n\xe2\x82\xac\r", "\xc3\xbc\n\xe2\x82\xac" },
        { "no line ends", "no line ends" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateDocument::normaliseSnapshotText (juce::CharPointer_UTF8 (c.text)), juce::String (juce::CharPointer_UTF8 (c.expected)))
            << c.text;

    const auto many = juce::String::repeatedString ("x\r\ny\r", 40000);
    const auto start = std::chrono::steady_clock::now();
    const auto unified = StateDocument::normaliseSnapshotText (many);
    EXPECT_LT (std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ (unified, juce::String::repeatedString ("x\ny\n", 40000).trim());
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

//==============================================================================
// Stored values are read as the state writes numbers, whatever their length, and nothing
// else counts as one.
TEST (StateDocumentHelpers, StoredNumbersAreReadAsTheStateWritesThem)
{
    const auto digits = [] (int count, const char* digit) { return juce::String::repeatedString (digit, count); };

    const struct
    {
        juce::String text;
        std::optional<double> number;
    } cases[] {
        { "250.0", 250.0 }, { "-0.35", -0.35 }, { "0.0", 0.0 }, { "-0.0", -0.0 }, { "7", 7.0 }, { "+2.5", 2.5 },
        { "1.0e7", 1.0e7 }, { "1.234567890123457e-6", 1.234567890123457e-6 }, { "2E1", 20.0 }, { "1e+1", 10.0 },
        { "5e-1", 0.5 }, { "0000.250", 0.25 }, { "0e99999999999", 0.0 }, { "1.7976931348623157e308", 1.7976931348623157e308 },
        { "0." + digits (10000, "3"), 1.0 / 3.0 }, { digits (300, "0") + "1." + digits (10000, "0"), 1.0 },
        { "1e-400", 0.0 }, { "-1e-99999999999", -0.0 }, { "0." + digits (10000, "0") + "1", 0.0 },
        { "", {} }, { "0.5abc", {} }, { "0,5", {} }, { "0x10", {} }, { " 1.0", {} }, { "1.0 ", {} }, { "\t1", {} },
        { ".5", {} }, { "5.", {} }, { "+", {} }, { "-", {} }, { "--1", {} }, { "+-1", {} }, { "1e", {} }, { "1e+", {} },
        { "1.0.0", {} }, { "1e5.0", {} }, { "1d5", {} }, { "1_000", {} }, { juce::String (juce::CharPointer_UTF8 ("\xd9\xa1")), {} },
        { "nan", {} }, { "-inf", {} }, { "Infinity", {} }, { "1e309", {} }, { "-1e309", {} }, { "1.7976931348623159e308", {} },
        { digits (10000, "9"), {} }, { "1.5e99999999999999999999", {} }, { "-" + digits (10000, "7") + ".5", {} },
    };

    for (const auto& c : cases)
    {
        const auto shown = c.text.length() > 40 ? c.text.substring (0, 40) + "..." : c.text;
        const auto read = StateDocument::readStoredNumber (c.text);
        ASSERT_EQ (read.has_value(), c.number.has_value()) << "\"" << shown << "\"";
        if (read)
        {
            EXPECT_EQ (*read, *c.number) << "\"" << shown << "\"";
            EXPECT_EQ (std::signbit (*read), std::signbit (*c.number)) << "\"" << shown << "\"";
        }
    }

    // A value already held as a number counts when it is finite.
    EXPECT_EQ (StateDocument::readStoredNumber (juce::var (0.25)), 0.25);
    EXPECT_EQ (StateDocument::readStoredNumber (juce::var (3)), 3.0);
    EXPECT_FALSE (StateDocument::readStoredNumber (juce::var (std::numeric_limits<double>::quiet_NaN())).has_value());
    EXPECT_FALSE (StateDocument::readStoredNumber (juce::var()).has_value());

    // What the writer writes for a parameter's float reads back as that float, as the
    // framework's reader read it, and a save after a restore writes the same text.
    juce::Random random (3141);
    for (int i = 0; i < 200000; ++i)
    {
        const auto bits = (juce::uint32) random.nextInt();
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        if (! std::isfinite (f))
            continue;

        const auto text = juce::var ((double) f).toString();
        const auto read = StateDocument::readStoredNumber (text);
        ASSERT_TRUE (read.has_value()) << text;
        ASSERT_EQ ((float) *read, f) << text;
        ASSERT_EQ ((float) *read, (float) text.getDoubleValue()) << text;
        ASSERT_EQ (juce::var (*read).toString(), text);
    }

    // Any length is read in one pass (a generous bound, against a stall).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (StateDocument::readStoredNumber ("0." + digits (10000000, "3")), 1.0 / 3.0);
    EXPECT_FALSE (StateDocument::readStoredNumber (digits (10000000, "7")).has_value());
    EXPECT_FALSE (StateDocument::readStoredNumber (digits (10000000, "7") + "x").has_value());
    EXPECT_LT (std::chrono::steady_clock::now() - start, 30s);
}

// A stored value that is not a number as the state writes numbers counts as missing: the
// parameter takes its default, as from an entry without a value, and the text is never
// saved again. A number the state could have written applies as that number, however it
// is spelled; a host state and a preset read values alike.
TEST_F (StateTest, StoredValuesThatAreNoCleanNumberCountAsMissing)
{
    JoxtramAudioProcessor fresh;
    const auto document = decodeState (saveState (fresh));
    ASSERT_NE (document, nullptr);

    const auto digits = [] (int count, const char* digit) { return juce::String::repeatedString (digit, count); };
    const struct
    {
        const char* what;
        juce::String stored;
        std::optional<double> number; // none: missing
    } rows[] {
        { "letters after the number", "0.5abc", {} },
        { "a decimal comma", "0,5", {} },
        { "hexadecimal", "0x10", {} },
        { "a blank before", " 0.5", {} },
        { "empty", "", {} },
        { "no digit before the point", ".5", {} },
        { "a 10,000-digit integer", digits (10000, "7"), {} },
        { "beyond a double", "1e309", {} },
        { "an exponent beyond any double", "2.5e99999999999999", {} },
        { "a sign", "+0.75", 0.75 },
        { "a capital exponent", "2.5E-1", 0.25 },
        { "a 10,000-digit fraction", "0." + digits (10000, "3"), 1.0 / 3.0 },
        { "below a double", "-1e-400", -0.0 },
    };

    // Every stored parameter away from its default first, so that a missing value shows.
    const auto moveEveryParameter = [] (JoxtramAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ! isDevOnlyParameterId (ranged->getParameterID()))
                ranged->setValueNotifyingHost (std::abs (ranged->getDefaultValue() - 0.37f) > 0.1f ? 0.37f : 0.83f);
    };

    const auto entryValues = [] (const juce::MemoryBlock& blob)
    {
        std::map<juce::String, juce::String> values;
        if (auto xml = decodeState (blob))
            for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
                values[entry->getStringAttribute ("id")] = entry->getStringAttribute ("value", "(none)");
        return values;
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::XmlElement stored (*document), reference (*document);
        for (auto* entry : stored.getChildWithTagNameIterator ("PARAM"))
            entry->setAttribute ("value", row.stored);
        for (auto* entry : reference.getChildWithTagNameIterator ("PARAM"))
        {
            if (row.number)
                entry->setAttribute ("value", *row.number);
            else
                entry->removeAttribute ("value");
        }
        const auto blob = encodeState (stored);

        JoxtramAudioProcessor expected;
        moveEveryParameter (expected);
        restoreState (expected, encodeState (reference));
        const auto expectedValues = parameterValues (expected);
        const auto expectedSave = entryValues (saveState (expected));

        JoxtramAudioProcessor host, preset;
        moveEveryParameter (host);
        moveEveryParameter (preset);
        restoreState (host, blob);

        ASSERT_NO_FATAL_FAILURE (loadAsUserPreset (preset, blob, "User/Unclean"));

        for (auto* p : { &host, &preset })
        {
            EXPECT_EQ (parameterValues (*p), expectedValues);

            const auto saved = entryValues (saveState (*p));
            EXPECT_EQ (saved, expectedSave);
            for (const auto& [id, value] : saved)
            {
                EXPECT_TRUE (StateDocument::readStoredNumber (value).has_value()) << id << " = " << value;
                EXPECT_TRUE (row.number.has_value() || value != row.stored) << id << " saved again as stored";
            }
        }
    }

    // A value of ten million digits applies at once (a generous bound against a stall that
    // holds under the sanitizers too, where reading it takes seconds).
    juce::XmlElement huge (*document);
    huge.getChildByAttribute ("id", "outputGain")->setAttribute ("value", "-0." + digits (10000000, "3"));
    huge.getChildByAttribute ("id", "inputGain")->setAttribute ("value", digits (10000000, "3"));
    JoxtramAudioProcessor p;
    setParameter (p, "inputGain", 5.0f);
    const auto start = std::chrono::steady_clock::now();
    restoreState (p, encodeState (huge));
    EXPECT_LT (std::chrono::steady_clock::now() - start, 30s);
    EXPECT_NEAR (rawValue (p, "outputGain"), -0.3f, 1.0e-6f);
    EXPECT_EQ (rawValue (p, "inputGain"), 0.0f) << "a number beyond a double is missing";
}

// Each stored path names its own file: names that differ only in case or in a blank at
// the end are other files, and every route a state takes keeps them apart, plays the file
// each cab names and saves the same paths again.
TEST_F (StateTest, StoredImpulseResponsePathsMeanExactlyTheirFiles)
{
    const auto upper = irFolder().getChildFile ("Cab.wav");
    const auto lower = irFolder().getChildFile ("cab.wav");
    const juce::File blank (lower.getFullPathName() + " ");
    ASSERT_TRUE (writeTestIR (upper, 48000.0, 256));
    ASSERT_TRUE (writeTestIR (lower, 48000.0, 300, -1.0f));
    ASSERT_TRUE (writeTestIR (blank, 44100.0, 200));
    const juce::StringArray paths { upper.getFullPathName(), lower.getFullPathName(), blank.getFullPathName() };

    JoxtramAudioProcessor source;
    auto xml = decodeState (saveState (source));
    ASSERT_NE (xml, nullptr);
    StateDocument::writeUserIRState (*xml, StateDocument::userIRStateTag, paths, true, 2, true, 3);
    const auto blob = encodeState (*xml);

    const struct
    {
        const char* what;
        std::function<void (JoxtramAudioProcessor&)> apply;
    } routes[] {
        { "host state", [&] (JoxtramAudioProcessor& p) { restoreState (p, blob); } },
        { "preset", [&] (JoxtramAudioProcessor& p) { loadAsUserPreset (p, blob, "User/Three Cabs"); } },
    };

    for (const auto& route : routes)
    {
        SCOPED_TRACE (route.what);
        JoxtramAudioProcessor p;
        route.apply (p);
        flushProcessor (p);

        EXPECT_EQ (p.getUserIRPaths(), paths);
        EXPECT_EQ (p.getCabUserIRIndex (1), 2);
        EXPECT_EQ (p.getCabUserIRIndex (2), 3);

        // The bank holds each file's own samples.
        const auto bank = ProcessorTestAccess (p).userIRBank().load();
        ASSERT_EQ (bank->size(), 3u);
        EXPECT_EQ ((*bank)[0].buffer.getNumSamples(), 256);
        EXPECT_EQ ((*bank)[1].buffer.getNumSamples(), 300);
        EXPECT_EQ ((*bank)[2].buffer.getNumSamples(), 200);

        const auto saved = decodeState (saveState (p));
        ASSERT_NE (saved, nullptr);
        const auto* element = saved->getChildByName (StateDocument::userIRStateTag);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("cab1UserPath"), lower.getFullPathName());
        EXPECT_EQ (element->getStringAttribute ("cab2UserPath"), blank.getFullPathName());
        juce::StringArray listed;
        for (auto* ir : element->getChildIterator())
            listed.add (ir->getStringAttribute ("path"));
        EXPECT_EQ (listed, paths);
    }
}
