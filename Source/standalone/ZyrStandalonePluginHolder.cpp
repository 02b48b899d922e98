/*
 * Hosts the plug-in as a standalone program. The constructor does its work in a fixed order: it
 * creates the processor, opens the audio device from the stored set-up, restores the stored
 * plug-in state, and only then hands the processor to the player. Every device block passes
 * through audioDeviceIOCallbackWithContext, which swaps in silent input while muted and feeds the
 * recorder taps before and after the player runs. A timer calls keepSession every second, and the
 * destructor saves once more before it detaches the callbacks and deletes the processor. A stored
 * set-up that names an absent device is held in keptDeviceSetup, and saving writes it back
 * unchanged until playerChoseDevice clears it.
 */
#include "ZyrStandalonePluginHolder.h"

#include "StandaloneProperties.h"

// Declared at global scope, outside the namespace, so the call in createPlugin resolves to the
// global function that builds the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce::joxtram_standalone
{
ZyrStandalonePluginHolder::ZyrStandalonePluginHolder (PropertySet* settingsToUse,
                                                      bool takeOwnershipOfSettings,
                                                      const String& preferredDefaultDeviceName,
                                                      const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                      const Array<PluginInOuts>& channels,
                                                      bool shouldAutoOpenMidiDevices,
                                                      DeviceManagerPreparer prepareDeviceManager)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices),
      selfReference (this)
{
    // The listener is attached before the first assignment, and the holder starts muted; muteInput
    // also defaults to true, so the audio thread is muted before any listener notice arrives.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;
    recordingState = false;

    // The writer thread must run before a recording can place a ThreadedWriter on it, and the
    // destructor stops it only after every writer is gone.
    recorderThread.startThread();
    createPlugin();

    // A declared channel layout wins over the processor's main bus: a first entry of {1, 2} gives
    // one input channel, whatever the bus reports.
    const auto inChannels = channelConfiguration.size() > 0 ? (int) channelConfiguration[0].numIns
                                                            : processor->getMainBusNumInputChannels();

    // The caller's set-up is copied into options, which the holder owns, so setupAudioDevices
    // reads a set-up that lives as long as the holder.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    // This must run before setupAudioDevices, because that call initialises the device manager.
    if (prepareDeviceManager != nullptr)
        prepareDeviceManager (deviceManager);

    // The callback is registered before the device opens, so audioDeviceAboutToStart also runs for
    // the first device. The empty identifier routes MIDI from every enabled input to the player.
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    setupAudioDevices (inChannels > 0, preferredDefaultDeviceName, options.get());
    // The state is restored once the device is open and before the player receives the processor.
    reloadPluginState();
    startPlaying();

    if (autoOpenMidiDevices)
        startTimer (500);

    sessionKeeper.startTimer (sessionCheckMs);
}

// The timers stop first, so neither keepSession nor the MIDI scan runs during teardown. The
// recording stops without restoring safe mode, and the device state is saved while the device
// manager is still intact.
ZyrStandalonePluginHolder::~ZyrStandalonePluginHolder()
{
    sessionKeeper.stopTimer();
    stopTimer();
    stopRecording (false, {});
    saveAudioDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);

    deletePlugin();
    recorderThread.stopThread (1500);
}

//==============================================================================
void ZyrStandalonePluginHolder::createPlugin()
{
    // The player gives up the old processor before it is destroyed, so the audio callback never
    // touches a deleted processor.
    stopPlaying();
    processor = nullptr;

    // What JUCE's plug-in clients do for their own wrapper type.
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
    // The wrapper type is set only around the factory call and reset afterwards, so only this
    // processor is built as standalone.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (::createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);

    // Only the main buses stay, matching the channel counts used by setupAudioDevices; the player
    // prepares the processor with the device's real rate and block size when the device starts.
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);
}

void ZyrStandalonePluginHolder::deletePlugin()
{
    stopPlaying();
    processor = nullptr;
}

void ZyrStandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void ZyrStandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

