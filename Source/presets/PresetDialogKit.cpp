/*
 * Shows the preset dialogs inside the plug-in window, not as separate windows. A dimming overlay
 * fills its parent and centres one card: a name prompt, a confirmation or a message, each built on
 * a titled base. Each show function creates the overlay with new and routes the card's answers
 * through answerOnce, so only the first answer runs. It then adds the overlay to the parent. The
 * overlay frees itself through a close posted after that answer, or when the parent is deleted.
 * OverlayPresetDialogs puts these behind the PresetDialogs interface the controller calls.
 */
#include "PresetDialogKit.h"

#include "Fonts.h"
#include "PresetWidgets.h"
#include "SoftCard.h"

namespace zyrLAB::presets
{
ModalOverlay::ModalOverlay()
{
    setOpaque (false);
    // Clicks on the dim area stop here and never reach the parent's controls below, and clicking
    // it does not take focus from the card.
    setInterceptsMouseClicks (true, true);
    setMouseClickGrabsKeyboardFocus (false);
}

ModalOverlay::~ModalOverlay()
{
    // Stops listening first, so the parent never calls into a freed listener.
    watchParent (nullptr);
    content.reset();
}

// Moves the listener from the old parent to the new one; an old parent that is already deleted is
// skipped through the SafePointer.
void ModalOverlay::watchParent (juce::Component* parent)
{
    if (auto* old = watchedParent.getComponent())
        old->removeComponentListener (this);
    watchedParent = parent;
    if (parent != nullptr)
        parent->addComponentListener (this);
}

void ModalOverlay::componentBeingDeleted (juce::Component& component)
{
    // The parent is going: the dialog goes with it, unanswered.
    if (&component == watchedParent.getComponent())
        delete this;
}

void ModalOverlay::setContent (std::unique_ptr<juce::Component> newContent, juce::Component& parent, juce::Component* target)
{
    content = std::move (newContent);
    if (content != nullptr)
        addAndMakeVisible (content.get());

    // Fills the whole parent so the dim layer covers it; the card is placed by resized.
    setBounds (0, 0, parent.getWidth(), parent.getHeight());
    focusTarget = target;
    watchParent (&parent);
    repaint();
}

void ModalOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
}

void ModalOverlay::resized()
{
    if (content == nullptr)
        return;

    // A card without a size gets 640 by 384. An 800 by 600 overlay with a 640 by 224 card puts the
    // card at x 80, y 188.
    const int w = content->getWidth() > 0 ? content->getWidth() : 640;
    const int h = content->getHeight() > 0 ? content->getHeight() : 384;
    content->setBounds (getWidth() / 2 - w / 2, getHeight() / 2 - h / 2, w, h);
}

void ModalOverlay::parentHierarchyChanged()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // Runs when the overlay is added: it refits to the parent, rises above its siblings and hands
    // the keys to the focus target, which only the name prompt sets.
    setBounds (0, 0, parent->getWidth(), parent->getHeight());
    toFront (true);
    if (auto* target = focusTarget.getComponent())
        target->grabKeyboardFocus();
}

void closeModalOverlay (ModalOverlay* overlay)
{
    if (overlay == nullptr)
        return;

    // A parent on screen takes the keys back as the dialog leaves it.
    if (auto* parent = overlay->getParentComponent())
    {
        // Only a window of the window system has a cursor to put back.
        auto* peer = parent->getPeer();
        // Only a parent in a real native window has a cursor to reset.
        const bool hasCursor = peer != nullptr && peer->getNativeHandle() != nullptr;

        // The parent's cursor is set to normal and the mouse source forced to update, so the
        // pointer does not keep a shape from under the dialog.
        if (hasCursor)
            parent->setMouseCursor (juce::MouseCursor::NormalCursor);
        parent->removeChildComponent (overlay);
        if (hasCursor)
            juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }

    // Freed whether or not it still had a parent.
    delete overlay;
}

//==============================================================================
ZyrDialogBase::ZyrDialogBase (const juce::String& t)
    : title (t)
{
    const juce::Colour cream (0xFFF2F0E9);

    prefixLabel.setText ("zyrLAB  |", juce::dontSendNotification);
    prefixLabel.setFont (getMontserratBoldFont (16.0f));
    // Sized to its glyphs: no side margins, or the text would be squeezed.
    prefixLabel.setBorderSize ({ 1, 0, 1, 0 });

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (getMontserratMediumFont (16.0f));

    for (auto* label : { &prefixLabel, &titleLabel })
    {
        label->setColour (juce::Label::textColourId, cream);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    setWantsKeyboardFocus (true);
}

void ZyrDialogBase::paint (juce::Graphics& g)
{
    SoftCardStyle card;
    card.cornerRadius = 12.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), card);

    g.setColour (separatorColour);
    // The separator sits under a 48-pixel title band, or at the bottom of a shorter card.
    g.fillRect (12, juce::jmin (getHeight(), 48), getWidth() - 24, 1);
}

