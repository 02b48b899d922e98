#include "TestSupport.h"
#include "UnmudTestSupport.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// A reducer set up as the processor sets it: threshold from the knob, 12 dB range, no link.
UnmudProcessor makeReducer (float thresholdDb, double fs = rate)
{
    UnmudProcessor u;
    u.prepare (fs);
    u.thresholdInput = thresholdDb;
    u.rangeInput = 12.0f;
    u.enableInput = 1.0f;
    u.linkInput = 0.0f;
    return u;
}

void runSilence (UnmudProcessor& u, int numSamples, int block = 256)
{
    juce::AudioBuffer<float> buffer (1, block);
    for (int done = 0; done < numSamples; done += block)
    {
        buffer.clear();
        u.process (buffer);
    }
}

// Runs a sine through the reducer; returns the tone's amplitude over the last `measure`
// samples.
float runSine (UnmudProcessor& u, double frequency, float amplitude, int numSamples, int measure, double fs = rate)
{
    juce::AudioBuffer<float> buffer (1, 256);
    std::vector<float> tail;
    int position = 0;
    while (position < numSamples)
    {
        fillSine (buffer, frequency, fs, amplitude, position);
        u.process (buffer);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (position + i >= numSamples - measure && position + i < numSamples)
                tail.push_back (buffer.getSample (0, i));
        position += buffer.getNumSamples();
    }
    return (float) toneAmplitude (tail.data(), (int) tail.size(), frequency, fs);
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (Unmud, KneeAndRatioAgainstTheDetectorLevel)
{
    // Envelope held at a set level (no release, no input): the gain computer alone decides.
    struct Case { float aboveThresholdDb, expectedCutDb; };
    for (const auto& c : { Case { 12.0f, 6.0f }, Case { 8.0f, 6.0f }, Case { 4.0f, 3.0f }, Case { 2.0f, 1.5f },
                           Case { 0.0f, 0.375f }, Case { -1.0f, 0.09375f }, Case { -2.0f, 0.0f }, Case { -10.0f, 0.0f } })
    {
        SCOPED_TRACE (c.aboveThresholdDb);
        auto u = makeReducer (-18.0f);
        runSilence (u, 4800); // threshold, range and link ramps settle
        UnmudProcessorTestAccess access (u);
        access.releaseCoeff() = 1.0f;
        access.envelope()[0] = dbToGain (-18.0f + c.aboveThresholdDb);
        runSilence (u, 2048);

        // The log of a float level is good to about 1e-5 dB; the slope scales that.
        EXPECT_NEAR (access.targetReduction()[0], c.expectedCutDb, 1.0e-3f);
        EXPECT_NEAR (access.currentReduction()[0], c.expectedCutDb, 1.0e-3f);
        if (c.expectedCutDb > 1.0e-4f)
            EXPECT_NEAR (u.meterGainDb, -c.expectedCutDb, 1.0e-3f);
        else
            EXPECT_EQ (u.meterGainDb, -1000.0f);
    }
}

TEST (Unmud, NewTargetIsReachedLinearlyInEightSamples)
{
    auto u = makeReducer (-18.0f);
    runSilence (u, 4800);
    UnmudProcessorTestAccess access (u);
    access.releaseCoeff() = 1.0f;
    access.envelope()[0] = dbToGain (-14.0f); // 3 dB cut

    // One-sample blocks: the meter shows the cut of every sample.
    juce::AudioBuffer<float> one (1, 1);
    std::vector<float> trace;
    for (int i = 0; i < 24; ++i)
    {
        one.clear();
        u.process (one);
        trace.push_back (u.meterGainDb == -1000.0f ? 0.0f : -u.meterGainDb);
    }

    const auto start = (size_t) std::distance (trace.begin(), std::find_if (trace.begin(), trace.end(), [] (float v) { return v > 0.0f; }));
    ASSERT_LT (start, trace.size() - 8);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_NEAR (trace[start + k], 3.0f * (float) (k + 1) / 8.0f, 1.0e-4f) << "step " << k;
    EXPECT_NEAR (trace[start + 8], 3.0f, 1.0e-4f);
}

TEST (Unmud, CutsA120HzToneByTheCappedSixDecibels)
{
    // 0.5 amplitude against a -24 dB threshold: 18 dB over, far into the capped region.
    auto u = makeReducer (-24.0f);
    const auto out = runSine (u, 120.0, 0.5f, (int) rate, 4800);

    // The cut is a peaking filter centred on the tone: exactly -6 dB there.
    EXPECT_NEAR (out, 0.5f * dbToGain (-6.0f), 1.0e-3f);
    EXPECT_NEAR (u.meterGainDb, -6.0f, 1.0e-3f);
}

TEST (Unmud, CutFollowsLevelAndFrequency)
{
    struct Case { double frequency; float amplitude; float minGainDb, maxGainDb; };
    // Quiet tones pass untouched; high tones barely reach the 120 Hz detector, so their
    // cut stays a fraction of a dB (and the cut filter itself is far from them).
    for (const auto& c : { Case { 120.0, 0.02f, -0.001f, 0.001f },   // 10 dB below the -24 dB threshold
                           Case { 120.0, 0.5f, -6.01f, -5.99f },
                           Case { 2000.0, 0.5f, -0.3f, 0.001f },
                           Case { 8000.0, 0.5f, -0.05f, 0.001f } })
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz at " + juce::String (c.amplitude));
        auto u = makeReducer (-24.0f);
        const auto out = runSine (u, c.frequency, c.amplitude, (int) rate, 4800);
        const auto gainDb = 20.0f * std::log10 (out / c.amplitude);
        EXPECT_GE (gainDb, c.minGainDb);
        EXPECT_LE (gainDb, c.maxGainDb);
    }
}

