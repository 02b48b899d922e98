// User IR files whose headers lie: crafted WAV and AIFF headers are refused before any
// reader sizes or reads them, in bounded time, through every path that loads a user IR;
// the files real programs write still load.
#include "CabTestSupport.h"
#include "PageTestSupport.h"
#include "StateDocument.h"
#include "StateTestSupport.h"

#include "CabSelector.h"
#include "CabView.h"
#include "DialogKit.h"
#include "EditorOverlays.h"
#include "UserIRHeader.h"
#include "UserIRFileCrafting.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <thread>

namespace
{
using namespace irfiles;

// The tests read an empty result from loadWithin as a load still running after this long, and fail
// with "still reading".
constexpr auto timeBound = std::chrono::seconds (10);

// Adds nothing of its own; every test below uses CraftedFilesTest's temp folder and its write and
// loadWithin helpers through it.
class UserIRHeaders : public CraftedFilesTest
{
};

// One crafted case, shared by the bounded-time test, the state test, the cancel test and folderOf.
struct Crafted
{
    // Passed to SCOPED_TRACE so a failing assertion names the case.
    const char* what;
    // The name the bytes are written under in the shared temp folder, and the key folderOf matches
    // on. The names in the list are all distinct, so no case overwrites another's file.
    const char* fileName;
    Bytes bytes;
    // True means the file must appear in loadedPaths between the two good files; false means it is
    // counted once, as unreadable.
    bool loads;
};

// 40 frames over more channels than the readers' 5760-byte buffer holds in one frame.
constexpr juce::uint32 wideFrames = 40;

// Rebuilt on every call, so each test writes its own files from the same list. The cancel test and
// the state test filter it by loads.
std::vector<Crafted> craftedFiles()
{
    // 64 bytes of sample data: 32 frames of 16-bit mono, or 64 frames at one byte each. Many cases
    // reuse it as their sound data.
    const auto tinyFrames = sampleBytes (64);

    // Each entry is one case for the loader. In every case here, chunk's third argument is true
    // for AIFF chunks and false for WAV chunks. A fourth argument, where given, is the size the
    // header declares in place of the body's real length. The wide cases have frames of 1441 × 4 =
    // 5764 and 2000 × 3 = 6000 bytes, each just over the 5760 named above. A declared size of
    // 0xfffffff8 plus its 8-byte header adds 2^32, so in 32 bits the reader lands back where it
    // began. The two rate cases at 8000 and 768000 pin both ends of the accepted range.
    return {
        // The readers divide by the frame size or never advance.
        // 118 bytes, 64 frames: a byte per sample would fit, half a byte is what it says.
        { "4-bit mono AIFF with its sound before its common chunk", "fourbit.aiff",
          form ("AIFF", { chunk ("SSND", aiffSsnd (tinyFrames), true),
                          chunk ("COMM", aiffComm (1, 64, 4, extended (44100)), true) }),
          false },
        { "4-bit mono AIFF in the usual order", "fourbit-usual.aiff", aiff (1, 64, 4, 44100, tinyFrames), false },
        { "WAV, 1441 channels of 32-bit float", "wide-float.wav",
          wav (3, 1441, 48000, 32, floats (1441 * wideFrames, 0.25f)), false },
        { "WAV, 2000 channels of 24 bits", "wide-24.wav", wav (1, 2000, 48000, 24, sampleBytes (2000 * 3 * wideFrames)), false },
        { "AIFF, 2000 channels of 24 bits", "wide-24.aiff", aiff (2000, wideFrames, 24, 48000, sampleBytes (2000 * 3 * wideFrames)), false },
        { "AIFC, 1441 channels of 32-bit float", "wide-float.aifc",
          form ("AIFC", { chunk ("COMM", aiffComm (1441, wideFrames, 32, extended (48000), "fl32"), true),
                          chunk ("SSND", aiffSsnd (floats (1441 * wideFrames, 0.25f)), true) }),
          false },
        { "WAV, 9 channels", "nine.wav", wav (1, 9, 48000, 16, sampleBytes (9 * 2 * 32)), false },

        // Lengths.
        { "WAV declaring no sound data", "no-data.wav", wav (1, 1, 48000, 16, {}), false },
        { "WAV declaring a huge data chunk", "huge-data.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("data", tinyFrames, false, 0xfffffff0u) }), false },
        { "WAV declaring a data chunk a few bytes longer than the file", "short-data.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("data", tinyFrames, false, 70) }), false },
        { "RF64 whose ds64 declares a terabyte of data", "huge.rf64.wav", rf64 (1, 48000, 16, tinyFrames, (juce::int64) 1 << 40), false },
        { "AIFF whose common chunk declares more frames than its sound chunk holds", "more-frames.aiff",
          aiff (1, 1000, 16, 48000, tinyFrames), false },
        { "AIFF whose sound data starts before its chunk", "negative-offset.aiff",
          form ("AIFF", { chunk ("COMM", aiffComm (1, 16, 16, extended (48000)), true),
                          chunk ("SSND", aiffSsnd (tinyFrames, -24), true) }),
          false },

        // Rates.
        { "WAV at 0 Hz", "zero-rate.wav", wav (1, 1, 0, 16, tinyFrames), false },
        { "WAV, 3 samples at 1 Hz", "one-hertz.wav", wav (1, 1, 1, 16, sampleBytes (6)), false },
        { "AIFF, 3 samples at 1 Hz", "one-hertz.aiff",
          form ("AIFF", { chunk ("COMM", aiffComm (1, 3, 16, Bytes ("\x40\x00\x40\x00\x00\x00\x00\x00\x00\x00", 10)), true),
                          chunk ("SSND", aiffSsnd (sampleBytes (6)), true) }),
          false },
        { "WAV just below the lowest rate", "7999.wav", wav (1, 1, 7999, 16, tinyFrames), false },
        { "WAV at the lowest rate", "8000.wav", wav (1, 1, 8000, 16, tinyFrames), true },
        { "WAV at the highest rate", "768000.wav", wav (1, 1, 768000, 16, tinyFrames), true },
        { "WAV just above the highest rate", "768001.wav", wav (1, 1, 768001, 16, tinyFrames), false },

        // Sample formats the readers do not decode.
        { "WAV, 12-bit", "twelve.wav", wav (1, 1, 48000, 12, tinyFrames), false },
        { "WAV, 64-bit float", "double.wav", wav (3, 1, 48000, 64, sampleBytes (64 * 8)), false },
        { "WAV, 24-bit float", "float24.wav", wav (3, 1, 48000, 24, sampleBytes (60)), false },
        { "WAV, extensible with an unknown sample format", "unknown-guid.wav",
          riff ({ chunk ("fmt ", wavFmtExtensible (1, 48000, 16, 0x55), false), chunk ("data", tinyFrames, false) }), false },
        { "WAV holding Ogg Vorbis", "ogg-in.wav", wav (0x674f, 1, 48000, 16, tinyFrames), false },
        { "AIFC with a compression the reader does not decode", "ima4.aifc",
          form ("AIFC", { chunk ("COMM", aiffComm (1, 32, 16, extended (48000), "ima4"), true),
                          chunk ("SSND", aiffSsnd (tinyFrames), true) }),
          false },

        // Chunks.
        { "WAV with a metadata chunk declaring 4 GiB before its format", "bext.wav",
          riff ({ chunk ("bext", sampleBytes (16), false, 0xffffff00u), chunk ("fmt ", wavFmt (1, 1, 48000, 16), false),
                  chunk ("data", tinyFrames, false) }),
          false },
        { "WAV whose last chunk runs past the end", "list-past-end.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("data", tinyFrames, false),
                  chunk ("LIST", sampleBytes (8), false, 1 << 20) }),
          false },
        { "WAV with a chunk whose size steps back onto itself in 32 bits", "loop.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("loop", {}, false, 0xfffffff8u),
                  chunk ("data", tinyFrames, false) }),
          false },
        { "AIFF with a chunk whose size steps back onto itself in 32 bits", "loop.aiff",
          form ("AIFF", { chunk ("COMM", aiffComm (1, 32, 16, extended (48000)), true), chunk ("loop", {}, true, 0xfffffff8u),
                          chunk ("SSND", aiffSsnd (tinyFrames), true) }),
          false },
        { "WAV with a second format chunk after its data", "two-formats.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("data", tinyFrames, false),
                  chunk ("fmt ", wavFmt (1, 9, 48000, 16), false) }),
          false },
        { "WAV with its data before its format", "data-first.wav",
          riff ({ chunk ("data", tinyFrames, false), chunk ("fmt ", wavFmt (1, 1, 48000, 16), false) }), false },
        { "WAV with a format chunk too short for its fields", "short-fmt.wav",
          riff ({ chunk ("fmt ", Bytes (wavFmt (1, 1, 48000, 16).getData(), 14), false), chunk ("data", tinyFrames, false) }),
          false },
        { "AIFF with two common chunks", "two-comms.aiff",
          form ("AIFF", { chunk ("COMM", aiffComm (1, 32, 16, extended (48000)), true),
                          chunk ("COMM", aiffComm (3000, 32, 16, extended (48000)), true),
                          chunk ("SSND", aiffSsnd (tinyFrames), true) }),
          false },
        { "WAV ending in a cut-off chunk header", "cut-header.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("data", tinyFrames, false), Bytes ("fmt ", 4) }), false },

        // Files that are odd but whole: they load.
        { "WAV of 1 sample", "one-sample.wav", wav (1, 1, 48000, 16, Bytes ("\x00\x40", 2)), true },
        { "AIFF of 1 sample", "one-sample.aiff", aiff (1, 1, 16, 48000, Bytes ("\x40\x00", 2)), true },
        { "RF64 with its sizes in ds64", "fine.rf64.wav", rf64 (1, 48000, 16, tinyFrames, 64), true },
        { "8-bit WAV of 3 samples without the pad byte", "no-pad.wav",
          [] {
              // Three 8-bit samples make an odd-length data chunk, so the bytes end in the pad
              // byte the case is named for. The next line drops it.
              auto bytes = wav (1, 1, 48000, 8, Bytes ("\x90\xa0\xb0", 3));
              // After this the RIFF size field at offset 4 still counts the dropped byte, so the
              // file is rebuilt with a size that matches.
              bytes.setSize (bytes.getSize() - 1);
              juce::MemoryOutputStream out;
              // Copies the 4-byte RIFF tag unchanged.
              out.write (bytes.getData(), 4);
              // The RIFF size counts everything after the 8-byte tag-and-size header. writeInt
              // writes little-endian, as RIFF stores it.
              out.writeInt ((int) bytes.getSize() - 8);
              // The rest of the file, from the format chunk on, is copied as it is.
              out.write (static_cast<const char*> (bytes.getData()) + 8, bytes.getSize() - 8);
              return out.getMemoryBlock();
          }(),
          true },
        { "WAV ending in zero padding", "zero-tail.wav",
          riff ({ chunk ("fmt ", wavFmt (1, 1, 48000, 16), false), chunk ("data", tinyFrames, false), Bytes (3, true) }), true },
        { "extensible WAV, 3 channels of 24 bits", "extensible.wav",
          riff ({ chunk ("fmt ", wavFmtExtensible (3, 96000, 24, 1), false), chunk ("data", sampleBytes (3 * 3 * 20), false) }), true },
        { "AIFF, 32-bit integers", "int32.aiff", aiff (1, 16, 32, 48000, tinyFrames), true },
        { "AIFC, 32-bit float", "float.aifc",
          form ("AIFC", { chunk ("COMM", aiffComm (1, 16, 32, extended (48000), "fl32"), true),
                          chunk ("SSND", aiffSsnd (floats (16, -0.75f)), true) }),
          true },
        { "AIFC, little-endian 16 bits", "sowt.aifc",
          form ("AIFC", { chunk ("FVER", Bytes ("\xa2\x80\x51\x40", 4), true),
                          chunk ("COMM", aiffComm (2, 16, 16, extended (44100), "sowt"), true),
                          chunk ("SSND", aiffSsnd (tinyFrames), true) }),
          true },
        { "WAV with 250,000 small chunks before its format", "many-chunks.wav",
          [] {
              // Each junk chunk is an 8-byte header plus 2 zero bytes, so 250,000 of them come to
              // 2,500,000 bytes. The size check in the first test therefore needs
              // maxUserIRFileBytes to be above that.
              juce::MemoryOutputStream chunks;
              const auto junk = chunk ("junk", Bytes (2, true), false);
              for (int i = 0; i < 250000; ++i)
                  chunks.write (junk.getData(), junk.getSize());
              // The format and data follow all the junk, so a header check has to walk every
              // chunk, in bounded time, before it finds them.
              return riff ({ chunks.getMemoryBlock(), chunk ("fmt ", wavFmt (1, 1, 48000, 16), false),
                             chunk ("data", sampleBytes (64), false) });
          }(),
          true },
    };
}
} // namespace

