#include "RackReverb.h"
#include "AmpDsp.h"

#include "RackMath.h"
#include "RampEndpoints.h"

#include <cmath>
#include <cstring>
#include <limits>

using safeFloat::clampf;
using safeFloat::finiteOrZero;

namespace
{
// About -6 dB: the shimmer's share of the engine and tail inputs.
const float shimmerSendScale = std::pow (10.0f, -0.3f);

constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Fixed filter corners stay below Nyquist whatever the rate.
inline float belowNyquist (float hz, double rate) noexcept
{
    return juce::jmin (hz, (float) (0.45 * rate));
}

void setTimedValue (juce::SmoothedValue<float>& value, double rate, double seconds, float initial)
{
    value.reset (rate, seconds);
    value.setCurrentAndTargetValue (initial);
}

bool isSilentAndStill (const juce::SmoothedValue<float>& value, float threshold) noexcept
{
    return value.getCurrentValue() <= threshold && value.getTargetValue() <= threshold && ! value.isSmoothing();
}

// The rack never lets the main loop's feedback ceiling above this, although the developer
// parameter reaches further.
constexpr float highestFeedbackCeiling = 0.85f;

// Loop allpasses 1 and 3 swing by these shares of the developer's modulation depth.
void deriveLfoDepths (FloodReverbEngine::Tuning& t) noexcept
{
    t.LfoDepth2Ms = t.LfoDepthMs * 0.70370364f;
    t.LfoDepth3Ms = t.LfoDepthMs * 0.44444442f;
}
} // namespace

//==============================================================================
void RackReverb::SampleHistory::setSize (int numChannels, int samplesPerChannel)
{
    channels = juce::jmax (1, numChannels);
    size = juce::jmax (4, samplesPerChannel);
    data.calloc ((size_t) (channels * size));
    next = 0;
}

void RackReverb::SampleHistory::clear()
{
    // A host may release before it ever prepares: nothing is allocated then.
    if (data != nullptr)
        data.clear ((size_t) (channels * size));
    next = 0;
}

//==============================================================================
void RackReverb::ShimmerVoice::prepare (double rate)
{
    sampleRate = std::isfinite (rate) ? juce::jmax (rate, 1.0) : 44100.0;
    // Two copies of the line, one straight after the other, so a read a whole line back
    // from anywhere in the first copy stays inside the block without wrapping.
    grainLine.setSize (2, (int) std::ceil (0.12 * sampleRate) + 64);
    startOver();
}

void RackReverb::ShimmerVoice::startOver (bool lineClear) noexcept
{
    semitones = 12.0f;
    pitchRatio = 2.0f;
    voiceLevel = 1.0f;
    setGrainMs (42.0f);
    setBand (220.0f, 4800.0f);
    reset (lineClear);
}

void RackReverb::ShimmerVoice::reset (bool lineClear)
{
    if (lineClear)
        grainLine.rewind();
    else
        grainLine.clear();
    preFilter.reset();
    postFilter.reset();
    phaseA = 0.0f;
    phaseB = 0.5f;
}

void RackReverb::ShimmerVoice::setBand (float highPassHz, float lowPassHz)
{
    const auto hp = clampf (highPassHz, 40.0f, 3000.0f);
    const auto lp = juce::jmax (hp + 200.0f, juce::jmin (12000.0f, lowPassHz));
    preFilter.design (sampleRate, belowNyquist (hp, sampleRate), 0.7071f);
    postFilter.design (sampleRate, belowNyquist (lp, sampleRate), 0.7071f);
}

void RackReverb::ShimmerVoice::setGrainMs (float ms)
{
    grainMs = clampf (ms, 16.0f, 90.0f);
    grainSamples = juce::jmax (16.0f, (float) sampleRate * grainMs * 0.001f);
    updateSweep();
}

void RackReverb::ShimmerVoice::setSemitones (float newSemitones)
{
    semitones = clampf (newSemitones, -12.0f, 12.0f);
    pitchRatio = std::pow (2.0f, semitones / 12.0f);
    updateSweep();
}

void RackReverb::ShimmerVoice::setLevel (float newLevel)
{
    voiceLevel = clampf (newLevel, 0.0f, 1.0f);
}

void RackReverb::ShimmerVoice::updateSweep() noexcept
{
    const auto speed = std::abs (pitchRatio - 1.0f) / grainSamples;
    const auto minimumStep = 1.0f / (4.0f * grainSamples);
    phaseStep = minimumStep > speed ? minimumStep : juce::jmin (0.25f, speed);
    if (pitchRatio < 1.0f)
        phaseStep = -phaseStep;
    span = juce::jmax (2.0f, grainSamples - 2.0f);
    upward = pitchRatio >= 1.0f;
}

// One sample through the heads; the grain line has already taken the input.
inline float RackReverb::ShimmerVoice::step() noexcept
{
    // The step is at most a quarter period, so one correction wraps a phase exactly as
    // subtracting its floor would.
    auto wrap = [] (float p) JOXTRAM_LAMBDA_INLINE
    {
        if (p >= 1.0f)
            return p - 1.0f;
        return p < 0.0f ? p + 1.0f : p;
    };
    phaseA = wrap (phaseA + phaseStep);
    phaseB = wrap (phaseB + phaseStep);

    const auto last = (float) (grainLine.getSize() - 2);
    auto head = [this, last] (float phase) JOXTRAM_LAMBDA_INLINE
    {
        // Always at least one sample back, so the whole part is the truncation.
        const auto d = juce::jlimit (0.0f, last, (upward ? 1.0f - phase : phase) * span + 1.0f);
        const auto whole = (int) d;
        return grainLine.at (0, whole + 1, d - (float) whole);
    };
    const auto a = head (phaseA);
    const auto b = head (phaseB);

    const auto sa = RackMath::fastSin (juce::MathConstants<float>::pi * phaseA);
    const auto sb = RackMath::fastSin (juce::MathConstants<float>::pi * phaseB);
    const auto wA = sa * sa;
    const auto wB = sb * sb;
    const auto out = (wA * a + wB * b) / juce::jmax (wA + wB, 1.0e-4f) * voiceLevel;
    return postFilter.lowPass (out);
}

float RackReverb::ShimmerVoice::process (float x) noexcept
{
    writeToLine (preFilter.highPass (finiteOrZero (x)));

    if (voiceLevel <= 1.0e-5f)
        return 0.0f;
    return step();
}

void RackReverb::ShimmerVoice::render (const float* in, const float* other, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto x = other != nullptr ? in[i] + 0.08f * other[i] : in[i];
        writeToLine (preFilter.highPass (finiteOrZero (x)));
        out[i] = voiceLevel <= 1.0e-5f ? 0.0f : step();
    }
}

