// The presets in a real editor on a real processor, headless, in a temporary HOME: the
// bar in the header, stepping with "<" and ">", the modified mark after changes, saving
// and deleting through the dialogs, and the factory presets appearing after the editor.
#include "DiskTestSupport.h"
#include "StateTestSupport.h"
#include "UiTestSupport.h"

#include "EditorLookAndFeels.h"
#include "FactoryPresets.h"
#include "JoxtramAudioProcessorEditor.h"
#include "PresetBar.h"
#include "PresetDialogKit.h"
#include "PresetImpl.h"
#include "PresetListPopup.h"
#include "SharedMenu.h"
#include "ZyrLookAndFeels.h"

namespace presets = zyrLAB::presets;

namespace
{
// Fixture that builds a real processor and, once open() is called, its editor inside an offscreen
// window. The HOME folder is a temporary one for each test, so preset files written by one test
// never meet those of another.
class PresetEditor : public JuceTest
{
protected:
    // Declared first, so it is destroyed last: the editor and the processor are gone before the
    // temporary HOME is removed.
    ScopedTestHome home;
    JoxtramAudioProcessor p;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;
    std::unique_ptr<OffscreenWindow> window;

    // The window goes before the editor it shows, and both go before the processor member. The
    // messages pumped afterwards are delivered while the processor is still alive.
    ~PresetEditor() override
    {
        window.reset();
        editor.reset();
        pumpMessages();
    }

    void open()
    {
        // createEditor returns the base editor type, and the cast gives nullptr for any other
        // type. Every helper below dereferences editor, so open() must run before any of them.
        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (p.createEditor()));
        window = std::make_unique<OffscreenWindow> (*editor);
    }

    presets::Controller& controller() { return *editor->getPresetController(); }
    presets::Controller::Bar& bar() { return *controller().getBar(); }
    // This is the name button's text, which is what the user sees, including the trailing " *"
    // that the tests expect while the preset is modified.
    juce::String shown() { return bar().getDisplayButton().getText(); }

    // What happens between two frames: the processor rechecks its mark, the editor ticks.
    void frame()
    {
        // The order matters. The processor's modified state is refreshed first, then pending
        // messages are delivered, and only then does the editor's timer read what the processor
        // now reports.
        flushProcessor (p);
        pumpMessages();
        editor->timerCallback();
    }

    // A press on a bar button, in the window, as the mouse does it.
    void press (juce::Button& button)
    {
        // The button's bounds are mapped into the editor's coordinates, so the press and release
        // land on the button in the same window space that a real mouse uses.
        const auto centre = editor->getLocalArea (&button, button.getLocalBounds()).getCentre().toFloat();
        window->pause();
        window->press (centre);
        window->release (centre);
    }

    presets::ModalOverlay* topDialog()
    {
        // Walks from the last child down, so the most recently added overlay, which is on top in
        // JUCE's z-order, is found first. Returns nullptr when no dialog is showing.
        for (int i = editor->getNumChildComponents(); --i >= 0;)
            if (auto* overlay = dynamic_cast<presets::ModalOverlay*> (editor->getChildComponent (i)))
                return overlay;
        return nullptr;
    }

    template <typename Dialog>
    Dialog* dialog()
    {
        auto* overlay = topDialog();
        // Gives nullptr both when no overlay is up and when the top overlay holds another kind of
        // dialog, so a test can probe for a dialog type without knowing which one is showing.
        return overlay != nullptr ? dynamic_cast<Dialog*> (overlay->getContent()) : nullptr;
    }

    // The path where the tests expect a user preset to land: the User folder under the presets
    // root, with the .zyr extension.
    juce::File userFile (const juce::String& name) { return getPresetsRootFolder().getChildFile ("User/" + name + ".zyr"); }

