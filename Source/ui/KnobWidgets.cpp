/*
 * Implements a knob drag that is measured relative to the press, with a fine mode and reset
 * gestures. Also holds two timed value displays and the decay readout mapping. InteractiveSlider
 * takes over dragging from the framework only for the styles it measures itself. It anchors each
 * stretch of a drag at a screen position and a proportion, and re-anchors when Shift changes.
 * SliderValueReadout and rackKnobValueOverlay chain onto a slider's callbacks and keep a small
 * state machine. They advance it only when their owner calls tick with a millisecond count. The
 * decay functions map seconds to a 0..1 proportion, with a skew chosen so that 5 s sits at the
 * middle.
 */
#include "KnobWidgets.h"

#include "Fonts.h"

#include <cmath>

//==============================================================================
bool InteractiveSlider::usesRelativeDrag (const juce::ModifierKeys& mods) const
{
    const auto style = getSliderStyle();
    // Only drag-based rotary styles, and linear styles that don't jump to the mouse, are handled
    // here. Everything else stays with the framework.
    const bool rotaryDrag = style == RotaryHorizontalDrag || style == RotaryVerticalDrag || style == RotaryHorizontalVerticalDrag;
    const bool linear = style == LinearHorizontal || style == LinearVertical || style == LinearBar || style == LinearBarVertical;
    if (! rotaryDrag && ! (linear && ! getSliderSnapsToMousePosition()))
        return false;

    // The framework's velocity mode (on, or swapped in by a modifier) keeps its own drag.
    const bool swapped = getVelocityModeIsSwappable() && mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    // True when velocity mode is effectively off: either it is off and not swapped, or it is on
    // and the modifier swaps it off.
    return getVelocityBasedMode() == swapped;
}

double InteractiveSlider::dragDelta (juce::Point<float> from, juce::Point<float> to) const
{
    const auto style = getSliderStyle();
    // Horizontal styles follow x, and the combined style adds rightward and upward motion. Every
    // other style counts upward motion as positive, since screen y grows downward.
    if (style == RotaryHorizontalDrag || style == LinearHorizontal || style == LinearBar)
        return (double) (to.x - from.x);
    if (style == RotaryHorizontalVerticalDrag)
        return (double) ((to.x - from.x) + (from.y - to.y));
    return (double) (from.y - to.y);
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    altAtPress = e.mods.isAltDown();
    const bool fine = e.mods.isShiftDown();
    // Set before the framework's mouseDown, so any drag the framework starts uses the chosen
    // distance.
    setMouseDragSensitivity (fine ? fineDragPixelsInUse : dragPixels);
    dragging = false;

    juce::Slider::mouseDown (e);

    // The framework starts a drag unless the knob is disabled or empty, the press opens
    // its menu, or Alt resets it to its double-click value.
    const bool altReset = isDoubleClickReturnEnabled() && e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // Mirrors the cases in which the framework would start its own drag. Only in those cases is
    // the press anchored here.
    if (isEnabled() && getRange().getLength() > 0.0 && ! e.mods.isPopupMenu() && ! altReset && usesRelativeDrag (e.mods))
    {
        dragging = true;
        fineAtAnchor = fine;
        // The screen position and the value's proportion form the anchor that the drag is measured
        // from.
        anchorPosition = lastPosition = localPointToGlobal (e.position);
        anchorProportion = lastProportion = valueToProportionOfLength (getValue());
    }
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    const bool fine = e.mods.isShiftDown();
    setMouseDragSensitivity (fine ? fineDragPixelsInUse : dragPixels);

    if (! isEnabled())
        return;

    if (! dragging)
    {
        // Drags this class didn't anchor are left to the framework.
        juce::Slider::mouseDrag (e);
        return;
    }

    // Each stretch of the drag is measured from where the knob stood when Shift last
    // changed, at the distance in force, so switching between coarse and fine never jumps.
    if (fine != fineAtAnchor)
    {
        fineAtAnchor = fine;
        anchorPosition = lastPosition;
        anchorProportion = lastProportion;
    }

    // Measured on the screen, so a knob that moves under the mouse (a page laid out anew
    // in the middle of a drag) does not jump.
    const auto position = localPointToGlobal (e.position);
    // Example: anchor 0.4 and 50 px upward on a vertical knob at 500 px gives 0.4 + 50 / 500 =
    // 0.5. With Shift, at 4000 px, it gives 0.4125.
    double p = anchorProportion + dragDelta (anchorPosition, position) / (double) getMouseDragSensitivity();
    const bool wraps = isRotary() && ! getRotaryParameters().stopAtEnd;
    // A rotary knob without an end stop wraps, so 1.2 becomes 0.2. All other knobs clamp to 0..1.
    p = wraps ? p - std::floor (p) : juce::jlimit (0.0, 1.0, p);

    lastPosition = position;
    lastProportion = p;
    // Notifies synchronously, so listeners and attachments update within the drag event itself.
    setValue (snapValue (proportionOfLengthToValue (p), absoluteDrag), juce::sendNotificationSync);
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    dragging = false;

    // A press that never moved counts as a reset if Alt was down at either press or release.
    // onReset then runs, and the value is sent again so attachments see it.
    const bool reset = ! e.mouseWasDraggedSinceMouseDown() && (e.mods.isAltDown() || altAtPress);
    altAtPress = false;
    if (reset)
    {
        if (onReset)
            onReset();
        renotifyValue();
    }
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The framework's double-click handling only runs on an enabled knob, but onReset and the
    // re-send happen either way.
    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
    if (onReset)
        onReset();
    renotifyValue();
}

