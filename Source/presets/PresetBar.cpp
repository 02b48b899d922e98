/*
 * Implements the preset bar's pieces: a click-through overlay whose alpha climbs over a rise time
 * and falls over a fade time on a 16 ms timer, the bar's rounded buttons, and the bar that lays
 * them out and sends their clicks to the Controller. The bar keeps its Style by value and gives
 * each button a pointer to that copy, so the buttons paint nothing until setStyle has run. When an
 * overlay is installed, resized and flashPresetName keep it over the name button's bounds, and
 * flashPresetName restarts it with the style's timings.
 */
#include "PresetBar.h"

#include "Fonts.h"
#include "Palette.h"
#include "PresetListPopup.h"
#include "PresetWidgets.h"

namespace zyrLAB::presets
{
Controller::FlashOverlay::FlashOverlay()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlpha (0.0f);
    setVisible (false);
}

// Rise and fade are held to at least 1 ms so that tick never divides by zero, and the peak is held
// to 0..1; phase and ticks go back to the rise so that a flash already running starts over.
void Controller::FlashOverlay::start (int rise, int fade, float peak)
{
    riseMs = juce::jmax (1, rise);
    fadeMs = juce::jmax (1, fade);
    peakAlpha = juce::jlimit (0.0f, 1.0f, peak);
    phase = 0;
    ticks = 0;
    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    startTimer (16);
}

// With a rise of 50 ms and a peak of 0.4, each tick adds about a third of the rise, so alpha goes
// 0.133, 0.267 and then reaches 0.4 after three or four ticks; a 300 ms fade then takes about 18
// ticks to reach 0.
void Controller::FlashOverlay::tick()
{
    // A fixed 1/60 s per tick: a late timer stretches the flash rather than skipping it.
    const float elapsed = (float) ++ticks / 60.0f;

    if (phase == 0)
    {
        const float d = juce::jlimit (0.0f, 1.0f, elapsed / ((float) riseMs / 1000.0f));
        setAlpha (d * peakAlpha);
        if (d >= 1.0f)
        {
            phase = 1;
            // The tick count restarts so that the fade's time is measured from the peak and not
            // from the start of the flash.
            ticks = 0;
        }
    }
    else
    {
        const float d = juce::jlimit (0.0f, 1.0f, elapsed / ((float) fadeMs / 1000.0f));
        setAlpha ((1.0f - d) * peakAlpha);
        if (d >= 1.0f)
        {
            stopTimer();
            // Hiding the overlay ends the flash, and visibilityChanged then stops the already
            // stopped timer a second time.
            setVisible (false);
        }
    }
    repaint();
}

// Stops the timer whenever the overlay is hidden, even by a caller other than tick, so a hidden
// overlay never keeps changing its alpha.
void Controller::FlashOverlay::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
}

//==============================================================================
Controller::Bar::PresetButton::PresetButton (const juce::String& t, float topLeft, float topRight, float bottomLeft, float bottomRight)
    : juce::Button (t), text (t), corners { topLeft, topRight, bottomLeft, bottomRight }
{
    // The button fires on the press and not on the release, and a click leaves keyboard focus
    // where it was.
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void Controller::Bar::PresetButton::setText (const juce::String& newText)
{
    if (text != newText)
    {
        text = newText;
        repaint();
    }
}

void Controller::Bar::PresetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Until the bar has given the button its style there is no colour or radius to use, so nothing
    // is drawn.
    if (style == nullptr)
        return;

    const auto* parent = getParentComponent();
    // A disabled bar counts as disabling each of its buttons, even where the button itself is
    // still enabled.
    const bool disabled = ! isEnabled() || (parent != nullptr && ! parent->isEnabled());
    const bool nowHeld = ! disabled && isPresetListOpen();

    // While a list is open every bar button stays lit.
    if (nowHeld != held)
    {
        // The button calls setHoverHeld only when the held state changes, since paint runs on
        // every repaint.
        setHoverHeld (*this, nowHeld);
        held = nowHeld;
    }

    const bool lit = ! disabled && (highlighted || down || held);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto r = style->cornerRadius;
    juce::Path shape;
    // Each corner value only chooses whether that corner is rounded, and the radius always comes
    // from the style. For example, the save button's {12, 0, 12, 0} rounds its left corners only.
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, r, r, corners[0] > 0.0f, corners[1] > 0.0f, corners[2] > 0.0f, corners[3] > 0.0f);

    // The pressed fill wins over the hover fade while the button is held down.
    const auto fill = (down && ! disabled) ? Palette::pressedFill()
                                           : hoverColour (*this, Palette::controlFill, Palette::controlHover, lit);
    g.setColour (fill);
    g.fillPath (shape);

    g.setFont (getMontserratMediumFont (21.0f));
    // The arrows are drawn white and centred without fitting; "+" is also white, and the preset
    // name uses the style's text colour and is fitted to the button.
    if (text == "<" || text == ">")
    {
        g.setColour (juce::Colours::white);
        g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
    }
    else
    {
        g.setColour (text == "+" ? juce::Colours::white : style->textColour);
        drawFittedCentredText (g, text, getLocalBounds());
    }
}

