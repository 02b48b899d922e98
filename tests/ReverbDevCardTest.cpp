// The reverb developer card: its estimate lines, its rows and layout, and that every
// control moves its parameter (and with it the reverb) and follows the host.
#include "ExpectedParameters.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "JoxtramAudioProcessorEditor.h"
#include "ReverbDevCard.h"
#include "SFXView.h"

namespace
{
using Card = SFXView::ReverbDevCard;

// Fixture with a real processor and a card whose close callback only counts its calls.
class ReverbDevCard : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    int closes = 0;
    std::unique_ptr<Card> card;

    ReverbDevCard()
    {
        card = std::make_unique<Card> (proc, [this] { ++closes; });
        // Layout depends on these bounds: 928 less two 18-pixel margins gives 892 wide, and the
        // list ends at 480 − 18 = 462, so 462 − 120 = 342 high.
        card->setBounds (32, 64, 928, 480);
    }

    // The card goes first and pending messages are pumped while the processor still exists.
    ~ReverbDevCard() override
    {
        card.reset();
        pumpMessages();
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *proc.apvts.getParameter (id); }
    float plain (const juce::String& id) { return proc.apvts.getRawParameterValue (id)->load(); }

    // Linear search by parameter ID. It throws rather than returning nothing, so a missing row
    // fails the test.
    Card::Row& row (const juce::String& id)
    {
        for (auto& r : card->getRows())
            if (r->parameterID == id)
                return *r;
        throw std::runtime_error ("no row " + id.toStdString());
    }
};
} // namespace

// Card::estimate is static and reads only its inputs. The empty braces must give the same texts
// the fresh card shows.
TEST_F (ReverbDevCard, EstimateTexts)
{
    struct Case
    {
        const char* what;
        // Listed values fill the fields in order; the fields left out take whatever the struct
        // gives them by default.
        Card::EstimateInputs in;
        const char* core;
        const char* tail;
    };
    const Case cases[] {
        { "the defaults", {}, "Core RT60 target: 3.00 s  (Decay=50.0%)",
          "Estimated audible tail: 3.07 s  (Predelay + core + extender estimate)" },
        { "decay 0.2: no extension", { 0.2f }, "Core RT60 target: 0.98 s  (Decay=20.0%)",
          "Estimated audible tail: 1.00 s  (Predelay + core + extender estimate)" },
        { "middle below the minimum", { 0.5f, 22.0f, 0.5f, 0.3f }, "Core RT60 target: 0.52 s  (Decay=50.0%)",
          "Estimated audible tail: 0.58 s  (Predelay + core + extender estimate)" },
        { "everything at its top: predelay held at 0.3 s, maximum raised above the middle",
          { 1.0f, 500.0f, 0.1f, 9.5f, 5.0f, 1.0f, 1.0f, 10.0f }, "Core RT60 target: 9.51 s  (Decay=100.0%)",
          "Estimated audible tail: 12.06 s  (Predelay + core + extender estimate)" },
        { "decay beyond 1 is taken as 1", { 1.7f, 0.0f, 0.1f, 3.0f, 10.0f, 0.0f }, "Core RT60 target: 10.00 s  (Decay=100.0%)",
          "Estimated audible tail: 10.00 s  (Predelay + core + extender estimate)" },
    };
    for (auto& c : cases)
    {
        // Tags every failure with the case's name.
        SCOPED_TRACE (c.what);
        const auto e = Card::estimate (c.in);
        EXPECT_EQ (Card::coreDecayText (e), c.core);
        EXPECT_EQ (Card::audibleTailText (e), c.tail);
    }

    // The second input counts as milliseconds here: 150 adds exactly 0.15 s on top of the core.
    const auto noExtension = Card::estimate ({ 0.2f, 150.0f });
    EXPECT_FLOAT_EQ (noExtension.tailSeconds, 0.15f + noExtension.coreSeconds) << "predelay plus core, nothing more";
}

