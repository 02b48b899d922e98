#include "PedalsView.h"

#include "BinaryData.h"

PedalsView::PedalsView (JoxtramAudioProcessor& p)
    : TabView (BinaryData::JOX_PEDALS_BG_png, (size_t) BinaryData::JOX_PEDALS_BG_pngSize), processor (p)
{
    juce::ignoreUnused (processor);
}
