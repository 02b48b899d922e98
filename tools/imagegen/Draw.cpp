/*
 * Implements the shared drawing kit every artwork item builds on: a fixed table of four typefaces
 * loaded from files, a Canvas whose graphics context maps design units to pixels, and helpers for
 * surfaces, knob parts, lights and switches. loadFonts must run before jost, bold, medium or
 * light, because those read the table it fills. The helpers draw straight into the given Graphics
 * under its current transform, so callers place everything in design units. Several helpers build
 * on others: lamp uses glow and whiteHot, jewel uses glow and polar, and rackToggle uses panel,
 * lamp and batToggle. Each helper sets its own colour or gradient before it fills, and it leaves
 * that fill state on the context afterwards.
 */
#include "Draw.h"

namespace art
{
using juce::ColourGradient;
using juce::Path;
using juce::Point;

namespace
{
    // loadFonts fills these slots in the order of its names table: 0 JostBlack, 1 MontserratBold,
    // 2 MontserratMedium, 3 MontserratLight. The accessors below use the same indices.
    juce::Typeface::Ptr faces[4];

    // The index must be 0..3 and loadFonts must already have run. An empty slot only trips the
    // assertion in debug builds.
    juce::Font fontFor (int index, float height)
    {
        jassert (faces[index] != nullptr);
        return juce::Font (faces[index]).withHeight (height);
    }
}

// Any file that is missing, unreadable or under 1024 bytes ends the process with status 1, so
// drawing never starts with an empty slot.
void loadFonts (const juce::File& fontDir)
{
    const char* names[] = { "JostBlack.ttf", "MontserratBold.ttf", "MontserratMedium.ttf", "MontserratLight.ttf" };
    for (int i = 0; i < 4; ++i)
    {
        juce::MemoryBlock data;
        // The size floor also rejects empty or truncated files; a 500-byte file is treated like a
        // missing one.
        if (! fontDir.getChildFile (names[i]).loadFileAsData (data) || data.getSize() < 1024)
        {
            std::fprintf (stderr, "missing font %s\n", names[i]);
            std::exit (1);
        }
        // The typeface is built from the bytes held in memory rather than looked up among
        // installed fonts.
        faces[i] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
}

juce::Font jost (float h)   { return fontFor (0, h); }
juce::Font bold (float h)   { return fontFor (1, h); }
juce::Font medium (float h) { return fontFor (2, h); }
juce::Font light (float h)  { return fontFor (3, h); }

// The transform translates by (-ox, -oy) and then scales, so design point (x, y) lands on pixel
// ((x - ox) * sx, (y - oy) * sy). For example, with scale 2 and origin (100, 50), design point
// (110, 60) draws at pixel (20, 20). The image starts fully transparent.
Canvas::Canvas (int w, int h, float sx, float sy, float ox, float oy)
    : image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType())
{
    // g draws into image and is declared after it, so it is destroyed before the image it refers
    // to.
    g = std::make_unique<Graphics> (image);
    g->setImageResamplingQuality (Graphics::highResamplingQuality);
    g->addTransform (juce::AffineTransform::translation (-ox, -oy).scaled (sx, sy));
}

// Angle 0 points up (screen y grows downward) and angles grow clockwise. a = pi/2 gives (cx + r,
// cy) and a = pi gives (cx, cy + r).
Point<float> polar (float cx, float cy, float r, float a)
{
    return { cx + r * std::sin (a), cy - r * std::cos (a) };
}

// A tracking of exactly 0 keeps the font as passed. Text that does not fit is not shortened with
// an ellipsis.
void text (Graphics& g, const juce::String& s, Rectangle<float> r, const juce::Font& f, Colour c,
           juce::Justification j, float tracking)
{
    g.setColour (c);
    g.setFont (tracking != 0.0f ? f.withExtraKerningFactor (tracking) : f);
    g.drawText (s, r, j, false);
}

// Draws 12 nested rounded rectangles from widest to narrowest, each expanded by spread * i/12,
// with its corner grown by the same amount, and shifted down by dy. Each layer's alpha is alpha *
// (1 - t) * 2/12, so the outermost layer (t = 1) is invisible and the layers pile up toward the
// rectangle. For example, with alpha 0.6 the layer at t = 0.5 adds 0.05.
void softShadow (Graphics& g, Rectangle<float> r, float corner, float spread, float alpha, float dy)
{
    const int steps = 12;
    for (int i = steps; i >= 1; --i)
    {
        const float t = (float) i / (float) steps;
        const float grow = spread * t;
        g.setColour (juce::Colours::black.withAlpha (alpha * (1.0f - t) * (2.0f / steps)));
        g.fillRoundedRectangle (r.expanded (grow).translated (0.0f, dy), corner + grow);
    }
}

// First fills a vertical gradient from base brightened at the top to base darkened at the bottom.
// A positive bevel then strokes a highlight of that width, inset by half its width so it stays
// inside r, fading from 10% white to clear over 40 units or the height if smaller. Last comes a
// 1-unit, 55% black outline just outside r.
void panel (Graphics& g, Rectangle<float> r, float corner, Colour base, float bevel)
{
    g.setGradientFill (ColourGradient (base.brighter (0.10f), r.getX(), r.getY(),
                                       base.darker (0.25f), r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    if (bevel > 0.0f)
    {
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.10f), r.getX(), r.getY(),
                                           juce::Colours::white.withAlpha (0.0f), r.getX(), r.getY() + juce::jmin (40.0f, r.getHeight()), false));
        g.drawRoundedRectangle (r.reduced (bevel * 0.5f), corner, bevel);
    }
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (r.expanded (0.5f), corner + 0.5f, 1.0f);
}

