// The rack page: where its controls sit, that each one moves its parameter and follows
// the host, the delay time knob that serves the time and the synced division (also when
// sync flips under a drag), the decay knob in seconds, the value pop-ups, the mono/stereo
// switch on a mono bus and the developer card's key.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "JoxtramAudioProcessorEditor.h"
#include "PageArt.h"
#include "RackLayout.h"
#include "ReverbDevCard.h"
#include "RackSettings.h"
#include "SFXView.h"

#include <thread>

namespace
{
// What a host sees of one parameter: gestures and values.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // The parameter is listened to from construction until destruction, so a HostView must not
    // outlive it. Only changes made after it is built are recorded.
    juce::AudioProcessorParameter& parameter;
    // Gesture starts and ends in order, with each run of value changes between them folded into
    // one "value" entry. A drag therefore reads "begin value end" however many steps it writes.
    juce::StringArray events;
    // Counts every value change, unlike events, which folds runs together. The tests compare it
    // before and after an action to prove that nothing was written.
    int values = 0;

    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    // JUCE calls listeners on the thread that sets the value. The tests join any automation thread
    // before they read events or values, so the plain members are not read while they are being
    // written.
    void parameterValueChanged (int, float) override
    {
        ++values;
        // Adds "value" only when the last entry is not already "value". For example, begin, value,
        // value, end is recorded as "begin value end".
        if (events.isEmpty() || events[events.size() - 1] != "value")
            events.add ("value");
    }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    // Counts entries equal to the given word. Since values are folded, count ("value") gives runs
    // of changes, not the number of writes.
    int count (const char* what) const
    {
        int n = 0;
        for (auto& e : events)
            n += e == what ? 1 : 0;
        return n;
    }
};

// Each test gets a fresh processor and its editor on the SFX tab, hosted in an offscreen window
// that feeds it mouse events. The knobs and buttons come from SFXView, and the editor's timer is
// ticked by hand.
class RackPage : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;
    SFXView* view = nullptr;
    std::unique_ptr<OffscreenWindow> window;

    // The editor is made and switched to the SFX tab before the view pointer is taken and the
    // window wraps it. The window needs a finished editor to host.
    RackPage()
    {
        // createEditor hands over a base-class pointer, and the fixture takes ownership through
        // the cast.
        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
        editor->showTab (JoxtramAudioProcessorEditor::sfxTab);
        view = editor->getSFXView();
        window = std::make_unique<OffscreenWindow> (*editor);
    }

    // The window goes before the editor it holds. Pending messages are then pumped while proc, the
    // first member and so the last destroyed, is still alive.
    ~RackPage() override
    {
        window.reset();
        editor.reset();
        pumpMessages();
    }

    // Reads the raw atomic in the parameter's own units (250 for 250 ms). param (id).getValue()
    // gives the 0..1 proportion instead.
    float value (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }
    // The id must name a parameter of the tree, because the pointer returned by getParameter is
    // dereferenced without a check.
    juce::RangedAudioParameter& param (const char* id) { return *proc.apvts.getParameter (id); }

    // A knob's centre in the editor's window.
    juce::Point<float> centreOf (juce::Component& c)
    {
        // Knob bounds are in the parent's space. The window's press, drag and click take editor
        // coordinates, so the centre is mapped into the editor.
        return editor->getLocalPoint (c.getParentComponent(), c.getBounds().getCentre()).toFloat();
    }

    // Presses at the centre, moves halfway, then to the full distance, and releases there. A
    // positive pixelsUp moves the mouse up (negative y), which raises a vertical-drag rotary; a
    // negative value lowers it.
    void dragKnob (SFXView::Knob k, float pixelsUp)
    {
        const auto centre = centreOf (view->getKnob (k));
        window->press (centre);
        window->drag (centre.translated (0, -pixelsUp * 0.5f));
        window->drag (centre.translated (0, -pixelsUp));
        window->release (centre.translated (0, -pixelsUp));
        window->pause();
    }

    // Host changes reach the editor's views on the next message and timer tick.
    void settle()
    {
        // A host write posts an async update, so messages are pumped first. The editor's timer
        // then refreshes the views that follow by polling, and a second pump runs anything that
        // the tick posted.
        pumpMessages();
        editor->timerCallback();
        pumpMessages();
    }
};

// Every knob of the layout but the two with handlers of their own (the delay time and the
// decay, tested below): the parameter it serves, as written by hand, and a value the host sets.
struct Attached
{
    // The knob's index in SFXView; caseOf matches it against the layout's position.
    SFXView::Knob knob;
    // The parameter id as written here. caseOf checks it against the id in RackLayout.
    const char* id;
    // In the parameter's own units (dB for the level, Hz for the filters). It is compared with the
    // knob's value, not with a proportion.
    float hostValue;
};

