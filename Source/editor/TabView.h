#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The base of the four pages: paints the page's picture stretched over the page, or
// black without one.
class TabView : public juce::Component
{
public:
    TabView (const void* resourceData = nullptr, size_t resourceSize = 0);
    ~TabView() override;

    void paint (juce::Graphics& g) override;

    const juce::Image& getBackground() const noexcept { return background; }

protected:
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabView)
};

// A header picture button of one page. A press switches to the page (onClick); a press
// with the right button or Ctrl held toggles the page's bypass (onBypassToggle); a
// double-click calls onDoubleClick. Shows the off picture while the page is bypassed.
class TabButton : public juce::Component
{
public:
    explicit TabButton (const juce::String& name);

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void()> onBypassToggle;

    void setImages (const juce::Image& offImage, const juce::Image& onImage);
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const noexcept { return bypassed; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    bool bypassed = false;
    juce::Image offImage, onImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabButton)
};