// The top shadow reaches clear after 10 units or half the height, whichever is smaller; a
// 12-unit-high recess fades over 6. The faint white outline sits 0.75 outside r.
void recess (Graphics& g, Rectangle<float> r, float corner, Colour base)
{
    g.setColour (base);
    g.fillRoundedRectangle (r, corner);
    // Light falls from above: dark inner top edge, faint highlight below.
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.55f), r.getX(), r.getY(),
                                       juce::Colours::black.withAlpha (0.0f), r.getX(), r.getY() + juce::jmin (10.0f, r.getHeight() * 0.5f), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (r.expanded (0.75f), corner + 0.75f, 1.0f);
}

// The number of marks scales with area: 0.05 per square unit for specks, 0.02 for brushed streaks.
// A 100 x 40 area gets 200 specks or 80 streaks. Each mark is white or black at between 0.4 and
// 1.0 times amount. Streaks are 0.5 high and 6 to 46 long, so they can run past the right edge of
// r.
void grain (Graphics& g, Rectangle<float> r, int seed, float amount, bool brushed)
{
    juce::Random rng (seed);
    const int count = (int) (r.getWidth() * r.getHeight() * (brushed ? 0.02f : 0.05f));
    for (int i = 0; i < count; ++i)
    {
        const float x = r.getX() + rng.nextFloat() * r.getWidth();
        const float y = r.getY() + rng.nextFloat() * r.getHeight();
        // The random draws happen in a fixed order (x, y, shade, alpha, then length). Reordering
        // them changes every pattern made from an existing seed.
        const bool lighter = rng.nextBool();
        g.setColour ((lighter ? juce::Colours::white : juce::Colours::black).withAlpha (amount * (0.4f + 0.6f * rng.nextFloat())));
        if (brushed)
            g.fillRect (x, y, 6.0f + rng.nextFloat() * 40.0f, 0.5f);
        else
            g.fillRect (x, y, 0.75f, 0.75f);
    }
}

