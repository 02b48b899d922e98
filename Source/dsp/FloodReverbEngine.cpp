#include "FloodReverbEngine.h"

#include "AmpCurves.h"
#include "AmpDsp.h"
#include "DecayMapping.h"
#include "RackMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// RackReverb compares two tuning records byte by byte, so the record holds floats only and
// no padding: one for each developer value and the engine's own twelve (Decay, PredelayMs,
// Tap3Ms, Tap4Ms, LfoDepth2Ms, LfoDepth3Ms, SideAp2Ms, SideAp2Gain, SideAp3Ms, SideAp3Gain,
// EarlyTap5Ms, EarlyGainE).
static_assert (sizeof (FloodReverbEngine::Tuning) == (floodDev::count + 12) * sizeof (float),
               "FloodReverbEngine::Tuning holds floats only: a developer row brings its field; a value of the engine's own counts in the 12");

using floodMath::clampf;
using floodMath::finiteOrZero;
using floodMath::clamp8;
using floodMath::flush;
using floodMath::s8;

namespace
{
inline float wrapUnit (float x) noexcept
{
    if (x >= 0.0f && x < 1.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f;
    if (! std::isfinite (x))
        return 0.0f;
    auto f = std::fmod (x, 1.0f);
    return f < 0.0f ? f + 1.0f : f;
}

inline uint32_t mixBits (uint32_t h) noexcept
{
    h ^= h >> 16;
    h *= 2146121005u;
    h ^= h >> 15;
    h *= 2221713035u;
    h ^= h >> 16;
    return h;
}

constexpr float unitFromBits = 1.0f / 16777216.0f;

// Longest read reach of the two long lines, in seconds (loop length ≤ 0.5 s, tail
// read ≤ 0.48 s), with a margin for rounding and interpolation.
constexpr float longLineReachSeconds = 0.52f;
} // namespace

//==============================================================================
float onePoleCoefficientForHz (float hz, float sampleRate)
{
    const auto c = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * clampf (hz, 20.0f, 20000.0f)
                                    / std::max (sampleRate, 1.0f));
    return clampf (c, 0.001f, 0.999f);
}

//==============================================================================
void FloodDelayLine::resize (int newSize)
{
    // Every line holds at least a few samples, so reads never need to test for an empty one.
    size = std::max (4, newSize);
    sizeF = (float) size;
    longestRead = (float) (size - 3);
    buffer.free();
    buffer.calloc ((size_t) size + 2);
    // A fresh allocation's pages are only mapped when first written, and the two long
    // lines take seconds of playing to be written through: the audio thread would meet a
    // page fault every few blocks until then (and, where the system backs memory lazily,
    // one that costs more than a block). So each page is written once here. The stores are
    // volatile because a compiler may turn an allocation and a plain zero fill into a calloc.
    auto* touch = static_cast<volatile float*> (buffer.get());
    for (size_t i = 0; i < (size_t) size + 2; i += 1024)
        touch[i] = 0.0f;
    writeIndex = 0;
}

void FloodDelayLine::clearTail (int count)
{
    count = std::min (std::max (count, 0), size);
    if (count > 0)
        std::memset (buffer.get() + (size - count), 0, sizeof (float) * (size_t) count);
    rewind();
}

void FloodDelayLine::rewind() noexcept
{
    buffer[size] = buffer[0];
    buffer[size + 1] = buffer[1];
    writeIndex = 0;
}

int FloodDelayLine::agreeingReads (float d, int w, int n, int i0, float t0) const noexcept
{
    // The float position w - d is d rounded to the float grid of the result (the integer
    // w, and the size once wrapped, sit on that grid below 2^24): offset and weight hold
    // while the grid does. Through a run the position only grows, so the grid only
    // coarsens, and a rounding of d that two grids agree on is the one of every grid
    // between them. So when a read lands where the run's first one predicts, all before
    // it do as well. Below 2^23 the grids are halves or finer, where ties round the same
    // whatever the parity of w. The reads that agree thus form a prefix of the run: this
    // finds its length (at least the first read, which is exact by construction).
    auto agrees = [&] (int k)
    {
        int i;
        float t;
        placeRead (d, w + k, i, t);
        return i == i0 + k && t == t0 && i < (1 << 23);
    };

    int valid = 1, invalid = n;
    while (invalid - valid > 1)
    {
        const auto mid = (valid + invalid) / 2;
        (agrees (mid - 1) ? valid : invalid) = mid;
    }
    return valid;
}

//==============================================================================
FloodReverbEngine::FloodReverbEngine()
{
    prepare (44100.0);
    setTuning (Tuning {});
}

int FloodReverbEngine::quantiseLayoutSeed (float seed) noexcept
{
    const auto q = (int) std::nearbyint (clampf (seed, 0.0f, 1.0f) * 1023.0f);
    return std::min (std::max (q, 0), 1023);
}

float FloodReverbEngine::decayShapeForKnob (float knob) noexcept
{
    const auto k = clampf (knob, 0.0f, 1.0f);
    auto samplesTo60 = [] (float pole) { return -3.0f / std::log10 (pole); };
    const auto g = clampf (0.7f + 0.28f * k, 0.0001f, 0.9999f);
    const auto n07 = samplesTo60 (0.7f);
    const auto span = samplesTo60 (0.98f) - n07;
    const auto v = clampf ((samplesTo60 (g) - n07) / span, 0.0f, 1.0f);
    const auto u = clampf ((samplesTo60 (0.84f) - n07) / span, 0.0001f, 0.9999f);
    if (v <= u)
        return 0.5f * std::pow (v / u, 0.82f);
    return 0.5f + 0.5f * std::pow ((v - u) / (1.0f - u), 1.2f);
}

float FloodReverbEngine::seededJitter (unsigned lineSeed, float depth) const noexcept
{
    const auto h = mixBits ((uint32_t) lineSeed + (uint32_t) quantiseLayoutSeed (tuning.LayoutSeed));
    const auto u = (float) (h & 0xffffffu) * unitFromBits;
    return 1.0f + (2.0f * u - 1.0f) * depth;
}

void FloodReverbEngine::randomiseLayout() noexcept
{
    static constexpr float depths[13] = { 0.05f, 0.05f, 0.06f, 0.06f, 0.09f, 0.09f, 0.09f, 0.09f, 0.09f,
                                          0.08f, 0.08f, 0.045f, 0.045f };
    for (unsigned i = 0; i < 13; ++i)
        layoutJitter[i] = seededJitter (4609u + i, depths[i]);

    for (unsigned i = 0; i < 4; ++i)
        layoutSigns[i] = seededJitter (4625u + i, 1.0f) >= 1.0f ? 1.0f : -1.0f;
}

void FloodReverbEngine::setLayoutSeed (float previousSeed) noexcept
{
    settledValuesStale = true;
    if (quantiseLayoutSeed (tuning.LayoutSeed) != quantiseLayoutSeed (previousSeed))
        randomiseLayout();
}

void FloodReverbEngine::setTuning (const Tuning& t) noexcept
{
    const auto previousSeed = tuning.LayoutSeed;
    tuning = t;
    setLayoutSeed (previousSeed);
    updateCoefficients();
}

void FloodReverbEngine::allocateLines()
{
    linesClean = false;

    const auto fs = (float) sampleRate;
    auto samplesFor = [fs] (float seconds, int extra) { return (int) std::ceil (fs * seconds) + extra; };

    preDelayLine.resize (samplesFor (0.26f, 16));
    earlyLine.resize (samplesFor (0.1f, 16));
    for (auto& line : inputAllpasses)
        line.resize (samplesFor (0.03f, 24));
    earlyAllpass.resize (samplesFor (0.018f, 24));
    loopLine.resize (samplesFor (10.5f, 16));
    tailLine.resize (samplesFor (12.5f, 16));
    loopAllpasses[0].resize (samplesFor (0.188f, 24));
    loopAllpasses[1].resize (samplesFor (0.228f, 24));
    loopAllpasses[2].resize (samplesFor (0.268f, 24));
    tailAllpasses[0].resize (samplesFor (0.14f, 24));
    tailAllpasses[1].resize (samplesFor (0.18f, 24));
    sideAllpasses[0].resize (samplesFor (0.024f, 24));
    sideAllpasses[1].resize (samplesFor (0.012f, 24));
    sideAllpasses[2].resize (samplesFor (0.024f, 24));
}

void FloodReverbEngine::prepare (double newSampleRate)
{
    // Rates beyond any audio interface are refused rather than allowed to ask for
    // gigabytes of line memory.
    sampleRate = std::isfinite (newSampleRate) ? juce::jlimit (1.0, 768000.0, newSampleRate) : 44100.0;
    allocateLines();
    startAt (sampleRate);
}

void FloodReverbEngine::startAt (double rate) noexcept
{
    settledValuesStale = true;
    sampleRate = rate;

    for (auto& s : smoothers)
        s.reset (sampleRate, 0.02);
    networkSettled = false;

    randomiseLayout();
    reset();
    updateCoefficients();
}

void FloodReverbEngine::startOver() noexcept
{
    // The constructor's steps (a preparation at 44.1 kHz with the default tuning), then the
    // preparation's at the engine's rate, on the lines as they are: every glide then stands
    // and moves as in a new engine.
    const auto rate = sampleRate;
    tuning = Tuning {};
    startAt (44100.0);
    setTuning (Tuning {});
    startAt (rate);
}

void FloodReverbEngine::setInstantGlides (bool instant) noexcept
{
    for (auto& s : smoothers)
        s.reset (sampleRate, instant ? 0.0 : 0.02);
    markCoefficientsMoved();
}

void FloodReverbEngine::snapPositionSmoothers() noexcept
{
    networkSettled = false;
    smoothers[loopPosition].setCurrentAndTargetValue (loopSamples);
    for (int i = 0; i < 4; ++i)
    {
        smoothers[tapL + i].setCurrentAndTargetValue (tapSamples[i]);
        smoothers[season1 + i].setCurrentAndTargetValue (seasonSamples[i]);
    }
    for (int i = 0; i < 5; ++i)
        smoothers[early1 + i].setCurrentAndTargetValue (earlyTapSamples[i]);
    for (int i = 0; i < 3; ++i)
        smoothers[tail1 + i].setCurrentAndTargetValue (tailDelaySamples[i]);
}

