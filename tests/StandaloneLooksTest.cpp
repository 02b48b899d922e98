// The standalone window's looks, hover animators, message card and level meter, drawn into
// images with the animators' clock driven by hand.
#include "StandaloneLooks.h"
#include "StandaloneSettings.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

using namespace juce::joxtram_standalone;
using zyrStandaloneStartup::BrandedOkDialog;

namespace
{
// Each test renders into images; the animators read their clock from seams.now, which the tests
// advance by hand before calling timerCallback.
class StandaloneLooks : public JuceTest
{
protected:
    ScopedUiFeedbackSeams seams;

    static juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& paint)
    {
        // The last argument clears the image to transparent, so any alpha seen comes from the
        // paint call.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    // Allows one step per channel for rounding in blends and alpha.
    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
            && std::abs (a.getBlue() - b.getBlue()) <= 1 && std::abs (a.getAlpha() - b.getAlpha()) <= 1;
    }

    // The highest alpha of any pixel, used to tell how strongly text was drawn.
    static int maxAlpha (const juce::Image& image)
    {
        int result = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());
        return result;
    }

    // A mouse event at (1, 1) inside the component, enough for the animators' enter and exit
    // handlers.
    juce::MouseEvent mouseAt (juce::Component& c) { return makeMouseEvent (c, { 1.0f, 1.0f }, {}, { 1.0f, 1.0f }, false); }
};
} // namespace

TEST_F (StandaloneLooks, PaletteHoldsItsFifteenColours)
{
    const std::pair<juce::Colour, juce::uint32> colours[] {
        { StandalonePalette::barBackground, 0xFF161616 }, { StandalonePalette::text, 0xFFE6E7E8 },
        { StandalonePalette::panelBackground, 0xFF1A1A1A }, { StandalonePalette::cardFill, 0xFF2A2A2A },
        { StandalonePalette::buttonFill, 0xFF2D2D2D }, { StandalonePalette::buttonHover, 0xFF4C4C4C },
        { StandalonePalette::controlFill, 0xFF282828 }, { StandalonePalette::accent, 0xFFD368AC },
        { StandalonePalette::danger, 0xFF952020 }, { StandalonePalette::dangerHover, 0xFFB03030 },
        { StandalonePalette::meterText, 0xFFE6E7E8 }, { StandalonePalette::meterHot, 0xFF952020 },
        { StandalonePalette::labelText, 0xFFE6E7E8 }, { StandalonePalette::dimText, 0xFF8A8A8A },
        { StandalonePalette::menuBackground, 0xFF282828 },
    };
    // Checks each palette colour against its exact ARGB value.
    for (const auto& [colour, argb] : colours)
        EXPECT_EQ (colour.getARGB(), argb);
}

