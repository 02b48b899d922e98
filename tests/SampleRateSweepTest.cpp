#include "TestSupport.h"

#include "../bench/EverythingOn.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The whole processor at every rate a host may choose, from 8 kHz to 768 kHz: a steady
// -12 dBFS sine comes out finite and steady (no bursts, no stretches of silence), and with
// the cabinets bypassed at the level it has at 48 kHz. Each entry runs one band of rates:
// a grid a quarter apart and the rates hosts offer, with those at which the amplifier once
// ran away (720, 740, 755, 767.999 and 768 kHz) and their clean neighbours.
namespace
{
constexpr float sineAmplitude = 0.25f; // -12 dBFS
constexpr double sineHz = 220.0;
constexpr double renderSeconds = 0.4, settleSeconds = 0.15, windowSeconds = 0.02;

struct Band
{
    const char* name;
    double lowest, highest; // the grid's share of the band, inclusive
    std::vector<double> named;
};

std::vector<double> ratesOf (const Band& band)
{
    auto rates = band.named;
    for (auto r = 8000.0; r <= 768000.0; r *= 1.25)
        if (r >= band.lowest && r <= band.highest)
            rates.push_back (std::round (r));
    return rates;
}

// The output's left channel after a processor set up by `setUp` has played the sine.
std::vector<float> render (double rate, const std::function<void (JoxtramAudioProcessor&)>& setUp)
{
    JoxtramAudioProcessor proc;
    setUp (proc);
    constexpr int block = 512;
    prepareProcessor (proc, 1, 2, rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const auto total = (int) (renderSeconds * rate);
    for (int start = 0; start < total; start += block)
    {
        buffer.clear();
        fillSine (buffer, sineHz, rate, sineAmplitude, start);
        proc.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

double rmsDb (const float* x, size_t n)
{
    auto sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return 10.0 * std::log10 (sum / (double) juce::jmax<size_t> (1, n) + 1.0e-30);
}

// The level after the settling time; every 20 ms window is finite, below full scale and
// within `spread` dB of the others' median.
double steadyLevel (const std::vector<float>& out, double rate, double spread)
{
    const auto first = (size_t) (settleSeconds * rate);
    const auto window = (size_t) (windowSeconds * rate);
    std::vector<double> levels;
    for (auto start = first; start + window <= out.size(); start += window)
    {
        for (auto i = start; i < start + window; ++i)
        {
            EXPECT_TRUE (std::isfinite (out[i])) << "sample " << i;
            EXPECT_LT (std::abs (out[i]), 1.0f) << "sample " << i;
            if (! std::isfinite (out[i]) || std::abs (out[i]) >= 1.0f)
                return 0.0;
        }
        levels.push_back (rmsDb (out.data() + start, window));
    }

    auto sorted = levels;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const auto median = sorted[sorted.size() / 2];
    for (size_t w = 0; w < levels.size(); ++w)
        EXPECT_NEAR (levels[w], median, spread) << "window at " << settleSeconds + (double) w * windowSeconds << " s";
    EXPECT_GT (median, -60.0) << "the sine is heard";
    return rmsDb (out.data() + first, out.size() - first);
}

class SampleRateSweep : public JuceTest, public ::testing::WithParamInterface<Band>
{
};
} // namespace

TEST_P (SampleRateSweep, PlaysSteadilyAndAtTheSameLevel)
{
    const auto defaults = [] (JoxtramAudioProcessor&) {};
    const auto cabsBypassed = [] (JoxtramAudioProcessor& p) { setParameter (p, "tabBypassCab", 1.0f); };

    // A plain amplifier holds its level within 1.5 dB from window to window; with every
    // effect on, the echoes build up and the chorus moves, but nothing falls silent.
    constexpr double plain = 1.5, withEffects = 10.0;
    const auto reference = steadyLevel (render (48000.0, cabsBypassed), 48000.0, plain);

    for (const auto rate : ratesOf (GetParam()))
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));

        steadyLevel (render (rate, defaults), rate, plain);
        steadyLevel (render (rate, switchEverythingOn), rate, withEffects);

        // The cabinets' own level follows the rate's share of their responses; without them
        // the amplifier sounds the same at every rate, apart from what a low rate cuts off
        // (the top of the band and the drive's harmonics past its Nyquist frequency).
        const auto level = steadyLevel (render (rate, cabsBypassed), rate, plain);
        EXPECT_NEAR (level, reference, rate >= 44100.0 ? 0.25 : 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Rates, SampleRateSweep,
    ::testing::Values (Band { "Low", 8000.0, 40000.0, { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0 } },
                       Band { "Usual", 40000.0, 200000.0, { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 } },
                       Band { "High", 200000.0, 700000.0, { 352800.0, 384000.0 } },
                       Band { "Highest", 700000.0, 768000.0, { 705600.0, 720000.0, 735000.0, 740000.0 } },
                       Band { "Top", 750000.0, 768000.0, { 750000.0, 755000.0, 760000.0, 767999.0, 768000.0 } }),
    [] (const ::testing::TestParamInfo<Band>& band) { return std::string (band.param.name); });
