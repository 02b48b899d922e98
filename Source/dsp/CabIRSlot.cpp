/*
 * Builds cabinet convolution kernels on the message thread, hands each to the audio thread through
 * the single pendingKernel pointer, and plays them there from two convolution places, one active
 * and one incoming. prepare() sizes the buffers and the raised-cosine crossfade table and must
 * come before loadInitialKernel() or updateKernel(); both builders refuse while isReady() is
 * false. updateKernel() compares the selection (factory index, user index, change counter, bank
 * generation) with the loaded record and publishes a kernel only when they differ. processChunk()
 * adopts a waiting kernel at the start of each chunk, crossfading into it or fading in when
 * nothing played. Whatever the audio thread lets go of is parked in the retire rings for
 * freeRetiredKernels() to delete.
 */
#include "CabIRSlot.h"

#include "CabIRSource.h"
#include "SimdDispatch.h"

#include <cmath>
#include <new>

using Convolution = CabConvolution;

CabIRSlot::CabIRSlot()
{
    for (auto& c : convolutions)
        c.store (nullptr, std::memory_order_relaxed);
}

CabIRSlot::~CabIRSlot()
{
    // Teardown frees the waiting kernel, the parked objects and both convolutions directly, so
    // audio must have stopped.
    prepared.store (false);
    selectionDirty.store (false);
    crossfading = false;
    deletePendingKernel();
    freeRetiredKernels();
    destroyConvolutions();
}

//==============================================================================
void CabIRSlot::destroyConvolutions()
{
    // Deleting a null pointer does nothing, so places never filled are fine; both end null, which
    // keeps isReady() false.
    for (auto& c : convolutions)
        delete c.exchange (nullptr);
}

void CabIRSlot::deletePendingKernel()
{
    delete pendingKernel.exchange (nullptr, std::memory_order_acq_rel);
}

void CabIRSlot::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    prepared.store (false);
    processSpec = newSpec;

    // Only a mono spec with a positive rate and block size is usable; anything else tears the slot
    // down to empty, so isReady() stays false and nothing can be built.
    if (! (processSpec.sampleRate > 0.0) || processSpec.maximumBlockSize == 0 || processSpec.numChannels != 1)
    {
        destroyConvolutions();
        deletePendingKernel();
        freeRetiredKernels();
        hasActiveKernel.store (false);
        responseSeconds.store (0.0, std::memory_order_relaxed);
        crossfading = false;
        clearCrossfade();
        crossfadeLength = 0;
        primeLength = 0;
        crossfadeScratch.setSize (1, 0);
        primeBuffer.setSize (1, 0);
        crossfadeTable.free();
        crossfadeTableSize = 0;
        return;
    }

    destroyConvolutions();
    for (auto& c : convolutions)
    {
        auto convolution = std::make_unique<Convolution>();
        convolution->prepare (processSpec);
        c.store (convolution.release());
    }

    const auto maxBlock = (int) processSpec.maximumBlockSize;
    crossfadeScratch.setSize (1, maxBlock);
    crossfadeScratch.clear();
    // At least one sample, so priming always runs something.
    primeLength = juce::jmax (1, maxBlock);
    primeBuffer.setSize (1, primeLength);
    primeBuffer.clear();

    const auto fs = processSpec.sampleRate;
    // The crossfade is 5 ms, held between 3 and 10 ms: at 48000 Hz lower is 144, upper 480 and the
    // length 240 samples; upper is kept above lower even at tiny rates.
    const auto lower = juce::jmax (1L, std::lround (0.003 * fs));
    const auto upper = juce::jmax (std::lround (0.01 * fs), lower + 1);
    crossfadeLength = (int) juce::jlimit (lower, upper, std::lround (0.005 * fs));

    // Zero-filled by calloc and at least length + 1 long, as isReady() demands; only entries below
    // crossfadeLength are written.
    crossfadeTableSize = juce::jmax (crossfadeLength + 8, 2048);
    crossfadeTable.calloc ((size_t) crossfadeTableSize);
    // A raised cosine rising from 0 at k = 0: with length 240, k = 120 gives 0.5; the value 1 is
    // never stored, as processChunk uses 1 once k reaches the length.
    for (int k = 0; k < crossfadeLength; ++k)
        crossfadeTable[k] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) k / (float) crossfadeLength);

    // reset() runs while prepared is still false, so no builder sees a half-reset slot.
    reset();
    prepared.store (true);
}

