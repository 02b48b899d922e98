/*
 * Converts parameter values to display text and back, builds the custom normalisable ranges, and
 * creates the float and bool parameters with those converters attached. Every text function
 * formats either through decimals or through integer rounding and then appends a unit. Every
 * number parse goes through numberOfText, so non-finite input reads as 0. switchWord holds the
 * word pairs of the bool parameters, and switchWordFromText tries a pair's own words before
 * falling back to boolFromText. The creator helpers wrap each parameter in FiniteParameter, and
 * the knob and decibel helpers attach matching text and parse functions.
 */
#include "ParameterText.h"

#include "DecayMapping.h"
#include "FiniteParameter.h"

#include <cmath>

namespace ParameterText
{
namespace
{
// "N decimals": fixed notation with exactly N digits after a "."; a negative value
// that rounds to zero keeps its minus sign.
juce::String decimals (float value, int numDecimals)
{
    return juce::String (value, numDecimals);
}

// The anchors of the decay text: 0.1 s at the bottom, 3 s at mid travel, 10 s at the top.
constexpr float decayTextMin = 0.1f;
constexpr float decayTextMid = 3.0f;
constexpr float decayTextMax = 10.0f;
} // namespace

float numberOfText (const juce::String& text)
{
    const auto value = text.getFloatValue();
    // getFloatValue reads the leading number of the text, so "12 dB" gives 12; "nan", "inf" or an
    // overflowing exponent would pass through as non-finite and are turned into 0 here.
    return std::isfinite (value) ? value : 0.0f;
}

//==============================================================================
juce::String knobPercentText (float value, int)
{
    // Clamped to 0..10 first, then shown as a percentage of the full knob: 7.36 becomes 73.6,
    // which rounds to "74 %".
    return juce::String (juce::roundToInt (juce::jlimit (0.0f, 10.0f, value) * 10.0f)) + " %";
}

juce::String percentText (float value, int)
{
    // A 0..1 fraction shown as a whole percentage: 0.253 becomes "25 %".
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::String decibelText (float value, int)
{
    return decimals (value, 1) + " dB";
}

juce::String inputGainText (float value, int)
{
    // Values within ±0.05 dB are snapped to 0 first, so -0.04 shows "0.0 dB" rather than "-0.0
    // dB".
    if (std::abs (value) < 0.05f)
        value = 0.0f;
    return decimals (value, 1) + " dB";
}

juce::String gateThresholdText (float value, int)
{
    // Anything at or above -0.05 dB shows "OFF"; gateThresholdFromText reads "OFF" back as 0,
    // which shows "OFF" again.
    if (value >= -0.05f)
        return "OFF";
    return decimals (value, 1) + " dB";
}

juce::String roundedMillisecondsText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " ms";
}

juce::String decaySecondsText (float value, int)
{
    // The value is a 0..1 knob position, clamped, then turned into seconds between the 0.1 s and
    // 10 s anchors.
    const auto seconds = mapDecayKnobToSeconds (juce::jlimit (0.0f, 1.0f, value), decayTextMin, decayTextMid, decayTextMax);
    return decimals (seconds, 2) + " s";
}

juce::String frequencyText (float value, int)
{
    // From 1000 up the value is shown in kHz with two decimals, so 2500 becomes "2.50 kHz"; below
    // that the cast truncates, so 999.7 becomes "999 Hz".
    if (value >= 1000.0f)
        return decimals (value / 1000.0f, 2) + " kHz";
    return juce::String ((int) value) + " Hz";
}

juce::String hertzText (float value, int)                  { return decimals (value, 2) + " Hz"; }
juce::String secondsText (float value, int)                { return decimals (value, 2) + " s"; }
juce::String millisecondsText (float value, int)           { return decimals (value, 2) + " ms"; }
juce::String millisecondsOneDecimalText (float value, int) { return decimals (value, 1) + " ms"; }
juce::String multiplierText (float value, int)             { return decimals (value, 2) + "x"; }
juce::String twoDecimalsText (float value, int)            { return decimals (value, 2); }
juce::String threeDecimalsText (float value, int)          { return decimals (value, 3); }

const char* switchWord (SwitchWords words, bool value) noexcept
{
    // The true word comes first in each pair; a value outside the listed cases falls through to
    // "On"/"Off".
    switch (words)
    {
        case SwitchWords::amp:        return value ? "7170" : "777";
        case SwitchWords::powerAmp:   return value ? "6L6" : "EL84";
        case SwitchWords::modulation: return value ? "Vibrato" : "Chorus";
        case SwitchWords::stereo:     return value ? "Stereo" : "Mono";
        case SwitchWords::prePost:    return value ? "Post" : "Pre";
        case SwitchWords::vintage:    return value ? "Vintage" : "Modern";
        case SwitchWords::phase:      return value ? "Flip" : "Normal";
        // For eqPower, true means the EQ is bypassed, so true shows "Off".
        case SwitchWords::eqPower:    return value ? "Off" : "On";
    }
    return value ? "On" : "Off";
}

juce::String switchWordText (SwitchWords words, bool value)
{
    return switchWord (words, value);
}

std::function<juce::String (bool, int)> makeSwitchWordText (SwitchWords words)
{
    return [words] (bool value, int) { return switchWordText (words, value); };
}

bool boolFromText (const juce::String& text)
{
    const auto typed = text.trim();
    for (const auto* word : { "on", "yes", "true" })
        if (typed.equalsIgnoreCase (word))
            return true;
    for (const auto* word : { "off", "no", "false" })
        if (typed.equalsIgnoreCase (word))
            return false;
    // Text that is none of the six words reads as an integer: "2" gives true, while "abc" or "0.5"
    // reads as 0 and gives false.
    return text.getIntValue() != 0;
}

bool switchWordFromText (SwitchWords words, const juce::String& text)
{
    // A pair's own words come first: "777" is a word here, not a number, and EQ Power's
    // "On" means the EQ plays, which is the parameter's false.
    const auto typed = text.trim();
    // Trying the pair's words first keeps "777" on the amp pair as false; boolFromText alone would
    // read it as the non-zero number 777 and give true.
    for (const auto value : { true, false })
        if (typed.equalsIgnoreCase (switchWord (words, value)))
            return value;
    return boolFromText (text);
}

std::function<bool (const juce::String&)> makeSwitchWordParse (SwitchWords words)
{
    return [words] (const juce::String& text) { return switchWordFromText (words, text); };
}

int choiceFromText (const juce::StringArray& choices, const juce::String& text)
{
    // Only the typed text is trimmed; the choices are compared as stored, ignoring case.
    return choices.indexOf (text.trim(), true);
}

//==============================================================================
float numberFromText (const juce::String& text)
{
    return numberOfText (text);
}

float percentFromText (const juce::String& text)
{
    // "25" or "25 %" becomes 0.25, because the trailing "%" is ignored by the number read.
    return numberOfText (text) * 0.01f;
}

float feedbackFromText (const juce::String& text)
{
    // Typed as a percentage and then limited to 0.01..1.5: "200" gives 1.5, and "0" gives 0.01.
    return juce::jlimit (0.01f, 1.5f, numberOfText (text) * 0.01f);
}

float knobPercentFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto value = numberOfText (trimmed);
    // A "%" sign or a number above 10 means the user typed a percentage: "74 %" and "74" both give
    // 7.4, "7" stays 7, and "10%" gives 1.0.
    if (trimmed.containsChar ('%') || value > 10.0f)
        value *= 0.1f;
    return juce::jlimit (0.0f, 10.0f, value);
}

float gateThresholdFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("OFF"))
        return 0.0f;
    return numberOfText (text);
}

float frequencyFromText (const juce::String& text)
{
    // "khz" is checked before "hz" because it also ends with "hz": "2.5 kHz" gives 2500 and
    // "440hz" gives 440.
    const auto t = text.trim().toLowerCase();
    if (t.endsWith ("khz"))
        return numberOfText (t.dropLastCharacters (3)) * 1000.0f;
    if (t.endsWith ("hz"))
        return numberOfText (t.dropLastCharacters (2));
    return numberOfText (t);
}

float multiplierFromText (const juce::String& text)
{
    // Only a lowercase 'x' is split off: "1.5x" gives 1.5, and "x2" leaves an empty text, which
    // reads as 0.
    const auto x = text.indexOfChar ('x');
    return numberOfText (x >= 0 ? text.substring (0, x) : text);
}

float decaySecondsFromText (const juce::String& text)
{
    // Seconds are clamped to the 0.1..10 s anchors before the log curve is taken.
    const auto seconds = juce::jlimit (decayTextMin, decayTextMax, numberOfText (text));
    const auto logRange = std::log (decayTextMax / decayTextMin);

    // m is where the 3 s anchor sits on the log scale: log(30)/log(100) is about 0.739.
    const auto m = juce::jlimit (0.01f, 0.99f, std::log (decayTextMid / decayTextMin) / logRange);
    // The power bends the log position so that m lands at 0.5: log(0.739)/log(0.5) is about 0.437.
    auto power = std::log (m) / std::log (0.5f);
    if (! std::isfinite (power) || power < 0.05f)
        power = 1.0f;

    // A worked case: 3 s gives t = m ≈ 0.739, and raising it to 1/0.437 gives 0.5, the mid travel;
    // 0.1 s gives 0, and 10 s gives 1.
    const auto t = juce::jlimit (0.0f, 1.0f, std::log (seconds / decayTextMin) / logRange);
    return juce::jlimit (0.0f, 1.0f, std::pow (t, 1.0f / power));
}

