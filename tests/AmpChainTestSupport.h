#pragma once

#include "AmpChannelState.h"
#include "AmpCurves.h"
#include "AmpStageSettings.h"
#include "CabIRLibrary.h"
#include "ProcessParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

// Friend of AmpChannelState: the one place tests reach its private state.
struct AmpChannelTestAccess
{
    explicit AmpChannelTestAccess (AmpChannelState& c) : chain (c) {}

    AmpChannelState& chain;

    uint64_t renderedBlocks() const { return chain.renderedBlocks; }
    bool activeIs7170() const { return chain.activeIs7170; }
    bool channelFading() const { return chain.channelFading; }
    juce::SmoothedValue<float>& channelFade() { return chain.channelFade; }
    juce::SmoothedValue<float>& ampOnRamp() { return chain.ampOnRamp; }
    juce::SmoothedValue<float>& presenceRamp() { return chain.presenceRamp; }
    juce::SmoothedValue<float>& depthRamp() { return chain.depthRamp; }
    juce::SmoothedValue<float>& bassRamp() { return chain.bassRamp; }
    juce::SmoothedValue<float>& gateEnableRamp() { return chain.gate.gateEnableRamp; }
    juce::SmoothedValue<float>& kamiOnRamp() { return chain.kami.kamiOnRamp; }
    juce::SmoothedValue<float>& raijuOnRamp() { return chain.raiju.raijuOnRamp; }
    juce::SmoothedValue<float>& shiOnRamp() { return chain.shi.shiOnRamp; }
    juce::SmoothedValue<float>& tightRamp() { return chain.tightRamp; }
    juce::SmoothedValue<float>& powerTubeRamp() { return chain.powerAmp.powerTubeRamp; }
    juce::SmoothedValue<float>& sagAmountRamp() { return chain.powerAmp.sagAmountRamp; }
    juce::SmoothedValue<float>& sagMakeupRamp() { return chain.powerAmp.sagMakeupRamp; }

    bool gateOpen() const { return chain.gate.gateOpen; }
    float gateGain() const { return chain.gate.gateGain; }
    float gateEnvelope() const { return chain.gate.gateEnvelope; }
    int gateHoldSamples() const { return chain.gate.gateHoldSamples; }
    float sagGain() const { return chain.powerAmp.sagGain; }

    using Filter = AmpDsp::Biquad;
    Filter& inputHpf777() { return chain.input.inputHpf777; }
    Filter& inputHpf7170() { return chain.input.inputHpf7170; }
    Filter& inputHpf7170Alt() { return chain.input.inputHpf7170Alt; }
    Filter& postS1Hpf() { return chain.preamp7170.postS1Hpf; }
    Filter& postEq (size_t i) { return chain.powerAmp.postEq7170[i]; }
    Filter& bassCut7170() { return chain.preamp7170.bassCut7170; }
    Filter& bassBoost7170() { return chain.preamp7170.bassBoost7170; }
    Filter& lowPeak7170() { return chain.preamp7170.lowPeak7170; }
    Filter& midPeak7170() { return chain.preamp7170.midPeak7170; }
    Filter& trebleFilter7170() { return chain.preamp7170.trebleFilter7170; }
    Filter& bassShelf777() { return chain.preamp777.bassShelf777; }
    Filter& midPeak777() { return chain.preamp777.midPeak777; }
    Filter& trebleShelf777() { return chain.preamp777.trebleShelf777; }
    Filter& presencePeak() { return chain.powerAmp.presencePeak; }

    void updateToneStack7170 (float b, float m, float t, int trebleMode)
    {
        chain.preamp7170.blockTrebleMode = trebleMode;
        chain.preamp7170.updateToneStack (b, m, t);
    }
    void updateToneStack777 (float b, float m, float t) { chain.preamp777.updateToneStack (b, m, t); }
};

//==============================================================================
// Runs n samples of one channel through the chain in place, on the settings the
// processor makes from the snapshot.
inline void renderChain (AmpChannelState& chain, const ProcessParams& params, float* data, int n)
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    chain.process (juce::dsp::ProcessContextReplacing<float> (block), AmpStageSettings::chain (params));
}

