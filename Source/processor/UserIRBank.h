#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace AmpCore
{
// The user's cabinet impulse responses. Replaced as a whole, never edited in place:
// a reader that holds the shared vector keeps it alive while a new one is published.
//
// Readers that tag work with the generation load the generation first and the vector
// second: replace() swaps the vector before it counts, so work built from an older
// vector can only ever carry an older generation and is rebuilt later.
class UserIRBank
{
public:
    struct IR
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 44100.0;
        juce::String name;
        juce::String path;
    };

    using Vector = std::vector<IR>;

    UserIRBank();

    // Publishes irs as the new bank. Returns false, leaving the current bank and the
    // generation as they were, when the new bank cannot be allocated.
    bool replace (Vector&& irs);

    std::shared_ptr<const Vector> load() const;
    int getGeneration() const noexcept { return generation.load(); }

    juce::StringArray copyPaths() const;
    juce::StringArray copyNames() const;

private:
    std::shared_ptr<const Vector> irs;
    std::atomic<int> generation { 0 };
};
} // namespace AmpCore

constexpr juce::int64 maxUserIRFileBytes = 3 * 1024 * 1024;
constexpr double maxUserIRSeconds = 3.0;
constexpr double maxUserIRSampleRate = 768000.0;
// One load (a chosen folder, a stored state, a preset) takes at most this many IRs and
// this many bytes of mono float samples, and looks at no more than this many files.
constexpr int maxUserIRCount = 512;
constexpr juce::int64 maxUserIRTotalBytes = 256 * 1024 * 1024;
constexpr int maxUserIRCandidates = 1000;

struct UserIRLoadLimits
{
    juce::int64 maxFileBytes = maxUserIRFileBytes;
    double maxSeconds = maxUserIRSeconds;
    int maxCount = maxUserIRCount;
    juce::int64 maxTotalBytes = maxUserIRTotalBytes;
};

// What became of the files of one load. Every file that is not loaded counts exactly
// once, under the first reason found.
struct UserIRLoadCounts
{
    int loaded = 0, tooLong = 0, badSize = 0, unreadable = 0, overLimit = 0;
    juce::int64 totalBytes = 0; // 4 bytes per mono sample of the loaded IRs

    int skipped() const noexcept { return tooLong + badSize + unreadable + overLimit; }
};

struct UserIRBankBuildResult
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    juce::StringArray loadedPaths;
    std::vector<int> loadedFrom; // for each IR, the 0-based position of its path in the list given
    UserIRLoadCounts counts;
    bool cancelled = false;
};

// Reads the named files, in order, on the calling thread. Files that cannot be used are
// skipped and counted: missing, relative, not a regular file, empty or larger than the
// limit (bad size); longer than the limit (too long); a WAV or AIFF header that fails
// checkUserIRHeader (UserIRHeader.h), no reader, a rate, channel count or length out of
// bounds, a failed read, non-finite samples or all zeros (unreadable); beyond the count
// or the sample budget (over limit). No reader sees a file's bytes before its header has
// been checked, and nothing is allocated for it before the header fits the budget.
//
// With a cancel flag the load stops as soon as it is seen set (before each file, after
// the header, before and after reading), returning what it has with cancelled set.
// beforeFile, when given, runs before each file with its position (tests use it).
UserIRBankBuildResult loadUserIRFiles (const juce::StringArray& paths, const UserIRLoadLimits& limits,
                                       const std::atomic<bool>* cancel = nullptr,
                                       const std::function<void (int)>& beforeFile = {});

// The user IRs a stored state or preset lists: the same loader and limits, over at most
// the first maxUserIRCandidates paths.
UserIRBankBuildResult buildUserIRBank (const juce::StringArray& paths);
