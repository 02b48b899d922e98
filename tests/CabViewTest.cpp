// The cabs page inside the editor: every control on its place and bound to its
// parameter, the blend pad and its readout while cabs go on and off, RANDO, the EQ and
// UNMUD switches with their lamps, the EQ card's faders, fades and enable rules, the
// cab selectors' stepping and sources, and presets that choose user IRs.
#include "CabTestSupport.h"
#include "PageTestSupport.h"

#include "CabEqCard.h"
#include "CabLayout.h"
#include "CabView.h"
#include "PageArt.h"
#include "PresetImpl.h"
#include "SharedMenu.h"

#include <set>

using namespace pagetests;

namespace
{
class CabsPage : public Pages
{
protected:
    void SetUp() override
    {
        Pages::SetUp();
        editor->showTab (2);
        pumpMessages();
    }

    // cabs() dereferences the editor's cab view with no null check, so a test that resets editor
    // must not call it afterwards.
    CabView& cabs() { return *editor->getCabView(); }
    CabView::EqCard& card() { return cabs().getEqCard(); }

    // Drags a control by (dx, dy) pixels in four steps.
    void dragBy (juce::Component& c, float dx, float dy)
    {
        // The drag starts at the control's centre and moves in quarter steps; for dx = 85 the drag
        // events land at 21.25, 42.5, 63.75 and 85 pixels, and the release lands on the full
        // offset.
        const auto from = centreOf (c);
        window->pause();
        window->press (from);
        for (int step = 1; step <= 4; ++step)
            window->drag (from.translated (dx * (float) step / 4.0f, dy * (float) step / 4.0f));
        window->release (from.translated (dx, dy));
        pumpMessages();
    }

    // Any cab number other than 2 reads cab1Index. The value is rounded to the nearest int and
    // compared against 1-based positions, so the first factory cab is 1 and the last is
    // getNumFactoryCabs().
    int factoryIndex (int cab) { return juce::roundToInt (value (cab == 2 ? "cab2Index" : "cab1Index")); }
};

// Records the order in which parameters change.
struct ChangeOrder : juce::AudioProcessorValueTreeState::Listener
{
    // Each id is both registered and kept in watched, so the destructor removes exactly the
    // listeners added here. The tree reference must outlive this object, which holds for the
    // braced scopes that use it.
    ChangeOrder (juce::AudioProcessorValueTreeState& t, std::initializer_list<const char*> ids) : tree (t)
    {
        for (auto* id : ids)
        {
            tree.addParameterListener (id, this);
            watched.add (id);
        }
    }
    ~ChangeOrder() override
    {
        for (auto& id : watched)
            tree.removeParameterListener (id, this);
    }
    // Every notification is appended, repeats included, so changes keeps both the order and the
    // count of the watched parameters' changes.
    void parameterChanged (const juce::String& id, float) override { changes.add (id); }

    juce::AudioProcessorValueTreeState& tree;
    juce::StringArray watched, changes;
};
} // namespace

//==============================================================================
TEST_F (CabsPage, ControlsSitOnTheirPlaces)
{
    using namespace ParameterIds;
    // place looks up the layout entry that serves a parameter id and turns its bounds into the
    // pixel area that PageArt::area gives, so each expectation compares a component with its
    // layout entry.
    const auto place = [] (const char* id) { return PageArt::area (CabLayout::serving (id).bounds); };
    EXPECT_EQ (cabs().getBounds(), juce::Rectangle<int> (0, 144, 992, 576));
    EXPECT_EQ (cabs().getSelector (1).getBounds(), place (cab1Index));
    EXPECT_EQ (cabs().getRandoButton().getBounds(), PageArt::area (CabLayout::randoButton.bounds));
    EXPECT_EQ (cabs().getSelector (2).getBounds(), place (cab2Index));
    EXPECT_EQ (cabs().getOnOffButton (1).getBounds(), place (cab1On));
    EXPECT_EQ (cabs().getPhaseButton (1).getBounds(), place (cab1PhaseFlip));
    EXPECT_EQ (cabs().getOnOffButton (2).getBounds(), place (cab2On));
    EXPECT_EQ (cabs().getPhaseButton (2).getBounds(), place (cab2PhaseFlip));
    EXPECT_EQ (cabs().getBlendSlider().getBounds(), place (cabBlend));
    EXPECT_EQ (cabs().getRoomSlider().getBounds(), place (shortRoomMix));
    EXPECT_EQ (cabs().getEqSwitch()->getBounds(), place (cabEqBypass));
    EXPECT_EQ (cabs().getUnmudSwitch()->getBounds(), place (unmudOn));
    EXPECT_EQ (card().getBounds(), PageArt::area (CabLayout::eqCard.bounds));

    // Each knob's caption is centred under it; each slider's readout under it, as wide.
    for (int i = 0; i < CabView::numKnobs; ++i)
    {
        const auto knob = cabs().getKnob (i).getBounds();
        EXPECT_EQ (knob, PageArt::area (CabLayout::knobs[(size_t) i]->bounds)) << i;
        // The caption is 96 wide and centred on the knob: its left edge is the knob's centre x
        // minus 48, it starts at the knob's bottom and it is 16 high.
        EXPECT_EQ (cabs().getKnobLabel (i).getBounds(), juce::Rectangle<int> (knob.getCentreX() - 48, knob.getBottom(), 96, 16)) << i;
    }
    // Each slider's readout starts at the slider's bottom, keeps its x and width, and is 24 high.
    for (auto [slider, label] : { std::pair<juce::Component*, juce::Component*> { &cabs().getBlendSlider(), &cabs().getBlendLabel() },
                                  { &cabs().getRoomSlider(), &cabs().getRoomLabel() } })
        EXPECT_EQ (label->getBounds(), slider->getBounds().withY (slider->getBottom()).withHeight (24));

    for (int i = 0; i < CabView::EqCard::numBands; ++i)
    {
        const auto centre = CabLayout::bandCentreX (i);
        // A fader is 48 wide and centred on its band's x, running from y 24 for 224 pixels. Its
        // caption is 112 wide, also centred, at y 228 and 16 high.
        EXPECT_EQ (card().getFader (i).getBounds(), juce::Rectangle<int> (centre - 24, 24, 48, 224)) << i;
        EXPECT_EQ (card().getLabel (i).getBounds(), juce::Rectangle<int> (centre - 56, 228, 112, 16)) << i;
    }

    // The thumb runs from the bottom of the range (top 176) to its top (top 0).
    EXPECT_EQ (CabView::EqCard::thumbArea (5, 0.0f), juce::Rectangle<float> (432, 176, 96, 96));
    // For band 5 the thumb keeps x 432 and a 96 by 96 size, while its top goes from 176 at
    // proportion 0 to 0 at proportion 1.
    EXPECT_EQ (CabView::EqCard::thumbArea (5, 1.0f), juce::Rectangle<float> (432, 0, 96, 96));
}

