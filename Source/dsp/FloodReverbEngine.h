#pragma once

#include "HistoryEraser.h"
#include "ReverbDevParameters.h"
#include "SafeFloat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// One-pole low-pass coefficient for a corner frequency: state += c × (input - state).
float onePoleCoefficientForHz (float hz, float sampleRate);

namespace floodMath
{
using safeFloat::clampf;
using safeFloat::finiteOrZero;

// ±8 bounds for values that are finite by construction (everything inside the network
// once its input has been sanitised); a non-finite value still lands on a bound.
inline float clamp8 (float x) noexcept
{
    return std::min (8.0f, std::max (-8.0f, x));
}

// Every value written into a line, read from one or leaving a filter stays finite and within ±8.
inline float s8 (float x) noexcept
{
    return clamp8 (finiteOrZero (x));
}

// Adding and removing 0.1 rounds magnitudes below about 4e-9 to zero, keeping stored
// filter states out of the denormal range even where flush-to-zero is not in force.
inline float flush (float x) noexcept
{
    return (x + 0.1f) - 0.1f;
}
} // namespace floodMath

// Per-sample helpers of the FLOOD network. Every value they store stays finite and
// within ±8, and every stored filter state is flushed, so long tails never run away
// or fill with denormals. Stored states are therefore finite by construction; only the
// inputs are checked. Inside the network, once the input has been sanitised, every value
// is finite as well: the forms taking a finite input skip that check.
namespace floodMath
{
// One step of a one-pole low-pass, state + c (x - state), flushed. With the state and x
// within ±8 and c within [0, 1] the step lands within ±8 without a clamp: rounding of
// a + (b - a) t never leaves the span of a and b at ±8, and the flush keeps it there.
inline float onePole (float& state, float x, float c) noexcept
{
    state = flush (state + (x - state) * c);
    return state;
}

// The DC blocker for an input already within ±8.
inline float dcBlockBounded (float state[2], float x) noexcept
{
    const auto y = clamp8 (x - state[0] + 0.9997f * state[1]);
    state[0] = x;
    state[1] = flush (y);
    return y;
}

// Linear up to 1.5, then bending over toward about 3.25 at ±6.
inline float softClipFinite (float x) noexcept
{
    x = clampf (x, -6.0f, 6.0f);
    const auto a = std::abs (x);
    const auto over = a - 1.5f;
    const auto bent = 1.5f + over / (1.0f + 0.35f * over);
    return std::copysign (a > 1.5f ? bent : a, x);
}
} // namespace floodMath

inline float floodDcBlocker (float state[2], float input)
{
    return floodMath::dcBlockBounded (state, floodMath::s8 (input));
}

// A circular buffer of floats, owned by the engine and sized once in prepare. Two more
// slots than its size mirror the first two, so an interpolated read never wraps between
// its two neighbours, not even from a position that rounds up to the very end.
struct FloodDelayLine
{
    juce::HeapBlock<float> buffer;
    int size = 0;
    int writeIndex = 0;
    float sizeF = 0.0f, longestRead = 0.0f;

    void resize (int newSize);

    // Zeroes the last `count` samples before the start of the buffer and rewinds
    // the write position; reads reaching no further back than that see silence.
    void clearTail (int count);
    // What clearTail does after its zeroing: the mirrored slots follow the first two and
    // the write position rewinds.
    void rewind() noexcept;

    // Lines are never empty once prepared: the engine prepares itself on construction.
    forcedinline void write (float value) noexcept
    {
        writeBounded (floodMath::clamp8 (value));
    }

    // write for a value already within ±8.
    forcedinline void writeBounded (float v) noexcept
    {
        pushBounded (v);
        wrapWriteIndex();
    }

    // writeBounded without the wrap of the write position, for runs of samples that end
    // before the position reaches the end (samplesBeforeWrap); wrapWriteIndex after each.
    // Reads in between see the same samples as with the position wrapped.
    forcedinline void pushBounded (float v) noexcept
    {
        buffer[writeIndex] = v;
        if (writeIndex < 2)
            buffer[size + writeIndex] = v;
        ++writeIndex;
    }

