#include "JoxtramAudioProcessor.h"

#include "AmpStageSettings.h"
#include "JoxtramAudioProcessorEditor.h"
#include "PlayableSetup.h"

#include <cmath>
#include <utility>

JoxtramAudioProcessor::JoxtramAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "JoxtramParameters", createParameterLayout())
{
    for (auto* chain : { &chainA, &chainB })
        chain->setCabIRSource (&cabIRLibrary);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            apvts.addParameterListener (ranged->getParameterID(), this);

    cacheRawParameterPointers();
    bindCabEqParameters();
    setCurrentPresetPath ("Factory/Default");
    startTimer (16);
}

JoxtramAudioProcessor::~JoxtramAudioProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    changeMessageRequested.store (false);
    modifiedCheckRequested.store (false);
    releaseRetiredLoaderThreads();

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            apvts.removeParameterListener (ranged->getParameterID(), this);

    std::lock_guard<std::mutex> lock (lifecycleMutex);
    stopAndDeleteTuner();
}

//==============================================================================
void JoxtramAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);

    // A rate the chain is not built for (none, not a number, or outside 8 kHz to 768 kHz)
    // gets silence: nothing is designed or sized from it. A rate of a few hertz would
    // otherwise take minutes and gigabytes to prepare, and one of billions more memory
    // than the machine has.
    if (! playableSetup::isPlayableRate (sampleRate))
    {
        if (tunerRunning.load())
            tunerRunsAfterRelease.store (true);
        stopAndDeleteTuner();
        preparedSampleRate = 0.0;
        return;
    }

    preparedSampleRate = sampleRate;
    // Before anything starts over: the mute of a tuner that runs again holds from the first
    // block.
    if (tunerRunsAfterRelease.exchange (false))
        tunerRunning.store (true);

    // A host that declares a tiny block (or none) still gets the chain prepared for 16
    // samples: every stage answers any shorter block at once, without latency, while
    // longer blocks are not cut into single samples. Nothing is sized for more than the
    // largest piece: a longer declared block costs no more memory, and its blocks are
    // played in pieces (processBlock).
    maxBlockSize = juce::jlimit (16, playableSetup::largestPiece, samplesPerBlock);

    processedSampleCount.store (0);
    lastSeenSampleCount = 0;
    idleMeterTicks = 0;

    restSamples = (juce::int64) std::ceil (restSeconds * sampleRate);
    clockIntervalSamples = (juce::int64) std::ceil (0.02 * sampleRate);

    monoSpec = { sampleRate, (juce::uint32) maxBlockSize, 1 };
    chainA.prepare (monoSpec);
    chainB.prepare (monoSpec);

    stereoSpec = { sampleRate, (juce::uint32) maxBlockSize, 2 };
    rack.prepare (stereoSpec);

    for (auto* stage : { &outputGainStereo, &outputGainMono })
    {
        stage->prepare (stereoSpec);
        stage->setRampDurationSeconds ((double) 0.023f);
    }

    cabEq.prepare (sampleRate, maxBlockSize, eqBypassed());

    monoScratch.setSize (1, maxBlockSize);
    stereoScratch.setSize (2, maxBlockSize);
    foldScratch.setSize (1, maxBlockSize);
    bypassDry.setSize (juce::jmax (2, getTotalNumOutputChannels()), maxBlockSize);

    const auto fadeSteps = AmpDsp::rampSteps (0.023, sampleRate);
    bypassMix.reset (fadeSteps);
    second.rightShare.reset (fadeSteps);
    second.firstFromSum.reset (fadeSteps);

    limiter.prepare (sampleRate, getTotalNumOutputChannels(), false);

    for (auto* unmud : { &unmudA, &unmudB })
        unmud->prepare (sampleRate);

    startOver();
    lastBlockOffline = isNonRealtime();

    for (auto* chain : { &chainA, &chainB })
        chain->setCabFactoryIndices (processParams.cab1Index, processParams.cab2Index);
    chainA.loadInitialCabKernels (processParams.cab1Index, processParams.cab2Index);
    chainB.loadInitialCabKernels (processParams.cab1Index, processParams.cab2Index);

    triggerAsyncUpdate();

    // The tuner engine is rebuilt for the new rate. When it was running (its overlay is
    // open, perhaps muting the output) it keeps running across the change, and across a
    // release before it.
    const auto tunerWasRunning = tunerRunning.load();
    stopAndDeleteTuner();
    tunerFifo = std::make_unique<TunerSampleFifo> (juce::roundToInt (0.45 * sampleRate));
    tunerEngine = std::make_unique<TunerEngine> (tunerFifo.get(), &tunerShared);
    tunerEngine->prepare (sampleRate);
    tunerEngine->fastMode.store (tunerFastModeSession.load() ? 1 : 0);
    tunerEngine->reference.store (tunerReferenceKept);

    unmudActivity.store (0.0f);
    unmudActivityState.store (0.0f);

    if (tunerWasRunning)
    {
        tunerEngine->resetTracking();
        tunerEngine->startThread();
        tunerRunning.store (true);
    }
}

