/*
 * A cabinet equaliser: a high-pass, eight peaking bands and a low-pass, run as second-order
 * sections in a stereo bank and a mono bank that share each design. prepare() sizes the scratch
 * and startOver() sets every filter to pass-through and jumps the glides to the current
 * parameters. process() cuts a block into pieces the scratch can hold, and hands filter state
 * between the banks when the channel count changes. processPiece() then filters in place, or
 * filters a copy while bypassed, or crossfades dry to wet. Before each sub-block of up to 64
 * samples, updateCoefficients() advances the glides and redesigns only the sections whose values
 * moved far enough.
 */
#include "CabEqStage.h"

#include <cmath>

namespace
{
// Designs change at most once per this many samples, so a glide moves the filters in steps of up
// to 64 samples.
constexpr int subBlockSize = 64;

// A second-order pass-through: the filters are second order from the start, so assigning
// a design never changes their order (which would allocate on the audio thread).
const std::array<float, 6> passThrough { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

// In the numeric type T: floats as the bank has always designed them, doubles where floats
// cannot hold the design (AmpDsp::SectionDesign).
template <typename T>
std::array<T, 6> highPassIn (T fs, T frequency)
{
    // Bilinear second-order high-pass with k = tan(pi f / fs), laid out b0, b1, b2, a0 = 1, a1,
    // a2. At 48000 Hz and 80 Hz, k ≈ 0.00524 and d ≈ 0.9926, so b1 ≈ -1.985. Both coefficient sums
    // at z = -1 come to 4d, so the top of the band passes at unity.
    const auto q = T (0.707f), one = T (1), two = T (2);
    const auto k = std::tan (juce::MathConstants<T>::pi * frequency / fs);
    const auto d = one / (one + k / q + k * k);
    return { d, -two * d, d, one, two * d * (k * k - one), d * (one - k / q + k * k) };
}

template <typename T>
std::array<T, 6> lowPassIn (T fs, T frequency)
{
    const auto q = T (0.707f), one = T (1), two = T (2);
    // The low-pass mirrors the high-pass through k = 1 / tan. The b coefficients and the a
    // coefficients each sum to 4d, so DC passes at unity gain.
    const auto k = one / std::tan (juce::MathConstants<T>::pi * frequency / fs);
    const auto d = one / (one + k / q + k * k);
    return { d, two * d, d, one, two * d * (one - k * k), d * (one - k / q + k * k) };
}

std::array<float, 6> designHighPass (float fs, float frequency)
{
    // The generic lambda is instantiated for whatever numeric type design() calls it with, and
    // both arguments are cast to that type first.
    return AmpDsp::SectionDesign::design (fs, [=] (auto zero)
    {
        using T = decltype (zero);
        return highPassIn<T> ((T) fs, (T) frequency);
    });
}

std::array<float, 6> designLowPass (float fs, float frequency)
{
    return AmpDsp::SectionDesign::design (fs, [=] (auto zero)
    {
        using T = decltype (zero);
        return lowPassIn<T> ((T) fs, (T) frequency);
    });
}
} // namespace

// Each row holds a centre frequency and the Q values that bandQ blends between, by the size and
// sign of the gain.
const std::array<CabEqStage::Band, CabEqStage::numBands> CabEqStage::bandTable { {
    { 60.0f, 0.707f, 0.60f, 0.90f },
    { 125.0f, 0.707f, 0.65f, 0.95f },
    { 250.0f, 0.707f, 0.70f, 1.05f },
    { 500.0f, 0.6f, 0.80f, 1.20f },
    { 1000.0f, 0.6f, 0.85f, 1.25f },
    { 2000.0f, 0.6f, 0.90f, 1.22f },
    { 4000.0f, 0.6f, 0.95f, 1.08f },
    { 8000.0f, 0.6f, 1.00f, 0.98f },
} };

CabEqStage::CabEqStage()
{
    // A sentinel far from any real gain, so that the first update finds every band more than 0.02
    // dB off and designs it.
    lastBandGainDesigned.fill (-9999.0f);
}

float CabEqStage::bandQ (int band, float gainDb) noexcept
{
    const auto& b = bandTable[(size_t) band];
    // The Q moves linearly from q0 toward the boost or cut Q as the gain grows, and stops at 12
    // dB. At +6 dB it lies halfway to the boost Q; at -15 dB it is the cut Q exactly.
    const auto t = juce::jlimit (0.0f, 1.0f, std::abs (gainDb) / 12.0f);
    const auto qDir = gainDb >= 0.0f ? b.qBoost : b.qCut;
    return b.q0 + (qDir - b.q0) * t;
}

void CabEqStage::prepare (double fs, int maxBlockSize, bool bypassed)
{
    sampleRate = fs;

    // At least one sample, because process() returns at once when the mono scratch is empty, which
    // is what happens before prepare().
    const auto size = juce::jmax (1, maxBlockSize);
    stereoScratch.setSize (2, size);
    monoScratch.setSize (1, size);

    startOver (bypassed);
}

void CabEqStage::startOver (bool bypassed)
{
    const auto fs = sampleRate;

    // Pass-through is assigned before the state is cleared. Until the first update designs them,
    // the filters leave the signal as it is and stay second order.
    auto prepareFilter = [] (Filter& f)
    {
        f.setDesign (passThrough);
        f.reset();
    };

    for (int ch = 0; ch < 2; ++ch)
    {
        prepareFilter (hpfStereo[(size_t) ch]);
        prepareFilter (lpfStereo[(size_t) ch]);
        for (auto& f : bandStereo[(size_t) ch])
            prepareFilter (f);
    }
    prepareFilter (hpfMono);
    prepareFilter (lpfMono);
    for (auto& f : bandMono)
        prepareFilter (f);
    // With the mono bank marked as current, a first stereo block hands the mono bank's (cleared)
    // state to the left channel.
    stereoPlays = false;

    lastSampleRate = fs;
    // These markers mean nothing is designed yet. Together with the unsettled flag, they keep the
    // next update from returning early and make it design every section.
    lastHpfDesigned = lastLpfDesigned = -1.0f;
    lastBandGainDesigned.fill (-9999.0f);
    coefficientsSettled = false;

    // The glides take 23 ms in samples: at 44100 Hz that is floor(1014.3) = 1014 steps.
    const auto steps = (int) std::floor (0.023 * fs);
    hpfSmoother.reset (steps);
    hpfSmoother.setCurrentAndTargetValue (readRaw (params.hpf, 80.0f));
    lpfSmoother.reset (steps);
    lpfSmoother.setCurrentAndTargetValue (readRaw (params.lpf, 9000.0f));
    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        const auto gain = readRaw (params.bands[i], 0.0f);
        bandGainSmoothers[i].reset (steps);
        bandGainSmoothers[i].setCurrentAndTargetValue (gain);
        bandGainTargets[i] = gain;
    }