TEST_F (CabsPage, KnobsSlidersAndButtonsMoveTheirParametersAndFollowTheHost)
{
    // Knobs 0 and 2 are the two volumes, and knobs 1 and 3, below, are the delays.
    checkKnobBinding (cabs().getKnob (0), "cab1Vol");
    checkKnobBinding (cabs().getKnob (2), "cab2Vol");

    // The delay knobs take 2200 pixels for their range, the blend and room 425.
    for (auto [index, id] : { std::pair { 1, "cab1Delay" }, std::pair { 3, "cab2Delay" } })
    {
        SCOPED_TRACE (id);
        auto& knob = cabs().getKnob (index);
        automate (id, 0.0f);
        // Dragging 110 pixels up at 2200 pixels per full range should move the normalised value by
        // 110 / 2200 = 0.05, give or take 0.005.
        dragBy (knob, 0.0f, -110.0f);
        EXPECT_NEAR (normalised (id), 110.0f / 2200.0f, 0.005f);
        // The value handed to automate is what the knob then shows, so 1.5 is read back in the
        // parameter's own units.
        automate (id, 1.5f);
        EXPECT_NEAR (knob.getValue(), 1.5, 1.0e-3);
    }

    // Both cabs are switched on first: the blend test below shows that the slider is disabled and
    // the value pinned while either cab is off.
    for (auto id : { "cab1On", "cab2On" })
        automate (id, 1.0f);
    automate ("cabBlend", 0.2f);
    // 85 pixels of the blend's 425-pixel range is 0.2, so the blend goes from 0.2 to 0.4, within
    // 0.011.
    dragBy (cabs().getBlendSlider(), 85.0f, 0.0f);
    EXPECT_NEAR (value ("cabBlend"), 0.4f, 0.011f);
    automate ("cabBlend", 0.7f);
    EXPECT_NEAR (cabs().getBlendSlider().getValue(), 0.7, 1.0e-6);
    // A blend of 0.7 reads "30% / 70%": cab 1's share comes first and cab 2's share equals the
    // blend.
    EXPECT_EQ (cabs().getBlendLabel().getText(), "30% / 70%");

    // Nothing has set shortRoomMix before this point, so the expected 0.2 (85 / 425) assumes the
    // drag starts from 0.
    dragBy (cabs().getRoomSlider(), 85.0f, 0.0f);
    EXPECT_NEAR (value ("shortRoomMix"), 0.2f, 0.011f);
    automate ("shortRoomMix", 0.6f);
    EXPECT_NEAR (cabs().getRoomSlider().getValue(), 0.6, 1.0e-6);

    // The case holds the button by reference, so each click reaches the real component on the
    // page.
    struct ButtonCase { juce::Button& button; const char* id; };
    for (auto& c : { ButtonCase { cabs().getOnOffButton (1), "cab1On" }, ButtonCase { cabs().getOnOffButton (2), "cab2On" },
                     ButtonCase { cabs().getPhaseButton (1), "cab1PhaseFlip" }, ButtonCase { cabs().getPhaseButton (2), "cab2PhaseFlip" },
                     ButtonCase { cabs().getUnmudButton(), "unmudOn" } })
    {
        SCOPED_TRACE (c.id);
        // A click has to change the value. The host then puts back the old value, and the toggle
        // has to follow: on exactly when the value is above 0.5.
        const auto before = value (c.id);
        click (c.button);
        EXPECT_NE (value (c.id), before);
        automate (c.id, before);
        EXPECT_EQ (c.button.getToggleState(), before > 0.5f) << "follows the host";
    }
}

