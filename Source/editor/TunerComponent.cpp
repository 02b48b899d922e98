/*
 * Turns the tuner thread's latest reading into a steady display on a 16 ms timer. Each tick,
 * timerCallback syncs fast mode, updates the hover and click-flash mixes, and polls getReading. It
 * then runs advanceNeedle, which smooths the cents and handles signal loss, advanceNoteName, which
 * crossfades the name, and advanceTexts, which writes the frequency and cents. The meter is
 * repainted only when its MeterLook changes. Hover and flash mixes are written as component
 * properties, which ReferenceControl::paint and MuteLNF read back when drawing.
 */
#include "TunerComponent.h"

#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "SoftCard.h"
#include "UiFeedback.h"

#include <cmath>

namespace
{
// Clamps u to 0..1 and eases it as 3x² − 2x³: u = 0.25 gives 0.15625, u = 0.5 gives 0.5, and u = 1
// gives 1.
float smoothstep (double u) noexcept
{
    const auto x = (float) juce::jlimit (0.0, 1.0, u);
    return x * x * (3.0f - 2.0f * x);
}

const char* const pitchClasses[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

// The note is clamped to 0..127 before taking the pitch class, so -1 (no note) reads as "C".
juce::String pitchClassOf (int midiNote)
{
    return pitchClasses[juce::jlimit (0, 127, midiNote) % 12];
}

// A needle past +-45 cents slows down towards +-50 and never reaches it.
float compressFarCents (float v) noexcept
{
    const float magnitude = std::abs (v);
    if (magnitude <= 45.0f)
        return v;
    // Past 45 cents the excess d is squeezed to 5d/(d+5): 55 cents gives 45 + 50/15 ≈ 48.3, and
    // -50 gives -47.5.
    const float d = magnitude - 45.0f;
    return std::copysign (45.0f + 5.0f * d / (d + 5.0f), v);
}

// Each bar is centred on centreX with a corner radius of half its smaller side, so thin bars are
// drawn as pills.
void fillBar (juce::Graphics& g, float centreX, float top, float width, float height, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (centreX - width * 0.5f, top, width, height, juce::jmin (width * 0.5f, height * 0.5f));
}

// nameFade is the length of each half of the note-name crossfade. A reading older than freshAge
// counts as stale, and both green flashes last 0.15 s.
constexpr double nameTimingFast = 0.1, nameTimingNormal = 0.13;
constexpr double freshAge = 0.35, inTuneFlashSeconds = 0.15, clickFlashSeconds = 0.15;
} // namespace

const juce::Colour TunerComponent::textColour { 0xFFE6E7E8 };
const juce::Colour TunerComponent::mutedBlue { 0xFF669BBC };
const juce::Colour TunerComponent::blue { 0xFF3399FF };
const juce::Colour TunerComponent::green { 0xFF00E676 };
const juce::Colour TunerComponent::red { 0xFFFF4040 };
const juce::Colour TunerComponent::idleGrey { 0xFFBABCBE };

// The shared result is copied field by field: a nonzero valid becomes true, and the engine
// timestamp becomes timeSeconds.
TunerComponent::Reading readTunerReading (JoxtramAudioProcessor& processor)
{
    const auto result = processor.tunerShared.read();

    TunerComponent::Reading r;
    r.frequencyHz = result.frequencyHz;
    r.cents = result.cents;
    r.clarity = result.clarity;
    r.level = result.level;
    r.valid = result.valid != 0;
    r.midiNote = result.midiNote;
    r.timeSeconds = result.timestamp;

    // The octave is n / 12 − 1, so 69 gives "A4" and 60 gives "C4". A clamped -1 becomes 0 and
    // reads "C-1".
    const int n = juce::jlimit (0, 127, result.midiNote);
    r.noteName = pitchClassOf (n) + juce::String (n / 12 - 1);
    return r;
}

TunerComponent::Timing TunerComponent::timingFor (bool fast) noexcept
{
    // Fields in order: near and far smoothing coefficients per tick, name fade, loss delay and
    // fade-out, all times in seconds.
    if (fast)
        return { 0.1f, 0.18f, nameTimingFast, 0.32, 0.38 };
    return { 0.07f, 0.12f, nameTimingNormal, 0.25, 0.3 };
}

//==============================================================================
void TunerComponent::Transition::startTowards (float target, double t, double seconds)
{
    // The run starts from the current value, so retargeting mid-run carries on without a jump.
    from = current;
    to = target;
    start = t;
    duration = seconds;
    running = true;
}

float TunerComponent::Transition::advance (double t)
{
    if (running)
    {
        // A duration of zero or less finishes at once, landing exactly on the target.
        const double u = duration > 0.0 ? (t - start) / duration : 1.0;
        if (u >= 1.0)
        {
            current = to;
            running = false;
        }
        else
        {
            current = from + (to - from) * smoothstep (u);
        }
    }
    return current;
}

//==============================================================================
TunerComponent::TunerComponent (std::function<Reading()> readingFn, std::function<void()> closeFn)
    : getReading (std::move (readingFn)), onClose (std::move (closeFn))
{
    addAndMakeVisible (titleLabel);
    titleLabel.setText ("TUNER", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (getMontserratMediumFont (50.0f));
    // Clicks go through to the panel, whose mouseUp switches fast mode.
    titleLabel.setInterceptsMouseClicks (false, false);
    // fastMode starts true, so the title is drawn in its fast-mode colour until
    // setFastModeCallbacks or a tick reports otherwise.
    refreshTitleColour();

    addAndMakeVisible (referenceControl);
    // Without getReference the control shows 440 Hz.
    referenceControl.getValue = [this] { return getReference ? getReference() : ReferenceControl::defaultHz; };
    referenceControl.onValueChange = [this] (float hz)
    {
        if (setReference)
            setReference (hz);
    };

    addAndMakeVisible (noteLabel);
    noteLabel.setJustificationType (juce::Justification::centred);
    noteLabel.setColour (juce::Label::textColourId, textColour);
    noteLabel.setFont (getMontserratBoldFont (96.0f));
    noteLabel.setInterceptsMouseClicks (false, false);
    noteLabel.setText ("-", juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, textColour.withAlpha ((juce::uint8) 102));

    for (auto* label : { &frequencyLabel, &centsLabel })
    {
        addAndMakeVisible (label);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, mutedBlue);
        label->setFont (getMontserratMediumFont (20.0f));
        label->setInterceptsMouseClicks (false, false);
    }

    addAndMakeVisible (muteButton);
    muteButton.setWantsKeyboardFocus (false);
    muteButton.setLookAndFeel (&muteLookAndFeel);
    // The button starts toggled on. A click flips the state before buttonClicked passes it to
    // onMuteChanged.
    muteButton.setClickingTogglesState (true);
    muteButton.setToggleState (true, juce::dontSendNotification);
    muteButton.addListener (this);

    // 16 ms gives roughly 60 steps a second, and the smoothing coefficients are tuned per step.
    startTimer (16);
}

TunerComponent::~TunerComponent()
{
    // The look-and-feel must be detached here because muteLookAndFeel is declared after muteButton
    // and is destroyed before the button is.
    stopTimer();
    muteButton.removeListener (this);
    muteButton.setLookAndFeel (nullptr);
}

double TunerComponent::now() const
{
    // Tests can inject clock; otherwise the JUCE high-resolution millisecond counter is converted
    // to seconds.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() * 0.001;
}

void TunerComponent::setFastModeCallbacks (std::function<bool()> getter, std::function<void (bool)> setter)
{
    getFastMode = std::move (getter);
    setFastMode = std::move (setter);
    // The engine's current mode is adopted at once instead of waiting for the next tick.
    if (getFastMode)
        fastMode = getFastMode();
    refreshTitleColour();
}

void TunerComponent::refreshTitleColour()
{
    // Light text colour in fast mode, muted blue in normal mode.
    titleLabel.setColour (juce::Label::textColourId, fastMode ? textColour : juce::Colour (0xFF669CBD));
}

//==============================================================================
void TunerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Header row at y 40: title on the left, reference control centred, mute button 128 px in from
    // the right edge.
    titleLabel.setBounds (18, 40, 192, 40);
    referenceControl.setBounds ((w - 96) / 2, 40, 96, 40);
    muteButton.setBounds (w - 128, 40, 96, 40);

