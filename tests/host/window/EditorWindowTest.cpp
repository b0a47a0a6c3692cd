// The built VST3's editor in a window of a host of our own, with none of the framework in it, that
// closes its window as a host's close button does: the X server destroys the host's window, and
// the editor's window inside it, before the host detaches the view. Until then the plug-in keeps
// running (its timers, its X events), and nothing of it may make an X request on either window:
// X error handlers are the process's, and a host's (GDK's) ends the process on an error it did
// not expect. The test's own handler records every error, whichever connection it came on.
//
// The host drives the plug-in's run loop itself, through IRunLoop on its IPlugFrame, as Ardour
// does, so the plug-in's message thread is the test's thread and each step happens in order.

#include "tools/TemporaryHome.h"

#include <gtest/gtest.h>
#include "tests/host/Vst3HostObjects.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

// After the others: Xlib's macros (None, Status...) would rename what they declare.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

void internWindowManagerAtoms(); // tools/BareDisplay.cpp

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
namespace Linux
{
    DEF_CLASS_IID (IRunLoop)
    DEF_CLASS_IID (IEventHandler)
    DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg

namespace
{
using namespace Steinberg;
using quorvane::test::vst3::answer;
using quorvane::test::vst3::HostApplication;

//==============================================================================
struct XErrorRecord
{
    Display* display;
    int request, minor, code;
    unsigned long resource;
};

std::mutex errorLock;
std::vector<XErrorRecord> errors;

int recordError (Display* display, XErrorEvent* e)
{
    const std::lock_guard<std::mutex> lock (errorLock);
    errors.push_back ({ display, e->request_code, e->minor_code, e->error_code, e->resourceid });
    return 0;
}

std::vector<XErrorRecord> recordedErrors()
{
    const std::lock_guard<std::mutex> lock (errorLock);
    return errors;
}

std::string describe (const std::vector<XErrorRecord>& list, Display* host)
{
    std::ostringstream text;
    for (const auto& e : list)
    {
        char name[80] = {}, request[80] = {};
        XGetErrorText (host, e.code, name, sizeof (name));
        XGetErrorDatabaseText (host, "XRequest", std::to_string (e.request).c_str(), "?", request, sizeof (request));
        text << "  " << name << " on request " << e.request << " (" << request << ")." << e.minor << " for 0x" << std::hex
             << e.resource << std::dec << (e.display == host ? ", the host's connection" : ", the plug-in's connection") << "\n";
    }
    return text.str();
}

//==============================================================================
/** The host's run loop: what the plug-in registers runs only inside iterate(), on its caller's thread. */
class RunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }), handlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (ms), std::chrono::steady_clock::now() + std::chrono::milliseconds (ms) });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }), timers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT

    /** Waits up to `timeoutMs` for one of the plug-in's descriptors, then calls the handlers of
        those ready and of the timers due; returns how many it called. */
    int iterate (int timeoutMs)
    {
        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });
        poll (fds.data(), fds.size(), timeoutMs);

        int calls = 0;
        const auto ready = fds;
        for (const auto& f : ready)
            if ((f.revents & POLLIN) != 0)
                for (const auto& h : std::vector<Handler> (handlers))
                    if (h.fd == f.fd)
                    {
                        h.handler->onFDIsSet (f.fd);
                        ++calls;
                    }

        const auto now = std::chrono::steady_clock::now();
        for (auto& t : timers)
            if (now >= t.due)
            {
                t.due = now + t.interval;
                t.handler->onTimer();
                ++calls;
            }
        return calls;
    }

    bool empty() const { return handlers.empty() && timers.empty(); }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

class PlugFrame final : public IPlugFrame
{
public:
    PlugFrame (RunLoop& loop, Display* d, Window w) : runLoop (loop), display (d), window (w) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        if (window != 0)
            XResizeWindow (display, window, (unsigned) rect->getWidth(), (unsigned) rect->getHeight());
        view->onSize (rect);
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return runLoop.queryInterface (iid, obj);
        return answer (this, iid, obj);
    }
    QUORVANE_VST3_HOST_OBJECT

    RunLoop& runLoop;
    Display* display;
    Window window;
};