// One function from end to end: the four heads and both voices' filters stay in registers
// from sample to sample, and split into helpers a per-sample loop like this one costs
// instructions on every sample (FLOOD's runFixed took 1.8 % more when it was split).
JOXTRAM_AVX_CLONES void RackReverb::ShimmerVoice::renderPair (ShimmerVoice& first, ShimmerVoice& second, const float* in0,
                                           const float* in1, float* out0, float* out1, int n) noexcept
{
#if JOXTRAM_SSE2
    // The four read heads (first A, first B, second A, second B) run side by side in one
    // vector, and the two voices' filters in two lanes; every lane does the scalar path's
    // operations in the scalar path's order, so the output is the same to the bit.
    const auto lineSize = first.grainLine.getSize();
    if (first.voiceLevel <= 1.0e-5f || second.voiceLevel <= 1.0e-5f || second.grainLine.getSize() != lineSize)
#endif
    {
        first.render (in0, in1, out0, n);
        second.render (in1, in0, out1, n);
        return;
    }
#if JOXTRAM_SSE2
    auto pairOf = [] (float a, float b) JOXTRAM_LAMBDA_INLINE { return _mm_setr_ps (a, b, 0.0f, 0.0f); };
    auto quadOf = [] (float a, float b) JOXTRAM_LAMBDA_INLINE { return _mm_setr_ps (a, a, b, b); };

    const auto one = _mm_set1_ps (1.0f);
    const auto zero = _mm_setzero_ps();
    const auto phaseStep = quadOf (first.phaseStep, second.phaseStep);
    const auto span = quadOf (first.span, second.span);
    const auto headBase = quadOf (first.upward ? 1.0f : 0.0f, second.upward ? 1.0f : 0.0f);
    const auto headSign = quadOf (first.upward ? -1.0f : 1.0f, second.upward ? -1.0f : 1.0f);
    const auto last = _mm_set1_ps ((float) (lineSize - 2));
    auto phase = _mm_setr_ps (first.phaseA, first.phaseB, second.phaseA, second.phaseB);

    // Both voices' high-passes (lanes 0 and 1) and low-passes (lanes 2 and 3) as one
    // four-lane recursion: a sample's heads never read the sample the high-pass is about
    // to write (they reach at least one sample back), so they can run first.
    auto quadOfFilters = [&first, &second] (auto field)
    {
        return _mm_setr_ps (field (first.preFilter), field (second.preFilter), field (first.postFilter), field (second.postFilter));
    };
    const auto filterG = quadOfFilters ([] (const RackSvf& f) { return f.g; });
    const auto filterH = quadOfFilters ([] (const RackSvf& f) { return f.h; });
    const auto filterGR = quadOfFilters ([] (const RackSvf& f) { return f.g + f.R2; });
    auto filterS1 = quadOfFilters ([] (const RackSvf& f) { return f.s1; });
    auto filterS2 = quadOfFilters ([] (const RackSvf& f) { return f.s2; });
    const auto level = pairOf (first.voiceLevel, second.voiceLevel);

    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto otherShare = _mm_set1_ps (0.08f);
    const auto pi = _mm_set1_ps (juce::MathConstants<float>::pi);
    const auto floorWeight = _mm_set1_ps (1.0e-4f);

    auto* line0 = first.grainLine.channelData (0);
    auto* line1 = second.grainLine.channelData (0);
    auto next0 = first.grainLine.getNext();
    auto next1 = second.grainLine.getNext();
    // Reads index from here: next - (whole + 1) + size.
    const auto* shifted0 = line0 + lineSize - 1;
    const auto* shifted1 = line1 + lineSize - 1;

    auto fastSin = [] (__m128 x) JOXTRAM_LAMBDA_INLINE
    {
        const auto shifter = _mm_set1_ps (AmpMath::roundingShifter);
        const auto shifted = _mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (0.318309886f)), shifter);
        const auto k = _mm_sub_ps (shifted, shifter);
        auto y = _mm_sub_ps (x, _mm_mul_ps (k, _mm_set1_ps (3.140625f)));
        y = _mm_sub_ps (y, _mm_mul_ps (k, _mm_set1_ps (9.67502593994140625e-4f)));
        y = _mm_sub_ps (y, _mm_mul_ps (k, _mm_set1_ps (1.509957990976376432e-7f)));
        const auto y2 = _mm_mul_ps (y, y);
        auto poly = _mm_add_ps (_mm_set1_ps (2.75253592e-06f), _mm_mul_ps (y2, _mm_set1_ps (-2.38885036e-08f)));
        poly = _mm_add_ps (_mm_set1_ps (-0.00019840867f), _mm_mul_ps (y2, poly));
        poly = _mm_add_ps (_mm_set1_ps (0.00833333097f), _mm_mul_ps (y2, poly));
        poly = _mm_add_ps (_mm_set1_ps (-0.166666672f), _mm_mul_ps (y2, poly));
        const auto s = _mm_add_ps (y, _mm_mul_ps (_mm_mul_ps (y, y2), poly));
        const auto flip = _mm_slli_epi32 (_mm_castps_si128 (shifted), 31);
        return _mm_castsi128_ps (_mm_xor_si128 (_mm_castps_si128 (s), flip));
    };

    for (int i = 0; i < n; ++i)
    {
        const auto write0 = next0, write1 = next1;
        if (++next0 == lineSize)
            next0 = 0;
        if (++next1 == lineSize)
            next1 = 0;

        // The heads move on.
        // Subtracting +1, -1 or +0 is exact and matches the scalar wrap to the bit.
        auto p = _mm_add_ps (phase, phaseStep);
        p = _mm_sub_ps (p, _mm_sub_ps (_mm_and_ps (_mm_cmpge_ps (p, one), one), _mm_and_ps (_mm_cmplt_ps (p, zero), one)));
        phase = p;

        // Each head reads the line between two whole distances.
        // 1 + (-1) * p is exactly 1 - p, and 0 + p is p (a -0 phase becomes +0, which
        // lands on the same distance).
        auto d = _mm_add_ps (_mm_mul_ps (_mm_add_ps (headBase, _mm_mul_ps (headSign, p)), span), one);
        d = _mm_min_ps (_mm_max_ps (d, zero), last);
        const auto whole = _mm_cvttps_epi32 (d);
        const auto fraction = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
        // The whole distance is at most two short of the line, so the newer sample sits
        // between 1 and 2 * size - 2 in the doubled line and its older neighbour just before.
        const auto newer = _mm_sub_epi32 (_mm_setr_epi32 (next0, next0, next1, next1), whole);
        alignas (16) int newerAt[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (newerAt), newer);
        const auto newValue = _mm_setr_ps (shifted0[newerAt[0]], shifted0[newerAt[1]], shifted1[newerAt[2]], shifted1[newerAt[3]]);
        const auto oldValue = _mm_setr_ps (shifted0[newerAt[0] - 1], shifted0[newerAt[1] - 1], shifted1[newerAt[2] - 1], shifted1[newerAt[3] - 1]);
        const auto read = _mm_add_ps (newValue, _mm_mul_ps (fraction, _mm_sub_ps (oldValue, newValue)));

        // sin² crossfade of the two heads.
        const auto sine = fastSin (_mm_mul_ps (pi, p));
        const auto weight = _mm_mul_ps (sine, sine);
        const auto weighted = _mm_mul_ps (weight, read);
        const auto headsA = _mm_shuffle_ps (weighted, weighted, _MM_SHUFFLE (2, 2, 2, 0));
        const auto headsB = _mm_shuffle_ps (weighted, weighted, _MM_SHUFFLE (3, 3, 3, 1));
        const auto weightA = _mm_shuffle_ps (weight, weight, _MM_SHUFFLE (2, 2, 2, 0));
        const auto weightB = _mm_shuffle_ps (weight, weight, _MM_SHUFFLE (3, 3, 3, 1));
        const auto mixed = _mm_mul_ps (_mm_div_ps (_mm_add_ps (headsA, headsB), _mm_max_ps (_mm_add_ps (weightA, weightB), floorWeight)), level);

        // Each voice's input, cleared of non-finite values, into its high-pass; the heads'
        // mix into its low-pass.
        auto x = _mm_add_ps (pairOf (in0[i], in1[i]), _mm_mul_ps (otherShare, pairOf (in1[i], in0[i])));
        x = _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, absMask), largest));
        const auto filterIn = _mm_movelh_ps (x, mixed);
        const auto hp = _mm_mul_ps (filterH, _mm_sub_ps (_mm_sub_ps (filterIn, _mm_mul_ps (filterS1, filterGR)), filterS2));
        const auto bp = _mm_add_ps (_mm_mul_ps (hp, filterG), filterS1);
        filterS1 = _mm_add_ps (_mm_mul_ps (hp, filterG), bp);
        const auto lp = _mm_add_ps (_mm_mul_ps (bp, filterG), filterS2);
        filterS2 = _mm_add_ps (_mm_mul_ps (bp, filterG), lp);

        const auto x0 = _mm_cvtss_f32 (hp);
        const auto x1 = _mm_cvtss_f32 (_mm_shuffle_ps (hp, hp, _MM_SHUFFLE (1, 1, 1, 1)));
        line0[write0] = x0;
        line0[write0 + lineSize] = x0;
        line1[write1] = x1;
        line1[write1 + lineSize] = x1;
        out0[i] = _mm_cvtss_f32 (_mm_movehl_ps (lp, lp));
        out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (lp, lp, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, phase);
    first.phaseA = lanes[0];
    first.phaseB = lanes[1];
    second.phaseA = lanes[2];
    second.phaseB = lanes[3];
    auto storeFilters = [&lanes] (__m128 v, float& pre0, float& pre1, float& post0, float& post1)
    {
        _mm_store_ps (lanes, v);
        pre0 = lanes[0];
        pre1 = lanes[1];
        post0 = lanes[2];
        post1 = lanes[3];
    };
    storeFilters (filterS1, first.preFilter.s1, second.preFilter.s1, first.postFilter.s1, second.postFilter.s1);
    storeFilters (filterS2, first.preFilter.s2, second.preFilter.s2, first.postFilter.s2, second.postFilter.s2);
    first.grainLine.advanceBy (n);
    second.grainLine.advanceBy (n);
