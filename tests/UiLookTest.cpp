// Palette, typefaces and the shared look-and-feels, drawn into images.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "BinaryData.h"
#include "EditorLookAndFeels.h"
#include "Fonts.h"
#include "Palette.h"
#include "SharedLookAndFeels.h"

#include <vector>

namespace
{
// Test fixture whose static helpers render painting into images, so tests can read single pixels
// and compare colours. It adds no state of its own.
class UiLook : public JuceTest
{
protected:
    // A transparent image of the size with what paint draws into it.
    static juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& paint)
    {
        // The last argument clears the image, so any pixel the painting leaves alone reads as
        // alpha 0. Tests rely on this to tell curved corners and skipped drawing apart from fill.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    // Paints a component into a transparent image of its size.
    static juce::Image draw (juce::Component& c)
    {
        // The image takes the component's current size, so a component with zero width or height
        // gives an empty image. The false argument keeps the component's own alpha applied, as on
        // screen.
        return paintInto (c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
    }

    // Blending rounds differently from Colour::overlaidWith: one step per channel is allowed.
    static bool near (juce::Colour a, juce::Colour b)
    {
        // Red, green and blue may each differ by one step, while alpha must match exactly. For
        // example, 0xFF414141 and 0xFF424240 count as near, but alpha 254 against 255 does not.
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
            && std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
    }

};
} // namespace

// Checks that palette colours written as text parse to ARGB values, and that the named palette
// entries hold the values the drawing tests below compare pixels against.
TEST_F (UiLook, PaletteTextsParseWithOrWithoutTheHash)
{
    EXPECT_EQ (Palette::argbFromText ("#FF383838"), 0xFF383838u);
    EXPECT_EQ (Palette::argbFromText ("FF383838"), 0xFF383838u);
    // Only the hex digits "ff383838" are kept from this text, so it parses to the same value as
    // the plain form.
    EXPECT_EQ (Palette::argbFromText ("ff-38 38:38"), 0xFF383838u) << "characters other than digits are skipped";

    EXPECT_EQ (Palette::controlFill.getARGB(), 0xFF383838u);
    EXPECT_EQ (Palette::controlHover.getARGB(), 0xFF4C4C4Cu);
    EXPECT_EQ (Palette::flashGrey.getARGB(), 0xFF7A7A7Au);
    EXPECT_EQ (Palette::hoverShade.getARGB(), 0xFF161616u);
    EXPECT_EQ (Palette::trackDark.getARGB(), 0xFF2D2D2Du);

    // 255 - (255 - 0x4C) * 0.952381 = 84.52, truncated.
    const auto pressed = Palette::pressedFill();
    EXPECT_EQ (pressed.getRed(), 84);
    EXPECT_EQ (pressed.getBlue(), 84);
    EXPECT_EQ (pressed.getAlpha(), 255);
}

// Each damaged buffer below is a full copy of the bold font's bytes with one change. It must be
// refused both by the check and by the factory, which returns null for it.
TEST_F (UiLook, OnlyWellFormedFontBytesReachTheTypefaceFactory)
{
    EXPECT_TRUE (isUsableFontData (BinaryData::MontserratMedium_ttf, (size_t) BinaryData::MontserratMedium_ttfSize));
    EXPECT_TRUE (isUsableFontData (BinaryData::JostBlack_ttf, (size_t) BinaryData::JostBlack_ttfSize));

    std::vector<unsigned char> font (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttf + BinaryData::MontserratBold_ttfSize);
    auto truncated = font;
    truncated.resize (font.size() / 2);
    auto badTag = font;
    // Changing the first byte alters the file's leading signature tag while leaving the rest of
    // the font intact.
    badTag[0] = 'X';
    auto noTables = font;
    // In a TrueType file, bytes 4 and 5 hold the big-endian table count, so zeroing both claims a
    // font with no tables.
    noTables[4] = noTables[5] = 0;
    const std::vector<unsigned char> png (BinaryData::TUNER_ICON_png, BinaryData::TUNER_ICON_png + BinaryData::TUNER_ICON_pngSize);
    // The first 12 bytes are the font's offset table alone, with none of the table records that
    // follow it.
    const std::vector<unsigned char> header (font.begin(), font.begin() + 12);

    struct Case { const char* what; const std::vector<unsigned char>* bytes; };
    for (const auto& c : { Case { "half a font", &truncated }, Case { "another signature", &badTag },
                           Case { "no tables", &noTables }, Case { "a PNG image", &png }, Case { "only the header", &header } })
    {
        EXPECT_FALSE (isUsableFontData (c.bytes->data(), c.bytes->size())) << c.what;
        EXPECT_EQ (createTypefaceFromFontData (c.bytes->data(), c.bytes->size()), nullptr) << c.what;
    }
    // A null pointer with a nonzero size, and a valid pointer with size zero, are both refused.
    EXPECT_FALSE (isUsableFontData (nullptr, 100));
    EXPECT_FALSE (isUsableFontData (font.data(), 0));
}

// Checks that each embedded typeface loads, is shared between calls, and is carried by the font
// getters. It also checks that a null typeface falls back to the default sans-serif face.
TEST_F (UiLook, FontGettersCarryTheEmbeddedTypefacesOrFallBack)
{
    const auto medium = getMontserratMediumTypeface();
    ASSERT_NE (medium, nullptr);
    ASSERT_NE (getMontserratLightTypeface(), nullptr);
    ASSERT_NE (getMontserratBoldTypeface(), nullptr);
    ASSERT_NE (getJostTypeface(), nullptr);
    // The second call hands back the same typeface object, so the typeface is built once and then
    // reused.
    EXPECT_EQ (getMontserratMediumTypeface().get(), medium.get()) << "created once";

    const auto font = getMontserratMediumFont (18.0f);
    EXPECT_EQ (font.getTypefacePtr().get(), medium.get());
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    EXPECT_EQ (getJostFont (21.0f).getTypefacePtr().get(), getJostTypeface().get());

    // The bold getter sets the bold flag as well as carrying the bold typeface; the other getters
    // leave the flag off.
    EXPECT_TRUE (getMontserratBoldFont (16.0f).isBold());
    EXPECT_EQ (getMontserratBoldFont (16.0f).getTypefacePtr().get(), getMontserratBoldTypeface().get());
    EXPECT_FALSE (getMontserratMediumFont (16.0f).isBold());
    EXPECT_FALSE (getMontserratLightFont (16.0f).isBold());
    EXPECT_FALSE (getJostFont (16.0f).isBold());

    // Each call returns its own font.
    auto a = getMontserratMediumFont (18.0f);
    a.setHeight (30.0f);
    EXPECT_FLOAT_EQ (getMontserratMediumFont (18.0f).getHeight(), 18.0f);

    // With no typeface, the font uses the platform's default sans-serif name but keeps the
    // requested bold flag and height.
    const auto fallback = makeFontFromTypeface (nullptr, 15.0f, true);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (fallback.isBold());
    EXPECT_FLOAT_EQ (fallback.getHeight(), 15.0f);
}

// Runs of whitespace become one space and both ends are trimmed. Tabs, newlines, carriage returns
// and the three Unicode space characters below all count as whitespace.
TEST_F (UiLook, WhitespaceIsNormalised)
{
    // U+00A0 is the no-break space, U+2007 the figure space and U+202F the narrow no-break space.
    const juce::String nbsp = juce::String::charToString (0x00A0), figure = juce::String::charToString (0x2007),
                       narrow = juce::String::charToString (0x202F);
    struct Case { juce::String in, out; };
    for (const auto& c : { Case { "", "" }, Case { "   ", "" }, Case { "COBALT  II", "COBALT II" },
                           Case { "\tA\n\r B ", "A B" }, Case { nbsp + "A" + figure + narrow + "B" + nbsp, "A B" },
                           Case { "one", "one" } })
        EXPECT_EQ (normaliseWhitespace (c.in), c.out) << c.in;
}

TEST_F (UiLook, GlobalLookMapsPlainFontsOntoTheEmbeddedTypefaces)
{
    auto& lnf = getZyrGlobalLookAndFeel();
    const auto medium = getMontserratMediumTypeface();

    // A family name with no typeface of its own resolves by style: plain goes to Montserrat Medium
    // and bold to Montserrat Bold.
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Liberation Sans", 14.0f, juce::Font::plain)).get(), medium.get());
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Liberation Sans", 14.0f, juce::Font::bold)).get(), getMontserratBoldTypeface().get());
    // A family name containing Light maps to the light face, and one containing Medium maps to the
    // medium face.
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Something Light", 14.0f, juce::Font::plain)).get(), getMontserratLightTypeface().get());
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font ("Something Medium", 14.0f, juce::Font::plain)).get(), medium.get());
    // A font that already carries an embedded typeface keeps it instead of being remapped.
    EXPECT_EQ (lnf.getTypefaceForFont (getJostFont (18.0f)).get(), getJostTypeface().get()) << "a font's own typeface stays";
    EXPECT_EQ (lnf.getTypefaceForFont (getMontserratLightFont (18.0f)).get(), getMontserratLightTypeface().get());

    juce::Label label;
    label.setFont (getJostFont (23.0f));
    // The label font keeps the label's own height of 23 and its Jost typeface rather than a
    // look-and-feel default.
    const auto labelFont = lnf.getLabelFont (label);
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 23.0f);
    EXPECT_EQ (labelFont.getTypefacePtr().get(), getJostTypeface().get());

    // The popup menu background is the same value as Palette::controlHover, 0xFF4C4C4C.
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFF4C4C4Cu);
    EXPECT_EQ (lnf.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::white);
}

