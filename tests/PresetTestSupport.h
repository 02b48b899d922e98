#pragma once

// A preset provider on a folder of the test's own, without a processor: it records what
// it is asked to do, and "loads" every file but the ones marked damaged.

#include "PresetFolder.h"
#include "PresetProvider.h"
#include "StateTestSupport.h"

#include <set>

namespace presets = zyrLAB::presets;

struct FakeProvider : presets::Provider
{
    juce::File root;
    std::set<juce::String> refused; // ids whose files are "damaged"
    bool failSaves = false, failDeletes = false;
    FileWriting::Outcome saveFailure = FileWriting::Outcome::writeFailed; // what a failed save says
    juce::StringArray loads, saves, deletes;

    juce::File getRootFolder() override { return root; }
    juce::File getFileForId (const juce::String& id) override { return presets::resolvePresetFile (root, id); }

    bool loadPreset (const juce::String& id) override
    {
        if (refused.count (id) > 0)
            return false;
        loads.add (id);
        return true;
    }

    presets::SaveResult savePreset (const juce::String& id, bool overwrite) override
    {
        saves.add (id + (overwrite ? " (overwrite)" : ""));
        if (failSaves)
            return saveFailure;
        return presets::writePresetFileReplacing (getFileForId (id), juce::MemoryBlock ("saved", 5), overwrite);
    }

    bool deletePreset (const juce::String& id) override
    {
        deletes.add (id);
        return ! failDeletes && ! isFactoryPreset (id) && getFileForId (id).deleteFile();
    }

    bool isFactoryPreset (const juce::String& id) override { return presets::isFactoryPresetId (id); }
};

// Empty files (contents do not matter to FakeProvider) for each "<category>/<name>".
inline void addPresetFiles (const juce::File& root, std::initializer_list<const char*> ids)
{
    for (const auto* id : ids)
    {
        const auto file = root.getChildFile (juce::String (id) + ".zyr");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("preset");
    }
}
