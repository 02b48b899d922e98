/*
 * Exercises the ParameterText helpers directly, without a processor. The helpers include text
 * formatters taking a value and a maximum length, parsers from typed text to a value, switch
 * words, the chorus-rate mapping, centred ranges and parameter creators. TextCase and ParseCase
 * hold function pointers, so each family is checked from one flat table of examples. The decay
 * tests also use mapDecayKnobToSeconds to check that shown seconds parse back to the knob
 * position.
 */
#include "DecayMapping.h"
#include "ParameterText.h"
#include "TestSupport.h"

#include <cmath>

using namespace ParameterText;

namespace
{
struct TextCase
{
    // Matches the formatter signature: a plain value and a maximum length, which the formatters
    // ignore.
    juce::String (*fn) (float, int);
    float value;
    const char* expected;
};

struct ParseCase
{
    // Matches the parser signature: typed text in, plain value out.
    float (*fn) (const juce::String&);
    const char* text;
    float expected;
};
} // namespace

// Each text family with the examples and edge cases that matter.
TEST (ParameterText, TextFamilies)
{
    // Note the contrasts in these rows. decibelText keeps "-0.0 dB" for −0.04, while inputGainText
    // drops the sign. The gate shows "OFF" down to −0.05 and a number from −0.1. Decay knob values
    // past 1 stay at "10.00 s". 999.9 Hz still shows in Hz as "999 Hz", below the switch to kHz at
    // 1000.
    const TextCase cases[] = {
        { knobPercentText, 5.0f, "50 %" },
        { knobPercentText, 7.25f, "72 %" },  // exact half: to the even neighbour
        { knobPercentText, 7.35f, "74 %" },  // 7.35f × 10 is exactly 73.5 in float
        { knobPercentText, 10.0f, "100 %" },
        { knobPercentText, 12.0f, "100 %" },
        { knobPercentText, -1.0f, "0 %" },
        { knobPercentText, 0.7f, "7 %" },
        { percentText, 0.5f, "50 %" },
        { percentText, 0.125f, "12 %" },
        { percentText, 1.5f, "150 %" },
        { percentText, 0.01f, "1 %" },
        { decibelText, -12.0f, "-12.0 dB" },
        { decibelText, 3.5f, "3.5 dB" },
        { decibelText, -0.04f, "-0.0 dB" },
        { inputGainText, -0.01f, "0.0 dB" },
        { inputGainText, -0.04f, "0.0 dB" },
        { inputGainText, 0.04f, "0.0 dB" },
        { inputGainText, -6.0f, "-6.0 dB" },
        { gateThresholdText, 0.0f, "OFF" },
        { gateThresholdText, -0.05f, "OFF" },
        { gateThresholdText, -0.1f, "-0.1 dB" },
        { gateThresholdText, -40.0f, "-40.0 dB" },
        { roundedMillisecondsText, 250.0f, "250 ms" },
        { roundedMillisecondsText, 20.5f, "20 ms" },
        { roundedMillisecondsText, 21.5f, "22 ms" },
        { decaySecondsText, 0.0f, "0.10 s" },
        { decaySecondsText, 0.25f, "1.23 s" },
        { decaySecondsText, 0.5f, "3.00 s" },
        { decaySecondsText, 1.0f, "10.00 s" },
        { decaySecondsText, 1.5f, "10.00 s" },
        { decaySecondsText, 0.2f, "0.98 s" },
        { frequencyText, 999.9f, "999 Hz" },
        { frequencyText, 1000.0f, "1.00 kHz" },
        { frequencyText, 4500.0f, "4.50 kHz" },
        { frequencyText, 80.0f, "80 Hz" },
        { frequencyText, 20000.0f, "20.00 kHz" },
        { hertzText, 0.5f, "0.50 Hz" },
        { secondsText, 4.5f, "4.50 s" },
        { millisecondsText, 3.38f, "3.38 ms" },
        { millisecondsOneDecimalText, 90.0f, "90.0 ms" },
        { multiplierText, 1.6f, "1.60x" },
        { twoDecimalsText, 1.8f, "1.80" },
        { twoDecimalsText, -0.35f, "-0.35" },
        { threeDecimalsText, 0.78f, "0.780" },
    };

    // Every formatter is called with a maximum length of 0.
    for (const auto& c : cases)
        EXPECT_EQ (c.fn (c.value, 0), juce::String (c.expected)) << "value " << c.value;
}

