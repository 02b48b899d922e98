#pragma once

#include "AmpDsp.h"

// A pedal that its footswitch turns on and off, run on two chains with the same settings:
// both in one loop when both sound; a chain that skips the pedal (a switch it has not yet
// seen move) leaves the other to run alone. Each pedal begins its block itself
// (beginSwitched: the switch's ramp, and what it held forgotten when it stops). run is
// called with the sounding chains' stages, samples, scratch and switch states, one or two
// of each.
template <typename Stage, typename Scratch, typename Run>
JOXTRAM_STAGE_BODY void runSwitchedPair (Stage& a, float* xa, const Scratch& scratchA, Stage& b, float* xb,
                                         const Scratch& scratchB, int n, bool on, Run&& run)
{
    using AmpDsp::SwitchedStage;
    const auto stageA = a.beginSwitched (on, scratchA.dry, xa, n);
    const auto stageB = b.beginSwitched (on, scratchB.dry, xb, n);
    const auto runA = stageA != SwitchedStage::skip, runB = stageB != SwitchedStage::skip;

    if (runA && runB)
        run (std::array<Stage*, 2> { &a, &b }, AmpDsp::ChainSamples<2> { xa, xb }, std::array<Scratch, 2> { scratchA, scratchB },
             std::array<SwitchedStage, 2> { stageA, stageB });
    else if (runA)
        run (std::array<Stage*, 1> { &a }, AmpDsp::ChainSamples<1> { xa }, std::array<Scratch, 1> { scratchA },
             std::array<SwitchedStage, 1> { stageA });
    else if (runB)
        run (std::array<Stage*, 1> { &b }, AmpDsp::ChainSamples<1> { xb }, std::array<Scratch, 1> { scratchB },
             std::array<SwitchedStage, 1> { stageB });
}
