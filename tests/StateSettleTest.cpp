// A whole state that arrives while no audio runs (a session reopened, a preset picked while
// the host is stopped) sounds from the first block as it was saved. A state that arrives
// while sound runs still glides in without a click.
#include "BoundarySteps.h"
#include "StateTestSupport.h"

#include "FactoryPresets.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Guitar-like input, different on the two sides: plucked notes with a noisy attack.
float inputSample (int channel, int64_t i)
{
    const auto t = (double) i / rate;
    const auto sinceNote = std::fmod (t, 0.3);
    const auto pitch = channel == 0 ? 82.41 : 110.0;
    const auto decay = std::exp (-5.0 * sinceNote);
    const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * pitch * t)
                      + 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.01 * pitch * t);
    const auto attack = sinceNote < 0.008 ? 0.15 * juce::Random ((juce::int64) i * 2 + channel).nextDouble() : 0.0;
    return (float) (0.35 * decay * tone + attack);
}

// Every parameter a state stores, at a random place on its range, then the given ones.
juce::MemoryBlock randomState (int seed, const std::vector<std::pair<const char*, float>>& fixed = {})
{
    juce::Random random (seed);
    JoxtramAudioProcessor source;
    for (auto* parameter : source.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! isDevOnlyParameterId (ranged->getParameterID()))
                ranged->setValueNotifyingHost (random.nextFloat());
    for (const auto& [id, value] : fixed)
        setParameter (source, id, value);
    return saveState (source);
}

// The 7170 with every stage, pedal, cabinet part and rack effect at work.
const Settings lead7170 {
    { "channelSwitch", 1.0f }, { "amp7170Gain", 8.7f }, { "amp7170Bloom", 7.0f }, { "amp7170Bass", 3.0f },
    { "amp7170Mid", 7.5f }, { "amp7170Treble", 6.5f }, { "amp7170Master", 7.0f }, { "amp7170Presence", 8.0f },
    { "amp7170Depth", 3.0f }, { "amp7170Output", -4.0f }, { "amp7170Bright", 1.0f }, { "amp7170HPF", 0.0f },
    { "amp7170SagOn", 1.0f }, { "amp7170Djent", 1.0f }, { "amp7170PowerAmp6L6", 0.0f },
    { "inputGain", 4.0f }, { "outputGain", -6.0f }, { "gateThreshold", -40.0f },
    { "dynaCompMode", 1.0f }, { "compPedalCompression", 7.0f }, { "compPedalOutput", 3.0f },
    { "tsDriveMode", 1.0f }, { "overdrivePedalDrive", 6.0f }, { "overdrivePedalTone", 4.0f },
    { "overdrivePedalVolume", -3.0f }, { "overdrivePedalBite", 7.0f }, { "overdrivePedalVintageMode", 1.0f },
    { "joxOn", 1.0f }, { "joxDriveDb", 20.0f }, { "joxFreq", 700.0f }, { "joxAmount", 0.4f },
    { "cab1Index", 3.0f }, { "cab2Index", 4.0f }, { "cab1Vol", -3.0f }, { "cab2Vol", -8.0f },
    { "cab1Delay", 0.4f }, { "cab2Delay", 1.3f }, { "cab2PhaseFlip", 1.0f }, { "cabBlend", 0.35f },
    { "shortRoomMix", 0.4f },
    { "cabEqBypass", 0.0f }, { "cabEqHPF", 120.0f }, { "cabEqLPF", 7000.0f }, { "eq60", -4.0f }, { "eq125", 3.0f },
    { "eq250", -2.5f }, { "eq500", 1.5f }, { "eq1k", 4.0f }, { "eq2k", -3.0f }, { "eq4k", 2.0f }, { "eq8k", -6.0f },
    { "unmudOn", 1.0f }, { "unmudThresh", -15.0f },
    { "delayRackOn", 1.0f }, { "delayRackTime", 380.0f }, { "delayRackFeedback", 0.45f }, { "delayRackMix", 0.3f },
    { "delayRackModDepth", 0.7f }, { "delayRackLevel", -2.0f }, { "delayRackModMode", 1.0f },
    { "reverbRackOn", 1.0f }, { "reverbRackPredelay", 60.0f }, { "reverbRackDecay", 0.7f },
    { "reverbRackShimmer", 0.4f }, { "reverbRackHpf", 250.0f }, { "reverbRackLpf", 5000.0f }, { "reverbRackMix", 0.35f },
    { "chorusRackOn", 1.0f }, { "chorusRackRate", 0.8f }, { "chorusRackDepth", 0.6f }, { "chorusRackMix", 0.4f },
    { "chorusRackPrePost", 0.0f }, { "safeMode", 1.0f },
};

