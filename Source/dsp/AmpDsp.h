#pragma once

#include <juce_dsp/juce_dsp.h>

#include "RestWatch.h"
#include "SimdDispatch.h"
#include "SimdTranspose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

// Small helpers shared by the stages of the amplifier chain: the chain's biquad, in-place
// filter designs and one-channel processing on raw sample pointers.
namespace AmpDsp
{
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

//==============================================================================
// A value worked out from one input, and again only when that input changes: the chain
// turns its settings into gains and coefficients on every block.
template <typename Input>
struct Memo
{
    template <typename Compute>
    float operator() (Input input, Compute&& compute) noexcept
    {
        if (! (input == lastInput))
        {
            lastInput = input;
            lastOutput = compute (input);
        }
        return lastOutput;
    }

private:
    Input lastInput = std::numeric_limits<Input>::quiet_NaN();
    float lastOutput = 0.0f;
};

//==============================================================================
// JUCE's gain stage, remembering the level last set in decibels: the chain sets its
// levels on every block, and working out the same gain again costs a power each time.
// Setting the same target again changes nothing in the stage.
struct GainStage : juce::dsp::Gain<float>
{
    void setGainDecibels (float decibels) noexcept
    {
        if (decibels == lastDecibels)
            return;
        lastDecibels = decibels;
        juce::dsp::Gain<float>::setGainDecibels (decibels);
    }

    void setGainLinear (float linearGain) noexcept
    {
        lastDecibels = std::numeric_limits<float>::quiet_NaN();
        juce::dsp::Gain<float>::setGainLinear (linearGain);
    }

private:
    float lastDecibels = std::numeric_limits<float>::quiet_NaN();
};

// A gain stage as a new one stands once prepared: at the silence it is built with, so that
// the first level it is given fades in over its ramp, as it does in a new chain. The ramp
// keeps its length.
inline void restartGain (GainStage& gain) noexcept
{
    gain.setGainLinear (0.0f);
    gain.reset();
}

inline void restartGain (juce::dsp::Gain<float>& gain) noexcept
{
    gain.setGainLinear (0.0f);
    gain.reset();
}

//==============================================================================
// One sample through a second-order section in transposed direct form II, coefficients
// normalised by a0, with the arithmetic of juce::dsp::IIR::Filter<float> in its order.
// Every biquad of the amplifier chains, the cab EQ and UNMUD steps through this.
JOXTRAM_STAGE_BODY float biquadStep (float b0, float b1, float b2, float a1, float a2, float& s1, float& s2, float x) noexcept
{
    const auto y = (x * b0) + s1;
    s1 = (x * b1) - (y * a1) + s2;
    s2 = (x * b2) - (y * a2);
    return y;
}

// One second-order section in transposed direct form II, coefficients normalised by a0.
// The arithmetic, its order and the end-of-block flush of tiny states are those of
// juce::dsp::IIR::Filter<float>, so the output is the same to the bit; what goes is the
// reference-counted coefficient object, the order checks and the per-call block set-up,
// which cost more than the filtering itself in a chain of thirty short filters.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // A design as the ArrayCoefficients functions return it: { b0, b1, b2, a0, a1, a2 }.
    void setDesign (const std::array<float, 6>& d) noexcept
    {
        const auto a0Inv = d[3] != 0.0f ? 1.0f / d[3] : 0.0f;
        b0 = d[0] * a0Inv;
        b1 = d[1] * a0Inv;
        b2 = d[2] * a0Inv;
        a1 = d[4] * a0Inv;
        a2 = d[5] * a0Inv;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    // No flush here: a filter fed sample by sample keeps its state exactly.
    JOXTRAM_STAGE_BODY float processSample (float x) noexcept
    {
        return biquadStep (b0, b1, b2, a1, a2, s1, s2, x);
    }

    // States this small only ever decay towards denormals: they are set to 0 once a block.
    void flushTinyState() noexcept
    {
        flush (s1);
        flush (s2);
    }

    void process (float* x, int n) noexcept
    {
        auto f = *this; // a local copy: the compiler may keep the state in registers
        for (int i = 0; i < n; ++i)
            x[i] = f.processSample (x[i]);
        f.flushTinyState();
        s1 = f.s1;
        s2 = f.s2;
    }

    static void flush (float& v) noexcept
    {
        if (! (v < -1.0e-8f || v > 1.0e-8f))
            v = 0.0f;
    }
};

// Filters in series run sample by sample from local copies: each sample passes through
// all of them before the next, so the sections' feedback loops overlap instead of waiting
// for one another, and the states stay in registers. The arithmetic is that of filtering
// the block with each filter in turn; store() writes the states back with the end-of-block
// flush.
template <size_t N>
class LocalCascade
{
public:
    explicit LocalCascade (const std::array<Biquad*, N>& filtersToRun) noexcept
        : filters (filtersToRun)
    {
        for (size_t k = 0; k < N; ++k)
            local[k] = *filters[k];
    }

    JOXTRAM_STAGE_BODY float operator() (float v) noexcept
    {
        for (auto& f : local)
            v = f.processSample (v);
        return v;
    }

    void store() noexcept
    {
        for (size_t k = 0; k < N; ++k)
        {
            local[k].flushTinyState();
            filters[k]->s1 = local[k].s1;
            filters[k]->s2 = local[k].s2;
        }
    }

private:
    std::array<Biquad*, N> filters;
    std::array<Biquad, N> local;
};

// The lanes' coefficients and states side by side, for the registers: a pass-through lane
// (and the padding up to Size) as b0 = 1 and zeros; scale holds each channel's gain on the
// lanes of the gained filter and 1 elsewhere.
template <int Size>
struct WavefrontLanes
{
    static constexpr auto width = (size_t) Size;
    alignas (32) float b0[width], b1[width], b2[width], a1[width], a2[width], s1[width], s2[width], scale[width];

    template <size_t LaneCount>
    WavefrontLanes (const std::array<Biquad*, LaneCount>& lanes, int channels, int gainedFilter,
                    const std::array<float, 2>& gains) noexcept
    {
        for (int k = 0; k < Size; ++k)
        {
            const auto* f = k < (int) LaneCount ? lanes[(size_t) k] : nullptr;
            b0[k] = f != nullptr ? f->b0 : 1.0f;
            b1[k] = f != nullptr ? f->b1 : 0.0f;
            b2[k] = f != nullptr ? f->b2 : 0.0f;
            a1[k] = f != nullptr ? f->a1 : 0.0f;
            a2[k] = f != nullptr ? f->a2 : 0.0f;
            s1[k] = f != nullptr ? f->s1 : 0.0f;
            s2[k] = f != nullptr ? f->s2 : 0.0f;
            scale[k] = k / channels == gainedFilter ? gains[(size_t) (k % channels)] : 1.0f;
        }
    }

