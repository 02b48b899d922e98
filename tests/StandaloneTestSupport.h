#pragma once

#include "FakeStandaloneHolder.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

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
