// User IR files whose metadata chunks are hostile: XML that refers to itself or nests
// without end, label lists whose lengths step back onto themselves, thousands of small
// chunks, chunks that need more memory than there is. A load reads the format and the
// samples and nothing else: each such file loads (or is refused) quickly, in memory a small
// multiple of its size, to the samples it would give without its metadata, through every
// road a user IR takes: a chosen folder, a stored state, a preset, the standalone
// program's start.
#include "CabTestSupport.h"
#include "PageTestSupport.h"
#include "StandaloneProperties.h"
#include "StandaloneTestSupport.h"
#include "StateTestSupport.h"
#include "UserIRFileCrafting.h"

#include "CabSelector.h"
#include "CabView.h"
#include "PresetImpl.h"

#include <chrono>

namespace
{
using namespace irfiles;

constexpr auto timeBound = std::chrono::seconds (10);

Bytes text (const juce::String& s)
{
    return Bytes (s.toRawUTF8(), s.getNumBytesAsUTF8());
}

Bytes repeated (const Bytes& part, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out.write (part.getData(), part.getSize());
    return out.getMemoryBlock();
}

// An entity whose text refers to itself: expanding it never ends. JUCE's parser reads
// the name of an entity inside an entity's text from an offset that grows with the
// declaration's place among the DTD's words (one here), so "&xe;" is what it reads as
// "e"; "&e;" is what any other parser would take.
Bytes selfReferringXml (const juce::String& root, const juce::String& reference = "&xe;")
{
    return text ("<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY e \"" + reference + "\">]><" + root + ">&e;</" + root
                 + ">");
}

Bytes nestedXml (const juce::String& root, int levels)
{
    return text ("<" + root + ">" + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels)
                 + "</" + root + ">");
}

// A "LIST" chunk of type "adtl" holding `count` sub-chunks of one tag, each declaring
// `declared` bytes and holding `body` bytes (padded to even).
Bytes labelList (const char* tag, juce::uint32 declared, int count, size_t body = 0)
{
    juce::MemoryOutputStream sub;
    sub.write (tag, 4);
    sub.writeInt ((int) declared);
    const auto filler = sampleBytes (body + (body & 1));
    sub.write (filler.getData(), filler.getSize());

    juce::MemoryOutputStream list;
    list.write ("adtl", 4);
    const auto subs = repeated (sub.getMemoryBlock(), count);
    list.write (subs.getData(), subs.getSize());
    return chunk ("LIST", list.getMemoryBlock(), false);
}

const Bytes& frames()
{
    static const Bytes bytes = sampleBytes (128); // 64 frames of 16-bit mono
    return bytes;
}

Bytes fmt16() { return chunk ("fmt ", wavFmt (1, 1, 48000, 16), false); }

// The WAV every metadata case wraps: its format and frames, the metadata between them.
Bytes wavWith (const Bytes& metadata)
{
    return riff ({ fmt16(), metadata, chunk ("data", frames(), false) });
}

Bytes aiffWith (const Bytes& metadata)
{
    return form ("AIFF", { chunk ("COMM", aiffComm (1, 64, 16, extended (48000)), true), metadata,
                           chunk ("SSND", aiffSsnd (frames()), true) });
}

struct Hostile
{
    juce::String what;
    juce::String fileName;
    Bytes bytes;
};

