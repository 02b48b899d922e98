// A change taken while no audio runs sounds as a fresh instance with the same settings:
// a stage that was switched off while a note rang, and is switched on again once the
// player has stopped, starts from silence, not from the note it held when it went off. It
// forgot that note when it stopped; what went on playing keeps what it holds.
#include "StateTestSupport.h"

#include "PresetImpl.h"

#include <functional>

namespace
{
constexpr double rate = 48000.0;

// A plucked low E with a noisy attack, the same on both inputs, as a guitar reaches a stereo
// insert.
float note (int64_t i)
{
    const auto t = (double) i / rate;
    const auto sinceNote = std::fmod (t, 0.4);
    const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * t)
                      + 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.01 * 82.41 * t);
    const auto attack = sinceNote < 0.008 ? 0.15 * juce::Random (i).nextDouble() : 0.0;
    return (float) (0.35 * std::exp (-3.0 * sinceNote) * tone + attack);
}

// How a change reaches the instance while it rests.
enum class Way
{
    state,  // the host gives a state (a project, the host's own preset)
    preset, // the player picks a preset from the plug-in's own bar
    click   // the player clicks the switches themselves
};

class Instance
{
public:
    explicit Instance (int blockIn) : block (blockIn)
    {
        // Offline, so that only silence tells that no audio runs, however busy the machine.
        p.setNonRealtime (true);
        prepareProcessor (p, 2, 2, rate, block);
    }

    // Plays host blocks of the note, or of silence; the largest output sample. The output,
    // first channel then second, is kept when asked for.
    float play (double seconds, bool silent, std::vector<float>* kept = nullptr)
    {
        auto peak = 0.0f;
        juce::MidiBuffer midi;
        const auto length = (int64_t) (seconds * rate);
        for (int64_t done = 0; done < length; done += block)
        {
            const auto n = (int) juce::jmin ((int64_t) block, length - done);
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, silent ? 0.0f : note (notePosition + i));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, n));
                if (kept != nullptr)
                    kept->insert (kept->end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
            }
            if (! silent)
                notePosition += n;
        }
        return peak;
    }

    // The next notes played start from the first.
    void startNotesOver() { notePosition = 0; }

    void set (const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            setParameter (p, id, value);
    }

    // The settings, the way given.
    void take (Way way, const Settings& settings)
    {
        switch (way)
        {
            case Way::state: restoreState (p, stateOf (settings)); break;
            case Way::click: set (settings); break;
            case Way::preset:
            {
                const auto state = stateOf (settings);
                const auto file = getPresetsRootFolder().getChildFile ("User/At Rest.zyr");
                ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (state.getData(), state.getSize()));
                JoxtramAudioProcessorEditor::PresetImpl bar { p };
                ASSERT_TRUE (bar.loadPreset ("User/At Rest"));
                break;
            }
        }
    }

    JoxtramAudioProcessor p;

private:
    int block;
    int64_t notePosition = 0;
};

struct RestingStage
{
    const char* name;
    Settings on, off;
    double restSeconds = 1.0; // long enough for every tail of the "off" sound to die away
};

// Every stage that stops being processed while its switch is off, or while what it sits in
// is off or plays elsewhere.
const std::vector<RestingStage> restingStages {
    { "Cab 1 Power", { { "cab1On", 1.0f } }, { { "cab1On", 0.0f } } },
    { "Cab 2 Power", { { "cab2On", 1.0f }, { "cabBlend", 0.5f } }, { { "cab2On", 0.0f } } },
    { "Cabs Bypass", { { "tabBypassCab", 0.0f } }, { { "tabBypassCab", 1.0f } } },
    { "Room Level", { { "shortRoomMix", 0.5f } }, { { "shortRoomMix", 0.0f } }, 2.5 },
    { "Amps Bypass", { { "tabBypassAmp", 0.0f } }, { { "tabBypassAmp", 1.0f } } },
    { "the 777 while the 7170 plays", { { "channelSwitch", 0.0f } }, { { "channelSwitch", 1.0f } } },
    { "the 7170 while the 777 plays", { { "channelSwitch", 1.0f } }, { { "channelSwitch", 0.0f } } },
    { "KAMI", { { "dynaCompMode", 1.0f }, { "compPedalCompression", 8.0f } }, { { "dynaCompMode", 0.0f } } },
    { "RAIJU", { { "tsDriveMode", 1.0f }, { "overdrivePedalDrive", 7.0f } }, { { "tsDriveMode", 0.0f } } },
    { "SHI Power", { { "joxOn", 1.0f }, { "joxAmount", 0.6f } }, { { "joxOn", 0.0f } } },
    { "SHI Amount", { { "joxOn", 1.0f }, { "joxAmount", 0.6f } }, { { "joxAmount", 0.0f } } },
    { "Pedals Bypass", { { "tsDriveMode", 1.0f }, { "joxOn", 1.0f }, { "tabBypassPedals", 0.0f } }, { { "tabBypassPedals", 1.0f } } },
    { "UNMUD", { { "unmudOn", 1.0f }, { "unmudThresh", -24.0f } }, { { "unmudOn", 0.0f } } },
    { "cab EQ", { { "cabEqBypass", 0.0f }, { "eq125", 8.0f }, { "eq1k", -6.0f } }, { { "cabEqBypass", 1.0f } } },
    { "Limiter", { { "safeMode", 1.0f }, { "outputGain", 12.0f } }, { { "safeMode", 0.0f } } },
    { "MO/ST (the second chain)", { { "monoStereoMode", 0.0f } }, { { "monoStereoMode", 1.0f } } },
    { "TIME", { { "delayRackOn", 1.0f }, { "delayRackTime", 120.0f }, { "delayRackFeedback", 0.3f } }, { { "delayRackOn", 0.0f } }, 2.5 },
    { "FLOOD", { { "reverbRackOn", 1.0f }, { "reverbRackDecay", 0.1f } }, { { "reverbRackOn", 0.0f } }, 4.0 },
    { "CIRCLE", { { "chorusRackOn", 1.0f } }, { { "chorusRackOn", 0.0f } } },
    { "Racks Bypass", { { "chorusRackOn", 1.0f }, { "tabBypassSfx", 0.0f } }, { { "tabBypassSfx", 1.0f } } },
};

