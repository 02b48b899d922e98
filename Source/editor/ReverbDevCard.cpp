/*
 * Builds the reverb developer card: a scrolling list of labelled slider rows, one per entry of
 * cardRows and each bound to its parameter, under two lines that estimate the core decay and the
 * audible tail, beside a debug toggle and a close button. A compile-time check keeps cardRows
 * matched to JOXTRAM_REVERB_DEV_PARAMETERS plus six of the reverb's own parameters. estimate turns
 * raw parameter values into seconds and keeps no state. refreshEstimates feeds it from the tree at
 * construction and on a 66 ms timer, then writes the two lines. resized sizes the content to the
 * rows, and Content::resized stacks them on a fixed pitch.
 */
#include "ReverbDevCard.h"

#include "DecayMapping.h"
#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "ParameterIds.h"

#include <iterator>
#include <string_view>

namespace
{
using RowSpec = SFXView::ReverbDevCard::RowSpec;

// The card's rows, top to bottom. The reverb's own decay, predelay, filters, tail and mix
// sit among the developer parameters where a voicing session reaches for them.
constexpr RowSpec cardRows[] {
    { ParameterIds::reverbRackDecay, "Main Decay" },
    { ParameterIds::reverbRackDevLiteFeedbackCeiling, "Lite Feedback Ceiling" },
    { ParameterIds::reverbRackDevLiteTailExtSend, "Tail Ext Send" },
    { ParameterIds::reverbRackDevLiteTailExtMix, "Tail Ext Mix" },
    { ParameterIds::reverbRackDevLiteTailExtDelayMs, "Tail Ext Delay (ms)" },
    { ParameterIds::reverbRackDevLiteLoopAp2Ms, "Lite Loop AP2 (ms)" },
    { ParameterIds::reverbRackDevLiteLoopAp2Gain, "Lite Loop AP2 Gain" },
    { ParameterIds::reverbRackDevLiteLoopAp3Ms, "Lite Loop AP3 (ms)" },
    { ParameterIds::reverbRackDevLiteLoopAp3Gain, "Lite Loop AP3 Gain" },
    { ParameterIds::reverbRackDevLiteSideApMs, "Lite Side AP (ms)" },
    { ParameterIds::reverbRackDevLiteTapLMs, "Lite Tap L (ms)" },
    { ParameterIds::reverbRackDevLiteInputDrive, "Lite Input Drive" },
    { ParameterIds::reverbRackDevLiteHadamardFlavor, "Lite Hadamard Flavor" },
    { ParameterIds::reverbRackDevLiteInputAp3Ms, "Lite Input AP3 (ms)" },
    { ParameterIds::reverbRackDevLiteInputAp3Gain, "Lite Input AP3 Gain" },
    { ParameterIds::reverbRackDevLiteDecayMinSeconds, "Lite Decay Min Seconds" },
    { ParameterIds::reverbRackDevLiteDecayMidSeconds, "Lite Decay Mid Seconds" },
    { ParameterIds::reverbRackDevLiteDecayMaxSeconds, "Lite Decay Max Seconds" },
    { ParameterIds::reverbRackDevLiteBassMult, "Lite LF Decay Mult" },
    { ParameterIds::reverbRackDevLiteBassXover, "Lite LF Xover" },
    { ParameterIds::reverbRackDevLiteTailExtRt60, "Tail Ext RT60 (s)" },
    { ParameterIds::reverbRackDevLiteTailExtDamping, "Tail Ext Damping" },
    { ParameterIds::reverbRackDevLiteTailExtDiffusion, "Tail Ext Diffusion" },
    { ParameterIds::reverbRackPredelay, "Main Predelay (ms)" },
    { ParameterIds::reverbRackHpf, "Main HPF (Hz)" },
    { ParameterIds::reverbRackLpf, "Main LPF (Hz)" },
    { ParameterIds::reverbRackShimmer, "Main Tail" },
    { ParameterIds::reverbRackMix, "Main Mix (%)" },
    { ParameterIds::reverbRackDevLiteFeedbackFloor, "Lite Feedback Floor" },
    { ParameterIds::reverbRackDevLiteLoopMs, "Lite Loop Length (ms)" },
    { ParameterIds::reverbRackDevLiteBandwidth, "Lite Bandwidth" },
    { ParameterIds::reverbRackDevLiteDamping, "Lite Damping" },
    { ParameterIds::reverbRackDevLiteInputTone, "Lite Input Tone" },
    { ParameterIds::reverbRackDevLiteTailTone, "Lite Tail Tone" },
    { ParameterIds::reverbRackDevLiteOutputTone, "Lite Output Tone" },
    { ParameterIds::reverbRackDevLiteSideTone, "Lite Side Tone" },
    { ParameterIds::reverbRackDevLiteVoicing, "Lite Voicing" },
    { ParameterIds::reverbRackDevLiteEarlyMix, "Lite Early Mix" },
    { ParameterIds::reverbRackDevLiteEarlyDiffusion, "Lite Early Diffusion" },
    { ParameterIds::reverbRackDevLiteLateDiffusion, "Lite Late Diffusion" },
    { ParameterIds::reverbRackDevLiteModRate, "Lite Mod Rate" },
    { ParameterIds::reverbRackDevLiteModDepth, "Lite Mod Depth" },
    { ParameterIds::reverbRackDevLiteLfoDepthMs, "Lite LFO Depth (ms)" },
    { ParameterIds::reverbRackDevLiteWet, "Lite Wet Level" },
    { ParameterIds::reverbRackDevLiteDry, "Lite Dry Level" },
    { ParameterIds::reverbRackDevLiteWidth, "Lite Width" },
    { ParameterIds::reverbRackDevLiteAttack, "Lite Attack" },
    { ParameterIds::reverbRackDevLiteLayoutSeed, "Lite Layout Seed" },
    { ParameterIds::reverbRackDevLiteAperture, "Lite Aperture" },
    { ParameterIds::reverbRackDevLiteInputAp1Ms, "Lite Input AP1 (ms)" },
    { ParameterIds::reverbRackDevLiteInputAp1Gain, "Lite Input AP1 Gain" },
    { ParameterIds::reverbRackDevLiteInputAp2Ms, "Lite Input AP2 (ms)" },
    { ParameterIds::reverbRackDevLiteInputAp2Gain, "Lite Input AP2 Gain" },
    { ParameterIds::reverbRackDevLiteTapRMs, "Lite Tap R (ms)" },
    { ParameterIds::reverbRackDevLiteLoopAp1Ms, "Lite Loop AP1 (ms)" },
    { ParameterIds::reverbRackDevLiteLoopAp1Gain, "Lite Loop AP1 Gain" },
    { ParameterIds::reverbRackDevLiteSideApGain, "Lite Side AP Gain" },
    { ParameterIds::reverbRackDevLiteEarlyTap1Ms, "Lite Early Tap1 (ms)" },
    { ParameterIds::reverbRackDevLiteEarlyTap2Ms, "Lite Early Tap2 (ms)" },
    { ParameterIds::reverbRackDevLiteEarlyTap3Ms, "Lite Early Tap3 (ms)" },
    { ParameterIds::reverbRackDevLiteEarlyTap4Ms, "Lite Early Tap4 (ms)" },
    { ParameterIds::reverbRackDevLiteEarlyGainA, "Lite Early Gain A" },
    { ParameterIds::reverbRackDevLiteEarlyGainB, "Lite Early Gain B" },
    { ParameterIds::reverbRackDevLiteEarlyGainC, "Lite Early Gain C" },
    { ParameterIds::reverbRackDevLiteEarlyGainD, "Lite Early Gain D" },
    { ParameterIds::reverbRackDevLiteEarlyPolarity, "Lite Early Polarity" },
    { ParameterIds::reverbRackDevLiteSeasonTapMs, "Lite Season Tap1 (ms)" },
    { ParameterIds::reverbRackDevLiteSeasonMix, "Lite Season Mix1" },
    { ParameterIds::reverbRackDevLiteSeasonTap2Ms, "Lite Season Tap2 (ms)" },
    { ParameterIds::reverbRackDevLiteSeasonMix2, "Lite Season Mix2" },
    { ParameterIds::reverbRackDevLiteSeasonPolarity, "Lite Season Polarity" },
    { ParameterIds::reverbRackDevLiteOutputPolarity, "Lite Output Polarity" },
};

// Each developer parameter of the reverb's list has exactly one row, and every other row is
// one of the reverb's own parameters: a parameter added to the list, or one left out here,
// stops the build.
constexpr bool sameId (std::string_view a, std::string_view b) noexcept { return a == b; }

// Counts the rows whose id has the same text as id. string_view compares characters, not pointers,
// so two separate copies of one id string still match.
constexpr int rowsNaming (const char* id) noexcept
{
    int n = 0;
    for (const auto& row : cardRows)
        n += sameId (row.parameterID, id) ? 1 : 0;
    return n;
}

constexpr bool everyDeveloperParameterHasOneRow() noexcept
{
    int developerRows = 0;
// JOXTRAM_REVERB_DEV_PARAMETERS expands this once per developer parameter: the check fails unless
// exactly one row names that parameter, and each one named is counted.
#define JOXTRAM_CHECK_DEV_ROW(id, ...)                \
    if (rowsNaming (ParameterIds::id) != 1)          \
        return false;                                \
    ++developerRows;
    JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_CHECK_DEV_ROW)
#undef JOXTRAM_CHECK_DEV_ROW

