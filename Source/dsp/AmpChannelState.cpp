/*
 * Runs one mono amp channel on the first audio channel of each block. The signal is sanitised,
 * then passes the input stage, gate, kami, raiju and shi, then the amp frame (entry, the 7170 or
 * 777 preamp, power amp, cabinets, blend with the dry input), then the channel fade, and is
 * sanitised once more. Blocks are sliced to the prepared maximum, and into shorter slices while
 * presence or depth glide. processPair runs two chains in lockstep when their block sizes and
 * states match, and falls back to running each alone. A model change fades the channel out, clears
 * what only the outgoing model runs, swaps models and fades back in.
 */
#include "AmpChannelState.h"

#include "AmpCurves.h"
#include "AmpDsp.h"

#include <cmath>

AmpChannelState::AmpChannelState()
{
    // The Bright shelf starts as a pass-through with a cleared state.
    AmpDsp::makePassThrough (brightShelf);
    brightShelf.reset();

    // Channel fade and amp-on both start at unity, so before any settings arrive the chain is not
    // muted by its own ramps.
    channelFade.setCurrentAndTargetValue (1.0f);
    ampOnRamp.setCurrentAndTargetValue (1.0f);
}

AmpChannelState::~AmpChannelState() = default;

//==============================================================================
void AmpChannelState::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    processSpec = newSpec;
    // The chain processes only channel 0, so every stage is prepared for one channel whatever the
    // host asks for.
    processSpec.numChannels = 1;
    sampleRate = processSpec.sampleRate;

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || processSpec.maximumBlockSize == 0)
    {
        // Left unprepared: process renders silence until a usable rate arrives.
        sampleRate = 0.0;
        // A zero maximum block makes isPrepared() false, which process uses to output silence.
        processSpec.maximumBlockSize = 0;
        return;
    }

    AmpDsp::makePassThrough (brightShelf);
    brightShelf.reset();

    input.prepare (processSpec);
    gate.prepare (sampleRate);
    kami.prepare (processSpec);
    raiju.prepare (processSpec);
    shi.prepare (processSpec);
    preamp7170.prepare (processSpec);
    preamp777.prepare (processSpec);
    prepareAmpEntry();
    powerAmp.prepare (processSpec);

    // The channel fade glides over 30 ms and the amp on/off over 23 ms, both parked at unity.
    AmpDsp::setStill (channelFade, AmpDsp::rampSteps (0.030, sampleRate), 1.0f);
    AmpDsp::setStill (ampOnRamp, AmpDsp::rampSteps (0.023, sampleRate), 1.0f);

    const auto maxBlock = (int) processSpec.maximumBlockSize;
    for (auto* buffer : { &scratchA, &scratchB, &ampDryBuffer })
    {
        buffer->setSize (1, maxBlock);
        buffer->clear();
    }
    // The envelope and Tight buffers are filled per sample by the amp entry. Slicing in
    // renderSplit keeps n within maxBlock, so these writes stay inside the buffers.
    envelopeBuffer.assign ((size_t) maxBlock, 0.0f);
    tightBuffer.assign ((size_t) maxBlock, 0.0f);

    cabinets.prepare (processSpec);

    designFixedFilters();
    fixedFiltersDirty = false;

    // The next block sets the model and amp-on straight from its settings instead of fading from
    // the defaults.
    channelFadeReady = false;
    ampOnReady = false;
}

void AmpChannelState::reset()
{
    AmpDsp::makePassThrough (brightShelf);
    brightShelf.reset();
    // Without a prepared rate the shelf stays a pass-through rather than being designed at zero.
    if (isPrepared())
    {
        designFixedFilters();
        fixedFiltersDirty = false;
    }

    // Step counts need some rate even when unprepared, so 44.1 kHz stands in for the ramp lengths
    // only.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    input.reset();
    gate.reset();
    kami.reset();
    raiju.reset();
    shi.reset();
    preamp7170.reset();
    preamp777.reset();
    resetAmpEntry (rate);
    powerAmp.reset();

    AmpDsp::setStill (channelFade, AmpDsp::rampSteps (0.030, rate), 1.0f);
    AmpDsp::setStill (ampOnRamp, AmpDsp::rampSteps (0.023, rate), 1.0f);
    for (auto* buffer : { &scratchA, &scratchB, &ampDryBuffer })
        buffer->clear();
    std::fill (envelopeBuffer.begin(), envelopeBuffer.end(), 0.0f);
    std::fill (tightBuffer.begin(), tightBuffer.end(), 0.0f);

    cabinets.reset();

    channelFadeReady = false;
    ampOnReady = false;
    // The switched amp frame's rest state is cleared along with everything else.
    ampFrameRest.cleared();
}