#endif
}

//==============================================================================
RackReverb::RackReverb()
{
    appliedTuning = devTuning = startingTuning();
}

FloodReverbEngine::Tuning RackReverb::startingTuning() noexcept
{
    FloodReverbEngine::Tuning t;
#define JOXTRAM_START_REVERB_DEV_VALUE(id, name, start, end, interval, defaultValue, text, fallback, field, engineDefault, rackStart) \
    t.field = rackStart;
    JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_START_REVERB_DEV_VALUE)
#undef JOXTRAM_START_REVERB_DEV_VALUE
    deriveLfoDepths (t);
    t.PredelayMs = 0.0f;
    return t;
}

void RackReverb::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    const auto rate = std::isfinite (processSpec.sampleRate) && processSpec.sampleRate > 0.0 ? processSpec.sampleRate : 44100.0;
    currentSampleRate = rate;
    maxBlockSize = (int) juce::jmax<juce::uint32> (1, processSpec.maximumBlockSize);
    maxChannels = (int) juce::jmax<juce::uint32> (1, processSpec.numChannels);

    for (auto* buffer : { &wetBuffer, &inputBuffer, &tailInput })
        buffer->setSize (maxChannels, maxBlockSize);
    shimmerScratch.setSize (3, maxBlockSize);

    preDelayHistory.setSize (maxChannels, (int) std::ceil (0.205 * rate) + 8 + 1);

    for (auto& voice : shimmerVoices)
        voice.prepare (rate);

    engine.prepare (rate);

    // The room's shortest allpass would vanish below about 200 Hz.
    tail.prepare (juce::jmax (rate, 1000.0), maxChannels);

    startOver();
}

void RackReverb::startOver() noexcept
{
    const auto rate = currentSampleRate;

    for (auto* buffer : { &wetBuffer, &inputBuffer, &tailInput, &shimmerScratch })
        buffer->clear();
    if (! historiesClean)
        preDelayHistory.clear();
    else
        preDelayHistory.rewind();

    outHighPassCoeff = std::exp (-juce::MathConstants<float>::twoPi * 100.0f / (float) rate);
    outLowPassCoeff = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 8000.0f / (float) rate);
    lastOutHighPassHz = lastOutLowPassHz = -1.0f;
    highPassInput[0] = highPassInput[1] = highPassOutput[0] = highPassOutput[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;
    lastGoodWet[0] = lastGoodWet[1] = 0.0f;
    poweredDecay = -1.0f;
    decayPower = 0.0f;
    mergedDecay = 0.0f;
    shimmerGateStart = shimmerGateEnd = 0.0f;

    for (auto& voice : shimmerVoices)
        voice.startOver (historiesClean);
    historiesClean = true;
    eraser.restart();
    forgetting = false;

    setTimedValue (shimmerAmount, rate, 0.1, 0.0f);
    setTimedValue (engage, rate, 0.01, 0.0f);
    setTimedValue (mix, rate, 0.023, 0.0f);
    setTimedValue (wetGate, rate, 0.023, 1.0f);
    setTimedValue (highPassHz, rate, 0.023, 100.0f);
    setTimedValue (lowPassHz, rate, 0.023, 8000.0f);
    setTimedValue (preDelayMs, rate, 0.12, 22.0f);
    setTimedValue (decay, rate, 0.11, 0.5f);
    setTimedValue (wetGain, rate, 0.12, 1.0f);
    setTimedValue (shimmerGate, rate, 0.12, 1.0f);

    preDelayParamMs = 22.0f;
    delayA = delayB = preDelayTarget = preDelayRequested = 22.0f * (float) rate / 1000.0f;
    preDelayChangePending = false;
    preDelayXfadeLength = juce::jmax (1, (int) std::llround (0.06 * rate));
    preDelayXfadeCountdown = 0;
    shimmerHold = juce::jmax (1, (int) std::llround (0.09 * rate));
    shimmerHoldCountdown = 0;
    recoveryHold = juce::jmax (1, (int) std::llround (0.9 * rate));
    activeIsA = true;

    appliedTuning = startingTuning();
    engine.startOver();
    engine.setTuning (appliedTuning);
    devTuning = appliedTuning;
    audibleLengthDebug = false;
    tuningInputsMoved = true;

    // The room after the engine glides from its defaults to its own settings, as a new one.
    // Fed nothing but zeros since its last clear, it is started over without clearing.
    if (tailSilent)
    {
        tail.setParameters (juce::Reverb::Parameters());
        tail.setInstantGlides (false);
    }
    else
    {
        tail.startOver (juce::Reverb::Parameters());
        tailSilent = true;
    }
    juce::Reverb::Parameters tailParameters;
    tailParameters.roomSize = 0.8f;
    tailParameters.damping = 0.44f;
    tailParameters.wetLevel = 1.0f;
    tailParameters.dryLevel = 0.0f;
    tailParameters.width = 1.0f;
    tailParameters.freezeMode = 0.0f;
    tail.setParameters (tailParameters);
    resetTail();
    tailSettleSamples = (int) std::ceil (0.02 * rate);

    warmUpSamples = 0;
    recoveryCountdown = 0;
    ringing = false;
    for (int i = 0; i < 3; ++i)
        shimmerConfig[i] = shimmerWanted[i] = -1.0f;
}

void RackReverb::reset()
{
    engine.reset();
    resetTail();
    if (! historiesClean)
        preDelayHistory.clear();
    else
        preDelayHistory.rewind();
    for (auto& voice : shimmerVoices)
        voice.reset (historiesClean);
    historiesClean = true;
    eraser.restart();
    forgetting = false;
    restartState();
}

void RackReverb::restartShimmer() noexcept
{
    resetTail();
    tailInput.clear();
    for (auto& voice : shimmerVoices)
        voice.reset (historiesClean);
}

void RackReverb::stopRinging() noexcept
{
    beginForgetting();
    restartState();
}

void RackReverb::beginForgetting() noexcept
{
    engine.beginForgetting();
    eraser.restart();
    forgetting = ! isClean();
}

bool RackReverb::forget (size_t& budget) noexcept
{
    forgetting = true;

    // The room after the engine forgets as far as the budget goes, as the engine does.
    if (! tailSilent)
    {
        if (! tail.forget (budget))
            return false;
        tailSilent = true;
    }

    if (! engine.forget (budget))
        return false;

    if (! historiesClean)
    {
        auto spans = [this] (auto&& visit)
        {
            visit (preDelayHistory.allChannels(), preDelayHistory.totalSize());
            for (auto& voice : shimmerVoices)
                visit (voice.line().allChannels(), voice.line().totalSize());
        };
        if (! eraser.erase (budget, spans))
            return false;
        preDelayHistory.rewind();
        for (auto& voice : shimmerVoices)
            voice.line().rewind();
        historiesClean = true;
        eraser.restart();
    }
    forgetting = false;
    return true;
}

