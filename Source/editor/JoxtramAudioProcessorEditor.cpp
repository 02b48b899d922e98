/*
 * Builds the plugin window: a header with the preset bar, page tabs, input/gate/output knobs,
 * level meters and the tuner, mono/stereo and logo buttons, above four page views of which showTab
 * picks one. The constructor must create the preset provider, the look-and-feels and every view
 * before setSize, since the resize that setSize can trigger positions all of them from
 * HeaderLayout through PageArt::area. Parameter and processor listeners keep the controls in step
 * with the processor, and a 16 ms timer drives meter smoothing. paint draws a cached background
 * scaled to the window, HeaderMarks draws the tab dot, logo and tuner icon over the header
 * controls, and paintOverChildren draws the fading flash on the preset bar.
 */
#include "JoxtramAudioProcessorEditor.h"

#include "Amp7170DevPanel.h"
#include "AmpView.h"
#include "BinaryData.h"
#include "CabView.h"
#include "EditorLookAndFeels.h"
#include "EditorOverlays.h"
#include "Fonts.h"
#include "HeaderLayout.h"
#include "JoxtramAudioProcessor.h"
#include "PageArt.h"
#include "Palette.h"
#include "ParameterIds.h"
#include "PedalsView.h"
#include "PresetBar.h"
#include "PresetImpl.h"
#include "SFXView.h"
#include "TunerComponent.h"
#include "UiFeedback.h"

#include <cmath>
#include <string_view>

namespace
{
// ImageCache hands back its cached copy for the same data, and an invalid image if the data cannot
// be decoded, which the drawing code checks with isValid.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// One item for each page, in the order of the editor's Tab values.
template <typename Item, typename... Items>
std::array<Item*, JoxtramAudioProcessorEditor::numTabs> onePerPage (Items*... items)
{
    // getPageViews passes four views here, so numTabs is four; a page added to Tab without its
    // item here fails to compile.
    static_assert (sizeof... (Items) == JoxtramAudioProcessorEditor::numTabs,
                   "one item for each page, in the order of JoxtramAudioProcessorEditor::Tab");
    return { { items... } };
}

// The header table's tabs whose bypass the editor does not listen to.
constexpr int unlistenedTabBypasses()
{
    // Compares the ID strings' contents through string_view, not their pointers, so that this can
    // run at compile time for the static_assert below.
    int missing = 0;
    for (const auto* tab : HeaderLayout::tabs)
    {
        bool listened = false;
        for (const auto* id : JoxtramAudioProcessorEditor::listenedParameterIds)
            listened = listened || std::string_view (id) == std::string_view (tab->parameterId);
        missing += listened ? 0 : 1;
    }
    return missing;
}
} // namespace

static_assert (std::size (JoxtramAudioProcessorEditor::listenedParameterIds) <= 32,
               "one bit per listened parameter in pendingParameterRefreshes: widen it before listening to more");
static_assert (unlistenedTabBypasses() == 0,
               "a tab's picture follows its page's bypass: list the bypass in listenedParameterIds");

std::array<juce::Component*, JoxtramAudioProcessorEditor::numTabs> JoxtramAudioProcessorEditor::getPageViews() const
{
    // Pedals, amp, cab, sfx: index i is also tabButtons[i] and HeaderLayout::tabs[i].
    return onePerPage<juce::Component> (pedalsView.get(), ampView.get(), cabView.get(), sfxView.get());
}

juce::Rectangle<int> JoxtramAudioProcessorEditor::getPresetBarArea() noexcept
{
    return PageArt::area (HeaderLayout::presetBar.bounds);
}

//==============================================================================
JoxtramAudioProcessorEditor::HeaderMarks::HeaderMarks (JoxtramAudioProcessorEditor& e) : editor (e)
{
    // Presses, focus and screen readers pass to the header controls this lies over.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
}

