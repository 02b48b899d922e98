// The standalone program's window in its states: the top bar muted, live, recording and
// with the saved notice, a message card, and the audio settings on a few sound cards.
#include "Scenes.h"

#include "FakeStandaloneHolder.h"
#include "StandaloneContent.h"
#include "StandaloneDevicePreferences.h"
#include "StandaloneSettings.h"
#include "UiFeedback.h"
#include "ZyrStandaloneWindow.h"

namespace juce
{
// Declared here so the code can pump the system message queue itself, one message at a time,
// without running a message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace juce::joxtram_standalone;

namespace
{
// The UI clock that renderStandaloneScene hands to setUiFeedbackClock; only advance moves it, and
// it is never reset, so each scene's clock starts where the previous scene left it.
juce::uint32 sceneClock = 100000;

void deliverMessages()
{
    // Stops as soon as the queue is empty; the cap of 10000 ends the loop even if handlers keep
    // posting new messages.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

// Builds a fake driver offering the same two device names for input and output, with channels
// named "Output 1".."Output outs" and "Input 1".."Input ins"; for example, ins 10 and outs 8 give
// Input 1..Input 10 and Output 1..Output 8.
std::shared_ptr<FakeDeviceSpec> interfaceCard (const juce::String& typeName, int ins, int outs)
{
    auto deviceSpec = makeFakeSpec (typeName);
    deviceSpec->outputDevices = { "USB Audio Interface", "HDA Intel PCH" };
    deviceSpec->inputDevices = { "USB Audio Interface", "HDA Intel PCH" };
    // The channel lists are cleared first, so whatever makeFakeSpec put there is replaced rather
    // than added to.
    deviceSpec->outputChannels.clear();
    deviceSpec->inputChannels.clear();
    for (int i = 1; i <= outs; ++i)
        deviceSpec->outputChannels.add ("Output " + juce::String (i));
    for (int i = 1; i <= ins; ++i)
        deviceSpec->inputChannels.add ("Input " + juce::String (i));
    deviceSpec->sampleRates = { 44100.0, 48000.0, 88200.0, 96000.0 };
    deviceSpec->bufferSizes = { 32, 64, 96, 128, 256, 512, 1024 };
    return deviceSpec;
}

std::vector<std::shared_ptr<FakeDeviceSpec>> twoDrivers()
{
    // ALSA comes first, so it is the driver that gets opened.
    return { interfaceCard ("ALSA", 2, 2), interfaceCard ("JACK", 2, 2) };
}

StandaloneContent::Banner& bannerOf (StandaloneSceneContext& s) { return s.content.getBanner(); }

// Unmutes through the holder's mute value, then moves the clock on 200 ms so the banner and editor
// timers pick up the new state.
void goLive (StandaloneSceneContext& s)
{
    s.holder.getMuteValue() = false;
    s.advance (200);
}

// showAudioSettings must come first: getSettingsHost() is dereferenced without a check.
StandaloneSettingsComponent& openSettings (StandaloneSceneContext& s)
{
    s.content.showAudioSettings();
    s.advance (16);
    return s.content.getSettingsHost()->getPanel();
}
} // namespace

void StandaloneSceneContext::advance (int ms)
{
    // Delivers pending messages first, so state changes made by a scene reach the components
    // before the timers run.
    deliverMessages();
    sceneClock += (juce::uint32) ms;
    content.getBanner().timerCallback();
    // The timer is skipped when the content holds no editor or one of another type.
    if (auto* editor = dynamic_cast<JoxtramAudioProcessorEditor*> (content.getEditor()))
        editor->timerCallback();
    // Messages posted by the timers are delivered too, so the snapshot sees their effects.
    deliverMessages();
}

const std::vector<StandaloneScene>& allStandaloneScenes()
{
    // Built once on first call; every caller gets the same list. The last two entries set
    // needsDisplay to true.
    static const std::vector<StandaloneScene> scenes {
        { "standalone-muted", "the standalone window at its first start: muted, REC greyed, the mute hint",
          twoDrivers, [] (StandaloneSceneContext& s) { s.advance (200); } },
        { "standalone-live", "live: REC red, no status text",
          twoDrivers, [] (StandaloneSceneContext& s) { goLive (s); } },
        { "standalone-recording", "recording: STOP with the record dot, SETTINGS greyed, the pointer on STOP",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              goLive (s);
              s.holder.getRecordingStateValue() = true;
              // Forces the button's hover amount to full, so it draws as if the pointer were on
              // it.
              bannerOf (s).recordButton.getProperties().set ("zyr_hover_alpha", 1.0);
              s.advance (16);
          } },
        { "standalone-saved", "a recording just saved: the notice beside LIVE",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              goLive (s);
              bannerOf (s).showRecordingSaved (12);
              // Moves the clock on 560 ms after the notice in two steps, with messages delivered
              // between the steps.
              s.advance (160);
              s.advance (400);
          } },
        { "standalone-message", "a recording error on the message card",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              goLive (s);
              s.content.showMessage ("Recording error", "Recording stopped because the active audio device became unavailable.");
              s.advance (16);
          } },
        { "standalone-message-long", "a long message on the card, OK under the pointer",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              // No goLive here, so the window stays muted behind the card.
              s.advance (200);
              s.content.showMessage ("Recording error",
                                     "Couldn't open the recording file. Check that the recordings folder still exists, "
                                     "that you may write to it and that the disk is not full, then press REC again.");
              s.content.getMessageDialog()->getOkButton().getProperties().set ("zyr_startup_hover_alpha", 1.0);
              s.advance (16);
          } },
        { "standalone-device-missing", "at start, the stored interface unplugged: another device plays meanwhile",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              // Shown from the start state, still muted; the device names are only text in the
              // notice.
              s.advance (200);
              s.content.showNotice (ZyrStandaloneWindow::missingDeviceTitle,
                                    ZyrStandaloneWindow::missingDeviceText ("Scarlett 2i2 USB", "HDA Intel PCH"));
              s.advance (16);
          } },
        { "standalone-settings-unsaved", "at start, a settings folder the program cannot write",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              s.advance (200);
              s.content.showNotice (ZyrStandaloneWindow::settingsNotSavedTitle,
                                    ZyrStandaloneWindow::settingsNotSavedText (FileWriting::Outcome::folderNotWritable,
                                                                               juce::File ("/home/player/.config/JOXTRAM/JOXTRAM.settings")));
              s.advance (16);
          } },
        { "standalone-settings-disk-full", "a session save on a full disk: the longest reason the card gives",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              s.advance (200);
              s.content.showNotice (ZyrStandaloneWindow::settingsNotSavedTitle,
                                    ZyrStandaloneWindow::settingsNotSavedText (FileWriting::Outcome::noRoom,
                                                                               juce::File ("/home/player/.config/JOXTRAM/JOXTRAM.settings")));
              s.advance (16);
          } },
        { "standalone-settings", "the audio settings on a two-in, two-out interface",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              auto& panel = openSettings (s);
              panel.getCloseButton().getProperties().set ("zyr_hover_alpha", 1.0);
              s.advance (16);
          } },
        { "standalone-settings-eight", "eight inputs and outputs (the input grid scrolls), the driver at 96 samples, live",
          []
          {
              // Ten inputs and eight outputs on the opened driver, with its buffer size held at
              // 96.
              auto card = interfaceCard ("ALSA", 10, 8);
              card->fixedBufferSize = 96;
              return std::vector<std::shared_ptr<FakeDeviceSpec>> { card, interfaceCard ("JACK", 2, 2) };
          },
          [] (StandaloneSceneContext& s)
          {
              goLive (s);
              openSettings (s);
          } },
        { "standalone-settings-no-device", "the audio settings when the device cannot be opened",
          []
          {
              auto card = interfaceCard ("ALSA", 2, 2);
              // The only driver fails to open, so the settings have no working device to show.
              card->openError = "The device is busy.";
              return std::vector<std::shared_ptr<FakeDeviceSpec>> { card };
          },
          [] (StandaloneSceneContext& s) { openSettings (s); } },
        { "standalone-settings-error", "a driver that cannot open its device: the error box over the settings",
          []
          {
              auto broken = interfaceCard ("JACK", 2, 2);
              broken->openError = "Cannot connect to the JACK server.";
              return std::vector<std::shared_ptr<FakeDeviceSpec>> { interfaceCard ("ALSA", 2, 2), broken };
          },
          [] (StandaloneSceneContext& s)
          {
              auto& panel = openSettings (s);
              // Id 2 is the second driver, the broken JACK one; the synchronous notification makes
              // the switch, and the failing open, happen inside this call.
              panel.getSelector().getDriverBox().setSelectedId (2, juce::sendNotificationSync);
              s.advance (16);
          },
          true },
        { "standalone-settings-menu", "the output device list open over the settings",
          twoDrivers,
          [] (StandaloneSceneContext& s)
          {
              auto& panel = openSettings (s);
              // The pop-up needs a screen to place itself on, which is why this scene sets
              // needsDisplay.
              panel.getSelector().getOutputDeviceBox().showPopup();
              s.advance (16);
          },
          true },
    };
    return scenes;
}