void AmpChannelState::clearHistory() noexcept
{
    // Clears every stage's history at once, the cabinets included, through clearAmpFrameHistory.
    input.clearHistory();
    gate.clearHistory();
    kami.clearHistory();
    raiju.clearHistory();
    shi.clearHistory();
    clearAmpFrameHistory();
}

void AmpChannelState::beginForgetting() noexcept
{
    input.clearHistory();
    gate.clearHistory();
    kami.clearHistory();
    raiju.clearHistory();
    shi.clearHistory();
    // Same as clearHistory except for the cabinets, which only begin forgetting and finish through
    // forget() over later blocks.
    beginForgettingAmpFrame();
}

bool AmpChannelState::forget (size_t& budget) noexcept
{
    // Only the cabinets forget in pieces; budget is shared, and the result says whether they have
    // finished.
    return cabinets.forget (budget);
}

bool AmpChannelState::hasForgotten() const noexcept
{
    // All but the cabinets forget at once.
    return cabinets.hasForgotten();
}

// Everything the amp tab takes out: the amp entry, both preamps, the power amp, the cabinets.
void AmpChannelState::clearAmpFrameHistory() noexcept
{
    clearAmpHistory();
    cabinets.clearHistory();
}

// The same, the cabinets (their slots and room) only beginning to forget: they go on in
// the blocks after (forget).
void AmpChannelState::beginForgettingAmpFrame() noexcept
{
    clearAmpHistory();
    cabinets.beginForgetting();
}

// The amp entry, both preamps and the power amp: small enough to clear within any block.
void AmpChannelState::clearAmpHistory() noexcept
{
    clearEntryHistory();
    preamp7170.clearHistory();
    preamp777.clearHistory();
    powerAmp.clearHistory();
}

void AmpChannelState::applyParameters (const Settings& settings, double newSampleRate)
{
    // Designs at an unusable rate would leave NaN in every filter state; keep the last ones.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    // A rate change marks the fixed filters for redesign, which designVoicingFilters below carries
    // out in this same call.
    if (newSampleRate != sampleRate || std::isnan (sampleRate))
        fixedFiltersDirty = true;
    sampleRate = newSampleRate;

    gate.update (settings.gate, sampleRate);

    // Tone and amp-on ramps are set straight to the settings the first time after prepare or
    // reset; later calls leave them to glide.
    initialiseToneRamps (settings);
    initialiseAmpOnRamp (settings);

    // The gate and cabinets receive the new rate directly; the voicing stages receive it through
    // designVoicingFilters.
    designVoicingFilters (settings);

    cabinets.update (settings.cabinets, sampleRate);
}

void AmpChannelState::setInstantGlides (bool instant)
{
    // Glide lengths use the same durations as prepare and reset, so turning instant off restores
    // them exactly.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    AmpDsp::setGlideSteps (channelFade, AmpDsp::rampSteps (0.030, rate), instant);
    AmpDsp::setGlideSteps (ampOnRamp, AmpDsp::rampSteps (0.023, rate), instant);

    const auto steps23 = AmpDsp::rampSteps (0.023, rate);
    const auto steps25 = AmpDsp::rampSteps (0.025, rate);
    for (auto* ramp : { &bassRamp, &midRamp, &trebleRamp, &presenceRamp, &depthRamp })
        AmpDsp::setGlideSteps (*ramp, steps23, instant);
    for (auto* ramp : { &tightRamp, &brightRamp })
        AmpDsp::setGlideSteps (*ramp, steps25, instant);

    input.setInstantGlides (instant);
    gate.setInstantGlides (instant);
    kami.setInstantGlides (instant);
    raiju.setInstantGlides (instant);
    shi.setInstantGlides (instant);
    preamp7170.setInstantGlides (instant);
    preamp777.setInstantGlides (instant);
    powerAmp.setInstantGlides (instant);
    cabinets.setInstantGlides (instant);
}

