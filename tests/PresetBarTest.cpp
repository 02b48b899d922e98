// The preset bar, its hover fades and load flash, the preset list pop-up and the shared
// menu pop-up, driven without a display: components are laid out, painted into images
// and called directly; call-out boxes open inside a plain parent component.
#include "PresetTestSupport.h"
#include "UiTestSupport.h"

#include "Fonts.h"
#include "HeaderLayout.h"
#include "PageArt.h"
#include "Palette.h"
#include "PresetBar.h"
#include "PresetDialogKit.h"
#include "PresetListPopup.h"
#include "PresetWidgets.h"
#include "SharedMenu.h"
#include "ZyrLookAndFeels.h"

#include <thread>

using presets::Controller;
using Row = presets::PresetListRow;

namespace
{
// Compares two colours channel by channel, alpha included, so a painted pixel still matches its
// palette colour when blending moves a channel by a step or two. With the default tolerance, a red
// of 100 matches 102 but not 103.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// The fixture owns everything a preset controller attaches to. It holds the temporary home, a
// provider whose root is the Presets folder inside that home, and a plain 992 by 720 parent that
// receives the bar, the call-out boxes and the overlays. The controller is created only by tests
// that call makeController, so the tests on text fitting and hover fading run without one.
class PresetUi : public JuceTest
{
protected:
    // Declared before the provider so the home exists when the constructor points provider.root
    // into it.
    ScopedTestHome home;
    FakeProvider provider;
    juce::Component parent;
    // Declared last so it is destroyed first. The destructor still resets it explicitly so the
    // messages it posts can be pumped while the parent and provider are alive.
    std::unique_ptr<Controller> controller;

    PresetUi()
    {
        provider.root = home.get().getChildFile ("Presets");
        parent.setSize (992, 720);
    }

    ~PresetUi() override
    {
        controller.reset();
        // Runs callbacks queued while the controller was torn down, before the parent and the
        // provider are destroyed after this body.
        pumpMessages();
    }

    Controller& makeController()
    {
        // Each call replaces any earlier controller. Default Style and Options are used, and the
        // bar gets the header layout's preset bar area, which the placement checks further down
        // depend on (the list box at 272, 134).
        controller = std::make_unique<Controller> (provider, parent, Controller::Style {}, Controller::Options {});
        controller->getBar()->setBounds (PageArt::area (HeaderLayout::presetBar.bounds));
        return *controller;
    }

    // The open preset menu box holds the popup as its first child. The result is null when no box
    // is open or when that child is of another type.
    Controller::Popup* openPopup()
    {
        if (auto* box = controller->getPresetMenuBox())
            return dynamic_cast<Controller::Popup*> (box->getChildComponent (0));
        return nullptr;
    }

    // Returns the index of the first row of the given kind. An empty key accepts any key, so
    // action rows can be found by kind alone. The result is -1 when nothing matches.
    static int rowIndex (const std::vector<Row>& rows, int kind, const juce::String& key = {})
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == kind && (key.isEmpty() || rows[i].key == key))
                return (int) i;
        return -1;
    }
};
} // namespace

