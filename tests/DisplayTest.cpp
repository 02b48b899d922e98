// The editor in a real window: keyboard focus, the pointer over a control, the dialog
// text field's focus outline, the preset list with real clicks and keys, and the cab
// selector's menu and file chooser.
// Needs a display (the test script runs it under Xvfb); without one every test here is
// skipped.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "AmpLayout.h"
#include "AmpView.h"
#include "CabTestSupport.h"
#include "CabView.h"
#include "DialogKit.h"
#include "EditorOverlays.h"
#include "JoxtramAudioProcessorEditor.h"
#include "PageArt.h"
#include "PedalsView.h"
#include "PresetBar.h"
#include "PresetDialogKit.h"
#include "PresetListPopup.h"
#include "TunerComponent.h"
#include "WindowManagerAtoms.h"

#include <cstdlib>

namespace
{

// Puts the processor's editor on the real desktop. Its helpers feed pointer and key events through
// the window's peer and pump the message loop, so the window system's replies (mapping, focus,
// motion) arrive before the test checks them.
class OnScreen : public JuceTest
{
protected:
    // When DISPLAY is unset, GTEST_SKIP ends SetUp before any editor exists, which is why TearDown
    // checks for null.
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";

        // The editor is created by the processor and owned by the fixture, which destroys it in
        // TearDown before the processor goes.
        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The window is mapped asynchronously, so it has to settle before isShowing can be true.
        settle();
        ASSERT_TRUE (editor->isShowing());
    }

    void TearDown() override
    {
        // Null when SetUp was skipped, because TearDown still runs after GTEST_SKIP.
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        // Drains the events still queued for the removed window, so none of them reach the next
        // test.
        settle();
    }

    // Lets the window system deliver what it has queued: map, focus and pointer events.
    void settle (int ms = 150)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        // Unlike waitFor, this always takes the full ms, pumping the queue every 5 ms or so.
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages();
            juce::Thread::sleep (5);
        }
    }

    // Waits for what the window system delivers (focus, a window mapped or gone): a busy
    // machine delays it, so the bound is generous; a condition met returns at once.
    bool waitFor (std::function<bool()> condition, int ms = 30000) { return pumpUntil (std::move (condition), ms); }

    // Moves the pointer over a point of the editor and tells the window about it, as the
    // window system's motion event does.
    void movePointerTo (juce::Point<int> local)
    {
        // The desktop's pointer is moved first, so the position JUCE reads back matches the
        // position the event carries.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (local));
        // The current modifiers are passed unchanged, so this is a plain motion that presses and
        // releases nothing.
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(),
                                             juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        settle (30);
    }

    // A pointer event at a point of the editor with the given buttons held.
    void pointer (juce::Point<int> local, juce::ModifierKeys mods)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (local));
        // The global modifiers are set to the same buttons the event carries, so code that reads
        // them during the event sees a press. A later pointer with {} clears them, which is how
        // clickAt releases.
        juce::ModifierKeys::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        settle (30);
    }

    void clickAt (juce::Point<int> local)
    {
        // A press and a release at one point make a click. The extra 60 ms lets whatever the click
        // opens or closes arrive.
        pointer (local, juce::ModifierKeys::leftButtonModifier);
        pointer (local, {});
        settle (60);
    }

    // Converts from c's own coordinates to the editor's, because pointer and clickAt take
    // editor-local points whatever the nesting depth of c.
    juce::Point<int> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre(); }
    // Returns the raw value in the parameter's own range, not the normalised 0..1 that
    // getParameter()->getValue() gives.
    float value (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }

    void typeKey (const juce::KeyPress& key)
    {
        // The key goes through the peer, so it reaches whichever component holds the focus rather
        // than the editor directly.
        editor->getPeer()->handleKeyPress (key);
        settle (20);
    }

    void runEditorTimer (int ticks)
    {
        // Drives the editor's timer by hand. 12 ticks sleep about 12 × 16 = 192 ms, which is
        // longer than the 150 ms fade the tests expect to finish.
        for (int i = 0; i < ticks; ++i)
        {
            editor->timerCallback();
            juce::Thread::sleep (16);
        }
    }

    // Declared before editor, so even without TearDown the editor is destroyed first and never
    // outlives its processor.
    JoxtramAudioProcessor proc;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;
};
} // namespace

