#include "AmpChannelState.h"
#include "BenchTone.h"
#include "ProcessParams.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
enum Setup
{
    plain777,
    plain7170,
    everything7170
};

// The knobs past noon, sag and gate on. With `everything7170` also the three pedals, Bright
// (the S0 stage), S4, a cabinet delay, the cabinet blend between both cabs and the room:
// every stage of one amplifier chain at work.
ProcessParams chainParams (Setup setup)
{
    ProcessParams p;
    p.channelSwitch = setup != plain777;
    for (auto* knob : { &p.ampGain, &p.ampVol2Bloom, &p.ampBass, &p.ampMid, &p.ampTreble,
                        &p.ampMaster, &p.ampPresence, &p.ampDepth })
        *knob = 6.0f;
    p.ampSagAmount = setup == plain777 ? 7.0f : 6.0f;
    p.gateThreshold = -30.0f;

    if (setup == everything7170)
    {
        p.dynaCompMode = p.tsDriveMode = p.joxOn = true;
        p.joxAmount = 0.5f;
        p.joxDriveDb = 12.0f;
        p.ampBright = true;
        p.devS4StageOn = true;
        p.cab1On = p.cab2On = true;
        p.cabBlend = 0.4f;
        p.cab2Delay = 0.7f;
        p.shortRoomMix = 0.3f;
    }

    return p;
}

// Real-time factor of the amplifier chains alone: seconds of audio per second of CPU
// time, for one chain (mono) or two (dual mono), with their cabinets.
void ampChainBench (benchmark::State& state)
{
    const auto setup = (Setup) state.range (0);
    const auto numChains = (int) state.range (1);
    const auto blockSize = (int) state.range (2);
    constexpr double sampleRate = 48000.0;

    const auto params = chainParams (setup);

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
    state.SetLabel (setup == plain777 ? "777" : (setup == plain7170 ? "7170" : "7170, everything on"));
}
} // namespace

BENCHMARK (ampChainBench)
    ->ArgNames ({ "setup", "chains", "block" })
    ->ArgsProduct ({ { plain777, plain7170, everything7170 }, { 1, 2 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
