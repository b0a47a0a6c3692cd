#include "HostWindow.h"

#include <X11/Xlib.h>

namespace quorvane::rt
{
HostWindow::~HostWindow()
{
    if (display == nullptr)
        return;
    auto* d = static_cast<Display*> (display);
    if (window != 0)
        XDestroyWindow (d, window);
    XCloseDisplay (d);
}

bool HostWindow::open (int width, int height, std::string& error)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
    {
        error = "no X display for the editor (run under scripts/xvfb.sh)";
        return false;
    }
    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XSelectInput (d, window, StructureNotifyMask);
    XMapWindow (d, window);
    XSync (d, False);
    return true;
}

void HostWindow::resize (int width, int height)
{
    if (display == nullptr || width <= 0 || height <= 0)
        return;
    XResizeWindow (static_cast<Display*> (display), window, (unsigned) width, (unsigned) height);
    XFlush (static_cast<Display*> (display));
}

void HostWindow::drain()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return;
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
    }
}
} // namespace quorvane::rt
