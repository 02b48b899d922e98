#include "ExpectedParameters.h"
#include "FactoryCabs.h"
#include "TestSupport.h"

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
// The raw value cache, in its fixed order: the slots the block road reads by name, then the
// rack's run, every parameter of the rack's groups (inRackGroup) in host order.
const char* const namedRawIds[] = {
    "inputGain", "tabBypassPedals", "tabBypassAmp", "tabBypassCab",
    "tabBypassSfx", "unmudOn", "unmudThresh", "monoStereoMode",
    "cabEqBypass", "cabEqHPF", "cabEqLPF", "eq60",
    "eq125", "eq250", "eq500", "eq1k",
    "eq2k", "eq4k", "eq8k", "kleanSagOn",
    "amp7170SagOn", "kleanHPF", "amp7170HPF", "kleanBright",
    "amp7170Bright", "ampKleanOutput", "amp7170Output", "cab1Index",
    "cab2Index", "cab1Delay", "cab2Delay",
};

// The groups of the rack's effects: a new effect's group joins them here.
bool inRackGroup (const Expected& e)
{
    const std::string group = e.group;
    return group == "delay" || group == "reverb" || group == "chorus";
}

std::vector<std::string> expectedRawIds()
{
    std::vector<std::string> ids (std::begin (namedRawIds), std::end (namedRawIds));
    for (const auto& e : expectedParameters)
        if (inRackGroup (e))
            ids.push_back (e.id);
    return ids;
}

enum class Family { general, toneStack, powerAmp, cab, cabEq, rack };

// The family each id falls into, from its group and name.
Family expectedFamily (const Expected& e)
{
    const std::string id = e.id;
    const std::string group = e.group;
    if (group == "eq" && id != "unmudOn")
        return Family::cabEq;
    if (inRackGroup (e))
        return Family::rack;
    if (id == "kleanBass" || id == "kleanMid" || id == "kleanTreble" || id == "amp7170Bass" || id == "amp7170Mid" || id == "amp7170Treble")
        return Family::toneStack;
    if (id == "kleanPresence" || id == "kleanDepth" || id == "amp7170Presence" || id == "amp7170Depth")
        return Family::powerAmp;
    if (group == "cabs")
        return Family::cab;
    return Family::general;
}

bool expectedDevOnly (const Expected& e)
{
    return isExpectedDeveloperOnly (e);
}

class Intake : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access { proc };
    juce::MidiBuffer midi;

    void clearFlags()
    {
        for (auto* flag : { &access.generalDirty(), &access.toneStackDirty(), &access.powerAmpDirty(), &access.cabDirty(),
                            &access.rackDirty(), &ProcessorTestAccess (proc).cabEqDirty(), &ProcessorTestAccess (proc).ampDevDirty(), &access.modifiedCheckRequested() })
            flag->store (false);
    }

    void flushAsync()
    {
        access.handleAsyncUpdateNow();
        proc.dispatchPendingMessages();
    }

    int flagsRaised()
    {
        int n = 0;
        for (auto* flag : { &access.generalDirty(), &access.toneStackDirty(), &access.powerAmpDirty(), &access.cabDirty(),
                            &access.rackDirty(), &ProcessorTestAccess (proc).cabEqDirty(), &ProcessorTestAccess (proc).ampDevDirty() })
            n += flag->load() ? 1 : 0;
        return n;
    }
};

struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};
} // namespace

//==============================================================================
TEST_F (Intake, EveryIdRaisesExactlyItsFamily)
{
    std::map<Family, int> sizes;
    for (const auto& e : expectedParameters)
    {
        SCOPED_TRACE (e.id);
        clearFlags();
        proc.parameterChanged (e.id, 0.0f);

        const auto family = expectedFamily (e);
        ++sizes[family];
        EXPECT_EQ (flagsRaised(), 1);
        EXPECT_EQ (access.generalDirty().load(), family == Family::general);
        EXPECT_EQ (access.toneStackDirty().load(), family == Family::toneStack);
        EXPECT_EQ (access.powerAmpDirty().load(), family == Family::powerAmp);
        EXPECT_EQ (access.cabDirty().load(), family == Family::cab);
        EXPECT_EQ (ProcessorTestAccess (proc).cabEqDirty().load(), family == Family::cabEq);
        EXPECT_EQ (access.rackDirty().load(), family == Family::rack) << "the rack hears its groups' parameters (inRackGroup)";
        EXPECT_FALSE (ProcessorTestAccess (proc).ampDevDirty().load()) << "raised only by the editor";
        EXPECT_EQ (access.modifiedCheckRequested().load(), ! expectedDevOnly (e)) << "developer ids never ask for a check";
    }

    // Every family is heard from: the tone stack and the power amp from their named ids,
    // the rack from its groups, the cabs and cab EQ from theirs.
    for (const auto family : { Family::general, Family::toneStack, Family::powerAmp, Family::cab, Family::cabEq, Family::rack })
        EXPECT_GT (sizes[family], 0) << (int) family;
    EXPECT_EQ (sizes[Family::toneStack], 6);
    EXPECT_EQ (sizes[Family::powerAmp], 4);
}

