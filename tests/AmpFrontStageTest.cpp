#include "AmpChainTestSupport.h"

namespace
{
constexpr double rate = 48000.0;
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

// Steady-state gain of a rig for a sine, in dB, against the same sine into a second rig.
float gainAgainstDb (ChainRig& rig, ChainRig& reference, double hz, float amplitude)
{
    const auto total = (int) rate / 2;
    const auto out = rig.render (total, 256, sine (hz, rate, amplitude));
    const auto ref = reference.render (total, 256, sine (hz, rate, amplitude));
    const auto from = (size_t) total / 2;
    return toDb (rmsOf (out, from, out.size()) / rmsOf (ref, from, ref.size()));
}

// Steady-state gain of a rig for a sine, in dB, against the input itself.
float gainDb (ChainRig& rig, double hz, float amplitude)
{
    const auto total = (int) rate / 2;
    const auto out = rig.render (total, 256, sine (hz, rate, amplitude));
    return toDb (rmsOf (out, (size_t) total / 2, out.size()) / (amplitude / std::sqrt (2.0f)));
}

// Every stage that a footswitch turns on, with the ramp of its crossfade.
struct FootswitchedStage
{
    const char* name;
    std::function<void (ProcessParams&)> on;
    std::function<juce::SmoothedValue<float>& (AmpChannelTestAccess&)> ramp;
};

const std::vector<FootswitchedStage>& footswitchedStages()
{
    static const std::vector<FootswitchedStage> stages {
        { "KAMI", [] (ProcessParams& p) { p.dynaCompMode = true; }, [] (AmpChannelTestAccess& a) -> juce::SmoothedValue<float>& { return a.kamiOnRamp(); } },
        { "RAIJU", [] (ProcessParams& p) { p.tsDriveMode = true; }, [] (AmpChannelTestAccess& a) -> juce::SmoothedValue<float>& { return a.raijuOnRamp(); } },
        { "SHI", [] (ProcessParams& p) { p.joxOn = true; p.joxAmount = 1.0f; }, [] (AmpChannelTestAccess& a) -> juce::SmoothedValue<float>& { return a.shiOnRamp(); } },
    };
    return stages;
}
} // namespace

//==============================================================================
TEST (AmpFrontStage, InputGainAndTheHighPassSwitch)
{
    struct Case { bool is7170, hpfSwitch; float corner; };
    for (const auto& c : { Case { true, false, 110.0f }, Case { true, true, 180.0f },
                           Case { false, false, 35.0f }, Case { false, true, 180.0f } })
    {
        SCOPED_TRACE (juce::String (c.is7170 ? "7170 " : "777 ") + juce::String (c.corner));
        auto params = frontOnlyParams();
        params.channelSwitch = c.is7170;
        params.ampHpf = c.hpfSwitch;
        params.inputGain = 6.0f;
        ChainRig rig (rate, 256, params);

        // The input gain fades in from 0 once; afterwards the gain is the corner's response
        // plus 6 dB. The filters are exact biquads, so 0.02 dB covers the RMS estimate.
        for (const auto hz : { 60.0, 150.0, 1000.0 })
            EXPECT_NEAR (gainDb (rig, hz, 0.1f), 6.0f + magnitudeDb (Designs::makeHighPass (rate, c.corner, 0.707f), hz, rate), 0.02f) << hz << " Hz";
    }
}