// Host values are chosen away from each default so that following the host shows on the knob. The
// tolerance used later scales with their size.
const Attached attachedKnobs[] = {
    { SFXView::delayFeedback, "delayRackFeedback", 1.2f },  { SFXView::delayModDepth, "delayRackModDepth", 0.8f },
    { SFXView::delayMix, "delayRackMix", 0.6f },            { SFXView::delayLevel, "delayRackLevel", -6.0f },
    { SFXView::reverbPredelay, "reverbRackPredelay", 80.0f }, { SFXView::reverbHpf, "reverbRackHpf", 400.0f },
    { SFXView::reverbLpf, "reverbRackLpf", 2500.0f },       { SFXView::reverbMix, "reverbRackMix", 0.7f },
    { SFXView::reverbShimmer, "reverbRackShimmer", 0.4f },  { SFXView::chorusRate, "chorusRackRate", 2.5f },
    { SFXView::chorusDepth, "chorusRackDepth", 0.9f },      { SFXView::chorusMix, "chorusRackMix", 0.1f },
};

// Every image button of the layout and the parameter it serves, as written by hand.
struct Switched
{
    // The button's index in SFXView, matched by caseOf against the layout's buttons.
    SFXView::Button button;
    // The parameter id as written here, checked against RackLayout's id.
    const char* id;
};

// Lists every switch of the rack page. caseOf fails any layout button that has no entry here.
const Switched switchedButtons[] = {
    { SFXView::delayOn, "delayRackOn" },           { SFXView::delaySync, "delayRackSync" },
    { SFXView::delayModMode, "delayRackModMode" }, { SFXView::delayStereo, "delayRackStereoMode" },
    { SFXView::reverbOn, "reverbRackOn" },         { SFXView::chorusOn, "chorusRackOn" },
    { SFXView::chorusPrePost, "chorusRackPrePost" },
};

// The case of a control of the layout, found by its `control` member. A control without one
// fails the test that asks, and names the list its case belongs in.
template <typename Case, typename Control, size_t n>
const Case* caseOf (const Case (&cases)[n], Control Case::* control, int index, const char* layoutId, const char* list)
{
    // The member pointer selects the knob or button field, which is cast to int and compared with
    // the layout index.
    for (const auto& c : cases)
        if ((int) (c.*control) == index)
        {
            // A case found for the index must also carry the layout's parameter id. If the layout
            // rewires a control, this check fails even though the index matches.
            EXPECT_STREQ (c.id, layoutId) << "the control serves the parameter its case names";
            return &c;
        }
    // The failure names the list to extend. Returning null lets the caller skip that control and
    // keep checking the rest.
    ADD_FAILURE() << layoutId << ": a control of the rack page without its case; add it to " << list << " in tests/RackPageTest.cpp";
    return nullptr;
}
} // namespace

TEST_F (RackPage, ControlsSitOnTheirPlacesInTheArtwork)
{
    using R = juce::Rectangle<int>;
    // The page sits 144 pixels below the editor's top. Its background is twice its size in both
    // directions (992 to 1984, 576 to 1152).
    EXPECT_EQ (view->getBounds(), R (0, 144, 992, 576));
    EXPECT_EQ (view->getBackground().getWidth(), 1984);
    EXPECT_EQ (view->getBackground().getHeight(), 1152);

    for (int i = 0; i < SFXView::numKnobs; ++i)
    {
        const auto k = (SFXView::Knob) i;
        // The layout's rectangles are in artwork terms, and PageArt::area maps them into the
        // page's component space.
        const auto bounds = PageArt::area (RackLayout::knobs[i].bounds);
        auto& knob = view->getKnob (k);
        EXPECT_EQ (knob.getBounds(), bounds) << k;
        EXPECT_EQ (view->getOverlay (k)->getBounds(), bounds) << "each pop-up lies over its knob";
        EXPECT_FALSE (view->getOverlay (k)->isVisible());
        bool self = true, children = true;
        // Both flags are set true first, so the check fails unless the overlay really refuses
        // clicks on itself and on its children.
        view->getOverlay (k)->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << "clicks go through to the knob";
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        const auto arc = knob.getRotaryParameters();
        // Only the time knob is held to a 1.5π sweep; the others are held to a start angle of
        // 1.2π.
        if (k == SFXView::delayTime)
            EXPECT_NEAR (arc.endAngleRadians - arc.startAngleRadians, 1.5f * juce::MathConstants<float>::pi, 1.0e-5f);
        else
            EXPECT_NEAR (arc.startAngleRadians, 1.2f * juce::MathConstants<float>::pi, 1.0e-5f) << k;
    }

    // Every button sits where the layout places it, again through PageArt::area.
    for (int b = 0; b < SFXView::numButtons; ++b)
        EXPECT_EQ (view->getButton ((SFXView::Button) b)->getBounds(), PageArt::area (RackLayout::buttons[b].bounds)) << b;

    // The pop-ups lie above every knob and button.
    const auto& children = view->getChildren();
    // A child later in the list paints on top. Each overlay must come after every button, so a
    // visible pop-up is never hidden.
    for (int k = 0; k < SFXView::numKnobs; ++k)
        for (int b = 0; b < SFXView::numButtons; ++b)
            EXPECT_GT (children.indexOf (view->getOverlay ((SFXView::Knob) k)), children.indexOf (view->getButton ((SFXView::Button) b)));
}

