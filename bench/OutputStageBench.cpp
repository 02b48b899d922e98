/*
 * Each benchmark builds one output-side stage, then hands runBlocks a lambda that writes a block
 * of 110 Hz tone and processes it, so one benchmark iteration is one block. fillTone keeps its
 * phase in the caller's variable, so the tone carries on unbroken from block to block. ToneLoop
 * instead computes 64 blocks of tone up front and cycles through them, which keeps the cost of the
 * sines out of the reducer measurements. The results come out as a real-time factor, which is
 * seconds of audio handled per second of run time.
 */
#include "CabEqStage.h"
#include "ProcessParams.h"
#include "RackEffectsChain.h"
#include "RackSettings.h"
#include "UnmudProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>

// Real-time factor of the output-side stages on their own: UNMUD, the cab EQ and the rack
// with the TIME delay, each at work on a 110 Hz tone.
namespace
{
void fillTone (juce::AudioBuffer<float>& buffer, double& phase, double sampleRate)
{
    // At 48000 Hz the step is 2π·110/48000, about 0.0144 radians per sample.
    const auto increment = 2.0 * juce::MathConstants<double>::pi * 110.0 / sampleRate;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Every channel gets the same sample at amplitude 0.4.
        const auto x = 0.4f * (float) std::sin (phase);
        phase += increment;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, x);
    }
}

void reportRealtimeFactor (benchmark::State& state, int blockSize, double sampleRate)
{
    // For example, 10000 iterations of 512-sample blocks at 48000 Hz come to 10000·512/48000,
    // about 106.7 s of audio.
    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    // As a rate counter this is divided by the run's measured time, so 106.7 s of audio handled in
    // 1 s reads as 106.7, meaning that many times faster than real time.
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// Runs one block's work per iteration and reports the real-time factor.
template <typename Block>
void runBlocks (benchmark::State& state, const juce::AudioBuffer<float>& buffer, int blockSize, double sampleRate, Block&& block)
{
    for (auto _ : state)
    {
        block();
        // Marking the buffer as used keeps the block's work from being optimised away.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtimeFactor (state, blockSize, sampleRate);
}

void unmudBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    UnmudProcessor unmud;
    unmud.prepare (sampleRate);
    unmud.thresholdInput = -24.0f; // the tone sits in the knee and above: the cut moves
    unmud.rangeInput = 12.0f;
    unmud.enableInput = 1.0f;
    unmud.linkInput = 0.0f;

    juce::AudioBuffer<float> buffer (1, blockSize);
    double phase = 0.0;
    runBlocks (state, buffer, blockSize, sampleRate, [&]
    {
        // This tone is made inside the timed block, so the sine cost counts toward UNMUD's figure
        // here, unlike the ToneLoop benchmarks.
        fillTone (buffer, phase, sampleRate);
        unmud.process (buffer);
    });
}

// A reducer whose cut keeps moving: the tone's ripple sits below the cut's cap.
void prepareMovingReducer (UnmudProcessor& u, double sampleRate)
{
    u.prepare (sampleRate);
    u.thresholdInput = -12.0f;
    u.rangeInput = 12.0f;
    u.enableInput = 1.0f;
    u.linkInput = 0.0f;
}

// The tone is made once: its sines would cost as much as the reducers.
struct ToneLoop
{
    // The tone buffer holds 64 blocks, for example 64·128 = 8192 samples at block size 128.
    ToneLoop (int channels, int blockSize, double sampleRate) : tone (channels, blockSize * 64), size (blockSize)
    {
        double phase = 0.0;
        fillTone (tone, phase, sampleRate);
    }

    void next (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, tone, ch, (block % 64) * size, size);
        ++block;
    }

    juce::AudioBuffer<float> tone;
    int size, block = 0;
};

// One reducer at work on a moving cut.
void unmudMovingBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    UnmudProcessor u;
    prepareMovingReducer (u, sampleRate);
    ToneLoop tone (1, blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (1, blockSize);
    runBlocks (state, buffer, blockSize, sampleRate, [&]
    {
        tone.next (buffer);
        u.process (buffer);
    });
}

