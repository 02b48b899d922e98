/*
 * Paints the standalone window's buttons and its level meter, and animates their hover state. A
 * HoverAnimator listens for mouse enter and exit on a component and its children, and on a 16 ms
 * timer writes a 0 to 1 amount into one of that component's properties. Paint code reads the
 * amount back through getHoverAmount or getStartupHoverAmount, so animators and looks share state
 * only through component properties. Each animator is owned by a HoverAnimatorHolder stored as a
 * property on the component it animates. The startup namespace repeats this scheme with its own
 * property names and a smoothstep curve, and adds an OK message card with its own button look.
 */
#include "StandaloneLooks.h"

#include "Fonts.h"
#include "UiFeedback.h"

#include <cmath>

namespace juce::joxtram_standalone
{
namespace
{
    // A disabled component reads as 0. A component without the property (no animator attached)
    // falls back to fallbackOn; otherwise the stored value is clamped to 0..1.
    float propertyAmount (Component& component, const Identifier& property, bool fallbackOn)
    {
        if (! component.isEnabled())
            return 0.0f;

        const auto* value = component.getProperties().getVarPointer (property);
        if (value == nullptr)
            return fallbackOn ? 1.0f : 0.0f;

        return jlimit (0.0f, 1.0f, (float) (double) *value);
    }

    HoverAnimator* animatorIn (Component& component, const Identifier& property)
    {
        // Finds an animator only when the property holds a HoverAnimatorHolder; any other value,
        // or no value, gives null.
        if (auto* holder = dynamic_cast<HoverAnimatorHolder*> (component.getProperties()[property].getDynamicObject()))
            return &holder->getAnimator();
        return nullptr;
    }

    const auto disabledAlpha = (uint8) 115;
}

//==============================================================================
HoverAnimator::HoverAnimator (Component& c) : HoverAnimator (c, LookProperties::hoverAlpha, false) {}

HoverAnimator::HoverAnimator (Component& c, const Identifier& p, bool smooth)
    : component (&c), property (p), smoothstep (smooth)
{
    // The property starts at 0, so readers see the animated value rather than their fallback.
    // Listening to nested children means that entering a child also counts as hovering.
    c.getProperties().set (property, 0.0);
    c.addMouseListener (this, true);
}

HoverAnimator::~HoverAnimator()
{
    // The listener is removed only while the component still exists.
    if (auto* c = component.getComponent())
        c->removeMouseListener (this);
}

void HoverAnimator::mouseEnter (const MouseEvent&) { fadeTo (1.0f); }
void HoverAnimator::mouseExit (const MouseEvent&)  { fadeTo (0.0f); }

void HoverAnimator::fadeTo (float target)
{
    // Starts from the present amount rather than the previous target, so a reversal in mid-fade
    // carries on from where it is. The clock restarts on every call.
    from = current;
    to = target;
    start = uiFeedbackNow();
    startTimer (16);
}

void HoverAnimator::timerCallback()
{
    auto* c = component.getComponent();
    if (c == nullptr)
    {
        stopTimer();
        return;
    }

    // Example: when elapsed is half of fadeMs, t is 0.5, and smoothstep gives 0.5 too. At t 0.25
    // smoothstep gives 0.0625 * 2.5 = 0.15625, easing the start and end of the fade.
    const auto elapsed = (float) (int32) (uiFeedbackNow() - start);
    const auto t = jlimit (0.0f, 1.0f, elapsed / (float) fadeMs);
    const auto shaped = smoothstep ? t * t * (3.0f - 2.0f * t) : t;

    current = from + (to - from) * shaped;
    c->getProperties().set (property, (double) current);
    c->repaint();

    // The timer stops once the fade reaches its target. A later enter or exit starts it again.
    if (t >= 1.0f)
        stopTimer();
}

HoverAnimatorHolder::HoverAnimatorHolder (Component& c) : animator (new HoverAnimator (c)) {}

float getHoverAmount (Component& component, bool highlighted)
{
    return propertyAmount (component, LookProperties::hoverAlpha, highlighted);
}

void attachHoverAnimator (Component& component)
{
    // Attaches only once; a second call keeps the existing animator.
    if (! component.getProperties().contains (LookProperties::hoverAnimator))
        component.getProperties().set (LookProperties::hoverAnimator, new HoverAnimatorHolder (component));
}

HoverAnimator* findHoverAnimator (Component& component)
{
    return animatorIn (component, LookProperties::hoverAnimator);
}

//==============================================================================
ButtonLookAndFeel::ButtonLookAndFeel()
{
    setColour (TextButton::textColourOffId, Colours::white);
    setColour (TextButton::textColourOnId, Colours::white);
}

Colour ButtonLookAndFeel::fillFor (Button& button, bool highlighted, bool down)
{
    const auto& props = button.getProperties();
    const auto toggled = button.getToggleState();
    auto base = StandalonePalette::buttonFill;
    auto hover = StandalonePalette::buttonHover;

    // A button flagged dangerWhenOn while toggled, or dangerWhenOff while not toggled, blends its
    // fill toward the danger colours by dangerAlpha, or fully when that property is absent.
    // Example: a dangerAlpha of 0.5 gives the midpoint colour.
    if (((bool) props[LookProperties::dangerWhenOn] && toggled) || ((bool) props[LookProperties::dangerWhenOff] && ! toggled))
    {
        const auto* alpha = props.getVarPointer (LookProperties::dangerAlpha);
        const auto d = jlimit (0.0f, 1.0f, alpha != nullptr ? (float) (double) *alpha : 1.0f);
        base = base.interpolatedWith (StandalonePalette::danger, d);
        hover = hover.interpolatedWith (StandalonePalette::dangerHover, d);
    }

    // Highlighted or pressed counts as hovered only when the button has no hover property to read.
    auto colour = base.interpolatedWith (hover, getHoverAmount (button, highlighted || down));

    if (down)
        colour = Palette::liftedTowardsWhite (colour, 0.9615385f);

    // Disabled buttons draw their fill at disabledAlpha; drawButtonText dims their text
    // separately.
    return colour.withAlpha (button.isEnabled() ? (uint8) 255 : disabledAlpha);
}

void ButtonLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool highlighted, bool down)
{
    g.setColour (fillFor (button, highlighted, down));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 12.0f);
}

void ButtonLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    g.setColour (Colours::white.withAlpha (button.isEnabled() ? (uint8) 255 : (uint8) 102));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), Justification::centred, false);
}

//==============================================================================
StandaloneInputLevelMeter::StandaloneInputLevelMeter (AudioDeviceManager& deviceManager)
    : levelGetter (deviceManager.getInputLevelGetter())
{
    // Clicks pass through the meter. The input level is polled every 50 ms.
    setInterceptsMouseClicks (false, false);
    startTimer (50);
}

void StandaloneInputLevelMeter::timerCallback()
{
    // While hidden, the level drops to 0 without a repaint, so the meter starts from silence when
    // it is shown again.
    if (! isShowing())
    {
        shownLevel = 0.0f;
        return;
    }

    const auto level = levelGetter != nullptr ? (float) levelGetter->getCurrentLevel() : 0.0f;

    // Repaints only when the level moves by more than 0.005.
    if (std::abs (level - shownLevel) > 0.005f)
    {
        shownLevel = level;
        repaint();
    }
}

float StandaloneInputLevelMeter::displayedLevel (float level)
{
    // The cube root of the level, with a floor of 0.00001 so log never sees 0. Example: 0.125 is
    // drawn as 0.5, and 0.001 as 0.1.
    return (float) std::exp (std::log (jmax (0.00001f, level)) / 3.0f);
}

void StandaloneInputLevelMeter::paint (Graphics& g)
{
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), displayedLevel (shownLevel));
}
} // namespace juce::joxtram_standalone

//==============================================================================
namespace zyrStandaloneStartup
{
using namespace juce;
namespace js = juce::joxtram_standalone;

// The startup animator writes startupHoverAlpha and uses the smoothstep curve.
HoverAnimator::HoverAnimator (Component& c) : js::HoverAnimator (c, js::LookProperties::startupHoverAlpha, true) {}

HoverAnimatorHolder::HoverAnimatorHolder (Component& c) : js::HoverAnimatorHolder (new HoverAnimator (c)) {}

float getStartupHoverAmount (Component& component)
{
    // Unlike getHoverAmount, a component without the property asks whether the mouse is over it or
    // any of its children.
    if (! component.isEnabled())
        return 0.0f;

    const auto* value = component.getProperties().getVarPointer (js::LookProperties::startupHoverAlpha);
    if (value == nullptr)
        return component.isMouseOver (true) ? 1.0f : 0.0f;

    return jlimit (0.0f, 1.0f, (float) (double) *value);
}

void attachStartupHoverAnimator (Component& component)
{
    if (! component.getProperties().contains (js::LookProperties::startupHoverAnimator))
        component.getProperties().set (js::LookProperties::startupHoverAnimator, new HoverAnimatorHolder (component));
}

js::HoverAnimator* findStartupHoverAnimator (Component& component)
{
    if (auto* holder = dynamic_cast<js::HoverAnimatorHolder*> (component.getProperties()[js::LookProperties::startupHoverAnimator].getDynamicObject()))
        return &holder->getAnimator();
    return nullptr;
}

//==============================================================================
void StartupButtonLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The fill blends between two fixed colours by the startup hover amount. A pressed button also
    // gets a white overlay at half alpha.
    g.setColour (Colour (Palette::argbFromText ("#FF2D2D2D")).interpolatedWith (Colour (Palette::argbFromText ("#FFD368AC")),
                                                                                 getStartupHoverAmount (button)));
    g.fillRoundedRectangle (bounds, 12.0f);

