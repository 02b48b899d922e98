// The tuner overlay: its display of scripted readings (needle, loss, note crossfade, in-
// tune flash, texts, fast and normal timings), its controls, and the whole road from a
// sine at the processor's input through the real tuner thread to what the panel shows.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "EditorOverlays.h"
#include "JoxtramAudioProcessorEditor.h"
#include "SharedLookAndFeels.h"
#include "TunerComponent.h"

#include <cmath>

namespace
{
using Reading = TunerComponent::Reading;

// Builds a valid reading that the display tests hand to the panel through the `reading` field. A
// test changes the note, cents and frequency between ticks to script what the engine reports.
Reading noteReading (int midiNote, float cents, float hz)
{
    Reading r;
    r.valid = true;
    r.midiNote = midiNote;
    r.cents = cents;
    r.frequencyHz = hz;
    r.timeSeconds = 0.0; // taken as "now"
    return r;
}

// A panel fed by a scripted reading on a clock the test moves.
class TunerDisplay : public JuceTest
{
protected:
    // Keeps the default look-and-feel in place while the fixture lives. It is declared before
    // `tuner`, so it is built before the panel and destroyed after it.
    ScopedZyrDefaultLookAndFeel lookScope;
    // The panel's clock. Only `tick` and the tests move it, so every fade and delay is measured
    // against this value rather than real time.
    double t = 100.0;
    Reading reading;
    // Counts calls to the panel's close callback, so a test can check that a click did not close
    // the panel.
    int closeRequests = 0;
    // `fastModeWrites` records each value the panel writes. `engineFastMode` is what the read
    // callback returns, so a test can flip it to stand for the flag changing elsewhere.
    std::vector<bool> fastModeWrites;
    bool engineFastMode = true;
    // Built with two lambdas: one supplies the current scripted reading, the other counts close
    // requests. Both capture `this`, so they always see the fixture's latest field values.
    TunerComponent tuner { [this] { return reading; }, [this] { ++closeRequests; } };

    TunerDisplay()
    {
        // Replaces the panel's clock so all timings follow `t`.
        tuner.clock = [this] { return t; };
        // The tests check bounds that assume this size, such as the reference control at (256, 40,
        // 96, 40) and the mute button at (480, 40, 96, 40).
        tuner.setSize (608, 400);
    }

    // Installs the fast-mode read and write callbacks. The read callback looks at `engineFastMode`
    // again on every call, so a later change to the field is picked up on the next tick.
    void useFastMode (bool fast)
    {
        engineFastMode = fast;
        tuner.setFastModeCallbacks ([this] { return engineFastMode; }, [this] (bool on) { fastModeWrites.push_back (on); });
    }

    void tick (int n = 1)
    {
        // Each step advances the clock by 16 ms before calling `timerCallback`, so the panel
        // always sees the new time.
        for (int i = 0; i < n; ++i)
        {
            t += 0.016;
            tuner.timerCallback();
        }
    }

    // Ticks until the clock has moved on by at least the given time.
    void tickFor (double seconds)
    {
        // The 1e-9 slack absorbs rounding from adding 0.016 over and over. With it, tickFor (0.16)
        // runs exactly 10 ticks instead of an 11th when `t` lands a hair below `end`. For a time
        // that is not a multiple of the tick, tickFor (0.1) runs 7 ticks (0.112 s).
        const double end = t + seconds - 1.0e-9;
        while (t < end)
            tick();
    }

    // Samples the snapshot at the bar's horizontal centre and the meter's vertical centre, which
    // is the pixel the bar colour checks rely on.
    juce::Colour barColour (const juce::Image& image, int bar) const
    {
        const auto meter = tuner.getMeterArea();
        return image.getPixelAt ((int) tuner.getBarCentreX (bar), meter.getCentreY());
    }

    // Renders at scale 1 so image pixels line up with component coordinates.
    juce::Image snapshot() { return tuner.createComponentSnapshot (tuner.getLocalBounds(), true, 1.0f); }

    // Loose colour classes, so the checks do not depend on exact shades.
    static bool isGreen (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 90 && c.getGreen() > c.getBlue() + 40; }
    static bool isBlue (juce::Colour c) { return c.getBlue() > 150 && c.getBlue() > c.getGreen() + 40 && c.getRed() < 120; }
};
} // namespace