//==============================================================================
TEST_F (PresetUi, BarButtonsShareTheWidthInTwentyEighths)
{
    // The width is cut into 28 equal units: plus 2, name 22, previous 2, next 2. At 448 the unit
    // is 16, giving 32, 352, 32 and 32. At 300 the unit floors to 10, giving 20, 220, 20 and 20,
    // which leaves 20 pixels unused. At 27 the unit is 0 and every button is empty.
    auto& c = makeController();
    auto& bar = *c.getBar();

    struct Case { int width; juce::Rectangle<int> plus, name, previous, next; };
    const Case cases[] = {
        { 448, { 0, 0, 32, 40 }, { 32, 0, 352, 40 }, { 384, 0, 32, 40 }, { 416, 0, 32, 40 } },
        { 300, { 0, 0, 20, 40 }, { 20, 0, 220, 40 }, { 240, 0, 20, 40 }, { 260, 0, 20, 40 } },
        { 27, { 0, 0, 0, 40 }, { 0, 0, 0, 40 }, { 0, 0, 0, 40 }, { 0, 0, 0, 40 } },
    };
    for (const auto& k : cases)
    {
        bar.setSize (k.width, 40);
        EXPECT_EQ (bar.getSaveButton().getBounds(), k.plus) << k.width;
        EXPECT_EQ (bar.getDisplayButton().getBounds(), k.name) << k.width;
        EXPECT_EQ (bar.getPreviousButton().getBounds(), k.previous) << k.width;
        EXPECT_EQ (bar.getNextButton().getBounds(), k.next) << k.width;
        // The load flash overlay follows the name button whenever the bar is laid out again.
        EXPECT_EQ (bar.getFlashOverlay()->getBounds(), k.name) << "the flash lies over the name";
    }

    EXPECT_EQ (bar.getParentComponent(), &parent);
    EXPECT_EQ (dynamic_cast<presets::ZyrGlobalLNF*> (&parent.getLookAndFeel()) != nullptr, true) << "the base look on the parent";
    // All four bar buttons fire on mouse down, never take keyboard focus and carry a hover fader.
    for (juce::Button* b : { (juce::Button*) &bar.getSaveButton(), (juce::Button*) &bar.getPreviousButton(), (juce::Button*) &bar.getNextButton(), (juce::Button*) &bar.getDisplayButton() })
    {
        EXPECT_TRUE (b->getTriggeredOnMouseDown());
        EXPECT_FALSE (b->getWantsKeyboardFocus());
        EXPECT_NE (presets::getHoverFader (*b), nullptr);
    }

    controller.reset();
    EXPECT_EQ (&parent.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel()) << "the parent's look is given back";
    // Resetting the controller also takes its bar out of the parent.
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (PresetUi, NamesTooWideForTheButtonEndInAnEllipsis)
{
    const auto font = getMontserratMediumFont (21.0f);
    const juce::String text ("Midrange Goodness");
    // The run width of the full name is the exact limit at which fitTextWithEllipsis still returns
    // the name untouched.
    const auto width = presets::getGlyphRunWidth (font, text);

    EXPECT_EQ (presets::fitTextWithEllipsis (font, text, width), text) << "exactly as wide: drawn whole";

    const auto cut = presets::fitTextWithEllipsis (font, text, width - 1.0f);
    ASSERT_TRUE (cut.endsWith ("..."));
    // The prefix length without the three dots.
    const auto n = cut.length() - 3;
    const auto e = presets::getGlyphRunWidth (font, "...");
    EXPECT_LE (presets::getGlyphRunWidth (font, text.substring (0, n)) + e, width - 1.0f);
    EXPECT_GT (presets::getGlyphRunWidth (font, text.substring (0, n + 1)) + e, width - 1.0f) << "the longest prefix that fits";

    // When not even one character fits in front of the dots, only the dots are returned.
    EXPECT_EQ (presets::fitTextWithEllipsis (font, text, 2.0f), "...") << "no character fits";

    // The glyphs, not the line box, sit in the middle.
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        presets::drawFittedCentredText (g, "Default", { 0, 0, 200, 40 });
    }
    // Scans for opaque ink (alpha above 128) and keeps the first and last image rows that contain
    // any.
    int top = -1, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
    ASSERT_GE (top, 0);
    // The blank margin above the ink and the one below it, measured as 39 minus bottom, differ by
    // at most one pixel. For example, ink on rows 12 to 27 leaves 12 rows on each side.
    EXPECT_LE (std::abs (top - (39 - bottom)), 1);
}

