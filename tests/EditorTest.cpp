// The editor shell and runtime: layout, stored settings, meters, keys, tabs, the mono/
// stereo button, the tuner overlay, parameter dispatch and what the timer repaints.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "Amp7170DevPanel.h"
#include "AmpView.h"
#include "CabView.h"
#include "PedalsView.h"
#include "SFXView.h"
#include "DialogKit.h"
#include "EditorOverlays.h"
#include "HeaderLayout.h"
#include "JoxtramAudioProcessorEditor.h"
#include "PageArt.h"
#include "TunerComponent.h"

#include <algorithm>
#include <array>
#include <thread>

namespace
{
// Opens the editor on demand, so one test can open and close it several times. The destructor
// closes it, so messages the editor posted are pumped while the processor still exists.
class Editor : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;

    JoxtramAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
        return *editor;
    }

    void close()
    {
        editor.reset();
        // Delivers anything the editor posted before it was destroyed.
        pumpMessages();
    }

    ~Editor() override { close(); }

    float value (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }
    // Builds a key press that uses the character as both the key code and the text, with no
    // modifiers. The editor's keyPressed is called directly, so focus plays no part, and the
    // result tells whether the editor took the key.
    bool keyHandled (juce::juce_wchar c) { return editor->keyPressed (juce::KeyPress ((int) c, {}, c)); }
};

// The pages' views in tab order.
std::array<juce::Component*, JoxtramAudioProcessorEditor::numTabs> pageViews (JoxtramAudioProcessorEditor& e)
{
    juce::Component* views[] = { e.getPedalsView(), e.getAmpView(), e.getCabView(), e.getSFXView() };
    // The static_assert ties the list to numTabs, so a new page cannot be left out.
    static_assert (std::size (views) == JoxtramAudioProcessorEditor::numTabs, "each page's view, in tab order");
    std::array<juce::Component*, JoxtramAudioProcessorEditor::numTabs> inOrder {};
    std::copy (std::begin (views), std::end (views), inOrder.begin());
    return inOrder;
}

// Records begin/end gestures and values a host would see for one parameter.
struct HostView : juce::AudioProcessorParameter::Listener
{
    juce::StringArray events;
    // Values are written with one decimal, so a set to 1 records "1.0", and a gesture around it
    // reads "begin 1.0 end".
    void parameterValueChanged (int, float v) override { events.add (juce::String (v, 1)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
};
} // namespace

TEST_F (Editor, HeaderPicturesFitTheirPlaces)
{
    // The tabs' pictures at one and a half times their places, on and off.
    for (const auto* tab : HeaderLayout::tabs)
        for (const auto* art : { tab->art, tab->offArt })
        {
            const auto image = PageArt::load (art);
            // The artwork is 3/2 the size of its place, in integer arithmetic. For example, a
            // place 100 wide needs a picture 150 wide, and one 101 wide needs 151.
            EXPECT_EQ (image.getWidth(), tab->bounds.w * 3 / 2) << art;
            EXPECT_EQ (image.getHeight(), tab->bounds.h * 3 / 2) << art;
        }
    EXPECT_TRUE (PageArt::load (HeaderLayout::logo.art).isValid());
    EXPECT_TRUE (PageArt::load (HeaderLayout::tuner.art).isValid());
}

TEST_F (Editor, HeaderAndPagesSitWhereTheArtworkExpectsThem)
{
    auto& e = open();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 992, 720));

    using R = juce::Rectangle<int>;
    namespace header = HeaderLayout;
    // Where a header control belongs: the layout entry serving a parameter id, mapped to pixels.
    const auto place = [] (const char* id) { return PageArt::area (header::serving (id).bounds); };
    EXPECT_EQ (e.getInputKnob().getBounds(), place (ParameterIds::inputGain));
    EXPECT_EQ (e.getGateKnob().getBounds(), place (ParameterIds::gateThreshold));
    EXPECT_EQ (e.getOutputKnob().getBounds(), place (ParameterIds::outputGain));
    EXPECT_EQ (e.getInputLabel().getBounds(), PageArt::area (header::captionOf (header::serving (ParameterIds::inputGain).bounds)));
    EXPECT_EQ (e.getOutputLabel().getBounds(), PageArt::area (header::captionOf (header::serving (ParameterIds::outputGain).bounds)));
    EXPECT_EQ (e.getInputMeterArea(), PageArt::area (header::meters[0]->bounds));
    EXPECT_EQ (e.getOutputMeterArea(), PageArt::area (header::meters[1]->bounds));
    for (int i = 0; i < JoxtramAudioProcessorEditor::numTabs; ++i)
        EXPECT_EQ (e.getTabButton (i).getBounds(), PageArt::area (header::tabs[(size_t) i]->bounds)) << i;
    EXPECT_EQ (e.getLogoButton().getBounds(), PageArt::area (header::logo.bounds));
    const auto logo = e.getLogoButton().getBounds();
    // The logo's height matches a third of its width within half a pixel.
    EXPECT_NEAR ((float) logo.getHeight(), (float) logo.getWidth() / 3.0f, 0.5f) << "the logo's 3:1 design aspect kept";
    EXPECT_EQ (e.getTunerButton().getBounds(), PageArt::area (header::tuner.bounds));
    EXPECT_EQ (e.getMonoStereoButton().getBounds(), place (ParameterIds::monoStereoMode));
    EXPECT_EQ (JoxtramAudioProcessorEditor::getPresetBarArea(), PageArt::area (header::presetBar.bounds));
    for (auto* page : pageViews (e))
        EXPECT_EQ (page->getBounds(), R (0, 144, 992, 576));
    EXPECT_FALSE (e.getAmp7170DevPanel()->isVisible());

    EXPECT_EQ (e.getBackgroundCache().getWidth(), 992);
    EXPECT_EQ (e.getBackgroundCache().getHeight(), 720);
    // A pixel inside the header checks that the cache holds artwork rather than a black fill.
    EXPECT_NE (e.getBackgroundCache().getPixelAt (60, 60), juce::Colours::black) << "the header artwork, not a black fill";
}

