#pragma once

#include "RackFilters.h"
#include "RackMath.h"
#include "RampEndpoints.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// TIME: the rack's stereo modulated delay. The read position follows the smoothed delay
// time sample by sample (a moved knob bends the pitch like tape), a fast move pulls back
// modulation, drift and feedback and ducks the wet signal; synced division changes and
// mode changes crossfade between two read positions instead. The feedback path is a
// 60 Hz high-pass and a soft clipper whose loop gain stays below 0.995; the wet signal is
// low-passed, held silent after switching on until the first echo arrives, and limited
// just below full scale per channel.
class RackDelay
{
public:
    // One channel of delay memory with linearly interpolated reads: push one sample and
    // read (advancing) once per sample. It remembers how much it was written since its
    // last clear, so a clear zeroes only what a read can still reach.
    class Line
    {
    public:
        // Allocates; never on the audio thread.
        void setMaximumDelayInSamples (int maxDelayInSamples);
        int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

        // The write and read positions, for a loop over a block: take them with cursor(),
        // push and pop through them exactly as through the line, then hand them back with
        // commit() and the number of pushes. Held in locals, they stay in registers.
        struct Cursor
        {
            float* data;
            int size, writePos, readPos;

            void pushSample (float x) noexcept
            {
                data[(size_t) writePos] = x;
                writePos = writePos == 0 ? size - 1 : writePos - 1;
            }

            float popSample (float delayInSamples, bool updateReadPointer = true) noexcept
            {
                // Written so that a delay that is not a number reads as 0.
                const auto d = delayInSamples > 0.0f ? juce::jmin ((float) (size - 1), delayInSamples) : 0.0f;
                const auto whole = (int) d;
                const auto frac = d - (float) whole;

                // Both indices stay below twice the size: one subtraction wraps them.
                auto index1 = readPos + whole;
                auto index2 = index1 + 1;
                if (index2 >= size)
                {
                    index2 -= size;
                    if (index1 >= size)
                        index1 -= size;
                }

                const auto v1 = data[(size_t) index1];
                const auto v2 = data[(size_t) index2];

                if (updateReadPointer)
                    readPos = readPos == 0 ? size - 1 : readPos - 1;

                return v1 + frac * (v2 - v1);
            }
        };

        Cursor cursor() noexcept { return { buffer.data(), totalSize, writePos, readPos }; }

        void commit (const Cursor& c, int pushes) noexcept
        {
            writePos = c.writePos;
            readPos = c.readPos;
            writtenSinceClear = juce::jmin (totalSize, writtenSinceClear + pushes);
        }

        void pushSample (float x) noexcept
        {
            auto c = cursor();
            c.pushSample (x);
            commit (c, 1);
        }

        float popSample (float delayInSamples, bool updateReadPointer = true) noexcept
        {
            auto c = cursor();
            const auto v = c.popSample (delayInSamples, updateReadPointer);
            commit (c, 0);
            return v;
        }

        // Silences the line for every later read between 1 and maxReadDelay samples back
        // (a read comes before the push of its sample): the positions restart at 0, so
        // those reads only see the slots [0, maxReadDelay + 1] until they are written
        // again, and of those only the ones written since the last clear can hold sound.
        // The window must stay the same from one clear to the next.
        void clear (int maxReadDelay) noexcept;

        // The same clear spread over several calls: beginForgetting restarts the positions
        // and leaves what a clear would zero to forget, which zeroes as much of it as the
        // budget (in samples) allows and is true once nothing is left. Nothing may be
        // pushed or popped in between. A clear finishes whatever is left at once.
        void beginForgetting (int maxReadDelay) noexcept;
        bool forget (size_t& budget) noexcept;
        // Nothing was written since the last clear, and nothing is left to forget: a clear
        // costs nothing.
        bool isClean() const noexcept { return writtenSinceClear == 0 && ! firstSlotLeft && forgetFrom >= forgetTo; }

