#include "UnmudProcessor.h"
#include "AmpDsp.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr float kSlope = 0.75f; // a fixed 4:1 ratio: 1 - 1/4
constexpr float kMaxCutDb = 6.0f;

// c: b0, b1, b2, a1, a2; state: the section's two states.
inline float runBiquad (const float* c, float* state, float x) noexcept
{
    return AmpDsp::biquadStep (c[0], c[1], c[2], c[3], c[4], state[0], state[1], x);
}

// 10^(dB / 40), the peaking filter's amplitude, for the cut's range of 0 to -6 dB (a little
// beyond is harmless). The exponent is rounded to a float as in powf (10, dB / 40); then
// e^y, |y| <= 0.35, by its Taylor series to y^12 in double (remainder under 1e-15), so that
// the float result is the correctly rounded one, as the library's powf gives it. The cut's
// low centre makes its output sensitive to a single step of this value.
inline float amplitudeOfHalfDecibels (float gainDb) noexcept
{
    const auto y = (double) (gainDb * 0.025f) * 2.302585092994046; // ln 10
    auto sum = 1.0 / 479001600.0;                                   // 1 / 12!
    for (const auto factorial : { 39916800.0, 3628800.0, 362880.0, 40320.0, 5040.0, 720.0, 120.0, 24.0, 6.0, 2.0, 1.0, 1.0 })
        sum = sum * y + 1.0 / factorial;
    return (float) sum;
}

// The peaking cut at the centre (sin s, cos c) for a reduction in dB.
struct CutDesign
{
    float c[5];
};

forcedinline CutDesign cutDesign (float s, float c, float reductionDb) noexcept
{
    const auto a = amplitudeOfHalfDecibels (-reductionDb);
    const auto d = 1.0f / (1.0f + s / a);
    return { { (1.0f + s * a) * d, -2.0f * c * d, (1.0f - s * a) * d, -2.0f * c * d, (1.0f - s / a) * d } };
}

inline void flushTiny (float& v) noexcept
{
    if (std::abs (v) < 1.0e-20f)
        v = 0.0f;
}
} // namespace

void UnmudProcessor::prepare (double fs)
{
    numChannels = 1;
    prepared = true;
    sampleRate = (float) juce::jmax (fs, 1.0);

    const auto channels = (size_t) numChannels;
    sections.assign (channels, Section {});
    for (auto* v : { &envelope, &appliedReduction, &currentReduction, &targetReduction, &reductionStep })
        v->assign (channels, 0.0f);
    designedReduction.assign (channels, -1.0f);

    reset();
}

void UnmudProcessor::reset()
{
    detectorQ = 0.5f;
    threshold = -6.0f;
    range = 6.0f;
    enable = 1.0f;
    linkDefault = true;
    detectorFrequency = 120.0f;
    kneeWidth = 4.0f;
    levelFloor = 0.0f;

    thresholdInput = threshold;
    rangeInput = range;
    enableInput = enable;
    linkInput = 1.0f;
    kneeInput = kneeWidth;
    attackCoeff = std::exp (-1.0f / (0.012f * sampleRate));
    releaseCoeff = std::exp (-1.0f / (0.08f * sampleRate));

    std::fill (sections.begin(), sections.end(), Section {});
    for (auto* v : { &envelope, &appliedReduction, &currentReduction, &targetReduction, &reductionStep })
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (designedReduction.begin(), designedReduction.end(), -1.0f);
    reductionRampRemaining = 0;
    linkedLevel = 0.0f;
    rest.cleared();

    const auto rate = (double) sampleRate;
    linkRamp.reset ((int) std::floor (rate * (double) 0.01f));
    linkRamp.setCurrentAndTargetValue (1.0f);

    const auto steps = (int) std::floor (rate * (double) 0.023f);
    const std::pair<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>*, float> ramps[] = {
        { &thresholdRamp, -6.0f }, { &rangeRamp, 6.0f }, { &enableRamp, 1.0f }, { &kneeRamp, 4.0f }
    };
    for (const auto& [ramp, value] : ramps)
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (value);
    }

    controlCounter = 0;
    controlPeriod = 8;
    maxReduction = juce::jlimit (0.0f, kMaxCutDb, range * enable);
    meterGainDb = -1000.0f;
    cutPlan.index = cutPlan.planned = 0;

    designDetector();
    designCutFilter();
}