void AmpChannelState::initialiseAmpOnRamp (const Settings& settings)
{
    if (ampOnReady)
        return;

    // Only the first call after prepare or reset sets amp-on; after that beginAmpFrame's switched
    // stage drives the ramp.
    ampOnRamp.setCurrentAndTargetValue (settings.ampOn ? 1.0f : 0.0f);
    ampOnReady = true;
}

void AmpChannelState::designFixedFilters()
{
    designEntryFixedFilters();
}

void AmpChannelState::designVoicingFilters (const Settings& settings)
{
    // The flag is cleared before designing, so a later call at the same rate does not design
    // again.
    if (fixedFiltersDirty)
    {
        fixedFiltersDirty = false;
        designFixedFilters();
    }

    input.update (settings.input, sampleRate);
    raiju.update (settings.raiju, sampleRate);
    shi.update (settings.shi, sampleRate);
    preamp7170.update (settings.preamp7170, sampleRate);
    preamp777.update (sampleRate);
    powerAmp.update (settings.powerAmp, sampleRate);
}

//==============================================================================
void AmpChannelState::process (const juce::dsp::ProcessContextReplacing<float>& context, const Settings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();
    if (n <= 0 || block.getNumChannels() == 0)
        return;

    auto* x = block.getChannelPointer (0);

    // Before a successful prepare, the buffers and filters are unsized or pass-through, so silence
    // is written instead of running them.
    if (! isPrepared())
    {
        juce::FloatVectorOperations::clear (x, n);
        return;
    }

    renderSplit (x, n, settings);
}

void AmpChannelState::processPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                   const Settings& settings)
{
    const auto runAlone = [&settings, n] (AmpChannelState& chain, float* x)
    {
        float* channels[] = { x };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        chain.process (juce::dsp::ProcessContextReplacing<float> (block), settings);
    };

    // The pair path slices both chains by a's maximum block and shares scratch loops. Any
    // mismatch, or an unprepared chain, runs each chain on its own through process.
    if (n <= 0 || ! a.isPrepared() || ! b.isPrepared() || a.processSpec.maximumBlockSize != b.processSpec.maximumBlockSize)
    {
        runAlone (a, xa);
        runAlone (b, xb);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    renderSplitPair (a, xa, b, xb, n, settings);
}

void AmpChannelState::renderSplitPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                       const Settings& settings)
{
    // The same slicing as renderSplit on each chain.
    const auto maxBlock = (int) a.processSpec.maximumBlockSize;
    if (n > maxBlock)
    {
        for (int offset = 0; offset < n; offset += maxBlock)
            renderSplitPair (a, xa + offset, b, xb + offset, juce::jmin (maxBlock, n - offset), settings);
        return;
    }

    // Both chains must cut the block into the same slices. If only one of them needs presence
    // slicing, each renders alone instead.
    const auto slicesA = (a.presenceRamp.isSmoothing() || a.depthRamp.isSmoothing()) && n > presenceSubBlock;
    const auto slicesB = (b.presenceRamp.isSmoothing() || b.depthRamp.isSmoothing()) && n > presenceSubBlock;
    if (slicesA != slicesB)
    {
        a.renderSplit (xa, n, settings);
        b.renderSplit (xb, n, settings);
        return;
    }

    // For example, were presenceSubBlock 32, a 100-sample block would run as slices of 32, 32, 32
    // and 4.
    const auto slice = slicesA ? presenceSubBlock : n;
    for (int offset = 0; offset < n; offset += slice)
        renderBlockPair (a, xa + offset, b, xb + offset, juce::jmin (slice, n - offset), settings);
}