    int samplesBeforeWrap() const noexcept { return size - writeIndex; }

    // Runs of samples that start past the mirrored slots (writeIndex >= 2) and end before
    // the wrap may leave the write position where it is until the end of the run: the
    // k-th sample then writes with pushInRun and reads with readClampedInRun, and
    // advance moves the position on by the run's length.
    forcedinline void pushInRun (float v, int k) noexcept
    {
        buffer[writeIndex + k] = v;
    }

    void advance (int n) noexcept { writeIndex += n; }

    void wrapWriteIndex() noexcept
    {
        writeIndex = writeIndex < size ? writeIndex : 0;
    }

    // A read distance limited to what the line can serve (a NaN becomes 1).
    forcedinline float clampDistance (float delay) const noexcept
    {
        return std::min (std::max (1.0f, delay), longestRead);
    }

    // A linear-interpolated read for a distance already limited by clampDistance. The position then
    // lies in [0, size] after one wrap, and the mirrored slots serve both neighbours.
    // Every stored sample lies within ±8 and the weight within [0, 1), so the result
    // does too: rounding of a + (b - a) t never leaves the span of a and b at ±8.
    forcedinline float readClamped (float d) const noexcept
    {
        int i;
        float t;
        placeRead (d, writeIndex, i, t);
        const auto a = buffer[i];
        return a + (buffer[i + 1] - a) * t;
    }

    forcedinline float readClampedInRun (float d, int k) const noexcept
    {
        int i;
        float t;
        placeRead (d, writeIndex + k, i, t);
        const auto a = buffer[i];
        return a + (buffer[i + 1] - a) * t;
    }

    // Where readClamped (d) reads with the write position at w: the left neighbour and
    // the weight of the right one.
    forcedinline void placeRead (float d, int w, int& i, float& t) const noexcept
    {
        auto p = (float) w - d;
        p = p < 0.0f ? p + sizeF : p;
        i = (int) p;
        t = p - (float) i;
    }

    // A read at one distance through a run of samples, placed once: its k-th read
    // interpolates between base[k] and base[k + 1] with the weight t.
    struct FixedRead
    {
        const float* base;
        float t;

        forcedinline float at (int k) const noexcept
        {
            const auto a = base[k];
            return a + (base[k + 1] - a) * t;
        }
    };

    // Places a read of a clamped distance d for a run of up to n samples whose first read
    // sees the write position at w, each later one a sample further on (the position
    // must not wrap within the run). Returns how many of them (at least one) read exactly
    // where readClamped would.
    forcedinline int placeFixedRead (float d, int w, int n, FixedRead& r) const noexcept
    {
        int i0, i1;
        float t0, t1;
        placeRead (d, w, i0, t0);
        placeRead (d, w + n - 1, i1, t1);
        r.base = buffer.get() + i0;
        r.t = t0;
        if (i1 == i0 + n - 1 && t1 == t0 && i1 < (1 << 23))
            return n;
        return agreeingReads (d, w, n, i0, t0);
    }

    // How many reads of a run (at least one) agree with its first, placed at i0 and t0
    // for the write position w.
    int agreeingReads (float d, int w, int n, int i0, float t0) const noexcept;

    // The whole-sample distance (rounded half away from zero) of a read `delay` samples back.
    int wholeDistance (float delay) const noexcept
    {
        return (int) std::round (clampDistance (delay));
    }

    // A whole-sample read for a distance from wholeDistance.
    forcedinline float readWholeClamped (int distance) const noexcept
    {
        const auto i = writeIndex - distance;
        return buffer[i < 0 ? i + size : i];
    }
};

// A Schroeder allpass on its own line. Its write position does not wrap: the owner runs
// it for no more than samplesBeforeWrap samples at a time and wraps it in between.
struct FloodAllpassLine : FloodDelayLine
{
    float delaySamples = 1.0f;
    float gain = 0.0f;

