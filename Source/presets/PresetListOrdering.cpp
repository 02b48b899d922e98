/*
 * Orders a preset catalogue in two ways: buildSteppingOrder gives one flat sequence of entries,
 * and buildPresetListRows gives list rows with category headers followed by action rows. Both put
 * factory presets first, then the other categories in natural order ignoring case, then User, and
 * they split uncategorised entries by their isFactory flag. A row's label is the name part of its
 * key, prefixed with its category only when countPresetNameParts finds that name more than once.
 * Keys split at the first occurrence of the separator.
 */
#include "PresetListOrdering.h"

#include "PresetFolder.h"

#include <algorithm>

namespace zyrLAB::presets
{
namespace
{
int natural (const juce::String& a, const juce::String& b)
{
    // Digit runs compare as numbers, so "Lead 2" comes before "Lead 10"; false asks for a
    // comparison that ignores case.
    return a.compareNatural (b, false);
}

bool isCategory (const juce::String& key, const char* name)
{
    return key.equalsIgnoreCase (name);
}

// The rules that put one entry before another; each is a strict order.
bool byNameDefaultFirst (const PresetEntry& a, const PresetEntry& b)
{
    // The default preset, matched ignoring case, sorts ahead of every other entry; any other pair
    // falls through to name order.
    const auto aDefault = isDefaultPresetKey (a.key), bDefault = isDefaultPresetKey (b.key);
    if (aDefault != bDefault)
        return aDefault;
    return natural (a.name.toLowerCase(), b.name.toLowerCase()) < 0;
}

bool byName (const PresetEntry& a, const PresetEntry& b)
{
    return natural (a.name.toLowerCase(), b.name.toLowerCase()) < 0;
}

bool byKey (const PresetEntry& a, const PresetEntry& b)
{
    return natural (a.key, b.key) < 0;
}

bool byLowerKey (const PresetEntry& a, const PresetEntry& b)
{
    return natural (a.key.toLowerCase(), b.key.toLowerCase()) < 0;
}

template <typename Less>
std::vector<PresetEntry> sorted (std::vector<PresetEntry> entries, Less less)
{
    // The vector comes in by value, so sorting leaves the catalogue's own lists in their stored
    // order.
    std::sort (entries.begin(), entries.end(), less);
    return entries;
}

void splitUncategorised (const PresetCatalogue& catalogue, std::vector<PresetEntry>& factory, std::vector<PresetEntry>& user)
{
    // Each uncategorised entry goes to exactly one of the two groups, chosen by its isFactory
    // flag.
    for (const auto& entry : catalogue.uncategorised)
        (entry.isFactory ? factory : user).push_back (entry);
}

// Categories other than Factory and User, in natural order of their lower-cased names.
std::vector<juce::String> otherCategories (const PresetCatalogue& catalogue)
{
    std::vector<juce::String> names;
    // Factory and User are skipped ignoring case, because the callers place them at fixed
    // positions.
    for (const auto& [name, entries] : catalogue.categories)
        if (! isCategory (name, "Factory") && ! isCategory (name, "User"))
            names.push_back (name);

    std::sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return comparePresetCategories (a, b) < 0; });
    return names;
}

const std::vector<PresetEntry>* categoryEntries (const PresetCatalogue& catalogue, const juce::String& key)
{
    // An empty key means findCategoryKey found no such category, so nothing is looked up and the
    // caller adds nothing.
    if (key.isEmpty())
        return nullptr;
    const auto found = catalogue.categories.find (key);
    return found != catalogue.categories.end() ? &found->second : nullptr;
}
} // namespace

bool splitPresetKey (const juce::String& id, const juce::String& separator, juce::String& category, juce::String& name)
{
    if (separator.isEmpty())
        return false;

    // Only the first separator splits: "Factory/Amp/Lead" gives category "Factory" and name
    // "Amp/Lead". A separator at position 0, or none at all, fails.
    const auto at = id.indexOf (separator);
    if (at <= 0)
        return false;

    const auto rest = id.substring (at + separator.length());
    // A key that ends in the separator, such as "Factory/", has no name and is not split.
    if (rest.isEmpty())
        return false;

    // The outputs are written only on success; on failure they keep whatever the caller passed in.
    category = id.substring (0, at);
    name = rest;
    return true;
}