TEST_F (RackPage, PicturesFitThePlacesOfTheLayout)
{
    // Knob pictures at one and a half times the knob; the buttons' pictures at twice the
    // pixels of their places, as high and at least as wide (they fill the place, cropped).
    for (const auto& knob : RackLayout::knobs)
    {
        // Integer arithmetic: a knob 100 wide needs a picture exactly 150 wide, and an odd width
        // rounds down (101 gives 151).
        const auto image = PageArt::load (knob.art);
        EXPECT_EQ (image.getWidth(), knob.bounds.w * 3 / 2) << knob.parameterId;
        EXPECT_EQ (image.getHeight(), knob.bounds.h * 3 / 2) << knob.parameterId;
    }
    for (const auto& button : RackLayout::buttons)
        for (const auto* art : { button.art, button.offArt })
        {
            // Buttons with a single state have no off picture, which is skipped.
            if (art == nullptr)
                continue;
            // Height must be exactly twice the place; width may be more, since the picture is
            // cropped to fill its place.
            const auto image = PageArt::load (art);
            EXPECT_EQ (image.getHeight(), 2 * button.bounds.h) << art;
            EXPECT_GE (image.getWidth(), 2 * button.bounds.w) << art;
        }
}

// The time and decay knobs go through their own handlers and have tests of their own below. Every
// other layout knob must appear in attachedKnobs.
TEST_F (RackPage, EveryAttachedKnobMovesItsParameterAndFollowsTheHost)
{
    for (int k = 0; k < SFXView::numKnobs; ++k)
    {
        if (k == SFXView::delayTime || k == SFXView::reverbDecay)
            continue;
        const auto* found = caseOf (attachedKnobs, &Attached::knob, k, RackLayout::knobs[k].parameterId, "attachedKnobs");
        if (found == nullptr)
            continue;

        const auto& a = *found;
        auto& p = param (a.id);
        // The value before the drag as a 0..1 proportion, so the expected change can be stated in
        // proportion terms.
        const float before = p.getValue();
        HostView host (p);
        // A 100-pixel drag is expected to move the proportion by 0.2, so the full range spans 500
        // pixels. jmin caps the expectation at 1 when the value starts above 0.8.
        dragKnob (a.knob, 100.0f);
        EXPECT_NEAR (p.getValue(), juce::jmin (1.0f, before + 0.2f), 0.011f)
            << a.id << ": 100 of 500 pixels (a knob moves its parameter once SFXView attaches it)";
        // The whole drag, however many moves, must form one gesture around a single run of values.
        EXPECT_EQ (host.events.joinIntoString (" "), "begin value end") << a.id;

        // The host moves it from its own thread; the knob follows.
        std::thread automation ([&] { setParameter (proc, a.id, a.hostValue); });
        // Joining first means the value is stored before settle runs. The knob can only follow
        // once settle has run the messages and the timer tick on the message thread.
        automation.join();
        settle();
        // The tolerance is relative with a small floor, for example 2.5 Hz plus 0.0001 for 2500 Hz
        // and about 0.0009 for a mix of 0.8.
        EXPECT_NEAR (view->getKnob (a.knob).getValue(), a.hostValue, 1.0e-3 * std::abs (a.hostValue) + 1.0e-4) << a.id;
    }
}

TEST_F (RackPage, EveryButtonTogglesItsParameterAndFollowsTheHost)
{
    // Every layout button must have a switchedButtons case. Each case is clicked once, then set
    // back by the host.
    for (int b = 0; b < SFXView::numButtons; ++b)
    {
        const auto* found = caseOf (switchedButtons, &Switched::button, b, RackLayout::buttons[b].parameterId, "switchedButtons");
        if (found == nullptr)
            continue;

        const auto& c = *found;
        auto* button = view->getButton (c.button);
        // Switches are booleans stored as floats, so the state is read by comparing with 0.5.
        const bool before = value (c.id) > 0.5f;
        HostView host (param (c.id));
        // One click must flip the parameter inside one complete gesture. The pause and the pump
        // let the click and any queued updates finish first.
        window->click (centreOf (*button));
        window->pause();
        pumpMessages();
        EXPECT_EQ (value (c.id) > 0.5f, ! before) << c.id << " (a button clicks once SFXView makes it visible)";
        EXPECT_EQ (host.events.joinIntoString (" "), "begin value end") << c.id << ": one complete gesture";
        EXPECT_EQ (button->isOn(), ! before);

        std::thread automation ([&] { setParameter (proc, c.id, before ? 1.0f : 0.0f); });
        // The host restores the old state from another thread; after settle, the button must show
        // it again.
        automation.join();
        settle();
        EXPECT_EQ (button->isOn(), before) << c.id << " follows the host";
    }
}

// Checks, switch by switch, how each picture reflects the parameter's state.
TEST_F (RackPage, SwitchPicturesShowTheState)
{
    // Off shows no picture, leaving the artwork's drawn switch. The value is set on the message
    // thread with no settle, so the picture is expected to change at once.
    auto* on = dynamic_cast<SFXView::ImageToggleButton*> (view->getButton (SFXView::reverbOn));
    EXPECT_FALSE (on->isPictureShown()) << "off: the artwork's resting switch shows";
    setParameter (proc, "reverbRackOn", 1.0f);
    EXPECT_TRUE (on->isPictureShown());

    // A state button draws nothing in one state (an invalid image) and a picture in the other.
    auto* prePost = dynamic_cast<SFXView::ImageStateButton*> (view->getButton (SFXView::chorusPrePost));
    setParameter (proc, "chorusRackPrePost", 0.0f);
    EXPECT_FALSE (prePost->currentPicture().isValid()) << "pre: nothing drawn over the artwork";
    setParameter (proc, "chorusRackPrePost", 1.0f);
    EXPECT_TRUE (prePost->currentPicture().isValid());

    // Both mod modes have pictures, and they must differ.
    auto* mod = dynamic_cast<SFXView::ImageStateButton*> (view->getButton (SFXView::delayModMode));
    setParameter (proc, "delayRackModMode", 0.0f);
    const auto chorusPicture = mod->currentPicture();
    setParameter (proc, "delayRackModMode", 1.0f);
    EXPECT_FALSE (mod->currentPicture() == chorusPicture) << "vibrato has its own picture";
}

