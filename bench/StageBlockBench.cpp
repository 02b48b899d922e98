#include "AmpStageSettings.h"
#include "ProcessorRig.h"
#include "RackSettings.h"

#include <benchmark/benchmark.h>

// Friend of the processor: its stages one at a time, as the every-stage-on scene sets them.
struct ProcessorBenchAccess
{
    enum Stage
    {
        amplifierChains, // both chains with their cabinets, as a pair
        cabEq,
        unmud,           // both reducers, as a pair
        rack,            // TIME, FLOOD with full shimmer, CIRCLE
        limiter
    };

    static const char* name (Stage stage)
    {
        const char* names[] = { "amplifier chains", "cab EQ", "UNMUD", "rack", "limiter" };
        return names[stage];
    }

    __attribute__ ((noinline)) static void run (JoxtramAudioProcessor& p, Stage stage, juce::AudioBuffer<float>& buffer, int n)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        switch (stage)
        {
            case amplifierChains:
                AmpChannelState::processPair (p.chainA, left, p.chainB, right, n, AmpStageSettings::chain (p.processParams));
                break;
            case cabEq:
                p.cabEq.process (buffer, n, 2);
                break;
            case unmud:
                UnmudProcessor::processPair (p.unmudA, left, p.unmudB, right, n);
                break;
            case rack:
            {
                juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);
                p.rack.process (juce::dsp::ProcessContextReplacing<float> (block), p.stereoSpec, RackSettings::blockModes (p.processParams));
                break;
            }
            case limiter:
                p.limiter.process (buffer, 2, n);
                break;
        }
    }
};

namespace
{
// One stage of the every-stage-on scene alone, at the given rate and block size, after a
// second and a half of the whole chain (ProcessorRig). Real-time factor: seconds of audio
// per second of CPU time, stereo.
void stageBench (benchmark::State& state)
{
    const auto stage = (ProcessorBenchAccess::Stage) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);

    ProcessorRig rig (sampleRate, blockSize, true);
    for (auto _ : state)
    {
        rig.fill();
        ProcessorBenchAccess::run (rig.processor, stage, rig.buffer, blockSize);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (ProcessorBenchAccess::name (stage));
}
} // namespace

BENCHMARK (stageBench)
    ->ArgNames ({ "stage", "rate", "block" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 48000, 192000 }, { 16, 32, 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