    // The gain a call with this scale uses.
    float scaledGain (float gainScale) const noexcept
    {
        return floodMath::clampf (gain * gainScale, -0.999f, 0.999f);
    }

    // The same for an input known to lie within ±8 (an allpass output, a soft-clipped value).
    forcedinline float processBoundedAllpass (float x, float g) noexcept
    {
        // The delay is at least one sample by construction.
        return processAt (x, std::min (delaySamples, longestRead), g);
    }

    forcedinline float processBoundedModulatedAllpass (float x, float modulation, float depth, float g) noexcept
    {
        return processAt (x, clampDistance (delaySamples + modulation * depth), g);
    }

    // The unmodulated distance, for placeFixedRead.
    float fixedDistance() const noexcept { return std::min (delaySamples, longestRead); }

    // processBoundedAllpass as the k-th sample of a run (see pushInRun) whose read was
    // placed once.
    forcedinline float processFixedAllpass (float x, const FixedRead& read, int k, float g) noexcept
    {
        return stepInRun (x, read.at (k), g, k);
    }

    // processBoundedModulatedAllpass as the k-th sample of a run.
    forcedinline float processModulatedAllpassInRun (float x, float modulation, float depth, float g, int k) noexcept
    {
        return stepInRun (x, readClampedInRun (clampDistance (delaySamples + modulation * depth), k), g, k);
    }

private:
    forcedinline float processAt (float x, float distance, float g) noexcept
    {
        return step (x, readClamped (distance), g);
    }

    forcedinline float step (float x, float r, float g) noexcept
    {
        const auto v = floodMath::clamp8 (r - g * x);
        pushBounded (floodMath::clamp8 (x + g * v));
        return v;
    }

    forcedinline float stepInRun (float x, float r, float g, int k) noexcept
    {
        const auto v = floodMath::clamp8 (r - g * x);
        pushInRun (floodMath::clamp8 (x + g * v), k);
        return v;
    }
};

