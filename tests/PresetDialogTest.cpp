// The preset dialogs without a display: layout, keys, answering once, closing through a
// posted message, stacking, and a parent that goes before the answer.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "PresetDialogKit.h"
#include "PresetWidgets.h"

namespace presets = zyrLAB::presets;

namespace
{
// The parent is 992 by 720; the card positions below are derived from that size.
class PresetDialogs : public JuceTest
{
protected:
    std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
    juce::StringArray answers;

    PresetDialogs() { parent->setSize (992, 720); }

    // The parent goes first, then pumped messages deliver any posted closes;
    // AParentThatGoesTakesItsDialogsUnanswered shows that such a late close does nothing.
    ~PresetDialogs() override
    {
        parent.reset();
        pumpMessages();
    }

    // Each call returns a new callback that adds its own label to answers.
    std::function<void()> record (const juce::String& what)
    {
        return [this, what] { answers.add (what); };
    }

    // The result is dereferenced without a check, so each test must name the type of dialog it
    // opened.
    template <typename Dialog>
    static Dialog& dialogOf (presets::ModalOverlay* overlay)
    {
        return *dynamic_cast<Dialog*> (overlay->getContent());
    }
};

using Overlay = juce::Component::SafePointer<presets::ModalOverlay>;
} // namespace

TEST_F (PresetDialogs, CardsAreCentredOnAVeilOverTheWholeParent)
{
    // The overlay is added to the parent and fills it.
    auto* overlay = presets::showPresetNamePrompt (*parent, "Save Preset", "Enter a name for the new preset", "My Preset", {}, {});
    EXPECT_EQ (overlay->getParentComponent(), parent.get());
    EXPECT_EQ (overlay->getBounds(), parent->getLocalBounds());
    bool self = false, children = false;
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children) << "nothing beneath can be clicked";

    auto& prompt = dialogOf<presets::ZyrNamePrompt> (overlay);
    // The card is centred: (992 - 640) / 2 = 176 and (720 - 224) / 2 = 248.
    EXPECT_EQ (prompt.getBounds(), juce::Rectangle<int> (176, 248, 640, 224));
    // The message label has 12 px margins (640 - 24 = 616) and the text field 24 px margins (640 -
    // 48 = 592).
    EXPECT_EQ (prompt.getMessageLabel().getBounds(), juce::Rectangle<int> (12, 86, 616, 16));
    EXPECT_EQ (prompt.getTextField().getBounds(), juce::Rectangle<int> (24, 116, 592, 32));
    EXPECT_EQ (prompt.getEditorBg().getBounds(), prompt.getTextField().getBounds());
    // Two 128 px buttons 20 px apart span 182 to 458, centred on 320, half the card's width.
    EXPECT_EQ (prompt.getConfirmButton().getBounds(), juce::Rectangle<int> (182, 180, 128, 32));
    EXPECT_EQ (prompt.getCancelButton().getBounds(), juce::Rectangle<int> (330, 180, 128, 32));
    EXPECT_EQ (prompt.getTextField().getText(), "My Preset");
    EXPECT_FALSE (prompt.getConfirmButton().getWantsKeyboardFocus());

    // The title row: the whole bold prefix, then the title, 36 px high.
    const auto& prefix = prompt.getPrefixLabel();
    EXPECT_EQ (prefix.getText(), "zyrLAB  |");
    EXPECT_EQ (prefix.getBounds().getY(), 6);
    EXPECT_EQ (prefix.getHeight(), 36);
    // The prefix is as wide as its glyphs rounded up, and the title takes the rest of the row: it
    // starts at 12 + w and ends at 628.
    EXPECT_EQ (prefix.getWidth(), (int) std::ceil (presets::getGlyphRunWidth (prefix.getFont(), prefix.getText())));
    EXPECT_EQ (prompt.getTitleLabel().getBounds(), juce::Rectangle<int> (12 + prefix.getWidth(), 6, 616 - prefix.getWidth(), 36));

    auto* message = presets::showPresetMessage (*parent, "Invalid Name", "Enter a preset name to continue.", {});
    // A single OK button is centred on its own: 256 + 64 = 320.
    EXPECT_EQ (dialogOf<presets::ZyrOK> (message).getOkButton().getBounds(), juce::Rectangle<int> (256, 180, 128, 32));
    auto* confirm = presets::showPresetConfirm (*parent, "Delete Preset?", "Sure?", {}, {});
    auto& c = dialogOf<presets::ZyrConfirm> (confirm);
    EXPECT_EQ (c.getOkButton().getBounds(), juce::Rectangle<int> (182, 180, 128, 32));
    EXPECT_EQ (c.getCancelButton().getBounds(), juce::Rectangle<int> (330, 180, 128, 32));
    // Each new dialog is added on top of the ones already shown.
    EXPECT_EQ (parent->getChildComponent (parent->getNumChildComponents() - 1), confirm) << "the newest on top";
}

