#pragma once

#include "StandaloneSettingsFile.h"
#include "ZyrStandalonePluginHolder.h"
#include "ZyrStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::joxtram_standalone
{
// The settings file: ~/.config/JOXTRAM/JOXTRAM.settings, where Linux programs keep theirs.
PropertiesFile::Options standaloneSettingsOptions();

// The preferred device setup of a first start: device defaults, 128 samples, input 0 only.
AudioDeviceManager::AudioDeviceSetup standalonePreferredSetup();

class ZyrStandaloneApplication : public JUCEApplication
{
public:
    ZyrStandaloneApplication();
    ~ZyrStandaloneApplication() override;

    const String getApplicationName() override      { return "JOXTRAM"; }
    const String getApplicationVersion() override   { return "1.3.1"; }
    bool moreThanOneInstanceAllowed() override      { return true; }
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    std::unique_ptr<ZyrStandalonePluginHolder> createPluginHolder();

    // The settings file, read at the first call.
    StandaloneSettingsFile& getSettingsFile();

private:
    class InterruptWatcher;

    std::unique_ptr<StandaloneSettingsFile> settingsFile;
    AudioDeviceManager::AudioDeviceSetup appSetup;
    std::unique_ptr<ZyrStandaloneWindow> mainWindow;
    std::unique_ptr<ZyrStandalonePluginHolder> pluginHolder;
    std::unique_ptr<InterruptWatcher> interruptWatcher;
};
}
