/*
 * Runs one cab slot's IR picker: a box between "<" and ">" buttons that picks either a factory
 * cab, bound to the slot's index parameter, or an IR from the processor's user bank. Clicking the
 * box builds a shared menu of actions and IRs, and its "Select User IRs" row opens a file chooser.
 * The chosen files are scanned, then read on a loader thread by loaderMain, which posts its result
 * back to applyLoadResult on the message thread. Each load carries the selector's current cancel
 * and finished flags. retireLoader sets the old cancel flag and swaps in fresh ones before every
 * new load and in the destructor, so a late result from an older load is dropped.
 */
#include "CabSelector.h"

#include "FactoryCabs.h"
#include "Fonts.h"
#include "JoxtramAudioProcessor.h"
#include "JoxtramAudioProcessorEditor.h"
#include "Palette.h"
#include "ParameterIds.h"
#include "SharedMenu.h"
#include "UiFeedback.h"

namespace
{
// Marks a control whose hover fade is already installed, so the look-and-feel never adds a second
// one.
const juce::Identifier hoverFaderInstalled { "zyrLAB_hoverFaderInstalled" };

// The chooser selects files and folders at once; JUCE 7's native Linux dialogs can
// only do one or the other, so Linux takes JUCE's own browser.
#if JUCE_LINUX || JUCE_BSD
constexpr bool useNativeFileChooser = false;
#else
constexpr bool useNativeFileChooser = true;
#endif

// Installs the hover fade at most once per control, keyed on the property above; the draw methods
// call this on every paint.
void installHoverFadeOnce (juce::Component& control)
{
    if (control.getProperties().contains (hoverFaderInstalled))
        return;
    addHoverFade (control, false);
    control.getProperties().set (hoverFaderInstalled, true);
}

// The last part of a stored path, whichever system wrote it.
juce::String missingFileName (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    // Splits on both separators, so "C:\IRs\a.wav" and "/IRs/a.wav" both give "a.wav". A path
    // ending in a separator gives an empty last part, and then the whole path is returned.
    return name.isNotEmpty() ? name : path;
}

juce::uint8 alphaByte (float alpha)
{
    // Clamps by hand before converting: 0.2 gives 51.
    if (alpha <= 0.0f) return 0;
    if (alpha >= 1.0f) return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}

// The loader thread: reads the files, flags that its file work is done, then posts the
// result (a cancelled load posts nothing).
void loaderMain (std::unique_ptr<UserIrLoadRequest> request, std::shared_ptr<std::atomic<bool>> finished)
{
    std::shared_ptr<UserIrLoadResult> result;
    try
    {
        // Any exception from reading, including running out of memory, falls through to the
        // handler below.
        result = std::make_shared<UserIrLoadResult> (runUserIrLoad (*request));
    }
    catch (...)
    {
        // Without memory for the result nothing is kept: the selector reports that
        // nothing could be loaded.
        try
        {
            // The empty result keeps the routing fields, so applyLoadResult can still check that
            // it belongs to the current load and report on it.
            result = std::make_shared<UserIrLoadResult>();
            result->selector = request->selector;
            result->sourceFolder = request->sourceFolder;
            result->inaccessibleFolder = request->inaccessibleFolder;
            result->cancelFlag = request->cancelFlag;
        }
        catch (...)
        {
            result.reset();
        }
    }

    // Nothing is posted when the selector's flag is set or absent, when no result could be made,
    // or when the load itself stopped as cancelled.
    const auto cancelled = request->cancelFlag == nullptr || request->cancelFlag->load()
                           || result == nullptr || result->cancelled;
    // The request is freed on this thread before the finished flag is set, so a retireLoader that
    // joins on that flag waits only for the post.
    request.reset();
    finished->store (true);

    if (cancelled)
        return;

    try
    {
        // The result is shared into the posted call, and the selector is looked up again there, so
        // a selector deleted in the meantime receives nothing. A failing post is swallowed.
        juce::MessageManager::callAsync ([result]
        {
            if (auto* selector = result->selector.getComponent())
                selector->applyLoadResult (*result);
        });
    }
    catch (...)
    {
    }
}
} // namespace

