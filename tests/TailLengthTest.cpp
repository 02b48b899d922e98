// The tail reported to the host against the tail heard: plucked notes followed by
// silence, rendered through the whole processor.
#include "CabTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

void apply (JoxtramAudioProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        setParameter (p, id, value);
}

struct TailRender
{
    double reported = 0.0;
    double heard = 0.0;              // seconds after the input stops until the output stays 60 dB down
    double loudestAfterReported = 0; // dB under the playing level, from the reported end on
};

// One second of a plucked note (six harmonics, decaying), then silence until the reported
// tail has passed by half a second. Levels are 10 ms RMS windows over both channels; the
// playing level is the loudest window while the note sounds. With userResponseSeconds,
// both cabinets play a user's response that long.
TailRender renderTail (const Settings& settings, double bpm = 120.0, double pitch = 330.0, double userResponseSeconds = 0.0)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, window = 480;
    constexpr int noteSamples = (int) rate;

    JoxtramAudioProcessor p;
    FakePlayHead head;
    head.bpm = bpm;
    head.playing = true;
    p.setPlayHead (&head);
    apply (p, settings);
    prepareProcessor (p, 2, 2, rate, block);
    if (userResponseSeconds > 0.0)
    {
        p.setUserIRBank (longUserResponse (userResponseSeconds));
        p.setCabUserIR (1, 1);
        p.setCabUserIR (2, 1);
        ProcessorTestAccess (p).updateAllCabKernels();
    }

    // The synced delay's tempo arrives with the first block.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);

    TailRender result;
    result.reported = p.getTailLengthSeconds();
    const auto total = noteSamples + (int) std::ceil ((result.reported + 0.5) * rate);

    std::vector<double> levels;
    double sum = 0.0;
    int inWindow = 0;
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto n = start + i;
            float x = 0.0f;
            if (n < noteSamples)
            {
                const auto t = n / rate;
                for (int k = 1; k <= 6; ++k)
                    x += (float) (0.3 / k * std::exp (-t / 0.35) * std::sin (2.0 * juce::MathConstants<double>::pi * pitch * k * t));
            }
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        p.processBlock (buffer, midi);

        for (int i = 0; i < block; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                sum += 0.5 * (double) buffer.getSample (ch, i) * (double) buffer.getSample (ch, i);
            if (++inWindow == window)
            {
                levels.push_back (std::sqrt (sum / window));
                sum = 0.0;
                inWindow = 0;
            }
        }
    }
    p.setPlayHead (nullptr);

    const auto noteWindows = (size_t) (noteSamples / window);
    double playing = 0.0;
    for (size_t w = 0; w < noteWindows; ++w)
        playing = std::max (playing, levels[w]);

    auto dbUnder = [playing] (double level) { return 20.0 * std::log10 (std::max (level, 1.0e-30) / playing); };
    const auto reportedWindow = noteWindows + (size_t) std::floor (result.reported / 0.01);
    result.loudestAfterReported = -600.0;
    for (size_t w = noteWindows; w < levels.size(); ++w)
    {
        if (dbUnder (levels[w]) > -60.0)
            result.heard = (double) (w + 1 - noteWindows) * 0.01;
        if (w >= reportedWindow)
            result.loudestAfterReported = std::max (result.loudestAfterReported, dbUnder (levels[w]));
    }
    return result;
}

class TailLength : public JuceTest
{
};
} // namespace

