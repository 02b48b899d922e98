#pragma once

#include "StandaloneLooks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace juce::joxtram_standalone
{
class ZyrStandaloneWindow;
class StandaloneSettingsHost;

// The window's content: the top bar, the processor's editor below it, and, while open,
// the audio settings overlay and a message over everything.
class StandaloneContent : public Component,
                          private ComponentListener
{
public:
    static constexpr int barHeight = 49;

    explicit StandaloneContent (ZyrStandaloneWindow& owner);
    ~StandaloneContent() override;

    // A message card over everything; it replaces one already shown.
    void showMessage (const String& title, const String& message);
    // A message that waits while another is shown, and comes up when that one is closed:
    // what the program found at start may be more than one thing, and none may hide another.
    void showNotice (const String& title, const String& message);
    // Opens the audio settings (or brings them forward).
    void showAudioSettings();
    void closeAudioSettings();

    class Banner;
    Banner& getBanner() noexcept                                   { return *banner; }
    AudioProcessorEditor* getEditor() const noexcept               { return editor.get(); }
    StandaloneSettingsHost* getSettingsHost() const noexcept       { return settingsHost.get(); }
    zyrStandaloneStartup::BrandedOkDialog* getMessageDialog() const noexcept { return messageDialog.get(); }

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
    std::unique_ptr<StandaloneSettingsHost> settingsHost;
    std::unique_ptr<zyrStandaloneStartup::BrandedOkDialog> messageDialog;
    bool resizingToEditor = false;
    int messageSerial = 0;
    std::vector<std::pair<String, String>> pendingNotices; // title and message, in order

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContent)
};

// The top bar: MUTED/LIVE, REC/STOP with its blinking record dot, SETTINGS and a status
// text (the mute hint, or for a moment the saved notice), following the holder's mute
// switch and recording state. Its 16 ms timer runs only while something moves; times come
// from uiFeedbackNow(), so tests can drive them.
class StandaloneContent::Banner : public Component,
                                  private Value::Listener,
                                  private Timer
{
public:
    static constexpr int fadeMs = 150, holdMs = 1500, blinkMs = 500;
    static const char* const muteHint;

    Banner (Value& muteValue, Value& recordingValue);
    ~Banner() override;

    std::function<void()> onSettings, onRecord;
    std::function<void (bool)> onMuteChanged;

    // "Rec n DI + Amp saved successfully.", faded in over 150 ms, held 1500 ms, faded out.
    void showRecordingSaved (int number);

    TextButton muteButton, recordButton, settingsButton;
    Label statusLabel;

    void parentHierarchyChanged() override;
    void paint (Graphics&) override;
    void paintOverChildren (Graphics&) override;
    void resized() override;

    // One step of the animations at the clock's present (the timer's work).
    void timerCallback() override;
    bool isAnimating() const noexcept       { return isTimerRunning(); }

    enum class NoticePhase { none, fadeIn, hold, fadeOut };
    NoticePhase getNoticePhase() const noexcept { return (NoticePhase) noticePhase; }
    float getNoticeAlpha() const noexcept   { return noticeAlpha; }
    bool isRecordDotOn() const noexcept     { return dotOn; }
    float getDangerAmount() const noexcept  { return dangerCurrent; }

private:
    void valueChanged (Value&) override;
    void refreshMuteButton();
    void refreshRecordButton();
    void refreshStatusText();
    void updateTimer();

    Value* mute;
    Value* recording;
    ButtonLookAndFeel lookAndFeel;

    String savedText;
    int noticePhase = 0;
    float noticeAlpha = 0.0f;
    uint32 noticeStart = 0;

    uint32 lastBlink = 0;
    bool dotOn = false;

    float dangerCurrent = 1.0f, dangerFrom = 1.0f, dangerTo = 1.0f;
    uint32 dangerStart = 0;
    bool dangerRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Banner)
};
}
