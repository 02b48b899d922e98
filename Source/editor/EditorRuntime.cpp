/*
 * Runs the live editor: teardown, the timer tick, parameter and state listeners, keyboard
 * shortcuts, tab switching, the tuner overlay and the info card. A parameter change off the
 * message thread only sets its bit in pendingParameterRefreshes, which the next tick takes and
 * applies. A change on the message thread is posted through callAsync instead, and both paths end
 * in applyParameterRefresh. The destructor sets editorClosing first, and every deferred path
 * checks it, so no late call acts on a half-destroyed editor.
 */
#include "JoxtramAudioProcessorEditor.h"

#include "Amp7170DevPanel.h"
#include "AmpView.h"
#include "CabView.h"
#include "DialogKit.h"
#include "EditorLookAndFeels.h"
#include "EditorOverlays.h"
#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "Palette.h"
#include "ParameterIds.h"
#include "PedalsView.h"
#include "PresetBar.h"
#include "PresetImpl.h"
#include "SFXView.h"
#include "SharedMenu.h"
#include "TunerComponent.h"
#include "UiFeedback.h"

#include <cwctype>

namespace
{
const char* const websiteAddress = "https://zyrlab.com/joxtram";
const char* const manualAddress = "https://zyrlab.com/manuals";

// Returns an id's position in the listened list, or -1. That position is also the id's bit in
// pendingParameterRefreshes.
int listenedIndexOf (const juce::String& parameterID)
{
    const auto& ids = JoxtramAudioProcessorEditor::getListenedParameterIds();
    for (size_t i = 0; i < std::size (ids); ++i)
        if (parameterID == ids[i])
            return (int) i;
    return -1;
}

// Changes of these need nothing beyond what their attachments do.
bool needsNoRefresh (const juce::String& id)
{
    using namespace ParameterIds;
    return id == cabBypass || id == dynaCompMode || id == joxOn || id == delayRackOn || id == reverbRackOn || id == chorusRackOn;
}

// The info card's buttons: the header's flat look at a smaller size, with a click flash,
// and a dimmed text while a toggle is off.
class InfoCardButtonLookAndFeel : public PresetSelectorButtonLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getMontserratMediumFont (15.0f); }

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool highlighted, bool down) override
    {
        PresetSelectorButtonLookAndFeel::drawButtonBackground (g, b, c, highlighted, down);
        // The flash is laid over the base background with the same 12-pixel rounding, at up to 60%
        // opacity.
        const float flash = getClickFlashAmount (b);
        if (flash > 0.0f)
        {
            g.setColour (Palette::flashGrey.withAlpha (flash * 0.6f));
            g.fillRoundedRectangle (b.getLocalBounds().toFloat(), 12.0f);
        }
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool) override
    {
        // Only toggle buttons dim. SHORTCUTS drops to 45% white while off; the link buttons always
        // draw at full white.
        const bool dim = b.getClickingTogglesState() && ! b.getToggleState();
        g.setColour (juce::Colours::white.withAlpha (dim ? 0.45f : 1.0f));
        g.setFont (getTextButtonFont (b, b.getHeight()));
        g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
    }
};

InfoCardButtonLookAndFeel& infoCardButtonLookAndFeel()
{
    // One instance is shared by every info card, and each card clears it from its children in its
    // destructor.
    static InfoCardButtonLookAndFeel instance;
    return instance;
}
} // namespace

