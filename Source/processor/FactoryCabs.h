#pragma once

#include <juce_core/juce_core.h>

#include <climits>
#include <cstddef>
#include <vector>

// One factory cabinet impulse response: an embedded WAV file that passed the
// RIFF/WAVE check. Its 1-based position in the catalogue is what `cab1Index`
// and `cab2Index` hold, in stored states and presets alike.
struct FactoryCab
{
    const unsigned char* data = nullptr; // first byte of the embedded file (static lifetime)
    size_t size = 0;                     // the file's byte count
    juce::String name;                   // file name without its extension, trimmed
    int cabNumber = INT_MAX;             // parseFactoryCabNumber of the file name
};

// The catalogue, built on first use from the embedded resources and never
// changed afterwards. Safe to call from any thread.
const std::vector<FactoryCab>& getFactoryCabCatalogue();

// Number of catalogue entries (24 with the shipped resources).
int getNumFactoryCabs();

// n for a file named "Zyr Cab <n>.wav" (prefix and extension in any case),
// INT_MAX for any other name.
int parseFactoryCabNumber (const juce::String& fileName);

// The index every consumer of a factory cab index uses: 1..max(1, catalogue size).
int clampFactoryCabIndex (int index);

//==============================================================================
// The steps of the catalogue build, on plain bytes and names.

// The RIFF/WAVE check a factory cab must pass: a "fmt " chunk of integer PCM or
// float, 1 or 2 channels, 8000..384000 Hz, 16/24/32 bits, and a non-empty
// "data" chunk, with every odd-sized chunk followed by its pad byte.
bool isValidFactoryCabWav (const void* data, size_t size);

// Catalogue order: cabNumber ascending, then natural name order.
void sortFactoryCabs (std::vector<FactoryCab>& cabs);

// One embedded file offered to the catalogue.
struct FactoryCabSource
{
    const char* fileName = nullptr;
    const void* data = nullptr;
    int size = 0;
};

// Keeps the ".wav" files (any case) that pass the check, names and numbers
// them, and sorts them.
std::vector<FactoryCab> buildFactoryCabCatalogue (const std::vector<FactoryCabSource>& files);
