#pragma once

// User IR files built byte by byte, for the tests of what the loader does with headers and
// chunks no program writes: WAV (RIFF and RF64) and AIFF (AIFF and AIFC) files from their
// chunks, loads on a thread of their own with a bound on their time (and a measure of
// their memory), and the sound a processor makes with what loaded.
#include "CabTestSupport.h"
#include "TestSupport.h"
#include "UserIRBank.h"

#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <thread>

namespace irfiles
{
using Bytes = juce::MemoryBlock;

// One chunk: its tag, a declared size (the body's own size unless given) and the body,
// padded to an even length as both containers do.
inline Bytes chunk (const char* tag, const Bytes& body, bool bigEndian, std::optional<juce::uint32> declared = {})
{
    juce::MemoryOutputStream out;
    out.write (tag, 4);
    const auto size = declared.value_or ((juce::uint32) body.getSize());
    if (bigEndian)
        out.writeIntBigEndian ((int) size);
    else
        out.writeInt ((int) size);
    out.write (body.getData(), body.getSize());
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

inline Bytes join (std::initializer_list<Bytes> parts)
{
    juce::MemoryOutputStream out;
    for (const auto& part : parts)
        out.write (part.getData(), part.getSize());
    return out.getMemoryBlock();
}

inline Bytes riff (std::initializer_list<Bytes> chunks, const char* magic = "RIFF")
{
    const auto body = join (chunks);
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt ((int) (4 + body.getSize()));
    out.write ("WAVE", 4);
    out.write (body.getData(), body.getSize());
    return out.getMemoryBlock();
}

inline Bytes wavFmt (int formatTag, int channels, juce::uint32 rate, int bits)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (juce::uint32) (channels * bits / 8)));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

// WAVE_FORMAT_EXTENSIBLE with the sample format's GUID (its first four bytes given).
inline Bytes wavFmtExtensible (int channels, juce::uint32 rate, int bits, juce::uint32 guidStart)
{
    juce::MemoryOutputStream out;
    const auto plain = wavFmt (0xfffe, channels, rate, bits);
    out.write (plain.getData(), plain.getSize());
    out.writeShort (22);
    out.writeShort ((short) bits);
    out.writeInt (0);
    out.writeInt ((int) guidStart);
    const juce::uint8 tail[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    out.write (tail, sizeof (tail));
    return out.getMemoryBlock();
}

// Sample bytes that are never all zero and decode to finite values in any format.
inline Bytes sampleBytes (size_t count)
{
    Bytes bytes (count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (char) (0x10 + (i % 7));
    return bytes;
}

inline Bytes floats (size_t count, float value)
{
    juce::MemoryOutputStream out;
    for (size_t i = 0; i < count; ++i)
        out.writeFloat (value);
    return out.getMemoryBlock();
}

inline Bytes wav (int formatTag, int channels, juce::uint32 rate, int bits, const Bytes& data)
{
    return riff ({ chunk ("fmt ", wavFmt (formatTag, channels, rate, bits), false), chunk ("data", data, false) });
}

// An RF64 file: the real sizes in a ds64 chunk, the 32-bit ones set to all ones.
inline Bytes rf64 (int channels, juce::uint32 rate, int bits, const Bytes& data, juce::int64 ds64DataBytes)
{
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 ((juce::int64) (4 + 36 + 24 + 8 + data.getSize()));
    ds64.writeInt64 (ds64DataBytes);
    ds64.writeInt64 (0);
    ds64.writeInt (0);

    const auto body = join ({ chunk ("ds64", ds64.getMemoryBlock(), false), chunk ("fmt ", wavFmt (1, channels, rate, bits), false),
                              chunk ("data", data, false, 0xffffffffu) });
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write (body.getData(), body.getSize());
    return out.getMemoryBlock();
}

// An 80-bit extended float holding a whole number of hertz.
inline Bytes extended (juce::uint32 hertz)
{
    juce::MemoryOutputStream out;
    int exponent = 31;
    while (exponent > 0 && (hertz & (1u << exponent)) == 0)
        --exponent;
    out.writeShortBigEndian ((short) (16383 + exponent));
    out.writeInt64BigEndian ((juce::int64) ((juce::uint64) hertz << (63 - exponent)));
    return out.getMemoryBlock();
}

inline Bytes aiffComm (int channels, juce::uint32 frames, int bits, const Bytes& rate, const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);
    out.write (rate.getData(), rate.getSize());
    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeShort (0); // an empty name
    }
    return out.getMemoryBlock();
}

inline Bytes aiffSsnd (const Bytes& data, juce::int32 offset = 0)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (offset);
    out.writeIntBigEndian (0);
    out.write (data.getData(), data.getSize());
    return out.getMemoryBlock();
}

inline Bytes form (const char* type, std::initializer_list<Bytes> chunks)
{
    const auto body = join (chunks);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + body.getSize()));
    out.write (type, 4);
    out.write (body.getData(), body.getSize());
    return out.getMemoryBlock();
}

inline Bytes aiff (int channels, juce::uint32 frames, int bits, juce::uint32 rate, const Bytes& data)
{
    return form ("AIFF", { chunk ("COMM", aiffComm (channels, frames, bits, extended (rate)), true),
                           chunk ("SSND", aiffSsnd (data), true) });
}

// A load on a thread of its own: what it gave, and the bytes it took in allocations of
// 4 KiB and more (see ScopedLargeAllocations; a limit refuses those past it).
struct BoundedLoad
{
    UserIRBankBuildResult result;
    int64_t largeAllocationBytes = 0;
};

// Waits at most `bound`: a load that hangs fails the test instead of stopping the whole
// run (its thread is left behind, holding only its own copies).
inline std::optional<BoundedLoad> loadMeasured (const juce::StringArray& paths, std::chrono::seconds bound,
                                                int64_t memoryLimit = -1)
{
    auto promise = std::make_shared<std::promise<BoundedLoad>>();
    auto future = promise->get_future();
    std::thread ([promise, paths, memoryLimit]
    {
        BoundedLoad load;
        {
            ScopedLargeAllocations large (memoryLimit);
            load.result = buildUserIRBank (paths);
            load.largeAllocationBytes = large.bytes();
        }
        promise->set_value (std::move (load));
    }).detach();

    if (future.wait_for (bound) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

inline std::optional<UserIRBankBuildResult> loadWithin (const juce::StringArray& paths, std::chrono::seconds bound)
{
    auto load = loadMeasured (paths, bound);
    if (! load.has_value())
        return std::nullopt;
    return std::move (load->result);
}

struct RenderedOutput
{
    bool finite = true;
    double energy = 0.0;
};

inline RenderedOutput renderSine (JoxtramAudioProcessor& p, int blocks)
{
    RenderedOutput out;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fillSine (buffer, 110.0, 48000.0, 0.3f, b * 256);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                out.finite = out.finite && std::isfinite (s);
                out.energy += (double) s * s;
            }
    }
    return out;
}
// A test that writes its files into a temporary folder of its own.
class CraftedFilesTest : public JuceTest
{
protected:
    TempFolder temp;

    // The file's full path.
    juce::String write (const juce::String& name, const Bytes& bytes)
    {
        EXPECT_TRUE (writeBytes (temp.file (name), bytes));
        return temp.file (name).getFullPathName();
    }
};
} // namespace irfiles