std::vector<Hostile> hostileFiles()
{
    std::vector<Hostile> files {
        // The XML chunks JUCE's WAV reader parses: "iXML" and "axml".
        { "iXML with a self-referring entity", "ixml-entity.wav", wavWith (chunk ("iXML", selfReferringXml ("BWFXML"), false)) },
        { "iXML nested 30,000 levels", "ixml-deep.wav", wavWith (chunk ("iXML", nestedXml ("BWFXML", 30000), false)) },
        { "axml with a self-referring entity", "axml-entity.wav",
          wavWith (chunk ("axml", selfReferringXml ("ebucore:ebuCoreMain"), false)) },
        { "axml nested 30,000 levels", "axml-deep.wav", wavWith (chunk ("axml", nestedXml ("ebucore:ebuCoreMain", 30000), false)) },
        { "iXML with an entity that refers to itself as other parsers read it", "ixml-entity-plain.wav",
          wavWith (chunk ("iXML", selfReferringXml ("BWFXML", "&e;"), false)) },
        { "iXML after the sound data", "ixml-last.wav",
          riff ({ fmt16(), chunk ("data", frames(), false), chunk ("iXML", selfReferringXml ("BWFXML"), false) }) },
    };

    // Label lists: lengths of 0 and 0xFFFFFFFF step 8 bytes at a time in the reader, which
    // copies the rest of the file at each step; odd lengths and lengths past the end.
    for (juce::String tag : { "labl", "note", "ltxt" })
    {
        files.push_back ({ tag + " list, 6,000 entries of length 0", tag + "-0.wav", wavWith (labelList (tag.toRawUTF8(), 0, 6000)) });
        files.push_back ({ tag + " list, 6,000 entries of length 0xFFFFFFFF", tag + "-ffffffff.wav",
                           wavWith (labelList (tag.toRawUTF8(), 0xffffffffu, 6000)) });
    }
    files.push_back ({ "labl list, 6,000 entries of odd length", "labl-odd.wav", wavWith (labelList ("labl", 5, 6000, 5)) });
    files.push_back ({ "labl list, one entry past the end of its list", "labl-past-list.wav",
                       wavWith (labelList ("labl", 1u << 20, 1, 8)) });
    files.push_back ({ "ltxt list, one entry past the end of the file", "ltxt-past-file.wav",
                       wavWith (labelList ("ltxt", 0x7ffffff0u, 1, 8)) });

    // Thousands of small chunks of every kind the reader parses.
    {
        juce::MemoryOutputStream many;
        for (int i = 0; i < 3000; ++i)
            for (const auto& c : { chunk ("bext", sampleBytes (16), false), chunk ("smpl", sampleBytes (60), false),
                                   chunk ("inst", sampleBytes (7), false), chunk ("cue ", Bytes (4, true), false),
                                   chunk ("acid", sampleBytes (24), false), chunk ("Trkn", sampleBytes (8), false),
                                   chunk ("iXML", text ("<BWFXML/>"), false), chunk ("axml", text ("<a/>"), false),
                                   labelList ("labl", 4, 1, 4) })
                many.write (c.getData(), c.getSize());
        files.push_back ({ "27,000 small metadata chunks", "many-chunks.wav", wavWith (many.getMemoryBlock()) });
    }

    // AIFF's metadata: markers and comments that claim far more entries than they hold.
    {
        juce::MemoryOutputStream marks;
        marks.writeShortBigEndian ((short) 0xffff);
        const auto mark = chunk ("MARK", marks.getMemoryBlock(), true);
        const auto comments = chunk ("COMT", Bytes ("\xff\xff", 2), true);
        files.push_back ({ "AIFF, markers claiming 65,535 entries", "marks.aiff", aiffWith (repeated (mark, 200)) });
        files.push_back ({ "AIFF, comments claiming 65,535 entries", "comments.aiff", aiffWith (repeated (comments, 200)) });
        files.push_back ({ "AIFF, 20,000 small instrument chunks", "inst.aiff",
                           aiffWith (repeated (chunk ("INST", sampleBytes (20), true), 20000)) });
    }

    return files;
}

void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

class HostileMetadata : public CraftedFilesTest
{
protected:
    // What the same format and frames give without any metadata.
    juce::AudioBuffer<float> plainSamples (bool aiffFile)
    {
        const auto path = write (aiffFile ? "plain.aiff" : "plain.wav", aiffFile ? aiffWith ({}) : wavWith ({}));
        auto result = buildUserIRBank ({ path });
        EXPECT_EQ (result.irs.size(), 1u);
        return result.irs.empty() ? juce::AudioBuffer<float>() : result.irs[0].buffer;
    }