    // The states s1 and s2 back into the filters, with the end-of-block flush.
    template <size_t LaneCount>
    void storeStates (const std::array<Biquad*, LaneCount>& lanes) const noexcept
    {
        for (size_t k = 0; k < LaneCount; ++k)
        {
            if (auto* f = lanes[k])
            {
                f->s1 = s1[k];
                f->s2 = s2[k];
                f->flushTinyState();
            }
        }
    }
};

#if JOXTRAM_AMP_AVX2_WAVEFRONT
// Whether the wavefronts below run on eight lanes (AVX2); tests may switch it off to
// compare the forms.
inline bool& wavefrontUsesAvx2() noexcept
{
    static bool use = __builtin_cpu_supports ("avx2");
    return use;
}

// The filter a lane without one stands for: it passes its input on.
inline const Biquad& passThroughLane() noexcept
{
    static const Biquad passThrough;
    return passThrough;
}

static_assert (std::is_standard_layout_v<Biquad> && sizeof (Biquad) == 7 * sizeof (float),
               "the eight-lane wavefront reads a filter as one row of seven values");

// Calls fn with std::integral_constant<int, K> () for K = 0, 1, ... in turn: a loop whose
// index is a constant in each pass, for the compiler to write out.
template <typename Fn, int... K>
JOXTRAM_AVX2_TARGET_INLINE inline void forEachConstant (std::integer_sequence<int, K...>, Fn&& fn) noexcept
{
    (fn (std::integral_constant<int, K>()), ...);
}

// Which of group g's eight lanes have a sample at step k of the filling (filters up to
// k) or of the draining (filters past k), as bits.
constexpr int lanesWithSample (int g, int channels, bool filling, int k) noexcept
{
    int mask = 0;
    for (int r = 0; r < 8; ++r)
    {
        const auto filter = (8 * g + r) / channels;
        if (filling ? filter <= k : filter > k)
            mask |= 1 << r;
    }
    return mask;
}

// Lane `lane` of v into *p.
template <int lane>
JOXTRAM_AVX2_TARGET_INLINE inline void storeLane (float* p, __m256 v) noexcept
{
    __m128 half;
    if constexpr (lane < 4)
        half = _mm256_castps256_ps128 (v);
    else
        half = _mm256_extractf128_ps (v, 1);

    if constexpr (lane % 4 == 0)
    {
        _mm_store_ss (p, half);
    }
    else
    {
        const auto bits = _mm_extract_ps (half, lane % 4);
        std::memcpy (p, &bits, sizeof (float));
    }
}

// The wavefront below on eight lanes to a register, for a run of at most 24 lanes in place
// on the block: the same lanes in the same order (the four-lane groups two by two, padded
// with pass-through lanes), each lane with the same arithmetic, so the same samples and
// states. The lanes' filters come in as rows of seven values turned into columns, and
// their states go back the same way, flushed as a block's end flushes them: with short
// blocks the set-up cost as much as the filtering did. `scaled`: the input of filter
// gainedFilter is multiplied by its channel's gain. Kept in one piece: the set-up, the
// steps and the flush share the lanes' states in registers, which a split hands over
// through memory on every block.
template <int laneCount, int Channels, bool scaled>
JOXTRAM_AVX2_TARGET void wavefrontRunAvx2 (Biquad* const* lanes, float* const* channels, int n, int gainedFilter,
                                           const std::array<float, 2>& gains) noexcept
{
    constexpr int filterCount = laneCount / Channels;
    constexpr int wide = (laneCount + 7) / 8;
    static_assert (wide <= 3, "three registers of states, and the step's values, fill the sixteen");

    constexpr auto columns = (size_t) (8 * wide);
    alignas (32) float b0[columns], b1[columns], b2[columns], a1[columns], a2[columns], scale[columns];
    __m256 state1[(size_t) wide], state2[(size_t) wide], out[(size_t) wide];

    const auto laneIndex = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto rowMask = _mm256_setr_epi32 (-1, -1, -1, -1, -1, -1, -1, 0);
    for (int g = 0; g < wide; ++g)
    {
        __m256 rows[8];
        for (int r = 0; r < 8; ++r)
        {
            const auto k = 8 * g + r;
            const auto* f = k < laneCount && lanes[k] != nullptr ? lanes[k] : &passThroughLane();
            rows[r] = _mm256_maskload_ps (reinterpret_cast<const float*> (f), rowMask);
        }
        transposeEight (rows);
        _mm256_store_ps (b0 + 8 * g, rows[0]);
        _mm256_store_ps (b1 + 8 * g, rows[1]);
        _mm256_store_ps (b2 + 8 * g, rows[2]);
        _mm256_store_ps (a1 + 8 * g, rows[3]);
        _mm256_store_ps (a2 + 8 * g, rows[4]);
        state1[g] = rows[5];
        state2[g] = rows[6];
        out[g] = _mm256_setzero_ps();

        if constexpr (scaled)
        {
            const auto laneGains = Channels == 1 ? _mm256_set1_ps (gains[0])
                                                 : _mm256_setr_ps (gains[0], gains[1], gains[0], gains[1], gains[0], gains[1], gains[0], gains[1]);
            const auto filter = _mm256_srli_epi32 (_mm256_add_epi32 (laneIndex, _mm256_set1_epi32 (8 * g)), Channels - 1);
            const auto gained = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (filter, _mm256_set1_epi32 (gainedFilter)));
            _mm256_store_ps (scale + 8 * g, _mm256_blendv_ps (_mm256_set1_ps (1.0f), laneGains, gained));
        }
    }

