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

// Plays digital silence until the instance rests: input and output have stayed at or under
// -120 dBFS for a quarter of a second (and a little more). False if it never does.
bool playUntilAtRest (ProcessorRig& rig)
{
    const auto rate = rig.processor.getSampleRate();
    const auto needed = (int64_t) (0.3 * rate);
    int64_t quiet = 0;
    for (int64_t played = 0; quiet < needed && played < (int64_t) (30.0 * rate); played += rig.blockSize)
    {
        rig.buffer.clear();
        rig.processor.processBlock (rig.buffer, rig.midi);
        const auto peak = juce::jmax (rig.buffer.getMagnitude (0, 0, rig.blockSize), rig.buffer.getMagnitude (1, 0, rig.blockSize));
        quiet = peak <= 1.0e-6f ? quiet + rig.blockSize : 0;
    }
    return quiet >= needed;
}

// Every stage on but FLOOD and ROOM (in digital silence each keeps a floor about -120 dBFS,
// FLOOD's tail and ROOM's of what is left of the amplifier, so that with them on silence
// alone may never let the instance rest), at the rate and block size of a benchmark's first
// two arguments; its third is the signal, 0 for digital silence, 1 for the tone.
struct RestScene
{
    explicit RestScene (const benchmark::State& state)
        : rig ((double) state.range (0), (int) state.range (1), true), silence (state.range (2) == 0)
    {
        for (const auto* id : { "reverbRackOn", "shortRoomMix" })
            if (auto* parameter = rig.processor.apvts.getParameter (id))
                parameter->setValueNotifyingHost (0.0f);
    }

    // With silence, plays it until the instance rests; a benchmark whose instance never
    // does says so and measures nothing.
    bool rest (benchmark::State& state)
    {
        if (! silence || playUntilAtRest (rig))
            return true;
        state.SkipWithError ("the instance never came to rest");
        return false;
    }

    // The next block's input.
    void fill()
    {
        if (silence)
            rig.buffer.clear();
        else
            rig.fill();
    }

    ProcessorRig rig;
    const bool silence;
};

// Counts the blocks that start after input and output have stayed at or under -120 dBFS for a
// quarter of a second: those in which the instance takes a change at once.
struct RestCount
{
    explicit RestCount (double rate) : needed ((int64_t) std::ceil (0.25 * rate)) {}

    void afterBlock (const juce::AudioBuffer<float>& buffer, bool inputSilent)
    {
        atRest += quiet >= needed ? 1 : 0;
        const auto n = buffer.getNumSamples();
        const auto peak = juce::jmax (buffer.getMagnitude (0, 0, n), buffer.getMagnitude (1, 0, n));
        quiet = inputSilent && peak <= 1.0e-6f ? quiet + n : 0;
    }

    int64_t needed, quiet = 0;
    int atRest = 0;
};

// Times each block of a run of 4096 and reports the median, the 99th percentile and the
// longest, how many went over the budget (the block's own length of audio), and in how many
// the instance was at rest.
template <typename Block>
void timeRunOfBlocks (benchmark::State& state, ProcessorRig& rig, bool silence, Block&& block)
{
    constexpr int runLength = 4096;
    std::vector<double> took;
    took.reserve ((size_t) runLength * 4);
    RestCount rest (rig.processor.getSampleRate());
    rest.quiet = silence ? rest.needed : 0; // it came to rest before the run
    for (auto _ : state)
    {
        for (int b = 0; b < runLength; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            block();
            took.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
            rest.afterBlock (rig.buffer, silence);
        }
    }

    state.counters["blocks_at_rest"] = rest.atRest;

    const auto budget = 1.0e6 * rig.blockSize / rig.processor.getSampleRate();
    state.counters["block_budget_us"] = budget;
    state.counters["over_budget"] = (double) std::count_if (took.begin(), took.end(), [budget] (double t) { return t > budget; });
    std::sort (took.begin(), took.end());
    state.counters["median_block_us"] = took[took.size() / 2];
    state.counters["p99_block_us"] = took[took.size() * 99 / 100];
    state.counters["longest_block_us"] = took.back();
}

// Host automation (INPUT moved a little in every block) through a run of blocks, every stage
// on but ROOM and FLOOD. signal:0 is digital silence after the instance came to rest, where
// every block takes its change at once (every glide instant, every filter designed afresh);
// signal:1 is the same automation while the tone plays, where each change glides in.
void automationBench (benchmark::State& state)
{
    RestScene scene (state);
    if (! scene.rest (state))
        return;

    auto& rig = scene.rig;
    auto* input = rig.processor.apvts.getParameter ("inputGain");
    auto pass = 0;
    timeRunOfBlocks (state, rig, scene.silence, [&]
    {
        input->setValueNotifyingHost ((++pass % 2) == 0 ? 0.50f : 0.51f);
        scene.fill();
        measuredBlock (rig.processor, rig.buffer, rig.midi);
    });
    state.SetLabel (scene.silence ? "through silence" : "while the tone plays");
}

// The block that takes a whole preset handed over at rest (a preset picked while stopped),
// every stage but ROOM and FLOOD on before it or in it: the state goes in untimed, then its
// first block is timed. signal:1 hands it over while the tone plays, where it glides in.
void presetBlockBench (benchmark::State& state)
{
    // Two sounds in turn: the other model, another gain, blend, cabinet delay and delay time.
    RestScene scene (state);
    auto& rig = scene.rig;
    juce::MemoryBlock states[2];
    rig.processor.getStateInformation (states[0]);
    for (const auto& [id, value] : { std::pair<const char*, float> { "channelSwitch", 0.0f }, { "amp7170Gain", 3.0f },
                                     { "cabBlend", 0.2f }, { "cab2Delay", 1.5f }, { "delayRackTime", 400.0f } })
        if (auto* parameter = rig.processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    rig.processor.getStateInformation (states[1]);
    if (! scene.rest (state))
        return;

    auto pass = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto& next = states[++pass % 2];
        rig.processor.setStateInformation (next.getData(), (int) next.getSize());
        scene.fill();
        state.ResumeTiming();
        measuredBlock (rig.processor, rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    state.counters["block_budget_us"] = 1.0e6 * rig.blockSize / rig.processor.getSampleRate();
    state.SetLabel (scene.silence ? "at rest" : "while the tone plays");
}

} // namespace

BENCHMARK (automationBench)
    ->ArgNames ({ "rate", "block", "signal" })
    ->Args ({ 48000, 64, 0 })->Args ({ 48000, 64, 1 })
    ->Args ({ 96000, 32, 0 })->Args ({ 96000, 32, 1 })
    ->Args ({ 192000, 32, 0 })->Args ({ 192000, 32, 1 })
    ->Args ({ 192000, 64, 0 })->Args ({ 192000, 64, 1 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (presetBlockBench)
    ->ArgNames ({ "rate", "block", "signal" })
    ->ArgsProduct ({ { 48000, 192000 }, { 32, 512 }, { 0, 1 } })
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
