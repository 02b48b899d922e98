// The embedded resource table, the factory cab catalogue and the asset files.
#include "FactoryCabs.h"

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, least significant first, as RIFF fields are stored: v = 48000
// (0xBB80) with n = 4 gives 80 BB 00 00.
void putLE (Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back ((uint8_t) (v >> (8 * i)));
}

// One RIFF subchunk as riff() writes it: four-character id, a 32-bit little-endian size, the body,
// then the optional pad byte.
struct Chunk
{
    std::string id;
    Bytes body;
    bool padded = true; // write the RIFF pad byte after an odd-sized body
    uint32_t sizeField = 0xffffffffu; // 0xffffffff: the body's real size
};

// Writes each chunk as id, size and body, padding odd bodies to even length, then puts the whole
// behind a RIFF header whose size counts the 4-byte form type plus every chunk. For the tiny file
// below: fmt is 8 + 16 bytes, data is 8 + 2, so the size field says 4 + 34 = 38 and the file is 8
// + 38 = 46 bytes.
Bytes riff (const std::vector<Chunk>& chunks, const char* form = "WAVE")
{
    Bytes b;
    for (const auto& c : chunks)
    {
        b.insert (b.end(), c.id.begin(), c.id.end());
        // A sizeField other than the marker writes a size that disagrees with the body, which is
        // how the cases that run past the end or near 2^32 are made.
        putLE (b, c.sizeField != 0xffffffffu ? c.sizeField : (uint32_t) c.body.size(), 4);
        b.insert (b.end(), c.body.begin(), c.body.end());
        // The size field above keeps the unpadded length; only the bytes on disk gain the pad, so
        // an odd chunk without it shifts every chunk after it by one byte.
        if (c.padded && (c.body.size() & 1))
            b.push_back (0);
    }
    Bytes out { 'R', 'I', 'F', 'F' };
    // The RIFF size counts the form type's 4 bytes as well as the chunks, but not the 8-byte RIFF
    // header itself.
    putLE (out, (uint32_t) (b.size() + 4), 4);
    out.insert (out.end(), form, form + 4);
    out.insert (out.end(), b.begin(), b.end());
    return out;
}

// Lays out the fmt fields in order: tag, channels, rate, byte rate, block align, bits. At 48000
// Hz, mono, 24 bits the byte rate is 48000 * 1 * 24 / 8 = 144000 and the block align 3. The resize
// then pads with zeros (18 or 40 bytes) or cuts (14 bytes drops the bits field).
Chunk fmt (uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, size_t size = 16)
{
    Bytes b;
    putLE (b, tag, 2);
    putLE (b, channels, 2);
    putLE (b, rate, 4);
    putLE (b, rate * channels * bits / 8, 4);
    putLE (b, channels * bits / 8, 2);
    putLE (b, bits, 2);
    b.resize (size, 0);
    return { "fmt ", b };
}

// A data chunk of the given length filled with 0x11, passing the pad choice on to the chunk.
Chunk data (size_t bytes, bool padded = true) { return { "data", Bytes (bytes, 0x11), padded }; }
// A 16-byte LIST chunk holding one INFO subchunk, put after data so that a missing pad byte would
// misalign a real chunk header.
Chunk info() { return { "LIST", { 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 4, 0, 0, 0, 'j', 'o', 'x', 0 } }; }

struct WavCase
{
    const char* what;
    Bytes bytes;
    bool valid;
};

