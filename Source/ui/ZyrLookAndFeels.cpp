/*
 * Sets the program's looks: ZyrGlobalLNF maps fonts onto the embedded Montserrat and Jost
 * typefaces and colours menus, text editors and text buttons, while ZyrJoxDialogLookAndFeel gives
 * the modal dialogs rounded editors, a track-less scroll bar and fixed menu rows. drawScrollThumb
 * is shared with other lists. The font getters return sizes from the Fonts.h helpers, and
 * getTypefaceForFont decides which embedded face a plain font actually renders with.
 */
#include "ZyrLookAndFeels.h"

#include "Fonts.h"

namespace zyrLAB::presets
{
// Editors show an outline only when focused: transparent otherwise, white with focus.
ZyrGlobalLNF::ZyrGlobalLNF()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF4C4C4C));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF1C1C1C));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFF2F0E9));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF2D2D2D));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFFF2F0E9));
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
}

// A typeface that failed to load is null and is skipped at every step, so the result falls through
// to the next choice.
juce::Typeface::Ptr ZyrGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    // A font made from one of the embedded typefaces keeps it.
    for (auto& typeface : { getMontserratMediumTypeface(), getMontserratLightTypeface(),
                            getMontserratBoldTypeface(), getJostTypeface() })
        if (typeface != nullptr && font.getTypefaceName() == typeface->getName()
            && font.getTypefaceStyle() == typeface->getStyle())
            return typeface;

    const auto medium = getMontserratMediumTypeface();
    const auto& name = font.getTypefaceName();

    // Boldness is checked before the name, so a bold font whose name contains "Light" still gets
    // Montserrat Bold; a plain font named, say, "Arial" ends on Montserrat Medium.
    if (font.isBold())
        if (auto bold = getMontserratBoldTypeface())
            return bold;

    if (name.contains ("Light"))
        if (auto light = getMontserratLightTypeface())
            return light;

    if (medium != nullptr)
        return medium;

    // Reached only when Montserrat Medium is missing.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font ZyrGlobalLNF::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (15.0f); }
juce::Font ZyrGlobalLNF::getPopupMenuFont()                          { return getMontserratLightFont (21.0f); }
// Labels keep whatever font they were given, unlike the dialog look, which forces Montserrat
// Medium 16.
juce::Font ZyrGlobalLNF::getLabelFont (juce::Label& label)           { return label.getFont(); }
} // namespace zyrLAB::presets

//==============================================================================
void ZyrJoxDialogLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                             bool isScrollbarVertical, int thumbStart, int thumbSize, bool, bool)
{
    // Filling the clip with transparent black draws no track, and the thumb is skipped when its
    // size is below one pixel.
    g.setColour (juce::Colours::transparentBlack);
    g.fillRect (g.getClipBounds());

    if (thumbSize >= 1)
        drawScrollThumb (g, x, y, width, height, isScrollbarVertical, thumbStart, thumbSize);
}

void drawScrollThumb (juce::Graphics& g, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize)
{
    // The thumb is inset 2 px on every side. With the dialogs' 10 px bar it is 6 px wide, and a 3
    // px thumbSize gives a height of 0 instead of a negative one.
    const auto thumb = vertical
        ? juce::Rectangle<int> (x + 2, thumbStart + 2, juce::jmax (0, width - 4), juce::jmax (0, thumbSize - 4))
        : juce::Rectangle<int> (thumbStart + 2, y + 2, juce::jmax (0, thumbSize - 4), juce::jmax (0, height - 4));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

juce::Font ZyrJoxDialogLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (16.0f); }

void ZyrJoxDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);
}

void ZyrJoxDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus on the editor or any child counts; unfocused editors show only the rounded fill.
    if (! editor.hasKeyboardFocus (true))
        return;

    juce::Path outline;
    // This uses the same 12 px corner radius as fillTextEditorBackground, so the outline follows
    // the fill.
    outline.addRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 12.0f);
    g.setColour (juce::Colours::white);
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font ZyrJoxDialogLookAndFeel::getPopupMenuFont() { return getMontserratMediumFont (18.0f); }

void ZyrJoxDialogLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                         int& idealWidth, int& idealHeight)
{
    // The base call still supplies the width from the text; the height is then fixed whatever
    // standardMenuItemHeight was.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = isSeparator ? 10 : 28;
}

juce::Font ZyrJoxDialogLookAndFeel::getLabelFont (juce::Label&) { return getMontserratMediumFont (16.0f); }