// Draws the head lit from its upper left, then a slot 1.5 r long across the centre at slotAngle,
// measured as polar measures it. The slot is 0.28 r wide, but never thinner than 1 unit.
void screw (Graphics& g, float cx, float cy, float r, float slotAngle)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow is a disc of radius r + 1 centred one unit below the head.
    g.fillEllipse (cx - r - 1.0f, cy - r, 2.0f * r + 2.0f, 2.0f * r + 2.0f);
    g.setGradientFill (ColourGradient (Colour (0xff8a8b8c), cx - r * 0.5f, cy - r * 0.6f,
                                       Colour (0xff2a2a2a), cx + r, cy + r, true));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    const auto a = polar (cx, cy, r * 0.75f, slotAngle);
    const auto b = polar (cx, cy, r * 0.75f, slotAngle + juce::MathConstants<float>::pi);
    g.setColour (Colour (0xff141414));
    g.drawLine (a.x, a.y, b.x, b.y, juce::jmax (1.0f, r * 0.28f));
}

void hairline (Graphics& g, float x1, float y1, float x2, float y2, Colour c, float t)
{
    g.setColour (c);
    g.drawLine (x1, y1, x2, y2, t);
}

// Spreads the ticks evenly from a0 to a1 inclusive with t = i/(ticks - 1), so ticks must be at
// least 2. Indices 0, ticks - 1 and ticks/2 are major: full length and colour, 1.6 thick. All
// others are 0.55 as long, at 60% alpha and 1.0 thick. With 11 ticks the majors are 0, 5 and 10.
// With 10 ticks the middle major is index 5, at t = 5/9 rather than exactly halfway.
void knobScale (Graphics& g, float cx, float cy, float radius, float a0, float a1, int ticks, Colour c, float majorLength)
{
    for (int i = 0; i < ticks; ++i)
    {
        const float t = (float) i / (float) (ticks - 1);
        const float a = a0 + t * (a1 - a0);
        const bool major = (i == 0 || i == ticks - 1 || i == ticks / 2);
        const float len = major ? majorLength : majorLength * 0.55f;
        const auto p = polar (cx, cy, radius, a);
        const auto q = polar (cx, cy, radius + len, a);
        g.setColour (major ? c : c.withMultipliedAlpha (0.6f));
        g.drawLine (p.x, p.y, q.x, q.y, major ? 1.6f : 1.0f);
    }
}