// Pins the validator's rules as the cases give them: tag 1 (PCM) or 3 (float), one or two
// channels, 16, 24 or 32 bits, rates from 8000 to 384000 inclusive, a fmt body of at least 16
// bytes, a non-empty data chunk that fits, chunks in any order, and sizes that cannot wrap when
// added to an offset.
TEST (FactoryCabCheck, AcceptsAndRejectsCraftedFiles)
{
    // An odd data chunk without its pad is accepted only at the very end: with a chunk after it,
    // stepping over the pad lands one byte into the LIST header. The 0xfffffff8 LIST size would
    // wrap a 32-bit offset sum back into the file.
    const std::vector<WavCase> cases {
        { "24-bit PCM mono", riff ({ fmt (1, 1, 48000, 24), data (30) }), true },
        { "16-bit PCM stereo", riff ({ fmt (1, 2, 44100, 16), data (40) }), true },
        { "32-bit float", riff ({ fmt (3, 1, 48000, 32), data (40) }), true },
        { "32-bit integer", riff ({ fmt (1, 1, 48000, 32), data (40) }), true },
        { "data before fmt", riff ({ data (30), fmt (1, 1, 48000, 24) }), true },
        { "lowest rate 8000", riff ({ fmt (1, 1, 8000, 16), data (20) }), true },
        { "highest rate 384000", riff ({ fmt (1, 1, 384000, 16), data (20) }), true },
        { "18-byte fmt", riff ({ fmt (1, 1, 48000, 24, 18), data (30) }), true },
        { "odd data with its pad byte, then a chunk", riff ({ fmt (1, 1, 44100, 24), data (27), info() }), true },
        { "odd data without its pad byte, then a chunk", riff ({ fmt (1, 1, 44100, 24), data (27, false), info() }), false },
        { "odd data without pad byte at the very end", riff ({ fmt (1, 1, 44100, 24), data (27, false) }), true },
        { "extensible tag 0xFFFE", riff ({ fmt (0xfffe, 1, 48000, 24, 40), data (30) }), false },
        { "8 bits", riff ({ fmt (1, 1, 48000, 8), data (30) }), false },
        { "3 channels", riff ({ fmt (1, 3, 48000, 24), data (36) }), false },
        { "0 channels", riff ({ fmt (1, 0, 48000, 24), data (36) }), false },
        { "7999 Hz", riff ({ fmt (1, 1, 7999, 16), data (20) }), false },
        { "384001 Hz", riff ({ fmt (1, 1, 384001, 16), data (20) }), false },
        { "fmt shorter than 16 bytes", riff ({ fmt (1, 1, 48000, 24, 14), data (30) }), false },
        { "empty data", riff ({ fmt (1, 1, 48000, 24), data (0), info() }), false },
        { "no data", riff ({ fmt (1, 1, 48000, 24), info() }), false },
        { "no fmt", riff ({ info(), data (30) }), false },
        { "data runs past the end", riff ({ fmt (1, 1, 48000, 24), { "data", Bytes (30, 1), true, 31 } }), false },
        { "size near 2^32 must not wrap", riff ({ fmt (1, 1, 48000, 24), data (30), { "LIST", Bytes (8, 0), true, 0xfffffff8u } }), false },
        { "not WAVE", riff ({ fmt (1, 1, 48000, 24), data (30) }, "AVI "), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidFactoryCabWav (c.bytes.data(), c.bytes.size()), c.valid) << c.what;

    // Outer framing.
    auto notRiff = cases[0].bytes;
    // Only the first four bytes change, so the rest of a known-valid file shows the RIFF tag alone
    // decides the rejection.
    std::memcpy (notRiff.data(), "RIFX", 4);
    EXPECT_FALSE (isValidFactoryCabWav (notRiff.data(), notRiff.size()));
    // 46 bytes is the smallest whole file here (worked out at riff()); passing 43 cuts the data
    // chunk short, so its declared 2 bytes run past the end.
    const auto tiny = riff ({ fmt (1, 1, 48000, 16), data (2) });
    ASSERT_EQ (tiny.size(), 46u);
    EXPECT_TRUE (isValidFactoryCabWav (tiny.data(), 46));
    EXPECT_FALSE (isValidFactoryCabWav (tiny.data(), 43));
    // A null pointer is refused even when the length claims 100 bytes.
    EXPECT_FALSE (isValidFactoryCabWav (nullptr, 100));
}

// From the cases: the "Zyr Cab " prefix and ".wav" extension match without regard to case, spaces
// around the digits are allowed, 0 or no digits give 1, and any other form, sign, letter or number
// too large for int gives INT_MAX, which marks a cab as unnumbered.
TEST (FactoryCabNumber, ParsesOnlyTheNumberedForm)
{
    const struct { const char* name; int expected; } cases[] {
        { "Zyr Cab 3.wav", 3 },
        { "zyr cab 12.WAV", 12 },
        { "Zyr Cab 0.wav", 1 },
        { "Zyr Cab .wav", 1 },
        { "Zyr Cab  7 .wav", 7 },
        { "Zyr Cab 3a.wav", INT_MAX },
        { "Zyr Cab -3.wav", INT_MAX },
        { "Cab 3.wav", INT_MAX },
        { "Zyr Cab 3.aif", INT_MAX },
        { "Zyr Cab 99999999999.wav", INT_MAX },
        { "BRONZE I.wav", INT_MAX },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseFactoryCabNumber (c.name), c.expected) << c.name;
}

// Names in catalogue order, so whole orderings can be compared in one expectation.
std::vector<juce::String> namesOf (const std::vector<FactoryCab>& cabs)
{
    std::vector<juce::String> names;
    for (const auto& c : cabs)
        names.push_back (c.name);
    return names;
}

// Numbered cabs come first by number, ties ordered by name without regard to case ("B" before "c",
// both 5). INT_MAX cabs then follow in natural order: digit runs compare as numbers ("Amp 2"
// before "Amp 10"), letters without regard to case ("beta" before "Zeta").
TEST (FactoryCabSort, NumbersFirstThenNaturalNameOrder)
{
    std::vector<FactoryCab> cabs;
    for (auto [name, number] : std::vector<std::pair<const char*, int>> {
             { "Zeta", INT_MAX }, { "Amp 10", INT_MAX }, { "beta", INT_MAX }, { "Amp 2", INT_MAX },
             { "Zyr Cab 10", 10 }, { "c", 5 }, { "B", 5 }, { "Zyr Cab 2", 2 } })
    {
        FactoryCab cab;
        cab.name = name;
        cab.cabNumber = number;
        cabs.push_back (cab);
    }

    sortFactoryCabs (cabs);
    EXPECT_EQ (namesOf (cabs), (std::vector<juce::String> { "Zyr Cab 2", "B", "c", "Zyr Cab 10", "Amp 2", "Amp 10", "beta", "Zeta" }));
}

// The builder keeps only entries with a name ending in .wav in any case, non-null data, a non-zero
// size and bytes that pass the validator. It drops the extension, trims spaces and sorts the
// result.
TEST (FactoryCabBuild, KeepsValidWavFilesNamedAndSorted)
{
    // good passes the validator; bad fails it only by having 3 channels, so "broken.wav" is
    // dropped for its content alone.
    const auto good = riff ({ fmt (1, 1, 48000, 24), data (30) });
    const auto bad = riff ({ fmt (1, 3, 48000, 24), data (36) });
    const void* g = good.data();
    const int n = (int) good.size();

    const auto cabs = buildFactoryCabCatalogue ({
        { "Zyr Cab 10.wav", g, n },
        { "  spaced name .wav", g, n },
        { "Zyr Cab 2.wav", g, n },
        { "LOUD.WAV", g, n },
        { "picture.png", g, n },
        { "no data.wav", nullptr, n },
        { "empty.wav", g, 0 },
        { "broken.wav", bad.data(), (int) bad.size() },
        { nullptr, g, n },
    });

    // "  spaced name .wav" comes back trimmed on both sides, and sorts after "LOUD" since names
    // compare without regard to case.
    EXPECT_EQ (namesOf (cabs), (std::vector<juce::String> { "Zyr Cab 2", "Zyr Cab 10", "LOUD", "spaced name" }));
    // Asserted before indexing, so the element checks below cannot read past the end.
    ASSERT_EQ (cabs.size(), 4u);
    EXPECT_EQ (cabs[0].cabNumber, 2);
    EXPECT_EQ (cabs[1].cabNumber, 10);
    EXPECT_EQ (cabs[2].cabNumber, INT_MAX);
    // The entry points at the caller's bytes themselves, and its size is the one given.
    EXPECT_EQ (cabs[2].data, good.data());
    EXPECT_EQ (cabs[2].size, good.size());
}

//==============================================================================
// The resources as shipped.

const char* fileNameOf (int index) { return BinaryData::originalFilenames[index]; }

// Scans the table by original file name, relying on originalFilenames and namedResourceList
// sharing indices. On no match size is set to 0 and null returned, as the generated lookup does.
const void* findResource (const char* fileName, int& size)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (std::strcmp (fileNameOf (i), fileName) == 0)
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
    size = 0;
    return nullptr;
}

