// A stored user IR that cannot be read right now (a drive unplugged, a folder moved, a
// project opened on another computer) stays named: host states, presets and the
// standalone program's saved state write it back as it was stored, its cab meanwhile
// plays the first factory cab, and with the file back the sound is exactly the old one.
#include "PresetImpl.h"
#include "StandaloneProperties.h"
#include "StandaloneTestSupport.h"
#include "StateDocument.h"
#include "StateTestSupport.h"

#include <cstring>
#include <functional>

using PresetImpl = JoxtramAudioProcessorEditor::PresetImpl;

namespace
{
// Each test gets its own home folder from ScopedTestHome, and every file it writes lives under
// that folder. The helpers build a user-IR bank, pull the user-IR element out of saved bytes, and
// render a fixed second of audio, so that tests can compare what was stored, what is saved again
// and what is heard.
class UnreadableUserIR : public JuceTest
{
protected:
    ScopedTestHome home;

    // Creates the named folder under the test home if it is not there yet and returns it; tests
    // move files between such folders to make a file unreadable and then readable again.
    juce::File folder (const juce::String& name) const
    {
        auto f = home.get().getChildFile (name);
        f.createDirectory();
        return f;
    }

    // The assertion requires every path to load, in the given order, so the saved state starts
    // from a fully readable bank; a failed ASSERT here returns only from this helper.
    static void setBank (JoxtramAudioProcessor& p, const juce::StringArray& paths)
    {
        auto bank = buildUserIRBank (paths);
        ASSERT_EQ (bank.loadedPaths, paths);
        p.setUserIRBank (std::move (bank.irs));
    }

    // The user-IR element of a state or preset, as text.
    static juce::String userIRElementOf (const juce::MemoryBlock& bytes)
    {
        // If the bytes do not decode, a placeholder text is returned instead of a crash, so a
        // comparison fails with a readable message.
        const auto xml = decodeState (bytes);
        if (xml == nullptr)
            return "(no document)";
        // The whole element is compared as text, so paths, indexes and their order must all match.
        const auto* element = xml->getChildByName (StateDocument::userIRStateTag);
        return element != nullptr ? element->toString() : juce::String ("(no element)");
    }

    // One second of the processor's output for a fixed input, as a host plays it from a
    // restored project.
    static std::vector<float> render (JoxtramAudioProcessor& p)
    {
        // 188 blocks of 256 make 48,128 samples, just over one second at 48 kHz.
        constexpr double rate = 48000.0;
        constexpr int block = 256, blocks = 188;
        prepareProcessor (p, 1, 2, rate, block);

        // Seed 7 gives the same noise on every call, so two renders differ only through the
        // processor's state.
        const auto input = whiteNoise ((size_t) (block * blocks), 7, 0.25f);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // Clearing before the copy leaves the second input channel silent and drops the
            // previous block's output.
            buffer.clear();
            buffer.copyFrom (0, 0, input.data() + b * block, block);
            p.processBlock (buffer, midi);
            // Output is laid out block by block: channel 0's block, then channel 1's.
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
        }
        p.releaseResources();
        return out;
    }

    static bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        // The size check comes first, so memcmp never reads past the shorter vector; equal means
        // bit for bit.
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
};

// A road by which a stored sound is opened and saved again.
struct Road
{
    const char* what;
    // Loads stored bytes into a fresh processor by this road.
    std::function<void (JoxtramAudioProcessor&, const juce::MemoryBlock&)> open;
    // Saves the processor by this road and returns the bytes it would keep.
    std::function<juce::MemoryBlock (JoxtramAudioProcessor&)> save;
};

// Reads back the preset file that was just saved under this id; if the file cannot be read, the
// block stays empty.
juce::MemoryBlock presetFileBytes (const juce::String& id, JoxtramAudioProcessor& p)
{
    PresetImpl impl (p);
    juce::MemoryBlock bytes;
    impl.getFileForId (id).loadFileAsData (bytes);
    return bytes;
}

