#include "RackChorus.h"
#include "ReverbTestSupport.h"
#include "TestSupport.h"

#include <complex>
#include <memory>

namespace
{
constexpr int blockSize = 128;

// A CIRCLE chorus switched on and past its restart wait, as the rack leaves it.
struct Circle
{
    explicit Circle (double rate = 48000.0, int block = blockSize)
        : processSpec { rate, (juce::uint32) block, 2 }
    {
        chorus = std::make_unique<RackChorus>();
        chorus->prepare (processSpec);
        chorus->setParameters (0.15f, 0.25f, 1.0f);
        chorus->setPosition (false);
        chorus->setEnabled (true);
        chorus->mix.setCurrentAndTargetValue (1.0f);
        chorus->engage.setCurrentAndTargetValue (1.0f);
    }

    void run (juce::AudioBuffer<float>& buffer)
    {
        const auto block = (int) processSpec.maximumBlockSize;
        for (int pos = 0; pos < buffer.getNumSamples(); pos += block)
        {
            const auto n = juce::jmin (block, buffer.getNumSamples() - pos);
            chorus->completePendingSwitch();
            juce::dsp::AudioBlock<float> audio (buffer);
            auto sub = audio.getSubBlock ((size_t) pos, (size_t) n);
            if (chorus->isActive())
                chorus->process (juce::dsp::ProcessContextReplacing<float> (sub));
        }
    }

    // Runs a 220 Hz sine of the buffer's length through; the buffer keeps what came out.
    juce::AudioBuffer<float> runSine (juce::AudioBuffer<float>& buffer, int startSample = 0)
    {
        fillSine (buffer, 220.0, processSpec.sampleRate, 0.3f, startSample);
        juce::AudioBuffer<float> dry (buffer);
        run (buffer);
        return dry;
    }

    // What the rack does when the chorus goes off.
    void switchOff()
    {
        chorus->setEnabled (false);
        chorus->resetWhenSilent = true;
    }

    juce::dsp::ProcessSpec processSpec;
    std::unique_ptr<RackChorus> chorus;
};

// The delay the chorus applies to a sine, per period: the phase of each period against
// the input's, unwrapped, in milliseconds.
std::vector<double> delayTrackMs (const float* output, int numSamples, double frequency, double sampleRate)
{
    const auto period = (int) std::lround (sampleRate / frequency);
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    std::vector<double> delays;
    double previous = 0.0, unwrap = 0.0;
    for (int start = 0; start + period <= numSamples; start += period)
    {
        std::complex<double> sum;
        for (int i = start; i < start + period; ++i)
            sum += (double) output[i] * std::polar (1.0, -w * i);
        // The input is sin (w i), whose own phase against this reference is -π/2.
        auto phase = std::arg (sum) + juce::MathConstants<double>::halfPi;
        if (! delays.empty())
        {
            while (phase + unwrap - previous > juce::MathConstants<double>::pi)
                unwrap -= 2.0 * juce::MathConstants<double>::pi;
            while (phase + unwrap - previous < -juce::MathConstants<double>::pi)
                unwrap += 2.0 * juce::MathConstants<double>::pi;
        }
        previous = phase + unwrap;
        delays.push_back (-previous / w * 1000.0 / sampleRate);
    }
    return delays;
}
} // namespace

//==============================================================================
TEST (RackChorus, RateAndDepthKnobsSetTheTwoVoices)
{
    struct Case { float rate, depth, leftRate, leftDepth, rightRate, rightDepth; };
    for (const auto& c : { Case { 0.15f, 0.25f, 0.165f, 0.3375f, 0.200775f, 0.39825f },
                           Case { 0.0f, 0.0f, 0.02f, 0.0f, 0.0507f, 0.0f },
                           Case { 10.0f, 1.0f, 10.0f, 1.0f, 10.0f, 1.0f },
                           Case { 2.0f, 0.5f, 2.2f, 0.675f, 2.307f, 0.7965f },
                           Case { -1.0f, 7.0f, 0.02f, 1.0f, 0.0507f, 1.0f } })
    {
        const auto v = RackChorus::voiceSettingsFor (c.rate, c.depth);
        EXPECT_NEAR (v.leftRate, c.leftRate, 1.0e-5f) << c.rate;
        EXPECT_NEAR (v.leftDepth, c.leftDepth, 1.0e-5f) << c.depth;
        EXPECT_NEAR (v.rightRate, c.rightRate, 1.0e-5f) << c.rate;
        EXPECT_NEAR (v.rightDepth, c.rightDepth, 1.0e-5f) << c.depth;
    }
}