// The table's order is pinned, since findResource and the index loops below walk it by position.
TEST (ResourceTable, HoldsTheFilesInTableOrder)
{
    const std::vector<std::string> expected {
        "ARAGONITE.wav", "BRONZE I.wav", "BRONZE II.wav", "CARBIDE I.wav", "COBALT I.wav", "COBALT II.wav",
        "COBALT III.wav", "COPPER I.wav", "COPPER II.wav", "COPPER III.wav", "GRAPHITE I.wav", "GRAPHITE II.wav",
        "IVORY I.wav", "IVORY II.wav", "LITHIUM I.wav", "LITHIUM II.wav", "LITHIUM III.wav", "OBSIDIAN I.wav",
        "OBSIDIAN II.wav", "OBSIDIAN III.wav", "STEEL I.wav", "STEEL II.wav", "STEEL III.wav", "TUNGSTEN I.wav",
        "TUNGSTEN II.wav",

        "00s Chorus Bass.zyr", "Bass Crunch.zyr", "Big Beautiful Reverb.zyr", "Big Lead.zyr", "Chunky Boi.zyr",
        "Clean Arpeggio.zyr", "Default.zyr", "Marshallesque.zyr", "Metal Machine.zyr", "Mid N Roll.zyr",
        "Midrange Goodness.zyr", "Modern Rhythm Tone.zyr", "Reverby Lead.zyr", "Rhythm Attack.zyr",
        "Rhythm Old Radio FX.zyr", "Solo.zyr", "Washy Reverb.zyr", "BEEF 1.zyr", "BEEF 2.zyr", "BEEF 3.zyr",
        "CRUNCHYNUT.zyr", "DISTANT TIDE CLEAN.zyr", "FAST N THRASH.zyr", "FAST.zyr", "HC RIFF 2.zyr",
        "HC RIFF.zyr", "HEAVY 1.zyr", "HEAVY 2.zyr", "HEAVY 3.zyr", "HEAVY 4.zyr", "HIGHER PLACE CLEAN.zyr",
        "LEAD N KICKIN.zyr", "RIFF CITY.zyr", "RIFF MACHINE.zyr", "SOLO MACHINE.zyr",

        "zyrLAB_logo_license.png", "JOX_7170_ICON.png", "JOX_ICON_AMP_OFF.png", "JOX_ICON_AMP_ON.png",
        "JOX_ICON_CAB_OFF.png", "JOX_ICON_CAB_ON.png", "JOX_ICON_PED_OFF.png", "JOX_ICON_PED_ON.png",
        "JOX_ICON_SFX_OFF.png", "JOX_ICON_SFX_ON.png", "JOX_KLEAN_ICON.png", "JOXTRAM_ICON.png", "TUNER_ICON.png",

        "JostBlack.ttf", "MontserratBold.ttf", "MontserratLight.ttf", "MontserratMedium.ttf",

        "CAB_BG.png", "CAB_EQLED_ON.png", "CAB_SLIDER_BLUE.png", "CAB_SLIDER_GREEN.png", "CAB_SLIDER_OFF.png",
        "CAB_SLIDER_PINK.png", "CAB_SLIDER_WHITE.png", "CAB_BRASKLED_ON.png", "JOX_6505_ALL_ON.png",
        "JOX_6505_POWER_ON.png", "JOX_AMP_6505_BG.png", "JOX_AMP_6505_KNOB.png", "JOX_AMP_KLEAN_BG.png",
        "JOX_AMP_KLEAN_KNOB.png", "JOX_AMP_KLEAN_LED.png", "JOX_PEDALS_BG.png", "JOX_PEDALS_CMP_KNOB.png",
        "JOX_PEDALS_CMP_LED.png", "JOX_PEDALS_CMP_TOGGLE.png", "JOX_PEDALS_OD_KNOB.png", "JOX_PEDALS_OD_LED.png",
        "JOX_PEDALS_OD_SWITCH.png", "JOX_PEDALS_OD_TOGGLE.png", "JOX_PEDALS_S_KNOB.png", "JOX_PEDALS_S_LED.png",
        "JOX_PEDALS_S_TOGGLE.png", "JOX_AMP_RACK_GRID.png", "JOX_RACK_BG.png", "JOX_RACK_CHO_KNOB.png",
        "JOX_RACK_CHO_LED_ON.png", "JOX_RACK_CHO_SWITCH_ON.png", "JOX_RACK_DLY_ CHO.png", "JOX_RACK_DLY_ VIB.png",
        "JOX_RACK_DLY_KNOB.png", "JOX_RACK_DLY_LED_SYNC_ON.png", "JOX_RACK_DLY_SWITCH_MS.png",
        "JOX_RACK_DLY_SWITCH_ON.png", "JOX_RACK_REV_KNOB.png", "JOX_RACK_REV_SWITCH_ON.png", "JOX_Z0_BG.png",
    };

    std::vector<std::string> actual;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        actual.push_back (fileNameOf (i));
    EXPECT_EQ (actual, expected);
}

