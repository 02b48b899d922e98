#include "AmpStageSettings.h"
#include "BenchTone.h"
#include "CabConvolution.h"
#include "CabIRLibrary.h"
#include "FactoryCabs.h"
#include "ProcessParams.h"
#include "UserIRBank.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// One block of the measurement, apart from the set-up, so that a profiler can count it
// alone (valgrind --toggle-collect='*measuredBlock*').
__attribute__ ((noinline)) void measuredBlock (CabinetSection& section, juce::AudioBuffer<float>& buffer,
                                               const CabinetSection::Settings& settings)
{
    section.process (buffer.getWritePointer (0), buffer.getNumSamples(), settings);
}

// A cabinet-like response of 0.1 s (the factory ones run from 0.03 to 0.38 s): decaying
// noise, used when no factory cab is embedded.
AmpCore::UserIRBank::Vector syntheticCabinets (double rate)
{
    AmpCore::UserIRBank::Vector irs (2);
    juce::Random random (7);
    for (auto& ir : irs)
    {
        const auto n = (int) (0.1 * rate);
        ir.buffer.setSize (1, n);
        for (int i = 0; i < n; ++i)
            ir.buffer.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) i / (float) n));
        ir.sampleRate = rate;
    }
    return irs;
}

// One chain's cabinet section: two convolutions, delays, levels, blend, output filters
// and, when asked, the room. Real-time factor: seconds of audio per second of CPU.
void cabStageBench (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto withRoom = state.range (2) != 0;

    juce::ScopedJuceInitialiser_GUI juceInit;
    AmpCore::UserIRBank bank;
    CabIRLibrary library { &bank };
    CabinetSection section;
    section.setIRSource (&library);
    section.prepare ({ rate, (juce::uint32) blockSize, 1 });

    const auto factory = getNumFactoryCabs() > 0;
    if (! factory)
    {
        bank.replace (syntheticCabinets (rate));
        section.getCab (1).setUserIndex (1);
        section.getCab (2).setUserIndex (2);
    }
    // The last two factory cabs, when there are any: TUNGSTEN II (the longest response)
    // and TUNGSTEN I.
    section.loadInitialKernels (getNumFactoryCabs(), getNumFactoryCabs() - 1);

    ProcessParams p;
    p.cab1On = p.cab2On = true;
    p.cabBlend = 0.4f;
    p.cab2Delay = 0.7f;
    p.shortRoomMix = withRoom ? 0.3f : 0.0f;
    const auto settings = AmpStageSettings::cabinetSection (p);
    section.update (settings, rate);

    juce::AudioBuffer<float> buffer (1, blockSize);
    BenchTone tone (rate);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, tone.next());
        measuredBlock (section, buffer, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (factory ? "factory cabs" : "synthetic 0.1 s cabs");
}
} // namespace

BENCHMARK (cabStageBench)
    ->ArgNames ({ "rate", "block", "room" })
    ->ArgsProduct ({ { 48000, 192000 }, { 16, 32, 64, 128, 512 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

namespace
{
// One cabinet convolution alone, with a decaying-noise response of the given length in
// milliseconds (the factory cabs run from 30 to 380 ms).
void cabConvolutionBench (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto length = (int) (rate * (double) state.range (2) / 1000.0);

    juce::AudioBuffer<float> response (1, length);
    juce::Random random (3);
    for (int i = 0; i < length; ++i)
        response.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) i / (float) length));

    CabConvolution convolution;
    convolution.loadImpulseResponse (std::move (response), rate, CabConvolution::Trim::no, CabConvolution::Normalise::yes);
    convolution.prepare ({ rate, (juce::uint32) blockSize, 1 });

    juce::AudioBuffer<float> buffer (1, blockSize);
    BenchTone tone (rate);
    for (auto _ : state)
    {
        tone.fill (buffer.getWritePointer (0), blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (cabConvolutionBench)
    ->ArgNames ({ "rate", "block", "ms" })
    ->ArgsProduct ({ { 48000, 192000 }, { 16, 32, 64, 128, 512 }, { 100, 260, 380 } })
    ->Unit (benchmark::kMicrosecond);
