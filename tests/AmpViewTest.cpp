// The amps page inside the editor: the knobs and switches bind to the channel shown, also
// when it changes in the middle of a drag; the power-amp label, the advanced card, the
// pilot light's bypass and the channel icon.
#include "PageTestSupport.h"

#include "AmpLayout.h"
#include "PageArt.h"

using namespace pagetests;

namespace
{
class AmpsPage : public Pages {};
} // namespace

TEST_F (AmpsPage, AmpKnobsAndSwitchesBindToTheChannelShown)
{
    editor->showTab (1);
    // The card is opened first because its switches are hidden while it is folded, and the
    // isShowing check below would fail on every toggle.
    amps().toggleAdvancedCard();

    // The order 7170, 777, 7170 tests a switch in each direction and a return to the first
    // channel. A binding that only works on the first show, or only one way, fails here.
    for (const bool use7170 : { true, false, true })
    {
        SCOPED_TRACE (use7170 ? "7170" : "777");
        // A channelSwitch value of 1 shows the 7170 and 0 shows the 777, as the shows7170 check on
        // the next line confirms.
        automate ("channelSwitch", use7170 ? 1.0f : 0.0f);
        EXPECT_EQ (amps().shows7170(), use7170);
        const auto& channel = AmpLayout::channel (use7170);
        const auto& otherChannel = AmpLayout::channel (! use7170);

        for (int i = 0; i < AmpView::numKnobs; ++i)
        {
            auto& knob = amps().getKnob (i);
            EXPECT_EQ (knob.getBounds(), PageArt::area (channel.knobs[i].bounds));
            ASSERT_NE (amps().getKnobParameter (i), nullptr);
            EXPECT_EQ (amps().getKnobParameter (i)->paramID, juce::String (channel.knobs[i].parameterId));

            // The knob at the same index on the hidden channel is read before the drag. Moving the
            // shown knob must leave that hidden parameter unchanged.
            const juce::String other = otherChannel.knobs[i].parameterId;
            const float otherBefore = value (other);
            checkKnobBinding (knob, channel.knobs[i].parameterId);
            EXPECT_EQ (value (other), otherBefore) << "the hidden channel's " << other << " stays";
        }

        for (int t = 0; t < AmpView::numToggles; ++t)
        {
            const juce::String id = channel.toggles[t];
            const juce::String other = otherChannel.toggles[t];
            SCOPED_TRACE (id.toStdString());
            auto& toggle = amps().getToggle (t);
            ASSERT_TRUE (toggle.isShowing());
            const float before = value (id), otherBefore = value (other);
            click (toggle);
            EXPECT_NE (value (id), before);
            // Both channels name safeMode at the safe toggle's index, so for that switch the
            // hidden id equals the shown one. Its "stays" check is skipped because the click
            // changes both.
            if (other != id)
            {
                EXPECT_EQ (value (other), otherBefore);
            }
            // The host puts the value back, which checks that the button follows host changes. It
            // also leaves every switch as it was for the next pass of the loop.
            automate (id, before);
            EXPECT_EQ (toggle.getToggleState(), before > 0.5f) << "follows the host";
        }
    }
    // These checks confirm the shared id that the `other != id` branch relies on.
    EXPECT_EQ (juce::String (AmpLayout::amp777.toggles[AmpView::safeToggle]), "safeMode");
    EXPECT_EQ (juce::String (AmpLayout::amp7170.toggles[AmpView::safeToggle]), "safeMode");

    // Each channel has its own knob look.
    auto* look7170 = &amps().getKnob (0).getLookAndFeel();
    // The loop ended on the 7170, so look7170 came from that channel. Switching to the 777 must
    // install a different KnobLookAndFeel object on knob 0.
    automate ("channelSwitch", 0.0f);
    EXPECT_NE (&amps().getKnob (0).getLookAndFeel(), look7170);
    EXPECT_NE (dynamic_cast<AmpView::KnobLookAndFeel*> (&amps().getKnob (0).getLookAndFeel()), nullptr);
}