TEST_F (TunerDisplay, ReadingNamesEveryMidiNoteWithItsOctave)
{
    // A fresh processor serves only as the place where results are published and read back. This
    // test never ticks the panel.
    JoxtramAudioProcessor proc;
    struct Case { int midi; const char* name; };
    // Out-of-range MIDI numbers are named as the nearest end of 0..127: -1 reads as "C-1" and 500
    // as "G9". `midiNote` still carries the number unchanged.
    for (const auto& c : { Case { 69, "A4" }, Case { 70, "Bb4" }, Case { 60, "C4" }, Case { 40, "E2" }, Case { 0, "C-1" },
                           Case { -1, "C-1" }, Case { 127, "G9" }, Case { 500, "G9" }, Case { 61, "Db4" } })
    {
        TunerResult result;
        result.valid = 1;
        result.frequencyHz = 441.5f;
        result.midiNote = c.midi;
        result.cents = 5.9f;
        result.clarity = 0.93f;
        result.level = -21.0f;
        result.timestamp = 1234.5;
        // Each case overwrites the previous result, and `readTunerReading` must copy every field
        // across.
        proc.tunerShared.publish (result);

        const auto r = readTunerReading (proc);
        EXPECT_EQ (r.noteName, c.name) << c.midi;
        EXPECT_EQ (r.midiNote, c.midi) << "the number as the engine gave it";
        EXPECT_TRUE (r.valid);
        EXPECT_EQ (r.frequencyHz, 441.5f);
        EXPECT_EQ (r.cents, 5.9f);
        EXPECT_EQ (r.clarity, 0.93f);
        EXPECT_EQ (r.level, -21.0f);
        EXPECT_EQ (r.timeSeconds, 1234.5);
    }
}

TEST_F (TunerDisplay, OpensLostWithGreyBarsAndTheRedCentreThenFadesTheColourIn)
{
    // One tick with the default invalid reading.
    tick();
    EXPECT_TRUE (tuner.isLost());
    EXPECT_EQ (tuner.getActivity(), 0.0f);
    EXPECT_EQ (tuner.getNoteLabel().getText(), "-");
    EXPECT_EQ (tuner.getFrequencyLabel().getText(), "");
    EXPECT_EQ (tuner.getCentsLabel().getText(), "");

    auto idle = snapshot();
    // In these tests bar 25 is the centre bar and bar 10 a side bar.
    const auto centre = barColour (idle, 25), side = barColour (idle, 10);
    EXPECT_GT (centre.getRed(), 200) << "the red centre bar";
    EXPECT_LT (centre.getGreen(), 110);
    EXPECT_NEAR (side.getRed(), side.getBlue(), 12) << "grey bars";

    reading = noteReading (69, 0.0f, 440.0f);
    // Two ticks after the note arrives, the colour has started fading in but is not yet full.
    tick (2);
    EXPECT_FALSE (tuner.isLost());
    EXPECT_GT (tuner.getActivity(), 0.0f);
    EXPECT_LT (tuner.getActivity(), 1.0f) << "fading in over 0.1 s";
    // The remaining 0.1 s completes the fade, so activity reaches exactly 1.
    tickFor (0.1);
    EXPECT_EQ (tuner.getActivity(), 1.0f);
}

TEST_F (TunerDisplay, NeedleSmoothsWithTheNearOrFarCoefficientOfEachMode)
{
    struct Case { bool fast; float cents; float coefficient; };
    // The 2-cent cases use the near coefficient and the 20-cent cases the far one, each with a
    // fast and a normal value.
    for (const auto& c : { Case { true, 2.0f, 0.1f }, Case { false, 2.0f, 0.07f },
                           Case { true, -20.0f, 0.18f }, Case { false, -20.0f, 0.12f } })
    {
        // A fresh panel per case, so the smoothed value starts from 0 and the first tick moves it
        // by exactly `coefficient × cents`.
        TunerComponent panel ([&] { return noteReading (69, c.cents, 440.0f); }, [] {});
        panel.clock = [this] { return t; };
        // The write callback is left empty because this test never toggles the mode.
        panel.setFastModeCallbacks ([fast = c.fast] { return fast; }, {});
        panel.setSize (608, 400);

        t += 0.016;
        panel.timerCallback();
        EXPECT_NEAR (panel.getSmoothedCents(), c.cents * c.coefficient, 1.0e-5) << c.cents << (c.fast ? " fast" : " normal");
        t += 0.016;
        panel.timerCallback();
        // Each tick moves the needle by the coefficient times the remaining distance. For example,
        // fast mode at 2 cents gives 0.2 after one tick and 0.2 + 1.8 × 0.1 = 0.38 after two.
        const float second = c.cents * c.coefficient + (c.cents - c.cents * c.coefficient) * c.coefficient;
        EXPECT_NEAR (panel.getSmoothedCents(), second, 1.0e-5);
    }
}

