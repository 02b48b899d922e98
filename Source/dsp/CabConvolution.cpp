#include "CabConvolution.h"
#include "AmpDsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

// Processors that have AVX sum the segments' products eight bins to a register, chosen at
// run time.

namespace
{
// Bins summed together in registers by accumulateOlderBlocks (four SSE vectors each of
// real and imaginary parts).
constexpr int accumulationWidth = 16;

// A header may claim any length; nothing longer than this (about six minutes at 48 kHz)
// is read.
constexpr juce::int64 longestReadableResponse = 1 << 24;

juce::AudioBuffer<float> unitImpulse()
{
    juce::AudioBuffer<float> impulse (1, 1);
    impulse.setSample (0, 0, 1.0f);
    return impulse;
}

// What JUCE's convolution keeps of a response: from the first to the last sample at or
// above -80 dB; a response below that everywhere becomes one silent sample.
juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& response)
{
    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    const auto n = response.getNumSamples();
    const auto* samples = response.getReadPointer (0);

    int begin = 0;
    while (begin < n && ! (std::abs (samples[begin]) >= threshold))
        ++begin;

    if (begin == n)
    {
        juce::AudioBuffer<float> silent (1, 1);
        silent.clear();
        return silent;
    }

    int end = n;
    while (end > begin && ! (std::abs (samples[end - 1]) >= threshold))
        --end;

    juce::AudioBuffer<float> result (1, juce::jmax (1, end - begin));
    result.copyFrom (0, 0, samples + begin, result.getNumSamples());
    return result;
}

// JUCE's convolution resamples a response with a ResamplingAudioSource, to the length
// rounded from n / (source rate / target rate).
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& response, double sourceRate, double targetRate)
{
    if (sourceRate == targetRate)
        return response;

    const auto ratio = sourceRate / targetRate;
    juce::AudioBuffer<float> original = response;
    juce::MemoryAudioSource memorySource (original, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, 1);

    const auto length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, sourceRate);

    juce::AudioBuffer<float> result (1, length);
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}

// JUCE's energy normalisation: the response scaled to 0.125 over the root of its energy.
// JUCE normalises a response after resampling it, where its energy grows with the number
// of samples, so that a cabinet would play 3 dB louder at every doubling of the rate;
// here it is made at the response's own rate.
void normalise (juce::AudioBuffer<float>& response)
{
    const auto* samples = response.getReadPointer (0);
    auto energy = 0.0f;
    for (int i = 0; i < response.getNumSamples(); ++i)
        energy = energy + samples[i] * samples[i];

    const auto factor = energy < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (energy);
    juce::FloatVectorOperations::multiply (response.getWritePointer (0), factor, response.getNumSamples());
}
// The sums over segments first to last - 1 of the products of two spectra, sixteen bins from
// b0 on, in registers: segment k's response at hRe, hIm + k * stride, the input it meets
// at inRe, inIm + offsets[k]. The sums are stored at sumRe, sumIm + b0.
void sumSixteenBins (const float* inRe, const float* inIm, const int* offsets, const float* hRe, const float* hIm,
                     int stride, int first, int last, int b0, float* sumRe, float* sumIm) noexcept
{
#if JOXTRAM_SSE2
    __m128 re[4], im[4];
    for (int v = 0; v < 4; ++v)
        re[v] = im[v] = _mm_setzero_ps();
#else
    float re[16] = {}, im[16] = {};
#endif
    for (int k = first; k < last; ++k)
    {
        const auto* xr = inRe + offsets[k] + b0;
        const auto* xi = inIm + offsets[k] + b0;
        const auto* hr = hRe + k * stride + b0;
        const auto* hi = hIm + k * stride + b0;
#if JOXTRAM_SSE2
        for (int v = 0; v < 4; ++v)
        {
            const auto a = _mm_loadu_ps (xr + 4 * v), b = _mm_loadu_ps (xi + 4 * v);
            const auto c = _mm_loadu_ps (hr + 4 * v), d = _mm_loadu_ps (hi + 4 * v);
            re[v] = _mm_add_ps (re[v], _mm_sub_ps (_mm_mul_ps (a, c), _mm_mul_ps (b, d)));
            im[v] = _mm_add_ps (im[v], _mm_add_ps (_mm_mul_ps (a, d), _mm_mul_ps (b, c)));
        }
#else
        for (int i = 0; i < 16; ++i)
        {
            re[i] = re[i] + (xr[i] * hr[i] - xi[i] * hi[i]);
            im[i] = im[i] + (xr[i] * hi[i] + xi[i] * hr[i]);
        }
#endif
    }
#if JOXTRAM_SSE2
    for (int v = 0; v < 4; ++v)
    {
        _mm_storeu_ps (sumRe + b0 + 4 * v, re[v]);
        _mm_storeu_ps (sumIm + b0 + 4 * v, im[v]);
    }
#else
    std::copy (re, re + 16, sumRe + b0);
    std::copy (im, im + 16, sumIm + b0);
#endif
}

// A piece's samples from one buffer to another, in the loop itself: the pieces are short,
// and a call to the library's copy costs more than the copy.
inline void copySamples (const float* from, float* to, int n) noexcept
{
    int i = 0;
#if JOXTRAM_SSE2
    for (; i + 8 <= n; i += 8)
    {
        const auto a = _mm_loadu_ps (from + i), b = _mm_loadu_ps (from + i + 4);
        _mm_storeu_ps (to + i, a);
        _mm_storeu_ps (to + i + 4, b);
    }
#endif
    for (; i < n; ++i)
        to[i] = from[i];
}
} // namespace

//==============================================================================
CabConvolution::CabConvolution()
    : loadedResponse (unitImpulse())
{
}

void CabConvolution::loadImpulseResponse (const void* fileData, size_t fileSize, Trim trim, Normalise normaliseResponse)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (fileData, fileSize, false)));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > longestReadableResponse
        || ! (reader->sampleRate > 0.0))
    {
        // Played at whatever rate prepare() brings: the signal passes unchanged.
        loadImpulseResponse (unitImpulse(), 0.0, Trim::no, Normalise::no);
        return;
    }

    juce::AudioBuffer<float> response (1, (int) reader->lengthInSamples);
    reader->read (response.getArrayOfWritePointers(), 1, 0, response.getNumSamples());
    loadImpulseResponse (std::move (response), reader->sampleRate, trim, normaliseResponse);
}

