/*
 * Tests the tuner's sample queue and its pitch engine, each through its public calls. The harness
 * pushes one hop of input at a time into a TunerSampleFifo and calls processAvailable on the
 * engine, which reads from that queue. Each analysis the engine reports is followed by one read of
 * the shared state, so the harness's result list holds one reading per analysis, in order.
 * PreparedEngine calls the YIN and FFT estimators directly, bypassing the queue, and
 * chooseFastEstimate is tested as a static choice between two estimates. The last test runs the
 * engine on its own thread and polls the shared state while feeding the queue.
 */
#include "TestSupport.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// Positive when the frequency is above the target: 220 Hz against 110 Hz gives 1200 cents, 107 Hz
// against 110 Hz about -48.
double centsBetween (double frequency, double target)
{
    return 1200.0 * std::log2 (frequency / target);
}

// MIDI note 69 sits at the reference pitch. Note 45 against 440 gives 440 · 2^(-24/12) = 110 Hz,
// and against 432 gives 108 Hz.
double noteFrequency (int note, double reference)
{
    return reference * std::pow (2.0, (note - 69) / 12.0);
}

// Drives an engine synchronously: pushes one hop of input at a time into its queue and
// lets it work off what is there, recording the reading after every analysis.
class EngineHarness
{
public:
    // Members are initialised in declaration order, so fifo and shared exist before the engine
    // gets their addresses. The queue holds round(0.45 · rate) samples, 21600 at 48 kHz. Fast mode
    // and the reference are stored after prepare.
    explicit EngineHarness (double rate, bool fast = true, float reference = 440.0f)
        : fs (rate), fifo (juce::roundToInt (0.45 * rate)), engine (&fifo, &shared)
    {
        engine.prepare (rate);
        engine.fastMode.store (fast ? 1 : 0);
        engine.reference.store (reference);
    }

    using Source = std::function<float()>;

    // A phase-continuous sine source; switching frequency keeps the phase.
    Source sine (double hz, float amplitude = 0.1f)
    {
        // Each source advances the harness's single phase, so a new sine source picks up where the
        // previous one left off. The fmod keeps the phase within [0, 2π), so it does not lose
        // precision over long runs.
        return [this, hz, amplitude]
        {
            const auto y = amplitude * (float) std::sin (phase);
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / fs, juce::MathConstants<double>::twoPi);
            return y;
        };
    }

    static Source silence()
    {
        return [] { return 0.0f; };
    }

    // Feeds input hop by hop (in input samples) until the given number of analyses ran.
    void run (const Source& source, int analyses)
    {
        // Input samples per push: one hop at the analysis rate times the decimation factor. At 192
        // kHz that is 384 · 2 = 768 samples.
        const auto block = engine.getHopSize() * engine.getDecimationFactor();
        std::vector<float> input ((size_t) block);
        // Counted from the current size, so repeated calls append to the same history.
        const auto target = results.size() + (size_t) analyses;

        while (results.size() < target)
        {
            for (auto& x : input)
                x = source();
            fifo.push (input.data(), block);

            // processAvailable returns how many analyses it made. The shared state is read once
            // per analysis, so a push that yields two analyses records two readings. The result
            // list can therefore end a little past the target.
            for (auto made = engine.processAvailable(); made > 0; --made)
                results.push_back (shared.read());
        }
    }

    // Analyses covering the given time at the analysis rate.
    int analysesFor (double seconds) const
    {
        // At 48 kHz with a hop of 384, 0.35 s gives ceil(0.35 · 48000 / 384) = ceil(43.75) = 44
        // analyses.
        return (int) std::ceil (seconds * engine.getAnalysisRate() / engine.getHopSize());
    }

    const TunerResult& last() const { return results.back(); }

    double fs;
    double phase = 0.0;
    TunerSampleFifo fifo;
    TunerSharedState shared;
    TunerEngine engine;
    std::vector<TunerResult> results;
};

