/*
 * Sends pointer, button and key events through the XTest extension over one shared connection.
 * Events are followed by XSync, so the server has processed them on return, though the receiving
 * program may not have. available() must have returned true before the other functions are used.
 */
#include "editor/PointerAndKeys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace quorvane::test::xinput
{
namespace
{
    Display* display()
    {
        // Opened on first use and kept for the whole process; a failed attempt stays null and is
        // not retried.
        static Display* const connection = XOpenDisplay (nullptr);
        return connection;
    }

    void key (KeySym symbol, bool shifted)
    {
        auto* d = display();
        const auto shift = XKeysymToKeycode (d, XK_Shift_L);
        const auto code = XKeysymToKeycode (d, symbol);
        // Keycode 0 means the keyboard map has no key for this symbol, so nothing is sent, not
        // even Shift.
        if (code == 0)
            return;
        if (shifted)
            XTestFakeKeyEvent (d, shift, True, CurrentTime);
        XTestFakeKeyEvent (d, code, True, CurrentTime);
        XTestFakeKeyEvent (d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent (d, shift, False, CurrentTime);
        XSync (d, False);
    }
} // namespace

bool available()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &event, &error, &major, &minor);
}

void moveTo (int x, int y)
{
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent (display(), -1, x, y, CurrentTime);
    XSync (display(), False);
}

void leftButton (bool down)
{
    XTestFakeButtonEvent (display(), 1, down ? True : False, CurrentTime);
    XSync (display(), False);
}

void type (const char* text)
{
    for (auto* c = text; *c != 0; ++c)
    {
        // Latin-1 key symbols are the characters themselves; a capital is its small letter's
        // key with Shift held.
        const auto ch = (unsigned char) *c;
        const auto upper = ch >= 'A' && ch <= 'Z';
        // 'Q' is sent as 'q' with Shift held.
        key (ch == ' ' ? XK_space : (KeySym) (upper ? ch - 'A' + 'a' : ch), upper);
    }
}

void press (const char* keyName)
{
    key (XStringToKeysym (keyName), false);
}
} // namespace quorvane::test::xinput
