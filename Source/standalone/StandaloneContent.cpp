/*
 * Puts a banner bar above the plugin's editor in the standalone window, lays overlays (the audio
 * settings panel and a message card) over both, and routes the banner's mute, record and settings
 * buttons to the plugin holder and the window. The content sizes itself to the editor plus
 * barHeight, and the resizingToEditor flag stops an editor resize and the content resize it causes
 * from feeding each other. Messages are shown one at a time: showNotice queues while a card is up,
 * and closing a card shows the next queued one. The Banner listens to the holder's mute and
 * recording Values, refreshes its buttons and status text from them, and runs a 16 ms timer only
 * while a blink, fade or notice needs it.
 */
#include "StandaloneContent.h"

#include "Fonts.h"
#include "StandaloneSettings.h"
#include "UiFeedback.h"
#include "ZyrStandaloneWindow.h"

namespace juce::joxtram_standalone
{
StandaloneContent::StandaloneContent (ZyrStandaloneWindow& w)
    : owner (w)
{
    auto& holder = owner.getPluginHolder();
    banner = std::make_unique<Banner> (holder.getMuteValue(), holder.getRecordingStateValue());

    // With no processor the editor stays null, and the content takes a fixed default size plus the
    // bar.
    if (auto* processor = holder.getProcessor())
    {
        // A processor without its own editor gets JUCE's generic parameter editor.
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());
        else
            editor = std::make_unique<GenericAudioProcessorEditor> (*processor);
    }

    if (editor != nullptr)
    {
        // Listening to the editor lets its own size changes resize this component through
        // componentMovedOrResized.
        editor->addComponentListener (this);
        addAndMakeVisible (*editor);
        sizeToEditor();
    }
    else
    {
        setSize (992, 720 + barHeight);
    }

    // The banner is added after the editor, so it sits above it in z-order.
    addAndMakeVisible (*banner);

    banner->onMuteChanged = [this] (bool on) { muteClicked (on); };
    banner->onRecord = [this] { recordClicked(); };
    banner->onSettings = [this] { showAudioSettings(); };
}

// Overlays go first; the editor is then detached from this listener and reported through
// editorBeingDeleted before it is destroyed, and the banner goes last.
StandaloneContent::~StandaloneContent()
{
    messageDialog = nullptr;
    settingsHost = nullptr;

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        if (auto* processor = owner.getPluginHolder().getProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }

    banner = nullptr;
}

void StandaloneContent::sizeToEditor()
{
    // While the flag is set, resized() only moves the editor instead of constraining it again, and
    // componentMovedOrResized ignores the move.
    const ScopedValueSetter<bool> guard (resizingToEditor, true);
    // Mapping through the editor's transform gives its size as shown: an 800x600 editor at scale
    // 1.25 becomes 1000x750, so the content is 1000 by 750 + barHeight.
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight() + barHeight);
}

void StandaloneContent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // A window shorter than the bar gives the whole height to the bar and leaves the editor an
    // area of zero height.
    const auto b = jmin (h, barHeight);

    banner->setBounds (0, 0, w, b);

    if (editor != nullptr)
    {
        // The editor's position is in its own coordinates, so (0, b) is mapped through the inverse
        // transform: at scale 2 with b = 40 it becomes (0, 20).
        const auto topLeft = Point<int> (0, b).toFloat().transformedBy (editor->getTransform().inverted()).roundToInt();

        if (resizingToEditor)
            editor->setTopLeftPosition (topLeft);
        else
            editor->setBoundsConstrained (editor->getLocalArea (this, Rectangle<int> (0, b, w, h - b)).withPosition (topLeft));
    }

    // Overlays cover the bar too. The message card is handled second, so it ends up in front of
    // the settings panel.
    for (auto* overlay : { (Component*) settingsHost.get(), (Component*) messageDialog.get() })
    {
        if (overlay != nullptr)
        {
            overlay->setBounds (getLocalBounds());
            overlay->toFront (true);
        }
    }
}

void StandaloneContent::componentMovedOrResized (Component& component, bool, bool wasResized)
{
    // Only size changes that start in the editor are passed on, which stops sizeToEditor's own
    // setSize from coming back here.
    if (wasResized && &component == editor.get() && ! resizingToEditor)
        sizeToEditor();
}

//==============================================================================
void StandaloneContent::muteClicked (bool shouldMute)
{
    auto& holder = owner.getPluginHolder();

    // Muting during a recording stops it first and clears the recording Value, so the banner shows
    // REC again.
    if (shouldMute && holder.isRecordingRunning())
    {
        holder.getRecordingStateValue() = false;
        holder.stopRecording (true, {});
    }

    holder.getMuteValue() = shouldMute;
}

