// The one way files are replaced: whole or not at all, and why not.
#include "DiskTestSupport.h"
#include "FileWriting.h"
#include "StateTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
class FileWritingTest : public ::testing::Test
{
protected:
    ScopedTestHome home;
    juce::File folder = home.get().getChildFile ("kept");
    juce::File target = folder.getChildFile ("Lead.zyr");
    juce::MemoryBlock oldBytes = bytesOfSize (3000, 'o'), newBytes = bytesOfSize (5000, 'n');

    static juce::MemoryBlock bytesOfSize (size_t size, char fill)
    {
        juce::MemoryBlock block (size);
        block.fillWith ((juce::uint8) fill);
        return block;
    }

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
    }
};
} // namespace

TEST_F (FileWritingTest, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // The limit cuts the new file at any point: before its first byte, inside it, one
    // byte short of its end.
    for (const rlim_t limit : { (rlim_t) 0, (rlim_t) 1, (rlim_t) 4096, (rlim_t) newBytes.getSize() - 1 })
    {
        SCOPED_TRACE ((int) limit);
        const auto before = folderContent (folder);
        {
            const ScopedFileSizeLimit full (limit);
            EXPECT_EQ (FileWriting::replaceFileContent (target, newBytes), FileWriting::Outcome::noRoom);
            EXPECT_EQ (FileWriting::replaceFileContent (folder.getChildFile ("New.zyr"), newBytes),
                       FileWriting::Outcome::noRoom);
        }
        EXPECT_EQ (folderContent (folder), before);
    }

    ASSERT_EQ (FileWriting::replaceFileContent (target, newBytes), FileWriting::Outcome::written) << "room again";
    juce::MemoryBlock now;
    target.loadFileAsData (now);
    EXPECT_EQ (now, newBytes);
    EXPECT_EQ (filesBelow (folder), juce::StringArray { "Lead.zyr" });
}

TEST_F (FileWritingTest, AFolderThatTakesNoFileIsToldApartFromAFailedWrite)
{
    const auto blocker = home.get().getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    const auto before = folderContent (home.get());
    EXPECT_EQ (FileWriting::replaceFileContent (blocker.getChildFile ("User/Lead.zyr"), newBytes),
               FileWriting::Outcome::folderNotWritable) << "a folder below a file cannot be made";
    EXPECT_FALSE (FileWriting::canCreateFilesIn (blocker.getChildFile ("User")));

    {
        const ScopedFolderMode readOnly (folder, 0555);
        EXPECT_FALSE (FileWriting::canCreateFilesIn (folder));
        EXPECT_EQ (FileWriting::replaceFileContent (target, newBytes), FileWriting::Outcome::folderNotWritable);
        EXPECT_EQ (FileWriting::replaceFileContent (folder.getChildFile ("New.zyr"), newBytes),
                   FileWriting::Outcome::folderNotWritable);
    }
    EXPECT_EQ (folderContent (home.get()), before);

    EXPECT_TRUE (FileWriting::canCreateFilesIn (folder));
    EXPECT_TRUE (FileWriting::canCreateFilesIn (folder.getChildFile ("not/yet/made"))) << "made on the way";
    EXPECT_EQ (folderContent (home.get()), before) << "asking leaves nothing behind";

    EXPECT_EQ (FileWriting::replaceFileContent (folder, newBytes), FileWriting::Outcome::notAFile) << "a folder";
    EXPECT_EQ (FileWriting::replaceFileContent (target, nullptr, 0), FileWriting::Outcome::writeFailed) << "nothing";
    EXPECT_EQ (folderContent (home.get()), before);
}

TEST_F (FileWritingTest, AFolderThatCannotBeListedIsToldApartFromAnEmptyOne)
{
    EXPECT_TRUE (FileWriting::canListFolder (folder));
    {
        const ScopedFolderMode unreadable (folder, 0);
        EXPECT_FALSE (FileWriting::canListFolder (folder));
    }
    EXPECT_TRUE (FileWriting::canListFolder (folder));
    EXPECT_FALSE (FileWriting::canListFolder (target)) << "a file";
    EXPECT_FALSE (FileWriting::canListFolder (folder.getChildFile ("missing")));
}

