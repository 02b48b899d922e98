#include "RoomReverb.h"
#include "AmpDsp.h"
#include "SimdTranspose.h"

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

bool RoomReverb::canRunWideCombs() noexcept
{
#if JOXTRAM_AVX_X64
    static const bool hasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return hasAvx;
#else
    return false;
#endif
}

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

void RoomReverb::resizeComb (int comb, int size)
{
    auto& buffer = combs.buffers[(size_t) comb];
    if (size <= 0)
    {
        std::vector<float>().swap (buffer);
        combs.index[(size_t) comb] = 0;
        combs.last[(size_t) comb] = 0.0f;
    }
    else
    {
        size = juce::jmax (1, size);
        if ((int) buffer.size() != size)
        {
            buffer.assign ((size_t) size, 0.0f);
            combs.index[(size_t) comb] = 0;
        }
    }
    combs.data[(size_t) comb] = buffer.data();
    combs.size[(size_t) comb] = (int) buffer.size();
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
            resizeComb (c * numCombs + i, c == 0 || stereoReady ? juce::jmax (1, (intRate * (combTunings[i] + spread)) / 44100) : 0);

        for (int i = 0; i < numAllPasses; ++i)
            if (c == 0 || stereoReady)
                resize (allPasses[(size_t) c][(size_t) i], (intRate * (allPassTunings[i] + spread)) / 44100);
            else
                allPasses[(size_t) c][(size_t) i] = {};
    }

    // A line that kept its size keeps what it held until cleared.
    memory.heard();
    reset();

    glideRate = sampleRate;
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, 0.01);
}

void RoomReverb::setInstantGlides (bool instant) noexcept
{
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (glideRate, instant ? 0.0 : 0.01);
}

template <typename Visit>
void RoomReverb::visitLines (Visit&& visit) noexcept
{
    for (auto& buffer : combs.buffers)
        visit (buffer.data(), buffer.size());

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            visit (allPass.buffer.data(), allPass.buffer.size());
}

void RoomReverb::reset() noexcept
{
    if (! memory.isClear())
        visitLines ([] (float* data, size_t count) JOXTRAM_LAMBDA_INLINE { std::fill (data, data + count, 0.0f); });
    combs.last.fill (0.0f);
    memory.cleared();
}

void RoomReverb::beginForgetting() noexcept
{
    memory.beginForgetting();
}

bool RoomReverb::forget (size_t& budget) noexcept
{
    if (memory.isClear())
        return true;
    if (! memory.erase (budget, [this] (auto&& visit) JOXTRAM_LAMBDA_INLINE { visitLines (visit); }))
        return false;

    // As reset() leaves them: the positions stay where they are, as in JUCE.
    combs.last.fill (0.0f);
    memory.cleared();
    return true;
}

void RoomReverb::startOver (const Parameters& startingParameters) noexcept
{
    setParameters (startingParameters);
    reset();
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (glideRate, 0.01);
}

