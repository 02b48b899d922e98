/*
 * Builds the processor's parameter layout from the rows of ParameterTable. Each row becomes one
 * JUCE parameter, chosen by its kind and creator, and rows are gathered into host groups in the
 * order of groups. Floats get their range from the row's shape. The integer kind is sized by the
 * number of factory cabs. Parameters built here directly are wrapped in FiniteParameter, and the
 * ParameterText creators supply the rest.
 */
#include "JoxtramAudioProcessor.h"

#include "FactoryCabs.h"
#include "FiniteParameter.h"
#include "ParameterTable.h"
#include "ParameterText.h"

namespace
{
using namespace ParameterTable;

// Builder rows supply their own range. Centre rows skew the range so that the centre value sits at
// the middle of the normalised range. Linear and cabIndex rows use the plain start, end, interval
// and skew.
juce::NormalisableRange<float> rangeOf (const Spec& s)
{
    switch (s.shape)
    {
        case Shape::builder:
            return s.rangeBuilder();

        case Shape::centre:
        {
            juce::NormalisableRange<float> range (s.start, s.end, s.interval);
            range.setSkewForCentre (s.centre);
            return range;
        }

        case Shape::linear:
        case Shape::cabIndex:
            break;
    }
    return { s.start, s.end, s.interval, s.skew };
}

std::unique_ptr<juce::RangedAudioParameter> createFloat (const Spec& s)
{
    // Named creators use ParameterText's factories, and reverbDev also passes the row's range and
    // text functions. The direct and debugBool creators fall through to the generic float below.
    switch (s.creator)
    {
        case Creator::ampKnob:   return ParameterText::createAmpKnobParameter (s.id, s.name, s.defaultValue);
        case Creator::pedalKnob: return ParameterText::createPedalKnobParameter (s.id, s.name, s.defaultValue);
        case Creator::ampOutput: return ParameterText::createAmpOutputParameter (s.id, s.name);
        case Creator::eqBand:    return ParameterText::createEqBandParameter (s.id, s.name);
        case Creator::reverbDev:
            return ParameterText::createReverbDevParameter (s.id, s.name, rangeOf (s), s.defaultValue,
                                                            toTextOf (s.text), fromTextOf (s.text));
        case Creator::direct:
        case Creator::debugBool:
            break;
    }

    auto attributes = juce::AudioParameterFloatAttributes().withAutomatable (s.automatable);
    // A row whose text style has no display function keeps JUCE's default display.
    if (auto* toText = toTextOf (s.text))
        attributes = attributes.withStringFromValueFunction (toText);

    // JUCE's own text stays for the standard floats; their typed text still goes through
    // numberFromText, so that "nan" or "inf" counts as no number.
    attributes = attributes.withValueFromStringFunction (fromTextOf (s.text));

    return std::make_unique<FiniteParameter<juce::AudioParameterFloat>> (juce::ParameterID { s.id, s.versionHint }, s.name,
                                                                         rangeOf (s), s.defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> createParameter (const Spec& s, int numFactoryCabs)
{
    const juce::ParameterID id { s.id, s.versionHint };

    switch (s.kind)
    {
        case Kind::floating:
            return createFloat (s);

        case Kind::boolean:
        {
            if (s.creator == Creator::debugBool)
                return ParameterText::createDebugBoolParameter (s.id, s.name);

            // A host's typed text reads back as the words shown, whatever their case and spaces.
            auto attributes = juce::AudioParameterBoolAttributes().withAutomatable (s.automatable)
                                  .withValueFromStringFunction (ParameterText::boolFromText);
            if (s.text == Text::switchWord)
                attributes = attributes.withStringFromValueFunction (ParameterText::makeSwitchWordText (s.words))
                                 .withValueFromStringFunction (ParameterText::makeSwitchWordParse (s.words));
            return std::make_unique<FiniteParameter<juce::AudioParameterBool>> (id, s.name, s.defaultValue > 0.5f, attributes);
        }

        case Kind::choice:
        {
            juce::StringArray choices;
            // Only the first numChoices entries are used, and the default is the choice index
            // taken from defaultValue.
            for (int i = 0; i < s.numChoices; ++i)
                choices.add (s.choices[i]);
            return std::make_unique<FiniteParameter<juce::AudioParameterChoice>> (
                id, s.name, choices, (int) s.defaultValue,
                juce::AudioParameterChoiceAttributes().withAutomatable (s.automatable)
                    .withValueFromStringFunction ([choices] (const juce::String& text) { return ParameterText::choiceFromText (choices, text); }));
        }

        case Kind::integer:
        {
            // With fewer than two factory cabs the range stays 1..2: JUCE 7 turns a 1..1
            // integer range into NaN normalised values. The cab slots clamp the index with
            // clampFactoryCabIndex where it is used.
            const auto usable = juce::jmax (1, numFactoryCabs);
            // With 0 cabs the range is 1..2 and the default is clamped to 1. With 5 cabs and a
            // default of 3, the range is 1..5 and the default is 3.
            const auto maxIndex = juce::jmax (2, numFactoryCabs);
            const auto defaultIndex = juce::jmin ((int) s.defaultValue, usable);
            return std::make_unique<FiniteParameter<juce::AudioParameterInt>> (id, s.name, 1, maxIndex, defaultIndex,
                                                                               juce::AudioParameterIntAttributes().withAutomatable (s.automatable));
        }
    }

    // Reached only by a Kind value outside the cases above.
    jassertfalse;
    return nullptr;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout JoxtramAudioProcessor::createParameterLayout()
{
    // Sizes the cab index range by the factory cabs present now.
    return createParameterLayout (getNumFactoryCabs());
}

juce::AudioProcessorValueTreeState::ParameterLayout JoxtramAudioProcessor::createParameterLayout (int numFactoryCabs)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The row counter carries over from group to group, so the table must list its rows group by
    // group, in the same order as groups. A row out of that order ends its group's loop early.
    size_t row = 0;
    for (size_t g = 0; g < std::size (groups); ++g)
    {
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> (groups[g].id, groups[g].name, "/");
        for (; row < table.size() && table[row].group == (Group) g; ++row)
            group->addChild (createParameter (table[row], numFactoryCabs));
        layout.add (std::move (group));
    }

    // Checks that every row was placed in a group, which catches a table that is not ordered by
    // group.
    jassert (row == table.size());
    return layout;
}
