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
    // Every road runs chain A on the left (or the halved sum) input, so each road must give
    // what the plain mono road gives for the same chain input.
    struct Case
    {
        const char* name;
        int ins, outs;
        float stereoMode, leftAmplitude;
    };

    std::vector<float> reference;
    for (const auto& c : { Case { "mono", 1, 1, 0.0f, 0.4f }, Case { "mono into stereo", 1, 2, 0.0f, 0.4f },
                           Case { "stereo summed", 2, 2, 1.0f, 0.8f }, Case { "dual mono", 2, 2, 0.0f, 0.4f } })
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
            buffer.setSample (0, i, c.leftAmplitude * (float) std::sin (0.05 * i));
        p.processBlock (buffer, midi);

        if (reference.empty())
        {
            reference.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
            EXPECT_GT (peakOf (buffer, 0), 1.0e-3f);
            continue;
        }

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_NEAR (buffer.getSample (0, i), reference[(size_t) i], 1.0e-6f) << "sample " << i;
            if (c.ins == 2 && c.stereoMode < 0.5f)
                ASSERT_EQ (buffer.getSample (1, i), 0.0f) << "the right chain stays silent";
            else
                ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
        }
    }
}

// Stereo in with mono out (JUCE's standalone player sets it for a device with two inputs
// and one output): the output plays the first input exactly as a mono bus does, the delay
// included, which a mono output runs mono. The second input is played nowhere and shows
// on neither meter.
TEST_F (BlockRoad, AMonoOutputPlaysTheFirstInputAsAMonoBusDoes)
{
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; };
    const Case cases[] = {
        { "defaults", {} },
        { "stereo delay", { { "delayRackOn", 1.0f }, { "delayRackStereoMode", 1.0f }, { "delayRackMix", 0.5f } } },
        { "ST", { { "monoStereoMode", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        JoxtramAudioProcessor mono, stereoIn;
        for (auto* p : { &mono, &stereoIn })
            for (const auto& [id, value] : c.settings)
                setParameter (*p, id, value);
        prepareProcessor (mono, 1, 1, rate, 256);
        prepareProcessor (stereoIn, 2, 1, rate, 256);
        ASSERT_EQ (stereoIn.getTotalNumInputChannels(), 2);
        ASSERT_EQ (stereoIn.getTotalNumOutputChannels(), 1);

        juce::AudioBuffer<float> one (1, 256), two (2, 256);
        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < 256; ++i)
            {
                const auto t = (double) (b * 256 + i) / rate;
                const auto guitar = (float) (0.3 * std::exp (-8.0 * std::fmod (t, 0.25)) * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t));
                one.setSample (0, i, guitar);
                two.setSample (0, i, guitar);
                two.setSample (1, i, 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t));
            }
            mono.processBlock (one, midi);
            stereoIn.processBlock (two, midi);

            for (int i = 0; i < 256; ++i)
            {
                ASSERT_EQ (two.getSample (0, i), one.getSample (0, i)) << "block " << b << ", sample " << i;
                ASSERT_EQ (two.getSample (1, i), 0.0f) << "block " << b << ", sample " << i;
            }
            ASSERT_EQ (stereoIn.getInputMeterLevel(), mono.getInputMeterLevel()) << "block " << b;
            ASSERT_EQ (stereoIn.getOutputMeterLevel(), mono.getOutputMeterLevel()) << "block " << b;
        }
        EXPECT_GT (peakOf (one, 0), 1.0e-3f);
    }
}