TEST (AmpFrontStage, GateOpensAndClosesWithHysteresisAndHold)
{
    for (const auto is7170 : { true, false })
    {
        SCOPED_TRACE (is7170 ? "7170" : "777");
        auto params = frontOnlyParams();
        params.channelSwitch = is7170;
        params.gateThreshold = -40.0f; // opens above -60 dB mean square, closes below -66 dB
        ChainRig rig (rate, 64, params);
        auto& a = rig.access;

        // A 1 kHz sine of RMS level L dB has a mean square of L dB.
        auto atRmsDb = [] (float dB) { return sine (1000.0, rate, std::sqrt (2.0f) * std::pow (10.0f, dB / 20.0f)); };

        rig.render (19200, 64, [] (int) { return 0.0f; });
        EXPECT_FALSE (a.gateOpen()) << "silence closes the gate";
        EXPECT_LT (a.gateGain(), 1.0e-3f);

        rig.render (9600, 64, atRmsDb (-63.0f));
        EXPECT_FALSE (a.gateOpen()) << "between the two levels a closed gate stays closed";

        const auto opening = rig.render (4800, 64, atRmsDb (-57.0f));
        EXPECT_TRUE (a.gateOpen());
        EXPECT_NEAR (rmsOf (opening, 2400, 4800), std::pow (10.0f, -57.0f / 20.0f), 2.0e-5f) << "open gate passes the signal";

        const auto holding = rig.render (14400, 64, atRmsDb (-63.0f));
        EXPECT_TRUE (a.gateOpen()) << "between the two levels an open gate stays open";
        EXPECT_NEAR (rmsOf (holding, 9600, 14400), std::pow (10.0f, -63.0f / 20.0f), 2.0e-5f);

        // Into silence, sample by sample: the gate closes exactly the hold time after the
        // detector falls below the closing level.
        const auto closeLevel = std::pow (10.0f, -66.0f / 10.0f);
        int fellBelow = -1, closed = -1;
        for (int i = 0; i < 9600 && closed < 0; ++i)
        {
            rig.render (1, 1, [] (int) { return 0.0f; });
            if (fellBelow < 0 && a.gateEnvelope() < closeLevel)
                fellBelow = i;
            if (! a.gateOpen())
                closed = i;
        }
        ASSERT_GE (fellBelow, 0);
        ASSERT_GE (closed, 0);
        EXPECT_EQ (a.gateHoldSamples(), 960);
        EXPECT_EQ (closed - fellBelow, a.gateHoldSamples());

        // The gain falls with a 25 ms (7170) or 50 ms (777) time constant.
        const auto releaseSamples = is7170 ? 1200 : 2400;
        const auto start = a.gateGain();
        rig.render (releaseSamples, 1, [] (int) { return 0.0f; });
        EXPECT_NEAR (a.gateGain() / start, std::exp (-1.0f), 2.0e-3f);
    }
}

TEST (AmpFrontStage, GateIsOffFromMinusPointZeroFiveUp)
{
    // Close to 0 the closing level lies below -100 dB, which counts as silence: such a
    // gate is on but never closes, not even on digital silence.
    struct Case { float threshold; bool on, closesOnSilence; };
    for (const auto& c : { Case { -0.05f, false, false }, Case { 0.0f, false, false }, Case { -0.06f, true, false },
                           Case { -10.0f, true, true }, Case { -120.0f, true, true } })
    {
        SCOPED_TRACE (c.threshold);
        auto params = frontOnlyParams();
        params.gateThreshold = c.threshold;
        ChainRig rig (rate, 64, params);
        EXPECT_EQ (rig.access.gateEnableRamp().getCurrentValue(), c.on ? 1.0f : 0.0f);

        rig.render (9600, 64, [] (int) { return 0.0f; });
        EXPECT_EQ (rig.access.gateOpen(), ! c.closesOnSilence);

        // At -100 dB or below, the gate opens at 0 dB mean square: a full-scale sine
        // (-3 dB) does not open it.
        if (c.threshold <= -100.0f)
        {
            rig.render (4800, 64, sine (1000.0, rate, 1.0f));
            EXPECT_FALSE (rig.access.gateOpen());
        }
    }
}

TEST (AmpFrontStage, TurningTheGateOffFadesItOut)
{
    auto params = frontOnlyParams();
    params.gateThreshold = -40.0f;
    ChainRig rig (rate, 64, params);
    rig.render (9600, 64, [] (int) { return 0.0f; });
    ASSERT_FALSE (rig.access.gateOpen());

    rig.params.gateThreshold = 0.0f;
    rig.apply();
    rig.render (1103, 1103, [] (int) { return 0.0f; });
    EXPECT_TRUE (rig.access.gateEnableRamp().isSmoothing());
    rig.render (1, 1, [] (int) { return 0.0f; });
    EXPECT_FALSE (rig.access.gateEnableRamp().isSmoothing());
    EXPECT_TRUE (rig.access.gateOpen());

    // At rest and off, the gate passes the signal untouched.
    ChainRig open (rate, 64, frontOnlyParams());
    open.render (rig.position, 64, [] (int) { return 0.0f; });
    const auto out = rig.render (4800, 64, sine (300.0, rate, 1.0e-4f));
    const auto ref = open.render (4800, 64, sine (300.0, rate, 1.0e-4f));
    EXPECT_EQ (out, ref);
}

