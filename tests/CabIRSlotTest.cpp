#include "CabTestSupport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

// Every loaded response is normalised to an energy of 1/64 at its own rate (JUCE's
// normalisation): a single tap of either sign at the slot's rate plays at +-0.125.
constexpr float tapGain = 0.125f;

using Access = CabIRSlotTestAccess;

class CabSlot : public JuceTest
{
protected:
    AmpCore::UserIRBank bank;
    CabIRLibrary library { &bank };
    CabIRSlot slot;

    void prepareSlot (int block)
    {
        slot.setIRSource (&library);
        slot.prepare ({ rate, (juce::uint32) block, 1 });
    }

    // Runs the slot over `input` in blocks of `block` samples and returns its output.
    std::vector<float> run (const std::vector<float>& input, int block)
    {
        std::vector<float> out (input);
        for (size_t start = 0; start < out.size(); start += (size_t) block)
        {
            const auto n = juce::jmin ((size_t) block, out.size() - start);
            float* channels[] = { out.data() + start };
            juce::dsp::AudioBlock<float> b (channels, 1, n);
            slot.process (juce::dsp::ProcessContextReplacing<float> (b));
        }
        return out;
    }

    std::vector<float> runConstant (float value, int samples, int block)
    {
        return run (std::vector<float> ((size_t) samples, value), block);
    }

    // Plays user IR `index` at full level: installed, faded in, nothing pending.
    void settleOnUserIR (int index, int block)
    {
        slot.setUserIndex (index);
        slot.loadInitialKernel (1);
        runConstant (1.0f, (int) (rate * 0.06), block);
        ASSERT_TRUE (Access::loadedIsUser (slot));
    }
};

std::vector<float> sine (int n, double hz, float amplitude, int offset = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + offset) / rate);
    return v;
}

float raisedCosine (int k, int length)
{
    return k >= length ? 1.0f : 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) k / (float) length);
}

// A factory cab's file: its first channel and its rate (none and 0 when unreadable).
juce::AudioBuffer<float> readFactoryCab (const FactoryCab& cab, double& fileRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (cab.data, cab.size, false)));
    fileRate = 0.0;
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> file (1, (int) reader->lengthInSamples);
    reader->read (&file, 0, file.getNumSamples(), 0, true, false);
    fileRate = reader->sampleRate;
    return file;
}

// A factory cab's file as JUCE's convolution trims it (from the first to the last sample
// at or above -80 dB) and normalises it (to an energy of 1/64), at the file's own rate.
juce::AudioBuffer<float> normalisedAtItsOwnRate (const FactoryCab& cab, double& fileRate)
{
    const auto file = readFactoryCab (cab, fileRate);
    if (file.getNumChannels() < 1)
        return {};

    const auto* samples = file.getReadPointer (0);
    const auto audible = [] (float v) { return std::abs (v) >= juce::Decibels::decibelsToGain (-80.0f); };
    const auto begin = (int) (std::find_if (samples, samples + file.getNumSamples(), audible) - samples);
    const auto end = (int) (std::find_if (std::make_reverse_iterator (samples + file.getNumSamples()),
                                          std::make_reverse_iterator (samples + begin), audible).base() - samples);
    if (begin >= end)
        return {};

    juce::AudioBuffer<float> result (1, end - begin);
    result.copyFrom (0, 0, file, 0, begin, end - begin);
    auto energy = 0.0f;
    for (int i = 0; i < result.getNumSamples(); ++i)
        energy = energy + result.getSample (0, i) * result.getSample (0, i);
    result.applyGain (0.125f / std::sqrt (energy));
    return result;
}

//==============================================================================
// What a cabinet does to a guitar, in dB: its mean power gain over the guitar's band,
// 80 Hz to 5 kHz, and over each octave from 125 Hz to 2 kHz.
struct BandLevels
{
    double band = 0.0;
    std::array<double, 5> octaves {};
};

