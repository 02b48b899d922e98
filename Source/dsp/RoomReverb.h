#pragma once

#include "HistoryEraser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// juce::Reverb (eight parallel damped combs and four series allpasses per channel) with the
// same tunings, stereo spread, parameter smoothing and arithmetic, so it sounds the same to
// the bit, in mono and in stereo. What differs is the bookkeeping: the circular buffers
// wrap by comparison where the JUCE class divides for every filter on every sample, and
// the combs run four at a time through chunks of samples. Serves the cabinet's ROOM and
// the small room after the FLOOD engine.
class RoomReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    RoomReverb();
    // The comb table points into its own lines.
    RoomReverb (const RoomReverb&) = delete;
    RoomReverb& operator= (const RoomReverb&) = delete;

    // The ROOM's settings for a room mix of 0..1: wet only, full width, a size from 0.15
    // to 0.5 that grows with the mix.
    static Parameters parametersForMix (float mix) noexcept;

    void setParameters (const Parameters& newParameters) noexcept;

    // Sizes the lines for the rate (allocates) and clears them, and sets the parameter
    // glides to 10 ms. The right channel's lines exist only when prepared for two channels.
    void prepare (double sampleRate, int numChannels = 1);

    // Clears the lines (at no cost when nothing was processed since they were last
    // cleared); the parameter glides keep their place.
    void reset() noexcept;
    // The same over several calls, for a room that stops while its lines are too long to
    // clear within a short block: each forget() clears them as far as the budget (in
    // samples) goes, from where the last call stopped, and takes what it cleared from the
    // budget; true once all is clear, as reset() leaves it. Lines already clear cost
    // nothing; processing meanwhile makes the next forgetting start from the beginning.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    // Nothing processed since the lines were last cleared.
    bool hasForgotten() const noexcept { return memory.isClear(); }
    // Clears the lines and stands the glides at these parameters, as setting them and
    // then preparing again at the same rate would.
    void startOver (const Parameters& startingParameters) noexcept;

    // Instant: new parameters apply at once. Back off, they glide over 10 ms again.
    void setInstantGlides (bool instant) noexcept;

    // In place: the reverberation alone when wet is 1 and dry 0.
    void processMono (float* samples, int numSamples) noexcept;

    // In place: both channels feed one input, each has its own lines, and the widths
    // cross-mix them.
    void processStereo (float* left, float* right, int numSamples) noexcept;

    // Whether this processor can run the eight combs of a bank as one 256-bit vector.
    static bool canRunWideCombs() noexcept;

    // The wide comb bank is used wherever the processor has it; both forms give the same
    // samples, and turning it off (for comparisons) runs the 128-bit form.
    void setWideCombs (bool shouldUseWide) noexcept { wideCombs = shouldUseWide && canRunWideCombs(); }

private:
    struct Line
    {
        std::vector<float> buffer;
        int index = 0;
        float last = 0.0f;
    };

    static constexpr int numCombs = 8, numAllPasses = 4, chunkSize = 64;

    // Both channels' combs, comb `k` of channel `c` at [c * numCombs + k]: their places,
    // sizes and last values side by side, so that a run of a few samples finds all its
    // lines without going through each line's own object.
    struct CombLines
    {
        static constexpr int count = 2 * numCombs;
        std::array<std::vector<float>, count> buffers;
        std::array<float*, count> data {};
        std::array<int, count> index {}, size {};
        std::array<float, count> last {};
    };

    static void resize (Line& line, int size);
    void resizeComb (int comb, int size);

    template <bool Gliding, bool Stereo>
    void processChunk (float* left, float* right, int numSamples) noexcept;

    // A group is four combs in a row of CombLines, named by its first.
    template <bool Gliding>
    static void runCombs (CombLines& lines, int groupA, int groupB, const float* input, float* sumA, float* sumB,
                          const float* dampValues, const float* feedbackValues, int numSamples) noexcept;

    template <bool Gliding, int Banks>
    static void runCombsWide (CombLines& lines, const int* groups, const float* input, float* sumA, float* sumB,
                              const float* dampValues, const float* feedbackValues, int numSamples) noexcept;

    static void runAllPasses (std::array<Line, numAllPasses>& lines, float* samples, int numSamples) noexcept;

    // The lines, always in the same order: visit (data, count) for each.
    template <typename Visit>
    void visitLines (Visit&& visit) noexcept;

    // The right channel's lines are empty when prepared for mono.
    CombLines combs;
    // [channel][filter]
    std::array<std::array<Line, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float gain = 0.015f;
    double glideRate = 44100.0;
    bool stereoReady = false;
    bool wideCombs = canRunWideCombs();
    Parameters parameters;
    // Whether the lines hold anything, and how far a forgetting has gone.
    HistoryMemory memory;
};