void UnmudProcessor::runsThisBlock (bool runs) noexcept
{
    if (rest.stops (runs))
        clearHistory();
}

void UnmudProcessor::clearHistory() noexcept
{
    for (auto& section : sections)
    {
        std::fill (std::begin (section.detectorState), std::end (section.detectorState), 0.0f);
        std::fill (std::begin (section.cutState), std::end (section.cutState), 0.0f);
    }
    for (auto* v : { &envelope, &appliedReduction, &currentReduction, &targetReduction, &reductionStep })
        std::fill (v->begin(), v->end(), 0.0f);
    reductionRampRemaining = 0;
    linkedLevel = 0.0f;
    cutPlan.index = cutPlan.planned = 0;
    designCutFilter();
}

void UnmudProcessor::designDetector()
{
    const auto fs = juce::jmax (1.0f, sampleRate);
    const auto omega = juce::MathConstants<float>::twoPi * juce::jmin (0.45f * fs, detectorFrequency) / fs;
    omegaSin = std::sin (omega);
    omegaCos = std::cos (omega);
    cutPlan.index = cutPlan.planned = 0; // its designs were for the old centre

    // Band-pass with a 0 dB peak; Q 0.5 makes alpha equal to sin(omega).
    const auto s = omegaSin, c = omegaCos;
    const auto d = 1.0f / (1.0f + s);
    for (auto& section : sections)
    {
        section.detector[0] = s * d;
        section.detector[1] = 0.0f;
        section.detector[2] = -s * d;
        section.detector[3] = -2.0f * c * d;
        section.detector[4] = (1.0f - s) * d;
    }
}

void UnmudProcessor::designCutFilter()
{
    for (size_t ch = 0; ch < sections.size(); ++ch)
    {
        designCut (currentReduction[ch], sections[ch].cut);
        designedReduction[ch] = currentReduction[ch];
    }
}

forcedinline void UnmudProcessor::designCut (float reductionDb, float* cut) const noexcept
{
    const auto design = cutDesign (omegaSin, omegaCos, reductionDb);
    std::copy (std::begin (design.c), std::end (design.c), cut);
}

bool UnmudProcessor::anyRampMoving() const
{
    return linkRamp.isSmoothing() || thresholdRamp.isSmoothing() || rangeRamp.isSmoothing()
           || enableRamp.isSmoothing() || kneeRamp.isSmoothing();
}

bool UnmudProcessor::isActive() const
{
    if (! prepared)
        return false;
    if (anyRampMoving())
        return true;
    if (maxReduction <= 1.0e-4f)
        return false;

    for (size_t ch = 0; ch < appliedReduction.size(); ++ch)
        if (appliedReduction[ch] > 0.001f || targetReduction[ch] > 0.001f)
            return true;

    return false;
}

void UnmudProcessor::settle() noexcept
{
    thresholdRamp.setCurrentAndTargetValue (thresholdInput);
    rangeRamp.setCurrentAndTargetValue (rangeInput);
    enableRamp.setCurrentAndTargetValue (enableInput);
    kneeRamp.setCurrentAndTargetValue (kneeInput);
    linkRamp.setCurrentAndTargetValue (linkInput > 0.5f ? 1.0f : 0.0f);

    threshold = thresholdInput;
    range = rangeInput;
    enable = enableInput;
    kneeWidth = kneeInput;
    maxReduction = juce::jlimit (0.0f, kMaxCutDb, range * enable);
}

