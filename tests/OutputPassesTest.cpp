#include "../bench/EverythingOn.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

// The output passes at the end of the block road, held to exact results: the sanitiser
// against its per-sample rule, the limiter's channels against one-channel runs, and the
// processor's output against what one more sanitising pass would make of it.
namespace
{
bool sameBits (float x, float y)
{
    return std::memcmp (&x, &y, sizeof (float)) == 0;
}

float sanitizedByRule (float x)
{
    if (! std::isfinite (x) || std::abs (x) > 32.0f)
        return 0.0f;
    return juce::jlimit (-4.0f, 4.0f, x);
}

// Awkward values first (limits, their neighbours, signed zeros, subnormals, NaNs with
// payloads and signs), then noise over a range wide enough to cross every limit.
std::vector<float> awkwardSamples (size_t count, int seed)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> v { 0.0f, -0.0f, 4.0f, -4.0f, 32.0f, -32.0f, nan, -nan, inf, -inf,
                           std::nextafter (4.0f, 5.0f), std::nextafter (-4.0f, -5.0f), std::nextafter (32.0f, 33.0f),
                           std::nextafter (-32.0f, -33.0f), std::nextafter (32.0f, 0.0f), 1.0e-40f, -1.0e-40f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                           std::numeric_limits<float>::signaling_NaN() };
    std::uint32_t payloadNan = 0x7fc12345u;
    float f;
    std::memcpy (&f, &payloadNan, sizeof (f));
    v.push_back (f);

    juce::Random random (seed);
    while (v.size() < count)
    {
        const auto x = (random.nextFloat() * 2.0f - 1.0f) * 40.0f;
        v.push_back (random.nextInt (50) == 0 ? x * 1.0e30f : x);
    }
    return v;
}
} // namespace

TEST (OutputPasses, SanitizerFollowsItsRuleForEverySample)
{
    // Lengths around the vector widths, channel counts below, at and above the buffer's.
    for (const auto n : { 1, 7, 8, 15, 64, 128, 513 })
    {
        for (const auto channels : { 1, 2, 3 })
        {
            SCOPED_TRACE (juce::String (n) + " samples, " + juce::String (channels) + " channels");
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
            {
                // Short blocks take their share of the awkward values from a different start.
                const auto values = awkwardSamples ((size_t) n + 64, 17 + ch + n);
                std::copy_n (values.begin() + (n < 21 ? (size_t) (ch * n) % 21 : 0), n, buffer.getWritePointer (ch));
            }
            const juce::AudioBuffer<float> input (buffer);

            sanitizeOutputBuffer (buffer, channels, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto x = input.getSample (ch, i);
                    const auto expected = ch < channels ? sanitizedByRule (x) : x;
                    ASSERT_TRUE (sameBits (buffer.getSample (ch, i), expected))
                        << "channel " << ch << " sample " << i << " input " << x;
                }
        }
    }
}

namespace
{
// The limiter's rule for one sample of one channel with its gain g, written plainly.
float limitedByRule (float x, float& g, float release)
{
    const auto ceiling = std::pow (10.0f, -0.0005f);
    const auto clip = std::pow (10.0f, -0.00015f);
    if (! std::isfinite (x))
    {
        g = 1.0f;
        return 0.0f;
    }

    const auto xc = juce::jlimit (-32.0f, 32.0f, x);
    const auto magnitude = std::abs (xc);
    auto target = 1.0f;
    if (magnitude > ceiling && magnitude > 1.0e-12f)
        target = ceiling / magnitude;

    if (g > target)
        g = target;
    else
        g = (1.0f - release) * target + release * g;

    return juce::jlimit (-clip, clip, xc * g);
}
} // namespace

TEST (OutputPasses, LimiterFollowsItsRuleForEverySample)
{
    // Values at and around the ceiling, far over it, quiet, and not finite, with the gain
    // caught and released in between.
    SafetyLimiter limiter;
    limiter.prepare (48000.0, 1, true);
    auto g = 1.0f;
    const auto ceiling = std::pow (10.0f, -0.0005f);
    auto values = awkwardSamples (6000, 3);
    for (const auto v : { ceiling, std::nextafter (ceiling, 2.0f), std::nextafter (ceiling, 0.0f), -ceiling, 1.0f, 0.5f })
        values.insert (values.begin() + 100, v);
    for (size_t i = 0; i < values.size(); i += 3)
        values[i] *= 0.05f; // quiet spells let the gain release

    for (size_t start = 0; start < values.size(); start += 511)
    {
        const auto n = (int) juce::jmin ((size_t) 511, values.size() - start);
        juce::AudioBuffer<float> buffer (1, n);
        std::copy_n (values.begin() + (long) start, n, buffer.getWritePointer (0));
        limiter.process (buffer, 1, n);

        for (int i = 0; i < n; ++i)
        {
            const auto expected = limitedByRule (values[start + (size_t) i], g, limiter.getReleaseCoefficient());
            ASSERT_TRUE (sameBits (buffer.getSample (0, i), expected)) << "sample " << start + (size_t) i << " input " << values[start + (size_t) i];
        }
        ASSERT_TRUE (sameBits (limiter.getGain (0), g));
    }
}