TEST_F (AmpsPage, ChannelChangeInTheMiddleOfADragLeavesNoGestureOpen)
{
    editor->showTab (1);
    automate ("channelSwitch", 1.0f);
    // The starting values are set in normalised terms, so the gain begins at 0.3 and Vol1 at 0.6.
    automate ("amp7170Gain", proc.apvts.getParameter ("amp7170Gain")->convertFrom0to1 (0.3f));
    automate ("kleanVol1", proc.apvts.getParameter ("kleanVol1")->convertFrom0to1 (0.6f));
    // Each HostView records the begin and end gestures its parameter reports to the host, so open
    // or unmatched gestures can be checked.
    HostView gain (*proc.apvts.getParameter ("amp7170Gain"));
    HostView vol1 (*proc.apvts.getParameter ("kleanVol1"));

    auto& knob = amps().getKnob (0);
    const auto from = centreOf (knob);
    window->pause();
    window->press (from);
    window->drag (from.translated (0, -25));
    window->drag (from.translated (0, -50));
    // A 50-pixel upward drag moved the gain from 0.3 to 0.4, which is 0.002 per pixel.
    EXPECT_NEAR (normalised ("amp7170Gain"), 0.4f, 0.01f);

    // The M key switches the channel while the mouse still holds the knob (which moves).
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('m', {}, 'm')));
    pumpMessages();
    ASSERT_FALSE (amps().shows7170());
    // The gain's gesture must already be closed when the channel switches, not left open until the
    // mouse is released.
    EXPECT_EQ (gain.gestures.joinIntoString (" "), "begin end") << "the 7170 gain's gesture is closed";
    EXPECT_NEAR (normalised ("kleanVol1"), 0.6f, 1.0e-4f) << "re-binding alone moves nothing";

    // The rest of the drag moves Vol1 from where it stood, without a jump.
    window->drag (from.translated (0, -75));
    // At the same 0.002 per pixel, the further 25 pixels give 0.6 + 0.05 = 0.65. The drag carries
    // on from Vol1's own value instead of from the gain's 0.4.
    EXPECT_NEAR (normalised ("kleanVol1"), 0.65f, 0.01f);
    window->release (from.translated (0, -75));
    pumpMessages();
    EXPECT_NEAR (normalised ("amp7170Gain"), 0.4f, 0.01f) << "the 7170 gain stays where the drag left it";
    EXPECT_TRUE (gain.balanced());
    EXPECT_TRUE (vol1.balanced()) << vol1.gestures.joinIntoString (" ");
    // Vol1 gets exactly one gesture pair for the rest of the drag, opened after the switch and
    // closed on release.
    EXPECT_EQ (vol1.gestures.joinIntoString (" "), "begin end");
}

TEST_F (AmpsPage, PowerAmpSwitchReadsTheShownChannelAndKeepsItsWidth)
{
    editor->showTab (1);
    amps().toggleAdvancedCard();
    automate ("channelSwitch", 1.0f);
    // The two channels are given different tube settings, so the label can only be right if it
    // reads the shown channel's parameter.
    automate ("amp7170PowerAmp6L6", 1.0f);
    automate ("kleanPowerAmp6L6", 0.0f);
    auto& power = amps().getToggle (AmpView::powerAmpToggle);
    EXPECT_EQ (power.getButtonText(), juce::String ("6L6"));
    const auto bounds = power.getBounds();
    const auto card = amps().getAdvancedCard().getBounds();

    automate ("channelSwitch", 0.0f);
    EXPECT_EQ (power.getButtonText(), juce::String ("EL84"));
    // The text changes from 6L6 to EL84 but the switch and the card keep their size and place, so
    // a change of label never moves the layout.
    EXPECT_EQ (power.getBounds(), bounds);
    EXPECT_EQ (amps().getAdvancedCard().getBounds(), card);
    // Once the 777 is shown, its parameter drives the label live.
    automate ("kleanPowerAmp6L6", 1.0f);
    EXPECT_EQ (power.getButtonText(), juce::String ("6L6"));
}