void UnmudProcessor::advanceRamps()
{
    const auto lambda = linkRamp.getNextValue();
    threshold = thresholdRamp.getNextValue();
    range = rangeRamp.getNextValue();
    enable = enableRamp.getNextValue();
    kneeWidth = kneeRamp.getNextValue();
    for (auto* ramp : { &linkRamp, &thresholdRamp, &rangeRamp, &enableRamp, &kneeRamp })
        ramp->skip (7);

    maxReduction = juce::jlimit (0.0f, kMaxCutDb, range * enable);

    auto changed = false;
    for (size_t ch = 0; ch < envelope.size(); ++ch)
    {
        const auto v = envelope[ch] + lambda * (linkedLevel - envelope[ch]);
        auto target = 0.0f;

        if (maxReduction > 1.0e-6f && v > levelFloor)
        {
            const auto e = juce::jmax (-1000.0f, 20.0f * std::log10 (juce::jmax (v, 1.0e-12f)));
            const auto t = threshold;
            const auto h = juce::jmax (kneeWidth, 0.0f) * 0.5f;
            auto r = 0.0f;

            if (h > 1.0e-6f)
            {
                if (e >= t + h)
                    r = kSlope * (e - t);
                else if (e > t - h)
                    r = kSlope * (e - (t - h)) * (e - (t - h)) / (2.0f * juce::jmax (kneeWidth, 1.0e-6f));
            }
            else if (e > t)
            {
                r = kSlope * (e - t);
            }

            target = r < 0.0f ? 0.0f : juce::jmin (maxReduction, r);
        }

        if (std::abs (target - targetReduction[ch]) > 1.0e-4f)
            changed = true;
        targetReduction[ch] = target;
    }

    if (changed)
        fillRampIncrements();
}

void UnmudProcessor::fillRampIncrements()
{
    const auto period = juce::jmax (1, controlPeriod);
    for (size_t ch = 0; ch < currentReduction.size(); ++ch)
        reductionStep[ch] = (targetReduction[ch] - currentReduction[ch]) / (float) period;
    reductionRampRemaining = period;
}

void UnmudProcessor::stepReductionRamps()
{
    if (reductionRampRemaining <= 0)
        return;

    for (size_t ch = 0; ch < currentReduction.size(); ++ch)
        currentReduction[ch] += reductionStep[ch];

    if (--reductionRampRemaining == 0)
        std::copy (targetReduction.begin(), targetReduction.end(), currentReduction.begin());
}

bool UnmudProcessor::beginBlock (int m, int n) noexcept
{
    if (m < 1 || n < 1 || ! prepared)
        return false;

    if (detectorFrequency != 120.0f || detectorQ != 0.5f)
    {
        detectorFrequency = 120.0f;
        detectorQ = 0.5f;
        designDetector();
        designCutFilter();
    }

    thresholdRamp.setTargetValue (thresholdInput);
    rangeRamp.setTargetValue (rangeInput);
    enableRamp.setTargetValue (enableInput);
    kneeRamp.setTargetValue (kneeInput);
    linkRamp.setTargetValue (linkInput > 0.5f ? 1.0f : 0.0f);

    // A reducer that is switched on must keep listening even while it has nothing to
    // cut; only a switched-off one with its cut fully released rests.
    if (! isActive() && enableRamp.getTargetValue() <= 0.0f)
    {
        meterGainDb = -1000.0f;
        return false;
    }

    return true;
}

void UnmudProcessor::endBlock (float deepest) noexcept
{
    for (auto& section : sections)
        for (auto* v : { &section.detectorState[0], &section.detectorState[1], &section.cutState[0], &section.cutState[1] })
            flushTiny (*v);

    meterGainDb = deepest > 1.0e-4f ? -deepest : -1000.0f;
}

void UnmudProcessor::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto m = juce::jmin (buffer.getNumChannels(), numChannels);
    if (! beginBlock (m, n))
        return;

    endBlock (m == 1 ? processOneChannel (buffer.getWritePointer (0), n) : processChannels (buffer, m));
}

