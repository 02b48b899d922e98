#include "CabinetSection.h"

#include "AmpCurves.h"
#include "CabBlend.h"

#include <cmath>

namespace
{
// Above this the cabinet signal and the section's output are taken for a fault.
constexpr float cabinetSampleLimit = 32.0f;

// 23 ms crossfades; the constant is the single-precision one the rest of the chain uses.
int cabinetRampSteps (double sampleRate)
{
    return (int) std::floor ((double) 0.023f * (sampleRate > 0.0 ? sampleRate : 44100.0));
}

// The ramp's value for this block, the ramp moved on by the whole block.
float advanceByBlock (int numSamples, juce::SmoothedValue<float>& value)
{
    const auto first = value.getNextValue();
    if (numSamples > 1)
        value.skip (numSamples - 1);
    return first;
}

float limitCabinetSample (float x) noexcept
{
    return AmpMath::zeroUnlessWithin (x, cabinetSampleLimit);
}

// NaN, infinities and runaway samples out of a cabinet's path become silence.
void sanitise (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = AmpMath::zeroUnlessWithin (x[i], 1.0e6f);
}

float clampUnit (float x) noexcept
{
    return std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
}

constexpr float maxCabDelayMs = 2.0f;

float clampCabDelayMs (float ms) noexcept
{
    return std::isfinite (ms) ? juce::jlimit (0.0f, maxCabDelayMs, ms) : 0.0f;
}

float cabinetLevelGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

void setPassThrough (AmpDsp::Biquad& filter)
{
    AmpDsp::makePassThrough (filter);
    filter.reset();
}

void applyPolarity (float* samples, int n, juce::SmoothedValue<float>& phase) noexcept
{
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
void CabinetSection::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;

    cab1.prepare (processSpec);
    cab2.prepare (processSpec);

    // History for the longest delay a cabinet takes, with a sample to spare for rounding:
    // a longer one only makes the line move more memory now and then.
    const auto maxDelay = juce::jmax (1, (int) std::ceil (maxCabDelayMs * 0.001 * processSpec.sampleRate) + 2);
    for (auto* delayLine : { &cab1DelayLine, &cab2DelayLine })
        delayLine->prepare (maxDelay, (int) juce::jmax (1u, processSpec.maximumBlockSize));

    const auto maxBlock = (int) juce::jmax (1u, processSpec.maximumBlockSize);
    for (auto* buffer : { &cab1Buffer, &cab2Buffer, &roomBuffer })
    {
        buffer->setSize (1, maxBlock);
        buffer->clear();
    }

    // Set before prepare() so the reverb starts at these settings instead of gliding
    // from its defaults.
    designRoom (0.0f);
    room.prepare (processSpec.sampleRate);

    for (auto* filter : { &outputPeak80, &outputHpf25, &outputLpf17k })
        setPassThrough (*filter);
    designOutputFilters();

    for (auto* level : { &cab1Level, &cab2Level })
    {
        level->prepare (processSpec);
        level->setRampDurationSeconds ((double) 0.023f);
    }

    const auto steps = cabinetRampSteps (processSpec.sampleRate);
    AmpDsp::setStill (cab1PhaseRamp, steps, 1.0f);
    AmpDsp::setStill (cab2PhaseRamp, steps, 1.0f);
    resetRamps();
}

void CabinetSection::resetRamps()
{
    const auto steps = cabinetRampSteps (sampleRate);
    for (auto* ramp : { &cab1DelayRamp, &cab2DelayRamp, &cab1OnRamp, &cab2OnRamp, &cabBypassRamp, &cabBlendRamp, &roomMixRamp })
        AmpDsp::setStill (*ramp, steps, 0.0f);

    cabOnReady = cabBypassReady = cabBlendReady = roomMixReady = false;
}

void CabinetSection::reset()
{
    cab1.startOver();
    cab2.startOver();
    cab1DelayLine.reset();
    cab2DelayLine.reset();
    room.startOver (RoomReverb::parametersForMix (0.0f));
    roomDesignMix = 0.0f;

    for (auto* filter : { &outputPeak80, &outputHpf25, &outputLpf17k })
        filter->reset();
    for (auto* rest : { &cab1Rest, &cab2Rest, &roomRest })
        rest->cleared();

    AmpDsp::restartGain (cab1Level);
    AmpDsp::restartGain (cab2Level);

    // As a preparation leaves them: a flipped cabinet turns its phase over in its first
    // 23 ms, as it does in a new chain.
    const auto steps = cabinetRampSteps (sampleRate);
    AmpDsp::setStill (cab1PhaseRamp, steps, 1.0f);
    AmpDsp::setStill (cab2PhaseRamp, steps, 1.0f);
    resetRamps();
}

void CabinetSection::clearHistory() noexcept
{
    cab1.clearHistory();
    cab2.clearHistory();
    cab1DelayLine.reset();
    cab2DelayLine.reset();
    for (auto* filter : { &outputPeak80, &outputHpf25, &outputLpf17k })
        filter->reset();
    room.reset();
}

void CabinetSection::beginForgetting() noexcept
{
    cab1.beginForgetting();
    cab2.beginForgetting();
    cab1DelayLine.reset();
    cab2DelayLine.reset();
    for (auto* filter : { &outputPeak80, &outputHpf25, &outputLpf17k })
        filter->reset();
    room.beginForgetting();
}

bool CabinetSection::forget (size_t& budget) noexcept
{
    // In turn, as far as the budget goes: a part already clear takes none of it.
    auto forgotten = cab1.forget (budget);
    forgotten = cab2.forget (budget) && forgotten;
    return room.forget (budget) && forgotten;
}

bool CabinetSection::hasForgotten() const noexcept
{
    return cab1.hasForgotten() && cab2.hasForgotten() && room.hasForgotten();
}

void CabinetSection::setInstantGlides (bool instant)
{
    for (auto* level : { &cab1Level, &cab2Level })
        AmpDsp::setGlideSeconds (*level, (double) 0.023f, instant);

    const auto steps = cabinetRampSteps (sampleRate);
    for (auto* ramp : { &cab1DelayRamp, &cab2DelayRamp, &cab1PhaseRamp, &cab2PhaseRamp, &cab1OnRamp, &cab2OnRamp,
                        &cabBypassRamp, &cabBlendRamp, &roomMixRamp })
        AmpDsp::setGlideSteps (*ramp, steps, instant);

    room.setInstantGlides (instant);

    if (instant)
    {
        cab1.settle();
        cab2.settle();
    }
}

void CabinetSection::designOutputFilters()
{
    const auto fs = sampleRate;
    if (! (fs > 0.0))
        return;

    AmpDsp::designPeak (outputPeak80, fs, 80.0f, 0.7f, std::pow (10.0f, 0.075f));
    AmpDsp::designHighPass (outputHpf25, fs, 25.0f, 0.707f);
    AmpDsp::designLowPass (outputLpf17k, fs, 17000.0f, 0.707f);
}

void CabinetSection::initialiseBypass (const Settings& settings)
{
    if (cabBypassReady)
        return;

    cabBypassRamp.setCurrentAndTargetValue (settings.bypass ? 1.0f : 0.0f);
    cabBypassReady = true;
}

void CabinetSection::update (const Settings& settings, double newSampleRate)
{
    if (newSampleRate != sampleRate || std::isnan (sampleRate))
    {
        sampleRate = newSampleRate;
        designOutputFilters();
    }

    initialiseBypass (settings);

    const auto mix = clampUnit (settings.roomMix);
    if (! roomMixReady)
    {
        roomMixRamp.setCurrentAndTargetValue (mix);
        roomMixReady = true;
    }
    roomMixRamp.setTargetValue (roomHeld() ? 0.0f : mix);
    designRoom (roomMixRamp.getCurrentValue());

    aimLevels (settings);
}

void CabinetSection::designRoom (float mix) noexcept
{
    room.setParameters (RoomReverb::parametersForMix (mix));
    roomDesignMix = mix;
}

bool CabinetSection::roomHeld() const noexcept
{
    return ! roomMixRamp.isSmoothing() && roomMixRamp.getTargetValue() <= 1.0e-6f && ! room.hasForgotten();
}

void CabinetSection::aimLevels (const Settings& settings) noexcept
{
    cab1Level.setGainLinear (cab1LevelMemo (settings.cab1.levelDb, cabinetLevelGain));
    cab2Level.setGainLinear (cab2LevelMemo (settings.cab2.levelDb, cabinetLevelGain));
}

//==============================================================================
void CabinetSection::setIRSource (const CabIRSource* source)
{
    cab1.setIRSource (source);
    cab2.setIRSource (source);
}

void CabinetSection::setFactoryIndices (int cab1Index, int cab2Index)
{
    cab1.setFactoryIndex (cab1Index);
    cab2.setFactoryIndex (cab2Index);
}

void CabinetSection::loadInitialKernels (int cab1Index, int cab2Index)
{
    cab1.loadInitialKernel (cab1Index);
    cab2.loadInitialKernel (cab2Index);
}

//==============================================================================
int CabinetSection::chunkCapacity() const noexcept
{
    return juce::jmin (cab1Buffer.getNumSamples(), cab2Buffer.getNumSamples(), roomBuffer.getNumSamples());
}

void CabinetSection::process (float* x, int n, const Settings& settings)
{
    const auto capacity = chunkCapacity();
    if (capacity <= 0)
        return;

    for (int start = 0; start < n; start += capacity)
        processChunk (x + start, juce::jmin (capacity, n - start), settings);
}

JOXTRAM_AVX_CLONES void CabinetSection::processChunk (float* x, int n, const Settings& settings)
{
    if (n <= 0)
        return;

    beginChunk (x, n, settings);
    AmpDsp::processCascade<3> ({ &outputPeak80, &outputHpf25, &outputLpf17k }, x, n);
    endChunk (x, n, settings);
}

void CabinetSection::processPair (CabinetSection& a, float* xa, CabinetSection& b, float* xb, int n, const Settings& settings)
{
    const auto capacity = juce::jmin (a.chunkCapacity(), b.chunkCapacity());
    if (capacity <= 0)
        return;

    for (int start = 0; start < n; start += capacity)
        processChunkPair (a, xa + start, b, xb + start, juce::jmin (capacity, n - start), settings);
}

JOXTRAM_AVX_CLONES void CabinetSection::processChunkPair (CabinetSection& a, float* xa, CabinetSection& b, float* xb, int n,
                                                          const Settings& settings)
{
    if (n <= 0)
        return;

    a.beginChunk (xa, n, settings);
    b.beginChunk (xb, n, settings);
    AmpDsp::processCascades<3, 2> ({ { { &a.outputPeak80, &a.outputHpf25, &a.outputLpf17k },
                                       { &b.outputPeak80, &b.outputHpf25, &b.outputLpf17k } } },
                                   { xa, xb }, n);
    a.endChunk (xa, n, settings);
    b.endChunk (xb, n, settings);
}

// Everything before the output filters: the cabinets, their blend and the limit.
JOXTRAM_AVX_CLONES void CabinetSection::beginChunk (float* x, int n, const Settings& settings)
{
    if (! cabOnReady)
    {
        cab1OnRamp.setCurrentAndTargetValue (settings.cab1.on ? 1.0f : 0.0f);
        cab2OnRamp.setCurrentAndTargetValue (settings.cab2.on ? 1.0f : 0.0f);
        cabOnReady = true;
    }
    initialiseBypass (settings);
    // Set on every chunk too, so that a section that was reset plays its levels without
    // waiting for a parameter pass (the same targets change nothing).
    aimLevels (settings);

    // A cabinet that stopped comes back only once its slot has forgotten what it heard: its
    // switch is held off until then, so that it fades in from silence. A bypass coming off
    // waits for the cabinets it brings back, so that the level and the cabinets fade
    // together.
    const auto heldOff = [] (const Ramp& onRamp, const CabIRSlot& slot, bool on) JOXTRAM_LAMBDA_INLINE
    {
        return on && ! onRamp.isSmoothing() && onRamp.getTargetValue() <= 0.5f && ! slot.hasForgotten();
    };
    const auto held1 = heldOff (cab1OnRamp, cab1, settings.cab1.on), held2 = heldOff (cab2OnRamp, cab2, settings.cab2.on);
    const auto bypass = settings.bypass
                        || ((held1 || held2) && ! cabBypassRamp.isSmoothing() && cabBypassRamp.getTargetValue() > 0.5f);
    cabBypassRamp.setTargetValue (bypass ? 1.0f : 0.0f);
    cab1OnRamp.setTargetValue (! bypass && settings.cab1.on && ! held1 ? 1.0f : 0.0f);
    cab2OnRamp.setTargetValue (! bypass && settings.cab2.on && ! held2 ? 1.0f : 0.0f);
    cab1DelayRamp.setTargetValue (clampCabDelayMs (settings.cab1.delayMs));
    cab2DelayRamp.setTargetValue (clampCabDelayMs (settings.cab2.delayMs));
    cab1PhaseRamp.setTargetValue (settings.cab1.phaseFlip ? -1.0f : 1.0f);
    cab2PhaseRamp.setTargetValue (settings.cab2.phaseFlip ? -1.0f : 1.0f);

    // Delay times move once per block: a per-sample glide of a fractional delay would
    // cost more than it is worth at these lengths.
    const auto samplesPerMs = sampleRate / 1000.0;
    cab1DelayLine.setDelay ((float) (advanceByBlock (n, cab1DelayRamp) * samplesPerMs));
    cab2DelayLine.setDelay ((float) (advanceByBlock (n, cab2DelayRamp) * samplesPerMs));

    const auto runCabinet = [x, n] (CabIRSlot& slot, DelayLine& delayLine, juce::dsp::Gain<float>& level,
                                    juce::AudioBuffer<float>& buffer, Ramp& onRamp, Ramp& phaseRamp, RestWatch& rest)
    {
        auto* path = buffer.getWritePointer (0);

        // A cabinet resting off is not run: its level keeps its state, its delay forgets
        // what it heard as it stops, and its slot a piece in each block after (nothing
        // once it is clear).
        const auto runs = onRamp.isSmoothing() || ! (onRamp.getTargetValue() <= 0.5f);
        if (rest.stops (runs))
        {
            slot.beginForgetting();
            delayLine.reset();
        }
        if (! runs)
        {
            auto budget = HistoryEraser::budgetFor (n);
            slot.forget (budget);
            std::fill (path, path + n, 0.0f);
            return path;
        }

        // The slot reads the chain's signal where it stands and writes the cabinet's path.
        slot.process (x, path, n);
        delayLine.process (path, n);
        AmpDsp::run (level, path, n);
        sanitise (path, n);
        applyPolarity (path, n, phaseRamp);
        return path;
    };

    const auto* y1 = runCabinet (cab1, cab1DelayLine, cab1Level, cab1Buffer, cab1OnRamp, cab1PhaseRamp, cab1Rest);
    const auto* y2 = runCabinet (cab2, cab2DelayLine, cab2Level, cab2Buffer, cab2OnRamp, cab2PhaseRamp, cab2Rest);

    if (! cabBlendReady)
    {
        cabBlendRamp.setCurrentAndTargetValue (clampUnit (settings.blend));
        cabBlendReady = true;
    }
    cabBlendRamp.setTargetValue (clampUnit (settings.blend));

    if (cabBlendRamp.isSmoothing() || cab1OnRamp.isSmoothing() || cab2OnRamp.isSmoothing() || cabBypassRamp.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto w = computeCabBlend (cabBlendRamp.getNextValue(), cab1OnRamp.getNextValue(),
                                            cab2OnRamp.getNextValue(), cabBypassRamp.getNextValue());
            const auto c = limitCabinetSample (w.s1 * y1[i] + w.s2 * y2[i]);
            x[i] = limitCabinetSample (w.gain * ((1.0f - w.wet) * x[i] + w.wet * c));
        }
    }
    else
    {
        const auto w = computeCabBlend (cabBlendRamp.getCurrentValue(), cab1OnRamp.getCurrentValue(),
                                        cab2OnRamp.getCurrentValue(), cabBypassRamp.getCurrentValue());
        for (int i = 0; i < n; ++i)
        {
            const auto c = limitCabinetSample (w.s1 * y1[i] + w.s2 * y2[i]);
            x[i] = limitCabinetSample (w.gain * ((1.0f - w.wet) * x[i] + w.wet * c));
        }
    }
}