// Unsynced, the knob serves the time in ms, from 20 to 2000, defaulting to 250. Its skew puts 500
// ms at the middle of its travel.
TEST_F (RackPage, DelayTimeKnobShowsTheTimeOrTheDivision)
{
    auto& knob = view->getKnob (SFXView::delayTime);
    EXPECT_EQ (knob.getMinimum(), 20.0);
    EXPECT_EQ (knob.getMaximum(), 2000.0);
    EXPECT_EQ (knob.getValue(), 250.0);
    EXPECT_EQ (view->overlayText (SFXView::delayTime), "250ms");
    EXPECT_NEAR (knob.valueToProportionOfLength (500.0), 0.5, 1.0e-4) << "the time's skew, centred at 500 ms";
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 250.0);

    // With sync on, the same knob is re-ranged to division indices 0..13 in whole steps. It shows
    // index 5, named "1/4", and double-click returns to it.
    setParameter (proc, "delayRackSync", 1.0f);
    settle();
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 13.0);
    EXPECT_EQ (knob.getInterval(), 1.0);
    EXPECT_EQ (knob.getValue(), 5.0);
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 5.0);
    EXPECT_EQ (view->overlayText (SFXView::delayTime), "1/4");
    EXPECT_NEAR (knob.getRotaryParameters().endAngleRadians - knob.getRotaryParameters().startAngleRadians,
                 1.5f * juce::MathConstants<float>::pi, 1.0e-5f);

    // Dragging in sync steps through the divisions; the time stays.
    HostView division (param ("delayRackDivision")), time (param ("delayRackTime"));
    // 150 of 500 pixels is 0.3 of the range, and 0.3 × 13 = 3.9. 5 + 3.9 = 8.9, which snaps to 9,
    // named "1/8T".
    dragKnob (SFXView::delayTime, 150.0f); // 0.3 of the range: 5 + 3.9
    EXPECT_EQ ((int) value ("delayRackDivision"), 9);
    EXPECT_EQ (view->overlayText (SFXView::delayTime), "1/8T");
    EXPECT_EQ (division.count ("begin"), 1);
    EXPECT_EQ (division.count ("end"), 1);
    // While synced, dragging writes only the division; the time parameter sees no value at all.
    EXPECT_EQ (time.values, 0);
    EXPECT_EQ (value ("delayRackTime"), 250.0f);

    // With sync off, the knob takes back the stored time. A downward drag lowers it while the
    // division keeps its 9.
    setParameter (proc, "delayRackSync", 0.0f);
    settle();
    EXPECT_EQ (knob.getValue(), 250.0) << "back on the time";
    dragKnob (SFXView::delayTime, -100.0f);
    EXPECT_LT (value ("delayRackTime"), 250.0f);
    EXPECT_EQ ((int) value ("delayRackDivision"), 9) << "the division stays";
    // The pop-up shows the stored time rounded to whole ms.
    EXPECT_EQ (view->overlayText (SFXView::delayTime),
               juce::String (juce::roundToInt (value ("delayRackTime"))) + "ms");
}