void RackReverb::restartState() noexcept
{
    ringing = false;
    highPassInput[0] = highPassInput[1] = highPassOutput[0] = highPassOutput[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;

    wetGate.setCurrentAndTargetValue (1.0f);
    wetGain.setCurrentAndTargetValue (1.0f);
    shimmerGate.setCurrentAndTargetValue (1.0f);
    shimmerAmount.setCurrentAndTargetValue (0.0f);

    wetBuffer.clear();
    inputBuffer.clear();
    tailInput.clear();

    preDelayMs.setCurrentAndTargetValue (preDelayParamMs);
    delayA = delayB = preDelayRequested = preDelayTarget;
    preDelayXfadeCountdown = 0;
    preDelayChangePending = false;
    activeIsA = true;

    recoveryCountdown = 0;
    warmUpSamples = 0;
    shimmerHoldCountdown = 0;
    lastGoodWet[0] = lastGoodWet[1] = 0.0f;
    for (int i = 0; i < 3; ++i)
        shimmerConfig[i] = shimmerWanted[i] = -1.0f;
    lastOutHighPassHz = lastOutLowPassHz = -1.0f;
}

void RackReverb::setInstantGlides (bool instant) noexcept
{
    const std::pair<juce::SmoothedValue<float>*, double> glides[] = {
        { &shimmerAmount, 0.1 }, { &engage, 0.01 },     { &mix, 0.023 },   { &highPassHz, 0.023 },
        { &lowPassHz, 0.023 },   { &preDelayMs, 0.12 }, { &decay, 0.11 }, { &wetGain, 0.12 },
    };
    for (const auto& [value, seconds] : glides)
        value->reset (currentSampleRate, instant ? 0.0 : seconds);
    engine.setInstantGlides (instant);
}

void RackReverb::settle() noexcept
{
    const auto rate = juce::jmax (1.0, currentSampleRate);
    const auto limit = (float) (headSize() - 3);
    preDelayTarget = clampf (clampf (preDelayMs.getTargetValue(), 0.0f, 200.0f) * (float) rate / 1000.0f, 0.0f, limit);
    delayA = delayB = preDelayRequested = preDelayTarget;
    preDelayXfadeCountdown = 0;
    preDelayChangePending = false;

    // The wet filters follow their corners as they always do: taking the settings the
    // reverb already has changes nothing.

    // The band the block will ask the shimmer voices for, taken up now rather than after
    // the hold and the gate's fade.
    const auto hp = clampf (highPassHz.getTargetValue(), 20.0f, 4000.0f);
    const auto lp = clampf (lowPassHz.getTargetValue(), hp + 20.0f, 20000.0f);
    const auto wantedHighPass = clampf (1.1f * hp + 140.0f, 90.0f, 2600.0f);
    const auto wantedLowPass = juce::jmax (wantedHighPass + 300.0f, juce::jmin (7600.0f, 0.62f * lp));
    const auto changed = std::abs (26.0f - shimmerConfig[0]) > 0.25f || std::abs (wantedHighPass - shimmerConfig[1]) > 4.0f
                         || std::abs (wantedLowPass - shimmerConfig[2]) > 8.0f;
    if (changed)
    {
        restartShimmerVoices (wantedHighPass, wantedLowPass);
    }
    shimmerWanted[0] = shimmerConfig[0] = 26.0f;
    shimmerWanted[1] = shimmerConfig[1] = wantedHighPass;
    shimmerWanted[2] = shimmerConfig[2] = wantedLowPass;
    shimmerHoldCountdown = 0;
    shimmerGate.setCurrentAndTargetValue (shimmerAmount.getTargetValue() > 1.0e-4f ? 1.0f : 0.0f);

    // The warm-up keeps the wet path shut while the pre-delay fills; the pre-delay is
    // silent until then anyway. Left to run, a block long enough to end it would open the
    // path whole at the next block, on a wet signal already under way.
    warmUpSamples = 0;
    wetGate.setCurrentAndTargetValue (1.0f);
}

void RackReverb::updateParameters (const Settings& p, const juce::dsp::ProcessSpec&)
{
    preDelayParamMs = clampf (p.predelayMs, 0.0f, 200.0f);
    preDelayMs.setTargetValue (preDelayParamMs);
    highPassHz.setTargetValue (clampf (p.hpfHz, 20.0f, 20000.0f));
    lowPassHz.setTargetValue (clampf (p.lpfHz, 100.0f, 20000.0f));

    // The bottom tenth of the knob is tapered so that the shortest decays open gently.
    auto knob = clampf (p.decay, 0.0f, 1.0f);
    if (knob <= 0.1f)
        knob = 0.1f * std::pow (knob / 0.1f, 3.2f);
    decay.setTargetValue (knob);

    tuningInputsMoved = true;
    audibleLengthDebug = p.audibleLengthDebug;

    // Every developer value within its parameter's range, into the record the engine takes.
    auto& t = devTuning;
#define JOXTRAM_HOLD_REVERB_DEV_VALUE(id, name, start, end, interval, defaultValue, text, fallback, field, engineDefault, rackStart) \
    t.field = clampf (p.id, start, end);
    JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_HOLD_REVERB_DEV_VALUE)
#undef JOXTRAM_HOLD_REVERB_DEV_VALUE

    // The decay times in order, and the loop's ceiling no higher than its decay law allows.
    const auto decayTimes = floodDev::orderedDecayTimes (t.DecayMinSeconds, t.DecayMidSeconds, t.DecayMaxSeconds);
    t.DecayMinSeconds = decayTimes.minSeconds;
    t.DecayMidSeconds = decayTimes.midSeconds;
    t.DecayMaxSeconds = decayTimes.maxSeconds;
    t.FeedbackCeiling = juce::jmin (t.FeedbackCeiling, highestFeedbackCeiling);
    deriveLfoDepths (t);
}

bool RackReverb::isActive() const noexcept
{
    return ringing || engage.isSmoothing() || engage.getTargetValue() > 1.0e-4f || wetGate.isSmoothing();
}

void RackReverb::mergeTuning (float d) noexcept
{
    if (! tuningInputsMoved && std::memcmp (&d, &mergedDecay, sizeof (d)) == 0)
        return;
    tuningInputsMoved = false;
    mergedDecay = d;

    // The developer values as they stand, but for the decay, the pre-delay (the rack's
    // own) and the values the bottom of the decay knob shapes.
    const auto& s = devTuning;
    auto& t = appliedTuning;
    t = devTuning;
    t.Decay = d;
    t.PredelayMs = 0.0f;

    // Below a tenth of the knob the loop is starved gradually instead of cut.
    const auto b = d >= 0.1f ? 1.0f : std::pow (d / 0.1f, 2.6f);
    t.DecayMinSeconds = d < 0.1f ? 0.005f + (s.DecayMinSeconds - 0.005f) * b : s.DecayMinSeconds;
    t.FeedbackCeiling = juce::jmin (highestFeedbackCeiling, 0.015f + (s.FeedbackCeiling - 0.015f) * b);
    // (A power of one is one: above a tenth of the knob no power is taken.)
    t.TailExtSend = (b == 1.0f ? 1.0f : std::pow (b, 1.7f)) * s.TailExtSend;
    t.TailExtMix = (b == 1.0f ? 1.0f : std::pow (b, 1.85f)) * s.TailExtMix;
    t.TailExtRt60 = 0.2f + (s.TailExtRt60 - 0.2f) * b;
    const auto m = juce::jmax (s.TailExtDamping, 0.42f);
    t.TailExtDamping = m + (s.TailExtDamping - m) * b;

    // The engine re-derives its coefficients only when the record moved; handing it an
    // identical record would recompute the same values.
    if (std::memcmp (&t, &engine.tuning, sizeof (t)) != 0)
        engine.setTuning (t);
}

