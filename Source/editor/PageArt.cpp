/*
 * Looks up an embedded resource by its original file name with a linear search of the binary data
 * list, and decodes it through the image cache.
 */
#include "PageArt.h"

#include "BinaryData.h"

#include <cstring>

juce::Image PageArt::load (const char* fileName)
{
    if (fileName == nullptr)
        return {};

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (BinaryData::originalFilenames[i], fileName) != 0)
            continue;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }
    return {};
}
