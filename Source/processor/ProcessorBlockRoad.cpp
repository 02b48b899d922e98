#include "AmpStageSettings.h"
#include "JoxtramAudioProcessor.h"
#include "RackSettings.h"

#include <cmath>
#include <utility>

namespace
{
// Copies one channel of n samples between buffers, keeping AudioBuffer's clear-flag rules.
void copyChannel (juce::AudioBuffer<float>& dest, int destChannel, const juce::AudioBuffer<float>& source, int sourceChannel, int n)
{
    dest.copyFrom (destChannel, 0, source, sourceChannel, 0, n);
}

// A host sometimes hands over NaN or infinite input; one such sample must not poison a
// chain's filter state or the tuner for good.
void replaceNonFiniteInput (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}
// A raised flag, lowered. A plain look first: most blocks find every flag down, and the
// exchange is a locked instruction; a flag raised meanwhile is taken on the next block.
bool takeFlag (std::atomic<bool>& flag, std::memory_order order = std::memory_order_seq_cst) noexcept
{
    return flag.load (std::memory_order_relaxed) && flag.exchange (false, order);
}
} // namespace

void JoxtramAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    playBlock (buffer, midi, false);
}

// The host's bypass (JUCE's VST3 wrapper calls this while the host's Bypass is on): the sound
// crossfades to the input, as the stages' own switches fade. Once only the input is heard,
// the instance has stopped: it forgets what it heard, so that it comes back from silence and
// not with the notes it held, and takes a change made meanwhile as a new instance would.
void JoxtramAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    playBlock (buffer, midi, true);
}

void JoxtramAudioProcessor::playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const auto numSamples = buffer.getNumSamples();
    if (numSamples < 0)
        return; // a length no buffer has: nothing to play, nothing to touch

    if (preparedSampleRate <= 0.0 && bypassed)
    {
        passInput (buffer);
        return;
    }

    if (bypassStopped && preparedSampleRate > 0.0)
    {
        // Behind the bypass the input passes while a piece of the history goes in each block,
        // and then the instance starts over. Back, the input still passes until that is done
        // (a few milliseconds at most); then the instance fades in, every setting taken at
        // once under the crossfade, whether it changed before the bypass or during it.
        if (! forgetWhileBypassed (numSamples) || bypassed)
        {
            passInput (buffer);
            return;
        }
        settleNextBlock = true;
        bypassStopped = false;
        bypassMix.setCurrentAndTargetValue (1.0f);
        bypassMixReady = true;
    }

    if (! bypassMixReady)
    {
        // A new instance (or one started over) bypassed from its first block has played
        // nothing to fade from: the input passes at once.
        bypassMix.setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);
        bypassMixReady = true;
    }
    bypassMix.setTargetValue (bypassed ? 1.0f : 0.0f);

    if (bypassed && ! bypassMix.isSmoothing())
    {
        // Only the input is heard: the instance stops.
        bypassStopped = true;
        bypassForgotten = 0;
        rack.beginForgetting();
        chainA.beginForgetting();
        chainB.beginForgetting();
        forgetWhileBypassed (numSamples);
        passInput (buffer);
        return;
    }

    // A host rendering offline (an export) first feeds silence it does not keep; it may
    // have played anything live before. Starting over then makes every render the same,
    // whatever played before it.
    const auto offline = isNonRealtime();
    if (offline && ! lastBlockOffline && preparedSampleRate > 0.0)
        startOver();
    lastBlockOffline = offline;

    if (maxBlockSize <= 0 || numSamples <= maxBlockSize)
    {
        processChunk (buffer, midi, numSamples);
        return;
    }

    const auto numChannels = buffer.getNumChannels();
    if (numChannels <= 0)
        return;

    if (numChannels > 64)
    {
        buffer.clear();
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        const auto chunkLength = juce::jmin (maxBlockSize, numSamples - offset);
        juce::AudioBuffer<float> view (channels, numChannels, offset, chunkLength);
        processChunk (view, midi, offset == 0 ? numSamples : 0);
    }
}

