/*
 * Checks the frame around one amplifier channel, not its tone: sample sanitising, ramp stepping,
 * how a block is cut into rendered slices, the model crossfade, the amp-bypass crossfade, how
 * ramps stand after the first block, filter redesign on a rate change, and chains that were never
 * prepared or were reset. Most tests build a ChainRig, render the guitar sine through it and read
 * private state through its access member. Expected numbers are derived from sample counts at 48
 * kHz.
 */
#include "AmpChainTestSupport.h"

#include <limits>

namespace
{
constexpr double rate = 48000.0;
// A 220 Hz sine at 0.3; ChainRig indexes it by samples rendered over its lifetime, so successive
// renders continue one waveform.
const auto guitar = sine (220.0, rate, 0.3f);
} // namespace

TEST (AmpChannelFrame, SanitiseBlockClearsNonFiniteAndRunawaySamples)
{
    struct Case { float in, out; };
    // Non-finite input becomes zero, and so does any magnitude above 1e6; exactly ±1e6 passes
    // unchanged, so the limit is inclusive.
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { 1.0e6f, 1.0e6f },
        { -1.0e6f, -1.0e6f },
        { 1.000001e6f, 0.0f },
        { -1.000001e6f, 0.0f },
        { 0.5f, 0.5f },
        { 0.0f, 0.0f },
    };

    std::vector<float> left, right;
    for (const auto& c : cases)
    {
        left.push_back (c.in);
        right.push_back (c.in);
    }
    float* channels[] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (channels, 2, left.size());
    // The same cases go through two channels to show every channel of the block is cleaned, not
    // only the first.
    AmpChannelState::sanitiseBlock (block);

    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_EQ (left[i], cases[i].out) << "case " << i;
        EXPECT_EQ (right[i], cases[i].out) << "case " << i;
    }
}

TEST (AmpChannelFrame, AdvanceSmoothedValueTakesOneValueAndSkipsTheRest)
{
    juce::SmoothedValue<float> ramp;
    ramp.reset (100);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);

    // With 100 steps from 0 to 1 each step is 0.01: advancing by 10 returns the value after the
    // first step, 0.01, yet moves the ramp on by all 10, to 0.10.
    EXPECT_FLOAT_EQ (AmpChannelState::advanceSmoothedValue (10, ramp), 0.01f);
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 0.10f);
    EXPECT_FLOAT_EQ (AmpChannelState::advanceSmoothedValue (1, ramp), 0.11f);
    // Asking for 200 steps with only 88 left still returns just the next value, 0.12, and ends the
    // glide.
    EXPECT_FLOAT_EQ (AmpChannelState::advanceSmoothedValue (200, ramp), 0.12f);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (AmpChannelFrame, BlocksAreSlicedOnlyWhilePresenceOrDepthGlides)
{
    ChainRig rig (rate, 4096, ampParams (true));
    auto blocksFor = [&] (int n)
    {
        const auto before = rig.access.renderedBlocks();
        rig.render (n, n, guitar);
        return rig.access.renderedBlocks() - before;
    };

    // renderedBlocks counts the slices the chain actually ran, so one means the block went through
    // whole.
    EXPECT_EQ (blocksFor (4096), 1u) << "at rest a long block is rendered whole";

    rig.params.ampPresence = 8.0f;
    rig.apply();
    // The block in which the presence glide starts is still rendered whole; slicing begins with
    // the next block.
    EXPECT_EQ (blocksFor (65), 1u) << "the ramp starts moving inside this block";
    EXPECT_TRUE (rig.access.presenceRamp().isSmoothing());
    // While presence glides, blocks are cut into 64-sample slices, the last slice taking the
    // remainder: 65 becomes 64 + 1.
    EXPECT_EQ (blocksFor (65), 2u) << "64 + 1";
    EXPECT_EQ (blocksFor (64), 1u);
    // All 64 slices of 64 are rendered sliced and the glide reaches 8 by the end, after which a
    // long block is whole again.
    EXPECT_EQ (blocksFor (4096), 64u);
    EXPECT_FALSE (rig.access.presenceRamp().isSmoothing());
    EXPECT_FLOAT_EQ (rig.access.presenceRamp().getCurrentValue(), 8.0f);
    EXPECT_EQ (blocksFor (4096), 1u);

    rig.params.ampDepth = 1.0f;
    rig.apply();
    EXPECT_EQ (blocksFor (100), 1u);
    EXPECT_EQ (blocksFor (100), 2u) << "depth glides the same way";
}

