#include "TestSupport.h"
#include "UnmudTestSupport.h"

#include <cmath>
#include <cstring>

// Two reducers run as a pair must give exactly what each gives on its own: the same
// samples, bit for bit, and the same state, meters and activity after every block.
namespace
{
// Bit equality, so that a sign of zero or a last-place difference cannot slip through.
bool sameBits (float x, float y)
{
    return std::memcmp (&x, &y, sizeof (float)) == 0;
}

void expectSameState (UnmudProcessor& single, UnmudProcessor& paired)
{
    EXPECT_TRUE (sameBits (single.meterGainDb, paired.meterGainDb)) << single.meterGainDb << " vs " << paired.meterGainDb;
    EXPECT_EQ (single.isActive(), paired.isActive());

    const UnmudProcessorTestAccess a (single), b (paired);
    EXPECT_EQ (a.controlCounter(), b.controlCounter());
    EXPECT_EQ (a.reductionRampRemaining(), b.reductionRampRemaining());
    EXPECT_TRUE (sameBits (a.linkedLevel(), b.linkedLevel()));
    EXPECT_TRUE (sameBits (a.threshold(), b.threshold()));
    EXPECT_TRUE (sameBits (a.maxReduction(), b.maxReduction()));

    const auto vectorsA = a.channelState(), vectorsB = b.channelState();
    for (size_t v = 0; v < vectorsA.size(); ++v)
    {
        const auto& x = *vectorsA[v];
        const auto& y = *vectorsB[v];
        ASSERT_EQ (x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_TRUE (sameBits (x[i], y[i])) << x[i] << " vs " << y[i];
    }

    EXPECT_EQ (a.filterBytes(), b.filterBytes()) << "filter sections";
}

// The reference: each reducer on its own channel, one after the other.
void processOneAtATime (UnmudProcessor& a, float* channelA, UnmudProcessor& b, float* channelB, int n)
{
    for (auto [u, x] : { std::pair { &a, channelA }, std::pair { &b, channelB } })
    {
        juce::AudioBuffer<float> view (&x, 1, n);
        u->process (view);
    }
}

// A low-heavy input for one reducer: two low tones whose level wanders from silent to far
// over the threshold, under noise, so that the cut deepens, ramps and releases.
struct Voice
{
    double low, mid;
    int seed;
};

float voiceSample (const Voice& v, int i, double fs, const std::vector<float>& noise)
{
    const auto t = (double) i / fs;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto swell = (float) (0.5 + 0.5 * std::sin (twoPi * 1.7 * t));
    const auto gate = std::fmod (t, 0.31) < 0.2 ? 1.0f : 0.002f;
    const auto tone = (float) (0.8 * std::sin (twoPi * v.low * t) + 0.4 * std::sin (twoPi * v.mid * t));
    return gate * swell * tone + 0.05f * noise[(size_t) i % noise.size()];
}
} // namespace

TEST (UnmudPair, PairedRunEqualsEachReducerOnItsOwn)
{
    struct Scene
    {
        const char* name;
        double rateA, rateB;
        bool prepareB;
    };

    // Equal rates as in the processor; different ones and an unprepared partner to show
    // the two share nothing but the loop.
    for (const auto& scene : { Scene { "48k", 48000.0, 48000.0, true }, Scene { "44k/96k", 44100.0, 96000.0, true },
                               Scene { "unprepared partner", 48000.0, 48000.0, false } })
    {
        SCOPED_TRACE (scene.name);

        UnmudProcessor singleA, singleB, pairedA, pairedB;
        for (auto* u : { &singleA, &pairedA })
            u->prepare (scene.rateA);
        if (scene.prepareB)
            for (auto* u : { &singleB, &pairedB })
                u->prepare (scene.rateB);

        const Voice voiceA { 82.4, 120.0, 1 }, voiceB { 110.0, 146.8, 2 };
        const auto noiseA = whiteNoise (4099, 11), noiseB = whiteNoise (4099, 12);

        static constexpr int pattern[] = { 128, 1, 7, 64, 513, 3, 128, 37, 2, 480, 127, 129 };
        const auto total = (int) (2.5 * scene.rateA);
        std::vector<float> a (513), b (513), outA (513), outB (513);
        int block = 0, maxCut = 0;

        for (int pos = 0; pos < total; ++block)
        {
            const auto n = pattern[block % 12];
            const auto t = (double) pos / scene.rateA;

            // Knobs move on both, not in step: threshold and knee glides, range changes,
            // switching off (B rests while A works, and the other way round) and linking.
            const auto setKnobs = [t] (UnmudProcessor& u, bool second)
            {
                const auto phase = second ? t + 0.4 : t;
                u.thresholdInput = std::fmod (phase, 0.9) < 0.45 ? -24.0f : -12.0f;
                u.rangeInput = std::fmod (phase, 1.3) < 0.7 ? 12.0f : 4.5f;
                u.kneeInput = std::fmod (phase, 0.7) < 0.35 ? 4.0f : 0.0f;
                u.enableInput = std::fmod (phase, 1.1) > 0.8 ? 0.0f : 1.0f;
                u.linkInput = std::fmod (phase, 1.7) > 1.2 ? 1.0f : 0.0f;
            };
            setKnobs (singleA, false);
            setKnobs (pairedA, false);
            setKnobs (singleB, true);
            setKnobs (pairedB, true);

            for (int i = 0; i < n; ++i)
            {
                a[(size_t) i] = voiceSample (voiceA, pos + i, scene.rateA, noiseA);
                b[(size_t) i] = voiceSample (voiceB, pos + i, scene.rateB, noiseB);
            }
            std::copy (a.begin(), a.begin() + n, outA.begin());
            std::copy (b.begin(), b.begin() + n, outB.begin());

            processOneAtATime (singleA, a.data(), singleB, b.data(), n);
            UnmudProcessor::processPair (pairedA, outA.data(), pairedB, outB.data(), n);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (sameBits (a[(size_t) i], outA[(size_t) i])) << "A at sample " << pos + i;
                ASSERT_TRUE (sameBits (b[(size_t) i], outB[(size_t) i])) << "B at sample " << pos + i;
            }

            {
                SCOPED_TRACE ("A after the block at " + juce::String (pos));
                expectSameState (singleA, pairedA);
            }
            {
                SCOPED_TRACE ("B after the block at " + juce::String (pos));
                expectSameState (singleB, pairedB);
            }
            if (::testing::Test::HasFailure())
                return;

            if (singleA.meterGainDb < -1.0f || singleB.meterGainDb < -1.0f)
                ++maxCut;
            pos += n;
        }

        // The scene must have made the reducers cut, or it proves little.
        EXPECT_GT (maxCut, block / 4);
    }
}

TEST (UnmudPair, EmptyAndLongBlocks)
{
    // An empty block changes nothing; a block far beyond the usual size runs whole.
    UnmudProcessor singleA, singleB, pairedA, pairedB;
    for (auto* u : { &singleA, &singleB, &pairedA, &pairedB })
    {
        u->prepare (48000.0);
        u->thresholdInput = -30.0f;
        u->linkInput = 0.0f;
    }

    std::vector<float> a (8192), b (8192);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * (double) i / 48000.0);
        b[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 70.0 * (double) i / 48000.0);
    }
    auto outA = a, outB = b;

    for (const auto n : { 0, 8192 })
    {
        processOneAtATime (singleA, a.data(), singleB, b.data(), n);
        UnmudProcessor::processPair (pairedA, outA.data(), pairedB, outB.data(), n);
    }

    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE (sameBits (a[i], outA[i])) << i;
        ASSERT_TRUE (sameBits (b[i], outB[i])) << i;
    }
    expectSameState (singleA, pairedA);
    expectSameState (singleB, pairedB);
    EXPECT_LT (singleA.meterGainDb, -1.0f);
}
