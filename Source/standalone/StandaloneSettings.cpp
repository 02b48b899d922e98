/*
 * Implements the standalone program's audio settings panel. SettingsLookAndFeel styles every
 * widget the panel holds. StyledAudioDeviceSelector copies the AudioDeviceManager's state into
 * combo boxes and two channel grids, and turns each pick into a new setup. The normal path for a
 * pick is applySetup, then setAudioDeviceSetup and restoreDevicePreferences while the applying
 * flag is set, then refresh. The updating flag stops a refill from firing the boxes' own handlers,
 * and the applying flag stops the manager's change messages from refreshing halfway through.
 * StandaloneSettingsComponent frames the selector with a header and close, reset and mute buttons
 * bound to the holder's mute value, and StandaloneSettingsHost lays a veil over the window that
 * closes on Escape or on a click outside the panel.
 */
#include "StandaloneSettings.h"

#include "Fonts.h"
#include "SoftCard.h"
#include "SharedLookAndFeels.h"
#include "StandaloneDevicePreferences.h"
#include "StandaloneProperties.h"
#include "ZyrStandalonePluginHolder.h"

namespace juce::joxtram_standalone
{
namespace
{
    // Fill for menu separators and for the highlighted item.
    const Colour highlightFill = StandalonePalette::buttonHover;
    // Upper bound on restoreDevicePreferences' loop, so a restore that keeps reporting changes
    // still ends after three passes.
    constexpr int maxPolicyRuns = 3;

    // Returns the content component of the DocumentWindow the component belongs to, or null when
    // its top-level component is not a DocumentWindow.
    Component* windowContentAbove (Component& c)
    {
        if (auto* window = dynamic_cast<DocumentWindow*> (c.getTopLevelComponent()))
            return window->getContentComponent();
        return nullptr;
    }

    // Compares the fields this panel can edit. applySetup calls setAudioDeviceSetup only when at
    // least one of them differs, so picking the current rate again skips that call.
    bool setupsDiffer (const AudioDeviceManager::AudioDeviceSetup& a, const AudioDeviceManager::AudioDeviceSetup& b)
    {
        return a.outputDeviceName != b.outputDeviceName || a.inputDeviceName != b.inputDeviceName
            || a.useDefaultInputChannels != b.useDefaultInputChannels
            || a.useDefaultOutputChannels != b.useDefaultOutputChannels
            || a.inputChannels != b.inputChannels || a.outputChannels != b.outputChannels
            || a.bufferSize != b.bufferSize || a.sampleRate != b.sampleRate;
    }
}

//==============================================================================
SettingsLookAndFeel::SettingsLookAndFeel()
{
    // Defaults for every widget in the panel. A component that sets its own colour overrides
    // these.
    setColour (ResizableWindow::backgroundColourId, StandalonePalette::panelBackground);
    setColour (Label::textColourId, StandalonePalette::labelText);
    setColour (Label::backgroundColourId, Colours::transparentBlack);
    setColour (TextButton::textColourOffId, Colours::white);
    setColour (TextButton::textColourOnId, Colours::white);
    setColour (ComboBox::backgroundColourId, StandalonePalette::controlFill);
    setColour (ComboBox::textColourId, Colours::white);
    setColour (ComboBox::arrowColourId, Colours::white);
    setColour (ComboBox::outlineColourId, Colours::transparentBlack);
    setColour (ComboBox::focusedOutlineColourId, StandalonePalette::accent);
    setColour (PopupMenu::backgroundColourId, StandalonePalette::menuBackground);
    setColour (PopupMenu::textColourId, Colours::white);
    setColour (PopupMenu::highlightedTextColourId, Colours::white);
    setColour (PopupMenu::highlightedBackgroundColourId, StandalonePalette::buttonHover);
    setColour (ListBox::backgroundColourId, Colour (Palette::argbFromText ("#FF1A1A1A")));
    setColour (ListBox::outlineColourId, Colours::transparentBlack);
    setColour (ScrollBar::trackColourId, Colour (Palette::argbFromText ("#FF4C4C4C")));
    setColour (ScrollBar::thumbColourId, StandalonePalette::accent.withAlpha ((uint8) 0xD9));
    setColour (ToggleButton::textColourId, StandalonePalette::text);
    setColour (ToggleButton::tickColourId, StandalonePalette::accent);
    setColour (ToggleButton::tickDisabledColourId, StandalonePalette::dimText);
    setColour (AlertWindow::textColourId, Colours::white);
}

// Buttons in the settings panel go through the buttonLook member, so they share the top bar's flat
// style and its hover fade.
void SettingsLookAndFeel::drawButtonBackground (Graphics& g, Button& b, const Colour& c, bool highlighted, bool down)
{
    buttonLook.drawButtonBackground (g, b, c, highlighted, down);
}

void SettingsLookAndFeel::drawButtonText (Graphics& g, TextButton& b, bool highlighted, bool down)
{
    buttonLook.drawButtonText (g, b, highlighted, down);
}

void SettingsLookAndFeel::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    // The menu window is not opaque (preparePopupMenuWindow), so it starts transparent and
    // its rounded corners show what lies below.
    g.setColour (StandalonePalette::menuBackground);
    // 12 px corners. Outside them nothing is painted.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);
}

Component* SettingsLookAndFeel::getParentComponentForMenuOptions (const PopupMenu::Options& options)
{
    // Parent search order: the content of the target's window, then the target's parent, then the
    // target itself. Without a target, the options' own parent is used, which can be null.
    if (auto* target = options.getTargetComponent())
    {
        if (auto* content = windowContentAbove (*target))
            return content;
        if (auto* parent = target->getParentComponent())
            return parent;
        return target;
    }

    return options.getParentComponent();
}

