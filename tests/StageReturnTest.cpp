// A stage that stops running while sound plays (switched off, bypassed, not the model
// chosen, the second chain while "ST" plays one, or the whole plug-in behind the host's
// Bypass) comes back from silence, not with the note it held when it stopped. And a change
// made while no audio runs takes its settings without starting the sound over: echoes and
// tails still to come are heard, and the modulators keep their phase.
#include "StateTestSupport.h"

#include <array>
#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr double rate = 48000.0;

int64_t samples (double seconds)
{
    return (int64_t) std::llround (seconds * rate);
}


// The input at a sample, the same on both sides, as a guitar reaches a stereo insert.
using Input = std::function<float (int64_t)>;

// The note from `start` until `end`, digital silence before and after.
Input noteBetween (double hz, double start, double end)
{
    return [=] (int64_t i)
    {
        const auto t = (double) i / rate;
        return t < end ? guitarNote (hz, t - start) : 0.0f;
    };
}

// How the host calls a block: the plug-in's own processing, or the host's Bypass, for
// which JUCE's VST3 wrapper calls processBlockBypassed instead.
enum class Call
{
    process,
    bypassed
};

// Called before each host block with the sample it starts at: moves knobs, waits as a late
// host does, and says how the host calls the block.
using BeforeBlock = std::function<Call (JoxtramAudioProcessor&, int64_t)>;

using Output = std::array<std::vector<float>, 2>;