template <typename Visit>
void FloodReverbEngine::visitClearedSpans (Visit&& visit) noexcept
{
    // Reads of the two long lines never reach further back than about half a second,
    // so only that end of each needs clearing: once the write position has rewound,
    // nothing older can be read before it is overwritten.
    const auto reach = (int) std::ceil ((float) sampleRate * longLineReachSeconds) + 16;
    for (auto* line : { &loopLine, &tailLine })
    {
        const auto count = std::min (std::max (reach, 0), line->size);
        visit (line->buffer.get() + (line->size - count), (size_t) count);
    }

    for (auto* line : { &preDelayLine, &earlyLine })
        visit (line->buffer.get(), (size_t) line->size);
    for (auto* line : { &inputAllpasses[0], &inputAllpasses[1], &inputAllpasses[2], &earlyAllpass,
                        &loopAllpasses[0], &loopAllpasses[1], &loopAllpasses[2],
                        &tailAllpasses[0], &tailAllpasses[1],
                        &sideAllpasses[0], &sideAllpasses[1], &sideAllpasses[2] })
        visit (line->buffer.get(), (size_t) line->size);
}

void FloodReverbEngine::rewindLines() noexcept
{
    for (auto* line : { &loopLine, &tailLine, &preDelayLine, &earlyLine })
        line->rewind();
    for (auto* line : { &inputAllpasses[0], &inputAllpasses[1], &inputAllpasses[2], &earlyAllpass,
                        &loopAllpasses[0], &loopAllpasses[1], &loopAllpasses[2],
                        &tailAllpasses[0], &tailAllpasses[1],
                        &sideAllpasses[0], &sideAllpasses[1], &sideAllpasses[2] })
        line->rewind();
}

void FloodReverbEngine::beginForgetting() noexcept
{
    eraser.restart();
}

bool FloodReverbEngine::forget (size_t& budget) noexcept
{
    if (linesClean)
        return true;
    if (! eraser.erase (budget, [this] (auto&& visit) { visitClearedSpans (visit); }))
        return false;
    rewindLines();
    linesClean = true;
    eraser.restart();
    return true;
}

void FloodReverbEngine::reset() noexcept
{
    // Lines that nothing was written to since they were last cleared stand as a clear
    // leaves them: clearing them again would only cost.
    if (! linesClean)
    {
        visitClearedSpans ([] (float* data, size_t count) { std::fill (data, data + count, 0.0f); });
        rewindLines();
        linesClean = true;
        eraser.restart();
    }
    restartState();
}

void FloodReverbEngine::restartState() noexcept
{
    settledValuesStale = true;
    inputDcState[0] = inputDcState[1] = 0.0f;
    bandwidthState = 0.0f;
    dampingState = bassState = 0.0f;
    loopDcState[0] = loopDcState[1] = 0.0f;
    tailDampingState = 0.0f;
    tailDcState[0] = tailDcState[1] = 0.0f;
    sideToneState = 0.0f;
    outputToneState[0] = outputToneState[1] = 0.0f;
    apertureState[0] = apertureState[1] = 0.0f;

    lfoPhase1 = 0.0f;
    lfoPhase2 = 0.23f;
    driftValue = driftTarget = 0.0f;
    driftCounter = 0;
    driftPeriod = std::max (64, (int) std::lround (0.11 * sampleRate));

    snapPositionSmoothers();
}

//==============================================================================
// The parts of updateCoefficients, in the order it runs them.

void FloodReverbEngine::setPlainTargets (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto V = c.V;
    const auto H = c.H;

    // Plain parameter targets.
    smoothers[dry].setTargetValue (clampf (t.Dry, 0.0f, 1.0f));
    smoothers[wet].setTargetValue (clampf (t.Wet, 0.0f, 1.0f));
    smoothers[width].setTargetValue (clampf (t.Width, 0.0f, 2.0f));
    smoothers[attack].setTargetValue (clampf (t.Attack, 0.0f, 1.0f));
    smoothers[earlyDiffusion].setTargetValue (clampf (t.EarlyDiffusion, 0.0f, 1.0f));
    smoothers[lateDiffusion].setTargetValue (clampf (t.LateDiffusion, 0.0f, 1.0f));
    smoothers[modRate].setTargetValue (clampf (t.ModRate, 0.0f, 1.0f));
    smoothers[modDepth].setTargetValue (H);
    smoothers[bassCrossover].setTargetValue (clampf (t.BassXover, 0.0f, 1.0f));
    smoothers[inputTone].setTargetValue (clampf (t.InputTone, 0.0f, 1.0f));
    smoothers[tailTone].setTargetValue (clampf (t.TailTone, 0.0f, 1.0f));
    smoothers[voicing].setTargetValue (V);
    smoothers[aperture].setTargetValue (clampf (t.Aperture, 0.0f, 1.0f));
    smoothers[inputDrive].setTargetValue (clampf (t.InputDrive, 0.5f, 2.0f));
}

void FloodReverbEngine::setDecay (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    const auto k = c.k;
    const auto dampingAmount = c.dampingAmount;
    const auto S = c.S;

    // Decay shape and loop length.
    loopSamples = msToSamples (clampf (t.LoopMs, 20.0f, 500.0f));
    smoothers[loopPosition].setTargetValue (loopSamples);
    smoothers[decayShape].setTargetValue (std::pow (S, 1.1f));

    // Decay law: loop gains that reach -60 dB after the knob's time.
    const auto rt = mapDecayKnobToSeconds (k, t.DecayMinSeconds, t.DecayMidSeconds, t.DecayMaxSeconds);
    const auto loopSeconds = std::max (loopSamples / fs, 0.001f);
    const auto rtMain = rt * (1.0f + 0.1f * S) * (0.96f + 0.12f * clampf (1.0f - t.Damping, 0.0f, 1.0f));
    const auto bassScale = clampf (1.0f + std::pow (k, 0.65f) * (clampf (t.BassMult, 0.25f, 4.0f) - 1.0f), 0.25f, 4.0f);
    const auto rtBass = bassScale * rt * (1.02f + 0.12f * S);
    const auto gm = std::pow (10.0f, -3.0f * loopSeconds / std::max (rtMain, 0.05f));
    const auto gb = std::pow (10.0f, -3.0f * loopSeconds / std::max (rtBass, 0.05f));

    // Floor and ceilings.
    const auto floor = clampf (t.FeedbackFloor, 0.0f, 0.95f);
    const auto c0 = floor + 0.01f;
    const auto c1 = std::max (c0, std::min (clampf (t.FeedbackCeiling, 0.0f, 0.968f), 0.968f)) - 0.01f * dampingAmount;
    const auto ceilingMain = std::max (c0, c1);
    const auto ceilingBass = std::max (ceilingMain, std::min (ceilingMain + 0.006f * S, 0.974f));
    smoothers[mainFeedback].setTargetValue (clampf (gm, floor, ceilingMain));
    smoothers[bassFeedback].setTargetValue (clampf (gb, floor, ceilingBass));

    // Damping and pre-delay.
    smoothers[damping].setTargetValue (0.97f - 0.72f * dampingAmount);
    smoothers[preDelay].setTargetValue (msToSamples (clampf (t.PredelayMs, 0.0f, 250.0f)));
}

void FloodReverbEngine::setTailExtension (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    auto symmetric = [] (float g, float limit) { return clampf (g, -limit, limit); };
    const auto k = c.k;
    const auto H = c.H;
    const auto S = c.S;

    // Tail extension.
    const auto a = 0.4f + 0.6f * k;
    smoothers[tailSend].setTargetValue (clampf ((0.58f + 0.14f * S) * clampf (t.TailExtSend, 0.0f, 1.0f) * a, 0.0f, 0.72f));
    smoothers[tailMix].setTargetValue (clampf (clampf (t.TailExtMix, 0.0f, 1.0f) * a * (0.7f + 0.18f * S), 0.0f, 0.75f));
    const auto D = msToSamples (clampf (t.TailExtDelayMs, 60.0f, 480.0f));
    tailDelaySamples[0] = D;
    tailDelaySamples[1] = 0.62f * D;
    tailDelaySamples[2] = 0.84f * D;
    for (int i = 0; i < 3; ++i)
        smoothers[tail1 + i].setTargetValue (tailDelaySamples[i]);
    smoothers[tailFeedback].setTargetValue (clampf (std::pow (10.0f, -3.0f * std::max (D / fs, 0.001f) / clampf (t.TailExtRt60, 0.4f, 20.0f)),
                                                    0.03f, 0.28f));
    const auto I = clampf (t.TailExtDiffusion, 0.0f, 1.0f);
    tailAllpasses[0].delaySamples = std::max (1.0f, msToSamples (38.0f + 28.0f * I));
    tailAllpasses[0].gain = symmetric (0.48f + 0.3f * I, 0.999f);
    tailAllpasses[1].delaySamples = std::max (1.0f, msToSamples (57.0f + 35.0f * I));
    tailAllpasses[1].gain = symmetric (0.42f + 0.31f * I, 0.999f);
    tailAllpassGainScales[0] = 0.9f + 0.18f * I;
    tailAllpassGainScales[1] = 0.88f + 0.18f * I;
    tailModDepthSamples = msToSamples (0.02f + 0.08f * H);
    tailDampingCoefficient = clampf ((0.08f + 0.2f * clampf (t.TailExtDamping, 0.0f, 1.0f)) * (1.0f + 0.18f * S), 0.03f, 0.45f);
}

void FloodReverbEngine::setInputSection (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    auto symmetric = [] (float g, float limit) { return clampf (g, -limit, limit); };

    // Input section.
    bandwidthCoefficient = clampf (t.Bandwidth, 0.22f, 0.995f);
    const float inputMs[3] = { t.InputAp1Ms, t.InputAp2Ms, t.InputAp3Ms };
    const float inputGains[3] = { t.InputAp1Gain, t.InputAp2Gain, t.InputAp3Gain };
    for (int i = 0; i < 3; ++i)
    {
        inputAllpasses[i].delaySamples = std::max (1.0f, msToSamples (clampf (inputMs[i], 0.05f, 30.0f)));
        inputAllpasses[i].gain = symmetric (symmetric (inputGains[i], 0.95f), 0.999f);
    }
    const auto E = clampf (t.EarlyDiffusion, 0.0f, 1.0f);
    earlyAllpass.delaySamples = std::max (1.0f, msToSamples (1.3f + 3.9f * E));
    earlyAllpass.gain = symmetric (0.2f + 0.42f * E, 0.999f);
}

void FloodReverbEngine::setModulationDepths (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    const auto H = c.H;

    // Modulation depths.
    modDepthSamples[0] = msToSamples ((0.2f + 1.1f * H) * t.LfoDepth2Ms);
    modDepthSamples[1] = msToSamples ((0.2f + 1.15f * H) * t.LfoDepth3Ms);
    modDepthSamples[2] = msToSamples (0.05f + 0.2f * H);
    modDepthSamples[3] = msToSamples (0.1f + 0.48f * H);
}

