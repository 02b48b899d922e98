/*
 * These tests exercise ProcessParams, the per-block record that the processor fills from its
 * parameter tree. The field tables from the expected-snapshot header say which source id each
 * field reads, which id applies when the 7170 amp is selected, and which initial and fallback
 * values it holds. The fixture writes values straight into the raw atomics, so a value reaches the
 * record only through readParameters or through the refreshes that processBlock and the test
 * access trigger. The tests also check the full refresh against the rack-only refresh, play-head
 * queries per host block, the transport-start pulse, refreshes that never allocate, and the reset
 * countdown.
 */
#include "ExpectedParameters.h"
#include "ExpectedSnapshotFields.h"
#include "TestSupport.h"

#include <cmath>
#include <map>

namespace
{
// Sample rate passed to prepareProcessor in every test that prepares a processor.
constexpr double rate = 48000.0;

// A linear search of the parameter table. An unknown id records a non-fatal failure and returns
// the first entry, so the caller still gets a valid reference and the test keeps running.
const Expected& expectedOf (const juce::String& id)
{
    for (const auto& e : expectedParameters)
        if (id == e.id)
            return e;
    ADD_FAILURE() << "no parameter " << id;
    return expectedParameters[0];
}

class Snapshot : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access { proc };
    juce::MidiBuffer midi;

    // The value is stored directly in the atomic, without host or listener notification, so no
    // dirty flag is raised. The ASSERT on a null pointer returns only from this helper, not from
    // the test.
    void setRaw (const juce::String& id, float value)
    {
        auto* raw = proc.apvts.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        raw->store (value);
    }

    ProcessParams& params() { return access.params(); }

    // The buffer is cleared before every call, so each block is processed from silence. By default
    // each block has two channels of 64 samples.
    void processBlocks (int numBlocks, int channels = 2, int size = 64)
    {
        juce::AudioBuffer<float> buffer (channels, size);
        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            proc.processBlock (buffer, midi);
        }
    }
};

// A play head that counts how often it is asked.
class CountingPlayHead : public juce::AudioPlayHead
{
public:
    // The counter is mutable because getPosition is const. Every query reports 90 BPM along with
    // the current playing flag.
    mutable int calls = 0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (90.0);
        return info;
    }
};

// A processor whose tree holds only one of the ids the snapshot reads.
struct SparseHost : BareProcessor
{
    // The layout holds a single parameter, inputGain, with a range of -30 to 30 and a default of
    // 12.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "inputGain", 0 }, "Input",
                                                            juce::NormalisableRange<float> (-30.0f, 30.0f), 12.0f));
        return l;
    }

    SparseHost() : state (*this, nullptr, "Sparse", layout()) {}


    juce::AudioProcessorValueTreeState state;
};
} // namespace

//==============================================================================
TEST_F (Snapshot, ConstructedRecordHoldsTheInitialValues)
{
    // A default-constructed record holds each table's initial values and fixed derived values, and
    // its pointers are unbound and all null.
    const ProcessParams record;
    for (const auto& f : expectedFloatFields)
        EXPECT_EQ (record.*f.member, f.initial) << f.field;
    for (const auto& f : expectedBoolFields)
        EXPECT_EQ (record.*f.member, f.initial) << f.field;
    for (const auto& f : expectedIntFields)
        EXPECT_EQ (record.*f.member, f.initial) << f.field;

    EXPECT_EQ (record.hostBpm, 120.0f);
    EXPECT_FALSE (record.transportStarted);
    EXPECT_EQ (record.devMidPosition, 4);
    EXPECT_EQ (record.devTrebleMode, 0);
    EXPECT_FALSE (record.pointers.bound);
    for (auto* p : record.pointers.values)
        EXPECT_EQ (p, nullptr);
}

