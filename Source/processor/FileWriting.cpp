#include "FileWriting.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <fcntl.h>
 #include <signal.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace FileWriting
{
namespace
{
// The number of the process writing, as temporary file names carry it.
int writingProcess()
{
#if JUCE_WINDOWS
    return 0;
#else
    return (int) getpid();
#endif
}

// Hidden and without the target's extension, so no list takes a left-over one (after a
// crash) for a preset. The name says which process writes it (".<name>-p<process>-<hex>"),
// so a later save can tell the file of a save that was killed from one still running.
juce::File temporaryFileBeside (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto stem = "." + target.getFileName() + "-p" + juce::String (writingProcess()) + "-"
                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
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
// save to the folder removes it. Only hidden regular files of this routine's own naming
// are touched, ".<name>-p<process>-<hex>.tmp", and only when no save can still be writing
// them: their process is gone, or it is this one, whose saves run one at a time on the
// message thread. The file of a save running in another program (another host with its
// own instance) stays. Files named ".<name>-<hex>.tmp", as earlier versions named them
// without their process, are removed too.
enum class Leftover { notOurs, ofEarlierVersion, ofProcess };

Leftover classifyTemporaryName (const char* name, int& process)
{
    const std::string text (name);
    const std::string suffix (".tmp");

    if (text.size() < 1 + 1 + 1 + 1 + suffix.size() || text.front() != '.'
        || text.compare (text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return Leftover::notOurs;

    const auto stem = text.substr (0, text.size() - suffix.size());
    const auto dash = stem.rfind ('-');
    if (dash == std::string::npos || dash < 2 || dash + 1 == stem.size())
        return Leftover::notOurs;

    for (auto i = dash + 1; i < stem.size(); ++i)
        if (! std::isxdigit ((unsigned char) stem[i]))
            return Leftover::notOurs;

    // "-p<digits>" before the hex part names the process.
    const auto mark = stem.rfind ("-p", dash - 1);
    if (mark != std::string::npos && mark >= 2 && mark + 2 < dash)
    {
        auto digitsOnly = true;
        for (auto i = mark + 2; i < dash; ++i)
            digitsOnly = digitsOnly && std::isdigit ((unsigned char) stem[i]);
        if (digitsOnly && dash - (mark + 2) <= 9)
        {
            process = std::atoi (stem.substr (mark + 2, dash - (mark + 2)).c_str());
            return Leftover::ofProcess;
        }
    }
    return Leftover::ofEarlierVersion;
}

#if ! JUCE_WINDOWS
bool processIsRunning (int process)
{
    return process > 0 && (kill ((pid_t) process, 0) == 0 || errno != ESRCH);
}
#endif

void removeLeftoverTemporaries (const juce::File& folder)
{
#if ! JUCE_WINDOWS
    auto* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return;

    while (const auto* entry = readdir (dir))
    {
        auto process = 0;
        const auto kind = classifyTemporaryName (entry->d_name, process);
        if (kind == Leftover::notOurs)
            continue;
        if (kind == Leftover::ofProcess && process != writingProcess() && processIsRunning (process))
            continue;

        struct stat info {};
        if (fstatat (dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;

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