    // The rows sit inside an 8 px inset, and each row is capped by the height still left. For 608
    // x 400, ih is 384, giving rows of 40 (header), 160 (note), 30 (frequency), 128 (meter) and 24
    // (cents).
    const int iw = juce::jmax (w - 16, 0), ih = juce::jmax (h - 16, 0);
    const int r1 = juce::jmin (ih, 40);
    const int r2 = juce::jmin (ih - r1, 160);
    const int r3 = juce::jmin (ih - r1 - r2, 30);
    const int r4 = juce::jmin (ih - r1 - r2 - r3, 128);
    const int r5 = juce::jmin (ih - r1 - r2 - r3 - r4, 24);

    noteLabel.setBounds (8, r1 + 8, iw, r2);
    // The frequency row starts 8 px above the note row's end, and the cents label likewise sits 8
    // px up into the meter row.
    frequencyLabel.setBounds (8, r1 + r2 - 8, iw, r3);
    centsLabel.setBounds (8, r1 + r2 + r3 + r4 - 8, iw, r5);
}

juce::Rectangle<int> TunerComponent::getMeterArea() const noexcept
{
    // This repeats the row arithmetic in resized and must stay in step with it. For 608 x 400 the
    // meter is at x 28, y 228, size 552 x 116.
    const int iw = juce::jmax (getWidth() - 16, 0), ih = juce::jmax (getHeight() - 16, 0);
    const int r1 = juce::jmin (ih, 40);
    const int r2 = juce::jmin (ih - r1, 160);
    const int r3 = juce::jmin (ih - r1 - r2, 30);
    const int r4 = juce::jmin (ih - r1 - r2 - r3, 128);
    return { 28, r1 + r2 + r3 - 2, juce::jmax (iw - 40, 0), juce::jmax (r4 - 12, 0) };
}

