#include "ProcessParams.h"
#include "RackReverb.h"
#include "RackSettings.h"
#include "ReverbTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

// Reaches the FLOOD block's private state.
struct RackReverbTestAccess
{
    explicit RackReverbTestAccess (RackReverb& r) : reverb (r) {}
    RackReverb& reverb;

    float audibleDelay() const { return reverb.activeIsA ? reverb.delayA : reverb.delayB; }
    int crossfadeCountdown() const { return reverb.preDelayXfadeCountdown; }
    float lastHighPassHz() const { return reverb.lastOutHighPassHz; }
    float lastLowPassHz() const { return reverb.lastOutLowPassHz; }
    int recoveryCountdown() const { return reverb.recoveryCountdown; }
    float decayTarget() const { return reverb.decay.getTargetValue(); }
    // Stands in for a numerical blow-up somewhere in the wet path: no input can cause one.
    void breakWetFilter (bool broken)
    {
        static float saved = 0.0f;
        if (broken)
        {
            saved = reverb.outLowPassCoeff;
            reverb.outLowPassCoeff = std::numeric_limits<float>::quiet_NaN();
        }
        else
        {
            reverb.outLowPassCoeff = saved;
        }
    }
};

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 128;

// A FLOOD block switched fully on and fully wet, as the rack leaves it after switching on.
struct Flood
{
    Flood (double rate = fs, int block = blockSize, int channels = 2)
        : processSpec { rate, (juce::uint32) block, (juce::uint32) channels }
    {
        reverb = std::make_unique<RackReverb>();
        reverb->prepare (processSpec);
        reverb->updateParameters (RackSettings::flood (params), processSpec);
        reverb->engage.setCurrentAndTargetValue (1.0f);
        reverb->mix.setCurrentAndTargetValue (1.0f);
    }

    void apply() { reverb->updateParameters (RackSettings::flood (params), processSpec); }

    // Runs the signal through in blocks, updating the parameters before each as the rack does.
    void run (juce::AudioBuffer<float>& buffer)
    {
        const auto block = (int) processSpec.maximumBlockSize;
        for (int pos = 0; pos < buffer.getNumSamples(); pos += block)
        {
            const auto n = juce::jmin (block, buffer.getNumSamples() - pos);
            apply();
            juce::dsp::AudioBlock<float> audio (buffer);
            auto sub = audio.getSubBlock ((size_t) pos, (size_t) n);
            reverb->process (juce::dsp::ProcessContextReplacing<float> (sub), processSpec.sampleRate);
        }
    }

    // Jumps the pre-delay ramp to the knob; the heads then crossfade once onto its exact value.
    void settlePreDelay()
    {
        apply();
        reverb->reset();
        reverb->engage.setCurrentAndTargetValue (1.0f);
        runSilence (0.1);
    }

    void runSilence (double seconds)
    {
        juce::AudioBuffer<float> silence ((int) processSpec.numChannels, (int) (seconds * processSpec.sampleRate));
        silence.clear();
        run (silence);
    }

    juce::dsp::ProcessSpec processSpec;
    ProcessParams params;
    std::unique_ptr<RackReverb> reverb;
};

juce::AudioBuffer<float> impulse (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, 1.0f);
    return buffer;
}
} // namespace

//==============================================================================
TEST (RackReverb, PreDelayMovesTheOnsetOfTheWetSignal)
{
    // The engine's own early reflections arrive a fixed time after its input, so the onset
    // moves by exactly the pre-delay; the heads read whole samples at whole-sample delays.
    auto onsetFor = [] (float predelayMs)
    {
        Flood flood;
        flood.params.reverbRackPredelay = predelayMs;
        flood.settlePreDelay();
        auto buffer = impulse (2, (int) (0.4 * fs));
        flood.run (buffer);
        return firstIndexAbove (buffer.getReadPointer (0), buffer.getNumSamples(), 1.0e-7f);
    };

    const auto base = onsetFor (0.0f);
    ASSERT_GE (base, 0);
    for (const auto ms : { 10.0f, 100.0f, 200.0f })
        EXPECT_EQ (onsetFor (ms) - base, juce::roundToInt (ms * fs / 1000.0)) << ms;
}