// A player may hand over fewer channels than the layout it set up (JACK's ports while
// they are still being connected, say): the block plays as the channels it brings, and
// no channel it lacks is written.
TEST_F (BlockRoad, ABufferNarrowerThanTheLayoutPlaysAsItsOwnChannels)
{
    struct Case { int ins, outs, bufferChannels; };
    const Case cases[] = { { 1, 2, 1 }, { 2, 2, 1 }, { 2, 1, 1 }, { 1, 2, 0 }, { 2, 2, 0 }, { 1, 1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.ins << " in, " << c.outs << " out, a buffer of " << c.bufferChannels);
        JoxtramAudioProcessor narrow, mono;
        prepareProcessor (narrow, c.ins, c.outs, rate, 256);
        prepareProcessor (mono, 1, 1, rate, 256);

        juce::AudioBuffer<float> handed (c.bufferChannels, 256), one (1, 256);
        for (int b = 0; b < 40; ++b)
        {
            fillSine (one, 110.0, rate, 0.3f, b * 256);
            for (int ch = 0; ch < c.bufferChannels; ++ch)
                handed.copyFrom (ch, 0, one, 0, 0, 256);
            narrow.processBlock (handed, midi);
            mono.processBlock (one, midi);

            for (int ch = 0; ch < c.bufferChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (handed.getSample (ch, i), one.getSample (0, i)) << "block " << b << ", sample " << i;
        }
    }
}

TEST_F (BlockRoad, NonFiniteInputNeverReachesTheOutputOrStaysInTheChain)
{
    // A second processor gets the same audio with the bad samples already at 0.
    JoxtramAudioProcessor clean;
    prepareProcessor (proc, 2, 2, rate, 128);
    prepareProcessor (clean, 2, 2, rate, 128);
    settle (2, 2, 128);
    {
        juce::AudioBuffer<float> silence (2, 128);
        for (int i = 0; i < 20; ++i)
        {
            silence.clear();
            clean.processBlock (silence, midi);
        }
    }

    juce::AudioBuffer<float> buffer (2, 128);
    fillSine (buffer, 440.0, rate, 0.5f);
    juce::AudioBuffer<float> cleaned (buffer);
    buffer.setSample (0, 10, std::nanf (""));
    buffer.setSample (1, 20, INFINITY);
    buffer.setSample (0, 30, 1.0e9f);
    for (const auto& [ch, i] : { std::pair { 0, 10 }, std::pair { 1, 20 }, std::pair { 0, 30 } })
        cleaned.setSample (ch, i, 0.0f);
    proc.processBlock (buffer, midi);
    clean.processBlock (cleaned, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            ASSERT_LE (std::abs (buffer.getSample (ch, i)), 4.0f);
        }

    // The next clean block comes through exactly as if the bad samples had been silence.
    fillSine (buffer, 440.0, rate, 0.5f, 128);
    fillSine (cleaned, 440.0, rate, 0.5f, 128);
    proc.processBlock (buffer, midi);
    clean.processBlock (cleaned, midi);
    EXPECT_GT (peakOf (buffer, 0), 1.0e-3f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), cleaned.getSample (ch, i)) << ch << ", " << i;
}