TEST_F (UiLook, TheGlobalLookIsTheDefaultWhileAnEditorNeedsIt)
{
    // The previous default is kept so the end of the test can check it comes back once every
    // scoped object is gone.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    const juce::Font plain (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    {
        ScopedZyrDefaultLookAndFeel outer;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &getZyrGlobalLookAndFeel());
        {
            // The inner object ends at once, yet the global look stays the default because the
            // outer one is still alive.
            ScopedZyrDefaultLookAndFeel inner;
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &getZyrGlobalLookAndFeel()) << "until the last one goes";

        // A font without a typeface of its own now renders in Montserrat.
        EXPECT_EQ (juce::Font (plain).getTypefacePtr().get(), getMontserratMediumTypeface().get());
        // A bold font built while the scope holds also resolves to the embedded bold typeface.
        const juce::Font bold (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold);
        EXPECT_EQ (bold.getTypefacePtr().get(), getMontserratBoldTypeface().get());
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
}

TEST_F (UiLook, DialogLookSizesMenuItemsAndHidesEmptyScrollThumbs)
{
    auto& lnf = getZyrJoxDialogLookAndFeel();
    int w = 0, h = 0;
    // With a standard height of 20, a separator is asked for 10 pixels and a normal item for 28.
    lnf.getIdealPopupMenuItemSize ({}, true, 20, w, h);
    EXPECT_EQ (h, 10);
    lnf.getIdealPopupMenuItemSize ("A preset", false, 20, w, h);
    EXPECT_EQ (h, 28);
    EXPECT_EQ (lnf.getDefaultScrollbarWidth(), 10);

    // The true argument makes the scroll bar vertical.
    juce::ScrollBar bar (true);
    juce::Image image (juce::Image::ARGB, 10, 100, true);
    {
        juce::Graphics g (image);
        // The thumb starts at 10 with size 0, so nothing is drawn at all and the image stays
        // transparent.
        lnf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 10, 0, false, false);
    }
    EXPECT_TRUE (isTransparent (image));
    {
        juce::Graphics g (image);
        // The same image is reused, which works because the first draw left it empty. A thumb of
        // size 40 starting at 10 covers rows 10 to 50, so row 30 is inside it and row 5 is above
        // it.
        lnf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 10, 40, false, false);
    }
    EXPECT_EQ (image.getPixelAt (5, 30).getAlpha(), 0x80) << "the thumb";
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << "no track";
}

