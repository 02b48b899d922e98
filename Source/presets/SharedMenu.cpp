/*
 * Shows a chooser as a list inside a call-out box, with the popup acting as its own list model.
 * showSharedMenu copies a spec into a SharedMenuPopup, sizes it from the row height and visible
 * row count, closes any open menu, then launches the box with a borderless look, records it in a
 * shared holder and bumps an open counter. Clicking an enabled row runs its action and then
 * dismisses the enclosing box, and the popup's destructor reports the close through onClosed.
 * dismissSharedMenu works through the holder on the message thread and, from any other thread,
 * posts a close that the counter can cancel.
 */
#include "SharedMenu.h"

#include "Fonts.h"

#include <atomic>

namespace zyrLAB::presets
{
namespace
{
// The call-out box of the open shared menu; touched on the message thread only.
juce::Component::SafePointer<juce::Component>& openMenuHolder()
{
    // A SafePointer, so it reads null once the box is deleted, however that box was closed.
    static juce::Component::SafePointer<juce::Component> holder;
    return holder;
}

// Counts the menus opened, so a close posted from another thread closes the menu that
// was open when it was asked for, not a later one.
std::atomic<juce::uint32> menusOpened { 0 };

// One static look shared by every box showSharedMenu opens, so no box owns or deletes it.
TransparentCalloutLnf& sharedMenuCalloutLookAndFeel()
{
    static TransparentCalloutLnf lnf;
    return lnf;
}
} // namespace

int getSharedMenuRowHeight (const SharedMenuSpec& menuSpec)
{
    // Example: rowHeight 0 gives the style's height, rowHeight 30 gives 30.
    return menuSpec.rowHeight >= 1 ? menuSpec.rowHeight : menuSpec.style.rowHeight;
}

// The spec's parts are copied, so the popup does not depend on the spec after showSharedMenu
// returns.
SharedMenuPopup::SharedMenuPopup (const SharedMenuSpec& menuSpec)
    : style (menuSpec.style), items (menuSpec.items), initialRow (menuSpec.initialRow), onClosed (menuSpec.onClosed)
{
    setOpaque (false);
    listBox.setModel (this);
    addAndMakeVisible (listBox);
    // Keeps the height at least 1 even when the style's own height is 0 or negative.
    listBox.setRowHeight (juce::jmax (1, getSharedMenuRowHeight (menuSpec)));
    listBox.updateContent();
    styleListBox (listBox);
    // Starts at the top; the scroll to initialRow waits for resized, when the list has a height.
    listBox.getViewport()->setViewPosition (0, 0);
}

SharedMenuPopup::~SharedMenuPopup()
{
    // Runs on every close path, because each one ends with the popup being destroyed.
    if (onClosed)
        onClosed();
    // Clears the model before the list box member is destroyed, so it cannot call back into this
    // half-destroyed object.
    listBox.setModel (nullptr);
}

void SharedMenuPopup::paint (juce::Graphics& g)
{
    auto card = buildPopupStyle (style.listFill);
    card.cornerRadius = 12.0f;
    drawSoftCard (g, getLocalBounds().toFloat(), card);
}

void SharedMenuPopup::resized()
{
    // A 4 px inset on every side, matching the +8 added to the height in showSharedMenu.
    listBox.setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8));

    // The initial row is brought into view once the list has a size to scroll in.
    if (initialRow > 0 && listBox.getHeight() > 0 && ! items.empty())
    {
        // Example: initialRow 10 with 4 items scrolls to row 3. Resetting it to 0 stops later
        // resizes from scrolling back.
        listBox.scrollToEnsureRowIsOnscreen (juce::jlimit (0, (int) items.size() - 1, initialRow));
        initialRow = 0;
    }
}

int SharedMenuPopup::getNumRows()
{
    return (int) items.size();
}