juce::Image renderStandaloneScene (const StandaloneScene& scene, juce::Rectangle<int> area, float scale)
{
    // Lets UI feedback read sceneClock instead of real time until the clock is cleared at the end.
    setUiFeedbackClock ([] { return sceneClock; });

    // Each scene gets its own settings file in the home folder, named "screenshots-" plus the
    // scene name plus ".settings".
    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                  .getChildFile (juce::String ("screenshots-") + scene.name + ".settings");
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay means changes are written only when the PropertiesFile is destroyed, not on
    // each change.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (settingsFile, options);

    // The holder takes the scene's sound cards and this settings object, which must outlive it;
    // settings is declared before the window block, so it is destroyed after the window.
    auto holder = makeFakeHolder (&settings, scene.soundCards());
    restoreStandaloneAudioSetup (holder->getDeviceManager(), &settings, 1, 2);

    juce::Image image;
    {
        // The window lives in this block, so it is torn down before the final message delivery and
        // before the clock is cleared.
        ZyrStandaloneWindow window ("JOXTRAM", juce::Colours::black, std::move (holder), false);
        auto& content = *window.getContent();
        StandaloneSceneContext context { window, content, window.getPluginHolder() };
        // Delivers startup messages and runs the timers once without moving the clock.
        context.advance (0);
        scene.setUp (context);
        // An empty area means the whole content is captured.
        image = content.createComponentSnapshot (area.isEmpty() ? content.getLocalBounds() : area, true, scale);

        // A dialog window of its own (the device error box) is drawn centred over it.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            // A modal dialog on the desktop is only pasted into full-window captures. For example,
            // a 400 x 200 box on a 992 x 769 image lands at (296, 284).
            if (modal->isOnDesktop() && area.isEmpty())
            {
                juce::Graphics g (image);
                const auto box = modal->createComponentSnapshot (modal->getLocalBounds());
                g.drawImageAt (box, (image.getWidth() - box.getWidth()) / 2, (image.getHeight() - box.getHeight()) / 2);
            }
            // Dismissing the modal, and any open menus below, keeps them from surviving into the
            // next scene.
            modal->exitModalState (0);
        }
        juce::PopupMenu::dismissAllActiveMenus();
        deliverMessages();
    }

    // Handles messages posted while the window was being destroyed.
    deliverMessages();
    setUiFeedbackClock ({});
    return image;
}