void InteractiveSlider::continueDragFromCurrentValue()
{
    if (! dragging)
        return;
    anchorPosition = lastPosition;
    // The last screen position becomes the anchor together with the value's current proportion, so
    // the next mouseDrag moves on from the new value.
    anchorProportion = lastProportion = valueToProportionOfLength (getValue());
}

void InteractiveSlider::renotifyValue()
{
    const double v = getValue();
    const auto range = getRange();
    // Without an interval the step is a millionth of the range. A zero-length range falls back to
    // 1e-6.
    double step = getInterval() > 0.0 ? getInterval() : range.getLength() * 1.0e-6;
    if (step <= 0.0)
        step = 1.0e-6;

    // Move the knob away by a whole step (upwards, or downwards at the top) without telling
    // anyone, then back with a synchronous notification. The step is checked after the
    // knob's own snapping, which could otherwise take it straight back.
    for (const double candidate : { v + step, v - step })
    {
        // Example: range 0..1, interval 0.01, value 1.0. The candidate 1.01 is out of range and
        // skipped, 0.99 is set silently, and then 1.0 is set again with notification.
        if (candidate > range.getEnd() || candidate < range.getStart())
            continue;
        setValue (candidate, juce::dontSendNotification);
        // If the knob's snapping left the value unchanged, the downward candidate is tried next.
        if (getValue() != v)
            break;
    }
    setValue (v, juce::sendNotificationSync);
}

//==============================================================================
SliderValueReadout::SliderValueReadout (juce::Slider& s, juce::Label& l, std::function<juce::String()> text,
                                        bool showCaptionWhenIdle, const juce::String& captionText,
                                        double holdSeconds, double fadeSeconds)
    : slider (&s), label (&l), textFunction (std::move (text)), showCaption (showCaptionWhenIdle), caption (captionText)
{
    // The hold is never negative. A fade that rounds below 1 ms becomes 150 ms (0.0004 s rounds to
    // 0 and becomes 150), so fadeMs is at least 1 wherever tick divides by it.
    holdMs = juce::jmax (0, juce::roundToInt (holdSeconds * 1000.0));
    fadeMs = juce::roundToInt (fadeSeconds * 1000.0);
    if (fadeMs < 1)
        fadeMs = 150;

    l.setInterceptsMouseClicks (false, false);
    l.setFont (getMontserratMediumFont (18.0f));
    l.setColour (juce::Label::textColourId, juce::Colours::white);

    if (showCaption)
    {
        l.setVisible (true);
        l.setAlpha (1.0f);
        l.setText (caption, juce::dontSendNotification);
        state = captionShown;
    }
    else
    {
        l.setText ({}, juce::dontSendNotification);
        l.setAlpha (0.0f);
        l.setVisible (false);
        state = hidden;
    }

    // The slider's existing callbacks are kept and called first by the replacements. The
    // destructor puts them back if the slider still exists.
    savedValueChange = s.onValueChange;
    savedDragStart = s.onDragStart;
    savedDragEnd = s.onDragEnd;

    s.onDragStart = [this]
    {
        if (savedDragStart)
            savedDragStart();
        showValue();
    };
    s.onValueChange = [this]
    {
        if (savedValueChange)
            savedValueChange();
        // While the readout is inactive, value changes from elsewhere leave the label text
        // untouched.
        if (active && label != nullptr)
            label->setText (valueText(), juce::dontSendNotification);
    };
    s.onDragEnd = [this]
    {
        if (savedDragEnd)
            savedDragEnd();
        if (active && label != nullptr)
        {
            // The hold countdown starts at drag end, and tick begins the fade-out after holdMs.
            state = holding;
            stateStart = now();
        }
    };
}

