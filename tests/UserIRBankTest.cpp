/*
 * Tests turning a list of file paths into a bank of user impulse responses, and publishing that
 * bank in the processor. buildUserIRBank returns each usable file as a one-channel entry with its
 * name, rate and path, plus the list of paths it took, in input order. Each test writes its files
 * into its own temporary folder. Together the tests check channel mixing, naming, the skipping of
 * unusable files, the three-second limit and behaviour when allocation fails. The processor tests
 * go through ProcessorTestAccess to read the bank's generation counter and the cab selections of
 * both chains. The last test races replace against copyPaths on two threads.
 */
#include "CabTestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Fixture giving each test a TempFolder, so files written by one test never collide with
// another's.
class UserIRs : public JuceTest
{
protected:
    TempFolder temp;
};

// A WAV file written byte by byte, so that its header can say what the data does not.
juce::MemoryBlock wavBytes (int channels, int rate, int bits, int formatTag, juce::uint32 declaredDataBytes,
                            const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size covers "WAVE" (4), the fmt chunk's header and body (8 + 16) and the data chunk
    // header (8), then the real data. For 500 int16 samples it comes to 4 + 24 + 8 + 1000 = 1036.
    out.writeInt ((int) (4 + 24 + 8 + data.getSize()));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    // Format tag 1 is integer PCM and 3 is IEEE float, as the WAV format defines them.
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    // Byte rate, then block align: for mono 16-bit at 48000 these are 96000 and 2.
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    // The declared length is written as given rather than taken from data.getSize(), which is how
    // the lying and huge-length cases are built.
    out.writeInt ((int) declaredDataBytes);
    out.write (data.getData(), data.getSize());
    return out.getMemoryBlock();
}

// Little-endian 32-bit floats, as a format-3 data chunk holds them.
juce::MemoryBlock floatSamples (std::initializer_list<float> samples)
{
    juce::MemoryOutputStream out;
    for (auto s : samples)
        out.writeFloat (s);
    return out.getMemoryBlock();
}

juce::MemoryBlock int16Samples (int count, short value)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out.writeShort (value);
    return out.getMemoryBlock();
}

// A saw of period 16 from -scale up to 7/8 of scale. With scale 0.5: i = 0 gives -0.5, i = 8 gives
// 0 and i = 15 gives 0.4375.
std::vector<float> ramp (int n, float scale)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = scale * (float) ((i % 16) - 8) / 8.0f; // multiples of 1/16: exact in every format
    return v;
}

// Channel 0 only, since every loaded entry is expected to be mono.
const float* samplesOf (const AmpCore::UserIRBank::IR& ir) { return ir.buffer.getReadPointer (0); }
} // namespace

TEST_F (UserIRs, AnEmptyListGivesAnEmptyBank)
{
    const auto result = buildUserIRBank ({});
    EXPECT_TRUE (result.irs.empty());
    EXPECT_TRUE (result.loadedPaths.isEmpty());
}

