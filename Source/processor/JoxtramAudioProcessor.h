#pragma once

#include "AmpChannelState.h"
#include "CabEqStage.h"
#include "CabIRLibrary.h"
#include "KeptUserIRReferences.h"
#include "OutputSafety.h"
#include "ParameterTable.h"
#include "ProcessParams.h"
#include "RackEffectsChain.h"
#include "TunerEngine.h"
#include "UnmudProcessor.h"
#include "UserIRBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ProcessorTestAccess;
struct ProcessorBenchAccess;

class JoxtramAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::ChangeBroadcaster,
                              private juce::AsyncUpdater,
                              private juce::Timer
{
public:
    JoxtramAudioProcessor();
    ~JoxtramAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "JOXTRAM"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // Back to the start a preparation gives, with the settings as they stand (see startOver).
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: the sound crossfades to the input; once only the input is heard
    // the instance stops, forgets a piece per block, and comes back as a new instance
    // (playBlock).
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    // Any thread; reads parameter values and what the cabinets last built, nothing more.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The one program a host lists (every sound lives in the state and the presets); a
    // host shows it by this name, and the VST3 validator wants every program named.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool canApplyBusesLayout (const BusesLayout& layouts) const override;
    // One output channel, whatever the input: the rack's stereo image folds into it, so the
    // delay runs mono and the rack page says so.
    bool hasMonoOutput() const { return getTotalNumOutputChannels() == 1; }

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // The same layout for a given number of factory cabs (the cab-index ranges).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int numFactoryCabs);

    // Parameter intake
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void requestModifiedCheck();
    void requestChangeMessage();

    //==============================================================================
    // What the editor raises for the audio thread and reads back from it. Each flag
    // below is a one-way hand-over: the writer stores whatever the flag covers first and
    // then raises the flag with a release store; the block takes the flag with an
    // acquire exchange (or load) before it reads what the flag covers, so it sees every
    // value written before the flag. Neither side locks or waits.
    void markCabEqDirty() noexcept { cabEqDirty.store (true, std::memory_order_release); }
    // The tuner panel's MUTE: the block ramps the output down while the tuner runs muted.
    void setTunerMute (bool muted) noexcept { tunerMute.store (muted, std::memory_order_release); }
    bool isTunerMuted() const noexcept { return tunerMute.load (std::memory_order_acquire); }
    // The tuner is on (its overlay open): running, or to run from the next preparation.
    bool isTunerRunning() const noexcept { return tunerRunning.load() || tunerRunsAfterRelease.load(); }
    bool getTunerFastMode() const noexcept { return tunerFastModeSession.load(); }

    // The 7170 developer values: one field stored, then the flag the next block takes
    // before it copies them all.
    template <typename T>
    T getAmpDevTuning (std::atomic<T> AmpDevTuning::* field) const noexcept
    {
        return (ampDevTuning.*field).load (std::memory_order_relaxed);
    }
    template <typename T>
    void setAmpDevTuning (std::atomic<T> AmpDevTuning::* field, T value) noexcept
    {
        (ampDevTuning.*field).store (value, std::memory_order_relaxed);
        ampDevDirty.store (true, std::memory_order_release);
    }
    // Whether the cab EQ card hides its value texts: the editor's alone, the sound does
    // not change, so no flag is raised; the asynchronous update tells the editor.
    bool isCabEqTextHidden() const noexcept { return ampDevTuning.hideCabEqText.load (std::memory_order_relaxed); }
    void setCabEqTextHidden (bool hidden);

    // The meters, mapped to 0..1, and UNMUD's activity, as the last block left them.
    float getInputMeterLevel() const noexcept { return inputMeterLevel.load (std::memory_order_relaxed); }
    float getOutputMeterLevel() const noexcept { return outputMeterLevel.load (std::memory_order_relaxed); }
    float getUnmudActivity() const noexcept { return unmudActivity.load (std::memory_order_relaxed); }

    // Preset record
    juce::String createComparableStateText();
    void setCurrentPresetPath (const juce::String& path);
    juce::String getCurrentPresetPath() const;
    bool isPresetModified() const noexcept { return presetModified.load(); }

    // Held by a caller that applies a whole state in several steps (a preset load), so a
    // host restoring its state on another thread goes before or after, never between.
    // Reentrant; never taken on the audio thread.
    const juce::CriticalSection& getStateApplyLock() const noexcept { return stateApplyLock; }
    void updatePresetModified();

    // Factory presets
    void installFactoryPresets();
    // True when the default preset's file was applied. Nothing is applied once a host
    // state came in, when the file is exactly what this instance's own install wrote, or
    // when a parameter changed after that install took the state.
    bool loadDefaultPreset();

    // User impulse responses
    juce::StringArray getUserIRPaths() const;
    juce::StringArray getUserIRNames() const;
    void setUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& irs);
    void clearCabUserIR (int cab);
    void setCabUserIR (int cab, int index);
    int getCabUserIRIndex (int cab) const;
    // The user-IR element a save writes for the given choices (1-based bank indices): the
    // bank and, while kept, what the last restore could not follow, as it was stored
    // (KeptUserIRReferences). Choosing anything for a cab (a user IR, a factory cab, its
    // cab1Index / cab2Index changing) gives up its kept choice; another bank gives up all.
    StateDocument::UserIRElement getStoredUserIRElement (bool cab1UseUser, int cab1Index, bool cab2UseUser, int cab2Index) const;
    // The file cab 1 or 2's kept choice names (as stored), or empty: the slot meanwhile
    // plays the factory cab the restore gave it.
    juce::String getMissingCabUserIR (int cab) const;

    // Tuner
    TunerEngine* getTunerEngine() const noexcept { return tunerEngine.get(); }
    void startTuner();
    void stopTuner();
    void setTunerFastMode (bool on);
    void setTunerReference (float hz);
    float getTunerReference() const;
    void pushTunerSamples (const float* samples, int n) noexcept;

    // Meters (the editor's meter tick)
    void updateIdleMeters();

    // IR folder loaders the editor no longer waits for
    void retireLoaderThread (std::unique_ptr<std::thread> thread, std::shared_ptr<std::atomic<bool>> cancelFlag);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    TunerSharedState tunerShared;

