/*
 * Pitch tracking for a tuner: one thread pushes samples into TunerSampleFifo, a lock-free ring
 * with one writer and one reader, and TunerEngine's thread pops them on its own schedule. Popped
 * samples are decimated when the input rate exceeds 96 kHz, then filtered as they arrive into four
 * aligned windows of 2560 samples, which slide by a hop of 384. Each full window gets one
 * analysis: the level, a YIN estimate (checked against an FFT harmonic score in fast mode), a note
 * confirmed through four-analysis histories, a median and a smoother for the cents, and a drift
 * rule for moving to a neighbour note. The result goes to TunerSharedState. prepare() must run
 * before processAvailable() does any work, and only the engine thread touches the note state; the
 * reference pitch and the mode are atomics read once per analysis.
 */
#include "TunerEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// The decimation factor is the smallest one that brings the rate to this or below: 192000 gives 2
// (96000), and 176400 gives ceil(1.8375) = 2 (88200).
constexpr double highestAnalysisRate = 96000.0;
// Sets the longest YIN lag, floor(fs / 41): 1170 samples at 48 kHz.
constexpr double lowestPitchHz = 41.0;

// round() with halves away from zero, to whole samples.
int roundSamples (double x) noexcept
{
    return (int) std::round (x);
}

// Sample counters saturate instead of wrapping when the tuner stays open for hours.
void advance (int& counter, int hop) noexcept
{
    // Assumes hop is not negative; comparing against INT_MAX - hop avoids the signed overflow that
    // counter + hop would cause.
    counter = counter > INT_MAX - hop ? INT_MAX : counter + hop;
}

void countDown (int& counter, int hop) noexcept
{
    // The timers stop at zero, so the tests for == 0 in followNoteChange and driftToNeighbour mean
    // the timer has run out.
    counter = juce::jmax (0, counter - hop);
}

// Three of the last four analyses were strongly clear.
bool isConfirmed (int history) noexcept
{
    // The history is a four-bit shift register with the newest analysis in bit 0 (see
    // trackContender); these five values are exactly the ones with at least three bits set.
    return history == 7 || history == 11 || history == 13 || history == 14 || history == 15;
}

// Vertex of the parabola through (-1, a), (0, b), (1, c), as an offset from the middle.
double parabolicOffset (double a, double b, double c) noexcept
{
    // e is the curvature. A near-flat triple returns no shift, and the clamp keeps the vertex
    // within half a step. Example: a = 0.3, b = 0.1, c = 0.2 gives e = -0.3 and an offset of -0.1
    // / -0.6 = +0.167, toward the lower side.
    const auto e = 2.0 * b - a - c;
    if (std::abs (2.0 * e) <= 1.0e-9)
        return 0.0;
    return juce::jlimit (-0.5, 0.5, (c - a) / (2.0 * e));
}

// The entry at position index once the first count entries (at most three) are sorted.
float sortedAt (std::array<float, 3> values, int count, int index) noexcept
{
    // Insertion sort on the by-value copy, so the caller's ring keeps its order. Example: {5, 1,
    // 3}, count 3, index 1 gives 3.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && values[(size_t) j] < values[(size_t) (j - 1)]; --j)
            std::swap (values[(size_t) j], values[(size_t) (j - 1)]);
    return values[(size_t) index];
}

void snapToZero (float& x) noexcept
{
    // The test is written as a negation so that NaN, for which both comparisons are false, is also
    // set to zero along with values too small to matter.
    if (! (x < -1.0e-8f || x > 1.0e-8f))
        x = 0.0f;
}

float clamp01 (double x) noexcept
{
    return (float) juce::jlimit (0.0, 1.0, x);
}

// A design frequency at or above 0.45 x the rate is pulled down to it.
float designFrequency (double hz, double fs) noexcept
{
    return (float) juce::jmin (hz, 0.45 * fs);
}

void setPassThrough (juce::dsp::IIR::Filter<float>& filter)
{
    // Gives the filter its own coefficient object (b0 = a0 = 1, so the output equals the input),
    // which assignDesign then overwrites in place.
    filter.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    filter.reset();
}

// Copies the design's values into the filter's existing coefficient object, so the filter must
// already hold one (setPassThrough). The reset clears the old design's state.
void assignDesign (juce::dsp::IIR::Filter<float>& filter, const juce::dsp::IIR::Coefficients<float>::Ptr& design)
{
    *filter.coefficients = *design;
    filter.reset();
}
} // namespace

//==============================================================================
TunerSampleFifo::TunerSampleFifo (int capacitySamples)
    : capacity (juce::jmax (0, capacitySamples)),
      buffer ((size_t) juce::jmax (0, capacitySamples), 0.0f)
{
}