void AmpChannelState::renderBlockPair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                       const Settings& settings)
{
    for (auto* chain : { &a, &b })
    {
        ++chain->renderedBlocks;
        // The model must be settled before the input stage, which is told activeIs7170.
        chain->updateAmpModel (settings);
    }

    sanitisePair (xa, xb, n);

    InputStage::processPair (a.input, xa, a.activeIs7170, b.input, xb, b.activeIs7170, n, settings.input);
    NoiseGate::processPair (a.gate, xa, b.gate, xb, n, settings.gate);
    KamiCompressor::processPair (a.kami, xa, a.kamiScratch(), b.kami, xb, b.kamiScratch(), n, settings.kami);
    RaijuOverdrive::processPair (a.raiju, xa, a.raijuScratch(), b.raiju, xb, b.raijuScratch(), n, settings.raiju);
    ShiParallelDrive::processPair (a.shi, xa, a.shiScratch(), b.shi, xb, b.shiScratch(), n, settings.shi);

    processAmpFramePair (a, xa, b, xb, n, settings);

    a.applyChannelFade (xa, n);
    b.applyChannelFade (xb, n);
    sanitisePair (xa, xb, n);
}

void AmpChannelState::processAmpFramePair (AmpChannelState& a, float* xa, AmpChannelState& b, float* xb, int n,
                                           const Settings& settings)
{
    const auto stageA = a.beginAmpFrame (xa, n, settings);
    const auto stageB = b.beginAmpFrame (xb, n, settings);
    const auto runA = stageA != AmpDsp::SwitchedStage::skip;
    const auto runB = stageB != AmpDsp::SwitchedStage::skip;

    // The shared entry and preamp loops need both frames running and the same model. Otherwise
    // each chain runs its frame alone, and a skipped frame does nothing more here.
    if (! (runA && runB) || a.activeIs7170 != b.activeIs7170)
    {
        if (runA)
            a.runAmpFrame (xa, n, settings, stageA);
        if (runB)
            b.runAmpFrame (xb, n, settings, stageB);
        return;
    }

    AmpBlockValues va, vb;
    processAmpEntryPair (a, xa, b, xb, n, settings, va, vb);

    if (a.activeIs7170)
    {
        Preamp7170::processPair (a.preamp7170, xa, a.preamp7170Entry (va), a.preamp7170Scratch(), b.preamp7170, xb,
                                 b.preamp7170Entry (vb), b.preamp7170Scratch(), n, settings.preamp7170);
    }
    else
    {
        a.preamp777.process (xa, n, settings.preamp777, a.toneKnobs (va));
        b.preamp777.process (xb, n, settings.preamp777, b.toneKnobs (vb));
    }

    PowerAmp::processPair (a.powerAmp, xa, a.powerAmpDrive (va), a.powerAmpScratch(), b.powerAmp, xb, b.powerAmpDrive (vb),
                           b.powerAmpScratch(), n, settings.powerAmp);

    CabinetSection::processPair (a.cabinets, xa, b.cabinets, xb, n, settings.cabinets);
    // Each chain blends with its own dry copy according to its own stage, since the two chains'
    // amp-on ramps can differ.
    a.blendAmpFrame (xa, n, stageA);
    b.blendAmpFrame (xb, n, stageB);
}

void AmpChannelState::renderSplit (float* x, int n, const Settings& settings)
{
    // The scratch buffers hold the prepared maximum; a longer block is taken in slices.
    const auto maxBlock = (int) processSpec.maximumBlockSize;
    jassert (n <= maxBlock);
    // With assertions off, an oversized block is still rendered correctly in maxBlock slices
    // instead of overrunning the scratch buffers.
    if (n > maxBlock)
    {
        for (int offset = 0; offset < n; offset += maxBlock)
            renderSplit (x + offset, juce::jmin (maxBlock, n - offset), settings);
        return;
    }

    // Presence and depth are designed once per block; while they glide the block is cut
    // into short slices so that each design step stays small.
    if ((presenceRamp.isSmoothing() || depthRamp.isSmoothing()) && n > presenceSubBlock)
    {
        for (int offset = 0; offset < n; offset += presenceSubBlock)
            renderBlock (x + offset, juce::jmin (presenceSubBlock, n - offset), settings);
        return;
    }

    renderBlock (x, n, settings);
}