Output render (JoxtramAudioProcessor& p, int block, int64_t length, const Input& input, const BeforeBlock& before = {})
{
    Output out;
    juce::MidiBuffer midi;
    for (int64_t start = 0; start < length; start += block)
    {
        const auto n = (int) std::min ((int64_t) block, length - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
        {
            const auto x = input (start + i);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        if (before && before (p, start) == Call::bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert (out[ch].end(), buffer.getReadPointer ((int) ch), buffer.getReadPointer ((int) ch) + n);
    }
    return out;
}

void set (JoxtramAudioProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        setParameter (p, id, value);
}

// An instance given the settings before its preparation, as a host opens a session.
std::unique_ptr<JoxtramAudioProcessor> instance (const Settings& settings, int block, bool offline = false)
{
    auto p = std::make_unique<JoxtramAudioProcessor>();
    set (*p, settings);
    p->setNonRealtime (offline);
    prepareProcessor (*p, 2, 2, rate, block);
    return p;
}

using Clock = std::chrono::steady_clock;

// Whether the machine held a render up somewhere, given the wall-clock times its host blocks
// started: a real-time instance takes a change that follows such a hold as one made while no
// audio ran, which a render faster than real time never makes. Any tenth of a second of
// audio that took more than 0.15 s counts: the processor reads the clock after every 20 ms of
// audio and sees a pause in more than a quarter second beyond it.
bool heldUp (const std::vector<Clock::time_point>& starts, int block)
{
    const auto span = (size_t) juce::jmax ((int64_t) 1, samples (0.1) / block);
    for (auto b = span; b < starts.size(); ++b)
        if (starts[b] - starts[b - span] > 150ms)
            return true;
    return false;
}

// The first host block that starts at or after a time.
int64_t blockAt (double seconds, int block)
{
    return (samples (seconds) + block - 1) / block * block;
}

// The RMS over both outputs between two samples, of x or of x - minus.
double rms (const Output& x, int64_t from, int64_t to, const Output* minus = nullptr)
{
    double sum = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (auto i = (size_t) from; i < (size_t) to; ++i)
        {
            const auto v = (double) x[ch][i] - (minus != nullptr ? (double) (*minus)[ch][i] : 0.0);
            sum += v * v;
        }
    return std::sqrt (sum / (2.0 * (double) (to - from)));
}

// The loudest of the short windows between two samples, of x or of x - minus: a burst of a
// few milliseconds shows whole, where one RMS over the span would spread it thin.
double loudestWindow (const Output& x, int64_t from, int64_t to, int64_t window, const Output* minus = nullptr)
{
    auto loudest = 0.0;
    for (auto start = from; start < to; start += window)
        loudest = juce::jmax (loudest, rms (x, start, juce::jmin (start + window, to), minus));
    return loudest;
}

// The level of each short window from one sample on, in dB of full scale.
std::vector<double> windowLevels (const Output& x, int64_t from, int64_t to, int64_t window)
{
    std::vector<double> levels;
    for (auto start = from; start + window <= to; start += window)
        levels.push_back (juce::Decibels::gainToDecibels (rms (x, start, start + window), -200.0));
    return levels;
}

// Where two series of window levels lie furthest apart, and by how many dB.
struct Apart
{
    size_t window = 0;
    double dB = 0.0;
};

Apart furthestApart (const std::vector<double>& levels, const std::vector<double>& expected)
{
    Apart apart;
    for (size_t k = 0; k < juce::jmin (levels.size(), expected.size()); ++k)
        if (std::abs (levels[k] - expected[k]) > std::abs (apart.dB))
            apart = { k, levels[k] - expected[k] };
    return apart;
}

// The largest difference in level between two windows in a row.
double largestStep (const std::vector<double>& levels)
{
    auto largest = 0.0;
    for (size_t k = 1; k < levels.size(); ++k)
        largest = juce::jmax (largest, std::abs (levels[k] - levels[k - 1]));
    return largest;
}

// The largest output sample between two samples.
float peak (const Output& x, int64_t from, int64_t to)
{
    auto largest = 0.0f;
    for (const auto& channel : x)
        for (auto i = (size_t) from; i < (size_t) to; ++i)
            largest = juce::jmax (largest, std::abs (channel[i]));
    return largest;
}

double ratioDb (double a, double b)
{
    return juce::Decibels::gainToDecibels (a / b, -200.0);
}

class StageReturn : public JuceTest
{
protected:
    ScopedTestHome home;
};

//==============================================================================
// A stage switched off while note A rings, note B played for two seconds without it, and the
// stage switched on again while B plays: what it brings must be B alone. The twin instance
// gets the same settings at the same blocks and the same input, except that it never played
// A: the difference between the two is what is left of A.
struct ReturningStage
{
    const char* name;
    const char* testName;
    Settings on;  // the settings while it plays
    Settings off; // what stops it
    bool hostBypass = false; // the host's Bypass stops the whole plug-in instead
    Settings movedWhileOff = {};
};

void PrintTo (const ReturningStage& stage, std::ostream* os)
{
    *os << stage.name;
}

const ReturningStage returningStages[] {
    { "MO, ST and MO again (the second chain)", "SecondChain", { { "monoStereoMode", 0.0f } }, { { "monoStereoMode", 1.0f } } },
    // The cab EQ runs one bank for one chain and another for two: the one the routing does
    // not play stops too.
    { "MO, ST and MO again, the cab EQ on", "SecondChainAndStereoEq",
      { { "monoStereoMode", 0.0f }, { "cabEqBypass", 0.0f }, { "eq125", 8.0f }, { "eq1k", -6.0f } }, { { "monoStereoMode", 1.0f } } },
    { "ST, MO and ST again, the cab EQ on", "MonoEq",
      { { "monoStereoMode", 1.0f }, { "cabEqBypass", 0.0f }, { "eq125", 8.0f }, { "eq1k", -6.0f } }, { { "monoStereoMode", 0.0f } } },
    { "the host's Bypass", "HostBypass", {}, {}, true },
    { "the host's Bypass, a knob moved while bypassed", "HostBypassWithAKnobMoved", {}, {}, true, { { "amp7170Gain", 7.0f } } },
    { "ROOM", "Room", { { "shortRoomMix", 0.5f } }, { { "shortRoomMix", 0.0f } } },
    { "Amps Bypass", "AmpsBypass", { { "tabBypassAmp", 0.0f } }, { { "tabBypassAmp", 1.0f } } },
    { "Cab 1 Power", "Cab1Power", { { "cab1On", 1.0f } }, { { "cab1On", 0.0f } } },
    { "Cabs Bypass", "CabsBypass", { { "tabBypassCab", 0.0f } }, { { "tabBypassCab", 1.0f } } },
    { "the 7170 while the 777 plays", "The7170", { { "channelSwitch", 1.0f } }, { { "channelSwitch", 0.0f } } },
    { "the 777 while the 7170 plays", "The777", { { "channelSwitch", 0.0f } }, { { "channelSwitch", 1.0f } } },
    { "Cab 2 Power at a blend of 0.5", "Cab2Power", { { "cab2On", 1.0f }, { "cabBlend", 0.5f } }, { { "cab2On", 0.0f } } },
    { "KAMI", "Kami", { { "dynaCompMode", 1.0f }, { "compPedalCompression", 8.0f } }, { { "dynaCompMode", 0.0f } } },
    { "RAIJU", "Raiju", { { "tsDriveMode", 1.0f }, { "overdrivePedalDrive", 7.0f } }, { { "tsDriveMode", 0.0f } } },
    { "SHI", "Shi", { { "joxOn", 1.0f }, { "joxAmount", 0.6f } }, { { "joxOn", 0.0f } } },
    { "Pedals Bypass", "PedalsBypass", { { "tsDriveMode", 1.0f }, { "joxOn", 1.0f }, { "tabBypassPedals", 0.0f } }, { { "tabBypassPedals", 1.0f } } },
    { "UNMUD", "Unmud", { { "unmudOn", 1.0f }, { "unmudThresh", -24.0f } }, { { "unmudOn", 0.0f } } },
    { "cab EQ", "CabEq", { { "cabEqBypass", 0.0f }, { "eq125", 8.0f }, { "eq1k", -6.0f } }, { { "cabEqBypass", 1.0f } } },
    // Short echoes and a short decay: what TIME and FLOOD keep of A has died long before
    // the return, in both instances.
    { "TIME", "Time", { { "delayRackOn", 1.0f }, { "delayRackTime", 120.0f }, { "delayRackFeedback", 0.3f } }, { { "delayRackOn", 0.0f } } },
    { "FLOOD", "Flood", { { "reverbRackOn", 1.0f }, { "reverbRackDecay", 0.1f } }, { { "reverbRackOn", 0.0f } } },
    { "CIRCLE", "Circle", { { "chorusRackOn", 1.0f } }, { { "chorusRackOn", 0.0f } } },
    { "Racks Bypass", "RacksBypass", { { "chorusRackOn", 1.0f }, { "tabBypassSfx", 0.0f } }, { { "tabBypassSfx", 1.0f } } },
};

// The stage goes off while A still sounds and under a quarter second into the twin's
// silence, so that neither instance takes it as a change at rest.
constexpr double stageOff = 0.2;
constexpr double noteB = 0.5;
constexpr double knobMove = 1.0;
constexpr double stageBack = 2.5;

class StageComesBack : public StageReturn, public ::testing::WithParamInterface<ReturningStage>
{
};
} // namespace

TEST_P (StageComesBack, FromSilence)
{
    const auto& stage = GetParam();

    // What switches it on again: the values "on" gives the settings "off" moved.
    Settings back;
    for (const auto& [id, value] : stage.off)
        for (const auto& [onId, onValue] : stage.on)
            if (juce::String (id) == onId)
                back.push_back ({ id, onValue });

    for (const auto block : { 64, 1024 })
    {
        SCOPED_TRACE (juce::String (stage.name) + ", blocks of " + juce::String (block));
        const auto offAt = blockAt (stageOff, block), moveAt = blockAt (knobMove, block), backAt = blockAt (stageBack, block);
        const auto length = backAt + samples (0.6);

        const auto play = [&] (bool withA)
        {
            const Input input = [withA] (int64_t i)
            {
                const auto t = (double) i / rate;
                return t < noteB ? (withA ? guitarNote (110.0, t) : 0.0f) : guitarNote (330.0, t - noteB);
            };
            // A render the machine held up is played again: its instance may have taken a
            // switch as a change at rest, and the twin not.
            for (int attempt = 1;; ++attempt)
            {
                std::vector<Clock::time_point> starts;
                auto p = instance (stage.on, block);
                auto out = render (*p, block, length, input,
                                   [&] (JoxtramAudioProcessor& q, int64_t start)
                                   {
                                       starts.push_back (Clock::now());
                                       if (start == offAt)
                                           set (q, stage.off);
                                       if (start == moveAt)
                                           set (q, stage.movedWhileOff);
                                       if (start == backAt)
                                           set (q, back);
                                       return stage.hostBypass && start >= offAt && start < backAt ? Call::bypassed : Call::process;
                                   });
                if (! heldUp (starts, block) || attempt == 5)
                    return out;
            }
        };
        const auto heard = play (true);
        const auto twin = play (false);
        const auto window = samples (0.005);

        // The stages that kept running have forgotten A by then (it is 58 to 65 dB under B),
        // and TIME's and FLOOD's short echoes of it have died, so that the difference after
        // the return is the returning stage's alone.
        const auto before = ratioDb (loudestWindow (heard, backAt - samples (0.2), backAt, window, &twin),
                                     rms (twin, backAt - samples (0.2), backAt));
        EXPECT_LE (before, -50.0) << "A is still heard before the stage comes back";

        struct Span
        {
            const char* name;
            int64_t from, to;
        };
        for (const auto& span : { Span { "the first 20 ms", backAt, backAt + samples (0.02) },
                                  Span { "the 500 ms after them", backAt + samples (0.02), backAt + samples (0.52) } })
        {
            const auto levelB = rms (twin, span.from, span.to);
            ASSERT_GT (levelB, 1.0e-3) << "B plays";
            const auto leftOfA = ratioDb (loudestWindow (heard, span.from, span.to, window, &twin), levelB);
            EXPECT_LE (leftOfA, -40.0) << "A over " << span.name << ", in dB against B";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EachStage, StageComesBack, ::testing::ValuesIn (returningStages),
                          [] (const ::testing::TestParamInfo<ReturningStage>& stage) { return std::string (stage.param.testName); });

namespace
{
//==============================================================================
// The host's bypass crossfades to the input over 23 ms and back. One too short to reach the
// input leaves the instance playing on underneath: faded back, it plays to the bit what the
// instance never bypassed plays, echoes and tails and all.
const Settings ringing { { "shortRoomMix", 0.5f }, { "delayRackOn", 1.0f }, { "reverbRackOn", 1.0f },
                         { "chorusRackOn", 1.0f }, { "monoStereoMode", 0.0f } };
constexpr int bypassBlock = 64;
// The crossfade's length in blocks of 64 at 48 kHz (1104 samples), rounded up.
constexpr int fadeBlocks = 18;

TEST_F (StageReturn, ABypassTooShortToReachTheInputCutsNothing)
{
    const auto firstNote = noteBetween (110.0, 0.0, 1.0);
    const auto playedA = samples (0.3) / bypassBlock * bypassBlock;
    for (const auto bypassedBlocks : { 1, 2, 4, 9, fadeBlocks - 1 })
    {
        SCOPED_TRACE (juce::String (bypassedBlocks) + " blocks bypassed");
        auto bypassed = instance (ringing, bypassBlock), playedOn = instance (ringing, bypassBlock);
        const auto back = playedA + bypassedBlocks * bypassBlock;
        const auto length = back + samples (0.5);
        const auto a = render (*bypassed, bypassBlock, length, firstNote,
                               [&] (JoxtramAudioProcessor&, int64_t start) { return start >= playedA && start < back ? Call::bypassed : Call::process; });
        const auto b = render (*playedOn, bypassBlock, length, firstNote);

        const auto fadedBack = (size_t) (back + fadeBlocks * bypassBlock);
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::equal (a[ch].begin() + (std::ptrdiff_t) fadedBack, a[ch].end(), b[ch].begin() + (std::ptrdiff_t) fadedBack))
                << "faded back, channel " << ch << " plays what was never bypassed";
    }
}

// A bypass that reaches the input stops the instance: each bypassed block from then on passes
// its input as it is, and the instance forgets what it heard, a piece per block. Back, the
// input goes on passing until it has forgotten all (a few blocks at most), then it starts
// over as a new instance given its settings whose first block takes them at once, under the
// crossfade from the input: faded in, it plays to the bit what such an instance plays of the
// rest of the next note, however long the bypass lasted past the fade.
TEST_F (StageReturn, ABypassThatReachesTheInputStartsTheInstanceOver)
{
    const auto firstNote = noteBetween (110.0, 0.0, 1.0);
    const auto secondNote = noteBetween (330.0, 0.0, 1.0);
    const auto playedA = samples (0.3) / bypassBlock * bypassBlock;
    for (const auto bypassedBlocks : { fadeBlocks + 1, fadeBlocks + 2, fadeBlocks + 5, 200 })
    {
        SCOPED_TRACE (juce::String (bypassedBlocks) + " blocks bypassed");
        auto bypassed = instance (ringing, bypassBlock);
        const auto back = playedA + bypassedBlocks * bypassBlock;
        const auto heard = render (*bypassed, bypassBlock, back, firstNote,
                                   [&] (JoxtramAudioProcessor&, int64_t start) { return start >= playedA ? Call::bypassed : Call::process; });
        for (size_t ch = 0; ch < 2; ++ch)
            for (auto i = playedA + fadeBlocks * bypassBlock; i < back; ++i)
                ASSERT_EQ (heard[ch][(size_t) i], firstNote (i)) << "channel " << ch << ", sample " << i << " passes the input";

        const auto a = render (*bypassed, bypassBlock, samples (0.5), secondNote);

        // A new instance given the settings, which it takes again at once before its first
        // block, started where the bypassed one started over.
        auto startedOverAfter = -1;
        for (int held = 0; held <= 4 && startedOverAfter < 0; ++held)
        {
            auto fresh = instance (ringing, bypassBlock);
            juce::MemoryBlock state;
            fresh->getStateInformation (state);
            fresh->setStateInformation (state.getData(), (int) state.getSize());
            const auto from = (int64_t) held * bypassBlock;
            const auto b = render (*fresh, bypassBlock, samples (0.5) - from, [&] (int64_t i) { return secondNote (i + from); });

            const auto fadedIn = (size_t) (from + fadeBlocks * bypassBlock);
            if (std::equal (a[0].begin() + (std::ptrdiff_t) fadedIn, a[0].end(), b[0].begin() + (std::ptrdiff_t) (fadedIn - (size_t) from))
                && std::equal (a[1].begin() + (std::ptrdiff_t) fadedIn, a[1].end(), b[1].begin() + (std::ptrdiff_t) (fadedIn - (size_t) from)))
                startedOverAfter = held;
        }
        EXPECT_GE (startedOverAfter, 0) << "faded in, it plays as a new instance started at most 4 blocks after the return";
        if (bypassedBlocks > fadeBlocks + 4)
        {
            EXPECT_EQ (startedOverAfter, 0) << "forgotten during the bypass, it starts over at once";
        }
    }
}

// The return sounds the same whether a knob moved while the instance was bypassed or before
// the bypass: the instance comes back with its settings, taken at once, under the crossfade
// from the input, either way (a note playing through, at 48 kHz and at 192 kHz in blocks of
// 32).
TEST_F (StageReturn, TheReturnIsTheSameWhetherAKnobMovedBeforeOrDuringTheBypass)
{
    for (const auto& [rateHere, block] : { std::pair<double, int> { 48000.0, 64 }, { 192000.0, 32 } })
    {
        SCOPED_TRACE (juce::String (rateHere) + " Hz, blocks of " + juce::String (block));
        const auto at = [rateHere = rateHere, block = block] (double seconds)
        { return (int64_t) std::llround (seconds * rateHere) / block * block; };
        const auto note = [rateHere = rateHere] (int64_t i) { return guitarNote (110.0, (double) i / rateHere); };
        const auto bypassFrom = at (0.3), movedDuring = at (0.6), backAt = at (0.9), length = at (1.4);

        Output heard[2];
        for (const auto during : { false, true })
        {
            auto p = std::make_unique<JoxtramAudioProcessor>();
            set (*p, { { "shortRoomMix", 0.2f } });
            prepareProcessor (*p, 2, 2, rateHere, block);
            Output out;
            juce::MidiBuffer midi;
            for (int64_t start = 0; start < length; start += block)
            {
                if (start == (during ? movedDuring : at (0.1)))
                    set (*p, { { "shortRoomMix", 0.8f } });
                juce::AudioBuffer<float> buffer (2, block);
                for (int i = 0; i < block; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, note (start + i));
                if (start >= bypassFrom && start < backAt)
                    p->processBlockBypassed (buffer, midi);
                else
                    p->processBlock (buffer, midi);
                for (size_t ch = 0; ch < 2; ++ch)
                    out[ch].insert (out[ch].end(), buffer.getReadPointer ((int) ch), buffer.getReadPointer ((int) ch) + block);
            }
            heard[during ? 1 : 0] = std::move (out);
        }
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::equal (heard[0][ch].begin() + (std::ptrdiff_t) backAt, heard[0][ch].end(),
                                     heard[1][ch].begin() + (std::ptrdiff_t) backAt))
                << "channel " << ch << " from the return on";
        EXPECT_GT (peak (heard[1], backAt + at (0.1), length), 0.01f) << "the note plays on";
    }
}

//==============================================================================
// TIME rings on over digital silence; the note's dry tail has died under -120 dB long before
// its first echo, so the instance counts as at rest, and a knob is moved just before that
// echo. The echoes still come, as without the move: the knobs moved change nothing of what
// the line holds (INPUT), or lift it by their 1 dB (OUTPUT). Silence alone makes the rest
// here: offline no pause counts, and the real-time renders run faster than real time.
struct EchoTime
{
    const char* name;
    const char* testName;
    Settings settings;
    double seconds;
};

void PrintTo (const EchoTime& time, std::ostream* os)
{
    *os << time.name;
}

const EchoTime echoTimes[] {
    { "975 ms", "975ms", { { "delayRackTime", 975.0f } }, 0.975 },
    { "2000 ms", "2000ms", { { "delayRackTime", 2000.0f } }, 2.0 },
    // With no play head the tempo is 120 bpm: a half note lasts a second.
    { "synced to a half note", "SyncedHalfNote", { { "delayRackSync", 1.0f }, { "delayRackDivision", 2.0f } }, 1.0 },
};

class EchoesAtRest : public StageReturn, public ::testing::WithParamInterface<EchoTime>
{
};
} // namespace

TEST_P (EchoesAtRest, AKnobMovedBeforeTheFirstEchoCutsNone)
{
    const auto& time = GetParam();
    Settings settings { { "delayRackOn", 1.0f }, { "delayRackFeedback", 0.5f }, { "delayRackMix", 0.5f } };
    settings.insert (settings.end(), time.settings.begin(), time.settings.end());
    const auto input = noteBetween (110.0, 0.0, 0.2);
    constexpr int echoes = 3;
    const auto length = samples (echoes * time.seconds + 0.35);

    for (const auto block : { 256, 1024 })
    {
        for (const auto offline : { false, true })
        {
            // The block that holds the moment 10 ms before the first echo.
            const auto moveAt = samples (time.seconds - 0.01) / block * block;
            auto unmoved = instance (settings, block, offline);
            const auto reference = render (*unmoved, block, length, input);

            for (const auto& [id, value] : Settings { { "inputGain", 1.0f }, { "outputGain", 1.0f } })
            {
                SCOPED_TRACE (juce::String (time.name) + ", blocks of " + juce::String (block)
                              + (offline ? ", offline" : ", real time") + ", " + id + " moved");
                auto moved = instance (settings, block, offline);
                const auto heard = render (*moved, block, length, input,
                                           [&, id = id, value = value] (JoxtramAudioProcessor& p, int64_t start)
                                           {
                                               if (start == moveAt)
                                                   setParameter (p, id, value);
                                               return Call::process;
                                           });
                ASSERT_LE (peak (heard, moveAt - samples (0.3), moveAt), 1.0e-6f) << "the instance rests";

                for (int k = 1; k <= echoes; ++k)
                {
                    const auto from = samples (k * time.seconds - 0.02), to = samples (k * time.seconds + 0.3);
                    const auto expected = rms (reference, from, to);
                    ASSERT_GT (expected, 1.0e-4) << "echo " << k;
                    EXPECT_NEAR (ratioDb (rms (heard, from, to), expected), 0.0, 2.0) << "echo " << k << ", in dB";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EachTime, EchoesAtRest, ::testing::ValuesIn (echoTimes),
                          [] (const ::testing::TestParamInfo<EchoTime>& time) { return std::string (time.param.testName); });

//==============================================================================
// The host calls a third of a second late, as in a dropout, and a knob moves in that late
// block: the wall clock says no audio ran, yet a tail rings and a note may still be held.
// Both go on as they would have without the wait.
TEST_F (StageReturn, ALateCallbackCutsNoTailAndNoHeldNote)
{
    struct Case
    {
        const char* name;
        Settings settings;
        bool held; // the note still played when the host comes late
        Settings move;
    };
    const Settings time { { "delayRackOn", 1.0f }, { "delayRackTime", 400.0f }, { "delayRackFeedback", 0.5f }, { "delayRackMix", 0.5f } };
    const Settings flood { { "reverbRackOn", 1.0f }, { "reverbRackDecay", 0.8f }, { "reverbRackMix", 0.5f } };
    const Case cases[] {
        { "TIME's echoes after the note", time, false, { { "amp7170Gain", 8.0f } } },
        { "FLOOD's tail after the note", flood, false, { { "amp7170Gain", 8.0f } } },
        { "TIME, the note held", time, true, { { "inputGain", 1.0f } } },
        { "FLOOD, the note held", flood, true, { { "inputGain", 1.0f } } },
    };
    constexpr double late = 1.0;

    for (const auto& c : cases)
    {
        for (const auto block : { 256, 1024 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks of " + juce::String (block));
            const auto input = noteBetween (110.0, 0.0, c.held ? 10.0 : 0.5);
            const auto lateAt = blockAt (late, block);
            const auto length = lateAt + samples (0.6);

            // Without the wait; a held note takes the move too, which glides in as ever.
            auto onTime = instance (c.settings, block);
            const auto reference = render (*onTime, block, length, input,
                                           [&] (JoxtramAudioProcessor& p, int64_t start)
                                           {
                                               if (start == lateAt && c.held)
                                                   set (p, c.move);
                                               return Call::process;
                                           });

            auto p = instance (c.settings, block);
            const auto heard = render (*p, block, length, input,
                                       [&] (JoxtramAudioProcessor& q, int64_t start)
                                       {
                                           if (start == lateAt)
                                           {
                                               std::this_thread::sleep_for (350ms);
                                               set (q, c.move);
                                           }
                                           return Call::process;
                                       });

            const auto window = samples (0.01);
            const auto expected = windowLevels (reference, lateAt - 5 * window, lateAt + samples (0.5), window);
            const auto levels = windowLevels (heard, lateAt - 5 * window, lateAt + samples (0.5), window);
            ASSERT_GT (*std::min_element (expected.begin(), expected.end()), -90.0) << "the reference rings throughout";
            const auto apart = furthestApart (levels, expected);
            EXPECT_LE (std::abs (apart.dB), 2.0) << "dB against the host on time, in the window of 10 ms " << (int) apart.window - 5
                                                 << " after the late block";
            if (! c.held)
            {
                EXPECT_LE (largestStep (levels), largestStep (expected) + 1.5) << "a step in the tail, in dB";
            }
        }
    }
}

//==============================================================================
// CIRCLE plays a note, the player stops long enough for the instance to rest, and plays
// again; a change that cannot be heard (the level of cab 2 while the blend gives all to
// cab 1) lands in the new note's first block. The chorus sweeps on as it would have: nothing
// restarts its modulators.
TEST_F (StageReturn, AnInaudibleChangeAtRestLeavesCircleSweepingAlike)
{
    const Settings circle { { "chorusRackOn", 1.0f }, { "cabBlend", 0.0f } };
    const Settings change { { "cab2Vol", -20.0f } };
    constexpr double secondNote = 1.3;

    for (const auto block : { 256, 1024 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (block));
        const auto noteAt = blockAt (secondNote, block);
        const auto length = noteAt + samples (2.0);
        const Input input = [noteAt] (int64_t i)
        {
            return i < samples (0.3) ? guitarNote (110.0, (double) i / rate)
                                     : guitarNote (165.0, (double) (i - noteAt) / rate);
        };
        const auto play = [&] (int64_t changeAt)
        {
            auto p = instance (circle, block);
            return render (*p, block, length, input,
                           [&] (JoxtramAudioProcessor& q, int64_t start)
                           {
                               if (start == changeAt)
                                   set (q, change);
                               return Call::process;
                           });
        };
        const auto unchanged = play (-1);

        // While the first note plays, the same change leaves every sample as it was.
        const auto changedWhilePlaying = play (blockAt (0.1, block));
        EXPECT_LE (loudestWindow (changedWhilePlaying, 0, length, samples (0.02), &unchanged), 1.0e-6) << "the change is heard";

        const auto changedAtRest = play (noteAt);
        ASSERT_LE (peak (changedAtRest, noteAt - samples (0.3), noteAt), 1.0e-6f) << "the instance rests";
        const auto window = samples (0.02);
        const auto expected = windowLevels (unchanged, noteAt, length, window);
        const auto levels = windowLevels (changedAtRest, noteAt, length, window);
        const auto apart = furthestApart (levels, expected);
        EXPECT_LE (std::abs (apart.dB), 0.5) << "dB against no change, in the window of 20 ms " << apart.window << " into the new note";
    }
}
