/*
 * Output-stage guards and meters. sanitizeOutputBuffer clamps each sample in range through
 * sanitizeOutputSample. SafetyLimiter keeps one gain per channel that process pulls down at once
 * to hold peaks at ceiling(), then lets recover by a one-pole release. updatePeakMeter folds a
 * block's peak into a decaying follower and a 0..1 meter position. HostTempoSmoother turns the
 * host's reported tempo into a linear glide. After SafetyLimiter::release the gain vector is
 * empty, so process limits no channel until the next prepare.
 */
#include "OutputSafety.h"
#include "AmpDsp.h"

#include <cmath>
#include <iterator>

// Branch-free, so that it runs as vectors.
JOXTRAM_AVX_CLONES void sanitizeOutputBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Both bounds are clamped to the buffer, so a caller may ask for more channels or samples than
    // it holds.
    const auto c = juce::jmin (numChannels, buffer.getNumChannels());
    const auto m = juce::jmin (numSamples, buffer.getNumSamples());

    for (int ch = 0; ch < c; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < m; ++i)
            data[i] = sanitizeOutputSample (data[i]);
    }
}

float SafetyLimiter::ceiling() noexcept
{
    // Computed once on first use. 20·log10 of 10^-0.0005 is −0.01 dB, the level the limiter's
    // gains hold peaks to.
    static const float value = std::pow (10.0f, -0.0005f);
    return value;
}

float SafetyLimiter::clip() noexcept
{
    // 10^-0.00015 is −0.003 dB, a hair above the ceiling. The step's last line clamps its output
    // there.
    static const float value = std::pow (10.0f, -0.00015f);
    return value;
}

void SafetyLimiter::prepare (double sampleRate, int numOutputChannels, bool engaged)
{
    // At least two gains, so a pair exists even for a mono output. assign allocates; startOver is
    // the non-allocating counterpart.
    limiterGains.assign ((size_t) juce::jmax (2, numOutputChannels), 1.0f);
    // r = exp(−1/(fs·0.15)). At 48 kHz, fs·0.15 = 7200 and r ≈ 0.999861, so a gain closes about
    // 63% of its gap to the target in 0.15 s.
    limiterRelease = (float) std::exp (-1.0 / (sampleRate * (double) 0.15f));
    startOver (sampleRate, engaged);
}

void SafetyLimiter::startOver (double sampleRate, bool engaged) noexcept
{
    resetGains();
    // floor(fs·0.023) steps, which is 1104 at 48 kHz.
    limiterMix.reset ((int) std::floor (sampleRate * (double) 0.023f));
    // Rests at 1 when engaged and 0 otherwise, with no ramp from the old value.
    limiterMix.setCurrentAndTargetValue (engaged ? 1.0f : 0.0f);
    limiterMixReady = true;
}

void SafetyLimiter::release()
{
    limiterGains.clear();
}

void SafetyLimiter::resetGains() noexcept
{
    std::fill (limiterGains.begin(), limiterGains.end(), 1.0f);
}

namespace
{
// One sample through one channel's limiter with its gain g.
struct LimiterStep
{
    float ceil, clipLevel, r;

    forcedinline float operator() (float x, float& g) const noexcept
    {
        // A NaN or infinite input leaves as 0 and reopens the gain to 1, so nothing non-finite
        // enters the gain's recursion.
        if (! std::isfinite (x))
        {
            g = 1.0f;
            return 0.0f;
        }

        // Clamped to ±32, the bound sanitizeOutputSample treats as absurd, so the target stays at
        // or above ceil/32.
        const auto xc = juce::jlimit (-32.0f, 32.0f, x);
        const auto magnitude = std::abs (xc);
        // ceil / magnitude above the ceiling and 1 below it, without a branch (1e-12 lies
        // far below the ceiling).
        auto target = ceil / juce::jmax (magnitude, ceil);
        if (! std::isfinite (target))
            target = 1.0f;

        // Instant attack: a target below the gain is taken at once. Otherwise g moves toward it by
        // the one-pole release. With r = 0.9999, g = 0.5 and target 1, g becomes 0.0001 + 0.49995
        // = 0.50005.
        const auto released = (1.0f - r) * target + r * g;
        g = g > target ? target : released;

        if (! std::isfinite (g))
            g = 1.0f;

        return juce::jlimit (-clipLevel, clipLevel, xc * g);
    }
};
} // namespace

JOXTRAM_AVX_CLONES void SafetyLimiter::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // The constants are read once per block, so the per-sample step carries only x and g.
    const LimiterStep step { ceiling(), clip(), limiterRelease };
    // Channels beyond the gain vector are left as they are.
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels(), (int) limiterGains.size());
    const auto samples = juce::jmin (numSamples, buffer.getNumSamples());

    int ch = 0;

    // Two channels in one loop: each gain's recursion waits on its previous sample, and
    // two of them overlap. Channels that share their data run one after the other.
    for (; ch + 1 < channels; ch += 2)
    {
        auto* left = buffer.getWritePointer (ch);
        auto* right = buffer.getWritePointer (ch + 1);
        // From this pair on, every remaining channel goes through the single-channel loop below.
        if (left == right)
            break;

        // Gains live in locals through the block and are written back at its end, so each
        // channel's recursion carries across blocks.
        auto gl = limiterGains[(size_t) ch];
        auto gr = limiterGains[(size_t) ch + 1];
        for (int i = 0; i < samples; ++i)
        {
            left[i] = step (left[i], gl);
            right[i] = step (right[i], gr);
        }
        limiterGains[(size_t) ch] = gl;
        limiterGains[(size_t) ch + 1] = gr;
    }

    for (; ch < channels; ++ch)
    {
        auto g = limiterGains[(size_t) ch];
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < samples; ++i)
            data[i] = step (data[i], g);
        limiterGains[(size_t) ch] = g;
    }
}

