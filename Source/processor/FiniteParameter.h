#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <type_traits>
#include <utility>

// A host may hand a parameter a value that is no number: a NaN or an infinity through
// setValue, through the VST3 wrapper's setParamNormalized or through its processing
// queue. JUCE's parameter classes would keep it, and from there it would reach the
// sound, the editor and the saved state. Every parameter of the layout is one of these
// instead: it keeps its last finite value, and whoever was told of the refused value
// (a slider or combo box attachment, say) is told the kept one right after.
namespace FiniteParameterAccess
{
// Sets the value JUCE's class keeps (FiniteParameter.cpp says how), as its own setValue
// does; nothing is notified.
void setStoredValue (juce::AudioParameterFloat& parameter, float value) noexcept;
void setStoredValue (juce::AudioParameterBool& parameter, float value) noexcept;
void setStoredValue (juce::AudioParameterChoice& parameter, float value) noexcept;
void setStoredValue (juce::AudioParameterInt& parameter, float value) noexcept;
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
        if (! std::isfinite (newValue))
            return;

        if constexpr (std::is_same_v<Base, juce::AudioParameterBool>)
        {
            FiniteParameterAccess::setStoredValue (*this, newValue);
            this->valueChanged (this->get());
        }
        else if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
        {
            FiniteParameterAccess::setStoredValue (*this, this->convertFrom0to1 (newValue));
            this->valueChanged (this->getIndex());
        }
        else
        {
            static_assert (std::is_same_v<Base, juce::AudioParameterFloat> || std::is_same_v<Base, juce::AudioParameterInt>);
            FiniteParameterAccess::setStoredValue (*this, this->convertFrom0to1 (newValue));
            this->valueChanged (this->get());
        }
    }

    // A refused value was announced all the same (setValueNotifyingHost tells the
    // listeners what it was given); the kept value follows it.
    void parameterValueChanged (int, float announced) override
    {
        if (std::isfinite (announced))
            return;

        // A range that cannot normalise its values would answer with no number again.
        const auto kept = static_cast<const juce::AudioProcessorParameter&> (*this).getValue();
        if (std::isfinite (kept))
            this->sendValueChangedMessageToListeners (kept);
    }

    void parameterGestureChanged (int, bool) override {}
};