//==============================================================================
// The card behind the logo: the product and its version, the shortcut switch and the
// maker's pages. Escape or a click beside it closes it.
class JoxtramAudioProcessorEditor::InfoCard : public ZyrJoxModalContent
{
public:
    InfoCard (JoxtramAudioProcessorEditor& e, std::function<void()> closeFn)
        : editor (e), close (std::move (closeFn))
    {
        // The card has a fixed size, which DialogHost centres in the editor.
        setSize (368, 236);

        name.setText ("JOXTRAM", juce::dontSendNotification);
        name.setFont (getJostFont (34.0f));
        name.setJustificationType (juce::Justification::centred);
        name.setColour (juce::Label::textColourId, juce::Colour (0xFFF2F0E9));

        version.setText (JucePlugin_VersionString, juce::dontSendNotification);
        version.setFont (getMontserratMediumFont (16.0f));
        version.setJustificationType (juce::Justification::centred);
        version.setColour (juce::Label::textColourId, juce::Colour (0xFF8E8E8E));

        hint.setText ("P A C S  pages     M  amp channel     T  tuner", juce::dontSendNotification);
        hint.setFont (getMontserratMediumFont (13.0f));
        hint.setJustificationType (juce::Justification::centred);
        hint.setColour (juce::Label::textColourId, juce::Colour (0xFF8E8E8E));

        for (auto* label : { &name, &version, &hint })
        {
            label->setInterceptsMouseClicks (false, false);
            label->setLookAndFeel (&getZyrGlobalLookAndFeel());
            addAndMakeVisible (label);
        }

        shortcuts.setClickingTogglesState (true);
        // The switch starts from the setting saved in the state tree.
        shortcuts.setToggleState (editor.getUiShortcutsEnabled(), juce::dontSendNotification);
        shortcuts.onClick = [this]
        {
            triggerClickFlash (shortcuts);
            // The setting flips first, and the switch is then set from it rather than from its own
            // click toggle, so the two can't drift apart.
            editor.setUiShortcutsEnabled (! editor.getUiShortcutsEnabled());
            shortcuts.setToggleState (editor.getUiShortcutsEnabled(), juce::dontSendNotification);
            refreshHint();
            shortcuts.repaint();
        };
        website.onClick = [this]
        {
            triggerClickFlash (website);
            // A link opens only through the editor's openUrl hook; without the hook the button
            // just flashes.
            if (editor.openUrl)
                editor.openUrl (juce::URL (websiteAddress));
        };
        manual.onClick = [this]
        {
            triggerClickFlash (manual);
            if (editor.openUrl)
                editor.openUrl (juce::URL (manualAddress));
        };

        for (auto* button : { &shortcuts, &website, &manual })
        {
            // Each button is named after its caption. None takes focus, so Escape and Return keep
            // going to the host.
            button->setName (button->getButtonText());
            button->setWantsKeyboardFocus (false);
            button->setLookAndFeel (&infoCardButtonLookAndFeel());
            addHoverFade (*button, false);
            addAndMakeVisible (button);
        }
        refreshHint();
    }

    ~InfoCard() override
    {
        // Looks are cleared from every child before the members are destroyed.
        for (auto* c : getChildren())
            c->setLookAndFeel (nullptr);
    }

    // Return is declined, so only Command+Return reaches the card through the host.
    bool acceptsReturnKey() const override { return false; }
    void handleEscapeKey() override { closeLater(); }

    void closeLater()
    {
        // Closing is posted rather than run here, because it destroys this card and its host. The
        // closer is copied into the lambda so it stays valid after the card is gone.
        juce::MessageManager::callAsync ([fn = close] { if (fn) fn(); });
    }

    void resized() override
    {
        name.setBounds (16, 22, getWidth() - 32, 44);
        version.setBounds (16, 66, getWidth() - 32, 22);
        const int w = 104, gap = 12, y = 112;
        // Three 104-wide buttons with 12-pixel gaps take 336 pixels, so in the 368-wide card they
        // start at x = 16.
        const int x0 = (getWidth() - (3 * w + 2 * gap)) / 2;
        shortcuts.setBounds (x0, y, w, 40);
        website.setBounds (x0 + w + gap, y, w, 40);
        manual.setBounds (x0 + 2 * (w + gap), y, w, 40);
        hint.setBounds (16, 172, getWidth() - 32, 36);
    }

private:
    void refreshHint()
    {
        // The shortcut hint fades to 40% while shortcuts are off.
        hint.setAlpha (shortcuts.getToggleState() ? 1.0f : 0.4f);
    }

    JoxtramAudioProcessorEditor& editor;
    std::function<void()> close;
    juce::Label name, version, hint;
    juce::TextButton shortcuts { "SHORTCUTS" }, website { "WEBSITE" }, manual { "MANUAL" };
};

void JoxtramAudioProcessorEditor::showInfoCard()
{
    auto* host = showDialog (nullptr);
    host->onClose = makeDialogCloser (*host);
    auto card = std::make_unique<InfoCard> (*this, host->onClose);
    auto* cardPtr = card.get();
    // From here the host owns the card. A veil click closes it by the same posted path as Escape.
    host->onVeilClick = [cardPtr] { cardPtr->closeLater(); };
    host->setContent (std::move (card));
}

