#pragma once

#include "JoxtramAudioProcessorEditor.h"

// The header knobs (and the cab view's knobs): a dark round body inside a grey track arc
// with a white value arc and a white pointer dot.
class JoxtramAudioProcessorEditor::MasterKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// The preset bar's own fonts.
class JoxtramAudioProcessorEditor::PresetBarLNF : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label&) override;
};
