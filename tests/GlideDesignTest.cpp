// A filter designed from a value that glides follows the glide to its end. However a setting
// is reached while notes play (clicked, automated by the host, taken in with a preset, or
// glided to after the host prepared the plug-in again), once its glide has ended it sounds
// as it does in an instance started with it, as when the project is reopened, at any host
// block size.
#include "StateTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <functional>

namespace
{
constexpr double rate = 48000.0;

// The timeline, in samples from the first one. The change comes while the chords play, after
// the sixteen blocks that take every setting again after a preparation (1.4 s at blocks of
// 4096), which would mend a stale design. The glides (and the 100 ms of automation) end
// long before the chords are measured, late enough that what ROOM kept of the time before
// the change has died away. Then the input stops and the tails are measured.
constexpr int changeAt = (int) (1.5 * rate);
constexpr int automationSamples = (int) (0.1 * rate);
constexpr int fftOrder = 14;
constexpr int windowSamples = 1 << fftOrder;
constexpr int measureAt = (int) (2.7 * rate);
constexpr int inputStops = measureAt + windowSamples;
constexpr int tailSamples = (int) (1.5 * rate);
constexpr int totalSamples = inputStops + tailSamples;

// A chord held on each input (another on the second, so that the two chains differ),
// faded in and out over a few milliseconds, with a little noise under it: partials in
// every band from the low E up.
const std::array<std::vector<float>, 2>& heldChords()
{
    static const auto chords = []
    {
        static constexpr double openE[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
        static constexpr double openA[] = { 110.0, 164.81, 220.0, 277.18, 329.63 };
        std::array<std::vector<float>, 2> x;
        const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto pitches = ch == 0 ? std::vector<double> (std::begin (openE), std::end (openE))
                                         : std::vector<double> (std::begin (openA), std::end (openA));
            juce::Random noise (5401 + ch);
            x[(size_t) ch].resize ((size_t) totalSamples, 0.0f);
            for (int i = 0; i < inputStops; ++i)
            {
                const auto t = (double) i / rate;
                const auto fade = juce::jmin (1.0, t / 0.01, (double) (inputStops - i) / (0.005 * rate));
                auto chord = 0.0;
                for (const auto pitch : pitches)
                    for (int h = 1; h <= 6; ++h)
                        chord += std::sin (twoPi * pitch * h * t) / h;
                x[(size_t) ch][(size_t) i] = (float) (fade * (0.05 * chord + 0.01 * (2.0 * noise.nextDouble() - 1.0)));
            }
        }
        return x;
    }();
    return chords;
}

// Prepared for two inputs and outputs and then given the settings before its first block,
// which takes them at once. Offline: a slow moment of the machine is no pause then, which
// would take a later change at once too.
std::unique_ptr<JoxtramAudioProcessor> startedWith (const Settings& settings, int block)
{
    auto p = std::make_unique<JoxtramAudioProcessor>();
    p->setNonRealtime (true);
    prepareProcessor (*p, 2, 2, rate, block);
    for (const auto& [id, value] : settings)
        setParameter (*p, id, value);
    return p;
}

using BeforeBlock = std::function<void (JoxtramAudioProcessor&, int position)>;

std::array<std::vector<float>, 2> play (JoxtramAudioProcessor& p, int block, const BeforeBlock& beforeBlock = {})
{
    const auto& input = heldChords();
    std::array<std::vector<float>, 2> out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int position = 0; position < totalSamples; position += block)
    {
        const auto n = juce::jmin (block, totalSamples - position);
        if (beforeBlock)
            beforeBlock (p, position);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            view.copyFrom (ch, 0, input[(size_t) ch].data() + position, n);
        p.processBlock (view, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), view.getReadPointer (ch), view.getReadPointer (ch) + n);
    }
    return out;
}

