#include "DecayMapping.h"
#include "FloodReverbEngine.h"
#include "ReverbTestSupport.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

// Reaches the engine's private layout and derived values.
struct FloodReverbEngineTestAccess
{
    explicit FloodReverbEngineTestAccess (FloodReverbEngine& e) : engine (e) {}
    FloodReverbEngine& engine;

    std::vector<int> lineSizes() const
    {
        auto& e = engine;
        return { e.preDelayLine.size, e.earlyLine.size, e.inputAllpasses[0].size, e.inputAllpasses[1].size,
                 e.inputAllpasses[2].size, e.earlyAllpass.size, e.loopLine.size, e.tailLine.size,
                 e.loopAllpasses[0].size, e.loopAllpasses[1].size, e.loopAllpasses[2].size,
                 e.tailAllpasses[0].size, e.tailAllpasses[1].size,
                 e.sideAllpasses[0].size, e.sideAllpasses[1].size, e.sideAllpasses[2].size };
    }
    float tapSamples (int i) const { return engine.tapSamples[i]; }
    float earlyTapSamples (int i) const { return engine.earlyTapSamples[i]; }
    float seasonSamples (int i) const { return engine.seasonSamples[i]; }
    float tailDelaySamples (int i) const { return engine.tailDelaySamples[i]; }
    float modDepthSamples (int i) const { return engine.modDepthSamples[i]; }
    const FloodAllpassLine& inputAllpass (int i) const { return engine.inputAllpasses[i]; }
    const FloodAllpassLine& loopAllpass (int i) const { return engine.loopAllpasses[i]; }
    float sideToneCoefficient() const { return engine.sideToneCoefficient; }
    float outputToneCoefficient() const { return engine.outputToneCoefficient; }
    float apertureCoefficient() const { return engine.apertureCoefficient; }
    float tailDampingCoefficient() const { return engine.tailDampingCoefficient; }

    std::vector<const FloodDelayLine*> lines() const
    {
        auto& e = engine;
        return { &e.preDelayLine, &e.earlyLine, &e.inputAllpasses[0], &e.inputAllpasses[1], &e.inputAllpasses[2],
                 &e.earlyAllpass, &e.loopLine, &e.tailLine, &e.loopAllpasses[0], &e.loopAllpasses[1],
                 &e.loopAllpasses[2], &e.tailAllpasses[0], &e.tailAllpasses[1],
                 &e.sideAllpasses[0], &e.sideAllpasses[1], &e.sideAllpasses[2] };
    }
    void takeEverySampleOnItsOwn() { engine.everySampleOnItsOwn = true; }

    std::vector<float> filterStates() const
    {
        auto& e = engine;
        return { e.inputDcState[0], e.inputDcState[1], e.bandwidthState, e.dampingState, e.bassState,
                 e.loopDcState[0], e.loopDcState[1], e.tailDampingState, e.tailDcState[0], e.tailDcState[1],
                 e.sideToneState, e.outputToneState[0], e.outputToneState[1], e.apertureState[0], e.apertureState[1] };
    }
};

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

FloodReverbEngine::Tuning wetOnly()
{
    FloodReverbEngine::Tuning t;
    t.Wet = 1.0f;
    t.Dry = 0.0f;
    t.PredelayMs = 0.0f;
    return t;
}

// Runs an impulse through the engine and returns the summed output energy per sample.
std::vector<double> impulseEnergy (FloodReverbEngine& engine, double sampleRate, double seconds, bool stereo)
{
    const auto total = (int) (seconds * sampleRate);
    std::vector<double> energy ((size_t) total);
    std::vector<float> left (256), right (256);
    for (int pos = 0; pos < total; pos += 256)
    {
        const auto n = std::min (256, total - pos);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        if (pos == 0)
            left[0] = right[0] = 1.0f;
        if (stereo)
            engine.processStereo (left.data(), right.data(), n);
        else
            engine.processMono (left.data(), n);
        for (int i = 0; i < n; ++i)
            energy[(size_t) (pos + i)] = (double) left[(size_t) i] * left[(size_t) i]
                                         + (stereo ? (double) right[(size_t) i] * right[(size_t) i] : 0.0);
    }
    return energy;
}

// Every loop, tail and allpass gain at the top of its range, the input driven hardest.
FloodReverbEngine::Tuning topOfEveryFeedbackRange()
{
    auto t = FloodReverbEngine::Tuning {};
    t.Decay = 1.0f;
    t.DecayMaxSeconds = 20.0f;
    t.FeedbackFloor = 0.95f;
    t.FeedbackCeiling = 1.0f;
    t.BassMult = 4.0f;
    t.InputDrive = 2.0f;
    t.TailExtSend = 1.0f;
    t.TailExtMix = 1.0f;
    t.TailExtRt60 = 20.0f;
    t.LateDiffusion = 1.0f;
    t.EarlyDiffusion = 1.0f;
    t.ModDepth = 1.0f;
    t.LoopAp1Gain = t.LoopAp2Gain = t.LoopAp3Gain = 0.95f;
    t.Dry = 1.0f;
    return t;
}

