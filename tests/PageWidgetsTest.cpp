// The pages' image widgets: image knobs, lamps, the invisible switch, the rack's image
// buttons, the ON/OFF button, the cab page's menu font and the combo box that opens its
// owner's menu. Drawn into images and clicked through a window stand-in.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "AmpView.h"
#include "CabView.h"
#include "Fonts.h"
#include "MenuComboBox.h"
#include "OnOffButton.h"
#include "PedalsView.h"
#include "SFXView.h"

namespace
{
// Fixture for the widget tests: each test gets a fresh processor whose apvts the widgets under
// test attach to, and the widgets are drawn off-screen rather than through an editor.
class PageWidget : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;

    // Reads the plain value through the raw atomic, which is what attachments and host changes
    // write, so it shows what a click reached.
    float value (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }

    static juce::Image draw (juce::Component& c)
    {
        // The image starts fully transparent (last argument true), so isTransparent on the result
        // means the widget painted nothing at all.
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        // The false argument keeps the component's alpha level in the painting; children are drawn
        // as well.
        c.paintEntireComponent (g, false);
        return image;
    }


    // A square picture, transparent but for a white block at twelve o'clock.
    static juce::Image pointerPicture (int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // The 6 x 6 block spans x from size/2 - 3 to size/2 + 3 and y from 2 to 8, so its centre
        // is (size/2, 5); for size 60 that is (30, 5), 25 px above the picture's centre.
        g.fillRect (size / 2 - 3, 2, 6, 6);
        return image;
    }

    // The centre of the bright pixels of an image.
    static juce::Point<float> brightCentre (const juce::Image& image)
    {
        // Plain averages of pixel positions; every bright pixel weighs the same.
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 128 && c.getBrightness() > 0.5f)
                {
                    // The half pixel puts each pixel at its centre: a block covering columns 27 to
                    // 32 averages to 30, not 29.5.
                    sx += x + 0.5;
                    sy += y + 0.5;
                    n += 1;
                }
        // With no bright pixel the centre is put far off every expected point, so the nearness
        // checks fail instead of passing by chance near the origin.
        return n > 0 ? juce::Point<float> ((float) (sx / n), (float) (sy / n)) : juce::Point<float> (-100.0f, -100.0f);
    }

    // A filled picture of one colour.
    static juce::Image plainPicture (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        // Clearing with a colour fills every pixel, so any pixel of a widget drawing this picture
        // reads exactly that colour.
        image.clear (image.getBounds(), colour);
        return image;
    }
};

// Where a point at distance r straight above the centre ends up after turning by angle
// (clockwise on screen).
juce::Point<float> turned (juce::Point<float> centre, float r, float angle)
{
    // Angle 0 gives the point straight above; angles grow clockwise because screen y points down.
    // For 1.2π with centre (30, 30) and r 25: sin = -0.588 and cos = -0.809, giving (15.3, 50.2),
    // lower left.
    return { centre.x + r * std::sin (angle), centre.y - r * std::cos (angle) };
}
} // namespace

