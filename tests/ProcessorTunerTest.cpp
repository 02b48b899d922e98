#include "TestSupport.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
class ProcessorTuner : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access { proc };
    juce::MidiBuffer midi;
    double phase = 0.0;

    // Plays a sine into the processor block by block, paced so that the tuner thread
    // keeps up, until the tuner shows a valid reading of the expected note with at
    // least minAnalyses analyses made, or three seconds pass.
    TunerResult playUntilReading (double hz, double rate, int expectedNote, int64_t minAnalyses = 30)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        TunerResult r;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = 0.1f * (float) std::sin (phase);
                phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / rate, juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            proc.processBlock (buffer, midi);

            if (auto* fifo = access.tunerFifo())
                while (fifo->getNumReady() > fifo->capacity / 4 && juce::Time::getMillisecondCounterHiRes() < deadline)
                    juce::Thread::sleep (1);

            // The count first: a reading taken after it comes from that analysis or a later one.
            auto* engine = access.tunerEngine();
            const auto analyses = engine != nullptr ? engine->getAnalysisCount() : 0;
            r = proc.tunerShared.read();
            if (r.valid == 1 && r.midiNote == expectedNote && analyses >= minAnalyses)
                break;
        }
        return r;
    }
};
} // namespace

// Before any preparation there is no engine: what the player sets waits for the first one.
TEST_F (ProcessorTuner, BridgeWithoutAnEngineKeepsWhatThePlayerSets)
{
    EXPECT_EQ (proc.getTunerEngine(), nullptr);
    EXPECT_EQ (proc.getTunerReference(), 440.0f);

    proc.setTunerReference (432.0f);
    EXPECT_EQ (proc.getTunerReference(), 432.0f) << "kept for the engine to come";

    proc.startTuner();
    EXPECT_TRUE (proc.isTunerRunning()) << "on, to run from the next preparation";
    EXPECT_FALSE (access.tunerRunning());
    proc.stopTuner();
    EXPECT_FALSE (proc.isTunerRunning());
    const float samples[8] {};
    proc.pushTunerSamples (samples, 8);

    // The fast-mode choice is kept for the session and given to the next engine.
    proc.setTunerFastMode (false);
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    ASSERT_NE (proc.getTunerEngine(), nullptr);
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 0);
    EXPECT_EQ (proc.getTunerEngine()->reference.load(), 432.0f);
    EXPECT_FALSE (access.tunerRunning()) << "closed before the preparation: preparing does not start it";
    EXPECT_FALSE (proc.getTunerEngine()->isThreadRunning());
}

// A host deactivates the plug-in (or the standalone's device stops) and the player opens the
// tuner, lights its MUTE and sets 432 Hz meanwhile: from the next preparation it runs, muted
// from the first block, tuned to 432 Hz.
TEST_F (ProcessorTuner, ATunerOpenedWhileReleasedRunsFromTheNextPreparation)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    proc.releaseResources();

    proc.startTuner();
    proc.setTunerMute (true);
    proc.setTunerReference (432.0f);
    EXPECT_TRUE (proc.isTunerRunning()) << "an editor opened now shows the tuner";

    prepareProcessor (proc, 2, 2, 48000.0, 256);
    ASSERT_TRUE (access.tunerRunning());
    ASSERT_NE (proc.getTunerEngine(), nullptr);
    EXPECT_TRUE (proc.getTunerEngine()->isThreadRunning());
    EXPECT_EQ (proc.getTunerReference(), 432.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    auto loudest = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        fillSine (buffer, 110.0, 48000.0, 0.9f, b * 256);
        proc.processBlock (buffer, midi);
        loudest = juce::jmax (loudest, peakOf (buffer, 0), peakOf (buffer, 1));
    }
    EXPECT_EQ (loudest, 0.0f) << "muted from the first block";

    // Enough analyses that none of them still holds the louder note above.
    proc.setTunerMute (false);
    const auto r = playUntilReading (110.0, 48000.0, 45, 120);
    EXPECT_EQ (r.valid, 1);
    EXPECT_NEAR (r.cents, 1200.0 * std::log2 (110.0 / 108.0), 1.0) << "A2 against a 432 Hz A4";
    proc.stopTuner();
}

TEST_F (ProcessorTuner, ReferenceIsClampedAndFastModeReachesTheEngine)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);

    struct Case { float requested, stored; };
    for (const auto& c : { Case { 380.0f, 390.0f }, Case { 500.0f, 470.0f }, Case { 432.0f, 432.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), 432.0f }, Case { 445.0f, 445.0f } })
    {
        proc.setTunerReference (c.requested);
        EXPECT_EQ (proc.getTunerReference(), c.stored) << c.requested;
    }

    proc.setTunerFastMode (false);
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 0);
    prepareProcessor (proc, 2, 2, 44100.0, 256);
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 0) << "a new engine takes the session's mode";
    proc.setTunerFastMode (true);
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 1);
}

