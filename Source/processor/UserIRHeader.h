#pragma once

#include <juce_core/juce_core.h>

// The header of a user impulse-response file, read from the file's bytes before any
// framework reader sees them. JUCE's WAV and AIFF readers trust their headers: a frame
// of 0 bytes divides by zero while reading, a frame larger than their 5760-byte buffer
// never advances, and sizes past the end of the file are read as they stand. So a WAV
// or AIFF file is walked here first, chunk by chunk, the way those readers walk it, and
// refused unless what the reader will use is something it decodes and the file holds.
//
// The readers also parse every metadata chunk they know while they open a file (XML in
// "iXML" and "axml", label lists, broadcast, cue and sampler chunks), and some of those
// parsers recurse without bound or step through a chunk in quadratic time. A reader is
// therefore never given the file itself: it gets soundOnlyImage, a file of the same
// kind holding just the format chunk and the frames the walk found.

// Channels of the largest file taken for an IR (only the first two are ever used).
constexpr int maxUserIRChannels = 8;
// The lowest rate audio is recorded at (telephone band). An IR is played at the session's
// rate, so one recorded far below it becomes seconds of near-DC from a handful of samples.
constexpr double minUserIRSampleRate = 8000.0;
// JUCE's WAV and AIFF readers decode through a buffer of this many bytes, whole frames
// at a time: a larger frame fits no times and the read never ends.
constexpr int maxUserIRBytesPerFrame = 480 * 3 * 4;

enum class UserIRContainer
{
    wav,   // starts with "RIFF" or "RF64": only JUCE's WAV reader may open it
    aiff,  // starts with "FORM": only JUCE's AIFF reader may open it
    other  // anything else: the other readers (FLAC, Ogg Vorbis) decide
};

struct UserIRHeader
{
    UserIRContainer container = UserIRContainer::other;
    // A WAV or AIFF file whose header passed every check; always true for other files,
    // which the check does not read.
    bool accepted = false;

    // What the WAV or AIFF reader will report for an accepted file.
    int channels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    juce::int64 frames = 0;

    // Where an accepted WAV or AIFF file keeps what the reader decodes: the body of its
    // format ("fmt ") or common ("COMM") chunk, of which the reader reads formatBytes,
    // and the first byte of the first frame.
    juce::int64 formatStart = 0;
    int formatBytes = 0;
    juce::int64 soundStart = 0;

    juce::int64 bytesPerFrame() const noexcept { return (juce::int64) channels * bitsPerSample / 8; }
};

// Reads the header of a file held in memory. Linear in the file's size: each step of the
// chunk walk moves forward by at least one chunk header and never past the end.
UserIRHeader checkUserIRHeader (const void* data, size_t size);

// The accepted WAV or AIFF file held in data, rebuilt with nothing but its format chunk
// and its frames: a RIFF file with "fmt " and "data", or a FORM file of the same type
// with "COMM" and "SSND". The framework's reader takes from it exactly the format, the
// length and the samples it would take from the whole file, and meets no other chunk.
// Empty when the header is not an accepted WAV or AIFF one. May throw std::bad_alloc.
juce::MemoryBlock soundOnlyImage (const void* data, size_t size, const UserIRHeader& header);