// A valid reading of the note, within a cent of the deviation.
void expectReading (const TunerResult& r, int note, double cents)
{
    // The deviation tolerance is one cent either way.
    EXPECT_EQ (r.valid, 1);
    EXPECT_EQ (r.midiNote, note);
    EXPECT_NEAR (r.cents, cents, 1.0);
}

// The expected cents are not stored; the test derives them from hz and the reference.
struct ToneCase
{
    double hz;
    float reference;
    int note;
};

// Guitar strings, tones a few cents off and other reference pitches. The expected
// deviation follows from the frequency; the note is the nearest one.
const std::vector<ToneCase>& toneCases()
{
    // Built once on first call and shared by every parameterised run.
    static const std::vector<ToneCase> cases {
        { 82.41, 440.0f, 40 },                                    // low E
        { 110.0, 440.0f, 45 },                                    // A
        { 146.83, 440.0f, 50 },                                   // D
        { 196.0, 440.0f, 55 },                                    // G (the 180-235 Hz constants)
        { 246.94, 440.0f, 59 },                                   // B (the calm smoothing of notes 59-64)
        { 329.63, 440.0f, 64 },                                   // high E
        { 440.0, 440.0f, 69 },
        { 440.0 * std::pow (2.0, 10.0 / 1200.0), 440.0f, 69 },    // +10 cents
        { 110.0 * std::pow (2.0, -20.0 / 1200.0), 440.0f, 45 },   // -20 cents
        { 110.0, 432.0f, 45 },                                    // about +32 cents against A = 432
        { 440.0, 445.0f, 69 },                                    // about -20 cents against A = 445
        { 82.41, 445.0f, 40 },
    };
    return cases;
}

// An engine prepared at 48 kHz, for calling its estimators directly.
struct PreparedEngine
{
    // The queue holds only 16 samples because nothing is pushed through it; the estimators are
    // called with their own buffers.
    PreparedEngine() { engine.prepare (48000.0); }

    TunerSampleFifo fifo { 16 };
    TunerSharedState shared;
    TunerEngine engine { &fifo, &shared };
};

class TunerReadings : public ::testing::TestWithParam<std::tuple<double, bool>>
{
};
} // namespace

//==============================================================================
TEST (TunerSampleFifo, OverflowStoresCapacityMinusOneAndCountsTheRest)
{
    // A capacity of 100 keeps at most 99 samples. Pushing 150 keeps 99 and drops 51, and this
    // counts as one overflow event.
    TunerSampleFifo fifo (100);
    std::vector<float> input (150);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) i;

    fifo.push (input.data(), 150);
    EXPECT_EQ (fifo.getNumReady(), 99) << "one slot always stays empty";
    EXPECT_EQ (fifo.droppedSamples.load(), 51);
    EXPECT_EQ (fifo.overflowEvents.load(), 1);

    // The queue is still full, so all 10 new samples are dropped: 51 + 10 = 61.
    fifo.push (input.data(), 10);
    EXPECT_EQ (fifo.droppedSamples.load(), 61);
    EXPECT_EQ (fifo.overflowEvents.load(), 2) << "one event per push that dropped anything";

    std::vector<float> output (200, -1.0f);
    ASSERT_EQ (fifo.pop (output.data(), 200), 99);
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ (output[(size_t) i], (float) i) << "the oldest samples are kept, the newest dropped";

    // After 99 samples are popped the queue is empty, and 99 is exactly what it can hold.
    EXPECT_EQ (fifo.pop (output.data(), 200), 0);
    fifo.push (input.data(), 99);
    EXPECT_EQ (fifo.overflowEvents.load(), 2) << "an exact fit drops nothing";
}