TEST_F (BlockRoad, LimiterSwitchCrossfadesOverTwentyThreeMilliseconds)
{
    // Hosts never get three outputs from us; the road still has to cope with them.
    struct AnyLayoutProcessor : JoxtramAudioProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    for (const auto outs : { 1, 2, 3 })
    {
        SCOPED_TRACE (outs);

        // Two identical processors, loud enough to need the limiter; only the first turns
        // it on. The second one's output is what enters the first one's limiter.
        AnyLayoutProcessor limited, open;
        ProcessorTestAccess openAccess (open);
        for (auto* p : { &limited, &open })
        {
            setParameter (*p, "outputGain", 24.0f);
            prepareProcessor (*p, juce::jmin (outs, 2), outs, rate, 64);
        }

        const auto rampSamples = (int) std::floor (rate * (double) 0.023f);
        juce::AudioBuffer<float> a (outs, 64), b (outs, 64);
        int position = 0;
        auto runBoth = [&] (int numBlocks, std::vector<float>* traceLimited, std::vector<float>* dryAndWet, SafetyLimiter* model)
        {
            for (int n = 0; n < numBlocks; ++n, position += 64)
            {
                for (auto* buffer : { &a, &b })
                {
                    buffer->clear();
                    for (int ch = 0; ch < juce::jmin (outs, 2); ++ch)
                        for (int i = 0; i < 64; ++i)
                            buffer->setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (position + i) / rate));
                }
                limited.processBlock (a, midi);
                open.processBlock (b, midi);
                if (model != nullptr)
                {
                    juce::AudioBuffer<float> fullyLimited (b);
                    model->process (fullyLimited, outs, 64);
                    for (int i = 0; i < 64; ++i)
                    {
                        traceLimited->push_back (a.getSample (0, i));
                        dryAndWet->push_back (b.getSample (0, i));
                        dryAndWet->push_back (fullyLimited.getSample (0, i));
                    }
                }
            }
        };

        runBoth (40, nullptr, nullptr, nullptr);
        setParameter (limited, "safeMode", 1.0f);
        openAccess.generalDirty().store (true); // the same refresh on both

        SafetyLimiter model;
        model.prepare (rate, outs, true);
        std::vector<float> out, pairs;
        runBoth (rampSamples / 64 + 4, &out, &pairs, &model);

        auto peak = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto dry = pairs[2 * i], wet = pairs[2 * i + 1];
            peak = juce::jmax (peak, std::abs (dry));
            // Up to three outputs switch at once; one or two crossfade over 23 ms.
            const auto r = outs > 2 ? 1.0f : juce::jmin (1.0f, (float) (i + 1) / (float) rampSamples);
            // The ramp accumulates its steps in float: a few parts in a hundred thousand.
            ASSERT_NEAR (out[i], dry + r * (wet - dry), 5.0e-5f * juce::jmax (std::abs (dry), std::abs (wet)) + 1.0e-6f) << "sample " << i;
            if (i >= (size_t) rampSamples)
            {
                ASSERT_LE (std::abs (out[i]), 0.998849f + 1.0e-6f);
            }
        }
        EXPECT_GT (peak, 1.5f) << "the signal is loud enough for the limiter to matter";
    }
}

TEST_F (BlockRoad, TunerMuteRampsToExactSilenceAndBack)
{
    JoxtramAudioProcessor reference;
    prepareProcessor (proc, 2, 2, rate, 64);
    prepareProcessor (reference, 2, 2, rate, 64);
    settle (2, 2, 64);
    {
        juce::AudioBuffer<float> silence (2, 64);
        for (int i = 0; i < 20; ++i)
        {
            silence.clear();
            reference.processBlock (silence, midi);
        }
    }

    proc.startTuner();
    ASSERT_TRUE (access.tunerRunning());
    proc.setTunerMute (true);

    const auto rampSamples = (int) std::floor (rate * 0.03);
    juce::AudioBuffer<float> buffer (2, 64), unmuted (2, 64);
    std::vector<float> trace, referenceTrace;
    int position = 0;
    for (int b = 0; b < rampSamples / 64 + 10; ++b, position += 64)
    {
        fillSine (buffer, 110.0, rate, 0.5f, position);
        fillSine (unmuted, 110.0, rate, 0.5f, position);
        proc.processBlock (buffer, midi);
        reference.processBlock (unmuted, midi);
        for (int i = 0; i < 64; ++i)
        {
            trace.push_back (buffer.getSample (0, i));
            referenceTrace.push_back (unmuted.getSample (0, i));
        }
    }

    // out = chain output x g, g falling linearly to 0 over 30 ms.
    for (size_t i = 0; i < (size_t) rampSamples; ++i)
    {
        const auto g = 1.0f - (float) (i + 1) / (float) rampSamples;
        ASSERT_NEAR (trace[i], referenceTrace[i] * (g <= 1.0e-5f ? 0.0f : (g < 0.9999f ? g : 1.0f)),
                     5.0e-5f * std::abs (referenceTrace[i]) + 1.0e-6f) << "sample " << i;
    }
    EXPECT_GT (*std::max_element (referenceTrace.begin(), referenceTrace.begin() + 640), 1.0e-2f);
    for (size_t i = (size_t) rampSamples; i < trace.size(); ++i)
        ASSERT_EQ (trace[i], 0.0f) << "sample " << i;

    // Stopping the tuner brings the sound back, exactly.
    proc.stopTuner();
    for (int b = 0; b < rampSamples / 64 + 20; ++b, position += 64)
    {
        fillSine (buffer, 110.0, rate, 0.5f, position);
        fillSine (unmuted, 110.0, rate, 0.5f, position);
        proc.processBlock (buffer, midi);
        reference.processBlock (unmuted, midi);
        if (b > rampSamples / 64 + 1)
        {
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (0, i), unmuted.getSample (0, i)) << "block " << b << ", sample " << i;
        }
    }
}