void processNoise (FloodReverbEngine& engine, int numSamples, float amplitude, unsigned seed, bool stereo = true)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> left (512), right (512);
    for (int pos = 0; pos < numSamples; pos += 512)
    {
        const auto n = std::min (512, numSamples - pos);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = dist (random);
            right[(size_t) i] = dist (random);
        }
        if (stereo)
            engine.processStereo (left.data(), right.data(), n);
        else
            engine.processMono (left.data(), n);
    }
}
} // namespace

//==============================================================================
TEST (FloodReverbEngine, LinesAreSizedFromTheRate)
{
    // Sizes are the ceiling of the single-precision product rate × seconds plus a margin,
    // in the order pre-delay, early, input allpasses ×3, early allpass, loop, tail,
    // loop allpasses ×3, tail allpasses ×2, side allpasses ×3.
    const std::vector<int> expected[] = {
        { 11482, 4426, 1347, 1347, 1347, 818, 463066, 551266, 8315, 10079, 11843, 6198, 7963, 1083, 554, 1083 },
        { 12496, 4816, 1464, 1464, 1464, 888, 504016, 600016, 9048, 10968, 12888, 6744, 8664, 1176, 600, 1176 },
        { 24976, 9616, 2904, 2904, 2904, 1752, 1008016, 1200016, 18072, 21912, 25752, 13464, 17304, 2328, 1176, 2328 },
    };

    auto engine = std::make_unique<FloodReverbEngine>();
    for (size_t r = 0; r < 3; ++r)
    {
        engine->prepare (rates[r]);
        EXPECT_EQ (FloodReverbEngineTestAccess (*engine).lineSizes(), expected[r]) << rates[r];
    }
}

TEST (FloodReverbEngine, DefaultRecordGivesItsDerivedValuesAtEveryRate)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    for (const auto fs : rates)
    {
        SCOPED_TRACE (fs);
        engine->prepare (fs);
        engine->setTuning (FloodReverbEngine::Tuning {});
        FloodReverbEngineTestAccess access (*engine);
        const auto perMs = (float) fs / 1000.0f;

        // Feedback: the decay law asks for more than the ceilings allow (0.85 - 0.01 × 0.3
        // and that plus 0.006 × S for the bass band).
        EXPECT_NEAR (engine->getMainFeedbackTarget(), 0.847f, 1.0e-6f);
        EXPECT_NEAR (engine->getBassFeedbackTarget(), 0.847f + 0.006f * 0.5191f, 2.0e-5f);
        EXPECT_NEAR (engine->getTailSendTarget(), 0.4746f, 1.0e-4f);
        EXPECT_NEAR (engine->getTailMixTarget(), 0.2180f, 1.0e-4f);
        EXPECT_FLOAT_EQ (engine->getTailFeedbackTarget(), 0.28f);
        EXPECT_NEAR (engine->getDecayShapeTarget(), std::pow (0.5191f, 1.1f), 1.0e-4f);

        // Lengths in samples follow the rate.
        EXPECT_NEAR (engine->getLoopSamples(), 57.0f * perMs, 1.0e-3f);
        EXPECT_NEAR (access.tapSamples (0), 57.0f * 0.953241f * perMs, 0.01f);
        EXPECT_NEAR (access.tailDelaySamples (0), 230.0f * perMs, 0.01f);
        EXPECT_NEAR (access.tailDelaySamples (1), 0.62f * 230.0f * perMs, 0.01f);
        EXPECT_NEAR (access.tailDelaySamples (2), 0.84f * 230.0f * perMs, 0.01f);
        EXPECT_NEAR (access.inputAllpass (0).delaySamples, 3.15f * perMs, 1.0e-3f);
        EXPECT_NEAR (access.loopAllpass (2).delaySamples, 73.0f * perMs, 1.0e-2f);
        EXPECT_FLOAT_EQ (access.loopAllpass (0).gain, -0.67f);
        const auto H = 0.65f * 0.6f;
        EXPECT_NEAR (access.modDepthSamples (0), (0.2f + 1.1f * H) * 1.0556f * perMs, 1.0e-3f);
        EXPECT_NEAR (access.modDepthSamples (3), (0.1f + 0.48f * H) * perMs, 1.0e-3f);

        // Filter corners through the one-pole mapping.
        const auto s12 = std::pow (0.5191f, 1.2f);
        const auto tilt = 0.45f * (1.0f - 0.54f);
        const auto ot = 0.1f + 0.08f * 0.5f;
        EXPECT_NEAR (access.outputToneCoefficient(), onePoleCoefficientForHz (14500.0f - (0.55f * ot + tilt) * 12800.0f + 2200.0f * s12, (float) fs), 1.0e-4f);
        EXPECT_NEAR (access.apertureCoefficient(), onePoleCoefficientForHz (5500.0f, (float) fs), 1.0e-6f);

        // Below the ceilings the decay law's own gains show: 4.894 s at knob 0.68.
        auto open = FloodReverbEngine::Tuning {};
        open.FeedbackCeiling = 0.968f;
        engine->setTuning (open);
        EXPECT_NEAR (mapDecayKnobToSeconds (0.68f, 0.1f, 3.0f, 10.0f), 4.894f, 1.0e-3f);
        EXPECT_NEAR (engine->getMainFeedbackTarget(), 0.9294f, 1.0e-4f);
        EXPECT_NEAR (engine->getBassFeedbackTarget(), 0.9506f, 1.0e-4f);
    }
}

