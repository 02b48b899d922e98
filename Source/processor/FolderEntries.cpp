/*
 * Lists a folder's entries, telling apart names that are not valid UTF-8, and answers what a path
 * holds. Off Windows it reads raw bytes through opendir and readdir, builds a File only for valid
 * UTF-8 names, and gives the others a readable name instead. fromError turns errno into notFound
 * or notPermitted for forEach, probe and isMissing alike. On Windows JUCE's own listing is used
 * and every entry counts as nameable.
 */
#include "FolderEntries.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
#endif

namespace FolderEntries
{
namespace
{
#if ! JUCE_WINDOWS
// A missing path, a part that is no folder, a link loop or a path too long count as not found; any
// other error, such as EACCES, counts as not permitted.
Listing fromError (int error)
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return Listing::notFound;
        default:
            return Listing::notPermitted;
    }
}

// Each byte that starts no valid sequence as U+FFFD, the rest as it reads.
juce::String readableName (const char* name)
{
    juce::String text;
    const auto length = (int) std::strlen (name);

    for (int i = 0; i < length;)
    {
        const auto lead = (unsigned char) name[i];
        const auto size = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 0;

        // The i + size bound stops a sequence cut off at the end from reading past the name.
        if (size > 0 && i + size <= length && juce::CharPointer_UTF8::isValidString (name + i, size))
        {
            text += juce::String::fromUTF8 (name + i, size);
            i += size;
        }
        else
        {
            text += juce::String::charToString ((juce::juce_wchar) 0xfffd);
            ++i;
        }
    }

    return text;
}
#endif

bool isValidUtf8 (const char* text)
{
    return juce::CharPointer_UTF8::isValidString (text, (int) std::strlen (text));
}
} // namespace

bool isNameable (const juce::File& file)
{
    return isValidUtf8 (file.getFullPathName().toRawUTF8());
}

Listing forEach (const juce::File& folder, const std::function<bool (const Entry&)>& visit)
{
#if JUCE_WINDOWS
    if (! folder.isDirectory())
        return Listing::notFound;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (! visit ({ entry.getFile(), entry.getFile().getFileName(), true, entry.isDirectory() }))
            break;

    return Listing::listed;
#else
    auto* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return fromError (errno);

    while (const auto* found = readdir (dir))
    {
        if (std::strcmp (found->d_name, ".") == 0 || std::strcmp (found->d_name, "..") == 0)
            continue;

        Entry entry;
        entry.nameable = isValidUtf8 (found->d_name);

        if (entry.nameable)
        {
            entry.name = juce::String::fromUTF8 (found->d_name);
            entry.file = folder.getChildFile (entry.name);
        }
        else
        {
            // The file stays empty, so no path is built from bytes JUCE would read as other text.
            entry.name = readableName (found->d_name);
        }

        // Links are followed, as JUCE's own listing follows them.
        struct stat info {};
        // If fstatat fails, as for a dangling link, the entry counts as no folder.
        entry.isFolder = fstatat (dirfd (dir), found->d_name, &info, 0) == 0 && S_ISDIR (info.st_mode);

        if (! visit (entry))
            break;
    }

    // This is also reached when visit stops the walk early.
    closedir (dir);
    return Listing::listed;
#endif
}

Listing probe (const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.isDirectory() ? (folder.hasReadAccess() ? Listing::listed : Listing::notPermitted) : Listing::notFound;
#else
    auto* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return fromError (errno);
    closedir (dir);
    return Listing::listed;
#endif
}

bool isMissing (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return true;

#if JUCE_WINDOWS
    return ! file.exists();
#else
    struct stat info {};
    // A path that is there but cannot be read fails with an error other than not found, so it is
    // not missing.
    return stat (file.getFullPathName().toRawUTF8(), &info) != 0 && fromError (errno) == Listing::notFound;
#endif
}
} // namespace FolderEntries
