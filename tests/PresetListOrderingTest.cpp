// The stepping order and the pop-up order of the preset catalogue.
#include "PresetListOrdering.h"

#include <gtest/gtest.h>

namespace presets = zyrLAB::presets;
using presets::PresetCatalogue;
using presets::PresetEntry;
using presets::PresetListRow;

namespace
{
// A single character built from a code point; the label tests expect it between the category and
// the name, as in "Factory " + dot + " Lead".
const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x2022);

// A catalogue as a rescan builds it: "Category/Name" ids, factory for Factory and Jox.
PresetCatalogue catalogueOf (std::initializer_list<const char*> ids)
{
    PresetCatalogue catalogue;
    for (const auto* text : ids)
    {
        const juce::String id (text);
        juce::String category, name;
        // The factory flag is set for ids that begin with "Factory/" or "Jox/" in any case, so
        // "factory/b" is factory too, while "User/" and every other folder give a non-factory
        // entry.
        const auto factory = id.startsWithIgnoreCase ("Factory/") || id.startsWithIgnoreCase ("Jox/");
        // When the id does not split, the entry goes to uncategorised with the whole id as both
        // key and name; for example "User/Lead" lands in categories["User"] named "Lead", while
        // "Lead" becomes { "Lead", "Lead" } with no category.
        if (presets::splitPresetKey (id, "/", category, name))
            catalogue.categories[category].push_back ({ id, name, factory });
        else
            catalogue.uncategorised.push_back ({ id, id, factory });
    }
    return catalogue;
}

// Keeps the vector's order, so the stepping tests compare whole sequences and not just membership.
juce::StringArray keysOf (const std::vector<PresetEntry>& entries)
{
    juce::StringArray keys;
    for (const auto& e : entries)
        keys.add (e.key);
    return keys;
}

// Headers as "[LABEL]", presets as their labels, the current one with a trailing "<".
juce::StringArray rowsOf (const std::vector<PresetListRow>& rows)
{
    juce::StringArray out;
    for (const auto& row : rows)
    {
        // Each row kind maps to a short token; an unknown kind gives "?", so a new kind fails the
        // comparisons instead of vanishing from them.
        switch (row.kind)
        {
            case PresetListRow::categoryHeader: out.add ("[" + row.label + "]"); break;
            case PresetListRow::presetRow: out.add (row.label + (row.isCurrent ? " <" : "")); break;
            case PresetListRow::separatorRow: out.add ("---"); break;
            case PresetListRow::saveAction: out.add ("save"); break;
            case PresetListRow::deleteAction: out.add ("delete"); break;
            case PresetListRow::selectUserIRsAction: out.add ("user IRs"); break;
            case PresetListRow::reloadDefaultIRsAction: out.add ("default IRs"); break;
            default: out.add ("?"); break;
        }
    }
    return out;
}

std::vector<PresetListRow> popupOf (const PresetCatalogue& catalogue, const juce::String& current = {})
{
    // The counts are taken from the stepping order, which holds categorised and uncategorised
    // entries alike, so duplicate-name detection sees the whole catalogue.
    const auto counts = presets::countPresetNameParts (presets::buildSteppingOrder (catalogue), "/");
    // Both trailing flags are false, so these rows end with the separator, save and delete and
    // carry no IR actions.
    return presets::buildPresetListRows (catalogue, counts, current, "/", false, false);
}
} // namespace