void SettingsLookAndFeel::preparePopupMenuWindow (Component& window)
{
    // Without this, the menu window would fill its corners behind the rounded background.
    window.setOpaque (false);
}

PopupMenu::Options SettingsLookAndFeel::getOptionsForComboBoxPopupMenu (ComboBox& box, Label& label)
{
    // The list opens inside the main window, as a child of its content.
    Component* parent = windowContentAbove (box);
    // Fallback when the box is not inside a DocumentWindow: its parent, or the box itself when it
    // has none.
    if (parent == nullptr)
        parent = box.getParentComponent() != nullptr ? box.getParentComponent() : &box;

    // Keeps the base class's options and replaces only the parent component.
    return ZyrGlobalLNF::getOptionsForComboBoxPopupMenu (box, label).withParentComponent (parent);
}

void SettingsLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                             bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                             const String&, const Drawable*, const Colour* textColour)
{
    // A separator is a 1 px line across the middle of the item, inset 10 px on each side. jmax
    // keeps the width at zero for items narrower than 20 px.
    if (isSeparator)
    {
        g.setColour (highlightFill);
        g.fillRect (area.getX() + 10, area.getY() + area.getHeight() / 2, jmax (0, area.getWidth() - 20), 1);
        return;
    }

    // Inset 6 px left and right and 2 px top and bottom. For example, a 200 x 30 item gives a 188
    // x 26 area.
    const Rectangle<int> r (area.getX() + 6, area.getY() + 2, jmax (0, area.getWidth() - 12), jmax (0, area.getHeight() - 4));

    // Disabled items never show the highlight, even under the mouse.
    if (isHighlighted && isActive)
    {
        g.setColour (highlightFill);
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
    }

    // Disabled items keep their colour at alpha 0x66.
    auto colour = textColour != nullptr ? *textColour : Colours::white;
    if (! isActive)
        colour = colour.withAlpha ((uint8) 0x66);

    g.setColour (colour);
    g.setFont (getMontserratMediumFont (15.0f));

    // The text sits a further 12 px in from each side of the rounded area.
    auto textArea = Rectangle<int> (r.getX() + 12, r.getY(), jmax (0, r.getWidth() - 24), r.getHeight());

    // A ticked item gets an 8 px dot centred in up to 18 px on the left. That strip is cut from
    // the text area, so the text centres in what is left.
    if (isTicked)
    {
        const auto tickWidth = jmin (textArea.getWidth(), 18);
        const auto tickArea = textArea.removeFromLeft (tickWidth).toFloat();
        g.fillEllipse (Rectangle<float> (8.0f, 8.0f).withCentre (tickArea.getCentre()));
    }

    // Reserves 16 px on the right for items with a submenu. No arrow is drawn here.
    if (hasSubMenu)
        textArea.removeFromRight (jmin (textArea.getWidth(), 16));

    // Text that does not fit is cut with ellipses.
    g.drawText (text, textArea, Justification::centred, true);
}

void SettingsLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    // The base class gives the width. The height is replaced by fixed values whatever
    // standardMenuItemHeight says.
    ZyrGlobalLNF::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = isSeparator ? 10 : 30;
    // The extra 42 px covers the 6 + 12 px insets drawn on each side of the text.
    if (! isSeparator)
        idealWidth += 42;
}

void SettingsLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    // A colour set on the label itself wins over the look's default.
    g.setColour (label.isColourSpecified (Label::textColourId) ? label.findColour (Label::textColourId)
                                                               : findColour (Label::textColourId));
    g.setFont (getMontserratMediumFont (15.0f));
    // Draws over the whole label without its border size and without ellipses.
    g.drawText (label.getText(), label.getLocalBounds(), label.getJustificationType(), false);
}

void SettingsLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, ComboBox& box)
{
    const auto bounds = Rectangle<float> ((float) width, (float) height);
    const auto enabled = box.isEnabled();
    // Pressing the box or hovering over it or a child counts as highlighted. getHoverAmount turns
    // that into the animator's fade when one is attached, which every box in the selector has, and
    // returns 0 when the box is disabled.
    const auto hover = getHoverAmount (box, isButtonDown || box.isMouseOver (true));

    // The fill blends from controlFill towards buttonHover as the fade rises. A disabled box is
    // drawn at alpha 115/255.
    g.setColour (StandalonePalette::controlFill.interpolatedWith (StandalonePalette::buttonHover, hover)
                                               .withAlpha (enabled ? (uint8) 255 : (uint8) 115));
    g.fillRoundedRectangle (bounds, 12.0f);

    // The accent outline marks keyboard focus only, not hover.
    if (box.hasKeyboardFocus (false))
    {
        g.setColour (StandalonePalette::accent);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.5f);
    }

    // The chevron is 10 px wide and 5.5 px tall, 13 px from the right edge. For a 168 x 32 box its
    // points are (145, 13.5), (150, 19) and (155, 13.5).
    const auto w = (float) width, cy = (float) height * 0.5f;
    Path chevron;
    chevron.startNewSubPath (w - 23.0f, cy - 2.5f);
    chevron.lineTo (w - 18.0f, cy + 3.0f);
    chevron.lineTo (w - 13.0f, cy - 2.5f);
    g.setColour (Colours::white.withAlpha (enabled ? 0.95f : 0.35f));
    g.strokePath (chevron, PathStrokeType (1.8f, PathStrokeType::curved, PathStrokeType::rounded));
}

void SettingsLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    // Leaves the rightmost 28 px for the chevron. The label sets its own colour, so it wins over
    // any set on the box.
    label.setBounds (8, 1, box.getWidth() - 36, box.getHeight() - 2);
    label.setFont (getMontserratMediumFont (15.0f));
    label.setColour (Label::textColourId, Colours::white);
    label.setJustificationType (Justification::centred);
}