TEST (TunerSampleFifo, KeepsOrderAcrossTheWrap)
{
    // Push and pop sizes that are prime to the capacity cross the end in every way.
    TunerSampleFifo fifo (17);
    // next numbers the values as they are pushed, and expected is the value the next pop must
    // return. Any loss or reordering breaks the match.
    float next = 0.0f, expected = 0.0f;
    std::vector<float> block (16), output (16);

    for (int round = 0; round < 200; ++round)
    {
        // Cycles through push sizes 1 to 13 in steps of 7, while pops range over 1 to 16.
        const auto pushCount = 1 + (round * 7) % 13;

        // Make room first so that nothing is dropped.
        while (fifo.getNumReady() + pushCount > fifo.capacity - 1)
            for (auto n = fifo.pop (output.data(), 5), i = 0; i < n; ++i)
                ASSERT_EQ (output[(size_t) i], expected++);

        for (int i = 0; i < pushCount; ++i)
            block[(size_t) i] = next++;
        fifo.push (block.data(), pushCount);
        ASSERT_EQ (fifo.droppedSamples.load(), 0) << "round " << round;

        const auto popped = fifo.pop (output.data(), 1 + (round * 5) % 16);
        for (int i = 0; i < popped; ++i)
            ASSERT_EQ (output[(size_t) i], expected++) << "round " << round;
    }

    // 340 samples is 20 trips round a 17-slot buffer.
    EXPECT_GT (expected, 17.0f * 20.0f) << "the indices went round many times";
}

TEST (TunerSampleFifo, DegenerateQueuesAndInputsAreSafe)
{
    // Capacities of 0 and 1 store nothing. All four samples are dropped, and the push counts as
    // one event.
    for (const auto capacity : { 0, 1 })
    {
        TunerSampleFifo fifo (capacity);
        const float samples[4] {};
        float out[4] {};
        fifo.push (samples, 4);
        EXPECT_EQ (fifo.droppedSamples.load(), 4) << capacity;
        EXPECT_EQ (fifo.overflowEvents.load(), 1) << capacity;
        EXPECT_EQ (fifo.pop (out, 4), 0) << capacity;
    }

    TunerSampleFifo fifo (8);
    float out[4] {};
    // A null source, a zero count and a negative count are all ignored: nothing is stored and
    // nothing is counted as dropped.
    fifo.push (nullptr, 4);
    fifo.push (out, 0);
    fifo.push (out, -3);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.droppedSamples.load(), 0);
    EXPECT_EQ (fifo.pop (nullptr, 4), 0);
    EXPECT_EQ (fifo.pop (out, -1), 0);
}

//==============================================================================
TEST (TunerEngine, PreparesItsGeometryForTheRate)
{
    // The factor keeps the analysis rate at or below 96 kHz. 176400 / 2 = 88200, 384000 / 4 =
    // 96000, and 100000 / 2 = 50000.
    struct Case { double rate; int factor; };
    for (const auto& c : { Case { 44100.0, 1 }, Case { 48000.0, 1 }, Case { 96000.0, 1 }, Case { 176400.0, 2 },
                           Case { 192000.0, 2 }, Case { 384000.0, 4 }, Case { 100000.0, 2 } })
    {
        TunerSampleFifo fifo (100);
        TunerSharedState shared;
        TunerEngine engine (&fifo, &shared);
        // Before prepare the engine reports a 2048-sample window and a 256-sample hop. After
        // prepare it reports 2560 and 384 at every rate tested.
        EXPECT_EQ (engine.getWindowSize(), 2048);
        EXPECT_EQ (engine.getHopSize(), 256);
        EXPECT_EQ (engine.reference.load(), 440.0f);
        EXPECT_EQ (engine.fastMode.load(), 1);

        // Preset to 5 to show that prepare clears the drop count.
        fifo.droppedSamples.store (5);
        engine.prepare (c.rate);
        EXPECT_EQ (engine.getWindowSize(), 2560);
        EXPECT_EQ (engine.getHopSize(), 384);
        EXPECT_EQ (engine.getDecimationFactor(), c.factor) << c.rate;
        EXPECT_LE (engine.getAnalysisRate(), 96000.0) << c.rate;
        EXPECT_EQ (fifo.droppedSamples.load(), 0);
        EXPECT_EQ (engine.getThreadName(), "TunerEngine");
    }
}