TEST (RackReverb, PreDelayCrossfadesOnlyOnRealMoves)
{
    Flood flood;
    flood.params.reverbRackPredelay = 20.0f;
    flood.settlePreDelay();
    RackReverbTestAccess access (*flood.reverb);
    EXPECT_FLOAT_EQ (access.audibleDelay(), 960.0f);

    // 21 ms is 48 samples further: the heads crossfade (60 ms) as soon as the gliding
    // target has moved by more than 4 samples, and end within those 4 samples of it.
    flood.params.reverbRackPredelay = 21.0f;
    flood.runSilence (0.02);
    EXPECT_GT (access.crossfadeCountdown(), 0);
    flood.runSilence (0.3);
    EXPECT_EQ (access.crossfadeCountdown(), 0);
    EXPECT_NEAR (access.audibleDelay(), 1008.0f, 4.0f);

    // A move of three samples is not a move.
    flood.settlePreDelay();
    EXPECT_FLOAT_EQ (access.audibleDelay(), 1008.0f);
    flood.params.reverbRackPredelay = 21.0f + 3.0f / 48.0f;
    for (int i = 0; i < 30; ++i)
    {
        flood.runSilence (0.01);
        ASSERT_EQ (access.crossfadeCountdown(), 0);
    }
    EXPECT_FLOAT_EQ (access.audibleDelay(), 1008.0f);
}

TEST (RackReverb, ShimmerVoiceShiftsAnOctaveUp)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        RackReverb::ShimmerVoice voice;
        voice.prepare (rate);
        voice.setBand (40.0f, 12000.0f);
        voice.setGrainMs (26.0f);

        // Each head restarts once per grain, so its output holds lines at f + k / grain around
        // the octave; the second head, half a grain behind, cancels the odd ones. A sine at
        // eight times the grain rate (1 / 26 ms) puts one of the remaining lines on 2f.
        const auto length = (int) rate;
        std::vector<float> out ((size_t) length);
        const auto f = 8.0 * 1000.0 / 26.0;
        for (int i = 0; i < length; ++i)
            out[(size_t) i] = voice.process ((float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate));

        // The strongest component around the octave sits at 2f, within the 2 Hz scan step.
        const auto* settled = out.data() + length / 4;
        const auto n = length - length / 4;
        double best = 0.0, bestFrequency = 0.0;
        for (double probe = 400.0; probe <= 1000.0; probe += 2.0)
        {
            const auto p = powerAt (settled, n, probe, rate);
            if (p > best)
            {
                best = p;
                bestFrequency = probe;
            }
        }
        EXPECT_NEAR (bestFrequency, 2.0 * f, 2.0);
        EXPECT_GT (powerAt (settled, n, 2.0 * f, rate), 30.0 * powerAt (settled, n, f, rate));
    }
}

