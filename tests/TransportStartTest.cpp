// A DAW runs the plug-in with its transport stopped and starts it later. The start is taken
// in the host block where it comes: what rang before it (the last pass's echoes and tail,
// heard over the silence while the transport stood) fades out and is not heard again, at
// that start and at each start after a stop, and at no other time. So a change after the
// start touches only what it sets: one that touches no stage that is on leaves every sample
// as it would be without it, at every block size. And the host's tempo counts from the block
// it is reported in.
#include "StateTestSupport.h"
#include "StepMeasure.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A plucked note held for `length` seconds, then let go over 50 ms: after it, the input is
// silent (a recorded region that ends), not a note decaying for ever.
float pluck (double hz, double sinceStart, double length)
{
    if (sinceStart < 0.0 || sinceStart > length + 0.05)
        return 0.0f;
    const auto release = sinceStart > length ? 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (sinceStart - length) / 0.05) : 1.0;
    return (float) release * guitarNote (hz, sinceStart);
}

// What a host does, block by block: whether its transport plays, what it feeds (the same
// signal on both inputs: a guitar on a stereo insert), and the settings it changes, each in
// the first block that starts at or after its time.
struct Session
{
    double rate = 48000.0;
    int block = 256;
    double seconds = 2.0;
    std::function<void (JoxtramAudioProcessor&)> setUp;
    std::function<bool (double)> playing;
    std::function<float (double)> input;
    std::vector<std::pair<double, std::function<void (JoxtramAudioProcessor&)>>> changes;
};

Output play (const Session& s)
{
    JoxtramAudioProcessor p;
    if (s.setUp)
        s.setUp (p);
    prepareProcessor (p, 2, 2, s.rate, s.block);
    FakePlayHead head;
    head.bpm = 120.0;
    p.setPlayHead (&head);

    const auto length = (int64_t) std::llround (s.seconds * s.rate);
    auto changes = s.changes;
    Output out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, s.block);
    for (int64_t start = 0; start < length; start += s.block)
    {
        const auto t = (double) start / s.rate;
        head.playing = s.playing (t);
        for (auto& [at, change] : changes)
            if (change != nullptr && t >= at)
                std::exchange (change, nullptr) (p);

        for (int i = 0; i < s.block; ++i)
        {
            const auto x = s.input ((double) (start + i) / s.rate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert (out[ch].end(), buffer.getReadPointer ((int) ch), buffer.getReadPointer ((int) ch) + s.block);
    }
    p.setPlayHead (nullptr);
    for (auto& channel : out)
        channel.resize ((size_t) length);
    return out;
}

void rackEffectsOn (JoxtramAudioProcessor& p)
{
    setParameter (p, "reverbRackOn", 1.0f);
    setParameter (p, "reverbRackMix", 0.4f);
    setParameter (p, "reverbRackDecay", 0.7f);
    setParameter (p, "delayRackOn", 1.0f);
    setParameter (p, "delayRackTime", 300.0f);
    setParameter (p, "delayRackFeedback", 0.5f);
}

struct Rig
{
    double rate;
    int block;
};

std::string describe (const Rig& r)
{
    return std::to_string ((int) r.rate) + " Hz, blocks of " + std::to_string (r.block);
}

// A session of the rig's rate and blocks, the given length, with TIME and FLOOD on.
Session withRackEffects (const Rig& rig, double seconds)
{
    Session s;
    s.rate = rig.rate;
    s.block = rig.block;
    s.seconds = seconds;
    s.setUp = rackEffectsOn;
    return s;
}

// The first sample of the block that starts at or after `seconds`.
double blockTime (double seconds, double rate, int block)
{
    return (double) (((int64_t) std::llround (seconds * rate) + block - 1) / block * block) / rate;
}

double level (const Output& o, double from, double to, double rate)
{
    auto peak = 0.0f;
    for (const auto& channel : o)
        for (auto i = (size_t) (from * rate); i < juce::jmin (channel.size(), (size_t) (to * rate)); ++i)
            peak = juce::jmax (peak, std::abs (channel[i]));
    return peak;
}

class TransportStart : public JuceTest
{
protected:
    ScopedTestHome home;
};
} // namespace