TEST_F (Editor, StoredTabIsClampedAndShortcutsDefaultToOn)
{
    struct Case { juce::var stored; int shown; };
    constexpr int last = JoxtramAudioProcessorEditor::numTabs - 1;
    // No stored tab shows page 1. A stored 7 is clamped to the last page and -2 to 0. In-range
    // values are kept.
    for (const auto& c : { Case { {}, 1 }, Case { 7, last }, Case { -2, 0 }, Case { 2, 2 }, Case { last, last } })
    {
        // A ValueTree copy refers to the same tree, so these changes reach the processor's own
        // state.
        auto state = proc.apvts.state;
        state.removeProperty ("uiLastTab", nullptr);
        if (! c.stored.isVoid())
            state.setProperty ("uiLastTab", c.stored, nullptr);

        auto& e = open();
        EXPECT_EQ (e.getCurrentTab(), c.shown) << c.stored.toString();
        // The tab actually shown is stored back, so the clamped value replaces the stored one.
        EXPECT_EQ ((int) proc.apvts.state.getProperty ("uiLastTab"), c.shown) << "written back";
        const auto views = pageViews (e);
        for (int i = 0; i < (int) views.size(); ++i)
            EXPECT_EQ (views[(size_t) i]->isVisible(), i == c.shown) << i;
        close();
    }

    proc.apvts.state.removeProperty ("uiShortcutsEnabled", nullptr);
    open();
    // A missing shortcut setting is stored as on when the editor opens.
    EXPECT_TRUE ((bool) proc.apvts.state.getProperty ("uiShortcutsEnabled"));
    close();
    proc.apvts.state.setProperty ("uiShortcutsEnabled", false, nullptr);
    open();
    EXPECT_FALSE ((bool) proc.apvts.state.getProperty ("uiShortcutsEnabled")) << "a stored false stays";
}