// The levels of a slot's response (played at `playRate`), read from its spectrum.
BandLevels bandLevels (const std::vector<float>& response, double playRate)
{
    const auto order = juce::roundToInt (std::log2 ((double) response.size()));
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order), 0.0f);
    std::copy (response.begin(), response.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto meanGain = [&] (double low, double high)
    {
        auto power = 0.0;
        int bins = 0;
        const auto binWidth = playRate / (double) response.size();
        for (auto k = (size_t) std::ceil (low / binWidth); (double) k * binWidth < high; ++k, ++bins)
            power += (double) data[k] * (double) data[k];
        return 10.0 * std::log10 (power / bins);
    };

    BandLevels levels;
    levels.band = meanGain (80.0, 5000.0);
    for (size_t octave = 0; octave < levels.octaves.size(); ++octave)
    {
        const auto centre = 125.0 * (double) (1 << octave);
        levels.octaves[octave] = meanGain (centre / std::sqrt (2.0), centre * std::sqrt (2.0));
    }
    return levels;
}

// A cabinet's response recorded at `recordedRate`: a soft attack, four decaying resonances in the
// guitar's band and, recorded above 50 kHz, a strong one at 30 kHz that a session at 44.1
// or 48 kHz cannot play.
AmpCore::UserIRBank::IR recordedCabinet (double recordedRate)
{
    struct Resonance
    {
        double hz, milliseconds, gain;
    };
    std::vector<Resonance> resonances { { 95.0, 25.0, 0.5 }, { 420.0, 8.0, 0.7 }, { 1300.0, 4.0, 1.0 }, { 3100.0, 2.0, 0.6 } };
    if (recordedRate > 50000.0)
        resonances.push_back ({ 30000.0, 3.0, 0.8 });

    AmpCore::UserIRBank::IR ir;
    const auto n = (int) std::lround (0.12 * recordedRate);
    ir.buffer.setSize (1, n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = (double) i / recordedRate;
        const auto attack = t < 0.0005 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / 0.0005) : 1.0;
        auto sum = 0.0;
        for (const auto& r : resonances)
            sum += r.gain * std::exp (-1000.0 * t / r.milliseconds) * std::sin (2.0 * juce::MathConstants<double>::pi * r.hz * t);
        ir.buffer.setSample (0, i, (float) (0.3 * attack * sum));
    }
    ir.sampleRate = recordedRate;
    ir.name = "Cabinet at " + juce::String (recordedRate);
    ir.path = "/irs/" + ir.name + ".wav";
    return ir;
}
} // namespace

//==============================================================================
TEST_F (CabSlot, TheFirstBlockAfterLoadingAlreadyPlaysTheCabinetAndFadesInOverFiftyMilliseconds)
{
    bank.replace (makeBank ({ { -1.0f } }, rate));

    for (const auto block : { 64, 480, 1 })
    {
        SCOPED_TRACE (block);
        prepareSlot (block);
        slot.setUserIndex (1);
        slot.loadInitialKernel (1);
        ASSERT_TRUE (Access::hasActiveKernel (slot));

        // A polarity-flipping response: the dry signal or a pass-through would show as
        // positive samples. The fade starts at 0 and grows by 1/2400 per sample.
        const auto out = runConstant (1.0f, 3000, block);
        for (int i = 0; i < 2400; ++i)
            ASSERT_NEAR (out[(size_t) i], -tapGain * (float) i / 2400.0f, 1.0e-5f) << "sample " << i;
        for (int i = 2400; i < 3000; ++i)
            ASSERT_NEAR (out[(size_t) i], -tapGain, 1.0e-6f) << "sample " << i;
    }
}