// Two roads: a host's state round trip, and a preset written to disk and loaded through the preset
// code.
const Road roads[] {
    { "host state", [] (JoxtramAudioProcessor& p, const juce::MemoryBlock& b) { restoreState (p, b); },
      [] (JoxtramAudioProcessor& p) { return saveState (p); } },
    { "preset",
      [] (JoxtramAudioProcessor& p, const juce::MemoryBlock& b)
      {
          PresetImpl impl (p);
          // The stored bytes are written as a preset file and loaded by id, so the preset loader
          // parses them as it would a user's file; a failed ASSERT returns only from this lambda.
          const auto file = impl.getFileForId ("User/Opened");
          file.getParentDirectory().createDirectory();
          ASSERT_TRUE (file.replaceWithData (b.getData(), b.getSize()));
          ASSERT_TRUE (impl.loadPreset ("User/Opened"));
      },
      [] (JoxtramAudioProcessor& p)
      {
          PresetImpl impl (p);
          EXPECT_TRUE (impl.savePreset ("User/Saved", true));
          return presetFileBytes ("User/Saved", p);
      } },
};
} // namespace

//==============================================================================
TEST_F (UnreadableUserIR, AMissingFileStaysNamedAndPlaysAgainBitForBitWhenBack)
{
    // Moving a file from drive to away makes it unreadable at its stored path without deleting it.
    const auto drive = folder ("drive");
    const auto away = folder ("away");
    const auto myCab = drive.getChildFile ("MyCab.wav");
    ASSERT_TRUE (writeTestIR (myCab, 44100.0, 700, -1.0f));

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);

        // The sound as it was saved: cab 1 plays the player's IR.
        JoxtramAudioProcessor source;
        setBank (source, { myCab.getFullPathName() });
        source.setCabUserIR (1, 1);
        // The raw cab1Index of 5 lets the missing case show the raw value of 1 that is used while
        // the user IR cannot be read.
        setParameter (source, "cab1Index", 5.0f);
        const auto stored = road.save (source);
        const auto storedElement = userIRElementOf (stored);
        ASSERT_TRUE (storedElement.contains (myCab.getFullPathName()));

        // The reference sound is opened by the same road as the later reopen, so both take the
        // same path into the processor.
        JoxtramAudioProcessor original;
        road.open (original, stored);
        ASSERT_EQ (original.getCabUserIRIndex (1), 1);
        const auto originalSound = render (original);

        // Opened and saved once while the drive is away.
        ASSERT_TRUE (myCab.moveFileTo (away.getChildFile ("MyCab.wav")));
        juce::MemoryBlock savedMeanwhile;
        {
            JoxtramAudioProcessor p;
            road.open (p, stored);
            // Index 0 means no user IR plays; the missing path is kept separately, and only for
            // cab 1.
            EXPECT_EQ (p.getCabUserIRIndex (1), 0) << "the slot plays what an unreadable file gives";
            EXPECT_FLOAT_EQ (rawValue (p, "cab1Index"), 1.0f);
            EXPECT_EQ (p.getMissingCabUserIR (1), myCab.getFullPathName());
            EXPECT_TRUE (p.getMissingCabUserIR (2).isEmpty());
            savedMeanwhile = road.save (p);
            // Saving while the file is missing must write back the stored element unchanged, not
            // an element without the file.
            EXPECT_EQ (userIRElementOf (savedMeanwhile), storedElement) << "named exactly as it was stored";
            EXPECT_FALSE (sameBits (render (p), originalSound)) << "meanwhile the factory cab plays";
        }

        // The drive is back: the project plays the player's IR again, exactly.
        ASSERT_TRUE (away.getChildFile ("MyCab.wav").moveFileTo (myCab));
        JoxtramAudioProcessor reopened;
        road.open (reopened, savedMeanwhile);
        EXPECT_EQ (reopened.getCabUserIRIndex (1), 1);
        EXPECT_TRUE (reopened.getMissingCabUserIR (1).isEmpty());
        EXPECT_EQ (userIRElementOf (road.save (reopened)), storedElement);
        // Back at its path, the file gives the original output to the bit.
        EXPECT_TRUE (sameBits (render (reopened), originalSound));
    }
}