// Lookups take the generated resource name, where dots and spaces become underscores
// ("JOX_RACK_DLY_ CHO.png" becomes "JOX_RACK_DLY__CHO_png"), and match exactly, case included.
TEST (ResourceTable, LooksUpByResourceName)
{
    int size = -1;
    const auto* icon = BinaryData::getNamedResource ("TUNER_ICON_png", size);
    EXPECT_EQ (icon, BinaryData::TUNER_ICON_png);
    EXPECT_EQ (size, BinaryData::TUNER_ICON_pngSize);
    EXPECT_GT (size, 0);

    // size is set to -1 before each call, so the 0 afterwards proves the miss wrote it.
    for (const char* missing : { "", "TUNER_ICON", "tuner_icon_png", "TUNER_ICON.png" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0) << missing;
    }
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The original-name lookup also takes the resource name; given a file name it returns null.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("JOX_RACK_DLY__CHO_png"), "JOX_RACK_DLY_ CHO.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("BRONZE_I_wav"), "BRONZE I.wav");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("JOX_RACK_DLY_ CHO.png"), nullptr);
    // The font sizes are pinned to the byte, so any change to an embedded font shows up here.
    EXPECT_EQ (BinaryData::MontserratMedium_ttfSize, 330872);
    EXPECT_EQ (BinaryData::MontserratLight_ttfSize, 330888);
    EXPECT_EQ (BinaryData::MontserratBold_ttfSize, 335788);
    EXPECT_EQ (BinaryData::JostBlack_ttfSize, 61692);
}

