/*
 * Builds a preset file's XML from a copy of the state tree, and decides what loading a preset does
 * beyond the plain state restore. createPresetDocument strips the tree before converting it and
 * then appends the user impulse-response element. presetSwitchesCabEqOn scans a loaded document's
 * children so that enableCabEqIfBypassed can switch the cab EQ on for files without a valid bypass
 * entry. The cab-index helpers read or reset the factory selector parameters, and
 * resolvePresetCabSelection matches a stored user choice against the paths that actually loaded,
 * falling back to factory cab 1.
 */
#include "PresetDocument.h"

#include "FactoryCabs.h"
#include "ParameterIds.h"

#include <cmath>

namespace zyrLAB::presets
{
namespace
{
// The controls whose move away from the default counts as a preset using the cab EQ; the bypass
// entry is checked separately.
const char* const cabEqControlIds[] { ParameterIds::cabEqHPF, ParameterIds::eq60, ParameterIds::eq125, ParameterIds::eq250,
                                      ParameterIds::eq500, ParameterIds::eq1k, ParameterIds::eq2k, ParameterIds::eq4k,
                                      ParameterIds::eq8k, ParameterIds::cabEqLPF };

// Panel flags older builds kept as parameters; they describe the window, not the sound.
const char* const panelFlagIds[] { "advancedPanelVisible", "pedalsPanelVisible" };

void removeChildrenWithId (juce::ValueTree& state, const juce::String& id)
{
    // Walks backwards so that removing child i never shifts a child not yet visited; the id is
    // matched ignoring case, so "AdvancedPanelVisible" goes too.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).getProperty ("id").toString().equalsIgnoreCase (id))
            state.removeChild (i, nullptr);
}

void removeChildrenOfType (juce::ValueTree& state, const juce::String& type)
{
    // The same backward walk, matched on the child's type name instead of its "id" property.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).getType().toString().equalsIgnoreCase (type))
            state.removeChild (i, nullptr);
}

bool isInRange (juce::RangedAudioParameter& parameter, double v)
{
    const auto& range = parameter.getNormalisableRange();
    // Both ends are inclusive, and v is in the parameter's own units, not normalised: for a 0..1
    // range a stored 1 passes and 1.5 does not.
    return v >= (double) range.start && v <= (double) range.end;
}

void setWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // Wrapping the single set in begin and end lets a host record it as one change.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

std::unique_ptr<juce::XmlElement> createPresetDocument (juce::ValueTree stateCopy, const StateDocument::UserIRElement& userIRs)
{
    // The tree arrives by value, so stripping never touches the live state; user IR children are
    // removed here so that only the element written below remains.
    StateDocument::stripSessionOnlyState (stateCopy);
    for (const auto* id : panelFlagIds)
        removeChildrenWithId (stateCopy, id);
    removeChildrenOfType (stateCopy, StateDocument::userIRStateTag);

    auto xml = stateCopy.createXml();
    // createXml can return null, and the caller then gets a null pointer.
    if (xml == nullptr)
        return {};

    StateDocument::removeSessionParts (*xml);
    StateDocument::writeUserIRElement (*xml, StateDocument::userIRStateTag, userIRs);
    return xml;
}

std::optional<double> readPresetParamValue (const juce::XmlElement& child)
{
    // A missing attribute gives nullopt rather than 0, so the checks below skip the entry instead
    // of reading it as zero.
    if (! child.hasAttribute ("value"))
        return std::nullopt;

    return StateDocument::readStoredNumber (child.getStringAttribute ("value"));
}

bool presetSwitchesCabEqOn (const juce::XmlElement& root, juce::AudioProcessorValueTreeState& tree)
{
    bool validBypassEntry = false;
    bool changed = false;

    for (auto* child : root.getChildIterator())
    {
        if (! child->hasAttribute ("id"))
            continue;

        const auto id = child->getStringAttribute ("id");
        const auto value = readPresetParamValue (*child);

        if (id.equalsIgnoreCase (ParameterIds::cabEqBypass))
        {
            auto* bypass = tree.getParameter (ParameterIds::cabEqBypass);
            // Valid when the entry holds a number and either the tree lacks the parameter or the
            // number lies in its range; once true it stays true, so a later bad duplicate cannot
            // undo it.
            validBypassEntry = validBypassEntry || (value && (bypass == nullptr || isInRange (*bypass, *value)));
            continue;
        }

        for (const auto* eqId : cabEqControlIds)
        {
            // Ids match ignoring case; the break below ends the search at the first match.
            if (! id.equalsIgnoreCase (eqId))
                continue;

            auto* parameter = tree.getParameter (eqId);
            // An unreadable or out-of-range value is ignored rather than counted as a change.
            if (parameter != nullptr && value && isInRange (*parameter, *value))
            {
                const auto normalised = parameter->convertTo0to1 ((float) *value);
                // Both sides are normalised, since getDefaultValue is; the 1e-6 tolerance keeps
                // float rounding of a stored default from counting as a change.
                changed = changed || std::abs (normalised - parameter->getDefaultValue()) > 1.0e-6f;
            }
            break;
        }
    }

    // For example, a file with eq1k away from its default and no cabEqBypass child gives true; the
    // same file with an in-range cabEqBypass value gives false, leaving the bypass to the stored
    // entry.
    return changed && ! validBypassEntry;
}

void enableCabEqIfBypassed (juce::AudioProcessorValueTreeState& tree)
{
    if (auto* bypass = tree.getParameter (ParameterIds::cabEqBypass))
        if (bypass->getValue() >= 0.5f)
            setWithGesture (*bypass, 0.0f);
}

void resetCabIndexParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    // The rounded real value is compared, not the normalised one: 1 stays put, and any other
    // index, such as 3, is set to the normalised form of 1.
    if (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) != 1)
        setWithGesture (*parameter, parameter->convertTo0to1 (1.0f));
}

int readCabFactoryIndexParameter (juce::AudioProcessorValueTreeState& tree, int cab)
{
    // Any cab other than 2 reads cab1Index; a missing parameter gives 1, the same as a reset
    // selector.
    auto* parameter = tree.getParameter (cab == 2 ? ParameterIds::cab2Index : ParameterIds::cab1Index);
    if (parameter == nullptr)
        return 1;

    return clampFactoryCabIndex (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())));
}

CabSelection resolvePresetCabSelection (const StateDocument::UserIRState& state, int cab,
                                        const juce::StringArray& loadedPaths, int factoryIndex)
{
    const auto useUser = cab == 2 ? state.cab2UseUser : state.cab1UseUser;
    // Without a user IR element in the preset, or with a factory choice, the given factoryIndex is
    // kept and no reset is flagged.
    if (! state.found || ! useUser)
        return { false, factoryIndex, false };

    const auto& storedPath = cab == 2 ? state.cab2UserPath : state.cab1UserPath;
    // Floored at 1, so a stored 0 or a negative index reads as the first user slot.
    const auto storedIndex = juce::jmax (1, cab == 2 ? state.cab2UserIndex : state.cab1UserIndex);

    int index = 0;
    // A non-empty stored path is looked up and the index is never consulted; with no path, for
    // example, stored index 3 against two loaded paths stays 0.
    if (storedPath.isNotEmpty())
        index = StateDocument::indexOfUserIRPath (loadedPaths, storedPath);
    else if (storedIndex <= loadedPaths.size())
        index = storedIndex;

    // An unresolved user choice becomes factory cab 1 with reset set.
    if (index <= 0)
        return { false, 1, true };

    return { true, index, false };
}
} // namespace zyrLAB::presets
