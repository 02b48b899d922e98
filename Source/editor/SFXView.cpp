/*
 * Builds and runs the rack page. The constructor loads the knob and button pictures, fills `knobs`
 * and `buttons`, gives each knob the look of its picture, attaches most knobs to their parameters,
 * and adds a hidden value pop-up for every knob. The delay time and decay knobs are not attached.
 * The time knob writes by hand to whichever of time or division is active, and its drag state
 * lives in `delayDragParameter`, `delayDragEnded` and `delayKnobShowsDivision`. The decay knob
 * shows seconds, converts them to the stored proportion, and uses `updatingDecayKnob` to keep its
 * own updates from being written back. `resized` places everything from RackLayout and keeps the
 * pop-ups and the developer card above the knobs.
 */
#include "SFXView.h"

#include "BinaryData.h"
#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "PageArt.h"
#include "ParameterIds.h"
#include "ReverbDevCard.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace
{
// A parameter's default as a plain value (in its own units, or a choice index).
float plainDefault (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getDefaultValue()); }

// Rounds to the nearest whole percent, so 0.456 gives "46%".
juce::String percent (float proportion) { return juce::String (juce::roundToInt (proportion * 100.0f)) + "%"; }

// Pop-up timings in milliseconds, the same for every knob's rackKnobValueOverlay.
constexpr int overlayHoldMs = 1500, overlayFadeInMs = 50, overlayFadeOutMs = 150;

// The sliders in the order of RackLayout::Knob. A list that misses one would leave a knob
// without its slider and every later one on its neighbour's.
template <typename... Sliders>
std::array<InteractiveSlider*, SFXView::numKnobs> inKnobOrder (Sliders*... sliders)
{
    // Only the count is checked at compile time; the order still rests on the call site listing
    // the sliders as RackLayout::Knob does.
    static_assert (sizeof... (sliders) == SFXView::numKnobs,
                   "one slider per RackLayout knob, in its order: a new knob needs its value in SFXView::Knob, its slider in SFXView.h and here");
    return { sliders... };
}
} // namespace

//==============================================================================
SFXView::SFXView (JoxtramAudioProcessor& p)
    : TabView (BinaryData::JOX_RACK_BG_png, (size_t) BinaryData::JOX_RACK_BG_pngSize), processor (p), tree (p.apvts)
{
    // Each look is shared by every knob that shows the same picture.
    dlyLook = std::make_unique<ImageKnobLookAndFeel> (PageArt::load (RackLayout::delayKnobArt));
    revLook = std::make_unique<ImageKnobLookAndFeel> (PageArt::load (RackLayout::reverbKnobArt));
    choLook = std::make_unique<ImageKnobLookAndFeel> (PageArt::load (RackLayout::chorusKnobArt));
    for (int b = 0; b < numButtons; ++b)
        buttonPictures[(size_t) b] = PageArt::load (RackLayout::buttons[b].art);

    // Must come before anything that calls getKnob, since getKnob dereferences these pointers.
    knobs = inKnobOrder (&timeKnob, &feedbackKnob, &modDepthKnob, &delayMixKnob, &delayLevelKnob,
                         &predelayKnob, &decayKnob, &hpfKnob, &lpfKnob, &reverbMixKnob, &shimmerKnob,
                         &rateKnob, &depthKnob, &chorusMixKnob);
    // Runs after buttonPictures is filled, because makeButton reads the picture for each button.
    for (int b = 0; b < numButtons; ++b)
        buttons[(size_t) b] = makeButton ((Button) b);

    // A knob whose parameter id is not in the tree stays unattached instead of failing.
    const auto attach = [this] (Knob k)
    {
        const auto* id = RackLayout::knobs[k].parameterId;
        if (tree.getParameter (id) != nullptr)
            attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, getKnob (k)));
    };

    // TIME.
    for (auto k : { delayTime, delayFeedback, delayModDepth, delayMix, delayLevel })
        setUpKnob (k);
    for (auto b : { delayOn, delayModMode, delayStereo, delaySync })
        addAndMakeVisible (getButton (b));

    // The time knob gets no attachment: it serves two parameters, and its handlers pick the
    // target.
    for (auto k : { delayFeedback, delayModDepth, delayMix, delayLevel })
        attach (k);

    // Installed after setUpKnob; the handlers wrap any callbacks the knob already has.
    installDelayTimeHandlers();
    // A sync click re-points the knob at the parameter that has just become active.
    getButton (delaySync)->getInnerButton().onClick = [this] { refreshDelayTimeDisplay(); };
    // Lets this view's mouseUp see alt-clicks on the time knob; it is removed again in the
    // destructor.
    timeKnob.addMouseListener (this, false);

    // FLOOD.
    for (auto k : { reverbPredelay, reverbDecay, reverbHpf, reverbLpf, reverbMix, reverbShimmer })
        setUpKnob (k);
    addAndMakeVisible (getButton (reverbOn));
    // Decay is left out here: installDecayHandlers converts between seconds and the stored
    // proportion itself.
    for (auto k : { reverbPredelay, reverbHpf, reverbLpf, reverbMix, reverbShimmer })
        attach (k);
    installDecayHandlers();

    // CIRCLE.
    for (auto k : { chorusRate, chorusDepth, chorusMix })
        setUpKnob (k);
    addAndMakeVisible (getButton (chorusOn));
    addAndMakeVisible (getButton (chorusPrePost));
    for (auto k : { chorusRate, chorusDepth, chorusMix })
        attach (k);

    // Each pop-up starts hidden (addChildComponent) and asks overlayText for its text whenever it
    // needs it.
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto k = (Knob) i;
        auto overlay = std::make_unique<rackKnobValueOverlay> (getKnob (k), [this, k] { return overlayText (k); },
                                                               overlayHoldMs, overlayFadeInMs, overlayFadeOutMs);
        overlay->setFont (getMontserratMediumFont (15.0f));
        addChildComponent (overlay.get());
        overlays[(size_t) i] = std::move (overlay);
    }
}