void JoxtramAudioProcessorEditor::HeaderMarks::paint (juce::Graphics& g)
{
    // The marks are placed in the editor's coordinates.
    g.setOrigin (-getPosition());

    // Most repaints cover a meter or a control only: what lies outside them is skipped.
    if (auto* tab = editor.tabButtons[(size_t) editor.currentTab])
    {
        // The dot sits at a place derived from the current tab's box, so it moves with the
        // selected tab.
        const auto dot = PageArt::area (HeaderLayout::dotOver (PageArt::box (tab->getBounds())));
        if (g.clipRegionIntersects (dot))
        {
            g.setColour (juce::Colours::white);
            g.fillEllipse (dot.toFloat());
        }
    }

    const auto& logoButton = editor.logoButton;
    if (editor.logoImage.isValid() && g.clipRegionIntersects (logoButton.getBounds()))
    {
        const auto area = logoButton.getBounds();
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // Keeps the high-quality resampling from drawing outside the button's pixels.
            g.reduceClipRegion (area);
            g.drawImage (editor.logoImage, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        // Below 0.001 the shade would be invisible, so it is skipped; at full hover it reaches 0.8
        // alpha.
        const float hover = getHoverFadeAmount (logoButton, logoButton.isMouseOver (true));
        if (hover > 0.001f)
        {
            g.setColour (Palette::hoverShade.withAlpha (0.8f * hover));
            g.fillRect (area);
        }
    }

    const auto iconSize = (float) HeaderLayout::tunerIconSize;
    // A fixed-size square centred on the tuner button, whatever the button's own size.
    const auto iconArea = juce::Rectangle<float> (iconSize, iconSize).withCentre (editor.tunerButton.getBounds().toFloat().getCentre());
    if (editor.tunerIcon.isValid() && g.clipRegionIntersects (iconArea.getSmallestIntegerContainer()))
    {
        // An image is drawn at the current colour's opacity: the logo's shade must not
        // dim the icon.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (editor.tunerIcon, iconArea, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
JoxtramAudioProcessorEditor::JoxtramAudioProcessorEditor (JoxtramAudioProcessor& p)
    : juce::AudioProcessorEditor (p), joxtramProcessor (p)
{
    safeThis = this;
    // The default opens links in the system browser; the member can be replaced.
    openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    backgroundImage = loadImage (BinaryData::JOX_Z0_BG_png, BinaryData::JOX_Z0_BG_pngSize);
    logoImage = PageArt::load (HeaderLayout::logo.art);
    tunerIcon = PageArt::load (HeaderLayout::tuner.art);

    knobLookAndFeel = std::make_unique<MasterKnobLookAndFeel>();

    presetProvider = std::make_unique<PresetImpl> (p);
    // Hooked before the controller is made, so that any state the controller applies from then on
    // refreshes the editor.
    presetProvider->onStateApplied = [this] { refreshAfterStateChange(); };
    presetController = makePresetController (*presetProvider, *this);
    auto* presetBar = presetController->getBar();
    // A press on the bar's own background (not on its buttons) reaches mouseDown.
    presetBar->addMouseListener (this, false);
    presetBarLookAndFeel = makePresetBarLookAndFeel();
    presetBar->setLookAndFeel (presetBarLookAndFeel.get());
    // The controller's scan may have picked another preset than the processor plays.
    displayedPresetKey.clear();
    refreshPresetName();

    pedalsView = std::make_unique<PedalsView> (p);
    ampView = std::make_unique<AmpView> (p);
    // The cab page reuses the master knob look, so knobLookAndFeel must already exist.
    cabView = std::make_unique<CabView> (p, *knobLookAndFeel);
    // Presets choose and read the cab selectors through the page.
    presetProvider->cabView = cabView->makePresetAccess();
    sfxView = std::make_unique<SFXView> (p);
    amp7170DevPanel = std::make_unique<Amp7170DevPanel> (p);
    for (auto* view : getPageViews())
        addAndMakeVisible (view);
    // Added hidden; updateAmp7170DevPanelVisibility shows it when needed.
    addChildComponent (amp7170DevPanel.get());

    const auto buttons = onePerPage<TabButton> (&pedalsTabButton, &ampsTabButton, &cabsTabButton, &sfxTabButton);
    // Order is Tab order, which lines each button up with HeaderLayout::tabs[i] for its images and
    // bypass ID.
    tabButtons.assign (buttons.begin(), buttons.end());
    for (auto* tab : tabButtons)
        addAndMakeVisible (tab);

    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setImages (PageArt::load (HeaderLayout::tabs[i]->offArt), PageArt::load (HeaderLayout::tabs[i]->art));

    addAndMakeVisible (tunerButton);
    tunerButton.setLookAndFeel (&getPresetSelectorButtonLookAndFeel());
    tunerButton.setClickingTogglesState (true);
    tunerButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    tunerButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    tunerButton.setButtonText ({});
    tunerButton.setWantsKeyboardFocus (false);
    tunerButton.onClick = [this] { toggleTuner(); };

    addHoverFade (tunerButton, true);
    addHoverFade (monoStereoButton, true);
    addHoverFade (logoButton, false);

    addAndMakeVisible (logoButton);
    logoButton.setWantsKeyboardFocus (false);
    logoButton.setButtonText ({});
    // The button draws nothing itself; HeaderMarks paints the logo and its hover shade over it.
    logoButton.setLookAndFeel (&getNoDrawLookAndFeel());
    logoButton.setClickingTogglesState (false);
    logoButton.onClick = [this] { showInfoCard(); };

    setWantsKeyboardFocus (true);

    setupKnob (inputKnob, inputLabel, "INPUT");
    setupKnob (gateKnob, gateLabel, "GATE");
    setupKnob (outputKnob, outputLabel, "OUTPUT");

    // Each readout takes its text from the parameter, so it shows the parameter's own formatting.
    inputReadout = std::make_unique<SliderValueReadout> (inputKnob, inputLabel,
                                                         [this] { return parameterText (ParameterIds::inputGain); },
                                                         true, "INPUT", 1.5, 0.15);
    gateReadout = std::make_unique<SliderValueReadout> (gateKnob, gateLabel,
                                                        [this] { return parameterText (ParameterIds::gateThreshold); },
                                                        true, "GATE", 1.5, 0.15);
    outputReadout = std::make_unique<SliderValueReadout> (outputKnob, outputLabel,
                                                          [this] { return parameterText (ParameterIds::outputGain); },
                                                          true, "OUTPUT", 1.5, 0.15);

    // A knob stays lit while it is dragged. At the drag's end the hold goes and the
    // pointer alone decides: a hold kept while the pointer was over the knob would
    // outlast the pointer leaving the window, which sends the knob no further event.
    for (auto* knob : { &inputKnob, &gateKnob, &outputKnob })
    {
        // The callback already on the knob is captured by value and runs first, so wrapping keeps
        // it.
        knob->onDragStart = [knob, previous = knob->onDragStart]
        {
            if (previous)
                previous();
            holdHoverFade (*knob, true);
        };
        knob->onDragEnd = [knob, previous = knob->onDragEnd]
        {
            if (previous)
                previous();
            holdHoverFade (*knob, false);
        };
    }

    addAndMakeVisible (monoStereoButton);
    monoStereoButton.setClickingTogglesState (true);
    monoStereoButton.setLookAndFeel (&getPresetSelectorButtonLookAndFeel());
    monoStereoButton.getProperties().set ("suppressToggleOverlay", true);
    monoStereoButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    monoStereoButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    monoStereoButton.setWantsKeyboardFocus (false);
    // onClick is assigned after this first refresh, so the refresh cannot call it.
    refreshMonoStereoButton();
    monoStereoButton.onClick = [this]
    {
        const bool stereo = monoStereoButton.getToggleState();
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (joxtramProcessor.apvts.getParameter (ParameterIds::monoStereoMode)))
        {
            const auto& range = choice->getNormalisableRange();
            // The stereo state becomes choice index 1 and mono index 0, snapped to the range and
            // then normalised; with two choices, stereo writes 1.0.
            choice->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (stereo ? 1.0f : 0.0f)));
        }
        monoStereoButton.setButtonText (stereo ? "S" : "M");
    };
    // Registered here alone; the loop below skips this ID so it is not added again.
    joxtramProcessor.apvts.addParameterListener (ParameterIds::monoStereoMode, this);

    // Over every header control; the overlays opened later lie above it.
    addAndMakeVisible (headerMarks);

    for (int i = 0; i < (int) tabButtons.size(); ++i)
    {
        auto* tab = tabButtons[(size_t) i];
        const juce::String bypassId (HeaderLayout::tabs[(size_t) i]->parameterId);
        tab->onClick = [this, i] { showTab (i); };
        // The ID is copied into the lambda as a String, so each tab flips its own bypass.
        tab->onBypassToggle = [this, bypassId] { flipSwitchParameter (bypassId); };
        // A double-click goes through the same bypass path as the tab's own toggle.
        tab->onDoubleClick = [tab] { if (tab->onBypassToggle) tab->onBypassToggle(); };
    }
    refreshTabBypassStates();

    auto& apvts = joxtramProcessor.apvts;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // A knob whose parameter is absent is left unattached instead of attached to a missing ID.
    if (apvts.getParameter (ParameterIds::inputGain) != nullptr)
        inputAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::inputGain, inputKnob);
    if (apvts.getParameter (ParameterIds::outputGain) != nullptr)
        outputAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::outputGain, outputKnob);
    if (apvts.getParameter (ParameterIds::gateThreshold) != nullptr)
        gateAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::gateThreshold, gateKnob);

    for (const auto* id : getListenedParameterIds())
        if (juce::String (id) != ParameterIds::monoStereoMode)
            apvts.addParameterListener (id, this);

    // Lets the processor's broadcasts reach the editor as well as single-parameter changes.
    joxtramProcessor.addChangeListener (this);

    auto state = apvts.state;
    // With no stored tab the amp page (index 1) opens; a stored 7 with four tabs is clamped to 3.
    const int storedTab = juce::jlimit (0, (int) tabButtons.size() - 1, (int) state.getProperty ("uiLastTab", 1));
    // Writes the default only on a first open, so a stored false is kept.
    if (! state.hasProperty ("uiShortcutsEnabled"))
        state.setProperty ("uiShortcutsEnabled", true, nullptr);

    showTab (storedTab);
    refreshAmpChannel();
    updateAmp7170DevPanelVisibility();
    ampView->refreshPowerAmpLabel();
    ampView->repaint();
    // Run again after showTab, which may change what the tab pictures depend on.
    refreshTabBypassStates();
    sfxView->refreshDelayTimeDisplay();

    // Seeded now so the timer's first frame measures elapsed time from here.
    lastAnimationTick = juce::Time::getMillisecondCounter();
    setOpaque (true);
    // About 60 frames a second, the same rate the meter code assumes when it has no earlier tick.
    startTimer (16);
    // Last, since resizing lays out every child made above.
    setSize (editorWidth, editorHeight);

    // The knobs and faders carry tooltips; they show only with a tooltip window in the editor.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);

    // An editor reopened while the tuner runs shows it again.
    if (joxtramProcessor.isTunerRunning() && tunerPanel == nullptr)
        toggleTuner();
}

