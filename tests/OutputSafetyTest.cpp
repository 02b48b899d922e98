/*
 * Tests the output safety pieces one at a time: the sanitiser on a table of samples, the limiter
 * on quiet, loud and NaN input, the meter's level mapping and peak follower, and the host tempo
 * smoother's glide, first report and rejection of bad tempos. Each test builds its own objects, so
 * no test depends on another's state.
 */
#include "TestSupport.h"

#include <cmath>

TEST (Sanitizer, ReplacesNonFiniteAndAbsurdSamplesAndClampsTheRest)
{
    struct Case { float in, out; };
    // Over 32 in magnitude or not finite gives 0, and the rest is clamped to ±4; 32 itself comes
    // out as 4, so only values strictly above 32 are zeroed.
    const Case cases[] = { { 40.0f, 0.0f }, { -33.0f, 0.0f }, { 32.0f, 4.0f }, { 10.0f, 4.0f }, { -5.0f, -4.0f },
                           { 0.3f, 0.3f }, { std::nanf (""), 0.0f }, { INFINITY, 0.0f }, { -INFINITY, 0.0f } };

    juce::AudioBuffer<float> buffer (2, (int) std::size (cases));
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        buffer.setSample (0, i, cases[i].in);
        buffer.setSample (1, i, cases[i].in);
    }

    // Only channel 0 is sanitised; channel 1 holds the same inputs and must come back untouched.
    sanitizeOutputBuffer (buffer, 1, buffer.getNumSamples());

    for (int i = 0; i < (int) std::size (cases); ++i)
        EXPECT_EQ (buffer.getSample (0, i), cases[i].out) << "input " << cases[i].in;

    // Channels beyond the count it was given are left alone.
    EXPECT_EQ (buffer.getSample (1, 0), 40.0f);
}

class LimiterTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    SafetyLimiter limiter;

    // Runs before every test, so each one starts from a fresh mono limiter at 48 kHz.
    void SetUp() override { limiter.prepare (rate, 1, true); }
};

TEST_F (LimiterTest, PassesQuietSignalUnchanged)
{
    juce::AudioBuffer<float> buffer (1, 4800);
    fillSine (buffer, 440.0, rate, 0.5f);
    juce::AudioBuffer<float> original (buffer);

    // At amplitude 0.5 the sine stays under the ceiling, so the gain stays 1 and the output must
    // match exactly.
    limiter.process (buffer, 1, buffer.getNumSamples());

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
}

TEST_F (LimiterTest, LimitsAStepAtOnceAndReleasesWithItsTimeConstant)
{
    juce::AudioBuffer<float> loud (1, 4800);
    juce::FloatVectorOperations::fill (loud.getWritePointer (0), 2.0f, loud.getNumSamples());
    limiter.process (loud, 1, loud.getNumSamples());

    // The ceiling is 10^-0.0005 ≈ 0.998849; the instant attack drops the gain to 0.998849 / 2 on
    // the very first sample.
    EXPECT_NEAR (loud.getSample (0, 0), 0.998849f, 1.0e-5f);
    EXPECT_NEAR (loud.getSample (0, 4799), 0.998849f, 1.0e-5f);

    // After the step, the gain climbs back from ~0.5 towards 1 with a 0.15 s time constant.
    const auto releaseSamples = (int) (0.15 * rate);
    juce::AudioBuffer<float> quiet (1, releaseSamples);
    juce::FloatVectorOperations::fill (quiet.getWritePointer (0), 0.1f, quiet.getNumSamples());
    limiter.process (quiet, 1, quiet.getNumSamples());

    const auto startGain = 0.998849f / 2.0f;
    // Quiet input at 0.1 sets the target gain to 1, and after one time constant of 7200 samples
    // the gain has covered 1 − 1/e of the gap: 1 − 0.5006 · 0.3679 ≈ 0.816.
    const auto expectedGain = 1.0f - (1.0f - startGain) * std::exp (-1.0f);
    EXPECT_NEAR (limiter.getGain (0), expectedGain, 2.0e-3f);
}

