#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

using namespace std::chrono_literals;

namespace
{
class Lifecycle : public JuceTest
{
protected:
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (Lifecycle, NeverPreparedProcessorIsSilentAndDestroyedPromptly)
{
    const auto start = std::chrono::steady_clock::now();
    {
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        EXPECT_EQ (a.tunerEngine(), nullptr);

        juce::AudioBuffer<float> buffer (2, 128);
        fillSine (buffer, 440.0, 48000.0, 0.5f);
        p.processBlock (buffer, midi);
        EXPECT_EQ (peakOf (buffer, 0), 0.0f);
        EXPECT_EQ (peakOf (buffer, 1), 0.0f);
    }
    EXPECT_LT (std::chrono::steady_clock::now() - start, 500ms);
}

// A declared block of 0 to 15 samples prepares the chain for 16: a longer host block is
// cut into chunks of 16, not of one sample, and a single sample still comes back at once.
TEST_F (Lifecycle, TinyBlockSizesPrepareForSixteenSamples)
{
    for (const auto declared : { 0, 1, 15 })
    {
        SCOPED_TRACE (declared);
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        prepareProcessor (p, 2, 2, 48000.0, declared);
        EXPECT_EQ (a.maxBlockSize(), 16);

        juce::AudioBuffer<float> buffer (2, 40);
        fillSine (buffer, 440.0, 48000.0, 0.5f);
        p.processBlock (buffer, midi);
        EXPECT_EQ (a.processedSampleCount(), 40);
        EXPECT_EQ (a.resetCountdown(), 15) << "one host block, one intake";

        juce::AudioBuffer<float> single (2, 1);
        single.clear();
        p.processBlock (single, midi);
        EXPECT_EQ (a.processedSampleCount(), 41);
    }
}

// Nothing is sized for more than 4096 samples: a host declaring a larger maximum block
// costs what one declaring 4096 does, and its blocks are played in pieces of 4096, exactly
// as that one plays them.
TEST_F (Lifecycle, LargeBlockSizesCostNoMoreThan4096Samples)
{
    std::vector<int64_t> costs;
    std::vector<float> heard[2];
    int run = 0;
    for (const auto declared : { 4096, 1 << 20 })
    {
        SCOPED_TRACE (declared);
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        {
            ScopedLargeAllocations allocations;
            prepareProcessor (p, 2, 2, 48000.0, declared);
            costs.push_back (allocations.bytes());
        }
        EXPECT_EQ (a.maxBlockSize(), 4096);

        juce::AudioBuffer<float> buffer (2, 3 * 4096 + 100);
        for (int b = 0; b < 4; ++b)
        {
            fillSine (buffer, 110.0, 48000.0, 0.3f, b * buffer.getNumSamples());
            p.processBlock (buffer, midi);
            heard[run].insert (heard[run].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        }
        EXPECT_EQ (a.resetCountdown(), 12) << "one intake per host block";
        ++run;
    }

    if (ScopedLargeAllocations::seesMalloc)
    {
        EXPECT_LE (costs[1], costs[0]) << "bytes allocated in preparing for 4096 samples: " << costs[0] << ", for 1,048,576: " << costs[1];
    }
    EXPECT_GT (*std::max_element (heard[0].begin(), heard[0].end()), 1.0e-2f) << "something to compare";
    EXPECT_EQ (heard[1], heard[0]);
}

TEST_F (Lifecycle, PreparingAgainReplacesTheTunerAndRearmsTheCountdown)
{
    JoxtramAudioProcessor p;
    ProcessorTestAccess a (p);
    prepareProcessor (p, 2, 2, 44100.0, 256);
    ASSERT_NE (a.tunerFifo(), nullptr);
    EXPECT_EQ (a.tunerFifo()->capacity, juce::roundToInt (0.45 * 44100.0));
    EXPECT_FALSE (a.tunerRunning()) << "the editor starts the tuner";

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    for (int i = 0; i < 5; ++i)
        p.processBlock (buffer, midi);
    EXPECT_EQ (a.resetCountdown(), 11);

    prepareProcessor (p, 2, 2, 96000.0, 512);
    EXPECT_EQ (a.tunerFifo()->capacity, juce::roundToInt (0.45 * 96000.0));
    EXPECT_EQ (a.resetCountdown(), 16);
    EXPECT_EQ (a.maxBlockSize(), 512);
}

TEST_F (Lifecycle, RunningTunerKeepsRunningAcrossARePrepare)
{
    JoxtramAudioProcessor p;
    ProcessorTestAccess a (p);
    prepareProcessor (p, 2, 2, 48000.0, 256);
    p.startTuner();
    ASSERT_TRUE (a.tunerRunning());

    prepareProcessor (p, 2, 2, 96000.0, 256);
    EXPECT_TRUE (a.tunerRunning());
    ASSERT_NE (a.tunerEngine(), nullptr);
    EXPECT_TRUE (a.tunerEngine()->isThreadRunning());

    p.releaseResources();
    EXPECT_FALSE (a.tunerRunning());
    EXPECT_EQ (a.tunerEngine(), nullptr);
}

// A rate outside 8 kHz to 768 kHz (or none) prepares nothing from it and plays silence,
// promptly: a few hertz once took minutes and gigabytes, billions of hertz more memory
// than there is.
TEST_F (Lifecycle, ReleasedOrBadlyPreparedProcessorOutputsSilence)
{
    for (const auto badRate : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e-10, 1.0e-5,
                                7999.0, 768001.0, 1.0e8, 1.0e9, 4294967296.0 })
    {
        SCOPED_TRACE (badRate);
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        {
            ScopedLargeAllocations allocations;
            prepareProcessor (p, 2, 2, badRate, 256);
            EXPECT_EQ (allocations.bytes(), 0) << "nothing sized";
        }
        EXPECT_EQ (a.preparedSampleRate(), 0.0);
        EXPECT_EQ (a.tunerFifo(), nullptr);

        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 440.0, 48000.0, 0.5f);
        p.processBlock (buffer, midi);
        EXPECT_EQ (peakOf (buffer, 0), 0.0f);
    }

