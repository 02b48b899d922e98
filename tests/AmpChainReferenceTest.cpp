#include "../bench/AmpChainSettings.h"
#include "AmpChainTestSupport.h"
#include "ReferenceRenderings.h"

#include <cmath>

// Amplifier chains with their cabinets rendered from fixed inputs and settings, compared
// with renderings kept from a trusted build. How the chain computes is tuned for speed;
// these renderings pin what it must keep sounding like: both models, every stage of the
// chain, knob glides, the tube crossfade, odd block sizes and the tails after the input
// stops.
namespace
{
constexpr double referenceRate = 48000.0;
constexpr int referenceStride = 61; // sampled points: every 61st sample

// Deterministic guitar-like test signal: plucked notes with a noise attack, silent from
// 0.7 s on.
float testInput (int i)
{
    const auto t = (double) i / referenceRate;
    if (t >= 0.7)
        return 0.0f;
    const auto noise = ReferenceRenderings::hashNoise (i);
    const auto sinceNote = std::fmod (t, 0.35);
    const auto decay = (float) std::exp (-6.0 * sinceNote);
    const auto pitch = t < 0.35 ? 82.41 : 110.0;
    const auto tone = (float) (std::sin (2.0 * juce::MathConstants<double>::pi * pitch * t)
                               + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * pitch * t));
    return 0.4f * decay * tone + (sinceNote < 0.01 ? 0.2f * noise : 0.0f);
}

ProcessParams knobsPastNoon (bool is7170)
{
    return ampChainParams (is7170 ? plain7170 : plain777);
}

ProcessParams everything7170()
{
    return ampChainParams (everythingOf7170);
}

struct Scene
{
    const char* name;
    ProcessParams initial;
    bool wander;
    std::function<void (ProcessParams&, double seconds)> change; // applied from 0.4 s on
};

std::vector<Scene> scenes()
{
    auto mid3 = everything7170();
    mid3.devMidPosition = 3;
    return {
        { "plain777", knobsPastNoon (false), false, nullptr },
        { "plain7170", knobsPastNoon (true), false, nullptr },
        { "everything7170", everything7170(), false, nullptr },
        { "glides7170", everything7170(), true, [] (ProcessParams& p, double)
          {
              p.ampPresence = 9.0f;
              p.ampDepth = 2.0f;
              p.ampPowerAmp6L6 = false;
              p.shortRoomMix = 0.6f;
              p.ampBass = 3.0f;
          } },
        { "midPosition3", mid3, true, [] (ProcessParams& p, double) { p.ampBright = false; } },
        { "glides777", knobsPastNoon (false), true, [] (ProcessParams& p, double)
          {
              p.ampPresence = 1.0f;
              p.ampMaster = 9.0f;
              p.cabBlend = 0.8f;
          } },
    };
}

std::vector<float> render (const Scene& scene)
{
    static constexpr int pattern[] = { 128, 37, 480, 1, 200, 64, 333, 7 };
    const auto total = (int) (1.0 * referenceRate);

    auto rig = std::make_unique<ChainRig> (referenceRate, 480, scene.initial);
    std::vector<float> out ((size_t) total);
    for (int i = 0; i < total; ++i)
        out[(size_t) i] = testInput (i);

    auto changed = false;
    int blockIndex = 0;
    for (int pos = 0; pos < total; ++blockIndex)
    {
        const auto n = juce::jmin (scene.wander ? pattern[blockIndex % 8] : 128, total - pos);
        if (scene.change != nullptr && ! changed && pos >= (int) (0.4 * referenceRate))
        {
            scene.change (rig->params, (double) pos / referenceRate);
            rig->apply();
            changed = true;
        }
        renderChain (rig->chain, rig->params, out.data() + pos, n);
        pos += n;
    }
    return out;
}

std::vector<float> sampledPoints (const std::vector<float>& signal)
{
    return ReferenceRenderings::sampledPoints (signal, referenceStride);
}
} // namespace

#include "AmpChainReferenceData.h"

// With JOXTRAM_WRITE_AMP_REFERENCE set to a path, the renderings of this build are written
// there as a new AmpChainReferenceData.h.
TEST (AmpChainReference, WriteRenderingsWhenAsked)
{
    const auto* path = std::getenv ("JOXTRAM_WRITE_AMP_REFERENCE");
    if (path == nullptr)
        GTEST_SKIP() << "set JOXTRAM_WRITE_AMP_REFERENCE to write the reference data";

    std::vector<ReferenceRenderings::NamedPoints> renderings;
    for (const auto& scene : scenes())
        renderings.emplace_back (scene.name, sampledPoints (render (scene)));
    ReferenceRenderings::writeHeader (path, "AmpChainReference.WriteRenderingsWhenAsked", "ampChainReferenceData", renderings);
}

// The renderings must match the kept ones to within 1e-6 of their peak (-120 dB): far
// below anything audible, far above the float rounding that another form of the same
// arithmetic (reordered sums, a vectorised loop) leaves behind. Over the whole rendering
// and again over its last third, where only the cabinets' and the room's tails remain.
TEST (AmpChainReference, RenderingsMatchTheKeptOnes)
{
    const auto all = scenes();
    ASSERT_EQ (all.size(), std::size (ampChainReferenceData));
    for (size_t s = 0; s < all.size(); ++s)
    {
        SCOPED_TRACE (all[s].name);
        ASSERT_STREQ (ampChainReferenceData[s].name, all[s].name);
        const auto points = sampledPoints (render (all[s]));
        const auto& kept = ampChainReferenceData[s].points;
        ASSERT_EQ (points.size(), kept.size());

        const auto tailStart = kept.size() * 2 / 3;
        auto peak = 0.0f, tailPeak = 0.0f, worst = 0.0f, tailWorst = 0.0f;
        for (size_t i = 0; i < kept.size(); ++i)
        {
            const auto error = std::abs (points[i] - kept[i]);
            peak = juce::jmax (peak, std::abs (kept[i]));
            worst = juce::jmax (worst, error);
            if (i >= tailStart)
            {
                tailPeak = juce::jmax (tailPeak, std::abs (kept[i]));
                tailWorst = juce::jmax (tailWorst, error);
            }
        }

        ASSERT_GT (peak, 0.01f);
        EXPECT_LE (worst, 1.0e-6f * peak);
        EXPECT_LE (tailWorst, 1.0e-6f * tailPeak);
    }
}