    private:
        std::vector<float> buffer = std::vector<float> (4, 0.0f);
        int totalSize = 4;
        int writePos = 0, readPos = 0;
        int writtenSinceClear = 0;
        // What a clear begun by beginForgetting has still to zero: slot 0 and [forgetFrom, forgetTo).
        bool firstSlotLeft = false;
        int forgetFrom = 0, forgetTo = 0;
    };

    RackDelay();

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset();
    // Back to silence: the lines cleared at once, every ramp, duck, filter and modulator
    // where a switch-on expects them.
    void clearVoice();
    // The same, the lines left to forget: stopped, TIME forgets them a piece per block.
    void forgetVoice() noexcept;
    // The lines' clear left to forget (forgetVoice's, or the host's bypass), and a piece
    // of it as far as the budget goes; true once the lines are clean.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    // Nothing written since the lines were last cleared: a switch-on from here starts from
    // silence at no cost.
    bool isClean() const noexcept { return lineLeft.isClean() && lineRight.isClean() && offsetLine.isClean(); }
    // Begun forgetting and not yet done.
    bool isForgetting() const noexcept { return forgetting; }
    void retarget (float delaySamples, int reason);
    // Instant: the knobs, mode glides and switches take their new values at once. Back off,
    // they glide again. The ducks, the first echo's wait and the read crossfades keep theirs.
    void setInstantGlides (bool instant);
    // For a block that must sound settled from its first sample: a read crossfade, a waiting
    // move and every duck end at once, the read position on the aimed time.
    void settle() noexcept;
    bool isActive() const;
    void process (const juce::dsp::ProcessContextReplacing<float>& context, double currentSampleRate,
                  bool modulationMode, bool stereoMode);

    static float delaySoftClip (float x) noexcept;

    // Set by the rack.
    juce::SmoothedValue<float> timeMs, engage, mix, feedback, level, modDepth, feedbackEngage, firstEchoGain;
    bool firstEchoArmed = false;
    bool ringing = false;
    bool tempoSynced = false;
    int darkenSamples = 0;
    float targetDelaySamples = 0.0f;

    // Read-only views for the rack and for checks.
    bool isCrossfading() const noexcept { return xfadeCountdown > 0; }
    bool isRetargetPending() const noexcept { return retargetPending; }
    float getAppliedDelaySamples() const noexcept { return appliedDelaySamples; }
    float getToneCutoff() const noexcept { return toneCutoff; }
    int getMaxReadDelay() const noexcept { return maxReadDelay; }

private:
    // What a block at rest needs: every ramp still, no crossfade, duck or first-echo
    // wait running. Such a block runs as separate passes over the block.
    struct SteadyBlock
    {
        float base, top, loopGain, g, driveIn, fe, blend, dryGain, wetGain;
        float increments[2], depths[2], driftAmp, amount, rightOffset;
        float driftIncrements[2];
    };
    void processSteadyBlock (const SteadyBlock& b, const float* const* dry, float* const* out, int n, int numOut) noexcept;
    void steadyReadPositions (const SteadyBlock& b, float* const* positions, int n, int numOut) noexcept;
    void steadyCorePair (const SteadyBlock& b, const float* const* dry, float* const* out, const float* const* positions,
                         int n) noexcept;
    void steadyCoreSingle (const SteadyBlock& b, const float* in, float* out, const float* positions, int n) noexcept;

    // The block's ramps, each read once as its two ends.
    struct BlockRamps
    {
        RampEndpoints engage, mix, feedback, level, depth, time, blend, feedbackEngage, amount, rate, change;
    };
    // What the rate and the synced or free voicing fix for a block.
    struct BlockConstants
    {
        double sr;
        float fs, kMod, kDrift, kFb, top;
        int duckHold;
        float speedDuckLow, tempoDuckLow, driftIncrementLeft, driftIncrementRight;
    };
    // The modulation's shape at one block position.
    struct Swing
    {
        float c, amount, s, increments[2], rightOffset, depths[2], driftAmp, lower, upper;
    };
    // The feedback path's gain and drive for one FEEDBACK setting.
    struct FeedbackShape
    {
        float g, driveIn;
    };
    // Where a moving block's sample reads, and the taps' gains while crossfading.
    struct ReadPlacement
    {
        float base = 0.0f, oldTapGain = 1.0f, newTapGain = 0.0f;
        bool xfading = false;
    };
    // A moving block's ducks for one sample.
    struct Ducks
    {
        bool timeFading = false, darken = false;
        float sync = 1.0f, time = 1.0f, speed = 1.0f, gT = 1.0f;
    };

