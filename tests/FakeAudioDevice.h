/*
 * An in-memory audio device and its device type, both reading one shared FakeDeviceSpec, so a test
 * can shape what the driver reports and count how it was used. FakeAudioDeviceType creates
 * FakeAudioDevice objects that hold the same spec pointer. A device manager opens those devices,
 * and the test then runs the audio callback with pump or runCallback instead of a driver thread.
 * start installs or replaces the callback under the lock that both callback runners hold while
 * calling it, so the callback pointer cannot change during a run.
 */
#pragma once

// A sound card that exists only in memory: registered with a device manager as a device
// type, it opens like a driver does and lets a test run the audio callback by hand.
#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

// The type and every device it creates share one instance, so a test can change settings after
// registration and the change reaches existing devices. opens and lastRequestedSize are written
// back by open for the test to read.
struct FakeDeviceSpec
{
    juce::String typeName { "Fake" };
    bool separateInputsAndOutputs = true;
    juce::StringArray outputDevices { "Fake Out" }, inputDevices { "Fake In" };
    int defaultOutput = 0, defaultInput = 0;
    juce::StringArray outputChannels { "Out 1", "Out 2" }, inputChannels { "In 1", "In 2" };
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 64, 128, 256, 512 };
    int fixedBufferSize = 0;           // the device runs at this size, whatever is asked
    bool refuseSingleInput = false;    // opens two inputs when asked for one
    juce::String openError;
    bool reportsNoCurrentSize = false; // a driver that cannot tell its buffer size
    int opens = 0;                     // how many times a device of this type was opened
    int lastRequestedSize = 0;
};

class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (std::shared_ptr<FakeDeviceSpec> s, const juce::String& deviceName)
        : juce::AudioIODevice (deviceName, s->typeName), deviceSpec (std::move (s)) {}

    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override   { return deviceSpec->outputChannels; }
    juce::StringArray getInputChannelNames() override    { return deviceSpec->inputChannels; }
    juce::Array<double> getAvailableSampleRates() override { return deviceSpec->sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override  { return deviceSpec->bufferSizes; }
    // An empty size list falls back to 512.
    int getDefaultBufferSize() override                   { return deviceSpec->bufferSizes.isEmpty() ? 512 : deviceSpec->bufferSizes.getFirst(); }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        // close stops any running callback first, so a reopen always starts from the stopped state
        // and the callback gets audioDeviceStopped.
        close();
        // Counted before the error check, so a refused open still adds to opens and records its
        // size.
        ++deviceSpec->opens;
        deviceSpec->lastRequestedSize = size;

        if (deviceSpec->openError.isNotEmpty())
            return deviceSpec->openError;

        // Channel bits past the listed channels are dropped: asking for bits 0 and 3 with two
        // input names leaves only bit 0.
        activeIns = limitTo (ins, deviceSpec->inputChannels.size());
        // With refuseSingleInput, a request for only bit 1 comes back as bits 0 and 1 active.
        if (deviceSpec->refuseSingleInput && activeIns.countNumberOfSetBits() == 1 && deviceSpec->inputChannels.size() >= 2)
            activeIns.setRange (0, 2, true);

        activeOuts = limitTo (outs, deviceSpec->outputChannels.size());

        // A rate of zero or less takes the first listed rate.
        currentRate = rate > 0 ? rate : deviceSpec->sampleRates.getFirst();
        // A nonzero fixedBufferSize wins over the requested size, as a driver that ignores the
        // request would.
        currentSize = deviceSpec->fixedBufferSize > 0 ? deviceSpec->fixedBufferSize : size;
        isOpenFlag = true;
        return {};
    }

    void close() override
    {
        // The stop must come while isOpenFlag is still true, because start returns early on a
        // closed device and would leave the callback installed.
        stop();
        isOpenFlag = false;
    }

    bool isOpen() override                      { return isOpenFlag; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A closed device, or the callback already installed, leaves everything as it is.
        if (! isOpenFlag || cb == callback)
            return;

        // The new callback is prepared before it is installed, so no pump can reach it unprepared.
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);

        auto* old = callback;
        {
            const juce::ScopedLock sl (lock);
            callback = cb;
        }

        // The old callback is told it stopped only after it is unhooked, outside the lock.
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    void stop() override                        { start (nullptr); }
    bool isPlaying() override                   { return callback != nullptr; }
    juce::String getLastError() override        { return {}; }
    // Zero stands for a driver that cannot report its size.
    int getCurrentBufferSizeSamples() override  { return deviceSpec->reportsNoCurrentSize ? 0 : currentSize; }
    double getCurrentSampleRate() override      { return currentRate; }
    int getCurrentBitDepth() override           { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override  { return activeIns; }
    int getOutputLatencyInSamples() override    { return 0; }
    int getInputLatencyInSamples() override     { return 0; }

    // Runs one callback of numSamples; input channel c, sample i comes from input (c, n + i)
    // where n counts the samples pumped so far. Returns the outputs the callback wrote.
    juce::AudioBuffer<float> pump (int numSamples, const std::function<float (int channel, juce::int64 sample)>& input)
    {
        const auto numIns = activeIns.countNumberOfSetBits();
        const auto numOuts = activeOuts.countNumberOfSetBits();
        // Each buffer keeps at least one channel so it is valid with no active channels; the
        // callback still receives the true counts.
        juce::AudioBuffer<float> ins (juce::jmax (1, numIns), numSamples), outs (juce::jmax (1, numOuts), numSamples);

        for (int c = 0; c < numIns; ++c)
            for (int i = 0; i < numSamples; ++i)
                ins.setSample (c, i, input (c, pumped + i));

        outs.clear();
        // Advanced before the call, so two pumps of 64 feed input samples 0 to 63 and then 64 to
        // 127.
        pumped += numSamples;

        const juce::ScopedLock sl (lock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), numIns,
                                                        outs.getArrayOfWritePointers(), numOuts,
                                                        numSamples, {});
        // Trims the spare channel, so with no active outputs the result has zero channels.
        outs.setSize (numOuts, numSamples, true);
        return outs;
    }

    // One callback on buffers the caller made, with nothing allocated here.
    void runCallback (const juce::AudioBuffer<float>& ins, juce::AudioBuffer<float>& outs, int numSamples)
    {
        // The caller's buffers need at least as many channels as are active, since those counts
        // are what the callback receives.
        const juce::ScopedLock sl (lock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), activeIns.countNumberOfSetBits(),
                                                        outs.getArrayOfWritePointers(), activeOuts.countNumberOfSetBits(),
                                                        numSamples, {});
    }

    // The driver reports that the device went away, as JACK does.
    void disappear() { close(); }

    std::shared_ptr<FakeDeviceSpec> deviceSpec;

