#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace AmpCore
{
// The user's cabinet impulse responses. Replaced as a whole, never edited in place:
// a reader that holds the shared vector keeps it alive while a new one is published.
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

    void replace (Vector&& irs);

    std::shared_ptr<const Vector> load() const;
    int getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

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

UserIRBankBuildResult buildUserIRBank (const juce::StringArray& paths);
