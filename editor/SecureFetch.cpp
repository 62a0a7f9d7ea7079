#include "editor/SecureFetch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace juce::tesk
{

namespace
{
    /** Calls a function on a thread of its own when the time is up, unless destroyed first. */
    class Watchdog
    {
    public:
        Watchdog (int milliseconds, std::function<void()> onExpiry)
            : thread ([this, milliseconds, call = std::move (onExpiry)]
              {
                  std::unique_lock<std::mutex> wait (mutex);

                  if (! wake.wait_for (wait, std::chrono::milliseconds (milliseconds), [this] { return stopped; }))
                  {
                      expired = true;
                      call();
                  }
              })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                stopped = true;
            }

            wake.notify_all();
            thread.join();
        }

        bool hasExpired() const noexcept { return expired.load(); }

    private:
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        std::atomic<bool> expired { false };
        std::thread thread;   // last: starts when the rest is ready
    };
}

bool isFetchableAddress (const String& address, bool allowLoopbackHttp)
{
    if (address.startsWithIgnoreCase ("https://") && address.length() > 8)
        return true;

    if (! allowLoopbackHttp || ! address.startsWithIgnoreCase ("http://127.0.0.1"))
        return false;

    // Only the loopback host itself: a port may follow, but nothing that changes the host
    // ("http://127.0.0.1.example", "http://127.0.0.1@example").
    auto rest = address.substring (16);

    if (rest.startsWithChar (':'))
    {
        rest = rest.substring (1);
        const auto port = rest.initialSectionContainingOnly ("0123456789");

        if (port.isEmpty())
            return false;

        rest = rest.substring (port.length());
    }

    return rest.isEmpty() || rest.startsWithChar ('/');
}

SecureFetch::SecureFetch() = default;
SecureFetch::~SecureFetch() = default;

void SecureFetch::cancel()
{
    const ScopedLock sl (lock);
    cancelled = true;

    if (active != nullptr)
        active->cancel();
}

SecureFetch::Result SecureFetch::fetch (const String& address, const FetchLimits& limits,
                                        OutputStream& destination, const Progress& progress)
{
    if (! isFetchableAddress (address, limits.allowLoopbackHttp))
        return { Outcome::refusedAddress, 0, 0 };

    WebInputStream stream (URL (address), false);
    stream.withConnectionTimeout (limits.connectTimeoutMs)
          .withNumRedirectsToFollow (0);

    {
        const ScopedLock sl (lock);

        if (cancelled)
            return { Outcome::cancelled, 0, 0 };

        active = &stream;
    }

    Result result;
    bool expired = false;

    {
        // The total time limit holds also while connecting or waiting in a read.
        Watchdog watchdog (limits.totalTimeoutMs, [this, &stream]
        {
            const ScopedLock sl (lock);
            stream.cancel();
        });

        result = transfer (stream, limits, destination, progress);
        expired = watchdog.hasExpired();
    }

    const ScopedLock sl (lock);
    active = nullptr;

    if (cancelled)
        result.outcome = Outcome::cancelled;
    else if (expired && result.outcome != Outcome::complete)
        result.outcome = Outcome::timedOut;

    return result;
}

SecureFetch::Result SecureFetch::transfer (WebInputStream& stream, const FetchLimits& limits,
                                           OutputStream& destination, const Progress& progress)
{
    if (! stream.connect (nullptr))
        return { Outcome::connectionFailed, stream.getStatusCode(), 0 };

    Result result { Outcome::complete, stream.getStatusCode(), 0 };

    if (result.statusCode < 200 || result.statusCode > 299)
        return { Outcome::httpError, result.statusCode, 0 };

    const auto total = stream.getTotalLength();

    if (total > limits.maxBytes)
        return { Outcome::tooLarge, result.statusCode, 0 };

    if (progress)
        progress (0, total);

    // A read returns only when its buffer is full or the transfer ended: small reads keep the
    // progress current.
    constexpr int chunk = 8192;
    HeapBlock<char> buffer (chunk);

    while (! stream.isExhausted())
    {
        const auto got = stream.read (buffer, chunk);

        if (got <= 0)
            continue;

        result.bytes += got;

        if (result.bytes > limits.maxBytes)
            return { Outcome::tooLarge, result.statusCode, result.bytes };

        if (! destination.write (buffer, (size_t) got))
            return { Outcome::writeFailed, result.statusCode, result.bytes };

        if (progress)
            progress (result.bytes, total);
    }

    if (stream.isError() || (total >= 0 && result.bytes != total))
        result.outcome = Outcome::incomplete;

    return result;
}

String SecureFetch::fetchText (const String& address, const FetchLimits& limits)
{
    MemoryOutputStream text;

    if (fetch (address, limits, text).outcome != Outcome::complete)
        return {};

    return text.toUTF8();
}

} // namespace juce::tesk
