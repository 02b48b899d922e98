#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The preset folder and the factory presets that every instance installs into it.
// Message thread only.

// <application data>/zyrLAB/Joxtram/Presets when the "Joxtram" folder exists,
// otherwise <application data>/zyrLAB/JOXTRAM/Presets. Creates nothing.
juce::File getPresetsRootFolder();

// "Jox" for the 18 presets of that category, "Factory" for every other one.
juce::String folderForFactoryPreset (const juce::String& fileName);

struct EmbeddedResourceEntry
{
    juce::String resourceName;
    juce::String sourceFileName;
    const void* data = nullptr;
    int size = 0;
};

// The embedded resources whose file name ends with extension (ignoring case), in
// natural order of their file names.
std::vector<EmbeddedResourceEntry> listEmbeddedResourcesWithExtension (const juce::String& extension);

// True when the bytes are a state document (binary XML, or XML text) whose root tag
// equals expectedRootTag, ignoring case.
bool isValidPresetData (const void* data, int size, const juce::String& expectedRootTag);

struct FactoryPresetEntry
{
    juce::String sourcePath;
    juce::String fileName;
    juce::String folder;
};

// The factory presets among the given resources (or the embedded ones), each with its
// category folder; sorted by folder and file name, without duplicates.
std::vector<FactoryPresetEntry> FactoryPresetCatalogue (const std::vector<EmbeddedResourceEntry>& resources,
                                                        const juce::String& expectedRootTag);
std::vector<FactoryPresetEntry> FactoryPresetCatalogue (const juce::String& expectedRootTag);

// The first folder name of a relative path: " Factory\\Extra\\ " gives "Factory".
juce::String normalisePresetRelativePath (const juce::String& text);

bool ensureFolderExists (const juce::File& folder);
bool writeDataToFile (const juce::File& file, const void* data, int size, bool overwrite);
bool moveFileReplacing (const juce::File& source, const juce::File& target);

// Moves stray copies of factory presets (in the root, or in any category folder but
// their own and "User") into place, or deletes them when the proper file exists. A file
// counts as a stray copy only when its bytes are exactly the embedded preset's; any other
// file of that name is the player's and is left alone.
void relocateFactoryPresetFiles (const juce::File& root, const std::vector<FactoryPresetEntry>& catalogue);

// Relocates, then writes every factory preset into its folder; "Factory" and "Jox"
// files are always rewritten.
void copyEmbeddedFactoryPresets (const juce::File& root, const juce::String& expectedRootTag,
                                 const std::vector<FactoryPresetEntry>& catalogue);