TEST_F (Editor, KeysFollowTheShortcutSwitch)
{
    auto& e = open();
    setParameter (proc, "channelSwitch", 1.0f);

    // Page letters work in either case: p → 0, c → 2, s → 3, a → 1.
    EXPECT_TRUE (keyHandled ('p'));
    EXPECT_EQ (e.getCurrentTab(), 0);
    EXPECT_TRUE (keyHandled ('C'));
    EXPECT_EQ (e.getCurrentTab(), 2);
    EXPECT_TRUE (keyHandled ('s'));
    EXPECT_EQ (e.getCurrentTab(), 3);
    EXPECT_TRUE (keyHandled ('A'));
    EXPECT_EQ (e.getCurrentTab(), 1);
    // Unbound keys return false, so they stay free for others to handle.
    EXPECT_FALSE (keyHandled ('x'));
    EXPECT_FALSE (keyHandled ('1'));

    // m in either case toggles channelSwitch, here 1 → 0 → 1.
    EXPECT_TRUE (keyHandled ('M'));
    EXPECT_EQ (value ("channelSwitch"), 0.0f);
    EXPECT_TRUE (keyHandled ('m'));
    EXPECT_EQ (value ("channelSwitch"), 1.0f);

    EXPECT_TRUE (keyHandled ('G'));
    EXPECT_TRUE (e.isDeveloperToggleOn());
    EXPECT_TRUE (keyHandled ('g'));
    EXPECT_FALSE (e.isDeveloperToggleOn());
    EXPECT_TRUE (keyHandled ('o'));
    EXPECT_TRUE (keyHandled ('I'));

    // With shortcuts off, page and channel letters are refused and change nothing. g, o, i and t
    // are still taken, and t or T opens and closes the tuner.
    e.setUiShortcutsEnabled (false);
    for (const auto c : { 'a', 'p', 'c', 's', 'm', 'M', 'A' })
        EXPECT_FALSE (keyHandled ((juce::juce_wchar) c)) << (char) c;
    EXPECT_EQ (e.getCurrentTab(), 1);
    EXPECT_EQ (value ("channelSwitch"), 1.0f);
    EXPECT_TRUE (keyHandled ('g'));
    EXPECT_TRUE (keyHandled ('o'));
    EXPECT_TRUE (keyHandled ('i'));
    EXPECT_TRUE (keyHandled ('t'));
    EXPECT_NE (e.getTunerComponent(), nullptr);
    EXPECT_TRUE (keyHandled ('T'));
    EXPECT_EQ (e.getTunerComponent(), nullptr);
}

TEST_F (Editor, DeveloperPanelShowsOnlyOnTheAmpsPageWithThe7170)
{
    auto& e = open();
    setParameter (proc, "channelSwitch", 1.0f);
    e.showTab (1);
    // g turns the developer toggle on, which shows the panel on the amps page with the 7170
    // channel selected.
    keyHandled ('g');
    EXPECT_TRUE (e.getAmp7170DevPanel()->isVisible());
    EXPECT_EQ (e.getAmp7170DevPanel()->getBounds(), juce::Rectangle<int> (0, 0, 992, 432));

    e.toggleTuner();
    e.updateAmp7170DevPanelVisibility();
    auto& children = e.getChildren();
    // A higher child index is painted later, so the tuner overlay stays above the panel.
    EXPECT_GT (children.indexOf (e.getTunerComponent()), children.indexOf (e.getAmp7170DevPanel())) << "the tuner stays above it";
    e.toggleTuner();

    e.showTab (2);
    EXPECT_FALSE (e.getAmp7170DevPanel()->isVisible());
    e.showTab (1);
    EXPECT_TRUE (e.getAmp7170DevPanel()->isVisible());
    // The parameter change reaches the editor through the message thread, hence the pump before
    // the check.
    setParameter (proc, "channelSwitch", 0.0f);
    pumpMessages();
    EXPECT_FALSE (e.getAmp7170DevPanel()->isVisible()) << "the 777 selected";
}

