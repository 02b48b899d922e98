// The standalone window's top bar and content, without a display: the bar on two plain
// values with its timer driven by hand, and the content in a window kept off the desktop.
#include "Fonts.h"
#include "StandaloneContent.h"
#include "StandaloneProperties.h"
#include "StandaloneSettings.h"
#include "StandaloneTestSupport.h"
#include "UiTestSupport.h"
#include "ZyrStandaloneWindow.h"

using namespace juce::joxtram_standalone;
using Banner = StandaloneContent::Banner;

namespace
{
// Fixture that builds each Banner on two plain juce::Value objects, so the tests set mute and
// recording directly and watch only how the bar reacts.
class TopBar : public JuceTest
{
protected:
    // tick moves its now field forward, and every timing checked below follows that value rather
    // than the real clock, so each expectation lands on an exact millisecond.
    ScopedUiFeedbackSeams seams;
    // Start values are muted and not recording, so a bar built without changing them starts in the
    // first row of the state table: MUTED, REC disabled, hint shown.
    juce::Value mute { true }, recording { false };

    // Moves the clock on and runs the bar's timer once, as its 16 ms tick would.
    static void tick (ScopedUiFeedbackSeams& s, Banner& bar, int ms)
    {
        // One call covers a whole step; for example, 75 ms moves a 150 ms fade half-way in a
        // single timerCallback.
        s.now += (juce::uint32) ms;
        bar.timerCallback();
    }

    // Value changes reach their listeners through the message loop.
    void setMute (bool on)      { mute = on; pumpMessages(); }
    void setRecording (bool on) { recording = on; pumpMessages(); }

    // The fade level is read back from the record button's component properties under this key;
    // the var goes through double before narrowing to float.
    static float dangerProperty (Banner& bar) { return (float) (double) bar.recordButton.getProperties()["zyr_danger_alpha"]; }
};
} // namespace

// The rows walk muted, live, recording, live, muted, so each change is checked in both directions:
// REC is enabled only while live, SETTINGS is disabled only while recording, and the hint shows
// only while muted.
TEST_F (TopBar, StateTableFollowsTheTwoValues)
{
    Banner bar (mute, recording);
    bar.setSize (992, 49);

    struct Row { bool muted, recording; const char* muteText; const char* recText; bool recEnabled, settingsEnabled; bool hint; };
    const Row rows[] {
        { true, false, "MUTED", "REC", false, true, true },
        { false, false, "LIVE", "REC", true, true, false },
        { false, true, "LIVE", "STOP", true, false, false },
        { false, false, "LIVE", "REC", true, true, false },
        { true, false, "MUTED", "REC", false, true, true },
    };

    for (const auto& r : rows)
    {
        // Failures are labelled with the row's expected texts, for example "LIVE STOP".
        SCOPED_TRACE (juce::String (r.muteText) + " " + r.recText);
        // Mute is set before recording, so in the third row the bar is already live when recording
        // turns on.
        setMute (r.muted);
        setRecording (r.recording);

        EXPECT_EQ (bar.muteButton.getButtonText(), r.muteText);
        EXPECT_EQ (bar.muteButton.getToggleState(), r.muted);
        EXPECT_EQ (bar.recordButton.getButtonText(), r.recText);
        EXPECT_EQ (bar.recordButton.getToggleState(), r.recording);
        EXPECT_EQ (bar.recordButton.isEnabled(), r.recEnabled);
        EXPECT_EQ (bar.settingsButton.isEnabled(), r.settingsEnabled);
        EXPECT_EQ (bar.settingsButton.getButtonText(), "SETTINGS");
        EXPECT_EQ (bar.statusLabel.isVisible(), r.hint);
        // The label's text is checked only where the hint shows; in live rows the label is hidden
        // and its text is left unchecked.
        if (r.hint)
        {
            EXPECT_EQ (bar.statusLabel.getText(), Banner::muteHint);
        }
    }

    // A click asks; only the values change what the buttons show.
    bool asked = false, wanted = false;
    // With a handler set, the click only reports the wanted state (false here) while mute stays
    // true, so the toggle still shows muted.
    bar.onMuteChanged = [&] (bool on) { asked = true; wanted = on; };
    bar.muteButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (asked);
    EXPECT_FALSE (wanted);
    EXPECT_TRUE (bar.muteButton.getToggleState()) << "still muted until the value changes";

    // With the handler cleared, the same click writes the value itself, and after the message loop
    // runs mute reads false.
    bar.onMuteChanged = nullptr;
    bar.muteButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE ((bool) mute.getValue()) << "without a handler the bar flips the value itself";
}

