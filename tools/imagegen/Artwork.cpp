/*
 * Draws every bitmap the editor's pages use and lists them by file name. Page backgrounds are
 * drawn on large canvases: 1984 x 1152 pixels at scale 2 for a 992 x 576 page, or 1488 x 1080 at
 * 1.5 for the 992 x 720 header. Drawing is done in page units, and the layout modules supply the
 * control positions, so rings, wells and captions land under the real controls. Lit or switched
 * states come from small overlays whose canvas covers one layout box, drawn with the same helpers
 * and coordinates as the background, so each overlay sits exactly on the unlit picture beneath it.
 * allArtwork ties every file name to its pixel size and the function that draws it.
 */
#include "AmpLayout.h"
#include "Artwork.h"
#include "CabLayout.h"
#include "Draw.h"
#include "HeaderLayout.h"
#include "PedalsLayout.h"
#include "RackLayout.h"

using namespace art;
using juce::Colour;
using juce::ColourGradient;
using juce::Image;
using juce::Justification;
using juce::Path;
using juce::Rectangle;

namespace
{
// Angles are in radians. The pair below gives a sweep of 1.6 pi, which is 288 degrees.
constexpr float pi = juce::MathConstants<float>::pi;
// Rotary range the pages leave on their image knobs.
constexpr float knobStart = 1.2f * pi;
// The end angle lies past 2 pi on purpose: the sweep runs from 1.2 pi to 2.8 pi, crossing zero
// without wrapping to a negative number.
constexpr float knobEnd = 2.8f * pi;
// The delay time knob turns through 270 degrees instead.
constexpr float timeKnobStart = -0.75f * pi;
// This gives a sweep of 1.5 pi, which is 270 degrees, centred on zero.
constexpr float timeKnobEnd = 0.75f * pi;

// This is shorthand so the page code can write rectangles in one short call with float arguments.
Rectangle<float> rf (float x, float y, float w, float h) { return { x, y, w, h }; }

// ---------------------------------------------------------------------------
// Shared page furniture

void pageBase (Graphics& g, float w, float h, int seed)
{
    // Shared by every page: a vertical gradient, then grain, then a radial vignette. The layers
    // must come in this order, because each fill lies over the one before it.
    g.setGradientFill (ColourGradient (col::nearBlack, 0.0f, 0.0f, col::deep, 0.0f, h, false));
    g.fillRect (rf (0, 0, w, h));
    grain (g, rf (0, 0, w, h), seed, 0.035f, false);
    // Vignette.
    ColourGradient v (juce::Colours::transparentBlack, w * 0.5f, h * 0.45f,
                      juce::Colours::black.withAlpha (0.45f), w * 0.5f + w * 0.62f, h * 0.45f, true);
    // The vignette is clear at (w / 2, 0.45 h) and reaches 45% black at a radius of 0.62 w. For a
    // 992-wide page that radius is about 615 px, so only the corners darken fully.
    g.setGradientFill (v);
    g.fillRect (rf (0, 0, w, h));
}

// The box is `width` wide and centred on cx, and size + 4 tall from y. With the defaults, the box
// for caption at cx = 200 spans x 145 to 255 and is 15 px tall.
void caption (Graphics& g, const juce::String& s, float cx, float y, Colour c = col::lightGrey, float size = 11.0f, float width = 110.0f)
{
    text (g, s, rf (cx - width * 0.5f, y, width, size + 4.0f), medium (size), c, Justification::centred, 0.08f);
}

// Scale ring for an image knob whose bounds are (x, y, size, size).
void knobRing (Graphics& g, float x, float y, float size, Colour c, float a0 = knobStart, float a1 = knobEnd, int ticks = 11)
{
    // The ring's centre is the middle of the square, and its radius is 0.47 of its side. An 80 px
    // knob at (100, 40) gets centre (140, 80) and radius 37.6, so the ring hugs the edge of the
    // knob image.
    knobScale (g, x + size * 0.5f, y + size * 0.5f, size * 0.47f, a0, a1, ticks, c, size * 0.07f);
}

// Only the box's width is used as the knob's size, so the ring is round and correct only for
// square knob boxes.
void knobRing (Graphics& g, PageLayout::Box knob, Colour c, float a0 = knobStart, float a1 = knobEnd)
{
    // The two- and three-argument callers get the default angles and 11 ticks through this
    // overload.
    knobRing (g, (float) knob.x, (float) knob.y, (float) knob.w, c, a0, a1);
}

// A caption centred under a knob, `gap` pixels below it.
void captionUnder (Graphics& g, const juce::String& s, PageLayout::Box knob, float gap)
{
    // The caption is centred on the knob's x, and its top is `gap` below the knob's bottom edge.
    // Callers pass a different gap per page to line up one row of captions.
    caption (g, s, area (knob).getCentreX(), area (knob).getBottom() + gap);
}

// ---------------------------------------------------------------------------
// Header (editor background, 992 x 720 at 1.5x)

Image headerBackground()
{
    // 1488 x 1080 pixels at scale 1.5 means everything below is drawn in 992 x 720 page units.
    Canvas cv (1488, 1080, 1.5f);
    auto& g = *cv.g;
    // Seed 11 is passed into the grain; each page passes its own seed.
    pageBase (g, 992, 720, 11);

    // Header strip.
    namespace header = HeaderLayout;
    // The strip's size comes from HeaderLayout, so the strip grows or shrinks with the header the
    // editor lays out.
    const auto strip = rf (0, 0, header::width, header::height);
    g.setGradientFill (ColourGradient (Colour (0xff242424), 0, 0, Colour (0xff191919), 0, strip.getBottom(), false));
    g.fillRect (strip);
    grain (g, strip, 12, 0.03f, true);
    // A black line on the strip's last pixel row, with a faint white line one row above it, gives
    // the bottom edge a bevel.
    hairline (g, 0, strip.getBottom() - 0.5f, strip.getRight(), strip.getBottom() - 0.5f, juce::Colours::black.withAlpha (0.8f));
    hairline (g, 0, strip.getBottom() - 1.5f, strip.getRight(), strip.getBottom() - 1.5f, juce::Colours::white.withAlpha (0.05f));

    // The wordmark and its underline span from the input-gain control's left edge to the gate
    // threshold's right edge. Moving either control in the layout moves them too.
    const auto input = area (header::serving (ParameterIds::inputGain).bounds);
    const auto gate = area (header::serving (ParameterIds::gateThreshold).bounds);

    // Wordmark above the input section.
    text (g, "JOXTRAM", rf (input.getX(), 6, gate.getRight() - input.getX(), 24), jost (21.0f), col::cream, Justification::centredLeft, 0.22f);
    // The underline sits at y = 31, just under the 24-tall text box that starts at y = 6, which
    // ends at 30.
    hairline (g, input.getX(), 31, gate.getRight(), 31, col::pink.withAlpha (0.55f), 1.0f);

    // Recessed wells behind the master knobs and their captions.
    for (const auto& control : header::controls)
    {
        // Only knob controls get a well; other kinds in the same list are skipped.
        if (control.kind != header::Kind::knob)
            continue;
        // Each well is the knob's box inset by 4 px. The ring below has a fixed radius of 43 and
        // sweeps 270 degrees with 9 ticks, whatever the box's size.
        const auto knob = area (control.bounds);
        recess (g, knob.reduced (4), 40.0f, Colour (0xff151515));
        knobScale (g, knob.getCentreX(), knob.getCentreY(), 43.0f, -0.75f * pi, 0.75f * pi, 9, col::greyLo, 3.0f);
    }
    // Meter slots.
    for (const auto* meter : header::meters)
        recess (g, area (meter->bounds).expanded (3), 5.0f, Colour (0xff121212));

    // Tab rail and preset bar bed.
    const auto tabs = area (header::tabs.front()->bounds).getUnion (area (header::tabs.back()->bounds));
    // The rail covers the smallest rectangle that holds both the first and the last tab's box,
    // widened by 12 px sideways and 4 px up and down.
    recess (g, tabs.expanded (12, 4), 12.0f, Colour (0xff1a1a1a));
    recess (g, area (header::presetBar.bounds).expanded (4), 15.0f, Colour (0xff141414));
    // Logo / TUNER / mono-stereo block: around TUNER and MO/ST.
    const auto buttons = area (header::tuner.bounds).getUnion (area (header::monoStereo.bounds));
    // One bed is drawn around both buttons: it is the union of the two boxes, widened by 6 px
    // sideways and 4 px vertically.
    recess (g, buttons.expanded (6, 4), 14.0f, Colour (0xff1a1a1a));

    // Screws in the header corners.
    for (auto p : { juce::Point<float> (14, 14), { 978, 14 }, { 14, 130 }, { 978, 130 } })
        screw (g, p.x, p.y, 5.0f, 0.6f);
    // The screws sit 14 px in from each side (992 − 14 = 978). The lower pair is at y = 130,
    // inside the header strip.
    return cv.image;
}

// ---------------------------------------------------------------------------
// Pedals page (992 x 576 at 2x)

struct PedalLook
{
    // accent colours the top band, the title's sub-line and the lamp; face fills the enclosure
    // itself.
    Colour accent;
    Colour face;
};

// The shadow, the panel and then the grain are layered in that order; the grain is inset by 6 px
// so it stays off the panel's rim.
void pedalEnclosure (Graphics& g, Rectangle<float> r, const PedalLook& look, int seed)
{
    softShadow (g, r, 18.0f, 14.0f, 0.9f, 6.0f);
    panel (g, r, 18.0f, look.face, 1.5f);
    grain (g, r.reduced (6.0f), seed, 0.05f, true);
    // Accent band across the top and a thin line under the controls area.
    g.setColour (look.accent.withAlpha (0.85f));
    // The accent band is 4 px tall, starts 10 px below the top and is inset 14 px at each side.
    // The upper screws at y + 24 sit clear below it.
    g.fillRoundedRectangle (rf (r.getX() + 14, r.getY() + 10, r.getWidth() - 28, 4), 2.0f);
    // The four screws sit 12 px in from the sides. Seed is added to the last argument, so each
    // pedal's screws are drawn with a different value there.
    for (auto p : { juce::Point<float> (r.getX() + 12, r.getY() + 24), { r.getRight() - 12, r.getY() + 24 },
                    { r.getX() + 12, r.getBottom() - 12 }, { r.getRight() - 12, r.getBottom() - 12 } })
        screw (g, p.x, p.y, 4.0f, 0.3f + (float) seed);
}

// The name takes the first 44 px of r. The kind line takes the 16 px right after it, brightened
// from the accent colour.
void pedalTitle (Graphics& g, Rectangle<float> r, const juce::String& name, const juce::String& kind, Colour accent)
{
    text (g, name, r.withHeight (44), jost (42.0f), col::cream, Justification::centred, 0.12f);
    text (g, kind, r.withTrimmedTop (44).withHeight (16), light (12.0f), accent.brighter (0.2f), Justification::centred, 0.35f);
}

namespace pedals = PedalsLayout;

// Where each pedal's lamp sits: in the middle of its picture, SHI's 6 px above.
juce::Point<float> lampCentre (pedals::Pedal pedal)
{
    // Both the background and pedalLed take the lamp's position from here, so the lit overlay
    // falls exactly on the unlit lamp. The lamps table is indexed by the pedal's value.
    const auto centre = area (pedals::lamps[(size_t) pedal]->bounds).getCentre();
    return pedal == pedals::shi ? centre.translated (0.0f, -6.0f) : centre;
}

// The three pedals are placed at fixed x ranges: 52–288, 368–624 and 696–952, all from y = 32 and
// 512 tall. Their controls, however, come from PedalsLayout.
Image pedalsBackground()
{
    // 1984 x 1152 pixels at scale 2 gives 992 x 576 page units, the same as the other pages.
    Canvas cv (1984, 1152, 2.0f);
    auto& g = *cv.g;
    pageBase (g, 992, 576, 21);

    // Board rails behind the pedals.
    for (float y : { 70.0f, 300.0f, 500.0f })
    {
        // Each rail is 18 px tall with a 1 px light line on top. They are drawn before the
        // enclosures, so the pedals hide the middle of each rail.
        g.setColour (Colour (0xff101010));
        g.fillRect (rf (0, y, 992, 18));
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (rf (0, y, 992, 1));
    }

    // KAMI: compressor.
    const PedalLook kami { col::pink, Colour (0xff2a2a2c) };
    // The compressor's enclosure is 236 wide, narrower than the other two (256), since it holds
    // only two knobs.
    pedalEnclosure (g, rf (52, 32, 236, 512), kami, 31);
    // Knob positions are looked up by parameter id, so the rings follow the controls wherever the
    // layout puts them.
    const auto compKnob = pedals::serving (ParameterIds::compPedalCompression).bounds;
    const auto outputKnob = pedals::serving (ParameterIds::compPedalOutput).bounds;
    knobRing (g, compKnob, col::greyHi);
    knobRing (g, outputKnob, col::greyHi);
    captionUnder (g, "COMP", compKnob, 5);
    captionUnder (g, "OUTPUT", outputKnob, 5);
    // The background draws each footswitch with `false`; pedalToggle draws the `true` state over
    // the same picture area.
    footswitch (g, area (pedals::pictureArea (*pedals::footswitches[pedals::kami])), false);
    const auto kamiLamp = lampCentre (pedals::kami);
    // The lamp is drawn unlit here, with radius 10; pedalLed draws it lit with the same radius.
    lamp (g, kamiLamp.x, kamiLamp.y, 10, col::pink, false);
    text (g, "ON", rf (kamiLamp.x + 34, kamiLamp.y - 8, 60, 16), medium (11.0f), col::greyLo, Justification::centredLeft, 0.1f);
    // The compressor's title sits at y = 304, higher than the other two titles at y = 448.
    pedalTitle (g, rf (52, 304, 236, 64), "KAMI", "COMPRESSOR", kami.accent);
    hairline (g, 80, 384, 260, 384, col::pink.withAlpha (0.35f));

    // RAIJU: overdrive.
    const PedalLook raiju { col::red, Colour (0xff2c2a2a) };
    // The overdrive pedal's enclosure and knobs follow; this pedal has four knobs.
    pedalEnclosure (g, rf (368, 32, 256, 512), raiju, 41);
    const auto driveKnob = pedals::serving (ParameterIds::overdrivePedalDrive).bounds;
    const auto toneKnob = pedals::serving (ParameterIds::overdrivePedalTone).bounds;
    const auto volumeKnob = pedals::serving (ParameterIds::overdrivePedalVolume).bounds;
    const auto biteKnob = pedals::serving (ParameterIds::overdrivePedalBite).bounds;
    // All four knobs get the same default 288-degree ring.
    for (const auto knob : { driveKnob, toneKnob, volumeKnob, biteKnob })
        knobRing (g, knob, col::greyHi);
    captionUnder (g, "DRIVE", driveKnob, 3);
    captionUnder (g, "VOLUME", volumeKnob, 3);
    captionUnder (g, "TONE", toneKnob, 3);
    captionUnder (g, "BITE", biteKnob, 3);
    const auto raijuLamp = lampCentre (pedals::raiju);
    lamp (g, raijuLamp.x, raijuLamp.y, 11, col::red, false);
    // The two labels sit to the left of the switch, right-aligned and ending 6 px before it:
    // VINTAGE level with its top and MODERN 32 px lower.
    const auto modeSwitch = area (pedals::modeSwitch.bounds);
    // The background shows the toggle in its `true` position; odSwitchModern draws the `false`
    // position as an overlay.
    batToggle (g, modeSwitch, true);
    text (g, "VINTAGE", rf (modeSwitch.getX() - 80, modeSwitch.getY(), 74, 16), medium (10.0f), col::greyHi, Justification::centredRight, 0.08f);
    text (g, "MODERN", rf (modeSwitch.getX() - 80, modeSwitch.getY() + 32, 74, 16), medium (10.0f), col::greyHi, Justification::centredRight, 0.08f);
    footswitch (g, area (pedals::pictureArea (*pedals::footswitches[pedals::raiju])), false);
    pedalTitle (g, rf (368, 448, 256, 64), "RAIJU", "OVERDRIVE", raiju.accent);

    // SHI: parallel drive.
    const PedalLook shi { col::cream, Colour (0xff29292b) };
    // The third pedal has three knobs; its FREQ caption is placed by hand rather than under the
    // knob.
    pedalEnclosure (g, rf (696, 32, 256, 512), shi, 51);
    const auto shiDriveKnob = pedals::serving (ParameterIds::joxDriveDb).bounds;
    const auto amountKnob = pedals::serving (ParameterIds::joxAmount).bounds;
    const auto freqKnob = pedals::serving (ParameterIds::joxFreq).bounds;
    for (const auto knob : { shiDriveKnob, amountKnob, freqKnob })
        knobRing (g, knob, col::greyHi);
    captionUnder (g, "DRIVE", shiDriveKnob, 3);
    captionUnder (g, "AMOUNT", amountKnob, 3);
    // FREQ's caption sits beside its knob, under AMOUNT's.
    caption (g, "FREQ", area (amountKnob).getCentreX(), area (freqKnob).getY() + 68);
    // lampCentre moves this pedal's lamp 6 px up from the middle of its box.
    const auto shiLamp = lampCentre (pedals::shi);
    lamp (g, shiLamp.x, shiLamp.y, 10, col::cream, false);
    footswitch (g, area (pedals::pictureArea (*pedals::footswitches[pedals::shi])), false);
    pedalTitle (g, rf (696, 448, 256, 64), "SHI", "PARALLEL DRIVE", shi.accent);
    return cv.image;
}

// The canvas is 121 x 121 at scale 1, so sizes are given in the image's own pixels rather than
// page units.
Image pedalKnob (Colour pointer, Colour cap)
{
    // 121 pixels drawn into 81: design in pixels of the image itself.
    Canvas cv (121, 121, 1.0f);
    // The diameter passed in (121) equals the canvas side, so the knob fills the image.
    knobImage (*cv.g, 121.0f, cap, Colour (0xff1d1d1d), pointer, 7.0f, 36, true);
    return cv.image;
}

// Overlay on a page at 2x: the image covers the page rectangle (x, y, w, h).
Canvas pageOverlay (int pw, int ph, float x, float y)
{
    // The canvas is pw x ph pixels at scale 2, placed at page position (x, y). The callers then
    // draw in page coordinates, reusing the same helpers and numbers as the background.
    return Canvas (pw, ph, 2.0f, x, y);
}

// Overlays over a place of a page's layout, at 2x.
Canvas pageOverlay (PageLayout::Box place)
{
    // The pixel size is twice the box: a 56 x 64 place gives a 112 x 128 image.
    return pageOverlay (2 * place.w, 2 * place.h, (float) place.x, (float) place.y);
}

// The same lamp as the background is drawn at the same centre, lit and with a glow of glowRadius.
// The glow is clipped to the lamp's layout box, because the canvas covers only that box.
Image pedalLed (pedals::Pedal pedal, float r, Colour c, float glowRadius)
{
    // The canvas covers the lamp's box, not the point itself; lampCentre may lie off the box's
    // middle for the pedal whose lamp is shifted up.
    auto cv = pageOverlay (pedals::lamps[(size_t) pedal]->bounds);
    const auto centre = lampCentre (pedal);
    lamp (*cv.g, centre.x, centre.y, r, c, true, glowRadius);
    return cv.image;
}

// The footswitch is drawn in its `true` state over the same picture area that pedalsBackground
// used for the `false` state.
Image pedalToggle (pedals::Pedal pedal)
{
    const auto place = pedals::pictureArea (*pedals::footswitches[(size_t) pedal]);
    auto cv = pageOverlay (place);
    footswitch (*cv.g, area (place), true);
    return cv.image;
}

// This draws only the switch's other position; the labels stay on the background.
Image odSwitchModern()
{
    auto cv = pageOverlay (pedals::modeSwitch.bounds);
    // Passing `false` here is the opposite of the background's `true`, so the two images together
    // show both positions.
    batToggle (*cv.g, area (pedals::modeSwitch.bounds), false);
    return cv.image;
}

// ---------------------------------------------------------------------------
// Amp pages (992 x 576 at 2x)

void grille (Graphics& g, Rectangle<float> r, Colour weave, int seed)
{
    // The shadow and dark base are drawn unclipped, before the clip is reduced for the weave.
    softShadow (g, r, 10.0f, 10.0f, 0.8f, 3.0f);
    g.setColour (Colour (0xff121212));
    g.fillRoundedRectangle (r, 10.0f);
    // The clip set below must end before the border is drawn. saveState and restoreState bracket
    // it so the black rim at the end is not cut off.
    g.saveState();
    Path clip;
    clip.addRoundedRectangle (r.reduced (3.0f), 8.0f);
    // Clipping to the grille, inset 3 px with a radius of 8, keeps the weave lines, which run past
    // the rectangle, inside the grille's rounded shape.
    g.reduceClipRegion (clip);
    // d starts at minus the height so that lines entering from the left edge also cover the
    // lower-left corner. For a 896 x 232 grille, d runs from −232 to 893 in steps of 5, which
    // makes 226 pairs of crossing lines.
    for (float d = -r.getHeight(); d < r.getWidth(); d += 5.0f)
    {
        g.setColour (weave.withAlpha (0.35f));
        // Each line runs from the top edge down to the bottom edge, height to the right, so it is
        // a 45-degree diagonal. The second line mirrors it, which forms the cross weave.
        g.drawLine (r.getX() + d, r.getY(), r.getX() + d + r.getHeight(), r.getBottom(), 1.1f);
        g.setColour (weave.withAlpha (0.22f));
        g.drawLine (r.getX() + d + r.getHeight(), r.getY(), r.getX() + d, r.getBottom(), 1.1f);
    }
    grain (g, r, seed, 0.05f, false);
    // The light-to-dark gradient over the whole grille gives it the look of being lit from above;
    // it lies under the clip, so it follows the rounded shape.
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.06f), r.getX(), r.getY(),
                                       juce::Colours::black.withAlpha (0.35f), r.getX(), r.getBottom(), false));
    g.fillRect (r);
    // This puts back the clip saved above, so the border is drawn over the full rectangle.
    g.restoreState();
    g.setColour (juce::Colours::black);
    // The rim is inset 1.5 px with a radius of 9, so its 3 px stroke runs along the edge of the
    // 10-radius base.
    g.drawRoundedRectangle (r.reduced (1.5f), 9.0f, 3.0f);
}

