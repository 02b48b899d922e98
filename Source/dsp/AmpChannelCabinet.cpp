/*
 * Runs one channel's cabinet section on the block's first audio channel. Two cabinet paths (IR
 * slot, short delay, level, polarity) are mixed into the amp signal by a blend, then pass through
 * three fixed output filters, and a short room reverb is added on top. Blocks longer than the
 * scratch buffers are cut into chunks. Each chunk runs beginCabinetChunk, the output filter
 * cascade and endCabinetChunk, in that order; the pair methods run the same steps for two channels
 * and share only the filter loop. Switches and knobs reach the audio through ramps. The Ready
 * flags make the first block after a reset jump each ramp to its setting rather than glide from
 * zero.
 */
#include "AmpChannelState.h"

#include "AmpCurves.h"
#include "CabBlend.h"
#include "ProcessParams.h"

#include <cmath>

namespace
{
// Above this the cabinet signal and the section's output are taken for a fault.
constexpr float cabinetSampleLimit = 32.0f;

// 23 ms crossfades; the constant is the single-precision one the rest of the chain uses.
int cabinetRampSteps (double sampleRate)
{
    // Worked numbers: at 48 kHz the float 0.023 widened to double times 48000 floors to 1104
    // steps; at 44.1 kHz it gives 1014. A rate of zero or below falls back to 44.1 kHz, so the
    // count is never zero from a missing rate.
    return (int) std::floor ((double) 0.023f * (sampleRate > 0.0 ? sampleRate : 44100.0));
}

// Gives a ramp its glide length and parks it at value with no glide pending, so isSmoothing() is
// false until a new target arrives.
void setStill (juce::SmoothedValue<float>& ramp, int steps, float value)
{
    ramp.reset (steps);
    ramp.setCurrentAndTargetValue (value);
}

float limitCabinetSample (float x) noexcept
{
    return AmpMath::zeroUnlessWithin (x, cabinetSampleLimit);
}

float clampUnit (float x) noexcept
{
    // NaN and infinities become 0 rather than reaching jlimit, whose comparisons would pass a NaN
    // through.
    return std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
}

float clampCabDelayMs (float ms) noexcept
{
    // Delays are kept within 0..2 ms. At 48 kHz that is at most 96 samples, well inside the 30 ms
    // line capacity set in prepareCabinetSection.
    return std::isfinite (ms) ? juce::jlimit (0.0f, 2.0f, ms) : 0.0f;
}

float cabinetLevelGain (float db) noexcept
{
    // -6 dB gives 10^(-0.3) ≈ 0.501. Any level at or below -100 dB gives exact silence instead of
    // a tiny gain.
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

void setPassThrough (AmpDsp::Biquad& filter)
{
    // The filter is made a pass-through and its state cleared, so a chain with no usable rate
    // (where designCabinetOutputFilters returns early) still passes audio unchanged.
    AmpDsp::makePassThrough (filter);
    filter.reset();
}

void applyPolarity (float* samples, int n, juce::SmoothedValue<float>& phase) noexcept
{
    // While the polarity ramp moves between +1 and -1, each sample takes the next ramp value, so a
    // flip crosses zero gain instead of jumping. At rest at +1 the buffer is left alone; at rest
    // at -1 it is negated in one vector call.
    if (phase.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            samples[i] *= phase.getNextValue();
    }
    else if (phase.getTargetValue() != 1.0f)
    {
        juce::FloatVectorOperations::multiply (samples, phase.getTargetValue(), n);
    }
}
} // namespace

//==============================================================================
void AmpChannelState::prepareCabinetSection (const juce::dsp::ProcessSpec& chainSpec)
{
    // Each chain is mono; chainSpec is passed as given to both cabinet slots and the reverb.
    cab1.prepare (chainSpec);
    cab2.prepare (chainSpec);

    // The delay lines hold 30 ms, e.g. ceil(0.03 * 44100) = 1323 samples. That is far more than
    // the 2 ms clampCabDelayMs allows; jmax keeps at least one sample at tiny rates.
    const auto maxDelay = juce::jmax (1, (int) std::ceil (0.03 * chainSpec.sampleRate));
    for (auto* delayLine : { &cab1DelayLine, &cab2DelayLine })
        delayLine->prepare (maxDelay, (int) juce::jmax (1u, chainSpec.maximumBlockSize));

    const auto maxBlock = (int) juce::jmax (1u, chainSpec.maximumBlockSize);
    for (auto* buffer : { &cab1Buffer, &cab2Buffer, &roomBuffer })
    {
        // One channel of the prepared maximum block. processCabinetSection later uses the smallest
        // of these three sizes as its chunk length.
        buffer->setSize (1, maxBlock);
        buffer->clear();
    }

    // Set before prepare() so the reverb starts at these settings instead of gliding
    // from its defaults.
    room.setParameters (RoomReverb::parametersForMix (0.0f));
    room.prepare (chainSpec.sampleRate);

    // The filters are reset to pass-through first; designCabinetOutputFilters then sets their
    // designs only when the rate is positive.
    for (auto* filter : { &outputPeak80, &outputHpf25, &outputLpf17k })
        setPassThrough (*filter);
    designCabinetOutputFilters();

    for (auto* level : { &cab1Level, &cab2Level })
    {
        level->prepare (chainSpec);
        // The level gains glide over the same 23 ms as the cabinet ramps.
        level->setRampDurationSeconds ((double) 0.023f);
    }

    const auto steps = cabinetRampSteps (chainSpec.sampleRate);
    // The polarity ramps start at +1 with no pending glide. Only prepare does this, because
    // resetCabinetRamps leaves them untouched.
    setStill (cab1PhaseRamp, steps, 1.0f);
    setStill (cab2PhaseRamp, steps, 1.0f);
    resetCabinetRamps();
}

void AmpChannelState::resetCabinetRamps()
{
    const auto steps = cabinetRampSteps (sampleRate);
    // All of these park at zero. The cleared Ready flags then make the first processed block set
    // on, bypass, blend and room mix straight to their settings. The delay ramps have no flag and
    // glide up from 0 ms over 23 ms.
    for (auto* ramp : { &cab1DelayRamp, &cab2DelayRamp, &cab1OnRamp, &cab2OnRamp, &cabBypassRamp, &cabBlendRamp, &roomMixRamp })
        setStill (*ramp, steps, 0.0f);

    cabOnReady = cabBypassReady = cabBlendReady = roomMixReady = false;
}

void AmpChannelState::resetCabinetSection()
{
    cab1.reset();
    cab2.reset();
    cab1DelayLine.reset();
    cab2DelayLine.reset();
    // The slots, delay lines, reverb, output filters and level gains lose their history. The
    // filter designs are kept, so no redesign is needed afterwards.
    room.reset();

    for (auto* filter : { &outputPeak80, &outputHpf25, &outputLpf17k })
        filter->reset();

    cab1Level.reset();
    cab2Level.reset();

    // The polarity ramps keep their state: a reset must not flip a cabinet's phase.
    resetCabinetRamps();
}

void AmpChannelState::designCabinetOutputFilters()
{
    const auto fs = sampleRate;
    // With no usable rate the filters keep the pass-through set in prepareCabinetSection;
    // designing at zero would give invalid coefficients.
    if (! (fs > 0.0))
        return;

    // Each corner is capped at 0.45 of the rate so it stays below Nyquist. At 32 kHz the 17 kHz
    // low-pass lands at 14.4 kHz; at 44.1 kHz and above every corner is used as written.
    const auto limited = [fs] (double hz) { return (float) juce::jmin (hz, 0.45 * fs); };
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    // 10^0.075 is a linear gain of about 1.19, i.e. a +1.5 dB peak at 80 Hz.
    outputPeak80.setDesign (Design::makePeakFilter (fs, limited (80.0), 0.7f, std::pow (10.0f, 0.075f)));
    outputHpf25.setDesign (Design::makeHighPass (fs, limited (25.0), 0.707f));
    outputLpf17k.setDesign (Design::makeLowPass (fs, limited (17000.0), 0.707f));
}

void AmpChannelState::initialiseCabinetBypass (const ProcessParams& params)
{
    // Only the first call after resetCabinetRamps sets the bypass ramp; later calls leave the
    // glide to beginCabinetChunk.
    if (cabBypassReady)
        return;

    cabBypassRamp.setCurrentAndTargetValue (params.cabBypass ? 1.0f : 0.0f);
    cabBypassReady = true;
}

void AmpChannelState::applyCabinetParameters (const ProcessParams& params)
{
    const auto mix = clampUnit (params.shortRoomMix);
    // The first call after a ramp reset sets the mix with no glide, as endCabinetChunk also does.
    if (! roomMixReady)
    {
        roomMixRamp.setCurrentAndTargetValue (mix);
        roomMixReady = true;
    }
    roomMixRamp.setTargetValue (mix);
    // The reverb's parameters follow the ramp's current value, so they change at the rate this
    // method is called, not per sample.
    room.setParameters (RoomReverb::parametersForMix (roomMixRamp.getCurrentValue()));

    cab1Level.setGainLinear (cabinetLevelGain (params.cab1Vol));
    cab2Level.setGainLinear (cabinetLevelGain (params.cab2Vol));
}

//==============================================================================
void AmpChannelState::processCabinetSection (juce::dsp::AudioBlock<float>& block, const ProcessParams& params)
{
    if (block.getNumChannels() == 0)
        return;

    // Chunks must fit every scratch buffer, so the smallest one sets the length; before prepare
    // all three are empty and nothing is processed.
    const auto capacity = (size_t) juce::jmin (cab1Buffer.getNumSamples(), cab2Buffer.getNumSamples(), roomBuffer.getNumSamples());
    if (capacity == 0)
        return;

    // Only channel 0 is processed; other channels of the block are left as they came in.
    auto mono = block.getSingleChannelBlock (0);
    for (size_t start = 0; start < mono.getNumSamples(); start += capacity)
    {
        // For example, a 1000-sample block with a capacity of 512 runs as chunks of 512 and 488.
        auto chunk = mono.getSubBlock (start, juce::jmin (capacity, mono.getNumSamples() - start));
        processCabinetChunk (chunk, params);
    }
}

JOXTRAM_AVX_CLONES void AmpChannelState::processCabinetChunk (juce::dsp::AudioBlock<float>& block, const ProcessParams& params)
{
    const auto n = (int) block.getNumSamples();
    if (n <= 0)
        return;

    auto* x = block.getChannelPointer (0);
    beginCabinetChunk (x, n, params);
    // The three output filters run in series on the blended signal, between the cabinet mix and
    // the room.
    AmpDsp::processCascade<3> ({ &outputPeak80, &outputHpf25, &outputLpf17k }, x, n);
    endCabinetChunk (x, n, params);
}

void AmpChannelState::processCabinetSectionPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                                 const ProcessParams& params)
{
    const auto capacityOf = [] (const AmpChannelState& s)
    {
        return juce::jmin (s.cab1Buffer.getNumSamples(), s.cab2Buffer.getNumSamples(), s.roomBuffer.getNumSamples());
    };
    // Both chains step through the same chunk boundaries, so the smaller capacity of the two sets
    // the chunk length.
    const auto capacity = juce::jmin (capacityOf (a), capacityOf (b));
    if (capacity <= 0)
        return;

    for (int start = 0; start < n; start += capacity)
        processCabinetChunkPair (a, xa + start, b, xb + start, juce::jmin (capacity, n - start), params);
}