// The FLOOD reverberator: one recirculating loop with diffusers, early reflections,
// seasoned taps and a tail extension, summed to mid/side.
class FloodReverbEngine
{
public:
    // The whole sound of the engine. The owner copies this as one block, so the
    // field order is part of the interface. A field that a developer value feeds takes
    // its default from that value's row (ReverbDevParameters.h); the twelve others have
    // no parameter and keep theirs here.
    struct Tuning
    {
        float Decay = 0.68f;
        float Damping = floodDev::Damping.engineDefault;
        float Wet = floodDev::Wet.engineDefault;
        float Dry = floodDev::Dry.engineDefault;
        float PredelayMs = 22.0f;
        float Width = floodDev::Width.engineDefault;
        float Attack = floodDev::Attack.engineDefault;
        float EarlyDiffusion = floodDev::EarlyDiffusion.engineDefault;
        float LateDiffusion = floodDev::LateDiffusion.engineDefault;
        float ModRate = floodDev::ModRate.engineDefault;
        float ModDepth = floodDev::ModDepth.engineDefault;
        float BassMult = floodDev::BassMult.engineDefault;
        float BassXover = floodDev::BassXover.engineDefault;
        float InputTone = floodDev::InputTone.engineDefault;
        float TailTone = floodDev::TailTone.engineDefault;
        float Voicing = floodDev::Voicing.engineDefault;
        float LayoutSeed = floodDev::LayoutSeed.engineDefault;
        float DecayMinSeconds = floodDev::DecayMinSeconds.engineDefault;
        float DecayMidSeconds = floodDev::DecayMidSeconds.engineDefault;
        float DecayMaxSeconds = floodDev::DecayMaxSeconds.engineDefault;
        float FeedbackFloor = floodDev::FeedbackFloor.engineDefault;
        float FeedbackCeiling = floodDev::FeedbackCeiling.engineDefault;
        float Bandwidth = floodDev::Bandwidth.engineDefault;
        float InputAp1Ms = floodDev::InputAp1Ms.engineDefault;
        float InputAp1Gain = floodDev::InputAp1Gain.engineDefault;
        float InputAp2Ms = floodDev::InputAp2Ms.engineDefault;
        float InputAp2Gain = floodDev::InputAp2Gain.engineDefault;
        float InputAp3Ms = floodDev::InputAp3Ms.engineDefault;
        float InputAp3Gain = floodDev::InputAp3Gain.engineDefault;
        float LoopMs = floodDev::LoopMs.engineDefault;
        float TapLMs = floodDev::TapLMs.engineDefault;
        float TapRMs = floodDev::TapRMs.engineDefault;
        float Tap3Ms = 88.0f;
        float Tap4Ms = 151.0f;
        float LoopAp1Ms = floodDev::LoopAp1Ms.engineDefault;
        float LoopAp1Gain = floodDev::LoopAp1Gain.engineDefault;
        float LoopAp2Ms = floodDev::LoopAp2Ms.engineDefault;
        float LoopAp2Gain = floodDev::LoopAp2Gain.engineDefault;
        float LoopAp3Ms = floodDev::LoopAp3Ms.engineDefault;
        float LoopAp3Gain = floodDev::LoopAp3Gain.engineDefault;
        float LfoDepthMs = floodDev::LfoDepthMs.engineDefault;
        float LfoDepth2Ms = 1.0556f;
        float LfoDepth3Ms = 0.6667f;
        float SideApMs = floodDev::SideApMs.engineDefault;
        float SideApGain = floodDev::SideApGain.engineDefault;
        float SideAp2Ms = 1.2f;
        float SideAp2Gain = 0.31f;
        float SideAp3Ms = 4.1f;
        float SideAp3Gain = 0.27f;
        float EarlyTap1Ms = floodDev::EarlyTap1Ms.engineDefault;
        float EarlyTap2Ms = floodDev::EarlyTap2Ms.engineDefault;
        float EarlyTap3Ms = floodDev::EarlyTap3Ms.engineDefault;
        float EarlyTap4Ms = floodDev::EarlyTap4Ms.engineDefault;
        float EarlyTap5Ms = 12.4f;
        float EarlyMix = floodDev::EarlyMix.engineDefault;
        float EarlyGainA = floodDev::EarlyGainA.engineDefault;
        float EarlyGainB = floodDev::EarlyGainB.engineDefault;
        float EarlyGainC = floodDev::EarlyGainC.engineDefault;
        float EarlyGainD = floodDev::EarlyGainD.engineDefault;
        float EarlyGainE = 0.14f;
        float EarlyPolarity = floodDev::EarlyPolarity.engineDefault;
        float SeasonTapMs = floodDev::SeasonTapMs.engineDefault;
        float SeasonTap2Ms = floodDev::SeasonTap2Ms.engineDefault;
        float SeasonMix = floodDev::SeasonMix.engineDefault;
        float SeasonMix2 = floodDev::SeasonMix2.engineDefault;
        float SeasonPolarity = floodDev::SeasonPolarity.engineDefault;
        float HadamardFlavor = floodDev::HadamardFlavor.engineDefault;
        float OutputPolarity = floodDev::OutputPolarity.engineDefault;
        float SideTone = floodDev::SideTone.engineDefault;
        float OutputTone = floodDev::OutputTone.engineDefault;
        float Aperture = floodDev::Aperture.engineDefault;
        float InputDrive = floodDev::InputDrive.engineDefault;
        float TailExtSend = floodDev::TailExtSend.engineDefault;
        float TailExtMix = floodDev::TailExtMix.engineDefault;
        float TailExtRt60 = floodDev::TailExtRt60.engineDefault;
        float TailExtDamping = floodDev::TailExtDamping.engineDefault;
        float TailExtDelayMs = floodDev::TailExtDelayMs.engineDefault;
        float TailExtDiffusion = floodDev::TailExtDiffusion.engineDefault;
    };

    FloodReverbEngine();
    ~FloodReverbEngine() = default;

    FloodReverbEngine (const FloodReverbEngine&) = delete;
    FloodReverbEngine& operator= (const FloodReverbEngine&) = delete;