// One slot is always left empty so that readIndex == writeIndex means empty: a capacity of c holds
// at most c - 1 samples. Samples that do not fit are dropped and counted, and any partial write is
// counted as one overflow event.
void TunerSampleFifo::push (const float* samples, int n) noexcept
{
    if (samples == nullptr || n <= 0)
        return;

    // With no storage, every pushed sample counts as dropped.
    if (capacity <= 0)
    {
        droppedSamples.fetch_add (n, std::memory_order_relaxed);
        overflowEvents.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // The acquire pairs with pop's release store, so the reader has finished copying out of the
    // slots before they are reused.
    const auto r = readIndex.load (std::memory_order_acquire);
    const auto w = writeIndex.load (std::memory_order_relaxed);
    // Example: capacity 8, r = 2, w = 5 gives 2 - 5 + 8 = 5 free slots, of which at most 4 are
    // written. When w == r (empty), capacity - 1 slots can be written.
    const auto freeSlots = r - w + (w >= r ? capacity : 0);
    const auto k = juce::jmin (freeSlots - 1, n);

    if (k > 0)
    {
        // The copy wraps in two parts. Example: capacity 8, w = 6, k = 4 fills slots 6 and 7, then
        // slots 0 and 1, and writeIndex becomes (6 + 4) % 8 = 2.
        const auto first = juce::jmin (k, capacity - w);
        std::memcpy (buffer.data() + w, samples, (size_t) first * sizeof (float));
        if (k > first)
            std::memcpy (buffer.data(), samples + first, (size_t) (k - first) * sizeof (float));

        // The release store makes the copied samples visible before the reader can see the new
        // index.
        writeIndex.store ((w + k) % capacity, std::memory_order_release);
    }

    // k is never negative here, since freeSlots is at least 1.
    if (k < n)
    {
        droppedSamples.fetch_add (n - juce::jmax (0, k), std::memory_order_relaxed);
        overflowEvents.fetch_add (1, std::memory_order_relaxed);
    }
}

// The mirror of push: the acquire on writeIndex ensures the samples are present before they are
// copied, and the copy wraps at the end of the buffer in the same way.
int TunerSampleFifo::pop (float* destination, int maxSamples) noexcept
{
    if (destination == nullptr || maxSamples <= 0 || capacity <= 0)
        return 0;

    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto r = readIndex.load (std::memory_order_relaxed);
    // The count of ready samples, adding the capacity when the write position has wrapped past the
    // read position.
    const auto available = w - r + (w < r ? capacity : 0);
    const auto k = juce::jmin (available, maxSamples);

    if (k <= 0)
        return 0;

    const auto first = juce::jmin (k, capacity - r);
    std::memcpy (destination, buffer.data() + r, (size_t) first * sizeof (float));
    if (k > first)
        std::memcpy (destination + first, buffer.data(), (size_t) (k - first) * sizeof (float));

    // Released only after the copy, so push cannot overwrite samples that are still being read.
    readIndex.store ((r + k) % capacity, std::memory_order_release);
    return k;
}

// A snapshot only; either side may move the indices right after the loads.
int TunerSampleFifo::getNumReady() const noexcept
{
    if (capacity <= 0)
        return 0;

    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto r = readIndex.load (std::memory_order_acquire);
    return w - r + (w < r ? capacity : 0);
}

//==============================================================================
TunerEngine::TunerEngine (TunerSampleFifo* f, TunerSharedState* s)
    : juce::Thread ("TunerEngine"), fifo (f), sharedState (s)
{
    resetNoteState();
}

TunerEngine::~TunerEngine()
{
    // Ask the loop to stop and wake it, then wait up to a second; run() sleeps only 2 ms at a
    // time, so it sees the request quickly.
    signalThreadShouldExit();
    notify();
    stopThread (1000);
}

void TunerEngine::prepare (double newSampleRate)
{
    // A rate that is not positive or not finite falls back to 44100.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;
    // The small subtraction keeps exact multiples from rounding up: 96000 gives 1, not 2; 44100
    // gives ceil(0.459) = 1.
    decimationFactor = juce::jmax (1, (int) std::ceil (sampleRate / highestAnalysisRate - 1.0e-9));
    analysisRate = sampleRate / decimationFactor;
    const auto fs = analysisRate;

    // At 48 kHz the window is about 53 ms and the hop 8 ms, so successive windows overlap by 2176
    // samples.
    windowSize = 2560;
    hopSize = 384;
    dcBlockerIn = 0.0f;
    dcBlockerOut = 0.0f;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // Every filter needs its own coefficient object before assignDesign copies a design into it.
    for (auto* filter : { &highPass23, &lowPass3000, &lowPass3600, &decimationLowPass1, &decimationLowPass2 })
        setPassThrough (*filter);

    assignDesign (highPass23, Coefficients::makeHighPass (fs, designFrequency (23.0, fs)));
    assignDesign (lowPass3000, Coefficients::makeLowPass (fs, designFrequency (3000.0, fs)));
    assignDesign (lowPass3600, Coefficients::makeLowPass (fs, designFrequency (3600.0, fs)));

    // Flat through the audible band, well down by the folding frequency.
    const auto antiAliasHz = (float) juce::jmin (20000.0, 0.4 * fs);
    // These two biquads run at the input rate, before decimation. Q = 0.5412 and 1.3066 are the
    // section Qs of a fourth-order Butterworth cascade. fillWindow skips them when the factor is
    // 1.
    assignDesign (decimationLowPass1, Coefficients::makeLowPass (sampleRate, antiAliasHz, 0.54119610f));
    assignDesign (decimationLowPass2, Coefficients::makeLowPass (sampleRate, antiAliasHz, 1.30656296f));
    decimationPhase = 0;
    // Large enough for the largest pop: a whole window's worth of input at the decimation factor.
    decimationInput.assign ((size_t) (windowSize * decimationFactor), 0.0f);

    rawWork.assign ((size_t) windowSize, 0.0f);
    lowPass3000Work.assign ((size_t) windowSize, 0.0f);
    lowPass3600Work.assign ((size_t) windowSize, 0.0f);
    yinSignal.assign ((size_t) windowSize, 0.0);
    yinDifference.assign ((size_t) windowSize, 0.0f);
    yinCmnd.assign ((size_t) windowSize, 0.0f);
    fftInput.assign ((size_t) windowSize, 0.0f);

    // The smallest power of two not below the window: 2560 gives order 12 and size 4096, so the
    // window is zero-padded.
    fftOrder = 0;
    while ((1 << fftOrder) < windowSize)
        ++fftOrder;
    fftSize = 1 << fftOrder;
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    // JUCE's frequency-only transform works in place on a buffer twice the FFT size.
    fftBuffer.assign ((size_t) (2 * fftSize), 0.0f);
    fftScores.assign ((size_t) (fftSize / 2 + 1), 0.0f);

    hannWindow.resize ((size_t) windowSize);
    // A symmetric Hann window (the denominator is windowSize - 1); a one-sample window would
    // otherwise divide by zero.
    for (int i = 0; i < windowSize; ++i)
        hannWindow[(size_t) i] = windowSize == 1 ? 1.0f
                                                 : (float) (0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / (windowSize - 1))));

    for (auto* w : { &window, &highPassedWindow, &lowPass3000Window, &lowPass3600Window })
        w->assign ((size_t) windowSize, 0.0f);
    windowFill = 0;
    // prepare() starts the drop and overflow counts afresh.
    if (fifo != nullptr)
    {
        fifo->droppedSamples.store (0);
        fifo->overflowEvents.store (0);
    }

    // One-pole coefficients per hop, exp(-hop seconds / time constant). At 48 kHz, h = 0.008 s, so
    // the normal fast coefficient is exp(-0.008 / 0.14) ≈ 0.9445 and the normal slow one ≈ 0.9751.
    const auto h = hopSize / fs;
    fastModeFastCoeff = (float) std::exp (-h / 0.127);
    fastModeSlowCoeff = (float) std::exp (-h / 0.288);
    normalFastCoeff = (float) std::exp (-h / 0.14);
    normalSlowCoeff = (float) std::exp (-h / 0.317);

    // 55 ms, or 2640 samples at 48 kHz.
    normalHoldSamples = roundSamples (0.055 * fs);
    resetNoteState();
    // Set last: processAvailable() does nothing until every buffer and filter above is ready.
    prepared = true;
}

