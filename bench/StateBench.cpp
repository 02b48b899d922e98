#include "JoxtramAudioProcessor.h"
#include "StateDocument.h"

#include <benchmark/benchmark.h>

namespace
{
// A state as a session stores it, with a few settings away from their defaults.
juce::MemoryBlock savedState (JoxtramAudioProcessor& processor)
{
    for (const auto& [id, value] : { std::pair { "outputGain", 3.5f }, { "inputGain", -2.25f }, { "cab2Index", 5.0f },
                                     { "unmudThresh", -13.7f }, { "reverbRackMix", 40.0f } })
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The saved state with padding after its parameter entries, up to the given size: entries
// repeating one parameter (kind 0), or elements whose tag and attribute names are all
// different (kind 1; the framework's parser puts every new name into its global pool).
juce::MemoryBlock paddedState (const juce::MemoryBlock& saved, int kind, size_t targetBytes, int run = 0)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto insertAt = text.indexOf ("<zyrJOXTRAMUserIRState");

    juce::MemoryOutputStream padding;
    for (int i = 0; (size_t) text.getNumBytesAsUTF8() + padding.getDataSize() < targetBytes; ++i)
    {
        if (kind == 0)
            padding << "<PARAM id=\"inputGain\" value=\"" << (i % 24) << ".0\"/>";
        else
            padding << "<t" << run << "_" << i << " a" << run << "_" << i << "=\"1\" b" << run << "_" << i << "=\"1\"/>";
    }

    text = text.substring (0, insertAt) + padding.toString() + text.substring (insertAt);

    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Applying a stored state through setStateInformation: the saved state as it is (padding
// 0), and padded up to 64 KiB and 4 MiB (the size a preset file may have). With names
// that differ, each run has names of its own, as a new file would, and starts from a pool
// without the names of earlier runs: names the pool holds cost little, while each new
// name costs in proportion to the pool's size (the pool lets go of unused names every
// 30 seconds at most).
void applyStateBench (benchmark::State& state)
{
    const auto kind = (int) state.range (0);
    const auto paddedKiB = (size_t) state.range (1);

    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor source;
    const auto saved = savedState (source);
    auto blob = paddedKiB == 0 ? saved : paddedState (saved, kind, paddedKiB * 1024);

    JoxtramAudioProcessor processor;
    static int run = 0;
    for (auto _ : state)
    {
        if (kind == 1 && paddedKiB > 0)
        {
            state.PauseTiming();
            blob = paddedState (saved, kind, paddedKiB * 1024, ++run);
            juce::StringPool::getGlobalPool().garbageCollect();
            state.ResumeTiming();
        }

        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    state.counters["blob_bytes"] = (double) blob.getSize();
}

// The modified check's work after a state was applied: the comparable text of the
// current state, normalised as the check compares it.
void modifiedCheckBench (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor processor;
    const auto saved = savedState (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto _ : state)
        benchmark::DoNotOptimize (StateDocument::normaliseSnapshotText (processor.createComparableStateText()));
}
} // namespace

BENCHMARK (applyStateBench)->ArgNames ({ "kind", "padded_kib" })->Args ({ 0, 0 })->Args ({ 0, 64 })->Args ({ 1, 64 })->Args ({ 0, 4096 })->Args ({ 1, 4096 })->Unit (benchmark::kMillisecond);
BENCHMARK (modifiedCheckBench)->Unit (benchmark::kMicrosecond);