TEST_F (Snapshot, BindsOnePointerPerSourceId)
{
    params().readParameters (proc.apvts);
    ASSERT_TRUE (params().pointers.bound);

    // The source ids of the field table, each once.
    std::set<juce::String> sources;
    // Empty strings are skipped, because a field without a 7170 source has an empty id7170. The
    // set counts a shared id only once.
    const auto addSource = [&] (const char* id)
    {
        if (*id != 0)
            sources.insert (id);
    };
    for (const auto& f : expectedFloatFields) { addSource (f.id); addSource (f.id7170); }
    for (const auto& f : expectedBoolFields) { addSource (f.id); addSource (f.id7170); }
    for (const auto& f : expectedIntFields) { addSource (f.id); addSource (f.id7170); }

    size_t bound = 0;
    std::set<std::atomic<float>*> distinct;
    for (auto* p : params().pointers.values)
    {
        if (p == nullptr)
            continue;
        ++bound;
        distinct.insert (p);
    }
    // Counting non-null pointers and distinct pointers separately detects both a missing binding
    // and two slots bound to the same parameter.
    EXPECT_EQ (bound, sources.size());
    EXPECT_EQ (distinct.size(), sources.size());

    // Every source id of the field table is among them.
    for (const auto& id : sources)
        EXPECT_EQ (distinct.count (proc.apvts.getRawParameterValue (id)), 1u) << id;
}

// Every field reads its own id: each source gets a value of its own, and the field
// table says where it must land.
TEST_F (Snapshot, EveryFieldReadsItsSourceId)
{
    std::map<juce::String, float> written;
    int k = 0;
    auto distinctValue = [&] (const char* id)
    {
        const auto& e = expectedOf (id);
        // The fraction stays between 0.05 and 0.95, so each value lies inside the parameter's
        // range and away from its ends. For example, k = 0 gives 0.05 and k = 1 gives about 0.059.
        // Bool parameters get the opposite of their default, and any kind other than float is
        // rounded.
        const auto fraction = 0.05f + 0.9f * (float) (k++ % 97) / 97.0f;
        auto v = e.start + (e.end - e.start) * fraction;
        if (e.kind == 'B')
            v = e.defaultValue > 0.5f ? 0.0f : 1.0f;
        else if (e.kind != 'F')
            v = std::round (v);
        written[id] = v;
        setRaw (id, v);
    };

    for (const auto& f : expectedFloatFields) { distinctValue (f.id); if (*f.id7170) distinctValue (f.id7170); }
    // channelSwitch is left out here because the loop below sets it for each amp.
    for (const auto& f : expectedBoolFields) { if (juce::String (f.id) != "channelSwitch") { distinctValue (f.id); if (*f.id7170) distinctValue (f.id7170); } }
    for (const auto& f : expectedIntFields) distinctValue (f.id);

    for (const auto amp7170 : { false, true })
    {
        SCOPED_TRACE (amp7170 ? "7170" : "777");
        setRaw ("channelSwitch", amp7170 ? 1.0f : 0.0f);
        params().readParameters (proc.apvts);
        EXPECT_EQ (params().channelSwitch, amp7170);

        // With the 7170 selected, a field that has a 7170 source reads that source. Every other
        // field reads its plain id.
        auto source = [&] (const char* id, const char* id7170) { return juce::String (amp7170 && *id7170 ? id7170 : id); };
        for (const auto& f : expectedFloatFields)
            EXPECT_EQ (params().*f.member, written[source (f.id, f.id7170)]) << f.field;
        for (const auto& f : expectedBoolFields)
        {
            if (juce::String (f.id) == "channelSwitch")
                continue;
            // A bool field is true when the value written to its source is above 0.5.
            EXPECT_EQ (params().*f.member, written[source (f.id, f.id7170)] > 0.5f) << f.field;
        }
        for (const auto& f : expectedIntFields)
            EXPECT_EQ (params().*f.member, juce::roundToInt (written[f.id])) << f.field;
    }
}

