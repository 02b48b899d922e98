#include "FloodReverbEngine.h"
#include "ProcessParams.h"
#include "RackEffectsChain.h"
#include "RackSettings.h"
#include "ReferenceRenderings.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

// The rack's effects rendered from fixed inputs and settings, compared with renderings kept
// from a trusted build. The rack's arithmetic is tuned for speed over and over; these
// renderings pin what it must keep sounding like, through parameter glides, crossfades,
// odd block sizes and the tails after the input stops.
namespace
{
constexpr double referenceRate = 48000.0;
constexpr int referenceStride = 97; // sampled points: every 97th sample of each channel

struct Rendering
{
    std::vector<float> channels[2];
};

// Deterministic test signal: bursts of noise over a low sine, louder on the left, silent
// from 0.65 s on so that the tails are compared as well.
float testInput (int64_t i, int channel)
{
    const auto t = (double) i / referenceRate;
    if (t >= 0.65)
        return 0.0f;
    const auto noise = ReferenceRenderings::hashNoise (i, (unsigned long long) channel);
    const auto burst = std::fmod (t, 0.2) < 0.05 ? 0.4f : 0.02f;
    const auto tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 40.0 * channel) * t);
    return (channel == 0 ? 1.0f : 0.8f) * (burst * noise + tone);
}

// Block sizes that wander, so the per-block work is checked at awkward lengths too.
int blockLengthAt (int blockIndex, int maxBlock, bool wander)
{
    if (! wander)
        return maxBlock;
    static constexpr int pattern[] = { 128, 37, 480, 1, 200, 64, 333 };
    return juce::jmin (maxBlock, pattern[blockIndex % 7]);
}

using RackScene = std::function<void (ProcessParams&, double seconds)>;

// The rack as the processor drives it, with the settings applied before every block.
Rendering renderRack (const RackScene& settings, double seconds, bool wander)
{
    const auto maxBlock = wander ? 480 : 128;
    const juce::dsp::ProcessSpec processSpec { referenceRate, (juce::uint32) maxBlock, 2 };
    auto rack = std::make_unique<RackEffectsChain>();
    ProcessParams params;
    rack->prepare (processSpec);
    rack->updateParameters (RackSettings::rack (params), processSpec);

    const auto total = (int64_t) (seconds * referenceRate);
    Rendering out;
    juce::AudioBuffer<float> buffer (2, maxBlock);
    int blockIndex = 0;
    for (int64_t pos = 0; pos < total; ++blockIndex)
    {
        const auto n = (int) juce::jmin ((int64_t) blockLengthAt (blockIndex, maxBlock, wander), total - pos);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, testInput (pos + i, c));

        settings (params, (double) pos / referenceRate);
        rack->updateParameters (RackSettings::rack (params), processSpec);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);
        rack->process (juce::dsp::ProcessContextReplacing<float> (block), processSpec, RackSettings::blockModes (params));

        for (int c = 0; c < 2; ++c)
            out.channels[c].insert (out.channels[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
        pos += n;
    }
    return out;
}

// The FLOOD engine on its own, with a tuning that changes half-way (its glides run then).
Rendering renderEngine (bool stereo)
{
    auto engine = std::make_unique<FloodReverbEngine>();
    engine->prepare (referenceRate);
    FloodReverbEngine::Tuning t;
    t.Dry = 0.3f;
    t.PredelayMs = 12.0f;
    t.Decay = 0.8f;
    t.FeedbackCeiling = 0.95f;
    engine->setTuning (t);

    const auto total = (int64_t) (1.2 * referenceRate);
    Rendering out;
    std::vector<float> left (480), right (480);
    int blockIndex = 0;
    for (int64_t pos = 0; pos < total; ++blockIndex)
    {
        const auto n = (int) juce::jmin ((int64_t) blockLengthAt (blockIndex, 480, true), total - pos);
        if (pos >= (int64_t) (0.4 * referenceRate) && t.Width > 1.0f)
        {
            const auto previousSeed = t.LayoutSeed;
            t.Width = 0.6f;
            t.ModDepth = 1.0f;
            t.ModRate = 0.8f;
            t.LoopMs = 71.0f;
            t.TapLMs = 44.0f;
            t.SeasonTapMs = 35.0f;
            t.TailExtDelayMs = 180.0f;
            t.OutputTone = 0.7f;
            t.PredelayMs = 20.0f;
            t.Wet = 0.8f;
            t.LayoutSeed = 0.37f;
            engine->tuning = t;
            engine->setLayoutSeed (previousSeed);
            engine->updateCoefficients();
        }
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = testInput (pos + i, 0);
            right[(size_t) i] = testInput (pos + i, 1);
        }
        if (stereo)
            engine->processStereo (left.data(), right.data(), n);
        else
            engine->processMono (left.data(), n);

        out.channels[0].insert (out.channels[0].end(), left.begin(), left.begin() + n);
        out.channels[1].insert (out.channels[1].end(), stereo ? right.begin() : left.begin(), (stereo ? right.begin() : left.begin()) + n);
        pos += n;
    }
    return out;
}