TEST (RackChorus, MeasuredSweepFollowsRateAndDepth)
{
    // A 1 kHz sine comes out delayed by the chorus line: centre ± 10 ms × voice depth,
    // swept at the voice rate. The feedback of 0.25 bends the phase by at most asin 0.25
    // = 0.25 rad, which is 0.04 ms at 1 kHz: against swings of several milliseconds that
    // is within 2 %, and the shelf adds a constant, not a swing.
    struct Case { float rate, depth; };
    for (const auto& c : { Case { 2.0f, 0.5f }, Case { 4.0f, 0.25f } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, depth " + juce::String (c.depth));
        const auto fs = 48000.0;
        Circle circle (fs);
        circle.chorus->setParameters (c.rate, c.depth, 1.0f);
        juce::AudioBuffer<float> buffer (2, (int) (4.0 * fs));
        fillSine (buffer, 1000.0, fs, 0.5f);
        circle.run (buffer);

        const auto voices = RackChorus::voiceSettingsFor (c.rate, c.depth);
        const float rates[] = { voices.leftRate, voices.rightRate };
        const float depths[] = { voices.leftDepth, voices.rightDepth };
        const float centres[] = { 25.0f, 25.9f };
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto track = delayTrackMs (buffer.getReadPointer (ch), buffer.getNumSamples(), 1000.0, fs);
            // Skip the first second: the LFO depth glides in over 50 ms, the lines fill.
            const std::vector<double> steady (track.begin() + 1000, track.end());
            const auto [lo, hi] = std::minmax_element (steady.begin(), steady.end());
            const auto mean = 0.5 * (*lo + *hi);
            EXPECT_NEAR ((*hi - *lo) / 2.0, 10.0 * depths[ch], 0.02 * 10.0 * depths[ch] + 0.05);

            // The centre is the chorus delay plus the one sample of its line and the
            // shelf's small phase lag; against the fixed reference it shows modulo a period.
            const auto centre = std::fmod (mean, 1.0);
            EXPECT_NEAR (std::min (std::abs (centre - std::fmod (centres[ch], 1.0)), 1.0 - std::abs (centre - std::fmod (centres[ch], 1.0))), 0.0, 0.1);

            // Rate: upward crossings of the mean per second.
            int crossings = 0;
            for (size_t i = 1; i < steady.size(); ++i)
                if (steady[i - 1] < mean && steady[i] >= mean)
                    ++crossings;
            const auto seconds = (double) steady.size() / 1000.0;
            EXPECT_NEAR (crossings / seconds, rates[ch], 1.0 / seconds);
        }
    }
}

TEST (RackChorus, SpreadFollowsHowStereoTheInputIs)
{
    struct Case { const char* name; int inputChannels; bool identical; bool silent; float expected; };
    for (const auto& c : { Case { "identical", 2, true, false, 0.05f }, Case { "independent", 2, false, false, 0.2f },
                           Case { "mono into two", 1, true, false, 0.05f }, Case { "silent", 2, true, true, 0.05f } })
    {
        Circle circle;
        juce::AudioBuffer<float> input (c.inputChannels, blockSize);
        juce::AudioBuffer<float> output (2, blockSize);
        juce::Random random (1);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = c.silent ? 0.0f : random.nextFloat() - 0.5f;
            input.setSample (0, i, x);
            if (c.inputChannels > 1)
                input.setSample (1, i, c.identical ? x : random.nextFloat() - 0.5f);
        }
        juce::dsp::AudioBlock<float> in (input), out (output);
        circle.chorus->process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
        EXPECT_FLOAT_EQ (circle.chorus->getSpreadTarget(), c.expected) << c.name;
    }

    Circle circle (48000.0);
    EXPECT_EQ (circle.chorus->getDecorrelationDelaySamples(), 22.0f); // 0.45 ms
}

TEST (RackChorus, QuickPrePostPreEndsWherePlacedLast)
{
    Circle circle;
    juce::AudioBuffer<float> buffer (2, blockSize * 4);
    fillSine (buffer, 220.0, 48000.0, 0.3f);
    circle.run (buffer);

    circle.chorus->setPosition (true);  // Post: fade-out starts
    EXPECT_TRUE (circle.chorus->switchPending);
    juce::AudioBuffer<float> some (2, blockSize * 2);
    circle.run (some);
    circle.chorus->setPosition (false); // back to Pre during the fade
    EXPECT_TRUE (circle.chorus->switchPending);

    juce::AudioBuffer<float> rest (2, (int) (0.2 * 48000.0));
    fillSine (rest, 220.0, 48000.0, 0.3f);
    circle.run (rest);
    EXPECT_FALSE (circle.chorus->switchPending);
    EXPECT_FALSE (circle.chorus->position);
    EXPECT_FALSE (circle.chorus->warmingUp);
    EXPECT_FLOAT_EQ (circle.chorus->switchGain.getTargetValue(), 1.0f);
}