void SettingsLookAndFeel::drawScrollbar (Graphics& g, ScrollBar&, int x, int y, int width, int height, bool vertical,
                                         int thumbStart, int thumbSize, bool, bool)
{
    // Nothing is drawn when there is no thumb. The track is never painted here.
    if (thumbSize < 1)
        return;

    // The thumb runs along the scrolling axis and keeps the bar's full thickness across it.
    const auto thumb = vertical ? Rectangle<int> (x, thumbStart, width, thumbSize)
                                : Rectangle<int> (thumbStart, y, thumbSize, height);
    g.setColour (StandalonePalette::accent.withAlpha ((uint8) 0xD9));
    g.fillRoundedRectangle (thumb.reduced (2).toFloat(), 3.0f);
}

void SettingsLookAndFeel::drawTickBox (Graphics& g, Component& c, float x, float y, float w, float h, bool ticked,
                                       bool, bool, bool)
{
    // Hover comes from isMouseOver, not from the highlight flags passed in, which are ignored.
    const Rectangle<float> box (x, y, w, h);
    g.setColour (StandalonePalette::controlFill);
    g.fillRoundedRectangle (box, 6.0f);

    if (ticked)
    {
        g.setColour (StandalonePalette::accent);
        g.fillRoundedRectangle (box.reduced (2.0f), 4.0f);
    }
    else if (c.isMouseOver (true))
    {
        g.setColour (Colours::white.withAlpha ((uint8) 0x14));
        g.fillRoundedRectangle (box.reduced (1.0f), 5.0f);
    }
}

void SettingsLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool highlighted, bool)
{
    const auto width = button.getWidth(), height = button.getHeight();
    // The box is at most 24 px wide. For a 144 x 24 button: the box is 20 x 20 at (2, 2), the
    // ticked fill 16 x 16 at (4, 4), and the text runs from x 24 across 120 px.
    const auto s = jmin (width, 24);
    const Rectangle<float> box (2.0f, 2.0f, (float) jmax (0, s - 4), (float) jmax (0, height - 4));

    g.setColour (StandalonePalette::controlFill);
    g.fillRoundedRectangle (box, 6.0f);

    if (button.getToggleState())
    {
        g.setColour (StandalonePalette::accent);
        g.fillRoundedRectangle (4.0f, 4.0f, box.getWidth() - 4.0f, box.getHeight() - 4.0f, 4.0f);
    }
    else if (highlighted)
    {
        g.setColour (Colours::white.withAlpha ((uint8) 0x14));
        g.fillRoundedRectangle (3.0f, 3.0f, box.getWidth() - 2.0f, box.getHeight() - 2.0f, 5.0f);
    }

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (getMontserratMediumFont (15.0f));
    g.drawText (button.getButtonText(), Rectangle<int> (s, 0, width - s, height), Justification::centredLeft, false);
}

int SettingsLookAndFeel::litMeterSegments (float level)
{
    // Clamps the level to 0..1 and scales it to seven segments. For example, 0.3 gives 2.1, so 2
    // lit. The last segment lights only above about 0.93.
    return roundToInt (jlimit (0.0f, 1.0f, level) * 7.0f);
}

void SettingsLookAndFeel::drawLevelMeter (Graphics& g, int width, int height, float level)
{
    const auto lit = litMeterSegments (level);
    // 30 px covers the six 5 px gaps. For a 110 x 24 meter: each segment is (108 - 30) / 7 ≈ 11.14
    // wide and 22 tall with a corner of min(8.8, 5.01), and the last segment ends at x 109.
    const auto segmentWidth = (float) (jmax (0, width - 2) - 30) / 7.0f;
    const auto segmentHeight = (float) jmax (0, height - 2);
    const auto corner = jmin (0.4f * segmentHeight, 0.45f * segmentWidth);

    for (int i = 0; i < 7; ++i)
    {
        // Only the seventh segment uses meterHot, so reaching it reads as a warning.
        if (i < lit)
            g.setColour (i == 6 ? StandalonePalette::meterHot : StandalonePalette::meterText);
        else
            g.setColour (StandalonePalette::controlFill);

        g.fillRoundedRectangle (1.0f + (float) i * (segmentWidth + 5.0f), 1.0f, segmentWidth, segmentHeight, corner);
    }
}

void SettingsLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea, TextLayout& textLayout)
{
    // A vertical gradient with a 1 px border at low white alpha. The layout is drawn 8 px below
    // the area it was given.
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setGradientFill (ColourGradient::vertical (Colour (Palette::argbFromText ("#FF202020")), bounds.getY(),
                                                 Colour (Palette::argbFromText ("#FF050505")), bounds.getBottom()));
    g.fillRect (bounds);
    g.setColour (Colours::white.withAlpha ((uint8) 0x21));
    g.drawRect (bounds, 1.0f);

    textLayout.draw (g, textArea.toFloat().withTrimmedTop (8.0f));
}

// All alert text uses the program's own fonts: bold for the title, medium for the rest.
Font SettingsLookAndFeel::getAlertWindowTitleFont()   { return getMontserratBoldFont (17.0f); }
Font SettingsLookAndFeel::getAlertWindowMessageFont() { return getMontserratMediumFont (15.0f); }
Font SettingsLookAndFeel::getAlertWindowFont()        { return getMontserratMediumFont (15.0f); }

//==============================================================================
StyledAudioDeviceSelector::ChannelGridContent::ChannelGridContent (LookAndFeel* lnf, bool input,
                                                                   std::function<void (int, bool)> callback)
    : lookAndFeel (lnf), isInput (input), onToggle (std::move (callback))
{
}

// Detaches the shared look-and-feel from each button, so none still refers to it while the buttons
// are destroyed.
StyledAudioDeviceSelector::ChannelGridContent::~ChannelGridContent()
{
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
}