float TunerComponent::getBarCentreX (int barIndex) const noexcept
{
    const auto area = getMeterArea().toFloat();
    // The 51 bars span the area less 20 px at each side, with 50 gaps between them. Flooring and
    // adding 0.5 centres each bar on a pixel: with width 552 the step is 10.24, bar 0 lands at
    // 48.5 and bar 25 at 304.5.
    const float step = juce::jmax (area.getWidth() - 40.0f, 1.0f) / 50.0f;
    return std::floor ((float) barIndex * step + area.getX() + 20.0f) + 0.5f;
}

void TunerComponent::paint (juce::Graphics& g)
{
    SoftCardStyle style;
    style.shadow1Dy = 15.0f;
    style.shadow2Dy = 4.0f;
    style.cornerRadius = 16.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), style);

    const auto meter = getMeterArea();
    // Repaints caused by the labels or header never touch the meter, so it is skipped then.
    if (g.clipRegionIntersects (meter))
        drawMeter (g, meter);
}

void TunerComponent::drawMeter (juce::Graphics& g, juce::Rectangle<int> areaInt) const
{
    const auto area = areaInt.toFloat();
    const float top = area.getY() + 6.0f, bottom = area.getBottom() - 6.0f;
    const float bh = juce::jmax (bottom - top, 1.0f);
    // Plain bars are 6 px wide and the wide centre bars 7.2 px.
    const float plainWidth = juce::jmax (2.0f * barHalfWidth, 1.0f);
    const float wideWidth = juce::jmax (2.0f * barHalfWidth * 1.2f, 1.0f);
    float centres[51];
    for (int i = 0; i <= 50; ++i)
        centres[i] = getBarCentreX (i);

    const float a = juce::jlimit (0.0f, 1.0f, activity);
    const float idle = 1.0f - a;
    // The idle layer fades with 1 − activity. The blue base layer follows activity, but while the
    // signal is not lost it never drops below 18%, so a signal that has just returned shows at
    // once.
    const float base = (lost || a > 0.18f) ? a : 0.18f;

    if (idle > 0.0005f)
    {
        for (int i = 0; i <= 50; ++i)
            fillBar (g, centres[i], top, plainWidth, bh, idleGrey.withMultipliedAlpha (0.3f * idle));
        // While idle, the centre bar is red.
        fillBar (g, centres[25], top, wideWidth, bh, red.withMultipliedAlpha (idle));
    }

    if (base > 0.0005f)
    {
        for (int i = 0; i <= 50; ++i)
            fillBar (g, centres[i], top, plainWidth, bh, blue.withMultipliedAlpha (0.05f * base));
        fillBar (g, centres[25], top, plainWidth, bh, green.withMultipliedAlpha (0.05f * base));
    }

    const float c = std::isfinite (smoothedCents) ? smoothedCents : 0.0f;
    // Cents map to bars at 2 cents a bar: −50 → bar 0, 0 → bar 25, +10 → bar 30. k is the nearest
    // whole bar.
    const float p = juce::jlimit (0.0f, 50.0f, (c + 50.0f) / 2.0f);
    const int k = juce::jlimit (0, 50, (int) std::floor (p + 0.5f));
    // e falls from 1 at 0 cents to 0 at ±4 cents. Eased into t, it lets the needle turn green only
    // close to pitch; at 2 cents, t is 0.5.
    const float e = juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (c) * 0.25f);
    const float t = e * e * (3.0f - 2.0f * e);
    // After loss the needle fades with presence, while the base layer fades with activity.
    const float v = base * (lost ? presence : 1.0f);

    for (int i = 0; i <= 50; ++i)
    {
        // A Gaussian with 0.65-bar spread. Bars with weight under 0.01 are skipped, which is about
        // two bars or more from p.
        const float z = ((float) i - p) / 0.65f;
        const float gauss = std::exp (-0.5f * z * z);
        if (gauss < 0.01f)
            continue;
        float alpha = gauss * v;
        // Halving the bars next to the peak keeps the nearest bar clearly the brightest.
        if (i == k - 1 || i == k + 1)
            alpha *= 0.5f;
        const auto colour = blue.interpolatedWith (green, juce::jlimit (0.0f, 1.0f, 1.25f * gauss * t));
        // Bars near the peak are drawn up to 30% wider.
        fillBar (g, centres[i], top, juce::jmax (2.0f * barHalfWidth * (1.0f + 0.3f * gauss), 1.0f), bh,
                 colour.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    }

    // Within ±3 cents, the centre bar lights fully green and its two neighbours at a quarter of
    // that.
    if (std::abs (c) <= 3.0f)
    {
        fillBar (g, centres[25], top, wideWidth, bh, green.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, v)));
        for (int i : { 24, 26 })
            fillBar (g, centres[i], top, wideWidth, bh, green.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, 0.25f * v)));
    }
}

