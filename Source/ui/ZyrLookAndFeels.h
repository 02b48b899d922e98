#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zyrLAB::presets
{
// The shared base look: dark pop-up menus and text editors, white text-button text, and
// every font without a typeface of its own mapped onto the embedded typefaces (which
// only happens while it is the default look-and-feel).
class ZyrGlobalLNF : public juce::LookAndFeel_V4
{
public:
    ZyrGlobalLNF();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label& label) override;
};
} // namespace zyrLAB::presets

// The translucent white scroll-bar thumb of the program's lists, inset by 2 px.
void drawScrollThumb (juce::Graphics& g, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize);

// For buttons and sliders that lie invisibly over artwork the view paints itself.
class NoDrawLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override {}
};

// The look of the editor's modal dialogs.
class ZyrJoxDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 10; }
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
};
