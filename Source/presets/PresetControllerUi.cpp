// The controller's on-screen side: the bar it adds to its parent, the list pop-up and
// the dialogs it asks its questions in.
#include "PresetBar.h"
#include "PresetDialogKit.h"
#include "PresetListPopup.h"
#include "PresetWidgets.h"
#include "ZyrLookAndFeels.h"

namespace zyrLAB::presets
{
// The controller owns this look; the destructor takes it off the parent only while the parent
// still uses it, because the parent may outlive the controller.
Controller::Controller (Provider& p, juce::Component& parentComponent, Style s, Options o)
    : provider (p), style (std::move (s)), options (std::move (o)), parent (&parentComponent)
{
    parentLookAndFeel = std::make_unique<ZyrGlobalLNF>();
    parentComponent.setLookAndFeel (parentLookAndFeel.get());

    // The bar keeps a reference to this controller, so the destructor resets it explicitly before
    // the rest of the controller's state goes.
    bar = std::make_unique<Bar> (*this);
    bar->setStyle (style);
    parentComponent.addAndMakeVisible (bar.get());

    auto overlay = std::make_unique<FlashOverlay>();
    // Only a SafePointer is kept here; the bar owns the overlay from the next line on.
    flashOverlay = overlay.get();
    bar->setFlashOverlay (std::move (overlay));

    // The bar is also the display, so setCurrentPreset and refresh reach its name button; refresh
    // then scans and shows the name at once.
    display = bar.get();
    dialogs = makeOverlayPresetDialogs (parentComponent);

    refresh();
}

Controller::~Controller()
{
    // The list and the timer go first, so nothing answers into a half-destroyed controller.
    dismissCallOutBox (menuBox);
    stopTimer();

    if (auto* p = parent.getComponent())
        if (parentLookAndFeel != nullptr && &p->getLookAndFeel() == parentLookAndFeel.get())
            p->setLookAndFeel (nullptr);

    // The display points at the bar, so it is cleared before the bar is freed.
    display = nullptr;
    bar.reset();
    parentLookAndFeel.reset();
}

juce::CallOutBox* Controller::getPresetMenuBox() const noexcept
{
    return dynamic_cast<juce::CallOutBox*> (menuBox.getComponent());
}

void Controller::showPresetMenu()
{
    auto* parentComponent = parent.getComponent();
    if (bar == nullptr || parentComponent == nullptr)
        return;

    // A press on the name that closed the list must not open it again at once.
    const auto now = juce::Time::getMillisecondCounter();
    // The signed difference survives the millisecond counter wrapping: deadline 1000 with now 900
    // gives -100 and the click is ignored, while now 1100 gives 100 and the list opens. Zero means
    // no guard is set.
    if (reopenDeadline != 0 && (juce::int32) (now - reopenDeadline) < 0)
        return;

    if (menuBox != nullptr)
    {
        closePresetMenu();
        return;
    }

    // Building the rows runs the fresh scan whose results reportUnreadableFolder then reports.
    auto rows = buildPresetListRows();
    if (reportUnreadableFolder())
        return;

    const juce::WeakReference<Controller> self (this);
    // Reads the hook member when the row is clicked, not now, through a weak reference, so it does
    // nothing once the controller is gone.
    auto hook = [self] (std::function<void()> Hooks::*member) -> std::function<void()>
    {
        return [self, member]
        {
            if (auto* c = self.get())
                if (const auto& f = c->hooks.*member)
                    f();
        };
    };

    auto popup = std::make_unique<Popup> (
        *this, style, currentId, std::move (rows),
        [self] (const juce::String& id) { if (auto* c = self.get()) c->selectPreset (id); },
        [self] { if (auto* c = self.get()) c->savePresetAs(); },
        [self] { if (auto* c = self.get()) c->deleteCurrentPreset(); },
        hooks.onSelectUserIRs ? hook (&Hooks::onSelectUserIRs) : Popup::Callback {},
        hooks.onReloadDefaultIRs ? hook (&Hooks::onReloadDefaultIRs) : Popup::Callback {});
    popup->setDeleteEnabled (canDeleteCurrentPreset());

    const auto barArea = parentComponent->getLocalArea (bar->getParentComponent(), bar->getBounds());
    // Six pixels below the bar; with rowHeight 28 and maxVisibleRows 15, 20 rows give 28*15+8 =
    // 428 pixels and 3 rows give 92.
    const juce::Rectangle<int> area (barArea.getX(), barArea.getBottom() + 6, barArea.getWidth(),
                                     style.rowHeight * juce::jmin (style.maxVisibleRows, popup->getNumRows()) + 8);
    popup->setSize (area.getWidth(), area.getHeight());
    auto* list = popup.get();

    // Static, so the look outlives every box that uses it.
    static TransparentCalloutLnf calloutLookAndFeel;
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), barArea, parentComponent);
    // No arrow before the look: the look's change lays the box out without a border.
    box.setArrowSize (0.0f);
    box.setLookAndFeel (&calloutLookAndFeel);
    box.setBounds (area);

    box.setAlpha (0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 150);

    menuBox = &box;
    if (hooks.onMenuOpened)
        hooks.onMenuOpened();
    // Polls whether the box closed by itself, for example on a click outside it; menuBox is a
    // SafePointer and turns null then.
    startTimer (33);

    list->setAnchor (area.getPosition());
    list->getListBox().grabKeyboardFocus();

    // The bar's buttons stay lit while the list is open.
    bar->repaint();
}

void Controller::closePresetMenu()
{
    stopTimer();
    dismissCallOutBox (menuBox);
    // Stores at least 1, because 0 means no guard. A negative reopenGuardMs counts as 0.
    reopenDeadline = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, style.reopenGuardMs));

    if (hooks.onMenuClosed)
        hooks.onMenuClosed();
}

// Runs only while the box closed on its own: closePresetMenu stops the timer itself, so each close
// reports onMenuClosed once, and only closePresetMenu sets the reopen guard.
void Controller::timerCallback()
{
    if (menuBox != nullptr)
        return;

    stopTimer();
    if (hooks.onMenuClosed)
        hooks.onMenuClosed();
}
} // namespace zyrLAB::presets