TEST_F (TunerDisplay, SteadySharpReadingMovesTheNeedleAndFarReadingsStopShortOfTheEnd)
{
    reading = noteReading (69, 2.0f, 440.5f);
    // Two seconds is long enough for the smoothing to settle on 2 cents.
    tickFor (2.0);
    EXPECT_NEAR (tuner.getSmoothedCents(), 2.0f, 0.01f);
    auto image = snapshot();
    EXPECT_TRUE (isGreen (barColour (image, 26))) << "the needle on bar 26, close to the note: green";
    EXPECT_TRUE (isGreen (barColour (image, 25))) << "within 3 cents the centre lights";
    // Bar 24 stays visibly greener than bar 22, which shows the glow falling off around the
    // needle.
    EXPECT_GT (barColour (image, 24).getGreen(), barColour (image, 22).getGreen() + 20) << "its neighbours faintly";
    EXPECT_FALSE (isGreen (barColour (image, 30)));

    reading = noteReading (69, 60.0f, 455.0f);
    tickFor (3.0);
    // A 60-cent reading settles at 48.75, short of the 50-cent end. The label rounds that to "+49
    // Cents".
    EXPECT_NEAR (tuner.getSmoothedCents(), 48.75f, 0.01f) << "past 45 cents the needle is compressed";
    EXPECT_NEAR (tuner.getShownCents(), 48.75f, 0.01f);
    EXPECT_EQ (tuner.getCentsLabel().getText(), "+49 Cents");
    image = snapshot();
    EXPECT_TRUE (isBlue (barColour (image, 49))) << "far from the note: blue";
    EXPECT_FALSE (isGreen (barColour (image, 25)));

    // Even 300 cents flat only brings the needle close to -50 and never onto it.
    reading = noteReading (69, -300.0f, 400.0f);
    tickFor (3.0);
    EXPECT_GT (tuner.getSmoothedCents(), -50.0f);
    EXPECT_LT (tuner.getSmoothedCents(), -49.9f);
}

TEST_F (TunerDisplay, TextsShowFrequencyAndSignedCents)
{
    struct Case { float cents, hz; const char* centsText; const char* hzText; };
    // Rounding goes to the nearest whole number, and zero is shown with a plus sign: -0.4 cents
    // reads "+0 Cents". A frequency of 0 or infinity leaves the Hz text empty. 82.4 Hz reads "82
    // Hz" and 17.6 cents reads "+18 Cents".
    for (const auto& c : { Case { 0.0f, 440.0f, "+0 Cents", "440 Hz" }, Case { -12.0f, 437.0f, "-12 Cents", "437 Hz" },
                           Case { -0.4f, 439.9f, "+0 Cents", "440 Hz" }, Case { 7.0f, 0.0f, "+7 Cents", "" },
                           Case { 17.6f, 82.4f, "+18 Cents", "82 Hz" },
                           Case { 1.0f, std::numeric_limits<float>::infinity(), "+1 Cents", "" } })
    {
        TunerComponent panel ([&] { return noteReading (69, c.cents, c.hz); }, [] {});
        panel.clock = [this] { return t; };
        // 400 ticks of 16 ms is 6.4 s, enough for the needle and texts to settle whatever the mode
        // timings.
        for (int i = 0; i < 400; ++i)
        {
            t += 0.016;
            panel.timerCallback();
        }
        EXPECT_EQ (panel.getCentsLabel().getText(), c.centsText) << c.cents;
        EXPECT_EQ (panel.getFrequencyLabel().getText(), c.hzText) << c.hz;
    }
}

TEST_F (TunerDisplay, ReachingTheNoteFlashesTheTextsGreenOnce)
{
    // The label's text colour shows whether the in-tune flash is on.
    const auto textColour = [this] { return tuner.getCentsLabel().findColour (juce::Label::textColourId); };

    reading = noteReading (69, 0.5f, 440.0f);
    tick();
    EXPECT_EQ (textColour(), TunerComponent::green);
    EXPECT_EQ (tuner.getFrequencyLabel().findColour (juce::Label::textColourId), TunerComponent::green);
    // After the first tick plus 7 more (0.128 s in all) the flash is still on. Five further ticks
    // (0.208 s) pass the 0.15 s it lasts.
    tickFor (0.1);
    EXPECT_EQ (textColour(), TunerComponent::green);
    tickFor (0.08);
    EXPECT_EQ (textColour(), TunerComponent::mutedBlue) << "the flash lasts 0.15 s";
    tickFor (1.0);
    EXPECT_EQ (textColour(), TunerComponent::mutedBlue) << "staying in tune does not flash again";

    // At 15 cents the reading is out of tune, which sets up the return into tune.
    reading = noteReading (69, 15.0f, 442.0f);
    tickFor (1.0);
    EXPECT_EQ (textColour(), TunerComponent::mutedBlue);
    reading = noteReading (69, 0.0f, 440.0f);
    int flashTicks = 0;
    // Counts the ticks that show green. A 0.15 s flash covers 9.375 ticks of 16 ms, so 9 or 10
    // depending on where it starts.
    for (int i = 0; i < 100; ++i)
    {
        tick();
        flashTicks += textColour() == TunerComponent::green ? 1 : 0;
    }
    EXPECT_GE (flashTicks, 9) << "coming back into tune flashes again, once";
    EXPECT_LE (flashTicks, 10);
}