void knobImage (Graphics& g, float size, Colour cap, Colour skirt, Colour pointer, float pointerWidth,
                int knurls, bool metalRim)
{
    // Everything here is rotationally symmetric except the pointer: the
    // product turns the bitmap, and a directional highlight would turn with it.
    const float c = size * 0.5f;
    // Every radius is a fixed fraction of size, and the knob sits centred in a size x size square
    // at the origin. For size 100 the shadow reaches 50, the skirt 42, the optional rim 34 and the
    // cap 31.
    const float rShadow = size * 0.5f;
    const float rSkirt = size * 0.42f;
    const float rCap = size * 0.31f;

    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.6f), c, c,
                                       juce::Colours::black.withAlpha (0.0f), c + rShadow, c, true));
    g.fillEllipse (0.0f, 0.0f, size, size);

    g.setGradientFill (ColourGradient (skirt.brighter (0.25f), c, c, skirt.darker (0.5f), c + rSkirt, c, true));
    g.fillEllipse (c - rSkirt, c - rSkirt, 2.0f * rSkirt, 2.0f * rSkirt);

    // Knurl lines run from 0.035 size inside the skirt edge to 0.3 inside it. Even indices are
    // light and odd ones dark, so an odd count puts two light lines next to each other at the last
    // index and index 0. A count of 0 draws none.
    for (int i = 0; i < knurls; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / (float) knurls;
        const auto p = polar (c, c, rSkirt - size * 0.035f, a);
        const auto q = polar (c, c, rSkirt - 0.3f, a);
        g.setColour ((i % 2 == 0 ? juce::Colours::white.withAlpha (0.10f) : juce::Colours::black.withAlpha (0.45f)));
        g.drawLine (p.x, p.y, q.x, q.y, juce::jmax (0.6f, size * 0.012f));
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (c - rSkirt, c - rSkirt, 2.0f * rSkirt, 2.0f * rSkirt, juce::jmax (0.6f, size * 0.01f));

    if (metalRim)
    {
        const float rRim = rCap + size * 0.03f;
        g.setGradientFill (ColourGradient (Colour (0xffa9aaab), c, c, Colour (0xff3a3a3a), c + rRim, c, true));
        g.fillEllipse (c - rRim, c - rRim, 2.0f * rRim, 2.0f * rRim);
    }

    g.setGradientFill (ColourGradient (cap.brighter (0.18f), c, c, cap.darker (0.35f), c + rCap, c, true));
    g.fillEllipse (c - rCap, c - rCap, 2.0f * rCap, 2.0f * rCap);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawEllipse (c - rCap * 0.72f, c - rCap * 0.72f, 2.0f * rCap * 0.72f, 2.0f * rCap * 0.72f, juce::jmax (0.5f, size * 0.008f));

    // Pointer: a line from near the centre to the edge of the skirt at twelve
    // o'clock, with a dark outline so it reads on any cap.
    Path p;
    // The pointer is pointerWidth wide, centred on the vertical axis, starts 0.015 size below the
    // skirt edge and is 0.62 of the skirt radius long, with fully rounded ends. For size 100 it
    // runs from y 9.5 to about 35.5, stopping short of the centre. The outline is stroked before
    // the fill, so only its outer half stays visible.
    p.addRoundedRectangle (c - pointerWidth * 0.5f, c - rSkirt + size * 0.015f, pointerWidth, rSkirt * 0.62f, pointerWidth * 0.5f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (p, juce::PathStrokeType (juce::jmax (0.8f, size * 0.012f)));
    g.setColour (pointer);
    g.fillPath (p);
}

// Alpha falls from alpha at the centre to 45% of it at 35% of the radius, then to clear at r.
void glow (Graphics& g, float cx, float cy, float r, Colour c, float alpha)
{
    ColourGradient grad (c.withAlpha (alpha), cx, cy, c.withAlpha (0.0f), cx + r, cy, true);
    grad.addColour (0.35, c.withAlpha (alpha * 0.45f));
    g.setGradientFill (grad);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
}

// Declared here so lamp can call it before its definition at the end of the namespace.
Colour whiteHot (Colour c);

// Draws a grey bezel of radius 1.45 r, brighter on top, over a dark shadow, then a dark well of
// 1.08 r. A lit lamp then gets a halo over the bezel (3.4 r unless glowRadius is positive) and a
// lens running from whiteHot near the upper left through a brighter c to a darker c at the edge.
// The small highlight on top is stronger when lit.
void lamp (Graphics& g, float cx, float cy, float r, Colour c, bool lit, float glowRadius)
{
    {
        const float rb = r * 1.45f;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (cx - rb - 0.5f, cy - rb + 0.5f, 2.0f * rb + 1.0f, 2.0f * rb + 1.0f);
        g.setGradientFill (ColourGradient (Colour (0xff6a6a6a), cx, cy - rb, Colour (0xff1e1e1e), cx, cy + rb, false));
        g.fillEllipse (cx - rb, cy - rb, 2.0f * rb, 2.0f * rb);
        g.setColour (Colour (0xff101010));
        g.fillEllipse (cx - r * 1.08f, cy - r * 1.08f, 2.16f * r, 2.16f * r);
    }
    if (lit)
    {
        glow (g, cx, cy, glowRadius > 0.0f ? glowRadius : r * 3.4f, c, 0.55f);
        ColourGradient lens (whiteHot (c), cx - r * 0.2f, cy - r * 0.25f, c.darker (0.35f), cx + r, cy + r, true);
        lens.addColour (0.45, c.brighter (0.25f));
        g.setGradientFill (lens);
    }
    else
    {
        g.setGradientFill (ColourGradient (c.darker (2.2f).withMultipliedSaturation (0.8f), cx, cy,
                                           Colour (0xff0c0c0c), cx + r, cy + r, true));
    }
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.55f : 0.18f));
    g.fillEllipse (cx - r * 0.55f, cy - r * 0.62f, r * 0.5f, r * 0.34f);
}