namespace
{
// The largest magnitude that is a number, from `from` up. NaNs never win a comparison, and
// the maximum of numbers does not depend on their order: eight running maxima side by side
// (which run as one vector) end at the value a single one reaches.
JOXTRAM_AVX_CLONES float peakOf (const float* data, int n, float from) noexcept
{
    float lanes[8];
    std::fill (std::begin (lanes), std::end (lanes), from);

    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        for (int l = 0; l < 8; ++l)
        {
            const auto a = std::abs (data[i + l]);
            lanes[l] = lanes[l] < a ? a : lanes[l];
        }
    }

    auto result = from;
    for (const auto v : lanes)
        result = juce::jmax (result, v);
    for (; i < n; ++i)
        result = juce::jmax (result, std::abs (data[i]));
    return result;
}
} // namespace

float updatePeakMeter (std::atomic<float>& peak, std::atomic<float>& meterLevel,
                       const juce::AudioBuffer<float>& buffer, double sampleRate,
                       int numSamples, float offsetDb, float* blockPeakOut) noexcept
{
    // Each channel's scan starts from the running peak, so blockPeak ends as the largest finite
    // magnitude over every channel.
    auto blockPeak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        blockPeak = peakOf (buffer.getReadPointer (ch), buffer.getNumSamples(), blockPeak);
    if (blockPeakOut != nullptr)
        *blockPeakOut = blockPeak;

    // t is the block's length in seconds and c = exp(−t/0.1). At 48 kHz with 480 samples, t = 0.01
    // and c ≈ 0.905, so the held peak keeps about 90% of its lead over the block's peak.
    const auto t = sampleRate > 1.0 ? (double) numSamples / sampleRate : 0.0;
    const auto c = (float) std::exp (-t / (double) 0.1f);

    auto p = peak.load (std::memory_order_relaxed);
    if (blockPeak >= p)
        p = blockPeak;
    else
        p = (1.0f - c) * blockPeak + c * p;
    peak.store (p, std::memory_order_relaxed);

    // The 1e-7 floor keeps log10 finite (−140 dB before the offset). The position maps −60..0 dB
    // to 0..1; for example, −12 dB gives 0.8.
    const auto dB = 20.0f * std::log10 (juce::jmax (1.0e-7f, p)) + offsetDb;
    const auto level = (juce::jlimit (-60.0f, 0.0f, dB) + 60.0f) / 60.0f;
    meterLevel.store (level, std::memory_order_relaxed);
    return level;
}

float levelToMeterPosition (float level) noexcept
{
    // The same 60 dB mapping without an offset. Level 0.5 is about −6.02 dB, which gives position
    // ≈ 0.9.
    return (juce::jlimit (-60.0f, 0.0f, 20.0f * std::log10 (juce::jmax (1.0e-7f, level))) + 60.0f) / 60.0f;
}

int HostTempoSmoother::rampLengthFor (double sampleRate) noexcept
{
    // A 0.3 s glide is 14400 samples at 48 kHz.
    return (int) std::floor (sampleRate * (double) 0.3f);
}

void HostTempoSmoother::prepare (double sampleRate)
{
    hostTempo.reset (rampLengthFor (sampleRate));
    // The glide stands at the last reported tempo, or at 120 after a release.
    hostTempo.setCurrentAndTargetValue (lastHostBpm);
    hostTempoReady = true;
    // Cleared, so follow takes the first usable tempo after this preparation at once rather than
    // gliding to it.
    hostReported = false;
}

void HostTempoSmoother::release() noexcept
{
    hostTempoReady = false;
    hostReported = false;
    lastHostBpm = 120.0f;
}

void HostTempoSmoother::follow (juce::Optional<double> reportedBpm, double preparedSampleRate) noexcept
{
    auto reported = false;
    // A missing, non-finite or ≤1 bpm report leaves lastHostBpm unchanged and counts as no report.
    if (reportedBpm)
    {
        const auto value = (float) *reportedBpm;
        if (std::isfinite (value) && value > 1.0f)
        {
            lastHostBpm = value;
            reported = true;
        }
    }

    const float bpm = lastHostBpm.load (std::memory_order_relaxed);
    const auto t = bpm > 1.0f ? bpm : 120.0f;

    // The glide jumps instead of gliding when it was never set up, or for the first usable report
    // since preparation. Later reports glide.
    if (! hostTempoReady || (reported && ! hostReported))
    {
        // A follow before any prepare sizes the ramp itself, from the prepared rate or else from
        // 44.1 kHz.
        if (! hostTempoReady)
            hostTempo.reset (rampLengthFor (preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0));
        hostTempo.setCurrentAndTargetValue (t);
        hostTempoReady = true;
        // Set only when this block brought a usable tempo. An unprepared jump without a report
        // leaves it false, so the first real report still jumps.
        hostReported = hostReported || reported;
        return;
    }

    hostTempo.setTargetValue (t);
}

void HostTempoSmoother::settle() noexcept
{
    hostTempo.setCurrentAndTargetValue (hostTempo.getTargetValue());
}

float HostTempoSmoother::advance (int numSamples) noexcept
{
    // Before any preparation or follow there is no glide, so the raw last tempo is returned.
    if (! hostTempoReady)
        return lastHostBpm;
    if (numSamples <= 0)
        return hostTempo.getCurrentValue();

    // The value for the block's first sample is returned. skip then moves the ramp over the other
    // numSamples−1, so the next call starts numSamples further on.
    const auto v = hostTempo.getNextValue();
    if (numSamples > 1)
        hostTempo.skip (numSamples - 1);
    return v;
}