// Clears everything, including the cents ring's contents and the shown cents.
void TunerEngine::resetNoteState() noexcept
{
    silenceTime = 0;
    lockedNote = candidateNote = pendingNote = -1;
    candidateHistory = pendingHistory = 0;
    candidateTime = pendingTime = lockHold = driftTime = driftCooldown = 0;
    timeOnLockedNote = glideCountdown = unpitchedTime = 0;

    centsSmootherReady = false;
    smoothedCents = displayedCents = 0.0f;
    centsRing.fill (0.0f);
    centsRingIndex = centsRingCount = 0;
    midRing.fill (0.0f);
    midRingIndex = midRingCount = 0;

    lastValidResult = {};
    holdRemaining = 0;
}

// Clears the lock, the contenders, the timers and the second median. Unlike resetNoteState, it
// leaves displayedCents and the five-entry cents ring as they are.
void TunerEngine::resetTracking()
{
    centsSmootherReady = false;
    smoothedCents = 0.0f;
    silenceTime = 0;
    unpitchedTime = 0;
    holdRemaining = 0;
    lockedNote = -1;
    candidateNote = -1;
    candidateHistory = 0;
    candidateTime = 0;
    clearPending();
    lockHold = driftTime = driftCooldown = timeOnLockedNote = glideCountdown = 0;
    midRingIndex = midRingCount = 0;
    lastValidResult = {};
}

void TunerEngine::clearPending() noexcept
{
    pendingNote = -1;
    pendingHistory = 0;
    pendingTime = 0;
}

void TunerEngine::restartCentsTracking() noexcept
{
    centsSmootherReady = false;
    smoothedCents = 0.0f;
    centsRingIndex = centsRingCount = 0;
    midRingIndex = midRingCount = 0;
}

// A different note restarts the contender's history and time. Example: history 0b0110 followed by
// a strong reading gives 0b1101 = 13, which counts as confirmed.
void TunerEngine::trackContender (int& contender, int& history, int& time, int note, bool strong, int hop) noexcept
{
    if (note != contender)
    {
        contender = note;
        history = 0;
        time = 0;
    }

    history = ((history * 2) & 15) | (strong ? 1 : 0);
    advance (time, hop);
}

// The hold, counted in samples at the analysis rate, keeps followNoteChange from switching away
// straight after a lock. The cents tracking starts over, so the next alignedCents call sees
// nothing held.
void TunerEngine::lockOnto (int note, double holdSeconds, double frequency, double ref) noexcept
{
    lockedNote = note;
    clearPending();
    lockHold = roundSamples (analysisRate * holdSeconds);
    driftTime = driftCooldown = timeOnLockedNote = glideCountdown = 0;
    restartCentsTracking();
    displayedCents = (float) centsAgainst (frequency, note, ref);
}

// pendingNote is not cleared here; followUnpitched, the one caller, clears it first.
void TunerEngine::forgetNote() noexcept
{
    lockedNote = candidateNote = -1;
    centsRingCount = 0;
    holdRemaining = 0;
    candidateHistory = candidateTime = 0;
    lockHold = 0;
    lastValidResult = {};
}

//==============================================================================
void TunerEngine::run()
{
    // Sleeps only when a call produced no analysis, even if it consumed samples toward a window.
    while (! threadShouldExit())
        if (processAvailable() == 0)
            juce::Thread::sleep (2);
}

int TunerEngine::processAvailable()
{
    if (! prepared || fifo == nullptr)
        return 0;

    // Keeps denormals out of the filters and the YIN sums for the whole batch.
    juce::ScopedNoDenormals noDenormals;
    int analyses = 0;

    while (! threadShouldExit())
    {
        // Stop when the FIFO gives nothing; after a partial fill, try again before analysing.
        if (windowFill < windowSize)
        {
            if (fillWindow() == 0)
                break;
            if (windowFill < windowSize)
                continue;
        }

        analyseWindow();
        ++analyses;
        analysisCount.fetch_add (1);

        // All four windows slide together, so they stay aligned sample for sample. Filter state
        // carries on across hops, since each sample was filtered once, on arrival.
        const auto keep = windowSize - hopSize;
        for (auto* w : { &window, &highPassedWindow, &lowPass3000Window, &lowPass3600Window })
            std::memmove (w->data(), w->data() + hopSize, (size_t) keep * sizeof (float));
        windowFill = keep;
    }

    return analyses;
}

int TunerEngine::fillWindow() noexcept
{
    const auto start = windowFill;
    auto* dest = window.data() + windowFill;

    // With no decimation, samples pop straight into the window, and any that are not finite become
    // zero.
    if (decimationFactor == 1)
    {
        const auto k = fifo->pop (dest, windowSize - windowFill);
        for (int i = 0; i < k; ++i)
            if (! std::isfinite (dest[i]))
                dest[i] = 0.0f;
        windowFill += k;
        filterIncoming (start, k);
        return k;
    }

    // Input samples still needed to finish the window, less the ones already inside the current
    // decimation step. Example: factor 2, phase 1, 10 window samples missing gives 20 - 1 = 19.
    const auto wanted = (windowSize - windowFill) * decimationFactor - decimationPhase;
    const auto k = fifo->pop (decimationInput.data(), wanted);

    for (int i = 0; i < k; ++i)
    {
        const auto x = decimationInput[(size_t) i];
        const auto y = decimationLowPass2.processSample (decimationLowPass1.processSample (std::isfinite (x) ? x : 0.0f));

        // Every input sample passes through both low-pass stages to keep their state continuous;
        // only every factor-th output is kept.
        if (++decimationPhase == decimationFactor)
        {
            decimationPhase = 0;
            window[(size_t) windowFill++] = y;
        }
    }

    // JUCE flushes tiny filter state to zero once per block, not per sample.
    decimationLowPass1.snapToZero();
    decimationLowPass2.snapToZero();
    filterIncoming (start, windowFill - start);
    // Returns the input samples consumed, not the window samples added, so a pop that completes no
    // decimation step still counts as progress; 0 means the FIFO was empty.
    return k;
}

void TunerEngine::filterIncoming (int start, int count) noexcept
{
    if (count <= 0)
        return;

    const auto* x = window.data() + start;
    auto* highPassed = highPassedWindow.data() + start;

    for (int i = 0; i < count; ++i)
    {
        // A first-order DC blocker, y[n] = x[n] - x[n-1] + pole * y[n-1], with its state kept
        // across calls. The high-pass chain is then copied into both low-pass windows, so all
        // three share its front end.
        const auto y = x[i] - dcBlockerIn + dcBlockerPole * dcBlockerOut;
        dcBlockerIn = x[i];
        dcBlockerOut = y;
        highPassed[i] = y;
    }
    snapToZero (dcBlockerIn);
    snapToZero (dcBlockerOut);

    runFilter (highPass23, highPassed, count);

    auto* low3000 = lowPass3000Window.data() + start;
    auto* low3600 = lowPass3600Window.data() + start;
    std::copy (highPassed, highPassed + count, low3000);
    runFilter (lowPass3000, low3000, count);
    std::copy (highPassed, highPassed + count, low3600);
    runFilter (lowPass3600, low3600, count);
}

