/*
 * Builds and runs the standalone app's main window. It places the window at a stored position or
 * centres it, and routes the plugin holder's recording callbacks and the settings file's save
 * outcomes to notices shown by the StandaloneContent. It also manages the recordings folder,
 * chosen through a folder dialog that can be replaced. DecoratorConstrainer makes the hosted
 * editor's own size limits govern the whole window by taking off the frame, content border and top
 * bar, constraining, then adding them back. The destructor clears the callbacks it set, stores the
 * window position and stops playback before the content and holder go.
 */
#include "ZyrStandaloneWindow.h"

#include "StandaloneProperties.h"
#include "StandaloneSettingsFile.h"

namespace juce::joxtram_standalone
{
Rectangle<int> placeStandaloneWindow (int width, int height, int storedX, int storedY, bool hasDisplay,
                                      const std::function<Rectangle<int> (Rectangle<int>)>& userAreaForRect,
                                      Rectangle<int> primaryUserArea)
{
    // Without a display there is no area to fit into, so the window sits at the origin with its
    // size unchanged.
    if (! hasDisplay)
        return { 0, 0, width, height };

    // A stored position counts only when both coordinates differ from the noWindowPosition marker;
    // a single missing coordinate falls through to centring.
    if (storedX != StandaloneProperties::noWindowPosition && storedY != StandaloneProperties::noWindowPosition)
    {
        // When no display holds the rectangle, the caller's lambda returns an empty area, and the
        // clamps below then pin the window to (0, 0).
        const auto area = userAreaForRect ({ storedX, storedY, width, height });
        // Clamps the stored corner so the whole window lies inside the user area, while jmax keeps
        // the upper bound at least the left edge, so a window wider than the area is pinned to
        // that edge. Example: area x 0..1920, width 800 and storedX 1500 give a limit of 1120, so
        // x is 1120.
        const auto x = jlimit (area.getX(), jmax (area.getX(), area.getRight() - width), storedX);
        const auto y = jlimit (area.getY(), jmax (area.getY(), area.getBottom() - height), storedY);
        return { x, y, width, height };
    }

    // Integer halving drops an odd pixel: a centre of 960 and a width of 801 give x 560.
    return { primaryUserArea.getCentreX() - width / 2, primaryUserArea.getCentreY() - height / 2, width, height };
}

//==============================================================================
ZyrStandaloneWindow::ZyrStandaloneWindow (const String& title, Colour backgroundColour,
                                          std::unique_ptr<ZyrStandalonePluginHolder> holder, bool addToDesktop)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton, addToDesktop),
      pluginHolder (std::move (holder))
{
    // Installed before the content and placement below, so setBoundsConstrained already passes the
    // window bounds through this constrainer.
    setConstrainer (&decoratorConstrainer);
    setUsingNativeTitleBar (true);

    // The default dialog keeps the FileChooser in a member so it outlives launchAsync until the
    // result arrives; each new request replaces the previous chooser. A cancelled dialog reports a
    // default File, which recordingsFolderChosen treats as no choice.
    folderChooser = [this] (const File& initial, std::function<void (const File&)> onResult)
    {
        recordingsFolderChooser = std::make_unique<FileChooser> ("Choose JOXTRAM recordings folder", initial, String(), true);
        recordingsFolderChooser->launchAsync (FileBrowserComponent::openMode | FileBrowserComponent::canSelectDirectories,
                                              [onResult = std::move (onResult)] (const FileChooser& chooser)
                                              {
                                                  onResult (chooser.getResult());
                                              });
    };

    // The raw pointer is kept next to the ownership handed to the window, so callbacks, the
    // constrainer and the destructor can reach the content.
    content = new StandaloneContent (*this);
    setContentOwned (content, true);

    {
        // Settings may be absent; both coordinates are then the marker and the window is centred.
        auto* settings = pluginHolder->getSettings();
        const auto storedX = settings != nullptr ? settings->getIntValue (StandaloneProperties::windowX, StandaloneProperties::noWindowPosition)
                                                 : StandaloneProperties::noWindowPosition;
        const auto storedY = settings != nullptr ? settings->getIntValue (StandaloneProperties::windowY, StandaloneProperties::noWindowPosition)
                                                 : StandaloneProperties::noWindowPosition;
        const auto& displays = Desktop::getInstance().getDisplays();
        const auto* primary = displays.getPrimaryDisplay();

        // Width and height are those setContentOwned just took from the content, because its
        // second argument asks the window to resize to fit.
        setBoundsConstrained (placeStandaloneWindow (getWidth(), getHeight(), storedX, storedY, primary != nullptr,
                                                     [&displays] (Rectangle<int> r)
                                                     {
                                                         if (const auto* d = displays.getDisplayForRect (r))
                                                             return d->userArea;
                                                         return Rectangle<int>();
                                                     },
                                                     primary != nullptr ? primary->userArea : Rectangle<int>()));
    }

    // Resizability follows the active editor, and false asks for no corner resizer; without an
    // editor the window keeps its default.
    if (auto* processor = pluginHolder->getProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);

    // Each callback holds a SafePointer and checks both the window and its content, so a call
    // arriving after either is gone shows nothing.
    SafePointer<ZyrStandaloneWindow> safe (this);

    pluginHolder->onRecordingError = [safe] (const String& text)
    {
        if (safe != nullptr && safe->content != nullptr)
            safe->content->showMessage ("Recording error", text);
    };

    pluginHolder->onRecordingSaved = [safe] (int number)
    {
        if (safe != nullptr && safe->content != nullptr)
            safe->content->getBanner().showRecordingSaved (number);
    };

    // Called last, once the content exists to show notices.
    tellWhatWasFoundAtStart();
}

