#pragma once

// Helpers for tests (and the editor benchmark) that drive components without a display:
// a window stand-in that records what a component asks to repaint and paints it as a
// real window would, mouse events delivered through it the way the platform delivers
// them, and a message pump.

#include "UiFeedback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Delivers every message posted so far (and those they post in turn).
inline void pumpMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

// Delivers messages as they come until the condition holds; false when ms pass first.
inline bool pumpUntil (std::function<bool()> condition, int ms = 2000)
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

// A window that is never shown on a screen: it counts and collects repaint requests and
// paints them into an image on request, with the software renderer a Linux window uses.
class RecordingPeer : public juce::ComponentPeer
{
public:
    explicit RecordingPeer (juce::Component& c) : juce::ComponentPeer (c, 0) {}

    juce::RectangleList<int> pending;
    int repaintRequests = 0;

    // Paints what was asked for since the last call into canvas; returns the number of
    // pixels painted.
    juce::int64 paintPending (juce::Image& canvas)
    {
        if (pending.isEmpty())
            return 0;
        juce::int64 pixels = 0;
        for (auto& r : pending)
            pixels += (juce::int64) r.getWidth() * r.getHeight();
        juce::LowLevelGraphicsSoftwareRenderer context (canvas, {}, pending);
        pending.clear();
        handlePaint (context);
        return pixels;
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& r, bool) override { bounds = r; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>& area) override
    {
        pending.add (area.getIntersection (bounds.withZeroOrigin()));
        ++repaintRequests;
    }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

// A top-level window holding one component at its origin, on a RecordingPeer. Mouse
// events sent through it reach the component as the platform's would: hover, enter and
// exit, clicks, drags and double-clicks.
class OffscreenWindow : public juce::Component
{
public:
    explicit OffscreenWindow (juce::Component& c) : content (c)
    {
        setSize (c.getWidth(), c.getHeight());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    ~OffscreenWindow() override
    {
        removeFromDesktop();
        removeChildComponent (&content);
    }

    RecordingPeer& peer() { return *static_cast<RecordingPeer*> (getPeer()); }

    void move (juce::Point<float> p, juce::ModifierKeys mods = {}) { send (p, mods.withoutMouseButtons()); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        send (p, mods.withFlags (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = {}) { send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<float> p, juce::ModifierKeys mods = {}) { send (p, mods.withoutMouseButtons()); }
    void click (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        press (p, mods, right);
        release (p, mods);
    }
    // Leaves time after the last click, so the next click is not taken as its double.
    void pause (int ms = 1000) { time += ms; }

    juce::int64 time = 100000;

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 20;
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::ComponentPeer* createNewPeer (int, void*) override { return new RecordingPeer (*this); }

    juce::Component& content;
};

// Whether every pixel of an image is fully transparent.
inline bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// A mouse event as the framework makes one, for calling a component's handlers directly.
inline juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                        juce::Point<float> downPosition, bool dragged, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &c, &c, juce::Time::getCurrentTime(), downPosition, juce::Time::getCurrentTime(), clicks, dragged);
}

// Replaces the feedback registries' clock and mouse-over test while alive.
struct ScopedUiFeedbackSeams
{
    juce::uint32 now = 1000;
    std::function<bool (juce::Component&, bool)> mouseOver = [] (juce::Component&, bool) { return false; };

    ScopedUiFeedbackSeams()
    {
        setUiFeedbackClock ([this] { return now; });
        setUiFeedbackMouseOverTest ([this] (juce::Component& c, bool children) { return mouseOver (c, children); });
        // Entries left by components of earlier tests go, so counts start from nothing.
        advanceHoverFades (0.0f);
        repaintActiveClickFlashes();
        repaintActiveTransitions();
    }

    ~ScopedUiFeedbackSeams()
    {
        setUiFeedbackClock ({});
        setUiFeedbackMouseOverTest ({});
    }
};