    // Allocates every line for the rate; not real-time safe.
    void prepare (double newSampleRate);
    // As a new engine prepared at its rate stands, without allocating: the lines cleared,
    // the layout, the modulation, the drift and every glide where that engine has them.
    // The owner then hands it its tuning, as after a preparation.
    void startOver() noexcept;

    void setTuning (const Tuning& t) noexcept;
    void setLayoutSeed (float previousSeed) noexcept;
    void updateCoefficients() noexcept;
    // What every part of updateCoefficients reads: the tuning, the rate, the decay knob
    // (k), the voicing (V), the modulation depth (H), the damping and the decay shape (S).
    struct CoefficientShape
    {
        const Tuning& t;
        float fs, k, V, H, dampingAmount, S;
    };
    void setPlainTargets (const CoefficientShape& c) noexcept;
    void setDecay (const CoefficientShape& c) noexcept;
    void setTailExtension (const CoefficientShape& c) noexcept;
    void setInputSection (const CoefficientShape& c) noexcept;
    void setModulationDepths (const CoefficientShape& c) noexcept;
    void setOutputTaps (const CoefficientShape& c) noexcept;
    void setLoopAllpasses (const CoefficientShape& c) noexcept;
    void setSideAllpasses (const CoefficientShape& c) noexcept;
    void setEarlyReflections (const CoefficientShape& c) noexcept;
    void setSeasonTaps (const CoefficientShape& c) noexcept;
    void setColour (const CoefficientShape& c) noexcept;
    // Back to silence: the lines cleared (at no cost when nothing was processed since they
    // last were), every filter, modulator and position restarted.
    void reset() noexcept;
    // The lines' clear spread over several calls, as far as each one's budget goes (in
    // samples, HistoryEraser): forget is true once the lines are clean. The engine must not
    // process in between; a reset then finds nothing left to clear.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    // Nothing processed since the lines were last cleared.
    bool isClean() const noexcept { return linesClean; }
    // Instant: new tunings apply at once instead of gliding over 20 ms. Back off, they glide
    // again.
    void setInstantGlides (bool instant) noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* data, int numSamples) noexcept;

    // The quantised layout seed, 0..1023.
    static int quantiseLayoutSeed (float seed) noexcept;

    // The decay shape S of a decay knob position: 0 at 0, 0.5 at 0.5, 1 at 1.
    static float decayShapeForKnob (float knob) noexcept;

    Tuning tuning;

    // Read-only views for the owner and for checks.
    double getSampleRate() const noexcept { return sampleRate; }
    float getLoopSamples() const noexcept { return loopSamples; }
    float getMainFeedbackTarget() const noexcept { return smoothers[mainFeedback].getTargetValue(); }
    float getBassFeedbackTarget() const noexcept { return smoothers[bassFeedback].getTargetValue(); }
    float getTailSendTarget() const noexcept { return smoothers[tailSend].getTargetValue(); }
    float getTailMixTarget() const noexcept { return smoothers[tailMix].getTargetValue(); }
    float getTailFeedbackTarget() const noexcept { return smoothers[tailFeedback].getTargetValue(); }
    float getDecayShapeTarget() const noexcept { return smoothers[decayShape].getTargetValue(); }
    float getLayoutJitter (int i) const noexcept { return layoutJitter[i]; }
    float getLayoutSign (int i) const noexcept { return layoutSigns[i]; }