TEST_F (TunerDisplay, NoteNameCrossfadesOnlyWhenTheNoteChanges)
{
    // Both modes run on the same panel. The second pass starts from "Bb" and the `tickFor (1.0)`
    // that follows lets it settle on "A" again.
    for (const bool fast : { false, true })
    {
        useFastMode (fast);
        // Half of the crossfade time: the old name fades out over one half and the new one fades
        // in over the other.
        const double half = fast ? 0.1 : 0.13;

        reading = noteReading (69, 0.0f, 440.0f);
        tickFor (1.0);
        EXPECT_EQ (tuner.getNoteLabel().getText(), "A");
        EXPECT_FLOAT_EQ (tuner.getNoteAlpha(), 1.0f);

        // A cents change within the same note must not start a crossfade.
        reading = noteReading (69, 3.0f, 440.8f);
        tick (5);
        EXPECT_FLOAT_EQ (tuner.getNoteAlpha(), 1.0f) << "the same note keeps its name steady";

        reading = noteReading (70, 0.0f, 466.2f);
        tick();
        EXPECT_EQ (tuner.getNoteLabel().getText(), "A") << "fading out first";
        tickFor (half * 0.5);
        EXPECT_EQ (tuner.getNoteLabel().getText(), "A");
        EXPECT_LT (tuner.getNoteAlpha(), 0.9f);
        // The extra tick puts the clock just past the halfway point, where the text has switched
        // to the new name.
        tickFor (half * 0.5 + 0.016);
        EXPECT_EQ (tuner.getNoteLabel().getText(), "Bb");
        EXPECT_LT (tuner.getNoteAlpha(), 0.5f) << "then fading in";
        tickFor (half + 0.016);
        EXPECT_EQ (tuner.getNoteLabel().getText(), "Bb");
        EXPECT_FLOAT_EQ (tuner.getNoteAlpha(), 1.0f);
        // At the end of the crossfade the label's text colour is fully opaque again.
        EXPECT_EQ (tuner.getNoteLabel().findColour (juce::Label::textColourId).getAlpha(), 255);
    }
}

TEST_F (TunerDisplay, StaleReadingFadesOutAfterTheLossDelayOfEachMode)
{
    for (const bool fast : { false, true })
    {
        useFastMode (fast);
        // The loss delay and fade-out are longer in fast mode than in normal mode.
        const auto timing = TunerComponent::timingFor (fast);
        EXPECT_EQ (timing.lossDelay, fast ? 0.32 : 0.25);
        EXPECT_EQ (timing.fadeOut, fast ? 0.38 : 0.3);

        reading = noteReading (64, -4.0f, 328.5f);
        tickFor (1.0);
        ASSERT_FALSE (tuner.isLost());

        // The engine stops reporting: its last result keeps its time.
        const double resultTime = t;
        // From here on the reading keeps this fixed time. It ages as the clock moves, unlike the
        // earlier readings with time 0.
        reading.timeSeconds = resultTime;
        double lastFresh = t;
        // Keeps ticking while the reading's age after the next tick is at most 0.35 s. `lastFresh`
        // ends as the time of the last such tick.
        while (t + 0.016 - resultTime <= 0.35)
        {
            tick();
            lastFresh = t;
        }
        EXPECT_FALSE (tuner.isLost()) << "fresh for 0.35 s";
        EXPECT_EQ (tuner.getCentsLabel().getText(), "-4 Cents");

        double lostAt = -1.0;
        // The 100-tick cap ends the loop even if the panel never turns lost.
        for (int i = 0; i < 100 && lostAt < 0.0; ++i)
        {
            tick();
            if (tuner.isLost())
                lostAt = t;
            else
            {
                EXPECT_EQ (tuner.getCentsLabel().getText(), "-4 Cents") << "texts kept while stale";
                EXPECT_EQ (tuner.getPresence(), 1.0f);
            }
        }
        // Loss must come at least `lossDelay` after `lastFresh`, and within one more tick.
        EXPECT_GE (lostAt - lastFresh, timing.lossDelay - 1.0e-9) << "stale, but within the loss delay";
        EXPECT_LT (lostAt - lastFresh, timing.lossDelay + 0.016);
        EXPECT_EQ (tuner.getCentsLabel().getText(), "");
        EXPECT_EQ (tuner.getFrequencyLabel().getText(), "");
        tick();
        EXPECT_GT (tuner.getPresence(), 0.0f) << "fading out";
        EXPECT_LT (tuner.getPresence(), 1.0f);
        // With no reading, the needle heads back toward 0 from -4.
        EXPECT_LT (std::abs (tuner.getSmoothedCents()), 4.0f) << "the needle sinks back";

        tickFor (timing.fadeOut);
        EXPECT_EQ (tuner.getPresence(), 0.0f);
        EXPECT_EQ (tuner.getActivity(), 0.0f);
        EXPECT_EQ (tuner.getNoteLabel().getText(), "-");
        // Once faded out, the dash is shown at alpha 0.4.
        EXPECT_NEAR (tuner.getNoteAlpha(), 0.4f, 1.0e-6);
    }
}

