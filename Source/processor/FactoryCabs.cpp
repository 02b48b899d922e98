/*
 * Builds, once, the ordered list of factory cabinet WAVs from the embedded resources.
 * getFactoryCabCatalogue gathers every named resource, then buildFactoryCabCatalogue keeps the
 * .wav files that pass isValidFactoryCabWav, names and numbers them with parseFactoryCabNumber,
 * and sorts them with sortFactoryCabs. The entries point at the embedded bytes rather than copying
 * them. clampFactoryCabIndex maps any stored index onto the 1-based range of the finished list.
 */
#include "FactoryCabs.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
uint32_t readLE32 (const unsigned char* p)
{
    // Little-endian, as RIFF stores every integer.
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint16_t readLE16 (const unsigned char* p)
{
    return (uint16_t) (p[0] | (p[1] << 8));
}

bool isValidFormatChunk (const unsigned char* body, uint32_t chunkSize)
{
    // The fields read below reach byte 16, so a shorter chunk is rejected before any of them is
    // read.
    if (chunkSize < 16)
        return false;

    const auto formatTag = readLE16 (body);
    const auto channels = readLE16 (body + 2);
    const auto sampleRate = readLE32 (body + 4);
    const auto bitsPerSample = readLE16 (body + 14);

    return (formatTag == 1 || formatTag == 3)
        && (channels == 1 || channels == 2)
        && sampleRate >= 8000 && sampleRate <= 384000
        && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
}
} // namespace

bool isValidFactoryCabWav (const void* data, size_t size)
{
    // 44 bytes is the smallest header with RIFF, "fmt " and "data" chunks: 12 + 24 + 8.
    if (data == nullptr || size < 44)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;

    // Offsets in 64 bits: a chunk size near 2^32 must not wrap past the bounds check.
    const uint64_t end = size;
    uint64_t pos = 12;
    bool formatSeen = false;
    bool dataSeen = false;

    // The chunk walk starts after the 12-byte RIFF header and goes on while an 8-byte chunk header
    // fits. The RIFF size field is never read; the given size bounds the walk.
    while (pos + 8 <= end)
    {
        const auto* header = bytes + pos;
        const uint32_t chunkSize = readLE32 (header + 4);
        const uint64_t body = pos + 8;

        // A chunk whose body would run past the end rejects the whole file.
        if (body + chunkSize > end)
            return false;

        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            if (! isValidFormatChunk (bytes + body, chunkSize))
                return false;
            formatSeen = true;
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            if (chunkSize == 0)
                return false;
            dataSeen = true;
        }

        // Unknown chunks are skipped. An odd size is padded: a 5-byte body puts the next header 6
        // bytes later.
        pos = body + chunkSize + (chunkSize & 1u);
    }

    return formatSeen && dataSeen;
}

int parseFactoryCabNumber (const juce::String& fileName)
{
    static const juce::String prefix ("Zyr Cab ");
    static const juce::String extension (".wav");

    if (! fileName.startsWithIgnoreCase (prefix) || ! fileName.endsWithIgnoreCase (extension))
        return INT_MAX;

    // Both searches ignore case, matching the checks above. Example: "zyr cab 12.WAV" yields "12".
    const auto start = fileName.indexOfIgnoreCase (prefix) + prefix.length();
    const auto stop = fileName.lastIndexOfIgnoreCase (extension);
    const auto number = fileName.substring (start, juce::jmax (start, stop)).trim();

    if (! number.containsOnly ("0123456789"))
        return INT_MAX;

    // Saturate instead of wrapping: an absurdly long number sorts with the
    // unnumbered names rather than somewhere arbitrary.
    int64_t value = 0;
    // Example: "007" builds 0, 0, 7 and gives 7.
    for (auto c : number)
    {
        value = value * 10 + (c - '0');
        if (value >= INT_MAX)
            return INT_MAX;
    }
    // A number of 0 becomes 1.
    return juce::jmax (1, (int) value);
}

void sortFactoryCabs (std::vector<FactoryCab>& cabs)
{
    // Stable, so equal keys keep resource order. Example: "Zyr Cab 2" sorts before "Zyr Cab 10",
    // and names with no number (INT_MAX) come last, in case-insensitive natural order.
    std::stable_sort (cabs.begin(), cabs.end(), [] (const FactoryCab& a, const FactoryCab& b)
    {
        if (a.cabNumber != b.cabNumber)
            return a.cabNumber < b.cabNumber;
        return a.name.compareNatural (b.name, false) < 0;
    });
}

std::vector<FactoryCab> buildFactoryCabCatalogue (const std::vector<FactoryCabSource>& files)
{
    std::vector<FactoryCab> cabs;

    for (const auto& file : files)
    {
        if (file.fileName == nullptr)
            continue;

        const juce::String fileName (juce::CharPointer_UTF8 (file.fileName));
        if (! fileName.endsWithIgnoreCase (".wav"))
            continue;

        if (file.data == nullptr || file.size <= 0)
            continue;

        if (! isValidFactoryCabWav (file.data, (size_t) file.size))
            continue;

        FactoryCab cab;
        cab.data = static_cast<const unsigned char*> (file.data);
        cab.size = (size_t) file.size;
        // Example: "Zyr Cab 3.wav" is named "Zyr Cab 3".
        cab.name = fileName.upToLastOccurrenceOf (".", false, false).trim();
        cab.cabNumber = parseFactoryCabNumber (fileName);
        cabs.push_back (std::move (cab));
    }

    sortFactoryCabs (cabs);
    return cabs;
}

const std::vector<FactoryCab>& getFactoryCabCatalogue()
{
    // A function-local static, so the build runs once and concurrent first calls wait for it.
    static const std::vector<FactoryCab> catalogue = []
    {
        std::vector<FactoryCabSource> files;
        files.reserve ((size_t) BinaryData::namedResourceListSize);

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const char* resourceName = BinaryData::namedResourceList[i];
            FactoryCabSource file;
            file.fileName = BinaryData::getNamedResourceOriginalFilename (resourceName);
            // Fills file.size with the resource's byte count.
            file.data = BinaryData::getNamedResource (resourceName, file.size);
            files.push_back (file);
        }

        return buildFactoryCabCatalogue (files);
    }();

    return catalogue;
}

int getNumFactoryCabs()
{
    return (int) getFactoryCabCatalogue().size();
}

int clampFactoryCabIndex (int index)
{
    // Example with 24 cabs: 0 gives 1, 30 gives 24. An empty catalogue still gives 1.
    if (index < 1)
        return 1;
    return juce::jmin (index, juce::jmax (1, getNumFactoryCabs()));
}