    // A set flag makes the next unforced update design, even when no target has moved.
    if (params.dirty != nullptr)
        params.dirty->store (true);

    wetSmoother.reset ((int) std::floor (fs * (double) 0.023f));
    // The wet mix starts where the bypass state puts it, so preparing never fades in or out.
    wetSmoother.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
    wetSmootherReady = true;

    stereoScratch.clear();
    monoScratch.clear();
}

void CabEqStage::resetFilters()
{
    // Both banks lose their state but keep their designs. With the mono bank marked current, the
    // next stereo block starts from silence.
    clearBank (true);
    clearBank (false);
    stereoPlays = false;
}

void CabEqStage::handOver (bool toStereo) noexcept
{
    // Only the two state values move. Every update gives all banks the same design, so the
    // coefficients already match.
    const auto carry = [] (Filter& to, const Filter& from) noexcept
    {
        to.s1 = from.s1;
        to.s2 = from.s2;
    };

    // Mono to stereo: the left channel continues the mono filters and the right one starts from
    // zero.
    if (toStereo)
    {
        clearBank (true);
        carry (hpfStereo[0], hpfMono);
        carry (lpfStereo[0], lpfMono);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            carry (bandStereo[0][b], bandMono[b]);
        clearBank (false);
        return;
    }

    // Stereo to mono: the left channel's state carries on and the right channel's is dropped.
    carry (hpfMono, hpfStereo[0]);
    carry (lpfMono, lpfStereo[0]);
    for (size_t b = 0; b < (size_t) numBands; ++b)
        carry (bandMono[b], bandStereo[0][b]);
    clearBank (true);
}