//==============================================================================
CabSelector::CabSelectorLookAndFeel::CabSelectorLookAndFeel (CabSelector& o)
    : owner (&o)
{
}

bool CabSelector::CabSelectorLookAndFeel::ownerMenuOpen() const
{
    auto* selector = owner.getComponent();
    // The owner may already be gone, and that reads as no menu open.
    return selector != nullptr && selector->isMenuOpen();
}

void CabSelector::CabSelectorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                        juce::ComboBox& box)
{
    installHoverFadeOnce (box);

    // The box stays lit while the mouse is over it, while its popup is up, or while the selector's
    // shared menu is open.
    const bool highlighted = box.isMouseOver (true) || box.isPopupActive() || ownerMenuOpen();
    const bool pressed = box.isMouseOver (true) && box.isMouseButtonDown (true);
    const auto fill = pressed ? Palette::pressedFill()
                              : Palette::controlFill.interpolatedWith (Palette::controlHover, getHoverFadeAmount (box, highlighted));
    g.setColour (fill);
    g.fillRect (0, 0, width, height);

    // The owner knows what the slot plays; the box's own text can be the factory item
    // the parameter holds while a user IR plays.
    juce::String text;
    // Only the owner's own box gets the owner's text. Any other box falls back to its own text, or
    // else to its selected item's text.
    if (auto* selector = owner.getComponent(); selector != nullptr && &selector->getComboBox() == &box)
        text = selector->getDisplayedText();
    else
        text = box.getText().isNotEmpty() ? box.getText() : box.getItemText (box.indexOfItemId (box.getSelectedId()));

    g.setColour (juce::Colours::white);
    g.setFont (getMontserratMediumFont (18.0f));
    // The text is inset by 10 px, and the size is kept non-negative for tiny boxes.
    g.drawText (text, juce::Rectangle<int> (10, 10, juce::jmax (0, width - 20), juce::jmax (0, height - 20)),
                juce::Justification::centredLeft, true);
}

void CabSelector::CabSelectorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                bool highlighted, bool down)
{
    installHoverFadeOnce (button);

    const auto text = button.getButtonText();
    // The "<" button rounds its left corners and ">" rounds its right ones, so the pair closes the
    // bar's ends around the square-cornered box.
    const bool left = text == "<", right = text == ">";
    const bool lit = highlighted || down || ownerMenuOpen();
    const auto fill = down ? Palette::pressedFill()
                           : Palette::controlFill.interpolatedWith (Palette::controlHover, getHoverFadeAmount (button, lit));

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 12.0f, 12.0f,
                               left, right, left, right);
    g.setColour (fill);
    g.fillPath (shape);
}

juce::Font CabSelector::CabSelectorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getMontserratMediumFont (21.0f);
}