void JoxtramAudioProcessor::passInput (juce::AudioBuffer<float>& buffer) const
{
    // The input passes as it is; an output beyond the inputs is silent.
    if (! buffer.hasBeenCleared())
        for (int ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
}

// A bypassed block runs nothing else, so it may clear twice what a stage clears in a block,
// and the block that finishes starts the instance over (which then finds nothing left to
// clear). True only once all that was done in earlier blocks: a block that did some of it
// passes its input, and the sound comes back in the next.
bool JoxtramAudioProcessor::forgetWhileBypassed (int numSamples) noexcept
{
    if (bypassForgotten > 3)
        return true;

    auto budget = 2 * HistoryEraser::budgetFor (numSamples);
    if (bypassForgotten == 0 && rack.forget (budget))
        ++bypassForgotten;
    if (bypassForgotten == 1 && chainA.forget (budget))
        ++bypassForgotten;
    if (bypassForgotten == 2 && chainB.forget (budget))
        ++bypassForgotten;
    if (bypassForgotten == 3)
        startOver();
    return false;
}

void JoxtramAudioProcessor::mixBypass (juce::AudioBuffer<float>& buffer, int totalOut, int n)
{
    const auto channels = juce::jmin (totalOut, buffer.getNumChannels(), bypassDry.getNumChannels());
    for (int i = 0; i < n; ++i)
    {
        const auto m = bypassMix.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            const auto dry = bypassDry.getSample (ch, i);
            out[i] = out[i] + (dry - out[i]) * m;
        }
    }
}

//==============================================================================
// The steps of a chunk's parameter intake and the smaller phases of processChunk.

void JoxtramAudioProcessor::feedTuner (const juce::AudioBuffer<float>& buffer, int n, float inputGainDb)
{
    // The tuner hears the input after the input gain and before anything else.
    if (tunerEngine != nullptr && tunerRunning.load() && n >= 1 && buffer.getNumChannels() > 0)
    {
        const auto g = inputGainDb > -100.0f ? std::pow (10.0f, 0.05f * inputGainDb) : 0.0f;
        if (std::abs (g - 1.0f) > 1.0e-6f)
        {
            copyChannel (monoScratch, 0, buffer, 0, n);
            monoScratch.applyGain (0, 0, n, g);
            pushTunerSamples (monoScratch.getReadPointer (0), n);
        }
        else
        {
            pushTunerSamples (buffer.getReadPointer (0), n);
        }
    }
}

// Whether the host block now starting takes settings that changed while no audio ran: a
// restored project, a preset picked while stopped, knobs set before playback. Hosts differ
// in what they do when stopped, so "no audio ran" is any of: no host block since the last
// prepareToPlay (a state or parameters set after preparing, before playback starts); no
// host block for a while (a host that stops calling processBlock); or input and output
// silent for a while (a host that keeps feeding silence). Nothing could be heard of a change
// made then, so the block takes every setting at once and sounds from its first sample as
// the settings were saved, however they arrived. A change that arrives while sound runs
// glides in, so that it never clicks.
bool JoxtramAudioProcessor::takeSettleRequest (int hostBlockSamples) noexcept
{
    // Back from the host's bypass the first block is taken as one after a change at rest.
    const auto returning = std::exchange (settleNextBlock, false);
    const auto changed = takeFlag (settingsChanged, std::memory_order_acquire) || returning;
    auto atRest = ! blockSincePrepare;

    // The clock is read now and then (after 20 ms of audio, and when settings changed), not
    // on every block.
    if (changed || atRest || samplesSinceClock >= clockIntervalSamples)
    {
        const auto now = juce::Time::getHighResolutionTicks();
        if (changed && ! atRest)
        {
            // A running stream brings its blocks as fast as they play: wall time beyond the
            // audio played since the last reading is a pause. An offline render brings them
            // as fast as the host manages, however slow that is, so its time says nothing.
            const auto pause = juce::Time::highResolutionTicksToSeconds (now - clockTicks)
                               - (double) samplesSinceClock / preparedSampleRate;
            atRest = (! isNonRealtime() && pause > juce::jmax (restSeconds, 4.0 * (double) lastBlockSamples / preparedSampleRate))
                     || silentSamples >= restSamples;
        }
        clockTicks = now;
        samplesSinceClock = 0;
    }

    blockSincePrepare = true;
    samplesSinceClock += hostBlockSamples;
    lastBlockSamples = hostBlockSamples;
    return changed && atRest;
}

