// A render can be repeated. Prepared again or reset, an instance plays the same settings and
// input to the bit as a fresh instance given those settings before its preparation: every
// modulator, random generator, smoother, fade and delay line, and the settling of changes,
// start as they did at construction. When processing turns from real time to offline (a
// host's export), the instance returns to that same start with the settings it has, before
// the first offline block is processed, so every offline render from silence is the same.
#include "StateTestSupport.h"

#include "../bench/EverythingOn.h"

#include <cstring>

namespace
{
// Guitar-like input, different on the two sides: plucked notes with a noisy attack.
float inputSample (int channel, int64_t i, double rate)
{
    const auto t = (double) i / rate;
    const auto sinceNote = std::fmod (t, 0.35);
    const auto pitch = channel == 0 ? 82.41 : 110.0;
    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
    const auto tone = std::sin (twoPi * pitch * t) + 0.4 * std::sin (twoPi * 2.99 * pitch * t);
    const auto attack = sinceNote < 0.006 ? 0.2 * juce::Random ((juce::int64) i * 2 + channel).nextDouble() : 0.0;
    return (float) (0.4 * std::exp (-4.0 * sinceNote) * tone + attack);
}

struct Scene
{
    const char* name;
    bool everythingOn;
    Settings settings;
};

// What each case plays in the end.
const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { "defaults", false, {} },
        { "FLOOD with shimmer", false,
          { { "reverbRackOn", 1.0f }, { "reverbRackShimmer", 0.8f }, { "reverbRackMix", 0.5f }, { "reverbRackDecay", 0.7f },
            { "reverbRackPredelay", 40.0f } } },
        { "TIME with modulation", false,
          { { "delayRackOn", 1.0f }, { "delayRackModDepth", 0.8f }, { "delayRackModMode", 1.0f },
            { "delayRackFeedback", 0.6f }, { "delayRackMix", 0.5f }, { "delayRackTime", 180.0f } } },
        { "TIME without modulation", false,
          { { "delayRackOn", 1.0f }, { "delayRackModDepth", 0.0f }, { "delayRackMix", 0.5f } } },
        { "CIRCLE", false, { { "chorusRackOn", 1.0f }, { "chorusRackRate", 2.0f }, { "chorusRackDepth", 0.7f }, { "chorusRackMix", 0.6f } } },
        { "everything on, the 777", true, { { "channelSwitch", 0.0f }, { "kleanVol1", 7.0f }, { "cab1Index", 2.0f } } },
        { "everything on, the 7170", true, { { "channelSwitch", 1.0f }, { "amp7170SagOn", 1.0f }, { "cab1PhaseFlip", 1.0f } } },
    };
    return all;
}

// What the instances that are used first played before: every stage on with other knobs,
// other cabinets, the other routing and a synced delay.
const Scene history { "history", true,
                      { { "channelSwitch", 0.0f }, { "monoStereoMode", 1.0f }, { "inputGain", 5.0f }, { "outputGain", -4.0f },
                        { "cab1Index", 5.0f }, { "cab2Index", 7.0f }, { "cab2On", 0.0f }, { "cab1PhaseFlip", 1.0f },
                        { "delayRackTime", 420.0f }, { "delayRackFeedback", 0.8f }, { "delayRackModDepth", 1.0f },
                        { "delayRackModMode", 1.0f }, { "delayRackStereoMode", 0.0f }, { "reverbRackDecay", 0.95f },
                        { "reverbRackShimmer", 0.3f }, { "reverbRackPredelay", 120.0f }, { "chorusRackRate", 5.0f },
                        { "chorusRackPrePost", 0.0f }, { "amp7170Gain", 9.5f }, { "kleanVol1", 9.0f }, { "safeMode", 0.0f },
                        { "unmudThresh", -20.0f }, { "shortRoomMix", 0.8f } } };

// Every parameter of `p` set, as a host sets them one by one, to what an instance holds
// that has the scene's settings over the defaults.
void playScene (JoxtramAudioProcessor& p, const Scene& scene)
{
    JoxtramAudioProcessor source;
    if (scene.everythingOn)
        switchEverythingOn (source);
    for (const auto& [id, value] : scene.settings)
        setParameter (source, id, value);

    const auto& from = source.getParameters();
    const auto& to = p.getParameters();
    for (int i = 0; i < from.size(); ++i)
        if (to[i]->getValue() != from[i]->getValue())
            to[i]->setValueNotifyingHost (from[i]->getValue());
}

