#pragma once

#include <csignal>

namespace quorvane::tools
{
namespace detail
{
    inline void brokenPipe (int) {}
} // namespace detail

/** A write to a pipe or socket whose other end has gone (a host or validator we started, the
    display server, a message queue torn down at exit) then fails with an error the writer sees,
    instead of killing the process. Every program of ours calls it first; the plug-in never does,
    as its process's signals belong to the host. Caught rather than ignored: an ignored signal
    would stay ignored in every program we start, a caught one is back to its default there. */
inline void ignoreBrokenPipes() noexcept
{
#ifdef SIGPIPE
    std::signal (SIGPIPE, detail::brokenPipe);
#endif
}
} // namespace quorvane::tools