// Reuses the existing toggle buttons and grows or shrinks the set only to match the new count.
// Each button's index is stored in its "channelIndex" property.
void StyledAudioDeviceSelector::ChannelGridContent::setChannelNames (const StringArray& names)
{
    // Surplus buttons are dropped from the end, so the remaining ones keep their indices.
    while (buttons.size() > names.size())
        buttons.removeLast();

    while (buttons.size() < names.size())
    {
        auto* button = buttons.add (new ToggleButton());
        addAndMakeVisible (button);
        button->setLookAndFeel (lookAndFeel);
        // A click does not flip the button. Its state comes back from the device setup through
        // setChannelStates after refresh.
        button->setClickingTogglesState (false);
        attachHoverAnimator (*button);
        // The index is read from the button's property at click time, so a reused button reports
        // its current position.
        button->onClick = [this, button]
        {
            if (onToggle != nullptr)
                onToggle ((int) button->getProperties()["channelIndex"], isInput);
        };
    }

    for (int i = 0; i < names.size(); ++i)
    {
        buttons[i]->setButtonText (names[i]);
        buttons[i]->getProperties().set ("channelIndex", i);
    }

    // Two columns, so the row count is rounded up. For example, 5 channels give 3 rows, 3 * 30 - 6
    // = 84 px; no channels give height 0.
    const auto rows = (buttons.size() + 1) / 2;
    setSize (396, rows > 0 ? rows * 30 - 6 : 0);
    resized();
}

void StyledAudioDeviceSelector::ChannelGridContent::setChannelStates (const BigInteger& bits)
{
    // Bit i of the mask sets button i, without notification, so no onClick fires.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (bits[i], dontSendNotification);
}

void StyledAudioDeviceSelector::ChannelGridContent::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds ((i % 2) == 1 ? 201 : 0, 30 * (i / 2), 144, 24);
}

//==============================================================================
const char* const StyledAudioDeviceSelector::deviceErrorTitle = "Error when trying to open audio device!";