TEST_F (CabsPage, ButtonsReadTheirParameters)
{
    automate ("cab2PhaseFlip", 1.0f);
    automate ("cab1On", 0.0f);
    // The images are taken while the host holds each state, so the counts below compare the
    // drawing for flipped against plain and for off against on.
    const auto flipped = render (cabs().getPhaseButton (2));
    const auto off = render (cabs().getOnOffButton (1));
    automate ("cab2PhaseFlip", 0.0f);
    automate ("cab1On", 1.0f);
    const auto plain = render (cabs().getPhaseButton (2));
    const auto on = render (cabs().getOnOffButton (1));

    // Counts strongly red pixels, with red above 150 and green below 60; the plain and on renders
    // must have none.
    auto redIn = [] (const juce::Image& image)
    {
        int red = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                red += c.getRed() > 150 && c.getGreen() < 60 ? 1 : 0;
            }
        return red;
    };
    EXPECT_GT (redIn (flipped), 10) << "PH in red while flipped";
    EXPECT_EQ (redIn (plain), 0);
    EXPECT_GT (redIn (off), 10) << "OFF in red";
    EXPECT_EQ (redIn (on), 0);
}

//==============================================================================
TEST_F (CabsPage, BlendReadoutSharesAddUpAndMatchThePad)
{
    // Only the ends read as a single cab. 0.333 gives 33.3 and 66.7, which round to 33 and 67, so
    // the two shares still add up to 100.
    EXPECT_EQ (CabView::blendReadoutText (0.0), "100% CAB 1");
    EXPECT_EQ (CabView::blendReadoutText (1.0), "100% CAB 2");
    EXPECT_EQ (CabView::blendReadoutText (0.25), "75% / 25%");
    EXPECT_EQ (CabView::blendReadoutText (0.333), "67% / 33%");

    // Every step of the parameter, as the slider gets it from the host.
    for (int step = 1; step < 100; ++step)
    {
        // Steps 1 to 99 leave out the ends, whose single-cab text has no "/" to split on.
        const auto b = (float) step / 100.0f;
        automate ("cabBlend", b);
        const auto text = cabs().getBlendLabel().getText();
        // Taking out the percent signs and splitting on "/" leaves two numbers, cab 1's share and
        // then cab 2's.
        const auto parts = juce::StringArray::fromTokens (text.removeCharacters ("%"), "/", {});
        ASSERT_EQ (parts.size(), 2) << text;
        EXPECT_EQ (parts[0].trim().getIntValue() + parts[1].trim().getIntValue(), 100) << text;
        EXPECT_EQ (parts[1].trim().getIntValue(), step) << "cab 2's share is the pad's position: " << text;
    }

    // 12.5 rounds to the even 12 and 13.5 to the even 14. Values outside 0 to 1 are clamped, so
    // 1.5 reads 100% and -0.5 reads 0%.
    EXPECT_EQ (CabView::roomReadoutText (0.125), "12%") << "halves go to the even neighbour";
    EXPECT_EQ (CabView::roomReadoutText (0.135), "14%");
    EXPECT_EQ (CabView::roomReadoutText (1.5), "100%");
    EXPECT_EQ (CabView::roomReadoutText (-0.5), "0%");
}

TEST_F (CabsPage, BlendFollowsTheCabsThatAreOn)
{
    automate ("cab1On", 1.0f);
    automate ("cab2On", 1.0f);
    automate ("cabBlend", 0.4f);
    auto& blend = cabs().getBlendSlider();
    EXPECT_TRUE (blend.isEnabled());

    // With cab 2 off, the blend parameter is forced to 0 and the slider is disabled. The earlier
    // 0.4 is not lost: it comes back once cab 2 is on again.
    automate ("cab2On", 0.0f);
    EXPECT_EQ (cabs().getBlendLabel().getText(), "100% CAB 1");
    EXPECT_FALSE (blend.isEnabled());
    EXPECT_EQ (value ("cabBlend"), 0.0f);

    automate ("cab2On", 1.0f);
    EXPECT_NEAR (value ("cabBlend"), 0.4f, 1.0e-6) << "the blend from before comes back";
    EXPECT_TRUE (blend.isEnabled());
    EXPECT_EQ (cabs().getBlendLabel().getText(), "60% / 40%");

    // With only cab 2 on, the blend is pinned at 1.
    automate ("cab1On", 0.0f);
    EXPECT_EQ (value ("cabBlend"), 1.0f);
    EXPECT_EQ (cabs().getBlendLabel().getText(), "100% CAB 2");

    // The one cab on changing from 1 to 2 moves nothing.
    automate ("cab1On", 1.0f);
    // This sequence ends with both cabs off. Cab 1 on restores 0.4, cab 2 off pins the blend at 0,
    // and cab 1 off leaves both off. kept records the parameter at that point.
    automate ("cab2On", 0.0f);
    automate ("cab1On", 0.0f);
    const auto kept = value ("cabBlend");
    // While both cabs are off, the slider shows the middle even though the parameter still holds
    // kept.
    EXPECT_EQ (blend.getValue(), 0.5) << "both off: the middle";
    EXPECT_FALSE (blend.isEnabled());
    automate ("cab2On", 1.0f);
    EXPECT_EQ (value ("cabBlend"), kept);
    // Only cab 2 on: the slider shows 1 and stays disabled, yet the parameter is not written, so
    // it still equals kept.
    EXPECT_EQ (blend.getValue(), 1.0);
    EXPECT_FALSE (blend.isEnabled());
}

