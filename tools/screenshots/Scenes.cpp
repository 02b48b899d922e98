#include "Scenes.h"

#include "AmpView.h"
#include "EditorOverlays.h"
#include "PedalsView.h"
#include "PresetController.h"
#include "PresetImpl.h"
#include "SharedMenu.h"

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

namespace
{
zyrLAB::presets::Controller& presets (SceneContext& s)
{
    return *s.editor.getPresetController();
}

// A call-out box shown at once at full strength. (Without a focused window the
// framework closes call-out boxes after 200 ms, so the scene cannot wait for the fade.)
void showAtOnce (SceneContext& s, juce::Component* box)
{
    s.settle (1);
    if (box != nullptr)
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
}

// The factory presets installed (the processor's first ticks) and no user presets left
// from an earlier scene.
void freshPresets (SceneContext& s)
{
    s.settle();
    s.editor.getPresetProvider()->getRootFolder().getChildFile ("User").deleteRecursively();
    presets (s).refresh();
}

// A user preset saved from the current sound, made current.
void saveUserPreset (SceneContext& s, const juce::String& name)
{
    s.editor.getPresetProvider()->savePreset ("User/" + name, true);
    presets (s).refresh();
    presets (s).selectPreset ("User/" + name);
    // Past the bar's load flash.
    s.settle (24);
}
} // namespace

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
        { "preset-modified", "a factory preset with a changed knob: the name carries its mark",
          [] (SceneContext& s)
          {
              freshPresets (s);
              presets (s).selectPreset ("Factory/Big Lead");
              s.setParameter ("inputGain", 6.0f);
              // Past the bar's load flash.
              s.settle (24);
          } },
        { "preset-list", "the preset list below the bar, the current preset ticked",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              saveUserPreset (s, "Big Lead");
              presets (s).selectPreset ("Factory/Marshallesque");
              s.settle();
              presets (s).showPresetMenu();
              showAtOnce (s, presets (s).getPresetMenuBox());
          } },
        { "preset-list-collapsed", "the preset list with FACTORY collapsed",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              presets (s).selectPreset ("Factory/Default");
              presets (s).setCategoryExpanded ("Factory", false);
              presets (s).showPresetMenu();
              showAtOnce (s, presets (s).getPresetMenuBox());
          } },
        { "preset-save", "the name prompt of Save Preset",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              presets (s).savePresetAs();
              s.settle();
          } },
        { "preset-overwrite", "saving under a name that exists asks first",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              presets (s).savePresetWithName ("Crunch");
              s.settle();
          } },
        { "preset-delete", "deleting the current user preset asks first",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              presets (s).deleteCurrentPreset();
              s.settle();
          } },
        { "preset-invalid-name", "a name that cannot be a file is refused",
          [] (SceneContext& s)
          {
              freshPresets (s);
              presets (s).savePresetWithName ("...");
              s.settle();
          } },
        { "shared-menu", "a menu in the preset list's style: ticked, plain, disabled rows and a separator",
          [] (SceneContext& s)
          {
              s.editor.showTab (2);
              s.settle();
              zyrLAB::presets::SharedMenuSpec spec;
              spec.parent = &s.editor;
              spec.targetArea = { 96, 200, 300, 40 };
              for (const auto* text : { "Factory IRs", "User IRs" })
                  spec.items.push_back ({ text, juce::String (text) == "Factory IRs", false, true, {} });
              spec.items.push_back ({ {}, false, true, true, {} });
              spec.items.push_back ({ "Load IR Folder...", false, false, true, {} });
              spec.items.push_back ({ "Reload Default IRs", false, false, false, {} });
              zyrLAB::presets::showSharedMenu (spec);
              showAtOnce (s, zyrLAB::presets::getOpenSharedMenu());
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
