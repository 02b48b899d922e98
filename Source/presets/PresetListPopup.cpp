/*
 * Shows the preset catalogue as a list inside a call-out box and turns clicks and keys into the
 * caller's callbacks. The constructor takes every row once. rebuildVisibleRows filters them into
 * visibleRows using the controller's expanded categories. The list box counts, paints and
 * activates visibleRows, so every index it passes refers to that vector. After each rebuild the
 * pop-up resizes to its rows and pins the box to a fixed top-left, repeating the move on a
 * one-tick timer and an async call. A file-wide counter records how many pop-ups exist.
 */
#include "PresetListPopup.h"

#include "Fonts.h"
#include "PresetBar.h"

#include <atomic>

namespace zyrLAB::presets
{
namespace
{
// Raised by each constructor and lowered by each destructor, so it counts live pop-ups.
std::atomic<int> openPresetLists { 0 };
} // namespace

bool isPresetListOpen() noexcept
{
    return openPresetLists.load() > 0;
}

Controller::Popup::Popup (Controller& c, const Style& s, const juce::String& current, std::vector<Row> allRows,
                          std::function<void (const juce::String&)> select, Callback save, Callback remove,
                          Callback selectUserIRs, Callback reloadDefaultIRs)
    : controller (&c), style (s), currentKey (current), rows (std::move (allRows)), onSelect (std::move (select)),
      onSave (std::move (save)), onDelete (std::move (remove)), onSelectUserIRs (std::move (selectUserIRs)),
      onReloadDefaultIRs (std::move (reloadDefaultIRs))
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    ++openPresetLists;

    listBox.setModel (this);
    addAndMakeVisible (listBox);
    // Clamped to one pixel so a zero or negative style height still gives rows a size.
    listBox.setRowHeight (juce::jmax (1, style.rowHeight));
    styleListBox (listBox);

    // Every category shown gets an entry in the controller's map, expanded unless known.
    for (const auto& row : rows)
        if (row.kind == Row::categoryHeader)
            c.setCategoryExpanded (row.key, c.isCategoryExpanded (row.key));

    rebuildVisibleRows (false);

    // Only visible rows are searched: when the current preset's category is collapsed, nothing is
    // selected or scrolled to.
    for (int i = 0; i < (int) visibleRows.size(); ++i)
    {
        if (visibleRows[(size_t) i].kind == Row::presetRow && visibleRows[(size_t) i].isCurrent)
        {
            // Selected without scrolling; scrollToCurrentRow places it instead, with a row of
            // context above.
            listBox.selectRow (i, true, true);
            scrollTarget = i;
            scrollToCurrentRow();
            break;
        }
    }
}

Controller::Popup::~Popup()
{
    --openPresetLists;
    // Unhooked so the list box no longer calls into a pop-up being destroyed.
    listBox.setModel (nullptr);

    // The bar's buttons let go of their light.
    if (auto* c = controller.get())
        if (auto* bar = c->getBar())
            bar->repaint();
}

void Controller::Popup::setAnchor (juce::Point<int> topLeft)
{
    anchor = topLeft;
    anchorSet = true;
    // The one-millisecond timer gives the single deferred move done in timerCallback.
    startTimer (1);
}

void Controller::Popup::timerCallback()
{
    // Stopped first so each setAnchor moves the box once.
    stopTimer();
    if (auto* box = findEnclosingCallOutBox (this))
        box->setTopLeftPosition (anchor);
}

void Controller::Popup::scrollToCurrentRow()
{
    if (scrollTarget < 0)
        return;

    // The row above the current one at the top, so the player sees where it sits.
    listBox.getViewport()->setViewPosition (0, juce::jmax (0, scrollTarget - 1) * listBox.getRowHeight());
    // Example: a target of 5 with 30-pixel rows sets the view to 120, so row 4 tops the list.
    listBox.scrollToEnsureRowIsOnscreen (scrollTarget);

    // Repeated once the list has its size: a list without one cannot scroll yet.
    if (listBox.getWidth() > 0 && listBox.getHeight() > 0)
        scrollTarget = -1;
}

bool Controller::Popup::isExpanded (const juce::String& category) const
{
    const auto* c = controller.get();
    // With no controller left, every category counts as expanded, so no presets are hidden.
    return c == nullptr || c->isCategoryExpanded (category);
}