//==============================================================================
TEST_F (CabsPage, RandomIndicesAvoidTheCurrentAndTheOtherSlot)
{
    // From the cases below, the arguments are the count, the current index and the other slot's
    // index. A count of 0 or 1 gives no pick.
    EXPECT_FALSE (CabView::chooseRandomCabIndex (1, 1, std::nullopt));
    EXPECT_FALSE (CabView::chooseRandomCabIndex (0, 1, std::nullopt));
    EXPECT_FALSE (CabView::chooseRandomCabIndex (1, 0, std::nullopt)) << "one choice is no choice";

    std::set<int> seen;
    for (int i = 0; i < 400; ++i)
    {
        // Out of 1 to 5, the current 3 and the other slot's 2 are excluded. In 400 draws over the
        // three that remain, missing one of them would fail the set check.
        const auto pick = CabView::chooseRandomCabIndex (5, 3, 2);
        ASSERT_TRUE (pick);
        seen.insert (*pick);
    }
    EXPECT_EQ (seen, (std::set<int> { 1, 4, 5 })) << "uniform over what is left";

    // With a count of 2 and current 1, only 2 remains. It is the other slot's index, yet it is
    // still returned every time.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (CabView::chooseRandomCabIndex (2, 1, 2), 2) << "the other slot's pick is allowed when nothing else is";
}

TEST_F (CabsPage, RandoGivesEachSlotANewCab)
{
    for (int roll = 0; roll < 40; ++roll)
    {
        // Each of the 40 rolls must move both slots and never leave them on the same factory cab,
        // and each selector must show its new index.
        const auto before1 = factoryIndex (1), before2 = factoryIndex (2);
        click (cabs().getRandoButton());
        const auto after1 = factoryIndex (1), after2 = factoryIndex (2);
        EXPECT_NE (after1, before1);
        EXPECT_NE (after2, before2);
        EXPECT_NE (after1, after2) << "both on the factory list: never the same cab";
        EXPECT_EQ (cabs().getSelector (1).getSelectedIrIndex(), after1);
        EXPECT_EQ (cabs().getSelector (2).getSelectedIrIndex(), after2);
    }

    // One user IR: the user slot has nothing else to go to.
    proc.setUserIRBank (makeBank ({ { 1.0f } }, 48000.0));
    // Slot 1 plays the only user IR, so a roll leaves it on that IR and only slot 2 moves and
    // flashes.
    cabs().getSelector (1).selectUserIr (1);
    const auto before2 = factoryIndex (2);
    cabs().rollRandomCabs();
    EXPECT_EQ (proc.getCabUserIRIndex (1), 1);
    EXPECT_TRUE (cabs().getSelector (1).showsUserList());
    EXPECT_NE (factoryIndex (2), before2);
    EXPECT_TRUE (cabs().getSelector (2).isFlashing (uiFeedbackNow()));
}

//==============================================================================
TEST_F (CabsPage, EqSwitchTogglesTheBypassInOneGestureAndLightsItsLamp)
{
    // The test starts with the EQ bypassed. HostView records the gestures and values the host sees
    // for the bypass parameter.
    automate ("cabEqBypass", 1.0f);
    HostView host (*proc.apvts.getParameter ("cabEqBypass"));
    const auto area = cabs().getEqSwitch()->getBounds();
    const auto dark = render (cabs());

    // A single click must clear the bypass inside one begin/end pair, so the host sees it as one
    // gesture. The button's toggle state is the opposite of the bypass value.
    click (cabs().getEqButton());
    EXPECT_EQ (value ("cabEqBypass"), 0.0f);
    EXPECT_EQ (host.gestures, juce::StringArray ("begin", "end"));
    EXPECT_TRUE (cabs().getEqButton().getToggleState());
    const auto lit = render (cabs());
    EXPECT_FALSE (sameArea (dark, lit, area)) << "the EQ lamp lights";
    EXPECT_TRUE (card().isEqTarget());

    click (cabs().getEqButton());
    EXPECT_EQ (value ("cabEqBypass"), 1.0f);
    EXPECT_TRUE (host.balanced());
    EXPECT_FALSE (card().isEqTarget());

    // UNMUD through its own attachment; the page follows the host for both.
    const auto unmudArea = cabs().getUnmudSwitch()->getBounds();
    const auto unlit = render (cabs());
    automate ("unmudOn", 1.0f);
    EXPECT_FALSE (sameArea (unlit, render (cabs()), unmudArea));
    EXPECT_TRUE (card().isUnmudTarget());
    automate ("cabEqBypass", 0.0f);
    EXPECT_TRUE (cabs().getEqButton().getToggleState());
    EXPECT_TRUE (card().isEqTarget());
}

