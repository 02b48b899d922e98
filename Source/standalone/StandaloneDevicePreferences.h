#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace juce::joxtram_standalone
{
    // Applies the program's device policy to the open device manager: the preferred driver
    // (else ASIO when installed), valid device names, a standard buffer size, the wanted
    // outputs and exactly one input channel, the one last used with this driver and input
    // device. Returns the device manager's error text, empty on success. When changedSetup
    // is given it tells whether the driver or the device setup ended up different from
    // before the call, so a caller that reruns the policy on change messages can stop.
    String restoreStandaloneAudioSetup (AudioDeviceManager& deviceManager, PropertySet* settings,
                                        int numInputChannels, int numOutputChannels,
                                        bool* changedSetup = nullptr);

    String findAsioDeviceTypeName (AudioDeviceManager& deviceManager);
    Array<int> standardBufferSizesOffered (const Array<int>& available);

    String getPreferredDriverType (PropertySet* settings);
    void setPreferredDriverType (PropertySet* settings, const String& typeName);
    void clearPreferredDriverType (PropertySet* settings);

    String lastInputPropertyKey (AudioDeviceManager& deviceManager, PropertySet* settings);
    void rememberLastInput (AudioDeviceManager& deviceManager, PropertySet* settings, const String& channelName);
    String getRememberedInput (AudioDeviceManager& deviceManager, PropertySet* settings);
    void clearRememberedInputs (PropertySet* settings);
}