//==============================================================================
Controller::Bar::Bar (Controller& c)
    : controller (c)
{
    displayButton.setName ("PresetName");
    saveButton.setName ("SavePreset");
    previousButton.setName ("PreviousPreset");
    nextButton.setName ("NextPreset");

    // The hover fader goes on all four buttons; the destructor removes the "hoverFader" property
    // from this same set.
    for (auto* button : { &saveButton, &previousButton, &nextButton, (PresetButton*) &displayButton })
        installHoverFader (*button);

    // The buttons are added as children in left-to-right order: save, name, previous, next.
    for (auto* button : { &saveButton, (PresetButton*) &displayButton, &previousButton, &nextButton })
        addAndMakeVisible (button);

    saveButton.onClick = [this] { controller.savePresetAs(); };
    previousButton.onClick = [this] { controller.selectPreviousPreset(); };
    nextButton.onClick = [this] { controller.selectNextPreset(); };
    displayButton.onClick = [this] { controller.showPresetMenu(); };
}

Controller::Bar::~Bar()
{
    for (auto* button : { &saveButton, &previousButton, &nextButton, (PresetButton*) &displayButton })
        button->getProperties().remove ("hoverFader");
}

void Controller::Bar::setStyle (const Style& newStyle)
{
    // The style is copied, and each button points at this member copy, which lives as long as the
    // buttons do.
    style = newStyle;
    for (auto* button : { &saveButton, &previousButton, &nextButton, (PresetButton*) &displayButton })
    {
        button->setStyle (&style);
        button->repaint();
    }
    repaint();
}

void Controller::Bar::setFlashOverlay (std::unique_ptr<FlashOverlay> overlay)
{
    // A new overlay replaces the old one, which the unique_ptr destroys. It is added hidden, and
    // resized places it over the name.
    flashOverlay = std::move (overlay);
    if (flashOverlay != nullptr)
        addChildComponent (flashOverlay.get());
    resized();
}

void Controller::Bar::showPresetName (const juce::String& text, const juce::String& tooltip)
{
    displayButton.setText (text);
    displayButton.setTooltip (tooltip);
    repaint();
}

void Controller::Bar::flashPresetName()
{
    if (flashOverlay == nullptr)
        return;

    // The overlay is added again if something has detached it from the bar.
    if (flashOverlay->getParentComponent() == nullptr)
        addChildComponent (flashOverlay.get());
    flashOverlay->setBounds (displayButton.getBounds());
    flashOverlay->toFront (false);
    flashOverlay->start (style.flashRiseMs, style.flashFadeMs, style.flashAlpha);
    flashOverlay->toFront (false);
}

void Controller::Bar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (style.barFill);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // The outline path is inset by half the stroke width so that the stroke stays inside the bar.
    // For example, a thickness of 2 draws the path at (1, 1) with width w - 2.
    const auto t = style.barOutlineThickness;
    if (t > 0.0f)
    {
        juce::Path outline;
        outline.addRoundedRectangle (t / 2.0f, t / 2.0f, juce::jmax (0.0f, bounds.getWidth() - t),
                                     juce::jmax (0.0f, bounds.getHeight() - t), style.cornerRadius);
        g.setColour (style.barOutline);
        g.strokePath (outline, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void Controller::Bar::resized()
{
    // The width is split into 28 units: 2 for save, 22 for the name, and 2 for each arrow. For
    // example, a width of 300 gives u = 10 and leaves the last 20 pixels (300 % 28) empty.
    const int u = getWidth() / 28, h = getHeight();
    saveButton.setBounds (0, 0, 2 * u, h);
    displayButton.setBounds (2 * u, 0, 22 * u, h);
    previousButton.setBounds (24 * u, 0, 2 * u, h);
    nextButton.setBounds (26 * u, 0, 2 * u, h);

    if (flashOverlay != nullptr)
        flashOverlay->setBounds (displayButton.getBounds());
}
} // namespace zyrLAB::presets