// The 777 with its own knobs away from noon, one chain for both sides, a synced delay and a
// cabinet switched off (the 7170's gain moved too, unheard).
const Settings clean777 {
    { "channelSwitch", 0.0f }, { "kleanVol1", 3.0f }, { "kleanVol2", 6.5f }, { "kleanBass", 6.0f },
    { "kleanMid", 4.0f }, { "kleanTreble", 7.0f }, { "kleanMaster", 6.0f }, { "kleanPresence", 3.0f },
    { "kleanDepth", 7.0f }, { "ampKleanOutput", 5.0f }, { "kleanBright", 1.0f }, { "kleanHPF", 0.0f },
    { "kleanSagOn", 1.0f }, { "kleanDjent", 1.0f }, { "kleanPowerAmp6L6", 0.0f }, { "amp7170Gain", 9.0f },
    { "monoStereoMode", 1.0f }, { "inputGain", -3.0f }, { "outputGain", 4.0f },
    { "cab1On", 0.0f }, { "cab2Index", 6.0f }, { "cab2Vol", 2.0f }, { "cab2Delay", 0.8f }, { "cabBlend", 0.8f },
    { "shortRoomMix", 0.2f }, { "hpfInputNew", 90.0f }, { "preampLowPassFreq", 9000.0f },
    { "delayRackOn", 1.0f }, { "delayRackSync", 1.0f }, { "delayRackDivision", 8.0f }, { "delayRackStereoMode", 0.0f },
    { "delayRackMix", 0.2f }, { "reverbRackOn", 1.0f }, { "reverbRackPredelay", 5.0f }, { "reverbRackDecay", 0.3f },
};

struct Layout
{
    int ins, outs;
};

// Called before each host block with the position it starts at: a host's pace.
using Pace = std::function<void (int64_t)>;

// Renders the input in host blocks of changing length, some longer than prepared.
std::vector<float> render (JoxtramAudioProcessor& p, const Layout& layout, int numSamples, int64_t& position,
                           const Pace& pace = {})
{
    static constexpr int pattern[] = { blockSize, 100, 3 * blockSize + 17, 1, 64, blockSize };
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int k = 0, done = 0; done < numSamples; ++k)
    {
        const auto n = juce::jmin (pattern[k % 6], numSamples - done);
        juce::AudioBuffer<float> buffer (juce::jmax (layout.ins, layout.outs), n);
        buffer.clear();
        for (int ch = 0; ch < layout.ins; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, inputSample (ch, position + i));
        if (pace)
            pace (position);
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < layout.outs; ++ch)
                out.push_back (buffer.getSample (ch, i));
        done += n;
        position += n;
    }
    return out;
}

std::vector<float> render (JoxtramAudioProcessor& p, const Layout& layout, int numSamples)
{
    int64_t position = 0;
    return render (p, layout, numSamples, position);
}

// The RMS of x from one index to another, or of x - minus.
double rms (const std::vector<float>& x, const std::vector<float>* minus, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
    {
        const auto v = (double) x[i] - (minus != nullptr ? (double) (*minus)[i] : 0.0);
        sum += v * v;
    }
    return std::sqrt (sum / (double) (to - from));
}

// The first place two renderings differ, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;
    return -1;
}

class StateSettle : public JuceTest
{
protected:
    ScopedTestHome home;

    // Processors that take one state and are then prepared, as a host opens a project.
    static void restoreAndPrepare (std::initializer_list<JoxtramAudioProcessor*> processors,
                                   const juce::MemoryBlock& state, const Layout& layout)
    {
        for (auto* p : processors)
        {
            restoreState (*p, state);
            prepareProcessor (*p, layout.ins, layout.outs, rate, blockSize);
        }
    }
};
} // namespace