//==============================================================================
void ZyrStandalonePluginHolder::savePluginState()
{
    // Saving needs both a settings set and a processor; the state is stored as base64 text under
    // filterState.
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (StandaloneProperties::filterState, data.toBase64Encoding());
}

void ZyrStandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;

    // An absent value, an undecodable one, or one that decodes to zero bytes leaves the processor
    // at its defaults.
    if (data.fromBase64Encoding (settings->getValue (StandaloneProperties::filterState)) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void ZyrStandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // While keptDeviceSetup is held, the set-up read at start is written back instead of the
    // fallback device that is open now.
    if (keptDeviceSetup != nullptr)
    {
        settings->setValue (StandaloneProperties::audioSetup, keptDeviceSetup.get());
    }
    else
    {
        const auto xml = deviceManager.createStateXml();
        settings->setValue (StandaloneProperties::audioSetup, xml.get());
    }

    settings->setValue (StandaloneProperties::shouldMuteInput, (bool) shouldMuteInput.getValue());
}

// Runs on the message thread at each sessionKeeper tick.
void ZyrStandalonePluginHolder::keepSession()
{
    savePluginState();
    saveAudioDeviceState();
}

void ZyrStandalonePluginHolder::playerChoseDevice()
{
    keptDeviceSetup = nullptr;
    missingSavedDevice = {};
}

// A shared audioDeviceName overrides both separate names: output "A", input "B" and
// audioDeviceName "C" check "C" for both.
String ZyrStandalonePluginHolder::deviceMissingFrom (AudioDeviceManager& dm, const XmlElement& stored)
{
    // Read as the device manager reads a stored set-up.
    auto output = stored.getStringAttribute ("audioOutputDeviceName");
    auto input = stored.getStringAttribute ("audioInputDeviceName");
    if (const auto both = stored.getStringAttribute ("audioDeviceName"); both.isNotEmpty())
        output = input = both;

    const auto typeName = stored.getStringAttribute ("deviceType");
    AudioIODeviceType* type = nullptr;
    for (auto* available : dm.getAvailableDeviceTypes())
        if (available != nullptr && available->getTypeName() == typeName)
            type = available;

    // When the stored driver type is not available at all, whichever name it stores is reported
    // missing, output first.
    if (type == nullptr)
        return output.isNotEmpty() ? output : input;

    // The device manager has scanned every driver while it opened the device.
    if (output.isNotEmpty() && ! type->getDeviceNames (false).contains (output))
        return output;
    // Input names come from the input list only when the type keeps inputs and outputs separate;
    // otherwise the single list is checked.
    if (input.isNotEmpty() && ! type->getDeviceNames (type->hasSeparateInputsAndOutputs()).contains (input))
        return input;
    return {};
}

void ZyrStandalonePluginHolder::setupAudioDevices (bool enableAudioInput,
                                                   const String& preferredDefaultDeviceName,
                                                   const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<XmlElement> savedState;

    if (settings != nullptr)
    {
        savedState = settings->getXmlValue (StandaloneProperties::audioSetup);
        // With no stored value the holder stays muted.
        const auto muted = settings->getBoolValue (StandaloneProperties::shouldMuteInput, true);
        shouldMuteInput.setValue (muted);
        muteInput.store (muted); // the device starts before the value's listener is called

    }

    auto inputs = 0, outputs = 0;

    if (channelConfiguration.size() > 0)
    {
        inputs = enableAudioInput ? channelConfiguration[0].numIns : 0;
        outputs = channelConfiguration[0].numOuts;
    }
    else if (processor != nullptr)
    {
        inputs = enableAudioInput ? processor->getMainBusNumInputChannels() : 0;
        outputs = processor->getMainBusNumOutputChannels();
    }

    // A MIDI effect with no audio channels still gets one output, so a device opens and the
    // callback runs.
    if (inputs == 0 && outputs == 0 && processor != nullptr && processor->isMidiEffect())
        outputs = 1;

    // Only a DEVICESETUP element counts as saved state. The preferred options apply only when no
    // such state exists.
    const auto* state = savedState != nullptr && savedState->hasTagName ("DEVICESETUP") ? savedState.get() : nullptr;

    // Passing true lets the device manager fall back to a default device when the stored one fails
    // to open.
    deviceManager.initialise (inputs, outputs, state, true, preferredDefaultDeviceName,
                              state == nullptr ? preferredSetupOptions : nullptr);

    // The player's interface unplugged for this start: another device plays meanwhile, but
    // the stored choice stays for the next start.
    playerChoseDevice();
    if (state != nullptr)
    {
        // Only a set-up that was actually stored can be kept, and only while one of its devices is
        // absent.
        missingSavedDevice = deviceMissingFrom (deviceManager, *state);
        if (missingSavedDevice.isNotEmpty())
            keptDeviceSetup = std::make_unique<XmlElement> (*state);
    }
}