//==============================================================================
// The chorus rate bends at the fixed value 0.5 Hz, which sits at half travel.
float chorusRateFrom0To1 (float start, float end, float proportion)
{
    // The curve is piecewise linear on each half. On the 0.1..5 range, proportion 0.25 gives 0.1 +
    // 0.4 × 0.5 = 0.3 Hz, and 0.75 gives 0.5 + 4.5 × 0.5 = 2.75 Hz.
    const auto c = proportion < 0.0f ? 0.0f : std::min (proportion, 1.0f);
    if (c <= 0.5f)
        return start + (0.5f - start) * c * 2.0f;
    return 0.5f + (end - 0.5f) * (c - 0.5f) * 2.0f;
}

float chorusRateTo0To1 (float start, float end, float value)
{
    // This is the inverse of chorusRateFrom0To1, with the value clamped into the range first: 2.75
    // Hz gives 0.5 + 2.25 × 0.5 / 4.5 = 0.75.
    const auto d = value < start ? start : std::min (value, end);
    if (d <= 0.5f)
        return (d - start) * 0.5f / (0.5f - start);
    return 0.5f + (d - 0.5f) * 0.5f / (end - 0.5f);
}

float chorusRateSnap (float, float, float value)
{
    // Snaps to 0.01 Hz steps, so 0.153 becomes 0.15.
    return std::round (value * 100.0f) * 0.01f;
}

juce::NormalisableRange<float> makeChorusRateRange()
{
    return { 0.1f, 5.0f, chorusRateFrom0To1, chorusRateTo0To1, chorusRateSnap };
}

namespace
{
juce::NormalisableRange<float> rangeWithCentre (float start, float end, float interval, float centre)
{
    juce::NormalisableRange<float> range (start, end, interval);
    // The skew is set so that centre sits at proportion 0.5 of the range.
    range.setSkewForCentre (centre);
    return range;
}
} // namespace

juce::NormalisableRange<float> makeCentredRange (float minimum, float maximum, float centre)
{
    // A centre of exactly 1 is replaced by the midpoint, so (0, 10, 1) is centred on 5.
    if (centre == 1.0f)
        centre = (minimum + maximum) / 2.0f;
    return rangeWithCentre (minimum, maximum, 0.0f, centre);
}

// Each of these ranges uses 1-unit steps, with the given value at half travel, for example 1000 Hz
// on the 30..5000 Hz range.
juce::NormalisableRange<float> makeJoxFreqRange()   { return rangeWithCentre (30.0f, 5000.0f, 1.0f, 1000.0f); }
juce::NormalisableRange<float> makeReverbHpfRange() { return rangeWithCentre (20.0f, 20000.0f, 1.0f, 500.0f); }
juce::NormalisableRange<float> makeReverbLpfRange() { return rangeWithCentre (20.0f, 20000.0f, 1.0f, 3000.0f); }
juce::NormalisableRange<float> makePredelayRange()  { return rangeWithCentre (0.0f, 200.0f, 1.0f, 100.0f); }