// The processor's two dual-mono reducers, one after the other or as a pair.
void unmudPairBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto paired = state.range (2) != 0;

    UnmudProcessor a, b;
    // Both reducers get identical settings, so the paired and the one-by-one paths do the same
    // work.
    for (auto* u : { &a, &b })
        prepareMovingReducer (*u, sampleRate);

    ToneLoop tone (2, blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    runBlocks (state, buffer, blockSize, sampleRate, [&]
    {
        tone.next (buffer);
        if (paired)
        {
            // The pair call works on the two raw channel pointers together, with each reducer on
            // its own channel.
            UnmudProcessor::processPair (a, buffer.getWritePointer (0), b, buffer.getWritePointer (1), blockSize);
        }
        else
        {
            // When not paired, each reducer works on its own channel in turn, as in dual mono.
            for (auto [u, ch] : { std::pair { &a, 0 }, std::pair { &b, 1 } })
            {
                // This buffer points at one of the existing channels, so the reducer works on
                // buffer's own samples.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers() + ch, 1, blockSize);
                u->process (view);
            }
        }
    });
}

void cabEqBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto channels = (int) state.range (2);

    // The stage reads its settings through pointers to these atomics, so they must outlive eq.
    std::atomic<float> hpf { 90.0f }, lpf { 8000.0f };
    std::array<std::atomic<float>, CabEqStage::numBands> bands;
    // The bands alternate between +4 dB and -3 dB, so every band filter has real work to do.
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i].store (i % 2 == 0 ? 4.0f : -3.0f);
    std::atomic<bool> dirty { false };

    CabEqStage::ParameterSource source;
    source.hpf = &hpf;
    source.lpf = &lpf;
    for (size_t i = 0; i < bands.size(); ++i)
        source.bands[i] = &bands[i];
    source.dirty = &dirty;

    CabEqStage eq;
    eq.bindParameters (source);
    eq.prepare (sampleRate, blockSize, false);
    eq.updateCoefficients (1, true);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    double phase = 0.0;
    int64_t blocks = 0;
    runBlocks (state, buffer, blockSize, sampleRate, [&]
    {
        // A knob turned now and then keeps the redesign path in the measurement.
        if (++blocks % 200 == 0)
            bands[3].store (bands[3].load() > 0.0f ? -6.0f : 6.0f);
        fillTone (buffer, phase, sampleRate);
        // The channel count from the arguments goes straight to process, so the 1 and 2 runs
        // compare mono against stereo cost.
        eq.process (buffer, blockSize, channels);
    });
}

void rackDelayBench (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto stereo = state.range (2) != 0;

    // The spec always says two channels, even when stereo is 0.
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) blockSize, 2 };
    RackEffectsChain rack;
    rack.prepare (processSpec);

    ProcessParams params;
    params.delayRackOn = true;
    // The delay is set to 380 ms with 0.6 feedback, so repeats keep building and the lines stay
    // busy.
    params.delayRackTime = 380.0f;
    params.delayRackFeedback = 0.6f;
    params.delayRackMix = 0.4f;
    params.delayRackModDepth = 0.6f;
    params.delayRackStereoMode = stereo;

    juce::AudioBuffer<float> buffer (2, blockSize);
    double phase = 0.0;
    runBlocks (state, buffer, blockSize, sampleRate, [&]
    {
        // Parameters are converted and pushed on every block inside the timed work, so that
        // per-block cost is part of the measurement.
        rack.updateParameters (RackSettings::rack (params), processSpec);
        fillTone (buffer, phase, sampleRate);
        juce::dsp::AudioBlock<float> block (buffer);
        rack.process (juce::dsp::ProcessContextReplacing<float> (block), processSpec, RackSettings::blockModes (params));
    });
}
} // namespace

// Block sizes 64 and 512 at 48 kHz show how much fixed per-block overhead counts for each size.
BENCHMARK (unmudBench)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 48000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (unmudMovingBench)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 48000 }, { 128 } })
    ->Unit (benchmark::kMicrosecond);

// Paired 0 and 1 run the same two reducers one after the other or as a pair, for comparison.
BENCHMARK (unmudPairBench)
    ->ArgNames ({ "rate", "block", "paired" })
    ->ArgsProduct ({ { 48000 }, { 128 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (cabEqBench)
    ->ArgNames ({ "rate", "block", "channels" })
    ->ArgsProduct ({ { 48000 }, { 64, 512 }, { 1, 2 } })
    ->Unit (benchmark::kMicrosecond);

// Two rates, two block sizes and mono or stereo give eight runs.
BENCHMARK (rackDelayBench)
    ->ArgNames ({ "rate", "block", "stereo" })
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
