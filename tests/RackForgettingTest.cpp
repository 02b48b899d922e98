#include "RackTestSupport.h"

#include <cmath>
#include <functional>

// TIME's and FLOOD's lines are forgotten a piece per block once the effect has stopped, and
// the host's bypass forgets the whole rack in pieces before the reset. What comes back must
// be what a clear at once gives, to the bit: nothing of what the effect heard before.
namespace
{
// A plucked note from `start` on, a different pitch on each channel.
Source note (double frequency, int64_t start, double rate)
{
    return [=] (int64_t s, int channel)
    {
        if (s < start)
            return 0.0f;
        const auto t = (double) (s - start) / rate;
        const auto f = frequency * (channel == 0 ? 1.0 : 1.5);
        return (float) (0.5 * std::exp (-1.5 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * f * t));
    };
}

// The rack as the processor drives it: the settings before every block, then the block
// (when the rack asks to be processed, or always).
struct Rig : RackRig
{
    Rig (double rate, int block) : RackRig (rate, block) {}

    void update() { rack.updateParameters (settings(), processSpec); }

    // One block of the source; `everyBlock` runs the rack even when it does not ask to be.
    void block (const Source& source, Channels* out = nullptr, bool everyBlock = true)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, source (position + i, ch));
        update();
        if (everyBlock || rack.needsProcessing())
        {
            juce::dsp::AudioBlock<float> audio (buffer.getArrayOfWritePointers(), 2, 0, (size_t) blockSize);
            rack.process (juce::dsp::ProcessContextReplacing<float> (audio), processSpec, RackSettings::blockModes (params));
        }
        if (out != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                (*out)[(size_t) ch].insert ((*out)[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        position += blockSize;
    }

    Channels run (double seconds, const Source& source)
    {
        Channels out;
        for (int b = 0; b < samples (seconds) / blockSize; ++b)
            block (source, &out);
        return out;
    }
};

// An effect's switch, what it plays with, whether it is forgotten in pieces, and its state.
struct Effect
{
    const char* name;
    std::function<void (ProcessParams&, bool)> set;
    std::function<bool (RackEffectsChain&)> clean;
    std::function<bool (RackEffectsChain&)> active;
};

// TIME with echoes reaching the far end of its lines; FLOOD with and without shimmer (the
// shimmer feeds the small room after the engine, which has lines of its own to forget).
const Effect effects[] {
    { "TIME",
      [] (ProcessParams& p, bool on)
      {
          p.delayRackOn = on;
          p.delayRackTime = 2000.0f;
          p.delayRackFeedback = 0.7f;
          p.delayRackMix = 0.6f;
      },
      [] (RackEffectsChain& r) { return r.delay.isClean(); }, [] (RackEffectsChain& r) { return r.delay.isActive(); } },
    { "FLOOD",
      [] (ProcessParams& p, bool on)
      {
          p.reverbRackOn = on;
          p.reverbRackDecay = 0.9f;
          p.reverbRackMix = 0.6f;
      },
      [] (RackEffectsChain& r) { return r.reverb.isClean(); }, [] (RackEffectsChain& r) { return r.reverb.isActive(); } },
    { "FLOOD with shimmer",
      [] (ProcessParams& p, bool on)
      {
          p.reverbRackOn = on;
          p.reverbRackDecay = 0.9f;
          p.reverbRackMix = 0.6f;
          p.reverbRackShimmer = 1.0f;
      },
      [] (RackEffectsChain& r) { return r.reverb.isClean(); }, [] (RackEffectsChain& r) { return r.reverb.isActive(); } },
};

// How an effect that stopped has its history cleared.
enum class Clearing
{
    inPieces, // the rack's blocks, a budget each
    atOnce    // the effect's own clear, in the first block after it stopped
};

void clearAtOnce (RackEffectsChain& rack)
{
    if (! rack.delay.isActive() && ! rack.delay.isClean())
        rack.delay.clearVoice();
    if (! rack.reverb.isActive() && ! rack.reverb.isClean())
        rack.reverb.reset();
}

constexpr double rate = 48000.0;
constexpr int blockSize = 32;

// The effect plays note A (or silence: the twin that never heard it) for six seconds (TIME's
// lines, 5.5 s long, are written through by then, up to the far end of its reach) and is
// switched off; `offFor` blocks after it stopped it is switched on again while note B
// plays. Returns what the rack played from the switch-on, and counts the blocks it spent
// stopped with its history not yet clear.
Channels playAndReturn (const Effect& effect, bool heardA, Clearing clearing, int offFor, int* forgettingBlocks = nullptr,
                        int* heldBlocks = nullptr)
{
    Rig rig (rate, blockSize);
    effect.set (rig.params, true);
    rig.run (6.0, heardA ? note (110.0, 0, rate) : Source (silence));

    effect.set (rig.params, false);
    while (effect.active (rig.rack))
        rig.block (silence);

    auto blocksNotClean = 0;
    for (int b = 0; b < offFor; ++b)
    {
        if (clearing == Clearing::atOnce)
            clearAtOnce (rig.rack);
        blocksNotClean += effect.clean (rig.rack) ? 0 : 1;
        rig.block (silence, nullptr, false);
    }
    if (forgettingBlocks != nullptr)
        *forgettingBlocks = blocksNotClean;

    // Block by block from the switch-on, until the effect is back: how many blocks begin
    // with its history not yet clear, and how many end with it still off.
    effect.set (rig.params, true);
    const auto b = note (330.0, rig.position, rate);
    Channels out;
    auto unclean = 0, held = 0;
    auto back = false;
    for (int i = 0; i < rig.samples (1.5) / blockSize; ++i)
    {
        const auto wasClean = effect.clean (rig.rack);
        rig.block (b, &out);
        if (! back)
        {
            unclean += wasClean ? 0 : 1;
            back = effect.active (rig.rack);
            held += back ? 0 : 1;
        }
    }
    if (heldBlocks != nullptr)
    {
        heldBlocks[0] = held;
        heldBlocks[1] = unclean;
    }
    return out;
}

// The blocks a history of `floats` samples takes at a block's budget.
int blocksFor (size_t floats)
{
    const auto budget = HistoryEraser::budgetFor (blockSize);
    return (int) ((floats + budget - 1) / budget);
}
} // namespace

// Forgotten over the blocks after it stopped, then switched on: the effect plays exactly
// what it plays cleared at once, and what it plays having never heard anything.
TEST (RackForgetting, AnEffectForgottenInPiecesPlaysAsOneClearedAtOnce)
{
    for (const auto& effect : effects)
    {
        SCOPED_TRACE (effect.name);
        int forgetting = 0;
        const auto offFor = (int) (0.05 * rate) / blockSize;
        const auto inPieces = playAndReturn (effect, true, Clearing::inPieces, offFor, &forgetting);
        const auto atOnce = playAndReturn (effect, true, Clearing::atOnce, offFor);
        const auto neverHeard = playAndReturn (effect, false, Clearing::inPieces, offFor);

        EXPECT_GT (forgetting, 2) << "forgotten over several blocks";
        EXPECT_LT (forgetting, offFor) << "and done before the switch-on";
        EXPECT_TRUE (inPieces == atOnce) << "in pieces as at once";
        EXPECT_TRUE (inPieces == neverHeard) << "nothing of the first note";

        auto peak = 0.0f;
        for (const auto& channel : inPieces)
            for (auto v : channel)
                peak = std::max (peak, std::abs (v));
        EXPECT_GT (peak, 0.05f) << "the effect plays";
    }
}

// Each block forgets no more than its budget: TIME's lines, written through up to their
// reach, take at least as many blocks as that reach needs.
TEST (RackForgetting, EachBlockForgetsNoMoreThanItsBudget)
{
    const auto offFor = (int) (0.05 * rate) / blockSize;
    int forgetting = 0;
    playAndReturn (effects[0], true, Clearing::inPieces, offFor, &forgetting);

    Rig rig (rate, blockSize);
    const auto reach = (size_t) rig.rack.delay.getMaxReadDelay() + 1;
    EXPECT_GE (forgetting, blocksFor (2 * reach)) << "TIME";
    EXPECT_LE (forgetting, blocksFor (2 * reach) + 2) << "TIME, and no more blocks than its lines need";

    // FLOOD's two long lines are cleared half a second back, its pre-delay whole.
    playAndReturn (effects[1], true, Clearing::inPieces, offFor, &forgetting);
    EXPECT_GE (forgetting, blocksFor ((size_t) ((2 * 0.52 + 2 * 0.205) * rate))) << "FLOOD";
}

// Switched on again as soon as it went silent, the effect waits until it has forgotten
// (a few milliseconds), then plays from silence: what a twin that never heard the first
// note plays, to the bit.
TEST (RackForgetting, AnEffectSwitchedOnAgainAtOnceComesBackFromSilence)
{
    for (const auto& effect : effects)
    {
        for (const auto offFor : { 0, 1, 3 })
        {
            SCOPED_TRACE (juce::String (effect.name) + ", switched on " + juce::String (offFor) + " blocks after it stopped");
            int held[2] {};
            const auto heard = playAndReturn (effect, true, Clearing::inPieces, offFor, nullptr, held);
            const auto twin = playAndReturn (effect, false, Clearing::inPieces, offFor);
            EXPECT_TRUE (heard == twin) << "nothing of the first note";

            // Held exactly while it forgets: the switch-on is taken in the block that
            // finishes, and that is a few milliseconds at most.
            EXPECT_GT (held[0], 0) << "held";
            EXPECT_EQ (held[0], held[1] - 1) << "for as long as it forgets";
            EXPECT_LT (held[0] * blockSize, (int) (0.006 * rate)) << "a few milliseconds";

            // Until then the note passes dry.
            const auto dryNote = note (330.0, 0, rate);
            for (size_t i = 0; i < (size_t) (held[0] * blockSize); ++i)
                ASSERT_EQ (heard[0][i], dryNote ((int64_t) i, 0)) << "sample " << i;
        }
    }
}

// TIME switched on again while its echoes still fade out: the fade runs on, the lines are
// forgotten, and the echoes start from silence, as if it had never heard the first note.
TEST (RackForgetting, TimeSwitchedOnWhileFadingComesBackFromSilence)
{
    auto play = [] (bool heardA, Channels* whileFading)
    {
        Rig rig (rate, blockSize);
        effects[0].set (rig.params, true);
        rig.run (6.0, heardA ? note (110.0, 0, rate) : Source (silence));
        effects[0].set (rig.params, false);
        rig.block (silence);
        effects[0].set (rig.params, true);
        if (whileFading != nullptr)
            *whileFading = rig.run (0.1, silence);
        else
            rig.run (0.1, silence);
        return rig.run (3.0, note (330.0, rig.position, rate));
    };

    Channels fading;
    const auto heard = play (true, &fading);
    EXPECT_TRUE (heard == play (false, nullptr)) << "nothing of the first note once back";

    // The echoes fade out over TIME's switch (15 ms): no sample steps further than the
    // largest step of the echoes before.
    auto largestStep = 0.0f;
    for (size_t i = 1; i < fading[0].size(); ++i)
        largestStep = std::max (largestStep, std::abs (fading[0][i] - fading[0][i - 1]));
    EXPECT_LT (largestStep, 0.01f);
    EXPECT_EQ (fading[0].back(), 0.0f) << "silent once faded";
}

// The host's bypass: everything the rack heard is forgotten a budget at a time, a history
// already clear takes none of it, and the reset after it leaves the rack exactly as a reset
// alone does, which in turn clears everything the rack heard.
TEST (RackForgetting, TheBypassForgetsInPiecesAndTheResetAfterItPlaysAsAResetAlone)
{
    auto play = [] (bool heardA, int forgetWith, int* calls = nullptr)
    {
        Rig rig (rate, blockSize);
        rig.params.delayRackOn = rig.params.reverbRackOn = rig.params.chorusRackOn = true;
        rig.params.delayRackTime = 2000.0f;
        rig.params.reverbRackShimmer = 1.0f;
        rig.run (6.0, heardA ? note (110.0, 0, rate) : Source (silence));

        if (forgetWith > 0)
        {
            rig.rack.beginForgetting();
            auto count = 0;
            for (auto done = false; ! done; ++count)
            {
                const auto given = HistoryEraser::budgetFor (forgetWith);
                auto budget = given;
                done = rig.rack.forget (budget);
                EXPECT_LE (budget, given) << "no call takes more than its budget";
                if (count > 10000)
                    break;
            }
            EXPECT_TRUE (rig.rack.delay.isClean() && rig.rack.reverb.isClean() && rig.rack.chorus.isClean());
            if (calls != nullptr)
                *calls = count;
        }
        rig.rack.reset();
        return rig.run (2.5, note (330.0, rig.position, rate));
    };

    int calls = 0;
    const auto forgotten = play (true, blockSize, &calls);
    const auto resetAlone = play (true, 0);
    const auto neverHeard = play (false, 0);
    EXPECT_TRUE (forgotten == resetAlone);
    EXPECT_TRUE (resetAlone == neverHeard) << "a reset alone clears everything";

    Rig rig (rate, blockSize);
    const auto reach = (size_t) rig.rack.delay.getMaxReadDelay() + 1;
    EXPECT_GE (calls, blocksFor (2 * reach)) << "TIME's lines alone take this many budgets";
}

TEST (RackForgetting, AHistoryAlreadyClearCostsNothing)
{
    Rig rig (rate, blockSize);
    const auto given = HistoryEraser::budgetFor (blockSize);
    auto budget = given;
    rig.rack.beginForgetting();
    EXPECT_TRUE (rig.rack.forget (budget));
    EXPECT_EQ (budget, given) << "nothing heard, nothing to forget";

    // FLOOD played and forgotten after it stopped: TIME, off all along, costs nothing, and
    // neither does FLOOD any more.
    effects[1].set (rig.params, true);
    rig.run (1.0, note (110.0, 0, rate));
    effects[1].set (rig.params, false);
    for (int b = 0; b < rig.samples (1.0) / blockSize; ++b)
        rig.block (silence, nullptr, false);
    EXPECT_FALSE (rig.rack.needsProcessing()) << "forgotten, the rack rests";

    rig.rack.beginForgetting();
    for (auto* forget : { +[] (RackEffectsChain& r, size_t& b) { return r.delay.forget (b); },
                          +[] (RackEffectsChain& r, size_t& b) { return r.reverb.forget (b); } })
    {
        budget = given;
        EXPECT_TRUE (forget (rig.rack, budget));
        EXPECT_EQ (budget, given);
    }
}
