#include "BenchTone.h"
#include "EverythingOn.h"
#include "JoxtramAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// Real-time factor: seconds of audio processed per second of CPU time, stereo in and out.
void processBlockBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto everything = state.range (2) != 0;

    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (everything)
        switchEverythingOn (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    BenchTone tone (sampleRate);

    for (auto _ : state)
    {
        tone.fill (buffer.getWritePointer (0), blockSize);
        buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (everything ? "everything on" : "defaults");
    processor.releaseResources();
}
} // namespace

BENCHMARK (processBlockBench)
    ->ArgNames ({ "rate", "block", "everything" })
    ->ArgsProduct ({ { 44100, 48000 }, { 64, 128, 512 }, { 0 } })
    ->ArgsProduct ({ { 48000, 192000 }, { 16, 32, 64, 128, 512 }, { 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
