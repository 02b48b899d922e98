#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PageWidgets
{
// A rotary knob drawn as one bitmap turned about the centre of the knob's bounds, by
// start + p (end - start) of the slider's rotary range. Without an image the knob is
// blank: nothing of the framework's own knob shows through.
class ImageKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Where the picture goes: stretched over the knob's bounds, or into the largest
    // square centred in them (a knob in a non-square slider stays round).
    enum class Placement { fillBounds, centredSquare };
    // Where p comes from: the position the framework hands to the look, or the
    // slider's value mapped through its own range (the same for a plain slider).
    enum class Proportion { fromSliderPos, fromSliderValue };

    ImageKnobLookAndFeel (juce::Image knobImage, Placement placement, Proportion proportion);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    const juce::Image& getImage() const noexcept { return image; }

    // The rectangle the picture is drawn into, before it is turned.
    static juce::Rectangle<float> imageTarget (juce::Rectangle<int> bounds, Placement placement);

private:
    juce::Image image;
    Placement placement;
    Proportion proportion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageKnobLookAndFeel)
};
} // namespace PageWidgets