//==============================================================================
/** The bundle's component and controller, connected, as a host keeps them while its window is up. */
class Plugin
{
public:
    explicit Plugin (const std::string& bundle)
    {
        std::string error;
        if (loaded.load (bundle, &application, &handler, error))
            controller = loaded.controller;
    }

    bool isValid() const { return controller != nullptr; }

    /** The controller's identifier of the parameter titled `title`. */
    std::optional<Vst::ParamID> parameter (const std::string& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            std::string text;
            for (int c = 0; c < 128 && info.title[c] != 0; ++c)
                text += (char) info.title[c];
            if (text == title)
                return info.id;
        }
        return std::nullopt;
    }

    Vst::IEditController* controller = nullptr;

private:
    HostApplication application { "Quorvane window test" };
    quorvane::test::vst3::IgnoringComponentHandler handler;
    quorvane::test::vst3::ConnectedPlugin loaded;
};

/** The windows directly inside `parent`. */
std::vector<Window> childrenOf (Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    if (XQueryTree (display, parent, &root, &up, &children, &count) != 0)
        list.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    return list;
}

/** The window inside `parent` that is mapped, and so shown (the editor's), or 0. */
Window shownChild (Display* display, Window parent)
{
    for (const auto child : childrenOf (display, parent))
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, child, &attributes) != 0 && attributes.map_state == IsViewable)
            return child;
    }
    return 0;
}

/** Drives the run loop until `condition` holds, adding the handler calls it made to `calls`;
    false if it has not held after ten seconds. */
template <typename Condition>
bool runUntil (RunLoop& loop, Condition&& condition, int* calls = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        const auto made = loop.iterate (5);
        if (calls != nullptr)
            *calls += made;
    }
    return true;
}

//==============================================================================
class EditorWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            const std::lock_guard<std::mutex> lock (errorLock);
            errors.clear();
        }
        host = XOpenDisplay (nullptr);
        ASSERT_NE (host, nullptr) << "no X display";
        const auto root = DefaultRootWindow (host);
        // The host's own windows: the editor's, and another, as a host has its main window.
        window = XCreateSimpleWindow (host, root, 40, 40, 640, 480, 0, 0, 0);
        neighbour = XCreateSimpleWindow (host, root, 700, 40, 200, 200, 0, 0, 0);
        XMapWindow (host, window);
        XMapWindow (host, neighbour);
        XSync (host, False);

        plugin = std::make_unique<Plugin> (QUORVANE_TEST_VST3);
        ASSERT_TRUE (plugin->isValid()) << "cannot load " << QUORVANE_TEST_VST3;
        frame = std::make_unique<PlugFrame> (runLoop, host, window);
    }

    void TearDown() override
    {
        plugin.reset();
        if (host != nullptr)
        {
            XSetErrorHandler (nullptr);
            XCloseDisplay (host);
        }
    }

    /** Makes the editor, puts it in the host's window and waits until it shows there. */
    IPlugView* openEditor()
    {
        auto* view = plugin->controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return nullptr;
        view->setFrame (frame.get());
        ViewRect size {};
        if (view->getSize (&size) == kResultTrue)
            XResizeWindow (host, window, (unsigned) size.getWidth(), (unsigned) size.getHeight());
        if (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return nullptr;

        // The host's handler from here on, as a GTK host's replaces the plug-in's.
        XSetErrorHandler (recordError);
        if (! runUntil (runLoop, [&] { return (editorWindow = shownChild (host, window)) != 0; }))
            return nullptr;
        return view;
    }

    /** Runs the plug-in until its handlers have been called `calls` times (its timers post their
        callbacks to the message descriptor the host watches). */
    bool runPlugin (int calls)
    {
        int made = 0;
        return runUntil (runLoop, [&] { return made >= calls; }, &made);
    }

    Display* host = nullptr;
    Window window = 0, neighbour = 0, editorWindow = 0;
    RunLoop runLoop;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<PlugFrame> frame;
};