void CabIRSlot::reset()
{
    // Frees directly: reset() expects audio to be stopped.
    deletePendingKernel();
    freeRetiredKernels();

    for (auto& c : convolutions)
        if (auto* convolution = c.load())
            convolution->reset();

    // The prepared convolutions stay, but with no active kernel processChunk outputs silence until
    // one is adopted or loadInitialKernel() installs one.
    hasActiveKernel.store (false);
    activeIsFirst = true;
    selectionDirty.store (false);
    factoryIndex.store (1);
    crossfading = false;
    fadeInPending = false;
    fadeInRemaining = 0;
    fadeInLength = 0;
    fadeInGain = 0.0f;
    clearCrossfade();
    crossfadeScratch.clear();
    loadedIsUser = false;
    loadedUserIndex = loadedUserChangeCounter = loadedBankGeneration = loadedFactoryIndex = 0;
}

bool CabIRSlot::isReady() const
{
    return prepared.load()
        && processSpec.sampleRate > 0.0
        && processSpec.maximumBlockSize > 0
        && processSpec.numChannels == 1
        && convolutions[0].load (std::memory_order_relaxed) != nullptr
        && convolutions[1].load (std::memory_order_relaxed) != nullptr
        && primeLength > 0
        && primeBuffer.getNumChannels() == 1 && primeBuffer.getNumSamples() >= primeLength
        && crossfadeScratch.getNumChannels() == 1 && crossfadeScratch.getNumSamples() >= (int) processSpec.maximumBlockSize
        && crossfadeLength > 0
        && crossfadeTableSize >= crossfadeLength + 1;
}

//==============================================================================
void CabIRSlot::setIRSource (const CabIRSource* source)
{
    irSource = source;
    // Taken once; a negative count counts as none, so clampFactoryIndex() then gives 1.
    numFactoryResponses = source != nullptr ? juce::jmax (0, source->getNumFactoryResponses()) : 0;
}

int CabIRSlot::setFactoryIndex (int index)
{
    const auto clamped = clampFactoryIndex (index);
    // Only a real change marks the selection dirty, so setting the index already in force triggers
    // no rebuild.
    const auto previous = factoryIndex.exchange (clamped);
    if (previous != clamped)
        selectionDirty.store (true);
    return previous;
}

void CabIRSlot::setUserIndex (int index)
{
    userIndex.store (index);
    // The counter moves even when the index is unchanged, so choosing the same user IR again still
    // differs from loadedUserChangeCounter and is rebuilt.
    userChangeCounter.fetch_add (1);
    selectionDirty.store (true);
}

void CabIRSlot::clearUserIndex()
{
    // User index 0 means no user IR: updateKernel() then returns to the factory response.
    setUserIndex (0);
}

//==============================================================================
void CabIRSlot::loadInitialKernel (int index)
{
    if (! isReady())
        return;

    const auto f = clampFactoryIndex (index);

    // Cleared before building, so that a selection arriving meanwhile is seen later.
    selectionDirty.store (false);

    KernelPtr first, second;
    auto isUser = false;

    const auto counter = userChangeCounter.load();
    const auto user = userIndex.load();
    const auto generation = irSource != nullptr ? irSource->getUserGeneration() : 0;

    // A user IR wins only if both copies build; otherwise the factory response at f is tried
    // instead.
    if (user > 0 && irSource != nullptr)
    {
        first = buildUserKernel (user, counter, generation);
        if (first != nullptr)
            second = buildUserKernel (user, counter, generation);
        isUser = first != nullptr && second != nullptr;
    }

    if (! isUser)
    {
        first = buildFactoryKernel (f);
        if (first != nullptr)
            second = buildFactoryKernel (f);
        // If neither path builds both kernels the slot is left exactly as it was.
        if (first == nullptr || second == nullptr)
            return;
    }

    // Both places get their own convolution of the same response, replacing the empty ones
    // prepare() made; audio is stopped, so they are deleted directly.
    destroyConvolutions();
    convolutions[0].store (first->convolution.release());
    convolutions[1].store (second->convolution.release());

    loadedIsUser = isUser;
    if (isUser)
    {
        loadedUserIndex = user;
        loadedUserChangeCounter = counter;
        loadedBankGeneration = generation;
    }
    else
    {
        loadedFactoryIndex = f;
    }

    first.reset();
    second.reset();
    activeIsFirst = true;
    clearCrossfade();
    crossfading = false;
    deletePendingKernel();
    // Stores the clamped index, so getFactoryIndex() reports what was loaded.
    factoryIndex.store (f);
    startFadeIn();
    // Set last, after the fade-in is armed and both places are filled.
    hasActiveKernel.store (true);
}

