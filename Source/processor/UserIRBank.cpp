#include "UserIRBank.h"

#include "UserIRHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <new>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace AmpCore
{
UserIRBank::UserIRBank()
    : irs (std::make_shared<const Vector>())
{
}

bool UserIRBank::replace (Vector&& newIrs)
{
    std::shared_ptr<const Vector> next;

    try
    {
        next = std::make_shared<const Vector> (std::move (newIrs));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // The old vector is released when `previous` goes out of scope, after the swap and
    // outside the shared pointer's lock; snapshot holders keep it alive meanwhile.
    auto previous = std::atomic_exchange (&irs, std::move (next));
    generation.fetch_add (1);
    return true;
}

std::shared_ptr<const UserIRBank::Vector> UserIRBank::load() const
{
    return std::atomic_load (&irs);
}

juce::StringArray UserIRBank::copyPaths() const
{
    // The snapshot is held for the whole loop: a concurrent replace() may drop the
    // bank's own reference at any moment.
    const auto snapshot = load();
    juce::StringArray result;
    for (const auto& ir : *snapshot)
        result.add (ir.path);
    return result;
}

juce::StringArray UserIRBank::copyNames() const
{
    // The snapshot is held for the whole loop: a concurrent replace() may drop the
    // bank's own reference at any moment.
    const auto snapshot = load();
    juce::StringArray result;
    for (const auto& ir : *snapshot)
        result.add (ir.name);
    return result;
}
} // namespace AmpCore

//==============================================================================
namespace
{
enum class FileOutcome { loaded, tooLong, badSize, unreadable, overLimit, cancelled };

bool isSet (const std::atomic<bool>* flag) noexcept { return flag != nullptr && flag->load(); }

// Reads a whole regular file into memory. FIFOs, sockets and device nodes are refused
// before they can block the caller, and nothing larger than the cap is read. A size the
// file system cannot give, 0 or above the cap is a bad size.
FileOutcome readRegularFile (const juce::String& fullPath, juce::int64 maxBytes, juce::MemoryBlock& out)
{
   #if JUCE_WINDOWS
    const juce::File file (fullPath);
    if (! file.existsAsFile())
        return FileOutcome::badSize;
    const auto size = file.getSize();
    if (size <= 0 || size > maxBytes)
        return FileOutcome::badSize;
    return file.loadFileAsData (out) && (juce::int64) out.getSize() == size ? FileOutcome::loaded : FileOutcome::unreadable;
   #else
    const auto* utf8 = fullPath.toRawUTF8();

    struct stat info {};
    if (::stat (utf8, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= 0 || (juce::int64) info.st_size > maxBytes)
        return FileOutcome::badSize;

    // Non-blocking, and checked again on the open descriptor: the path may have been
    // swapped for something else since the stat above.
    const auto fd = ::open (utf8, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FileOutcome::unreadable;

    auto outcome = FileOutcome::loaded;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= 0 || (juce::int64) info.st_size > maxBytes)
        outcome = FileOutcome::badSize;

    if (outcome == FileOutcome::loaded)
    {
        const auto size = (size_t) info.st_size;
        out.setSize (size, false);
        auto* dest = static_cast<char*> (out.getData());
        size_t got = 0;

        while (got < size)
        {
            const auto r = ::read (fd, dest + got, size - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += (size_t) r;
        }

        if (got != size)
            outcome = FileOutcome::unreadable;
    }

    ::close (fd);
    return outcome;
   #endif
}

// A reader for bytes whose header has been checked: a WAV or AIFF image goes only to its
// own reader, anything else only to the readers that are neither.
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const UserIRHeader& header,
                                                              const juce::MemoryBlock& bytes)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        const auto isWav = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;
        const auto isAiff = dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr;

        const auto wanted = header.container == UserIRContainer::wav    ? isWav
                          : header.container == UserIRContainer::aiff ? isAiff
                                                                      : ! isWav && ! isAiff;
        if (! wanted)
            continue;

        auto stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }

    return nullptr;
}

// Whether a WAV or AIFF reader took from the header what the check read there: any
// difference between the two walks refuses the file rather than trusting either.
bool readerMatchesHeader (const juce::AudioFormatReader& reader, const UserIRHeader& header)
{
    if (header.container == UserIRContainer::other)
        return true;

    return (juce::int64) reader.numChannels == header.channels
        && (juce::int64) reader.bitsPerSample == header.bitsPerSample
        && reader.usesFloatingPointData == header.floatingPoint
        && reader.sampleRate == header.sampleRate
        && reader.lengthInSamples == header.frames;
}

bool allFinite (const float* data, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (data[i]))
            return false;
    return true;
}