TEST (RackReverb, ShimmerPairMatchesTheVoicesOneAtATime)
{
    // The pair is a faster route to the same arithmetic, so it must agree to the bit,
    // including across pitch directions, quiet voices, non-finite input and block lengths
    // that do not divide the grain line.
    struct Case
    {
        double rate;
        float semitones[2], level[2], grainMs[2], highPassHz, lowPassHz;
    };
    const Case cases[] {
        { 48000.0, { 12.0f, 12.0f }, { 1.0f, 1.0f }, { 26.0f, 27.04f }, 250.0f, 4000.0f },
        { 44100.0, { -12.0f, 7.0f }, { 0.6f, 0.9f }, { 16.0f, 90.0f }, 90.0f, 7600.0f },
        { 96000.0, { 0.0f, -5.0f }, { 1.0f, 0.3f }, { 40.0f, 26.0f }, 2600.0f, 2900.0f },
        { 22050.0, { 12.0f, 12.0f }, { 1.0f, 0.0f }, { 26.0f, 26.0f }, 300.0f, 5000.0f },
    };
    const auto noise = whiteNoise (2 * 40000, 7, 0.8f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        RackReverb::ShimmerVoice pair[2], single[2];
        for (int v = 0; v < 2; ++v)
        {
            for (auto* voice : { &pair[v], &single[v] })
            {
                voice->prepare (c.rate);
                voice->setGrainMs (c.grainMs[v]);
                voice->setSemitones (c.semitones[v]);
                voice->setLevel (c.level[v]);
                voice->setBand (c.highPassHz, c.lowPassHz * (v == 0 ? 1.0f : 0.97f));
            }
        }
        std::vector<float> in0 (noise.begin(), noise.begin() + 40000), in1 (noise.begin() + 40000, noise.end());
        in0[1234] = std::numeric_limits<float>::quiet_NaN();
        in1[5678] = std::numeric_limits<float>::infinity();

        std::vector<float> pairOut[2], singleOut[2];
        for (int v = 0; v < 2; ++v)
        {
            pairOut[v].resize (in0.size());
            singleOut[v].resize (in0.size());
        }
        for (size_t start = 0, block = 1; start < in0.size(); start += block, block = block % 300 + 37)
        {
            const auto len = (int) std::min (block, in0.size() - start);
            RackReverb::ShimmerVoice::renderPair (pair[0], pair[1], in0.data() + start, in1.data() + start,
                                                  pairOut[0].data() + start, pairOut[1].data() + start, len);
            single[0].render (in0.data() + start, in1.data() + start, singleOut[0].data() + start, len);
            single[1].render (in1.data() + start, in0.data() + start, singleOut[1].data() + start, len);
        }
        for (int v = 0; v < 2; ++v)
        {
            EXPECT_EQ (0, std::memcmp (pairOut[v].data(), singleOut[v].data(), in0.size() * sizeof (float))) << "voice " << v;
            EXPECT_GT (*std::max_element (singleOut[v].begin(), singleOut[v].end()), c.level[v] > 0.0f ? 1.0e-3f : -1.0f);
        }
    }
}

// The same agreement while the grain, pitch and band move between blocks (phases carry
// over into a new grain length), at rates down to where the grain line is barely longer
// than a grain, with long blocks.
TEST (RackReverb, ShimmerPairMatchesTheVoicesOneAtATimeWhileSettingsMove)
{
    const auto noise = whiteNoise (2 * 30000, 9, 0.8f);
    for (const auto rate : { 48000.0, 44100.0, 8000.0, 100.0 })
    {
        SCOPED_TRACE (rate);
        RackReverb::ShimmerVoice pair[2], single[2];
        for (int v = 0; v < 2; ++v)
            for (auto* voice : { &pair[v], &single[v] })
                voice->prepare (rate);

        const std::vector<float> in0 (noise.begin(), noise.begin() + 30000), in1 (noise.begin() + 30000, noise.end());
        std::vector<float> pairOut[2] { in0, in0 }, singleOut[2] { in0, in0 };
        static constexpr int lengths[] = { 1, 7, 64, 128, 513, 65, 200 };
        size_t start = 0;
        for (int block = 0; start < in0.size(); ++block)
        {
            if (block % 5 == 0)
            {
                const auto step = (float) ((block / 5) % 7);
                for (int v = 0; v < 2; ++v)
                {
                    for (auto* voice : { &pair[v], &single[v] })
                    {
                        voice->setGrainMs (16.0f + 11.0f * step + (float) v);
                        voice->setSemitones (step == 3.0f && v == 1 ? -7.0f : 12.0f - step);
                        voice->setBand (100.0f + 300.0f * step, 3000.0f + 900.0f * step);
                    }
                }
            }
            const auto len = (int) std::min ((size_t) lengths[block % 7], in0.size() - start);
            RackReverb::ShimmerVoice::renderPair (pair[0], pair[1], in0.data() + start, in1.data() + start,
                                                  pairOut[0].data() + start, pairOut[1].data() + start, len);
            single[0].render (in0.data() + start, in1.data() + start, singleOut[0].data() + start, len);
            single[1].render (in1.data() + start, in0.data() + start, singleOut[1].data() + start, len);
            start += (size_t) len;
        }
        for (int v = 0; v < 2; ++v)
            EXPECT_EQ (0, std::memcmp (pairOut[v].data(), singleOut[v].data(), in0.size() * sizeof (float))) << "voice " << v;
    }
}

