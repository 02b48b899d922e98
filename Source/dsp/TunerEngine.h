#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Lock-free single-producer (audio thread) single-consumer (tuner thread) queue of
// input samples. One slot always stays empty, so a full queue holds capacity - 1.
struct TunerSampleFifo
{
    explicit TunerSampleFifo (int capacitySamples);

    // Audio thread. Whatever does not fit is dropped and counted.
    void push (const float* samples, int n) noexcept;

    // Tuner thread. Returns the number of samples copied.
    int pop (float* destination, int maxSamples) noexcept;

    int getNumReady() const noexcept;

    int capacity = 0;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<float> buffer;
    std::atomic<int64_t> droppedSamples { 0 };
    std::atomic<int64_t> overflowEvents { 0 };
};

// One tuner reading, as the display polls it.
struct TunerResult
{
    int32_t valid = 0;
    float frequencyHz = 0.0f;
    int32_t midiNote = 0;
    float cents = 0.0f;
    float clarity = 0.0f;
    float level = 0.0f;
    double timestamp = 0.0;
};

static_assert (sizeof (TunerResult) == 32, "the reading is copied as one 32-byte record");

struct TunerSharedState
{
    std::mutex mutex;
    TunerResult latest;

    TunerResult read()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return latest;
    }

    void publish (const TunerResult& result)
    {
        std::lock_guard<std::mutex> lock (mutex);
        latest = result;
    }
};

// Pitch detection on a thread of its own, fed by the sample queue. The audio thread
// only pushes into the queue; this thread pops, analyses one window per hop and
// publishes the reading under the shared state's mutex.
//
// Above 96 kHz the input is low-passed and decimated by an integer factor before it
// enters the window, so that the fixed window still spans the period of a low E.
class TunerEngine : public juce::Thread
{
public:
    struct Estimate
    {
        float frequency = 0.0f;
        float clarity = 0.0f;
    };

    TunerEngine (TunerSampleFifo* fifo, TunerSharedState* sharedState);
    ~TunerEngine() override;

    // Message thread, while the thread is not running.
    void prepare (double sampleRate);

    void run() override;

    // Forgets the note being tracked; only while the thread is not running.
    void resetTracking();

    // Works off what the queue holds: fills the window and analyses once per full
    // window. Returns the number of analyses made. This is the thread's whole work;
    // it must not be called while the thread runs.
    int processAvailable();

    double getSampleRate() const noexcept { return sampleRate; }
    double getAnalysisRate() const noexcept { return analysisRate; }
    int getDecimationFactor() const noexcept { return decimationFactor; }
    int getWindowSize() const noexcept { return windowSize; }
    int getHopSize() const noexcept { return hopSize; }
    int64_t getAnalysisCount() const noexcept { return analysisCount.load(); }

    // Analysis helpers.
    static float rms (const float* x, int n) noexcept;
    static void centreClip (float* x, int n, bool fastSet) noexcept;
    Estimate yinEstimate (const float* x, int n, double fs, double fMax, bool strict) noexcept;
    Estimate fftEstimate (const float* x, int n, double fs) noexcept;

    // Fast mode's choice between the YIN estimate and the harmonic-sum FFT estimate
    // (frequency 0 when the FFT did not run or found nothing).
    static Estimate chooseFastEstimate (Estimate yin, Estimate fft) noexcept;

    std::atomic<float> reference { 440.0f };
    std::atomic<int> fastMode { 1 };

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    void resetNoteState() noexcept;
    void clearPending() noexcept;
    void restartCentsTracking() noexcept;
    void forgetNote() noexcept;
    static void trackContender (int& contender, int& history, int& time, int note, bool strong, int hop) noexcept;
    void lockOnto (int note, double holdSeconds, double frequency, double ref) noexcept;
    int fillWindow() noexcept;
    void filterIncoming (int start, int count) noexcept;

    // What one analysis has found so far, and the constants of the mode it runs in.
    struct Reading
    {
        bool fast = true;
        double ref = 440.0;   // the reference pitch of A4
        float level = 0.0f;   // 0..1
        double t = 0.0;       // the estimated frequency in Hz (0: none)
        double q = 0.0;       // its clarity
        bool midBand = false; // t from 180 to 235 Hz, around the open G string
        double gate = 0.0;    // the clarity a pitched window needs
        int holdSamples = 0;  // how long a lost reading stays shown
    };

