#include "BenchTone.h"
#include "EverythingOn.h"
#include "JoxtramAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// One block of the measurement, apart from the warm-up, so that a profiler can count it
// alone (valgrind --toggle-collect='*measuredBlock*').
__attribute__ ((noinline)) void measuredBlock (JoxtramAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                               juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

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

    // A quarter of a second first: the start's fades, warm-ups and clearing of the delay
    // lines are not what a block costs while playing.
    const auto fill = [&]
    {
        tone.fill (buffer.getWritePointer (0), blockSize);
        buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
    };
    for (int done = 0; done < (int) (0.25 * sampleRate); done += blockSize)
    {
        fill();
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        fill();
        measuredBlock (processor, buffer, midi);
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