TEST_F (CabSlot, FactoryCabsLoadByIndex)
{
    prepareSlot (256);
    const auto& catalogue = getFactoryCabCatalogue();

    std::vector<float> impulse (2048, 0.0f);
    impulse[0] = 1.0f;

    auto responseOf = [&] (int index)
    {
        slot.loadInitialKernel (index);
        runConstant (0.0f, (int) (rate * 0.06), 256); // past the fade-in
        return run (impulse, 256);
    };

    if (catalogue.empty())
    {
        // Without a catalogue every index plays a unit impulse: the signal passes.
        const auto out = responseOf (3);
        EXPECT_EQ (slot.getFactoryIndex(), 1);
        EXPECT_NEAR (out[0], 1.0f, 1.0e-6f);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_NEAR (out[i], 0.0f, 1.0e-6f);
        GTEST_SKIP() << "no factory cabs are embedded in this build";
    }

    const auto count = (int) catalogue.size();
    EXPECT_EQ (slot.setFactoryIndex (0), 1);
    EXPECT_EQ (slot.getFactoryIndex(), 1);
    slot.setFactoryIndex (99);
    EXPECT_EQ (slot.getFactoryIndex(), count);

    std::vector<float> previous;
    for (int index = 1; index <= count; ++index)
    {
        SCOPED_TRACE (catalogue[(size_t) index - 1].name);

        // The same bytes through JUCE's convolution: trimmed and normalised as it trims and
        // normalises them, at the file's own rate; then resampled as it resamples a response
        // it does not normalise (scaled by the ratio of the rates), so that a cab recorded at
        // 44.1 kHz keeps its level here.
        double fileRate = 0.0;
        auto normalised = normalisedAtItsOwnRate (catalogue[(size_t) index - 1], fileRate);
        ASSERT_GT (normalised.getNumSamples(), 1);
        juce::dsp::Convolution reference;
        reference.loadImpulseResponse (std::move (normalised), fileRate, juce::dsp::Convolution::Stereo::no,
                                       juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        reference.prepare ({ rate, 256, 1 });
        auto expected = impulse;
        for (size_t start = 0; start < expected.size(); start += 256)
        {
            float* channels[] = { expected.data() + start };
            juce::dsp::AudioBlock<float> b (channels, 1, 256);
            reference.process (juce::dsp::ProcessContextReplacing<float> (b));
        }

        const auto out = responseOf (index);
        EXPECT_EQ (slot.getFactoryIndex(), index);

        float energy = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_NEAR (out[i], expected[i], 1.0e-5f) << "sample " << i;
            energy += out[i] * out[i];
        }
        EXPECT_GT (energy, 1.0e-4f) << "a cabinet, not silence";
        EXPECT_NE (out, previous) << "each index is its own cabinet";
        previous = out;
    }
}

// A cabinet plays at the level and with the tone its response has at its own rate, at
// every rate a session may run at: a response at another rate is resampled and keeps its
// gain at every frequency the guitar plays, whatever it holds above them. The factory cabs
// are recorded at 44.1 and 48 kHz; the user responses at the rates recorders use.
TEST_F (CabSlot, EveryCabinetPlaysAtTheLevelAndToneOfItsOwnRateAtEveryRate)
{
    constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    constexpr double userRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr double tolerance = 0.2; // dB

    AmpCore::UserIRBank::Vector irs;
    for (const auto userRate : userRates)
        irs.push_back (recordedCabinet (userRate));
    bank.replace (std::move (irs));
    slot.setIRSource (&library);

    // The slot's response at the rate, past its fade-in, as long as half a second at least
    // (the longest factory cab lasts 0.38 s).
    const auto responseAt = [this] (double playRate, int factoryIndex, int userIndex)
    {
        slot.prepare ({ playRate, 512, 1 });
        slot.setUserIndex (userIndex);
        slot.loadInitialKernel (factoryIndex);
        std::vector<float> x ((size_t) (0.06 * playRate), 0.0f);
        slot.process (x.data(), x.data(), (int) x.size());

        x.assign ((size_t) juce::nextPowerOfTwo ((int) (0.5 * playRate)), 0.0f);
        x[0] = 1.0f;
        slot.process (x.data(), x.data(), (int) x.size());
        return x;
    };

    struct Case
    {
        juce::String name;
        int factoryIndex, userIndex;
        double ownRate;
    };
    std::vector<Case> cases;
    for (int index = 1; index <= getNumFactoryCabs(); ++index)
    {
        const auto& cab = getFactoryCabCatalogue()[(size_t) index - 1];
        auto fileRate = 0.0;
        readFactoryCab (cab, fileRate);
        ASSERT_GT (fileRate, 0.0) << cab.name;
        cases.push_back ({ cab.name, index, 0, fileRate });
    }
    for (size_t k = 0; k < std::size (userRates); ++k)
        cases.push_back ({ "user response at " + juce::String (userRates[k]), 1, (int) k + 1, userRates[k] });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto own = bandLevels (responseAt (c.ownRate, c.factoryIndex, c.userIndex), c.ownRate);
        for (const auto playRate : rates)
        {
            SCOPED_TRACE (playRate);
            const auto levels = bandLevels (responseAt (playRate, c.factoryIndex, c.userIndex), playRate);
            EXPECT_NEAR (levels.band, own.band, tolerance) << "level";
            for (size_t octave = 0; octave < own.octaves.size(); ++octave)
                EXPECT_NEAR (levels.octaves[octave], own.octaves[octave], tolerance) << "octave at " << (125 << octave) << " Hz";
        }
    }
}

