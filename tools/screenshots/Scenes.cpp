/*
 * Defines the screenshot scenes and the SceneContext helpers that drive a live processor and
 * editor into a given look. Each Scene pairs a name and a description with a set-up function;
 * set-up sets parameters through the value tree, switches tabs, plays sine tones through
 * processBlock or calls editor controls directly, then settles so queued messages and editor timer
 * ticks have run before the snapshot. The helpers in the unnamed namespaces build shared starting
 * states: freshly installed factory presets, user IR banks, open menus, and call-out boxes shown
 * without their fade. allScenes builds the list once in a static and hands it out by reference.
 */
#include "Scenes.h"

#include "AmpView.h"
#include "CabEqCard.h"
#include "CabView.h"
#include "EditorOverlays.h"
#include "ParameterIds.h"
#include "PedalsView.h"
#include "PresetController.h"
#include "PresetDialogKit.h"
#include "PresetImpl.h"
#include "ReverbDevCard.h"
#include "SFXView.h"
#include "SharedMenu.h"
#include "StateDocument.h"
#include "TunerComponent.h"
#include "UserIrLoading.h"
#include "DiskTestSupport.h"
#include "UiTestSupport.h"

#include <cmath>

// Each tick empties the message queue, runs the editor's timer callback by hand and sleeps about
// one 60 Hz frame, so fades and animations move as under a running timer; the final drain delivers
// whatever the last tick posted.
void SceneContext::settle (int editorTicks)
{
    for (int i = 0; i < editorTicks; ++i)
    {
        // With true, the call returns false as soon as nothing is pending, so this loop empties
        // the queue without blocking.
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        editor.timerCallback();
        juce::Thread::sleep (16);
    }
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// The value is given in the parameter's own units and converted to the 0 to 1 range the host call
// takes; an unknown id is ignored without a message.
void SceneContext::setParameter (const juce::String& id, float plainValue)
{
    if (auto* p = processor.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

namespace
{
// Stereo in and out at 48 kHz with 256-sample blocks; playSine assumes these same numbers for its
// buffer and phase step.
void prepare (JoxtramAudioProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
}

// Plays a sine through the prepared processor for a while; afterBlock runs after each
// block with its number.
void playSine (JoxtramAudioProcessor& processor, double hz, float amplitude, double seconds,
               const std::function<void (int)>& afterBlock)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // Only whole blocks are played: one second gives (int) (48000 / 256) = 187 blocks, about 0.997
    // s.
    const int blocks = (int) (seconds * 48000.0 / 256.0);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 256; ++i)
        {
            const auto x = amplitude * (float) std::sin (phase);
            // The phase is wrapped at 2π so it stays small and sin stays accurate over long runs;
            // at 110 Hz it advances about 0.0144 radians per sample.
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / 48000.0, juce::MathConstants<double>::twoPi);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        // processBlock works in place on the same buffer, which is why it is refilled with the
        // sine before every block.
        processor.processBlock (buffer, midi);
        afterBlock (b);
    }
}
} // namespace

// The tone is always 110 Hz; the editor's timer runs on every third block, 3 × 256 / 48000 = 16 ms
// of audio, so the meters see regular updates while it plays.
void SceneContext::playTone (float amplitude, double seconds)
{
    prepare (processor);
    playSine (processor, 110.0, amplitude, seconds, [this] (int block)
    {
        if (block % 3 == 0)
            editor.timerCallback();
    });
}

