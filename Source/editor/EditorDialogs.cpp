/*
 * Manages the editor's modal dialogs and the tuner's click catcher. showDialog wraps content in a
 * DialogHost veil that covers the editor, stores it in openDialogs, raises it above the tuner
 * layers and focuses it. Dialogs are removed only through closeDialog or closeAllDialogs, which
 * first clear the host's callbacks and looks. makeDialogCloser gives a card a closer that checks
 * both the editor and the host still exist. bringOverlaysToFront sets the stacking order: click
 * catcher, then tuner panel, then dialogs in the order they were opened.
 */
#include "EditorOverlays.h"

#include "DialogKit.h"
#include "SharedLookAndFeels.h"
#include "TunerComponent.h"

JoxtramAudioProcessorEditor::DialogHost::DialogHost()
{
    // The host is transparent, so paint's veil dims the editor. It catches clicks on itself and
    // its children so nothing underneath is reached, and it takes keys so Escape and Return arrive
    // in keyPressed, but a click on the veil doesn't pull focus.
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setMouseClickGrabsKeyboardFocus (false);
}

std::unique_ptr<JoxtramAudioProcessorEditor::DialogHost>
JoxtramAudioProcessorEditor::DialogHost::create (std::unique_ptr<juce::Component> content, std::function<void()> onClose)
{
    std::unique_ptr<DialogHost> host (new DialogHost());
    host->onClose = std::move (onClose);
    host->setContent (std::move (content));
    return host;
}

JoxtramAudioProcessorEditor::DialogHost::~DialogHost()
{
    // Both callbacks are cleared before the content is destroyed, so neither can be reached
    // through this host while the card is being torn down.
    onClose = nullptr;
    onVeilClick = nullptr;
    content.reset();
}

void JoxtramAudioProcessorEditor::DialogHost::setContent (std::unique_ptr<juce::Component> newContent)
{
    content = std::move (newContent);
    if (content != nullptr)
    {
        content->setVisible (true);
        // The card is set visible before it is added, so it shows as it joins; resized then
        // centres it.
        addChildComponent (content.get());
        resized();
    }
}

void JoxtramAudioProcessorEditor::DialogHost::paint (juce::Graphics& g)
{
    // Half-opaque black (0x80 of 0xFF) dims the editor around the card.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
}

void JoxtramAudioProcessorEditor::DialogHost::resized()
{
    if (content == nullptr)
        return;
    // A card with no size yet gets 640 by 384. For example, a 368x236 card in a 1000x700 host
    // lands at (316, 232).
    const int w = content->getWidth() > 0 ? content->getWidth() : 640;
    const int h = content->getHeight() > 0 ? content->getHeight() : 384;
    content->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}

bool JoxtramAudioProcessorEditor::DialogHost::keyPressed (const juce::KeyPress& key)
{
    // Only modal content takes keys; with any other content the key is passed on.
    auto* modal = dynamic_cast<ZyrJoxModalContent*> (content.get());
    if (modal == nullptr)
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        modal->handleEscapeKey();
        return true;
    }
    // Return reaches the card when the card accepts it, or with the command modifier held. Cards
    // that decline Return therefore ignore a plain Return.
    if (key.getKeyCode() == juce::KeyPress::returnKey
        && (modal->acceptsReturnKey() || key.getModifiers().isCommandDown()))
    {
        modal->handleReturnKey();
        return true;
    }
    return false;
}

void JoxtramAudioProcessorEditor::DialogHost::mouseDown (const juce::MouseEvent& e)
{
    // Only a click on the veil itself counts, so a click inside the card never acts as a veil
    // click.
    if (e.eventComponent == this && onVeilClick)
        onVeilClick();
}

//==============================================================================
JoxtramAudioProcessorEditor::OverlayClickCatcher::OverlayClickCatcher (std::function<void()> fn)
    : onClick (std::move (fn))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void JoxtramAudioProcessorEditor::OverlayClickCatcher::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==============================================================================