//==============================================================================
void TunerComponent::timerCallback()
{
    const double t = now();

    if (getFastMode)
    {
        // The engine's mode is checked every tick, so a change made elsewhere shows within 16 ms.
        const bool engineFast = getFastMode();
        if (engineFast != fastMode)
        {
            fastMode = engineFast;
            refreshTitleColour();
        }
    }
    const auto timing = timingFor (fastMode);

    advanceHover (muteHover, lastMuteOver, isMouseOverForFeedback (muteButton, true), t, muteButton, "zyr_muteHoverMix");
    {
        const float before = (float) muteButton.getProperties().getWithDefault ("zyr_muteClickFlashMix", 0.0f);
        float flash = 0.0f;
        if (muteFlash.running)
        {
            // The click flash decays from 1 to 0 over 0.15 s. It is stored as a property for
            // MuteLNF, and the button repaints only when the value moves.
            const double u = (t - muteFlash.start) / clickFlashSeconds;
            if (u >= 1.0)
                muteFlash.running = false;
            else
                flash = 1.0f - smoothstep (u);
        }
        muteFlash.current = flash;
        muteButton.getProperties().set ("zyr_muteClickFlashMix", flash);
        if (flash != before)
            muteButton.repaint();
    }
    advanceHover (referenceHover, lastReferenceOver, isMouseOverForFeedback (referenceControl, true), t, referenceControl,
                  "zyr_refHoverMix");

    if (getReading)
    {
        latest = getReading();
        // A reading with no timestamp counts as taken now, so a valid one is fresh.
        if (latest.timeSeconds <= 0.0)
            latest.timeSeconds = t;
    }

    // Fresh means valid and no older than 0.35 s. lastGoodTime starts the loss-delay countdown.
    const bool fresh = latest.valid && t - latest.timeSeconds <= freshAge;
    if (fresh)
        lastGoodTime = t;

    advanceNeedle (t, fresh, timing);
    advanceNoteName (t, fresh, timing);
    advanceTexts (t, fresh);

    // The labels repaint themselves when their text or colour changes; the meter only
    // when what it draws has moved.
    const MeterLook look { smoothedCents, presence, activity, lost };
    // Comparing the whole look avoids repainting the meter every tick once the needle has settled.
    if (! (look == paintedMeter))
    {
        paintedMeter = look;
        repaint (getMeterArea());
    }
}

