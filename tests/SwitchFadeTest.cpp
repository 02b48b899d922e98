// Every switch pressed while a note plays is a fade, never a step: the host's Bypass both
// ways, and MO/ST both ways, with the cab EQ off and on, at every block size from 16 to 4096
// at 48 kHz and at 192 kHz in blocks of 32. A step shows as a second difference far beyond
// what the note itself has: the largest one in the 100 ms after a switch may be at most 6 dB
// over the 99.9th percentile of the same render without the switch (at 192 kHz both renders
// are first brought down to 48 kHz, so that only the audible band counts). And with the same
// signal on both inputs (a guitar on a stereo insert), MO and ST sound the same: switching
// between them changes nothing a player hears, on either side, the note's tail included.
#include "StateTestSupport.h"
#include "StepMeasure.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double noteStart = 0.1, switchAt = 0.8, returnAt = 1.2, renderSeconds = 1.6;

enum class Input
{
    same,     // one guitar on both inputs
    different // a stereo source: a note a fifth apart on the right
};

enum class Press
{
    hostBypass, // the host's Bypass on, then off
    moToSt,     // "MO" to "ST", then back
    stToMo      // "ST" to "MO", then back
};

struct Case
{
    Press press;
    bool cabEq;
    Input input;
    double rate;
    int block;
};

std::string describe (const Case& c)
{
    const char* presses[] { "the host's Bypass", "MO to ST and back", "ST to MO and back" };
    return std::string (presses[(int) c.press]) + (c.cabEq ? ", the cab EQ on" : "")
           + (c.input == Input::same ? ", the same signal on both inputs" : ", different inputs") + ", "
           + std::to_string ((int) c.rate) + " Hz, blocks of " + std::to_string (c.block);
}

// The render, with the presses or without.
Output render (const Case& c, bool pressed)
{
    JoxtramAudioProcessor p;
    const auto startsInSt = c.press == Press::stToMo;
    setParameter (p, "monoStereoMode", startsInSt ? 1.0f : 0.0f);
    if (c.cabEq)
    {
        setParameter (p, "cabEqBypass", 0.0f);
        setParameter (p, "eq125", 8.0f);
        setParameter (p, "eq1k", -6.0f);
    }
    prepareProcessor (p, 2, 2, c.rate, c.block);

    const auto length = (int64_t) std::llround (renderSeconds * c.rate);
    const auto switchSample = (int64_t) std::llround (switchAt * c.rate);
    const auto returnSample = (int64_t) std::llround (returnAt * c.rate);
    Output out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, c.block);
    for (int64_t start = 0; start < length; start += c.block)
    {
        // A press lands on the first block that starts at or after its time.
        const auto on = pressed && start >= switchSample && start < returnSample;
        if (c.press != Press::hostBypass)
            setParameter (p, "monoStereoMode", on != startsInSt ? 1.0f : 0.0f);

        for (int i = 0; i < c.block; ++i)
        {
            const auto t = (double) (start + i) / c.rate - noteStart;
            buffer.setSample (0, i, guitarNote (110.0, t));
            buffer.setSample (1, i, guitarNote (c.input == Input::same ? 110.0 : 165.0, t));
        }
        if (on && c.press == Press::hostBypass)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert (out[ch].end(), buffer.getReadPointer ((int) ch), buffer.getReadPointer ((int) ch) + c.block);
    }
    for (auto& channel : out)
        channel.resize ((size_t) length);
    return out;
}

std::vector<Case> allCases (Press press)
{
    std::vector<Case> cases;
    for (const auto cabEq : { false, true })
        for (const auto input : { Input::same, Input::different })
        {
            for (const auto block : { 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 })
                cases.push_back ({ press, cabEq, input, 48000.0, block });
            cases.push_back ({ press, cabEq, input, 192000.0, 32 });
        }
    return cases;
}

class SwitchFade : public JuceTest, public ::testing::WithParamInterface<Press>
{
protected:
    ScopedTestHome home;
};
} // namespace

