#pragma once

#include "DialogKit.h"
#include "PresetController.h"

#include <functional>
#include <memory>

// The preset dialogs: a name prompt, a confirmation and a message, each a card centred on
// a dark veil over the whole parent (the editor) that takes every click. A dialog answers
// once, through a callback that runs while it is still shown; it then closes through a
// posted message, so a dialog opened from the callback lands on top. When the parent
// goes first, the dialog goes with it and nothing answers. Message thread only.
namespace zyrLAB::presets
{
class ModalOverlay : public juce::Component,
                     private juce::ComponentListener
{
public:
    ModalOverlay();
    ~ModalOverlay() override;

    void setContent (std::unique_ptr<juce::Component> newContent, juce::Component& parent, juce::Component* focusTarget);
    juce::Component* getContent() const noexcept { return content.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    // Keys the dialog leaves alone stop here: nothing behind a modal dialog reacts.
    bool keyPressed (const juce::KeyPress&) override { return true; }

private:
    void componentBeingDeleted (juce::Component& component) override;
    void watchParent (juce::Component* parent);

    std::unique_ptr<juce::Component> content;
    juce::Component::SafePointer<juce::Component> focusTarget;
    juce::Component::SafePointer<juce::Component> watchedParent;

    JUCE_DECLARE_NON_COPYABLE (ModalOverlay)
};

// Removes the overlay from its parent and deletes it, with its dialog; nothing for null.
void closeModalOverlay (ModalOverlay* overlay);

// The card of the three dialogs: the "zyrLAB  |" prefix and the title on one row, a line
// under it, and the soft card beneath.
class ZyrDialogBase : public juce::Component
{
public:
    explicit ZyrDialogBase (const juce::String& title);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getPrefixLabel() noexcept { return prefixLabel; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

protected:
    // The message of the confirmation and the message dialog, between title and buttons.
    void drawMessage (juce::Graphics& g, const juce::String& message);

    const juce::Colour messageColour { 0xFFE6E3DA };
    const juce::Colour separatorColour { 0xFF2E2E2E };

private:
    juce::String title;
    juce::Label prefixLabel, titleLabel;
};

// 128 x 32, grey turning pink under the mouse over 150 ms.
class DialogButton : public ZyrDialogButton
{
public:
    explicit DialogButton (const juce::String& text);
};

class ZyrNamePrompt : public ZyrDialogBase
{
public:
    class FocusTextEditor : public juce::TextEditor
    {
    public:
        std::function<void()> onFocusGained, onFocusLostCallback;
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
    };

    class EditorBg : public juce::Component
    {
    public:
        bool focused = false;
        void paint (juce::Graphics& g) override;
    };

    ZyrNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText);

    std::function<void (juce::String)> onConfirm;
    std::function<void()> onCancel;

    void parentHierarchyChanged() override;
    void resized() override;

    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    FocusTextEditor& getTextField() noexcept { return textField; }
    EditorBg& getEditorBg() noexcept { return editorBg; }
    DialogButton& getConfirmButton() noexcept { return confirmButton; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }

private:
    void confirm();
    void cancel();

    bool focusRequested = false;
    juce::Label messageLabel;
    FocusTextEditor textField;
    EditorBg editorBg;
    DialogButton confirmButton { "CONFIRM" }, cancelButton { "CANCEL" };
};

class ZyrOK : public ZyrDialogBase
{
public:
    ZyrOK (const juce::String& title, const juce::String& message);

    std::function<void()> onClose;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    const juce::String& getMessage() const noexcept { return message; }
    DialogButton& getOkButton() noexcept { return okButton; }

private:
    juce::String message;
    DialogButton okButton { "OK" };
};

class ZyrConfirm : public ZyrDialogBase
{
public:
    ZyrConfirm (const juce::String& title, const juce::String& message);

    std::function<void()> onConfirm, onCancel;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    const juce::String& getMessage() const noexcept { return message; }
    DialogButton& getOkButton() noexcept { return okButton; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::String message;
    DialogButton okButton { "OK" }, cancelButton { "CANCEL" };
};

// Each shows its dialog over parent and returns at once; the overlay is returned for
// callers that look at it (it closes by itself).
ModalOverlay* showPresetNamePrompt (juce::Component& parent, const juce::String& title, const juce::String& message,
                                    const juce::String& defaultText, std::function<void (juce::String)> onConfirm,
                                    std::function<void()> onCancel);
ModalOverlay* showPresetConfirm (juce::Component& parent, const juce::String& title, const juce::String& message,
                                 std::function<void()> onConfirm, std::function<void()> onCancel);
ModalOverlay* showPresetMessage (juce::Component& parent, const juce::String& title, const juce::String& message,
                                 std::function<void()> onClose);

// The controller's questions as these dialogs over parent; nothing is shown once parent
// has gone.
std::unique_ptr<PresetDialogs> makeOverlayPresetDialogs (juce::Component& parent);
} // namespace zyrLAB::presets
