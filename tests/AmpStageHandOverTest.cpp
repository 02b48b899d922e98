#include "amp/PowerAmp.h"
#include "amp/Preamp7170.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The 7170's mid band runs in exactly one place: inside the preamp at mid positions 0 to 2,
// in the power amp at 3 (after the master drive) and 4 (at the end of the output voicing).
// The power amp finds it through the bands the preamp hands out after its block.
TEST (AmpStageHandOver, The7170MidBandIsHandedToThePowerAmpOnlyWhereItRunsThere)
{
    constexpr int n = 64;
    Preamp7170 preamp;
    preamp.prepare ({ 48000.0, (juce::uint32) n, 1 });

    juce::SmoothedValue<float> bass (5.0f), mid (5.0f), treble (5.0f);
    std::vector<float> envelope ((size_t) n, 0.1f), tight ((size_t) n, 0.0f), ramp ((size_t) n), x ((size_t) n, 0.2f);
    const Preamp7170::Entry entry { envelope.data(), tight.data(), 0.0f, { bass, mid, treble, false } };

    for (int position = 0; position <= 4; ++position)
    {
        SCOPED_TRACE (position);
        Preamp7170::Settings settings;
        settings.dev.midPosition = position;
        preamp.update (settings, 48000.0);
        preamp.process (x.data(), n, settings, entry, { ramp.data() });

        const auto bands = preamp.outputBands();
        EXPECT_EQ (bands.midAfterMaster != nullptr, position == 3);
        EXPECT_EQ (bands.midLast != nullptr, position == 4);
        EXPECT_TRUE (bands.air != nullptr && bands.low != nullptr && bands.treble != nullptr);
    }

    // Out of range, the position is clamped like the rest of the developer's values.
    Preamp7170::Settings settings;
    settings.dev.midPosition = 9;
    preamp.process (x.data(), n, settings, entry, { ramp.data() });
    EXPECT_NE (preamp.outputBands().midLast, nullptr);
}

// The power amp of either model, driven on its own with the hand-over views, gives a finite
// signal of the same length and leaves a silent block silent.
TEST (AmpStageHandOver, ThePowerAmpRunsOnItsViewsAlone)
{
    constexpr int n = 128;
    Preamp7170 preamp;
    preamp.prepare ({ 48000.0, (juce::uint32) n, 1 });
    const auto bands = preamp.outputBands();

    for (const bool is7170 : { true, false })
    {
        SCOPED_TRACE (is7170 ? "7170" : "777");
        PowerAmp amp;
        amp.prepare ({ 48000.0, (juce::uint32) n, 1 });
        amp.update (48000.0);

        PowerAmp::Settings settings;
        settings.master = 5.0f;
        settings.sagAmount = 7.0f;
        std::vector<float> envelope ((size_t) n, 0.0f), tight ((size_t) n, 0.0f), a ((size_t) n), b ((size_t) n);
        const PowerAmp::Drive drive { is7170, envelope.data(), tight.data(), 5.0f, 5.0f,
                                      is7170 ? bands : Preamp7170::OutputBands {} };

        std::vector<float> silent ((size_t) n, 0.0f);
        amp.process (silent.data(), n, settings, drive, { a.data(), b.data() });
        for (auto v : silent)
            ASSERT_EQ (v, 0.0f);

        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (0.05 * i);
        amp.process (x.data(), n, settings, drive, { a.data(), b.data() });
        auto peak = 0.0f;
        for (auto v : x)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = juce::jmax (peak, std::abs (v));
        }
        EXPECT_GT (peak, 1.0e-3f);
    }
}
