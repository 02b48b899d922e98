#pragma once

#include "TestSupport.h"

#include "AmpChannelState.h"
#include "AmpStageSettings.h"
#include "CabIRLibrary.h"
#include "CabIRSlot.h"
#include "FactoryCabs.h"
#include "UserIRBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <initializer_list>
#include <vector>

// Friend of CabIRSlot: the hand-over's internals.
struct CabIRSlotTestAccess
{
    static bool hasPendingKernel (const CabIRSlot& s) { return s.pendingKernel.load() != nullptr; }
    static bool isCrossfading (const CabIRSlot& s) { return s.activeCrossfadeLength > 0; }
    static int crossfadeLength (const CabIRSlot& s) { return s.crossfadeLength; }
    static int crossfadePosition (const CabIRSlot& s) { return s.crossfadePosition; }
    static bool hasActiveKernel (const CabIRSlot& s) { return s.hasActiveKernel.load(); }
    static bool loadedIsUser (const CabIRSlot& s) { return s.loadedIsUser; }
    static int loadedFactoryIndex (const CabIRSlot& s) { return s.loadedFactoryIndex; }

    static std::unique_ptr<CabIRKernel> buildUserKernel (CabIRSlot& s, int index)
    {
        return s.buildUserKernel (index, s.userChangeCounter.load(), 0);
    }

    static void publish (CabIRSlot& s, std::unique_ptr<CabIRKernel> kernel) { s.publishKernel (std::move (kernel)); }

    // Puts a record straight into the hand-over slot, bypassing publishKernel's checks.
    static void putPending (CabIRSlot& s, CabIRKernel* kernel) { delete s.pendingKernel.exchange (kernel); }
    static void freeRetired (CabIRSlot& s) { s.freeRetiredKernels(); }
};

// The cabinet section fed from a snapshot, as the chain feeds it.
inline void applyCabinetParameters (CabinetSection& section, const ProcessParams& p, double rate)
{
    section.update (AmpStageSettings::cabinetSection (p), rate);
}

inline void processCabinets (CabinetSection& section, juce::AudioBuffer<float>& buffer, const ProcessParams& p)
{
    section.process (buffer.getWritePointer (0), buffer.getNumSamples(), AmpStageSettings::cabinetSection (p));
}

// A folder under the system's temporary folder, removed with everything in it. The name is
// unique across processes: tests run in parallel, and two that picked the same "next free"
// name would share the folder until the first one removed it.
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("joxtram-ir-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// Writes the channels (equal lengths) as a WAV or AIFF file chosen by the extension.
inline bool writeAudioFile (const juce::File& file, const std::vector<std::vector<float>>& channels,
                            double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto* stream = new juce::FileOutputStream (file);
    if (! stream->openedOk())
    {
        delete stream;
        return false;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, rate, (unsigned int) channels.size(),
                                                                             bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return false;
    }

    const auto n = channels.empty() ? 0 : (int) channels[0].size();
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), n);
}

inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// One bank entry made in memory.
inline AmpCore::UserIRBank::IR makeIR (std::initializer_list<float> samples, double rate, const juce::String& name)
{
    AmpCore::UserIRBank::IR ir;
    ir.buffer.setSize (1, (int) samples.size());
    int i = 0;
    for (auto s : samples)
        ir.buffer.setSample (0, i++, s);
    ir.sampleRate = rate;
    ir.name = name;
    ir.path = "/irs/" + name + ".wav";
    return ir;
}

inline AmpCore::UserIRBank::Vector makeBank (std::initializer_list<std::initializer_list<float>> irs, double rate)
{
    AmpCore::UserIRBank::Vector bank;
    int k = 1;
    for (const auto& samples : irs)
        bank.push_back (makeIR (samples, rate, "IR " + juce::String (k++)));
    return bank;
}

// A user's cabinet response of the given length: noise dying away exponentially, 60 dB
// down at its end (a room captured with the cabinet).
inline AmpCore::UserIRBank::Vector longUserResponse (double seconds)
{
    constexpr double rate = 48000.0;
    AmpCore::UserIRBank::IR ir;
    const auto n = (int) (seconds * rate);
    ir.buffer.setSize (1, n);
    juce::Random random (3);
    for (int i = 0; i < n; ++i)
        ir.buffer.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-6.9 * i / n));
    ir.sampleRate = rate;
    ir.name = "Long";
    ir.path = "/irs/Long.wav";
    AmpCore::UserIRBank::Vector bank;
    bank.push_back (std::move (ir));
    return bank;
}