    // A few of the worst files, for the roads that load them.
    juce::StringArray writeRoadFiles (const juce::File& folder)
    {
        folder.createDirectory();
        juce::StringArray paths;
        const std::pair<const char*, Bytes> files[] {
            { "Entity.wav", wavWith (chunk ("iXML", selfReferringXml ("BWFXML"), false)) },
            { "Deep.wav", wavWith (chunk ("axml", nestedXml ("ebucore:ebuCoreMain", 30000), false)) },
            { "Labels.wav", wavWith (labelList ("labl", 0xffffffffu, 6000)) },
        };
        for (const auto& [name, bytes] : files)
        {
            EXPECT_TRUE (writeBytes (folder.getChildFile (name), bytes));
            paths.add (folder.getChildFile (name).getFullPathName());
        }
        return paths;
    }
};
} // namespace

//==============================================================================
TEST_F (HostileMetadata, TheMemoryLimitCountsAndRefusesLargeAllocations)
{
    if (! ScopedLargeAllocations::seesMalloc)
        GTEST_SKIP() << "the sanitizers own malloc";

    ScopedLargeAllocations limited (100000);
    EXPECT_THROW (juce::MemoryBlock (200000), std::bad_alloc);
    EXPECT_THROW (std::vector<char> (200000), std::bad_alloc);
    juce::MemoryBlock fits (60000);
    EXPECT_THROW (juce::MemoryBlock (60000), std::bad_alloc) << "the limit is on the total";
    juce::MemoryBlock small (1000);
    EXPECT_EQ (limited.bytes(), 60000);
    EXPECT_EQ (limited.refused(), 3);
}

TEST_F (HostileMetadata, EachFileLoadsItsSamplesInBoundedTimeAndMemory)
{
    const auto plainWav = plainSamples (false);
    const auto plainAiff = plainSamples (true);

    for (const auto& h : hostileFiles())
    {
        SCOPED_TRACE (h.what);
        const auto& name = h.fileName;
        const auto path = write (name, h.bytes);

        const auto load = loadMeasured ({ path }, timeBound);
        ASSERT_TRUE (load.has_value()) << "still reading after " << timeBound.count() << " s";
        ASSERT_EQ (load->result.loadedPaths, juce::StringArray (path));
        expectSameSamples (load->result.irs[0].buffer, name.endsWith (".aiff") ? plainAiff : plainWav);

        // The file's bytes and what is decoded from them, never a copy per chunk.
        const auto size = (int64_t) h.bytes.getSize();
        EXPECT_LE (load->largeAllocationBytes, 2 * size + (1 << 20)) << size << " bytes in the file";
    }
}

TEST_F (HostileMetadata, RunningOutOfMemoryMakesAFileUnreadableAndTheLoadGoesOn)
{
    if (! ScopedLargeAllocations::seesMalloc)
        GTEST_SKIP() << "the sanitizers own malloc: no memory limit can be set";

    // Metadata chunks whose reading needs as much memory again as the file: the loader
    // never reads them, so the file loads within the memory its own bytes take. Frames
    // that need more than there is make their file unreadable, like any failed read.
    const auto big = sampleBytes (1 << 20);
    std::vector<float> longIr (48000 * 2);
    for (size_t i = 0; i < longIr.size(); i += 5)
        longIr[i] = 0.25f;

    struct Case
    {
        const char* what;
        Bytes bytes;
        bool loads;
    };

    const auto longFile = temp.file ("long.wav");
    ASSERT_TRUE (writeAudioFile (longFile, { longIr, longIr }, 48000.0, 32));
    Bytes longBytes;
    ASSERT_TRUE (longFile.loadFileAsData (longBytes));

    const std::vector<Case> cases {
        { "a 1 MiB broadcast chunk", wavWith (chunk ("bext", big, false)), true },
        { "a 1 MiB sampler chunk", wavWith (chunk ("smpl", big, false)), true },
        { "a 1 MiB cue chunk", wavWith (chunk ("cue ", big, false)), true },
        { "a 1 MiB instrument chunk", wavWith (chunk ("inst", big, false)), true },
        { "a label list whose lengths step back", wavWith (labelList ("labl", 0xffffffffu, 6000)), true },
        { "two seconds of stereo float frames", longBytes, false },
    };

    const auto small = temp.file ("small.wav");
    ASSERT_TRUE (writeAudioFile (small, { { 0.5f, -0.25f, 0.125f } }, 48000.0, 16));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = write ("case.wav", c.bytes);

        // Room for the file's bytes and a little more.
        const auto limit = (int64_t) c.bytes.getSize() + (256 << 10);
        const auto load = loadMeasured ({ path, small.getFullPathName() }, timeBound, limit);
        ASSERT_TRUE (load.has_value());

        const auto& result = load->result;
        if (c.loads)
            EXPECT_EQ (result.loadedPaths, juce::StringArray (path, small.getFullPathName()));
        else
        {
            EXPECT_EQ (result.loadedPaths, juce::StringArray (small.getFullPathName()));
            EXPECT_EQ (result.counts.unreadable, 1);
        }
    }
}

