// Loading user impulse responses: the bounded loader's limits and counters, the scan of
// what the player chose, sorting and the IR to select, the messages of each outcome, and
// the cab selector's loader thread with its hand-over, cancellation and retiring.
#include "CabTestSupport.h"
#include "DiskTestSupport.h"
#include "PageTestSupport.h"

#include "CabSelector.h"
#include "CabView.h"
#include "DialogKit.h"
#include "EditorOverlays.h"
#include "UserIrLoading.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Every seventh sample from index 0 gets scale * (1 + i % 3) / 4, so with the default 0.5 the
// samples at 0, 7 and 14 are 0.125, 0.25 and 0.375. Sample 0 is nonzero whenever n is at least 1,
// so the result is never silent, and silent files are counted as unreadable.
std::vector<float> impulse (int n, float scale = 0.5f)
{
    std::vector<float> v ((size_t) n, 0.0f);
    for (int i = 0; i < n; i += 7)
        v[(size_t) i] = scale * (float) (1 + i % 3) / 4.0f;
    return v;
}

// Every channel gets the same impulse, written as 16-bit audio at the given rate. The counting
// tests expect 4 bytes per loaded sample, so a 32-sample mono file adds 128 to totalBytes.
bool writeIr (const juce::File& file, int n = 32, int channels = 1, double rate = 48000.0)
{
    std::vector<std::vector<float>> data ((size_t) channels, impulse (n));
    return writeAudioFile (file, data, rate, 16);
}

// A WAV header claiming many channels and frames over a few bytes of data.
juce::MemoryBlock lyingWav (int channels, int rate, juce::uint32 declaredDataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size covers "WAVE" (4), the fmt chunk with its header (8 + 16 = 24), the data
    // header (8) and the 64 bytes actually written. The claim is made only by the data chunk's
    // size.
    out.writeInt (4 + 24 + 8 + 64);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    // The fmt fields follow PCM: byte rate is rate * channels * 2 and block align is channels * 2.
    // With 64 channels at 768000 the byte rate is 98,304,000, which still fits an int.
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * 2);
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    // Callers pass 64 * 2 * 768000 * 3 = 294,912,000 bytes, which is 2,304,000 frames of 128
    // bytes, or three seconds. That passes the length check, so a reader that trusted the header
    // would ask for that many frames.
    out.writeInt ((int) declaredDataBytes);
    // 32 shorts give 64 bytes, which matches the RIFF size above. Only the data chunk's size is
    // false.
    for (int i = 0; i < 32; ++i)
        out.writeShort (1000);
    return out.getMemoryBlock();
}

// Paths come back in the order the names are given. The expectations compare ordered lists, so
// that order matters.
juce::StringArray pathsOf (const TempFolder& temp, std::initializer_list<const char*> names)
{
    juce::StringArray paths;
    for (auto* name : names)
        paths.add (temp.file (name).getFullPathName());
    return paths;
}

class UserIrLoading : public JuceTest
{
protected:
    TempFolder temp;
};

// A folder of `count` small IRs, ir0000.wav and on; returns the file its listing yields
// last, which no limit on the files looked at reaches.
juce::File folderOfIrs (const juce::File& folder, int count)
{
    // Only the first file is encoded. The rest are byte copies of it, which keeps building
    // thousands of files cheap.
    folder.createDirectory();
    const auto first = folder.getChildFile ("ir0000.wav");
    EXPECT_TRUE (writeIr (first, 16));
    juce::MemoryBlock bytes;
    EXPECT_TRUE (first.loadFileAsData (bytes));
    for (int i = 1; i < count; ++i)
        EXPECT_TRUE (folder.getChildFile ("ir" + juce::String (i).paddedLeft ('0', 4) + ".wav").replaceWithData (bytes.getData(), bytes.getSize()));

    juce::File last;
    // The directory listing is not sorted, so the returned file is whatever the listing gives
    // last, not necessarily ir<count-1>. That makes it a file that a cap on the files looked at
    // would leave out unless the chosen file goes first.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        last = entry.getFile();
    return last;
}
} // namespace

