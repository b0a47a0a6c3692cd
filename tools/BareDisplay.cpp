// Kept apart from the framework's headers, whose names collide with Xlib's.

#include <X11/Xlib.h>

#include <initializer_list>

/** A bare X server (Xvfb) has no window manager to create the window-manager atoms, and the
    framework then sets properties with atom 0, which the server rejects. Creating them first
    (and holding the connection, so the server keeps them) lets real windows open there. */
void internWindowManagerAtoms()
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                              "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                              "_XEMBED", "_XEMBED_INFO" })
        XInternAtom (display, name, False);
    XSync (display, False);
}

