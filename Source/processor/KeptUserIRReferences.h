#pragma once

#include "StateDocument.h"

#include <array>
#include <optional>
#include <vector>

// The user-IR references of a restored state that could not be followed: listed files
// that did not load (a drive that is away, a folder that moved, a project opened on
// another computer) and cab choices that did not resolve. A save writes them back exactly
// as they were stored, in their places among the files that did load, so the project
// plays its IRs again once the files are back. What is kept of a cab's choice goes when
// something else is chosen for that cab; the whole goes with another bank.
class KeptUserIRReferences
{
public:
    KeptUserIRReferences() = default;

    // From a restored element and the bank built from its list: loadedFrom[i] is the
    // 0-based listed position of bank entry i, resolvedCab1/2 the bank index each cab
    // plays (0: none). Nothing is kept when every reference was followed.
    KeptUserIRReferences (const StateDocument::UserIRState& stored, const std::vector<int>& loadedFrom,
                          int resolvedCab1, int resolvedCab2);

    bool isEmpty() const noexcept;
    // Whether cab 1 or 2's stored choice is kept.
    bool keepsCab (int cab) const noexcept;

    // The file cab 1 or 2's kept choice names: its stored path, or for a choice stored by
    // index alone the listed file at that index. Empty when it names none.
    juce::String missingFileOf (int cab) const;

    // What a save writes, given the bank this was built with and the cabs' live choices
    // (1-based bank indices): the listed files, each loaded one as the bank holds it and
    // the others as stored; a cab that plays a bank entry names its listed place; a cab
    // that plays none writes its kept choice, when stillKept says it is still kept.
    StateDocument::UserIRElement elementFor (const juce::StringArray& bankPaths, bool cab1UseUser, int cab1Index,
                                             bool cab2UseUser, int cab2Index, std::array<bool, 2> stillKept) const;

private:
    bool keepsList = false;
    juce::StringArray listed;     // the stored list as stored, while some of it did not load
    std::vector<int> bankIndexOf; // per listed file: its 1-based bank index, 0 when it did not load
    std::array<std::optional<StateDocument::StoredCabChoice>, 2> cabs;
};