//==============================================================================
TEST_F (UserIrLoading, EachSkippedFileCountsOnceUnderItsReason)
{
    ASSERT_TRUE (writeIr (temp.file ("good.wav")));
    ASSERT_TRUE (writeIr (temp.file ("three.wav"), 48000 * 3));
    ASSERT_TRUE (writeIr (temp.file ("four.wav"), 48000 * 4));
    // A file of 64 zero samples is well formed but silent, and it lands in unreadable.
    ASSERT_TRUE (writeAudioFile (temp.file ("zeros.wav"), { std::vector<float> (64, 0.0f) }, 48000.0, 16));
    ASSERT_TRUE (writeBytes (temp.file ("empty.wav"), {}));
    // One byte over maxUserIRFileBytes is the smallest size that should be rejected before it is
    // parsed.
    ASSERT_TRUE (writeBytes (temp.file ("big.wav"), juce::MemoryBlock ((size_t) maxUserIRFileBytes + 1, true)));
    ASSERT_TRUE (writeBytes (temp.file ("text.wav"), juce::MemoryBlock ("just some text", 14)));
    // 64 channels of 768 kHz for three seconds promised in a few hundred bytes.
    ASSERT_TRUE (writeBytes (temp.file ("lying.wav"), lyingWav (64, 768000, 64u * 2u * 768000u * 3u)));

    // The lying header must not cost time in proportion to what it claims. The whole batch,
    // including 3 s and 4 s files, is held to five seconds.
    const auto start = std::chrono::steady_clock::now();
    const auto result = loadUserIRFiles (pathsOf (temp, { "good.wav", "three.wav", "four.wav", "zeros.wav", "empty.wav",
                                                          "big.wav", "text.wav", "lying.wav", "missing.wav" }),
                                         {});
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));

    // three.wav is exactly 48000 * 3 samples at 48 kHz, so a length of exactly 3.0 s is inside the
    // limit.
    EXPECT_EQ (result.loadedPaths, pathsOf (temp, { "good.wav", "three.wav" })) << "3.0 s is accepted";
    EXPECT_EQ (result.counts.loaded, 2);
    EXPECT_EQ (result.counts.tooLong, 1) << "4 s";
    // A path that does not exist is counted under badSize, together with the empty and oversized
    // files.
    EXPECT_EQ (result.counts.badSize, 3) << "0 bytes, above 3 MiB, missing";
    EXPECT_EQ (result.counts.unreadable, 3) << "all zeros, not audio, a header that lies";
    EXPECT_EQ (result.counts.overLimit, 0);
    // skipped() adds up the reasons: 1 tooLong + 3 badSize + 3 unreadable + 0 overLimit = 7, plus
    // the 2 loaded makes all 9 paths.
    EXPECT_EQ (result.counts.skipped(), 7);
    // Only loaded files count toward totalBytes: 4 * (32 + 144000) = 576,128.
    EXPECT_EQ (result.counts.totalBytes, 4 * (32 + 48000 * 3));
    EXPECT_FALSE (result.cancelled);
}

TEST_F (UserIrLoading, TheCountAndTheSampleBudgetBoundOneLoad)
{
    juce::StringArray paths;
    for (int i = 0; i < 513; ++i)
    {
        const auto file = temp.file ("ir" + juce::String (i).paddedLeft ('0', 3) + ".wav");
        ASSERT_TRUE (writeIr (file, 16));
        paths.add (file.getFullPathName());
    }

    const auto all = loadUserIRFiles (paths, {});
    // With the count limit at 512, the 513th file is counted as overLimit, and the first 512 keep
    // their input order.
    EXPECT_EQ (all.irs.size(), 512u);
    EXPECT_EQ (all.counts.overLimit, 1);
    EXPECT_EQ (all.loadedPaths[511], paths[511]);

    // 100 samples' worth of budget: the first 16-sample file fits six times, no more.
    UserIRLoadLimits limits;
    // The budget is in bytes, so 400 bytes is 100 samples at 4 bytes each. Six 16-sample files use
    // 96 samples and a seventh would need 112.
    limits.maxTotalBytes = 4 * 100;
    const auto budgeted = loadUserIRFiles (paths, limits);
    EXPECT_EQ (budgeted.irs.size(), 6u);
    // Once the budget is spent, every remaining file is counted as overLimit, here 513 - 6 = 507,
    // not only the first that fails to fit.
    EXPECT_EQ (budgeted.counts.overLimit, 513 - 6);
    EXPECT_LE (budgeted.counts.totalBytes, limits.maxTotalBytes);
}

TEST_F (UserIrLoading, AStoredListIsLoadedWithinTheSameLimits)
{
    // A state can list any number of paths: only the first 1000 are looked at, and at
    // most 512 IRs load from them.
    juce::StringArray paths;
    for (int i = 0; i < 600; ++i)
    {
        const auto file = temp.file ("s" + juce::String (i) + ".wav");
        ASSERT_TRUE (writeIr (file, 16));
        paths.add (file.getFullPathName());
    }
    // 100,000 paths that name no files come after the 600 real ones. This checks that the long
    // tail is cut off by count rather than checked one by one.
    for (int i = 0; i < 100000; ++i)
        paths.add (temp.file ("gone" + juce::String (i) + ".wav").getFullPathName());

    const auto start = std::chrono::steady_clock::now();
    const auto result = buildUserIRBank (paths);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    EXPECT_EQ (result.irs.size(), 512u);
    // The first 1000 paths are 600 real files and 400 missing ones. 512 load, and the other 88
    // real and 400 missing paths all count as overLimit, none as badSize.
    EXPECT_EQ (result.counts.loaded + result.counts.skipped(), 1000) << "only the first 1000 paths";
    EXPECT_EQ (result.counts.overLimit, 1000 - 512) << "beyond the count nothing is opened";
}

TEST_F (UserIrLoading, ACancelledLoadStopsAtTheNextFile)
{
    juce::StringArray paths;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (writeIr (temp.file (juce::String (i) + ".wav")));
        paths.add (temp.file (juce::String (i) + ".wav").getFullPathName());
    }

    std::atomic<bool> cancel { false };
    juce::Array<int> seen;
    // The callback runs with each file's index before that file is read. Setting cancel at index 2
    // stops the load before file 2, so only files 0 and 1 are in the result.
    const auto result = loadUserIRFiles (paths, {}, &cancel, [&] (int i)
    {
        seen.add (i);
        if (i == 2)
            cancel = true;
    });

    EXPECT_TRUE (result.cancelled);
    EXPECT_EQ (result.irs.size(), 2u);
    EXPECT_EQ (seen, juce::Array<int> ({ 0, 1, 2 }));

    // A flag that is already set gives a cancelled result with no IRs.
    const auto none = loadUserIRFiles (paths, {}, &cancel);
    EXPECT_TRUE (none.cancelled);
    EXPECT_TRUE (none.irs.empty());
}

