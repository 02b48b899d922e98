#pragma once

#include "PresetController.h"
#include "PresetWidgets.h"

#include <functional>
#include <vector>

// The preset list pop-up: the catalogue under collapsible category headers, then the
// save and delete actions. It lives in a call-out box below the bar, which owns it.
// Message thread only.
namespace zyrLAB::presets
{
// True while any preset list pop-up exists; the bar's buttons stay lit meanwhile.
bool isPresetListOpen() noexcept;

class Controller::Popup : public juce::Component,
                          public juce::ListBoxModel,
                          private juce::Timer
{
public:
    using Row = PresetListRow;
    using Callback = std::function<void()>;

    Popup (Controller& controller, const Style& style, const juce::String& currentKey, std::vector<Row> rows,
           std::function<void (const juce::String&)> onSelect, Callback onSave, Callback onDelete,
           Callback onSelectUserIRs, Callback onReloadDefaultIRs);
    ~Popup() override;

    void setDeleteEnabled (bool enabled) noexcept { deleteEnabled = enabled; }

    // The call-out box's top-left, kept while the pop-up grows and shrinks. The box lays
    // itself out again once it is on screen, so it is put back there on the next tick
    // too; the tick belongs to the pop-up and goes with it when the list closes.
    void setAnchor (juce::Point<int> topLeft);

    HoverListBox& getListBox() noexcept { return listBox; }
    const std::vector<Row>& getVisibleRows() const noexcept { return visibleRows; }

    void activateRow (int row);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildVisibleRows (bool keepScroll);
    void scrollToCurrentRow();
    void resizeToFitRows();
    void dismiss();
    void timerCallback() override;
    bool isExpanded (const juce::String& category) const;

    juce::WeakReference<Controller> controller;
    Style style;
    juce::String currentKey;
    std::vector<Row> rows, visibleRows;
    HoverListBox listBox { "PresetList" };
    std::function<void (const juce::String&)> onSelect;
    Callback onSave, onDelete, onSelectUserIRs, onReloadDefaultIRs;
    bool deleteEnabled = true;
    juce::Point<int> anchor;
    bool anchorSet = false;
    int scrollTarget = -1;

    JUCE_DECLARE_NON_COPYABLE (Popup)
};
} // namespace zyrLAB::presets
