#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <vector>

// Replaces non-finite and absurd samples by 0 and clamps the rest to -4..4, so that
// nothing a stage produced can ever reach the host as a burst or a NaN.
void sanitizeOutputBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

// The same for one sample. NaN fails the comparison as infinities and absurd values do.
inline float sanitizeOutputSample (float x) noexcept
{
    return std::abs (x) <= 32.0f ? juce::jlimit (-4.0f, 4.0f, x) : 0.0f;
}

// Per-channel peak limiter with instant attack and a 0.15 s release, crossfaded in and
// out by the "Limiter" switch.
struct SafetyLimiter
{
    std::vector<float> limiterGains;
    float limiterRelease = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> limiterMix;
    bool limiterMixReady = false;

    void prepare (double sampleRate, int numOutputChannels);
    void release();
    void resetGains() noexcept;
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    static float ceiling() noexcept;
    static float clip() noexcept;
};

// Peak follower with a 100 ms release on a 60 dB scale; returns the meter position.
float updatePeakMeter (std::atomic<float>& peak, std::atomic<float>& meterLevel,
                       const juce::AudioBuffer<float>& buffer, double sampleRate,
                       int numSamples, float offsetDb) noexcept;

float levelToMeterPosition (float level) noexcept;

// The host tempo as a 0.3 s linear glide, so that a tempo-synced delay follows tempo
// changes without jumps.
struct HostTempoSmoother
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hostTempo;
    bool hostTempoReady = false;
    // Also read off the audio thread, for the reported tail of a synced delay.
    std::atomic<float> lastHostBpm { 120.0f };

    void prepare (double sampleRate);
    void release() noexcept;
    void setTarget (juce::AudioPlayHead* playHead, double preparedSampleRate);
    float advance (int numSamples) noexcept;

    static int rampLengthFor (double sampleRate) noexcept;
};