//==============================================================================
JoxtramAudioProcessorEditor::~JoxtramAudioProcessorEditor()
{
    // This is set first, so listener callbacks, posted refreshes and dialog closers already queued
    // do nothing from here on.
    editorClosing.store (true);
    stopTimer();
    tooltipWindow.reset();

    zyrLAB::presets::dismissSharedMenu();
    if (presetController != nullptr)
    {
        auto* bar = presetController->getBar();
        // The editor listens to the bar's mouse events, so that listener goes before the bar can
        // go.
        bar->removeMouseListener (this);
        // The bar's look goes before the controller that owns the bar.
        bar->setLookAndFeel (nullptr);
    }

    // UI feedback kept for this editor is purged before its components are destroyed.
    purgeUiFeedbackFor (*this);
    closeAllDialogs();

    // The header controls lose their looks before the members are destroyed.
    for (juce::Component* c : { (juce::Component*) &tunerButton, (juce::Component*) &monoStereoButton,
                                (juce::Component*) &logoButton, (juce::Component*) &inputKnob,
                                (juce::Component*) &gateKnob, (juce::Component*) &outputKnob })
        c->setLookAndFeel (nullptr);

    // Both kinds of listener are removed before the members they would reach are destroyed.
    for (const auto* id : getListenedParameterIds())
        joxtramProcessor.apvts.removeParameterListener (id, this);
    joxtramProcessor.removeChangeListener (this);

    // Gone before the views they sit over; the tuner keeps running for the next editor.
    tunerPanel.reset();
    tunerClickCatcher.reset();
}

//==============================================================================
void JoxtramAudioProcessorEditor::timerCallback()
{
    joxtramProcessor.updateIdleMeters();
    dispatchPendingParameterRefreshes();
    refreshPresetName();
    checkForDefaultPreset();

    const auto now = juce::Time::getMillisecondCounter();

    const int ins = joxtramProcessor.getTotalNumInputChannels(), outs = joxtramProcessor.getTotalNumOutputChannels();
    // A change of bus layout is caught by polling the channel counts. The effects page and the
    // mono/stereo switch follow it.
    if (ins != lastTotalInputs || outs != lastTotalOutputs)
    {
        lastTotalInputs = ins;
        lastTotalOutputs = outs;
        if (sfxView != nullptr)
        {
            sfxView->updateStereoModeVisuals();
            sfxView->resized();
        }
        refreshMonoStereoButton();
    }

    // This is the time since the last tick in seconds. The first tick uses 1/60, and the value is
    // clamped to 0..0.1 so a stall can't make animations jump. The difference is read as signed,
    // so a counter that goes backwards gives 0; for example, 16 ms gives 0.016 and 250 ms gives
    // 0.1.
    const float dt = lastAnimationTick == 0 ? 1.0f / 60.0f
                                            : juce::jlimit (0.0f, 0.1f, (float) (juce::int32) (now - lastAnimationTick) / 1000.0f);
    lastAnimationTick = now;
    advanceHoverFades (dt);
    repaintActiveClickFlashes();
    repaintActiveTransitions();

    for (auto* readout : { inputReadout.get(), gateReadout.get(), outputReadout.get() })
        if (readout != nullptr)
            readout->tick (now);

    if (sfxView != nullptr && sfxView->isVisible())
        sfxView->updateDecayReadout (now);

    updateMeterDisplay();

    // Each meter repaints only when what it shows has moved.
    if (inputMeterDisplay != inputMeterRequested && ! inputMeterArea.isEmpty())
    {
        inputMeterRequested = inputMeterDisplay;
        repaint (inputMeterArea);
    }
    if (outputMeterDisplay != outputMeterRequested && ! outputMeterArea.isEmpty())
    {
        outputMeterRequested = outputMeterDisplay;
        repaint (outputMeterArea);
    }

    // While the preset bar flash runs, its area is repainted on every tick.
    if (presetBarFlashStart != 0)
        repaint (getPresetBarArea());

    // The cab page animates only while it is the page on show.
    if (cabView != nullptr && cabView->isVisible())
        cabView->animate (now, joxtramProcessor.getUnmudActivity());
}