//==============================================================================
TEST_F (UserIRHeaders, CraftedHeadersAreRefusedInBoundedTimeAndTheOtherFilesStillLoad)
{
    const auto good = temp.file ("good.wav");
    // A small good file, 3 samples of 24 bits, that every crafted case is loaded between.
    ASSERT_TRUE (writeAudioFile (good, { { 0.5f, -0.25f, 0.125f } }, 48000.0, 24));
    const auto goodPath = good.getFullPathName();

    for (const auto& c : craftedFiles())
    {
        SCOPED_TRACE (c.what);
        // Each case stays within the size cap, so any refusal must come from the header check, not
        // from the file's size.
        ASSERT_LE ((juce::int64) c.bytes.getSize(), maxUserIRFileBytes);
        const auto path = write (c.fileName, c.bytes);

        // The crafted file sits between two copies of the good one. This checks that the load goes
        // on past a refusal and keeps the order of the paths.
        const auto result = loadWithin ({ goodPath, path, goodPath }, timeBound);
        ASSERT_TRUE (result.has_value()) << "still reading after " << timeBound.count() << " s";

        if (c.loads)
        {
            EXPECT_EQ (result->loadedPaths, juce::StringArray (goodPath, path, goodPath));
            // Zero skips means the odd-but-whole files pass without any warning.
            EXPECT_EQ (result->counts.skipped(), 0);
        }
        else
        {
            // The good path appears twice because it was listed twice; only the crafted path is
            // missing.
            EXPECT_EQ (result->loadedPaths, juce::StringArray (goodPath, goodPath));
            EXPECT_EQ (result->counts.unreadable, 1) << "refused as unreadable, so the message says so";
            // Skipped and unreadable are both 1, so the single skip is the unreadable one and no
            // other reason is counted.
            EXPECT_EQ (result->counts.skipped(), 1);
        }

        // Only channel 0 is checked: the later whole-file test shows that a loaded IR's channel 0
        // holds its mono mix.
        for (const auto& ir : result->irs)
            for (int i = 0; i < ir.buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (ir.buffer.getSample (0, i)));
    }
}