// Ardour's export: silence with the transport stopped, then the range with it playing, a
// note plucked at its start, FLOOD's and TIME's tails ringing, and one change of a setting
// later. Before, the start was taken only at the next full refresh of the settings, so the
// change re-primed the rack there: FLOOD's wet shut for a block, a hole in every echo.
TEST_F (TransportStart, AChangeAfterTheStartTouchesOnlyWhatItSets)
{
    struct Change
    {
        const char* what;
        std::function<void (JoxtramAudioProcessor&)> make;
    };
    const Change changes[] {
        { "an off pedal's level (KAMI Level, KAMI off)", [] (JoxtramAudioProcessor& p) { setParameter (p, "compPedalOutput", 6.0f); } },
        { "an off effect's knob (CIRCLE Rate, CIRCLE off)", [] (JoxtramAudioProcessor& p) { setParameter (p, "chorusRackRate", 2.0f); } },
        { "the limiter, which nothing reaches", [] (JoxtramAudioProcessor& p) { setParameter (p, "safeMode", 1.0f); } },
        { "MO to ST, the same signal on both inputs", [] (JoxtramAudioProcessor& p) { setParameter (p, "monoStereoMode", 1.0f); } },
        { "a knob of an off pedal turned in the editor (RAIJU Drive)",
          [] (JoxtramAudioProcessor& p)
          {
              auto* knob = p.apvts.getParameter ("overdrivePedalDrive");
              knob->beginChangeGesture();
              for (const auto v : { 0.55f, 0.6f, 0.7f })
                  knob->setValueNotifyingHost (v);
              knob->endChangeGesture();
          } },
    };

    for (const auto& rig : { Rig { 48000.0, 16 }, Rig { 48000.0, 64 }, Rig { 48000.0, 1024 }, Rig { 48000.0, 4096 },
                             Rig { 48000.0, 65536 }, Rig { 192000.0, 32 } })
    {
        SCOPED_TRACE (describe (rig));
        // Ardour's pre-roll: two seconds stopped, longer than the refreshes after a preparation.
        const auto startAt = blockTime (2.0, rig.rate, rig.block);
        const auto changeAt = blockTime (startAt + 1.1, rig.rate, rig.block);
        auto session = withRackEffects (rig, changeAt + 1.0);
        session.playing = [startAt] (double t) { return t >= startAt; };
        session.input = [startAt] (double t) { return pluck (110.0, t - startAt - 0.05, 0.4); };
        const auto plain = play (session);
        ASSERT_GT (level (plain, changeAt, changeAt + 0.2, rig.rate), 1.0e-3) << "the tails ring at the change";

        for (const auto& change : changes)
        {
            SCOPED_TRACE (change.what);
            auto changed = session;
            changed.changes.push_back ({ changeAt, change.make });
            EXPECT_TRUE (play (changed) == plain);
        }
    }
}

// A player who plays on through the start (a punch-in, or a guitar monitored while the
// transport stands): what rings is of what plays now. The start, and a stop, change nothing.
TEST_F (TransportStart, PlayingOnThroughTheStartChangesNothing)
{
    for (const auto& rig : { Rig { 48000.0, 64 }, Rig { 48000.0, 2048 }, Rig { 192000.0, 32 } })
    {
        SCOPED_TRACE (describe (rig));
        auto session = withRackEffects (rig, 2.0);
        session.input = [] (double t) { return pluck (110.0, t - 0.1, 0.6) + pluck (165.0, t - 0.7, 1.0); };
        session.playing = [] (double) { return false; };
        const auto stopped = play (session);
        session.playing = [] (double t) { return t >= 0.8 && t < 1.5; };
        EXPECT_TRUE (play (session) == stopped);
    }
}