// -100 dBFS: what is left of a fresh instance's sound a second after its input stopped is
// far below; an old note replayed was -8 to -32 dBFS.
constexpr float silence = 1.0e-5f;

// A new note against a fresh instance's: the stages that went on playing through the silence
// (and a modulator that ran on) still hold what is left of the last note, 70 dB and more
// under it; a stage that brought its old note back was 40 dB louder than this.
constexpr float alike = 1.0e-3f;

juce::String wayName (Way way)
{
    return way == Way::state ? "a state" : way == Way::preset ? "a preset from the plug-in's bar" : "a click";
}

class AtRest : public JuceTest
{
protected:
    ScopedTestHome home;
};

class ChangeAtRest : public AtRest, public ::testing::WithParamInterface<Way>
{
};

// The largest difference between two renderings.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    auto largest = a.size() == b.size() ? 0.0f : 1.0f;
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        largest = juce::jmax (largest, std::abs (a[i] - b[i]));
    return largest;
}

// What an instance plays after it took its settings: a second of silence, then the note.
std::vector<float> noteAfterTheChange (Instance& instance)
{
    EXPECT_LE (instance.play (1.0, true), silence) << "an old note";
    std::vector<float> out;
    instance.startNotesOver();
    instance.play (0.5, false, &out);
    return out;
}

// The same from a fresh instance given the settings.
std::vector<float> freshInstanceNote (int block, const std::function<void (Instance&)>& give)
{
    Instance fresh (block);
    give (fresh);
    return noteAfterTheChange (fresh);
}
} // namespace

// Each stage: on while a note plays, switched off while it still rings, the player stops,
// and the stage is switched on again while everything rests. What follows is silence, as
// from a fresh instance given those settings; a new note then plays as in that instance.
TEST_P (ChangeAtRest, AStageSwitchedOnAtRestStartsFromSilence)
{
    const auto way = GetParam();
    for (const auto& stage : restingStages)
    {
        for (const auto block : { 64, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (stage.name) + ", " + wayName (way) + ", blocks of " + juce::String (block));
            Instance instance (block);
            instance.set (stage.on);
            instance.play (0.5, false);
            instance.set (stage.off);
            instance.play (0.3, false);
            instance.play (stage.restSeconds - 0.3, true);
            ASSERT_LE (instance.play (0.3, true), 1.0e-6f) << "the instance rests";

            const auto give = [&] (Instance& i) { i.take (way, stage.on); };
            give (instance);
            EXPECT_LE (largestDifference (noteAfterTheChange (instance), freshInstanceNote (block, give)), alike)
                << "a new note, against a fresh instance";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EachWay, ChangeAtRest, ::testing::Values (Way::state, Way::preset, Way::click),
                          [] (const ::testing::TestParamInfo<Way>& way)
                          { return std::string (way.param == Way::state ? "State" : way.param == Way::preset ? "Preset" : "Click"); });

// Factory presets picked in turn while a loop plays, the transport stopped, and the first one
// picked again: silence, and then the first preset's sound.
TEST_F (AtRest, AFactoryPresetPickedAgainPlaysNoOldNote)
{
    const std::pair<const char*, const char*> sequences[] {
        { "Clean Arpeggio.zyr", "Rhythm Old Radio FX.zyr" },
        { "CRUNCHYNUT.zyr", "Chunky Boi.zyr" },
    };
    for (const auto& [first, second] : sequences)
    {
        for (const auto block : { 64, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (first) + ", " + second + ", blocks of " + juce::String (block));
            Instance instance (block);
            restoreState (instance.p, factoryPreset (first));
            instance.play (1.0, false);
            restoreState (instance.p, factoryPreset (second));
            instance.play (1.0, false);
            instance.play (3.0, true);
            ASSERT_LE (instance.play (0.3, true), 1.0e-6f) << "the instance rests";

            const auto give = [first = first] (Instance& i) { restoreState (i.p, factoryPreset (first)); };
            give (instance);
            EXPECT_LE (largestDifference (noteAfterTheChange (instance), freshInstanceNote (block, give)), alike)
                << "a new note, against a fresh instance";
        }
    }
}