TEST (RackReverb, ShimmerFeedsTheOctaveIntoTheReverb)
{
    auto octaveShare = [] (float shimmer)
    {
        Flood flood;
        flood.params.reverbRackShimmer = shimmer;
        flood.params.reverbRackLpf = 20000.0f;
        flood.reverb->shimmerAmount.setCurrentAndTargetValue (shimmer);
        juce::AudioBuffer<float> buffer (2, (int) (1.5 * fs));
        fillSine (buffer, 300.0, fs, 0.3f);
        flood.run (buffer);
        const auto* tailPart = buffer.getReadPointer (0) + (int) (0.5 * fs);
        const auto n = (int) fs;
        return powerAt (tailPart, n, 600.0, fs) / powerAt (tailPart, n, 300.0, fs);
    };

    EXPECT_GT (octaveShare (1.0f), 20.0 * octaveShare (0.0f));
}

TEST (RackReverb, DeveloperParametersReachTheEngine)
{
    Flood flood;
    auto& p = flood.params;
    p.reverbRackDevLiteDamping = 0.7f;
    p.reverbRackDevLiteWidth = 5.0f;             // above its range
    p.reverbRackDevLiteBassMult = 0.1f;          // below its range
    p.reverbRackDevLiteLoopMs = 123.0f;
    p.reverbRackDevLiteInputAp1Ms = 12.0f;
    p.reverbRackDevLiteInputAp2Gain = -2.0f;
    p.reverbRackDevLiteLfoDepthMs = 2.0f;
    p.reverbRackDevLiteEarlyTap3Ms = 17.0f;
    p.reverbRackDevLiteSeasonTap2Ms = 300.0f;
    p.reverbRackDevLiteDecayMinSeconds = 1.0f;
    p.reverbRackDevLiteDecayMidSeconds = 0.5f;   // below the minimum
    p.reverbRackDevLiteDecayMaxSeconds = 12.0f;  // above 10
    p.reverbRackDevLiteFeedbackCeiling = 0.8f;
    p.reverbRackDevLiteTailExtRt60 = 6.0f;
    p.reverbRackDevLiteOutputPolarity = 0.4f;
    p.reverbRackDecay = 0.8f;
    flood.runSilence (0.2); // the decay knob glides over 0.11 s

    const auto& t = flood.reverb->getEngine().tuning;
    EXPECT_FLOAT_EQ (t.Damping, 0.7f);
    EXPECT_FLOAT_EQ (t.Width, 2.0f);
    EXPECT_FLOAT_EQ (t.BassMult, 0.25f);
    EXPECT_FLOAT_EQ (t.LoopMs, 123.0f);
    EXPECT_FLOAT_EQ (t.InputAp1Ms, 12.0f);
    EXPECT_FLOAT_EQ (t.InputAp2Gain, -0.95f);
    EXPECT_FLOAT_EQ (t.LfoDepthMs, 2.0f);
    EXPECT_FLOAT_EQ (t.LfoDepth2Ms, 2.0f * 0.70370364f);
    EXPECT_FLOAT_EQ (t.LfoDepth3Ms, 2.0f * 0.44444442f);
    EXPECT_FLOAT_EQ (t.EarlyTap3Ms, 17.0f);
    EXPECT_FLOAT_EQ (t.SeasonTap2Ms, 220.0f);
    EXPECT_FLOAT_EQ (t.DecayMinSeconds, 1.0f);
    EXPECT_FLOAT_EQ (t.DecayMidSeconds, 1.01f);
    EXPECT_FLOAT_EQ (t.DecayMaxSeconds, 10.0f);
    EXPECT_FLOAT_EQ (t.FeedbackCeiling, 0.8f);
    EXPECT_FLOAT_EQ (t.TailExtRt60, 6.0f);
    EXPECT_FLOAT_EQ (t.OutputPolarity, 0.4f);
    EXPECT_FLOAT_EQ (t.Decay, 0.8f);
    EXPECT_FLOAT_EQ (t.PredelayMs, 0.0f);
    // Fields without a parameter keep their starting values.
    EXPECT_FLOAT_EQ (t.Tap3Ms, 88.0f);
    EXPECT_FLOAT_EQ (t.EarlyGainE, 0.14f);
    EXPECT_FLOAT_EQ (t.SideAp3Gain, 0.27f);
    EXPECT_NEAR (flood.reverb->getEngine().getLoopSamples(), 123.0f * 48.0f, 0.01f);
}

