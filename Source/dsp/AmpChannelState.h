#pragma once

#include "CabIRSlot.h"

#include <juce_dsp/juce_dsp.h>

struct ProcessParams;
namespace AmpCore { class UserIRBank; }

// One mono amplifier chain: input stage, gate, pedals, amp model, power amp,
// cabinet section and room.
class AmpChannelState
{
public:
    AmpChannelState();
    ~AmpChannelState();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void applyParameters (const ProcessParams& params, double sampleRate);
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const ProcessParams& params);

    void setCabFactoryIndices (int cab1Index, int cab2Index);
    void loadInitialCabKernels (int cab1Index, int cab2Index);
    void updateCabKernels();
    void setCabUserIRBank (AmpCore::UserIRBank* bank);
    int getCabUserIndex (int cab) const;
    void clearCabUserIndex (int cab);
    void setCabUserIndex (int cab, int index);

    CabIRSlot& getCab (int cab) noexcept { return cab == 2 ? cab2 : cab1; }

    static void sanitiseBlock (juce::dsp::AudioBlock<float>& block);
    static float advanceSmoothedValue (int numSamples, juce::SmoothedValue<float>& value);

private:
    //==============================================================================
    // Cabinet section, output filters and ROOM: the end of the amp frame
    // (AmpChannelCabinet.cpp).
    void prepareCabinetSection (const juce::dsp::ProcessSpec& spec);
    void resetCabinetSection();
    void designCabinetOutputFilters();
    void initialiseCabinetBypass (const ProcessParams& params);
    void applyCabinetParameters (const ProcessParams& params);
    void processCabinetSection (juce::dsp::AudioBlock<float>& block, const ProcessParams& params);

    CabIRSlot cab1, cab2;

    //==============================================================================
    double sampleRate = 0.0;
};