//==============================================================================
TEST_F (UserIrLoading, AChosenFileBringsItsWholeFolderAndIsPreferred)
{
    // The extension is matched without regard to case (.wav, .aif, .aiff), while names starting
    // with a dot, other extensions, files without an extension and anything in the sub-folder are
    // left out.
    for (auto* name : { "b.wav", "A.WAV", "c.aif", "d.AIFF", "notes.txt", ".hidden.wav", "noext" })
        ASSERT_TRUE (writeIr (temp.file (name)));
    temp.file ("sub").createDirectory();
    ASSERT_TRUE (writeIr (temp.file ("sub").getChildFile ("deeper.wav")));

    // Choosing one file lists its whole parent folder. That folder becomes sourceFolder, and the
    // chosen file becomes preferredFile.
    const auto choice = scanUserIrChoice ({ temp.file ("c.aif") });
    EXPECT_TRUE (choice.hasFolders);
    EXPECT_EQ (choice.preferredFile, temp.file ("c.aif").getFullPathName());
    EXPECT_EQ (choice.sourceFolder, temp.folder.getFullPathName());
    EXPECT_TRUE (choice.inaccessibleFolder.isEmpty());

    auto sorted = choice.files;
    // The scan's own order is not fixed, so the list is sorted with case counted before comparing.
    sorted.sort (false);
    EXPECT_EQ (sorted, pathsOf (temp, { "A.WAV", "b.wav", "c.aif", "d.AIFF" })) << "not hidden, not other files, not sub-folders";

    // Two files of one folder: the folder once, nothing preferred.
    const auto two = scanUserIrChoice ({ temp.file ("b.wav"), temp.file ("A.WAV") });
    // Two files in the same folder list it once and give no preferred file, because no single file
    // was chosen.
    EXPECT_EQ (two.files.size(), 4);
    EXPECT_TRUE (two.preferredFile.isEmpty());

    // A chosen folder and a file in it: listed once.
    const auto both = scanUserIrChoice ({ temp.folder, temp.file ("b.wav") });
    EXPECT_EQ (both.files.size(), 4);

    // An empty choice is how a cancelled chooser arrives, and it yields no folders.
    EXPECT_FALSE (scanUserIrChoice ({}).hasFolders) << "cancelled";
}

TEST_F (UserIrLoading, AtMostAThousandCandidatesAreLookedAt)
{
    // The files are only named .wav and contain one character. The candidate cap is applied by
    // name alone, before any content is read.
    for (int i = 0; i < 1200; ++i)
        ASSERT_TRUE (temp.file ("f" + juce::String (i) + ".wav").replaceWithText ("x"));

    const auto choice = scanUserIrChoice ({ temp.folder });
    EXPECT_EQ (choice.files.size(), 1000);
}

TEST_F (UserIrLoading, AChosenFileIsLookedAtFirstAndTheRestOfABigFolderIsCounted)
{
    const auto big = temp.file ("Big");
    const auto last = folderOfIrs (big, 5000);
    ASSERT_TRUE (writeIr (big.getChildFile ("zz.aiff"), 16));
    ASSERT_TRUE (big.getChildFile ("notes.txt").replaceWithText ("not an IR"));

    // The chosen file comes from the end of the listing, so it is only in the candidates because
    // it is put first.
    const auto choice = scanUserIrChoice ({ last });
    ASSERT_EQ (choice.files.size(), 1000);
    EXPECT_EQ (choice.files[0], last.getFullPathName()) << "the chosen file before the folder's others";
    EXPECT_EQ (choice.files.indexOf (last.getFullPathName(), false, 1), -1) << "and only once";
    EXPECT_EQ (choice.preferredFile, last.getFullPathName());
    // Big holds 5000 copies plus zz.aiff, 5001 IR-named files in all. 1000 are looked at, leaving
    // 4001. notes.txt is not counted.
    EXPECT_EQ (choice.unread.files, 5001 - 1000) << "the IR files not looked at, the text file aside";
    EXPECT_FALSE (choice.unread.atLeast);
    EXPECT_FALSE (choice.unread.severalFolders);

    // Counting stops somewhere: the rest are said to be at least that many.
    const auto capped = scanUserIrChoice ({ big }, 1000, 300);
    EXPECT_TRUE (capped.unread.atLeast);
    EXPECT_LE (capped.unread.files, 300);
    EXPECT_GE (capped.unread.files, 299);

    // A folder within the limit leaves nothing unread; two folders are named as such.
    const auto small = temp.file ("Small");
    folderOfIrs (small, 3);
    EXPECT_EQ (scanUserIrChoice ({ small }).unread.files, 0);
    const auto both = scanUserIrChoice ({ small, big });
    EXPECT_TRUE (both.unread.severalFolders);
    // The two folders hold 3 + 5001 = 5004 IR files. With one cap of 1000 for both, 4004 are
    // unread, and severalFolders is set.
    EXPECT_EQ (both.unread.files, 5004 - 1000);
}