void TunerEngine::runFilter (Filter& filter, float* data, int n) noexcept
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    filter.snapToZero();
}

double TunerEngine::centsAgainst (double frequency, int note, double ref) const noexcept
{
    // Example: 445 Hz against note 69 with A = 440 gives 1200 * log2(1.01136) ≈ +19.6 cents.
    return 1200.0 * std::log2 (frequency / (ref * std::pow (2.0, (note - 69) / 12.0)));
}

void TunerEngine::publish (TunerResult result) noexcept
{
    // Stamped in seconds from JUCE's high-resolution millisecond counter.
    result.timestamp = juce::Time::getMillisecondCounterHiRes() * 0.001;
    if (sharedState != nullptr)
        sharedState->publish (result);
}

void TunerEngine::publishInvalid (float clarity, float level) noexcept
{
    TunerResult result;
    result.clarity = clarity;
    result.level = level;
    publish (result);
}

//==============================================================================
// One analysis, in the order a reading is made: the window's level (a silent window ends
// here), the pitch estimate, the test whether it is a note at all, the nearest note, the
// locking and note-change rules, the cents shown and the drift to a neighbour note.
void TunerEngine::analyseWindow() noexcept
{
    Reading reading;
    // The mode and the reference are read once, so a change during an analysis cannot mix the two
    // settings.
    reading.fast = fastMode.load (std::memory_order_relaxed) != 0;

    reading.ref = (double) reference.load (std::memory_order_relaxed);
    // A reference that is not positive, or that is NaN or infinite, falls back to 440 Hz.
    if (! (reading.ref > 0.0) || ! std::isfinite (reading.ref))
        reading.ref = 440.0;

    if (! measureLevel (reading))
        return;

    const auto estimate = estimatePitch (reading.fast);
    reading.t = (double) estimate.frequency;
    reading.q = (double) estimate.clarity;
    applyModeConstants (reading);

    if (! isPitched (reading))
    {
        followUnpitched (reading);
        return;
    }

    auto note = nearestNote (reading.t, reading.ref);
    unpitchedTime = 0;

    auto freshLock = false;
    // With no lock, a note must first win through confirmCandidate, which publishes the invalid
    // reading itself while it waits.
    if (lockedNote < 0)
    {
        if (! confirmCandidate (note, reading))
            return;
        freshLock = true;
    }
    else
    {
        // While locked, a reading one semitone away may be pulled back to the locked note.
        note = withHysteresis (note, reading);
    }

    if (followNoteChange (note, reading))
        freshLock = true;

    auto cents = trackCents (reading, freshLock);
    driftToNeighbour (reading, cents);
    publishReading (reading, cents);
}

bool TunerEngine::measureLevel (Reading& reading) noexcept
{
    const auto fs = analysisRate;
    // The 1e-7 floor (-140 dB) keeps log10 away from zero. level runs from 0 at -69 dB to 1 at 0
    // dB; -34.5 dB gives 0.5.
    const auto levelDb = 20.0 * std::log10 (juce::jmax ((double) rms (window.data(), windowSize), 1.0e-7));
    reading.level = clamp01 ((levelDb + 69.0) / 69.0);

    if (levelDb < -69.0)
        advance (silenceTime, hopSize);
    else
        silenceTime = 0;

    // A quarter second of silence at 48 kHz is 12000 samples, which is reached on the 32nd silent
    // hop.
    if (silenceTime < 0.25 * fs)
        return true;

    // Silence: no reading; after a while the note is forgotten too.
    publishInvalid (0.0f, 0.0f);
    clearPending();
    driftTime = driftCooldown = timeOnLockedNote = glideCountdown = 0;

    // From 0.25 s to 0.4 s the locked note survives, so a brief gap keeps it; after that all lock
    // state goes. lastValidResult and holdRemaining are left for forgetNote.
    if (silenceTime >= 0.4 * fs)
    {
        lockedNote = candidateNote = pendingNote = -1;
        centsRingCount = 0;
        unpitchedTime = 0;
        candidateHistory = candidateTime = 0;
        lockHold = 0;
    }
    return false;
}

TunerEngine::Estimate TunerEngine::estimatePitch (bool fast) noexcept
{
    const auto fs = analysisRate;
    const auto n = windowSize;

    // The pre-filtered copies (filtered as the samples arrived).
    std::copy (highPassedWindow.begin(), highPassedWindow.end(), rawWork.begin());
    std::copy (lowPass3000Window.begin(), lowPass3000Window.end(), lowPass3000Work.begin());
    std::copy (lowPass3600Window.begin(), lowPass3600Window.end(), lowPass3600Work.begin());

    // The work copies are clipped in place, so the windows stay intact for the next hop. Normal
    // mode runs YIN on the 3000 Hz chain; fast mode runs it on the 3600 Hz chain with a lower top
    // pitch and the strict rules.
    if (! fast)
    {
        centreClip (lowPass3000Work.data(), n, false);
        return yinEstimate (lowPass3000Work.data(), n, fs, 3000.0, false);
    }

    centreClip (lowPass3600Work.data(), n, true);
    const auto yin = yinEstimate (lowPass3600Work.data(), n, fs, 2200.0, true);
    Estimate fftResult;

    // The FFT check runs only in the 190–430 Hz band, on the high-passed window without centre
    // clipping.
    if (yin.frequency > 0.0f && yin.frequency >= 190.0f && yin.frequency <= 430.0f)
    {
        std::copy (rawWork.begin(), rawWork.end(), fftInput.begin());
        fftResult = fftEstimate (fftInput.data(), n, fs);
    }

    return chooseFastEstimate (yin, fftResult);
}

void TunerEngine::applyModeConstants (Reading& reading) const noexcept
{
    const auto fast = reading.fast;
    // Uses the unrounded estimate, so this band test can disagree with the note chosen later.
    reading.midBand = reading.t >= 180.0 && reading.t < 235.0;
    // The clarity gate is lower while a note is locked, so a held note survives weaker readings
    // than those needed to lock one.
    reading.gate = lockedNote >= 0 ? (fast ? 0.52 : 0.40) : (fast ? 0.58 : 0.45);
    reading.holdSamples = fast ? roundSamples (0.03 * analysisRate) : normalHoldSamples;
}