TEST_F (CabsPage, EqFadersSwitchTheirSectionOnAndMarkTheEqDirty)
{
    // Both sections start off, so the first drag has to switch the EQ on.
    automate ("cabEqBypass", 1.0f);
    automate ("unmudOn", 0.0f);

    {
        // The listener lives only inside these braces and detaches before the next part starts.
        ChangeOrder order (proc.apvts, { "cabEqBypass", "eq1k" });
        // From the ids watched here, fader 5 is the eq1k band. The bypass has to change before
        // eq1k, so the band moves with the EQ already on.
        dragBy (card().getFader (5), 0.0f, -60.0f);
        ASSERT_GE (order.changes.size(), 2);
        EXPECT_EQ (order.changes[0], "cabEqBypass") << "the EQ goes on before the band moves";
        EXPECT_EQ (order.changes[1], "eq1k");
        EXPECT_EQ (value ("cabEqBypass"), 0.0f);
    }

    // With the EQ on a drag leaves the bypass alone.
    {
        // A count of zero bypass values shows that the drag with the EQ on never touched the
        // bypass.
        HostView bypass (*proc.apvts.getParameter ("cabEqBypass"));
        dragBy (card().getFader (2), 0.0f, -40.0f);
        EXPECT_EQ (bypass.values, 0);
    }

    // A reset of the UNMUD fader (double-click) switches UNMUD on; its moves dirty the EQ.
    ProcessorTestAccess (proc).cabEqDirty() = false;
    window->pause();
    window->click (centreOf (card().getFader (10)));
    window->click (centreOf (card().getFader (10)));
    pumpMessages();
    EXPECT_EQ (value ("unmudOn"), 1.0f);
    ProcessorTestAccess (proc).cabEqDirty() = false;
    dragBy (card().getFader (10), 0.0f, 40.0f);
    EXPECT_TRUE (ProcessorTestAccess (proc).cabEqDirty().load());

    // Every band follows the host.
    for (int i = 0; i < CabView::EqCard::numBands; ++i)
    {
        // Each band is set to 0.8 normalised, converted to its own units, and the fader has to
        // land within 0.1% of its own range.
        const juce::String id = CabLayout::bands[i].parameterId;
        auto* parameter = proc.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto target = parameter->convertFrom0to1 (0.8f);
        automate (id, target);
        EXPECT_NEAR (card().getFader (i).getValue(), target, 1.0e-3 * (card().getFader (i).getMaximum() - card().getFader (i).getMinimum()))
            << id;
    }
}

TEST_F (CabsPage, EqCardFadesOverAHundredAndFiftyMilliseconds)
{
    // A fresh card: before its first fade step every change jumps.
    CabView::EqCard fresh (proc);
    fresh.setEqEnabled (false);
    EXPECT_EQ (fresh.getEqAmount(), 0.0f);
    EXPECT_FALSE (fresh.getLabel (3).isVisible()) << "captions of a switched-off section go";
    fresh.setEqEnabled (true);
    EXPECT_EQ (fresh.getEqAmount(), 1.0f);

    // The first animate call starts the clock, and changes made from then on fade.
    fresh.animate (1000);
    fresh.setEqEnabled (false);
    EXPECT_EQ (fresh.getEqAmount(), 1.0f) << "from now on it fades";
    // There are 500 ms since the last step, but the step is capped at 100 of the 150 ms fade,
    // leaving 1/3. Caption alpha is 0.3 + 0.7 × 1/3, about 0.533, which is 136 of 255.
    fresh.animate (1500);
    EXPECT_NEAR (fresh.getEqAmount(), 1.0f - 100.0f / 150.0f, 1.0e-5) << "a long gap moves two thirds at most";
    EXPECT_TRUE (fresh.getLabel (3).isVisible());
    EXPECT_EQ (fresh.getLabel (3).findColour (juce::Label::textColourId).getAlpha(),
               (juce::uint8) juce::roundToInt ((0.3f + 0.7f / 3.0f) * 255.0f));
    // 50 ms more covers the last third exactly, so the amount reaches 0 and the caption hides.
    fresh.animate (1550);
    EXPECT_EQ (fresh.getEqAmount(), 0.0f);
    EXPECT_FALSE (fresh.getLabel (3).isVisible());
    EXPECT_TRUE (fresh.getLabel (10).isVisible()) << "UNMUD is its own section";

    // Kept visible at 0.3 when the developer setting shows them.
    ProcessorTestAccess (proc).ampDevTuning().hideCabEqText = false;
    fresh.animate (1600);
    EXPECT_TRUE (fresh.getLabel (3).isVisible());
    EXPECT_EQ (fresh.getLabel (3).findColour (juce::Label::textColourId).getAlpha(), (juce::uint8) juce::roundToInt (0.3f * 255.0f));
    ProcessorTestAccess (proc).ampDevTuning().hideCabEqText = true;

    // A 16 ms step moves UNMUD's own amount by 16 / 150.
    fresh.setUnmudEnabled (false);
    fresh.animate (1616);
    EXPECT_NEAR (fresh.getUnmudAmount(), 1.0f - 16.0f / 150.0f, 1.0e-5);
}

TEST_F (CabsPage, EqThumbsShowTheirColourWhileOnAndTheOffThumbWhileOff)
{
    automate ("cabEqBypass", 0.0f);
    automate ("eq1k", proc.apvts.getParameter ("eq1k")->convertFrom0to1 (0.5f));
    // Twelve 16 ms steps add up to 176 ms, longer than the 150 ms fade, so each render is taken
    // after the fade has ended.
    for (int i = 0; i < 12; ++i)
        cabs().animate (5000 + (juce::uint32) i * 16, 0.0f);
    const auto on = render (card());

    automate ("cabEqBypass", 1.0f);
    for (int i = 0; i < 12; ++i)
        cabs().animate (6000 + (juce::uint32) i * 16, 0.0f);
    const auto off = render (card());

    // eq1k was set to 0.5 normalised, so band 5's thumb sits at proportion 0.5. UNMUD's thumb is
    // checked at its fader's current proportion.
    const auto thumb = CabView::EqCard::thumbArea (5, 0.5f).toNearestInt();
    EXPECT_FALSE (sameArea (on, off, thumb));
    const auto unmudThumb = CabView::EqCard::thumbArea (10, (float) card().getFader (10).valueToProportionOfLength (card().getFader (10).getValue())).toNearestInt();
    EXPECT_TRUE (sameArea (on, off, unmudThumb)) << "UNMUD's thumb does not follow the EQ";
}

