/*
 * Tests for the amp models of the chain: the waveshaping curves with their fast tanh and power,
 * the 7170 and 777 tone stacks, knob ramps, clamping of developer values, and the power amp's
 * presence, sag and tube switch. Most tests build a ChainRig from voiceParams, change fields of
 * its params, call apply() and render, then read internal filters and smoothed values through
 * rig.access. A filter is checked in one of two ways: by the measured gain of a sine, or by
 * comparing its coefficients with a JUCE IIR design built from the same formula.
 */
#include "AmpChainTestSupport.h"

#include <limits>

namespace
{
// Sample rate for every rig and every expected design in this file. A design only matches the
// chain's coefficients when both use the same rate.
constexpr double rate = 48000.0;
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

// Turns decibels into a linear amplitude for JUCE's shelf and peak designs. For example, -6 dB
// gives about 0.501 and 18 dB about 7.94.
float factor (float dB) { return std::pow (10.0f, dB / 20.0f); }

// A chain that renders the amplifier's own voice: cabinets bypassed (a fixed -11 dB),
// no room, no sag, no gate.
ProcessParams voiceParams (bool is7170)
{
    // Starts from the model's default amp settings and switches off only what would colour or
    // modulate the measured response.
    auto p = ampParams (is7170);
    p.cabBypass = true;
    p.cab1On = false;
    p.cab2On = false;
    // With a sag amount of zero, no level-dependent gain drop differs between renders.
    p.ampSagAmount = 0.0f;
    p.ampHpf = false;
    return p;
}
} // namespace