// The energy of each 1/3-octave band from the low E's (80 Hz) to 12.5 kHz over the measured
// stretch of the held chords, in dB. Below it the bands hold only the noise, and there the
// rounding in the low filters keeps two instances whose pasts differ apart for good, some
// 70 dB below the chords.
constexpr int firstBand = -11, lastBand = 11; // in thirds of an octave from 1 kHz

std::vector<double> bandLevels (const std::vector<float>& x)
{
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> data (2 * windowSamples, 0.0f);
    for (int i = 0; i < windowSamples; ++i)
    {
        const auto hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / windowSamples);
        data[(size_t) i] = (float) hann * x[(size_t) (measureAt + i)];
    }
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    std::vector<double> levels;
    for (int k = firstBand; k <= lastBand; ++k)
    {
        const auto centre = 1000.0 * std::pow (2.0, k / 3.0);
        const auto low = centre * std::pow (2.0, -1.0 / 6.0), high = centre * std::pow (2.0, 1.0 / 6.0);
        auto energy = 0.0;
        for (int bin = (int) std::ceil (low * windowSamples / rate); bin * rate / windowSamples < high; ++bin)
            energy += (double) data[(size_t) bin] * data[(size_t) bin];
        levels.push_back (10.0 * std::log10 (energy + 1.0e-30));
    }
    return levels;
}

double bandCentre (size_t band)
{
    return 1000.0 * std::pow (2.0, ((int) band + firstBand) / 3.0);
}

double tailLevel (const std::vector<float>& x)
{
    auto energy = 0.0;
    for (int i = inputStops; i < totalSamples; ++i)
        energy += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (energy + 1.0e-30);
}

struct GlidedSetting
{
    const char* name;
    const char* testName;
    Settings base;
    const char* id;
    float from, to;
};

void PrintTo (const GlidedSetting& s, std::ostream* os)
{
    *os << s.name;
}

// The rack stays off: its random modulators would set any two instances apart.
const GlidedSetting glidedSettings[] {
    { "Room Level 0 to 1", "RoomLevelUp", {}, "shortRoomMix", 0.0f, 1.0f },
    { "Room Level 1 to 0.3", "RoomLevelDown", {}, "shortRoomMix", 1.0f, 0.3f },
    { "the 777's tubes 6L6 to EL84", "Tubes777ToEL84", { { "channelSwitch", 0.0f } }, "kleanPowerAmp6L6", 1.0f, 0.0f },
    { "the 777's tubes EL84 to 6L6", "Tubes777To6L6", { { "channelSwitch", 0.0f } }, "kleanPowerAmp6L6", 0.0f, 1.0f },
};

Settings with (Settings settings, const char* id, float value)
{
    settings.push_back ({ id, value });
    return settings;
}

enum class Way { click, automation, preset };

constexpr std::pair<Way, const char*> ways[] {
    { Way::click, "clicked" }, { Way::automation, "automated over 100 ms" }, { Way::preset, "in a preset" },
};

// What the host does before each block to reach the setting's final value, from the first
// block at or after the change.
BeforeBlock reach (Way way, const GlidedSetting& s, int block, const juce::MemoryBlock& preset)
{
    switch (way)
    {
        case Way::click:
            return [&s, block] (JoxtramAudioProcessor& p, int position)
            {
                if (position >= changeAt && position < changeAt + block)
                    setParameter (p, s.id, s.to);
            };
        case Way::preset:
            return [&preset, block] (JoxtramAudioProcessor& p, int position)
            {
                if (position >= changeAt && position < changeAt + block)
                    restoreState (p, preset);
            };
        case Way::automation:
            break;
    }

    // A line from the old value to the new over 100 ms, each block starting where the line
    // will be at its end; the last step lands on the new value.
    return [&s, block] (JoxtramAudioProcessor& p, int position)
    {
        const auto start = (changeAt + block - 1) / block * block;
        if (position < start || position - start >= automationSamples)
            return;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (s.id));
        ASSERT_NE (parameter, nullptr);
        const auto along = juce::jmin (1.0f, (float) (position + block - start) / (float) automationSamples);
        const auto from = parameter->convertTo0to1 (s.from), to = parameter->convertTo0to1 (s.to);
        parameter->setValueNotifyingHost (from + along * (to - from));
    };
}

