#include "TestSupport.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

class BlockRoad : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access { proc };
    juce::MidiBuffer midi;

    // Runs blocks of silence until the first refreshes and the output fade-in are done.
    void settle (int ins, int outs, int block = 256)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (ins, outs), block);
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            proc.processBlock (buffer, midi);
        }
    }
};
} // namespace

TEST_F (BlockRoad, SplitsLongHostBlocksAndTakesTheIntakeOnce)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    ASSERT_EQ (access.resetCountdown(), 16);

    access.generalDirty().store (true);
    juce::AudioBuffer<float> buffer (2, 3 * 64 + 1);
    fillSine (buffer, 220.0, rate, 0.25f);
    proc.processBlock (buffer, midi);

    EXPECT_FALSE (access.generalDirty().load());
    EXPECT_EQ (access.resetCountdown(), 15) << "the countdown is consumed once per host block";
    EXPECT_EQ (access.processedSampleCount(), 3 * 64 + 1);
}

TEST_F (BlockRoad, EmptyHostBlockLeavesFlagsForTheNextBlock)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    access.rackDirty().store (true);

    juce::AudioBuffer<float> empty (2, 0);
    proc.processBlock (empty, midi);

    EXPECT_TRUE (access.rackDirty().load());
    EXPECT_EQ (access.resetCountdown(), 16);
    EXPECT_EQ (access.processedSampleCount(), 0);
}

TEST_F (BlockRoad, MoreThanSixtyFourChannelsAreCleared)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    juce::AudioBuffer<float> buffer (65, 200);
    fillSine (buffer, 220.0, rate, 0.5f);
    proc.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        ASSERT_EQ (peakOf (buffer, ch), 0.0f) << "channel " << ch;
}

TEST_F (BlockRoad, RoutingRoads)
{
    struct Case
    {
        const char* name;
        int ins, outs;
        float stereoMode;
    };

    for (const auto& c : { Case { "dual mono", 2, 2, 0.0f }, Case { "stereo summed", 2, 2, 1.0f },
                           Case { "mono into stereo", 1, 2, 0.0f }, Case { "mono", 1, 1, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        JoxtramAudioProcessor p;
        ProcessorTestAccess a (p);
        setParameter (p, "monoStereoMode", c.stereoMode);
        prepareProcessor (p, c.ins, c.outs, rate, 256);

        juce::AudioBuffer<float> buffer (juce::jmax (c.ins, c.outs), 256);
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }

        // Left carries a sine, right (when there is one) silence.
        buffer.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.4f * (float) std::sin (0.05 * i));
        juce::AudioBuffer<float> input (buffer);
        p.processBlock (buffer, midi);

        if (c.outs == 1)
        {
            EXPECT_NEAR (peakOf (buffer, 0), peakOf (input, 0), 1.0e-4f);
            continue;
        }

        if (c.ins == 2 && c.stereoMode < 0.5f)
        {
            EXPECT_NEAR (peakOf (buffer, 0), peakOf (input, 0), 1.0e-4f);
            EXPECT_EQ (peakOf (buffer, 1), 0.0f) << "the right chain stays silent";
        }
        else
        {
            const auto expected = c.ins == 2 ? 0.5f : 1.0f;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                ASSERT_NEAR (buffer.getSample (0, i), expected * input.getSample (0, i), 1.0e-5f);
                ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
            }
        }
    }
}

TEST_F (BlockRoad, NonFiniteInputNeverReachesTheOutputOrStaysInTheChain)
{
    prepareProcessor (proc, 2, 2, rate, 128);
    settle (2, 2, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    fillSine (buffer, 440.0, rate, 0.5f);
    buffer.setSample (0, 10, std::nanf (""));
    buffer.setSample (1, 20, INFINITY);
    buffer.setSample (0, 30, 1.0e9f);
    proc.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            ASSERT_LE (std::abs (buffer.getSample (ch, i)), 4.0f);
        }

    // The next clean block comes through at its own level.
    fillSine (buffer, 440.0, rate, 0.5f);
    proc.processBlock (buffer, midi);
    EXPECT_NEAR (peakOf (buffer, 0), 0.5f, 1.0e-3f);
}

TEST_F (BlockRoad, LimiterSwitchCrossfadesOverTwentyThreeMilliseconds)
{
    for (const auto outs : { 1, 2, 3 })
    {
        SCOPED_TRACE (outs);
        // Hosts never get three outputs from us; the road still has to cope with them.
        struct AnyLayoutProcessor : JoxtramAudioProcessor
        {
            bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
        } p;
        prepareProcessor (p, juce::jmin (outs, 2), outs, rate, 64);

        const auto rampSamples = (int) std::floor (rate * (double) 0.023f);
        juce::AudioBuffer<float> buffer (outs, 64);
        auto runConstant = [&] (float value, int numBlocks, std::vector<float>* trace)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                buffer.clear();
                for (int ch = 0; ch < juce::jmin (outs, 2); ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, 64);
                p.processBlock (buffer, midi);
                if (trace != nullptr)
                    for (int i = 0; i < 64; ++i)
                        trace->push_back (buffer.getSample (0, i));
            }
        };

        runConstant (2.0f, 40, nullptr);
        setParameter (p, "safeMode", 1.0f);

        std::vector<float> trace;
        runConstant (2.0f, rampSamples / 64 + 4, &trace);

        if (outs > 2)
        {
            EXPECT_NEAR (trace.front(), 0.998849f, 1.0e-4f) << "more than two outputs switch at once";
        }
        else
        {
            EXPECT_GT (trace.front(), 1.9f);
            EXPECT_NEAR (trace[(size_t) rampSamples / 2], (2.0f + 0.998849f) / 2.0f, 0.02f);
            EXPECT_NEAR (trace[(size_t) rampSamples + 10], 0.998849f, 1.0e-4f);
        }
        EXPECT_NEAR (trace.back(), 0.998849f, 1.0e-4f);
    }
}