JoxtramAudioProcessorEditor::DialogHost* JoxtramAudioProcessorEditor::showDialog (std::unique_ptr<ZyrJoxModalContent> content)
{
    // The host starts empty with no closer. Callers fill in onClose and the content afterwards,
    // because the closer needs the host's address.
    auto host = DialogHost::create (nullptr, {});
    host->setLookAndFeel (&getZyrJoxDialogLookAndFeel());

    // The raw pointer is taken before ownership moves into openDialogs.
    auto* raw = host.get();
    host->setContent (std::move (content));
    host->setBounds (getLocalBounds());
    addAndMakeVisible (raw);
    openDialogs.push_back (std::move (host));

    bringOverlaysToFront();
    // Focus is grabbed only once the host is on screen.
    if (raw->isShowing())
        raw->grabKeyboardFocus();
    return raw;
}

std::function<void()> JoxtramAudioProcessorEditor::makeDialogCloser (DialogHost& host)
{
    juce::Component::SafePointer<JoxtramAudioProcessorEditor> editor (this);
    juce::Component::SafePointer<DialogHost> weakHost (&host);
    // Safe pointers let the closer outlive either side. It does nothing once the editor or the
    // host is gone, or while the editor is closing.
    return [editor, weakHost]
    {
        auto* e = editor.getComponent();
        auto* h = weakHost.getComponent();
        if (e != nullptr && h != nullptr && ! e->editorClosing.load())
            e->closeDialog (h);
    };
}

void JoxtramAudioProcessorEditor::showOkDialog (const juce::String& title, const juce::String& message,
                                                std::function<void()> onClose)
{
    auto* host = showDialog (nullptr);
    // The closer is made first and copied into the card, so the card's own button and the host
    // close the dialog the same way.
    host->onClose = makeDialogCloser (*host);
    host->setContent (std::make_unique<ZyrJoxOkDialogContent> (title, message, host->onClose, std::move (onClose)));
}

void JoxtramAudioProcessorEditor::closeDialog (DialogHost* host)
{
    if (host == nullptr)
        return;
    // A host that isn't in openDialogs, for example one already closed, is left alone, so closing
    // it a second time does nothing.
    auto found = std::find_if (openDialogs.begin(), openDialogs.end(), [host] (const auto& h) { return h.get() == host; });
    if (found == openDialogs.end())
        return;

    host->onClose = nullptr;
    host->onVeilClick = nullptr;
    clearLookAndFeelRecursively (*host);
    removeChildComponent (host);
    // erase destroys the host, so nothing after this line may touch host.
    openDialogs.erase (found);

    // During editor teardown, restacking and refocusing are skipped.
    if (! editorClosing.load())
    {
        bringOverlaysToFront();
        if (isShowing())
            grabKeyboardFocus();
    }
}

void JoxtramAudioProcessorEditor::closeAllDialogs()
{
    // This does the same teardown as closeDialog for every host, but without restacking or
    // refocusing.
    for (auto& host : openDialogs)
    {
        host->onClose = nullptr;
        host->onVeilClick = nullptr;
        clearLookAndFeelRecursively (*host);
        removeChildComponent (host.get());
    }
    openDialogs.clear();
}

void JoxtramAudioProcessorEditor::bringOverlaysToFront()
{
    // Each layer is raised only while it is still the editor's child. Raising in this order leaves
    // dialogs over the tuner panel and the panel over its click catcher.
    if (tunerClickCatcher != nullptr && tunerClickCatcher->getParentComponent() == this)
        tunerClickCatcher->toFront (false);
    if (tunerPanel != nullptr && tunerPanel->getParentComponent() == this)
        tunerPanel->toFront (false);
    for (auto& host : openDialogs)
        if (host->getParentComponent() == this)
            host->toFront (false);
}

void JoxtramAudioProcessorEditor::clearLookAndFeelRecursively (juce::Component& component)
{
    // Clearing a look a component never had changes nothing.
    component.setLookAndFeel (nullptr);
    // Children are cleared depth-first, so every descendant loses its look.
    for (auto* child : component.getChildren())
        clearLookAndFeelRecursively (*child);
}

JoxtramAudioProcessorEditor* findParentEditor (juce::Component* component)
{
    // A null component gives null. Otherwise this returns the nearest enclosing editor, or null
    // when the component isn't inside one.
    return component != nullptr ? component->findParentComponentOfClass<JoxtramAudioProcessorEditor>() : nullptr;
}
