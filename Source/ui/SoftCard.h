#pragma once

#include <juce_graphics/juce_graphics.h>

// The raised dark card of every dialog, pop-up and panel: a translucent rounded body
// with a vertical gradient, a soft top highlight, a darker bottom shade, a thin light
// outline, and two blurred shadow layers inside the card's shape. Each blurred shadow
// is rendered once per size and kept in a program-wide cache until the framework shuts
// down.
struct SoftCardStyle
{
    juce::Colour shadow1Colour = juce::Colours::black.withAlpha ((juce::uint8) 122);
    int shadow1Blur = 52;
    float shadow1Spread = 8.0f;
    float shadow1Dy = 16.0f;

    juce::Colour shadow2Colour = juce::Colours::black.withAlpha ((juce::uint8) 59);
    int shadow2Blur = 32;
    float shadow2Spread = 4.0f;
    float shadow2Dy = 5.0f;

    juce::Colour bodyTop = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    juce::Colour bodyBottom = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    juce::Colour outline = juce::Colours::white.withAlpha (0.18f);
    juce::Colour highlight = juce::Colours::white.withAlpha (0.08f);
    juce::Colour shade = juce::Colours::black.withAlpha ((juce::uint8) 61);

    float cornerRadius = 18.0f;
    float outlineThickness = 1.0f;
};

// Draws the card; leaves the graphics state as it found it. The shadow layers take the
// brush the caller left in g (black at the start of a paint call).
void drawSoftCard (juce::Graphics& g, juce::Rectangle<float> bounds, const SoftCardStyle& style);

void drawSoftShadowLayer (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                          juce::Colour colour, int blur, float spread, float dy);

// The cached blurred rounded rectangle for a shape of width x height (at least 1 x 1)
// and a blur of at least 2; rendered and kept on first request.
const juce::Image& getCachedShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

// A new ARGB image: the rounded rectangle in the colour with a transparent margin of
// max(6, 2 blur + 6) on every side, blurred with the given radius.
juce::Image renderRoundedShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

// Stack Blur in place (radius 2..254), every channel of the pixel format on its stored
// values, edge pixels repeated beyond the edges.
void stackBlurImage (juce::Image& image, int radius);

// Number of cached shadow images, for tests.
size_t getShadowCacheSize();
