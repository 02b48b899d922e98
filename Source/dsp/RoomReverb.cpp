#include "RoomReverb.h"
#include "AmpDsp.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define JOXTRAM_ROOM_SSE2 1
#else
 #define JOXTRAM_ROOM_SSE2 0
#endif

namespace
{
// The JUCE reverb's tunings, in samples at 44.1 kHz.
constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] = { 556, 441, 341, 225 };

bool isFrozen (float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}

// JUCE_UNDENORMALISE, which the JUCE reverb applies to its feedback values on Intel: the
// rounding through 0.1 is part of its arithmetic.
inline void undenormalise (float& x) noexcept
{
#if JUCE_INTEL
    x += 0.1f;
    x -= 0.1f;
#else
    juce::ignoreUnused (x);
#endif
}
} // namespace

RoomReverb::RoomReverb()
{
    setParameters (Parameters());
    prepare (44100.0);
}

RoomReverb::Parameters RoomReverb::parametersForMix (float mix) noexcept
{
    Parameters p;
    p.roomSize = 0.15f + 0.35f * mix;
    p.damping = 0.5f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void RoomReverb::setParameters (const Parameters& newParameters) noexcept
{
    const auto wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    gain = isFrozen (newParameters.freezeMode) ? 0.0f : 0.015f;
    parameters = newParameters;

    if (isFrozen (parameters.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * 0.4f);
        feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
    }
}

void RoomReverb::resize (Line& line, int size)
{
    // As in JUCE: the position restarts only when the size changes.
    size = juce::jmax (1, size);
    if ((int) line.buffer.size() != size)
    {
        line.buffer.assign ((size_t) size, 0.0f);
        line.index = 0;
    }
}

void RoomReverb::prepare (double sampleRate, int numChannels)
{
    // The right channel's lines are longer by JUCE's stereo spread.
    constexpr int stereoSpread = 23;
    const auto intRate = (int) sampleRate;
    stereoReady = numChannels > 1;

    for (int c = 0; c < 2; ++c)
    {
        const auto spread = c * stereoSpread;
        for (int i = 0; i < numCombs; ++i)
            if (c == 0 || stereoReady)
                resize (combs[(size_t) c][(size_t) i], (intRate * (combTunings[i] + spread)) / 44100);
            else
                combs[(size_t) c][(size_t) i] = {};

        for (int i = 0; i < numAllPasses; ++i)
            if (c == 0 || stereoReady)
                resize (allPasses[(size_t) c][(size_t) i], (intRate * (allPassTunings[i] + spread)) / 44100);
            else
                allPasses[(size_t) c][(size_t) i] = {};
    }

    reset();

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, 0.01);
}

void RoomReverb::reset() noexcept
{
    for (auto& channel : combs)
        for (auto& comb : channel)
        {
            std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.last = 0.0f;
        }

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            std::fill (allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
}

JOXTRAM_AVX_CLONES void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, numSamples - start);
        const auto gliding = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing();
        if (gliding)
            processChunk<true, false> (samples + start, nullptr, n);
        else
            processChunk<false, false> (samples + start, nullptr, n);
    }
}

JOXTRAM_AVX_CLONES void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! stereoReady)
    {
        // Prepared for one channel: no right lines to run, so both sides get the mono room.
        jassertfalse;
        processMono (left, numSamples);
        std::copy (left, left + numSamples, right);
        return;
    }

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, numSamples - start);
        const auto gliding = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing()
                             || wetGain1.isSmoothing() || wetGain2.isSmoothing();
        if (gliding)
            processChunk<true, true> (left + start, right + start, n);
        else
            processChunk<false, true> (left + start, right + start, n);
    }
}

// The steps of the JUCE reverb's loop in another order: each comb runs through the chunk
// on its own (four combs side by side in a vector's lanes), adding its output to its
// channel's sum in the same order as before; then each allpass runs through the chunk.
// Every value meets the same operations in the same order, so the result is the same to
// the bit.
template <bool Gliding, bool Stereo>
forcedinline void RoomReverb::processChunk (float* left, float* right, int n) noexcept
{
    // The glides' values for each sample, or their settled values.
    float dampValues[chunkSize], feedbackValues[chunkSize];
    const auto count = Gliding ? n : 1;
    for (int i = 0; i < count; ++i)
    {
        dampValues[i] = damping.getNextValue();
        feedbackValues[i] = feedback.getNextValue();
    }

    float input[chunkSize], sumLeft[chunkSize], sumRight[Stereo ? chunkSize : 1];
    for (int i = 0; i < n; ++i)
    {
        input[i] = (Stereo ? left[i] + right[i] : left[i]) * gain;
        sumLeft[i] = 0.0f;
        if constexpr (Stereo)
            sumRight[i] = 0.0f;
    }

    for (int first = 0; first < numCombs; first += 4)
        runCombs<Gliding> (&combs[0][(size_t) first], input, sumLeft, dampValues, feedbackValues, n);
    runAllPasses (allPasses[0], sumLeft, n);

    if constexpr (Stereo)
    {
        for (int first = 0; first < numCombs; first += 4)
            runCombs<Gliding> (&combs[1][(size_t) first], input, sumRight, dampValues, feedbackValues, n);
        runAllPasses (allPasses[1], sumRight, n);
    }

    float dryValues[chunkSize], wetValues1[chunkSize], wetValues2[chunkSize];
    for (int i = 0; i < count; ++i)
    {
        dryValues[i] = dryGain.getNextValue();
        wetValues1[i] = wetGain1.getNextValue();
        if constexpr (Stereo)
            wetValues2[i] = wetGain2.getNextValue();
    }

    for (int i = 0; i < n; ++i)
    {
        const auto k = Gliding ? i : 0;
        if constexpr (Stereo)
        {
            const auto outL = sumLeft[i], outR = sumRight[i];
            left[i] = outL * wetValues1[k] + outR * wetValues2[k] + left[i] * dryValues[k];
            right[i] = outR * wetValues1[k] + outL * wetValues2[k] + right[i] * dryValues[k];
        }
        else
        {
            left[i] = sumLeft[i] * wetValues1[k] + left[i] * dryValues[k];
        }
    }
}