// Unlike lamp, the glow radius has no default here, and a lit jewel uses exactly the radius passed
// in. The chrome ring is 1.3 r. The eight triangular facets are shaded individually, and a lit
// jewel gets a white hotspot out to 0.7 r.
void jewel (Graphics& g, float cx, float cy, float r, Colour c, bool lit, float glowRadius)
{
    // A faceted pilot-light jewel in a chrome ring.
    const float rb = r * 1.3f;
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (cx - rb - 1.0f, cy - rb, 2.0f * rb + 2.0f, 2.0f * rb + 2.0f);
    g.setGradientFill (ColourGradient (Colour (0xffc9cacb), cx - rb * 0.3f, cy - rb, Colour (0xff2b2b2b), cx + rb * 0.3f, cy + rb, false));
    g.fillEllipse (cx - rb, cy - rb, 2.0f * rb, 2.0f * rb);
    if (lit)
        glow (g, cx, cy, glowRadius, c, 0.6f);
    const Colour base = lit ? c : c.darker (2.0f);
    for (int i = 0; i < 8; ++i)
    {
        Path facet;
        const float a0 = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
        const float a1 = juce::MathConstants<float>::twoPi * (float) (i + 1) / 8.0f;
        const auto p0 = polar (cx, cy, r, a0);
        const auto p1 = polar (cx, cy, r, a1);
        facet.startNewSubPath (cx, cy);
        facet.lineTo (p0);
        facet.lineTo (p1);
        facet.closeSubPath();
        // The brightness factor ranges from 0.5 to 1.0 around the ring. Facet 0 gets 0.75 + 0.25 *
        // cos(0.4), about 0.98.
        const float shade = 0.75f + 0.25f * std::cos (a0 + 0.4f);
        g.setColour (base.withMultipliedBrightness (shade));
        g.fillPath (facet);
    }
    if (lit)
    {
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.9f), cx, cy, c.withAlpha (0.0f), cx + r * 0.7f, cy, true));
        g.fillEllipse (cx - r * 0.7f, cy - r * 0.7f, r * 1.4f, r * 1.4f);
    }
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.5f : 0.15f));
    g.fillEllipse (cx - r * 0.5f, cy - r * 0.62f, r * 0.45f, r * 0.3f);
}

void footswitch (Graphics& g, Rectangle<float> r, bool pressed)
{
    const float cx = r.getCentreX(), cy = r.getCentreY();
    const float rn = r.getWidth() * 0.5f;
    // Hex nut.
    Path nut;
    nut.addPolygon ({ cx, cy }, 6, rn * 0.98f, juce::MathConstants<float>::pi / 6.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (nut, juce::AffineTransform::translation (0.0f, 1.5f));
    g.setGradientFill (ColourGradient (Colour (0xff9d9e9f), cx, cy - rn, Colour (0xff2e2e2e), cx, cy + rn, false));
    g.fillPath (nut);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (nut, juce::PathStrokeType (0.8f));
    // Plunger cap.
    const float rc = rn * (pressed ? 0.60f : 0.66f);
    const float dy = pressed ? 0.8f : -0.8f;
    g.setColour (juce::Colours::black.withAlpha (pressed ? 0.35f : 0.6f));
    g.fillEllipse (cx - rc, cy - rc + 2.0f, 2.0f * rc, 2.0f * rc);
    g.setGradientFill (ColourGradient (pressed ? Colour (0xff8c8d8e) : Colour (0xffe3e4e5), cx - rc * 0.3f, cy - rc * 0.5f + dy,
                                       pressed ? Colour (0xff2a2a2a) : Colour (0xff4a4a4a), cx + rc, cy + rc, true));
    g.fillEllipse (cx - rc, cy - rc + dy, 2.0f * rc, 2.0f * rc);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (cx - rc, cy - rc + dy, 2.0f * rc, 2.0f * rc, 0.8f);
    if (pressed)
    {
        g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.45f), cx, cy - rc,
                                           juce::Colours::black.withAlpha (0.0f), cx, cy, false));
        g.fillEllipse (cx - rc, cy - rc + dy, 2.0f * rc, 2.0f * rc);
    }
}

