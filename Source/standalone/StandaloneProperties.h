#pragma once

// Every key of the standalone program's settings file (~/.config/JOXTRAM/JOXTRAM.settings).
namespace StandaloneProperties
{
    // The device manager's state (a DEVICESETUP element); removed whenever the driver changes.
    inline constexpr const char* audioSetup = "audioSetup";
    // The input mute switch; a fresh installation starts muted.
    inline constexpr const char* shouldMuteInput = "shouldMuteInput";
    // Base64 of the processor's state blob.
    inline constexpr const char* filterState = "filterState";
    // The window's last position; -100 stands for "none".
    inline constexpr const char* windowX = "windowX";
    inline constexpr const char* windowY = "windowY";
    inline constexpr int noWindowPosition = -100;
    // Where recordings go, and whether the one-time folder prompt was shown.
    inline constexpr const char* recordingsFolderPath = "recordingsFolderPath";
    inline constexpr const char* recordingsFolderPrompted = "recordingsFolderPrompted";
    // The driver (device type) the user last picked.
    inline constexpr const char* preferredDriverType = "joxtramStandalonePreferredDriverType";
    // Followed by a hash of driver and input device: the input channel last used there.
    inline constexpr const char* lastInputPrefix = "joxtramStandaloneLastInput_";
}
