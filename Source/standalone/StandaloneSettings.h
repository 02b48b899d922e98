#pragma once

#include "StandaloneLooks.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "Audio Settings" window: an overlay inside the main window with the driver, the
// output and input devices, the output channels, the one input channel, sample rate,
// buffer size, a test sound, the input level, the input mute and RESET AUDIO. Every change
// goes to the holder's device manager, is followed by the device policy, and the controls
// are filled again from what the device manager then reports. Message thread only.
namespace juce::joxtram_standalone
{
class ZyrStandalonePluginHolder;

// The look of everything inside the panel.
class SettingsLookAndFeel : public zyrLAB::presets::ZyrGlobalLNF
{
public:
    SettingsLookAndFeel();

    void drawButtonBackground (Graphics&, Button&, const Colour&, bool highlighted, bool down) override;
    void drawButtonText (Graphics&, TextButton&, bool highlighted, bool down) override;

    void drawPopupMenuBackground (Graphics&, int width, int height) override;
    Component* getParentComponentForMenuOptions (const PopupMenu::Options&) override;
    void preparePopupMenuWindow (Component&) override;
    PopupMenu::Options getOptionsForComboBoxPopupMenu (ComboBox&, Label&) override;
    void drawPopupMenuItem (Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const String& text, const String& shortcutKeyText,
                            const Drawable* icon, const Colour* textColour) override;
    void getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawLabel (Graphics&, Label&) override;
    void drawComboBox (Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, ComboBox&) override;
    void positionComboBoxText (ComboBox&, Label&) override;

    int getDefaultScrollbarWidth() override { return 10; }
    void drawScrollbar (Graphics&, ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawTickBox (Graphics&, Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool highlighted, bool down) override;
    void drawToggleButton (Graphics&, ToggleButton&, bool highlighted, bool down) override;
    void drawLevelMeter (Graphics&, int width, int height, float level) override;

    // The device error box in the look of the program's message card.
    void drawAlertBox (Graphics&, AlertWindow&, const Rectangle<int>& textArea, TextLayout&) override;
    Font getAlertWindowTitleFont() override;
    Font getAlertWindowMessageFont() override;
    Font getAlertWindowFont() override;

    // How many of the meter's seven segments a level lights.
    static int litMeterSegments (float level);

private:
    ButtonLookAndFeel buttonLook;
};

//==============================================================================
class StyledAudioDeviceSelector : public Component,
                                  private ChangeListener
{
public:
    StyledAudioDeviceSelector (AudioDeviceManager&, int minInputs, int maxOutputs, LookAndFeel*, PropertySet* settings);
    ~StyledAudioDeviceSelector() override;

    // Fills every control from the device manager.
    void refresh();
    // Opens the device with the setup (when it differs), then applies the device policy.
    void applySetup (const AudioDeviceManager::AudioDeviceSetup&);
    // Applies the device policy, again while a run still changes something (a few times at
    // most); runs only after the user's own actions, never on the device manager's change
    // messages, so a driver that ignores the policy cannot keep the device reopening.
    void restoreDevicePreferences();
    void resetAudio();
    void driverChosen();
    void deviceChosen (bool isInput);
    void channelToggled (int channelIndex, bool isInput);

    // The player picked a driver or a device, or reset the set-up (not a channel, rate or
    // size): what plays from now on is their choice, to be stored.
    std::function<void()> onDeviceChosen;

    void paint (Graphics&) override;
    void resized() override;

    // Two columns of channel toggles, rows 30 px apart.
    class ChannelGridContent : public Component
    {
    public:
        ChannelGridContent (LookAndFeel*, bool isInput, std::function<void (int channelIndex, bool isInput)> onToggle);
        ~ChannelGridContent() override;

        void setChannelNames (const StringArray& names);
        void setChannelStates (const BigInteger& bits);
        void resized() override;

        int getNumChannels() const noexcept         { return buttons.size(); }
        ToggleButton& getButton (int index) const   { return *buttons.getUnchecked (index); }

    private:
        LookAndFeel* lookAndFeel;
        bool isInput;
        std::function<void (int, bool)> onToggle;
        OwnedArray<ToggleButton> buttons;
    };

    ComboBox& getSampleRateBox() noexcept       { return sampleRateBox; }
    ComboBox& getBufferSizeBox() noexcept       { return bufferSizeBox; }
    ComboBox& getOutputDeviceBox() noexcept     { return outputDeviceBox; }
    ComboBox& getInputDeviceBox() noexcept      { return inputDeviceBox; }
    ComboBox& getDriverBox() noexcept           { return driverBox; }
    TextButton& getTestButton() noexcept        { return testButton; }
    ChannelGridContent& getOutputGrid() noexcept { return outputGrid; }
    ChannelGridContent& getInputGrid() noexcept  { return inputGrid; }
    Viewport& getOutputViewport() noexcept      { return outputViewport; }
    Viewport& getInputViewport() noexcept       { return inputViewport; }
    Label& getOutputChannelsLabel() noexcept    { return outputChannelsLabel; }
    StandaloneInputLevelMeter& getLevelMeter() noexcept { return levelMeter; }
    Rectangle<int> getOutputFrame() const noexcept { return outputFrame; }
    Rectangle<int> getInputFrame() const noexcept  { return inputFrame; }

    // The last device error shown (empty when none), and its box while it is open.
    const String& getLastDeviceError() const noexcept { return lastDeviceError; }
    AlertWindow* getErrorBox() const noexcept         { return errorBox.get(); }

    static const char* const deviceErrorTitle;

private:
    void changeListenerCallback (ChangeBroadcaster*) override;
    void fillDeviceList (ComboBox&, bool isInput);
    void fillDrivers();
    void fillSampleRates (AudioIODevice*);
    void fillBufferSizes (AudioIODevice*);
    void showDeviceError (const String& text);
    static String selectedText (const ComboBox&);

    AudioDeviceManager& deviceManager;
    const int minInputs, maxOutputs;
    LookAndFeel* lookAndFeel;

    Label sampleRateLabel { {}, "Sample rate" }, bufferSizeLabel { {}, "Audio buffer size" },
          outputLabel { {}, "Output" }, outputChannelsLabel { {}, "Output channels" },
          inputLabel { {}, "Input" }, inputChannelLabel { {}, "Input channel" };
    ComboBox sampleRateBox, bufferSizeBox, outputDeviceBox, inputDeviceBox, driverBox;
    TextButton testButton { "TEST" };
    StandaloneInputLevelMeter levelMeter;
    ChannelGridContent outputGrid, inputGrid;
    Viewport outputViewport, inputViewport;
    std::unique_ptr<AlertWindow> errorBox;
    String lastDeviceError;

    bool updating = false, applying = false, restoring = false;
    PropertySet* settings;
    Rectangle<int> outputFrame, inputFrame;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StyledAudioDeviceSelector)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyledAudioDeviceSelector)
};