void ZyrDialogBase::resized()
{
    const int w = juce::jmax (0, getWidth() - 24);
    // The labels fill the band from y 6 down to 6 above its end: a 224-high card gives a 36-high
    // row. The prefix is clamped so a narrow card leaves the title a width of at least zero.
    const int h = juce::jmax (0, juce::jmin (getHeight(), 48) - 12);
    const int prefixWidth = (int) std::ceil (getGlyphRunWidth (prefixLabel.getFont(), prefixLabel.getText()));
    const int p = juce::jmin (w, prefixWidth);
    prefixLabel.setBounds (12, 6, p, h);
    titleLabel.setBounds (12 + p, 6, w - p, h);
}

void ZyrDialogBase::drawMessage (juce::Graphics& g, const juce::String& message)
{
    g.setColour (messageColour);
    g.setFont (getMontserratMediumFont (16.0f));
    // The text starts below the band and stops 44 pixels above the button row: a 224-high card
    // gives 224-68-44 = 112 pixels for at most six lines.
    g.drawFittedText (message, 14, 62, juce::jmax (0, getWidth() - 28), juce::jmax (0, juce::jmax (0, getHeight() - 68) - 44),
                      juce::Justification::centred, 6, 0.0f);
}

DialogButton::DialogButton (const juce::String& buttonText)
    : ZyrDialogButton (buttonText, getMontserratMediumFont (16.0f))
{
    setName (buttonText);
    setSize (128, 32);
}

//==============================================================================
void ZyrNamePrompt::FocusTextEditor::focusGained (FocusChangeType cause)
{
    // The base handler runs first; the hooks drive EditorBg's outline.
    juce::TextEditor::focusGained (cause);
    if (onFocusGained)
        onFocusGained();
}

void ZyrNamePrompt::FocusTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (onFocusLostCallback)
        onFocusLostCallback();
}

void ZyrNamePrompt::EditorBg::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF2D2D2D));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    if (focused)
    {
        g.setColour (juce::Colours::white);
        // Inset by half a pixel so the one-pixel stroke lands on whole pixels.
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1), 12.0f, 1.0f);
    }
}

ZyrNamePrompt::ZyrNamePrompt (const juce::String& dialogTitle, const juce::String& message, const juce::String& defaultText)
    : ZyrDialogBase (dialogTitle)
{
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (getMontserratMediumFont (15.0f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setBorderSize ({});
    messageLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (messageLabel);

    addAndMakeVisible (editorBg);
    addAndMakeVisible (textField);

    textField.setMultiLine (false, false);
    textField.setReturnKeyStartsNewLine (false);
    textField.setFont (getMontserratMediumFont (16.0f));
    textField.setText (defaultText, false);
    // setFont only sets the font for text typed later, so the proposed name gets the font here.
    textField.applyFontToAllText (getMontserratMediumFont (16.0f));
    textField.setJustification (juce::Justification::centred);
    textField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    textField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFFD368AC).withAlpha ((juce::uint8) 0x42));
    textField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFD368AC));
    textField.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    textField.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF383838));

    textField.onFocusGained = [this] { editorBg.focused = true; editorBg.repaint(); };
    textField.onFocusLostCallback = [this] { editorBg.focused = false; editorBg.repaint(); };
    // Return and Escape take the same paths as the two buttons.
    textField.onReturnKey = [this] { confirm(); };
    textField.onEscapeKey = [this] { cancel(); };

    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };

    setSize (640, 224);
}

void ZyrNamePrompt::confirm()
{
    if (onConfirm)
        onConfirm (textField.getText().trim());
}

void ZyrNamePrompt::cancel()
{
    if (onCancel)
        onCancel();
}

