#include "StandaloneContent.h"

#include "StandaloneDevicePreferences.h"
#include "ZyrStandaloneWindow.h"

namespace juce::joxtram_standalone
{
namespace
{
    const char* const muteHint = "Check your audio settings before unmuting.";

    // The audio settings until the program's own settings window takes its place: JUCE's
    // device selector over the dimmed content, the device policy applied when it closes.
    class AudioSettingsOverlay : public Component
    {
    public:
        AudioSettingsOverlay (ZyrStandalonePluginHolder& h, int maxOutputs, std::function<void()> closeRequest)
            : holder (h),
              selector (h.getDeviceManager(), 0, 1, 0, maxOutputs, false, false, false, false),
              onClose (std::move (closeRequest))
        {
            addAndMakeVisible (selector);
            closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
            addAndMakeVisible (closeButton);
            setWantsKeyboardFocus (true);
        }

        ~AudioSettingsOverlay() override
        {
            restoreStandaloneAudioSetup (holder.getDeviceManager(), holder.getSettings(), 1, 2);
        }

        void paint (Graphics& g) override
        {
            g.fillAll (Colours::black.withAlpha ((uint8) 0x80));
            g.setColour (Colour (0xff1a1a1a));
            g.fillRoundedRectangle (panelArea().toFloat(), 18.0f);
        }

        void resized() override
        {
            auto panel = panelArea().reduced (16);
            closeButton.setBounds (panel.removeFromBottom (32).removeFromRight (112));
            selector.setBounds (panel.withTrimmedBottom (8));
        }

        bool keyPressed (const KeyPress& key) override
        {
            if (key != KeyPress::escapeKey)
                return false;
            if (onClose != nullptr)
                onClose();
            return true;
        }

    private:
        Rectangle<int> panelArea() const   { return getLocalBounds().withSizeKeepingCentre (jmin (644, getWidth()), jmin (608, getHeight())); }

        ZyrStandalonePluginHolder& holder;
        AudioDeviceSelectorComponent selector;
        TextButton closeButton { "CLOSE" };
        std::function<void()> onClose;
    };
}

//==============================================================================
StandaloneContent::StandaloneContent (ZyrStandaloneWindow& w)
    : owner (w)
{
    auto& holder = owner.getPluginHolder();
    banner = std::make_unique<Banner> (holder.getMuteValue(), holder.getRecordingStateValue());

    if (auto* processor = holder.getProcessor())
    {
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());
        else
            editor = std::make_unique<GenericAudioProcessorEditor> (*processor);
    }

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        addAndMakeVisible (*editor);
        sizeToEditor();
    }
    else
    {
        setSize (992, 720 + barHeight);
    }

    addAndMakeVisible (*banner);

    banner->onMuteChanged = [this] (bool on) { muteClicked (on); };
    banner->onRecord = [this] { recordClicked(); };
    banner->onSettings = [this] { showAudioSettings(); };
}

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
    const ScopedValueSetter<bool> guard (resizingToEditor, true);
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight() + barHeight);
}

void StandaloneContent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto b = jmin (h, barHeight);

    banner->setBounds (0, 0, w, b);

    if (editor != nullptr)
    {
        const auto topLeft = Point<int> (0, b).toFloat().transformedBy (editor->getTransform().inverted()).roundToInt();

        if (resizingToEditor)
            editor->setTopLeftPosition (topLeft);
        else
            editor->setBoundsConstrained (editor->getLocalArea (this, Rectangle<int> (0, b, w, h - b)).withPosition (topLeft));
    }

    if (settingsHost != nullptr)
        settingsHost->setBounds (getLocalBounds());
}

void StandaloneContent::componentMovedOrResized (Component& component, bool, bool wasResized)
{
    if (wasResized && &component == editor.get() && ! resizingToEditor)
        sizeToEditor();
}

//==============================================================================
void StandaloneContent::muteClicked (bool shouldMute)
{
    auto& holder = owner.getPluginHolder();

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

    if (holder.isRecordingRunning())
    {
        holder.stopRecording (true, {});
        return;
    }

    Component::SafePointer<ZyrStandaloneWindow> window (&owner);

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
    messageDialog = std::make_unique<AlertWindow> (title, message, MessageBoxIconType::WarningIcon, this);
    messageDialog->addButton ("OK", 1, KeyPress (KeyPress::returnKey), KeyPress (KeyPress::escapeKey));

    SafePointer<StandaloneContent> safe (this);
    auto* shown = messageDialog.get();

    messageDialog->enterModalState (true, ModalCallbackFunction::create ([safe, shown] (int)
    {
        MessageManager::callAsync ([safe, shown]
        {
            if (safe != nullptr && safe->messageDialog.get() == shown)
            {
                safe->messageDialog = nullptr;
                safe->repaint();
            }
        });
    }), false);
}