    // "+" on the bar, the name typed and Return; OK when asked to overwrite. The dialogs
    // stay on screen until the messages are pumped.
    void saveThroughTheBar (const juce::String& name)
    {
        // The name is set straight on the field and the Return handler is called directly, without
        // key events. If the name already exists, the overwrite question is up at once and its OK
        // is taken. An ASSERT failing here only ends this helper, not the calling test.
        press (bar().getSaveButton());
        auto* prompt = dialog<presets::ZyrNamePrompt>();
        ASSERT_NE (prompt, nullptr);
        prompt->getTextField().setText (name);
        prompt->getTextField().onReturnKey();
        if (auto* confirm = dialog<presets::ZyrConfirm>())
            confirm->getOkButton().onClick();
    }
};
} // namespace

TEST_F (PresetEditor, TheBarSitsInTheHeaderAndShowsTheProcessorsPreset)
{
    // Factory presets are installed before the editor exists, so its first catalogue already lists
    // them.
    p.installFactoryPresets();
    p.setCurrentPresetPath ("Factory/Big Lead");
    open();

    EXPECT_EQ (bar().getParentComponent(), editor.get());
    EXPECT_EQ (bar().getBounds(), JoxtramAudioProcessorEditor::getPresetBarArea());
    EXPECT_NE (dynamic_cast<JoxtramAudioProcessorEditor::PresetBarLNF*> (&bar().getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<presets::ZyrGlobalLNF*> (&editor->getLookAndFeel()), nullptr);
    // The current path is set on the processor before open(), so the bar must start from it rather
    // than from the first catalogue entry.
    EXPECT_EQ (shown(), "Big Lead") << "the processor's preset, not the controller's first pick";
    // More than 30 entries shows that the installed factory presets were scanned, not only the
    // single fallback entry that appears when nothing is installed.
    EXPECT_GT (controller().getCatalogue().size(), 30u);

    editor->timerCallback();
    // With the presets already installed, one editor tick leaves no default-preset check pending.
    EXPECT_FALSE (editor->isDefaultPresetCheckPending());
}

TEST_F (PresetEditor, SteppingFromTheBarAndTheModifiedMark)
{
    p.installFactoryPresets();
    open();
    frame();
    const auto& catalogue = controller().getCatalogue();
    // The steps below rely on this order. From entry 0, '>' goes to catalogue[1], and two '<' from
    // there wrap round to the last entry.
    ASSERT_EQ (catalogue.front().key, "Factory/Default");
    EXPECT_EQ (shown(), "Default");

    press (bar().getNextButton());
    EXPECT_EQ (p.getCurrentPresetPath(), catalogue[1].key);
    EXPECT_EQ (shown(), catalogue[1].name);
    frame();
    EXPECT_EQ (shown(), catalogue[1].name) << "no mark right after a load";

    press (bar().getPreviousButton());
    // The first '<' returns to Default at index 0, and the second wraps to the last entry.
    press (bar().getPreviousButton());
    EXPECT_EQ (p.getCurrentPresetPath(), catalogue.back().key) << "'<' on the first wraps to the last";
    frame();

    // The normalised 0..1 value is kept so it can be written back exactly. This shows that
    // returning to the loaded sound clears the mark, not only a fresh load.
    const auto loadedGain = p.apvts.getParameter ("inputGain")->getValue();
    setParameter (p, "inputGain", 7.0f);
    frame();
    EXPECT_EQ (shown(), catalogue.back().name + " *");

    // setValueNotifyingHost takes the same 0..1 form that getValue returned above.
    p.apvts.getParameter ("inputGain")->setValueNotifyingHost (loadedGain);
    frame();
    EXPECT_EQ (shown(), catalogue.back().name) << "back to the stored sound: no mark";

    // A different parameter is changed to bring the mark back, so the next step shows that loading
    // clears it whatever was changed.
    setParameter (p, "amp7170Bass", 9.0f);
    frame();
    EXPECT_TRUE (shown().endsWith (" *"));
    press (bar().getNextButton());
    frame();
    EXPECT_EQ (shown(), "Default") << "stepping loads, and the mark goes";
}

TEST_F (PresetEditor, SavingOverwritingAndDeletingThroughTheDialogs)
{
    p.installFactoryPresets();
    open();
    frame();

    // A changed parameter first, so that saving from the factory Default has a changed sound to
    // store.
    setParameter (p, "outputGain", 4.0f);
    press (bar().getSaveButton());
    auto* prompt = dialog<presets::ZyrNamePrompt>();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTextField().getText(), "My Preset") << "a factory preset proposes a new name";
    // The blanks and the "*" are removed by name cleaning, so the file is expected as "Crunch".
    prompt->getTextField().setText (" Crunch*  ");
    prompt->getTextField().onReturnKey();
    // Dialogs are removed only after the message loop runs, so topDialog is checked after pumping.
    pumpMessages();
    frame();

    EXPECT_EQ (topDialog(), nullptr);
    ASSERT_TRUE (userFile ("Crunch").existsAsFile()) << "the name is cleaned";
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Crunch");
    EXPECT_EQ (shown(), "Crunch");

    // The same name again: asked first; CANCEL keeps the file as it was.
    juce::MemoryBlock before;
    userFile ("Crunch").loadFileAsData (before);
    setParameter (p, "outputGain", 2.0f);
    press (bar().getSaveButton());
    prompt = dialog<presets::ZyrNamePrompt>();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTextField().getText(), "Crunch") << "a user preset proposes its own name";
    // The proposed name is accepted unchanged. It names the existing user preset, so the overwrite
    // question follows instead of a write.
    prompt->getConfirmButton().onClick();
    auto* confirm = dialog<presets::ZyrConfirm>();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getMessage(), "A preset called \"Crunch\" already exists. Overwrite it?");
    confirm->getCancelButton().onClick();
    pumpMessages();
    EXPECT_EQ (topDialog(), nullptr);
    juce::MemoryBlock after;
    userFile ("Crunch").loadFileAsData (after);
    EXPECT_EQ (after, before);

    press (bar().getSaveButton());
    dialog<presets::ZyrNamePrompt>()->getConfirmButton().onClick();
    // Return on the confirmation acts as OK, as the changed bytes below show.
    dialog<presets::ZyrConfirm>()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    userFile ("Crunch").loadFileAsData (after);
    EXPECT_NE (after, before) << "OK overwrites";
    frame();
    EXPECT_EQ (shown(), "Crunch");

    // Deleting the current user preset ends on the default preset.
    controller().deleteCurrentPreset();
    confirm = dialog<presets::ZyrConfirm>();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getMessage(), "Are you sure you want to permanently delete\n\"Crunch\"?");
    // OK on the delete question removes the file, and the test expects Factory/Default to become
    // both current and shown.
    confirm->getOkButton().onClick();
    pumpMessages();
    frame();
    EXPECT_FALSE (userFile ("Crunch").exists());
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_EQ (shown(), "Default");

    // A factory preset cannot be deleted.
    controller().deleteCurrentPreset();
    confirm = dialog<presets::ZyrConfirm>();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getMessage(), "Factory presets cannot be deleted.");
    // The factory message only offers OK, and the Default file must still be on disk afterwards.
    confirm->getOkButton().onClick();
    pumpMessages();
    EXPECT_TRUE (getPresetsRootFolder().getChildFile ("Factory/Default.zyr").existsAsFile());
}