void ZyrNamePrompt::parentHierarchyChanged()
{
    // Only the first call acts, which is when the card is added to the overlay. The focus request
    // is posted so it runs once the overlay is on screen, and the SafePointer skips it if the card
    // is gone by then.
    if (std::exchange (focusRequested, true))
        return;

    // Once on screen the field takes the keys with its text selected, so typing
    // replaces the proposed name.
    juce::MessageManager::callAsync ([field = juce::Component::SafePointer<FocusTextEditor> (&textField)]
    {
        if (auto* f = field.getComponent())
        {
            f->grabKeyboardFocus();
            f->moveCaretToTop (false);
            f->setHighlightedRegion ({ 0, f->getTotalNumChars() });
        }
    });
}

void ZyrNamePrompt::resized()
{
    ZyrDialogBase::resized();

    const int W = getWidth(), H = getHeight();
    const int band = juce::jmin (H, 48);
    // Centres a 112-pixel block under the band: a height of 224 gives (224-48-112)/2 = 32, so top
    // is 80. The label sits at 86, the field at 116 and the buttons at 180.
    const int top = band + juce::jmax (0, (H - band - 112) / 2);
    messageLabel.setBounds (12, top + 6, juce::jmax (0, W - 24), 16);
    editorBg.setBounds (24, top + 36, juce::jmax (0, W - 48), 32);
    textField.setBounds (editorBg.getBounds());

    // 276 is two 128-pixel buttons with a 20-pixel gap: a width of 640 gives x0 182, and Cancel at
    // 330.
    const int x0 = (W - 276) / 2;
    confirmButton.setBounds (x0, H - 44, 128, 32);
    cancelButton.setBounds (x0 + 148, H - 44, 128, 32);
}