TEST_F (OnScreen, TunerTakesFocusAndClosingADialogGivesItBackToTheEditor)
{
    // Opening the tuner gives the editor the keys. Then two dialogs open, and the second one is at
    // index 1.
    editor->toggleTuner();
    EXPECT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); })) << "the editor takes the keys with the tuner open";

    editor->showOkDialog ("first", "M");
    editor->showOkDialog ("second", "M");
    auto* second = editor->getOpenDialogs()[1].get();
    EXPECT_TRUE (waitFor ([second] { return second->hasKeyboardFocus (true); })) << "the newest dialog has the keys";

    // Escape is sent to the newest dialog's content directly rather than as a key event.
    dynamic_cast<ZyrJoxModalContent*> (second->getContent())->handleEscapeKey();
    ASSERT_TRUE (waitFor ([this] { return editor->getOpenDialogs().size() == 1; }));
    EXPECT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); })) << "back to the editor, not to the dialog below";
    // When the top dialog closes, the focus skips the dialog left below and returns to the editor.
    EXPECT_FALSE (editor->getOpenDialogs()[0]->hasKeyboardFocus (true));
}

TEST_F (OnScreen, ThePointerOverAControlFadesItsHoverInAndOut)
{
    auto& tuner = editor->getTunerButton();
    // The button's bounds are used as editor coordinates, which holds because it is a direct child
    // of the editor.
    movePointerTo (tuner.getBounds().getCentre());
    ASSERT_TRUE (tuner.isMouseOver (true));
    runEditorTimer (12);
    EXPECT_EQ (getHoverFadeAmount (tuner, false), 1.0f) << "fully lit within 150 ms";

    // A point of the editor away from the tuner button.
    movePointerTo ({ 500, 600 });
    EXPECT_FALSE (tuner.isMouseOver (true));
    runEditorTimer (12);
    EXPECT_EQ (getHoverFadeAmount (tuner, true), 0.0f);

    // The logo darkens under the pointer.
    auto logoPixel = [this]
    {
        // The snapshot covers only the logo, so (60, 14) is a point inside the logo's own image.
        const auto image = editor->createComponentSnapshot (editor->getLogoButton().getBounds(), true, 1.0f);
        return image.getPixelAt (60, 14).getBrightness();
    };
    // Measured while the pointer is still away from the logo.
    const auto bright = logoPixel();
    movePointerTo (editor->getLogoButton().getBounds().getCentre());
    runEditorTimer (12);
    EXPECT_LT (logoPixel(), bright);
}