struct Scene
{
    const char* name;
    std::function<Rendering()> render;
};

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { "engineStereo", [] { return renderEngine (true); } },
        { "engineMono", [] { return renderEngine (false); } },
        { "delayFree", []
          {
              // Feedback above 1 drives the clipper; the time glides, the mode change crossfades.
              return renderRack ([] (ProcessParams& p, double s)
                                 {
                                     p.delayRackOn = true;
                                     p.delayRackTime = s < 0.5 ? 330.0f : 410.0f;
                                     p.delayRackMix = 0.6f;
                                     p.delayRackFeedback = 1.3f;
                                     p.delayRackModDepth = 0.7f;
                                     p.delayRackStereoMode = true;
                                     p.delayRackModMode = s >= 0.7;
                                     p.delayRackLevel = -2.0f;
                                 },
                                 1.3, false);
          } },
        { "delaySynced", []
          {
              // A division change: the wet path mutes, waits for zero crossings and darkens.
              return renderRack ([] (ProcessParams& p, double s)
                                 {
                                     p.delayRackOn = true;
                                     p.delayRackSync = true;
                                     p.hostBpm = 132.0f;
                                     p.delayRackDivision = s < 0.45 ? 5 : 8;
                                     p.delayRackMix = 0.5f;
                                     p.delayRackFeedback = 0.6f;
                                     p.delayRackModDepth = 0.4f;
                                     p.delayRackStereoMode = s < 0.8;
                                 },
                                 1.1, true);
          } },
        { "reverbShimmer", []
          {
              // Full shimmer; the pre-delay heads crossfade, the decay and the wet filters glide.
              return renderRack ([] (ProcessParams& p, double s)
                                 {
                                     p.reverbRackOn = true;
                                     p.reverbRackShimmer = 1.0f;
                                     p.reverbRackMix = 0.7f;
                                     p.reverbRackPredelay = s < 0.5 ? 30.0f : 45.0f;
                                     p.reverbRackDecay = s < 0.5 ? 0.6f : 0.75f;
                                     p.reverbRackHpf = s < 0.5 ? 100.0f : 180.0f;
                                     p.reverbRackLpf = 7000.0f;
                                 },
                                 1.3, false);
          } },
        { "chorus", []
          {
              return renderRack ([] (ProcessParams& p, double s)
                                 {
                                     p.chorusRackOn = true;
                                     p.chorusRackRate = s < 0.5 ? 1.3f : 3.0f;
                                     p.chorusRackDepth = s < 0.5 ? 0.6f : 0.3f;
                                     p.chorusRackMix = 0.8f;
                                 },
                                 1.0, true);
          } },
        { "everything", []
          {
              return renderRack ([] (ProcessParams& p, double s)
                                 {
                                     p.delayRackOn = true;
                                     p.delayRackFeedback = 0.8f;
                                     p.reverbRackOn = true;
                                     p.reverbRackShimmer = s < 0.3 ? 0.5f : 0.9f;
                                     p.reverbRackMix = 0.5f;
                                     p.chorusRackOn = true;
                                     p.chorusRackPrePost = s < 0.6;
                                     p.chorusRackMix = 0.6f;
                                 },
                                 1.2, true);
          } },
    };
    return all;
}

std::vector<float> sampledPoints (const std::vector<float>& signal)
{
    return ReferenceRenderings::sampledPoints (signal, referenceStride);
}
} // namespace

#include "RackReferenceData.h"

// The renderings as they sound now must match the kept ones to within -100 dB of their
// level: far below anything audible, far above the float rounding that reordered
// arithmetic (a polynomial sine, a vectorised loop) leaves behind. The comparison is made
// over the whole rendering and again over its last third, where only the tails remain.
TEST (RackReference, RenderingsMatchTheKeptOnes)
{
    const auto& all = scenes();
    ASSERT_EQ (all.size(), std::size (rackReferenceData));

    for (size_t s = 0; s < all.size(); ++s)
    {
        SCOPED_TRACE (all[s].name);
        ASSERT_STREQ (rackReferenceData[s].name, all[s].name);
        const auto rendering = all[s].render();

        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (c);
            const auto points = sampledPoints (rendering.channels[c]);
            const auto& kept = rackReferenceData[s].channels[c];
            ASSERT_EQ (points.size(), kept.size());

            auto relativeError = [&] (size_t from)
            {
                double error = 0.0, level = 0.0;
                for (auto i = from; i < points.size(); ++i)
                {
                    const auto d = (double) points[i] - (double) kept[i];
                    error += d * d;
                    level += (double) kept[i] * kept[i];
                }
                EXPECT_GT (level, 0.0) << "the kept rendering is silent from point " << from;
                return std::sqrt (error / std::max (level, 1.0e-30));
            };
            EXPECT_LT (relativeError (0), 1.0e-5);
            EXPECT_LT (relativeError (points.size() * 2 / 3), 1.0e-5);

            for (auto v : rendering.channels[c])
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}

// Writes the kept renderings from the current build:
//   JOXTRAM_WRITE_RACK_REFERENCE=tests/RackReferenceData.h JoxtramTests --gtest_filter='RackReference.*' --gtest_also_run_disabled_tests
TEST (RackReference, DISABLED_WriteTheKeptRenderings)
{
    const auto* path = std::getenv ("JOXTRAM_WRITE_RACK_REFERENCE");
    ASSERT_NE (path, nullptr);
    std::ofstream file (path);
    file << "// Written by RackReference.DISABLED_WriteTheKeptRenderings: sampled points of each scene.\n"
            "#pragma once\n\n#include <vector>\n\n"
            "struct RackReferenceScene\n{\n    const char* name;\n    std::vector<float> channels[2];\n};\n\n"
            "static const RackReferenceScene rackReferenceData[] = {\n";
    for (const auto& scene : scenes())
    {
        const auto rendering = scene.render();
        file << "    { \"" << scene.name << "\",\n      {\n";
        for (int c = 0; c < 2; ++c)
        {
            file << "        {";
            const auto points = sampledPoints (rendering.channels[c]);
            for (size_t i = 0; i < points.size(); ++i)
            {
                char text[32];
                std::snprintf (text, sizeof (text), "%.9e", (double) points[i]);
                file << (i % 8 == 0 ? "\n            " : " ") << text << "f,";
            }
            file << "\n        },\n";
        }
        file << "      } },\n";
    }
    file << "};\n";
}