TEST_F (HostileMetadata, AFlacFilesMetadataBlocksAreSkippedByItsReader)
{
    // FLAC goes to its own reader, which asks libFLAC for the stream info alone: every
    // other metadata block is stepped over by its length, never parsed. So a file with a
    // comment block of 100,000 entries and a megabyte of picture loads as quickly, to the
    // same samples, as the plain file.
    const auto plainFile = temp.file ("plain.flac");
    ASSERT_TRUE (writeAudioFile (plainFile, { { 0.5f, -0.25f, 0.125f, 0.0625f } }, 48000.0, 16));
    Bytes plain;
    ASSERT_TRUE (plainFile.loadFileAsData (plain));

    // "fLaC", then blocks of a 4-byte header (last-block flag, type, 24-bit length).
    const auto* bytes = static_cast<const juce::uint8*> (plain.getData());
    ASSERT_EQ (juce::String (juce::CharPointer_UTF8 ((const char*) bytes), 4), "fLaC");
    size_t pos = 4;
    bool last = false;
    while (! last)
    {
        ASSERT_LT (pos + 4, plain.getSize());
        last = (bytes[pos] & 0x80) != 0;
        pos += 4 + (((size_t) bytes[pos + 1] << 16) | ((size_t) bytes[pos + 2] << 8) | bytes[pos + 3]);
    }

    const auto block = [] (int type, const Bytes& body, bool isLast)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) ((isLast ? 0x80 : 0) | type));
        out.writeByte ((char) (body.getSize() >> 16));
        out.writeByte ((char) (body.getSize() >> 8));
        out.writeByte ((char) body.getSize());
        out << body;
        return out.getMemoryBlock();
    };

    juce::MemoryOutputStream comments; // vendor string, then the count and the entries
    comments.writeInt (4);
    comments.write ("JOXT", 4);
    comments.writeInt (100000);
    for (int i = 0; i < 100000; ++i)
    {
        comments.writeInt (5);
        comments.write ("A=b;c", 5);
    }

    juce::MemoryOutputStream hostile;
    hostile.write (bytes, 4);
    Bytes blocks (bytes + 4, pos - 4);
    static_cast<juce::uint8*> (blocks.getData())[0] &= 0x7f; // the stream info is no longer last
    hostile << blocks << block (4, comments.getMemoryBlock(), false) << block (6, sampleBytes (1 << 20), false)
            << block (2, sampleBytes (100), true);
    hostile.write (bytes + pos, plain.getSize() - pos);

    const auto path = write ("hostile.flac", hostile.getMemoryBlock());
    const auto load = loadMeasured ({ path, plainFile.getFullPathName() }, timeBound);
    ASSERT_TRUE (load.has_value());
    ASSERT_EQ (load->result.irs.size(), 2u);
    expectSameSamples (load->result.irs[0].buffer, load->result.irs[1].buffer);
}

