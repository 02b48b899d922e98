#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce::joxtram_standalone
{
// Takes the place of a host: owns the processor, opens the audio device, drives the
// processor from the device's callback (with silence in place of the input while muted),
// keeps the plug-in and device state in the settings file, and carries the DI and amp
// recorder, whose taps sit in the audio callback.
class ZyrStandalonePluginHolder : public AudioIODeviceCallback,
                                  public Timer,
                                  public Value::Listener
{
public:
    struct PluginInOuts { short numIns, numOuts; };

    // Called with the device manager before it is initialised, so that device types can be
    // registered first (JUCE creates its own only when none are registered).
    using DeviceManagerPreparer = std::function<void (AudioDeviceManager&)>;

    ZyrStandalonePluginHolder (PropertySet* settingsToUse,
                               bool takeOwnershipOfSettings,
                               const String& preferredDefaultDeviceName,
                               const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                               const Array<PluginInOuts>& channels,
                               bool shouldAutoOpenMidiDevices,
                               DeviceManagerPreparer prepareDeviceManager = {});
    ~ZyrStandalonePluginHolder() override;

    //==============================================================================
    void createPlugin();
    void deletePlugin();
    void startPlaying();
    void stopPlaying();

    void savePluginState();
    void reloadPluginState();
    // Stores the device set-up and the mute switch. While the stored set-up names a device
    // that was not there at start (and the player has picked none since), that set-up is
    // kept as it was: the player's interface, unplugged for one start, opens again at the
    // next one.
    void saveAudioDeviceState();
    void setupAudioDevices (bool enableAudioInput,
                            const String& preferredDefaultDeviceName,
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    // The session is kept as it goes, not only at quit: every sessionCheckMs the message
    // thread stores the sound, the device set-up and the mute switch in the settings. Only
    // a value that changed counts as a change, and the settings file writes its changes
    // together some seconds later, so a knob turn is one write, not one per step.
    void keepSession();
    static constexpr int sessionCheckMs = 1000;

    // The device the stored set-up names that its driver did not list at start (empty when
    // there was none); it stays stored until playerChoseDevice.
    const String& getMissingSavedDevice() const noexcept   { return missingSavedDevice; }
    // The player picked a driver or a device, or reset the audio set-up: from now on the
    // set-up in use is the one stored.
    void playerChoseDevice();
    // The device a stored set-up names that its driver does not list now; empty when every
    // device it names is listed (or it names none).
    static String deviceMissingFrom (AudioDeviceManager& deviceManager, const XmlElement& storedSetup);

    AudioProcessor* getProcessor() const noexcept          { return processor.get(); }
    AudioDeviceManager& getDeviceManager() noexcept        { return deviceManager; }
    PropertySet* getSettings() const noexcept              { return settings.get(); }
    Value& getMuteValue() noexcept                         { return shouldMuteInput; }
    Value& getRecordingStateValue() noexcept               { return recordingState; }
    const Array<PluginInOuts>& getChannelConfiguration() const noexcept { return channelConfiguration; }

    //==============================================================================
    // The recorder. Message thread, except where the audio callback is named.

    // Empty on success (or when a recording already runs), else the text for the user.
    String startRecording (const File& folder);
    void stopRecording (bool restoreSafeMode, String errorText);
    bool isRecordingRunning() const noexcept               { return recordingNumber > 0; }
    int getRecordingNumber() const noexcept                { return recordingNumber; }

    // The first number whose DI and Amp names are both free in the folder; -1 when none.
    static int findNextRecordingNumber (const File& folder);
    static File recordingFile (const File& folder, int number, bool amp);

    // Callbacks run on the message thread; set by the window.
    std::function<void (const String& text)> onRecordingError;
    std::function<void (int number)> onRecordingSaved;

    // How long the audio callbacks may stay away during a recording before it is stopped as
    // a lost device (JUCE's ALSA back end does not report a device that goes away).
    void setDeviceWatchdogLimit (int milliseconds) noexcept { watchdogLimitMs = jmax (1, milliseconds); }

    static const char* const deviceLostText;
    static const char* const incompleteRecordingText;

    //==============================================================================
    // AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Timer: opens new MIDI inputs when auto-open is on (never in this program).
    void timerCallback() override;
    // Value::Listener: the mute switch.
    void valueChanged (Value& value) override;

    //==============================================================================
    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;

    std::atomic<bool> muteInput { true };
    Value shouldMuteInput;
    Value recordingState;
    AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices = false;

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;

private:
    struct RecorderTap
    {
        File file;
        std::unique_ptr<AudioFormatWriter::ThreadedWriter> writer;
        std::atomic<AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
        AudioBuffer<float> scratch;
        int numChannels = 0;
        std::atomic<int64> acceptedSamples { 0 };
    };

    class DeviceWatchdog : public Timer
    {
    public:
        explicit DeviceWatchdog (ZyrStandalonePluginHolder& h) : holder (h) {}
        void arm();
        void timerCallback() override;
    private:
        ZyrStandalonePluginHolder& holder;
        uint32 lastCount = 0;
        int stalledMs = 0;
    };

    enum class WriterResult { ok, nameTaken, failed };

    WriterResult createRecordingWriter (RecorderTap& tap, double sampleRate, int channels, String& error);
    void writeRecordingBlock (const float* const* channelData, int numChannels, int numSamples, RecorderTap& tap) noexcept;
    void setSafeModeParameter (bool on);
    bool isSafeModeOn() const;
    void restoreSafeModeAfterRecording();
    void postRecordingState (bool recording);
    bool recordingFilesComplete (const RecorderTap& tap) const;
    void abandonStart();

    struct SessionKeeper : public Timer
    {
        explicit SessionKeeper (ZyrStandalonePluginHolder& h) : holder (h) {}
        void timerCallback() override { holder.keepSession(); }
        ZyrStandalonePluginHolder& holder;
    };

    std::unique_ptr<XmlElement> keptDeviceSetup;
    String missingSavedDevice;

    TimeSliceThread recorderThread { "JOXTRAM Recorder Writer" };
    RecorderTap diTap, ampTap;
    std::atomic<bool> isRecording { false };
    int recordingNumber = 0;
    bool safeModeForcedByRecording = false;
    std::atomic<uint32> callbackCount { 0 };
    int watchdogLimitMs = 1000;
    DeviceWatchdog watchdog { *this };
    SessionKeeper sessionKeeper { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZyrStandalonePluginHolder)
    WeakReference<ZyrStandalonePluginHolder> selfReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZyrStandalonePluginHolder)
};
}