bool TunerEngine::isPitched (const Reading& reading) const noexcept
{
    // The level floors are 0.09 unlocked and 0.05 locked, about -62.8 dB and -65.6 dB.
    return reading.t > 0.0 && reading.q > reading.gate && reading.level >= (lockedNote < 0 ? 0.09f : 0.05f);
}

void TunerEngine::followUnpitched (const Reading& reading) noexcept
{
    const auto hop = hopSize;

    // Hold the last reading briefly, then let go.
    if (lockedNote >= 0 && holdRemaining >= 1)
    {
        // The held clarity fades in proportion to the time left. Example: hold 2640 and clarity
        // 0.9 give 0.9 * 2256 / 2640 ≈ 0.77 after one hop.
        holdRemaining = juce::jmax (0, holdRemaining - hop);
        auto held = lastValidResult;
        held.level = reading.level;
        held.clarity = reading.holdSamples < 1 ? 0.0f
                                               : clamp01 ((double) lastValidResult.clarity * holdRemaining / reading.holdSamples);
        held.valid = 1;
        publish (held);
    }
    else
    {
        publishInvalid ((float) reading.q, reading.level);
    }

    advance (unpitchedTime, hop);
    clearPending();
    driftTime = driftCooldown = timeOnLockedNote = glideCountdown = 0;
    midRingIndex = midRingCount = 0;

    // After 0.2 s without pitch the note is dropped; the second publish replaces the held reading
    // sent above.
    if (unpitchedTime >= 0.2 * analysisRate)
    {
        forgetNote();
        publishInvalid (0.0f, reading.level);
    }
}

int TunerEngine::nearestNote (double frequency, double ref) const noexcept
{
    // floor(x + 0.5) rounds the fractional MIDI number. Example: 466.16 Hz at A = 440 gives 12 *
    // log2(1.0595) + 69 ≈ 70.
    auto note = juce::jlimit (0, 127, (int) std::floor (12.0 * std::log2 (frequency / ref) + 69.0 + 0.5));
    auto c = centsAgainst (frequency, note, ref);
    // Nudges the rounded note when the cents check puts the reading at or beyond half a semitone.
    if (c <= -50.0)
    {
        --note;
        c += 100.0;
    }
    if (c >= 50.0)
        ++note;
    return juce::jlimit (0, 127, note);
}

bool TunerEngine::confirmCandidate (int note, const Reading& reading) noexcept
{
    const auto fast = reading.fast;
    // A reading is strong when its clarity clears the gate by 0.05.
    trackContender (candidateNote, candidateHistory, candidateTime, note, reading.q > reading.gate + 0.05, hopSize);
    // Normal mode needs 126 ms: 6048 samples at 48 kHz, so 16 hops on the same note, three of the
    // last four of them strong.
    const auto confirmation = fast ? (reading.midBand ? 0.0328 : 0.04) : 0.126;

    if (! (isConfirmed (candidateHistory) && candidateTime >= confirmation * analysisRate))
    {
        publishInvalid ((float) reading.q, reading.level);
        return false;
    }

    const auto confirmed = candidateNote;
    candidateNote = -1;
    candidateHistory = candidateTime = 0;
    lockOnto (confirmed, fast ? 0.06 : 0.12, reading.t, reading.ref);
    return true;
}

int TunerEngine::withHysteresis (int note, const Reading& reading) const noexcept
{
    if (std::abs (note - lockedNote) != 1)
        return note;

    // A neighbour needs a little more than half a semitone.
    const auto p = centsAgainst (reading.t, lockedNote, reading.ref);
    // Example: locked on 69, a reading nearest 70 at +55 cents against 69 stays on 69 in normal
    // mode (55 < 58.6) but moves to 70 in fast mode (55 > 56 is false, so it also stays; at +57 it
    // moves).
    const auto hysteresis = reading.fast ? 6.0 : 8.6;
    if (note < lockedNote && p > -(50.0 + hysteresis))
        return lockedNote;
    if (note > lockedNote && p < 50.0 + hysteresis)
        return lockedNote;
    return note;
}

bool TunerEngine::followNoteChange (int note, const Reading& reading) noexcept
{
    const auto fast = reading.fast;
    const auto fs = analysisRate;
    const auto hop = hopSize;

    // These timers tick only on pitched analyses, since unpitched and silent ones return before
    // this call.
    countDown (lockHold, hop);
    countDown (driftCooldown, hop);
    countDown (glideCountdown, hop);

    if (note == lockedNote)
    {
        clearPending();
        advance (timeOnLockedNote, hop);
        return false;
    }

    // Any disagreement starts or extends a 115 ms glide in normal mode; smoothCents softens the
    // shown cents while it runs.
    glideCountdown = juce::jmax (glideCountdown, roundSamples ((fast ? 0.0 : 0.115) * fs));
    timeOnLockedNote = 0;
    trackContender (pendingNote, pendingHistory, pendingTime, note, reading.q > reading.gate + 0.075, hop);
    const auto confirmation = fast ? (reading.midBand ? 0.0714 : 0.085) : 0.184;

    // No switch while lockHold runs, however clear the new note is.
    if (isConfirmed (pendingHistory) && pendingTime >= confirmation * fs && lockHold == 0)
    {
        lockOnto (pendingNote, fast ? 0.06 : 0.16, reading.t, reading.ref);
        return true;
    }
    return false;
}

TunerEngine::Cents TunerEngine::trackCents (const Reading& reading, bool freshLock) noexcept
{
    const auto r = alignedCents (centsAgainst (reading.t, lockedNote, reading.ref), freshLock);
    const auto v = medianCents (r, reading.t);
    return smoothCents (v, reading);
}

double TunerEngine::alignedCents (double r, bool freshLock) noexcept
{
    const auto holdsAnything = centsRingCount > 0 || centsSmootherReady;
    // A jump is a swing of more than 75 cents from what is shown, which happens when the locked
    // note changes under a running display.
    const auto jump = holdsAnything && std::abs (r - displayedCents) > 75.0;

    if (! freshLock && ! jump)
        return r;

    // The whole-semitone alias of the deviation nearest to what is shown.
    const auto u = holdsAnything ? (double) displayedCents : r;
    auto best = r;
    // Example: shown 40 and r = -55 (a jump of 95) give the candidates -255, -155, 45 and 145; 45
    // is nearest to 40, so 45 is used.
    for (const auto shift : { -200.0, -100.0, 100.0, 200.0 })
        if (std::abs (r + shift - u) < std::abs (best - u))
            best = r + shift;

    // A fresh lock reseeds the ring with this one value and clears the smoother, so no older
    // note's cents take part in the median.
    if (freshLock)
    {
        centsRing[0] = (float) best;
        centsRingIndex = 1;
        centsRingCount = 1;
        centsSmootherReady = false;
        smoothedCents = 0.0f;
        displayedCents = (float) best;
    }
    return best;
}

