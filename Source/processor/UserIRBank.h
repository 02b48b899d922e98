#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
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

struct UserIRBankBuildResult
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    juce::StringArray loadedPaths;
};

// Reads the named files on the calling thread. Files that cannot be used are skipped:
// missing, relative, not a regular file, larger than maxUserIRFileBytes, longer than
// maxUserIRSeconds, a header that promises more samples than the file holds, no
// reader, a failed read, non-finite samples or all zeros.
UserIRBankBuildResult buildUserIRBank (const juce::StringArray& paths);

constexpr juce::int64 maxUserIRFileBytes = 3 * 1024 * 1024;
constexpr double maxUserIRSeconds = 3.0;
constexpr double maxUserIRSampleRate = 768000.0;