// The catalogue is the shipped wav files with ".wav" removed, in natural name order. LITHIUM III
// is embedded but absent because it fails validation.
TEST (FactoryCabCatalogue, ShipsItsCabsInOrder)
{
    const std::vector<juce::String> expected {
        "ARAGONITE", "BRONZE I", "BRONZE II", "CARBIDE I", "COBALT I", "COBALT II", "COBALT III", "COPPER I",
        "COPPER II", "COPPER III", "GRAPHITE I", "GRAPHITE II", "IVORY I", "IVORY II", "LITHIUM I", "LITHIUM II",
        "OBSIDIAN I", "OBSIDIAN II", "OBSIDIAN III", "STEEL I", "STEEL II", "STEEL III", "TUNGSTEN I", "TUNGSTEN II",
    };

    const auto& catalogue = getFactoryCabCatalogue();
    EXPECT_EQ (namesOf (catalogue), expected);
    EXPECT_EQ (getNumFactoryCabs(), (int) expected.size());
    // The same object on every call, so references into it stay valid between calls.
    EXPECT_EQ (&catalogue, &getFactoryCabCatalogue());

    for (const auto& cab : catalogue)
    {
        int size = 0;
        // Each cab must point at the embedded bytes themselves, not at a copy; none of the shipped
        // names has the numbered form, so every number is INT_MAX.
        const auto* bytes = findResource ((cab.name + ".wav").toRawUTF8(), size);
        EXPECT_EQ (cab.data, bytes) << cab.name;
        EXPECT_EQ (cab.size, (size_t) size) << cab.name;
        EXPECT_EQ (cab.cabNumber, INT_MAX) << cab.name;
    }

    // Embedded, but rejected: its odd data chunk lacks the pad byte.
    int size = 0;
    // This checks the file directly, so its absence from the catalogue comes from the validator
    // and not from a missing resource.
    const auto* lithium3 = findResource ("LITHIUM III.wav", size);
    ASSERT_NE (lithium3, nullptr);
    EXPECT_FALSE (isValidFactoryCabWav (lithium3, (size_t) size));
}