SFXView::~SFXView()
{
    // Detaches the listener and the shared looks before the member objects are destroyed.
    timeKnob.removeMouseListener (this);
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
}

void SFXView::setUpKnob (Knob k)
{
    // The look that turns the knob's own picture.
    const std::string_view art = RackLayout::knobs[k].art;
    // Chooses the look by the art name; art that is neither the reverb nor the chorus picture gets
    // the delay look.
    auto& look = art == RackLayout::reverbKnobArt ? *revLook : art == RackLayout::chorusKnobArt ? *choLook : *dlyLook;

    auto& knob = getKnob (k);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (&look);
    addAndMakeVisible (knob);
}

std::unique_ptr<PageWidgets::ParameterImageButton> SFXView::makeButton (Button b) const
{
    const auto& place = RackLayout::buttons[b];
    const auto& picture = buttonPictures[(size_t) b];
    // Two-picture buttons show offArt while off and the stored picture while on; all other buttons
    // are toggles, some inverted.
    if (place.kind == RackLayout::Kind::twoPictures)
        return std::make_unique<ImageStateButton> (tree, place.parameterId, PageArt::load (place.offArt), picture);

    auto button = std::make_unique<ImageToggleButton> (tree, place.parameterId, picture, true);
    button->inverted = place.kind == RackLayout::Kind::invertedToggle;
    return button;
}

juce::RangedAudioParameter* SFXView::parameter (const char* id) const
{
    return tree.getParameter (id);
}

juce::RangedAudioParameter* SFXView::activeDelayParameter() const
{
    // A sync value above 0.5 counts as on, and a missing sync parameter means the time. The result
    // is null when the chosen id is absent.
    const auto* sync = tree.getRawParameterValue (ParameterIds::delayRackSync);
    return parameter (sync != nullptr && sync->load() > 0.5f ? ParameterIds::delayRackDivision : ParameterIds::delayRackTime);
}

//==============================================================================
void SFXView::resized()
{
    for (int k = 0; k < numKnobs; ++k)
        knobs[(size_t) k]->setBounds (PageArt::area (RackLayout::knobs[k].bounds));

    // A button whose picture failed to load keeps empty bounds and so stays unplaced.
    for (int b = 0; b < numButtons; ++b)
        if (buttons[(size_t) b] != nullptr && buttonPictures[(size_t) b].isValid())
            buttons[(size_t) b]->setBounds (PageArt::area (RackLayout::buttons[b].bounds));

    for (int i = 0; i < numKnobs; ++i)
        if (auto* overlay = overlays[(size_t) i].get())
        {
            // The pop-up covers its knob exactly; toFront keeps it drawn above the knob without
            // taking focus.
            overlay->setBounds (knobs[(size_t) i]->getBounds());
            overlay->toFront (false);
        }

    if (reverbDevCard != nullptr)
    {
        // Inset by 32 on every side and 32 more at the top: on an 800x600 page the card sits at
        // (32, 64) and is 736x504.
        reverbDevCard->setBounds (getLocalBounds().reduced (32).withTrimmedTop (32));
        reverbDevCard->toFront (false);
    }
}

