#pragma once

#include "PresetController.h"
#include "PresetWidgets.h"

#include <functional>
#include <vector>

// A menu in the preset list's style (card, rows, tick and hover) in place of the
// framework's pop-up menu, for the editor's own choosers. One is open at a time.
namespace zyrLAB::presets
{
struct SharedMenuItem
{
    juce::String text;
    bool isTicked = false;    // the current choice: highlighted, with a tick
    bool isSeparator = false; // a thin line that does nothing
    bool isEnabled = true;    // dimmed and inert when false
    std::function<void()> action;
};

struct SharedMenuSpec
{
    juce::Component* parent = nullptr;  // the call-out box is added to it
    juce::Rectangle<int> targetArea;    // in parent's coordinates
    Controller::Style style;
    std::vector<SharedMenuItem> items;
    int rowHeight = 0;                  // below 1: the style's
    int initialRow = 0;                 // made visible on opening
    std::function<void()> onClosed;     // whenever the menu closes, for any reason
};

class SharedMenuPopup : public juce::Component,
                        public juce::ListBoxModel
{
public:
    explicit SharedMenuPopup (const SharedMenuSpec& menuSpec);
    ~SharedMenuPopup() override;

    HoverListBox& getListBox() noexcept { return listBox; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

private:
    Controller::Style style;
    std::vector<SharedMenuItem> items;
    int initialRow;
    std::function<void()> onClosed;
    HoverListBox listBox { "SharedMenuList" };

    JUCE_DECLARE_NON_COPYABLE (SharedMenuPopup)
};

// The row height a menu asks for: its own when at least 1, else its style's.
int getSharedMenuRowHeight (const SharedMenuSpec& menuSpec);

// Opens the menu in a call-out box over menuSpec.parent, closing any open one first.
// Nothing without a parent.
void showSharedMenu (const SharedMenuSpec& menuSpec);

// Closes the open shared menu, if any. From another thread the close is posted to the
// message thread, where the menu is looked up.
void dismissSharedMenu();

// The call-out box of the open shared menu, or null.
juce::CallOutBox* getOpenSharedMenu();
} // namespace zyrLAB::presets