TEST_F (UiLook, PresetSelectorButtonCornersOverlaysAndDisabledState)
{
    // The seams fix the clock and report no mouse-over, so hover fades, flashes and transitions do
    // not change the pixels between draws.
    ScopedUiFeedbackSeams seams;
    juce::TextButton button;
    button.setSize (60, 40);
    button.setLookAndFeel (&getPresetSelectorButtonLookAndFeel());

    // With both left corners squared, only the right-hand corners stay curved, and their corner
    // pixels stay transparent.
    button.getProperties().set ("roundTL", false);
    button.getProperties().set ("roundBL", false);
    auto image = draw (button);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255) << "square top-left";
    EXPECT_EQ (image.getPixelAt (0, 39).getAlpha(), 255) << "square bottom-left";
    EXPECT_EQ (image.getPixelAt (59, 0).getAlpha(), 0) << "curved top-right";
    EXPECT_EQ (image.getPixelAt (30, 20).getARGB(), Palette::controlFill.getARGB()) << "resting fill";

    // The expected toggled colour is white at alpha 20 laid over the resting fill. It is compared
    // with near because the renderer's blending may round one step away.
    const auto overlaid = Palette::controlFill.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 20));
    auto centre = [&] { return draw (button).getPixelAt (30, 20); };

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (centre(), overlaid)) << "toggled on: the white overlay";
    button.getProperties().set ("invertToggleOverlay", true);
    EXPECT_EQ (centre().getARGB(), Palette::controlFill.getARGB()) << "inverted: no overlay while on";
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (near (centre(), overlaid)) << "inverted: overlay while off";
    // Suppression takes effect even while inverted and off, where the overlay would otherwise
    // show.
    button.getProperties().set ("suppressToggleOverlay", true);
    EXPECT_EQ (centre().getARGB(), Palette::controlFill.getARGB()) << "suppressed";

    button.getProperties().set ("suppressToggleOverlay", false);
    button.getProperties().set ("invertToggleOverlay", false);
    // The disabled fill is drawn partially transparent, which the centre pixel's alpha shows.
    button.setEnabled (false);
    EXPECT_EQ (centre().getAlpha(), 178) << "disabled fill";

    button.setButtonText ("X");
    // The text is drawn alone into a clear image and the highest alpha of any pixel is taken.
    // Antialiased glyph edges are ignored, and the fully covered glyph pixels give the text
    // colour's alpha.
    auto textAlpha = [&]
    {
        const auto text = paintInto (60, 40, [&] (juce::Graphics& g) { getPresetSelectorButtonLookAndFeel().drawButtonText (g, button, false, false); });
        int most = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                most = juce::jmax (most, (int) text.getPixelAt (x, y).getAlpha());
        return most;
    };
    EXPECT_EQ (textAlpha(), 89) << "disabled text";
    button.setEnabled (true);
    EXPECT_EQ (textAlpha(), 255);
    // Detaches the shared look-and-feel before the button goes out of scope.
    button.setLookAndFeel (nullptr);
}