TEST (PresetListOrdering, KeySplitting)
{
    // The id is split at the first separator only ("a/b/c" gives "a" and "b/c"); a leading or
    // trailing separator, or an empty id, does not split and leaves both outputs empty, yet
    // getPresetNamePart still returns "Lead" for "/Lead".
    const struct
    {
        const char* id;
        bool splits;
        const char* category;
        const char* name;
        const char* namePart;
    } cases[] {
        { "User/Lead", true, "User", "Lead", "Lead" },
        { "a/b/c", true, "a", "b/c", "b/c" },
        { "Lead", false, "", "", "Lead" },
        { "/Lead", false, "", "", "Lead" },
        { "User/", false, "", "", "" },
        { "", false, "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        juce::String category, name;
        EXPECT_EQ (presets::splitPresetKey (c.id, "/", category, name), c.splits);
        EXPECT_EQ (category, c.category);
        EXPECT_EQ (name, c.name);
        EXPECT_EQ (presets::getPresetNamePart (c.id, "/"), c.namePart);
        // Where the id does not split, the category falls back on "User".
        EXPECT_EQ (presets::getPresetCategory (c.id, "/"), c.splits ? c.category : "User");
    }

    juce::String category, name;
    // An empty separator never splits, even when the id contains a slash.
    EXPECT_FALSE (presets::splitPresetKey ("User/Lead", "", category, name));
}

TEST (PresetListOrdering, SteppingOrder)
{
    // Names compare by numeric value and ignore case, so "preset 1" < "Preset 2" < "Preset 10";
    // Factory comes first and User last; Jox, though factory in catalogueOf, sorts among the other
    // folders by name; Default leads only the Factory folder, and elsewhere it sorts as a plain
    // name.
    const struct
    {
        const char* what;
        PresetCatalogue catalogue;
        juce::StringArray order;
    } cases[] {
        { "numbers compare by value",
          catalogueOf ({ "User/Preset 10", "User/Preset 2", "User/preset 1" }),
          { "User/preset 1", "User/Preset 2", "User/Preset 10" } },
        { "Factory first, User last, the others by name",
          catalogueOf ({ "User/u", "Jox/j", "Amps/a", "Factory/f", "zeta/z" }),
          { "Factory/f", "Amps/a", "Jox/j", "zeta/z", "User/u" } },
        { "the default preset leads Factory only",
          catalogueOf ({ "Factory/Ace", "Factory/Default", "Amps/Default", "Amps/Ace" }),
          { "Factory/Default", "Factory/Ace", "Amps/Ace", "Amps/Default" } },
        { "factory and user folders in any case",
          catalogueOf ({ "user/u", "Amps/a", "factory/Zed", "factory/Default" }),
          { "factory/Default", "factory/Zed", "Amps/a", "user/u" } },
        { "entries without a category: factory ones at the head, user ones at the end",
          [] {
              // Uncategorised factory entries come before every category and uncategorised user
              // entries after User, sorted by name without case, so "loose1" precedes "Loose2".
              auto c = catalogueOf ({ "User/b", "Factory/a" });
              c.uncategorised = { { "Loose2", "Loose2", false }, { "loose1", "loose1", false },
                                  { "Factory/Default", "Default", true } };
              return c;
          }(),
          { "Factory/Default", "Factory/a", "User/b", "loose1", "Loose2" } },
        { "nothing scanned", PresetCatalogue {}, {} },
    };

    // The streamed description names the failing case, since the loop reports failures without
    // their index.
    for (const auto& c : cases)
        EXPECT_EQ (keysOf (presets::buildSteppingOrder (c.catalogue)), c.order) << c.what;
}

TEST (PresetListOrdering, NamesThatDifferOnlyInCaseCompareEqual)
{
    EXPECT_EQ (presets::comparePresetListLabels ("bass", "Bass"), 0);
    EXPECT_EQ (presets::comparePresetCategories ("JOX", "jox"), 0);
    // The comparison ignores case, so "Amps" sorts before "jox" just as "a" sorts before "j".
    EXPECT_LT (presets::comparePresetCategories ("Amps", "jox"), 0);

    // Both stay in the order, in either relative order.
    const auto order = keysOf (presets::buildSteppingOrder (catalogueOf ({ "User/bass", "User/Bass", "User/a" })));
    // Names that differ only in case compare equal, so their relative order is not fixed and only
    // their presence is checked.
    ASSERT_EQ (order.size(), 3);
    EXPECT_EQ (order[0], "User/a");
    EXPECT_TRUE (order.contains ("User/bass") && order.contains ("User/Bass"));
}

TEST (PresetListOrdering, ListLabels)
{
    const auto catalogue = catalogueOf ({ "Factory/Lead", "User/Lead", "User/lead", "User/Solo" });
    // The counts merge spellings: "Lead" and "lead" count as one name seen three times, so both
    // User entries get prefixed, while "Solo", seen once, stays bare.
    const auto counts = presets::countPresetNameParts (presets::buildSteppingOrder (catalogue), "/");

    EXPECT_EQ (presets::getPresetListLabel ({ "Factory/Lead", "Lead", true }, counts, "/"), "Factory " + dot + " Lead");
    EXPECT_EQ (presets::getPresetListLabel ({ "User/lead", "lead", false }, counts, "/"), "User " + dot + " lead");
    EXPECT_EQ (presets::getPresetListLabel ({ "User/Solo", "Solo", false }, counts, "/"), "Solo");

    // Without a category part the label falls back on the entry's kind.
    presets::PresetNameCounts twice { { "x", 2 } };
    // With no category part, the prefix comes from the factory flag, "Factory" or "User"; "/x",
    // whose category part is empty, also falls back on "User".
    EXPECT_EQ (presets::getPresetListLabel ({ "x", "x", true }, twice, "/"), "Factory " + dot + " x");
    EXPECT_EQ (presets::getPresetListLabel ({ "x", "x", false }, twice, "/"), "User " + dot + " x");
    EXPECT_EQ (presets::getPresetListLabel ({ "/x", "x", false }, twice, "/"), "User " + dot + " x");
}

TEST (PresetListOrdering, PopupOrder)
{
    // The User header appears even with no user presets, and headers are upper-case; a duplicated
    // name sorts by its prefixed label, so "User · Zap" falls between "Mid" and "Xylo";
    // "FACTORY/DEFAULT" has no exact match and so marks "factory/Default" by a case-blind match.
    const struct
    {
        const char* what;
        PresetCatalogue catalogue;
        const char* current;
        juce::StringArray rows;
    } cases[] {
        { "headers in stepping order; User always present",
          catalogueOf ({ "Jox/j", "Amps/a", "Factory/Default", "Factory/Ace" }), "Jox/j",
          { "[FACTORY]", "Default", "Ace", "[AMPS]", "a", "[JOX]", "j <", "[USER]", "---", "save", "delete" } },
        { "a prefixed label sorts by its label, not its name",
          catalogueOf ({ "User/Mid", "User/Lead", "User/Zap", "User/Xylo", "Factory/Zap" }), "User/Zap",
          { "[FACTORY]", "Factory " + dot + " Zap", "[USER]", "Lead", "Mid", "User " + dot + " Zap <", "Xylo",
            "---", "save", "delete" } },
        { "a lower-case factory folder is the Factory header",
          catalogueOf ({ "factory/b", "factory/Default", "user/x" }), "FACTORY/DEFAULT",
          { "[FACTORY]", "Default <", "b", "[USER]", "x", "---", "save", "delete" } },
        { "the fallback entry sits under FACTORY",
          [] {
              // A lone uncategorised factory entry still gets the FACTORY header, followed by an
              // empty USER section.
              PresetCatalogue c;
              c.uncategorised.push_back ({ "Factory/Default", "Default", true });
              return c;
          }(),
          "Factory/Default",
          { "[FACTORY]", "Default <", "[USER]", "---", "save", "delete" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rowsOf (popupOf (c.catalogue, c.current)), c.rows) << c.what;
}

TEST (PresetListOrdering, ActionRowsFollowTheHooks)
{
    const auto catalogue = catalogueOf ({ "User/a" });
    const auto counts = presets::countPresetNameParts (presets::buildSteppingOrder (catalogue), "/");
    // The first flag adds the "user IRs" row and the second the "default IRs" row, both after
    // delete; an empty current key marks no row.
    EXPECT_EQ (rowsOf (presets::buildPresetListRows (catalogue, counts, {}, "/", true, true)),
               (juce::StringArray { "[USER]", "a", "---", "save", "delete", "user IRs", "default IRs" }));
    EXPECT_EQ (rowsOf (presets::buildPresetListRows (catalogue, counts, {}, "/", false, true)),
               (juce::StringArray { "[USER]", "a", "---", "save", "delete", "default IRs" }));
}

TEST (PresetListOrdering, OnlyTheExactPresetIsCurrentWhenTwoDifferInCase)
{
    const auto catalogue = catalogueOf ({ "User/Lead", "User/lead" });

    // An exact spelling match wins, so only "User/lead" is marked, not "User/Lead".
    juce::StringArray current;
    for (const auto& row : popupOf (catalogue, "User/lead"))
        if (row.isCurrent)
            current.add (row.key);
    EXPECT_EQ (current, juce::StringArray { "User/lead" });

    // Without an exact match every spelling counts.
    current.clear();
    // With no exact spelling, every case-blind match is marked, here both rows.
    for (const auto& row : popupOf (catalogue, "USER/LEAD"))
        if (row.isCurrent)
            current.add (row.key);
    EXPECT_EQ (current.size(), 2);

    const std::vector<PresetEntry> entries { { "User/Lead", "Lead", false }, { "User/lead", "lead", false } };
    // The exact match gives index 1, a case-blind match falls back on the first hit (0), and a
    // missing key gives -1.
    EXPECT_EQ (presets::findPresetIndex (entries, "User/lead"), 1);
    EXPECT_EQ (presets::findPresetIndex (entries, "user/LEAD"), 0);
    EXPECT_EQ (presets::findPresetIndex (entries, "User/Solo"), -1);
}