TEST_F (Snapshot, NonFiniteOrMissingValuesTakeTheFallbacks)
{
    // NaN, +infinity and -infinity are each written into every parameter in turn, and every field
    // must then read its table fallback.
    for (const auto bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        for (const auto& e : expectedParameters)
            setRaw (e.id, bad);

        params().readParameters (proc.apvts);
        for (const auto& f : expectedFloatFields)
            EXPECT_EQ (params().*f.member, f.fallback) << f.field;
        for (const auto& f : expectedBoolFields)
            EXPECT_EQ (params().*f.member, f.fallback) << f.field;
        for (const auto& f : expectedIntFields)
            EXPECT_EQ (params().*f.member, f.fallback) << f.field;
    }

    // The eight fallbacks that differ from the parameter defaults.
    EXPECT_EQ (params().joxDriveDb, 0.0f);
    EXPECT_EQ (params().joxAmount, 0.0f);
    EXPECT_EQ (params().delayRackFeedback, 0.3f);
    EXPECT_EQ (params().reverbRackDevLiteDamping, 0.3f);
    EXPECT_EQ (params().reverbRackDevLiteVoicing, 0.5f);
    EXPECT_EQ (params().reverbRackDevLiteLayoutSeed, 1.0f);
    EXPECT_EQ (params().reverbRackDevLiteInputAp3Gain, 0.62f);
    EXPECT_EQ (params().reverbRackDevLiteLoopAp2Gain, 0.56f);
    EXPECT_EQ (params().delayRackTime, 250.0f);
    // A non-finite amp switch reads as true, which selects the 7170.
    EXPECT_TRUE (params().channelSwitch) << "a missing amp switch selects the 7170";

    // Ids the tree lacks leave their pointers null and read as fallbacks.
    SparseHost sparse;
    ProcessParams record;
    // Binding still succeeds on a tree that lacks most ids. inputGain reads its default of 12, the
    // other fields take fallbacks, and exactly one pointer is non-null.
    record.readParameters (sparse.state);
    EXPECT_TRUE (record.pointers.bound);
    EXPECT_EQ (record.inputGain, 12.0f);
    EXPECT_EQ (record.delayRackTime, 250.0f);
    EXPECT_EQ (record.ampGain, 5.0f);
    EXPECT_TRUE (record.channelSwitch);
    int bound = 0;
    for (auto* p : record.pointers.values)
        bound += p != nullptr ? 1 : 0;
    EXPECT_EQ (bound, 1);
}

TEST_F (Snapshot, ReadingResetsTheDerivedFields)
{
    params().readParameters (proc.apvts);
    // Derived fields are overwritten by hand. A second read must put them back to 120 BPM, not
    // started, zero sag and 2.3, so anything derived has to be recomputed after each read.
    params().hostBpm = 77.0f;
    params().transportStarted = true;
    params().ampSagAmount = 6.0f;
    params().devS1 = 9.0f;
    params().readParameters (proc.apvts);
    EXPECT_EQ (params().hostBpm, 120.0f);
    EXPECT_FALSE (params().transportStarted);
    EXPECT_EQ (params().ampSagAmount, 0.0f);
    EXPECT_EQ (params().devS1, 2.3f);
}

//==============================================================================
// The amp switch at its threshold.
TEST_F (Snapshot, AmpSwitchSelectsThe777AtOneHalfAndThe7170Above)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    // The 777 and 7170 sources are given different values, so ampGain and ampHpf show which amp
    // was chosen.
    setRaw ("kleanVol1", 3.0f);
    setRaw ("amp7170Gain", 8.0f);
    setRaw ("kleanHPF", 0.0f);
    setRaw ("amp7170HPF", 1.0f);

    // Exactly 0.5 still selects the 777. The 7170 is chosen only above the threshold, as 0.51
    // shows.
    setRaw ("channelSwitch", 0.5f);
    access.refreshProcessParams (false);
    EXPECT_FALSE (params().channelSwitch);
    EXPECT_EQ (params().ampGain, 3.0f);
    EXPECT_FALSE (params().ampHpf);

    setRaw ("channelSwitch", 0.51f);
    access.refreshProcessParams (false);
    EXPECT_TRUE (params().channelSwitch);
    EXPECT_EQ (params().ampGain, 8.0f);
    EXPECT_TRUE (params().ampHpf);
}

