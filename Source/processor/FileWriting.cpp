#include "FileWriting.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX only, as the program is built: the reasons a save fails come from errno.
namespace FileWriting
{
namespace
{
const char* path (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

// The reason an errno gives, where it names one the player can act on.
Outcome reasonFor (int error, Outcome otherwise)
{
    switch (error)
    {
        // A file-size limit stops a save just as a full disk does; for the few kilobytes
        // the program writes, only a limit set on purpose (or a test's) can be met.
        case ENOSPC: case EDQUOT: case EFBIG: return Outcome::noRoom;
        default:                              return otherwise;
    }
}

Outcome reasonForCreating (int error)
{
    switch (error)
    {
        case EACCES: case EPERM: case EROFS: case ENOENT: case ENOTDIR: return Outcome::folderNotWritable;
        default:                                                         return reasonFor (error, Outcome::writeFailed);
    }
}

// A new file beside target, opened for writing; the name carries the writing process,
// which keeps it apart from the files of saves running in other programs at once.
// Hidden and without the target's extension, so no list takes a left-over one (after a
// crash) for a preset.
struct Temporary
{
    std::string name;
    int fd = -1;
    Outcome failure = Outcome::written;

    Temporary (const juce::File& target, mode_t mode)
    {
        const auto stem = target.getParentDirectory().getFullPathName() + "/." + target.getFileName() + "-p"
                          + juce::String ((int) getpid()) + "-";
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto candidate = stem + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp";
            fd = open (candidate.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0)
            {
                name = candidate.toStdString();
                return;
            }
            if (errno != EEXIST)
                break;
        }
        failure = reasonForCreating (errno);
    }

    // Closing reports what the disk could not take on some file systems (NFS, quotas).
    Outcome close()
    {
        const auto closed = ::close (fd);
        fd = -1;
        return closed == 0 ? Outcome::written : reasonFor (errno, Outcome::writeFailed);
    }

    void keep() { name.clear(); }

    ~Temporary()
    {
        if (fd >= 0)
            ::close (fd);
        if (! name.empty())
            unlink (name.c_str());
    }

    JUCE_DECLARE_NON_COPYABLE (Temporary)
};

bool createFolder (const juce::File& folder)
{
    return folder.isDirectory() || (! folder.exists() && folder.createDirectory().wasOk() && folder.isDirectory());
}

// All of it in one go as far as the system takes it, then flushed to the disk: a write cut
// short (the disk filled up on the way) is reported, never dropped.
Outcome writeWhole (int fd, const void* data, size_t numBytes)
{
    auto* next = static_cast<const char*> (data);
    auto left = numBytes;

    while (left > 0)
    {
        const auto written = write (fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? reasonFor (errno, Outcome::writeFailed) : Outcome::writeFailed;
        next += written;
        left -= (size_t) written;
    }

    return fsync (fd) == 0 ? Outcome::written : reasonFor (errno, Outcome::writeFailed);
}

// Only ever called on a regular file: a pipe or a device is never opened.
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

// What stands at path itself, links not followed; false when nothing (or nothing that can
// be seen: the write that follows tells why).
bool standsAt (const juce::File& file, struct stat& info)
{
    return lstat (path (file), &info) == 0;
}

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
}

// The end of target's chain of links, and what stands there.
struct End : WriteTarget
{
    bool exists = false;
    struct stat info {};
};

End endOfLinks (const juce::File& target)
{
    End end;
    static_cast<WriteTarget&> (end) = followLinks (target);
    end.exists = end.failure == Outcome::written && standsAt (end.file, end.info);
    return end;
}

bool isHexAsWritten (const std::string& text)
{
    // juce::String::toHexString of an int: lower case, no leading zero, at most 8 digits.
    if (text.empty() || text.size() > 8 || (text.size() > 1 && text.front() == '0'))
        return false;
    for (const auto c : text)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool isProcessNumber (const std::string& text)
{
    if (text.empty() || text.size() > 10 || text.front() == '0')
        return false;
    for (const auto c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The file's extension, with its dot; empty when it has none (a name that only starts
// with a dot has none).
std::string extensionOf (const std::string& name)
{
    const auto dot = name.rfind ('.');
    return dot == std::string::npos || dot == 0 || dot + 1 == name.size() ? std::string() : name.substr (dot);
}

bool endsWithIgnoringCase (const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower ((unsigned char) text[text.size() - end.size() + i]) != std::tolower ((unsigned char) end[i]))
            return false;
    return true;
}

// A name of the kind of savedFileName: the same extension (in any letter case, as the
// preset folder takes "Lead.ZYR") after a name of its own; savedFileName itself when it has
// no extension.
bool isOfKind (const std::string& name, const std::string& savedFileName)
{
    const auto extension = extensionOf (savedFileName);
    if (extension.empty())
        return name == savedFileName;
    return name.size() > extension.size() && endsWithIgnoringCase (name, extension);
}

void removeLeftoverTemporaries (const juce::File& folder, const std::string& savedFileName)
{
    auto* dir = opendir (path (folder));
    if (dir == nullptr)
        return;

    const auto now = std::time (nullptr);
    while (const auto* entry = readdir (dir))
    {
        struct stat info {};
        if (fstatat (dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;

        if (isLeftoverTemporary (entry->d_name, savedFileName, (std::int64_t) now - (std::int64_t) info.st_mtime))
            unlinkat (dirfd (dir), entry->d_name, 0);
    }

    closedir (dir);
}

// The new file takes what the player set on the old one. A group or owner the system does
// not let this user give is left as the system makes it; the mode always goes over.
void takeAttributes (int fd, const struct stat& old)
{
    if (fchown (fd, old.st_uid, old.st_gid) != 0 && fchown (fd, (uid_t) -1, old.st_gid) != 0)
    {
        // Neither: the file is the saving user's, in their group.
    }

    // After the owner: changing it clears the set-id bits.
    if (fchmod (fd, old.st_mode & 07777) != 0)
    {
        // A file system without modes (a FAT stick) keeps none anyway.
    }
}
} // namespace

Outcome replaceableByMode (bool exists, unsigned int mode)
{
    if (! exists)
        return Outcome::written;
    if (! S_ISREG (mode))
        return Outcome::notAFile;
    return (mode & S_IWUSR) != 0 ? Outcome::written : Outcome::fileReadOnly;
}

bool isLeftoverTemporary (const std::string& entryName, const std::string& savedFileName, std::int64_t ageSeconds)
{
    const std::string suffix (".tmp");
    if (ageSeconds < leftoverAgeSeconds || savedFileName.empty() || entryName.size() <= 1 + suffix.size()
        || entryName.front() != '.' || entryName.compare (entryName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;

    const auto stem = entryName.substr (1, entryName.size() - 1 - suffix.size());
    const auto dash = stem.rfind ('-');
    if (dash == std::string::npos || ! isHexAsWritten (stem.substr (dash + 1)))
        return false;

    // ".<name>-p<process>-<hex>.tmp" for a file of the saved one's kind.
    const auto named = stem.substr (0, dash);
    if (const auto mark = named.rfind ("-p"); mark != std::string::npos && mark > 0
        && isProcessNumber (named.substr (mark + 2)) && isOfKind (named.substr (0, mark), savedFileName))
        return true;

    // ".<name>-<hex>.tmp", as earlier versions named the saved file's own.
    return named == savedFileName;
}

Outcome replaceFileContent (const juce::File& link, const void* data, size_t numBytes, std::int64_t largestLoadable)
{
    if (link.getFullPathName().isEmpty() || data == nullptr || numBytes == 0)
        return Outcome::writeFailed;

    if ((std::int64_t) numBytes > std::min (largestLoadable, noReadLimit))
        return Outcome::tooLarge;

    const auto end = endOfLinks (link);
    if (end.failure != Outcome::written)
        return end.failure;

    const auto& target = end.file;
    const auto& old = end.info;
    const auto exists = end.exists;
    const auto savedName = target.getFileName().toStdString();

    // Every instance rewrites the factory presets: a file that already holds the bytes
    // costs no write and no wait for the disk (and a read-only one holds them already).
    if (exists && S_ISREG (old.st_mode) && holdsExactly (target, data, numBytes))
    {
        removeLeftoverTemporaries (target.getParentDirectory(), savedName);
        return Outcome::written;
    }

    if (const auto standing = replaceableByMode (exists, old.st_mode); standing != Outcome::written)
        return standing;

    if (! createFolder (target.getParentDirectory()))
        return Outcome::folderNotWritable;

    // Private until it has the old file's mode: the bytes may be the player's own.
    Temporary temporary (target, exists ? 0600 : 0644);
    if (temporary.failure != Outcome::written)
        return temporary.failure;

    if (const auto written = writeWhole (temporary.fd, data, numBytes); written != Outcome::written)
        return written;

    if (exists)
        takeAttributes (temporary.fd, old);

    if (const auto closed = temporary.close(); closed != Outcome::written)
        return closed;

    if (! holdsExactly (juce::File (juce::String::fromUTF8 (temporary.name.c_str())), data, numBytes))
        return Outcome::writeFailed;

    // Whatever came to stand at the end meanwhile (a link, a pipe) is taken as it now is.
    if (struct stat now {}; standsAt (target, now) && ! S_ISREG (now.st_mode))
        return Outcome::notAFile;

    // rename replaces the old file in one step; JUCE's move falls back to copying over it.
    if (std::rename (temporary.name.c_str(), path (target)) != 0)
        return reasonFor (errno, Outcome::writeFailed);

    temporary.keep();
    removeLeftoverTemporaries (target.getParentDirectory(), savedName);
    return target.getSize() == (juce::int64) numBytes ? Outcome::written : Outcome::writeFailed;
}

Outcome replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes, std::int64_t largestLoadable)
{
    return replaceFileContent (target, bytes.getData(), bytes.getSize(), largestLoadable);
}

juce::File fileReplacedBy (const juce::File& target)
{
    const auto [file, failure] = followLinks (target);
    return failure == Outcome::written ? file : juce::File();
}

Outcome checkReplaceable (const juce::File& target)
{
    if (target.getFullPathName().isEmpty())
        return Outcome::writeFailed;

    const auto end = endOfLinks (target);
    if (end.failure != Outcome::written)
        return end.failure;

    if (const auto standing = replaceableByMode (end.exists, end.info.st_mode); standing != Outcome::written)
        return standing;

    return canCreateFilesIn (end.file.getParentDirectory()) ? Outcome::written : Outcome::folderNotWritable;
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

    const Temporary probe (existing.getChildFile ("probe"), 0600);
    return probe.failure == Outcome::written;
}

bool canListFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // Only opening it tells: the permission bits do not stop root, and access() checks
    // the real user, not the one the file system sees.
    auto* dir = opendir (path (folder));
    if (dir == nullptr)
        return false;
    closedir (dir);
    return true;
}
} // namespace FileWriting