TEST_F (UiLook, RandoButtonDrawsOnlyUnderTheMouseOrPressed)
{
    ScopedUiFeedbackSeams seams;
    juce::TextButton button;
    button.setSize (60, 30);
    auto& lnf = getRandoButtonLookAndFeel();

    // Calls the background drawing directly with the highlight and pressed flags, so the button's
    // own mouse state plays no part.
    auto background = [&] (bool highlighted, bool down)
    {
        return paintInto (60, 30, [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, button, {}, highlighted, down); });
    };

    EXPECT_TRUE (isTransparent (background (false, false)));
    // A button that was never registered for a hover fade shows the hover colour as soon as it is
    // highlighted.
    EXPECT_EQ (background (true, false).getPixelAt (30, 15).getARGB(), Palette::controlHover.getARGB()) << "unregistered: hover at once";
    EXPECT_EQ (background (false, true).getPixelAt (30, 15).getARGB(), Palette::pressedFill().getARGB());

    // After registration, the hover fade has made no progress on the frozen clock, so a
    // highlighted background still draws nothing.
    addHoverFade (button, false);
    EXPECT_TRUE (isTransparent (background (true, false))) << "registered and not yet faded in";
    // A disabled button draws nothing, even when highlighted and pressed together.
    button.setEnabled (false);
    EXPECT_TRUE (isTransparent (background (true, true)));
}

TEST_F (UiLook, PresetBarArrowsCurveOnlyTheirOuterCorners)
{
    ScopedUiFeedbackSeams seams;
    juce::TextButton button;
    button.setSize (40, 40);
    button.setLookAndFeel (&getMasterPresetCabLikeLookAndFeel());

    struct Case { const char* text; bool leftRound, rightRound; };
    // Only a single < or > counts as an arrow, and the spaces around " > " do not stop it from
    // counting. "<<" and empty text keep all four corners square.
    for (const auto& c : { Case { "<", true, false }, Case { " > ", false, true }, Case { "<<", false, false }, Case { "", false, false } })
    {
        button.setButtonText (c.text);
        const auto image = draw (button);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() == 0, c.leftRound) << "'" << c.text << "' top-left";
        EXPECT_EQ (image.getPixelAt (39, 39).getAlpha() == 0, c.rightRound) << "'" << c.text << "' bottom-right";
    }
    button.setLookAndFeel (nullptr);
}

TEST_F (UiLook, ComboBoxDrawsItsTextAndFlash)
{
    ScopedUiFeedbackSeams seams;
    juce::ComboBox box;
    box.setSize (200, 40);
    auto& lnf = getMasterPresetCabLikeLookAndFeel();

    // Draws the combo box directly at the box's size, with no arrow zone, using the box's current
    // selection.
    auto render = [&]
    {
        return paintInto (200, 40, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, box); });
    };
    // Counts pixels with brightness above 0.8 as text pixels.
    auto whitePixels = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        return n;
    };

    EXPECT_EQ (whitePixels (render()), 0) << "no text, no item";
    box.addItem ("Default", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_GT (whitePixels (render()), 20);

    // Row 3 is near the top edge, so this pixel is the fill and not text.
    const auto resting = render().getPixelAt (100, 3);
    EXPECT_EQ (resting.getARGB(), Palette::controlFill.getARGB());
    // The flash starts at the frozen clock. Moving the clock 50 ms forward must give a fill colour
    // that differs from the resting one.
    triggerClickFlash (box);
    seams.now += 50;
    EXPECT_NE (render().getPixelAt (100, 3).getARGB(), resting.getARGB()) << "flash at its peak";
}