TEST_F (Snapshot, SagAmountsAndAmpOutputs)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    struct Case { float amp; float sag777; float sag7170; float expected; };
    // Each case is amp, 777 sag switch, 7170 sag switch, expected amount. With the 777 selected,
    // kleanSagOn 0 gives 4 and 1 gives 7. With the 7170 selected, amp7170SagOn 1 gives 6 and 0
    // gives 0.
    for (const auto& c : { Case { 0.0f, 0.0f, 1.0f, 4.0f }, Case { 0.0f, 1.0f, 0.0f, 7.0f },
                           Case { 1.0f, 1.0f, 0.0f, 0.0f }, Case { 1.0f, 0.0f, 1.0f, 6.0f } })
    {
        setRaw ("channelSwitch", c.amp);
        setRaw ("kleanSagOn", c.sag777);
        setRaw ("amp7170SagOn", c.sag7170);
        access.refreshProcessParams (false);
        EXPECT_EQ (params().ampSagAmount, c.expected) << c.amp << " " << c.sag777 << " " << c.sag7170;
    }

    setRaw ("ampKleanOutput", -3.0f);
    setRaw ("amp7170Output", 4.0f);
    // Both amp outputs are copied whichever amp is selected.
    for (const auto amp : { 0.0f, 1.0f })
    {
        setRaw ("channelSwitch", amp);
        access.refreshProcessParams (false);
        EXPECT_EQ (params().ampKleanOutput, -3.0f);
        EXPECT_EQ (params().amp7170Output, 4.0f);
    }
}

TEST_F (Snapshot, AmpDevTuningOverrides)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    auto& t = ProcessorTestAccess (proc).ampDevTuning();
    t.s1 = 3.1f; t.s2 = 1.7f; t.s3 = 2.5f; t.s4StageOn = false; t.s4Gain = 0.4f; t.s4Sat = 1.9f;
    t.s0Gain = 0.6f; t.inverterGain = 1.3f; t.preBloomMult = 0.1f; t.postBloomMult = 0.9f;
    t.newTriode = false; t.midPosition = 2; t.trebleMode = 1;
    // Both filter values lie outside the range: 5 Hz is raised to 20 Hz and 30000 Hz is lowered to
    // 20000 Hz, as the expectations below show.
    t.hpfAfterS1 = 5.0f; t.lpfAfterS1 = 30000.0f;

    setRaw ("channelSwitch", 1.0f);
    setRaw ("preampHighPassFreq", 300.0f);
    setRaw ("preampLowPassFreq", 5000.0f);
    access.refreshProcessParams (false);

    const auto& p = params();
    EXPECT_EQ (p.devS1, 3.1f);
    EXPECT_EQ (p.devS2, 1.7f);
    EXPECT_EQ (p.devS3, 2.5f);
    EXPECT_FALSE (p.devS4StageOn);
    EXPECT_EQ (p.devS4Gain, 0.4f);
    EXPECT_EQ (p.devS4Sat, 1.9f);
    EXPECT_EQ (p.devS0Gain, 0.6f);
    EXPECT_EQ (p.devInverterGain, 1.3f);
    EXPECT_EQ (p.devPreBloomMult, 0.1f);
    EXPECT_EQ (p.devPostBloomMult, 0.9f);
    EXPECT_FALSE (p.devNewTriode);
    EXPECT_EQ (p.devMidPosition, 2);
    EXPECT_EQ (p.devTrebleMode, 1);
    EXPECT_EQ (p.preampHighPassFreq, 20.0f) << "the 7170 takes the tuning, clamped to 20 Hz";
    EXPECT_EQ (p.preampLowPassFreq, 20000.0f);

    // Values inside the range pass through unchanged.
    t.hpfAfterS1 = 150.0f;
    t.lpfAfterS1 = 7500.0f;
    access.refreshProcessParams (false);
    EXPECT_EQ (params().preampHighPassFreq, 150.0f);
    EXPECT_EQ (params().preampLowPassFreq, 7500.0f);

    setRaw ("channelSwitch", 0.0f);
    access.refreshProcessParams (false);
    EXPECT_EQ (params().preampHighPassFreq, 300.0f) << "the 777 follows the parameters";
    EXPECT_EQ (params().preampLowPassFreq, 5000.0f);
}

