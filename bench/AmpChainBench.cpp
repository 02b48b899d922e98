#include "AmpChannelState.h"
#include "BenchTone.h"
#include "ProcessParams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Real-time factor of the amplifier chains alone: seconds of audio per second of CPU
// time, for one chain (mono) or two (dual mono), rendering the 777 or the 7170.
void ampChainBench (benchmark::State& state)
{
    const auto is7170 = state.range (0) != 0;
    const auto numChains = (int) state.range (1);
    const auto blockSize = (int) state.range (2);
    constexpr double sampleRate = 48000.0;

    ProcessParams params;
    params.channelSwitch = is7170;
    for (auto* knob : { &params.ampGain, &params.ampVol2Bloom, &params.ampBass, &params.ampMid, &params.ampTreble,
                        &params.ampMaster, &params.ampPresence, &params.ampDepth })
        *knob = 6.0f;
    params.ampSagAmount = is7170 ? 6.0f : 7.0f;
    params.gateThreshold = -30.0f;

    std::vector<AmpChannelState> chains ((size_t) numChains);
    for (auto& chain : chains)
    {
        chain.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        chain.applyParameters (params, sampleRate);
        chain.setCabFactoryIndices (params.cab1Index, params.cab2Index);
        chain.loadInitialCabKernels (params.cab1Index, params.cab2Index);
    }

    std::vector<std::vector<float>> buffers ((size_t) numChains, std::vector<float> ((size_t) blockSize));
    BenchTone tone (sampleRate);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = tone.next();
            for (auto& buffer : buffers)
                buffer[(size_t) i] = x;
        }

        for (size_t c = 0; c < chains.size(); ++c)
        {
            float* channels[] = { buffers[c].data() };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) blockSize);
            chains[c].process (juce::dsp::ProcessContextReplacing<float> (block), params);
        }
        benchmark::DoNotOptimize (buffers.front().data());
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (ampChainBench)
    ->ArgNames ({ "7170", "chains", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);