void JoxtramAudioProcessorEditor::setupKnob (InteractiveSlider& knob, juce::Label& label, const juce::String& caption)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The look-and-feel is created before the first setupKnob call in the constructor.
    knob.setLookAndFeel (knobLookAndFeel.get());
    addHoverFade (knob, false);
    // True stops the knob at the ends of the arc instead of wrapping round.
    knob.setRotaryParameters (threeQuarterArcStart, threeQuarterArcEnd, true);

    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setText (caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setFont (getMontserratMediumFont (18.0f));
}

juce::String JoxtramAudioProcessorEditor::parameterText (const juce::String& parameterID) const
{
    // A missing parameter gives an empty string.
    if (auto* parameter = joxtramProcessor.apvts.getParameter (parameterID))
        return parameter->getCurrentValueAsText();
    return {};
}

//==============================================================================
void JoxtramAudioProcessorEditor::rebuildBackgroundCache()
{
    const int width = getWidth(), height = getHeight();
    if (! backgroundImage.isValid() || width < 1 || height < 1)
    {
        backgroundCache = {};
        return;
    }
    // The cache is rebuilt only when the editor's size changes.
    if (backgroundCache.isValid() && backgroundCache.getWidth() == width && backgroundCache.getHeight() == height)
        return;

    backgroundCache = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (backgroundCache);
    g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // A centred crop of the picture with the editor's aspect, stretched over the editor.
    const float sw = (float) backgroundImage.getWidth(), sh = (float) backgroundImage.getHeight();
    const float aspect = (float) width / (float) height;
    // Crops the picture's wider side. For a 1920 x 1080 picture in a 1000 x 500 editor (aspect
    // 2.0), 1.78 < 2.0, so the crop is (0, 60, 1920, 960): full width, a centred strip of height.
    const auto crop = sw / sh > aspect
        ? juce::Rectangle<int> (juce::roundToInt ((sw - sh * aspect) / 2.0f), 0, juce::roundToInt (sh * aspect), (int) sh)
        : juce::Rectangle<int> (0, juce::roundToInt ((sh - sw / aspect) / 2.0f), (int) sw, juce::roundToInt (sw / aspect));
    g.drawImage (backgroundImage, 0, 0, width, height, crop.getX(), crop.getY(), crop.getWidth(), crop.getHeight());
}