void CabEqStage::clearBank (bool stereo) noexcept
{
    if (stereo)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            hpfStereo[(size_t) ch].reset();
            lpfStereo[(size_t) ch].reset();
            for (auto& f : bandStereo[(size_t) ch])
                f.reset();
        }
        return;
    }

    hpfMono.reset();
    lpfMono.reset();
    for (auto& f : bandMono)
        f.reset();
}

void CabEqStage::updateCoefficients (int numSamples, bool force)
{
    // An unprepared stage designs at 48000 Hz, so the tangent arguments stay finite.
    const auto fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto hpf = readRaw (params.hpf, 80.0f);
    const auto lpf = readRaw (params.lpf, 9000.0f);

    // A new rate re-times the glides and jumps them to the parameters without gliding, and forces
    // every design.
    if (fs != lastSampleRate)
    {
        lastSampleRate = fs;
        const auto steps = (int) std::floor (0.023 * fs);
        hpfSmoother.reset (steps);
        lpfSmoother.reset (steps);
        for (auto& s : bandGainSmoothers)
            s.reset (steps);
        hpfSmoother.setCurrentAndTargetValue (hpf);
        lpfSmoother.setCurrentAndTargetValue (lpf);
        lastHpfDesigned = lastLpfDesigned = -1.0f;
        lastBandGainDesigned.fill (-9999.0f);
        force = true;
    }

    auto targetChanged = false;
    // The 1e-4 tolerance keeps a value that has not changed from restarting its glide.
    if (std::abs (hpf - hpfSmoother.getTargetValue()) > 1.0e-4f)
    {
        hpfSmoother.setTargetValue (hpf);
        targetChanged = true;
    }
    if (std::abs (lpf - lpfSmoother.getTargetValue()) > 1.0e-4f)
    {
        lpfSmoother.setTargetValue (lpf);
        targetChanged = true;
    }
    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        const auto gain = readRaw (params.bands[i], 0.0f);
        if (std::abs (gain - bandGainTargets[i]) > 1.0e-4f)
        {
            bandGainSmoothers[i].setTargetValue (gain);
            bandGainTargets[i] = gain;
            targetChanged = true;
        }
    }

    if (! force)
    {
        // exchange() clears the flag, so one raised flag buys exactly one design pass.
        const auto dirty = params.dirty != nullptr && params.dirty->exchange (false);

        // Nothing but this function moves the glides or the designs: settled they stay so
        // until a knob moves.
        if (coefficientsSettled && ! dirty && ! targetChanged)
            return;

        auto ramping = hpfSmoother.isSmoothing() || lpfSmoother.isSmoothing();
        for (const auto& s : bandGainSmoothers)
            ramping = ramping || s.isSmoothing();

        // A glide ends between two sub-blocks, after the last design took a value from
        // before its end: the settled value still needs its own design.
        auto lagging = std::abs (hpfSmoother.getCurrentValue() - lastHpfDesigned) > 0.25f
                       || std::abs (lpfSmoother.getCurrentValue() - lastLpfDesigned) > 0.25f;
        for (size_t i = 0; i < (size_t) numBands; ++i)
            lagging = lagging || std::abs (bandGainSmoothers[i].getCurrentValue() - lastBandGainDesigned[i]) > 0.02f;

        if (! dirty && ! ramping && ! targetChanged && ! lagging)
        {
            // Once settled, later calls return at the first test without reading the smoothers,
            // until something moves.
            coefficientsSettled = true;
            return;
        }
    }
    coefficientsSettled = false;

    // One value per sub-block is taken for the design, and skip() advances the rest, so the glide
    // keeps its length in samples. With a 64-sample sub-block, that is one getNextValue and
    // skip(63).
    const auto hp = hpfSmoother.getNextValue();
    const auto lp = lpfSmoother.getNextValue();
    if (numSamples > 1)
    {
        hpfSmoother.skip (numSamples - 1);
        lpfSmoother.skip (numSamples - 1);
    }

    const auto rate = (float) fs;
    // Corner and centre frequencies stay below 0.45 fs, so tan(pi f / fs) stays finite. At 48000
    // Hz the limit is 21600 Hz.
    const auto nyquistGuard = 0.45f * rate;
    // At 48000 Hz, 0.45 fs gives 21600 Hz, so the ceiling is 18000. At 2000 Hz the ceiling is 900,
    // and the 1000 Hz floor yields to it.
    const auto lpCeiling = juce::jmin (0.5f * 0.9f * rate, 18000.0f);
    // The 1000 Hz floor only gives way at rates where it would sit above the ceiling.
    const auto lpCorner = juce::jmin (lpCeiling, lp < 1000.0f ? 1000.0f : lp);

    // The stored value is the unclamped glide value, so the lagging test above compares like with
    // like.
    if (force || std::abs (hp - lastHpfDesigned) > 0.25f)
    {
        const auto c = designHighPass (rate, juce::jmin (hp, nyquistGuard));
        for (auto* f : { &hpfStereo[0], &hpfStereo[1], &hpfMono })
            f->setDesign (c);
        lastHpfDesigned = hp;
    }

    if (force || std::abs (lp - lastLpfDesigned) > 0.25f)
    {
        const auto c = designLowPass (rate, lpCorner);
        for (auto* f : { &lpfStereo[0], &lpfStereo[1], &lpfMono })
            f->setDesign (c);
        lastLpfDesigned = lp;
    }

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        auto& smoother = bandGainSmoothers[i];
        const auto g = smoother.getNextValue();

        if (force || std::abs (g - lastBandGainDesigned[i]) > 0.02f)
        {
            // A gain of -100 dB or less means silence; the smallest positive factor keeps
            // the design finite.
            const auto gainFactor = g > -100.0f ? std::pow (10.0f, 0.05f * g) : 1.0e-5f;
            // Bands above the guard sit at it: at a 16000 Hz rate, the 8000 Hz band is centred at
            // 7200 Hz.
            const auto centre = juce::jmin (bandTable[i].centre, nyquistGuard);
            const auto q = bandQ ((int) i, g);
            const auto c = AmpDsp::SectionDesign::design (fs, [&] (auto zero)
            {
                return AmpDsp::SectionDesign::Designs<decltype (zero)>::makePeakFilter (fs, centre, q, gainFactor);
            });
            for (auto* f : { &bandStereo[0][i], &bandStereo[1][i], &bandMono[i] })
                f->setDesign (c);
            lastBandGainDesigned[i] = g;
        }

        // Each band's glide advances by the whole sub-block, whether or not it was redesigned.
        if (numSamples > 1)
            smoother.skip (numSamples - 1);
    }
}

