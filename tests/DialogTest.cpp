// The editor's modal dialogs: layout, keys, closing once, stacking, and lifetimes around
// the asynchronous close.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "DialogKit.h"
#include "EditorOverlays.h"
#include "JoxtramAudioProcessorEditor.h"
#include "TunerComponent.h"

namespace
{
// Holds an editor over a real processor, and `closes` counts the onClose callbacks a test hands to
// showOkDialog.
class Dialogs : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor { dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()) };
    int closes = 0;

    // The newest dialog is the last one listed, so this needs at least one open dialog.
    JoxtramAudioProcessorEditor::DialogHost& top() { return *editor->getOpenDialogs().back(); }
    // Only valid for hosts opened by showOkDialog; any other content would make the cast yield
    // null.
    ZyrJoxOkDialogContent& content (JoxtramAudioProcessorEditor::DialogHost& host)
    {
        return *dynamic_cast<ZyrJoxOkDialogContent*> (host.getContent());
    }

    // The editor goes first, and pending posted messages are pumped while the processor, destroyed
    // after this body, still exists.
    ~Dialogs() override
    {
        editor.reset();
        pumpMessages();
    }
};

// A card that takes Return only with Ctrl.
struct FormCard : ZyrJoxModalContent
{
    // Counts how often each key handler actually ran.
    int returns = 0, escapes = 0;
    // With false, a plain Return is refused and only Ctrl+Return reaches handleReturnKey, as the
    // key test shows.
    bool acceptsReturnKey() const override { return false; }
    void handleReturnKey() override { ++returns; }
    void handleEscapeKey() override { ++escapes; }
};
} // namespace

TEST_F (Dialogs, MessageCardLayout)
{
    editor->showOkDialog ("Title", "Message");
    auto& host = top();
    EXPECT_EQ (host.getBounds(), editor->getLocalBounds());
    auto& card = content (host);
    // Centred in the 992 x 720 editor: (992 - 480) / 2 = 256 and (720 - 180) / 2 = 270.
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (256, 270, 480, 180)) << "centred";
    EXPECT_EQ (card.getMessageLabel().getBounds(), juce::Rectangle<int> (14, 46, 452, 68));
    // (480 - 128) / 2 = 176 centres the button in the card.
    EXPECT_EQ (card.getOkButton().getBounds(), juce::Rectangle<int> (176, 136, 128, 32));
    EXPECT_EQ (card.getPrefixLabel().getText(), "zyrLAB  |");
    EXPECT_FALSE (card.getOkButton().getWantsKeyboardFocus());
    EXPECT_EQ (&host.getLookAndFeel(), &getZyrJoxDialogLookAndFeel());
}

TEST_F (Dialogs, LongTitleIsCutBesideTheFullPrefix)
{
    editor->showOkDialog (juce::String::repeatedString ("Very long title ", 20), "Message");
    auto& card = content (top());
    const auto prefixWidth = card.getPrefixLabel().getWidth();
    // The prefix label is never squeezed below the width its text needs, so only the title gets
    // cut.
    EXPECT_GE ((float) prefixWidth, card.getPrefixLabel().getFont().getStringWidthFloat ("zyrLAB  |"));
    // Both sides keep a 12-pixel margin, so the title fills whatever the prefix leaves.
    EXPECT_EQ (card.getTitleLabel().getX(), 12 + prefixWidth);
    EXPECT_EQ (card.getTitleLabel().getRight(), 480 - 12) << "the title keeps to the card";
}