TEST (FloodReverbEngine, DecayLawFollowsTheKnobMapping)
{
    // With the ceiling out of the way the loop gains are those that reach -60 dB after the
    // knob's time, stretched by the decay shape and the damping.
    auto engine = std::make_unique<FloodReverbEngine>();
    engine->prepare (48000.0);
    for (const auto knob : { 0.2f, 0.5f, 0.68f, 0.9f })
    {
        SCOPED_TRACE (knob);
        auto t = FloodReverbEngine::Tuning {};
        t.Decay = knob;
        t.FeedbackCeiling = 0.968f;
        t.Damping = 0.0f;
        engine->setTuning (t);

        const auto rt = mapDecayKnobToSeconds (knob, 0.1f, 3.0f, 10.0f);
        const auto S = FloodReverbEngine::decayShapeForKnob (knob);
        const auto rtMain = rt * (1.0f + 0.1f * S) * 1.08f;
        const auto rtBass = (1.0f + std::pow (knob, 0.65f) * 0.6f) * rt * (1.02f + 0.12f * S);
        const auto expectedMain = std::pow (10.0f, -3.0f * 0.057f / rtMain);
        const auto expectedBass = std::pow (10.0f, -3.0f * 0.057f / rtBass);
        EXPECT_NEAR (engine->getMainFeedbackTarget(), juce::jmin (expectedMain, 0.968f), 1.0e-5f);
        EXPECT_NEAR (engine->getBassFeedbackTarget(), juce::jmin (expectedBass, 0.968f + 0.006f * S), 1.0e-5f);
        EXPECT_LE (engine->getMainFeedbackTarget(), 0.968f);
        EXPECT_LE (engine->getBassFeedbackTarget(), 0.974f);
    }
}

TEST (FloodReverbEngine, FeedbackFloorAndCeilingsBoundTheLoopGains)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    auto t = FloodReverbEngine::Tuning {};

    // A floor of 0.95 with a short decay pins both gains at the floor.
    t.Decay = 0.0f;
    t.FeedbackFloor = 0.95f;
    engine->setTuning (t);
    EXPECT_FLOAT_EQ (engine->getMainFeedbackTarget(), 0.95f);
    EXPECT_FLOAT_EQ (engine->getBassFeedbackTarget(), 0.95f);

    // A ceiling above 0.968 acts as 0.968 less 0.01 × Damping; the bass band never passes 0.974.
    t.FeedbackFloor = 0.0f;
    t.Decay = 1.0f;
    t.DecayMinSeconds = 5.0f;
    t.DecayMidSeconds = 50.0f;
    t.DecayMaxSeconds = 500.0f;
    t.BassMult = 4.0f;
    t.FeedbackCeiling = 2.0f;
    t.Damping = 0.5f;
    engine->setTuning (t);
    EXPECT_FLOAT_EQ (engine->getMainFeedbackTarget(), 0.968f - 0.005f);
    EXPECT_LE (engine->getBassFeedbackTarget(), 0.974f);
    EXPECT_NEAR (engine->getBassFeedbackTarget(), 0.963f + 0.006f, 1.0e-6f);

    // The tail loop never exceeds 0.28 per pass, even with its longest time.
    t = FloodReverbEngine::Tuning {};
    t.TailExtRt60 = 20.0f;
    t.TailExtDelayMs = 230.0f;
    engine->setTuning (t);
    EXPECT_FLOAT_EQ (engine->getTailFeedbackTarget(), 0.28f);
}