TEST_F (ProcessorTuner, HearsTheInputAfterTheInputGain)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    proc.startTuner();
    ASSERT_TRUE (access.tunerRunning());
    ASSERT_TRUE (proc.getTunerEngine()->isThreadRunning());

    auto r = playUntilReading (110.0, 48000.0, 45);
    EXPECT_EQ (r.valid, 1);
    EXPECT_EQ (r.midiNote, 45);
    EXPECT_NEAR (r.cents, 0.0, 1.0);
    EXPECT_NEAR (r.level, (-23.0 + 69.0) / 69.0, 0.01) << "a 0.1 sine is at -23 dBFS RMS";
    EXPECT_EQ (access.tunerFifo()->droppedSamples.load(), 0);

    // 20 dB less input gain shows as 20 dB less level, once the queue (kept below a
    // quarter of its 21600 samples) and the window (2560) hold only the new input:
    // 40 hops of 384 samples are more than both.
    setParameter (proc, "inputGain", -20.0f);
    const auto analysesBefore = proc.getTunerEngine()->getAnalysisCount();
    r = playUntilReading (110.0, 48000.0, 45, analysesBefore + 40);
    EXPECT_NEAR (r.level, (-43.0 + 69.0) / 69.0, 0.01);
}

TEST_F (ProcessorTuner, StartZeroesTheQueueCountersAndStopKeepsTheEngine)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    auto* fifo = access.tunerFifo();
    ASSERT_NE (fifo, nullptr);

    std::vector<float> flood ((size_t) fifo->capacity * 2, 0.0f);
    proc.pushTunerSamples (flood.data(), (int) flood.size());
    EXPECT_GT (fifo->droppedSamples.load(), 0);

    proc.startTuner();
    EXPECT_EQ (fifo->droppedSamples.load(), 0);
    EXPECT_EQ (fifo->overflowEvents.load(), 0);

    // Starting a running tuner zeroes the counters again and changes nothing else.
    proc.pushTunerSamples (flood.data(), (int) flood.size());
    EXPECT_GT (fifo->overflowEvents.load(), 0);
    auto* engine = proc.getTunerEngine();
    proc.startTuner();
    EXPECT_EQ (fifo->overflowEvents.load(), 0);
    EXPECT_EQ (proc.getTunerEngine(), engine);
    EXPECT_TRUE (access.tunerRunning());

    proc.stopTuner();
    EXPECT_FALSE (access.tunerRunning());
    EXPECT_EQ (proc.getTunerEngine(), engine) << "the engine stays for the next start";
    EXPECT_FALSE (engine->isThreadRunning());

    proc.stopTuner();
    EXPECT_FALSE (access.tunerRunning());

    proc.startTuner();
    EXPECT_TRUE (engine->isThreadRunning()) << "a stopped engine starts again";
    const auto r = playUntilReading (146.83, 48000.0, 50);
    EXPECT_EQ (r.valid, 1);
    EXPECT_EQ (r.midiNote, 50);
}

// The tuner open and muting, the host starts the instance over while a note plays: it stops
// and starts its transport (a reset), prepares again, or renders offline after playing live.
// The mute holds through each, with no fade back in from it.
TEST_F (ProcessorTuner, TheMuteHoldsWhenTheHostStartsOver)
{
    constexpr double rate = 48000.0;
    const std::pair<const char*, std::function<void()>> startsOver[] {
        { "a reset", [this] { proc.reset(); } },
        { "a new preparation", [this] { prepareProcessor (proc, 2, 2, rate, 256); } },
        { "an offline render", [this] { proc.setNonRealtime (true); } },
        // A host deactivating and activating the plug-in, or the standalone's device
        // restarting, releases the instance before preparing it again.
        { "a release and a new preparation", [this]
          {
              proc.releaseResources();
              prepareProcessor (proc, 2, 2, rate, 256);
          } },
    };
    for (const auto& [name, startOver] : startsOver)
    {
        SCOPED_TRACE (name);
        proc.setNonRealtime (false);
        prepareProcessor (proc, 2, 2, rate, 256);
        proc.startTuner();
        ASSERT_TRUE (access.tunerRunning());
        proc.setTunerMute (true);

        juce::AudioBuffer<float> buffer (2, 256);
        int position = 0;
        // The loudest output sample of the next blocks of a note.
        const auto play = [&] (int blocks)
        {
            auto loudest = 0.0f;
            for (int b = 0; b < blocks; ++b, position += 256)
            {
                fillSine (buffer, 110.0, rate, 0.3f, position);
                proc.processBlock (buffer, midi);
                loudest = juce::jmax (loudest, peakOf (buffer, 0), peakOf (buffer, 1));
            }
            return loudest;
        };

        play (20); // past the mute's 30 ms fade
        ASSERT_EQ (play (10), 0.0f) << "muted";
        startOver();
        ASSERT_TRUE (access.tunerRunning());
        EXPECT_EQ (play (40), 0.0f) << "after it";

        proc.stopTuner();
        EXPECT_GT (play (40), 0.01f) << "the note is heard once the tuner stops";
    }
}