void CabIRSlot::updateKernel()
{
    // The message thread is the only consumer of the retire rings, so parked objects are freed at
    // the start of each call.
    freeRetiredKernels();

    // A kernel still waiting to be taken is not built again; one for a selection made since it
    // was built is replaced (publishKernel), or the first block would play what was chosen
    // before, and the last choice would come in only once a later call built it.
    if (! isReady() || (pendingKernel.load (std::memory_order_acquire) != nullptr && ! selectionDirty.load()))
        return;

    if (! hasActiveKernel.load())
    {
        // Nothing plays yet: the factory cab first; a selected user IR follows by crossfade.
        selectionDirty.store (false);
        const auto f = factoryIndex.load();
        if (auto kernel = buildFactoryKernel (f))
        {
            loadedIsUser = false;
            loadedFactoryIndex = kernel->factoryIndex;
            publishKernel (std::move (kernel));
        }
        return;
    }

    // The counter before the index and the bank's generation before its contents: a
    // selection or bank that changes while we build then shows up as a difference on
    // the next call instead of being taken for what was built.
    const auto counter = userChangeCounter.load();
    const auto user = userIndex.load();
    const auto generation = irSource != nullptr ? irSource->getUserGeneration() : 0;

    if (user > 0 && irSource != nullptr)
    {
        // Same index, same change counter and same bank generation: the playing kernel is already
        // this selection.
        if (loadedIsUser && user == loadedUserIndex && counter == loadedUserChangeCounter && generation == loadedBankGeneration)
            return;

        selectionDirty.store (false);

        auto kernel = buildUserKernel (user, counter, generation);
        if (kernel == nullptr)
            return; // the current IR keeps playing; the next call tries again

        loadedIsUser = true;
        loadedUserIndex = user;
        loadedUserChangeCounter = counter;
        loadedBankGeneration = generation;
        publishKernel (std::move (kernel));
        return;
    }

    // The user IR was deselected: back to the factory response currently chosen.
    if (loadedIsUser)
    {
        selectionDirty.store (false);
        const auto f = factoryIndex.load();
        loadedIsUser = false;
        loadedFactoryIndex = f;
        publishKernel (buildFactoryKernel (f));
        return;
    }

    // exchange both tests and clears the flag, so each factory change is acted on once.
    if (selectionDirty.exchange (false))
    {
        const auto f = factoryIndex.load();
        // Going back to the index already loaded builds nothing.
        if (f != loadedFactoryIndex)
        {
            loadedFactoryIndex = f;
            publishKernel (buildFactoryKernel (f));
        }
    }
}

//==============================================================================
CabIRSlot::KernelPtr CabIRSlot::makePreparedKernel (std::unique_ptr<Convolution> loaded)
{
    // The impulse response was loaded first: prepare() resamples and partitions it for
    // this slot's rate and block size.
    loaded->prepare (processSpec);
    // One block of silence is run through the convolution, which is then reset, so the kernel
    // reaches the audio thread having processed once and holding no history.
    primeKernel (*loaded);
    // For example a trimmed response of 24000 samples at 48000 Hz gives 0.5 seconds.
    responseSeconds.store ((double) loaded->getCurrentIRSize() / processSpec.sampleRate, std::memory_order_relaxed);

    auto kernel = std::make_unique<CabIRKernel>();
    kernel->convolution = std::move (loaded);
    return kernel;
}