TEST_F (TunerDisplay, InvalidOrNonFiniteReadingsNeverBreakTheNeedle)
{
    // A NaN cents value must be ignored, leaving the needle at its rest value of 0.
    reading = noteReading (69, std::numeric_limits<float>::quiet_NaN(), 440.0f);
    tickFor (0.5);
    EXPECT_EQ (tuner.getSmoothedCents(), 0.0f);
    EXPECT_EQ (tuner.getShownCents(), 0.0f);

    // An infinite value must not carry into the smoothed needle.
    reading = noteReading (69, std::numeric_limits<float>::infinity(), 440.0f);
    tickFor (0.2);
    EXPECT_TRUE (std::isfinite (tuner.getSmoothedCents()));

    reading = Reading(); // not valid
    // 1.5 s is more than the loss delay plus the fade-out in either mode.
    tickFor (1.5);
    EXPECT_TRUE (tuner.isLost());
    EXPECT_EQ (tuner.getNoteLabel().getText(), "-");
}

TEST_F (TunerDisplay, RepaintsTheMeterOnlyWhileSomethingMoves)
{
    OffscreenWindow window (tuner);
    // A second with no signal lets the opening animations finish.
    tickFor (1.0);
    juce::Image canvas (juce::Image::ARGB, 608, 400, true);
    // Paints what is pending, so the next count starts from a clean state.
    window.peer().paintPending (canvas);

    window.peer().repaintRequests = 0;
    tickFor (0.5);
    EXPECT_EQ (window.peer().repaintRequests, 0) << "nothing is repainted with no signal";

    reading = noteReading (69, 10.0f, 442.0f);
    tick (3);
    EXPECT_GT (window.peer().repaintRequests, 0);
    const auto area = window.peer().pending.getBounds();
    // The dirty area must stay within y ≥ 40, leaving the top 40 pixels of the panel out of the
    // repaint.
    EXPECT_TRUE (juce::Rectangle<int> (0, 40, 608, 360).contains (area)) << area.toString();
}

TEST_F (TunerDisplay, ReferenceControlDragsWheelsAndResets)
{
    float stored = 440.0f;
    int writes = 0;
    // Both callbacks are set before `resized`, so the control lays itself out with them in place.
    tuner.getReference = [&] { return stored; };
    tuner.setReference = [&] (float hz) { stored = hz; ++writes; };
    tuner.resized();

    OffscreenWindow window (tuner);
    auto& control = tuner.getReferenceControl();
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (256, 40, 96, 40));
    const auto centre = control.getBounds().getCentre().toFloat();

    window.press (centre);
    EXPECT_TRUE (control.isDragging());
    // Dragging 40 pixels up adds 5 Hz, which works out to 8 pixels per hertz.
    window.drag (centre.translated (0, -40));
    EXPECT_EQ (stored, 445.0f);
    window.drag (centre.translated (0, -80));
    EXPECT_EQ (stored, 450.0f) << "80 pixels up: +10 Hz";
    // 84 pixels is 10.5 Hz, which rounds to +11.
    window.drag (centre.translated (0, -84));
    EXPECT_EQ (stored, 451.0f) << "half a step rounds away from zero";
    window.drag (centre.translated (0, -400));
    EXPECT_EQ (stored, 470.0f) << "stops at 470 Hz";
    window.release (centre.translated (0, -400));
    EXPECT_FALSE (control.isDragging());

    // Separates the gestures, so the next press is not taken together with the previous one as a
    // double-click.
    window.pause();
    window.press (centre);
    window.drag (centre.translated (0, 1000));
    EXPECT_EQ (stored, 390.0f) << "and at 390 Hz";
    window.release (centre.translated (0, 1000));

    window.pause();
    // A vertical delta of 0.5 steps the reference by 1 Hz. A purely sideways delta leaves it
    // alone.
    const juce::MouseWheelDetails up { 0.0f, 0.5f, false, false, false }, down { 0.0f, -0.5f, false, false, false },
                                  still { 0.3f, 0.0f, false, false, false };
    control.mouseWheelMove (makeMouseEvent (control, { 10, 10 }, {}, { 10, 10 }, false), up);
    EXPECT_EQ (stored, 391.0f);
    control.mouseWheelMove (makeMouseEvent (control, { 10, 10 }, {}, { 10, 10 }, false), down);
    // Two steps down from 391 would go to 389, but the lower limit holds it at 390.
    control.mouseWheelMove (makeMouseEvent (control, { 10, 10 }, {}, { 10, 10 }, false), down);
    EXPECT_EQ (stored, 390.0f) << "clamped";
    const int before = writes;
    control.mouseWheelMove (makeMouseEvent (control, { 10, 10 }, {}, { 10, 10 }, false), still);
    EXPECT_EQ (writes, before) << "a sideways wheel does nothing";

    // Two quick clicks with no pause between them make the double-click that resets the value.
    window.click (centre);
    window.click (centre);
    EXPECT_EQ (stored, 440.0f) << "a double-click returns to 440 Hz";

    // Shown as the engine holds it.
    stored = 432.0f;
    (void) snapshot();
    EXPECT_EQ (control.getShownValue(), 432.0f);
}

