// A stage that stops forgets what it heard a piece per block (HistoryEraser), where clearing
// it at once would take most of a short block at a high rate. Forgotten in pieces, a
// convolution, a cabinet slot, the room and a whole chain play on exactly as if cleared at
// once; no call clears more than its budget, and what is already clear costs nothing. A
// stage switched on again before it has forgotten stays off until it has, and then fades in
// as its switch does.
#include "AmpChainTestSupport.h"
#include "CabTestSupport.h"
#include "HistoryEraser.h"
#include "RoomReverb.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

bool allZero (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float s) { return s == 0.0f; });
}

// Forgets in calls given the budgets in turn until done. No call may take more than it was
// given, a call that leaves something behind uses all of it, and once done the next call
// takes nothing. Returns the number of calls.
template <typename Forgetful>
int forgetInPieces (Forgetful& forgetful, const std::vector<size_t>& budgets)
{
    int calls = 0;
    for (size_t k = 0;; k = (k + 1) % budgets.size())
    {
        auto budget = budgets[k];
        const auto done = forgetful.forget (budget);
        ++calls;
        EXPECT_LE (budget, budgets[k]) << "call " << calls << " took more than its budget";
        if (done)
            break;
        EXPECT_EQ (budget, 0u) << "call " << calls << " stopped with budget left";
        EXPECT_FALSE (forgetful.hasForgotten());
        if (calls > 100000)
        {
            ADD_FAILURE() << "never done";
            break;
        }
    }

    EXPECT_TRUE (forgetful.hasForgotten());
    auto budget = budgets[0];
    EXPECT_TRUE (forgetful.forget (budget));
    EXPECT_EQ (budget, budgets[0]) << "a clear history costs nothing to forget";
    return calls;
}

// Runs a signal through a convolution in pieces of at most `block` samples.
std::vector<float> convolve (CabConvolution& convolution, std::vector<float> x, int block)
{
    for (size_t start = 0; start < x.size(); start += (size_t) block)
        convolution.process (x.data() + start, x.data() + start, (int) juce::jmin ((size_t) block, x.size() - start));
    return x;
}
} // namespace

//==============================================================================
// Each convolution hears the same signal; one is then reset, the other forgotten in pieces
// of uneven budgets (so that pieces end inside arrays), and both play on beside a fresh one.
// A forgetting cut short by processing starts over: the second forgetting comes after the
// forgotten one heard more. Head-only and with levels past the head, short and long
// responses, small and large blocks, at 48 and 192 kHz.
TEST (Forgetting, AConvolutionForgottenInPiecesPlaysAsOneResetAtOnce)
{
    struct Case { double rate; int responseLength, block; bool levels; };
    const Case cases[] = {
        { 48000.0, 300, 128, false },
        { 48000.0, 5000, 512, false },
        { 48000.0, 12000, 16, true },
        { 48000.0, 20000, 32, true },
        { 192000.0, 44996, 32, true },
        { 192000.0, 8000, 64, true },
        { 192000.0, 44996, 1024, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, response " << c.responseLength << ", block " << c.block);
        auto h = whiteNoise ((size_t) c.responseLength, c.responseLength, 0.05f);
        for (size_t i = 0; i < h.size(); ++i)
            h[i] *= std::exp (-4.0f * (float) i / (float) h.size());

        CabConvolution reset, forgotten, fresh;
        for (auto* convolution : { &reset, &forgotten, &fresh })
        {
            juce::AudioBuffer<float> response (1, c.responseLength);
            response.copyFrom (0, 0, h.data(), c.responseLength);
            convolution->loadImpulseResponse (std::move (response), c.rate, CabConvolution::Trim::no, CabConvolution::Normalise::no);
            convolution->prepare ({ c.rate, (juce::uint32) c.block, 1 });
        }
        EXPECT_TRUE (fresh.hasForgotten());

        const auto heard = whiteNoise ((size_t) (3 * c.responseLength + 9000), 1);
        const auto more = whiteNoise (777, 2);
        const auto next = whiteNoise ((size_t) (c.responseLength + 9000), 3);

        convolve (reset, heard, c.block);
        convolve (forgotten, heard, c.block);
        EXPECT_FALSE (forgotten.hasForgotten());

        // What the whole history takes, forgotten at once.
        auto unlimited = std::numeric_limits<size_t>::max();
        reset.beginForgetting();
        ASSERT_TRUE (reset.forget (unlimited));
        const auto history = std::numeric_limits<size_t>::max() - unlimited;

        // Cut short a sample before its end, then heard on.
        forgotten.beginForgetting();
        auto allButOne = history - 1;
        EXPECT_FALSE (forgotten.forget (allButOne));
        EXPECT_EQ (allButOne, 0u);
        convolve (reset, more, c.block);
        convolve (forgotten, more, c.block);

        reset.reset();
        forgotten.beginForgetting();
        const std::vector<size_t> budgets { 700, HistoryEraser::budgetFor (c.block), 1 };
        {
            ScopedAllocationCounter allocations;
            EXPECT_GT (forgetInPieces (forgotten, budgets), 1);
            EXPECT_EQ (allocations.count(), 0);
        }

        // Forgotten, a reset has nothing left to clear and changes nothing.
        forgotten.reset();

        const std::vector<float> silence (4096, 0.0f);
        EXPECT_TRUE (allZero (convolve (forgotten, silence, c.block))) << "it plays from silence";
        convolve (reset, silence, c.block);
        convolve (fresh, silence, c.block);

        const auto fromReset = convolve (reset, next, c.block);
        const auto fromFresh = convolve (fresh, next, c.block);
        const auto fromForgotten = convolve (forgotten, next, c.block);
        EXPECT_TRUE (sameBits (fromForgotten, fromReset));
        EXPECT_TRUE (sameBits (fromForgotten, fromFresh));
    }
}

//==============================================================================
// The room in mono and in stereo, forgotten in pieces and reset at once after the same
// signal: silence gives silence, and the next signal the same samples.
TEST (Forgetting, ARoomForgottenInPiecesPlaysAsOneResetAtOnce)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels");
            RoomReverb reset, forgotten;
            for (auto* room : { &reset, &forgotten })
            {
                room->setParameters (RoomReverb::parametersForMix (0.6f));
                room->prepare (rate, channels);
            }

            const auto play = [channels] (RoomReverb& room, std::vector<float> left)
            {
                auto right = left;
                for (size_t start = 0; start < left.size(); start += 64)
                {
                    const auto n = (int) juce::jmin ((size_t) 64, left.size() - start);
                    if (channels == 1)
                        room.processMono (left.data() + start, n);
                    else
                        room.processStereo (left.data() + start, right.data() + start, n);
                }
                left.insert (left.end(), right.begin(), right.end());
                return left;
            };

            const auto heard = whiteNoise ((size_t) (0.2 * rate), 4, 0.3f);
            play (reset, heard);
            play (forgotten, heard);
            reset.reset();
            forgotten.beginForgetting();
            EXPECT_GT (forgetInPieces (forgotten, { 5000, 1 }), 1);

            const std::vector<float> silence ((size_t) (0.05 * rate), 0.0f);
            EXPECT_TRUE (allZero (play (forgotten, silence))) << "it plays from silence";
            play (reset, silence);

            const auto next = whiteNoise ((size_t) (0.1 * rate), 5, 0.3f);
            EXPECT_TRUE (sameBits (play (forgotten, next), play (reset, next)));
        }
    }
}