void AmpChannelState::renderBlock (float* x, int n, const Settings& settings)
{
    ++renderedBlocks;

    float* channels[] = { x };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);

    // One NaN or runaway sample would stay in every filter and envelope of the chain for
    // good; the chain takes in only finite, sane input.
    sanitiseBlock (block);

    // The model is chosen for this block before any stage runs, since the input stage and the amp
    // frame both read activeIs7170.
    updateAmpModel (settings);

    input.process (x, n, settings.input, activeIs7170);
    gate.process (x, n, settings.gate);
    kami.process (x, n, settings.kami, kamiScratch());
    raiju.process (x, n, settings.raiju, raijuScratch());
    shi.process (x, n, settings.shi, shiScratch());

    processAmpFrame (x, n, settings);

    applyChannelFade (x, n);

    // With the amp bypassed nothing after the pedals cleans the signal.
    sanitiseBlock (block);
}

void AmpChannelState::updateAmpModel (const Settings& settings)
{
    const auto wanted7170 = settings.select7170;

    // On the first block after prepare or reset the requested model plays at once, at full level,
    // with no fade.
    if (! channelFadeReady)
    {
        channelFade.setCurrentAndTargetValue (1.0f);
        activeIs7170 = pendingIs7170 = wanted7170;
        channelFading = false;
        channelFadeReady = true;
    }

    // Worked case: the 777 plays and 7170 is chosen. pendingIs7170 becomes true and the fade heads
    // to 0. Once it arrives, the 777's state is cleared, the 7170 becomes active and the fade
    // heads back to 1.
    if (! channelFading && wanted7170 != activeIs7170)
    {
        pendingIs7170 = wanted7170;
        channelFading = true;
        channelFade.setTargetValue (0.0f);
    }
    else if (channelFading)
    {
        if (wanted7170 != activeIs7170)
        {
            // A change of mind to yet another choice during the fade only moves the pending model;
            // the fade continues.
            pendingIs7170 = wanted7170;
        }
        else
        {
            // Back to the model still playing: fade it in again, no swap.
            channelFading = false;
            pendingIs7170 = activeIs7170;
            channelFade.setTargetValue (1.0f);
        }
    }

    // The swap waits until the fade has fully settled near zero, so the switch happens while the
    // channel is silent.
    if (channelFading && channelFade.getCurrentValue() <= 1.0e-4f && ! channelFade.isSmoothing())
    {
        // The model going out stops: what only it runs forgets what it heard, so that it
        // comes back from silence when it is chosen again.
        const auto outgoing7170 = activeIs7170;
        if (outgoing7170 != pendingIs7170)
        {
            input.clearHistory (outgoing7170);
            if (outgoing7170)
                preamp7170.clearHistory();
            else
                preamp777.clearHistory();
            powerAmp.clearHistory (outgoing7170);
        }
        activeIs7170 = pendingIs7170;
        channelFading = false;
        channelFade.setTargetValue (1.0f);
    }
}

void AmpChannelState::processAmpFrame (float* x, int n, const Settings& settings)
{
    const auto stage = beginAmpFrame (x, n, settings);
    if (stage != AmpDsp::SwitchedStage::skip)
        runAmpFrame (x, n, settings, stage);
}

AmpDsp::SwitchedStage AmpChannelState::beginAmpFrame (const float* x, int n, const Settings& settings)
{
    initialiseAmpOnRamp (settings);

    // Bypassed and at rest, the amp, cabinets and room are not run. As they stop the amp
    // forgets what it heard, and the cabinets begin to, going on a piece in each block the
    // frame is skipped. Switched on again before they are done, the frame stays out until
    // they are, so that it fades in from silence.
    const auto held = ! ampOnRamp.isSmoothing() && ampOnRamp.getTargetValue() <= 0.5f && ! cabinets.hasForgotten();
    // A held frame asks for amp-off even when the setting is on, so the frame stays out until the
    // cabinets have finished forgetting. The lambda runs when the stage stops, starting the
    // forgetting.
    const auto stage = AmpDsp::beginSwitchedStage (ampOnRamp, ampFrameRest, settings.ampOn && ! held,
                                                   ampDryBuffer.getWritePointer (0), x, n,
                                                   [this] { beginForgettingAmpFrame(); });
    if (stage == AmpDsp::SwitchedStage::skip)
    {
        // Each skipped block gives the cabinets a budget sized to n, so the forgetting is spread
        // over as many blocks as it needs.
        auto budget = HistoryEraser::budgetFor (n);
        cabinets.forget (budget);
    }
    return stage;
}

