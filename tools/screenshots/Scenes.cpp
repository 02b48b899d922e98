#include "Scenes.h"

#include "AmpView.h"
#include "CabEqCard.h"
#include "CabView.h"
#include "EditorOverlays.h"
#include "PedalsView.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void SceneContext::settle (int editorTicks)
{
    for (int i = 0; i < editorTicks; ++i)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        editor.timerCallback();
        juce::Thread::sleep (16);
    }
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

void SceneContext::setParameter (const juce::String& id, float plainValue)
{
    if (auto* p = processor.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

void SceneContext::playTone (float amplitude, double seconds)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const int blocks = (int) (seconds * 48000.0 / 256.0);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 256; ++i)
        {
            const auto x = amplitude * (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 110.0 / 48000.0;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        if (b % 3 == 0)
            editor.timerCallback();
    }
}

const std::vector<Scene>& allScenes()
{
    static const std::vector<Scene> scenes {
        { "editor", "the editor as it opens: the amps page on the 7170 channel", [] (SceneContext& s) { s.settle(); } },
        { "editor-playing", "a tone playing: both meters up, INPUT turned up",
          [] (SceneContext& s)
          {
              s.setParameter ("inputGain", 12.0f);
              s.playTone (0.5f, 1.0);
              s.settle (1);
          } },
        { "page-pedals", "the pedals page", [] (SceneContext& s) { s.editor.showTab (0); s.settle(); } },
        { "page-amps-777", "the amps page on the 777 channel",
          [] (SceneContext& s)
          {
              s.setParameter ("channelSwitch", 0.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "page-amps-7170", "the amps page on the 7170 channel",
          [] (SceneContext& s)
          {
              s.setParameter ("channelSwitch", 1.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "pedals-on", "all three pedals on, RAIJU in vintage mode, knobs turned",
          [] (SceneContext& s)
          {
              for (auto id : { "dynaCompMode", "tsDriveMode", "joxOn", "overdrivePedalVintageMode" })
                  s.setParameter (id, 1.0f);
              auto& pedals = *s.editor.getPedalsView();
              for (int i = 0; i < 9; ++i)
              {
                  auto& knob = pedals.getKnob (i);
                  knob.setValue (knob.proportionOfLengthToValue (i % 3 == 0 ? 0.0 : i % 3 == 1 ? 0.8 : 1.0), juce::sendNotificationSync);
              }
              s.editor.showTab (0);
              s.settle();
          } },
        { "pedals-stomp", "the SHI footswitch held down (its pressed picture)",
          [] (SceneContext& s)
          {
              s.editor.showTab (0);
              auto& footswitch = s.editor.getPedalsView()->getFootswitch (2);
              static_cast<juce::Component&> (footswitch).mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20, 20 },
                                                      juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                                                      &footswitch, &footswitch, juce::Time::getCurrentTime(), { 20, 20 },
                                                      juce::Time::getCurrentTime(), 1, false));
              s.settle();
          } },
        { "amps-7170-advanced", "the 7170 channel with the advanced card open, HPF, SAG and SAFE on",
          [] (SceneContext& s)
          {
              s.setParameter ("channelSwitch", 1.0f);
              for (auto id : { "amp7170HPF", "amp7170SagOn", "safeMode" })
                  s.setParameter (id, 1.0f);
              s.editor.showTab (1);
              s.editor.getAmpView()->toggleAdvancedCard();
              // Switches set by the host fade to their colour: let the fades finish.
              s.settle (12);
          } },
        { "amps-777-advanced", "the 777 channel with the advanced card open on EL84, knobs turned",
          [] (SceneContext& s)
          {
              s.setParameter ("channelSwitch", 0.0f);
              s.setParameter ("kleanPowerAmp6L6", 0.0f);
              s.setParameter ("kleanBright", 1.0f);
              s.editor.showTab (1);
              s.settle();
              auto& amp = *s.editor.getAmpView();
              for (int i = 0; i < AmpView::numKnobs; ++i)
                  amp.getKnob (i).setValue (amp.getKnob (i).proportionOfLengthToValue (i / 8.0), juce::sendNotificationSync);
              amp.toggleAdvancedCard();
              s.settle (12);
          } },
        { "amps-7170-bypassed", "the amps page bypassed on the 7170 channel: only POWER lit",
          [] (SceneContext& s)
          {
              s.setParameter ("channelSwitch", 1.0f);
              s.setParameter ("tabBypassAmp", 1.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "amps-777-bypassed", "the amps page bypassed on the 777 channel: the light dark",
          [] (SceneContext& s)
          {
              s.setParameter ("channelSwitch", 0.0f);
              s.setParameter ("tabBypassAmp", 1.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "page-cabs", "the cabs page", [] (SceneContext& s) { s.editor.showTab (2); s.settle(); } },
        { "cabs-eq-on", "the cab EQ and UNMUD on, faders moved, both cabs on, cab 2 phase flipped, room up",
          [] (SceneContext& s)
          {
              for (auto id : { "cab1On", "cab2On", "unmudOn", "cab2PhaseFlip" })
                  s.setParameter (id, 1.0f);
              s.setParameter ("cabEqBypass", 0.0f);
              s.setParameter ("cabBlend", 0.33f);
              s.setParameter ("shortRoomMix", 0.4f);
              s.setParameter ("cab2Delay", 0.35f);
              s.setParameter ("cab1Vol", -4.5f);
              auto& card = s.editor.getCabView()->getEqCard();
              const double positions[] { 0.15, 0.7, 0.55, 0.35, 0.5, 0.8, 0.45, 0.6, 0.3, 0.9, 0.65 };
              for (int i = 0; i < CabView::EqCard::numBands; ++i)
              {
                  auto& fader = card.getFader (i);
                  fader.setValue (fader.proportionOfLengthToValue (positions[i]), juce::sendNotificationSync);
              }
              s.editor.showTab (2);
              s.settle (14);
          } },
        { "cabs-user-ir", "cab 1 on a user IR with a long name, cab 2 off (blend all cab 1), 1 kHz being dragged",
          [] (SceneContext& s)
          {
              std::vector<AmpCore::UserIRBank::IR> irs (2);
              const char* names[] { "Vintage 4x12 Greenback SM57 cap edge 2in", "Room mic" };
              for (size_t i = 0; i < irs.size(); ++i)
              {
                  irs[i].buffer.setSize (1, 64);
                  irs[i].buffer.clear();
                  irs[i].buffer.setSample (0, 0, 1.0f);
                  irs[i].name = names[i];
                  irs[i].path = juce::String ("/home/player/IRs/") + names[i] + ".wav";
              }
              s.processor.setUserIRBank (std::move (irs));
              s.setParameter ("cab1On", 1.0f);
              s.setParameter ("cab2On", 0.0f);
              s.setParameter ("cabEqBypass", 0.0f);
              auto& view = *s.editor.getCabView();
              view.getSelector (1).selectUserIr (1);
              auto& fader = view.getEqCard().getFader (5);
              if (fader.onDragStart)
                  fader.onDragStart();
              fader.setValue (3.5, juce::sendNotificationSync);
              s.editor.showTab (2);
              s.settle (14);
          } },
        { "cabs-message", "a user-IR load that skipped files: the message over the cabs page",
          [] (SceneContext& s)
          {
              s.editor.showTab (2);
              s.editor.showOkDialog ("User IRs", "3 cabs couldn't be loaded.");
              s.settle();
          } },
        { "page-sfx", "the rack page", [] (SceneContext& s) { s.editor.showTab (3); s.settle(); } },
        { "tabs-bypassed", "the pedals and rack pages bypassed, the rack page shown",
          [] (SceneContext& s)
          {
              s.setParameter ("tabBypassPedals", 1.0f);
              s.setParameter ("tabBypassSfx", 1.0f);
              s.editor.showTab (3);
              s.settle();
          } },
        { "knob-readout", "GATE being dragged: its label shows the value",
          [] (SceneContext& s)
          {
              auto& knob = s.editor.getGateKnob();
              if (knob.onDragStart)
                  knob.onDragStart();
              knob.setValue (-42.5, juce::sendNotificationSync);
              s.settle (6);
          } },
        { "dialog-ok", "a message dialog over the amps page",
          [] (SceneContext& s)
          {
              s.editor.showOkDialog ("Impulse response", "The file could not be read as a WAV or AIFF file.");
              s.settle();
          } },
        { "info-card", "the card behind the logo",
          [] (SceneContext& s)
          {
              s.editor.showInfoCard();
              s.settle();
          } },
        { "tuner", "the tuner overlay",
          [] (SceneContext& s)
          {
              s.editor.toggleTuner();
              s.settle();
          } },
        { "mono-stereo", "stereo processing (the MO button reads S)",
          [] (SceneContext& s)
          {
              s.processor.setPlayConfigDetails (2, 2, 48000.0, 256);
              s.setParameter ("monoStereoMode", 1.0f);
              s.settle();
          } },
    };
    return scenes;
}
