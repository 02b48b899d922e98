#pragma once

#include "PresetListOrdering.h"
#include "PresetProvider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zyrLAB::presets
{
// Where the controller shows the current preset: the preset bar's name button.
class PresetDisplay
{
public:
    virtual ~PresetDisplay() = default;

    // The name with its modified mark, and the current id as the tooltip.
    virtual void showPresetName (const juce::String& text, const juce::String& tooltip) = 0;

    // The short highlight over the name after a preset was loaded.
    virtual void flashPresetName() = 0;
};

// The three preset dialogs. Each returns at once and answers later through one of its
// callbacks (or through none when the dialog's window goes away); any may be empty.
class PresetDialogs
{
public:
    virtual ~PresetDialogs() = default;

    virtual void showNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText,
                                 std::function<void (juce::String)> onConfirm, std::function<void()> onCancel) = 0;
    virtual void showConfirm (const juce::String& title, const juce::String& message,
                              std::function<void()> onConfirm, std::function<void()> onCancel) = 0;
    virtual void showMessage (const juce::String& title, const juce::String& message, std::function<void()> onClose) = 0;
};

class ZyrGlobalLNF;

// The preset bar's brain: scans the preset folder through the provider into an ordered
// catalogue, keeps the current preset and its modified mark, loads presets with
// fallbacks, steps through them, shows the preset list, and runs the save and delete
// flows. It touches files and the processor only through the provider. Message thread
// only.
class Controller : private juce::Timer
{
public:
    // Colours and sizes of the bar and the list pop-up, as the editor passes them.
    struct Style
    {
        juce::Colour barFill { 0xFF383838 };
        juce::Colour barOutline { juce::Colours::transparentBlack };
        float barOutlineThickness = 0.0f;
        float cornerRadius = 12.0f;
        juce::Colour textColour { 0xFFF2F0E9 };
        juce::Colour listFill { 0xFF4C4C4C };
        juce::Colour tickedRowFill { 0xFF1C1C1C };
        juce::Colour hoverRowFill { 0xFF8E8E8E };
        juce::Colour separatorColour { juce::Colours::black };
        int rowHeight = 28;
        int maxVisibleRows = 15;
        int reopenGuardMs = 220;
        float flashAlpha = 0.4f;
        int flashRiseMs = 50;
        int flashFadeMs = 300;
    };

    struct Options
    {
        juce::String fileExtension { ".zyr" };
        juce::String categorySeparator { "/" };
        // When set, decides which ids are read-only instead of the provider.
        std::function<bool (const juce::String& id)> isFactoryOverride;
    };

    class Bar;
    class Popup;
    class FlashOverlay;

    struct Hooks
    {
        std::function<void (const juce::String& id)> onPresetWillLoad;
        std::function<void (const juce::String& id)> onPresetLoaded;
        std::function<void (Bar&)> onFlash;
        std::function<void()> onMenuOpened;
        std::function<void()> onMenuClosed;
        std::function<void()> onSelectUserIRs;
        std::function<void()> onReloadDefaultIRs;
    };

    using Entry = PresetEntry;

    // On screen: gives parent the program's base look, adds the preset bar to it (with
    // its flash overlay) and asks its questions in dialogs over it.
    Controller (Provider& provider, juce::Component& parent, Style style, Options options);
    // Without a bar or dialogs until they are set.
    Controller (Provider& provider, Style style, Options options);
    ~Controller() override;

    // The bar shows the name; the dialogs ask and report. Both may be absent.
    void setDisplay (PresetDisplay* display);
    void setDialogs (std::unique_ptr<PresetDialogs> dialogs);
    Bar* getBar() const noexcept { return bar.get(); }

    // Lists the presets: each file below a category folder whose id names it again. Folders
    // that cannot be read are noted, not taken for empty ones.
    void rescan();
    // Rescans, keeps a listed current id, clears the modified mark and shows the name.
    void refresh();
    // The editor passes the processor's current preset and modified flag whenever they change.
    void setCurrentPreset (const juce::String& id, bool modified);
    void updateDisplay();