TEST_F (ReverbDevCard, LinesFollowTheParametersAndNeverWriteThem)
{
    EXPECT_EQ (card->getCoreDecayLine().getText(), "Core RT60 target: 3.00 s  (Decay=50.0%)");
    EXPECT_EQ (card->getAudibleTailLine().getText(), "Estimated audible tail: 3.07 s  (Predelay + core + extender estimate)");

    // A minimum of 0.5 s above a middle of 0.3 s is the "middle below the minimum" case of the
    // estimate test.
    setParameter (proc, "reverbRackDevLiteDecayMinSeconds", 0.5f);
    setParameter (proc, "reverbRackDevLiteDecayMidSeconds", 0.3f);
    // The lines are refreshed from the timer, so the test calls it directly instead of waiting.
    card->timerCallback();
    EXPECT_EQ (card->getCoreDecayLine().getText(), "Core RT60 target: 0.52 s  (Decay=50.0%)");
    // The card corrects the middle only in its estimate; the stored parameter keeps 0.3.
    EXPECT_NEAR (plain ("reverbRackDevLiteDecayMidSeconds"), 0.3f, 1.0e-6f) << "the stored middle stays as it is";

    setParameter (proc, "reverbRackDecay", 0.2f);
    card->timerCallback();
    EXPECT_TRUE (card->getCoreDecayLine().getText().endsWith ("(Decay=20.0%)"));
}

TEST_F (ReverbDevCard, RowsInOrderWithTheirParameters)
{
    const auto& rows = card->getRows();
    // Guards the fixed indices 23 and 26 below.
    ASSERT_GT (rows.size(), 26u);
    EXPECT_EQ (rows.front()->name.getText(), "Main Decay");
    EXPECT_EQ (rows[23]->parameterID, "reverbRackPredelay");
    EXPECT_EQ (rows[26]->name.getText(), "Main Tail");
    // Row order and labels come from the static spec table, compared one for one.
    const auto& specs = SFXView::ReverbDevCard::getRowSpecs();
    ASSERT_EQ (rows.size(), specs.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i]->parameterID, juce::String (specs[i].parameterID)) << "row " << i << " in the card's order";
        EXPECT_EQ (rows[i]->name.getText(), juce::String (specs[i].label)) << "row " << i;
    }

    // Every developer parameter has its row, once; the rest are the reverb's own six.
    const juce::StringArray own { "reverbRackDecay", "reverbRackPredelay", "reverbRackHpf",
                                  "reverbRackLpf", "reverbRackShimmer", "reverbRackMix" };
    juce::StringArray ids;
    // addIfNotAlreadyThere drops repeats, so an equal count proves that no parameter has two rows.
    for (auto& r : rows)
        ids.addIfNotAlreadyThere (r->parameterID);
    EXPECT_EQ (ids.size(), (int) rows.size()) << "one row each";
    int developer = 0;
    // Each expected developer parameter needs a row. Together with the uniqueness check and the
    // count below, the rows must be exactly those plus the six own.
    for (const auto& e : expectedParameters)
        if (juce::String (e.id).startsWith ("reverbRackDevLite"))
        {
            ++developer;
            EXPECT_TRUE (ids.contains (e.id)) << e.id;
        }
    for (const auto& id : ids)
        EXPECT_TRUE (id.startsWith ("reverbRackDevLite") || own.contains (id)) << id;
    EXPECT_GT (developer, 0);
    EXPECT_EQ (rows.size(), (size_t) (developer + own.size()));

    for (auto& r : rows)
    {
        SCOPED_TRACE (r->parameterID);
        auto& p = param (r->parameterID);
        ASSERT_NE (r->attachment, nullptr);
        // Each slider takes its parameter's plain range and shows its text. Drag takes 1200
        // pixels, or 9600 for fine drags. The wheel is off so scrolling the list moves no value.
        EXPECT_EQ (r->slider.getMinimum(), (double) p.getNormalisableRange().start);
        EXPECT_EQ (r->slider.getMaximum(), (double) p.getNormalisableRange().end);
        EXPECT_EQ (r->slider.getTextFromValue (r->slider.getValue()), p.getCurrentValueAsText()) << "the parameter's own text";
        EXPECT_EQ (r->slider.getDragPixels(), 1200);
        EXPECT_EQ (r->slider.getFineDragPixels(), 9600);
        EXPECT_FALSE (r->slider.isScrollWheelEnabled());
        EXPECT_EQ (r->slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_TRUE (r->slider.isTextBoxEditable());
    }
}