// Two renderings' two outputs after the glide: the held chords' bands within 0.1 dB, and
// the tails' energy (which shows how long ROOM rings) within 0.3 dB.
void expectSoundsAlike (const std::array<std::vector<float>, 2>& out, const std::array<std::vector<float>, 2>& reference,
                        const juce::String& name)
{
    constexpr double bandTolerance = 0.1, tailTolerance = 0.3;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (name + ", output " + juce::String (ch + 1));
        const auto levels = bandLevels (out[ch]), expected = bandLevels (reference[ch]);
        auto worst = (size_t) 0;
        for (size_t band = 0; band < levels.size(); ++band)
            if (std::abs (levels[band] - expected[band]) > std::abs (levels[worst] - expected[worst]))
                worst = band;
        EXPECT_LE (std::abs (levels[worst] - expected[worst]), bandTolerance)
            << "the held chord's band at " << bandCentre (worst) << " Hz: " << levels[worst] - expected[worst] << " dB";

        const auto tail = tailLevel (out[ch]) - tailLevel (reference[ch]);
        EXPECT_LE (std::abs (tail), tailTolerance) << "the tail: " << tail << " dB";
    }
}

class GlideDesign : public JuceTest, public ::testing::WithParamInterface<GlidedSetting>
{
protected:
    ScopedTestHome home;
};

class GlideDesignAfterPreparation : public JuceTest
{
protected:
    ScopedTestHome home;
};

std::string nameOf (const ::testing::TestParamInfo<GlidedSetting>& info)
{
    return info.param.testName;
}
} // namespace

// Before, a click left the old design until some other knob moved (ROOM's tail 3 dB short
// after Room Level 0 to 1, the 777's bands up to 0.7 dB off after its tubes switched); host
// automation left the design of its last step but one; a preset, which takes everything
// again for sixteen blocks, left it only at short blocks.
TEST_P (GlideDesign, OnceItsGlideHasEndedASettingSoundsAsInAnInstanceStartedWithIt)
{
    const auto& s = GetParam();
    const auto preset = stateOf (with (s.base, s.id, s.to));

    for (const auto block : { 64, 1024, 4096 })
    {
        auto fresh = startedWith (with (s.base, s.id, s.to), block);
        const auto reference = play (*fresh, block);

        for (const auto& [way, wayName] : ways)
        {
            auto changed = startedWith (with (s.base, s.id, s.from), block);
            expectSoundsAlike (play (*changed, block, reach (way, s, block, preset)), reference,
                               juce::String (s.name) + ", " + wayName + ", blocks of " + juce::String (block));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (GlideDesign, GlideDesign, ::testing::ValuesIn (glidedSettings), nameOf);

// A host that prepares the plug-in again while notes play (a new block size, a restarted
// stream) and then plays on, with no setting changed: every glide starts where a
// preparation puts it, so the 777's tubes glide from EL84 to their 6L6 default. Before,
// its voicing followed them only through the sixteen blocks after a preparation that
// take every setting again: 256 samples at blocks of 16, of the glide's 1200.
TEST_F (GlideDesignAfterPreparation, The777sVoicingEndsWhereItsTubesGlideEnds)
{
    const Settings the777 { { "channelSwitch", 0.0f } };
    for (const auto block : { 16, 64 })
    {
        auto fresh = startedWith (the777, block);
        const auto reference = play (*fresh, block);

        auto prepared = startedWith (the777, block);
        const auto out = play (*prepared, block, [block] (JoxtramAudioProcessor& p, int position)
        {
            if (position >= changeAt && position < changeAt + block)
                p.prepareToPlay (rate, block);
        });
        expectSoundsAlike (out, reference, "prepared again, blocks of " + juce::String (block));
    }
}