forcedinline void RoomReverb::runAllPasses (std::array<Line, numAllPasses>& lines, float* samples, int n) noexcept
{
    for (auto& allPass : lines)
    {
        auto* buffer = allPass.buffer.data();
        const auto size = (int) allPass.buffer.size();
        for (int i = 0; i < n;)
        {
            const auto run = juce::jmin (n - i, size - allPass.index);
            auto* stored = buffer + allPass.index - i;
            for (const auto end = i + run; i < end; ++i)
            {
                const auto buffered = stored[i];
                auto next = samples[i] + (buffered * 0.5f);
                undenormalise (next);
                stored[i] = next;
                samples[i] = buffered - samples[i];
            }
            allPass.index = allPass.index + run < size ? allPass.index + run : 0;
        }
    }
}

template <bool Gliding>
forcedinline void RoomReverb::runCombs (Line* group, const float* input, float* sum, const float* dampValues,
                           const float* feedbackValues, int n) noexcept
{
    float* buffers[4];
    int sizes[4];
    for (int k = 0; k < 4; ++k)
    {
        buffers[k] = group[k].buffer.data();
        sizes[k] = (int) group[k].buffer.size();
    }

#if JOXTRAM_ROOM_SSE2
    auto last = _mm_setr_ps (group[0].last, group[1].last, group[2].last, group[3].last);
    const auto shift = _mm_set1_ps (0.1f);
    const auto one = _mm_set1_ps (1.0f);
    auto damp = _mm_set1_ps (dampValues[0]);
    auto keep = _mm_sub_ps (one, damp);
    auto feedbackLevel = _mm_set1_ps (feedbackValues[0]);
#endif

    for (int i = 0; i < n;)
    {
        // Up to the first wrap of any of the four.
        auto run = n - i;
        for (int k = 0; k < 4; ++k)
            run = juce::jmin (run, sizes[k] - group[k].index);

        float* stored[4];
        for (int k = 0; k < 4; ++k)
            stored[k] = buffers[k] + group[k].index - i;

        for (const auto end = i + run; i < end; ++i)
        {
            const auto out0 = stored[0][i], out1 = stored[1][i], out2 = stored[2][i], out3 = stored[3][i];

#if JOXTRAM_ROOM_SSE2
            if constexpr (Gliding)
            {
                damp = _mm_set1_ps (dampValues[i]);
                keep = _mm_sub_ps (one, damp);
                feedbackLevel = _mm_set1_ps (feedbackValues[i]);
            }

            const auto out = _mm_setr_ps (out0, out1, out2, out3);
            last = _mm_add_ps (_mm_mul_ps (out, keep), _mm_mul_ps (last, damp));
            last = _mm_sub_ps (_mm_add_ps (last, shift), shift);
            auto next = _mm_add_ps (_mm_set1_ps (input[i]), _mm_mul_ps (last, feedbackLevel));
            next = _mm_sub_ps (_mm_add_ps (next, shift), shift);

            _mm_store_ss (stored[0] + i, next);
            _mm_store_ss (stored[1] + i, _mm_shuffle_ps (next, next, _MM_SHUFFLE (1, 1, 1, 1)));
            _mm_store_ss (stored[2] + i, _mm_movehl_ps (next, next));
            _mm_store_ss (stored[3] + i, _mm_shuffle_ps (next, next, _MM_SHUFFLE (3, 3, 3, 3)));
#else
            const auto k = Gliding ? i : 0;
            const float outs[] = { out0, out1, out2, out3 };
            for (int c = 0; c < 4; ++c)
            {
                auto& comb = group[c];
                comb.last = (outs[c] * (1.0f - dampValues[k])) + (comb.last * dampValues[k]);
                undenormalise (comb.last);
                auto next = input[i] + (comb.last * feedbackValues[k]);
                undenormalise (next);
                stored[c][i] = next;
            }
#endif
            sum[i] = (((sum[i] + out0) + out1) + out2) + out3;
        }

        for (int k = 0; k < 4; ++k)
            group[k].index = group[k].index + run < sizes[k] ? group[k].index + run : 0;
    }

#if JOXTRAM_ROOM_SSE2
    alignas (16) float lastValues[4];
    _mm_store_ps (lastValues, last);
    for (int k = 0; k < 4; ++k)
        group[k].last = lastValues[k];
#endif
}