// One file into one mono bank entry. totalBytes is what the load has taken so far.
FileOutcome loadUserIR (juce::AudioFormatManager& formats, const juce::String& path, const UserIRLoadLimits& limits,
                        juce::int64 totalBytes, const std::atomic<bool>* cancel, AmpCore::UserIRBank::IR& result)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return FileOutcome::badSize;

    const juce::File file (path);
    const auto fullPath = file.getFullPathName();
    if (fullPath.isEmpty())
        return FileOutcome::badSize;

    juce::MemoryBlock bytes;
    const auto read = readRegularFile (fullPath, limits.maxFileBytes, bytes);
    if (read != FileOutcome::loaded)
        return read;

    // Before any reader sees the bytes: the readers size and read what the header says.
    const auto header = checkUserIRHeader (bytes.getData(), bytes.getSize());
    if (! header.accepted)
        return FileOutcome::unreadable;

    // A WAV or AIFF reader gets the format and the frames alone, never the file's other
    // chunks, whose parsers the file's bytes could drive into deep recursion or
    // quadratic work. The file's own bytes are let go here.
    if (header.container != UserIRContainer::other)
    {
        bytes = soundOnlyImage (bytes.getData(), bytes.getSize(), header);
        if (bytes.isEmpty())
            return FileOutcome::unreadable;
    }

    const auto reader = createCheckedReader (formats, header, bytes);
    if (reader == nullptr || ! readerMatchesHeader (*reader, header))
        return FileOutcome::unreadable;

    if (isSet (cancel))
        return FileOutcome::cancelled;

    const auto rate = reader->sampleRate;
    const auto channels = (juce::int64) reader->numChannels;
    const auto length = reader->lengthInSamples;

    // The same bounds for every format; a WAV or AIFF file's length has been checked
    // against the file already.
    if (! (rate >= minUserIRSampleRate) || ! (rate <= maxUserIRSampleRate) || channels < 1 || channels > maxUserIRChannels
        || length < 1)
        return FileOutcome::unreadable;

    if ((double) length > limits.maxSeconds * rate)
        return FileOutcome::tooLong;

    // The caps above keep n far below 2^31 - 1.
    const auto n = (int) length;
    if (totalBytes + 4 * (juce::int64) n > limits.maxTotalBytes)
        return FileOutcome::overLimit;

    // Only the first two channels are ever read.
    const auto readChannels = (int) juce::jmin ((juce::int64) 2, channels);
    juce::AudioBuffer<float> raw (readChannels, n);
    raw.clear();

    if (isSet (cancel))
        return FileOutcome::cancelled;

    if (! reader->read (raw.getArrayOfWritePointers(), readChannels, 0, n))
        return FileOutcome::unreadable;

    if (isSet (cancel))
        return FileOutcome::cancelled;

    for (int ch = 0; ch < readChannels; ++ch)
        if (! allFinite (raw.getReadPointer (ch), n))
            return FileOutcome::unreadable;

    juce::AudioBuffer<float> mono (1, n);
    if (readChannels == 1)
    {
        mono.copyFrom (0, 0, raw, 0, 0, n);
    }
    else
    {
        auto* dest = mono.getWritePointer (0);
        const auto* left = raw.getReadPointer (0);
        const auto* right = raw.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            dest[i] = (left[i] + right[i]) * 0.5f;
    }

    if (! allFinite (mono.getReadPointer (0), n))
        return FileOutcome::unreadable;

    const auto range = juce::FloatVectorOperations::findMinAndMax (mono.getReadPointer (0), n);
    if (range.getStart() == 0.0f && range.getEnd() == 0.0f)
        return FileOutcome::unreadable;

    result.buffer = std::move (mono);
    result.sampleRate = rate;
    result.name = juce::File (fullPath).getFileNameWithoutExtension();
    result.path = fullPath;
    return FileOutcome::loaded;
}
} // namespace

UserIRBankBuildResult loadUserIRFiles (const juce::StringArray& paths, const UserIRLoadLimits& limits,
                                       const std::atomic<bool>* cancel, const std::function<void (int)>& beforeFile)
{
    UserIRBankBuildResult result;
    auto& counts = result.counts;

    // Nothing is thrown to the caller: without memory for the readers nothing loads.
    juce::AudioFormatManager formats;
    try
    {
        formats.registerBasicFormats();
    }
    catch (...)
    {
        counts.unreadable = paths.size();
        return result;
    }

    for (int i = 0; i < paths.size(); ++i)
    {
        if (beforeFile)
            beforeFile (i);

        if (isSet (cancel))
        {
            result.cancelled = true;
            break;
        }

        // Beyond the count nothing is opened: the file counts once whatever it holds.
        if (counts.loaded >= limits.maxCount)
        {
            ++counts.overLimit;
            continue;
        }

        auto outcome = FileOutcome::unreadable;

        // A file that cannot be allocated or decoded is skipped like an unreadable one.
        try
        {
            AmpCore::UserIRBank::IR ir;
            outcome = loadUserIR (formats, paths[i], limits, counts.totalBytes, cancel, ir);

            if (outcome == FileOutcome::loaded)
            {
                const auto bytes = 4 * (juce::int64) ir.buffer.getNumSamples();
                result.irs.push_back (std::move (ir));
                result.loadedFrom.push_back (i);
                result.loadedPaths.add (result.irs.back().path);
                counts.totalBytes += bytes;
                ++counts.loaded;
            }
        }
        catch (...)
        {
            // Keep the lists paired: the path, added last, is all that can be missing here.
            if (result.irs.size() > (size_t) result.loadedPaths.size())
                result.irs.pop_back();
            if (result.loadedFrom.size() > (size_t) result.loadedPaths.size())
                result.loadedFrom.pop_back();
            outcome = FileOutcome::unreadable;
        }

        switch (outcome)
        {
            case FileOutcome::loaded:     break;
            case FileOutcome::tooLong:    ++counts.tooLong; break;
            case FileOutcome::badSize:    ++counts.badSize; break;
            case FileOutcome::unreadable: ++counts.unreadable; break;
            case FileOutcome::overLimit:  ++counts.overLimit; break;
            case FileOutcome::cancelled:  result.cancelled = true; break;
        }

        if (result.cancelled)
            break;
    }

    return result;
}

UserIRBankBuildResult buildUserIRBank (const juce::StringArray& paths)
{
    // A stored list longer than any bank could be is cut before a file is looked at.
    juce::StringArray considered;
    considered.addArray (paths, 0, juce::jmin (paths.size(), maxUserIRCandidates));
    return loadUserIRFiles (considered, {});
}
