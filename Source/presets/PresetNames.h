#pragma once

#include <juce_core/juce_core.h>

namespace zyrLAB::presets
{
// Longest preset name the save prompt accepts.
inline constexpr int maxPresetNameLength = 64;

// The name a typed text is saved under, or an empty string when it cannot be one:
// characters no file system accepts become blanks, blanks are folded, trailing dots and
// blanks go, device names reserved on Windows ("CON", "COM1"...) are refused even here,
// since presets travel between systems, and the result is cut to maxPresetNameLength.
juce::String sanitisePresetName (const juce::String& text);
} // namespace zyrLAB::presets
