// The one way files are replaced: whole or not at all, and why not.
#include "DiskTestSupport.h"
#include "FileWriting.h"
#include "StateTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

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
            EXPECT_EQ (FileWriting::replaceFileContent (target, newBytes), FileWriting::Outcome::writeFailed);
            EXPECT_EQ (FileWriting::replaceFileContent (folder.getChildFile ("New.zyr"), newBytes),
                       FileWriting::Outcome::writeFailed);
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

    EXPECT_EQ (FileWriting::replaceFileContent (folder, newBytes), FileWriting::Outcome::writeFailed) << "a folder";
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

TEST_F (FileWritingTest, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse)
{
    const auto other = home.get().getChildFile ("other.txt");
    ASSERT_TRUE (other.replaceWithText ("not ours"));

    // A process that has ended, as a killed save's has.
    const auto ended = fork();
    ASSERT_GE (ended, 0);
    if (ended == 0)
        _exit (0);
    ASSERT_EQ (waitpid (ended, nullptr, 0), ended);

    const auto named = [] (const char* stem, int process) { return juce::String (stem) + "-p" + juce::String (process) + "-1a2b.tmp"; };

    struct Entry { juce::String name; bool removed; };
    const Entry entries[] {
        { named (".Lead.zyr", (int) ended), true },          // a save of this file, killed
        { named (".Mine.zyr", (int) ended), true },          // of another file of the folder
        { named (".JOXTRAM.settings", (int) ended), true },
        { named (".Own.zyr", (int) getpid()), true },        // this program's: its saves run one at a time
        { named (".Running.zyr", 1), false },               // a save in a program still running
        { ".Lead.zyr-1a2b3c4d.tmp", true },                 // as earlier versions named them
        { ".Mine.zyr-ff.tmp", true },
        { ".Lead.zyr-xyz.tmp", false },                     // not hex: not a name this routine makes
        { "Lead.zyr-abc.tmp", false },                      // not hidden
        { ".notes.tmp", false },
        { ".Lead.zyr-abc.tmp.bak", false },
        { ".-abc.tmp", false },                             // no name before the number
    };

    for (const auto& e : entries)
        ASSERT_TRUE (folder.getChildFile (e.name).replaceWithText ("left"));

    // A folder and a link of that naming are not files this routine leaves.
    const auto oldFolder = folder.getChildFile (".Dir.zyr-abc.tmp");
    ASSERT_TRUE (oldFolder.createDirectory().wasOk());
    const auto oldLink = folder.getChildFile (".Link.zyr-abc.tmp");
    makeLink (oldLink, other.getFullPathName());

    // A save that finds the bytes already there cleans up too (every instance's factory
    // presets), and so does one that writes.
    for (const auto& bytes : { oldBytes, newBytes })
    {
        ASSERT_EQ (FileWriting::replaceFileContent (target, bytes), FileWriting::Outcome::written);

        for (const auto& e : entries)
            EXPECT_EQ (folder.getChildFile (e.name).exists(), ! e.removed) << e.name;
        EXPECT_TRUE (oldFolder.isDirectory());
        EXPECT_TRUE (oldLink.isSymbolicLink());
        EXPECT_EQ (other.loadFileAsString(), "not ours");
    }
    EXPECT_EQ (bytesIn (target), newBytes);
}