void CabConvolution::loadImpulseResponse (juce::AudioBuffer<float>&& response, double responseRate, Trim trim, Normalise normaliseResponse)
{
    if (response.getNumChannels() < 1 || response.getNumSamples() < 1)
        response = unitImpulse();

    if (response.getNumChannels() > 1)
    {
        juce::AudioBuffer<float> mono (1, response.getNumSamples());
        mono.copyFrom (0, 0, response, 0, 0, response.getNumSamples());
        response = std::move (mono);
    }

    loadedResponse = trim == Trim::yes ? trimmed (response) : std::move (response);
    loadedRate = responseRate;
    loadedNormalise = normaliseResponse;
}

//==============================================================================
void CabConvolution::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    const auto rate = processSpec.sampleRate;
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;

    // A rate of 0 stands for "the rate it is played at".
    const auto sourceRate = loadedRate > 0.0 ? loadedRate : rate;
    auto response = loadedResponse;
    if (loadedNormalise == Normalise::yes)
        normalise (response);

    // At r times its own rate a response has r times the samples in the same time, and
    // their sum at any frequency grows by r: scaled by 1 / r, it keeps the gain it has at
    // its own rate.
    response = resampled (response, sourceRate, rate);
    if (sourceRate != rate)
        response.applyGain ((float) (sourceRate / rate));

    preparedResponse.assign (response.getReadPointer (0), response.getReadPointer (0) + response.getNumSamples());

    blockSize = juce::nextPowerOfTwo (juce::jmax (smallestBlock, (int) processSpec.maximumBlockSize));
    fftSize = blockSize > 128 ? 2 * blockSize : 4 * blockSize;
    segmentLength = fftSize - blockSize;
    blocksPerSegment = segmentLength / blockSize;

    // The head takes the response up to where the first level begins.
    auto firHead = false;
    const auto partitions = chooseLevels ((int) preparedResponse.size(), blockSize, firHead);
    levels.clear();
    levels.resize (partitions.size());
    levelInput.assign (partitions.empty() ? 0 : (size_t) (3 * partitions.back()), 0.0f);
    for (size_t j = 0; j < partitions.size(); ++j)
    {
        const auto end = j + 1 < partitions.size() ? 2 * partitions[j + 1] : (int) preparedResponse.size();
        prepareLevel (levels[j], partitions[j], 2 * partitions[j], end, juce::jmax (1, partitions[j] / blockSize));
    }

    const auto length = partitions.empty() ? (int) preparedResponse.size() : 2 * partitions.front();
    firTaps.clear();
    firHistory.clear();
    if (firHead)
    {
        // The taps reversed, so that each output is a plain dot product over the history.
        firTaps.assign (preparedResponse.rend() - length, preparedResponse.rend());
        firHistory.assign ((size_t) (length - 1 + firHistoryBlocks * blockSize), 0.0f);
    }
    numSegments = juce::jmax (1, (length + segmentLength - 1) / segmentLength);

    // Segment k meets the input block k * blocksPerSegment blocks back.
    ringLength = (numSegments - 1) * blocksPerSegment + 1;

    const auto bins = fftSize / 2 + 1;
    paddedBins = (bins + accumulationWidth - 1) / accumulationWidth * accumulationWidth;

    forward = std::make_unique<FftPlan> (fftSize, FftPlan::Kind::realToComplex, -1);
    inverse = std::make_unique<FftPlan> (fftSize, FftPlan::Kind::complexToReal, 1);

    transform.assign ((size_t) fftSize + 2, 0.0f);
    responseRe.assign ((size_t) (numSegments * paddedBins), 0.0f);
    responseIm.assign ((size_t) (numSegments * paddedBins), 0.0f);

    // The inverse transform returns N times the signal: the 1 / N goes into the spectra.
    const auto scale = 1.0f / (float) fftSize;
    for (int k = 0; k < numSegments; ++k)
    {
        std::fill (transform.begin(), transform.end(), 0.0f);
        const auto start = k * segmentLength;
        const auto count = juce::jmin (segmentLength, length - start);
        std::copy (preparedResponse.begin() + start, preparedResponse.begin() + start + count, transform.begin());
        forward->transformRealToComplex (transform.data(), transform.data());

        auto* re = responseRe.data() + k * paddedBins;
        auto* im = responseIm.data() + k * paddedBins;
        for (int b = 0; b < bins; ++b)
        {
            re[b] = transform[(size_t) (2 * b)] * scale;
            im[b] = transform[(size_t) (2 * b + 1)] * scale;
        }
    }

    inputRe.assign ((size_t) (ringLength * paddedBins), 0.0f);
    inputIm.assign ((size_t) (ringLength * paddedBins), 0.0f);
    olderOffsets.assign ((size_t) numSegments, 0);
    nextOffsets.assign ((size_t) numSegments, 0);
#if JOXTRAM_AVX
    useAvx = __builtin_cpu_supports ("avx");
#endif
    olderRe.assign ((size_t) paddedBins, 0.0f);
    olderIm.assign ((size_t) paddedBins, 0.0f);
    nextRe.assign ((size_t) paddedBins, 0.0f);
    nextIm.assign ((size_t) paddedBins, 0.0f);
    blockInput.assign ((size_t) blockSize, 0.0f);
    overlap.assign ((size_t) (fftSize - blockSize), 0.0f);

    // The transform served the response's spectra: all of it is cleared.
    memory.heard();
    reset();
}

template <typename Visit>
void CabConvolution::visitHistory (Visit&& visit) noexcept
{
    for (auto* v : { &inputRe, &inputIm, &olderRe, &olderIm, &nextRe, &nextIm, &blockInput, &overlap, &transform, &firHistory, &levelInput })
        visit (v->data(), v->size());

    for (auto& level : levels)
        for (auto* v : { &level.inputRe, &level.inputIm, &level.sumRe, &level.sumIm, &level.transforms, &level.spare })
            visit (v->data(), v->size());
}

void CabConvolution::restartPositions() noexcept
{
    // With the ring silent, every sum the next block needs is +0, as if made here.
    pairedHalf = 0;
    levelInputPosition = 0;
    firStart = 0;

    blockPosition = 0;
    currentBlock = 0;

    for (auto& level : levels)
    {
        level.position = 0;
        level.newerFrame = level.olderFrame = 0;
        level.making = 0;
        level.newest = 0;
        // Nothing is being made: the first frame's work starts when its input is complete.
        level.stepsDone = (int) level.steps.size();
    }
}

void CabConvolution::reset() noexcept
{
    if (! memory.isClear())
        visitHistory ([] (float* data, size_t count) JOXTRAM_LAMBDA_INLINE { std::fill (data, data + count, 0.0f); });
    restartPositions();
    memory.cleared();
}

void CabConvolution::beginForgetting() noexcept
{
    memory.beginForgetting();
}