TEST_P (TunerReadings, SinesReadWithinACent)
{
    const auto [rate, fast] = GetParam();
    {
        for (const auto& c : toneCases())
        {
            SCOPED_TRACE (juce::String (c.hz, 3) + " Hz against A = " + juce::String (c.reference));
            // A new harness for each tone, so no locked note carries over from the previous case.
            EngineHarness h (rate, fast, c.reference);
            // The window fills, the note is confirmed (0.126 s at most), then 10 readings.
            h.run (h.sine (c.hz), h.analysesFor (0.35));

            // For 110 Hz against A = 432, note 45 sits at 108 Hz, so 1200 · log2(110 / 108) ≈
            // +31.8 cents.
            const auto expectedCents = centsBetween (c.hz, noteFrequency (c.note, c.reference));
            // At 44.1 kHz, 0.35 s gives 41 analyses, so there are always at least 10 readings to
            // check.
            for (auto i = h.results.size() - 10; i < h.results.size(); ++i)
            {
                const auto& r = h.results[i];
                ASSERT_EQ (r.valid, 1);
                EXPECT_EQ (r.midiNote, c.note);
                // The product promises a reading within a cent; YIN with a parabolic
                // refinement does far better on a clean tone.
                EXPECT_NEAR (r.cents, expectedCents, 1.0);
                EXPECT_NEAR (centsBetween (r.frequencyHz, c.hz), 0.0, 1.0);
                EXPECT_GT (r.clarity, 0.9f);
                // Level maps dBFS linearly so that -69 dB is 0 and 0 dB is 1. A 0.1 sine has an
                // RMS of 0.0707, about -23 dB, giving (69 - 23) / 69 ≈ 0.667.
                EXPECT_NEAR (r.level, (-23.0 + 69.0) / 69.0, 0.01) << "a 0.1 sine is at -23 dBFS RMS";
                EXPECT_GT (r.timestamp, 0.0);
            }
        }
    }
}

// Names each case by rate and mode, such as 48000Fast or 192000Normal.
INSTANTIATE_TEST_SUITE_P (RatesAndModes, TunerReadings,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0, 192000.0), ::testing::Bool()),
                          [] (const auto& testInfo)
                          {
                              return std::to_string ((int) std::get<0> (testInfo.param)) + (std::get<1> (testInfo.param) ? "Fast" : "Normal");
                          });

TEST (TunerEngine, YinFindsFractionalPeriods)
{
    // Periods that fall between lags on both sides of the half lag: a refinement that
    // moved the wrong way would be off by up to several cents here.
    PreparedEngine prepared;
    auto& engine = prepared.engine;

    // One buffer of 2560 samples, the prepared window size, reused for every tone.
    std::vector<float> x (2560);
    for (const auto hz : { 45.0, 82.41, 97.3, 110.0, 163.9, 247.5, 440.0, 527.1, 659.26 })
    {
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / 48000.0 + 0.3);

        for (const auto strict : { true, false })
        {
            // A fresh copy for each call, so both strict settings see the same input whatever the
            // estimator does with its buffer.
            auto copy = x;
            const auto e = engine.yinEstimate (copy.data(), (int) copy.size(), 48000.0, strict ? 2200.0 : 3000.0, strict);
            EXPECT_NEAR (centsBetween (e.frequency, hz), 0.0, 0.25) << hz << (strict ? " strict" : "");
            EXPECT_GT (e.clarity, 0.99f) << hz;
        }
    }

    std::fill (x.begin(), x.end(), 0.0f);
    // All-zero input must return zero for both frequency and clarity.
    const auto none = engine.yinEstimate (x.data(), (int) x.size(), 48000.0, 2200.0, true);
    EXPECT_EQ (none.frequency, 0.0f) << "silence has no period";
    EXPECT_EQ (none.clarity, 0.0f);
}

