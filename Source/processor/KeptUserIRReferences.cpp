/*
 * Records which references of a restored user-IR state did not resolve, and writes them back into
 * a saved element. The constructor maps each listed file to the bank entry it loaded into, and
 * keeps two things: the stored list, when any file is missing, and the stored choice of any cab
 * that resolved to nothing. elementFor then merges these kept parts with the live bank and the
 * live cab choices.
 */
#include "KeptUserIRReferences.h"

#include <algorithm>

KeptUserIRReferences::KeptUserIRReferences (const StateDocument::UserIRState& stored, const std::vector<int>& loadedFrom,
                                            int resolvedCab1, int resolvedCab2)
{
    if (! stored.found)
        return;

    // Sized to the stored list. Each loaded bank entry i marks its listed slot with i + 1, and
    // out-of-range positions are skipped. For example, 3 listed files with loadedFrom {0, 2} give
    // {1, 0, 2}.
    bankIndexOf.assign ((size_t) stored.paths.size(), 0);
    for (size_t i = 0; i < loadedFrom.size(); ++i)
        if (loadedFrom[i] >= 0 && (size_t) loadedFrom[i] < bankIndexOf.size())
            bankIndexOf[(size_t) loadedFrom[i]] = (int) i + 1;

    // A zero means a listed file did not load. With no zero, everything loaded, and the map is
    // dropped so the bank is saved as it is.
    keepsList = std::find (bankIndexOf.begin(), bankIndexOf.end(), 0) != bankIndexOf.end();
    if (keepsList)
        listed = stored.paths;
    else
        bankIndexOf.clear();

    const int resolved[] { resolvedCab1, resolvedCab2 };
    for (int cab = 1; cab <= 2; ++cab)
    {
        const auto choice = StateDocument::storedCabChoice (stored, cab);
        // A choice is kept only when it named a user IR and no bank entry was resolved for it.
        if (choice.useUser && resolved[cab - 1] <= 0)
            cabs[(size_t) cab - 1] = choice;
    }
}

bool KeptUserIRReferences::isEmpty() const noexcept
{
    return ! keepsList && ! cabs[0].has_value() && ! cabs[1].has_value();
}

bool KeptUserIRReferences::keepsCab (int cab) const noexcept
{
    return cabs[cab == 2 ? 1 : 0].has_value();
}

juce::String KeptUserIRReferences::missingFileOf (int cab) const
{
    const auto& choice = cabs[cab == 2 ? 1 : 0];
    if (! choice.has_value())
        return {};

    if (choice->path.isNotEmpty())
        return choice->path;

    return StateDocument::userIRPathAt (listed, true, choice->index);
}

StateDocument::UserIRElement KeptUserIRReferences::elementFor (const juce::StringArray& bankPaths, bool cab1UseUser, int cab1Index,
                                                               bool cab2UseUser, int cab2Index, std::array<bool, 2> stillKept) const
{
    auto element = StateDocument::userIRElementFor (bankPaths, cab1UseUser, cab1Index, cab2UseUser, cab2Index);

    if (keepsList)
    {
        juce::StringArray written;
        for (int i = 0; i < listed.size(); ++i)
        {
            // A loaded slot takes the bank's path, and a missing one keeps its stored path. The
            // bounds check covers a bank shorter than the map expects.
            const auto bankIndex = bankIndexOf[(size_t) i];
            written.add (bankIndex >= 1 && bankIndex <= bankPaths.size() ? bankPaths[bankIndex - 1] : listed[i]);
        }

        for (auto* choice : { &element.cab1, &element.cab2 })
        {
            if (! choice->useUser)
                continue;

            // Cab indices arrive as 1-based bank indices and are turned into 1-based listed
            // places. With the map {1, 0, 2}, bank entry 2 becomes listed place 3. An index not in
            // the map stays unchanged.
            const auto at = std::find (bankIndexOf.begin(), bankIndexOf.end(), choice->index);
            if (at != bankIndexOf.end())
                choice->index = (int) (at - bankIndexOf.begin()) + 1;
        }

        element.paths = written;
    }

    // Only a cab that plays nothing live gets its kept choice back, and only while the caller
    // still keeps it.
    if (! element.cab1.useUser && stillKept[0] && cabs[0].has_value())
        element.cab1 = *cabs[0];
    if (! element.cab2.useUser && stillKept[1] && cabs[1].has_value())
        element.cab2 = *cabs[1];

    return element;
}