const char* const ZyrStandaloneWindow::missingDeviceTitle = "Audio device not found";
const char* const ZyrStandaloneWindow::settingsNotSavedTitle = "Settings can't be saved";

// An empty playingDevice selects the wording for when no fallback device is open. Example: stored
// "A" and playing "B" give: "A" can't be found. Playing through "B" for now; "A" stays your
// device...
String ZyrStandaloneWindow::missingDeviceText (const String& storedDevice, const String& playingDevice)
{
    const auto stored = "\"" + storedDevice + "\"";

    if (playingDevice.isEmpty())
        return stored + " can't be found, and no other device could be opened. It stays your device for the next start "
                        "unless you pick another in SETTINGS.";

    return stored + " can't be found. Playing through \"" + playingDevice + "\" for now; " + stored
           + " stays your device for the next start unless you pick another in SETTINGS.";
}

// Three outcomes get their own wording; folderNotWritable and noRoom name the parent folder, and
// fileReadOnly names the file. Every other outcome breaks out of the switch to the generic text at
// the end.
String ZyrStandaloneWindow::settingsNotSavedText (FileWriting::Outcome reason, const File& file)
{
    using FileWriting::Outcome;
    const auto folder = file.getParentDirectory().getFullPathName();

    switch (reason)
    {
        case Outcome::folderNotWritable:
            return "JOXTRAM can't write to " + folder + ". Changes made now are lost when it quits.";
        case Outcome::noRoom:
            return "The disk holding " + folder + " is full. Changes made now are lost unless you free some space "
                   "on it before JOXTRAM quits.";
        case Outcome::fileReadOnly:
            return file.getFullPathName() + " is read-only. Changes made now are lost when JOXTRAM quits.";
        case Outcome::written:
        case Outcome::notAFile:
        case Outcome::tooLarge:
        case Outcome::writeFailed:
            break;
    }

    return "JOXTRAM can't write " + file.getFullPathName() + ". Changes made now are lost when it quits.";
}

// Only a StandaloneSettingsFile gives a save prospect and save outcomes; other settings types skip
// both the start warning and the callback.
void ZyrStandaloneWindow::tellWhatWasFoundAtStart()
{
    if (content == nullptr)
        return;

    if (const auto& missing = pluginHolder->getMissingSavedDevice(); missing.isNotEmpty())
    {
        // The device open now, if any; an empty name switches missingDeviceText to the wording for
        // when no device is playing.
        auto* device = pluginHolder->getDeviceManager().getCurrentAudioDevice();
        content->showNotice (missingDeviceTitle, missingDeviceText (missing, device != nullptr ? device->getName() : String()));
    }

    if (auto* file = dynamic_cast<StandaloneSettingsFile*> (pluginHolder->getSettings()))
    {
        // saveProspect predicts the outcome before any save has run, so the warning can appear at
        // start.
        if (const auto prospect = file->saveProspect(); prospect != FileWriting::Outcome::written)
            tellSettingsCannotBeSaved (prospect);

        SafePointer<ZyrStandaloneWindow> safe (this);
        // Each later save reports here; the destructor clears this callback before the window
        // goes.
        file->onSaveOutcome = [safe] (FileWriting::Outcome outcome)
        {
            if (safe != nullptr)
                safe->settingsSaved (outcome);
        };
    }
}