TEST_F (UserIRHeaders, OneSampleFilesKeepTheirSample)
{
    const auto wavPath = write ("one.wav", wav (1, 1, 48000, 16, Bytes ("\x00\x40", 2)));
    // A 24-bit AIFF at 44.1 kHz, beside a 16-bit WAV at 48 kHz, so both containers and both rates
    // are checked on a single frame.
    const auto aiffPath = write ("one.aiff", aiff (1, 1, 24, 44100, Bytes ("\xc0\x00\x00", 3)));

    const auto result = loadWithin ({ wavPath, aiffPath }, timeBound);
    ASSERT_TRUE (result.has_value());
    ASSERT_EQ (result->irs.size(), 2u);
    ASSERT_EQ (result->irs[0].buffer.getNumSamples(), 1);
    // Exact equality, not a tolerance: the lone frame must come through undropped and unrounded.
    EXPECT_EQ (result->irs[0].buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (result->irs[0].sampleRate, 48000.0);
    ASSERT_EQ (result->irs[1].buffer.getNumSamples(), 1);
    EXPECT_EQ (result->irs[1].buffer.getSample (0, 0), -0.5f);
    // The rate has to come from the AIFF's extended-precision field, decoded to exactly 44100.
    EXPECT_EQ (result->irs[1].sampleRate, 44100.0);
}

TEST_F (UserIRHeaders, WhatTheFrameworkWritesPassesAndReadsAsTheReaderReadsIt)
{
    struct Case
    {
        const char* fileName;
        int channels, bits;
        double rate;
    };

    // Covers .wav, .aiff and .aif, 8 to 32 bits, 1 to 8 channels, and both rate limits, 8000 and
    // 768000.
    const std::vector<Case> cases {
        { "8.wav", 1, 8, 44100.0 },      { "16.wav", 2, 16, 48000.0 },     { "24.wav", 1, 24, 96000.0 },
        { "32f.wav", 2, 32, 192000.0 },  { "24x8.wav", 8, 24, 48000.0 },   { "16x3.wav", 3, 16, 48000.0 },
        { "8.aiff", 1, 8, 22050.0 },     { "16.aif", 2, 16, 44100.0 },     { "24.aiff", 1, 24, 88200.0 },
        { "24x2.aiff", 2, 24, 176400.0 }, { "16x8.aiff", 8, 16, 8000.0 },  { "768k.wav", 1, 16, 768000.0 },
    };

    // Takes the channel count separately so the nine-channel case can reuse it.
    const auto writeFile = [this] (const Case& c, int channels)
    {
        std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> (100, 0.0f));
        // Every third sample of 100 is 0.25 (indices 0, 3, …, 99, so 34 of them); the rest are
        // zero.
        for (auto& channel : data)
            for (size_t i = 0; i < channel.size(); i += 3)
                channel[i] = 0.25f;
        return writeAudioFile (temp.file (c.fileName), data, c.rate, c.bits);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        ASSERT_TRUE (writeFile (c, c.channels));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (temp.file (c.fileName).loadFileAsData (bytes));
        // The header check works on the file's bytes in memory, with no reader involved.
        const auto header = checkUserIRHeader (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (header.accepted);

        // The framework's own reader on the same file: each field the header check reports must
        // equal what that reader reports.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (temp.file (c.fileName)));
        ASSERT_NE (reader, nullptr);
        // Any extension other than wav, including .aif, must be reported as the AIFF container.
        EXPECT_EQ (header.container, temp.file (c.fileName).hasFileExtension ("wav") ? UserIRContainer::wav : UserIRContainer::aiff);
        EXPECT_EQ (header.channels, (int) reader->numChannels);
        EXPECT_EQ (header.bitsPerSample, (int) reader->bitsPerSample);
        EXPECT_EQ (header.floatingPoint, reader->usesFloatingPointData);
        EXPECT_EQ (header.sampleRate, reader->sampleRate);
        EXPECT_EQ (header.frames, reader->lengthInSamples);

        // The full load must keep all 100 frames.
        const auto result = buildUserIRBank ({ temp.file (c.fileName).getFullPathName() });
        ASSERT_EQ (result.irs.size(), 1u);
        EXPECT_EQ (result.irs[0].buffer.getNumSamples(), 100);
    }

    // One channel more than an IR may have.
    const Case nine { "nine.wav", 9, 16, 48000.0 };
    ASSERT_TRUE (writeFile (nine, 9));
    // Nine channels is refused by the bank builder even though the framework wrote the file
    // itself.
    EXPECT_TRUE (buildUserIRBank ({ temp.file (nine.fileName).getFullPathName() }).irs.empty());

    // Other formats are not read here: their own readers decide.
    ASSERT_TRUE (writeAudioFile (temp.file ("ir.flac"), { { 0.25f, 0.5f } }, 48000.0, 16));
    juce::MemoryBlock flac;
    ASSERT_TRUE (temp.file ("ir.flac").loadFileAsData (flac));
    const auto flacHeader = checkUserIRHeader (flac.getData(), flac.getSize());
    // FLAC is reported as "other" and accepted without checks, and its own reader then loads it.
    EXPECT_EQ (flacHeader.container, UserIRContainer::other);
    EXPECT_TRUE (flacHeader.accepted);
    EXPECT_EQ (buildUserIRBank ({ temp.file ("ir.flac").getFullPathName() }).irs.size(), 1u);
}

TEST_F (UserIRHeaders, EveryAcceptedFileGivesTheSamplesTheReaderReadsFromTheWholeFile)
{
    // The reader decodes only the format and the frames; what it decodes is what it
    // decoded when it read the whole file, to the bit, metadata or not.
    juce::StringArray paths;
    // Only the crafted files expected to load are added; the rest would make the reader fail
    // below.
    for (const auto& c : craftedFiles())
        if (c.loads)
            paths.add (write (c.fileName, c.bytes));

    struct Written
    {
        const char* fileName;
        int channels, bits;
        double rate;
        bool withMetadata;
    };

    const std::vector<Written> written {
        { "w8.wav", 1, 8, 44100.0, false },    { "w16.wav", 2, 16, 48000.0, false }, { "w24.wav", 1, 24, 96000.0, false },
        { "w32f.wav", 2, 32, 48000.0, false }, { "w24x3.wav", 3, 24, 48000.0, false }, { "a16.aiff", 2, 16, 44100.0, false },
        { "a24.aiff", 1, 24, 48000.0, false }, { "meta24.wav", 2, 24, 48000.0, true },   { "meta16.wav", 1, 16, 44100.0, true },
    };

    for (const auto& w : written)
    {
        // 300 frames per channel, all within ±0.9, so no sample clips at any bit depth.
        std::vector<std::vector<float>> data ((size_t) w.channels, std::vector<float> (300));
        for (size_t ch = 0; ch < data.size(); ++ch)
            for (size_t i = 0; i < 300; ++i)
                data[ch][i] = 0.9f * std::sin (0.05f * (float) (i * (ch + 1))) * std::pow (0.99f, (float) i);

        const auto file = temp.file (w.fileName);
        if (! w.withMetadata)
        {
            ASSERT_TRUE (writeAudioFile (file, data, w.rate, w.bits));
        }
        else
        {
            // Every kind of chunk the framework's own writer adds.
            auto metadata = juce::WavAudioFormat::createBWAVMetadata ("desc", "originator", "ref", juce::Time (2020, 1, 2, 3, 4),
                                                                      48000, "A=PCM");
            metadata.set (juce::WavAudioFormat::riffInfoArtist, "Player");
            metadata.set (juce::WavAudioFormat::aswgContentType, "sfx");
            metadata.set ("NumCuePoints", "1");
            metadata.set ("Cue0Identifier", "1");
            metadata.set ("Cue0Offset", "20");
            metadata.set ("NumCueLabels", "1");
            metadata.set ("CueLabel0Identifier", "1");
            metadata.set ("CueLabel0Text", "Hit");
            metadata.set ("MidiUnityNote", "60");

            // A FileOutputStream on an existing file writes at its end, so the old file is removed
            // first.
            file.deleteFile();
            // Passed as a raw pointer because createWriterFor takes over the stream when it
            // returns a writer.
            auto* stream = new juce::FileOutputStream (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (stream, w.rate, (unsigned int) w.channels, w.bits, metadata, 0));
            ASSERT_NE (writer, nullptr);
            std::vector<const float*> pointers;
            for (const auto& c : data)
                pointers.push_back (c.data());
            ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), w.channels, 300));
            // Destroying the writer finishes the header and closes the file before it is read
            // back.
            writer.reset();

            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            const auto* begin = static_cast<const char*> (bytes.getData());
            // Confirms that each expected chunk tag really occurs in the file, so these cases do
            // carry the metadata.
            for (auto* tag : { "bext", "iXML", "cue ", "LIST", "smpl" })
                EXPECT_NE (std::search (begin, begin + bytes.getSize(), tag, tag + 4), begin + bytes.getSize()) << tag;
        }
        paths.add (file.getFullPathName());
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.toStdString());
        // By content, whatever the extension.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::FileInputStream> (juce::File (path))));
        ASSERT_NE (reader, nullptr);
        // The reader's length is taken as the truth: the loaded IR must have exactly this many
        // frames.
        const auto n = (int) reader->lengthInSamples;
        // Channels beyond the first two take no part in the expected mix. A 3-channel file is
        // compared against (ch0 + ch1) × 0.5.
        const auto channels = juce::jmin (2, (int) reader->numChannels);
        juce::AudioBuffer<float> whole (channels, n);
        // Reads the whole file, metadata included, as the reference.
        ASSERT_TRUE (reader->read (whole.getArrayOfWritePointers(), channels, 0, n));

        const auto result = buildUserIRBank ({ path });
        ASSERT_EQ (result.irs.size(), 1u);
        const auto& loaded = result.irs[0];
        EXPECT_EQ (loaded.sampleRate, reader->sampleRate);
        ASSERT_EQ (loaded.buffer.getNumSamples(), n);

        for (int i = 0; i < n; ++i)
        {
            const auto expected = channels == 1 ? whole.getSample (0, i) : (whole.getSample (0, i) + whole.getSample (1, i)) * 0.5f;
            // Bitwise equality: the loaded value must be the same float arithmetic the expectation
            // uses, (a + b) × 0.5 for stereo.
            ASSERT_EQ (loaded.buffer.getSample (0, i), expected) << "sample " << i;
        }
    }
}

