#include "UserIRHeader.h"

#include "UserIRBank.h"

#include <cstring>

namespace
{
// Bounds-checked reads of the file's bytes. Positions are 64-bit and never wrap: every
// size from the file is compared with what is left before it is added to a position.
struct Bytes
{
    const juce::uint8* data;
    juce::int64 size;

    bool has (juce::int64 pos, juce::int64 count) const noexcept
    {
        return pos >= 0 && count >= 0 && pos <= size && count <= size - pos;
    }

    bool tagAt (juce::int64 pos, const char* tag) const noexcept
    {
        return has (pos, 4) && std::memcmp (data + pos, tag, 4) == 0;
    }

    bool allZeroFrom (juce::int64 pos) const noexcept
    {
        for (auto i = pos; i < size; ++i)
            if (data[i] != 0)
                return false;
        return true;
    }

    // Whether the chunk walk goes on at pos. A few bytes too short for a chunk header are
    // zero padding, which the readers take for an empty chunk and stop at, or anything
    // else, which is refused.
    enum class Walk { chunk, end, refused };
    Walk walkAt (juce::int64 pos) const noexcept
    {
        if (has (pos, 8))
            return Walk::chunk;
        return allZeroFrom (pos) ? Walk::end : Walk::refused;
    }

    // The callers check has() first.
    juce::uint16 le16 (juce::int64 pos) const noexcept { return juce::ByteOrder::littleEndianShort (data + pos); }
    juce::uint32 le32 (juce::int64 pos) const noexcept { return juce::ByteOrder::littleEndianInt (data + pos); }
    juce::uint64 le64 (juce::int64 pos) const noexcept { return juce::ByteOrder::littleEndianInt64 (data + pos); }
    juce::uint16 be16 (juce::int64 pos) const noexcept { return juce::ByteOrder::bigEndianShort (data + pos); }
    juce::uint32 be32 (juce::int64 pos) const noexcept { return juce::ByteOrder::bigEndianInt (data + pos); }
};

bool isOneOf (const Bytes& b, juce::int64 pos, std::initializer_list<const char*> tags) noexcept
{
    for (auto* tag : tags)
        if (b.tagAt (pos, tag))
            return true;
    return false;
}

// The rest of the checks, the same for both containers, on what the reader will use.
UserIRHeader finish (UserIRHeader h, juce::int64 dataStart, juce::int64 dataEnd, const Bytes& b)
{
    const auto bitsOk = h.floatingPoint ? h.bitsPerSample == 32
                                        : (h.bitsPerSample == 8 || h.bitsPerSample == 16
                                           || h.bitsPerSample == 24 || h.bitsPerSample == 32);
    if (! bitsOk || h.channels < 1 || h.channels > maxUserIRChannels)
        return h;

    if (! (h.sampleRate >= minUserIRSampleRate && h.sampleRate <= maxUserIRSampleRate))
        return h;

    // As the readers compute it.
    const auto bytesPerFrame = (juce::int64) h.channels * h.bitsPerSample / 8;
    if (bytesPerFrame < 1 || bytesPerFrame > maxUserIRBytesPerFrame)
        return h;

    // The frames the reader will read must lie inside the sound data, and the sound data
    // inside the file.
    if (h.frames < 1 || dataStart < 0 || dataEnd < dataStart || ! b.has (dataStart, dataEnd - dataStart)
        || h.frames > (dataEnd - dataStart) / bytesPerFrame)
        return h;

    h.soundStart = dataStart;
    h.accepted = true;
    return h;
}

//==============================================================================
// The walk of JUCE's WAV reader: chunks from offset 12 up to the end the RIFF (or ds64)
// size gives, each followed by a pad byte when its size is odd; the reader stops at an
// empty chunk of a kind it does not know. The last "fmt " and "data" it sees win there;
// here a second one of either, or "data" before "fmt ", is refused.
UserIRHeader checkWav (const Bytes& b)
{
    UserIRHeader h;
    h.container = UserIRContainer::wav;

    if (! b.has (0, 12) || ! b.tagAt (8, "WAVE"))
        return h;

    const auto rf64 = b.tagAt (0, "RF64");
    juce::uint64 riffEnd = 0;
    juce::int64 ds64DataLength = 0;
    juce::int64 pos = 12;

    if (rf64)
    {
        // The 64-bit sizes come first, in a "ds64" chunk the reader requires right there.
        if (! b.has (12, 8) || ! b.tagAt (12, "ds64"))
            return h;

        const auto length = (juce::int64) b.le32 (16);
        if (length < 28 || ! b.has (20, length))
            return h;

        riffEnd = b.le64 (20) + 8u; // unsigned, and wrapping, as the reader adds it
        ds64DataLength = (juce::int64) b.le64 (28);
        pos = 20 + length + (length & 1);
    }
    else
    {
        riffEnd = (juce::uint64) b.le32 (4) + 8u;
    }

    const auto end = riffEnd < (juce::uint64) b.size ? (juce::int64) riffEnd : b.size;

    int fmtChunks = 0, dataChunks = 0;
    juce::int64 dataStart = 0, dataLength = 0;

    while (pos < end)
    {
        const auto walk = b.walkAt (pos);
        if (walk == Bytes::Walk::refused)
            return h;
        if (walk == Bytes::Walk::end)
            break;

        const auto body = pos + 8;
        const auto declared = (juce::int64) b.le32 (pos + 4);
        const auto isData = b.tagAt (pos, "data");

        // An RF64 file's sound data is as long as its ds64 chunk says.
        const auto length = rf64 && isData && ds64DataLength > 0 ? ds64DataLength : declared;
        if (! b.has (body, length))
            return h;

        if (b.tagAt (pos, "fmt "))
        {
            if (++fmtChunks > 1 || dataChunks > 0 || length < 16)
                return h;

            const auto format = b.le16 (body);
            h.formatStart = body;
            h.formatBytes = format == 0xfffe ? 40 : 16; // what the reader reads of it
            h.channels = b.le16 (body + 2);
            h.sampleRate = (double) (juce::int32) b.le32 (body + 4);
            h.bitsPerSample = b.le16 (body + 14);

            if (format == 3)
            {
                h.floatingPoint = true;
            }
            else if (format == 0xfffe)
            {
                // WAVE_FORMAT_EXTENSIBLE: the sample format is a GUID behind the channel mask.
                if (length < 40)
                    return h;

                static constexpr juce::uint8 guidTail[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                static constexpr juce::uint8 ambisonic[] { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                           0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
                const auto* guid = b.data + body + 24;
                const auto tailMatches = std::memcmp (guid + 4, guidTail, sizeof (guidTail)) == 0;
                const auto data1 = b.le32 (body + 24);

                if (tailMatches && data1 == 3)
                    h.floatingPoint = true;
                else if (! (tailMatches && data1 == 1) && std::memcmp (guid, ambisonic, sizeof (ambisonic)) != 0)
                    return h;
            }
            else if (format != 1)
            {
                // Compressed formats, and Ogg Vorbis inside WAV, which the reader hands on.
                return h;
            }
        }
        else if (isData)
        {
            if (++dataChunks > 1 || fmtChunks == 0)
                return h;

            dataStart = body;
            dataLength = rf64 ? ds64DataLength : length;
        }
        else if (declared == 0 && ! isOneOf (b, pos, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML",
                                                      "LIST", "acid", "Trkn" }))
        {
            break;
        }

        pos = body + length + (length & 1);
    }

    if (fmtChunks != 1 || dataChunks != 1)
        return h;

    const auto bytesPerFrame = (juce::int64) h.channels * h.bitsPerSample / 8;
    h.frames = bytesPerFrame > 0 ? dataLength / bytesPerFrame : 0;
    return finish (h, dataStart, dataStart + dataLength, b);
}

//==============================================================================
// The walk of JUCE's AIFF reader: big-endian sizes, each chunk starting at an even
// offset, up to the end the FORM size gives; it stops at an unknown chunk once it has
// seen "FVER", "COMM" and "SSND", and at an "FVER" of another version. A second "COMM"
// or "SSND" would overwrite the first there; here it is refused, and so is "SSND" before
// "COMM", which the reader sizes with a frame size it has not read yet.
UserIRHeader checkAiff (const Bytes& b)
{
    UserIRHeader h;
    h.container = UserIRContainer::aiff;

    if (! b.has (0, 12) || ! (b.tagAt (8, "AIFF") || b.tagAt (8, "AIFC")))
        return h;

    const auto formEnd = 8 + (juce::int64) (juce::int32) b.be32 (4);
    const auto end = juce::jmin (formEnd, b.size);

    bool sawVersion = false, sawCommon = false, sawSound = false;
    juce::int64 dataStart = 0, dataEnd = 0;
    juce::int64 pos = 12;

    while (pos < end)
    {
        const auto walk = b.walkAt (pos);
        if (walk == Bytes::Walk::refused)
            return h;
        if (walk == Bytes::Walk::end)
            break;

        const auto body = pos + 8;
        const auto length = (juce::int64) b.be32 (pos + 4);
        if (! b.has (body, length))
            return h;

        if (b.tagAt (pos, "FVER"))
        {
            sawVersion = true;
            if (length < 4)
                return h;

            const auto version = b.be32 (body);
            if (version != 0 && version != 0xa2805140u)
                break;
        }
        else if (b.tagAt (pos, "COMM"))
        {
            // 18 bytes, or 22 and more with a compression type: the reader reads the type
            // whenever the chunk is longer than 18.
            if (sawCommon || length < 18 || (length > 18 && length < 22))
                return h;
            sawCommon = true;

            h.formatStart = body;
            h.formatBytes = length > 18 ? 22 : 18; // with the compression type, when there is one
            h.channels = b.be16 (body);
            h.frames = (juce::int32) b.be32 (body + 2);
            h.bitsPerSample = b.be16 (body + 6);

            // The rate is an 80-bit extended float; the reader takes only exponents that
            // give 2 to 2^30 and the top 32 bits of the mantissa, and so does this.
            const auto* rate = b.data + body + 8;
            if (rate[0] != 0x40 || rate[1] > 0x1c)
                return h;
            const auto mantissa = juce::ByteOrder::bigEndianInt (rate + 2);
            h.sampleRate = (double) (juce::int32) (mantissa >> (16414 - juce::ByteOrder::bigEndianShort (rate)));

            if (length > 18)
            {
                if (b.tagAt (body + 18, "fl32") || b.tagAt (body + 18, "FL32"))
                    h.floatingPoint = true;
                else if (! isOneOf (b, body + 18, { "NONE", "twos", "sowt" }))
                    return h;
            }
        }
        else if (b.tagAt (pos, "SSND"))
        {
            if (sawSound || ! sawCommon || length < 8)
                return h;
            sawSound = true;

            const auto offset = (juce::int64) (juce::int32) b.be32 (body);
            if (offset < 0 || offset > length - 8)
                return h;

            dataStart = body + 8 + offset;
            dataEnd = body + length;

            // The reader keeps the smaller of the common chunk's frame count and what the
            // whole chunk holds.
            const auto bytesPerFrame = ((juce::int64) h.channels * h.bitsPerSample) >> 3;
            h.frames = bytesPerFrame > 0 ? juce::jmin (h.frames, length / bytesPerFrame) : 0;
        }
        else if (! isOneOf (b, pos, { "MARK", "COMT", "INST", "basc", "cate" }) && sawVersion && sawCommon && sawSound)
        {
            break;
        }

        const auto chunkEnd = body + length;
        pos = chunkEnd + (chunkEnd & 1);
    }

    if (! sawCommon || ! sawSound)
        return h;

    return finish (h, dataStart, dataEnd, b);
}

//==============================================================================
// Writes the image's parts; the image is sized for them before anything is written.
struct ImageWriter
{
    juce::uint8* out;

    void tag (const char* t) noexcept { std::memcpy (out, t, 4); out += 4; }
    void le32 (juce::uint32 v) noexcept { for (int i = 0; i < 4; ++i) *out++ = (juce::uint8) (v >> (8 * i)); }
    void be32 (juce::uint32 v) noexcept { for (int i = 4; --i >= 0;) *out++ = (juce::uint8) (v >> (8 * i)); }
    void bytes (const juce::uint8* from, juce::int64 count) noexcept { std::memcpy (out, from, (size_t) count); out += count; }
    void zero (juce::int64 count) noexcept { std::memset (out, 0, (size_t) count); out += count; }
};
} // namespace

//==============================================================================
UserIRHeader checkUserIRHeader (const void* data, size_t size)
{
    const Bytes b { static_cast<const juce::uint8*> (data), (juce::int64) size };

    if (b.tagAt (0, "RIFF") || b.tagAt (0, "RF64"))
        return checkWav (b);

    if (b.tagAt (0, "FORM"))
        return checkAiff (b);

    UserIRHeader h;
    h.accepted = true;
    return h;
}

juce::MemoryBlock soundOnlyImage (const void* data, size_t size, const UserIRHeader& header)
{
    const Bytes b { static_cast<const juce::uint8*> (data), (juce::int64) size };
    const auto soundBytes = header.frames * header.bytesPerFrame();
    const auto pad = soundBytes & 1;

    if (! header.accepted || header.container == UserIRContainer::other || header.formatBytes <= 0
        || ! b.has (header.formatStart, header.formatBytes) || ! b.has (header.soundStart, soundBytes))
        return {};

    if (header.container == UserIRContainer::wav)
    {
        // RIFF, whatever the file was: an RF64 file's sizes fit 32 bits once its other
        // chunks are gone, as long as its frames do.
        const auto riffBytes = 4 + 8 + (juce::int64) header.formatBytes + 8 + soundBytes + pad;
        if (riffBytes > (juce::int64) 0xffffffffu - 8)
            return {};

        juce::MemoryBlock image ((size_t) (8 + riffBytes));
        ImageWriter w { static_cast<juce::uint8*> (image.getData()) };
        w.tag ("RIFF");
        w.le32 ((juce::uint32) riffBytes);
        w.tag ("WAVE");
        w.tag ("fmt ");
        w.le32 ((juce::uint32) header.formatBytes);
        w.bytes (b.data + header.formatStart, header.formatBytes);
        w.tag ("data");
        w.le32 ((juce::uint32) soundBytes);
        w.bytes (b.data + header.soundStart, soundBytes);
        w.zero (pad);
        return image;
    }

    // The common chunk carries the frame count the reader keeps (the smaller of its own
    // and what the sound chunk holds); the sound chunk holds exactly those frames, with
    // no offset.
    const auto formBytes = 4 + 8 + (juce::int64) header.formatBytes + 8 + 8 + soundBytes + pad;
    if (formBytes > 0x7fffffff - 8)
        return {};

    juce::MemoryBlock image ((size_t) (8 + formBytes));
    ImageWriter w { static_cast<juce::uint8*> (image.getData()) };
    w.tag ("FORM");
    w.be32 ((juce::uint32) formBytes);
    w.bytes (b.data + 8, 4); // "AIFF" or "AIFC"
    w.tag ("COMM");
    w.be32 ((juce::uint32) header.formatBytes);
    w.bytes (b.data + header.formatStart, 2);
    w.be32 ((juce::uint32) header.frames);
    w.bytes (b.data + header.formatStart + 6, header.formatBytes - 6);
    w.tag ("SSND");
    w.be32 ((juce::uint32) (8 + soundBytes));
    w.zero (8); // offset and block size
    w.bytes (b.data + header.soundStart, soundBytes);
    w.zero (pad);
    return image;
}
