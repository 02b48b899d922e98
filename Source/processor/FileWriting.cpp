#include "FileWriting.h"

#include <cstdio>
#include <cstring>
#include <limits>

#if ! JUCE_WINDOWS
 #include <dirent.h>
#endif

namespace FileWriting
{
namespace
{
// Hidden and without the target's extension, so no list takes a left-over one (after a
// crash) for a preset.
juce::File temporaryFileBeside (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto stem = "." + target.getFileName() + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    return folder.getNonexistentChildFile (stem, ".tmp", false);
}

// Owns the temporary file until it has been renamed into place.
struct ScopedTemporary
{
    juce::File file;
    ~ScopedTemporary()
    {
        if (file.getFullPathName().isNotEmpty())
            file.deleteFile();
    }
};

bool createFolder (const juce::File& folder)
{
    return folder.isDirectory() || (! folder.exists() && folder.createDirectory().wasOk() && folder.isDirectory());
}

// One write of the whole block: with no buffer, a short write (the disk filled up on the
// way) is reported by the stream instead of being dropped at its flush.
Outcome writeWhole (const juce::File& file, const void* data, size_t numBytes)
{
    juce::FileOutputStream out (file, 0);
    if (out.failedToOpen())
        return Outcome::folderNotWritable;

    if (! out.write (data, numBytes))
        return Outcome::writeFailed;

    out.flush(); // fsync on this platform
    return out.getStatus().wasOk() ? Outcome::written : Outcome::writeFailed;
}

bool holdsExactly (const juce::File& file, const void* data, size_t numBytes)
{
    if (file.getSize() != (juce::int64) numBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::HeapBlock<char> readBack (numBytes);
    return in.read (readBack.get(), (int) numBytes) == (int) numBytes && std::memcmp (readBack.get(), data, numBytes) == 0;
}

bool renameOver (const juce::File& source, const juce::File& target)
{
#if JUCE_WINDOWS
    return source.replaceFileIn (target);
#else
    // rename replaces the old file in one step; JUCE's move falls back to copying over it.
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#endif
}
} // namespace

Outcome replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty() || data == nullptr || numBytes == 0
        || numBytes > (size_t) std::numeric_limits<int>::max() || target.isDirectory())
        return Outcome::writeFailed;

    // Every instance rewrites the factory presets: a file that already holds the bytes
    // costs no write and no wait for the disk.
    if (target.existsAsFile() && holdsExactly (target, data, numBytes))
        return Outcome::written;

    if (! createFolder (target.getParentDirectory()))
        return Outcome::folderNotWritable;

    ScopedTemporary temporary { temporaryFileBeside (target) };

    if (const auto written = writeWhole (temporary.file, data, numBytes); written != Outcome::written)
        return written;

    if (! holdsExactly (temporary.file, data, numBytes) || ! renameOver (temporary.file, target))
        return Outcome::writeFailed;

    temporary.file = juce::File();
    return target.getSize() == (juce::int64) numBytes ? Outcome::written : Outcome::writeFailed;
}

Outcome replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return replaceFileContent (target, bytes.getData(), bytes.getSize());
}

bool canCreateFilesIn (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    auto existing = folder;
    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    if (! existing.isDirectory())
        return false;

    ScopedTemporary probe { temporaryFileBeside (existing.getChildFile ("probe")) };
    juce::FileOutputStream out (probe.file, 0);
    return out.openedOk();
}

bool canListFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

#if JUCE_WINDOWS
    return folder.hasReadAccess();
#else
    // Only opening it tells: the permission bits do not stop root, and access() checks
    // the real user, not the one the file system sees.
    auto* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return false;
    closedir (dir);
    return true;
#endif
}
} // namespace FileWriting