TEST (ParameterText, TextsAreNeverShortened)
{
    // Small maximum lengths still return the full text, as a host may ask for short strings.
    EXPECT_EQ (knobPercentText (10.0f, 2), juce::String ("100 %"));
    EXPECT_EQ (decibelText (-12.0f, 3), juce::String ("-12.0 dB"));
    EXPECT_EQ (frequencyText (4500.0f, 1), juce::String ("4.50 kHz"));
}

TEST (ParameterText, SwitchWords)
{
    // The true state maps to the on word. For eqPower, true shows "Off", matching cabEqBypass,
    // where true is the bypassed state.
    struct Case { SwitchWords words; const char* on; const char* off; };
    const Case cases[] = {
        { SwitchWords::amp, "7170", "777" },
        { SwitchWords::powerAmp, "6L6", "EL84" },
        { SwitchWords::modulation, "Vibrato", "Chorus" },
        { SwitchWords::stereo, "Stereo", "Mono" },
        { SwitchWords::prePost, "Post", "Pre" },
        { SwitchWords::vintage, "Vintage", "Modern" },
        { SwitchWords::phase, "Flip", "Normal" },
        { SwitchWords::eqPower, "Off", "On" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (switchWordText (c.words, true), juce::String (c.on));
        EXPECT_EQ (switchWordText (c.words, false), juce::String (c.off));
        // The returned callable takes a bool and a maximum length, the shape a bool parameter's
        // text function takes.
        const auto fn = makeSwitchWordText (c.words);
        EXPECT_EQ (fn (true, 1), juce::String (c.on));
        EXPECT_EQ (fn (false, 1), juce::String (c.off));
    }
}

TEST (ParameterText, ParseFamilies)
{
    // Notable rows: "1,5" reads only up to the comma; "+3e1" accepts a sign and an exponent.
    // Feedback never reads below 0.01, even from "abc". A bare "50" reads as a percent. "%7" reads
    // as no number. "0.5 x 2" keeps only the first number. Decay seconds clamp to the knob's 0..1.
    const ParseCase cases[] = {
        { numberFromText, "250 ms", 250.0f },
        { numberFromText, "-6.5dB", -6.5f },
        { numberFromText, "1,5", 1.0f },
        { numberFromText, "abc", 0.0f },
        { numberFromText, "", 0.0f },
        { numberFromText, "  12", 12.0f },
        { numberFromText, "+3e1", 30.0f },
        { percentFromText, "50 %", 0.5f },
        { percentFromText, "50", 0.5f },
        { percentFromText, "150", 1.5f },
        { feedbackFromText, "0", 0.01f },
        { feedbackFromText, "0 %", 0.01f },
        { feedbackFromText, "200 %", 1.5f },
        { feedbackFromText, "abc", 0.01f },
        { feedbackFromText, "45 %", 0.45f },
        { knobPercentFromText, "50 %", 5.0f },
        { knobPercentFromText, "50", 5.0f },
        { knobPercentFromText, "7", 7.0f },
        { knobPercentFromText, "7 %", 0.7f },
        { knobPercentFromText, "150", 10.0f },
        { knobPercentFromText, "-3", 0.0f },
        { knobPercentFromText, " 10 ", 10.0f },
        { knobPercentFromText, "%7", 0.0f },
        { gateThresholdFromText, "OFF", 0.0f },
        { gateThresholdFromText, "off", 0.0f },
        { gateThresholdFromText, " Off ", 0.0f },
        { gateThresholdFromText, "-40 dB", -40.0f },
        { gateThresholdFromText, "-0.1", -0.1f },
        { frequencyFromText, "2.5 kHz", 2500.0f },
        { frequencyFromText, "2.5khz", 2500.0f },
        { frequencyFromText, "1 KHZ", 1000.0f },
        { frequencyFromText, " 1.00 kHz ", 1000.0f },
        { frequencyFromText, "500 Hz", 500.0f },
        { frequencyFromText, "500HZ", 500.0f },
        { frequencyFromText, "500", 500.0f },
        { frequencyFromText, "kHz", 0.0f },
        { multiplierFromText, "1.60x", 1.6f },
        { multiplierFromText, "2", 2.0f },
        { multiplierFromText, "x", 0.0f },
        { multiplierFromText, "1.5X", 1.5f },
        { multiplierFromText, "0.5 x 2", 0.5f },
        { decaySecondsFromText, "10", 1.0f },
        { decaySecondsFromText, "20", 1.0f },
        { decaySecondsFromText, "0.05", 0.0f },
        { decaySecondsFromText, "0.1 s", 0.0f },
        { decaySecondsFromText, "abc", 0.0f },
    };

    // A tight tolerance, since these parsers involve no range conversion.
    for (const auto& c : cases)
        EXPECT_NEAR (c.fn (c.text), c.expected, 1.0e-6f) << "\"" << c.text << "\"";
}

TEST (ParameterText, DecayTextRoundTrips)
{
    // "3.00 s" is the middle of the decay curve, knob 0.5. A bare "1" is read as one second, knob
    // ≈ 0.2049.
    EXPECT_NEAR (decaySecondsFromText ("3.00 s"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (decaySecondsFromText ("1"), 0.2049f, 1.0e-4f);

    // Each of 101 knob positions is turned into seconds with six decimals and parsed back, so the
    // parser inverts the mapping to within 2e-5. The 0.1, 3.0 and 10.0 arguments match the 0.10 s,
    // 3.00 s and 10.00 s texts above.
    for (int i = 0; i <= 100; ++i)
    {
        const auto knob = (float) i / 100.0f;
        const auto seconds = mapDecayKnobToSeconds (knob, 0.1f, 3.0f, 10.0f);
        EXPECT_NEAR (decaySecondsFromText (juce::String (seconds, 6)), knob, 2.0e-5f) << knob;
    }
}

// Typed text that reads as NaN or an infinity counts as no number.
TEST (ParameterText, NonFiniteNumbersCountAsNoNumber)
{
    // "1e39" and "-1e39" overflow float to infinity; the other texts spell NaN or infinity
    // directly.
    for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (numberOfText (text), 0.0f);
        EXPECT_EQ (numberFromText (text), 0.0f);
        EXPECT_EQ (percentFromText (text), 0.0f);
        // The feedback parser falls back to its 0.01 floor rather than 0.
        EXPECT_EQ (feedbackFromText (text), 0.01f);
        EXPECT_EQ (knobPercentFromText (text), 0.0f);
        EXPECT_EQ (gateThresholdFromText (text), 0.0f);
        // The kHz suffix must not let a non-finite number through the ×1000 scaling.
        EXPECT_EQ (frequencyFromText (juce::String (text) + " kHz"), 0.0f);
        EXPECT_EQ (multiplierFromText (text), 0.0f);
        EXPECT_EQ (decaySecondsFromText (text), 0.0f);
    }
    // What JUCE reads (the reason for the rule).
    EXPECT_TRUE (std::isnan (juce::String ("nan").getFloatValue()));
    // JUCE's getFloatValue does produce NaN and infinity for these texts, so each parser must
    // filter them itself.
    EXPECT_TRUE (std::isinf (juce::String ("inf").getFloatValue()));
}

TEST (ParameterText, ChorusRateRange)
{
    // The expected points lie on a line from 0.1 to 0.5 over the lower half of the knob and from
    // 0.5 to 5 over the upper half. Inputs outside 0..1 clamp to the ends.
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, 0.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, 0.25f), 0.3f, 1.0e-6f);
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, 0.5f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, 0.75f), 2.75f, 1.0e-6f);
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, 1.0f), 5.0f, 1.0e-6f);
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, -1.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (chorusRateFrom0To1 (0.1f, 5.0f, 3.0f), 5.0f, 1.0e-6f);

    // The inverse of the above: 0.0 lies below the 0.1 start and clamps to 0, and 9.0 clamps to 1.
    EXPECT_NEAR (chorusRateTo0To1 (0.1f, 5.0f, 2.75f), 0.75f, 1.0e-6f);
    EXPECT_NEAR (chorusRateTo0To1 (0.1f, 5.0f, 0.3f), 0.25f, 1.0e-6f);
    EXPECT_NEAR (chorusRateTo0To1 (0.1f, 5.0f, 0.5f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (chorusRateTo0To1 (0.1f, 5.0f, 0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (chorusRateTo0To1 (0.1f, 5.0f, 9.0f), 1.0f, 1.0e-6f);

    // Snapping is to a 0.01 grid.
    EXPECT_NEAR (chorusRateSnap (0.1f, 5.0f, 1.234f), 1.23f, 1.0e-6f);
    EXPECT_NEAR (chorusRateSnap (0.1f, 5.0f, 0.125f), 0.13f, 1.0e-6f); // halves away from zero
    EXPECT_NEAR (chorusRateSnap (0.1f, 5.0f, 7.0f), 7.0f, 1.0e-6f);    // no clamping

    // The range object wraps the same mapping and snap, so it matches the free functions.
    const auto range = makeChorusRateRange();
    EXPECT_EQ (range.start, 0.1f);
    EXPECT_EQ (range.end, 5.0f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (range.convertTo0to1 (2.75f), 0.75f, 1.0e-6f);
    EXPECT_NEAR (range.snapToLegalValue (1.234f), 1.23f, 1.0e-6f);
}

TEST (ParameterText, CentredRanges)
{
    // Checks that each range's skew follows the centre formula and that half-way maps back to the
    // centre. The tolerance is relative to the centre.
    auto expectSkew = [] (const juce::NormalisableRange<float>& r, float start, float end, float interval, float centre)
    {
        EXPECT_EQ (r.start, start);
        EXPECT_EQ (r.end, end);
        EXPECT_EQ (r.interval, interval);
        EXPECT_FALSE (r.symmetricSkew);
        EXPECT_FLOAT_EQ (r.skew, std::log (0.5f) / std::log ((centre - start) / (end - start)));
        EXPECT_NEAR (r.convertFrom0to1 (0.5f), centre, centre * 1.0e-5f);
    };

    expectSkew (makeJoxFreqRange(), 30.0f, 5000.0f, 1.0f, 1000.0f);
    expectSkew (makeReverbHpfRange(), 20.0f, 20000.0f, 1.0f, 500.0f);
    expectSkew (makeReverbLpfRange(), 20.0f, 20000.0f, 1.0f, 3000.0f);
    expectSkew (makePredelayRange(), 0.0f, 200.0f, 1.0f, 100.0f);

    // For example, the reverb HPF gives (500 − 20)/19980 ≈ 0.0240, and log(0.5)/log(0.0240) ≈
    // 0.1859. Predelay's centre of 100 is the midpoint of 0..200, so its skew is 1.
    EXPECT_NEAR (makeJoxFreqRange().skew, 0.42423f, 1.0e-5f);
    EXPECT_NEAR (makeReverbHpfRange().skew, 0.18590f, 1.0e-5f);
    EXPECT_NEAR (makeReverbLpfRange().skew, 0.36428f, 1.0e-5f);
    EXPECT_EQ (makePredelayRange().skew, 1.0f);

    // A centre at the midpoint gives a linear range, skew 1, and the default interval of 0.
    expectSkew (makeCentredRange (0.0f, 10.0f, 5.0f), 0.0f, 10.0f, 0.0f, 5.0f);
    EXPECT_EQ (makeCentredRange (0.0f, 10.0f, 5.0f).skew, 1.0f);
    // A centre of exactly 1.0 is replaced by the midpoint.
    EXPECT_EQ (makeCentredRange (0.0f, 10.0f, 1.0f).skew, 1.0f);
    // Centre 2 on 0..10 gives a skew of log(0.5)/log(0.2) ≈ 0.4307.
    expectSkew (makeCentredRange (0.0f, 10.0f, 2.0f), 0.0f, 10.0f, 0.0f, 2.0f);
}

TEST (ParameterText, CreatorHelpers)
{
    // JUCE makes the overrides private in the parameter classes; hosts see the base.
    auto base = [] (juce::AudioProcessorParameter& p) -> juce::AudioProcessorParameter& { return p; };

    // An amp knob is continuous and linear (interval 0, skew 1), and its default of 5 shows "50
    // %".
    auto knob = createAmpKnobParameter ("kleanVol1", "777 Amp Vol1", 5.0f);
    EXPECT_EQ (knob->getParameterID(), juce::String ("kleanVol1"));
    EXPECT_EQ (knob->getVersionHint(), 0);
    EXPECT_EQ (knob->getLabel(), juce::String());
    EXPECT_EQ (knob->range.interval, 0.0f);
    EXPECT_EQ (knob->range.skew, 1.0f);
    EXPECT_EQ (base (*knob).getText (base (*knob).getDefaultValue(), 0), juce::String ("50 %"));
    EXPECT_TRUE (knob->isAutomatable());

    auto pedal = createPedalKnobParameter ("overdrivePedalDrive", "RAIJU Drive", 5.0f);
    EXPECT_EQ (pedal->range.interval, 0.01f);
    // A pedal knob snaps to 0.01 steps. "7 %" is 0.7 on the 0..10 knob, which is 0.07 normalised.
    EXPECT_NEAR (base (*pedal).getValueForText ("7 %"), 0.07f, 1.0e-6f);

    // Amp outputs span ±30 dB with a default of 0 dB.
    auto output = createAmpOutputParameter ("ampKleanOutput", "777 Amp Output");
    EXPECT_EQ (output->range.start, -30.0f);
    EXPECT_EQ (output->range.end, 30.0f);
    EXPECT_EQ (output->get(), 0.0f);
    EXPECT_EQ (base (*output).getText (base (*output).getDefaultValue(), 0), juce::String ("0.0 dB"));

    // EQ bands span ±12 dB in 0.1 dB steps.
    auto band = createEqBandParameter ("eq60", "EQ 60 Hz");
    EXPECT_EQ (band->range.start, -12.0f);
    EXPECT_EQ (band->range.end, 12.0f);
    EXPECT_EQ (band->range.interval, 0.1f);

    // A developer parameter takes its range, default, formatter and parser from the caller, and is
    // not automatable.
    auto dev = createReverbDevParameter ("reverbRackDevLiteWidth", "Reverb Dev Lite Width", { 0.0f, 2.0f, 0.01f }, 1.8f,
                                         twoDecimalsText, numberFromText);
    EXPECT_FALSE (dev->isAutomatable());
    EXPECT_EQ (base (*dev).getText (base (*dev).getDefaultValue(), 0), juce::String ("1.80"));

    // A debug bool defaults to off, is not automatable, and shows JUCE's plain "Off".
    auto debug = createDebugBoolParameter ("reverbRackDevAudibleLengthDebug", "Reverb Dev Audible Length Debug");
    EXPECT_FALSE (debug->isAutomatable());
    EXPECT_FALSE (debug->get());
    EXPECT_EQ (base (*debug).getText (0.0f, 0), juce::String ("Off"));
}