private:
    friend struct FloodReverbEngineTestAccess;

    enum SmoothedIndex
    {
        dry, wet, mainFeedback, bassFeedback, damping, preDelay, width, attack,
        earlyDiffusion, lateDiffusion, modRate, modDepth, bassCrossover, inputTone,
        tailTone, voicing, earlyMix, hadamard, outputPolarity, sideTone, outputTone,
        aperture, inputDrive, decayShape, tailSend, tailMix, tailFeedback,
        loopPosition, tapL, tapR, tap3, tap4,
        early1, early2, early3, early4, early5,
        season1, season2, season3, season4,
        tail1, tail2, tail3,
        numSmoothed
    };

    // Everything the network takes from the smoothed values and the coefficients: worked
    // out once per block while nothing glides, once per sample while something does.
    struct BlockValues
    {
        float inputDrive, bandwidth;
        int preDelay;
        bool usePreDelay;
        float inputGains[3], earlyGain, loopGains[3], tailGains[2], sideGains[3];
        float early[5], earlyLeft[5], earlyRight[5], earlyScale;
        float taps[4], loop, season[4], tail[3];
        float season2Scale, season4Sign, tail3Sign;
        float hk, oneMinusH, dampingCoefficient, bassCoefficient, bassFeedback, mainFeedback, modDepth;
        float tailSend, tailFeedback, tailDepth2;
        float hadamard, sideN, earlySide, earlyMix, tailMix, tailMixSide, voicing;
        float outputPolarity018, outputPolarity005, earlyMid, sideTone, oneMinusSideTone;
        float widthP, widthQ, outputTone, oneMinusOutputTone, aperture;
    };

    // The modulation of up to one chunk of samples: drift and the three LFOs.
    static constexpr int chunkSize = 64;
    struct Modulation
    {
        float drift[chunkSize], lfo1[chunkSize], lfo2[chunkSize], lfo3[chunkSize];
    };

    // The network's unmodulated reads, placed once for a run of samples while nothing glides.
    using FixedRead = FloodDelayLine::FixedRead;
    struct FixedReads
    {
        FixedRead inputAllpasses[3], loopAllpass1, sideAllpass0, sideAllpass1;
        const float* preDelay;

        // The reads of the early, loop and tail lines, taken for the whole run up front.
        enum { earlyTaps = 0, loopTaps = 5, loopRead = 9, seasonTaps = 10, tailInput = 14, tailTaps = 15, numGathered = 17 };
        float gathered[numGathered][chunkSize];
    };

    // The reads placeFixedReads places side by side, a lane each: the early, loop and tail
    // lines' reads in the order of FixedReads' gathered runs, then the unmodulated allpasses'
    // (the three input allpasses, the second loop allpass, the first and second side ones).
    struct FixedLanes
    {
        enum { count = 24, firstAllpass = 17 };
        // Asked: the read distance, the line's size and the write position the run's first read sees.
        alignas (32) float distance[count], lineSize[count];
        alignas (32) int firstWrite[count];
        // Placed: where the first read lands, and whether the last lands where that predicts.
        alignas (32) float weight[count];
        alignas (32) int offset[count], agrees[count];
    };

    // The spans reset clears, in the order forget zeroes them: the reachable end of the two
    // long lines, then every other line whole.
    template <typename Visit>
    void visitClearedSpans (Visit&& visit) noexcept;
    void rewindLines() noexcept;
    void restartState() noexcept;

    float seededJitter (unsigned lineSeed, float depth) const noexcept;
    void randomiseLayout() noexcept;
    void allocateLines();
    // prepare's steps after the lines are sized for the rate.
    void startAt (double rate) noexcept;
    void snapPositionSmoothers() noexcept;
    int samplesBeforeAnyWrap() const noexcept;
    void wrapWritePositions() noexcept;
    void advanceWritePositions (int n) noexcept;
    bool anyWriteAtMirroredSlots() const noexcept;
    void pickDriftTarget() noexcept;

    void deriveBlockValues (const float* v, BlockValues& k) const noexcept;
    void runModulation (Modulation& mod, int numSamples) noexcept;
    template <bool stereo>
    bool networkGlides() noexcept;
    template <bool stereo, bool gliding>
    void runNetwork (const float* left, const float* right, int numSamples, const Modulation& mod,
                     float* outLeft, float* outRight) noexcept;
    template <bool stereo>
    int placeFixedReads (const BlockValues& K, int n, FixedReads& fixedReads) const noexcept;
    // placeFixedReads' steps, in the order it takes them.
    void askFixedLanes (const BlockValues& K, FixedLanes& lanes) const noexcept;
    static void placeFixedLanes (FixedLanes& lanes, int n) noexcept;
    template <bool stereo>
    int takeFixedReads (const BlockValues& K, const FixedLanes& lanes, int n, FixedRead* lineReads,
                        FixedReads& fixedReads) const noexcept;
    template <bool stereo>
    static void gatherFixedReads (const FixedRead* lineReads, int run, FixedReads& fixedReads) noexcept;
    template <bool stereo>
    void networkSample (const float* left, const float* right, int n, const Modulation& mod,
                        const BlockValues& K, float* outLeft, float* outRight) noexcept;
    template <bool stereo>
    void runFixed (const float* left, const float* right, int start, int run, const Modulation& mod,
                   const BlockValues& K, const FixedReads& fixedReads, float* outLeft, float* outRight) noexcept;
    void mixOutput (float* data, float* wet, int numSamples, const float* dryGains, const float* wetGains) noexcept;

    // The one kernel behind processStereo and processMono, a chunk at a time.
    template <bool stereo>
    void process (float* left, float* right, int numSamples) noexcept;

    static const int monoNetworkSmoothed[33];

    // Checks compare the runs of samples with the sample-by-sample path they stand in for.
    bool everySampleOnItsOwn = false;

    double sampleRate = 44100.0;
    float bandwidthCoefficient = 0.8f;
    float loopSamples = 0.0f;
    float tapSamples[4] {};
    float seasonSamples[4] {};
    float modDepthSamples[4] {};
    float earlyTapSamples[5] {};
    float earlyGains[5] {};
    float earlyPolarity = 0.0f;
    float seasonMix = 0.0f, seasonMix2 = 0.0f, seasonPolarity = 0.0f;
    float sideAllpassGainScales[2] {};
    float sideToneCoefficient = 0.0f, outputToneCoefficient = 0.0f, apertureCoefficient = 0.0f;
    float tailDelaySamples[3] {};
    float tailModDepthSamples = 0.0f, tailDampingCoefficient = 0.0f;
    float tailAllpassGainScales[2] {};
    float layoutJitter[13] {};
    float layoutSigns[4] {};
    float lfoPhase1 = 0.0f, lfoPhase2 = 0.0f;
    float driftValue = 0.0f, driftTarget = 0.0f;
    int driftCounter = 0, driftPeriod = 64;

    juce::SmoothedValue<float> smoothers[numSmoothed];

    // The block values of the targets last settled on, reused while neither the targets
    // nor what the values take from the coefficients and lines changed (any of prepare,
    // reset, the tuning and the layout marks them stale).
    BlockValues settledValues;
    float settledTargets[numSmoothed] {};
    bool settledValuesStale = true;
    // No value of the network glides (every one aimed since has been checked): set by
    // the stereo network's check, cleared wherever a value is aimed or reset.
    bool networkSettled = false;
    const BlockValues& settledValuesFor (const float* targets) noexcept;

    // Whatever aims a smoothed value or changes what the block values take from the
    // coefficients marks the settled values stale and the network unsettled.
    void markCoefficientsMoved() noexcept
    {
        settledValuesStale = true;
        networkSettled = false;
    }

    float inputDcState[2] {};
    FloodDelayLine preDelayLine, earlyLine;
    float bandwidthState = 0.0f;
    FloodAllpassLine inputAllpasses[3], earlyAllpass;
    FloodDelayLine loopLine;
    float dampingState = 0.0f, bassState = 0.0f;
    float loopDcState[2] {};
    FloodDelayLine tailLine;
    float tailDampingState = 0.0f;
    float tailDcState[2] {};
    FloodAllpassLine loopAllpasses[3], tailAllpasses[2], sideAllpasses[3];
    float sideToneState = 0.0f;
    float outputToneState[2] {};
    float apertureState[2] {};

    // Set by every block processed, cleared by a clear of the lines; and what is left of a
    // clear spread over several calls.
    bool linesClean = false;
    HistoryEraser eraser;
};
