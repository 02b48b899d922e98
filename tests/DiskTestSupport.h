#pragma once

// Disks and folders that refuse writes, for the tests of everything the program keeps on
// disk, without root or a file system of their own:
// - ScopedFileSizeLimit: no file of this process grows past a size. A write that crosses
//   the limit is cut short and the next one fails, as on a disk that fills up.
// - ScopedFolderMode: a folder's permissions, which also hold when the tests run as root.
// - FolderContent: every file below a folder with its bytes, to show nothing changed.
// - ScopedRawNamedFile: a file or folder whose name is not valid UTF-8, as old disks hold.

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        // Crossing the limit raises SIGXFSZ, which would end the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        const rlimit limit { bytes, previous.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};

// Gives folder the mode (0555: read-only, 0: unreadable) for the scope. Root passes any
// mode, so when the tests run as root the calling thread meets the file system as the
// user "nobody" of group "nogroup" meanwhile (its file-system ids; other threads stay
// root), and the folders above are opened for it to pass through. Set up every file first: "nobody"
// writes nowhere in the test's folders.
class ScopedFolderMode
{
public:
    ScopedFolderMode (const juce::File& f, mode_t mode) : folder (f), asRoot (geteuid() == 0)
    {
        // Modes are changed as root, also inside another such scope.
        if (asRoot)
        {
            previousFileSystemUser = setfsuid (0);
            previousFileSystemGroup = setfsgid (0);
        }

        struct stat info {};
        if (stat (path (folder), &info) == 0)
            previousMode = info.st_mode & 07777;
        chmod (path (folder), mode);

        if (! asRoot)
            return;

        for (auto above = folder.getParentDirectory(); ; above = above.getParentDirectory())
        {
            if (stat (path (above), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            {
                opened.push_back ({ above, info.st_mode & 07777 });
                chmod (path (above), (info.st_mode & 07777) | S_IXOTH | S_IROTH);
            }
            if (above.getParentDirectory() == above)
                break;
        }

        // Group "nogroup" too: a folder of the root group would otherwise be judged by its
        // group's bits, not by the ones for everybody.
        setfsgid (65534);
        setfsuid (65534);
    }

    ~ScopedFolderMode()
    {
        if (asRoot)
        {
            setfsuid (0);
            setfsgid (0);
        }

        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            chmod (path (it->first), it->second);

        chmod (path (folder), previousMode);

        if (asRoot)
        {
            setfsgid ((gid_t) previousFileSystemGroup);
            setfsuid ((uid_t) previousFileSystemUser);
        }
    }

private:
    static const char* path (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

    juce::File folder;
    const bool asRoot;
    mode_t previousMode = 0755;
    std::vector<std::pair<juce::File, mode_t>> opened;
    int previousFileSystemUser = 0, previousFileSystemGroup = 0;

    JUCE_DECLARE_NON_COPYABLE (ScopedFolderMode)
};

// Every file below folder (hidden ones too), by relative path, with its bytes. The bytes are
// kept as a string: JUCE compares two empty memory blocks by handing memcmp no data, which
// the undefined-behaviour checker reports.
inline std::map<juce::String, std::string> folderContent (const juce::File& folder)
{
    std::map<juce::String, std::string> content;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto& kept = content[file.getRelativePathFrom (folder)];
        if (! bytes.isEmpty())
            kept.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return content;
}

inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& [name, bytes] : folderContent (folder))
        names.add (name);
    return names;
}

// A file (or an empty folder) whose name is bytes that are not valid UTF-8 (Caf\xe9.wav from
// an old disk). JUCE keeps such bytes in its String but steps through them wrongly
// (FolderEntries.h), so the test makes and removes it by its bytes.
class ScopedRawNamedFile
{
public:
    ScopedRawNamedFile (const juce::File& folder, const std::string& rawName, const juce::MemoryBlock& bytes = {},
                        bool asFolder = false)
        : path (folder.getFullPathName().toStdString() + "/" + rawName), isFolder (asFolder)
    {
        if (isFolder)
        {
            made = mkdir (path.c_str(), 0755) == 0;
            return;
        }

        const auto fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        made = fd >= 0 && (bytes.isEmpty() || write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize());
        if (fd >= 0)
            close (fd);
    }

    ~ScopedRawNamedFile()
    {
        if (isFolder)
            rmdir (path.c_str());
        else
            unlink (path.c_str());
    }

    bool wasMade() const { return made; }

    // The File JUCE's listings and its file browser make of it: the bytes in a String.
    juce::File asJuceSeesIt() const { return juce::File (juce::String::fromUTF8 (path.c_str())); }

private:
    std::string path;
    bool isFolder = false, made = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedRawNamedFile)
};
