/*
 * Paints the editor's flat controls for four LookAndFeel classes: rounded button backgrounds,
 * button text in fixed font sizes, and the preset bar's combo box and scrollbar. Resting and hover
 * colours come from fadeFill, which blends the control fill toward the hover colour by the fade
 * amount read at paint time. Presses switch to the pressed fill or add a faint white layer.
 * Per-button options are read from component properties through prop, so one LookAndFeel can serve
 * buttons with different corners and overlays.
 */
#include "ControlLookAndFeels.h"

#include "Fonts.h"
#include "Palette.h"
#include "UiFeedback.h"
#include "ZyrLookAndFeels.h"

namespace
{
// Returns fallback when the component has no property of that name.
bool prop (const juce::Component& c, const char* name, bool fallback)
{
    return (bool) c.getProperties().getWithDefault (name, fallback);
}

// A hover of 0 gives controlFill and 1 gives controlHover; values in between blend linearly.
juce::Colour fadeFill (float hover)
{
    return Palette::controlFill.interpolatedWith (Palette::controlHover, hover);
}

// Rounds and clamps so that out-of-range amounts stay within 0..255; 0.5 gives 128.
juce::uint8 alphaByte (float amount)
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (amount * 255.0f));
}

// Bounds in the component's own coordinates, where the painters draw.
juce::Rectangle<int> localArea (const juce::Component& c) { return { 0, 0, c.getWidth(), c.getHeight() }; }
} // namespace

//==============================================================================
void RandoButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool highlighted, bool down)
{
    // Disabled buttons get no fill even under the mouse or while pressed.
    if (! button.isEnabled() || ! (highlighted || down))
        return;

    if (down)
    {
        g.setColour (Palette::pressedFill());
    }
    else
    {
        // The fade is read with a hover fallback of true; zero or less draws nothing, and a full
        // amount takes opaque alpha directly.
        const float hover = getHoverFadeAmount (button, true);
        if (hover <= 0.0f)
            return;
        g.setColour (Palette::controlHover.withAlpha (hover >= 1.0f ? (juce::uint8) 255 : alphaByte (hover)));
    }
    g.fillRoundedRectangle (localArea (button).toFloat(), 12.0f);
}

juce::Font RandoButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (18.0f); }

void RandoButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The colour follows the toggle state through the button's own text colour IDs.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), localArea (button), juce::Justification::centred, true);
}

//==============================================================================
void PresetSelectorButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                            bool highlighted, bool down)
{
    const auto area = localArea (button).toFloat();
    const bool enabled = button.isEnabled();

    juce::Path path;
    // Each corner is curved unless its property is set to false.
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 12.0f, 12.0f,
                              prop (button, "roundTL", true), prop (button, "roundTR", true),
                              prop (button, "roundBL", true), prop (button, "roundBR", true));

    // Hover fades only while the button is enabled and highlighted or down; a disabled button
    // keeps its fill at a fixed alpha of 178.
    auto fill = fadeFill (getHoverFadeAmount (button, enabled && (highlighted || down)));
    if (! enabled)
        fill = fill.withAlpha ((juce::uint8) 178);
    g.setColour (fill);
    g.fillPath (path);

    // The != flips the toggle test when invertToggleOverlay is set, so the white overlay then
    // shows on buttons that are not toggled.
    const bool overlay = button.getToggleState() != prop (button, "invertToggleOverlay", false);
    if (overlay && ! prop (button, "suppressToggleOverlay", false))
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 20 : 14)));
        g.fillPath (path);
    }

    // A press adds a second faint white layer on top of any toggle overlay.
    if (enabled && down)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillPath (path);
    }
}

juce::Font PresetSelectorButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (21.0f); }

void PresetSelectorButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Empty text returns before anything is drawn.
    if (button.getButtonText().isEmpty())
        return;
    g.setColour (button.isEnabled() ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 89));
    g.setFont (getMontserratMediumFont (21.0f));
    g.drawText (button.getButtonText(), localArea (button), juce::Justification::centred, true);
}