void CabEqStage::settle() noexcept
{
    hpfSmoother.setCurrentAndTargetValue (readRaw (params.hpf, 80.0f));
    lpfSmoother.setCurrentAndTargetValue (readRaw (params.lpf, 9000.0f));
    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        const auto gain = readRaw (params.bands[i], 0.0f);
        bandGainSmoothers[i].setCurrentAndTargetValue (gain);
        bandGainTargets[i] = gain;
    }

    lastHpfDesigned = lastLpfDesigned = -1.0f;
    lastBandGainDesigned.fill (-9999.0f);
    coefficientsSettled = false;
}

JOXTRAM_AVX_CLONES void CabEqStage::processSubBlockStereo (juce::AudioBuffer<float>& target, int n)
{
    // Both channels' banks as one wavefront of twenty lanes: the high-pass, the bands in
    // ascending order and the low-pass, left and right side by side.
    std::array<Filter*, 20> lanes {};
    // Lane layout: the high-pass at 0 and 1, band b at 2(b+1) and 2(b+1)+1 (band 7 at 16 and 17),
    // and the low-pass at 18 and 19. Left lanes are even and right lanes odd.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        lanes[ch] = &hpfStereo[ch];
        for (size_t b = 0; b < (size_t) numBands; ++b)
            lanes[2 * (b + 1) + ch] = &bandStereo[ch][b];
        lanes[18 + ch] = &lpfStereo[ch];
    }

    for (int start = 0; start < n; start += subBlockSize)
    {
        const auto m = juce::jmin (subBlockSize, n - start);
        // The coefficients are brought up to date before each sub-block, so a glide advances at
        // most 64 samples between designs.
        updateCoefficients (m, false);
        float* const channels[] = { target.getWritePointer (0) + start, target.getWritePointer (1) + start };
        AmpDsp::processWavefront<5, 2> (lanes, channels, m);
    }
}

