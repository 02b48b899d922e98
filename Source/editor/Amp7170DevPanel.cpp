/*
 * Builds a developer card of rows, each with a name label, a control and a value label. Each row
 * is bound through get and set functions to a field of the processor's AmpDevTuning, or, for the
 * cab EQ text row, to the processor's own flag. Sliders write as they move, while switch and
 * selector buttons flip or step the stored value and then redraw. A 50 ms timer and every button
 * click copy the stored values back into the controls. resized stacks slider rows first, then
 * switch rows, then selector rows, 24 pixels apart.
 */
#include "Amp7170DevPanel.h"

#include "Fonts.h"
#include "JoxtramAudioProcessor.h"

namespace
{
juce::String decimals (float v, int places) { return juce::String (v, places); }
juce::String hertz (float v) { return juce::String (juce::roundToInt (v)) + " Hz"; }
} // namespace

JoxtramAudioProcessorEditor::Amp7170DevPanel::Amp7170DevPanel (JoxtramAudioProcessor& p) : processor (p)
{
    title.setText ("7170 DEV CARD", juce::dontSendNotification);
    title.setFont (getMontserratMediumFont (15.0f));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (title);

    using T = AmpDevTuning;
    // One formatter is shared by the rows shown to two places, so 1.5 shows as "1.50".
    const auto twoDecimals = [] (float v) { return decimals (v, 2); };
    addSliderRow ("S1", &T::s1, 0.5, 4.0, 0.01, twoDecimals);
    addSliderRow ("S2", &T::s2, 0.5, 4.0, 0.01, twoDecimals);
    addSliderRow ("S3", &T::s3, 0.5, 4.0, 0.01, twoDecimals);
    addSwitchRow ("S4 Stage", &T::s4StageOn, "OFF", "ON");
    addSliderRow ("S4 Gain", &T::s4Gain, 0.5, 4.0, 0.01, twoDecimals);
    addSliderRow ("S4 Sat", &T::s4Sat, 0.1, 7.0, 0.01, twoDecimals);
    addSliderRow ("S0 Gain", &T::s0Gain, 0.0, 100.0, 0.1, [] (float v) { return decimals (v, 1) + "%"; });
    addSliderRow ("HPF after S1", &T::hpfAfterS1, 40.0, 400.0, 1.0, hertz);
    addSliderRow ("LPF after S1", &T::lpfAfterS1, 2000.0, 12000.0, 1.0, hertz);
    addSliderRow ("Inverter Gain", &T::inverterGain, 0.25, 4.0, 0.01, twoDecimals);
    addSliderRow ("Pre Bloom Mult", &T::preBloomMult, 0.1, 1.0, 0.01, twoDecimals);
    addSliderRow ("Post Bloom Mult", &T::postBloomMult, 0.1, 1.0, 0.01, twoDecimals);
    addSwitchRow ("Triode", &T::newTriode, "OLDtriode", "NEWtriode");
    // The cab EQ card reads this one when it draws; the sound does not change.
    addSwitchRow ("Cab EQ Text", [this] { return processor.isCabEqTextHidden(); },
                  [this] (bool on) { processor.setCabEqTextHidden (on); }, "SHOW", "HIDE");
    addSelectorRow ("MID Position", &T::midPosition, { "PRE S3", "POST S3", "POST BLOOM", "POST PI", "POST PA" });
    addSelectorRow ("Treble Mode", &T::trebleMode, { "BELL", "SHELF" });

    refreshFromTuning();
    // Polling every 50 ms, twenty times a second, shows changes made to the tuning outside this
    // card.
    startTimer (50);
}