    // A host scanning the plug-in releases it before it ever prepares it.
    {
        JoxtramAudioProcessor scanned;
        scanned.releaseResources();
        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 440.0, 48000.0, 0.5f);
        scanned.processBlock (buffer, midi);
        EXPECT_EQ (peakOf (buffer, 0), 0.0f);
    }

    JoxtramAudioProcessor p;
    ProcessorTestAccess a (p);
    prepareProcessor (p, 2, 2, 48000.0, 256);
    p.releaseResources();
    EXPECT_EQ (a.tunerEngine(), nullptr);
    EXPECT_EQ (a.resetCountdown(), 0);

    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 440.0, 48000.0, 0.5f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (peakOf (buffer, 0), 0.0f);
    EXPECT_EQ (a.processedSampleCount(), 0);
    EXPECT_GE (p.getTailLengthSeconds(), 0.0);
}

// Which layouts the processor runs, and which of them a host's request switches its buses
// to (a request goes through canApplyBusesLayout; a refused one leaves the buses as they
// were). Stereo in with mono out runs but is never switched to: asked for it, the plug-in
// keeps its stereo buses.
TEST_F (Lifecycle, SupportedBusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported, applied; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, true },
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::stereo(), true, true },
        { Set::stereo(), Set::mono(), true, false },
        { Set::create5point1(), Set::create5point1(), false, false },
        { Set::stereo(), Set::quadraphonic(), false, false },
        { Set::disabled(), Set::stereo(), false, false },
        { Set::stereo(), Set::disabled(), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        JoxtramAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported);

        EXPECT_EQ (p.setBusesLayout (layout), c.applied);
        EXPECT_EQ (p.getTotalNumInputChannels(), c.applied ? c.in.size() : 2);
        EXPECT_EQ (p.getTotalNumOutputChannels(), c.applied ? c.out.size() : 2);
    }
}

TEST_F (Lifecycle, HostFacingIdentity)
{
    JoxtramAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("JOXTRAM"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String ("Default")) << "the one program a host lists has a name";
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 992);
    EXPECT_EQ (editor->getHeight(), 720);
}

TEST_F (Lifecycle, RetiredLoaderThreads)
{
    // A null thread only has its flag set.
    {
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        auto flag = std::make_shared<std::atomic<bool>> (false);
        p.retireLoaderThread (nullptr, flag);
        EXPECT_TRUE (flag->load());
        EXPECT_EQ (a.retiredLoaderCount(), 0u);
    }

    // A thread that already ended is dropped at once.
    {
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        auto thread = std::make_unique<std::thread> ([] {});
        thread->join();
        p.retireLoaderThread (std::move (thread), std::make_shared<std::atomic<bool>> (false));
        EXPECT_EQ (a.retiredLoaderCount(), 0u);
    }

    // A running loader is kept until destruction, then stopped through its flag and
    // joined, so it never outlives the processor.
    std::promise<void> loaderEnded;
    auto ended = loaderEnded.get_future();
    auto flag = std::make_shared<std::atomic<bool>> (false);
    std::atomic<bool> loaderStarted { false };
    {
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        auto localFlag = flag;
        auto thread = std::make_unique<std::thread> ([localFlag, &loaderEnded, &loaderStarted]
        {
            loaderStarted = true;
            while (! localFlag->load())
                std::this_thread::sleep_for (1ms);
            std::this_thread::sleep_for (20ms);
            loaderEnded.set_value();
        });
        while (! loaderStarted)
            std::this_thread::sleep_for (1ms);

        p.retireLoaderThread (std::move (thread), flag);
        EXPECT_TRUE (flag->load());
        EXPECT_EQ (a.retiredLoaderCount(), 1u);
    }
    EXPECT_EQ (ended.wait_for (0ms), std::future_status::ready) << "the loader ended before the processor was gone";
}