//==============================================================================
namespace
{
bool isPlainEscape (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape held with Shift, Ctrl or Alt is left to others.
    return key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

bool isReturn (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    // Return is matched by key code or by its carriage return or line feed character.
    return key.getKeyCode() == juce::KeyPress::returnKey || c == '\r' || c == '\n';
}
} // namespace

ZyrOK::ZyrOK (const juce::String& dialogTitle, const juce::String& m)
    : ZyrDialogBase (dialogTitle), message (m)
{
    addAndMakeVisible (okButton);
    okButton.onClick = [this] { if (onClose) onClose(); };
    setSize (640, 224);
}

void ZyrOK::resized()
{
    ZyrDialogBase::resized();
    okButton.setBounds ((getWidth() - 128) / 2, getHeight() - 44, 128, 32);
}

void ZyrOK::paintOverChildren (juce::Graphics& g)
{
    drawMessage (g, message);
}

bool ZyrOK::keyPressed (const juce::KeyPress& key)
{
    // The message card closes on Return and on Escape alike.
    if (isReturn (key) || isPlainEscape (key))
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

ZyrConfirm::ZyrConfirm (const juce::String& dialogTitle, const juce::String& m)
    : ZyrDialogBase (dialogTitle), message (m)
{
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    okButton.onClick = [this] { if (onConfirm) onConfirm(); };
    cancelButton.onClick = [this] { if (onCancel) onCancel(); };
    setSize (640, 224);
}

void ZyrConfirm::resized()
{
    ZyrDialogBase::resized();
    const int x0 = (getWidth() - 276) / 2;
    okButton.setBounds (x0, getHeight() - 44, 128, 32);
    cancelButton.setBounds (x0 + 148, getHeight() - 44, 128, 32);
}

void ZyrConfirm::paintOverChildren (juce::Graphics& g)
{
    drawMessage (g, message);
}

bool ZyrConfirm::keyPressed (const juce::KeyPress& key)
{
    // Escape cancels and Return confirms; any other key returns false and goes on to other
    // handlers.
    if (isPlainEscape (key))
    {
        if (onCancel)
            onCancel();
        return true;
    }
    if (isReturn (key))
    {
        if (onConfirm)
            onConfirm();
        return true;
    }
    return false;
}

//==============================================================================
namespace
{
// Wraps a caller's callback: the first answer of a dialog runs it, later ones (a Return
// and a click, a repeated key) do nothing; afterwards the dialog closes through a posted
// message.
template <typename... Args>
std::function<void (Args...)> answerOnce (juce::Component::SafePointer<ModalOverlay> overlay, std::shared_ptr<bool> answered,
                                          std::function<void (Args...)> callback)
{
    return [overlay, answered, callback] (Args... args)
    {
        // One flag is shared by every callback of a dialog, so a confirm followed by a cancel runs
        // only the confirm.
        if (std::exchange (*answered, true))
            return;

        // Copies: the callback may take the dialog, and this function, with it.
        const auto target = overlay;
        const auto run = callback;
        if (run)
            run (args...);

        // Posted so the card is not deleted inside its own click or key handler. A missing
        // callback still closes the dialog, and an overlay already freed with its parent is
        // skipped.
        if (target != nullptr)
            juce::MessageManager::callAsync ([target] { closeModalOverlay (target.getComponent()); });
    };
}

ModalOverlay* showOverlay (juce::Component& parent, std::unique_ptr<juce::Component> dialog, ModalOverlay* overlay,
                           juce::Component* focusTarget)
{
    overlay->setContent (std::move (dialog), parent, focusTarget);
    overlay->setVisible (true);
    // Adding the overlay to the parent fires its parentHierarchyChanged, which fits it and places
    // the focus.
    parent.addAndMakeVisible (overlay);
    return overlay;
}
} // namespace

ModalOverlay* showPresetNamePrompt (juce::Component& parent, const juce::String& title, const juce::String& message,
                                    const juce::String& defaultText, std::function<void (juce::String)> onConfirm,
                                    std::function<void()> onCancel)
{
    // From here the overlay is owned only through closeModalOverlay or its parent's deletion.
    auto* overlay = new ModalOverlay();
    const juce::Component::SafePointer<ModalOverlay> safe (overlay);
    const auto answered = std::make_shared<bool> (false);

    auto dialog = std::make_unique<ZyrNamePrompt> (title, message, defaultText);
    dialog->onConfirm = answerOnce<juce::String> (safe, answered, std::move (onConfirm));
    dialog->onCancel = answerOnce<> (safe, answered, std::move (onCancel));
    // Focus goes to the card itself, which passes it on to its text field through its own posted
    // request.
    auto* focusTarget = dialog.get();
    return showOverlay (parent, std::move (dialog), overlay, focusTarget);
}

ModalOverlay* showPresetConfirm (juce::Component& parent, const juce::String& title, const juce::String& message,
                                 std::function<void()> onConfirm, std::function<void()> onCancel)
{
    auto* overlay = new ModalOverlay();
    const juce::Component::SafePointer<ModalOverlay> safe (overlay);
    const auto answered = std::make_shared<bool> (false);

    auto dialog = std::make_unique<ZyrConfirm> (title, message);
    dialog->onConfirm = answerOnce<> (safe, answered, std::move (onConfirm));
    dialog->onCancel = answerOnce<> (safe, answered, std::move (onCancel));
    // The confirmation and message cards take no focus target; their keyPressed handlers act only
    // while they have the keys.
    return showOverlay (parent, std::move (dialog), overlay, nullptr);
}

ModalOverlay* showPresetMessage (juce::Component& parent, const juce::String& title, const juce::String& message,
                                 std::function<void()> onClose)
{
    auto* overlay = new ModalOverlay();
    const juce::Component::SafePointer<ModalOverlay> safe (overlay);
    const auto answered = std::make_shared<bool> (false);

    auto dialog = std::make_unique<ZyrOK> (title, message);
    dialog->onClose = answerOnce<> (safe, answered, std::move (onClose));
    return showOverlay (parent, std::move (dialog), overlay, nullptr);
}

//==============================================================================
namespace
{
class OverlayPresetDialogs : public PresetDialogs
{
public:
    // A parent that is deleted makes later show calls do nothing, and their callbacks never run.
    explicit OverlayPresetDialogs (juce::Component& p) : parent (&p) {}

    void showNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText,
                         std::function<void (juce::String)> onConfirm, std::function<void()> onCancel) override
    {
        if (auto* p = parent.getComponent())
            showPresetNamePrompt (*p, title, message, defaultText, std::move (onConfirm), std::move (onCancel));
    }

    void showConfirm (const juce::String& title, const juce::String& message,
                      std::function<void()> onConfirm, std::function<void()> onCancel) override
    {
        if (auto* p = parent.getComponent())
            showPresetConfirm (*p, title, message, std::move (onConfirm), std::move (onCancel));
    }

    void showMessage (const juce::String& title, const juce::String& message, std::function<void()> onClose) override
    {
        if (auto* p = parent.getComponent())
            showPresetMessage (*p, title, message, std::move (onClose));
    }

private:
    juce::Component::SafePointer<juce::Component> parent;
};
} // namespace

std::unique_ptr<PresetDialogs> makeOverlayPresetDialogs (juce::Component& parent)
{
    // The caller owns the result; it keeps no more than a SafePointer to the parent.
    return std::make_unique<OverlayPresetDialogs> (parent);
}
} // namespace zyrLAB::presets