    // Each lane takes the output of the lane Channels places before it, of the step before.
    const auto rotation = Channels == 1 ? _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6) : _mm256_setr_epi32 (6, 7, 0, 1, 2, 3, 4, 5);
    constexpr int entering = Channels == 1 ? 0x01 : 0x03;

    auto* x0 = channels[0];
    auto* x1 = channels[Channels - 1];

    const auto input = [&] (int t) JOXTRAM_AVX2_TARGET_INLINE
    {
        return Channels == 1 ? _mm256_castps128_ps256 (_mm_load_ss (x0 + t))
                             : _mm256_castps128_ps256 (_mm_unpacklo_ps (_mm_load_ss (x0 + t), _mm_load_ss (x1 + t)));
    };

    // The last filter's lanes give the output, for the sample filterCount - 1 steps behind.
    constexpr int lastLane = laneCount - 1;
    const auto emit = [&] (int done) JOXTRAM_AVX2_TARGET_INLINE
    {
        storeLane<lastLane % 8> (x1 + done, out[lastLane / 8]);
        if constexpr (Channels == 2)
            storeLane<(lastLane - 1) % 8> (x0 + done, out[(lastLane - 1) / 8]);
    };

    // One group's step: its input from the group before (or the block), its filters, and
    // which of its lanes keep their new states.
    const auto filterStep = [&] (int g, __m256& rotated, __m256 first) JOXTRAM_AVX2_TARGET_INLINE
    {
        const auto before = g == 0 ? first : _mm256_permutevar8x32_ps (out[g - 1], rotation);
        auto in = _mm256_blend_ps (rotated, before, entering);
        rotated = before;

        if constexpr (scaled)
            in = _mm256_mul_ps (in, _mm256_load_ps (scale + 8 * g));

        const auto y = _mm256_add_ps (_mm256_mul_ps (in, _mm256_load_ps (b0 + 8 * g)), state1[g]);
        const auto next1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (in, _mm256_load_ps (b1 + 8 * g)),
                                                         _mm256_mul_ps (y, _mm256_load_ps (a1 + 8 * g))),
                                          state2[g]);
        const auto next2 = _mm256_sub_ps (_mm256_mul_ps (in, _mm256_load_ps (b2 + 8 * g)), _mm256_mul_ps (y, _mm256_load_ps (a2 + 8 * g)));
        out[g] = y;
        return std::make_pair (next1, next2);
    };

    if (n >= filterCount - 1)
    {
        // Every filter has a sample at the steps between the first and last filterCount - 1,
        // and which lanes have one in those first and last steps (filling and draining)
        // depends on the step alone: those steps are written out, each group's part left
        // out or its lanes picked by constants. Lanes past the last filter lead nowhere.
        constexpr int filling = 0, full = 1, draining = 2;
        const auto step = [&] (int t, auto phaseTag, auto kTag) JOXTRAM_AVX2_TARGET_INLINE
        {
            constexpr int phase = decltype (phaseTag)::value;
            constexpr int k = decltype (kTag)::value; // step k of the filling or the draining

            const auto first = phase == draining ? _mm256_setzero_ps() : input (t);

            // From the last group down, each still finding the output its predecessor made
            // in the step before; a group's rotated outputs serve the group after it too.
            auto rotated = _mm256_permutevar8x32_ps (out[wide - 1], rotation);
            forEachConstant (std::make_integer_sequence<int, wide>(), [&] (auto iTag) JOXTRAM_AVX2_TARGET_INLINE
            {
                constexpr int g = wide - 1 - decltype (iTag)::value;
                constexpr int firstFilter = 8 * g / Channels;
                constexpr int lastFilter = std::min ((8 * g + 7) / Channels, filterCount - 1);
                constexpr bool anySample = phase == full || (phase == filling ? k >= firstFilter : k < lastFilter);
                constexpr bool allSamples = phase == full || (phase == filling ? k >= lastFilter : k < firstFilter);

                if constexpr (! anySample)
                {
                    // Its states stay; what it would pass on reaches only lanes without a sample.
                    if constexpr (g == 0)
                        rotated = first;
                    else
                        rotated = _mm256_permutevar8x32_ps (out[g - 1], rotation);
                }
                else
                {
                    const auto [next1, next2] = filterStep (g, rotated, first);
                    if constexpr (allSamples)
                    {
                        state1[g] = next1;
                        state2[g] = next2;
                    }
                    else
                    {
                        // Filling, lanes up to filter k have a sample; draining, those past it.
                        constexpr auto withSample = lanesWithSample (g, Channels, phase == filling, k);
                        state1[g] = _mm256_blend_ps (state1[g], next1, withSample);
                        state2[g] = _mm256_blend_ps (state2[g], next2, withSample);
                    }
                }
            });

            if constexpr (phase != filling)
                emit (t - (filterCount - 1));
        };

        using Filling = std::integral_constant<int, filling>;
        using Full = std::integral_constant<int, full>;
        using Draining = std::integral_constant<int, draining>;
        constexpr auto edgeSteps = std::make_integer_sequence<int, filterCount - 1>();

        forEachConstant (edgeSteps, [&] (auto kTag) JOXTRAM_AVX2_TARGET_INLINE { step (decltype (kTag)::value, Filling(), kTag); });
        for (int t = filterCount - 1; t < n; ++t)
            step (t, Full(), std::integral_constant<int, 0>());
        forEachConstant (edgeSteps, [&] (auto kTag) JOXTRAM_AVX2_TARGET_INLINE { step (n + decltype (kTag)::value, Draining(), kTag); });
    }
    else
    {
        // A block shorter than the series: lanes with and without a sample worked out step
        // by step.
        const auto steps = n + filterCount - 1;
        const auto step = [&] (int t, auto edgeTag) JOXTRAM_AVX2_TARGET_INLINE
        {
            constexpr bool edge = decltype (edgeTag)::value;
            const auto first = t < n ? input (t) : _mm256_setzero_ps();

            // From the last group down, each still finding the output its predecessor made in
            // the step before. The rotation of a group's own outputs is made once and serves
            // the group after it too.
            auto rotated = _mm256_permutevar8x32_ps (out[wide - 1], rotation);
            for (int g = wide - 1; g >= 0; --g)
            {
                // In the first and last steps a group none of whose lanes has a sample is left
                // out: its states stay, and what it would pass on reaches only lanes without a
                // sample. A group only some of whose lanes have one keeps the others' states.
                auto partial = false;
                if constexpr (edge)
                {
                    const auto firstFilter = 8 * g / Channels;
                    const auto lastFilter = juce::jmin ((8 * g + 7) / Channels, filterCount - 1);
                    if (t < firstFilter || t >= lastFilter + n)
                    {
                        rotated = g == 0 ? first : _mm256_permutevar8x32_ps (out[g - 1], rotation);
                        continue;
                    }
                    partial = t < lastFilter || t >= firstFilter + n;
                }

                const auto [next1, next2] = filterStep (g, rotated, first);
                if (partial)
                {
                    // A lane has a sample while 0 <= t - filter < n.
                    const auto filter = _mm256_srli_epi32 (_mm256_add_epi32 (laneIndex, _mm256_set1_epi32 (8 * g)), Channels - 1);
                    const auto valid = _mm256_castsi256_ps (_mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (t + 1), filter),
                                                                              _mm256_cmpgt_epi32 (filter, _mm256_set1_epi32 (t - n))));
                    state1[g] = _mm256_blendv_ps (state1[g], next1, valid);
                    state2[g] = _mm256_blendv_ps (state2[g], next2, valid);
                }
                else
                {
                    state1[g] = next1;
                    state2[g] = next2;
                }
            }

            if (t >= filterCount - 1)
                emit (t - (filterCount - 1));
        };

        for (int t = 0; t < steps; ++t)
            step (t, std::true_type());
    }

    // The states back into the filters, flushed: (s1, s2) of each lane side by side.
    const auto tiny = _mm256_set1_ps (1.0e-8f), minusTiny = _mm256_set1_ps (-1.0e-8f);
    const auto flushed = [&] (__m256 v) JOXTRAM_AVX2_TARGET_INLINE
    {
        const auto kept = _mm256_or_ps (_mm256_cmp_ps (v, minusTiny, _CMP_LT_OQ), _mm256_cmp_ps (v, tiny, _CMP_GT_OQ));
        return _mm256_and_ps (v, kept);
    };
    for (int g = 0; g < wide; ++g)
    {
        const auto s1 = flushed (state1[g]), s2 = flushed (state2[g]);
        const auto low = _mm256_unpacklo_ps (s1, s2), high = _mm256_unpackhi_ps (s1, s2);
        const __m128 pairs[4] = { _mm256_castps256_ps128 (low), _mm256_castps256_ps128 (high),
                                  _mm256_extractf128_ps (low, 1), _mm256_extractf128_ps (high, 1) };
        for (int r = 0; r < 8 && 8 * g + r < laneCount; ++r)
        {
            if (auto* f = lanes[8 * g + r])
            {
                // Lanes 0 1 | 2 3 in the lower halves, 4 5 | 6 7 in the upper ones.
                const auto& pair = pairs[(r / 4) * 2 + (r / 2) % 2];
                if (r % 2 == 0)
                    _mm_storel_pi (reinterpret_cast<__m64*> (&f->s1), pair);
                else
                    _mm_storeh_pi (reinterpret_cast<__m64*> (&f->s1), pair);
            }
        }
    }
    _mm256_zeroupper();
}