StyledAudioDeviceSelector::StyledAudioDeviceSelector (AudioDeviceManager& dm, int a, int b, LookAndFeel* lnf,
                                                      PropertySet* settingsToUse)
    : deviceManager (dm),
      minInputs (jmax (0, a)),
      maxOutputs (jmax (1, b)),
      lookAndFeel (lnf),
      levelMeter (dm),
      outputGrid (lnf, false, [this] (int index, bool input) { channelToggled (index, input); }),
      inputGrid (lnf, true, [this] (int index, bool input) { channelToggled (index, input); }),
      settings (settingsToUse)
{
    // The look-and-feel pointer is owned elsewhere. The destructor detaches it from this component
    // and its children.
    setLookAndFeel (lnf);
    setOpaque (false);

    // The labels only display text. Clicks pass through them.
    for (auto* label : { &sampleRateLabel, &bufferSizeLabel, &outputLabel, &outputChannelsLabel, &inputLabel, &inputChannelLabel })
    {
        label->setColour (Label::textColourId, StandalonePalette::text);
        label->setFont (getMontserratMediumFont (15.0f));
        label->setJustificationType (Justification::centredLeft);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    for (auto* box : { &sampleRateBox, &bufferSizeBox, &outputDeviceBox, &inputDeviceBox, &driverBox })
    {
        box->setLookAndFeel (lnf);
        box->setColour (ComboBox::backgroundColourId, StandalonePalette::controlFill);
        box->setColour (ComboBox::textColourId, Colours::white);
        box->setColour (ComboBox::outlineColourId, Colours::transparentBlack);
        box->setColour (ComboBox::focusedOutlineColourId, StandalonePalette::accent);
        attachHoverAnimator (*box);
        addAndMakeVisible (*box);
    }

    // The item ids are the rates and sizes themselves.
    for (auto* box : { &sampleRateBox, &bufferSizeBox })
    {
        // Ignored during a refill or when nothing is selected (id 0). Otherwise the current setup
        // gets the picked value (id 44100 becomes a sampleRate of 44100) and is applied.
        box->onChange = [this, box]
        {
            const auto id = box->getSelectedId();
            if (updating || id <= 0)
                return;

            auto setup = deviceManager.getAudioDeviceSetup();
            if (box == &sampleRateBox)
                setup.sampleRate = id;
            else
                setup.bufferSize = id;
            applySetup (setup);
        };
    }
    // Device boxes go to deviceChosen and the driver box to driverChosen. All of them do nothing
    // while updating.
    outputDeviceBox.onChange = [this] { deviceChosen (false); };
    inputDeviceBox.onChange = [this] { deviceChosen (true); };
    driverBox.onChange = [this] { driverChosen(); };

    testButton.setLookAndFeel (lnf);
    attachHoverAnimator (testButton);
    testButton.onClick = [this] { deviceManager.playTestSound(); };
    addAndMakeVisible (testButton);

    addAndMakeVisible (levelMeter);

    for (auto* viewport : { &outputViewport, &inputViewport })
    {
        viewport->setLookAndFeel (lnf);
        // Vertical scrolling only. Each 396 px grid is narrower than its 420 px viewport.
        viewport->setScrollBarsShown (true, false);
        addAndMakeVisible (*viewport);
    }
    // The grids are members, so the viewports must not delete them.
    outputViewport.setViewedComponent (&outputGrid, false);
    inputViewport.setViewedComponent (&inputGrid, false);

    // Later manager changes refresh the panel through changeListenerCallback. This first refresh
    // fills everything.
    deviceManager.addChangeListener (this);
    refresh();
}

StyledAudioDeviceSelector::~StyledAudioDeviceSelector()
{
    // The listener is removed first so that no refresh runs during teardown, and any open error
    // window is deleted.
    deviceManager.removeChangeListener (this);
    errorBox = nullptr;

    // Detaches the grids from the viewports before the members are destroyed.
    outputViewport.setViewedComponent (nullptr, false);
    inputViewport.setViewedComponent (nullptr, false);

    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

String StyledAudioDeviceSelector::selectedText (const ComboBox& box)
{
    // Empty when nothing is selected.
    return box.getSelectedId() > 0 ? box.getItemText (box.getSelectedItemIndex()) : String();
}

void StyledAudioDeviceSelector::refresh()
{
    // Re-entry guard. The updating flag also silences every onChange handler and channel click
    // while the boxes are refilled.
    if (updating)
        return;

    const ScopedValueSetter<bool> guard (updating, true);

    // Rescans so the device lists include devices added or removed since the last scan.
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        type->scanForDevices();

    auto* device = deviceManager.getCurrentAudioDevice();
    const auto setup = deviceManager.getAudioDeviceSetup();

    outputGrid.setChannelNames (device != nullptr ? device->getOutputChannelNames() : StringArray());
    inputGrid.setChannelNames (device != nullptr ? device->getInputChannelNames() : StringArray());
    outputGrid.setChannelStates (setup.outputChannels);
    inputGrid.setChannelStates (setup.inputChannels);

    fillDeviceList (outputDeviceBox, false);
    fillDeviceList (inputDeviceBox, true);
    fillDrivers();
    fillSampleRates (device);
    fillBufferSizes (device);

    // A channel section is hidden when no device is open or the device has no channels of that
    // kind.
    const auto hasOutputs = outputGrid.getNumChannels() > 0, hasInputs = inputGrid.getNumChannels() > 0;
    outputChannelsLabel.setVisible (hasOutputs);
    outputViewport.setVisible (hasOutputs);
    inputChannelLabel.setVisible (hasInputs);
    inputViewport.setVisible (hasInputs);

    const auto open = device != nullptr;
    sampleRateBox.setEnabled (open);
    bufferSizeBox.setEnabled (open);
    testButton.setEnabled (open);
    // Device and driver boxes can be used only when they have entries. Rate, buffer and test need
    // an open device.
    outputDeviceBox.setEnabled (outputDeviceBox.getNumItems() > 0);
    inputDeviceBox.setEnabled (inputDeviceBox.getNumItems() > 0);
    driverBox.setEnabled (driverBox.getNumItems() > 0);

    // The size never changes here. resized is called directly because the channel sections'
    // visibility may have changed while the size did not.
    setSize (580, 480);
    resized();
    repaint();
}

void StyledAudioDeviceSelector::fillDeviceList (ComboBox& box, bool isInput)
{
    box.clear (dontSendNotification);

    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
    {
        box.setTextWhenNothingSelected ("No device");
        return;
    }

    // With shared inputs and outputs, both boxes list the same device names and show the output
    // device.
    const auto separate = type->hasSeparateInputsAndOutputs();
    const auto names = type->getDeviceNames (isInput && separate);

    // The id is the position plus one, so skipping an empty name leaves a gap rather than shifting
    // later ids.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem (names[i], i + 1);

    box.setTextWhenNothingSelected (names.isEmpty() ? "No device" : "");

    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto& current = (isInput && separate) ? setup.inputDeviceName : setup.outputDeviceName;
    // A current device not in the list gives id 0, so the box shows its nothing-selected text. For
    // example, names {"A", "B"} with current "B" select id 2.
    box.setSelectedId (names.indexOf (current) + 1, dontSendNotification);
}

void StyledAudioDeviceSelector::fillDrivers()
{
    driverBox.clear (dontSendNotification);
    driverBox.setTextWhenNothingSelected ("Driver");

    StringArray names;
    // Type names are deduplicated, and their ids follow the same position-plus-one rule as the
    // device lists.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type != nullptr)
            names.addIfNotAlreadyThere (type->getTypeName());

    for (int i = 0; i < names.size(); ++i)
        driverBox.addItem (names[i], i + 1);

    driverBox.setSelectedId (names.indexOf (deviceManager.getCurrentAudioDeviceType()) + 1, dontSendNotification);
    driverBox.setVisible (true);
}

void StyledAudioDeviceSelector::fillSampleRates (AudioIODevice* device)
{
    sampleRateBox.clear (dontSendNotification);
    sampleRateBox.setTextWhenNothingSelected ("No sample rates");

    if (device == nullptr)
        return;

    // Rates are rounded to whole numbers, which also serve as item ids. Non-positive rates are
    // dropped, and two rates that round to the same number appear once.
    for (auto rate : device->getAvailableSampleRates())
    {
        const auto id = roundToInt (rate);
        if (id > 0 && sampleRateBox.indexOfItemId (id) < 0)
            sampleRateBox.addItem (String (id) + " Hz", id);
    }

    sampleRateBox.setSelectedId (roundToInt (device->getCurrentSampleRate()), dontSendNotification);
}

void StyledAudioDeviceSelector::fillBufferSizes (AudioIODevice* device)
{
    bufferSizeBox.clear (dontSendNotification);
    bufferSizeBox.setTextWhenNothingSelected ("No buffer sizes");

    if (device == nullptr)
        return;

    // Only the sizes standardBufferSizesOffered keeps from the device's list are offered.
    for (auto size : standardBufferSizesOffered (device->getAvailableBufferSizes()))
        bufferSizeBox.addItem (String (size) + " samples", size);

    const auto current = device->getCurrentBufferSizeSamples();

    // A current size not in the list is shown as placeholder text instead. For example, 96 gives
    // "Current driver buffer: 96 samples".
    if (bufferSizeBox.indexOfItemId (current) >= 0)
        bufferSizeBox.setSelectedId (current, dontSendNotification);
    else if (current > 0)
        bufferSizeBox.setTextWhenNothingSelected ("Current driver buffer: " + String (current) + " samples");
}

void StyledAudioDeviceSelector::resized()
{
    const auto w = getWidth();

    // Rows are 40 px apart, with labels 132 px wide at x 16 and controls from x 160. At width 580,
    // the sample-rate box is 228 px wide and the driver box starts at x 396.
    sampleRateLabel.setBounds (16, 16, 132, 32);
    if (driverBox.isVisible())
    {
        sampleRateBox.setBounds (160, 16, jmax (120, w - 352), 32);
        driverBox.setBounds (w - 184, 16, 168, 32);
    }
    else
    {
        sampleRateBox.setBounds (160, 16, w - 176, 32);
    }

    bufferSizeLabel.setBounds (16, 56, 132, 32);
    bufferSizeBox.setBounds (160, 56, w - 176, 32);

    outputLabel.setBounds (16, 96, 132, 32);
    outputDeviceBox.setBounds (160, 96, jmax (120, w - 282), 32);
    // At width 580, the output box spans 160..458 and the test button 486..564.
    testButton.setBounds (w - 94, 96, 78, 32);

    outputChannelsLabel.setBounds (16, 136, 132, 32);
    // A channel area without channels (no device open) shows no frame either.
    outputFrame = outputViewport.isVisible() ? Rectangle<int> (160, 136, 436, 144) : Rectangle<int>();
    // The viewport sits 8 px inside the frame on every side.
    outputViewport.setBounds (168, 144, 420, 128);

    inputLabel.setBounds (16, 288, 132, 32);
    inputDeviceBox.setBounds (160, 288, jmax (120, w - 314), 32);
    // At width 580, the input box ends at x 426 and the meter spans 454..564.
    levelMeter.setBounds (w - 126, 292, 110, 24);

    inputChannelLabel.setBounds (16, 328, 132, 32);
    inputFrame = inputViewport.isVisible() ? Rectangle<int> (160, 328, 436, 144) : Rectangle<int>();
    inputViewport.setBounds (168, 336, 420, 128);
}

void StyledAudioDeviceSelector::paint (Graphics& g)
{
    // The frames are drawn half-pixel inset so the 1 px line falls on whole pixels, in the text
    // colour at half alpha.
    g.setColour (StandalonePalette::text.withAlpha ((uint8) 0x80));

    for (const auto& frame : { outputFrame, inputFrame })
        if (! frame.isEmpty())
            g.drawRoundedRectangle ((float) frame.getX() + 0.5f, (float) frame.getY() + 0.5f,
                                    (float) frame.getWidth() - 1.0f, (float) frame.getHeight() - 1.0f, 8.0f, 1.0f);
}

void StyledAudioDeviceSelector::applySetup (const AudioDeviceManager::AudioDeviceSetup& setup)
{
    // Nothing is sent to the manager when the setup is unchanged. Refresh still runs, so a refused
    // pick snaps the boxes back to the real state.
    if (setupsDiffer (setup, deviceManager.getAudioDeviceSetup()))
    {
        String error;
        {
            // While applying, the manager's change messages do not refresh the panel halfway
            // through. Device preferences are restored only after a successful open.
            const ScopedValueSetter<bool> guard (applying, true);
            error = deviceManager.setAudioDeviceSetup (setup, true);

            if (error.isEmpty())
                restoreDevicePreferences();
        }
        // Shown after the guard ends. An empty text shows nothing.
        showDeviceError (error);
    }

    refresh();
}

void StyledAudioDeviceSelector::restoreDevicePreferences()
{
    // Guards against the restore re-entering itself through the calls it makes.
    if (restoring)
        return;

    const ScopedValueSetter<bool> guard (restoring, true);

    // Repeats the restore while it reports a change, at most maxPolicyRuns times. It stops at the
    // first pass that changes nothing or fails, and a failure is shown.
    for (int run = 0; run < maxPolicyRuns; ++run)
    {
        bool changed = false;
        const auto error = restoreStandaloneAudioSetup (deviceManager, settings, minInputs, maxOutputs, &changed);

        if (error.isNotEmpty())
        {
            showDeviceError (error);
            return;
        }

        if (! changed)
            return;
    }
}

void StyledAudioDeviceSelector::showDeviceError (const String& text)
{
    if (text.isEmpty())
        return;

    // The text is kept even when no window can be shown.
    lastDeviceError = text;

    // Without a display there is nowhere to show a window; the text stays readable above.
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
        return;

    // A warning, drawn like the program's message card (no icon of the framework's own).
    errorBox = std::make_unique<AlertWindow> (deviceErrorTitle, text, MessageBoxIconType::NoIcon, this);
    // The new window replaces and deletes any earlier error window still open.
    errorBox->setLookAndFeel (lookAndFeel);
    errorBox->addButton ("OK", 1, KeyPress (KeyPress::returnKey), KeyPress (KeyPress::escapeKey));

    WeakReference<StyledAudioDeviceSelector> weak (this);
    auto* shown = errorBox.get();

    // The window is not deleted when dismissed. It stays owned by errorBox.
    errorBox->enterModalState (true, ModalCallbackFunction::create ([weak, shown] (int)
    {
        // Cleared later rather than inside the window's own modal callback. The weak reference
        // covers a selector destroyed meanwhile, and the pointer check spares a newer error window
        // that replaced this one.
        MessageManager::callAsync ([weak, shown]
        {
            if (auto* selector = weak.get())
                if (selector->errorBox.get() == shown)
                    selector->errorBox = nullptr;
        });
    }), false);
}

void StyledAudioDeviceSelector::deviceChosen (bool isInput)
{
    if (updating)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    const auto separate = type != nullptr && type->hasSeparateInputsAndOutputs();

    auto outName = selectedText (outputDeviceBox);
    const auto inName = selectedText (inputDeviceBox);

    // When one device serves both directions, a pick in the input box also sets the output device.
    // For example, picking "X" there makes both names "X".
    if (! separate && isInput)
        outName = inName;

    // An empty selection leaves the previous name in place.
    if (outName.isNotEmpty())
        setup.outputDeviceName = outName;

    if (separate)
    {
        if (inName.isNotEmpty())
            setup.inputDeviceName = inName;
    }
    else
    {
        setup.inputDeviceName = setup.outputDeviceName;
    }

    // The changed side falls back to its default channels; a shared device resets both sides.
    if (isInput || ! separate)
        setup.useDefaultInputChannels = true;
    if (! isInput || ! separate)
        setup.useDefaultOutputChannels = true;

    // The holder hears of the change before the new setup is applied.
    if (onDeviceChosen != nullptr)
        onDeviceChosen();

    applySetup (setup);
}

void StyledAudioDeviceSelector::driverChosen()
{
    if (updating)
        return;

    const auto name = selectedText (driverBox);

    // Re-picking the current driver or an empty entry does nothing.
    if (name.isEmpty() || name == deviceManager.getCurrentAudioDeviceType())
        return;

    setPreferredDriverType (settings, name);
    // The saved device state belongs to the old driver. It is dropped so that the restore does not
    // reuse it.
    if (settings != nullptr)
        settings->removeValue (StandaloneProperties::audioSetup);

    if (onDeviceChosen != nullptr)
        onDeviceChosen();

    {
        const ScopedValueSetter<bool> guard (applying, true);
        // Switches driver and restores preferences under the applying guard, then refreshes once
        // at the end.
        deviceManager.setCurrentAudioDeviceType (name, true);
        restoreDevicePreferences();
    }
    refresh();
}

void StyledAudioDeviceSelector::channelToggled (int index, bool isInput)
{
    if (updating || index < 0)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();

    if (isInput)
    {
        // Exactly one input channel is used: the clicked one replaces any previous choice.
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setBit (index);

        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            const auto names = device->getInputChannelNames();
            // The channel name is remembered only when the index is within the device's input
            // list.
            if (index < names.size())
                rememberLastInput (deviceManager, settings, names[index]);
        }

        applySetup (setup);
        return;
    }

    setup.useDefaultOutputChannels = false;

    // A click on a lit output turns it off. A click on an unlit one adds it.
    if (setup.outputChannels[index])
    {
        // The last output stays on.
        if (setup.outputChannels.countNumberOfSetBits() > 1)
            setup.outputChannels.clearBit (index);
        applySetup (setup);
    }
    else if (maxOutputs <= 0 || setup.outputChannels.countNumberOfSetBits() < maxOutputs)
    {
        setup.outputChannels.setBit (index);
        applySetup (setup);
    }
}

void StyledAudioDeviceSelector::resetAudio()
{
    // Forgets the saved device state, the remembered inputs and the preferred driver before the
    // restore runs.
    if (settings != nullptr)
    {
        settings->removeValue (StandaloneProperties::audioSetup);
        clearRememberedInputs (settings);
        clearPreferredDriverType (settings);
    }

    if (onDeviceChosen != nullptr)
        onDeviceChosen();

    {
        const ScopedValueSetter<bool> guard (applying, true);
        // Switches to the ASIO driver only when findAsioDeviceTypeName finds one; otherwise the
        // current driver stays.
        const auto asio = findAsioDeviceTypeName (deviceManager);
        if (asio.isNotEmpty())
            deviceManager.setCurrentAudioDeviceType (asio, true);

        restoreDevicePreferences();
    }
    refresh();
}

void StyledAudioDeviceSelector::changeListenerCallback (ChangeBroadcaster*)
{
    // Changes this selector makes itself are skipped here; applySetup and the other callers
    // refresh once they finish.
    if (! applying)
        refresh();
}

//==============================================================================
StandaloneSettingsComponent::StandaloneSettingsComponent (ZyrStandalonePluginHolder& h, AudioDeviceManager& dm,
                                                          int maxInputs, int maxOutputs)
    : holder (h),
      selector (dm, maxInputs, maxOutputs, &lookAndFeel, h.getSettings())
{
    setOpaque (false);
    setLookAndFeel (&lookAndFeel);

    // The button follows the holder's mute value, including changes made elsewhere, through
    // valueChanged.
    muteValue.referTo (holder.getMuteValue());
    muteValue.addListener (this);

    addAndMakeVisible (selector);
    // The holder hears of each device, driver or reset choice before it is applied.
    selector.onDeviceChosen = [this] { holder.playerChoseDevice(); };

    const auto headerColour = Colour::fromString ("FFF2F0E9");

    // The header keeps its own typefaces: the panel's look draws every label in one font.
    for (auto* label : { &brandLabel, &titleLabel })
    {
        label->setLookAndFeel (&getZyrGlobalLookAndFeel());
        label->setColour (Label::textColourId, headerColour);
        label->setJustificationType (Justification::centredLeft);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    // The brand's text fills its label exactly; the title keeps the usual inset after it.
    brandLabel.setBorderSize ({});
    brandLabel.setFont (getMontserratBoldFont (16.0f));
    titleLabel.setFont (getMontserratMediumFont (16.0f));

    // Clicks do not flip these buttons; the mute button's state comes from muteValue.
    for (auto* button : { &closeButton, &resetButton, &muteButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setClickingTogglesState (false);
        attachHoverAnimator (*button);
        addAndMakeVisible (*button);
    }

    // Uses onClose when set, otherwise ends the modal state of an enclosing DialogWindow with
    // result 0.
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
        else if (auto* dialog = findParentComponentOfClass<DialogWindow>())
            dialog->exitModalState (0);
    };
    resetButton.onClick = [this] { selector.resetAudio(); };

    // The muted state draws the button in the danger colours.
    muteButton.getProperties().set (LookProperties::dangerWhenOn, true);
    // The flipped state goes to onMuteChanged when one is set; otherwise it is written to the
    // shared value directly. Either way, the look updates through valueChanged once the value
    // changes.
    muteButton.onClick = [this]
    {
        const auto muted = (bool) muteValue.getValue();
        if (onMuteChanged != nullptr)
            onMuteChanged (! muted);
        else
            muteValue = ! muted;
    };
    refreshMuteButton();

    setSize (defaultWidth, defaultHeight);
    // 112 px covers the header and footer around the selector. For example, a 480 px selector asks
    // for 592 unless defaultHeight is larger.
    setSize (defaultWidth, jmax (defaultHeight, selector.getHeight() + 112));
}

StandaloneSettingsComponent::~StandaloneSettingsComponent()
{
    muteValue.removeListener (this);

    // The selector is skipped because its own destructor detaches the look-and-feel from itself
    // and its children.
    for (auto* c : getChildren())
        if (c != &selector)
            c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void StandaloneSettingsComponent::paint (Graphics& g)
{
    // Under the header, a 1 px divider is drawn at y 48, or at the bottom when the panel is
    // shorter, inset 16 px on each side.
    drawSoftCard (g, getLocalBounds().toFloat(), SoftCardStyle {});

    g.setColour (StandalonePalette::cardFill.withAlpha ((uint8) 0xD9));
    g.fillRect (16, jmin (getHeight(), 48), getWidth() - 32, 1);
}

void StandaloneSettingsComponent::resized()
{
    // a and b are the width and height inside a 16 px margin. The header gets up to 32 px, the
    // footer up to 48 px, and the selector the rest. For example, at 580 x 592: a = 548, b = 560,
    // m = 480, footerY = 536.
    const auto a = jmax (0, getWidth() - 32);
    const auto b = jmax (0, getHeight() - 32);
    const auto h = jmin (b, 32);
    const auto f = jmin (b - h, 48);
    const auto m = b - h - f;
    const auto footerY = 16 + h + m + 8;

    // The brand label is exactly its text width, capped at the content width, and the title starts
    // right after it.
    const auto brandWidth = jmin (a, (int) std::ceil (brandLabel.getFont().getStringWidthFloat (brandLabel.getText())));
    brandLabel.setBounds (16, 8, brandWidth, h);
    titleLabel.setBounds (16 + brandWidth, 8, a - brandWidth, h);

    selector.setBounds (16, h + 16, a, m);

    // Close ends at the right margin, 564 at width 580. Mute spans 16..126.
    closeButton.setBounds (a - 94, footerY, 110, 32);
    muteButton.setBounds (16, footerY, 110, 32);

    const auto left = 126;
    // Centres reset between mute and close. At width 580 the gap is 454 - 126 - 132 = 196, putting
    // reset at x 224.
    const auto gap = closeButton.getX() - left - 132;
    resetButton.setBounds (gap > 0 ? left + gap / 2 : left, footerY, 132, 32);
}

void StandaloneSettingsComponent::childBoundsChanged (Component* child)
{
    if (child != &selector)
        return;

    // The selector sets its own size when it refills; the panel's layout is what counts.
    setSize (defaultWidth, jmax (defaultHeight, selector.getHeight() + 112));
    // Needed even when the panel's size is unchanged: setSize then calls no resized, and the
    // selector would keep refresh's 580 px bounds.
    resized();
}

void StandaloneSettingsComponent::valueChanged (Value&)
{
    // Keeps the button in step with any change to the shared mute value.
    refreshMuteButton();
}

void StandaloneSettingsComponent::refreshMuteButton()
{
    const auto muted = (bool) muteValue.getValue();
    // The toggle state switches on the danger colours through dangerWhenOn.
    muteButton.setToggleState (muted, dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
}

//==============================================================================
StandaloneSettingsHost::StandaloneSettingsHost (std::unique_ptr<StandaloneSettingsComponent> p)
    : panel (std::move (p))
{
    // Focus lets the host receive Escape.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*panel);
}

StandaloneSettingsHost::~StandaloneSettingsHost()
{
    // Deletes the panel explicitly while the host is still whole.
    panel = nullptr;
}

void StandaloneSettingsHost::paint (Graphics& g)
{
    // A half-transparent black veil over everything behind the panel.
    g.fillAll (Colours::black.withAlpha ((uint8) 0x80));
}

void StandaloneSettingsHost::resized()
{
    // Uses 580 x 544 when the panel has no size yet, centred in the host.
    const auto w = panel->getWidth() > 0 ? panel->getWidth() : 580;
    const auto h = panel->getHeight() > 0 ? panel->getHeight() : 544;
    panel->setBounds (getLocalBounds().withSizeKeepingCentre (w, h));
}

bool StandaloneSettingsHost::keyPressed (const KeyPress& key)
{
    // Other keys go unhandled and pass on.
    if (! key.isKeyCode (KeyPress::escapeKey))
        return false;

    if (onClose != nullptr)
        onClose();
    return true;
}

void StandaloneSettingsHost::mouseDown (const MouseEvent& e)
{
    // Only clicks outside the panel's bounds close it.
    if (! panel->getBounds().contains (e.getEventRelativeTo (this).getPosition()) && onClose != nullptr)
        onClose();
}

std::unique_ptr<StandaloneSettingsHost> createSettingsHost (std::unique_ptr<StandaloneSettingsComponent> panel)
{
    auto host = std::make_unique<StandaloneSettingsHost> (std::move (panel));
    auto* h = host.get();
    // The close button calls whatever the host's onClose is at click time, so onClose may be set
    // after this returns. The raw pointer stays valid because the panel lives inside the host.
    host->getPanel().onClose = [h]
    {
        if (h->onClose != nullptr)
            h->onClose();
    };
    return host;
}
} // namespace juce::joxtram_standalone