void TunerComponent::advanceHover (Transition& mix, bool& lastOver, bool over, double t, juce::Component& target,
                                   const char* property)
{
    // A fade is started only when the hover state changes, and always takes 0.15 s.
    if (over != lastOver)
    {
        lastOver = over;
        mix.startTowards (over ? 1.0f : 0.0f, t, 0.15);
    }
    const float value = mix.running ? mix.advance (t) : (over ? 1.0f : 0.0f);
    mix.current = value;

    auto& stored = target.getProperties();
    const auto* before = stored.getVarPointer (property);
    // A missing property also counts as a change, so the first tick always stores a value and
    // repaints.
    if (before == nullptr || (float) *before != value)
    {
        stored.set (property, value);
        target.repaint();
    }
}

void TunerComponent::advanceNeedle (double t, bool fresh, const Timing& timing)
{
    // The signal counts as lost only after lossDelay with no fresh reading. During a shorter gap,
    // the else branch keeps following the last reading's cents.
    if (! fresh && t - lastGoodTime >= timing.lossDelay)
    {
        // After loss the needle sinks towards centre by 7% a tick.
        smoothedCents *= 0.93f;
        shownCents = juce::jlimit (-50.0f, 50.0f, smoothedCents);
        if (! lost)
        {
            lostStart = t;
            // The fade-out starts from the presence at the moment of loss; a presence of 0 starts
            // it from 1.
            fadeOutStartLevel = presence > 0.0f ? presence : 1.0f;
        }
        // Presence eases to 0 over fadeOut. In normal mode that is 0.3 s, so 0.15 s after loss
        // presence is half the starting level.
        presence = (1.0f - smoothstep ((t - lostStart) / timing.fadeOut)) * fadeOutStartLevel;
        lost = true;
    }
    else
    {
        const float v = compressFarCents (latest.cents);
        // The coefficient is chosen by the target, not the distance. In normal mode a target of 10
        // cents moves the needle 12% of the gap each tick, for example from 0 to 1.2.
        smoothedCents += (v - smoothedCents) * (std::abs (v) < 4.0f ? timing.nearCoefficient : timing.farCoefficient);
        shownCents = juce::jlimit (-50.0f, 50.0f, smoothedCents);
        presence = 1.0f;
        lost = false;
    }

    // A non-finite reading would otherwise stick; both values restart at centre.
    if (! std::isfinite (shownCents) || ! std::isfinite (smoothedCents))
    {
        shownCents = 0.0f;
        smoothedCents = shownCents;
    }

    if (lost != wasLost)
    {
        wasLost = lost;
        activityTransition.current = activity;
        // The transition restarts from the activity shown now. It fades to 0 over 0.3 s on loss
        // and rises to 1 over 0.1 s when the signal returns.
        activityTransition.startTowards (lost ? 0.0f : 1.0f, t, lost ? 0.3 : 0.1);
    }
    activity = activityTransition.running ? activityTransition.advance (t) : (lost ? 0.0f : 1.0f);
    activityTransition.current = activity;
}