TEST_F (Dialogs, ReturnCtrlReturnAndEscapeCloseOnceOtherKeysPassOn)
{
    const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::returnKey),
                                    juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0),
                                    juce::KeyPress (juce::KeyPress::escapeKey) };
    for (const auto& key : keys)
    {
        // Reset for each key, so every round must produce exactly one answer.
        closes = 0;
        editor->showOkDialog ("T", "M", [this] { ++closes; });
        EXPECT_FALSE (top().keyPressed (juce::KeyPress ('a', {}, 'a'))) << "not the dialog's key";
        EXPECT_TRUE (top().keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (closes, 0) << "the answer comes through a posted message";
        // The repeat is still consumed, yet it must not queue a second answer.
        EXPECT_TRUE (top().keyPressed (key)) << "a second press before it arrives";
        pumpMessages();
        EXPECT_EQ (closes, 1) << "answered once";
        EXPECT_TRUE (editor->getOpenDialogs().empty());
    }

    auto form = std::make_unique<FormCard>();
    auto* card = form.get();
    editor->showDialog (std::move (form));
    EXPECT_FALSE (top().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (top().keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (card->returns, 1);
    // A card with no size gets 640 x 384, centred at 176, 168.
    EXPECT_EQ (card->getBounds(), juce::Rectangle<int> ((992 - 640) / 2, (720 - 384) / 2, 640, 384)) << "no size: 640 x 384";
}

TEST_F (Dialogs, ShortcutsRestBehindTheVeilAndClicksOnItDoNothing)
{
    editor->showOkDialog ("T", "M", [this] { ++closes; });
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('s', {}, 's')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('t', {}, 't')));
    // Neither 's' nor 't' acted: the tab is unchanged and no tuner opened.
    EXPECT_EQ (editor->getCurrentTab(), 1);
    EXPECT_EQ (editor->getTunerComponent(), nullptr);

    OffscreenWindow window (*editor);
    const auto tab = editor->getTabButton (3).getBounds().getCentre().toFloat();
    window.click (tab);
    // A point on the veil, away from the card.
    window.click ({ 20.0f, 700.0f });
    pumpMessages();
    EXPECT_EQ (editor->getCurrentTab(), 1) << "the tab under the veil is out of reach";
    EXPECT_EQ (editor->getOpenDialogs().size(), 1u);
    EXPECT_EQ (closes, 0);

    // Clicked through the window at the button's screen position, the same way the veil was
    // clicked.
    window.click (content (top()).getOkButton().getScreenBounds().getCentre().toFloat());
    pumpMessages();
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('s', {}, 's'))) << "shortcuts back";
}

TEST_F (Dialogs, DialogsStackAndTheNewestStaysInFront)
{
    editor->showOkDialog ("first", "M");
    editor->toggleTuner();
    editor->showOkDialog ("second", "M", [this] { ++closes; });
    auto& children = editor->getChildren();
    // The tooltip window always floats above everything; "in front" means just under it.
    const auto frontmost = [&children]() -> juce::Component*
    {
        // Children are ordered back to front, so this walks from the front and skips the tooltip
        // window.
        for (int i = children.size(); --i >= 0;)
            if (dynamic_cast<juce::TooltipWindow*> (children[i]) == nullptr)
                return children[i];
        return nullptr;
    };
    auto* first = editor->getOpenDialogs()[0].get();
    auto* second = editor->getOpenDialogs()[1].get();
    EXPECT_EQ (frontmost(), second);
    // The tuner opened after the first dialog, yet the dialog still sits above it.
    EXPECT_GT (children.indexOf (first), children.indexOf (editor->getTunerComponent())) << "dialogs above the tuner";

    content (*second).handleEscapeKey();
    pumpMessages();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (editor->getOpenDialogs().size(), 1u);
    EXPECT_EQ (frontmost(), first) << "the lower one comes on top of everything";

    // Closing a host that is no longer listed, or a null one, changes nothing.
    editor->closeDialog (second); // no longer listed
    editor->closeDialog (nullptr);
    EXPECT_EQ (editor->getOpenDialogs().size(), 1u);
}

TEST_F (Dialogs, ClosingTheEditorNeverCallsOnClose)
{
    editor->showOkDialog ("open", "M", [this] { ++closes; });
    editor->showOkDialog ("pending", "M", [this] { ++closes; });
    // A click both before and after another dialog opens shows that an earlier answer is still
    // delivered.
    content (top()).getOkButton().triggerClick(); // its answer is posted, not yet delivered
    pumpMessages();
    EXPECT_EQ (closes, 1);

    editor->showOkDialog ("pending again", "M", [this] { ++closes; });
    // Return only starts the button's click, so its answer is not yet posted.
    content (top()).handleReturnKey(); // the click itself still to come
    editor->showOkDialog ("answered", "M", [this] { ++closes; });
    content (top()).getOkButton().onClick(); // clicked: the answer is on its way
    // Destroying the editor with one dialog merely open and two answers in flight must deliver
    // none of them once messages are pumped.
    editor.reset();
    pumpMessages();
    EXPECT_EQ (closes, 1) << "neither the open dialogs nor the pending answers reach a closed editor";
}