TEST_F (PresetUi, BarButtonsLightUpWithTheirHoverAndWhilePressed)
{
    auto& c = makeController();
    auto& next = c.getBar()->getNextButton();

    // Paints the next button unhighlighted and reads a pixel inside its fill. The hover level
    // comes only from the "hoverAlpha" property, not from the highlight flag.
    auto fillOf = [&next] (bool down)
    {
        juce::Image image (juce::Image::ARGB, next.getWidth(), next.getHeight(), true);
        juce::Graphics g (image);
        next.paintButton (g, false, down);
        return image.getPixelAt (4, 4);
    };

    // The fill blends from controlFill to controlHover by hoverAlpha, so 0.5 gives the midpoint.
    EXPECT_TRUE (sameColour (fillOf (false), Palette::controlFill));
    next.getProperties().set ("hoverAlpha", 1.0);
    EXPECT_TRUE (sameColour (fillOf (false), Palette::controlHover));
    next.getProperties().set ("hoverAlpha", 0.5);
    EXPECT_TRUE (sameColour (fillOf (false), Palette::controlFill.interpolatedWith (Palette::controlHover, 0.5f)));
    // Pressed wins over hover: the pressed fill shows although hoverAlpha is still 0.5 here.
    EXPECT_TRUE (sameColour (fillOf (true), Palette::pressedFill()));

    // The outer corners of the arrows are round, the inner ones square.
    next.getProperties().set ("hoverAlpha", 0.0);
    juce::Image image (juce::Image::ARGB, next.getWidth(), next.getHeight(), true);
    {
        juce::Graphics g (image);
        next.paintButton (g, false, false);
    }
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255) << "top-left square";
    // The next button sits at the right end of the bar, so its rounded corner is on the right and
    // its left corner stays square and opaque.
    EXPECT_LT (image.getPixelAt (next.getWidth() - 1, 0).getAlpha(), 255) << "top-right round";
}

TEST_F (PresetUi, HoverFaderTakesNineTicksEachWay)
{
    juce::Component button;
    // With no fader installed, the alpha is just the hovered flag given as the second argument,
    // and setHoverHeld writes the property straight to 1.0.
    EXPECT_EQ (presets::getHoverAlpha (button, true), 1.0f) << "without a fader: lit or not";
    presets::setHoverHeld (button, true);
    EXPECT_EQ ((double) button.getProperties()["hoverAlpha"], 1.0);

    juce::Component faded;
    presets::installHoverFader (faded);
    auto* fader = presets::getHoverFader (faded);
    ASSERT_NE (fader, nullptr);
    // Installing a second time keeps the first fader instead of adding another.
    presets::installHoverFader (faded);
    EXPECT_EQ (presets::getHoverFader (faded), fader) << "installed once";

    presets::setHoverHeld (faded, true);
    EXPECT_TRUE (fader->isRunning());
    // The fade in reaches full strength on the ninth tick. It stays below 0.95 after eight and
    // goes above 0.999 on the ninth, and the tenth tick stops the timer with the alpha exactly 1.
    for (int i = 0; i < 8; ++i)
        fader->tick();
    EXPECT_LT (presets::getHoverAlpha (faded, false), 0.95f);
    fader->tick();
    EXPECT_GT (presets::getHoverAlpha (faded, false), 0.999f) << "full after nine ticks";
    fader->tick();
    EXPECT_FALSE (fader->isRunning());
    EXPECT_EQ (presets::getHoverAlpha (faded, false), 1.0f);

    // Once a fader exists, the second argument of getHoverAlpha no longer decides the result. Here
    // true still reads 0 after the fade out.
    presets::setHoverHeld (faded, false);
    for (int i = 0; i < 10; ++i)
        fader->tick();
    EXPECT_EQ (presets::getHoverAlpha (faded, true), 0.0f);
    EXPECT_FALSE (fader->isRunning());
}

