#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's own modal dialogs: a dark veil over the editor (the editor's DialogHost)
// with one of these cards in the middle.

// A soft-shadow card with corner radius 12.
class ZyrJoxDialogCard : public juce::Component
{
public:
    ZyrJoxDialogCard();
    void paint (juce::Graphics& g) override;
};

// A card that answers the dialog keys its host passes on.
class ZyrJoxModalContent : public ZyrJoxDialogCard
{
public:
    virtual bool acceptsReturnKey() const { return true; }
    virtual void handleReturnKey() {}
    virtual void handleEscapeKey() {}
};

// The pink-on-hover button of the dialogs. It never takes keyboard focus and passes
// every key on to the dialog's host.
class ZyrDialogButton : public juce::Button, private juce::Timer
{
public:
    ZyrDialogButton (const juce::String& buttonText, juce::Font font);

    bool keyPressed (const juce::KeyPress&) override { return false; }
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float getHoverAmount() const noexcept { return hoverAmount; }

private:
    void fadeTo (float target);
    void timerCallback() override;

    float hoverAmount = 0.0f, fadeStartValue = 0.0f, fadeTarget = 0.0f;
    juce::uint32 fadeStart = 0;
    juce::Font font;
};

// A message with a title and an OK button. Return, Ctrl+Return, Escape and a click on
// OK all answer through one posted message: first the host's close, then the caller's.
// The dialog answers once, however often it is asked.
class ZyrJoxOkDialogContent : public ZyrJoxModalContent
{
public:
    ZyrJoxOkDialogContent (const juce::String& title, const juce::String& message,
                           std::function<void()> hostClose, std::function<void()> userClose);

    bool acceptsReturnKey() const override { return true; }
    void handleReturnKey() override;
    void handleEscapeKey() override;
    void resized() override;

    juce::Label& getPrefixLabel() noexcept { return prefixLabel; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    ZyrDialogButton& getOkButton() noexcept { return okButton; }

private:
    juce::String title, message;
    juce::Label prefixLabel, titleLabel, messageLabel;
    ZyrDialogButton okButton;
    std::function<void()> hostClose, userClose;
    bool answered = false;
};