TEST_F (LimiterTest, NaNInsideLoudPassageOutputsZeroAndRestartsFromUnity)
{
    juce::AudioBuffer<float> buffer (1, 8);
    for (int i = 0; i < 8; ++i)
        buffer.setSample (0, i, 3.0f);
    // A NaN in the middle of the loud run, at index 4.
    buffer.setSample (0, 4, std::nanf (""));

    limiter.process (buffer, 1, 8);

    EXPECT_EQ (buffer.getSample (0, 4), 0.0f);
    // Gain 1 again after the NaN: the next loud sample is caught by the instant attack.
    EXPECT_NEAR (buffer.getSample (0, 5), 0.998849f, 1.0e-5f);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST (Meters, LevelToMeterPosition)
{
    EXPECT_FLOAT_EQ (levelToMeterPosition (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (levelToMeterPosition (2.0f), 1.0f);
    EXPECT_NEAR (levelToMeterPosition (0.001f), 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (levelToMeterPosition (0.0f), 0.0f);
    // 0.1 is −20 dB, and (−20 + 60) / 60 ≈ 0.6667; 0.001 is −60 dB, which maps to 0.
    EXPECT_NEAR (levelToMeterPosition (0.1f), 0.6666667f, 1.0e-5f);
}

TEST (Meters, PeakFollowerHoldsPeaksAndFallsWithItsRelease)
{
    std::atomic<float> peak { 0.0f }, level { 0.0f };
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    buffer.setSample (1, 10, -0.5f);

    // The peak is the magnitude 0.5 taken from channel 1's −0.5, and the meter returns (−6.02 +
    // 60) / 60 ≈ 0.8997.
    EXPECT_NEAR (updatePeakMeter (peak, level, buffer, 48000.0, 480, 0.0f), (20.0f * std::log10 (0.5f) + 60.0f) / 60.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (peak.load(), 0.5f);

    buffer.clear();
    updatePeakMeter (peak, level, buffer, 48000.0, 480, 0.0f);
    // A silent block of 480 samples at 48 kHz lasts 10 ms, so a fall of exp(−0.1) means a 0.1 s
    // time constant.
    EXPECT_NEAR (peak.load(), 0.5f * std::exp (-0.1f), 1.0e-5f);

    // A rate of 1 or less holds the peak; the offset moves the meter in dB.
    updatePeakMeter (peak, level, buffer, 0.0, 480, 6.0f);
    EXPECT_NEAR (peak.load(), 0.5f * std::exp (-0.1f), 1.0e-5f);
}

TEST (HostTempo, GlidesLinearlyOverThreeTenthsOfASecond)
{
    HostTempoSmoother tempo;
    tempo.prepare (48000.0);

    tempo.follow (120.0, 48000.0);
    EXPECT_FLOAT_EQ (tempo.advance (480), 120.0f);

    tempo.follow (140.0, 48000.0);
    // 0.3f widened to double is just over 0.3, so 48000 times it floors to 14400 samples.
    const auto rampSamples = (int) std::floor (48000.0 * (double) 0.3f);
    std::vector<float> values;
    for (int done = 0; done <= rampSamples + 960; done += 480)
        values.push_back (tempo.advance (480));

    // The glide moves 20 / 14400 BPM per sample. Block 15 starts 7200 samples in, so its first
    // value is 120 + 20 · 7201 / 14400, and by the 33rd block the glide has reached 140.
    EXPECT_FLOAT_EQ (values.front(), 120.0f + 20.0f / (float) rampSamples);
    EXPECT_NEAR (values[15], 120.0f + 20.0f * (15.0f * 480.0f + 1.0f) / (float) rampSamples, 1.0e-3f);
    EXPECT_FLOAT_EQ (values.back(), 140.0f);
}

// An instance prepared in a session plays at the session's tempo from its first block: the
// first tempo the host reports after a preparation stands at once, whatever came before it.
TEST (HostTempo, TheFirstReportAfterAPreparationStandsAtOnce)
{
    HostTempoSmoother tempo;
    tempo.prepare (48000.0);
    tempo.follow ({}, 48000.0);
    EXPECT_FLOAT_EQ (tempo.advance (64), 120.0f) << "nothing reported yet";
    tempo.follow (90.0, 48000.0);
    EXPECT_FLOAT_EQ (tempo.advance (64), 90.0f);

    tempo.prepare (96000.0);
    tempo.follow (150.0, 96000.0);
    EXPECT_FLOAT_EQ (tempo.advance (64), 150.0f) << "prepared again";
    tempo.follow (160.0, 96000.0);
    // A jump to 160 would fail this check; staying below 151 shows that the second report glides.
    EXPECT_LT (tempo.advance (64), 151.0f) << "later changes glide";
}

TEST (HostTempo, KeepsTheLastValidTempo)
{
    HostTempoSmoother tempo;

    // Before any report, 120.
    tempo.follow ({}, 48000.0);
    EXPECT_FLOAT_EQ (tempo.advance (64), 120.0f);

    tempo.follow (97.0, 48000.0);
    // None of these five (no report, 1, 0.5, NaN, −10) replaces the stored 97.
    for (const auto bad : { juce::Optional<double>(), juce::Optional<double> (1.0), juce::Optional<double> (0.5),
                            juce::Optional<double> (std::nan ("")), juce::Optional<double> (-10.0) })
    {
        tempo.follow (bad, 48000.0);
        EXPECT_FLOAT_EQ (tempo.lastHostBpm, 97.0f);
    }
}
