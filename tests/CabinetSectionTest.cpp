#include "CabTestSupport.h"

#include "CabBlend.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int length = 4096;
constexpr float tapGain = 0.125f; // a loaded single tap, after JUCE's energy normalisation

// Two renders that should be equal differ by the rounding of the single-precision output
// filters: the 25 Hz high-pass and the 80 Hz peak have poles so close to 1 that their
// low-frequency tails carry errors of a few 1e-6 of the impulse height. Level, delay and
// polarity mistakes show at the impulse itself, four orders of magnitude above this.
constexpr float tolerance = 1.0e-5f;
const float minus11dB = std::pow (10.0f, -0.55f);

// A section whose cab 1 plays +0.125 and cab 2 -0.125 times its input (single-tap user
// IRs), so that blend, level, phase and delay show directly in the output.
class CabinetSectionTest : public JuceTest
{
protected:
    AmpCore::UserIRBank bank;
    CabIRLibrary library { &bank };
    CabinetSection section;

    void prepareSection (const ProcessParams& p)
    {
        bank.replace (makeBank ({ { 1.0f }, { -1.0f } }, rate));
        section.setIRSource (&library);
        section.prepare ({ rate, (juce::uint32) blockSize, 1 });
        section.getCab (1).setUserIndex (1);
        section.getCab (2).setUserIndex (2);
        section.loadInitialKernels (1, 2);
        applyCabinetParameters (section, p, rate);
    }

    // A fifth of a second of a 1 kHz sine at half scale: the output filters pass it whole.
    static std::vector<float> sine1kHz()
    {
        std::vector<float> x ((size_t) (0.2 * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate);
        return x;
    }

    std::vector<float> render (std::vector<float> x, const ProcessParams& p)
    {
        for (size_t start = 0; start < x.size(); start += blockSize)
        {
            const auto n = juce::jmin ((size_t) blockSize, x.size() - start);
            float* channels[] = { x.data() + start };
            juce::AudioBuffer<float> buffer (channels, 1, (int) n);
            processCabinets (section, buffer, p);
        }
        return x;
    }

    // Silence until the slots have faded in and every ramp rests, then an impulse.
    std::vector<float> impulseResponse (const ProcessParams& p, float height = 1.0f)
    {
        prepareSection (p);
        render (std::vector<float> ((size_t) (0.12 * rate), 0.0f), p);
        std::vector<float> impulse (length, 0.0f);
        impulse[0] = height;
        return render (impulse, p);
    }
};

ProcessParams cabParams()
{
    ProcessParams p;
    p.cab1On = p.cab2On = true;
    p.cab1Vol = p.cab2Vol = 0.0f;
    p.cab1PhaseFlip = p.cab2PhaseFlip = false;
    p.cab1Delay = p.cab2Delay = 0.0f;
    p.cabBlend = 0.0f;
    p.cabBypass = false;
    p.shortRoomMix = 0.0f;
    return p;
}

// The three fixed output filters, designed on their own.
std::vector<float> outputFiltersOf (std::vector<float> x, double fs = rate)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    juce::dsp::IIR::Filter<float> peak, hpf, lpf;
    peak.coefficients = new juce::dsp::IIR::Coefficients<float> (Design::makePeakFilter (fs, 80.0f, 0.7f, std::pow (10.0f, 0.075f)));
    hpf.coefficients = new juce::dsp::IIR::Coefficients<float> (Design::makeHighPass (fs, 25.0f, 0.707f));
    lpf.coefficients = new juce::dsp::IIR::Coefficients<float> (Design::makeLowPass (fs, 17000.0f, 0.707f));
    for (auto& s : x)
        s = lpf.processSample (hpf.processSample (peak.processSample (s)));
    return x;
}
} // namespace