TEST_F (Intake, ChangesThroughTheParametersReachTheListener)
{
    struct Case { const char* id; float value; Family family; bool check; };
    const Case cases[] = {
        { "eq1k", 3.0f, Family::cabEq, true },
        { "unmudThresh", -12.0f, Family::cabEq, true },
        { "unmudOn", 1.0f, Family::general, true },
        { "reverbRackDevLiteDamping", 0.7f, Family::rack, false },
        { "reverbRackDevAudibleLengthDebug", 1.0f, Family::rack, false },
        { "reverbRackMix", 0.5f, Family::rack, true },
        { "shortRoomMix", 0.5f, Family::cab, true },
        { "cabBlend", 0.5f, Family::cab, true },
        { "cabEqLPF", 5000.0f, Family::cabEq, true },
        { "kleanTreble", 2.0f, Family::toneStack, true },
        { "amp7170Depth", 2.0f, Family::powerAmp, true },
        { "tabBypassSfx", 1.0f, Family::general, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        clearFlags();
        setParameter (proc, c.id, c.value);
        EXPECT_EQ (flagsRaised(), 1);
        EXPECT_EQ (ProcessorTestAccess (proc).cabEqDirty().load(), c.family == Family::cabEq);
        EXPECT_EQ (access.rackDirty().load(), c.family == Family::rack);
        EXPECT_EQ (access.cabDirty().load(), c.family == Family::cab);
        EXPECT_EQ (access.generalDirty().load(), c.family == Family::general);
        EXPECT_EQ (access.modifiedCheckRequested().load(), c.check);
    }
}

TEST_F (Intake, DevOnlyRuleIgnoresCase)
{
    for (const auto& e : expectedParameters)
        EXPECT_EQ (isDevOnlyParameterId (e.id), expectedDevOnly (e)) << e.id;

    EXPECT_TRUE (isDevOnlyParameterId ("REVERBRACKDEVLITEDAMPING"));
    EXPECT_TRUE (isDevOnlyParameterId ("reverbrackdevaudiblelengthdebug"));
    EXPECT_TRUE (isDevOnlyParameterId ("reverbRackDevLite"));
    EXPECT_TRUE (isDevOnlyParameterId ("reverbRackDevLiteSomethingRetired"));
    EXPECT_FALSE (isDevOnlyParameterId ("reverbRackDevAudibleLengthDebug2"));
    EXPECT_FALSE (isDevOnlyParameterId ("xreverbRackDevLiteDamping"));
    EXPECT_FALSE (isDevOnlyParameterId ("reverbRackDecay"));
    EXPECT_FALSE (isDevOnlyParameterId (""));
}

TEST_F (Intake, RawCacheHoldsTheSpecifiedIdsInOrder)
{
    const auto& ids = JoxtramAudioProcessor::getRawParameterIds();
    const auto expected = expectedRawIds();
    ASSERT_EQ (ids.size(), expected.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ (juce::String (ids[i]), juce::String (expected[i])) << "slot " << i;
        auto* pointer = access.raw ((RawParam) i);
        EXPECT_NE (pointer, nullptr) << expected[i];
        EXPECT_EQ (pointer, proc.apvts.getRawParameterValue (expected[i])) << expected[i];
    }

    // The block road's names for a few slots, and the rack's run.
    EXPECT_EQ (juce::String (ids[rawInputGain]), juce::String ("inputGain"));
    EXPECT_EQ (juce::String (ids[rawCab2Delay]), juce::String ("cab2Delay"));
    EXPECT_EQ (juce::String (ids[rawRackFirst]), juce::String ("delayRackSync"));
    EXPECT_EQ (juce::String (ids.back()), juce::String (expected.back())) << "the rack's run ends the cache";
}

TEST_F (Intake, RawReadingRules)
{
    // readRawBool: false for a missing pointer, else > 0.5; readRawFloat: the fallback
    // for a missing pointer.
    auto* stereo = access.raw (rawMonoStereoMode);
    stereo->store (0.5f);
    prepareProcessor (proc, 2, 2, 48000.0, 64);
    EXPECT_FALSE (access.params().monoStereoMode);
    stereo->store (0.51f);
    access.refreshProcessParams (false);
    EXPECT_TRUE (access.params().monoStereoMode);
}

TEST_F (Intake, CabIndexChangesReselectTheCabsAtOnce)
{
    flushAsync();
    ASSERT_FALSE (access.asyncUpdatePending());

    setParameter (proc, "cab2Index", 2.0f);
    EXPECT_TRUE (access.cabDirty().load());
    EXPECT_TRUE (access.asyncUpdatePending()) << "the kernels are built before the next block";
    const auto expected2 = clampFactoryCabIndex ((int) access.raw (rawCab2Index)->load());
    EXPECT_EQ (access.chainA().getCab (2).getFactoryIndex(), expected2);
    EXPECT_EQ (access.chainB().getCab (2).getFactoryIndex(), expected2);
    flushAsync();
    EXPECT_FALSE (access.asyncUpdatePending());
}

TEST_F (Intake, ModifiedCheckRequestsCoalesce)
{
    flushAsync();
    clearFlags();

    proc.requestModifiedCheck();
    proc.requestModifiedCheck();
    EXPECT_TRUE (access.modifiedCheckRequested().load());
    EXPECT_TRUE (access.asyncUpdatePending());
    access.handleAsyncUpdateNow();
    EXPECT_FALSE (access.modifiedCheckRequested().load());
    EXPECT_FALSE (access.asyncUpdatePending());

    ChangeCounter counter;
    proc.addChangeListener (&counter);
    proc.requestChangeMessage();
    proc.requestChangeMessage();
    flushAsync();
    EXPECT_EQ (counter.count, 1);
    EXPECT_FALSE (access.changeMessageRequested().load());
    proc.removeChangeListener (&counter);
}

TEST_F (Intake, CabEqChangesLeaveTheSnapshotAlone)
{
    prepareProcessor (proc, 2, 2, 48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 16; ++i)
    {
        buffer.clear();
        proc.processBlock (buffer, midi);
    }
    ASSERT_EQ (access.resetCountdown(), 0);

    // A value stored without notification shows whether a full refresh ran.
    proc.apvts.getRawParameterValue ("outputGain")->store (-7.0f);
    setParameter (proc, "eq1k", 4.0f);
    buffer.clear();
    proc.processBlock (buffer, midi);
    EXPECT_NE (access.params().outputGain, -7.0f) << "a cab EQ change runs no full refresh";
    EXPECT_FALSE (ProcessorTestAccess (proc).cabEqDirty().load()) << "the cab EQ itself took its flag during the block";

    // Ten changes of one general parameter between blocks: one refresh takes them all.
    for (int i = 0; i < 10; ++i)
        setParameter (proc, "inputGain", (float) i);
    EXPECT_TRUE (access.generalDirty().load());
    buffer.clear();
    proc.processBlock (buffer, midi);
    EXPECT_FALSE (access.generalDirty().load());
    EXPECT_EQ (access.params().outputGain, -7.0f);
    EXPECT_EQ (access.params().inputGain, 9.0f);
}

// A host may hand a parameter a value that is no number, through setValue alone or with
// the notification, while audio runs or not. Every parameter keeps its last finite value:
// what the host and the editor read, the value the audio reads, the sound and the saved
// state stay exactly those of an instance never handed such a value, and a finite value
// afterwards applies as usual.
TEST_F (Intake, NonFiniteHostValuesLeaveEveryParameterAtItsLastFiniteValue)
{
    const float noNumbers[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    // Every parameter is set once on both (the first notification of a parameter reaches
    // the processor even when it changes nothing), the automatable ones to a place of their own.
    JoxtramAudioProcessor kept, handed;
    for (auto* p : { &kept, &handed })
    {
        auto& parameters = p->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (parameters[i]->isAutomatable() ? (float) ((i * 37) % 101) / 100.0f
                                                                                 : parameters[i]->getValue());
        prepareProcessor (*p, 2, 2, 48000.0, 256);
    }

    const auto handNoNumbers = [&]
    {
        auto& parameters = handed.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];
            const auto before = parameter->getValue();
            for (const auto v : noNumbers)
            {
                parameter->setValue (v);
                parameter->setValueNotifyingHost (v);
            }
            ASSERT_EQ (parameter->getValue(), before) << i;
            ASSERT_EQ (parameter->getValue(), kept.getParameters()[i]->getValue()) << i;
        }
    };

    handNoNumbers();

    // The two play in step, the one handed values that are no number between blocks.
    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    float loudest = 0.0f;
    for (int block = 0; block < 60; ++block)
    {
        fillSine (a, 196.0, 48000.0, 0.4f, block * 256);
        b.makeCopyOf (a);
        kept.processBlock (a, midi);
        handed.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (b.getSample (ch, i), a.getSample (ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;
        loudest = juce::jmax (loudest, a.getMagnitude (0, 256));
        if (block % 10 == 3)
            handNoNumbers();
    }
    EXPECT_GT (loudest, 1.0e-3f) << "something to compare";

    for (auto* parameter : handed.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            EXPECT_EQ (handed.apvts.getRawParameterValue (ranged->getParameterID())->load(),
                       kept.apvts.getRawParameterValue (ranged->getParameterID())->load())
                << ranged->getParameterID();
        }
    }

    juce::MemoryBlock keptState, handedState;
    kept.getStateInformation (keptState);
    handed.getStateInformation (handedState);
    EXPECT_EQ (handedState, keptState);

    // An attachment told of the refused value is told the kept one after it.
    auto* gain = handed.apvts.getParameter ("amp7170Gain");
    std::vector<float> seen;
    juce::ParameterAttachment attachment (*gain, [&] (float v) { seen.push_back (v); });
    gain->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen.back(), gain->convertFrom0to1 (gain->getValue()));

    // A finite value still applies.
    gain->setValueNotifyingHost (0.25f);
    EXPECT_EQ (gain->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (handed.apvts.getRawParameterValue ("amp7170Gain")->load(), gain->convertFrom0to1 (0.25f));
}