// A longer series goes through the block in runs of 24 lanes, one after another in place:
// every filter still sees its samples in order with the same arithmetic. With more
// registers of states than that the states leave the registers, and with short blocks a
// long run is mostly filling and draining.
template <int Groups, int Channels>
JOXTRAM_AVX2_TARGET void processWavefrontAvx2 (const std::array<Biquad*, (size_t) (4 * Groups)>& lanes,
                                               float* const* channels, int n, int gainedFilter,
                                               const std::array<float, 2>& gains) noexcept
{
    constexpr int laneCount = 4 * Groups;
    constexpr int runLanes = std::min (laneCount, 24);
    if (gainedFilter >= 0 && gainedFilter < runLanes / Channels)
        wavefrontRunAvx2<runLanes, Channels, true> (lanes.data(), channels, n, gainedFilter, gains);
    else
        wavefrontRunAvx2<runLanes, Channels, false> (lanes.data(), channels, n, gainedFilter, gains);

    if constexpr (laneCount > runLanes)
    {
        std::array<Biquad*, (size_t) (laneCount - runLanes)> rest;
        std::copy (lanes.begin() + runLanes, lanes.end(), rest.begin());
        static_assert ((laneCount - runLanes) % 4 == 0, "whole groups of four lanes");
        processWavefrontAvx2<(laneCount - runLanes) / 4, Channels> (rest, channels, n, gainedFilter - runLanes / Channels, gains);
    }
}
#endif

