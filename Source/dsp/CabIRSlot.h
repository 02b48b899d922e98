#pragma once

#include "CabIRKernel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class CabIRSource;

// One cabinet impulse-response slot of an amplifier chain.
//
// Kernels are built on the message thread and reach the audio thread through one
// atomic pointer; the audio thread swaps them in with a short crossfade (or a fade-in
// when nothing played before) and parks whatever it lets go of in lock-free rings that
// the message thread empties. The audio thread never allocates, frees or waits here.
class CabIRSlot
{
public:
    CabIRSlot();
    ~CabIRSlot();

    // Audio stopped.
    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    void loadInitialKernel (int factoryIndex);

    bool isReady() const;

    // Message thread, never from two threads at once; may run while process() runs.
    void updateKernel();

    // Audio thread.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Audio thread, for a block that must sound settled from its first sample: a running
    // crossfade ends on its incoming response, a kernel waiting to be taken plays at once,
    // and no fade-in is left to run.
    void settle() noexcept;
    // One channel from `in` to `out` (the same place, or apart).
    void process (const float* in, float* out, int numSamples) noexcept;
    // Audio thread (or audio stopped), for a slot starting again as a preparation starts
    // it: the response it is to play (a kernel waiting to be taken goes in at once) with
    // its history cleared, no crossfade running and the fade-in of a new slot to come.
    void startOver() noexcept;
    // Audio thread, for a slot that stops: what it heard forgotten, its responses, any
    // crossfade between them and its fade-in kept.
    void clearHistory() noexcept;
    // Audio thread: the same over the blocks after the slot stops, for a history too large
    // to clear within a short block (see HistoryEraser). forget() clears a piece as far as
    // the budget goes and is true once nothing of what the slot heard is left; the slot is
    // not run meanwhile. hasForgotten(): nothing heard since the last clear.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    bool hasForgotten() const noexcept;

    // Any thread.
    int setFactoryIndex (int index);
    void setUserIndex (int index);
    void clearUserIndex();
    int getUserIndex() const noexcept { return userIndex.load(); }
    int getFactoryIndex() const noexcept { return factoryIndex.load(); }
    // Any thread: how long, in seconds at the prepared rate, the response last built for
    // this slot is (trimmed and resampled as it plays): how long the slot rings on after
    // its input stops. 0 before a response is built.
    double getResponseSeconds() const noexcept { return responseSeconds.load (std::memory_order_relaxed); }

    // Where the slot finds its responses (outlives the slot; none: the slot passes the
    // signal through). Set before the slot is used from more than one thread.
    void setIRSource (const CabIRSource* source);

    // Objects the audio thread could not park because a ring was full (leaked, never
    // freed on the audio thread). For diagnosis.
    int getRetiredConvolutionDrops() const noexcept { return retiredConvolutions.getDrops(); }
    int getRetiredKernelDrops() const noexcept { return retiredKernels.getDrops(); }

private:
    friend struct CabIRSlotTestAccess;

    // Single producer (audio thread) single consumer (message thread, or whoever holds
    // the slot while audio is stopped) ring of objects waiting to be deleted.
    template <typename Object>
    class RetireRing
    {
    public:
        static constexpr int capacity = 256;

        RetireRing() noexcept
        {
            for (auto& entry : entries)
                entry.store (nullptr, std::memory_order_relaxed);
        }

        ~RetireRing() { freeAll(); }

        void push (Object* object) noexcept
        {
            if (object == nullptr)
                return;

            const auto write = writeIndex.load (std::memory_order_relaxed);
            const auto next = (write + 1) % capacity;

            if (next == readIndex.load (std::memory_order_acquire))
            {
                drops.fetch_add (1, std::memory_order_relaxed);
                return;
            }

            entries[(size_t) write].store (object, std::memory_order_relaxed);
            writeIndex.store (next, std::memory_order_release);
        }

        void freeAll()
        {
            const auto write = writeIndex.load (std::memory_order_acquire);
            auto read = readIndex.load (std::memory_order_relaxed);

            while (read != write)
            {
                delete entries[(size_t) read].exchange (nullptr, std::memory_order_acq_rel);
                read = (read + 1) % capacity;
                readIndex.store (read, std::memory_order_release);
            }
        }