// What the host reports for the block now starting (its play head), taken in every host
// block: a DAW runs the plug-in stopped and starts its transport later, and the start, and a
// tempo change, belong to the block where they come, not to the next change of a setting.
void JoxtramAudioProcessor::followHost (int hostBlockSamples, bool settled) noexcept
{
    auto playing = false;
    juce::Optional<double> bpm;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            bpm = position->getBpm();
        }

    hostStarted = playing && ! wasPlaying;
    wasPlaying = playing;

    hostTempo.follow (bpm, preparedSampleRate);
    if (settled)
        hostTempo.settle();
    hostBlockBpm = hostTempo.advance (hostBlockSamples);
}

void JoxtramAudioProcessor::setInstantGlides (bool instant)
{
    chainA.setInstantGlides (instant);
    chainB.setInstantGlides (instant);
    rack.setInstantGlides (instant);
}

// A host block's first chunk takes the parameter changes flagged since the last block.
JoxtramAudioProcessor::ChunkIntake JoxtramAudioProcessor::takeParameterChanges (int hostBlockSamples, bool settled)
{
    ChunkIntake intake;
    intake.settled = settled;
    const auto general = takeFlag (generalDirty);
    const auto toneStack = takeFlag (toneStackDirty);
    const auto powerAmp = takeFlag (powerAmpDirty);
    intake.cabFlag = takeFlag (cabDirty);
    intake.rackFlag = takeFlag (rackDirty);
    const auto ampDev = takeFlag (ampDevDirty, std::memory_order_acquire);
    intake.countdownFired = consumeResetCountdown();
    intake.fullRefresh = general || toneStack || powerAmp || intake.cabFlag || ampDev || intake.countdownFired;

    // The rack re-reads on its own schedule, whatever else changed: a change it does not
    // read leaves it as it would be without the change.
    samplesSinceRackRead = juce::jmin (rackRereadInterval, samplesSinceRackRead + hostBlockSamples);
    if (intake.rackFlag)
        samplesSinceRackRead = 0;

    if (intake.fullRefresh)
    {
        // Racks Bypass is a page bypass, taken by the full refresh, and the rack reads it: a
        // move of it reaches the rack in this block.
        const auto racksBypassed = processParams.tabBypassSfx;
        refreshProcessParams (false);
        intake.racksBypassMoved = processParams.tabBypassSfx != racksBypassed;
        const auto chainSettings = AmpStageSettings::chain (processParams);
        chainA.applyParameters (chainSettings, preparedSampleRate);
        chainB.applyParameters (chainSettings, preparedSampleRate);
        applyOutputGainTargets();
    }
    else if (intake.rackFlag)
    {
        refreshRackParams();
    }

    if (settled)
    {
        // A first preparation's fade-in from silence included.
        outputGainStereo.reset();
        outputGainMono.reset();
    }
    return intake;
}

// What follows the intake in a host block's first chunk: the cab selections, and the rack's
// update (its knobs, the host's tempo for a synced delay, the host's start).
void JoxtramAudioProcessor::applyFirstChunkChanges (ChunkIntake& intake, int previousCab1, int previousCab2)
{
    if (intake.cabFlag || processParams.cab1Index != previousCab1 || processParams.cab2Index != previousCab2)
    {
        chainA.setCabFactoryIndices (processParams.cab1Index, processParams.cab2Index);
        chainB.setCabFactoryIndices (processParams.cab1Index, processParams.cab2Index);
        triggerAsyncUpdate();
    }

    processParams.transportStarted = hostStarted;

    auto rackUpdated = false;
    if (intake.rackFlag || intake.countdownFired)
    {
        updateRackAndUnmud();
        rackUpdated = true;
    }
    else if ((processParams.delayRackSync && processParams.delayRackOn) || hostStarted || intake.racksBypassMoved)
    {
        // A synced delay follows the host's tempo block by block, a start re-primes the
        // rack in the block where it comes, and Racks Bypass lands in its own block.
        updateRack();
        rackUpdated = true;
    }

    if (intake.settled)
    {
        // The rack takes its settings in this block too when only others changed: left to
        // the next block's re-read, they would play a whole block late and then glide in.
        // This is the block's re-read.
        if (! rackUpdated)
        {
            updateRack();
            samplesSinceRackRead = 0;
        }
        rack.settle (RackSettings::rack (processParams));
        unmudA.settle();
        unmudB.settle();
    }
}