TEST_F (PageWidget, ImageKnobsTurnThroughTheDefaultArcAboutTheirCentre)
{
    // The case table below assumes the slider's default arc of 1.2π to 2.8π; the asserts stop the
    // test at once if that default differs.
    const float pi = juce::MathConstants<float>::pi;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 10.0);
    const auto rotary = knob.getRotaryParameters();
    ASSERT_FLOAT_EQ (rotary.startAngleRadians, 1.2f * pi);
    ASSERT_FLOAT_EQ (rotary.endAngleRadians, 2.8f * pi);

    PedalsView::ImageKnobLookAndFeel pedalLook (pointerPicture (60));
    SFXView::ImageKnobLookAndFeel rackLook (pointerPicture (60));
    AmpView::KnobLookAndFeel ampLook (pointerPicture (60));

    // For each look the cases cover the range ends; for the pedal look also the middle: 5 of 0..10
    // is proportion 0.5, so 1.2π + 0.5 × 1.6π = 2π, straight up.
    struct Case { juce::LookAndFeel* look; double value; float angle; };
    for (const auto& c : { Case { &pedalLook, 0.0, 1.2f * pi }, Case { &pedalLook, 10.0, 2.8f * pi }, Case { &pedalLook, 5.0, 2.0f * pi },
                           Case { &rackLook, 0.0, 1.2f * pi }, Case { &rackLook, 10.0, 2.8f * pi },
                           Case { &ampLook, 0.0, 1.2f * pi }, Case { &ampLook, 10.0, 2.8f * pi } })
    {
        knob.setLookAndFeel (c.look);
        // Bounds are set again in each case because the amp check further down changes them.
        knob.setBounds (0, 0, 60, 60);
        // No notification is needed: nothing listens to this slider, and the look reads the value
        // when painting.
        knob.setValue (c.value, juce::dontSendNotification);
        // The block's centre lies 25 px above the picture's centre.
        const auto expected = turned ({ 30.0f, 30.0f }, 25.0f, c.angle);
        const auto found = brightCentre (draw (knob));
        EXPECT_NEAR (found.x, expected.x, 1.0f) << c.value;
        EXPECT_NEAR (found.y, expected.y, 1.0f) << c.value;
    }

    // The amp look keeps the picture square and centred in a wide knob: 48 x 48 in 100 x 48.
    knob.setLookAndFeel (&ampLook);
    knob.setBounds (0, 0, 100, 48);
    knob.setValue (5.0, juce::dontSendNotification);
    EXPECT_NEAR (brightCentre (draw (knob)).x, 50.0f, 1.0f);
    // The 60 px picture is drawn at 48 px, scale 0.8, so the block sits 20 px above the centre y
    // of 24, at 4.
    EXPECT_NEAR (brightCentre (draw (knob)).y, 24.0f - 25.0f * 0.8f, 1.0f) << "scaled by 48/60, straight up";
    // Side = min (100, 48) = 48, left edge = (100 - 48) / 2 = 26.
    EXPECT_EQ (PageWidgets::ImageKnobLookAndFeel::imageTarget ({ 0, 0, 100, 48 }, PageWidgets::ImageKnobLookAndFeel::Placement::centredSquare),
               juce::Rectangle<float> (26, 0, 48, 48));
    // The pedal look stretches it over the bounds instead.
    EXPECT_EQ (PageWidgets::ImageKnobLookAndFeel::imageTarget ({ 3, 4, 100, 48 }, PageWidgets::ImageKnobLookAndFeel::Placement::fillBounds),
               juce::Rectangle<float> (3, 4, 100, 48));

    // Without a picture the knob is blank: nothing of the framework's knob shows.
    PedalsView::ImageKnobLookAndFeel empty ({});
    knob.setLookAndFeel (&empty);
    knob.setBounds (0, 0, 60, 60);
    EXPECT_TRUE (isTransparent (draw (knob)));
    // The look-and-feel objects are declared after the knob and so are destroyed before it;
    // clearing it leaves the knob pointing at none of them.
    knob.setLookAndFeel (nullptr);
}

TEST_F (PageWidget, LampMirrorsItsButtonAndClicksIt)
{
    juce::ToggleButton footswitch;
    // Without clicking-toggles-state a click would not flip the footswitch, and the attachment
    // would pass nothing on to joxOn.
    footswitch.setClickingTogglesState (true);
    juce::AudioProcessorValueTreeState::ButtonAttachment attachment (proc.apvts, "joxOn", footswitch);
    PageWidgets::LedImage lamp (plainPicture (juce::Colours::red), footswitch);
    lamp.setSize (20, 20);

    // Set through the parameter, so the change reaches the lamp only via the attachment and the
    // footswitch's toggle state.
    setParameter (proc, "joxOn", 0.0f);
    EXPECT_TRUE (isTransparent (draw (lamp))) << "dark while off";
    setParameter (proc, "joxOn", 1.0f);
    EXPECT_EQ (draw (lamp).getPixelAt (10, 10), juce::Colours::red) << "a host change lights it";

    // A press (any button) clicks the watched button, which reaches the parameter.
    OffscreenWindow window (lamp);
    // A right click (third argument true) while joxOn is 1 must still click the footswitch and
    // turn the parameter to 0.
    window.click ({ 10, 10 }, {}, true);
    pumpMessages();
    EXPECT_EQ (value ("joxOn"), 0.0f);
    window.pause();
    window.click ({ 10, 10 });
    pumpMessages();
    EXPECT_EQ (value ("joxOn"), 1.0f);

    // An empty picture: the lamp must stay blank even while joxOn is 1.
    PageWidgets::LedImage unlit ({}, footswitch);
    unlit.setSize (20, 20);
    EXPECT_TRUE (isTransparent (draw (unlit))) << "no picture, nothing drawn";
}