// Everything that plays comes back to where a new instance given these settings before its
// preparation stands at its first block: each stage's history, modulators, random
// generators, glides and fades (the output's fade-in from silence included), the rack's
// switches, the host tempo's glide, the settling of changes and the refreshes after a
// preparation. The cabinets keep the responses they have (a response still being built
// joins later, as it would after a preparation). Allocates nothing and takes no lock: it
// also runs on the audio thread. What was already forgotten (behind the host's bypass)
// costs nothing to clear again.
void JoxtramAudioProcessor::startOver()
{
    rack.reset();
    chainA.reset();
    chainB.reset();
    bypassForgotten = 4;
    bypassMixReady = false;
    // Both chains start together: the second one, when it runs, is as far as the first.
    second.ready = second.runs = second.ownInputHeard = second.inStepWithA = false;
    second.freshWithA = true;

    blockSincePrepare = false;
    // A preparation starts from the settings as they stand, the way it always has (its
    // fades from silence included): what changed before it is not taken again.
    settingsChanged.store (false, std::memory_order_release);
    clockTicks = samplesSinceClock = 0;
    lastBlockSamples = 0;
    silentSamples = silentInputSamples = 0;
    wasPlaying = hostStarted = false;

    const auto sampleRate = preparedSampleRate;

    samplesSinceRackRead = rackRereadInterval;
    lastOutputStage = nullptr;

    hostTempo.lastHostBpm = 120.0f;
    hostTempo.prepare (sampleRate);
    hostBlockBpm = 120.0f;

    // The output fades in from silence, as a new instance's does.
    AmpDsp::restartGain (outputGainStereo);
    AmpDsp::restartGain (outputGainMono);

    cabEq.startOver (eqBypassed());

    monoScratch.clear();
    stereoScratch.clear();
    foldScratch.clear();

    refreshProcessParams (true);

    limiter.startOver (sampleRate, processParams.safeMode);

    // The tuner's mute holds where it stands: a muted tuner lets nothing through.
    tunerMuteGain.reset ((int) std::floor (sampleRate * 0.03));
    tunerMuteGain.setCurrentAndTargetValue ((tunerRunning.load() && tunerMute.load()) ? 0.0f : 1.0f);
    tunerMuteGainReady = true;

    const auto chainSettings = AmpStageSettings::chain (processParams);
    chainA.applyParameters (chainSettings, sampleRate);
    chainB.applyParameters (chainSettings, sampleRate);

    updateRack();
    applyOutputGainTargets();

    for (auto* unmud : { &unmudA, &unmudB })
        unmud->reset();
    applyUnmudInputs (readRawFloat (rawParams[rawUnmudThresh], -6.0f), readRawBool (rawParams[rawUnmudOn]));

    armResetCountdown();
}

void JoxtramAudioProcessor::reset()
{
    // Hosts call this between preparing and releasing, some on the audio thread.
    if (preparedSampleRate > 0.0)
        startOver();
}

bool JoxtramAudioProcessor::eqBypassed() const noexcept
{
    return readRawBool (rawParams[rawTabBypassCab]) || readRawBool (rawParams[rawCabEqBypass]);
}

void JoxtramAudioProcessor::releaseResources()
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);

    cancelPendingUpdate();
    changeMessageRequested.store (false);
    modifiedCheckRequested.store (false);

    if (tunerRunning.load())
        tunerRunsAfterRelease.store (true);
    stopAndDeleteTuner();

    chainA.reset();
    chainB.reset();
    rack.reset();
    limiter.release();
    preparedSampleRate = 0.0;

    cabEq.resetFilters();
    unmudA.reset();
    unmudB.reset();

    hostTempo.release();

    processedSampleCount.store (0);
    lastSeenSampleCount = 0;
    idleMeterTicks = 0;
    resetCountdown.store (0);
}

