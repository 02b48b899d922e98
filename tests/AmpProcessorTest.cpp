/*
 * Drives the whole processor through processBlock with either amp cranked, across channel layouts
 * and sample rates. It counts heap allocations made inside processBlock and checks that every
 * output sample is finite and the level plausible. Parameters change between blocks, so switching
 * models and bypassing the amp run under the same checks.
 */
#include "TestSupport.h"

#include <cmath>

namespace
{
class AmpProcessor : public JuceTest
{
protected:
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (AmpProcessor, CrankedAmpsThroughProcessBlockStayFiniteLoudAndAllocationFree)
{
    struct Case { int ins, outs; bool is7170; double rate; };
    // Stereo 7170 at 48 kHz, mono-in stereo-out 777 at 44.1 kHz, and mono 7170 at 96 kHz.
    for (const auto& c : { Case { 2, 2, true, 48000.0 }, Case { 1, 2, false, 44100.0 }, Case { 1, 1, true, 96000.0 } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out, " + (c.is7170 ? "7170" : "777"));
        JoxtramAudioProcessor p;

        const juce::String amp = c.is7170 ? "amp7170" : "klean";
        setParameter (p, "channelSwitch", c.is7170 ? 1.0f : 0.0f);
        for (const auto* knob : { "Bass", "Treble", "Master" })
            setParameter (p, amp + knob, 10.0f);
        setParameter (p, c.is7170 ? "amp7170Gain" : "kleanVol1", 10.0f);
        setParameter (p, c.is7170 ? "amp7170Bloom" : "kleanVol2", 10.0f);
        setParameter (p, amp + "SagOn", 1.0f);
        setParameter (p, "tsDriveMode", 1.0f);
        setParameter (p, "overdrivePedalDrive", 10.0f);
        prepareProcessor (p, c.ins, c.outs, c.rate, 256);

        // The buffer holds the larger channel count because processBlock works in place on inputs
        // and outputs.
        const auto channels = juce::jmax (c.ins, c.outs);
        juce::AudioBuffer<float> buffer (channels, 256);
        float peak = 0.0f;
        int position = 0;
        int64_t allocations = 0;

        // Only the audio thread's work is counted: a parameter change itself may allocate
        // on the thread that makes it.
        auto run = [&] (int numBlocks, bool measure)
        {
            for (int b = 0; b < numBlocks; ++b, position += 256)
            {
                // position carries the sine's phase across blocks, so the input stays continuous.
                fillSine (buffer, 110.0, c.rate, 0.3f, position);
                {
                    ScopedAllocationCounter counter;
                    p.processBlock (buffer, midi);
                    allocations += counter.count();
                }
                for (int ch = 0; ch < c.outs; ++ch)
                    for (int i = 0; i < 256; ++i)
                    {
                        const auto v = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (v));
                        if (measure)
                            peak = juce::jmax (peak, std::abs (v));
                    }
            }
        };

        // The first 100 blocks only warm up; the peak comes from the next 100.
        run (100, false);
        run (100, true);

        // Changes arrive between blocks and are taken in on the audio thread.
        setParameter (p, amp + "Presence", 0.0f);
        run (5, false);
        // Switches to the other model, whose knobs were left at their defaults.
        setParameter (p, "channelSwitch", c.is7170 ? 0.0f : 1.0f);
        run (20, false);
        setParameter (p, "tabBypassAmp", 1.0f);
        run (20, false);
        setParameter (p, "tabBypassAmp", 0.0f);
        run (20, false);

        EXPECT_EQ (allocations, 0);
        EXPECT_GT (peak, 0.05f) << "a guitar-level sine through a cranked amp is loud";
        EXPECT_LE (peak, 4.0f);
    }
}