TEST_F (CabSlot, ASelectionChangeWhileAudioRunsCrossfadesOverFiveMillisecondsWithoutAClick)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f } }, rate));

    for (const auto block : { 64, 100, 1, 512, 241 })
    {
        SCOPED_TRACE (block);
        prepareSlot (juce::jmax (block, 64));
        settleOnUserIR (1, block);
        const auto length = Access::crossfadeLength (slot);
        ASSERT_EQ (length, 240);

        // The two responses are each other's negation: a hard switch would jump by twice
        // the output amplitude.
        const float amplitude = 0.8f;
        const double hz = 200.0;
        const auto total = 4 * length + 3 * block;

        slot.setUserIndex (2);
        slot.updateKernel();
        ASSERT_TRUE (Access::hasPendingKernel (slot));

        const auto input = sine (total, hz, amplitude);
        const auto out = run (input, block);
        EXPECT_FALSE (Access::hasPendingKernel (slot));
        EXPECT_FALSE (Access::isCrossfading (slot)) << "blocks that do not divide the length still end it";

        // Adopted in the first block: sample k mixes the two with the raised cosine.
        float largestStep = 0.0f;
        for (int k = 0; k < total; ++k)
        {
            const auto w = raisedCosine (k, length);
            const auto expected = tapGain * input[(size_t) k] * (1.0f - 2.0f * w);
            ASSERT_NEAR (out[(size_t) k], expected, 1.0e-5f) << "sample " << k;
            if (k > 0)
                largestStep = juce::jmax (largestStep, std::abs (out[(size_t) k] - out[(size_t) k - 1]));
        }

        // Steepest step of a crossfade between two sines of output amplitude A: the
        // sine's own slope 2 pi f / fs A plus the fade's, pi / (2 L) times the largest
        // difference 2A. 5 % margin for rounding; a hard switch steps by up to 2A.
        const auto outAmplitude = tapGain * amplitude;
        const auto bound = 1.05f * outAmplitude * (float) (2.0 * juce::MathConstants<double>::pi * hz / rate
                                                             + juce::MathConstants<double>::pi / length);
        EXPECT_LT (largestStep, bound);
        EXPECT_LT (bound, 0.1f * outAmplitude);
    }
}

TEST_F (CabSlot, ASelectionDuringACrossfadeWaitsForItToEnd)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f }, { 1.0f, 1.0f } }, rate));
    prepareSlot (64);
    settleOnUserIR (1, 64);

    slot.setUserIndex (2);
    slot.updateKernel();
    auto first = runConstant (1.0f, 64, 64); // crossfade 1 -> 2 under way
    ASSERT_TRUE (Access::isCrossfading (slot));

    slot.setUserIndex (3);
    slot.updateKernel();
    ASSERT_TRUE (Access::hasPendingKernel (slot)) << "built, waiting";

    // 240 samples of crossfade: 64 done, three more blocks end it, the fifth block
    // adopts the waiting kernel.
    const auto rest = runConstant (1.0f, 3 * 64, 64);
    EXPECT_FALSE (Access::isCrossfading (slot));
    EXPECT_TRUE (Access::hasPendingKernel (slot));
    for (int k = 64; k < 240; ++k)
        ASSERT_NEAR (rest[(size_t) k - 64], tapGain * (1.0f - 2.0f * raisedCosine (k, 240)), 1.0e-6f);
    for (int k = 240; k < 256; ++k)
        ASSERT_NEAR (rest[(size_t) k - 64], -tapGain, 1.0e-6f);

    const auto next = runConstant (1.0f, 64, 64);
    EXPECT_FALSE (Access::hasPendingKernel (slot));
    EXPECT_TRUE (Access::isCrossfading (slot));

    // Two equal taps play at 0.125 / sqrt 2 each; the fresh kernel has no history, so
    // its first sample holds one tap only.
    const auto c = tapGain / std::sqrt (2.0f);
    EXPECT_NEAR (next[0], -tapGain, 1.0e-6f);
    EXPECT_NEAR (next[1], -tapGain * (1.0f - raisedCosine (1, 240)) + 2.0f * c * raisedCosine (1, 240), 1.0e-6f);
}