TEST (CabBlendWeights, Table)
{
    struct Case { float b, o1, o2, p, s1, s2, wet, gain; };
    for (const auto& c : { Case { 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },    // cabinet 1 only
                           Case { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f },    // cabinet 2 only
                           Case { 0.5f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f },    // equal halves
                           Case { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },    // only cabinet 1 lit, blend at 2: all of 1
                           Case { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f },    // only cabinet 2 lit, blend at 1: all of 2
                           Case { 0.25f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f },   // only cabinet 2 on
                           Case { 0.0f, 0.25f, 1.0f, 0.0f, 0.25f, 0.75f, 1.0f, 1.0f }, // cabinet 1 fading out: its share passes on
                           Case { 1.0f, 1.0f, 0.6f, 0.0f, 0.4f, 0.6f, 1.0f, 1.0f },    // cabinet 2 fading in at blend 1
                           Case { 0.3f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f },    // both off: amp passes
                           Case { 0.3f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, minus11dB }, // bypassed
                           Case { 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f + 0.5f * (minus11dB - 1.0f) } })
    {
        const auto w = computeCabBlend (c.b, c.o1, c.o2, c.p);
        EXPECT_FLOAT_EQ (w.s1, c.s1);
        EXPECT_FLOAT_EQ (w.s2, c.s2);
        EXPECT_FLOAT_EQ (w.wet, c.wet);
        EXPECT_FLOAT_EQ (w.gain, c.gain);
    }
}

TEST_F (CabinetSectionTest, BothCabinetsOffPassTheAmpThroughTheOutputFiltersAtUnity)
{
    auto p = cabParams();
    p.cab1On = p.cab2On = false;

    std::vector<float> impulse (length, 0.0f);
    impulse[0] = 1.0f;
    const auto expected = outputFiltersOf (impulse);
    const auto out = impulseResponse (p);
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (out[(size_t) i], expected[(size_t) i], tolerance) << "sample " << i;
}

// The chain's parameter pass can bring a new rate without a prepare; the output filters
// follow it, and follow it back.
TEST_F (CabinetSectionTest, ANewRateDesignsTheOutputFiltersAgain)
{
    auto p = cabParams();
    p.cab1On = p.cab2On = false;
    prepareSection (p);

    std::vector<float> impulse (length, 0.0f);
    impulse[0] = 1.0f;
    for (const auto newRate : { 96000.0, 44100.0, rate })
    {
        SCOPED_TRACE (newRate);
        applyCabinetParameters (section, p, newRate);
        section.reset();
        const auto expected = outputFiltersOf (impulse, newRate);
        const auto out = render (impulse, p);
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (out[(size_t) i], expected[(size_t) i], tolerance) << "sample " << i;
    }
}