// A long series of filters on four lanes at once, as a wavefront: lane j of a group of four
// works on the sample j steps behind lane j - 1, taking that lane's output of the step
// before as its input, and the first lane of a group takes the last lane of the group
// before. Every filter still sees its samples in order with the same arithmetic, so the
// output is that of processCascade to the bit; each filter-sample costs about a quarter
// of the instructions. The first and last steps of a block, where some lanes have no
// sample, keep those lanes' states as they are.
//
// With two channels the lanes hold the filters in pairs, left then right, both channels of
// filter f working on the sample f steps behind: the same series on a stereo pair, each
// channel with its own filters, at the cost of one series of twice the length.
//
// lanes: 4 * Groups entries; entry k is filter k / Channels of channel k % Channels, in
// signal order; a null entry passes its input on. The input of filter gainedFilter (if
// any) is first multiplied by gains[c] on channel c.
//
// Kept in one piece for the same reason as wavefrontRunAvx2: its phases (load, the step
// as a lambda, store) share the states held in registers.
template <int Groups, int Channels>
inline void processWavefront (const std::array<Biquad*, (size_t) (4 * Groups)>& lanes, float* const* channels, int n,
                              int gainedFilter = -1, const std::array<float, 2>& gains = { 1.0f, 1.0f }) noexcept
{
    static_assert (Channels == 1 || Channels == 2, "one or two channels");
    constexpr int laneCount = 4 * Groups;
    constexpr int filterCount = laneCount / Channels;

#if JOXTRAM_SSE2
    if (n <= 0)
        return;

#if JOXTRAM_AMP_AVX2_WAVEFRONT
    if (wavefrontUsesAvx2())
    {
        processWavefrontAvx2<Groups, Channels> (lanes, channels, n, gainedFilter, gains);
        return;
    }
#endif

    WavefrontLanes<laneCount> w (lanes, Channels, gainedFilter, gains);
    const auto *b0 = w.b0, *b1 = w.b1, *b2 = w.b2, *a1 = w.a1, *a2 = w.a2, *scale = w.scale;
    auto *s1 = w.s1, *s2 = w.s2;

    __m128 state1[(size_t) Groups], state2[(size_t) Groups], out[(size_t) Groups];
    __m128i laneFilter[(size_t) Groups];
    for (int g = 0; g < Groups; ++g)
    {
        state1[g] = _mm_load_ps (s1 + 4 * g);
        state2[g] = _mm_load_ps (s2 + 4 * g);
        out[g] = _mm_setzero_ps();
        laneFilter[g] = Channels == 1 ? _mm_setr_epi32 (4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3)
                                      : _mm_setr_epi32 (2 * g, 2 * g, 2 * g + 1, 2 * g + 1);
    }

    const auto useScale = gainedFilter >= 0 && gainedFilter < filterCount;
    const auto steps = n + filterCount - 1;
    auto* x0 = channels[0];
    auto* x1 = channels[Channels - 1];

    // Step t; `edge` (a constant of each loop below) while some lanes have no sample.
    const auto step = [&] (int t, auto edgeTag) JOXTRAM_LAMBDA_INLINE
    {
        constexpr bool edge = decltype (edgeTag)::value;

        // The block's samples at step t: (x0, x1, -, -) with two channels.
        __m128 input;
        if (t < n)
            input = Channels == 1 ? _mm_load_ss (x0 + t) : _mm_unpacklo_ps (_mm_load_ss (x0 + t), _mm_load_ss (x1 + t));
        else
            input = _mm_setzero_ps();

        // From the last group down, so that each group still finds the output its
        // predecessor made in the step before. A group none of whose lanes has a sample
        // at this step is left out: its states stay, and what it would pass on reaches
        // only lanes without a sample. With short blocks most of the first and last steps
        // are such.
        for (int g = Groups - 1; g >= 0; --g)
        {
            // Whether only some of the group's lanes have a sample.
            auto partial = false;
            if constexpr (edge)
            {
                constexpr int filtersPerGroup = 4 / Channels;
                const auto firstFilter = filtersPerGroup * g, lastFilter = firstFilter + filtersPerGroup - 1;
                if (t < firstFilter || t >= lastFilter + n)
                    continue;
                partial = t < lastFilter || t >= firstFilter + n;
            }

            __m128 in;
            if constexpr (Channels == 1)
            {
                const auto from = g == 0 ? input : _mm_shuffle_ps (out[g - 1], out[g - 1], _MM_SHUFFLE (3, 3, 3, 3));
                in = _mm_move_ss (_mm_shuffle_ps (out[g], out[g], _MM_SHUFFLE (2, 1, 0, 0)), from);
            }
            else
            {
                in = g == 0 ? _mm_shuffle_ps (input, out[0], _MM_SHUFFLE (1, 0, 1, 0))
                            : _mm_shuffle_ps (out[g - 1], out[g], _MM_SHUFFLE (1, 0, 3, 2));
            }

            if (useScale)
                in = _mm_mul_ps (in, _mm_load_ps (scale + 4 * g));

            const auto y = _mm_add_ps (_mm_mul_ps (in, _mm_load_ps (b0 + 4 * g)), state1[g]);
            const auto next1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (in, _mm_load_ps (b1 + 4 * g)),
                                                       _mm_mul_ps (y, _mm_load_ps (a1 + 4 * g))),
                                           state2[g]);
            const auto next2 = _mm_sub_ps (_mm_mul_ps (in, _mm_load_ps (b2 + 4 * g)), _mm_mul_ps (y, _mm_load_ps (a2 + 4 * g)));
            out[g] = y;

            if (partial)
            {
                // A lane has a sample while 0 <= t - filter < n.
                const auto valid = _mm_castsi128_ps (_mm_and_si128 (_mm_cmplt_epi32 (laneFilter[g], _mm_set1_epi32 (t + 1)),
                                                                    _mm_cmpgt_epi32 (laneFilter[g], _mm_set1_epi32 (t - n))));
                state1[g] = _mm_or_ps (_mm_and_ps (valid, next1), _mm_andnot_ps (valid, state1[g]));
                state2[g] = _mm_or_ps (_mm_and_ps (valid, next2), _mm_andnot_ps (valid, state2[g]));
            }
            else
            {
                state1[g] = next1;
                state2[g] = next2;
            }
        }

        const auto done = t - (filterCount - 1);
        if (done >= 0)
        {
            const auto last = out[Groups - 1];
            if constexpr (Channels == 1)
            {
                _mm_store_ss (x0 + done, _mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
            }
            else
            {
                _mm_store_ss (x0 + done, _mm_movehl_ps (last, last));
                _mm_store_ss (x1 + done, _mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        }
    };

    // The wavefront filling, full (every lane has a sample), and draining.
    const auto filled = juce::jmin (filterCount - 1, steps);
    int t = 0;
    for (; t < filled; ++t)
        step (t, std::true_type());
    for (; t < n; ++t)
        step (t, std::false_type());
    for (; t < steps; ++t)
        step (t, std::true_type());

    for (int g = 0; g < Groups; ++g)
    {
        _mm_store_ps (s1 + 4 * g, state1[g]);
        _mm_store_ps (s2 + 4 * g, state2[g]);
    }

    w.storeStates (lanes);
#else
    for (int k = 0; k < laneCount; ++k)
    {
        auto* x = channels[k % Channels];
        if (k / Channels == gainedFilter)
            juce::FloatVectorOperations::multiply (x, gains[(size_t) (k % Channels)], n);
        if (auto* f = lanes[(size_t) k])
            f->process (x, n);
    }
#endif
}

template <int Groups>
inline void processWavefront (const std::array<Biquad*, (size_t) (4 * Groups)>& filters, float* x, int n,
                              int gainedFilter = -1, float gain = 1.0f) noexcept
{
    float* const channels[] = { x };
    processWavefront<Groups, 1> (filters, channels, n, gainedFilter, { gain, gain });
}

// A series of filters over a block. From three filters on, the wavefront's lanes do the
// work of four scalar filters for about the cost of one; fewer run from local copies.
template <size_t N>
inline void processCascade (const std::array<Biquad*, N>& filters, float* x, int n) noexcept
{
#if JOXTRAM_SSE2
    if constexpr (N >= 3)
    {
        constexpr auto groups = (int) (N + 3) / 4;
        std::array<Biquad*, (size_t) (4 * groups)> lanes {};
        std::copy (filters.begin(), filters.end(), lanes.begin());
        processWavefront<groups> (lanes, x, n);
        return;
    }
#endif

    LocalCascade<N> cascade (filters);
    for (int i = 0; i < n; ++i)
        x[i] = cascade (x[i]);
    cascade.store();
}

//==============================================================================
// The same passes on C chains at once (C is 1 or 2), each chain with its own filters and
// samples. Two chains' recursive filters run in one loop, so that one chain's feedback
// computes while the other's waits; every chain still does its own arithmetic in its own
// order, so each gets what it gets alone.
template <int C>
using ChainSamples = std::array<float*, (size_t) C>;

template <size_t N, int C>
using ChainFilters = std::array<std::array<Biquad*, N>, (size_t) C>;

template <size_t N, int C>
inline void processCascades (const ChainFilters<N, C>& filters, const ChainSamples<C>& x, int n) noexcept
{
    static_assert (C == 1 || C == 2, "one or two chains");

    if constexpr (C == 1)
    {
        processCascade<N> (filters[0], x[0], n);
    }
    else
    {
#if JOXTRAM_SSE2
        if constexpr (N >= 2)
        {
            // Both chains' filters in pairs on the wavefront's lanes: with the same number of
            // pass-through lanes at the end as one chain's wavefront. Two filters a chain
            // already fill a group of four lanes.
            constexpr auto groups = (int) (2 * N + 3) / 4;
            std::array<Biquad*, (size_t) (4 * groups)> lanes {};
            for (size_t k = 0; k < N; ++k)
            {
                lanes[2 * k] = filters[0][k];
                lanes[2 * k + 1] = filters[1][k];
            }
            float* const channels[] = { x[0], x[1] };
            processWavefront<groups, 2> (lanes, channels, n);
            return;
        }
#endif

        LocalCascade<N> a (filters[0]), b (filters[1]);
        auto* xa = x[0];
        auto* xb = x[1];
        for (int i = 0; i < n; ++i)
        {
            xa[i] = a (xa[i]);
            xb[i] = b (xb[i]);
        }
        a.store();
        b.store();
    }
}

template <int C>
inline void processFilters (const std::array<Biquad*, (size_t) C>& filters, const ChainSamples<C>& x, int n) noexcept
{
    ChainFilters<1, C> cascades;
    for (size_t c = 0; c < (size_t) C; ++c)
        cascades[c] = { filters[c] };
    processCascades<1, C> (cascades, x, n);
}

template <int C>
inline std::array<LocalCascade<1>, (size_t) C> localFilters (const std::array<Biquad*, (size_t) C>& filters) noexcept
{
    if constexpr (C == 1)
        return { LocalCascade<1> ({ filters[0] }) };
    else
        return { LocalCascade<1> ({ filters[0] }), LocalCascade<1> ({ filters[1] }) };
}

// x + (f (x) - x) * w: per chain c a filter crossfaded in by the weight weight (c, i).
template <int C, typename Weight>
JOXTRAM_STAGE_BODY void blendFilteredChains (const std::array<Biquad*, (size_t) C>& filters, const ChainSamples<C>& x, int n,
                                 Weight&& weight) noexcept
{
    auto f = localFilters<C> (filters);

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c)
        {
            auto& v = x[(size_t) c][i];
            v = v + (f[(size_t) c] (v) - v) * weight (c, i);
        }

    for (auto& cascade : f)
        cascade.store();
}