//==============================================================================
TEST_F (CabsPage, SelectorsStepAndWrapOnBothSources)
{
    auto& s = cabs().getSelector (1);
    const auto n = getNumFactoryCabs();
    ASSERT_GT (n, 2);

    // From the last cab, Next wraps to 1 and Previous goes back to n, and the shown name is the
    // last catalogue entry.
    s.selectFactoryIr (n);
    EXPECT_EQ (factoryIndex (1), n);
    click (s.getNextButton());
    EXPECT_EQ (factoryIndex (1), 1) << "wraps to the first";
    click (s.getPreviousButton());
    EXPECT_EQ (factoryIndex (1), n);
    EXPECT_EQ (s.getDisplayedText(), getFactoryCabCatalogue().back().name);

    // Asking for the user list with an empty bank leaves the selector on the factory list.
    s.setSource (CabSelector::IrSource::User);
    EXPECT_FALSE (s.showsUserList()) << "no user IRs: stays on the factory list";

    proc.setUserIRBank (makeBank ({ { 1.0f }, { 0.5f }, { 0.25f } }, 48000.0));
    // makeBank names its entries "IR 1", "IR 2" and so on, and the user indices below are 1-based.
    s.selectUserIr (1);
    click (s.getPreviousButton());
    EXPECT_EQ (s.getSelectedIrIndex(), 3) << "the first wraps to the last";
    EXPECT_EQ (proc.getCabUserIRIndex (1), 3);
    click (s.getNextButton());
    EXPECT_EQ (proc.getCabUserIRIndex (1), 1);
    EXPECT_EQ (factoryIndex (1), n) << "the factory parameter stays while the user list plays";

    // The host moving the factory index does not take the name of the user IR away.
    automate ("cab1Index", 2.0f);
    EXPECT_EQ (s.getDisplayedText(), "User: IR 1");
    EXPECT_EQ (proc.getCabUserIRIndex (1), 1);

    // Going back to the factory list sets the user index to 0 and plays the factory index the host
    // last set.
    s.setSource (CabSelector::IrSource::Factory);
    EXPECT_EQ (proc.getCabUserIRIndex (1), 0);
    EXPECT_EQ (factoryIndex (1), 2) << "back on the factory cab the parameter holds";
    automate ("cab1Index", 5.0f);
    // The catalogue is 0-based, so factory index 5 shows entry 4.
    EXPECT_EQ (s.getDisplayedText(), getFactoryCabCatalogue()[4].name) << "follows the host";
}

TEST_F (CabsPage, PresetLoaderSelectionsAndStoredUserIRs)
{
    proc.setUserIRBank (makeBank ({ { 1.0f }, { 0.5f } }, 48000.0));
    auto& view = cabs();

    // The results fit clamping to each list: user 5 with a two-entry bank gives 2, factory 99
    // gives the last cab, and factory 0 gives 1.
    view.applyCabSelection (1, true, 5, false);
    EXPECT_TRUE (view.getSelector (1).showsUserList());
    EXPECT_EQ (proc.getCabUserIRIndex (1), 2) << "cut to the bank";

    view.applyCabSelection (2, false, 99, false);
    EXPECT_EQ (factoryIndex (2), getNumFactoryCabs());
    view.applyCabSelection (1, false, 0, true);
    EXPECT_FALSE (view.getSelector (1).showsUserList());
    EXPECT_EQ (factoryIndex (1), 1);

    // With the bank empty, asking for a user IR gives factory cab 1.
    proc.setUserIRBank ({});
    view.applyCabSelection (2, true, 1, false);
    EXPECT_FALSE (view.getSelector (2).showsUserList()) << "no user IRs: the first factory cab";
    EXPECT_EQ (factoryIndex (2), 1);

    // A host state naming user IRs: both selectors show what the slots play.
    TempFolder temp;
    // Real files are written because buildUserIRBank is given paths. Each holds three mono 16-bit
    // samples at 48 kHz.
    for (auto* name : { "One.wav", "Two.wav" })
        ASSERT_TRUE (writeAudioFile (temp.file (name), { { 0.5f, 0.25f, -0.125f } }, 48000.0, 16));
    auto bank = buildUserIRBank ({ temp.file ("One.wav").getFullPathName(), temp.file ("Two.wav").getFullPathName() });
    proc.setUserIRBank (std::move (bank.irs));
    view.getSelector (2).selectUserIr (2);
    juce::MemoryBlock state;
    proc.getStateInformation (state);

    // The slot is moved away and the bank cleared, so showing "User: Two" afterwards can only come
    // from the restored state. The timer callback runs between message pumps.
    view.getSelector (2).selectFactoryIr (3);
    proc.setUserIRBank ({});
    proc.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();
    editor->timerCallback();
    pumpMessages();
    EXPECT_TRUE (view.getSelector (2).showsUserList());
    EXPECT_EQ (view.getSelector (2).getDisplayedText(), "User: Two");
}