// The plate is split by height into bands: the brand in the top 30% (shifted 8 px down), the model
// from 26% to 78% in a font of 0.46 of the height, and the sub-line from 76% to 92%.
void logoPlate (Graphics& g, Rectangle<float> r, const juce::String& model, const juce::String& sub, Colour accent)
{
    softShadow (g, r, 8.0f, 8.0f, 0.9f, 3.0f);
    panel (g, r, 8.0f, Colour (0xff262626), 1.0f);
    // These bands overlap slightly (26% vs 30%, 76% vs 78%), so the three text lines sit close
    // together.
    text (g, "JOXTRAM", r.withHeight (r.getHeight() * 0.30f).translated (0, 8), bold (13.0f), col::greyHi, Justification::centred, 0.5f);
    text (g, model, r.withTrimmedTop (r.getHeight() * 0.26f).withHeight (r.getHeight() * 0.52f), jost (r.getHeight() * 0.46f), col::cream, Justification::centred, 0.1f);
    // For a 104-tall plate the model font is 47.84 and the sub-line box is about 16.6 tall,
    // starting at 79.
    text (g, sub, r.withTrimmedTop (r.getHeight() * 0.76f).withHeight (r.getHeight() * 0.16f), light (11.0f), accent, Justification::centred, 0.4f);
}