double TunerEngine::medianCents (double r, double frequency) noexcept
{
    centsRing[(size_t) centsRingIndex] = (float) r;
    centsRingIndex = (centsRingIndex + 1) % (int) centsRing.size();
    centsRingCount = juce::jmin (centsRingCount + 1, (int) centsRing.size());

    // The median of the newest three, or fewer, read backwards from the write position. Example:
    // 10, 30 and 12 give 12; with two entries, the larger one.
    const auto m = juce::jmin (centsRingCount, 3);
    std::array<float, 3> recent {};
    for (int i = 0; i < m; ++i)
        recent[(size_t) i] = centsRing[(size_t) ((centsRingIndex - 1 - i + 5) % 5)];
    auto v = (double) sortedAt (recent, m, m / 2);

    // The middle strings' notes get a second median over three analyses.
    if (frequency >= 235.0 && frequency <= 370.0)
    {
        midRing[(size_t) midRingIndex] = (float) v;
        midRingIndex = (midRingIndex + 1) % (int) midRing.size();
        midRingCount = juce::jmin (midRingCount + 1, (int) midRing.size());
        // The second median applies only once three values in this band are stored; leaving the
        // band empties it.
        if (midRingCount == (int) midRing.size())
            v = sortedAt (midRing, 3, 1);
    }
    else
    {
        midRingIndex = midRingCount = 0;
    }
    return v;
}

TunerEngine::Cents TunerEngine::smoothCents (double v, const Reading& reading) noexcept
{
    const auto fast = reading.fast;
    const auto gate = reading.gate;
    const auto delta = v - displayedCents;
    auto closeness = juce::jmin (1.0, std::abs (delta) / 12.0);
    // confidence is how far the clarity sits above the gate, scaled so that clarity 1 gives 1.
    auto confidence = juce::jlimit (0.0, 1.0, (reading.q - gate) / (1.0 - gate));

    if (fast && lockedNote >= 59 && lockedNote <= 64)
    {
        // The B and high E strings ring long and wobble: follow them calmly.
        if (centsSmootherReady)
            v = displayedCents + juce::jlimit (-3.5, 3.5, delta);
        confidence *= 0.15;
        closeness *= 0.85;
    }
    else
    {
        confidence *= 0.35;
        closeness *= 0.65;
    }

    // Large moves and clear readings push x up, which moves the blend toward the faster
    // coefficient; x never goes above 0.9.
    const auto x = 0.9 * juce::jlimit (0.0, 1.0, confidence + closeness);
    const auto fastCoeff = (double) (fast ? fastModeFastCoeff : normalFastCoeff);
    const auto slowCoeff = (double) (fast ? fastModeSlowCoeff : normalSlowCoeff);
    // Example, normal mode at 48 kHz: a 12-cent delta at the gate gives x = 0.585 and a ≈ 0.415 *
    // 0.9751 + 0.585 * 0.9445 ≈ 0.957, so the smoother moves about 4 % of the way.
    const auto a = (1.0 - x) * slowCoeff + x * fastCoeff;

    // The first value seeds the smoother, so it does not ramp up from zero.
    if (! centsSmootherReady)
    {
        smoothedCents = (float) v;
        centsSmootherReady = true;
    }
    smoothedCents = (float) ((1.0 - a) * v + a * smoothedCents);

    Cents cents { (double) smoothedCents, 80.0 };
    if (! fast && glideCountdown > 0)
    {
        // Normal mode glides into a new note.
        cents.shown = (displayedCents + 0.24 * (cents.shown - displayedCents)) * (1.0 - 0.069);
        // Example: shown 20 and smoothed 30 give (20 + 2.4) * 0.931 ≈ 20.9. While gliding, the
        // published cents are limited to ±35 instead of ±80.
        cents.limit = 35.0;
    }
    displayedCents = (float) cents.shown;
    return cents;
}

void TunerEngine::driftToNeighbour (const Reading& reading, Cents& cents) noexcept
{
    const auto fast = reading.fast;
    const auto fs = analysisRate;
    const auto t = reading.t;
    const auto z = cents.shown;

    // driftTime counts consecutive analyses that sit clearly at the edge of the semitone; any
    // other reading resets it.
    if (std::abs (z) >= 49.5 && reading.q > reading.gate + 0.05)
        advance (driftTime, hopSize);
    else
        driftTime = 0;

    // Drifting happens only when the lock is settled: no hold, cooldown or glide running, and no
    // contender in progress.
    if (! (lockedNote >= 0 && lockHold == 0 && driftCooldown == 0 && glideCountdown == 0
           && pendingNote < 0 && candidateNote < 0))
        return;

    const auto onNote = fast ? (reading.midBand ? 0.063 : (t >= 235.0 ? 0.09 : 0.07)) : 0.095;
    const auto drifting = fast ? (reading.midBand ? 0.1408 : 0.16) : 0.125;
    // Example: locked on 69 with 453.5 Hz at A = 440 shows about +52.3 cents, past normal mode's
    // 51.5, so after enough time the lock moves to 70.
    const auto threshold = fast ? 54.0 : 51.5;

    if (! (timeOnLockedNote >= onNote * fs && driftTime >= drifting * fs && std::abs (z) >= threshold))
        return;

    // The note stays put only at the clamp edges, 0 or 127; driftTime is reset either way.
    const auto newNote = juce::jlimit (0, 127, lockedNote + (z > 0.0 ? 1 : -1));
    if (newNote != lockedNote)
    {
        lockedNote = newNote;
        clearPending();
        lockHold = roundSamples (fs * (fast ? 0.075 : 0.12));
        driftCooldown = roundSamples ((fast ? 0.14 : 0.207) * fs);
        timeOnLockedNote = glideCountdown = 0;
        midRingIndex = midRingCount = 0;

        // Every cents stage restarts at the new note's deviation: +52.3 against 69 becomes about
        // -47.7 against 70.
        const auto rNew = (float) centsAgainst (t, newNote, reading.ref);
        centsRing[0] = rNew;
        centsRingIndex = 1;
        centsRingCount = 1;
        smoothedCents = rNew;
        centsSmootherReady = true;
        displayedCents = rNew;
        cents.shown = rNew;
    }
    driftTime = 0;
}