TEST_F (TailLength, ReportedTailCoversWhatIsHeardAndLittleMore)
{
    const struct
    {
        const char* what;
        Settings settings;
        double bpm = 120.0;
        double userResponseSeconds = 0.0;
    } cases[] {
        // With every time effect and the room off, the amplifier and the cabinets still ring.
        { "defaults", {} },
        { "both cabinets TUNGSTEN II, the longest factory response", { { "cab1Index", 25 }, { "cab2Index", 25 } } },
        { "a user's response of 1.5 s", {}, 120.0, 1.5 },
        { "a user's response of 1.5 s on cab 2 alone", { { "cab1On", 0 } }, 120.0, 1.5 },
        { "the cabinets off", { { "cab1On", 0 }, { "cab2On", 0 } } },
        { "FLOOD decay 0.12", { { "reverbRackOn", 1 }, { "reverbRackDecay", 0.12f }, { "reverbRackMix", 1 }, { "reverbRackPredelay", 0 } } },
        { "FLOOD decay 0.42, predelay 200 ms", { { "reverbRackOn", 1 }, { "reverbRackDecay", 0.42f }, { "reverbRackMix", 1 }, { "reverbRackPredelay", 200 } } },
        { "FLOOD decay 0.66, full shimmer", { { "reverbRackOn", 1 }, { "reverbRackDecay", 0.66f }, { "reverbRackMix", 1 }, { "reverbRackShimmer", 1 } } },
        { "FLOOD decay 1", { { "reverbRackOn", 1 }, { "reverbRackDecay", 1 }, { "reverbRackMix", 1 } } },
        { "FLOOD decay 0, shimmer 0.3", { { "reverbRackOn", 1 }, { "reverbRackDecay", 0 }, { "reverbRackMix", 1 }, { "reverbRackShimmer", 0.3f } } },
        { "TIME 120 ms, feedback 0.9", { { "delayRackOn", 1 }, { "delayRackTime", 120 }, { "delayRackFeedback", 0.9f }, { "delayRackMix", 1 } } },
        { "TIME 700 ms, feedback 0.6", { { "delayRackOn", 1 }, { "delayRackTime", 700 }, { "delayRackFeedback", 0.6f }, { "delayRackMix", 1 } } },
        { "TIME synced 1/8 at 140 BPM, feedback 0.5",
          { { "delayRackOn", 1 }, { "delayRackSync", 1 }, { "delayRackDivision", 8 }, { "delayRackFeedback", 0.5f }, { "delayRackMix", 1 } }, 140.0 },
        { "TIME into FLOOD, chorus after, room",
          { { "delayRackOn", 1 }, { "delayRackTime", 300 }, { "delayRackFeedback", 0.4f }, { "delayRackMix", 1 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.3f }, { "reverbRackMix", 1 },
            { "chorusRackOn", 1 }, { "chorusRackMix", 1 }, { "shortRoomMix", 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = renderTail (c.settings, c.bpm, 330.0, c.userResponseSeconds);
        ASSERT_TRUE (std::isfinite (r.reported));
        EXPECT_LE (r.loudestAfterReported, -60.0) << "reported " << r.reported << " s, heard " << r.heard << " s";
        EXPECT_TRUE (r.reported <= r.heard + 2.0 || r.reported <= 1.5 * r.heard)
            << "reported " << r.reported << " s, heard " << r.heard << " s";
    }
}

TEST_F (TailLength, FiguresOfTheSettings)
{
    JoxtramAudioProcessor p;
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.3) << "the amplifier and the factory cabinets, no time effect";

    setParameter (p, "shortRoomMix", 0.3f);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 1.5) << "the cabinet room";
    setParameter (p, "shortRoomMix", 0.0f);

    // A short delay with one faint repeat: the plain 2.2 s is the longer figure and stays.
    setParameter (p, "delayRackOn", 1.0f);
    setParameter (p, "delayRackTime", 20.0f);
    setParameter (p, "delayRackFeedback", 0.01f);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 2.2);

    // Longer time, more feedback: more echoes to wait for.
    setParameter (p, "delayRackTime", 500.0f);
    setParameter (p, "delayRackFeedback", 0.5f);
    const auto half = p.getTailLengthSeconds();
    setParameter (p, "delayRackFeedback", 0.95f);
    EXPECT_GT (p.getTailLengthSeconds(), 4.0 * half);

    // From a feedback of 1 on the echoes never die away: the infinite tail that JUCE's
    // VST3 wrapper turns into kInfiniteTail.
    for (const auto feedback : { 1.0f, 1.2f, 1.5f })
    {
        setParameter (p, "delayRackFeedback", feedback);
        EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::infinity()) << feedback;
    }

    // A synced delay follows the host's tempo: half the tempo, twice the time.
    setParameter (p, "delayRackFeedback", 0.5f);
    setParameter (p, "delayRackSync", 1.0f);
    setParameter (p, "delayRackDivision", 2.0f); // "1/2": two quarter notes
    FakePlayHead head;
    head.bpm = 60.0;
    p.setPlayHead (&head);
    prepareProcessor (p, 2, 2, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    const auto slow = p.getTailLengthSeconds();
    head.bpm = 120.0;
    p.processBlock (buffer, midi);
    const auto fast = p.getTailLengthSeconds();
    p.setPlayHead (nullptr);
    setParameter (p, "delayRackOn", 0.0f);
    const auto ring = p.getTailLengthSeconds();
    setParameter (p, "delayRackOn", 1.0f);
    EXPECT_GT (ring, 0.3) << "the factory cabinet as loaded rings on the amplifier's settling";
    EXPECT_NEAR (slow - 0.5 * ring, 2.0 * (fast - 0.5 * ring), 1.0e-9);
    EXPECT_NEAR (fast, 10.0 * 1.0 + 0.5 * ring, 1.0e-9) << "ten echoes of one second, and half the amplifier's and cabinets' own ring";

    // FLOOD: longer with more decay, shimmer and predelay.
    JoxtramAudioProcessor r;
    setParameter (r, "reverbRackOn", 1.0f);
    double previous = 0.0;
    for (const auto knob : { 0.0f, 0.1f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        setParameter (r, "reverbRackDecay", knob);
        EXPECT_GE (r.getTailLengthSeconds(), previous) << knob;
        previous = r.getTailLengthSeconds();
    }
    setParameter (r, "reverbRackShimmer", 1.0f);
    EXPECT_GT (r.getTailLengthSeconds(), previous);
    previous = r.getTailLengthSeconds();
    setParameter (r, "reverbRackPredelay", 200.0f);
    EXPECT_NEAR (r.getTailLengthSeconds() - previous, 0.2 - 0.022, 1.0e-3);

    // After a release the figure still answers from the settings.
    r.releaseResources();
    EXPECT_NEAR (r.getTailLengthSeconds(), previous + 0.178, 1.0e-3);
}