void StandaloneContent::showAudioSettings()
{
    if (settingsHost != nullptr)
    {
        settingsHost->toFront (true);
        return;
    }

    auto& holder = owner.getPluginHolder();
    auto outputs = 2;

    if (auto* processor = holder.getProcessor())
        if (processor->getBusCount (false) > 0)
            outputs = processor->getChannelCountOfBus (false, 0);

    SafePointer<StandaloneContent> safe (this);
    settingsHost = std::make_unique<AudioSettingsOverlay> (holder, outputs, [safe]
    {
        MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                safe->closeAudioSettings();
        });
    });

    addAndMakeVisible (*settingsHost);
    settingsHost->setBounds (getLocalBounds());
    settingsHost->toFront (true);

    if (messageDialog != nullptr)
        messageDialog->toFront (true);
}

void StandaloneContent::closeAudioSettings()
{
    if (settingsHost == nullptr)
        return;

    settingsHost = nullptr;
    repaint();
}

//==============================================================================
StandaloneContent::Banner::Banner (Value& muteValue, Value& recordingValue)
{
    mute.referTo (muteValue);
    recording.referTo (recordingValue);

    statusLabel.setJustificationType (Justification::centredLeft);
    statusLabel.setColour (Label::textColourId, Colour (0xffe6e7e8));
    statusLabel.setText (muteHint, dontSendNotification);
    addAndMakeVisible (statusLabel);

    for (auto* button : { &muteButton, &recordButton, &settingsButton })
    {
        button->setClickingTogglesState (false);
        addAndMakeVisible (*button);
    }

    muteButton.onClick = [this]
    {
        const auto muted = (bool) mute.getValue();
        if (onMuteChanged != nullptr)
            onMuteChanged (! muted);
        else
            mute = ! muted;
    };
    recordButton.onClick = [this] { if (onRecord != nullptr) onRecord(); };
    settingsButton.onClick = [this] { if (onSettings != nullptr) onSettings(); };
    settingsButton.setButtonText ("SETTINGS");

    mute.addListener (this);
    recording.addListener (this);
    refresh();
}

StandaloneContent::Banner::~Banner()
{
    mute.removeListener (this);
    recording.removeListener (this);
}

void StandaloneContent::Banner::refresh()
{
    const auto muted = (bool) mute.getValue();
    const auto isRecording = (bool) recording.getValue();

    muteButton.setToggleState (muted, dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
    recordButton.setEnabled (! muted);
    recordButton.setToggleState (isRecording, dontSendNotification);
    recordButton.setButtonText (isRecording ? "STOP" : "REC");
    settingsButton.setEnabled (! isRecording);

    if (savedNotice.isNotEmpty())
    {
        statusLabel.setText (savedNotice, dontSendNotification);
        statusLabel.setVisible (true);
    }
    else
    {
        statusLabel.setText (muteHint, dontSendNotification);
        statusLabel.setVisible (muted);
    }

    repaint();
}

void StandaloneContent::Banner::showRecordingSaved (int number)
{
    savedNotice = "Rec " + String (number) + " DI + Amp saved successfully.";
    startTimer (150 + 1500 + 150);
    refresh();
}

void StandaloneContent::Banner::timerCallback()
{
    stopTimer();
    savedNotice.clear();
    refresh();
}

void StandaloneContent::Banner::valueChanged (Value&)
{
    refresh();
}

void StandaloneContent::Banner::paint (Graphics& g)
{
    g.fillAll (Colour (0xff161616));

    if (getHeight() > 0)
    {
        g.setColour (Colour (0xff2d2d2d));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}

void StandaloneContent::Banner::resized()
{
    auto y = (getHeight() - 50) / 2;
    y = y <= 0 ? 8 : y + 8;

    muteButton.setBounds (16, y, 112, 32);
    settingsButton.setBounds (getWidth() - 128, y, 112, 32);
    recordButton.setBounds (settingsButton.getX() - 120, y, 112, 32);
    statusLabel.setBounds (muteButton.getRight() + 8, y, jmax (0, recordButton.getX() - muteButton.getRight() - 16), 32);
}
}
