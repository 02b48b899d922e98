#pragma once

#include "FactoryPresets.h"
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <map>

// Points HOME (and with it the application-data folder and the preset folder) at a
// fresh folder of its own for the life of one test, then puts the old HOME back.
class ScopedTestHome
{
public:
    ScopedTestHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
          folder (juce::File::createTempFile ("joxtram-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTestHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& get() const { return folder; }

private:
    juce::String previous;
    juce::File folder;
};

inline juce::MemoryBlock saveState (JoxtramAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (JoxtramAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Parameters by id, each with its value in the parameter's own units.
using Settings = std::vector<std::pair<const char*, float>>;

// The state of a fresh instance given these settings.
inline juce::MemoryBlock stateOf (const Settings& settings)
{
    JoxtramAudioProcessor source;
    for (const auto& [id, value] : settings)
        setParameter (source, id, value);
    return saveState (source);
}

// A factory preset's file, as the program carries it.
inline juce::MemoryBlock factoryPreset (const juce::String& fileName)
{
    for (const auto& entry : listEmbeddedResourcesWithExtension (".zyr"))
        if (entry.sourceFileName == fileName)
            return { entry.data, (size_t) entry.size };
    ADD_FAILURE() << "no factory preset " << fileName;
    return {};
}

inline std::unique_ptr<juce::XmlElement> decodeState (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock encodeState (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock blobWithHeader (juce::uint32 magic, juce::uint32 length, const juce::String& text, bool terminator = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (terminator)
        out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock textBlob (const juce::String& text)
{
    return blobWithHeader (0x21324356, (juce::uint32) text.getNumBytesAsUTF8(), text);
}

// Every parameter's raw value by id.
inline std::map<juce::String, float> parameterValues (JoxtramAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

inline float rawValue (JoxtramAudioProcessor& p, const juce::String& id)
{
    auto* value = p.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : -12345.0f;
}

// Runs the processor's pending asynchronous update (modified check, change message).
inline void flushProcessor (JoxtramAudioProcessor& p)
{
    ProcessorTestAccess (p).handleAsyncUpdateNow();
}

// A short decaying mono impulse response written as a 24-bit WAV file.
inline bool writeTestIR (const juce::File& file, double sampleRate = 48000.0, int length = 256, float sign = 1.0f)
{
    file.deleteFile();
    juce::AudioBuffer<float> ir (1, length);
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, sign * 0.8f * std::pow (0.97f, (float) i) * (i % 2 == 0 ? 1.0f : -0.5f));

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (ir, 0, length);
}