TEST_F (UnreadableUserIR, TheStandaloneProgramKeepsAMissingFileAcrossAStart)
{
    const auto drive = folder ("drive");
    const auto myCab = drive.getChildFile ("MyCab.wav");
    ASSERT_TRUE (writeTestIR (myCab));

    JoxtramAudioProcessor source;
    setBank (source, { myCab.getFullPathName() });
    source.setCabUserIR (2, 1);
    const auto stored = saveState (source);

    // The standalone settings keep the state base64-encoded under the filterState key.
    TemporarySettings settings;
    settings.file->setValue (StandaloneProperties::filterState, stored.toBase64Encoding());
    // Decodes whatever the settings hold at call time, so after reopen it shows what the holder
    // wrote.
    const auto savedElement = [&settings]
    {
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (settings.file->getValue (StandaloneProperties::filterState));
        return userIRElementOf (bytes);
    };

    // One start and quit with the drive away.
    ASSERT_TRUE (drive.moveFileTo (home.get().getChildFile ("unplugged")));
    {
        auto holder = makeFakeHolder (settings.file.get(), { makeFakeSpec() });
        auto& p = *dynamic_cast<JoxtramAudioProcessor*> (holder->getProcessor());
        EXPECT_EQ (p.getCabUserIRIndex (2), 0);
        EXPECT_EQ (p.getMissingCabUserIR (2), myCab.getFullPathName());
        // Writes the state back to the settings while the file is still missing; the reopen then
        // reads it from disk.
        holder->savePluginState();
    }
    settings.reopen();
    EXPECT_EQ (savedElement(), userIRElementOf (stored));

    // The next start with the drive back plays it.
    ASSERT_TRUE (home.get().getChildFile ("unplugged").moveFileTo (drive));
    auto holder = makeFakeHolder (settings.file.get(), { makeFakeSpec() });
    auto& p = *dynamic_cast<JoxtramAudioProcessor*> (holder->getProcessor());
    EXPECT_EQ (p.getCabUserIRIndex (2), 1);
    EXPECT_EQ (p.getUserIRPaths(), juce::StringArray (myCab.getFullPathName()));
}

TEST_F (UnreadableUserIR, ABankOfThreeWithOneMissingKeepsTheOtherTwoPlaying)
{
    const auto drive = folder ("drive");
    const auto a = drive.getChildFile ("A.wav"), b = drive.getChildFile ("B.wav"), c = drive.getChildFile ("C.wav");
    ASSERT_TRUE (writeTestIR (a, 48000.0, 200));
    ASSERT_TRUE (writeTestIR (b, 48000.0, 300));
    ASSERT_TRUE (writeTestIR (c, 48000.0, 400));
    const juce::StringArray all { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() };

    JoxtramAudioProcessor source;
    setBank (source, all);
    source.setCabUserIR (1, 2);
    source.setCabUserIR (2, 3);
    const auto stored = saveState (source);

    // With B gone the bank loads only A and C, so C moves from place 3 in the stored list to place
    // 2 in the loaded one.
    ASSERT_TRUE (b.moveFileTo (folder ("away").getChildFile ("B.wav")));
    JoxtramAudioProcessor p;
    restoreState (p, stored);
    // The processor is flushed before the chain is checked, so the chain shows the restored cab.
    flushProcessor (p);

    EXPECT_EQ (p.getUserIRPaths(), juce::StringArray (a.getFullPathName(), c.getFullPathName()));
    EXPECT_EQ (p.getCabUserIRIndex (2), 2) << "cab 2 plays C";
    // The audio chain itself, not only the processor's record, plays loaded index 2.
    EXPECT_EQ (ProcessorTestAccess (p).chainB().getCabUserIndex (2), 2);
    EXPECT_EQ (p.getCabUserIRIndex (1), 0);
    EXPECT_EQ (p.getMissingCabUserIR (1), b.getFullPathName());
    EXPECT_EQ (userIRElementOf (saveState (p)), userIRElementOf (stored));

    // Parses the user-IR element of saved bytes into paths, per-cab indexes and per-cab paths.
    auto stateOf = [] (const juce::MemoryBlock& bytes)
    { return StateDocument::readUserIRState (*decodeState (bytes), { StateDocument::userIRStateTag }); };

    // Cab 2 moves to A: it names A's place in the list, which still holds B.
    p.setCabUserIR (2, 1);
    auto saved = stateOf (saveState (p));
    EXPECT_EQ (saved.paths, all);
    EXPECT_EQ (saved.cab2UserIndex, 1);
    EXPECT_EQ (saved.cab2UserPath, a.getFullPathName());
    EXPECT_EQ (saved.cab1UserPath, b.getFullPathName());
    EXPECT_EQ (saved.cab1UserIndex, 2);

    // Cab 2 back on C: index 3 in the list as stored.
    p.setCabUserIR (2, 2);
    saved = stateOf (saveState (p));
    EXPECT_EQ (saved.cab2UserIndex, 3);
    EXPECT_EQ (saved.cab2UserPath, c.getFullPathName());

    // With B back, this project plays B on cab 1 and C on cab 2 again.
    const auto savedMeanwhile = saveState (p);
    ASSERT_TRUE (folder ("away").getChildFile ("B.wav").moveFileTo (b));
    JoxtramAudioProcessor reopened;
    restoreState (reopened, savedMeanwhile);
    // With B readable again the full list loads, and the saved indexes pick B and C.
    EXPECT_EQ (reopened.getUserIRPaths(), all);
    EXPECT_EQ (reopened.getCabUserIRIndex (1), 2);
    EXPECT_EQ (reopened.getCabUserIRIndex (2), 3);
}