//==============================================================================
// The panel: a soft card with "zyrLAB  |  Audio Settings", the selector, and MUTED/LIVE,
// RESET AUDIO and CLOSE along the bottom.
class StandaloneSettingsComponent : public Component,
                                    private Value::Listener
{
public:
    static constexpr int defaultWidth = 644, defaultHeight = 608;

    StandaloneSettingsComponent (ZyrStandalonePluginHolder&, AudioDeviceManager&, int maxInputs, int maxOutputs);
    ~StandaloneSettingsComponent() override;

    std::function<void()> onClose;
    // What the mute toggle does with the wanted state; without it the toggle sets the
    // holder's mute switch itself.
    std::function<void (bool shouldMute)> onMuteChanged;

    void paint (Graphics&) override;
    void resized() override;
    void childBoundsChanged (Component*) override;

    StyledAudioDeviceSelector& getSelector() noexcept { return selector; }
    TextButton& getMuteButton() noexcept  { return muteButton; }
    TextButton& getResetButton() noexcept { return resetButton; }
    TextButton& getCloseButton() noexcept { return closeButton; }
    Label& getBrandLabel() noexcept { return brandLabel; }
    Label& getTitleLabel() noexcept { return titleLabel; }

private:
    void valueChanged (Value&) override;
    void refreshMuteButton();

    ZyrStandalonePluginHolder& holder;
    Value muteValue;
    SettingsLookAndFeel lookAndFeel;
    StyledAudioDeviceSelector selector;
    Label brandLabel { {}, "zyrLAB  |" }, titleLabel { {}, "Audio Settings" };
    TextButton muteButton, resetButton { "RESET AUDIO" }, closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettingsComponent)
};

// The dimmed overlay over the whole window content with the panel in its middle. Escape
// or a click on the dimmed area asks to close.
class StandaloneSettingsHost : public Component
{
public:
    explicit StandaloneSettingsHost (std::unique_ptr<StandaloneSettingsComponent> panel);
    ~StandaloneSettingsHost() override;

    std::function<void()> onClose;

    void paint (Graphics&) override;
    void resized() override;
    bool keyPressed (const KeyPress&) override;
    void mouseDown (const MouseEvent&) override;

    StandaloneSettingsComponent& getPanel() noexcept { return *panel; }

private:
    std::unique_ptr<StandaloneSettingsComponent> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettingsHost)
};

// Wraps the panel in a host whose close request the panel's CLOSE forwards to.
std::unique_ptr<StandaloneSettingsHost> createSettingsHost (std::unique_ptr<StandaloneSettingsComponent> panel);
} // namespace juce::joxtram_standalone
