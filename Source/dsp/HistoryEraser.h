#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

// A stage that stops forgets what it heard, so that it comes back from silence. Some
// histories (delay lines, convolution rings, reverbs) are longer than a short block can
// clear at a high rate: at 192 kHz with 32-sample blocks, clearing a chain's cabinets or
// FLOOD at once takes most of the block's time. Such a history is forgotten a piece per
// block, over the blocks after its stage stops (the stage is not run meanwhile, so the
// pieces cost no more than running it would); the stage comes back only once all of it
// is forgotten, a few milliseconds at most, so that it starts from silence however soon
// it is switched on again. A history that is already clear costs nothing to forget.
//
// The eraser walks a fixed list of spans (the history's arrays, in an order the owner
// keeps), zeroing as many samples as a block's budget allows and going on from there in
// the next block.
class HistoryEraser
{
public:
    // Samples of history a block may clear per sample it lasts: at 192 kHz with 32-sample
    // blocks 128 KB, a few microseconds on cold memory.
    static constexpr size_t floatsPerSample = 1024;

    // The history a block of numSamples samples may clear.
    static constexpr size_t budgetFor (int numSamples) noexcept
    {
        return (size_t) (numSamples > 1 ? numSamples : 1) * floatsPerSample;
    }

    // Nothing is cleared yet: the next erase starts at the first span.
    void restart() noexcept
    {
        span = 0;
        offset = 0;
    }

    // Zeroes what is left of the spans, from where the last call stopped, as far as the
    // budget (in samples) goes, and takes what it used from the budget. spans (visit) calls
    // visit (float* data, size_t count) for each span, in the same order on every call.
    // True once every span is zero.
    template <typename Spans>
    bool erase (size_t& budget, Spans&& spans) noexcept
    {
        size_t index = 0;
        auto stopped = false;
        spans ([&] (float* data, size_t count)
        {
            if (stopped || index++ < span)
                return;

            const auto take = std::min (count - std::min (offset, count), budget);
            std::fill (data + offset, data + offset + take, 0.0f);
            budget -= take;
            offset += take;

            if (offset >= count)
            {
                ++span;
                offset = 0;
            }
            else
            {
                stopped = true;
            }
        });
        return ! stopped && span >= index;
    }

private:
    size_t span = 0, offset = 0;
};

// What a history forgotten in pieces holds: nothing since it was last cleared, something
// heard, or a forgetting part way through (the eraser then holds how far). Its owner calls
// heard() whenever it writes to the history, and cleared() once the history stands as a
// clear leaves it.
class HistoryMemory
{
public:
    bool isClear() const noexcept { return state == State::clear; }
    void heard() noexcept { state = State::heard; }
    void cleared() noexcept { state = State::clear; }

    // A history being forgotten, and not heard since, goes on from where it stopped.
    void beginForgetting() noexcept
    {
        if (state == State::heard)
        {
            eraser.restart();
            state = State::forgetting;
        }
    }

    // Forgets as far as the budget goes (HistoryEraser::erase); true once every span is
    // zero, when the owner leaves the rest as a clear does and calls cleared().
    template <typename Spans>
    bool erase (size_t& budget, Spans&& spans) noexcept
    {
        beginForgetting();
        return eraser.erase (budget, std::forward<Spans> (spans));
    }

private:
    enum class State : uint8_t
    {
        clear,
        heard,
        forgetting
    };

    State state = State::heard;
    HistoryEraser eraser;
};
