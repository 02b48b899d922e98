/*
 * Stress tests for the amp chain: hostile inputs with every setting at its hottest, uneven block
 * sizes, and a model switch plus amp bypass mid-run. Outputs must stay finite and bounded, silence
 * must stay silent, and a clean sine must pass afterwards. A second test counts allocations across
 * parameter changes, uneven blocks and a rate change after preparation.
 */
#include "AmpChainTestSupport.h"

#include "TestSupport.h"

#include <limits>

namespace
{
// Everything on and turned up: the hardest settings for the chain's arithmetic.
ProcessParams hotParams (bool is7170)
{
    auto p = ampParams (is7170);
    for (auto* knob : { &p.ampGain, &p.ampVol2Bloom, &p.ampBass, &p.ampMid, &p.ampTreble, &p.ampMaster,
                        &p.ampPresence, &p.ampDepth })
        *knob = 10.0f;
    p.ampSagAmount = is7170 ? 6.0f : 7.0f;
    p.ampBright = true;
    p.ampDjent = true;
    p.inputGain = 12.0f;
    p.gateThreshold = -60.0f;
    p.dynaCompMode = true;
    p.compPedalCompression = 10.0f;
    p.compPedalOutput = 12.0f;
    p.tsDriveMode = true;
    p.overdrivePedalDrive = 10.0f;
    p.overdrivePedalVolume = 12.0f;
    p.joxOn = true;
    p.joxAmount = 1.0f;
    p.joxDriveDb = 24.0f;
    p.amp7170Output = 12.0f;
    p.ampKleanOutput = 12.0f;
    p.devS0Gain = 100.0f;
    return p;
}

// Full-scale square wave with a half-period of 220 samples.
float square (int i) { return (i / 220) % 2 == 0 ? 1.0f : -1.0f; }

float burst (int i)
{
    // Once every 997 samples it injects a NaN, +infinity and -1e30, at offsets 13, 500 and 700.
    // All other samples are a 0.5-amplitude sine.
    if (i % 997 == 13) return std::numeric_limits<float>::quiet_NaN();
    if (i % 997 == 500) return std::numeric_limits<float>::infinity();
    if (i % 997 == 700) return -1.0e30f;
    return 0.5f * (float) std::sin (0.03 * i);
}
} // namespace

TEST (AmpChainRobustness, EveryOutputIsFiniteForHostileSignals)
{
    struct Signal { const char* name; std::function<float (int)> fn; };
    const Signal signals[] = {
        { "silence", [] (int) { return 0.0f; } },
        { "full-scale square", square },
        { "DC", [] (int) { return 1.0f; } },
        { "NaN bursts", burst },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto is7170 : { true, false })
            for (const auto& s : signals)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + (is7170 ? "7170, " : "777, ") + s.name);
                ChainRig rig (rate, 512, hotParams (is7170));

                // Block sizes that do not divide anything evenly, then a model change and
                // the amp bypass midway.
                auto out = rig.render ((int) rate / 2, 37, s.fn);
                // One apply switches to the other model and bypasses the amp; then a quarter
                // second more is rendered in 512-sample blocks.
                rig.params.channelSwitch = ! is7170;
                rig.params.tabBypassAmp = true;
                rig.apply();
                const auto later = rig.render ((int) rate / 4, 512, s.fn);
                out.insert (out.end(), later.begin(), later.end());

                float peak = 0.0f;
                for (size_t i = 0; i < out.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out[i])) << "sample " << i;
                    peak = juce::jmax (peak, std::abs (out[i]));
                }
                // Bounded as well as finite: below 1000 even with everything turned up.
                EXPECT_LT (peak, 1.0e3f);
                if (std::string (s.name) == "silence")
                {
                    // Exactly zero, not merely small.
                    EXPECT_EQ (peak, 0.0f) << "silence stays silent";
                }

                // Afterwards a clean signal comes through: nothing stuck in the chain.
                rig.params.tabBypassAmp = false;
                rig.apply();
                const auto clean = rig.render ((int) rate / 4, 512, sine (220.0, rate, 0.3f));
                // Only the second half of the clean render is checked, giving the chain time to
                // come back after the bypass ends.
                EXPECT_GT (peakOf (clean, clean.size() / 2, clean.size()), 1.0e-3f);
            }
}

TEST (AmpChainRobustness, ProcessNeverAllocatesAfterPrepare)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto params = hotParams (true);
        params.shortRoomMix = 0.3f;
        ChainRig rig (rate, 512, params);
        std::vector<float> buffer (512);
        const auto signal = sine (110.0, rate, 0.5f);

        std::vector<std::function<void (ProcessParams&)>> changes {
            [] (ProcessParams& p) { p.channelSwitch = false; },
            [] (ProcessParams& p) { p.ampBass = 2.0f; p.ampMid = 8.0f; p.ampTreble = 1.0f; },
            [] (ProcessParams& p) { p.ampPresence = 1.0f; p.ampDepth = 3.0f; },
            [] (ProcessParams& p) { p.channelSwitch = true; p.ampPowerAmp6L6 = false; },
            [] (ProcessParams& p) { p.tabBypassAmp = true; p.dynaCompMode = false; p.joxOn = false; },
            [] (ProcessParams& p) { p.tabBypassAmp = false; p.tsDriveMode = false; p.gateThreshold = 0.0f; },
            [] (ProcessParams& p) { p.devMidPosition = 0; p.devTrebleMode = 1; p.devNewTriode = false; p.ampDjent = false; },
            [] (ProcessParams& p) { p.ampHpf = false; p.hpfInputNew = 300.0f; p.joxFreq = 90.0f; p.overdrivePedalTone = 1.0f; },
        };

        // The counter spans every change, apply and render, so any allocation in apply() or in
        // processing fails the test.
        ScopedAllocationCounter counter;
        int position = 0;
        for (const auto& change : changes)
        {
            change (rig.params);
            rig.apply();
            for (int b = 0; b < 20; ++b)
            {
                // One block in three is 512 samples and the others 97, so block boundaries fall
                // unevenly.
                const auto n = b % 3 == 0 ? 512 : 97;
                for (int i = 0; i < n; ++i)
                    buffer[(size_t) i] = signal (position + i);
                position += n;
                renderChain (rig.chain, rig.params, buffer.data(), n);
            }
        }

        // A new rate arriving through applyParameters alone redesigns in place as well.
        rig.chain.applyParameters (AmpStageSettings::chain (rig.params), rate == 44100.0 ? 48000.0 : 44100.0);
        renderChain (rig.chain, rig.params, buffer.data(), 512);

        EXPECT_EQ (counter.count(), 0);
    }
}
