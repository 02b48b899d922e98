#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PageWidgets
{
// A lamp picture that lights while a toggle button of the same page is on. A click on
// the lamp clicks that button, so lamp and switch toggle the same parameter.
class LedImage : public juce::Component,
                 private juce::Button::Listener
{
public:
    // The watched button must outlive the lamp.
    LedImage (juce::Image ledImage, juce::ToggleButton& watchedButton);
    ~LedImage() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    const juce::Image& getImage() const noexcept { return image; }

private:
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button* button) override;

    juce::Image image;
    juce::ToggleButton* watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedImage)
};
} // namespace PageWidgets