bool CabConvolution::forget (size_t& budget) noexcept
{
    if (memory.isClear())
        return true;
    if (! memory.erase (budget, [this] (auto&& visit) JOXTRAM_LAMBDA_INLINE { visitHistory (visit); }))
        return false;

    restartPositions();
    memory.cleared();
    return true;
}

//==============================================================================
void CabConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();
    if (n <= 0 || block.getNumChannels() == 0)
        return;

    auto* x = block.getChannelPointer (0);

    if (forward == nullptr)
    {
        block.clear();
        return;
    }

    process (x, x, n);

    for (size_t ch = 1; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::copy (block.getChannelPointer (ch), x, n);
}

void CabConvolution::process (const float* in, float* out, int n) noexcept
{
    memory.heard();

    if (forward == nullptr)
    {
        std::fill (out, out + juce::jmax (0, n), 0.0f);
        return;
    }

    for (int done = 0; done < n;)
    {
        // A piece never crosses the end of a block, nor so the end of a level's frame.
        const auto piece = juce::jmin (n - done, blockSize - blockPosition);
        feedLevels (in + done, piece);
        if (firTaps.empty())
        {
            processPiece (in + done, out + done, piece);
        }
        else
        {
            processFirPiece (in + done, out + done, piece);
            blockPosition = blockPosition + piece < blockSize ? blockPosition + piece : 0;
        }
        addLevels (out + done, piece);
        done += piece;
    }
}

JOXTRAM_AVX_CLONES void CabConvolution::processPiece (const float* in, float* out, int numSamples) noexcept
{
    const auto bins = fftSize / 2 + 1;
    auto* t = transform.data();

    // The block so far, zero-padded, into the frequency domain and its ring slot. A
    // whole block in one piece is transformed where it stands; pieces gather in blockInput.
    const auto filled = blockPosition + numSamples;
    const auto* block = in;
    if (filled < blockSize || blockPosition > 0)
    {
        copySamples (in, blockInput.data() + blockPosition, numSamples);
        block = blockInput.data();
    }
    forward->transformZeroPaddedRealToComplex (block, filled, t);

    auto* xr = inputRe.data() + currentBlock * paddedBins;
    auto* xi = inputIm.data() + currentBlock * paddedBins;
    splitSpectrum (t, xr, xi, bins, useAvx);

    // The older blocks' share changes only when a new block begins.
    if (blockPosition == 0)
        accumulateOlderBlocks();

    const auto* hr = responseRe.data();
    const auto* hi = responseIm.data();
    int first = 0;
#if JOXTRAM_AVX
    if (useAvx)
        first = addFirstSegmentAvx (xr, xi, t, bins);
#endif
#if JOXTRAM_SSE2
    for (; first + 4 <= bins; first += 4)
    {
        const auto a = _mm_loadu_ps (xr + first), b = _mm_loadu_ps (xi + first);
        const auto c = _mm_loadu_ps (hr + first), d = _mm_loadu_ps (hi + first);
        const auto re = _mm_sub_ps (_mm_add_ps (_mm_loadu_ps (olderRe.data() + first), _mm_mul_ps (a, c)), _mm_mul_ps (b, d));
        const auto im = _mm_add_ps (_mm_add_ps (_mm_loadu_ps (olderIm.data() + first), _mm_mul_ps (a, d)), _mm_mul_ps (b, c));
        _mm_storeu_ps (t + 2 * first, _mm_unpacklo_ps (re, im));
        _mm_storeu_ps (t + 2 * first + 4, _mm_unpackhi_ps (re, im));
    }
#endif
    for (int b = first; b < bins; ++b)
    {
        t[2 * b] = olderRe[(size_t) b] + xr[b] * hr[b] - xi[b] * hi[b];
        t[2 * b + 1] = olderIm[(size_t) b] + xr[b] * hi[b] + xi[b] * hr[b];
    }
    inverse->transformComplexToReal (t, t);

    for (int i = 0; i < numSamples; ++i)
        out[i] = t[blockPosition + i] + overlap[(size_t) (blockPosition + i)];

    blockPosition = filled;
    if (blockPosition < blockSize)
        return;

    // The block is complete: what it leaves beyond its end joins the overlap.
    // Its first part adds to what earlier blocks left there (read ahead of the writes).
    const auto tail = fftSize - blockSize;
    const auto carried = tail - blockSize;
    auto* o = overlap.data();
    for (int j = 0; j < carried; ++j)
        o[j] = t[blockSize + j] + o[j + blockSize];
    for (int j = juce::jmax (0, carried); j < tail; ++j)
        o[j] = t[blockSize + j] + 0.0f;

    blockPosition = 0;
    currentBlock = currentBlock + 1 < ringLength ? currentBlock + 1 : 0;
}

void CabConvolution::accumulateOlderBlocks() noexcept
{
    // Where the input block each segment meets sits in the ring, once for all bins.
    for (int k = 1; k < numSegments; ++k)
    {
        auto slot = currentBlock - k * blocksPerSegment;
        if (slot < 0)
            slot += ringLength;
        olderOffsets[(size_t) k] = slot * paddedBins;
        nextOffsets[(size_t) k] = (slot + 1 < ringLength ? slot + 1 : 0) * paddedBins;
    }

#if JOXTRAM_AVX
    if (useAvx)
    {
        if (pairsBlocks())
            sumOlderBlockPairsAvx();
        else
            sumOlderBlocksAvx();
        return;
    }
#endif

    static_assert (accumulationWidth == 16, "the sums run sixteen bins at a time");
    for (int b0 = 0; b0 < paddedBins; b0 += accumulationWidth)
        sumSixteenBins (inputRe.data(), inputIm.data(), olderOffsets.data(), responseRe.data(), responseIm.data(), paddedBins,
                        1, numSegments, b0, olderRe.data(), olderIm.data());
}

static_assert (CabConvolution::smallestBlock % 16 == 0, "the plain head sums sixteen outputs at a time");