TEST (Unmud, KeepsListeningWhileThereIsNothingToCut)
{
    // Switched on, then a long quiet spell: the first loud low note must still be cut.
    auto u = makeReducer (-24.0f);
    runSilence (u, (int) rate);
    EXPECT_FALSE (u.isActive());

    runSine (u, 120.0, 0.5f, (int) (0.5 * rate), 256);
    EXPECT_NEAR (u.meterGainDb, -6.0f, 1.0e-3f);
    EXPECT_TRUE (u.isActive());
}

TEST (Unmud, SwitchingOffReleasesTheCutAndGoesIdle)
{
    auto u = makeReducer (-24.0f);
    runSine (u, 120.0, 0.5f, (int) rate, 256);
    ASSERT_NEAR (u.meterGainDb, -6.0f, 1.0e-3f);

    u.enableInput = 0.0f;
    const auto rampSamples = (int) std::floor (rate * (double) 0.023f);

    juce::AudioBuffer<float> one (1, 1);
    int activeFor = 0;
    for (int i = 0; i < rampSamples * 2; ++i)
    {
        one.setSample (0, 0, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * i / rate));
        u.process (one);
        if (u.isActive())
            activeFor = i + 1;
    }

    // The enable ramp moves in control ticks of 8 samples; after it the cut is gone.
    EXPECT_GE (activeFor, rampSamples - 8);
    EXPECT_LE (activeFor, rampSamples + 16);
    EXPECT_EQ (u.meterGainDb, -1000.0f);
    EXPECT_LE (UnmudProcessorTestAccess (u).currentReduction()[0], 0.1f);

    // Idle: the signal passes untouched.
    juce::AudioBuffer<float> buffer (1, 256);
    fillSine (buffer, 120.0, rate, 0.5f);
    juce::AudioBuffer<float> input (buffer);
    u.process (buffer);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}

TEST (Unmud, CentreMovesBelowNyquistAtVeryLowRates)
{
    for (const auto fs : { 200.0, 267.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        auto u = makeReducer (-24.0f, fs);
        const auto centre = juce::jmin (120.0, 0.45 * fs);
        const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * centre / fs);
        EXPECT_NEAR (UnmudProcessorTestAccess (u).detectorB0(), s / (1.0f + s), 1.0e-6f);

        // A tone at the centre passes the detector at 0 dB: the capped cut engages.
        runSine (u, centre, 0.5f, (int) (2.0 * fs) + 512, 64, fs);
        EXPECT_NEAR (u.meterGainDb, -6.0f, 0.05f);
    }
}

TEST (Unmud, NotPreparedDoesNothing)
{
    UnmudProcessor u;
    juce::AudioBuffer<float> buffer (1, 64);
    fillSine (buffer, 120.0, rate, 0.5f);
    juce::AudioBuffer<float> input (buffer);
    u.process (buffer);
    EXPECT_FALSE (u.isActive());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}

TEST (Unmud, BlockLengthsChangeNoSample)
{
    // A low tone whose level jumps every 1,500 samples keeps the cut's ramp moving; the
    // same input cut into blocks of any length gives the same samples to the bit, also
    // where a block ends in the middle of a planned ramp.
    constexpr int total = 12000;
    std::vector<float> input ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        const auto level = (i / 1500) % 2 == 0 ? 0.9f : 0.05f;
        input[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate);
    }

    const auto render = [&input] (std::initializer_list<int> lengths)
    {
        auto u = makeReducer (-24.0f);
        std::vector<float> out (input);
        std::vector<int> pattern (lengths);
        size_t k = 0;
        for (int done = 0; done < total;)
        {
            const auto n = juce::jmin (pattern[k++ % pattern.size()], total - done);
            float* channels[] = { out.data() + done };
            juce::AudioBuffer<float> view (channels, 1, n);
            u.process (view);
            done += n;
        }
        return out;
    };

    const auto whole = render ({ 4096 });
    auto cut = 0.0f;
    for (size_t i = 0; i < whole.size(); ++i)
        cut = juce::jmax (cut, std::abs (input[i]) - std::abs (whole[i]));
    ASSERT_GT (cut, 0.05f); // the reducer did cut

    for (const auto& lengths : { std::initializer_list<int> { 1 }, { 3 }, { 16 }, { 1, 7, 16, 33, 100 } })
    {
        const auto blocks = render (lengths);
        ASSERT_EQ (blocks.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ (blocks[i], whole[i]) << "sample " << i << ", first block " << *lengths.begin();
    }
}