TEST (FloodReverbEngine, OnePoleCoefficientClampsItsInputs)
{
    EXPECT_NEAR (onePoleCoefficientForHz (1000.0f, 48000.0f), 1.0f - std::exp (-juce::MathConstants<float>::twoPi / 48.0f), 1.0e-6f);
    EXPECT_FLOAT_EQ (onePoleCoefficientForHz (5.0f, 48000.0f), onePoleCoefficientForHz (20.0f, 48000.0f));
    EXPECT_FLOAT_EQ (onePoleCoefficientForHz (30000.0f, 96000.0f), onePoleCoefficientForHz (20000.0f, 96000.0f));
    EXPECT_FLOAT_EQ (onePoleCoefficientForHz (1000.0f, 0.0f), 0.999f);
    EXPECT_FLOAT_EQ (onePoleCoefficientForHz (20.0f, 1.0e9f), 0.001f);
}

TEST (FloodReverbEngine, DecayShapeRunsThroughItsAnchors)
{
    EXPECT_FLOAT_EQ (FloodReverbEngine::decayShapeForKnob (0.0f), 0.0f);
    EXPECT_NEAR (FloodReverbEngine::decayShapeForKnob (0.5f), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (FloodReverbEngine::decayShapeForKnob (1.0f), 1.0f);
    EXPECT_NEAR (FloodReverbEngine::decayShapeForKnob (0.68f), 0.5191f, 1.0e-4f);
    EXPECT_FLOAT_EQ (FloodReverbEngine::decayShapeForKnob (-3.0f), 0.0f);
    EXPECT_FLOAT_EQ (FloodReverbEngine::decayShapeForKnob (std::nanf ("")), 0.0f);
}

TEST (FloodReverbEngine, LayoutSeedQuantisesToOneOf1024Layouts)
{
    struct Case { float seed; int q; };
    for (const auto& c : { Case { 0.5f, 512 }, Case { 0.5004f, 512 }, Case { 0.502f, 514 }, Case { 1.0f, 1023 },
                           Case { 0.0f, 0 }, Case { -2.0f, 0 }, Case { 7.0f, 1023 }, Case { std::nanf (""), 0 } })
        EXPECT_EQ (FloodReverbEngine::quantiseLayoutSeed (c.seed), c.q) << c.seed;

    auto engine = std::make_unique<FloodReverbEngine>();
    EXPECT_NEAR (engine->getLayoutJitter (0), 0.953241f, 1.0e-6f);
    const float signs1023[] = { -1.0f, 1.0f, 1.0f, -1.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (engine->getLayoutSign (i), signs1023[i]) << i;

    auto t = FloodReverbEngine::Tuning {};
    t.LayoutSeed = 0.5f;
    engine->setTuning (t);
    EXPECT_NEAR (engine->getLayoutJitter (0), 0.992818f, 1.0e-6f);
    const float signs512[] = { -1.0f, 1.0f, -1.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (engine->getLayoutSign (i), signs512[i]) << i;

    // Seeds that share a quantised value share a layout; every jitter stays within its depth.
    float before[13];
    for (int i = 0; i < 13; ++i)
        before[i] = engine->getLayoutJitter (i);
    t.LayoutSeed = 0.5004f;
    engine->setTuning (t);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (engine->getLayoutJitter (i), before[i]) << i;
    t.LayoutSeed = 0.502f;
    engine->setTuning (t);
    EXPECT_NE (engine->getLayoutJitter (0), before[0]);
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR (engine->getLayoutJitter (i), 1.0f, 0.09f) << i;
}

TEST (FloodReverbEngine, SilenceStaysExactlySilent)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    engine->prepare (48000.0);
    for (const auto stereo : { true, false })
    {
        engine->reset();
        std::vector<float> left (48000, 0.0f), right (48000, 0.0f);
        if (stereo)
            engine->processStereo (left.data(), right.data(), 48000);
        else
            engine->processMono (left.data(), 48000);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f) << i;
    }
}

TEST (FloodReverbEngine, ImpulseArrivesNoEarlierThanTheFirstEarlyTap)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    for (const auto fs : rates)
    {
        SCOPED_TRACE (fs);
        engine->prepare (fs);
        engine->setTuning (wetOnly());
        engine->prepare (fs);
        const auto firstTap = FloodReverbEngineTestAccess (*engine).earlyTapSamples (0);

        const auto n = (int) (0.02 * fs);
        std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);
        left[0] = right[0] = 1.0f;
        engine->processStereo (left.data(), right.data(), n);

        // A read after the write at distance d returns the sample written d - 1 samples before.
        const auto onset = firstIndexAbove (left.data(), n, 0.0f);
        EXPECT_GE (onset, (int) std::floor (firstTap) - 1);
        EXPECT_LE (onset, (int) std::ceil (firstTap));
    }
}

