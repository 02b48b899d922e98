#pragma once

#include "JoxtramAudioProcessor.h"

#include <utility>
#include <vector>

// The factory preset table: a readable text file with one row per preset, naming the
// values that differ from the defaults by parameter id. A row starts at the first
// column with the preset's name and a colon; lines that start with a blank continue
// the row. Values are written in the parameter's own units, bools as on/off, choices
// by their text and the cab indices by cabinet name. '#' starts a comment.
namespace PresetTable
{
struct Row
{
    juce::String name;
    std::vector<std::pair<juce::String, juce::String>> values;
    int line = 0;
};

struct Table
{
    std::vector<Row> rows;
    juce::StringArray errors;
};

Table parse (const juce::String& text);

// Sets every parameter of the processor to its default, then the row's values. Each
// value is settled on the number the parameter tree will read back from a stored
// document, so a preset restores exactly and reads as unmodified. Returns the
// problems found (unknown or developer ids, values out of range or off the step).
juce::StringArray apply (JoxtramAudioProcessor& processor, const Row& row);

// The preset file for the processor's current sound: its stored state without the
// host-only parts (preset record, tuner mode).
juce::MemoryBlock createPresetData (JoxtramAudioProcessor& processor);
} // namespace PresetTable