TEST_F (StandaloneLooks, ButtonFillFollowsDangerHoverPressAndEnablement)
{
    struct Case
    {
        const char* name;
        bool dangerOn, dangerOff, toggled;
        double dangerAlpha;   // < 0: no property
        double hover;         // < 0: no animator value
        bool highlighted, down, enabled;
        juce::uint32 expected;
    };
    // With no zyr_hover_alpha property, a highlighted button counts as fully hovered. Otherwise
    // the property blends buttonFill towards buttonHover, so 0.5 lands between 0x2D and 0x4C at
    // 0x3C. Pressed lifts the fill to 0x52.
    const Case cases[] {
        { "at rest", false, false, false, -1, 0.0, false, false, true, 0xFF2D2D2D },
        { "under the mouse", false, false, false, -1, 1.0, true, false, true, 0xFF4C4C4C },
        { "half-way through a hover fade", false, false, false, -1, 0.5, true, false, true, 0xFF3C3C3C },
        { "no animator: highlighted counts as hovered", false, false, false, -1, -1, true, false, true, 0xFF4C4C4C },
        { "pressed: a step towards white", false, false, false, -1, -1, false, true, true, 0xFF525252 },
        { "danger when on, on", true, false, true, -1, 0.0, false, false, true, 0xFF952020 },
        { "danger when on, off", true, false, false, -1, 0.0, false, false, true, 0xFF2D2D2D },
        { "danger when off, off", false, true, false, -1, 0.0, false, false, true, 0xFF952020 },
        { "both danger flags, on", true, true, true, -1, 0.0, false, false, true, 0xFF952020 },
        { "both danger flags, off", true, true, false, -1, 0.0, false, false, true, 0xFF952020 },
        { "danger hovered", true, false, true, 1.0, 1.0, true, false, true, 0xFFB03030 },
        { "danger half faded", false, true, false, 0.5, 0.0, false, false, true, 0xFF612626 },
        { "disabled REC faded out: grey, dimmed", true, true, false, 0.0, 0.0, false, false, false, 0x732D2D2D },
        { "disabled: no hover", false, false, false, -1, 1.0, true, false, false, 0x732D2D2D },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("REC");
        auto& props = button.getProperties();
        // Danger applies when dangerWhenOn meets a toggled button or dangerWhenOff an untoggled
        // one, so both flags give danger either way. zyr_danger_alpha then weighs it: 0.5 blends
        // 0x2D2D2D and 0x952020 into 0x612626.
        if (c.dangerOn)           props.set ("dangerWhenOn", true);
        if (c.dangerOff)          props.set ("dangerWhenOff", true);
        if (c.dangerAlpha >= 0.0) props.set ("zyr_danger_alpha", c.dangerAlpha);
        if (c.hover >= 0.0)       props.set ("zyr_hover_alpha", c.hover);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Disabled buttons take alpha 0x73 (115 of 255) and ignore hover; with zyr_danger_alpha at
        // 0, the danger colour is gone too.
        button.setEnabled (c.enabled);

        EXPECT_TRUE (near (ButtonLookAndFeel::fillFor (button, c.highlighted, c.down), juce::Colour (c.expected)))
            << ButtonLookAndFeel::fillFor (button, c.highlighted, c.down).toDisplayString (true).toStdString();
    }

    // A disabled parent disables the hover and dims the fill too.
    juce::Component parent;
    juce::TextButton child ("SETTINGS");
    parent.addChildComponent (child);
    child.getProperties().set ("zyr_hover_alpha", 1.0);
    // Disabling only the parent is enough, because a JUCE component counts as disabled when any
    // parent is.
    parent.setEnabled (false);
    EXPECT_EQ (getHoverAmount (child, true), 0.0f);
    // 115 is the same dimmed alpha as the disabled cases above.
    EXPECT_EQ (ButtonLookAndFeel::fillFor (child, true, false).getAlpha(), 115);
}