void UnmudProcessor::processPair (UnmudProcessor& a, float* channelA, UnmudProcessor& b, float* channelB, int numSamples)
{
    jassert (&a != &b);
    juce::ScopedNoDenormals noDenormals;

    // With one channel each, both take the one-channel loop whenever they work at all.
    const auto runA = a.beginBlock (juce::jmin (1, a.numChannels), numSamples);
    const auto runB = b.beginBlock (juce::jmin (1, b.numChannels), numSamples);

    if (runA && runB)
        processPairLoop (a, channelA, b, channelB, numSamples);
    else if (runA)
        a.endBlock (a.processOneChannel (channelA, numSamples));
    else if (runB)
        b.endBlock (b.processOneChannel (channelB, numSamples));
}

float UnmudProcessor::processChannels (juce::AudioBuffer<float>& buffer, int m) noexcept
{
    // Its ramp steps leave the one-channel loop's plan behind.
    cutPlan.index = cutPlan.planned = 0;

    const auto n = buffer.getNumSamples();
    float* channels[2] {};
    for (int ch = 0; ch < juce::jmin (m, 2); ++ch)
        channels[ch] = buffer.getWritePointer (ch);

    auto deepest = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        auto linked = 0.0f;
        for (int ch = 0; ch < m; ++ch)
        {
            auto& section = sections[(size_t) ch];
            auto* x = ch < 2 ? channels[ch] : buffer.getWritePointer (ch);
            const auto y = std::abs (runBiquad (section.detector, section.detectorState, x[i]));
            const auto e = envelope[(size_t) ch];
            const auto k = y > e ? attackCoeff : releaseCoeff;
            envelope[(size_t) ch] = e * k + (1.0f - k) * y;
            linked = juce::jmax (linked, envelope[(size_t) ch]);
        }
        linkedLevel = linked;

        if (++controlCounter >= controlPeriod)
        {
            controlCounter = 0;
            advanceRamps();
        }

        stepReductionRamps();

        for (int ch = 0; ch < m; ++ch)
        {
            // The design only changes when the reduction moved, so an unchanged one
            // keeps the coefficients it has.
            if (currentReduction[(size_t) ch] != designedReduction[(size_t) ch])
            {
                designCutFilter();
                break;
            }
        }

        for (int ch = 0; ch < m; ++ch)
        {
            auto& section = sections[(size_t) ch];
            auto* x = ch < 2 ? channels[ch] : buffer.getWritePointer (ch);
            appliedReduction[(size_t) ch] = currentReduction[(size_t) ch];
            x[i] = runBiquad (section.cut, section.cutState, x[i]);
            deepest = juce::jmax (deepest, currentReduction[(size_t) ch]);
        }
    }

    return deepest;
}

// The same steps as processChannels for the one channel the processor gives each reducer,
// with the filters, the envelope and the cut's ramp in registers between control ticks,
// and the cuts of a ramp designed ahead (the plan stays in the reducer, outside the loop,
// so that the loop's own values can live in registers; it is laid out so that the designs
// of a whole plan run as vectors).
class UnmudProcessor::OneChannelLoop
{
public:
    static constexpr int maxPlanned = CutPlan::size;

    explicit OneChannelLoop (UnmudProcessor& owner) noexcept
        : u (owner),
          attack (owner.attackCoeff),
          release (owner.releaseCoeff),
          period (owner.controlPeriod),
          counter (owner.controlCounter),
          remaining (owner.reductionRampRemaining),
          step (owner.reductionStep[0]),
          target (owner.targetReduction[0]),
          current (owner.currentReduction[0]),
          designed (owner.designedReduction[0]),
          envelopeLevel (owner.envelope[0]),
          linked (owner.linkedLevel),
          plan (owner.cutPlan),
          planIndex (owner.cutPlan.index),
          planned (owner.cutPlan.planned)
    {
        const auto& section = owner.sections[0];
        std::copy (std::begin (section.detector), std::end (section.detector), detector);
        std::copy (std::begin (section.detectorState), std::end (section.detectorState), detectorState);
        std::copy (std::begin (section.cut), std::end (section.cut), cut);
        std::copy (std::begin (section.cutState), std::end (section.cutState), cutState);
    }