//==============================================================================
TEST (AmpFrontStage, PedalSmallSignalGains)
{
    struct Case
    {
        const char* name;
        std::function<void (ProcessParams&)> setUp;
        std::function<float (double hz)> expectedDb;
    };

    auto raiju = [] (float drive)
    {
        return Case { "RAIJU",
                      [drive] (ProcessParams& p)
                      {
                          p.tsDriveMode = true;
                          p.overdrivePedalDrive = drive;
                          p.overdrivePedalTone = 5.0f;
                          p.overdrivePedalBite = 5.0f;
                          p.overdrivePedalVolume = 0.0f;
                      },
                      [drive] (double hz)
                      {
                          const auto k = drive <= 5.0f ? 2.0f + 0.3f * drive : 3.5f + 0.5f * (drive - 5.0f);
                          return magnitudeDb (Designs::makeHighPass (rate, 300.0f, 0.7f), hz, rate) + 2.0f + 2.8f * drive + toDb (k)
                                 + magnitudeDb (Designs::makePeakFilter (rate, 1200.0f, 0.8f, std::pow (10.0f, 0.075f)), hz, rate)
                                 + magnitudeDb (Designs::makeLowPass (rate, 300.0f + 870.0f * 5.0f, 0.7f + 0.05f * 5.0f), hz, rate)
                                 + magnitudeDb (Designs::makePeakFilter (rate, 2300.0f, 0.7f, std::pow (10.0f, 3.0f / 20.0f)), hz, rate)
                                 - 10.0f;
                      } };
    };

    const Case cases[] = {
        { "KAMI",
          [] (ProcessParams& p)
          {
              p.dynaCompMode = true;
              p.compPedalCompression = 5.0f;
              p.compPedalOutput = -3.0f;
          },
          [] (double) { return 7.5f - 3.0f + toDb (1.8f) - 4.0f; } },
        raiju (0.0f),
        raiju (5.0f),
        raiju (10.0f),
        { "SHI",
          [] (ProcessParams& p)
          {
              p.joxOn = true;
              p.joxAmount = 0.5f;
              p.joxDriveDb = 6.0f;
              p.joxFreq = 1000.0f;
          },
          [] (double hz)
          {
              // Parallel: x + amount x drive x band-pass, with the band-pass's phase.
              const auto bp = responseOf (Designs::makeBandPass (rate, 1000.0f, 0.4f), hz, rate);
              return (float) (20.0 * std::log10 (std::abs (1.0 + 0.5 * std::pow (10.0, 6.0 / 20.0) * bp)));
          } },
    };

    for (const auto& c : cases)
    {
        auto params = frontOnlyParams();
        c.setUp (params);
        SCOPED_TRACE (juce::String (c.name) + " drive " + juce::String (params.overdrivePedalDrive));
        ChainRig pedal (rate, 256, params), dry (rate, 256, frontOnlyParams());

        // Amplitudes low enough that every curve is linear to well under 0.01 dB.
        for (const auto hz : { 150.0, 1000.0, 3000.0 })
            EXPECT_NEAR (gainAgainstDb (pedal, dry, hz, 1.0e-5f), c.expectedDb (hz), 0.02f) << hz << " Hz";
    }
}

TEST (AmpFrontStage, KamiCompressesSixToOne)
{
    // With the output at -40 dB the final tanh is linear, so the level change between two
    // inputs above the threshold is one sixth of the input change. The peak detector
    // ripples a little on a 1 kHz sine; 0.2 dB covers it.
    auto params = frontOnlyParams();
    params.dynaCompMode = true;
    params.compPedalCompression = 5.0f; // threshold -25 dB
    params.compPedalOutput = -40.0f;

    ChainRig quiet (rate, 256, params), loud (rate, 256, params);
    const auto total = 24000;
    const auto a = quiet.render (total, 256, sine (1000.0, rate, 0.1f));
    const auto b = loud.render (total, 256, sine (1000.0, rate, 1.0f));
    const auto changeDb = toDb (rmsOf (b, 12000, total) / rmsOf (a, 12000, total));
    EXPECT_NEAR (changeDb, 20.0f / 6.0f, 0.2f);
}

