#include "AmpChainSettings.h"
#include "AmpChannelState.h"
#include "AmpStageSettings.h"
#include "BenchTone.h"
#include "CabIRLibrary.h"
#include "ProcessParams.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Real-time factor of the amplifier chains alone: seconds of audio per second of CPU
// time, for one chain (mono) or two (dual mono, paired as the block road runs them), with
// their cabinets.
void ampChainBench (benchmark::State& state)
{
    const auto setup = (AmpChainSetup) state.range (0);
    const auto numChains = (int) state.range (1);
    const auto blockSize = (int) state.range (2);
    constexpr double sampleRate = 48000.0;

    const auto params = ampChainParams (setup);

    const CabIRLibrary cabs;
    std::vector<AmpChannelState> chains ((size_t) numChains);
    for (auto& chain : chains)
    {
        chain.setCabIRSource (&cabs);
        chain.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        chain.applyParameters (AmpStageSettings::chain (params), sampleRate);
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

        // The chain's settings are made per block, as the block road makes them. Two chains
        // run as the dual-mono road runs them: as a pair.
        const auto settings = AmpStageSettings::chain (params);
        if (chains.size() == 2)
        {
            AmpChannelState::processPair (chains[0], buffers[0].data(), chains[1], buffers[1].data(), blockSize, settings);
        }
        else
        {
            for (size_t c = 0; c < chains.size(); ++c)
            {
                float* channels[] = { buffers[c].data() };
                juce::dsp::AudioBlock<float> block (channels, 1, (size_t) blockSize);
                chains[c].process (juce::dsp::ProcessContextReplacing<float> (block), settings);
            }
        }
        benchmark::DoNotOptimize (buffers.front().data());
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (setup == plain777 ? "777" : (setup == plain7170 ? "7170" : "7170, everything on"));
}
} // namespace

BENCHMARK (ampChainBench)
    ->ArgNames ({ "setup", "chains", "block" })
    ->ArgsProduct ({ { plain777, plain7170, everythingOf7170 }, { 1, 2 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