TEST_F (UserIrLoading, WhatIsNotThereIsMissingAndWhatMayNotBeReadIsForbidden)
{
    // Each is chosen alone: there is nothing to load, and the message says why.
    const auto loopA = temp.file ("Loop A"), loopB = temp.file ("Loop B");
    // The two links point at each other by relative name, so resolving either one loops.
    ASSERT_EQ (symlink ("Loop B", loopA.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("Loop A", loopB.getFullPathName().toRawUTF8()), 0);
    const auto dangling = temp.file ("Old Cab.wav");
    ASSERT_EQ (symlink ("/nowhere/Old Cab.wav", dangling.getFullPathName().toRawUTF8()), 0);
    // A 304-character file name is longer than the file system accepts as a single name, so it can
    // only be reported as not found.
    const auto tooLong = temp.folder.getChildFile (juce::String::repeatedString ("x", 300) + ".wav");

    struct Case { const char* what; juce::File chosen; const char* expected; };
    const Case cases[] {
        { "a folder gone since", temp.file ("Gone Folder"), "Gone Folder can't be found." },
        { "a dangling link", dangling, "Old Cab.wav can't be found." },
        { "a link loop", loopA, "Loop A can't be found." },
        { "a name too long for the system", tooLong, "can't be found." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto choice = scanUserIrChoice ({ c.chosen });
        EXPECT_FALSE (choice.hasFolders);
        EXPECT_TRUE (choice.inaccessibleFolder.isEmpty());
        // In every case here the chosen path is reported under unread.missing, never as
        // inaccessible. The messages end with the last part of that path, except the over-long
        // name, whose ending alone is checked.
        EXPECT_EQ (choice.unread.missing, c.chosen.getFullPathName());
        EXPECT_TRUE (userIrChoiceMessage ("JOXTRAM", choice).endsWith (c.expected)) << userIrChoiceMessage ("JOXTRAM", choice);
        EXPECT_FALSE (userIrChoiceMessage ("JOXTRAM", choice).contains ("permission"));
    }

    // A folder that is there but may not be read is a matter of permission.
    const auto locked = temp.file ("Locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    ASSERT_TRUE (writeIr (locked.getChildFile ("a.wav")));
    {
        // Mode 0 removes all permission bits from the folder while this object is alive. The
        // folder exists but cannot be listed, so it counts as a folder, is reported under
        // inaccessibleFolder, and is not reported as missing.
        const ScopedFolderMode unreadable (locked, 0);
        const auto choice = scanUserIrChoice ({ locked });
        EXPECT_TRUE (choice.hasFolders);
        EXPECT_EQ (choice.inaccessibleFolder, locked.getFullPathName());
        EXPECT_TRUE (choice.unread.missing.isEmpty());
        EXPECT_EQ (userIrChoiceMessage ("JOXTRAM", choice), "JOXTRAM doesn't have permission to access Locked.");
    }

    const auto quiet = temp.file ("Quiet");
    quiet.createDirectory();
    ASSERT_TRUE (quiet.getChildFile ("readme.txt").replaceWithText ("no cabs here"));
    const auto empty = scanUserIrChoice ({ quiet });
    EXPECT_TRUE (empty.files.isEmpty());
    // The folder holds no IR files at all. The message names the folder by its last part.
    EXPECT_EQ (userIrChoiceMessage ("JOXTRAM", empty), "No valid cabs could be loaded from Quiet.");

    // A missing item among others: the rest loads, and the message names it.
    ASSERT_TRUE (writeIr (quiet.getChildFile ("Room.wav")));
    // One good folder and one missing item: the scan keeps the folder's file and records the
    // missing one.
    const auto mixed = scanUserIrChoice ({ quiet, dangling });
    EXPECT_EQ (mixed.files.size(), 1);
    UserIrLoadRequest request;
    request.files = mixed.files;
    request.sourceFolder = mixed.sourceFolder;
    request.unread = mixed.unread;
    // Each request carries its own cancel flag in a shared_ptr, starting false.
    request.cancelFlag = std::make_shared<std::atomic<bool>> (false);
    // Room.wav loads, yet the message names the missing file, because that is the only thing that
    // went wrong.
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", runUserIrLoad (request)), "Old Cab.wav can't be found.");

    EXPECT_TRUE (scanUserIrChoice ({}).unread.missing.isEmpty()) << "cancelled";
    EXPECT_EQ (userIrChoiceMessage ("JOXTRAM", scanUserIrChoice ({})), "");
    // irDisplayName falls back to the whole path when the path has no last part.
    EXPECT_EQ (irDisplayName ("/"), "/") << "the root has no last part";
}

TEST_F (UserIrLoading, IrFilesWhoseNamesCannotBeReadAreCountedAndSaidAsSuch)
{
    juce::MemoryBlock wav;
    ASSERT_TRUE (writeIr (temp.file ("source.wav")));
    temp.file ("source.wav").loadFileAsData (wav);
    // Only the bytes are kept. The source file is removed.
    ASSERT_TRUE (temp.file ("source.wav").deleteFile());

    // A folder whose only IR has a name from an old disk.
    const auto old = temp.file ("Old Disk");
    ASSERT_TRUE (old.createDirectory().wasOk());
    // The file is created with a name given as raw bytes. The expectations below treat it as one
    // that cannot be opened through JUCE.
    const ScopedRawNamedFile cafe (old, "Caf\xe9.wav", wav);
    ASSERT_TRUE (cafe.wasMade());

    const auto alone = scanUserIrChoice ({ old });
    // The file is not handed to the loader. It is counted under unread.unnameable instead.
    EXPECT_TRUE (alone.files.isEmpty()) << "no file JUCE cannot open is handed to the loader";
    EXPECT_EQ (alone.unread.unnameable, 1);
    EXPECT_EQ (userIrChoiceMessage ("JOXTRAM", alone), "1 IR file has a name JOXTRAM can't read; rename it to load it.");

    // Chosen alone in the file browser, which shows JUCE's reading of the name.
    const auto picked = scanUserIrChoice ({ cafe.asJuceSeesIt() });
    // A single chosen file whose name cannot be read gives no folder to load. It is not reported
    // as missing either, because the file is there.
    EXPECT_FALSE (picked.hasFolders);
    EXPECT_EQ (picked.unread.unnameable, 1);
    EXPECT_TRUE (picked.unread.missing.isEmpty()) << "it is there: its name is the trouble";
    EXPECT_EQ (userIrChoiceMessage ("JOXTRAM", picked), "1 IR file has a name JOXTRAM can't read; rename it to load it.");

    // Beside good ones: they load, the others are counted (other files are not).
    ASSERT_TRUE (writeIr (old.getChildFile ("Room.wav")));
    // The .txt file has a raw name too, but it is not an IR type, so it is not counted as
    // unnameable.
    const ScopedRawNamedFile more (old, "\xff\xfe Stack.AIF", wav), text (old, "Notes \xe9.txt", wav);
    const auto mixed = scanUserIrChoice ({ old.getChildFile ("Room.wav"), cafe.asJuceSeesIt() });
    EXPECT_EQ (mixed.files, juce::StringArray (old.getChildFile ("Room.wav").getFullPathName()));
    // Café is both chosen and in Room's folder, yet it counts once. The second unnameable file is
    // the .AIF one.
    EXPECT_EQ (mixed.unread.unnameable, 2) << "the one chosen is counted once, with its folder";

    UserIrLoadRequest request;
    request.files = mixed.files;
    request.sourceFolder = mixed.sourceFolder;
    request.unread = mixed.unread;
    request.cancelFlag = std::make_shared<std::atomic<bool>> (false);
    const auto result = runUserIrLoad (request);
    EXPECT_EQ (result.irs.size(), 1u);
    // runUserIrLoad passes the scan's unread counts through to the result, and the message
    // switches to plural for two files.
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "2 IR files have names JOXTRAM can't read; rename them to load them.");

    // Past the files looked at they are counted too.
    const auto capped = scanUserIrChoice ({ old }, 1, 100);
    // With a cap of 1 candidate, the folder's three IR files are split among looked-at, unread and
    // unnameable, and none is lost or counted twice.
    EXPECT_EQ (capped.unread.unnameable + capped.unread.files + capped.files.size(), 3);
}

TEST_F (UserIrLoading, TheResultIsSortedByCodePointAndSelectsThePreferredFile)
{
    for (auto* name : { "a.wav", "B.WAV", "c.wav" })
        ASSERT_TRUE (writeIr (temp.file (name)));

    UserIrLoadRequest request;
    request.files = pathsOf (temp, { "c.wav", "a.wav", "B.WAV" });
    request.preferredFile = temp.file ("a.wav").getFullPathName();
    request.cancelFlag = std::make_shared<std::atomic<bool>> (false);

    const auto result = runUserIrLoad (request);
    ASSERT_EQ (result.irs.size(), 3u);
    // Names are the file names without extension, sorted by code point. 'B' (0x42) comes before
    // 'a' (0x61) and 'c'.
    EXPECT_EQ (result.irs[0].name, "B") << "upper case first";
    EXPECT_EQ (result.irs[1].name, "a");
    EXPECT_EQ (result.irs[2].name, "c");
    // indexToSelect counts from 1. The preferred a.wav sits at position 1 of 0..2 once sorted, so
    // the value is 2.
    EXPECT_EQ (result.indexToSelect, 2);

    request.preferredFile = temp.folder.getFullPathName();
    // A preferred path that matches no loaded IR falls back to 1, the first IR.
    EXPECT_EQ (runUserIrLoad (request).indexToSelect, 1) << "a folder prefers nothing";
}

TEST_F (UserIrLoading, MessagesForEachOutcome)
{
    UserIrLoadResult result;
    result.sourceFolder = "/home/player/My IRs";
    // With no IRs, the message names the last part of sourceFolder.
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "No valid cabs could be loaded from My IRs.");

    result.inaccessibleFolder = "/mnt/locked";
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "JOXTRAM doesn't have permission to access locked.");

    result.irs.resize (1);
    // The permission message is checked before any count and replaces it, even when something
    // loaded.
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "JOXTRAM doesn't have permission to access locked.")
        << "the permission message wins over the count";

    result.inaccessibleFolder = {};
    // No IRs skipped and no messages leave the string empty, and the caller shows nothing.
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "") << "everything loaded";

    result.counts.tooLong = 1;
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "1 cabs couldn't be loaded.");
    result.counts.badSize = 2;
    result.counts.overLimit = 3;
    // The count adds up every reason: 1 tooLong + 2 badSize + 3 overLimit = 6. The wording is
    // "cabs" even for one.
    EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), "6 cabs couldn't be loaded.");
}