TEST (RackReverb, EveryDeveloperValueReachesTheEngineWithinItsRange)
{
    // Handed values beyond either end of their ranges, the engine receives the ends: the
    // rack passes on nothing its parameter could not hold, and caps the feedback ceiling
    // lower still, where the loop's decay law stops.
    for (const auto above : { false, true })
    {
        SCOPED_TRACE (above ? "above" : "below");
        Flood flood;
        auto& p = flood.params;
#define JOXTRAM_BEYOND_THE_RANGE(id, name, start, end, ...) p.id = above ? end + (end - start) : start - (end - start);
        JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_BEYOND_THE_RANGE)
#undef JOXTRAM_BEYOND_THE_RANGE
        flood.runSilence (0.01);

        const auto& t = flood.reverb->getEngine().tuning;
#define JOXTRAM_AT_THE_END(id, name, start, end, interval, defaultValue, text, fallback, field, ...) \
    EXPECT_FLOAT_EQ (t.field, std::string_view (#field) == "FeedbackCeiling" && above ? 0.85f : (above ? end : start)) << #field;
        JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_AT_THE_END)
#undef JOXTRAM_AT_THE_END
    }
}

TEST (RackReverb, BottomOfTheDecayKnobStarvesTheLoop)
{
    Flood flood;
    flood.params.reverbRackDecay = 0.05f;
    flood.runSilence (0.3);
    RackReverbTestAccess access (*flood.reverb);

    const auto d = 0.1f * std::pow (0.5f, 3.2f);
    EXPECT_NEAR (access.decayTarget(), d, 1.0e-6f);
    const auto b = std::pow (d / 0.1f, 2.6f);
    const auto& t = flood.reverb->getEngine().tuning;
    EXPECT_NEAR (t.Decay, d, 1.0e-5f);
    EXPECT_NEAR (t.FeedbackCeiling, 0.015f + (0.85f - 0.015f) * b, 1.0e-4f);
    EXPECT_LT (t.FeedbackCeiling, 0.02f);
    EXPECT_NEAR (t.TailExtSend, std::pow (b, 1.7f) * 0.45f, 1.0e-5f);
    EXPECT_NEAR (t.TailExtMix, std::pow (b, 1.85f) * 0.77f, 1.0e-5f);
    EXPECT_NEAR (t.TailExtDamping, 0.42f + (0.2f - 0.42f) * b, 1.0e-5f);
    EXPECT_NEAR (t.DecayMinSeconds, 0.005f + (0.1f - 0.005f) * b, 1.0e-5f);
}

TEST (RackReverb, LayoutSeedChangesReachTheLayout)
{
    // The engine compares the new seed with the one it held, so a changed seed re-lays
    // the lines.
    Flood flood;
    EXPECT_NEAR (flood.reverb->getEngine().getLayoutJitter (0), 0.953241f, 1.0e-6f);
    flood.params.reverbRackDevLiteLayoutSeed = 0.5f;
    flood.runSilence (0.01);
    EXPECT_NEAR (flood.reverb->getEngine().getLayoutJitter (0), 0.992818f, 1.0e-6f);
}

TEST (RackReverb, WetToneCornersStayInTheirRanges)
{
    struct Case { float hpf, lpf, decay, expectedHigh, expectedLow; };
    const Case cases[] = {
        // Above 4000 Hz the high-pass acts as 4000 Hz (then lowered by the decay's tilt).
        { 9000.0f, 20000.0f, 0.0f, 4000.0f, 20000.0f },
        // A low-pass below the high-pass is raised to 20 Hz above it.
        { 1000.0f, 100.0f, 0.0f, 1000.0f, 1020.0f },
        { 100.0f, 6000.0f, 1.0f, 66.0f, 7800.0f },
    };
    for (const auto& c : cases)
    {
        Flood flood;
        flood.params.reverbRackHpf = c.hpf;
        flood.params.reverbRackLpf = c.lpf;
        flood.params.reverbRackDecay = c.decay;
        flood.runSilence (0.3);
        RackReverbTestAccess access (*flood.reverb);
        EXPECT_NEAR (access.lastHighPassHz(), c.expectedHigh, 4.0f) << c.hpf;
        EXPECT_NEAR (access.lastLowPassHz(), c.expectedLow, 8.0f) << c.lpf;
    }
}