void JoxtramAudioProcessor::rereadRackWhileRinging()
{
    // While effects ring, the rack re-reads its knobs on every host block, or with
    // blocks shorter than the interval once per interval: a turned knob raises the
    // rack flag anyway, and the re-read costs the same for 16 samples as for 512.
    samplesSinceRackRead = 0;
    refreshRackParams();
    updateRack();
}

void JoxtramAudioProcessor::followCabEqBypass (bool settled)
{
    const auto bypassed = eqBypassed();
    if (! cabEq.wetSmootherReady || settled)
    {
        cabEq.wetSmoother.reset ((int) std::floor (preparedSampleRate * (double) 0.023f));
        cabEq.wetSmoother.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
        cabEq.wetSmootherReady = true;
    }
    cabEq.wetSmoother.setTargetValue (bypassed ? 0.0f : 1.0f);

    if (settled)
        cabEq.settle();
}

// The output's own crossfades stand at their places at once.
void JoxtramAudioProcessor::settleOutputFades()
{
    if (limiter.limiterMixReady)
        limiter.limiterMix.setCurrentAndTargetValue (processParams.safeMode ? 1.0f : 0.0f);
    if (tunerMuteGainReady)
        tunerMuteGain.setCurrentAndTargetValue ((tunerRunning.load() && tunerMute.load()) ? 0.0f : 1.0f);
}

void JoxtramAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int hostBlockSamples)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();

    if (preparedSampleRate <= 0.0)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    // An empty host block has nothing to process and takes no intake: its dirty flags
    // wait for the next block.
    if (n <= 0)
        return;

    // A host or player may hand over fewer channels than the layout holds (a device whose
    // ports are still being connected, say): the block plays as the channels it brings.
    const auto channels = buffer.getNumChannels();
    if (channels <= 0)
        return;

    const auto totalIn = juce::jmin (getTotalNumInputChannels(), channels);
    const auto totalOut = juce::jmin (getTotalNumOutputChannels(), channels);
    const auto first = hostBlockSamples > 0;

    replaceNonFiniteInput (buffer, totalIn, n);

    // While the host's bypass fades, what the host gave (the input on the outputs it reaches)
    // is kept for the crossfade at the end.
    const auto bypassMixing = bypassMix.isSmoothing() || bypassMix.getTargetValue() > 0.5f;
    if (bypassMixing)
        for (int ch = 0; ch < juce::jmin (totalOut, bypassDry.getNumChannels()); ++ch)
        {
            if (ch < totalIn)
                bypassDry.copyFrom (ch, 0, buffer, ch, 0, n);
            else
                bypassDry.clear (ch, 0, n);
        }

    const auto inputGainDb = readRawFloat (rawParams[rawInputGain], 0.0f);

    feedTuner (buffer, n, inputGainDb);

    if (! buffer.hasBeenCleared())
    {
        for (int ch = totalIn; ch < juce::jmin (totalOut, buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, n);

        // A mono output takes the first input, as from a mono input. A second input is played
        // nowhere: cleared, it reaches neither the meters nor the watch for silence.
        if (totalOut < 2)
            for (int ch = 1; ch < juce::jmin (totalIn, buffer.getNumChannels()); ++ch)
                buffer.clear (ch, 0, n);
    }

    const auto unmudOn = readRawBool (rawParams[rawUnmudOn]);
    applyUnmudInputs (readRawFloat (rawParams[rawUnmudThresh], -6.0f), unmudOn);

    ChunkIntake intake;
    const auto previousCab1 = processParams.cab1Index;
    const auto previousCab2 = processParams.cab2Index;

    if (first)
    {
        const auto settled = takeSettleRequest (hostBlockSamples);
        if (settled)
            setInstantGlides (true);
        followHost (hostBlockSamples, settled);
        intake = takeParameterChanges (hostBlockSamples, settled);
    }

    // The cab delays follow their knobs on every chunk, without waiting for a refresh.
    processParams.cab1Delay = juce::jlimit (0.0f, 2.0f, readRawFloat (rawParams[rawCab1Delay], processParams.cab1Delay));
    processParams.cab2Delay = juce::jlimit (0.0f, 2.0f, readRawFloat (rawParams[rawCab2Delay], processParams.cab2Delay));

    if (first)
        applyFirstChunkChanges (intake, previousCab1, previousCab2);

    // The buffer still holds the raw input; the offset makes the meter read after the gain.
    auto inputBlockPeak = 0.0f;
    updatePeakMeter (inputPeak, inputMeterLevel, buffer, getSampleRate(), n, inputGainDb, &inputBlockPeak);

    const auto postFxNeeded = processParams.delayRackOn || processParams.reverbRackOn
                              || processParams.chorusRackOn || rack.needsProcessing();

    if (first && postFxNeeded && ! intake.rackFlag && samplesSinceRackRead >= rackRereadInterval)
        rereadRackWhileRinging();

    const auto stereoMode = readRawBool (rawParams[rawMonoStereoMode]);

    followCabEqBypass (intake.settled);
    if (intake.settled)
        settleOutputFades();

    routeSignal (buffer, n, totalIn, totalOut, stereoMode, unmudOn, postFxNeeded, intake.settled);

    if (intake.settled)
        setInstantGlides (false);

    // One sanitising pass is enough: from sanitised samples the limiter makes samples
    // within its clip level, its crossfade sanitises what it mixes, and the tuner's mute
    // only scales down or clears.
    sanitizeOutputBuffer (buffer, totalOut, n);
    runSafetyLimiter (buffer, totalOut, n);

    const auto dual = totalIn >= 2 && totalOut >= 2 && ! stereoMode;
    updateUnmudActivity (unmudOn, dual, n);
    applyTunerMute (buffer, n);
    if (bypassMixing)
        mixBypass (buffer, totalOut, n);

    auto outputBlockPeak = 0.0f;
    updatePeakMeter (outputPeak, outputMeterLevel, buffer, getSampleRate(), n, 0.0f, &outputBlockPeak);
    processedSampleCount.fetch_add (juce::jmax (n, 0));

    // -120 dB: what a host feeds when stopped, and what is left of a tail that has died.
    constexpr float silence = 1.0e-6f;
    silentSamples = inputBlockPeak <= silence && outputBlockPeak <= silence ? silentSamples + n : 0;
    silentInputSamples = inputBlockPeak <= silence ? silentInputSamples + n : 0;
}