TEST_P (SwitchFade, NoStepAtThePressOrTheReturn)
{
    for (const auto& c : allCases (GetParam()))
    {
        SCOPED_TRACE (describe (c));
        const auto plain = render (c, false);
        const auto pressed = render (c, true);

        // Each press lands on the first block that starts at or after its time.
        const auto pressTime = [&c] (double seconds)
        { return (double) (((int64_t) std::llround (seconds * c.rate) + c.block - 1) / c.block * c.block) / c.rate; };
        EXPECT_LE (stepOver (pressed, plain, pressTime (switchAt), c.rate, noteStart + 0.05), 6.0) << "at the press";
        EXPECT_LE (stepOver (pressed, plain, pressTime (returnAt), c.rate, noteStart + 0.05), 6.0) << "at the return";

        if (c.press != Press::hostBypass && c.input == Input::same)
        {
            EXPECT_LE (changeDb (pressed, plain, switchAt, c.rate), -60.0) << "the same signal on both inputs: MO and ST sound alike";
        }
    }
}

// "ST" to "MO" with ROOM ringing and the same signal on both inputs, left in "MO": the second
// chain starts from silence while the first still rings with the note and the room, so the
// right side keeps the first chain's sound, and "MO" plays exactly what "ST" plays, on both
// sides. Then the right input changes (another note comes in on it): the second chain
// speaks for that side, gliding over, without a step against an instance in "MO" from the
// start, and the left side goes on as it was.
TEST_F (SwitchFade, ASecondChainStartedLateLeavesTheRightSideToTheFirstUntilTheInputsDiffer)
{
    constexpr double moFrom = 0.5, rightChanges = 2.5, length = 3.2;
    for (const auto& [rate, block] : { std::pair<double, int> { 48000.0, 64 }, { 48000.0, 1024 }, { 192000.0, 32 } })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block));
        enum class Routing { st, stThenMo, mo };
        const auto renderWith = [rate = rate, block = block] (Routing routing)
        {
            JoxtramAudioProcessor p;
            setParameter (p, "monoStereoMode", routing == Routing::mo ? 0.0f : 1.0f);
            setParameter (p, "shortRoomMix", 0.5f);
            prepareProcessor (p, 2, 2, rate, block);
            Output out;
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, block);
            for (int64_t start = 0; start < (int64_t) std::llround (length * rate); start += block)
            {
                if (routing == Routing::stThenMo && (double) start / rate >= moFrom)
                    setParameter (p, "monoStereoMode", 0.0f);
                for (int i = 0; i < block; ++i)
                {
                    const auto t = (double) (start + i) / rate;
                    const auto x = guitarNote (110.0, t - noteStart);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x + guitarNote (330.0, t - rightChanges));
                }
                p.processBlock (buffer, midi);
                for (size_t ch = 0; ch < 2; ++ch)
                    out[ch].insert (out[ch].end(), buffer.getReadPointer ((int) ch), buffer.getReadPointer ((int) ch) + block);
            }
            return out;
        };
        const auto st = renderWith (Routing::st), late = renderWith (Routing::stThenMo), mo = renderWith (Routing::mo);

        // The block in which the right input changes is the first that hears it.
        const auto changes = (size_t) std::llround (rightChanges * rate) / (size_t) block * (size_t) block;
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::equal (late[ch].begin(), late[ch].begin() + (std::ptrdiff_t) changes, st[ch].begin()))
                << "channel " << ch << " plays as in ST while the inputs are the same";
        EXPECT_TRUE (std::equal (late[0].begin(), late[0].end(), mo[0].begin())) << "the left side plays as in MO all along";
        EXPECT_LE (stepOver (late, mo, rightChanges, rate, noteStart + 0.05), 6.0) << "the right side glides over to the second chain";
    }
}

namespace
{
std::string pressName (const ::testing::TestParamInfo<Press>& press)
{
    const char* names[] { "HostBypass", "MoToSt", "StToMo" };
    return names[(int) press.param];
}
} // namespace

INSTANTIATE_TEST_SUITE_P (EachPress, SwitchFade, ::testing::Values (Press::hostBypass, Press::moToSt, Press::stToMo), pressName);
