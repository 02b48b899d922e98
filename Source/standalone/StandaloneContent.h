#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce::joxtram_standalone
{
class ZyrStandaloneWindow;

// The window's content: the top bar, the processor's editor below it, and, while open,
// the audio settings overlay and a message over everything.
class StandaloneContent : public Component,
                          private ComponentListener
{
public:
    static constexpr int barHeight = 49;

    explicit StandaloneContent (ZyrStandaloneWindow& owner);
    ~StandaloneContent() override;

    void showMessage (const String& title, const String& message);
    void showAudioSettings();
    void closeAudioSettings();

    class Banner;
    Banner& getBanner() noexcept                       { return *banner; }
    AudioProcessorEditor* getEditor() const noexcept   { return editor.get(); }
    Component* getSettingsHost() const noexcept        { return settingsHost.get(); }
    Component* getMessageDialog() const noexcept       { return messageDialog.get(); }

    // What the top bar's REC button and mute switch do.
    void recordClicked();
    void muteClicked (bool shouldMute);

    void resized() override;

private:
    void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;
    void sizeToEditor();

    ZyrStandaloneWindow& owner;
    std::unique_ptr<Banner> banner;
    std::unique_ptr<AudioProcessorEditor> editor;
    std::unique_ptr<Component> settingsHost;
    std::unique_ptr<AlertWindow> messageDialog;
    bool resizingToEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContent)
};

// The top bar: MUTED/LIVE, REC/STOP, SETTINGS and a status text, following the holder's
// mute switch and recording state.
class StandaloneContent::Banner : public Component,
                                  private Value::Listener,
                                  private Timer
{
public:
    Banner (Value& muteValue, Value& recordingValue);
    ~Banner() override;

    std::function<void()> onSettings, onRecord;
    std::function<void (bool)> onMuteChanged;

    void showRecordingSaved (int number);

    TextButton muteButton, recordButton, settingsButton;
    Label statusLabel;

    void paint (Graphics&) override;
    void resized() override;

private:
    void valueChanged (Value&) override;
    void timerCallback() override;
    void refresh();

    Value mute, recording;
    String savedNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Banner)
};
}