//==============================================================================
// A state given after the preparation sounds the same however it arrives: at once, after
// the host idled a while, or as parameters set one by one. Given before the preparation,
// it starts the way a preparation always starts, exactly as the same settings made as
// parameters before it.
TEST_F (StateSettle, AStateSoundsTheSameHoweverTheHostGivesIt)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
    };
    const std::vector<Case> cases {
        { "7170, everything at work", stateOf (lead7170) },
        { "777, one chain, synced delay", stateOf (clean777) },
        { "the 7170's gain alone", stateOf ({ { "amp7170Gain", 8.0f } }) },
        { "random 1", randomState (2901) },
        { "random 2", randomState (2902) },
        { "random 3", randomState (2903) },
    };
    const int length = (int) (0.5 * rate);

    for (const auto& c : cases)
    {
        for (const auto layout : { Layout { 2, 2 }, Layout { 1, 2 }, Layout { 1, 1 } })
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (layout.ins) + " in " + juce::String (layout.outs) + " out");

            // The reference: prepared with the defaults, then restored, as most hosts reopen
            // a session.
            JoxtramAudioProcessor after;
            prepareProcessor (after, layout.ins, layout.outs, rate, blockSize);
            restoreState (after, c.state);
            const auto reference = render (after, layout, length);

            // The same with the host idle for a while before and after restoring.
            JoxtramAudioProcessor waited;
            prepareProcessor (waited, layout.ins, layout.outs, rate, blockSize);
            std::this_thread::sleep_for (20ms);
            restoreState (waited, c.state);
            std::this_thread::sleep_for (20ms);
            const auto restoredLater = render (waited, layout, length);
            const auto at = firstDifference (reference, restoredLater);
            EXPECT_EQ (at, -1) << "restored after a pause: first difference at sample " << at / layout.outs
                               << " (" << (at >= 0 ? reference[(size_t) at] : 0.0f) << " against "
                               << (at >= 0 ? restoredLater[(size_t) at] : 0.0f) << ")";

            // The same settings sent one by one after preparing, as a host sets parameters;
            // the message thread builds the cabinets' responses before playback starts.
            auto setByHand = [&after] (JoxtramAudioProcessor& p)
            {
                for (auto* parameter : after.getParameters())
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                        p.apvts.getParameter (ranged->getParameterID())->setValueNotifyingHost (ranged->getValue());
            };
            JoxtramAudioProcessor byHand;
            prepareProcessor (byHand, layout.ins, layout.outs, rate, blockSize);
            setByHand (byHand);
            flushProcessor (byHand);
            EXPECT_EQ (firstDifference (reference, render (byHand, layout, length)), -1) << "set by hand";

            // Before the preparation, the state and the parameters alike.
            JoxtramAudioProcessor stateFirst, parametersFirst;
            restoreState (stateFirst, c.state);
            setByHand (parametersFirst);
            for (auto* p : { &stateFirst, &parametersFirst })
            {
                prepareProcessor (*p, layout.ins, layout.outs, rate, blockSize);
                flushProcessor (*p);
            }
            EXPECT_EQ (firstDifference (render (parametersFirst, layout, length), render (stateFirst, layout, length)), -1)
                << "given before the preparation";
        }
    }
}