//==============================================================================
void JoxtramAudioProcessor::routeSignal (juce::AudioBuffer<float>& buffer, int n, int totalIn, int totalOut,
                                         bool stereoMode, bool unmudOn, bool postFxNeeded, bool settled)
{
    auto runChain = [n] (AmpChannelState& chain, juce::AudioBuffer<float>& target, int channel,
                         const AmpChannelState::Settings& settings)
    {
        juce::dsp::AudioBlock<float> block (target.getArrayOfWritePointers() + channel, 1, 0, (size_t) n);
        chain.process (juce::dsp::ProcessContextReplacing<float> (block), settings);
    };

    auto runRack = [this, n] (juce::AudioBuffer<float>& target, int numChannels)
    {
        juce::dsp::AudioBlock<float> block (target.getArrayOfWritePointers(), (size_t) numChannels, 0, (size_t) n);
        rack.process (juce::dsp::ProcessContextReplacing<float> (block), stereoSpec, RackSettings::blockModes (processParams));
    };

    auto unmudOnChannel = [this, n, unmudOn] (UnmudProcessor& unmud)
    {
        const auto runs = unmudOn || unmud.isActive();
        unmud.runsThisBlock (runs);
        if (runs)
            processUnmudChannel (unmud, monoScratch, n);
    };

    // Two inputs and two outputs: "MO" plays each side through its own chain, "ST" their sum
    // through the first. Otherwise one chain plays the first input.
    const auto twoSides = totalIn >= 2 && totalOut >= 2;
    const auto twoChains = secondChainSpeaks (buffer, n, twoSides, stereoMode, settled);
    second.freshWithA = false;

    if (! twoChains)
    {
        unmudB.runsThisBlock (false);
        if (twoSides)
            feedFirstChain (buffer.getReadPointer (0), buffer.getReadPointer (1), monoScratch.getWritePointer (0), n, stereoMode);
        else
            copyChannel (monoScratch, 0, buffer, 0, n);

        runChain (chainA, monoScratch, 0, AmpStageSettings::chain (processParams));
        cabEq.process (monoScratch, n, 1);
        unmudOnChannel (unmudA);

        if (! postFxNeeded)
        {
            runOutputGain (outputGainMono, monoScratch, 1, n);
            copyChannel (buffer, 0, monoScratch, 0, n);
            if (totalOut >= 2)
                copyChannel (buffer, 1, monoScratch, 0, n);
            return;
        }

        copyChannel (stereoScratch, 0, monoScratch, 0, n);
        copyChannel (stereoScratch, 1, monoScratch, 0, n);
        runRack (stereoScratch, 2);

        if (totalOut < 2)
        {
            // The rack's stereo image folds back to the one output.
            foldScratch.clear (0, 0, n);
            foldScratch.addFrom (0, 0, stereoScratch, 0, 0, n, 0.5f);
            foldScratch.addFrom (0, 0, stereoScratch, 1, 0, n, 0.5f);
            runOutputGain (outputGainMono, foldScratch, 1, n);
            copyChannel (buffer, 0, foldScratch, 0, n);
        }
        else
        {
            runOutputGain (outputGainStereo, stereoScratch, 2, n);
            copyChannel (buffer, 0, stereoScratch, 0, n);
            copyChannel (buffer, 1, stereoScratch, 1, n);
        }
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    feedFirstChain (left, right, left, n, stereoMode);
    AmpChannelState::processPair (chainA, left, chainB, right, n, AmpStageSettings::chain (processParams));
    cabEq.process (buffer, n, 2);

    // Each reducer works on its own channel in place; run together, their recursions overlap.
    const auto unmudRuns = unmudOn || unmudA.isActive() || unmudB.isActive();
    unmudA.runsThisBlock (unmudRuns);
    unmudB.runsThisBlock (unmudRuns);
    if (unmudRuns)
        UnmudProcessor::processPair (unmudA, left, unmudB, right, n);

    // The right side plays the second chain once it speaks for that side, gliding from the
    // first chain's sound, and back before the second chain stops.
    auto& share = second.rightShare;
    if (share.isSmoothing() || share.getTargetValue() < 0.5f)
        for (int i = 0; i < n; ++i)
            right[i] = left[i] + (right[i] - left[i]) * share.getNextValue();

    if (postFxNeeded)
        runRack (buffer, buffer.getNumChannels());

    runOutputGain (outputGainStereo, buffer, buffer.getNumChannels(), n);
}

// The second chain runs in "MO" with two inputs and outputs, once it has forgotten what it
// heard when it last stopped (until then the first chain's sound plays on both sides). Two
// chains that start together play the same signal alike, sample for sample; one that starts
// later, from silence, does not (the first still rings with what it heard, and even once that
// has died away the two settle a little apart). So with the same signal on both inputs (a
// guitar on a stereo insert) the right side keeps the first chain's sound, exactly what the
// second would play had it run all along, and "MO" and "ST" sound alike: switching between
// them changes nothing. Once the inputs differ the second chain speaks for the right side,
// gliding over. In "ST" the right side glides back to the first chain, and the second chain
// stops and forgets. True when both chains run in this block.
bool JoxtramAudioProcessor::secondChainSpeaks (const juce::AudioBuffer<float>& buffer, int n, bool twoSides, bool stereoMode,
                                               bool settled)
{
    auto& s = second;
    const auto wanted = twoSides && ! stereoMode;

    // A block that brings one side only (a device still connecting its ports) has no place
    // for the second chain: it stops at once.
    if (s.runs && (! twoSides || (! wanted && ! s.rightShare.isSmoothing() && s.rightShare.getCurrentValue() <= 0.0f)))
    {
        chainB.beginForgetting();
        s.runs = false;
        s.rightShare.setCurrentAndTargetValue (0.0f);
    }

    if (! s.runs)
    {
        auto budget = HistoryEraser::budgetFor (n);
        if (chainB.forget (budget) && wanted)
        {
            s.runs = true;
            s.ownInputHeard = false;
            s.inStepWithA = s.freshWithA;
        }
    }

    if (s.runs && ! s.ownInputHeard && ! s.inStepWithA)
    {
        const auto* l = buffer.getReadPointer (0);
        const auto* r = buffer.getReadPointer (1);
        s.ownInputHeard = ! std::equal (l, l + n, r);
    }

    const auto speaks = s.runs && wanted && (s.ownInputHeard || s.inStepWithA);
    s.rightShare.setTargetValue (speaks ? 1.0f : 0.0f);
    if (! s.ready || settled)
    {
        s.rightShare.setCurrentAndTargetValue (speaks ? 1.0f : 0.0f);
        s.firstFromSum.setCurrentAndTargetValue (stereoMode ? 1.0f : 0.0f);
        s.ready = true;
    }
    return s.runs;
}

// The first chain's input with two inputs: the left one in "MO", their sum at half level in
// "ST", gliding between the two when the routing turns (the same signal on both sides gives
// the same input either way).
void JoxtramAudioProcessor::feedFirstChain (const float* left, const float* right, float* into, int n, bool stereoMode)
{
    auto& f = second.firstFromSum;
    f.setTargetValue (stereoMode ? 1.0f : 0.0f);

    if (! f.isSmoothing())
    {
        if (f.getTargetValue() > 0.5f)
        {
            for (int i = 0; i < n; ++i)
                into[i] = (left[i] + right[i]) * 0.5f;
        }
        else if (into != left)
        {
            std::copy (left, left + n, into);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto sum = (left[i] + right[i]) * 0.5f;
        into[i] = left[i] + (sum - left[i]) * f.getNextValue();
    }
}

void JoxtramAudioProcessor::runOutputGain (juce::dsp::Gain<float>& stage, juce::AudioBuffer<float>& target, int numChannels, int n)
{
    // The stage that takes over from the other starts at the level already set: the idle
    // stage did not advance its ramp and would otherwise replay an old gain change.
    if (lastOutputStage != &stage)
    {
        if (lastOutputStage != nullptr)
            stage.reset();
        lastOutputStage = &stage;
    }

    juce::dsp::AudioBlock<float> block (target.getArrayOfWritePointers(), (size_t) numChannels, 0, (size_t) n);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void JoxtramAudioProcessor::processUnmudChannel (UnmudProcessor& unmud, juce::AudioBuffer<float>& source, int n)
{
    juce::AudioBuffer<float> view (source.getArrayOfWritePointers(), 1, 0, n);
    unmud.process (view);
}

void JoxtramAudioProcessor::applyOutputGainTargets()
{
    const auto dB = processParams.outputGain;
    const auto g = dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
    outputGainStereo.setGainLinear (g);
    outputGainMono.setGainLinear (g);
}

//==============================================================================
void JoxtramAudioProcessor::runSafetyLimiter (juce::AudioBuffer<float>& buffer, int totalOut, int n)
{
    const auto safeMode = processParams.safeMode;
    auto& mix = limiter.limiterMix;

    if (! limiter.limiterMixReady)
    {
        mix.reset ((int) std::floor (preparedSampleRate * (double) 0.023f));
        mix.setCurrentAndTargetValue (safeMode ? 1.0f : 0.0f);
        limiter.limiterMixReady = true;
    }
    mix.setTargetValue (safeMode ? 1.0f : 0.0f);

    const auto channels = juce::jmin (totalOut, buffer.getNumChannels());

    if (! mix.isSmoothing() || channels > 2)
    {
        if (mix.getTargetValue() > 0.5f)
            limiter.process (buffer, channels, n);
        else
            limiter.resetGains();

        if (mix.isSmoothing())
            mix.skip (n);
        return;
    }

    auto& dry = channels == 2 ? stereoScratch : foldScratch;
    for (int ch = 0; ch < channels; ++ch)
        copyChannel (dry, ch, buffer, ch, n);

    limiter.process (buffer, channels, n);

    for (int i = 0; i < n; ++i)
    {
        const auto m = mix.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            const auto d = dry.getSample (ch, i);
            out[i] = sanitizeOutputSample (d + (out[i] - d) * m);
        }
    }
}

void JoxtramAudioProcessor::updateUnmudActivity (bool unmudOn, bool dual, int n)
{
    auto depthOf = [] (const UnmudProcessor& unmud)
    {
        const auto v = unmud.meterGainDb;
        return (! std::isfinite (v) || v == -1000.0f) ? 0.0f : v;
    };

    auto a = depthOf (unmudA);
    if (dual)
        a = juce::jmin (a, depthOf (unmudB));

    const auto x = (unmudOn && a < -0.001f) ? -a : 0.0f;
    const auto target = x > 0.5f ? 0.55f + 0.45f * (juce::jmin (x, 12.0f) - 0.5f) / 5.5f : 0.0f;

    const auto rate = getSampleRate();
    const auto dt = rate > 1.0 ? (double) n / rate : 0.0;
    const auto attack = (float) std::exp (-dt / 0.008);
    const auto releaseCoeff = (float) std::exp (-dt / 0.09);

    auto state = unmudActivityState.load (std::memory_order_relaxed);
    if (target > state)
        state = target * (1.0f - attack) + state * attack;
    else
        state = target * (1.0f - releaseCoeff) + state * releaseCoeff;

    unmudActivityState.store (state, std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, state), std::memory_order_relaxed);
}

void JoxtramAudioProcessor::applyTunerMute (juce::AudioBuffer<float>& buffer, int n)
{
    if (! tunerMuteGainReady)
    {
        tunerMuteGain.reset ((int) std::floor (preparedSampleRate * 0.03));
        tunerMuteGain.setCurrentAndTargetValue (1.0f);
        tunerMuteGainReady = true;
    }

    tunerMuteGain.setTargetValue ((tunerRunning.load() && tunerMute.load()) ? 0.0f : 1.0f);

    if (! tunerMuteGain.isSmoothing())
    {
        if (tunerMuteGain.getTargetValue() <= 0.5f)
            buffer.clear();
        return;
    }

    const auto channels = buffer.getNumChannels();
    for (int i = 0; i < n; ++i)
    {
        const auto g = tunerMuteGain.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            if (g <= 1.0e-5f)
                data[i] = 0.0f;
            else if (g < 0.9999f)
                data[i] *= g;
        }
    }
}

//==============================================================================
void JoxtramAudioProcessor::updateIdleMeters()
{
    const auto count = processedSampleCount.load();
    const auto previous = lastSeenSampleCount.exchange (count);

    updateAllCabKernels();

    if (count != previous)
    {
        idleMeterTicks.store (0);
        return;
    }

    if (idleMeterTicks.fetch_add (1) + 1 < 2)
        return;

    const auto d = (float) std::exp (-0.13333333333333333);
    auto outP = outputPeak.load() * d;
    auto inP = inputPeak.load() * d;
    auto activity = unmudActivityState.load() * d;

    inputMeterLevel.store (levelToMeterPosition (inP));
    outputMeterLevel.store (levelToMeterPosition (outP));
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, activity));

    if (inP < 1.0e-5f && outP < 1.0e-5f)
    {
        inP = outP = activity = 0.0f;
        inputMeterLevel.store (0.0f);
        outputMeterLevel.store (0.0f);
        unmudActivity.store (0.0f);
    }

    unmudActivityState.store (activity);

    inputPeak.store (inP);
    outputPeak.store (outP);
}