TEST_F (TunerDisplay, ReferenceControlWithoutCallbacksShows440AndStoresNothing)
{
    auto& control = tuner.getReferenceControl();
    // No reference callbacks are installed, so the control has nothing to read from or write to.
    tuner.resized();
    OffscreenWindow window (tuner);
    const auto centre = control.getBounds().getCentre().toFloat();
    window.press (centre);
    window.drag (centre.translated (0, -80));
    EXPECT_EQ (control.getShownValue(), 450.0f) << "the control moves under the hand";
    window.release (centre.translated (0, -80));
    (void) snapshot();
    // Once released, the control falls back to showing 440 Hz.
    EXPECT_EQ (control.getShownValue(), 440.0f) << "and shows what the engine holds when let go";
}

TEST_F (TunerDisplay, TitleClickSwitchesFastModeAndTheEngineFollows)
{
    useFastMode (true);
    tuner.resized();
    EXPECT_TRUE (tuner.isFastMode());
    EXPECT_EQ (tuner.getTitleLabel().findColour (juce::Label::textColourId), TunerComponent::textColour);

    OffscreenWindow window (tuner);
    // The point (100, 60) lies on the title.
    window.click ({ 100.0f, 60.0f });
    EXPECT_FALSE (tuner.isFastMode());
    ASSERT_EQ (fastModeWrites.size(), 1u);
    EXPECT_FALSE (fastModeWrites.back());
    // In normal mode the title is drawn in this blue. In fast mode it goes back to `textColour`.
    EXPECT_EQ (tuner.getTitleLabel().findColour (juce::Label::textColourId), juce::Colour (0xFF669CBD));

    window.pause();
    // (300, 200) is inside the panel but away from the title and the other controls.
    window.click ({ 300.0f, 200.0f });
    EXPECT_EQ (fastModeWrites.size(), 1u) << "a click elsewhere on the panel does nothing";
    EXPECT_EQ (closeRequests, 0) << "nor closes it";

    // The flag changed elsewhere (another editor, a restored session) is taken over.
    engineFastMode = false;
    tick();
    EXPECT_FALSE (tuner.isFastMode());
    engineFastMode = true;
    tick();
    EXPECT_TRUE (tuner.isFastMode());
    EXPECT_EQ (tuner.getTitleLabel().findColour (juce::Label::textColourId), TunerComponent::textColour);
}

TEST_F (TunerDisplay, MuteButtonReportsFlashesAndShowsItsState)
{
    // The seams take over the hover query for this test. Hover here means the component the test
    // points `pointerOver` at.
    ScopedUiFeedbackSeams seams;
    juce::Component* pointerOver = nullptr;
    seams.mouseOver = [&] (juce::Component& c, bool) { return &c == pointerOver; };
    std::vector<bool> reported;
    tuner.onMuteChanged = [&] (bool on) { reported.push_back (on); };
    tuner.resized();
    OffscreenWindow window (tuner);

    auto& mute = tuner.getMuteButton();
    EXPECT_EQ (mute.getBounds(), juce::Rectangle<int> (480, 40, 96, 40));
    EXPECT_TRUE (mute.getToggleState()) << "on as the panel opens";

    auto image = snapshot();
    // (490, 46) lies inside the mute button.
    auto pixel = image.getPixelAt (490, 46);
    EXPECT_GT (pixel.getRed(), 150);
    EXPECT_LT (pixel.getGreen(), 60) << "red while on";

    window.click (mute.getBounds().getCentre().toFloat());
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_FALSE (reported[0]);
    tick();
    // The click flash is read from a component property that the panel updates on its tick.
    const float flash = (float) mute.getProperties()["zyr_muteClickFlashMix"];
    EXPECT_GT (flash, 0.0f);
    // After 0.16 s the flash has ended.
    tickFor (0.16);
    EXPECT_EQ ((float) mute.getProperties()["zyr_muteClickFlashMix"], 0.0f);

    // The pointer over it lights it over 0.15 s.
    pointerOver = &mute;
    tick (2);
    const float hover = (float) mute.getProperties()["zyr_muteHoverMix"];
    EXPECT_GT (hover, 0.0f);
    EXPECT_LT (hover, 1.0f);
    tickFor (0.16);
    EXPECT_EQ ((float) mute.getProperties()["zyr_muteHoverMix"], 1.0f);
    image = snapshot();
    pixel = image.getPixelAt (490, 46);
    // Equal red and green at this pixel means the button is drawn grey now that mute is off.
    EXPECT_EQ (pixel.getRed(), pixel.getGreen()) << "grey while off";
    EXPECT_GT (pixel.getRed(), 0x40);

    // Moving the pointer to the reference control fades the mute button's hover out and the
    // control's hover in.
    pointerOver = &tuner.getReferenceControl();
    tickFor (0.2);
    EXPECT_EQ ((float) mute.getProperties()["zyr_muteHoverMix"], 0.0f);
    EXPECT_EQ ((float) tuner.getReferenceControl().getProperties()["zyr_refHoverMix"], 1.0f) << "now over the reference";
}