    constexpr const char* reverbsOwn[] { ParameterIds::reverbRackDecay, ParameterIds::reverbRackPredelay, ParameterIds::reverbRackHpf,
                                         ParameterIds::reverbRackLpf, ParameterIds::reverbRackShimmer, ParameterIds::reverbRackMix };
    // The reverb's six own parameters must each have exactly one row as well.
    for (const char* id : reverbsOwn)
        if (rowsNaming (id) != 1)
            return false;

    // With every listed id found once, the sizes must agree, which rules out extra rows naming
    // anything else and any id listed twice in the macro. Here the 72 rows minus the six own ones
    // leave 66 developer entries that the macro has to name.
    return developerRows + (int) std::size (reverbsOwn) == (int) std::size (cardRows);
}

static_assert (everyDeveloperParameterHasOneRow(),
               "each row of JOXTRAM_REVERB_DEV_PARAMETERS needs one row in cardRows (its place and label), as do the reverb's own six");
} // namespace

// Copied from cardRows once, on the first call, in card order; the returned reference stays valid
// for the rest of the program.
const std::vector<SFXView::ReverbDevCard::RowSpec>& SFXView::ReverbDevCard::getRowSpecs()
{
    static const std::vector<RowSpec> specs (std::begin (cardRows), std::end (cardRows));
    return specs;
}

