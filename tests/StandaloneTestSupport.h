#pragma once

#include "FakeAudioDevice.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "ZyrStandalonePluginHolder.h"

#include <juce_data_structures/juce_data_structures.h>

// Runs the message loop until the condition holds or the time is up; true when it held.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

// A settings file of its own in a temporary folder, in the program's format.
struct TemporarySettings
{
    juce::TemporaryFile folder;
    std::unique_ptr<juce::PropertiesFile> file;

    TemporarySettings() { folder.getFile().createDirectory(); reopen(); }
    ~TemporarySettings() { file = nullptr; folder.getFile().deleteRecursively(); }

    // Writes what is pending and reads the file back, as the next start of the program does.
    void reopen()
    {
        if (file != nullptr)
            file->saveIfNeeded();

        juce::PropertiesFile::Options options;
        options.applicationName = "JOXTRAM";
        options.filenameSuffix = ".settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        file = std::make_unique<juce::PropertiesFile> (folder.getFile().getChildFile ("JOXTRAM.settings"), options);
    }
};

// Builds a holder as the program does, with fake device types registered in place of the
// system's.
inline std::unique_ptr<juce::joxtram_standalone::ZyrStandalonePluginHolder>
    makeFakeHolder (juce::PropertySet* settings, std::vector<std::shared_ptr<FakeDeviceSpec>> specs)
{
    using Holder = juce::joxtram_standalone::ZyrStandalonePluginHolder;

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.bufferSize = 128;
    setup.inputChannels.setBit (0);
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;

    juce::Array<Holder::PluginInOuts> channels;
    channels.add ({ 1, 2 });

    return std::make_unique<Holder> (settings, false, juce::String(), &setup, channels, false,
                                     [specs] (juce::AudioDeviceManager& dm)
                                     {
                                         for (auto& spec : specs)
                                             dm.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (spec));
                                     });
}