TEST_F (PresetEditor, TheNamePromptTakesTheKeysWithItsTextSelected)
{
    p.installFactoryPresets();
    open();
    frame();
    // The path names a user preset that was never saved. The prompt still proposes "Crunch", taken
    // from the current path.
    p.setCurrentPresetPath ("User/Crunch");
    frame();

    press (bar().getSaveButton());
    auto* prompt = dialog<presets::ZyrNamePrompt>();
    ASSERT_NE (prompt, nullptr);
    auto& field = prompt->getTextField();
    EXPECT_EQ (field.getText(), "Crunch");
    // Focus and selection are checked only after the messages are pumped; the test expects them in
    // place only once the dialog is on screen.
    pumpMessages();
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the field takes the keys once on screen";
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, field.getTotalNumChars())) << "the proposed name is selected";
    EXPECT_TRUE (prompt->getEditorBg().focused);

    // Keys reach the focused field through the window, as typing does.
    for (auto c : juce::String ("Q 2"))
        window->peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
    EXPECT_EQ (field.getText(), "Q 2") << "typing replaces the proposed name";
    // Return through the peer saves under the typed name and closes the prompt, and the keyboard
    // focus must then be back on the editor.
    window->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Q 2");
    EXPECT_EQ (topDialog(), nullptr);
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the keys go back to the editor";
}