JOXTRAM_AVX_CLONES void RackReverb::runPreDelay (int n) noexcept
{
    const auto limit = (float) (headSize() - 3);
    const auto length = (float) preDelayXfadeLength;

    // A head at half a sample or less passes its input; the others read a fixed distance.
    struct Tap
    {
        bool direct;
        int samplesBack;
        float fraction;
    };
    auto tapFor = [limit] (float delay)
    {
        const auto d = clampf (delay, 1.0f, limit);
        const auto whole = (int) std::floor (d);
        return Tap { ! (delay > 0.5f), whole, d - (float) whole };
    };
    const auto tapA = tapFor (delayA);
    const auto tapB = tapFor (delayB);

    for (int i = 0; i < n; ++i)
    {
        if (preDelayXfadeCountdown <= 0)
        {
            // No crossfade for the rest of the block: one head, a channel at a time.
            const auto& tap = activeIsA ? tapA : tapB;
            const auto size = preDelayHistory.getSize();
            const auto start = preDelayHistory.getNext();
            for (int c = 0; c < maxChannels; ++c)
            {
                auto* w = wetBuffer.getWritePointer (c);
                auto* line = preDelayHistory.channelData (c);
                if (tap.direct)
                {
                    auto pos = start;
                    for (int k = i; k < n; ++k)
                    {
                        const auto x = finiteOrZero (w[k]);
                        line[pos] = x;
                        pos = pos + 1 == size ? 0 : pos + 1;
                        w[k] = x;
                    }
                    continue;
                }

                // In runs where neither the write nor the two reads wrap around the line.
                auto pos = start;
                auto newer = pos - tap.samplesBack;
                if (newer < 0)
                    newer += size;
                auto older = newer == 0 ? size - 1 : newer - 1;
                const auto fraction = tap.fraction;
                for (int k = i; k < n;)
                {
                    const auto run = juce::jmin (n - k, size - pos, size - newer, size - older);
                    auto* wRun = w + k;
                    auto* writeRun = line + pos;
                    const auto* newerRun = line + newer;
                    const auto* olderRun = line + older;
                    for (int j = 0; j < run; ++j)
                    {
                        const auto x = finiteOrZero (wRun[j]);
                        const auto y = newerRun[j] + fraction * (olderRun[j] - newerRun[j]);
                        writeRun[j] = x;
                        wRun[j] = std::isfinite (y) ? y : x;
                    }
                    k += run;
                    pos += run;
                    newer += run;
                    older += run;
                    if (pos == size)
                        pos = 0;
                    if (newer == size)
                        newer = 0;
                    if (older == size)
                        older = 0;
                }
            }
            preDelayHistory.advanceBy (n - i);
            return;
        }

        const auto crossfading = preDelayXfadeCountdown > 0;
        const auto& audible = activeIsA ? tapA : tapB;
        const auto& other = activeIsA ? tapB : tapA;
        float gOut = 1.0f, gIn = 0.0f;
        if (crossfading)
        {
            const auto p = clampf (1.0f - (float) preDelayXfadeCountdown / length, 0.0f, 1.0f);
            gOut = std::cos (p * halfPi);
            gIn = std::sin (p * halfPi);
        }

        for (int c = 0; c < maxChannels; ++c)
        {
            auto* w = wetBuffer.getWritePointer (c);
            const auto x = finiteOrZero (w[i]);
            auto read = [this, c, x] (const Tap& tap) JOXTRAM_LAMBDA_INLINE
            {
                return tap.direct ? x : preDelayHistory.at (c, tap.samplesBack, tap.fraction);
            };
            auto y = read (audible);
            if (crossfading)
                y = y * gOut + read (other) * gIn;
            preDelayHistory.write (c, x);
            w[i] = std::isfinite (y) ? y : x;
        }
        preDelayHistory.advance();

        if (crossfading && --preDelayXfadeCountdown <= 0)
        {
            preDelayXfadeCountdown = 0;
            activeIsA = ! activeIsA;
            preDelayRequested = activeIsA ? delayA : delayB;
        }
    }
}

void RackReverb::resetTail() noexcept
{
    if (! tailSilent)
        tail.reset();
    tailSilent = true;
}

// The shimmer voices start again, empty, on a new band, and the tail they fed with them.
void RackReverb::restartShimmerVoices (float bandLowHz, float bandHighHz) noexcept
{
    resetTail();
    tailInput.clear();
    for (int i = 0; i < 2; ++i)
    {
        auto& voice = shimmerVoices[i];
        voice.reset (historiesClean);
        voice.setGrainMs (26.0f * (i == 0 ? 1.0f : 1.04f));
        voice.setBand (bandLowHz, bandHighHz * (i == 0 ? 1.0f : 0.97f));
    }
}

bool RackReverb::tailCanRest (int n, float tailSend) noexcept
{
    // A cleared room fed nothing but zeros stays exactly silent, once its own parameter
    // ramps have run; skipping it then changes nothing.
    const auto fedZeros = tailSend == 0.0f || (shimmerGateStart == 0.0f && shimmerGateEnd == 0.0f);
    if (tailSilent && fedZeros && tailSettleSamples <= 0)
        return true;
    tailSilent = tailSilent && fedZeros;
    tailSettleSamples -= n;
    return false;
}

// The shimmer's passes (engine send, tail send, wet filters) stay in one function so that
// all of them run in its AVX and AVX2 builds; split, such passes cost instructions per sample.
JOXTRAM_AVX_CLONES void RackReverb::runShimmerEngineAndTail (int n, float engineSend, float tailSend, bool debugLength) noexcept
{
    auto* gate = shimmerScratch.getWritePointer (2);
    const RampEndpoints gateRamp { shimmerGateStart, shimmerGateEnd };
    if (gateRamp.isConstant())
        std::fill (gate, gate + n, clampf (gateRamp.start, 0.0f, 1.0f));
    else
        for (int i = 0; i < n; ++i)
            gate[i] = clampf (gateRamp.at (rampPosition (i, n)), 0.0f, 1.0f);

    auto* w0 = wetBuffer.getWritePointer (0);
    const auto* in0 = inputBuffer.getReadPointer (0);
    auto* v0 = shimmerScratch.getWritePointer (0);

    if (maxChannels == 1)
    {
        auto* t0 = tailInput.getWritePointer (0);
        shimmerVoices[0].render (in0, nullptr, v0, n);
        for (int i = 0; i < n; ++i)
            w0[i] += v0[i] * engineSend * gate[i];
        engine.processMono (w0, n);
        for (int i = 0; i < n; ++i)
            t0[i] = tailSend * w0[i] * gate[i];
        if (! tailCanRest (n, tailSend))
            tail.processMono (t0, n);
    }
    else
    {
        auto* w1 = wetBuffer.getWritePointer (1);
        const auto* in1 = inputBuffer.getReadPointer (1);
        auto* v1 = shimmerScratch.getWritePointer (1);
        auto* t0 = tailInput.getWritePointer (0);
        auto* t1 = tailInput.getWritePointer (1);
        ShimmerVoice::renderPair (shimmerVoices[0], shimmerVoices[1], in0, in1, v0, v1, n);
        for (int i = 0; i < n; ++i)
        {
            const auto send = engineSend * gate[i];
            w0[i] += v0[i] * send;
            w1[i] += v1[i] * send;
        }
        engine.processStereo (w0, w1, n);
        for (int i = 0; i < n; ++i)
        {
            const auto g = tailSend * gate[i];
            t0[i] = g * w0[i];
            t1[i] = g * w1[i];
        }
        if (! tailCanRest (n, tailSend))
            tail.processStereo (t0, t1, n);
    }

#if JOXTRAM_SSE2
    if (maxChannels >= 2 && ! debugLength)
    {
        // Both channels' wet filters side by side in two lanes, each doing the same
        // operations in the same order as the one-channel loop below.
        auto* wet0 = wetBuffer.getWritePointer (0);
        auto* wet1 = wetBuffer.getWritePointer (1);
        const auto* tail0 = tailInput.getReadPointer (0);
        const auto* tail1 = tailInput.getReadPointer (1);
        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
        auto finite = [absMask, largest] (__m128 v) JOXTRAM_LAMBDA_INLINE
        {
            return _mm_and_ps (v, _mm_cmple_ps (_mm_and_ps (v, absMask), largest));
        };
        auto pair = [] (float a, float b) JOXTRAM_LAMBDA_INLINE { return _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)); };
        // Each input the high-pass keeps has already been made finite.
        auto hpIn = finite (pair (highPassInput[0], highPassInput[1]));
        auto hpOut = pair (highPassOutput[0], highPassOutput[1]);
        auto lpState = pair (lowPassState[0], lowPassState[1]);
        const auto hpCoeff = _mm_set1_ps (outHighPassCoeff);
        const auto lpCoeff = _mm_set1_ps (outLowPassCoeff);
        for (int i = 0; i < n; ++i)
        {
            const auto y = finite (_mm_add_ps (pair (tail0[i], tail1[i]), pair (wet0[i], wet1[i])));
            const auto out = _mm_mul_ps (_mm_add_ps (_mm_sub_ps (y, hpIn), finite (hpOut)), hpCoeff);
            hpIn = y;
            hpOut = out;
            const auto lp = finite (lpState);
            lpState = _mm_add_ps (lp, _mm_mul_ps (_mm_sub_ps (out, lp), lpCoeff));
            wet0[i] = _mm_cvtss_f32 (lpState);
            wet1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (lpState, lpState, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, hpIn);
        highPassInput[0] = lanes[0];
        highPassInput[1] = lanes[1];
        _mm_store_ps (lanes, hpOut);
        highPassOutput[0] = lanes[0];
        highPassOutput[1] = lanes[1];
        _mm_store_ps (lanes, lpState);
        lowPassState[0] = lanes[0];
        lowPassState[1] = lanes[1];
    }
    else