// The expected numbers imply 150 ms per fade: 75 ms takes the level from 1 to 0.5, and 100 ms of
// the rise from 0 gives 100 / 150 = 2/3.
TEST_F (TopBar, RecGreysOutOverAFadeWhenMutedAndTurnsRedWhenLive)
{
    Banner bar (mute, recording);
    // At construction a muted bar reports a danger amount of 1 and starts its timer; the stored
    // property then falls from there to 0.
    EXPECT_TRUE (bar.isAnimating()) << "a muted start fades REC to its muted look at once";
    EXPECT_EQ (bar.getDangerAmount(), 1.0f);

    tick (seams, bar, 75);
    EXPECT_NEAR (dangerProperty (bar), 0.5f, 1e-6f);
    tick (seams, bar, 75);
    EXPECT_EQ (dangerProperty (bar), 0.0f);
    EXPECT_FALSE (bar.isAnimating()) << "nothing moves: the timer stops";

    setMute (false);
    tick (seams, bar, 100);
    EXPECT_NEAR (dangerProperty (bar), 2.0f / 3.0f, 1e-6f);

    // Muting again half-way turns back from where the fade stood.
    setMute (true);
    // Reversing at 2/3 takes a full 150 ms from that point: after 75 ms the level is 2/3 × (1 −
    // 75/150) = 1/3, not 2/3 − 0.5, and the next 75 ms reaches 0.
    tick (seams, bar, 75);
    EXPECT_NEAR (dangerProperty (bar), 1.0f / 3.0f, 1e-6f);
    tick (seams, bar, 75);
    EXPECT_EQ (dangerProperty (bar), 0.0f);
}

TEST_F (TopBar, RecordDotBlinksEveryHalfSecondWhileRecording)
{
    // Mute is cleared before the bar is built, so the bar starts live.
    setMute (false);
    Banner bar (mute, recording);
    bar.setSize (992, 49);
    // 200 ms outlasts the 150 ms fade, so any start-up fade is over and the timer has stopped
    // before recording begins.
    tick (seams, bar, 200);
    EXPECT_FALSE (bar.isAnimating());

    // Turning recording on shows the dot at once and starts the timer; the dot then toggles on
    // each 500 ms boundary, checked one millisecond before the boundary and at it.
    setRecording (true);
    EXPECT_TRUE (bar.isRecordDotOn());
    EXPECT_TRUE (bar.isAnimating());

    tick (seams, bar, 499);
    EXPECT_TRUE (bar.isRecordDotOn());
    tick (seams, bar, 1);
    EXPECT_FALSE (bar.isRecordDotOn());
    tick (seams, bar, 499);
    EXPECT_FALSE (bar.isRecordDotOn());
    tick (seams, bar, 1);
    EXPECT_TRUE (bar.isRecordDotOn());

    // The dot sits in the STOP button, left of its text.
    juce::Image image (juce::Image::ARGB, 992, 49, true);
    {
        juce::Graphics g (image);
        // paintEntireComponent draws the bar together with its child buttons, so the STOP button's
        // dot lands in the image; by now the dot has toggled twice and is on.
        bar.paintEntireComponent (g, false);
    }
    // The point is 28 px in and 16 px down from the button's top-left corner; 16 is half of the 32
    // px button height.
    const auto dotCentre = bar.recordButton.getBounds().getTopLeft() + juce::Point<int> (28, 16);
    EXPECT_GT (image.getPixelAt (dotCentre.x, dotCentre.y).getBrightness(), 0.8f);

    // Stopping hides the dot, and with no fade running the timer stops too.
    setRecording (false);
    EXPECT_FALSE (bar.isRecordDotOn());
    EXPECT_FALSE (bar.isAnimating());
}

