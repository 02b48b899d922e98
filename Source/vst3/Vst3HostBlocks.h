#pragma once

#include "../processor/PlayableSetup.h"

// Included by the plug-in's VST3 wrapper (see cmake/Vst3Wrapper.cmake), after the VST3 SDK
// and JUCE's VST3 helpers.
//
// JUCE's wrapper copies each host block into buffers it sized with setupProcessing's
// maxSamplesPerBlock before the processor sees a sample. A host should never pass more,
// but some do, and the copy would then run past those buffers; a maximum of 0 or less
// sized them for nothing at all, and a large one made them (and the processor's own) cost
// memory in proportion. In the copy those buffers and the processor are prepared for the
// piece size (playableSetup::pieceSize: the declared maximum, up to 4096 samples), and a
// longer block goes through the wrapper in pieces of at most that size, each piece a view
// of the host's own channels (nothing is copied or allocated). The parameter changes and
// the context of the host block are taken once, before the first piece, as for any block.
// A block of a negative length is not played.
namespace joxtram_vst3
{
inline constexpr int maxPieceBuses = 4, maxPieceChannels = 32;

// setupProcessing refuses a rate the processor cannot play.
inline bool isPlayableRate (double rate) noexcept
{
    return playableSetup::isPlayableRate (rate);
}

// The block size the wrapper's buffers and the processor are prepared for, from the
// maximum the host declared.
inline int pieceSize (int declaredMaximum) noexcept
{
    return playableSetup::pieceSize (declaredMaximum);
}

template <typename Sample>
auto& channelsOf (Steinberg::Vst::AudioBusBuffers& bus)
{
    return juce::getAudioBusPointer (juce::detail::Tag<Sample> {}, bus);
}

template <typename Sample>
void clearOutputs (Steinberg::Vst::ProcessData& data)
{
    for (Steinberg::int32 bus = 0; bus < data.numOutputs; ++bus)
        if (auto** channels = channelsOf<Sample> (data.outputs[bus]))
            for (Steinberg::int32 ch = 0; ch < data.outputs[bus].numChannels; ++ch)
                if (channels[ch] != nullptr)
                    std::fill (channels[ch], channels[ch] + data.numSamples, Sample {});
}

template <typename Sample, typename Process>
void processInPieces (Steinberg::Vst::ProcessData& data, int declaredMaximum, Process&& process)
{
    using Steinberg::Vst::AudioBusBuffers;

    if (data.numSamples < 0)
        return;

    const auto maxSamplesPerBlock = pieceSize (declaredMaximum);
    if (data.numSamples <= maxSamplesPerBlock)
    {
        process (data);
        return;
    }

    const auto fits = [] (const AudioBusBuffers* buses, Steinberg::int32 count)
    {
        if (count < 0 || count > maxPieceBuses || (count > 0 && buses == nullptr))
            return false;
        for (Steinberg::int32 bus = 0; bus < count; ++bus)
            if (buses[bus].numChannels < 0 || buses[bus].numChannels > maxPieceChannels)
                return false;
        return true;
    };

    // More buses or channels than a piece can describe: silence rather than a guess.
    if (! fits (data.inputs, data.numInputs) || ! fits (data.outputs, data.numOutputs))
    {
        clearOutputs<Sample> (data);
        return;
    }

    AudioBusBuffers inputs[maxPieceBuses], outputs[maxPieceBuses];
    Sample* inputChannels[maxPieceBuses][maxPieceChannels];
    Sample* outputChannels[maxPieceBuses][maxPieceChannels];

    // The host's buses as they are (an inactive bus keeps its null channel list), with
    // each channel advanced to the piece.
    const auto pointAt = [] (AudioBusBuffers* host, AudioBusBuffers* piece, Sample* (*channels)[maxPieceChannels],
                             Steinberg::int32 count, int offset)
    {
        for (Steinberg::int32 bus = 0; bus < count; ++bus)
        {
            piece[bus] = host[bus];
            auto** hostChannels = channelsOf<Sample> (host[bus]);
            if (hostChannels == nullptr)
                continue;

            for (Steinberg::int32 ch = 0; ch < host[bus].numChannels; ++ch)
                channels[bus][ch] = hostChannels[ch] != nullptr ? hostChannels[ch] + offset : nullptr;
            channelsOf<Sample> (piece[bus]) = channels[bus];
        }
    };

    const auto total = (int) data.numSamples;
    for (int offset = 0; offset < total; offset += maxSamplesPerBlock)
    {
        auto piece = data;
        piece.numSamples = (Steinberg::int32) juce::jmin (maxSamplesPerBlock, total - offset);
        pointAt (data.inputs, inputs, inputChannels, data.numInputs, offset);
        pointAt (data.outputs, outputs, outputChannels, data.numOutputs, offset);
        piece.inputs = data.numInputs > 0 ? inputs : nullptr;
        piece.outputs = data.numOutputs > 0 ? outputs : nullptr;
        process (piece);
    }
}
} // namespace joxtram_vst3