TEST_F (UiLook, AdvancedToggleShowsARunningTransitionColour)
{
    ScopedUiFeedbackSeams seams;
    juce::TextButton button ("SAG");
    button.setSize (80, 30);
    button.setToggleState (true, juce::dontSendNotification);
    auto& lnf = getAdvancedAmpToggleButtonLookAndFeel();

    // Scans rows from the top, left to right, and returns the first fully opaque pixel. If no
    // pixel is opaque, a default-constructed colour comes back.
    auto textColour = [&]
    {
        const auto image = paintInto (80, 30, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
        juce::Colour brightest;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    return image.getPixelAt (x, y);
        return brightest;
    };

    EXPECT_EQ (textColour(), juce::Colours::white);
    // The transition runs from grey to red over 150 ms. With the clock not yet moved, the text
    // shows the transition's start colour instead of the toggled-on white.
    startColourTransition (button, juce::Colour (0xFF6C6E6F), juce::Colours::red, 150);
    EXPECT_EQ (textColour().getARGB(), juce::Colour (0xFF6C6E6F).getARGB()) << "the transition's start, not white";
    // 200 ms is past the 150 ms length, so the transition is over and the on state's white
    // returns.
    seams.now += 200;
    EXPECT_EQ (textColour(), juce::Colours::white) << "after the transition";

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (textColour().getARGB(), 0xFF6C6E6Fu);
    // Forces white text even in the off state.
    button.getProperties().set ("forceWhiteOffText", true);
    EXPECT_EQ (textColour(), juce::Colours::white);
}

TEST_F (UiLook, MasterKnobPointsAtItsValue)
{
    ScopedUiFeedbackSeams seams;
    // The editor's nested knob look-and-feel is built on its own, with no editor around it.
    JoxtramAudioProcessorEditor::MasterKnobLookAndFeel lnf;
    juce::Slider knob;
    knob.setRange (0.0, 1.0);
    knob.setSize (88, 88);

    auto render = [&] (double value)
    {
        knob.setValue (value, juce::dontSendNotification);
        // Every render passes 0 as the slider position; the checks below expect the dot to follow
        // the value set on the knob. The angles are ±3π/4 around straight up.
        return paintInto (88, 88, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 88, 88, 0.0f, -2.3561945f, 2.3561945f, knob); });
    };

    // R = 42, stroke 3, gap 8.4: the body's radius k is 30.6, the dot's diameter 6.12 and
    // its centre k - 0.6 d - 4 from the knob's centre.
    const float cx = 44.0f, cy = 44.0f, dotRadius = 30.6f - 0.6f * 6.12f - 4.0f;
    // Angles are measured clockwise from straight up, so y uses minus cosine because image rows
    // grow downward. With dotRadius about 22.93, angle 0 gives pixel (44, 21) and the start angle
    // gives (28, 60).
    auto dotPixel = [&] (const juce::Image& image, float angle)
    {
        return image.getPixelAt (juce::roundToInt (cx + dotRadius * std::sin (angle)),
                                 juce::roundToInt (cy - dotRadius * std::cos (angle)));
    };

    const auto atMin = render (0.0);
    EXPECT_EQ (dotPixel (atMin, -2.3561945f), juce::Colours::white) << "dot at the start angle";
    EXPECT_NE (dotPixel (atMin, 0.0f), juce::Colours::white);
    // The value arc has no length: on the track's far end there is only grey.
    EXPECT_LT (atMin.getPixelAt (44 + 28, 44 + 28).getBrightness(), 0.5f);

    const auto atMiddle = render (0.5);
    EXPECT_EQ (dotPixel (atMiddle, 0.0f), juce::Colours::white) << "dot straight up";
    // The centre pixel shows the knob body in the same grey as Palette::controlFill.
    EXPECT_EQ (atMiddle.getPixelAt (44, 44).getARGB(), 0xFF383838u) << "body";

    knob.setEnabled (false);
    const auto dimmed = dotPixel (render (0.5), 0.0f);
    // Half-transparent white over the 0x38 body has brightness about (1 + 0.22) / 2 = 0.61, within
    // 0.03.
    EXPECT_NEAR (dimmed.getBrightness(), (1.0f + 0x38 / 255.0f) / 2.0f, 0.03f) << "half-transparent white over the body";
}