void FloodReverbEngine::setOutputTaps (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };

    // Output taps.
    const float tapMs[4] = { t.TapLMs, t.TapRMs, t.Tap3Ms, t.Tap4Ms };
    for (int i = 0; i < 4; ++i)
    {
        tapSamples[i] = msToSamples (clampf (layoutJitter[i] * tapMs[i], 1.0f, 350.0f));
        smoothers[tapL + i].setTargetValue (tapSamples[i]);
    }
}

void FloodReverbEngine::setLoopAllpasses (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    auto symmetric = [] (float g, float limit) { return clampf (g, -limit, limit); };

    // Loop allpasses.
    const float loopMs[3] = { clampf (t.LoopAp1Ms, 0.5f, 180.0f), clampf (t.LoopAp2Ms, 0.5f, 220.0f), clampf (t.LoopAp3Ms, 0.5f, 260.0f) };
    const float loopGains[3] = { t.LoopAp1Gain, t.LoopAp2Gain, t.LoopAp3Gain };
    for (int i = 0; i < 3; ++i)
    {
        loopAllpasses[i].delaySamples = std::max (1.0f, msToSamples (loopMs[i]));
        loopAllpasses[i].gain = symmetric (symmetric (loopGains[i], 0.95f), 0.999f);
    }
}

void FloodReverbEngine::setSideAllpasses (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    auto symmetric = [] (float g, float limit) { return clampf (g, -limit, limit); };
    const auto V = c.V;

    // Side allpasses.
    sideAllpasses[0].delaySamples = std::max (1.0f, msToSamples (clampf (t.SideApMs, 0.1f, 24.0f)));
    sideAllpasses[0].gain = symmetric (t.SideApGain, 0.95f);
    sideAllpasses[1].delaySamples = std::max (1.0f, msToSamples (clampf (t.SideAp2Ms, 0.1f, 12.0f)));
    sideAllpasses[1].gain = symmetric (t.SideAp2Gain, 0.9f);
    sideAllpasses[2].delaySamples = std::max (1.0f, msToSamples (clampf (t.SideAp3Ms, 0.1f, 20.0f)));
    sideAllpasses[2].gain = symmetric (t.SideAp3Gain, 0.9f);
    sideAllpassGainScales[0] = 0.95f + 0.13f * V;
    sideAllpassGainScales[1] = 0.92f + 0.18f * V;
}

void FloodReverbEngine::setEarlyReflections (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };
    const auto V = c.V;

    // Early reflections.
    const float earlyMs[5] = { t.EarlyTap1Ms, t.EarlyTap2Ms, t.EarlyTap3Ms, t.EarlyTap4Ms, t.EarlyTap5Ms };
    const float gains[5] = { t.EarlyGainA, t.EarlyGainB, t.EarlyGainC, t.EarlyGainD, t.EarlyGainE };
    for (int i = 0; i < 5; ++i)
    {
        earlyTapSamples[i] = msToSamples (clampf (layoutJitter[4 + i] * earlyMs[i], 0.1f, 40.0f));
        smoothers[early1 + i].setTargetValue (earlyTapSamples[i]);
        earlyGains[i] = clampf (gains[i], 0.0f, 1.0f);
    }
    smoothers[earlyMix].setTargetValue (clampf (t.EarlyMix - 0.02f + 0.1f * V, 0.0f, 1.0f));
    earlyPolarity = clampf (t.EarlyPolarity, -1.0f, 1.0f);
}

void FloodReverbEngine::setSeasonTaps (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    auto msToSamples = [fs] (float ms) { return ms * 0.001f * fs; };

    // Season taps.
    const float seasonMs[4] = { t.SeasonTapMs * layoutJitter[9],
                                t.SeasonTap2Ms * layoutJitter[10],
                                (0.63f * t.SeasonTapMs + 5.5f) * layoutJitter[11],
                                (0.57f * t.SeasonTap2Ms + 7.1f) * layoutJitter[12] };
    for (int i = 0; i < 4; ++i)
    {
        seasonSamples[i] = msToSamples (clampf (seasonMs[i], 0.5f, 220.0f));
        smoothers[season1 + i].setTargetValue (seasonSamples[i]);
    }
    seasonMix = clampf (t.SeasonMix, 0.0f, 0.9f);
    seasonMix2 = clampf (t.SeasonMix2, 0.0f, 0.9f);
    const auto seasonSum = seasonMix + seasonMix2;
    if (seasonSum > 0.95f)
    {
        seasonMix *= 0.95f / seasonSum;
        seasonMix2 *= 0.95f / seasonSum;
    }
    seasonPolarity = clampf (t.SeasonPolarity, -1.0f, 1.0f);
}

void FloodReverbEngine::setColour (const CoefficientShape& c) noexcept
{
    markCoefficientsMoved();
    const auto& t = c.t;
    const auto fs = c.fs;
    const auto V = c.V;
    const auto S = c.S;

    // Colour.
    smoothers[hadamard].setTargetValue (clampf (t.HadamardFlavor - 0.04f + 0.16f * V, 0.0f, 1.0f));
    smoothers[outputPolarity].setTargetValue (clampf (t.OutputPolarity, -1.0f, 1.0f));
    const auto st = clampf (t.SideTone + 0.02f + 0.08f * V, 0.0f, 1.0f);
    const auto ot = clampf (t.OutputTone + 0.08f * V, 0.0f, 1.0f);
    smoothers[sideTone].setTargetValue (st);
    smoothers[outputTone].setTargetValue (ot);

    // Filter corners.
    const auto tilt = 0.45f * (1.0f - clampf (t.TailTone, 0.0f, 1.0f));
    const auto s12 = std::pow (S, 1.2f);
    sideToneCoefficient = onePoleCoefficientForHz (9800.0f - (0.55f * st + tilt) * 8700.0f + 1200.0f * s12, fs);
    outputToneCoefficient = onePoleCoefficientForHz (14500.0f - (0.55f * ot + tilt) * 12800.0f + 2200.0f * s12, fs);
    apertureCoefficient = onePoleCoefficientForHz (2500.0f + 3000.0f * clampf (t.Aperture, 0.0f, 1.0f), fs);
}