//==============================================================================
namespace
{
// The editor's tuner overlay on a prepared processor, with sines played through the
// processor's real tuner thread.
class TunerOverlay : public JuceTest
{
protected:
    // Each test gets a fresh processor. The constructor prepares it before the editor is created.
    JoxtramAudioProcessor proc;
    // Test access that reaches the processor's tuner FIFO and its fast-mode session flag.
    ProcessorTestAccess access { proc };
    // Held by `unique_ptr`, so the destructor can delete the editor before the processor is shut
    // down.
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;
    juce::MidiBuffer midi;
    int samplesPlayed = 0;
    float lastOutputPeak = 0.0f;

    TunerOverlay()
    {
        // Two inputs, two outputs, 48 kHz, 256-sample blocks. `play` assumes these same values.
        prepareProcessor (proc, 2, 2, 48000.0, 256);
        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
    }

    ~TunerOverlay() override
    {
        // The editor goes first, and pending messages are run before the tuner thread is stopped
        // and the resources released.
        editor.reset();
        pumpMessages();
        proc.stopTuner();
        proc.releaseResources();
    }

    TunerComponent& openTuner()
    {
        // `toggleTuner` closes the panel when it is already open, so it is only called when no
        // panel exists.
        if (editor->getTunerComponent() == nullptr)
            editor->toggleTuner();
        return *editor->getTunerComponent();
    }

    // Plays the sine for the given seconds of audio, as fast as the tuner thread keeps
    // up, and steps the panel once per 16 ms of audio.
    void play (double hz, double seconds, float amplitude = 0.2f)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        // Whole blocks only: 1 s of audio is 187 blocks (187.5 rounded down).
        const int blocks = (int) (seconds * 48000.0 / 256.0);
        // The wait for the tuner thread is capped at four times the audio length in real time, for
        // example 4 s for 1 s of sound.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 4000.0 * seconds;
        for (int b = 0; b < blocks; ++b)
        {
            fillSine (buffer, hz, 48000.0, amplitude, samplesPlayed);
            samplesPlayed += 256;
            proc.processBlock (buffer, midi);
            // Keeps the peak of channel 0 after processing, so the mute tests can check the
            // output.
            lastOutputPeak = buffer.getMagnitude (0, 256);

            // Waits until the tuner thread has drained the FIFO, so readings keep pace with the
            // audio fed in.
            if (auto* fifo = access.tunerFifo())
                while (fifo->getNumReady() > 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
                    juce::Thread::sleep (1);

            // Every third block is 768 samples, or 16 ms at 48 kHz, which matches one panel tick.
            // The panel keeps its real-time clock here.
            if (b % 3 == 2)
                if (auto* tuner = editor->getTunerComponent())
                    tuner->timerCallback();
        }
    }
};
} // namespace

TEST_F (TunerOverlay, SinesShowTheirNoteFrequencyAndCents)
{
    struct Case { double hz; const char* note; int cents; };
    // 446 Hz is about 23 cents above A4 (1200 × log2 (446 / 440) ≈ 23.4). The scaled G case sits
    // 30 cents flat.
    for (const auto& c : { Case { 440.0, "A", 0 }, Case { 82.4069, "E", 0 }, Case { 446.0, "A", 23 },
                           Case { 196.0 * 0.982821, "G", -30 }, Case { 466.1638, "Bb", 0 } })
    {
        auto& tuner = openTuner();
        play (c.hz, 1.0);
        EXPECT_FALSE (tuner.isLost()) << c.hz;
        EXPECT_EQ (tuner.getNoteLabel().getText(), c.note) << c.hz;
        // The Hz text is the sine's frequency rounded to a whole number.
        EXPECT_EQ (tuner.getFrequencyLabel().getText(), juce::String (juce::roundToInt (c.hz)) + " Hz");
        EXPECT_NEAR (tuner.getShownCents(), (float) c.cents, 1.5f) << c.hz;
        const auto centsText = tuner.getCentsLabel().getText();
        EXPECT_TRUE (centsText.endsWith (" Cents")) << centsText;
        EXPECT_NEAR (centsText.getIntValue(), c.cents, 2) << centsText;
        editor->toggleTuner(); // closed: the next note starts from a fresh tracker
    }
}