    // The deviation a reading shows in cents, and the limit it is clamped to.
    struct Cents
    {
        double shown = 0.0;
        double limit = 80.0;
    };

    void analyseWindow() noexcept;
    bool measureLevel (Reading& reading) noexcept;
    Estimate estimatePitch (bool fast) noexcept;
    void applyModeConstants (Reading& reading) const noexcept;
    bool isPitched (const Reading& reading) const noexcept;
    void followUnpitched (const Reading& reading) noexcept;
    int nearestNote (double frequency, double ref) const noexcept;
    bool confirmCandidate (int note, const Reading& reading) noexcept;
    int withHysteresis (int note, const Reading& reading) const noexcept;
    bool followNoteChange (int note, const Reading& reading) noexcept;
    Cents trackCents (const Reading& reading, bool freshLock) noexcept;
    double alignedCents (double cents, bool freshLock) noexcept;
    double medianCents (double cents, double frequency) noexcept;
    Cents smoothCents (double cents, const Reading& reading) noexcept;
    void driftToNeighbour (const Reading& reading, Cents& cents) noexcept;
    void publishReading (const Reading& reading, const Cents& cents) noexcept;

    // YIN's steps: the cumulative-mean-normalised difference into yinCmnd (returns the sum
    // of the differences: 0 for a silent window), its first clear dip, and the check of
    // the dip's multiples and fractions.
    double yinNormalisedDifference (const float* x, int n, int tauMax) noexcept;
    int yinFirstDip (int tauMin, int first, int last, bool strict) const noexcept;
    Estimate yinOctaveChecked (int tau0, int tauMax, double fs, bool strict) const noexcept;

    void publish (TunerResult result) noexcept;
    void publishInvalid (float clarity, float level) noexcept;
    double centsAgainst (double frequency, int note, double ref) const noexcept;
    static void runFilter (Filter& filter, float* data, int n) noexcept;

    TunerSampleFifo* fifo = nullptr;
    TunerSharedState* sharedState = nullptr;

    double sampleRate = 44100.0;
    double analysisRate = 44100.0;
    int decimationFactor = 1;
    int windowSize = 2048;
    int hopSize = 256;
    bool prepared = false;

    Filter highPass23, lowPass3000, lowPass3600;
    float dcBlockerIn = 0.0f, dcBlockerOut = 0.0f;
    static constexpr float dcBlockerPole = 0.995f;

    // Anti-alias low-pass (two Butterworth sections) and phase of the decimator.
    Filter decimationLowPass1, decimationLowPass2;
    int decimationPhase = 0;
    std::vector<float> decimationInput;

    // The raw window and, sample for sample, the same window after the pre-filters.
    // Each sample is filtered once, as it arrives: re-filtering the overlapping part of
    // every window would start each one with a filter transient that pulls the
    // estimate of a low string by many cents.
    std::vector<float> window, highPassedWindow, lowPass3000Window, lowPass3600Window;
    int windowFill = 0;
    std::vector<float> rawWork, lowPass3000Work, lowPass3600Work;
    std::vector<double> yinSignal;
    std::vector<float> yinDifference, yinCmnd, fftInput;
    std::vector<float> fftBuffer, fftScores, hannWindow;
    std::unique_ptr<juce::dsp::FFT> fft;
    int fftOrder = 0, fftSize = 0;

    int silenceTime = 0;

    int lockedNote = -1, candidateNote = -1, pendingNote = -1;
    int candidateHistory = 0, pendingHistory = 0;
    int candidateTime = 0, pendingTime = 0, lockHold = 0, driftTime = 0, driftCooldown = 0,
        timeOnLockedNote = 0, glideCountdown = 0, unpitchedTime = 0;

    bool centsSmootherReady = false;
    float smoothedCents = 0.0f, displayedCents = 0.0f;
    std::array<float, 5> centsRing {};
    int centsRingIndex = 0, centsRingCount = 0;
    std::array<float, 3> midRing {};
    int midRingIndex = 0, midRingCount = 0;

    float fastModeFastCoeff = 0.0f, fastModeSlowCoeff = 0.0f, normalFastCoeff = 0.0f, normalSlowCoeff = 0.0f;

    TunerResult lastValidResult;
    int holdRemaining = 0;
    int normalHoldSamples = 0;

    std::atomic<int64_t> analysisCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerEngine)
};