TEST_F (OnScreen, HeaderKnobsGoBackToTheirRestingFillOnceThePointerHasLeft)
{
    // The expected fills at a knob's centre, at rest and fully lit.
    const auto rest = juce::Colour (0xFF383838), lit = juce::Colour (0xFF4C4C4C);
    auto body = [this] (juce::Component& knob)
    {
        // The whole editor is snapshotted and read at the knob's centre. The knob's bounds serve
        // as editor coordinates because header knobs are direct children.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        return image.getPixelAt (knob.getBounds().getCentreX(), knob.getBounds().getCentreY());
    };

    struct Case { const char* name; juce::Slider& knob; bool drag; };
    // Each header knob is tried both with a 20 pixel drag and with a press and release in place.
    const Case cases[] = {
        { "INPUT drag", editor->getInputKnob(), true },   { "GATE drag", editor->getGateKnob(), true },
        { "OUTPUT drag", editor->getOutputKnob(), true }, { "INPUT click", editor->getInputKnob(), false },
        { "GATE click", editor->getGateKnob(), false },   { "OUTPUT click", editor->getOutputKnob(), false },
    };
    for (const auto& c : cases)
    {
        // The press, the drag and the release all over the knob.
        const auto centre = c.knob.getBounds().getCentre();
        const auto end = c.drag ? centre.translated (0, -20) : centre;
        pointer (centre, juce::ModifierKeys::leftButtonModifier);
        if (c.drag)
            pointer (end, juce::ModifierKeys::leftButtonModifier);
        pointer (end, {});
        // After the release the pointer is still over the knob, so its hover must stay lit until
        // the pointer leaves.
        ASSERT_TRUE (c.knob.isMouseOver (true)) << c.name;
        runEditorTimer (12);
        EXPECT_EQ (body (c.knob), lit) << c.name << ": lit while the pointer is over it";

        // Then the pointer leaves the window.
        movePointerTo ({ editor->getWidth() + 100, editor->getHeight() + 100 });
        ASSERT_FALSE (c.knob.isMouseOver (true)) << c.name;
        runEditorTimer (12);
        EXPECT_EQ (getHoverFadeAmount (c.knob, true), 0.0f) << c.name;
        EXPECT_EQ (body (c.knob), rest) << c.name;
        settle (400);   // the next press is not this one's double
    }

    // The cab page's knobs follow the same rule.
    editor->showTab (2);
    // Lets the switch to the cab page take effect before its knobs are used.
    settle();
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = editor->getCabView()->getKnob (i);
        // Cab knobs sit inside the cab view, so their centres are converted into editor
        // coordinates.
        const auto centre = editor->getLocalPoint (&knob, knob.getLocalBounds().getCentre());
        pointer (centre, juce::ModifierKeys::leftButtonModifier);
        pointer (centre.translated (0, -20), juce::ModifierKeys::leftButtonModifier);
        pointer (centre.translated (0, -20), {});
        movePointerTo ({ editor->getWidth() + 100, editor->getHeight() + 100 });
        ASSERT_FALSE (knob.isMouseOver (true)) << "cab knob " << i;
        runEditorTimer (12);
        EXPECT_EQ (getHoverFadeAmount (knob, true), 0.0f) << "cab knob " << i;
        settle (400);
    }
}

TEST_F (OnScreen, DialogTextFieldOutlinesOnlyWhileFocused)
{
    // The dialog look-and-feel is called directly with the field, so only its outline drawing is
    // tested.
    auto& lnf = getZyrJoxDialogLookAndFeel();
    juce::TextEditor field;
    field.setBounds (100, 100, 200, 40);
    // The field is added to the showing editor so it can take real keyboard focus.
    editor->addAndMakeVisible (field);

    auto outline = [&]
    {
        // A transparent image the size of the field. The alpha at (100, 0) is the middle of the
        // top edge, where an outline would be drawn.
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        lnf.drawTextEditorOutline (g, 200, 40, field);
        return image.getPixelAt (100, 0).getAlpha();
    };

    EXPECT_EQ (outline(), 0);
    field.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&field] { return field.hasKeyboardFocus (true); }));
    EXPECT_GT (outline(), 0);
    // Removed before the local field is destroyed, so the editor keeps no pointer to it.
    editor->removeChildComponent (&field);
}