private:
    // Set from startTuner to stopTuner; an editor opened meanwhile shows its tuner again.
    std::atomic<bool> tunerRunning { false };
    // The tuner's fast mode, kept in the stored state; written through setTunerFastMode.
    std::atomic<bool> tunerFastModeSession { true };
    std::atomic<bool> tunerMute { false };

    std::atomic<float> inputMeterLevel { 0.0f };
    std::atomic<float> outputMeterLevel { 0.0f };
    std::atomic<float> unmudActivity { 0.0f };

    AmpDevTuning ampDevTuning;
    std::atomic<bool> cabEqDirty { false };
    std::atomic<bool> ampDevDirty { false };

    friend struct ProcessorTestAccess;
    friend struct ProcessorBenchAccess;

    //==============================================================================
    void timerCallback() override;
    void handleAsyncUpdate() override;

    // A host block, played or behind the host's bypass.
    void playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int hostBlockSamples);
    void startOver();
    // The host's bypass (ProcessorBlockRoad.cpp): the input passes; a piece of what the
    // stopped instance heard is forgotten in each block. True once all of it is.
    void passInput (juce::AudioBuffer<float>& buffer) const;
    bool forgetWhileBypassed (int numSamples) noexcept;
    void mixBypass (juce::AudioBuffer<float>& buffer, int totalOut, int numSamples);
    bool eqBypassed() const noexcept;
    // How long the amplifier and the cabinets ring after the input stops (ProcessorTail.cpp).
    double cabinetTailSeconds() const noexcept;

    // What a host block's first chunk took from the parameter flags.
    struct ChunkIntake
    {
        bool rackFlag = false, fullRefresh = false, countdownFired = false, cabFlag = false;
        bool racksBypassMoved = false;
        // The block takes settings that changed while no audio ran: all of them at once.
        bool settled = false;
    };
    void feedTuner (const juce::AudioBuffer<float>& buffer, int numSamples, float inputGainDb);
    bool takeSettleRequest (int hostBlockSamples) noexcept;
    void followHost (int hostBlockSamples, bool settled) noexcept;
    void setInstantGlides (bool instant);
    ChunkIntake takeParameterChanges (int hostBlockSamples, bool settled);
    void applyFirstChunkChanges (ChunkIntake& intake, int previousCab1, int previousCab2);
    void rereadRackWhileRinging();
    void followCabEqBypass (bool settled);
    void settleOutputFades();
    void applyOutputGainTargets();
    void processUnmudChannel (UnmudProcessor& unmud, juce::AudioBuffer<float>& buffer, int numSamples);
    void runSafetyLimiter (juce::AudioBuffer<float>& buffer, int totalOut, int numSamples);
    void updateUnmudActivity (bool unmudOn, bool dual, int numSamples);
    void applyTunerMute (juce::AudioBuffer<float>& buffer, int numSamples);
    void routeSignal (juce::AudioBuffer<float>& buffer, int numSamples, int totalIn, int totalOut,
                      bool stereoMode, bool unmudOn, bool postFxNeeded, bool settled);
    void runOutputGain (juce::dsp::Gain<float>& stage, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    void refreshProcessParams (bool forceCabEq);
    void refreshRackParams();
    void updateRackAndUnmud();
    void updateRack();
    void updateAllCabKernels();

    void cacheRawParameterPointers();
    void bindCabEqParameters();
    bool consumeResetCountdown() noexcept;
    void armResetCountdown() noexcept { resetCountdown.store (16); }

    // The stored document shared by the host state and the comparable state text: the
    // parameter tree without its session-only parts, plus the user-IR element.
    std::unique_ptr<juce::XmlElement> createStoredStateXml();
    void appendDevParameterDefaults (juce::ValueTree& state);
    void raiseStateLoadFlags() noexcept;

    void stopAndDeleteTuner();
    void releaseRetiredLoaderThreads();
    void applyUnmudInputs (float thresholdDb, bool on);

    static bool readRawBool (const std::atomic<float>* p) noexcept { return p != nullptr && p->load (std::memory_order_relaxed) > 0.5f; }
    static float readRawFloat (const std::atomic<float>* p, float fallback) noexcept { return p != nullptr ? p->load (std::memory_order_relaxed) : fallback; }

    //==============================================================================
    std::atomic<bool> stateRestored { false };

    // Serialises every application of a whole state: host states, preset files and the
    // default preset. Never taken on the audio thread.
    juce::CriticalSection stateApplyLock;

    // Runs in loadDefaultPreset after the file is read and before the state is applied:
    // lets a test restore a host state at exactly that point.
    std::function<void()> beforeDefaultPresetApplies;
    std::atomic<bool> factoryPresetsInstalled { false };
    std::atomic<bool> defaultPresetLoaded { false };

    // Every parameter change, from any thread (host automation included), counts here.
    // The first tick's default preset is this instance's own state at the moment the
    // tick captured it; it must never take back a change made after that capture.
    std::atomic<uint32_t> parameterChangeCount { 0 };
    // What installFactoryPresets wrote as the default preset, and the count when it took
    // the state (message thread only).
    juce::MemoryBlock defaultPresetCapture;
    uint32_t defaultPresetCaptureCount = 0;
    bool defaultPresetCaptured = false;

    juce::CriticalSection presetLock;
    juce::String currentPresetPath { "Factory/Default" };
    juce::String cleanSnapshot;
    bool cleanSnapshotValid = false;
    std::atomic<bool> presetModified { false };
    std::atomic<bool> modifiedCheckRequested { false };
    std::atomic<bool> changeMessageRequested { false };

    std::atomic<float> unmudActivityState { 0.0f };
    std::atomic<bool> timerRateLowered { false };

    std::mutex retiredLoaderMutex;
    std::vector<std::unique_ptr<std::thread>> retiredLoaderThreads;
    std::vector<std::shared_ptr<std::atomic<bool>>> retiredLoaderCancelFlags;

    AmpCore::UserIRBank userIRBank;

    // What the last restore could not follow, for the bank generation it built. A cab's
    // part counts only while its flag is up: any thread (host automation of a cab index
    // included) lowers the flag, so the audio thread never touches the references.
    void keepUnfollowedUserIRs (KeptUserIRReferences kept);
    void forgetKeptUserIRs();
    mutable juce::CriticalSection keptUserIRLock;
    KeptUserIRReferences keptUserIRs;
    int keptUserIRGeneration = -1;
    std::array<std::atomic<bool>, 2> keptCabChoice {};
    // Each cab's factory index when its choice was kept: the restore itself sets it.
    std::array<std::atomic<float>, 2> keptCabFactoryIndex {};

    CabIRLibrary cabIRLibrary { &userIRBank };
    AmpChannelState chainA, chainB;
    RackEffectsChain rack;
    ProcessParams processParams;

    SafetyLimiter limiter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> tunerMuteGain;
    bool tunerMuteGainReady = false;

    std::atomic<bool> generalDirty { false }, toneStackDirty { false }, powerAmpDirty { false },
                      cabDirty { false }, rackDirty { false };

    juce::dsp::Gain<float> outputGainStereo, outputGainMono;
    juce::dsp::Gain<float>* lastOutputStage = nullptr;

    juce::dsp::ProcessSpec monoSpec { 0.0, 0, 0 };
    double preparedSampleRate = 0.0;
    juce::dsp::ProcessSpec stereoSpec { 0.0, 0, 0 };
    juce::AudioBuffer<float> monoScratch, stereoScratch, foldScratch;
    int maxBlockSize = 0;

    std::unique_ptr<TunerSampleFifo> tunerFifo;
    std::unique_ptr<TunerEngine> tunerEngine;
    // The tuner was on when the host released the instance, or was turned on while it was
    // released: its overlay is open, perhaps muting, and the next preparation starts it.
    // Written under lifecycleMutex.
    std::atomic<bool> tunerRunsAfterRelease { false };
    // The reference pitch the player set, for the engine each preparation builds. Guarded by
    // lifecycleMutex.
    float tunerReferenceKept = 440.0f;

    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };

    std::atomic<int64_t> processedSampleCount { 0 };
    // The editor's meter tick counts these on the message thread while a host thread
    // prepares or releases.
    std::atomic<int64_t> lastSeenSampleCount { 0 };
    std::atomic<int> idleMeterTicks { 0 };

    CabEqStage cabEq;
    UnmudProcessor unmudA, unmudB;

    // The host's bypass crossfades between the sound and the input, both ways (0 the sound, 1
    // the input). Once only the input is heard the instance has stopped: it forgets what it
    // heard a piece per bypassed block (the rack, chain A, chain B, then the rest), and comes
    // back, once it has, as a new instance given its settings would start, its first block
    // taking every setting at once under the crossfade.
    juce::SmoothedValue<float> bypassMix;
    bool bypassMixReady = false;
    bool bypassStopped = false;
    int bypassForgotten = 0; // of the parts above; 4 once started over
    bool settleNextBlock = false;
    juce::AudioBuffer<float> bypassDry;

    // The second chain, in "MO" with two inputs and two outputs (routeSignal). It stops in
    // "ST" and forgets what it heard; it runs again only once it has, from silence, and then
    // the right side keeps the first chain's sound until the two inputs differ. One that
    // started with the first chain (both new) plays in step with it and speaks at once.
    struct SecondChain
    {
        bool ready = false, runs = false, freshWithA = true, ownInputHeard = false, inStepWithA = false;
        // The right side's share of the second chain's sound, and the first chain's input's
        // share of the two inputs' sum (1 in "ST"); both glide.
        juce::SmoothedValue<float> rightShare, firstFromSum;
    };
    SecondChain second;
    bool secondChainSpeaks (const juce::AudioBuffer<float>& buffer, int numSamples, bool twoSides, bool stereoMode, bool settled);
    void feedFirstChain (const float* left, const float* right, float* into, int numSamples, bool stereoMode);