void CabConvolution::processFirPiece (const float* in, float* x, int numSamples) noexcept
{
    // The history holds the last taps - 1 inputs, then this piece; it moves back to the
    // start of its buffer only when the buffer's end is reached.
    const auto taps = (int) firTaps.size();
    if (firStart + taps - 1 + blockSize > (int) firHistory.size())
    {
        std::copy (firHistory.begin() + firStart, firHistory.begin() + firStart + taps - 1, firHistory.begin());
        firStart = 0;
    }
    auto* history = firHistory.data() + firStart;
    copySamples (in, history + taps - 1, numSamples);

    // Each output sums its products from the oldest input on, sixteen outputs at a time (a
    // last group may read past the piece into the history's spare room; those outputs are
    // dropped). Every form sums in the same order, so all give the same samples.
    for (int start = 0; start < numSamples; start += firGroup)
    {
        // A whole group goes straight to the piece (its inputs are in the history by now).
        float sums[firGroup];
        const auto whole = numSamples - start >= firGroup;
        auto* to = whole ? x + start : sums;
#if JOXTRAM_AVX
        if (useAvx)
            sumFirGroupAvx (history + start, to);
        else
#endif
            sumFirGroup (history + start, to);
        if (! whole)
            std::copy (sums, sums + numSamples - start, x + start);
    }

    firStart += numSamples;
}

void CabConvolution::sumFirGroup (const float* in, float* sums) const noexcept
{
    const auto taps = (int) firTaps.size();
    const auto* h = firTaps.data();
#if JOXTRAM_SSE2
    __m128 acc[firGroup / 4];
    for (auto& a : acc)
        a = _mm_setzero_ps();
    for (int k = 0; k < taps; ++k)
    {
        const auto tap = _mm_set1_ps (h[k]);
        for (int v = 0; v < firGroup / 4; ++v)
            acc[v] = _mm_add_ps (acc[v], _mm_mul_ps (tap, _mm_loadu_ps (in + k + 4 * v)));
    }
    for (int v = 0; v < firGroup / 4; ++v)
        _mm_storeu_ps (sums + 4 * v, acc[v]);
#else
    for (int i = 0; i < firGroup; ++i)
        sums[i] = 0.0f;
    for (int k = 0; k < taps; ++k)
        for (int i = 0; i < firGroup; ++i)
            sums[i] = sums[i] + h[k] * in[k + i];
#endif
}

//==============================================================================
std::vector<int> CabConvolution::chooseLevels (int length, int headBlock, bool& firHead)
{
    // Estimated instructions per sample, from measurement: a product of two bins about 1;
    // a real transform of N points about N log2 N times 2.3 up to 64 points, 0.9 up to 256,
    // 0.45 above; a piece of the head about 200 besides; a level's copies about 4 a sample.
    const auto transformCost = [] (int points)
    {
        const auto factor = points <= 64 ? 2.3 : (points <= 256 ? 0.9 : 0.45);
        return factor * (double) points * std::log2 ((double) points);
    };

    const auto headCost = [&] (int headLength)
    {
        const auto n = headBlock > 128 ? 2 * headBlock : 4 * headBlock;
        const auto segments = juce::jmax (1, (headLength + n - headBlock - 1) / (n - headBlock));
        return (segments * (n / 2 + 1) + 2.0 * transformCost (n) + 200.0) / headBlock;
    };

    const auto levelCost = [&] (int partition, int start, int end)
    {
        const auto segments = (end - start + partition - 1) / partition;
        return (segments * (partition + 1) + 2.0 * transformCost (2 * partition)) / partition + 4.0;
    };

    // Partitions from the head's block, 64 at least (smaller transforms cost more than the
    // estimate), up to 4096 (for responses of up to a few seconds at 192 kHz the estimates
    // favour no larger one); any rising series of them is a candidate.
    std::vector<int> sizes;
    for (auto p = juce::jmax (smallestPartition, headBlock); p <= largestPartition; p *= 2)
        if (2 * p < length)
            sizes.push_back (p);

    // With the smallest blocks the start of the response may rather be summed plainly, as
    // a filter of up to 128 taps: about half an instruction a tap and sample.
    const auto firCost = [&] (int taps) { return headBlock <= 2 * smallestBlock && taps <= 128 ? 0.5 * taps + 8.0 : 1.0e9; };

    const auto plainCost = headCost (length);
    auto best = juce::jmin (plainCost, firCost (length));
    auto bestIsFir = firCost (length) < plainCost;
    std::vector<int> chosen;
    static_assert ((largestPartition / smallestPartition) == 1 << (maxLevels - 1), "one level of each size at most");

    for (unsigned mask = 1; mask < (1u << sizes.size()); ++mask)
    {
        std::vector<int> partitions;
        for (size_t k = 0; k < sizes.size(); ++k)
            if ((mask & (1u << k)) != 0)
                partitions.push_back (sizes[k]);

        auto cost = 0.0;
        for (size_t j = 0; j < partitions.size(); ++j)
            cost += levelCost (partitions[j], 2 * partitions[j], j + 1 < partitions.size() ? 2 * partitions[j + 1] : length);

        const auto fir = firCost (2 * partitions.front()) < headCost (2 * partitions.front());
        cost += fir ? firCost (2 * partitions.front()) : headCost (2 * partitions.front());

        if (cost < best)
        {
            best = cost;
            bestIsFir = fir;
            chosen = partitions;
        }
    }

    // Levels only where they pay: the plain head has no uneven blocks at all.
    if (! (best < 0.95 * plainCost))
    {
        firHead = false;
        return {};
    }

    firHead = bestIsFir;
    return chosen;
}

