#include "FiniteParameter.h"

#include <atomic>

namespace FiniteParameterAccess
{
namespace
{
// JUCE's classes keep the value in a private member and declare setValue private, so an
// override can neither reach the member nor forward to their setValue (a call through a
// pointer to a virtual function lands in the override again). Access is not checked in an
// explicit instantiation, which hands out a pointer to the member here, once.
template <typename Tag, typename Tag::Member member>
struct Grant
{
    friend typename Tag::Member storageOf (Tag) { return member; }
};

struct FloatValue  { using Member = std::atomic<float> juce::AudioParameterFloat::*;  friend Member storageOf (FloatValue); };
struct BoolValue   { using Member = std::atomic<float> juce::AudioParameterBool::*;   friend Member storageOf (BoolValue); };
struct ChoiceValue { using Member = std::atomic<float> juce::AudioParameterChoice::*; friend Member storageOf (ChoiceValue); };
struct IntValue    { using Member = std::atomic<float> juce::AudioParameterInt::*;    friend Member storageOf (IntValue); };

template struct Grant<FloatValue, &juce::AudioParameterFloat::value>;
template struct Grant<BoolValue, &juce::AudioParameterBool::value>;
template struct Grant<ChoiceValue, &juce::AudioParameterChoice::value>;
template struct Grant<IntValue, &juce::AudioParameterInt::value>;
} // namespace

void setStoredValue (juce::AudioParameterFloat& parameter, float value) noexcept  { parameter.*storageOf (FloatValue {}) = value; }
void setStoredValue (juce::AudioParameterBool& parameter, float value) noexcept   { parameter.*storageOf (BoolValue {}) = value; }
void setStoredValue (juce::AudioParameterChoice& parameter, float value) noexcept { parameter.*storageOf (ChoiceValue {}) = value; }
void setStoredValue (juce::AudioParameterInt& parameter, float value) noexcept    { parameter.*storageOf (IntValue {}) = value; }
} // namespace FiniteParameterAccess