// A sync flip in the middle of a drag ends that drag's gesture and freezes the knob for the rest
// of the drag. It is re-ranged only on release.
TEST_F (RackPage, SyncFlippingUnderADragEndsTheDrag)
{
    auto& knob = view->getKnob (SFXView::delayTime);
    HostView division (param ("delayRackDivision")), time (param ("delayRackTime"));
    const auto centre = centreOf (knob);

    // 40 pixels up raises the time above its 250 default and opens exactly one gesture on it.
    window->press (centre);
    window->drag (centre.translated (0, -20));
    window->drag (centre.translated (0, -40));
    const float timeAtFlip = value ("delayRackTime");
    EXPECT_GT (timeAtFlip, 250.0f);
    EXPECT_EQ (time.count ("begin"), 1);

    // The host switches sync on in the middle of the drag.
    std::thread automation ([&] { setParameter (proc, "delayRackSync", 1.0f); });
    // The flip comes from a host thread; settle delivers it to the editor on the message thread.
    automation.join();
    settle();
    EXPECT_EQ (time.count ("end"), 1) << "the drag's gesture ends with the flip";
    EXPECT_EQ (knob.getMaximum(), 2000.0) << "the knob is not re-targeted under the hand";

    // Up, then down past the starting point: neither parameter moves, and no division gesture
    // opens.
    window->drag (centre.translated (0, -120));
    window->drag (centre.translated (0, 60));
    EXPECT_EQ (value ("delayRackTime"), timeAtFlip) << "the rest of the drag writes nothing";
    EXPECT_EQ ((int) value ("delayRackDivision"), 5) << "never milliseconds into the division";
    EXPECT_EQ (division.values, 0);
    EXPECT_EQ (division.count ("begin"), 0);

    // Only on release does the knob take the division's range and its stored index of 5. The
    // time's gestures are balanced by then.
    window->release (centre.translated (0, 60));
    EXPECT_EQ (knob.getMaximum(), 13.0) << "let go, the knob shows the division";
    EXPECT_EQ (knob.getValue(), 5.0);
    EXPECT_EQ (time.count ("begin"), time.count ("end"));

    // And the other way: a division drag is not turned into a time.
    window->pause();
    // The second drag starts in sync mode. 60 pixels is 0.12 of the range, 1.56 steps above 5.
    window->press (centre);
    window->drag (centre.translated (0, -60));
    const int divisionAtFlip = (int) value ("delayRackDivision");
    EXPECT_GT (divisionAtFlip, 5);
    // This flip is set on the message thread with no automation thread, and messages are pumped
    // between the later drags.
    setParameter (proc, "delayRackSync", 0.0f); // on the message thread this time
    window->drag (centre.translated (0, -200));
    pumpMessages();
    window->drag (centre.translated (0, -220));
    // Neither parameter changes after the flip. On release the knob shows the stored time again.
    EXPECT_EQ ((int) value ("delayRackDivision"), divisionAtFlip);
    EXPECT_EQ (value ("delayRackTime"), timeAtFlip) << "never a division into the time";
    window->release (centre.translated (0, -220));
    EXPECT_EQ (division.count ("begin"), division.count ("end"));
    EXPECT_EQ (knob.getValue(), (double) timeAtFlip);
}

// A host write to the time during a drag leaves the knob at the value under the hand.
TEST_F (RackPage, HostTimeChangeDuringADragDoesNotMoveTheKnob)
{
    auto& knob = view->getKnob (SFXView::delayTime);
    const auto centre = centreOf (knob);
    window->press (centre);
    window->drag (centre.translated (0, -30));
    const double held = knob.getValue();

    std::thread automation ([&] { setParameter (proc, "delayRackTime", 1500.0f); });
    automation.join();
    settle();
    EXPECT_EQ (knob.getValue(), held);
    window->release (centre.translated (0, -30));
}

// Alt-click resets only the parameter the knob serves in the current mode; the other parameter
// keeps its preset value.
TEST_F (RackPage, AltClickReturnsTheActiveParameterToItsDefault)
{
    for (const bool sync : { false, true })
    {
        // The time and division are first moved off their defaults (900 ms and index 11), so a
        // reset to 250 or 5 can be seen.
        setParameter (proc, "delayRackSync", sync ? 1.0f : 0.0f);
        setParameter (proc, "delayRackTime", 900.0f);
        setParameter (proc, "delayRackDivision", 11.0f);
        settle();

        const char* active = sync ? "delayRackDivision" : "delayRackTime";
        HostView host (param (active));
        window->click (centreOf (view->getKnob (SFXView::delayTime)), juce::ModifierKeys (juce::ModifierKeys::altModifier));
        window->pause();
        pumpMessages();

        EXPECT_EQ (value (active), sync ? 5.0f : 250.0f);
        EXPECT_EQ (view->getKnob (SFXView::delayTime).getValue(), sync ? 5.0 : 250.0);
        EXPECT_GE (host.count ("begin"), 1);
        // The default may be written in more than one gesture, but each begin must be matched by
        // an end.
        EXPECT_EQ (host.count ("begin"), host.count ("end")) << "every write of the default inside a gesture pair";
        EXPECT_EQ (value (sync ? "delayRackTime" : "delayRackDivision"), sync ? 900.0f : 11.0f) << "the other one stays";
    }
}