TEST_F (UserIRs, FilesBecomeMonoEntriesWithNamesRatesAndPaths)
{
    const auto a = ramp (64, 0.5f), b = ramp (64, -0.25f), third = ramp (64, 0.75f);
    std::vector<float> loud (64, 0.0f);
    loud[3] = 1.75f; // float files keep values beyond full scale: nothing is normalised here

    struct Case
    {
        juce::String fileName;
        std::vector<std::vector<float>> channels;
        double rate;
        int bits;
        std::vector<float> expectedMono;
        juce::String expectedName;
    };

    // The three-channel case expects the same mix as stereo, so only the first two channels count.
    // For sample 0: a = -0.5, b = 0.25, so the mix is (-0.5 + 0.25) * 0.5 = -0.125.
    std::vector<float> mix2 (64), mix3 (64);
    for (size_t i = 0; i < 64; ++i)
        mix2[i] = mix3[i] = (a[i] + b[i]) * 0.5f;

    // Each expected name drops only the last extension, so "My Cab.old.wav" becomes "My Cab.old".
    // AIFF and FLAC files load alongside WAV.
    const std::vector<Case> cases {
        { "mono24.wav", { a }, 48000.0, 24, a, "mono24" },
        { "stereo16.wav", { a, b }, 44100.0, 16, mix2, "stereo16" },
        { "three.wav", { a, b, third }, 96000.0, 24, mix3, "three" },          // the third channel is ignored
        { "float.wav", { loud }, 48000.0, 32, loud, "float" },
        { "cab.aiff", { a }, 44100.0, 16, a, "cab" },
        { "cab.flac", { a, b }, 48000.0, 16, mix2, "cab" },
        { "My Cab.old.wav", { a }, 48000.0, 24, a, "My Cab.old" },
        { "Room", { b }, 48000.0, 24, b, "Room" },                         // no extension: recognised by content
    };

    juce::StringArray paths;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeAudioFile (temp.file (c.fileName), c.channels, c.rate, c.bits)) << c.fileName;
        paths.add (temp.file (c.fileName).getFullPathName());
    }

    const auto result = buildUserIRBank (paths);
    ASSERT_EQ (result.irs.size(), cases.size());
    EXPECT_EQ (result.loadedPaths, paths);

    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& ir = result.irs[k];
        SCOPED_TRACE (cases[k].fileName);
        EXPECT_EQ (ir.buffer.getNumChannels(), 1);
        ASSERT_EQ (ir.buffer.getNumSamples(), 64);
        EXPECT_EQ (ir.sampleRate, cases[k].rate);
        EXPECT_EQ (ir.name, cases[k].expectedName);
        EXPECT_EQ (ir.path, paths[(int) k]);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (samplesOf (ir)[i], cases[k].expectedMono[(size_t) i]) << "sample " << i;
    }
}