//==============================================================================
juce::String SFXView::overlayText (Knob k) const
{
    const char* id = RackLayout::knobs[k].parameterId;

    if (k == delayTime)
    {
        // While synced, the time pop-up shows the division's choice text instead of milliseconds.
        const auto* sync = tree.getRawParameterValue (ParameterIds::delayRackSync);
        if (sync != nullptr && sync->load() > 0.5f)
        {
            auto* division = parameter (ParameterIds::delayRackDivision);
            return division != nullptr ? division->getCurrentValueAsText() : juce::String();
        }
    }

    const auto* raw = tree.getRawParameterValue (id);
    if (raw == nullptr)
        return {};
    const float value = raw->load();

    // The rows that read the value through the parameter's own range.
    const auto position = [this, id, value]() -> std::optional<float>
    {
        // Gives the value's 0..1 place in a float parameter's range, or nothing when the parameter
        // is not a float.
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter (id)))
            return f->getNormalisableRange().convertTo0to1 (value);
        return std::nullopt;
    };

    switch (k)
    {
        case delayTime:
        case reverbPredelay:
            return juce::String (juce::roundToInt (value)) + "ms";
        case delayFeedback:
            // Feedback prints its raw value as a percent, so 0.5 shows "50%"; position only
            // confirms that the parameter is a float.
            return position() ? percent (value) : juce::String();
        case delayLevel:
            return juce::String (value, 1) + "dB";
        case reverbDecay:
            // The stored 0..1 proportion is shown as seconds with two decimals.
            return juce::String (decayReadoutFromProportion (value), 2) + "s";
        case reverbHpf:
        case reverbLpf:
            return juce::String (juce::roundToInt (value)) + "hz";
        case chorusRate:
            return juce::String (value, 2) + "hz";
        case delayModDepth:
        case delayMix:
        case reverbMix:
        case reverbShimmer:
        case chorusDepth:
        case chorusMix:
        {
            const auto p = position();
            return p ? percent (*p) : juce::String();
        }
        // numKnobs is not a knob and falls through to empty text.
        case numKnobs:
            break;
    }
    return {};
}

//==============================================================================
// The delay time knob serves two parameters. Its value means what its range means: a time
// in ms while it spans the time's range, a division index while it spans the divisions.
// A drag writes only to the parameter it began on, and ends for good when sync flips
// under it, so neither parameter ever receives the other's kind of value.
void SFXView::installDelayTimeHandlers()
{
    // When neither parameter exists, the knob gets no handlers at all.
    if (parameter (ParameterIds::delayRackTime) == nullptr && parameter (ParameterIds::delayRackDivision) == nullptr)
        return;

    // The earlier callback is captured by value, so it still runs after this view has written the
    // value.
    timeKnob.onValueChange = [this, previous = timeKnob.onValueChange]
    {
        delayTimeValueChanged();
        if (previous)
            previous();
    };

    timeKnob.onDragStart = [this, previous = timeKnob.onDragStart]
    {
        if (previous)
            previous();
        auto* active = activeDelayParameter();
        delayDragParameter = active;
        // The drag counts as ended from the start if nothing is active, or if the knob's range is
        // still of the other kind, for example when sync switched before the display refreshed. In
        // that case no gesture begins and nothing is written.
        delayDragEnded = active == nullptr || (active == parameter (ParameterIds::delayRackDivision)) != delayKnobShowsDivision;
        if (! delayDragEnded)
            active->beginChangeGesture();
    };

    timeKnob.onDragEnd = [this, previous = timeKnob.onDragEnd]
    {
        if (previous)
            previous();
        // Closes the gesture only if one was begun, then clears the state for the next drag.
        endDelayTimeDrag();
        delayDragParameter = nullptr;
        delayDragEnded = false;
        // Host changes that arrived during the drag, or a sync flip, show now.
        refreshDelayTimeDisplay();
    };
}

void SFXView::endDelayTimeDrag()
{
    // delayDragEnded keeps the gesture from ending twice, since a sync flip and onDragEnd both
    // reach this point.
    if (delayDragParameter != nullptr && ! delayDragEnded)
        delayDragParameter->endChangeGesture();
    delayDragEnded = true;
}