TEST_F (PresetEditor, FactoryPresetsInstalledAfterTheEditorOpensAreListed)
{
    // Nothing is installed here, so the catalogue holds one fallback entry, and the editor's tick
    // leaves the default-preset check pending.
    open();
    EXPECT_EQ (controller().getCatalogue().size(), 1u) << "nothing installed yet: the fallback entry";
    editor->timerCallback();
    EXPECT_TRUE (editor->isDefaultPresetCheckPending());

    // The processor's first tick installs them and loads the default preset.
    ProcessorTestAccess (p).timerCallback();
    // The change comes after the install, so the " *" checked below shows that the rescan kept the
    // processor's modified mark rather than resetting it.
    setParameter (p, "outputGain", 3.0f);
    frame();
    EXPECT_FALSE (editor->isDefaultPresetCheckPending());
    EXPECT_GT (controller().getCatalogue().size(), 30u);
    EXPECT_EQ (shown(), "Default *") << "the rescan keeps the processor's mark";
}

TEST_F (PresetEditor, ClosingTheEditorWithTheListAndADialogOpen)
{
    p.installFactoryPresets();
    open();
    press (bar().getDisplayButton());
    ASSERT_NE (controller().getPresetMenuBox(), nullptr) << "a press on the name opens the list";
    EXPECT_TRUE (presets::isPresetListOpen());

    // A shared menu is opened on top of the list as well, so closing the editor must take down the
    // list, the menu and the dialog together.
    presets::SharedMenuSpec menuSpec;
    menuSpec.parent = editor.get();
    menuSpec.targetArea = { 100, 300, 200, 30 };
    menuSpec.items.push_back ({ "Item", false, false, true, {} });
    presets::showSharedMenu (menuSpec);

    // A SafePointer turns null when its component is deleted, so it shows whether the list and the
    // overlay are destroyed, without keeping them alive.
    juce::Component::SafePointer<juce::Component> list (controller().getPresetMenuBox());
    controller().savePresetAs();
    juce::Component::SafePointer<juce::Component> overlay (topDialog());
    ASSERT_NE (overlay, nullptr);

    // Window first, then editor, the same order the fixture destructor uses.
    window.reset();
    editor.reset();
    EXPECT_EQ (overlay, nullptr) << "the dialog goes with the editor";
    // The overlay is gone at once with the editor, while the list and the shared menu are expected
    // gone only after the messages run.
    pumpMessages();
    EXPECT_EQ (list, nullptr);
    EXPECT_EQ (presets::getOpenSharedMenu(), nullptr);
    EXPECT_FALSE (presets::isPresetListOpen());
}

