#pragma once

#include "FftPlan.h"
#include "HistoryEraser.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The cabinet convolution: one channel through one impulse response, with no latency.
//
// The impulse response is read, trimmed, resampled and normalised as
// juce::dsp::Convolution does it (so a cabinet sounds the same), but for one thing: the
// energy normalisation is made at the response's own rate, and a resampled response is
// scaled by the ratio of the rates, so that a cabinet plays at the same level at every
// rate (JUCE normalises after resampling, 3 dB louder per doubling of the rate). At the
// response's own rate the two are the same to the bit. Its start, the head, is convolved
// with JUCE's uniformly partitioned overlap-add scheme: blocks of B samples
// (the prepared block size, 16 at least), transforms of 4B (2B above 128), the response
// cut into segments of the transform size less B. What is our own is the arithmetic: each
// block is transformed once, the products of all segments are summed bin by bin in
// registers rather than array by array, and the transforms work on half spectra directly.
//
// With small blocks a long response would need thousands of segments, each multiplied on
// every block. There the head may instead be a plain filter of up to 128 taps (at 16 and
// 32-sample blocks), and the response past it goes to levels of larger partitions
// (non-uniform partitioning): a level of partition P takes the response from 2P on, so
// each of its frames of P input samples has P samples of time before its share is heard;
// its transforms and products are spread over those P samples in steps, block by block,
// and nothing is added to the latency. prepare() picks the levels that cost least for
// the block size and the response (often none at 128 samples and above).
//
// Loading and prepare() allocate and belong to the message thread (or to a time when
// audio is stopped); process() allocates nothing.
class CabConvolution
{
public:
    enum class Trim
    {
        no,
        yes
    };

    enum class Normalise
    {
        no,
        yes
    };

    CabConvolution();

    // An audio file's bytes (any format of JUCE's basic set; its first channel). Data that
    // no reader understands loads a unit impulse. Takes effect at the next prepare().
    void loadImpulseResponse (const void* fileData, size_t fileSize, Trim trim, Normalise normalise);

    // A response at its own sample rate (its first channel). Takes effect at the next prepare().
    void loadImpulseResponse (juce::AudioBuffer<float>&& response, double responseRate, Trim trim, Normalise normalise);

    // Resamples and normalises the loaded response for the prepared rate and partitions it
    // for the prepared maximum block size; clears the signal history.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Clears the signal history (at no cost when nothing was processed since it was last
    // cleared).
    void reset() noexcept;

    // The same over several calls, for a convolution that stops while its memory is too
    // large to clear within a short block: each forget() clears the history as far as the
    // budget (in samples) goes, from where the last call stopped, and takes what it cleared
    // from the budget; true once all of it is clear, the convolution then standing where
    // reset() leaves it. A history already clear costs nothing. Processing meanwhile makes
    // the next forgetting start from the beginning.
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    // Nothing processed since the history was last cleared.
    bool hasForgotten() const noexcept { return memory.isClear(); }

    // Channel 0 of the block is convolved in place (any length, in steps of at most the
    // prepared block size); further channels receive a copy of it.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // One channel from `in` to `out` (the same place, or apart), any length.
    void process (const float* in, float* out, int numSamples) noexcept;

    // Samples of the response in use (after trimming and resampling); 0 before prepare().
    int getCurrentIRSize() const noexcept { return (int) preparedResponse.size(); }

    // The smallest partition of the head, whatever block size is declared.
    static constexpr int smallestBlock = 16;
    // The partitions of the levels past the head: 64 up to 4096 samples, at most one each.
    static constexpr int smallestPartition = 64, largestPartition = 4096, maxLevels = 7;

private:
    friend struct CabConvolutionTestAccess;

    // One level of the non-uniform partitioning: the response from 2P on (up to where the
    // next level begins) in segments of P, convolved frame by frame by overlap-save with
    // transforms of 2P. The work for a frame (its forward transform, the product sums over
    // all segments, run of bins by run of bins, the inverse transform) is made in the P
    // samples after the frame's input is complete, and heard P samples after that. The
    // work is cut into steps of about equal cost, and as much of it is done by each sample
    // of the frame as by any other: the transforms too go piece by piece, so that no block
    // carries a whole transform of a long partition.
    struct Level
    {
        struct Step
        {
            enum class Kind : uint8_t
            {
                forward,    // a piece of the forward transform
                split,      // bins of the new spectrum into the ring
                products,   // the sums over all segments for a run of bins
                interleave, // bins of the sums back into the transform's layout
                backward    // a piece of the inverse transform
            };

            Kind kind = Kind::forward;
            int begin = 0, end = 0; // a piece's index, or a run of bins
        };

        int partition = 0;   // P
        int numSegments = 0; // K
        int bins = 0;        // P + 1
        int paddedBins = 0;
        std::unique_ptr<FftPlan> forward, inverse;
        std::vector<FftPlan::Piece> forwardPieces, backwardPieces;
        std::vector<float> responseRe, responseIm; // [segment][bin], scaled by 1 / 2P
        std::vector<float> inputRe, inputIm;       // ring of the last K frames' spectra
        std::vector<float> sumRe, sumIm;
        std::vector<float> transforms; // 2 (2P + 2): the frame being made, and the one heard
        std::vector<float> spare;      // 2P + 2: the inverse transform's first passes
        int position = 0;              // samples of the current frame so far
        int newerFrame = 0, olderFrame = 0; // the last two complete frames in the input ring
        int making = 0;                // which transform is being made
        int newest = 0;                // ring slot of the newest spectrum
        int stepsDone = 0;             // of the steps of the frame being made