//==============================================================================
SFXView::ReverbDevCard::Estimate SFXView::ReverbDevCard::estimate (const EstimateInputs& in)
{
    Estimate e;
    // An out-of-range decay is clamped, so the percentage in the text stays between 0 and 100.
    e.decay = juce::jlimit (0.0f, 1.0f, in.decay);

    const auto times = floodDev::orderedDecayTimes (in.decayMinSeconds, in.decayMidSeconds, in.decayMaxSeconds);
    e.coreSeconds = mapDecayKnobToSeconds (e.decay, times.minSeconds, times.midSeconds, times.maxSeconds);

    // The tail extender joins in above a decay of 0.35, on a smooth step.
    using safeFloat::clampf;
    const auto t = juce::jlimit (0.0f, 1.0f, (e.decay - 0.35f) / 0.65f);
    // Example: a decay of 0.675 gives t = 0.5 and a smooth step of 3t² − 2t³ = 0.5; at or below
    // 0.35 the step is 0, and at 1 it is 1. With send 1, mix 1 and RT60 4 (if these lie inside
    // their floodDev ranges), full decay adds 1 × 1 × 1 × 0.225 × 4 = 0.9 s.
    const auto extension = (3.0f - 2.0f * t) * t * t
                           * clampf (in.tailExtSend, floodDev::TailExtSend.start, floodDev::TailExtSend.end)
                           * clampf (in.tailExtMix, floodDev::TailExtMix.start, floodDev::TailExtMix.end)
                           * 0.225f * clampf (in.tailExtRt60, floodDev::TailExtRt60.start, floodDev::TailExtRt60.end);

    // Predelay counts for at most 0.3 s and the extender for at most 6 s. With 50 ms of predelay,
    // a 2.0 s core and 0.9 s of extension, the tail is 0.05 + 2.0 + 0.9 = 2.95 s. The outer floor
    // keeps a negative core from giving a negative tail.
    e.tailSeconds = juce::jmax (0.0f, juce::jlimit (0.0f, 0.3f, in.predelayMs * 0.001f) + e.coreSeconds
                                          + juce::jlimit (0.0f, 6.0f, extension));
    return e;
}