juce::String getPresetCategory (const juce::String& id, const juce::String& separator)
{
    juce::String category, name;
    // Keys that do not split count as User, for example "Lead" or "/Lead".
    return splitPresetKey (id, separator, category, name) ? category : juce::String ("User");
}

juce::String getPresetNamePart (const juce::String& id, const juce::String& separator)
{
    if (separator.isEmpty())
        return id;

    // Unlike splitPresetKey, a separator at position 0 still splits, so "/Lead" yields "Lead";
    // without a separator the whole id is the name.
    const auto at = id.indexOf (separator);
    return at >= 0 ? id.substring (at + separator.length()) : id;
}

bool isDefaultPresetKey (const juce::String& key)
{
    return key.equalsIgnoreCase (defaultPresetId);
}

juce::String withCategoryPrefix (const juce::String& category, const juce::String& name)
{
    // Gives the category, a space, the character 0x2022, a space and then the name.
    return category + " " + juce::String::charToString ((juce::juce_wchar) 0x2022) + " " + name;
}

int comparePresetCategories (const juce::String& a, const juce::String& b)
{
    return natural (a.toLowerCase(), b.toLowerCase());
}

int comparePresetListLabels (const juce::String& a, const juce::String& b)
{
    return natural (a.toLowerCase(), b.toLowerCase());
}

PresetNameCounts countPresetNameParts (const std::vector<PresetEntry>& entries, const juce::String& separator)
{
    PresetNameCounts counts;
    for (const auto& entry : entries)
        ++counts[getPresetNamePart (entry.key, separator).toLowerCase()];
    return counts;
}

juce::String getPresetListLabel (const PresetEntry& entry, const PresetNameCounts& counts, const juce::String& separator)
{
    const auto namePart = getPresetNamePart (entry.key, separator);
    const auto found = counts.find (namePart.toLowerCase());
    // A name counted once, or not counted at all, is shown bare.
    if (found == counts.end() || found->second < 2)
        return namePart;

    const auto at = separator.isNotEmpty() ? entry.key.indexOf (separator) : -1;
    // The category comes from the key when it has a non-empty prefix; an uncategorised entry is
    // labelled Factory or User by its flag.
    const auto category = at >= 1 ? entry.key.substring (0, at)
                                   : juce::String (entry.isFactory ? "Factory" : "User");
    return withCategoryPrefix (category, namePart);
}

juce::String findCategoryKey (const PresetCatalogue& catalogue, const juce::String& name)
{
    // Returns the catalogue's own spelling, such as "factory" for a search for "Factory"; the
    // first key met that matches ignoring case wins, and an empty string means there is none.
    for (const auto& [key, entries] : catalogue.categories)
        if (key.equalsIgnoreCase (name))
            return key;
    return {};
}

std::vector<PresetEntry> buildSteppingOrder (const PresetCatalogue& catalogue)
{
    std::vector<PresetEntry> factoryGroup, userGroup;
    splitUncategorised (catalogue, factoryGroup, userGroup);

    // Uncategorised factory entries come first, by key; then Factory with the default first, the
    // other categories, User, and finally the uncategorised user entries.
    std::vector<PresetEntry> order = sorted (factoryGroup, byKey);

    auto appendCategory = [&] (const juce::String& key)
    {
        if (const auto* entries = categoryEntries (catalogue, key))
        {
            // Only the Factory category puts the default first; every other category sorts purely
            // by name.
            const auto inOrder = sorted (*entries, isCategory (key, "Factory") ? byNameDefaultFirst : byName);
            order.insert (order.end(), inOrder.begin(), inOrder.end());
        }
    };

    appendCategory (findCategoryKey (catalogue, "Factory"));
    for (const auto& name : otherCategories (catalogue))
        appendCategory (name);
    appendCategory (findCategoryKey (catalogue, "User"));

    const auto users = sorted (userGroup, byLowerKey);
    order.insert (order.end(), users.begin(), users.end());
    return order;
}

