#pragma once

#include "PresetFolder.h"

#include <juce_core/juce_core.h>

namespace zyrLAB::presets
{
// What the preset controller and its save and delete flows reach the preset folder and
// the processor through. Ids are "<category>/<name>" relative to the preset root, without
// the extension; an id without "/" names a file in the "User" folder. Every operation
// reports failure only through its result and runs on the message thread.
class Provider
{
public:
    virtual ~Provider() = default;

    // The preset root; not created here.
    virtual juce::File getRootFolder() = 0;

    // The file an id names; an empty File when the id is refused. Creates nothing.
    virtual juce::File getFileForId (const juce::String& id) = 0;

    // Applies the preset to the processor; false leaves everything as it was.
    virtual bool loadPreset (const juce::String& id) = 0;

    // Writes the live sound into the id's file (User folder only).
    virtual SaveResult savePreset (const juce::String& id, bool overwrite) = 0;

    // Deletes the id's file (User folder only).
    virtual bool deletePreset (const juce::String& id) = 0;

    // True for read-only ids: the factory categories, and ids without a category.
    virtual bool isFactoryPreset (const juce::String& id) = 0;
};
} // namespace zyrLAB::presets