//==============================================================================
void JoxtramAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    if (editorClosing.load())
        return;

    const int index = listenedIndexOf (parameterID);
    // Ids that aren't listened to, and those whose attachments already cover the change, stop
    // here.
    if (index < 0 || needsNoRefresh (parameterID))
        return;

    // Off the message thread (the audio thread under automation) nothing is allocated or
    // locked: the change is marked and the next timer tick applies it.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Each listened id owns one bit, so several changes to the same id before a tick are
        // applied once.
        pendingParameterRefreshes.fetch_or (1u << index);
        return;
    }

    // The safe pointer and the closing check cover an editor deleted before the posted call runs.
    juce::MessageManager::callAsync ([editor = safeThis, index]
    {
        if (auto* e = editor.getComponent())
            if (! e->editorClosing.load())
                e->applyParameterRefresh (index);
    });
}

void JoxtramAudioProcessorEditor::dispatchPendingParameterRefreshes()
{
    // exchange takes and clears the bits in one step, so a change marked during the loop waits for
    // the next tick and isn't lost. For example, bits 0b101 apply indices 0 and 2.
    auto bits = pendingParameterRefreshes.exchange (0);
    for (int i = 0; bits != 0; ++i, bits >>= 1)
        if ((bits & 1u) != 0)
            applyParameterRefresh (i);
}

void JoxtramAudioProcessorEditor::repaintChildArea (juce::Component* child)
{
    // A child's bounds are in its parent's coordinates, so they are converted to the editor's
    // before repainting; a child with no parent is skipped.
    if (child != nullptr && child->getParentComponent() != nullptr)
        repaint (getLocalArea (child->getParentComponent(), child->getBounds()));
}

void JoxtramAudioProcessorEditor::applyParameterRefresh (int listenedIndex)
{
    const auto& ids = getListenedParameterIds();
    // An out-of-range index does nothing.
    if (listenedIndex < 0 || listenedIndex >= (int) std::size (ids))
        return;
    const juce::String id (ids[(size_t) listenedIndex]);

    if (id == ParameterIds::channelSwitch)
    {
        refreshAmpChannel();
    }
    else if (id == ParameterIds::kleanPowerAmp6L6 || id == ParameterIds::amp7170PowerAmp6L6)
    {
        if (ampView != nullptr)
        {
            ampView->refreshPowerAmpLabel();
            ampView->repaint();
        }
    }
    else if (id == ParameterIds::chorusRackPrePost)
    {
        if (sfxView != nullptr)
            sfxView->repaintPrePostButton();
    }
    else if (id.startsWith ("tabBypass"))
    {
        refreshTabBypassStates();
        if (id == ParameterIds::tabBypassAmp && ampView != nullptr)
            ampView->repaint();
    }
    else if (id == ParameterIds::cab1On || id == ParameterIds::cab2On)
    {
        if (cabView != nullptr)
        {
            cabView->onCabPowerChanged();
            cabView->refreshBlendControl();
        }
    }
    else if (id == ParameterIds::cabEqBypass || id == ParameterIds::unmudOn)
    {
        if (cabView != nullptr)
        {
            // The EQ button is synced before refreshEqState. The EQ switch area is repainted on
            // both sides of that refresh, and the UNMUD switch area after it.
            cabView->syncEqButton();
            repaintChildArea (cabView->getEqSwitch());
            cabView->refreshEqState();
            repaintChildArea (cabView->getEqSwitch());
            repaintChildArea (cabView->getUnmudSwitch());
        }
    }
    else if (id == ParameterIds::delayRackStereoMode)
    {
        if (sfxView != nullptr)
            sfxView->updateStereoModeVisuals();
    }
    else if (id == ParameterIds::monoStereoMode)
    {
        refreshMonoStereoButton();
    }
    else if (id == ParameterIds::delayRackSync || id == ParameterIds::delayRackTime || id == ParameterIds::delayRackDivision)
    {
        if (sfxView != nullptr)
            sfxView->refreshDelayTimeDisplay();
    }
    else if (id == ParameterIds::overdrivePedalVintageMode)
    {
        if (pedalsView != nullptr)
            pedalsView->repaint();
    }
}

void JoxtramAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the processor's own broadcasts are handled.
    if (source != &joxtramProcessor)
        return;

    refreshPresetName();
    if (cabView != nullptr)
    {
        // A host state may have changed what the cab slots play.
        cabView->refreshSelectorsFromProcessor();
        cabView->refreshEqState();
        cabView->repaint();
    }
}

//==============================================================================
bool JoxtramAudioProcessorEditor::getUiShortcutsEnabled() const
{
    // A missing property reads as true, so shortcuts start on.
    return (bool) joxtramProcessor.apvts.state.getProperty ("uiShortcutsEnabled", true);
}

void JoxtramAudioProcessorEditor::setUiShortcutsEnabled (bool enabled)
{
    joxtramProcessor.apvts.state.setProperty ("uiShortcutsEnabled", enabled, nullptr);
}

bool JoxtramAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Behind an open dialog the shortcuts rest; the dialog has the keys it uses.
    if (! openDialogs.empty())
        return false;

    // Letters are lower-cased from the low 16 bits of the character. The keys g, o, t and i work
    // even with shortcuts off, while m, p, a, c and s need them on.
    const auto c = (juce::juce_wchar) key.getTextCharacter();
    const auto lower = (juce::juce_wchar) std::towlower ((wint_t) (c & 0xFFFF));
    const bool shortcuts = getUiShortcutsEnabled();

    if (lower == 'g')
    {
        developerToggle = ! developerToggle;
        updateAmp7170DevPanelVisibility();
        return true;
    }
    if (lower == 'o')
    {
        if (sfxView != nullptr)
            sfxView->toggleReverbDevCard();
        return true;
    }
    if (c == 't' || c == 'T')
    {
        toggleTuner();
        return true;
    }
    if (shortcuts && (c == 'm' || c == 'M'))
    {
        flipSwitchParameter (ParameterIds::channelSwitch);
        return true;
    }
    if (shortcuts && (c == 'p' || c == 'P'))
    {
        showTab (pedalsTab);
        return true;
    }
    if (c == 'i' || c == 'I')
    {
        if (ampView != nullptr)
            ampView->toggleAdvancedCard();
        return true;
    }
    if (shortcuts && (c == 'a' || c == 'A'))
    {
        showTab (ampsTab);
        return true;
    }
    if (shortcuts && (c == 'c' || c == 'C'))
    {
        showTab (cabsTab);
        return true;
    }
    if (shortcuts && (c == 's' || c == 'S'))
    {
        showTab (sfxTab);
        return true;
    }
    return false;
}

//==============================================================================
void JoxtramAudioProcessorEditor::showTab (int index)
{
    // An out-of-range index clamps to the first or last tab, and the chosen tab is saved in the
    // state tree.
    index = juce::jlimit (0, (int) tabButtons.size() - 1, index);
    currentTab = index;
    joxtramProcessor.apvts.state.setProperty ("uiLastTab", index, nullptr);

    int i = 0;
    // Only the page at index is made visible; every other page is hidden.
    for (auto* view : getPageViews())
        if (view != nullptr)
            view->setVisible (i++ == index);

    juce::Rectangle<int> tabsArea;
    for (auto* tab : tabButtons)
    {
        tab->repaint();
        tabsArea = tabsArea.isEmpty() ? tab->getBounds() : tabsArea.getUnion (tab->getBounds());
    }
    updateAmp7170DevPanelVisibility();
    // The repaint reaches 32 pixels above and below the union of the tabs.
    repaint (tabsArea.withY (tabsArea.getY() - 32).withHeight (tabsArea.getHeight() + 64));
}

void JoxtramAudioProcessorEditor::flipSwitchParameter (const juce::String& parameterID)
{
    if (auto* flag = dynamic_cast<juce::AudioParameterBool*> (joxtramProcessor.apvts.getParameter (parameterID)))
    {
        // The flip is wrapped in a gesture so the host sees one change. An unknown id or a
        // non-bool parameter does nothing.
        flag->beginChangeGesture();
        flag->setValueNotifyingHost (flag->get() ? 0.0f : 1.0f);
        flag->endChangeGesture();
    }
}

