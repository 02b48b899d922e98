#pragma once

#include <juce_core/juce_core.h>

// The one way the program replaces a file it keeps on disk (presets, the default preset,
// the factory presets, the standalone's settings). Message thread only.
namespace FileWriting
{
enum class Outcome
{
    written,
    folderNotWritable, // the folder could not be made, or no file can be created in it
    writeFailed        // the data did not reach the disk whole (a full disk, an I/O error)
};

// Replaces target's content with the bytes, creating its folder when missing. The bytes
// go to a new hidden file beside target, written in one piece, flushed to the disk, and
// checked for size and read back before it is renamed over target. JUCE's own
// replacement does not notice a short write on a full disk and would rename a cut file
// into place. Whatever step fails, target stays exactly as it was and the temporary file
// is removed. A target that already holds the bytes is left alone. An empty block or a
// target that is a folder is refused.
//
// A target that is a symbolic link stays one: the file at the end of its chain of links
// is replaced the same way (the temporary file beside it), a relative link read against
// its own folder. A link that names nothing yet makes that file when its folder exists,
// and fails as folderNotWritable when it does not (no folder is made at the end of a
// link). A loop, or a link that cannot be read, fails before anything is written.
//
// Each save also removes the temporary files earlier saves to the same folder left
// behind when they were killed part way: only files of this routine's own naming, which
// carries the writing process, and never one whose process still runs elsewhere.
Outcome replaceFileContent (const juce::File& target, const void* data, size_t numBytes);
Outcome replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes);

// The file replaceFileContent (target, ...) replaces: target, or the end of its chain of
// symbolic links; an empty File when the chain cannot be followed (a loop, or a link into
// a folder that is not there).
juce::File fileReplacedBy (const juce::File& target);

// True when a file can be created in folder, or in the nearest folder above it that
// exists when it does not: tried with a temporary file, since permission bits do not
// tell (a read-only file system, or the tests running as root).
bool canCreateFilesIn (const juce::File& folder);

// True when the folder exists and its entries can be read. A folder that cannot be
// listed looks empty to JUCE's searches.
bool canListFolder (const juce::File& folder);
} // namespace FileWriting