TEST (TunerEngine, FftEstimateFindsTheFundamentalOfAHarmonicTone)
{
    PreparedEngine prepared;
    auto& engine = prepared.engine;

    // The harmonic sum favours the fundamental even when the second harmonic is louder.
    std::vector<float> x (2560);
    // The harmonic weights are 0.25 for the fundamental, 0.4 for the second, then 0.25/k: 0.083,
    // 0.0625, 0.05 and 0.042. The fundamental is therefore quieter than the second harmonic.
    for (const auto hz : { 110.0, 196.0, 293.7 })
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto t = (double) i / 48000.0;
            x[i] = 0.0f;
            for (int k = 1; k <= 6; ++k)
                x[i] += (float) ((k == 2 ? 0.4 : 0.25 / k) * std::sin (juce::MathConstants<double>::twoPi * k * hz * t));
        }

        const auto e = engine.fftEstimate (x.data(), (int) x.size(), 48000.0);
        // The bins are 11.7 Hz wide; the parabola on the scores gets within a few Hz.
        EXPECT_NEAR (e.frequency, hz, 0.03 * hz) << hz;
        EXPECT_GT (e.clarity, 0.32f) << hz;
    }
}

TEST (TunerEngine, FastModeChoosesBetweenYinAndFft)
{
    using E = TunerEngine::Estimate;
    struct Case { E yin, fft, expected; const char* why; };
    // For the 305 Hz case, 1200 · log2(305 / 300) ≈ 28.6 cents, within 35. For the 310 Hz case,
    // 310 against 300 is about 56.8 cents, so YIN is kept.
    const Case cases[] {
        { { 220.0f, 0.4f }, { 110.0f, 0.7f }, { 110.0f, 0.7f }, "unclear YIN gives way to a confident FFT" },
        { { 220.0f, 0.4f }, { 110.0f, 0.3f }, { 220.0f, 0.4f }, "an FFT at or below 0.32 is not trusted" },
        { { 220.0f, 0.9f }, { 221.0f, 0.95f }, { 220.0f, 0.9f }, "close and not clearly better: YIN" },
        { { 220.0f, 0.6f }, { 221.0f, 0.75f }, { 221.0f, 0.75f }, "close and clearly better: FFT" },
        { { 300.0f, 0.6f }, { 305.0f, 0.85f }, { 305.0f, 0.85f }, "29 cents apart, YIN weak, FFT much better" },
        { { 300.0f, 0.6f }, { 310.0f, 0.95f }, { 300.0f, 0.6f }, "more than 35 cents apart: YIN" },
        { { 300.0f, 0.7f }, { 305.0f, 0.95f }, { 300.0f, 0.7f }, "YIN clear enough at 0.68" },
        { { 200.0f, 0.6f }, { 185.0f, 0.95f }, { 200.0f, 0.6f }, "an FFT below 190 Hz does not replace a distant YIN" },
        { { 150.0f, 0.3f }, { 110.0f, 0.9f }, { 150.0f, 0.3f }, "outside 190-430 Hz the FFT is not consulted" },
        { { 300.0f, 0.6f }, { 0.0f, 0.0f }, { 300.0f, 0.6f }, "no FFT estimate" },
    };

    for (const auto& c : cases)
    {
        // Static, so it needs no prepared engine.
        const auto chosen = TunerEngine::chooseFastEstimate (c.yin, c.fft);
        EXPECT_EQ (chosen.frequency, c.expected.frequency) << c.why;
        EXPECT_EQ (chosen.clarity, c.expected.clarity) << c.why;
    }
}

TEST (TunerEngine, NoteIsConfirmedBeforeItIsShown)
{
    // 110 Hz at 48 kHz: three strongly clear analyses of four and 0.04 s (fast) or
    // 0.126 s (normal) on the candidate: the 5th or the 16th analysis locks.
    for (const auto fast : { true, false })
    {
        EngineHarness h (48000.0, fast);
        h.run (h.sine (110.0), 30);

        // Analyses are counted from 1. Analyses 1 to 4 (fast) or 1 to 15 (normal) must be
        // unconfirmed.
        const auto lockAt = fast ? 5 : 16;
        for (int i = 0; i < 30; ++i)
        {
            const auto& r = h.results[(size_t) i];
            if (i + 1 < lockAt)
            {
                EXPECT_EQ (r.valid, 0) << "analysis " << i + 1;
                EXPECT_EQ (r.midiNote, 0);
                EXPECT_GT (r.clarity, 0.9f) << "an unconfirmed reading still carries its clarity";
                EXPECT_GT (r.level, 0.6f);
            }
            else
            {
                EXPECT_EQ (r.valid, 1) << "analysis " << i + 1 << (fast ? " fast" : " normal");
                EXPECT_EQ (r.midiNote, 45);
            }
        }
    }
}