void StandaloneContent::recordClicked()
{
    auto& holder = owner.getPluginHolder();

    // A click during a recording only stops it.
    if (holder.isRecordingRunning())
    {
        holder.stopRecording (true, {});
        return;
    }

    // The folder chooser's callback may run after the window is gone, so it holds a SafePointer.
    Component::SafePointer<ZyrStandaloneWindow> window (&owner);

    // With a valid folder recording starts at once; otherwise the chooser's result is passed on to
    // startRecordingFromUi.
    if (owner.hasValidRecordingsFolder())
        owner.startRecordingFromUi (true);
    else
        owner.chooseRecordingsFolder ([window] (bool ok)
                                      {
                                          if (window != nullptr)
                                              window->startRecordingFromUi (ok);
                                      },
                                      false);
}

void StandaloneContent::showMessage (const String& title, const String& message)
{
    SafePointer<StandaloneContent> safe (this);
    // A new card replaces any card already shown.
    const auto serial = ++messageSerial;

    // The close is posted, so the card is never deleted inside its own click. It removes
    // only the card it belongs to: a message shown since stays up.
    messageDialog = std::make_unique<zyrStandaloneStartup::BrandedOkDialog> (title, message, [safe, serial]
    {
        MessageManager::callAsync ([safe, serial]
        {
            // The null check also covers this component being deleted before the posted close
            // runs.
            if (safe != nullptr && safe->messageDialog != nullptr && safe->messageSerial == serial)
            {
                safe->messageDialog = nullptr;
                safe->repaint();

                // Queued notices come up oldest first, each one after the card before it closes.
                if (! safe->pendingNotices.empty())
                {
                    const auto next = safe->pendingNotices.front();
                    safe->pendingNotices.erase (safe->pendingNotices.begin());
                    safe->showMessage (next.first, next.second);
                }
            }
        });
    });

    addAndMakeVisible (*messageDialog);
    messageDialog->setBounds (getLocalBounds());
    messageDialog->toFront (true);
}

void StandaloneContent::showNotice (const String& title, const String& message)
{
    // Unlike showMessage, this never replaces a card that is already shown.
    if (messageDialog != nullptr)
        pendingNotices.emplace_back (title, message);
    else
        showMessage (title, message);
}

void StandaloneContent::showAudioSettings()
{
    // A second request brings the open panel forward instead of building another.
    if (settingsHost != nullptr)
    {
        settingsHost->toFront (true);

        // A message shown meanwhile stays readable in front.
        if (messageDialog != nullptr)
            messageDialog->toFront (true);
        return;
    }

    auto& holder = owner.getPluginHolder();
    // Outputs come from the first channel configuration, or 2 when there is none; a processor with
    // an output bus overrides this with that bus's channel count.
    auto outputs = holder.getChannelConfiguration().isEmpty() ? 2 : (int) holder.getChannelConfiguration()[0].numOuts;

    if (auto* processor = holder.getProcessor())
        if (processor->getBusCount (false) > 0)
            outputs = processor->getChannelCountOfBus (false, 0);

    auto panel = std::make_unique<StandaloneSettingsComponent> (holder, holder.getDeviceManager(), 1, outputs);
    // Mute from the panel goes through muteClicked, so it also stops a running recording.
    panel->onMuteChanged = [this] (bool on) { muteClicked (on); };

    settingsHost = createSettingsHost (std::move (panel));

    SafePointer<StandaloneContent> safe (this);
    // The close is posted so the panel is not deleted inside its own callback, and the SafePointer
    // covers this component being deleted meanwhile.
    settingsHost->onClose = [safe]
    {
        MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                safe->closeAudioSettings();
        });
    };

    addAndMakeVisible (*settingsHost);
    settingsHost->setBounds (getLocalBounds());

    // A card that is already showing stays above a newly opened panel and keeps the focus.
    if (messageDialog != nullptr)
    {
        settingsHost->toFront (false);
        messageDialog->toFront (true);
    }
    else
    {
        settingsHost->toFront (true);
    }
}

void StandaloneContent::closeAudioSettings()
{
    // Returns early when a second posted close arrives after the panel is already gone.
    if (settingsHost == nullptr)
        return;

    settingsHost = nullptr;
    repaint();
}

//==============================================================================
const char* const StandaloneContent::Banner::muteHint = "Check your audio settings before unmuting.";