namespace
{
// Symbolic links the way a player makes them: ln -s NAMED LINK.
void makeLink (const juce::File& link, const juce::String& named)
{
    ASSERT_EQ (symlink (named.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

juce::String linkText (const juce::File& link)
{
    char text[4096] {};
    const auto length = readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
    return length < 0 ? juce::String() : juce::String::fromUTF8 (text, (int) length);
}

ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

juce::MemoryBlock bytesIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

TEST_F (FileWritingTest, ASaveThroughALinkReplacesTheFileAtItsEndAndKeepsTheLink)
{
    const auto synced = home.get().getChildFile ("Synced");
    const auto deep = home.get().getChildFile ("far/away/deep");
    ASSERT_TRUE (synced.createDirectory().wasOk());
    ASSERT_TRUE (deep.createDirectory().wasOk());
    ASSERT_TRUE (target.deleteFile());

    struct Case
    {
        const char* name;
        juce::String linkNames;    // what the link in the preset folder holds
        juce::File end;            // the file the chain ends at
        juce::StringArray between; // further links on the way: name in the preset folder, what it holds
    };

    const Case cases[] {
        { "an absolute link", synced.getChildFile ("A.zyr").getFullPathName(), synced.getChildFile ("A.zyr"), {} },
        { "a relative link", "../Synced/B.zyr", synced.getChildFile ("B.zyr"), {} },
        { "a chain of links", "hop.zyr", synced.getChildFile ("C.zyr"), { "hop.zyr", "../Synced/C.zyr" } },
        // The system reads ".." after a linked folder as the folder above the link's end,
        // not above the link: "deep/../D.zyr" is far/away/D.zyr.
        { "a '..' after a linked folder", "deeplink/../D.zyr", home.get().getChildFile ("far/away/D.zyr"),
          { "deeplink", deep.getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto link = folder.getChildFile ("Lead.zyr");
        link.deleteFile();
        for (int i = 0; i + 1 < c.between.size(); i += 2)
        {
            folder.getChildFile (c.between[i]).deleteFile();
            makeLink (folder.getChildFile (c.between[i]), c.between[i + 1]);
        }
        makeLink (link, c.linkNames);
        ASSERT_TRUE (c.end.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
        const auto oldInode = inodeOf (c.end);
        const auto preset = filesBelow (folder), far = filesBelow (c.end.getParentDirectory());

        ASSERT_EQ (FileWriting::replaceFileContent (link, newBytes), FileWriting::Outcome::written);

        EXPECT_TRUE (link.isSymbolicLink()) << "the link stays";
        EXPECT_EQ (linkText (link), c.linkNames);
        EXPECT_EQ (bytesIn (c.end), newBytes) << "the new bytes are in the file the link names";
        EXPECT_NE (inodeOf (c.end), oldInode) << "replaced whole, as any save replaces its file";
        EXPECT_EQ (filesBelow (folder), preset) << "no temporary file";
        EXPECT_EQ (filesBelow (c.end.getParentDirectory()), far) << "no temporary file";
    }
}

TEST_F (FileWritingTest, ALinkThatNamesNothingYetIsWrittenOnlyIntoAFolderThatExists)
{
    const auto synced = home.get().getChildFile ("Synced");
    ASSERT_TRUE (synced.createDirectory().wasOk());

    const auto link = folder.getChildFile ("New.zyr");
    makeLink (link, "../Synced/New.zyr");
    ASSERT_EQ (FileWriting::replaceFileContent (link, newBytes), FileWriting::Outcome::written);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (bytesIn (synced.getChildFile ("New.zyr")), newBytes);

    // A link into a drive that is not mounted: nothing is made where the drive belongs.
    const auto unmounted = folder.getChildFile ("Away.zyr");
    makeLink (unmounted, home.get().getChildFile ("media/stick/Away.zyr").getFullPathName());
    const auto before = folderContent (home.get());
    EXPECT_EQ (FileWriting::replaceFileContent (unmounted, newBytes), FileWriting::Outcome::folderNotWritable);
    EXPECT_FALSE (home.get().getChildFile ("media").exists());
    EXPECT_TRUE (unmounted.isSymbolicLink());
    EXPECT_EQ (folderContent (home.get()), before);
}

TEST_F (FileWritingTest, ALinkLoopFailsAndLeavesEveryFileAsItWas)
{
    const auto a = folder.getChildFile ("A.zyr"), b = folder.getChildFile ("B.zyr"), self = folder.getChildFile ("Self.zyr");
    makeLink (a, "B.zyr");
    makeLink (b, "A.zyr");
    makeLink (self, "Self.zyr");
    const auto before = folderContent (home.get());

    for (const auto& link : { a, b, self })
    {
        SCOPED_TRACE (link.getFileName());
        EXPECT_EQ (FileWriting::replaceFileContent (link, newBytes), FileWriting::Outcome::writeFailed);
        EXPECT_TRUE (link.isSymbolicLink());
    }
    EXPECT_EQ (linkText (a), "B.zyr");
    EXPECT_EQ (linkText (b), "A.zyr");
    EXPECT_EQ (linkText (self), "Self.zyr");
    EXPECT_EQ (folderContent (home.get()), before);
    EXPECT_EQ (bytesIn (target), oldBytes);
}

namespace
{
constexpr std::int64_t hourOld = FileWriting::leftoverAgeSeconds, fresh = 5;

void makeOlder (const juce::File& file, std::int64_t seconds)
{
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds ((double) seconds)));
}

// A FIFO held open at both ends by the test itself, with a byte in it: a save that opened
// it would not block (so a fault fails the test instead of hanging it), and a save that
// read or wrote it would leave other than that one byte.
struct HeldFifo
{
    juce::File file;
    int fd = -1;

    explicit HeldFifo (const juce::File& f) : file (f)
    {
        if (mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0)
            fd = open (f.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
        if (fd >= 0 && write (fd, "m", 1) != 1)
            fd = -1;
    }
    ~HeldFifo() { if (fd >= 0) close (fd); }

    std::string left() const
    {
        char bytes[64] {};
        const auto n = read (fd, bytes, sizeof (bytes));
        return n < 0 ? std::string() : std::string (bytes, (size_t) n);
    }
};
} // namespace

TEST_F (FileWritingTest, OnlyARegularFileOrNothingIsReplacedAtTheEndOfALink)
{
    const auto ends = home.get().getChildFile ("ends");
    ASSERT_TRUE (ends.createDirectory().wasOk());
    const auto regular = ends.getChildFile ("Regular.zyr");
    ASSERT_TRUE (regular.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
    HeldFifo fifo (ends.getChildFile ("Fifo.zyr"));
    ASSERT_GE (fifo.fd, 0);

    // A socket (a running program's); its path must fit the address.
    const auto socketFile = ends.getChildFile ("Socket.zyr");
    const auto socketFd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = socketFile.getFullPathName().toStdString();
    const auto socketFits = socketPath.size() < sizeof (address.sun_path);
    const auto haveSocket = [&]
    {
        if (socketFd < 0 || ! socketFits)
            return false;
        std::memcpy (address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        return bind (socketFd, (sockaddr*) &address, sizeof (address)) == 0;
    }();

    struct Case
    {
        const char* what;
        juce::File end;
        FileWriting::Outcome expected;
    };

    std::vector<Case> cases {
        { "a regular file", regular, FileWriting::Outcome::written },
        { "nothing", ends.getChildFile ("Absent.zyr"), FileWriting::Outcome::written },
        { "a FIFO", fifo.file, FileWriting::Outcome::notAFile },
        { "a folder", ends, FileWriting::Outcome::notAFile },
    };
    if (haveSocket)
        cases.push_back ({ "a socket", socketFile, FileWriting::Outcome::notAFile });
    else if (socketFits)
        ADD_FAILURE() << "no socket could be made at " << socketPath;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto link = folder.getChildFile ("Linked.zyr");
        link.deleteFile();
        makeLink (link, c.end.getFullPathName());

        struct stat before {};
        const auto existed = lstat (c.end.getFullPathName().toRawUTF8(), &before) == 0;

        EXPECT_EQ (FileWriting::checkReplaceable (link), c.expected);
        EXPECT_EQ (FileWriting::replaceFileContent (link, newBytes), c.expected);
        EXPECT_TRUE (link.isSymbolicLink());

        struct stat after {};
        ASSERT_EQ (lstat (c.end.getFullPathName().toRawUTF8(), &after), 0);
        if (c.expected == FileWriting::Outcome::written)
        {
            EXPECT_TRUE (S_ISREG (after.st_mode));
            EXPECT_EQ (bytesIn (c.end), newBytes);
        }
        else
        {
            ASSERT_TRUE (existed);
            EXPECT_EQ (after.st_ino, before.st_ino) << "not replaced";
            EXPECT_EQ (after.st_mode, before.st_mode);
        }
    }
    EXPECT_EQ (fifo.left(), "m") << "the FIFO was neither read nor written";

    // A dangling link makes its file, as a link that names nothing yet does.
    const auto dangling = folder.getChildFile ("Dangling.zyr");
    makeLink (dangling, "../ends/Later.zyr");
    EXPECT_EQ (FileWriting::replaceFileContent (dangling, newBytes), FileWriting::Outcome::written);
    EXPECT_EQ (bytesIn (ends.getChildFile ("Later.zyr")), newBytes);

    if (socketFd >= 0)
        close (socketFd);
}

TEST_F (FileWritingTest, ADeviceAtTheEndOfALinkIsNeverAFileToReplace)
{
    // The rule only: a device cannot be made without root, and no test may write through a
    // link to the real one. The end of the link is found, and what stands there decides.
    const auto link = folder.getChildFile ("Nothing.settings");
    makeLink (link, "/dev/null");
    ASSERT_EQ (FileWriting::fileReplacedBy (link), juce::File ("/dev/null"));

    struct stat device {};
    ASSERT_EQ (lstat ("/dev/null", &device), 0);
    ASSERT_TRUE (S_ISCHR (device.st_mode));
    EXPECT_EQ (FileWriting::replaceableByMode (true, device.st_mode), FileWriting::Outcome::notAFile);

    const struct { const char* what; bool exists; unsigned int mode; FileWriting::Outcome expected; } rules[] {
        { "nothing", false, 0, FileWriting::Outcome::written },
        { "a regular file", true, S_IFREG | 0644, FileWriting::Outcome::written },
        { "a read-only file", true, S_IFREG | 0444, FileWriting::Outcome::fileReadOnly },
        { "a file others may write, not its owner", true, S_IFREG | 0066, FileWriting::Outcome::fileReadOnly },
        { "a character device", true, S_IFCHR | 0666, FileWriting::Outcome::notAFile },
        { "a block device", true, S_IFBLK | 0660, FileWriting::Outcome::notAFile },
        { "a FIFO", true, S_IFIFO | 0644, FileWriting::Outcome::notAFile },
        { "a socket", true, S_IFSOCK | 0755, FileWriting::Outcome::notAFile },
        { "a folder", true, S_IFDIR | 0755, FileWriting::Outcome::notAFile },
    };
    for (const auto& r : rules)
        EXPECT_EQ (FileWriting::replaceableByMode (r.exists, r.mode), r.expected) << r.what;
}

TEST_F (FileWritingTest, ASaveKeepsTheModeAndGroupAndNeverOverwritesAReadOnlyFile)
{
    // A group the file can be given that is not the saver's own: as root any, else one of
    // the user's other groups, when there is one.
    auto otherGroup = (gid_t) -1;
    if (geteuid() == 0)
        otherGroup = 65534;
    else
    {
        gid_t groups[64] {};
        const auto count = getgroups (64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != getegid())
                otherGroup = groups[i];
    }

    // Read-only is the owner's write bit, which holds for root too; access(2) would let
    // root write anything.
    const struct { mode_t mode; FileWriting::Outcome expected; } modes[] {
        { 0600, FileWriting::Outcome::written },
        { 0664, FileWriting::Outcome::written },
        { 0640, FileWriting::Outcome::written },
        { 0444, FileWriting::Outcome::fileReadOnly },
    };

    for (const auto& m : modes)
    {
        SCOPED_TRACE (::testing::Message() << std::oct << m.mode);
        ASSERT_TRUE (target.setReadOnly (false));
        ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), m.mode), 0);
        if (otherGroup != (gid_t) -1)
        {
            ASSERT_EQ (chown (target.getFullPathName().toRawUTF8(), (uid_t) -1, otherGroup), 0);
        }
        struct stat before {};
        ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &before), 0);

        EXPECT_EQ (FileWriting::replaceFileContent (target, newBytes), m.expected);

        struct stat after {};
        ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_mode & 07777, m.mode);
        EXPECT_EQ (after.st_gid, before.st_gid);
        EXPECT_EQ (after.st_uid, before.st_uid);
        EXPECT_EQ (bytesIn (target), m.expected == FileWriting::Outcome::written ? newBytes : oldBytes);
        EXPECT_EQ (filesBelow (folder), juce::StringArray { "Lead.zyr" }) << "no temporary file";
    }

    // A read-only file that already holds the bytes asks for nothing.
    EXPECT_EQ (FileWriting::replaceFileContent (target, oldBytes), FileWriting::Outcome::written);
    chmod (target.getFullPathName().toRawUTF8(), 0644);
}

TEST_F (FileWritingTest, NothingIsWrittenThatItsReaderWouldRefuse)
{
    constexpr std::int64_t limit = 4096;
    const struct { size_t size; FileWriting::Outcome expected; } sizes[] {
        { (size_t) limit - 1, FileWriting::Outcome::written },
        { (size_t) limit, FileWriting::Outcome::written },
        { (size_t) limit + 1, FileWriting::Outcome::tooLarge },
        { (size_t) limit * 3, FileWriting::Outcome::tooLarge },
    };

    for (const auto& s : sizes)
    {
        SCOPED_TRACE ((int) s.size);
        ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
        const auto bytes = bytesOfSize (s.size, 's');
        EXPECT_EQ (FileWriting::replaceFileContent (target, bytes, limit), s.expected);
        EXPECT_EQ (bytesIn (target), s.expected == FileWriting::Outcome::written ? bytes : oldBytes);
        EXPECT_EQ (filesBelow (folder), juce::StringArray { "Lead.zyr" });
    }
}

TEST_F (FileWritingTest, TheCleanUpTakesOnlyItsOwnNamesAndOnlyOnceNoSaveCanStillRun)
{
    // The rule, for a save of Lead.zyr: the name and the age both decide, never a process
    // number (a host in a sandbox counts its own, so another program's running save would
    // look gone to it).
    const struct
    {
        const char* name;
        std::int64_t age;
        bool removed;
    } rules[] {
        { ".Lead.zyr-p4242-1a2b3c4d.tmp", hourOld, true },       // a killed save of this file
        { ".Mine.zyr-p4242-ff.tmp", hourOld, true },             // of another preset in the folder
        { ".Mine.ZYR-p1-0.tmp", hourOld, true },                 // the extension in other letter case
        { ".Lead.zyr-p4242-1a2b3c4d.tmp", fresh, false },        // a save running now, whatever its process
        { ".Lead.zyr-p4242-1a2b3c4d.tmp", hourOld - 1, false },
        { ".Lead.zyr-p1-ab.tmp", fresh, false },
        { ".JOXTRAM.settings-p4242-ab.tmp", hourOld, false },    // another kind's: its own saves take it
        { ".Lead.zyr-1a2b3c4d.tmp", hourOld, true },             // as earlier versions named this file's
        { ".Mine.zyr-1a2b3c4d.tmp", hourOld, false },            // ... another file's: the form is too loose
        { ".Lead.zyr-1a2b3c4d.tmp", fresh, false },
        { ".backup-2024.tmp", hourOld, false },                  // the player's own
        { ".a-b.tmp", hourOld, false },
        { ".Lead.zyr-p4242-1A2B.tmp", hourOld, false },          // upper case: not as written
        { ".Lead.zyr-p4242-0ab.tmp", hourOld, false },           // a leading zero: not as written
        { ".Lead.zyr-p4242-123456789.tmp", hourOld, false },     // nine digits
        { ".Lead.zyr-p04242-ab.tmp", hourOld, false },
        { ".Lead.zyr-p-ab.tmp", hourOld, false },
        { ".-p4242-ab.tmp", hourOld, false },                    // no name
        { ".zyr-p4242-ab.tmp", hourOld, false },
        { "Lead.zyr-p4242-ab.tmp", hourOld, false },             // not hidden
        { ".Lead.zyr-p4242-ab.tmp.bak", hourOld, false },
        { ".Lead.zyr-xyz.tmp", hourOld, false },
    };

    for (const auto& r : rules)
        EXPECT_EQ (FileWriting::isLeftoverTemporary (r.name, "Lead.zyr", r.age), r.removed) << r.name << " at " << r.age << " s";

    EXPECT_TRUE (FileWriting::isLeftoverTemporary (".JOXTRAM.settings-p4242-ab.tmp", "JOXTRAM.settings", hourOld));
    EXPECT_FALSE (FileWriting::isLeftoverTemporary (".Lead.zyr-p4242-ab.tmp", "JOXTRAM.settings", hourOld));
    EXPECT_TRUE (FileWriting::isLeftoverTemporary (".notes-p7-ab.tmp", "notes", hourOld)) << "a name without extension: its own";
    EXPECT_FALSE (FileWriting::isLeftoverTemporary (".other-p7-ab.tmp", "notes", hourOld));

    // In a folder, as a save meets them: the same names, and what stands there that is not
    // a regular file. A file's time is set in whole seconds and the clock a save reads can
    // lag a tick behind the test's, so each age here keeps a minute off the limit, on its
    // own side: the limit to the second is the table's above.
    std::vector<std::pair<juce::File, bool>> made;
    for (const auto& r : rules)
    {
        const auto file = folder.getChildFile (r.name);
        if (file.exists())
            continue; // one age per name in a folder
        ASSERT_TRUE (file.replaceWithText ("left"));
        makeOlder (file, r.age >= hourOld ? r.age + 60 : std::min (r.age, hourOld - 60));
        made.emplace_back (file, r.removed);
    }

    const auto other = home.get().getChildFile ("other.txt");
    ASSERT_TRUE (other.replaceWithText ("not ours"));
    const auto oldFolder = folder.getChildFile (".Dir.zyr-p1-abc.tmp");
    ASSERT_TRUE (oldFolder.createDirectory().wasOk());
    makeOlder (oldFolder, hourOld * 2);
    const auto oldLink = folder.getChildFile (".Link.zyr-p1-abc.tmp");
    makeLink (oldLink, other.getFullPathName());

    // A save that finds the bytes already there cleans up too (every instance's factory
    // presets), and so does one that writes.
    for (const auto& bytes : { oldBytes, newBytes })
    {
        ASSERT_EQ (FileWriting::replaceFileContent (target, bytes), FileWriting::Outcome::written);

        for (const auto& [file, removed] : made)
            EXPECT_EQ (file.exists(), ! removed) << file.getFileName();
        EXPECT_TRUE (oldFolder.isDirectory());
        EXPECT_TRUE (oldLink.isSymbolicLink());
        EXPECT_EQ (other.loadFileAsString(), "not ours");
    }
    EXPECT_EQ (bytesIn (target), newBytes);
}