SliderValueReadout::~SliderValueReadout()
{
    if (auto* s = slider.getComponent())
    {
        s->onValueChange = savedValueChange;
        s->onDragStart = savedDragStart;
        s->onDragEnd = savedDragEnd;
    }
}

juce::uint32 SliderValueReadout::now() const
{
    // When the clock member is set, it replaces the millisecond counter.
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

juce::String SliderValueReadout::valueText() const
{
    return textFunction ? textFunction() : juce::String();
}

void SliderValueReadout::showValue()
{
    auto* l = label.getComponent();
    if (l == nullptr)
        return;

    active = true;
    l->setVisible (true);
    l->setText (valueText(), juce::dontSendNotification);
    // With a caption the label is already visible, so the value replaces it at full alpha.
    // Otherwise the value fades in from zero over fadeInMs.
    if (showCaption)
    {
        l->setAlpha (1.0f);
        state = valueShown;
    }
    else
    {
        l->setAlpha (0.0f);
        state = valueFadingIn;
        stateStart = now();
    }
}

void SliderValueReadout::tick (juce::uint32 nowMs)
{
    auto* l = label.getComponent();
    if (l == nullptr)
        return;

    // The unsigned difference cast to signed survives counter wrap. A negative result clamps to 0
    // in the ratios below.
    const float elapsed = (float) (juce::int32) (nowMs - stateStart);

    switch (state)
    {
        case valueFadingIn:
        {
            const float a = fadeInMs < 1 ? 1.0f : juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeInMs);
            l->setAlpha (a);
            // Thresholds just short of 1 and 0 finish a fade despite float rounding, and alpha is
            // then snapped to the exact end value.
            if (a >= 0.999f)
            {
                l->setAlpha (1.0f);
                state = valueShown;
            }
            break;
        }
        case holding:
            if (elapsed >= (float) holdMs)
            {
                state = valueFadingOut;
                stateStart = nowMs;
            }
            break;
        case valueFadingOut:
        {
            // Example: with fadeMs at 150, alpha is 0.5 after 75 ms of the fade-out.
            const float a = fadeMs < 1 ? 0.0f : juce::jlimit (0.0f, 1.0f, 1.0f - elapsed / (float) fadeMs);
            l->setAlpha (a);
            if (a <= 0.001f)
            {
                active = false;
                // With a caption, the label switches to the caption text at zero alpha and fades
                // it in over fadeMs. Without one, the label is hidden and emptied.
                if (showCaption)
                {
                    l->setVisible (true);
                    l->setText (caption, juce::dontSendNotification);
                    l->setAlpha (0.0f);
                    state = captionFadingIn;
                    stateStart = nowMs;
                }
                else
                {
                    l->setAlpha (0.0f);
                    l->setVisible (false);
                    l->setText ({}, juce::dontSendNotification);
                    state = hidden;
                }
            }
            break;
        }
        case captionFadingIn:
        {
            const float a = juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeMs);
            l->setAlpha (a);
            if (a >= 0.999f)
            {
                l->setAlpha (1.0f);
                state = captionShown;
            }
            break;
        }
        default:
            break;
    }
}

//==============================================================================
rackKnobValueOverlay::rackKnobValueOverlay (juce::Slider& k, std::function<juce::String()> textFn,
                                            int hold, int fadeIn, int fadeOut)
    : knob (&k), textFunction (std::move (textFn)), font (getMontserratMediumFont (18.0f)),
      holdMs (hold), fadeInMs (fadeIn), fadeOutMs (fadeOut)
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);

    // A mouse listener sees the knob's presses without replacing any of the knob's own mouse
    // handling.
    k.addMouseListener (&listener, false);
    savedValueChange = k.onValueChange;
    k.onValueChange = [this]
    {
        if (savedValueChange)
            savedValueChange();
        // The text is refreshed only while the overlay is shown.
        if (isVisible())
        {
            text = textFunction ? textFunction() : juce::String();
            repaint();
        }
    };
}