TEST_F (OnScreen, PageControlsAnswerThePointerAndLeaveTheKeysWithTheEditor)
{
    // The editor holds the keys first, so the later check shows that the clicks did not take them.
    editor->grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); }));

    // Pedals: a stomp, then the lamp, toggle the RAIJU power; the keys stay with the editor.
    editor->showTab (0);
    settle();
    auto& pedals = *editor->getPedalsView();
    const float power = value ("tsDriveMode");
    // Footswitch 1 flips tsDriveMode and LED 1 flips it back, so both act on the same parameter.
    clickAt (centreOf (pedals.getFootswitch (1)));
    EXPECT_NE (value ("tsDriveMode"), power);
    clickAt (centreOf (pedals.getLed (1)));
    EXPECT_EQ (value ("tsDriveMode"), power);
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the footswitch does not take the keys";

    // A knob turns under a drag.
    const float drive = proc.apvts.getParameter ("overdrivePedalDrive")->getValue();
    const auto knob = centreOf (pedals.getKnob (2));
    pointer (knob, juce::ModifierKeys::leftButtonModifier);
    // The drag goes 50 pixels toward the side with room (up below 0.5, down otherwise), so the
    // value is not clamped at an end. With a full range over 500 pixels, 50/500 = 0.1 of the
    // range, which the check below expects.
    pointer (knob.translated (0, drive < 0.5f ? -50 : 50), juce::ModifierKeys::leftButtonModifier);
    pointer (knob.translated (0, drive < 0.5f ? -50 : 50), {});
    // Compared as an absolute value, because the direction of the drag depends on where drive
    // started.
    EXPECT_NEAR (std::abs (proc.apvts.getParameter ("overdrivePedalDrive")->getValue() - drive), 0.1f, 0.01f);

    // Amps: the channel icon lights under the pointer and switches the channel.
    editor->showTab (1);
    settle();
    auto& amps = *editor->getAmpView();
    const bool was7170 = amps.shows7170();
    // A pointer event with no buttons held is only a hover over the channel icon.
    pointer (centreOf (amps.getChannelButton()), {});
    runEditorTimer (12);
    EXPECT_EQ (getHoverFadeAmount (amps.getChannelButton(), false), 1.0f);
    clickAt (centreOf (amps.getChannelButton()));
    EXPECT_NE (amps.shows7170(), was7170);
    // After the switch, the first knob is bound to the first parameter of the channel now shown.
    EXPECT_EQ (amps.getKnobParameter (0)->paramID, juce::String (AmpLayout::channel (! was7170).knobs[0].parameterId));

    // The amp's light bypasses the page.
    const float bypass = value ("tabBypassAmp");
    // The pilot light's area is in page coordinates. The page sits 144 pixels below the editor's
    // top, so it is shifted to editor coordinates. The channel is the one shown after the switch.
    clickAt (PageArt::area (AmpLayout::channel (amps.shows7170()).pilotLight).getCentre().translated (0, 144));
    EXPECT_NE (value ("tabBypassAmp"), bypass);
}

TEST_F (OnScreen, TunerLightsMuteAndTheReferenceUnderThePointer)
{
    editor->toggleTuner();
    auto* tuner = editor->getTunerComponent();
    ASSERT_NE (tuner, nullptr);
    auto& mute = tuner->getMuteButton();
    auto& reference = tuner->getReferenceControl();
    // Reads a component property, or -1 when it is unset, so a missing property passes neither the
    // 0 nor the 1 checks.
    const auto mix = [] (juce::Component& c, const char* name) { return (float) c.getProperties().getWithDefault (name, -1.0f); };

    // The mute button is nested in the tuner panel, so its centre is converted into editor
    // coordinates.
    movePointerTo (editor->getLocalPoint (&mute, mute.getLocalBounds().getCentre()));
    ASSERT_TRUE (mute.isMouseOver (true));
    EXPECT_TRUE (waitFor ([&] { return mix (mute, "zyr_muteHoverMix") == 1.0f; })) << "lit over 0.15 s by the panel's own timer";
    EXPECT_EQ (mix (reference, "zyr_refHoverMix"), 0.0f);

    movePointerTo (editor->getLocalPoint (&reference, reference.getLocalBounds().getCentre()));
    EXPECT_TRUE (waitFor ([&] { return mix (reference, "zyr_refHoverMix") == 1.0f; }));
    // Moving onto the reference fades the mute back out as well.
    EXPECT_TRUE (waitFor ([&] { return mix (mute, "zyr_muteHoverMix") == 0.0f; }));
    editor->toggleTuner();
}

