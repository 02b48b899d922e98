#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The ROOM: the mono path of juce::Reverb (as juce::dsp::Reverb runs it on one channel)
// with the same tunings, parameter smoothing and arithmetic, so it sounds the same to the
// bit. What differs is the bookkeeping: its twelve circular buffers wrap by comparison,
// where the JUCE class divides for every filter on every sample.
class RoomReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    RoomReverb();

    // The ROOM's settings for a room mix of 0..1: wet only, full width, a size from 0.15
    // to 0.5 that grows with the mix.
    static Parameters parametersForMix (float mix) noexcept;

    void setParameters (const Parameters& newParameters) noexcept;

    // Sizes the buffers for the rate (allocates) and sets the parameter glides to 10 ms.
    void prepare (double sampleRate);

    // Clears the buffers; the parameter glides keep their place.
    void reset() noexcept;

    // In place: the reverberation alone when wet is 1 and dry 0.
    void processMono (float* samples, int numSamples) noexcept;

private:
    struct Comb
    {
        std::vector<float> buffer;
        int index = 0;
        float last = 0.0f;
    };

    struct AllPass
    {
        std::vector<float> buffer;
        int index = 0;
    };

    static void resize (std::vector<float>& buffer, int& index, int size);

    static constexpr int chunkSize = 64;

    template <bool Gliding>
    void processChunk (float* samples, int numSamples) noexcept;

    template <bool Gliding>
    static void runCombs (Comb* group, const float* input, float* sum, const float* dampValues,
                          const float* feedbackValues, int numSamples) noexcept;

    std::array<Comb, 8> combs;
    std::array<AllPass, 4> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float gain = 0.015f;
    Parameters parameters;
};