TEST_F (StandaloneLooks, ButtonsDrawRoundedWithDimmedTextWhenDisabled)
{
    ButtonLookAndFeel lnf;
    juce::TextButton button ("REC");
    button.setSize (112, 32);

    // The background colour argument is empty, yet the centre pixel still shows buttonFill.
    const auto fill = paintInto (112, 32, [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, button, {}, false, false); });
    EXPECT_EQ (fill.getPixelAt (56, 16).getARGB(), 0xFF2D2D2Du);
    // The top-left pixel stays transparent because the rectangle's corners are rounded.
    EXPECT_EQ (fill.getPixelAt (0, 0).getAlpha(), 0) << "corners are rounded";

    const auto textEnabled = paintInto (112, 32, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
    button.setEnabled (false);
    const auto textDisabled = paintInto (112, 32, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
    EXPECT_EQ (maxAlpha (textEnabled), 255);
    EXPECT_GT (maxAlpha (textDisabled), 0);
    // Disabled text is still drawn, but at no more than 102, 40% of 255.
    EXPECT_LE (maxAlpha (textDisabled), 102);
}

TEST_F (StandaloneLooks, HoverFadesLinearlyFromWhereverItStood)
{
    juce::TextButton button;
    attachHoverAnimator (button);
    auto* animator = findHoverAnimator (button);
    ASSERT_NE (animator, nullptr);
    // Attaching sets the property to 0 before any mouse event.
    EXPECT_EQ ((double) button.getProperties()["zyr_hover_alpha"], 0.0);

    // A second attach finds the existing animator and adds no other.
    attachHoverAnimator (button);
    EXPECT_EQ (findHoverAnimator (button), animator) << "one animator per component";

    animator->mouseEnter (mouseAt (button));
    EXPECT_TRUE (animator->isTimerRunning());
    seams.now += 75;
    animator->timerCallback();
    // Half way after 75 ms: the fade to 1 is linear over 150 ms.
    EXPECT_NEAR ((double) button.getProperties()["zyr_hover_alpha"], 0.5, 1e-6);
    // The property value is returned even though highlight is passed as false.
    EXPECT_NEAR (getHoverAmount (button, false), 0.5f, 1e-6f);

    // Leaving half-way fades out from 0.5, not from 1.
    animator->mouseExit (mouseAt (button));
    seams.now += 75;
    animator->timerCallback();
    // 75 ms of fading out from 0.5 lands at 0.25, so a fade keeps its 150 ms length and scales
    // from its starting value.
    EXPECT_NEAR (animator->getCurrent(), 0.25f, 1e-6f);
    seams.now += 80;
    animator->timerCallback();
    // 80 ms more passes the end, and the value stops at 0.
    EXPECT_EQ (animator->getCurrent(), 0.0f);
    EXPECT_FALSE (animator->isTimerRunning()) << "the timer stops at the end of the fade";
}

TEST_F (StandaloneLooks, RealPointerMovesStartTheFade)
{
    juce::TextButton button ("LIVE");
    button.setSize (112, 32);
    attachHoverAnimator (button);
    // The window routes real pointer moves to the button, so enter and exit come from JUCE instead
    // of direct calls.
    OffscreenWindow window (button);

    window.move ({ 50.0f, 16.0f });
    // 150 ms is a whole fade, so one callback reaches the end.
    seams.now += 150;
    findHoverAnimator (button)->timerCallback();
    EXPECT_EQ (getHoverAmount (button, false), 1.0f);

    window.move ({ 200.0f, 200.0f });
    seams.now += 150;
    findHoverAnimator (button)->timerCallback();
    // Once an animator value exists, the highlight passed as true is ignored.
    EXPECT_EQ (getHoverAmount (button, true), 0.0f) << "the animator's value counts, not the highlight";
}

TEST_F (StandaloneLooks, CardButtonFadeIsEased)
{
    juce::TextButton button ("OK");
    EXPECT_EQ (zyrStandaloneStartup::getStartupHoverAmount (button), 0.0f) << "no animator, no mouse";

    zyrStandaloneStartup::attachStartupHoverAnimator (button);
    auto* animator = zyrStandaloneStartup::findStartupHoverAnimator (button);
    ASSERT_NE (animator, nullptr);
    // The startup animator uses a different property, so the window's hover lookup finds none.
    EXPECT_EQ (findHoverAnimator (button), nullptr) << "the card's button has its own property";

    animator->mouseEnter (mouseAt (button));
    seams.now += 30;
    // 30 ms of a 150 ms fade gives t = 0.2; smoothstep 3t²−2t³ gives 0.12−0.016 = 0.104.
    animator->timerCallback();
    EXPECT_NEAR (zyrStandaloneStartup::getStartupHoverAmount (button), 0.104f, 1e-5f) << "smoothstep of 0.2";
    seams.now += 45;
    animator->timerCallback();
    // 75 ms gives t = 0.5, where smoothstep is also 0.5.
    EXPECT_NEAR (zyrStandaloneStartup::getStartupHoverAmount (button), 0.5f, 1e-5f);

    button.setEnabled (false);
    // Disabling drops the amount to 0 at once, whatever the animator holds.
    EXPECT_EQ (zyrStandaloneStartup::getStartupHoverAmount (button), 0.0f);
}

TEST_F (StandaloneLooks, MessageCardGeometry)
{
    struct Case { int w, h; juce::Rectangle<int> card, ok; };
    // The card is the window less 32 px each side, at most 480 x 190 and at least 260 x 156,
    // centred: (992−480)/2 = 256 and (769−190)/2 rounds down to 289. The 128 x 32 OK button is
    // centred across the card with its bottom 16 px above the card's: 289 + 190 − 16 − 32 = 431.
    const Case cases[] {
        { 992, 769, { 256, 289, 480, 190 }, { 432, 431, 128, 32 } },   // the standalone window
        { 500, 250, { 32, 32, 436, 186 }, { 186, 170, 128, 32 } },
        { 300, 200, { 20, 22, 260, 156 }, { 86, 130, 128, 32 } },
        { 100, 100, { -80, -28, 260, 156 }, { -14, 80, 128, 32 } },     // keeps its minimum size
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        BrandedOkDialog dialog ("Recording error", "Something happened.", {});
        dialog.setSize (c.w, c.h);
        EXPECT_EQ (BrandedOkDialog::cardBounds (c.w, c.h), c.card);
        EXPECT_EQ (dialog.getOkButton().getBounds(), c.ok);
    }

    BrandedOkDialog dialog ("Recording error", "Something happened.", {});
    dialog.setSize (992, 769);
    const auto image = paintInto (992, 769, [&] (juce::Graphics& g) { dialog.paintEntireComponent (g, false); });
    // Outside the card, the window is covered by a translucent black veil.
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0x94000000u) << "the veil";
    EXPECT_EQ (image.getPixelAt (266, 470).getAlpha(), 255) << "the card is opaque";
    // (266, 300) is near the card's top and (266, 470) near its bottom, so the fill grows darker
    // downwards.
    EXPECT_GT (image.getPixelAt (266, 300).getRed(), image.getPixelAt (266, 470).getRed()) << "lighter at the top";
}

