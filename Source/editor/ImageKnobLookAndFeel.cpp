/*
 * Draws a rotary slider as one bitmap: drawRotarySlider turns the angle into a rotation about the
 * slider's centre, then draws into the unrotated rectangle that imageTarget picks for the chosen
 * placement.
 */
#include "ImageKnobLookAndFeel.h"

namespace PageWidgets
{
ImageKnobLookAndFeel::ImageKnobLookAndFeel (juce::Image knobImage, Placement p, Proportion q)
    : image (std::move (knobImage)), placement (p), proportion (q)
{
}

juce::Rectangle<float> ImageKnobLookAndFeel::imageTarget (juce::Rectangle<int> bounds, Placement placement)
{
    if (placement == Placement::fillBounds)
        return bounds.toFloat();

    // The square's side is the shorter bound, centred and truncated to whole pixels; for bounds
    // (0, 0, 100, 60), cx is 50, cy is 30 and side is 60, giving (20, 0, 60, 60).
    const float cx = (float) bounds.getX() + (float) bounds.getWidth() * 0.5f;
    const float cy = (float) bounds.getY() + (float) bounds.getHeight() * 0.5f;
    const int side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    return juce::Rectangle<int> ((int) (cx - (float) side * 0.5f), (int) (cy - (float) side * 0.5f), side, side).toFloat();
}

void ImageKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float startAngle, float endAngle, juce::Slider& slider)
{
    if (! image.isValid())
        return;

    const float p = proportion == Proportion::fromSliderPos ? sliderPos
                                                            : (float) slider.valueToProportionOfLength (slider.getValue());
    // A linear map over the rotary range: p = 0.5 lands halfway between startAngle and endAngle.
    const float angle = startAngle + p * (endAngle - startAngle);
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;

    // Restores g on return, so the rotation and resampling quality do not carry into later
    // painting with the same context.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (angle, cx, cy));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, imageTarget ({ x, y, width, height }, placement), juce::RectanglePlacement::stretchToFit);
}
} // namespace PageWidgets