void JoxtramAudioProcessorEditor::resized()
{
    rebuildBackgroundCache();

    namespace header = HeaderLayout;
    // Index 0 is the input meter and index 1 the output meter, as paint reads them.
    inputMeterArea = PageArt::area (header::meters[0]->bounds);
    outputMeterArea = PageArt::area (header::meters[1]->bounds);

    inputKnob.setBounds (PageArt::area (header::serving (ParameterIds::inputGain).bounds));
    gateKnob.setBounds (PageArt::area (header::serving (ParameterIds::gateThreshold).bounds));
    outputKnob.setBounds (PageArt::area (header::serving (ParameterIds::outputGain).bounds));
    for (auto [knob, label] : { std::pair<juce::Slider*, juce::Label*> { &inputKnob, &inputLabel },
                                { &gateKnob, &gateLabel }, { &outputKnob, &outputLabel } })
        label->setBounds (PageArt::area (header::captionOf (PageArt::box (knob->getBounds()))));

    if (presetController != nullptr)
    {
        auto* bar = presetController->getBar();
        bar->setBounds (getPresetBarArea());
        // The bar's style takes a size derived from its height: a 40 px bar gives 16, never less
        // than 1.
        stylePresetBar (*bar, juce::jmax (1, juce::roundToInt ((float) bar->getHeight() / 2.5f)));
    }

    monoStereoButton.setBounds (PageArt::area (header::monoStereo.bounds));
    tunerButton.setBounds (PageArt::area (header::tuner.bounds));
    logoButton.setBounds (PageArt::area (header::logo.bounds));
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setBounds (PageArt::area (header::tabs[i]->bounds));
    // Clamped so a window shorter than the header gives non-negative page heights below.
    headerMarks.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), headerHeight));

    const int top = juce::jmin (getHeight(), headerHeight);
    for (auto* view : getPageViews())
        view->setBounds (0, top, getWidth(), getHeight() - top);
    sfxView->updateStereoModeVisuals();
    // Called directly since setBounds calls resized only when the size changes, and the stereo
    // visuals just set may need a new layout.
    sfxView->resized();

    if (tunerClickCatcher != nullptr)
        tunerClickCatcher->setBounds (getLocalBounds());
    if (tunerPanel != nullptr)
        tunerPanel->setBounds ((getWidth() - 608) / 2, (getHeight() - 400) / 2, 608, 400);
    amp7170DevPanel->setBounds (0, 0, getWidth(), juce::roundToInt ((float) getHeight() * 0.6f));
    updateAmp7170DevPanelVisibility();
    refreshMonoStereoButton();
    for (auto& host : openDialogs)
        host->setBounds (getLocalBounds());
    // Last, so the overlays opened later stay above the children just laid out.
    bringOverlaysToFront();
}