    forcedinline float next (float x) noexcept
    {
        const auto y = std::abs (runBiquad (detector, detectorState, x));
        const auto k = y > envelopeLevel ? attack : release;
        envelopeLevel = envelopeLevel * k + (1.0f - k) * y;
        linked = juce::jmax (0.0f, envelopeLevel);

        if (++counter >= period)
        {
            counter = 0;
            controlTick();
        }

        if (remaining > 0)
        {
            if (planIndex == planned)
                planRamp();

            const auto at = planIndex++;
            current = plan.reduction[at];
            --remaining;

            if (current != designed)
            {
                for (int j = 0; j < 5; ++j)
                    cut[j] = plan.cut[j][at];
                designed = current;
            }
        }
        else if (current != designed)
        {
            u.designCut (current, cut);
            designed = current;
        }

        deepest = juce::jmax (deepest, current);
        return runBiquad (cut, cutState, x);
    }

    // Puts everything back; returns the deepest cut of the run.
    float finish() noexcept
    {
        store();
        u.controlCounter = counter;
        plan.index = planIndex;
        plan.planned = planned;
        u.appliedReduction[0] = current;
        u.designedReduction[0] = designed;

        auto& section = u.sections[0];
        std::copy (cut, cut + 5, section.cut);
        std::copy (detectorState, detectorState + 2, section.detectorState);
        std::copy (cutState, cutState + 2, section.cutState);
        return deepest;
    }

private:
    // The ramp's next steps worked out ahead: each step's reduction as the ramp makes it,
    // and the cut designed for it. The designs of a ramp depend on nothing but the ramp,
    // so they run side by side here instead of one per sample in the signal's path.
    void planRamp() noexcept
    {
        planned = juce::jmin (remaining, maxPlanned);
        auto reduction = current;
        auto left = remaining;
        for (int k = 0; k < planned; ++k)
        {
            reduction += step;
            if (--left == 0)
                reduction = target;
            plan.reduction[k] = reduction;
        }
        for (int k = planned; k < maxPlanned; ++k)
            plan.reduction[k] = 0.0f;

        const auto s = u.omegaSin, c = u.omegaCos;
        for (int k = 0; k < maxPlanned; ++k)
        {
            const auto design = cutDesign (s, c, plan.reduction[k]);
            for (int j = 0; j < 5; ++j)
                plan.cut[j][k] = design.c[j];
        }

        planIndex = 0;
    }

    // What advanceRamps reads and writes goes back before it and is taken up after it.
    void store() noexcept
    {
        u.envelope[0] = envelopeLevel;
        u.linkedLevel = linked;
        u.currentReduction[0] = current;
        u.reductionRampRemaining = remaining;
    }

    void controlTick() noexcept
    {
        store();
        u.advanceRamps();
        remaining = u.reductionRampRemaining;
        step = u.reductionStep[0];
        target = u.targetReduction[0];
        planIndex = planned = 0;
    }


    UnmudProcessor& u;
    const float attack, release;
    const int period;
    int counter, remaining;
    float step, target, current, designed, envelopeLevel, linked, deepest = 0.0f;
    CutPlan& plan;
    int planIndex, planned;
    float detector[5], detectorState[2], cut[5], cutState[2];
};

JOXTRAM_AVX_CLONES float UnmudProcessor::processOneChannel (float* x, int n) noexcept
{
    OneChannelLoop loop (*this);
    for (int i = 0; i < n; ++i)
        x[i] = loop.next (x[i]);
    return loop.finish();
}

// Two reducers' loops side by side: each does its own steps in its own order, only the
// core gets two independent recursions to overlap.
JOXTRAM_AVX_CLONES void UnmudProcessor::processPairLoop (UnmudProcessor& a, float* xa, UnmudProcessor& b, float* xb, int n) noexcept
{
    OneChannelLoop loopA (a), loopB (b);
    for (int i = 0; i < n; ++i)
    {
        xa[i] = loopA.next (xa[i]);
        xb[i] = loopB.next (xb[i]);
    }
    a.endBlock (loopA.finish());
    b.endBlock (loopB.finish());
}