TEST (TunerEngine, NeighbourNotesNeedHysteresisConfirmationOrDrift)
{
    // Note 69 locked in fast mode, then the tone moves up by some cents.
    struct Case { double cents; int finalNote; double finalCents; double earliest, latest; };
    // Moving 57 cents above note 69 puts the tone 43 cents below note 70, hence -43.
    const Case cases[] {
        { 30.0, 69, 30.0, 0.0, 0.0 },
        { 52.0, 69, 52.0, 0.0, 0.0 },      // within 50 + 6 cents of hysteresis
        { 57.0, 70, -43.0, 0.085, 0.2 },   // a new note after its confirmation
        { 55.0, 70, -45.0, 0.16, 1.0 },    // held by the hysteresis, then drifts over
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cents) + " cents");
        EngineHarness h (48000.0, true);
        h.run (h.sine (440.0), 40);
        ASSERT_EQ (h.last().midiNote, 69);

        // Index of the first analysis made with the new tone.
        const auto switchAt = h.results.size();
        h.run (h.sine (440.0 * std::pow (2.0, c.cents / 1200.0)), h.analysesFor (1.5));

        size_t changedAt = 0;
        for (auto i = switchAt; i < h.results.size(); ++i)
        {
            ASSERT_EQ (h.results[i].valid, 1) << "the reading never drops out";
            if (changedAt == 0 && h.results[i].midiNote != 69)
                changedAt = i;
        }

        EXPECT_EQ (h.last().midiNote, c.finalNote);
        EXPECT_NEAR (h.last().cents, c.finalCents, 1.0);

        if (c.finalNote != 69)
        {
            ASSERT_GT (changedAt, 0u);
            // Each analysis covers 384 samples, 8 ms at 48 kHz. A change on the 11th analysis
            // after the switch is 0.088 s.
            const auto seconds = (double) (changedAt - switchAt + 1) * h.engine.getHopSize() / 48000.0;
            EXPECT_GE (seconds, c.earliest);
            EXPECT_LE (seconds, c.latest);

            // A drift over follows a reading of the old note beyond half a semitone.
            if (c.cents == 55.0)
            {
                // The last reading of note 69 before the change must already be past half a
                // semitone.
                EXPECT_GT (h.results[changedAt - 1].cents, 50.0f);
            }
        }
    }
}

TEST (TunerEngine, LastReadingIsHeldBrieflyWhenTheToneStops)
{
    // Hold of round(0.03 x fs) = 1440 samples (fast) or round(0.055 x fs) = 2640
    // (normal) at 48 kHz, counted down by 384 per analysis, clarity fading linearly.
    for (const auto fast : { true, false })
    {
        SCOPED_TRACE (fast ? "fast" : "normal");
        EngineHarness h (48000.0, fast);
        h.run (h.sine (110.0), 40);
        // Index of the first analysis after the input goes silent.
        const auto stopAt = h.results.size();
        h.run (EngineHarness::silence(), 30);

        size_t lastValid = 0;
        for (auto i = stopAt; i < h.results.size(); ++i)
            if (h.results[i].valid == 1)
                lastValid = i;

        // The hold in samples lasts ceil(hold / 384) analyses: 1440 needs 4 (3.75 rounded up), and
        // 2640 needs 7.
        const auto hold = fast ? 1440 : 2640;
        const auto heldCount = (hold + 383) / 384;
        ASSERT_GT (lastValid, stopAt + (size_t) heldCount);

        // The last reading made from the tone itself. Every later valid reading is a held copy of
        // it.
        const auto fresh = h.results[lastValid - (size_t) heldCount];
        for (int k = 1; k <= heldCount; ++k)
        {
            const auto& held = h.results[lastValid - (size_t) heldCount + (size_t) k];
            EXPECT_EQ (held.valid, 1);
            EXPECT_EQ (held.frequencyHz, fresh.frequencyHz) << "a held reading repeats the last one";
            EXPECT_EQ (held.midiNote, fresh.midiNote);
            EXPECT_EQ (held.cents, fresh.cents);
            // Clarity scales with the samples left in the hold. In fast mode, k = 1 leaves 1056 /
            // 1440 ≈ 0.733 of it, and k = 4 clamps to 0.
            const auto remaining = juce::jmax (0, hold - k * 384);
            EXPECT_NEAR (held.clarity, fresh.clarity * (float) remaining / (float) hold, 1.0e-5f);
        }

        // The first reading after the hold runs out is invalid again.
        EXPECT_EQ (h.results[lastValid + 1].valid, 0);
        EXPECT_EQ (h.last().valid, 0);
    }
}