TEST (FloodReverbEngine, WetZeroDryOneIsTheIdentity)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    auto t = FloodReverbEngine::Tuning {};
    t.Wet = 0.0f;
    t.Dry = 1.0f;
    engine->setTuning (t);
    engine->prepare (48000.0);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> left (4096), right (4096);
    for (auto& x : left)
        x = dist (random);
    for (auto& x : right)
        x = dist (random);
    auto l = left, r = right, m = left;
    engine->processStereo (l.data(), r.data(), 4096);
    engine->processMono (m.data(), 4096);
    EXPECT_EQ (l, left);
    EXPECT_EQ (r, right);
    EXPECT_EQ (m, left);
}

TEST (FloodReverbEngine, WidthBlendsTheSidesLinearly)
{
    // With the output polarity, tone and aperture out of the way, the signal before the
    // final tanh is the width matrix applied to mid ± side.
    auto run = [] (float width)
    {
        auto engine = std::make_unique<FloodReverbEngine>();
        auto t = wetOnly();
        t.Width = width;
        t.OutputPolarity = 0.0f;
        t.OutputTone = 0.0f;
        t.Voicing = 0.0f;
        t.Aperture = 0.0f;
        engine->setTuning (t);
        engine->prepare (48000.0);
        std::vector<float> left (9600, 0.0f), right (9600, 0.0f);
        left[0] = 0.5f;
        right[0] = -0.2f;
        engine->processStereo (left.data(), right.data(), 9600);
        for (auto* channel : { &left, &right })
            for (auto& x : *channel)
                x = std::atanh (x);
        return std::make_pair (left, right);
    };

    const auto one = run (1.0f);
    const auto zero = run (0.0f);
    const auto two = run (2.0f);
    double energy = 0.0;
    for (size_t i = 0; i < one.first.size(); ++i)
    {
        const auto L = one.first[i], R = one.second[i];
        energy += (double) L * L;
        // atanh of a float near ±1 loses precision; these stay far below that.
        EXPECT_NEAR (zero.first[i], 0.5f * (L + R), 1.0e-5f) << i;
        EXPECT_EQ (zero.first[i], zero.second[i]) << i;
        EXPECT_NEAR (two.first[i], 1.5f * L - 0.5f * R, 1.0e-5f) << i;
        EXPECT_NEAR (two.second[i], 1.5f * R - 0.5f * L, 1.0e-5f) << i;
    }
    EXPECT_GT (energy, 1.0e-3);
}

TEST (FloodReverbEngine, NonFiniteInputOnlyTouchesItsOwnSample)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    engine->prepare (48000.0);
    std::vector<float> left (4800, 0.1f), right (4800, 0.1f);
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    engine->processStereo (left.data(), right.data(), 4800);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The dry term multiplies the broken sample even at dry 0.
        EXPECT_EQ (std::isfinite (left[i]), i != 100) << i;
        EXPECT_EQ (std::isfinite (right[i]), i != 200) << i;
    }
}

TEST (FloodReverbEngine, ResetSoundsLikeAFreshEngine)
{
    // Only the readable end of the long lines is cleared on reset; what lies beyond must
    // never be heard. The longest reads (loop 500 ms, taps 350 ms, tail 480 ms) and a
    // buffer filled end to end with noise make any stale sample show.
    auto t = wetOnly();
    t.LoopMs = 500.0f;
    t.TapLMs = t.TapRMs = t.Tap3Ms = t.Tap4Ms = 350.0f;
    t.TailExtDelayMs = 480.0f;
    t.TailExtMix = 1.0f;
    t.TailExtSend = 1.0f;
    t.SeasonTapMs = t.SeasonTap2Ms = 220.0f;

    const auto fs = 48000.0;
    auto used = std::make_unique<FloodReverbEngine>();
    used->setTuning (t);
    used->prepare (fs);
    processNoise (*used, (int) (13.0 * fs), 1.0f, 7);
    used->reset();

    // Preparing twice settles the line positions, which glide after a change of rate.
    auto fresh = std::make_unique<FloodReverbEngine>();
    fresh->setTuning (t);
    fresh->prepare (fs);
    fresh->prepare (fs);

    const auto a = impulseEnergy (*used, fs, 1.5, true);
    const auto b = impulseEnergy (*fresh, fs, 1.5, true);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
}