void FloodReverbEngine::updateCoefficients() noexcept
{
    markCoefficientsMoved();
    const auto& t = tuning;
    CoefficientShape c { t, (float) sampleRate, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    c.k = clampf (t.Decay, 0.0f, 1.0f);
    c.V = clampf (t.Voicing, 0.0f, 1.0f);
    c.H = 0.65f * clampf (t.ModDepth, 0.0f, 1.0f);
    c.dampingAmount = clampf (t.Damping, 0.0f, 1.0f);
    c.S = decayShapeForKnob (c.k);

    setPlainTargets (c);
    setDecay (c);
    setTailExtension (c);
    setInputSection (c);
    setModulationDepths (c);
    setOutputTaps (c);
    setLoopAllpasses (c);
    setSideAllpasses (c);
    setEarlyReflections (c);
    setSeasonTaps (c);
    setColour (c);
}

//==============================================================================
void FloodReverbEngine::pickDriftTarget() noexcept
{
    driftCounter = 0;
    const auto q = (uint32_t) quantiseLayoutSeed (tuning.LayoutSeed);
    const auto w = (uint32_t) std::lrint (wrapUnit (lfoPhase1) * 65535.0f);
    const auto h = mixBits ((q << 16) ^ w ^ 0x91F3u);
    driftTarget = 2.0f * ((float) (h & 0xFFFFFFu) * unitFromBits) - 1.0f;
}

// The smoothed values the mono network reads besides the modulation rate, dry and wet; it
// leaves the others where they are.
const int FloodReverbEngine::monoNetworkSmoothed[] = {
    mainFeedback, bassFeedback, damping, preDelay, attack, earlyDiffusion, lateDiffusion,
    modDepth, bassCrossover, inputTone, tailTone, earlyMix, outputTone, aperture, inputDrive,
    decayShape, tailSend, tailMix, tailFeedback, loopPosition, tapL, tap3, early1, early2, early4, early5,
    season1, season2, season3, season4, tail1, tail2, tail3
};

void FloodReverbEngine::processStereo (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (numSamples > 0 && left != nullptr && right != nullptr)
    {
        linesClean = false;
        process<true> (left, right, numSamples);
    }
}

void FloodReverbEngine::processMono (float* data, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (numSamples > 0 && data != nullptr)
    {
        linesClean = false;
        process<false> (data, nullptr, numSamples);
    }
}

void FloodReverbEngine::deriveBlockValues (const float* v, BlockValues& k) const noexcept
{
    constexpr auto r = 0.70710677f;

    k.inputDrive = v[inputDrive];
    k.preDelay = preDelayLine.wholeDistance (v[preDelay]);
    k.usePreDelay = v[preDelay] > 0.5f;
    k.bandwidth = clampf ((0.7f + 0.46f * v[inputTone]) * bandwidthCoefficient, 0.2f, 0.995f);

    const auto ed = v[earlyDiffusion];
    k.inputGains[0] = inputAllpasses[0].scaledGain (0.82f + 0.23f * ed);
    k.inputGains[1] = inputAllpasses[1].scaledGain (0.86f + 0.22f * ed);
    k.inputGains[2] = inputAllpasses[2].scaledGain (0.78f + 0.34f * ed);
    k.earlyGain = earlyAllpass.scaledGain (1.0f);

    // Early reflections: the gains of each tap in the two sums.
    const auto att = v[attack];
    const auto* G = earlyGains;
    const auto o = 0.1f * (0.11f + 0.25f * v[voicing]);
    for (int i = 0; i < 5; ++i)
        k.early[i] = earlyLine.clampDistance (v[early1 + i]);
    k.earlyLeft[0] = G[0];
    k.earlyLeft[1] = G[1] + o;
    k.earlyLeft[2] = 0.6f * G[2];
    k.earlyLeft[3] = G[3];
    k.earlyLeft[4] = G[4];
    k.earlyRight[0] = 0.42f * G[1];
    k.earlyRight[1] = G[0] - o;
    k.earlyRight[2] = G[2];
    k.earlyRight[3] = layoutSigns[0] * earlyPolarity * G[3];
    k.earlyRight[4] = 0.85f * G[4];
    k.earlyScale = 1.18f - 0.4f * att;

    // Loop positions and the season signs; a sign of ±1 multiplies exactly, so it may be
    // taken into a neighbouring factor.
    for (int i = 0; i < 4; ++i)
    {
        k.taps[i] = loopLine.clampDistance (v[tapL + i]);
        k.season[i] = loopLine.clampDistance (v[season1 + i]);
    }
    k.loop = loopLine.clampDistance (v[loopPosition]);
    k.season2Scale = seasonPolarity * layoutSigns[1];
    k.season4Sign = layoutSigns[2];
    k.tail3Sign = layoutSigns[3];

    // Loop filters and gains.
    const auto ds = v[decayShape];
    const auto h = 0.08f - 0.08f * ds;
    k.hk = h * r;
    k.oneMinusH = 1.0f - h;
    k.dampingCoefficient = clampf ((1.0f + 0.16f * ds) * (1.12f - 0.26f * v[tailTone]) * v[damping], 0.08f, 0.995f);
    k.bassCoefficient = clampf (0.01f + 0.21f * v[bassCrossover], 0.001f, 0.995f);
    k.bassFeedback = v[bassFeedback];
    k.mainFeedback = v[mainFeedback];
    k.modDepth = v[modDepth];
    const auto LD = v[lateDiffusion];
    k.loopGains[0] = loopAllpasses[0].scaledGain (1.0f);
    k.loopGains[1] = loopAllpasses[1].scaledGain (0.86f + 0.24f * LD);
    k.loopGains[2] = loopAllpasses[2].scaledGain (0.84f + 0.28f * LD);

    // Tail extension.
    for (int i = 0; i < 3; ++i)
        k.tail[i] = tailLine.clampDistance (v[tail1 + i]);
    k.tailSend = v[tailSend];
    k.tailFeedback = v[tailFeedback];
    k.tailGains[0] = tailAllpasses[0].scaledGain (tailAllpassGainScales[0]);
    k.tailGains[1] = tailAllpasses[1].scaledGain (tailAllpassGainScales[1]);
    k.tailDepth2 = 0.75f * tailModDepthSamples;

    // Output mix.
    const auto V = v[voicing];
    k.voicing = V;
    k.hadamard = v[hadamard];
    k.sideN = (0.08f + 0.12f * V) * layoutSigns[0];
    k.earlySide = 0.9f - 0.28f * att;
    k.earlyMid = 0.72f - 0.28f * att;
    k.earlyMix = v[earlyMix];
    k.tailMix = v[tailMix];
    k.tailMixSide = v[tailMix] * 0.3f;
    k.sideGains[0] = sideAllpasses[0].scaledGain (sideAllpassGainScales[0]);
    k.sideGains[1] = sideAllpasses[1].scaledGain (sideAllpassGainScales[1]);
    k.sideGains[2] = sideAllpasses[2].scaledGain (1.0f);
    const auto op = (0.35f + 0.325f * v[width]) * v[outputPolarity];
    k.outputPolarity018 = 0.018f * op;
    k.outputPolarity005 = 0.05f * op;
    k.sideTone = v[sideTone];
    k.oneMinusSideTone = 1.0f - v[sideTone];
    const auto wd = clampf (v[width], 0.0f, 2.0f);
    k.widthP = 0.5f * (wd + 1.0f);
    k.widthQ = 0.5f * (1.0f - wd);
    k.outputTone = v[outputTone];
    k.oneMinusOutputTone = 1.0f - v[outputTone];
    k.aperture = v[aperture];
}

const FloodReverbEngine::BlockValues& FloodReverbEngine::settledValuesFor (const float* targets) noexcept
{
    if (settledValuesStale || std::memcmp (targets, settledTargets, sizeof (settledTargets)) != 0)
    {
        deriveBlockValues (targets, settledValues);
        std::memcpy (settledTargets, targets, sizeof (settledTargets));
        settledValuesStale = false;
    }
    return settledValues;
}

JOXTRAM_AVX_CLONES void FloodReverbEngine::runModulation (Modulation& mod, int n) noexcept
{
    // Drift and phases step sample by sample (the drift hashes the phase); the sines of a
    // whole chunk then go through one vectorised loop each.
    const auto fs = (float) sampleRate;
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    auto& rate = smoothers[modRate];
    const auto gliding = rate.isSmoothing();
    auto increment1 = (0.07f + 0.78f * rate.getTargetValue()) / fs;
    auto increment2 = (0.11f + 1.1f * rate.getTargetValue()) / fs;

    // The drift and the phases live in locals through the loop: the stores into the chunk
    // could alias the members, which would put a store and a reload into each recursion.
    auto phase1 = lfoPhase1, phase2 = lfoPhase2, drift = driftValue, target = driftTarget;
    auto counter = driftCounter;
    const auto period = driftPeriod;
    for (int i = 0; i < n; ++i)
    {
        if (gliding)
        {
            const auto mr = rate.getNextValue();
            increment1 = (0.07f + 0.78f * mr) / fs;
            increment2 = (0.11f + 1.1f * mr) / fs;
        }
        // A new drift target every tenth of a second or so, and the step toward it.
        if (++counter >= period)
        {
            lfoPhase1 = phase1;
            pickDriftTarget();
            counter = driftCounter;
            target = driftTarget;
        }
        drift += (target - drift) * 0.00025f;
        const auto r = drift;
        phase1 = wrapUnit (phase1 + increment1);
        phase2 = wrapUnit (phase2 + increment2);
        mod.drift[i] = r;
        mod.lfo1[i] = twoPi * phase1;
        mod.lfo2[i] = twoPi * phase2 + 0.65f * r;
    }
    lfoPhase1 = phase1;
    lfoPhase2 = phase2;
    driftValue = drift;
    driftTarget = target;
    driftCounter = counter;

    for (int i = 0; i < n; ++i)
    {
        const auto angle1 = mod.lfo1[i];
        mod.lfo1[i] = RackMath::fastSin (angle1);
        mod.lfo2[i] = RackMath::fastSin (mod.lfo2[i]);
        mod.lfo3[i] = angle1 + 0.37f * mod.lfo2[i] + 0.31f;
    }
    for (int i = 0; i < n; ++i)
        mod.lfo3[i] = RackMath::fastSin (mod.lfo3[i]);
}

int FloodReverbEngine::samplesBeforeAnyWrap() const noexcept
{
    auto n = std::min ({ preDelayLine.samplesBeforeWrap(), earlyLine.samplesBeforeWrap(), earlyAllpass.samplesBeforeWrap(),
                         loopLine.samplesBeforeWrap(), tailLine.samplesBeforeWrap() });
    for (const auto* group : { inputAllpasses, loopAllpasses, sideAllpasses })
        for (int i = 0; i < 3; ++i)
            n = std::min (n, group[i].samplesBeforeWrap());
    for (const auto& line : tailAllpasses)
        n = std::min (n, line.samplesBeforeWrap());
    return n;
}

void FloodReverbEngine::wrapWritePositions() noexcept
{
    preDelayLine.wrapWriteIndex();
    earlyLine.wrapWriteIndex();
    earlyAllpass.wrapWriteIndex();
    loopLine.wrapWriteIndex();
    tailLine.wrapWriteIndex();
    for (auto* group : { inputAllpasses, loopAllpasses, sideAllpasses })
        for (int i = 0; i < 3; ++i)
            group[i].wrapWriteIndex();
    for (auto& line : tailAllpasses)
        line.wrapWriteIndex();
}

void FloodReverbEngine::advanceWritePositions (int n) noexcept
{
    preDelayLine.advance (n);
    earlyLine.advance (n);
    earlyAllpass.advance (n);
    loopLine.advance (n);
    tailLine.advance (n);
    for (auto* group : { inputAllpasses, loopAllpasses, sideAllpasses })
        for (int i = 0; i < 3; ++i)
            group[i].advance (n);
    for (auto& line : tailAllpasses)
        line.advance (n);
}

bool FloodReverbEngine::anyWriteAtMirroredSlots() const noexcept
{
    auto lowest = std::min ({ preDelayLine.writeIndex, earlyLine.writeIndex, earlyAllpass.writeIndex,
                              loopLine.writeIndex, tailLine.writeIndex,
                              tailAllpasses[0].writeIndex, tailAllpasses[1].writeIndex });
    for (const auto* group : { inputAllpasses, loopAllpasses, sideAllpasses })
        for (int i = 0; i < 3; ++i)
            lowest = std::min (lowest, group[i].writeIndex);
    return lowest < 2;
}

template <bool stereo>
bool FloodReverbEngine::networkGlides() noexcept
{
    // Once every value of the stereo network has settled, nothing glides until the
    // coefficients aim a value anew.
    if (networkSettled)
        return false;
    if constexpr (stereo)
    {
        for (int i = 0; i < numSmoothed; ++i)
            if (i != modRate && i != dry && i != wet && smoothers[i].isSmoothing())
                return true;
        networkSettled = true;
    }
    else
    {
        for (const auto i : monoNetworkSmoothed)
            if (smoothers[i].isSmoothing())
                return true;
    }
    return false;
}

forcedinline void FloodReverbEngine::askFixedLanes (const BlockValues& K, FixedLanes& lanes) const noexcept
{
    // A read taken after its line's write of the sample sees the position one further on.
    const auto ask = [&lanes] (int j, const FloodDelayLine& line, int after, float distance)
    {
        lanes.firstWrite[j] = line.writeIndex + after;
        lanes.lineSize[j] = line.sizeF;
        lanes.distance[j] = distance;
    };
    for (int j = 0; j < 5; ++j)
        ask (FixedReads::earlyTaps + j, earlyLine, 1, K.early[j]);
    for (int j = 0; j < 4; ++j)
    {
        ask (FixedReads::loopTaps + j, loopLine, 0, K.taps[j]);
        ask (FixedReads::seasonTaps + j, loopLine, 0, K.season[j]);
    }
    ask (FixedReads::loopRead, loopLine, 0, K.loop);
    ask (FixedReads::tailInput, tailLine, 0, K.tail[0]);
    for (int j = 0; j < 2; ++j)
        ask (FixedReads::tailTaps + j, tailLine, 1, K.tail[1 + j]);

    // The last lane only fills the last vector.
    const FloodAllpassLine* allpasses[] = { &inputAllpasses[0], &inputAllpasses[1], &inputAllpasses[2],
                                            &loopAllpasses[1], &sideAllpasses[0], &sideAllpasses[1], &sideAllpasses[1] };
    for (int j = 0; j < FixedLanes::count - FixedLanes::firstAllpass; ++j)
        ask (FixedLanes::firstAllpass + j, *allpasses[j], 0, allpasses[j]->fixedDistance());
}

forcedinline void FloodReverbEngine::placeFixedLanes (FixedLanes& lanes, int n) noexcept
{
    // The operations of FloodDelayLine::placeRead, eight lanes to a vector (two halves of one
    // in the SSE2 build): one read at a time cost some fifty instructions a read and run.
    using Floats = float __attribute__ ((vector_size (32)));
    using Ints = int __attribute__ ((vector_size (32)));
    const auto last = n - 1;
    for (int j = 0; j < FixedLanes::count; j += 8)
    {
        Floats d, size;
        Ints w;
        std::memcpy (&d, lanes.distance + j, sizeof (d));
        std::memcpy (&size, lanes.lineSize + j, sizeof (size));
        std::memcpy (&w, lanes.firstWrite + j, sizeof (w));
        auto p0 = __builtin_convertvector (w, Floats) - d;
        p0 = p0 < 0.0f ? p0 + size : p0;
        const auto i0 = __builtin_convertvector (p0, Ints);
        const auto t0 = p0 - __builtin_convertvector (i0, Floats);
        auto p1 = __builtin_convertvector (w + last, Floats) - d;
        p1 = p1 < 0.0f ? p1 + size : p1;
        const auto i1 = __builtin_convertvector (p1, Ints);
        const auto t1 = p1 - __builtin_convertvector (i1, Floats);
        const Ints agree = (i1 == i0 + last) & (t1 == t0) & (i1 < (1 << 23));
        std::memcpy (lanes.offset + j, &i0, sizeof (i0));
        std::memcpy (lanes.weight + j, &t0, sizeof (t0));
        std::memcpy (lanes.agrees + j, &agree, sizeof (agree));
    }
}

template <bool stereo>
forcedinline int FloodReverbEngine::takeFixedReads (const BlockValues& K, const FixedLanes& lanes, int n, FixedRead* lineReads,
                                                    FixedReads& fixedReads) const noexcept
{
    // A read whose two ends disagree finds its run alone. The early, loop and tail reads
    // serve only the gathering: they go to lineReads, in the lanes' order.
    auto run = n;
    const auto take = [&] (int j, const FloodDelayLine& line, FixedRead& r)
    {
        r.base = line.buffer.get() + lanes.offset[j];
        r.t = lanes.weight[j];
        if (lanes.agrees[j] == 0)
            run = std::min (run, line.agreeingReads (lanes.distance[j], lanes.firstWrite[j], n, lanes.offset[j], lanes.weight[j]));
    };
    // The mono network reads neither the third early tap nor the right and fourth loop taps.
    constexpr int early = FixedReads::earlyTaps, taps = FixedReads::loopTaps, season = FixedReads::seasonTaps;
    for (int i = 0; i < 5; ++i)
        if (stereo || i != 2)
            take (early + i, earlyLine, lineReads[early + i]);
    for (int i = 0; i < 4; ++i)
    {
        if (stereo || (i & 1) == 0)
            take (taps + i, loopLine, lineReads[taps + i]);
        take (season + i, loopLine, lineReads[season + i]);
    }
    take (FixedReads::loopRead, loopLine, lineReads[FixedReads::loopRead]);
    for (int j = FixedReads::tailInput; j < FixedReads::numGathered; ++j)
        take (j, tailLine, lineReads[j]);
    constexpr int firstAllpass = FixedLanes::firstAllpass;
    for (int i = 0; i < 3; ++i)
        take (firstAllpass + i, inputAllpasses[i], fixedReads.inputAllpasses[i]);
    take (firstAllpass + 3, loopAllpasses[1], fixedReads.loopAllpass1);

    // The pre-delay's whole-sample read, after the write; the run ends where it would wrap.
    if (K.usePreDelay)
    {
        const auto& line = preDelayLine;
        auto i = line.writeIndex + 1 - K.preDelay;
        if (i < 0)
        {
            i += line.size;
            run = std::min (run, line.size - i);
        }
        fixedReads.preDelay = line.buffer.get() + i;
    }
    if constexpr (stereo)
    {
        take (firstAllpass + 4, sideAllpasses[0], fixedReads.sideAllpass0);
        take (firstAllpass + 5, sideAllpasses[1], fixedReads.sideAllpass1);
    }
    return run;
}

template <bool stereo>
forcedinline void FloodReverbEngine::gatherFixedReads (const FixedRead* r, int run, FixedReads& fixedReads) noexcept
{
    // In passes over the run, which vectorise.
    auto gather = [run] (const FixedRead& read, float* __restrict out)
    {
        const float* __restrict in = read.base;
        const auto t = read.t;
        for (int k = 0; k < run; ++k)
        {
            const auto a = in[k];
            out[k] = a + (in[k + 1] - a) * t;
        }
    };
    // Four reads to a pass: a pass costs its set-up and ending whatever it carries.
    auto gatherFour = [run] (const FixedRead& r0, const FixedRead& r1, const FixedRead& r2, const FixedRead& r3,
                             float* __restrict o0, float* __restrict o1, float* __restrict o2, float* __restrict o3)
    {
        const float* __restrict in0 = r0.base;
        const float* __restrict in1 = r1.base;
        const float* __restrict in2 = r2.base;
        const float* __restrict in3 = r3.base;
        const auto t0 = r0.t, t1 = r1.t, t2 = r2.t, t3 = r3.t;
        for (int k = 0; k < run; ++k)
        {
            const auto a0 = in0[k];
            o0[k] = a0 + (in0[k + 1] - a0) * t0;
            const auto a1 = in1[k];
            o1[k] = a1 + (in1[k + 1] - a1) * t1;
            const auto a2 = in2[k];
            o2[k] = a2 + (in2[k + 1] - a2) * t2;
            const auto a3 = in3[k];
            o3[k] = a3 + (in3[k + 1] - a3) * t3;
        }
    };
    // Each lane's read fills the gathered run of its own index.
    auto* g = fixedReads.gathered;
    const auto four = [&] (int a, int b, int c, int d) { gatherFour (r[a], r[b], r[c], r[d], g[a], g[b], g[c], g[d]); };
    if constexpr (stereo)
    {
        four (0, 1, 2, 3);
        four (4, 5, 6, 7);
        four (8, 10, 11, 12);
        four (13, 9, 14, 15);
        gather (r[16], g[16]);
    }
    else
    {
        four (0, 1, 3, 4);
        four (5, 7, 10, 11);
        four (12, 13, 9, 14);
        gather (r[15], g[15]);
        gather (r[16], g[16]);
    }
}

// The network's unmodulated reads for a run of up to n samples, placed once: each read's
// lane asked, all lanes placed at the run's first and last sample side by side, the reads
// taken from them, the run shortened to what every read serves, and the early, loop and
// tail reads gathered for it. Returns the run's length; none sends the next sample down
// the sample-by-sample path.
template <bool stereo>
JOXTRAM_AVX_CLONES int FloodReverbEngine::placeFixedReads (const BlockValues& K, int n, FixedReads& fixedReads) const noexcept
{
    FixedLanes lanes;
    askFixedLanes (K, lanes);
    placeFixedLanes (lanes, n);
    FixedRead lineReads[FixedLanes::firstAllpass];
    auto run = takeFixedReads<stereo> (K, lanes, n, lineReads, fixedReads);

    // The early, loop and tail reads reach further back than the run is long, so they
    // see only samples written before it (reads after their line's write one sample
    // less far): they are taken up front for the whole run. Short reads shorten the run;
    // below three samples, the sample takes the sample-by-sample path (returned as a run
    // of none).
    auto reach = std::min ({ K.loop, K.season[0], K.season[1], K.season[2], K.season[3], K.tail[0], K.tail[1], K.tail[2],
                             K.taps[0], K.taps[2], K.early[0], K.early[1], K.early[3], K.early[4] });
    if constexpr (stereo)
        reach = std::min ({ reach, K.taps[1], K.taps[3], K.early[2] });
    run = std::min (run, (int) reach - 2);
    if (run < 1)
        return 0;

    gatherFixedReads<stereo> (lineReads, run, fixedReads);
    return run;
}

namespace
{
// The weights of the output mix. The sample-by-sample form (networkSample) and the run
// form (runFixed) both take them from here: the two must agree to the bit. P, M, Q and N
// are the season pairs' sums and differences, as both forms name them.
struct OutputMixWeights
{
    // Side: the near (L, R) and far (3, 4) tap pairs' differences, and Q and N (the
    // Hadamard terms, scaled by their flavour).
    float nearTapsSide = 0.41012192f, farTapsSide = 0.18384776f, seasonQ = 0.44f, seasonN = 0.26f;
    // Side allpasses: the third one's modulation, the second one's input (of the third's
    // output and the first's), and the voicing's blend (of the second's and the first's).
    float thirdAllpassModulation = 0.22f, thirdIntoSecond = 0.26f, firstIntoSecond = 0.74f;
    float voicedSecond = 0.32f, voicedFirst = 0.68f;
    // Mid: the tap pairs' sums, P and M, and the two tail taps.
    float nearTapsMid = 0.38183767f, farTapsMid = 0.1979899f, seasonP = 0.12f, seasonM = 0.06f;
    float tailTap2 = 0.62f, tailTap3 = 0.38f;
    // Mono, in place of the tap pairs: the left and third taps.
    float leftTapMono = 0.64f, thirdTapMono = 0.24f;
    // The aperture's emphasis at full amount.
    float aperture = 0.18f;
};

constexpr OutputMixWeights outputMix {};
} // namespace

// One sample through the whole network, section by section as marked below. Kept in one
// piece, as runFixed is: split into functions, that took 1.8 % more instructions.
template <bool stereo>
forcedinline void FloodReverbEngine::networkSample (const float* left, const float* right, int n, const Modulation& mod,
                                                    const BlockValues& K, float* outLeft, float* outRight) noexcept
{
    constexpr auto k = 0.70710677f;

    const auto r = mod.drift[n];
    const auto l1 = mod.lfo1[n];
    const auto l2 = mod.lfo2[n];
    const auto l3 = mod.lfo3[n];

    // Input, pre-delay and bandwidth. The early reflections are never pre-delayed.
    auto x = floodDcBlocker (inputDcState, stereo ? (left[n] + right[n]) * 0.5f : left[n]) * K.inputDrive;
    preDelayLine.pushBounded (clamp8 (x));
    earlyLine.pushBounded (clamp8 (x));
    if (K.usePreDelay)
        x = preDelayLine.readWholeClamped (K.preDelay);
    floodMath::onePole (bandwidthState, clamp8 (x), K.bandwidth);

    // Allpass outputs, soft-clipped values and the filter states all lie within ±8 by
    // construction: the allpasses and filters fed by them skip their input clamps.
    auto A = inputAllpasses[0].processBoundedAllpass (bandwidthState, K.inputGains[0]);
    A = inputAllpasses[1].processBoundedAllpass (A, K.inputGains[1]);
    A = inputAllpasses[2].processBoundedAllpass (A, K.inputGains[2]);

    // Early reflections, read after this sample's write.
    const auto t1 = earlyLine.readClamped (K.early[0]);
    const auto t2 = earlyLine.readClamped (K.early[1]);
    const auto t4 = earlyLine.readClamped (K.early[3]);
    const auto t5 = earlyLine.readClamped (K.early[4]);
    float earlyL = 0.0f, earlyR = 0.0f, earlyMono = 0.0f;
    if constexpr (stereo)
    {
        const auto t3 = earlyLine.readClamped (K.early[2]);
        const auto* eL = K.earlyLeft;
        const auto* eR = K.earlyRight;
        const auto EL = K.earlyScale * (eL[0] * t1 + eL[1] * t2 + eL[2] * t3 + eL[3] * t4 + eL[4] * t5);
        const auto ER = K.earlyScale * (eR[0] * t1 + eR[1] * t2 + eR[2] * t3 - eR[3] * t4 + eR[4] * t5);
        const auto es = earlyAllpass.processBoundedModulatedAllpass (clamp8 ((EL - ER) * 0.5f), l3, modDepthSamples[3], K.earlyGain);
        earlyL = EL + 0.4f * es;
        earlyR = ER - 0.4f * es;
    }
    else
    {
        const auto E = K.earlyScale * (0.55f * t1 + 0.35f * t2 + earlyGains[3] * t4 + 0.12f * t5);
        earlyMono = earlyAllpass.processBoundedModulatedAllpass (clamp8 (E), l3, modDepthSamples[3], K.earlyGain);
    }

    // Loop reads, before this sample's write.
    const auto TL = loopLine.readClamped (K.taps[0]);
    const auto T3 = loopLine.readClamped (K.taps[2]);
    float TR = 0.0f, T4 = 0.0f;
    if constexpr (stereo)
    {
        TR = loopLine.readClamped (K.taps[1]);
        T4 = loopLine.readClamped (K.taps[3]);
    }
    const auto F = loopLine.readClamped (K.loop);
    const auto s1 = loopLine.readClamped (K.season[0]);
    const auto s2 = loopLine.readClamped (K.season[1]);
    const auto s3 = loopLine.readClamped (K.season[2]);
    const auto s4 = loopLine.readClamped (K.season[3]);

    // Season pairs (Hadamard butterflies).
    const auto s2p = s2 * K.season2Scale;
    const auto s4p = s4 * K.season4Sign;
    const auto P = (s1 * seasonMix + s2p * seasonMix2) * k;
    const auto M = (s3 + s4p) * k;

    // Loop: damping, two-band decay, diffusion.
    const auto y = ((s1 + s2p) * k * 0.7f + M * 0.3f) * K.hk + F * K.oneMinusH;
    floodMath::onePole (dampingState, clamp8 (y), K.dampingCoefficient);
    const auto d = dampingState;
    floodMath::onePole (bassState, d, K.bassCoefficient);
    const auto lo = bassState;
    const auto fb = floodMath::softClipFinite (lo * K.bassFeedback + (d - lo) * K.mainFeedback);
    auto u = floodMath::softClipFinite (fb + A);

    const auto MD = K.modDepth;
    u = loopAllpasses[0].processBoundedModulatedAllpass (u, (0.18f * r + l1) * MD, modDepthSamples[0], K.loopGains[0]);
    u = loopAllpasses[1].processBoundedAllpass (u, K.loopGains[1]);
    u = loopAllpasses[2].processBoundedModulatedAllpass (u, (0.63f * l2 - 0.11f * r) * MD, modDepthSamples[1], K.loopGains[2]);
    u = floodMath::softClipFinite (u);
    const auto L0 = floodMath::dcBlockBounded (loopDcState, u);
    loopLine.pushBounded (L0);

    // Tail extension.
    const auto z = tailLine.readClamped (K.tail[0]);
    floodMath::onePole (tailDampingState, z, tailDampingCoefficient);
    auto tv = floodMath::softClipFinite (L0 * K.tailSend + tailDampingState * K.tailFeedback);
    tv = tailAllpasses[0].processBoundedModulatedAllpass (tv, 0.17f * l1, tailModDepthSamples, K.tailGains[0]);
    tv = tailAllpasses[1].processBoundedModulatedAllpass (tv, 0.11f * l2, K.tailDepth2, K.tailGains[1]);
    tv = floodMath::softClipFinite (tv);
    tailLine.pushBounded (floodMath::dcBlockBounded (tailDcState, tv));
    const auto X2 = tailLine.readClamped (K.tail[1]);
    const auto X3 = tailLine.readClamped (K.tail[2]);

    if constexpr (stereo)
    {
        const auto Q = (s1 * seasonMix - s2p * seasonMix2) * k;
        const auto N = (s3 - s4p) * k;

        // Side network.
        const auto m = (TL - TR) * outputMix.nearTapsSide + (T3 - T4) * outputMix.farTapsSide
                       + (outputMix.seasonQ * Q + outputMix.seasonN * N) * K.hadamard
                       + N * K.sideN + (earlyL - earlyR) * K.earlySide * K.earlyMix * 0.5f
                       + K.tailMixSide * (X2 - X3 * K.tail3Sign) * 0.5f;
        const auto sa = sideAllpasses[0].processBoundedAllpass (clamp8 (m), K.sideGains[0]);
        const auto sb = sideAllpasses[2].processBoundedModulatedAllpass (sa, l3 * MD * outputMix.thirdAllpassModulation,
                                                                         modDepthSamples[2], K.sideGains[2]);
        const auto sc = sideAllpasses[1].processBoundedAllpass (clamp8 (outputMix.thirdIntoSecond * sb + outputMix.firstIntoSecond * sa),
                                                                K.sideGains[1]);
        const auto w = sa + K.voicing * (outputMix.voicedSecond * sc + outputMix.voicedFirst * sa - sa);
        const auto wt = floodMath::onePole (sideToneState, clamp8 (w), sideToneCoefficient);

        // Mid and side, width, tone, aperture.
        const auto mid = outputMix.nearTapsMid * (TL + TR) + outputMix.farTapsMid * (T3 + T4) + outputMix.seasonP * P
                         + outputMix.seasonM * M + (earlyL + earlyR) * K.earlyMix * K.earlyMid * 0.5f
                         + K.tailMix * (outputMix.tailTap2 * X2 + outputMix.tailTap3 * X3)
                         + K.outputPolarity018 * P;
        const auto side = K.outputPolarity005 * Q + K.sideTone * wt + K.oneMinusSideTone * w;

        const auto L = mid + side;
        const auto R = mid - side;
        const auto L1 = K.widthP * L + K.widthQ * R;
        const auto R1 = K.widthP * R + K.widthQ * L;

        const auto otn = K.outputTone;
        const auto L2 = K.oneMinusOutputTone * L1 + otn * floodMath::onePole (outputToneState[0], clamp8 (L1), outputToneCoefficient);
        const auto R2 = K.oneMinusOutputTone * R1 + otn * floodMath::onePole (outputToneState[1], clamp8 (R1), outputToneCoefficient);
        outLeft[n] = L2 + (L2 - floodMath::onePole (apertureState[0], clamp8 (L2), apertureCoefficient)) * outputMix.aperture * K.aperture;
        outRight[n] = R2 + (R2 - floodMath::onePole (apertureState[1], clamp8 (R2), apertureCoefficient)) * outputMix.aperture * K.aperture;
    }
    else
    {
        const auto out = outputMix.leftTapMono * TL + outputMix.thirdTapMono * T3 + outputMix.seasonP * P + outputMix.seasonM * M
                         + K.earlyMix * earlyMono + K.tailMix * (outputMix.tailTap2 * X2 + outputMix.tailTap3 * X3);
        const auto out2 = K.oneMinusOutputTone * out + K.outputTone * floodMath::onePole (outputToneState[0], clamp8 (out), outputToneCoefficient);
        outLeft[n] = out2 + (out2 - floodMath::onePole (apertureState[0], clamp8 (out2), apertureCoefficient)) * outputMix.aperture * K.aperture;
    }
}

namespace
{
using FixedRead = FloodDelayLine::FixedRead;
constexpr int passLength = 64;

// True when a read of positions [first, last] sees nothing the run writes.
forcedinline bool readsBeforeTheRun (const FloodDelayLine& line, int first, int last, int run) noexcept
{
    return last < line.writeIndex || first >= line.writeIndex + run;
}

// An unmodulated allpass through a run. As far as its reads reach only samples from
// before the run (all of it, unless the delay is shorter than the run) they are taken
// first; from there on each sample reads after the previous one's write, as the
// sample-by-sample path does.
forcedinline void fixedAllpassRun (FloodAllpassLine& line, const FixedRead& read, const float* x, float* out, float g, int run) noexcept
{
    // The k-th read takes positions first + k and first + k + 1; nothing at or past the
    // write position has been written by the run yet when it lies a whole run ahead.
    const auto first = (int) (read.base - line.buffer.get());
    const auto clear = readsBeforeTheRun (line, first, first + run, run) ? run
                                                                          : std::max (0, line.writeIndex - 1 - first);
    if (clear > 0)
    {
        // The reads and the steps in one pass: the reads lie before the positions it writes.
        const float* __restrict base = read.base;
        const float* __restrict in = x;
        float* __restrict result = out;
        float* __restrict written = line.buffer.get() + line.writeIndex;
        const auto t = read.t;
        for (int k = 0; k < clear; ++k)
        {
            const auto a = base[k];
            const auto v = clamp8 ((a + (base[k + 1] - a) * t) - g * in[k]);
            written[k] = clamp8 (in[k] + g * v);
            result[k] = v;
        }
    }
    for (int k = clear; k < run; ++k)
        out[k] = line.processFixedAllpass (x[k], read, k, g);
}

// A modulated allpass through a run, its reads taken first in the same way where none of
// them lands on a sample the run writes.
forcedinline void modulatedAllpassRun (FloodAllpassLine& line, const float* x, float* out, const float* modulation,
                                       float depth, float g, int run) noexcept
{
    // The placing is elementwise and vectorises; only the reads themselves go one by one.
    int index[passLength];
    float weight[passLength];
    auto lowest = line.size + 2, highest = -2;
    {
        const auto delay = line.delaySamples, longest = line.longestRead, sizeF = line.sizeF;
        const auto w = line.writeIndex;
        for (int k = 0; k < run; ++k)
        {
            const auto d = std::min (std::max (1.0f, delay + modulation[k] * depth), longest);
            // Adding zero where no wrap is needed keeps the bits: p is never -0 (equal
            // operands subtract to +0), and the add-or-not form leaves no branch.
            auto p = (float) (w + k) - d;
            p += p < 0.0f ? sizeF : 0.0f;
            const auto i = (int) p;
            index[k] = i;
            weight[k] = p - (float) i;
            lowest = std::min (lowest, i);
            highest = std::max (highest, i);
        }
    }
    ++highest;
    if (readsBeforeTheRun (line, lowest, highest, run))
    {
        const auto* buffer = line.buffer.get();
        float reads[passLength];
        for (int k = 0; k < run; ++k)
        {
            const auto a = buffer[index[k]];
            reads[k] = a + (buffer[index[k] + 1] - a) * weight[k];
        }
        const float* __restrict r = reads;
        const float* __restrict in = x;
        float* __restrict result = out;
        float* __restrict written = line.buffer.get() + line.writeIndex;
        for (int k = 0; k < run; ++k)
        {
            const auto v = clamp8 (r[k] - g * in[k]);
            written[k] = clamp8 (in[k] + g * v);
            result[k] = v;
        }
    }
    else
    {
        for (int k = 0; k < run; ++k)
            out[k] = line.processModulatedAllpassInRun (x[k], modulation[k], depth, g, k);
    }
}

// softClipFinite eight lanes at a time. The compiler keeps the scalar form's division
// behind its branch and so never vectorises it; the lanes here take the same steps.
using FloatLanes = float __attribute__ ((vector_size (32)));
using IntLanes = int __attribute__ ((vector_size (32)));

forcedinline void softClipLanes (float* p) noexcept
{
    FloatLanes x;
    std::memcpy (&x, p, sizeof (x));
    const FloatLanes zero {};
    x = zero - 6.0f < x ? x : zero - 6.0f; // a NaN lands on -6, as in clampf
    x = x < zero + 6.0f ? x : zero + 6.0f;
    const auto bits = (IntLanes) x;
    const auto sign = bits & (int) 0x80000000u;
    const auto a = (FloatLanes) (bits & 0x7fffffff);
    const auto over = a - 1.5f;
    const auto bent = 1.5f + over / (1.0f + 0.35f * over);
    const auto magnitude = a > zero + 1.5f ? bent : a;
    x = (FloatLanes) ((IntLanes) magnitude | sign);
    std::memcpy (p, &x, sizeof (x));
}

forcedinline void softClipRun (float* x, int run) noexcept
{
    constexpr int lanes = 8;
    int k = 0;
    for (; k + lanes <= run; k += lanes)
        softClipLanes (x + k);
    for (; k < run; ++k)
        x[k] = floodMath::softClipFinite (x[k]);
}
} // namespace

// A run of samples while nothing glides, in passes over the whole run: the recursive
// filters in a few loops, several side by side, and everything between them elementwise.
// Within a run nothing flows back from a later part of the network to an earlier one
// (the loop and tail lines are read only up front, their reads reaching further back
// than the run is long), and each value meets the same operations in the same order as
// in networkSample, so the output is the same to the bit. The passes stay in one function,
// each marked by its comment: they share sixteen scratch runs on the stack, and as
// functions of their own (inlined) they took about 2 % more instructions.
template <bool stereo>
JOXTRAM_AVX_CLONES void FloodReverbEngine::runFixed (const float* left, const float* right, int start, int run, const Modulation& mod,
                                                     const BlockValues& K, const FixedReads& fixedReads,
                                                     float* outLeft, float* outRight) noexcept
{
    static_assert (passLength == chunkSize, "one pass covers a chunk");
    constexpr auto k7 = 0.70710677f;
    const auto* g = fixedReads.gathered;
    const auto* drift = mod.drift + start;
    const auto* lfo1 = mod.lfo1 + start;
    const auto* lfo2 = mod.lfo2 + start;
    const auto* lfo3 = mod.lfo3 + start;
    const auto* F = g[FixedReads::loopRead];
    const auto* s1 = g[FixedReads::seasonTaps];
    const auto* s2 = g[FixedReads::seasonTaps + 1];
    const auto* s3 = g[FixedReads::seasonTaps + 2];
    const auto* s4 = g[FixedReads::seasonTaps + 3];
    const auto* z = g[FixedReads::tailInput];
    const auto MD = K.modDepth;

    const auto* TL = g[FixedReads::loopTaps];
    const auto* TR = g[FixedReads::loopTaps + 1];
    const auto* T3 = g[FixedReads::loopTaps + 2];
    const auto* T4 = g[FixedReads::loopTaps + 3];
    const auto* X2 = g[FixedReads::tailTaps];
    const auto* X3 = g[FixedReads::tailTaps + 1];

    // Scratch for the passes; each name below says what a pass leaves in it.
    float a[chunkSize], b[chunkSize], c[chunkSize], d[chunkSize], e[chunkSize], f[chunkSize], h[chunkSize];
    float bandwidthOut[chunkSize], damped[chunkSize], bass[chunkSize], tailDamped[chunkSize];
    float loopOut[chunkSize], tailOut[chunkSize], w[chunkSize], earlyA[chunkSize], earlyB[chunkSize];

    // The input's DC blocker, pre-delay and bandwidth, the loop's damping and bass filters
    // and the tail's damping: recursions that need nothing from the rest of the run.
    {
        float dc[2] = { inputDcState[0], inputDcState[1] };
        auto bw = bandwidthState, dampingValue = dampingState, bassValue = bassState, tailDamping = tailDampingState;
        const auto* inL = left + start;
        const auto* inR = stereo ? right + start : nullptr;
        // Held in locals: the stores through the lines' float pointers could otherwise
        // alias them, and the compiler would reload each one every sample.
        const auto drive = K.inputDrive, bandwidth = K.bandwidth, season2Scale = K.season2Scale;
        const auto season4Sign = K.season4Sign, hk = K.hk, oneMinusH = K.oneMinusH;
        const auto dampingCoefficient = K.dampingCoefficient, bassCoefficient = K.bassCoefficient;
        const auto tailDampingC = tailDampingCoefficient;
        const auto usePreDelay = K.usePreDelay;
        const auto* preDelayed = fixedReads.preDelay;
        auto* preDelayWrite = preDelayLine.buffer.get() + preDelayLine.writeIndex;
        auto* earlyWrite = earlyLine.buffer.get() + earlyLine.writeIndex;
        for (int k = 0; k < run; ++k)
        {
            auto x = floodDcBlocker (dc, stereo ? (inL[k] + inR[k]) * 0.5f : inL[k]) * drive;
            preDelayWrite[k] = clamp8 (x);
            earlyWrite[k] = clamp8 (x);
            if (usePreDelay)
                x = preDelayed[k];
            bandwidthOut[k] = floodMath::onePole (bw, clamp8 (x), bandwidth);

            const auto s2p = s2[k] * season2Scale;
            const auto s4p = s4[k] * season4Sign;
            const auto M = (s3[k] + s4p) * k7;
            const auto y = ((s1[k] + s2p) * k7 * 0.7f + M * 0.3f) * hk + F[k] * oneMinusH;
            damped[k] = floodMath::onePole (dampingValue, clamp8 (y), dampingCoefficient);
            bass[k] = floodMath::onePole (bassValue, dampingValue, bassCoefficient);
            tailDamped[k] = floodMath::onePole (tailDamping, z[k], tailDampingC);
        }
        inputDcState[0] = dc[0];
        inputDcState[1] = dc[1];
        bandwidthState = bw;
        dampingState = dampingValue;
        bassState = bassValue;
        tailDampingState = tailDamping;
    }

    // Input diffusers: the diffused input lands in d.
    fixedAllpassRun (inputAllpasses[0], fixedReads.inputAllpasses[0], bandwidthOut, e, K.inputGains[0], run);
    fixedAllpassRun (inputAllpasses[1], fixedReads.inputAllpasses[1], e, a, K.inputGains[1], run);
    fixedAllpassRun (inputAllpasses[2], fixedReads.inputAllpasses[2], a, d, K.inputGains[2], run);

    // Loop feedback and diffusion, before the loop's DC blocker: loopOut.
    for (int k = 0; k < run; ++k)
    {
        const auto lo = bass[k];
        e[k] = lo * K.bassFeedback + (damped[k] - lo) * K.mainFeedback;
        f[k] = (0.18f * drift[k] + lfo1[k]) * MD;
        a[k] = (0.63f * lfo2[k] - 0.11f * drift[k]) * MD;
    }
    softClipRun (e, run);
    for (int k = 0; k < run; ++k)
        e[k] += d[k];
    softClipRun (e, run);
    modulatedAllpassRun (loopAllpasses[0], e, b, f, modDepthSamples[0], K.loopGains[0], run);
    fixedAllpassRun (loopAllpasses[1], fixedReads.loopAllpass1, b, c, K.loopGains[1], run);
    modulatedAllpassRun (loopAllpasses[2], c, loopOut, a, modDepthSamples[1], K.loopGains[2], run);
    softClipRun (loopOut, run);

    // Early reflections: earlyA, earlyB (stereo) or earlyA alone.
    {
        const auto* t1 = g[FixedReads::earlyTaps];
        const auto* t2 = g[FixedReads::earlyTaps + 1];
        const auto* t3 = g[FixedReads::earlyTaps + 2];
        const auto* t4 = g[FixedReads::earlyTaps + 3];
        const auto* t5 = g[FixedReads::earlyTaps + 4];
        if constexpr (stereo)
        {
            const auto* eL = K.earlyLeft;
            const auto* eR = K.earlyRight;
            for (int k = 0; k < run; ++k)
            {
                const auto EL = K.earlyScale * (eL[0] * t1[k] + eL[1] * t2[k] + eL[2] * t3[k] + eL[3] * t4[k] + eL[4] * t5[k]);
                const auto ER = K.earlyScale * (eR[0] * t1[k] + eR[1] * t2[k] + eR[2] * t3[k] - eR[3] * t4[k] + eR[4] * t5[k]);
                earlyA[k] = EL;
                earlyB[k] = ER;
                a[k] = clamp8 ((EL - ER) * 0.5f);
            }
            modulatedAllpassRun (earlyAllpass, a, c, lfo3, modDepthSamples[3], K.earlyGain, run);
            for (int k = 0; k < run; ++k)
            {
                earlyA[k] = earlyA[k] + 0.4f * c[k];
                earlyB[k] = earlyB[k] - 0.4f * c[k];
            }
        }
        else
        {
            for (int k = 0; k < run; ++k)
                a[k] = clamp8 (K.earlyScale * (0.55f * t1[k] + 0.35f * t2[k] + earlyGains[3] * t4[k] + 0.12f * t5[k]));
            modulatedAllpassRun (earlyAllpass, a, earlyA, lfo3, modDepthSamples[3], K.earlyGain, run);
        }
    }

    // Side network, which needs nothing of the loop's or tail's writes: sa (c), w.
    if constexpr (stereo)
    {
        for (int k = 0; k < run; ++k)
        {
            const auto s2p = s2[k] * K.season2Scale;
            const auto s4p = s4[k] * K.season4Sign;
            const auto Q = (s1[k] * seasonMix - s2p * seasonMix2) * k7;
            const auto N = (s3[k] - s4p) * k7;
            const auto m = (TL[k] - TR[k]) * outputMix.nearTapsSide + (T3[k] - T4[k]) * outputMix.farTapsSide
                           + (outputMix.seasonQ * Q + outputMix.seasonN * N) * K.hadamard
                           + N * K.sideN + (earlyA[k] - earlyB[k]) * K.earlySide * K.earlyMix * 0.5f
                           + K.tailMixSide * (X2[k] - X3[k] * K.tail3Sign) * 0.5f;
            a[k] = clamp8 (m);
            h[k] = lfo3[k] * MD * outputMix.thirdAllpassModulation;
        }
        fixedAllpassRun (sideAllpasses[0], fixedReads.sideAllpass0, a, c, K.sideGains[0], run);
        modulatedAllpassRun (sideAllpasses[2], c, d, h, modDepthSamples[2], K.sideGains[2], run);
        for (int k = 0; k < run; ++k)
            a[k] = clamp8 (outputMix.thirdIntoSecond * d[k] + outputMix.firstIntoSecond * c[k]);
        fixedAllpassRun (sideAllpasses[1], fixedReads.sideAllpass1, a, e, K.sideGains[1], run);
        for (int k = 0; k < run; ++k)
        {
            const auto sa = c[k];
            w[k] = sa + K.voicing * (outputMix.voicedSecond * e[k] + outputMix.voicedFirst * sa - sa);
        }
    }

    // The loop's DC blocker and write, the tail's input (d), and beside them the side
    // tone: w -> wt (h).
    {
        float dc[2] = { loopDcState[0], loopDcState[1] };
        auto sideToneValue = sideToneState;
        const auto sendGain = K.tailSend, feedbackGain = K.tailFeedback, sideToneC = sideToneCoefficient;
        auto* loopWrite = loopLine.buffer.get() + loopLine.writeIndex;
        for (int k = 0; k < run; ++k)
        {
            const auto L0 = floodMath::dcBlockBounded (dc, loopOut[k]);
            loopWrite[k] = L0;
            d[k] = L0 * sendGain + tailDamped[k] * feedbackGain;
            if constexpr (stereo)
                h[k] = floodMath::onePole (sideToneValue, clamp8 (w[k]), sideToneC);
        }
        loopDcState[0] = dc[0];
        loopDcState[1] = dc[1];
        sideToneState = sideToneValue;
    }

    // Tail extension: d -> tailOut.
    softClipRun (d, run);
    for (int k = 0; k < run; ++k)
    {
        f[k] = 0.17f * lfo1[k];
        a[k] = 0.11f * lfo2[k];
    }
    modulatedAllpassRun (tailAllpasses[0], d, c, f, tailModDepthSamples, K.tailGains[0], run);
    modulatedAllpassRun (tailAllpasses[1], c, tailOut, a, K.tailDepth2, K.tailGains[1], run);
    softClipRun (tailOut, run);

    // Output mix into a (and b), then, beside the tail's DC blocker and write, tone and aperture.
    auto* outL = outLeft + start;
    if constexpr (stereo)
    {
        // Mid and side, width: L1 (a), R1 (b).
        for (int k = 0; k < run; ++k)
        {
            const auto s2p = s2[k] * K.season2Scale;
            const auto s4p = s4[k] * K.season4Sign;
            const auto P = (s1[k] * seasonMix + s2p * seasonMix2) * k7;
            const auto M = (s3[k] + s4p) * k7;
            const auto Q = (s1[k] * seasonMix - s2p * seasonMix2) * k7;
            const auto mid = outputMix.nearTapsMid * (TL[k] + TR[k]) + outputMix.farTapsMid * (T3[k] + T4[k]) + outputMix.seasonP * P
                             + outputMix.seasonM * M + (earlyA[k] + earlyB[k]) * K.earlyMix * K.earlyMid * 0.5f
                             + K.tailMix * (outputMix.tailTap2 * X2[k] + outputMix.tailTap3 * X3[k])
                             + K.outputPolarity018 * P;
            const auto side = K.outputPolarity005 * Q + K.sideTone * h[k] + K.oneMinusSideTone * w[k];
            const auto L = mid + side;
            const auto R = mid - side;
            a[k] = K.widthP * L + K.widthQ * R;
            b[k] = K.widthP * R + K.widthQ * L;
        }
    }
    else
    {
        for (int k = 0; k < run; ++k)
        {
            const auto s2p = s2[k] * K.season2Scale;
            const auto s4p = s4[k] * K.season4Sign;
            const auto P = (s1[k] * seasonMix + s2p * seasonMix2) * k7;
            const auto M = (s3[k] + s4p) * k7;
            a[k] = outputMix.leftTapMono * TL[k] + outputMix.thirdTapMono * T3[k] + outputMix.seasonP * P + outputMix.seasonM * M
                   + K.earlyMix * earlyA[k] + K.tailMix * (outputMix.tailTap2 * X2[k] + outputMix.tailTap3 * X3[k]);
        }
    }

    float dc[2] = { tailDcState[0], tailDcState[1] };
    float tone[2] = { outputToneState[0], outputToneState[1] };
    float ap[2] = { apertureState[0], apertureState[1] };
    const auto otn = K.outputTone, oneMinusOutputTone = K.oneMinusOutputTone, apertureAmount = K.aperture;
    const auto toneC = outputToneCoefficient, apertureC = apertureCoefficient;
    auto* outR = stereo ? outRight + start : nullptr;
    auto* tailWrite = tailLine.buffer.get() + tailLine.writeIndex;
    for (int k = 0; k < run; ++k)
    {
        tailWrite[k] = floodMath::dcBlockBounded (dc, tailOut[k]);
        const auto L1 = a[k];
        const auto L2 = oneMinusOutputTone * L1 + otn * floodMath::onePole (tone[0], clamp8 (L1), toneC);
        outL[k] = L2 + (L2 - floodMath::onePole (ap[0], clamp8 (L2), apertureC)) * outputMix.aperture * apertureAmount;
        if constexpr (stereo)
        {
            const auto R1 = b[k];
            const auto R2 = oneMinusOutputTone * R1 + otn * floodMath::onePole (tone[1], clamp8 (R1), toneC);
            outR[k] = R2 + (R2 - floodMath::onePole (ap[1], clamp8 (R2), apertureC)) * outputMix.aperture * apertureAmount;
        }
    }
    tailDcState[0] = dc[0];
    tailDcState[1] = dc[1];
    outputToneState[0] = tone[0];
    apertureState[0] = ap[0];
    if constexpr (stereo)
    {
        outputToneState[1] = tone[1];
        apertureState[1] = ap[1];
    }
}

template <bool stereo, bool gliding>
void FloodReverbEngine::runNetwork (const float* left, const float* right, int numSamples, const Modulation& mod,
                                    float* outLeft, float* outRight) noexcept
{
    // While nothing glides the settled values serve the whole chunk as they stand (no
    // target moves without marking them stale, so while they are not, the targets are
    // the ones they were derived from); a glide starts from a copy of them and changes
    // it sample by sample.
    float v[numSmoothed];
    BlockValues glidingValues;
    if (gliding || settledValuesStale)
    {
        for (int i = 0; i < numSmoothed; ++i)
            v[i] = smoothers[i].getTargetValue();
        if constexpr (gliding)
            glidingValues = settledValuesFor (v);
        else
            settledValuesFor (v);
    }
    const auto& K = gliding ? glidingValues : settledValues;
    FixedReads fixedReads;

    // The lines' write positions advance without wrapping through runs that end before
    // the first of them reaches its end; all are wrapped between runs. While nothing
    // glides, the unmodulated reads are placed once per run.
    for (int n = 0; n < numSamples;)
    {
        wrapWritePositions();
        const auto runEnd = std::min (numSamples, n + samplesBeforeAnyWrap());

        if constexpr (gliding)
        {
            for (; n < runEnd; ++n)
            {
                if constexpr (stereo)
                {
                    for (int i = 0; i < numSmoothed; ++i)
                        if (i != modRate && i != dry && i != wet)
                            v[i] = smoothers[i].getNextValue();
                }
                else
                {
                    for (const auto i : monoNetworkSmoothed)
                        v[i] = smoothers[i].getNextValue();
                }
                deriveBlockValues (v, glidingValues);
                networkSample<stereo> (left, right, n, mod, glidingValues, outLeft, outRight);
            }
        }
        else
        {
            while (n < runEnd)
            {
                // The samples that write the mirrored slots take the sample-by-sample path.
                if (everySampleOnItsOwn || anyWriteAtMirroredSlots())
                {
                    networkSample<stereo> (left, right, n, mod, K, outLeft, outRight);
                    ++n;
                    continue;
                }
                const auto start = n;
                const auto run = placeFixedReads<stereo> (K, runEnd - start, fixedReads);
                if (run == 0)
                {
                    networkSample<stereo> (left, right, n, mod, K, outLeft, outRight);
                    ++n;
                    continue;
                }
                runFixed<stereo> (left, right, start, run, mod, K, fixedReads, outLeft, outRight);
                advanceWritePositions (run);
                n += run;
            }
        }
    }
    wrapWritePositions();
}

JOXTRAM_AVX_CLONES void FloodReverbEngine::mixOutput (float* data, float* wetSignal, int n, const float* dryGains, const float* wetGains) noexcept
{
    // The tanh limiter and the mix, vectorised over the chunk; the clamp goes first in a
    // loop of its own, as the compiler vectorises neither with both in one.
    for (int i = 0; i < n; ++i)
        wetSignal[i] = clamp8 (wetSignal[i]);
    for (int i = 0; i < n; ++i)
        data[i] = data[i] * dryGains[i] + fastTanh (wetSignal[i]) * wetGains[i];
}

template <bool stereo>
void FloodReverbEngine::process (float* left, float* right, int numSamples) noexcept
{
    Modulation mod;
    float outLeft[chunkSize], outRight[chunkSize], dryGains[chunkSize], wetGains[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        auto* l = left + start;
        auto* r = stereo ? right + start : nullptr;

        runModulation (mod, n);

        if (networkGlides<stereo>())
            runNetwork<stereo, true> (l, r, n, mod, outLeft, outRight);
        else
            runNetwork<stereo, false> (l, r, n, mod, outLeft, outRight);

        auto& dryValue = smoothers[dry];
        auto& wetValue = smoothers[wet];
        const auto gainsGlide = dryValue.isSmoothing() || wetValue.isSmoothing();
        for (int i = 0; i < n; ++i)
        {
            dryGains[i] = gainsGlide ? dryValue.getNextValue() : dryValue.getTargetValue();
            wetGains[i] = gainsGlide ? wetValue.getNextValue() : wetValue.getTargetValue();
        }

        mixOutput (l, outLeft, n, dryGains, wetGains);
        if constexpr (stereo)
            mixOutput (r, outRight, n, dryGains, wetGains);
    }
}
