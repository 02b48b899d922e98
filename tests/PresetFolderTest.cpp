// Preset ids, the folder rules, reading and replacing preset files, and preset names.
#include "DiskTestSupport.h"
#include "PresetFolder.h"
#include "PresetNames.h"
#include "StateTestSupport.h"

namespace presets = zyrLAB::presets;

namespace
{
// A plain fixture without the message-loop base. It only needs a temporary HOME and the path of a
// Presets folder under it, which exists only once a test writes into it.
class PresetFolder : public ::testing::Test
{
protected:
    ScopedTestHome home;
    juce::File root = home.get().getChildFile ("Presets");

    // Gives result paths relative to the root, so expectations can be written as short strings
    // such as "User/Lead.zyr".
    juce::String relative (const juce::File& f) const { return f.getRelativePathFrom (root); }

    // Writes a small text file at a relative path, creating its folder first. It is used to place
    // files whose extension is spelled in another letter case.
    void addPresetFile (const juce::String& relativePath) const
    {
        const auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("preset");
    }

    // Lists files only, one level deep, sorted with case counted (sort(false)). The comparison
    // with a fixed StringArray is therefore stable, and any leftover temporary file would show up.
    juce::StringArray filesIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

// The UTF-8 bytes without a terminating zero, the form the write functions take.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

TEST_F (PresetFolder, IdsNameFilesInsideTheFolderOrNothing)
{
    const struct
    {
        const char* id;
        const char* file; // relative to the root; nullptr when refused
    } cases[] {
        { "User/My Preset", "User/My Preset.zyr" },
        { "My Preset", "User/My Preset.zyr" },
        { " User\\Lead.ZYR ", "User/Lead.zyr" },
        { "Factory/Default", "Factory/Default.zyr" },
        { "Amps//Deep//Lead", "Amps/Deep/Lead.zyr" },
        { "User/~x", "User/~x.zyr" },
        { "User/Lead ", "User/Lead.zyr" },
        { "", nullptr },
        { "   ", nullptr },
        { ".zyr", nullptr },
        { "User/../x", nullptr },
        { "..", nullptr },
        { "../x", nullptr },
        { "User/Wait..what", nullptr },
        { "a:b", nullptr },
        { "/x", nullptr },
        { "\\x", nullptr },
        { "x/", nullptr },
        { "/", nullptr },
        { "\\", nullptr },
        // getChildFile takes a text starting with "~" as a path from the home folder.
        { "~", nullptr },
        { "~/x", nullptr },
        { "~root/x", nullptr },
        { "~x", nullptr },
    };

    // Each id must resolve either to a file inside the root with a lower-case .zyr added, or to
    // the default File. For example, " User\\Lead.ZYR " loses its blanks, takes a slash and gets
    // its extension rewritten; "My Preset" goes under User; and "Amps//Deep//Lead" collapses the
    // doubled slashes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto file = presets::resolvePresetFile (root, c.id);
        if (c.file == nullptr)
        {
            EXPECT_EQ (file, juce::File());
        }
        else
        {
            EXPECT_EQ (relative (file), c.file);
            EXPECT_TRUE (file.isAChildOf (root));
        }
    }

