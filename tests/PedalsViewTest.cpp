// The pedals page inside the editor: every control sits on its place on the board, moves
// the parameter it is bound to under the mouse and follows the host; footswitches, lamps
// and RAIJU's mode switch.
#include "PageTestSupport.h"

#include "PageArt.h"
#include "PedalsLayout.h"

using namespace pagetests;

namespace
{
class PedalsPage : public Pages {};
namespace layout = PedalsLayout;
} // namespace

TEST_F (PedalsPage, PedalControlsSitOnTheBoard)
{
    editor->showTab (0);
    for (int i = 0; i < layout::numKnobs; ++i)
    {
        const auto& place = *layout::knobs[(size_t) i];
        auto& knob = pedals().getKnob (i);
        EXPECT_EQ (knob.getBounds(), PageArt::area (place.bounds)) << place.parameterId;
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_NE (dynamic_cast<PedalsView::ImageKnobLookAndFeel*> (&knob.getLookAndFeel()), nullptr);
    }
    for (int p = 0; p < layout::numPedals; ++p)
    {
        EXPECT_EQ (pedals().getFootswitch (p).getBounds(), PageArt::area (layout::footswitches[(size_t) p]->bounds));
        EXPECT_EQ (pedals().getLed (p).getBounds(), PageArt::area (layout::lamps[(size_t) p]->bounds));
    }
    EXPECT_EQ (pedals().getModeSwitch().getBounds(), PageArt::area (layout::modeSwitch.bounds));
}

TEST_F (PedalsPage, PicturesFitThePlacesOfTheLayout)
{
    // A knob is its picture at two thirds, rounded; the lamps, the pressed footswitches
    // and the mode switch are drawn at half their pixel size over their picture areas.
    for (const auto& control : layout::controls)
    {
        SCOPED_TRACE (control.art);
        const auto image = PageArt::load (control.art);
        ASSERT_TRUE (image.isValid());
        const auto area = layout::pictureArea (control);
        if (control.kind == layout::Kind::knob)
        {
            EXPECT_EQ (area.w, juce::roundToInt ((float) image.getWidth() / 1.5f));
            EXPECT_EQ (area.h, juce::roundToInt ((float) image.getHeight() / 1.5f));
        }
        else
        {
            EXPECT_EQ (image.getWidth(), 2 * area.w);
            EXPECT_EQ (image.getHeight(), 2 * area.h);
        }
        EXPECT_TRUE (juce::Rectangle<int> (PageLayout::pageWidth, PageLayout::pageHeight).contains (PageArt::area (control.bounds)));
    }
}

TEST_F (PedalsPage, PedalKnobsMoveTheirParametersAndFollowTheHost)
{
    editor->showTab (0);
    for (int i = 0; i < layout::numKnobs; ++i)
        checkKnobBinding (pedals().getKnob (i), layout::knobs[(size_t) i]->parameterId);
}

TEST_F (PedalsPage, FootswitchAndLampToggleOnePowerParameter)
{
    editor->showTab (0);
    for (int p = 0; p < layout::numPedals; ++p)
    {
        const juce::String id = layout::footswitches[(size_t) p]->parameterId;
        SCOPED_TRACE (id.toStdString());
        auto& footswitch = pedals().getFootswitch (p);
        auto& lamp = pedals().getLed (p);
        HostView host (*proc.apvts.getParameter (id));
        automate (id, 0.0f);
        host.gestures.clear();

        // Held down, the footswitch shows its pressed picture; released, it toggles once.
        const auto pressedArea = PageArt::area (layout::pictureArea (*layout::footswitches[(size_t) p]));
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
    const auto area = PageArt::area (layout::modeSwitch.bounds);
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
