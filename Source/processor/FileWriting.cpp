#include "FileWriting.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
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

#if ! JUCE_WINDOWS
// More links than this in a row are taken for a loop, as the system takes them.
constexpr int maxLinkHops = 40;

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// What a symbolic link names, as written in it; empty when it cannot be read.
std::string readLink (const std::string& path)
{
    std::vector<char> text (4096);
    for (;;)
    {
        const auto length = readlink (path.c_str(), text.data(), text.size());
        if (length < 0)
            return {};
        if ((size_t) length < text.size())
            return std::string (text.data(), (size_t) length);
        text.resize (text.size() * 2);
    }
}
#endif

// The file a write to target replaces. A player may keep a preset or the settings as a
// symbolic link (into a synced folder, say): the new bytes go to the file at the end of
// the chain, so the link and every other name of that file see them. A relative link is
// read against its own folder; a link that names nothing yet is followed to the file it
// names, but only into a folder that exists (a link into a drive that is not mounted must
// not make folders where the drive belongs). A loop, a link that cannot be read, and an
// end whose name JUCE cannot hold fail the write before anything is touched.
struct WriteTarget
{
    juce::File file;
    Outcome failure = Outcome::written; // anything else: the chain cannot be followed
};

WriteTarget followLinks (const juce::File& target)
{
#if JUCE_WINDOWS
    return { target };
#else
    auto path = target.getFullPathName().toStdString();
    int hops = 0;

    for (;;)
    {
        struct stat info {};
        if (lstat (path.c_str(), &info) != 0)
        {
            // Names nothing yet; or, for target itself, a path the write reports on its own.
            if (errno == ENOENT || hops == 0)
                break;
            return { {}, Outcome::writeFailed };
        }

        if (! S_ISLNK (info.st_mode))
            break;

        if (++hops > maxLinkHops)
            return { {}, Outcome::writeFailed };

        const auto named = readLink (path);
        if (named.empty())
            return { {}, Outcome::writeFailed };

        path = named.front() == '/' ? named : folderOf (path) + "/" + named;
    }

    if (hops == 0)
        return { target };

    // The folder is resolved by the system (a ".." after a linked folder means the folder
    // above the link's end); JUCE would drop the ".." by its text.
    const auto name = path.substr (path.rfind ('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return { {}, Outcome::writeFailed };

    auto* folder = realpath (folderOf (path).c_str(), nullptr);
    if (folder == nullptr)
        return { {}, Outcome::folderNotWritable };

    const std::string folderPath (folder);
    std::free (folder);
    const auto resolved = (folderPath == "/" ? folderPath : folderPath + "/") + name;

    // Bytes that are not UTF-8 would come back from JUCE as another name.
    const auto text = juce::String::fromUTF8 (resolved.c_str());
    if (text.toStdString() != resolved)
        return { {}, Outcome::writeFailed };

    return { juce::File (text) };
#endif
}

// A save killed part way (a crash, a power cut) leaves its temporary file behind; the next
// save to the folder removes it. Only files of this routine's own naming are touched
// (".<name>-<hex digits>.tmp", regular files, not links), and only when they are older than
// any save that may still be running: a save writes its file in one go and renames it
// straight after, so its file never stays unchanged this long. A save whose file went
// anyway (it hung past this age) fails its read-back or rename and leaves its target whole.
constexpr int leftoverAgeSeconds = 10 * 60;

bool hasTemporaryFileName (const char* name)
{
    const std::string text (name);
    const std::string suffix (".tmp");

    if (text.size() < 1 + 1 + 1 + 1 + suffix.size() || text.front() != '.'
        || text.compare (text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;

    const auto stem = text.substr (0, text.size() - suffix.size());
    const auto dash = stem.rfind ('-');
    if (dash == std::string::npos || dash < 2 || dash + 1 == stem.size())
        return false;

    for (auto i = dash + 1; i < stem.size(); ++i)
        if (! std::isxdigit ((unsigned char) stem[i]))
            return false;

    return true;
}

void removeLeftoverTemporaries (const juce::File& folder)
{
#if ! JUCE_WINDOWS
    auto* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return;

    const auto now = std::time (nullptr);

    while (const auto* entry = readdir (dir))
    {
        if (! hasTemporaryFileName (entry->d_name))
            continue;

        struct stat info {};
        if (fstatat (dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // A time ahead of the clock (another machine's, on a shared folder) is never old.
        if (now - info.st_mtime >= leftoverAgeSeconds)
            unlinkat (dirfd (dir), entry->d_name, 0);
    }

    closedir (dir);
#else
    juce::ignoreUnused (folder);
#endif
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

Outcome replaceFileContent (const juce::File& link, const void* data, size_t numBytes)
{
    if (link.getFullPathName().isEmpty() || data == nullptr || numBytes == 0
        || numBytes > (size_t) std::numeric_limits<int>::max() || link.isDirectory())
        return Outcome::writeFailed;

    const auto [target, failure] = followLinks (link);
    if (failure != Outcome::written)
        return failure;

    if (target.isDirectory())
        return Outcome::writeFailed;

    // Every instance rewrites the factory presets: a file that already holds the bytes
    // costs no write and no wait for the disk.
    if (target.existsAsFile() && holdsExactly (target, data, numBytes))
    {
        removeLeftoverTemporaries (target.getParentDirectory());
        return Outcome::written;
    }

    if (! createFolder (target.getParentDirectory()))
        return Outcome::folderNotWritable;

    ScopedTemporary temporary { temporaryFileBeside (target) };

    if (const auto written = writeWhole (temporary.file, data, numBytes); written != Outcome::written)
        return written;

    if (! holdsExactly (temporary.file, data, numBytes) || ! renameOver (temporary.file, target))
        return Outcome::writeFailed;

    temporary.file = juce::File();
    removeLeftoverTemporaries (target.getParentDirectory());
    return target.getSize() == (juce::int64) numBytes ? Outcome::written : Outcome::writeFailed;
}

Outcome replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return replaceFileContent (target, bytes.getData(), bytes.getSize());
}

juce::File fileReplacedBy (const juce::File& target)
{
    const auto [file, failure] = followLinks (target);
    return failure == Outcome::written ? file : juce::File();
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