void JoxtramAudioProcessorEditor::refreshTabBypassStates()
{
    auto isOn = [this] (const char* id)
    {
        auto* raw = joxtramProcessor.apvts.getRawParameterValue (id);
        // A missing parameter counts as not bypassed; a value above 0.5 counts as on.
        return raw != nullptr && raw->load() > 0.5f;
    };

    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setBypassed (isOn (HeaderLayout::tabs[i]->parameterId));
}

void JoxtramAudioProcessorEditor::refreshAmpChannel()
{
    auto* raw = joxtramProcessor.apvts.getRawParameterValue (ParameterIds::channelSwitch);
    // A missing channel switch reads as 0, and above 0.5 is passed to bindChannel as true.
    const float c = raw != nullptr ? raw->load() : 0.0f;
    if (ampView != nullptr)
    {
        ampView->bindChannel (c > 0.5f);
        ampView->refreshPowerAmpLabel();
        ampView->resized();
        ampView->repaint();
    }
    updateAmp7170DevPanelVisibility();
}

void JoxtramAudioProcessorEditor::updateAmp7170DevPanelVisibility()
{
    if (amp7170DevPanel == nullptr)
        return;

    auto* raw = joxtramProcessor.apvts.getRawParameterValue (ParameterIds::channelSwitch);
    // The panel shows only with the G toggle on, the amps tab open and the channel switch above
    // 0.5. When hidden it gets empty bounds.
    const bool shown = developerToggle && currentTab == ampsTab && raw != nullptr && raw->load() > 0.5f;
    amp7170DevPanel->setVisible (shown);
    if (shown)
    {
        // The panel covers the top 60% of the editor; for example, a 700-high editor gives 420.
        amp7170DevPanel->setBounds (0, 0, getWidth(), juce::roundToInt ((float) getHeight() * 0.6f));
        amp7170DevPanel->toFront (false);
        // The tuner and any dialog stay above it.
        bringOverlaysToFront();
        repaint (amp7170DevPanel->getBounds());
    }
    else
    {
        amp7170DevPanel->setBounds (0, 0, 0, 0);
    }
}

void JoxtramAudioProcessorEditor::refreshMonoStereoButton()
{
    // Stereo needs at least two inputs and two outputs. Otherwise the switch is disabled and shows
    // M whatever the parameter holds.
    const bool enabled = joxtramProcessor.getTotalNumInputChannels() >= 2 && joxtramProcessor.getTotalNumOutputChannels() >= 2;
    auto* raw = joxtramProcessor.apvts.getRawParameterValue (ParameterIds::monoStereoMode);
    const bool on = enabled && raw != nullptr && (int) raw->load() == 1;
    monoStereoButton.setEnabled (enabled);
    monoStereoButton.setToggleState (on, juce::dontSendNotification);
    monoStereoButton.setButtonText (on ? "S" : "M");
}

//==============================================================================
void JoxtramAudioProcessorEditor::toggleTuner()
{
    if (tunerPanel != nullptr)
    {
        // Closing remembers the mute state for the next open, and unmutes the processor so the
        // tuner's mute doesn't outlast the panel.
        tunerMuteMemory = tunerPanel->getMuteButton().getToggleState();
        if (tunerClickCatcher != nullptr)
        {
            removeChildComponent (tunerClickCatcher.get());
            tunerClickCatcher.reset();
        }
        removeChildComponent (tunerPanel.get());
        tunerPanel.reset();
        joxtramProcessor.stopTuner();
        joxtramProcessor.setTunerMute (false);
    }
    else
    {
        // The catcher is added before the panel so it sits underneath; a click on it runs
        // toggleTuner and closes both.
        tunerClickCatcher = std::make_unique<OverlayClickCatcher> ([this] { toggleTuner(); });
        addAndMakeVisible (tunerClickCatcher.get());
        tunerClickCatcher->setBounds (getLocalBounds());

        auto& p = joxtramProcessor;
        tunerPanel = std::make_unique<TunerComponent> ([&p] { return readTunerReading (p); }, [this] { toggleTuner(); });
        tunerPanel->getReference = [&p] { return p.getTunerReference(); };
        // The reference pitch is clamped to 390..470 Hz before it reaches the processor.
        tunerPanel->setReference = [&p] (float hz) { p.setTunerReference (juce::jlimit (390.0f, 470.0f, hz)); };
        tunerPanel->setFastModeCallbacks ([&p] { return p.getTunerFastMode(); },
                                          [&p] (bool on) { p.setTunerFastMode (on); });
        tunerPanel->getMuteButton().setToggleState (tunerMuteMemory, juce::dontSendNotification);
        tunerPanel->repaint();
        // The last mute state is restored both on the button and in the processor.
        p.setTunerMute (tunerMuteMemory);
        tunerPanel->onMuteChanged = [this] (bool muted)
        {
            tunerMuteMemory = muted;
            joxtramProcessor.setTunerMute (muted);
        };

        addAndMakeVisible (tunerPanel.get());
        // The panel is a fixed 608 by 400, centred in the editor.
        tunerPanel->setBounds ((getWidth() - 608) / 2, (getHeight() - 400) / 2, 608, 400);
        // Focus moves to the editor so its key handling, such as T to close the tuner, keeps
        // working.
        takeKeyboardFocusWhenShowing();
        p.startTuner();
    }

    tunerButton.setToggleState (tunerPanel != nullptr, juce::dontSendNotification);
    bringOverlaysToFront();
    repaint();
}