TEST_F (CabsPage, APresetWithUserIRsSelectsThemOnThePage)
{
    TempFolder temp;
    for (auto* name : { "Alpha.wav", "Beta.wav", "Gamma.wav" })
        ASSERT_TRUE (writeAudioFile (temp.file (name), { { 0.5f, 0.25f, -0.125f } }, 48000.0, 16));

    // The editor's own provider reaches the selectors through the page.
    auto& impl = *editor->getPresetProvider();

    auto bank = buildUserIRBank ({ temp.file ("Alpha.wav").getFullPathName(), temp.file ("Beta.wav").getFullPathName(),
                                   temp.file ("Gamma.wav").getFullPathName() });
    proc.setUserIRBank (std::move (bank.irs));
    cabs().getSelector (1).selectUserIr (3);
    cabs().getSelector (2).selectFactoryIr (4);
    // The preset stores slot 1 on user IR 3 (Gamma) and slot 2 on factory cab 4.
    ASSERT_TRUE (impl.savePreset ("User/Three IRs", false));

    // Elsewhere: another bank, other cabs.
    proc.setUserIRBank (makeBank ({ { 1.0f } }, 48000.0));
    cabs().getSelector (1).selectFactoryIr (2);
    cabs().getSelector (2).selectUserIr (1);

    // Loading brings back the saved bank from its files, replacing the single in-memory entry, and
    // puts both slots back as saved.
    ASSERT_TRUE (impl.loadPreset ("User/Three IRs"));
    pumpMessages();
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Alpha", "Beta", "Gamma"));
    EXPECT_TRUE (cabs().getSelector (1).showsUserList());
    EXPECT_EQ (cabs().getSelector (1).getDisplayedText(), "User: Gamma");
    EXPECT_EQ (proc.getCabUserIRIndex (1), 3);
    EXPECT_FALSE (cabs().getSelector (2).showsUserList());
    EXPECT_EQ (factoryIndex (2), 4);
    EXPECT_EQ (proc.getCabUserIRIndex (2), 0);

    // A preset whose user IR has gone: that cab falls back to factory cab 1.
    temp.file ("Gamma.wav").deleteFile();
    ASSERT_TRUE (impl.loadPreset ("User/Three IRs"));
    pumpMessages();
    EXPECT_FALSE (cabs().getSelector (1).showsUserList());
    EXPECT_EQ (factoryIndex (1), 1);
    EXPECT_EQ (proc.getCabUserIRIndex (1), 0);
}

