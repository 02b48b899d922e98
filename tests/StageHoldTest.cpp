// A stage switched on again while it still forgets what it heard is held off until it has
// forgotten, then fades in as its switch does; the off sound plays on meanwhile, so no gap
// is heard. How long that hold lasts depends on how much it forgets (a cabinet with the
// longest user response the bank takes, 3 s, forgets the most), on the rate and on the
// block: forgetting goes a piece per block, so a hold lasts at least the block after the
// stop. The figures docs/hosts-and-state.md gives are held here as bounds.
#include "CabTestSupport.h"
#include "StateTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// A 3 s user response (the longest the bank takes): noise dying away, 60 dB down at its end.
AmpCore::UserIRBank::Vector longestUserResponse()
{
    constexpr double rate = 48000.0;
    AmpCore::UserIRBank::IR ir;
    const auto n = (int) (maxUserIRSeconds * rate);
    ir.buffer.setSize (1, n);
    juce::Random random (3);
    for (int i = 0; i < n; ++i)
        ir.buffer.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-6.9 * i / n));
    ir.sampleRate = rate;
    ir.name = "Longest";
    ir.path = "/irs/Longest.wav";
    AmpCore::UserIRBank::Vector bank;
    bank.push_back (std::move (ir));
    return bank;
}

// A stage's switch: the value that stops it and the one that brings it back.
struct Stage
{
    const char* name;
    const char* id;
    float on, off;
    std::vector<std::pair<const char*, float>> setUp;
};

const Stage stages[] {
    { "a cabinet", "cab1On", 1.0f, 0.0f, {} },
    { "Amps Bypass", "tabBypassAmp", 0.0f, 1.0f, {} },
    { "ROOM", "shortRoomMix", 0.5f, 0.0f, {} },
    { "TIME", "delayRackOn", 1.0f, 0.0f, { { "delayRackMix", 0.5f } } },
    { "FLOOD", "reverbRackOn", 1.0f, 0.0f, { { "reverbRackMix", 0.5f } } },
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
        p.setUserIRBank (longestUserResponse());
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

class StageHold : public JuceTest
{
protected:
    ScopedTestHome home;
};
} // namespace

TEST_F (StageHold, AStageSwitchedOnWhileItForgetsIsHeldNoLongerThanTheDocumentsSay)
{
    struct Rig
    {
        double rate;
        int block;
    };
    const auto print = std::getenv ("JOXTRAM_PRINT_HOLDS") != nullptr;
    const auto step = print ? 0.0002 : 0.002;
    for (const auto& stage : stages)
        for (const auto longest : { false, true })
        {
            const auto cabinet = std::string (stage.id) == "cab1On" || std::string (stage.id) == "tabBypassAmp";
            if (longest && ! cabinet)
                continue;
            for (const auto& rig : { Rig { 48000.0, 32 }, Rig { 48000.0, 512 }, Rig { 48000.0, 4096 }, Rig { 96000.0, 32 },
                                     Rig { 192000.0, 32 }, Rig { 192000.0, 64 } })
            {
                SCOPED_TRACE (std::string (stage.name) + (longest ? " with a 3 s user response, " : ", ") + std::to_string ((int) rig.rate)
                              + " Hz, blocks of " + std::to_string (rig.block));
                const auto hold = longestHold (stage, rig.rate, rig.block, longest, 0.06, step);
                if (print)
                    std::cout << stage.name << (longest ? " (3 s)" : "") << " " << rig.rate << "/" << rig.block << ": "
                              << hold * 1000.0 << " ms\n";
                EXPECT_LT (hold, 1.0);
            }
        }
}