TEST (AmpFrontStage, PedalsFadeOutLinearlyOverTwentyThreeMilliseconds)
{
    struct Case { const char* name; std::function<void (ProcessParams&, bool)> set; };
    const Case cases[] = {
        { "KAMI", [] (ProcessParams& p, bool on) { p.dynaCompMode = on; } },
        { "RAIJU", [] (ProcessParams& p, bool on) { p.tsDriveMode = on; } },
        { "SHI", [] (ProcessParams& p, bool on) { p.joxOn = on; p.joxAmount = 0.6f; p.joxDriveDb = 12.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto onParams = frontOnlyParams(), offParams = frontOnlyParams();
        c.set (onParams, true);
        c.set (offParams, false);
        ChainRig on (rate, 512, onParams), off (rate, 512, offParams), switching (rate, 512, onParams);
        const auto signal = sine (220.0, rate, 0.3f);
        for (auto* rig : { &on, &off, &switching })
            rig->render (9600, 512, signal);

        c.set (switching.params, false);
        switching.apply();

        const auto steps = 1104;
        const auto wet = on.render (2048, 512, signal);
        const auto dry = off.render (2048, 512, signal);
        const auto out = switching.render (2048, 512, signal);

        // out = dry + r (wet - dry) with r falling by 1/1104 per sample.
        int checked = 0;
        for (int i = 0; i < steps; ++i)
        {
            const auto diff = wet[(size_t) i] - dry[(size_t) i];
            if (std::abs (diff) < 0.02f)
                continue;
            const auto r = (out[(size_t) i] - dry[(size_t) i]) / diff;
            ASSERT_NEAR (r, 1.0f - (float) (i + 1) / (float) steps, 2.0e-4f) << "sample " << i;
            ++checked;
        }
        EXPECT_GT (checked, 200);

        for (int i = steps; i < 2048; ++i)
            ASSERT_EQ (out[(size_t) i], dry[(size_t) i]) << "sample " << i;
    }
}

TEST (AmpFrontStage, PedalsFadeInFromTheDrySignal)
{
    for (const auto& c : footswitchedStages())
    {
        SCOPED_TRACE (c.name);
        ChainRig switching (rate, 512, frontOnlyParams()), off (rate, 512, frontOnlyParams());
        const auto signal = sine (220.0, rate, 0.3f);
        switching.render (4800, 512, signal);
        off.render (4800, 512, signal);

        c.on (switching.params);
        switching.apply();
        const auto out = switching.render (1103, 1103, signal);
        const auto dry = off.render (1103, 1103, signal);
        EXPECT_TRUE (c.ramp (switching.access).isSmoothing());
        EXPECT_NEAR (out[0], dry[0], 1.0e-3f) << "starts from the dry signal";
        switching.render (1, 1, signal);
        EXPECT_FALSE (c.ramp (switching.access).isSmoothing());
        EXPECT_EQ (c.ramp (switching.access).getCurrentValue(), 1.0f);
    }
}

TEST (AmpFrontStage, PedalsSwitchAtOnceWhileTheChainsGlidesAreInstant)
{
    // The block after a change made while no audio ran sounds settled: each stage's own
    // setInstantGlides, called by AmpChannelState::setInstantGlides, puts its footswitch's
    // crossfade at its end at once.
    for (const auto& c : footswitchedStages())
    {
        SCOPED_TRACE (c.name);
        ChainRig rig (rate, 512, frontOnlyParams());
        const auto signal = sine (220.0, rate, 0.3f);
        rig.render (4800, 512, signal);

        for (const auto on : { true, false })
        {
            auto params = frontOnlyParams();
            if (on)
                c.on (params);
            rig.params = params;
            rig.chain.setInstantGlides (true);
            rig.apply();
            rig.render (64, 64, signal);
            rig.chain.setInstantGlides (false);
            EXPECT_FALSE (c.ramp (rig.access).isSmoothing()) << "the stage's setInstantGlides, switched " << (on ? "on" : "off");
            EXPECT_EQ (c.ramp (rig.access).getCurrentValue(), on ? 1.0f : 0.0f);
        }
    }
}

TEST (AmpFrontStage, ShiFoldsBackForLargeInputs)
{
    EXPECT_FLOAT_EQ (shapeAsymmetricPoly (0.5f), 0.625f);
    EXPECT_FLOAT_EQ (shapeAsymmetricPoly (-0.5f), -0.625f);
    EXPECT_EQ (shapeAsymmetricPoly (2.0f), 1.0f);
    EXPECT_NEAR (shapeAsymmetricPoly (4.19f), 0.0f, 0.05f);
    EXPECT_EQ (shapeAsymmetricPoly (5.0f), -1.0f) << "past the fold the sign flips";
    EXPECT_EQ (shapeAsymmetricPoly (-5.0f), 1.0f);
}