    // Resolving only computes paths: the root folder is still absent afterwards.
    EXPECT_FALSE (root.exists()) << "resolving an id creates nothing";
}

TEST_F (PresetFolder, NoIdReachesOutsideTheFolder)
{
    const char* hostile[] { "..", "~", "/", "\\", "../..", "User/../../x", "~/.bashrc", "User\\..\\..\\x",
                            "/etc/passwd", "C:\\x", "User/\\x", "User/./../x", " ~ ", "~\\x" };
    for (const auto* id : hostile)
    {
        SCOPED_TRACE (id);
        const auto file = presets::resolvePresetFile (root, id);
        // Only containment is checked here. Each id may be refused or may resolve to a file, but
        // nothing may land outside the root.
        EXPECT_TRUE (file == juce::File() || file.isAChildOf (root)) << file.getFullPathName();
    }

    // Without an application-data folder nothing resolves.
    EXPECT_EQ (presets::resolvePresetFile (juce::File(), "User/x"), juce::File());
    // A default root File makes every id resolve to the default File, with or without a category.
    EXPECT_EQ (presets::resolvePresetFile (juce::File(), "x"), juce::File());
}

TEST_F (PresetFolder, CaseAndLengthOfNamesAreKept)
{
    // Two presets whose names differ only in case are two files here.
    EXPECT_NE (presets::resolvePresetFile (root, "User/Lead"), presets::resolvePresetFile (root, "User/lead"));

    // A 300-character name is kept whole by resolution. Writing such a file fails later, in the
    // failed-writes test.
    const auto longName = juce::String::repeatedString ("n", 300);
    EXPECT_EQ (presets::resolvePresetFile (root, "User/" + longName).getFileName(), longName + ".zyr");
}

TEST_F (PresetFolder, ReadOnlyIds)
{
    const struct
    {
        const char* id;
        bool factory;
    } cases[] {
        { "Factory/Default", true }, { "factory/Default", true }, { "JOX/Beef", true }, { " Jox\\HEAVY 1 ", true },
        { "My Preset", true }, { "User/Factory", false }, { "User/My Preset", false }, { "Amps/Lead", false },
        { "", false }, { "  ", false }, { "Factoryx/a", false },
    };

    // The Factory and Jox categories count as read-only whatever their case, blanks or
    // backslashes, and so does a bare name without a category. "User/Factory", "Factoryx/a" and
    // blank ids do not.
    for (const auto& c : cases)
        EXPECT_EQ (presets::isFactoryPresetId (c.id), c.factory) << c.id;
}

TEST_F (PresetFolder, UserFolderMembership)
{
    // Only files below User count, at any depth. The User folder itself, a sibling whose name
    // merely starts with User, a Factory file and the default File do not.
    EXPECT_TRUE (presets::isInUserPresetFolder (root, root.getChildFile ("User/a.zyr")));
    EXPECT_TRUE (presets::isInUserPresetFolder (root, root.getChildFile ("User/deep/a.zyr")));
    EXPECT_FALSE (presets::isInUserPresetFolder (root, root.getChildFile ("User")));
    EXPECT_FALSE (presets::isInUserPresetFolder (root, root.getChildFile ("Userx/a.zyr")));
    EXPECT_FALSE (presets::isInUserPresetFolder (root, root.getChildFile ("Factory/a.zyr")));
    EXPECT_FALSE (presets::isInUserPresetFolder (root, juce::File()));
}

TEST_F (PresetFolder, ReplacingGoesThroughATemporaryFile)
{
    const auto target = root.getChildFile ("User/deep/Lead.zyr");

    // Missing folders are created on the way. With overwrite false, the target must not exist yet.
    ASSERT_TRUE (presets::writePresetFileReplacing (target, bytesOf ("first"), false)) << "creates the folders";
    EXPECT_EQ (target.loadFileAsString(), "first");

    EXPECT_FALSE (presets::writePresetFileReplacing (target, bytesOf ("second"), false));
    EXPECT_EQ (target.loadFileAsString(), "first") << "an existing file is not touched without overwrite";

    ASSERT_TRUE (presets::writePresetFileReplacing (target, bytesOf ("2nd"), true));
    // The shorter text replaces the old one whole, which means the new bytes are not written into
    // the existing file.
    EXPECT_EQ (target.loadFileAsString(), "2nd") << "a shorter text replaces, not appends";

    EXPECT_EQ (filesIn (target.getParentDirectory()), juce::StringArray { "Lead.zyr" }) << "no temporary file is left";

    // An empty block, the default File and a folder target are refused even with overwrite on.
    EXPECT_FALSE (presets::writePresetFileReplacing (target, {}, true)) << "nothing to write";
    EXPECT_FALSE (presets::writePresetFileReplacing (juce::File(), bytesOf ("x"), true));
    EXPECT_FALSE (presets::writePresetFileReplacing (target.getParentDirectory(), bytesOf ("x"), true)) << "a folder";
}

TEST_F (PresetFolder, FailedWritesLeaveTheFolderAsItWas)
{
    const auto folder = root.getChildFile ("User");
    const auto target = folder.getChildFile ("Lead.zyr");
    ASSERT_TRUE (presets::writePresetFileReplacing (target, bytesOf ("kept"), false));

    // A name too long for the file system: the write fails and leaves nothing behind.
    const auto tooLong = folder.getChildFile (juce::String::repeatedString ("n", 300) + ".zyr");
    EXPECT_FALSE (presets::writePresetFileReplacing (tooLong, bytesOf ("x"), false));

    // Read-only mode makes the next writes fail only when the process has no write access. A root
    // user keeps it, so the checks are skipped then.
    ASSERT_TRUE (folder.setReadOnly (true));
    if (! folder.hasWriteAccess()) // not when the tests run as root
    {
        EXPECT_FALSE (presets::writePresetFileReplacing (folder.getChildFile ("New.zyr"), bytesOf ("x"), false));
        EXPECT_FALSE (presets::writePresetFileReplacing (target, bytesOf ("x"), true));
    }
    // The folder is made writable again before the final checks and before the temporary HOME is
    // removed.
    folder.setReadOnly (false);

    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_EQ (filesIn (folder), juce::StringArray { "Lead.zyr" });
}

TEST_F (PresetFolder, AFullDiskLeavesTheOldPresetWhole)
{
    const auto folder = root.getChildFile ("User");
    const auto target = folder.getChildFile ("Mine.zyr");
    // The kept file is 4139 bytes, more than the 4096 limit tried below, and the new text is 6000
    // bytes. Limits of 0, 4096 and 5999 therefore all run out part way; 5999 is one byte short.
    const auto kept = bytesOf (juce::String::repeatedString ("k", 4139));
    const auto longer = bytesOf (juce::String::repeatedString ("n", 6000));
    ASSERT_TRUE (presets::writePresetFileReplacing (target, kept, false));

    for (const rlim_t room : { (rlim_t) 0, (rlim_t) 4096, (rlim_t) 5999 })
    {
        SCOPED_TRACE ((int) room);
        // The limit is scoped to one pass of the loop, so the final reads run without it.
        const ScopedFileSizeLimit full (room);
        EXPECT_FALSE (presets::writePresetFileReplacing (target, longer, true));
        EXPECT_FALSE (presets::writePresetFileReplacing (folder.getChildFile ("New.zyr"), longer, false));
    }

    juce::MemoryBlock now;
    target.loadFileAsData (now);
    EXPECT_EQ (now, kept);
    EXPECT_EQ (filesIn (folder), juce::StringArray { "Mine.zyr" }) << "no temporary or cut file";
}

TEST_F (PresetFolder, NoPresetIsWrittenThatCouldNotBeReadBack)
{
    const auto target = root.getChildFile ("User/Big.zyr");
    const auto kept = bytesOf ("kept");
    // Sizes around maxPresetFileBytes. Up to and including the cap is written, while one byte over
    // is refused as tooLarge, so nothing is stored that readPresetFileBytes would later refuse.
    const struct { juce::int64 size; FileWriting::Outcome expected; } sizes[] {
        { presets::maxPresetFileBytes - 1, FileWriting::Outcome::written },
        { presets::maxPresetFileBytes, FileWriting::Outcome::written },
        { presets::maxPresetFileBytes + 1, FileWriting::Outcome::tooLarge },
        { 10 * 1024 * 1024, FileWriting::Outcome::tooLarge },
    };

    for (const auto& s : sizes)
    {
        SCOPED_TRACE ((int) s.size);
        // Each pass starts from the small kept file, so a refused write shows up as kept when the
        // file is read back.
        ASSERT_TRUE (presets::writePresetFileReplacing (target, kept, true));
        juce::MemoryBlock bytes ((size_t) s.size);
        bytes.fillWith ('p');

        // The result carries an outcome field; elsewhere the same result is tested as a plain
        // bool.
        EXPECT_EQ (presets::writePresetFileReplacing (target, bytes, true).outcome, s.expected);

        juce::MemoryBlock read;
        ASSERT_TRUE (presets::readPresetFileBytes (target, read)) << "whatever is there loads";
        EXPECT_EQ (read, s.expected == FileWriting::Outcome::written ? bytes : kept);
        EXPECT_EQ (filesIn (target.getParentDirectory()), juce::StringArray { "Big.zyr" });
    }
}

TEST_F (PresetFolder, ExtensionsInOtherLetterCaseNameTheirFile)
{
    addPresetFile ("User/Upper.ZYR");
    addPresetFile ("User/Mixed.Zyr");
    addPresetFile ("User/Both.zyr");
    addPresetFile ("User/Both.ZYR");

    EXPECT_EQ (relative (presets::resolvePresetFile (root, "User/Upper")), "User/Upper.ZYR");
    EXPECT_EQ (relative (presets::resolvePresetFile (root, "Mixed")), "User/Mixed.Zyr");
    // With both "Both.zyr" and "Both.ZYR" present, the exact lower-case spelling wins. "upper"
    // does not pick "Upper.ZYR": it gets its own lower-case file name.
    EXPECT_EQ (relative (presets::resolvePresetFile (root, "User/Both")), "User/Both.zyr") << "the exact spelling first";
    EXPECT_EQ (relative (presets::resolvePresetFile (root, "User/upper")), "User/upper.zyr") << "the name's own case counts";
    // When no file exists, the id gets the lower-case .zyr spelling.
    EXPECT_EQ (relative (presets::resolvePresetFile (root, "User/New")), "User/New.zyr");
}

TEST_F (PresetFolder, ReadingRefusesEmptyOversizedAndMissingFiles)
{
    juce::MemoryBlock bytes;
    const auto file = root.getChildFile ("User/a.zyr");
    // Neither the file nor its User folder exists yet.
    EXPECT_FALSE (presets::readPresetFileBytes (file, bytes));

    ASSERT_TRUE (root.getChildFile ("User").createDirectory().wasOk());
    ASSERT_TRUE (file.create().wasOk());
    EXPECT_FALSE (presets::readPresetFileBytes (file, bytes)) << "empty";

    ASSERT_TRUE (file.replaceWithText ("abc"));
    ASSERT_TRUE (presets::readPresetFileBytes (file, bytes));
    EXPECT_EQ (bytes.toString(), "abc");

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // Writing one byte at the cap's offset gives a file larger than the cap without filling
        // it, as the ASSERT confirms.
        out.setPosition (presets::maxPresetFileBytes);
        out.writeByte (1);
    }
    ASSERT_GT (file.getSize(), presets::maxPresetFileBytes);
    EXPECT_FALSE (presets::readPresetFileBytes (file, bytes)) << "over the cap";
    // A refused read leaves the block empty rather than holding the earlier "abc".
    EXPECT_TRUE (bytes.isEmpty());