// Drives the processor with a fake tempo. At each tempo the knob is turned to each division, and
// the time the rack derives is compared with the beat length.
TEST_F (RackPage, SyncedDelayFollowsTheDivisionAtEveryTempo)
{
    // Two channels in and out, at 48 kHz in 256-sample blocks.
    prepareProcessor (proc, 2, 2, 48000.0, 256);
    FakePlayHead playHead;
    proc.setPlayHead (&playHead);
    ProcessorTestAccess access (proc);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Sync is clicked before On through the window, as a player would, and both parameters are
    // then asserted.
    for (auto b : { SFXView::delaySync, SFXView::delayOn })
    {
        window->click (centreOf (*view->getButton (b)));
        window->pause();
    }
    settle();
    ASSERT_EQ (value ("delayRackSync"), 1.0f);
    ASSERT_EQ (value ("delayRackOn"), 1.0f);

    struct Case { int index; const char* name; double beats; };
    const Case divisions[] = { { 0, "1/1", 4.0 }, { 2, "1/2", 2.0 }, { 4, "1/4D", 1.5 }, { 5, "1/4", 1.0 },
                               { 6, "1/4T", 2.0 / 3.0 }, { 8, "1/8", 0.5 }, { 11, "1/16", 0.25 }, { 13, "1/32", 0.125 } };
    auto& knob = view->getKnob (SFXView::delayTime);
    for (const double bpm : { 60.0, 90.0, 120.0, 174.0 })
    {
        // 80 blocks of 256 samples is 20480 samples, about 0.43 s at 48 kHz, past the 0.3 s glide
        // to the new tempo.
        playHead.bpm = bpm;
        // The delay glides to a new tempo over 0.3 s.
        for (int i = 0; i < 80; ++i)
            proc.processBlock (buffer, midi);
        for (const auto& d : divisions)
        {
            // Turned to the division on the knob, as a player does.
            knob.setValue ((double) d.index, juce::sendNotificationSync);
            // A few blocks let the processor pick up the new division before the rack is asked for
            // its time.
            for (int i = 0; i < 4; ++i)
                proc.processBlock (buffer, midi);
            settle();

            EXPECT_EQ ((int) value ("delayRackDivision"), d.index);
            EXPECT_EQ (view->overlayText (SFXView::delayTime), d.name) << bpm;
            EXPECT_EQ (knob.getValue(), (double) d.index);
            // One beat lasts 60000 / bpm ms, clamped to the time's 20..2000 range. For example 1/1
            // at 60 bpm is 4000 ms, held to 2000, and 1/32 at 174 bpm is about 43.1 ms.
            const double expectedMs = juce::jlimit (20.0, 2000.0, 60000.0 / bpm * d.beats);
            EXPECT_NEAR (access.rack().delayTimeMsFor (RackSettings::rack (access.params())), expectedMs, 0.5) << d.name << " at " << bpm;
        }
    }
    // The play head is detached before the local fake goes out of scope.
    proc.setPlayHead (nullptr);
    proc.releaseResources();
}

// Each knob's pop-up text is checked for one stored value. Decay's 0.5 proportion reads "5.00s",
// and frequencies use a lower-case "hz".
TEST_F (RackPage, ValuePopUpsShowEachKnobsText)
{
    struct Case { const char* id; float value; SFXView::Knob knob; const char* text; };
    for (const auto& c : { Case { "delayRackTime", 250.0f, SFXView::delayTime, "250ms" },
                           Case { "delayRackFeedback", 1.5f, SFXView::delayFeedback, "150%" },
                           Case { "delayRackFeedback", 0.35f, SFXView::delayFeedback, "35%" },
                           Case { "delayRackModDepth", 0.5f, SFXView::delayModDepth, "50%" },
                           Case { "delayRackMix", 0.25f, SFXView::delayMix, "25%" },
                           Case { "delayRackLevel", -1.5f, SFXView::delayLevel, "-1.5dB" },
                           Case { "reverbRackPredelay", 22.0f, SFXView::reverbPredelay, "22ms" },
                           Case { "reverbRackDecay", 0.5f, SFXView::reverbDecay, "5.00s" },
                           Case { "reverbRackShimmer", 0.0f, SFXView::reverbShimmer, "0%" },
                           Case { "reverbRackHpf", 120.0f, SFXView::reverbHpf, "120hz" },
                           Case { "reverbRackLpf", 6000.0f, SFXView::reverbLpf, "6000hz" },
                           Case { "reverbRackMix", 0.25f, SFXView::reverbMix, "25%" },
                           Case { "chorusRackRate", 0.5f, SFXView::chorusRate, "0.50hz" },
                           Case { "chorusRackDepth", 0.25f, SFXView::chorusDepth, "25%" },
                           Case { "chorusRackMix", 0.5f, SFXView::chorusMix, "50%" } })
    {
        // Set on the message thread, the pop-up text follows with no settle.
        setParameter (proc, c.id, c.value);
        EXPECT_EQ (view->overlayText (c.knob), c.text) << c.id;
    }

    // Shown while the knob is held, then held 1.5 s and faded out on the editor's ticks.
    auto* overlay = view->getOverlay (SFXView::chorusMix);
    const auto centre = centreOf (view->getKnob (SFXView::chorusMix));
    // Pressing shows the pop-up. A 50-pixel drag is 0.1 of the 500-pixel travel, so the mix goes
    // from 50% to 60%.
    window->press (centre);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getText(), "50%");
    window->drag (centre.translated (0, -50));
    EXPECT_EQ (overlay->getText(), "60%") << "follows the drag";
    window->release (centre.translated (0, -50));
    // The times are measured from just after release. At 100 ms the pop-up still shows; by 1900 ms
    // it is past the 1.5 s hold and the fade, so it is hidden.
    const auto now = juce::Time::getMillisecondCounter();
    view->updateDecayReadout (now + 100);
    EXPECT_TRUE (overlay->isVisible());
    view->updateDecayReadout (now + 1700);
    view->updateDecayReadout (now + 1900);
    EXPECT_FALSE (overlay->isVisible());
}