// After the output filters: the room.
JOXTRAM_AVX_CLONES void CabinetSection::endChunk (float* x, int n, const Settings& settings)
{
    if (! roomMixReady)
    {
        roomMixRamp.setCurrentAndTargetValue (clampUnit (settings.roomMix));
        roomMixReady = true;
    }
    roomMixRamp.setTargetValue (roomHeld() ? 0.0f : clampUnit (settings.roomMix));

    // At rest at 0 the reverb is not run, and forgets its tail, a piece in each block after
    // it stops: nothing of it could be heard there, and coming back it would replay the
    // note it held.
    const auto runs = roomMixRamp.isSmoothing() || roomMixRamp.getTargetValue() > 1.0e-6f;
    if (roomRest.stops (runs))
        room.beginForgetting();
    if (! runs)
    {
        auto budget = HistoryEraser::budgetFor (n);
        room.forget (budget);
        return;
    }

    // The room's size follows the mix while it glides, chunk by chunk, so that its last
    // design is made where the glide ends: a parameter pass comes only when a knob
    // moves, and one that came at the start of the glide would leave the size there.
    // The reverb glides its feedback from one design to the next.
    if (roomMixRamp.getCurrentValue() != roomDesignMix)
        designRoom (roomMixRamp.getCurrentValue());

    auto* r = roomBuffer.getWritePointer (0);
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
