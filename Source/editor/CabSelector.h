#pragma once

#include "MenuComboBox.h"
#include "SharedMenu.h"
#include "UserIrLoading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>

class JoxtramAudioProcessor;

// The impulse-response bar of one cab slot: "<", the name of what the slot plays, ">".
// A slot plays a factory cab (its cab1Index / cab2Index parameter, through the combo
// box's attachment) or an entry of the processor's user-IR bank (a 1-based user index
// the processor keeps per slot). A press on the name opens the selector's menu: load
// user IRs, reload the factory list, and the IRs of the current source. User IRs are
// read on a loader thread of the selector's own; its result comes back to the message
// thread and replaces the bank as a whole.
class CabSelector : public juce::Component
{
public:
    enum class IrSource { Factory = 0, User = 1 };

    // Opens the selector's menu on a press instead of its own list.
    using CabComboBox = PageWidgets::MenuComboBox;

    class CabSelectorLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit CabSelectorLookAndFeel (CabSelector& owner);

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    private:
        bool ownerMenuOpen() const;
        juce::Component::SafePointer<CabSelector> owner;
    };

    CabSelector (JoxtramAudioProcessor& processor, const juce::String& parameterID);
    ~CabSelector() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    //==============================================================================
    // User source: the user index (at least 1); factory source: the selected factory cab.
    int getSelectedIrIndex() const;
    bool showsUserList() const noexcept { return source == IrSource::User; }
    int getUserIndex() const noexcept { return userIndex; }

    // The text the bar shows: "User: <name>" on the user source; on the factory source
    // "Missing: <file>" while the slot's stored IR could not be read, else the factory cab's.
    juce::String getDisplayedText() const;

    void selectFactoryIr (int index);
    void selectUserIr (int index);
    void setSource (IrSource newSource);
    // Shows what the processor's slot plays; a user index beyond the bank is given up
    // for the factory cab, which the slot then plays.
    void refreshFromProcessor();
    void stepPrevious();
    void stepNext();

    void triggerFlash();
    bool isFlashing (juce::uint32 nowMs) const noexcept;

    void showIrMenu();
    // What the menu would show now: the actions, a separator and the current source's IRs.
    zyrLAB::presets::SharedMenuSpec buildIrMenu();
    bool isMenuOpen() const noexcept { return menuOpen; }

    //==============================================================================
    // User IRs.
    void openUserIrChooser();
    // The chooser's answer: nothing, a message, or a load on the loader thread.
    void onChooserResult (const juce::Array<juce::File>& results);
    void applyLoadResult (UserIrLoadResult& result);
    // Gives up the loader: a finished one is joined, a running one cancelled and handed
    // to the processor, which joins it when it is destroyed.
    void retireLoader();
    // Whether a load is reading files.
    bool isLoading() const noexcept { return loaderThread != nullptr && ! finishedFlag->load(); }
    // After the other selector replaced the bank: a user-source slot keeps its index,
    // cut to the new bank, and shows and plays that entry.
    void followUserBankChange();

    // Runs after a load replaced the bank (the page re-shows the other slot).
    std::function<void()> onUserBankChanged;

    // Tests: runs on the loader thread before each file.
    std::function<void (int)> beforeEachFileForTests;

    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::ComboBox& getComboBox() noexcept { return comboBox; }

    static constexpr int flashMs = 350;

private:
    int catalogueSize() const;
    juce::String factoryName (int index) const;
    int userIrCount() const;
    void step (int direction);
    void showMessage (const juce::String& message);
    void startLoad (const UserIrChoice& choice);

    JoxtramAudioProcessor& processor;
    juce::String parameterID;
    juce::uint32 flashStart = 0;

    juce::TextButton previousButton { "<" }, nextButton { ">" };
    CabComboBox comboBox;
    std::unique_ptr<juce::ComboBoxParameterAttachment> comboAttachment;
    std::unique_ptr<CabSelectorLookAndFeel> look;

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    // Set by the loader once it has no more file work (only its result post remains).
    std::shared_ptr<std::atomic<bool>> finishedFlag;
    std::unique_ptr<std::thread> loaderThread;

    int slot = 1;
    IrSource source = IrSource::Factory;
    int userIndex = 1;
    juce::String userText;
    UserIRLoadLimits limits;
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSelector)
};