TEST_F (Editor, TabsSwitchOnPressAndBypassWithRightClickCtrlOrDoubleClick)
{
    auto& e = open();
    OffscreenWindow window (e);
    HostView host;
    auto* cabBypass = proc.apvts.getParameter ("tabBypassCab");
    // Records what a host would see of the cab bypass.
    cabBypass->addListener (&host);

    const auto cabs = e.getTabButton (2).getBounds().getCentre().toFloat();
    window.click (cabs, {}, true);
    EXPECT_EQ (e.getCurrentTab(), 1) << "a right-click never switches";
    // The right-click flips the bypass inside one gesture, without switching tabs.
    EXPECT_EQ (host.events.joinIntoString (" "), "begin 1.0 end");
    EXPECT_FALSE (e.getTabButton (2).isBypassed()) << "the picture follows on the next message-thread turn";
    pumpMessages();
    EXPECT_TRUE (e.getTabButton (2).isBypassed());

    // The pause keeps this ctrl-click from pairing with the right-click before it as a
    // double-click.
    window.pause();
    window.click (cabs, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (value ("tabBypassCab"), 0.0f);
    EXPECT_EQ (e.getCurrentTab(), 1);

    window.pause();
    const auto pedals = e.getTabButton (0).getBounds().getCentre().toFloat();
    // The first press switches pages. The second, with no pause, pairs with it as a double-click
    // and sets the bypass exactly once.
    window.click (pedals);
    EXPECT_EQ (e.getCurrentTab(), 0) << "a plain press switches";
    EXPECT_EQ (value ("tabBypassPedals"), 0.0f);
    window.click (pedals);
    EXPECT_EQ (value ("tabBypassPedals"), 1.0f) << "the double-click flips the bypass once";
    pumpMessages();
    EXPECT_TRUE (e.getTabButton (0).isBypassed());
    cabBypass->removeListener (&host);
}

TEST_F (Editor, BypassedTabShowsItsOffPictureAndTheHoverWash)
{
    // The seams let the test decide which component the hover code finds under the pointer.
    ScopedUiFeedbackSeams seams;
    auto& e = open();
    auto& tab = e.getTabButton (3);
    auto render = [&tab]
    {
        juce::Image image (juce::Image::ARGB, tab.getWidth(), tab.getHeight(), true);
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
        return image;
    };
    auto sum = [] (const juce::Image& image)
    {
        // The brightness of each pixel is weighted by its alpha, so transparent pixels add
        // nothing.
        double total = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                total += image.getPixelAt (x, y).getBrightness() * image.getPixelAt (x, y).getFloatAlpha();
        return total;
    };

    const auto on = sum (render());
    tab.setBypassed (true);
    const auto off = sum (render());
    EXPECT_LT (off, on) << "the off picture is the dimmer one";

    seams.mouseOver = [&tab] (juce::Component& c, bool) { return &c == &tab; };
    // 0.15 s brings the tab's hover fade fully in.
    advanceHoverFades (0.15f);
    EXPECT_GT (sum (render()), off + 10.0) << "the white wash under the mouse";
    // Inside a disabled editor the hover wash fades out again, so the picture returns to the plain
    // off one.
    e.setEnabled (false);
    advanceHoverFades (0.15f);
    EXPECT_NEAR (sum (render()), off, 1.0e-6) << "no wash inside a disabled editor";
}

TEST_F (Editor, MonoStereoButtonFollowsTheLayoutAndWritesTheChoice)
{
    // One input and two outputs, set before the editor opens.
    proc.setPlayConfigDetails (1, 2, 48000.0, 256);
    auto& e = open();
    setParameter (proc, "monoStereoMode", 1.0f);
    pumpMessages();
    e.timerCallback();
    auto& mo = e.getMonoStereoButton();
    EXPECT_FALSE (mo.isEnabled()) << "mono in";
    // With mono input the button is disabled and shows M, even though the parameter holds stereo.
    EXPECT_EQ (mo.getButtonText(), "M") << "whatever the parameter holds";

    proc.setPlayConfigDetails (2, 2, 48000.0, 256);
    e.timerCallback();
    EXPECT_TRUE (mo.isEnabled()) << "within one timer tick";
    EXPECT_EQ (mo.getButtonText(), "S");

    // Each click writes the other choice. The write is applied once messages are pumped.
    mo.triggerClick();
    pumpMessages();
    EXPECT_EQ (value ("monoStereoMode"), 0.0f);
    EXPECT_EQ (mo.getButtonText(), "M");
    mo.triggerClick();
    pumpMessages();
    EXPECT_EQ (value ("monoStereoMode"), 1.0f);
}

TEST_F (Editor, TunerOverlayWithoutAnEngineAndItsMuteMemory)
{
    auto& e = open();
    EXPECT_EQ (proc.getTunerEngine(), nullptr);
    e.getTunerButton().triggerClick();
    pumpMessages();

    auto* tuner = e.getTunerComponent();
    ASSERT_NE (tuner, nullptr);
    // The catcher covers the whole editor, so any click beside the 608×400 panel reaches it.
    EXPECT_EQ (tuner->getBounds(), juce::Rectangle<int> (192, 160, 608, 400));
    EXPECT_EQ (e.getTunerClickCatcher()->getBounds(), e.getLocalBounds());
    EXPECT_TRUE (e.getTunerButton().getToggleState());
    // With no tuner engine the reference reads 440 Hz.
    EXPECT_EQ (tuner->getReference(), 440.0f) << "no engine";
    tuner->setReference (432.0f);
    EXPECT_EQ (tuner->getReference(), 432.0f) << "kept for the engine the next preparation builds";
    EXPECT_TRUE (proc.isTunerMuted()) << "MUTE starts on";

    tuner->getMuteButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE (proc.isTunerMuted());
    tuner->getMuteButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (proc.isTunerMuted());

    // A click beside the tuner closes it and clears the output mute.
    e.getTunerClickCatcher()->mouseDown (makeMouseEvent (e, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }, false));
    EXPECT_EQ (e.getTunerComponent(), nullptr);
    EXPECT_EQ (e.getTunerClickCatcher(), nullptr);
    EXPECT_FALSE (proc.isTunerMuted());
    EXPECT_FALSE (e.getTunerButton().getToggleState());

    e.toggleTuner();
    // Reopening the overlay restores the earlier mute state, and with it the processor's mute.
    EXPECT_TRUE (e.getTunerComponent()->getMuteButton().getToggleState()) << "MUTE remembered";
    EXPECT_TRUE (proc.isTunerMuted());
}