TEST_F (PresetUi, TheLoadFlashRisesInThreeTicksAndFadesInEighteen)
{
    // The flash overlay exists hidden from the start and never takes clicks, so the name button
    // under it keeps working.
    auto& c = makeController();
    auto* overlay = c.getBar()->getFlashOverlay();
    EXPECT_FALSE (overlay->isVisible());
    bool self = true, children = true;
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "never takes a click";

    // The preset has to exist on disk and the controller has to refresh before selecting it starts
    // a flash.
    addPresetFiles (provider.root, { "User/Solo" });
    c.refresh();
    c.selectPreset ("User/Solo");
    ASSERT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getAlpha(), 0.0f);
    EXPECT_EQ (overlay->getBounds(), c.getBar()->getDisplayButton().getBounds());

    // Each rising tick adds 0.4 divided by 3, about 0.133. After three ticks the peak of 0.4 is
    // reached and the overlay enters phase 1, the fade.
    overlay->tick();
    EXPECT_NEAR (overlay->getAlpha(), 0.4f / 3.0f, 0.01f);
    overlay->tick();
    overlay->tick();
    EXPECT_NEAR (overlay->getAlpha(), 0.4f, 0.01f);
    EXPECT_EQ (overlay->getPhase(), 1);

    // The fade lasts 18 ticks: the overlay is still visible after 17, and the 18th hides it and
    // stops its timer.
    for (int i = 0; i < 17; ++i)
        overlay->tick();
    EXPECT_TRUE (overlay->isVisible());
    overlay->tick();
    EXPECT_FALSE (overlay->isVisible()) << "gone after 18 ticks of fade";
    EXPECT_FALSE (overlay->isRunning());

    c.flash();
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getAlpha(), 0.0f) << "a new flash starts from nothing";

    // A flash hook replaces the built-in one.
    int hooked = 0;
    // With an onFlash hook set, flash calls the hook with the bar and leaves the overlay hidden.
    c.hooks.onFlash = [&hooked] (Controller::Bar&) { ++hooked; };
    overlay->setVisible (false);
    c.flash();
    EXPECT_EQ (hooked, 1);
    EXPECT_FALSE (overlay->isVisible());
}

//==============================================================================
TEST_F (PresetUi, ListRowsCollapseAndTheListFollowsTheirNumber)
{
    addPresetFiles (provider.root, { "Factory/Default", "Factory/Lead", "Jox/Heavy", "User/Lead", "User/Mine" });
    auto& c = makeController();
    // Makes User/Mine the current preset, which the popup then preselects.
    c.setCurrentPreset ("User/Mine", false);

    juce::StringArray selected;
    int saves = 0, deletes = 0;
    // The popup receives the rows the controller builds, plus callbacks for choosing, saving and
    // deleting. Each one is counted here.
    auto popup = std::make_unique<Controller::Popup> (
        c, c.getStyle(), "User/Mine", c.buildPresetListRows(), [&] (const juce::String& id) { selected.add (id); },
        [&] { ++saves; }, [&] { ++deletes; }, nullptr, nullptr);
    popup->setSize (448, popup->getHeight());
    EXPECT_TRUE (presets::isPresetListOpen());

    const auto& rows = popup->getVisibleRows();
    juce::StringArray labels;
    for (const auto& r : rows)
        labels.add (r.kind == Row::presetRow ? r.label : r.kind == Row::categoryHeader ? "[" + r.label + "]" : juce::String (r.kind));
    // The bullet that joins a category name to a preset label.
    const auto dot = juce::String::charToString ((juce::juce_wchar) 0x2022);
    // Category headers are upper-cased. Only "Lead", which occurs in both Factory and User, gets
    // its category prefixed with the bullet. The last three rows are actions and are printed by
    // their kind numbers.
    EXPECT_EQ (labels, (juce::StringArray { "[FACTORY]", "Default", "Factory " + dot + " Lead", "[JOX]", "Heavy", "[USER]",
                                            "Mine", "User " + dot + " Lead", "2", "3", "4" }));
    // Every row is 28 pixels high plus 8 extra pixels in total, so 11 rows give a height of 316.
    EXPECT_EQ (popup->getHeight(), 11 * 28 + 8);
    EXPECT_EQ (popup->getListBox().getSelectedRow(), rowIndex (rows, Row::presetRow, "User/Mine")) << "the current preset is selected";

    // A header click collapses its category; the list shrinks and stays open.
    popup->activateRow (rowIndex (rows, Row::categoryHeader, "Factory"));
    EXPECT_FALSE (c.isCategoryExpanded ("Factory"));
    EXPECT_EQ (popup->getVisibleRows().size(), 9u);
    EXPECT_EQ (popup->getHeight(), 9 * 28 + 8);
    EXPECT_EQ (popup->getListBox().getNumSelectedRows(), 0);

    popup->activateRow (rowIndex (popup->getVisibleRows(), Row::presetRow, "Jox/Heavy"));
    EXPECT_EQ (selected, juce::StringArray { "Jox/Heavy" });

    popup->activateRow (rowIndex (popup->getVisibleRows(), Row::saveAction));
    EXPECT_EQ (saves, 1);

    // With deletion disabled, activating the delete row does not call the delete callback.
    popup->setDeleteEnabled (false);
    popup->activateRow (rowIndex (popup->getVisibleRows(), Row::deleteAction));
    EXPECT_EQ (deletes, 0) << "with a factory preset current the delete row only closes";
    popup->setDeleteEnabled (true);
    popup->activateRow (rowIndex (popup->getVisibleRows(), Row::deleteAction));
    EXPECT_EQ (deletes, 1);

    // Collapsed stays collapsed in the next list of this controller.
    popup.reset();
    EXPECT_FALSE (presets::isPresetListOpen());
    // The collapsed state is kept by the controller, so a new popup built from fresh rows still
    // shows 9 rows.
    Controller::Popup again (c, c.getStyle(), "User/Mine", c.buildPresetListRows(), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ (again.getVisibleRows().size(), 9u);
}

TEST_F (PresetUi, KeysMoveTheSelectionAndActivateRows)
{
    addPresetFiles (provider.root, { "Factory/Default", "User/A", "User/B" });
    auto& c = makeController();
    c.setCurrentPreset ("User/A", false);

    juce::StringArray selected;
    Controller::Popup popup (c, c.getStyle(), "User/A", c.buildPresetListRows(),
                             [&] (const juce::String& id) { selected.add (id); }, nullptr, nullptr, nullptr, nullptr);
    popup.setSize (448, popup.getHeight());
    const auto& rows = popup.getVisibleRows();
    // The current preset's row starts out selected. The arrow keys below move from it.
    const int a = rowIndex (rows, Row::presetRow, "User/A");
    ASSERT_EQ (popup.getListBox().getSelectedRow(), a);

    // Down selects User/B. Space activates it, and so does Return, which is how User/A is chosen
    // again after Up.
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (popup.getListBox().getSelectedRow(), a + 1);
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (selected, juce::StringArray { "User/B" });
    popup.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (selected, (juce::StringArray { "User/B", "User/A" }));
    // Escape is handled; any other key returns false so it goes on to other components.
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress ('x', {}, 'x')));
}

