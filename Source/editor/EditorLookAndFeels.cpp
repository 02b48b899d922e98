/*
 * Draws the rotary knobs and supplies the preset bar's fixed fonts. drawRotarySlider works out
 * every size from the knob's radius R, so the same drawing scales to any knob size. It ignores
 * sliderPos and takes the pointer angle from the slider's own value.
 */
#include "EditorLookAndFeels.h"

#include "Fonts.h"
#include "UiFeedback.h"

void JoxtramAudioProcessorEditor::MasterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                           float, float startAngle, float endAngle,
                                                                           juce::Slider& slider)
{
    // A 2-pixel margin on each side keeps the stroked arc inside the bounds; a negative size
    // clamps to 0.
    const float w = (float) juce::jmax (0, width - 4), h = (float) juce::jmax (0, height - 4);
    const float cx = (float) x + 2.0f + w / 2.0f, cy = (float) y + 2.0f + h / 2.0f;
    const float R = juce::jmin (w, h) / 2.0f;
    const bool enabled = slider.isEnabled();

    // The value's proportion p picks an angle between the start and end angles; for example, p =
    // 0.5 lands halfway.
    const float p = (float) slider.valueToProportionOfLength (slider.getValue());
    const float a = startAngle + p * (endAngle - startAngle);

    // The arc width s is 18% of R, clamped to 2..6 and then halved. The body radius k leaves room
    // for s plus a gap q inside R. For example, R = 30 gives s = 2.7, r = 28.2, q = 6 and k =
    // 21.3.
    const float s = 0.5f * juce::jlimit (2.0f, 6.0f, 0.18f * R);
    const float r = R - juce::jmax (1.0f, 0.06f * R);
    const float q = juce::jmax (1.0f, 0.2f * R);
    const float k = R - (s + q);
    const juce::PathStrokeType stroke (s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (enabled ? juce::Colour (0xFF5A5A5A) : juce::Colour (0xFF5A5A5A).withAlpha ((juce::uint8) 89));
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, a, true);
    g.setColour (enabled ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 128));
    g.strokePath (value, stroke);

    // The body shade fades between two greys by the hover amount; a disabled knob never
    // highlights.
    const float hover = getHoverFadeAmount (slider, enabled && slider.isMouseOver (true));
    const auto knob = juce::Rectangle<float> (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour (juce::Colour (0xFF383838).interpolatedWith (juce::Colour (0xFF4C4C4C), hover));
    g.fillEllipse (knob);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.drawEllipse (knob, juce::jmax (1.0f, 0.06f * k));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.drawEllipse (cx - k + 1.0f, cy - k + 1.0f, juce::jmax (0.0f, 2.0f * k - 2.0f), juce::jmax (0.0f, 2.0f * k - 2.0f),
                   juce::jmax (1.0f, 0.02f * k));

    // The pointer aims at the end of the value arc. The direction is normalised only when its
    // length is nonzero, so it is never divided by zero.
    auto direction = value.getPointAlongPath (value.getLength()) - juce::Point<float> (cx, cy);
    const float length = direction.getDistanceFromOrigin();
    if (length > 0.0f)
        direction /= length;

    // The dot's diameter d is 20% of k, clamped to 2.5..6.5, and it sits inside the rim. For k =
    // 21.3, d = 4.26 and its centre lies about 14.7 from the middle.
    const float d = juce::jlimit (2.5f, 6.5f, 0.2f * k);
    const auto dotCentre = juce::Point<float> (cx, cy) + direction * (k - 0.6f * d - 4.0f);
    g.setColour (enabled ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 128));
    g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (dotCentre));
}

// The font sizes are fixed whatever the button's height.
juce::Font JoxtramAudioProcessorEditor::PresetBarLNF::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (18.0f); }
juce::Font JoxtramAudioProcessorEditor::PresetBarLNF::getPopupMenuFont()                          { return getMontserratLightFont (18.0f); }
juce::Font JoxtramAudioProcessorEditor::PresetBarLNF::getLabelFont (juce::Label&)                 { return getJostFont (18.0f); }

std::unique_ptr<JoxtramAudioProcessorEditor::PresetBarLNF> JoxtramAudioProcessorEditor::makePresetBarLookAndFeel()
{
    return std::make_unique<PresetBarLNF>();
}
