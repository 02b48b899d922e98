#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// Where the cab slots find their impulse responses. The slots ask only when they build a
// kernel (message thread, or audio stopped), never while they process.
class CabIRSource
{
public:
    virtual ~CabIRSource() = default;

    // A factory response as an embedded audio file (static lifetime). Empty when there
    // is none: the slot then passes the signal through.
    struct FactoryResponse
    {
        const void* fileData = nullptr;
        size_t fileSize = 0;

        bool isEmpty() const noexcept { return fileData == nullptr || fileSize == 0; }
    };

    // Factory responses are numbered from 1; the number never changes once asked.
    virtual int getNumFactoryResponses() const = 0;
    virtual FactoryResponse getFactoryResponse (int index) const = 0;

    // Counts every change of the user responses. Read it before copying a response, so
    // that a change made meanwhile shows up as a newer count on the next look.
    virtual int getUserGeneration() const noexcept = 0;

    // Copies the first channel of user response `index` (from 1) into `mono` with its
    // sample rate (unchecked). False, leaving both as they were, when there is no such
    // response or it is empty. May throw std::bad_alloc.
    virtual bool copyUserResponse (int index, juce::AudioBuffer<float>& mono, double& sampleRate) const = 0;
};