TEST (AmpCurves, ValuesAtKeyPoints)
{
    // Each case pairs a curve's output with its expected value. For example, "SHI small" expects
    // 0.1 + 0.006 - 0.0002 = 0.1058 for an input of 0.1. "k scales the input" expects
    // shapeRational(1.5, 2) to give the same 1 that an input of 3 gives at k 1.
    struct Case { const char* name; float in, out; };
    const Case cases[] = {
        { "rational flat at 3", shapeRational (3.0f, 1.0f), 1.0f },
        { "rational odd", shapeRational (-3.0f, 1.0f), -1.0f },
        { "rational keeps growing", shapeRational (30.0f, 1.0f), 30.0f * 927.0f / 8127.0f },
        { "rational k scales the input", shapeRational (1.5f, 2.0f), 1.0f },
        { "biased rational is 0 at 0", shapeBiasedRational (0.0f, 0.8f), 0.0f },
        { "biased tanh is 0 at 0", shapeBiasedTanh (0.0f), 0.0f },
        { "bloom", shapeTanh1p1x (1.0f), std::tanh (1.1f) },
        { "SHI small", shapeAsymmetricPoly (0.1f), 0.1f + 0.006f - 0.0002f },
        { "SHI clamps", shapeAsymmetricPoly (1.5f), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.in, c.out, 1.0e-5f) << c.name;

    // The biased curves are asymmetric: the positive half saturates differently.
    EXPECT_NE (shapeBiasedRational (0.5f, 1.5f), -shapeBiasedRational (-0.5f, 1.5f));
    // Dividing the output for a tiny input of 1e-4 by that input approximates the slope at the
    // origin. It should be near 0.955 × 1.22 ≈ 1.165, within 0.02.
    EXPECT_NEAR (shapeBiasedRational (1.0e-4f, 1.0f) / 1.0e-4f, 0.955f * 1.22f, 0.02f);
}

// The inline tanh and power replace the library's in the per-sample loops. Measured against
// double-precision references on dense grids. The library's own float tanh and powf are
// within about 1.6e-7 and 6e-8 of them; 5e-7 and 1.5e-6 (a few float steps) keep the
// curves as they were far below anything audible.
TEST (AmpCurves, FastTanhAndPowerFollowTheReferences)
{
    auto worstTanh = 0.0;
    // The linear grid has 240,000 points. Each double is rounded to float first, so the reference
    // is taken at exactly the input fastTanh sees.
    for (double x = -12.0; x <= 12.0; x += 1.0e-4)
    {
        const auto xf = (float) x;
        const auto reference = std::tanh ((double) xf);
        const auto error = std::abs ((double) fastTanh (xf) - reference);
        // At x = 0 the reference is 0, so the absolute error is used there instead of dividing by
        // zero.
        worstTanh = std::max (worstTanh, reference != 0.0 ? error / std::abs (reference) : error);
    }
    // A geometric sweep from 1e-30, growing 1 % per step, reaches magnitudes the linear grid jumps
    // over.
    for (auto xf = 1.0e-30f; xf < 1.0f; xf *= 1.01f) // tiny inputs keep their relative precision
        worstTanh = std::max (worstTanh, std::abs ((double) fastTanh (xf) - std::tanh ((double) xf)) / std::tanh ((double) xf));
    EXPECT_LT (worstTanh, 5.0e-7);

    // These must hold bit for bit, hence EXPECT_EQ rather than a tolerance. They cover exact ±1
    // saturation, exact odd symmetry, and exactly 0 from fastPow for zero, negative and sub-floor
    // bases.
    struct Exact { const char* name; float in, out; };
    const Exact exact[] = {
        { "0", fastTanh (0.0f), 0.0f },
        { "saturates at 9", fastTanh (9.0f), 1.0f },
        { "saturates beyond", fastTanh (1.0e20f), 1.0f },
        { "negative infinity", fastTanh (-std::numeric_limits<float>::infinity()), -1.0f },
        { "odd", fastTanh (-0.37f), -fastTanh (0.37f) },
        { "power of 0", fastPow (0.0f, 1.1f), 0.0f },
        { "power below the floor", fastPow (1.0e-31f, 0.8f), 0.0f },
        { "power of a negative", fastPow (-2.0f, 1.1f), 0.0f },
        { "power of 1", fastPow (1.0f, 1.1f), 1.0f },
    };
    for (const auto& c : exact)
        EXPECT_EQ (c.in, c.out) << c.name;

    // A NaN never escapes into the chain's states.
    EXPECT_TRUE (std::isfinite (fastTanh (std::numeric_limits<float>::quiet_NaN())));

    // Exponents 1.1 and 0.8 are each swept geometrically from 1e-6 to 1e3 with a factor of 1.0001,
    // about 207,000 points each.
    for (const auto p : { 1.1f, 0.8f })
    {
        auto worst = 0.0;
        for (auto a = 1.0e-6f; a < 1.0e3f; a *= 1.0001f)
        {
            const auto reference = std::pow ((double) a, (double) p);
            worst = std::max (worst, std::abs ((double) fastPow (a, p) - reference) / reference);
        }
        EXPECT_LT (worst, 1.5e-6) << "p = " << p;
    }
}

TEST (AmpToneStack, The7170StackOnSines)
{
    ChainRig rig (rate, 64, voiceParams (true));
    auto& a = rig.access;

    struct Probe { const char* filter; double hz; float dB, tolerance; };
    struct Case { float bass, mid, treble; int mode; std::vector<Probe> probes; };

    // Maps a probe's filter name to the rig's biquad. Any unmatched name falls through to the
    // treble filter.
    auto filterNamed = [&] (const std::string& name) -> AmpDsp::Biquad&
    {
        if (name == "bassCut") return a.bassCut7170();
        if (name == "bassBoost") return a.bassBoost7170();
        if (name == "low") return a.lowPeak7170();
        if (name == "mid") return a.midPeak7170();
        return a.trebleFilter7170();
    };

    // Peak filters are exact at their centre; shelves reach their gain well below
    // (low) or above (high) the corner, where a tolerance of 0.3 dB covers the slope.
    const Case cases[] = {
        { 5.0f, 5.0f, 5.0f, 0, { { "bassCut", 30.0, 0.0f, 0.01f }, { "bassBoost", 30.0, 0.0f, 0.01f }, { "low", 70.0, 0.0f, 0.01f },
                                 { "mid", 700.0, 0.0f, 0.01f }, { "treble", 3200.0, 0.0f, 0.01f } } },
        { 0.0f, 4.9f, 0.0f, 0, { { "bassCut", 20.0, -18.0f, 0.3f }, { "low", 70.0, -6.0f, 0.02f }, { "mid", 400.0, -0.096f, 0.01f },
                                 { "treble", 3200.0, -2.0f, 0.02f } } },
        { 10.0f, 10.0f, 10.0f, 0, { { "bassBoost", 20.0, 8.0f, 0.3f }, { "low", 70.0, 4.0f, 0.02f }, { "mid", 700.0, 4.0f, 0.02f },
                                    { "treble", 3200.0, 2.88f, 0.02f } } },
        { 5.0f, 5.0f, 10.0f, 1, { { "treble", 16000.0, 2.88f, 0.3f }, { "treble", 200.0, 0.0f, 0.05f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bass) + " " + juce::String (c.mid) + " " + juce::String (c.treble) + " mode " + juce::String (c.mode));
        // Redesigns the stack for these knobs and mode, then probes each filter on its own. Treble
        // at 10 gives 0.576 × (10 - 5) = 2.88 dB. Mode 1 makes the treble a high shelf: the full
        // 2.88 dB at 16 kHz and nothing at 200 Hz.
        a.updateToneStack7170 (c.bass, c.mid, c.treble, c.mode);
        for (const auto& p : c.probes)
            EXPECT_NEAR (measuredGainDb (filterNamed (p.filter), p.hz, rate), p.dB, p.tolerance) << p.filter << " at " << p.hz;
    }
}

TEST (AmpToneStack, The777StackOnSines)
{
    ChainRig rig (rate, 64, voiceParams (false));
    auto& a = rig.access;

    a.updateToneStack777 (0.0f, 0.0f, 0.0f);
    // Bass at 0 gives 2.8 × 0 - 16 = -16 dB, the formula stack777Bass uses below. 20 Hz lies far
    // enough under the 150 Hz corner for the shelf to have reached its gain.
    EXPECT_NEAR (measuredGainDb (a.bassShelf777(), 20.0, rate), -16.0f, 0.3f);
    EXPECT_NEAR (measuredGainDb (a.midPeak777(), 600.0, rate), -20.0f, 0.02f);
    EXPECT_NEAR (measuredGainDb (a.trebleShelf777(), 18000.0, rate), -12.0f, 0.3f);

    a.updateToneStack777 (10.0f, 10.0f, 10.0f);
    // At 10 the formulas give 2.8 × 10 - 16 = 12 dB bass, 3 × 10 - 20 = 10 dB mid and 2.4 × 10 -
    // 12 = 12 dB treble.
    EXPECT_NEAR (measuredGainDb (a.bassShelf777(), 20.0, rate), 12.0f, 0.3f);
    EXPECT_NEAR (measuredGainDb (a.midPeak777(), 600.0, rate), 10.0f, 0.02f);
    EXPECT_NEAR (measuredGainDb (a.trebleShelf777(), 18000.0, rate), 12.0f, 0.3f);
}

TEST (AmpToneStack, KnobsShapeTheWholeAmpAtSmallSignals)
{
    // At small signals each amp is a linear system but for the 7170's third stage, a power
    // law (|x|^1.1) that stretches level differences before it by 10 %. So the ratio of two
    // knob settings at a frequency is the ratio of the tone-stack responses, with the
    // 7170's pre-stage filters counted 1.1 times. 0.15 dB allows for the harmonics.
    struct Case
    {
        const char* name;
        bool is7170;
        // Pointer to the ProcessParams member this case sets to 0 and to 10, so one loop serves
        // different knobs.
        float ProcessParams::* knob;
        double hz;
        // Predicted stack response in dB for a knob value and frequency. The test uses the
        // difference between knob 10 and knob 0.
        std::function<float (float knob, double hz)> stackDb;
        // Input level low enough to keep each amp near linear: 1e-6 for the 7170 and 1e-4 for the
        // 777.
        float amplitude;
    };

    auto stack7170Bass = [] (float b, double hz)
    {
        // Below 5 the knob cuts through the 200 Hz shelf; from 5 up it boosts through the 120 Hz
        // shelf. At b = 0: cut -18, boost 0, low peak -6. At b = 10: cut 0, boost 8, low peak 4.
        const auto cut = b < 5.0f ? 3.6f * b - 18.0f : 0.0f;
        const auto boost = b < 5.0f ? 0.0f : 1.6f * (b - 5.0f);
        const auto low = b < 5.0f ? 1.2f * b - 6.0f : 0.8f * (b - 5.0f);
        // The two shelves get the 1.1 factor. The 70 Hz peak is added once, outside it.
        return 1.1f * (magnitudeDb (Designs::makeLowShelf (rate, 200.0f, 0.7f, factor (cut)), hz, rate)
                       + magnitudeDb (Designs::makeLowShelf (rate, 120.0f, 0.5f, factor (boost)), hz, rate))
               + magnitudeDb (Designs::makePeakFilter (rate, 70.0f, 0.9f, factor (low)), hz, rate);
    };
    auto stack7170Treble = [] (float t, double hz)
    {
        // Air runs from -4.5 dB at 0 to 4.05 dB at 10. The treble peak runs from -2 dB to 2.88 dB
        // and is 0 dB at 5.
        const auto air = 0.855f * t - 4.5f;
        const auto treble = t <= 5.0f ? 0.4f * t - 2.0f : 0.576f * (t - 5.0f);
        return magnitudeDb (Designs::makePeakFilter (rate, 6200.0f, 0.2f, factor (air)), hz, rate)
               + magnitudeDb (Designs::makePeakFilter (rate, 3200.0f, 0.4f, factor (treble)), hz, rate);
    };
    auto stack777Bass = [] (float b, double hz) { return magnitudeDb (Designs::makeLowShelf (rate, 150.0f, 0.7f, factor (2.8f * b - 16.0f)), hz, rate); };
    auto stack777Mid = [] (float m, double hz) { return magnitudeDb (Designs::makePeakFilter (rate, 600.0f, 0.6f, factor (3.0f * m - 20.0f)), hz, rate); };
    auto stack777Treble = [] (float t, double hz) { return magnitudeDb (Designs::makeHighShelf (rate, 2500.0f, 0.7f, factor (2.4f * t - 12.0f)), hz, rate); };

    const Case cases[] = {
        { "7170 bass", true, &ProcessParams::ampBass, 100.0, stack7170Bass, 1.0e-6f },
        { "7170 treble", true, &ProcessParams::ampTreble, 4000.0, stack7170Treble, 1.0e-6f },
        { "777 bass", false, &ProcessParams::ampBass, 100.0, stack777Bass, 1.0e-4f },
        { "777 mid", false, &ProcessParams::ampMid, 600.0, stack777Mid, 1.0e-4f },
        { "777 treble", false, &ProcessParams::ampTreble, 6000.0, stack777Treble, 1.0e-4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto low = voiceParams (c.is7170), high = voiceParams (c.is7170);
        low.*c.knob = 0.0f;
        high.*c.knob = 10.0f;
        // Separate rigs, so both renders start from the same fresh state.
        ChainRig lowRig (rate, 256, low), highRig (rate, 256, high);

        const auto total = 48000;
        const auto a = lowRig.render (total, 256, sine (c.hz, rate, c.amplitude));
        const auto b = highRig.render (total, 256, sine (c.hz, rate, c.amplitude));
        // Only the last half second (samples 24000 to 48000) is measured, leaving out start-up
        // transients.
        const auto measured = toDb (rmsOf (b, 24000, total) / rmsOf (a, 24000, total));
        EXPECT_NEAR (measured, c.stackDb (10.0f, c.hz) - c.stackDb (0.0f, c.hz), 0.15f);
    }
}

TEST (AmpToneStack, MovingKnobsRedesignPerSampleAndRestWithTheKnob)
{
    ChainRig rig (rate, 256, voiceParams (true));
    // A tenth of a second settles the chain at the default knob before the change.
    rig.render (4800, 256, sine (110.0, rate, 0.1f));

    rig.params.ampBass = 1.0f;
    rig.apply();
    // One 500-sample block is shorter than the ramp, so it must still be smoothing afterwards.
    rig.render (500, 500, sine (110.0, rate, 0.1f));
    auto& ramp = rig.access.bassRamp();
    ASSERT_TRUE (ramp.isSmoothing());

    // The last design of the block is the one for the ramp's value at its last sample.
    const auto b = ramp.getCurrentValue();
    // The expected design is built from the ramp's current value. It matches only if the chain
    // redesigned on the block's last sample.
    expectDesign (rig.access.bassCut7170(), Designs::makeLowShelf (rate, 200.0f, 0.7f, factor (3.6f * b - 18.0f)));

    // Two more 500-sample blocks finish the ramp. The design must then be exactly the one for knob
    // 1: a cut of 3.6 × 1 - 18 = -14.4 dB.
    rig.render (1000, 500, sine (110.0, rate, 0.1f));
    EXPECT_FALSE (ramp.isSmoothing());
    expectDesign (rig.access.bassCut7170(), Designs::makeLowShelf (rate, 200.0f, 0.7f, factor (3.6f * 1.0f - 18.0f)));
}

TEST (AmpToneStack, DeveloperValuesAreClampedToTheirRange)
{
    // Renders 0.2 s of a 440 Hz sine through a fresh 7170 rig at gain 7 with one tweak applied.
    // Two settings can then be compared sample for sample.
    auto renderWith = [] (std::function<void (ProcessParams&)> set)
    {
        auto p = voiceParams (true);
        p.ampGain = 7.0f;
        set (p);
        ChainRig rig (rate, 256, p);
        return rig.render (9600, 256, sine (440.0, rate, 0.2f));
    };

    const auto pos4 = renderWith ([] (ProcessParams& p) { p.devMidPosition = 4; p.ampMid = 9.0f; });
    // Position 7 must render exactly as 4, and -1 exactly as 0, which clamps positions to 0..4.
    EXPECT_EQ (pos4, renderWith ([] (ProcessParams& p) { p.devMidPosition = 7; p.ampMid = 9.0f; }));
    const auto pos0 = renderWith ([] (ProcessParams& p) { p.devMidPosition = 0; p.ampMid = 9.0f; });
    EXPECT_EQ (pos0, renderWith ([] (ProcessParams& p) { p.devMidPosition = -1; p.ampMid = 9.0f; }));
    // Without this check, the equalities above could pass because the position had no effect at
    // all.
    EXPECT_NE (pos0, pos4) << "the MID filter's position is audible";

    const auto shelf = renderWith ([] (ProcessParams& p) { p.devTrebleMode = 1; p.ampTreble = 9.0f; });
    EXPECT_EQ (shelf, renderWith ([] (ProcessParams& p) { p.devTrebleMode = 3; p.ampTreble = 9.0f; }));

    const auto s1 = renderWith ([] (ProcessParams& p) { p.devS1 = 5.0f; });
    // A devS1 of 50 must render exactly as 5.
    EXPECT_EQ (s1, renderWith ([] (ProcessParams& p) { p.devS1 = 50.0f; }));
}

TEST (AmpToneStack, TightMovesThe7170PostS1HighPassOnly)
{
    using Filter = AmpDsp::Biquad;
    for (const auto is7170 : { true, false })
    {
        auto p = voiceParams (is7170);
        p.ampDjent = true;
        p.preampHighPassFreq = 150.0f;
        ChainRig rig (rate, 64, p);
        const Filter& f = rig.access.postS1Hpf();
        // With Tight on, the 7170's post-S1 high-pass sits at 215 Hz whatever preamp frequency is
        // given. The 777 keeps the 150 Hz it is given.
        expectDesign (f, Designs::makeHighPass (rate, is7170 ? 215.0f : 150.0f, 0.707f));
    }
}

//==============================================================================
TEST (AmpPowerAmp, PresenceFollowsTheTubeSide)
{
    // At presence 10 both tube sides design an 18 dB peak. Only centre and Q follow the tubes:
    // 6750 Hz and Q 0.6 for 6L6, 5000 Hz and Q 0.7 for EL84.
    for (const auto sixL6 : { false, true })
    {
        SCOPED_TRACE (sixL6 ? "6L6" : "EL84");
        auto p = voiceParams (true);
        p.ampPresence = 10.0f;
        p.ampPowerAmp6L6 = sixL6;
        ChainRig rig (rate, 256, p);
        rig.render (4800, 256, sine (440.0, rate, 0.1f));

        if (sixL6)
            expectDesign (rig.access.presencePeak(), Designs::makePeakFilter (rate, 6750.0f, 0.6f, factor (18.0f)));
        else
            expectDesign (rig.access.presencePeak(), Designs::makePeakFilter (rate, 5000.0f, 0.7f, factor (18.0f)));
    }
}

TEST (AmpPowerAmp, The777SagDropsOnLoudPlayingAndRecoversInSilence)
{
    auto p = voiceParams (false);
    p.ampSagAmount = 7.0f; // floor -4 dB, depth 0.7
    p.ampGain = 10.0f;

    // The two rigs differ only in input level, 1e-3 against full scale, over one second each.
    ChainRig quiet (rate, 256, p), loud (rate, 256, p);
    quiet.render (48000, 256, sine (110.0, rate, 1.0e-3f));
    loud.render (48000, 256, sine (110.0, rate, 1.0f));

    EXPECT_GT (quiet.access.sagGain(), 0.99f);
    EXPECT_LT (loud.access.sagGain(), 0.9f);
    // The gain never goes below the -4 dB floor, 10^(-4/20) ≈ 0.631.
    EXPECT_GE (loud.access.sagGain(), std::pow (10.0f, -4.0f / 20.0f) - 1.0e-6f);

    // Silence: the envelope decays and the quiet-block recovery pulls the gain to 1.
    loud.render (96000, 256, [] (int) { return 0.0f; });
    // After two seconds of silence the gain must be within 0.001 of unity.
    EXPECT_GT (loud.access.sagGain(), 0.999f);
}

TEST (AmpPowerAmp, The7170SagMakesUpForItsAverageDrop)
{
    auto p = voiceParams (true);
    p.ampSagAmount = 6.0f; // floor -3 dB, g = 1 - 0.4 env

    ChainRig quiet (rate, 256, p), loud (rate, 256, p), off (rate, 256, voiceParams (true));
    quiet.render (9600, 256, sine (110.0, rate, 1.0e-3f));
    loud.render (9600, 256, sine (110.0, rate, 0.5f));
    off.render (9600, 256, sine (110.0, rate, 0.5f));

    // A quiet signal asks for essentially no make-up.
    EXPECT_LT (quiet.access.sagMakeupRamp().getTargetValue(), 1.001f);
    const auto makeup = loud.access.sagMakeupRamp().getTargetValue();
    // The make-up must be at least 5 % and at most 10^(3/20) ≈ 1.413, the inverse of the -3 dB
    // floor.
    EXPECT_GT (makeup, 1.05f);
    EXPECT_LE (makeup, std::pow (10.0f, 3.0f / 20.0f) + 1.0e-4f) << "never more than the floor takes away";
    // With sag amount 0, the ramp rests exactly at 1 in both target and current value.
    EXPECT_EQ (off.access.sagMakeupRamp().getTargetValue(), 1.0f);
    EXPECT_EQ (off.access.sagMakeupRamp().getCurrentValue(), 1.0f);
}

TEST (AmpPowerAmp, SwitchingTheTubesGlidesOverTwentyFiveMilliseconds)
{
    auto p = voiceParams (true);
    p.ampPowerAmp6L6 = false;
    // 100-sample blocks let the glide be checked in steps of about 2 ms.
    ChainRig rig (rate, 100, p);
    rig.render (4800, 100, sine (220.0, rate, 0.2f));
    EXPECT_EQ (rig.access.powerTubeRamp().getCurrentValue(), 0.0f);

    rig.params.ampPowerAmp6L6 = true;
    rig.apply();
    // 1100 samples is about 22.9 ms at 48 kHz, short of 25 ms, so the glide must still run. The
    // next block reaches 1200 samples, exactly 25 ms, and must end it at exactly 1.
    rig.render (1100, 100, sine (220.0, rate, 0.2f));
    EXPECT_TRUE (rig.access.powerTubeRamp().isSmoothing());
    rig.render (100, 100, sine (220.0, rate, 0.2f));
    EXPECT_FALSE (rig.access.powerTubeRamp().isSmoothing());
    EXPECT_EQ (rig.access.powerTubeRamp().getCurrentValue(), 1.0f);
}