    bool tryLoadPreset (const juce::String& id);
    void selectPreset (const juce::String& id);
    void selectPreviousPreset();
    void selectNextPreset();

    juce::String getPresetDisplayName (const juce::String& id) const;
    void flash();

    // The list pop-up below the bar; a second call while it is open closes it. Clicks
    // within the style's reopen guard after the controller closed it do nothing.
    void showPresetMenu();
    void closePresetMenu();
    juce::CallOutBox* getPresetMenuBox() const noexcept;

    // Saving and deleting, through the dialogs.
    void savePresetAs();
    void savePresetWithName (const juce::String& text);
    void deleteCurrentPreset();

    // The "Save Failed" message: why file could not be written, with the folder or file
    // the player can act on.
    static juce::String saveFailedMessage (FileWriting::Outcome reason, const juce::File& file);

    // Tells the player about the first folder the last scan could not read, or in which it
    // found presets (or, in the root, category folders) whose names are not valid UTF-8 and
    // so cannot be opened by name, and that was not told of before (while it stays so);
    // true when a message was shown. The list pop-up does this instead of opening, so
    // presets never vanish from it without a word.
    bool reportUnreadableFolder();
    const juce::Array<juce::File>& getUnreadableFolders() const noexcept { return unreadableFolders; }

    struct UnnameableEntries
    {
        juce::File folder;
        int count = 0;
    };
    const juce::Array<UnnameableEntries>& getUnnameableEntries() const noexcept { return unnameableEntries; }
    static juce::String unnameableNamesMessage (const UnnameableEntries& entries, const juce::File& root);

    // The list pop-up's rows after a fresh scan, and whether its delete row acts.
    std::vector<PresetListRow> buildPresetListRows();
    bool canDeleteCurrentPreset();

    // Collapsed categories of the list pop-up, for the controller's lifetime; a category
    // never seen counts as expanded.
    bool isCategoryExpanded (const juce::String& category) const;
    void setCategoryExpanded (const juce::String& category, bool expanded);

    const std::vector<Entry>& getCatalogue() const noexcept { return ordered; }
    const PresetCatalogue& getCategories() const noexcept { return catalogue; }
    const juce::String& getCurrentPresetId() const noexcept { return currentId; }
    bool isModified() const noexcept { return modified; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    const Style& getStyle() const noexcept { return style; }

    Hooks hooks;

private:
    enum class LoadOutcome { loaded, missing, refused };

    void timerCallback() override;

    LoadOutcome attemptLoad (const juce::String& id);
    void selectFallback (const juce::String& failedId);
    void step (int direction);
    bool isFactory (const juce::String& id);
    void writePreset (const juce::String& id, const juce::File& file, bool overwrite);
    void deletePresetConfirmed (const juce::String& id);
    void reportLoadFailure();

    Provider& provider;
    Style style;
    Options options;

    PresetDisplay* display = nullptr;
    std::unique_ptr<PresetDialogs> dialogs;

    juce::Component::SafePointer<juce::Component> parent;
    std::unique_ptr<ZyrGlobalLNF> parentLookAndFeel;
    std::unique_ptr<Bar> bar;
    juce::Component::SafePointer<FlashOverlay> flashOverlay;
    juce::Component::SafePointer<juce::Component> menuBox;
    juce::uint32 reopenDeadline = 0;

    PresetCatalogue catalogue;
    std::vector<Entry> ordered;
    std::map<juce::String, bool> categoryExpansion;
    juce::Array<juce::File> unreadableFolders, reportedUnreadableFolders;
    juce::Array<UnnameableEntries> unnameableEntries;
    juce::Array<juce::File> reportedUnnameableFolders;

    juce::String currentId { "Factory/Default" };
    bool modified = false;
    juce::String displayText;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Controller)
    JUCE_DECLARE_NON_COPYABLE (Controller)
};
} // namespace zyrLAB::presets
