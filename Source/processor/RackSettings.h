#pragma once

#include "ProcessParams.h"
#include "RackEffectsChain.h"

// The parameter snapshot turned into the rack's own settings: the rack and its effects
// read these and nothing else.
namespace RackSettings
{
RackReverb::Settings flood (const ProcessParams& p) noexcept;
RackEffectsChain::Settings rack (const ProcessParams& p) noexcept;

inline RackEffectsChain::BlockModes blockModes (const ProcessParams& p) noexcept
{
    return { p.delayRackModMode, p.delayRackStereoMode };
}
} // namespace RackSettings