void AmpChannelState::runAmpFrame (float* x, int n, const Settings& settings, AmpDsp::SwitchedStage stage)
{
    // The entry runs first: its block values feed the preamp and the power amp.
    auto values = processAmpEntry (x, n, settings);

    if (activeIs7170)
        preamp7170.process (x, n, settings.preamp7170, preamp7170Entry (values), preamp7170Scratch());
    else
        preamp777.process (x, n, settings.preamp777, toneKnobs (values));

    powerAmp.process (x, n, settings.powerAmp, powerAmpDrive (values), powerAmpScratch());
    finishAmpFrame (x, n, settings, stage);
}

void AmpChannelState::finishAmpFrame (float* x, int n, const Settings& settings, AmpDsp::SwitchedStage stage)
{
    cabinets.process (x, n, settings.cabinets);
    blendAmpFrame (x, n, stage);
}

void AmpChannelState::blendAmpFrame (float* x, int n, AmpDsp::SwitchedStage stage)
{
    // ampDryBuffer was handed to beginSwitchedStage with this block's input. In the blend stage
    // the processed frame is mixed with it along ampOnRamp.
    if (stage == AmpDsp::SwitchedStage::blend)
        AmpDsp::blendWithDry (x, ampDryBuffer.getReadPointer (0), n, ampOnRamp);
}

void AmpChannelState::applyChannelFade (float* x, int n)
{
    if (channelFade.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = channelFade.getNextValue();
            // Gains at or below 1e-5 write exact zeros; gains of 0.9999 or more leave the sample
            // untouched.
            if (g <= 1.0e-5f)
                x[i] = 0.0f;
            else if (g < 0.9999f)
                x[i] *= g;
        }
        return;
    }

    // At rest, a target of 0 mutes the block and a target of 1 leaves it alone.
    if (channelFade.getTargetValue() <= 0.5f)
        juce::FloatVectorOperations::clear (x, n);
}

//==============================================================================
void AmpChannelState::setCabFactoryIndices (int cab1Index, int cab2Index)
{
    cabinets.setFactoryIndices (cab1Index, cab2Index);
}

void AmpChannelState::loadInitialCabKernels (int cab1Index, int cab2Index)
{
    cabinets.loadInitialKernels (cab1Index, cab2Index);
}

void AmpChannelState::setCabIRSource (const CabIRSource* source)
{
    cabinets.setIRSource (source);
}

int AmpChannelState::getCabUserIndex (int cab) const
{
    // Any cabinet number other than 2 selects cabinet 1.
    return cabinets.getCab (cab == 2 ? 2 : 1).getUserIndex();
}

void AmpChannelState::setCabUserIndex (int cab, int index)
{
    getCab (cab == 2 ? 2 : 1).setUserIndex (index);
}

//==============================================================================
JOXTRAM_AVX_CLONES void AmpChannelState::sanitiseBlock (juce::dsp::AudioBlock<float>& block)
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            data[i] = AmpMath::zeroUnlessWithin (data[i], 1.0e6f); // NaN and infinities too
    }
}

JOXTRAM_AVX_CLONES void AmpChannelState::sanitisePair (float* a, float* b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Same rule as sanitiseBlock, applied to both chains in one loop.
        a[i] = AmpMath::zeroUnlessWithin (a[i], 1.0e6f);
        b[i] = AmpMath::zeroUnlessWithin (b[i], 1.0e6f);
    }
}

// Returns the ramp's next value and advances it by numSamples in total. For example, a 0→1 ramp
// over 1000 steps read with numSamples 256 returns 0.001 and leaves the ramp at 0.256.
float AmpChannelState::advanceSmoothedValue (int numSamples, juce::SmoothedValue<float>& value)
{
    const auto first = value.getNextValue();
    if (numSamples > 1)
        value.skip (numSamples - 1);
    return first;
}