std::vector<PresetListRow> buildPresetListRows (const PresetCatalogue& catalogue, const PresetNameCounts& counts,
                                                const juce::String& currentId, const juce::String& separator,
                                                bool withSelectUserIRs, bool withReloadDefaultIRs)
{
    std::vector<PresetListRow> rows;

    // An exact match wins over one that differs only in case.
    bool exactCurrentListed = false;
    // If any key equals currentId exactly, only that spelling is marked current; otherwise every
    // key equal ignoring case is, so a current "user/lead" marks "User/Lead".
    for (const auto& [key, entries] : catalogue.categories)
        for (const auto& entry : entries)
            exactCurrentListed = exactCurrentListed || entry.key == currentId;
    for (const auto& entry : catalogue.uncategorised)
        exactCurrentListed = exactCurrentListed || entry.key == currentId;

    auto isCurrent = [&] (const juce::String& key)
    {
        return exactCurrentListed ? key == currentId : key.equalsIgnoreCase (currentId);
    };

    auto labelled = [&] (const std::vector<PresetEntry>& entries)
    {
        std::vector<std::pair<juce::String, PresetEntry>> withLabels;
        for (const auto& entry : entries)
            withLabels.emplace_back (getPresetListLabel (entry, counts, separator), entry);
        return withLabels;
    };

    auto appendPresets = [&] (const std::vector<PresetEntry>& entries, bool defaultFirst)
    {
        auto withLabels = labelled (entries);
        // Rows sort by their shown label rather than by key, so a duplicate name sorts under its
        // category prefix.
        std::sort (withLabels.begin(), withLabels.end(), [defaultFirst] (const auto& a, const auto& b)
        {
            if (defaultFirst)
            {
                const auto aDefault = isDefaultPresetKey (a.second.key), bDefault = isDefaultPresetKey (b.second.key);
                if (aDefault != bDefault)
                    return aDefault;
            }
            return comparePresetListLabels (a.first, b.first) < 0;
        });

        for (const auto& [label, entry] : withLabels)
            rows.push_back ({ PresetListRow::presetRow, entry.key, label, isCurrent (entry.key), entry.isFactory });
    };

    auto appendHeader = [&] (const juce::String& category)
    {
        // A header carries the category as its key and the upper-cased form as its label, and is
        // never current.
        rows.push_back ({ PresetListRow::categoryHeader, category, category.toUpperCase(), false, false });
    };

    std::vector<PresetEntry> factoryGroup, userGroup;
    splitUncategorised (catalogue, factoryGroup, userGroup);

    const auto factoryKey = findCategoryKey (catalogue, "Factory");
    // The Factory header appears when either the category or an uncategorised factory entry
    // exists; the uncategorised entries are listed ahead of the category's own, and each group is
    // sorted on its own.
    if (factoryKey.isNotEmpty() || ! factoryGroup.empty())
    {
        appendHeader (factoryKey.isNotEmpty() ? factoryKey : juce::String ("Factory"));
        appendPresets (factoryGroup, true);
        if (const auto* entries = categoryEntries (catalogue, factoryKey))
            appendPresets (*entries, true);
    }

    for (const auto& name : otherCategories (catalogue))
    {
        appendHeader (name);
        // Safe to look up with at, since every name in otherCategories comes from the map's own
        // keys.
        appendPresets (catalogue.categories.at (name), false);
    }

    const auto userKey = findCategoryKey (catalogue, "User");
    // The User header is always added, even when there are no user presets.
    appendHeader (userKey.isNotEmpty() ? userKey : juce::String ("User"));
    if (const auto* entries = categoryEntries (catalogue, userKey))
        appendPresets (*entries, false);
    appendPresets (userGroup, false);

    // The separator, save and delete rows always end the list; the two IR rows follow only when
    // requested.
    rows.push_back ({ PresetListRow::separatorRow, {}, {}, false, false });
    rows.push_back ({ PresetListRow::saveAction, {}, {}, false, false });
    rows.push_back ({ PresetListRow::deleteAction, {}, {}, false, false });
    if (withSelectUserIRs)
        rows.push_back ({ PresetListRow::selectUserIRsAction, {}, {}, false, false });
    if (withReloadDefaultIRs)
        rows.push_back ({ PresetListRow::reloadDefaultIRsAction, {}, {}, false, false });

    return rows;
}

int findPresetIndex (const std::vector<PresetEntry>& entries, const juce::String& id)
{
    // Two passes, so an exact match wins over a case-insensitive one that comes earlier; -1 when
    // neither pass finds the id.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key == id)
            return (int) i;

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key.equalsIgnoreCase (id))
            return (int) i;

    return -1;
}
} // namespace zyrLAB::presets
