#pragma once

#include "PageLayout.h"

#include <juce_graphics/juce_graphics.h>

// The layout tables' pictures and places in the editor's own types.
namespace PageArt
{
// The product's picture of that file name in Resources/images (as the tables name them),
// through the image cache; an invalid image when there is none.
juce::Image load (const char* fileName);

inline juce::Rectangle<int> area (PageLayout::Box box) noexcept { return { box.x, box.y, box.w, box.h }; }
inline PageLayout::Box box (juce::Rectangle<int> area) noexcept { return { area.getX(), area.getY(), area.getWidth(), area.getHeight() }; }
} // namespace PageArt