void JoxtramAudioProcessorEditor::takeKeyboardFocusWhenShowing()
{
    // Focus can only be taken once the editor is on screen.
    if (isShowing())
    {
        focusWanted = false;
        grabKeyboardFocus();
    }
    else
    {
        // Otherwise the request is kept until visibilityChanged or parentHierarchyChanged finds
        // the editor showing.
        focusWanted = true;
    }
}

void JoxtramAudioProcessorEditor::visibilityChanged()
{
    if (focusWanted && isShowing())
        takeKeyboardFocusWhenShowing();
}

void JoxtramAudioProcessorEditor::parentHierarchyChanged()
{
    if (focusWanted && isShowing())
        takeKeyboardFocusWhenShowing();
}

//==============================================================================
void JoxtramAudioProcessorEditor::refreshPresetName()
{
    // An empty preset path is shown as Factory/Default.
    auto key = joxtramProcessor.getCurrentPresetPath().trim();
    if (key.isEmpty())
        key = "Factory/Default";
    const bool modified = joxtramProcessor.isPresetModified();

    // The preset bar is updated only when the key or the modified mark has changed.
    if (presetController != nullptr && (key != displayedPresetKey || modified != displayedPresetModified))
    {
        displayedPresetKey = key;
        displayedPresetModified = modified;
        presetController->setCurrentPreset (key, modified);
    }
}

void JoxtramAudioProcessorEditor::checkForDefaultPreset()
{
    // The processor installs the factory presets on its first tick; an editor opened
    // before that lists them once the default preset is there.
    if (! pendingDefaultPresetCheck || presetController == nullptr || presetProvider == nullptr)
        return;

    // Finding the preset folder reads the desktop's folder settings: about every two
    // seconds; a look at the file itself is cheap enough for every tick.
    if (defaultPresetCheckTicks-- <= 0)
    {
        // The folder is looked up again only after this counter runs down from 125 ticks.
        defaultPresetCheckTicks = 125;
        defaultPresetFile = presetProvider->getRootFolder().getChildFile ("Factory").getChildFile ("Default.zyr");
    }

    if (! defaultPresetFile.existsAsFile())
        return;

    pendingDefaultPresetCheck = false;
    presetController->refresh();
    // The rescan clears the mark: the processor's preset and mark are shown again.
    displayedPresetKey.clear();
    refreshPresetName();
}

void JoxtramAudioProcessorEditor::refreshAfterStateChange()
{
    // This runs after a new state lands. It flashes the preset bar, marks the cab EQ dirty, and
    // refreshes every display that is derived from state.
    startPresetBarFlash();
    joxtramProcessor.markCabEqDirty();
    refreshTabBypassStates();
    refreshAmpChannel();
    if (ampView != nullptr)
    {
        ampView->refreshPowerAmpLabel();
        ampView->repaint();
    }
    if (sfxView != nullptr)
        sfxView->refreshDelayTimeDisplay();
    if (cabView != nullptr)
    {
        cabView->onCabPowerChanged();
        cabView->refreshBlendControl();
        cabView->syncEqButton();
        repaintChildArea (cabView->getEqSwitch());
        cabView->refreshEqState();
    }
    repaint();
}
