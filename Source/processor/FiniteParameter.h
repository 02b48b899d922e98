#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <utility>

// A host may hand a parameter a value that is no number: a NaN or an infinity through
// setValue, through the VST3 wrapper's setParamNormalized or through its processing
// queue. JUCE's parameter classes would keep it, and from there it would reach the
// sound, the editor and the saved state. Every parameter of the layout is one of these
// instead: it keeps its last finite value, and whoever was told of the refused value
// (a slider or combo box attachment, say) is told the kept one right after.
namespace FiniteParameterAccess
{
// JUCE's classes keep the value in a private member and declare setValue private, so an
// override can neither reach the member nor forward to their setValue (a call through a
// pointer to a virtual function lands in the override again). Access is not checked in an
// explicit instantiation, which lets one hand out a pointer to the member.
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
} // namespace FiniteParameterAccess

template <typename Base>
class FiniteParameter final : public Base,
                              private juce::AudioProcessorParameter::Listener
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args) : Base (std::forward<Args> (args)...)
    {
        // The first listener is told last, after every listener added later.
        this->addListener (this);
    }

    ~FiniteParameter() override { this->removeListener (this); }

private:
    // What JUCE's own setValue does, for finite values only.
    void setValue (float newValue) override
    {
        using namespace FiniteParameterAccess;

        if (! std::isfinite (newValue))
            return;

        if constexpr (std::is_same_v<Base, juce::AudioParameterFloat>)
        {
            this->*storageOf (FloatValue {}) = this->convertFrom0to1 (newValue);
            this->valueChanged (this->get());
        }
        else if constexpr (std::is_same_v<Base, juce::AudioParameterBool>)
        {
            this->*storageOf (BoolValue {}) = newValue;
            this->valueChanged (this->get());
        }
        else if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
        {
            this->*storageOf (ChoiceValue {}) = this->convertFrom0to1 (newValue);
            this->valueChanged (this->getIndex());
        }
        else
        {
            static_assert (std::is_same_v<Base, juce::AudioParameterInt>);
            this->*storageOf (IntValue {}) = this->convertFrom0to1 (newValue);
            this->valueChanged (this->get());
        }
    }

    // A refused value was announced all the same (setValueNotifyingHost tells the
    // listeners what it was given); the kept value follows it.
    void parameterValueChanged (int, float announced) override
    {
        if (! std::isfinite (announced))
            this->sendValueChangedMessageToListeners (static_cast<const juce::AudioProcessorParameter&> (*this).getValue());
    }

    void parameterGestureChanged (int, bool) override {}
};