void SceneContext::playIntoTuner (double hz, double seconds, bool mute)
{
    prepare (processor);
    // The tuner overlay is opened only if it is not open already, and the mute button is clicked
    // only when its state differs, since each click toggles it.
    if (editor.getTunerComponent() == nullptr)
        editor.toggleTuner();
    auto* tuner = editor.getTunerComponent();
    if (tuner == nullptr)
        return;
    if (tuner->getMuteButton().getToggleState() != mute)
    {
        tuner->getMuteButton().triggerClick();
        settle (1);
    }

    auto* engine = processor.getTunerEngine();
    // The tuner's own timer runs on every third block, offset from playTone's, so its display
    // follows the analyses.
    playSine (processor, hz, 0.2f, seconds, [engine, tuner] (int block)
    {
        // Let the tuner thread analyse what was pushed before more arrives.
        const auto analyses = engine != nullptr ? engine->getAnalysisCount() : 0;
        // Waits up to about 20 ms per block for the analysis counter to move; if no new analysis
        // is counted in that time, playing simply goes on.
        for (int wait = 0; wait < 20 && engine != nullptr && engine->getAnalysisCount() == analyses; ++wait)
            juce::Thread::sleep (1);
        if (block % 3 == 2)
            tuner->timerCallback();
    });
    // Delivers anything the tuner posted during play before the scene is captured.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// One OffscreenWindow is made on first use and kept for the rest of the scene; the press lands at
// the component's centre, converted into editor coordinates.
void SceneContext::holdMouseOn (juce::Component& c)
{
    if (window == nullptr)
        window = std::make_unique<OffscreenWindow> (editor);
    auto& w = static_cast<OffscreenWindow&> (*window);
    w.press (editor.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
}

namespace
{
// The rack page with its developer card open, as the key O opens it.
SFXView::ReverbDevCard* openReverbDevCard (SceneContext& s)
{
    // Tab 3 is the rack page, and the page must be shown before the key reaches keyPressed.
    // Returns null when the editor has no rack view.
    s.editor.showTab (3);
    s.editor.keyPressed (juce::KeyPress ('o', {}, 'o'));
    auto* view = s.editor.getSFXView();
    return view != nullptr ? view->getReverbDevCard() : nullptr;
}
} // namespace

namespace
{
zyrLAB::presets::Controller& presets (SceneContext& s)
{
    // Dereferenced without a check: every scene using it needs an editor with a preset controller.
    return *s.editor.getPresetController();
}

// A call-out box shown at once at full strength. (Without a focused window the
// framework closes call-out boxes after 200 ms, so the scene cannot wait for the fade.)
void showAtOnce (SceneContext& s, juce::Component* box)
{
    // One tick lets the box appear before its animation is cancelled; passing true to
    // cancelAnimation moves it straight to its final state.
    s.settle (1);
    if (box != nullptr)
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
}

// The factory presets installed (the processor's first ticks) and no user presets left
// from an earlier scene.
void freshPresets (SceneContext& s)
{
    // The order matters: factory presets are installed first, then the User folder is deleted,
    // then refresh makes the controller forget the removed presets.
    s.settle();
    s.editor.getPresetProvider()->getRootFolder().getChildFile ("User").deleteRecursively();
    presets (s).refresh();
}

// A user-IR bank of single clicks under the given names, as a load would leave it.
void setUserIRs (SceneContext& s, std::initializer_list<const char*> names)
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    for (auto* name : names)
    {
        AmpCore::UserIRBank::IR ir;
        // Each IR is a 64-sample mono unit impulse, 1 at sample 0 and zeros after; the path is
        // built from the name only and is not read here.
        ir.buffer.setSize (1, 64);
        ir.buffer.clear();
        ir.buffer.setSample (0, 0, 1.0f);
        ir.name = name;
        ir.path = juce::String ("/home/player/IRs/") + name + ".wav";
        irs.push_back (std::move (ir));
    }
    s.processor.setUserIRBank (std::move (irs));
}

// The cabs page with a cab selector's menu open on the choice made first.
void openCabMenu (SceneContext& s, int cab, const std::function<void (CabSelector&)>& choose)
{
    s.editor.showTab (2);
    auto& selector = s.editor.getCabView()->getSelector (cab);
    // The choice is made and settled before the menu opens, so the menu shows that choice as
    // current.
    choose (selector);
    s.settle();
    selector.showIrMenu();
    showAtOnce (s, zyrLAB::presets::getOpenSharedMenu());
}

// A user preset saved from the current sound, made current.
void saveUserPreset (SceneContext& s, const juce::String& name)
{
    s.editor.getPresetProvider()->savePreset ("User/" + name, true);
    // Refreshing first lists the new file, so selectPreset can find it.
    presets (s).refresh();
    presets (s).selectPreset ("User/" + name);
    // Past the bar's load flash.
    s.settle (24);
}

// OK on the question whether to overwrite, as the player clicks it.
void answerOverwrite (SceneContext& s)
{
    // Walks the editor's children from the front-most down and clicks OK on the first confirm
    // dialog found inside a modal overlay; nothing happens when none is open.
    for (int i = s.editor.getNumChildComponents(); --i >= 0;)
        if (auto* overlay = dynamic_cast<zyrLAB::presets::ModalOverlay*> (s.editor.getChildComponent (i)))
            if (auto* confirm = dynamic_cast<zyrLAB::presets::ZyrConfirm*> (overlay->getContent()))
                return confirm->getOkButton().onClick();
}
} // namespace

const std::vector<Scene>& allScenes()
{
    // Built on the first call only; this order is the order scenes are written and listed in the
    // usage text.
    static const std::vector<Scene> scenes {
        { "editor", "the editor as it opens: the amps page on the 7170 channel", [] (SceneContext& s) { s.settle(); } },
        { "editor-playing", "a tone playing: both meters up, INPUT turned up",
          [] (SceneContext& s)
          {
              // Set before playing, so the whole tone passes through the raised input.
              s.setParameter (ParameterIds::inputGain, 12.0f);
              s.playTone (0.5f, 1.0);
              // One more tick after the tone, so the last meter values are drawn.
              s.settle (1);
          } },
        { "page-pedals", "the pedals page", [] (SceneContext& s) { s.editor.showTab (0); s.settle(); } },
        { "page-amps-777", "the amps page on the 777 channel",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::channelSwitch, 0.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "page-amps-7170", "the amps page on the 7170 channel",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::channelSwitch, 1.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "pedals-on", "all three pedals on, RAIJU in vintage mode, knobs turned",
          [] (SceneContext& s)
          {
              // Four switches go to 1 in one loop.
              for (auto id : { ParameterIds::dynaCompMode, ParameterIds::tsDriveMode, ParameterIds::joxOn, ParameterIds::overdrivePedalVintageMode })
                  s.setParameter (id, 1.0f);
              auto& pedals = *s.editor.getPedalsView();
              for (int i = 0; i < 9; ++i)
              {
                  auto& knob = pedals.getKnob (i);
                  // The nine knobs cycle through 0, 0.8 and 1.0 of their travel: knob 0 at the
                  // start, knob 1 at 0.8, knob 2 at the end, then again from knob 3; the
                  // synchronous notification updates the attached parameters at once.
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
              // A synthetic left-button press at (20, 20) is delivered straight to the footswitch
              // with no window; no mouse-up follows, so it stays drawn as pressed.
              static_cast<juce::Component&> (footswitch).mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20, 20 },
                                                      juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                                                      &footswitch, &footswitch, juce::Time::getCurrentTime(), { 20, 20 },
                                                      juce::Time::getCurrentTime(), 1, false));
              s.settle();
          } },
        { "amps-7170-advanced", "the 7170 channel with the advanced card open, HPF, SAG and SAFE on",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::channelSwitch, 1.0f);
              for (auto id : { ParameterIds::amp7170HPF, ParameterIds::amp7170SagOn, ParameterIds::safeMode })
                  s.setParameter (id, 1.0f);
              s.editor.showTab (1);
              // The tab is shown before the card is toggled, so the card opens on the visible amps
              // page.
              s.editor.getAmpView()->toggleAdvancedCard();
              // Switches set by the host fade to their colour: let the fades finish.
              s.settle (12);
          } },
        { "amps-777-advanced", "the 777 channel with the advanced card open on EL84, knobs turned",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::channelSwitch, 0.0f);
              s.setParameter (ParameterIds::kleanPowerAmp6L6, 0.0f);
              s.setParameter (ParameterIds::kleanBright, 1.0f);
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
              s.setParameter (ParameterIds::channelSwitch, 1.0f);
              s.setParameter (ParameterIds::tabBypassAmp, 1.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "amps-777-bypassed", "the amps page bypassed on the 777 channel: the light dark",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::channelSwitch, 0.0f);
              s.setParameter (ParameterIds::tabBypassAmp, 1.0f);
              s.editor.showTab (1);
              s.settle();
          } },
        { "page-cabs", "the cabs page", [] (SceneContext& s) { s.editor.showTab (2); s.settle(); } },
        { "cabs-eq-on", "the cab EQ and UNMUD on, faders moved, both cabs on, cab 2 phase flipped, room up",
          [] (SceneContext& s)
          {
              for (auto id : { ParameterIds::cab1On, ParameterIds::cab2On, ParameterIds::unmudOn, ParameterIds::cab2PhaseFlip })
                  s.setParameter (id, 1.0f);
              s.setParameter (ParameterIds::cabEqBypass, 0.0f);
              s.setParameter (ParameterIds::cabBlend, 0.33f);
              s.setParameter (ParameterIds::shortRoomMix, 0.4f);
              s.setParameter (ParameterIds::cab2Delay, 0.35f);
              s.setParameter (ParameterIds::cab1Vol, -4.5f);
              auto& card = s.editor.getCabView()->getEqCard();
              // One position per band; the loop below reads positions[i] for every band, so
              // numBands must not exceed these eleven values.
              const double positions[] { 0.15, 0.7, 0.55, 0.35, 0.5, 0.8, 0.45, 0.6, 0.3, 0.9, 0.65 };
              for (int i = 0; i < CabView::EqCard::numBands; ++i)
              {
                  auto& fader = card.getFader (i);
                  fader.setValue (fader.proportionOfLengthToValue (positions[i]), juce::sendNotificationSync);
              }
              s.editor.showTab (2);
              // Fourteen ticks let the fader and switch changes finish drawing before the capture.
              s.settle (14);
          } },
        { "cabs-user-ir", "cab 1 on a user IR with a long name, cab 2 off (blend all cab 1), 1 kHz being dragged",
          [] (SceneContext& s)
          {
              setUserIRs (s, { "Vintage 4x12 Greenback SM57 cap edge 2in", "Room mic" });
              s.setParameter (ParameterIds::cab1On, 1.0f);
              s.setParameter (ParameterIds::cab2On, 0.0f);
              s.setParameter (ParameterIds::cabEqBypass, 0.0f);
              auto& view = *s.editor.getCabView();
              view.getSelector (1).selectUserIr (1);
              auto& fader = view.getEqCard().getFader (5);
              // onDragStart is called by hand before the value changes, so the fader draws as
              // being dragged; no drag end follows.
              if (fader.onDragStart)
                  fader.onDragStart();
              fader.setValue (3.5, juce::sendNotificationSync);
              s.editor.showTab (2);
              s.settle (14);
          } },
        { "cabs-missing-ir", "a project whose user IRs are on a drive that is away: each bar names its file, the slots play factory cab 1",
          [] (SceneContext& s)
          {
              juce::MemoryBlock state;
              s.processor.getStateInformation (state);
              // A state round trip: the current state is read as XML, a user-IR record naming two
              // files under /media is written into it, and it is loaded back with
              // setStateInformation, as reopening a project would.
              auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
              const juce::StringArray paths { "/media/player/IR Drive/Vintage 4x12 Greenback SM57 cap edge 2in.wav",
                                              "/media/player/IR Drive/Room mic.wav" };
              StateDocument::writeUserIRState (*xml, StateDocument::userIRStateTag, paths, true, 1, true, 2);
              juce::AudioProcessor::copyXmlToBinary (*xml, state);
              s.processor.setStateInformation (state.getData(), (int) state.getSize());
              s.editor.showTab (2);
              s.settle();
          } },
        { "cabs-menu-factory", "cab 2's menu on factory cab 12: the actions, the list scrolled to the cab",
          [] (SceneContext& s) { openCabMenu (s, 2, [] (CabSelector& c) { c.selectFactoryIr (12); }); } },
        { "cabs-menu-user", "cab 1's menu on the user list: Reload Factory IRs disabled, the user IR ticked",
          [] (SceneContext& s)
          {
              setUserIRs (s, { "4x12 V30 SM57 edge", "4x12 V30 SM57 cap", "2x12 Alnico ribbon", "1x12 open back",
                               "Bass 8x10 room with a very long name indeed" });
              // The bank is installed before the menu opens, so the menu lists these five names.
              openCabMenu (s, 1, [] (CabSelector& c) { c.selectUserIr (2); });
          } },
        { "cabs-message", "a user-IR load that skipped files: the message over the cabs page",
          [] (SceneContext& s)
          {
              s.editor.showTab (2);
              s.editor.showOkDialog ("User IRs", "3 cabs couldn't be loaded.");
              s.settle();
          } },
        { "cabs-message-big-folder", "a folder with more IR files than one load reads: the message says how many were not read",
          [] (SceneContext& s)
          {
              s.editor.showTab (2);
              UserIrLoadResult result;
              // 512 loaded IRs, 488 skipped over the limit and 4488 files not read;
              // userIrResultMessage builds the dialog text from these counts.
              result.irs.resize (512);
              result.sourceFolder = "/home/player/IRs/Big Collection";
              result.counts.overLimit = 488;
              result.unread.files = 4488;
              s.editor.showOkDialog ("User IRs", userIrResultMessage ("JOXTRAM", result));
              s.settle();
          } },
        { "page-sfx", "the rack page", [] (SceneContext& s) { s.editor.showTab (3); s.settle(); } },
        { "page-sfx-sync", "the rack playing: delay synced to 1/8D (its knob held), vibrato, FLOOD, CIRCLE before it",
          [] (SceneContext& s)
          {
              for (const auto* id : { ParameterIds::delayRackOn, ParameterIds::delayRackSync, ParameterIds::delayRackModMode, ParameterIds::reverbRackOn, ParameterIds::chorusRackOn })
                  s.setParameter (id, 1.0f);
              s.setParameter (ParameterIds::chorusRackPrePost, 0.0f);
              s.setParameter (ParameterIds::delayRackDivision, 7.0f);
              // The decay is set to the proportion decayReadoutToProportion computes for a 2.4
              // readout, not to the readout itself.
              s.setParameter (ParameterIds::reverbRackDecay, decayReadoutToProportion (2.4f));
              s.editor.showTab (3);
              s.settle();
              // The knob is pressed through the offscreen window and held; the eight ticks let its
              // held look and readout settle.
              s.holdMouseOn (s.editor.getSFXView()->getKnob (SFXView::delayTime));
              s.settle (8);
          } },
        { "page-sfx-mono", "the rack on a mono bus: the stereo switch shows MONO; the decay knob held",
          [] (SceneContext& s)
          {
              // One input and one output channel, so the rack sees a mono bus.
              s.processor.setPlayConfigDetails (1, 1, 48000.0, 256);
              s.setParameter (ParameterIds::delayRackOn, 1.0f);
              s.setParameter (ParameterIds::reverbRackOn, 1.0f);
              s.setParameter (ParameterIds::reverbRackDecay, decayReadoutToProportion (2.4f));
              s.setParameter (ParameterIds::delayRackTime, 480.0f);
              s.editor.showTab (3);
              s.settle();
              // The decay knob is held the same way as in the sync scene, so its readout shows
              // over the rack.
              s.holdMouseOn (s.editor.getSFXView()->getKnob (SFXView::reverbDecay));
              s.settle (8);
          } },
        { "tabs-bypassed", "the pedals and rack pages bypassed, the rack page shown",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::tabBypassPedals, 1.0f);
              s.setParameter (ParameterIds::tabBypassSfx, 1.0f);
              s.editor.showTab (3);
              s.settle();
          } },
        { "knob-readout", "GATE being dragged: its label shows the value",
          [] (SceneContext& s)
          {
              auto& knob = s.editor.getGateKnob();
              // onDragStart runs by hand before the value changes, so the label switches to
              // showing the value.
              if (knob.onDragStart)
                  knob.onDragStart();
              knob.setValue (-42.5, juce::sendNotificationSync);
              s.settle (6);
          } },
        { "logo-hover", "the pointer on the logo: its shade; the TUNER icon as bright as ever",
          [] (SceneContext& s)
          {
              holdHoverFade (s.editor.getLogoButton(), true);
              // Twelve ticks let the hover fade reach its end.
              s.settle (12);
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
        { "tuner-in-tune", "the tuner on an A at 440 Hz, MUTE off",
          [] (SceneContext& s) { s.playIntoTuner (440.0, 1.5, false); } },
        { "tuner-flat", "the tuner on a G 18 cents flat, MUTE off",
          [] (SceneContext& s) { s.playIntoTuner (196.0 * std::pow (2.0, -18.0 / 1200.0), 1.5, false); } },
        { "tuner-sharp", "the tuner on a low E 27 cents sharp, MUTE off",
          [] (SceneContext& s) { s.playIntoTuner (82.4069 * std::pow (2.0, 27.0 / 1200.0), 1.5, false); } },
        { "tuner-muted", "the tuner muting the output, in normal mode, on a D 4 cents flat",
          [] (SceneContext& s)
          {
              // Normal mode is set before playing; the other tuner scenes keep whatever mode the
              // processor starts in.
              s.processor.setTunerFastMode (false);
              // A cent is 1/1200 of an octave, so -4 cents multiplies 146.8324 Hz by 2^(-4/1200) ≈
              // 0.99769, about 146.49 Hz.
              s.playIntoTuner (146.8324 * std::pow (2.0, -4.0 / 1200.0), 1.5, true);
          } },
        { "preset-modified", "a factory preset with a changed knob: the name carries its mark",
          [] (SceneContext& s)
          {
              freshPresets (s);
              presets (s).selectPreset ("Factory/Big Lead");
              // Changing a parameter after the preset has loaded is what makes it read as
              // modified.
              s.setParameter (ParameterIds::inputGain, 6.0f);
              // Past the bar's load flash.
              s.settle (24);
          } },
        { "preset-list", "the preset list below the bar, the current preset ticked",
          [] (SceneContext& s)
          {
              freshPresets (s);
              // Two user presets give the list a User section, and the current preset is then
              // switched to a factory one so a factory row is ticked.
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
              // The category is collapsed before the menu is shown, so the list opens with it
              // folded.
              presets (s).setCategoryExpanded ("Factory", false);
              presets (s).showPresetMenu();
              showAtOnce (s, presets (s).getPresetMenuBox());
          } },
        { "preset-save", "the name prompt of Save Preset",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              // Saving a user preset first gives the prompt a current user preset.
              presets (s).savePresetAs();
              s.settle();
          } },
        { "preset-overwrite", "saving under a name that exists asks first",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              // The name already exists from saveUserPreset, so this save raises the overwrite
              // question.
              presets (s).savePresetWithName ("Crunch");
              s.settle();
          } },
        { "preset-delete", "deleting the current user preset asks first",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              // The deleted preset is the one just saved and made current.
              presets (s).deleteCurrentPreset();
              s.settle();
          } },
        { "preset-invalid-name", "a name that cannot be a file is refused",
          [] (SceneContext& s)
          {
              freshPresets (s);
              // The name is passed straight to the save, skipping the prompt.
              presets (s).savePresetWithName ("...");
              s.settle();
          } },
        { "preset-save-locked", "saving into a folder that takes no file names that folder",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              {
                  // Mode 0555 allows reading and listing the User folder but not creating files in
                  // it, so the save inside this block cannot write.
                  const ScopedFolderMode readOnly (s.editor.getPresetProvider()->getRootFolder().getChildFile ("User"), 0555);
                  presets (s).savePresetWithName ("Lead");
              }
              s.settle();
          } },
        { "preset-save-disk-full", "a save on a full disk says so",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              {
                  // The save runs inside this block, while the size limit object is alive.
                  const ScopedFileSizeLimit full (16);
                  presets (s).savePresetWithName ("Lead");
              }
              s.settle();
          } },
        { "preset-save-read-only", "overwriting a preset the player made read-only names the file",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              const auto file = s.editor.getPresetProvider()->getFileForId ("User/Crunch");
              // 0444 makes the file read-only for everyone; it is set back to 0644 at the end of
              // the scene.
              chmod (file.getFullPathName().toRawUTF8(), 0444);
              s.setParameter (ParameterIds::outputGain, 4.0f); // a save of the same sound writes nothing
              presets (s).savePresetWithName ("Crunch");
              s.settle();
              // The overwrite question is answered like the player's OK, so the save really tries
              // to write the read-only file.
              answerOverwrite (s);
              s.settle();
              chmod (file.getFullPathName().toRawUTF8(), 0644);
          } },
        { "preset-folder-unreadable", "the list opened on an unreadable User folder says so first",
          [] (SceneContext& s)
          {
              freshPresets (s);
              saveUserPreset (s, "Crunch");
              {
                  // Mode 0 denies reading, writing and entering the folder for everyone, so
                  // listing it fails when the menu opens.
                  const ScopedFolderMode unreadable (s.editor.getPresetProvider()->getRootFolder().getChildFile ("User"), 0);
                  presets (s).showPresetMenu();
              }
              s.settle();
          } },
        { "shared-menu", "a menu in the preset list's style: ticked, plain, disabled rows and a separator",
          [] (SceneContext& s)
          {
              s.editor.showTab (2);
              s.settle();
              zyrLAB::presets::SharedMenuSpec menuSpec;
              menuSpec.parent = &s.editor;
              // The menu is placed against this area of the editor.
              menuSpec.targetArea = { 96, 200, 300, 40 };
              for (const auto* text : { "Factory IRs", "User IRs" })
                  menuSpec.items.push_back ({ text, juce::String (text) == "Factory IRs", false, true, {} });
              menuSpec.items.push_back ({ {}, false, true, true, {} });
              menuSpec.items.push_back ({ "Load IR Folder...", false, false, true, {} });
              menuSpec.items.push_back ({ "Reload Default IRs", false, false, false, {} });
              // The menu is built here from menuSpec rather than taken from a page's own control.
              zyrLAB::presets::showSharedMenu (menuSpec);
              showAtOnce (s, zyrLAB::presets::getOpenSharedMenu());
          } },
        { "mono-stereo", "stereo processing (the MO button reads S)",
          [] (SceneContext& s)
          {
              // A stereo bus is set explicitly, so the mode switch can show stereo processing.
              s.processor.setPlayConfigDetails (2, 2, 48000.0, 256);
              s.setParameter (ParameterIds::monoStereoMode, 1.0f);
              s.settle();
          } },
        { "dev-7170", "the 7170 developer panel (key g) over the amps page",
          [] (SceneContext& s)
          {
              s.setParameter (ParameterIds::channelSwitch, 1.0f);
              s.editor.showTab (1);
              s.editor.keyPressed (juce::KeyPress ('g', {}, 'g'));
              // The tuning value is set after the panel is opened; four ticks let the panel show
              // it.
              s.processor.setAmpDevTuning (&AmpDevTuning::midPosition, (int32_t) 2);
              s.settle (4);
          } },
        { "dev-reverb", "the reverb developer card (key o) over the rack page",
          [] (SceneContext& s)
          {
              openReverbDevCard (s);
              // Set after the card is open, so the card's row for it updates during the ticks.
              s.setParameter (ParameterIds::reverbRackDevAudibleLengthDebug, 1.0f);
              s.settle (4);
          } },
        { "dev-reverb-end", "the reverb developer card scrolled to its last rows, a long decay",
          [] (SceneContext& s)
          {
              // The decay is set as a proportion directly here, not through
              // decayReadoutToProportion.
              s.setParameter (ParameterIds::reverbRackDecay, 0.92f);
              s.setParameter (ParameterIds::reverbRackPredelay, 180.0f);
              if (auto* card = openReverbDevCard (s))
                  card->getViewport().setViewPosition (0, 100000);
              s.settle (6);
          } },
    };
    return scenes;
}