// The session is saved as it goes, so a failing save is met again at each change: it is
// told once, while the player can still act on it, and again only after a save succeeded.
void ZyrStandaloneWindow::settingsSaved (FileWriting::Outcome outcome)
{
    // A success re-arms the notice, so the next failure is told again.
    if (outcome == FileWriting::Outcome::written)
        toldSettingsCannotBeSaved = false;
    else
        tellSettingsCannotBeSaved (outcome);
}

void ZyrStandaloneWindow::tellSettingsCannotBeSaved (FileWriting::Outcome reason)
{
    auto* file = dynamic_cast<StandaloneSettingsFile*> (pluginHolder->getSettings());
    // Nothing is shown while an earlier failure is still unanswered by a success, and the settings
    // file (for its path) and the content are both needed.
    if (toldSettingsCannotBeSaved || file == nullptr || content == nullptr)
        return;

    toldSettingsCannotBeSaved = true;
    content->showNotice (settingsNotSavedTitle, settingsNotSavedText (reason, file->getSavedFile()));
}

ZyrStandaloneWindow::~ZyrStandaloneWindow()
{
    // Unhooked first, so save outcomes reported from here on, such as one for the position writes
    // below, no longer reach this window.
    if (auto* file = dynamic_cast<StandaloneSettingsFile*> (pluginHolder->getSettings()))
        file->onSaveOutcome = nullptr;

    if (auto* settings = pluginHolder->getSettings())
    {
        // The top-left corner is stored so the next start can restore it through
        // placeStandaloneWindow.
        settings->setValue (StandaloneProperties::windowX, getX());
        settings->setValue (StandaloneProperties::windowY, getY());
    }

    if (content != nullptr)
    {
        // The audio settings are closed while the content and the holder are still alive.
        content->closeAudioSettings();
        content->repaint();
    }

    // Holder callbacks are cleared and playback is stopped before the content is removed and the
    // holder destroyed. The raw content pointer is nulled once the window has deleted the
    // component.
    pluginHolder->onRecordingError = nullptr;
    pluginHolder->onRecordingSaved = nullptr;
    pluginHolder->stopPlaying();
    clearContentComponent();
    content = nullptr;
    pluginHolder = nullptr;
}

void ZyrStandaloneWindow::closeButtonPressed()
{
    // The plugin state is saved before the application is asked to quit.
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}

//==============================================================================
File ZyrStandaloneWindow::getRecordingsFolder() const
{
    // Only an absolute stored path counts. An empty or relative path gives a default File, which
    // callers compare with File() to mean no folder.
    if (auto* settings = pluginHolder->getSettings())
    {
        const auto path = settings->getValue (StandaloneProperties::recordingsFolderPath);
        if (path.isNotEmpty() && File::isAbsolutePath (path))
            return File (path);
    }

    return {};
}

bool ZyrStandaloneWindow::hasValidRecordingsFolder() const
{
    const auto folder = getRecordingsFolder();
    // The folder must also still exist on disk, since a stored path can outlive it.
    return folder != File() && folder.isDirectory();
}

File ZyrStandaloneWindow::defaultRecordingsFolder()
{
    return File::getSpecialLocation (File::userDocumentsDirectory).getChildFile ("JOXTRAM").getChildFile ("Recordings");
}

void ZyrStandaloneWindow::chooseRecordingsFolder (std::function<void (bool)> onDone, bool quietOnFailure)
{
    // The dialog opens at the stored folder, else at the default one under the user's documents,
    // which is created first if missing.
    auto initial = getRecordingsFolder();
    if (initial == File())
        initial = defaultRecordingsFolder();

    if (! initial.exists())
        initial.createDirectory();

    SafePointer<ZyrStandaloneWindow> safe (this);

    // onDone and quietOnFailure travel with the dialog's callback, and the SafePointer drops the
    // result if the window went away meanwhile.
    folderChooser (initial, [safe, onDone = std::move (onDone), quietOnFailure] (const File& chosen)
    {
        if (safe != nullptr)
            safe->recordingsFolderChosen (chosen, onDone, quietOnFailure);
    });
}