void Controller::Popup::rebuildVisibleRows (bool keepScroll)
{
    // Taken before the list is refilled, so a header toggle can put the view back where it was.
    const auto position = listBox.getViewport()->getViewPosition();

    visibleRows.clear();
    // Rows before the first header count as expanded.
    bool expanded = true;
    for (const auto& row : rows)
    {
        // Each header decides the state of the presets after it; headers, the separator and action
        // rows are always kept.
        if (row.kind == Row::categoryHeader)
            expanded = isExpanded (row.key);
        else if (row.kind == Row::presetRow && ! expanded)
            continue;
        visibleRows.push_back (row);
    }

    listBox.updateContent();
    if (keepScroll)
        listBox.getViewport()->setViewPosition (position);

    resizeToFitRows();
    repaint();
}

void Controller::Popup::resizeToFitRows()
{
    // The extra 8 pixels are the 4-pixel inset resized() leaves on each side. Example: 30-pixel
    // rows, a limit of 12 and 20 visible rows give 368.
    const int wanted = style.rowHeight * juce::jmin (style.maxVisibleRows, (int) visibleRows.size()) + 8;
    if (wanted == getHeight())
        return;

    auto* box = findEnclosingCallOutBox (this);
    // Outside a call-out box only the pop-up itself is resized.
    if (box == nullptr)
    {
        setSize (getWidth(), wanted);
        return;
    }

    // The box would re-centre itself on the bar: it stays at its top-left instead, so
    // the list grows and shrinks downwards.
    if (! anchorSet)
        setAnchor (box->getPosition());

    setSize (getWidth(), wanted);
    box->setSize (getWidth(), wanted);
    box->setTopLeftPosition (anchor);

    // The box may move itself again after this call; the async call puts it back, and the safe
    // pointer skips it if the box has gone.
    juce::MessageManager::callAsync ([safeBox = juce::Component::SafePointer<juce::Component> (box), to = anchor]
    {
        if (auto* b = safeBox.getComponent())
            b->setTopLeftPosition (to);
    });
}

void Controller::Popup::dismiss()
{
    // Does nothing when the pop-up is not inside a call-out box.
    if (auto* box = findEnclosingCallOutBox (this))
        box->dismiss();
}

void Controller::Popup::activateRow (int index)
{
    if (index < 0 || index >= (int) visibleRows.size())
        return;

    // A copy, since the callbacks below may destroy the pop-up and its rows.
    const auto row = visibleRows[(size_t) index];
    const juce::Component::SafePointer<Popup> self (this);

    switch (row.kind)
    {
        case Row::categoryHeader:
            // Flips the controller's stored state; the rebuild keeps the scroll position, and no
            // header stays selected.
            if (auto* c = controller.get())
                c->setCategoryExpanded (row.key, ! c->isCategoryExpanded (row.key));
            rebuildVisibleRows (true);
            listBox.deselectAllRows();
            return;

        case Row::presetRow:
            listBox.selectRow (index);
            // onSelect may destroy the pop-up, so it is dismissed only while the safe pointer
            // still holds it.
            if (onSelect)
                onSelect (row.key);
            if (self != nullptr)
                dismiss();
            return;

        case Row::separatorRow:
            listBox.deselectAllRows();
            return;

        case Row::saveAction:
            // Action rows close the list before running their callback.
            dismiss();
            if (onSave)
                onSave();
            return;

        case Row::deleteAction:
            // A disabled delete row still closes the list but calls nothing.
            dismiss();
            if (deleteEnabled && onDelete)
                onDelete();
            return;

        case Row::selectUserIRsAction:
            dismiss();
            if (onSelectUserIRs)
                onSelectUserIRs();
            return;

        case Row::reloadDefaultIRsAction:
            dismiss();
            if (onReloadDefaultIRs)
                onReloadDefaultIRs();
            return;

        default:
            return;
    }
}

int Controller::Popup::getNumRows()
{
    return (int) visibleRows.size();
}

