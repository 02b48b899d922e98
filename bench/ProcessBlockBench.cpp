#include "ProcessorRig.h"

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

    ProcessorRig rig (sampleRate, blockSize, everything);
    for (auto _ : state)
    {
        rig.fill();
        measuredBlock (rig.processor, rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (everything ? "everything on" : "defaults");
}
} // namespace

BENCHMARK (processBlockBench)
    ->ArgNames ({ "rate", "block", "everything" })
    ->ArgsProduct ({ { 44100, 48000 }, { 64, 128, 512 }, { 0 } })
    ->ArgsProduct ({ { 48000, 192000 }, { 16, 32, 64, 128, 512 }, { 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