#endif
    for (int c = 0; c < juce::jmin (2, maxChannels); ++c)
    {
        auto* w = wetBuffer.getWritePointer (c);
        const auto* t = tailInput.getReadPointer (c);
        if (debugLength)
        {
            for (int i = 0; i < n; ++i)
                w[i] = finiteOrZero (t[i] + w[i]);
            continue;
        }
        auto hpIn = highPassInput[c], hpOut = highPassOutput[c], lpState = lowPassState[c];
        const auto hpCoeff = outHighPassCoeff, lpCoeff = outLowPassCoeff;
        for (int i = 0; i < n; ++i)
        {
            const auto y = finiteOrZero (t[i] + w[i]);
            const auto out = (y - finiteOrZero (hpIn) + finiteOrZero (hpOut)) * hpCoeff;
            hpIn = y;
            hpOut = out;
            const auto lp = finiteOrZero (lpState);
            lpState = lp + (out - lp) * lpCoeff;
            w[i] = lpState;
        }
        highPassInput[c] = hpIn;
        highPassOutput[c] = hpOut;
        lowPassState[c] = lpState;
    }

    for (int c = 2; c < maxChannels; ++c)
        wetBuffer.copyFrom (c, 0, wetBuffer, c % 2, 0, n);
}

void RackReverb::recoverFromNonFinite() noexcept
{
    if (recoveryCountdown == 0)
    {
        recoveryCountdown = recoveryHold;
        engine.reset();
        resetTail();
        tailInput.clear();
        for (auto& voice : shimmerVoices)
            voice.reset();
        highPassInput[0] = highPassInput[1] = highPassOutput[0] = highPassOutput[1] = 0.0f;
        lowPassState[0] = lowPassState[1] = 0.0f;
        for (auto* value : { &wetGain, &shimmerGate })
        {
            value->reset (currentSampleRate, 0.12);
            value->setCurrentAndTargetValue (0.0f);
        }
        for (int i = 0; i < 3; ++i)
            shimmerConfig[i] = shimmerWanted[i] = -1.0f;
        shimmerHoldCountdown = 0;
    }
    wetBuffer.clear();
}

//==============================================================================
// The phases of a block, in the order process runs them.

void RackReverb::countDownRecovery (int n) noexcept
{
    // A recovery silence runs out.
    if (recoveryCountdown > 0)
    {
        recoveryCountdown = juce::jmax (0, recoveryCountdown - n);
        if (recoveryCountdown == 0)
        {
            wetGain.setTargetValue (1.0f);
            shimmerGate.setTargetValue (1.0f);
        }
    }
}

RackReverb::BlockRamps RackReverb::takeRamps (int n) noexcept
{
    BlockRamps r;
    r.engage = rampEndpoints (engage, n);
    r.mix = rampEndpoints (mix, n);
    r.wetGate = rampEndpoints (wetGate, n);
    r.highPass = rampEndpoints (highPassHz, n);
    r.lowPass = rampEndpoints (lowPassHz, n);
    r.preDelay = rampEndpoints (preDelayMs, n);
    r.decay = rampEndpoints (decay, n);
    r.shimmer = rampEndpoints (shimmerAmount, n);
    r.wetGain = rampEndpoints (wetGain, n);
    r.shimmerGate = rampEndpoints (shimmerGate, n);
    return r;
}

void RackReverb::aimPreDelay (float averageMs, double rate, float limit) noexcept
{
    // Where the pre-delay should be; a move of more than four samples crossfades heads.
    preDelayTarget = clampf (clampf (averageMs, 0.0f, 200.0f) * (float) rate / 1000.0f, 0.0f, limit);
    const auto reference = preDelayXfadeCountdown > 0 ? preDelayRequested : (activeIsA ? delayA : delayB);
    if (std::abs (preDelayTarget - reference) > 4.0f)
        preDelayChangePending = true;
}

forcedinline void RackReverb::takeInput (const juce::dsp::AudioBlock<const float>& inBlock, const RampEndpoints& engageR,
                                         int n) noexcept
{
    // The dry copy, and the wet path's input faded by the engage ramp.
    const auto inChannels = (int) inBlock.getNumChannels();
    for (int c = 0; c < maxChannels; ++c)
    {
        auto* dry = inputBuffer.getWritePointer (c);
        auto* w = wetBuffer.getWritePointer (c);
        const float* src = inChannels > 0 ? inBlock.getChannelPointer ((size_t) juce::jmin (c, inChannels - 1)) : nullptr;
        if (src == nullptr)
        {
            std::fill (dry, dry + n, 0.0f);
            std::fill (w, w + n, 0.0f);
            continue;
        }
        if (engageR.isConstant())
        {
            const auto g = clampf (engageR.start, 0.0f, 1.0f);
            for (int i = 0; i < n; ++i)
            {
                const auto x = finiteOrZero (src[i]);
                dry[i] = x;
                w[i] = x * g;
            }
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            const auto x = finiteOrZero (src[i]);
            dry[i] = x;
            w[i] = x * clampf (rampValueAt (engageR, i, n), 0.0f, 1.0f);
        }
    }
}

void RackReverb::startPendingPreDelayMove (float limit) noexcept
{
    if (preDelayChangePending)
    {
        // The incoming head takes the new delay; a crossfade already running carries on to it.
        const auto target = clampf (preDelayTarget, 0.0f, limit);
        (activeIsA ? delayB : delayA) = target;
        if (preDelayXfadeCountdown <= 0)
            preDelayXfadeCountdown = preDelayXfadeLength;
        preDelayRequested = target;
        preDelayChangePending = false;
    }
}