TEST_F (PresetUi, RowsShowTheCurrentPresetHoverAndSelectedActions)
{
    addPresetFiles (provider.root, { "Factory/Default", "User/A", "User/B" });
    auto& c = makeController();
    c.setCurrentPreset ("User/A", false);
    const auto style = c.getStyle();
    Controller::Popup popup (c, style, "User/A", c.buildPresetListRows(), nullptr, nullptr, nullptr, nullptr, nullptr);
    popup.setSize (448, popup.getHeight());
    const auto& rows = popup.getVisibleRows();

    // Paints one row into an image and samples a pixel near its right end, where the label text
    // does not reach.
    auto background = [&popup] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 440, 28, true);
        juce::Graphics g (image);
        popup.paintListBoxItem (row, g, 440, 28, selected);
        return image.getPixelAt (400, 4);
    };

    // The current preset row carries the ticked fill even when it is not selected, while a
    // selected preset that is not current gets no fill.
    EXPECT_TRUE (sameColour (background (rowIndex (rows, Row::presetRow, "User/A"), false), style.tickedRowFill));
    EXPECT_EQ (background (rowIndex (rows, Row::presetRow, "User/B"), true).getAlpha(), 0) << "a selected preset shows no fill of its own";
    // Action rows light up only while they are selected.
    EXPECT_TRUE (sameColour (background (rowIndex (rows, Row::saveAction), true), style.tickedRowFill));
    EXPECT_EQ (background (rowIndex (rows, Row::saveAction), false).getAlpha(), 0);

    // A disabled delete row stays dark even when selected, and headers get no selection fill.
    popup.setDeleteEnabled (false);
    EXPECT_EQ (background (rowIndex (rows, Row::deleteAction), true).getAlpha(), 0) << "a dead delete row is not lit";
    EXPECT_EQ (background (rowIndex (rows, Row::categoryHeader), true).getAlpha(), 0);
    // Indexes outside the row list paint nothing instead of failing.
    EXPECT_EQ (background (-1, true).getAlpha(), 0);
    EXPECT_EQ (background (99, true).getAlpha(), 0);
}

