#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The value-to-text and text-to-value functions of the parameters, the
// custom ranges, and the creator helpers.
//
// Every function here is pure and stateless, callable on any thread at once, and
// ignores the maximum string length a host asks for: texts are never shortened.
namespace ParameterText
{
//==============================================================================
// "The number of a text": what juce::String::getFloatValue reads, except that a value
// that is not finite ("nan", "inf", an overflowing exponent) counts as no number and
// reads as 0.
float numberOfText (const juce::String& text);

//==============================================================================
// Text families (value in the parameter's own units to text).
juce::String knobPercentText (float value, int maximumStringLength);
juce::String percentText (float value, int maximumStringLength);
juce::String decibelText (float value, int maximumStringLength);
juce::String inputGainText (float value, int maximumStringLength);
juce::String gateThresholdText (float value, int maximumStringLength);
juce::String roundedMillisecondsText (float value, int maximumStringLength);
juce::String decaySecondsText (float value, int maximumStringLength);
juce::String frequencyText (float value, int maximumStringLength);
juce::String hertzText (float value, int maximumStringLength);
juce::String secondsText (float value, int maximumStringLength);
juce::String millisecondsText (float value, int maximumStringLength);
juce::String millisecondsOneDecimalText (float value, int maximumStringLength);
juce::String multiplierText (float value, int maximumStringLength);
juce::String twoDecimalsText (float value, int maximumStringLength);
juce::String threeDecimalsText (float value, int maximumStringLength);

// The word pairs of the bool parameters that show words (`switchWordText`).
enum class SwitchWords
{
    amp,          // channelSwitch: "7170" / "777"
    powerAmp,     // kleanPowerAmp6L6, amp7170PowerAmp6L6: "6L6" / "EL84"
    modulation,   // delayRackModMode: "Vibrato" / "Chorus"
    stereo,       // delayRackStereoMode: "Stereo" / "Mono"
    prePost,      // chorusRackPrePost: "Post" / "Pre"
    vintage,      // overdrivePedalVintageMode: "Vintage" / "Modern"
    phase,        // cab1PhaseFlip, cab2PhaseFlip: "Flip" / "Normal"
    eqPower       // cabEqBypass (true bypasses the EQ): "Off" / "On"
};

const char* switchWord (SwitchWords words, bool value) noexcept;
juce::String switchWordText (SwitchWords words, bool value);

// The bool text function of a word pair, as JUCE's attributes take it.
std::function<juce::String (bool, int)> makeSwitchWordText (SwitchWords words);

// Text to a bool as JUCE reads it (on/yes/true, off/no/false, otherwise a non-zero
// integer), the words matched ignoring case and surrounding spaces.
bool boolFromText (const juce::String& text);

// Text to the bool of a word pair: either word, ignoring case and surrounding spaces, reads
// as the value it names; anything else as boolFromText reads it, so a typed number keeps
// its meaning.
bool switchWordFromText (SwitchWords words, const juce::String& text);
std::function<bool (const juce::String&)> makeSwitchWordParse (SwitchWords words);

// Text to the index of one of the choices, matched ignoring case and surrounding spaces;
// anything else is -1, which the parameter's range takes to its first choice, as JUCE's
// own reading does.
int choiceFromText (const juce::StringArray& choices, const juce::String& text);

//==============================================================================
// Parse families (text to the parameter's value in its own units). JUCE clamps the
// result into the parameter's range afterwards.
float numberFromText (const juce::String& text);
float percentFromText (const juce::String& text);
float feedbackFromText (const juce::String& text);
float knobPercentFromText (const juce::String& text);
float gateThresholdFromText (const juce::String& text);
float frequencyFromText (const juce::String& text);
float multiplierFromText (const juce::String& text);
float decaySecondsFromText (const juce::String& text);

//==============================================================================
// Ranges.
float chorusRateFrom0To1 (float rangeStart, float rangeEnd, float proportion);
float chorusRateTo0To1 (float rangeStart, float rangeEnd, float value);
float chorusRateSnap (float rangeStart, float rangeEnd, float value);

juce::NormalisableRange<float> makeChorusRateRange();
juce::NormalisableRange<float> makeCentredRange (float minimum, float maximum, float centre);
juce::NormalisableRange<float> makeJoxFreqRange();
juce::NormalisableRange<float> makeReverbHpfRange();
juce::NormalisableRange<float> makeReverbLpfRange();
juce::NormalisableRange<float> makePredelayRange();

//==============================================================================
// Creator helpers. Each builds its parameter with version hint 0,
// an empty label and the generic category.
std::unique_ptr<juce::AudioParameterFloat> createAmpKnobParameter (const juce::String& id, const juce::String& name, float defaultValue);
std::unique_ptr<juce::AudioParameterFloat> createPedalKnobParameter (const juce::String& id, const juce::String& name, float defaultValue);
std::unique_ptr<juce::AudioParameterFloat> createAmpOutputParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> createEqBandParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> createReverbDevParameter (const juce::String& id, const juce::String& name,
                                                                     juce::NormalisableRange<float> range, float defaultValue,
                                                                     std::function<juce::String (float, int)> toText,
                                                                     std::function<float (const juce::String&)> fromText);
std::unique_ptr<juce::AudioParameterBool> createDebugBoolParameter (const juce::String& id, const juce::String& name);
} // namespace ParameterText