TEST_F (CabinetSectionTest, BlendLevelPhaseAndDelayOnAnImpulse)
{
    auto dry = cabParams();
    dry.cab1On = dry.cab2On = false;
    const auto filtered = impulseResponse (dry);

    // Each case expects the sum of k * filtered[n - d] over its (k, d) terms.
    struct Term { float k; int delay; };
    struct Case
    {
        const char* what;
        std::function<void (ProcessParams&)> set;
        std::vector<Term> expected;
    };

    const std::vector<Case> cases {
        { "blend 0: cabinet 1", [] (ProcessParams&) {}, { { tapGain, 0 } } },
        { "blend 1: cabinet 2", [] (ProcessParams& p) { p.cabBlend = 1.0f; }, { { -tapGain, 0 } } },
        { "blend 0.5: equal halves", [] (ProcessParams& p) { p.cabBlend = 0.5f; p.cab2Delay = 1.0f; },
          { { 0.5f * tapGain, 0 }, { -0.5f * tapGain, 48 } } },
        { "only cabinet 1, blend 1: all of it", [] (ProcessParams& p) { p.cab2On = false; p.cabBlend = 1.0f; },
          { { tapGain, 0 } } },
        { "only cabinet 2, blend 0: all of it", [] (ProcessParams& p) { p.cab1On = false; }, { { -tapGain, 0 } } },
        { "level -6 dB", [] (ProcessParams& p) { p.cab1Vol = -6.0f; }, { { tapGain * std::pow (10.0f, -0.3f), 0 } } },
        { "level +4 dB on cabinet 2", [] (ProcessParams& p) { p.cab2Vol = 4.0f; p.cabBlend = 1.0f; },
          { { -tapGain * std::pow (10.0f, 0.2f), 0 } } },
        { "level -100 dB is silence", [] (ProcessParams& p) { p.cab1Vol = -100.0f; }, {} },
        { "phase flipped", [] (ProcessParams& p) { p.cab1PhaseFlip = true; }, { { -tapGain, 0 } } },
        { "delay 2 ms: 96 samples", [] (ProcessParams& p) { p.cab1Delay = 2.0f; }, { { tapGain, 96 } } },
        { "delay 5 ms is 2 ms", [] (ProcessParams& p) { p.cab1Delay = 5.0f; }, { { tapGain, 96 } } },
        { "delay 0.5 ms: 24 samples", [] (ProcessParams& p) { p.cab1Delay = 0.5f; }, { { tapGain, 24 } } },
        { "bypassed: the amp at -11 dB", [] (ProcessParams& p) { p.cabBypass = true; }, { { minus11dB, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = cabParams();
        c.set (p);
        const auto out = impulseResponse (p);

        for (int n = 0; n < length; ++n)
        {
            float expected = 0.0f;
            for (const auto& t : c.expected)
                if (n >= t.delay)
                    expected += t.k * filtered[(size_t) (n - t.delay)];
            ASSERT_NEAR (out[(size_t) n], expected, tolerance) << "sample " << n;
        }
    }
}

TEST_F (CabinetSectionTest, CabinetSignalsBeyondThirtyTwoBecomeSilence)
{
    const auto p = cabParams();
    const auto reference = impulseResponse (p);

    // 200 * 0.125 = 25 passes; 400 * 0.125 = 50 is taken for a fault.
    const auto loud = impulseResponse (p, 200.0f);
    for (int n = 0; n < length; ++n)
        ASSERT_NEAR (loud[(size_t) n], 200.0f * reference[(size_t) n], 200.0f * tolerance);

    // The sample of 50 becomes exactly 0. Around it the FFT convolution of a single tap
    // leaves rounding noise of order 1e-15, where an unclamped impulse would give 50 times
    // the reference; 1e-9 tells the two apart by far.
    const auto faulty = impulseResponse (p, 400.0f);
    ASSERT_EQ (faulty[0], 0.0f);
    for (auto s : faulty)
        ASSERT_NEAR (s, 0.0f, 1.0e-9f);
}

TEST_F (CabinetSectionTest, ABypassedSectionStopsConvolvingOnceTheCabinetsHaveFadedOut)
{
    auto p = cabParams();
    p.cabBypass = true;
    impulseResponse (p);

    auto& slot = section.getCab (1);
    slot.setUserIndex (2);
    slot.updateKernel();
    ASSERT_TRUE (CabIRSlotTestAccess::hasPendingKernel (slot));

    render (std::vector<float> (2048, 0.5f), p);
    EXPECT_TRUE (CabIRSlotTestAccess::hasPendingKernel (slot)) << "the slot was not run, so it took nothing";

    p.cabBypass = false;
    render (std::vector<float> (2048, 0.5f), p);
    EXPECT_FALSE (CabIRSlotTestAccess::hasPendingKernel (slot));
}

TEST_F (CabinetSectionTest, APhaseFlipGlidesThroughZero)
{
    auto p = cabParams();
    p.cab2On = false;
    prepareSection (p);

    const auto x = sine1kHz();

    render (x, p); // past the fade-in
    const auto settled = render (x, p);
    p.cab1PhaseFlip = true;
    const auto flipping = render (x, p);

    // The flip: the output's envelope falls through zero over 1104 samples; every step
    // stays within the sine's own slope plus the ramp's, with 20 % margin.
    const auto amplitude = tapGain * 0.5f * 1.01f;
    const auto bound = 1.2f * amplitude * (float) (2.0 * juce::MathConstants<double>::pi * 1000.0 / rate + 2.0 / 1104.0);
    float largestStep = 0.0f, middlePeak = 0.0f;
    for (size_t i = 1; i < flipping.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (flipping[i] - flipping[i - 1]));
    for (size_t i = 552 - 24; i < 552 + 24; ++i)
        middlePeak = juce::jmax (middlePeak, std::abs (flipping[i]));

    EXPECT_LT (largestStep, bound);
    EXPECT_LT (middlePeak, 0.05f * amplitude);
    // Afterwards the sound is the negated one; the glide's low-frequency residue in the
    // 25 Hz high-pass stays below 0.5 % of the amplitude.
    for (size_t i = 6000; i < flipping.size(); ++i)
        ASSERT_NEAR (flipping[i], -settled[i], 0.005f * amplitude) << "sample " << i;
}

// Switching off the cabinet the blend points at hands the whole signal to the other one
// as a crossfade: the level neither drops nor jumps, during the fade or after it.
TEST_F (CabinetSectionTest, SwitchingOffTheBlendedCabinetCrossfadesToTheOtherAtItsFullLevel)
{
    struct Case { const char* what; float blend; bool offIsCab1; };
    for (const auto& c : { Case { "cabinet 1 off at blend 0", 0.0f, true }, Case { "cabinet 2 off at blend 1", 1.0f, false } })
    {
        SCOPED_TRACE (c.what);
        auto p = cabParams();
        p.cabBlend = c.blend;
        prepareSection (p);

        // A steady level through the cabinets: +0.125 x through cabinet 1, -0.125 x
        // through cabinet 2.
        const auto x = sine1kHz();

        render (x, p); // past the fade-in
        (c.offIsCab1 ? p.cab1On : p.cab2On) = false;
        const auto switching = render (x, p);
        const auto after = render (x, p);

        // The crossfade runs from +0.125 x to -0.125 x (or back) over 1104 samples: every
        // step stays within the sine's own slope plus the fade's, with 20 % margin.
        const auto amplitude = tapGain * 0.5f * 1.01f;
        const auto bound = 1.2f * amplitude * (float) (2.0 * juce::MathConstants<double>::pi * 1000.0 / rate + 2.0 / 1104.0);
        for (size_t i = 1; i < switching.size(); ++i)
            ASSERT_LT (std::abs (switching[i] - switching[i - 1]), bound) << "sample " << i;

        // Afterwards the lit cabinet plays at its own full level, not 6 dB down.
        const auto litGain = c.offIsCab1 ? -tapGain : tapGain;
        float peak = 0.0f;
        for (size_t i = 2000; i < after.size(); ++i)
            peak = juce::jmax (peak, std::abs (after[i]));
        EXPECT_NEAR (peak, std::abs (litGain) * 0.5f, 0.02f * std::abs (litGain) * 0.5f);
        double correlation = 0.0;
        for (size_t i = 2000; i < after.size(); ++i)
            correlation += (double) after[i] * (double) x[i];
        EXPECT_EQ (correlation > 0.0, litGain > 0.0f) << "the lit cabinet is the one heard";
    }
}

TEST_F (CabinetSectionTest, RoomAddsItsReverberationAtTheMixOnTopOfTheDrySignal)
{
    auto p = cabParams();
    p.cab1On = p.cab2On = false;
    p.shortRoomMix = 0.5f;
    const auto out = impulseResponse (p);

    std::vector<float> impulse (length, 0.0f);
    impulse[0] = 1.0f;
    const auto dry = outputFiltersOf (impulse);

    auto reverbOf = [&dry] (float roomSize)
    {
        juce::dsp::Reverb reverb;
        juce::dsp::Reverb::Parameters parameters;
        parameters.roomSize = roomSize;
        parameters.damping = 0.5f;
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        parameters.width = 1.0f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
        reverb.prepare ({ rate, (juce::uint32) blockSize, 1 });
        auto wet = dry;
        float* channels[] = { wet.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, wet.size());
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        return wet;
    };

    // Room size 0.15 + 0.35 * 0.5.
    const auto wet = reverbOf (0.325f);
    const auto otherSize = reverbOf (0.15f);
    float wetEnergy = 0.0f, sizeDifference = 0.0f;
    for (int n = 0; n < length; ++n)
    {
        ASSERT_NEAR (out[(size_t) n], dry[(size_t) n] + 0.5f * wet[(size_t) n], tolerance) << "sample " << n;
        wetEnergy += wet[(size_t) n] * wet[(size_t) n];
        sizeDifference += std::abs (wet[(size_t) n] - otherSize[(size_t) n]);
    }
    EXPECT_GT (wetEnergy, 1.0e-6f);
    EXPECT_GT (sizeDifference, 1.0e-3f) << "the size matters, so the match above pins it";
}

TEST_F (CabinetSectionTest, NothingAllocatesWhileSettingsMove)
{
    auto p = cabParams();
    p.shortRoomMix = 0.3f;
    prepareSection (p);

    juce::AudioBuffer<float> buffer (1, blockSize);
    ScopedAllocationCounter counter;
    for (int round = 0; round < 40; ++round)
    {
        p.cabBlend = (float) (round % 3) * 0.5f;
        p.cab1On = round % 4 != 0;
        p.cabBypass = round % 7 == 3;
        p.cab2PhaseFlip = round % 2 == 0;
        p.cab1Delay = (float) (round % 5) * 0.5f;
        p.cab2Vol = (float) (round % 6) - 3.0f;
        p.shortRoomMix = round % 8 < 4 ? 0.6f : 0.0f;
        applyCabinetParameters (section, p, rate);
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.3f * (float) std::sin (0.07 * (i + round * blockSize)));
        processCabinets (section, buffer, p);
    }
    EXPECT_EQ (counter.count(), 0);
}

//==============================================================================
namespace
{
class CabinetsInProcessor : public JuceTest
{
};
} // namespace

// The default sound through the whole processor: tones of the guitar's band meet the
// cabinets (factory cab 1, recorded at 44.1 kHz, at the default blend) with the same gain
// at every rate a session may run at. The gain is the level with the cabinets on over the
// level with them bypassed, which the rest of the chain shares.

TEST_F (CabinetsInProcessor, TheDefaultSoundHasTheSameCabinetGainAtEveryRate)
{
    constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    constexpr double tones[] = { 110.0, 440.0, 1000.0, 2000.0 };

    const auto toneLevels = [&tones] (double playRate, bool cabsBypassed)
    {
        JoxtramAudioProcessor proc;
        setParameter (proc, "cabBypass", cabsBypassed ? 1.0f : 0.0f);
        prepareProcessor (proc, 2, 2, playRate, 512);

        // Half a second to settle, then half a second heard: whole periods of every tone.
        const auto settle = (int) (0.5 * playRate), heard = (int) (0.5 * playRate);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int start = 0; start < settle + heard; start += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                auto x = 0.0;
                for (const auto hz : tones)
                    x += 0.02 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (start + i) / playRate);
                buffer.setSample (0, i, (float) x);
                buffer.setSample (1, i, (float) x);
            }
            proc.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        std::vector<double> levels;
        for (const auto hz : tones)
            levels.push_back (20.0 * std::log10 (toneAmplitude (out.data() + settle, heard, hz, playRate)));
        return levels;
    };

    std::vector<double> atOwnRate;
    for (const auto playRate : rates)
    {
        SCOPED_TRACE (playRate);
        const auto on = toneLevels (playRate, false), bypassed = toneLevels (playRate, true);
        for (size_t t = 0; t < std::size (tones); ++t)
        {
            const auto gain = on[t] - bypassed[t];
            if (playRate == rates[0])
                atOwnRate.push_back (gain);
            EXPECT_NEAR (gain, atOwnRate[t], 0.2) << tones[t] << " Hz";
        }
    }
}