TEST_F (PresetUi, ALongListOpensScrolledToTheCurrentPreset)
{
    // Forty presets make a list longer than the popup may show.
    for (int i = 1; i <= 40; ++i)
        addPresetFiles (provider.root, { ("User/Preset " + juce::String (i)).toRawUTF8() });
    auto& c = makeController();
    c.setCurrentPreset ("User/Preset 20", false);

    Controller::Popup popup (c, c.getStyle(), "User/Preset 20", c.buildPresetListRows(), nullptr, nullptr, nullptr, nullptr, nullptr);
    popup.setSize (448, popup.getHeight());
    // The height is capped at 15 rows, which is 428 pixels; the rest scrolls.
    EXPECT_EQ (popup.getHeight(), 15 * 28 + 8) << "at most 15 rows, then it scrolls";

    const int current = popup.getListBox().getSelectedRow();
    // Names are sorted with their numbers compared as numbers, so Preset 2 comes before Preset 10.
    ASSERT_EQ (popup.getVisibleRows()[(size_t) current].key, "User/Preset 20") << "natural order: 2 before 10";
    // The scroll keeps one row above the current one visible. A current row at index 20 gives a
    // view position of 19 times 28, which is 532.
    EXPECT_EQ (popup.getListBox().getViewport()->getViewPositionY(), (current - 1) * 28) << "the row above it at the top";
}

//==============================================================================
TEST_F (PresetUi, TheListOpensBelowTheBarClosesOnASecondPressAndWaitsBeforeReopening)
{
    addPresetFiles (provider.root, { "Factory/Default", "Factory/Lead", "User/Mine" });
    auto& c = makeController();
    // The hooks count how often the list opens and closes.
    int opened = 0, closed = 0;
    c.hooks.onMenuOpened = [&opened] { ++opened; };
    c.hooks.onMenuClosed = [&closed] { ++closed; };

    c.showPresetMenu();
    auto* box = c.getPresetMenuBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &parent);
    // The box sits at 272, 134 in the parent. Its height holds eight rows: two headers, three
    // presets and three actions, 8 times 28 plus 8, which is 232.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (272, 134, 448, 8 * 28 + 8));
    // The box lays itself out again once shown; the list puts it back on the next tick.
    box->setTopLeftPosition (0, 0);
    // After the box is moved away, the list puts it back at the same spot within a few message
    // pumps.
    EXPECT_TRUE (pumpUntil ([box] { return box->getPosition() == juce::Point<int> (272, 134); }));
    ASSERT_NE (openPopup(), nullptr);
    // The popup fills the box with no border.
    EXPECT_EQ (openPopup()->getBounds(), juce::Rectangle<int> (0, 0, 448, 8 * 28 + 8));
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (presets::isPresetListOpen());

    // A second press on the name closes the list after the message pump and calls the close hook
    // once.
    c.showPresetMenu();
    pumpMessages();
    EXPECT_EQ (c.getPresetMenuBox(), nullptr);
    EXPECT_FALSE (presets::isPresetListOpen());
    EXPECT_EQ (closed, 1);

    // A press within 220 ms of the close is ignored. Sleeping 240 ms gets past that window.
    c.showPresetMenu();
    EXPECT_EQ (c.getPresetMenuBox(), nullptr) << "within 220 ms of closing, a press on the name does nothing";

    juce::Thread::sleep (240);
    c.showPresetMenu();
    EXPECT_NE (c.getPresetMenuBox(), nullptr);
}