// Each bad path is placed between two copies of a good file. Only the two good entries may come
// back, in order, and the call must return within five seconds.
TEST_F (UserIRs, UnusableAndHostileFilesAreSkippedAndTheRestStillLoads)
{
    const auto good = ramp (32, 0.5f);
    const auto goodFile = temp.file ("good.wav");
    ASSERT_TRUE (writeAudioFile (goodFile, { good }, 48000.0, 24));

    juce::MemoryBlock validWav;
    ASSERT_TRUE (goodFile.loadFileAsData (validWav));

    // Each case writes one file (or names something that is not one) that must be skipped.
    struct Case
    {
        juce::String what;
        std::function<juce::String()> make; // returns the path to hand in
    };

    const auto atTemp = [this] (const char* name) { return temp.file (name).getFullPathName(); };
    const auto writeWith = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        EXPECT_TRUE (writeBytes (temp.file (name), bytes));
        return temp.file (name).getFullPathName();
    };

    const std::vector<Case> cases {
        { "missing file", [=] { return atTemp ("nothing-here.wav"); } },
        { "empty path", [] { return juce::String(); } },
        { "a folder", [=] { return temp.folder.getFullPathName(); } },
        { "a device", [] { return juce::String ("/dev/zero"); } },
        { "a FIFO", [=]
          {
              const auto path = atTemp ("pipe.wav");
              // Opening a FIFO for reading can wait for a writer that never comes, which is what
              // the time bound in the loop catches.
              EXPECT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
              return path;
          } },
        { "a relative path", [=]
          {
              // The file exists relative to the working folder, but a relative path
              // depends on where the program happens to run.
              EXPECT_TRUE (writeAudioFile (temp.file ("relative.wav"), { good }, 48000.0, 24));
              // This resolves to a real file because the working folder is switched to the temp
              // folder before the cases run, yet it must still be refused.
              return juce::String ("relative.wav");
          } },
        { "an empty file", [=] { return writeWith ("empty.wav", {}); } },
        { "garbage", [=] { return writeWith ("garbage.wav", juce::MemoryBlock ("not a sound file at all", 23)); } },
        { "a truncated header", [=] { return writeWith ("truncated.wav", juce::MemoryBlock (validWav.getData(), 30)); } },
        { "a header promising more frames than the file holds", [=]
          {
              // Two seconds announced, 500 frames delivered.
              return writeWith ("lying.wav", wavBytes (1, 48000, 16, 1, 2 * 48000 * 2, int16Samples (500, 1000)));
          } },
        { "a header declaring a huge length", [=]
          {
              // Close to 4 GiB declared in front of 1000 real bytes, so a reader that trusts the
              // header would try to allocate far too much.
              return writeWith ("huge.wav", wavBytes (1, 48000, 16, 1, 0xfffffff0u, int16Samples (500, 1000)));
          } },
        { "a NaN sample", [=]
          {
              const auto data = floatSamples ({ 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f });
              return writeWith ("nan.wav", wavBytes (1, 48000, 32, 3, (juce::uint32) data.getSize(), data));
          } },
        { "an infinite sample", [=]
          {
              const auto data = floatSamples ({ 0.5f, std::numeric_limits<float>::infinity(), 0.25f });
              return writeWith ("inf.wav", wavBytes (1, 48000, 32, 3, (juce::uint32) data.getSize(), data));
          } },
        { "longer than three seconds", [=]
          {
              // 48 frames (one millisecond) past the three-second limit, so the file fails on
              // length alone.
              EXPECT_TRUE (writeAudioFile (temp.file ("long.wav"), { ramp (48000 * 3 + 48, 0.5f) }, 48000.0, 16));
              return atTemp ("long.wav");
          } },
        { "larger than three MiB within three seconds", [=]
          {
              const auto ch = ramp (96000 * 3, 0.5f);
              // 288000 frames × 4 channels × 3 bytes = 3,456,000 bytes of samples, above 3 MiB
              // (3,145,728). The EXPECT_GT confirms the file really exceeds maxUserIRFileBytes.
              EXPECT_TRUE (writeAudioFile (temp.file ("big.wav"), { ch, ch, ch, ch }, 96000.0, 24));
              EXPECT_GT (temp.file ("big.wav").getSize(), maxUserIRFileBytes);
              return atTemp ("big.wav");
          } },
        { "stereo whose right channel is the negated left", [=]
          {
              // Averaging the two channels gives silence everywhere, so this must be refused just
              // like the all-zero file.
              auto neg = good;
              for (auto& s : neg)
                  s = -s;
              EXPECT_TRUE (writeAudioFile (temp.file ("cancel.wav"), { good, neg }, 48000.0, 24));
              return atTemp ("cancel.wav");
          } },
        { "all zeros", [=]
          {
              EXPECT_TRUE (writeAudioFile (temp.file ("zeros.wav"), { std::vector<float> (100, 0.0f) }, 48000.0, 24));
              return atTemp ("zeros.wav");
          } },
    };

    const auto previousDir = juce::File::getCurrentWorkingDirectory();
    // Switched so that "relative.wav" exists where a relative lookup would find it. It is restored
    // after the loop, which uses EXPECT and continue rather than ASSERT so the restore is always
    // reached.
    temp.folder.setAsCurrentWorkingDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = c.make();

        const auto start = std::chrono::steady_clock::now();
        const auto result = buildUserIRBank ({ goodFile.getFullPathName(), path, goodFile.getFullPathName() });
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5)) << "no waiting on what it opens";

        EXPECT_EQ (result.irs.size(), 2u);
        // Skips the index checks below when the count is wrong, since irs[1] might not exist.
        if (result.irs.size() != 2u) continue;
        EXPECT_EQ (result.loadedPaths, juce::StringArray (goodFile.getFullPathName(), goodFile.getFullPathName()));
        EXPECT_EQ (result.irs[1].path, goodFile.getFullPathName());
    }

    previousDir.setAsCurrentWorkingDirectory();
}

// The boundary case: 144000 frames at 48000 are accepted, while the 144048-frame file above is
// refused.
TEST_F (UserIRs, ExactlyThreeSecondsIsAccepted)
{
    const auto file = temp.file ("three-seconds.wav");
    ASSERT_TRUE (writeAudioFile (file, { ramp (48000 * 3, 0.5f) }, 48000.0, 16));
    const auto result = buildUserIRBank ({ file.getFullPathName() });
    ASSERT_EQ (result.irs.size(), 1u);
    EXPECT_EQ (result.irs[0].buffer.getNumSamples(), 48000 * 3);
}