TEST_F (BlockRoad, MetersFollowInputAndOutput)
{
    prepareProcessor (proc, 2, 2, rate, 256);
    settle (2, 2);

    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 1000.0, rate, 0.5f);
    proc.processBlock (buffer, midi);

    auto position = [] (float peak) { return (juce::jlimit (-60.0f, 0.0f, 20.0f * std::log10 (peak)) + 60.0f) / 60.0f; };
    const auto outputPeak = juce::jmax (peakOf (buffer, 0), peakOf (buffer, 1));
    ASSERT_GT (outputPeak, 1.0e-3f);
    EXPECT_NEAR (proc.getInputMeterLevel(), position (0.5f), 2.0e-3f);
    EXPECT_NEAR (proc.getOutputMeterLevel(), position (outputPeak), 1.0e-5f);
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
    const auto level = proc.getOutputMeterLevel();

    proc.updateIdleMeters(); // first idle tick: nothing moves
    EXPECT_EQ (access.outputPeak(), peak);
    EXPECT_EQ (proc.getOutputMeterLevel(), level);

    proc.updateIdleMeters();
    EXPECT_NEAR (access.outputPeak(), peak * 0.875173f, 1.0e-5f);

    for (int i = 0; i < 200; ++i)
        proc.updateIdleMeters();
    EXPECT_EQ (access.outputPeak(), 0.0f);
    EXPECT_EQ (access.inputPeak(), 0.0f);
    EXPECT_EQ (proc.getOutputMeterLevel(), 0.0f);
    EXPECT_EQ (proc.getInputMeterLevel(), 0.0f);
}

