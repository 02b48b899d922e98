#include "JoxtramAudioProcessor.h"

#include <cmath>

// The bridge runs on the message thread while a host may re-prepare or release on a
// thread of its own, which replaces or deletes the engine: every call that touches the
// engine holds lifecycleMutex (never taken on the audio thread).

void JoxtramAudioProcessor::setTunerFastMode (bool on)
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);
    tunerFastModeSession.store (on);
    if (auto* engine = tunerEngine.get())
        engine->fastMode.store (on ? 1 : 0);
}

// The reference is the player's, not the engine's: one set while the instance is released
// (no engine) is the one the next preparation's engine tunes to.
void JoxtramAudioProcessor::setTunerReference (float hz)
{
    if (! std::isfinite (hz))
        return;

    std::lock_guard<std::mutex> lock (lifecycleMutex);
    tunerReferenceKept = juce::jlimit (390.0f, 470.0f, hz);
    if (auto* engine = tunerEngine.get())
        engine->reference.store (tunerReferenceKept);
}

float JoxtramAudioProcessor::getTunerReference() const
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);
    return tunerReferenceKept;
}

void JoxtramAudioProcessor::stopTuner()
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);
    tunerRunsAfterRelease.store (false);
    if (tunerEngine != nullptr && tunerRunning.load())
    {
        tunerRunning.store (false);
        tunerEngine->signalThreadShouldExit();
        tunerEngine->notify();
        tunerEngine->stopThread (1000);
    }
}

void JoxtramAudioProcessor::startTuner()
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);

    // Opened while the instance is released (a host's deactivation, the standalone's device
    // stopped): it runs from the next preparation, muted from its first block if it mutes.
    if (tunerEngine == nullptr)
    {
        tunerRunsAfterRelease.store (true);
        return;
    }

    if (tunerFifo != nullptr)
    {
        tunerFifo->droppedSamples.store (0);
        tunerFifo->overflowEvents.store (0);
    }

    if (tunerRunning.load())
        return;

    tunerEngine->resetTracking();
    if (! tunerEngine->isThreadRunning())
        tunerEngine->startThread();
    tunerRunning.store (true);
}

void JoxtramAudioProcessor::pushTunerSamples (const float* samples, int n) noexcept
{
    if (auto* fifo = tunerFifo.get())
        fifo->push (samples, n);
}