JOXTRAM_AVX_CLONES void CabEqStage::processSubBlockMono (juce::AudioBuffer<float>& target, int n)
{
    // Ten filters on twelve lanes; the last two pass their input on.
    std::array<Filter*, 12> lanes {};
    lanes[0] = &hpfMono;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        lanes[b + 1] = &bandMono[b];
    lanes[9] = &lpfMono;

    for (int start = 0; start < n; start += subBlockSize)
    {
        const auto m = juce::jmin (subBlockSize, n - start);
        updateCoefficients (m, false);
        AmpDsp::processWavefront<3> (lanes, target.getWritePointer (0) + start, m);
    }
}

void CabEqStage::process (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels)
{
    if (numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    juce::ScopedNoDenormals noDenormals;
    // The capacity is the prepared block size, and zero means prepare() has not run.
    const auto capacity = monoScratch.getNumSamples();
    if (capacity <= 0)
        return;

    // Anything but two requested channels in a buffer that holds them is processed in mono, on
    // channel 0 only.
    const auto stereo = numChannels == 2 && buffer.getNumChannels() >= 2;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    // The state is handed over before any filtering, so the filters continue across the switch
    // instead of restarting.
    if (stereo != stereoPlays)
    {
        handOver (stereo);
        stereoPlays = stereo;
    }

    if (numSamples <= capacity)
    {
        processPiece (buffer, numSamples, stereo);
        return;
    }

    // Longer than prepared: the same work in pieces the scratch can hold.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const auto length = juce::jmin (capacity, numSamples - offset);
        // The view points into the same channel data at the offset, so the pieces filter in place.
        // With capacity 512, a 1200-sample block runs as 512, 512 and 176.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), stereo ? 2 : 1, offset, length);
        processPiece (view, length, stereo);
    }
}

void CabEqStage::processPiece (juce::AudioBuffer<float>& buffer, int n, bool stereo)
{
    const auto channels = stereo ? 2 : 1;
    auto& scratch = stereo ? stereoScratch : monoScratch;

    auto runLoop = [this, stereo, n] (juce::AudioBuffer<float>& target)
    {
        if (stereo)
            processSubBlockStereo (target, n);
        else
            processSubBlockMono (target, n);
    };

    auto copyToScratch = [&]
    {
        for (int ch = 0; ch < channels; ++ch)
            scratch.copyFrom (ch, 0, buffer, ch, 0, n);
    };

    if (! wetSmoother.isSmoothing())
    {
        if (wetSmoother.getTargetValue() <= 0.5f)
        {
            // Bypassed: the filters keep running on a copy so that switching back on
            // starts from a settled state; the signal itself stays untouched.
            if (buffer.hasBeenCleared())
            {
                // A buffer that is already clear needs no copy. The scratch is cleared only if it
                // is not yet, and the filters then run on silence.
                if (! scratch.hasBeenCleared())
                    scratch.clear();
            }
            else
            {
                copyToScratch();
            }
            runLoop (scratch);
        }
        else
        {
            runLoop (buffer);
        }
        return;
    }

    // The dry copy is taken before filtering in place, and the loop mixes dry + (wet - dry) * w.
    copyToScratch();
    runLoop (buffer);

    std::array<float*, 2> out { buffer.getWritePointer (0), stereo ? buffer.getWritePointer (1) : nullptr };
    std::array<const float*, 2> dry { scratch.getReadPointer (0), stereo ? scratch.getReadPointer (1) : nullptr };

    for (int j = 0; j < n; ++j)
    {
        // The mix advances once per sample, and both channels share the same value.
        const auto w = wetSmoother.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            out[(size_t) ch][j] = (out[(size_t) ch][j] - dry[(size_t) ch][j]) * w + dry[(size_t) ch][j];
    }
}