//==============================================================================
void JoxtramAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only the part being repainted: drawing the whole picture into a small clip first
    // builds an edge table the height of the editor.
    const auto area = g.getClipBounds().getIntersection (backgroundCache.getBounds());
    // A valid cache outside the clip draws nothing; only a missing cache falls back to black.
    if (backgroundCache.isValid() && ! area.isEmpty())
        g.drawImage (backgroundCache, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     area.getX(), area.getY(), area.getWidth(), area.getHeight());
    else if (! backgroundCache.isValid())
        g.fillAll (juce::Colours::black);

    // Each meter is painted only when the repaint touches its area.
    for (auto [meterArea, level] : { std::pair<juce::Rectangle<int>, float> { inputMeterArea, inputMeterDisplay },
                                     { outputMeterArea, outputMeterDisplay } })
        if (g.clipRegionIntersects (meterArea))
            drawLevelMeter (g, meterArea, level);
}

void JoxtramAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The 7170 developer panel covers the header: nothing of the header is drawn over it
    // (a preset-bar flash under it still ends).
    const bool devPanelShown = amp7170DevPanel != nullptr && amp7170DevPanel->isVisible();
    if (devPanelShown)
        g.excludeClipRegion (amp7170DevPanel->getBounds());

    // While the panel is shown the elapsed time is still checked, so the flash ends even though it
    // is hidden.
    if (presetBarFlashStart != 0 && (devPanelShown || g.clipRegionIntersects (getPresetBarArea())))
    {
        // The unsigned difference cast to int32 stays correct across the counter's wraparound; at
        // 150 ms the alpha is 0.3 × 0.5 = 0.15.
        const auto t = (float) (juce::int32) (juce::Time::getMillisecondCounter() - presetBarFlashStart);
        if (t < 300.0f)
        {
            g.setColour (Palette::flashGrey.withAlpha (juce::jlimit (0.0f, 1.0f, 0.3f * (1.0f - t / 300.0f))));
            g.fillRoundedRectangle (getPresetBarArea().toFloat(), 12.0f);
        }
        else
        {
            // Zero marks no flash running.
            presetBarFlashStart = 0;
        }
    }
}

void JoxtramAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // A press on the preset bar's own background flashes it.
    if (presetController != nullptr && e.eventComponent == presetController->getBar())
        startPresetBarFlash();
}

std::unique_ptr<zyrLAB::presets::Controller> JoxtramAudioProcessorEditor::makePresetController (PresetImpl& provider,
                                                                                                  juce::Component& parent)
{
    using zyrLAB::presets::Controller;

    Controller::Options options;
    options.fileExtension = ".zyr";
    options.categorySeparator = "/";

    // The style record's own values are the header's: "FF383838" bar, 12 px corners,
    // "FFF2F0E9" text, "FF4C4C4C" list with "FF1C1C1C" and "FF8E8E8E" rows, 28 px rows,
    // 15 rows, 220 ms reopen guard, a 0.4 flash rising 50 ms and fading 300 ms.
    return std::make_unique<Controller> (provider, parent, Controller::Style {}, options);
}

void JoxtramAudioProcessorEditor::startPresetBarFlash()
{
    // Kept at 1 or more, since a counter reading of 0 would read as no flash.
    presetBarFlashStart = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    repaint (getPresetBarArea());
}

//==============================================================================
void JoxtramAudioProcessorEditor::updateMeterDisplay()
{
    // The first tick assumes one 60 Hz frame; after that, elapsed seconds are clamped to 0–0.25,
    // so a 20 ms gap gives 0.02 and a 2 s stall only 0.25.
    const auto now = juce::Time::getMillisecondCounter();
    float dt = lastMeterTick == 0 ? 1.0f / 60.0f
                                  : juce::jlimit (0.0f, 0.25f, (float) (juce::int32) (now - lastMeterTick) * 0.001f);
    if (! std::isfinite (dt))
        dt = 1.0f / 60.0f;
    lastMeterTick = now;

    // Each meter keeps its own hold time, passed by reference.
    inputMeterDisplay = smoothMeterLevel (dt, inputMeterDisplay, joxtramProcessor.getInputMeterLevel(), inputMeterHold);
    outputMeterDisplay = smoothMeterLevel (dt, outputMeterDisplay, joxtramProcessor.getOutputMeterLevel(), outputMeterHold);
}