TEST_F (Editor, AnEditorReopenedWhileTheTunerRunsShowsIt)
{
    // Preparing the processor lets opening the tuner start it running.
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    auto& e = open();
    e.toggleTuner();
    EXPECT_TRUE (proc.isTunerRunning());
    close();
    EXPECT_TRUE (proc.isTunerRunning()) << "closing the editor leaves the tuner running";

    auto& again = open();
    EXPECT_NE (again.getTunerComponent(), nullptr);
    again.toggleTuner();
    EXPECT_FALSE (proc.isTunerRunning());
    proc.releaseResources();
}

TEST_F (Editor, ParameterChangesFromAnyThreadReachTheViews)
{
    auto& e = open();
    // A change made off the message thread is not applied at once. The editor's next timer tick
    // applies it.
    std::thread automation ([this] { setParameter (proc, "tabBypassSfx", 1.0f); });
    automation.join();
    EXPECT_FALSE (e.getTabButton (3).isBypassed());
    e.timerCallback();
    EXPECT_TRUE (e.getTabButton (3).isBypassed()) << "applied by the next timer tick";

    // A change on the message thread is posted, not applied synchronously, and shows after the
    // pump.
    setParameter (proc, "tabBypassSfx", 0.0f);
    EXPECT_TRUE (e.getTabButton (3).isBypassed());
    pumpMessages();
    EXPECT_FALSE (e.getTabButton (3).isBypassed()) << "posted on the message thread";

    // A change posted just before the editor goes must not reach it.
    setParameter (proc, "tabBypassAmp", 1.0f);
    editor.reset();
    pumpMessages();
    std::thread late ([this] { setParameter (proc, "tabBypassAmp", 0.0f); });
    late.join();
}

