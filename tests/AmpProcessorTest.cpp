#include "AmpChainTestSupport.h"
#include "TestSupport.h"

namespace
{
class AmpProcessor : public JuceTest
{
protected:
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (AmpProcessor, HighGainAmpsThroughProcessBlockStayFiniteLoudAndAllocationFree)
{
    struct Case { int ins, outs; bool is7170; double rate; };
    for (const auto& c : { Case { 2, 2, true, 48000.0 }, Case { 1, 2, false, 44100.0 }, Case { 1, 1, true, 96000.0 } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out, " + (c.is7170 ? "7170" : "777"));
        JoxtramAudioProcessor p;
        ProcessorTestAccess access (p);
        prepareProcessor (p, c.ins, c.outs, c.rate, 256);

        const auto channels = juce::jmax (c.ins, c.outs);
        juce::AudioBuffer<float> buffer (channels, 256);
        for (int i = 0; i < 40; ++i) // past the first refreshes
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }

        // Turn the amp up in the snapshot and hand it to the chains, as a refresh does.
        auto& params = access.params();
        params.channelSwitch = c.is7170;
        for (auto* knob : { &params.ampGain, &params.ampMaster, &params.ampVol2Bloom, &params.ampBass, &params.ampTreble })
            *knob = 10.0f;
        params.tsDriveMode = true;
        params.overdrivePedalDrive = 10.0f;
        params.tabBypassAmp = false;
        params.cabBypass = true;
        access.chainA().applyParameters (params, c.rate);
        access.chainB().applyParameters (params, c.rate);

        float peak = 0.0f;
        int position = 0;
        ScopedAllocationCounter counter;
        for (int b = 0; b < 200; ++b, position += 256)
        {
            fillSine (buffer, 110.0, c.rate, 0.3f, position);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < c.outs; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v));
                    if (b >= 100)
                        peak = juce::jmax (peak, std::abs (v));
                }
        }
        EXPECT_EQ (counter.count(), 0);
        EXPECT_GT (peak, 0.05f) << "a guitar-level sine through a cranked amp is loud";
        EXPECT_LE (peak, 4.0f);
    }
}
