#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The -135 to +135 degree arc (from twelve o'clock) of the header knobs and the delay
// time knob, written as the framework wants its angles: positive and increasing (one turn
// added to both).
constexpr float threeQuarterArcStart = -2.3561945f + juce::MathConstants<float>::twoPi;
constexpr float threeQuarterArcEnd = 2.3561945f + juce::MathConstants<float>::twoPi;

// A knob that drags finely with Shift held (4000 px for the full range instead of 500)
// and resets on an Alt-click or a double-click. Switching Shift in the middle of a drag
// continues from where the knob is, without a jump.
class InteractiveSlider : public juce::Slider
{
public:
    InteractiveSlider() = default;

    std::function<void()> onReset;

    static constexpr int normalDragPixels = 500;
    static constexpr int fineDragPixels = 4000;

    // The drag distance for the full range, without and with Shift.
    void setDragPixels (int normal, int fine)
    {
        dragPixels = normal;
        fineDragPixelsInUse = fine;
        setMouseDragSensitivity (normal);
    }
    int getDragPixels() const noexcept { return dragPixels; }
    int getFineDragPixels() const noexcept { return fineDragPixelsInUse; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // Makes every listener and parameter attachment see the current value again.
    void renotifyValue();

    // Lets a drag in progress go on from the knob's present value, after its value was
    // replaced under the mouse (the knob was bound to another parameter), so the rest of
    // the drag moves it from there instead of jumping.
    void continueDragFromCurrentValue();

private:
    bool usesRelativeDrag (const juce::ModifierKeys& mods) const;
    double dragDelta (juce::Point<float> from, juce::Point<float> to) const;

    int dragPixels = normalDragPixels, fineDragPixelsInUse = fineDragPixels;
    bool altAtPress = false;
    bool dragging = false;
    bool fineAtAnchor = false;
    juce::Point<float> anchorPosition, lastPosition;
    double anchorProportion = 0.0, lastProportion = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};

// Turns a knob's caption label into a live value readout while the knob is dragged,
// holds the value after the drag and fades back to the caption (or to nothing). The
// owner's timer calls tick with the millisecond counter.
class SliderValueReadout
{
public:
    SliderValueReadout (juce::Slider& slider, juce::Label& label, std::function<juce::String()> textFunction,
                        bool showCaptionWhenIdle, const juce::String& caption,
                        double holdSeconds = 1.5, double fadeSeconds = 0.15);
    ~SliderValueReadout();

    void showValue();
    void tick (juce::uint32 nowMs);

    enum State { hidden = 0, captionShown, valueFadingIn, valueShown, holding, valueFadingOut, captionFadingIn };
    int getState() const noexcept { return state; }
    bool isActive() const noexcept { return active; }
    int getHoldMs() const noexcept { return holdMs; }
    int getFadeMs() const noexcept { return fadeMs; }

    // The clock the readout reads when a drag starts or ends (tests replace it).
    std::function<juce::uint32()> clock;

private:
    juce::uint32 now() const;
    juce::String valueText() const;

    juce::Component::SafePointer<juce::Slider> slider;
    juce::Component::SafePointer<juce::Label> label;
    std::function<juce::String()> textFunction;
    bool showCaption;
    juce::String caption;
    int holdMs = 1500, fadeMs = 150, fadeInMs = 50;
    std::function<void()> savedValueChange, savedDragStart, savedDragEnd;
    int state = captionShown;
    juce::uint32 stateStart = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderValueReadout)
};

// A round value pop-up laid over a rack knob while it is pressed, held after release
// and faded out. The owner's timer calls tick.
class rackKnobValueOverlay : public juce::Component
{
public:
    rackKnobValueOverlay (juce::Slider& knob, std::function<juce::String()> textFunction,
                          int holdMs, int fadeInMs, int fadeOutMs);
    ~rackKnobValueOverlay() override;

    void tick (juce::uint32 nowMs);
    void paint (juce::Graphics& g) override;

    void setFont (const juce::Font& newFont);

    int getState() const noexcept { return state; }
    const juce::String& getText() const noexcept { return text; }

    std::function<juce::uint32()> clock;

    class KnobListener : public juce::MouseListener
    {
    public:
        explicit KnobListener (rackKnobValueOverlay& o) : overlay (&o) {}
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        juce::Component::SafePointer<rackKnobValueOverlay> overlay;
    };

private:
    juce::uint32 now() const;

    juce::Component::SafePointer<juce::Slider> knob;
    std::function<juce::String()> textFunction;
    juce::String text;
    juce::Font font;
    std::function<void()> savedValueChange;
    int state = 0;
    juce::uint32 stateStart = 0;
    int holdMs, fadeInMs, fadeOutMs;
    KnobListener listener { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (rackKnobValueOverlay)
};

// The FLOOD decay readout in seconds (0.1 .. 10, 5 s at the middle) and the stored
// 0..1 value of reverbRackDecay. Neither snaps to the range's 0.01 interval.
struct DecayReadoutRange : juce::NormalisableRange<float>
{
    DecayReadoutRange();
};
float decayReadoutToProportion (float seconds);
float decayReadoutFromProportion (float proportion);