void Controller::Popup::paintListBoxItem (int index, juce::Graphics& g, int width, int height, bool selected)
{
    if (index < 0 || index >= (int) visibleRows.size())
        return;

    const auto& row = visibleRows[(size_t) index];
    // u is the width left for text after a 20-pixel right margin.
    const int u = juce::jmax (0, width - 20);
    // Relies on the enum order: every kind from saveAction on is an action row.
    const bool isAction = row.kind >= Row::saveAction;
    const auto background = juce::Rectangle<float> (4.0f, 2.0f, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 4));

    juce::Colour fill;
    // Fill precedence: the current preset, then a selected action that is not a disabled delete,
    // then a hovered preset or action; headers and the separator get no fill.
    if (row.kind == Row::presetRow && row.isCurrent)
        fill = style.tickedRowFill;
    else if (selected && isAction && (row.kind != Row::deleteAction || deleteEnabled))
        fill = style.tickedRowFill;
    else if ((row.kind == Row::presetRow || isAction) && index == listBox.getHoverRow())
        fill = style.hoverRowFill.withAlpha ((juce::uint8) 0xD9);

    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillRoundedRectangle (background, 12.0f);
    }

    const int h = juce::jmax (0, height);
    g.setFont (getMontserratMediumFont (18.0f));
    g.setColour (juce::Colours::white);

    switch (row.kind)
    {
        case Row::categoryHeader:
            g.setFont (getMontserratBoldFont (18.0f));
            // Example: width 300 gives u 280, so the title spans x 10 to 264 and the folder icon x
            // 270 to 290; the icon's brightness shows whether the category is open.
            g.drawText (row.label, juce::Rectangle<int> (10, 0, u - juce::jmin (u, 26), h), juce::Justification::centredLeft, true);
            drawFolderIcon (g, juce::Rectangle<float> ((float) (u - 10), 6.0f, 20.0f, (float) juce::jmax (0, height - 12)),
                            isExpanded (row.key) ? 0.9f : 0.45f);
            return;

        case Row::presetRow:
            if (row.isCurrent)
            {
                // The tick takes up to 16 pixels from x 12, and the label starts 10 pixels after
                // its slot.
                const int c = juce::jmin (u, 16);
                drawCheckMark (g, juce::Rectangle<float> (12.0f, 6.0f, (float) juce::jmax (0, c - 4), (float) juce::jmax (0, height - 12)));
                g.setColour (juce::Colours::white);
                g.drawText ("  " + row.label, juce::Rectangle<int> (c + 10, 0, u - c, h), juce::Justification::centredLeft, true);
            }
            else
            {
                // The leading blanks push names without a tick roughly to where ticked names
                // start.
                g.drawText ("       " + row.label, juce::Rectangle<int> (10, 0, u, h), juce::Justification::centredLeft, true);
            }
            return;

        case Row::separatorRow:
        {
            const auto y = (float) h / 2.0f;
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1F));
            g.drawLine (14.0f, y, 14.0f + (float) juce::jmax (0, width - 28), y, 1.0f);
            return;
        }

        default:
            break;
    }

    juce::String text;
    switch (row.kind)
    {
        case Row::saveAction:             text = "Save Preset"; break;
        case Row::deleteAction:           text = "Delete Current Preset"; break;
        case Row::selectUserIRsAction:    text = "Select User IRs"; break;
        case Row::reloadDefaultIRsAction: text = "Reload Default IRs"; break;
        default: return;
    }

    // A disabled delete is drawn in the ticked fill colour instead of white.
    if (row.kind == Row::deleteAction && ! deleteEnabled)
        g.setColour (style.tickedRowFill);
    g.drawText (text, juce::Rectangle<int> (10, 0, u, h), juce::Justification::centredLeft, true);
}

void Controller::Popup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Clicks and Return from the list box both go through activateRow.
    activateRow (row);
}

void Controller::Popup::returnKeyPressed (int row)
{
    activateRow (row);
}

bool Controller::Popup::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only unmodified Escape, Return and Space are handled here; everything else, arrows included,
    // goes to the list box.
    const bool plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (plain && key.isKeyCode (juce::KeyPress::escapeKey))
    {
        dismiss();
        return true;
    }

    if (plain && (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey)))
    {
        const int selected = listBox.getSelectedRow();
        if (selected >= 0)
            activateRow (selected);
        // Return and Space are consumed even when no row is selected.
        return true;
    }

    return listBox.keyPressed (key);
}

void Controller::Popup::paint (juce::Graphics& g)
{
    auto card = buildPopupStyle (style.listFill);
    // The same 12-pixel corner as the row fills.
    card.cornerRadius = 12.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), card);
}

void Controller::Popup::resized()
{
    listBox.setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8));
    // The first real size lets a pending scroll to the current row finish.
    scrollToCurrentRow();
}
} // namespace zyrLAB::presets
