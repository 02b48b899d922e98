#pragma once

#include "PageLayout.h"

#include <juce_graphics/juce_graphics.h>

// Drawing kit shared by every piece of artwork. Everything is drawn in the
// coordinates the product lays its controls out in (screen pixels of the
// 992 x 720 editor, or of the page / widget the image is stretched into);
// each image applies its own scale so the bitmap gets the resolution the
// product asks for.
namespace art
{
using juce::Colour;
using juce::Graphics;
using juce::Rectangle;

namespace col
{
    // The product's palette.
    const Colour nearBlack  { 0xff1c1c1c };
    const Colour deep       { 0xff161616 };
    const Colour dark       { 0xff2d2d2d };
    const Colour control    { 0xff383838 };
    const Colour mid        { 0xff4c4c4c };
    const Colour flashGrey  { 0xff7a7a7a };
    const Colour cream      { 0xfff2f0e9 };
    const Colour lightGrey  { 0xffe6e7e8 };
    const Colour greyHi     { 0xffb6b7b7 };
    const Colour greyLo     { 0xff6c6e6f };
    const Colour pink       { 0xffd368ac };
    const Colour red        { 0xffd90429 };
    const Colour meterRed   { 0xffc01c2c };
    // Fader-cap colours named by their images.
    const Colour green      { 0xff5fd39a };
    const Colour blue       { 0xff5aa9e6 };
}

// Typefaces loaded from the embedded font files.
void loadFonts (const juce::File& fontDir);
juce::Font jost (float height);
juce::Font bold (float height);
juce::Font medium (float height);
juce::Font light (float height);

// A transparent image whose graphics context draws in "design" units:
// design units * scale = pixels, with the design origin at (ox, oy).
struct Canvas
{
    Canvas (int pixelWidth, int pixelHeight, float scaleX, float scaleY, float ox, float oy);
    Canvas (int pixelWidth, int pixelHeight, float scale, float ox = 0.0f, float oy = 0.0f)
        : Canvas (pixelWidth, pixelHeight, scale, scale, ox, oy) {}

    juce::Image image;
    std::unique_ptr<Graphics> g;
};

// Text helpers (letter spacing as a fraction of the height).
void text (Graphics&, const juce::String&, Rectangle<float>, const juce::Font&, Colour,
           juce::Justification = juce::Justification::centred, float tracking = 0.0f);

// Surfaces.
void softShadow (Graphics&, Rectangle<float>, float corner, float spread, float alpha, float dy = 0.0f);
void panel (Graphics&, Rectangle<float>, float corner, Colour base, float bevel = 1.0f);
void recess (Graphics&, Rectangle<float>, float corner, Colour base);
void grain (Graphics&, Rectangle<float>, int seed, float amount, bool brushed);
void screw (Graphics&, float cx, float cy, float r, float slotAngle);
void hairline (Graphics&, float x1, float y1, float x2, float y2, Colour, float thickness = 1.0f);

// Knob furniture.
void knobScale (Graphics&, float cx, float cy, float radius, float startAngle, float endAngle,
                int ticks, Colour, float majorLength = 5.0f);
void knobImage (Graphics&, float size, Colour cap, Colour skirt, Colour pointer, float pointerWidth,
                int knurls, bool metalRim);

// Lights.
// glowRadius <= 0 picks a halo of 3.4 r; overlays that must stay inside a small
// rectangle pass their own.
void lamp (Graphics&, float cx, float cy, float r, Colour, bool lit, float glowRadius = 0.0f);
void jewel (Graphics&, float cx, float cy, float r, Colour, bool lit, float glowRadius);
void glow (Graphics&, float cx, float cy, float r, Colour, float alpha);

// Switches.
void footswitch (Graphics&, Rectangle<float>, bool pressed);
void batToggle (Graphics&, Rectangle<float>, bool up);
void rackToggle (Graphics&, Rectangle<float>, bool on, Colour led);

// A place of the product's layout tables (Source/layout) in design units.
inline Rectangle<float> area (PageLayout::Box box)
{
    return { (float) box.x, (float) box.y, (float) box.w, (float) box.h };
}

// Angles as the product's rotary knobs use them: 0 at twelve o'clock,
// clockwise, in radians.
juce::Point<float> polar (float cx, float cy, float radius, float angle);
} // namespace art