void ZyrStandaloneWindow::recordingsFolderChosen (const File& chosen, const std::function<void (bool)>& onDone, bool quietOnFailure)
{
    auto* settings = pluginHolder->getSettings();

    // Marked as prompted whatever the outcome, cancel included.
    if (settings != nullptr)
        settings->setValue (StandaloneProperties::recordingsFolderPrompted, true);

    // A cancelled dialog gives an empty path and goes straight to the failure report. A chosen
    // path that doesn't exist is created, and only if it is then a directory is it stored and
    // onDone(true) called.
    if (chosen.getFullPathName().isNotEmpty())
    {
        if (! chosen.exists())
            chosen.createDirectory();

        if (chosen.isDirectory())
        {
            if (settings != nullptr)
                settings->setValue (StandaloneProperties::recordingsFolderPath, chosen.getFullPathName());

            if (onDone != nullptr)
                onDone (true);
            return;
        }
    }

    // With quietOnFailure set, a failure calls nothing at all.
    if (onDone != nullptr && ! quietOnFailure)
        onDone (false);
}

// Fits as the onDone of chooseRecordingsFolder: false means no folder, so nothing starts. An error
// text returned by startRecording is shown as a message.
void ZyrStandaloneWindow::startRecordingFromUi (bool ok)
{
    if (! ok)
        return;

    const auto error = pluginHolder->startRecording (getRecordingsFolder());

    if (error.isNotEmpty() && content != nullptr)
        content->showMessage ("Recording error", error);
}

//==============================================================================
ComponentBoundsConstrainer* ZyrStandaloneWindow::DecoratorConstrainer::getWrappedConstrainer() const
{
    // Null when there is no content or editor yet, for instance during construction before
    // setContentOwned runs.
    if (auto* c = window.getContent())
        if (auto* editor = c->getEditor())
            return editor->getConstrainer();

    return nullptr;
}

BorderSize<int> ZyrStandaloneWindow::DecoratorConstrainer::getAdditionalBorder() const
{
    // Adds up everything around the editor: the native frame if the peer reports one (none off the
    // desktop), the content border, and a top strip of barHeight.
    BorderSize<int> frame;

    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    return frame.addedTo (window.getContentComponentBorder())
                .addedTo (BorderSize<int> { StandaloneContent::barHeight, 0, 0, 0 });
}

void ZyrStandaloneWindow::DecoratorConstrainer::checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previous,
                                                            const Rectangle<int>& limits, bool stretchingTop,
                                                            bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    // Without an editor constrainer, the base class applies this constrainer's own limits.
    auto* wrapped = getWrappedConstrainer();

    if (wrapped == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                 stretchingBottom, stretchingRight);
        return;
    }

    // The editor's own limits, applied to the area the editor gets inside the window.
    const auto border = getAdditionalBorder();
    const auto requested = bounds;

    // Shrinks the requested window rectangle to the editor's area, lets the editor adjust it, then
    // grows it back. Example: with a 30-pixel top border, a 400x330 request gives the editor
    // 400x300; if the editor caps height at 250, the window becomes 400x280.
    border.subtractFrom (bounds);
    wrapped->checkBounds (bounds, border.subtractedFrom (previous), limits,
                          stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
    border.addTo (bounds);
    // The editor's constrainer may move the area, so the requested position is restored. Then the
    // edge opposite the one dragged is pinned to its previous place, so a resize from the top or
    // left keeps the bottom or right where it was.
    bounds = bounds.withPosition (requested.getPosition());

    if (stretchingTop && ! stretchingBottom)    bounds = bounds.withBottomY (previous.getBottom());
    if (! stretchingTop && stretchingBottom)    bounds = bounds.withY (previous.getY());
    if (stretchingLeft && ! stretchingRight)    bounds = bounds.withRightX (previous.getRight());
    if (! stretchingLeft && stretchingRight)    bounds = bounds.withX (previous.getX());
}
}