void SFXView::delayTimeValueChanged()
{
    // Outside a drag the value goes to the active parameter.
    auto* active = activeDelayParameter();
    auto* target = active;
    if (delayDragParameter != nullptr)
    {
        if (delayDragEnded)
            return;
        // Sync flipped during the drag: the gesture ends and this value is dropped.
        if (active != delayDragParameter)
        {
            endDelayTimeDrag();
            return;
        }
        target = delayDragParameter;
    }
    if (target == nullptr)
        return;

    const bool targetIsDivision = target == parameter (ParameterIds::delayRackDivision);
    // The knob's range belongs to the other parameter, so writing now would put milliseconds into
    // the division or the reverse.
    if (targetIsDivision != delayKnobShowsDivision)
        return;

    double v = timeKnob.getValue();
    if (targetIsDivision)
    {
        if (dynamic_cast<juce::AudioParameterChoice*> (target) == nullptr)
            return;
        // A division index must be whole: 2.6 becomes 3.
        v = std::round (v);
    }
    else if (dynamic_cast<juce::AudioParameterFloat*> (target) == nullptr)
    {
        return;
    }

    const auto& range = target->getNormalisableRange();
    // snapToLegalValue clamps the value to the range and its step before it is normalised for the
    // host.
    target->setValueNotifyingHost (target->convertTo0to1 (range.snapToLegalValue ((float) v)));
}

void SFXView::refreshDelayTimeDisplay()
{
    // Held knobs are never re-ranged, because changing the range under the mouse would move the
    // value.
    if (timeKnob.isMouseButtonDown())
    {
        // Never re-targeted under the hand; a sync flip ends the drag instead.
        if (delayDragParameter != nullptr && activeDelayParameter() != delayDragParameter)
            endDelayTimeDrag();
        return;
    }

    const auto* sync = tree.getRawParameterValue (ParameterIds::delayRackSync);
    if (sync != nullptr && sync->load() > 0.5f)
    {
        if (auto* division = dynamic_cast<juce::AudioParameterChoice*> (parameter (ParameterIds::delayRackDivision)))
        {
            const int n = division->choices.size();
            // For an empty choice list `last` is 0, so the range is never inverted; with 8 choices
            // the knob spans 0..7 in steps of 1.
            const int last = juce::jmax (0, n - 1);
            timeKnob.setNormalisableRange ({ 0.0, (double) last, 1.0 });
            timeKnob.setValue ((double) division->getIndex(), juce::dontSendNotification);
            // The default index is clamped into 0..last.
            const int defaultIndex = juce::jlimit (0, last, juce::roundToInt (plainDefault (*division)));
            timeKnob.setDoubleClickReturnValue (true, (double) defaultIndex, juce::ModifierKeys::altModifier);
            delayKnobShowsDivision = true;
        }
    }
    else if (auto* time = dynamic_cast<juce::AudioParameterFloat*> (parameter (ParameterIds::delayRackTime)))
    {
        const auto& r = time->range;
        // Copies the parameter's range, including its skew, so a knob position means the same
        // value as in the parameter.
        timeKnob.setNormalisableRange ({ (double) r.start, (double) r.end, (double) r.interval, (double) r.skew, false });
        timeKnob.setValue ((double) time->get(), juce::dontSendNotification);
        timeKnob.setDoubleClickReturnValue (true, (double) plainDefault (*time),
                                            juce::ModifierKeys::altModifier);
        delayKnobShowsDivision = false;
    }

    // Applied after every range change; true stops the rotation at both ends.
    timeKnob.setRotaryParameters (threeQuarterArcStart, threeQuarterArcEnd, true);
}

void SFXView::mouseUp (const juce::MouseEvent& e)
{
    // Only an alt-click without a drag on the time knob resets it.
    if (e.eventComponent != &timeKnob || ! e.mods.isAltDown() || e.mouseWasDraggedSinceMouseDown())
        return;

    auto* active = activeDelayParameter();
    float defaultValue = 0.0f;
    if (auto* division = dynamic_cast<juce::AudioParameterChoice*> (active))
        defaultValue = (float) juce::roundToInt (plainDefault (*division));
    else if (auto* time = dynamic_cast<juce::AudioParameterFloat*> (active))
        defaultValue = plainDefault (*time);
    else
        return;

    // The write is wrapped in its own gesture so the host sees one change. The synchronous
    // setValue afterwards runs onValueChange with the knob's new value.
    active->beginChangeGesture();
    active->setValueNotifyingHost (active->convertTo0to1 (defaultValue));
    active->endChangeGesture();
    timeKnob.setValue ((double) defaultValue, juce::sendNotificationSync);
}