private:
    // Clears every bit at or above count: bits 0, 2 and 5 with count 2 clears bits 2 to 5, leaving
    // bit 0.
    static juce::BigInteger limitTo (juce::BigInteger bits, int count)
    {
        if (bits.getHighestBit() >= count)
            bits.setRange (count, bits.getHighestBit() + 1 - count, false);
        return bits;
    }

    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeIns, activeOuts;
    double currentRate = 0;
    int currentSize = 0;
    bool isOpenFlag = false;
    juce::int64 pumped = 0;
};

class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (std::shared_ptr<FakeDeviceSpec> s)
        : juce::AudioIODeviceType (s->typeName), deviceSpec (std::move (s)) {}

    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // Without separate inputs, both directions list the output devices.
        return wantInputNames && deviceSpec->separateInputsAndOutputs ? deviceSpec->inputDevices : deviceSpec->outputDevices;
    }

    int getDefaultDeviceIndex (bool forInput) const override
    {
        return forInput && deviceSpec->separateInputsAndOutputs ? deviceSpec->defaultInput : deviceSpec->defaultOutput;
    }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // Gives -1 for a null device or a name the spec does not list.
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return deviceSpec->separateInputsAndOutputs; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // An empty output name takes the input name, so ("", "Fake In") makes a device called
        // "Fake In".
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        // Returns nullptr only when neither name is listed.
        if (! deviceSpec->outputDevices.contains (outputName) && ! getDeviceNames (true).contains (inputName))
            return nullptr;
        return new FakeAudioDevice (deviceSpec, name);
    }

    std::shared_ptr<FakeDeviceSpec> deviceSpec;
};

inline std::shared_ptr<FakeDeviceSpec> makeFakeSpec (const juce::String& typeName = "Fake")
{
    auto deviceSpec = std::make_shared<FakeDeviceSpec>();
    deviceSpec->typeName = typeName;
    return deviceSpec;
}

inline FakeAudioDevice* currentFakeDevice (juce::AudioDeviceManager& dm)
{
    // Null when no device is open or the current one is of another type.
    return dynamic_cast<FakeAudioDevice*> (dm.getCurrentAudioDevice());
}
