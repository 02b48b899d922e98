/*
 * Builds the editor's modal dialog parts: a card that paints a soft shadowed panel, a button whose
 * fill fades between two colours on hover, and an OK message card made from both. The button
 * animates through its own timer, and each fade starts from wherever the hover amount is at that
 * moment. The OK card sends Return, Escape and clicks through the button's onClick. That handler
 * answers at most once and posts the host's and the caller's close callbacks to the message
 * thread. The posted call skips both if the card has been deleted by the time it runs.
 */
#include "DialogKit.h"

#include "Fonts.h"
#include "SoftCard.h"

ZyrJoxDialogCard::ZyrJoxDialogCard()
{
    // Not opaque, so the framework also paints whatever lies behind the rounded corners and the
    // shadow.
    setOpaque (false);
}

void ZyrJoxDialogCard::paint (juce::Graphics& g)
{
    SoftCardStyle style;
    style.cornerRadius = 12.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), style);
}

//==============================================================================
ZyrDialogButton::ZyrDialogButton (const juce::String& buttonText, juce::Font f)
    : juce::Button (buttonText), font (std::move (f))
{
    setButtonText (buttonText);
    // Without focus the button never consumes keys, so Return and Escape reach the dialog's host.
    setWantsKeyboardFocus (false);
}

void ZyrDialogButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    fadeTo (1.0f);
}

void ZyrDialogButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    fadeTo (0.0f);
}

void ZyrDialogButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
    fadeTo (1.0f);
}

void ZyrDialogButton::mouseUp (const juce::MouseEvent& e)
{
    juce::Button::mouseUp (e);
}

void ZyrDialogButton::fadeTo (float target)
{
    // Starting from the present hover amount lets a fade reverse midway without a jump. Each call
    // restarts the 150 ms clock.
    fadeStartValue = hoverAmount;
    fadeTarget = juce::jlimit (0.0f, 1.0f, target);
    fadeStart = juce::Time::getMillisecondCounter();
    startTimer (16);
}

void ZyrDialogButton::timerCallback()
{
    // Subtracting as unsigned and then casting to signed keeps the elapsed time right when the
    // counter wraps. Example: fading from 0.4 to 0, after 75 ms p is 0.5 and hoverAmount is 0.2.
    const auto elapsed = (float) (juce::int32) (juce::Time::getMillisecondCounter() - fadeStart);
    const float p = juce::jlimit (0.0f, 1.0f, elapsed / 150.0f);
    hoverAmount = fadeStartValue + (fadeTarget - fadeStartValue) * p;
    if (p >= 1.0f)
        stopTimer();
    repaint();
}

void ZyrDialogButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto area = getLocalBounds().toFloat();
    // While the button is pressed, the fill is fully the second colour regardless of hover. The
    // highlighted flag is ignored in favour of the animated amount.
    const float mix = down ? 1.0f : juce::jlimit (0.0f, 1.0f, hoverAmount);
    g.setColour (juce::Colour (0xFF2D2D2D).interpolatedWith (juce::Colour (0xFFD368AC), mix));
    g.fillRoundedRectangle (area, 12.0f);
    if (down)
    {
        // White at half alpha over the fill lightens the pressed state.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
        g.fillRoundedRectangle (area, 12.0f);
    }
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
ZyrJoxOkDialogContent::ZyrJoxOkDialogContent (const juce::String& t, const juce::String& m,
                                              std::function<void()> hostCloseFn, std::function<void()> userCloseFn)
    : title (t), message (m), okButton ("OK", getMontserratMediumFont (16.0f)),
      hostClose (std::move (hostCloseFn)), userClose (std::move (userCloseFn))
{
    const juce::Colour cream (0xFFF2F0E9);

    prefixLabel.setText ("zyrLAB  |", juce::dontSendNotification);
    prefixLabel.setFont (getMontserratBoldFont (16.0f));
    prefixLabel.setColour (juce::Label::textColourId, cream);
    prefixLabel.setJustificationType (juce::Justification::centredLeft);

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (getMontserratMediumFont (16.0f));
    titleLabel.setColour (juce::Label::textColourId, cream);
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (getMontserratMediumFont (16.0f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);

    okButton.setName ("OK");
    // The close callbacks are copied into the lambda, so the posted call never reads members of a
    // card that may already be gone.
    okButton.onClick = [this, host = hostClose, user = userClose]
    {
        // Clicks that arrive before the answer has closed the card change nothing.
        if (answered)
            return;
        // Set before posting, so a second click or key press before the posted call runs is
        // dropped.
        answered = true;
        // A card that has gone meanwhile (its editor closed) answers nothing.
        juce::MessageManager::callAsync ([card = juce::Component::SafePointer<ZyrJoxOkDialogContent> (this), host, user]
        {
            // The SafePointer turns null once the card is deleted, and then neither callback runs.
            if (card == nullptr)
                return;
            if (host)
                host();
            if (user)
                user();
        });
    };

    for (juce::Component* c : { (juce::Component*) &prefixLabel, (juce::Component*) &titleLabel,
                                (juce::Component*) &messageLabel, (juce::Component*) &okButton })
        addAndMakeVisible (c);

    setSize (480, 180);
    resized();
}

// Both keys go through the OK click, so they share the once-only guard and the same posted answer.
void ZyrJoxOkDialogContent::handleReturnKey() { okButton.triggerClick(); }
void ZyrJoxOkDialogContent::handleEscapeKey() { okButton.triggerClick(); }

void ZyrJoxOkDialogContent::resized()
{
    const int W = getWidth(), H = getHeight();
    // The header band is 40 px tall, or the whole height on a shorter card. With the default 480 ×
    // 180 size: m is 40, the labels are 28 px tall, the usable width is 456, the message is 452 ×
    // 68 at y 46, and OK sits at (176, 136).
    const int m = juce::jmin (H, 40);
    const int bh = juce::jmax (0, m - 12);
    const int uw = juce::jmax (0, W - 24);
    // The prefix keeps its measured width (text plus label border), capped at the usable width.
    // The title takes whatever is left.
    const int pw = juce::jmin (uw, (int) std::ceil (prefixLabel.getFont().getStringWidthFloat (prefixLabel.getText())
                                                   + (float) prefixLabel.getBorderSize().getLeftAndRight()));
    prefixLabel.setBounds (12, 6, pw, bh);
    titleLabel.setBounds (12 + pw, 6, uw - pw, bh);
    // The message gets 68 px when at least 80 px remain below the header. Otherwise it gets what
    // remains minus a 12 px margin, never negative.
    const int mh = H - m < 80 ? juce::jmax (0, H - m - 12) : 68;
    messageLabel.setBounds (14, m + 6, juce::jmax (0, W - 28), mh);
    okButton.setBounds ((W - 128) / 2, H - 44, 128, 32);
}