TEST_F (Editor, KnobsMoveTheirParametersAndFollowAutomation)
{
    auto& e = open();
    OffscreenWindow window (e);
    const auto centre = e.getInputKnob().getBounds().getCentre().toFloat();

    // Dragging 50 pixels up moves the input gain by 6 dB, as the message below spells out.
    window.press (centre);
    window.drag (centre.translated (0, -50));
    window.release (centre.translated (0, -50));
    EXPECT_NEAR (value ("inputGain"), 6.0f, 0.01f) << "50 of 500 pixels over -30..30 dB";
    // The readout is written on a timer tick, not by the drag itself.
    e.timerCallback();
    EXPECT_EQ (e.getInputLabel().getText(), "6.0 dB") << "the readout shows the value";

    setParameter (proc, "outputGain", -12.0f);
    pumpMessages();
    EXPECT_NEAR (e.getOutputKnob().getValue(), -12.0, 0.01);

    window.pause();
    // The pause keeps this click from pairing with the drag's release as a double-click.
    window.click (centre, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (value ("inputGain"), 0.0f) << "Alt-click returns to the default";
}

TEST_F (Editor, MetersDrawTheirLevelsAndSmoothThem)
{
    auto fillAt = [] (float level)
    {
        // Draws an 8×88 meter and reads the bottom middle pixel, the first one to fill.
        juce::Image image (juce::Image::ARGB, 8, 88, true);
        juce::Graphics g (image);
        drawLevelMeter (g, { 0, 0, 8, 88 }, level);
        return image.getPixelAt (4, 87);
    };
    const auto track = fillAt (0.0f);
    EXPECT_EQ (track.getARGB(), 0xFF2D2D2Du);
    // 0.0056 × 88 ≈ 0.49 pixels leaves only the track, while 0.006 × 88 ≈ 0.53 fills that bottom
    // pixel.
    EXPECT_EQ (fillAt (0.0056f).getARGB(), track.getARGB()) << "half a pixel or less: only the track";
    EXPECT_NE (fillAt (0.006f).getARGB(), track.getARGB());
    EXPECT_EQ (fillAt (std::numeric_limits<float>::quiet_NaN()).getARGB(), track.getARGB());

    // 0 -> 1: the rise is limited to 24 per second, then the peak holds 0.1 s, then it
    // falls at most 5 per second.
    float hold = 0.0f, level = 0.0f;
    const float dt = 0.016f;
    // Over 0.1 s the rise follows 1 − e^(−0.1/0.04) ≈ 0.918. The 24-per-second cap (2.4 here) does
    // not bind.
    EXPECT_NEAR (smoothMeterLevel (0.1f, 0.0f, 1.0f, hold), 1.0f - std::exp (-0.1f / 0.04f), 1.0e-6f) << "tau 0.04 s";
    // Over 2 ms the exponential would give 1 − e^(−0.05) ≈ 0.0488, so the 24 × 0.002 = 0.048 cap
    // binds.
    EXPECT_NEAR (smoothMeterLevel (0.002f, 0.0f, 1.0f, hold), 0.048f, 1.0e-6f) << "at most 24 per second";
    // hold is passed by reference through every call, so it carries the peak time across ticks.
    for (int i = 0; i < 25; ++i)
    {
        const float before = level;
        level = smoothMeterLevel (dt, level, 1.0f, hold);
        EXPECT_LE (level - before, 24.0f * dt + 1.0e-6f);
    }
    EXPECT_EQ (level, 1.0f) << "snapped within 0.002";
    // Six 16 ms ticks are 96 ms, still inside the 0.1 s hold, so the level stays at 1.
    for (int i = 0; i < 6; ++i)
    {
        level = smoothMeterLevel (dt, level, 0.0f, hold);
        EXPECT_EQ (level, 1.0f) << "held, tick " << i;
    }
    float previous = level;
    // After the hold, each tick falls at most 5 × 0.016 = 0.08, and 40 ticks take it below 0.5.
    for (int i = 0; i < 40; ++i)
    {
        level = smoothMeterLevel (dt, level, 0.0f, hold);
        EXPECT_LE (previous - level, 5.0f * dt + 1.0e-6f);
        previous = level;
    }
    EXPECT_LT (level, 0.5f);
    // An infinite target is treated like 0.
    EXPECT_EQ (smoothMeterLevel (dt, 0.5f, std::numeric_limits<float>::infinity(), hold), smoothMeterLevel (dt, 0.5f, 0.0f, hold));
}

TEST_F (Editor, IdleTimerRepaintsNothingAndMetersRepaintOnlyThemselves)
{
    auto& e = open();
    OffscreenWindow window (e);
    juce::Image canvas (juce::Image::ARGB, 992, 720, true);
    // A few ticks and a paint flush out the start-up repaints before the counter is reset.
    for (int i = 0; i < 5; ++i)
    {
        pumpMessages();
        e.timerCallback();
    }
    window.peer().paintPending (canvas);

    window.peer().repaintRequests = 0;
    for (int i = 0; i < 20; ++i)
        e.timerCallback();
    EXPECT_EQ (window.peer().repaintRequests, 0) << "an idle editor asks for nothing: " << window.peer().pending.getBounds().toString();

    // Sound through the processor moves both meters: each repaints its own area only.
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        fillSine (buffer, 220.0, 48000.0, 0.5f, block * 256);
        proc.processBlock (buffer, midi);
    }
    e.timerCallback();
    ASSERT_FALSE (window.peer().pending.isEmpty());
    // Every pending rectangle must fall inside one of the two meter areas.
    for (const auto& r : window.peer().pending)
        EXPECT_TRUE (e.getInputMeterArea().contains (r) || e.getOutputMeterArea().contains (r)) << r.toString();
    window.peer().paintPending (canvas);
    // Both points lie inside the meters, and neither may still show the track colour 0xFF2D2D2D.
    EXPECT_NE (canvas.getPixelAt (52, 124), juce::Colour (0xFF2D2D2D)) << "the input meter shows the level";
    EXPECT_NE (canvas.getPixelAt (940, 124), juce::Colour (0xFF2D2D2D)) << "the output meter shows the level";
    proc.releaseResources();
}