/** The order a host takes down its editor in: its window closed first (its close button), or the
    editor detached first (the host's own button, or removing the plug-in). */
enum class Closing
{
    windowFirst,
    editorFirst
};

void PrintTo (Closing c, std::ostream* os) { *os << (c == Closing::windowFirst ? "window first" : "editor first"); }

class EditorTeardown : public EditorWindowTest,
                       public testing::WithParamInterface<Closing>
{
};

TEST_P (EditorTeardown, MakesNoXErrorLeavesNoWindowAndOpensAgain)
{
    auto* view = openEditor();
    ASSERT_NE (view, nullptr) << "the editor did not show in the host's window";
    ASSERT_TRUE (runPlugin (20));

    // The editor busy and holding the keyboard as it goes: the lamp fades and a lever moves over
    // several ticks.
    XSetInputFocus (host, editorWindow, RevertToParent, CurrentTime);
    const auto bypass = plugin->parameter ("Bypass");
    const auto sync = plugin->parameter ("Tremolo Sync");
    ASSERT_TRUE (bypass.has_value() && sync.has_value());
    plugin->controller->setParamNormalized (*bypass, 1.0);
    plugin->controller->setParamNormalized (*sync, 1.0);
    XSync (host, False);
    ASSERT_TRUE (runPlugin (2));

    // The window closing: the server destroys it and the editor's inside it, and the window
    // manager restacks what remains.
    const auto closeWindow = [&]
    {
        XDestroyWindow (host, window);
        frame->window = 0;
        XRaiseWindow (host, neighbour);
        XMoveWindow (host, neighbour, 720, 60);
        XSync (host, False);
    };

    if (GetParam() == Closing::windowFirst)
    {
        closeWindow();
        // The host may lay its closing window out at once, before the plug-in's run loop has
        // called it again, and once more after the plug-in has run on for several of its timers'
        // periods; then it detaches the editor.
        ViewRect smaller { 0, 0, 600, 400 };
        view->onSize (&smaller);
        EXPECT_TRUE (runPlugin (40));
        ViewRect smallest { 0, 0, 560, 380 };
        view->onSize (&smallest);
        EXPECT_TRUE (runPlugin (10));
    }

    EXPECT_EQ (view->removed(), kResultTrue);
    view->setFrame (nullptr);
    view->release();
    if (GetParam() == Closing::editorFirst)
        closeWindow();
    XSync (host, False);

    const auto remaining = childrenOf (host, DefaultRootWindow (host));
    EXPECT_EQ (std::count (remaining.begin(), remaining.end(), editorWindow), 0) << "the editor's window outlived it";

    // The host opens the editor again, in a new window, and closes it as usual.
    window = XCreateSimpleWindow (host, DefaultRootWindow (host), 40, 40, 640, 480, 0, 0, 0);
    XMapWindow (host, window);
    XSync (host, False);
    frame->window = window;
    auto* again = openEditor();
    ASSERT_NE (again, nullptr) << "the editor did not show again";
    EXPECT_TRUE (runPlugin (10));
    EXPECT_EQ (again->removed(), kResultTrue);
    again->setFrame (nullptr);
    again->release();
    XDestroyWindow (host, window);
    XSync (host, False);

    const auto found = recordedErrors();
    EXPECT_TRUE (found.empty()) << found.size() << " X errors:\n" << describe (found, host);
}

INSTANTIATE_TEST_SUITE_P (Orders, EditorTeardown, testing::Values (Closing::windowFirst, Closing::editorFirst),
                          [] (const testing::TestParamInfo<Closing>& info)
                          { return info.param == Closing::windowFirst ? std::string ("WindowFirst") : std::string ("EditorFirst"); });
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const quorvane::tools::TemporaryHome home;
    if (! home.isValid())
        return 1;
    internWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
