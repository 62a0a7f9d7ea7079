#pragma once

#include "editor/SecureFetch.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <csignal>
 #include <sys/socket.h>
#endif
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

/** A small HTTP/1.1 server on 127.0.0.1 for the update tests, on a port of its own. It serves
    fixed routes one connection at a time and stops by itself after a bounded number of requests
    or a bounded lifetime, whichever comes first. */
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Route
    {
        int status = 200;
        juce::MemoryBlock body;
        /** Sends a Content-Length header (otherwise the body ends when the connection closes). */
        bool announceLength = true;
        /** Closes the connection after this many body bytes (-1: the whole body). */
        int cutAfterBytes = -1;
        /** Pause between chunks of chunkSize bytes, for slow transfers. */
        int chunkDelayMs = 0;
        int chunkSize = 16384;
        /** Accepts the request and never answers. */
        bool neverAnswer = false;
        /** Sends this many body bytes, then nothing for stallMs, then the rest (-1: no stall). */
        int stallAfterBytes = -1;
        /** -1: the stall lasts until the server goes, the connection held open. */
        int stallMs = -1;
        /** A Location header, for redirect answers. */
        juce::String location;
    };

    static constexpr int maxRequests = 200;
    static constexpr int lifetimeMs = 120000;

    LoopbackHttpServer() : juce::Thread ("Loopback HTTP")
    {
       #if ! JUCE_WINDOWS
        // A client that hangs up mid-answer must not stop the test run with SIGPIPE.
        std::signal (SIGPIPE, SIG_IGN);
       #endif

        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    static Route text (const juce::String& body, int status = 200)
    {
        Route r;
        r.status = status;
        r.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return r;
    }

    static Route bytes (const juce::MemoryBlock& body)
    {
        Route r;
        r.body = body;
        return r;
    }

    /** A redirect answer with the given status to another address. */
    static Route redirect (int status, const juce::String& to)
    {
        auto r = text ("moved", status);
        r.location = to;
        return r;
    }

    /** False under Wine, whose WinINet goes on waiting in a read or for an answer when the
        request is cancelled from another thread: the wait ends only when the server sends or
        closes, or when the thread is stopped by force. curl's waits end within a second. */
    static bool cancelEndsAWaitForTheServer()
    {
       #if JUCE_WINDOWS
        return GetProcAddress (GetModuleHandleA ("ntdll.dll"), "wine_get_version") == nullptr;
       #else
        return true;
       #endif
    }

    /** Limits of requests to this server: plain HTTP to the loopback address let through. */
    static juce::tesk::FetchLimits limits (int connectTimeoutMs, int totalTimeoutMs,
                                           juce::int64 maxBytes = juce::tesk::FetchLimits().maxBytes)
    {
        juce::tesk::FetchLimits l;
        l.allowLoopbackHttp = true;
        l.connectTimeoutMs = connectTimeoutMs;
        l.totalTimeoutMs = totalTimeoutMs;
        l.maxBytes = maxBytes;
        return l;
    }

    void serve (const juce::String& path, Route route)
    {
        const juce::ScopedLock sl (lock);
        routes[path] = std::move (route);
    }

    /** The address of a path on this server. */
    juce::String address (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

    int requestsFor (const juce::String& path) const
    {
        const juce::ScopedLock sl (lock);
        const auto it = counts.find (path);
        return it == counts.end() ? 0 : it->second;
    }

private:
    void run() override
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs;
        int served = 0;

        while (! threadShouldExit() && served < maxRequests && juce::Time::getMillisecondCounter() < end)
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                continue;

            ++served;
            handle (std::move (connection));
        }
    }

    static juce::String readRequestPath (juce::StreamingSocket& socket)
    {
        juce::MemoryOutputStream request;
        char buffer[1024];

        while (! request.toString().contains ("\r\n\r\n") && request.getDataSize() < 16384)
        {
            if (socket.waitUntilReady (true, 2000) != 1)
                return {};

            const auto got = socket.read (buffer, (int) sizeof (buffer), false);

            if (got <= 0)
                return {};

            request.write (buffer, (size_t) got);
        }

        return request.toString().upToFirstOccurrenceOf ("\r\n", false, false)
                                 .fromFirstOccurrenceOf (" ", false, false)
                                 .upToFirstOccurrenceOf (" ", false, false);
    }

    void handle (std::unique_ptr<juce::StreamingSocket> connection)
    {
        const auto path = readRequestPath (*connection);
        // Copy-constructed, never assigned: JUCE's MemoryBlock assignment hands memcpy a null
        // pointer for an empty body.
        const Route route = [&]
        {
            const juce::ScopedLock sl (lock);
            ++counts[path];

            if (const auto it = routes.find (path); it != routes.end())
                return it->second;

            return text ("not found", 404);
        }();

        if (route.neverAnswer)
        {
            silent.push_back (std::move (connection));
            return;
        }

        juce::String head;
        head << "HTTP/1.1 " << route.status << (route.status < 300 ? " OK" : route.status < 400 ? " Moved" : " Error") << "\r\n";

        if (route.location.isNotEmpty())
            head << "Location: " << route.location << "\r\n";

        if (route.announceLength)
            head << "Content-Length: " << (int) route.body.getSize() << "\r\n";

        head << "Connection: close\r\n\r\n";
        connection->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());

        const auto toSend = route.cutAfterBytes >= 0 ? juce::jmin ((size_t) route.cutAfterBytes, route.body.getSize())
                                                     : route.body.getSize();
        const auto stallAt = route.stallAfterBytes >= 0 ? (size_t) route.stallAfterBytes : toSend + 1;

        for (size_t sent = 0; sent < toSend && ! threadShouldExit();)
        {
            if (sent == stallAt)
            {
                if (route.stallMs < 0)
                {
                    silent.push_back (std::move (connection));
                    return;
                }

                juce::Thread::sleep (route.stallMs);
            }

            const auto chunk = std::min ({ (size_t) route.chunkSize, toSend - sent,
                                           sent < stallAt ? stallAt - sent : toSend });

            if (! writeAll (*connection, static_cast<const char*> (route.body.getData()) + sent, chunk))
                break;

            sent += chunk;

            if (route.chunkDelayMs > 0)
                juce::Thread::sleep (route.chunkDelayMs);
        }

        closeGracefully (*connection);
    }

    static bool writeAll (juce::StreamingSocket& socket, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = socket.write (data, (int) size);

            // A socket accepted under Windows takes the listener's non-blocking mode: a full send
            // buffer is waited out, not taken for a client that hung up.
            if (written < 0 && lastWriteWouldBlock() && socket.waitUntilReady (false, 2000) == 1)
                continue;

            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    static bool lastWriteWouldBlock()
    {
       #if JUCE_WINDOWS
        return WSAGetLastError() == WSAEWOULDBLOCK;
       #else
        return errno == EAGAIN || errno == EWOULDBLOCK;
       #endif
    }

    /** Ends the answer and lets the client read all of it before the socket goes: closing at
        once could reset the connection and drop the last bytes in flight. */
    static void closeGracefully (juce::StreamingSocket& socket)
    {
       #if JUCE_WINDOWS
        ::shutdown ((SOCKET) socket.getRawSocketHandle(), SD_SEND);
       #else
        ::shutdown (socket.getRawSocketHandle(), SHUT_WR);
       #endif
        char scratch[256];

        for (int i = 0; i < 40 && socket.waitUntilReady (true, 50) == 1; ++i)
            if (socket.read (scratch, (int) sizeof (scratch), false) <= 0)
                break;
    }

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    std::map<juce::String, Route> routes;
    std::map<juce::String, int> counts;
    std::vector<std::unique_ptr<juce::StreamingSocket>> silent;
};