//==============================================================================
// The roads a user IR takes into the processor.
namespace
{
// A processor whose bank names the files, cab 1 on the first and cab 2 on the second:
// what saves a session or a preset naming them.
void nameInBank (JoxtramAudioProcessor& source, const juce::StringArray& paths)
{
    AmpCore::UserIRBank::Vector listed;
    for (const auto& path : paths)
    {
        listed.push_back (makeIR ({ 1.0f }, 48000.0, juce::File (path).getFileNameWithoutExtension()));
        listed.back().path = path;
    }
    source.setUserIRBank (std::move (listed));
    source.setCabUserIR (1, 1);
    source.setCabUserIR (2, 2);
}

juce::MemoryBlock stateNaming (const juce::StringArray& paths)
{
    JoxtramAudioProcessor source;
    nameInBank (source, paths);
    return saveState (source);
}

void expectPlaysThemAll (JoxtramAudioProcessor& p, const juce::StringArray& paths)
{
    EXPECT_EQ (p.getUserIRPaths(), paths);
    EXPECT_EQ (p.getCabUserIRIndex (1), 1);
    EXPECT_EQ (p.getCabUserIRIndex (2), 2);

    prepareProcessor (p, 2, 2, 48000.0, 256);
    flushProcessor (p);
    const auto output = renderSine (p, 40);
    EXPECT_TRUE (output.finite);
    EXPECT_GT (output.energy, 0.0);
}
} // namespace

TEST_F (HostileMetadata, AStoredStateNamingThemLoadsThemAll)
{
    ScopedTestHome home;
    const auto paths = writeRoadFiles (temp.file ("IRs"));
    const auto blob = stateNaming (paths);

    JoxtramAudioProcessor p;
    const auto start = std::chrono::steady_clock::now();
    restoreState (p, blob);
    EXPECT_LT (std::chrono::steady_clock::now() - start, timeBound);
    expectPlaysThemAll (p, paths);
}

TEST_F (HostileMetadata, APresetNamingThemLoadsThemAll)
{
    ScopedTestHome home;
    const auto paths = writeRoadFiles (temp.file ("IRs"));

    {
        JoxtramAudioProcessor source;
        nameInBank (source, paths);
        JoxtramAudioProcessorEditor::PresetImpl saver (source);
        ASSERT_TRUE (saver.savePreset ("User/Hostile", false));
    }

    JoxtramAudioProcessor p;
    JoxtramAudioProcessorEditor::PresetImpl impl (p);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (impl.loadPreset ("User/Hostile"));
    EXPECT_LT (std::chrono::steady_clock::now() - start, timeBound);
    expectPlaysThemAll (p, paths);
}

TEST_F (HostileMetadata, TheStandaloneProgramStartsWithASettingsFileNamingThem)
{
    const auto paths = writeRoadFiles (temp.file ("IRs"));

    TemporarySettings settings;
    settings.file->setValue (StandaloneProperties::filterState, stateNaming (paths).toBase64Encoding());
    settings.reopen();

    const auto start = std::chrono::steady_clock::now();
    auto holder = makeFakeHolder (settings.file.get(), { makeFakeSpec() });
    EXPECT_LT (std::chrono::steady_clock::now() - start, timeBound);

    auto& p = *dynamic_cast<JoxtramAudioProcessor*> (holder->getProcessor());
    EXPECT_EQ (p.getUserIRPaths(), paths);
    EXPECT_EQ (p.getCabUserIRIndex (1), 1);
    EXPECT_EQ (p.getCabUserIRIndex (2), 2);
}

//==============================================================================
namespace
{
class SelectorWithHostileMetadata : public pagetests::Pages
{
protected:
    TempFolder temp;

    CabSelector& selector (int cab) { return editor->getCabView()->getSelector (cab); }
};
} // namespace