TEST_F (AmpsPage, AdvancedCardFoldsOutAndBackWithTheButtonOrTheKey)
{
    editor->showTab (1);
    auto& card = amps().getAdvancedCard();
    auto& button = amps().getAdvancedButton();
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (button.getButtonText(), juce::String ("+"));
    EXPECT_EQ (button.getBounds(), PageArt::area (AmpLayout::advancedButton));
    EXPECT_EQ (amps().getChannelButton().getBounds(), PageArt::area (AmpLayout::channelButton));

    click (button);
    EXPECT_TRUE (card.isVisible());
    EXPECT_EQ (button.getButtonText(), juce::String ("-"));
    EXPECT_TRUE (button.getToggleState());
    // The folded card's place is fixed in page pixels.
    EXPECT_EQ (card.getX(), 96);
    EXPECT_EQ (card.getY(), 516);
    EXPECT_EQ (card.getHeight(), 40);

    // The switches lie on the card in their order, 8 pixels apart, 16 in from its ends.
    int x = card.getX() + 16;
    for (int t = 0; t < AmpView::numToggles; ++t)
    {
        auto& toggle = amps().getToggle (t);
        EXPECT_TRUE (toggle.isVisible());
        EXPECT_EQ (toggle.getBounds().getPosition(), juce::Point<int> (x, 524));
        EXPECT_EQ (toggle.getHeight(), 24);
        EXPECT_GT (toggle.getWidth(), 16);
        x = toggle.getRight() + 8;
    }
    // After the last switch, x is its right edge plus 8. Taking off those 8 and adding the
    // 16-pixel margin must land exactly on the card's right edge.
    EXPECT_EQ (x - 8 + 16, card.getRight());
    EXPECT_LT (card.getRight(), 864) << "clear of the channel icon";

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('i', {}, 'i')));
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (button.getButtonText(), juce::String ("+"));
    EXPECT_FALSE (button.getToggleState());
    for (int t = 0; t < AmpView::numToggles; ++t)
        EXPECT_FALSE (amps().getToggle (t).isVisible());
    // The key toggles the card, so two presses open it and fold it again.
    editor->keyPressed (juce::KeyPress ('i', {}, 'i'));
    editor->keyPressed (juce::KeyPress ('i', {}, 'i'));
    EXPECT_FALSE (card.isVisible()) << "twice restores the folded card";
}

TEST_F (AmpsPage, AmpLightBypassesThePageOnALeftClick)
{
    editor->showTab (1);
    for (const bool use7170 : { true, false })
    {
        SCOPED_TRACE (use7170 ? "7170" : "777");
        automate ("channelSwitch", use7170 ? 1.0f : 0.0f);
        automate ("tabBypassAmp", 0.0f);
        HostView host (*proc.apvts.getParameter ("tabBypassAmp"));
        const auto light = PageArt::area (AmpLayout::channel (use7170).pilotLight);
        // The click target is the light's centre moved 144 pixels down.
        const auto target = light.getCentre().toFloat() + juce::Point<float> (0, 144);

        const auto processing = render (amps());
        window->pause();
        // The third argument makes this a right click, which must leave the bypass untouched.
        window->click (target, {}, true);
        pumpMessages();
        EXPECT_EQ (value ("tabBypassAmp"), 0.0f) << "a right click does nothing";

        window->pause();
        window->click (target);
        pumpMessages();
        // A timer tick is run by hand before checking that the tab button shows the bypass.
        editor->timerCallback();
        EXPECT_EQ (value ("tabBypassAmp"), 1.0f);
        EXPECT_EQ (host.gestures.joinIntoString (" "), "begin end");
        EXPECT_TRUE (editor->getTabButton (1).isBypassed()) << "the tab shows it";

        const auto bypassed = render (amps());
        EXPECT_FALSE (sameArea (processing, bypassed, light)) << "the light changes";
        // Only the light's own area may change between the two renders. A 760 by 500 region is
        // compared pixel for pixel to prove it.
        EXPECT_TRUE (sameArea (processing, bypassed, { 0, 0, 760, 500 })) << "nothing else does";

        // Only the 7170's POWER light stays on; the 777's light goes out.
        const auto powerJewel = juce::Point<int> (804, 348), ampJewel = juce::Point<int> (876, 348), kleanJewel = juce::Point<int> (896, 306);
        // On the 7170 the power jewel keeps its exact pixel while the amp jewel dims. On the 777
        // only the one jewel checked here dims.
        if (use7170)
        {
            EXPECT_EQ (processing.getPixelAt (powerJewel.x, powerJewel.y), bypassed.getPixelAt (powerJewel.x, powerJewel.y));
            EXPECT_GT (processing.getPixelAt (ampJewel.x, ampJewel.y).getBrightness(), bypassed.getPixelAt (ampJewel.x, ampJewel.y).getBrightness());
        }
        else
        {
            EXPECT_GT (processing.getPixelAt (kleanJewel.x, kleanJewel.y).getBrightness(), bypassed.getPixelAt (kleanJewel.x, kleanJewel.y).getBrightness());
        }

        // A second left click turns the bypass off again, which both proves the toggle and leaves
        // the parameter at 0 for the outside-click check and the next channel.
        window->pause();
        window->click (target);
        pumpMessages();
        EXPECT_EQ (value ("tabBypassAmp"), 0.0f);

        // A click outside the light does nothing.
        window->pause();
        // This point is 2 pixels left of and 2 below the light's top-left corner, so it is just
        // outside the light on its left side.
        window->click (light.getTopLeft().toFloat() + juce::Point<float> (-2, 144 + 2));
        pumpMessages();
        EXPECT_EQ (value ("tabBypassAmp"), 0.0f);
    }
}