CabIRSlot::KernelPtr CabIRSlot::buildUserKernel (int index, int changeCounter, int generation)
{
    if (! isReady() || irSource == nullptr)
        return {};

    try
    {
        juce::AudioBuffer<float> copy;
        auto sourceRate = 0.0;
        // The copy must be one channel with at least one sample.
        if (! irSource->copyUserResponse (index, copy, sourceRate) || copy.getNumChannels() != 1 || copy.getNumSamples() < 1)
            return {};

        // A response with non-finite samples would turn every output sample into NaN.
        const auto n = copy.getNumSamples();
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (copy.getSample (0, i)))
                return {};

        // A missing or non-finite source rate is taken as 44100 Hz.
        const auto rate = sourceRate > 0.0 && std::isfinite (sourceRate) ? sourceRate : 44100.0;

        auto convolution = std::make_unique<Convolution>();
        convolution->loadImpulseResponse (std::move (copy), rate, Convolution::Trim::yes, Convolution::Normalise::yes);

        auto kernel = makePreparedKernel (std::move (convolution));
        // The kernel records the selection it was built for; updateKernel() has already stored the
        // same values as loaded.
        kernel->isUser = true;
        kernel->userIndex = index;
        kernel->userChangeCounter = changeCounter;
        kernel->bankGeneration = generation;
        return kernel;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

CabIRSlot::KernelPtr CabIRSlot::buildFactoryKernel (int index)
{
    if (! isReady())
        return {};

    try
    {
        auto convolution = std::make_unique<Convolution>();
        loadFactoryIR (*convolution, index);

        auto kernel = makePreparedKernel (std::move (convolution));
        kernel->isUser = false;
        // Clamped, so updateKernel() stores an index that later comparisons can match.
        kernel->factoryIndex = clampFactoryIndex (index);
        return kernel;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

void CabIRSlot::loadFactoryIR (Convolution& convolution, int index) const
{
    if (irSource != nullptr && numFactoryResponses > 0)
    {
        const auto response = irSource->getFactoryResponse (clampFactoryIndex (index));
        // An empty factory response falls through to the unit impulse below.
        if (! response.isEmpty())
        {
            convolution.loadImpulseResponse (response.fileData, response.fileSize, Convolution::Trim::yes, Convolution::Normalise::yes);
            return;
        }
    }

    // No factory response: a unit impulse that passes the signal through. It is given at the
    // slot's own rate: at any other rate the convolution would resample and rescale it.
    juce::AudioBuffer<float> impulse (1, 1);
    impulse.setSample (0, 0, 1.0f);
    convolution.loadImpulseResponse (std::move (impulse), processSpec.sampleRate, Convolution::Trim::no, Convolution::Normalise::no);
}

void CabIRSlot::primeKernel (Convolution& convolution)
{
    // Cleared before and after priming, so the primed state holds no audio.
    convolution.reset();

    if (primeLength > 0 && primeBuffer.getNumChannels() == 1 && primeBuffer.getNumSamples() >= primeLength)
    {
        // Keeps denormal arithmetic out of the priming pass.
        juce::ScopedNoDenormals noDenormals;
        primeBuffer.clear();
        juce::dsp::AudioBlock<float> block (primeBuffer);
        auto primeBlock = block.getSubBlock (0, (size_t) primeLength);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (primeBlock));
        convolution.reset();
        primeBuffer.clear();
    }
}

void CabIRSlot::publishKernel (KernelPtr kernel)
{
    // A failed build (null) never displaces a kernel already waiting.
    if (kernel == nullptr || kernel->convolution == nullptr)
        return;

    // A kernel the audio thread never took is ours again: it is simply replaced.
    delete pendingKernel.exchange (kernel.release(), std::memory_order_acq_rel);
}

void CabIRSlot::freeRetiredKernels()
{
    retiredConvolutions.freeAll();
    retiredKernels.freeAll();
}

//==============================================================================
void CabIRSlot::clearCrossfade() noexcept
{
    // Only the length and position are cleared; callers reset `crossfading` themselves.
    activeCrossfadeLength = 0;
    crossfadePosition = 0;
}

void CabIRSlot::startCrossfade() noexcept
{
    activeCrossfadeLength = crossfadeLength;
    crossfadePosition = 0;
    crossfading = true;
}

void CabIRSlot::startFadeIn() noexcept
{
    // Only arms the fade-in; its length is worked out from the rate on the next processChunk().
    fadeInPending = true;
    fadeInRemaining = 0;
    fadeInLength = 0;
    fadeInGain = 0.0f;
}

void CabIRSlot::adoptPendingKernel() noexcept
{
    // A crossfade in progress keeps both places busy, so the next kernel waits in pendingKernel.
    if (activeCrossfadeLength > 0)
        return; // the next kernel waits for the running crossfade to end

    // A plain look first: most blocks find nothing, and the exchange is a locked
    // instruction. A kernel published meanwhile is taken on the next block.
    if (pendingKernel.load (std::memory_order_relaxed) == nullptr)
        return;

    auto* kernel = pendingKernel.exchange (nullptr, std::memory_order_acq_rel);
    if (kernel == nullptr)
        return;

    // A kernel without a convolution is only parked for deletion.
    if (kernel->convolution == nullptr)
    {
        retireKernel (kernel);
        return;
    }

    if (! hasActiveKernel.load (std::memory_order_relaxed))
    {
        // Nothing plays: the new response goes straight into the active place and fades in, with
        // no crossfade.
        auto& target = convolutions[activeIsFirst ? 0 : 1];
        retireConvolution (target.exchange (kernel->convolution.release(), std::memory_order_relaxed));
        clearCrossfade();
        crossfading = false;
        hasActiveKernel.store (true);
        startFadeIn();
        retireKernel (kernel);
        return;
    }

    // The new response takes the idle place and becomes the incoming side of a crossfade.
    auto& target = convolutions[activeIsFirst ? 1 : 0];
    retireConvolution (target.exchange (kernel->convolution.release(), std::memory_order_relaxed));
    hasActiveKernel.store (true);
    retireKernel (kernel);
    startCrossfade();
}

void CabIRSlot::settle() noexcept
{
    if (activeCrossfadeLength > 0)
    {
        // A running crossfade jumps to its end: the incoming response becomes the active one.
        activeIsFirst = ! activeIsFirst;
        clearCrossfade();
        crossfadeScratch.clear();
        crossfading = false;
    }

    if (pendingKernel.load (std::memory_order_relaxed) != nullptr)
    {
        if (auto* kernel = pendingKernel.exchange (nullptr, std::memory_order_acq_rel))
        {
            // In the place of the one that plays, which goes with nothing faded.
            if (kernel->convolution != nullptr)
            {
                // A waiting kernel replaces the active response outright; what it replaces is
                // parked.
                auto& target = convolutions[activeIsFirst ? 0 : 1];
                retireConvolution (target.exchange (kernel->convolution.release(), std::memory_order_relaxed));
                hasActiveKernel.store (true);
            }
            retireKernel (kernel);
        }
    }

    // No fade-in remains, so the block plays at full level from its first sample.
    fadeInPending = false;
    fadeInRemaining = 0;
    fadeInLength = 0;
    fadeInGain = 0.0f;
}

void CabIRSlot::startOver() noexcept
{
    settle();
    clearHistory();

    // A fade-in is armed only if something plays; otherwise the slot stays silent until a kernel
    // arrives.
    if (hasActiveKernel.load (std::memory_order_relaxed))
        startFadeIn();
}

void CabIRSlot::clearHistory() noexcept
{
    visitHeard ([] (Convolution& convolution) JOXTRAM_LAMBDA_INLINE { convolution.reset(); });
}

void CabIRSlot::beginForgetting() noexcept
{
    visitHeard ([] (Convolution& convolution) JOXTRAM_LAMBDA_INLINE { convolution.beginForgetting(); });
}

bool CabIRSlot::forget (size_t& budget) noexcept
{
    auto forgotten = true;
    // The call comes before the &&, so every visited convolution gets its turn on the shared
    // budget even after one reports it is not done.
    visitHeard ([&] (Convolution& convolution) JOXTRAM_LAMBDA_INLINE { forgotten = convolution.forget (budget) && forgotten; });
    return forgotten;
}

bool CabIRSlot::hasForgotten() const noexcept
{
    auto forgotten = true;
    // Here the && short-circuits: once one convolution still holds history the rest are not asked.
    visitHeard ([&] (const Convolution& convolution) JOXTRAM_LAMBDA_INLINE { forgotten = forgotten && convolution.hasForgotten(); });
    return forgotten;
}

void CabIRSlot::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    // Chunks never exceed the prepared block size, which is at least 1; only the first 64 channels
    // fit the pointer array and are written.
    const auto maxBlock = (size_t) juce::jmax (1u, processSpec.maximumBlockSize);
    const auto numChannels = juce::jmin (block.getNumChannels(), (size_t) 64);
    if (numChannels == 0)
        return;

    // The convolutions were prepared for at most maxBlock samples.
    for (size_t start = 0; start < block.getNumSamples(); start += maxBlock)
    {
        const auto n = juce::jmin (maxBlock, block.getNumSamples() - start);
        float* channels[64];
        for (size_t ch = 0; ch < numChannels; ++ch)
            channels[ch] = block.getChannelPointer (ch) + start;
        // In-place: the input is channel 0 itself.
        processChunk (channels[0], channels, numChannels, (int) n);
    }
}

void CabIRSlot::process (const float* in, float* out, int numSamples) noexcept
{
    const auto maxBlock = juce::jmax (1, (int) processSpec.maximumBlockSize);
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        auto* channel = out + start;
        processChunk (in + start, &channel, 1, juce::jmin (maxBlock, numSamples - start));
    }
}