TEST (FloodReverbEngine, MonoKernelContinuesTheStereoTail)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    engine->setTuning (wetOnly());
    engine->prepare (48000.0);

    std::vector<float> left (24000, 0.0f), right (24000, 0.0f);
    left[0] = right[0] = 1.0f;
    engine->processStereo (left.data(), right.data(), 24000);
    double before = 0.0;
    for (int i = 24000 - 2400; i < 24000; ++i)
        before += (double) left[(size_t) i] * left[(size_t) i];

    std::vector<float> mono (2400, 0.0f);
    engine->processMono (mono.data(), 2400);
    double after = 0.0;
    for (const auto x : mono)
        after += (double) x * x;

    // The same loop keeps ringing; only the output mix differs (the mono sum weighs the
    // taps differently), so the levels agree within a few dB, far from a restart.
    EXPECT_GT (after, before * 0.1);
    EXPECT_LT (after, before * 10.0);
}

TEST (FloodReverbEngine, MeasuredDecayFollowsTheKnob)
{
    // A plain loop: the loop allpasses reduced to pure 10 ms delays (gain 0), no damping,
    // no tail extension, no modulation, and a bass multiplier that gives both bands the
    // same time. Every remaining length is a whole number of samples at 44.1, 48 and
    // 96 kHz, so no interpolation loss shortens the tail. The decay law then predicts the
    // loop gain g per pass of the 60 ms loop line, and the decay-shape blend leaves
    // (1 - h) × g of it on the feedback tap. A pass takes 90 ms (60 + 3 × 10), so the
    // energy falls 60 dB after -3 × 0.09 / log10 ((1 - h) g) seconds. What is left over
    // (the season taps that leak in at about 1.5 %, the slight low-pass of the damping
    // filter at its widest, the fit of a -5..-25 dB line) stays within 8 %.
    auto engine = std::make_unique<FloodReverbEngine>();
    for (const auto fs : rates)
    {
        engine->prepare (fs);
        for (const auto knob : { 0.25f, 0.5f, 0.75f, 1.0f })
        {
            SCOPED_TRACE (juce::String (fs) + " Hz, knob " + juce::String (knob));
            auto t = wetOnly();
            t.Decay = knob;
            t.FeedbackCeiling = 0.968f;
            t.Damping = 0.0f;
            t.LoopMs = 60.0f;
            t.LoopAp1Ms = t.LoopAp2Ms = t.LoopAp3Ms = 10.0f;
            t.LoopAp1Gain = t.LoopAp2Gain = t.LoopAp3Gain = 0.0f;
            t.TailExtMix = 0.0f;
            t.TailExtSend = 0.0f;
            t.ModDepth = 0.0f;
            const auto S = FloodReverbEngine::decayShapeForKnob (knob);
            const auto mainStretch = (1.0f + 0.1f * S) * 1.08f;
            const auto bassStretch = 1.02f + 0.12f * S;
            t.BassMult = knob > 0.0f ? 1.0f + (mainStretch / bassStretch - 1.0f) / std::pow (knob, 0.65f) : 1.0f;
            engine->setTuning (t);
            engine->reset();

            const auto rt = mapDecayKnobToSeconds (knob, t.DecayMinSeconds, t.DecayMidSeconds, t.DecayMaxSeconds);
            const auto g = std::pow (10.0, -3.0 * 0.06 / (rt * mainStretch));
            ASSERT_LT (g, 0.968);
            const auto h = 0.08 * (1.0 - std::pow ((double) S, 1.1));
            const auto expected = -3.0 * 0.09 / std::log10 ((1.0 - h) * g);

            const auto measured = reverberationTimeFromEnergy (impulseEnergy (*engine, fs, 0.8 * expected + 0.5, true), fs);
            EXPECT_NEAR (measured / expected, 1.0, 0.08) << "measured " << measured << " s, expected " << expected << " s";
        }
    }
}

TEST (FloodReverbEngine, LongRunsAtTheTopOfEveryFeedbackRangeStayBounded)
{
    const auto t = topOfEveryFeedbackRange();

    auto engine = std::make_unique<FloodReverbEngine>();
    engine->setTuning (t);
    engine->prepare (48000.0);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> dist (-4.0f, 4.0f);
    std::vector<float> left (480), right (480), mono (480);
    for (int block = 0; block < 3000; ++block) // 30 s
    {
        const auto loud = block < 1500;
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = loud ? dist (random) : 0.0f;
            right[i] = loud ? dist (random) : 0.0f;
        }
        const auto inL = left, inR = right;
        engine->processStereo (left.data(), right.data(), 480);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // tanh bounds the wet part to ±1; the dry part is the input itself.
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << block;
            ASSERT_LE (std::abs (left[i] - inL[i]), 1.0f) << block;
            ASSERT_LE (std::abs (right[i] - inR[i]), 1.0f) << block;
            // Flushed states keep the tail out of the denormal range.
            ASSERT_TRUE (left[i] == 0.0f || std::abs (left[i]) >= std::numeric_limits<float>::min());
        }
    }

    // The mono kernel on the same state.
    for (int block = 0; block < 500; ++block)
    {
        for (auto& x : mono)
            x = dist (random);
        const auto in = mono;
        engine->processMono (mono.data(), 480);
        for (size_t i = 0; i < mono.size(); ++i)
            ASSERT_LE (std::abs (mono[i] - in[i]), 1.0f);
    }
}

