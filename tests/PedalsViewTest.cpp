// The pedals page inside the editor: every control sits on its place on the board, moves
// the parameter it is bound to under the mouse and follows the host; footswitches, lamps
// and RAIJU's mode switch.
#include "PageTestSupport.h"

using namespace pagetests;

namespace
{
class PedalsPage : public Pages {};
} // namespace

TEST_F (PedalsPage, PedalControlsSitOnTheBoard)
{
    editor->showTab (0);
    using R = juce::Rectangle<int>;
    const R knobPlaces[] = { { 80, 128, 81, 81 }, { 176, 128, 81, 81 }, { 400, 80, 81, 81 }, { 400, 192, 81, 81 },
                             { 512, 80, 81, 81 }, { 512, 192, 81, 81 }, { 720, 80, 81, 81 }, { 848, 80, 81, 81 },
                             { 784, 160, 81, 81 } };
    for (int i = 0; i < 9; ++i)
    {
        auto& knob = pedals().getKnob (i);
        EXPECT_EQ (knob.getBounds(), knobPlaces[i]) << PedalsView::knobParameterIds()[(size_t) i];
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_NE (dynamic_cast<PedalsView::ImageKnobLookAndFeel*> (&knob.getLookAndFeel()), nullptr);
    }
    const R footswitches[] = { { 144, 240, 48, 48 }, { 480, 384, 48, 48 }, { 792, 304, 64, 64 } };
    const R lamps[] = { { 88, 400, 56, 64 }, { 464, 152, 64, 64 }, { 784, 256, 80, 80 } };
    for (int p = 0; p < 3; ++p)
    {
        EXPECT_EQ (pedals().getFootswitch (p).getBounds(), footswitches[p]);
        EXPECT_EQ (pedals().getLed (p).getBounds(), lamps[p]);
    }
    EXPECT_EQ (pedals().getModeSwitch().getBounds(), R (472, 304, 48, 48));
}

TEST_F (PedalsPage, PedalKnobsMoveTheirParametersAndFollowTheHost)
{
    editor->showTab (0);
    for (int i = 0; i < 9; ++i)
        checkKnobBinding (pedals().getKnob (i), PedalsView::knobParameterIds()[(size_t) i]);
}

TEST_F (PedalsPage, FootswitchAndLampToggleOnePowerParameter)
{
    editor->showTab (0);
    for (int p = 0; p < 3; ++p)
    {
        const juce::String id = PedalsView::footswitchParameterIds()[(size_t) p];
        SCOPED_TRACE (id.toStdString());
        auto& footswitch = pedals().getFootswitch (p);
        auto& lamp = pedals().getLed (p);
        HostView host (*proc.apvts.getParameter (id));
        automate (id, 0.0f);
        host.gestures.clear();

        // Held down, the footswitch shows its pressed picture; released, it toggles once.
        const auto pressedArea = PedalsView::pressedImageBounds (p);
        const auto resting = render (pedals());
        window->pause();
        window->press (centreOf (footswitch));
        EXPECT_EQ (footswitch.getState(), juce::Button::buttonDown);
        EXPECT_FALSE (sameArea (render (pedals()), resting, pressedArea)) << "pressed picture";
        EXPECT_EQ (value (id), 0.0f) << "nothing happens before the release";
        window->release (centreOf (footswitch));
        pumpMessages();
        EXPECT_EQ (value (id), 1.0f);
        EXPECT_EQ (host.gestures.joinIntoString (" "), "begin end");

        // The lamp shows the state and a click on it toggles the same parameter.
        auto lit = lamp.createComponentSnapshot (lamp.getLocalBounds());
        EXPECT_GT (lit.getPixelAt (lamp.getWidth() / 2, lamp.getHeight() / 2).getAlpha(), 200) << "lit";
        click (lamp);
        EXPECT_EQ (value (id), 0.0f) << "the lamp clicks the footswitch";
        auto dark = lamp.createComponentSnapshot (lamp.getLocalBounds());
        EXPECT_EQ (dark.getPixelAt (lamp.getWidth() / 2, lamp.getHeight() / 2).getAlpha(), 0) << "dark";

        // The host's change lights the lamp without a click.
        automate (id, 1.0f);
        EXPECT_TRUE (footswitch.getToggleState());
        lit = lamp.createComponentSnapshot (lamp.getLocalBounds());
        EXPECT_GT (lit.getPixelAt (lamp.getWidth() / 2, lamp.getHeight() / 2).getAlpha(), 200);
        EXPECT_TRUE (host.balanced());
    }
}

TEST_F (PedalsPage, RaijuModeSwitchShowsAndFlipsVintageMode)
{
    editor->showTab (0);
    const auto area = PedalsView::modeSwitchBounds();
    automate ("overdrivePedalVintageMode", 1.0f);
    const auto vintage = render (pedals());
    automate ("overdrivePedalVintageMode", 0.0f);
    const auto modern = render (pedals());
    EXPECT_FALSE (sameArea (vintage, modern, area)) << "off draws the switch picture over the board";
    EXPECT_TRUE (sameArea (vintage, modern, { 0, 0, 992, 300 })) << "and nothing else";

    HostView host (*proc.apvts.getParameter ("overdrivePedalVintageMode"));
    click (pedals().getModeSwitch());
    EXPECT_EQ (value ("overdrivePedalVintageMode"), 1.0f);
    click (pedals().getModeSwitch(), true);
    EXPECT_EQ (value ("overdrivePedalVintageMode"), 0.0f);
    EXPECT_EQ (host.gestures.joinIntoString (" "), "begin end begin end");
}