TEST_F (Snapshot, TabBypassesInBothRefreshes)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    // Every pedal and rack switch is turned on first, so each bypass has something to turn off.
    for (const auto* id : { "tsDriveMode", "dynaCompMode", "joxOn", "delayRackOn", "reverbRackOn", "chorusRackOn" })
        setRaw (id, 1.0f);

    access.refreshProcessParams (false);
    EXPECT_TRUE (params().tsDriveMode && params().dynaCompMode && params().joxOn);
    EXPECT_TRUE (params().delayRackOn && params().reverbRackOn && params().chorusRackOn);
    EXPECT_FALSE (params().cabBypass);

    setRaw ("tabBypassPedals", 1.0f);
    setRaw ("tabBypassCab", 1.0f);
    setRaw ("tabBypassSfx", 1.0f);
    setRaw ("tabBypassAmp", 1.0f);
    access.refreshProcessParams (false);
    EXPECT_FALSE (params().tsDriveMode || params().dynaCompMode || params().joxOn);
    EXPECT_TRUE (params().cabBypass);
    EXPECT_FALSE (params().delayRackOn || params().reverbRackOn || params().chorusRackOn);
    EXPECT_TRUE (params().tabBypassAmp) << "the amp bypass is left to the amp chain";
    // With every tab bypassed, ampGain still reads 5, because the amp bypass is only recorded
    // here.
    EXPECT_EQ (params().ampGain, 5.0f);

    // Turning the pedal bypass off restores the switches at the next full refresh.
    setRaw ("tabBypassPedals", 0.0f);
    access.refreshProcessParams (false);
    EXPECT_TRUE (params().tsDriveMode && params().dynaCompMode && params().joxOn);

    // The rack-only refresh applies the cab and rack bypasses, not the pedal one.
    setRaw ("tabBypassSfx", 0.0f);
    setRaw ("tabBypassCab", 0.0f);
    access.refreshProcessParams (false);
    EXPECT_TRUE (params().delayRackOn);
    setRaw ("tabBypassSfx", 1.0f);
    setRaw ("tabBypassCab", 1.0f);
    setRaw ("tabBypassPedals", 1.0f);
    // The rack-only refresh applies the cab and SFX bypasses and records the pedal bypass flag. It
    // leaves the pedal switches at the values set by the last full refresh.
    access.refreshRackParams();
    EXPECT_FALSE (params().delayRackOn || params().reverbRackOn || params().chorusRackOn);
    EXPECT_TRUE (params().cabBypass);
    EXPECT_TRUE (params().tabBypassPedals);
    EXPECT_TRUE (params().tsDriveMode) << "the pedal switches stay as the last full refresh set them";
}

