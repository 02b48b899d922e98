#pragma once

#include "StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

// What a preset file holds and what loading one does beyond the processor's state
// restore: the saved document, the cab EQ rule for older files and the cab selections.
namespace zyrLAB::presets
{
// What a cab's selector shows when a preset is saved.
struct CabIRChoice
{
    bool useUser = false;
    int index = 1; // 1-based, in the user list when useUser
};

// The document of a preset file, from a copy of the parameter tree: without the editor
// settings, the panel flags, the developer-only parameters and any session part, with
// the user impulse-response element (listed files and both cabs' choices) as last child.
std::unique_ptr<juce::XmlElement> createPresetDocument (juce::ValueTree stateCopy, const StateDocument::UserIRElement& userIRs);

// The number a PARAM child's "value" holds, read as the state reads stored values
// (StateDocument::readStoredNumber); nothing when it is missing or no such number.
std::optional<double> readPresetParamValue (const juce::XmlElement& child);

// True when a document without a valid "cabEqBypass" entry sets any cab EQ control away
// from its default. Values are compared in the parameter's own units and must lie in its
// range. Files written by the program always carry the bypass entry.
bool presetSwitchesCabEqOn (const juce::XmlElement& root, juce::AudioProcessorValueTreeState& tree);

// Switches a bypassed cab EQ on, as one gesture.
void enableCabEqIfBypassed (juce::AudioProcessorValueTreeState& tree);

// Puts cab1Index or cab2Index back to the first factory cab, as one gesture, unless it is there.
void resetCabIndexParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// cab1Index or cab2Index rounded and kept inside the factory catalogue (1 without the parameter).
int readCabFactoryIndexParameter (juce::AudioProcessorValueTreeState& tree, int cab);

// What a cab plays after a preset load.
struct CabSelection
{
    bool useUser = false;
    int index = 1;      // 1-based, in the user list when useUser, else in the factory list
    bool reset = false; // the preset's user impulse response did not load
};

// The preset's choice for cab 1 or 2 against the user impulse responses that loaded: a
// stored path wins; without one the stored index (at least 1) is taken when in range.
// An unresolved user choice falls back to factory cab 1.
CabSelection resolvePresetCabSelection (const StateDocument::UserIRState& state, int cab,
                                        const juce::StringArray& loadedPaths, int factoryIndex);
} // namespace zyrLAB::presets
