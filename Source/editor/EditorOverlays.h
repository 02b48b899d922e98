#pragma once

#include "JoxtramAudioProcessorEditor.h"

// The veil of one modal dialog over the whole editor, holding the dialog's card in its
// middle. Nothing under it can be clicked; Escape and Return go to the card.
class JoxtramAudioProcessorEditor::DialogHost : public juce::Component
{
public:
    static std::unique_ptr<DialogHost> create (std::unique_ptr<juce::Component> content, std::function<void()> onClose);
    ~DialogHost() override;

    std::function<void()> onClose;
    // A click on the veil outside the card (nothing for message dialogs).
    std::function<void()> onVeilClick;

    juce::Component* getContent() const noexcept { return content.get(); }
    void setContent (std::unique_ptr<juce::Component> newContent);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    DialogHost();
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogHost)
};

// A transparent layer over the whole editor under the tuner overlay: a click outside
// the tuner closes it.
class JoxtramAudioProcessorEditor::OverlayClickCatcher : public juce::Component
{
public:
    explicit OverlayClickCatcher (std::function<void()> onClick);

    std::function<void()> onClick;
    void mouseDown (const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayClickCatcher)
};