//==============================================================================
namespace
{
// Opens the preset list with real clicks. The factory presets are installed before the base SetUp
// makes the editor.
class PresetsOnScreen : public OnScreen
{
protected:
    void SetUp() override
    {
        proc.installFactoryPresets();
        OnScreen::SetUp();
        // GTEST_SKIP or a failed ASSERT in the base SetUp only returns from that call, so the
        // derived SetUp has to stop here itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The catalogue fills after the editor exists. Waiting on its size keeps the tests from
        // opening a short list.
        ASSERT_TRUE (waitFor ([this] { return controller().getCatalogue().size() > 30; }));
        // A window without the keyboard focus closes its call-out boxes at once.
        editor->grabKeyboardFocus();
        ASSERT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); }));
        // Gives the focus change time to land before any list is opened.
        settle (300);
    }

    zyrLAB::presets::Controller& controller() { return *editor->getPresetController(); }
    zyrLAB::presets::Controller::Bar& bar() { return *controller().getBar(); }


    zyrLAB::presets::Controller::Popup* popup()
    {
        auto* box = controller().getPresetMenuBox();
        // Null while no box is open, or when the box's first child is not the list popup. That
        // lets waitFor tell when the list is up.
        return box != nullptr ? dynamic_cast<zyrLAB::presets::Controller::Popup*> (box->getChildComponent (0)) : nullptr;
    }

    juce::Point<int> rowCentre (int row)
    {
        // Needs the popup open, because it dereferences popup() unchecked.
        auto& list = popup()->getListBox();
        // With true, the row's area is relative to the list box, and it is then mapped into editor
        // coordinates for clickAt.
        const auto rowArea = list.getRowPosition (row, true);
        return editor->getLocalArea (&list, rowArea).getCentre();
    }
};
} // namespace

TEST_F (PresetsOnScreen, ClickingTheNameOpensTheListAndClickingARowLoadsIt)
{
    clickAt (centreOf (bar().getDisplayButton()));
    ASSERT_TRUE (waitFor ([this] { return popup() != nullptr; }));
    auto* box = controller().getPresetMenuBox();
    EXPECT_EQ (box->getPosition(), juce::Point<int> (272, 134));
    EXPECT_TRUE (waitFor ([this] { return popup()->getListBox().hasKeyboardFocus (true); })) << "the list takes the keys";
    // Here the bound is 1 s instead of the default 30 s.
    EXPECT_TRUE (waitFor ([box] { return box->getAlpha() == 1.0f; }, 1000)) << "faded in";

    const auto& rows = popup()->getVisibleRows();
    ASSERT_EQ (rows[1].key, "Factory/Default");
    const auto chosen = rows[3].key;
    clickAt (rowCentre (3));

    EXPECT_EQ (proc.getCurrentPresetPath(), chosen);
    EXPECT_TRUE (waitFor ([this] { return controller().getPresetMenuBox() == nullptr; })) << "closed after the choice";
    // The display shows the key after its first "/", for example "Factory/Default" becomes
    // "Default".
    EXPECT_TRUE (waitFor ([this, chosen] { return bar().getDisplayButton().getText() == chosen.fromFirstOccurrenceOf ("/", false, false); }));
}

TEST_F (PresetsOnScreen, APressOutsideClosesTheListAndReachesNothingBeneath)
{
    clickAt (centreOf (bar().getDisplayButton()));
    ASSERT_TRUE (waitFor ([this] { return popup() != nullptr; }));
    // Lets the list finish opening, so the next press lands on an open list.
    settle (250);

    const auto before = proc.getCurrentPresetPath();
    // The next button would change the preset if the press reached it.
    clickAt (centreOf (bar().getNextButton()));
    EXPECT_TRUE (waitFor ([this] { return controller().getPresetMenuBox() == nullptr; }));
    EXPECT_EQ (proc.getCurrentPresetPath(), before) << "the press only closed the list";

    // While the list was open the bar's buttons were lit; now they fade back.
    auto& previous = bar().getPreviousButton();
    EXPECT_TRUE (waitFor ([&previous] { return zyrLAB::presets::getHoverAlpha (previous, false) == 0.0f; }));
}