// Each slider writes its parameter, follows the host, and resets to the default.
TEST_F (ReverbDevCard, EverySliderMovesItsParameterAndFollowsTheHost)
{
    for (auto& r : card->getRows())
    {
        SCOPED_TRACE (r->parameterID);
        auto& p = param (r->parameterID);
        // The synchronous notification makes the attachment write the parameter before the check;
        // the maximum is normalised 1.
        r->slider.setValue (r->slider.getMaximum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (p.getValue(), 1.0f);

        // A host write of 0 must bring the slider back to its minimum.
        p.setValueNotifyingHost (0.0f);
        EXPECT_DOUBLE_EQ (r->slider.getValue(), r->slider.getMinimum());

        ASSERT_TRUE (r->slider.onReset);
        r->slider.onReset();
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
        // Tolerance because the default passes through the normalised conversion on its way back
        // to the slider.
        EXPECT_NEAR (r->slider.getValue(), (double) p.convertFrom0to1 (p.getDefaultValue()), 1.0e-4);
    }
}

TEST_F (ReverbDevCard, MouseResetDebugSwitchAndClose)
{
    // Real mouse events through an offscreen window.
    OffscreenWindow window (*card);
    auto& tail = row ("reverbRackDevLiteTailExtMix");
    auto& p = param ("reverbRackDevLiteTailExtMix");
    // The parameter starts at normalised 0.1 before the Alt-click.
    p.setValueNotifyingHost (0.1f);

    // Records only gesture begins and ends; value changes are ignored.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    } host;
    p.addListener (&host);
    // A point 40 pixels into the slider at mid-height, in window coordinates.
    const auto at = window.getLocalPoint (&tail.slider, tail.slider.getLocalBounds().getCentre().withX (40)).toFloat();
    window.click (at, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    p.removeListener (&host);
    EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue()) << "Alt-click returns to the default";
    ASSERT_FALSE (host.events.isEmpty());
    // Strict alternation from "begin" means each gesture ends before the next one starts.
    for (int i = 0; i < host.events.size(); ++i)
        EXPECT_EQ (host.events[i], i % 2 == 0 ? "begin" : "end") << "whole gestures, never nested";

    EXPECT_EQ (card->getDebugSwitch().getButtonText(), "Audible Length Debug (bypass wet HP/LP)");
    window.pause();
    window.click (window.getLocalPoint (&card->getDebugSwitch(), card->getDebugSwitch().getLocalBounds().getCentre()).toFloat());
    // The raw value is above 0.5, so the switch is on.
    EXPECT_GT (plain ("reverbRackDevAudibleLengthDebug"), 0.5f);
    setParameter (proc, "reverbRackDevAudibleLengthDebug", 0.0f);
    EXPECT_FALSE (card->getDebugSwitch().getToggleState()) << "follows the host";

    window.pause();
    window.click (window.getLocalPoint (&card->getCloseButton(), card->getCloseButton().getLocalBounds().getCentre()).toFloat());
    EXPECT_EQ (closes, 1);
}

// Every expected rectangle follows from the fixture's 928 × 480 card.
TEST_F (ReverbDevCard, Layout)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (card->getTitle().getBounds(), R (18, 18, 320, 42));
    EXPECT_EQ (card->getDebugSwitch().getBounds(), R (420, 18, 380, 42));
    EXPECT_EQ (card->getCloseButton().getBounds(), R (800, 18, 110, 42));
    EXPECT_EQ (card->getCoreDecayLine().getBounds(), R (18, 66, 892, 22));
    EXPECT_EQ (card->getAudibleTailLine().getBounds(), R (18, 88, 892, 24));
    // The card's 18-pixel margin holds at the bottom too.
    EXPECT_EQ (card->getViewport().getBounds(), R (18, 120, 892, 342));

    auto& content = card->getContent();
    const auto& rows = card->getRows();
    const auto last = (int) rows.size() - 1;
    ASSERT_GT (last, 0);
    // 42 pixels a row and 36 of margin.
    const auto height = (int) rows.size() * 42 + 36;
    EXPECT_EQ (content.getHeight(), height);
    EXPECT_EQ (content.getWidth(), card->getViewport().getMaximumVisibleWidth());
    EXPECT_LT (content.getWidth(), 892) << "room for the vertical scroll bar";
    EXPECT_TRUE (card->getViewport().isVerticalScrollBarShown());
    EXPECT_FALSE (card->getViewport().isHorizontalScrollBarShown());

    EXPECT_EQ (rows[0]->name.getBounds(), R (20, 20, 320, 34));
    // The slider starts at 350, 10 pixels after the 320-wide name that begins at 20. Its width of
    // content − 390 leaves 40 pixels on the right.
    EXPECT_EQ (rows[0]->slider.getBounds(), R (350, 20, content.getWidth() - 390, 34));
    EXPECT_EQ (rows[(size_t) last]->name.getBounds(), R (20, 20 + last * 42, 320, 34));
    EXPECT_LE (rows[(size_t) last]->slider.getBounds().getRight(), content.getWidth());

    // The viewport clamps the position: x to 0 because the content is no wider than the view, y to
    // the last full page.
    card->getViewport().setViewPosition (500, 100000);
    EXPECT_EQ (card->getViewport().getViewPositionX(), 0) << "scrolls vertically only";
    EXPECT_EQ (card->getViewport().getViewPositionY(), height - card->getViewport().getMaximumVisibleHeight());
}