void CabConvolution::prepareLevel (Level& level, int partition, int start, int end, int stepsPerFrame)
{
    const auto size = 2 * partition;
    level.partition = partition;
    level.numSegments = (end - start + partition - 1) / partition;
    level.bins = partition + 1;
    level.paddedBins = (level.bins + accumulationWidth - 1) / accumulationWidth * accumulationWidth;
#if JOXTRAM_AVX
    level.useAvx = __builtin_cpu_supports ("avx");
#endif
    level.forward = std::make_unique<FftPlan> (size, FftPlan::Kind::realToComplex, -1);
    level.inverse = std::make_unique<FftPlan> (size, FftPlan::Kind::complexToReal, 1);

    const auto spectra = (size_t) (level.numSegments * level.paddedBins);
    level.responseRe.assign (spectra, 0.0f);
    level.responseIm.assign (spectra, 0.0f);
    level.inputRe.assign (spectra, 0.0f);
    level.inputIm.assign (spectra, 0.0f);
    level.inputOffsets.assign ((size_t) level.numSegments, 0);
    level.sumRe.assign ((size_t) level.paddedBins, 0.0f);
    level.sumIm.assign ((size_t) level.paddedBins, 0.0f);
    level.transforms.assign ((size_t) (2 * (size + 2)), 0.0f);
    level.spare.assign ((size_t) size + 2, 0.0f);

    auto* work = level.transform (0);
    const auto scale = 1.0f / (float) size;
    for (int k = 0; k < level.numSegments; ++k)
    {
        std::fill (work, work + size + 2, 0.0f);
        const auto from = start + k * partition;
        const auto count = juce::jmin (partition, end - from);
        std::copy (preparedResponse.begin() + from, preparedResponse.begin() + from + count, work);
        level.forward->transformRealToComplex (work, work);

        auto* re = level.responseRe.data() + k * level.paddedBins;
        auto* im = level.responseIm.data() + k * level.paddedBins;
        for (int b = 0; b < level.bins; ++b)
        {
            re[b] = work[2 * b] * scale;
            im[b] = work[2 * b + 1] * scale;
        }
    }
    std::fill (work, work + size + 2, 0.0f);

    // A frame's work in steps of about equal cost, about one to each block of the frame
    // (estimated instructions: a transform's pass about four a value, a product of two
    // bins one and a half, moving a bin one; no step of much less than five hundred).
    const auto transformCost = [] (int points) { return 4.0 * points * std::log2 ((double) points) / 2.0 + 4.0 * points; };
    const auto frameCost = 2.0 * transformCost (size) + 1.5 * level.numSegments * level.paddedBins + 2.0 * level.bins;
    const auto stepCost = juce::jmax (500.0, frameCost / juce::jmax (1, stepsPerFrame));

    auto valuesPerPiece = 16;
    while (valuesPerPiece * 2 * 4 <= stepCost)
        valuesPerPiece *= 2;
    level.forwardPieces = level.forward->makePieces (valuesPerPiece);
    level.backwardPieces = level.inverse->makePieces (valuesPerPiece);

    const auto binsPerMove = juce::jmax (16, (int) stepCost / 16 * 16);
    const auto binsPerSlice = juce::jlimit (16, level.paddedBins, (int) (stepCost / (1.5 * level.numSegments)) / 16 * 16);

    using Kind = Level::Step::Kind;
    level.steps.clear();
    std::vector<juce::int64> costBefore; // [step]: estimated cost of the steps before it
    juce::int64 cost = 0;
    const auto addStep = [&level, &cost, &costBefore] (Kind kind, int begin, int stepEnd, double estimate)
    {
        level.steps.push_back ({ kind, begin, stepEnd });
        costBefore.push_back (cost);
        cost += juce::jmax ((juce::int64) 1, (juce::int64) estimate);
    };

    for (size_t i = 0; i < level.forwardPieces.size(); ++i)
        addStep (Kind::forward, (int) i, (int) i + 1, 4.0 * level.forwardPieces[i].values);
    for (int b = 0; b < level.bins; b += binsPerMove)
        addStep (Kind::split, b, juce::jmin (level.bins, b + binsPerMove), juce::jmin (binsPerMove, level.bins - b));
    for (int b = 0; b < level.paddedBins; b += binsPerSlice)
    {
        const auto sliceEnd = juce::jmin (level.paddedBins, b + binsPerSlice);
        addStep (Kind::products, b, sliceEnd, 1.5 * level.numSegments * (sliceEnd - b));
    }
    for (int b = 0; b < level.bins; b += binsPerMove)
        addStep (Kind::interleave, b, juce::jmin (level.bins, b + binsPerMove), juce::jmin (binsPerMove, level.bins - b));
    for (size_t i = 0; i < level.backwardPieces.size(); ++i)
        addStep (Kind::backward, (int) i, (int) i + 1, 4.0 * level.backwardPieces[i].values);

    // A step is due once the cost before it lies below cost * position / partition, rounded
    // down: from the first position p with (cost before + 1) * partition <= cost * p. Each
    // is due by the frame's end.
    level.dueAt.clear();
    for (const auto before : costBefore)
        level.dueAt.push_back ((int) (((before + 1) * partition + cost - 1) / cost));
    level.dueAt.push_back (std::numeric_limits<int>::max());
}

void CabConvolution::feedLevels (const float* in, int numSamples) noexcept
{
    // The ring's length is a multiple of the block, which no piece crosses.
    if (levelInput.empty())
        return;

    copySamples (in, levelInput.data() + levelInputPosition, numSamples);
    levelInputPosition += numSamples;
    if (levelInputPosition == (int) levelInput.size())
        levelInputPosition = 0;
}

void CabConvolution::addLevels (float* out, int numSamples) noexcept
{
    // Every level's share in one pass over the piece, added level by level in order as
    // separate passes would add them, so the same sums.
    const float* shares[maxLevels];
    const auto count = (int) levels.size();
    for (int j = 0; j < count; ++j)
    {
        auto& level = levels[(size_t) j];
        shares[j] = level.transform (1 - level.making) + level.partition + level.position;
    }

    int i = 0;
#if JOXTRAM_AVX
    if (useAvx)
        i = addSharesAvx (out, shares, count, numSamples);
#endif
#if JOXTRAM_SSE2
    for (; i + 4 <= numSamples; i += 4)
    {
        auto sum = _mm_loadu_ps (out + i);
        for (int j = 0; j < count; ++j)
            sum = _mm_add_ps (sum, _mm_loadu_ps (shares[j] + i));
        _mm_storeu_ps (out + i, sum);
    }
#endif
    for (; i < numSamples; ++i)
    {
        auto sum = out[i];
        for (int j = 0; j < count; ++j)
            sum = sum + shares[j][i];
        out[i] = sum;
    }

    const auto* input = levelInput.data();
    const auto levelRingLength = (int) levelInput.size();
    for (auto& level : levels)
    {
        // The frame being made keeps pace with the input: by the end of this frame's input
        // all its steps are done.
        level.position += numSamples;
        while (level.dueAt[(size_t) level.stepsDone] <= level.position)
            level.runStep (level.steps[(size_t) level.stepsDone++], input);

        if (level.position < level.partition)
            continue;

        // The frame's input is complete: what was being made is heard from the next sample
        // on, and the frame just completed is made next.

        // The frame just completed ends where the ring is written next; the ring's length
        // is a multiple of every partition.
        level.making = 1 - level.making;
        level.newerFrame = (levelInputPosition > 0 ? levelInputPosition : levelRingLength) - level.partition;
        level.olderFrame = (level.newerFrame > 0 ? level.newerFrame : levelRingLength) - level.partition;
        level.position = 0;
        level.stepsDone = 0;
    }
}