// Indices are 1-based and clamped into [1, n]: 0, negatives and INT_MIN give 1, anything above n
// gives n, and in-range values pass through.
TEST (FactoryCabCatalogue, ClampsIndices)
{
    const auto n = getNumFactoryCabs();
    // More than 13 cabs must ship, so that 13 is an in-range index and passes through unchanged.
    ASSERT_GT (n, 13);
    for (auto [in, out] : std::vector<std::pair<int, int>> { { 0, 1 }, { -5, 1 }, { INT_MIN, 1 }, { 1, 1 }, { 13, 13 }, { n, n }, { n + 1, n }, { INT_MAX, n } })
        EXPECT_EQ (clampFactoryCabIndex (in), out) << in;
}

//==============================================================================
// The asset files as the views and the cab slots expect them.

uint32_t readBE32 (const uint8_t* p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
// Little-endian value of n bytes, built from the highest byte down: 80 BB 00 00 gives 48000.
uint32_t readLE (const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// A PNG starts with an 8-byte signature, then the IHDR chunk: its length at 8, "IHDR" at 12,
// big-endian width at 16 and height at 20. 33 bytes is the smallest file holding the whole IHDR (8
// + 4 + 4 + 13 + 4).
TEST (Assets, ImagesHaveTheirLayoutSizes)
{
    const struct { const char* file; uint32_t w, h; } images[] {
        { "JOX_Z0_BG.png", 1488, 1080 },
        { "JOX_PEDALS_BG.png", 1984, 1152 }, { "JOX_AMP_KLEAN_BG.png", 1984, 1152 }, { "JOX_AMP_6505_BG.png", 1984, 1152 },
        { "JOX_RACK_BG.png", 1984, 1152 }, { "CAB_BG.png", 1984, 1152 }, { "JOX_AMP_RACK_GRID.png", 1984, 1152 },
        { "zyrLAB_logo_license.png", 189, 64 }, { "TUNER_ICON.png", 60, 60 }, { "JOXTRAM_ICON.png", 256, 256 },
        { "JOX_ICON_PED_ON.png", 72, 48 }, { "JOX_ICON_PED_OFF.png", 72, 48 }, { "JOX_ICON_CAB_ON.png", 72, 48 }, { "JOX_ICON_CAB_OFF.png", 72, 48 },
        { "JOX_ICON_AMP_ON.png", 96, 48 }, { "JOX_ICON_AMP_OFF.png", 96, 48 }, { "JOX_ICON_SFX_ON.png", 96, 48 }, { "JOX_ICON_SFX_OFF.png", 96, 48 },
        { "JOX_PEDALS_CMP_KNOB.png", 121, 121 }, { "JOX_PEDALS_OD_KNOB.png", 121, 121 }, { "JOX_PEDALS_S_KNOB.png", 121, 121 },
        { "JOX_PEDALS_CMP_LED.png", 112, 128 }, { "JOX_PEDALS_OD_LED.png", 128, 128 }, { "JOX_PEDALS_S_LED.png", 160, 160 },
        { "JOX_PEDALS_CMP_TOGGLE.png", 96, 96 }, { "JOX_PEDALS_OD_TOGGLE.png", 96, 96 }, { "JOX_PEDALS_S_TOGGLE.png", 96, 96 },
        { "JOX_PEDALS_OD_SWITCH.png", 96, 96 },
        { "JOX_AMP_KLEAN_KNOB.png", 72, 72 }, { "JOX_AMP_6505_KNOB.png", 72, 72 },
        { "JOX_6505_POWER_ON.png", 288, 224 }, { "JOX_6505_ALL_ON.png", 288, 224 }, { "JOX_AMP_KLEAN_LED.png", 256, 320 },
        { "JOX_KLEAN_ICON.png", 120, 60 }, { "JOX_7170_ICON.png", 120, 60 },
        { "CAB_EQLED_ON.png", 168, 144 }, { "CAB_BRASKLED_ON.png", 168, 144 },
        { "CAB_SLIDER_GREEN.png", 300, 300 }, { "CAB_SLIDER_WHITE.png", 300, 300 }, { "CAB_SLIDER_PINK.png", 300, 300 },
        { "CAB_SLIDER_OFF.png", 300, 300 }, { "CAB_SLIDER_BLUE.png", 300, 300 },
        { "JOX_RACK_DLY_KNOB.png", 120, 120 }, { "JOX_RACK_REV_KNOB.png", 120, 120 }, { "JOX_RACK_CHO_KNOB.png", 120, 120 },
        { "JOX_RACK_DLY_SWITCH_ON.png", 128, 160 }, { "JOX_RACK_REV_SWITCH_ON.png", 128, 160 }, { "JOX_RACK_CHO_SWITCH_ON.png", 128, 160 },
        { "JOX_RACK_DLY_SWITCH_MS.png", 128, 160 },
        { "JOX_RACK_DLY_LED_SYNC_ON.png", 160, 160 }, { "JOX_RACK_DLY_ CHO.png", 160, 160 }, { "JOX_RACK_DLY_ VIB.png", 160, 160 },
        { "JOX_RACK_CHO_LED_ON.png", 160, 160 },
    };

    // The count of .png resources must equal the table's length, so a new image cannot ship
    // without its expected size here.
    int pngCount = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        pngCount += juce::String (fileNameOf (i)).endsWith (".png") ? 1 : 0;
    EXPECT_EQ (pngCount, (int) std::size (images));

    static const uint8_t signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    for (const auto& img : images)
    {
        int size = 0;
        const auto* p = static_cast<const uint8_t*> (findResource (img.file, size));
        ASSERT_NE (p, nullptr) << img.file;
        ASSERT_GT (size, 33) << img.file;
        EXPECT_EQ (std::memcmp (p, signature, 8), 0) << img.file;
        EXPECT_EQ (std::memcmp (p + 12, "IHDR", 4), 0) << img.file;
        EXPECT_EQ (readBE32 (p + 16), img.w) << img.file;
        EXPECT_EQ (readBE32 (p + 20), img.h) << img.file;
    }
}

// Each response must be mono PCM in the plain 44-byte layout, so the fixed offsets below apply:
// fmt at 12, its size at 16, tag at 20, channels at 22, rate at 24, bits at 34, data at 36, its
// size at 40, samples from 44.
TEST (Assets, ImpulseResponsesHaveTheirFormats)
{
    const struct { const char* file; uint32_t rate, bits, frames; } irs[] {
        { "ARAGONITE.wav", 44100, 24, 11414 },
        { "BRONZE I.wav", 48000, 24, 4800 }, { "COBALT III.wav", 48000, 24, 4800 }, { "COPPER I.wav", 48000, 24, 4800 },
        { "COPPER II.wav", 48000, 24, 4800 }, { "COPPER III.wav", 48000, 24, 4800 }, { "GRAPHITE I.wav", 48000, 24, 4800 },
        { "GRAPHITE II.wav", 48000, 24, 4800 }, { "OBSIDIAN I.wav", 48000, 24, 4800 }, { "OBSIDIAN III.wav", 48000, 24, 4800 },
        { "BRONZE II.wav", 48000, 24, 5353 }, { "CARBIDE I.wav", 48000, 24, 5353 }, { "COBALT II.wav", 48000, 24, 5353 },
        { "IVORY I.wav", 48000, 24, 5353 }, { "STEEL I.wav", 48000, 24, 5353 },
        { "COBALT I.wav", 48000, 24, 5354 }, { "IVORY II.wav", 48000, 24, 5354 },
        { "LITHIUM I.wav", 48000, 24, 1962 }, { "LITHIUM II.wav", 44100, 24, 8268 }, { "LITHIUM III.wav", 44100, 24, 8389 },
        { "OBSIDIAN II.wav", 44100, 24, 1412 }, { "TUNGSTEN I.wav", 44100, 24, 1412 },
        { "STEEL II.wav", 44100, 16, 16133 }, { "STEEL III.wav", 44100, 24, 2757 }, { "TUNGSTEN II.wav", 44100, 24, 16579 },
    };

    for (const auto& ir : irs)
    {
        int size = 0;
        const auto* p = static_cast<const uint8_t*> (findResource (ir.file, size));
        ASSERT_NE (p, nullptr) << ir.file;
        ASSERT_GE (size, 44) << ir.file;

        // Plain PCM header: a 16-byte "fmt " chunk first, then "data".
        EXPECT_EQ (std::memcmp (p + 12, "fmt ", 4), 0) << ir.file;
        EXPECT_EQ (readLE (p + 16, 4), 16u) << ir.file;
        EXPECT_EQ (readLE (p + 20, 2), 1u) << ir.file;
        EXPECT_EQ (readLE (p + 22, 2), 1u) << ir.file;
        EXPECT_EQ (readLE (p + 24, 4), ir.rate) << ir.file;
        EXPECT_EQ (readLE (p + 34, 2), ir.bits) << ir.file;
        ASSERT_EQ (std::memcmp (p + 36, "data", 4), 0) << ir.file;
        const auto bytesPerFrame = ir.bits / 8;
        // Mono, so the data size is frames times bytes per sample: 4800 frames at 24 bits is 14400
        // bytes.
        ASSERT_EQ (readLE (p + 40, 4), ir.frames * bytesPerFrame) << ir.file;
        // Asserted so the peak loop below reads only inside the resource.
        ASSERT_LE (44 + ir.frames * bytesPerFrame, (uint32_t) size) << ir.file;

        // Peak near -1 dBFS.
        double peak = 0.0;
        // Each sample is sign-extended by shifting its top bit into bit 31 and shifting back
        // arithmetically, then scaled to [-1, 1). For 24 bits the shift is 8: 0xFFFFFF becomes
        // 0xFFFFFF00, then -1, then -1 / 2^23.
        for (uint32_t i = 0; i < ir.frames; ++i)
        {
            const auto raw = readLE (p + 44 + i * bytesPerFrame, (int) bytesPerFrame);
            const auto shift = 32 - ir.bits;
            const auto sample = (double) ((int32_t) (raw << shift) >> shift) / (double) (1u << (ir.bits - 1));
            peak = std::max (peak, std::abs (sample));
        }
        // -1 dBFS is a peak of about 0.891; within 0.1 dB means roughly 0.881 to 0.902.
        EXPECT_NEAR (20.0 * std::log10 (peak), -1.0, 0.1) << ir.file;

        // The framework's reader, which the cab slots decode with, agrees.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
            new juce::MemoryInputStream (p, (size_t) size, false), true));
        // The reader's length, channel count and rate must match the header read by hand above, so
        // both decodings agree on every response.
        ASSERT_NE (reader, nullptr) << ir.file;
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) ir.frames) << ir.file;
        EXPECT_EQ (reader->numChannels, 1u) << ir.file;
        EXPECT_EQ (reader->sampleRate, (double) ir.rate) << ir.file;
    }
}
} // namespace