TEST_F (PresetUi, ChoosingARowLoadsThePresetAndClosesTheList)
{
    addPresetFiles (provider.root, { "Factory/Default", "Factory/Lead", "User/Mine" });
    auto& c = makeController();
    int closed = 0;
    c.hooks.onMenuClosed = [&closed] { ++closed; };

    c.showPresetMenu();
    auto* popup = openPopup();
    ASSERT_NE (popup, nullptr);
    // Choosing a row asks the provider to load the preset, makes it current, shows the last part
    // of its id as the name and the full id as the tooltip.
    popup->activateRow (rowIndex (popup->getVisibleRows(), Row::presetRow, "Factory/Lead"));
    EXPECT_EQ (provider.loads, juce::StringArray { "Factory/Lead" });
    EXPECT_EQ (c.getCurrentPresetId(), "Factory/Lead");
    EXPECT_EQ (c.getBar()->getDisplayButton().getText(), "Lead");
    EXPECT_EQ (c.getBar()->getDisplayButton().getTooltip(), "Factory/Lead");

    pumpMessages();
    EXPECT_EQ (c.getPresetMenuBox(), nullptr) << "closed after the choice";
    // The close hook is driven by the controller's poll rather than by the close itself, so the
    // test pumps until it has fired.
    EXPECT_TRUE (pumpUntil ([&closed] { return closed == 1; })) << "the controller notices with its poll";

    // The save row closes the list and asks for a name over the parent.
    juce::Thread::sleep (240);
    c.showPresetMenu();
    popup = openPopup();
    ASSERT_NE (popup, nullptr);
    popup->activateRow (rowIndex (popup->getVisibleRows(), Row::saveAction));
    // The save row puts a modal overlay, with a name prompt inside, on top of the parent's other
    // children, and the list closes on the next pump.
    auto* overlay = dynamic_cast<presets::ModalOverlay*> (parent.getChildComponent (parent.getNumChildComponents() - 1));
    ASSERT_NE (overlay, nullptr);
    EXPECT_NE (dynamic_cast<presets::ZyrNamePrompt*> (overlay->getContent()), nullptr);
    pumpMessages();
    EXPECT_EQ (c.getPresetMenuBox(), nullptr);
}

TEST_F (PresetUi, ClosingTheControllerWithTheListOpen)
{
    addPresetFiles (provider.root, { "Factory/Default" });
    auto& c = makeController();
    c.showPresetMenu();
    // The SafePointer turns null once the box is deleted, so its deletion can be seen from here.
    juce::Component::SafePointer<juce::Component> box (c.getPresetMenuBox());
    ASSERT_NE (box, nullptr);

    // Deleting the controller takes its open box with it once messages are pumped.
    controller.reset();
    pumpMessages();
    EXPECT_EQ (box, nullptr) << "the list goes with its controller";
    // Its pending tick went with it: the sanitizer build reports anything left waiting
    // for the message loop when the program ends.
    EXPECT_FALSE (presets::isPresetListOpen());
}

//==============================================================================
namespace
{
// Builds a menu spec that points at a 30-pixel-high target at 100, 200 with the given width.
// Judging by the rows built later, each item is enabled, neither ticked nor a separator, and has
// no action.
presets::SharedMenuSpec makeSpec (juce::Component& parent, int width, int items)
{
    presets::SharedMenuSpec menuSpec;
    menuSpec.parent = &parent;
    menuSpec.targetArea = { 100, 200, width, 30 };
    for (int i = 0; i < items; ++i)
        menuSpec.items.push_back ({ "Item " + juce::String (i), false, false, true, {} });
    return menuSpec;
}
} // namespace

TEST_F (PresetUi, SharedMenuSizes)
{
    struct Case { int width, items; juce::Point<int> size; };
    // The width is at least 220: a 150 target gives 220 and a 300 target keeps 300. Four items
    // give a height of 4 times 28 plus 8, which is 120, and 40 items are capped at 15 rows, which
    // is 428.
    const Case cases[] = { { 150, 4, { 220, 120 } }, { 300, 4, { 300, 120 } }, { 220, 40, { 220, 428 } } };

    for (const auto& k : cases)
    {
        // No dismiss between cases: each new menu replaces the one still open.
        presets::showSharedMenu (makeSpec (parent, k.width, k.items));
        auto* box = presets::getOpenSharedMenu();
        ASSERT_NE (box, nullptr);
        auto* popup = box->getChildComponent (0);
        EXPECT_EQ (popup->getWidth(), k.size.x) << k.width;
        EXPECT_EQ (popup->getHeight(), k.size.y) << k.items;
        EXPECT_EQ (box->getParentComponent(), &parent);
        EXPECT_EQ (popup->getPosition(), juce::Point<int>()) << "no border around the card";
        if (k.items == 4)
        {
            // The box's top is the target's bottom, 200 plus 30.
            EXPECT_EQ (box->getY(), 230) << "right below the target";
        }
    }
    presets::dismissSharedMenu();
    pumpMessages();
    EXPECT_EQ (presets::getOpenSharedMenu(), nullptr);
    // Dismissing with no menu open does nothing.
    presets::dismissSharedMenu(); // nothing open: nothing happens
}

