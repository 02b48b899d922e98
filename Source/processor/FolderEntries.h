#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Lists a folder the way the program's lists need it. On Linux a file name is bytes, and
// JUCE takes them for UTF-8. A name that is not valid UTF-8 (Caf\xe9.wav, from an old disk
// or another system) keeps its bytes in JUCE's String, but JUCE's text operations step
// through them inconsistently: its file name, extension and stem come out as other text,
// so an IR is not taken for one and a preset's id names another file. Such entries are
// told apart here, so the lists can count them and say so instead of taking them for
// broken or missing files.
namespace FolderEntries
{
struct Entry
{
    juce::File file;       // the entry; empty when its name cannot be named
    juce::String name;     // its name; for an unnameable one each invalid byte as U+FFFD, good for its extension
    bool nameable = true;
    bool isFolder = false; // a folder, or a link to one
};

enum class Listing
{
    listed,
    notPermitted, // the folder is there, but the program may not read it
    notFound      // no folder at that path (gone, a dangling link or a loop, a path too long)
};

// Calls visit for each entry of folder but "." and "..", in the order the system lists
// them, until visit returns false.
Listing forEach (const juce::File& folder, const std::function<bool (const Entry&)>& visit);

// False when the path is not valid UTF-8 (a File of such a name, as JUCE's own listings
// and file browser make them).
bool isNameable (const juce::File& file);

// What opening the path as a folder would meet, without listing it.
Listing probe (const juce::File& folder);

// True when the system has nothing at this path: no file, no folder, or a link that leads
// nowhere (its end is missing, it loops, or the path is too long). A file or folder that is
// there but may not be read is not missing.
bool isMissing (const juce::File& file);
} // namespace FolderEntries
