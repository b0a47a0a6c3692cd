#pragma once

#include <JuceHeader.h>

#include "Waiting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorvane::test::updatecheck
{
/** A tiny HTTP server on 127.0.0.1 for the update check's tests: one connection at a time,
    every request gets the same reply. Stops (and drops any held connection) when destroyed. */
class LoopbackServer
{
public:
    enum class Behaviour
    {
        respond,       // status line, headers and the whole body
        neverAnswer,   // reads the request and then holds the connection silently
        stallInBody    // headers promising the whole body, a few bytes of it, then silence
    };

    struct Reply
    {
        int status = 200;
        std::string body;
        Behaviour behaviour = Behaviour::respond;
    };

    explicit LoopbackServer (Reply replyToSend) : reply (std::move (replyToSend))
    {
        listenFd = ::socket (AF_INET, SOCK_STREAM, 0);
        if (listenFd < 0)
            throw std::runtime_error ("socket");

        const int yes = 1;
        ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof (address);

        if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listenFd, 4) != 0
            || ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        {
            ::close (listenFd);
            throw std::runtime_error ("bind");
        }

        port = ntohs (address.sin_port);
        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackServer() { stop(); }

    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
        if (listenFd >= 0)
            ::close (listenFd);
        listenFd = -1;
    }

    juce::String siteUrl() const { return "http://127.0.0.1:" + juce::String (port); }
    int requestCount() const { return requests.load(); }

    std::string lastRequestLine() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestLine;
    }

    /** Connections the server has gone silent on instead of finishing the reply (the
        neverAnswer and stallInBody behaviours): a client reading one can only be stopped. */
    int heldCount() const { return held.load(); }

    /** Waits (up to a bound) until the server has seen at least `count` requests. */
    bool waitForRequests (int count) const
    {
        return waitUntil ([this, count] { return requests.load() >= count; });
    }

private:
    // Waits for the socket to be readable; false when stopping or after the time-out.
    bool waitReadable (int fd, int timeoutMs) const
    {
        for (int waited = 0; ! stopping && waited < timeoutMs; waited += 50)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 50) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        while (! stopping)
        {
            if (! waitReadable (listenFd, 100))
                continue;

            const int client = ::accept (listenFd, nullptr, nullptr);
            if (client < 0)
                continue;

            handle (client);
            ::close (client);
        }
    }

    void handle (int client)
    {
        std::string request;
        char buffer[1024];

        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 8192)
        {
            if (! waitReadable (client, 2000))
                return;
            const auto got = ::recv (client, buffer, sizeof (buffer), 0);
            if (got <= 0)
                return;
            request.append (buffer, static_cast<size_t> (got));
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            requestLine = request.substr (0, request.find ("\r\n"));
        }
        ++requests;

        if (reply.behaviour == Behaviour::neverAnswer)
            return holdUntilClosed (client);

        const auto head = "HTTP/1.1 " + std::to_string (reply.status) + " Reply\r\n"
                        + "Content-Type: text/plain\r\n"
                        + "Content-Length: " + std::to_string (reply.body.size()) + "\r\n"
                        + "Connection: close\r\n\r\n";

        if (! sendAll (client, head))
            return;

        if (reply.behaviour == Behaviour::stallInBody)
        {
            sendAll (client, reply.body.substr (0, 16));
            return holdUntilClosed (client);
        }

        sendAll (client, reply.body);
    }

    bool sendAll (int client, const std::string& data) const
    {
        for (size_t sent = 0; sent < data.size() && ! stopping;)
        {
            // Never blocks for long, so stopping works even when the client stops reading.
            pollfd p { client, POLLOUT, 0 };
            if (::poll (&p, 1, 50) <= 0)
                continue;
            if ((p.revents & (POLLERR | POLLHUP)) != 0)
                return false;

            const auto n = ::send (client, data.data() + sent, std::min<size_t> (data.size() - sent, 16384),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t> (n);
        }
        return ! stopping;
    }

    void holdUntilClosed (int client)
    {
        ++held;
        while (waitReadable (client, 1000 * 60))
        {
            char scratch[256];
            if (::recv (client, scratch, sizeof (scratch), 0) <= 0)
                return;
        }
    }

    const Reply reply;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    std::atomic<int> held { 0 };
    mutable std::mutex mutex;
    std::string requestLine;
    std::thread worker;
};
} // namespace quorvane::test::updatecheck