//==============================================================================
// Two processors with the same history; one of them takes a state that differs only in its
// output level, 20 dB up. Past the output gain nothing else changes the signal, so the
// ratio of their outputs is the gain the changed one applies, sample by sample. Taken at
// once, after a pause (the host stopped calling in the middle of the notes) or over silence,
// the state changes the level and nothing else: what still sounds goes on.
TEST_F (StateSettle, AStateAfterAPauseOrOverSilenceTakesEffectAtOnceAndOneWhileSoundRunsGlides)
{
    const Settings loud { { "amp7170Gain", 7.0f }, { "cab2Delay", 0.5f }, { "amp7170Presence", 7.0f } };
    auto quiet = loud;
    quiet.push_back ({ "outputGain", -20.0f });
    const auto quietState = stateOf (quiet);
    const auto loudState = stateOf (loud);
    const Layout layout { 2, 2 };

    // Sound runs offline faster than real time, as a live stream whose blocks come late and
    // catch up, or offline slower than real time, even with a long wait between two blocks
    // of an offline render: none of them is a pause.
    enum class Before { pause, silence, sound, liveStream, slowRender, offlineWait };
    const std::pair<Before, const char*> cases[] {
        { Before::pause, "after a pause" }, { Before::silence, "after silence" },
        { Before::sound, "while sound runs" }, { Before::liveStream, "while a live stream runs" },
        { Before::slowRender, "while a slow render runs" }, { Before::offlineWait, "after a wait in an offline render" },
    };
    for (const auto& [before, name] : cases)
    {
        SCOPED_TRACE (name);

        // The changed processor's last 0.15 s before the change and all of it after come at
        // the host's pace.
        Pace pace;
        const auto paceStart = std::chrono::steady_clock::now();
        const auto pacedFrom = (int64_t) (0.15 * rate);
        juce::Random jitter (2905);
        if (before == Before::liveStream)
            pace = [&] (int64_t position)
            {
                // Due when its audio has played; every few blocks up to 40 ms late, once 60 ms.
                auto due = paceStart + std::chrono::duration<double> ((double) (position - pacedFrom) / rate);
                if (jitter.nextInt (3) == 0)
                    due += std::chrono::duration<double> (0.04 * jitter.nextDouble());
                if (position - pacedFrom > (int64_t) (0.1 * rate) && position - pacedFrom < (int64_t) (0.1 * rate) + blockSize)
                    due += 60ms;
                std::this_thread::sleep_until (due);
            };
        else if (before == Before::slowRender)
            pace = [&] (int64_t position)
            { std::this_thread::sleep_until (paceStart + std::chrono::duration<double> (3.0 * (double) (position - pacedFrom) / rate)); };

        JoxtramAudioProcessor changed, kept;
        int64_t positionChanged = 0, positionKept = 0;
        restoreAndPrepare ({ &changed, &kept }, quietState, layout);
        if (before == Before::offlineWait)
            changed.setNonRealtime (true);
        // The kept processor first, so that nothing but the case's own wait comes between
        // the changed one's last block and the change (a slow build renders slowly).
        render (kept, layout, (int) pacedFrom, positionKept);
        render (kept, layout, (int) (0.3 * rate) - (int) pacedFrom, positionKept);
        render (changed, layout, (int) pacedFrom, positionChanged);
        render (changed, layout, (int) (0.3 * rate) - (int) pacedFrom, positionChanged, pace);

        if (before == Before::silence)
        {
            juce::AudioBuffer<float> zeros (2, blockSize);
            juce::MidiBuffer midi;
            for (int i = 0; i < (int) (1.0 * rate) / blockSize; ++i)
                for (auto* p : { &changed, &kept })
                {
                    zeros.clear();
                    p->processBlock (zeros, midi);
                }
        }
        else if (before == Before::pause || before == Before::offlineWait)
        {
            std::this_thread::sleep_for (400ms);
        }

        const auto atOnce = before == Before::pause || before == Before::silence;
        restoreState (changed, loudState);
        const auto a = render (changed, layout, (int) (0.1 * rate), positionChanged, pace);
        const auto b = render (kept, layout, (int) (0.1 * rate), positionKept);

        // The gain the changed processor applies, where the signal is large enough to say.
        auto gainAt = [&] (int frame)
        {
            const auto i = (size_t) frame * 2;
            return std::abs (b[i]) > 1.0e-3f ? a[i] / b[i] : std::numeric_limits<float>::quiet_NaN();
        };
        auto firstMeasurable = 0;
        while (std::isnan (gainAt (firstMeasurable)))
            ++firstMeasurable;
        ASSERT_LT (firstMeasurable, 64);

        if (! atOnce)
        {
            EXPECT_LT (gainAt (firstMeasurable), 1.1f) << "glides in";
            const auto late = (int) (0.05 * rate);
            EXPECT_NEAR (gainAt (late + (std::isnan (gainAt (late)) ? 1 : 0)), 10.0f, 1.0e-3f) << "and arrives";
        }
        else
        {
            for (int frame = firstMeasurable; frame < (int) (0.1 * rate); ++frame)
            {
                const auto g = gainAt (frame);
                if (! std::isnan (g))
                {
                    ASSERT_NEAR (g, 10.0f, 1.0e-3f) << "at once: frame " << frame;
                }
            }
        }
    }
}

