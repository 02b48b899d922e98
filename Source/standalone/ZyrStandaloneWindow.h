#pragma once

#include "FileWriting.h"
#include "StandaloneContent.h"
#include "ZyrStandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::joxtram_standalone
{
// Where the window opens: the stored position pulled into the user area of its display,
// else centred on the primary display; (0, 0) without a display.
Rectangle<int> placeStandaloneWindow (int width, int height, int storedX, int storedY, bool hasDisplay,
                                      const std::function<Rectangle<int> (Rectangle<int>)>& userAreaForRect,
                                      Rectangle<int> primaryUserArea);

class ZyrStandaloneWindow : public DocumentWindow
{
public:
    // Tests and the screenshot program build the window off the desktop (addToDesktop
    // false), so it works without a display.
    ZyrStandaloneWindow (const String& title, Colour backgroundColour,
                         std::unique_ptr<ZyrStandalonePluginHolder> holder, bool addToDesktop = true);
    ~ZyrStandaloneWindow() override;

    void closeButtonPressed() override;

    ZyrStandalonePluginHolder& getPluginHolder() noexcept  { return *pluginHolder; }
    StandaloneContent* getContent() const noexcept          { return content; }

    File getRecordingsFolder() const;
    bool hasValidRecordingsFolder() const;
    static File defaultRecordingsFolder();

    // Asks for the recordings folder; onDone(true) once one is stored, onDone(false) when
    // the dialog was cancelled unless quietOnFailure.
    void chooseRecordingsFolder (std::function<void (bool)> onDone, bool quietOnFailure);
    void startRecordingFromUi (bool ok);

    // What the window tells on the message card: at start, that the stored audio device is
    // not there (another plays meanwhile); and that the settings cannot be saved, and why,
    // at start or when a save fails, once until a save succeeds again.
    static const char* const missingDeviceTitle;
    static const char* const settingsNotSavedTitle;
    static String missingDeviceText (const String& storedDevice, const String& playingDevice);
    // file: the settings file as it is written (the end of its links).
    static String settingsNotSavedText (FileWriting::Outcome reason, const File& file);

    // The folder dialog; tests put their own in place of the system's.
    using FolderChooser = std::function<void (const File& initialFolder, std::function<void (const File& chosen)> onResult)>;
    void setFolderChooser (FolderChooser chooser) { folderChooser = std::move (chooser); }

private:
    struct DecoratorConstrainer : public ComponentBoundsConstrainer
    {
        explicit DecoratorConstrainer (ZyrStandaloneWindow& w) : window (w) {}
        void checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previous, const Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;
        ComponentBoundsConstrainer* getWrappedConstrainer() const;
        BorderSize<int> getAdditionalBorder() const;

        ZyrStandaloneWindow& window;
    };

    void recordingsFolderChosen (const File& chosen, const std::function<void (bool)>& onDone, bool quietOnFailure);
    void tellWhatWasFoundAtStart();
    void tellSettingsCannotBeSaved (FileWriting::Outcome reason);
    void settingsSaved (FileWriting::Outcome outcome);

    std::unique_ptr<ZyrStandalonePluginHolder> pluginHolder;
    DecoratorConstrainer decoratorConstrainer { *this };
    StandaloneContent* content = nullptr;
    std::unique_ptr<FileChooser> recordingsFolderChooser;
    FolderChooser folderChooser;
    bool toldSettingsCannotBeSaved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZyrStandaloneWindow)
};
}