// The last pass's tail, ringing over the silence while the transport stands, when the host
// starts again: it fades out (no step at the start), and nothing of it is heard after; what
// plays from the start on rings through the effects as ever. A stop and a new start do the
// same again. Without the starts the tails ring on.
TEST_F (TransportStart, ATailFromBeforeTheStartFadesOutAndIsNotHeardAgain)
{
    for (const auto& rig : { Rig { 48000.0, 16 }, Rig { 48000.0, 32 }, Rig { 48000.0, 512 }, Rig { 48000.0, 4096 },
                             Rig { 48000.0, 65536 }, Rig { 192000.0, 32 } })
    {
        SCOPED_TRACE (describe (rig));
        // A note before the first start, one in the pass, and silence after each; the times
        // fall on block starts, so that the largest blocks still stop between the starts.
        const auto firstStart = blockTime (1.0, rig.rate, rig.block), noteInPass = firstStart + 0.5,
                   stop = blockTime (noteInPass + 0.7, rig.rate, rig.block), secondStart = blockTime (stop + 0.4, rig.rate, rig.block);
        auto session = withRackEffects (rig, secondStart + 0.6);
        session.input = [=] (double t) { return pluck (110.0, t - 0.05, 0.4) + pluck (165.0, t - noteInPass, 0.4); };
        session.playing = [] (double) { return false; };
        const auto never = play (session);
        session.playing = [=] (double t) { return (t >= firstStart && t < stop) || t >= secondStart; };
        const auto started = play (session);

        for (const auto at : { firstStart, secondStart })
        {
            SCOPED_TRACE ("the start at " + std::to_string (at) + " s");
            ASSERT_GT (level (never, at, at + 0.3, rig.rate), 1.0e-3) << "the tail rings at the start";
            EXPECT_LE (stepOver (started, never, at, rig.rate, 0.1), 6.0);
            EXPECT_LT (level (started, at + 0.1, at + 0.4, rig.rate), 1.0e-6) << "nothing of the tail after the start";
        }
        EXPECT_GT (level (started, noteInPass + 0.1, stop, rig.rate), 0.01) << "the note in the pass rings through the effects";
        EXPECT_TRUE (std::equal (started[0].begin(), started[0].begin() + (std::ptrdiff_t) (firstStart * rig.rate), never[0].begin()))
            << "nothing changes before the start";
    }
}

// The host's tempo counts from the block it is reported in: a synced TIME switched on takes
// it at once, though TIME was off while the host reported it, and an instance prepared in a
// session plays at the session's tempo from its first block, not gliding there from 120.
TEST_F (TransportStart, TheHostsTempoCountsFromTheBlockItComesIn)
{
    for (const auto switchedOnLater : { false, true })
    {
        SCOPED_TRACE (switchedOnLater ? "TIME switched on later" : "TIME on from the preparation");
        JoxtramAudioProcessor p;
        ProcessorTestAccess access (p);
        setParameter (p, "delayRackSync", 1.0f);
        setParameter (p, "delayRackDivision", 5.0f); // "1/4"
        setParameter (p, "delayRackOn", switchedOnLater ? 0.0f : 1.0f);
        prepareProcessor (p, 2, 2, 48000.0, 256);
        FakePlayHead head;
        head.bpm = 90.0;
        p.setPlayHead (&head);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        auto blocks = [&] (int n)
        {
            for (int i = 0; i < n; ++i)
            {
                buffer.clear();
                p.processBlock (buffer, midi);
            }
        };
        blocks (switchedOnLater ? 200 : 1);
        if (switchedOnLater)
        {
            setParameter (p, "delayRackOn", 1.0f);
            blocks (1);
        }
        EXPECT_FLOAT_EQ (access.params().hostBpm, 90.0f);
        EXPECT_NEAR (access.rack().delay.timeMs.getTargetValue(), 60000.0f / 90.0f, 0.01f);
        p.setPlayHead (nullptr);
    }
}