TEST_F (CabSlot, ABlockWithTwoChannelsDuringACrossfadeIsSilentAndTheFadeWaits)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f } }, rate));
    prepareSlot (64);
    settleOnUserIR (1, 64);

    slot.setUserIndex (2);
    slot.updateKernel();
    runConstant (1.0f, 64, 64);
    ASSERT_EQ (Access::crossfadePosition (slot), 64);

    juce::AudioBuffer<float> stereo (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (stereo.getWritePointer (ch), 1.0f, 64);
    juce::dsp::AudioBlock<float> block (stereo);
    slot.process (juce::dsp::ProcessContextReplacing<float> (block));

    EXPECT_EQ (stereo.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (Access::crossfadePosition (slot), 64);
    EXPECT_TRUE (Access::isCrossfading (slot));
}

TEST_F (CabSlot, UserSelectionsFollowTheBankAndTheCounter)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f } }, rate));
    prepareSlot (64);
    settleOnUserIR (1, 64);

    // An index past the bank keeps the current response and is tried again.
    slot.setUserIndex (3);
    slot.updateKernel();
    EXPECT_FALSE (Access::hasPendingKernel (slot));
    EXPECT_NEAR (runConstant (1.0f, 64, 64).back(), tapGain, 1.0e-6f);
    slot.updateKernel();
    EXPECT_FALSE (Access::hasPendingKernel (slot));

    // The bank grows to hold it: the next call builds it.
    bank.replace (makeBank ({ { 1.0f }, { 1.0f }, { -1.0f } }, rate));
    slot.updateKernel();
    ASSERT_TRUE (Access::hasPendingKernel (slot));
    EXPECT_NEAR (runConstant (1.0f, 512, 64).back(), -tapGain, 1.0e-6f);

    // Nothing changed: nothing is built.
    slot.updateKernel();
    EXPECT_FALSE (Access::hasPendingKernel (slot));

    // Selecting the same index again rebuilds.
    slot.setUserIndex (3);
    slot.updateKernel();
    EXPECT_TRUE (Access::hasPendingKernel (slot));
    runConstant (1.0f, 512, 64);

    // A new bank rebuilds the selected entry from the new bank.
    bank.replace (makeBank ({ { 1.0f }, { 1.0f }, { 1.0f } }, rate));
    slot.updateKernel();
    ASSERT_TRUE (Access::hasPendingKernel (slot));
    EXPECT_NEAR (runConstant (1.0f, 512, 64).back(), tapGain, 1.0e-6f);

    // Shrinking the bank below the selection keeps what plays.
    bank.replace (makeBank ({ { -1.0f } }, rate));
    slot.updateKernel();
    EXPECT_FALSE (Access::hasPendingKernel (slot));
    EXPECT_NEAR (runConstant (1.0f, 64, 64).back(), tapGain, 1.0e-6f);

    // Clearing returns to the factory cab, by crossfade.
    slot.clearUserIndex();
    slot.updateKernel();
    ASSERT_TRUE (Access::hasPendingKernel (slot));
    EXPECT_FALSE (Access::loadedIsUser (slot));
    runConstant (1.0f, 64, 64);
    EXPECT_TRUE (Access::isCrossfading (slot));
}

TEST_F (CabSlot, OnlyTheLastOfSeveralPublishedKernelsIsAdopted)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f }, { 1.0f, 1.0f }, { -1.0f, -1.0f } }, rate));
    prepareSlot (64);
    settleOnUserIR (1, 64);

    // Displaced kernels are deleted by the publisher, here on this thread.
    for (const auto index : { 2, 3, 4 })
        Access::publish (slot, Access::buildUserKernel (slot, index));

    const auto out = runConstant (1.0f, 512, 64);
    const auto c = tapGain / std::sqrt (2.0f);
    EXPECT_NEAR (out.back(), -2.0f * c, 1.0e-6f) << "the fourth response plays";
}

