#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The two orders of the preset catalogue: the stepping order that "<" and ">" walk and
// the fallbacks use, and the row order of the preset list pop-up. Every comparison is the
// framework's natural order ignoring case; "Factory", "User" and "Factory/Default" are
// matched ignoring case.
namespace zyrLAB::presets
{
struct PresetEntry
{
    juce::String key;  // the preset id
    juce::String name; // shown name
    bool isFactory = false;
};

// Category and name around the first separator; false when either would be empty.
bool splitPresetKey (const juce::String& id, const juce::String& separator, juce::String& category, juce::String& name);

// The split category, or "User" when the id does not split.
juce::String getPresetCategory (const juce::String& id, const juce::String& separator);

// The text after the first separator, or the whole id without one.
juce::String getPresetNamePart (const juce::String& id, const juce::String& separator);

bool isDefaultPresetKey (const juce::String& key);

// "<category> • <name>": how a name that occurs in two categories is told apart.
juce::String withCategoryPrefix (const juce::String& category, const juce::String& name);

// Natural order of the lower-cased names; below zero puts a first.
int comparePresetCategories (const juce::String& a, const juce::String& b);
int comparePresetListLabels (const juce::String& a, const juce::String& b);

// How often each lower-cased name part occurs among the entries.
using PresetNameCounts = std::map<juce::String, int>;
PresetNameCounts countPresetNameParts (const std::vector<PresetEntry>& entries, const juce::String& separator);

// The name part, prefixed with its category and " • " when the name occurs twice or more.
juce::String getPresetListLabel (const PresetEntry& entry, const PresetNameCounts& counts, const juce::String& separator);

// The scanned catalogue: entries by category folder, and entries without a category.
struct PresetCatalogue
{
    std::map<juce::String, std::vector<PresetEntry>> categories;
    std::vector<PresetEntry> uncategorised;
};

// The category key that matches name ignoring case, or an empty string.
juce::String findCategoryKey (const PresetCatalogue& catalogue, const juce::String& name);

std::vector<PresetEntry> buildSteppingOrder (const PresetCatalogue& catalogue);

// One row of the preset list pop-up.
struct PresetListRow
{
    enum Kind
    {
        categoryHeader = 0,
        presetRow,
        separatorRow,
        saveAction,
        deleteAction,
        selectUserIRsAction,
        reloadDefaultIRsAction
    };

    int kind = presetRow;
    juce::String key;   // the category of a header, the id of a preset
    juce::String label; // the header upper-cased, or the preset's list label
    bool isCurrent = false;
    bool isFactory = false;
};

// Headers with their presets in pop-up order, then the separator and the action rows.
// counts are taken over the stepping order; isCurrent compares with currentId.
std::vector<PresetListRow> buildPresetListRows (const PresetCatalogue& catalogue, const PresetNameCounts& counts,
                                                const juce::String& currentId, const juce::String& separator,
                                                bool withSelectUserIRs, bool withReloadDefaultIRs);

// The index of id in entries: an exact match first, else one ignoring case; -1 when absent.
// Two presets whose names differ only in case are two entries, and each can be current.
int findPresetIndex (const std::vector<PresetEntry>& entries, const juce::String& id);
} // namespace zyrLAB::presets