void TunerEngine::publishReading (const Reading& reading, const Cents& cents) noexcept
{
    TunerResult result;
    result.valid = 1;
    result.frequencyHz = (float) reading.t;
    result.midiNote = lockedNote;
    // The clamp applies to the published value only; displayedCents keeps the unclamped value.
    result.cents = (float) juce::jlimit (-cents.limit, cents.limit, cents.shown);
    result.clarity = (float) reading.q;
    result.level = reading.level;
    publish (result);
    lastValidResult = result;
    // Restarts the hold that followUnpitched draws down when pitch disappears.
    holdRemaining = reading.holdSamples;
}

//==============================================================================
float TunerEngine::rms (const float* x, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // Sums in double; jmax(1, n) keeps an empty input from dividing by zero.
    return (float) std::sqrt (sum / juce::jmax (1, n));
}

void TunerEngine::centreClip (float* x, int n, bool fastSet) noexcept
{
    const auto r = (double) rms (x, n);
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = juce::jmax (peak, (double) std::abs (x[i]));

    // s rises with the crest factor, from 0 at peak/RMS 1.5 to 1 at 3.5. A sine (crest 1.414) gets
    // s = 0, so normal mode clips at 0.12 * RMS.
    const auto s = juce::jlimit (0.0, 1.0, (peak / (r + 1.0e-9) - 1.5) * 0.5);
    const auto clip = (float) (fastSet ? juce::jmax (1.0e-5, juce::jlimit (0.05, 0.08, 0.05 + 0.03 * s) * r)
                                       : juce::jmax (2.0e-5, juce::jlimit (0.12, 0.18, 0.12 + 0.06 * s) * r));

    // Samples inside ±clip become zero and the rest move toward zero by clip, which removes
    // low-level detail from the YIN input.
    for (int i = 0; i < n; ++i)
    {
        if (x[i] > clip)
            x[i] -= clip;
        else if (x[i] < -clip)
            x[i] += clip;
        else
            x[i] = 0.0f;
    }
}

TunerEngine::Estimate TunerEngine::yinEstimate (const float* x, int n, double fs, double fMax, bool strict) noexcept
{
    // At 48 kHz in normal mode, tauMin = 16 and tauMax = min(1170, 1280) = 1170. The search then
    // runs over lags 16 to 1168, which leaves room for each lag's neighbours.
    const auto tauMin = (int) std::floor (fs / fMax);
    const auto longestLag = (int) std::floor (fs / lowestPitchHz);
    // When the rate is too low for the longest lag to exceed tauMin + 2, the range is set to
    // tauMin + 2; the buffer clamps below still apply.
    auto tauMax = longestLag < tauMin + 2 ? tauMin + 2 : juce::jmin (longestLag, n / 2);
    tauMax = juce::jmin (tauMax, n - 1, (int) yinCmnd.size() - 1, (int) yinSignal.size() - 1);

    const auto first = juce::jmax (2, tauMin);
    const auto last = tauMax - 2;
    if (x == nullptr || n < 4 || last < first)
        return {};

    // A window without signal would look perfectly periodic at every lag.
    if (! (yinNormalisedDifference (x, n, tauMax) > 0.0))
        return {};

    // Returns -1 when no dip is deep enough; this gives an empty estimate (frequency 0), which
    // isPitched rejects.
    const auto found = yinFirstDip (tauMin, first, last, strict);
    if (found < 0)
        return {};

    // The search above works on whole lags; refinement and the octave check happen here.
    return yinOctaveChecked (found, tauMax, fs, strict);
}

double TunerEngine::yinNormalisedDifference (const float* x, int n, int tauMax) noexcept
{
    auto* xd = yinSignal.data();
    for (int j = 0; j < n; ++j)
        xd[j] = (double) x[j];

    // Difference function, summed in double; four partial sums keep the adder busy.
    auto* d = yinDifference.data();
    auto* cmnd = yinCmnd.data();
    d[0] = 0.0f;
    // d[tau] = sum of (x[j] - x[j + tau])^2 over the n - tau pairs. The four partial sums are
    // added in a fixed order, so the result does not depend on how the loop is scheduled.
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        const auto len = n - tau;
        const auto* shifted = xd + tau;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int j = 0;
        for (; j + 3 < len; j += 4)
        {
            const auto e0 = xd[j] - shifted[j];
            const auto e1 = xd[j + 1] - shifted[j + 1];
            const auto e2 = xd[j + 2] - shifted[j + 2];
            const auto e3 = xd[j + 3] - shifted[j + 3];
            s0 += e0 * e0;
            s1 += e1 * e1;
            s2 += e2 * e2;
            s3 += e3 * e3;
        }
        for (; j < len; ++j)
        {
            const auto e = xd[j] - shifted[j];
            s0 += e * e;
        }
        d[tau] = (float) ((s0 + s1) + (s2 + s3));
    }

    cmnd[0] = 1.0f;
    double runningSum = 0.0;
    // Cumulative mean normalised difference: cmnd[tau] = tau * d[tau] / (d[1] + ... + d[tau]),
    // which stays near 1 without periodicity and dips toward 0 at the period.
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        runningSum += d[tau];
        cmnd[tau] = (float) (tau * (double) d[tau] / (runningSum + 1.0e-12));
    }
    return runningSum;
}

int TunerEngine::yinFirstDip (int tauMin, int first, int last, bool strict) const noexcept
{
    const auto* cmnd = yinCmnd.data();

    auto threshold = 0.10;
    // Strict mode loosens the threshold at lower analysis rates: fast mode at 48 kHz has tauMin =
    // floor(48000 / 2200) = 21, so 0.15; at 96 kHz it has 43, so 0.10.
    if (strict)
        threshold = tauMin < 24 ? 0.15 : (tauMin < 30 ? 0.14 : (tauMin < 40 ? 0.12 : 0.10));

    const auto isLocalMinimum = [cmnd] (int tau) { return cmnd[tau] <= cmnd[tau - 1] && cmnd[tau] <= cmnd[tau + 1]; };

    // The first qualifying lag wins, not the deepest, favouring the shortest period.
    for (int tau = first; tau <= last; ++tau)
        if (cmnd[tau] < threshold && isLocalMinimum (tau))
            return tau;

    // No dip under the threshold: the lowest one, when it is low enough.
    auto found = -1;
    auto lowest = 1.0f;
    for (int tau = first; tau <= last; ++tau)
    {
        if (isLocalMinimum (tau) && cmnd[tau] < lowest)
        {
            lowest = cmnd[tau];
            found = tau;
        }
    }

    if (found < 0 || lowest > (strict ? 0.28f : 0.24f))
        return -1;
    return found;
}