// An edit on the card reaches the reverb through the ordinary parameter path, without
// marking the preset modified.
TEST_F (ReverbDevCard, AnEditReachesTheReverbAndLeavesThePresetClean)
{
    // One block and a flushed async update settle the modified flag before the edit, so the
    // baseline is not disturbed by the setup.
    ProcessorTestAccess access (proc);
    setParameter (proc, "reverbRackOn", 1.0f);
    prepareProcessor (proc, 2, 2, 48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    proc.processBlock (buffer, midi);
    access.handleAsyncUpdateNow();
    const auto wasModified = proc.isPresetModified();

    // Sets the plain value of 120 ms. The next block copies it into the processor's parameter
    // snapshot.
    row ("reverbRackDevLiteLoopMs").slider.setValue (120.0, juce::sendNotificationSync);
    proc.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (access.params().reverbRackDevLiteLoopMs, 120.0f);

    // Flushes any async update the edit queued. The flag is unchanged and no modified check is
    // pending.
    access.handleAsyncUpdateNow();
    EXPECT_EQ (proc.isPresetModified(), wasModified);
    EXPECT_FALSE (access.modifiedCheckRequested().load());
    proc.releaseResources();
}

// Through the rack page: the card opens over the page and Close takes it away.
TEST_F (ReverbDevCard, OpensOverTheRackPage)
{
    // createEditor returns the base editor type, so it is cast to reach the tab and SFX view.
    std::unique_ptr<JoxtramAudioProcessorEditor> editor (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
    editor->showTab (JoxtramAudioProcessorEditor::sfxTab);
    auto* view = editor->getSFXView();
    view->toggleReverbDevCard();
    auto* opened = view->getReverbDevCard();
    ASSERT_NE (opened, nullptr);
    // The opened card gives its list the same 342 pixels as the fixture's card.
    EXPECT_EQ (opened->getViewport().getHeight(), 342);
    EXPECT_EQ (opened->getRows().size(), SFXView::ReverbDevCard::getRowSpecs().size()) << "every row of the card";
    opened->getCloseButton().triggerClick();
    // The card is removed only after messages are pumped, so the null check follows the pump.
    pumpMessages();
    EXPECT_EQ (view->getReverbDevCard(), nullptr);
    editor.reset();
    pumpMessages();
}
