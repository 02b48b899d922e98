#pragma once

// A bare X server (Xvfb) runs no window manager, so the window-manager atoms the
// framework looks up "if they exist" are missing and it sends a property with atom 0,
// which the server rejects. Creating them first makes the server look like a desktop.
// The connection stays open to the end: a server resets (and forgets its atoms) when its
// last client leaves. Include in one file of a test program that opens windows.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
struct WindowManagerAtoms : ::testing::Environment
{
    Display* display = nullptr;

    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_WIN_HINTS", "KWM_WIN_DECORATION" })
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());
} // namespace
