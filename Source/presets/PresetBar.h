#pragma once

#include "PresetController.h"

// The preset bar of the editor header: "+" (save), the name of the current preset (opens
// the list), "<" and ">" (step). Every click goes to the controller. Message thread only.
namespace zyrLAB::presets
{
// The overlay over the name that rises and fades after a preset was loaded. It draws
// nothing itself and never takes clicks.
class Controller::FlashOverlay : public juce::Component,
                                 private juce::Timer
{
public:
    FlashOverlay();

    // Restarts the flash from alpha 0.
    void start (int riseMs, int fadeMs, float peakAlpha);

    // One 16 ms step of 1/60 s; tests call it directly.
    void tick();
    bool isRunning() const noexcept { return isTimerRunning(); }
    int getPhase() const noexcept { return phase; }

    void paint (juce::Graphics&) override {}
    void visibilityChanged() override;

private:
    void timerCallback() override { tick(); }

    int riseMs = 50, fadeMs = 300;
    int phase = 0;
    int ticks = 0; // of the current phase
    float peakAlpha = 0.4f;
};

class Controller::Bar : public juce::Component,
                        public PresetDisplay
{
public:
    // A bar button: acts on press, never takes keyboard focus, and paints in the bar's
    // style with rounded corners where its corner value is above 0.
    class PresetButton : public juce::Button
    {
    public:
        PresetButton (const juce::String& text, float topLeft, float topRight, float bottomLeft, float bottomRight);

        void setStyle (const Style* newStyle) noexcept { style = newStyle; }
        const juce::String& getText() const noexcept { return text; }
        void setText (const juce::String& newText);

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        const Style* style = nullptr;
        juce::String text;
        float corners[4];
        bool held = false;
    };

    class DisplayButton : public PresetButton
    {
    public:
        DisplayButton() : PresetButton ({}, 0.0f, 0.0f, 0.0f, 0.0f) {}
    };

    explicit Bar (Controller& controller);
    ~Bar() override;

    void setStyle (const Style& style);
    const Style& getStyle() const noexcept { return style; }

    // The bar owns the flash overlay, a child of it over the name.
    void setFlashOverlay (std::unique_ptr<FlashOverlay> overlay);
    FlashOverlay* getFlashOverlay() const noexcept { return flashOverlay.get(); }

    PresetButton& getSaveButton() noexcept { return saveButton; }
    PresetButton& getPreviousButton() noexcept { return previousButton; }
    PresetButton& getNextButton() noexcept { return nextButton; }
    DisplayButton& getDisplayButton() noexcept { return displayButton; }

    void showPresetName (const juce::String& text, const juce::String& tooltip) override;
    void flashPresetName() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Controller& controller;
    Style style;
    PresetButton saveButton { "+", 12.0f, 0.0f, 12.0f, 0.0f };
    PresetButton previousButton { "<", 0.0f, 0.0f, 0.0f, 0.0f };
    PresetButton nextButton { ">", 0.0f, 12.0f, 0.0f, 12.0f };
    DisplayButton displayButton;
    std::unique_ptr<FlashOverlay> flashOverlay;

    JUCE_DECLARE_NON_COPYABLE (Bar)
};
} // namespace zyrLAB::presets
