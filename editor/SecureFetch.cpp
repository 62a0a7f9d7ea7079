/*
 * fetch checks the address, opens a WebInputStream and runs transfer under a Watchdog whose thread
 * cancels the stream when a time limit passes; afterwards it relabels the result as cancelled,
 * timedOut or stalled. transfer reads in 8 KiB chunks, counts bytes against maxBytes and the
 * announced length, and reports progress. cancel reaches the running stream through active, which
 * fetch sets and clears under lock, so it only touches a stream still in use.
 */
#include "editor/SecureFetch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace juce::tesk
{

namespace
{
    /** Watches a request's time limits on a thread of its own: when the total time is up, or
        when no byte has arrived within the stall limit, it calls a function once (which cancels
        the stream), unless destroyed first. */
    class Watchdog
    {
    public:
        // Which limit ran out; stays none when the watchdog is destroyed before either.
        enum class Expiry { none, total, stall };

        // A total limit of 0 ms or less expires on the first check; a negative stall limit becomes
        // 0, which turns the stall check off.
        Watchdog (const FetchLimits& limits, std::function<void()> onExpiry)
            : totalDeadline (Clock::now() + std::chrono::milliseconds (limits.totalTimeoutMs)),
              stallLimit (std::chrono::milliseconds (jmax (0, limits.stallTimeoutMs))),
              thread ([this, call = std::move (onExpiry)] { watch (call); })
        {
        }

        // Setting stopped under the mutex means watch cannot miss it between its check and its
        // wait; if the callback is already running, the join waits for it, so the owner must not
        // hold the SecureFetch lock here.
        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                stopped = true;
            }

            wake.notify_all();
            thread.join();
        }

        /** Bytes arrived: the stall limit counts from now. */
        void noteProgress()
        {
            const std::lock_guard<std::mutex> guard (mutex);
            // No notify: the watch thread sees the newer time when it wakes at the older deadline.
            lastProgress = Clock::now();
        }

        Expiry getExpiry() const noexcept { return expiry.load(); }
        bool hasExpired() const noexcept { return getExpiry() != Expiry::none; }

    private:
        using Clock = std::chrono::steady_clock;

        void watch (const std::function<void()>& call)
        {
            std::unique_lock<std::mutex> wait (mutex);

            while (! stopped)
            {
                const auto now = Clock::now();
                const auto stallDeadline = lastProgress + stallLimit;

                if (now >= totalDeadline)
                    expiry = Expiry::total;
                else if (stallLimit.count() > 0 && now >= stallDeadline)
                    expiry = Expiry::stall;

                if (hasExpired())
                    break;

                // Stall 30 s, last byte at 10 s: woken at 30 s, it finds the deadline moved to 40
                // s and waits again; spurious wakes just loop.
                wake.wait_until (wait, stallLimit.count() > 0 ? std::min (totalDeadline, stallDeadline) : totalDeadline);
            }

            // Released before the callback, which takes the SecureFetch lock, so this thread never
            // holds both.
            wait.unlock();

            if (hasExpired())
                call();
        }

        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        const Clock::time_point totalDeadline;
        const Clock::duration stallLimit;
        Clock::time_point lastProgress = Clock::now();
        std::atomic<Expiry> expiry { Expiry::none };
        std::thread thread;   // last: starts when the rest is ready
    };

    // Each return carries the status code and the bytes counted so far; stopped is checked before
    // every read.
    SecureFetch::Result transfer (WebInputStream& stream, const FetchLimits& limits, OutputStream& destination,
                                  const SecureFetch::Progress& progress, Watchdog& watchdog,
                                  const std::function<bool()>& stopped)
    {
        using Outcome = SecureFetch::Outcome;

        if (! stream.connect (nullptr))
            return { Outcome::connectionFailed, stream.getStatusCode(), 0 };

        SecureFetch::Result result { Outcome::complete, stream.getStatusCode(), 0 };

        if (result.statusCode < 200 || result.statusCode > 299)
            return { Outcome::httpError, result.statusCode, 0 };

        const auto total = stream.getTotalLength();

        // An unknown length (-1) passes here and is held to maxBytes while reading.
        if (total > limits.maxBytes)
            return { Outcome::tooLarge, result.statusCode, 0 };

        if (progress)
            progress (0, total);

        // The stall clock ran from the watchdog's creation through connecting; it restarts once
        // the status is in.
        watchdog.noteProgress();

        // A read returns only when its buffer is full or the transfer ended: small reads keep the
        // progress current.
        constexpr int chunk = 8192;
        HeapBlock<char> buffer (chunk);

        while (! stopped() && ! stream.isExhausted())
        {
            const auto got = stream.read (buffer, chunk);

            // Nothing read: the transfer ended, failed or was cancelled. A cancelled stream of
            // JUCE's Windows code returns nothing from here on and never reports itself exhausted.
            if (got <= 0)
                break;

            watchdog.noteProgress();
            result.bytes += got;

            // Counted before writing, so the chunk that crosses maxBytes is never written: at the
            // default 262144, byte 262145 ends the request as tooLarge.
            if (result.bytes > limits.maxBytes)
                return { Outcome::tooLarge, result.statusCode, result.bytes };

            if (! destination.write (buffer, (size_t) got))
                return { Outcome::writeFailed, result.statusCode, result.bytes };

            if (progress)
                progress (result.bytes, total);
        }

        // A loop left before the stream is exhausted is incomplete, as is a known length not met
        // exactly: 1000 bytes of an announced 1024.
        if (! stream.isExhausted() || stream.isError() || (total >= 0 && result.bytes != total))
            result.outcome = Outcome::incomplete;

        return result;
    }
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
    // Under lock, so active cannot be cleared, and its stream leave fetch, between the check and
    // the call.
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
        // Checking cancelled and publishing active under one lock: an earlier cancel returns here,
        // a later one finds the stream.
        const ScopedLock sl (lock);

        if (cancelled)
            return { Outcome::cancelled, 0, 0 };

        active = &stream;
    }

    Result result;
    auto expiry = Watchdog::Expiry::none;

    {
        // The time limits hold also while connecting or waiting in a read.
        Watchdog watchdog (limits, [this, &stream]
        {
            // The lock that cancel takes, so the watchdog's and cancel's calls on the stream do
            // not overlap.
            const ScopedLock sl (lock);
            stream.cancel();
        });

        // The stop test ends the loop between reads after a cancel or an expiry, also when the
        // stream's own cancel left a read returning data.
        result = transfer (stream, limits, destination, progress, watchdog,
                           [this, &watchdog] { return isCancelled() || watchdog.hasExpired(); });
        // Read inside the scope; leaving it joins the watchdog thread, which happens before lock
        // is taken below, since the callback takes lock.
        expiry = watchdog.getExpiry();
    }

    const ScopedLock sl (lock);
    active = nullptr;

    // A cancel overrides every result, even a complete one; an expiry relabels only an unfinished
    // transfer, so one that got its last byte as time ran out stays complete.
    if (cancelled)
        result.outcome = Outcome::cancelled;
    else if (expiry != Watchdog::Expiry::none && result.outcome != Outcome::complete)
        result.outcome = expiry == Watchdog::Expiry::total ? Outcome::timedOut : Outcome::stalled;

    return result;
}

String SecureFetch::fetchText (const String& address, const FetchLimits& limits)
{
    MemoryOutputStream text;

    // An empty resource also gives an empty text.
    if (fetch (address, limits, text).outcome != Outcome::complete)
        return {};

    return text.toUTF8();
}

} // namespace juce::tesk
