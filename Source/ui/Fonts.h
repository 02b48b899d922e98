#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// The four embedded typefaces, created once on first use and kept until the framework
// shuts down. A typeface whose bytes are not a usable font is null; its font getter then
// falls back to the default sans-serif font of the same height.
juce::Typeface::Ptr getMontserratMediumTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getJostTypeface();

// Body text, pop-up menus, headings, and the header and preset-bar labels. Each call
// returns an independent font.
juce::Font getMontserratMediumFont (float height);
juce::Font getMontserratLightFont (float height);
juce::Font getMontserratBoldFont (float height);
juce::Font getJostFont (float height);

// The one place a font is made from a typeface: the typeface's own font at the height,
// or, without a typeface, the default sans-serif font with the given style. Never set a
// style flag on a typeface font afterwards: that drops the typeface.
juce::Font makeFontFromTypeface (const juce::Typeface::Ptr& typeface, float height, bool bold);

// Creating a typeface from invalid bytes crashes on this platform instead of failing:
// the bytes must be an sfnt font (TrueType, OpenType or a collection) whose table
// directory lies inside them.
bool isUsableFontData (const void* data, size_t size) noexcept;

// A typeface from in-memory font bytes, or null when the bytes are not usable.
juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size);

// Every run of white space (including no-break and figure spaces) becomes one blank;
// the ends are trimmed.
juce::String normaliseWhitespace (const juce::String& text);
