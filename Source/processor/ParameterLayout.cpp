#include "JoxtramAudioProcessor.h"

#include "FactoryCabs.h"

juce::AudioProcessorValueTreeState::ParameterLayout JoxtramAudioProcessor::createParameterLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    auto general = std::make_unique<AudioProcessorParameterGroup> ("general", "General", "/");
    general->addChild (std::make_unique<AudioParameterFloat> (ParameterID { "inputGain", 0 }, "Input",
                                                              NormalisableRange<float> (-30.0f, 30.0f, 0.01f), 0.0f));
    general->addChild (std::make_unique<AudioParameterFloat> (ParameterID { "outputGain", 0 }, "Output",
                                                              NormalisableRange<float> (-30.0f, 30.0f, 0.1f), 0.0f));
    general->addChild (std::make_unique<AudioParameterBool> (ParameterID { "tabBypassCab", 0 }, "Cabs Bypass", false));
    layout.add (std::move (general));

    auto cabs = std::make_unique<AudioProcessorParameterGroup> ("cabs", "Cabs", "/");
    const auto maxCab = jmax (2, getNumFactoryCabs());
    cabs->addChild (std::make_unique<AudioParameterInt> (ParameterID { "cab1Index", 0 }, "Cab 1", 1, maxCab, 1,
                                                         AudioParameterIntAttributes().withAutomatable (false)));
    cabs->addChild (std::make_unique<AudioParameterInt> (ParameterID { "cab2Index", 0 }, "Cab 2", 1, maxCab, 2,
                                                         AudioParameterIntAttributes().withAutomatable (false)));
    layout.add (std::move (cabs));

    auto eq = std::make_unique<AudioProcessorParameterGroup> ("eq", "EQ", "/");
    eq->addChild (std::make_unique<AudioParameterBool> (ParameterID { "unmudOn", 0 }, "UNMUD Power", false));
    eq->addChild (std::make_unique<AudioParameterFloat> (ParameterID { "unmudThresh", 0 }, "UNMUD Threshold",
                                                         NormalisableRange<float> (-24.0f, 0.0f, 0.1f), -6.0f));
    eq->addChild (std::make_unique<AudioParameterBool> (ParameterID { "cabEqBypass", 0 }, "EQ Power", true));
    layout.add (std::move (eq));

    auto advanced = std::make_unique<AudioProcessorParameterGroup> ("advanced", "Advanced", "/");
    advanced->addChild (std::make_unique<AudioParameterBool> (ParameterID { "safeMode", 0 }, "Limiter", false));
    advanced->addChild (std::make_unique<AudioParameterChoice> (ParameterID { "monoStereoMode", 0 }, "MO/ST",
                                                                StringArray { "MO", "ST" }, 0));
    layout.add (std::move (advanced));

    return layout;
}