struct Host
{
    double rate;
    int block;
    int ins = 2, outs = 2;
};

// Blocks of the host's size, the input from `start` on (or silence); the outputs,
// interleaved.
std::vector<float> render (JoxtramAudioProcessor& p, const Host& host, int numSamples, int64_t start, bool silent = false)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, host.block);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += host.block)
    {
        buffer.clear();
        for (int ch = 0; ch < host.ins && ! silent; ++ch)
            for (int i = 0; i < host.block; ++i)
                buffer.setSample (ch, i, inputSample (ch, start + done + i, host.rate));
        p.processBlock (buffer, midi);
        for (int i = 0; i < host.block; ++i)
            for (int ch = 0; ch < host.outs; ++ch)
                out.push_back (buffer.getSample (ch, i));
    }
    return out;
}

// The cabinets' responses, built as the message thread builds them after a change.
void buildKernels (JoxtramAudioProcessor& p)
{
    ProcessorTestAccess (p).updateAllCabKernels();
}

// Where two renderings of interleaved channels first differ ("" when they do not), and by
// how much.
std::string difference (const std::vector<float>& expected, const std::vector<float>& actual, int channels)
{
    if (expected.size() != actual.size())
        return "lengths differ";
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
        {
            auto errorEnergy = 0.0, signalEnergy = 0.0;
            for (auto j = i; j < expected.size(); ++j)
            {
                errorEnergy += juce::square ((double) expected[j] - (double) actual[j]);
                signalEnergy += juce::square ((double) expected[j]);
            }
            return "first difference at frame " + std::to_string (i / (size_t) channels) + ", channel "
                   + std::to_string (i % (size_t) channels) + ": "
                   + std::to_string (10.0 * std::log10 (errorEnergy / juce::jmax (1.0e-30, signalEnergy))) + " dB re signal from there";
        }
    return {};
}

enum class Way
{
    preparedAgain,
    reset,
    switchedToOffline
};

const char* nameOf (Way way)
{
    return way == Way::preparedAgain ? "prepared again" : way == Way::reset ? "reset" : "switched to offline";
}

class RepeatRender : public JuceTest
{
protected:
    ScopedTestHome home;

    // A fresh instance given the scene before its preparation, as a host opens a project.
    static std::vector<float> renderFresh (const Scene& scene, const Host& host, int numSamples)
    {
        JoxtramAudioProcessor p;
        playScene (p, scene);
        prepareProcessor (p, host.ins, host.outs, host.rate, host.block);
        buildKernels (p);
        return render (p, host, numSamples, 0);
    }

    // An instance that played the history, took the scene while sound ran, and then came
    // back to its start the given way.
    static std::vector<float> renderAfterUse (const Scene& scene, const Host& host, int numSamples, Way way)
    {
        JoxtramAudioProcessor p;
        playScene (p, history);
        prepareProcessor (p, host.ins, host.outs, host.rate, host.block);
        buildKernels (p);
        render (p, host, (int) (0.8 * host.rate), 500000);

        playScene (p, scene);
        buildKernels (p);
        render (p, host, (int) (0.3 * host.rate), 700000);

        switch (way)
        {
            case Way::preparedAgain:
                prepareProcessor (p, host.ins, host.outs, host.rate, host.block);
                buildKernels (p);
                break;
            case Way::reset:
                p.reset();
                break;
            case Way::switchedToOffline:
                p.setNonRealtime (true);
                break;
        }
        return render (p, host, numSamples, 0);
    }
};
} // namespace

TEST_F (RepeatRender, AnInstanceBackAtItsStartPlaysLikeAFreshOne)
{
    const Host hosts[] { { 48000.0, 256 }, { 44100.0, 64, 1 }, { 96000.0, 512, 1, 1 } };
    for (const auto& host : hosts)
        for (const auto& scene : scenes())
        {
            const auto length = (int) (1.2 * host.rate);
            const auto fresh = renderFresh (scene, host, length);
            for (const auto way : { Way::preparedAgain, Way::reset, Way::switchedToOffline })
                EXPECT_EQ (difference (fresh, renderAfterUse (scene, host, length, way), host.outs), "")
                    << scene.name << ", " << nameOf (way) << ", " << host.rate << " Hz, blocks of " << host.block
                    << ", " << host.ins << " in, " << host.outs << " out";
        }
}