TEST_F (CabsPage, AStoredIRThatCannotBeReadIsNamedOnItsBarUntilAnotherIsChosen)
{
    TempFolder temp;
    const auto myCab = temp.file ("MyCab.wav");
    ASSERT_TRUE (writeAudioFile (myCab, { { 0.5f, 0.25f, -0.125f } }, 48000.0, 16));
    auto bank = buildUserIRBank ({ myCab.getFullPathName() });
    proc.setUserIRBank (std::move (bank.irs));
    cabs().getSelector (1).selectUserIr (1);

    auto& impl = *editor->getPresetProvider();
    ASSERT_TRUE (impl.savePreset ("User/Mine", false));
    juce::MemoryBlock state;
    proc.getStateInformation (state);
    ASSERT_TRUE (myCab.deleteFile());

    auto& bar = cabs().getSelector (1);
    // Each road restores the saved setup in its own way. A failed ASSERT inside a lambda ends only
    // that lambda, not the test.
    const struct
    {
        const char* what;
        std::function<void()> open;
    } roads[] {
        { "host state", [&] { proc.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "preset", [&] { ASSERT_TRUE (impl.loadPreset ("User/Mine")); } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);
        // Each road starts from factory cab 4, so the fallback to cab 1 is visible.
        cabs().getSelector (1).selectFactoryIr (4);
        road.open();
        pumpMessages();
        editor->timerCallback();
        pumpMessages();

        EXPECT_FALSE (bar.showsUserList());
        EXPECT_EQ (factoryIndex (1), 1) << "the slot plays the first factory cab";
        EXPECT_EQ (bar.getDisplayedText(), "Missing: MyCab.wav");
        auto& other = cabs().getSelector (2);
        // The combo's items are 0-based, so the other bar must show the item at its factory index
        // minus 1, not a missing-file name.
        EXPECT_EQ (other.getDisplayedText(), other.getComboBox().getItemText (factoryIndex (2) - 1)) << "names only its own file";
        EXPECT_EQ (proc.getMissingCabUserIR (1), myCab.getFullPathName());
    }

    // Stepping to another factory cab is the player's choice: the file is given up.
    window->click (centreOf (bar.getNextButton()));
    pumpMessages();
    EXPECT_EQ (factoryIndex (1), 2);
    EXPECT_EQ (bar.getDisplayedText(), bar.getComboBox().getItemText (1));
    EXPECT_TRUE (proc.getMissingCabUserIR (1).isEmpty());

    // So is choosing, from the menu, the factory cab the slot already plays.
    proc.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();
    ASSERT_EQ (bar.getDisplayedText(), "Missing: MyCab.wav");
    // Choosing factory cab 1 again, though the slot already plays it, clears the missing name as
    // well.
    bar.selectFactoryIr (1);
    EXPECT_EQ (bar.getDisplayedText(), bar.getComboBox().getItemText (0));
    EXPECT_TRUE (proc.getMissingCabUserIR (1).isEmpty());
}

//==============================================================================
TEST_F (CabsPage, TheMenuListsTheActionsAndTheCurrentSourcesIRs)
{
    auto& s = cabs().getSelector (2);
    const auto n = getNumFactoryCabs();

    // The menu holds two actions, a separator and then one row per factory cab, so cab 12 is item
    // 14. initialRow 13 is the item for cab 11.
    s.selectFactoryIr (12);
    auto menuSpec = s.buildIrMenu();
    ASSERT_EQ ((int) menuSpec.items.size(), 3 + n);
    EXPECT_EQ (menuSpec.items[0].text, "Select User IRs");
    EXPECT_EQ (menuSpec.items[1].text, "Reload Factory IRs");
    EXPECT_TRUE (menuSpec.items[1].isEnabled);
    EXPECT_TRUE (menuSpec.items[2].isSeparator);
    EXPECT_EQ (menuSpec.items[3].text, getFactoryCabCatalogue()[0].name);
    EXPECT_TRUE (menuSpec.items[2 + 12].isTicked);
    EXPECT_EQ (menuSpec.initialRow, 13) << "the row of cab 11, so cab 12 shows";
    EXPECT_EQ (menuSpec.parent, window.get());
    const auto combo = window->getLocalArea (&s.getComboBox(), s.getComboBox().getLocalBounds());
    // The menu's target is the combo's area in window coordinates, moved 24 pixels left for cab 2
    // and 22 pixels right for cab 1.
    EXPECT_EQ (menuSpec.targetArea, combo.translated (-24, 0)) << "cab 2 leans left, towards the middle";
    EXPECT_EQ (cabs().getSelector (1).buildIrMenu().targetArea,
               window->getLocalArea (&cabs().getSelector (1).getComboBox(), cabs().getSelector (1).getComboBox().getLocalBounds()).translated (22, 0));

    s.selectFactoryIr (10);
    // For cab 10 the initial row is 0.
    EXPECT_EQ (s.buildIrMenu().initialRow, 0);

    // A row's action selects and flashes; Reload picks the shown factory cab again.
    s.buildIrMenu().items[3 + 4].action();
    EXPECT_EQ (factoryIndex (2), 5);
    EXPECT_TRUE (s.isFlashing (uiFeedbackNow()));
    s.buildIrMenu().items[1].action();
    EXPECT_EQ (factoryIndex (2), 5);

    proc.setUserIRBank (makeBank ({ { 1.0f }, { 0.5f }, { 0.25f }, { 0.125f } }, 48000.0));
    // With four user IRs the menu has 3 + 4 = 7 items. Item 6 is IR 4, and item 4 selects IR 2.
    s.selectUserIr (4);
    menuSpec = s.buildIrMenu();
    ASSERT_EQ (menuSpec.items.size(), 7u);
    EXPECT_FALSE (menuSpec.items[1].isEnabled) << "Reload Factory IRs only on the factory list";
    EXPECT_EQ (menuSpec.items[6].text, "IR 4");
    EXPECT_TRUE (menuSpec.items[6].isTicked);
    EXPECT_EQ (menuSpec.initialRow, 5);
    menuSpec.items[4].action();
    EXPECT_EQ (proc.getCabUserIRIndex (2), 2);
    EXPECT_EQ (s.getDisplayedText(), "User: IR 2");
}

TEST_F (CabsPage, APressOnTheNameOpensTheMenuAndHoldsTheBarLit)
{
    auto& s = cabs().getSelector (1);
    // A press on the name opens the shared menu and starts the flash.
    click (s.getComboBox());
    EXPECT_TRUE (s.isMenuOpen());
    EXPECT_NE (zyrLAB::presets::getOpenSharedMenu(), nullptr);
    EXPECT_TRUE (s.isFlashing (uiFeedbackNow()));

    s.showIrMenu(); // already open: nothing more
    zyrLAB::presets::dismissSharedMenu();
    pumpMessages();
    EXPECT_FALSE (s.isMenuOpen());
    EXPECT_EQ (zyrLAB::presets::getOpenSharedMenu(), nullptr);

    // Closing the editor with the menu open closes it too.
    s.showIrMenu();
    EXPECT_NE (zyrLAB::presets::getOpenSharedMenu(), nullptr);
    // The window is dropped before the editor. Once messages are pumped, no shared menu may remain
    // open.
    window.reset();
    editor.reset();
    pumpMessages();
    EXPECT_EQ (zyrLAB::presets::getOpenSharedMenu(), nullptr);
}

TEST_F (CabsPage, PicturesFitThePlacesOfTheLayout)
{
    // The lamps of the EQ and UNMUD switches at one and a half times the switch; every
    // thumb (and the off thumb) at 300 pixels for its 96.
    for (const auto& control : CabLayout::controls)
    {
        if (control.art == nullptr)
            continue;
        const auto image = PageArt::load (control.art);
        // Integer arithmetic gives one and a half times the layout size, so a 96-pixel entry needs
        // a 144-pixel picture.
        EXPECT_EQ (image.getWidth(), control.bounds.w * 3 / 2) << control.art;
        EXPECT_EQ (image.getHeight(), control.bounds.h * 3 / 2) << control.art;
    }
    // The off thumb and every band's thumb must each be 300 by 300 pixels.
    std::vector<const char*> thumbs { CabLayout::offThumb };
    for (const auto& band : CabLayout::bands)
        thumbs.push_back (band.thumb);
    for (const auto* thumb : thumbs)
    {
        const auto image = PageArt::load (thumb);
        EXPECT_EQ (image.getWidth(), 300) << thumb;
        EXPECT_EQ (image.getHeight(), 300) << thumb;
    }
}