StandaloneContent::Banner::Banner (Value& muteValue, Value& recordingValue)
    : mute (&muteValue), recording (&recordingValue)
{
    statusLabel.setFont (getMontserratBoldFont (15.0f));
    statusLabel.setColour (Label::textColourId, StandalonePalette::text);
    statusLabel.setJustificationType (Justification::centredLeft);
    statusLabel.setText (muteHint, dontSendNotification);
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    // Click-toggling is off, so the toggle states change only in the refresh methods, which read
    // them from the Values.
    for (auto* button : { &muteButton, &recordButton, &settingsButton })
    {
        addAndMakeVisible (*button);
        button->setLookAndFeel (&lookAndFeel);
        button->setClickingTogglesState (false);
        attachHoverAnimator (*button);
    }

    muteButton.getProperties().set (LookProperties::dangerWhenOn, true);
    // With a callback set, the owner decides how the Value changes; without one, the Value is
    // written directly.
    muteButton.onClick = [this]
    {
        const auto muted = (bool) mute->getValue();
        if (onMuteChanged != nullptr)
            onMuteChanged (! muted);
        else
            *mute = ! muted;
    };
    refreshMuteButton();

    recordButton.getProperties().set (LookProperties::dangerWhenOff, true);
    recordButton.getProperties().set (LookProperties::dangerWhenOn, true);
    recordButton.getProperties().set (LookProperties::dangerAlpha, 1.0);

    refreshRecordButton();
    settingsButton.setButtonText ("SETTINGS");

    // Wires the record and settings clicks once at construction.
    parentHierarchyChanged();

    // The Values belong to the holder and must outlive the banner, whose destructor removes these
    // listeners.
    mute->addListener (this);
    recording->addListener (this);
    refreshStatusText();
    updateTimer();
}

StandaloneContent::Banner::~Banner()
{
    mute->removeListener (this);
    recording->removeListener (this);

    for (auto* button : { &muteButton, &recordButton, &settingsButton })
        button->setLookAndFeel (nullptr);
}

void StandaloneContent::Banner::parentHierarchyChanged()
{
    // The handlers read onRecord and onSettings at click time, so those can be set after
    // construction.
    recordButton.onClick = [this] { if (onRecord != nullptr) onRecord(); };
    settingsButton.onClick = [this] { if (onSettings != nullptr) onSettings(); };
}

void StandaloneContent::Banner::valueChanged (Value&)
{
    refreshMuteButton();
    refreshRecordButton();
    refreshStatusText();
    updateTimer();
}

