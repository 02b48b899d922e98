#include "TestSupport.h"

#include "../bench/EverythingOn.h"

#include <limits>

#include <sys/resource.h>

namespace
{
class Realtime : public JuceTest
{
protected:
    juce::MidiBuffer midi;
};

// Runs host blocks of the given sizes through a prepared processor and counts every heap
// allocation the audio thread makes.
int64_t allocationsWhileProcessing (JoxtramAudioProcessor& p, int channels, std::initializer_list<int> hostBlockSizes, int rounds)
{
    std::vector<juce::AudioBuffer<float>> buffers;
    for (const auto size : hostBlockSizes)
        buffers.emplace_back (channels, size);

    juce::MidiBuffer midi;
    ScopedAllocationCounter counter;
    for (int r = 0; r < rounds; ++r)
        for (auto& buffer : buffers)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.01 * (i + r * 977)));
            p.processBlock (buffer, midi);
        }
    return counter.count();
}
} // namespace

TEST_F (Realtime, TheCounterSeesAllocations)
{
    // The optimiser may elide an allocation it can see unused; escaping keeps each real.
    auto escape = [] (void* p) { asm volatile ("" : : "g"(p) : "memory"); };
    ScopedAllocationCounter counter;
    auto* i = new int (3);
    escape (i);
    delete i;
    juce::HeapBlock<float> block (100);
    escape (block.get());
    auto* m = std::malloc (10);
    escape (m);
    std::free (m);
   #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    EXPECT_EQ (counter.count(), 1) << "under the sanitizers only operator new is counted";
   #else
    EXPECT_EQ (counter.count(), 3);
   #endif
}

TEST_F (Realtime, ProcessBlockNeverAllocates)
{
    struct Case { int ins, outs; double rate; int block; };
    // The lowest and highest rates too: above the usual rates every filter design is worked
    // out in double precision on the audio thread.
    for (const auto& c : { Case { 2, 2, 48000.0, 128 }, Case { 1, 2, 44100.0, 64 }, Case { 1, 1, 96000.0, 511 },
                           Case { 2, 1, 48000.0, 256 }, Case { 2, 2, 22050.0, 1 }, Case { 1, 2, 8000.0, 32 },
                           Case { 2, 2, 768000.0, 256 } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out, " + juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        JoxtramAudioProcessor p;
        prepareProcessor (p, c.ins, c.outs, c.rate, c.block);
        p.startTuner();
        p.setTunerMute (true);

        const auto channels = juce::jmax (c.ins, c.outs);
        EXPECT_EQ (allocationsWhileProcessing (p, channels, { c.block, c.block * 3 + 7, 1, 0 }, 30), 0);

        // Changes that arrive between blocks are taken in on the audio thread, still
        // without allocating.
        for (const auto* id : { "inputGain", "outputGain", "safeMode", "unmudOn", "monoStereoMode", "unmudThresh", "cabEqBypass" })
        {
            auto* parameter = p.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (1.0f - parameter->getValue());
            EXPECT_EQ (allocationsWhileProcessing (p, channels, { c.block, c.block * 2 + 3 }, 3), 0) << id;
        }
        p.stopTuner();
    }
}

TEST_F (Realtime, EverythingOnNeverAllocates)
{
    JoxtramAudioProcessor p;
    prepareProcessor (p, 2, 2, 48000.0, 128);
    FakePlayHead playHead;
    playHead.bpm = 120.0;
    p.setPlayHead (&playHead);
    switchEverythingOn (p);
    EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128, 77, 1 }, 200), 0);

    // Moves that reconfigure the rack on the audio thread: shimmer bands, pre-delay heads,
    // the chorus changing places, the reverb off and on again, host playback starting.
    struct Move { const char* id; float value; };
    for (const auto& move : { Move { "reverbRackPredelay", 150.0f }, Move { "reverbRackHpf", 900.0f },
                              Move { "reverbRackLpf", 2500.0f }, Move { "reverbRackDecay", 0.05f },
                              Move { "reverbRackShimmer", 0.3f }, Move { "chorusRackPrePost", 0.0f },
                              Move { "chorusRackRate", 6.0f }, Move { "reverbRackOn", 0.0f }, Move { "reverbRackOn", 1.0f },
                              Move { "chorusRackOn", 0.0f }, Move { "chorusRackOn", 1.0f },
                              Move { "reverbRackDevLiteLayoutSeed", 0.3f }, Move { "reverbRackDevLiteLoopMs", 400.0f } })
    {
        setParameter (p, move.id, move.value);
        EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128, 33 }, 40), 0) << move.id;
    }
    playHead.playing = true;
    EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128 }, 40), 0);
    p.setPlayHead (nullptr);
}