TEST_F (PresetUi, SharedMenuRowsActBeforeTheMenuClosesAndInertRowsDoNothing)
{
    juce::StringArray events;
    auto menuSpec = makeSpec (parent, 200, 0);
    menuSpec.items.push_back ({ "On", true, false, true, [&events] { events.add ("on"); } });
    menuSpec.items.push_back ({ {}, false, true, true, [&events] { events.add ("separator"); } });
    menuSpec.items.push_back ({ "Off", false, false, false, [&events] { events.add ("disabled"); } });
    menuSpec.items.push_back ({ "Load", false, false, true, [&events] { events.add ("load"); } });
    menuSpec.onClosed = [&events] { events.add ("closed"); };

    presets::showSharedMenu (menuSpec);
    auto* popup = dynamic_cast<presets::SharedMenuPopup*> (presets::getOpenSharedMenu()->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    const auto e = makeMouseEvent (*popup, {}, {}, {}, false);

    // Clicks on a separator, on a disabled row and on an index past the end run no action and keep
    // the menu open.
    popup->listBoxItemClicked (1, e);
    popup->listBoxItemClicked (2, e);
    popup->listBoxItemClicked (7, e);
    pumpMessages();
    EXPECT_TRUE (events.isEmpty());
    EXPECT_NE (presets::getOpenSharedMenu(), nullptr) << "still open";

    // An enabled row runs its action during the click. onClosed runs only after the message pump.
    popup->listBoxItemClicked (3, e);
    EXPECT_EQ (events, juce::StringArray { "load" }) << "the action runs at once, the close after";
    pumpMessages();
    EXPECT_EQ (events, (juce::StringArray { "load", "closed" }));

    // A second menu closes the first.
    events.clear();
    // Opening a second menu closes the first and fires the first menu's onClosed; the second stays
    // open.
    presets::showSharedMenu (menuSpec);
    auto second = menuSpec;
    second.onClosed = [&events] { events.add ("second closed"); };
    presets::showSharedMenu (second);
    pumpMessages();
    EXPECT_EQ (events, juce::StringArray { "closed" });

    // From another thread the close is posted to the message thread.
    std::thread ([] { presets::dismissSharedMenu(); }).join();
    EXPECT_NE (presets::getOpenSharedMenu(), nullptr);
    pumpMessages();
    EXPECT_EQ (presets::getOpenSharedMenu(), nullptr);
    EXPECT_EQ (events, (juce::StringArray { "closed", "second closed" }));
}

TEST_F (PresetUi, SharedMenuRowLooks)
{
    auto menuSpec = makeSpec (parent, 300, 0);
    menuSpec.items.push_back ({ "Ticked", true, false, true, {} });
    menuSpec.items.push_back ({ {}, false, true, true, {} });
    menuSpec.items.push_back ({ "Disabled", false, false, false, {} });
    presets::SharedMenuPopup popup (menuSpec);

    // Paints one unselected row so that only the row's own state decides its look.
    auto paintRow = [&popup] (int row)
    {
        juce::Image image (juce::Image::ARGB, 292, 28, true);
        juce::Graphics g (image);
        popup.paintListBoxItem (row, g, 292, 28, false);
        return image;
    };

    // A ticked row is filled even though it is not selected.
    EXPECT_TRUE (sameColour (paintRow (0).getPixelAt (250, 4), menuSpec.style.tickedRowFill));
    const auto separator = paintRow (1);
    // A separator paints a faint line across the middle of its 28-pixel row, at y 14, and leaves
    // the rows above it clear.
    EXPECT_EQ (separator.getPixelAt (100, 14).getAlpha(), 89);
    EXPECT_EQ (separator.getPixelAt (100, 10).getAlpha(), 0);
    // A disabled row gets no fill.
    EXPECT_EQ (paintRow (2).getPixelAt (250, 4).getAlpha(), 0) << "a disabled row gets no fill";
}