TEST_F (PageWidget, InvisibleSwitchFlipsItsParameterInOneGesture)
{
    struct Events : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray list;
        // Values are logged with one decimal and gestures as begin and end, all in one ordered
        // list, so the joined string shows whether each value lay inside its own gesture.
        void parameterValueChanged (int, float v) override { list.add (juce::String (v, 1)); }
        void parameterGestureChanged (int, bool starting) override { list.add (starting ? "begin" : "end"); }
    } events;
    auto* parameter = proc.apvts.getParameter ("overdrivePedalVintageMode");
    parameter->addListener (&events);

    juce::Component page;
    page.setSize (100, 100);
    PageWidgets::InvisibleSwitch area (proc.apvts, "overdrivePedalVintageMode");
    page.addAndMakeVisible (area);
    area.setBounds (10, 10, 20, 20);
    OffscreenWindow window (page);
    // Repaint areas recorded while the window was set up are dropped, so the later check sees only
    // what the clicks asked to redraw.
    window.peer().pending.clear();

    const float before = value ("overdrivePedalVintageMode");
    // (20, 20) is the middle of the switch's area, which spans 10 to 30 on both axes.
    window.click ({ 20, 20 });
    EXPECT_NE (value ("overdrivePedalVintageMode"), before);
    window.pause();
    window.click ({ 20, 20 }, {}, true);
    EXPECT_EQ (value ("overdrivePedalVintageMode"), before) << "any button flips it";
    parameter->removeListener (&events);

    // The expected log depends on the starting value: from 0 the first click gives 1.0 and the
    // second 0.0, each inside its own begin and end.
    EXPECT_EQ (events.list.joinIntoString (" "), before > 0.5f ? "begin 0.0 end begin 1.0 end" : "begin 1.0 end begin 0.0 end");
    EXPECT_TRUE (window.peer().pending.containsRectangle ({ 10, 10, 20, 20 })) << "the page redraws the switch's area";
    EXPECT_TRUE (isTransparent (draw (area)));

    // A parameter that is not a switch is left alone.
    PageWidgets::InvisibleSwitch knobArea (proc.apvts, "joxAmount");
    const float amount = value ("joxAmount");
    // mouseDown is called directly with a left-button event; no window or page is needed to show
    // that a parameter other than a switch stays put.
    knobArea.mouseDown (makeMouseEvent (knobArea, {}, juce::ModifierKeys::leftButtonModifier, {}, false));
    EXPECT_EQ (value ("joxAmount"), amount);
}

TEST_F (PageWidget, ImageToggleButtonShowsItsPictureByStateAndInversion)
{
    setParameter (proc, "delayRackStereoMode", 1.0f);
    // Last argument false: the picture shows whatever the value; whenOn and whenOff pass true and
    // so depend on it, whenOff with the sense reversed.
    SFXView::ImageToggleButton always (proc.apvts, "delayRackStereoMode", plainPicture (juce::Colours::red), false);
    SFXView::ImageToggleButton whenOn (proc.apvts, "delayRackStereoMode", plainPicture (juce::Colours::red), true);
    SFXView::ImageToggleButton whenOff (proc.apvts, "delayRackStereoMode", plainPicture (juce::Colours::red), true);
    whenOff.inverted = true;
    for (auto* b : { &always, &whenOn, &whenOff })
        b->setSize (40, 30);

    struct Case { float value; bool always, whenOn, whenOff; };
    for (const auto& c : { Case { 1.0f, true, true, false }, Case { 0.0f, true, false, true } })
    {
        setParameter (proc, "delayRackStereoMode", c.value);
        EXPECT_EQ (always.isPictureShown(), c.always);
        EXPECT_EQ (whenOn.isPictureShown(), c.whenOn);
        EXPECT_EQ (whenOff.isPictureShown(), c.whenOff);
        // Ties isPictureShown to what is painted, not just to the button's own state.
        EXPECT_EQ (isTransparent (draw (whenOff)), ! c.whenOff) << c.value;
    }
    // The picture fills the whole button (a square picture cropped to 40 x 30).
    EXPECT_EQ (draw (always).getPixelAt (1, 1), juce::Colours::red);
    // Opposite corners of the 40 x 30 button are both red, so the 20 x 20 picture is drawn over
    // all of it.
    EXPECT_EQ (draw (always).getPixelAt (38, 28), juce::Colours::red);

    // A click toggles the parameter as one gesture, after the message loop turns.
    OffscreenWindow window (whenOn);
    // The loop left the parameter at 0, so one click must bring it to 1.
    window.click ({ 5, 5 });
    pumpMessages();
    EXPECT_EQ (value ("delayRackStereoMode"), 1.0f);

    // Disabled, it does not.
    whenOn.setEnabled (false);
    window.pause();
    // Still 1 afterwards: a disabled button passes no click to the parameter.
    window.click ({ 5, 5 });
    pumpMessages();
    EXPECT_EQ (value ("delayRackStereoMode"), 1.0f);
}