TEST (TunerEngine, SilenceClearsTheReadingAndForgetsTheNote)
{
    EngineHarness h (48000.0, true);
    h.run (h.sine (110.0), 40);
    ASSERT_EQ (h.last().valid, 1);

    // The window empties after 7 analyses; 0.25 s of silence later all fields are 0.
    h.run (EngineHarness::silence(), 7 + h.analysesFor (0.25));
    // Copied, so the checks read a fixed value.
    const auto r = h.last();
    EXPECT_EQ (r.valid, 0);
    EXPECT_EQ (r.frequencyHz, 0.0f);
    EXPECT_EQ (r.midiNote, 0);
    EXPECT_EQ (r.cents, 0.0f);
    EXPECT_EQ (r.clarity, 0.0f);
    EXPECT_EQ (r.level, 0.0f);
    EXPECT_GT (r.timestamp, 0.0);

    // A new note must be confirmed from scratch: the window fills with the new tone
    // (7 analyses), then the lock takes 5 more.
    h.run (EngineHarness::silence(), h.analysesFor (0.2));
    // Readings from here on belong to the new note.
    const auto before = h.results.size();
    h.run (h.sine (146.83), 25);
    int firstValid = -1;
    for (auto i = before; i < h.results.size(); ++i)
        if (firstValid < 0 && h.results[i].valid == 1)
            firstValid = (int) (i - before);

    // At least four unconfirmed readings come before the first valid one.
    EXPECT_GE (firstValid, 4);
    EXPECT_EQ (h.last().midiNote, 50);
}

TEST (TunerEngine, NoiseAndVeryQuietTonesGiveNoReading)
{
    for (const auto fast : { true, false })
    {
        SCOPED_TRACE (fast ? "fast" : "normal");
        EngineHarness h (48000.0, fast);
        // A fixed seed makes the noise, and so the test, repeatable.
        std::mt19937 random (1234);
        // A uniform spread of ±0.17 has an RMS of 0.17 / √3 ≈ 0.098.
        std::uniform_real_distribution<float> uniform (-0.17f, 0.17f); // about -20 dBFS RMS
        h.run ([&] { return uniform (random); }, h.analysesFor (1.0));

        for (const auto& r : h.results)
            ASSERT_EQ (r.valid, 0) << "noise never shows a note";

        // A tone below -69 dBFS is too quiet to count as pitched.
        EngineHarness quiet (48000.0, fast);
        // An amplitude of 2e-4 has an RMS of about 1.4e-4, roughly -77 dBFS, below the -69 dB
        // floor that level maps to 0.
        quiet.run (quiet.sine (110.0, 2.0e-4f), quiet.analysesFor (0.5));
        for (const auto& r : quiet.results)
            ASSERT_EQ (r.valid, 0);
        EXPECT_EQ (quiet.last().level, 0.0f);
    }
}

