// A stage switched on again while it still forgets what it heard is held off until it has
// forgotten, then fades in as its switch does; the off sound plays on meanwhile, so no gap
// is heard. How long that hold lasts depends on how much it forgets (a cabinet with the
// longest user response the bank takes, 3 s, forgets the most), on the rate and on the
// block: forgetting goes a piece per block, so a hold lasts at least the block after the
// stop. The figures docs/hosts-and-state.md gives are held here as bounds. Run with
// JOXTRAM_PRINT_HOLDS set, the test measures finely and prints what it found: the
// documents' figures come from such a run.
#include "CabTestSupport.h"
#include "StateTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// A stage's switch: the value that stops it and the one that brings it back; whether its
// cabinets play the longest user response; the longest hold the documents give for it at
// blocks of 32 samples (milliseconds). A longer block may wait two of its own.
struct Stage
{
    const char* name;
    const char* id;
    float on, off;
    std::vector<std::pair<const char*, float>> setUp;
    bool longestResponse;
    double documentedMs;
};

const Stage stages[] {
    { "a cabinet", "cab1On", 1.0f, 0.0f, {}, false, 1.5 },
    { "a cabinet with a 3 s response", "cab1On", 1.0f, 0.0f, {}, true, 8.0 },
    { "Amps Bypass", "tabBypassAmp", 0.0f, 1.0f, {}, false, 1.5 },
    { "Amps Bypass with 3 s responses", "tabBypassAmp", 0.0f, 1.0f, {}, true, 15.0 },
    { "ROOM", "shortRoomMix", 0.5f, 0.0f, {}, false, 1.5 },
    { "TIME", "delayRackOn", 1.0f, 0.0f, { { "delayRackMix", 0.5f } }, false, 16.0 },
    { "FLOOD", "reverbRackOn", 1.0f, 0.0f, { { "reverbRackMix", 0.5f } }, false, 4.0 },
};

// The output of a long note (so that the stage rings when it stops and there is sound to
// hear when it is back) through the stage, switched off at `stopAt` and, unless `onAt` is
// negative, on again at `onAt` (samples, block starts).
std::vector<float> renderAround (const Stage& stage, double rate, int block, bool longestResponse, int64_t stopAt, int64_t onAt,
                                 int64_t length)
{
    JoxtramAudioProcessor p;
    for (const auto& [id, value] : stage.setUp)
        setParameter (p, id, value);
    setParameter (p, stage.id, stage.on);
    prepareProcessor (p, 2, 2, rate, block);
    if (longestResponse)
    {
        p.setUserIRBank (longUserResponse (maxUserIRSeconds)); // the longest the bank takes
        p.setCabUserIR (1, 1);
        p.setCabUserIR (2, 1);
        ProcessorTestAccess (p).updateAllCabKernels();
    }

    std::vector<float> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    for (int64_t start = 0; start < length; start += block)
    {
        if (start == stopAt)
            setParameter (p, stage.id, stage.off);
        if (start == onAt)
            setParameter (p, stage.id, stage.on);
        for (int i = 0; i < block; ++i)
        {
            const auto x = guitarNote (110.0, (double) (start + i) / rate - 0.01);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

// How long after `onAt` the stage's sound is heard: the first sample that differs from the
// same render with the stage left off.
double heardAfter (const std::vector<float>& on, const std::vector<float>& off, int64_t onAt, double rate)
{
    auto i = (size_t) onAt;
    while (i < on.size() && std::memcmp (&on[i], &off[i], sizeof (float)) == 0)
        ++i;
    return (double) (i - (size_t) onAt) / rate;
}

// The longest hold of a stage switched on again at any block from its stop until `within`
// seconds after it (in steps of at least `step` seconds): how much later its sound is heard
// than when it is switched on long after its stop, with nothing left to forget (FLOOD's and
// ROOM's own sound takes its pre-delay to come). While its switch-off still fades, the
// switch-on turns the fade back at once; once stopped, it waits for the forgetting.
double longestHold (const Stage& stage, double rate, int block, bool longestResponse, double within, double step)
{
    const auto stopAt = ((int64_t) (0.2 * rate) + block - 1) / block * block;
    const auto lateOn = stopAt + ((int64_t) (0.5 * rate) + block - 1) / block * block;
    const auto length = lateOn + (int64_t) (0.2 * rate) + 2 * (int64_t) block;
    const auto off = renderAround (stage, rate, block, longestResponse, stopAt, -1, length);
    const auto usual = heardAfter (renderAround (stage, rate, block, longestResponse, stopAt, lateOn, length), off, lateOn, rate);
    const auto stride = juce::jmax ((int64_t) block, (int64_t) (step * rate) / block * block);
    const auto last = stopAt + juce::jmax ((int64_t) (within * rate), 4 * (int64_t) block);

    auto longest = 0.0;
    for (auto onAt = stopAt + block; onAt <= last; onAt += stride)
        longest = juce::jmax (longest, heardAfter (renderAround (stage, rate, block, longestResponse, stopAt, onAt, length), off, onAt, rate) - usual);
    return longest;
}

class StageHold : public JuceTest, public ::testing::WithParamInterface<Stage>
{
protected:
    ScopedTestHome home;
};
} // namespace

TEST_P (StageHold, NoLongerThanTheDocumentsSay)
{
    const auto& stage = GetParam();
    struct Rig
    {
        double rate;
        int block;
    };
    const auto print = std::getenv ("JOXTRAM_PRINT_HOLDS") != nullptr;
    for (const auto& rig : print ? std::vector<Rig> { { 48000.0, 32 }, { 48000.0, 512 }, { 48000.0, 4096 }, { 96000.0, 32 },
                                                      { 192000.0, 32 }, { 192000.0, 64 } }
                                 : std::vector<Rig> { { 48000.0, 32 }, { 192000.0, 32 }, { 48000.0, 4096 } })
    {
        SCOPED_TRACE (std::to_string ((int) rig.rate) + " Hz, blocks of " + std::to_string (rig.block));
        const auto hold = longestHold (stage, rig.rate, rig.block, stage.longestResponse, print ? 0.06 : 0.03, print ? 0.0002 : 0.002);
        if (print)
            std::cout << stage.name << ", " << rig.rate << " Hz, blocks of " << rig.block << ": " << hold * 1000.0 << " ms" << std::endl;
        EXPECT_LE (hold * 1000.0, juce::jmax (stage.documentedMs, 2000.0 * rig.block / rig.rate));
    }
}

namespace
{
std::string stageName (const ::testing::TestParamInfo<Stage>& info)
{
    std::string name;
    for (const auto c : std::string (info.param.name))
        if (std::isalnum ((unsigned char) c))
            name += c;
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (EachStage, StageHold, ::testing::ValuesIn (stages), stageName);