    if (down)
    {
        g.setColour (Colours::white.withAlpha ((uint8) 0x80));
        g.fillRoundedRectangle (bounds, 12.0f);
    }
}

Font StartupButtonLookAndFeel::getTextButtonFont (TextButton&, int) { return getMontserratMediumFont (16.0f); }

void StartupButtonLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    g.setColour (Colours::white);
    g.setFont (getMontserratMediumFont (16.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), Justification::centred, false);
}

//==============================================================================
BrandedOkDialog::BrandedOkDialog (String t, String m, std::function<void()> close)
    : title (std::move (t)), message (std::move (m)), onClose (std::move (close))
{
    // The dialog is meant to cover its parent. It takes clicks for itself and its children, so
    // nothing beneath it gets them, and it takes keyboard focus for Return and Escape.
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    okButton.setLookAndFeel (&buttonLook);
    attachStartupHoverAnimator (okButton);
    // OK only calls onClose; hiding or deleting the dialog is left to that callback.
    okButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (okButton);
}

BrandedOkDialog::~BrandedOkDialog()
{
    // Clears the button's pointer to buttonLook before the dialog's members are destroyed.
    okButton.setLookAndFeel (nullptr);
}

Rectangle<int> BrandedOkDialog::cardBounds (int width, int height)
{
    // The card is centred with a 32 px margin on each side, its width clamped to 260..480 and its
    // height to 156..190. Example: an 800 x 600 area gives w 480 (736 clamped) and h 190, placed
    // at (160, 205).
    const auto w = jlimit (260, 480, width - 64);
    const auto h = jlimit (156, 190, height - 64);
    return { (width - w) / 2, (height - h) / 2, w, h };
}

void BrandedOkDialog::paint (Graphics& g)
{
    // Dims the whole area behind the card first.
    g.fillAll (Colours::black.withAlpha ((uint8) 0x94));

    const auto card = cardBounds (getWidth(), getHeight());
    const auto cardF = card.toFloat();

    g.setGradientFill (ColourGradient::vertical (Colour (Palette::argbFromText ("#FF202020")), cardF.getY(),
                                                 Colour (Palette::argbFromText ("#FF050505")), cardF.getBottom()));
    g.fillRoundedRectangle (cardF, 12.0f);

    g.setColour (Colours::white.withAlpha ((uint8) 0x21));
    // The outline is inset by half a pixel so the 1 px line falls on pixel centres; jmax keeps the
    // width and height from going negative.
    g.drawRoundedRectangle (cardF.getX() + 0.5f, cardF.getY() + 0.5f, jmax (0.0f, cardF.getWidth() - 1.0f),
                            jmax (0.0f, cardF.getHeight() - 1.0f), 12.0f, 1.0f);

    g.setColour (Colours::white);
    g.setFont (getMontserratBoldFont (17.0f));
    g.drawFittedText (title, card.getX() + 32, card.getY() + 24, card.getWidth() - 64, 34, Justification::centred, 2);

    g.setColour (Colours::white.withAlpha ((uint8) 0xEB));
    g.setFont (getMontserratMediumFont (15.0f));
    // The message area runs from 58 px below the card's top to 82 px above its bottom, leaving the
    // lower part of the card for the OK button.
    g.drawFittedText (message, card.getX() + 32, card.getY() + 58, card.getWidth() - 64, card.getHeight() - 140,
                      Justification::centred, 4);
}

void BrandedOkDialog::resized()
{
    const auto card = cardBounds (getWidth(), getHeight());
    // A 128 x 32 button, centred horizontally, whose bottom edge sits 16 px above the card's
    // bottom.
    okButton.setBounds (card.getCentreX() - 64, card.getBottom() - 48, 128, 32);
}

bool BrandedOkDialog::keyPressed (const KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Return or Escape without Shift, Ctrl or Alt closes the dialog the same way OK does. Any
    // other key returns false, so it is passed on to other components.
    const auto plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    if (plain && (key.isKeyCode (KeyPress::returnKey) || key.isKeyCode (KeyPress::escapeKey)))
    {
        if (onClose != nullptr)
            onClose();
        return true;
    }

    return false;
}
} // namespace zyrStandaloneStartup