void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, float level)
{
    const auto r = area.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colour (0xFF2D2D2D));
    g.fillRoundedRectangle (r, 3.0f);

    // NaN or infinite levels draw as empty; the level is clamped to 0–1.
    const float l = juce::jlimit (0.0f, 1.0f, std::isfinite (level) ? level : 0.0f);
    const float m = h * l;
    // A fill of half a pixel or less is skipped, leaving the empty track.
    if (m <= 0.5f)
        return;

    // The fill grows up from the bottom: a level of 0.25 in a 100 px meter fills the lowest 25 px.
    const auto fill = juce::Rectangle<float> (x, y + h - m, w, m);
    juce::Path path;
    path.addRoundedRectangle (fill, 3.0f);

    // Quiet levels are faint: alpha runs from 0.18 at silence to 1 at full; level 0.5 gives 0.59,
    // or 150.
    const auto alpha = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.18f + 0.82f * l) * 255.0f);
    const auto red = juce::Colour (0xFFC01C2C).withAlpha (alpha);
    const auto white = juce::Colours::white.withAlpha (alpha);
    // The gradient spans the whole meter, not just the fill, so a height keeps its colour as the
    // level moves.
    juce::ColourGradient gradient (red, x + w / 2.0f, y, white, x + w / 2.0f, y + h, false);
    // Stops at 8 and 24 px from the top: in a 100 px meter, red to 0.08, shading to white by 0.24,
    // white below.
    gradient.addColour (juce::jlimit (0.0, 1.0, 8.0 / (double) juce::jmax (h, 1.0f)), red);
    gradient.addColour (juce::jlimit (0.0, 1.0, 24.0 / (double) juce::jmax (h, 1.0f)), white);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (fill.getSmallestIntegerContainer());
    g.setGradientFill (gradient);
    g.fillPath (path);
}

float smoothMeterLevel (float dt, float current, float target, float& hold)
{
    // Both levels are clamped to 0–1, with NaN or infinity as 0.
    current = std::isfinite (current) ? juce::jlimit (0.0f, 1.0f, current) : 0.0f;
    target = std::isfinite (target) ? juce::jlimit (0.0f, 1.0f, target) : 0.0f;

    if (current <= target)
    {
        // Each rise or steady frame resets the peak hold to 0.1 s.
        hold = 0.1f;
    }
    else if (hold > 0.0f)
    {
        hold = juce::jmax (0.0f, hold - dt);
        // While the hold lasts, a falling level is kept at its current value; once it runs out,
        // the release starts.
        target = current;
    }

    // 40 ms to rise, 420 ms to fall.
    const float tau = current < target ? 0.04f : 0.42f;
    // With dt = 0.016, k is about 0.33 rising and 0.037 falling; dt = 0 gives k = 0 and no change.
    float k = 1.0f - std::exp (-dt / tau);
    k = std::isfinite (k) ? juce::jlimit (0.0f, 1.0f, k) : 1.0f;

    float v = current + (target - current) * k;
    // Rate limits: at most 24 per second up and 5 per second down, 0.384 and 0.08 per 16 ms frame.
    v = juce::jmin (v, current + 24.0f * dt);
    v = juce::jmax (v, current - 5.0f * dt);

    // Within 0.002 the value snaps to the target, so the exponential approach ends.
    if (std::abs (v - target) <= 0.002f)
        v = target;
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}