//==============================================================================
// While sound runs a whole new state, with the other amp model and rack, fades in: right
// after it arrives the output is still close to what the old state plays, and only later
// does it turn into the new sound. (The routing between one chain and two changes at once
// by design, so the states keep the first state's.)
TEST_F (StateSettle, AStateAppliedWhileSoundRunsHasNoStep)
{
    const Layout layout { 2, 2 };
    const auto lead = stateOf (lead7170);
    auto clean = clean777;
    clean.push_back ({ "monoStereoMode", 0.0f });

    for (const auto& next : { stateOf (clean), randomState (2904, { { "monoStereoMode", 0.0f }, { "tabBypassAmp", 0.0f } }) })
    {
        JoxtramAudioProcessor changed, kept;
        int64_t positionChanged = 0, positionKept = 0;
        restoreAndPrepare ({ &changed, &kept }, lead, layout);
        // The kept processor first: nothing but the change comes between the changed one's
        // last block and its next (a slow build renders slowly).
        render (kept, layout, (int) (0.4 * rate), positionKept);
        render (changed, layout, (int) (0.4 * rate), positionChanged);

        restoreState (changed, next);
        const auto a = render (changed, layout, (int) (0.3 * rate), positionChanged);
        const auto b = render (kept, layout, (int) (0.3 * rate), positionKept);

        const size_t first = 2 * 24;
        EXPECT_LT (rms (a, &b, 0, first), 0.2 * rms (b, nullptr, 0, first)) << "the first half millisecond";
        const auto late = (size_t) (2 * 0.2 * rate);
        EXPECT_GT (rms (a, &b, late, a.size()), 0.2 * rms (b, nullptr, late, b.size())) << "the new state sounds later";
    }
}

//==============================================================================
// A state taken at once during a pause leaves every glide its length, and cuts nothing: two
// processors alike, one of which took its own state again during a pause, play the same
// from then on, through changes made while sound runs, and those changes glide in as ever.
TEST_F (StateSettle, TakingAStateAtOnceLeavesLaterGlidesAsTheyWere)
{
    const Layout layout { 2, 2 };
    for (const auto& settings : { lead7170, clean777 })
    {
        const auto state = stateOf (settings);
        JoxtramAudioProcessor settled, plain, unmoved;
        int64_t positionSettled = 0, positionPlain = 0, positionUnmoved = 0;
        restoreAndPrepare ({ &settled, &plain, &unmoved }, state, layout);
        render (settled, layout, (int) (0.5 * rate), positionSettled);
        render (plain, layout, (int) (0.5 * rate), positionPlain);
        render (unmoved, layout, (int) (0.5 * rate), positionUnmoved);

        std::this_thread::sleep_for (400ms);
        restoreState (settled, state);

        // Each instance plays on and takes the moves right after its own last block: moves
        // made while the other one renders would meet a stream that has stood still for that
        // long (a slow build takes longer than a quarter of a second), and a pause takes them
        // at once.
        const auto playOnAndMove = [&] (JoxtramAudioProcessor& p, int64_t& position, bool move)
        {
            // Past the sixteen blocks that refresh everything after a state goes in.
            render (p, layout, (int) (0.2 * rate), position);

            if (move)
            {
                setParameter (p, "outputGain", 2.0f);
                setParameter (p, "amp7170Presence", 1.0f);
                setParameter (p, "kleanBass", 9.0f);
                setParameter (p, "cabBlend", 0.9f);
                setParameter (p, "shortRoomMix", 0.7f);
                setParameter (p, "joxOn", 1.0f);
                setParameter (p, "eq1k", -8.0f);
                setParameter (p, "reverbRackMix", 0.6f);
                setParameter (p, "delayRackTime", 200.0f);
                setParameter (p, "chorusRackOn", 1.0f);
                setParameter (p, "channelSwitch", settings == lead7170 ? 0.0f : 1.0f);
            }
            return render (p, layout, (int) (0.3 * rate), position);
        };
        const auto a = playOnAndMove (settled, positionSettled, true);
        const auto b = playOnAndMove (plain, positionPlain, true);
        const auto c = playOnAndMove (unmoved, positionUnmoved, false);
        const auto at = firstDifference (a, b);
        EXPECT_EQ (at, -1) << "first difference at sample " << at / 2;

        const size_t first = 2 * 24;
        EXPECT_LT (rms (a, &c, 0, first), 0.2 * rms (c, nullptr, 0, first)) << "the moves glide in";
        const auto late = (size_t) (2 * 0.2 * rate);
        EXPECT_GT (rms (a, &c, late, a.size()), 0.2 * rms (c, nullptr, late, c.size())) << "and arrive";
    }
}