TEST_F (SelectorWithHostileMetadata, AChosenFolderOfThemLoadsThemAll)
{
    const auto folder = temp.file ("Hostile");
    folder.createDirectory();
    juce::StringArray names;
    for (const auto& h : hostileFiles())
    {
        ASSERT_TRUE (writeBytes (folder.getChildFile (h.fileName), h.bytes));
        names.add (juce::File (h.fileName).getFileNameWithoutExtension());
    }
    names.sort (false);

    selector (1).onChooserResult ({ folder.getChildFile ("ixml-entity.wav") });
    ASSERT_TRUE (pumpUntil ([&] { return ! selector (1).isLoading() && proc.getUserIRNames().size() > 0; }, 20000));
    pumpMessages();

    EXPECT_EQ (proc.getUserIRNames(), names);
    EXPECT_TRUE (dialogMessages().isEmpty()) << dialogMessages().joinIntoString ("|");
    EXPECT_EQ (selector (1).getDisplayedText(), "User: ixml-entity");
}

TEST_F (SelectorWithHostileMetadata, RunningOutOfMemoryOnTheLoaderThreadIsAnUnreadableFile)
{
    if (! ScopedLargeAllocations::seesMalloc)
        GTEST_SKIP() << "the sanitizers own malloc: no memory limit can be set";

    ProcessorTestAccess access (proc);
    const auto playing = temp.file ("Playing");
    playing.createDirectory();
    ASSERT_TRUE (writeAudioFile (playing.getChildFile ("Room.wav"), { { 0.5f, -0.25f, 0.125f } }, 48000.0, 24));
    selector (1).onChooserResult ({ playing });
    ASSERT_TRUE (pumpUntil ([&] { return proc.getUserIRNames().size() == 1; }, 10000));
    pumpMessages();
    const auto generation = access.userIRBank().getGeneration();

    // The loader thread runs short of memory: a file whose broadcast chunk the reader would
    // copy whole still loads; frames that do not fit make theirs unreadable.
    const auto folder = temp.file ("Short");
    folder.createDirectory();
    const auto heavy = wavWith (chunk ("bext", sampleBytes (1 << 20), false));
    ASSERT_TRUE (writeBytes (folder.getChildFile ("Heavy.wav"), heavy));
    std::vector<float> longIr (96000, 0.0f);
    longIr[0] = 0.5f;
    ASSERT_TRUE (writeAudioFile (folder.getChildFile ("Long.wav"), { longIr, longIr, longIr }, 48000.0, 32));

    const auto limit = (int64_t) heavy.getSize() + (256 << 10);
    selector (1).beforeEachFileForTests = [limit] (int i)
    {
        thread_local std::unique_ptr<ScopedLargeAllocations> scope;
        // Each file gets the same room: the last file's allocations are freed by now.
        scope.reset();
        scope = std::make_unique<ScopedLargeAllocations> (limit);
        juce::ignoreUnused (i);
    };

    selector (1).onChooserResult ({ folder.getChildFile ("Heavy.wav") });
    ASSERT_TRUE (pumpUntil ([&] { return ! dialogMessages().isEmpty(); }, 10000));
    EXPECT_EQ (dialogMessages().joinIntoString ("|"), "User IRs: 1 cabs couldn't be loaded.");
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Heavy"));
    EXPECT_EQ (access.userIRBank().getGeneration(), generation + 1);
    EXPECT_EQ (selector (1).getDisplayedText(), "User: Heavy");

    // Nothing that fits: the bank and the cab stay.
    editor->closeAllDialogs();
    folder.getChildFile ("Heavy.wav").deleteFile();
    selector (1).onChooserResult ({ folder });
    ASSERT_TRUE (pumpUntil ([&] { return ! dialogMessages().isEmpty(); }, 10000));
    EXPECT_EQ (dialogMessages().joinIntoString ("|"), "User IRs: No valid cabs could be loaded from Short.");
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Heavy"));
    EXPECT_EQ (proc.getCabUserIRIndex (1), 1);
}