TEST_F (UserIRHeaders, EveryCutOfAGoodFileIsRefusedOrLoadedWholeInBoundedTime)
{
    // Cuts through every field of the headers: each prefix is refused, or (only the whole
    // file) loaded. A flipped byte in the header may be anything at all; it must still be
    // refused or loaded, quickly.
    const auto wavFile = temp.file ("whole.wav");
    const auto aiffFile = temp.file ("whole.aiff");
    // Stereo, 24-bit, 40 frames: a WAV long enough that cuts land in the header and in the data.
    ASSERT_TRUE (writeAudioFile (wavFile, { std::vector<float> (40, 0.25f), std::vector<float> (40, -0.5f) }, 48000.0, 24));
    ASSERT_TRUE (writeAudioFile (aiffFile, { std::vector<float> (40, 0.25f) }, 48000.0, 16));

    for (const auto& file : { wavFile, aiffFile })
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock whole;
        ASSERT_TRUE (file.loadFileAsData (whole));

        juce::StringArray paths;
        // Every length from 1 byte up to one short of the whole, so each header field is cut at
        // every byte.
        for (size_t cut = 1; cut < whole.getSize(); ++cut)
            paths.add (write ("cut" + juce::String ((int) cut) + file.getFileExtension(), Bytes (whole.getData(), cut)));

        // A fixed seed, so the 400 flipped files are the same on every run.
        juce::Random random (7);
        // Flips stay within the first 128 bytes, or the whole file if it is shorter, where the
        // header fields lie.
        const auto headerBytes = juce::jmin ((int) whole.getSize(), 128);
        for (int i = 0; i < 400; ++i)
        {
            auto bytes = whole;
            const auto at = random.nextInt (headerBytes);
            // XOR with one random bit flips exactly one bit of the chosen byte.
            bytes[(size_t) at] = (char) (bytes[(size_t) at] ^ (1 << random.nextInt (8)));
            write ("flip" + juce::String (i) + file.getFileExtension(), bytes);
        }

        const auto cuts = loadWithin (paths, timeBound);
        ASSERT_TRUE (cuts.has_value());
        // Every prefix is missing bytes, so none may load; refusals and other skips are not told
        // apart here.
        EXPECT_EQ (cuts->counts.loaded, 0) << "no prefix is a whole file";

        juce::StringArray flips;
        // Rebuilds the paths from the same names the writing loop used.
        for (int i = 0; i < 400; ++i)
            flips.add (temp.file ("flip" + juce::String (i) + file.getFileExtension()).getFullPathName());
        const auto flipped = loadWithin (flips, timeBound);
        ASSERT_TRUE (flipped.has_value());
        // Flipped files may load or not; only the time bound and finite samples are required.
        for (const auto& ir : flipped->irs)
            for (int s = 0; s < ir.buffer.getNumSamples(); ++s)
                ASSERT_TRUE (std::isfinite (ir.buffer.getSample (0, s)));
    }
}