//==============================================================================
// What a host hears when it renders a project, saves it, reopens it and renders again: the
// instance that saved the project had played, then run silence until its filters came to
// rest. The reopened instance sounds exactly the same from the first sample on, and stays
// so: a start that differs, however briefly, would leave the low filters' rounding apart
// for good. (The 7170 at blocks of 512: the 777's biased stages keep a standing offset in
// their filters that a fresh instance first builds up, and the cabinets' largest partitions
// at small blocks run on a schedule that counts from the preparation.)
TEST_F (StateSettle, AReopenedProjectRendersExactlyLikeTheInstanceThatSavedIt)
{
    constexpr int block = 512;
    const std::vector<Settings> projects {
        { { "amp7170Gain", 8.0f } },
        { { "amp7170Gain", 3.0f }, { "amp7170Treble", 8.0f }, { "amp7170PowerAmp6L6", 0.0f }, { "amp7170Bright", 1.0f },
          { "dynaCompMode", 1.0f }, { "tsDriveMode", 1.0f }, { "joxOn", 1.0f }, { "joxAmount", 0.3f },
          { "cab1Index", 2.0f }, { "cabBlend", 0.6f }, { "cab1Delay", 0.3f }, { "cabEqBypass", 0.0f },
          { "eq250", -4.0f }, { "eq2k", 3.0f }, { "unmudOn", 1.0f }, { "outputGain", -3.0f } },
    };

    auto play = [] (JoxtramAudioProcessor& p, int numBlocks, int64_t start, bool silent)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, silent ? 0.0f : inputSample (ch, start + b * block + i));
            p.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, i));
        }
        return out;
    };

    for (const auto& settings : projects)
    {
        JoxtramAudioProcessor saving;
        for (const auto& [id, value] : settings)
            setParameter (saving, id, value);
        prepareProcessor (saving, 2, 2, rate, block);
        play (saving, 200, 1000000, false);
        play (saving, 400, 0, true);

        const auto project = saveState (saving);
        const auto heard = play (saving, 150, 0, false);

        JoxtramAudioProcessor reopened;
        prepareProcessor (reopened, 2, 2, rate, block);
        restoreState (reopened, project);
        const auto replayed = play (reopened, 150, 0, false);

        const auto at = firstDifference (heard, replayed);
        EXPECT_EQ (at, -1) << "first difference at sample " << at / 2;
    }
}

