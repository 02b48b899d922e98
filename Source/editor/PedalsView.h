#pragma once

#include "TabView.h"

class JoxtramAudioProcessor;

// The pedals page: the KAMI, RAIJU and SHI pedals on their board.
class PedalsView : public TabView
{
public:
    explicit PedalsView (JoxtramAudioProcessor& processor);

private:
    JoxtramAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsView)
};
