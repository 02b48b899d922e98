#pragma once

// The standalone program's holder on sound cards that exist only in memory, for the tests
// and the screenshot program.
#include "FakeAudioDevice.h"
#include "ZyrStandaloneApplication.h"
#include "ZyrStandalonePluginHolder.h"

#include <memory>
#include <vector>

// Builds a holder as the program does (its preferred set-up, one input and two outputs),
// with the fake device types registered in place of the system's.
inline std::unique_ptr<juce::joxtram_standalone::ZyrStandalonePluginHolder>
    makeFakeHolder (juce::PropertySet* settings, std::vector<std::shared_ptr<FakeDeviceSpec>> specs)
{
    using Holder = juce::joxtram_standalone::ZyrStandalonePluginHolder;

    const auto setup = juce::joxtram_standalone::standalonePreferredSetup();
    juce::Array<Holder::PluginInOuts> channels;
    channels.add ({ 1, 2 });

    return std::make_unique<Holder> (settings, false, juce::String(), &setup, channels, false,
                                     [specs] (juce::AudioDeviceManager& dm)
                                     {
                                         for (auto& deviceSpec : specs)
                                             dm.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (deviceSpec));
                                     });
}