TEST_F (StandaloneLooks, MessageCardClosesOnOkReturnAndEscapeWithoutModifiers)
{
    int closes = 0;
    // The callback counts closes; keyPressed returns true only for keys it handles.
    BrandedOkDialog dialog ("T", "M", [&] { ++closes; });
    EXPECT_TRUE (dialog.getWantsKeyboardFocus());

    struct Key { juce::KeyPress key; bool closes; };
    // Return and Escape close only with no modifiers held; the other keys are not consumed.
    const Key keys[] {
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress ('a'), false },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.key.getTextDescription().toStdString());
        const auto before = closes;
        EXPECT_EQ (dialog.keyPressed (k.key), k.closes);
        EXPECT_EQ (closes - before, k.closes ? 1 : 0);
    }

    dialog.getOkButton().triggerClick();
    pumpMessages();
    // Two closes come from keys and one from the button; triggerClick is delivered through a
    // posted message, so messages are pumped before counting.
    EXPECT_EQ (closes, 3);
}

TEST_F (StandaloneLooks, LevelMeterLightsSevenSegmentsTheLastOneRed)
{
    SettingsLookAndFeel lnf;
    // Seven segments share 78 px with 5 px gaps from x = 1. Segment i starts at 1 + i·(78/7 + 5)
    // and its centre is half a segment, 78/14, further on. Seven segments plus six gaps take 78 +
    // 30 = 108 px, ending at 109 inside the 110 px image.
    const auto segmentCentre = [] (int i) { return juce::Point<int> (1 + (int) ((float) i * (78.0f / 7.0f + 5.0f) + 78.0f / 14.0f), 12); };

    // Levels outside 0..1 clamp: −1 and 0 light none, and 2 lights all seven, as 0.93 does.
    for (const auto& [level, lit] : { std::pair<float, int> { -1.0f, 0 }, { 0.0f, 0 }, { 0.5f, 4 }, { 0.93f, 7 }, { 2.0f, 7 } })
    {
        SCOPED_TRACE (level);
        EXPECT_EQ (SettingsLookAndFeel::litMeterSegments (level), lit);
        const auto image = paintInto (110, 24, [&] (juce::Graphics& g) { lnf.drawLevelMeter (g, 110, 24, level); });

        for (int i = 0; i < 7; ++i)
        {
            const auto expected = i >= lit ? StandalonePalette::controlFill
                                           : (i == 6 ? StandalonePalette::meterHot : StandalonePalette::meterText);
            const auto p = segmentCentre (i);
            EXPECT_EQ (image.getPixelAt (p.x, p.y), expected) << "segment " << i;
        }
    }

    // Quiet levels are lifted: a cube root.
    EXPECT_NEAR (StandaloneInputLevelMeter::displayedLevel (0.001f), 0.1f, 1e-5f);
    // Silence maps to 0.0215443, the cube root of 1e-5, not to 0.
    EXPECT_NEAR (StandaloneInputLevelMeter::displayedLevel (0.0f), 0.0215443f, 1e-5f);
}

TEST_F (StandaloneLooks, AHiddenLevelMeterShowsNothing)
{
    juce::AudioDeviceManager dm;
    // A default device manager with no device opened.
    StandaloneInputLevelMeter meter (dm);
    EXPECT_TRUE (meter.isTimerRunning());
    // The meter starts polling every 50 ms as soon as it is constructed.
    EXPECT_EQ (meter.getTimerInterval(), 50);

    meter.timerCallback();
    // The meter is never shown, so a tick leaves its shown level at 0.
    EXPECT_EQ (meter.getShownLevel(), 0.0f);
}
