// The current preset record and the modified mark.
#include "StateTestSupport.h"

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

// Members are built in declaration order, so the scoped test home exists before the processor is
// constructed and outlives it when the fixture is destroyed.
class PresetTracking : public JuceTest
{
protected:
    ScopedTestHome home;
    JoxtramAudioProcessor p;
    ChangeCounter changes;

    // Messages left over from constructing the processor are flushed before the listener is
    // attached, and the count is zeroed, so each test counts only the messages its own steps
    // cause.
    void SetUp() override
    {
        flushMessages();
        p.addChangeListener (&changes);
        changes.count = 0;
    }

    // The listener is detached before the fixture's members are destroyed, so the processor does
    // not keep a pointer to a counter that no longer exists.
    void TearDown() override { p.removeChangeListener (&changes); }

    // The asynchronous update, then the change message it posted.
    void flushMessages()
    {
        // The order matters: the change message is posted by the update itself, so dispatching
        // first would leave that message undelivered until the next flush.
        flushProcessor (p);
        p.dispatchPendingMessages();
    }
};
} // namespace

// A new processor starts on the default path with no modified mark, and it already holds a
// non-empty clean snapshot to compare against.
TEST_F (PresetTracking, FreshProcessorIsCleanOnTheDefaultPreset)
{
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_FALSE (ProcessorTestAccess (p).cleanSnapshot().isEmpty());
}

TEST_F (PresetTracking, PathIsTrimmedAndBlankMeansDefault)
{
    // Each row pairs the path that is passed in with the path that must be stored. Surrounding
    // spaces and tabs are trimmed, and a path that is empty after trimming becomes
    // "Factory/Default".
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] {
        { "   ", "Factory/Default" },
        { "", "Factory/Default" },
        { "  Jox/HEAVY 1 \t", "Jox/HEAVY 1" },
        { "User/My Sound", "User/My Sound" },
    };

    float gain = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        // Setting the path makes the current state the new clean point, so each case must move the
        // gain again to start out modified: 1.5, 3.0, 4.5, then 6.0.
        gain += 1.5f; // away from the last clean point
        setParameter (p, "outputGain", gain);
        flushMessages();
        ASSERT_TRUE (p.isPresetModified());
        // The count is zeroed after the flip to modified, so the expected single message can only
        // come from setting the path.
        changes.count = 0;

        p.setCurrentPresetPath (c.given);
        EXPECT_EQ (p.getCurrentPresetPath(), c.stored);
        // The mark clears at once, but its change message arrives only after the flush.
        EXPECT_FALSE (p.isPresetModified());
        flushMessages();
        EXPECT_EQ (changes.count, 1);
    }
}

TEST_F (PresetTracking, OneChangeMessageEvenWhenNothingFlips)
{
    // The processor is already clean, so setting the path changes no mark, yet exactly one message
    // is still broadcast.
    p.setCurrentPresetPath ("User/A");
    flushMessages();
    EXPECT_EQ (changes.count, 1);
    EXPECT_FALSE (p.isPresetModified());
}

TEST_F (PresetTracking, MovingAParameterAwayAndBackSetsThenClearsTheMark)
{
    setParameter (p, "outputGain", 6.5f);
    flushMessages();
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_EQ (changes.count, 1) << "a flip is announced";

    setParameter (p, "outputGain", 7.0f);
    flushMessages();
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_EQ (changes.count, 1) << "no flip, no message";

    // The clean point holds outputGain 0.0, so returning to that value clears the mark. That flip
    // back is the second message.
    setParameter (p, "outputGain", 0.0f);
    flushMessages();
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_EQ (changes.count, 2);
}

TEST_F (PresetTracking, EditorSettingsAndDeveloperParametersNeverModify)
{
    p.apvts.state.setProperty ("uiLastTab", 3, nullptr);
    p.apvts.state.setProperty ("uiShortcutsEnabled", false, nullptr);
    p.setTunerFastMode (false);
    flushMessages();
    EXPECT_FALSE (p.isPresetModified());

    auto* dev = p.apvts.getParameter ("reverbRackDevLiteWet");
    ASSERT_NE (dev, nullptr);
    // The value is moved to the other side of 0.5, so the parameter really changes whatever it
    // held before.
    dev->setValueNotifyingHost (dev->getValue() > 0.5f ? 0.1f : 0.9f);
    p.updatePresetModified(); // a check that runs anyway finds nothing
    flushMessages();
    EXPECT_FALSE (p.isPresetModified());
}

TEST_F (PresetTracking, UserImpulseResponseSelectionIsPartOfTheSound)
{
    const auto file = home.get().getChildFile ("Cab.wav");
    ASSERT_TRUE (writeTestIR (file));

    // A single bank entry holds a one-channel, four-sample impulse (1 followed by zeros), and its
    // path points at the file written above.
    std::vector<AmpCore::UserIRBank::IR> irs (1);
    irs[0].buffer.setSize (1, 4);
    irs[0].buffer.clear();
    irs[0].buffer.setSample (0, 0, 1.0f);
    irs[0].name = "Cab";
    irs[0].path = file.getFullPathName();
    p.setUserIRBank (std::move (irs));
    // Setting the path makes the state with this bank the clean point, so later changes are
    // measured against it.
    p.setCurrentPresetPath ("User/With Bank");
    flushMessages();
    ASSERT_FALSE (p.isPresetModified());

    // The check is run explicitly after the flush, so the mark reflects the selection once its
    // update has been applied.
    p.setCabUserIR (2, 1);
    flushMessages();
    p.updatePresetModified();
    EXPECT_TRUE (p.isPresetModified());

    p.clearCabUserIR (2);
    flushMessages();
    p.updatePresetModified();
    EXPECT_FALSE (p.isPresetModified());

    // Emptying the bank leaves no selection, yet the state still differs from the clean point,
    // because the list of files is compared too.
    p.setUserIRBank ({});
    flushMessages();
    p.updatePresetModified();
    EXPECT_TRUE (p.isPresetModified()) << "the bank's list of files is part of the sound";
}

TEST_F (PresetTracking, ComparableTextLeavesOutSessionParts)
{
    p.apvts.state.setProperty ("uiLastTab", 2, nullptr);
    // The comparable text is XML. It keeps the user IR state and leaves out the editor property,
    // the developer reverb parameters, the session tuner mode and the preset document.
    const auto text = p.createComparableStateText();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("zyrJOXTRAMUserIRState"));
    EXPECT_FALSE (text.contains ("uiLastTab"));
    EXPECT_FALSE (text.contains ("reverbRackDevLite"));
    EXPECT_FALSE (text.contains ("tunerFastModeSession"));
    EXPECT_FALSE (text.contains ("zyrJOXTRAMPresetDocument"));
}
