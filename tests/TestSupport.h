#pragma once

#include "JoxtramAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

// Friend of the processor: the one place tests reach its private state.
struct ProcessorTestAccess
{
    explicit ProcessorTestAccess (JoxtramAudioProcessor& p) : proc (p) {}

    JoxtramAudioProcessor& proc;

    ProcessParams& params() { return proc.processParams; }
    int maxBlockSize() const { return proc.maxBlockSize; }
    double preparedSampleRate() const { return proc.preparedSampleRate; }
    int resetCountdown() const { return proc.resetCountdown.load(); }
    bool consumeResetCountdown() { return proc.consumeResetCountdown(); }
    void armResetCountdown() { proc.armResetCountdown(); }
    int64_t processedSampleCount() const { return proc.processedSampleCount.load(); }
    TunerEngine* tunerEngine() const { return proc.tunerEngine.get(); }
    TunerSampleFifo* tunerFifo() const { return proc.tunerFifo.get(); }
    bool tunerRunning() const { return proc.tunerRunning.load(); }
    SafetyLimiter& limiter() { return proc.limiter; }
    HostTempoSmoother& hostTempo() { return proc.hostTempo; }
    float unmudActivityState() const { return proc.unmudActivityState.load(); }
    float inputPeak() const { return proc.inputPeak.load(); }
    float outputPeak() const { return proc.outputPeak.load(); }
    UnmudProcessor& unmudA() { return proc.unmudA; }
    UnmudProcessor& unmudB() { return proc.unmudB; }
    AmpChannelState& chainA() { return proc.chainA; }
    AmpChannelState& chainB() { return proc.chainB; }
    RackEffectsChain& rack() { return proc.rack; }
    CabEqStage& cabEq() { return proc.cabEq; }
    void updateRackAndUnmud() { proc.updateRackAndUnmud(); }
    AmpCore::UserIRBank& userIRBank() { return proc.userIRBank; }
    void updateAllCabKernels() { proc.updateAllCabKernels(); }

    std::atomic<bool>& generalDirty() { return proc.generalDirty; }
    std::atomic<bool>& toneStackDirty() { return proc.toneStackDirty; }
    std::atomic<bool>& powerAmpDirty() { return proc.powerAmpDirty; }
    std::atomic<bool>& cabDirty() { return proc.cabDirty; }
    std::atomic<bool>& rackDirty() { return proc.rackDirty; }
    std::atomic<bool>& modifiedCheckRequested() { return proc.modifiedCheckRequested; }
    std::atomic<bool>& cabEqDirty() { return proc.cabEqDirty; }
    std::atomic<bool>& ampDevDirty() { return proc.ampDevDirty; }
    AmpDevTuning& ampDevTuning() { return proc.ampDevTuning; }

    std::atomic<bool>& changeMessageRequested() { return proc.changeMessageRequested; }

    // Parameter intake and snapshot.
    std::atomic<float>* raw (RawParam slot) { return proc.rawParams[(size_t) slot]; }
    void refreshProcessParams (bool forceCabEq) { proc.refreshProcessParams (forceCabEq); }
    void refreshRackParams() { proc.refreshRackParams(); }
    void updateRack() { proc.updateRack(); }
    bool wasPlaying() const { return proc.wasPlaying; }
    bool asyncUpdatePending() const { return proc.isUpdatePending(); }

    bool stateRestored() const { return proc.stateRestored.load(); }
    bool tunerFastModeSession() const { return proc.tunerFastModeSession.load(); }
    juce::String cleanSnapshot()
    {
        const juce::ScopedLock lock (proc.presetLock);
        return proc.cleanSnapshot;
    }

    void timerCallback() { proc.timerCallback(); }
    void beforeDefaultPresetApplies (std::function<void()> hook) { proc.beforeDefaultPresetApplies = std::move (hook); }
    void handleAsyncUpdateNow() { proc.handleUpdateNowIfNeeded(); }
    size_t retiredLoaderCount()
    {
        std::lock_guard<std::mutex> lock (proc.retiredLoaderMutex);
        return proc.retiredLoaderThreads.size();
    }
};

// Every test that builds a processor needs JUCE's message manager (timers, async updates).
class JuceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
};

// A processor that does nothing, for tests that need a value-tree state of their own.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Sets the channel layout and prepares, as a host does.
void prepareProcessor (JoxtramAudioProcessor& p, int ins, int outs, double rate, int block);

// Writes a parameter through its normalised value, as a host or an attachment does.
void setParameter (JoxtramAudioProcessor& p, const juce::String& id, float plainValue);

// A play head with a settable tempo and transport.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        return info;
    }
};

// Counts heap allocations (operator new and malloc) made on the calling thread while alive.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    int64_t count() const;

private:
    int64_t start;
    bool wasActive;
};

// Makes operator new throw std::bad_alloc on the calling thread while alive, to check
// how code copes with running out of memory.
class ScopedAllocationFailure
{
public:
    ScopedAllocationFailure();
    ~ScopedAllocationFailure();

private:
    bool wasFailing;
};

// Tracks the heap allocations of `smallest` bytes and more made on the calling thread
// while alive: their total in bytes and, with a limit, refuses those that would take the
// total past it (operator new throws std::bad_alloc, malloc returns null), as they fail
// when a process reaches its memory limit; smaller ones still succeed, as they mostly do
// there. Under the sanitizers only operator new is tracked.
class ScopedLargeAllocations
{
public:
    explicit ScopedLargeAllocations (int64_t limitBytes = -1, size_t smallest = 4096);
    ~ScopedLargeAllocations();

    int64_t bytes() const;   // granted so far
    int64_t refused() const; // how many were refused

    // Whether malloc is tracked as well (not under the sanitizers, which own it): JUCE's
    // memory blocks and audio buffers allocate through it.
   #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    static constexpr bool seesMalloc = false;
   #else
    static constexpr bool seesMalloc = true;
   #endif

private:
    bool wasTracking;
    size_t previousFrom;
    int64_t previousBytes, previousLimit, previousRefused;
};

void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude, int startSample = 0);
// A guitar note `sinceStart` seconds after it was plucked: a few harmonics, a quick pluck and a
// slow decay, about -10 dBFS at its peak; nothing before it starts.
float guitarNote (double hz, double sinceStart);

// Repeatable white noise in [-amplitude, amplitude) from juce::Random with the seed.
std::vector<float> whiteNoise (size_t count, int seed, float amplitude = 1.0f);
float peakOf (const juce::AudioBuffer<float>& buffer, int channel);

// Amplitude of the sine component at one frequency, by correlation over the given
// samples. Over hundreds of cycles the leakage of a fractional last cycle stays below
// 0.1 % of the amplitude.
double toneAmplitude (const float* samples, int numSamples, double frequency, double sampleRate);