// A selection made while the kernel built for the one before waits to be taken (no block has
// run since: a host restoring its session just after the instance's first tick chose the
// default preset's cabinets) replaces that kernel: the first block plays the last selection,
// and the one before never sounds.
TEST_F (CabSlot, ASelectionMadeWhileAKernelWaitsToBeTakenReplacesIt)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f }, { 1.0f, 1.0f } }, rate));
    prepareSlot (64);
    settleOnUserIR (1, 64);

    slot.setUserIndex (2);
    slot.updateKernel();
    ASSERT_TRUE (Access::hasPendingKernel (slot));
    slot.setUserIndex (3);
    slot.updateKernel();

    const auto out = runConstant (1.0f, 512, 64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_GT (out[i], 0.0f) << "sample " << i << ": the second response plays";
    EXPECT_NEAR (out.back(), 2.0f * tapGain / std::sqrt (2.0f), 1.0e-6f) << "the third response plays";
}

TEST_F (CabSlot, AFullRetireRingCountsDropsInsteadOfFreeing)
{
    prepareSlot (64);
    slot.loadInitialKernel (1);

    // Empty records are retired as they are taken; nobody frees them meanwhile.
    for (int i = 0; i < 256; ++i)
    {
        Access::putPending (slot, new CabIRKernel());
        runConstant (0.0f, 1, 64);
    }

    EXPECT_EQ (slot.getRetiredKernelDrops(), 1) << "a ring holds 255";
    EXPECT_EQ (slot.getRetiredConvolutionDrops(), 0);

    Access::freeRetired (slot);
    Access::putPending (slot, new CabIRKernel());
    runConstant (0.0f, 1, 64);
    EXPECT_EQ (slot.getRetiredKernelDrops(), 1) << "room again once emptied";
}

TEST_F (CabSlot, AfterResetTheSlotIsSilentUntilTheNextKernel)
{
    auto peakOf = [] (const std::vector<float>& v)
    {
        float peak = 0.0f;
        for (auto s : v)
            peak = juce::jmax (peak, std::abs (s));
        return peak;
    };

    prepareSlot (64);
    slot.loadInitialKernel (1);
    EXPECT_GT (peakOf (run (sine (4096, 1000.0, 1.0f), 64)), 0.01f);

    slot.reset();
    EXPECT_EQ (slot.getFactoryIndex(), 1);
    EXPECT_EQ (peakOf (run (sine (256, 1000.0, 1.0f), 64)), 0.0f);

    // The message thread brings a kernel; it fades in cold.
    slot.updateKernel();
    const auto out = run (sine (4096, 1000.0, 1.0f, 17), 64);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_GT (peakOf (out), 0.01f);
}

TEST_F (CabSlot, AnUnpreparedSlotIsNeverReadyAndOutputsSilence)
{
    for (const auto processSpec : { juce::dsp::ProcessSpec { 0.0, 64, 1 }, juce::dsp::ProcessSpec { rate, 0, 1 },
                             juce::dsp::ProcessSpec { rate, 64, 2 } })
    {
        CabIRSlot s;
        s.prepare (processSpec);
        EXPECT_FALSE (s.isReady());
        s.loadInitialKernel (1);
        s.updateKernel();

        std::vector<float> data (64, 1.0f);
        float* channels[] = { data.data() };
        juce::dsp::AudioBlock<float> b (channels, 1, 64);
        s.process (juce::dsp::ProcessContextReplacing<float> (b));
        for (auto v : data)
            ASSERT_EQ (v, 0.0f);
    }
}

// The slot asks its source only when it builds a kernel: never while it plays, and never
// to clamp a selection (the count is taken once, with the source).
TEST_F (CabSlot, TheSlotAsksItsSourceOnlyWhenItBuildsAKernel)
{
    struct CountingSource final : CabIRSource
    {
        int getNumFactoryResponses() const override { ++calls; return 3; }
        FactoryResponse getFactoryResponse (int index) const override { ++calls; lastFactory = index; return {}; }
        int getUserGeneration() const noexcept override { ++calls; return 1; }

        bool copyUserResponse (int index, juce::AudioBuffer<float>& mono, double& sampleRate) const override
        {
            ++calls;
            if (index != 1)
                return false;
            mono.setSize (1, 1);
            mono.setSample (0, 0, -1.0f);
            sampleRate = rate;
            return true;
        }

        mutable std::atomic<int> calls { 0 };
        mutable int lastFactory = 0;
    } source;

    slot.setIRSource (&source);
    slot.prepare ({ rate, 64, 1 });

    source.calls = 0;
    slot.setFactoryIndex (99);
    EXPECT_EQ (slot.getFactoryIndex(), 3);
    EXPECT_EQ (source.calls.load(), 0);

    // No factory response: the slot passes the signal through.
    slot.loadInitialKernel (2);
    EXPECT_EQ (source.lastFactory, 2);
    source.calls = 0;
    auto out = runConstant (1.0f, (int) (rate * 0.06), 64);
    EXPECT_NEAR (out.back(), 1.0f, 1.0e-6f);

    slot.setUserIndex (1);
    slot.updateKernel();
    EXPECT_GT (source.calls.load(), 0);
    source.calls = 0;
    out = runConstant (1.0f, 1024, 64);
    EXPECT_NEAR (out.back(), -tapGain, 1.0e-6f);
    EXPECT_EQ (source.calls.load(), 0);
}

