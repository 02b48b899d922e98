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
class SafetyLimiter
{
public:
    // Audio stopped: one gain per output (two at least), all at 1, and the crossfade
    // resting at `engaged`.
    void prepare (double sampleRate, int numOutputChannels, bool engaged);
    // As prepare leaves it, without allocating: every gain at 1 and the crossfade resting
    // at `engaged`.
    void startOver (double sampleRate, bool engaged) noexcept;
    void release();
    void resetGains() noexcept;
    // Limits the first numChannels channels in place.
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    float getGain (int channel) const noexcept { return limiterGains[(size_t) channel]; }
    float getReleaseCoefficient() const noexcept { return limiterRelease; }

    static float ceiling() noexcept;
    static float clip() noexcept;

    // The 23 ms crossfade between the unlimited and the limited output, which the block
    // road runs; until it is ready it jumps to its first target.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> limiterMix;
    bool limiterMixReady = false;

private:
    std::vector<float> limiterGains;
    float limiterRelease = 0.0f;
};

// Peak follower with a 100 ms release on a 60 dB scale; returns the meter position. The
// block's own peak goes to blockPeakOut when one is given.
float updatePeakMeter (std::atomic<float>& peak, std::atomic<float>& meterLevel,
                       const juce::AudioBuffer<float>& buffer, double sampleRate,
                       int numSamples, float offsetDb, float* blockPeakOut = nullptr) noexcept;

float levelToMeterPosition (float level) noexcept;

// The host tempo as a 0.3 s linear glide, so that a tempo-synced delay follows tempo
// changes without jumps. The first tempo the host reports after a preparation is taken at
// once: an instance starting in a session plays at the session's tempo from its first
// block, not gliding there from 120 bpm.
class HostTempoSmoother
{
public:
    void prepare (double sampleRate);
    void release() noexcept;
    // Audio thread, every host block: takes the tempo the host reported for the block, when
    // it is a usable one (finite, above 1 bpm), as the glide's new target.
    void follow (juce::Optional<double> reportedBpm, double preparedSampleRate) noexcept;
    // The tempo for the block's start; moves the glide on by numSamples.
    float advance (int numSamples) noexcept;
    // The glide stands at its target at once.
    void settle() noexcept;

    // The last usable tempo the host reported (120 until one came). Also read off the
    // audio thread, for the reported tail of a synced delay.
    std::atomic<float> lastHostBpm { 120.0f };

private:
    static int rampLengthFor (double sampleRate) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hostTempo;
    bool hostTempoReady = false;
    // A usable tempo came from the host since the last preparation.
    bool hostReported = false;
};