//==============================================================================
// What a host does between activating an instance and its next block (a project or a preset
// opened into it, switches set with the first block, Racks Bypass pressed while stopped)
// plays alike in blocks of any size, on every output, whatever a guitarist plugs in. The
// same render in blocks of 64 samples is the reference: it takes the change in its first
// block too, and what it plays is heard as the music. Where two host blocks meet, or two of
// the pieces a longer block is played in, the difference from it must not step on either
// output: a step there is a click the block size made. And the change is heard from the
// first block: a setting taken a block late plays the old sound for that whole block, which
// no boundary shows when it then glides in.
//
// Before, a restart's wait for CIRCLE's lines that ended inside a long first block let the
// chorus in whole at the next block, in the place it had before the change; with the same
// note on both inputs (or one input) the right output stepped at the second block, where
// CIRCLE's spread for a mono source came in at once; and Racks Bypass pressed while stopped
// was taken a block late.
namespace
{
// What a guitarist plugs in: a mono track on a stereo insert (the same note on both
// inputs), a mono bus (one input), one input left silent, a truly stereo source (a
// different note on each input), and mono in, mono out.
enum class Input { same, monoBus, oneSilent, stereo, monoToMono };

struct GuitarInput
{
    Input input;
    const char* name;
    const char* testName;
    Layout layout;
};

const GuitarInput guitarInputs[] {
    { Input::same, "the same note on both inputs", "SameNoteOnBothInputs", { 2, 2 } },
    { Input::monoBus, "one input, two outputs", "OneInputTwoOutputs", { 1, 2 } },
    { Input::oneSilent, "the second input silent", "SecondInputSilent", { 2, 2 } },
    { Input::stereo, "a different note on each input", "ADifferentNoteOnEachInput", { 2, 2 } },
    { Input::monoToMono, "one input, one output", "OneInputOneOutput", { 1, 1 } },
};

void PrintTo (const GuitarInput& in, std::ostream* os)
{
    *os << in.name;
}

float guitarSample (Input input, int channel, int64_t i)
{
    switch (input)
    {
        case Input::stereo: return inputSample (channel, i);
        case Input::oneSilent: return channel == 0 ? inputSample (0, i) : 0.0f;
        case Input::same:
        case Input::monoBus:
        case Input::monoToMono: break;
    }
    return inputSample (0, i);
}

struct FirstBlockCase
{
    juce::String name;
    std::function<void (JoxtramAudioProcessor&)> give;
    double sampleRate = rate;
    bool silenceFirst = false; // a host that feeds silence for a while before the change
    double startSeconds = 0.0; // where in the played notes the host starts
    // What the instance holds before that silence, if anything.
    std::function<void (JoxtramAudioProcessor&)> before = {};
};

FirstBlockCase presetCase (const juce::String& fileName)
{
    const auto state = factoryPreset (fileName);
    return { fileName, [state] (JoxtramAudioProcessor& p) { restoreState (p, state); } };
}

FirstBlockCase switchesCase (const juce::String& name, const Settings& settings)
{
    return { name, [settings] (JoxtramAudioProcessor& p)
             {
                 for (const auto& [id, value] : settings)
                     setParameter (p, id, value);
             } };
}

// Every output channel after the change, one vector each, in host blocks of `block`
// samples at the case's rate: plucked notes, after the case's silence.
std::vector<std::vector<float>> renderAfterTheChange (const FirstBlockCase& c, const GuitarInput& in, int block, int length)
{
    const auto layout = in.layout;
    JoxtramAudioProcessor p;
    prepareProcessor (p, layout.ins, layout.outs, c.sampleRate, block);
    juce::MidiBuffer midi;
    const auto start = (int64_t) (c.startSeconds * rate);
    std::vector<std::vector<float>> out ((size_t) layout.outs);
    auto play = [&] (int numSamples, bool silent, bool keep)
    {
        for (int done = 0; done < numSamples; done += block)
        {
            const auto n = juce::jmin (block, numSamples - done);
            juce::AudioBuffer<float> buffer (juce::jmax (layout.ins, layout.outs), n);
            buffer.clear();
            if (! silent)
                for (int ch = 0; ch < layout.ins; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, guitarSample (in.input, ch, start + (int64_t) ((done + i) * rate / c.sampleRate)));
            p.processBlock (buffer, midi);
            if (keep)
                for (int ch = 0; ch < layout.outs; ++ch)
                    out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        }
    };
    if (c.before)
        c.before (p);
    if (c.silenceFirst)
        play ((int) (0.5 * c.sampleRate), true, false);
    c.give (p);
    play (length, false, true);
    return out;
}

// The largest difference from the reference over the first 4096 samples after the change.
float largestDifferenceAtFirst (const std::vector<float>& rendering, const std::vector<float>& reference)
{
    auto largest = 0.0f;
    for (size_t i = 0; i < juce::jmin ((size_t) 4096, rendering.size()); ++i)
        largest = juce::jmax (largest, std::abs (rendering[i] - reference[i]));
    return largest;
}

// -54 dB of full scale: what a block size made there before was 0.003 to 0.6; the renders
// step elsewhere by at most 0.0008 (designs moved once a block, CIRCLE's spread following
// a reverb's stereo image a block behind).
constexpr float largestStepAllowed = 0.002f;
// -40 dB: a change taken a block late differed there by 0.02 to 0.18; in time, the
// renders differ by at most 0.0033 (CIRCLE's spread again).
constexpr float largestDifferenceAtFirstAllowed = 0.01f;

// Every block size a host may play in, from 16 samples to 65,536 (played in pieces of 4096).
const std::initializer_list<int> everyBlockSize { 16, 128, 512, 1000, 1024, 2048, 3000, 4096, 8192, 10000, 65536 };
// The ones hosts mix and export in.
const std::initializer_list<int> mixingBlockSizes { 2048, 4096 };

void expectTheSameAtEveryBlockSize (const FirstBlockCase& c, const GuitarInput& in, std::initializer_list<int> blocks)
{
    // Past the end of the second host block.
    const auto length = juce::jmax ((int) (0.75 * c.sampleRate), std::max (blocks) + (int) (0.1 * c.sampleRate));
    const auto reference = renderAfterTheChange (c, in, 64, length);
    for (const auto block : blocks)
    {
        const auto rendering = renderAfterTheChange (c, in, block, length);
        for (size_t ch = 0; ch < rendering.size(); ++ch)
        {
            SCOPED_TRACE (c.name + ", " + in.name + ", output " + juce::String (ch + 1) + ", " + juce::String (c.sampleRate)
                          + " Hz, blocks of " + juce::String (block));
            EXPECT_LE (largestStepAtBoundaries (rendering[ch], reference[ch], block), largestStepAllowed) << "a step";
            EXPECT_LE (largestDifferenceAtFirst (rendering[ch], reference[ch]), largestDifferenceAtFirstAllowed)
                << "taken late";
        }
    }
}

// One ctest entry for each input, so a machine with a few cores runs them side by side.
class FirstBlock : public StateSettle, public ::testing::WithParamInterface<GuitarInput>
{
};

std::string nameOf (const ::testing::TestParamInfo<GuitarInput>& input)
{
    return input.param.testName;
}
} // namespace