TEST_F (PageWidget, ImageStateButtonFollowsTheParameterOrItsOverride)
{
    setParameter (proc, "chorusRackPrePost", 0.0f);
    SFXView::ImageStateButton button (proc.apvts, "chorusRackPrePost", plainPicture (juce::Colours::blue), plainPicture (juce::Colours::red));
    button.setSize (30, 30);
    // Blue is the picture for 0, red the one for 1.
    EXPECT_EQ (draw (button).getPixelAt (15, 15), juce::Colours::blue);
    setParameter (proc, "chorusRackPrePost", 1.0f);
    EXPECT_EQ (draw (button).getPixelAt (15, 15), juce::Colours::red);

    button.overrideActive = true;
    button.overrideState = 0;
    EXPECT_EQ (draw (button).getPixelAt (15, 15), juce::Colours::blue) << "the override wins over the parameter";

    // A click still toggles the parameter; the picture stays on the override.
    OffscreenWindow window (button);
    window.click ({ 5, 5 });
    pumpMessages();
    EXPECT_EQ (value ("chorusRackPrePost"), 0.0f);
    EXPECT_EQ (draw (button).getPixelAt (15, 15), juce::Colours::blue);

    // The click left the parameter at 0, so this button has to show its empty off picture and
    // paint nothing.
    SFXView::ImageStateButton noOffPicture (proc.apvts, "chorusRackPrePost", {}, plainPicture (juce::Colours::red));
    noOffPicture.setSize (30, 30);
    EXPECT_TRUE (isTransparent (draw (noOffPicture)));
}

TEST_F (PageWidget, OnOffButtonReadsTheParameterNotItsOwnState)
{
    ScopedUiFeedbackSeams seams;
    OnOffButton button (proc.apvts, "cab2On");
    button.setSize (80, 40);
    EXPECT_TRUE (button.getClickingTogglesState());

    // Counts pure white pixels and strongly red ones (red above 200, green below 40, blue below
    // 70) to tell which label was painted.
    auto textColours = [&]
    {
        const auto image = draw (button);
        int white = 0, red = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                white += c == juce::Colours::white;
                red += c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 70;
            }
        return std::pair<int, int> (white, red);
    };

    setParameter (proc, "cab2On", 0.0f);
    // The toggle state is set opposite to the parameter each time, so the label must come from the
    // parameter.
    button.setToggleState (true, juce::dontSendNotification);
    auto [white, red] = textColours();
    EXPECT_EQ (white, 0);
    EXPECT_GT (red, 20) << "OFF in red, whatever its own toggle state";
    // A pixel near the top edge, away from the label, shows the background fill.
    EXPECT_EQ (draw (button).getPixelAt (40, 2), juce::Colour (0xFF383838)) << "resting fill";

    setParameter (proc, "cab2On", 1.0f);
    button.setToggleState (false, juce::dontSendNotification);
    std::tie (white, red) = textColours();
    EXPECT_GT (white, 10) << "ON in white";
    EXPECT_EQ (red, 0);

    // With an id the apvts does not have, the button reports off.
    OnOffButton missing (proc.apvts, "noSuchParameter");
    EXPECT_FALSE (missing.parameterIsOn());
}

TEST_F (PageWidget, CabMenusUseTheLightFontAndTheComboOpensItsOwnersMenu)
{
    CabView::CabViewLNF look;
    const auto font = look.getPopupMenuFont();
    EXPECT_EQ (font.getHeight(), 18.0f);
    // The typeface is compared only when the light face is available; the height is checked either
    // way.
    if (auto light = getMontserratLightTypeface())
    {
        EXPECT_EQ (font.getTypefacePtr(), light);
    }

    PageWidgets::MenuComboBox box;
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    box.setBounds (0, 0, 200, 40);
    int presses = 0;
    // onPress counts every route that would open a list: the click below and a direct showPopup
    // call.
    box.onPress = [&] { ++presses; };

    OffscreenWindow window (box);
    window.click ({ 100, 20 });
    pumpMessages();
    EXPECT_EQ (presses, 1);
    EXPECT_FALSE (box.isPopupActive()) << "its own list never opens";
    // Even a direct request for the popup goes to onPress and leaves the box's own list closed.
    box.showPopup();
    EXPECT_EQ (presses, 2);
    EXPECT_FALSE (box.isPopupActive());
}