// Notice timing taken from these ticks: a 150 ms fade-in (0.5 at 75 ms), a 1500 ms hold that ends
// exactly on its last millisecond, then a 150 ms fade-out.
TEST_F (TopBar, SavedNoticeFadesInHoldsAndFadesOutThenTheHintReturns)
{
    setMute (false);
    Banner bar (mute, recording);
    tick (seams, bar, 200);

    // The take number goes into the notice text; at alpha 0 the label is hidden rather than drawn
    // transparent.
    bar.showRecordingSaved (7);
    EXPECT_EQ (bar.statusLabel.getText(), "Rec 7 DI + Amp saved successfully.");
    EXPECT_EQ (bar.getNoticePhase(), Banner::NoticePhase::fadeIn);
    EXPECT_FALSE (bar.statusLabel.isVisible()) << "fully transparent at first";

    tick (seams, bar, 75);
    EXPECT_NEAR (bar.getNoticeAlpha(), 0.5f, 1e-6f);
    EXPECT_TRUE (bar.statusLabel.isVisible());
    // Half alpha becomes 128 out of 255 in the label's text colour.
    EXPECT_EQ (bar.statusLabel.findColour (juce::Label::textColourId).getAlpha(), 128);

    tick (seams, bar, 75);
    EXPECT_EQ (bar.getNoticePhase(), Banner::NoticePhase::hold);
    EXPECT_EQ (bar.statusLabel.findColour (juce::Label::textColourId).getAlpha(), 255);

    // Muting meanwhile does not cut the notice short.
    setMute (true);
    // While muted the hint is wanted, but the notice keeps the label until all its phases finish.
    tick (seams, bar, 1499);
    EXPECT_EQ (bar.getNoticePhase(), Banner::NoticePhase::hold);
    EXPECT_EQ (bar.statusLabel.getText(), "Rec 7 DI + Amp saved successfully.");
    tick (seams, bar, 1);
    EXPECT_EQ (bar.getNoticePhase(), Banner::NoticePhase::fadeOut);

    tick (seams, bar, 75);
    EXPECT_NEAR (bar.getNoticeAlpha(), 0.5f, 1e-6f);
    tick (seams, bar, 75);
    EXPECT_EQ (bar.getNoticePhase(), Banner::NoticePhase::none);
    EXPECT_EQ (bar.statusLabel.getText(), Banner::muteHint) << "the mute hint comes back";
    EXPECT_TRUE (bar.statusLabel.isVisible());
    EXPECT_EQ (bar.statusLabel.findColour (juce::Label::textColourId).getAlpha(), 255);
}

TEST_F (TopBar, ASecondNoticeStartsAgainFromTransparent)
{
    setMute (false);
    Banner bar (mute, recording);
    bar.showRecordingSaved (1);
    tick (seams, bar, 150);
    tick (seams, bar, 700);
    EXPECT_EQ (bar.getNoticeAlpha(), 1.0f);

    bar.showRecordingSaved (2);
    EXPECT_EQ (bar.statusLabel.getText(), "Rec 2 DI + Amp saved successfully.");
    EXPECT_EQ (bar.getNoticePhase(), Banner::NoticePhase::fadeIn);
    EXPECT_EQ (bar.getNoticeAlpha(), 0.0f);
    EXPECT_FALSE (bar.statusLabel.isVisible());

    // Live, the status disappears once the notice is over.
    tick (seams, bar, 150);
    tick (seams, bar, 1500);
    tick (seams, bar, 150);
    EXPECT_FALSE (bar.statusLabel.isVisible());
    EXPECT_FALSE (bar.isAnimating());
}