TEST_F (RackPage, DecayKnobShowsSecondsAndNeverWritesBackWhatItShows)
{
    // The knob works in seconds, from 0.1 to 10, while the parameter stores a proportion where 0.5
    // means 5 s. Text above the range clamps to 10.
    auto& knob = view->getKnob (SFXView::reverbDecay);
    EXPECT_NEAR (knob.getMinimum(), 0.1, 1.0e-6);
    EXPECT_NEAR (knob.getMaximum(), 10.0, 1.0e-6);
    EXPECT_NEAR (knob.getValue(), 5.0, 1.0e-4) << "0.5 is 5 s";
    EXPECT_EQ (knob.getTextFromValue (5.0), "5.00 s");
    EXPECT_NEAR (knob.getValueFromText ("2.4 s"), 2.4, 1.0e-9);
    EXPECT_EQ (knob.getValueFromText ("99"), 10.0);

    // A host change moves it on the next tick of the editor, with nothing written back.
    HostView host (param ("reverbRackDecay"));
    // The baseline is taken after the host's own write, so any later increase would be a write
    // back from the knob.
    setParameter (proc, "reverbRackDecay", 0.3f);
    const int hostWrites = host.values;
    // One tick moves the knob to the seconds for 0.3, writes nothing, and leaves the stored
    // proportion exact.
    editor->timerCallback();
    EXPECT_NEAR (knob.getValue(), decayReadoutFromProportion (0.3f), 0.006);
    EXPECT_EQ (host.values, hostWrites);
    EXPECT_NEAR (value ("reverbRackDecay"), 0.3f, 1.0e-6f);
    EXPECT_EQ (view->overlayText (SFXView::reverbDecay), juce::String (decayReadoutFromProportion (0.3f), 2) + "s");

    // Hidden pages leave it alone.
    editor->showTab (JoxtramAudioProcessorEditor::ampsTab);
    setParameter (proc, "reverbRackDecay", 0.8f);
    editor->timerCallback();
    EXPECT_NEAR (knob.getValue(), decayReadoutFromProportion (0.3f), 0.006);
    editor->showTab (JoxtramAudioProcessorEditor::sfxTab);
    editor->timerCallback();
    EXPECT_NEAR (knob.getValue(), decayReadoutFromProportion (0.8f), 0.006);

    // A drag writes the proportion of the seconds shown, in one gesture.
    host.events.clear();
    // Dragging down writes the proportion for the seconds shown, in one gesture. It is snapped to
    // 0.01 steps, so it may differ by up to half a step.
    dragKnob (SFXView::reverbDecay, -60.0f);
    EXPECT_EQ (host.events.joinIntoString (" "), "begin value end");
    EXPECT_NEAR (value ("reverbRackDecay"), decayReadoutToProportion ((float) knob.getValue()), 0.0051f) << "snapped to 0.01";
    editor->timerCallback();
    EXPECT_NEAR (knob.getValue(), decayReadoutFromProportion (value ("reverbRackDecay")), 0.006) << "and shows what was stored";

    // Alt-click and double-click return to the default, and the knob with it, never
    // opening a gesture inside another.
    struct GestureDepth : juce::AudioProcessorParameter::Listener
    {
        // Tracks how deeply gestures nest; deepest stays 1 unless a gesture opens inside another.
        int depth = 0, deepest = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            depth += starting ? 1 : -1;
            deepest = juce::jmax (deepest, depth);
        }
    } gestures;
    param ("reverbRackDecay").addListener (&gestures);
    for (const bool doubleClick : { false, true })
    {
        // The value is moved away from the default and the knob updated, so each reset can be
        // seen.
        setParameter (proc, "reverbRackDecay", 0.9f);
        editor->timerCallback();
        const auto centre = centreOf (knob);
        if (doubleClick)
        {
            // Two clicks in quick succession make a double-click.
            window->click (centre);
            window->click (centre);
        }
        else
        {
            window->click (centre, juce::ModifierKeys (juce::ModifierKeys::altModifier));
        }
        window->pause();
        // Both ways end at the 0.5 default, shown as 5 s.
        EXPECT_EQ (value ("reverbRackDecay"), 0.5f) << (doubleClick ? "double-click" : "Alt-click");
        EXPECT_NEAR (knob.getValue(), 5.0, 1.0e-4);
    }
    param ("reverbRackDecay").removeListener (&gestures);
    // Gestures must be balanced at the end, and never nested deeper than one.
    EXPECT_EQ (gestures.depth, 0);
    EXPECT_EQ (gestures.deepest, 1);
}