TEST_F (BlockRoad, TunerMuteRampsToExactSilenceAndBack)
{
    prepareProcessor (proc, 2, 2, rate, 64);
    settle (2, 2, 64);
    proc.startTuner();
    ASSERT_TRUE (access.tunerRunning());
    proc.tunerMute.store (true);

    const auto rampSamples = (int) std::floor (rate * 0.03);
    juce::AudioBuffer<float> buffer (2, 64);
    std::vector<float> trace;
    for (int b = 0; b < rampSamples / 64 + 10; ++b)
    {
        fillSine (buffer, 110.0, rate, 0.5f, b * 64);
        proc.processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
            trace.push_back (std::abs (buffer.getSample (0, i)));
    }

    EXPECT_GT (*std::max_element (trace.begin(), trace.begin() + 64), 0.1f);
    for (size_t i = (size_t) rampSamples; i < trace.size(); ++i)
        ASSERT_EQ (trace[i], 0.0f) << "sample " << i;

    // Stopping the tuner brings the sound back.
    proc.stopTuner();
    float peak = 0.0f;
    for (int b = 0; b < rampSamples / 64 + 20; ++b)
    {
        fillSine (buffer, 110.0, rate, 0.5f, b * 64);
        proc.processBlock (buffer, midi);
        if (b > rampSamples / 64 + 1)
            peak = juce::jmax (peak, peakOf (buffer, 0));
    }
    EXPECT_NEAR (peak, 0.5f, 0.01f);
}

TEST_F (BlockRoad, MetersFollowInputAndOutput)
{
    prepareProcessor (proc, 2, 2, rate, 256);
    settle (2, 2);

    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 1000.0, rate, 0.5f);
    proc.processBlock (buffer, midi);

    const auto expected = (20.0f * std::log10 (0.5f) + 60.0f) / 60.0f;
    EXPECT_NEAR (proc.inputMeterLevel.load(), expected, 2.0e-3f);
    EXPECT_NEAR (proc.outputMeterLevel.load(), expected, 2.0e-3f);
}

TEST_F (BlockRoad, IdleMeterTickLetsMetersFallWhenAudioStops)
{
    prepareProcessor (proc, 2, 2, rate, 256);
    settle (2, 2);
    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 1000.0, rate, 0.5f);
    proc.processBlock (buffer, midi);

    proc.updateIdleMeters(); // sees new samples: hands the meters to the block road
    const auto peak = access.outputPeak();
    const auto level = proc.outputMeterLevel.load();

    proc.updateIdleMeters(); // first idle tick: nothing moves
    EXPECT_EQ (access.outputPeak(), peak);
    EXPECT_EQ (proc.outputMeterLevel.load(), level);

    proc.updateIdleMeters();
    EXPECT_NEAR (access.outputPeak(), peak * 0.875173f, 1.0e-5f);

    for (int i = 0; i < 200; ++i)
        proc.updateIdleMeters();
    EXPECT_EQ (access.outputPeak(), 0.0f);
    EXPECT_EQ (access.inputPeak(), 0.0f);
    EXPECT_EQ (proc.outputMeterLevel.load(), 0.0f);
    EXPECT_EQ (proc.inputMeterLevel.load(), 0.0f);
}

TEST_F (BlockRoad, UnmudActivityFollowsTheCutWithAttackAndRelease)
{
    setParameter (proc, "unmudOn", 1.0f);
    prepareProcessor (proc, 1, 1, rate, 480);
    juce::AudioBuffer<float> buffer (1, 480);

    // A steady 3 dB cut settles at 0.55 + 0.45 * 2.5 / 5.5.
    for (int i = 0; i < 100; ++i)
    {
        access.unmudA().meterGainDb = -3.0f;
        buffer.clear();
        proc.processBlock (buffer, midi);
    }
    EXPECT_NEAR (proc.unmudActivity.load(), 0.55f + 0.45f * 2.5f / 5.5f, 1.0e-3f);

    // No cut: it falls with the 90 ms release.
    access.unmudA().meterGainDb = -1000.0f;
    const auto before = access.unmudActivityState();
    buffer.clear();
    proc.processBlock (buffer, midi);
    EXPECT_NEAR (access.unmudActivityState(), before * std::exp (-0.01f / 0.09f), 1.0e-4f);
}