//==============================================================================
juce::Font AdvancedAmpToggleButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (18.0f); }

void AdvancedAmpToggleButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Off text starts from a fixed colour (white if forced) and fades toward a lighter one under
    // the mouse. An active colour from getTransitionColour overrides both; otherwise toggled text
    // is white.
    const auto offColour = prop (button, "forceWhiteOffText", false) ? juce::Colours::white : juce::Colour (0xFF6C6E6F);
    const auto hoveredOff = offColour.interpolatedWith (juce::Colour (0xFFB6B7B7),
                                                        getHoverFadeAmount (button, button.isMouseOver (true)));
    juce::Colour colour;
    if (! getTransitionColour (button, colour))
        colour = button.getToggleState() ? juce::Colours::white : hoveredOff;

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), localArea (button), juce::Justification::centred, false);
}

//==============================================================================
void MasterPresetCabLikeLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                    bool isScrollbarVertical, int thumbStart, int thumbSize, bool, bool)
{
    // The track is always filled, and the thumb only when thumbSize is positive.
    g.setColour (Palette::controlFill);
    g.fillRoundedRectangle ((float) x, (float) y, (float) width, (float) height, 3.0f);

    if (thumbSize > 0)
        drawScrollThumb (g, x, y, width, height, isScrollbarVertical, thumbStart, thumbSize);
}

void MasterPresetCabLikeLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                           bool highlighted, bool down)
{
    const auto area = localArea (button).toFloat();
    // Only the outer corners round: "<" curves its left pair and ">" its right pair, while any
    // other text gives a square button.
    const auto text = button.getButtonText().trim();
    const bool left = text == "<", right = text == ">";

    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 12.0f, 12.0f,
                              left, right, left, right);

    // The pressed fill replaces the hover fade while down.
    g.setColour (down ? Palette::pressedFill() : fadeFill (getHoverFadeAmount (button, highlighted || down)));
    g.fillPath (path);
}

juce::Font MasterPresetCabLikeLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (21.0f); }

void MasterPresetCabLikeLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (getMontserratMediumFont (21.0f));
    g.drawText (button.getButtonText(), localArea (button), juce::Justification::centred, true);
}

juce::Font MasterPresetCabLikeLookAndFeel::getPopupMenuFont() { return getMontserratMediumFont (18.0f); }

void MasterPresetCabLikeLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                   juce::ComboBox& box)
{
    // Pressed here means the pointer is over the box or its children while any mouse button is
    // down; an open popup also counts as hover for the fade.
    const bool over = box.isMouseOver (true);
    const bool pressed = over && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    const bool hoverFallback = over || box.isPopupActive() || pressed;

    g.setColour (pressed ? Palette::pressedFill() : fadeFill (getHoverFadeAmount (box, hoverFallback)));
    g.fillRect (0, 0, width, height);

    // A click flash draws a grey inset two pixels from each edge, shrinking to zero size on tiny
    // boxes.
    const float flash = getClickFlashAmount (box);
    if (flash > 0.0f)
    {
        g.setColour (Palette::flashGrey.withAlpha (alphaByte (flash)));
        g.fillRect (2, 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4));
    }

    // When the box shows no text, the selected item's text stands in; with neither, only the
    // background is drawn.
    auto text = box.getText();
    if (text.isEmpty() && box.getSelectedItemIndex() >= 0)
        text = box.getItemText (box.getSelectedItemIndex());
    if (text.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.setFont (getMontserratMediumFont (18.0f));
    // The text is inset by 10 pixels on every side and clipped to that area.
    g.drawText (text, juce::Rectangle<int> (10, 10, juce::jmax (0, width - 20), juce::jmax (0, height - 20)),
                juce::Justification::centredLeft, true);
}

juce::Font MasterPresetCabLikeLookAndFeel::getComboBoxFont (juce::ComboBox&) { return getMontserratMediumFont (18.0f); }