TEST_F (PresetDialogs, TheNameArrivesTrimmedOnceAndTheDialogClosesAfterwards)
{
    juce::StringArray names;
    auto onName = [&names] (juce::String n) { names.add ("[" + n + "]"); };

    Overlay overlay (presets::showPresetNamePrompt (*parent, "Save Preset", "M", "x", onName, record ("cancel")));
    auto& prompt = dialogOf<presets::ZyrNamePrompt> (overlay);
    prompt.getTextField().setText ("  Clean Lead  ");

    // Return trims the text and answers; the close is posted, so the overlay still exists while
    // the answer runs.
    prompt.getTextField().onReturnKey();
    EXPECT_EQ (names, juce::StringArray { "[Clean Lead]" });
    EXPECT_NE (overlay, nullptr) << "still shown while its answer runs";

    // Any answer after the first is ignored, the cancel callback included.
    prompt.getTextField().onReturnKey();
    prompt.getCancelButton().onClick();
    prompt.getConfirmButton().onClick();
    EXPECT_EQ (names.size(), 1) << "a dialog answers once";
    EXPECT_TRUE (answers.isEmpty());

    pumpMessages();
    EXPECT_EQ (overlay, nullptr) << "closed and deleted after the answer";
    EXPECT_EQ (parent->getNumChildComponents(), 0);

    // An all-blank name arrives empty; Escape cancels.
    overlay = presets::showPresetNamePrompt (*parent, "Save Preset", "M", "x", onName, record ("cancel"));
    dialogOf<presets::ZyrNamePrompt> (overlay).getTextField().setText ("   ");
    // A blank text is still an answer: the callback gets an empty string.
    dialogOf<presets::ZyrNamePrompt> (overlay).getConfirmButton().onClick();
    EXPECT_EQ (names[1], "[]");

    overlay = presets::showPresetNamePrompt (*parent, "Save Preset", "M", "x", onName, record ("cancel"));
    dialogOf<presets::ZyrNamePrompt> (overlay).getTextField().onEscapeKey();
    EXPECT_EQ (answers, juce::StringArray { "cancel" });
    pumpMessages();
    EXPECT_EQ (parent->getNumChildComponents(), 0);
}