TEST_F (UserIrLoading, MessagesSayWhatWasNotReadAndWhenTheChosenFileDidNotLoad)
{
    struct Case
    {
        const char* what;
        int irs, skipped;
        UserIrUnread unread;
        bool preferredMissing;
        const char* expected;
    };

    // The unread values are the not-read count, two flags and the unnameable and missing fields.
    // In the third case both flags are set, which gives "The chosen folders" and "or more".
    const std::vector<Case> cases {
        { "a full load from a big folder", 512, 488, { 4488, false, false, 0, {} }, false,
          "488 cabs couldn't be loaded. My IRs holds more IR files than one load reads: 4488 were not read." },
        { "every file loaded, others not looked at", 3, 0, { 7, false, false, 0, {} }, false,
          "My IRs holds more IR files than one load reads: 7 were not read." },
        { "two folders, counted to a point", 1, 0, { 100000, true, true, 0, {} }, false,
          "The chosen folders hold more IR files than one load reads: 100000 or more were not read." },
        { "nothing loaded, more not looked at", 0, 9, { 5, false, false, 0, {} }, false,
          "No valid cabs could be loaded from My IRs. My IRs holds more IR files than one load reads: 5 were not read." },
        { "the chosen file did not load", 4, 1, { 0, false, false, 0, {} }, true, "Cab 4x12.wav couldn't be loaded." },
        { "the chosen file did not load in a big folder", 512, 489, { 4489, false, false, 0, {} }, true, "Cab 4x12.wav couldn't be loaded." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UserIrLoadResult result;
        // sourceFolder and preferredFile are the same for every case, so only the table's fields
        // change the message.
        result.sourceFolder = "/home/player/My IRs";
        result.preferredFile = "/home/player/My IRs/Cab 4x12.wav";
        result.irs.resize ((size_t) c.irs);
        result.counts.unreadable = c.skipped;
        result.unread = c.unread;
        result.preferredMissing = c.preferredMissing;
        EXPECT_EQ (userIrResultMessage ("JOXTRAM", result), c.expected);
    }
}

//==============================================================================
namespace
{
class SelectorLoading : public pagetests::Pages
{
protected:
    TempFolder temp;

    // editor, proc and window come from pagetests::Pages. Selector slots are numbered from 1.
    CabView& cabs() { return *editor->getCabView(); }
    CabSelector& selector (int cab) { return cabs().getSelector (cab); }

    // Delivers messages until the condition holds (the loader's result is posted).
    static bool waitFor (std::function<bool()> condition) { return pumpUntil (std::move (condition), 10000); }
};

// Holds the loader thread before a given file until the test lets it go. The loader can
// outlive the test body (a retired loader finishes on its own), so what it waits on is
// shared with the hook it holds rather than kept on the test's stack.
struct LoaderGate
{
    // The state is shared with every hook that at() hands out, so a loader thread still waiting
    // here after the test body returns touches no freed memory.
    struct State
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        // reached is atomic so the test thread can poll it without taking the mutex that the
        // loader holds while it waits.
        std::atomic<bool> reached { false };
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    bool reached() const { return state->reached.load(); }

    // The hook blocks only at the given file index. All other indices pass straight through.
    std::function<void (int)> at (int file) const
    {
        return [shared = state, file] (int i)
        {
            if (i != file)
                return;
            // reached is set before the wait, so once the test sees it true, the loader has
            // stopped at this file or is about to.
            shared->reached = true;
            std::unique_lock<std::mutex> lock (shared->mutex);
            // Waiting on the predicate covers release() being called before the loader gets here
            // and also spurious wakeups. Once open, the gate stays open.
            shared->cv.wait (lock, [&shared] { return shared->open; });
        };
    }

    void release()
    {
        {
            // open is set under the mutex so a waiter cannot check it and sleep between the store
            // and the notify.
            std::lock_guard<std::mutex> lock (state->mutex);
            state->open = true;
        }
        state->cv.notify_all();
    }
};
} // namespace

TEST_F (SelectorLoading, ChoosingAFileLoadsItsFolderOnTheLoaderThreadAndSelectsIt)
{
    for (auto* name : { "Room.wav", "Close.wav", "Far.wav" })
        ASSERT_TRUE (writeIr (temp.file (name)));
    ASSERT_TRUE (writeIr (temp.file ("Long.wav"), 48000 * 4));

    auto& s = selector (1);
    std::thread::id loaderThread;
    // Held at its first file until the selector has been seen loading: four small files
    // are read faster than the check could otherwise be made.
    LoaderGate gate;
    // The hook records which thread reads the files, then holds file 0 until the selector has been
    // checked.
    s.beforeEachFileForTests = [&loaderThread, hold = gate.at (0)] (int i)
    {
        loaderThread = std::this_thread::get_id();
        hold (i);
    };
    s.onChooserResult ({ temp.file ("Room.wav") });
    // onChooserResult returns while the loader is held, so the selector must already report
    // loading.
    EXPECT_TRUE (s.isLoading());
    gate.release();

    // Long.wav is 4 s and is rejected, so three names mark the end of the load.
    ASSERT_TRUE (waitFor ([&] { return proc.getUserIRNames().size() == 3; }));
    EXPECT_NE (loaderThread, std::this_thread::get_id()) << "the files are read off the message thread";
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Close", "Far", "Room"));
    EXPECT_TRUE (s.showsUserList());
    // The sorted list is Close, Far, Room, so the chosen Room.wav is index 3, counting from 1, in
    // both the selector and slot 1 of the processor.
    EXPECT_EQ (s.getSelectedIrIndex(), 3);
    EXPECT_EQ (proc.getCabUserIRIndex (1), 3);
    EXPECT_EQ (s.getDisplayedText(), "User: Room");
    EXPECT_EQ (proc.getCabUserIRIndex (2), 0) << "the other slot stays on its factory cab";
    EXPECT_FALSE (selector (2).showsUserList());
    // Each dialog message carries the "User IRs: " prefix. The one skip is Long.wav.
    EXPECT_EQ (dialogMessages(), juce::StringArray ("User IRs: 1 cabs couldn't be loaded."));
}

TEST_F (SelectorLoading, AFileChosenInAFolderOfThousandsIsTheOnePlayed)
{
    const auto big = temp.file ("Big");
    // The chosen file is the one the listing yields last, so it loads only because the chosen file
    // is looked at first.
    const auto chosen = folderOfIrs (big, 5000);
    const auto name = chosen.getFileNameWithoutExtension();

    selector (1).onChooserResult ({ chosen });
    ASSERT_TRUE (waitFor ([&] { return ! dialogMessages().isEmpty(); }));

    const auto names = proc.getUserIRNames();
    // Of the 1000 files looked at, 512 fill the bank and 488 go over the count.
    ASSERT_EQ (names.size(), maxUserIRCount);
    const auto playing = proc.getCabUserIRIndex (1);
    ASSERT_TRUE (playing >= 1 && playing <= names.size());
    // Slot indices count from 1, so index n plays names[n - 1].
    EXPECT_EQ (names[playing - 1], name);
    EXPECT_EQ (proc.getUserIRPaths()[playing - 1], chosen.getFullPathName());
    EXPECT_EQ (selector (1).getDisplayedText(), "User: " + name);
    // 488 = 1000 - 512 files over the count limit, and 4488 = 5000 - 512, the files in Big that
    // were not loaded.
    EXPECT_EQ (dialogMessages(), juce::StringArray ("User IRs: 488 cabs couldn't be loaded. Big holds more IR files than one load "
                                                    "reads: 4488 were not read."));
}

TEST_F (SelectorLoading, AChosenFileThatDoesNotLoadChangesNothingAndIsNamed)
{
    ASSERT_TRUE (writeIr (temp.file ("Room.wav")));
    selector (1).onChooserResult ({ temp.file ("Room.wav") });
    ASSERT_TRUE (waitFor ([&] { return proc.getUserIRNames().size() == 1; }));
    // Posted messages are pumped once more so the first load has fully settled before its
    // generation is recorded.
    pumpMessages();
    ProcessorTestAccess access (proc);
    const auto generation = access.userIRBank().getGeneration();

    // The chosen file is unreadable; its folder holds a good one and one of the same name.
    const auto other = temp.file ("Other");
    other.createDirectory();
    ASSERT_TRUE (writeIr (other.getChildFile ("Good.wav")));
    // Cab.aif shares the chosen file's name without extension. A match on the displayed name would
    // wrongly pick it instead of the unreadable Cab.wav.
    ASSERT_TRUE (writeIr (other.getChildFile ("Cab.aif")));
    ASSERT_TRUE (writeBytes (other.getChildFile ("Cab.wav"), lyingWav (64, 768000, 64u * 2u * 768000u * 3u)));

    selector (1).onChooserResult ({ other.getChildFile ("Cab.wav") });
    ASSERT_TRUE (waitFor ([&] { return ! dialogMessages().isEmpty(); }));
    EXPECT_EQ (dialogMessages(), juce::StringArray ("User IRs: Cab.wav couldn't be loaded."));
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Room"));
    // Good.wav and Cab.aif both load, but because the chosen file did not, the generation is
    // unchanged and the old bank stays.
    EXPECT_EQ (access.userIRBank().getGeneration(), generation) << "the bank was not replaced";
    EXPECT_EQ (proc.getCabUserIRIndex (1), 1);
    EXPECT_EQ (selector (1).getDisplayedText(), "User: Room");
}

TEST_F (SelectorLoading, AfterABankSwapBothSelectorsShowWhatTheirSlotsPlay)
{
    // makeBank's IRs are named "IR 1" to "IR 4". Slot 2 is put on the fourth.
    proc.setUserIRBank (makeBank ({ { 1.0f }, { 0.5f }, { 0.25f }, { 0.125f } }, 48000.0));
    selector (2).selectUserIr (4);
    EXPECT_EQ (selector (2).getDisplayedText(), "User: IR 4");

    for (auto* name : { "x.wav", "y.wav" })
        ASSERT_TRUE (writeIr (temp.file (name)));
    selector (1).onChooserResult ({ temp.folder });
    ASSERT_TRUE (waitFor ([&] { return proc.getUserIRNames().size() == 2; }));
    pumpMessages();

    EXPECT_EQ (proc.getCabUserIRIndex (1), 1) << "a chosen folder selects the first IR";
    // After the swap the bank holds only x and y. Slot 2's index 4 is clamped to the last IR, 2,
    // and the slot's index in the processor follows.
    EXPECT_EQ (selector (2).getSelectedIrIndex(), 2) << "index 4 no longer exists: the last one";
    EXPECT_EQ (proc.getCabUserIRIndex (2), 2);
    EXPECT_EQ (selector (2).getDisplayedText(), "User: y");
    // Both files loaded, so no dialog opens.
    EXPECT_TRUE (dialogMessages().isEmpty());
}

TEST_F (SelectorLoading, NothingUsableKeepsTheBankAndSaysWhy)
{
    proc.setUserIRBank (makeBank ({ { 1.0f } }, 48000.0));

    const auto quiet = temp.file ("Quiet");
    quiet.createDirectory();
    ASSERT_TRUE (writeAudioFile (quiet.getChildFile ("silent.wav"), { std::vector<float> (64, 0.0f) }, 48000.0, 16));

    selector (1).onChooserResult ({ quiet });
    ASSERT_TRUE (waitFor ([&] { return ! dialogMessages().isEmpty(); }));
    EXPECT_EQ (dialogMessages(), juce::StringArray ("User IRs: No valid cabs could be loaded from Quiet."));
    // Nothing usable was loaded, so the one-IR bank and slot 1's factory display stay as they
    // were.
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("IR 1"));
    EXPECT_FALSE (selector (1).showsUserList());

    // Dialogs are closed between steps so dialogMessages() shows only the next outcome.
    editor->closeAllDialogs();
    selector (1).onChooserResult ({ temp.file ("Nowhere") });
    // A path that is not there is reported by the scan before any loader starts, so the message is
    // already there without pumping.
    EXPECT_EQ (dialogMessages(), juce::StringArray ("User IRs: Nowhere can't be found."))
        << "said at once: there is nothing to load";
    EXPECT_FALSE (selector (1).isLoading());
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("IR 1"));

    // A file from an old disk, chosen alone: its name is the trouble, and nothing changes.
    juce::MemoryBlock wav;
    quiet.getChildFile ("silent.wav").loadFileAsData (wav);
    const ScopedRawNamedFile cafe (quiet, "Caf\xe9.wav", wav);
    editor->closeAllDialogs();
    selector (1).onChooserResult ({ cafe.asJuceSeesIt() });
    // A single unnameable file is also caught by the scan, and no loader starts.
    EXPECT_EQ (dialogMessages(), juce::StringArray ("User IRs: 1 IR file has a name JOXTRAM can't read; rename it to load it."));
    EXPECT_FALSE (selector (1).isLoading());
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("IR 1"));
}