// The lever is a trapezoid from 0.14 w wide at the centre to 0.2 w at the tip. Its tip lies 0.3 of
// the height above the centre when up and below it otherwise, and carries a ball of radius 0.12 w.
// The bushing nut has radius 0.2 w.
void batToggle (Graphics& g, Rectangle<float> r, bool up)
{
    const float cx = r.getCentreX(), cy = r.getCentreY();
    const float w = r.getWidth();
    // Plate.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (r.reduced (w * 0.04f).translated (0.0f, 1.0f), w * 0.18f);
    g.setGradientFill (ColourGradient (Colour (0xff3c3c3c), cx, r.getY(), Colour (0xff1a1a1a), cx, r.getBottom(), false));
    g.fillRoundedRectangle (r.reduced (w * 0.06f), w * 0.16f);
    // Bushing nut.
    const float rn = w * 0.2f;
    g.setGradientFill (ColourGradient (Colour (0xffb8b9ba), cx, cy - rn, Colour (0xff404040), cx, cy + rn, false));
    g.fillEllipse (cx - rn, cy - rn, 2.0f * rn, 2.0f * rn);
    // Lever: a tapered bat, seen from the front, leaning up or down.
    const float len = r.getHeight() * 0.30f;
    const float tipY = up ? cy - len : cy + len;
    Path lever;
    lever.startNewSubPath (cx - w * 0.07f, cy);
    lever.lineTo (cx - w * 0.1f, tipY);
    lever.lineTo (cx + w * 0.1f, tipY);
    lever.lineTo (cx + w * 0.07f, cy);
    lever.closeSubPath();
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillPath (lever, juce::AffineTransform::translation (0.8f, 1.2f));
    g.setGradientFill (ColourGradient (Colour (0xfff0f0f0), cx - w * 0.1f, cy, Colour (0xff6a6a6a), cx + w * 0.1f, cy, false));
    g.fillPath (lever);
    const float rt = w * 0.12f;
    g.setGradientFill (ColourGradient (Colour (0xffffffff), cx - rt * 0.4f, tipY - rt * 0.4f, Colour (0xff7a7a7a), cx + rt, tipY + rt, true));
    g.fillEllipse (cx - rt, tipY - rt, 2.0f * rt, 2.0f * rt);
}

// For an r of 100 x 200 at the origin, the lamp sits at y 44 with radius 8.5, and the toggle fills
// (20, 76, 60, 112). When on, the lamp is lit and the lever points up.
void rackToggle (Graphics& g, Rectangle<float> r, bool on, Colour led)
{
    // An on switch of a rack unit: a lamp above a bat toggle, on one plate.
    panel (g, r.reduced (3.0f), 8.0f, Colour (0xff262626));
    const float cx = r.getCentreX();
    lamp (g, cx, r.getY() + r.getHeight() * 0.22f, r.getWidth() * 0.085f, led, on);
    batToggle (g, Rectangle<float> (r.getX() + r.getWidth() * 0.2f, r.getY() + r.getHeight() * 0.38f,
                                    r.getWidth() * 0.6f, r.getHeight() * 0.56f), on);
}

// Moves 75% of the way to white; pure red becomes about (255, 191, 191).
Colour whiteHot (Colour c)
{
    return c.interpolatedWith (juce::Colours::white, 0.75f);
}
} // namespace art