void CabConvolution::Level::runStep (const Step& step, const float* input) noexcept
{
    auto* t = transform (making);

    switch (step.kind)
    {
        case Step::Kind::forward:
            // The last two frames of input.
            forward->runForwardPiece (forwardPieces[(size_t) step.begin], input + olderFrame, input + newerFrame, t);
            return;

        case Step::Kind::split:
        {
            if (step.begin == 0)
            {
                newest = newest + 1 < numSegments ? newest + 1 : 0;

                // Segment k meets the spectrum k frames back.
                for (int k = 0, slot = newest; k < numSegments; ++k, slot = slot > 0 ? slot - 1 : numSegments - 1)
                    inputOffsets[(size_t) k] = slot * paddedBins;
            }

            const auto offset = newest * paddedBins + step.begin;
            splitSpectrum (t + 2 * step.begin, inputRe.data() + offset, inputIm.data() + offset, step.end - step.begin, useAvx);
            return;
        }

        case Step::Kind::products:
#if JOXTRAM_AVX
            if (useAvx)
            {
                sumSliceAvx (step.begin, step.end);
                return;
            }
#endif
            sumSlice (step.begin, step.end);
            return;

        case Step::Kind::interleave:
            interleaveSpectrum (sumRe.data() + step.begin, sumIm.data() + step.begin, t + 2 * step.begin, step.end - step.begin, useAvx);
            return;

        case Step::Kind::backward:
            inverse->runBackwardPiece (backwardPieces[(size_t) step.begin], t, spare.data(), t);
            return;
    }
}