void JoxtramAudioProcessor::bindCabEqParameters()
{
    CabEqStage::ParameterSource source;
    source.hpf = rawParams[rawCabEqHPF];
    source.lpf = rawParams[rawCabEqLPF];
    for (int i = 0; i < CabEqStage::numBands; ++i)
        source.bands[(size_t) i] = rawParams[(size_t) (rawEq60 + i)];
    source.dirty = &cabEqDirty;
    cabEq.bindParameters (source);
}

void JoxtramAudioProcessor::stopAndDeleteTuner()
{
    tunerRunning.store (false);
    if (tunerEngine != nullptr)
    {
        tunerEngine->signalThreadShouldExit();
        tunerEngine->notify();
        tunerEngine->stopThread (1000);
    }
    tunerEngine.reset();
    tunerFifo.reset();
}

void JoxtramAudioProcessor::applyUnmudInputs (float thresholdDb, bool on)
{
    const auto threshold = juce::jlimit (-24.0f, 0.0f, thresholdDb);
    for (auto* unmud : { &unmudA, &unmudB })
    {
        unmud->thresholdInput = threshold;
        unmud->rangeInput = 12.0f;
        unmud->enableInput = on ? 1.0f : 0.0f;
        unmud->linkInput = 0.0f;
    }
}

//==============================================================================
void JoxtramAudioProcessor::timerCallback()
{
    if (! factoryPresetsInstalled.exchange (true))
        installFactoryPresets();

    if (! stateRestored.load() && ! defaultPresetLoaded.exchange (true))
        loadDefaultPreset();

    if (! timerRateLowered.exchange (true))
        startTimer (1000);
}

void JoxtramAudioProcessor::setCabEqTextHidden (bool hidden)
{
    ampDevTuning.hideCabEqText.store (hidden, std::memory_order_relaxed);
    triggerAsyncUpdate();
}

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

bool isStereoInMonoOut (const juce::AudioProcessor::BusesLayout& layouts)
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
}
} // namespace

// Mono or stereo in, mono or stereo out. A stereo input with a mono output plays the first
// input, as a mono input does (JUCE's standalone player sets it for a device with two inputs
// and one output); a host's request does not switch the buses to it (canApplyBusesLayout).
bool JoxtramAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isMonoOrStereo (layouts.getMainInputChannelSet()) && isMonoOrStereo (layouts.getMainOutputChannelSet());
}

// A host that asks a stereo plug-in for a stereo input and a mono output is told no, and the
// buses stay as they are. Ardour asks so for a mono track with Strict I/O, ignores the answer
// and goes on passing both input and both output channels, taking the first output; JUCE's
// VST3 wrapper silences every block whose channel counts differ from the buses it holds. So
// switching to a mono output, or to the mono in and mono out that the wrapper falls back to
// when isBusesLayoutSupported refuses a request, would leave that track silent. Kept stereo,
// the track hears the first output; a host that follows the answer reads the stereo buses
// back and plays them.
bool JoxtramAudioProcessor::canApplyBusesLayout (const BusesLayout& layouts) const
{
    return isBusesLayoutSupported (layouts) && ! isStereoInMonoOut (layouts);
}

juce::AudioProcessorEditor* JoxtramAudioProcessor::createEditor()
{
    return new JoxtramAudioProcessorEditor (*this);
}

//==============================================================================
void JoxtramAudioProcessor::retireLoaderThread (std::unique_ptr<std::thread> thread, std::shared_ptr<std::atomic<bool>> cancelFlag)
{
    if (cancelFlag != nullptr)
        cancelFlag->store (true);

    if (thread == nullptr)
        return;

    if (! thread->joinable())
        return;

    std::lock_guard<std::mutex> lock (retiredLoaderMutex);
    retiredLoaderCancelFlags.push_back (std::move (cancelFlag));
    retiredLoaderThreads.push_back (std::move (thread));
}

void JoxtramAudioProcessor::releaseRetiredLoaderThreads()
{
    std::vector<std::unique_ptr<std::thread>> threads;
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;

    {
        std::lock_guard<std::mutex> lock (retiredLoaderMutex);
        threads.swap (retiredLoaderThreads);
        flags.swap (retiredLoaderCancelFlags);
    }

    for (auto& flag : flags)
        if (flag != nullptr)
            flag->store (true);

    // Joined, not detached: a detached loader could still run plug-in code after the
    // host has unloaded the module. Each loader stops at its next flag check.
    for (auto& thread : threads)
        if (thread != nullptr && thread->joinable())
            thread->join();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new JoxtramAudioProcessor();
}