TEST (OutputPasses, LimiterChannelsRunAsOnTheirOwn)
{
    // Loud, quiet and non-finite passages on channels that differ, in awkward block
    // sizes: every channel must come out as a one-channel limiter makes it.
    constexpr double rate = 48000.0;
    for (const auto channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        SafetyLimiter together;
        together.prepare (rate, channels, true);
        std::vector<SafetyLimiter> alone ((size_t) channels);
        for (auto& l : alone)
            l.prepare (rate, 1, true);

        static constexpr int pattern[] = { 128, 1, 7, 64, 513, 3, 128, 2 };
        std::vector<std::vector<float>> noise;
        for (int ch = 0; ch < channels; ++ch)
            noise.push_back (whiteNoise (4096, 40 + ch, 1.0f));

        int pos = 0;
        for (int block = 0; block < 64; ++block)
        {
            const auto n = pattern[block % 8];
            juce::AudioBuffer<float> buffer (channels, n);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto t = pos + i;
                    // Swells from quiet to far over the ceiling, each channel its own way.
                    const auto level = 0.2f + 3.0f * (float) (0.5 + 0.5 * std::sin (0.0011 * t * (ch + 1)));
                    auto x = level * noise[(size_t) ch][(size_t) t % 4096];
                    if (t % 997 == 13 * ch)
                        x = std::numeric_limits<float>::quiet_NaN();
                    if (t % 1499 == 7 + ch)
                        x = -std::numeric_limits<float>::infinity();
                    if (t % 601 == 5)
                        x = 40.0f;
                    buffer.setSample (ch, i, x);
                }

            juce::AudioBuffer<float> expected (buffer);
            for (int ch = 0; ch < channels; ++ch)
            {
                float* one[] = { expected.getWritePointer (ch) };
                juce::AudioBuffer<float> view (one, 1, n);
                alone[(size_t) ch].process (view, 1, n);
            }

            together.process (buffer, channels, n);

            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (buffer.getSample (ch, i), expected.getSample (ch, i)))
                        << "channel " << ch << " sample " << pos + i;
                ASSERT_TRUE (sameBits (together.getGain (ch), alone[(size_t) ch].getGain (0)));
            }
            pos += n;
        }
    }
}

class OutputPassesProcessorTest : public JuceTest
{
};

TEST_F (OutputPassesProcessorTest, OutputNeverNeedsAnotherSanitisingPass)
{
    // Everything on and driven hot, with the limiter and the tuner's mute switched on and
    // off (both crossfade), and non-finite input now and then: whatever the block road
    // hands the host is already what the sanitiser would make of it.
    JoxtramAudioProcessor p;
    prepareProcessor (p, 2, 2, 48000.0, 128);
    switchEverythingOn (p);
    setParameter (p, "inputGain", 24.0f);
    setParameter (p, "outputGain", 30.0f);
    p.startTuner();

    static constexpr int pattern[] = { 128, 7, 64, 1, 128, 33 };
    const auto noise = whiteNoise (8192, 5, 1.0f);
    juce::MidiBuffer midi;
    int pos = 0, loudBlocks = 0;
    for (int block = 0; block < 900; ++block)
    {
        if (block % 150 == 0)
            setParameter (p, "safeMode", (block / 150) % 2 == 0 ? 1.0f : 0.0f);
        p.setTunerMute (block % 220 > 170);

        const auto n = pattern[block % 6];
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto t = pos + i;
                auto x = (float) std::sin (0.02 * t + ch) * 0.8f + 0.2f * noise[(size_t) (t + 977 * ch) % noise.size()];
                if (t % 4001 == 17)
                    x = std::numeric_limits<float>::quiet_NaN();
                buffer.setSample (ch, i, x);
            }

        p.processBlock (buffer, midi);

        auto peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto y = buffer.getSample (ch, i);
                ASSERT_TRUE (sameBits (y, sanitizedByRule (y))) << "block " << block << " channel " << ch << " sample " << i;
                peak = juce::jmax (peak, std::abs (y));
            }
        if (peak > 0.99f)
            ++loudBlocks;
        pos += n;
    }

    p.stopTuner();
    // The output must have reached the limiter's ceiling and beyond, or this proves little.
    EXPECT_GT (loudBlocks, 100);
}

TEST (OutputPasses, PeakMeterFindsTheBlockPeakOnAwkwardBlocks)
{
    // The block's peak is the largest magnitude that is a number, whatever the order of
    // the samples: NaNs are passed over, infinities count. The follower starts from 0 on
    // every block, so that it takes the block's peak as it is.
    std::atomic<float> peak { 0.0f }, level { 0.0f };

    for (const auto n : { 1, 7, 8, 21, 64, 128, 513, 3 })
    {
        for (const auto channels : { 1, 2, 3 })
        {
            for (const auto scale : { 1.0f, 0.01f })
            {
                SCOPED_TRACE (juce::String (n) + " samples, " + juce::String (channels) + " channels");
                juce::AudioBuffer<float> buffer (channels, n);
                for (int ch = 0; ch < channels; ++ch)
                {
                    auto values = awkwardSamples ((size_t) n + 64, 90 + n + ch);
                    for (auto& v : values)
                        v = std::isinf (v) && scale < 1.0f ? 0.5f : v * scale;
                    std::copy_n (values.begin() + (n < 21 ? (long) ((ch * 5 + n) % 21) : 0), n, buffer.getWritePointer (ch));
                }

                auto blockPeak = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        blockPeak = juce::jmax (blockPeak, std::abs (buffer.getSample (ch, i)));

                peak.store (0.0f);
                updatePeakMeter (peak, level, buffer, 48000.0, n, 0.0f);
                ASSERT_TRUE (sameBits (peak.load(), blockPeak)) << peak.load() << " vs " << blockPeak;
            }
        }
    }
}
