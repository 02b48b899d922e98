#include "JoxtramAudioProcessor.h"

void JoxtramAudioProcessor::setTunerFastMode (bool on)
{
    tunerFastModeSession.store (on);
    if (auto* engine = tunerEngine.get())
        engine->fastMode.store (on ? 1 : 0);
}

void JoxtramAudioProcessor::setTunerReference (float hz)
{
    if (auto* engine = tunerEngine.get())
        engine->reference.store (juce::jlimit (390.0f, 470.0f, hz));
}

float JoxtramAudioProcessor::getTunerReference() const
{
    if (auto* engine = tunerEngine.get())
        return engine->reference.load();
    return 440.0f;
}

void JoxtramAudioProcessor::stopTuner()
{
    std::lock_guard<std::mutex> lock (lifecycleMutex);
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
    if (tunerEngine == nullptr)
        return;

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