TunerEngine::Estimate TunerEngine::yinOctaveChecked (int tau0, int tauMax, double fs, bool strict) const noexcept
{
    const auto* cmnd = yinCmnd.data();
    // The parabolic offset gives a fractional lag within half a sample of the dip.
    const auto refine = [cmnd] (int tau) { return tau + parabolicOffset (cmnd[tau - 1], cmnd[tau], cmnd[tau + 1]); };

    auto tau = refine (tau0);
    auto best = (double) cmnd[tau0];

    // A period two or three times too short or too long can hide behind the first dip.
    std::array<int, 4> candidates {};
    int numCandidates = 0;
    if (strict)
    {
        // Strict candidates are not clamped; any outside 1 to tauMax - 1 is skipped below.
        candidates = { tau0 / 3, tau0 / 2, 2 * tau0, 3 * tau0 };
        numCandidates = 4;
    }
    else
    {
        candidates[0] = juce::jmin (tauMax, 2 * tau0);
        candidates[1] = juce::jmax (1, tau0 / 2);
        numCandidates = 2;
    }

    for (int i = 0; i < numCandidates; ++i)
    {
        const auto k = candidates[(size_t) i];
        if (k < 1 || k > tauMax - 1)
            continue;

        // A candidate replaces the dip only when it is lower by more than 0.04. Candidates are
        // tried in order against the updated best. Example: cmnd[100] = 0.12 and cmnd[200] = 0.05
        // at 48 kHz move the estimate from 480 Hz to 240 Hz.
        if (best > (double) cmnd[k] + 0.04)
        {
            // Capped at tauMax - 2 so that refine can read the lag on each side.
            const auto lag = juce::jmin (tauMax - 2, k);
            tau = refine (lag);
            best = cmnd[lag];
        }
    }

    if (! (tau > 0.0))
        return {};

    // Clarity is 1 minus the chosen dip's cmnd value, clamped to 0 to 1.
    return { (float) (fs / tau), clamp01 (1.0 - best) };
}

TunerEngine::Estimate TunerEngine::fftEstimate (const float* x, int n, double fs) noexcept
{
    if (fft == nullptr || x == nullptr || n <= 0)
        return {};

    // The buffer is cleared first, so the zero padding beyond the 2560 windowed samples is really
    // zero.
    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    const auto count = juce::jmin (fftSize, n, (int) hannWindow.size());
    for (int i = 0; i < count; ++i)
        fftBuffer[(size_t) i] = hannWindow[(size_t) i] * x[i];

    fft->performFrequencyOnlyForwardTransform (fftBuffer.data(), true);
    const auto* mag = fftBuffer.data();

    // At 48 kHz, bin ≈ 11.72 Hz, giving lo = 6 and hi = 52 (about 70 to 620 Hz).
    const auto bin = fs / fftSize;
    const auto half = fftSize / 2;
    // At least bin 3, keeping the search clear of the bins nearest DC.
    const auto lo = juce::jmax (3, (int) std::ceil (70.0 / bin));
    const auto top = (int) std::floor (620.0 / bin);
    const auto hi = top >= lo + 4 ? juce::jmin (half - 1, top) : lo + 4;

    if (hi >= half || hi >= (int) fftScores.size())
        return {};

    auto bestScore = -std::numeric_limits<double>::infinity();
    auto secondScore = -std::numeric_limits<double>::infinity();
    auto bestBin = -1;

    for (int b = lo; b <= hi; ++b)
    {
        // Scores a bin by its log magnitude plus those of harmonics 2 to 4 (each weighted 1/k, and
        // only up to 2600 Hz and below half the FFT size), divided by the total weight, so a
        // fundamental with strong harmonics scores high.
        auto score = std::log ((double) mag[b] + 1.0e-8);
        auto weight = 1.0;
        for (int k = 2; k <= 4 && k * b < half && k * b * bin <= 2600.0; ++k)
        {
            score += std::log ((double) mag[k * b] + 1.0e-8) / k;
            weight += 1.0 / k;
        }

        score /= weight;
        fftScores[(size_t) b] = (float) score;

        if (score > bestScore)
        {
            secondScore = bestScore;
            bestScore = score;
            bestBin = b;
        }
        else if (score > secondScore)
        {
            secondScore = score;
        }
    }

    // Scores exist only from lo to hi, so a best bin on either edge has no neighbour to
    // interpolate with.
    if (bestBin <= lo || bestBin >= hi)
        return {};

    const auto* s = fftScores.data();
    const auto offset = parabolicOffset (s[bestBin - 1], s[bestBin], s[bestBin + 1]);
    const auto f = (bestBin + offset) * bin;
    if (f < 70.0 || f > 700.0)
        return {};

    // Peakiness is full when the peak stands 0.55 above its neighbours' mean, and the margin is
    // full when it leads the second-best bin by 0.3; the clarity blends them 60/40.
    const auto peakiness = juce::jlimit (0.0, 1.0, juce::jmax (0.0, s[bestBin] - 0.5 * (s[bestBin - 1] + s[bestBin + 1])) / 0.55);
    const auto margin = juce::jlimit (0.0, 1.0, juce::jmax (0.0, bestScore - secondScore) / 0.3);
    return { (float) f, clamp01 (0.6 * peakiness + 0.4 * margin) };
}

TunerEngine::Estimate TunerEngine::chooseFastEstimate (Estimate yin, Estimate fftResult) noexcept
{
    const auto t = (double) yin.frequency;
    const auto q = (double) yin.clarity;
    // Outside 190–430 Hz the YIN estimate stands alone, as estimatePitch ran no FFT there.
    if (! (t > 0.0 && t >= 190.0 && t <= 430.0))
        return yin;

    const auto u = (double) fftResult.frequency;
    const auto v = (double) fftResult.clarity;
    // An FFT estimate counts only with a frequency and a clarity above 0.32.
    const auto fftOk = u > 0.0 && v > 0.32;

    // When YIN is unsure (clarity ≤ 0.5), any usable FFT estimate takes over.
    if (q <= 0.5)
        return fftOk ? fftResult : yin;

    if (! fftOk)
        return yin;

    const auto distance = std::abs (1200.0 * std::log2 (t / u));
    // When the two agree within 18 cents, the FFT must be clearer by 0.1 to win. Example: YIN 220
    // Hz at 0.6 and FFT 221 Hz at 0.75 are 7.9 cents apart, so the FFT wins.
    if (distance <= 18.0)
        return v > q + 0.1 ? fftResult : yin;

    // When they disagree, the FFT wins only in band, within 35 cents, against a YIN clarity below
    // 0.68, and when at least 0.22 clearer.
    const auto fftWins = u >= 190.0 && u <= 430.0 && q < 0.68 && v > q + 0.22 && distance <= 35.0;
    return fftWins ? fftResult : yin;
}
