#pragma once

// Input through the X server itself (its test extension), as a user's mouse and keyboard give it:
// the window system moves the keyboard focus on a click exactly as it does for a real one, which
// events handed straight to a window's peer never do. Kept apart from the framework's headers,
// whose names collide with Xlib's.

namespace quorvane::test::xinput
{
/** Whether the display has the test extension; without it the tests that need it skip. */
bool available();

/** Moves the pointer to a point of the screen, in pixels. */
void moveTo (int x, int y);

/** Presses or releases the left button where the pointer is. */
void leftButton (bool down);

/** Types printable ASCII text into whatever window has the window system's focus. */
void type (const char* text);

/** Presses and releases one key by its X key name ("Return", "Escape", "Tab"). */
void press (const char* keyName);
} // namespace quorvane::test::xinput