// The network leaves out clamps of values it keeps within ±8 by construction (reads of
// the lines, one-pole steps, soft-clipped values). Hammered with input far beyond any
// signal, with broken samples and the hottest settings, every stored sample (the mirrored
// slots past the end included) and every filter state must still lie within ±8.
TEST (FloodReverbEngine, StoredValuesStayWithinTheirBoundsUnderAbuse)
{
    auto t = topOfEveryFeedbackRange();
    t.InputAp1Gain = t.InputAp2Gain = t.InputAp3Gain = -0.95f;
    t.SideApGain = 0.95f;
    t.Width = 2.0f;
    t.OutputTone = 0.0f;

    for (const auto stereo : { true, false })
    {
        SCOPED_TRACE (stereo);
        auto engine = std::make_unique<FloodReverbEngine>();
        engine->prepare (44100.0);
        engine->setTuning (t);
        FloodReverbEngineTestAccess access (*engine);

        std::mt19937 random (5);
        std::uniform_real_distribution<float> dist (-1.0e4f, 1.0e4f);
        std::vector<float> left (333), right (333);
        for (int block = 0; block < 400; ++block) // about 3 s
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                // Full-scale square bursts, huge noise and the odd broken sample.
                left[i] = block % 3 == 0 ? (i % 40 < 20 ? 1.0e4f : -1.0e4f) : dist (random);
                right[i] = 0.5f * left[i];
            }
            left[7] = std::numeric_limits<float>::quiet_NaN();
            right[100] = std::numeric_limits<float>::infinity();
            if (block == 200)
            {
                // A move of every position while the network runs hot.
                t.LoopMs = 23.0f;
                t.TailExtDelayMs = 60.0f;
                t.SeasonTapMs = 3.0f;
                engine->tuning = t;
                engine->updateCoefficients();
            }
            if (stereo)
                engine->processStereo (left.data(), right.data(), (int) left.size());
            else
                engine->processMono (left.data(), (int) left.size());
        }

        float largest = 0.0f;
        for (const auto* line : access.lines())
        {
            for (int i = 0; i < line->size + 2; ++i)
            {
                ASSERT_TRUE (std::abs (line->buffer[i]) <= 8.0f) << "slot " << i << " of " << line->size;
                largest = std::max (largest, std::abs (line->buffer[i]));
            }
            EXPECT_EQ (line->buffer[line->size], line->buffer[0]);
            EXPECT_EQ (line->buffer[line->size + 1], line->buffer[1]);
        }
        for (const auto s : access.filterStates())
            EXPECT_TRUE (std::abs (s) <= 8.0f) << s;
        // The abuse did drive the lines to their limits.
        EXPECT_EQ (largest, 8.0f);
    }
}

// A read placed once for a run of samples must land, bit for bit, where the sample-by-sample
// read does for every sample it claims, however the float rounding of the position changes
// with the write position: across powers of two, on both sides of the wrap, past 2^23
// (where the grid is a whole sample), for whole, half and arbitrary distances.
TEST (FloodReverbEngine, FixedReadsLandWhereEverySampleReadDoes)
{
    FloodDelayLine line;
    line.resize (9'700'000);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-8.0f, 8.0f);
    for (int i = 0; i < line.size + 2; ++i)
        line.buffer[i] = sample (random);

    std::vector<float> distances = { 1.0f, 1.5f, 2.0f, 2.5f, 37.25f, 4095.5f, 123456.789f, 2736.123f, 0.5f * (float) line.size + 0.3f,
                                      line.longestRead, line.longestRead - 0.7f };
    std::uniform_real_distribution<float> anyDistance (1.0f, line.longestRead);
    for (int i = 0; i < 20; ++i)
        distances.push_back (anyDistance (random));

    std::vector<int> starts = { 0, 2, 100, line.size - 64, line.size - 1 };
    for (int e = 1; e < 24; ++e)
        for (const auto offset : { -40, -3, 0 })
            for (const auto d : { 0.0f, 2736.123f, 123456.789f })
                starts.push_back ((1 << e) + offset + (int) d);

    int claimed = 0;
    for (const auto d : distances)
        for (auto w : starts)
        {
            w = juce::jlimit (0, line.size - 1, w);
            const auto n = std::min (64, line.size - w);
            FloodDelayLine::FixedRead read;
            const auto run = line.placeFixedRead (d, w, n, read);
            ASSERT_GE (run, 1);
            ASSERT_LE (run, n);
            claimed += run;
            for (int k = 0; k < run; ++k)
            {
                line.writeIndex = w + k;
                const auto expected = line.readClamped (d);
                const auto got = read.at (k);
                ASSERT_EQ (std::memcmp (&expected, &got, sizeof (float)), 0) << "d " << d << " w " << w << " k " << k;
            }
        }
    // Most runs cross no change of rounding and are claimed whole.
    EXPECT_GT (claimed, (int) (distances.size() * starts.size()) * 48);
}