void StandaloneContent::Banner::refreshMuteButton()
{
    const auto muted = (bool) mute->getValue();

    // REC turns grey while muted, red when live.
    if (recordButton.isEnabled() != ! muted)
    {
        // The record button's enabled state is only updated below, so a fade starts only on a real
        // change, and it starts from the current alpha: a reversal partway through a fade carries
        // on from where it is.
        dangerFrom = dangerCurrent;
        dangerTo = muted ? 0.0f : 1.0f;
        dangerStart = uiFeedbackNow();
        dangerRunning = true;
    }

    muteButton.setToggleState (muted, dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
    recordButton.setEnabled (! muted);

    muteButton.repaint();
    recordButton.repaint();
    settingsButton.repaint();
}

void StandaloneContent::Banner::refreshRecordButton()
{
    const auto isRecording = (bool) recording->getValue();

    // The dot's blink counts from the start of the recording.
    if (isRecording != recordButton.getToggleState())
    {
        // Starting a recording shows the dot at once; stopping it hides the dot.
        dotOn = isRecording;
        lastBlink = uiFeedbackNow();
    }

    recordButton.setToggleState (isRecording, dontSendNotification);
    recordButton.setButtonText (isRecording ? "STOP" : "REC");
    // Audio settings are locked while a recording runs.
    settingsButton.setEnabled (! isRecording);

    recordButton.repaint();
    settingsButton.repaint();
    repaint();
}

void StandaloneContent::Banner::showRecordingSaved (int number)
{
    // For example, number 3 gives "Rec 3 DI + Amp saved successfully.".
    savedText = "Rec " + String (number) + " DI + Amp saved successfully.";
    // The notice starts invisible; the timer then fades it in, holds it and fades it out.
    noticePhase = (int) NoticePhase::fadeIn;
    noticeStart = uiFeedbackNow();
    noticeAlpha = 0.0f;

    statusLabel.setText (savedText, dontSendNotification);
    statusLabel.setColour (Label::textColourId, StandalonePalette::text.withAlpha ((uint8) 0));
    statusLabel.setVisible (true);

    refreshStatusText();
    updateTimer();
}

void StandaloneContent::Banner::refreshStatusText()
{
    // A notice takes the label over the mute hint; once it ends, the label shows the hint if muted
    // and is hidden otherwise.
    if (noticePhase != (int) NoticePhase::none)
    {
        statusLabel.setText (savedText, dontSendNotification);
        // Alpha maps to 0–255: 0.5 gives 128.
        statusLabel.setColour (Label::textColourId,
                               StandalonePalette::text.withAlpha ((uint8) jlimit (0, 255, roundToInt (noticeAlpha * 255.0f))));
        statusLabel.setVisible (noticeAlpha > 0.0f);
    }
    else if ((bool) mute->getValue())
    {
        statusLabel.setText (muteHint, dontSendNotification);
        statusLabel.setColour (Label::textColourId, StandalonePalette::text);
        statusLabel.setVisible (true);
    }
    else
    {
        statusLabel.setVisible (false);
    }
}

void StandaloneContent::Banner::updateTimer()
{
    // Each tick calls this again, so the timer stops itself once the notice, the recording and the
    // danger fade are all done.
    const auto needed = noticePhase != (int) NoticePhase::none || (bool) recording->getValue() || dangerRunning;

    if (! needed)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (16);
}

void StandaloneContent::Banner::timerCallback()
{
    const auto now = uiFeedbackNow();
    // The unsigned subtraction, read as signed, survives the clock wrapping: a start of 0xFFFFFFF0
    // and now of 0x10 give 32.
    const auto since = [now] (uint32 start) { return (int) (int32) (now - start); };
    auto changed = false;

    // The record dot: 500 ms on, 500 ms off.
    if ((bool) recording->getValue())
    {
        if (since (lastBlink) >= blinkMs)
        {
            dotOn = ! dotOn;
            lastBlink = now;
            changed = true;
        }
    }
    else if (dotOn)
    {
        dotOn = false;
        changed = true;
    }

    if (dangerRunning)
    {
        // t runs from 0 to 1 over fadeMs, and the value it gives is stored on the button's
        // properties for painting.
        const auto t = jlimit (0.0f, 1.0f, (float) since (dangerStart) / (float) fadeMs);
        dangerCurrent = dangerFrom + (dangerTo - dangerFrom) * t;
        recordButton.getProperties().set (LookProperties::dangerAlpha, (double) dangerCurrent);
        if (t >= 1.0f)
            dangerRunning = false;
        recordButton.repaint();
        changed = true;
    }

    if (noticePhase != (int) NoticePhase::none)
    {
        const auto elapsed = since (noticeStart);
        const auto t = jlimit (0.0f, 1.0f, (float) elapsed / (float) fadeMs);

        // Each phase resets noticeStart, so elapsed counts from the start of the current phase.
        switch ((NoticePhase) noticePhase)
        {
            case NoticePhase::fadeIn:
                noticeAlpha = t;
                if (elapsed >= fadeMs)
                {
                    noticePhase = (int) NoticePhase::hold;
                    noticeAlpha = 1.0f;
                    noticeStart = now;
                }
                break;

            case NoticePhase::hold:
                noticeAlpha = 1.0f;
                if (elapsed >= holdMs)
                {
                    noticePhase = (int) NoticePhase::fadeOut;
                    noticeStart = now;
                }
                break;

            case NoticePhase::fadeOut:
                noticeAlpha = jlimit (0.0f, 1.0f, 1.0f - t);
                if (elapsed >= fadeMs)
                {
                    noticePhase = (int) NoticePhase::none;
                    noticeAlpha = 0.0f;
                }
                break;

            case NoticePhase::none:
                break;
        }

        refreshStatusText();
        changed = true;
    }

    updateTimer();

    if (changed)
        repaint();
}

void StandaloneContent::Banner::paint (Graphics& g)
{
    g.fillAll (StandalonePalette::barBackground);

    if (getHeight() > 0)
    {
        g.setColour (StandalonePalette::buttonFill);
        // A one-pixel line along the bottom edge.
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}

void StandaloneContent::Banner::paintOverChildren (Graphics& g)
{
    // The ring and dot are drawn only while recording, 22 px in from the button's left edge and
    // centred vertically; the 9 px dot sits 1.5 px inside the 12 px ring.
    if (! recordButton.isVisible() || ! recordButton.getToggleState())
        return;

    const auto x = (float) recordButton.getX(), y = (float) recordButton.getY(), h = (float) recordButton.getHeight();
    g.setColour (Colours::white.withAlpha ((uint8) 0xE6));
    g.drawEllipse (x + 22.0f, y + h * 0.5f - 6.0f, 12.0f, 12.0f, 1.0f);

    if (dotOn)
        g.fillEllipse (x + 23.5f, y + h * 0.5f - 4.5f, 9.0f, 9.0f);
}

void StandaloneContent::Banner::resized()
{
    // Buttons are 32 px high at y = (height − 50) / 2 + 8: a 66 px bar gives 16, and a bar of 50
    // px or less gives 8.
    auto y = (getHeight() - 50) / 2;
    y = y <= 0 ? 8 : y + 8;

    muteButton.setBounds (16, y, 112, 32);
    settingsButton.setBounds (getWidth() - 128, y, 112, 32);
    recordButton.setBounds (settingsButton.getX() - 120, y, 112, 32);
    // The label fills the gap between mute and record, with 8 px on each side, and never gets a
    // negative width.
    statusLabel.setBounds (muteButton.getRight() + 8, y, jmax (0, recordButton.getX() - muteButton.getRight() - 16), 32);
}
}
