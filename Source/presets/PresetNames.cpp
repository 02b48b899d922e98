/*
 * Turns typed text into a preset name usable as a file name on common systems, or an empty string
 * when nothing usable is left.
 */
#include "PresetNames.h"

#include "PresetFolder.h"

namespace zyrLAB::presets
{
namespace
{
const juce::StringArray& reservedDeviceNames()
{
    static const juce::StringArray names { "CON", "PRN", "AUX", "NUL",
                                           "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                           "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return names;
}

bool becomesBlank (juce::juce_wchar c)
{
    // Control characters, the characters reserved in file names and all whitespace count as
    // blanks.
    return c < 32 || juce::String ("/\\:*?\"<>|").containsChar (c) || juce::CharacterFunctions::isWhitespace (c);
}

bool isNoName (const juce::String& s)
{
    return s.isEmpty() || s == "." || s == "..";
}
} // namespace

juce::String sanitisePresetName (const juce::String& text)
{
    auto s = text.trim();
    // A typed extension is dropped, along with the blanks before it.
    if (s.endsWithIgnoreCase (presetFileExtension))
        s = s.dropLastCharacters (4).trim();

    juce::String rebuilt;
    bool inRun = false;
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // A run of blank-making characters becomes one space: "a:/b" gives "a b".
        if (becomesBlank (c))
        {
            if (! inRun)
                rebuilt << ' ';
            inRun = true;
        }
        else
        {
            rebuilt << juce::String::charToString (c);
            inRun = false;
        }
    }
    s = rebuilt;

    while (s.contains ("  "))
        s = s.replace ("  ", " ");
    s = s.trim();

    // Repeats until neither trails: "Lead . ." becomes "Lead".
    while (s.isNotEmpty() && (s.endsWithChar ('.') || s.endsWithChar (' ')))
        s = s.dropLastCharacters (1).trimEnd();

    s = s.trim();
    if (isNoName (s))
        return {};

    const auto dot = s.indexOfChar ('.');
    // Only the text before the first dot is checked, so "con.txt" is refused but "Com1 Lead" is
    // kept.
    const auto base = (dot < 0 ? s : s.substring (0, dot)).trim().toUpperCase();
    if (reservedDeviceNames().contains (base))
        return {};

    if (s.length() > maxPresetNameLength)
        s = s.substring (0, maxPresetNameLength).trim();

    return isNoName (s) ? juce::String() : s;
}
} // namespace zyrLAB::presets