// The network's runs of samples (reads placed once, passes over the run) must sound exactly
// like the sample-by-sample path: on noise and a sine, stereo and mono, through odd block
// sizes, while the settings move and glide and between moves where nothing glides. Short
// pre-delays, loops and early taps shorten the runs; a pre-delay of 0 skips the line.
TEST (FloodReverbEngine, RunsOfSamplesSoundExactlyLikeSampleBySample)
{
    for (const auto stereo : { true, false })
    {
        auto runs = std::make_unique<FloodReverbEngine>();
        auto single = std::make_unique<FloodReverbEngine>();
        for (auto* e : { runs.get(), single.get() })
            e->prepare (48000.0);
        FloodReverbEngineTestAccess (*single).takeEverySampleOnItsOwn();

        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> inLeft, inRight, outLeft[2], outRight[2];
        const int blockSizes[] = { 1, 7, 64, 128, 513, 128, 64, 7, 513, 1 };
        int position = 0, compared = 0;

        for (int move = 0; move < 10; ++move)
        {
            auto t = FloodReverbEngine::Tuning {};
            t.Dry = 0.3f;
            t.Decay = 0.1f * (float) move;
            t.Width = 0.2f * (float) move;
            t.ModRate = 0.1f * (float) (9 - move);
            t.ModDepth = move % 3 == 0 ? 1.0f : 0.4f;
            t.PredelayMs = move % 4 == 0 ? 0.0f : (move % 4 == 1 ? 0.05f : 40.0f * (float) move);
            t.LoopMs = move == 3 ? 20.0f : 57.0f + 10.0f * (float) move;
            t.EarlyTap1Ms = move == 5 ? 0.1f : 1.75f;
            t.SeasonTapMs = move == 6 ? 0.5f : 29.0f;
            t.InputAp1Ms = move == 7 ? 0.05f : 3.15f;
            t.TailExtDelayMs = 60.0f + 40.0f * (float) move;
            t.Voicing = 0.1f * (float) move;
            t.LayoutSeed = 0.1f * (float) move;
            for (auto* e : { runs.get(), single.get() })
                e->setTuning (t);

            // Half a second per setting: the glide and a stretch after it.
            for (int done = 0; done < 24000;)
            {
                const auto n = blockSizes[(size_t) ((position / 7 + done) % 10)];
                inLeft.resize ((size_t) n);
                inRight.resize ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    const auto s = 0.6f * std::sin (0.031f * (float) (position + i));
                    inLeft[(size_t) i] = move % 2 == 0 ? noise (random) : s;
                    inRight[(size_t) i] = move % 2 == 0 ? noise (random) : -s;
                }
                for (int e = 0; e < 2; ++e)
                {
                    outLeft[e] = inLeft;
                    outRight[e] = inRight;
                    auto& engine = e == 0 ? *runs : *single;
                    if (stereo)
                        engine.processStereo (outLeft[e].data(), outRight[e].data(), n);
                    else
                        engine.processMono (outLeft[e].data(), n);
                }
                ASSERT_EQ (std::memcmp (outLeft[0].data(), outLeft[1].data(), sizeof (float) * (size_t) n), 0)
                    << "stereo " << stereo << " move " << move << " at " << position;
                ASSERT_EQ (std::memcmp (outRight[0].data(), outRight[1].data(), sizeof (float) * (size_t) n), 0)
                    << "stereo " << stereo << " move " << move << " at " << position;
                position += n;
                done += n;
                compared += n;
            }
        }
        EXPECT_EQ (FloodReverbEngineTestAccess (*runs).filterStates(), FloodReverbEngineTestAccess (*single).filterStates());
        EXPECT_GT (compared, 200000);
    }
}