TEST_F (UnreadableUserIR, ChoosingSomethingElseForTheCabGivesTheFileUp)
{
    const auto drive = folder ("drive");
    const auto one = drive.getChildFile ("One.wav"), two = drive.getChildFile ("Two.wav"), kept = drive.getChildFile ("Kept.wav");
    for (const auto& file : { one, two, kept })
        ASSERT_TRUE (writeTestIR (file));

    // Cab 1 plays Two and cab 2 Kept; both files go away, One stays.
    JoxtramAudioProcessor source;
    setBank (source, { one.getFullPathName(), two.getFullPathName(), kept.getFullPathName() });
    source.setCabUserIR (1, 2);
    source.setCabUserIR (2, 3);
    const auto stored = saveState (source);
    // Deleting Two and Kept leaves One, so the restored bank holds only One.
    ASSERT_TRUE (two.deleteFile());
    ASSERT_TRUE (kept.deleteFile());

    // A fresh processor's state names no user IR, so restoring it replaces the whole user-IR
    // state.
    JoxtramAudioProcessor plain;
    const auto stateWithoutThem = saveState (plain);

    // For each choice after restoring: whether cab 1 still names Two, cab 2 still names Kept, and
    // the saved list still holds Two.
    const struct
    {
        const char* what;
        std::function<void (JoxtramAudioProcessor&)> choose;
        bool cab1Kept, cab2Kept, listKept;
    } cases[] {
        { "nothing chosen", [] (JoxtramAudioProcessor&) {}, true, true, true },
        { "another factory cab", [] (JoxtramAudioProcessor& p) { setParameter (p, "cab1Index", 3.0f); }, false, true, true },
        { "the factory cab it plays, chosen", [] (JoxtramAudioProcessor& p) { p.clearCabUserIR (1); }, false, true, true },
        { "a user IR", [] (JoxtramAudioProcessor& p) { p.setCabUserIR (1, 1); }, false, true, true },
        { "another bank", [&] (JoxtramAudioProcessor& p) { setBank (p, { one.getFullPathName() }); }, false, false, false },
        { "a state without them", [&] (JoxtramAudioProcessor& p) { restoreState (p, stateWithoutThem); }, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JoxtramAudioProcessor p;
        // Every case starts from a fresh restore, so no choice carries over into the next case.
        restoreState (p, stored);
        c.choose (p);

        // A choice for cab 1 alone gives up only cab 1's file; a new bank or another state gives
        // up both names and the stored list.
        const auto saved = StateDocument::readUserIRState (*decodeState (saveState (p)), { StateDocument::userIRStateTag });
        EXPECT_EQ (saved.cab1UserPath == two.getFullPathName(), c.cab1Kept);
        EXPECT_EQ (saved.cab2UserPath == kept.getFullPathName(), c.cab2Kept);
        EXPECT_EQ (saved.paths.contains (two.getFullPathName()), c.listKept);
        EXPECT_EQ (p.getMissingCabUserIR (1).isNotEmpty(), c.cab1Kept);
        EXPECT_EQ (p.getMissingCabUserIR (2).isNotEmpty(), c.cab2Kept);
    }
}
