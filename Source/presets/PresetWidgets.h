#pragma once

#include "SoftCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing and behaviour shared by the preset bar, the preset list pop-up and the shared
// menu pop-up. Message thread only.
namespace zyrLAB::presets
{
// Draws text with the graphics' current font and colour, centred on its glyphs (not on
// the font's line box); text wider than the area is cut to the longest prefix that fits
// with "...", or to "..." alone.
void drawFittedCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

// The width of the glyphs of text laid out as one line in font, white space excluded.
float getGlyphRunWidth (const juce::Font& font, const juce::String& text);

// text when it fits width, else its longest prefix that fits followed by "...", or "...".
juce::String fitTextWithEllipsis (const juce::Font& font, const juce::String& text, float width);

// The folder outline beside a category header; alpha 0.9 when expanded, 0.45 collapsed.
void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area, float alpha);

// The tick in front of the current row.
void drawCheckMark (juce::Graphics& g, juce::Rectangle<float> area);

// The soft card of the list pop-ups, tinted from base.
SoftCardStyle buildPopupStyle (juce::Colour base);

// A list box that knows which row the mouse is over (hoverRow), for rows that light up
// without being selected.
class HoverListBox : public juce::ListBox
{
public:
    explicit HoverListBox (const juce::String& name, juce::ListBoxModel* listModel = nullptr);
    ~HoverListBox() override;

    int getHoverRow() const noexcept { return hoverRow; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void resized() override;

private:
    void updateHoverRow (const juce::MouseEvent& e);
    void repaintListRow (int row);

    bool listening = false;
    int hoverRow = -1;
};

// Colours of the pop-up lists' scroll bars and transparent list backgrounds.
void styleListBox (juce::ListBox& list);

// A call-out box that draws nothing of its own and has no border: the pop-up inside
// draws its card.
class TransparentCalloutLnf : public juce::LookAndFeel_V4
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};

// The nearest ancestor of component that is a call-out box, or null.
juce::CallOutBox* findEnclosingCallOutBox (juce::Component* component);

// Closes the call-out box the pointer refers to (once the current call has returned)
// and clears the pointer. From another thread the close is posted to the message thread.
void dismissCallOutBox (juce::Component::SafePointer<juce::Component>& box);

// Hover fader of the preset bar's buttons: eases the component property "hoverAlpha"
// between 0 and 1 (1/9 per 16 ms tick) while the mouse is over the component, or while
// it is held. It lives in the component's property "hoverFader" and goes with it.
class HoverFader : public juce::ReferenceCountedObject,
                   public juce::MouseListener,
                   private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<HoverFader>;

    explicit HoverFader (juce::Component& component);
    ~HoverFader() override;

    void setHeld (bool shouldBeHeld);
    float getCurrent() const noexcept { return current; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // One 16 ms step; tests call it directly.
    void tick();
    bool isRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override { tick(); }
    void startIfIdle();

    juce::Component::SafePointer<juce::Component> component;
    bool held = false;
    float current = 0.0f;
};

// Keeps one reference to a component's hover fader inside its properties.
class HoverFaderHolder : public juce::DynamicObject
{
public:
    explicit HoverFaderHolder (juce::Component& component) : fader (new HoverFader (component)) {}
    HoverFader::Ptr fader;
};

void installHoverFader (juce::Component& component);
HoverFader* getHoverFader (juce::Component& component);
void setHoverHeld (juce::Component& component, bool held);
// "hoverAlpha" clamped to 0..1, or lit ? 1 : 0 without it.
float getHoverAlpha (const juce::Component& component, bool lit);
juce::Colour hoverColour (const juce::Component& component, juce::Colour base, juce::Colour target, bool lit);
} // namespace zyrLAB::presets