TEST (RackReverb, AudibleLengthDebugSkipsTheWetFilters)
{
    // With a 4 kHz high-pass in the wet path, the low part of the tail is gone unless the
    // debug switch takes the filters out.
    auto lowShare = [] (bool debug)
    {
        Flood flood;
        flood.params.reverbRackHpf = 4000.0f;
        flood.params.reverbRackDevAudibleLengthDebug = debug;
        juce::AudioBuffer<float> buffer (2, (int) fs);
        fillSine (buffer, 150.0, fs, 0.3f);
        flood.run (buffer);
        return powerAt (buffer.getReadPointer (0) + 24000, 24000, 150.0, fs);
    };
    EXPECT_GT (lowShare (true), 100.0 * lowShare (false));
}

TEST (RackReverb, SwitchingOffReturnsToDryThenResets)
{
    Flood flood;
    juce::AudioBuffer<float> buffer (2, (int) fs);
    fillSine (buffer, 220.0, fs, 0.3f);
    flood.run (buffer);

    // What the rack does when the reverb goes off.
    flood.reverb->ringing = true;
    flood.reverb->engage.setTargetValue (0.0f);
    flood.reverb->wetGain.setTargetValue (0.0f);

    juce::AudioBuffer<float> after (2, (int) (0.3 * fs));
    fillSine (after, 220.0, fs, 0.3f);
    const juce::AudioBuffer<float> dry (after);
    flood.run (after);

    // Dry again once the 10 ms engage ramp (rounded up to whole blocks) has run.
    for (int i = (int) (0.0107 * fs); i < after.getNumSamples(); ++i)
        ASSERT_EQ (after.getSample (0, i), dry.getSample (0, i)) << i;

    // The block keeps going until the 0.12 s wet fade has finished, then resets itself.
    EXPECT_FALSE (flood.reverb->isActive());
    EXPECT_FALSE (flood.reverb->ringing);
}

TEST (RackReverb, WarmUpHoldsTheOutputDry)
{
    Flood flood;
    flood.reverb->warmUpSamples = 4800;
    flood.reverb->wetGate.setCurrentAndTargetValue (0.0f);

    juce::AudioBuffer<float> buffer (2, 9600);
    fillSine (buffer, 220.0, fs, 0.3f);
    const juce::AudioBuffer<float> dry (buffer);
    flood.run (buffer);

    for (int i = 0; i < 4864; ++i) // the warm-up ends with the block that crosses it
        ASSERT_EQ (buffer.getSample (0, i), dry.getSample (0, i)) << i;
    double difference = 0.0;
    for (int i = 6000; i < 9600; ++i)
        difference += std::abs (buffer.getSample (0, i) - dry.getSample (0, i));
    EXPECT_GT (difference, 1.0);
}

TEST (RackReverb, BlowUpMutesTheWetPathThenRecovers)
{
    Flood flood;
    juce::AudioBuffer<float> buffer (2, (int) (0.5 * fs));
    fillSine (buffer, 220.0, fs, 0.3f);
    flood.run (buffer);

    RackReverbTestAccess access (*flood.reverb);
    access.breakWetFilter (true);
    juce::AudioBuffer<float> one (2, blockSize);
    fillSine (one, 220.0, fs, 0.3f);
    flood.run (one);
    access.breakWetFilter (false);
    EXPECT_TRUE (allFinite (one));
    EXPECT_EQ (access.recoveryCountdown(), (int) std::llround (0.9 * fs));

    // Wet silent for 0.9 s: with a mix of 1 and engage 1 the output is cos θ × dry = 0.
    juce::AudioBuffer<float> silent (2, (int) (0.85 * fs));
    fillSine (silent, 220.0, fs, 0.3f);
    flood.run (silent);
    EXPECT_LT (silent.getMagnitude (0, silent.getNumSamples()), 1.0e-6f);

    // Then back over 0.12 s.
    juce::AudioBuffer<float> back (2, (int) (0.5 * fs));
    fillSine (back, 220.0, fs, 0.3f);
    flood.run (back);
    EXPECT_EQ (access.recoveryCountdown(), 0);
    EXPECT_GT (back.getMagnitude (0, (int) (0.3 * fs), (int) (0.2 * fs)), 1.0e-3f);
    EXPECT_TRUE (allFinite (back));
}