        int getDrops() const noexcept { return drops.load (std::memory_order_relaxed); }

    private:
        std::array<std::atomic<Object*>, capacity> entries;
        std::atomic<int> writeIndex { 0 }, readIndex { 0 }, drops { 0 };
    };

    using KernelPtr = std::unique_ptr<CabIRKernel>;

    // Message thread (or audio stopped).
    KernelPtr buildUserKernel (int index, int changeCounter, int generation);
    KernelPtr buildFactoryKernel (int index);
    KernelPtr makePreparedKernel (std::unique_ptr<CabConvolution> loaded);
    void loadFactoryIR (CabConvolution& convolution, int index) const;
    int clampFactoryIndex (int index) const noexcept { return index < 1 ? 1 : juce::jmin (index, juce::jmax (1, numFactoryResponses)); }
    void primeKernel (CabConvolution& convolution);
    void publishKernel (KernelPtr kernel);
    void freeRetiredKernels();
    void deletePendingKernel();
    void destroyConvolutions();

    // Audio thread.
    void adoptPendingKernel() noexcept;
    void retireConvolution (CabConvolution* convolution) noexcept { retiredConvolutions.push (convolution); }
    void retireKernel (CabIRKernel* kernel) noexcept { retiredKernels.push (kernel); }
    void startCrossfade() noexcept;
    void startFadeIn() noexcept;
    void clearCrossfade() noexcept;
    // The chunk's input at `in` (it may be channel 0), its output in every channel.
    void processChunk (const float* in, float* const* channels, size_t numChannels, int n) noexcept;

    CabConvolution* activeConvolution() const noexcept { return convolutions[activeIsFirst ? 0 : 1].load (std::memory_order_relaxed); }
    CabConvolution* incomingConvolution() const noexcept { return convolutions[activeIsFirst ? 1 : 0].load (std::memory_order_relaxed); }
    // The responses the slot plays from: the active one, and the incoming one while a
    // crossfade runs. The other one is never heard again: a new response, primed and
    // cleared on the message thread, takes its place before it plays. So only these two
    // hold a history that matters.
    template <typename Visit>
    void visitHeard (Visit&& visit) const noexcept
    {
        if (auto* active = activeConvolution())
            visit (*active);
        if (activeCrossfadeLength > 0)
            if (auto* incoming = incomingConvolution())
                visit (*incoming);
    }

    //==============================================================================
    // Owned. Atomic only so that isReady() on the message thread may look at them while
    // the audio thread replaces one; nobody but the audio thread dereferences them
    // while processing runs.
    std::array<std::atomic<CabConvolution*>, 2> convolutions;
    bool activeIsFirst = true;
    const CabIRSource* irSource = nullptr;
    int numFactoryResponses = 0; // the source's, taken once: the clamp needs no call
    std::atomic<bool> hasActiveKernel { false };
    std::atomic<double> responseSeconds { 0.0 };

    std::atomic<int> factoryIndex { 1 };
    std::atomic<bool> selectionDirty { false };
    std::atomic<int> userIndex { 0 };
    std::atomic<int> userChangeCounter { 0 };

    // What the message thread last built.
    bool loadedIsUser = false;
    int loadedUserIndex = 0, loadedUserChangeCounter = 0, loadedBankGeneration = 0, loadedFactoryIndex = 0;

    std::atomic<CabIRKernel*> pendingKernel { nullptr };
    std::atomic<bool> prepared { false };
    bool crossfading = false;

    RetireRing<CabConvolution> retiredConvolutions;
    RetireRing<CabIRKernel> retiredKernels;

    bool fadeInPending = false;
    int fadeInRemaining = 0, fadeInLength = 0;
    float fadeInGain = 0.0f;

    int crossfadeLength = 0, activeCrossfadeLength = 0, crossfadePosition = 0;
    juce::HeapBlock<float> crossfadeTable;
    int crossfadeTableSize = 0;
    juce::AudioBuffer<float> crossfadeScratch;

    juce::AudioBuffer<float> primeBuffer;
    int primeLength = 0;

    juce::dsp::ProcessSpec processSpec { 0.0, 0, 0 };

    JUCE_DECLARE_NON_COPYABLE (CabIRSlot)
};
