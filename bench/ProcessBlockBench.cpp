#include "ProcessorRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <numeric>
#include <vector>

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

// The longest block, which is what drops out at a tiny buffer. The work of a block depends
// on where it falls in the cabinets' partition frames (the longest, 4096 samples, repeats
// every 8192), so each block's place in a cycle of 8192 samples is timed on every pass of
// the cycle and keeps its shortest time (another program taking the core lengthens a
// block, never shortens it). worst_block_us is the longest of these; longest_raw_us the
// longest block as timed, preemptions and all; typical_block_us the median of the
// shortest times, quiet_block_us their mean (what a block costs on average on a core
// nobody else takes; quiet_realtime_factor is the budget over it), mean_block_us the
// average as timed.
void worstBlockBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto blocksPerCycle = juce::jmax (1, 8192 / blockSize);

    ProcessorRig rig (sampleRate, blockSize, true);
    std::vector<double> best ((size_t) blocksPerCycle, std::numeric_limits<double>::max());
    double longest = 0.0, total = 0.0;
    long blocks = 0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerCycle; ++b)
        {
            rig.fill();
            const auto start = std::chrono::steady_clock::now();
            measuredBlock (rig.processor, rig.buffer, rig.midi);
            const auto took = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
            best[(size_t) b] = std::min (best[(size_t) b], took);
            longest = std::max (longest, took);
            total += took;
            ++blocks;
        }
    }

    state.counters["worst_block_us"] = *std::max_element (best.begin(), best.end());
    const auto quiet = std::accumulate (best.begin(), best.end(), 0.0) / (double) blocksPerCycle;
    state.counters["quiet_block_us"] = quiet;
    state.counters["quiet_realtime_factor"] = 1.0e6 * blockSize / sampleRate / quiet;
    std::nth_element (best.begin(), best.begin() + blocksPerCycle / 2, best.end());
    state.counters["typical_block_us"] = best[(size_t) blocksPerCycle / 2];
    state.counters["longest_raw_us"] = longest;
    state.counters["mean_block_us"] = total / (double) juce::jmax (1L, blocks);
    state.counters["block_budget_us"] = 1.0e6 * blockSize / sampleRate;
}

// The block that takes a change made while no audio ran (a preset picked while stopped),
// which starts the sound over before it settles, with every stage on. Each pass starts the
// instance over (as a host's reset) and moves a knob, untimed; the block after is timed.
void changeAtRestBlockBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    ProcessorRig rig (sampleRate, blockSize, true);
    auto* parameter = rig.processor.apvts.getParameter ("outputGain");
    auto pass = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.processor.reset();
        parameter->setValueNotifyingHost ((++pass % 2) == 0 ? 0.4f : 0.6f);
        rig.fill();
        state.ResumeTiming();
        measuredBlock (rig.processor, rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    state.counters["block_budget_us"] = 1.0e6 * blockSize / sampleRate;
}
} // namespace

BENCHMARK (changeAtRestBlockBench)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 48000, 192000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (worstBlockBench)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 48000, 192000 }, { 16, 32 } })
    ->Iterations (40)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (processBlockBench)
    ->ArgNames ({ "rate", "block", "everything" })
    ->ArgsProduct ({ { 44100, 48000 }, { 64, 128, 512 }, { 0 } })
    ->ArgsProduct ({ { 48000, 192000 }, { 16, 32, 64, 128, 512 }, { 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