TEST_F (SelectorLoading, ARetiredLoadIsCancelledItsResultDroppedAndItsThreadKept)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (writeIr (temp.file ("ir" + juce::String (i) + ".wav")));
    proc.setUserIRBank (makeBank ({ { 1.0f } }, 48000.0));

    LoaderGate gate;
    auto& s = selector (1);
    // The loader is held at its second file, after reading the first, so it is in the middle of
    // the folder when retired.
    s.beforeEachFileForTests = gate.at (1);
    s.onChooserResult ({ temp.folder });
    ASSERT_TRUE (waitFor ([&] { return gate.reached(); }));

    ProcessorTestAccess access (proc);
    s.retireLoader();
    EXPECT_FALSE (s.isLoading());
    // retireLoader does not wait for the thread. A loader still running is handed to the processor
    // and counted as retired.
    EXPECT_EQ (access.retiredLoaderCount(), 1u) << "still reading: handed to the processor";

    gate.release();
    // The sleep lets the released thread finish, and pumping then delivers anything it posted. The
    // one-IR bank must remain.
    juce::Thread::sleep (50);
    pumpMessages();
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("IR 1")) << "the retired load's result is dropped";
    EXPECT_FALSE (s.showsUserList());
    EXPECT_TRUE (dialogMessages().isEmpty());

    // A finished loader is joined when the next load starts, not parked.
    s.beforeEachFileForTests = nullptr;
    s.onChooserResult ({ temp.folder });
    ASSERT_TRUE (waitFor ([&] { return proc.getUserIRNames().size() == 4; }));
    s.onChooserResult ({ temp.folder });
    // The second load finished before the third started. Its thread is joined at that point, so
    // the retired count stays at 1.
    EXPECT_EQ (access.retiredLoaderCount(), 1u);
}

TEST_F (SelectorLoading, ClosingTheEditorDuringALoadDropsTheResult)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (writeIr (temp.file ("ir" + juce::String (i) + ".wav")));

    LoaderGate gate;
    selector (1).beforeEachFileForTests = gate.at (0);
    selector (1).onChooserResult ({ temp.folder });
    // The loader is held at file 0 so the editor can be destroyed while the load is still running.
    ASSERT_TRUE (waitFor ([&] { return gate.reached(); }));

    // Destroying the window and editor retires the loader held at file 0. It is released only
    // afterwards.
    window.reset();
    editor.reset();
    gate.release();
    juce::Thread::sleep (50);
    pumpMessages();

    // The retired loader's result has no selector to deliver to, so the processor's user bank
    // stays empty.
    EXPECT_TRUE (proc.getUserIRNames().isEmpty()) << "nothing arrives without its selector";
    EXPECT_EQ (ProcessorTestAccess (proc).retiredLoaderCount(), 1u) << "joined when the processor goes";
}