TEST_F (RackPage, MonoBusDisablesTheStereoSwitchAndShowsMono)
{
    // The stereo switch is inverted: its picture, the MONO one, shows when the parameter is off.
    auto* stereo = dynamic_cast<SFXView::ImageToggleButton*> (view->getButton (SFXView::delayStereo));
    ASSERT_NE (stereo, nullptr);
    EXPECT_TRUE (stereo->inverted);
    // The switch's enabled state follows the processor's layout and is refreshed on the editor's
    // tick.
    editor->timerCallback();
    EXPECT_TRUE (stereo->isEnabled());
    EXPECT_FALSE (stereo->isPictureShown()) << "stereo: the artwork's STEREO position";

    setParameter (proc, "delayRackStereoMode", 0.0f);
    settle();
    EXPECT_TRUE (stereo->isPictureShown()) << "mono: the MONO picture";
    setParameter (proc, "delayRackStereoMode", 1.0f);
    settle();

    // Mono in and mono out disable the switch and its inner button and show MONO, while the stored
    // parameter stays at 1.
    proc.setPlayConfigDetails (1, 1, 48000.0, 256);
    editor->timerCallback();
    EXPECT_FALSE (stereo->isEnabled());
    EXPECT_FALSE (stereo->getInnerButton().isEnabled());
    EXPECT_TRUE (stereo->isPictureShown()) << "mono in and out shows MONO whatever the parameter holds";
    EXPECT_EQ (value ("delayRackStereoMode"), 1.0f) << "and leaves the parameter alone";

    // Clicks on the disabled switch change nothing.
    window->click (centreOf (*stereo));
    pumpMessages();
    EXPECT_EQ (value ("delayRackStereoMode"), 1.0f) << "a disabled switch does not click";

    // While the bus is mono, a host's round trip through both states still leaves the MONO
    // picture.
    setParameter (proc, "delayRackStereoMode", 0.0f);
    setParameter (proc, "delayRackStereoMode", 1.0f);
    settle();
    EXPECT_TRUE (stereo->isPictureShown()) << "host changes keep the mono picture";

    // One input and two outputs enable the switch again, and the stored stereo value shows.
    proc.setPlayConfigDetails (1, 2, 48000.0, 256);
    editor->timerCallback();
    EXPECT_TRUE (stereo->isEnabled()) << "mono in, stereo out spreads the delay";
    EXPECT_FALSE (stereo->isPictureShown());

    // The assert confirms that the two-in, one-out layout took. Mono output then disables the
    // switch too.
    proc.setPlayConfigDetails (2, 1, 48000.0, 256);
    ASSERT_EQ (proc.getTotalNumInputChannels(), 2);
    editor->timerCallback();
    EXPECT_FALSE (stereo->isEnabled()) << "stereo in, mono out folds the delay too";
    EXPECT_TRUE (stereo->isPictureShown());
    EXPECT_EQ (value ("delayRackStereoMode"), 1.0f);
}

// Pressing 'o' is consumed (true) and toggles the developer card. When open, the card is the
// page's last child, so it is drawn in front.
TEST_F (RackPage, KeyOOpensAndClosesTheDeveloperCard)
{
    const auto key = [this] { return editor->keyPressed (juce::KeyPress ('o', {}, 'o')); };
    EXPECT_TRUE (key());
    auto* card = view->getReverbDevCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getBounds(), juce::Rectangle<int> (32, 64, 928, 480));
    EXPECT_EQ (view->getChildren().getLast(), card) << "in front of everything on the page";
    EXPECT_TRUE (card->isVisible());

    // A second press removes the card; the pump lets queued work of the close run before the next
    // press.
    EXPECT_TRUE (key());
    EXPECT_EQ (view->getReverbDevCard(), nullptr);
    pumpMessages();

    EXPECT_TRUE (key());
    card = view->getReverbDevCard();
    ASSERT_NE (card, nullptr);
    // The Close button's centre is mapped from the card's space into the editor, where the window
    // takes clicks.
    window->click (editor->getLocalPoint (card, card->getCloseButton().getBounds().getCentre()).toFloat());
    EXPECT_EQ (view->getReverbDevCard(), nullptr) << "Close does what the second press does";
    pumpMessages();
    EXPECT_TRUE (key());
    EXPECT_NE (view->getReverbDevCard(), nullptr);
}

// The canvas is the editor's full size (992 by 144 + 576). Several settles let start-up updates
// finish, and painting clears what was pending.
TEST_F (RackPage, IdlePageRepaintsNothingAndAPopUpOnlyItsKnob)
{
    juce::Image canvas (juce::Image::ARGB, 992, 720, true);
    for (int i = 0; i < 5; ++i)
        settle();
    window->peer().paintPending (canvas);

    // With nothing changing, twenty ticks must ask for no repaint. The message shows any pending
    // area.
    window->peer().repaintRequests = 0;
    for (int i = 0; i < 20; ++i)
        editor->timerCallback();
    EXPECT_EQ (window->peer().repaintRequests, 0) << window->peer().pending.getBounds().toString();

    // A host change of a knob repaints that knob; its value pop-up stays hidden.
    setParameter (proc, "reverbRackMix", 0.9f);
    // Each pending rectangle must lie inside the reverb mix knob or the preset bar, whose name
    // shows the modified mark.
    settle();
    const auto knobArea = editor->getLocalArea (view, view->getKnob (SFXView::reverbMix).getBounds());
    // The preset bar too: its name takes the modified mark.
    for (const auto& r : window->peer().pending)
        EXPECT_TRUE (knobArea.contains (r) || JoxtramAudioProcessorEditor::getPresetBarArea().contains (r)) << r.toString();
    EXPECT_FALSE (view->getOverlay (SFXView::reverbMix)->isVisible());
    // Painting clears the pending areas, so the decay step below sees only its own.
    window->peer().paintPending (canvas);

    // The decay follows the host on a tick: only its knob repaints.
    setParameter (proc, "reverbRackDecay", 0.2f);
    // The assert ensures something was asked to repaint, so the loop's check is not passed
    // vacuously.
    editor->timerCallback();
    const auto decayArea = editor->getLocalArea (view, view->getKnob (SFXView::reverbDecay).getBounds());
    ASSERT_FALSE (window->peer().pending.isEmpty());
    for (const auto& r : window->peer().pending)
        EXPECT_TRUE (decayArea.contains (r)) << r.toString();
}