TEST (RackReverb, LongLoudRunsAtTheTopOfTheRangesStayBounded)
{
    Flood flood (96000.0, 512, 2);
    auto& p = flood.params;
    p.reverbRackDecay = 1.0f;
    p.reverbRackShimmer = 1.0f;
    p.reverbRackDevLiteFeedbackFloor = 0.95f;
    p.reverbRackDevLiteFeedbackCeiling = 0.85f;
    p.reverbRackDevLiteBassMult = 4.0f;
    p.reverbRackDevLiteInputDrive = 2.0f;
    p.reverbRackDevLiteTailExtSend = 1.0f;
    p.reverbRackDevLiteTailExtMix = 1.0f;
    p.reverbRackDevLiteTailExtRt60 = 10.0f;
    p.reverbRackDevLiteDry = 1.0f;
    p.reverbRackHpf = 20.0f;
    p.reverbRackLpf = 20000.0f;
    flood.reverb->shimmerAmount.setCurrentAndTargetValue (1.0f);

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 3750; ++block) // 20 s
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, block < 2000 ? 8.0f * (random.nextFloat() - 0.5f) : 0.0f);
        flood.run (buffer);
        ASSERT_TRUE (allFinite (buffer)) << block;
        // Dry (at most 4) plus a wet path clamped to ±96, in practice far below.
        ASSERT_LT (buffer.getMagnitude (0, 512), 20.0f) << block;
    }
    EXPECT_EQ (RackReverbTestAccess (*flood.reverb).recoveryCountdown(), 0);
}

TEST (RackReverb, OddBlocksAndChannelsAreSafe)
{
    // Longer than prepared: passed through untouched.
    Flood flood (44100.0, 64, 1);
    juce::AudioBuffer<float> longBlock (1, 100);
    fillSine (longBlock, 220.0, 44100.0, 0.3f);
    const juce::AudioBuffer<float> copy (longBlock);
    juce::dsp::AudioBlock<float> whole (longBlock);
    flood.reverb->process (juce::dsp::ProcessContextReplacing<float> (whole), 44100.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (longBlock.getSample (0, i), copy.getSample (0, i));

    // One channel runs the mono kernel.
    juce::AudioBuffer<float> mono (1, 44100);
    fillSine (mono, 220.0, 44100.0, 0.3f);
    flood.run (mono);
    EXPECT_TRUE (allFinite (mono));
    EXPECT_GT (mono.getMagnitude (0, 22050, 22050), 0.01f);

    // A third channel passes untouched; a broken input sample becomes silence.
    Flood three (48000.0, 128, 3);
    juce::AudioBuffer<float> buffer (3, 4800);
    fillSine (buffer, 220.0, 48000.0, 0.3f);
    buffer.setSample (1, 10, std::numeric_limits<float>::quiet_NaN());
    const juce::AudioBuffer<float> input (buffer);
    three.run (buffer);
    for (int i = 0; i < 4800; ++i)
    {
        ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i)) << i;
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << c << " " << i;
    }
}

TEST (RackReverb, ProcessingNeverAllocates)
{
    Flood flood;
    flood.params.reverbRackShimmer = 1.0f;
    juce::AudioBuffer<float> buffer (2, blockSize);
    ScopedAllocationCounter counter;
    for (int block = 0; block < 1500; ++block)
    {
        // Every knob on the move: shimmer bands, pre-delay heads, filters, tuning.
        flood.params.reverbRackPredelay = (float) (block % 200);
        flood.params.reverbRackHpf = 100.0f + (float) (block % 50) * 20.0f;
        flood.params.reverbRackLpf = 3000.0f + (float) (block % 70) * 100.0f;
        flood.params.reverbRackDecay = (float) (block % 100) / 100.0f;
        flood.params.reverbRackDevLiteLayoutSeed = (float) (block % 10) / 10.0f;
        fillSine (buffer, 220.0, fs, 0.3f, block * blockSize);
        flood.run (buffer);
        if (block == 700)
            flood.reverb->reset();
    }
    EXPECT_EQ (counter.count(), 0);
}
