#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class JoxtramAudioProcessor;

// The tuner overlay the editor lays over its centre (608 x 400): the detected note, its
// frequency and deviation, a 51-bar meter from -50 to +50 cents, the reference pitch, the
// MUTE switch that silences the output while it is open, and a click on the title that
// switches the tuner's fast mode. Its own 16 ms timer turns the tuner thread's latest
// result into a steady display: the needle is smoothed, a lost signal fades out, a new
// note name crossfades in, and reaching the note flashes the texts green.
class TunerComponent : public juce::Component, private juce::Timer, private juce::Button::Listener
{
public:
    struct Reading
    {
        float frequencyHz = 0.0f;
        float cents = 0.0f;
        juce::String noteName;
        float clarity = 0.0f;
        float level = 0.0f;
        bool valid = false;
        int midiNote = -1;
        double timeSeconds = 0.0;
    };

    // The pitch, 390 to 470 Hz: drag up or down (1 Hz per 8 pixels), wheel 1 Hz a notch,
    // double-click for 440 Hz.
    class ReferenceControl : public juce::Component
    {
    public:
        ReferenceControl();

        std::function<float()> getValue;
        std::function<void (float)> onValueChange;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics& g) override;

        float getShownValue() const noexcept { return value; }
        bool isDragging() const noexcept { return dragging; }

        static constexpr float minimumHz = 390.0f, maximumHz = 470.0f, defaultHz = 440.0f;

    private:
        float currentValue() const;
        void setAndNotify (float hz);

        bool dragging = false;
        int dragStartY = 0;
        float dragStartValue = defaultHz;
        float value = defaultHz;
    };

    class MuteLNF : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    };

    // The smoothing and loss timings; fast mode reacts sooner and lets go sooner.
    struct Timing
    {
        float nearCoefficient, farCoefficient;
        double nameFade, lossDelay, fadeOut;
    };
    static Timing timingFor (bool fastMode) noexcept;

    TunerComponent (std::function<Reading()> getReading, std::function<void()> onClose);
    ~TunerComponent() override;

    std::function<void (bool)> onMuteChanged;
    std::function<float()> getReference;
    std::function<void (float)> setReference;

    void setFastModeCallbacks (std::function<bool()> getter, std::function<void (bool)> setter);

    // The time in seconds the display runs on; the same clock as the tuner engine's
    // timestamps (tests replace it).
    std::function<double()> clock;

    juce::TextButton& getMuteButton() noexcept { return muteButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One 16 ms step of the display; the panel's timer calls it.
    void timerCallback() override;

    // What the display shows, for tests and the screenshot program.
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getNoteLabel() const noexcept { return noteLabel; }
    const juce::Label& getFrequencyLabel() const noexcept { return frequencyLabel; }
    const juce::Label& getCentsLabel() const noexcept { return centsLabel; }
    ReferenceControl& getReferenceControl() noexcept { return referenceControl; }
    bool isFastMode() const noexcept { return fastMode; }
    bool isLost() const noexcept { return lost; }
    float getSmoothedCents() const noexcept { return smoothedCents; }
    float getShownCents() const noexcept { return shownCents; }
    float getPresence() const noexcept { return presence; }
    float getActivity() const noexcept { return activity; }
    float getNoteAlpha() const noexcept { return shownAlpha * nameFadeFactor; }
    juce::Rectangle<int> getMeterArea() const noexcept;
    // The centre x of meter bar i (0..50) in the panel.
    float getBarCentreX (int barIndex) const noexcept;

    // Colours the display is drawn in.
    static const juce::Colour textColour, mutedBlue, blue, green, red, idleGrey;

private:
    struct Transition
    {
        float current = 0.0f, from = 0.0f, to = 0.0f;
        double start = 0.0, duration = 0.15;
        bool running = false;

        void startTowards (float target, double now, double seconds);
        float advance (double now);
    };

    void buttonClicked (juce::Button*) override;
    double now() const;
    void refreshTitleColour();
    void advanceHover (Transition& mix, bool& lastOver, bool over, double t, juce::Component& target, const char* property);
    void advanceNeedle (double t, bool fresh, const Timing& timing);
    void advanceNoteName (double t, bool fresh, const Timing& timing);
    void advanceTexts (double t, bool fresh);
    void drawMeter (juce::Graphics& g, juce::Rectangle<int> area) const;

    std::function<Reading()> getReading;
    std::function<void()> onClose;
    std::function<bool()> getFastMode;
    std::function<void (bool)> setFastMode;

    Reading latest;
    juce::Label titleLabel, noteLabel, frequencyLabel, centsLabel;
    juce::TextButton muteButton { "MUTE" };
    bool fastMode = true;
    ReferenceControl referenceControl;
    MuteLNF muteLookAndFeel;

    Transition muteHover, muteFlash, referenceHover;
    bool lastMuteOver = false, lastReferenceOver = false;

    double lastGoodTime = 0.0;
    bool inTune = false;
    double inTuneStart = -1.0;
    float barHalfWidth = 3.0f;
    float smoothedCents = 0.0f, shownCents = 0.0f;
    float presence = 0.0f;
    bool lost = true, wasLost = true;
    double lostStart = 0.0;
    float fadeOutStartLevel = 1.0f;
    float activity = 0.0f;
    Transition activityTransition;

    juce::String shownName { "-" }, pendingName { "-" };
    float nameFadeFactor = 1.0f;
    float shownAlpha = 0.35f, pendingAlpha = 0.35f;
    int nameState = 0;
    double nameFadeStart = 0.0;

    // What the meter was last drawn with: it repaints only when one of these moves.
    struct MeterLook
    {
        float cents = 0.0f, presence = 0.0f, activity = 0.0f;
        bool lost = true;
        bool operator== (const MeterLook& o) const noexcept
        {
            return cents == o.cents && presence == o.presence && activity == o.activity && lost == o.lost;
        }
    };
    MeterLook paintedMeter { -1000.0f, -1.0f, -1.0f, false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};

// The tuner engine's latest result, copied under its lock, with its note name ("A4").
TunerComponent::Reading readTunerReading (JoxtramAudioProcessor& processor);