void TunerComponent::advanceNoteName (double t, bool fresh, const Timing& timing)
{
    if (fresh)
    {
        pendingName = pitchClassOf (latest.midiNote);
        pendingAlpha = 1.0f;
    }
    else if (lost)
    {
        pendingName = "-";
        pendingAlpha = 0.4f;
    }
    else
    {
        // A stale reading that is not yet lost keeps whatever name is shown, so no fade starts.
        pendingName = shownName;
        pendingAlpha = shownAlpha;
    }

    // State 0 is steady, state 1 fades the old name out, and state 2 fades the new one in. A
    // change takes two nameFade periods, 0.26 s in normal mode. Whatever is pending when the
    // fade-out ends is what gets swapped in; changes during the fade-in wait until the name is
    // steady again.
    if (nameState == 0)
    {
        nameFadeFactor = 1.0f;
        if (pendingName != shownName || pendingAlpha != shownAlpha)
        {
            nameState = 1;
            nameFadeStart = t;
        }
    }
    else if (nameState == 1)
    {
        const double u = (t - nameFadeStart) / timing.nameFade;
        nameFadeFactor = 1.0f - smoothstep (u);
        if (u >= 1.0)
        {
            shownName = pendingName;
            shownAlpha = pendingAlpha;
            nameState = 2;
            nameFadeStart = t;
        }
    }
    else
    {
        const double u = (t - nameFadeStart) / timing.nameFade;
        nameFadeFactor = smoothstep (u);
        if (u >= 1.0)
        {
            nameFadeFactor = 1.0f;
            nameState = 0;
        }
    }

    noteLabel.setText (shownName, juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId,
                         textColour.withAlpha (juce::jlimit (0.0f, 1.0f, shownAlpha * nameFadeFactor)));
}

void TunerComponent::advanceTexts (double t, bool fresh)
{
    // In tune means fresh and within 1 cent. Entering tune records inTuneStart, and the texts stay
    // green for 0.15 s after that. The initial -1 keeps them from flashing before the first entry.
    const bool nowInTune = fresh && std::abs (smoothedCents) <= 1.0f;
    if (nowInTune && ! inTune)
        inTuneStart = t;
    inTune = nowInTune;
    const auto colour = (inTuneStart > 0.0 && t - inTuneStart <= inTuneFlashSeconds) ? green : mutedBlue;

    if (fresh)
    {
        // The sign belongs to the number shown: -0.4 rounds to 0 and reads "+0".
        const int cents = juce::roundToInt (shownCents);
        // The frequency is rounded to whole hertz. It is left blank when not finite or not
        // positive.
        frequencyLabel.setText (std::isfinite (latest.frequencyHz) && latest.frequencyHz > 0.0f ? juce::String (juce::roundToInt (latest.frequencyHz)) + " Hz"
                                                          : juce::String(),
                                juce::dontSendNotification);
        // For example, -3.6 cents rounds to "-4 Cents". A stale but not yet lost reading leaves
        // both texts as they were.
        centsLabel.setText ((cents >= 0 ? "+" : "") + juce::String (cents) + " Cents", juce::dontSendNotification);
        frequencyLabel.setColour (juce::Label::textColourId, colour);
        centsLabel.setColour (juce::Label::textColourId, colour);
    }
    else if (lost)
    {
        for (auto* label : { &frequencyLabel, &centsLabel })
        {
            label->setText ({}, juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, mutedBlue);
        }
    }
}

//==============================================================================
void TunerComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press at a position outside the panel's own bounds calls onClose.
    if (! getLocalBounds().contains (e.getPosition()) && onClose)
        onClose();
}

void TunerComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only a release over the title toggles fast mode; the title label lets clicks through to the
    // panel.
    if (! titleLabel.getBounds().contains (e.getPosition()))
        return;

    // The local mode flips first and the engine is told after. The next tick adopts the engine's
    // value if it differs.
    fastMode = ! fastMode;
    if (setFastMode)
        setFastMode (fastMode);
    refreshTitleColour();
    titleLabel.repaint();
}

void TunerComponent::buttonClicked (juce::Button* b)
{
    if (b != &muteButton)
        return;

    // clickingTogglesState has already flipped the state, so the new state is reported.
    if (onMuteChanged)
        onMuteChanged (muteButton.getToggleState());
    // Starting the flash here lets the timer fade it out over 0.15 s.
    muteFlash.start = now();
    muteFlash.running = true;
    muteButton.repaint();
}

//==============================================================================
TunerComponent::ReferenceControl::ReferenceControl()
{
    setRepaintsOnMouseActivity (true);
}

float TunerComponent::ReferenceControl::currentValue() const
{
    // The engine's value is clamped to 390..470 Hz, with 440 Hz when no getter is set.
    return juce::jlimit (minimumHz, maximumHz, getValue ? getValue() : defaultHz);
}