TEST (TunerEngine, HighRatesLowPassBeforeDecimating)
{
    // At 192 kHz a tone near 96 kHz would fold onto 200 Hz after plain decimation and
    // drown the low A.
    EngineHarness h (192000.0, true);
    // 192 kHz is decimated by 2 to 96 kHz, where 95800 Hz would fold to 96000 - 95800 = 200 Hz.
    ASSERT_EQ (h.engine.getDecimationFactor(), 2);
    auto low = h.sine (110.0);
    double highPhase = 0.0;
    h.run ([&]
           {
               highPhase = std::fmod (highPhase + juce::MathConstants<double>::twoPi * 95800.0 / 192000.0, juce::MathConstants<double>::twoPi);
               return low() + 0.1f * (float) std::sin (highPhase);
           },
           h.analysesFor (0.5));

    expectReading (h.last(), 45, 0.0);
}

TEST (TunerEngine, NonFiniteInputDoesNotPoisonTheAnalysis)
{
    EngineHarness h (48000.0, true);
    h.run (h.sine (110.0), 20);

    // One hop of NaN with a single infinity, pushed and analysed outside the harness, so no
    // reading is recorded for it.
    std::vector<float> bad (384, std::numeric_limits<float>::quiet_NaN());
    bad[7] = std::numeric_limits<float>::infinity();
    h.fifo.push (bad.data(), (int) bad.size());
    h.engine.processAvailable();

    // Half a second of clean tone afterwards must give an exact reading of note 45 again.
    h.run (h.sine (110.0), h.analysesFor (0.5));
    expectReading (h.last(), 45, 0.0);
}

TEST (TunerEngine, ResetTrackingForgetsTheLockedNote)
{
    EngineHarness h (48000.0, true);
    h.run (h.sine (110.0), 20);
    ASSERT_EQ (h.last().valid, 1);

    // The window still holds the tone, so after the reset only the confirmation has to be
    // repeated. In fast mode that takes five analyses, the last of which is valid.
    h.engine.resetTracking();
    h.run (h.sine (110.0), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (h.results[h.results.size() - 5 + (size_t) i].valid, 0) << "confirmed again from the start";
    EXPECT_EQ (h.last().valid, 1);
}

TEST (TunerEngine, AnalysisAllocatesNothing)
{
    EngineHarness h (48000.0, true);
    h.run (h.sine (196.0), 10);

    // Twenty hops of 384 samples queued at once before counting starts. The earlier run leaves the
    // engine already warmed up.
    std::vector<float> input (384 * 20);
    const auto source = h.sine (196.0);
    for (auto& x : input)
        x = source();
    h.fifo.push (input.data(), (int) input.size());

    // Counts only the allocations made during this one processAvailable call.
    ScopedAllocationCounter counter;
    const auto made = h.engine.processAvailable();
    EXPECT_EQ (made, 20) << "a backlog is worked off in one go";
    EXPECT_EQ (counter.count(), 0);
}

TEST (TunerEngine, ThreadAnalysesWhatThePushesBring)
{
    TunerSampleFifo fifo (juce::roundToInt (0.45 * 48000.0));
    TunerSharedState shared;
    TunerEngine engine (&fifo, &shared);
    engine.prepare (48000.0);
    // From here the engine's own thread drains the queue; the test only pushes and reads.
    ASSERT_TRUE (engine.startThread());

    std::vector<float> block (256);
    double phase = 0.0;
    // A 3 s deadline bounds the loop if no reading ever locks.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    TunerResult r;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        for (auto& x : block)
        {
            x = 0.1f * (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 110.0 / 48000.0;
        }
        fifo.push (block.data(), (int) block.size());
        // Waits until the thread has drained the queue to a quarter of its capacity or less before
        // pushing the next block.
        do
            juce::Thread::sleep (1);
        while (fifo.getNumReady() > fifo.capacity / 4 && juce::Time::getMillisecondCounterHiRes() < deadline);

        r = shared.read();
        // Stops once a valid reading is seen and more than 40 analyses have run.
        if (r.valid == 1 && engine.getAnalysisCount() > 40)
            break;
    }

    expectReading (r, 45, 0.0);
    EXPECT_EQ (fifo.droppedSamples.load(), 0) << "the thread keeps up";

    // stopThread is given up to 1000 ms, but the thread must stop within 200 ms.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (engine.stopThread (1000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 200.0);
}