//==============================================================================
// The peak level detector of juce::dsp::BallisticsFilter, with its coefficients and its
// arithmetic, as a plain struct whose per-sample step the compiler can inline: the JUCE
// class takes a call and a bounds-checked lookup for every sample.
struct PeakFollower
{
    float attack = 0.0f, release = 0.0f, level = 0.0f;

    void setTimes (double sampleRate, float attackMs, float releaseMs) noexcept
    {
        const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        const auto coefficient = [expFactor] (float ms) { return ms < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / ms); };
        attack = coefficient (attackMs);
        release = coefficient (releaseMs);
    }

    void reset() noexcept { level = 0.0f; }

    JOXTRAM_STAGE_BODY float next (float x) noexcept
    {
        const auto a = std::abs (x);
        const auto c = a > level ? attack : release;
        level = a + c * (level - a);
        return level;
    }
};

//==============================================================================
// A delay with linear interpolation that reads like juce::dsp::DelayLine<float, Linear>
// (the same limits, the same interpolation arithmetic) but takes a block at a time from a
// straight history buffer: the JUCE class spends two integer divisions and two calls on
// every sample.
class LinearDelay
{
public:
    // At most maxDelay samples of delay (at least 3, as in JUCE's class), blocks of at
    // most maxBlock samples. Allocates.
    void prepare (int maxDelay, int maxBlock)
    {
        historyLength = juce::jmax (4, maxDelay + 1);
        blockCapacity = juce::jmax (1, maxBlock);

        // Room for many blocks past the history: the history slides along the buffer and is
        // moved back to its start only when a block no longer fits, which takes four
        // histories' worth of samples at least: the move costs little per sample.
        buffer.assign ((size_t) (historyLength + blockCapacity + 4 * juce::jmax (blockCapacity, historyLength)), 0.0f);
        start = 0;
        setDelay (delay);
    }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        start = 0;
    }

    void setDelay (float samples) noexcept
    {
        delay = juce::jlimit (0.0f, (float) (historyLength - 1), samples);
        delayInt = (int) std::floor (delay);
        delayFrac = delay - (float) delayInt;
    }

    // In place; n at most the prepared block size.
    void process (float* x, int n) noexcept
    {
        jassert (n <= blockCapacity);
        n = juce::jmin (n, blockCapacity);
        if (n <= 0)
            return;

        if ((size_t) (start + historyLength + n) > buffer.size())
        {
            std::memmove (buffer.data(), buffer.data() + start, sizeof (float) * (size_t) historyLength);
            start = 0;
        }

        auto* now = buffer.data() + start + historyLength;
        std::copy (x, x + n, now);

        const auto* newer = now - delayInt;
        const auto frac = delayFrac;
        for (int i = 0; i < n; ++i)
        {
            const auto value1 = newer[i];
            const auto value2 = newer[i - 1];
            x[i] = value1 + frac * (value2 - value1);
        }

        start += n;
    }

private:
    // From start: historyLength past samples, oldest first, then the block.
    std::vector<float> buffer;
    int start = 0, historyLength = 4, blockCapacity = 1;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};

//==============================================================================
// Decibels to a linear factor; -100 dB or below is silence.
inline float dbToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB);
}

// A corner close to Nyquist turns a bilinear design unstable or meaningless; every design
// is kept at or below 0.45 of the rate.
inline float designFrequency (double rate, float hz) noexcept
{
    const auto limit = (float) (0.45 * rate);
    return hz >= limit ? limit : hz;
}

// Shelf and peak designs divide by the root of the gain: a zero factor stays just above it.
inline float designGain (float factor) noexcept
{
    return factor > 1.0e-5f ? factor : 1.0e-5f;
}

// A new design keeps the filter's state, so a design can change while the signal runs.
inline void assign (Biquad& f, const std::array<float, 6>& design) noexcept
{
    f.setDesign (design);
}

