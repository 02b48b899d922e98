// The one way files are replaced: whole or not at all, and why not.
#include "DiskTestSupport.h"
#include "FileWriting.h"
#include "StateTestSupport.h"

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