TEST_P (FirstBlock, AChangeBeforeTheFirstBlockPlaysWithoutAStepAtAnyBlockSize)
{
    std::vector<FirstBlockCase> cases {
        presetCase ("Washy Reverb.zyr"),         // CIRCLE before FLOOD, TIME, shimmer
        presetCase ("Big Beautiful Reverb.zyr"), // CIRCLE after FLOOD, TIME, KAMI
        presetCase ("00s Chorus Bass.zyr"),      // CIRCLE alone, KAMI
        presetCase ("Solo.zyr"),                 // RAIJU, TIME, FLOOD
        switchesCase ("CIRCLE, RAIJU and SHI switched on", { { "chorusRackOn", 1.0f }, { "tsDriveMode", 1.0f }, { "joxOn", 1.0f } }),
        switchesCase ("everything switched on, CIRCLE before FLOOD",
                      { { "chorusRackOn", 1.0f }, { "chorusRackPrePost", 0.0f }, { "reverbRackOn", 1.0f },
                        { "delayRackOn", 1.0f }, { "tsDriveMode", 1.0f }, { "joxOn", 1.0f }, { "dynaCompMode", 1.0f },
                        { "unmudOn", 1.0f }, { "cabEqBypass", 0.0f }, { "safeMode", 1.0f } }),
        switchesCase ("the 7170 with every stage at work", lead7170),
    };
    auto afterSilence = presetCase ("Washy Reverb.zyr");
    afterSilence.name << ", after half a second of silence";
    afterSilence.silenceFirst = true;
    cases.push_back (afterSilence);
    auto ringing = presetCase ("00s Chorus Bass.zyr");
    ringing.name << ", a note already ringing";
    ringing.startSeconds = 0.17;
    cases.push_back (ringing);
    // Racks Bypass is none of the rack's own settings.
    auto bypassed = switchesCase ("Racks Bypass pressed after silence", { { "tabBypassSfx", 1.0f } });
    bypassed.before = [] (JoxtramAudioProcessor& p) { restoreState (p, factoryPreset ("Washy Reverb.zyr")); };
    bypassed.silenceFirst = true;
    cases.push_back (bypassed);

    for (const auto& c : cases)
        expectTheSameAtEveryBlockSize (c, GetParam(), everyBlockSize);

    // Other rates: the waits are counted in samples.
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        auto c = presetCase ("Washy Reverb.zyr");
        c.sampleRate = sampleRate;
        expectTheSameAtEveryBlockSize (c, GetParam(), mixingBlockSizes);
    }
}

// Every factory preset, opened into an instance the host has activated, at the block sizes
// hosts mix and export in.
TEST_P (FirstBlock, EveryFactoryPresetGivenBeforeTheFirstBlockPlaysWithoutAStep)
{
    for (const auto& entry : listEmbeddedResourcesWithExtension (".zyr"))
        expectTheSameAtEveryBlockSize (presetCase (entry.sourceFileName), GetParam(), mixingBlockSizes);
}

INSTANTIATE_TEST_SUITE_P (StateSettle, FirstBlock, ::testing::ValuesIn (guitarInputs), nameOf);