void RackReverb::aimShimmerBand (float wantedHighPass, float wantedLowPass, int n) noexcept
{
    // A band the settings keep asking for is held a while before the voices change to it.
    const auto wantedGrain = 26.0f;
    if (std::abs (wantedGrain - shimmerWanted[0]) > 0.2f || std::abs (wantedHighPass - shimmerWanted[1]) > 3.0f
        || std::abs (wantedLowPass - shimmerWanted[2]) > 6.0f)
    {
        shimmerWanted[0] = wantedGrain;
        shimmerWanted[1] = wantedHighPass;
        shimmerWanted[2] = wantedLowPass;
        shimmerHoldCountdown = shimmerHold;
    }
    else
    {
        shimmerHoldCountdown = juce::jmax (0, shimmerHoldCountdown - n);
    }
}

void RackReverb::designWetFilters (float fh, float fl, double rate) noexcept
{
    // Only when their corners moved.
    if (std::abs (fh - lastOutHighPassHz) > 4.0f)
    {
        outHighPassCoeff = std::exp (-juce::MathConstants<float>::twoPi * fh / (float) rate);
        lastOutHighPassHz = fh;
    }
    if (std::abs (fl - lastOutLowPassHz) > 8.0f)
    {
        outLowPassCoeff = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * fl / (float) rate);
        lastOutLowPassHz = fl;
    }
}

void RackReverb::gateShimmerBandChange (float shimmer, float wantedHighPass, float wantedLowPass) noexcept
{
    // The voices change band only while the shimmer path is silent: the gate closes, the
    // voices and the tail start afresh on the new band, and the gate opens again.
    const auto changed = std::abs (shimmerWanted[0] - shimmerConfig[0]) > 0.25f
                         || std::abs (shimmerWanted[1] - shimmerConfig[1]) > 4.0f
                         || std::abs (shimmerWanted[2] - shimmerConfig[2]) > 8.0f;
    const auto gateSilent = shimmerGate.getCurrentValue() <= 1.0e-4f && ! shimmerGate.isSmoothing();
    if (changed && shimmerHoldCountdown < 1)
    {
        if (shimmer <= 1.0e-4f || gateSilent)
        {
            restartShimmerVoices (wantedHighPass, wantedLowPass);
            shimmerGate.setCurrentAndTargetValue (0.0f);
            if (shimmer > 1.0e-4f)
                shimmerGate.setTargetValue (1.0f);
            for (int i = 0; i < 3; ++i)
                shimmerConfig[i] = shimmerWanted[i];
        }
        else
        {
            shimmerGate.setTargetValue (0.0f);
        }
    }
    else if (shimmer > 1.0e-4f && isSilentAndStill (shimmerGate, 1.0e-4f))
    {
        shimmerGate.setTargetValue (1.0f);
    }
    if (shimmer <= 1.0e-4f)
        shimmerGate.setTargetValue (0.0f);
}

forcedinline bool RackReverb::applyWetGain (const RampEndpoints& wetGainR, int n, bool gainIntoMix) noexcept
{
    // Wet gain, with a last line of defence against a runaway: a sample that is not a
    // number holds the last good one, and the caller starts afresh. A steady gain on
    // finite samples may be left to the mix (gainIntoMix), which then takes it in its own
    // pass; should another channel break, the gain is put on here after all.
    bool nonFinite = false;
    const auto leaveGain = gainIntoMix && wetGainR.isConstant();
    uint32_t leftForMix = 0;
    for (int c = 0; c < maxChannels; ++c)
    {
        auto* w = wetBuffer.getWritePointer (c);
        auto& lastGood = lastGoodWet[juce::jmin (c, 1)];

        // Nearly always every sample is finite: then the guard is a plain clamp.
        auto allFinite = true;
        int checked = 0;
#if JOXTRAM_SSE2
        {
            const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
            auto finiteLanes = _mm_castsi128_ps (_mm_set1_epi32 (-1));
            for (; checked + 4 <= n; checked += 4)
                finiteLanes = _mm_and_ps (finiteLanes, _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (w + checked), absMask), largest));
            allFinite = _mm_movemask_ps (finiteLanes) == 0xf;
        }
#endif
        for (; checked < n; ++checked)
            allFinite = allFinite & std::isfinite (w[checked]);
        if (allFinite)
        {
            lastGood = juce::jlimit (-96.0f, 96.0f, w[n - 1]);
            if (leaveGain && c < 32)
            {
                leftForMix |= 1u << c;
                continue;
            }
            if (wetGainR.isConstant())
            {
                const auto g = clampf (wetGainR.start, 0.0f, 1.0f);
                for (int i = 0; i < n; ++i)
                    w[i] = g * juce::jlimit (-96.0f, 96.0f, w[i]);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    w[i] = clampf (rampValueAt (wetGainR, i, n), 0.0f, 1.0f) * juce::jlimit (-96.0f, 96.0f, w[i]);
            }
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            auto value = w[i];
            if (std::isfinite (value))
            {
                value = juce::jlimit (-96.0f, 96.0f, value);
                lastGood = value;
            }
            else
            {
                value = lastGood;
                nonFinite = true;
            }
            w[i] = clampf (rampValueAt (wetGainR, i, n), 0.0f, 1.0f) * value;
        }
    }
    if (leftForMix != 0 && nonFinite)
    {
        // Another channel broke: the channels left for the mix take their gain here.
        const auto g = clampf (wetGainR.start, 0.0f, 1.0f);
        for (int c = 0; c < juce::jmin (maxChannels, 32); ++c)
        {
            if ((leftForMix & (1u << c)) == 0)
                continue;
            auto* w = wetBuffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                w[i] = g * juce::jlimit (-96.0f, 96.0f, w[i]);
        }
    }
    return nonFinite;
}

forcedinline bool RackReverb::isMixSettled (const BlockRamps& r) noexcept
{
    return r.mix.isConstant() && r.wetGate.isConstant() && r.engage.isConstant();
}

forcedinline bool RackReverb::mixSettledAndFinite (juce::dsp::AudioBlock<float>& outBlock, const BlockRamps& r, int n) noexcept
{
    // The settled mix with the steady wet gain, each wet channel checked on the way: a
    // sample that is not a number leaves the block to applyWetGain and mixIntoOutput,
    // which write every output sample again.
    const auto t = rampPosition (0, n);
    mixAngle.aim (clampf (clampf (r.mix.at (t), 0.0f, 1.0f) * r.wetGate.at (t), 0.0f, 1.0f) * halfPi);
    const auto cosTheta = mixAngle.cosine;
    const auto sinTheta = mixAngle.sine;
    const auto z = clampf (r.engage.start, 0.0f, 1.0f);
    const auto g = clampf (r.wetGain.start, 0.0f, 1.0f);
    const auto largest = std::numeric_limits<float>::max();
    int finite = 1;
    for (int c = 0; c < maxChannels; ++c)
    {
        const auto* dryIn = inputBuffer.getReadPointer (c);
        const auto* wetIn = wetBuffer.getReadPointer (c);
        auto* out = outBlock.getChannelPointer ((size_t) c);
        for (int i = 0; i < n; ++i)
        {
            // takeInput lets only finite dry samples in.
            const auto dry = dryIn[i];
            const auto w = wetIn[i];
            finite &= (int) (std::abs (w) <= largest);
            const auto wetValue = g * juce::jlimit (-96.0f, 96.0f, w);
            out[i] = dry + z * (cosTheta * dry + sinTheta * wetValue - dry);
        }
    }
    if (finite == 0)
        return false;
    for (int c = 0; c < maxChannels; ++c)
        lastGoodWet[juce::jmin (c, 1)] = juce::jlimit (-96.0f, 96.0f, wetBuffer.getSample (c, n - 1));
    return true;
}