TEST_F (Editor, InfoCardSwitchesShortcutsAndOpensThePagesThroughItsSeam)
{
    auto& e = open();
    juce::StringArray opened;
    // The seam records URLs instead of opening them.
    e.openUrl = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };

    e.getLogoButton().triggerClick();
    pumpMessages();
    ASSERT_EQ (e.getOpenDialogs().size(), 1u);
    auto* card = e.getOpenDialogs()[0]->getContent();
    // Finds the card's buttons by component name among its direct children. It returns null when
    // none matches.
    auto button = [card] (const juce::String& name) -> juce::Button*
    {
        for (auto* c : card->getChildren())
            if (c->getName() == name)
                return dynamic_cast<juce::Button*> (c);
        return nullptr;
    };

    ASSERT_NE (button ("SHORTCUTS"), nullptr);
    EXPECT_TRUE (button ("SHORTCUTS")->getToggleState());
    // The SHORTCUTS button both switches the editor's setting and shows the new state.
    button ("SHORTCUTS")->triggerClick();
    pumpMessages();
    EXPECT_FALSE (e.getUiShortcutsEnabled());
    EXPECT_FALSE (button ("SHORTCUTS")->getToggleState());

    button ("WEBSITE")->triggerClick();
    button ("MANUAL")->triggerClick();
    pumpMessages();
    EXPECT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[0].startsWith ("https://"));

    // Escape on the dialog itself closes it.
    EXPECT_TRUE (e.getOpenDialogs()[0]->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages();
    EXPECT_TRUE (e.getOpenDialogs().empty());
}

namespace
{
// The whole editor painted at once, as a full repaint draws it.
juce::Image paintWhole (JoxtramAudioProcessorEditor& e)
{
    return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
}

// The largest difference of a red, green or blue value between two images inside area.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Compares red, green and blue only, so alpha differences are ignored.
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs ((int) p.getRed() - (int) q.getRed()),
                                  std::abs ((int) p.getGreen() - (int) q.getGreen()), std::abs ((int) p.getBlue() - (int) q.getBlue()));
        }
    return largest;
}

// Where the header's marks lie: the dot above the current tab, the logo, the TUNER icon.
struct HeaderMarkAreas
{
    juce::Rectangle<int> dot, logo, icon;

    explicit HeaderMarkAreas (JoxtramAudioProcessorEditor& e)
    {
        dot = PageArt::area (HeaderLayout::dotOver (HeaderLayout::tabs[(size_t) e.getCurrentTab()]->bounds));
        logo = e.getLogoButton().getBounds();
        // The TUNER icon is a square of tunerIconSize centred on the tuner button.
        icon = juce::Rectangle<int> (HeaderLayout::tunerIconSize, HeaderLayout::tunerIconSize).withCentre (e.getTunerButton().getBounds().getCentre());
    }
};
} // namespace

TEST_F (Editor, VeilsDarkenTheHeaderMarksLikeTheRestOfTheEditor)
{
    auto& e = open();
    const HeaderMarkAreas marks (e);
    const auto plain = paintWhole (e);
    // A knob of the header and a stretch of the page, darkened by the veil all along.
    const auto knob = PageArt::area (HeaderLayout::serving (ParameterIds::inputGain).bounds);
    // The bottom 120 pixels of the page area.
    const juce::Rectangle<int> page (0, 600, 992, 120);

    struct Case { const char* name; std::function<void()> open; int veils; };
    const Case cases[] = {
        { "message dialog", [&e] { e.showOkDialog ("Title", "Message"); }, 1 },
        { "info card", [&e] { e.showInfoCard(); }, 1 },
        { "two message dialogs", [&e] { e.showOkDialog ("First", "M"); e.showOkDialog ("Second", "M"); }, 2 },
    };
    for (const auto& c : cases)
    {
        c.open();
        pumpMessages();
        const auto shown = paintWhole (e);

        // The plain editor under as many veils, each black at alpha 0x80 over everything.
        auto expected = plain.createCopy();
        {
            juce::Graphics g (expected);
            for (int i = 0; i < c.veils; ++i)
                g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        }
        for (auto [what, area] : { std::pair<const char*, juce::Rectangle<int>> { "tab dot", marks.dot }, { "logo", marks.logo },
                                   { "TUNER icon", marks.icon }, { "INPUT knob", knob }, { "page", page } })
            EXPECT_LE (largestDifference (shown, expected, area), 1) << c.name << ": " << what;
        EXPECT_LT (shown.getPixelAt (marks.dot.getCentreX(), marks.dot.getCentreY()).getBrightness(), 0.6f) << c.name;

        e.closeAllDialogs();
        const auto closed = paintWhole (e);
        // Once the dialogs close, the marks match the plain editor exactly.
        for (auto area : { marks.dot, marks.logo, marks.icon })
            EXPECT_EQ (largestDifference (closed, plain, area), 0) << c.name << ": as before once closed";
    }
}