// Each chain's cabinets and room run as alone; the output filters of both chains share one
// loop.
JOXTRAM_AVX_CLONES void AmpChannelState::processCabinetChunkPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb,
                                                                  int n, const ProcessParams& params)
{
    if (n <= 0)
        return;

    a.beginCabinetChunk (xa, n, params);
    b.beginCabinetChunk (xb, n, params);
    AmpDsp::processCascades<3, 2> ({ { { &a.outputPeak80, &a.outputHpf25, &a.outputLpf17k },
                                       { &b.outputPeak80, &b.outputHpf25, &b.outputLpf17k } } },
                                   { xa, xb }, n);
    a.endCabinetChunk (xa, n, params);
    b.endCabinetChunk (xb, n, params);
}

// Everything before the output filters: the cabinets, their blend and the limit.
JOXTRAM_AVX_CLONES void AmpChannelState::beginCabinetChunk (float* x, int n, const ProcessParams& params)
{
    if (! cabOnReady)
    {
        cab1OnRamp.setCurrentAndTargetValue (params.cab1On ? 1.0f : 0.0f);
        cab2OnRamp.setCurrentAndTargetValue (params.cab2On ? 1.0f : 0.0f);
        cabOnReady = true;
    }
    initialiseCabinetBypass (params);

    cabBypassRamp.setTargetValue (params.cabBypass ? 1.0f : 0.0f);
    // Bypass also drives both on ramps to zero. Once they settle, runCabinet skips both cabinets
    // while bypassed, and the blend still gets a glide.
    cab1OnRamp.setTargetValue (! params.cabBypass && params.cab1On ? 1.0f : 0.0f);
    cab2OnRamp.setTargetValue (! params.cabBypass && params.cab2On ? 1.0f : 0.0f);
    cab1DelayRamp.setTargetValue (clampCabDelayMs (params.cab1Delay));
    cab2DelayRamp.setTargetValue (clampCabDelayMs (params.cab2Delay));
    cab1PhaseRamp.setTargetValue (params.cab1PhaseFlip ? -1.0f : 1.0f);
    cab2PhaseRamp.setTargetValue (params.cab2PhaseFlip ? -1.0f : 1.0f);

    // Delay times move once per block: a per-sample glide of a fractional delay would
    // cost more than it is worth at these lengths.
    const auto samplesPerMs = sampleRate / 1000.0;
    // advanceSmoothedValue returns the delay at the chunk's first sample and advances the ramp by
    // the whole chunk. For example, 1 ms at 48 kHz sets a delay of 48 samples.
    cab1DelayLine.setDelay ((float) (advanceSmoothedValue (n, cab1DelayRamp) * samplesPerMs));
    cab2DelayLine.setDelay ((float) (advanceSmoothedValue (n, cab2DelayRamp) * samplesPerMs));

    float* channels[] = { x };
    const juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    const auto runCabinet = [&block, n] (CabIRSlot& slot, CabDelayLine& delayLine, juce::dsp::Gain<float>& level,
                                         juce::AudioBuffer<float>& buffer, juce::SmoothedValue<float>& onRamp,
                                         juce::SmoothedValue<float>& phaseRamp)
    {
        // Each cabinet works on its own scratch buffer, so the dry signal in x stays intact for
        // the blend below.
        auto path = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n);

        // A cabinet resting off costs nothing: its slot, delay and level keep their state.
        if (! onRamp.isSmoothing() && onRamp.getTargetValue() <= 0.5f)
        {
            // The path is zeroed so that the blend below reads silence from it.
            path.clear();
            return path;
        }

        path.copyFrom (block);
        slot.process (juce::dsp::ProcessContextReplacing<float> (path));
        delayLine.process (path.getChannelPointer (0), n);
        AmpDsp::run (level, path.getChannelPointer (0), n);
        // The path is sanitised before polarity so that one bad sample from the slot or delay
        // cannot enter the blend.
        sanitiseBlock (path);
        applyPolarity (path.getChannelPointer (0), n, phaseRamp);
        return path;
    };

    const auto path1 = runCabinet (cab1, cab1DelayLine, cab1Level, cab1Buffer, cab1OnRamp, cab1PhaseRamp);
    const auto path2 = runCabinet (cab2, cab2DelayLine, cab2Level, cab2Buffer, cab2OnRamp, cab2PhaseRamp);

    if (! cabBlendReady)
    {
        cabBlendRamp.setCurrentAndTargetValue (clampUnit (params.cabBlend));
        cabBlendReady = true;
    }
    // The blend ramp must be set before the branch below, which asks whether it is still
    // smoothing.
    cabBlendRamp.setTargetValue (clampUnit (params.cabBlend));

    const auto* y1 = path1.getChannelPointer (0);
    const auto* y2 = path2.getChannelPointer (0);

    // If any of the four ramps moves, every ramp advances once per sample and the weights are
    // recomputed each time, which keeps the ramps in step with one another. When all four are at
    // rest, the weights are computed once for the chunk.
    if (cabBlendRamp.isSmoothing() || cab1OnRamp.isSmoothing() || cab2OnRamp.isSmoothing() || cabBypassRamp.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto w = computeCabBlend (cabBlendRamp.getNextValue(), cab1OnRamp.getNextValue(),
                                            cab2OnRamp.getNextValue(), cabBypassRamp.getNextValue());
            const auto c = limitCabinetSample (w.s1 * y1[i] + w.s2 * y2[i]);
            // A wet weight of 0 leaves the dry signal untouched, scaled only by gain; a wet weight
            // of 1 keeps only the limited cabinet mix.
            x[i] = w.gain * ((1.0f - w.wet) * x[i] + w.wet * c);
        }
    }
    else
    {
        const auto w = computeCabBlend (cabBlendRamp.getCurrentValue(), cab1OnRamp.getCurrentValue(),
                                        cab2OnRamp.getCurrentValue(), cabBypassRamp.getCurrentValue());
        for (int i = 0; i < n; ++i)
        {
            const auto c = limitCabinetSample (w.s1 * y1[i] + w.s2 * y2[i]);
            x[i] = w.gain * ((1.0f - w.wet) * x[i] + w.wet * c);
        }
    }

    for (int i = 0; i < n; ++i)
        x[i] = limitCabinetSample (x[i]);
}

// After the output filters: the room.
JOXTRAM_AVX_CLONES void AmpChannelState::endCabinetChunk (float* x, int n, const ProcessParams& params)
{
    if (! roomMixReady)
    {
        // Same first-block rule as in applyCabinetParameters; whichever of the two runs first sets
        // the mix.
        roomMixRamp.setCurrentAndTargetValue (clampUnit (params.shortRoomMix));
        roomMixReady = true;
    }
    roomMixRamp.setTargetValue (clampUnit (params.shortRoomMix));

    // At rest at 0 the reverb is not run: its tail is frozen, not cleared.
    if (roomMixRamp.isSmoothing() || roomMixRamp.getTargetValue() > 1.0e-6f)
    {
        auto* r = roomBuffer.getWritePointer (0);
        // The room works on a copy and is added back on top of the filtered signal, so at a mix of
        // 0 the dry output is unchanged.
        AmpDsp::copy (r, x, n);
        room.processMono (r, n);

        if (roomMixRamp.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                x[i] += roomMixRamp.getNextValue() * r[i];
        }
        else
        {
            const auto mix = roomMixRamp.getTargetValue();
            for (int i = 0; i < n; ++i)
                x[i] += mix * r[i];
        }
    }
}