TEST_F (PresetsOnScreen, TheListFollowsTheKeys)
{
    clickAt (centreOf (bar().getDisplayButton()));
    ASSERT_TRUE (waitFor ([this] { return popup() != nullptr && popup()->getListBox().hasKeyboardFocus (true); }));

    const int selected = popup()->getListBox().getSelectedRow();
    // Needs the selected row not to be the last one, since the row after it is read.
    const auto next = popup()->getVisibleRows()[(size_t) selected + 1].key;
    // Down moves the selection one row and Return loads it.
    typeKey (juce::KeyPress (juce::KeyPress::downKey));
    typeKey (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (proc.getCurrentPresetPath(), next);
    EXPECT_TRUE (waitFor ([this] { return controller().getPresetMenuBox() == nullptr; }));

    // Pauses before reopening, so the next click is not a double-click with the earlier one.
    settle (250);
    clickAt (centreOf (bar().getDisplayButton()));
    ASSERT_TRUE (waitFor ([this] { return popup() != nullptr && popup()->getListBox().hasKeyboardFocus (true); }));
    // Escape closes the list without loading, so the preset stays the one chosen above.
    typeKey (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitFor ([this] { return controller().getPresetMenuBox() == nullptr; }));
    EXPECT_EQ (proc.getCurrentPresetPath(), next);
}

//==============================================================================
namespace
{
// The file chooser's window, once it is on the desktop.
juce::FileChooserDialogBox* findFileChooserWindow()
{
    // Returns the first desktop window that is a file chooser box, or null while there is none.
    // Tests wait on it both opening and closing.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return box;
    return nullptr;
}

// A depth-first search: each child is tested, then its own subtree, before the next sibling. It
// returns the first match in that order, or null.
template <typename ComponentType>
ComponentType* findChild (juce::Component& root, std::function<bool (ComponentType&)> matches)
{
    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && matches (*c))
            return c;
        // The search goes into every child, even one not of the wanted type, since a match can sit
        // deeper.
        if (auto* found = findChild<ComponentType> (*child, matches))
            return found;
    }
    return nullptr;
}
} // namespace

TEST_F (OnScreen, CabMenuOpensTheFileBrowserThatTakesAFolder)
{
    // A folder holding two short 16-bit, 48 kHz files, for the browser to accept as a whole.
    TempFolder temp;
    const auto folder = temp.file ("My IRs");
    ASSERT_TRUE (folder.createDirectory());
    for (auto* name : { "Close.wav", "Room.wav" })
        ASSERT_TRUE (writeAudioFile (folder.getChildFile (name), { { 0.5f, 0.25f, -0.125f } }, 48000.0, 16));

    editor->showTab (2);
    // The editor takes the keys first, as the preset tests do before they open a call-out.
    editor->grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); }));
    auto& selector = editor->getCabView()->getSelector (1);

    clickAt (centreOf (selector.getComboBox()));
    ASSERT_TRUE (waitFor ([] { return zyrLAB::presets::getOpenSharedMenu() != nullptr; }));
    EXPECT_TRUE (selector.isMenuOpen());

    // The first row: Select User IRs.
    auto* menu = zyrLAB::presets::getOpenSharedMenu();
    // The menu's first child is the popup that holds the list of rows.
    auto* popup = dynamic_cast<zyrLAB::presets::SharedMenuPopup*> (menu->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    auto& list = popup->getListBox();
    clickAt (editor->getLocalArea (&list, list.getRowPosition (0, true)).getCentre());
    ASSERT_TRUE (waitFor ([] { return findFileChooserWindow() != nullptr; }));
    // Choosing the row opens the chooser and closes the menu.
    EXPECT_TRUE (waitFor ([&] { return ! selector.isMenuOpen(); }));

    // The framework's own browser: it takes folders and files alike.
    auto* box = findFileChooserWindow();
    auto* browser = findChild<juce::FileBrowserComponent> (*box, [] (auto&) { return true; });
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isDirectorySuitable (folder));
    EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("Room.wav")));

    // Inside the folder with nothing selected, Open takes the folder itself.
    browser->setRoot (folder);
    browser->setFileName ({});
    settle (60);
    EXPECT_TRUE (browser->currentFileIsValid());
    // The Open button is found by its text, anywhere inside the chooser box.
    auto* open = findChild<juce::TextButton> (*box, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_NE (open, nullptr);
    ASSERT_TRUE (open->isEnabled());
    open->triggerClick();

    // Waits until the processor has loaded both files from the folder. The names have no
    // extension.
    ASSERT_TRUE (waitFor ([this] { return proc.getUserIRNames().size() == 2; }));
    EXPECT_TRUE (waitFor ([] { return findFileChooserWindow() == nullptr; }));
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Close", "Room"));
    EXPECT_TRUE (selector.showsUserList());
    // The selector shows the user list with its first name.
    EXPECT_EQ (selector.getDisplayedText(), "User: Close");
}