forcedinline void RackReverb::mixIntoOutput (juce::dsp::AudioBlock<float>& outBlock, const BlockRamps& r, int n,
                                             bool wetGainHere) noexcept
{
    // Equal-power mix, faded in and out by the engage ramp.
    const auto N = maxChannels;
    const auto& mixR = r.mix;
    const auto& wetGateR = r.wetGate;
    const auto& engageR = r.engage;
    const auto constantAngle = mixR.isConstant() && wetGateR.isConstant();
    auto angleAt = [&] (int i) JOXTRAM_LAMBDA_INLINE
    {
        const auto t = rampPosition (i, n);
        return clampf (clampf (mixR.at (t), 0.0f, 1.0f) * wetGateR.at (t), 0.0f, 1.0f) * halfPi;
    };
    mixAngle.aim (angleAt (0));
    auto cosTheta = mixAngle.cosine;
    auto sinTheta = mixAngle.sine;

    const auto mixedChannels = juce::jmin (2, (int) outBlock.getNumChannels());
    if (constantAngle && engageR.isConstant())
    {
        // Settled ramps: the same mix, a channel at a time.
        const auto z = clampf (engageR.start, 0.0f, 1.0f);
        for (int c = 0; c < mixedChannels; ++c)
        {
            const auto* dryIn = inputBuffer.getReadPointer (juce::jmin (c, N - 1));
            const auto* wetIn = wetBuffer.getReadPointer (juce::jmin (c, N - 1));
            auto* out = outBlock.getChannelPointer ((size_t) c);
            if (wetGainHere)
            {
                // The wet gain left by applyWetGain: every wet sample is finite then, and
                // takeInput let only finite dry samples in.
                const auto g = clampf (r.wetGain.start, 0.0f, 1.0f);
                for (int i = 0; i < n; ++i)
                {
                    const auto dry = dryIn[i];
                    const auto wetValue = g * juce::jlimit (-96.0f, 96.0f, wetIn[i]);
                    out[i] = dry + z * (cosTheta * dry + sinTheta * wetValue - dry);
                }
                continue;
            }
            for (int i = 0; i < n; ++i)
            {
                const auto dry = finiteOrZero (dryIn[i]);
                const auto wetValue = finiteOrZero (wetIn[i]);
                out[i] = dry + z * (cosTheta * dry + sinTheta * wetValue - dry);
            }
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            if (! constantAngle && i > 0)
            {
                const auto theta = angleAt (i);
                cosTheta = std::cos (theta);
                sinTheta = std::sin (theta);
            }
            const auto z = clampf (rampValueAt (engageR, i, n), 0.0f, 1.0f);
            for (int c = 0; c < mixedChannels; ++c)
            {
                const auto dry = finiteOrZero (inputBuffer.getSample (juce::jmin (c, N - 1), i));
                const auto wetValue = finiteOrZero (wetBuffer.getSample (juce::jmin (c, N - 1), i));
                outBlock.setSample (c, i, dry + z * (cosTheta * dry + sinTheta * wetValue - dry));
            }
        }
    }
}

JOXTRAM_AVX_CLONES void RackReverb::process (const juce::dsp::ProcessContextReplacing<float>& context, double sampleRate) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto& inBlock = context.getInputBlock();
    auto& outBlock = context.getOutputBlock();
    const auto n = (int) outBlock.getNumSamples();
    const auto outChannels = (int) outBlock.getNumChannels();
    const auto inChannels = (int) inBlock.getNumChannels();

    auto passThrough = [&]
    {
        if (context.usesSeparateInputAndOutputBlocks())
            outBlock.copyFrom (inBlock);
    };

    if (n < 1 || outChannels < 1)
        return;
    if (n > maxBlockSize)
    {
        passThrough();
        return;
    }

    const auto rate = juce::jmax (1.0, std::isfinite (sampleRate) ? sampleRate : currentSampleRate);
    countDownRecovery (n);

    const auto r = takeRamps (n);
    auto average = [] (const RampEndpoints& ramp) { return 0.5f * (ramp.start + ramp.end); };
    const auto limit = (float) (headSize() - 3);
    aimPreDelay (average (r.preDelay), rate, limit);

    // Switched off and faded out: start afresh and step aside. What the reverb heard is
    // forgotten over the next blocks, while it stands still (the rack does it), not in this one.
    if (ringing && isSilentAndStill (engage, 1.0e-6f) && wetGain.getCurrentValue() <= 1.0e-4f && ! wetGain.isSmoothing())
    {
        stopRinging();
        passThrough();
        return;
    }

    historiesClean = false;

    // Warm-up keeps the wet path shut.
    const auto warming = warmUpSamples > 0;
    if (warming)
        wetGate.setTargetValue (0.0f);

    takeInput (inBlock, r.engage, n);
    startPendingPreDelayMove (limit);
    runPreDelay (n);

    // Wet tone corners, opened further by a longer decay.
    const auto hp = clampf (average (r.highPass), 20.0f, 4000.0f);
    const auto lp = clampf (average (r.lowPass), hp + 20.0f, 20000.0f);
    const auto d = clampf (average (r.decay), 0.0f, 1.0f);
    if (d != poweredDecay)
    {
        decayPower = std::pow (d, 1.1f);
        poweredDecay = d;
    }
    const auto k = decayPower;
    const auto fh = clampf ((1.0f - 0.34f * k) * hp, 20.0f, 4000.0f);
    const auto fl = clampf (1800.0f * k + lp, fh + 20.0f, 20000.0f);

    // Shimmer sends and the voice band the settings ask for.
    const auto s = clampf (average (r.shimmer), 0.0f, 1.0f);
    const auto engineSend = s * 0.6f * shimmerSendScale;
    const auto tailSend = s * 0.74f * shimmerSendScale;
    const auto wantedHighPass = clampf (1.1f * hp + 140.0f, 90.0f, 2600.0f);
    const auto wantedLowPass = juce::jmax (wantedHighPass + 300.0f, juce::jmin (7600.0f, 0.62f * lp));
    aimShimmerBand (wantedHighPass, wantedLowPass, n);

    // Developer values and the decay into the engine.
    mergeTuning (d);
    designWetFilters (fh, fl, rate);
    gateShimmerBandChange (s, wantedHighPass, wantedLowPass);

    // Shimmer into the engine, the engine, the tail, the wet tone filters.
    shimmerGateStart = r.shimmerGate.start;
    shimmerGateEnd = r.shimmerGate.end;
    runShimmerEngineAndTail (n, engineSend, tailSend, audibleLengthDebug);

    // While warming up, the output stays dry.
    if (warming)
    {
        warmUpSamples = juce::jmax (0, warmUpSamples - n);
        if (warmUpSamples == 0)
            wetGate.setTargetValue (1.0f);
        passThrough();
        return;
    }

    // Start afresh after a blow-up; the wet path stays shut meanwhile.
    // A steady wet gain under a settled mix is taken in the mix's pass; when every wet
    // channel is mixed, that pass also checks the wet samples, and only a broken one
    // sends the block the long way.
    const auto gainIntoMix = r.wetGain.isConstant() && isMixSettled (r);
    if (gainIntoMix && juce::jmin (2, outChannels) == maxChannels && mixSettledAndFinite (outBlock, r, n))
    {
        if (context.usesSeparateInputAndOutputBlocks())
            for (int c = 2; c < outChannels; ++c)
                outBlock.getSingleChannelBlock ((size_t) c).copyFrom (inBlock.getSingleChannelBlock ((size_t) juce::jmin (c, inChannels - 1)));
        return;
    }
    const auto nonFinite = applyWetGain (r.wetGain, n, gainIntoMix);
    if (nonFinite)
        recoverFromNonFinite();

    mixIntoOutput (outBlock, r, n, gainIntoMix && ! nonFinite);

    if (context.usesSeparateInputAndOutputBlocks())
        for (int c = 2; c < outChannels; ++c)
            outBlock.getSingleChannelBlock ((size_t) c).copyFrom (inBlock.getSingleChannelBlock ((size_t) juce::jmin (c, inChannels - 1)));
}