    // A folder is refused as a source, just as it is as a write target.
    EXPECT_FALSE (presets::readPresetFileBytes (root.getChildFile ("User"), bytes)) << "a folder";
}

//==============================================================================
TEST (PresetNames, SanitisedNames)
{
    // Each text maps to its cleaned name, or to "" when refused. Path and reserved characters
    // become single blanks, whitespace runs collapse, trailing dots and a .zyr extension go, and
    // Windows device names are refused in any case and with any extension. Longer look-alikes such
    // as COM10 and CONSOLE stay.
    const struct
    {
        const char* text;
        const char* name; // "" when refused
    } cases[] {
        { "  Clean:Lead*  ", "Clean Lead" },
        { "Lead.ZYR", "Lead" },
        { "Crunch...", "Crunch" },
        { "a/b\\c", "a b c" },
        { "a \t\r\n b", "a b" },
        { "x?*<>|\"y", "x y" },
        { "Wait..what", "Wait..what" },
        { "COM10", "COM10" },
        { "CONSOLE", "CONSOLE" },
        { "con.txt", "" },
        { "com1", "" },
        { "Lpt9.backup", "" },
        { " nul ", "" },
        { "...", "" },
        { ".zyr", "" },
        { ".", "" },
        { "..", "" },
        { "", "" },
        { "   ", "" },
        { "/\\:", "" },
        { "~", "~" },
        { ". x", ". x" },
    };

    // The text is quoted in the failure output, so leading and trailing blanks are visible.
    for (const auto& c : cases)
        EXPECT_EQ (presets::sanitisePresetName (c.text), juce::String (c.name)) << '"' << c.text << '"';
}

TEST (PresetNames, LongNamesAreCut)
{
    // 70 characters are cut to the first 64.
    const auto seventy = juce::String::repeatedString ("abcdefghij", 7);
    EXPECT_EQ (presets::sanitisePresetName (seventy), seventy.substring (0, 64));

    // Cut inside a run of blanks: the cut is trimmed.
    const auto spaced = juce::String::repeatedString ("a", 63) + " b";
    // The cut at 64 ends on the blank after 63 "a"s, and trimming removes it, leaving 63
    // characters.
    EXPECT_EQ (presets::sanitisePresetName (spaced), juce::String::repeatedString ("a", 63));

    // However long the input, the result is 64 characters.
    EXPECT_EQ (presets::sanitisePresetName (juce::String::repeatedString ("x", 5000)).length(), 64);
}
