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

//==============================================================================
// A whole chain that stops (the second one, while one chain plays) forgets in pieces (a
// block's budget at 192 kHz) and then plays as the same chain cleared at once: both
// cabinets, ROOM, every pedal on.
TEST (Forgetting, AChainForgottenInPiecesPlaysAsOneClearedAtOnce)
{
    struct Case { double rate; int block; size_t budget; };
    for (const auto& c : { Case { 48000.0, 64, 10000 }, Case { 192000.0, 32, HistoryEraser::budgetFor (32) } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        auto params = ampParams (true);
        params.shortRoomMix = 0.5f;
        params.cabBlend = 0.5f;
        params.dynaCompMode = true;
        params.tsDriveMode = true;
        params.joxOn = true;

        ChainRig cleared (c.rate, c.block, params), forgotten (c.rate, c.block, params);
        const auto note = sine (110.0, c.rate, 0.3f);
        cleared.render ((int) (0.3 * c.rate), c.block, note);
        forgotten.render ((int) (0.3 * c.rate), c.block, note);

        cleared.chain.clearHistory();
        EXPECT_TRUE (cleared.chain.hasForgotten());
        forgotten.chain.beginForgetting();
        EXPECT_GT (forgetInPieces (forgotten.chain, { c.budget }), 1);

        const auto next = sine (330.0, c.rate, 0.3f);
        EXPECT_TRUE (sameBits (forgotten.render ((int) (0.2 * c.rate), c.block, next),
                               cleared.render ((int) (0.2 * c.rate), c.block, next)));
    }
}

//==============================================================================
// A stage switched on again a block after it stopped: it stays off while it forgets (the
// chain plays as one in which it stayed off), then fades in from silence, exactly as the
// same switch made once it had forgotten. The paired road does the same.
namespace
{
struct Comeback
{
    const char* name;
    const char* testName;
    std::function<void (ProcessParams&, bool)> set; // the stage on or off
};

void PrintTo (const Comeback& comeback, std::ostream* os)
{
    *os << comeback.name;
}

const Comeback comebacks[] {
    { "Cab 1 Power", "Cab1Power", [] (ProcessParams& p, bool on) { p.cab1On = on; } },
    { "the cabinets bypassed", "CabsBypassed", [] (ProcessParams& p, bool on) { p.cabBypass = ! on; } },
    { "ROOM", "Room", [] (ProcessParams& p, bool on) { p.shortRoomMix = on ? 0.4f : 0.0f; } },
    { "Amps Bypass", "AmpsBypass", [] (ProcessParams& p, bool on) { p.tabBypassAmp = ! on; } },
};

class ComesBackOnceForgotten : public JuceTest, public ::testing::WithParamInterface<Comeback>
{
};
} // namespace

TEST_P (ComesBackOnceForgotten, FromSilenceFadingIn)
{
    const auto& stage = GetParam();
    struct Case { double rate; int block; };
    for (const auto& c : { Case { 192000.0, 32 }, Case { 96000.0, 16 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        auto on = ampParams (true);
        on.shortRoomMix = 0.4f;
        on.cabBlend = 0.3f;
        auto off = on;
        stage.set (off, false);

        // Every switch here glides over 23 ms; the stage stops in the first block after.
        const auto glide = (int) std::floor ((double) 0.023f * c.rate);
        const auto offAt = (int) (0.2 * c.rate) / c.block;
        const auto stoppedAt = offAt + (glide + c.block - 1) / c.block;
        const auto total = stoppedAt + (int) (0.06 * c.rate) / c.block;
        const auto input = sine (110.0, c.rate, 0.3f);
        const auto other = sine (173.0, c.rate, 0.2f);

        // Blocks of the input through a chain, the stage off from offAt and on again from
        // backAt (never when negative); paired, beside a second chain as the dual-mono road
        // runs them.
        const auto play = [&] (int backAt, bool paired)
        {
            ChainRig rig (c.rate, c.block, on);
            std::unique_ptr<ChainRig> second;
            if (paired)
                second = std::make_unique<ChainRig> (c.rate, c.block, on);
            std::vector<float> out;
            std::vector<float> x ((size_t) c.block), y ((size_t) c.block);
            for (int b = 0; b < total; ++b)
            {
                if (b == offAt || b == backAt)
                {
                    rig.params = b == offAt ? off : on;
                    rig.apply();
                    if (second != nullptr)
                    {
                        second->params = rig.params;
                        second->apply();
                    }
                }
                for (int i = 0; i < c.block; ++i)
                {
                    x[(size_t) i] = input (b * c.block + i);
                    y[(size_t) i] = other (b * c.block + i);
                }
                if (paired)
                    AmpChannelState::processPair (rig.chain, x.data(), second->chain, y.data(), c.block,
                                                  AmpStageSettings::chain (rig.params));
                else
                    renderChain (rig.chain, rig.params, x.data(), c.block);
                out.insert (out.end(), x.begin(), x.end());
            }
            return out;
        };

        const auto stayedOff = play (-1, false);
        const auto back = play (stoppedAt + 1, false);

        // Switched on at any block until it has forgotten, it comes back at the same block:
        // the last such block is where it comes back.
        const auto fewMilliseconds = (int) (0.003 * c.rate) / c.block;
        auto returned = stoppedAt + 1;
        while (returned < stoppedAt + fewMilliseconds && sameBits (play (returned + 1, false), back))
            ++returned;
        EXPECT_GT (returned, stoppedAt + 1) << "it came back before it had forgotten";
        EXPECT_LT (returned, stoppedAt + fewMilliseconds) << "forgetting takes a few milliseconds at most";
        EXPECT_EQ (std::memcmp (back.data(), stayedOff.data(), (size_t) (returned * c.block) * sizeof (float)), 0)
            << "held, it plays as if it had stayed off";
        EXPECT_TRUE (sameBits (play (stoppedAt + 1, true), back)) << "the paired road holds it the same";

        // Fading in: its first block back is a small part of what it adds 30 ms on.
        const auto largestDifference = [&] (int block)
        {
            auto largest = 0.0f;
            for (auto i = (size_t) (block * c.block); i < (size_t) ((block + 1) * c.block); ++i)
                largest = juce::jmax (largest, std::abs (back[i] - stayedOff[i]));
            return largest;
        };
        const auto later = returned + (int) (0.03 * c.rate) / c.block;
        ASSERT_LT (later, total);
        EXPECT_LT (largestDifference (returned), 0.05f * largestDifference (later));
    }
}

INSTANTIATE_TEST_SUITE_P (EachStage, ComesBackOnceForgotten, ::testing::ValuesIn (comebacks),
                          [] (const ::testing::TestParamInfo<Comeback>& comeback) { return std::string (comeback.param.testName); });