void CabIRSlot::processChunk (const float* in, float* const* channels, size_t numChannels, int n) noexcept
{
    // Silences the chunk in every channel.
    const auto clearChannels = [channels, numChannels, n]
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            std::fill (channels[ch], channels[ch] + n, 0.0f);
    };

    // Done per chunk, so a new kernel takes effect at a chunk boundary.
    adoptPendingKernel();

    if (! hasActiveKernel.load (std::memory_order_relaxed))
    {
        clearChannels();
        return;
    }

    if (fadeInPending)
    {
        fadeInPending = false;
        // The fade-in lasts 50 ms: 2400 samples at 48000 Hz.
        fadeInLength = juce::jmax (1, (int) (processSpec.sampleRate * (double) 0.05f));
        fadeInRemaining = fadeInLength;
        fadeInGain = 0.0f;
    }

    auto* out = channels[0];

    if (activeCrossfadeLength > 0)
    {
        if (numChannels != 1 || crossfadeScratch.getNumSamples() < n)
        {
            clearChannels();
            return;
        }

        auto* outgoing = activeConvolution();
        auto* incoming = incomingConvolution();

        if (outgoing == nullptr || incoming == nullptr)
        {
            clearChannels();
            clearCrossfade();
            crossfading = false;
            return;
        }

        // The incoming response's output waits in the scratch buffer (the input may be
        // the output's own place: it is read by both before the first writes there).
        auto* scratch = crossfadeScratch.getWritePointer (0);
        // The incoming response runs first into scratch, then the outgoing one into out; both read
        // `in` before out is written.
        incoming->process (in, scratch, n);
        outgoing->process (in, out, n);

        for (int i = 0; i < n; ++i)
        {
            const auto k = crossfadePosition + i;
            // Past the table's length the weight is 1: with length 240 and chunks of 128,
            // positions 240 to 255 of the second chunk play only the incoming response.
            const auto w = k < activeCrossfadeLength ? crossfadeTable[k] : 1.0f;
            const auto y = w * scratch[i] + (1.0f - w) * out[i];
            // A non-finite mix is replaced with 0.
            out[i] = std::isfinite (y) ? y : 0.0f;
        }

        crossfadePosition += n;

        // When the fade is complete the incoming side becomes active; the old response stays in
        // its place, unheard, until the next kernel replaces it.
        if (crossfadePosition >= activeCrossfadeLength)
        {
            activeIsFirst = ! activeIsFirst;
            clearCrossfade();
            crossfadeScratch.clear();
            crossfading = false;
        }

        return;
    }

    auto* active = activeConvolution();
    if (active == nullptr)
    {
        clearChannels();
        return;
    }

    active->process (in, out, n);
    // The mono result is copied to every other channel.
    for (size_t ch = 1; ch < numChannels; ++ch)
        std::copy (out, out + n, channels[ch]);

    if (fadeInRemaining > 0)
    {
        // Linear ramp from 0 by 1/fadeInLength per sample, carried across chunks in fadeInGain:
        // with 2400 samples and 512-sample chunks the gain reaches about 0.21 after the first
        // chunk.
        const auto step = 1.0f / (float) juce::jmax (1, fadeInLength);
        const auto m = juce::jmin (fadeInRemaining, n);

        for (int i = 0; i < m; ++i)
        {
            const auto g = juce::jlimit (0.0f, 1.0f, fadeInGain);
            for (size_t ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= g;
            fadeInGain = juce::jmin (1.0f, fadeInGain + step);
        }

        fadeInRemaining -= m;
        // Finished: the fields return to their idle values.
        if (fadeInRemaining <= 0)
        {
            fadeInRemaining = 0;
            fadeInLength = 0;
            fadeInGain = 0.0f;
        }
    }
}
