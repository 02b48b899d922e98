#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Lock-free single-producer (audio thread) single-consumer (tuner thread) queue of
// input samples.
struct TunerSampleFifo
{
    explicit TunerSampleFifo (int capacitySamples);

    void push (const float* samples, int n) noexcept;
    int pop (float* destination, int maxSamples) noexcept;

    int capacity = 0;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<float> buffer;
    std::atomic<int64_t> droppedSamples { 0 };
    std::atomic<int64_t> overflowEvents { 0 };
};

struct TunerResult
{
    int32_t valid = 0;
    float frequencyHz = 0.0f;
    int32_t midiNote = 0;
    float cents = 0.0f;
    float clarity = 0.0f;
    float level = 0.0f;
    double timestamp = 0.0;
};

struct TunerSharedState
{
    std::mutex mutex;
    TunerResult latest;

    TunerResult read()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return latest;
    }
};

// Pitch detection on a thread of its own, fed by the sample queue.
class TunerEngine : public juce::Thread
{
public:
    TunerEngine (TunerSampleFifo* fifo, TunerSharedState* sharedState);
    ~TunerEngine() override;

    void prepare (double sampleRate);
    void run() override;
    void resetTracking();

    std::atomic<float> reference { 440.0f };
    std::atomic<int> fastMode { 1 };

private:
    TunerSampleFifo* fifo = nullptr;
    TunerSharedState* sharedState = nullptr;
    double sampleRate = 44100.0;
};