// The steps of the JUCE reverb's loop in another order: each comb runs through the chunk
// on its own (four combs side by side in a vector's lanes), adding its output to its
// channel's sum in the same order as before; then each allpass runs through the chunk.
// Every value meets the same operations in the same order, so the result is the same to
// the bit.
// The chunk itself carries the processor-specific builds: too large to be taken into
// the callers, it would otherwise run as the baseline build whichever caller ran.
template <bool Gliding, bool Stereo>
JOXTRAM_AVX_CLONES void RoomReverb::processChunk (float* left, float* right, int n) noexcept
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

    if constexpr (Stereo)
    {
        // Each channel's first four combs, then its last four, both channels side by side;
        // with wide vectors, all sixteen at once.
#if JOXTRAM_AVX_X64
        if (wideCombs)
        {
            const int groups[] = { 0, numCombs, 4, numCombs + 4 };
            runCombsWide<Gliding, 2> (combs, groups, input, sumLeft, sumRight, dampValues, feedbackValues, n);
        }
        else
#endif
        {
            for (size_t first = 0; first < numCombs; first += 4)
                runCombs<Gliding> (combs, (int) first, numCombs + (int) first, input, sumLeft, sumRight, dampValues, feedbackValues, n);
        }
        runAllPasses (allPasses[0], sumLeft, n);
        runAllPasses (allPasses[1], sumRight, n);
    }
    else
    {
#if JOXTRAM_AVX_X64
        if (wideCombs)
        {
            const int groups[] = { 0, 4 };
            runCombsWide<Gliding, 1> (combs, groups, input, sumLeft, sumLeft, dampValues, feedbackValues, n);
        }
        else
#endif
        {
            runCombs<Gliding> (combs, 0, 4, input, sumLeft, sumLeft, dampValues, feedbackValues, n);
        }
        runAllPasses (allPasses[0], sumLeft, n);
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

// Two groups of four combs side by side: their feedback loops overlap, where one group
// alone waits on its own loop's latency. The first group adds to `sumA`, then the second
// to `sumB`; with one sum for both that is the JUCE order of all eight.
template <bool Gliding>
forcedinline void RoomReverb::runCombs (CombLines& lines, int groupA, int groupB, const float* input, float* sumA, float* sumB,
                                        const float* dampValues, const float* feedbackValues, int n) noexcept
{
    const int which[8] = { groupA, groupA + 1, groupA + 2, groupA + 3, groupB, groupB + 1, groupB + 2, groupB + 3 };

#if JOXTRAM_SSE2
    auto lastA = _mm_loadu_ps (lines.last.data() + groupA);
    auto lastB = _mm_loadu_ps (lines.last.data() + groupB);
    const auto shift = _mm_set1_ps (0.1f);
    const auto one = _mm_set1_ps (1.0f);
    auto damp = _mm_set1_ps (dampValues[0]);
    auto keep = _mm_sub_ps (one, damp);
    auto feedbackLevel = _mm_set1_ps (feedbackValues[0]);
#endif

    for (int i = 0; i < n;)
    {
        // Up to the first wrap of any of the eight.
        auto run = n - i;
        for (int k = 0; k < 8; ++k)
            run = juce::jmin (run, lines.size[(size_t) which[k]] - lines.index[(size_t) which[k]]);

        float* stored[8];
        for (int k = 0; k < 8; ++k)
            stored[k] = lines.data[(size_t) which[k]] + lines.index[(size_t) which[k]] - i;

        for (const auto end = i + run; i < end; ++i)
        {
            const float outs[] = { stored[0][i], stored[1][i], stored[2][i], stored[3][i],
                                   stored[4][i], stored[5][i], stored[6][i], stored[7][i] };

#if JOXTRAM_SSE2
            if constexpr (Gliding)
            {
                damp = _mm_set1_ps (dampValues[i]);
                keep = _mm_sub_ps (one, damp);
                feedbackLevel = _mm_set1_ps (feedbackValues[i]);
            }

            const auto in = _mm_set1_ps (input[i]);
            auto step = [&] (__m128& last, const float* out, float* const* to) JOXTRAM_LAMBDA_INLINE
            {
                const auto outValues = _mm_setr_ps (out[0], out[1], out[2], out[3]);
                last = _mm_add_ps (_mm_mul_ps (outValues, keep), _mm_mul_ps (last, damp));
                last = _mm_sub_ps (_mm_add_ps (last, shift), shift);
                auto next = _mm_add_ps (in, _mm_mul_ps (last, feedbackLevel));
                next = _mm_sub_ps (_mm_add_ps (next, shift), shift);

                _mm_store_ss (to[0] + i, next);
                _mm_store_ss (to[1] + i, _mm_shuffle_ps (next, next, _MM_SHUFFLE (1, 1, 1, 1)));
                _mm_store_ss (to[2] + i, _mm_movehl_ps (next, next));
                _mm_store_ss (to[3] + i, _mm_shuffle_ps (next, next, _MM_SHUFFLE (3, 3, 3, 3)));
            };
            step (lastA, outs, stored);
            step (lastB, outs + 4, stored + 4);
#else
            const auto k = Gliding ? i : 0;
            for (int c = 0; c < 8; ++c)
            {
                auto& last = lines.last[(size_t) which[c]];
                last = (outs[c] * (1.0f - dampValues[k])) + (last * dampValues[k]);
                undenormalise (last);
                auto next = input[i] + (last * feedbackValues[k]);
                undenormalise (next);
                stored[c][i] = next;
            }
#endif
            sumA[i] = (((sumA[i] + outs[0]) + outs[1]) + outs[2]) + outs[3];
            sumB[i] = (((sumB[i] + outs[4]) + outs[5]) + outs[6]) + outs[7];
        }

        for (const auto f : which)
            lines.index[(size_t) f] = lines.index[(size_t) f] + run < lines.size[(size_t) f] ? lines.index[(size_t) f] + run : 0;
    }

#if JOXTRAM_SSE2
    _mm_storeu_ps (lines.last.data() + groupA, lastA);
    _mm_storeu_ps (lines.last.data() + groupB, lastB);
#endif
}

#if JOXTRAM_AVX_X64
// The combs of `runCombs` as the lanes of 256-bit vectors, each lane with the 128-bit
// form's operations in its order. A bank is two groups of four (groups[2b] and
// groups[2b + 1]); two banks run side by side, so their feedback loops overlap. The
// sums take each comb's output before the comb overwrites it, a run of samples at a
// time: bank by bank, first group to `sumA`, second to `sumB`, as `runCombs` adds them.
// It stays one function: the banks' last values and filter states live in registers from
// the first sample to the last, and a call between phases would spill them every run.
template <bool Gliding, int Banks>
JOXTRAM_AVX_TARGET __attribute__ ((noinline)) void RoomReverb::runCombsWide (CombLines& lines, const int* groups, const float* input, float* sumA, float* sumB,
                                                     const float* dampValues, const float* feedbackValues, int n) noexcept
{
    constexpr int count = 8 * Banks, numGroups = 2 * Banks;

    __m256 last[(size_t) Banks];
    for (int b = 0; b < Banks; ++b)
        last[b] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (lines.last.data() + groups[2 * b])),
                                        _mm_loadu_ps (lines.last.data() + groups[2 * b + 1]), 1);
    const auto shift = _mm256_set1_ps (0.1f);
    const auto one = _mm256_set1_ps (1.0f);
    auto damp = _mm256_set1_ps (dampValues[0]);
    auto keep = _mm256_sub_ps (one, damp);
    auto feedbackLevel = _mm256_set1_ps (feedbackValues[0]);

    for (int i = 0; i < n;)
    {
        // Up to the first wrap of any of the lines, four at a time.
        auto room = _mm_set1_epi32 (n - i);
        for (int g = 0; g < numGroups; ++g)
        {
            const auto index = _mm_loadu_si128 ((const __m128i*) (lines.index.data() + groups[g]));
            const auto size = _mm_loadu_si128 ((const __m128i*) (lines.size.data() + groups[g]));
            room = _mm_min_epi32 (room, _mm_sub_epi32 (size, index));
        }
        room = _mm_min_epi32 (room, _mm_shuffle_epi32 (room, _MM_SHUFFLE (1, 0, 3, 2)));
        room = _mm_min_epi32 (room, _mm_shuffle_epi32 (room, _MM_SHUFFLE (2, 3, 0, 1)));
        const auto run = _mm_cvtsi128_si32 (room);

        float* stored[(size_t) count];
        for (int k = 0; k < count; ++k)
        {
            const auto f = (size_t) (groups[k / 4] + k % 4);
            stored[k] = lines.data[f] + lines.index[f] - i;
        }

        const auto end = i + run;
        // (Plain loops: lambdas would not take this function's target.)
        for (int group = 0; group < 2 * Banks; ++group)
        {
            auto* sum = group % 2 == 0 ? sumA : sumB;
            float* const* from = stored + 4 * group;
            int j = i;
            for (; j + 8 <= end; j += 8)
            {
                auto s = _mm256_add_ps (_mm256_loadu_ps (sum + j), _mm256_loadu_ps (from[0] + j));
                s = _mm256_add_ps (s, _mm256_loadu_ps (from[1] + j));
                s = _mm256_add_ps (s, _mm256_loadu_ps (from[2] + j));
                _mm256_storeu_ps (sum + j, _mm256_add_ps (s, _mm256_loadu_ps (from[3] + j)));
            }
            for (; j < end; ++j)
                sum[j] = (((sum[j] + from[0][j]) + from[1][j]) + from[2][j]) + from[3][j];
        }

        // Eight samples at a time: each comb's eight stored values in one load, turned so
        // that a vector holds all combs at one sample, and back for the stores.
        for (; i + 8 <= end; i += 8)
        {
            __m256 values[(size_t) Banks][8];
            for (int b = 0; b < Banks; ++b)
            {
                for (int k = 0; k < 8; ++k)
                    values[b][k] = _mm256_loadu_ps (stored[8 * b + k] + i);
                transposeEight (values[b]);
            }

            for (int t = 0; t < 8; ++t)
            {
                if constexpr (Gliding)
                {
                    damp = _mm256_set1_ps (dampValues[i + t]);
                    keep = _mm256_sub_ps (one, damp);
                    feedbackLevel = _mm256_set1_ps (feedbackValues[i + t]);
                }
                const auto in = _mm256_set1_ps (input[i + t]);
                for (int b = 0; b < Banks; ++b)
                {
                    last[b] = _mm256_add_ps (_mm256_mul_ps (values[b][t], keep), _mm256_mul_ps (last[b], damp));
                    last[b] = _mm256_sub_ps (_mm256_add_ps (last[b], shift), shift);
                    const auto next = _mm256_add_ps (in, _mm256_mul_ps (last[b], feedbackLevel));
                    values[b][t] = _mm256_sub_ps (_mm256_add_ps (next, shift), shift);
                }
            }

            for (int b = 0; b < Banks; ++b)
            {
                transposeEight (values[b]);
                for (int k = 0; k < 8; ++k)
                    _mm256_storeu_ps (stored[8 * b + k] + i, values[b][k]);
            }
        }

        for (; i < end; ++i)
        {
            if constexpr (Gliding)
            {
                damp = _mm256_set1_ps (dampValues[i]);
                keep = _mm256_sub_ps (one, damp);
                feedbackLevel = _mm256_set1_ps (feedbackValues[i]);
            }
            const auto in = _mm256_set1_ps (input[i]);

            for (int b = 0; b < Banks; ++b)
            {
                float* const* to = stored + 8 * b;
                const auto outValues = _mm256_setr_ps (to[0][i], to[1][i], to[2][i], to[3][i],
                                                       to[4][i], to[5][i], to[6][i], to[7][i]);
                last[b] = _mm256_add_ps (_mm256_mul_ps (outValues, keep), _mm256_mul_ps (last[b], damp));
                last[b] = _mm256_sub_ps (_mm256_add_ps (last[b], shift), shift);
                auto next = _mm256_add_ps (in, _mm256_mul_ps (last[b], feedbackLevel));
                next = _mm256_sub_ps (_mm256_add_ps (next, shift), shift);

                const auto low = _mm256_castps256_ps128 (next);
                const auto high = _mm256_extractf128_ps (next, 1);
                _mm_store_ss (to[0] + i, low);
                _mm_store_ss (to[1] + i, _mm_shuffle_ps (low, low, _MM_SHUFFLE (1, 1, 1, 1)));
                _mm_store_ss (to[2] + i, _mm_movehl_ps (low, low));
                _mm_store_ss (to[3] + i, _mm_shuffle_ps (low, low, _MM_SHUFFLE (3, 3, 3, 3)));
                _mm_store_ss (to[4] + i, high);
                _mm_store_ss (to[5] + i, _mm_shuffle_ps (high, high, _MM_SHUFFLE (1, 1, 1, 1)));
                _mm_store_ss (to[6] + i, _mm_movehl_ps (high, high));
                _mm_store_ss (to[7] + i, _mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        }

        // Each line moves on by the run, back to its start at its end.
        const auto step = _mm_set1_epi32 (run);
        for (int g = 0; g < numGroups; ++g)
        {
            auto* at = (__m128i*) (lines.index.data() + groups[g]);
            const auto moved = _mm_add_epi32 (_mm_loadu_si128 (at), step);
            const auto size = _mm_loadu_si128 ((const __m128i*) (lines.size.data() + groups[g]));
            _mm_storeu_si128 (at, _mm_and_si128 (moved, _mm_cmplt_epi32 (moved, size)));
        }
    }

    for (int b = 0; b < Banks; ++b)
    {
        _mm_storeu_ps (lines.last.data() + groups[2 * b], _mm256_castps256_ps128 (last[b]));
        _mm_storeu_ps (lines.last.data() + groups[2 * b + 1], _mm256_extractf128_ps (last[b], 1));
    }
}
#endif

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    memory.heard();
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

void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    memory.heard();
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