TEST_F (UserIRHeaders, AStateNamingCraftedFilesLoadsTheRestAndKeepsPlaying)
{
    // Keeps anything the processor stores on disk inside a test home.
    ScopedTestHome home;
    const auto good = temp.file ("Good.wav");
    ASSERT_TRUE (writeTestIR (good));

    // A stored bank naming the good file and each crafted one, cab 1 on the good file and
    // cab 2 on the crafted one: what a session or preset from elsewhere can hold.
    for (const auto& c : craftedFiles())
    {
        // Only the cases expected to be refused are stored in a state here.
        if (c.loads)
            continue;

        SCOPED_TRACE (c.what);
        const auto crafted = write (c.fileName, c.bytes);

        JoxtramAudioProcessor source;
        AmpCore::UserIRBank::Vector listed;
        // The IR's contents here are a placeholder; only the path is stored in the state and read
        // again when it is restored.
        listed.push_back (makeIR ({ 1.0f }, 48000.0, "Good"));
        listed.back().path = good.getFullPathName();
        listed.push_back (makeIR ({ 1.0f }, 48000.0, "Crafted"));
        listed.back().path = crafted;
        source.setUserIRBank (std::move (listed));
        // Cab indices count from 1 into the bank; 0 is the fall-back this test expects for cab 2.
        source.setCabUserIR (1, 1);
        source.setCabUserIR (2, 2);
        const auto blob = saveState (source);

        JoxtramAudioProcessor p;
        // The target is prepared and playing before the restore, so the restore happens to a
        // running processor.
        prepareProcessor (p, 2, 2, 48000.0, 256);
        {
            // Playing the good IR on cab 1 before the state arrives.
            auto bank = buildUserIRBank ({ good.getFullPathName() });
            p.setUserIRBank (std::move (bank.irs));
            p.setCabUserIR (1, 1);
            flushProcessor (p);
            renderSine (p, 4);
        }

        const auto start = std::chrono::steady_clock::now();
        // Timed around the restore alone: loading the crafted file must not hold up the caller.
        restoreState (p, blob);
        EXPECT_LT (std::chrono::steady_clock::now() - start, timeBound);
        flushProcessor (p);

        // The crafted path is dropped from the restored bank, which leaves only the good path.
        EXPECT_EQ (p.getUserIRPaths(), juce::StringArray (good.getFullPathName())) << "only the crafted file is left out";
        EXPECT_EQ (p.getCabUserIRIndex (1), 1) << "cab 1 still plays the good IR";
        EXPECT_EQ (p.getCabUserIRIndex (2), 0) << "cab 2 falls back as for a missing file";
        EXPECT_FLOAT_EQ (rawValue (p, "cab2Index"), 1.0f);

        // After the restore, 40 blocks must still give finite output with some energy.
        const auto output = renderSine (p, 40);
        EXPECT_TRUE (output.finite);
        EXPECT_GT (output.energy, 0.0);
    }
}