void SharedMenuPopup::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (row < 0 || row >= (int) items.size())
        return;

    const auto& item = items[(size_t) row];
    if (item.isSeparator)
    {
        // Separator: a 1 px line at mid-height, inset 14 px on each side, alpha 89 of 255.
        g.setColour (style.separatorColour.withAlpha ((juce::uint8) 89));
        g.fillRect (14, height / 2, juce::jmax (0, width - 28), 1);
        return;
    }

    const auto background = juce::Rectangle<float> (4.0f, 2.0f, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 4));
    // A ticked row keeps its fill even under the mouse, and only enabled rows show the hover fill.
    if (item.isTicked)
    {
        g.setColour (style.tickedRowFill);
        g.fillRoundedRectangle (background, 12.0f);
    }
    else if (row == listBox.getHoverRow() && item.isEnabled)
    {
        g.setColour (style.hoverRowFill.withAlpha ((juce::uint8) 217));
        g.fillRoundedRectangle (background, 12.0f);
    }

    // Example: width 200 gives text from x 10 over 180 px. With a tick, the tick takes 16 px, so
    // the text runs from x 26 over 164 px.
    int x = 10, u = juce::jmax (0, width - 20);
    if (item.isTicked)
    {
        const int c = juce::jmin (16, u);
        drawCheckMark (g, juce::Rectangle<float> (12.0f, 6.0f, (float) juce::jmax (0, c - 4), (float) juce::jmax (0, height - 12)));
        x += c;
        u -= c;
    }

    g.setFont (getMontserratMediumFont (18.0f));
    g.setColour (item.isEnabled ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 89));
    g.drawText (item.text, juce::Rectangle<int> (x, 0, u, height), juce::Justification::centredLeft, true);
}

void SharedMenuPopup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= (int) items.size())
        return;

    const auto& item = items[(size_t) row];
    if (item.isSeparator || ! item.isEnabled)
        return;

    // The action runs first; the menu closes once the current call has returned.
    const juce::Component::SafePointer<SharedMenuPopup> self (this);
    // Copies the function before calling it, so the call still has its target if the action closes
    // the menu and the items go with it.
    if (const auto action = item.action)
        action();

    // The action may have closed or removed this menu, so the pointer is checked before this is
    // used again.
    if (self != nullptr)
        if (auto* box = findEnclosingCallOutBox (this))
            box->dismiss();
}

//==============================================================================
void showSharedMenu (const SharedMenuSpec& menuSpec)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (menuSpec.parent == nullptr)
        return;

    const int h = getSharedMenuRowHeight (menuSpec);
    auto popup = std::make_unique<SharedMenuPopup> (menuSpec);
    // Example: a 150 px target, row height 30, 8 visible rows at most and 5 items give a 220 x 158
    // popup.
    popup->setSize (menuSpec.targetArea.getWidth() <= 220 ? 220 : menuSpec.targetArea.getWidth(),
                    h * juce::jmin (menuSpec.style.maxVisibleRows, (int) menuSpec.items.size()) + 8);

    // Runs while the holder still points at the old box, so it is the old box that gets closed.
    dismissSharedMenu();

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), menuSpec.targetArea, menuSpec.parent);
    // No arrow before the look: the look's change lays the box out without a border.
    box.setArrowSize (0.0f);
    box.setLookAndFeel (&sharedMenuCalloutLookAndFeel());
    openMenuHolder() = &box;
    // A bump makes every close posted earlier from another thread a no-op.
    ++menusOpened;

    box.setAlpha (0.0f);
    // The click that closes the box is consumed rather than reaching the component underneath.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 150);
}

void dismissSharedMenu()
{
    // Without a message manager there is nothing to close and nowhere to post a close.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Example: the count is 3 when the close is asked for. If another menu opens before the
        // post runs, the count is 4 and the posted call does nothing.
        juce::MessageManager::callAsync ([opened = menusOpened.load()]
        {
            if (menusOpened.load() == opened)
                dismissSharedMenu();
        });
        return;
    }

    dismissCallOutBox (openMenuHolder());
}

juce::CallOutBox* getOpenSharedMenu()
{
    // Null when no menu is open, because the holder is then empty.
    JUCE_ASSERT_MESSAGE_THREAD
    return dynamic_cast<juce::CallOutBox*> (openMenuHolder().getComponent());
}
} // namespace zyrLAB::presets