void TunerComponent::ReferenceControl::setAndNotify (float hz)
{
    // Out-of-range values are clamped, so 475 becomes 470 and is reported as 470.
    value = juce::jlimit (minimumHz, maximumHz, hz);
    if (onValueChange)
        onValueChange (value);
    repaint();
}

void TunerComponent::ReferenceControl::mouseDown (const juce::MouseEvent& e)
{
    // The drag starts from the engine's current value, not from a stale shown one.
    value = currentValue();
    dragging = true;
    dragStartY = e.getPosition().y;
    dragStartValue = value;
    repaint();
}

void TunerComponent::ReferenceControl::mouseDrag (const juce::MouseEvent& e)
{
    // 1 Hz per 8 pixels, up raises the pitch; halves round away from zero.
    const float steps = std::round ((float) (e.getPosition().y - dragStartY) * -0.125f);
    // Dragging up 20 px gives 2.5 steps, which rounds to 3, so the value rises 3 Hz.
    setAndNotify (dragStartValue + steps);
}

void TunerComponent::ReferenceControl::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // Every release, including a click without movement, reports the current value once more.
    setAndNotify (value);
}

void TunerComponent::ReferenceControl::mouseDoubleClick (const juce::MouseEvent&)
{
    setAndNotify (defaultHz);
}

void TunerComponent::ReferenceControl::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // Each notch moves exactly 1 Hz, whatever the size of the wheel delta.
    setAndNotify (value + (wheel.deltaY > 0.0f ? 1.0f : -1.0f));
}

bool TunerComponent::ReferenceControl::hitTest (int x, int y)
{
    return getLocalBounds().contains (x, y);
}

void TunerComponent::ReferenceControl::paint (juce::Graphics& g)
{
    const juce::Colour accent (0xFF669CBD);
    const auto bounds = getLocalBounds().toFloat();
    juce::Colour text = accent;

    // While dragging, the value is not reloaded, so the drag value shows in white on a filled
    // accent.
    if (dragging)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (bounds, 12.0f);
        text = juce::Colours::white;
    }
    else
    {
        // When not dragging, each paint reloads the engine's value, so changes made elsewhere
        // appear.
        value = currentValue();
        const auto* stored = getProperties().getVarPointer ("zyr_refHoverMix");
        // The hover mix comes from the property advanceHover writes, falling back to isMouseOver
        // before the first tick.
        const float h = stored != nullptr ? (float) *stored : (isMouseOver() ? 1.0f : 0.0f);
        if (h > 0.0005f)
        {
            g.setColour (accent.withAlpha (0.5f * juce::jlimit (0.0f, 1.0f, h)));
            g.fillRoundedRectangle (bounds, 12.0f);
        }
    }

    g.setColour (text);
    g.setFont (getMontserratMediumFont (18.0f));
    g.drawFittedText ("A: " + juce::String (juce::roundToInt (value)) + " Hz",
                      getLocalBounds().reduced (10), juce::Justification::centred, 1);
}

//==============================================================================
void TunerComponent::MuteLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    // Red while muted (toggled on), grey while off, each with a lighter hover shade blended in by
    // the hover mix.
    const juce::Colour baseColour (on ? 0xFFC1131F : 0xFF383838), hoverColour (on ? 0xFFD6361F : 0xFF484848);

    const auto* stored = button.getProperties().getVarPointer ("zyr_muteHoverMix");
    const float m = juce::jlimit (0.0f, 1.0f, stored != nullptr ? (float) *stored : (highlighted ? 1.0f : 0.0f));
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (baseColour.interpolatedWith (hoverColour, m));
    g.fillRoundedRectangle (bounds, 12.0f);

    // A held press shows the full flash; otherwise the timer's fading value is used.
    const float flash = juce::jmax (down ? 1.0f : 0.0f,
                                    (float) button.getProperties().getWithDefault ("zyr_muteClickFlashMix", 0.0f));
    if (flash > 0.0005f)
    {
        g.setColour (juce::Colour (0xFF7A7A7A).withAlpha (juce::jlimit (0.0f, 1.0f, 0.3f * flash)));
        g.fillRoundedRectangle (bounds, 12.0f);
    }
}

void TunerComponent::MuteLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (getMontserratMediumFont (18.0f));
    // The label is drawn white in a single line, inset 10 px.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (10), juce::Justification::centred, 1);
}
