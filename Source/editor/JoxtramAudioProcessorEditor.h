#pragma once

#include "HeaderLayout.h"
#include "KnobWidgets.h"
#include "SharedLookAndFeels.h"
#include "TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class JoxtramAudioProcessor;
class PedalsView;
class AmpView;
class CabView;
class SFXView;
class TunerComponent;
class ZyrJoxModalContent;

namespace zyrLAB::presets
{
class Controller;
}

// The plug-in's window: a fixed 992 x 720 editor with the header (INPUT, GATE and OUTPUT
// knobs with their readouts, two level meters, the four page tabs, the preset bar's
// place, the logo, TUNER and mono/stereo buttons) above the page area.
class JoxtramAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    public juce::ChangeListener,
                                    public juce::Timer
{
public:
    class MasterKnobLookAndFeel;
    class PresetBarLNF;
    class DialogHost;
    class OverlayClickCatcher;
    class Amp7170DevPanel;
    class PresetImpl;

    explicit JoxtramAudioProcessorEditor (JoxtramAudioProcessor& processor);
    ~JoxtramAudioProcessorEditor() override;

    static constexpr int editorWidth = HeaderLayout::width, editorHeight = HeaderLayout::height + PageLayout::pageHeight,
                         headerHeight = HeaderLayout::height;
    enum Tab { pedalsTab = 0, ampsTab, cabsTab, sfxTab, numTabs };
    static_assert (numTabs == HeaderLayout::numTabs, "a page has its value in Tab and its tab's row in HeaderLayout::controls");

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    //==============================================================================
    void rebuildBackgroundCache();
    void updateMeterDisplay();
    void startPresetBarFlash();

    void showTab (int index);
    void toggleTuner();
    void refreshPresetName();
    void refreshAmpChannel();
    void refreshTabBypassStates();
    void updateAmp7170DevPanelVisibility();
    void refreshMonoStereoButton();
    void refreshAfterStateChange();
    void showInfoCard();

    bool getUiShortcutsEnabled() const;
    void setUiShortcutsEnabled (bool enabled);

    //==============================================================================
    // Modal dialogs: a veil over the whole editor with a card in the middle. The newest
    // lies on top and has keyboard focus; closing the editor closes every dialog without
    // calling its onClose.
    void showOkDialog (const juce::String& title, const juce::String& message, std::function<void()> onClose = {});
    DialogHost* showDialog (std::unique_ptr<ZyrJoxModalContent> content);
    // A close function for a host: it closes it once, and never after the editor or the
    // host is gone or while the editor is closing.
    std::function<void()> makeDialogCloser (DialogHost& host);
    void closeDialog (DialogHost* host);
    void closeAllDialogs();
    void bringOverlaysToFront();
    static void clearLookAndFeelRecursively (juce::Component& component);

    //==============================================================================
    JoxtramAudioProcessor& getProcessor() noexcept { return joxtramProcessor; }
    int getCurrentTab() const noexcept { return currentTab; }
    bool isDeveloperToggleOn() const noexcept { return developerToggle; }

    TabButton& getTabButton (int index) noexcept { return *tabButtons[(size_t) index]; }
    InteractiveSlider& getInputKnob() noexcept { return inputKnob; }
    InteractiveSlider& getGateKnob() noexcept { return gateKnob; }
    InteractiveSlider& getOutputKnob() noexcept { return outputKnob; }
    juce::Label& getInputLabel() noexcept { return inputLabel; }
    juce::Label& getOutputLabel() noexcept { return outputLabel; }
    juce::TextButton& getTunerButton() noexcept { return tunerButton; }
    juce::TextButton& getMonoStereoButton() noexcept { return monoStereoButton; }
    juce::TextButton& getLogoButton() noexcept { return logoButton; }

    PedalsView* getPedalsView() const noexcept { return pedalsView.get(); }
    AmpView* getAmpView() const noexcept { return ampView.get(); }
    CabView* getCabView() const noexcept { return cabView.get(); }
    SFXView* getSFXView() const noexcept { return sfxView.get(); }
    TunerComponent* getTunerComponent() const noexcept { return tunerPanel.get(); }
    OverlayClickCatcher* getTunerClickCatcher() const noexcept { return tunerClickCatcher.get(); }
    Amp7170DevPanel* getAmp7170DevPanel() const noexcept { return amp7170DevPanel.get(); }
    const std::vector<std::unique_ptr<DialogHost>>& getOpenDialogs() const noexcept { return openDialogs; }

    juce::Rectangle<int> getInputMeterArea() const noexcept { return inputMeterArea; }
    juce::Rectangle<int> getOutputMeterArea() const noexcept { return outputMeterArea; }
    const juce::Image& getBackgroundCache() const noexcept { return backgroundCache; }

    // The preset bar's look; the editor keeps one and sets it on the bar.
    static std::unique_ptr<PresetBarLNF> makePresetBarLookAndFeel();

    // The preset controller with the editor's style, its bar added to parent.
    static std::unique_ptr<zyrLAB::presets::Controller> makePresetController (PresetImpl& provider, juce::Component& parent);

    PresetImpl* getPresetProvider() const noexcept { return presetProvider.get(); }
    zyrLAB::presets::Controller* getPresetController() const noexcept { return presetController.get(); }
    bool isDefaultPresetCheckPending() const noexcept { return pendingDefaultPresetCheck; }

    // Where the preset bar lies in the header.
    static juce::Rectangle<int> getPresetBarArea() noexcept;

    // Opens the info card's web pages (the default browser; tests replace it).
    std::function<void (const juce::URL&)> openUrl;

    // The parameters whose changes the editor follows beyond what attachments do.
    static constexpr const char* listenedParameterIds[] {
        ParameterIds::monoStereoMode, ParameterIds::channelSwitch, ParameterIds::kleanPowerAmp6L6,
        ParameterIds::amp7170PowerAmp6L6, ParameterIds::cab1On, ParameterIds::cab2On, ParameterIds::cabBypass,
        ParameterIds::cabEqBypass, ParameterIds::unmudOn, ParameterIds::tabBypassPedals, ParameterIds::tabBypassAmp,
        ParameterIds::tabBypassCab, ParameterIds::tabBypassSfx, ParameterIds::dynaCompMode, ParameterIds::joxOn,
        ParameterIds::delayRackOn, ParameterIds::reverbRackOn, ParameterIds::chorusRackOn, ParameterIds::chorusRackPrePost,
        ParameterIds::delayRackStereoMode, ParameterIds::overdrivePedalVintageMode, ParameterIds::delayRackSync,
        ParameterIds::delayRackTime, ParameterIds::delayRackDivision
    };
    static constexpr auto& getListenedParameterIds() noexcept { return listenedParameterIds; }

private:
    class InfoCard;

    // A layer over the header that draws its marks: the dot above the current tab, the
    // logo with its hover shade and the TUNER icon. As a child of the editor it lies
    // under whatever is brought to the front later (the developer panel, the tuner, the
    // veils of dialogs and the info card), which cover or darken it like the rest of the
    // page. It takes no clicks: the buttons beneath get them.
    class HeaderMarks : public juce::Component
    {
    public:
        explicit HeaderMarks (JoxtramAudioProcessorEditor& e);
        void paint (juce::Graphics& g) override;

    private:
        JoxtramAudioProcessorEditor& editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderMarks)
    };

    void applyParameterRefresh (int listenedIndex);
    void dispatchPendingParameterRefreshes();
    void flipSwitchParameter (const juce::String& parameterID);
    void setupKnob (InteractiveSlider& knob, juce::Label& label, const juce::String& caption);
    void takeKeyboardFocusWhenShowing();
    juce::String parameterText (const juce::String& parameterID) const;
    void repaintChildArea (juce::Component* child);
    void checkForDefaultPreset();
    // The pages' views in the order of Tab.
    std::array<juce::Component*, numTabs> getPageViews() const;

    //==============================================================================
    // Lives longest: the program's look stays the default while any editor exists.
    ScopedZyrDefaultLookAndFeel defaultLookAndFeelScope;

    std::unique_ptr<OverlayClickCatcher> tunerClickCatcher;
    std::atomic<bool> editorClosing { false };
    std::vector<std::unique_ptr<DialogHost>> openDialogs;
    int lastTotalInputs = -1, lastTotalOutputs = -1;
    JoxtramAudioProcessor& joxtramProcessor;

    juce::Image backgroundImage, backgroundCache, logoImage;

    // The editor's own looks outlive every component that uses them.
    std::unique_ptr<MasterKnobLookAndFeel> knobLookAndFeel;
    // The provider outlives the controller, which owns the preset bar.
    std::unique_ptr<PresetImpl> presetProvider;
    std::unique_ptr<zyrLAB::presets::Controller> presetController;
    bool pendingDefaultPresetCheck = true;
    // The file the check looks for, found again now and then (finding it reads files).
    juce::File defaultPresetFile;
    int defaultPresetCheckTicks = 0;
    std::unique_ptr<PresetBarLNF> presetBarLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    juce::TextButton logoButton;
    juce::Image tunerIcon;
    juce::TextButton tunerButton { "TUNER" };
    std::unique_ptr<TunerComponent> tunerPanel;
    bool tunerMuteMemory = true;
    std::unique_ptr<Amp7170DevPanel> amp7170DevPanel;
    bool developerToggle = false;
    juce::String displayedPresetKey { "Factory/Default" };
    bool displayedPresetModified = false;
    int currentTab = ampsTab;

    TabButton pedalsTabButton { "pedals" }, ampsTabButton { "amps" }, cabsTabButton { "cabs" }, sfxTabButton { "sfx" };
    std::vector<TabButton*> tabButtons;
    std::unique_ptr<PedalsView> pedalsView;
    std::unique_ptr<AmpView> ampView;
    std::unique_ptr<CabView> cabView;
    std::unique_ptr<SFXView> sfxView;

    InteractiveSlider inputKnob, outputKnob, gateKnob;
    juce::Label inputLabel, outputLabel, gateLabel;
    std::unique_ptr<SliderValueReadout> inputReadout, gateReadout, outputReadout;
    juce::TextButton monoStereoButton { "MO" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment, outputAttachment, gateAttachment;
    // Above the header's controls, below the developer panel, the tuner and every veil.
    HeaderMarks headerMarks { *this };

    juce::Rectangle<int> inputMeterArea, outputMeterArea;
    float inputMeterDisplay = 0.0f, outputMeterDisplay = 0.0f;
    // The levels the last meter repaints were asked for.
    float inputMeterRequested = -1.0f, outputMeterRequested = -1.0f;
    float inputMeterHold = 0.0f, outputMeterHold = 0.0f;
    juce::uint32 lastMeterTick = 0;
    juce::uint32 lastAnimationTick = 0;
    juce::uint32 presetBarFlashStart = 0;

    // Refreshes asked for by parameter changes on other threads (the audio thread under
    // automation), one bit per listened parameter; the timer applies them.
    std::atomic<juce::uint32> pendingParameterRefreshes { 0 };
    juce::Component::SafePointer<JoxtramAudioProcessorEditor> safeThis;
    bool focusWanted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JoxtramAudioProcessorEditor)
};

// The first ancestor of a component that is the editor, or null.
JoxtramAudioProcessorEditor* findParentEditor (juce::Component* component);

// Draws one level meter (0..1) into its area: a dark track and a fill that turns from
// white to red near full scale.
void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, float level);

// One step of a meter's ballistics over dt seconds: fast rise, a 0.1 s peak hold, slow
// fall, with the rate limited both ways. hold is the meter's hold time, updated.
float smoothMeterLevel (float dt, float current, float target, float& hold);