    // The phases of a block, in order.
    void followLayoutAndModes (int numOut, bool modulationMode, bool stereoMode);
    BlockRamps takeRamps (int n, double sr);
    void sanitiseInputs (const float* inL, const float* inR, int n, int numOut) noexcept;
    BlockConstants blockConstants (double sr) const noexcept;
    static Swing swingAt (const BlockRamps& r, const BlockConstants& k, float t) noexcept;
    static FeedbackShape feedbackShape (float feedbackSetting) noexcept;
    bool isAtRest (const BlockRamps& r, const Swing& held, bool mixMoving) const noexcept;
    SteadyBlock steadyBlockFrom (const BlockRamps& r, const BlockConstants& k, const Swing& held, float w0) noexcept;
    void processMovingBlock (const BlockRamps& r, const BlockConstants& k, const Swing* heldSwing, float w0, float w1,
                             float* const* out, int n, int numOut) noexcept;

    // The steps of one sample of a moving block.
    void startPendingCrossfade (float current, float lower, float upper, double sr) noexcept;
    ReadPlacement placeRead (float aim, float current, float lower, float upper) noexcept;
    Ducks stepDucks (const BlockConstants& k, float c, bool xfading) noexcept;
    void endSample (bool timeFading) noexcept;

    // The feedback path: high-pass, drive and clipper into the line.
    template <typename Target>
    static inline void feedLine (RackBiquad& highPass, Target& line, float input, float source, float driveIn, float g,
                                 float loopGain) noexcept;
    // The wet signal's limiter: instant attack, smooth release.
    static inline float limit (float& gain, float v, float threshold, float release) noexcept;

    // What clearVoice and forgetVoice restart beside the lines.
    void restartVoice() noexcept;

    void designLoopHighPass (double rate);
    void setToneCutoff (float hz);
    float clampDesignFrequency (float hz) const noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 0;

    Line lineLeft, lineRight, offsetLine;
    bool forgetting = false;
    int offsetDelay = 1;
    int maxReadDelay = 4;

    RackBiquad loopHighPass[2];
    double highPassDesignRate = 0.0;
    RackSvf toneFilter[2];
    float toneCutoff = 7000.0f;

    juce::AudioBuffer<float> inputCopy;
    juce::AudioBuffer<float> readScratch; // per channel: read positions
    juce::AudioBuffer<float> sineScratch; // the block's drift and LFO phases and their sines, one run after another

    float lfoPhase[2] { 0.0f, 0.0f };
    float driftPhase[2] { 0.0f, 1.1623893f };

    juce::SmoothedValue<float> stereoAmount, stereoBlend, lfoRateHz, changeAmount;
    juce::SmoothedValue<float> speedDuck, syncDuck, timeDuck, retargetFade;

    bool lastStereoMode = false;
    int lastChannelCount = 0;

    float appliedDelaySamples = 0.0f;
    float xfadeFromSamples = 0.0f, xfadeToSamples = 0.0f;
    int xfadeLength = 1, xfadeCountdown = 0;
    int cooldown = 0, cooldownLength = 1;
    bool retargetPending = false;
    float pendingDelaySamples = 0.0f;
    int pendingReason = 0;
    int activeReason = 0;
    int speedDuckHold = 0;
    bool zeroWait[2] { false, false };
    int zeroWaitTimeout[2] { 0, 0 };
    float lastWet[2] { 0.0f, 0.0f };

    float limiterThreshold = 0.0f;
    float limiterRelease = 0.0f;
    float limiterGain[2] { 1.0f, 1.0f };
    // The dry and wet gains of a block at rest, for the mix angle they were taken of.
    RackMath::HeldCosSin mixAngle;
};
