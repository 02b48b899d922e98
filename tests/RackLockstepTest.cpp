#include "RackChorus.h"
#include "RackDelay.h"
#include "TestSupport.h"

#include <random>

// The rack's time effects take shortcuts when their controls rest (whole-block passes, two
// channels or voices stepped together). These must give exactly the samples of the plain
// sample-by-sample forms, not merely close ones: the kept renderings allow almost no drift.
namespace
{
constexpr int blockSizes[] = { 1, 7, 64, 128, 513, 128, 64 };
constexpr int largestBlock = 513;

// One TIME delay driven as the rack drives it, engaged and past its first echo.
struct Delay
{
    RackDelay delay;

    explicit Delay (double rate)
    {
        delay.prepare ({ rate, (juce::uint32) largestBlock, 2 });
        delay.engage.setCurrentAndTargetValue (1.0f);
        delay.feedbackEngage.setCurrentAndTargetValue (1.0f);
        delay.firstEchoGain.setCurrentAndTargetValue (1.0f);
    }
};

struct DelaySettings
{
    float timeMs, mix, feedback, level, depth;
    bool synced, modulationMode, stereoMode;
};
} // namespace

TEST (RackLockstep, DelayAtRestGivesTheSamplesOfTheSampleBySampleForm)
{
    // The sample-by-sample form runs whenever the first echo is awaited; arming it before
    // every block keeps the second delay on that form throughout, while the first takes
    // the whole-block form wherever its controls rest.
    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto channels : { 2, 1 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s)");
            Delay fast (rate), plain (rate);
            std::mt19937 rng ((unsigned) channels * 31u + (unsigned) rate);
            std::uniform_real_distribution<float> u (0.0f, 1.0f);
            std::normal_distribution<float> noise (0.0f, 0.3f);

            juce::AudioBuffer<float> a (channels, largestBlock), b (channels, largestBlock);
            DelaySettings s { 250.0f, 0.5f, 0.6f, 1.0f, 0.5f, false, false, true };
            int steadyBlocks = 0;
            for (int block = 0; block < 600; ++block)
            {
                // New settings every 30 blocks (about 90 ms), held in between: the ramps
                // move (for up to 80 ms after a new time), then rest.
                if (block % 30 == 0)
                {
                    s.timeMs = block % 90 == 0 ? 20.0f + 1900.0f * u (rng) : s.timeMs;
                    s.mix = u (rng);
                    s.feedback = 1.5f * u (rng);
                    s.level = 0.25f + u (rng);
                    s.depth = u (rng) < 0.2f ? 0.0f : u (rng);
                    s.synced = u (rng) < 0.3f;
                    s.modulationMode = u (rng) < 0.5f;
                    s.stereoMode = u (rng) < 0.6f;
                }
                for (auto* d : { &fast.delay, &plain.delay })
                {
                    d->timeMs.setTargetValue (s.timeMs);
                    d->mix.setTargetValue (s.mix);
                    d->feedback.setTargetValue (s.feedback);
                    d->level.setTargetValue (s.level);
                    d->modDepth.setTargetValue (s.depth);
                    d->tempoSynced = s.synced;
                }
                plain.delay.firstEchoArmed = true;

                const auto n = blockSizes[block % 7];
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        a.setSample (ch, i, noise (rng));
                if (block % 50 == 7)
                    a.setSample (0, n / 2, std::numeric_limits<float>::quiet_NaN());
                for (int ch = 0; ch < channels; ++ch)
                    b.copyFrom (ch, 0, a, ch, 0, n);

                const auto wasAtRest = ! fast.delay.timeMs.isSmoothing() && ! fast.delay.mix.isSmoothing()
                                       && ! fast.delay.feedback.isSmoothing() && ! fast.delay.modDepth.isSmoothing();
                for (auto [d, buffer] : { std::pair { &fast.delay, &a }, std::pair { &plain.delay, &b } })
                {
                    juce::dsp::AudioBlock<float> audio (buffer->getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                    d->process (juce::dsp::ProcessContextReplacing<float> (audio), rate, s.modulationMode, s.stereoMode);
                }
                steadyBlocks += wasAtRest ? 1 : 0;

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;
            }
            // Most blocks rested, so the whole-block form was really compared.
            EXPECT_GT (steadyBlocks, 300);
        }
    }
}

TEST (RackLockstep, ChorusVoicesInPairsGiveTheSamplesOfOneAtATime)
{
    for (const auto rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        RackChorus::Voice pairLeft, pairRight, singleLeft, singleRight;
        for (auto* v : { &pairLeft, &pairRight, &singleLeft, &singleRight })
        {
            v->prepare (rate, largestBlock);
            v->setMix (1.0f);
        }
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> u (0.0f, 1.0f);
        std::normal_distribution<float> noise (0.0f, 0.3f);
        std::vector<float> a (largestBlock), b (largestBlock), c (largestBlock), d (largestBlock);

        for (int block = 0; block < 300; ++block)
        {
            // Rates, depths and feedback move now and then (feedback on one side only at
            // times, so one line ramps while the other rests); the centres jump.
            if (block % 20 == 0)
            {
                const auto rateLeft = 10.0f * u (rng), rateRight = 10.0f * u (rng);
                const auto depthLeft = u (rng), depthRight = u (rng);
                const auto centre = 1.0f + 30.0f * u (rng);
                const auto feedbackLeft = u (rng) < 0.5f ? 0.25f : -0.3f;
                const auto feedbackRight = u (rng) < 0.5f ? 0.3f : -0.36f;
                for (auto [left, right] : { std::pair { &pairLeft, &pairRight }, std::pair { &singleLeft, &singleRight } })
                {
                    left->setRate (rateLeft);
                    right->setRate (rateRight);
                    left->setDepth (depthLeft);
                    right->setDepth (depthRight);
                    left->setCentreDelay (centre);
                    right->setCentreDelay (centre + 0.9f);
                    left->setFeedback (feedbackLeft);
                    right->setFeedback (feedbackRight);
                    left->setMix (block % 60 == 0 ? 0.5f : 1.0f);
                }
            }
            if (block == 150)
                for (auto* v : { &pairLeft, &pairRight, &singleLeft, &singleRight })
                    v->reset();

            const auto n = blockSizes[block % 7];
            for (int i = 0; i < n; ++i)
            {
                a[(size_t) i] = c[(size_t) i] = noise (rng);
                b[(size_t) i] = d[(size_t) i] = noise (rng);
            }
            RackChorus::Voice::processPair (pairLeft, a.data(), pairRight, b.data(), n);
            singleLeft.process (c.data(), n);
            singleRight.process (d.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (a[(size_t) i], c[(size_t) i]) << "block " << block << " sample " << i;
                ASSERT_EQ (b[(size_t) i], d[(size_t) i]) << "block " << block << " sample " << i;
            }
        }
    }
}