TEST_F (PresetEditor, ASaveThatCannotCompleteKeepsTheOldPresetAndSaysWhy)
{
    p.installFactoryPresets();
    open();
    frame();
    setParameter (p, "outputGain", 4.0f);
    saveThroughTheBar ("Mine");
    pumpMessages();
    ASSERT_TRUE (userFile ("Mine").existsAsFile());
    const auto user = userFile ("Mine").getParentDirectory();
    // A snapshot of the User folder after one good save. Every failed save below must leave the
    // folder equal to it.
    const auto kept = folderContent (user);

    // The read-only case and the no-access case both expect this message, which names the folder.
    const auto folderMessage = "Could not write the preset file.\n\nThe preset folder cannot be written:\n" + user.getFullPathName();
    const struct
    {
        const char* fault;
        // make returns a shared_ptr<void> whose destruction lifts the condition.
        // std::make_shared<T> converted to shared_ptr<void> still runs T's destructor, so the
        // condition lasts only for the inner block.
        std::function<std::shared_ptr<void>()> make;
        juce::String message;
    } cases[] {
        { "a full disk", [] { return std::make_shared<ScopedFileSizeLimit> (4096); },
          "Could not write the preset file.\n\nThe disk is full. Free some space on it and save again." },
        { "a read-only folder", [&] { return std::make_shared<ScopedFolderMode> (user, 0555); }, folderMessage },
        { "a folder that can be neither read nor written", [&] { return std::make_shared<ScopedFolderMode> (user, 0); }, folderMessage },
        { "a preset the player made read-only",
          [&]
          {
              const auto path = userFile ("Mine").getFullPathName();
              // The saved preset is made read-only. The returned pointer holds null, but a null
              // shared_ptr built with a deleter still calls it, so mode 0644 comes back when the
              // pointer is released.
              chmod (path.toRawUTF8(), 0444);
              return std::shared_ptr<void> (nullptr, [path] (void*) { chmod (path.toRawUTF8(), 0644); });
          },
          "Could not write the preset file.\n\nThe file is read-only:\n" + userFile ("Mine").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        // The gain changes before each attempt, so the save has new bytes to write, and an
        // unchanged folder really means the write did not happen.
        setParameter (p, "outputGain", 9.0f);
        {
            // Held only while the save runs. The failure dialog is inspected after the condition
            // is lifted.
            const auto fault = c.make();
            saveThroughTheBar ("Mine");
        }

        auto* failed = dialog<presets::ZyrOK>();
        ASSERT_NE (failed, nullptr);
        EXPECT_EQ (failed->getTitleLabel().getText(), "Save Failed");
        EXPECT_EQ (failed->getMessage(), c.message);
        failed->getOkButton().onClick();
        pumpMessages();
        EXPECT_EQ (topDialog(), nullptr);

        EXPECT_EQ (folderContent (user), kept) << "the old file whole, and no temporary file";
        EXPECT_EQ (p.getCurrentPresetPath(), "User/Mine");
        // The sound keeps the unsaved value 9, while the path still names the old preset.
        // convertFrom0to1 turns the stored value into plain units for the comparison.
        EXPECT_FLOAT_EQ (p.apvts.getParameter ("outputGain")->convertFrom0to1 (p.apvts.getParameter ("outputGain")->getValue()), 9.0f)
            << "the sound stays";
    }
}

TEST_F (PresetEditor, AnUnreadablePresetFolderIsReportedWhenTheListOpens)
{
    p.installFactoryPresets();
    open();
    frame();
    saveThroughTheBar ("Mine");
    pumpMessages();
    ASSERT_TRUE (userFile ("Mine").existsAsFile());
    const auto user = userFile ("Mine").getParentDirectory();

    // Mode 0 on the User folder, for the rest of this test, makes listing its presets fail.
    const ScopedFolderMode unreadable (user, 0);
    press (bar().getDisplayButton());
    EXPECT_EQ (controller().getPresetMenuBox(), nullptr) << "the message comes first";
    auto* message = dialog<presets::ZyrOK>();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitleLabel().getText(), "Folder Unreadable");
    EXPECT_EQ (message->getMessage(), "Could not read the preset folder:\n" + user.getFullPathName() + "\n\nIts presets cannot be listed.");
    message->getOkButton().onClick();
    pumpMessages();

    // The folder is still unreadable here. The second press is expected to open the list without
    // repeating the message.
    press (bar().getDisplayButton());
    EXPECT_NE (controller().getPresetMenuBox(), nullptr) << "once told, the list opens";
    EXPECT_EQ (topDialog(), nullptr);
    // The list is closed and the messages are pumped before the fixture tears the editor down.
    controller().closePresetMenu();
    pumpMessages();
}