// Expected bounds: MUTE sits at 16 with width 112, SETTINGS sits 16 px from the right edge, REC
// sits 8 px left of SETTINGS (w − 248), and the status label runs from 136 to 8 px before REC,
// which is 600 px wide at width 992.
TEST_F (TopBar, LayoutAndPaint)
{
    Banner bar (mute, recording);

    struct Case { int w, h, y; };
    // In the y column, heights 49, 30 and 0 all keep 8, while 100 gives 33, which equals (100 − 1
    // − 32) / 2 rounded down.
    for (const auto& c : { Case { 992, 49, 8 }, Case { 992, 30, 8 }, Case { 992, 0, 8 }, Case { 800, 100, 33 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        bar.setSize (c.w, c.h);
        EXPECT_EQ (bar.muteButton.getBounds(), juce::Rectangle<int> (16, c.y, 112, 32));
        EXPECT_EQ (bar.settingsButton.getBounds(), juce::Rectangle<int> (c.w - 128, c.y, 112, 32));
        EXPECT_EQ (bar.recordButton.getBounds(), juce::Rectangle<int> (c.w - 248, c.y, 112, 32));
        EXPECT_EQ (bar.statusLabel.getBounds(), juce::Rectangle<int> (136, c.y, c.w - 248 - 128 - 16, 32));
    }

    bar.setSize (992, 49);
    juce::Image image (juce::Image::ARGB, 992, 49, true);
    {
        juce::Graphics g (image);
        // paint draws only the bar's own surface: row 2 is background, and row 48, the last of 49,
        // is the bottom line in the button fill colour.
        bar.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (500, 2), StandalonePalette::barBackground);
    EXPECT_EQ (image.getPixelAt (500, 48), StandalonePalette::buttonFill) << "the line along the bottom";
    // Only typeface names are compared.
    EXPECT_EQ (bar.statusLabel.getFont().getTypefaceName(), getMontserratBoldFont (15.0f).getTypefaceName());
}

//==============================================================================
namespace
{
// Fixture with a real ZyrStandaloneWindow over a fake plugin holder and a temporary settings file;
// tests reach the content and its banner through the window.
class StandaloneContentTest : public JuceTest
{
protected:
    ScopedUiFeedbackSeams seams;
    TemporarySettings settings;
    std::unique_ptr<ZyrStandaloneWindow> window;
    StandaloneContent* content = nullptr;
    int folderDialogs = 0;
    juce::File folderAnswer;

    void SetUp() override
    {
        // The window takes the temporary settings file, so the tests set stored values such as the
        // recordings folder through settings.file.
        window = std::make_unique<ZyrStandaloneWindow> ("JOXTRAM", juce::Colours::black,
                                                        makeFakeHolder (settings.file.get(), { makeFakeSpec() }), false);
        content = window->getContent();
        // The folder dialog is replaced: each request is counted and answered at once, inside the
        // call, with whatever folderAnswer holds at that moment.
        window->setFolderChooser ([this] (const juce::File&, std::function<void (const juce::File&)> onResult)
        {
            ++folderDialogs;
            onResult (folderAnswer);
        });
    }

    // The window is released here, before the settings and seams members it was built with.
    void TearDown() override { window = nullptr; }

    ZyrStandalonePluginHolder& holder() { return window->getPluginHolder(); }
    Banner& bar() { return content->getBanner(); }

    juce::File recordingsFolder()
    {
        // Calling this again returns the same folder, because createDirectory on an existing
        // folder leaves it as it is.
        auto folder = settings.folder.getFile().getChildFile ("takes");
        folder.createDirectory();
        return folder;
    }
};
} // namespace

TEST_F (StandaloneContentTest, MutingDuringARecordingStopsItShowsTheNoticeThenTheHint)
{
    holder().getMuteValue() = false;
    // A stored folder is needed, since REC without one asks for a folder instead, as the next test
    // shows.
    settings.file->setValue (StandaloneProperties::recordingsFolderPath, recordingsFolder().getFullPathName());

    bar().recordButton.triggerClick();
    // Recording starts through the message loop, so the test waits for STOP instead of checking at
    // once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar().recordButton.getButtonText() == "STOP"; }));
    EXPECT_FALSE (bar().settingsButton.isEnabled());

    // With a take running, the mute click also ends the take: by the time the notice fades in,
    // recording is off, mute is on and REC is back.
    bar().muteButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar().getNoticePhase() == Banner::NoticePhase::fadeIn; }));
    EXPECT_FALSE (holder().isRecordingRunning());
    EXPECT_TRUE ((bool) holder().getMuteValue().getValue());
    EXPECT_EQ (bar().statusLabel.getText(), "Rec 1 DI + Amp saved successfully.");
    EXPECT_EQ (bar().recordButton.getButtonText(), "REC");

    // 125 steps of 16 ms make 2000 ms, more than the 150 + 1500 + 150 ms notice, so the notice has
    // ended; the bar is still muted, so the hint comes back.
    for (int ms = 0; ms < 2000; ms += 16)
    {
        seams.now += 16;
        bar().timerCallback();
    }
    EXPECT_EQ (bar().statusLabel.getText(), Banner::muteHint);
    EXPECT_TRUE (bar().statusLabel.isVisible());
}

TEST_F (StandaloneContentTest, RecWithoutAFolderAsksForOneAndRecordsOnceChosen)
{
    // No folder is stored here, so the first REC opens the chooser while folderAnswer is still
    // default-constructed.
    holder().getMuteValue() = false;

    bar().recordButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (folderDialogs, 1);
    EXPECT_FALSE (holder().isRecordingRunning()) << "cancelled: nothing happens";
    EXPECT_EQ (content->getMessageDialog(), nullptr);

    // The answer names a folder that does not exist yet; the take 1 file appears in it as soon as
    // recording starts.
    folderAnswer = settings.folder.getFile().getChildFile ("new takes");
    bar().recordButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (folderDialogs, 2);
    EXPECT_TRUE (holder().isRecordingRunning());
    EXPECT_TRUE (ZyrStandalonePluginHolder::recordingFile (folderAnswer, 1, false).existsAsFile());

    bar().recordButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (holder().isRecordingRunning()) << "STOP";
}