        std::vector<Step> steps;
        // [step]: the position in the frame from which it is due (by estimated cost, so that
        // the frame's work keeps pace with its input); past the last step, a position never
        // reached.
        std::vector<int> dueAt;
        std::vector<int> inputOffsets;       // [segment]: start of the spectrum it meets in the ring
        bool useAvx = false;

        float* transform (int which) noexcept { return transforms.data() + which * (2 * partition + 2); }
        void runStep (const Step& step, const float* input) noexcept;
        void sumSlice (int begin, int end) noexcept;
        void sumSliceAvx (int begin, int end) noexcept;
    };

    // The partitions of the levels that cost least for a response of `length` samples.
    // With firHead set, the head is a plain filter of the response up to the first level.
    static std::vector<int> chooseLevels (int length, int headBlock, bool& firHead);
    void processFirPiece (const float* in, float* out, int numSamples) noexcept;
    static constexpr int firGroup = 16; // outputs summed together
    void sumFirGroup (const float* in, float* sums) const noexcept;
    void sumFirGroupAvx (const float* in, float* sums) const noexcept;
    void prepareLevel (Level& level, int partition, int start, int end, int stepsPerFrame);
    void feedLevels (const float* in, int numSamples) noexcept;
    void addLevels (float* out, int numSamples) noexcept;
    // The levels' shares added to a piece, level by level; returns the first sample not done.
    static int addSharesAvx (float* out, const float* const* shares, int count, int numSamples) noexcept;

    void processPiece (const float* in, float* out, int numSamples) noexcept;
    void accumulateOlderBlocks() noexcept;
    void sumOlderBlocksAvx() noexcept;
    void sumOlderBlockPairsAvx() noexcept;
    void sumLastBinsAvx (int firstBin) noexcept;
    bool pairsBlocks() const noexcept;
    // The SSE2 loops of processPiece eight bins at a time; each returns the first bin not done.
    static int splitSpectrumAvx (const float* t, float* xr, float* xi, int bins) noexcept;
    static int interleaveSpectrumAvx (const float* xr, const float* xi, float* t, int bins) noexcept;
    // Bins of an interleaved spectrum to real and imaginary parts apart, and back.
    static void splitSpectrum (const float* t, float* xr, float* xi, int bins, bool avx) noexcept;
    static void interleaveSpectrum (const float* xr, const float* xi, float* t, int bins, bool avx) noexcept;
    int addFirstSegmentAvx (const float* xr, const float* xi, float* t, int bins) const noexcept;

    // The history's arrays, always in the same order: visit (data, count) for each.
    template <typename Visit>
    void visitHistory (Visit&& visit) noexcept;
    // The positions, counters and steps as a cleared history has them.
    void restartPositions() noexcept;

    // Whether the history holds anything, and how far a forgetting has gone.
    HistoryMemory memory;

    // The response as loaded (mono, trimmed), waiting for prepare().
    juce::AudioBuffer<float> loadedResponse;
    double loadedRate = 0.0;
    Normalise loadedNormalise = Normalise::no;

    std::vector<float> preparedResponse;

    int blockSize = 0;      // B: samples per partition step
    int fftSize = 0;        // N
    int segmentLength = 0;  // N - B: response samples per segment
    int blocksPerSegment = 1;
    int numSegments = 0;
    int paddedBins = 0;     // N / 2 + 1 rounded up to a multiple of the accumulation width
    int ringLength = 0;     // spectra of past input blocks kept

    std::unique_ptr<FftPlan> forward, inverse;

    // Segment spectra (scaled by 1 / N) and the spectra of past input blocks, real and
    // imaginary parts apart: [segment or block][bin].
    std::vector<float> responseRe, responseIm, inputRe, inputIm;
    std::vector<float> olderRe, olderIm; // sum over segments 1 and up, once per block
    std::vector<int> olderOffsets;       // [segment]: start of its input block's spectrum
    // The AVX form sums half the bins for this block and the next together, so that each
    // segment's spectrum is read once for both; the halves take turns.
    std::vector<float> nextRe, nextIm;
    std::vector<int> nextOffsets;
    int pairedHalf = 0;
    std::vector<float> blockInput, overlap, transform;
    int blockPosition = 0, currentBlock = 0;
    bool useAvx = false;

    std::vector<Level> levels;
    // The input the levels transform, shared by all: a ring of three frames of the largest
    // partition, in which every level's frames lie whole.
    std::vector<float> levelInput;
    int levelInputPosition = 0;

    // A head summed plainly: the taps last to first, and the inputs they meet.
    std::vector<float> firTaps, firHistory;
    int firStart = 0;                         // where the history starts in its buffer
    static constexpr int firHistoryBlocks = 32; // blocks the buffer holds past the taps
};