TEST_F (PresetDialogs, ConfirmAndMessageKeys)
{
    using juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier;

    Overlay overlay (presets::showPresetConfirm (*parent, "T", "M", record ("ok"), record ("cancel")));
    auto* confirm = &dialogOf<presets::ZyrConfirm> (overlay);
    // The confirm dialog passes other keys on, and Escape with Shift does not cancel.
    EXPECT_FALSE (confirm->keyPressed (KeyPress ('a', {}, 'a'))) << "other keys pass on";
    EXPECT_FALSE (confirm->keyPressed (KeyPress (KeyPress::escapeKey, shift, 0))) << "Shift+Escape does not cancel";
    EXPECT_TRUE (answers.isEmpty());
    // The veil takes every key, so nothing beneath the overlay gets it.
    EXPECT_TRUE (overlay->keyPressed (KeyPress ('a', {}, 'a'))) << "and stop at the veil";
    // Return confirms even with Shift held; the Escape after it is consumed but gives no second
    // answer.
    EXPECT_TRUE (confirm->keyPressed (KeyPress (KeyPress::returnKey, shift, 0)));
    EXPECT_TRUE (confirm->keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (answers, juce::StringArray { "ok" }) << "Shift+Return confirms, once";
    pumpMessages();
    EXPECT_EQ (overlay, nullptr);

    overlay = presets::showPresetConfirm (*parent, "T", "M", record ("ok"), record ("cancel"));
    EXPECT_TRUE (dialogOf<presets::ZyrConfirm> (overlay).keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (answers, (juce::StringArray { "ok", "cancel" }));
    pumpMessages();

    overlay = presets::showPresetConfirm (*parent, "T", "M", {}, {});
    // With no callbacks, Return is still consumed and the dialog still closes.
    EXPECT_TRUE (dialogOf<presets::ZyrConfirm> (overlay).keyPressed (KeyPress (KeyPress::returnKey))) << "consumed without a callback";
    pumpMessages();
    EXPECT_EQ (overlay, nullptr) << "and closed all the same";

    // Each of these closes a message: Return with Ctrl, Escape, and a key whose only text is a
    // newline.
    const KeyPress closingKeys[] = { KeyPress (KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), KeyPress (KeyPress::escapeKey),
                                     KeyPress (0, {}, '\n') };
    for (const auto& key : closingKeys)
    {
        answers.clear();
        overlay = presets::showPresetMessage (*parent, "T", "M", record ("close"));
        auto& ok = dialogOf<presets::ZyrOK> (overlay);
        // Escape with Alt does not close a message.
        EXPECT_FALSE (ok.keyPressed (KeyPress (KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
        EXPECT_TRUE (ok.keyPressed (key)) << key.getTextDescription();
        // A second closing key is consumed, but close runs only once.
        EXPECT_TRUE (ok.keyPressed (key));
        EXPECT_EQ (answers, juce::StringArray { "close" });
        pumpMessages();
        EXPECT_EQ (overlay, nullptr);
    }
}

TEST_F (PresetDialogs, ADialogOpenedFromAnAnswerLandsOnTop)
{
    Overlay second;
    // The prompt's answer opens a confirmation while the prompt is still shown.
    Overlay first (presets::showPresetNamePrompt (*parent, "Save Preset", "M", "Crunch",
                                                  [this, &second] (juce::String)
                                                  {
                                                      second = presets::showPresetConfirm (*parent, "Overwrite Preset?", "M", {}, {});
                                                  },
                                                  {}));
    dialogOf<presets::ZyrNamePrompt> (first).getConfirmButton().onClick();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, nullptr);
    // The confirmation opened from the answer lands above the prompt.
    EXPECT_EQ (parent->getChildComponent (parent->getNumChildComponents() - 1), second.getComponent());

    pumpMessages();
    // The posted close removes the prompt and leaves the confirmation alone.
    EXPECT_EQ (first, nullptr) << "the old one closes behind the new one";
    EXPECT_NE (second, nullptr);
    EXPECT_EQ (parent->getNumChildComponents(), 1);
}

TEST_F (PresetDialogs, AParentThatGoesTakesItsDialogsUnanswered)
{
    Overlay prompt (presets::showPresetNamePrompt (*parent, "T", "M", "x", [this] (juce::String) { answers.add ("name"); },
                                                   record ("cancel")));
    Overlay confirm (presets::showPresetConfirm (*parent, "T", "M", record ("ok"), record ("cancel")));

    // An answer already on its way when the parent goes changes nothing either.
    dialogOf<presets::ZyrConfirm> (confirm).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (answers, juce::StringArray { "ok" });

    // Deleting the parent deletes its overlays without calling any cancel callback.
    parent.reset();
    EXPECT_EQ (prompt, nullptr);
    EXPECT_EQ (confirm, nullptr);
    // The posted close arrives after the parent is gone and adds no answer.
    pumpMessages();
    EXPECT_EQ (answers, juce::StringArray { "ok" });
}

TEST_F (PresetDialogs, ClicksOnTheVeilReachNothingBeneath)
{
    juce::TextButton beneath ("beneath");
    int clicks = 0;
    beneath.onClick = [&clicks] { ++clicks; };
    // The point (20, 20) lies inside this button.
    beneath.setBounds (10, 10, 100, 40);
    parent->addAndMakeVisible (beneath);

    OffscreenWindow window (*parent);
    window.click ({ 20.0f, 20.0f });
    ASSERT_EQ (clicks, 1);

    Overlay overlay (presets::showPresetMessage (*parent, "T", "M", record ("close")));
    window.pause();
    window.click ({ 20.0f, 20.0f });
    // With a message shown, the same click hits the veil; the button is not clicked and the
    // message is not closed.
    EXPECT_EQ (clicks, 1) << "the veil takes the click";
    EXPECT_TRUE (answers.isEmpty()) << "and the dialog stays";
    EXPECT_NE (overlay, nullptr);

    // A click on the card's button answers it.
    auto& ok = dialogOf<presets::ZyrOK> (overlay);
    // The OK button's centre, converted from card to parent coordinates for the click.
    const auto centre = parent->getLocalArea (&ok, ok.getOkButton().getBounds()).getCentre().toFloat();
    window.pause();
    window.click (centre);
    EXPECT_EQ (answers, juce::StringArray { "close" });
    pumpMessages();
    EXPECT_EQ (overlay, nullptr);
    parent->removeChildComponent (&beneath);
}
