#pragma once

#include "Palette.h"
#include "ZyrLookAndFeels.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The standalone window's own small kit: its colours, the button look of the top bar and
// the settings panel, the hover animators those buttons fade with, the message card and
// the input level meter. Message thread only.

namespace StandalonePalette
{
inline const juce::Colour barBackground   { Palette::argbFromText ("#FF161616") };
inline const juce::Colour text            { Palette::argbFromText ("#FFE6E7E8") };
inline const juce::Colour panelBackground { Palette::argbFromText ("#FF1A1A1A") };
inline const juce::Colour cardFill        { Palette::argbFromText ("#FF2A2A2A") };
inline const juce::Colour buttonFill      { Palette::argbFromText ("#FF2D2D2D") };
inline const juce::Colour buttonHover     { Palette::argbFromText ("#FF4C4C4C") };
inline const juce::Colour controlFill     { Palette::argbFromText ("#FF282828") };
inline const juce::Colour accent          { Palette::argbFromText ("#FFD368AC") };
inline const juce::Colour danger          { Palette::argbFromText ("#FF952020") };
inline const juce::Colour dangerHover     { Palette::argbFromText ("#FFB03030") };
inline const juce::Colour meterText       { Palette::argbFromText ("#FFE6E7E8") };
inline const juce::Colour meterHot        { Palette::argbFromText ("#FF952020") };
inline const juce::Colour labelText       { Palette::argbFromText ("#FFE6E7E8") };
inline const juce::Colour dimText         { Palette::argbFromText ("#FF8A8A8A") };
inline const juce::Colour menuBackground  { Palette::argbFromText ("#FF282828") };
} // namespace StandalonePalette

namespace juce::joxtram_standalone
{
// Component properties read by the looks below.
namespace LookProperties
{
    // The button takes the danger colours while its toggle state is on / off.
    inline const Identifier dangerWhenOn { "dangerWhenOn" };
    inline const Identifier dangerWhenOff { "dangerWhenOff" };
    // How far (0..1) the danger colours replace the base colours; 1 when absent.
    inline const Identifier dangerAlpha { "zyr_danger_alpha" };
    inline const Identifier hoverAlpha { "zyr_hover_alpha" };
    inline const Identifier hoverAnimator { "zyr_hover_animator" };
    inline const Identifier startupHoverAlpha { "zyr_startup_hover_alpha" };
    inline const Identifier startupHoverAnimator { "zyr_startup_hover_animator" };
}

// Fades a component property between 0 and 1 over 150 ms as the mouse enters and leaves
// the component (or one of its children), starting from wherever the fade stood. Lives in
// the component's properties through its holder; keeps only a safe pointer to it.
class HoverAnimator : public ReferenceCountedObject,
                      public MouseListener,
                      public Timer
{
public:
    using Ptr = ReferenceCountedObjectPtr<HoverAnimator>;
    static constexpr int fadeMs = 150;

    explicit HoverAnimator (Component& component);
    ~HoverAnimator() override;

    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    // Advances the fade to the clock's present (uiFeedbackNow).
    void timerCallback() override;

    float getCurrent() const noexcept { return current; }

protected:
    HoverAnimator (Component& component, const Identifier& property, bool smoothstep);

private:
    void fadeTo (float target);

    Component::SafePointer<Component> component;
    Identifier property;
    bool smoothstep = false;
    float current = 0.0f, from = 0.0f, to = 0.0f;
    uint32 start = 0;

    JUCE_DECLARE_NON_COPYABLE (HoverAnimator)
};

class HoverAnimatorHolder : public DynamicObject
{
public:
    explicit HoverAnimatorHolder (Component& component);
    HoverAnimator& getAnimator() noexcept { return *animator; }

protected:
    explicit HoverAnimatorHolder (HoverAnimator::Ptr a) : animator (std::move (a)) {}

private:
    HoverAnimator::Ptr animator;
};

// 0 when the component or a parent is disabled; otherwise its hover fade, or, without an
// animator, 1 when highlighted and 0 when not.
float getHoverAmount (Component& component, bool highlighted);
void attachHoverAnimator (Component& component);
// The component's animator, or null when none is attached.
HoverAnimator* findHoverAnimator (Component& component);

// The flat rounded buttons of the top bar and the settings panel: dark grey, lighter
// under the mouse, red where "dangerWhenOn"/"dangerWhenOff" say (scaled by
// "zyr_danger_alpha"), a step towards white while pressed, dimmed when disabled.
class ButtonLookAndFeel : public zyrLAB::presets::ZyrGlobalLNF
{
public:
    ButtonLookAndFeel();

    void drawButtonBackground (Graphics&, Button&, const Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (Graphics&, TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The fill drawButtonBackground uses, alpha included.
    static Colour fillFor (Button&, bool highlighted, bool down);
};

// The input level of the settings panel's input row, read every 50 ms while showing and
// drawn by the look-and-feel's level meter with quiet levels lifted (cube root).
class StandaloneInputLevelMeter : public Component,
                                  public Timer
{
public:
    explicit StandaloneInputLevelMeter (AudioDeviceManager& deviceManager);

    void timerCallback() override;
    void paint (Graphics&) override;

    float getShownLevel() const noexcept { return shownLevel; }
    static float displayedLevel (float level);

private:
    AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float shownLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneInputLevelMeter)
};
} // namespace juce::joxtram_standalone

namespace zyrStandaloneStartup
{
// The message card's button fade: the same 150 ms, eased in and out.
class HoverAnimator : public juce::joxtram_standalone::HoverAnimator
{
public:
    explicit HoverAnimator (juce::Component& component);
};

class HoverAnimatorHolder : public juce::joxtram_standalone::HoverAnimatorHolder
{
public:
    explicit HoverAnimatorHolder (juce::Component& component);
};

// As getHoverAmount, for the card's button; without an animator the mouse decides.
float getStartupHoverAmount (juce::Component& component);
void attachStartupHoverAnimator (juce::Component& component);
juce::joxtram_standalone::HoverAnimator* findStartupHoverAnimator (juce::Component& component);

// The card's OK button: dark grey turning pink under the mouse.
class StartupButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// A message over the whole window: a dark veil, a card with the title, the message and
// OK. OK, Return and Escape (without Shift, Ctrl or Alt) call onClose; nothing under the
// veil can be clicked.
class BrandedOkDialog : public juce::Component
{
public:
    BrandedOkDialog (juce::String title, juce::String message, std::function<void()> onClose);
    ~BrandedOkDialog() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // The card inside a dialog of the given size: at most 480 x 190, at least 260 x 156,
    // centred (it may reach past a very small dialog's edges).
    static juce::Rectangle<int> cardBounds (int width, int height);

    const juce::String& getTitle() const noexcept   { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::TextButton& getOkButton() noexcept        { return okButton; }

private:
    juce::String title, message;
    std::function<void()> onClose;
    StartupButtonLookAndFeel buttonLook;
    juce::TextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandedOkDialog)
};
} // namespace zyrStandaloneStartup
