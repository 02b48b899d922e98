#pragma once

#include "BenchTone.h"
#include "EverythingOn.h"
#include "JoxtramAudioProcessor.h"

// The processor as the whole-chain and stage benchmarks measure it: stereo at the given
// rate and block size, with its defaults or every stage on, fed with the benchmarks' tone
// for a second and a half first (the start's fades, warm-ups and clearing of the delay
// lines are not what a block costs while playing, and neither is the delay's wait for its
// first echo, which with a quarter of a second still ran through the measurement).
struct ProcessorRig
{
    ProcessorRig (double sampleRate, int block, bool everything)
        : buffer (2, block), tone (sampleRate), blockSize (block)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (everything)
            switchEverythingOn (processor);

        for (int done = 0; done < (int) (1.5 * sampleRate); done += blockSize)
        {
            fill();
            processor.processBlock (buffer, midi);
        }
    }

    ~ProcessorRig() { processor.releaseResources(); }

    // The next block of the tone, on both channels.
    void fill()
    {
        tone.fill (buffer.getWritePointer (0), blockSize);
        buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    BenchTone tone;
    int blockSize;
};