//==============================================================================
void ZyrStandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples, const AudioIODeviceCallbackContext& context)
{
    // Counted for the recording watchdog, which treats a count that stops rising as a lost device.
    callbackCount.fetch_add (1, std::memory_order_relaxed);

    // The device manager holds its callback lock around this call, and the recorder arms and
    // disarms under the same lock, so the flag stays put for the whole callback.
    const auto recording = isRecording.load (std::memory_order_acquire);

    // The DI tap takes the raw device input before muting is applied.
    if (recording)
        writeRecordingBlock (inputChannelData, numInputChannels, numSamples, diTap);

    if (muteInput.load (std::memory_order_relaxed))
    {
        emptyBuffer.clear();

        // emptyBuffer is sized for the largest buffer size the device lists, so this branch
        // normally covers the block without allocating.
        if (numSamples <= emptyBuffer.getNumSamples())
        {
            player.audioDeviceIOCallbackWithContext (emptyBuffer.getArrayOfReadPointers(),
                                                     jmin (numInputChannels, emptyBuffer.getNumChannels()),
                                                     outputChannelData, numOutputChannels, numSamples, context);
        }
        else
        {
            // A driver that delivers more than it announced: without inputs the player feeds
            // the processor silence itself.
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outputChannelData, numOutputChannels, numSamples, context);
        }
    }
    else
    {
        player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                                 outputChannelData, numOutputChannels, numSamples, context);
    }

    // The amp tap takes the player's processed output.
    if (recording)
        writeRecordingBlock (outputChannelData, numOutputChannels, numSamples, ampTap);
}

void ZyrStandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Example: a current size of 256 and listed sizes {64, 128, 512} give 512 samples.
    auto size = device->getCurrentBufferSizeSamples();
    for (auto available : device->getAvailableBufferSizes())
        size = jmax (size, available);

    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(), jmax (0, size));
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);

    // The player sends the processor's MIDI output to whichever default output the device manager
    // holds at start.
    auto* midiOut = deviceManager.getDefaultMidiOutput();
    player.setMidiOutput (midiOut);
}

void ZyrStandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    // Releases the buffer memory while no device runs.
    emptyBuffer.setSize (0, 0);

    // This runs on whichever thread stops the device, with the callback lock held: disarm
    // here and leave the writers and the notice to the message thread.
    if (isRecording.exchange (false))
    {
        diTap.activeWriter.store (nullptr);
        ampTap.activeWriter.store (nullptr);

        // The weak reference drops the call if the holder is deleted before the message thread
        // gets to it.
        MessageManager::callAsync ([weak = selfReference]
        {
            if (auto* holder = weak.get())
                holder->stopRecording (true, deviceLostText);
        });
    }
}

// Every 500 ms, enables any MIDI input that has appeared or was turned off since the last tick.
void ZyrStandalonePluginHolder::timerCallback()
{
    for (const auto& input : MidiInput::getAvailableDevices())
        if (! deviceManager.isMidiInputDeviceEnabled (input.identifier))
            deviceManager.setMidiInputDeviceEnabled (input.identifier, true);
}

void ZyrStandalonePluginHolder::valueChanged (Value& value)
{
    if (value.refersToSameSourceAs (shouldMuteInput))
        muteInput.store ((bool) value.getValue());
}
}
