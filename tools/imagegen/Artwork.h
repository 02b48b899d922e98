#pragma once

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

struct ArtworkItem
{
    const char* fileName;
    int width;
    int height;
    std::function<juce::Image()> draw;
};

// Every image of the product, with the pixel size the product lays it out for.
std::vector<ArtworkItem> allArtwork();