TEST_F (ProcessorTuner, ARunningTunerFollowsARePrepareToAHighRate)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    proc.startTuner();
    ASSERT_EQ (playUntilReading (110.0, 48000.0, 45).valid, 1);

    prepareProcessor (proc, 2, 2, 192000.0, 512);
    ASSERT_TRUE (access.tunerRunning());
    ASSERT_NE (proc.getTunerEngine(), nullptr);
    EXPECT_TRUE (proc.getTunerEngine()->isThreadRunning());
    EXPECT_EQ (proc.getTunerEngine()->getDecimationFactor(), 2);
    EXPECT_EQ (access.tunerFifo()->capacity, juce::roundToInt (0.45 * 192000.0));

    const auto r = playUntilReading (82.41, 192000.0, 40);
    EXPECT_EQ (r.valid, 1);
    EXPECT_EQ (r.midiNote, 40) << "low E still fits the window at 192 kHz";
    EXPECT_NEAR (r.cents, 1200.0 * std::log2 (82.41 / 82.4069), 1.0);

    proc.releaseResources();
    EXPECT_FALSE (access.tunerRunning());
    EXPECT_EQ (proc.getTunerEngine(), nullptr);
    EXPECT_EQ (proc.getTunerReference(), 440.0f);
    proc.startTuner();
    EXPECT_FALSE (access.tunerRunning());
}

// The tuner's overlay stays open while the host releases the instance and prepares it again,
// at another rate: the tuner runs again, at the reference pitch the player set. Closed while
// the instance is released, it stays stopped.
TEST_F (ProcessorTuner, ARunningTunerComesBackWithItsReferenceAfterARelease)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    proc.startTuner();
    proc.setTunerReference (432.0f);

    prepareProcessor (proc, 2, 2, 96000.0, 256);
    EXPECT_EQ (proc.getTunerReference(), 432.0f) << "kept across a new preparation";

    proc.releaseResources();
    EXPECT_FALSE (access.tunerRunning());
    EXPECT_TRUE (proc.isTunerRunning()) << "still on, waiting for the next preparation";
    EXPECT_EQ (proc.getTunerReference(), 432.0f) << "kept while released";

    prepareProcessor (proc, 2, 2, 44100.0, 256);
    ASSERT_TRUE (access.tunerRunning());
    ASSERT_NE (proc.getTunerEngine(), nullptr);
    EXPECT_TRUE (proc.getTunerEngine()->isThreadRunning());
    EXPECT_EQ (proc.getTunerReference(), 432.0f);
    const auto r = playUntilReading (110.0, 44100.0, 45);
    EXPECT_EQ (r.valid, 1);
    EXPECT_NEAR (r.cents, 1200.0 * std::log2 (110.0 / 108.0), 1.0) << "A2 against a 432 Hz A4";

    proc.releaseResources();
    proc.stopTuner();
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    EXPECT_FALSE (access.tunerRunning()) << "closed while released";
    EXPECT_FALSE (proc.getTunerEngine()->isThreadRunning());
}

TEST_F (ProcessorTuner, BridgeCallsAreSafeWhileAHostThreadRePrepares)
{
    // A host may prepare and release on a thread of its own while the editor talks to
    // the tuner; the engine must never be used after it was deleted.
    proc.setPlayConfigDetails (2, 2, 48000.0, 256);
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          for (int i = 0; i < 100; ++i)
                          {
                              proc.prepareToPlay (i % 2 == 0 ? 48000.0 : 96000.0, 256);
                              if (i % 5 == 4)
                                  proc.releaseResources();
                          }
                          done.store (true);
                      });

    int calls = 0;
    while (! done.load())
    {
        proc.setTunerReference (430.0f + (float) (calls % 20));
        proc.setTunerFastMode (calls % 2 == 0);
        EXPECT_GE (proc.getTunerReference(), 390.0f);
        if (calls % 3 == 0)
            proc.startTuner();
        else if (calls % 3 == 1)
            proc.stopTuner();
        ++calls;
    }
    host.join();
    proc.stopTuner();
    EXPECT_GT (calls, 0);
}
