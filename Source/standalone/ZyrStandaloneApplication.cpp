/*
 * Runs the standalone program's lifetime. initialise builds a plug-in holder from the settings
 * file and the preferred audio set-up, then gives it to a main window, or keeps it alone when
 * there is no display. getSettingsFile creates the settings file on first use, and the holder and
 * the recordings-folder check both use it. A quit request, whether from the system or from SIGINT
 * or SIGTERM through the interrupt watcher, saves plug-in state, closes any modal components and
 * retries until none are left, then quits. shutdown frees the holder and the window before the
 * final settings save.
 */
#include "ZyrStandaloneApplication.h"

#include "StandaloneDevicePreferences.h"
#include "StandaloneProperties.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace juce::joxtram_standalone
{
PropertiesFile::Options standaloneSettingsOptions()
{
    PropertiesFile::Options options;
    options.applicationName = "JOXTRAM";
    options.filenameSuffix = ".settings";
    // JUCE would use ~/.JOXTRAM on Linux; the settings belong in the user's config folder.
    options.folderName = ".config/JOXTRAM";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// Empty device names and a sample rate of 0 ask for no particular device or rate. Only input
// channel 0 is switched on, and the outputs use their defaults.
AudioDeviceManager::AudioDeviceSetup standalonePreferredSetup()
{
    AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = {};
    setup.inputDeviceName = {};
    setup.sampleRate = 0;
    setup.bufferSize = 128;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;
    return setup;
}

//==============================================================================
// Ctrl-C (and a plain kill) quit the way the system's quit request does, so the window
// position, the audio set-up and the plug-in state are saved. The signal handler only
// writes a byte into a pipe; the message loop reads it.
class ZyrStandaloneApplication::InterruptWatcher
{
public:
    InterruptWatcher()
    {
        // If the pipe cannot be made, both ends stay -1, so no handler is installed and the
        // destructor returns at once.
        if (pipe (fds) != 0)
        {
            fds[0] = fds[1] = -1;
            return;
        }

        // With non-blocking ends, the handler's write cannot stall on a full pipe, and the drain
        // loop stops on an empty pipe instead of blocking the message loop.
        for (auto fd : fds)
            fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);

        writeEnd.store (fds[1]);

        LinuxEventLoop::registerFdCallback (fds[0], [] (int fd)
        {
            // Several signals can leave several bytes; draining them all turns them into one quit
            // request per callback.
            char drained[64];
            while (read (fd, drained, sizeof (drained)) > 0) {}

            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        struct sigaction action {};
        action.sa_handler = handleSignal;
        sigemptyset (&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction (SIGINT, &action, &previousInt);
        sigaction (SIGTERM, &action, &previousTerm);
    }

    ~InterruptWatcher()
    {
        if (fds[0] < 0)
            return;

        // The previous handlers come back and writeEnd is cleared before the pipe closes, so a
        // late signal never writes to a closed descriptor.
        sigaction (SIGINT, &previousInt, nullptr);
        sigaction (SIGTERM, &previousTerm, nullptr);
        writeEnd.store (-1);
        LinuxEventLoop::unregisterFdCallback (fds[0]);
        close (fds[0]);
        close (fds[1]);
    }

private:
    // Does no more than load the atomic and write one byte; all the real work happens on the
    // message loop.
    static void handleSignal (int)
    {
        const auto fd = writeEnd.load();
        if (fd >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = write (fd, &byte, 1);
        }
    }

    // Static because a plain signal handler gets no object; -1 means there is no pipe to write to.
    static inline std::atomic<int> writeEnd { -1 };
    int fds[2] { -1, -1 };
    struct sigaction previousInt {}, previousTerm {};
};

//==============================================================================
ZyrStandaloneApplication::ZyrStandaloneApplication()
    : appSetup (standalonePreferredSetup())
{
}

ZyrStandaloneApplication::~ZyrStandaloneApplication() = default;

StandaloneSettingsFile& ZyrStandaloneApplication::getSettingsFile()
{
    if (settingsFile == nullptr)
        settingsFile = std::make_unique<StandaloneSettingsFile> (standaloneSettingsOptions());

    return *settingsFile;
}

std::unique_ptr<ZyrStandalonePluginHolder> ZyrStandaloneApplication::createPluginHolder()
{
    Array<ZyrStandalonePluginHolder::PluginInOuts> channels;
    // One input and two outputs, the same counts passed to restoreStandaloneAudioSetup below.
    channels.add ({ 1, 2 });

    auto holder = std::make_unique<ZyrStandalonePluginHolder> (&getSettingsFile(), false, String(), &appSetup,
                                                               channels, false);

    restoreStandaloneAudioSetup (holder->getDeviceManager(), holder->getSettings(), 1, 2);
    return holder;
}

void ZyrStandaloneApplication::initialise (const String&)
{
    interruptWatcher = std::make_unique<InterruptWatcher>();

    // With no display there is no window, and the holder alone keeps the audio running.
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        pluginHolder = createPluginHolder();
        return;
    }

    auto holder = createPluginHolder();
    mainWindow = std::make_unique<ZyrStandaloneWindow> (getApplicationName(),
                                                        LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                                        std::move (holder));
    mainWindow->setVisible (true);

    // The folder prompt opens only when the folder is not valid and the stored flag is still
    // false.
    const auto prompted = getSettingsFile().getBoolValue (StandaloneProperties::recordingsFolderPrompted, false);

    if (! mainWindow->hasValidRecordingsFolder() && ! prompted)
        mainWindow->chooseRecordingsFolder ({}, true);
}

void ZyrStandaloneApplication::shutdown()
{
    // The holder and window go first and the settings are saved after them. The watcher goes last,
    // so signals keep arriving as quit requests until the end.
    pluginHolder = nullptr;
    mainWindow = nullptr;
    getSettingsFile().saveIfNeeded();
    interruptWatcher = nullptr;
}

void ZyrStandaloneApplication::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->getPluginHolder().savePluginState();

    auto* modal = ModalComponentManager::getInstance();
    auto dismissed = 0;

    // Counts down from the topmost modal component and asks each one to exit with result 0.
    for (auto i = modal->getNumModalComponents(); --i >= 0;)
    {
        if (auto* component = modal->getModalComponent (i))
        {
            component->exitModalState (0);
            ++dismissed;
        }
    }

    // After 100 ms the quit request runs again, giving dismissed components time to close. It
    // repeats until none are left, then quits.
    if (dismissed > 0)
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
}

juce::JUCEApplicationBase* juce_CreateApplication();
// JUCE's startup code calls this to create the application object.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::joxtram_standalone::ZyrStandaloneApplication();
}