//==============================================================================
void SFXView::installDecayHandlers()
{
    // The knob works in seconds over DecayReadoutRange, not over the parameter's 0..1.
    const DecayReadoutRange seconds;
    decayKnob.setNormalisableRange ({ (double) seconds.start, (double) seconds.end, (double) seconds.interval,
                                      (double) seconds.skew, false });
    decayKnob.textFromValueFunction = [] (double v) { return juce::String (v, 2) + " s"; };
    decayKnob.valueFromTextFunction = [] (const juce::String& text)
    {
        // Typed text is clamped to 0.1..10 seconds.
        return juce::jlimit (0.1, 10.0, text.trimStart().getDoubleValue());
    };

    auto* decay = parameter (ParameterIds::reverbRackDecay);
    if (decay == nullptr)
        return;

    decayKnob.onValueChange = [this, decay]
    {
        // updatingDecayKnob stops values that this view sets itself from being written back to the
        // host.
        if (! updatingDecayKnob)
            decay->setValueNotifyingHost (decay->convertTo0to1 (decayReadoutToProportion ((float) decayKnob.getValue())));
    };
    decayKnob.onDragStart = [decay] { decay->beginChangeGesture(); };
    decayKnob.onDragEnd = [decay] { decay->endChangeGesture(); };
    // Writes the default in its own gesture, then shows it without writing again.
    decayKnob.onReset = [this, decay]
    {
        decay->beginChangeGesture();
        decay->setValueNotifyingHost (decay->getDefaultValue());
        decay->endChangeGesture();
        setDecayKnobQuietly (decayReadoutFromProportion (plainDefault (*decay)));
    };

    // Reached only when the decay parameter exists.
    setDecayKnobQuietly (decayReadoutFromProportion (tree.getRawParameterValue (ParameterIds::reverbRackDecay)->load()));
}

void SFXView::setDecayKnobQuietly (float seconds)
{
    // The guard is restored when this scope ends, even if setValue throws.
    const juce::ScopedValueSetter<bool> quiet (updatingDecayKnob, true);
    decayKnob.setValue ((double) seconds, juce::dontSendNotification);
}

void SFXView::updateDecayReadout (juce::uint32 nowMs)
{
    if (! decayKnob.isMouseButtonDown())
        if (const auto* raw = tree.getRawParameterValue (ParameterIds::reverbRackDecay))
        {
            const float seconds = decayReadoutFromProportion (raw->load());
            // The small tolerance keeps the timer from resetting the knob over float rounding on
            // every tick.
            if (std::abs ((double) seconds - decayKnob.getValue()) > 0.0001)
                setDecayKnobQuietly (seconds);
        }

    for (auto& overlay : overlays)
        if (overlay != nullptr)
            overlay->tick (nowMs);
}

//==============================================================================
void SFXView::updateStereoModeVisuals()
{
    auto* delayStereoButton = getButton (delayStereo);
    if (delayStereoButton == nullptr)
        return;

    // With mono output the switch is forced off and disabled, whatever the parameter holds.
    const bool monoOutput = processor.hasMonoOutput();
    const auto* stereo = tree.getRawParameterValue (ParameterIds::delayRackStereoMode);
    const bool on = stereo != nullptr && stereo->load() > 0.5f && ! monoOutput;

    auto& inner = delayStereoButton->getInnerButton();
    inner.setToggleState (on, juce::dontSendNotification);
    delayStereoButton->setEnabled (! monoOutput);
    inner.setEnabled (! monoOutput);
    delayStereoButton->repaint();
}

void SFXView::repaintPrePostButton()
{
    if (auto* button = getButton (chorusPrePost))
        button->repaint();
}

void SFXView::toggleReverbDevCard()
{
    if (reverbDevCard != nullptr)
    {
        // After the move below, reverbDevCard is null, so the next toggle builds a fresh card. A
        // shared_ptr is used because the callback must be copyable.
        removeChildComponent (reverbDevCard.get());
        // The card may be closing from its own Close click, still inside the button's
        // handler: it goes with the next message, not under the running handler.
        juce::MessageManager::callAsync ([closed = std::shared_ptr<ReverbDevCard> (std::move (reverbDevCard))] {});
        return;
    }

    // The card's close action calls back into this toggle, which takes the first branch and
    // removes it.
    reverbDevCard = std::make_unique<ReverbDevCard> (processor, [this] { toggleReverbDevCard(); });
    reverbDevCard->setVisible (true);
    addChildComponent (reverbDevCard.get());
    // Places the new card before it is brought to the front.
    resized();
    reverbDevCard->toFront (false);
}