TEST_F (StandaloneContentTest, RecordingErrorsShowOnTheCardWhichOkCloses)
{
    holder().getMuteValue() = false;
    settings.file->setValue (StandaloneProperties::recordingsFolderPath, recordingsFolder().getFullPathName());
    // Mute is lifted only while the folder is stored and set again before the start, so
    // startRecordingFromUi runs while muted and ends in the error card instead of a recording.
    holder().getMuteValue() = true;
    window->startRecordingFromUi (true);

    auto* card = content->getMessageDialog();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getTitle(), "Recording error");
    EXPECT_FALSE (card->getMessage().isEmpty());
    // The card covers the whole content and is its last child, so it paints over the bar and the
    // editor.
    EXPECT_EQ (card->getBounds(), content->getLocalBounds());
    EXPECT_EQ (content->getIndexOfChildComponent (card), content->getNumChildComponents() - 1) << "in front";

    // The close goes through the message loop, so the dialog is gone only after messages are
    // pumped.
    card->getOkButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (content->getMessageDialog(), nullptr);
}

TEST_F (StandaloneContentTest, ANewerMessageOutlivesTheCloseOfTheOneItReplaced)
{
    content->showMessage ("First", "one");
    auto* first = content->getMessageDialog();
    // The return key only posts the first card's close; showMessage replaces the card before that
    // post runs, and the posted close must leave the second card up.
    first->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));   // its close is posted ...
    content->showMessage ("Second", "two");                            // ... and a second message arrives
    pumpMessages();

    ASSERT_NE (content->getMessageDialog(), nullptr);
    EXPECT_EQ (content->getMessageDialog()->getTitle(), "Second");
}

TEST_F (StandaloneContentTest, SettingsOverlayOpensOnceClosesAndStaysBehindAMessage)
{
    bar().settingsButton.triggerClick();
    pumpMessages();
    auto* host = content->getSettingsHost();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getBounds(), content->getLocalBounds());
    // The numbers come from (992 − 644) / 2 = 174 and (769 − 608) / 2 = 80.5, rounded down to 80.
    EXPECT_EQ (host->getPanel().getBounds(), juce::Rectangle<int> (174, 80, 644, 608)) << "centred in 992 x 769";

    bar().settingsButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (content->getSettingsHost(), host) << "a second click brings the same window forward";

    content->showMessage ("Recording error", "text");
    // Opening the settings after a message still leaves the message as the last child.
    content->showAudioSettings();
    const auto last = content->getNumChildComponents() - 1;
    EXPECT_EQ (content->getChildComponent (last), content->getMessageDialog()) << "the message stays in front";

    // The panel's mute toggle goes the top bar's way.
    host->getPanel().getMuteButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE ((bool) holder().getMuteValue().getValue());
    EXPECT_EQ (host->getPanel().getMuteButton().getButtonText(), "LIVE");
    EXPECT_EQ (bar().muteButton.getButtonText(), "LIVE");

    host->getPanel().getCloseButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (content->getSettingsHost(), nullptr);
}

TEST_F (StandaloneContentTest, AnOverlayOpenedBeforeARecordingStaysOpen)
{
    holder().getMuteValue() = false;
    settings.file->setValue (StandaloneProperties::recordingsFolderPath, recordingsFolder().getFullPathName());
    content->showAudioSettings();

    content->recordClicked();
    // An overlay that is already open stays up when recording starts, even though SETTINGS turns
    // disabled.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! bar().settingsButton.isEnabled(); }));
    EXPECT_NE (content->getSettingsHost(), nullptr);
    content->recordClicked();
    pumpMessages();
}

TEST_F (StandaloneContentTest, AHeightBelowTheBarGoesToTheBarAlone)
{
    // Inside the window the editor's size rules keep the content tall enough; on its own
    // the content may be squeezed. The editor then has no room, and the content follows it
    // (its height plus the bar).
    window->removeChildComponent (content);
    // 30 px is less than the 49 px bar, so the bar takes all of it and the editor gets height 0 at
    // the bar's bottom, y 30.
    content->setSize (992, 30);
    EXPECT_EQ (bar().getBounds(), content->getLocalBounds());
    EXPECT_EQ (content->getEditor()->getHeight(), 0);
    EXPECT_EQ (content->getEditor()->getY(), bar().getBottom());
    EXPECT_EQ (bar().recordButton.getY(), 8);

    // At 769 the bar gets 49 px and the editor the remaining 720.
    content->setSize (992, 769);
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (0, 0, 992, 49));
    EXPECT_EQ (content->getEditor()->getBounds(), juce::Rectangle<int> (0, 49, 992, 720));
}