// A raised panel with a 2 px accent line, 16 px in from each side and 8 px below the top.
void controlStrip (Graphics& g, Rectangle<float> r, Colour accent, int seed)
{
    softShadow (g, r, 12.0f, 12.0f, 0.9f, 4.0f);
    panel (g, r, 12.0f, Colour (0xff2b2b2b), 1.5f);
    grain (g, r.reduced (4.0f), seed, 0.04f, true);
    g.setColour (accent.withAlpha (0.8f));
    // The accent line is drawn after the grain, so it is not dulled by it.
    g.fillRect (rf (r.getX() + 16, r.getY() + 8, r.getWidth() - 32, 2));
}

// Both amp pages start from this base; each passes its own seed, and seed + 1 is used for the
// head's grain.
void ampBase (Graphics& g, int seed)
{
    pageBase (g, 992, 576, seed);
    // Tolex-covered head.
    const auto head = rf (24, 16, 944, 464);
    // The head is 944 x 464 at (24, 16), leaving 24 px of page on each side (24 + 944 = 968, 992 −
    // 968 = 24).
    softShadow (g, head, 22.0f, 16.0f, 1.0f, 6.0f);
    g.setColour (Colour (0xff1e1e1e));
    g.fillRoundedRectangle (head, 22.0f);
    grain (g, head, seed + 1, 0.09f, false);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (head, 22.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // A thin light line, 5 px inside the edge with a radius of 18 instead of 22, gives the head a
    // raised rim.
    g.drawRoundedRectangle (head.reduced (5.0f), 18.0f, 1.0f);
    // Hints beside the channel switch and the advanced button (the advanced card covers
    // its hint while it is open).
    const auto channelButton = area (AmpLayout::channelButton), advancedButton = area (AmpLayout::advancedButton);
    // The hint is right-aligned in a box that ends 8 px left of the channel button (x − 104 + 96).
    // It sits 10 px down, so it lines up with a 40-tall button's middle.
    text (g, "CHANNEL", rf (channelButton.getX() - 104, channelButton.getY() + 10, 96, 20), medium (10.0f), col::greyLo,
          Justification::centredRight, 0.2f);
    // This hint starts 12 px right of the advanced button, the same vertical offset.
    text (g, "ADVANCED", rf (advancedButton.getRight() + 12, advancedButton.getY() + 10, 120, 20), medium (10.0f), col::greyLo,
          Justification::centredLeft, 0.2f);
}

// The knobs' scale rings, each with its caption 8 px under it.
void ampKnobRings (Graphics& g, const AmpLayout::Channel& channel, const char* const (&names)[AmpLayout::numKnobs])
{
    // The names parameter is a reference to an array of exactly numKnobs entries, so a names list
    // of any other length does not compile. Captions are size 10 in 70-wide boxes, 8 px under each
    // knob.
    for (int i = 0; i < AmpLayout::numKnobs; ++i)
    {
        const auto knob = channel.knobs[i].bounds;
        knobRing (g, knob, col::greyHi);
        // channel.knobs[i] and names[i] are paired by index, so the names must follow the order of
        // the layout's knobs.
        caption (g, names[i], area (knob).getCentreX(), area (knob).getBottom() + 8, col::lightGrey, 10.0f, 70.0f);
    }
}

// The 7170's pilot lights, POWER and AMP, in its light's picture; the 777's one.
juce::Point<float> powerJewel7170() { const auto a = area (AmpLayout::amp7170.pilotLight); return { a.getX() + 36, a.getY() + 44 }; }
// This is measured from the right edge of the pilot-light box, as POWER's light is measured from
// its left edge: both are 36 px in and 44 px down. The background and the lights overlay both call
// these, so the lit jewels fall on the unlit ones.
juce::Point<float> ampJewel7170() { const auto a = area (AmpLayout::amp7170.pilotLight); return { a.getRight() - 36, a.getY() + 44 }; }
// The single light sits centred in its box, 66 px down.
juce::Point<float> jewel777() { const auto a = area (AmpLayout::amp777.pilotLight); return { a.getCentreX(), a.getY() + 66 }; }

// This background has a grille, a logo plate and then the control strip; the knob rings come from
// AmpLayout::amp7170.
Image amp7170Background()
{
    Canvas cv (1984, 1152, 2.0f);
    auto& g = *cv.g;
    ampBase (g, 61);
    // The grille here is 232 tall, taller than the other amp's 208, and its control strip starts
    // at 296 instead of 280.
    grille (g, rf (48, 40, 896, 232), Colour (0xff6a4a4a), 62);
    // The logo plate is centred on the page: 376 + 240 / 2 = 496, half of 992.
    logoPlate (g, rf (376, 104, 240, 104), "7170", "HIGH GAIN", col::red);

    // The strip spans the head's inner width (48 to 944), and the knob rings are drawn over it.
    controlStrip (g, rf (48, 296, 896, 152), col::red, 63);
    const char* const names[] = { "GAIN", "BLOOM", "BASS", "MID", "TREBLE", "MASTER", "OUTPUT", "PRESENCE", "DEPTH" };
    // The nine names fill AmpLayout::numKnobs; the count is checked at compile time by
    // ampKnobRings.
    ampKnobRings (g, AmpLayout::amp7170, names);
    // The separator sits at x = 182, 10 px left of 192, between the model label and the first
    // knob's column.
    hairline (g, 192 - 10, 316, 192 - 10, 432, juce::Colours::black.withAlpha (0.5f));
    text (g, "7170", rf (64, 352, 110, 30), jost (26.0f), col::red, Justification::centred, 0.08f);
    text (g, "PREAMP / POWER", rf (64, 384, 110, 14), light (9.0f), col::greyLo, Justification::centred, 0.2f);

    // Pilot lights: POWER (standby) and AMP (processing).
    recess (g, area (AmpLayout::amp7170.pilotLight).reduced (2), 10.0f, Colour (0xff181818));
    // Both jewels are drawn unlit with a glow of 0; amp7170Lights draws them lit.
    const auto power = powerJewel7170(), amp = ampJewel7170();
    // The 14 here must match amp7170Lights, or the lit jewel would not cover the unlit one.
    jewel (g, power.x, power.y, 14, col::red, false, 0.0f);
    jewel (g, amp.x, amp.y, 14, col::red, false, 0.0f);
    caption (g, "POWER", power.x, power.y + 34, col::greyHi, 10.0f, 60.0f);
    caption (g, "AMP", amp.x, amp.y + 34, col::greyHi, 10.0f, 60.0f);
    return cv.image;
}

// POWER is always drawn lit; AMP is lit only when ampOn is set. The two calls make the two images
// this page uses.
Image amp7170Lights (bool ampOn)
{
    // The overlay covers the pilot-light box, so the glow radius of 34 is clipped at that box's
    // edges.
    auto cv = pageOverlay (AmpLayout::amp7170.pilotLight);
    auto& g = *cv.g;
    const auto power = powerJewel7170(), amp = ampJewel7170();
    jewel (g, power.x, power.y, 14, col::red, true, 34.0f);
    // With ampOn false, the AMP jewel stays as the background drew it.
    if (ampOn)
        jewel (g, amp.x, amp.y, 14, col::red, true, 34.0f);
    return cv.image;
}

// This page has a shorter grille (208), and its plate sits higher at y = 92.
Image amp777Background()
{
    Canvas cv (1984, 1152, 2.0f);
    auto& g = *cv.g;
    ampBase (g, 71);
    // The weave colour and seed differ from the other amp page, so the two pages' grilles do not
    // look the same.
    grille (g, rf (48, 40, 896, 208), Colour (0xff7a6a72), 72);
    logoPlate (g, rf (376, 92, 240, 104), "777", "CLEAN", col::pink);

    // The strip is 788 wide and ends at x = 828, leaving room on the right for the pilot-light
    // plate.
    controlStrip (g, rf (40, 280, 788, 152), col::pink, 73);
    const char* const names[] = { "VOL 1", "VOL 2", "BASS", "MID", "TREBLE", "MASTER", "OUTPUT", "PRESENCE", "DEPTH" };
    // The volume, bass and other captions follow AmpLayout::amp777's knob order.
    ampKnobRings (g, AmpLayout::amp777, names);
    text (g, "777", rf (56, 296, 72, 24), jost (20.0f), col::pink, Justification::centred, 0.08f);

    // Pilot light plate.
    const auto plate = area (AmpLayout::amp777.pilotLight);
    // The plate is drawn on its own, as a raised panel in the pilot-light box, rather than as a
    // recess like the other amp's.
    softShadow (g, plate, 12.0f, 10.0f, 0.9f, 4.0f);
    panel (g, plate, 12.0f, Colour (0xff2b2b2b), 1.5f);
    const auto light = jewel777();
    // The jewel's radius is 26 here; amp777Light must use the same value.
    jewel (g, light.x, light.y, 26, col::pink, false, 0.0f);
    caption (g, "ON", light.x, light.y + 46, col::greyHi, 11.0f, 60.0f);
    // Screws sit 14 px in from each corner; each gets a different last argument.
    screw (g, plate.getX() + 14, plate.getY() + 14, 4.0f, 0.4f);
    screw (g, plate.getRight() - 14, plate.getY() + 14, 4.0f, 1.2f);
    screw (g, plate.getX() + 14, plate.getBottom() - 14, 4.0f, 2.0f);
    screw (g, plate.getRight() - 14, plate.getBottom() - 14, 4.0f, 0.9f);
    return cv.image;
}

// This redraws the jewel at the same centre, lit, with a glow of 60, on a canvas that covers the
// pilot-light box.
Image amp777Light()
{
    auto cv = pageOverlay (AmpLayout::amp777.pilotLight);
    const auto light = jewel777();
    // The glow is larger than the jewel, so it spreads across the plate but stops at the box's
    // edge.
    jewel (*cv.g, light.x, light.y, 26, col::pink, true, 60.0f);
    return cv.image;
}

// The canvas is 72 x 72 at scale 1, and the whole canvas is given to the knob.
Image ampKnob (Colour cap, Colour skirt, Colour pointer)
{
    // 72 pixels drawn into 48.
    Canvas cv (72, 72, 1.0f);
    // The last argument is `false` here and `true` in pedalKnob; every other value is passed
    // straight through.
    knobImage (*cv.g, 72.0f, cap, skirt, pointer, 5.0f, 28, false);
    return cv.image;
}

// The canvas is 120 x 60 pixels at scale 1.5, which gives 80 x 40 design units.
Image channelIcon (const juce::String& model, Colour accent)
{
    // 120 x 60 drawn into 80 x 40.
    Canvas cv (120, 60, 1.5f);
    auto& g = *cv.g;
    // The body is inset 1 unit on every side, so its outline stays inside the 80 x 40 image.
    const auto r = rf (1, 1, 78, 38);
    g.setColour (Colour (0xcc1c1c1c));
    g.fillRoundedRectangle (r, 12.0f);
    g.setColour (accent.withAlpha (0.9f));
    // The outline is inset a further 0.5 so its 1.5-wide stroke lies fully inside the fill.
    g.drawRoundedRectangle (r.reduced (0.5f), 12.0f, 1.5f);
    // "CH" takes x 6–28 and the model takes 24–76; the boxes overlap by 4, but each text is
    // centred in its own box.
    text (g, "CH", rf (6, 0, 22, 40), medium (9.0f), col::greyHi, Justification::centred, 0.1f);
    text (g, model, rf (24, 0, 52, 40), jost (17.0f), col::cream, Justification::centred, 0.06f);
    return cv.image;
}

// ---------------------------------------------------------------------------
// Cab page (992 x 576 at 2x)

// A fader's column of the EQ card, in page coordinates, and the range of its thumb's
// centre: the bottom of the range, and its top.
float faderX (int band) { return (float) (CabLayout::eqCard.bounds.x + CabLayout::bandCentreX (band)); }
// This is the page y of the lowest thumb centre: the card's top plus the thumb's bottom offset
// from the layout.
const float faderBottom = (float) CabLayout::eqCard.bounds.y + CabLayout::thumbBottom;
// The top of the range lies thumbTravel above the bottom. The ticks and slots below span exactly
// this range.
const float faderTop = faderBottom - CabLayout::thumbTravel;

// The plate and its lamp are drawn from the same calls whether on or off. cabSwitchLit passes
// `true` over the same box, so only the face, the lamp and the label colour change.
void eqPlate (Graphics& g, Rectangle<float> r, const juce::String& label, Colour c, bool on)
{
    // The EQ and UNMUD switches: a plate with a lamp and its name.
    softShadow (g, r.reduced (6.0f), 12.0f, 8.0f, 0.9f, 3.0f);
    // The plate is inset 6 px from its box, so the lit overlay's shadow also stays within the box.
    panel (g, r.reduced (6.0f), 12.0f, on ? Colour (0xff303030) : Colour (0xff262626), 1.2f);
    // The lamp sits 30 px below the box's top and the label 50 px below it.
    lamp (g, r.getCentreX(), r.getY() + 30.0f, 8.0f, c, on);
    text (g, label, rf (r.getX(), r.getY() + 50.0f, r.getWidth(), 24.0f), bold (15.0f),
          on ? col::cream : col::greyLo, Justification::centred, 0.15f);
}

// This page draws the EQ card with its fader slots, the two switches and the lower deck with the
// cab rows.
Image cabBackground()
{
    // 1984 x 1152 pixels at scale 2 gives 992 x 576 page units.
    Canvas cv (1984, 1152, 2.0f);
    auto& g = *cv.g;
    pageBase (g, 992, 576, 81);

    // EQ card.
    const auto card = area (CabLayout::eqCard.bounds);
    // The card's position and size come from CabLayout, so the fader columns below line up with
    // it.
    softShadow (g, card, 16.0f, 14.0f, 0.9f, 5.0f);
    panel (g, card, 16.0f, Colour (0xff262626), 1.5f);
    grain (g, card.reduced (4.0f), 82, 0.035f, true);

    // Group shading: HPF | bells | LPF | UNMUD.
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    // The shading's rectangle is fixed in page units and does not come from the layout.
    g.fillRoundedRectangle (rf (152, 30, 608, 236), 10.0f);
    hairline (g, 840, 34, 840, 262, juce::Colours::black.withAlpha (0.6f), 1.0f);
    hairline (g, 841, 34, 841, 262, juce::Colours::white.withAlpha (0.05f), 1.0f);

    // Each band gets ticks on both sides and a slot. faderX places them at the same x the editor
    // uses.
    for (int i = 0; i < CabLayout::numBands; ++i)
    {
        const float x = faderX (i);
        // Bands 1 to 8 are marked as bells; only they get the lighter middle tick.
        const bool bell = i >= 1 && i <= 8;
        // Scale ticks either side of the slot.
        for (int t = 0; t <= 8; ++t)
        {
            // Nine ticks, t = 0 to 8, are evenly spaced from faderTop to faderBottom; t = 4 falls
            // exactly halfway.
            const float y = faderTop + (faderBottom - faderTop) * (float) t / 8.0f;
            // t = 0, 4 and 8 are major ticks: 9 px long and 1.2 wide, against 5 px and 0.9 for the
            // others.
            const bool major = t % 4 == 0;
            const float len = major ? 9.0f : 5.0f;
            // Only the middle tick of a bell band is cream, so for those bands the middle of the
            // travel stands out.
            const Colour c = (bell && t == 4) ? col::cream.withAlpha (0.7f) : col::greyLo.withAlpha (major ? 0.9f : 0.55f);
            // The ticks start 14 px to either side of the fader's centre, leaving room for the
            // slot and the thumb.
            hairline (g, x - 14 - len, y, x - 14, y, c, major ? 1.2f : 0.9f);
            hairline (g, x + 14, y, x + 14 + len, y, c, major ? 1.2f : 0.9f);
        }
        // The slot is 7 px wide and extends 6 px past each end of the thumb's range, so the thumb
        // at either end stays within it.
        recess (g, rf (x - 3.5f, faderTop - 6, 7, faderBottom - faderTop + 12), 3.5f, Colour (0xff0e0e0e));
    }

    // Section titles beside the switches.
    text (g, "CAB 1", rf (48, 312, 260, 48), jost (34.0f), col::cream, Justification::centredLeft, 0.14f);
    // The underlines are 272 px long: 48–320 under the left title and 672–944 under the right one,
    // which is right-aligned to end at 944.
    hairline (g, 48, 360, 320, 360, col::pink.withAlpha (0.5f));
    text (g, "CAB 2", rf (684, 312, 260, 48), jost (34.0f), col::cream, Justification::centredRight, 0.14f);
    hairline (g, 672, 360, 944, 360, col::pink.withAlpha (0.5f));

    // Both switches are drawn unlit here; cabSwitchLit makes the lit versions with the same label
    // and colour.
    eqPlate (g, area (CabLayout::serving (ParameterIds::cabEqBypass).bounds), "EQ", col::green, false);
    eqPlate (g, area (CabLayout::serving (ParameterIds::unmudOn).bounds), "UNMUD", col::pink, false);

    // Lower deck: the two cab slots and the blend / room column.
    const auto deck = rf (16, 384, 960, 184);
    // The deck spans 16 to 976 across and 384 to 568 down, 8 px from the page's bottom.
    softShadow (g, deck, 16.0f, 12.0f, 0.9f, 4.0f);
    panel (g, deck, 16.0f, Colour (0xff242424), 1.5f);
    grain (g, deck.reduced (4.0f), 83, 0.03f, true);
    // Each cab's recess holds its VOL, ON, PH and DELAY row (and the captions under the
    // knobs) with 24 px either side and stays clear of the blend and room sliders between
    // them.
    for (const auto& [level, delay] : { std::pair { ParameterIds::cab1Vol, ParameterIds::cab1Delay },
                                       std::pair { ParameterIds::cab2Vol, ParameterIds::cab2Delay } })
    {
        // Each cab's recess runs from 24 px left of its level control to 24 px right of its delay
        // control. It starts 8 px above them and is 32 px taller than the level box, leaving 24 px
        // below for captions.
        const auto first = area (CabLayout::serving (level).bounds), last = area (CabLayout::serving (delay).bounds);
        // The recess width is last.right + 24 − (first.x − 24). For example, with first at x 100
        // and last ending at 400, it spans 76 to 424, which is 348 wide.
        recess (g, rf (first.getX() - 24, first.getY() - 8, last.getRight() + 24 - (first.getX() - 24), first.getHeight() + 32), 14.0f,
                Colour (0xff1c1c1c));
    }
    // Only BLEND gets a label here; it sits 18 px above the slider's box, 14 tall.
    const auto blend = area (CabLayout::serving (ParameterIds::cabBlend).bounds);
    text (g, "BLEND", rf (blend.getX(), blend.getY() - 18, blend.getWidth(), 14), medium (10.0f), col::greyLo, Justification::centred, 0.3f);
    return cv.image;
}

// The lit plate's canvas is 1.5 times its box: a 112 x 96 box gives 168 x 144 pixels. It is placed
// at the box's page position, so eqPlate can reuse the page coordinates from cabBackground.
Image cabSwitchLit (const char* parameterId, const juce::String& label, Colour c)
{
    // 168 x 144 drawn into 112 x 96: the same plate as the background, lit.
    const auto place = CabLayout::serving (parameterId).bounds;
    // Integer arithmetic here: a box width that is odd loses half a pixel, for example 75 × 3 / 2
    // = 112.
    Canvas cv (place.w * 3 / 2, place.h * 3 / 2, 1.5f, (float) place.x, (float) place.y);
    // The same eqPlate call as the background, with on = true, so only the lit parts change.
    eqPlate (*cv.g, area (place), label, c, true);
    return cv.image;
}

// The canvas is 300 pixels at a scale of 300 / 96 = 3.125, so drawing is in 96 x 96 units. The cap
// is 44 x 26, centred on (48, 48): it spans x 26–70 and y 35–61.
Image faderCap (Colour c, bool lit)
{
    // 300 x 300 drawn into 96 x 96; the cap sits in the middle.
    Canvas cv (300, 300, 300.0f / 96.0f);
    auto& g = *cv.g;
    const auto cap = rf (48 - 22, 48 - 13, 44, 26);
    // The shadow is drawn before the cap's gradient fill so the cap covers its own inner part.
    softShadow (g, cap, 6.0f, 8.0f, 1.0f, 3.0f);
    g.setGradientFill (ColourGradient (Colour (0xff4a4a4a), 0, cap.getY(), Colour (0xff1a1a1a), 0, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 6.0f);
    // Ridges.
    for (int i = 0; i < 4; ++i)
    {
        // Four light ridges step down from the top, 4 + 2.6 i units in. Four dark ones mirror them
        // upward from the bottom, which leaves the middle clear for the indicator.
        const float y = cap.getY() + 4.0f + (float) i * 2.6f;
        hairline (g, cap.getX() + 4, y, cap.getRight() - 4, y, juce::Colours::white.withAlpha (0.10f), 0.8f);
        // The dark ridges run from cap bottom − 4 to about cap bottom − 11.8, the mirror of the
        // light ones.
        hairline (g, cap.getX() + 4, cap.getBottom() - 4 - (float) i * 2.6f, cap.getRight() - 4, cap.getBottom() - 4 - (float) i * 2.6f,
                  juce::Colours::black.withAlpha (0.35f), 0.8f);
    }
    // Indicator line across the middle.
    if (lit)
        glow (g, 48, 48, 20, c, 0.35f);
    // The indicator is 3 units tall, from 46.5 to 49.5, and centred on the image's middle at 48.
    // The glow under it is added only for lit caps.
    g.setColour (c);
    // The indicator is inset 3 units from each side of the cap.
    g.fillRoundedRectangle (rf (cap.getX() + 3, 46.5f, cap.getWidth() - 6, 3), 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (cap, 6.0f, 1.0f);
    return cv.image;
}

// ---------------------------------------------------------------------------
// Rack page (992 x 576 at 2x)

void rackUnit (Graphics& g, float y, float h, const juce::String& name, const juce::String& kind, Colour accent, int seed)
{
    // Every unit spans the same x range, 16 to 976; only y, the height and the labels change.
    const auto r = rf (16, y, 960, h);
    softShadow (g, r, 6.0f, 10.0f, 0.9f, 4.0f);
    panel (g, r, 6.0f, Colour (0xff272727), 1.5f);
    grain (g, r.reduced (3.0f), seed, 0.05f, true);
    // Rack ears.
    for (float x : { 16.0f, 944.0f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        // The ears are 32 px wide at x = 16 and 944, so they fill the panel's first and last 32
        // px. The darkening is drawn over the grain.
        g.fillRect (rf (x, y, 32, h));
        // Screws sit in each ear's middle, 20 px from the unit's top and bottom. Seed is added to
        // the last argument, so each unit's screws get different values.
        screw (g, x + 16, y + 20, 5.0f, 0.5f + (float) seed);
        screw (g, x + 16, y + h - 20, 5.0f, 1.4f + (float) seed);
    }
    // Dark lines at x = 48 and 944 mark where each ear meets the face.
    hairline (g, 48, y + 4, 48, y + h - 4, juce::Colours::black.withAlpha (0.6f));
    hairline (g, 944, y + 4, 944, y + h - 4, juce::Colours::black.withAlpha (0.6f));
    // A 4 x 40 accent bar sits at x = 60, just left of the name and kind text, which start at 72.
    g.setColour (accent);
    g.fillRect (rf (60, y + 14, 4, 40));
    // The name takes y + 10 to y + 42; the kind line starts at y + 40, so the two overlap by 2 px.
    text (g, name, rf (72, y + 10, 140, 32), jost (28.0f), col::cream, Justification::centredLeft, 0.1f);
    text (g, kind, rf (72, y + 40, 140, 16), light (11.0f), accent.brighter (0.2f), Justification::centredLeft, 0.35f);
}

// Which way the delay's mono/stereo switch, the modulation selector and the
// chorus placement are drawn.
void slideSelector (Graphics& g, Rectangle<float> r, const juce::String& top, const juce::String& bottom, bool topLit, Colour accent)
{
    // The slot is 14 wide and inset 14 px from the top and bottom; the labels fill the 14 px bands
    // above and below it.
    panel (g, r, 8.0f, Colour (0xff222222), 1.0f);
    const float cx = r.getCentreX();
    const auto slot = rf (cx - 7, r.getY() + 14, 14, r.getHeight() - 28);
    recess (g, slot, 7.0f, Colour (0xff0c0c0c));
    // The 16-tall thumb sits 2 px under the slot's top when topLit is set, or 2 px above its
    // bottom otherwise. Its 2 px accent line is 7 px into it.
    const float ky = topLit ? slot.getY() + 2 : slot.getBottom() - 18;
    g.setGradientFill (ColourGradient (Colour (0xffe8e8e8), cx, ky, Colour (0xff6a6a6a), cx, ky + 16, false));
    g.fillRoundedRectangle (rf (cx - 5.5f, ky, 11, 16), 3.0f);
    g.setColour (accent);
    g.fillRect (rf (cx - 4, ky + 7, 8, 2));
    // The label on the thumb's side takes the accent colour and the other is greyed, so the
    // switch's state shows in two ways.
    text (g, top, rf (r.getX(), r.getY(), r.getWidth(), 14), bold (9.0f), topLit ? accent : col::greyLo, Justification::centred, 0.1f);
    text (g, bottom, rf (r.getX(), r.getBottom() - 14, r.getWidth(), 14), bold (9.0f), topLit ? col::greyLo : accent, Justification::centred, 0.1f);
}

// One function draws both the unlit background and rackSyncOn's overlay, so only the lamp and the
// label colour change between them.
void syncLed (Graphics& g, Rectangle<float> r, bool lit)
{
    panel (g, r, 8.0f, Colour (0xff222222), 1.0f);
    // The lamp sits 30 px down the panel, and the label 48 px down.
    lamp (g, r.getCentreX(), r.getY() + 30, 8, col::red, lit);
    text (g, "SYNC", rf (r.getX(), r.getY() + 48, r.getWidth(), 18), bold (11.0f), lit ? col::cream : col::greyLo, Justification::centred, 0.12f);
}

// The two lamps are at 28 and 54 px down; exactly one is lit, PRE when post is false and POST when
// it is true.
void prePost (Graphics& g, Rectangle<float> r, bool post)
{
    panel (g, r.reduced (4), 10.0f, Colour (0xff222222), 1.0f);
    lamp (g, r.getX() + 22, r.getY() + 28, 6, col::pink, ! post);
    lamp (g, r.getX() + 22, r.getY() + 54, 6, col::pink, post);
    // The label beside the lit lamp is cream, and the other one is grey.
    text (g, "PRE", rf (r.getX() + 34, r.getY() + 20, 42, 16), bold (10.0f), post ? col::greyLo : col::cream, Justification::centredLeft, 0.08f);
    text (g, "POST", rf (r.getX() + 34, r.getY() + 46, 42, 16), bold (10.0f), post ? col::cream : col::greyLo, Justification::centredLeft, 0.08f);
}

namespace rack = RackLayout;

// A slide switch's panel: its button's place, 4 px in at either side.
Rectangle<float> slidePanel (rack::Button b)
{
    // Only the sides are trimmed: 4 px in at left and right, full height.
    return area (rack::buttons[b].bounds).reduced (4, 0);
}

// The page has three rack units stacked 8 px apart: y 36–200, 208–368 and 376–532.
Image rackBackground()
{
    // 1984 x 1152 pixels at scale 2 gives 992 x 576 page units.
    Canvas cv (1984, 1152, 2.0f);
    auto& g = *cv.g;
    pageBase (g, 992, 576, 91);
    // Rack rails.
    for (float x : { 10.0f, 966.0f })
    {
        // Each rail is 16 wide, at x = 10 and 966, and is covered where the units' panels lie over
        // it.
        g.setColour (Colour (0xff0f0f0f));
        g.fillRect (rf (x, 0, 16, 576));
        // The holes are placed every 22 px from y = 12, the last one at 562, which makes 26 holes
        // per rail.
        for (float y = 12; y < 576; y += 22)
        {
            g.setColour (juce::Colours::black);
            g.fillRoundedRectangle (rf (x + 4, y, 8, 10), 2.0f);
        }
    }

    using namespace rack;
    using Labelled = std::pair<Knob, const char*>;

    // TIME.
    rackUnit (g, 36, 164, "TIME", "DELAY", col::red, 92);
    // The background shows every rack switch in its off or top position; the overlays further down
    // supply the other states.
    syncLed (g, area (buttons[delaySync].bounds), false);
    // Only the time knob sweeps 270 degrees; every other ring here uses the 288-degree default.
    knobRing (g, knobs[delayTime].bounds, col::greyHi, timeKnobStart, timeKnobEnd);
    knobRing (g, knobs[delayFeedback].bounds, col::greyHi);
    // The modulation selector is drawn with its upper label, CHO, lit; rackModSelector covers it
    // for both states.
    slideSelector (g, slidePanel (delayModMode), "CHO", "VIB", true, col::red);
    knobRing (g, knobs[delayModDepth].bounds, col::greyHi);
    // The stereo switch is drawn with its top label lit; rackMonoSwitch draws the lower one over
    // it.
    slideSelector (g, slidePanel (delayStereo), "STEREO", "MONO", true, col::red);
    knobRing (g, knobs[delayMix].bounds, col::greyHi);
    knobRing (g, knobs[delayLevel].bounds, col::greyHi);
    // The on switch is drawn off here; rackSwitchOn draws it on over the same box.
    rackToggle (g, area (buttons[delayOn].bounds), false, col::red);
    // One row of captions: 8 px under the knobs, right under the switches.
    captionUnder (g, "TIME", knobs[delayTime].bounds, 8);
    captionUnder (g, "FEEDBACK", knobs[delayFeedback].bounds, 8);
    // Switches get a gap of 0, because their boxes are taller than the knobs'; this keeps every
    // caption in the unit on one row.
    captionUnder (g, "MOD", buttons[delayModMode].bounds, 0);
    captionUnder (g, "DEPTH", knobs[delayModDepth].bounds, 8);
    captionUnder (g, "WIDTH", buttons[delayStereo].bounds, 0);
    captionUnder (g, "MIX", knobs[delayMix].bounds, 8);
    captionUnder (g, "LEVEL", knobs[delayLevel].bounds, 8);
    captionUnder (g, "ON", buttons[delayOn].bounds, 0);

    // FLOOD.
    rackUnit (g, 208, 160, "FLOOD", "REVERB", col::cream, 93);
    // Each knob is paired with its caption in one list, so the ring and the caption always come
    // from the same box.
    for (const auto& [k, name] : { Labelled { reverbPredelay, "PRE-DELAY" }, Labelled { reverbDecay, "DECAY" },
                                   Labelled { reverbShimmer, "SHIMMER" }, Labelled { reverbHpf, "LOW CUT" },
                                   Labelled { reverbLpf, "HIGH CUT" }, Labelled { reverbMix, "MIX" } })
    {
        knobRing (g, knobs[k].bounds, col::greyHi);
        captionUnder (g, name, knobs[k].bounds, 6);
    }
    // The reverb's on switch gets its caption 2 px under its box, unlike the other units'
    // switches.
    rackToggle (g, area (buttons[reverbOn].bounds), false, col::cream);
    captionUnder (g, "ON", buttons[reverbOn].bounds, 2);

    // CIRCLE.
    rackUnit (g, 376, 156, "CIRCLE", "CHORUS", col::pink, 94);
    // The chorus has three knobs, all with captions 6 px under them.
    for (const auto& [k, name] : { Labelled { chorusRate, "RATE" }, Labelled { chorusDepth, "DEPTH" }, Labelled { chorusMix, "MIX" } })
    {
        knobRing (g, knobs[k].bounds, col::greyHi);
        captionUnder (g, name, knobs[k].bounds, 6);
    }
    // The placement panel shows PRE lit here; rackPostOn draws the POST state over it.
    prePost (g, area (buttons[chorusPrePost].bounds), false);
    rackToggle (g, area (buttons[chorusOn].bounds), false, col::pink);
    captionUnder (g, "ON", buttons[chorusOn].bounds, 6);
    return cv.image;
}

// The canvas is 120 x 120 at scale 1, and the knob fills it.
Image rackKnob (Colour pointer, Colour cap)
{
    // 120 pixels drawn into 80.
    Canvas cv (120, 120, 1.0f);
    // The rack knobs share one cap colour, passed in by allArtwork; only the pointer colour
    // differs per unit.
    knobImage (*cv.g, 120.0f, cap, Colour (0xff1b1b1b), pointer, 6.5f, 40, false);
    return cv.image;
}

// The canvas covers the switch's box at scale 2, so rackToggle draws at the same page position as
// in the background.
Image rackSwitchOn (rack::Button b, Colour led)
{
    // Only the switch's box is redrawn, with `true` in place of the background's `false`.
    const auto place = rack::buttons[b].bounds;
    auto cv = pageOverlay (place);
    rackToggle (*cv.g, area (place), true, led);
    return cv.image;
}

// Square images that the rack fills into a taller place (160 x 160 into 64 x 80): the
// visible part is the middle of the width, covering the page rectangle exactly.
Canvas rackFillOverlay (PageLayout::Box place)
{
    // The canvas is 2h pixels square, that is h units. Its left edge is moved left by (h − w) / 2,
    // so the square's middle column falls on the box. For a 64 x 80 box at x = 500 the canvas
    // spans 492 to 572, and 500 to 564 is the part that shows.
    return Canvas (2 * place.h, 2 * place.h, 2.0f, (float) place.x - (float) (place.h - place.w) / 2.0f, (float) place.y);
}

// The lit sync panel on the square canvas that rackFillOverlay sets up.
Image rackSyncOn()
{
    const auto place = rack::buttons[rack::delaySync].bounds;
    // The same syncLed call as the background, lit, drawn over the box's page coordinates.
    auto cv = rackFillOverlay (place);
    syncLed (*cv.g, area (place), true);
    return cv.image;
}

// One function makes both selector images. The thumb is up for the chorus image (false) and down
// for the vibrato image (true).
Image rackModSelector (bool vibrato)
{
    const auto place = rack::buttons[rack::delayModMode].bounds;
    auto cv = rackFillOverlay (place);
    auto& g = *cv.g;
    // The box is first filled, inset 1 px, so the background's selector does not show through
    // around the new one.
    g.setColour (Colour (0xff1e1e1e));
    g.fillRoundedRectangle (area (place).reduced (1), 8.0f);
    // The !vibrato argument puts the thumb and the lit label at the top when vibrato is false.
    slideSelector (g, slidePanel (rack::delayModMode), "CHO", "VIB", ! vibrato, col::red);
    return cv.image;
}

// The selector's lower position, over the stereo switch's own box at scale 2.
Image rackMonoSwitch()
{
    const auto place = rack::buttons[rack::delayStereo].bounds;
    auto cv = pageOverlay (place);
    auto& g = *cv.g;
    g.setColour (Colour (0xff1e1e1e));
    // The fill is inset 3 px sideways and 1 px vertically, enough to hide the background's
    // selector behind the new one.
    g.fillRoundedRectangle (area (place).reduced (3, 1), 8.0f);
    // Passing `false` puts the thumb down and lights MONO.
    slideSelector (g, slidePanel (rack::delayStereo), "STEREO", "MONO", false, col::red);
    return cv.image;
}

// The POST state of the chorus placement panel, drawn over its own box.
Image rackPostOn()
{
    const auto place = rack::buttons[rack::chorusPrePost].bounds;
    auto cv = pageOverlay (place);
    // Passing `true` lights the POST lamp and label, the reverse of the background.
    prePost (*cv.g, area (place), true);
    return cv.image;
}

// ---------------------------------------------------------------------------
// Icons

enum class TabKind { pedals, amps, cabs, sfx };

// The amps and effects icons are wide, 64 x 32 units (96 x 48 pixels at 1.5); the others are 48 x
// 32 (72 x 48). w is the design width that each case centres its body on.
Image tabIcon (TabKind kind, bool on)
{
    // The width chosen here must match the size listed in allArtwork for each icon.
    const bool wide = kind == TabKind::amps || kind == TabKind::sfx;
    // Drawn into 48 x 32 or 64 x 32 at 1.5x.
    Canvas cv (wide ? 96 : 72, 48, 1.5f);
    auto& g = *cv.g;
    const float w = wide ? 64.0f : 48.0f;
    // In the off state both the ink and the accent are greys, so only the on icons show the pink
    // accent.
    const Colour ink = on ? col::cream : col::greyLo;
    const Colour accent = on ? col::pink : col::greyLo.darker (0.3f);
    const float stroke = 1.6f;
    g.setColour (ink);

    // Each case leaves the ink colour set for the next drawing step. Cases that switch to the
    // accent for a part switch back to ink afterwards when more ink follows.
    switch (kind)
    {
        case TabKind::pedals:
        {
            // The pedal icon is a 20 x 24 body centred on w / 2, with two knob circles, an accent
            // lamp in the middle and a larger filled footswitch below.
            const auto body = rf (w * 0.5f - 10, 4, 20, 24);
            g.drawRoundedRectangle (body, 3.0f, stroke);
            g.drawEllipse (body.getX() + 4, 8, 5, 5, 1.2f);
            g.drawEllipse (body.getRight() - 9, 8, 5, 5, 1.2f);
            g.setColour (accent);
            g.fillEllipse (w * 0.5f - 1.5f, 15, 3, 3);
            g.setColour (ink);
            g.fillEllipse (w * 0.5f - 3.5f, 20, 7, 7);
            break;
        }
        case TabKind::amps:
        {
            // The amp icon is a 44 x 20 body with a line at y = 12 and five grille dots, 6.5
            // apart, starting 7 in. A last accent dot sits 8 in from the right.
            const auto body = rf (w * 0.5f - 22, 6, 44, 20);
            g.drawRoundedRectangle (body, 3.0f, stroke);
            g.drawLine (body.getX(), 12, body.getRight(), 12, 1.0f);
            // The five dots span body.x + 7 to body.x + 33 plus their 3.5 width, which stays
            // inside the 44-wide body.
            for (int i = 0; i < 5; ++i)
                g.fillEllipse (body.getX() + 7 + (float) i * 6.5f, 16, 3.5f, 3.5f);
            g.setColour (accent);
            g.fillEllipse (body.getRight() - 8, 16, 4, 4);
            break;
        }
        case TabKind::cabs:
        {
            const auto body = rf (w * 0.5f - 12, 4, 24, 24);
            g.drawRoundedRectangle (body, 3.0f, stroke);
            // Four speaker circles sit on a 2 x 2 grid: i % 2 picks the column and i / 2 the row,
            // at offsets 6.5 and 17.5 inside the 24 x 24 body.
            for (int i = 0; i < 4; ++i)
            {
                // With body.x = 12 (w = 48), the centres fall at x 18.5 and 29.5.
                const float cx = body.getX() + 6.5f + (float) (i % 2) * 11.0f;
                const float cy = body.getY() + 6.5f + (float) (i / 2) * 11.0f;
                g.setColour (ink);
                g.drawEllipse (cx - 4, cy - 4, 8, 8, 1.2f);
                g.setColour (accent);
                g.fillEllipse (cx - 1.2f, cy - 1.2f, 2.4f, 2.4f);
            }
            break;
        }
        case TabKind::sfx:
        {
            // The effects icon is a 44 x 16 body holding a decaying wave and an accent dot at the
            // right end.
            const auto body = rf (w * 0.5f - 22, 8, 44, 16);
            g.drawRoundedRectangle (body, 2.0f, stroke);
            Path wave;
            // The wave has 31 points over 26 units of width. The sine argument t · 4 pi makes
            // exactly two cycles.
            for (int i = 0; i <= 30; ++i)
            {
                const float t = (float) i / 30.0f;
                const float x = body.getX() + 5 + t * 26.0f;
                // The amplitude is 4 · (1 − 0.6 t): 4 at the left end, falling to 1.6 at the
                // right.
                const float y = body.getCentreY() + 4.0f * std::sin (t * 2.0f * pi * 2.0f) * (1.0f - 0.6f * t);
                // The first point starts the path; each later point adds a line, so the wave is
                // one open stroke.
                if (i == 0) wave.startNewSubPath (x, y); else wave.lineTo (x, y);
            }
            g.strokePath (wave, juce::PathStrokeType (1.3f));
            g.setColour (accent);
            g.fillEllipse (body.getRight() - 9, body.getCentreY() - 2.5f, 5, 5);
            break;
        }
    }
    return cv.image;
}

// The canvas is 60 pixels at scale 2.5, giving 24 x 24 units. It shows a dial arc around (12, 14)
// with three ticks, a pink needle, and a small shape below.
Image tunerIcon()
{
    // 60 x 60 drawn into 24 x 24: a tuning fork over a dial arc.
    Canvas cv (60, 60, 2.5f);
    auto& g = *cv.g;
    Path arc;
    // The arc has a radius of 9.5 and runs from −0.4 pi to 0.4 pi. The ticks below run from radius
    // 7 out to the arc at −0.3 pi, 0 and 0.3 pi.
    arc.addCentredArc (12, 14, 9.5f, 9.5f, 0.0f, -0.4f * pi, 0.4f * pi, true);
    g.setColour (col::cream);
    g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // polar gives the point at a radius and angle from (12, 14); each tick joins the points at
    // radius 7 and 9.5.
    for (float a : { -0.3f * pi, 0.0f, 0.3f * pi })
    {
        const auto p = polar (12, 14, 7.0f, a);
        const auto q = polar (12, 14, 9.5f, a);
        g.drawLine (p.x, p.y, q.x, q.y, 1.2f);
    }
    g.setColour (col::pink);
    // The needle ends at radius 8.5, inside the arc, at 0.12 pi, just off the middle tick.
    const auto tip = polar (12, 14, 8.5f, 0.12f * pi);
    g.drawLine (12, 14, tip.x, tip.y, 1.6f);
    g.setColour (col::cream);
    // A dot at (12, 14) hides where the needle starts; two small bars under it complete the shape.
    g.fillEllipse (10, 12, 4, 4);
    g.fillRoundedRectangle (rf (7, 18.5f, 10, 2.2f), 1.0f);
    g.fillRoundedRectangle (rf (10.8f, 20, 2.4f, 3.2f), 1.0f);
    return cv.image;
}

// The canvas is 189 x 64 pixels at scale 2, giving 94.5 x 32 units. The mark is on the left, the
// two words in two weights start at x = 32, and a small line of text sits under them.
Image logo()
{
    // 189 x 64 drawn into 88 x 29 (design 94.5 x 32 at 2x).
    Canvas cv (189, 64, 2.0f);
    auto& g = *cv.g;
    // Mark: a slanted Z in a rounded square.
    const auto mark = rf (2, 3, 26, 26);
    // The mark is a 26 x 26 rounded square at (2, 3) with a Z stroked across it in the background
    // colour.
    g.setColour (col::pink);
    g.fillRoundedRectangle (mark, 6.0f);
    // The Z's corners are square and its joints mitred, so its ends stay sharp against the square.
    Path z;
    z.startNewSubPath (9, 10);
    z.lineTo (21, 10);
    z.lineTo (9, 22);
    z.lineTo (21, 22);
    g.setColour (col::nearBlack);
    g.strokePath (z, juce::PathStrokeType (2.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    // The first word's width is measured in the same font it is drawn in. The second word then
    // starts 1 unit after it, whatever that font's metrics are.
    const float zyrWidth = bold (19.0f).getStringWidthFloat ("zyr");
    text (g, "zyr", rf (32, 1, 34, 24), bold (19.0f), col::cream, Justification::centredLeft, 0.0f);
    // The second word uses a light weight at the same size, so the pair reads as one word in two
    // weights.
    text (g, "LAB", rf (32 + zyrWidth + 1, 1, 40, 24), light (19.0f), col::cream, Justification::centredLeft, 0.0f);
    // The small line sits at y = 21, under the words' 24-tall box that starts at y = 1, and its 62
    // width ends at 94, inside the 94.5-unit design.
    text (g, "LICENSED", rf (32, 21, 62, 10), medium (6.5f), col::greyHi, Justification::centredLeft, 0.45f);
    return cv.image;
}

// The canvas is 256 x 256 at scale 1; the rounded square is inset 8 px on every side.
Image appIcon()
{
    Canvas cv (256, 256, 1.0f);
    auto& g = *cv.g;
    const auto r = rf (8, 8, 240, 240);
    g.setGradientFill (ColourGradient (Colour (0xff2d2d2d), 0, 8, col::nearBlack, 0, 248, false));
    // The outer corner radius is 52. The border is inset 6 with a radius of 46 (52 − 6), so its
    // corners stay parallel to the outer ones.
    g.fillRoundedRectangle (r, 52.0f);
    g.setColour (col::pink);
    g.drawRoundedRectangle (r.reduced (6), 46.0f, 4.0f);
    // The big letter's box is 200 tall from y = 8, and the name's box starts at y = 186, so the
    // two overlap by 22 px near the bottom.
    text (g, "J", rf (8, 8, 240, 200), jost (190.0f), col::cream, Justification::centred);
    text (g, "JOXTRAM", rf (8, 186, 240, 40), bold (26.0f), col::greyHi, Justification::centred, 0.25f);
    return cv.image;
}

// The canvas is 1984 x 1152 pixels at scale 2, the same as the page backgrounds, so the grid can
// be laid over them.
Image layoutGrid()
{
    // The 16-pixel layout grid of the pages, for lining up artwork.
    Canvas cv (1984, 1152, 2.0f);
    auto& g = *cv.g;
    // Vertical lines run every 16 units from 0 to 992 inclusive, which makes 63 lines. Every
    // fourth one, at multiples of 64, is drawn stronger.
    for (int x = 0; x <= 992; x += 16)
        hairline (g, (float) x, 0, (float) x, 576, col::pink.withAlpha (x % 64 == 0 ? 0.45f : 0.18f), 0.5f);
    // Horizontal lines run every 16 units from 0 to 576 inclusive, which makes 37 lines.
    for (int y = 0; y <= 576; y += 16)
        hairline (g, 0, (float) y, 992, (float) y, col::pink.withAlpha (y % 64 == 0 ? 0.45f : 0.18f), 0.5f);
    return cv.image;
}
} // namespace

// Each entry holds a file name, its pixel width and height, and a function that draws it. Every
// size listed equals the canvas its function makes: the backgrounds are 1984 x 1152, the header
// background 1488 x 1080, and each overlay is twice its layout box.
std::vector<ArtworkItem> allArtwork()
{
    // The pedal and rack knobs all share this cap colour. The lambdas that need it capture it by
    // value, so they stay valid after this function returns.
    const Colour knobCap (0xff2a2a2a);
    // The entries are grouped by page. Several lambdas call one drawer with different arguments to
    // make an image's on and off states, or its colour variants.
    return {
        // Logo and icons.
        { "zyrLAB_logo_license.png", 189, 64, logo },
        { "JOX_7170_ICON.png", 120, 60, [] { return channelIcon ("7170", col::red); } },
        { "JOX_ICON_AMP_OFF.png", 96, 48, [] { return tabIcon (TabKind::amps, false); } },
        { "JOX_ICON_AMP_ON.png", 96, 48, [] { return tabIcon (TabKind::amps, true); } },
        { "JOX_ICON_CAB_OFF.png", 72, 48, [] { return tabIcon (TabKind::cabs, false); } },
        { "JOX_ICON_CAB_ON.png", 72, 48, [] { return tabIcon (TabKind::cabs, true); } },
        { "JOX_ICON_PED_OFF.png", 72, 48, [] { return tabIcon (TabKind::pedals, false); } },
        { "JOX_ICON_PED_ON.png", 72, 48, [] { return tabIcon (TabKind::pedals, true); } },
        { "JOX_ICON_SFX_OFF.png", 96, 48, [] { return tabIcon (TabKind::sfx, false); } },
        { "JOX_ICON_SFX_ON.png", 96, 48, [] { return tabIcon (TabKind::sfx, true); } },
        { "JOX_KLEAN_ICON.png", 120, 60, [] { return channelIcon ("777", col::pink); } },
        { "JOXTRAM_ICON.png", 256, 256, appIcon },
        { "TUNER_ICON.png", 60, 60, tunerIcon },

        // Cab page.
        { "CAB_BG.png", 1984, 1152, cabBackground },
        { "CAB_EQLED_ON.png", 168, 144, [] { return cabSwitchLit (ParameterIds::cabEqBypass, "EQ", col::green); } },
        { "CAB_SLIDER_BLUE.png", 300, 300, [] { return faderCap (col::blue, true); } },
        { "CAB_SLIDER_GREEN.png", 300, 300, [] { return faderCap (col::green, true); } },
        { "CAB_SLIDER_OFF.png", 300, 300, [] { return faderCap (col::greyLo, false); } },
        { "CAB_SLIDER_PINK.png", 300, 300, [] { return faderCap (col::pink, true); } },
        { "CAB_SLIDER_WHITE.png", 300, 300, [] { return faderCap (col::cream, true); } },
        { "CAB_BRASKLED_ON.png", 168, 144, [] { return cabSwitchLit (ParameterIds::unmudOn, "UNMUD", col::pink); } },

        // Amp pages.
        { "JOX_6505_ALL_ON.png", 288, 224, [] { return amp7170Lights (true); } },
        { "JOX_6505_POWER_ON.png", 288, 224, [] { return amp7170Lights (false); } },
        { "JOX_AMP_6505_BG.png", 1984, 1152, amp7170Background },
        { "JOX_AMP_6505_KNOB.png", 72, 72, [] { return ampKnob (Colour (0xff222222), Colour (0xff161616), col::red); } },
        { "JOX_AMP_KLEAN_BG.png", 1984, 1152, amp777Background },
        { "JOX_AMP_KLEAN_KNOB.png", 72, 72, [] { return ampKnob (Colour (0xff3a3838), Colour (0xff1e1e1e), col::cream); } },
        { "JOX_AMP_KLEAN_LED.png", 256, 320, amp777Light },

        // Pedals page.
        { "JOX_PEDALS_BG.png", 1984, 1152, pedalsBackground },
        { "JOX_PEDALS_CMP_KNOB.png", 121, 121, [knobCap] { return pedalKnob (col::pink, knobCap); } },
        { "JOX_PEDALS_CMP_LED.png", 112, 128, [] { return pedalLed (pedals::kami, 10, col::pink, 27.0f); } },
        { "JOX_PEDALS_CMP_TOGGLE.png", 96, 96, [] { return pedalToggle (pedals::kami); } },
        { "JOX_PEDALS_OD_KNOB.png", 121, 121, [knobCap] { return pedalKnob (col::red, knobCap); } },
        { "JOX_PEDALS_OD_LED.png", 128, 128, [] { return pedalLed (pedals::raiju, 11, col::red, 31.0f); } },
        { "JOX_PEDALS_OD_SWITCH.png", 96, 96, odSwitchModern },
        { "JOX_PEDALS_OD_TOGGLE.png", 96, 96, [] { return pedalToggle (pedals::raiju); } },
        { "JOX_PEDALS_S_KNOB.png", 121, 121, [knobCap] { return pedalKnob (col::cream, knobCap); } },
        { "JOX_PEDALS_S_LED.png", 160, 160, [] { return pedalLed (pedals::shi, 10, col::cream, 33.0f); } },
        { "JOX_PEDALS_S_TOGGLE.png", 96, 96, [] { return pedalToggle (pedals::shi); } },

        // Rack page.
        { "JOX_AMP_RACK_GRID.png", 1984, 1152, layoutGrid },
        { "JOX_RACK_BG.png", 1984, 1152, rackBackground },
        { "JOX_RACK_CHO_KNOB.png", 120, 120, [knobCap] { return rackKnob (col::pink, knobCap); } },
        { "JOX_RACK_CHO_LED_ON.png", 160, 160, rackPostOn },
        { "JOX_RACK_CHO_SWITCH_ON.png", 128, 160, [] { return rackSwitchOn (rack::chorusOn, col::pink); } },
        { "JOX_RACK_DLY_ CHO.png", 160, 160, [] { return rackModSelector (false); } },
        { "JOX_RACK_DLY_ VIB.png", 160, 160, [] { return rackModSelector (true); } },
        { "JOX_RACK_DLY_KNOB.png", 120, 120, [knobCap] { return rackKnob (col::red, knobCap); } },
        { "JOX_RACK_DLY_LED_SYNC_ON.png", 160, 160, rackSyncOn },
        { "JOX_RACK_DLY_SWITCH_MS.png", 128, 160, rackMonoSwitch },
        { "JOX_RACK_DLY_SWITCH_ON.png", 128, 160, [] { return rackSwitchOn (rack::delayOn, col::red); } },
        { "JOX_RACK_REV_KNOB.png", 120, 120, [knobCap] { return rackKnob (col::cream, knobCap); } },
        { "JOX_RACK_REV_SWITCH_ON.png", 128, 160, [] { return rackSwitchOn (rack::reverbOn, col::cream); } },
        { "JOX_Z0_BG.png", 1488, 1080, headerBackground },
    };
}