// A chain prepared and parameterised the way prepareToPlay does it.
struct ChainRig
{
    ChainRig (double sampleRate, int maxBlock, const ProcessParams& initial)
        : rate (sampleRate), params (initial)
    {
        chain.setCabIRSource (&cabs);
        chain.prepare ({ rate, (juce::uint32) maxBlock, 1 });
        apply();
        loadCabinets();
    }

    // The cabinet slots play nothing until their first kernels are in.
    void loadCabinets()
    {
        chain.setCabFactoryIndices (params.cab1Index, params.cab2Index);
        chain.loadInitialCabKernels (params.cab1Index, params.cab2Index);
    }

    // Renders a signal generated per sample (index counted over the rig's lifetime) in
    // blocks of the given size; returns the output.
    std::vector<float> render (int numSamples, int blockSize, const std::function<float (int)>& signal)
    {
        std::vector<float> out ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] = signal (position + i);

        for (int offset = 0; offset < numSamples; offset += blockSize)
            renderChain (chain, params, out.data() + offset, juce::jmin (blockSize, numSamples - offset));

        position += numSamples;
        return out;
    }

    // Takes in a changed snapshot, as the block road does after a refresh.
    void apply() { chain.applyParameters (AmpStageSettings::chain (params), rate); }

    double rate;
    ProcessParams params;
    CabIRLibrary cabs; // the factory cabs, as the processor gives them
    AmpChannelState chain;
    AmpChannelTestAccess access { chain };
    int position = 0;
};

// Snapshot with the amplifier bypassed and every front stage neutral: the chain is then
// input gain, input high-pass and whatever stage a test switches on.
inline ProcessParams frontOnlyParams()
{
    ProcessParams p;
    p.tabBypassAmp = true;
    p.channelSwitch = true;
    p.ampHpf = false;
    p.gateThreshold = 0.0f;
    return p;
}

// Snapshot for a whole amplifier: the given model with its knobs at noon.
inline ProcessParams ampParams (bool is7170)
{
    ProcessParams p;
    p.channelSwitch = is7170;
    for (auto* knob : { &p.ampGain, &p.ampVol2Bloom, &p.ampBass, &p.ampMid, &p.ampTreble, &p.ampMaster,
                        &p.ampPresence, &p.ampDepth })
        *knob = 5.0f;
    p.ampSagAmount = is7170 ? 0.0f : 4.0f;
    p.gateThreshold = 0.0f;
    return p;
}

inline std::function<float (int)> sine (double hz, double rate, float amplitude)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}

inline float rmsOf (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / (double) juce::jmax<size_t> (1, to - from));
}

inline float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (auto i = from; i < to; ++i)
        peak = juce::jmax (peak, std::abs (x[i]));
    return peak;
}

inline float toDb (float gain) { return 20.0f * std::log10 (gain); }

// Complex response of a biquad design at a frequency, evaluated in double.
inline std::complex<double> responseOf (const std::array<float, 6>& d, double hz, double sampleRate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return ((double) d[0] + (double) d[1] * z1 + (double) d[2] * z2) / ((double) d[3] + (double) d[4] * z1 + (double) d[5] * z2);
}

inline float magnitudeDb (const std::array<float, 6>& d, double hz, double sampleRate)
{
    return (float) (20.0 * std::log10 (std::abs (responseOf (d, hz, sampleRate))));
}

// Steady-state gain in dB of a sine through a copy of a filter's current design.
inline float measuredGainDb (const AmpDsp::Biquad& f, double hz, double sampleRate)
{
    auto probe = f;
    probe.reset();
    const auto total = (int) sampleRate; // one second: every design here settles well within it
    std::vector<float> x ((size_t) total);
    const auto signal = sine (hz, sampleRate, 0.5f);
    for (int i = 0; i < total; ++i)
        x[(size_t) i] = probe.processSample (signal (i));
    return toDb (rmsOf (x, (size_t) total / 2, x.size()) / (0.5f / std::sqrt (2.0f)));
}

// Checks a filter's normalised coefficients against a design.
inline void expectDesign (const AmpDsp::Biquad& f, const std::array<float, 6>& d)
{
    const float c[] = { f.b0, f.b1, f.b2, f.a1, f.a2 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (c[i], d[i < 3 ? i : i + 1] / d[3], 1.0e-6f) << "coefficient " << i;
}
