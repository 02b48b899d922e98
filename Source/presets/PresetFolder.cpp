#include "PresetFolder.h"

namespace zyrLAB::presets
{
juce::String normalisePresetId (const juce::String& id)
{
    auto n = id.trim().replace ("\\", "/");

    if (n.endsWithIgnoreCase (presetFileExtension))
        n = n.dropLastCharacters (4).trim();

    while (n.contains ("//"))
        n = n.replace ("//", "/");

    return n;
}

namespace
{
// The file with the extension spelt in another case ("Lead.ZYR", copied from a system that
// does not tell them apart), when only such a file exists; otherwise file itself.
juce::File withExistingExtensionCase (const juce::File& file)
{
    if (file.exists())
        return file;

    const auto extension = juce::String (presetFileExtension).substring (1);
    const auto stem = file.getFullPathName().dropLastCharacters (extension.length());

    for (int variant = 1; variant < (1 << extension.length()); ++variant)
    {
        juce::String spelling;
        for (int i = 0; i < extension.length(); ++i)
            spelling << juce::String::charToString (((variant >> i) & 1) != 0 ? juce::CharacterFunctions::toUpperCase (extension[i])
                                                                               : extension[i]);

        if (const juce::File spelt (stem + spelling); spelt.existsAsFile())
            return spelt;
    }

    return file;
}
} // namespace

juce::File resolvePresetFile (const juce::File& root, const juce::String& id)
{
    const auto n = normalisePresetId (id);

    if (n.isEmpty() || n.startsWithChar ('/') || n.endsWithChar ('/') || n.contains ("..") || n.containsChar (':'))
        return {};

    // getChildFile treats a text starting with "/" or "~" as absolute, so only the
    // containment test below keeps "~x" and the like inside the folder.
    const auto folder = n.containsChar ('/') ? root : getUserPresetFolder (root);
    const auto file = folder.getChildFile (n + presetFileExtension);

    return file.isAChildOf (folder) ? withExistingExtensionCase (file) : juce::File();
}

bool isFactoryPresetId (const juce::String& id)
{
    const auto t = id.trim().replace ("\\", "/");

    if (t.isEmpty())
        return false;

    if (! t.containsChar ('/'))
        return true;

    return t.startsWithIgnoreCase ("Factory/") || t.startsWithIgnoreCase ("Jox/");
}

juce::File getUserPresetFolder (const juce::File& root)
{
    if (root.getFullPathName().isEmpty())
        return {};
    return root.getChildFile ("User");
}

bool isInUserPresetFolder (const juce::File& root, const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

    const auto user = getUserPresetFolder (root);
    return user.getFullPathName().isNotEmpty() && file.isAChildOf (user);
}

bool readPresetFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    // Devices and pipes report no size and are never opened.
    const auto size = file.getSize();
    if (size <= 0 || size > maxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Bounded even when the file grows after the size was taken.
    in.readIntoMemoryBlock (bytes, (juce::int64) maxPresetFileBytes + 1);
    if (bytes.isEmpty() || (juce::int64) bytes.getSize() > maxPresetFileBytes)
    {
        bytes.reset();
        return false;
    }

    return true;
}

SaveResult writePresetFileReplacing (const juce::File& target, const juce::MemoryBlock& bytes, bool overwrite)
{
    if (target.getFullPathName().isEmpty() || bytes.isEmpty() || (target.existsAsFile() && ! overwrite))
        return FileWriting::Outcome::writeFailed;

    return FileWriting::replaceFileContent (target, bytes, maxPresetFileBytes);
}
} // namespace zyrLAB::presets
