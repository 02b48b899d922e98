// The interactive knob, the value readout, the rack overlay and the decay mapping.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "KnobWidgets.h"

namespace
{
// Counts every sliderValueChanged call, so a test can tell whether a reset or a renotify sent the
// value to listeners again.
struct ValueCounter : juce::Slider::Listener
{
    int changes = 0;
    void sliderValueChanged (juce::Slider*) override { ++changes; }
};

// Each test gets an 88-pixel rotary knob over 0 to 1, resting at 0.5; the centre point is the
// middle of that square, where every press lands, and resets counts the knob's onReset calls.
class Knobs : public JuceTest
{
protected:
    Knobs()
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        // Set without notification so that counter starts every test at zero.
        knob.setValue (0.5, juce::dontSendNotification);
        knob.setSize (88, 88);
        knob.addListener (&counter);
        knob.onReset = [this] { ++resets; };
    }

    // The destructor body runs before the members are destroyed, so counter is unhooked while knob
    // still lives.
    ~Knobs() override { knob.removeListener (&counter); }

    InteractiveSlider knob;
    ValueCounter counter;
    int resets = 0;
    const juce::Point<float> centre { 44.0f, 44.0f };
};
} // namespace

// Traced: 125 pixels up moves 125/500 of the range, 0.5 to 0.75; with Shift, 200 pixels up moves
// 200/4000, 0.5 to 0.55, and 400 pixels back down lands on 0.45.
TEST_F (Knobs, DragCoversTheRangeIn500PixelsOr4000WithShift)
{
    OffscreenWindow window (knob);
    window.press (centre);
    window.drag (centre.translated (0, -50));
    window.drag (centre.translated (0, -125));
    EXPECT_NEAR (knob.getValue(), 0.75, 1.0e-9);
    window.release (centre.translated (0, -125));

    // This call notifies, so counter changes here; only resets is checked at the end.
    knob.setValue (0.5);
    window.pause();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    window.press (centre, shift);
    window.drag (centre.translated (0, -200), shift);
    EXPECT_NEAR (knob.getValue(), 0.55, 1.0e-9);
    window.drag (centre.translated (0, 200), shift);
    EXPECT_NEAR (knob.getValue(), 0.45, 1.0e-9);
    window.release (centre.translated (0, 200), shift);
    EXPECT_EQ (resets, 0);
}

// Traced: 100 pixels coarse gives 0.5 + 0.2 = 0.7; the next 200 with Shift give 0.05 more, 0.75;
// the last 50 without Shift give 0.1 more, 0.85. Each switch of Shift takes the drag on from where
// the pointer is, not from the press.
TEST_F (Knobs, SwitchingShiftInTheMiddleOfADragNeverJumps)
{
    OffscreenWindow window (knob);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    window.press (centre);
    window.drag (centre.translated (0, -100));
    EXPECT_NEAR (knob.getValue(), 0.7, 1.0e-9);

    // Shift goes down at the same spot: the value stays, and the drag goes on finely.
    window.drag (centre.translated (0, -100), shift);
    EXPECT_NEAR (knob.getValue(), 0.7, 1.0e-9);
    window.drag (centre.translated (0, -300), shift);
    EXPECT_NEAR (knob.getValue(), 0.75, 1.0e-9);

    // Shift comes up: coarse again from here.
    window.drag (centre.translated (0, -300));
    EXPECT_NEAR (knob.getValue(), 0.75, 1.0e-9);
    window.drag (centre.translated (0, -350));
    EXPECT_NEAR (knob.getValue(), 0.85, 1.0e-9);
    window.release (centre.translated (0, -350));
}

TEST_F (Knobs, AltClickAndDoubleClickReset)
{
    OffscreenWindow window (knob);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    // A press and release with Alt held counts as one reset, and the listeners hear the value
    // again.
    window.click (centre, alt);
    EXPECT_EQ (resets, 1) << "Alt held at the press";
    EXPECT_GE (counter.changes, 1) << "the value is sent again";

    window.pause();
    window.press (centre);
    window.release (centre, alt);
    EXPECT_EQ (resets, 2) << "Alt only at the release";

    window.pause();
    // (Alt held while dragging switches the framework's knob to its velocity drag, which
    // needs a real pointer; here Alt is held at both ends only.)
    window.press (centre, alt);
    // This drag carries no modifiers, so it is the plain coarse drag, and the value must rise
    // above 0.5.
    window.drag (centre.translated (0, -40));
    window.release (centre.translated (0, -40), alt);
    EXPECT_EQ (resets, 2) << "a drag is not a reset";
    EXPECT_GT (knob.getValue(), 0.5);

    knob.setEnabled (false);
    // A disabled component gets no mouse events from the window, so the double-click, with a click
    // count of 2, is handed to the knob directly.
    knob.mouseDoubleClick (makeMouseEvent (knob, centre, {}, centre, false, 2));
    EXPECT_EQ (resets, 3) << "a double-click resets even a disabled knob";
}