//==============================================================================
namespace
{
// The one construction step of the amp and pedal knobs.
std::unique_ptr<juce::AudioParameterFloat> createKnobParameter (const juce::String& id, const juce::String& name,
                                                                juce::NormalisableRange<float> range, float defaultValue,
                                                                const juce::String& label,
                                                                juce::AudioProcessorParameter::Category category)
{
    // The knob text and parse pair makes a typed "74 %" read back as 7.4.
    return std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { id, 0 }, name, range, defaultValue,
                                                                         juce::AudioParameterFloatAttributes()
                                                                             .withLabel (label)
                                                                             .withCategory (category)
                                                                             .withStringFromValueFunction (knobPercentText)
                                                                             .withValueFromStringFunction (knobPercentFromText));
}

std::unique_ptr<juce::AudioParameterFloat> createDecibelParameter (const juce::String& id, const juce::String& name, float limit)
{
    // The range is symmetric at ±limit in 0.1 dB steps, with a default of 0 dB; typed text is read
    // as a plain number of dB.
    return std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { id, 0 }, name,
                                                                         juce::NormalisableRange<float> (-limit, limit, 0.1f), 0.0f,
                                                                         juce::AudioParameterFloatAttributes()
                                                                             .withStringFromValueFunction (decibelText)
                                                                             .withValueFromStringFunction (numberFromText));
}
} // namespace

std::unique_ptr<juce::AudioParameterFloat> createAmpKnobParameter (const juce::String& id, const juce::String& name, float defaultValue)
{
    // With a centre of 5 on 0..10 the skew works out to 1, so the amp knob moves linearly and
    // without steps; the pedal knob below uses 0.01 steps instead.
    return createKnobParameter (id, name, makeCentredRange (0.0f, 10.0f, 5.0f), defaultValue, {},
                                juce::AudioProcessorParameter::genericParameter);
}

std::unique_ptr<juce::AudioParameterFloat> createPedalKnobParameter (const juce::String& id, const juce::String& name, float defaultValue)
{
    return createKnobParameter (id, name, juce::NormalisableRange<float> (0.0f, 10.0f, 0.01f), defaultValue, {},
                                juce::AudioProcessorParameter::genericParameter);
}

std::unique_ptr<juce::AudioParameterFloat> createAmpOutputParameter (const juce::String& id, const juce::String& name)
{
    return createDecibelParameter (id, name, 30.0f);
}

std::unique_ptr<juce::AudioParameterFloat> createEqBandParameter (const juce::String& id, const juce::String& name)
{
    return createDecibelParameter (id, name, 12.0f);
}

std::unique_ptr<juce::AudioParameterFloat> createReverbDevParameter (const juce::String& id, const juce::String& name,
                                                                     juce::NormalisableRange<float> range, float defaultValue,
                                                                     std::function<juce::String (float, int)> toText,
                                                                     std::function<float (const juce::String&)> fromText)
{
    // These parameters are marked non-automatable, and their text and parse functions are moved in
    // from the caller.
    return std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { id, 0 }, name, range, defaultValue,
                                                                         juce::AudioParameterFloatAttributes()
                                                                             .withCategory (juce::AudioProcessorParameter::genericParameter)
                                                                             .withStringFromValueFunction (std::move (toText))
                                                                             .withValueFromStringFunction (std::move (fromText))
                                                                             .withAutomatable (false));
}

std::unique_ptr<juce::AudioParameterBool> createDebugBoolParameter (const juce::String& id, const juce::String& name)
{
    // The parameter defaults to false, is non-automatable, and parses typed text with
    // boolFromText.
    return std::make_unique<FiniteParameter<juce::AudioParameterBool>> (juce::ParameterID { id, 0 }, name, false,
                                                                        juce::AudioParameterBoolAttributes().withAutomatable (false)
                                                                            .withValueFromStringFunction (boolFromText));
}
} // namespace ParameterText