TEST_F (Snapshot, MonoOutputForcesTheDelayToMono)
{
    struct Case { int ins, outs; bool stereo; };
    for (const auto& c : { Case { 1, 1, false }, Case { 2, 1, false }, Case { 1, 2, true }, Case { 2, 2, true } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out");
        // Each case uses a new processor because the channel counts are fixed when it is prepared.
        // The delay is stereo only when there are two outputs, whatever the input count.
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        prepareProcessor (p, c.ins, c.outs, rate, 64);
        ASSERT_EQ (p.getTotalNumInputChannels(), c.ins);
        ASSERT_EQ (p.getTotalNumOutputChannels(), c.outs);
        EXPECT_EQ (a.params().delayRackStereoMode, c.stereo) << "full refresh";
        // The value is flipped by hand, so the rack refresh must recompute it rather than leave it
        // in place.
        a.params().delayRackStereoMode = ! c.stereo;
        a.refreshRackParams();
        EXPECT_EQ (a.params().delayRackStereoMode, c.stereo) << "rack refresh";
    }
}

TEST_F (Snapshot, RackRefreshReadsOnlyTheRackAndAppliesTheFinitenessRule)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    setRaw ("delayRackTime", 700.0f);
    // 8.6 reads as division 9, so the integer field rounds.
    setRaw ("delayRackDivision", 8.6f);
    setRaw ("reverbRackDevLiteDamping", 0.7f);
    setRaw ("reverbRackDevLiteTailExtDiffusion", 0.25f);
    setRaw ("chorusRackMix", 0.9f);
    setRaw ("kleanVol1", 1.0f);
    setRaw ("outputGain", 6.0f);
    // A copy taken before the refresh shows that fields outside the rack, such as outputGain and
    // ampGain, keep their old values.
    const auto before = params();

    access.refreshRackParams();
    EXPECT_EQ (params().delayRackTime, 700.0f);
    EXPECT_EQ (params().delayRackDivision, 9);
    EXPECT_EQ (params().reverbRackDevLiteDamping, 0.7f);
    EXPECT_EQ (params().reverbRackDevLiteTailExtDiffusion, 0.25f);
    EXPECT_EQ (params().chorusRackMix, 0.9f);
    EXPECT_EQ (params().outputGain, before.outputGain) << "not a rack field";
    EXPECT_EQ (params().ampGain, before.ampGain) << "not a rack field";

    // Not finite: the fallback, as in the full refresh.
    setRaw ("delayRackTime", std::nanf (""));
    setRaw ("delayRackDivision", INFINITY);
    setRaw ("delayRackStereoMode", std::nanf (""));
    setRaw ("reverbRackOn", std::nanf (""));
    setRaw ("reverbRackDevLiteDamping", -INFINITY);
    setRaw ("chorusRackPrePost", std::nanf (""));
    // Non-finite rack values take the same fallbacks as in the full refresh: time 250, division 5,
    // stereo on, reverb off, damping 0.3 and pre/post on.
    access.refreshRackParams();
    EXPECT_EQ (params().delayRackTime, 250.0f);
    EXPECT_EQ (params().delayRackDivision, 5);
    EXPECT_TRUE (params().delayRackStereoMode);
    EXPECT_FALSE (params().reverbRackOn);
    EXPECT_EQ (params().reverbRackDevLiteDamping, 0.3f);
    EXPECT_TRUE (params().chorusRackPrePost);

    access.refreshProcessParams (false);
    EXPECT_EQ (params().delayRackTime, 250.0f);
    EXPECT_EQ (params().reverbRackDevLiteDamping, 0.3f);
}

// What the host reports is asked once a host block (its first chunk), with or without a
// change of the settings: a refresh takes the tempo the block was given, not one it asks for.
TEST_F (Snapshot, EveryHostBlockAsksTheHostOnce)
{
    CountingPlayHead head;
    prepareProcessor (proc, 2, 2, rate, 64);
    proc.setPlayHead (&head);
    // The first blocks are processed before counting starts, so the refreshes that follow
    // preparation do not count toward the total.
    processBlocks (20); // past the refreshes after the preparation
    head.calls = 0;

    processBlocks (3);
    juce::AudioBuffer<float> longBlock (2, 200);
    longBlock.clear();
    // 200 samples run as chunks of 64, 64, 64 and 8, but the block asks the host only once. Three
    // short blocks plus this one give four queries.
    proc.processBlock (longBlock, midi); // four chunks
    EXPECT_EQ (head.calls, 4);
    EXPECT_EQ (params().hostBpm, 90.0f) << "the first tempo reported stands at once";

    // Raising the general flag forces a full refresh in the next block, and that refresh uses the
    // tempo the block was given.
    access.generalDirty().store (true);
    processBlocks (1);
    EXPECT_EQ (params().hostBpm, 90.0f);
    access.refreshRackParams();
    EXPECT_EQ (params().hostBpm, 90.0f);
    // The play head is a local that will soon be destroyed, so it is detached while the processor
    // still holds a pointer to it.
    proc.setPlayHead (nullptr);
}