//==============================================================================
// Second-order designs that single precision can hold. A corner far below the rate puts
// both poles just inside z = 1, and how far inside they stay is 1 + a1 + a2: about the
// square of the corner's angle, a few steps of a float at high rates (a 25 Hz high-pass
// at 768 kHz: a third of one). Worked out in floats, that sum comes out wherever the
// rounding takes it, onto or past the unit circle, where the filter grows without bound,
// and a corner in the low hundreds of hertz lands a tenth off. Above the usual rates every
// design is therefore worked out in double precision and rounded with care, and so is any
// design at the usual rates that floats would put on the edge (a very low corner); the
// others stay exactly as they have always been, so a session at a usual rate keeps its
// sound to the bit.
namespace SectionDesign
{
inline constexpr double floatStep = 1.0 / 8388608.0; // 2^-23: a float's step just above 1
// Below this many steps the float design's corner can be a tenth or more off.
inline constexpr double wellHeldSteps = 4.0;
// The highest of the usual rates, up to which the float designs stand.
inline constexpr double highestUsualRate = 192000.0;

// Whether a { b0, b1, b2, a0, a1, a2 } design, normalised as Biquad::setDesign does it,
// keeps its poles well inside the unit circle.
inline bool holdsItsPoles (const std::array<float, 6>& d) noexcept
{
    const auto a0Inv = d[3] != 0.0f ? 1.0f / d[3] : 0.0f;
    const auto a1 = (double) (d[4] * a0Inv), a2 = (double) (d[5] * a0Inv);
    const auto margin = wellHeldSteps * floatStep;
    return 1.0 + a1 + a2 >= margin && 1.0 - a1 + a2 >= margin && 1.0 - a2 >= margin;
}

// value moved by `steps` floats (towards +inf when positive).
inline float stepped (float value, int steps) noexcept
{
    for (; steps > 0; --steps)
        value = std::nextafter (value, std::numeric_limits<float>::infinity());
    for (; steps < 0; ++steps)
        value = std::nextafter (value, -std::numeric_limits<float>::infinity());
    return value;
}

// A double-precision design rounded to floats (a0 = 1) so that the poles stay inside the
// unit circle with 1 + a1 + a2 as close to its true value as floats allow, and the gain
// at 0 Hz stays the design's: a high-pass keeps its zero there exactly, a peak its unity
// gain. Where the true sum is smaller than the smallest step a float sum can take, it
// takes that step: the corner rises to the lowest one the rate leaves (about 30 Hz at
// 768 kHz for a Q of 0.7).
inline std::array<float, 6> roundedWithCare (const std::array<double, 6>& d) noexcept
{
    const auto a0 = d[3] != 0.0 ? d[3] : 1.0;
    const auto b0 = d[0] / a0, b2 = d[2] / a0, a2 = d[5] / a0;
    // Summed before dividing: the sums are what must come out right.
    const auto poleSum = (d[3] + d[4] + d[5]) / a0;
    const auto zeroSum = (d[0] + d[1] + d[2]) / a0;

    // Candidates next to the nearest float, the nearest first: a tie keeps it.
    constexpr int order[] { 0, -1, 1, -2, 2 };

    auto a1f = 0.0f, a2f = 0.0f;
    auto bestError = std::numeric_limits<double>::infinity();
    for (const auto step : order)
    {
        const auto candidate2 = stepped ((float) a2, step);
        const auto candidate1 = (float) (poleSum - 1.0 - (double) candidate2);
        const auto error = std::abs (1.0 + (double) candidate1 + (double) candidate2 - poleSum);
        if (error < bestError)
        {
            bestError = error;
            a1f = candidate1;
            a2f = candidate2;
        }
    }

    // Strictly inside the stability triangle: |a2| < 1 and |a1| < 1 + a2.
    if (a2f >= 1.0f)
        a2f = std::nextafter (1.0f, 0.0f);
    for (int guard = 0; guard < 64 && 1.0 + (double) a1f + (double) a2f <= 0.0; ++guard)
        a1f = std::nextafter (a1f, 2.0f);
    for (int guard = 0; guard < 64 && 1.0 - (double) a1f + (double) a2f <= 0.0; ++guard)
        a1f = std::nextafter (a1f, -2.0f);

    const auto heldPoleSum = 1.0 + (double) a1f + (double) a2f;
    const auto wantedZeroSum = poleSum > 0.0 ? zeroSum / poleSum * heldPoleSum : zeroSum;

    const auto b0f = (float) b0;
    auto b1f = 0.0f, b2f = 0.0f;
    bestError = std::numeric_limits<double>::infinity();
    for (const auto step : order)
    {
        const auto candidate2 = stepped ((float) b2, step);
        const auto candidate1 = (float) (wantedZeroSum - (double) b0f - (double) candidate2);
        const auto error = std::abs ((double) b0f + (double) candidate1 + (double) candidate2 - wantedZeroSum);
        if (error < bestError)
        {
            bestError = error;
            b1f = candidate1;
            b2f = candidate2;
        }
    }

    return { b0f, b1f, b2f, 1.0f, a1f, a2f };
}

// `make (zero)` gives the design at `rate` in the numeric type of `zero`: up to the usual
// rates the float design when it holds its poles, else the double one rounded with care.
template <typename Make>
std::array<float, 6> design (double rate, Make&& make) noexcept
{
    if (rate <= highestUsualRate)
    {
        const std::array<float, 6> single = make (0.0f);
        if (holdsItsPoles (single))
            return single;
    }
    return roundedWithCare (make (0.0));
}

template <typename Numeric>
using Designs = juce::dsp::IIR::ArrayCoefficients<Numeric>;
} // namespace SectionDesign