rackKnobValueOverlay::~rackKnobValueOverlay()
{
    // Detaches the listener and restores the callback only if the knob still exists.
    if (auto* k = knob.getComponent())
    {
        k->removeMouseListener (&listener);
        k->onValueChange = savedValueChange;
    }
}

juce::uint32 rackKnobValueOverlay::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

void rackKnobValueOverlay::KnobListener::mouseDown (const juce::MouseEvent& e)
{
    auto* o = overlay.getComponent();
    // Ignores events whose source isn't the knob itself.
    if (o == nullptr || e.eventComponent != o->knob.getComponent())
        return;

    o->text = o->textFunction ? o->textFunction() : juce::String();
    o->setVisible (true);
    // An overlay that is already showing (any nonzero state) jumps to full alpha in state 2. A
    // hidden one fades in from zero in state 1.
    if (o->state != 0)
    {
        o->setAlpha (1.0f);
        o->state = 2;
    }
    else
    {
        o->setAlpha (0.0f);
        o->state = 1;
    }
    o->stateStart = o->now();
    o->repaint();
}

void rackKnobValueOverlay::KnobListener::mouseUp (const juce::MouseEvent& e)
{
    auto* o = overlay.getComponent();
    if (o == nullptr || e.eventComponent != o->knob.getComponent() || ! o->isVisible())
        return;
    // Release starts the hold (state 3) from whatever state the overlay is in. State 4 then fades
    // it out, and state 0 hides it.
    o->state = 3;
    o->stateStart = o->now();
}

void rackKnobValueOverlay::tick (juce::uint32 nowMs)
{
    const float elapsed = (float) (juce::int32) (nowMs - stateStart);
    switch (state)
    {
        case 1:
        {
            const float a = fadeInMs < 1 ? 1.0f : juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeInMs);
            setAlpha (a);
            if (a >= 0.999f)
            {
                setAlpha (1.0f);
                state = 2;
            }
            break;
        }
        case 3:
            if (elapsed >= (float) holdMs)
            {
                state = 4;
                stateStart = nowMs;
            }
            break;
        case 4:
        {
            const float a = fadeOutMs < 1 ? 0.0f : juce::jlimit (0.0f, 1.0f, 1.0f - elapsed / (float) fadeOutMs);
            setAlpha (a);
            if (a <= 0.001f)
            {
                setAlpha (0.0f);
                setVisible (false);
                state = 0;
            }
            break;
        }
        default:
            break;
    }
}

void rackKnobValueOverlay::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void rackKnobValueOverlay::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    // The disc is inset 12 px on each side and never gets a negative size.
    const auto area = juce::Rectangle<float> (12.0f, 12.0f, juce::jmax (0.0f, (float) getWidth() - 24.0f),
                                              juce::jmax (0.0f, (float) getHeight() - 24.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 166));
    g.fillEllipse (area);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    // The text is fitted onto a single line inside the disc.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
namespace
{
// The skew that puts 5 s at the middle of 0.1 .. 10 s.
float decaySkew() { return (float) (std::log (0.5) / std::log ((5.0 - 0.1) / (10.0 - 0.1))); }
} // namespace

// Uses an interval of 0.01 and the skew from decaySkew. The false argument turns off the symmetric
// skew mode.
DecayReadoutRange::DecayReadoutRange()
    : juce::NormalisableRange<float> (0.1f, 10.0f, 0.01f, decaySkew(), false)
{
}

float decayReadoutToProportion (float seconds)
{
    static const DecayReadoutRange range;
    const float s = juce::jlimit (0.1f, 10.0f, seconds);
    // Each function builds the range once and uses only its skew. Example: 5 s gives (4.9 / 9.9)
    // raised to log 0.5 / log (4.9 / 9.9), which is 0.5.
    return std::pow ((s - 0.1f) / 9.9f, range.skew);
}

float decayReadoutFromProportion (float proportion)
{
    static const DecayReadoutRange range;
    const float p = juce::jlimit (0.0f, 1.0f, proportion);
    // The inverse of decayReadoutToProportion: 0.5 gives 0.1 + 9.9 × 4.9 / 9.9 = 5 s. The input is
    // clamped first, so values outside 0..1 map to the ends.
    return 0.1f + 9.9f * std::pow (p, 1.0f / range.skew);
}