TEST_F (UserIRHeaders, ALoadOfCraftedFilesStopsAtTheNextFileWhenCancelled)
{
    juce::StringArray paths;
    for (const auto& c : craftedFiles())
        if (! c.loads)
            paths.add (write (c.fileName, c.bytes));

    // Held through a shared_ptr that the detached thread also owns, so a loader still running past
    // the bound never reaches freed memory.
    struct Shared
    {
        std::atomic<bool> cancel { false };
        std::promise<UserIRBankBuildResult> done;
        // Guards seen, which the callback fills on the worker thread and the test reads on its
        // own.
        std::mutex mutex;
        std::vector<int> seen;
    };
    auto shared = std::make_shared<Shared>();
    auto future = shared->done.get_future();

    std::thread ([shared, paths]
    {
        // The callback runs with a file's index before that file is read; the loader checks cancel
        // after it, before reading.
        shared->done.set_value (loadUserIRFiles (paths, {}, &shared->cancel, [shared] (int i)
        {
            std::lock_guard<std::mutex> lock (shared->mutex);
            shared->seen.push_back (i);
            // Setting cancel at index 5 lets files 0 to 4 be read and refused. File 5's callback
            // runs, but the file itself is never read.
            if (i == 5)
                shared->cancel = true;
        }));
    }).detach();

    ASSERT_EQ (future.wait_for (timeBound), std::future_status::ready) << "still reading";
    const auto result = future.get();
    EXPECT_TRUE (result.cancelled);
    // A cancelled load returns no IRs.
    EXPECT_TRUE (result.irs.empty());
    EXPECT_EQ (result.counts.unreadable, 5) << "files 0 to 4, each refused";
    std::lock_guard<std::mutex> lock (shared->mutex);
    // The callback ran for index 5 and no further, so the load stopped at the next file.
    EXPECT_EQ (shared->seen, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
}

//==============================================================================
namespace
{
// A page fixture with a live editor, so loads go through the cab selector's chooser path and its
// dialogs.
class SelectorWithCraftedFiles : public pagetests::Pages
{
protected:
    TempFolder temp;

    CabSelector& selector (int cab) { return editor->getCabView()->getSelector (cab); }

    // Writes only the named crafted cases into a new folder; a name missing from the list is
    // skipped silently.
    juce::File folderOf (const juce::String& name, std::initializer_list<const char*> craftedNames)
    {
        const auto folder = temp.file (name);
        folder.createDirectory();
        for (const auto& c : craftedFiles())
            for (auto* wanted : craftedNames)
            {
                if (juce::String (c.fileName) == wanted)
                {
                    EXPECT_TRUE (writeBytes (folder.getChildFile (c.fileName), c.bytes));
                }
            }
        return folder;
    }
};
} // namespace

TEST_F (SelectorWithCraftedFiles, AFolderOfCraftedFilesIsRefusedAndTheCabKeepsPlaying)
{
    ProcessorTestAccess access (proc);
    prepareProcessor (proc, 2, 2, 48000.0, 256);

    const auto playing = temp.file ("Playing");
    playing.createDirectory();
    ASSERT_TRUE (writeAudioFile (playing.getChildFile ("Room.wav"), { { 0.5f, -0.25f, 0.125f, 0.0625f } }, 48000.0, 24));
    // Passing the folder as the chooser's result loads every file in it into the bank.
    selector (1).onChooserResult ({ playing });
    ASSERT_TRUE (pumpUntil ([&] { return proc.getUserIRNames().size() == 1; }, 10000));
    pumpMessages();
    ASSERT_EQ (proc.getCabUserIRIndex (1), 1);
    // The bank's generation is recorded so a later replacement, even with the same names, would
    // show.
    const auto generation = access.userIRBank().getGeneration();
    flushProcessor (proc);
    renderSine (proc, 4);

    // Only crafted files: the loader gets through them all and nothing changes.
    const auto hostile = folderOf ("Hostile", { "fourbit.aiff", "wide-float.wav", "wide-24.wav", "wide-24.aiff",
                                                "one-hertz.wav", "loop.wav" });
    selector (1).onChooserResult ({ hostile });
    // The load ends with a dialog message, so waiting for one waits for the loader to finish.
    ASSERT_TRUE (pumpUntil ([&] { return ! dialogMessages().isEmpty(); }, 10000)) << "the loader is still reading";
    EXPECT_EQ (dialogMessages().joinIntoString ("|"), "User IRs: No valid cabs could be loaded from Hostile.");
    EXPECT_FALSE (selector (1).isLoading());
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Room"));
    // With nothing loadable, the bank is not replaced.
    EXPECT_EQ (access.userIRBank().getGeneration(), generation) << "the bank was not replaced";
    EXPECT_EQ (proc.getCabUserIRIndex (1), 1) << "cab 1 still plays Room";
    EXPECT_EQ (selector (1).getDisplayedText(), "User: Room");

    flushProcessor (proc);
    const auto output = renderSine (proc, 20);
    EXPECT_TRUE (output.finite);
    EXPECT_GT (output.energy, 0.0);

    // With a good file among them, it loads and the others are counted.
    editor->closeAllDialogs();
    ASSERT_TRUE (writeAudioFile (hostile.getChildFile ("Close.wav"), { { 0.25f, 0.5f } }, 48000.0, 16));
    selector (1).onChooserResult ({ hostile });
    ASSERT_TRUE (pumpUntil ([&] { return ! dialogMessages().isEmpty(); }, 10000));
    // The six refused files are counted in one message. Loading the folder replaces the bank, so
    // Room is gone and only Close remains.
    EXPECT_EQ (dialogMessages().joinIntoString ("|"), "User IRs: 6 cabs couldn't be loaded.");
    EXPECT_EQ (proc.getUserIRNames(), juce::StringArray ("Close"));
    EXPECT_TRUE (renderSine (proc, 4).finite);
}