// With an interval of 0.1, 29.95 snaps to a step; shown keeps whatever value the knob holds, and a
// renotify must call the listener exactly once without moving it, at both ends and inside the
// range.
TEST_F (Knobs, RenotifyReachesListenersEverywhereInTheRange)
{
    knob.setRange (-30.0, 30.0, 0.1);
    for (const double v : { -30.0, 0.0, 29.95, 30.0 })
    {
        knob.setValue (v, juce::dontSendNotification);
        const double shown = knob.getValue();
        counter.changes = 0;
        knob.renotifyValue();
        EXPECT_EQ (counter.changes, 1) << "at " << v;
        EXPECT_EQ (knob.getValue(), shown);
    }

}

TEST_F (Knobs, RenotifyUnderAnAttachmentTellsTheKnobsListenersWithoutMovingTheParameter)
{
    BareProcessor processor;
    // The parameter's default, 30, is the top of its range, so the knob starts at the maximum,
    // where the value cannot be moved any higher.
    juce::AudioProcessorValueTreeState state (processor, nullptr, "T",
        { std::make_unique<juce::AudioParameterFloat> ("out", "Output", juce::NormalisableRange<float> (-30.0f, 30.0f, 0.1f), 30.0f) });

    // Stands in for the host: it counts the parameter's value changes, which is what a host would
    // be told.
    struct HostSeen : juce::AudioProcessorParameter::Listener
    {
        int values = 0;
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool) override {}
    } host;

    juce::AudioProcessorValueTreeState::SliderAttachment attachment (state, "out", knob);
    auto* parameter = state.getParameter ("out");
    parameter->addListener (&host);

    counter.changes = 0;
    knob.renotifyValue();
    EXPECT_EQ (counter.changes, 1) << "at the maximum";
    EXPECT_EQ (host.values, 0) << "the silent nudge never reaches the host";
    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), 30.0f);
    EXPECT_EQ (knob.getValue(), 30.0);
    // host dies before state, which owns the parameter, so it must leave the parameter's listeners
    // first.
    parameter->removeListener (&host);
}

//==============================================================================
namespace
{
// Gives the readout a hand-driven clock starting at 5000 ms, and counts the knob's own handlers so
// a test can check that the readout runs them as well as its own.
class Readout : public Knobs
{
protected:
    juce::Label label;
    juce::uint32 clock = 5000;
    int ownDragStarts = 0, ownDragEnds = 0, ownChanges = 0;

    // The knob's handlers are set before the readout is built so that the readout finds them in
    // place; hold and fade are in seconds and show up as milliseconds in the ticks.
    std::unique_ptr<SliderValueReadout> make (bool caption, double hold = 1.5, double fade = 0.15)
    {
        knob.onDragStart = [this] { ++ownDragStarts; };
        knob.onDragEnd = [this] { ++ownDragEnds; };
        knob.onValueChange = [this] { ++ownChanges; };
        auto r = std::make_unique<SliderValueReadout> (knob, label, [this] { return juce::String (knob.getValue(), 2); },
                                                       caption, "GATE", hold, fade);
        r->clock = [this] { return clock; };
        return r;
    }
};
} // namespace

// Traced with a 1.5 s hold and a 0.15 s fade: the value holds until 1500 ms after the drag ends,
// is half faded at 1575, gives way to the caption at 1650 and is fully back at 1800.
TEST_F (Readout, CaptionGivesWayToTheValueAndComesBack)
{
    auto readout = make (true);
    EXPECT_EQ (label.getText(), "GATE");
    EXPECT_EQ (readout->getState(), SliderValueReadout::captionShown);

    knob.onDragStart();
    EXPECT_EQ (ownDragStarts, 1) << "the knob's own handler runs first";
    EXPECT_EQ (label.getText(), "0.50") << "the value replaces the caption at once";
    knob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "0.25");
    EXPECT_EQ (ownChanges, 1);

    knob.onDragEnd();
    EXPECT_EQ (readout->getState(), SliderValueReadout::holding);
    readout->tick (clock + 1499);
    EXPECT_EQ (readout->getState(), SliderValueReadout::holding);
    readout->tick (clock + 1500);
    EXPECT_EQ (readout->getState(), SliderValueReadout::valueFadingOut);
    readout->tick (clock + 1575);
    EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);
    readout->tick (clock + 1650);
    EXPECT_EQ (readout->getState(), SliderValueReadout::captionFadingIn);
    EXPECT_EQ (label.getText(), "GATE");
    readout->tick (clock + 1800);
    EXPECT_EQ (readout->getState(), SliderValueReadout::captionShown);
    EXPECT_EQ (label.getAlpha(), 1.0f);

    // Destroying the readout must leave the knob's handlers as they were, so a later drag start
    // leaves the caption alone.
    readout.reset();
    knob.onDragStart();
    EXPECT_EQ (ownDragStarts, 2) << "the knob's own handlers are back";
    EXPECT_EQ (label.getText(), "GATE");
}

