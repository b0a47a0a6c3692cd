#pragma once

// The host's own window on the X display, which the plug-in's editor embeds itself in. Kept
// apart from the format headers: Xlib's names collide with theirs.

#include <string>

void internWindowManagerAtoms(); // tools/BareDisplay.cpp

namespace quorvane::rt
{
class HostWindow
{
public:
    HostWindow() = default;
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;
    ~HostWindow();

    /** Opens a mapped top-level window of this size; false with `error` set without a display. */
    bool open (int width, int height, std::string& error);
    void resize (int width, int height);
    /** Takes what the X server sent the window (the host draws nothing of its own). */
    void drain();

    unsigned long id() const noexcept { return window; }

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace quorvane::rt
