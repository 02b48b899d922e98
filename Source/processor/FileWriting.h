#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <string>

// The one way the program replaces a file it keeps on disk (presets, the default preset,
// the factory presets, the standalone's settings). Message thread only.
namespace FileWriting
{
// What a save came to. Each caller words its own message from the reason, so the player
// reads why a save failed, not a guess.
enum class Outcome
{
    written,
    folderNotWritable, // the folder could not be made, or no file can be created in it
    noRoom,            // the disk, the player's quota or a file-size limit left no room
    fileReadOnly,      // the player took the owner's write permission off the file
    notAFile,          // a folder, device, pipe or socket stands where the file goes
    tooLarge,          // more bytes than the file's reader takes: nothing was written
    writeFailed        // anything else kept the data from reaching the disk whole
};

// As much as any file the program reads whole can hold (JUCE reads into one string).
inline constexpr std::int64_t noReadLimit = std::numeric_limits<int>::max();

// Replaces target's content with the bytes, creating its folder when missing. The bytes
// go to a new hidden file beside target, written in one piece, flushed to the disk, and
// checked for size and read back before it is renamed over target. JUCE's own
// replacement does not notice a short write on a full disk and would rename a cut file
// into place. Whatever step fails, target stays exactly as it was and the temporary file
// is removed. A target that already holds the bytes is left alone. An empty block is
// refused, and so is one larger than largestLoadable, the most the file's reader takes
// (nothing is written that could not be read back).
//
// Only a regular file, or nothing, is replaced: anything else where the file goes is
// neither opened nor replaced. A file whose owner may not write it is the player's
// choice and stays. The new file keeps the old one's mode and, where the system allows,
// its owner and group; it is a new file, so other hard links keep the old content.
//
// A target that is a symbolic link stays one: the file at the end of its chain of links
// is replaced the same way (the temporary file beside it), a relative link read against
// its own folder. A link that names nothing yet makes that file when its folder exists,
// and fails as folderNotWritable when it does not (no folder is made at the end of a
// link). A loop, or a link that cannot be read, fails before anything is written.
//
// Each save also removes the temporary files that saves killed part way left beside it:
// see isLeftoverTemporary.
Outcome replaceFileContent (const juce::File& target, const void* data, size_t numBytes,
                            std::int64_t largestLoadable = noReadLimit);
Outcome replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes,
                            std::int64_t largestLoadable = noReadLimit);

// The file replaceFileContent (target, ...) replaces: target, or the end of its chain of
// symbolic links; an empty File when the chain cannot be followed (a loop, or a link into
// a folder that is not there).
juce::File fileReplacedBy (const juce::File& target);

// What a save of target would meet before it writes a byte: written when nothing stands
// in its way, else the reason it would fail (the chain of links, what stands at its end,
// a read-only file, a folder that takes no file). The disk's room is not known before.
Outcome checkReplaceable (const juce::File& target);

// The rule for what stands at the end of the chain, given lstat's mode of it (or none):
// nothing and a regular file the owner may write are replaced; a regular file without the
// owner's write bit is read-only; anything else is not a file. Decided by the mode bits,
// not by access(2): root passes every permission check, and the player's read-only mark
// holds for root too.
Outcome replaceableByMode (bool exists, unsigned int mode);

// Whether a folder entry is a temporary file that a save killed part way left behind,
// which a save beside it removes. Both must hold: the name is one this routine gives a
// file of the kind being saved (".<name>-p<process>-<hex>.tmp", where <name> has the
// saved file's extension, or is its name when it has none), or one earlier versions gave
// that very file (".<saved file's name>-<hex>.tmp"), with the hex part as they wrote it
// (1 to 8 lower-case digits, no leading zero); and the file is older than any save lasts
// (leftoverAgeSeconds). So the file of a save still running is never touched, in this
// program or another one (whose process numbers may be another sandbox's), nor a
// player's own file of any other name.
inline constexpr std::int64_t leftoverAgeSeconds = 60 * 60;
bool isLeftoverTemporary (const std::string& entryName, const std::string& savedFileName, std::int64_t ageSeconds);

// True when a file can be created in folder, or in the nearest folder above it that
// exists when it does not: tried with a temporary file, since permission bits do not
// tell (a read-only file system, or the tests running as root).
bool canCreateFilesIn (const juce::File& folder);

// True when the folder exists and its entries can be read. A folder that cannot be
// listed looks empty to JUCE's searches.
bool canListFolder (const juce::File& folder);
} // namespace FileWriting