//==============================================================================
// Transport: followed in every block; its start is a one-block pulse.
TEST_F (Snapshot, TheTransportIsFollowedInEveryBlock)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    FakePlayHead head;
    proc.setPlayHead (&head);
    processBlocks (20);
    EXPECT_FALSE (access.wasPlaying());

    // No parameter moves: the blocks alone see the host start and stop.
    head.playing = true;
    processBlocks (1);
    EXPECT_TRUE (access.wasPlaying());
    // The start was seen in this block, but the same block's rack update has already cleared the
    // pulse.
    EXPECT_FALSE (params().transportStarted) << "the block's rack update took the start";
    head.playing = false;
    processBlocks (1);
    EXPECT_FALSE (access.wasPlaying());
    head.playing = true;
    processBlocks (1);
    EXPECT_TRUE (access.wasPlaying());

    proc.setPlayHead (nullptr);
    // With no play head, the transport counts as stopped.
    processBlocks (1);
    EXPECT_FALSE (access.wasPlaying()) << "no play head counts as stopped";
}

TEST_F (Snapshot, TransportStartIsAOneBlockPulse)
{
    FakePlayHead head;
    // The host is already playing before the processor is prepared.
    head.playing = true;
    prepareProcessor (proc, 2, 2, rate, 64);
    proc.setPlayHead (&head);

    // The first block refreshes everything (reset countdown) and updates the rack, which
    // consumes the start.
    processBlocks (1);
    EXPECT_TRUE (access.wasPlaying());
    EXPECT_FALSE (params().transportStarted);

    // A later refresh while still playing does not start again.
    access.generalDirty().store (true);
    processBlocks (1);
    EXPECT_FALSE (params().transportStarted);
    proc.setPlayHead (nullptr);
}

TEST_F (Snapshot, PrepareToPlayNeverAsksThePlayHead)
{
    CountingPlayHead head;
    head.playing = true;
    proc.setPlayHead (&head);
    // Preparation leaves the transport stopped and the tempo at 120 without asking the play head.
    // Only processing a block queries it.
    prepareProcessor (proc, 2, 2, rate, 64);
    EXPECT_EQ (head.calls, 0);
    EXPECT_FALSE (params().transportStarted);
    EXPECT_FALSE (access.wasPlaying());
    EXPECT_EQ (params().hostBpm, 120.0f);

    // Blocks do ask it.
    processBlocks (1);
    EXPECT_GT (head.calls, 0);
    EXPECT_TRUE (access.wasPlaying());
    proc.setPlayHead (nullptr);
}

//==============================================================================
TEST_F (Snapshot, RefreshesNeverAllocate)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    FakePlayHead head;
    proc.setPlayHead (&head);
    // The first refresh runs before counting starts, so only the repeated refreshes are measured,
    // and ten rounds of both kinds must allocate nothing.
    access.refreshProcessParams (false);

    ScopedAllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        access.refreshProcessParams (false);
        access.refreshRackParams();
    }
    EXPECT_EQ (counter.count(), 0);
    proc.setPlayHead (nullptr);
}

//==============================================================================
// The reset countdown forces exactly 16 full refreshes.
TEST_F (Snapshot, ResetCountdownRefreshesSixteenHostBlocks)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    ASSERT_EQ (access.resetCountdown(), 16);

    // A value stored straight into the parameter raises no flag: only the countdown
    // brings it into the snapshot.
    for (int block = 1; block <= 20; ++block)
    {
        // Each block writes -10 plus the block number, from -9 up to 6 at block 16. Blocks 17 to
        // 20 raise no flag and get no countdown, so the record keeps 6.
        const auto value = -10.0f + (float) block;
        setRaw ("outputGain", value);
        processBlocks (1);
        const auto expected = block <= 16 ? value : -10.0f + 16.0f;
        EXPECT_EQ (params().outputGain, expected) << "block " << block;
    }
    EXPECT_EQ (access.resetCountdown(), 0);

    // Armed again, it refreshes again.
    access.armResetCountdown();
    setRaw ("outputGain", 2.0f);
    processBlocks (1);
    EXPECT_EQ (params().outputGain, 2.0f);
    EXPECT_EQ (access.resetCountdown(), 15);

    // A block of a split host block consumes one count only.
    juce::AudioBuffer<float> big (2, 64 * 3 + 5);
    big.clear();
    proc.processBlock (big, midi);
    EXPECT_EQ (access.resetCountdown(), 14);
}