public:
    // The raw values the block road reads on every block, looked up once by id. The slot
    // enum RawParam lives beside the parameter table (ParameterTable.h); its ids, slot by
    // slot, are generated from that table.
    using RawParam = ::RawParam;
    static const std::array<const char*, ParameterTable::numRawParams>& getRawParameterIds();

    // What the rack-only refresh reads: the rows marked .rack() in the parameter table, and
    // these page bypasses.
    static constexpr RawParam pageBypassesOfTheRackRead[] { rawTabBypassPedals, rawTabBypassAmp, rawTabBypassCab, rawTabBypassSfx };
    static constexpr size_t numRackReads = (size_t) ParameterTable::numRackRows + std::size (pageBypassesOfTheRackRead);

private:
    std::array<std::atomic<float>*, ParameterTable::numRawParams> rawParams {};

    // The rack-only refresh read by read, in its order: the raw value, the field of
    // processParams it feeds, its fallback and the field's type, set up once with the raw
    // pointers so that a refresh does not look each one up in the table.
    struct RackRead
    {
        enum class Kind : uint8_t
        {
            real,
            integer,
            flag
        };

        const std::atomic<float>* raw = nullptr;
        void* field = nullptr;
        float fallback = 0.0f;
        Kind kind = Kind::real;
    };
    std::array<RackRead, numRackReads> rackReads {};
    void bindRackReads();

    // What the host reports, taken in every host block (followHost): its tempo's glide, the
    // tempo for the block's start, whether it plays, and whether it started to in this block.
    HostTempoSmoother hostTempo;
    float hostBlockBpm = 120.0f;
    bool wasPlaying = false;
    bool hostStarted = false;

    // Samples since the rack last read its knobs (up to the interval).
    static constexpr int rackRereadInterval = 128;
    int samplesSinceRackRead = rackRereadInterval;
    std::atomic<int> resetCountdown { 0 };

    // Raised by every change of the settings: a whole state (from the host, a preset, the
    // default preset) or a single parameter. The next host block takes it and decides
    // whether the change glides in or applies at once.
    std::atomic<bool> settingsChanged { false };

    // What the block road knows of the audio before the block now starting: whether a host
    // block came since the last prepareToPlay, the clock when it last looked and the samples
    // played since, how long the last host block was, and for how many samples input and
    // output have stayed silent, and the input alone. Audio thread (and prepareToPlay, which
    // starts them afresh).
    bool blockSincePrepare = false;
    // Whether the last host block was processed offline (from prepareToPlay on, whether
    // the host had set offline processing then): the first offline block after real-time
    // ones starts over, so that every render from silence is the same.
    bool lastBlockOffline = false;
    juce::int64 clockTicks = 0, samplesSinceClock = 0;
    int lastBlockSamples = 0;
    juce::int64 silentSamples = 0, silentInputSamples = 0;
    // How long "a while" without audio or in silence is, and how often the clock is read.
    static constexpr double restSeconds = 0.25;
    juce::int64 restSamples = 0, clockIntervalSamples = 0;

    // prepareToPlay and releaseResources may come from a host thread while the message
    // thread rebuilds kernels or starts the tuner; never taken on the audio thread.
    mutable std::mutex lifecycleMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JoxtramAudioProcessor)
};