//==============================================================================
// A slot forgets what it plays from: the response that plays, and the incoming one while a
// crossfade to a newly chosen cabinet runs. The slot stopped mid-crossfade goes on with it
// from silence, as the same slot cleared at once does.
TEST (Forgetting, ASlotForgottenInPiecesPlaysAsOneClearedAtOnce)
{
    // At 192 kHz a block's budget is too small for the slot's history; at 48 kHz it is
    // forgotten in smaller pieces.
    struct Case { double rate; int block; bool crossfading; size_t budget; };
    for (const auto& c : { Case { 48000.0, 64, false, 5000 }, Case { 192000.0, 32, false, HistoryEraser::budgetFor (32) },
                           Case { 192000.0, 32, true, HistoryEraser::budgetFor (32) }, Case { 48000.0, 64, true, 5000 },
                           Case { 48000.0, 512, false, 20000 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block << (c.crossfading ? ", crossfading" : ""));
        CabIRLibrary library;
        CabIRSlot cleared, forgotten;
        for (auto* slot : { &cleared, &forgotten })
        {
            slot->setIRSource (&library);
            slot->prepare ({ c.rate, (juce::uint32) c.block, 1 });
            slot->loadInitialKernel (1);
        }

        const auto play = [&c] (CabIRSlot& slot, std::vector<float> x)
        {
            for (size_t start = 0; start < x.size(); start += (size_t) c.block)
                slot.process (x.data() + start, x.data() + start, (int) juce::jmin ((size_t) c.block, x.size() - start));
            return x;
        };

        const auto heard = whiteNoise ((size_t) (0.3 * c.rate), 6, 0.3f);
        play (cleared, heard);
        play (forgotten, heard);

        if (c.crossfading)
        {
            for (auto* slot : { &cleared, &forgotten })
            {
                slot->setFactoryIndex (2);
                slot->updateKernel();
                play (*slot, whiteNoise ((size_t) c.block, 7, 0.3f));
                ASSERT_TRUE (CabIRSlotTestAccess::isCrossfading (*slot));
            }
        }

        cleared.clearHistory();
        EXPECT_TRUE (cleared.hasForgotten());
        EXPECT_FALSE (forgotten.hasForgotten());
        forgotten.beginForgetting();
        EXPECT_GT (forgetInPieces (forgotten, { c.budget }), 1);

        const std::vector<float> silence ((size_t) c.block * 4, 0.0f);
        EXPECT_TRUE (allZero (play (forgotten, silence))) << "it plays from silence";
        play (cleared, silence);
        EXPECT_EQ (CabIRSlotTestAccess::isCrossfading (forgotten), c.crossfading && 4 * c.block < CabIRSlotTestAccess::crossfadeLength (forgotten));

        const auto next = whiteNoise ((size_t) (0.2 * c.rate), 8, 0.3f);
        EXPECT_TRUE (sameBits (play (forgotten, next), play (cleared, next)));
    }
}

