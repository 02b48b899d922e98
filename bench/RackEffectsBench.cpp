#include "ProcessParams.h"
#include "RackChorus.h"
#include "RackReverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 128;

void fillBlock (juce::AudioBuffer<float>& buffer, double& phase)
{
    const auto increment = 2.0 * juce::MathConstants<double>::pi * 110.0 / benchRate;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = 0.3f * (float) std::sin (phase);
        phase += increment;
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

void reportRealtime (benchmark::State& state)
{
    const auto audioSeconds = (double) state.iterations() * benchBlock / benchRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// The FLOOD block alone, stereo, fully on; the argument is the shimmer amount in percent.
void floodBench (benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) benchBlock, 2 };
    auto reverb = std::make_unique<RackReverb>();
    reverb->prepare (spec);
    ProcessParams params;
    params.reverbRackShimmer = (float) state.range (0) / 100.0f;
    reverb->engage.setCurrentAndTargetValue (1.0f);
    reverb->mix.setCurrentAndTargetValue (0.5f);
    reverb->shimmerAmount.setCurrentAndTargetValue (params.reverbRackShimmer);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    double phase = 0.0;
    for (auto _ : state)
    {
        fillBlock (buffer, phase);
        reverb->updateParameters (params, spec);
        juce::dsp::AudioBlock<float> block (buffer);
        reverb->process (juce::dsp::ProcessContextReplacing<float> (block), benchRate);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}

// The CIRCLE chorus alone, stereo, fully on.
void circleBench (benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) benchBlock, 2 };
    auto chorus = std::make_unique<RackChorus>();
    chorus->prepare (spec);
    chorus->setParameters (0.8f, 0.5f, 0.5f);
    chorus->setPosition (true);
    chorus->setEnabled (true);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    double phase = 0.0;
    for (auto _ : state)
    {
        fillBlock (buffer, phase);
        juce::dsp::AudioBlock<float> block (buffer);
        chorus->process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
} // namespace

BENCHMARK (floodBench)->ArgName ("shimmer")->Arg (0)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (circleBench)->Unit (benchmark::kMicrosecond);