//==============================================================================
TEST_F (UserIRs, ReplacingTheBankPublishesItWholeAndCountsOnce)
{
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access (proc);
    auto& bank = access.userIRBank();
    const auto generation = bank.getGeneration();

    // Selections made before the replace must survive it, because the bank swap does not touch cab
    // indices.
    proc.setCabUserIR (1, 3);
    proc.setCabUserIR (2, 1);

    // The expected names and paths below are the ones makeBank gives its entries.
    auto irs = makeBank ({ { 1.0f }, { 0.5f, 0.25f } }, 48000.0);
    proc.setUserIRBank (std::move (irs));

    EXPECT_TRUE (irs.empty()) << "the caller's vector is taken";
    // One replace raises the generation by exactly one.
    EXPECT_EQ (bank.getGeneration(), generation + 1);
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("IR 1", "IR 2"));
    EXPECT_EQ (proc.getUserIRPaths(), juce::StringArray ("/irs/IR 1.wav", "/irs/IR 2.wav"));
    EXPECT_EQ (proc.getCabUserIRIndex (1), 3) << "selections are the caller's business";
    EXPECT_EQ (proc.getCabUserIRIndex (2), 1);
}

TEST_F (UserIRs, CabNumbersOtherThanTwoMeanCabOneOnBothChains)
{
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access (proc);

    // Cab 7 lands on cab 1 of both chains, and cab 2 stays at 0.
    proc.setCabUserIR (7, 2);
    for (auto* chain : { &access.chainA(), &access.chainB() })
    {
        EXPECT_EQ (chain->getCabUserIndex (1), 2);
        EXPECT_EQ (chain->getCabUserIndex (2), 0);
    }

    proc.setCabUserIR (2, 5);
    // With cab 2 set to 5, clearing cab -1 resets only cab 1.
    proc.clearCabUserIR (-1);
    EXPECT_EQ (proc.getCabUserIRIndex (1), 0);
    EXPECT_EQ (proc.getCabUserIRIndex (2), 5);
    EXPECT_EQ (access.chainB().getCabUserIndex (2), 5);
}

TEST_F (UserIRs, AnAllocationFailureKeepsThePreviousBank)
{
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access (proc);
    proc.setUserIRBank (makeBank ({ { 1.0f } }, 48000.0));
    const auto generation = access.userIRBank().getGeneration();

    // Under a failing allocation the vector is still consumed, but the generation and the visible
    // names stay those of the previous bank.
    auto next = makeBank ({ { 0.5f }, { 0.25f } }, 48000.0);
    {
        ScopedAllocationFailure failing;
        proc.setUserIRBank (std::move (next));
    }

    EXPECT_TRUE (next.empty());
    EXPECT_EQ (access.userIRBank().getGeneration(), generation);
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("IR 1"));

    // Loading files without memory throws nothing at the caller.
    const auto file = temp.file ("ir.wav");
    ASSERT_TRUE (writeAudioFile (file, { ramp (32, 0.5f) }, 48000.0, 24));
    const juce::StringArray paths (file.getFullPathName());
    UserIRBankBuildResult result;
    auto threw = false;
    {
        // The failure lasts only for this scope, so the final call at the end of the test runs
        // with normal memory and must load the file.
        ScopedAllocationFailure failing;
        try
        {
            result = buildUserIRBank (paths);
        }
        catch (...)
        {
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
    EXPECT_TRUE (result.irs.empty());
    EXPECT_EQ (buildUserIRBank (paths).irs.size(), 1u);
}

// The writer alternates between list B and list A up to 2000 times while the reader copies paths
// 2000 times. Any copy that matches neither list counts as a mixture.
TEST_F (UserIRs, ReadersSeeTheWholeOldOrTheWholeNewList)
{
    AmpCore::UserIRBank bank;
    const auto listA = juce::StringArray ("/a/1.wav", "/a/2.wav", "/a/3.wav");
    const auto listB = juce::StringArray ("/b/1.wav", "/b/2.wav");

    auto bankFor = [] (const juce::StringArray& paths)
    {
        AmpCore::UserIRBank::Vector irs;
        for (const auto& p : paths)
        {
            auto ir = makeIR ({ 1.0f }, 48000.0, p);
            // The path is set explicitly, so copyPaths returns exactly the list that built the
            // bank.
            ir.path = p;
            irs.push_back (std::move (ir));
        }
        return irs;
    };

    bank.replace (bankFor (listA));

    // Lets the writer stop early once the reader has finished, before join.
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 2000 && ! stop.load(); ++i)
            bank.replace (bankFor (i % 2 == 0 ? listB : listA));
    });

    int mixtures = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const auto paths = bank.copyPaths();
        if (paths != listA && paths != listB)
            ++mixtures;
    }

    stop.store (true);
    writer.join();
    EXPECT_EQ (mixtures, 0);
}
