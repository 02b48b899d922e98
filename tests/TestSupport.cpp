/*
 * Replaces the C and C++ allocation functions so a test can count heap allocations, make operator
 * new throw, or cap large allocations, each only on the calling thread through the thread_local
 * state below. Each replaced malloc-family call first asks grantAllocation, then counts, then
 * forwards to glibc's own entry points. Under the sanitizers the checks move into operator new
 * instead. Each scoped guard saves the state it changes in its constructor and restores it in its
 * destructor, so guards nest. The rest are helpers for preparing a processor, setting parameters
 * and making or measuring test signals.
 */
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <new>

//==============================================================================
// Allocation counting. The replacements below count only while a counter is alive on
// the calling thread; everything else passes straight through to the C library.
namespace
{
thread_local bool countingActive = false;
thread_local bool failingAllocations = false;
// Never reset: a counter reports the difference from the value it saw at construction.
thread_local int64_t allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingActive)
        ++allocationCount;
}

// Large allocations: counted in bytes, and refused past a limit, while tracked.
thread_local bool trackingLarge = false;
thread_local size_t largeFrom = 4096;
thread_local int64_t largeBytes = 0;
// Negative means no limit: sizes are summed but never refused.
thread_local int64_t largeLimit = -1;
thread_local int64_t largeRefused = 0;

inline bool grantAllocation (size_t size) noexcept
{
    if (! trackingLarge || size < largeFrom)
        return true;

    // Comparing size against the limit first keeps the cast and subtraction in range; e.g. with a
    // limit of 10000 and 8000 already granted, a 4096-byte request fails since 8000 > 10000 - 4096
    // = 5904.
    if (largeLimit >= 0 && (size > (size_t) largeLimit || largeBytes > largeLimit - (int64_t) size))
    {
        ++largeRefused;
        return false;
    }

    largeBytes += (int64_t) size;
    return true;
}

// A count times size that overflows size_t is refused rather than wrapped to a small total.
inline bool grantAllocation (size_t n, size_t size) noexcept
{
    size_t total = 0;
    return ! __builtin_mul_overflow (n, size, &total) && grantAllocation (total);
}
} // namespace

// The sanitizers bring their own allocators: C allocations replaced here would bypass
// them and crash on the first free. Under them only operator new is counted.
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
 #define JOXTRAM_COUNT_OPERATOR_NEW_ONLY 1
#endif

#if ! defined (JOXTRAM_COUNT_OPERATOR_NEW_ONLY)
// glibc's internal allocators, called so the replacements below do not recurse into themselves.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    if (! grantAllocation (size))
        return nullptr;
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    if (! grantAllocation (n, size))
        return nullptr;
    noteAllocation();
    return __libc_calloc (n, size);
}

// The whole new size is granted and counted, not just the growth over the old block.
void* realloc (void* p, size_t size)
{
    if (! grantAllocation (size))
        return nullptr;
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    if (! grantAllocation (size))
        return nullptr;
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    if (! grantAllocation (size))
        return ENOMEM;
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    if (! grantAllocation (size))
        return nullptr;
    noteAllocation();
    return __libc_memalign (alignment, size);
}
}
#endif

// The failure flag is checked before any limit, so a ScopedAllocationFailure throws for every
// size. Outside the sanitizers counting and granting happen inside malloc, so doing them here too
// would count twice. A zero size is raised to one byte so each call returns a distinct pointer.
void* operator new (std::size_t size)
{
    if (failingAllocations)
        throw std::bad_alloc();
   #if defined (JOXTRAM_COUNT_OPERATOR_NEW_ONLY)
    if (! grantAllocation (size))
        throw std::bad_alloc();
    noteAllocation();
   #endif
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

// The failure flag is not consulted here; only malloc's limit and count apply.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

// Outside the sanitizers aligned_alloc is the replacement above, which grants and counts.
void* operator new (std::size_t size, std::align_val_t alignment)
{
   #if defined (JOXTRAM_COUNT_OPERATOR_NEW_ONLY)
    if (! grantAllocation (size))
        throw std::bad_alloc();
    noteAllocation();
   #endif
    if (auto* p = aligned_alloc ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

// Every new form here gets its memory from malloc or aligned_alloc, so each delete form releases
// with free.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }

// A nested counter leaves counting on when it ends if the outer one was already active.
ScopedAllocationCounter::ScopedAllocationCounter()
    : start (allocationCount), wasActive (countingActive)
{
    countingActive = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingActive = wasActive;
}

ScopedAllocationFailure::ScopedAllocationFailure()
    : wasFailing (failingAllocations)
{
    failingAllocations = true;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    failingAllocations = wasFailing;
}

int64_t ScopedAllocationCounter::count() const
{
    return allocationCount - start;
}

// Totals start at zero for this scope; the destructor restores the outer scope's figures, so an
// inner scope's grants do not show in the outer one.
ScopedLargeAllocations::ScopedLargeAllocations (int64_t limitBytes, size_t smallest)
    : wasTracking (trackingLarge), previousFrom (largeFrom), previousBytes (largeBytes), previousLimit (largeLimit),
      previousRefused (largeRefused)
{
    trackingLarge = true;
    largeFrom = smallest;
    largeBytes = 0;
    largeLimit = limitBytes;
    largeRefused = 0;
}

ScopedLargeAllocations::~ScopedLargeAllocations()
{
    trackingLarge = wasTracking;
    largeFrom = previousFrom;
    largeBytes = previousBytes;
    largeLimit = previousLimit;
    largeRefused = previousRefused;
}

int64_t ScopedLargeAllocations::bytes() const { return largeBytes; }
int64_t ScopedLargeAllocations::refused() const { return largeRefused; }

//==============================================================================
void prepareProcessor (JoxtramAudioProcessor& p, int ins, int outs, double rate, int block)
{
    // The bus layout is set before prepareToPlay so preparation sees the channel counts.
    p.setPlayConfigDetails (ins, outs, rate, block);
    p.prepareToPlay (rate, block);
}

void setParameter (JoxtramAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.apvts.getParameter (id);
    // On failure the assertion returns from this helper only, so the calling test keeps running.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

std::vector<float> whiteNoise (size_t count, int seed, float amplitude)
{
    juce::Random random (seed);
    std::vector<float> values (count);
    for (auto& v : values)
        v = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return values;
}

void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude, int startSample)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (startSample + i) / sampleRate));
}

float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

double toneAmplitude (const float* samples, int numSamples, double frequency, double sampleRate)
{
    double sinSum = 0.0, cosSum = 0.0;
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        sinSum += samples[i] * std::sin (w * i);
        cosSum += samples[i] * std::cos (w * i);
    }
    // A sine of amplitude A over N samples gives sums of about A·N/2, so doubling the magnitude
    // and dividing by N returns A; with no samples jmax gives 0 rather than a division by zero.
    return 2.0 * std::sqrt (sinSum * sinSum + cosSum * cosSum) / juce::jmax (1, numSamples);
}

float guitarNote (double hz, double sinceStart)
{
    if (sinceStart < 0.0)
        return 0.0f;
    const auto w = 2.0 * juce::MathConstants<double>::pi * hz * sinceStart;
    const auto tone = std::sin (w) + 0.5 * std::sin (2.0 * w + 0.3) + 0.3 * std::sin (3.0 * w + 0.7)
                      + 0.15 * std::sin (4.0 * w + 1.1);
    // A linear 2 ms rise, then an exponential fall: at one second the envelope is about 0.55.
    const auto envelope = juce::jmin (1.0, sinceStart / 0.002) * std::exp (-0.6 * sinceStart);
    return (float) (0.2 * envelope * tone);
}