TEST_F (Editor, TheTunerIconKeepsItsLookUnderTheLogosHoverShade)
{
    ScopedUiFeedbackSeams seams;
    auto& e = open();
    const HeaderMarkAreas marks (e);
    const auto plain = paintWhole (e);

    auto& logo = e.getLogoButton();
    seams.mouseOver = [&logo] (juce::Component& c, bool) { return &c == &logo; };
    advanceHoverFades (0.15f);
    ASSERT_EQ (getHoverFadeAmount (logo, false), 1.0f);

    const auto hovered = paintWhole (e);
    EXPECT_GT (largestDifference (hovered, plain, marks.logo), 20) << "the logo darkens under the pointer";
    // The icon is drawn after the logo's shade, so not one of its pixels changes.
    EXPECT_EQ (largestDifference (hovered, plain, marks.icon), 0) << "the icon is drawn at full opacity after the shade";
}

TEST_F (Editor, StateRefreshMarksTheCabEqDirty)
{
    auto& e = open();
    // Clears the flag, so only the refresh can set it again.
    ProcessorTestAccess (proc).cabEqDirty().store (false);
    setParameter (proc, "tabBypassCab", 1.0f);
    e.refreshAfterStateChange();
    EXPECT_TRUE (ProcessorTestAccess (proc).cabEqDirty().load());
    // The refresh also applies the bypass picture at once, without pumping messages.
    EXPECT_TRUE (e.getTabButton (2).isBypassed());
}

TEST_F (Editor, OpensAndClosesManyTimesWhileAudioRuns)
{
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    std::atomic<bool> running { true };
    // The audio thread alternates automating tabBypassSfx and delayRackTime with values cycling 0,
    // 0.5, 1. For example, block 0 sets sfx to 0, block 1 sets delay to 0.5 and block 2 sets sfx
    // to 1.
    std::thread audio ([this, &running]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;
        while (running.load())
        {
            fillSine (buffer, 220.0, 48000.0, 0.3f, block * 256);
            // Automation of parameters the editor follows, on the audio thread.
            if (auto* p = proc.apvts.getParameter (block % 2 == 0 ? "tabBypassSfx" : "delayRackTime"))
                p->setValueNotifyingHost ((float) (block % 3) / 2.0f);
            proc.processBlock (buffer, midi);
            ++block;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // Each editor that closes must leave the default look-and-feel as it found it.
    auto& previousDefault = juce::LookAndFeel::getDefaultLookAndFeel();
    // The rounds cycle four variants: plain, an open dialog, the tuner, and a mono/stereo click.
    for (int round = 0; round < 40; ++round)
    {
        auto& e = open();
        if (round % 4 == 1)
            e.showOkDialog ("Title", "Message", [] { FAIL() << "never called once the editor has gone"; });
        if (round % 4 == 2)
            e.toggleTuner();
        if (round % 4 == 3)
            e.getMonoStereoButton().triggerClick();
        for (int tick = 0; tick < 3; ++tick)
        {
            pumpMessages();
            e.timerCallback();
        }
        if (round % 4 == 1)
            dynamic_cast<ZyrJoxOkDialogContent*> (e.getOpenDialogs()[0]->getContent())->handleReturnKey();
        close();

        // Each close must leave no hover entry behind.
        EXPECT_EQ (getUiFeedbackCounts().hover, 0u) << "no feedback entry outlives its editor";
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &previousDefault);
    }
    // The audio thread is stopped and joined before the tuner stops and the processor releases its
    // resources.
    running.store (false);
    audio.join();
    proc.stopTuner();
    proc.releaseResources();
}