TEST_F (BlockRoad, UnmudActivityFollowsTheCutWithAttackAndRelease)
{
    setParameter (proc, "unmudOn", 1.0f);
    setParameter (proc, "unmudThresh", -24.0f);
    // With the amp bypassed the chain in front of UNMUD stays linear, so the cut grows
    // steadily with the drive and a 3 dB cut can be found.
    setParameter (proc, "tabBypassAmp", 1.0f);
    prepareProcessor (proc, 1, 1, rate, 480);

    juce::AudioBuffer<float> buffer (1, 480);
    int64_t position = 0;
    auto cutOf = [] (float meterGainDb) { return meterGainDb == -1000.0f ? 0.0f : -meterGainDb; };
    auto runTone = [&] (float amplitude, int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            fillSine (buffer, 120.0, rate, amplitude, (int) position);
            proc.processBlock (buffer, midi);
            position += buffer.getNumSamples();
        }
        return cutOf (access.unmudA().meterGainDb);
    };

    // Too quiet to be cut: the meter stays dark.
    runTone (1.0e-4f, 100);
    EXPECT_EQ (proc.getUnmudActivity(), 0.0f);

    // Find the 120 Hz drive that UNMUD really cuts by 3 dB, whatever the chain in front
    // does to the level (the cut grows with the drive).
    auto lo = std::log (1.0e-3f), hi = std::log (4.0f);
    float cut = 0.0f, amplitude = 0.0f;
    for (int step = 0; step < 20 && std::abs (cut - 3.0f) > 0.02f; ++step)
    {
        const auto mid = 0.5f * (lo + hi);
        amplitude = std::exp (mid);
        cut = runTone (amplitude, 50);
        (cut < 3.0f ? lo : hi) = mid;
    }
    ASSERT_NEAR (cut, 3.0f, 0.05f);

    // Each block moves the meter towards the mapping of that block's real cut, with the
    // 8 ms attack or the 90 ms release; a steady 3 dB cut settles at 0.55 + 0.45 * 2.5 / 5.5.
    const auto attack = (float) std::exp (-0.01 / 0.008), release = (float) std::exp (-0.01 / 0.09);
    for (int b = 0; b < 50; ++b)
    {
        const auto before = access.unmudActivityState();
        const auto x = runTone (amplitude, 1);
        const auto target = x > 0.5f ? 0.55f + 0.45f * (juce::jmin (x, 12.0f) - 0.5f) / 5.5f : 0.0f;
        const auto k = target > before ? attack : release;
        ASSERT_NEAR (access.unmudActivityState(), target * (1.0f - k) + before * k, 1.0e-5f) << "block " << b;
    }
    // The cut ripples with the detector by a few hundredths of a dB from block to block.
    EXPECT_NEAR (proc.getUnmudActivity(), 0.55f + 0.45f * 2.5f / 5.5f, 0.01f);

    // Switched off: the meter falls with the 90 ms release.
    setParameter (proc, "unmudOn", 0.0f);
    const auto before = access.unmudActivityState();
    runTone (amplitude, 1);
    EXPECT_NEAR (access.unmudActivityState(), before * release, 1.0e-5f);
}

TEST_F (BlockRoad, UnmudSettingsFollowTheThresholdKnob)
{
    prepareProcessor (proc, 1, 1, rate, 256);
    for (const auto threshold : { -24.0f, -12.5f, 0.0f })
    {
        setParameter (proc, "unmudThresh", threshold);
        access.updateRackAndUnmud();
        for (auto* u : { &access.unmudA(), &access.unmudB() })
        {
            EXPECT_FLOAT_EQ (u->thresholdInput, threshold);
            EXPECT_FLOAT_EQ (u->rangeInput, 12.0f);
        }
    }
}

// While the rack rings it re-reads its knobs on every host block of 128 samples or more,
// and once per 128 samples with shorter blocks; a knob turned through its parameter still
// reaches the rack on the very next block.
TEST_F (BlockRoad, ShortBlocksReReadTheRingingRackOncePerInterval)
{
    prepareProcessor (proc, 2, 2, rate, 16);
    auto* delayOn = proc.apvts.getParameter ("delayRackOn");
    delayOn->setValueNotifyingHost (1.0f);
    settle (2, 2, 16);
    ASSERT_EQ (access.resetCountdown(), 0);

    juce::AudioBuffer<float> buffer (2, 16);
    auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            fillSine (buffer, 220.0, rate, 0.25f);
            proc.processBlock (buffer, midi);
        }
    };

    // A value that arrives without its flag: seen within 128 samples, not on every block.
    proc.apvts.getRawParameterValue ("delayRackMix")->store (0.6f);
    run (8);
    EXPECT_EQ (access.params().delayRackMix, 0.6f);

    // Through the parameter, as a host or the editor sets it: on the next block.
    proc.apvts.getParameter ("delayRackMix")->setValueNotifyingHost (0.8f);
    run (1);
    EXPECT_NEAR (access.params().delayRackMix, 0.8f, 1.0e-6f);

    // With 128-sample blocks, every block reads again.
    prepareProcessor (proc, 2, 2, rate, 128);
    settle (2, 2, 128);
    proc.apvts.getRawParameterValue ("delayRackMix")->store (0.3f);
    juce::AudioBuffer<float> long128 (2, 128);
    fillSine (long128, 220.0, rate, 0.25f);
    proc.processBlock (long128, midi);
    EXPECT_EQ (access.params().delayRackMix, 0.3f);
}