TEST_F (CabSlot, AFactorySelectionMadeWhileAKernelIsBuiltIsNotLost)
{
    if (getNumFactoryCabs() < 3)
        GTEST_SKIP() << "needs at least three factory cabs";

    prepareSlot (64);
    slot.loadInitialKernel (1);

    std::atomic<bool> stop { false };
    std::thread selector ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            slot.setFactoryIndex (1 + i % 3);
        slot.setFactoryIndex (3);
    });

    for (int i = 0; i < 50; ++i)
    {
        slot.updateKernel();
        runConstant (0.0f, 512, 64);
    }
    stop.store (true);
    selector.join();

    for (int i = 0; i < 4; ++i)
    {
        slot.updateKernel();
        runConstant (0.0f, 512, 64);
    }
    EXPECT_EQ (Access::loadedFactoryIndex (slot), 3);
}

TEST_F (CabSlot, TheAudioThreadNeverAllocatesWhileTakingOverKernels)
{
    bank.replace (makeBank ({ { 1.0f }, { -1.0f }, { 0.5f, 0.5f } }, rate));
    prepareSlot (128);
    slot.setUserIndex (1);
    slot.loadInitialKernel (1);

    juce::AudioBuffer<float> buffer (1, 128);
    auto processBlocks = [&] (int count)
    {
        ScopedAllocationCounter counter;
        for (int i = 0; i < count; ++i)
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 128);
            juce::dsp::AudioBlock<float> block (buffer);
            slot.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        return counter.count();
    };

    EXPECT_EQ (processBlocks (30), 0) << "fade-in";
    for (const auto index : { 2, 3, 1, 0 })
    {
        slot.setUserIndex (index);
        slot.updateKernel();
        ASSERT_TRUE (Access::hasPendingKernel (slot));
        EXPECT_EQ (processBlocks (6), 0) << "adoption and crossfade to " << index;
    }

    slot.reset();
    slot.updateKernel();
    EXPECT_EQ (processBlocks (4), 0) << "cold install";
}

//==============================================================================
// The bank is replaced and cabs reselected on this thread while another thread plays;
// run under ThreadSanitizer as well.
TEST_F (CabSlot, TheBankCanBeReplacedWhileAudioRuns)
{
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access (proc);
    prepareProcessor (proc, 2, 2, rate, 128);
    proc.setUserIRBank (makeBank ({ { 1.0f }, { -1.0f } }, rate));
    proc.setCabUserIR (1, 1);
    access.updateAllCabKernels();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> nonFinite { false };
    std::atomic<juce::int64> allocations { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * i));
            {
                ScopedAllocationCounter counter;
                proc.processBlock (buffer, midi);
                allocations += counter.count();
            }
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    nonFinite.store (true);
            ++blocks;
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        proc.setUserIRBank (makeBank ({ { 1.0f }, { -1.0f }, { 0.5f, (float) round } }, rate));
        proc.setCabUserIR (1 + round % 2, 1 + round % 3);
        access.updateAllCabKernels();
        EXPECT_TRUE (proc.getUserIRPaths().size() == 3);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    stop.store (true);
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_FALSE (nonFinite.load());
    EXPECT_EQ (allocations.load(), 0);
    for (auto* chain : { &access.chainA(), &access.chainB() })
        for (const auto cab : { 1, 2 })
        {
            EXPECT_EQ (chain->getCab (cab).getRetiredConvolutionDrops(), 0);
            EXPECT_EQ (chain->getCab (cab).getRetiredKernelDrops(), 0);
        }
}