void CabSelector::CabSelectorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (getMontserratMediumFont (21.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void CabSelector::CabSelectorLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                         bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (Palette::controlFill);
    g.fillRoundedRectangle ((float) x, (float) y, (float) width, (float) height, 3.0f);

    // A zero-size thumb means there is nothing to scroll, so only the track is drawn.
    if (thumbSize <= 0)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
    // The thumb is inset 2 px on each side and drawn in half-transparent white.
    if (vertical)
        g.fillRoundedRectangle ((float) (x + 2), (float) (thumbStart + 2), (float) juce::jmax (0, width - 4),
                                (float) juce::jmax (0, thumbSize - 4), 3.0f);
    else
        g.fillRoundedRectangle ((float) (thumbStart + 2), (float) (y + 2), (float) juce::jmax (0, thumbSize - 4),
                                (float) juce::jmax (0, height - 4), 3.0f);
}

//==============================================================================
CabSelector::CabSelector (JoxtramAudioProcessor& p, const juce::String& id)
    : processor (p), parameterID (id),
      cancelFlag (std::make_shared<std::atomic<bool>> (false)),
      finishedFlag (std::make_shared<std::atomic<bool>> (false)),
      slot (id == ParameterIds::cab2Index ? 2 : 1)
{
    // The look is created before any control uses it, and the destructor detaches it from them.
    look = std::make_unique<CabSelectorLookAndFeel> (*this);

    // Item ids are the 1-based catalogue positions. At least one item is requested, and
    // factoryName gives it a fallback name when the catalogue is empty.
    const auto n = juce::jmax (1, catalogueSize());
    for (int i = 1; i <= n; ++i)
    {
        const auto text = factoryName (i);
        if (text.isNotEmpty())
            comboBox.addItem (text, i);
    }

    // The box's own text and outline are hidden, and the look draws the displayed text in their
    // place.
    comboBox.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    comboBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    comboBox.setWantsKeyboardFocus (false);
    comboBox.setLookAndFeel (look.get());
    addAndMakeVisible (comboBox);
    // The box's hover fade is installed here with its own setting and marked, so the look's
    // once-only install doesn't add another.
    addHoverFade (comboBox, true);
    comboBox.getProperties().set (hoverFaderInstalled, true);
    // A press flashes the bar and opens the IR menu.
    comboBox.onPress = [this]
    {
        triggerFlash();
        showIrMenu();
    };

    // Without the parameter the box stays unbound, and factory choices change only the box.
    if (auto* parameter = processor.apvts.getParameter (parameterID))
        comboAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, comboBox, processor.apvts.undoManager);

    for (auto* button : { &previousButton, &nextButton })
    {
        button->setLookAndFeel (look.get());
        addHoverFade (*button, false);
        button->getProperties().set (hoverFaderInstalled, true);
        // A click must not take the editor's keys away.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // The box takes its starting state from the processor before the buttons get their click
    // handlers.
    refreshFromProcessor();

    previousButton.onClick = [this] { stepPrevious(); };
    nextButton.onClick = [this] { stepNext(); };
}

CabSelector::~CabSelector()
{
    // The menu belongs to this selector's window; it must not outlive the selector.
    zyrLAB::presets::dismissSharedMenu();
    menuOpen = false;
    // The chooser goes first; its callback holds only a safe pointer.
    fileChooser.reset();
    previousButton.onClick = nullptr;
    nextButton.onClick = nullptr;
    comboBox.onPress = nullptr;
    // The look-and-feel is detached from each control before the look member is destroyed.
    comboBox.setLookAndFeel (nullptr);
    previousButton.setLookAndFeel (nullptr);
    nextButton.setLookAndFeel (nullptr);
    // Retiring the loader marks any running load as cancelled, so its result is never applied.
    retireLoader();
    comboAttachment.reset();
}

//==============================================================================
int CabSelector::catalogueSize() const
{
    return (int) getFactoryCabCatalogue().size();
}

juce::String CabSelector::factoryName (int index) const
{
    const auto& catalogue = getFactoryCabCatalogue();
    // An empty catalogue still yields one fallback name.
    if (catalogue.empty())
        return "Zyr Cab 1";
    // Indices are clamped to 1..size: with 12 cabs, 0 names the first and 40 names the twelfth.
    return catalogue[(size_t) juce::jlimit (1, (int) catalogue.size(), index) - 1].name;
}

int CabSelector::userIrCount() const
{
    return processor.getUserIRNames().size();
}

void CabSelector::resized()
{
    const auto h = getHeight();
    // The layout is fixed: 32 px buttons on either side of a 320 px box, 384 px in all.
    previousButton.setBounds (0, 0, 32, h);
    comboBox.setBounds (32, 0, 320, h);
    nextButton.setBounds (352, 0, 32, h);
}

int CabSelector::getSelectedIrIndex() const
{
    // A user index below 1 reads as 1. A factory choice is clamped to the catalogue, and no
    // selection reads as 1.
    if (source == IrSource::User)
        return juce::jmax (1, userIndex);
    return juce::jmin (juce::jmax (1, catalogueSize()), juce::jmax (1, comboBox.getSelectedId()));
}

juce::String CabSelector::getDisplayedText() const
{
    if (source == IrSource::User)
        return userText;

    // A stored IR that cannot be read now: the slot plays the factory cab meanwhile.
    const auto missing = processor.getMissingCabUserIR (slot);
    // Only the missing path's file name is shown.
    if (missing.isNotEmpty())
        return normaliseWhitespace ("Missing: " + missingFileName (missing));
    if (comboBox.getText().isNotEmpty())
        return comboBox.getText();
    return comboBox.getItemText (comboBox.indexOfItemId (comboBox.getSelectedId()));
}

//==============================================================================
void CabSelector::selectFactoryIr (int index)
{
    // The slot stops playing a user IR before the parameter moves.
    processor.clearCabUserIR (slot);
    source = IrSource::Factory;
    comboBox.setText ({}, juce::dontSendNotification);
    // Synchronous: the parameter follows before this returns.
    comboBox.setSelectedId (index, juce::sendNotificationSync);
    repaint();
}

void CabSelector::selectUserIr (int index)
{
    source = IrSource::User;
    // Indices below 1 become 1.
    userIndex = juce::jmax (1, index);
    processor.setCabUserIR (slot, userIndex);

    const auto names = processor.getUserIRNames();
    // An index beyond the names list shows a generic label instead of a name.
    userText = normaliseWhitespace (userIndex <= names.size() ? "User: " + names[userIndex - 1] : juce::String ("User cabs"));
    // Because no notification is sent, this text doesn't change the factory parameter.
    comboBox.setText (userText, juce::dontSendNotification);
    repaint();
}

void CabSelector::setSource (IrSource newSource)
{
    const auto count = userIrCount();
    // The user source needs at least one IR, so with an empty bank the request falls back to the
    // factory list.
    if (newSource == IrSource::User && count < 1)
        newSource = IrSource::Factory;

    if (newSource == IrSource::User)
    {
        // The remembered index is clamped to the bank: 9 with 4 IRs selects the fourth.
        userIndex = juce::jlimit (1, count, userIndex);
        selectUserIr (userIndex);
        return;
    }

    // The factory cab shown, or, coming from the user list, the one the parameter holds.
    const auto n = juce::jmax (1, catalogueSize());
    // A user-source box holds no valid factory id, so the parameter's value is read instead.
    // Anything still out of range becomes cab 1.
    auto id = source == IrSource::Factory ? comboBox.getSelectedId() : 0;
    if (id < 1 || id > n)
        if (auto* raw = processor.apvts.getRawParameterValue (parameterID))
            id = juce::roundToInt (raw->load());
    if (id < 1 || id > n)
        id = 1;

    processor.clearCabUserIR (slot);
    source = IrSource::Factory;
    comboBox.setText ({}, juce::dontSendNotification);
    comboBox.setSelectedId (id, juce::sendNotificationSync);
    repaint();
}

void CabSelector::followUserBankChange()
{
    // A factory-source bar may have shown a missing stored IR, which the new bank gives up.
    if (source != IrSource::User)
    {
        repaint();
        return;
    }

    // The current IR is kept where possible: index 5 in a bank shrunk to 3 selects the third, and
    // an emptied bank returns to the factory list.
    const auto count = userIrCount();
    if (count < 1)
        setSource (IrSource::Factory);
    else
        selectUserIr (juce::jmin (userIndex, count));
}

void CabSelector::refreshFromProcessor()
{
    // A stored user index within 1..count restores the user source along with the IR's name.
    const auto u = processor.getCabUserIRIndex (slot);
    const auto count = userIrCount();

    if (u >= 1 && u <= count)
    {
        source = IrSource::User;
        userIndex = u;
        const auto names = processor.getUserIRNames();
        userText = normaliseWhitespace ("User: " + names[u - 1]);
        comboBox.setText (userText, juce::dontSendNotification);
        repaint();
        return;
    }

    // A user index beyond the bank plays nothing new: the slot goes back to the factory
    // cab this selector shows.
    if (u != 0)
        processor.clearCabUserIR (slot);

    source = IrSource::Factory;
    const auto n = juce::jmax (1, catalogueSize());
    auto v = 0;
    if (auto* raw = processor.apvts.getRawParameterValue (parameterID))
        v = juce::roundToInt (raw->load());
    // An out-of-range parameter value falls back to cab 7 for slot 2 and cab 1 for slot 1, then is
    // clamped to the catalogue, so slot 2 with 4 cabs shows cab 4.
    if (v < 1 || v > n)
        v = slot == 2 ? 7 : 1;

    comboBox.setText ({}, juce::dontSendNotification);
    comboBox.setSelectedId (juce::jlimit (1, n, v), juce::sendNotificationSync);
    repaint();
}

void CabSelector::stepPrevious() { step (-1); }
void CabSelector::stepNext() { step (1); }

void CabSelector::step (int direction)
{
    triggerFlash();

    // Both lists wrap around at their ends.
    auto wrap = [direction] (int index, int count)
    {
        if (index < 1 || index > count)
            return direction < 0 ? count : 1;
        // Wraps within 1..count: with 5 items, stepping back from 1 gives 5 and stepping on from 5
        // gives 1. An out-of-range index jumps to the last item when going back and to the first
        // when going on.
        return (index - 1 + direction + count) % count + 1;
    };

    if (source == IrSource::User)
    {
        const auto count = userIrCount();
        // With an empty bank, stepping does nothing beyond the flash.
        if (count < 1)
            return;
        userIndex = wrap (userIndex, count);
        selectUserIr (userIndex);
        return;
    }

    const auto n = juce::jmax (1, catalogueSize());
    // A factory step changes only the box; its synchronous notification reaches the parameter
    // through the box's attachment.
    comboBox.setSelectedId (wrap (comboBox.getSelectedId(), n), juce::sendNotificationSync);
}

//==============================================================================
void CabSelector::triggerFlash()
{
    flashStart = uiFeedbackNow();
    // Zero means no flash, so a clock reading of exactly zero is stored as 1.
    if (flashStart == 0)
        flashStart = 1;
    repaint();
}

bool CabSelector::isFlashing (juce::uint32 nowMs) const noexcept
{
    // Unsigned subtraction keeps the age correct when the counter wraps.
    return flashStart != 0 && nowMs - flashStart < (juce::uint32) flashMs;
}

void CabSelector::paintOverChildren (juce::Graphics& g)
{
    if (flashStart == 0)
        return;

    const auto t = (int) (uiFeedbackNow() - flashStart);
    // An expired start, or one in the future, clears the flash so later paints skip it.
    if (t >= flashMs || t < 0)
    {
        flashStart = 0;
        return;
    }

    // Alpha rises over 50 ms, then falls over 300 ms, scaled to at most 0.4. At t = 200 it is 0.5,
    // which gives 0.2 and the byte 51.
    const auto a = t < 50 ? (float) t / 50.0f : 1.0f - (float) (t - 50) / 300.0f;
    g.setColour (juce::Colours::white.withAlpha (alphaByte (juce::jlimit (0.0f, 1.0f, a) * 0.4f)));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

//==============================================================================
zyrLAB::presets::SharedMenuSpec CabSelector::buildIrMenu()
{
    using zyrLAB::presets::SharedMenuItem;

    zyrLAB::presets::SharedMenuSpec menu;
    auto* parent = getTopLevelComponent();
    // showIrMenu has already checked that the top-level component exists, and the box's area is
    // converted into that component's coordinates.
    menu.parent = parent;

    // The menu leans towards the middle of the window.
    auto target = parent->getLocalArea (this, comboBox.getBounds());
    const auto comboCentre = target.getX() + target.getWidth() / 2;
    // A box in the left half of the window shifts the menu 22 px right; otherwise it shifts 24 px
    // left.
    target.setX (target.getX() + (comboCentre < parent->getWidth() / 2 ? 22 : -24));
    menu.targetArea = target;
    menu.style = zyrLAB::presets::Controller::Style();
    menu.rowHeight = 0;

    const auto names = processor.getUserIRNames();
    const auto n = juce::jmax (1, catalogueSize());

    // Rows: the two actions, the separator, then the IRs; the current one in view.
    if (source == IrSource::User)
    {
        const auto c = userIndex < 1 ? 1 : juce::jlimit (1, juce::jmax (1, names.size()), userIndex);
        // IR rows start at row 3, after the two actions and the separator, and the menu opens one
        // row above the current IR: user IR 5 opens at row 6, and user IR 1 at row 3.
        menu.initialRow = juce::jmax (1, c - 1) + 2;
    }
    else
    {
        const auto id = comboBox.getSelectedId();
        const auto current = juce::jmin (id, n);
        // Factory cabs up to 10 open at the top of the menu. Cab 15 opens at row 16, one above its
        // own row 17.
        menu.initialRow = id < 1 || current <= 10 ? 0 : current + 1;
    }

    juce::Component::SafePointer<CabSelector> safe (this);
    // Closing the menu releases the hover hold on all three controls, provided the selector still
    // exists.
    menu.onClosed = [safe]
    {
        if (auto* selector = safe.getComponent())
        {
            selector->menuOpen = false;
            for (juce::Component* c : { (juce::Component*) &selector->comboBox, (juce::Component*) &selector->previousButton,
                                        (juce::Component*) &selector->nextButton })
                holdHoverFade (*c, false);
            selector->repaint();
        }
    };

    // Every menu action goes through a safe pointer, so a row chosen after the selector is gone
    // does nothing.
    auto action = [safe] (std::function<void (CabSelector&)> f)
    {
        return [safe, f]
        {
            if (auto* selector = safe.getComponent())
                f (*selector);
        };
    };

    menu.items.push_back ({ "Select User IRs", false, false, true, action ([] (CabSelector& s) { s.openUserIrChooser(); }) });
    menu.items.push_back ({ "Reload Factory IRs", false, false, source == IrSource::Factory,
                            action ([] (CabSelector& s) { s.setSource (IrSource::Factory); }) });
    // The separator row between the actions and the IR list.
    menu.items.push_back ({ {}, false, true, true, {} });

    if (source == IrSource::User)
    {
        // The tick is clamped to the list, so a stale index still marks a row.
        const auto ticked = userIndex < 1 ? 1 : juce::jmin (names.size(), userIndex);
        for (int i = 1; i <= names.size(); ++i)
            menu.items.push_back ({ names[i - 1], i == ticked, false, true, action ([i] (CabSelector& s)
            {
                s.selectUserIr (i);
                s.triggerFlash();
            }) });
    }
    else
    {
        const auto id = comboBox.getSelectedId();
        const auto ticked = id < 1 ? 1 : juce::jmin (n, id);
        for (int i = 1; i <= n; ++i)
            menu.items.push_back ({ factoryName (i), i == ticked, false, true, action ([i] (CabSelector& s)
            {
                s.selectFactoryIr (i);
                s.triggerFlash();
            }) });
    }

    return menu;
}

void CabSelector::showIrMenu()
{
    // Only one menu is open at a time, and buildIrMenu needs a top-level component to place it.
    if (menuOpen || getTopLevelComponent() == nullptr)
        return;

    auto menu = buildIrMenu();

    menuOpen = true;
    // The controls keep their hover look while the menu is open, and onClosed releases it.
    for (juce::Component* c : { (juce::Component*) &comboBox, (juce::Component*) &previousButton, (juce::Component*) &nextButton })
        holdHoverFade (*c, true);
    repaint();

    zyrLAB::presets::showSharedMenu (menu);
}

void CabSelector::openUserIrChooser()
{
    // Any running load is retired first, so it can't replace the bank while the player is still
    // choosing.
    retireLoader();

    // The chooser is kept as a member because the asynchronous dialog has to stay alive until its
    // callback runs. It is reset once the choice has been handled.
    fileChooser = std::make_unique<juce::FileChooser> ("Select IR files or a folder (.wav/.aif/.aiff)", juce::File(),
                                                       "*.wav;*.aif;*.aiff", useNativeFileChooser);

    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;

    juce::Component::SafePointer<CabSelector> safe (this);
    fileChooser->launchAsync (chooserFlags, [safe] (const juce::FileChooser& chooser)
    {
        if (auto* selector = safe.getComponent())
            selector->onChooserResult (chooser.getResults());
    });
}

void CabSelector::onChooserResult (const juce::Array<juce::File>& results)
{
    // An empty result means the dialog was cancelled.
    if (results.isEmpty())
    {
        fileChooser.reset();
        return;
    }

    const auto choice = scanUserIrChoice (results);
    // Nothing loadable was chosen, so the bank is left alone and the scan's message, if any,
    // explains why.
    if (choice.files.isEmpty())
    {
        fileChooser.reset();

        if (const auto message = userIrChoiceMessage (processor.getName(), choice); message.isNotEmpty())
            showMessage (message);
        return;
    }

    startLoad (choice);
}

void CabSelector::startLoad (const UserIrChoice& choice)
{
    retireLoader();

    try
    {
        // The request copies everything the thread needs, including the selector's current cancel
        // flag; the selector pointer only routes the result back.
        auto request = std::make_unique<UserIrLoadRequest>();
        request->selector = this;
        request->files = choice.files;
        request->preferredFile = choice.preferredFile;
        request->sourceFolder = choice.sourceFolder;
        request->inaccessibleFolder = choice.inaccessibleFolder;
        request->unread = choice.unread;
        request->limits = limits;
        request->cancelFlag = cancelFlag;
        request->beforeFile = beforeEachFileForTests;

        // The thread owns the request, and only the finished flag is shared back to retireLoader.
        loaderThread = std::make_unique<std::thread> (
            [r = std::move (request), finished = finishedFlag]() mutable { loaderMain (std::move (r), std::move (finished)); });
    }
    catch (const std::exception&)
    {
        // No thread (the system is out of threads or memory): the bank stays as it was.
        loaderThread.reset();
        fileChooser.reset();
        showMessage (processor.getName() + " couldn't start loading cabs from " + irDisplayName (choice.sourceFolder) + ".");
    }
}

void CabSelector::applyLoadResult (UserIrLoadResult& result)
{
    // A retired load's result, or one that is not this selector's current load.
    if (result.cancelFlag == nullptr || result.cancelFlag->load() || result.cancelFlag != cancelFlag)
        return;

    // The message is built before the IRs are moved into the processor.
    const auto message = userIrResultMessage (processor.getName(), result);

    // Without the file the player chose, nothing changes: no other IR plays in its place.
    if (! result.irs.empty() && ! result.preferredMissing)
    {
        const auto count = (int) result.irs.size();
        // The IRs move into the processor's bank, and the index to select is clamped to that bank:
        // 8 in a bank of 5 selects the fifth, and 0 selects the first.
        processor.setUserIRBank (std::move (result.irs));
        userIndex = juce::jmin (juce::jmax (1, count), juce::jmax (1, result.indexToSelect));
        setSource (IrSource::User);

        if (onUserBankChanged)
            onUserBankChanged();
    }

    // Once a current result arrives the chooser is no longer needed, whether or not anything was
    // loaded.
    fileChooser.reset();

    if (message.isNotEmpty())
        showMessage (message);
}

void CabSelector::retireLoader()
{
    // Setting the old flag makes both loaderMain and applyLoadResult drop that load.
    if (cancelFlag != nullptr)
        cancelFlag->store (true);

    if (loaderThread != nullptr && loaderThread->joinable())
    {
        // A loader that has finished its files only has its result post left: joining
        // it here is immediate. One still reading goes to the processor.
        if (finishedFlag != nullptr && finishedFlag->load())
            loaderThread->join();
        else
            processor.retireLoaderThread (std::move (loaderThread), cancelFlag);
    }

    // The next load gets fresh flags. The retired thread keeps its own shared copies, so its later
    // result carries a flag that no longer matches.
    loaderThread.reset();
    cancelFlag = std::make_shared<std::atomic<bool>> (false);
    finishedFlag = std::make_shared<std::atomic<bool>> (false);
}

void CabSelector::showMessage (const juce::String& message)
{
    // Without an editor above this selector, the message is not shown.
    if (auto* editor = findParentEditor (this))
        editor->showOkDialog ("User IRs", message);
}