// A hold of 0 is kept, but a fade of 0 becomes 150 ms; the value still fades in over 50 ms, half
// way at 25.
TEST_F (Readout, WithoutCaptionTheLabelHidesAndFadesIn)
{
    auto readout = make (false, 0.0, 0.0);
    EXPECT_FALSE (label.isVisible());
    EXPECT_TRUE (label.getText().isEmpty());
    EXPECT_EQ (readout->getHoldMs(), 0);
    EXPECT_EQ (readout->getFadeMs(), 150) << "a fade of 0 s becomes 150 ms";

    knob.onDragStart();
    EXPECT_EQ (readout->getState(), SliderValueReadout::valueFadingIn);
    readout->tick (clock + 25);
    EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);
    readout->tick (clock + 50);
    EXPECT_EQ (readout->getState(), SliderValueReadout::valueShown);

    knob.onDragEnd();
    readout->tick (clock);
    EXPECT_EQ (readout->getState(), SliderValueReadout::valueFadingOut) << "a hold of 0 fades on the first tick";
    readout->tick (clock + 150);
    EXPECT_EQ (readout->getState(), SliderValueReadout::hidden);
    EXPECT_FALSE (label.isVisible());
}

// The overlay is built with 1500, 50 and 150, and its states trace as: 1 at the press, 2 after a
// 50 ms tick, 3 at the release, and 0, hidden, by 1500 + 150 ms later.
TEST_F (Knobs, RackOverlayShowsWhilePressedThenFades)
{
    juce::Component page;
    page.setSize (200, 200);
    page.addAndMakeVisible (knob);
    juce::uint32 clock = 100;
    rackKnobValueOverlay overlay (knob, [this] { return juce::String (knob.getValue(), 1); }, 1500, 50, 150);
    overlay.clock = [&] { return clock; };
    // Added as a hidden child, so only the press shows it.
    page.addChildComponent (overlay);
    overlay.setBounds (knob.getBounds());
    EXPECT_FALSE (overlay.isVisible());

    OffscreenWindow window (page);
    window.press (centre);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getState(), 1);
    EXPECT_EQ (overlay.getText(), "0.5");
    overlay.tick (clock + 50);
    EXPECT_EQ (overlay.getState(), 2);
    // 100 pixels up is 100/500 of the range, so the text follows the knob to 0.7.
    window.drag (centre.translated (0, -100));
    EXPECT_EQ (overlay.getText(), "0.7");
    window.release (centre.translated (0, -100));
    EXPECT_EQ (overlay.getState(), 3);
    overlay.tick (clock + 1500);
    overlay.tick (clock + 1650);
    EXPECT_EQ (overlay.getState(), 0);
    EXPECT_FALSE (overlay.isVisible());
}

// Traced: 5 s is stored as 0.5, readouts below or above the range clamp to 0 and 1, and a
// proportion below 0 reads back as the 0.1 s floor; 2.37 s survives the round trip unrounded,
// while the range's interval stays at 0.01.
TEST (DecayReadout, MapsSecondsOntoTheStoredValue)
{
    EXPECT_NEAR (decayReadoutToProportion (5.0f), 0.5f, 1.0e-6f);
    EXPECT_EQ (decayReadoutToProportion (0.01f), 0.0f);
    EXPECT_EQ (decayReadoutToProportion (25.0f), 1.0f);
    EXPECT_NEAR (decayReadoutFromProportion (0.5f), 5.0f, 1.0e-4f);
    EXPECT_NEAR (decayReadoutFromProportion (decayReadoutToProportion (2.37f)), 2.37f, 1.0e-4f) << "no snapping";
    EXPECT_FLOAT_EQ (decayReadoutFromProportion (-1.0f), 0.1f);

    const DecayReadoutRange range;
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 5.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (range.interval, 0.01f);
}
