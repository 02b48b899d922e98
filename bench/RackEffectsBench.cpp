/*
 * Times three rack effects on their own: FLOOD, the CIRCLE chorus and the small room. Each one is
 * fed the benchmark tone on both channels at 48 kHz in blocks of 128. Each benchmark builds and
 * prepares its effect once and settles its settings. In the timed loop it refills the buffer and
 * processes it in place. reportRealtime then turns the iteration count into seconds of audio per
 * second of measured time.
 */
#include "BenchTone.h"
#include "ProcessParams.h"
#include "RackChorus.h"
#include "RackReverb.h"
#include "RackSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 128;

// Writes the same sample to both channels, so the stereo effects start from identical inputs. The
// tone object lives across calls, so the signal continues from block to block.
void fillBlock (juce::AudioBuffer<float>& buffer, BenchTone& tone)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = tone.next();
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

void reportRealtime (benchmark::State& state)
{
    // For example, 1000 iterations give 1000 × 128 / 48000 ≈ 2.67 s of audio. With kIsRate the
    // library divides this by the elapsed time, so 0.01 s of work would report about 267.
    const auto audioSeconds = (double) state.iterations() * benchBlock / benchRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// The FLOOD block alone, stereo, fully on; the argument is the shimmer amount in percent.
void floodBench (benchmark::State& state)
{
    const juce::dsp::ProcessSpec processSpec { benchRate, (juce::uint32) benchBlock, 2 };
    auto reverb = std::make_unique<RackReverb>();
    reverb->prepare (processSpec);
    ProcessParams params;
    // The argument 0 or 100 becomes a shimmer amount of 0 or 1.
    params.reverbRackShimmer = (float) state.range (0) / 100.0f;
    // Current and target are set together, so the measured blocks start already settled and carry
    // no glide in from other values.
    reverb->engage.setCurrentAndTargetValue (1.0f);
    reverb->mix.setCurrentAndTargetValue (0.5f);
    reverb->shimmerAmount.setCurrentAndTargetValue (params.reverbRackShimmer);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    BenchTone tone (benchRate);
    for (auto _ : state)
    {
        fillBlock (buffer, tone);
        // The settings are recomputed inside the loop, so their cost is part of every timed block.
        reverb->updateParameters (RackSettings::flood (params), processSpec);
        juce::dsp::AudioBlock<float> block (buffer);
        reverb->process (juce::dsp::ProcessContextReplacing<float> (block), benchRate);
        // Keeps the processed output observable, so the work cannot be dropped as unused.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}

// The CIRCLE chorus alone, stereo, fully on.
void circleBench (benchmark::State& state)
{
    const juce::dsp::ProcessSpec processSpec { benchRate, (juce::uint32) benchBlock, 2 };
    auto chorus = std::make_unique<RackChorus>();
    chorus->prepare (processSpec);
    chorus->setParameters (0.8f, 0.5f, 0.5f);
    chorus->setPosition (true);
    chorus->setEnabled (true);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    BenchTone tone (benchRate);
    for (auto _ : state)
    {
        fillBlock (buffer, tone);
        juce::dsp::AudioBlock<float> block (buffer);
        chorus->process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}

// The small room alone (the cabinet's ROOM in mono, FLOOD's tail in stereo), settled
// settings; the argument is the channel count; the wide argument picks the comb bank's form.
void roomBench (benchmark::State& state)
{
    // Only a value of 2 selects stereo; any other channel count runs the mono path.
    const auto stereo = state.range (0) == 2;
    auto room = std::make_unique<RoomReverb>();
    room->setWideCombs (state.range (1) != 0);
    room->prepare (benchRate, stereo ? 2 : 1);
    room->setParameters (RoomReverb::parametersForMix (0.3f));

    juce::AudioBuffer<float> buffer (2, benchBlock);
    BenchTone tone (benchRate);
    for (auto _ : state)
    {
        fillBlock (buffer, tone);
        // In mono only the left channel is processed, and the right keeps the raw tone.
        if (stereo)
            room->processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), benchBlock);
        else
            room->processMono (buffer.getWritePointer (0), benchBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
} // namespace

BENCHMARK (floodBench)->ArgName ("shimmer")->Arg (0)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (circleBench)->Unit (benchmark::kMicrosecond);
// Four runs: mono and stereo, each with both comb bank forms.
BENCHMARK (roomBench)->ArgNames ({ "channels", "wide" })->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
