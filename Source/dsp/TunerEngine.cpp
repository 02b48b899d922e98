#include "TunerEngine.h"

TunerSampleFifo::TunerSampleFifo (int capacitySamples)
    : capacity (juce::jmax (0, capacitySamples)),
      buffer ((size_t) juce::jmax (0, capacitySamples), 0.0f)
{
}

void TunerSampleFifo::push (const float* samples, int n) noexcept
{
    if (capacity <= 1 || samples == nullptr || n <= 0)
        return;

    const auto read = readIndex.load (std::memory_order_acquire);
    auto write = writeIndex.load (std::memory_order_relaxed);
    const auto used = (write - read + capacity) % capacity;
    const auto freeSpace = capacity - 1 - used;
    const auto toWrite = juce::jmin (n, freeSpace);

    for (int i = 0; i < toWrite; ++i)
    {
        buffer[(size_t) write] = samples[i];
        write = (write + 1) % capacity;
    }

    writeIndex.store (write, std::memory_order_release);

    if (toWrite < n)
    {
        droppedSamples.fetch_add (n - toWrite, std::memory_order_relaxed);
        overflowEvents.fetch_add (1, std::memory_order_relaxed);
    }
}

int TunerSampleFifo::pop (float* destination, int maxSamples) noexcept
{
    if (capacity <= 1 || destination == nullptr || maxSamples <= 0)
        return 0;

    auto read = readIndex.load (std::memory_order_relaxed);
    const auto write = writeIndex.load (std::memory_order_acquire);
    const auto available = (write - read + capacity) % capacity;
    const auto toRead = juce::jmin (available, maxSamples);

    for (int i = 0; i < toRead; ++i)
    {
        destination[i] = buffer[(size_t) read];
        read = (read + 1) % capacity;
    }

    readIndex.store (read, std::memory_order_release);
    return toRead;
}

TunerEngine::TunerEngine (TunerSampleFifo* f, TunerSharedState* s)
    : juce::Thread ("TunerEngine"), fifo (f), sharedState (s)
{
}

TunerEngine::~TunerEngine()
{
    signalThreadShouldExit();
    notify();
    stopThread (1000);
}

void TunerEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void TunerEngine::resetTracking() {}

void TunerEngine::run()
{
    std::vector<float> scratch (512);
    while (! threadShouldExit())
    {
        if (fifo != nullptr)
            fifo->pop (scratch.data(), (int) scratch.size());
        wait (10);
    }
}
