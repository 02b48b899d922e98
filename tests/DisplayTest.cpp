// The editor in a real window: keyboard focus, the pointer over a control, and the
// dialog text field's focus outline. Needs a display (the test script runs it under Xvfb);
// without one every test here is skipped.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "DialogKit.h"
#include "EditorOverlays.h"
#include "JoxtramAudioProcessorEditor.h"
#include "TunerComponent.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
// A bare X server (Xvfb) runs no window manager, so the window-manager atoms the
// framework looks up "if they exist" are missing and it sends a property with atom 0,
// which the server rejects. Creating them first makes the server look like a desktop.
// The connection stays open to the end: a server resets (and forgets its atoms) when its
// last client leaves.
struct WindowManagerAtoms : ::testing::Environment
{
    Display* display = nullptr;

    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        display = XOpenDisplay (nullptr);
        if (display != nullptr)
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                      "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                      "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                      "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_WIN_HINTS", "KWM_WIN_DECORATION" })
                XInternAtom (display, name, False);
            XSync (display, False);
        }
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());

class OnScreen : public JuceTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";

        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        settle();
        ASSERT_TRUE (editor->isShowing());
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        settle();
    }

    // Lets the window system deliver what it has queued: map, focus and pointer events.
    void settle (int ms = 150)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages();
            juce::Thread::sleep (5);
        }
    }

    bool waitFor (std::function<bool()> condition, int ms = 2000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pumpMessages();
            juce::Thread::sleep (5);
        }
        return true;
    }

    // Moves the pointer over a point of the editor and tells the window about it, as the
    // window system's motion event does.
    void movePointerTo (juce::Point<int> local)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (local));
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(),
                                             juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        settle (30);
    }

    void runEditorTimer (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            editor->timerCallback();
            juce::Thread::sleep (16);
        }
    }

    JoxtramAudioProcessor proc;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;
};
} // namespace

TEST_F (OnScreen, TunerTakesFocusAndClosingADialogGivesItBackToTheEditor)
{
    editor->toggleTuner();
    EXPECT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); })) << "the editor takes the keys with the tuner open";

    editor->showOkDialog ("first", "M");
    editor->showOkDialog ("second", "M");
    auto* second = editor->getOpenDialogs()[1].get();
    EXPECT_TRUE (waitFor ([second] { return second->hasKeyboardFocus (true); })) << "the newest dialog has the keys";

    dynamic_cast<ZyrJoxModalContent*> (second->getContent())->handleEscapeKey();
    ASSERT_TRUE (waitFor ([this] { return editor->getOpenDialogs().size() == 1; }));
    EXPECT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); })) << "back to the editor, not to the dialog below";
    EXPECT_FALSE (editor->getOpenDialogs()[0]->hasKeyboardFocus (true));
}

TEST_F (OnScreen, ThePointerOverAControlFadesItsHoverInAndOut)
{
    auto& tuner = editor->getTunerButton();
    movePointerTo (tuner.getBounds().getCentre());
    ASSERT_TRUE (tuner.isMouseOver (true));
    runEditorTimer (12);
    EXPECT_EQ (getHoverFadeAmount (tuner, false), 1.0f) << "fully lit within 150 ms";

    movePointerTo ({ 500, 600 });
    EXPECT_FALSE (tuner.isMouseOver (true));
    runEditorTimer (12);
    EXPECT_EQ (getHoverFadeAmount (tuner, true), 0.0f);

    // The logo darkens under the pointer.
    auto logoPixel = [this]
    {
        const auto image = editor->createComponentSnapshot ({ 736, 40, 88, 29 }, true, 1.0f);
        return image.getPixelAt (60, 14).getBrightness();
    };
    const auto bright = logoPixel();
    movePointerTo (editor->getLogoButton().getBounds().getCentre());
    runEditorTimer (12);
    EXPECT_LT (logoPixel(), bright);
}

TEST_F (OnScreen, DialogTextFieldOutlinesOnlyWhileFocused)
{
    auto& lnf = getZyrJoxDialogLookAndFeel();
    juce::TextEditor field;
    field.setBounds (100, 100, 200, 40);
    editor->addAndMakeVisible (field);

    auto outline = [&]
    {
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        lnf.drawTextEditorOutline (g, 200, 40, field);
        return image.getPixelAt (100, 0).getAlpha();
    };

    EXPECT_EQ (outline(), 0);
    field.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&field] { return field.hasKeyboardFocus (true); }));
    EXPECT_GT (outline(), 0);
    editor->removeChildComponent (&field);
}