juce::String SFXView::ReverbDevCard::coreDecayText (const Estimate& e)
{
    // Reads, for example, "Core RT60 target: 2.00 s  (Decay=67.5%)": seconds to two decimals and
    // the decay as a percentage to one.
    return "Core RT60 target: " + juce::String (e.coreSeconds, 2) + " s" + "  (Decay=" + juce::String (e.decay * 100.0f, 1) + "%)";
}

juce::String SFXView::ReverbDevCard::audibleTailText (const Estimate& e)
{
    return "Estimated audible tail: " + juce::String (e.tailSeconds, 2) + " s" + "  (Predelay + core + extender estimate)";
}

//==============================================================================
SFXView::ReverbDevCard::ReverbDevCard (JoxtramAudioProcessor& p, std::function<void()> closeFn)
    : onClose (std::move (closeFn)), processor (p)
{
    // White at the given alpha byte, used by the card's softer texts, the scroll thumb and the
    // debug label.
    const auto soft = [] (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); };

    title.setText ("REVERB DEV LAB", juce::dontSendNotification);
    title.setFont (getMontserratBoldFont (22.0f));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setColour (juce::Label::textColourId, juce::Colours::white);

    for (auto [line, alpha] : { std::pair<juce::Label*, juce::uint8> { &coreDecayLine, 0xEB }, { &audibleTailLine, 0xC7 } })
    {
        line->setFont (getMontserratMediumFont (14.0f));
        line->setJustificationType (juce::Justification::centredLeft);
        line->setColour (juce::Label::textColourId, soft (alpha));
    }

    debugSwitch.setColour (juce::ToggleButton::textColourId, soft (0xEB));

    closeButton.onClick = [this]
    {
        // The rack page may destroy the card from here: nothing of it is touched after.
        if (onClose)
            onClose();
    };

    // content is a member, so the viewport is told not to own it; the destructor takes it back
    // out.
    viewport.setViewedComponent (&content, false);
    // Only a vertical scroll bar is shown, because rows are sized to the visible width rather than
    // scrolling sideways.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setOpaque (false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, soft (0x59));
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (title);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (viewport);
    addAndMakeVisible (coreDecayLine);
    addAndMakeVisible (audibleTailLine);
    addAndMakeVisible (debugSwitch);
    // With the debug parameter missing, the switch is still shown but bound to nothing.
    if (processor.apvts.getParameter (ParameterIds::reverbRackDevAudibleLengthDebug) != nullptr)
        debugAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.apvts, ParameterIds::reverbRackDevAudibleLengthDebug, debugSwitch);

    for (const auto& rowSpec : getRowSpecs())
        addRow (rowSpec);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour::fromString ("FF2C2C2C"));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

    // The lines are filled at once so they have text before the first tick; after that they
    // refresh every 66 ms, about fifteen times a second, on the message thread.
    refreshEstimates();
    startTimer (66);
}

SFXView::ReverbDevCard::~ReverbDevCard()
{
    // The timer stops first so no refresh runs on a card being torn down. The rows and their
    // attachments go while content still sits in the viewport, which is released last.
    stopTimer();
    rows.clear();
    viewport.setViewedComponent (nullptr, false);
}

void SFXView::ReverbDevCard::addRow (const RowSpec& rowSpec)
{
    // Each row lives behind a unique_ptr, so its slider and label keep their addresses as rows
    // grows; the attachment and content both hold on to them.
    auto& row = *rows.emplace_back (std::make_unique<Row>());
    row.parameterID = rowSpec.parameterID;

    row.name.setText (rowSpec.label, juce::dontSendNotification);
    row.name.setFont (getMontserratMediumFont (16.0f));
    row.name.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xEB));

    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 110, 24);
    row.slider.setScrollWheelEnabled (false);
    row.slider.setDragPixels (dragPixels, fineDragPixels);

    auto* parameter = processor.apvts.getParameter (rowSpec.parameterID);
    if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
    {
        // For float parameters, a reset sends the default value as one gesture, so the host sees
        // one complete change. getDefaultValue is reached through the base-class pointer, where
        // JUCE declares it public. It returns a normalised value, which is what
        // setValueNotifyingHost expects.
        row.slider.onReset = [floatParameter]
        {
            floatParameter->beginChangeGesture();
            floatParameter->setValueNotifyingHost (static_cast<juce::AudioProcessorParameter*> (floatParameter)->getDefaultValue());
            floatParameter->endChangeGesture();
        };
    }
    if (parameter != nullptr)
        row.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, row.slider, processor.apvts.undoManager);

    content.addAndMakeVisible (row.name);
    content.addAndMakeVisible (row.slider);
}