// A host's value that is no number arrives on the audio thread (the VST3 wrapper hands its
// processing queue to the parameters before the block): refusing it, and telling the
// listeners the kept value, allocates nothing, nor does the block after it.
TEST_F (Realtime, RefusingValuesThatAreNoNumberNeverAllocates)
{
    JoxtramAudioProcessor p;
    prepareProcessor (p, 2, 2, 48000.0, 128);
    switchEverythingOn (p);
    EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128 }, 20), 0);

    for (int round = 0; round < 3; ++round)
    {
        {
            ScopedAllocationCounter counter;
            for (auto* parameter : p.getParameters())
            {
                parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
                parameter->setValue (std::numeric_limits<float>::infinity());
            }
            EXPECT_EQ (counter.count(), 0);
        }
        EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128, 77 }, 5), 0);
    }
}

// The block that takes settings changed while no audio ran stops every glide of every
// stage, hands the cabinets their new responses and settles the rack, without allocating.
TEST_F (Realtime, TakingSettingsAtOnceNeverAllocates)
{
    JoxtramAudioProcessor source;
    switchEverythingOn (source);
    setParameter (source, "cab1Index", 3.0f);
    setParameter (source, "cab2Index", 4.0f);
    setParameter (source, "channelSwitch", 0.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    for (const auto afterPlaying : { false, true })
    {
        SCOPED_TRACE (afterPlaying ? "after a pause in playback" : "before the first block");
        JoxtramAudioProcessor p;
        prepareProcessor (p, 2, 2, 48000.0, 128);
        if (afterPlaying)
        {
            EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128 }, 20), 0);
            juce::Thread::sleep (400);
        }
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128, 77, 1 }, 20), 0);
    }
}

// Live playing at the smallest buffers: the cabinets' levels and plain head, the
// convolution's steps spread over blocks, all without allocating.
TEST_F (Realtime, EverythingOnAtSixteenSamplesNeverAllocates)
{
    for (const auto rate : { 48000.0, 192000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        JoxtramAudioProcessor p;
        prepareProcessor (p, 2, 2, rate, 16);
        switchEverythingOn (p);
        EXPECT_EQ (allocationsWhileProcessing (p, 2, { 16, 5, 16, 1, 11 }, 2000), 0);
    }
}

// A host's export turns processing offline on the audio thread, and some hosts reset the
// instance there when processing stops: either way the instance starts over, with a
// cabinet response waiting to be taken, without allocating.
TEST_F (Realtime, StartingOverNeverAllocates)
{
    JoxtramAudioProcessor p;
    ProcessorTestAccess access (p);
    prepareProcessor (p, 2, 2, 48000.0, 128);
    switchEverythingOn (p);
    EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128, 77 }, 40), 0);

    for (const auto offline : { true, false })
    {
        SCOPED_TRACE (offline ? "switched to offline" : "reset");
        setParameter (p, "cab1Index", offline ? 3.0f : 5.0f);
        EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128 }, 2), 0);
        access.updateAllCabKernels();

        if (offline)
        {
            p.setNonRealtime (true);
            EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128, 33 }, 20), 0);
            p.setNonRealtime (false);
        }
        else
        {
            ScopedAllocationCounter counter;
            p.reset();
            EXPECT_EQ (counter.count(), 0);
        }
        EXPECT_EQ (allocationsWhileProcessing (p, 2, { 128 }, 20), 0);
    }
}

// Memory the audio thread writes for the first time makes the system map it then: a page
// fault, kernel work inside the block, as an allocation is (and where memory is backed
// lazily, as in a virtual machine, one can cost more than a block at 192 kHz). So what
// the preparation allocates, it also maps: seconds of playing with every stage on, FLOOD's
// longest line (12.5 s) written through, fault nothing after the first block (which maps
// the code it runs for the first time, as any program's first call does).
TEST_F (Realtime, PlayingMeetsNoPageFault)
{
   #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers map their own shadow memory as the program first touches its own";
   #else
    JoxtramAudioProcessor p;
    prepareProcessor (p, 2, 2, 48000.0, 512);
    switchEverythingOn (p);
    juce::AudioBuffer<float> buffer (2, 512);
    long faults = 0;
    for (int b = 0; b < (int) (13.0 * 48000.0) / 512; ++b)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.3f * (float) std::sin (0.01 * (b * 512 + i)));
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        rusage before {}, after {};
        getrusage (RUSAGE_THREAD, &before);
        p.processBlock (buffer, midi);
        getrusage (RUSAGE_THREAD, &after);
        if (b > 0)
            faults += after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
    }
    EXPECT_EQ (faults, 0);
   #endif
}