TEST_F (TunerOverlay, SilenceAfterANoteEmptiesTheDisplay)
{
    auto& tuner = openTuner();
    play (110.0, 0.8);
    ASSERT_EQ (tuner.getNoteLabel().getText(), "A");
    // An amplitude of 0 feeds silence for a further second.
    play (110.0, 1.0, 0.0f);
    // The engine holds its last note a while, then the display lets go.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    // The panel runs on real time here, so the test waits up to 3 s of wall time for it to turn
    // lost.
    while (! tuner.isLost() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::Thread::sleep (16);
        tuner.timerCallback();
    }
    EXPECT_TRUE (tuner.isLost());
    // A further 40 ticks of about 16 ms (0.64 s) is longer than the fade-out of either mode.
    for (int i = 0; i < 40; ++i)
    {
        juce::Thread::sleep (16);
        tuner.timerCallback();
    }
    EXPECT_EQ (tuner.getNoteLabel().getText(), "-");
    EXPECT_EQ (tuner.getCentsLabel().getText(), "");
}

TEST_F (TunerOverlay, ReferenceDraggedOnThePanelRetunesTheEngine)
{
    auto& tuner = openTuner();
    OffscreenWindow window (*editor);
    // Converts the control's centre into editor coordinates, because the events go through the
    // editor's window.
    const auto centre = editor->getLocalPoint (&tuner.getReferenceControl(),
                                               tuner.getReferenceControl().getLocalBounds().getCentre()).toFloat();
    window.press (centre);
    // 40 pixels up adds 5 Hz, moving the reference from 440 Hz to 445 Hz.
    window.drag (centre.translated (0, -40));
    window.release (centre.translated (0, -40));
    EXPECT_EQ (proc.getTunerReference(), 445.0f);

    play (440.0, 1.5);
    EXPECT_EQ (tuner.getNoteLabel().getText(), "A");
    const float expected = (float) (1200.0 * std::log2 (440.0 / 445.0)); // -19.6
    EXPECT_NEAR (tuner.getShownCents(), expected, 1.5f);
    EXPECT_NEAR (tuner.getCentsLabel().getText().getIntValue(), -20, 1);
}

TEST_F (TunerOverlay, MuteSilencesTheOutputUntilSwitchedOffOrClosed)
{
    auto& tuner = openTuner();
    EXPECT_TRUE (tuner.getMuteButton().getToggleState());
    play (220.0, 0.3);
    // While the tuner is open and muted, the output must be practically silent.
    EXPECT_LT (lastOutputPeak, 1.0e-6f) << "muted while the tuner is open";

    OffscreenWindow window (*editor);
    // The mute button's centre, in editor coordinates.
    const auto mute = editor->getLocalPoint (&tuner.getMuteButton(), tuner.getMuteButton().getLocalBounds().getCentre());
    window.click (mute.toFloat());
    EXPECT_FALSE (proc.isTunerMuted());
    play (220.0, 0.3);
    EXPECT_GT (lastOutputPeak, 0.01f) << "sounding again";
    EXPECT_EQ (tuner.getNoteLabel().getText(), "A") << "the tuner reads either way";

    window.pause();
    // A second click turns mute back on.
    window.click (mute.toFloat());
    play (220.0, 0.3);
    EXPECT_LT (lastOutputPeak, 1.0e-6f);

    editor->toggleTuner();
    play (220.0, 0.3);
    EXPECT_GT (lastOutputPeak, 0.01f) << "closing the tuner unmutes";
}

TEST_F (TunerOverlay, FastModeFromTheTitleReachesTheEngineAndItsTimings)
{
    auto& tuner = openTuner();
    ASSERT_NE (proc.getTunerEngine(), nullptr);
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 1);
    EXPECT_TRUE (tuner.isFastMode());

    OffscreenWindow window (*editor);
    // The title point used in the panel test, mapped into editor coordinates.
    const auto title = editor->getLocalPoint (&tuner, juce::Point<int> (100, 60)).toFloat();
    window.click (title);
    // The click must reach the processor's session flag as well as the engine's atomic.
    EXPECT_FALSE (access.tunerFastModeSession());
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 0);
    EXPECT_FALSE (tuner.isFastMode());

    // The normal mode reads the note too, with its slower needle.
    play (329.6276 * std::pow (2.0, 10.0 / 1200.0), 2.0);
    EXPECT_EQ (tuner.getNoteLabel().getText(), "E");
    EXPECT_NEAR (tuner.getShownCents(), 10.0f, 1.5f);

    window.pause();
    window.click (title);
    EXPECT_TRUE (access.tunerFastModeSession());
    EXPECT_EQ (proc.getTunerEngine()->fastMode.load(), 1);
}