void SFXView::ReverbDevCard::refreshEstimates()
{
    auto& tree = processor.apvts;
    // The ids follow the fields of EstimateInputs, which the brace list below fills in declaration
    // order; reordering one without the other swaps the inputs.
    const char* const ids[] = { ParameterIds::reverbRackDecay, ParameterIds::reverbRackPredelay,
                                ParameterIds::reverbRackDevLiteDecayMinSeconds, ParameterIds::reverbRackDevLiteDecayMidSeconds,
                                ParameterIds::reverbRackDevLiteDecayMaxSeconds, ParameterIds::reverbRackDevLiteTailExtSend,
                                ParameterIds::reverbRackDevLiteTailExtMix, ParameterIds::reverbRackDevLiteTailExtRt60 };
    float v[std::size (ids)] {};
    for (size_t i = 0; i < std::size (ids); ++i)
    {
        const auto* raw = tree.getRawParameterValue (ids[i]);
        // If any of them is missing, the lines keep their last text, which stays empty until a
        // refresh has succeeded.
        if (raw == nullptr)
            return;
        v[i] = raw->load();
    }

    const auto e = estimate ({ v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] });
    coreDecayLine.setText (coreDecayText (e), juce::dontSendNotification);
    audibleTailLine.setText (audibleTailText (e), juce::dontSendNotification);
}

void SFXView::ReverbDevCard::timerCallback()
{
    refreshEstimates();
}

void SFXView::ReverbDevCard::paint (juce::Graphics& g)
{
    // A nearly opaque dark rounded panel, then a faint one-pixel outline inset by a pixel so the
    // stroke is not clipped at the edges.
    g.setColour (juce::Colour::fromString ("EE141414"));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2E));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 16.0f, 1.0f);
}

void SFXView::ReverbDevCard::resized()
{
    auto area = getLocalBounds().reduced (18);

    // The jmin limits keep each slice within what is left of the header. On an 800-wide card the
    // band is 764 wide, giving the title 320, the close button 110 and the debug switch the
    // remaining 334 instead of 380.
    auto band = area.removeFromTop (42);
    title.setBounds (band.removeFromLeft (juce::jmin (320, band.getWidth())));
    closeButton.setBounds (band.removeFromRight (juce::jmin (110, band.getWidth())));
    debugSwitch.setBounds (band.removeFromRight (juce::jmin (380, band.getWidth())));

    area.removeFromTop (6);
    // 46 pixels hold the two text lines: 22 for the core decay and the remaining 24 for the
    // audible tail.
    auto lines = area.removeFromTop (46);
    coreDecayLine.setBounds (lines.removeFromTop (22));
    audibleTailLine.setBounds (lines);

    area.removeFromTop (8);
    viewport.setBounds (area);

    // The height first, so the viewport has made room for its scroll bar when the width
    // is taken from what it shows.
    const auto height = (int) rows.size() * rowPitch + contentHeightPadding;
    content.setSize (content.getWidth(), height);
    content.setSize (viewport.getMaximumVisibleWidth(), height);
}

void SFXView::ReverbDevCard::Content::resized()
{
    // Rows start 20 pixels down and step by rowPitch, the same pitch resized uses for the content
    // height. Names span x 20 to 340. Sliders start at 350 and end 40 short of the right edge but
    // are never under 220 wide, so at w = 900 a slider is 510 wide, and at w = 500 it keeps 220
    // and runs past the edge.
    const auto w = getWidth();
    int y = 20;
    for (auto& row : card.rows)
    {
        row->name.setBounds (20, y, 320, 34);
        row->slider.setBounds (350, y, juce::jmax (220, w - 390), 34);
        y += rowPitch;
    }
}
