#pragma once

#include "FileWriting.h"

#include <juce_core/juce_core.h>

// The preset folder's rules: which file an id names, which ids are read-only, and how
// preset files are read, replaced and deleted. Message thread only.
namespace zyrLAB::presets
{
inline constexpr const char* presetFileExtension = ".zyr";
inline constexpr const char* defaultPresetId = "Factory/Default";

// What a save came to: true when the file was written, else why not.
struct SaveResult
{
    SaveResult (FileWriting::Outcome o) : outcome (o) {}
    explicit operator bool() const noexcept { return outcome == FileWriting::Outcome::written; }

    FileWriting::Outcome outcome;
};

// A preset is a few kilobytes; anything far bigger is refused before it is read, and no
// save writes a bigger one (Factory/Default.zyr included).
inline constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

// Trimmed, "\\" as "/", without a trailing ".zyr" (any case), no doubled "/".
juce::String normalisePresetId (const juce::String& id);

// The file an id names below root; an empty File when the id is refused (empty, starting
// or ending with "/", containing ".." or ":") or when the file would lie outside root
// (outside root/User for an id without a category). "~" never reaches the home folder.
// When only a file with the extension in other letter case exists ("Lead.ZYR"), that file.
juce::File resolvePresetFile (const juce::File& root, const juce::String& id);

// True for ids in "Factory" or "Jox" (any case) and for ids without a category.
bool isFactoryPresetId (const juce::String& id);

juce::File getUserPresetFolder (const juce::File& root);

// True when file lies below root/User, at any depth.
bool isInUserPresetFolder (const juce::File& root, const juce::File& file);

// The whole file, when it is a non-empty regular-sized file no bigger than
// maxPresetFileBytes; the size is checked before anything is read.
bool readPresetFileBytes (const juce::File& file, juce::MemoryBlock& bytes);

// Writes bytes into target through FileWriting::replaceFileContent, creating the folder
// when needed. Fails without touching target when it exists and overwrite is false, when
// the bytes are more than a preset may hold, or for any reason that write gives (a full
// disk, a read-only file or folder among them); a failed write leaves no temporary file
// behind.
SaveResult writePresetFileReplacing (const juce::File& target, const juce::MemoryBlock& bytes, bool overwrite);
} // namespace zyrLAB::presets