JoxtramAudioProcessorEditor::Amp7170DevPanel::~Amp7170DevPanel()
{
    // The timer is stopped first, so no later callback reaches a panel that is being destroyed.
    stopTimer();
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::setUpRowLabels (juce::Label& name, juce::Label& value,
                                                                   const juce::String& rowName)
{
    for (auto* label : { &name, &value })
    {
        label->setFont (getMontserratMediumFont (12.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*label);
    }
    name.setJustificationType (juce::Justification::centredLeft);
    name.setText (rowName, juce::dontSendNotification);
    value.setJustificationType (juce::Justification::centredRight);
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::setUpRowButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour::fromString ("FF202020"));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour::fromString ("FF303030"));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    // The buttons do not toggle themselves: their onClick changes the stored value and
    // refreshFromTuning sets the text, so the button's own state plays no part.
    button.setClickingTogglesState (false);
    addAndMakeVisible (button);
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::addSliderRow (const juce::String& name, std::atomic<float> AmpDevTuning::* field,
                                                                 double min, double max, double step,
                                                                 std::function<juce::String (float)> text)
{
    // Rows are held through unique_ptr, so a row that a lambda captures by reference stays where
    // it is when the vector grows.
    auto& row = *sliderRows.emplace_back (std::make_unique<SliderRow>());
    row.get = [this, field] { return processor.getAmpDevTuning (field); };
    row.set = [this, field] (float v) { processor.setAmpDevTuning (field, v); };
    row.text = std::move (text);

    setUpRowLabels (row.name, row.value, name);
    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    row.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    row.slider.setRange (min, max, step);
    row.slider.setDragPixels (dragPixels, fineDragPixels);
    row.slider.onValueChange = [this, &row]
    {
        const auto v = (float) row.slider.getValue();
        // The tuning is written only when the user moves the slider; while the controls are being
        // filled, the flag is set and only the value label is updated.
        if (! copyingTuning)
            row.set (v);
        row.value.setText (row.text (v), juce::dontSendNotification);
    };
    addAndMakeVisible (row.slider);
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::addSwitchRow (const juce::String& name, std::atomic<bool> AmpDevTuning::* field,
                                                                 const juce::String& offText, const juce::String& onText)
{
    // This overload wraps the field's accessors on the processor and hands them to the general
    // overload below, which the cab EQ text row also uses directly.
    addSwitchRow (name, [this, field] { return processor.getAmpDevTuning (field); },
                  [this, field] (bool on) { processor.setAmpDevTuning (field, on); }, offText, onText);
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::addSwitchRow (const juce::String& name, std::function<bool()> get,
                                                                 std::function<void (bool)> set,
                                                                 const juce::String& offText, const juce::String& onText)
{
    auto& row = *switchRows.emplace_back (std::make_unique<SwitchRow>());
    row.offText = offText;
    row.onText = onText;
    row.get = std::move (get);
    row.set = std::move (set);
    // The lambda holds its own copies of offText and onText, so it does not depend on the
    // arguments outliving this call.
    row.text = [offText, onText] (bool on) { return on ? onText : offText; };

    setUpRowLabels (row.name, row.value, name);
    setUpRowButton (row.button);
    row.button.onClick = [this, &row]
    {
        // The click flips the processor's stored value, not the button's state, then refreshes so
        // the button text follows the new value.
        row.set (! row.get());
        refreshFromTuning();
    };
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::addSelectorRow (const juce::String& name, std::atomic<int32_t> AmpDevTuning::* field,
                                                                   const juce::StringArray& choices)
{
    auto& row = *selectorRows.emplace_back (std::make_unique<SelectorRow>());
    row.choices = choices;
    row.get = [this, field] { return (int) processor.getAmpDevTuning (field); };
    row.set = [this, field] (int index) { processor.setAmpDevTuning (field, (int32_t) index); };
    row.text = [choices] (int index)
    {
        // An out-of-range index shows the nearest end of the list, and an empty list shows no
        // text.
        return choices.isEmpty() ? juce::String() : choices[juce::jlimit (0, choices.size() - 1, index)];
    };

    setUpRowLabels (row.name, row.value, name);
    setUpRowButton (row.button);
    row.button.onClick = [this, &row]
    {
        if (! row.choices.isEmpty())
        {
            // A stored index outside the list steps on from the choice shown for it.
            const auto n = row.choices.size();
            // For example, with five choices and 7 stored, the card shows the last choice, index
            // 4, and a click stores (4 + 1) % 5 = 0. With −1 stored, it shows index 0 and a click
            // stores 1.
            const auto shown = juce::jlimit (0, n - 1, row.get());
            row.set ((shown + 1) % n);
        }
        refreshFromTuning();
    };
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::refreshFromTuning()
{
    // ScopedValueSetter puts copyingTuning back to its previous value when the function returns.
    const juce::ScopedValueSetter<bool> copying (copyingTuning, true);

    for (auto& row : sliderRows)
    {
        const auto v = row->get();
        // setValue with dontSendNotification does not run onValueChange, so the value label is
        // written directly on the next line.
        row->slider.setValue (v, juce::dontSendNotification);
        row->value.setText (row->text (v), juce::dontSendNotification);
    }

    for (auto& row : switchRows)
    {
        const auto on = row->get();
        row->button.setButtonText (on ? row->onText : row->offText);
        row->value.setText (row->text (on), juce::dontSendNotification);
    }

    for (auto& row : selectorRows)
    {
        const auto n = row->choices.size();
        // With no choices, the index is 0 and both the button and the value label show empty text.
        const auto index = n > 0 ? juce::jlimit (0, n - 1, row->get()) : 0;
        row->button.setButtonText (n > 0 ? row->choices[index] : juce::String());
        row->value.setText (row->text (index), juce::dontSendNotification);
    }
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::timerCallback()
{
    refreshFromTuning();
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // A faint white line along the bottom edge separates the card from what lies below it.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    g.drawLine (0.0f, (float) getHeight() - 1.0f, (float) getWidth(), (float) getHeight() - 1.0f);
}

void JoxtramAudioProcessorEditor::Amp7170DevPanel::resized()
{
    const auto w = getWidth();
    title.setBounds (12, 6, w - 24, 18);

    // Slider rows start at y = 30, below the title, and step by 24 pixels. The slider fills the
    // space between the 150-pixel name column and the 100-pixel value column, so at w = 600 it
    // spans x 170 to 480 and the value spans 488 to 588.
    int y = 30;
    for (auto& row : sliderRows)
    {
        row->name.setBounds (12, y, 150, 20);
        row->slider.setBounds (170, y, w - 290, 20);
        row->value.setBounds (w - 112, y, 100, 20);
        y += 24;
    }

    // Switch and selector rows share one placement, continuing from where the slider rows left y,
    // with a 130-pixel button in place of the slider.
    const auto placeButtonRow = [w, &y] (juce::Label& name, juce::Button& button, juce::Label& value)
    {
        name.setBounds (12, y, 150, 20);
        button.setBounds (170, y, 130, 20);
        value.setBounds (w - 112, y, 100, 20);
        y += 24;
    };
    for (auto& row : switchRows)
        placeButtonRow (row->name, row->button, row->value);
    for (auto& row : selectorRows)
        placeButtonRow (row->name, row->button, row->value);
}