TEST (RackChorus, OffAndOnWithinTheFadeRestartsWithoutAReset)
{
    Circle circle;
    juce::AudioBuffer<float> buffer (2, 4800);
    circle.runSine (buffer);

    circle.switchOff();
    juce::AudioBuffer<float> fade (2, 480); // 10 ms of the 20 ms fade
    circle.runSine (fade);

    // On again: still audible, so no reset, but a restart with its dry wait.
    circle.chorus->resetWhenSilent = false;
    ASSERT_GT (circle.chorus->engage.getCurrentValue(), 1.0e-4f);
    circle.chorus->setEnabled (true);
    circle.chorus->restart();
    EXPECT_TRUE (circle.chorus->positionInitialised); // a reset would have cleared it
    EXPECT_EQ (circle.chorus->waitSamples, 1872);      // 39 ms

    juce::AudioBuffer<float> wait (2, 1792);            // whole blocks inside the wait
    const auto dry = circle.runSine (wait);
    for (int i = 0; i < wait.getNumSamples(); ++i)
        ASSERT_EQ (wait.getSample (0, i), dry.getSample (0, i)) << i;

    juce::AudioBuffer<float> after (2, 4800);
    const auto dryAfter = circle.runSine (after, 1792);
    EXPECT_FALSE (circle.chorus->waiting);
    double difference = 0.0;
    for (int i = 2400; i < 4800; ++i)
        difference += std::abs (after.getSample (0, i) - dryAfter.getSample (0, i));
    EXPECT_GT (difference, 1.0);
}

TEST (RackChorus, SwitchedOffItResetsOnceSilentAndGoesIdle)
{
    Circle circle;
    juce::AudioBuffer<float> buffer (2, 4800);
    circle.runSine (buffer);
    circle.switchOff();
    circle.runSine (buffer);
    EXPECT_FALSE (circle.chorus->resetWhenSilent);
    EXPECT_FALSE (circle.chorus->isActive());
}

TEST (RackChorus, LowRatesAndBrokenInputStayFinite)
{
    // The 14 kHz shelf would sit above Nyquist below 28 kHz.
    for (const auto rate : { 16000.0, 22050.0, 24000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        Circle circle (rate, 256);
        juce::AudioBuffer<float> buffer (2, (int) rate);
        juce::Random random (2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        buffer.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 2000, std::numeric_limits<float>::infinity());
        circle.run (buffer);
        EXPECT_TRUE (allFinite (buffer));
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 2.0f);
        EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples() / 2, buffer.getNumSamples() / 2), 0.1f);
    }
}

TEST (RackChorus, ProcessingNeverAllocates)
{
    Circle circle;
    juce::AudioBuffer<float> buffer (2, blockSize);
    ScopedAllocationCounter counter;
    for (int block = 0; block < 1000; ++block)
    {
        circle.chorus->setParameters ((float) (block % 10), (float) (block % 7) / 7.0f, 0.5f);
        if (block % 100 == 50)
            circle.chorus->setPosition (block % 200 == 50);
        if (block == 500)
            circle.chorus->restart();
        fillSine (buffer, 220.0, 48000.0, 0.3f, block * blockSize);
        circle.run (buffer);
    }
    EXPECT_EQ (counter.count(), 0);
}

// Each chorus voice must sound exactly as the library chorus it follows: the same ramps
// after preparing and resetting, LFO phase, delay reads, feedback and mixer. Driven the way
// the rack drives it (settings every block, a reset mid-run) at odd block lengths, and
// compared sample for sample.
TEST (RackChorus, VoiceFollowsTheLibraryChorusExactly)
{
    for (const auto rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        constexpr int maxBlock = 512;
        juce::dsp::Chorus<float> reference;
        RackChorus::Voice voice;
        reference.prepare ({ rate, (juce::uint32) maxBlock, 1 });
        voice.prepare (rate, maxBlock);
        auto both = [&] (auto&& apply)
        {
            apply (reference);
            apply (voice);
        };
        both ([] (auto& c) { c.reset(); c.setCentreDelay (25.0f); c.setDepth (0.25f); c.setRate (0.15f);
                             c.setFeedback (0.25f); c.setMix (1.0f); });

        juce::Random random (11);
        std::vector<float> a (maxBlock), b (maxBlock);
        static constexpr int lengths[] = { 128, 1, 333, 512, 64, 7 };
        for (int block = 0; block < 80; ++block)
        {
            const auto n = lengths[block % 6];
            const auto r = block < 40 ? 1.2f : 4.5f;
            const auto d = block < 20 ? 0.6f : 0.9f;
            both ([&] (auto& c) { c.setRate (r); c.setDepth (d); c.setCentreDelay (block < 50 ? 25.0f : 12.0f);
                                  c.setFeedback (block < 60 ? 0.25f : -0.3f); c.setMix (1.0f); });
            if (block == 45)
                both ([] (auto& c) { c.reset(); });
            for (int i = 0; i < n; ++i)
                a[(size_t) i] = b[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

            float* channels[] { a.data() };
            juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
            voice.process (b.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "block " << block << " sample " << i;
        }
    }
}
