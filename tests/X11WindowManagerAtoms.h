#pragma once

// A bare X server (Xvfb) runs no window manager, so the window-manager atoms the
// framework looks up "if they exist" are missing and it sends a property with atom 0,
// which the server rejects and the process ends. Creating them first makes the server
// look like a desktop. The connection stays open to the end: a server resets (and forgets
// its atoms) when its last client leaves. libX11 is opened at run time, so programs that
// never open a window need not link it. For test programs see WindowManagerAtoms.h; the
// screenshot program calls this itself.

#include <dlfcn.h>

#include <cstdlib>

inline void defineWindowManagerAtoms()
{
    static const bool done = []
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        if (x11 == nullptr)
            return false;

        using Open = void* (*) (const char*);
        using Intern = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        auto open = (Open) dlsym (x11, "XOpenDisplay");
        auto intern = (Intern) dlsym (x11, "XInternAtom");
        auto sync = (Sync) dlsym (x11, "XSync");
        auto setErrorHandler = (SetErrorHandler) dlsym (x11, "XSetErrorHandler");
        if (open == nullptr || intern == nullptr || sync == nullptr || setErrorHandler == nullptr)
            return false;

        // Test programs share one virtual display. The framework ignores X errors while
        // its window system lives and puts back the handler it found when it goes; closing
        // its connection then can still deliver a late error about a window another test
        // program has just closed, and the library's own handler would end this program
        // after its tests passed. The handler found is this one, which ignores it too.
        setErrorHandler ([] (void*, void*) { return 0; });

        auto* display = open (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_WIN_HINTS", "KWM_WIN_DECORATION" })
            intern (display, name, 0);
        sync (display, 0);
        return true;
    }();
    (void) done;
}