TEST_F (AmpsPage, ChannelIconSwitchesChannelAndShowsTheOther)
{
    editor->showTab (1);
    automate ("channelSwitch", 1.0f);
    const auto icon = PageArt::area (AmpLayout::channelButton);
    const auto on7170 = render (amps());
    HostView host (*proc.apvts.getParameter ("channelSwitch"));

    click (amps().getChannelButton());
    EXPECT_EQ (value ("channelSwitch"), 0.0f);
    EXPECT_EQ (host.gestures.joinIntoString (" "), "begin end");
    EXPECT_FALSE (amps().shows7170());
    // The knobs follow the new channel at once, without the host having to move channelSwitch
    // itself.
    EXPECT_EQ (amps().getKnobParameter (0)->paramID, juce::String ("kleanVol1")) << "re-bound by the editor";
    const auto on777 = render (amps());
    EXPECT_FALSE (sameArea (on7170, on777, icon)) << "the icon names the other channel";

    // A click with the other mouse button still switches back to the 7170, unlike the pilot light,
    // which ignores right clicks.
    click (amps().getChannelButton(), true);
    EXPECT_EQ (value ("channelSwitch"), 1.0f) << "a button's click, any mouse button";
}

TEST_F (AmpsPage, PicturesFitThePlacesOfTheLayout)
{
    // Each channel's page picture and pilot light at twice the page's pixels, its knobs at
    // one and a half times theirs, the channel icon at one and a half times the button.
    const auto hasSize = [] (const char* art, int width, int height)
    {
        const auto image = PageArt::load (art);
        // An image that fails to load, or that is off by a single pixel in either direction, fails
        // the check.
        return image.isValid() && image.getWidth() == width && image.getHeight() == height;
    };
    for (const bool use7170 : { true, false })
    {
        const auto& channel = AmpLayout::channel (use7170);
        SCOPED_TRACE (channel.background);
        EXPECT_TRUE (hasSize (channel.background, 2 * PageLayout::pageWidth, 2 * PageLayout::pageHeight));
        for (const auto& knob : channel.knobs)
            EXPECT_TRUE (hasSize (channel.knobArt, knob.bounds.w * 3 / 2, knob.bounds.h * 3 / 2)) << knob.parameterId;
        const auto light = channel.pilotLight;
        EXPECT_TRUE (hasSize (channel.lightArt, 2 * light.w, 2 * light.h));
        // The art for a bypassed light is optional. Its size is checked only for a channel that
        // has it, and it must match the plain light's size.
        if (channel.bypassedLightArt != nullptr)
        {
            EXPECT_TRUE (hasSize (channel.bypassedLightArt, 2 * light.w, 2 * light.h));
        }
        EXPECT_TRUE (hasSize (channel.icon, AmpLayout::channelButton.w * 3 / 2, AmpLayout::channelButton.h * 3 / 2));
    }
}