TEST (AmpChannelFrame, BlocksLongerThanPreparedAreTakenInSlices)
{
    ChainRig rig (rate, 256, ampParams (true));
    const auto before = rig.access.renderedBlocks();
    const auto out = rig.render (1000, 1000, guitar);
    // Prepared for 256 samples, a 1000-sample block runs as 256 + 256 + 256 + 232.
    EXPECT_EQ (rig.access.renderedBlocks() - before, 4u);
    for (auto v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (AmpChannelFrame, ModelChangeFadesOutThenInWithTheNewModel)
{
    // The 777's input corner is set to the 7170's so that, until the swap, the switching
    // chain renders exactly what a chain staying on the 7170 renders, faded.
    auto params = ampParams (true);
    params.hpfInputNew = 110.0f;
    params.ampHpf = false;
    // Both rigs start alike and render 0.2 s first, so any difference afterwards comes from the
    // model switch alone.
    ChainRig switching (rate, 2000, params), staying (rate, 2000, params);
    switching.render (9600, 480, guitar);
    staying.render (9600, 480, guitar);

    switching.params.channelSwitch = false;
    switching.apply();

    const auto fadeSamples = 1440; // 30 ms at 48 kHz
    const auto faded = switching.render (2000, 2000, guitar);
    const auto reference = staying.render (2000, 2000, guitar);

    EXPECT_TRUE (switching.access.activeIs7170()) << "the 7170 plays until it has faded out";
    for (int i = 0; i < fadeSamples; ++i)
    {
        const auto g = 1.0f - (float) (i + 1) / (float) fadeSamples;
        // The fade has already taken one step on sample 0, whose gain is 1 - 1/1440; once the gain
        // is at or below 1e-5 the output is exactly zero.
        const auto expected = g <= 1.0e-5f ? 0.0f : (g < 0.9999f ? reference[(size_t) i] * g : reference[(size_t) i]);
        // The ramp accumulates its steps in float: a few parts in a million.
        ASSERT_NEAR (faded[(size_t) i], expected, 1.0e-5f * std::abs (reference[(size_t) i]) + 1.0e-7f) << "sample " << i;
    }
    // From sample 1439, where the gain reaches zero, to the end of this block the output is exact
    // silence: the 777 does not sound inside the block that faded out.
    for (int i = fadeSamples - 1; i < 2000; ++i)
        ASSERT_EQ (faded[(size_t) i], 0.0f) << "sample " << i;

    // The swap takes place between blocks: the next block runs the 777, starts from near silence
    // and is audible from sample 1440 on.
    const auto fadingIn = switching.render (2000, 2000, guitar);
    EXPECT_FALSE (switching.access.activeIs7170());
    EXPECT_FALSE (switching.access.channelFading());
    EXPECT_LT (std::abs (fadingIn[0]), 1.0e-3f);
    EXPECT_GT (peakOf (fadingIn, 1440, 2000), 1.0e-3f) << "the 777 is heard after its fade-in";
}

TEST (AmpChannelFrame, SwitchingBackMidFadeNeverRendersTheOtherModel)
{
    ChainRig rig (rate, 480, ampParams (true));
    rig.render (4800, 480, guitar);

    rig.params.channelSwitch = false;
    rig.apply();
    // 720 samples is half of the 1440-sample fade, so the fade gain stands near 0.5 when the
    // switch is undone.
    rig.render (720, 480, guitar);
    EXPECT_TRUE (rig.access.channelFading());
    EXPECT_NEAR (rig.access.channelFade().getCurrentValue(), 0.5f, 1.0e-3f);

    // Undoing the switch turns the fade back up on the 7170: after every later block the 7170 is
    // active and no model swap is pending, and the fade ends at rest at 1.
    rig.params.channelSwitch = true;
    rig.apply();
    for (int b = 0; b < 10; ++b)
    {
        rig.render (480, 480, guitar);
        ASSERT_TRUE (rig.access.activeIs7170());
        ASSERT_FALSE (rig.access.channelFading());
    }
    EXPECT_FALSE (rig.access.channelFade().isSmoothing());
    EXPECT_EQ (rig.access.channelFade().getCurrentValue(), 1.0f);
}

TEST (AmpChannelFrame, AmpBypassLeavesThePedalOutputAfterTheCrossfade)
{
    for (const auto is7170 : { true, false })
    {
        SCOPED_TRACE (is7170 ? "7170" : "777");
        auto params = ampParams (is7170);
        params.joxOn = true;
        params.joxAmount = 0.7f;
        params.joxDriveDb = 12.0f;

        auto bypassed = params;
        bypassed.tabBypassAmp = true;
        // Both rigs get the same pedal settings and input, so after the crossfade the switching
        // rig must equal the bypassed one bit for bit; the pedal stages must have run exactly
        // alike while the amp was on.
        ChainRig reference (rate, 512, bypassed), switching (rate, 512, params);
        EXPECT_FALSE (reference.access.ampOnRamp().isSmoothing()) << "starts bypassed without a fade";

        reference.render (4800, 512, guitar);
        const auto amped = switching.render (4800, 512, guitar);
        EXPECT_GT (peakOf (amped, 0, amped.size()), 1.0e-3f);

        switching.params.tabBypassAmp = true;
        switching.apply();
        const auto steps = 1104; // 23 ms at 48 kHz
        const auto out = switching.render (3000, 512, guitar);
        const auto pedalsOnly = reference.render (3000, 512, guitar);

        // 200 samples before the crossfade ends the amp still colours the output.
        EXPECT_NE (out[(size_t) steps - 200], pedalsOnly[(size_t) steps - 200]) << "still crossfading";
        for (size_t i = steps; i < out.size(); ++i)
            ASSERT_EQ (out[i], pedalsOnly[i]) << "sample " << i;
        EXPECT_FALSE (switching.access.ampOnRamp().isSmoothing());
    }
}

TEST (AmpChannelFrame, FirstBlockStartsReadySwitchesWithoutFadeAndOthersFromZero)
{
    auto params = ampParams (true);
    params.gateThreshold = -40.0f;
    params.ampBass = 7.0f;
    params.ampPresence = 3.0f;
    params.dynaCompMode = true;
    params.ampDjent = true;
    params.ampPowerAmp6L6 = true;
    params.ampSagAmount = 6.0f;
    ChainRig rig (rate, 64, params);
    rig.render (64, 64, guitar);

    auto& a = rig.access;
    // Gate enable, amp on, bass, presence and the model fade stand at their targets from the very
    // first block, with no glide.
    EXPECT_FALSE (a.gateEnableRamp().isSmoothing());
    EXPECT_EQ (a.gateEnableRamp().getCurrentValue(), 1.0f);
    EXPECT_FALSE (a.ampOnRamp().isSmoothing());
    EXPECT_EQ (a.ampOnRamp().getCurrentValue(), 1.0f);
    EXPECT_FALSE (a.bassRamp().isSmoothing());
    EXPECT_EQ (a.bassRamp().getCurrentValue(), 7.0f);
    EXPECT_FALSE (a.presenceRamp().isSmoothing());
    EXPECT_EQ (a.presenceRamp().getCurrentValue(), 3.0f);
    EXPECT_FALSE (a.channelFade().isSmoothing());

    // These four ramps instead begin at zero on the first block: after its 64 samples each lies
    // strictly between zero and its target.
    for (auto* ramp : { &a.kamiOnRamp(), &a.tightRamp(), &a.powerTubeRamp(), &a.sagAmountRamp() })
    {
        EXPECT_TRUE (ramp->isSmoothing());
        EXPECT_GT (ramp->getCurrentValue(), 0.0f);
        EXPECT_LT (ramp->getCurrentValue(), ramp->getTargetValue());
    }
}

TEST (AmpChannelFrame, ANewRateRedesignsEveryFilterBeforeTheNextBlock)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    auto params = ampParams (true);
    params.ampDjent = true;
    ChainRig rig (rate, 256, params);
    rig.render (256, 256, guitar);

    for (const auto newRate : { 96000.0, 44100.0 })
    {
        SCOPED_TRACE (newRate);
        // applyParameters with a new rate, with no prepare in between, must redesign the fixed
        // filters at once; expectDesign compares the normalised coefficients within 1e-6.
        rig.chain.applyParameters (AmpStageSettings::chain (rig.params), newRate);
        expectDesign (rig.access.inputHpf777(), Designs::makeHighPass (newRate, 35.0f, 0.707f));
        expectDesign (rig.access.inputHpf7170(), Designs::makeHighPass (newRate, 110.0f, 0.707f));
        expectDesign (rig.access.postS1Hpf(), Designs::makeHighPass (newRate, 215.0f, 0.707f));
        expectDesign (rig.access.postEq (8), Designs::makeHighShelf (newRate, 12000.0f, 0.6f, std::pow (10.0f, 0.45f)));
    }
}

TEST (AmpChannelFrame, FixedDesignsNearNyquistAreClampedAndStable)
{
    ChainRig rig (22050.0, 256, ampParams (true));
    auto& shelf = rig.access.postEq (8);
    const float c[] = { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2 };
    // At 22.05 kHz the 12 kHz shelf would sit above Nyquist, so its corner is expected at 0.45 of
    // the rate, 9922.5 Hz.
    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (22050.0, 0.45f * 22050.0f, 0.6f, std::pow (10.0f, 0.45f));
    EXPECT_NEAR (c[0], expected[0] / expected[3], 1.0e-6f);

    // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
    const auto a1 = c[3], a2 = c[4];
    EXPECT_LT (std::abs (a2), 1.0f);
    EXPECT_LT (std::abs (a1), 1.0f + a2);

    const auto out = rig.render (22050, 256, sine (5000.0, 22050.0, 1.0f));
    // A full-scale 5 kHz sine must stay bounded over the second half second, after the start-up
    // transient.
    EXPECT_LT (peakOf (out, 11025, out.size()), 10.0f);
}

TEST (AmpChannelFrame, UnpreparedOrResetChainsStaySafe)
{
    ProcessParams params = ampParams (true);
    std::vector<float> block (64, 0.5f);

    AmpChannelState fresh;
    fresh.reset(); // before any prepare: uses 44.1 kHz for its step counts
    // The block was filled with 0.5, so every zero read back was written by process.
    renderChain (fresh, params, block.data(), 64);
    for (auto v : block)
        EXPECT_EQ (v, 0.0f) << "an unprepared chain renders silence";

    // reset between blocks, then blocks without applyParameters: the ready flags are
    // taken care of by process itself.
    ChainRig rig (rate, 64, params);
    rig.render (4800, 64, guitar);
    rig.chain.reset();
    rig.loadCabinets(); // as the next prepareToPlay does: a reset slot stays silent until then
    const auto out = rig.render (4800, 64, guitar);
    for (auto v : out)
        ASSERT_TRUE (std::isfinite (v));
    // Sound must come back within the second half of the 4800 samples rendered after the reset.
    EXPECT_GT (peakOf (out, 2400, out.size()), 1.0e-3f);
}