inline void makePassThrough (Biquad& f) noexcept
{
    assign (f, { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
}

inline void designHighPass (Biquad& f, double rate, float hz, float q) noexcept
{
    const auto corner = designFrequency (rate, hz);
    assign (f, SectionDesign::design (rate, [&] (auto zero)
    {
        return SectionDesign::Designs<decltype (zero)>::makeHighPass (rate, corner, q);
    }));
}

inline void designLowPass (Biquad& f, double rate, float hz, float q) noexcept
{
    const auto corner = designFrequency (rate, hz);
    assign (f, SectionDesign::design (rate, [&] (auto zero)
    {
        return SectionDesign::Designs<decltype (zero)>::makeLowPass (rate, corner, q);
    }));
}

inline void designBandPass (Biquad& f, double rate, float hz, float q) noexcept
{
    const auto corner = designFrequency (rate, hz);
    assign (f, SectionDesign::design (rate, [&] (auto zero)
    {
        return SectionDesign::Designs<decltype (zero)>::makeBandPass (rate, corner, q);
    }));
}

inline void designLowShelf (Biquad& f, double rate, float hz, float q, float gain) noexcept
{
    const auto corner = designFrequency (rate, hz);
    const auto factor = designGain (gain);
    assign (f, SectionDesign::design (rate, [&] (auto zero)
    {
        return SectionDesign::Designs<decltype (zero)>::makeLowShelf (rate, corner, q, factor);
    }));
}

inline void designHighShelf (Biquad& f, double rate, float hz, float q, float gain) noexcept
{
    const auto corner = designFrequency (rate, hz);
    const auto factor = designGain (gain);
    assign (f, SectionDesign::design (rate, [&] (auto zero)
    {
        return SectionDesign::Designs<decltype (zero)>::makeHighShelf (rate, corner, q, factor);
    }));
}

inline void designPeak (Biquad& f, double rate, float hz, float q, float gain) noexcept
{
    const auto corner = designFrequency (rate, hz);
    const auto factor = designGain (gain);
    assign (f, SectionDesign::design (rate, [&] (auto zero)
    {
        return SectionDesign::Designs<decltype (zero)>::makePeakFilter (rate, corner, q, factor);
    }));
}

//==============================================================================
template <typename Processor>
inline void run (Processor& processor, float* x, int n) noexcept
{
    float* channels[] = { x };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    processor.process (juce::dsp::ProcessContextReplacing<float> (block));
}

inline void run (Biquad& filter, float* x, int n) noexcept
{
    filter.process (x, n);
}

// A gain stage at rest multiplies by its target, as its per-sample ramp would, in a loop
// the calling stage's build vectorises (a unit gain changes nothing and is skipped).
inline void run (juce::dsp::Gain<float>& gain, float* x, int n) noexcept
{
    if (gain.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            x[i] = gain.processSample (x[i]);
        return;
    }

    const auto g = gain.getGainLinear();
    if (g == 1.0f)
        return;

    for (int i = 0; i < n; ++i)
        x[i] *= g;
}

inline void run (GainStage& gain, float* x, int n) noexcept
{
    run (static_cast<juce::dsp::Gain<float>&> (gain), x, n);
}

// The factor for a loop of the calling stage to multiply its samples by, instead of a loop
// of the gain's own: at rest the gain's target (the products run makes), while it glides 1
// after running it here sample by sample. With short blocks each loop costs more in its
// set-up than in its products. A unit factor changes no value the arithmetic after it
// reads (a denormal input the processor reads as zero becomes that zero).
inline float gainForLoop (juce::dsp::Gain<float>& gain, float* x, int n) noexcept
{
    if (gain.isSmoothing())
    {
        run (gain, x, n);
        return 1.0f;
    }
    return gain.getGainLinear();
}

// A waveshaping curve applied per sample, inlined (no call through a pointer per sample).
template <typename Curve>
JOXTRAM_STAGE_BODY void shape (float* x, int n, Curve&& curve) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = curve (x[i]);
}

inline void copy (float* dest, const float* source, int n) noexcept
{
    juce::FloatVectorOperations::copy (dest, source, n);
}

// The ramp's next n values. At rest every next value is its target: one fill, and the loops
// that read the values can then vectorise.
JOXTRAM_STAGE_BODY void fillRamp (juce::SmoothedValue<float>& ramp, float* dest, int n) noexcept
{
    if (! ramp.isSmoothing())
    {
        std::fill (dest, dest + n, ramp.getTargetValue());
        return;
    }

    // A local copy: the ramp's value stays in a register instead of going through memory
    // for every sample.
    auto local = ramp;
    for (int i = 0; i < n; ++i)
        dest[i] = local.getNextValue();
    ramp = local;
}

// Per sample x = dry + r (x - dry), r the ramp's next value.
inline void blendWithDry (float* x, const float* dry, int n, juce::SmoothedValue<float>& ramp) noexcept
{
    auto local = ramp;
    for (int i = 0; i < n; ++i)
    {
        const auto r = local.getNextValue();
        x[i] = dry[i] + r * (x[i] - dry[i]);
    }
    ramp = local;
}

// A stage that a switch turns on and off. The switch sets the ramp's target; a stage at
// rest and off is skipped; while the ramp moves the stage's input is kept in dry, to be
// crossfaded with its output afterwards.
enum class SwitchedStage
{
    skip,
    run,
    blend
};

inline SwitchedStage beginSwitchedStage (juce::SmoothedValue<float>& ramp, bool on, float* dry, const float* x, int n) noexcept
{
    ramp.setTargetValue (on ? 1.0f : 0.0f);

    if (ramp.isSmoothing())
    {
        copy (dry, x, n);
        return SwitchedStage::blend;
    }

    return ramp.getTargetValue() > 0.5f ? SwitchedStage::run : SwitchedStage::skip;
}

// The same for a stage that forgets what it held when it stops: clearHistory runs in the
// first block it is skipped.
template <typename ClearHistory>
inline SwitchedStage beginSwitchedStage (juce::SmoothedValue<float>& ramp, RestWatch& rest, bool on, float* dry,
                                         const float* x, int n, ClearHistory&& clearHistory) noexcept
{
    const auto stage = beginSwitchedStage (ramp, on, dry, x, n);
    if (rest.stops (stage != SwitchedStage::skip))
        clearHistory();
    return stage;
}

// floor (seconds x rate) ramp steps; the tiny offset keeps exact products such as
// 0.023 s x 48000 Hz from landing one step short through rounding.
inline int rampSteps (double seconds, double rate) noexcept
{
    const auto steps = std::floor (seconds * rate + 1.0e-6);
    return steps > 0.0 ? (int) steps : 0;
}

// A ramp at rest at the given value, with the given number of steps.
inline void setStill (juce::SmoothedValue<float>& ramp, int steps, float value) noexcept
{
    ramp.reset (steps);
    ramp.setCurrentAndTargetValue (value);
}

// A ramp's glide: its step count, or none while glides are instant, when every new target
// applies at once. Either way the ramp comes to rest at its target.
inline void setGlideSteps (juce::SmoothedValue<float>& ramp, int steps, bool instant) noexcept
{
    ramp.reset (instant ? 0 : steps);
}

// The same for a gain stage's ramp, given in seconds.
inline void setGlideSeconds (juce::dsp::Gain<float>& gain, double seconds, bool instant) noexcept
{
    gain.setRampDurationSeconds (instant ? 0.0 : seconds);
}

template <typename T>
inline T clampLowFirst (T value, T low, T high) noexcept
{
    // Below the lower bound (or NaN) gives the lower bound, otherwise capped at the upper.
    return ! (value >= low) ? low : (value > high ? high : value);
}
} // namespace AmpDsp
