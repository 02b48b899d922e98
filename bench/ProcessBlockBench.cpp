#include "BenchTone.h"
#include "JoxtramAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

namespace
{
void setParameter (JoxtramAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every stage sounding: the three pedals, both amplifier chains (dual mono), both cabs
// with room, cab EQ, UNMUD, delay, reverb with full shimmer, chorus and the limiter.
void switchEverythingOn (JoxtramAudioProcessor& processor)
{
    const std::pair<const char*, float> settings[] = {
        { "monoStereoMode", 1.0f }, { "tsDriveMode", 1.0f }, { "dynaCompMode", 1.0f }, { "joxOn", 1.0f },
        { "joxAmount", 0.5f }, { "cab1On", 1.0f }, { "cab2On", 1.0f }, { "cabBlend", 0.5f }, { "shortRoomMix", 0.3f },
        { "cabEqBypass", 0.0f }, { "eq125", 3.0f }, { "eq2k", -3.0f }, { "unmudOn", 1.0f },
        { "delayRackOn", 1.0f }, { "reverbRackOn", 1.0f }, { "reverbRackShimmer", 1.0f }, { "chorusRackOn", 1.0f },
        { "safeMode", 1.0f },
    };
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
}

// Real-time factor: seconds of audio processed per second of CPU time.
void processBlockBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto everythingOn = state.range (2) != 0;

    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (everythingOn)
        switchEverythingOn (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    BenchTone tone (sampleRate);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = tone.next();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    processor.releaseResources();
}
} // namespace

BENCHMARK (processBlockBench)
    ->ArgNames ({ "rate", "block", "everything" })
    ->ArgsProduct ({ { 44100, 48000 }, { 64, 128, 512 }, { 0 } })
    ->Args ({ 48000, 128, 1 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
