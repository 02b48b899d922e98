#include "ReferenceRenderings.h"
#include "TestSupport.h"

#include <cmath>

// UNMUD rendered from fixed inputs and settings, compared with renderings kept from a
// trusted build. How the reducer computes is tuned for speed; these renderings pin what
// it must keep doing, through cuts that deepen and release, knob glides, switching off
// and on, linking and awkward block sizes.
namespace
{
constexpr int referenceStride = 53; // sampled points: every 53rd sample

// Deterministic low-heavy test signal: an open E and a 120 Hz tone under noise bursts,
// with a quiet spell (the cut releases) and a loud return.
float testInput (int i, double fs)
{
    const auto t = (double) i / fs;
    const auto noise = ReferenceRenderings::hashNoise (i);
    const auto level = t < 0.5 ? 0.6f : (t < 0.8 ? 0.01f : 0.9f);
    const auto burst = std::fmod (t, 0.25) < 0.04 ? 0.3f : 0.02f;
    const auto tone = (float) (0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.4 * t)
                               + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * t));
    return level * tone + burst * noise;
}

struct Scene
{
    const char* name;
    double rate;
    bool wander;
    float linkFrom; // the link knob from 0.6 s on (0 before)
};

constexpr Scene scenes[] = {
    { "processorLike48k", 48000.0, false, 0.0f },
    { "wander44k", 44100.0, true, 1.0f },
    { "wander96k", 96000.0, true, 0.0f },
};

std::vector<float> render (const Scene& scene)
{
    static constexpr int pattern[] = { 128, 37, 480, 1, 200, 64, 333, 7 };
    const auto total = (int) (1.4 * scene.rate);

    UnmudProcessor u;
    u.prepare (scene.rate);
    juce::AudioBuffer<float> buffer (1, 480);
    std::vector<float> out;
    int blockIndex = 0;
    for (int pos = 0; pos < total; ++blockIndex)
    {
        const auto n = juce::jmin (scene.wander ? pattern[blockIndex % 8] : 128, total - pos);
        const auto t = (double) pos / scene.rate;
        u.thresholdInput = t < 0.3 ? -24.0f : -15.0f;
        u.rangeInput = 12.0f;
        u.enableInput = t >= 1.0 && t < 1.15 ? 0.0f : 1.0f;
        u.linkInput = t < 0.6 ? 0.0f : scene.linkFrom;

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, 0, n);
        for (int i = 0; i < n; ++i)
            view.setSample (0, i, testInput (pos + i, scene.rate));
        u.process (view);
        out.insert (out.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
        pos += n;
    }
    return out;
}

std::vector<float> sampledPoints (const std::vector<float>& signal)
{
    return ReferenceRenderings::sampledPoints (signal, referenceStride);
}
} // namespace

#include "UnmudReferenceData.h"

// With JOXTRAM_WRITE_UNMUD_REFERENCE set to a path, the renderings of this build are
// written there as a new UnmudReferenceData.h.
TEST (UnmudReference, WriteRenderingsWhenAsked)
{
    const auto* path = std::getenv ("JOXTRAM_WRITE_UNMUD_REFERENCE");
    if (path == nullptr)
        GTEST_SKIP() << "set JOXTRAM_WRITE_UNMUD_REFERENCE to write the reference data";

    std::vector<ReferenceRenderings::NamedPoints> renderings;
    for (const auto& scene : scenes)
        renderings.emplace_back (scene.name, sampledPoints (render (scene)));
    ReferenceRenderings::writeHeader (path, "UnmudReference.WriteRenderingsWhenAsked", "unmudReferenceData", renderings);
}

// The renderings must match the kept ones to within 1e-6 of their peak (-120 dB): far
// below anything audible, far above the float rounding that another form of the same
// arithmetic (an inline power, reordered sums) leaves in the cut filter's coefficients.
TEST (UnmudReference, RenderingsMatchTheKeptOnes)
{
    ASSERT_EQ (std::size (scenes), std::size (unmudReferenceData));
    for (size_t s = 0; s < std::size (scenes); ++s)
    {
        SCOPED_TRACE (scenes[s].name);
        ASSERT_STREQ (unmudReferenceData[s].name, scenes[s].name);
        const auto points = sampledPoints (render (scenes[s]));
        const auto& kept = unmudReferenceData[s].points;
        ASSERT_EQ (points.size(), kept.size());

        auto peak = 0.0f;
        for (const auto v : kept)
            peak = juce::jmax (peak, std::abs (v));
        ASSERT_GT (peak, 0.1f);

        auto worst = 0.0f;
        for (size_t i = 0; i < kept.size(); ++i)
            worst = juce::jmax (worst, std::abs (points[i] - kept[i]));
        EXPECT_LE (worst, 1.0e-6f * peak);
    }
}