void CabConvolution::splitSpectrum (const float* t, float* xr, float* xi, int bins, bool avx) noexcept
{
    int first = 0;
#if JOXTRAM_AVX
    if (avx)
        first = splitSpectrumAvx (t, xr, xi, bins);
#else
    juce::ignoreUnused (avx);
#endif
#if JOXTRAM_SSE2
    for (; first + 4 <= bins; first += 4)
    {
        const auto lower = _mm_loadu_ps (t + 2 * first), upper = _mm_loadu_ps (t + 2 * first + 4);
        _mm_storeu_ps (xr + first, _mm_shuffle_ps (lower, upper, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (xi + first, _mm_shuffle_ps (lower, upper, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (int b = first; b < bins; ++b)
    {
        xr[b] = t[2 * b];
        xi[b] = t[2 * b + 1];
    }
}

void CabConvolution::interleaveSpectrum (const float* xr, const float* xi, float* t, int bins, bool avx) noexcept
{
    int first = 0;
#if JOXTRAM_AVX
    if (avx)
        first = interleaveSpectrumAvx (xr, xi, t, bins);
#else
    juce::ignoreUnused (avx);
#endif
#if JOXTRAM_SSE2
    for (; first + 4 <= bins; first += 4)
    {
        const auto re = _mm_loadu_ps (xr + first), im = _mm_loadu_ps (xi + first);
        _mm_storeu_ps (t + 2 * first, _mm_unpacklo_ps (re, im));
        _mm_storeu_ps (t + 2 * first + 4, _mm_unpackhi_ps (re, im));
    }
#endif
    for (int b = first; b < bins; ++b)
    {
        t[2 * b] = xr[b];
        t[2 * b + 1] = xi[b];
    }
}

// Segment k meets the spectrum k frames back; the sums run from segment 0 up, sixteen bins
// at a time in registers.
void CabConvolution::Level::sumSlice (int begin, int end) noexcept
{
    for (int b0 = begin; b0 < end; b0 += 16)
        sumSixteenBins (inputRe.data(), inputIm.data(), inputOffsets.data(), responseRe.data(), responseIm.data(), paddedBins,
                        0, numSegments, b0, sumRe.data(), sumIm.data());
}

#if JOXTRAM_AVX
// The same sums as the SSE2 loop, lane for lane: AVX without FMA rounds every product and
// sum exactly as SSE2 does.
JOXTRAM_AVX_TARGET int CabConvolution::splitSpectrumAvx (const float* t, float* xr, float* xi, int bins) noexcept
{
    int first = 0;
    for (; first + 8 <= bins; first += 8)
    {
        const auto lower = _mm256_loadu_ps (t + 2 * first), upper = _mm256_loadu_ps (t + 2 * first + 8);
        const auto a = _mm256_permute2f128_ps (lower, upper, 0x20), b = _mm256_permute2f128_ps (lower, upper, 0x31);
        _mm256_storeu_ps (xr + first, _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm256_storeu_ps (xi + first, _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    _mm256_zeroupper();
    return first;
}

JOXTRAM_AVX_TARGET int CabConvolution::interleaveSpectrumAvx (const float* xr, const float* xi, float* t, int bins) noexcept
{
    int first = 0;
    for (; first + 8 <= bins; first += 8)
    {
        const auto re = _mm256_loadu_ps (xr + first), im = _mm256_loadu_ps (xi + first);
        // unpack works within each half: (0 1 | 4 5) and (2 3 | 6 7) pairs, put in order.
        const auto low = _mm256_unpacklo_ps (re, im), high = _mm256_unpackhi_ps (re, im);
        _mm256_storeu_ps (t + 2 * first, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (t + 2 * first + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }
    _mm256_zeroupper();
    return first;
}

JOXTRAM_AVX_TARGET int CabConvolution::addSharesAvx (float* out, const float* const* shares, int count, int numSamples) noexcept
{
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        auto sum = _mm256_loadu_ps (out + i);
        for (int j = 0; j < count; ++j)
            sum = _mm256_add_ps (sum, _mm256_loadu_ps (shares[j] + i));
        _mm256_storeu_ps (out + i, sum);
    }
    _mm256_zeroupper();
    return i;
}

JOXTRAM_AVX_TARGET void CabConvolution::Level::sumSliceAvx (int begin, int end) noexcept
{
    // The sums of `vectors` registers of eight bins from b0 on: thirty-two bins at a time
    // where the run allows (each segment's own work, finding its spectrum, shared by more
    // bins), sixteen at its end. Each bin sums its segments in the same order either way.
    const auto sumBins = [this] (int b0, auto vectors) JOXTRAM_AVX_TARGET_INLINE
    {
        constexpr int count = decltype (vectors)::value;
        __m256 re[(size_t) count], im[(size_t) count];
        for (int v = 0; v < count; ++v)
            re[v] = im[v] = _mm256_setzero_ps();

        const auto* hr = responseRe.data() + b0;
        const auto* hi = responseIm.data() + b0;
        const auto* inRe = inputRe.data() + b0;
        const auto* inIm = inputIm.data() + b0;
        for (int k = 0; k < numSegments; ++k, hr += paddedBins, hi += paddedBins)
        {
            const auto* xr = inRe + inputOffsets[(size_t) k];
            const auto* xi = inIm + inputOffsets[(size_t) k];
            for (int v = 0; v < count; ++v)
            {
                // The input's parts in registers; the response's are read with the products.
                auto a = _mm256_loadu_ps (xr + 8 * v), b = _mm256_loadu_ps (xi + 8 * v);
                asm ("" : "+x" (a), "+x" (b));
                const auto c = _mm256_loadu_ps (hr + 8 * v), d = _mm256_loadu_ps (hi + 8 * v);
                re[v] = _mm256_add_ps (re[v], _mm256_sub_ps (_mm256_mul_ps (a, c), _mm256_mul_ps (b, d)));
                im[v] = _mm256_add_ps (im[v], _mm256_add_ps (_mm256_mul_ps (a, d), _mm256_mul_ps (b, c)));
            }
        }
        for (int v = 0; v < count; ++v)
        {
            _mm256_storeu_ps (sumRe.data() + b0 + 8 * v, re[v]);
            _mm256_storeu_ps (sumIm.data() + b0 + 8 * v, im[v]);
        }
    };

    static_assert (smallestPartition % 16 == 0, "the bins below P fill whole registers");
    // The bins below P in registers; the last bin, half a period per sample, alone (the
    // padding past it is never read), each sum in the same order as in a register.
    const auto vectorEnd = juce::jmin (end, partition);
    auto b0 = begin;
    for (; b0 + 32 <= vectorEnd; b0 += 32)
        sumBins (b0, std::integral_constant<int, 4>());
    for (; b0 < vectorEnd; b0 += 16)
        sumBins (b0, std::integral_constant<int, 2>());

    if (begin <= partition && partition < end)
    {
        auto re = 0.0f, im = 0.0f;
        const auto* hr = responseRe.data() + partition;
        const auto* hi = responseIm.data() + partition;
        for (int k = 0; k < numSegments; ++k, hr += paddedBins, hi += paddedBins)
        {
            const auto offset = inputOffsets[(size_t) k] + partition;
            const auto a = inputRe[(size_t) offset], b = inputIm[(size_t) offset];
            re = re + (a * *hr - b * *hi);
            im = im + (a * *hi + b * *hr);
        }
        sumRe[(size_t) partition] = re;
        sumIm[(size_t) partition] = im;
    }
    _mm256_zeroupper();
}

JOXTRAM_AVX_TARGET void CabConvolution::sumFirGroupAvx (const float* in, float* sums) const noexcept
{
    const auto taps = (int) firTaps.size();
    const auto* h = firTaps.data();
    auto low = _mm256_setzero_ps(), high = _mm256_setzero_ps();
    // Sixteen taps a turn (the loop's own work cost as much as the products), in the same
    // order. The compiler is kept from reading ahead of each four taps (their reads wait
    // for the sums so far): it would run out of registers.
    const auto* x = in;
    const auto* t = h;
    const auto fourTaps = [&low, &high] (const float* p, const float* w) JOXTRAM_AVX_TARGET_INLINE
    {
        asm ("" : "+x" (low), "+x" (high) : : "memory");
        low = _mm256_add_ps (low, _mm256_mul_ps (_mm256_broadcast_ss (w), _mm256_loadu_ps (p)));
        high = _mm256_add_ps (high, _mm256_mul_ps (_mm256_broadcast_ss (w), _mm256_loadu_ps (p + 8)));
        low = _mm256_add_ps (low, _mm256_mul_ps (_mm256_broadcast_ss (w + 1), _mm256_loadu_ps (p + 1)));
        high = _mm256_add_ps (high, _mm256_mul_ps (_mm256_broadcast_ss (w + 1), _mm256_loadu_ps (p + 9)));
        low = _mm256_add_ps (low, _mm256_mul_ps (_mm256_broadcast_ss (w + 2), _mm256_loadu_ps (p + 2)));
        high = _mm256_add_ps (high, _mm256_mul_ps (_mm256_broadcast_ss (w + 2), _mm256_loadu_ps (p + 10)));
        low = _mm256_add_ps (low, _mm256_mul_ps (_mm256_broadcast_ss (w + 3), _mm256_loadu_ps (p + 3)));
        high = _mm256_add_ps (high, _mm256_mul_ps (_mm256_broadcast_ss (w + 3), _mm256_loadu_ps (p + 11)));
    };

    for (const auto* end = h + taps / 16 * 16; t != end; x += 16, t += 16)
    {
        fourTaps (x, t);
        fourTaps (x + 4, t + 4);
        fourTaps (x + 8, t + 8);
        fourTaps (x + 12, t + 12);
    }
    for (const auto* end = h + taps / 4 * 4; t != end; x += 4, t += 4)
        fourTaps (x, t);

    for (auto k = (int) (t - h); k < taps; ++k)
    {
        const auto tap = _mm256_set1_ps (h[k]);
        low = _mm256_add_ps (low, _mm256_mul_ps (tap, _mm256_loadu_ps (in + k)));
        high = _mm256_add_ps (high, _mm256_mul_ps (tap, _mm256_loadu_ps (in + k + 8)));
    }
    _mm256_storeu_ps (sums, low);
    _mm256_storeu_ps (sums + 8, high);
    _mm256_zeroupper();
}

JOXTRAM_AVX_TARGET int CabConvolution::addFirstSegmentAvx (const float* xr, const float* xi, float* t, int bins) const noexcept
{
    const auto* hr = responseRe.data();
    const auto* hi = responseIm.data();
    int first = 0;
    for (; first + 8 <= bins; first += 8)
    {
        auto a = _mm256_loadu_ps (xr + first), b = _mm256_loadu_ps (xi + first);
        asm ("" : "+x" (a), "+x" (b)); // loaded once, as in the sums
        const auto c = _mm256_loadu_ps (hr + first), d = _mm256_loadu_ps (hi + first);
        const auto re = _mm256_sub_ps (_mm256_add_ps (_mm256_loadu_ps (olderRe.data() + first), _mm256_mul_ps (a, c)), _mm256_mul_ps (b, d));
        const auto im = _mm256_add_ps (_mm256_add_ps (_mm256_loadu_ps (olderIm.data() + first), _mm256_mul_ps (a, d)), _mm256_mul_ps (b, c));
        // unpack works within each half: (0 1 | 4 5) and (2 3 | 6 7) pairs, put in order.
        const auto low = _mm256_unpacklo_ps (re, im), high = _mm256_unpackhi_ps (re, im);
        _mm256_storeu_ps (t + 2 * first, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (t + 2 * first + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }
    _mm256_zeroupper();
    return first;
}

JOXTRAM_AVX_TARGET void CabConvolution::sumOlderBlocksAvx() noexcept
{
    // The sums of `vectors` registers of eight bins from b0 on.
    const auto sumBins = [this] (int b0, auto vectors) JOXTRAM_AVX_TARGET_INLINE
    {
        constexpr int count = decltype (vectors)::value;
        __m256 sumRe[(size_t) count], sumIm[(size_t) count];
        for (int v = 0; v < count; ++v)
            sumRe[v] = sumIm[v] = _mm256_setzero_ps();

        for (int k = 1; k < numSegments; ++k)
        {
            const auto* xr = inputRe.data() + olderOffsets[(size_t) k] + b0;
            const auto* xi = inputIm.data() + olderOffsets[(size_t) k] + b0;
            const auto* hr = responseRe.data() + k * paddedBins + b0;
            const auto* hi = responseIm.data() + k * paddedBins + b0;

            for (int v = 0; v < count; ++v)
            {
                // The input's parts loaded once into registers (the compiler would rather
                // read every factor again with each product, and the loads then set the
                // pace); the response's parts are read with the products.
                auto a = _mm256_loadu_ps (xr + 8 * v), b = _mm256_loadu_ps (xi + 8 * v);
                asm ("" : "+x" (a), "+x" (b));
                const auto c = _mm256_loadu_ps (hr + 8 * v), d = _mm256_loadu_ps (hi + 8 * v);
                sumRe[v] = _mm256_add_ps (sumRe[v], _mm256_sub_ps (_mm256_mul_ps (a, c), _mm256_mul_ps (b, d)));
                sumIm[v] = _mm256_add_ps (sumIm[v], _mm256_add_ps (_mm256_mul_ps (a, d), _mm256_mul_ps (b, c)));
            }
        }

        for (int v = 0; v < count; ++v)
        {
            _mm256_storeu_ps (olderRe.data() + b0 + 8 * v, sumRe[v]);
            _mm256_storeu_ps (olderIm.data() + b0 + 8 * v, sumIm[v]);
        }
    };

    // Sixteen bins to a pass: the four sums and the four loads of a step fit the sixteen
    // registers. Wider passes spill sums to the stack, and each addition then waits for
    // a store and a load.
    const auto bins = fftSize / 2 + 1;
    int b0 = 0;
    for (; b0 + accumulationWidth < bins; b0 += accumulationWidth)
        sumBins (b0, std::integral_constant<int, 2>());

    sumLastBinsAvx (b0);
    _mm256_zeroupper();
}

// The bins count one more than a power of two: the last one, half a period per sample,
// takes a pass of four rather than sixteen.
JOXTRAM_AVX_TARGET void CabConvolution::sumLastBinsAvx (int b0) noexcept
{
    const auto bins = fftSize / 2 + 1;
    for (; b0 < bins; b0 += 4)
    {
        auto sumRe = _mm_setzero_ps(), sumIm = _mm_setzero_ps();
        for (int k = 1; k < numSegments; ++k)
        {
            const auto* xr = inputRe.data() + olderOffsets[(size_t) k] + b0;
            const auto* xi = inputIm.data() + olderOffsets[(size_t) k] + b0;
            const auto* hr = responseRe.data() + k * paddedBins + b0;
            const auto* hi = responseIm.data() + k * paddedBins + b0;
            const auto a = _mm_loadu_ps (xr), b = _mm_loadu_ps (xi);
            const auto c = _mm_loadu_ps (hr), d = _mm_loadu_ps (hi);
            sumRe = _mm_add_ps (sumRe, _mm_sub_ps (_mm_mul_ps (a, c), _mm_mul_ps (b, d)));
            sumIm = _mm_add_ps (sumIm, _mm_add_ps (_mm_mul_ps (a, d), _mm_mul_ps (b, c)));
        }
        _mm_storeu_ps (olderRe.data() + b0, sumRe);
        _mm_storeu_ps (olderIm.data() + b0, sumIm);
    }
}

bool CabConvolution::pairsBlocks() const noexcept
{
    // The next block's sums read blocks two and more back, all complete by now; with one
    // block to a segment they would read this block before its last piece has come.
    const auto bins = fftSize / 2 + 1;
    return blocksPerSegment >= 2 && numSegments > 1 && (bins - 1) % 16 == 0;
}

JOXTRAM_AVX_TARGET void CabConvolution::sumOlderBlockPairsAvx() noexcept
{
    // The half made with the previous block is this block's now; the other half is made
    // here, for this block and the next.
    std::swap (olderRe, nextRe);
    std::swap (olderIm, nextIm);

    const auto bins = fftSize / 2 + 1;
    const auto split = (bins - 1) / 2;
    const auto begin = pairedHalf == 0 ? 0 : split;
    const auto end = pairedHalf == 0 ? split : bins - 1;
    pairedHalf ^= 1;

    for (int b0 = begin; b0 < end; b0 += 8)
    {
        auto re0 = _mm256_setzero_ps(), im0 = re0, re1 = re0, im1 = re0;
        for (int k = 1; k < numSegments; ++k)
        {
            // The response's parts, which both blocks' products take, in registers; the
            // inputs' are read with the products.
            auto c = _mm256_loadu_ps (responseRe.data() + k * paddedBins + b0);
            auto d = _mm256_loadu_ps (responseIm.data() + k * paddedBins + b0);
            asm ("" : "+x" (c), "+x" (d));
            const auto a0 = _mm256_loadu_ps (inputRe.data() + olderOffsets[(size_t) k] + b0);
            const auto b0v = _mm256_loadu_ps (inputIm.data() + olderOffsets[(size_t) k] + b0);
            const auto a1 = _mm256_loadu_ps (inputRe.data() + nextOffsets[(size_t) k] + b0);
            const auto b1 = _mm256_loadu_ps (inputIm.data() + nextOffsets[(size_t) k] + b0);
            re0 = _mm256_add_ps (re0, _mm256_sub_ps (_mm256_mul_ps (a0, c), _mm256_mul_ps (b0v, d)));
            im0 = _mm256_add_ps (im0, _mm256_add_ps (_mm256_mul_ps (a0, d), _mm256_mul_ps (b0v, c)));
            re1 = _mm256_add_ps (re1, _mm256_sub_ps (_mm256_mul_ps (a1, c), _mm256_mul_ps (b1, d)));
            im1 = _mm256_add_ps (im1, _mm256_add_ps (_mm256_mul_ps (a1, d), _mm256_mul_ps (b1, c)));
        }
        _mm256_storeu_ps (olderRe.data() + b0, re0);
        _mm256_storeu_ps (olderIm.data() + b0, im0);
        _mm256_storeu_ps (nextRe.data() + b0, re1);
        _mm256_storeu_ps (nextIm.data() + b0, im1);
    }

    sumLastBinsAvx (bins - 1);
    _mm256_zeroupper();
}
#endif
